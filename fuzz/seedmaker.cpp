// Makes seed inputs that no other tool writes: the text form of an SOA
// transaction or valuation file, converted from a binary one through the
// record objects (the conversion program's way).
//
//   vtfuzz_seedmaker soa-text IN.VTX OUT.SOA     (both in the current folder)
//   vtfuzz_seedmaker vl-text IN.VTX OUT.SOA
#include <iostream>
#include <string>

#include "platform/ui.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"

namespace {

// Copies record by record: each record read fills the input's data object of its kind, which is
// assigned whole to the output's object and written from there, so the output keeps the input's
// record order.
void TransactionText(const char* in, const char* out) {
  tN7SOATXClass input;
  input.OpenTXFiles(false, true, 0, in);
  // Taken from T1 before the loop has read anything, so it relies on the open having filled the
  // header; it is set before the output is opened.
  SOAOptions.TransactionFileVersion = static_cast<uint8_t>(input.T1->Data.FormatVersion);
  tN7SOATXClass output;
  output.OpenTXFiles(true, false, 0, out);
  input.ResetFile();
  while (!input.File->EndOfFile) {
    switch (input.ReadNextRecord()) {
      case tSOARecordKind::Header: output.T1->Data = input.T1->Data; output.WriteT1(); break;
      case tSOARecordKind::Insured: output.T2->Data = input.T2->Data; output.WriteT2(); break;
      case tSOARecordKind::Detail: output.T3->Data = input.T3->Data; output.WriteT3(); break;
      case tSOARecordKind::Trailer: output.T9->Data = input.T9->Data; output.WriteT9(); break;
      // A record of any other kind is left out of the output.
      default: break;
    }
  }
  output.CloseFile();
  input.CloseFile();
}

void ValuationText(const char* in, const char* out) {
  tN7SOAVLClass input;
  input.OpenVLFiles(false, true, 0, in);
  const uint16_t v = input.V1->Data.FormatVersion;
  // The option counts one lower than the header's version, with 0 and 1 both giving 0: version 2
  // gives 1, version 4 gives 3.
  SOAOptions.ValuationFileVersion = static_cast<uint8_t>(v <= 1 ? 0 : v - 1);
  tN7SOAVLClass output;
  output.OpenVLFiles(true, false, 0, out);
  input.ResetFile();
  while (!input.File->EndOfFile) {
    switch (input.ReadNextRecord()) {
      case tSOARecordKind::Header:
        // The next line copies the whole header, so the output's own version is put into the input
        // first; otherwise the copy would overwrite it.
        input.V1->Data.FormatVersion = output.V1->Data.FormatVersion;
        output.V1->Data = input.V1->Data;
        output.WriteV1();
        break;
      case tSOARecordKind::Insured: output.V2->Data = input.V2->Data; output.WriteV2Record(); break;
      case tSOARecordKind::Detail: output.V3->Data = input.V3->Data; output.WriteV3(); break;
      case tSOARecordKind::Trailer: output.V9->Data = input.V9->Data; output.DiskTrailer(); break;
      default: break;
    }
  }
  output.CloseFile();
  input.CloseFile();
}

}  // namespace

int main(int argc, char** argv) {
  // With a wrong argument count the command stays empty and ends in the usage message, without
  // argv[1] being read.
  const std::string command = argc == 4 ? argv[1] : "";
  if (command != "soa-text" && command != "vl-text") {
    std::cerr << "usage: vtfuzz_seedmaker soa-text|vl-text IN.VTX OUT.SOA\n";
    return 4;
  }
  platform::SetUi(platform::MakeUnattendedUi());
  SOAOptions.DataPath = "";
  if (command == "soa-text") TransactionText(argv[2], argv[3]);
  else ValuationText(argv[2], argv[3]);
  return 0;
}
