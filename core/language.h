// Language tables: texts that depend on the company's language, in two files
// of fixed-length records in the system directory, one record per language
// keyed by the language's name in its first eight characters:
//   "Cession.LGE"  604-byte records
//   "Common.LGE"   216-byte records
// When a company is chosen the record of its language is loaded from each.
#pragma once
#include <cstddef>
#include <string>

inline constexpr size_t kCessionLanguageLength = 604;
inline constexpr size_t kCommonLanguageLength = 216;

class tLanguageClass {
 public:
  // The loaded records; empty until the first load.
  std::string CessionRecord;
  std::string CommonRecord;

  // Loads the record of `language` (8 characters; blank means "ENGLISH ")
  // from SysDir + `fileName` into `record` (`length` bytes). The records
  // are read from the first until one names the language exactly or the
  // last is read, so a language no record names leaves the last record. A
  // missing file, or one that holds no whole record, gives blanks.
  void ReadLanguageRecord(const std::string& language, const std::string& fileName, std::string& record,
                          size_t length);
  // Cession.LGE, then Common.LGE.
  void LoadLanguage(const std::string& language);
  // Both records become empty.
  void ClearTables();
};

extern tLanguageClass Language;

// Appends label + ":<" + value + ">" to the "Files" trace:
// TemporaryDirectory + "T$Files." + the user code (blanks removed) when that
// directory exists, else "T$Files." + user code in the current directory.
void TraceSetting(const std::string& label, const std::string& value);
