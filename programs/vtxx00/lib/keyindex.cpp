/*
 * Keeps an index file open for browsing and editing: a balanced binary tree of fixed-size key
 * nodes, each pointing to a data record, in one file or in a data file with a separate key file.
 * OpenFile must succeed first and sets the header, sizes and file handles that the other methods
 * share. SelectNode loads a node and its record into NodeCopy and Record, which OverwriteRecord
 * later saves. AddKey and DeleteNodes change the tree under a write hold, and Rebalance rewrites
 * the nodes in key order and starts the displayed list again.
 */
#include "programs/vtxx00/lib/keyindex.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/globalfiles.h"
#include "files/idxengine.h"
#include "files/idxnodeindex.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "programs/vtxx00/lib/outputfile.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"

tKeyClass KeyIndex;

namespace {

constexpr const char* kMessageName = "vtXX00";
// Nodes are read and rewritten in pieces of at most 4 MiB, so a large key area does not need one
// call per node.
constexpr size_t kReadChunk = 4u << 20;

// Gives exactly n bytes, cutting or filling with blanks. Keys and records pass through here before
// they are written, so a write covers its whole slot and does not reach into the next.
std::string Fit(const std::string& text, size_t n) {
  std::string t = text.substr(0, std::min(text.size(), n));
  t.resize(n, ' ');
  return t;
}

// Unlike Fit, this leaves a longer text uncut.
std::string Padded(const std::string& text, size_t n) {
  std::string t = text;
  if (t.size() < n) t.resize(n, ' ');
  return t;
}

// The file manager trims codes 0 to 32 at both ends.
std::string TrimControls(const std::string& text) {
  // Bytes are compared as unsigned, so that codes 128 to 255 are not taken for negative values and
  // trimmed too.
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(b, e - b);
}

// The engine's held nodes would have to be read again after each of our
// writes; the key index searches by the plain walk from the tree top.
class tPlainWalk {
 public:
  // Drops the nodes held for this file and remembers the global setting. The destructor puts back
  // what was found, not simply "on", so walks may be nested.
  explicit tPlainWalk(tIdxFile& keyFile) : was_(NodeIndexEnabled()) {
    SetNodeIndexEnabled(false);
    keyFile.NodeIndex.reset();
  }
  ~tPlainWalk() { SetNodeIndexEnabled(was_); }
  // A copy would restore the setting a second time, possibly after someone else has changed it.
  tPlainWalk(const tPlainWalk&) = delete;
  tPlainWalk& operator=(const tPlainWalk&) = delete;

 private:
  bool was_;
};

const char kDeletedText[] = "~Deleted";

// The sorted positions of a balanced tree: for the range of k positions
// after b the root is b + k div 2 + 1, its prior the root of the positions
// before it and its next the root of those after it.
void BalancedLinks(int32_t n, std::vector<int32_t>& prior, std::vector<int32_t>& next) {
  // Positions count from 1, so slot 0 is unused and the value 0 means no child. With n = 7 the
  // root is 4, with prior 2 and next 6; the range before it has root 2 with children 1 and 3.
  prior.assign(static_cast<size_t>(n) + 1, 0);
  next.assign(static_cast<size_t>(n) + 1, 0);
  struct tRange {
    int32_t b, k;
  };
  // Ranges still to be split wait on a stack of their own, so there is no recursion.
  std::vector<tRange> todo;
  if (n > 0) todo.push_back({0, n});
  while (!todo.empty()) {
    tRange r = todo.back();
    todo.pop_back();
    int32_t m = r.k / 2 + 1;
    int32_t root = r.b + m;
    if (m > 1) prior[static_cast<size_t>(root)] = r.b + (m + 1) / 2;
    if (r.k > 2) next[static_cast<size_t>(root)] = r.b + m + (r.k - m) / 2 + 1;
    // A part with a single position is a leaf. Its two links are already 0, so where the size
    // shows this it is not put on the stack.
    if (r.k > 2 && m > 1) todo.push_back({r.b, m - 1});
    if (r.k > 3) todo.push_back({root, r.k - m});
  }
}

}  // namespace

// Makes the list look never loaded. The vectors keep their capacity, so filling it again seldom
// needs new memory.
void tKeyList::Clear() {
  Texts.clear();
  Nodes.clear();
  BlocksLoaded = 0;
  FirstBlockSorted = true;
  PreviousText.clear();
  WidestText = 0;
}

// With SwitchRA on, a block is 1,073,741,824 keys, so one load takes in practically any file;
// otherwise the list grows by 20,000 keys at a time.
int64_t KeyBlockSize() { return SwitchRA ? (int64_t{1} << 30) : 20000; }

// The mark is cut or filled to the key length: a 4-byte key becomes "~Del", a 10-byte key gets two
// blanks at the end.
std::string DeletedKey(uint8_t keyLength) { return Fit(kDeletedText, keyLength); }

bool IsDeletedKey(const std::string& storedKey) {
  // Only the first 8 bytes count, or fewer for a short key, so a key that merely begins with the
  // mark is also taken as deleted. An empty key is not.
  size_t n = std::min(storedKey.size(), std::strlen(kDeletedText));
  return n > 0 && storedKey.compare(0, n, kDeletedText, n) == 0;
}

// Maps a file type to the kind, key length and description for an empty file. A type that may not
// be created comes back with its Refusal text filled, which the caller must test before the kind.
tNewFileKind NewFileKindOf(const std::string& fileType) {
  std::string t = UpperAscii(fileType);
  const std::string contact = " from this program.  Contact VeltraSystems for assistance.";
  if (t == "SR" || t == "TR") return {91, 0, "", "You cannot create a new Valuation file of type " + t + contact};
  if (t == "SE" || t == "CF") return {92, 0, "", "You cannot create a new file of type " + t + contact};
  static const struct {
    const char* type;
    int kind;
    uint8_t keyLength;
    const char* description;
  } kTable[] = {
      {"PO", 1, 0, "Policy File"},          {"RI", 2, 0, "Rider File"},
      {"RE", 3, 0, "Reinsurance File"},     {"CO", 4, 2, "Company File"},
      {"PH", 5, 10, "Plan Header File"},    {"TY", 6, 9, "Treaty File"},
      {"RS", 7, 10, "Retention Schedule File"}, {"SS", 8, 25, "Schedule S File"},
      {"PM", 9, 9, "Plan Mapping File"},    {"DV", 10, 30, "Durational Values File"},
      {"DC", 11, 28, "Claim File"},
  };
  int kind = -1;
  for (const auto& e : kTable)
    if (t == e.type) kind = e.kind;
  if (kind < 0) {
    // Any other type is read as a whole number; its low 8 bits are the kind.
    std::string digits;
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') digits += t[i++];
    unsigned long v = 0;
    // Masking at each digit keeps a long number from growing without limit and leaves its low 8
    // bits right. "267" gives 267 - 256 = 11, the same kind as "DC".
    for (char c : digits) v = (v * 10 + static_cast<unsigned long>(c - '0')) & 0xFFFFFFFFul;
    kind = static_cast<int>(v & 0xFF);
  }
  // The second search goes by kind, so letters and numbers end at the same rows. A kind without a
  // row returns the empty result, which CreateNewFile recognises by kind 0.
  for (const auto& e : kTable)
    if (e.kind == kind) return {kind, e.keyLength, e.description, ""};
  return {};
}

