// The data file object: open with version and record length checks, finds,
// sequential reads, change stamps and the change log.
#include "files/indexfiles.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

// Opens an indexed file by name and company folder, finds and reads its records, and writes them
// with a change stamp and an optional change log. OpenFile settles the path, the headers and the
// record length, which the reads, writes and the log then rely on. A find takes its result from
// the shared IndexEngine, keeps the stamp of the record and leaves the file just past it, so that
// sequential reads go on from there. A logged write takes the old record before it stores the new
// one, then hands both to the archive.
uint16_t (*TemplateRecordLengthHook)() = nullptr;

namespace {

// The stamp template of the process: "N/A" until the first SetChangeStamp.
std::array<uint8_t, kChangeStampSize> g_stampTemplate{'N', '/', 'A'};

bool IsFolderSeparator(char c) { return c == '/' || c == '\\'; }

// The folder of a file name ("" for none) and its name without the folder.
std::string FolderOf(const std::string& path) {
  // The separator stays on the result, so a name can be appended directly: "a/b/X.DAT" gives
  // "a/b/".
  size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
std::string NameWithoutFolder(const std::string& path) {
  // A colon also ends the folder part here, unlike in FolderOf: "C:X.DAT" gives "X.DAT".
  size_t at = path.find_last_of("/\\:");
  return at == std::string::npos ? path : path.substr(at + 1);
}

void PutVersion(uint8_t* two) {
  two[0] = ProgramInfo.VersionNumber;
  two[1] = ProgramInfo.VersionLetter;
}

// Fills exactly three bytes, with blanks for a shorter user code, and lowers only A to Z: "AB"
// becomes "ab ".
void LowerUser(uint8_t* three) {
  for (size_t i = 0; i < 3; ++i) {
    char c = i < UserCode.size() ? UserCode[i] : ' ';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    three[i] = static_cast<uint8_t>(c);
  }
}

// A company code that may not become part of a path: the file is refused.
void RefuseCompanyCode(bool fatal) {
  std::string code = ProgramInfo.ProgramCode;
  while (!code.empty() && code.back() == ' ') code.pop_back();
  platform::ui().MessageBox(platform::MsgType::Error, fatal ? platform::btnAbort : platform::btnOK,
                            ProgramInfo.ProgramCode,
                            code + ":ERROR The company code \"" + CompanyCode +
                                "\" is not valid: a company code is two letters, digits or \"$\".");
  if (fatal) {
    ProcessingComplete = 0;
    Log.Finish("Invalid company code");
    platform::Halt(platform::kExitBadCommandLine);
  }
}

// The reference files the reinsurance calculations look up per policy.
bool IsReferenceFile(const tIndexHeader& header) {
  for (const char* type : {"TY", "PH", "RS", "PR", "RF", "EP"})
    if (header.FileType == type) return true;
  return false;
}

// The error code overload keeps a failure from throwing: the path is then shown as it was given.
// Normalizing works on the text alone.
std::string ShownPath(const tIdxFile& file, const std::string& fallback) {
  std::error_code ec;
  const std::string& p = file.Path().empty() ? fallback : file.Path();
  auto abs = std::filesystem::absolute(p, ec);
  return ec ? p : abs.lexically_normal().string();
}

}  // namespace

// The result is three characters wide whatever the number: 7 with letter index 1 gives "07b", and
// 100 or more gives "##" before the letter.
std::string StampVersionText(uint8_t number, uint8_t letterIndex) {
  std::string s;
  if (number < 100) {
    s += static_cast<char>('0' + number / 10);
    s += static_cast<char>('0' + number % 10);
  } else {
    s = "##";
  }
  s += static_cast<char>('a' + letterIndex);
  return s;
}

// Folder and name are joined as they stand, so a folder must bring its own trailing separator:
// "Sub/" and "X" give CurrDir + "Sub/X". A folder with a colon or a leading separator counts as
// absolute and gets no CurrDir in front.
std::string DataFilePath(const std::string& name, const std::string& folder) {
  if (folder.empty()) return CurrDir + CompanyCode + "/" + name;
  if (folder == ".\\" || folder == "./") return name;
  if (folder.find(':') != std::string::npos || IsFolderSeparator(folder[0])) return folder + name;
  return CurrDir + folder + name;
}

// Puts the "N/A" marker back, so the next SetChangeStamp builds a template with the user and time
// of that moment.
void ResetChangeStampTemplate() {
  g_stampTemplate.fill(0);
  g_stampTemplate[0] = 'N';
  g_stampTemplate[1] = '/';
  g_stampTemplate[2] = 'A';
}

// ---- The object ----------------------------------------------------------------

tIndexFilesClass::tIndexFilesClass() = default;
tIndexFilesClass::~tIndexFilesClass() = default;

// A copy takes over the headers and the path but starts closed; since path_ and reopenable_ come
// along, Reopen can open the file for it. NotOpened is copied as it stands, so after copying an
// open object both Opened and NotOpened are false: test Opened.
tIndexFilesClass::tIndexFilesClass(const tIndexFilesClass& other)
    : TreeCache(other.TreeCache),
      Header(other.Header),
      CompanionHeader(other.CompanionHeader),
      NodeSize(other.NodeSize),
      StampBytes(other.StampBytes),
      NotOpened(other.NotOpened),
      NotFound(other.NotFound),
      VersionOlder(other.VersionOlder),
      Opened(false),
      CompanionOpened(false),
      CurrentNode(other.CurrentNode),
      BeforeImage(other.BeforeImage),
      Archive(other.Archive),
      held_(other.held_),
      companionHeld_(other.companionHeld_),
      path_(other.path_),
      reopenable_(other.reopenable_),
      messageName_(other.messageName_),
      decode_(other.decode_),
      encode_(other.encode_) {}

tIndexFilesClass& tIndexFilesClass::operator=(const tIndexFilesClass& other) {
  // Without this test, assigning an object to itself would close its own file.
  if (this == &other) return *this;
  // Must come before the fields are replaced: CloseFile looks at Opened to decide whether the data
  // file is to be closed.
  CloseFile();
  TreeCache = other.TreeCache;
  Header = other.Header;
  CompanionHeader = other.CompanionHeader;
  NodeSize = other.NodeSize;
  StampBytes = other.StampBytes;
  NotOpened = other.NotOpened;
  NotFound = other.NotFound;
  VersionOlder = other.VersionOlder;
  Opened = false;
  CompanionOpened = false;
  CurrentNode = other.CurrentNode;
  BeforeImage = other.BeforeImage;
  Archive = other.Archive;
  held_ = other.held_;
  companionHeld_ = other.companionHeld_;
  path_ = other.path_;
  reopenable_ = other.reopenable_;
  messageName_ = other.messageName_;
  decode_ = other.decode_;
  encode_ = other.encode_;
  return *this;
}

bool tIndexFilesClass::OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                                const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                                bool reportMissing) {
  // Closes under the old state first; the flags are then reset before the first early return, so
  // that a refused open leaves nothing from the file before.
  CloseFile();
  messageName_ = messageName;
  path_ = DataFilePath(name, folder);
  reopenable_ = false;
  TreeCache = nullptr;
  Opened = false;
  NotOpened = true;
  CompanionOpened = false;
  VersionOlder = false;
  NotFound = false;
  CurrentNode = 0;
  // The company code becomes part of the path only when no folder is given, so only then is it
  // checked. reopenable_ is still false here, which keeps Reopen away from the path already set.
  if (folder.empty() && !IsValidCompanyCode(CompanyCode)) {
    RefuseCompanyCode(reportMissing);
    return false;
  }

  // The companion first, read-only and silent when missing.
  tIdxFile& companion = CompanionFile();
  const std::string offPath = path_ + ".off";
  if (platform::FileExists(platform::FindExisting(offPath))) {
    CompanionOpened =
        OpenIndexedFile(messageName, offPath, offPath, false, false, companion, companion, CompanionHeader);
    // The companion is not probed: a length missing from its header is replaced by the caller's
    // default at once.
    if (CompanionOpened && !RecordLengthRecorded(CompanionHeader.RecordLength))
      CompanionHeader.RecordLength = defaultRecordLength;
    if (CompanionOpened) HoldReferenceFile(companion, CompanionHeader, companionHeld_);
  }

  tIdxFile& data = DataFile();
  // The same object is passed twice, as key file and as data file.
  Opened = OpenIndexedFile(messageName, path_, path_, writeAccess, reportMissing, data, data, Header);
  NotOpened = !Opened;
  if (Opened) HoldReferenceFile(data, Header, held_);

  VersionOlder = CompareVersions(Header.Version, requiredVersion) < 0;
  if (VersionOlder && Opened) {
    // Only a file that holds data can hold it in an old layout. One without keys, or with nothing
    // past its header, takes on the required version instead, in the header in memory;
    // VersionOlder stays true for it.
    if (data.Size() > Header.HeaderLength && Header.NumberOfKeys > 0) {
      RunErrorLevel = 4;
      ReportError(reportMissing, 32, 0,
                  messageName + " [" + ShownPath(data, path_) + "]~" + Header.Version + "~" + requiredVersion);
    } else {
      // Cut or padded to four characters: "7.1" becomes "7.1 ".
      Header.Version = requiredVersion.substr(0, 4);
      Header.Version.resize(4, ' ');
    }
  }

  if (!RecordLengthRecorded(Header.RecordLength)) {
    // The order of trust is the recorded length, then the one probed from the file, then the
    // default. For a file that did not open, the probe returns the unrecorded length unchanged and
    // the default applies.
    Header.RecordLength = ProbeRecordLength();
    if (!RecordLengthRecorded(Header.RecordLength)) Header.RecordLength = defaultRecordLength;
  }

  CurrentNode = 0;
  reopenable_ = Opened;
  if (Opened) {
    // A node is the key followed by three 4-byte numbers (data position, left, right): a key of 10
    // bytes makes a node of 22.
    NodeSize = static_cast<uint16_t>(Header.KeySize + 12);
    data.Seek(Header.HeaderLength);
    // Needs the record length settled above: OpenArchive opens no log when the length is 0.
    OpenArchive();
  }
  return Opened;
}

