/*
 * Keeps the preference word and the saved report layouts in a fixed-offset binary store, working
 * through one header image and one file position. Callers start with OpenLayoutFile, which picks
 * or creates the file and has it checked once; the check may rewrite it when its size, version or
 * records do not fit. A true result binds only the name, so the caller then opens the file itself,
 * moves by record number and closes it. WriteLayoutHeader counts records from the file size, so a
 * record has to be on disk before the header. A file error ends the run through Check, so no step
 * returns one.
 */
#include "programs/vtre10/layouts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/globals.h"
#include "core/picklist.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

tVL10DefaultClass ReportDefaults;

namespace {

// Strips blanks only, not tabs or NULs; text of nothing but blanks gives an empty string.
std::string Trimmed(const std::string& s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Changes ASCII letters only, so bytes above 127 in a key stay as typed.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return s;
}

// Takes exactly `width` bytes, padding and NULs included, so a comparison must use the full padded
// width, as "   " for a blank kind.
std::string Text(const uint8_t* p, int width) { return std::string(reinterpret_cast<const char*>(p), width); }

// The bytes are widened to unsigned before shifting, because shifting a high byte of 128 or more
// into the sign bit of an int would overflow. Reading byte by byte also needs no alignment, which
// offset 93 does not have.
int32_t GetInt32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
void PutInt32(uint8_t* p, int32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(uint32_t(v) >> (8 * i));
}
uint16_t GetUInt16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
void PutUInt16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Longer text is cut at `width` and shorter text is filled with blanks, so an empty string blanks
// the whole field.
void PutText(uint8_t* p, int width, const std::string& text) {
  for (int i = 0; i < width; ++i) p[i] = i < int(text.size()) ? uint8_t(text[i]) : ' ';
}

// Two blanks read as a number. ReadLayoutHeader puts it in the length field when the file is too
// short for a header, which makes its length test fail and a header get written.
constexpr uint16_t kOldHeaderMark = 0x2020;

// A failed read, write, rename or close of the store: told to the user, and
// the program ends (the file on disk is left as it was before the step).
// What the file layer refused (a link, a hard-linked or special file under
// the store's name: never followed, never changed) is named.
[[noreturn]] void LayoutFileFailure(const std::string& what, const std::string& name, const platform::tIoResult& r) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                            "Report layouts file " + what + " failed: " + name + " (" +
                                (r.Detail.empty() ? std::string(std::strerror(r.Error)) : r.Detail) + ")");
  platform::Halt(platform::kExitFatal);
}

// Ends the run with the message above when `r` failed.
void Check(const platform::tIoResult& r, const char* what, const std::string& name) {
  if (!r.Ok()) LayoutFileFailure(what, name, r);
}

// The version field of the header: the version text without its point.
std::string VersionField() {
  // Padding to five characters keeps substr(1, 4) in range for a short version. With "D.23a" the
  // cut gives ".23a", and the point is then replaced by the first letter, giving "D23a".
  std::string v = ProgramInfo.Version;
  v.resize(std::max<size_t>(v.size(), 5), ' ');
  std::string f = v.substr(1, 4);
  if (f[0] == '.') f[0] = v[0];
  return f;
}

// Exactly three letters, digits or "$" pass, so a code with a blank, a point or a slash cannot
// change the shape of the path built from it.
bool SafeUserCode(const std::string& code) {
  if (code.size() != 3) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$';
  });
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Covers only the key and the description (bytes 0-89). The length and the option flags further on
// are binary, and their zeros must stay.
void ClearNuls(tLayoutRecord& r) {
  for (int i = 0; i < 90; ++i)
    if (r[i] == 0) r[i] = ' ';
}

}  // namespace

// ---- Record fields ------------------------------------------------------------