tKeyClass::tKeyClass() = default;
tKeyClass::~tKeyClass() = default;

// With two files both must be writable, since an added key changes the record area, the nodes and
// both headers.
bool tKeyClass::CanWrite() const {
  return data_.CanWrite() && (!twoFiles_ || keys_.CanWrite());
}

std::string tKeyClass::FileType() const {
  std::string t = Header.FileType;
  // Two blanks or a NUL byte mean that the header has no type. The last two characters of the file
  // name then serve, so "C:\data\PO" gives "PO".
  bool set = t.size() == 2 && t != "  " && t[0] != '\0' && t[1] != '\0';
  if (set) return t;
  std::string base = dataName_;
  size_t slash = base.find_last_of("/\\:");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  return base.size() >= 2 ? base.substr(base.size() - 2) : base;
}

void tKeyClass::ReportReadFailure(const tIdxFile& f, int error) {
  // An error code of 0 is shown as a general I/O error, because its own text would speak of
  // success.
  std::string args = f.Name() + "~" + std::strerror(error ? error : EIO);
  Log.WriteMessage(GetErrorText(kMsgReadFailed, args));
  ReportError(false, kMsgReadFailed, 0, args);
}

void tKeyClass::ReportWriteFailure(const tIdxFile& f, int error) {
  std::string args = f.Name() + "~" + std::strerror(error ? error : EIO);
  Log.WriteMessage(GetErrorText(kMsgWriteFailed, args));
  ReportError(false, kMsgWriteFailed, 0, args);
}

// Reads all n bytes or fails. A system error and a file that ends too soon get different messages,
// and both are reported here, so callers only need to return.
bool tKeyClass::ReadExact(tIdxFile& f, int64_t position, void* buffer, size_t n) {
  int64_t r = f.ReadAt(position, buffer, n);
  if (r < 0) {
    ReportReadFailure(f, f.LastError());
    return false;
  }
  if (static_cast<size_t>(r) != n) {
    // Part of what the header points at lies beyond the file's end.
    ReportCorruptFile("", position + static_cast<int64_t>(n), f);
    return false;
  }
  return true;
}

namespace {

// Opens `f` read-write when `write` is set and the file may be changed in
// place; a file that may not (no right to it, a link, other hard links) is
// opened read-only, and `write` cleared. `reason` gets why, when the file
// layer refused the change (a right missing needs no word).
int OpenForChange(tIdxFile& f, const std::string& name, bool& write, std::string& reason) {
  int err = f.Open(name, write);
  // Only refusals to write lead to a second, read-only attempt. Other errors, such as a missing
  // file, go back to the caller at once.
  if (!write || (err != EACCES && err != EROFS && err != EPERM && err != ELOOP && err != EMLINK)) return err;
  if (err == ELOOP || err == EMLINK) reason = f.LastResult().Text() + "; it is opened READ ONLY";
  write = false;
  return f.Open(name, false);
}

}  // namespace

bool tKeyClass::OpenFile(const std::string& dataFileName) {
  CloseFiles();
  dataName_ = dataFileName;
  readOnlyReason_.clear();
  bool write = !ReadOnlyMode;
  // The hold made for this test ends with the condition; it shows whether another run has the file
  // but does not keep it for us.
  if (write && tDataFileHold(dataFileName).InUse()) {
    write = false;
    readOnlyReason_ = InUseByRunText(dataFileName) + "; it is opened READ ONLY";
  }
  int err = OpenForChange(data_, dataFileName, write, readOnlyReason_);
  if (err != 0) {
    ReportError(false, 30, 0, std::string(kMessageName) + "~" + dataFileName);
    return false;
  }
  ErrorObject.TraceLine("Opened " + data_.Path());
  // The data file's own header says whether its keys live in a key file.
  tIndexHeader dataHeader;
  ReadHeader(data_, dataHeader, kMessageName);
  twoFiles_ = Template.KeyFileFlag || dataHeader.ExternalKeyFile;
  if (twoFiles_) {
    keyName_ = dataFileName + ".idx";
    // Remembers whether the data file was opened for writing. If the key file then turns out
    // read-only, the data file has to be opened again that way.
    const bool dataWrite = write;
    err = OpenForChange(keys_, keyName_, write, readOnlyReason_);
    // Both files are written, or neither.
    if (err == 0 && dataWrite && !write) err = data_.Open(dataFileName, false);
    if (err != 0) {
      ReportError(false, 30, 0, std::string(kMessageName) + "~" + keyName_);
      data_.Close();
      return false;
    }
    ErrorObject.TraceLine("Opened " + keys_.Path());
    ReadHeader(keys_, Header, kMessageName);
  } else {
    keyName_ = dataFileName;
    Header = dataHeader;
  }
  // The node buffer holds a key of at most 31 bytes and its three positions.
  if (Header.KeySize < 1 || Header.KeySize > kMaxKeySize || Header.NodeSize < Header.KeySize + kNodeOverhead ||
      Header.NodeSize > kMaxNodeSize) {
    ReportError(true, 31, kNoteFatal, std::string(kMessageName) + "~" + keyName_ + "~key or node size");
    return false;
  }
  recordLength_ = EffectiveRecordLength(Header);
  // When the header yields no record length the template's is used. It may still be 0, which
  // AddKey checks before it writes.
  if (recordLength_ == 0) recordLength_ = Template.RecordLength;
  NodeCopy.assign(Header.NodeSize, '\0');
  // Number 0 means that no node is selected; nodes count from 1.
  NodeCopyNumber = 0;
  Record.assign(recordLength_, ' ');
  List.Clear();
  HasList = false;
  return true;
}

// Drops everything tied to the open file, so that no node copy or list entry can be applied to the
// next one. Header and Template are left as they are.
void tKeyClass::CloseFiles() {
  data_.Close();
  keys_.Close();
  NodeCopy.clear();
  NodeCopyNumber = 0;
  Record.clear();
  RecordAsShown.clear();
  List.Clear();
  HasList = false;
}

int32_t tKeyClass::NodeNumberOf(int32_t position) const {
  // Turns a file position into a node number from 1. With a header of 512 bytes and nodes of 22,
  // position 512 gives 1 and 534 gives 2; a position inside a node gives that node. Position 0,
  // the empty link, gives 0.
  if (position <= 0 || Header.NodeSize == 0) return 0;
  return (position - Header.HeaderLength) / Header.NodeSize + 1;
}

// ---- display ------------------------------------------------------------------

