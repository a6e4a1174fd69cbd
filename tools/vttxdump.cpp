// vttxdump: prints every decoded field of every record of a transaction
// database file, as the database object reads it, and the definition record
// and key records (with their bytes) of a key file.
//
//   vttxdump [--key-length N] [--cf-version N] [DATAFILE] [--keys KEYFILE]
//
// --key-length sets the extract's policy key length that the readers keep
// (default 25); --cf-version the configuration's database version that the
// open starts from (default 4; 0 chooses the old key layout, which keeps 10
// characters of the policy key).
#include <iostream>
#include <string>

#include "files/cfrecord.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/txdump.h"
#include "tools/toolrun.h"

namespace {

int Usage() {
  std::cerr << "usage: vttxdump [--key-length N] [--cf-version N] [DATAFILE] [--keys KEYFILE]\n";
  return 4;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  std::string data, keys;
  Xtr.PolicyNumberWidth = 25;
  CF.Calc.TXDatabaseVersion = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--key-length" && i + 1 < argc) {
      Xtr.PolicyNumberWidth = static_cast<uint8_t>(std::stoi(argv[++i]));
    } else if (a == "--cf-version" && i + 1 < argc) {
      CF.Calc.TXDatabaseVersion = static_cast<uint8_t>(std::stoi(argv[++i]));
    } else if (a == "--keys" && i + 1 < argc) {
      keys = platform::ToPosixPath(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      data = platform::ToPosixPath(a);
    }
  }
  if (data.empty() && keys.empty()) return Usage();
  return DumpTXDatabase(data, keys, std::cout);
}

int main(int argc, char** argv) {
  return tooling::RunTool("vttxdump", [&] { return ToolMain(argc, argv); });
}
