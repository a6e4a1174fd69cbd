// vtsoadump: prints every decoded field of every record of an SOA
// transaction file, binary or text, as the transaction file object reads it.
// A valuation file (first byte 0x81 or "V") is dumped through the valuation
// file object instead.
//
//   vtsoadump [--cf-version N] [--treaty-key] FILE
//
// --cf-version sets the CF's SOA transaction format version (where the key
// numbers of text coverage records are looked for; default 2), --treaty-key
// the CF switch that puts the treaty key into text coverage records.
#include <cstdio>
#include <iostream>
#include <vector>
#include <string>

#include "platform/paths.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soatxdump.h"
#include "records/soavldump.h"
#include "tools/toolrun.h"

namespace {

void Print(const std::vector<std::string>& lines) {
  for (const std::string& l : lines) std::cout << "  " << l << '\n';
}

int Usage() {
  std::cerr << "usage: vtsoadump [--cf-version N] [--treaty-key] FILE\n";
  return 4;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--cf-version" && i + 1 < argc) {
      SOAOptions.TransactionFileVersion = static_cast<uint8_t>(std::stoi(argv[++i]));
    } else if (a == "--treaty-key") {
      SOAOptions.TreatyKeyInText = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      file = a;
    }
  }
  if (file.empty()) return Usage();
  const std::string path = platform::ToPosixPath(file);
  if (IsValuationFile(path)) return DumpSOAVLFile(path, std::cout);
  const size_t slash = path.find_last_of('/');
  SOAOptions.DataPath = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);

  tN7SOATXClass& soa = SOATX;
  soa.OpenTXFiles(false, true, 0, path);
  std::cout << "file " << BareFileName(path) << " kind " << int(soa.Kind) << " (" << SOAFileKindText(soa.Kind)
            << ") version " << soa.T1->Data.FormatVersion << " record length " << soa.RecordLength() << " records "
            << soa.File->RecordCount() << '\n';
  soa.ResetFile();
  int64_t n = 0;
  while (!soa.File->EndOfFile) {
    const tSOARecordKind kind = soa.ReadNextRecord();
    ++n;
    static const char* const kNames[] = {"T1", "T2", "T3", "T9", "other"};
    std::cout << "record " << n << ' ' << kNames[SOAIndexOf(kind)] << '\n';
    switch (kind) {
      case tSOARecordKind::Header:
        Print(DescribeT1(soa.T1->Data));
        break;
      case tSOARecordKind::Insured:
        Print(DescribeT2(soa.T2->Data));
        break;
      case tSOARecordKind::Detail:
        Print(DescribeT3(soa.T3->Data));
        break;
      case tSOARecordKind::Trailer:
        Print(DescribeT9(soa.T9->Data));
        break;
      default:
        break;
    }
  }
  soa.CloseFile();
  if (SOAUnfitValueCount() > 0) std::cout << "values that did not fit: " << SOAUnfitValueCount() << '\n';
  return 0;
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtsoadump", [&] { return ToolMain(argc, argv); });
}