tKeyClass::tDisplayRule tKeyClass::DisplayRule() const {
  // The rule holds a copy of the header, so the adjusted key mode affects display alone.
  // LoadKeyList makes the rule once and uses it for the whole block.
  tDisplayRule r;
  r.header = Header;
  r.prefix = Template.KeyPrefixLength;
  r.type = UpperAscii(FileType());
  if (r.header.KeyMode == tKeyMode::None && (r.type == "PO" || r.type == "RI" || r.type == "RE")) {
    // Old policy keys without a key layout: shown as plain 10-character
    // keys; the header on disk stays as it is.
    r.header.KeyMode = tKeyMode::Plain;
    r.header.FoldedLength = 10;
    r.prefix = 10;
  }
  return r;
}

std::string tKeyClass::KeyDisplayText(const std::string& storedKey) const {
  return DisplayText(DisplayRule(), storedKey);
}

std::string tKeyClass::DisplayText(const tDisplayRule& rule, const std::string& storedKey) const {
  std::string text = DecodeKey(storedKey, rule.header);
  int prefix = rule.prefix;
  if (prefix > 0 && rule.header.KeyMode == tKeyMode::Plain) {
    // The top bits of the leading key bytes carry two flag characters, shown right after the
    // prefix. The prefix is reversed first, so with a prefix of 10 the first key byte has weight 1
    // in the first flag and the fifth has weight 16.
    std::string r = storedKey.substr(0, std::min<size_t>(storedKey.size(), static_cast<size_t>(prefix)));
    std::reverse(r.begin(), r.end());
    auto bit = [&](size_t i) { return i < r.size() && (static_cast<unsigned char>(r[i]) & 0x80) ? 1 : 0; };
    int high = 0, low = 0;
    for (size_t i = 5; i < 10; ++i) high = high * 2 + bit(i);
    for (size_t i = 0; i < 5; ++i) low = low * 2 + bit(i);
    std::string flags;
    // The first flag counts up from '0'. The second counts up from 'I' and is blank when none of
    // its bits is set: with only the sixth key byte marked, low is 1 and the flag is 'J'.
    flags += static_cast<char>('0' + high);
    flags += low ? static_cast<char>('I' + low) : ' ';
    text.insert(std::min(text.size(), static_cast<size_t>(prefix)), flags);
  }
  // Keys are shown in capitals unless the template has a key file; ReFindKey applies the same rule
  // to typed text.
  return Template.KeyFileFlag ? text : UpperAscii(std::move(text));
}

std::string tKeyClass::EntryText(const std::string& storedKey) const { return EntryText(DisplayRule(), storedKey); }

std::string tKeyClass::EntryText(const tDisplayRule& rule, const std::string& storedKey) const {
  std::string text;
  // A deleted key is shown as stored, without decoding, because its bytes are the mark and no
  // longer a key.
  if (IsDeletedKey(storedKey)) {
    text = storedKey;
  } else {
    text = DisplayText(rule, storedKey);
    if (rule.type == "CO") {
      // The company name comes from the hook if one is set, otherwise from the company file.
      std::string code = TrimControls(storedKey);
      text += ": " + (CompanyNameHook ? CompanyNameHook(code) : CO.GetCompanyName(code));
    } else if (rule.type == "TY" && SpecialDisplay && storedKey.size() >= 7) {
      text = storedKey.substr(5, 2) + ": " + text;
    }
  }
  // A leading '~' is shown as 'z', so a deleted entry appears as "zDeleted". The text in the list
  // is thus not always the stored key; use Nodes to get back to the node.
  if (!text.empty() && text[0] == '~') text[0] = 'z';
  return text;
}

// ---- the key list ---------------------------------------------------------------

void tKeyClass::ShowKeyList() {
  List.Clear();
  HasList = true;
  LoadKeyList(List);
}

// Appends the next block of keys in node order. True also when nothing is left to load, so callers
// compare the list size with NumberOfKeys to see whether it is complete.
bool tKeyClass::LoadKeyList(tKeyList& list) {
  int64_t count = Header.NumberOfKeys;
  if (count <= 0 || static_cast<int64_t>(list.Size()) >= count) return true;
  if (list.BlocksLoaded == 0) {
    list.FirstBlockSorted = true;
    list.PreviousText.clear();
  }
  int64_t block = KeyBlockSize();
  int64_t have = static_cast<int64_t>(list.Size());
  // Blocks end at multiples of the block size or at the last key: 45,000 keys load up to 20,000,
  // then 40,000, then 45,000.
  int64_t limit = std::min(count, (static_cast<int64_t>(list.BlocksLoaded) + 1) * block);
  // If the list already reaches past that end, the block is counted from what is there. The limit
  // is then above the present size, so loops that call this until the list is full make progress.
  if (limit <= have) limit = std::min(count, have + block);
  bool firstBlock = list.BlocksLoaded == 0;
  tIdxFile& kf = KeyFile();
  size_t ns = Header.NodeSize;
  std::vector<uint8_t> buf;
  // Room grows geometrically: block by block a million texts move only a few times.
  if (list.Texts.capacity() < static_cast<size_t>(limit)) {
    size_t room = std::max(static_cast<size_t>(limit), 2 * list.Texts.capacity());
    list.Texts.reserve(room);
    list.Nodes.reserve(room);
  }
  tDisplayRule rule = DisplayRule();
  for (int64_t first = have; first < limit;) {
    // Reads as many whole nodes as fit the chunk, but at least one; nodes of 32 bytes come 131,072
    // at a time.
    int64_t k = std::min<int64_t>(limit - first, std::max<int64_t>(1, static_cast<int64_t>(kReadChunk / ns)));
    buf.resize(static_cast<size_t>(k) * ns);
    // On failure, entries from earlier chunks stay but the block is not counted. The next call
    // goes on from the list's size.
    if (!ReadExact(kf, Header.HeaderLength + first * static_cast<int64_t>(ns), buf.data(), buf.size())) return false;
    for (int64_t i = 0; i < k; ++i) {
      std::string key(reinterpret_cast<const char*>(buf.data() + static_cast<size_t>(i) * ns), Header.KeySize);
      std::string text = EntryText(rule, key);
      if (firstBlock && list.FirstBlockSorted) {
        // Compares neighbouring display texts, not stored keys, and only within the first block.
        // Equal texts still count as sorted.
        if (list.PreviousText.compare(text) > 0) list.FirstBlockSorted = false;
        list.PreviousText = text;
      }
      list.WidestText = std::max(list.WidestText, text.size());
      list.Texts.push_back(std::move(text));
      // Nodes are numbered from 1 in file order, hence the added 1.
      list.Nodes.push_back(static_cast<int32_t>(first + i + 1));
    }
    first += k;
  }
  ++list.BlocksLoaded;
  return true;
}

bool tKeyClass::LoadWholeKeyList() {
  if (!HasList) return true;
  // Only a list smaller than one block is completed here; a larger one stays partly loaded, and
  // the result is still true.
  if (Header.NumberOfKeys >= KeyBlockSize()) return true;
  while (static_cast<int64_t>(List.Size()) < Header.NumberOfKeys)
    if (!LoadKeyList(List)) return false;
  return true;
}

