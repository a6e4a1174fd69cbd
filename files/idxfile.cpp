#include "files/idxfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "files/idxnodeindex.h"

namespace {

using tFileKey = std::pair<uint64_t, uint64_t>;

// Never destroyed: global file objects close their files after the end of main.
std::map<tFileKey, std::weak_ptr<tSharedFile>>& SharedFiles() {
  static auto* files = new std::map<tFileKey, std::weak_ptr<tSharedFile>>;
  return *files;
}

tFileKey KeyOf(const platform::tFileIdentity& id) { return {id.Device, id.Inode}; }

std::shared_ptr<tSharedFile> SharedOf(const platform::tFileIdentity& id) {
  if (!id.Valid) return std::make_shared<tSharedFile>();
  auto& files = SharedFiles();
  std::weak_ptr<tSharedFile>& slot = files[KeyOf(id)];
  std::shared_ptr<tSharedFile> shared = slot.lock();
  if (!shared) {
    shared = std::make_shared<tSharedFile>();
    slot = shared;
  }
  return shared;
}

size_t g_heldBytes = 0;
size_t g_heldBudget = kDefaultHeldFileBudget;
bool g_heldBudgetSet = false;

}  // namespace

// ---- Held files ---------------------------------------------------------------------

tHeldFile::tHeldFile(std::string bytes, platform::tFileIdentity identity, int64_t changeTime)
    : Identity(identity), ChangeTime(changeTime), bytes_(std::move(bytes)), charged_(bytes_.capacity()) {
  g_heldBytes += charged_;
}

tHeldFile::~tHeldFile() { g_heldBytes -= charged_; }

void tHeldFile::Write(int64_t position, const void* buffer, size_t n) {
  ChangeTime = -1;
  if (!buffer) {
    bytes_.clear();
    return;
  }
  const size_t at = static_cast<size_t>(position);
  if (at + n > bytes_.size()) bytes_.resize(at + n, '\0');
  std::memcpy(bytes_.data() + at, buffer, n);
  g_heldBytes = g_heldBytes - charged_ + bytes_.capacity();
  charged_ = bytes_.capacity();
}

void SetHeldFileBudget(size_t bytes) {
  g_heldBudgetSet = true;
  g_heldBudget = bytes;
}

size_t HeldFileBudget() {
  if (!g_heldBudgetSet) {
    g_heldBudgetSet = true;
    if (const char* v = std::getenv("VT_HELD_FILES_MIB")) {
      char* end = nullptr;
      const unsigned long long mib = std::strtoull(v, &end, 10);
      if (end != v && *end == '\0' && mib <= (1ull << 30)) g_heldBudget = static_cast<size_t>(mib) << 20;
    }
  }
  return g_heldBudget;
}

size_t HeldFileMemory() { return g_heldBytes; }

// ---- The file -------------------------------------------------------------------------

tIdxFile::tIdxFile() = default;

tIdxFile::~tIdxFile() { Close(); }

int tIdxFile::Opened(const platform::tIoResult& r) {
  lastResult_ = r;
  lastError_ = r.Error;
  position_ = 0;
  path_ = file_.Path().empty() ? path_ : file_.Path();
  if (r.Ok()) shared_ = SharedOf(file_.Identity());
  return r.Error;
}

int tIdxFile::Open(const std::string& name, bool writeAccess) {
  Close();
  name_ = name;
  return Opened(file_.Open(name, writeAccess ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly));
}

int tIdxFile::Create(const std::string& name) {
  Close();
  name_ = name;
  const int err = Opened(file_.Open(name, platform::tOpenMode::CreateInPlace));
  if (err == 0) Written(0, nullptr, 0);  // emptied: what others hold of it is gone
  return err;
}

int tIdxFile::Reopen(bool writeAccess) {
  if (path_.empty()) return ENOENT;
  std::string name = name_;
  std::string path = path_;
  Close();
  name_ = name;
  path_ = path;
  return Opened(file_.Open(path, writeAccess ? platform::tOpenMode::ReadWrite : platform::tOpenMode::ReadOnly));
}

