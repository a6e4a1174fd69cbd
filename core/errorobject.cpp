/*
 * Writes numbered messages and free trace lines to text files and, when a hook is set, to the run
 * window. WriteLine filters a message by the suppression list and IsEnabled, builds its text from
 * ErrorsFile, and passes it to WriteToErrorFile and WriteToScreen. Trace output takes a shorter
 * path: OpenTrace creates the file through OpenFile, and TraceLine appends to it. Both paths end
 * in PutLine, which does the actual write. The policy position printed on error lines comes from
 * the global EngineMessageState, so it has to be current before WriteLine is called.
 */
#include "core/errorobject.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"

tMessageOptions MessageOptions;
tEngineMessageState EngineMessageState;

void tEngineMessageState::ClearPolicy() {
  PolicyKey.clear();
  PolicyKeyText.clear();
  CoverageId.clear();
  ReversalMode = 0;
  ChangeMask = 0;
}

void (*RunWindowMessageHook)(const std::string& line) = nullptr;
tErrorsFile ErrorsFile;
tErrorObject ErrorObject;
tErrorObject TraceObject;

namespace {

// Change codes of the mask bits 0 to 31, two characters each.
constexpr const char* kChangeCodes = "PATBSCNSMFCCPDPCNCFCDICUSPAFBDACBAARCVTRBTRERFICBCmc<>CNJTTTPM..";

// The flag is read at each call, so a change of ProgramInfo.RunFlags affects the next line without
// reopening a file.
bool TurboMode() { return (ProgramInfo.RunFlags & kRunTurboMode) != 0; }

// Shortens only and does not pad; the length counts bytes. The writers call it after each addition
// to keep lines within their limit.
void Cut(std::string& s, size_t n) {
  if (s.size() > n) s.resize(n);
}

std::string TrimRightOfName(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A colon counts as a path, so a drive-relative name such as "C:X" is left as given instead of
// getting the data directory in front.
bool HasPath(const std::string& name) {
  return name.find_first_of(":\\/") != std::string::npos;
}

bool IsAbsolute(const std::string& dir) {
  return !dir.empty() && (dir.find(':') != std::string::npos || dir[0] == '/' || dir[0] == '\\');
}

// Folder part of a name, separator included ("" when none).
std::string FolderPart(const std::string& name) {
  // The cut falls after the last separator: "a/b/t.txt" gives "a/b/". A drive colon alone is no
  // separator here, so "C:t.txt" gives an empty folder.
  size_t p = name.find_last_of("\\/");
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

// The next name to try after a failed create: the character before the
// extension is raised ("0" to "1" ...); a character above "8" gets a "0"
// after it. Empty when the name has no "." after its first character.
std::string NextTraceName(const std::string& name) {
  // For "t$ABC.TRC" the "C" is above "8", so the next names are "t$ABC0.TRC", "t$ABC1.TRC" and so
  // on to "t$ABC9.TRC", then "t$ABC90.TRC". A dot in front of which the file name has no character
  // ends the series with an empty name, so the folder part is not altered.
  size_t dot = name.find_last_of('.');
  size_t folder = name.find_last_of("\\/");
  if (dot == std::string::npos || dot < 1 || (folder != std::string::npos && dot <= folder + 1)) return "";
  char before = name[dot - 1];
  std::string next = name;
  if (before > '8')
    next.insert(dot, "0");
  else
    next[dot - 1] = static_cast<char>(before + 1);
  return next;
}

// Makes a new, empty file for writing only this process's lines: an
// existing file (or a link of that name) is removed first and the new one is
// created exclusively, so a link placed under the name is never followed.
platform::tIoResult CreateFresh(const std::string& path, platform::tFile& file) {
  std::error_code ec;
  // symlink_status looks at the link itself, not at its target, so a link is removed and the file
  // it points to stays. A failed removal is not reported here; the exclusive create below then
  // decides the result.
  auto st = std::filesystem::symlink_status(path, ec);
  if (!ec && (std::filesystem::is_regular_file(st) || std::filesystem::is_symlink(st)))
    std::filesystem::remove(path, ec);
  return file.Open(path, platform::tOpenMode::CreateNew);
}


// Reads up to three dotted numbers from the start of the release text and stops at the first other
// character: "5.15.0-91" gives 5, 15 and 0. Parts that are missing stay 0, and an empty release
// gives three zeros.
std::string OSPlatformLine() {
  int major = 0, minor = 0, build = 0;
  const std::string release = platform::OsRelease();
  if (!release.empty()) {
    int* parts[3] = {&major, &minor, &build};
    size_t pos = 0;
    for (int k = 0; k < 3 && pos < release.size(); ++k) {
      int v = 0;
      bool any = false;
      while (pos < release.size() && release[pos] >= '0' && release[pos] <= '9') {
        v = v * 10 + (release[pos++] - '0');
        any = true;
      }
      if (!any) break;
      *parts[k] = v;
      if (pos < release.size() && release[pos] == '.') ++pos; else break;
    }
  }
  // The mask keeps the low 16 bits of the build, so 70000 would be printed as 4464.
  return "O/S Platform=3 (Linux) Major Version=" + std::to_string(major) + " Minor Version=" + std::to_string(minor) +
         " Build =" + std::to_string(build & 0xFFFF);
}

}  // namespace

// ---- ERRORS.VTX ----------------------------------------------------------------

bool tErrorsFile::Open() {
  // The copy in memory belongs to one SysDir. When SysDir has changed, the file is read again from
  // the new directory.
  if (loaded_ && sysDir_ == SysDir) return true;
  // The old copy is dropped before anything can fail, so after a false return FindMessage sees no
  // records and gives the unknown text rather than messages of another directory.
  loaded_ = false;
  bytes_.clear();
  count_ = 0;
  std::string path = platform::FindExisting(SysDir + "ERRORS.VTX");
  if (!platform::FileExists(path)) return false;
  platform::tFile file;
  if (!file.Open(path, platform::tOpenMode::ReadOnly).Ok()) return false;
  TraceFile(file.Handle(), path);
  // Message numbers are 16 bits: a sorted file holds at most 65,536 records.
  // A larger file is damaged; it is said once and the messages stay unknown.
  const int64_t size = file.Size();
  // With 100-byte records this is 6,553,699 bytes: 65,536 full records plus up to 99 bytes of an
  // incomplete last one.
  constexpr int64_t kMaxBytes = int64_t{65536} * kErrorsRecordLength + (kErrorsRecordLength - 1);
  if (size < 0 || size > kMaxBytes) {
    // The flag is static and not reset by Forget, so the box appears once per program run, even if
    // SysDir changes in between.
    static bool told = false;
    if (told) return false;
    told = true;
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "The message file " + path + " is damaged or too big (" + std::to_string(size) +
                                  " bytes; at most 65,536 records)");
    return false;
  }
  bytes_.resize(static_cast<size_t>(size));
  if (!file.ReadExactAt(0, bytes_.data(), bytes_.size()).Ok()) {
    bytes_.clear();
    return false;
  }
  // The division drops an incomplete tail: 250 bytes count as 2 records. loaded_ is set only after
  // this point, so a failed read is tried again at the next call.
  count_ = static_cast<int32_t>(bytes_.size() / kErrorsRecordLength);
  sysDir_ = SysDir;
  loaded_ = true;
  return true;
}

// A record is the number in two bytes, low byte first, then a length byte, then 97 bytes of text.
// An index outside the file leaves Number and Text as they were.
bool tErrorsFile::ReadRecord(int32_t index) {
  if (index < 0 || index >= count_) return false;
  const unsigned char* r = reinterpret_cast<const unsigned char*>(bytes_.data()) + static_cast<size_t>(index) * kErrorsRecordLength;
  Number = static_cast<uint16_t>(r[0] | (r[1] << 8));
  // The length byte can hold up to 255; the limit of 97 keeps a damaged record from reading into
  // the next one or past the end of the buffer.
  int len = std::min<int>(r[2], kErrorsTextLength);
  Text.assign(reinterpret_cast<const char*>(r + 3), static_cast<size_t>(len));
  return true;
}

bool tErrorsFile::FindMessage(int32_t number) {
  // Without records ReadRecord would fail and leave Number from an earlier lookup, which could
  // then match by accident.
  if (count_ <= 0) {
    Text = kUnknownErrorMessage;
    return false;
  }
  // Relies on records sorted by number. The bounds move to mid itself, not past it, so the walk
  // ends when mid repeats. Looking for 25 among 10, 20, 30 visits index 1, 2, 1 and 1 again, then
  // stops without a match. Starting mid at -1 keeps the first pass from looking like a repeat.
  int32_t lo = 0, hi = count_, mid = -1, previous;
  do {
    previous = mid;
    mid = (lo + hi) / 2;
    ReadRecord(mid);
    if (Number < number) lo = mid;
    else if (Number > number) hi = mid;
  } while (Number != number && mid != previous);
  if (Number == number) return true;
  Text = kUnknownErrorMessage;
  return false;
}

// Number and Text keep the last message; only the file copy and the directory it belongs to are
// given up.
void tErrorsFile::Forget() {
  loaded_ = false;
  bytes_.clear();
  bytes_.shrink_to_fit();
  count_ = 0;
  sysDir_.clear();
}

bool BuildErrorsFile(std::vector<tMessageSource> messages, std::string& bytes, std::string& error) {
  // The list was taken by value, so the caller's order is not changed. Sorting puts equal numbers
  // next to each other, which lets the loop find a duplicate by looking at the previous entry, and
  // gives FindMessage the order it needs.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const tMessageSource& a, const tMessageSource& b) { return a.number < b.number; });
  // On a false return bytes can already hold the records before the rejected one, so its content
  // counts only when the result is true.
  bytes.clear();
  bytes.reserve(messages.size() * kErrorsRecordLength);
  for (size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    if (i > 0 && messages[i - 1].number == m.number) {
      error = "message " + std::to_string(m.number) + " is given twice";
      return false;
    }
    if (m.text.size() > static_cast<size_t>(kErrorsTextLength)) {
      error = "message " + std::to_string(m.number) + " is longer than 97 characters";
      return false;
    }
    // The record starts as 100 zero bytes, so the space after a short text is zero-filled and the
    // length byte alone tells where the text ends.
    std::string record(kErrorsRecordLength, '\0');
    // Low byte first, as ReadRecord expects: number 300 is stored as 2C 01 in hexadecimal.
    record[0] = static_cast<char>(m.number & 0xFF);
    record[1] = static_cast<char>(m.number >> 8);
    record[2] = static_cast<char>(m.text.size());
    record.replace(3, m.text.size(), m.text);
    bytes += record;
  }
  return true;
}

// ---- Message texts ---------------------------------------------------------------

bool IsMessageSuppressed(uint16_t number, uint8_t level) {
  if (level >= 3) return false;
  const std::string& list = MessageOptions.SuppressedMessages;
  // The ";" closes the number on the right, and the digit test in the loop closes it on the left.
  // In "122;22;" the item "22;" is first found inside "122;" and refused because a "1" stands
  // before it, then accepted at the second place.
  std::string item = std::to_string(number) + ";";
  for (size_t at = list.find(item); at != std::string::npos; at = list.find(item, at + 1)) {
    if (at == 0 || list[at - 1] < '0' || list[at - 1] > '9') return true;
  }
  return false;
}

std::string ErrorMessage(uint16_t number) {
  ShowProcedureName("RE00TX ErrorMessage");
  std::string head = FormatPictureText(number > 9999 ? "#####" : "####", number);
  if (!ErrorsFile.Open()) return head;
  // The result can be ignored: when the number is not found, Text already holds the unknown
  // phrase.
  ErrorsFile.FindMessage(number);
  return head + " " + ErrorsFile.Text;
}

std::string BitMessage(uint32_t flags, const tMessageRecord* record) {
  ShowProcedureName("RE00TX BitMessage");
  std::string text;
  // The bits add up, so several parts can follow each other in one suffix. The whole is held to 80
  // characters after each part, so later parts are the ones that get cut.
  if ((flags & 1) && record) {
    text += "[" + record->Key.substr(0, std::min<size_t>(10, record->Key.size())) + "]";
    Cut(text, 80);
  }
  if ((flags & 2) && record) {
    text += " Age Range [" + FormatPictureText("BB", record->LowAge) + "-" + FormatPictureText("BB", record->HighAge) +
            "]";
    Cut(text, 80);
  }
  if (flags & 4) {
    text += " MEMORY:" + FormatPictureText("BBB,BBB", static_cast<double>(ReadMemoryStatus().TotalFree));
    Cut(text, 80);
  }
  return text;
}

std::string FileCodeText(int64_t mask, const std::string& excluded) {
  // Bits 32 and above have no code and are dropped here. A mask of 5 has bits 0 and 2 set and
  // gives " (PA SC)".
  uint32_t bits = static_cast<uint32_t>(mask & 0xFFFFFFFF);
  std::string codes;
  for (int i = 0; bits != 0 && i < 32; ++i) {
    uint32_t bit = 1u << i;
    if (bits & bit) {
      std::string code(kChangeCodes + 2 * i, 2);
      if (code != excluded) codes += " " + code;
      bits &= ~bit;
    }
  }
  if (codes.empty()) return "";
  // Each code was added with a blank in front, so the first character is skipped.
  return " (" + codes.substr(1) + ")";
}

// ---- The writers ----------------------------------------------------------------

bool tErrorObject::OpenFile(const std::string& givenName, bool forWriting) {
  ShowProcedureName("RE00TX ErrorObject.OpenFile");
  std::string name = givenName;
  // A bare name gets the data directory and the "t$" prefix. If the resulting folder does not
  // exist, the next lines strip it and the prefixed name lands in the current directory.
  if (!HasPath(name)) name = MessageOptions.CFDataPath + "t$" + TrimRightOfName(name);
  std::string folder = FolderPart(name);
  if (!folder.empty() && !platform::DirectoryExists(folder)) name = name.substr(folder.size());

  if (forWriting) {
    // Writing gives up the present file before the new one is made, so a failure leaves the object
    // closed. The reading branch opens first and closes the old file only after that succeeded.
    Close();
    platform::tIoResult refused;  // why the name asked for could not be made
    for (int attempt = 0; attempt < 100 && !name.empty(); ++attempt) {
      std::string path = platform::FindExisting(name);
      const platform::tIoResult r = CreateFresh(path, file_);
      if (r.Ok()) {
        fileName_ = path;
        break;
      }
      // Only the first refusal is kept, because the message has to show the name that was asked
      // for and not one of the substitutes.
      if (attempt == 0) refused = r;
      name = NextTraceName(name);
    }
    // The lines go to another name than the one asked for: said once, so
    // that nobody looks for them under the first name.
    if (!refused.Ok())
      platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                                PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR creating [" + refused.Path +
                                    "]: " + (refused.Detail.empty() ? refused.Text() : refused.Detail) +
                                    (file_.IsOpen() ? "; written to [" + fileName_ + "] instead" : ""));
    if (!file_.IsOpen()) {
      IsOpen = false;
      return false;
    }
  } else {
    std::string path = platform::FindExisting(name);
    if (!platform::FileExists(path)) return false;
    platform::tFile f;
    if (!f.Open(path, platform::tOpenMode::ReadOnly).Ok()) return false;
    Close();
    file_ = std::move(f);
    fileName_ = path;
  }
  IsOpen = true;
  IsEnabled = true;
  // ".TRC" is looked for in any letter case and anywhere in the path. IsEnabled is tested by
  // WriteLine; TraceLine does not look at it.
  std::string upper = fileName_;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.find(".TRC") != std::string::npos) IsEnabled = !TurboMode();
  return true;
}

