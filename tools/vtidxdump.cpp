// vtidxdump: prints the header and the keys of an indexed data file.
//
//   vtidxdump [options] <data file> [<key file>]
//     --nodes          keys in node order with their positions and links (default)
//     --sorted         keys in key order instead
//     --decode         the readable key text beside each stored key
//     --check          check the tree, the node area and the records
//     --record-length N  the record length when the header does not hold it
//     --header-only    the header alone
// A file whose header marks an external key file is read with the ".idx"
// file beside it unless a key file is named. Bytes outside printable ASCII
// are shown as \xHH. Exit code 0, or 1 when the file cannot be read or the
// check finds a problem.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/textutil.h"
#include "files/idxcheck.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "files/keyencoding.h"
#include "tools/toolrun.h"

namespace {

// Prints the header of an indexed data file, then its keys in node or key order, and checks the
// file on request. ToolMain reads the options and opens the data file, and ReadHeaderOf fills the
// one tIndexHeader that the later steps work from. If there is a separate key file, its header
// replaces the data file's in that same variable and the nodes are read from it; otherwise the
// data file serves as both. Stored bytes pass through Show before they are printed, so that
// unprintable ones cannot upset the output.
std::string Show(const std::string& bytes) {
  return EscapeBytes(bytes);
}

const char* ModeName(tKeyMode m) {
  switch (m) {
    case tKeyMode::Plain: return "plain";
    case tKeyMode::Folded: return "folded";
    case tKeyMode::Checked: return "checked";
    case tKeyMode::None: return "none";
  }
  // Reached when the mode holds a value outside the four named ones.
  return "?";
}

// A keySize below 0 means there is no separate key file, and its line is left out. Some raw header
// bytes from Image are printed beside the values unpacked from them, so the two can be compared.
void PrintHeader(const tIndexHeader& h, int64_t dataSize, int64_t keySize) {
  std::printf("Number of Keys        %d\n", h.NumberOfKeys);
  std::printf("Binary Tree Top       %d\n", h.TreeTop);
  std::printf("Number Deleted        %d\n", h.NumberDeleted);
  std::printf("Key Size              %d (count %d)\n", h.KeySize, h.Count);
  std::printf("Node Size             %d (overhead %d)\n", h.NodeSize, h.NodeOverhead);
  std::printf("Append Flag           %d\n", h.AppendFlag);
  std::printf("Last Data Location    %d\n", h.LastDataLocation);
  std::printf("Last Key Location     %d\n", h.LastKeyLocation);
  std::printf("Key File Marker       [%s]%s\n", Show(h.KeyFileMarker).c_str(),
              h.ExternalKeyFile ? " external key file" : "");
  std::printf("File Type             [%s]\n", Show(h.FileType).c_str());
  std::printf("Size of Definition    %d (byte 26 = %d, byte 27 = %d)\n", h.HeaderLength, h.Image[26], h.Image[27]);
  std::printf("Version               [%s]\n", Show(h.Version).c_str());
  std::printf("Key Mode              %s (byte 43 = %d)\n", ModeName(h.KeyMode), h.Image[43]);
  std::printf("Folding               A %d, B %d, text length %d\n", h.FoldedLength, h.CheckCharacters, h.TextLength);
  std::printf("Key Segments         ");
  for (const auto& s : h.Segments) std::printf(" (%d,%d,%d)", s.Kind, s.Width, s.Position);
  std::printf("\n");
  // A value that does not count as a recorded length is still shown, in brackets; --record-length
  // can supply the real one.
  if (RecordLengthRecorded(h.RecordLength))
    std::printf("Record Size           %d\n", h.RecordLength);
  else
    std::printf("Record Size           not recorded (%d)\n", h.RecordLength);
  std::printf("Reserved              %d\n", h.Reserved);
  std::printf("Data File Size        %lld\n", static_cast<long long>(dataSize));
  if (keySize >= 0) std::printf("Key File Size         %lld\n", static_cast<long long>(keySize));
}

// Reads the header in up to two steps, because its length is known only after the first part is
// unpacked. Returns true when the last read gave exactly HeaderLength bytes.
bool ReadHeaderOf(tIdxFile& f, tIndexHeader& h) {
  // The same header variable is used for the data file and then the key file; clearing it keeps
  // bytes of the first out of the second.
  h.Image.fill(0);
  int64_t size = f.Size();
  int64_t n = f.ReadAt(0, h.Image.data(), kOldHeaderSize);
  if (n < 0) return false;
  UnpackHeader(h, size);
  // A longer header is read again from the start, up to kIndexHeaderSize bytes, and unpacked anew
  // so that the later fields are filled too.
  if (h.HeaderLength > kOldHeaderSize) {
    n = f.ReadAt(0, h.Image.data(), std::min<size_t>(h.HeaderLength, kIndexHeaderSize));
    UnpackHeader(h, size);
  }
  return n == h.HeaderLength;
}

}  // namespace

