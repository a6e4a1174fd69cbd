/*
 * Opens, creates and reads the transaction database, keeping the current record of each kind in
 * one shared object. For reading, the key file's definition record gives the report date, the date
 * gives the data file's name, and the data file's header gives the version and record length by
 * which the record objects are laid out. After that each read fills Raw and hands it to the object
 * its first byte selects. For writing, the key file is created first, then the layouts are set and
 * the X1 is written as the first record. The version also passes through the shared settings in
 * CF, so opening a file changes what later calls see.
 */
#include "records/txreader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/polist.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txwriter.h"

tN7TXClass N7TX;

// Called through a pointer, so another function of the same signature can be put in its place.
int64_t (*TXFreeDiskBytes)(const std::string& path) = [](const std::string& path) {
  return platform::FreeDiskBytes(path);
};

namespace {

// Leading blanks go, but leading NULs stay; at the end both go. A text of blanks alone gives an
// empty one.
std::string TrimBlanksAndTrailingNuls(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
  return s.substr(b, e - b);
}

// Replaces one occurrence only and returns false when there is none, which is what ends the loop
// in OpenTXFile.
bool ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
  const size_t at = s.find(what);
  if (at == std::string::npos) return false;
  s.replace(at, what.size(), with);
  return true;
}

bool FileExists(const std::string& path) { return platform::FileExists(platform::FindExisting(path)); }

// When nothing is found the path comes back as given, so a failing open still concerns the name
// asked for.
std::string Existing(const std::string& path) {
  const std::string found = platform::FindExisting(path);
  return found.empty() ? path : found;
}

uint16_t CFDatabaseVersion() { return CF.Calc.TXDatabaseVersion; }

}  // namespace

// The version is brought to four characters and compared as text: "014a" is old, "014z" and "0150"
// are not. An empty version becomes four blanks, which sort before the digits and so count as old.
bool PolicyFileVersionIsOld() {
  std::string v = PO.Header.Version;
  v.resize(4, ' ');
  return v < "014z";
}

// The pointers lead to members of this same object, so they hold only while it stays where it is.
tN7TXClass::tN7TXClass() {
  X3.CurrentX2 = &X2;
  X4.CurrentX2 = &X2;
  X4.CurrentX3 = &X3;
  X5.CurrentX4 = &X4;
}

std::string tN7TXClass::DataPath() const {
  std::string path = CF.Used.Text[kCFUsedDataPath];
  // The path in use goes before the calculated one. When both are empty no slash is added, so file
  // names stay relative.
  if (path.empty()) path = CF.Calc.DataPath;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return platform::ToPosixPath(path);
}

// May be called again at any time: objects are made only when lacking, and the key layout is left
// alone while the key file is open, because OpenKeyFile has set it from that file.
void tN7TXClass::Create() {
  if (!DataFile) DataFile = std::make_unique<tN7TXFileClass>();
  if (!KeyFile) KeyFile = std::make_unique<tN7TXKeyClass>();
  if (!FileDef) FileDef = std::make_unique<tN7TXFileDefClass>();
  const bool old = CFDatabaseVersion() == 0;
  const uint16_t length = old ? kTXOldKeyRecordLength : kTXKeyRecordLength;
  if (!KeyFile->IsOpen()) KeyFile->Key.SetLayout(length);
  if (FileDef->Raw.size() < length) FileDef->Raw.resize(length, '\0');
  // Ten is the width of the policy key in the old key record; ReadNextKey passes this width to
  // Unpack.
  if (old) Xtr.PolicyNumberWidth = 10;
}

