/*
 * Connects the choice boxes' file interfaces to the configuration and company file classes. The
 * two functions at the end prefer a replacement set from outside and otherwise use the adapters
 * defined here. The configuration adapter has no state of its own and works on the process-wide
 * CF, so listing overwrites the current record there; the company adapter owns its file object.
 */
#include "forms/choicefiles.h"

#include "files/cfrecord.h"
#include "files/companyfile.h"

namespace {

// Low byte first: 2C 01 00 00 gives 300. Too few bytes give 0.
uint32_t Le32(const std::string& b, size_t at) {
  if (at + 4 > b.size()) return 0;
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}

class tCFObjectFile : public tConfigurationFile {
 public:
  bool Open(const std::string& folder) override { return CF.OpenFile(folder); }

  // Node i (1 to the key count) at header length + (i - 1) x node size; its
  // record at the node's data position, read and decoded into CF.
  std::vector<tConfigurationEntry> Entries() override {
    std::vector<tConfigurationEntry> out;
    // A node is the key plus 12 bytes, so a smaller size would make keySize wrap around.
    if (!CF.DataFile().IsOpen() || CF.NodeSize <= 12) return out;
    const int32_t keys = CF.Header.NumberOfKeys;
    const size_t keySize = static_cast<size_t>(CF.NodeSize - 12);
    for (int32_t i = 0; i < keys; ++i) {
      // With a header of 512 and nodes of 24, the third node is at 512 + 2 * 24 = 560.
      CF.SeekPosition(static_cast<int64_t>(CF.Header.HeaderLength) + static_cast<int64_t>(i) * CF.NodeSize);
      std::string node;
      // An unreadable node ends the listing, an unreadable record only skips its entry.
      if (!CF.ReadNextKey(node)) break;
      CF.SeekPosition(Le32(node, keySize));
      if (!CF.ReadRecord()) continue;
      out.push_back({CF.Record.substr(0, 12), CF.Record.substr(87, 40)});
    }
    return out;
  }

  bool FindAndReadRecord(const std::string& key) override { return CF.FindAndReadRecord(key); }
  void Close() override { CF.CloseFile(); }
  bool IsOpen() const override { return CF.DataFile().IsOpen(); }
  void LoadDirectories() override {
    if (LoadCFDirectoriesHook) LoadCFDirectoriesHook();
  }
};

class tCOObjectFile : public tCompanyFile {
 public:
  bool Open() override { return co_.OpenCompanyFile(false, false); }
  tCompanyInfo Lookup(const std::string& code) override {
    tCompanyInfo info;
    info.Name = co_.GetCompanyName(code);
    info.Found = co_.LastFound();
    // If the code is not found, the text from GetCompanyName stays as the name.
    if (info.Found) info.Name = co_.Values.Name;
    info.Language = co_.Values.Language;
    return info;
  }
  void Close() override { co_.CloseFile(); }

 private:
  tCOClass co_;
};

}  // namespace

tConfigurationFile& ChoiceConfigurationFile() {
  // One shared object for the process; the caller does not own it, unlike the company file below.
  static tCFObjectFile file;
  return ConfigurationFileAccess ? *ConfigurationFileAccess : file;
}

std::unique_ptr<tCompanyFile> NewChoiceCompanyFile() {
  if (MakeCompanyFile) return MakeCompanyFile();
  return std::make_unique<tCOObjectFile>();
}
