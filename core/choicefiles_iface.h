// What the configuration and company choice boxes (forms/choiceboxes.h)
// need of the CF file and of the company file. The boxes use the CF object
// and the company file class through these (forms/choicefiles.h); a
// program or a test may put other implementations in their place.
#pragma once
#include <memory>
#include <string>
#include <vector>

// One record of the CF file as the configuration box lists it.
struct tConfigurationEntry {
  std::string Key;       // the 12-character CF key, untrimmed
  std::string DataRoot;  // the data root text (record offset 87, 40 characters)
};

class tConfigurationFile {
 public:
  virtual ~tConfigurationFile() = default;
  // Opens file "CF" read-only in `folder` ("./" for the current directory);
  // false when it did not open (the open reports what it reports).
  virtual bool Open(const std::string& folder) = 0;
  // The records in key-node order. Reading them may leave the working
  // values of CF holding the last record read.
  virtual std::vector<tConfigurationEntry> Entries() = 0;
  // Reads the record of `key` (12 characters) into CF and makes it the
  // configuration in use; true when found.
  virtual bool FindAndReadRecord(const std::string& key) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;
  // Takes the directories, the run flags and the currency from the record
  // in CF (the start-up's directory loading).
  virtual void LoadDirectories() = 0;
};

// What the company box needs to know of one company.
struct tCompanyInfo {
  bool Found = false;
  std::string Name;      // 50 characters
  std::string Language;  // 8 characters ("ENGLISH " for a company not in the file)
};

class tCompanyFile {
 public:
  virtual ~tCompanyFile() = default;
  // Opens the company file ("CO" in the folder named by the system code,
  // record length 1271, version "0010") read-only; false when it did not open.
  virtual bool Open() = 0;
  // Looks the code up (upper-cased). Not found: Found is false, the name is
  // the company file's "not in the company file" name, the language
  // "ENGLISH ".
  virtual tCompanyInfo Lookup(const std::string& code) = 0;
  virtual void Close() = 0;
};

// Replacements of the CF file and of the company file (nullptr: the CF
// object and the company file class themselves).
extern tConfigurationFile* ConfigurationFileAccess;
extern std::unique_ptr<tCompanyFile> (*MakeCompanyFile)();

// Takes the directories, run flags and currency from the CF record just
// chosen; set by the start-up's configuration selection, which owns that
// routine.
extern void (*LoadCFDirectoriesHook)();