// Opens the file again in the mode asked for, with the header kept from the last OpenFile: neither
// the version nor the record length is checked again.
bool tIndexFilesClass::Reopen(bool writeAccess) {
  if (!reopenable_) return false;
  tIdxFile& data = DataFile();
  // An object with no path in its file object, such as a copy may be, opens by path_; otherwise
  // the file object reopens itself.
  int err = data.Path().empty() ? data.Open(path_, writeAccess) : data.Reopen(writeAccess);
  if (err != 0) {
    std::string code = ProgramInfo.ProgramCode;
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              code.substr(0, std::min<size_t>(code.size(), 8)) + ":ERROR opening [" + path_ + "]");
    // A failed reopen may leave the file open or closed, so the flag follows the file's real
    // state.
    Opened = data.IsOpen();
    return false;
  }
  HoldReferenceFile(data, Header, held_);
  data.Seek(Header.HeaderLength);
  Opened = true;
  // A log still open is kept.
  if (writeAccess && !Archive.IsOpen()) OpenArchive();
  return true;
}

void tIndexFilesClass::HoldReferenceFile(tIdxFile& file, const tIndexHeader& header,
                                         std::shared_ptr<tHeldFile>& held) {
  if (file.CanWrite() || !IsReferenceFile(header)) return;
  // The earlier hold is offered to HoldInMemory and is replaced only when a hold comes back; a
  // null result leaves it in place.
  if (std::shared_ptr<tHeldFile> now = file.HoldInMemory(held)) held = std::move(now);
}