std::string LayoutKey(const tLayoutRecord& r) { return Text(r.data(), 10); }
std::string LayoutDescription(const tLayoutRecord& r) { return Text(r.data() + 10, 80); }
std::string LayoutKind(const tLayoutRecord& r) { return Text(r.data() + 90, 3); }
int32_t LayoutRecordLength(const tLayoutRecord& r) { return GetInt32(r.data() + 93); }
// Option 1 is byte 100 and option 150 is byte 249. A number outside 1-150 reads as off, and
// SetLayoutOption ignores it, so callers may loop past the end.
bool LayoutOption(const tLayoutRecord& r, int n) {
  return n >= 1 && n <= kLayoutOptions && r[kLayoutOptionsOffset + n - 1] != 0;
}
void SetLayoutOption(tLayoutRecord& r, int n, bool on) {
  if (n >= 1 && n <= kLayoutOptions) r[kLayoutOptionsOffset + n - 1] = on ? 1 : 0;
}
void SetLayoutText(tLayoutRecord& r, int offset, int width, const std::string& text) {
  PutText(r.data() + offset, width, text);
}

bool IsLayoutKind(const std::string& kind) {
  return kind == "CLM" || kind == "RTM" || kind == "TRX" || kind == "VAL";
}
bool MatchesKind(const tLayoutRecord& r, const std::string& kind) {
  return LayoutKind(r) == kind || kind == "   ";
}
// Both tests are needed: a 193-byte record can carry a valid kind, and a damaged one can carry the
// right length under an unknown kind.
bool IsCurrentLayoutRecord(const tLayoutRecord& r) {
  return IsLayoutKind(LayoutKind(r)) && LayoutRecordLength(r) == kLayoutRecordLength;
}
// Compares as text, without the leading letter: step "16s" is before-true for "D16r" and false for
// "D16s" or "D23a". Padding to four keeps substr in range for a short version.
bool VersionBefore(const std::string& step, const std::string& version) {
  std::string v = version;
  v.resize(4, ' ');
  return step > v.substr(1, 3);
}

// Moves the 93 flags of an oldest record (193 - 100 bytes) to their present numbers. For "VAL", 15
// stays 15, 16 becomes 19, 34 becomes 43 and 69 becomes 86; for "TRX", 15 becomes 18, 35 becomes
// 41 and 82 becomes 90. Numbers skipped in between, such as 16-18 for "VAL", stay off. Other kinds
// keep their numbers.
tLayoutRecord ConvertOldestRecord(const tLayoutRecord& r) {
  tLayoutRecord out = r;
  PutInt32(out.data() + 93, kLayoutRecordLength);
  // The flags are cleared in the copy and then read from `r`, since a shifted flag would otherwise
  // overwrite one not yet moved.
  std::fill(out.begin() + kLayoutOptionsOffset, out.end(), uint8_t(0));
  const std::string kind = LayoutKind(r);
  for (int old = 1; old <= 93; ++old) {
    int shift = 0;
    if (kind == "VAL") shift = old <= 15 ? 0 : old <= 33 ? 3 : old <= 68 ? 9 : 17;
    if (kind == "TRX") shift = old <= 14 ? 0 : old <= 34 ? 3 : old <= 81 ? 6 : 8;
    if (old + shift <= kLayoutOptions) out[kLayoutOptionsOffset + old + shift - 1] = r[kLayoutOptionsOffset + old - 1];
  }
  return out;
}

// Records of other kinds or later versions only get their length set. For an early "TRX" record
// flags 1-26 stay, 27 and 28 become off, and old 27 moves to 29. Old 148 lands on 150, so old 149
// and 150 have no place and are dropped.
tLayoutRecord ConvertRecordByVersion(const tLayoutRecord& r, const std::string& oldVersion) {
  tLayoutRecord out = r;
  PutInt32(out.data() + 93, kLayoutRecordLength);
  if (VersionBefore("16s", oldVersion) && LayoutKind(r) == "TRX") {
    for (int n = 1; n <= kLayoutOptions; ++n) {
      uint8_t v = 0;
      if (n <= 26) v = r[kLayoutOptionsOffset + n - 1];
      else if (n >= 29) v = r[kLayoutOptionsOffset + n - 3];
      out[kLayoutOptionsOffset + n - 1] = v;
    }
  }
  return out;
}

// ---- Header image ---------------------------------------------------------------