// Returns 2 for a wrong command line, 1 for an unreadable file, an unusable header or a failed
// check, and 0 otherwise.
static int ToolMain(int argc, char** argv) {
  bool sorted = false, decode = false, check = false, headerOnly = false;
  int recordLength = 0;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--nodes") {
      sorted = false;
    } else if (a == "--sorted") {
      sorted = true;
    } else if (a == "--decode") {
      decode = true;
    } else if (a == "--check") {
      check = true;
    } else if (a == "--header-only") {
      headerOnly = true;
    } else if (a == "--record-length" && i + 1 < argc) {
      // Text that is not a number gives 0, which leaves the header's length in force. As the last
      // argument, without a value, the option is reported as unknown.
      recordLength = std::atoi(argv[++i]);
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "unknown option %s\n", a.c_str());
      return 2;
    } else {
      names.push_back(a);
    }
  }
  if (names.empty() || names.size() > 2) {
    std::fprintf(stderr,
                 "usage: vtidxdump [--nodes|--sorted] [--decode] [--check] [--header-only]\n"
                 "                 [--record-length N] <data file> [<key file>]\n");
    return 2;
  }
  tIdxFile data, keys;
  if (data.Open(names[0], false) != 0) {
    std::fprintf(stderr, "%s: %s\n", names[0].c_str(), std::strerror(data.LastError()));
    return 1;
  }
  tIndexHeader h;
  if (!ReadHeaderOf(data, h)) {
    std::fprintf(stderr, "%s: header shorter than %d bytes\n", names[0].c_str(), h.HeaderLength);
    return 1;
  }
  // A key file named by the user is used even when the header does not mark one.
  bool two = names.size() == 2 || h.ExternalKeyFile;
  if (two) {
    std::string keyName = names.size() == 2 ? names[1] : names[0] + ".idx";
    if (keys.Open(keyName, false) != 0) {
      // A key file the user named must open; one that only the header marks may be missing.
      if (names.size() == 2) {
        std::fprintf(stderr, "%s: %s\n", keyName.c_str(), std::strerror(keys.LastError()));
        return 1;
      }
      two = false;  // marked, but no key file beside it: read as one file
    } else {
      // From here on h describes the key file, which holds the nodes that the key count, tree top
      // and node size refer to.
      ReadHeaderOf(keys, h);
    }
  }
  tIdxFile& keyFile = two ? keys : data;
  std::printf("File                  %s%s%s\n", data.Path().c_str(), two ? " + " : "", two ? keys.Path().c_str() : "");
  PrintHeader(h, data.Size(), two ? keys.Size() : -1);
  std::string why;
  // Tested only after printing, so that the fields of an unusable header can still be looked at.
  if (!HeaderIsValid(h, &why)) {
    std::printf("Header                not usable: %s\n", why.c_str());
    return 1;
  }
  // Set after PrintHeader, which therefore shows the file's own value; the new one reaches the
  // check through EffectiveRecordLength.
  if (recordLength > 0) h.RecordLength = static_cast<uint16_t>(recordLength);
  if (!headerOnly) {
    if (sorted) {
      auto list = KeysInOrder(keyFile, h);
      std::printf("Keys in key order     %zu\n", list.size());
      for (const auto& k : list) {
        std::printf("%10d [%s] data %d", k.NodePosition, Show(k.Key).c_str(), k.DataPosition);
        if (decode) std::printf(" = [%s]", Show(DecodeKey(k.Key, h)).c_str());
        std::printf("\n");
      }
    } else {
      std::printf("Nodes                 %d\n", h.NumberOfKeys);
      std::vector<uint8_t> node(h.NodeSize);
      // Deleted nodes are listed after the live ones, and a negative deleted count is taken as 0.
      // With 5 keys and 2 deleted there are 7 slots, and slots 5 and 6 are marked deleted.
      int64_t slots = static_cast<int64_t>(h.NumberOfKeys) + std::max<int16_t>(h.NumberDeleted, 0);
      for (int64_t n = 0; n < slots; ++n) {
        // Nodes lie one after another behind the header: with a 128-byte header and 32-byte nodes,
        // slot 2 starts at 128 + 2 * 32 = 192.
        int64_t position = h.HeaderLength + n * h.NodeSize;
        // A partly read node is not printed; the first short read ends the listing.
        if (keyFile.ReadAt(position, node.data(), node.size()) != static_cast<int64_t>(node.size())) {
          std::printf("%6lld %10lld (beyond the end of the file)\n", static_cast<long long>(n),
                      static_cast<long long>(position));
          break;
        }
        std::string key(reinterpret_cast<const char*>(node.data()), h.KeySize);
        // A node is the key followed by three 4-byte little-endian numbers: data position, left
        // link and right link. It therefore takes at least KeySize + 12 bytes.
        std::printf("%6lld %10lld [%s] data %d left %d right %d%s", static_cast<long long>(n),
                    static_cast<long long>(position), Show(key).c_str(), GetInt32LE(node.data() + h.KeySize),
                    GetInt32LE(node.data() + h.KeySize + 4), GetInt32LE(node.data() + h.KeySize + 8),
                    n >= h.NumberOfKeys ? " deleted" : "");
        if (decode) std::printf(" = [%s]", Show(DecodeKey(key, h)).c_str());
        std::printf("\n");
      }
    }
  }
  if (check) {
    // Runs with --header-only as well, since that option only leaves out the key listing.
    auto report = CheckIndexedFile(keyFile, data, h, EffectiveRecordLength(h));
    std::printf("Check                 %s: %lld nodes reached, longest path %lld, %lld records read\n",
                report.Ok ? "sound" : "PROBLEMS", static_cast<long long>(report.ReachableNodes),
                static_cast<long long>(report.LongestPath), static_cast<long long>(report.RecordsRead));
    for (const auto& p : report.Problems) std::printf("  %s\n", p.c_str());
    if (!report.Ok) return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtidxdump", [&] { return ToolMain(argc, argv); });
}
