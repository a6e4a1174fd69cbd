// Opens an indexed data file through the engine and finds or adds one key,
// so that tests can watch the fatal reports of damaged files from outside.
//   idxprobe open <file> one|two
//   idxprobe find <file> one|two <key>
//   idxprobe add  <file> one|two <key> <record length>
// Prints what it did and ends with exit code 0; a fatal report ends the
// run with its own code first.
#include <cstdio>
#include <string>

#include "files/idxengine.h"
#include "platform/halt.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: idxprobe open|find|add <file> one|two [key [record length]]\n");
    return platform::kExitBadCommandLine;
  }
  std::string command = argv[1], path = argv[2];
  bool two = std::string(argv[3]) == "two";
  tIdxFile data, keys;
  tIndexHeader header;
  tIdxFile& keyFile = two ? keys : data;
  if (!OpenIndexedFile("Probe", two ? path + ".idx" : path, path, command == "add", true, keyFile, data, header)) {
    std::printf("not opened\n");
    platform::Halt(platform::kExitOk);
  }
  std::printf("opened: %d keys, header %d bytes\n", header.NumberOfKeys, header.HeaderLength);
  if (command == "find" && argc >= 5) {
    std::string record;
    FindAndReadData(argv[4], header.KeySize, nullptr, record, keyFile, data, header);
    std::printf("%s\n", IndexEngine.Found ? "found" : "not found");
  } else if (command == "add" && argc >= 6) {
    auto length = static_cast<uint16_t>(std::stoi(argv[5]));
    std::string record(length, 'r');
    bool written = WriteRecord(argv[4], 0, header.KeySize, nullptr, record, keyFile, data, header, length);
    std::printf("%s\n", written ? "written" : "not written");
  }
  platform::Halt(platform::kExitOk);
}
