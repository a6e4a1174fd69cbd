/*
 * Loads the fixed-length language texts of a company from two files into the shared Language
 * object, and appends label and value lines to a trace file named after the user. LoadLanguage
 * calls the record reader once per file. The reader gives back a record of the full length in
 * every case, blank when nothing could be read.
 */
#include "core/language.h"

#include "core/globals.h"
#include "core/trace.h"
#include "core/textutil.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"

tLanguageClass Language;

void tLanguageClass::ReadLanguageRecord(const std::string& language, const std::string& fileName,
                                        std::string& record, size_t length) {
  if (record.size() != length) record.assign(length, ' ');
  std::string name = language;
  if (name.find_first_not_of(' ') == std::string::npos) name = "ENGLISH ";

  std::string path = platform::FindExisting(SysDir + fileName);
  platform::tFileReader f;
  if (!platform::FileExists(path) || !f.Open(path).Ok()) {
    record.assign(length, ' ');
    return;
  }
  TraceFile(f.File().Handle(), path);
  std::string buffer(length, ' ');
  bool any = false;
  for (;;) {
    // A short read ends the loop before the copy, so a cut-off tail never replaces a whole record:
    // of 1300 bytes, two 604-byte records count and 92 bytes are dropped.
    if (f.Read(buffer.data(), length) != length) break;  // end of the whole records
    any = true;
    // Copied before the name is compared, which is how an unmatched language ends up with the last
    // record.
    record = buffer;
    if (f.AtEnd()) break;  // that was the last record
    if (name.size() == 8 && record.compare(0, 8, name) == 0) break;
  }
  f.Close();
  // A file without a whole record counts as missing.
  if (!any) record.assign(length, ' ');
}

void tLanguageClass::LoadLanguage(const std::string& language) {
  ReadLanguageRecord(language, "Cession.LGE", CessionRecord, kCessionLanguageLength);
  ReadLanguageRecord(language, "Common.LGE", CommonRecord, kCommonLanguageLength);
}

void tLanguageClass::ClearTables() {
  CessionRecord.clear();
  CommonRecord.clear();
}

void TraceSetting(const std::string& label, const std::string& value) {
  std::string user;
  for (char c : UserCode)
    if (c != ' ') user += c;
  std::string dir = TemporaryDirectory;
  // Trailing separators go only for the directory test; dir keeps its own, because the file name
  // is appended to it directly.
  std::string bare = dir;
  while (!bare.empty() && (bare.back() == '/' || bare.back() == '\\')) bare.pop_back();
  if (dir.empty() || !platform::DirectoryExists(bare)) dir.clear();
  std::string path = platform::FindExisting(dir + "T$Files." + user);
  std::string line = label + ":<" + value + ">\r\n";
  platform::tFile f;
  bool ok = f.Open(path, platform::tOpenMode::AppendCreate).Ok() && f.Append(line.data(), line.size()).Ok();
  if (!f.Close().Ok()) ok = false;
  // Static, so only the first failure in a process shows the box.
  static bool reported = false;
  if (!ok && !reported) {
    reported = true;
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR writing [" + path + "]");
  }
}