bool tKeyClass::LoadAllKeys() {
  // Starts a list if there is none, so HasList is set afterwards even for a caller that never
  // showed one.
  if (!HasList) {
    List.Clear();
    HasList = true;
  }
  while (static_cast<int64_t>(List.Size()) < Header.NumberOfKeys)
    if (!LoadKeyList(List)) return false;
  return true;
}

// ---- nodes and records ---------------------------------------------------------

void tKeyClass::SeekNode(int32_t node) {
  // The product is taken in 64 bits, because node number times node size may pass the 32-bit
  // range.
  KeyFile().Seek(Header.HeaderLength + static_cast<int64_t>(node - 1) * Header.NodeSize);
}

// Reads the node at the current position and moves on to the next. A file without nodes returns
// true and leaves the buffer alone; a short read returns false without a message, unlike
// ReadExact.
bool tKeyClass::ReadKeyNode(std::string& buffer) {
  tIdxFile& kf = KeyFile();
  if (kf.Size() <= Header.HeaderLength) return true;
  std::string b(Header.NodeSize, '\0');
  int64_t r = kf.ReadAt(kf.Position(), b.data(), b.size());
  if (r < 0) {
    ReportReadFailure(kf, kf.LastError());
    return false;
  }
  if (static_cast<size_t>(r) != b.size()) return false;
  kf.Seek(kf.Position() + r);
  buffer = std::move(b);
  return true;
}

// Moves the position on only after a full read, so calls in a row walk through the records. On
// failure the buffer keeps its old content.
bool tKeyClass::ReadDataRecord(std::string& buffer) {
  std::string b(recordLength_, ' ');
  if (!ReadExact(data_, data_.Position(), b.data(), b.size())) return false;
  data_.Seek(data_.Position() + recordLength_);
  buffer = std::move(b);
  return true;
}

bool tKeyClass::SelectNode(int32_t node) {
  // Deleted nodes lie behind the live ones and can be selected too: with 10 live and 2 deleted,
  // numbers 1 to 12 are accepted.
  if (node < 1 || node > Header.NumberOfKeys + std::max<int32_t>(Header.NumberDeleted, 0)) return false;
  SeekNode(node);
  std::string n(Header.NodeSize, '\0');
  if (!ReadExact(KeyFile(), KeyFile().Position(), n.data(), n.size())) return false;
  // The four bytes after the key hold the position of the data record; one inside the header
  // cannot be a record.
  int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(n.data()) + Header.KeySize);
  if (position < Header.HeaderLength) {
    ReportCorruptFile(n.substr(0, Header.KeySize), -1, data_);
    return false;
  }
  data_.Seek(position);
  std::string record;
  if (!ReadDataRecord(record)) return false;
  // The members change only after both reads have succeeded, so a failure leaves the earlier
  // selection in place. RecordAsShown keeps the record as read, for StoredRecordAsShown to compare
  // before a save.
  NodeCopy = std::move(n);
  NodeCopyNumber = node;
  RecordAsShown = record;
  Record = std::move(record);
  return true;
}

bool tKeyClass::SelectEntry(const tKeyList& list, int64_t index) {
  if (index < 0 || index >= static_cast<int64_t>(list.Size())) return false;
  return SelectNode(list.Nodes[static_cast<size_t>(index)]);
}

// Checks, traces and writes one record or node. The key in the trace line is taken from NodeCopy,
// so callers set that before they write.
bool tKeyClass::WriteTraced(tIdxFile& f, int64_t position, const std::string& bytes, const char* tag) {
  if (!f.CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, f.Name());
    return false;
  }
  // The limit is tested before the write, so that nothing is put down beyond the largest allowed
  // position; it is reported as a file that is too big.
  if (position < 0 || position + static_cast<int64_t>(bytes.size()) > kMaxFilePosition) {
    ReportWriteFailure(f, EFBIG);
    return false;
  }
  std::string key = NodeCopy.substr(0, std::min<size_t>(NodeCopy.size(), Header.KeySize));
  int64_t number = recordLength_ ? (position - Header.HeaderLength) / recordLength_ : 0;
  ErrorObject.TraceLine(Padded(tag, 22) + " " + key + " rec# " + std::to_string(number) + " at " +
                        std::to_string(position));
  if (!f.WriteAt(position, bytes.data(), bytes.size())) {
    ReportWriteFailure(f, f.LastError());
    return false;
  }
  return true;
}

bool tKeyClass::RewriteRecord(const std::string& record) {
  if (NodeCopy.size() < static_cast<size_t>(Header.KeySize) + 4u) return false;
  int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(NodeCopy.data()) + Header.KeySize);
  int64_t low = Header.HeaderLength;
  // With one file the nodes lie between header and records, so a position among them is refused as
  // well. This keeps a damaged node from sending a record over the keys.
  if (!twoFiles_) low += static_cast<int64_t>(std::max(Header.NumberOfKeys, 0)) * Header.NodeSize;
  if (position < low || static_cast<int64_t>(position) + recordLength_ > Header.LastDataLocation) {
    ReportCorruptFile(NodeCopy.substr(0, Header.KeySize), -1, data_);
    return false;
  }
  return WriteTraced(data_, position, Fit(record, recordLength_), "Ky: RewriteRecord");
}

// Writes at the current position and then steps past the record, so that calls in a row lay
// records down one after another.
bool tKeyClass::WriteDataRecord(const std::string& record) {
  int64_t position = data_.Position();
  if (!WriteTraced(data_, position, Fit(record, recordLength_), "Ky: WriteDataRecord")) return false;
  data_.Seek(position + recordLength_);
  return true;
}

bool tKeyClass::WriteKeyRecord(const std::string& node) {
  tIdxFile& kf = KeyFile();
  int64_t position = kf.Position();
  if (!WriteTraced(kf, position, Fit(node, Header.NodeSize), "Ky: WriteKeyRecord")) return false;
  kf.Seek(position + Header.NodeSize);
  return true;
}

bool tKeyClass::WriteNodeOfEntry(const tKeyList& list, int64_t index) {
  // Index -1 means there is no entry to write and counts as success; other indices outside the
  // list fail.
  if (index == -1) return true;
  if (index < 0 || index >= static_cast<int64_t>(list.Size())) return false;
  // What is written is NodeCopy as it stands, whatever entry it was read from, so the caller must
  // have filled it for this one.
  SeekNode(list.Nodes[static_cast<size_t>(index)]);
  return WriteKeyRecord(NodeCopy);
}

bool tKeyClass::WriteHeaderChecked() {
  if (!CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, data_.Name());
    return false;
  }
  // The fields are packed into the image before it is written. With two files both get the same
  // image, so their counts agree.
  PackHeader(Header);
  size_t n = std::min<size_t>(Header.HeaderLength, kIndexHeaderSize);
  // The key file first: a pair whose write was cut short shows its counts.
  if (twoFiles_ && !keys_.WriteAt(0, Header.Image.data(), n)) {
    ReportWriteFailure(keys_, keys_.LastError());
    return false;
  }
  if (!data_.WriteAt(0, Header.Image.data(), n)) {
    ReportWriteFailure(data_, data_.LastError());
    return false;
  }
  return true;
}