void tErrorObject::OpenTrace() {
  std::string dir = TemporaryDirectory;
  std::string name = dir + "t$" + TrimBlanks(ProgramInfo.ProgramCode) + "." + UserCode.substr(0, 3) + ".txt";
  // A relative temporary directory is taken from the start directory, so a change of the current
  // directory during the run does not move the trace. The current directory serves only when no
  // start directory is known.
  if (!IsAbsolute(dir)) {
    std::string start = ProgramInfo.StartDirectory.empty() ? platform::CurrentDirectory() : ProgramInfo.StartDirectory;
    name = platform::JoinPath(start, name);
  }
  if (!OpenFile(name, true)) return;
  WriteHeader();
  // The cut comes before the closing bracket, so the bracket is kept. For Company, 29 less the 19
  // label characters and "=[" leaves 8 characters of the code.
  auto setting = [&](const std::string& label, std::string value, size_t cut = 0) {
    std::string line = PadRight(label, 19) + "=[" + value;
    if (cut) Cut(line, cut);
    TraceLine(line + "]");
  };
  setting("CF", PadRight(CFKey, 12));
  setting("CurrDir", CurrDir);
  setting("SysDir", SysDir);
  setting("Company", CompanyCode, 29);
  setting("MasterDirectory", MasterDirectory);
  setting("TemporaryDirectory", TemporaryDirectory);
}