// Leaves path_ and reopenable_ alone, so Reopen works after a close. CompanionOpened also keeps
// its value, which is why FindRecordOrOff asks the companion's IsOpen as well.
void tIndexFilesClass::CloseFile() {
  if (Opened && DataFile().IsOpen()) DataFile().Close();
  if (CompanionFile().IsOpen()) CompanionFile().Close();
  Archive.Close();
  Opened = false;
}

// ---- Finding and reading ----------------------------------------------------------

bool tIndexFilesClass::FindRecordIn(const std::string& key, std::string& record, tIdxFile& file,
                                    tIndexHeader& header) {
  FindAndReadData(key, header.KeySize, &BeforeImage, record, file, file, header);
  // IndexEngine is shared by all searches, so its result has to be taken before another search
  // runs.
  NotFound = !IndexEngine.Found;
  if (IndexEngine.Found) {
    DecodeChangeStamp(record);
    // Leaves the file at the end of the record found, where ReadRecord takes the next one stored:
    // a record at 1000 of length 200 leaves it at 1200. A failed find does not get here, and
    // StampBytes then keeps its old value.
    file.Seek(static_cast<int64_t>(IndexEngine.LastDataPosition) + EffectiveRecordLength(header));
  }
  return IndexEngine.Found;
}

bool tIndexFilesClass::FindRecord(const std::string& key, std::string& record) {
  return FindRecordIn(key, record, DataFile(), Header);
}