// ---- find and add ----------------------------------------------------------------

bool tKeyClass::FindKey(const std::string& storedKey) {
  if (!IsOpen()) return false;
  tPlainWalk walk(KeyFile());
  // The key is brought to full length first, as stored keys are. The search leaves a position in
  // IndexEngine: that of the node when found, otherwise that of the link where a new node belongs.
  // AddKey relies on both.
  return ::FindKey(Fit(storedKey, Header.KeySize), Header, Header.KeySize, KeyFile(), data_);
}

tKeyClass::tWriteHold::tWriteHold(tKeyClass& index) : index_(index) {
  // Holds nest. When AddKey goes on to SortRecords, the inner hold finds a depth above 0 and uses
  // the outer lock; it counts as held only if the outer one was obtained.
  if (index_.holdDepth_++ > 0) {
    held_ = index_.hold_ != nullptr;
    return;
  }
  const std::string path = index_.data_.Path();
  index_.hold_ = std::make_unique<tDataFileHold>(path);
  if (index_.hold_->Held()) {
    held_ = true;
    return;
  }
  const std::string text = index_.hold_->InUse()
                               ? InUseByRunText(path) + "; nothing was written. Try again when it has ended."
                               : "The file " + path + " cannot be locked for writing: " + index_.hold_->Result().Text();
  // A failed lock is dropped, but the depth stays counted because the destructor will lower it.
  // Callers must test Held before they write.
  index_.hold_.reset();
  ErrorObject.TraceLine(text);
  platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", text);
}

tKeyClass::tWriteHold::~tWriteHold() {
  // Only the outermost hold lets go of the file, so the end of an inner step does not release it
  // halfway through a change.
  if (--index_.holdDepth_ == 0) index_.hold_.reset();
}

bool tKeyClass::StoredRecordAsShown() {
  // Without a record as shown, or without a full node copy, there is nothing to compare and the
  // save may go on.
  if (RecordAsShown.empty() || NodeCopy.size() < static_cast<size_t>(Header.KeySize) + 4u) return true;
  const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(NodeCopy.data()) + Header.KeySize);
  std::string stored(recordLength_, ' ');
  if (position < Header.HeaderLength || !ReadExact(data_, position, stored.data(), stored.size())) return false;
  if (stored == RecordAsShown) return true;
  // The hook gets the record now in the file, so it can name who changed it; an empty answer falls
  // back to "another program".
  const std::string who = ChangedByHook ? ChangedByHook(stored) : std::string();
  const std::string text = "Record [" + TrimBlanks(KeyDisplayText(NodeCopy.substr(0, Header.KeySize))) + "] was changed by " +
                           (who.empty() ? std::string("another program") : who) +
                           " since it was shown; your changes were not saved. Show the record again to see it as "
                           "it is now.";
  ErrorObject.TraceLine(text);
  platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", text);
  return false;
}

bool tKeyClass::OverwriteRecord() {
  if (NodeCopyNumber == 0) return false;
  tWriteHold hold(*this);
  // The lock comes first and the comparison second, so another program that respects the lock
  // cannot change the record between the check and the write.
  if (!hold.Held() || !StoredRecordAsShown()) return false;
  if (StampSavedHook) StampSavedHook(Record);
  if (!RewriteRecord(Record)) return false;
  // The saved text becomes the new reference. Without this, a second save of the same record would
  // look like a change by somebody else.
  RecordAsShown = Fit(Record, recordLength_);
  return true;
}

// Adds the current Record under a new key. The result is true only when a key was added: after a
// duplicate it is false, even if the user chose to overwrite.
bool tKeyClass::AddKey(const std::string& storedKey, bool stamp, bool sortAfter) {
  if (!IsOpen()) return false;
  if (!CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, data_.Name());
    return false;
  }
  size_t ks = Header.KeySize;
  std::string key = Fit(storedKey, ks);
  if (FindKey(key)) {
    // The node found becomes the node copy, so that OK rewrites its record.
    int32_t at = IndexEngine.LastNodePosition;
    std::string display = KeyDisplayText(key);
    auto answer = platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK | platform::btnCancel, "",
                                            "Key [" + display + "] already exists, overwrite");
    if (answer == platform::btnOK) {
      // SelectNode replaces Record with the stored one, so the user's text is set aside and put
      // back. RecordAsShown then matches the file, and OverwriteRecord accepts the save.
      std::string record = Record;
      if (SelectNode(NodeNumberOf(at))) {
        Record = std::move(record);
        OverwriteRecord();
      }
    }
    return false;
  }
  // Taken straight after the search, since it lives in the shared engine object and a later search
  // would replace it.
  int32_t linkAt = IndexEngine.LastNodePosition;
  tWriteHold hold(*this);
  if (!hold.Held()) return false;
  int32_t count = Header.NumberOfKeys;
  if (recordLength_ == 0 && UpperAscii(FileType()) == "CF") recordLength_ = 1271;
  if (recordLength_ == 0) {
    ReportError(false, kMsgWriteFailed, 0, data_.Name() + "~the record length is not known");
    return false;
  }
  Record.resize(recordLength_, ' ');
  // The new node takes the slot right after the live nodes, number count + 1.
  int64_t nodePosition = Header.HeaderLength + static_cast<int64_t>(count) * Header.NodeSize;
  if (count > 0) {
    // The position must be that of a prior or next link inside an existing node. With a 10-byte
    // key the data position is at offset 10 and the links at 14 and 18; any other offset would
    // overwrite a key or a record position.
    int64_t off = linkAt - Header.HeaderLength;
    if (linkAt < Header.HeaderLength || linkAt >= nodePosition ||
        (off % Header.NodeSize != static_cast<int64_t>(ks) + 4 && off % Header.NodeSize != static_cast<int64_t>(ks) + 8)) {
      ReportCorruptFile(key, -1, KeyFile());
      return false;
    }
  }
  tIndexHeader before = Header;
  if (!twoFiles_) {
    // Room for the node: records move out of the node area.
    tPlainWalk walk(data_);
    if (!MakeNodeRoom(data_, Header, recordLength_)) return false;
  } else {
    Header.LastKeyLocation += Header.NodeSize;
  }
  // With a key file the records start right after the header; in a single file they start after
  // the nodes.
  int64_t dataStart = twoFiles_ ? Header.HeaderLength : Header.LastKeyLocation;
  // This is normal only for a file without keys, where the first record sets the start. With keys
  // present it means that the header contradicts itself.
  if (Header.LastDataLocation < dataStart) {
    if (count > 0) {
      Header = before;
      ReportCorruptFile(key, -1, data_);
      return false;
    }
    Header.LastDataLocation = static_cast<int32_t>(dataStart);
  }
  int64_t recordPosition = Header.LastDataLocation;

  std::string node(Header.NodeSize, '\0');
  std::memcpy(node.data(), key.data(), ks);
  PutInt32LE(reinterpret_cast<uint8_t*>(node.data()) + ks, static_cast<int32_t>(recordPosition));
  NodeCopy = node;
  NodeCopyNumber = count + 1;
  // Without a key prefix the record begins with its own key, so these bytes are overwritten to
  // agree with the node.
  if (Template.KeyPrefixLength == 0) Record.replace(0, std::min(ks, Record.size()), key.substr(0, std::min(ks, Record.size())));
  if (stamp) {
    if (StampSavedHook) StampSavedHook(Record);
    if (StampNewHook) StampNewHook(Record);
  }
  // The record first, then the node, then the parent's link, then the
  // header: a failure at any step leaves the previous tree whole.
  auto restore = [&] {
    // Puts back the header in memory and clears the selection, as NodeCopy already describes the
    // node that was not completed.
    Header = before;
    NodeCopyNumber = 0;
    return false;
  };
  data_.Seek(recordPosition);
  if (!RewriteRecordAt(recordPosition)) return restore();
  SeekNode(count + 1);
  if (!WriteKeyRecord(node)) return restore();
  if (count > 0) {
    uint8_t link[4];
    // Four bytes in the parent attach the node to the tree; until they are written a search from
    // the top does not reach it. The first key has no parent and becomes the tree top instead.
    PutInt32LE(link, static_cast<int32_t>(nodePosition));
    if (!KeyFile().WriteAt(linkAt, link, 4)) {
      ReportWriteFailure(KeyFile(), KeyFile().LastError());
      return restore();
    }
  } else {
    Header.TreeTop = static_cast<int32_t>(nodePosition);
  }
  Header.NumberOfKeys = count + 1;
  Header.LastDataLocation = static_cast<int32_t>(recordPosition + recordLength_);
  Header.AppendFlag = 0;
  if (!WriteHeaderChecked()) return restore();
  RecordAsShown = Fit(Record, recordLength_);
  if (HasList) {
    // The entry goes to the end of the list, matching its node number, and not to its sorted
    // place.
    List.Texts.push_back(EntryText(key));
    List.Nodes.push_back(count + 1);
  }
  // Added nodes hang on as leaves, so keys entered in ascending order would form a long chain. A
  // shown list is therefore sorted whenever it reaches a multiple of 100 entries. The key is
  // stored by then, so the result does not depend on the sort.
  if (sortAfter || (HasList && List.Size() % 100 == 0)) SortRecords();
  return true;
}