std::string tN7TXClass::MakeFileName(bool usesTemplate, int32_t date) const {
  std::string name = CF.Used.Text[6];
  if (name.empty()) name = CF.Used.Text[kCFUsedTXDatabaseTemplate];
  if (name.empty()) name = CF.Calc.TXDatabaseTemplate;
  // The cut to 40 characters comes before the trimming, so leading blanks count towards the 40.
  name = TrimBlanksAndTrailingNuls(name.substr(0, std::min<size_t>(40, name.size())));
  const size_t mark = name.find('\xFD');
  if (mark != std::string::npos) name[mark] = '7';
  // Only the first "--" is replaced: "N7--MMYY.*" becomes "N7TXMMYY.*", and with usesTemplate
  // "N7TXMMYY.vtx".
  ReplaceFirst(name, "--", "TX");
  if (usesTemplate) ReplaceFirst(name, "*", "vtx");
  // Without a date the month and year become question marks, so the result is a pattern and not
  // the name of one file.
  if (date == 0) {
    ReplaceFirst(name, "MMYY", "????");
  } else {
    // The date is a year, month and day number: 20240131 gives month 1 and year 24.
    const int month = date / 100 % 100, year = date / 10000 % 100;
    ReplaceFirst(name, "MMYY", FormatPictureText("##", month) + FormatPictureText("##", year));
  }
  return name;
}

// The result is true when the file to be read is missing, and false after an opening or a
// creation. A created file is still empty; WriteKeyHeader must follow before any key record.
bool tN7TXClass::OpenKeyFile(const std::string& name, bool create) {
  Create();
  const std::string path = DataPath() + name;
  if (create) {
    uint16_t length = kTXKeyRecordLength;
    if (PolicyFileVersionIsOld()) length = kTXOldKeyRecordLength;
    KeyFile->Create(path, length);
    KeyFile->Key.SetLayout(length);
    FileDef->Raw.assign(length, '\0');
    return false;
  }
  if (!FileExists(path)) return true;
  // The record length is not known yet, so the file is opened with records of one byte.
  // ReadKeyHeader finds the length and Reset then applies it, which also puts the position back on
  // the definition record.
  KeyFile->Open(Existing(path), 1, true);
  ReadKeyHeader();
  KeyFile->Reset(FileDef->V.KeyRecordLength);
  KeyFile->Key.SetLayout(FileDef->V.KeyRecordLength);
  FileDef->Raw.resize(FileDef->V.KeyRecordLength, '\0');
  KeyFile->EndOfFile = false;
  return false;
}

void tN7TXClass::ReadKeyHeader() {
  // Kept before Unpack overwrites it: when the header can't be read, the length known so far stays
  // in force, or the old one if none is known.
  uint16_t length = FileDef->V.KeyRecordLength;
  if (length == 0) length = kTXOldKeyRecordLength;
  // The definition record is read with its own length: first the bytes up to
  // the length byte, then the record.
  std::string head(20, '\0');
  KeyFile->SeekRecord(0);
  const uint16_t keep = KeyFile->RecordSize;
  // The size is set directly for this one read and put back afterwards, also when the read throws;
  // a file shorter than 20 bytes ends up in that catch.
  KeyFile->RecordSize = 20;
  bool read = false;
  try {
    read = KeyFile->ReadRecord(head.data());
  } catch (const tTXIOError&) {
    read = false;
  }
  KeyFile->RecordSize = keep;
  FileDef->Raw = head;
  FileDef->Unpack();
  if (!read) FileDef->V.KeyRecordLength = static_cast<uint8_t>(length);
  KeyFile->SeekRecord(0);
}

void tN7TXClass::WriteKeyHeader() {
  FileDef->Pack();
  // A copy is brought to the record size, because Raw may be shorter or longer than the record
  // that WriteRecord takes from the buffer.
  std::string record = FileDef->Raw;
  record.resize(KeyFile->RecordSize, '\0');
  KeyFile->SeekRecord(0);
  KeyFile->WriteRecord(record.data());
}