void tIdxFile::ReleaseHeld() {
  if (held_ && shared_ && --shared_->holders == 0) shared_->held.reset();
  held_.reset();
}

void tIdxFile::Close() {
  // The engine's users flush with a report first (FlushIndexedFile); a
  // write that fails here follows a failure already reported.
  Flush();
  DropGathered();
  NodeIndex.reset();
  ReleaseHeld();
  if (shared_) {
    const platform::tFileIdentity id = file_.Identity();
    shared_.reset();
    if (id.Valid) {
      auto& files = SharedFiles();
      auto it = files.find(KeyOf(id));
      if (it != files.end() && it->second.expired()) files.erase(it);
    }
  }
  file_.Close();
}

bool tIdxFile::SameFileAs(const tIdxFile& other) const {
  if (this == &other) return true;
  if (!IsOpen() || !other.IsOpen()) return false;
  return file_.Identity() == other.file_.Identity();
}

int64_t tIdxFile::Size() const {
  if (!file_.IsOpen()) return -1;
  if (held_) return static_cast<int64_t>(held_->Bytes().size());
  FlushOthers();
  return std::max(file_.Size(), GatheredEnd());
}

bool tIdxFile::AtLeast(int64_t size) const {
  if (!file_.IsOpen()) return false;
  if (held_) return size <= static_cast<int64_t>(held_->Bytes().size());
  FlushOthers();
  return size <= GatheredEnd() || file_.AtLeast(size);
}

int64_t tIdxFile::ChangeTimeNs() const {
  if (!file_.IsOpen()) return -1;
  if (!held_) return file_.ChangeTimeNs();
  if (held_->ChangeTime < 0) held_->ChangeTime = file_.ChangeTimeNs();
  return held_->ChangeTime;
}


std::shared_ptr<tHeldFile> tIdxFile::HoldInMemory(const std::shared_ptr<tHeldFile>& kept) {
  ReleaseHeld();
  if (!file_.IsOpen() || !shared_) return nullptr;
  if (shared_->gatherer && !shared_->gatherer->Flush()) return nullptr;
  if (std::shared_ptr<tHeldFile> other = shared_->held.lock()) {
    held_ = std::move(other);
    ++shared_->holders;
    return held_;
  }
  const int64_t size = file_.Size();
  if (size < 0) return nullptr;
  const platform::tFileIdentity id = file_.Identity();
  if (kept && kept->Identity == id && static_cast<int64_t>(kept->Bytes().size()) == size && kept->ChangeTime >= 0 &&
      kept->ChangeTime == file_.ChangeTimeNs()) {
    held_ = kept;
  } else {
    if (HeldFileMemory() + static_cast<size_t>(size) > HeldFileBudget()) return nullptr;
    const int64_t changeTime = file_.ChangeTimeNs();
    std::string bytes(static_cast<size_t>(size), '\0');
    size_t got = 0;
    if (changeTime < 0 || !file_.ReadAt(0, bytes.data(), bytes.size(), got).Ok()) return nullptr;
    bytes.resize(got);
    held_ = std::make_shared<tHeldFile>(std::move(bytes), id, changeTime);
  }
  shared_->held = held_;
  ++shared_->holders;
  return held_;
}

void tIdxFile::Written(int64_t position, const void* buffer, size_t n) {
  if (!shared_) return;
  ++shared_->writes;
  // No object holds the file (the held bytes go with the last holder).
  if (shared_->holders == 0) return;
  if (std::shared_ptr<tHeldFile> held = shared_->held.lock()) held->Write(position, buffer, n);
}