bool tKeyClass::RewriteRecordAt(int64_t position) {
  // RewriteRecord would refuse a new record, which starts at LastDataLocation while that still
  // marks the end of the data. AddKey therefore writes through here, before the header moves on.
  return WriteTraced(data_, position, Fit(Record, recordLength_), "Ky: RewriteRecord");
}

// ---- the balanced rebuild ---------------------------------------------------------

bool tKeyClass::SortRecords() {
  // A list that cannot be read to its end stops the sort before any node is written.
  if (HasList && !LoadAllKeys()) return false;
  return Rebalance();
}

// Reads the nodes into memory, sorts the live ones, gives them the links of a balanced tree and
// writes them back over the same area. Data records do not move, since each node carries its
// record position along. No keys, or no open file, counts as success.
bool tKeyClass::Rebalance() {
  int32_t n = Header.NumberOfKeys;
  if (!IsOpen() || n <= 0) return true;
  if (!CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, data_.Name());
    return false;
  }
  tWriteHold hold(*this);
  if (!hold.Held()) return false;
  size_t ns = Header.NodeSize, ks = Header.KeySize;
  std::vector<uint8_t> area(static_cast<size_t>(n) * ns);
  for (size_t off = 0; off < area.size();) {
    size_t k = std::min(kReadChunk, area.size() - off);
    if (!ReadExact(KeyFile(), Header.HeaderLength + static_cast<int64_t>(off), area.data() + off, k)) return false;
    off += k;
  }
  auto keyOf = [&](int32_t i) { return area.data() + static_cast<size_t>(i) * ns; };
  std::vector<int32_t> live, deleted;
  live.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    std::string k(reinterpret_cast<const char*>(keyOf(i)), ks);
    (IsDeletedKey(k) ? deleted : live).push_back(i);
  }
  // Keys are compared as unsigned bytes. The sort is stable, so equal keys keep the order they had
  // in the file.
  std::stable_sort(live.begin(), live.end(),
                   [&](int32_t a, int32_t b) { return std::memcmp(keyOf(a), keyOf(b), ks) < 0; });
  int32_t liveCount = static_cast<int32_t>(live.size());
  std::vector<int32_t> prior, next;
  BalancedLinks(liveCount, prior, next);
  auto positionOf = [&](int32_t sorted) {
    // Turns a sorted position into the file position a link stores; 0 stays 0, the empty link.
    return sorted == 0 ? 0 : static_cast<int32_t>(Header.HeaderLength + static_cast<int64_t>(sorted - 1) * ns);
  };
  std::vector<uint8_t> out(area.size());
  // Maps old node numbers to new ones, so that the selected record can be followed to its new
  // slot.
  std::vector<int32_t> newNumber(static_cast<size_t>(n) + 1, 0);
  int32_t sorted = 0;
  auto place = [&](int32_t old, int32_t p, int32_t left, int32_t right) {
    uint8_t* d = out.data() + static_cast<size_t>(p - 1) * ns;
    // Copies the node with key and record position, then replaces only its two links.
    std::memcpy(d, keyOf(old), ns);
    PutInt32LE(d + ks + 4, positionOf(left));
    PutInt32LE(d + ks + 8, positionOf(right));
    newNumber[static_cast<size_t>(old) + 1] = p;
  };
  for (int32_t old : live) {
    ++sorted;
    place(old, sorted, prior[static_cast<size_t>(sorted)], next[static_cast<size_t>(sorted)]);
  }
  // Deleted nodes go behind the live ones without links, and no live node points to them, so a
  // search does not meet them.
  for (int32_t old : deleted) place(old, ++sorted, 0, 0);

  for (size_t off = 0; off < out.size();) {
    size_t k = std::min(kReadChunk, out.size() - off);
    if (!KeyFile().WriteAt(Header.HeaderLength + static_cast<int64_t>(off), out.data() + off, k)) {
      ReportWriteFailure(KeyFile(), KeyFile().LastError());
      return false;
    }
    off += k;
  }
  tIndexHeader before = Header;
  // The root is sorted position liveCount / 2 + 1, and one less gives its distance from the
  // header: with 7 live keys it is the fourth node, three node sizes in. This must agree with
  // BalancedLinks.
  Header.TreeTop = static_cast<int32_t>(Header.HeaderLength + static_cast<int64_t>(liveCount / 2) * ns);
  Header.NumberOfKeys = liveCount;
  // Nodes deleted earlier lie beyond NumberOfKeys and were not read, so only those marked since
  // then are added: 3 before and 2 now give 5. A negative count is taken as 0.
  Header.NumberDeleted = static_cast<int16_t>(std::max<int32_t>(Header.NumberDeleted, 0) + (n - liveCount));
  // A key file ends its nodes one node per live key, as every add counts it.
  if (twoFiles_) Header.LastKeyLocation = static_cast<int32_t>(Header.HeaderLength + static_cast<int64_t>(liveCount) * ns);
  if (!WriteHeaderChecked()) {
    Header = before;
    return false;
  }
  if (NodeCopyNumber >= 1 && NodeCopyNumber <= n) {
    NodeCopyNumber = newNumber[static_cast<size_t>(NodeCopyNumber)];
    // A selected node that was deleted now lies behind the live ones, and the selection is
    // cleared.
    if (NodeCopyNumber > liveCount) NodeCopyNumber = 0;
  }
  if (NodeCopyNumber > 0) {
    const uint8_t* d = out.data() + static_cast<size_t>(NodeCopyNumber - 1) * ns;
    // The copy must take over the new links. Otherwise writing it back later would put the old
    // ones into the rebuilt tree.
    NodeCopy.assign(reinterpret_cast<const char*>(d), ns);
  }
  // The key list starts again from its first block, in the new node order.
  if (HasList) {
    List.Clear();
    if (!LoadKeyList(List)) return false;
  }
  // Called last, when the header, selection and list already show the new order.
  if (AfterRebuildHook) AfterRebuildHook();
  return true;
}