uint16_t tVL10DefaultClass::Preferences() const { return GetUInt16(Header.data() + 16); }
void tVL10DefaultClass::SetPreferences(uint16_t word) { PutUInt16(Header.data() + 16, word); }
uint16_t tVL10DefaultClass::HeaderLength() const { return GetUInt16(Header.data() + 8); }
int32_t tVL10DefaultClass::RecordCount() const { return GetInt32(Header.data()); }
// The bit is stored inverted, so a zeroed header, as after ResetLayoutHeader, means related
// coverages are included.
bool tVL10DefaultClass::RelatedCoveragesIncluded() const { return (Preferences() & 8) == 0; }
bool tVL10DefaultClass::CombineValuationData() const { return (Preferences() & 4096) != 0; }

// ---- Names ------------------------------------------------------------------------

std::string tVL10DefaultClass::Directory() {
  const std::string dflt = platform::FindExisting(DefaultDirectory);
  if (!DefaultDirectory.empty() && platform::DirectoryExists(dflt)) return dflt;
  return platform::FindExisting(MasterDirectory);
}

std::string tVL10DefaultClass::SharedFileName() {
  return JoinPath(Directory(), Trimmed(ProgramInfo.ProgramCode) + ".def");
}

std::string tVL10DefaultClass::UserFileName() {
  // The user code becomes part of a file name: only a plain three-character
  // code is taken; any other gives no per-user file.
  if (!SafeUserCode(UserCode)) return {};
  return JoinPath(Directory(), Trimmed(ProgramInfo.ProgramCode) + "." + UserCode + ".def");
}

// ---- File primitives ------------------------------------------------------------

int64_t tVL10DefaultClass::FileSize() const {
  if (!file_.IsOpen()) return 0;
  return std::max<int64_t>(file_.Size(), 0);
}

// Opens the file named by FileName, which must be set beforehand, and closes one still open first.
// With `truncate` the old content is gone; without it, a missing file is created. The position
// starts at 0, so a record access needs SeekLayoutRecord first.
void tVL10DefaultClass::OpenBound(bool truncate) {
  CloseLayoutFile();
  Check(file_.Open(FileName, truncate ? platform::tOpenMode::CreateInPlace : platform::tOpenMode::OpenOrCreate), "open",
        FileName);
  position_ = 0;
}

// Does nothing on a closed file, so each path can call it without knowing whether the check or a
// rewrite has already closed it.
void tVL10DefaultClass::CloseLayoutFile() {
  if (!file_.IsOpen()) return;
  Check(file_.Close(), "close", FileName);
}

// Chooses the per-user file when it exists, else the shared one, and creates the shared one when
// neither does. False means just created, and then the Chooser is not remade. After true the file
// may be open or closed, depending on whether the check ran, so callers open it themselves.
bool tVL10DefaultClass::OpenLayoutFile() {
  std::string name;
  const std::string user = UserFileName();
  if (!user.empty() && platform::FileExists(platform::FindExisting(user))) name = platform::FindExisting(user);
  else if (platform::FileExists(platform::FindExisting(SharedFileName()))) name = platform::FindExisting(SharedFileName());
  if (name.empty()) {
    CreateLayoutFile(SharedFileName());
    return false;
  }
  FileName = name;
  // A fresh chooser state; the layout record it works on stays the same.
  tLayoutRecord* selected = Chooser ? Chooser->Selected : nullptr;
  Chooser = std::make_unique<tFieldsOnReportForm>();
  Chooser->Selected = selected;
  // Verified is set at the end of the check, so later opens skip reading through all the records.
  if (!Verified) CheckLayoutFile();
  return true;
}