int64_t tIdxFile::ReadAt(int64_t position, void* buffer, size_t n) {
  ++readCount_;
  FlushOthers();
  if (held_ && position >= 0) {
    const std::string& bytes = held_->Bytes();
    if (position >= static_cast<int64_t>(bytes.size())) return 0;
    const size_t got = std::min(n, bytes.size() - static_cast<size_t>(position));
    std::memcpy(buffer, bytes.data() + position, got);
    return static_cast<int64_t>(got);
  }
  // No gathered run touches the bytes read (those read whole from the
  // disk then need nothing laid over them).
  bool apart = false;
  if (!gathered_.empty()) {
    // Bytes gathered and not written yet are read from memory alone.
    const int64_t end = position + static_cast<int64_t>(n);
    auto run = gathered_.upper_bound(position);
    apart = position >= 0 && (run == gathered_.end() || run->first >= end);
    if (run != gathered_.begin() && position >= 0) {
      --run;
      const int64_t runEnd = run->first + static_cast<int64_t>(run->second.size());
      if (runEnd >= end) {
        std::memcpy(buffer, run->second.data() + (position - run->first), n);
        return static_cast<int64_t>(n);
      }
      apart = apart && runEnd <= position;
    }
  }
  size_t got = 0;
  platform::tIoResult r = ReadFromDisk(position, static_cast<uint8_t*>(buffer), n, got);
  if (!r.Ok()) {
    lastResult_ = r;
    lastError_ = r.Error;
    return -1;
  }
  if (!gathered_.empty() && !(apart && got == n)) got = Overlay(position, static_cast<uint8_t*>(buffer), n, got);
  return static_cast<int64_t>(got);
}

platform::tIoResult tIdxFile::ReadFromDisk(int64_t position, uint8_t* buffer, size_t n, size_t& got) {
  if (!gather_ || position < 0) return file_.ReadAt(position, buffer, n, got);
  if (ahead_.Holding() && aheadWrites_ != SharedWriteCount()) ahead_.Drop();
  const platform::tIoResult r = ahead_.Read(file_, position, buffer, n, got);
  aheadWrites_ = SharedWriteCount();
  return r;
}

void tIdxFile::WrittenHere(int64_t position, const void* buffer, size_t n, bool toDisk) {
  // Another object's write since the read ahead leaves it stale.
  const bool current = aheadWrites_ == SharedWriteCount();
  Written(position, buffer, n);
  if (!current) {
    ahead_.Drop();
    return;
  }
  if (toDisk) ahead_.Written(position, buffer, n);
  aheadWrites_ = SharedWriteCount();
}

bool tIdxFile::WriteAt(int64_t position, const void* buffer, size_t n) {
  if (!CanWrite() || position < 0) {
    lastError_ = EBADF;
    return false;
  }
  ++writeCount_;
  if (shared_ && shared_->gatherer && shared_->gatherer != this) FlushOthers();
  if (gather_) {
    if (!GatherInPlace(position, static_cast<const uint8_t*>(buffer), n))
      Gather(position, static_cast<const uint8_t*>(buffer), n);
    // WrittenHere when no object holds the file's bytes and what was read
    // ahead is current (the write of an engine's month, record after
    // record): the write is counted, and nothing else changes.
    if (shared_ && shared_->holders == 0 && aheadWrites_ == shared_->writes)
      aheadWrites_ = ++shared_->writes;
    else
      WrittenHere(position, buffer, n, false);
    return gatheredBytes_ <= kGatherLimit || Flush();
  }
  platform::tIoResult r = file_.WriteAt(position, buffer, n);
  if (!r.Ok()) {
    lastResult_ = r;
    lastError_ = r.Error;
    return false;
  }
  WrittenHere(position, buffer, n, true);
  return true;
}