// The lines go through PutLine directly, so unlike TraceLine output they neither appear on the run
// window nor change LastLine.
void tErrorObject::WriteHeader() {
  std::string first = "***" + PadRight(ProgramInfo.ProgramCode, 8) + PadRight(ProgramInfo.Version, 5) + " " + RunDateText;
  std::string params;
  for (const auto& p : ProgramParameters) params += p + " ";
  Cut(params, 255);
  PutLine(first);
  PutLine(params);
  PutLine(OSPlatformLine());
}

bool tErrorObject::PutLine(const std::string& line) {
  if (!file_.IsOpen()) return false;
  // Each line goes to the file at once, whole: nothing is lost when the
  // program ends without closing it.
  std::string whole = line;
  whole += "\r\n";
  const bool ok = file_.Append(whole.data(), whole.size()).Ok();
  // WriteToErrorFile uses the same flag for a failed open, so one object shows at most one of
  // these two warnings, however many lines fail.
  if (!ok && !failureReported_) {
    failureReported_ = true;
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR writing [" + fileName_ + "]");
  }
  return ok;
}

// Lines are dropped silently while no file is open. LastLine and the run window get the shortened
// line even when the write to the file failed.
void tErrorObject::TraceLine(const std::string& text) {
  if (!IsOpen || !file_.IsOpen()) return;
  std::string line = text;
  Cut(line, 255);
  PutLine(line);
  LastLine = line;
  if (RunWindowMessageHook && !TurboMode()) RunWindowMessageHook(line);
}