bool tN7TXClass::ReadNextKey() {
  if (!KeyFile || !KeyFile->IsOpen() || KeyFile->EndOfFile) return false;
  // Taken before the read, which moves the position on.
  const int64_t number = KeyFile->Position();
  std::string record(KeyFile->RecordSize, '\0');
  if (!KeyFile->ReadRecord(record.data())) return false;
  // Record 0 is the definition record. It is loaded into FileDef but still answered with false, so
  // a false result does not by itself mean the end of the file; EndOfFile tells the two apart.
  if (number == 0) {
    FileDef->Raw = record;
    FileDef->Unpack();
    return false;
  }
  KeyFile->Key.Raw = record;
  KeyFile->Key.Unpack(Xtr.PolicyNumberWidth);
  return true;
}

// X2 comes first because X3 and X4 are laid out with its key width. X1 is left out: the callers
// have set it already, and its version is the one passed in here.
void tN7TXClass::LayOutRecords(uint16_t version) {
  X2.SetLayout(version);
  X3.SetLayout(version, X2.KeyWidth);
  X4.SetLayout(version, X2.KeyWidth);
  X5.SetLayout(version);
  X9.SetLayout(version);
}

bool tN7TXClass::OpenTXFiles(bool forWriting, bool readOnly, int32_t date) {
  ShowProcedureName("TX OpenTXFiles");
  if (!forWriting) {
    Create();
    X1.V = {};
    KeyFile->EndOfFile = false;
    if (OpenKeyFile("M$TX.Key", false))
      ReportError(true, 30, kNoteFatal, "Sorted Transaction Key File~" + DataPath() + "M$TX.KEY");
    // This first read gets the definition record, whose report date replaces the date passed in by
    // the caller.
    ReadNextKey();
    date = FileDef->V.ReportDate;
    OpenTXFile(false, true, date, readOnly);
    // OpenExisting has already taken the X1, so this loads the record after it.
    ReadNextRecord();
    // OpenTXFile answers true for every reading call, so Opened is returned instead; it is false
    // for a file holding a lone X9.
    return Opened;
  }
  Create();
  OpenKeyFile("T$TX.Key", true);
  // A new database starts with a fresh key record: what the last one held
  // (its first X2, its X3 sequence) belongs to a file no longer written.
  KeyFile->Key.V = tTXKeyValues{};
  FileDef->Make(date, KeyFile->RecordSize);
  WriteKeyHeader();
  return OpenTXFile(true, true, date, false);
}

bool tN7TXClass::OpenTXFile(bool forWriting, bool usesTemplate, int32_t date, bool readOnly) {
  ShowProcedureName("TX OpenTXFile");
  Create();
  const std::string name = MakeFileName(usesTemplate, date);
  const std::string path = DataPath() + name;
  if (!forWriting) {
    OpenExisting(path, readOnly);
    return true;
  }
  uint16_t version = CFDatabaseVersion();
  // An old policy file forces version 0 whatever the settings say, in step with the old key record
  // length OpenKeyFile chooses.
  if (PolicyFileVersionIsOld()) version = 0;
  for (tTXClass* r : std::initializer_list<tTXClass*>{&X1, &X2, &X3, &X4, &X5, &X9}) r->ClearRaw();
  X1.V = {};
  X2.V = {};
  X3.V = {};
  X4.V = {};
  X5.V = {};
  X9.V = {};
  X9.Policy = {};
  X9.Grand = {};
  X9.SharesSetUp = X9.SharesCededElsewhere = X9.KeyRecords = X9.PoliciesRolledBack = 0;
  X1.SetLayout(version);
  // The version is taken back from X1 after its layout is set, so the other records follow the one
  // X1 settled on.
  version = X1.Version;
  X1.V.ProgramVersion = tX1Class::ProgramVersionToStored(ProgramInfo.Version);
  TakeProgramVersionFromX1();
  LayOutRecords(version);
  // The first byte is the record's kind, by which ReadNextRecord picks the object to fill.
  X1.Raw[0] = 'A';
  X2.Raw[0] = 'B';
  X3.Raw[0] = 'C';
  X4.Raw[0] = 'D';
  X5.Raw[0] = 'E';
  X9.Raw[0] = 'I';
  // The record length: the longest layout; version 0 keeps its 100-byte
  // records (the X1's), which its readers take.
  uint16_t length = X1.LayoutLength;
  if (version != 0)
    for (const tTXClass* r : std::initializer_list<const tTXClass*>{&X2, &X3, &X4, &X5, &X9})
      length = std::max(length, r->LayoutLength);
  SecondTransactionName = name;
  // MakeFileName replaces one "--" only; the loop takes the rest and ends because "TX" brings in
  // no new dashes.
  while (ReplaceFirst(SecondTransactionName, "--", "TX")) {
  }
  X1.ProcessData(date);
  // Set after ProcessData and before Pack, so the header carries the length the file is created
  // with.
  X1.V.RecordLength = length;
  FillSOATXSourceFromX1(X1.V);
  TakeProgramVersionFromX1();
  DataFile->Create(path, length);
  FileName = path;
  CurrentFileName = name;
  Opened = true;
  ReadOnly = false;
  X2Position = 0;
  X1.Pack();
  // The X1 must be the first record, since OpenExisting reads version and length from the start of
  // the file.
  DataFile->WriteTypedRecord(X1.Raw.data());
  Raw = X1.Raw;
  RecordKind = tTXRecordKind::X1;
  // Counters and checkpoints describe positions in one file, so nothing of an earlier database may
  // carry over.
  freeKnown_ = -1;
  writtenSinceCheck_ = 0;
  PolicyCheckpoint = SecondCheckpoint = PolicyStart = {};
  PolicyStartKey.clear();
  return true;
}