// Writes a bare header, with a zero preference word and no records, then runs the check at once.
// The header has to be on disk by then, because the check reads it back. The version goes in so
// the check can compare it with "D23a".
void tVL10DefaultClass::CreateLayoutFile(const std::string& name) {
  FileName = name;
  OpenBound(true);
  Header.fill(0);
  PutUInt16(Header.data() + 8, kLayoutHeaderLength);
  PutUInt16(Header.data() + 10, 10);
  PutText(Header.data() + 4, 2, "TX");
  PutText(Header.data() + 6, 2, "");
  PutText(Header.data() + 18, 2, "");
  PutText(Header.data() + 36, 14, "");
  PutText(Header.data() + 20, 8, ProgramInfo.ProgramCode);
  PutText(Header.data() + 28, 4, VersionField());
  Check(file_.WriteAt(0, Header.data(), Header.size()), "write", FileName);
  CheckLayoutFile();
  CloseLayoutFile();
}

// Replaces the whole header image with what the file holds, so changes not yet written are lost.
// Despite the name it can write, when the header needs putting right.
void tVL10DefaultClass::OpenForReading() {
  OpenBound(false);
  ReadLayoutHeader();
}

void tVL10DefaultClass::ReadLayoutHeader() {
  const int64_t size = FileSize();
  if (size >= kLayoutHeaderLength) {
    Check(file_.ReadExactAt(0, Header.data(), Header.size()), "read", FileName);
  } else {
    // The rest of the image stays as it is in memory, so a file emptied by ResetLayoutHeader gets
    // its header from there.
    PutUInt16(Header.data() + 8, kOldHeaderMark);
  }
  // Positions are taken from a header of 50 bytes whatever the field says;
  // an old header, or a field that was damaged, is put right on disk (the
  // record count is worked out again from the size).
  if (HeaderLength() != kLayoutHeaderLength) {
    PutUInt16(Header.data() + 8, kLayoutHeaderLength);
    WriteLayoutHeader();
  }
}

void tVL10DefaultClass::WriteLayoutHeader() {
  PutText(Header.data() + 20, 8, ProgramInfo.ProgramCode);
  const int64_t size = FileSize();
  // Only whole records count: 800 bytes give (800 - 50) / 250 = 3, and 900 bytes still give 3. A
  // file no longer than its header gives 0.
  const int64_t count = size > kLayoutHeaderLength ? (size - kLayoutHeaderLength) / kLayoutRecordLength : 0;
  PutInt32(Header.data(), int32_t(std::min<int64_t>(count, INT32_MAX)));
  Check(file_.WriteAt(0, Header.data(), kLayoutHeaderLength), "write", FileName);
}

// Leaves a file of zero bytes and a matching image in memory; nothing is written here. The next
// WriteLayoutHeader, or the next read of the header, puts the 50 bytes on disk.
void tVL10DefaultClass::ResetLayoutHeader() {
  Header.fill(0);
  PutUInt16(Header.data() + 8, kLayoutHeaderLength);
  OpenBound(true);
}

// Record 1 starts at byte 50 and record 3 at 550. The number is not checked against the count,
// which lets StoreLayout seek to the place just after the last record.
void tVL10DefaultClass::SeekLayoutRecord(int n) {
  position_ = kLayoutHeaderLength + int64_t(n - 1) * kLayoutRecordLength;
}

// A shortened last record comes back with zeros behind the bytes read. The buffer is left alone
// when nothing remains. NULs in the key and description become blanks, so that they compare equal
// to blank-padded text.
bool tVL10DefaultClass::ReadLayoutRecord(tLayoutRecord& buffer) {
  const int64_t left = FileSize() - position_;
  if (position_ < 0 || left <= 0) return false;
  const size_t want = size_t(std::min<int64_t>(left, kLayoutRecordLength));
  tLayoutRecord r{};
  size_t got = 0;
  Check(file_.ReadAt(position_, r.data(), want, got), "read", FileName);
  position_ += int64_t(got);
  buffer = r;
  ClearNuls(buffer);
  return got > 0;
}

void tVL10DefaultClass::WriteLayoutRecord(tLayoutRecord& record) {
  // The length is stamped before writing, since a record without 250 here would fail the check and
  // cause a rewrite.
  PutInt32(record.data() + 93, kLayoutRecordLength);
  Check(file_.WriteAt(position_, record.data(), record.size()), "write", FileName);
  position_ += kLayoutRecordLength;
  // After the write, because the count comes from the file size: a fourth record grows the file
  // from 800 to 1050 bytes, and only then does the count become 4.
  WriteLayoutHeader();
}