bool tIndexFilesClass::FindRecordOrOff(const std::string& key, std::string& record, std::string& traceText,
                                       bool useCompanion) {
  // An open companion answers alone: a key it lacks is not looked up in the data file. The trace
  // text grows only on this path, whether or not the key is found.
  if (useCompanion && CompanionOpened && CompanionFile().IsOpen()) {
    bool found = FindRecordIn(key, record, CompanionFile(), CompanionHeader);
    traceText += ";" + NameWithoutFolder(CompanionFile().Name()) + ":" + key;
    return found;
  }
  return FindRecordIn(key, record, DataFile(), Header);
}

bool tIndexFilesClass::ReadKeyFrom(tIdxFile& file, const tIndexHeader& header, std::string& node) {
  const uint16_t size = static_cast<uint16_t>(header.KeySize + 12);
  node.assign(size, '\0');
  if (!file.IsOpen()) return false;
  int64_t n = file.Read(node.data(), size);
  if (n < 0) n = 0;
  // A short read shortens the node to the bytes that came, and the method returns false.
  node.resize(static_cast<size_t>(n));
  // The number of whole nodes up to the file position: with a header of 100 bytes and nodes of 22,
  // the first read ends at 122 and gives 1. Nodes come in stored order, not in key order.
  if (size > 0) CurrentNode = static_cast<int32_t>((file.Position() - header.HeaderLength) / size);
  return n == size;
}

bool tIndexFilesClass::ReadNextKey(std::string& node) { return ReadKeyFrom(DataFile(), Header, node); }

// Reads at the current file position, so a seek or a find must come first. The record keeps its
// full length after a short read, unlike a node in ReadKeyFrom; only the result tells.
bool tIndexFilesClass::ReadRecord(std::string& record) {
  const uint16_t length = RecordLength();
  record.assign(length, '\0');
  tIdxFile& data = DataFile();
  if (!data.IsOpen()) return false;
  int64_t n = data.Read(record.data(), length);
  if (n < 0) n = 0;
  BeforeImage = record;
  DecodeChangeStamp(record);
  return n == length;
}

void tIndexFilesClass::SeekPositionIn(tIdxFile& file, int64_t position) {
  if (!file.IsOpen()) return;
  // A position that fails the test is ignored without a report, and the file stays where it was.
  if (position >= 0 && file.AtLeast(position)) file.Seek(position);
}

void tIndexFilesClass::SeekPosition(int64_t position) { SeekPositionIn(DataFile(), position); }

