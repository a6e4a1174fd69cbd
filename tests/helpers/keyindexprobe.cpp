// Runs the file manager's key index on a data file from the command line,
// so that tests can watch it from outside (exit codes, messages, bytes).
//   keyindexprobe [options] <command> <file> [arguments]
// Options (before the command):
//   --idx            the template keeps the keys in <file>.idx
//   --reclen N       the template's record length
//   --prefix N       the template's key-prefix length
//   --special        the treaty special display
//   --readonly       READ ONLY
//   --currdir DIR    the data root (company names of CO keys)
//   --system XX      the system code
//   --ra             the "-RA" block size
//   --sysdir DIR     the system directory (templates)
// Commands:
//   open             header facts, key count, first block sorted or not
//   list             every key: node number and list text
//   find KEY...      the node of each key text (stored through the layout)
//   add KEY FILL     adds a key text with a record of the byte FILL (hex)
//   addhex HEX FILL  adds a stored key given in hex
//   delete KEY...    marks the keys deleted and rebuilds
//   rebalance        the balanced rebuild
//   listing          writes the node listing (<key file>.TXT)
//   create           overwrites the file with an empty one of its type
//   template         loads the record template of the file (the file itself
//                    need not exist) and prints its facts and data fields
// Exit code 0 when the command did what was asked, 5 when it reported a
// failure; fatal reports end the run with their own code first.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/keyencoding.h"
#include "platform/halt.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"

namespace {

constexpr int kExitFailed = 5;

std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  tKeyClass& ki = KeyIndex;
  size_t i = 0;
  for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
    const std::string& o = args[i];
    if (o == "--idx") {
      ki.Template.KeyFileFlag = true;
    } else if (o == "--reclen" && i + 1 < args.size()) {
      ki.Template.RecordLength = static_cast<uint16_t>(std::stoi(args[++i]));
    } else if (o == "--prefix" && i + 1 < args.size()) {
      ki.Template.KeyPrefixLength = static_cast<uint8_t>(std::stoi(args[++i]));
    } else if (o == "--special") {
      ki.SpecialDisplay = true;
    } else if (o == "--readonly") {
      ki.ReadOnlyMode = true;
    } else if (o == "--currdir" && i + 1 < args.size()) {
      CurrDir = args[++i];
    } else if (o == "--system" && i + 1 < args.size()) {
      SystemCode = args[++i];
    } else if (o == "--sysdir" && i + 1 < args.size()) {
      SysDir = args[++i];
    } else if (o == "--ra") {
      SwitchRA = 1;
    }
  }
  if (i + 2 > args.size()) {
    std::fprintf(stderr, "usage: keyindexprobe [options] open|list|find|add|addhex|delete|rebalance|listing|create <file> ...\n");
    return platform::kExitBadCommandLine;
  }
  std::string command = args[i], file = args[i + 1];
  std::vector<std::string> rest(args.begin() + static_cast<long>(i) + 2, args.end());
  if (command == "template") {
    if (!VTT.LoadTemplate(file)) platform::Halt(kExitFailed);
    std::printf("template %s\nrecord length %d, key file %s, prefix %d\n", VTT.TemplatePath.c_str(), VTT.RecordLength,
                VTT.KeyFileFlag ? "yes" : "no", VTT.KeyPrefixLength);
    std::printf("screen items %zu, data fields %zu, editable %d, read-only %d, pages %d, pool %lld\n",
                VTT.ScreenItems.size(), VTT.DataFields.size(), VTT.EditableCount, VTT.ReadOnlyCount, VTT.PageCount,
                static_cast<long long>(VTT.PoolTotal));
    for (const tTemplateItem& f : VTT.DataFields)
      std::printf("field %d type %d offset %d%s [%s]\n", f.Number, f.Type, f.Offset, f.Bad ? " left out" : "",
                  f.Heading.c_str());
    platform::Halt(platform::kExitOk);
  }
  if (!ki.OpenFile(file)) platform::Halt(kExitFailed);
  bool ok = true;
  if (command == "open") {
    for (const auto& [caption, value] : ki.HeaderFacts()) std::printf("%s: %s\n", caption.c_str(), value.c_str());
    ki.ShowKeyList();
    std::printf("loaded %zu of %d, %s\n", ki.List.Size(), ki.KeyCount(), ki.List.FirstBlockSorted ? "sorted" : "unsorted");
  } else if (command == "list") {
    ok = ki.LoadAllKeys();
    for (size_t e = 0; e < ki.List.Size(); ++e) std::printf("%d %s\n", ki.List.Nodes[e], ki.List.Texts[e].c_str());
  } else if (command == "find") {
    for (const std::string& k : rest) {
      int32_t node = ki.ReFindKey(k);
      if (node) {
        ok = ok && ki.SelectNode(node);
        std::printf("%s: node %d\n", k.c_str(), node);
      } else {
        std::printf("%s: not found\n", k.c_str());
      }
    }
  } else if ((command == "add" || command == "addhex") && rest.size() >= 2) {
    std::string stored = command == "add" ? EncodeKey(rest[0], ki.Header) : FromHex(rest[0]);
    ki.Record.assign(ki.RecordLength(), static_cast<char>(std::stoi(rest[1], nullptr, 16)));
    ki.ShowKeyList();
    ok = ki.AddKey(stored, false, false);
    std::printf("%s\n", ok ? "added" : "not added");
    std::printf("keys %d\n", ki.KeyCount());
  } else if (command == "delete") {
    std::vector<int32_t> nodes;
    for (const std::string& k : rest) {
      int32_t node = ki.ReFindKey(k);
      if (node == 0) {
        std::printf("%s: not found\n", k.c_str());
        platform::Halt(kExitFailed);
      }
      nodes.push_back(node);
    }
    ok = ki.DeleteNodes(nodes);
    std::printf("%s; keys %d, deleted %d\n", ok ? "deleted" : "not deleted", ki.KeyCount(), ki.Header.NumberDeleted);
  } else if (command == "rebalance") {
    ok = ki.Rebalance();
    std::printf("%s\n", ok ? "rebuilt" : "not rebuilt");
  } else if (command == "listing") {
    ok = ki.WriteTechnicalInformation();
    std::printf("%s %s\n", ok ? "written" : "not written", ki.TechnicalInformationFileName().c_str());
  } else if (command == "create") {
    bool endProgram = false;
    ok = ki.CreateNewFile(endProgram);
    std::printf("%s\n", ok ? "created" : "not created");
    if (endProgram) platform::Halt(platform::kExitAborted);
  } else {
    std::fprintf(stderr, "unknown command %s\n", command.c_str());
    platform::Halt(platform::kExitBadCommandLine);
  }
  ki.CloseFiles();
  platform::Halt(ok ? platform::kExitOk : kExitFailed);
}