bool tIdxFile::RewriteGathered(int64_t position, const void* buffer, size_t n) {
  // Gathered bytes are this object's own while it is the file's gatherer;
  // another object's write would have flushed them first.
  if (gathered_.empty() || !shared_ || shared_->gatherer != this || shared_->holders != 0 ||
      aheadWrites_ != shared_->writes || gatheredBytes_ > kGatherLimit || !CanWrite() || position < 0)
    return false;
  std::string& run = gathered_.begin()->second;
  const int64_t start = gathered_.begin()->first;
  if (position < start || position + static_cast<int64_t>(n) > start + static_cast<int64_t>(run.size())) return false;
  ++writeCount_;
  std::memcpy(run.data() + (position - start), buffer, n);
  aheadWrites_ = ++shared_->writes;  // as WriteAt counts a gathered write
  return true;
}

int64_t tIdxFile::Read(void* buffer, size_t n) {
  int64_t r = ReadAt(position_, buffer, n);
  if (r > 0) position_ += r;
  return r;
}

bool tIdxFile::Write(const void* buffer, size_t n) {
  if (!WriteAt(position_, buffer, n)) return false;
  position_ += static_cast<int64_t>(n);
  return true;
}

// ---- Gathered writes -------------------------------------------------------------------

void tIdxFile::FlushOthers() const {
  if (shared_ && shared_->gatherer && shared_->gatherer != this) shared_->gatherer->Flush();
}

void tIdxFile::Gather(int64_t position, const uint8_t* bytes, size_t n) {
  if (n == 0) return;
  const int64_t end = position + static_cast<int64_t>(n);
  // Within or at the end of one run (a record added after the last, a
  // header written again): changed in place.
  auto inPlace = [&](tRuns::iterator first) {
    std::string& run = first->second;
    const size_t at = static_cast<size_t>(position - first->first);
    const size_t had = run.size();
    // What lies past the run's end is appended, not zero-filled first.
    const size_t inside = std::min(n, had - at);
    std::memcpy(run.data() + at, bytes, inside);
    if (inside < n) {
      RoomFor(run, n - inside);
      run.append(reinterpret_cast<const char*>(bytes) + inside, n - inside);
    }
    gatheredBytes_ += run.size() - had;
  };
  // A run the write starts inside of or at the end of, and that it ends
  // before the next run of: the runs lie apart, so it is the one run the
  // write touches (what the search below finds). Tried first: the run last
  // written, the one after it (a record added after the header was
  // written), the first (the header).
  auto alone = [&](tRuns::iterator run) {
    if (run == gathered_.end() || run->first > position ||
        position > run->first + static_cast<int64_t>(run->second.size()))
      return false;
    const auto next = std::next(run);
    if (next != gathered_.end() && next->first <= end) return false;
    inPlace(run);
    NoteLastRun(Bridge(run));
    if (shared_) shared_->gatherer = this;
    return true;
  };
  if (lastRun_ != gathered_.end() && (alone(lastRun_) || alone(std::next(lastRun_)))) return;
  if (alone(gathered_.begin())) return;
  // The first run that touches [position, end): the last one starting at or
  // before it, when it reaches it, else the next.
  auto first = gathered_.upper_bound(position);
  if (first != gathered_.begin()) {
    auto before = std::prev(first);
    if (before->first + static_cast<int64_t>(before->second.size()) >= position) first = before;
  }
  auto last = first;
  while (last != gathered_.end() && last->first <= end) ++last;
  tRuns::iterator joined = first;
  if (first != gathered_.end() && first->first <= position && std::next(first) == last) {
    inPlace(first);
  } else {
    // Runs joined into one.
    const int64_t start = first != last ? std::min(first->first, position) : position;
    int64_t stop = end;
    for (auto it = first; it != last; ++it) stop = std::max(stop, it->first + static_cast<int64_t>(it->second.size()));
    std::string run(static_cast<size_t>(stop - start), '\0');
    for (auto it = first; it != last; ++it) {
      std::memcpy(run.data() + (it->first - start), it->second.data(), it->second.size());
      gatheredBytes_ -= it->second.size();
    }
    std::memcpy(run.data() + (position - start), bytes, n);
    gathered_.erase(first, last);
    gatheredBytes_ += run.size();
    joined = gathered_.emplace(start, std::move(run)).first;
  }
  NoteLastRun(Bridge(joined));
  if (shared_) shared_->gatherer = this;
}