namespace {

[[noreturn]] void NotValid(const std::string& name) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, "",
                            "File " + name + " is not a valid TX database");
  platform::Halt(platform::kExitFatal);
}

}  // namespace

void tN7TXClass::OpenExisting(const std::string& fileName, bool readOnly) {
  Create();
  Opened = false;
  std::string path = platform::ToPosixPath(fileName);
  if (!FileExists(path)) {
    // A file not found in its folder is looked for under the same name in the History folder below
    // it: "d/a.vtx" gives "d/History/a.vtx".
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string history = folder + "History/" + base;
    if (!FileExists(history)) ReportError(true, 30, kNoteFatal, fileName + "~Master Transaction Database");
    path = history;
  }
  path = Existing(path);
  FileName = path;
  {
    const size_t slash = path.find_last_of('/');
    CurrentFileName = slash == std::string::npos ? path : path.substr(slash + 1);
  }
  // Records of five bytes serve just to fetch the start of the header; ResetDataFile sets the real
  // length later.
  if (!DataFile->Open(path, 5, readOnly)) ReportError(true, 30, kNoteFatal, fileName + "~Master Transaction Database");
  ReadOnly = readOnly;
  Opened = true;  // for the reads below

  // The header: type, version and record length.
  uint8_t head[5] = {};
  {
    std::string five(5, '\0');
    bool got = false;
    try {
      got = DataFile->ReadRecord(five.data());
    } catch (const tTXIOError&) {
      got = false;
    }
    if (got) std::memcpy(head, five.data(), 5);
  }
  // Both numbers have their low byte first: after the kind byte, 05 00 C8 00 is version 5 and
  // length 200.
  uint16_t version = static_cast<uint16_t>(head[1] | head[2] << 8);
  uint16_t length = static_cast<uint16_t>(head[3] | head[4] << 8);
  const int64_t asDate =
      static_cast<int32_t>(uint32_t{head[1]} | uint32_t{head[2]} << 8 | uint32_t{head[3]} << 16 | uint32_t{head[4]} << 24);
  // A version 0 header has the run date in these four bytes. 03 D7 34 01 reads as 20240131 and is
  // taken as a date; 05 00 C8 00 reads as 13107205 and is not.
  if (asDate > 19800000 && asDate < 21000000) {
    version = 0;
    length = 101;
  }
  // An open key file with old records outweighs what the header says, so both files are read as
  // version 0.
  if (KeyFile->IsOpen() && KeyFile->RecordSize == kTXOldKeyRecordLength) {
    version = 0;
    length = 100;
  }
  if (length == 0) length = 100;
  if (version > 100 || length > kTXMaxRecordLength) NotValid(path);
  // Create takes the version from these settings, so they follow the file. The limit of 100 above
  // keeps the value within one byte.
  if (CF.Calc.TXDatabaseVersion != version) CF.Calc.TXDatabaseVersion = static_cast<uint8_t>(version);

  // Layouts of the key file records and the header.
  const uint16_t keyLength = KeyFile->IsOpen() ? KeyFile->RecordSize
                                               : (version == 0 ? kTXOldKeyRecordLength : kTXKeyRecordLength);
  if (!KeyFile->IsOpen()) KeyFile->Key.SetLayout(keyLength);
  if (keyLength == kTXOldKeyRecordLength) Xtr.PolicyNumberWidth = 10;
  X1.SetLayout(version);
  version = X1.Version;

  ResetDataFile();
  ReadNextRecord();
  // This program version is read with the version 0 layout whatever the header's version is, and
  // the other records are laid out to match.
  if (X1.V.ProgramVersion == "j55p") {
    version = 0;
    X1.SetLayout(0);
    X1.Unpack();
  }
  TakeProgramVersionFromX1();
  LayOutRecords(version);
  // The first read used the length X1 held before, or 100. Now that the header is unpacked its own
  // length is known, and if it differs the file is reset and the X1 read again.
  if (X1.V.RecordLength != DataFile->RecordSize) {
    if (X1.V.RecordLength > kTXMaxRecordLength) NotValid(path);
    ResetDataFile();
    ReadNextRecord();
    if (X1.V.ProgramVersion == "j55p" && X1.Version != 0) {
      X1.SetLayout(0);
      X1.Unpack();
    }
  }

  // A lone X9 is logged and leaves the database not opened, without a fatal error.
  if (DataFile->RecordCount() == 1 && RecordKind == tTXRecordKind::X9) {
    Log.WriteMessage("The Transaction Database " + path + " is missing an X1 Record\r\n");
    Opened = false;
    // Nothing of the lone X9 stays in the buffer for a later check to find.
    Raw.assign(kTXRawSize, '\0');
    RecordKind = tTXRecordKind::None;
    return;
  }
  if (RecordKind != tTXRecordKind::X1) ReportError(true, 31, kNoteFatal, path + "~Master Transaction Database");
  Opened = true;

  // The matching key file, when none is open.
  if (!KeyFile->IsOpen()) {
    // The key name is derived from the data name: "N7TX0124.vtx" gives "M$TX0124.KEY". If that is
    // not there, the four characters after "M$TX" are dropped, giving "M$TX.KEY". The search runs
    // on upper case text, so the case of the name does not matter.
    std::string keyName = CurrentFileName;
    const std::string upper = UpperAscii(keyName);
    const size_t mark = upper.find("N7");
    if (mark != std::string::npos) keyName.replace(mark, 2, "M$");
    const size_t ext = UpperAscii(keyName).rfind(".VTX");
    if (ext != std::string::npos) keyName.replace(ext, 4, ".KEY");
    const std::string folder = path.substr(0, path.size() - CurrentFileName.size());
    if (!FileExists(folder + keyName)) {
      const size_t m = keyName.find("M$");
      if (m != std::string::npos && m + 4 < keyName.size()) keyName.erase(m + 4, 4);
    }
    if (FileExists(folder + keyName)) {
      // OpenKeyFile builds its path from this setting, so it is changed for the one call and then
      // restored.
      const std::string keep = CF.Used.Text[kCFUsedDataPath];
      // The key file lies beside the data file.
      CF.Used.Text[kCFUsedDataPath] = folder;
      OpenKeyFile(keyName, false);
      CF.Used.Text[kCFUsedDataPath] = keep;
    }
  }
}

