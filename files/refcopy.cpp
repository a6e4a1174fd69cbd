// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

#include <algorithm>
#include <cstring>

#include "core/runlog.h"
#include "files/idxformat.h"
#include "files/porecord.h"

tFileSnapshot tFileSnapshot::Of(tIdxFile& file) {
  tFileSnapshot s;
  if (!file.IsOpen()) return s;
  s.Size = file.Size();
  s.ChangeTime = file.ChangeTimeNs();
  if (s.Size < 0 || s.ChangeTime < 0) return tFileSnapshot{};
  s.Writes = file.WriteCount();
  s.Valid = true;
  return s;
}

namespace {
// More distinct keys than a reference file holds: past it the records
// found are not held (the searches go to the file).
constexpr size_t kMostHeldRecords = 4096;
// The table's entries when the first record is held.
constexpr size_t kFirstTableSize = 64;

// A hash of a key's bytes (the keys are short): its first and last eight
// bytes (overlapping in a key shorter than sixteen; fewer bytes read one by
// one), with its length, mixed so that the top bits serve as the entry.
[[gnu::always_inline]] inline uint64_t KeyHash(const std::string& key) {
  const size_t n = key.size();
  const char* p = key.data();
  uint64_t first = 0, last = 0;
  if (n >= 8) {
    std::memcpy(&first, p, 8);
    std::memcpy(&last, p + n - 8, 8);
    // The bytes between the first and the last eight.
    for (size_t at = 8; at + 8 < n; at += 8) {
      uint64_t word;
      std::memcpy(&word, p + at, 8);
      first = (first ^ word) * 0x100000001B3ULL;
    }
  } else {
    for (size_t at = 0; at < n; ++at) first = (first << 8) | static_cast<uint8_t>(p[at]);
  }
  uint64_t h = (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL) ^ n;
  h ^= h >> 31;
  return h * 0x94D049BB133111EBULL;
}

// The table's entry for a hash, the table of `size` entries (a power of two).
size_t EntryOf(uint64_t hash, size_t size) {
  return static_cast<size_t>(hash >> 40) & (size - 1);
}

// The engine's state as a held search left it, the node's key in the
// room `to` has. Field by field: a field added to the node or the state
// must be taken here too (the sizes below catch most).
void TakeEngineState(tIndexEngineState& to, const tIndexEngineState& from) {
  static_assert(sizeof(tIndexNode) == sizeof(std::string) + 3 * sizeof(int32_t) + 4,
                "every field of the node is taken below");
  static_assert(sizeof(tIndexEngineState) == sizeof(tIndexNode) + 16, "every field of the state is taken below");
  inforce::AssignText(to.CurrentNode.Key, from.CurrentNode.Key);
  to.CurrentNode.DataPosition = from.CurrentNode.DataPosition;
  to.CurrentNode.LeftLink = from.CurrentNode.LeftLink;
  to.CurrentNode.RightLink = from.CurrentNode.RightLink;
  to.Found = from.Found;
  to.LastDataPosition = from.LastDataPosition;
  to.LastNodePosition = from.LastNodePosition;
  to.BadReads = from.BadReads;
  to.CacheDepthReached = from.CacheDepthReached;
}
}  // namespace

// tFileSnapshot::Of a file open and read from memory, asked of its held
// bytes where they tell it (asked on every search a held record may answer).
tFileSnapshot tHeldRecords::OfHeld(tIdxFile& data) {
  const tHeldFile& held = *data.HeldBytes();
  if (held.ChangeTime < 0) return tFileSnapshot::Of(data);
  tFileSnapshot s;
  s.Size = static_cast<int64_t>(held.Bytes().size());
  s.ChangeTime = held.ChangeTime;
  s.Writes = data.WriteCount();
  s.Valid = true;
  return s;
}

void tHeldRecords::Forget() {
  ++generation_;
  records_.clear();
  std::fill(table_.begin(), table_.end(), 0u);
}

void tHeldRecords::Drop() {
  Forget();
  snapshot_ = tFileSnapshot{};
  path_.clear();
}