void tVL10DefaultClass::CheckLayoutFile() {
  OpenForReading();
  const int64_t body = FileSize() - kLayoutHeaderLength;
  const int32_t count = RecordCount();
  bool rewritten = false;
  // Recognizes a file of 193-byte records by its size. Ten of them make 1930 bytes, which is 7
  // records of 250 but 10 of 193, matching the count in the header.
  if (body >= 0 && body / kLayoutRecordLength != count && body / kOldestLayoutRecordLength == count) {
    RewriteLayoutFile();
    rewritten = true;
  }
  // Skipped after the rewrite above, since another one would delete the "M$" copy just made.
  if (!rewritten && Text(Header.data() + 28, 4) < "D23a") RewriteLayoutFile();
  // A rewrite closes the file, so it is opened again and its header read before the records are
  // tested.
  OpenForReading();
  const int64_t body2 = FileSize() - kLayoutHeaderLength;
  const bool whole = body2 >= 0 && body2 / kLayoutRecordLength == RecordCount();
  bool current = true;
  if (whole) {
    for (int n = 1; n <= RecordCount(); ++n) {
      tLayoutRecord r{};
      SeekLayoutRecord(n);
      if (!ReadLayoutRecord(r) || !IsCurrentLayoutRecord(r)) {
        current = false;
        break;
      }
    }
  }
  // A file that does not fit its count is repaired in place, like one with
  // a record that is not current: the old file stays as "M$" + its name.
  if (!whole || !current) RewriteLayoutFile();
  Verified = true;
}

// Needs the file open and its header read, and leaves it closed. All records are held in memory
// before the old file is moved, so nothing has to be read from it afterwards.
void tVL10DefaultClass::RewriteLayoutFile() {
  // 1. The old records, read without ever passing the end of the file.
  std::vector<tLayoutRecord> list;
  const int64_t size = FileSize();
  int64_t position = kLayoutHeaderLength;
  const int32_t count = std::max<int32_t>(RecordCount(), 0);
  for (int32_t n = 0; n < count && position < size; ++n) {
    tLayoutRecord r{};
    // Reads up to 250 bytes even where records are 193 long; the step at the end of the loop
    // decides where the next one starts.
    const size_t want = size_t(std::min<int64_t>(size - position, kLayoutRecordLength));
    size_t got = 0;
    Check(file_.ReadAt(position, r.data(), want, got), "read", FileName);
    int32_t length = kOldestLayoutRecordLength;
    if (IsLayoutKind(LayoutKind(r))) {
      length = LayoutRecordLength(r);
      // A length other than 193 counts as 250, so a damaged field cannot send the loop backwards
      // or far ahead.
      if (length != kOldestLayoutRecordLength) length = kLayoutRecordLength;
      // For a 193-byte record the last 57 bytes read belong to the next record and must not be
      // taken for flags.
      std::fill(r.begin() + length, r.end(), uint8_t(0));
      PutInt32(r.data() + 93, length);
      list.push_back(r);
    } else if (LayoutRecordLength(r) == kLayoutRecordLength) {
      length = kLayoutRecordLength;  // a record of another kind keeps the next one in step
    }
    position += length;
  }
  // 2. The old file goes aside as "M$" + its name.
  oldVersion_ = Text(Header.data() + 28, 4);
  CloseLayoutFile();
  const size_t slash = FileName.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : FileName.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  const std::string kept = folder + "M$" + base;
  // Only one earlier copy is kept; the one from a previous rewrite goes first to free the name.
  Check(platform::RemoveFile(kept), "delete", kept);
  Check(platform::RenameFile(FileName, kept), "rename", FileName);
  // 3. The new file with the header as read.
  OpenBound(true);
  PutText(Header.data() + 20, 8, ProgramInfo.ProgramCode);
  PutText(Header.data() + 28, 4, VersionField());
  PutUInt16(Header.data() + 8, kLayoutHeaderLength);
  PutInt32(Header.data(), 0);
  Check(file_.WriteAt(0, Header.data(), kLayoutHeaderLength), "write", FileName);
  // 4. The records, converted.
  int64_t at = kLayoutHeaderLength;
  for (const tLayoutRecord& r : list) {
    const tLayoutRecord out = LayoutRecordLength(r) == kOldestLayoutRecordLength ? ConvertOldestRecord(r)
                                                                                : ConvertRecordByVersion(r, oldVersion_);
    Check(file_.WriteAt(at, out.data(), out.size()), "write", FileName);
    at += kLayoutRecordLength;
  }
  // The count stays 0 on disk until the converted records are written, and is set from the list
  // rather than from the file size.
  PutInt32(Header.data(), int32_t(list.size()));
  Check(file_.WriteAt(0, Header.data(), kLayoutHeaderLength), "write", FileName);
  Check(file_.Sync(), "write", FileName);
  CloseLayoutFile();
}

