// Makes seed inputs that no other tool writes: the text form of an SOA
// transaction file, converted from a binary one through the record objects
// (the conversion program's way).
//
//   vtfuzz_seedmaker soa-text IN.VTX OUT.SOA     (both in the current folder)
#include <iostream>
#include <string>

#include "platform/ui.h"
#include "records/soaframework.h"
#include "records/soatx.h"

int main(int argc, char** argv) {
  if (argc != 4 || std::string(argv[1]) != "soa-text") {
    std::cerr << "usage: vtfuzz_seedmaker soa-text IN.VTX OUT.SOA\n";
    return 4;
  }
  platform::SetUi(platform::MakeUnattendedUi());
  SOAOptions.DataPath = "";
  tN7SOATXClass input;
  input.OpenTXFiles(false, true, 0, argv[2]);
  SOAOptions.TransactionFileVersion = static_cast<uint8_t>(input.T1->Data.FormatVersion);
  tN7SOATXClass output;
  output.OpenTXFiles(true, false, 0, argv[3]);
  input.ResetFile();
  while (!input.File->EndOfFile) {
    switch (input.ReadNextRecord()) {
      case 0: output.T1->Data = input.T1->Data; output.WriteT1(); break;
      case 1: output.T2->Data = input.T2->Data; output.WriteT2(); break;
      case 2: output.T3->Data = input.T3->Data; output.WriteT3(); break;
      case 3: output.T9->Data = input.T9->Data; output.WriteT9(); break;
      default: break;
    }
  }
  output.CloseFile();
  input.CloseFile();
  return 0;
}