// Asked on every search: kept in line with its callers.
[[gnu::always_inline]] inline const tHeldRecords::tHeld* tHeldRecords::Held(const std::string& key) {
  if (records_.empty()) return nullptr;
  // The record given last is mostly the one asked for again.
  if (last_ < records_.size() && inforce::SameChars(records_[last_].Key, key)) return &records_[last_];
  const size_t mask = table_.size() - 1;
  for (size_t e = EntryOf(KeyHash(key), table_.size());; e = (e + 1) & mask) {
    const uint32_t i = table_[e];
    if (i == 0) return nullptr;
    const tHeld& held = records_[i - 1];
    if (inforce::SameChars(held.Key, key)) {
      last_ = i - 1;
      return &held;
    }
  }
}

void tHeldRecords::Hold(tHeld&& held) {
  records_.push_back(std::move(held));
  if (records_.size() * 2 > table_.size()) {
    // Made again at twice the size (all indexes placed anew).
    table_.assign(std::max(kFirstTableSize, table_.size() * 2), 0u);
    const size_t mask = table_.size() - 1;
    for (size_t i = 0; i < records_.size(); ++i) {
      size_t e = EntryOf(KeyHash(records_[i].Key), table_.size());
      while (table_[e] != 0) e = (e + 1) & mask;
      table_[e] = static_cast<uint32_t>(i + 1);
    }
    return;
  }
  const size_t mask = table_.size() - 1;
  size_t e = EntryOf(KeyHash(records_.back().Key), table_.size());
  while (table_[e] != 0) e = (e + 1) & mask;
  table_[e] = static_cast<uint32_t>(records_.size());
}

// Asked on every search: kept in line with its callers, the rest of the
// check (Renew) made only when the file changed.
[[gnu::always_inline]] inline bool tHeldRecords::Serve(tIndexFilesClass& file) {
  tIdxFile& data = file.DataFile();
  if (!data.IsOpen() || !data.Held() || data.CanWrite()) {
    if (!records_.empty() || snapshot_.Valid) Drop();
    return false;
  }
  // The file unchanged as its held bytes tell it (OfHeld's snapshot, the
  // same as kept) and the header and path as kept: nothing more to ask.
  const tHeldFile& bytes = *data.HeldBytes();
  const tIndexHeader& h = file.Header;
  if (bytes.ChangeTime >= 0 && snapshot_.Valid && bytes.ChangeTime == snapshot_.ChangeTime &&
      static_cast<int64_t>(bytes.Bytes().size()) == snapshot_.Size && data.WriteCount() == snapshot_.Writes &&
      data.SharedWriteCount() == sharedWrites_ && h.NumberOfKeys == numberOfKeys_ && h.TreeTop == treeTop_ &&
      h.KeySize == keySize_ && h.RecordLength == recordLength_ && inforce::SameChars(file.Path(), path_))
    return true;
  return Renew(file);
}

bool tHeldRecords::Renew(tIndexFilesClass& file) {
  tIdxFile& data = file.DataFile();
  const tFileSnapshot now = OfHeld(data);
  const tIndexHeader& h = file.Header;
  if (!(now == snapshot_) || data.SharedWriteCount() != sharedWrites_ || h.NumberOfKeys != numberOfKeys_ ||
      h.TreeTop != treeTop_ || h.KeySize != keySize_ || h.RecordLength != recordLength_ ||
      !inforce::SameChars(file.Path(), path_)) {
    Forget();
    snapshot_ = now;
    sharedWrites_ = data.SharedWriteCount();
    path_ = file.Path();
    numberOfKeys_ = h.NumberOfKeys;
    treeTop_ = h.TreeTop;
    keySize_ = h.KeySize;
    recordLength_ = h.RecordLength;
  }
  return now.Valid;
}