void tIdxFile::NoteLastRun(tRuns::iterator run) {
  lastRun_ = run;
  lastRunNext_ = std::numeric_limits<int64_t>::max();
  lastRunPrevEnd_ = -1;
  if (run == gathered_.end()) return;
  if (const auto next = std::next(run); next != gathered_.end()) lastRunNext_ = next->first;
  if (run != gathered_.begin()) {
    const auto before = std::prev(run);
    lastRunPrevEnd_ = before->first + static_cast<int64_t>(before->second.size());
  }
}

bool tIdxFile::GatherInPlace(int64_t position, const uint8_t* bytes, size_t n) {
  if (n == 0 || gathered_.empty()) return false;
  constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
  const int64_t end = position + static_cast<int64_t>(n);
  // Grows `run` in place when the write lies inside it or at its end,
  // before the next run (at `next`), and Bridge would join it with no
  // neighbour (the one before it ends at `prevEnd`, -1 for none).
  auto into = [&](tRuns::iterator run, int64_t next, int64_t prevEnd) {
    std::string& bytesOf = run->second;
    const int64_t start = run->first;
    const size_t had = bytesOf.size();
    const int64_t runEnd = start + static_cast<int64_t>(had);
    if (position < start || position > runEnd || end >= next) return false;
    constexpr int64_t bridge = static_cast<int64_t>(kBridgeBytes);
    if (ahead_.Holding() && aheadWrites_ == SharedWriteCount() &&
        ((prevEnd >= 0 && start - prevEnd <= bridge) || (next != kNone && next - std::max(end, runEnd) <= bridge)))
      return false;
    const size_t at = static_cast<size_t>(position - start);
    const size_t inside = std::min(n, had - at);
    std::memcpy(bytesOf.data() + at, bytes, inside);
    if (inside < n) {
      RoomFor(bytesOf, n - inside);
      bytesOf.append(reinterpret_cast<const char*>(bytes) + inside, n - inside);
      gatheredBytes_ += bytesOf.size() - had;
    }
    if (shared_) shared_->gatherer = this;
    return true;
  };
  if (lastRun_ != gathered_.end() && into(lastRun_, lastRunNext_, lastRunPrevEnd_)) return true;
  // The first run (the header, written after every key added) leaves
  // lastRun_ where it is: the next write mostly goes there again.
  const auto first = gathered_.begin();
  if (first == lastRun_ || position > first->first + static_cast<int64_t>(first->second.size())) return false;
  const auto second = std::next(first);
  if (!into(first, second == gathered_.end() ? kNone : second->first, -1)) return false;
  if (second == lastRun_) lastRunPrevEnd_ = first->first + static_cast<int64_t>(first->second.size());
  return true;
}

tIdxFile::tRuns::iterator tIdxFile::Bridge(tRuns::iterator run) {
  // What was read ahead is what the disk holds only while no other object
  // of the file wrote since; the bytes between two runs are no gathered
  // bytes, so the disk's are the file's.
  if (!ahead_.Holding() || aheadWrites_ != SharedWriteCount()) return run;
  auto join = [&](tRuns::iterator before, tRuns::iterator after) {
    const int64_t gapAt = before->first + static_cast<int64_t>(before->second.size());
    const size_t gap = static_cast<size_t>(after->first - gapAt);
    const char* between = gap <= kBridgeBytes ? ahead_.Held(gapAt, gap) : nullptr;
    if (!between) return false;
    RoomFor(before->second, gap + after->second.size());
    before->second.append(between, gap).append(after->second);
    gatheredBytes_ += gap;
    gathered_.erase(after);
    return true;
  };
  if (run != gathered_.begin()) {
    const auto before = std::prev(run);
    if (join(before, run)) run = before;
  }
  if (const auto next = std::next(run); next != gathered_.end()) join(run, next);
  return run;
}