int64_t tN7TXClass::ResetDataFile() {
  // The length comes from the X1 last unpacked or filled, so a stale X1 gives a stale length; 0
  // means 100.
  DataFile->Reset(X1.V.RecordLength ? X1.V.RecordLength : 100);
  return DataFile->RecordsAtOpen;
}

tTXRecordKind tN7TXClass::ReadNextRecord() {
  if (!Opened || !DataFile || !DataFile->IsOpen() || DataFile->EndOfFile) return tTXRecordKind::None;
  std::string record(kTXRawSize, '\0');
  // Must come before the read, which puts RecordSize bytes into a buffer of kTXRawSize.
  if (DataFile->RecordSize > kTXRawSize) NotValid(FileName);
  if (!DataFile->ReadRecord(record.data())) return tTXRecordKind::None;
  // Bytes past the record length read as zero, whatever an earlier record held.
  std::fill(record.begin() + DataFile->RecordSize, record.end(), '\0');
  Raw = record;
  const tTXRecordKind kind = TXRecordKindOfByte(static_cast<uint8_t>(Raw[0]));
  // Only the object of the kind just read changes. The X2 before an X3 therefore stays current,
  // which the pointers set in the constructor rely on.
  switch (kind) {
    case tTXRecordKind::X1:
      X1.Raw = Raw;
      X1.Unpack();
      FillSOATXSourceFromX1(X1.V);
      break;
    case tTXRecordKind::X2:
      X2.Raw = Raw;
      X2.Unpack();
      break;
    case tTXRecordKind::X3:
      X3.Raw = Raw;
      X3.Unpack();
      break;
    case tTXRecordKind::X4:
      X4.Raw = Raw;
      X4.Unpack();
      break;
    case tTXRecordKind::X5:
      X5.Raw = Raw;
      X5.Unpack();
      break;
    case tTXRecordKind::X9:
      X9.Raw = Raw;
      X9.Unpack();
      break;
    default:
      // Raw holds the unknown record but no record object is touched, and the next call goes on
      // with the record after it.
      RecordKind = tTXRecordKind::Unknown;
      return tTXRecordKind::Unknown;
  }
  RecordKind = kind;
  return kind;
}