// The record length from the spacing of the records: a sorted sample of the
// lowest data positions (at or beyond the end of the node area) and the
// smallest gap above 1 between neighbours, once it occurs often enough.
uint16_t tIndexFilesClass::ProbeRecordLength() {
  tIdxFile& data = DataFile();
  if (!data.IsOpen()) return Header.RecordLength;
  const std::string type = Header.FileType;
  // One key gives no gap to measure, and these two types are left to the hook. Without a hook the
  // result is 0, which makes OpenFile use its default.
  if (Header.NumberOfKeys < 2 || type == "MF" || type == "RF")
    return TemplateRecordLengthHook ? TemplateRecordLengthHook() : 0;

  const int64_t size = data.Size();
  const int64_t nodes = static_cast<int64_t>(Header.NumberOfKeys) + std::max<int16_t>(Header.NumberDeleted, 0);
  const size_t nodeSize = Header.NodeSize;
  const size_t keySize = Header.KeySize;
  // The node must have room for the 4-byte data position after the key and must fit the buffer
  // below.
  if (nodeSize < keySize + 4 || nodeSize > kMaxNodeSize) return 0;
  const int sampleSize = static_cast<int>(std::min<int64_t>(Header.NumberOfKeys > 50 ? 20 : 10, nodes));
  // Every place starts as size + 1, beyond any position in the file, so real positions sort in
  // front and push these out at the end.
  std::vector<int64_t> sample(static_cast<size_t>(sampleSize), size + 1);
  int expected = sampleSize;

  uint8_t node[kMaxNodeSize];
  auto readNode = [&](int64_t i, int64_t& position) {
    int64_t at = Header.HeaderLength + i * static_cast<int64_t>(nodeSize);
    if (data.ReadAt(at, node, nodeSize) != static_cast<int64_t>(nodeSize)) return false;
    position = GetInt32LE(node + keySize);
    return true;
  };

  // Nodes pointing beyond the file lower the count of positions expected.
  for (int64_t i = 0; i < nodes; ++i) {
    int64_t p;
    if (!readNode(i, p)) break;
    // Never below 1 here, however many nodes point past the end.
    if (p > size) expected = std::max(1, expected - 1);
  }

  int64_t gap = 0;
  auto smallestGap = [&](int& times) {
    int64_t best = 0;
    for (size_t i = 1; i < sample.size(); ++i) {
      // Gaps of 0 between the unused places do not count. Positions 1000, 1200, 1400 and 1800 give
      // a smallest gap of 200, seen twice.
      int64_t d = sample[i] - sample[i - 1];
      if (d > 1 && (best == 0 || d < best)) best = d;
    }
    times = 0;
    for (size_t i = 1; i < sample.size() && best > 0; ++i)
      if (sample[i] - sample[i - 1] == best) ++times;
    return best;
  };
  for (int64_t i = 0; i < sampleSize; ++i) {
    int64_t p;
    if (!readNode(i, p)) break;
    if (p < Header.LastKeyLocation) continue;
    if (std::find(sample.begin(), sample.end(), p) != sample.end()) {
      expected = std::max(0, expected - 1);
    } else if (p < sample.back()) {
      // Inserting in order and dropping the largest keeps the sample sorted and its size constant.
      sample.insert(std::upper_bound(sample.begin(), sample.end(), p), p);
      sample.pop_back();
    }
    int times = 0;
    gap = smallestGap(times);
    // With 10 positions expected the gap must occur 7 times to end the search early. If that never
    // happens, the gap computed last is used.
    if (times > expected / 2 + 1) break;
  }
  data.Seek(Header.HeaderLength);
  // A gap that does not fit 16 bits counts as not found, as does no gap at all.
  return gap > 0 && gap <= 0xFFFF ? static_cast<uint16_t>(gap) : 0;
}

// ---- Writing --------------------------------------------------------------------------