void tIdxFile::RoomFor(std::string& run, size_t more) {
  const size_t need = run.size() + more;
  if (need <= run.capacity()) return;
  // Doubled while small; past kGrowWhole at once to what the gathered
  // bytes may reach before they are written: a run that grows record by
  // record to the limit is then copied once, not at every doubling.
  constexpr size_t kGrowWhole = size_t{64} << 10;
  run.reserve(need < kGrowWhole ? std::max(need, 2 * run.capacity()) : std::max(need, kGatherLimit + kGrowWhole));
}

int64_t tIdxFile::GatheredEnd() const {
  if (gathered_.empty()) return 0;
  const auto& last = *gathered_.rbegin();
  return last.first + static_cast<int64_t>(last.second.size());
}

size_t tIdxFile::Overlay(int64_t position, uint8_t* buffer, size_t n, size_t got) const {
  const int64_t end = position + static_cast<int64_t>(n);
  // The file reaches the end of the last run: what lies between the disk's
  // end and a run reads as the zeros the system fills a gap with.
  const int64_t known = std::min(end, std::max(position + static_cast<int64_t>(got), GatheredEnd()));
  if (known > position + static_cast<int64_t>(got)) {
    std::memset(buffer + got, 0, static_cast<size_t>(known - position) - got);
    got = static_cast<size_t>(known - position);
  }
  auto it = gathered_.upper_bound(position);
  if (it != gathered_.begin()) --it;
  for (; it != gathered_.end() && it->first < end; ++it) {
    const int64_t runEnd = it->first + static_cast<int64_t>(it->second.size());
    if (runEnd <= position) continue;
    const int64_t from = std::max(position, it->first), to = std::min(end, runEnd);
    std::memcpy(buffer + (from - position), it->second.data() + (from - it->first), static_cast<size_t>(to - from));
  }
  return got;
}

void tIdxFile::DropGathered() {
  if (shared_ && shared_->gatherer == this) shared_->gatherer = nullptr;
  gathered_.clear();
  lastRun_ = gathered_.end();
  gatheredBytes_ = 0;
  ahead_.Drop();  // it holds copies of the writes dropped
}

void tIdxFile::JoinNearRuns() {
  // The disk holds the file's bytes between the runs only while no other
  // object of the file has writes of its own waiting.
  if (shared_ && shared_->gatherer && shared_->gatherer != this) return;
  constexpr int64_t kBridge = static_cast<int64_t>(kBridgeBytes);
  constexpr int64_t kHeldBridge = static_cast<int64_t>(kHeldBridgeBytes);
  std::string span;
  for (auto first = gathered_.begin(); first != gathered_.end();) {
    // The runs from `first` up to `last`, each at most kBridgeBytes after
    // the one before (kHeldBridgeBytes when the key nodes held in memory
    // hold the bytes between) and starting where the disk's file has bytes
    // before it: the bytes between them are the disk's (the last run may
    // reach past the disk's end, as the nodes added at the end do).
    auto last = first;
    size_t runs = 1;
    for (auto next = std::next(last); next != gathered_.end(); last = next++, ++runs) {
      const int64_t end = last->first + static_cast<int64_t>(last->second.size());
      const int64_t gap = next->first - end;
      if ((gap > kBridge && (gap > kHeldBridge || !NodesHold(end, static_cast<size_t>(gap)))) ||
          (gap > 0 && !file_.AtLeast(next->first)))
        break;
    }
    const auto after = std::next(last);
    if (runs < 2) {
      first = after;
      continue;
    }
    const int64_t at = first->first;
    const size_t n = static_cast<size_t>(last->first + static_cast<int64_t>(last->second.size()) - at);
    // Only the bytes between the first run's start and the last one's are
    // read: the runs' bytes are laid over them.
    const int64_t readFrom = at + static_cast<int64_t>(first->second.size());
    const size_t toRead = static_cast<size_t>(last->first - readFrom);
    span.resize(n);
    // The bytes between the runs are taken from the key nodes held in
    // memory when they hold them all (two runs are then joined too), else
    // read from the disk.
    bool held = true;
    for (auto r = first; held && r != last; ++r) {
      const int64_t gapAt = r->first + static_cast<int64_t>(r->second.size());
      const auto next = std::next(r);
      held = HeldNodeBytes(gapAt, span.data() + (gapAt - at), static_cast<size_t>(next->first - gapAt));
    }
    size_t got = 0;
    // A failed or short read (the disk's file ends before) leaves the runs
    // to be written one by one.
    if (!held && (runs < kJoinedRuns || !file_.ReadAt(readFrom, span.data() + (readFrom - at), toRead, got).Ok() ||
                  got != toRead)) {
      first = after;
      continue;
    }
    size_t runBytes = 0;
    for (auto r = first; r != after; ++r) {
      std::memcpy(span.data() + (r->first - at), r->second.data(), r->second.size());
      runBytes += r->second.size();
    }
    gatheredBytes_ += n - runBytes;
    gathered_.erase(first, after);
    lastRun_ = gathered_.end();
    first = std::next(gathered_.emplace_hint(after, at, std::move(span)));
    span = std::string();
  }
}