void tN7TXClass::SeekRecord(int64_t n) {
  if (!DataFile || !DataFile->IsOpen()) return;
  // The bound is the count taken at the last reset, not the present one. With 100 records 0 .. 99
  // are reachable; any other number, negative ones too, goes to the end, where ReadNextRecord
  // gives None.
  if (n >= 0 && n < DataFile->RecordsAtOpen) {
    DataFile->SeekRecord(n);
    DataFile->EndOfFile = false;
  } else {
    DataFile->SeekRecord(DataFile->RecordsAtOpen);
    DataFile->EndOfFile = true;
  }
}

tTXRecordKind tN7TXClass::ReadLastRecord() {
  if (!Opened || !DataFile || !DataFile->IsOpen()) return tTXRecordKind::None;
  const int64_t count = DataFile->RecordCount();
  if (count <= 0) return tTXRecordKind::None;
  // Brought up to date first, or SeekRecord would treat records written since the reset as past
  // the end.
  DataFile->RecordsAtOpen = count;
  SeekRecord(count - 1);
  return ReadNextRecord();
}

// The file objects and the last records read are kept, so the same object can open another
// database.
void tN7TXClass::CloseFiles() {
  if (DataFile) DataFile->Close();
  if (KeyFile) KeyFile->Close();
  Opened = false;
}

// To be called after X1 gets another program version, since X3, X4 and X5 take theirs here.
void tN7TXClass::TakeProgramVersionFromX1() {
  X3.ProgramVersion = X4.ProgramVersion = X1.V.ProgramVersion;
  // A header without a program version (a lone X9, a damaged file) gives none.
  X5.ProgramVersion = X1.V.ProgramVersion.size() > 1 ? X1.V.ProgramVersion.substr(1, 3) : std::string();
  X5.Series = X1.V.ProgramVersion.empty() ? ' '
                                          : static_cast<char>(std::toupper(static_cast<unsigned char>(X1.V.ProgramVersion[0])));
}