void tErrorObject::WriteLine(char kind, uint8_t level, uint16_t number, uint32_t flags, const std::string& text,
                             const tMessageRecord* record) {
  ShowProcedureName("RE00TX ErrorObject.WriteLine");
  if (IsMessageSuppressed(number, level)) return;
  // IsEnabled starts false, and the opening done by WriteToErrorFile does not set it, so it must
  // be true beforehand or the message is dropped.
  if (!IsEnabled) return;
  std::string message = ErrorMessage(number) + " " + BitMessage(flags, record);
  Cut(message, 255);
  // Level 0 messages go to the run window only and do not reach the error file or the error level
  // hook.
  if (level > 0) WriteToErrorFile(kind, level, message, text, record);
  WriteToScreen(kind, level, message, text);
}

void tErrorObject::WriteToErrorFile(char kind, uint8_t level, const std::string& message, const std::string& text,
                                    const tMessageRecord* record) {
  ShowProcedureName("RE00TX WriteToErrorFile");
  // The error file is opened by the first message that needs it. If that fails, the next message
  // tries again, but the warning is not repeated.
  if (!IsOpen) {
    std::string name = MessageOptions.CFDataPath + "t$" + TrimRightOfName(ProgramInfo.ProgramCode) + ".ERR";
    std::string path = platform::FindExisting(name);
    // A file left by an earlier run is continued, never replaced.
    file_.Open(path, platform::tOpenMode::AppendCreate);
    fileName_ = path;
    IsOpen = file_.IsOpen();
    if (!IsOpen && !failureReported_) {
      failureReported_ = true;
      platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                                PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR opening [" + path + "]");
    }
  }
  const auto& st = EngineMessageState;
  std::string line = std::string(1, kind) + FormatPictureText("BB", level) + " ";
  Cut(line, 255);
  // With a flagged record the line names the coverage: the policy key, characters 5 and 6 of the
  // coverage identification, and the record's code. Otherwise the key text stands there.
  if (record && record->Flag != 0)
    line += st.PolicyKey + (st.CoverageId.size() > 4 ? st.CoverageId.substr(4, 2) : std::string()) + record->Code;
  else
    line += st.PolicyKeyText;
  Cut(line, 255);
  line += (st.ReversalMode ? "-" : ":") + message + " " + text;
  Cut(line, 255);
  // Change codes are added at level 3 exactly, not above it. They come last and are cut first: a
  // line of 250 characters has room for 5 of the 8 in " (PA SC)".
  if (level == 3) {
    line += FileCodeText(st.ChangeMask, "  ");
    Cut(line, 255);
  }
  if (file_.IsOpen()) PutLine(line);
  // The level is raised even when the file could not be opened or written, so the run's result
  // does not depend on the log. Trace lines do not raise it.
  if (kind != 'T' && st.RaiseErrorLevel) st.RaiseErrorLevel(level);
}

void tErrorObject::WriteToScreen(char kind, uint8_t level, const std::string& message, const std::string& text) {
  ShowProcedureName("RE00TX WriteToScreen");
  if (kind == 'T' || !RunWindowMessageHook || TurboMode()) return;
  // The screen line differs from the file line: it shows the key text without a ":" or "-" after
  // it and no change codes. Trailing blanks of the message go, since an empty suffix leaves one
  // behind.
  std::string line = std::string(1, kind) + FormatPictureText("BB", level) + " " + EngineMessageState.PolicyKeyText +
                     TrimRightOfName(message) + " " + text;
  Cut(line, 255);
  RunWindowMessageHook(line);
}

void tErrorObject::Flush() {}

// IsEnabled keeps its value, so a later WriteLine above level 0 on an enabled object opens the
// ".ERR" file again and continues it.
void tErrorObject::Close() {
  file_.Close();
  IsOpen = false;
}
