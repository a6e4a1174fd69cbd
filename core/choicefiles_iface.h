// What the configuration and company choice boxes (forms/choiceboxes.h)
// need of the CF file and of the company file. The CF and company file
// classes implement these and register them at start-up; until they do,
// the boxes find nothing to list and close at once.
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

// The CF file object; set by the CF file class.
extern tConfigurationFile* ConfigurationFileAccess;
// Makes a new company file object; set by the company file class.
extern std::unique_ptr<tCompanyFile> (*MakeCompanyFile)();