bool tHeldRecords::Find(tIndexFilesClass& file, const std::string& key, std::string& record, size_t* heldAt) {
  if (heldAt) *heldAt = kNotHeld;
  // A traced search shows the engine's own lines: it goes to the file.
  const bool serve = !ProcedureNamesShown() && Serve(file);
  if (serve) {
    if (const tHeld* held = Held(key)) {
      // The search sets all of the engine's state but the depth a cached
      // search reached.
      const uint8_t depth = IndexEngine.CacheDepthReached;
      TakeEngineState(IndexEngine, held->Engine);
      IndexEngine.CacheDepthReached = depth;
      inforce::AssignText(record, held->Stored);
      inforce::AssignText(file.BeforeImage, held->Stored);
      file.NotFound = false;
      // The change stamp decoded as DecodeChangeStamp decodes it.
      if (held->Stored.size() >= kChangeStampSize)
        std::memcpy(file.StampBytes.data(), held->Stored.data() + (held->Stored.size() - kChangeStampSize),
                    kChangeStampSize);
      else
        file.StampBytes.fill(0);
      file.DataFile().Seek(held->Position);
      if (heldAt) *heldAt = static_cast<size_t>(held - records_.data());
      return true;
    }
  }
  return FindInFile(file, key, record, serve, heldAt);
}

bool tHeldRecords::FindInFile(tIndexFilesClass& file, const std::string& key, std::string& record, bool hold,
                              size_t* heldAt) {
  const bool found = file.FindRecord(key, record);
  if (hold && found && IndexEngine.BadReads == 0 && records_.size() < kMostHeldRecords) {
    Hold(tHeld{key, record, IndexEngine, file.DataFile().Position()});
    if (heldAt) *heldAt = records_.size() - 1;
  }
  return found;
}

const std::string* tHeldRecords::Peek(tIndexFilesClass& file, const std::string& key, size_t* heldAt) {
  if (heldAt) *heldAt = kNotHeld;
  if (ProcedureNamesShown() || !Serve(file)) return nullptr;
  const tHeld* held = Held(key);
  if (!held) return nullptr;
  if (heldAt) *heldAt = static_cast<size_t>(held - records_.data());
  return &held->Stored;
}

namespace {
bool ServedFromMemory(tIdxFile& data) { return data.IsOpen() && data.Held() && !data.CanWrite(); }

bool SameSegments(const std::array<tKeySegment, 5>& a, const std::array<tKeySegment, 5>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Kind != b[i].Kind || a[i].Width != b[i].Width || a[i].Position != b[i].Position) return false;
  return true;
}

// Every field, the bytes and what was unpacked from them.
bool SameHeader(const tIndexHeader& a, const tIndexHeader& b) {
  return a.Image == b.Image && a.NumberOfKeys == b.NumberOfKeys && a.TreeTop == b.TreeTop &&
         a.NumberDeleted == b.NumberDeleted && a.KeySize == b.KeySize && a.NodeSize == b.NodeSize &&
         a.AppendFlag == b.AppendFlag && a.KeyMode == b.KeyMode && a.LastDataLocation == b.LastDataLocation &&
         a.LastKeyLocation == b.LastKeyLocation && a.KeyFileMarker == b.KeyFileMarker &&
         a.ExternalKeyFile == b.ExternalKeyFile && a.FileType == b.FileType && a.HeaderLength == b.HeaderLength &&
         a.Version == b.Version && a.KeySizeLessCount == b.KeySizeLessCount && a.Count == b.Count &&
         a.FoldedLength == b.FoldedLength && a.CheckCharacters == b.CheckCharacters &&
         a.NodeOverhead == b.NodeOverhead && a.TextLength == b.TextLength && SameSegments(a.Segments, b.Segments) &&
         a.RecordLength == b.RecordLength && a.Reserved == b.Reserved;
}
}  // namespace

bool tKeptHeader::Holds(tIndexFilesClass& file) const {
  if (!snapshot_.Valid) return false;
  tIdxFile& data = file.DataFile();
  return ServedFromMemory(data) && data.SharedWriteCount() == sharedWrites_ && SameHeader(file.Header, header_) &&
         tFileSnapshot::Of(data) == snapshot_ && file.Path() == path_;
}

void tKeptHeader::Keep(tIndexFilesClass& file) {
  Drop();
  tIdxFile& data = file.DataFile();
  if (!ServedFromMemory(data) || !HeaderIsValid(file.Header)) return;
  snapshot_ = tFileSnapshot::Of(data);
  sharedWrites_ = data.SharedWriteCount();
  path_ = file.Path();
  header_ = file.Header;
}