bool tIndexFilesClass::WriteRecordThrough(tIdxFile& keyFile, tTreeCache* cache, const std::string& key,
                                          int32_t dataPosition, std::string& record, bool stamp) {
  tIdxFile& data = DataFile();
  const uint16_t length = RecordLength();
  // Pads with zeros or cuts the caller's own string, so the stamp always falls in the last bytes
  // of the stored length.
  record.resize(length, '\0');
  if (stamp && length >= kChangeStampSize)
    UpdateChangeStamp(reinterpret_cast<uint8_t*>(record.data()) + (length - kChangeStampSize), true);

  // With a change log: the record as it is stored now, its before-image.
  int32_t position = dataPosition;
  std::string before;
  const bool logged = Archive.IsOpen();
  if (logged) {
    // A position of 0 only means the caller does not know it. The log must tell a new record from
    // a changed one, so the key is looked up; without a log this search is saved.
    if (position <= 0 && keyFile.IsOpen() && data.IsOpen() && FindKey(key, Header, Header.KeySize, keyFile, data))
      position = IndexEngine.CurrentNode.DataPosition;
    before.assign(length, '\0');
    // A before-image that cannot be read whole is logged as zeros, not as a partial record.
    if (position > 0 && data.ReadAt(position, before.data(), length) != length)
      std::fill(before.begin(), before.end(), '\0');
  }
  const bool newRecord = position <= 0;

  // The leading :: picks the free function over the member of the same name. The before-image has
  // to be read ahead of this call, which may overwrite it. On failure nothing is logged, but the
  // caller's record is already resized and perhaps stamped.
  if (!::WriteRecord(key, newRecord ? 0 : position, Header.KeySize, cache, record, keyFile, data, Header, length))
    return false;
  if (logged) {
    // WriteArchive takes the old record from BeforeImage; only after that does BeforeImage become
    // the record just written, ready for the next change.
    BeforeImage = before;
    WriteArchive(record, newRecord);
  }
  BeforeImage = record;
  DecodeChangeStamp(record);
  return true;
}

bool tIndexFilesClass::WriteRecord(const std::string& key, std::string& record, bool stamp) {
  return WriteRecordThrough(DataFile(), TreeCache, key, 0, record, stamp);
}

// ---- Change stamps -----------------------------------------------------------------------

void tIndexFilesClass::DecodeChangeStamp(const std::string& record) {
  // A record too short for a stamp clears the bytes, so the accessors do not show the stamp of the
  // record before.
  if (record.size() < kChangeStampSize)
    StampBytes.fill(0);
  else
    std::memcpy(StampBytes.data(), record.data() + (record.size() - kChangeStampSize), kChangeStampSize);
}

std::string tIndexFilesClass::Stamp() const {
  // Built with an explicit length, since a stamp may contain zero bytes.
  return std::string(reinterpret_cast<const char*>(StampBytes.data()), StampBytes.size());
}
std::string tIndexFilesClass::CreatedByUser() const { return Stamp().substr(kStampCreatedUser, 3); }
std::string tIndexFilesClass::ChangedByUser() const { return Stamp().substr(kStampChangedUser, 3); }
std::string tIndexFilesClass::CreatedDate() const { return TimeStampToText(&StampBytes[kStampCreatedTime]); }
std::string tIndexFilesClass::ChangedDate() const { return TimeStampToText(&StampBytes[kStampChangedTime]); }
std::string tIndexFilesClass::CreatedByVersion() const {
  return StampVersionText(StampBytes[kStampCreatedVersion], StampBytes[kStampCreatedVersion + 1]);
}
std::string tIndexFilesClass::ChangedByVersion() const {
  return StampVersionText(StampBytes[kStampChangedVersion], StampBytes[kStampChangedVersion + 1]);
}

void tIndexFilesClass::SetChangeStamp(std::string& record) {
  if (record.size() < kChangeStampSize) return;
  // The template is made once and then copied into each record, so records stamped this way share
  // one creation time until the template is reset. Its change time and change version stay zero.
  if (g_stampTemplate[0] == 'N' && g_stampTemplate[1] == '/' && g_stampTemplate[2] == 'A') {
    std::array<uint8_t, kChangeStampSize> t{};
    LowerUser(&t[kStampChangedUser]);
    MakeTimeStamp(&t[kStampCreatedTime]);
    PutVersion(&t[kStampCreatedVersion]);
    t[kStampCounter] = 0;
    std::memcpy(&t[kStampCreatedUser], &t[kStampChangedUser], 3);
    g_stampTemplate = t;
  }
  std::memcpy(record.data() + (record.size() - kChangeStampSize), g_stampTemplate.data(), kChangeStampSize);
}

