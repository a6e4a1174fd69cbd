// vtsoadump: prints every decoded field of every record of an SOA
// transaction file, binary or text, as the transaction file object reads it.
// A valuation file (first byte 0x81 or "V") is dumped through the valuation
// file object instead.
//
//   vtsoadump [--treaty-key] FILE
//
// --treaty-key sets the CF switch that puts the treaty key into text
// coverage records (the file itself does not say whether it has one).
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

int Usage() {
  std::cerr << "usage: vtsoadump [--treaty-key] FILE\n";
  return 4;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  std::string file;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--treaty-key") {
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
  return DumpSOATXFile(path, std::cout);
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtsoadump", [&] { return ToolMain(argc, argv); });
}