// ---- delete -------------------------------------------------------------------------

bool tKeyClass::DeleteEntries(std::vector<int64_t> indices) {
  // List positions are turned into node numbers before anything changes, because the rebuild
  // renumbers the nodes. One bad index refuses the whole request.
  std::vector<int32_t> nodes;
  for (int64_t i : indices) {
    if (i < 0 || i >= static_cast<int64_t>(List.Size())) return false;
    nodes.push_back(List.Nodes[static_cast<size_t>(i)]);
  }
  return DeleteNodes(std::move(nodes));
}

// Deletes by overwriting the key with the deleted mark; Rebalance then moves the marked nodes out
// of the tree and corrects the counts. The data records stay where they are.
bool tKeyClass::DeleteNodes(std::vector<int32_t> nodes) {
  if (nodes.empty()) return true;
  if (!CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, data_.Name());
    return false;
  }
  tWriteHold hold(*this);
  if (!hold.Held()) return false;
  auto unsuccessful = [] {
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", "Delete operation was unsuccessful");
    return false;
  };
  // Everything is checked before any node is marked.
  if (!LoadAllKeys() || static_cast<int64_t>(List.Size()) != Header.NumberOfKeys) return unsuccessful();
  // Sorting brings repeated numbers together, so a node named twice is found and refused, and it
  // allows the binary search further down.
  std::sort(nodes.begin(), nodes.end());
  if (std::adjacent_find(nodes.begin(), nodes.end()) != nodes.end()) return unsuccessful();
  std::vector<std::string> old;
  for (int32_t node : nodes) {
    if (node < 1 || node > Header.NumberOfKeys) return unsuccessful();
    SeekNode(node);
    std::string b(Header.NodeSize, '\0');
    if (!ReadExact(KeyFile(), KeyFile().Position(), b.data(), b.size())) return false;
    if (IsDeletedKey(b.substr(0, Header.KeySize))) return unsuccessful();
    // The full old bytes are kept, so that a failed write later can be undone. A node that is
    // already deleted refuses the whole request.
    old.push_back(std::move(b));
  }
  std::string keep = NodeCopy;
  int32_t keepNumber = NodeCopyNumber;
  // Works from the last node to the first, so those already marked are the ones after i. With
  // nodes 3, 7 and 9, a failure at 7 puts 9 back.
  for (size_t i = nodes.size(); i-- > 0;) {
    NodeCopy = old[i];
    // Only the key bytes change; the record position and links stay in the node.
    NodeCopy.replace(0, Header.KeySize, DeletedKey(Header.KeySize));
    SeekNode(nodes[i]);
    if (!WriteKeyRecord(NodeCopy)) {
      // Put back the keys already marked.
      for (size_t j = i + 1; j < nodes.size(); ++j) KeyFile().WriteAt(
          Header.HeaderLength + static_cast<int64_t>(nodes[j] - 1) * Header.NodeSize, old[j].data(), old[j].size());
      NodeCopy = keep;
      NodeCopyNumber = keepNumber;
      return false;
    }
  }
  // NodeCopy served as the buffer for the marks, so the user's selection is put back, unless it
  // was among the deleted nodes.
  NodeCopy = keep;
  NodeCopyNumber = keepNumber;
  if (std::binary_search(nodes.begin(), nodes.end(), keepNumber)) NodeCopyNumber = 0;
  return Rebalance();
}

bool tKeyClass::DeleteSelectedRecord() {
  if (NodeCopyNumber == 0) return false;
  int32_t node = NodeCopyNumber;
  return DeleteNodes({node});
}

int32_t tKeyClass::ReFindKey(const std::string& keyText) {
  // Takes the key as the user sees it, treats capitals as DisplayText does and encodes it for the
  // search. Returns a node number for SelectNode, or 0 when there is no such key.
  std::string text = TrimControls(keyText);
  if (!Template.KeyFileFlag) text = UpperAscii(text);
  if (!FindKey(EncodeKey(text, Header))) return 0;
  return NodeNumberOf(IndexEngine.LastNodePosition);
}

// ---- technical information -------------------------------------------------------------

std::string tKeyClass::NodeListing() {
  // Starts with the heading line, so a file without keys still gives text. An empty result
  // therefore means that a read failed, which is how WriteTechnicalInformation tests it.
  std::string out = Padded(" Key", Header.KeySize) + "    #" + "    Location" + "   Prior" + "    Next" + "\r\n";
  int32_t n = Header.NumberOfKeys;
  size_t ns = Header.NodeSize, ks = Header.KeySize;
  std::vector<uint8_t> buf;
  // Links are printed as node numbers, to be followed by eye in the # column, while Location is
  // the raw file position.
  auto link = [&](int32_t p) { return p <= 0 ? std::string("       0") : FormatPictureText("BBBB,BBB", NodeNumberOf(p)); };
  for (int32_t first = 0; first < n;) {
    int32_t k = std::min<int32_t>(n - first, static_cast<int32_t>(kReadChunk / ns));
    buf.resize(static_cast<size_t>(k) * ns);
    if (!ReadExact(KeyFile(), Header.HeaderLength + static_cast<int64_t>(first) * ns, buf.data(), buf.size()))
      return std::string();
    for (int32_t i = 0; i < k; ++i) {
      const uint8_t* p = buf.data() + static_cast<size_t>(i) * ns;
      out.append(reinterpret_cast<const char*>(p), ks);
      out += FormatPictureText("BBB,BBB,BBB", first + i + 1);
      out += FormatPictureText("BBBB,BBB,BBB", GetInt32LE(p + ks));
      out += link(GetInt32LE(p + ks + 4));
      out += link(GetInt32LE(p + ks + 8));
      out += "\r\n";
    }
    first += k;
  }
  return out;
}

