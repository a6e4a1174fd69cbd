// Snapshot of a reference file for its in-memory copy.
#include "files/refcopy.h"

#include "core/runlog.h"
#include "files/idxformat.h"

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
}  // namespace

void tHeldRecords::Drop() {
  records_.clear();
  snapshot_ = tFileSnapshot{};
  path_.clear();
}

bool tHeldRecords::Serve(tIndexFilesClass& file) {
  tIdxFile& data = file.DataFile();
  if (!data.IsOpen() || !data.Held() || data.CanWrite()) {
    if (!records_.empty() || snapshot_.Valid) Drop();
    return false;
  }
  const tFileSnapshot now = tFileSnapshot::Of(data);
  const tIndexHeader& h = file.Header;
  if (!(now == snapshot_) || data.SharedWriteCount() != sharedWrites_ || file.Path() != path_ ||
      h.NumberOfKeys != numberOfKeys_ || h.TreeTop != treeTop_ || h.KeySize != keySize_ ||
      h.RecordLength != recordLength_) {
    records_.clear();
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

bool tHeldRecords::Find(tIndexFilesClass& file, const std::string& key, std::string& record) {
  // A traced search shows the engine's own lines: it goes to the file.
  const bool serve = !ProcedureNamesShown() && Serve(file);
  if (serve) {
    auto it = records_.find(key);
    if (it != records_.end()) {
      const tHeld& held = it->second;
      // The search sets all of the engine's state but the depth a cached
      // search reached.
      const uint8_t depth = IndexEngine.CacheDepthReached;
      IndexEngine = held.Engine;
      IndexEngine.CacheDepthReached = depth;
      record = held.Stored;
      file.BeforeImage = held.Stored;
      file.NotFound = false;
      file.DecodeChangeStamp(record);
      file.DataFile().Seek(held.Position);
      return true;
    }
  }
  const bool found = file.FindRecord(key, record);
  if (serve && found && IndexEngine.BadReads == 0 && records_.size() < kMostHeldRecords)
    records_.emplace(key, tHeld{record, IndexEngine, file.DataFile().Position()});
  return found;
}

const std::string* tHeldRecords::Peek(tIndexFilesClass& file, const std::string& key) {
  if (ProcedureNamesShown() || !Serve(file)) return nullptr;
  const auto it = records_.find(key);
  return it == records_.end() ? nullptr : &it->second.Stored;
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