bool tIdxFile::NodesHold(int64_t position, size_t n) const {
  const tNodeIndex* ix = NodeIndex.get();
  // The engine's nodes are the file's while it has noted every write made
  // to the file since it last took them in (its own and any other object's).
  if (!ix || ix->Bounded() || ix->oneFile || ix->writeCountSeen != writeCount_ ||
      ix->sharedWritesSeen != SharedWriteCount())
    return false;
  const int64_t nodesEnd = static_cast<int64_t>(ix->headerLength) + static_cast<int64_t>(ix->slotCount) * ix->nodeSize;
  return position >= ix->headerLength && position + static_cast<int64_t>(n) <= nodesEnd;
}

bool tIdxFile::HeldNodeBytes(int64_t position, char* to, size_t n) const {
  if (!NodesHold(position, n)) return false;
  const tNodeIndex* ix = NodeIndex.get();
  // Slot by slot as far as each page of slots goes.
  while (n > 0) {
    const int64_t offset = position - ix->headerLength;
    const auto slot = static_cast<uint32_t>(offset / ix->nodeSize);
    const auto within = static_cast<size_t>(offset % ix->nodeSize);
    const uint32_t pageEnd = (slot | (tNodeIndex::kPageSlots - 1)) + 1;
    const uint32_t slots = std::min<uint32_t>(pageEnd, static_cast<uint32_t>(ix->slotCount)) - slot;
    const size_t take = std::min(n, static_cast<size_t>(slots) * ix->nodeSize - within);
    std::memcpy(to, ix->Node(slot) + within, take);
    to += take;
    position += static_cast<int64_t>(take);
    n -= take;
  }
  return true;
}

bool tIdxFile::Flush() {
  if (gathered_.size() >= 2) JoinNearRuns();
  while (!gathered_.empty()) {
    auto run = gathered_.begin();
    const platform::tIoResult r = file_.WriteAt(run->first, run->second.data(), run->second.size());
    if (!r.Ok()) {
      // Part of the run may be on the disk now.
      ahead_.Drop();
      lastRun_ = gathered_.end();
      lastResult_ = r;
      lastError_ = r.Error;
      return false;
    }
    // Counted as written when gathered: the bytes read ahead take them.
    ahead_.Written(run->first, run->second.data(), run->second.size());
    gatheredBytes_ -= run->second.size();
    if (run == lastRun_) lastRun_ = gathered_.end();
    gathered_.erase(run);
  }
  if (shared_ && shared_->gatherer == this) shared_->gatherer = nullptr;
  return true;
}