// ---- Preferences ------------------------------------------------------------------

void tVL10DefaultClass::LoadPreferences(const std::string& code) {
  PutText(Header.data() + 4, 2, code);
  if (OpenLayoutFile()) OpenForReading();
  else {
    FileName = SharedFileName();
    ResetLayoutHeader();
  }
  CloseLayoutFile();
}

void tVL10DefaultClass::SavePreferences() {
  // Opens without reading the header, since OpenForReading would replace the preference word the
  // caller has just set. For the same reason the store must have been checked before the word is
  // set: the first check reads the header too.
  if (OpenLayoutFile()) OpenBound(false);
  else {
    FileName = SharedFileName();
    ResetLayoutHeader();
  }
  WriteLayoutHeader();
  CloseLayoutFile();
}

// ---- Layouts ------------------------------------------------------------------------

bool tVL10DefaultClass::ChooseLayout(tLayoutRecord& buffer, const std::string& kind) {
  bool result = false;
  ChosenNumber = 0;
  OfferedCount = 0;
  if (!OpenLayoutFile()) return false;
  bool found = false;
  if (!CommandLineKey.empty()) {
    OpenForReading();
    for (int n = 1; n <= RecordCount(); ++n) {
      tLayoutRecord r{};
      SeekLayoutRecord(n);
      if (!ReadLayoutRecord(r)) break;
      // The kind has to match exactly here; the blank kind that matches everything in MatchesKind
      // applies to the list only.
      if (LayoutKind(r) == kind && Trimmed(LayoutKey(r)) == CommandLineKey) {
        buffer = r;
        found = true;
        break;
      }
    }
    CloseLayoutFile();
    if (found) {
      // Set before SavePreferences, whose OpenLayoutFile makes a new Chooser and carries Selected
      // over.
      Chooser->Selected = &buffer;
      SavePreferences();
    } else {
      platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "",
                                "Command Line Layout record not found - choose from menu");
    }
  }
  if (!found) {
    if (CreateGenericMenu()) return false;
    // The number returned by the menu indexes `offered`, so the lines must stay in file order.
    CurrentGenericMenu()->SetSorted(false);
    OpenForReading();
    std::vector<tLayoutRecord> offered;
    for (int n = 1; n <= RecordCount(); ++n) {
      tLayoutRecord r{};
      SeekLayoutRecord(n);
      if (!ReadLayoutRecord(r)) break;
      if (!MatchesKind(r, kind)) continue;
      offered.push_back(r);
      std::string description = LayoutDescription(r);
      // For a description of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the
      // whole text is erased.
      description.erase(description.find_last_not_of(' ') + 1);
      AddToGenericMenu(LayoutKey(r) + " " + description, "");
    }
    CloseLayoutFile();
    OfferedCount = int(std::min<size_t>(offered.size(), 255));
    const int n = ShowGenericMenu("Defaults");
    if (n >= 1 && n <= int(offered.size())) {
      buffer = offered[size_t(n - 1)];
      result = true;
    }
    ChosenNumber = std::max(n, 0);
  }
  ClearNuls(buffer);
  // The state LayoutChanged compares with, taken after the NULs are cleared. Selected points into
  // the caller's buffer, which must therefore live as long as the Chooser uses it.
  SavedCopy = buffer;
  if (Chooser) Chooser->Selected = &buffer;
  return result;
}