bool tKeyClass::WriteTechnicalInformation() {
  if (!IsOpen()) return false;
  std::string text = NodeListing();
  if (text.empty()) return false;
  std::string path = platform::ToPosixPath(TechnicalInformationFileName());
  if (int err = WriteOutputFile(path, text); err != 0) {
    std::string args = path + "~" + std::strerror(err);
    Log.WriteMessage(GetErrorText(kMsgWriteFailed, args));
    ReportError(false, kMsgWriteFailed, 0, args);
    return false;
  }
  return true;
}

std::vector<std::pair<std::string, std::string>> tKeyClass::HeaderFacts() {
  // This is the key file's name when there are two files. The file size further down is that of
  // the data file.
  std::string file = keyName_;
  size_t slash = file.find_last_of("/\\:");
  if (slash != std::string::npos) file = file.substr(slash + 1);
  auto big = [](int64_t v) { return FormatPictureText("ZZZ,ZZZ,ZZZ", static_cast<double>(v)); };
  return {
      {"File", file},
      {"Version", Header.Version},
      {"Key Size", std::to_string(Header.KeySize)},
      {"Total Key Size", std::to_string(Header.NodeSize)},
      {"Number of Keys", big(Header.NumberOfKeys)},
      {"Binary Tree Top", std::to_string(NodeNumberOf(Header.TreeTop))},
      {"Number Deleted", std::to_string(Header.NumberDeleted)},
      {"Record Size", big(recordLength_)},
      {"Last Key Location", big(Header.LastKeyLocation)},
      {"Last Data Location", big(Header.LastDataLocation)},
      {"Size of File Definition", std::to_string(Header.HeaderLength)},
      {"File Size", big(data_.Size())},
  };
}

// ---- an empty file in place of the open one -------------------------------------------------

bool tKeyClass::CreateNewFile(bool& endProgram) {
  // Set to true only when the type may not be created from here; in the other failures the caller
  // can carry on.
  endProgram = false;
  if (!IsOpen()) return false;
  std::string type = UpperAscii(FileType());
  tNewFileKind kind = NewFileKindOf(type);
  if (!kind.Refusal.empty()) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, "", kind.Refusal);
    endProgram = true;
    return false;
  }
  if (kind.Kind == 0) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "There is no kind of file of type " + type + " to create: the file is left as it is.");
    return false;
  }
  if (!CanWrite()) {
    ReportError(false, kMsgNotOpenForOutput, 0, data_.Name());
    return false;
  }
  uint8_t keyLength = Header.KeySize;
  if (keyLength == 0) keyLength = kind.KeyLength ? kind.KeyLength : static_cast<uint8_t>(Header.NodeSize - kNodeOverhead);
  uint16_t recordLength = recordLength_;
  std::string version = Header.Version;
  // This kind has fixed sizes and a fixed version. The others keep the key length, record length
  // and version of the file being replaced.
  if (kind.Kind == 11) {
    keyLength = 28;
    recordLength = 700;
    version = "000a";
  }
  bool external = kind.Kind == 1 || kind.Kind == 2 || kind.Kind == 3 || kind.Kind == 11;

  // The new file is made beside the open one, then its bytes replace it.
  std::string dataPath = data_.Path();
  std::string folder = ".";
  // A file directly below the root has its slash at 0, where cutting the path would leave an empty
  // folder name.
  if (size_t slash = dataPath.rfind('/'); slash != std::string::npos) folder = slash == 0 ? "/" : dataPath.substr(0, slash);
  if (folder[0] != '/') {
    char* real = ::realpath(folder.c_str(), nullptr);
    if (real) {
      // realpath allocates its result, which must be freed here. If it fails, the relative folder
      // is used as it is.
      folder = real;
      std::free(real);
    }
  }
  std::string pattern = folder + "/.vtxx00-new-XXXXXX";
  // mkdtemp writes the chosen name over the X characters, so it needs a buffer of its own that can
  // be changed and ends in NUL.
  std::vector<char> dir(pattern.begin(), pattern.end());
  dir.push_back('\0');
  if (!::mkdtemp(dir.data())) {
    ReportWriteFailure(data_, errno);
    return false;
  }
  std::string scratch = dir.data();
  bool made;
  {
    // The handles and header live only in this block, so they are gone before the new files are
    // read back.
    tIdxFile newData, newKeys;
    tIndexHeader h;
    std::string where = "C:" + scratch + "/";
    made = external ? CreateEmptyExternalFile(newData, newKeys, h, type, where, keyLength, recordLength, version,
                                              kind.Description)
                    : ::CreateNewFile(newData, h, type, where, keyLength, recordLength, version, kind.Description);
  }
  std::string newDataBytes, newKeyBytes;
  auto slurp = [](const std::string& path, std::string& bytes) {
    tIdxFile f;
    if (f.Open(path, false) != 0) return false;
    int64_t size = f.Size();
    bytes.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    // True only if the whole file was read; a part of it must not replace the open file.
    return f.ReadAt(0, bytes.data(), bytes.size()) == size;
  };
  if (made) made = slurp(scratch + "/" + type, newDataBytes) && (!external || slurp(scratch + "/" + type + ".idx", newKeyBytes));
  // Removed whether or not the making worked, since rmdir takes only an empty folder. The new
  // bytes are in memory by now.
  platform::RemoveFile(scratch + "/" + type);
  platform::RemoveFile(scratch + "/" + type + ".idx");
  ::rmdir(scratch.c_str());
  if (!made) return false;

  std::string keyPath = external ? (twoFiles_ ? keys_.Path() : dataPath + ".idx") : std::string();
  // The name and template facts are kept in copies, as the file is closed and opened again below.
  std::string name = dataName_;
  tTemplateFacts facts = Template;
  int err = 0;
  {
    // The lock covers the exchange alone. It ends with this block, before OpenFile, which tests
    // for itself whether the file is in use.
    tWriteHold hold(*this);
    if (!hold.Held()) return false;
    CloseFiles();
    // The key file is written first; if that fails, the data file is not touched.
    if (external) err = WriteOutputFile(keyPath, newKeyBytes);
    if (err == 0) err = WriteOutputFile(dataPath, newDataBytes);
  }
  if (err != 0) {
    std::string args = dataPath + "~" + std::strerror(err);
    Log.WriteMessage(GetErrorText(kMsgWriteFailed, args));
    ReportError(false, kMsgWriteFailed, 0, args);
  }
  Template = facts;
  // Where the keys go to a file of their own the flag must be set before opening, so that OpenFile
  // looks for the ".idx" file.
  Template.KeyFileFlag = external || facts.KeyFileFlag;
  // The file is opened again even after a failed write, so the object is not left closed; the
  // result is true only if both steps worked.
  bool opened = OpenFile(name);
  return err == 0 && opened;
}
