// CNF files: plain text, one setting per line (CR LF or LF). Columns 1-17
// hold the key (compared upper-cased), column 18 on the value (at most 255
// characters, trailing blanks kept). Keys that match nothing are skipped.
// System.CNF in the current directory names the suite's directories.
#pragma once
#include <string>

#include "platform/file.h"

class tCFGClass {
 public:
  tCFGClass() = default;
  ~tCFGClass();
  tCFGClass(const tCFGClass&) = delete;
  tCFGClass& operator=(const tCFGClass&) = delete;

  // True when the file was opened for reading. A missing or unreadable file
  // gives operator message 8002 (or the matching system error) with the
  // file name, fatal when `report` is set, and false.
  bool Open(const std::string& fileName, bool report);
  // Reads one line: Key := its first 17 characters upper-cased, Value := the
  // rest (cut to 255). At the end of the file both become empty and the
  // result is false.
  bool ReadLine();
  // True when no line is left to read (or no file is open).
  bool Eof();
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }

  // The value of the last line whose key begins with `key` (or whose key
  // from its third character on begins with it); `def` when no line matches
  // or the file cannot be opened (reported without ending the program).
  static std::string FindValue(const std::string& fileName, const std::string& key, const std::string& def);

  std::string Key;    // up to 17 characters, upper case
  std::string Value;  // up to 255 characters

 private:
  platform::tFileReader file_;
  std::string name_;
};

// Reads a CNF file into the system settings (SYSTEMCODE, CURRDIR, MASTER DIR,
// TEMPORARY DIR, DATA DIR, SECURITY PATH, DEFAULT DIR, HELP DIR, OPERATING
// SYSTEM, SYS DIR, CURRENCY, ARCHIVE) and resolves CurrDir and SysDir. A
// missing file is replaced by <first four characters of the program code>
// + "XX.CNF" when that exists; otherwise message 8002 ends the program.
void ReadCNFFile(const std::string& fileName);

// Reads System.CNF from the current directory (a missing one keeps the
// built-in values) and resolves the directories.
void ReadSystemCNF();

// A usable directory: a value holding ":" (or starting with a separator) is
// taken as it is, anything else relative to MasterDirectory, "." and ".."
// steps folded; the result is a "/" path.
std::string ResolveDirectory(const std::string& value);

// OSPlatform from an "OPERATING SYSTEM" value: NT 0, 98 2, 95 1, else kept.
void SetOSFromCNF(const std::string& value);

// ArchiveFlags from an "ARCHIVE" value.
void SetArchiveFromCNF(const std::string& value);