// Compares options as on or off, so different nonzero bytes are equal. Option 150, the key and the
// description do not count as a change.
bool tVL10DefaultClass::LayoutChanged() const {
  if (!Chooser || !Chooser->Selected) return false;
  const tLayoutRecord& r = *Chooser->Selected;
  for (int n = 1; n <= 149; ++n)
    if (LayoutOption(r, n) != LayoutOption(SavedCopy, n)) return true;
  return false;
}

void tVL10DefaultClass::OfferToSaveLayout(tLayoutRecord& buffer, const std::string& kind) {
  const bool fromList = OfferedCount >= 1 && ChosenNumber <= OfferedCount;
  const std::string name = fromList ? Trimmed(LayoutKey(buffer)) : std::string();
  if (!LayoutChanged()) return;
  // The layout's key in brackets when it has one; a new layout has none.
  const std::string question = name.empty() ? "Save layout?" : "Save layout? [" + name + "]";
  if (platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnYes | platform::btnNo, "", question) !=
      platform::btnYes)
    return;
  // Makes sure a store exists, then closes it again, so the file is not held open while the user
  // types. StoreLayout opens it anew.
  if (OpenLayoutFile()) OpenForReading();
  else {
    FileName = SharedFileName();
    ResetLayoutHeader();
  }
  CloseLayoutFile();
  std::string key = "DEFAULT ";
  if (ChosenNumber <= OfferedCount) key = Trimmed(LayoutKey(buffer));
  if (!platform::ui().InputBox("Key", "Enter an (up to) 10 character key to remember your option", key)) return;
  const std::string typed = key;
  SetLayoutText(buffer, 0, 10, Upper(key.substr(0, 10)));
  // The key as typed, before upper-casing, is offered as the description.
  std::string description = typed;
  if (!platform::ui().InputBox("Description", "Enter an (up to) 80 character description of your option",
                               description))
    return;
  SetLayoutText(buffer, 10, 80, description.substr(0, 80));
  SetLayoutText(buffer, 90, 3, kind);
  StoreLayout(buffer, kind);
}

void tVL10DefaultClass::StoreLayout(tLayoutRecord& record, const std::string& kind) {
  SetLayoutText(record, 90, 3, kind);
  if (OpenLayoutFile()) OpenForReading();
  else {
    OpenBound(false);
    ReadLayoutHeader();
  }
  int target = 0;
  // Looks for a record with the same kind and key. A refused overwrite asks for another key and
  // scans again from record 1, because the new key may match a record already passed. Cancelling
  // the key leaves the store unchanged.
  for (bool again = true; again;) {
    again = false;
    for (int n = 1; n <= RecordCount(); ++n) {
      tLayoutRecord r{};
      SeekLayoutRecord(n);
      if (!ReadLayoutRecord(r)) break;
      if (LayoutKind(r) != LayoutKind(record) || LayoutKey(r) != LayoutKey(record)) continue;
      if (platform::ui().MessageBox(platform::MsgType::Warning, platform::btnYes | platform::btnNo, "",
                                    "Key already exists, okay to overwrite?") == platform::btnYes) {
        target = n;
        break;
      }
      std::string key = Trimmed(LayoutKey(r));
      if (!platform::ui().InputBox("Key", "Enter an (up to) 10 character key to remember your option", key)) {
        CloseLayoutFile();
        return;
      }
      SetLayoutText(record, 0, 10, Upper(key.substr(0, 10)));
      again = true;
      break;
    }
  }
  // No match means append: with 3 records the target is 4, at byte 50 + 3 * 250 = 800, the end of
  // the file.
  if (target == 0) target = std::max<int32_t>(RecordCount(), 0) + 1;
  SeekLayoutRecord(target);
  WriteLayoutRecord(record);
  Check(file_.Sync(), "write", FileName);
  CloseLayoutFile();
}