// Sets the changing user along with the creation version and time, and clears the counter; the
// other bytes, the creating user among them, stay as the caller left them.
void tIndexFilesClass::FillChangeStamp(uint8_t* stamp27) {
  LowerUser(stamp27 + kStampChangedUser);
  PutVersion(stamp27 + kStampCreatedVersion);
  MakeTimeStamp(stamp27 + kStampCreatedTime);
  stamp27[kStampCounter] = 0;
}

// Touches only the fields of the last change, so the creation fields of the record survive.
void tIndexFilesClass::UpdateChangeStamp(uint8_t* stamp27, bool useCurrentUser) {
  StampUserAndTime(stamp27 + kStampChangedUser, stamp27 + kStampChangedTime, useCurrentUser);
  PutVersion(stamp27 + kStampChangedVersion);
}

void tIndexFilesClass::FillUserStamp(uint8_t* area9) {
  // One zero byte, then the 8-byte time stamp: nine bytes in all.
  area9[0] = 0;
  MakeTimeStamp(area9 + 1);
}

// ---- Change log --------------------------------------------------------------------------

void tIndexFilesClass::OpenArchive() {
  Archive.Clear();
  const uint16_t length = RecordLength();
  if (length == 0) return;
  const bool external = Header.ExternalKeyFile;
  // The first flag switches the log off for files that hold their own keys, the second for files
  // with an external key file.
  if ((!external && ArchiveFlags[0]) || (external && ArchiveFlags[1])) return;
  tIdxFile& data = DataFile();
  if (!data.CanWrite()) return;
  const std::string dataPath = data.Path().empty() ? path_ : data.Path();
  // The log lies in a folder beside the data file: "a/b/X.DAT" is logged in "a/b/Archive" as
  // "X.DAT.vta".
  const std::string folder = FolderOf(dataPath) + "Archive";
  BeforeImage.assign(length, '\0');
  uint8_t now[8];
  MakeTimeStamp(now);
  const std::string head = ChangeLogHead(UserCode, now, ProgramInfo.ProgramCode, ProgramInfo.VersionNumber,
                                         ProgramInfo.VersionLetter, Header.Version, length);
  Archive.Open(folder, NameWithoutFolder(dataPath) + ".vta", head, length);
}

void tIndexFilesClass::WriteArchive(const std::string& written, bool newRecord) {
  if (!Archive.IsOpen()) return;
  if (newRecord) {
    // A new record has no earlier state, so zeros are logged as its old half whatever BeforeImage
    // holds.
    Archive.Write(std::string(Archive.RecordLength(), '\0'), written);
  } else {
    Archive.Write(BeforeImage, written);
  }
}

// ---- Key check --------------------------------------------------------------------------

void CheckFoundKey(const std::string& requested, const std::string& found, const std::string& code) {
  const std::string asked = TrimBlanks(requested);
  // A blank key or the text "NOT FOUND" in any case is reported even when both keys agree.
  if (!asked.empty() && UpperAscii(asked) != "NOT FOUND" && asked == TrimBlanks(found)) return;
  ReportError(true, 33, 0, code + "~" + requested + "~" + found);
}

// Settles the common case of CheckFoundKey without building strings. True means that check would
// pass; false only means it must still be made, since "AB" and "AB " differ here but agree once
// trimmed.
bool FoundKeyPassesAsAsked(const std::string& requested, const void* found, size_t length) {
  if (requested.size() != length || std::memcmp(requested.data(), found, length) != 0) return false;
  const size_t first = requested.find_first_not_of(' ');
  if (first == std::string::npos) return false;
  const std::string_view asked(requested.data() + first, requested.find_last_not_of(' ') - first + 1);
  constexpr std::string_view kNotFound = "NOT FOUND";
  // Only a trimmed key of nine characters can be the refused text, so any other length passes at
  // once.
  if (asked.size() != kNotFound.size()) return true;
  for (size_t i = 0; i < asked.size(); ++i) {
    const char c = asked[i] >= 'a' && asked[i] <= 'z' ? static_cast<char>(asked[i] - 'a' + 'A') : asked[i];
    if (c != kNotFound[i]) return true;
  }
  return false;
}
