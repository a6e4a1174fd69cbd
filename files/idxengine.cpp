#include "files/idxengine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/idxnodeindex.h"
#include "platform/halt.h"
#include "platform/ui.h"

tIndexEngineState IndexEngine;

namespace {

bool g_indexEnabled = true;
// Memory the held nodes of all files may take; beyond it a file's nodes are
// read through a bounded cache.
size_t g_indexBudget = kDefaultNodeIndexBudget;
bool g_budgetSet = false;

// The budget: VT_NODE_INDEX_MIB (whole MiB) when set, unless a caller set one.
size_t Budget() {
  if (!g_budgetSet) {
    g_budgetSet = true;
    if (const char* v = std::getenv("VT_NODE_INDEX_MIB")) {
      char* end = nullptr;
      unsigned long long mib = std::strtoull(v, &end, 10);
      if (end != v && *end == '\0' && mib <= (1ull << 30)) g_indexBudget = static_cast<size_t>(mib) << 20;
    }
  }
  return g_indexBudget;
}
constexpr size_t kBoundedCacheEntries = 65536;
constexpr int kCacheBlockLimit = 5500;
constexpr int kMaxCacheDepth = 8;  // the level index is one byte
constexpr size_t kReadChunk = 4u << 20;

std::string NameOf(const tIdxFile& f) { return FileRecName(f.Name()); }

[[noreturn]] void Fatal(uint16_t number, const std::string& arguments) {
  ReportError(true, number, kNoteFatal, arguments);
  platform::Halt(platform::kExitFatal);
}

tIndexIoFailureHandler g_ioFailure = nullptr;

[[noreturn]] void IoFailed(bool writing, const tIdxFile& f, const std::string& failure) {
  if (g_ioFailure) g_ioFailure(writing, NameOf(f), failure);
  Fatal(writing ? kMsgWriteFailed : kMsgReadFailed, NameOf(f) + "~" + failure);
}

[[noreturn]] void ReadFailed(const tIdxFile& f) {
  IoFailed(false, f, std::strerror(f.LastError() ? f.LastError() : EIO));
}

[[noreturn]] void WriteFailed(const tIdxFile& f) {
  IoFailed(true, f, std::strerror(f.LastError() ? f.LastError() : EIO));
}

[[noreturn]] void TooLarge(const tIdxFile& f) { IoFailed(true, f, "the file would pass 2 GiB"); }

// The corrupted-file box: Abort is its only button and ends the run.
[[noreturn]] void CorruptFile(const std::string& key, const tIdxFile& f) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "",
                            "File : " + NameOf(f) + " is corrupted + [" + key + "]");
  platform::Halt(platform::kExitFatal);
}

void NotOpenForOutput(const tIdxFile& f) { ReportError(false, kMsgNotOpenForOutput, 0, NameOf(f)); }

// The node layout the routines rely on: a header read from disk always
// has it (ReadHeader refuses others); a header changed by its caller may not.
bool LayoutUsable(const tIndexHeader& h) {
  return h.KeySize >= 1 && h.NodeSize >= h.KeySize + kNodeOverhead && h.NodeSize <= kMaxNodeSize &&
         (h.HeaderLength == kOldHeaderSize || h.HeaderLength == 48 || h.HeaderLength == kIndexHeaderSize);
}

bool OneFile(const tIdxFile& keyFile, const tIdxFile& dataFile) {
  return &keyFile == &dataFile || keyFile.SameFileAs(dataFile);
}

// The key blank-padded or cut to n bytes, made in `room` (the key file's
// KeyRoom for the searches and writes: its storage serves the next key).
const std::string& FitKeyInto(const std::string& key, size_t n, std::string& room) {
  if (&key == &room) {
    room.resize(n, ' ');
    return room;
  }
  const size_t keep = std::min(key.size(), n);
  if (room.size() != n) room.resize(n);
  char* to = room.data();
  if (keep > 0) std::memcpy(to, key.data(), keep);
  if (keep < n) std::memset(to + keep, ' ', n - keep);
  return room;
}

// The key blank-padded or cut to n bytes: the key itself when it has that
// length (mostly, and told in line), else made in `room` (FitKeyInto).
[[gnu::always_inline]] inline const std::string& FittedKey(const std::string& key, size_t n, std::string& room) {
  return key.size() == n ? key : FitKeyInto(key, n, room);
}

void WriteBytes(tIdxFile& f, int64_t position, const void* p, size_t n) {
  if (position + static_cast<int64_t>(n) > kMaxFilePosition) TooLarge(f);
  tNodeIndex* ix = f.NodeIndex.get();
  if (ix && ix->Bounded()) ix->cache->Written(ix->headerLength, position, n);
  if (!f.WriteAt(position, p, n)) WriteFailed(f);
}

// WriteBytes of bytes mostly written again inside the gathered ones (a
// header after each key added): tIdxFile::RewriteGathered first.
void RewriteBytes(tIdxFile& f, int64_t position, const void* p, size_t n) {
  tNodeIndex* ix = f.NodeIndex.get();
  if (position + static_cast<int64_t>(n) <= kMaxFilePosition && !(ix && ix->Bounded()) &&
      f.RewriteGathered(position, p, n))
    return;
  WriteBytes(f, position, p, n);
}

void WriteInt32(tIdxFile& f, int64_t position, int32_t v) {
  uint8_t b[4];
  PutInt32LE(b, v);
  WriteBytes(f, position, b, 4);
}

// A search parses node after node into one node object: its key keeps its
// room from one node to the next (a cached search empties the key before it
// starts: the key is then appended into the room it kept).
void ParseNodeInto(tIndexNode& n, const uint8_t* p, uint8_t keySize) {
  if (n.Key.size() == keySize)
    CopyKeyBytes(reinterpret_cast<uint8_t*>(n.Key.data()), p, keySize);
  else if (n.Key.empty())
    n.Key.append(reinterpret_cast<const char*>(p), keySize);
  else
    n.Key.assign(reinterpret_cast<const char*>(p), keySize);
  n.DataPosition = GetInt32LE(p + keySize);
  n.LeftLink = GetInt32LE(p + keySize + 4);
  n.RightLink = GetInt32LE(p + keySize + 8);
}

tIndexNode EmptyNode(uint8_t keySize) {
  tIndexNode n;
  n.Key.assign(keySize, ' ');
  return n;
}

// The bytes of the node at `position` of the key file and the key size
// they are laid out with: from memory when held there, else read into
// `buffer` (kMaxNodeSize bytes). A position that is not a node inside the
// file is a corrupted file. A search compares keys and follows links on
// these bytes and parses only the node it ends on.
const uint8_t* NodeBytesOutside(tIdxFile& keyFile, const tIndexHeader& h, tNodeIndex* ix, int64_t position,
                                const std::string& key, uint8_t* buffer, uint8_t& keySize) {
  keySize = h.KeySize;
  tNodeCache* cache = nullptr;
  if (!ix && keyFile.NodeIndex && keyFile.NodeIndex->Bounded() && keyFile.NodeIndex->nodeSize == h.NodeSize &&
      keyFile.NodeIndex->headerLength == h.HeaderLength && keyFile.NodeIndex->keySize == h.KeySize)
    cache = keyFile.NodeIndex->cache.get();
  if (!LayoutUsable(h) || position < h.HeaderLength ||
      (position - h.HeaderLength) % h.NodeSize != 0 || position + h.NodeSize > kMaxFilePosition) {
    ++IndexEngine.BadReads;
    CorruptFile(key, keyFile);
  }
  if (cache) {
    if (const uint8_t* held = cache->Find(position)) return held;
  }
  int64_t n = keyFile.ReadAt(position, buffer, h.NodeSize);
  if (n < 0) ReadFailed(keyFile);
  if (n != h.NodeSize) {
    ++IndexEngine.BadReads;
    CorruptFile(key, keyFile);
  }
  if (cache) cache->Put(position, buffer);
  return buffer;
}

inline const uint8_t* NodeBytes(tIdxFile& keyFile, const tIndexHeader& h, tNodeIndex* ix, int64_t position,
                                const std::string& key, uint8_t* buffer, uint8_t& keySize) {
  uint32_t slot;
  if (ix && ix->SlotOf(position, slot)) {
    keySize = ix->keySize;
    return ix->Node(slot);
  }
  return NodeBytesOutside(keyFile, h, ix, position, key, buffer, keySize);
}

// The node at `position` of the key file, parsed (NodeBytes).
void ReadNodeInto(tIndexNode& into, tIdxFile& keyFile, const tIndexHeader& h, tNodeIndex* ix, int64_t position,
                  const std::string& key) {
  uint8_t buffer[kMaxNodeSize];
  uint8_t keySize = 0;
  const uint8_t* bytes = NodeBytes(keyFile, h, ix, position, key, buffer, keySize);
  ParseNodeInto(into, bytes, keySize);
}

// The links of a node's bytes laid out with `keySize`.
int32_t LeftOf(const uint8_t* node, uint8_t keySize) { return GetInt32LE(node + keySize + 4); }
int32_t RightOf(const uint8_t* node, uint8_t keySize) { return GetInt32LE(node + keySize + 8); }

tIndexNode ReadNodeAt(tIdxFile& keyFile, const tIndexHeader& h, tNodeIndex* ix, int64_t position,
                      const std::string& key) {
  tIndexNode n;
  ReadNodeInto(n, keyFile, h, ix, position, key);
  return n;
}

struct tDiskHeader {
  int32_t count = 0, top = 0, lastData = 0, lastKey = 0;
  int16_t deleted = 0;
};

tDiskHeader DynamicFields(const tIndexHeader& h) {
  return {h.NumberOfKeys, h.TreeTop, h.LastDataLocation, h.LastKeyLocation, h.NumberDeleted};
}

bool SameDynamic(const tNodeIndex& ix, const tDiskHeader& d) {
  return ix.count == d.count && ix.top == d.top && ix.lastData == d.lastData && ix.lastKey == d.lastKey &&
         ix.deleted == d.deleted;
}

void SetSnapshot(tNodeIndex& ix, const tDiskHeader& d) {
  ix.count = d.count;
  ix.top = d.top;
  ix.lastData = d.lastData;
  ix.lastKey = d.lastKey;
  ix.deleted = d.deleted;
}

// Reads the node slots of the key file and works out which nodes the root
// reaches and whether they form a tree ordered by key.
std::unique_ptr<tNodeIndex> BuildIndex(tIdxFile& keyFile, const tIndexHeader& h, bool oneFile, const tDiskHeader& d) {
  auto ix = std::make_unique<tNodeIndex>(h.HeaderLength, h.NodeSize, h.KeySize, oneFile);
  SetSnapshot(*ix, d);
  ix->writeCountSeen = keyFile.WriteCount();
  ix->sharedWritesSeen = keyFile.SharedWriteCount();
  int64_t size = keyFile.Size();
  int64_t end = oneFile ? std::min<int64_t>(size, d.lastKey) : size;
  int64_t avail = end > h.HeaderLength ? (end - h.HeaderLength) / h.NodeSize : 0;
  int64_t want = std::min<int64_t>(avail, static_cast<int64_t>(std::max(d.count, 0)) + std::max<int16_t>(d.deleted, 0));
  // Past the budget: no slot is held, the walk reads through a bounded cache.
  size_t need = tNodeIndex::BytesFor(want + 1, h.NodeSize, oneFile);
  if (NodeIndexHeld() + need > Budget()) {
    ix->cache = std::make_unique<tNodeCache>(h.NodeSize, kBoundedCacheEntries);
    ix->Charge();
    return ix;
  }
  // The node area in one read, held as it was read (room up to whole pages).
  const size_t total = static_cast<size_t>(want) * h.NodeSize;
  tNodeArea area;
  area.reserve(NodeAreaRoom(want, h.NodeSize));
  area.resize(total);
  const int64_t r = total ? keyFile.ReadAt(h.HeaderLength, area.data(), total) : 0;
  if (r < 0) ReadFailed(keyFile);
  // The file shrank under us: hold what was read.
  want = std::min<int64_t>(want, std::max<int64_t>(r, 0) / h.NodeSize);
  area.resize(static_cast<size_t>(want) * h.NodeSize);
  ix->TakeSlots(std::move(area), static_cast<int32_t>(want));
  ix->reachable.assign(static_cast<size_t>(want), 0);

  if (d.count <= 0) {
    ix->reachKnown = true;
    ix->levelsKnown = true;
    ix->ordered_ok = true;
  } else {
    bool ok = true;
    std::vector<uint32_t> inOrder;
    inOrder.reserve(static_cast<size_t>(d.count));
    std::vector<std::pair<uint32_t, uint32_t>> stack;  // slot, level
    uint32_t cur = 0;
    uint32_t level = 1;
    bool have = ix->SlotOf(d.top, cur);
    if (!have) ok = false;
    const uint8_t* prevKey = nullptr;
    while (ok && (have || !stack.empty())) {
      while (have) {
        if (ix->reachable[cur]) {  // reached twice: not a tree
          ok = false;
          break;
        }
        ix->reachable[cur] = tNodeIndex::LevelByte(level);
        stack.emplace_back(cur, level);
        int32_t left = ix->Left(cur);
        if (left == 0) {
          have = false;
        } else if (!ix->SlotOf(left, cur)) {
          ok = false;
          break;
        } else {
          ++level;
        }
      }
      if (!ok || stack.empty()) break;
      const auto [node, nodeLevel] = stack.back();
      stack.pop_back();
      if (prevKey && std::memcmp(prevKey, ix->Key(node), ix->keySize) >= 0) {
        ok = false;
        break;
      }
      prevKey = ix->Key(node);
      inOrder.push_back(node);
      int32_t right = ix->Right(node);
      if (right == 0) {
        have = false;
      } else if (ix->SlotOf(right, cur)) {
        have = true;
        level = nodeLevel + 1;
      } else {
        ok = false;
      }
    }
    if (ok) {
      ix->reachKnown = true;
      ix->levelsKnown = true;
      ix->ordered_ok = true;
      for (uint32_t s : inOrder) ix->ordered.push_back(s);
    } else {
      ix->reachable.assign(static_cast<size_t>(want), 0);
    }
  }
  if (oneFile && d.count > 0 && ix->slotCount >= d.count) {
    ix->dataKnown = true;
    for (int32_t s = 0; s < d.count; ++s) ix->byData.emplace(ix->DataPos(static_cast<uint32_t>(s)), static_cast<uint32_t>(s));
  } else if (oneFile && d.count <= 0) {
    ix->dataKnown = true;
  }
  ix->Charge();
  return ix;
}

// The nodes of the key file held in memory. They serve as they are as long
// as no write to the file was made in this process besides the engine's own
// (absorbed as it makes them). After another one the header on disk is read
// again: when it moved, or the write went through this file object outside
// the engine, the nodes are read again, and the working header takes the
// counts and positions of a header that moved.
tNodeIndex* EnsureIndex(tIdxFile& keyFile, tIndexHeader& h, bool oneFile) {
  if (!g_indexEnabled || !keyFile.IsOpen()) return nullptr;
  if (!LayoutUsable(h)) {
    keyFile.NodeIndex.reset();
    return nullptr;
  }
  tNodeIndex* ix = keyFile.NodeIndex.get();
  bool sameLayout = ix && ix->headerLength == h.HeaderLength && ix->nodeSize == h.NodeSize &&
                    ix->keySize == h.KeySize && ix->oneFile == oneFile;
  if (sameLayout && ix->sharedWritesSeen == keyFile.SharedWriteCount()) return ix->Bounded() ? nullptr : ix;
  uint8_t raw[20];
  int64_t n = keyFile.ReadAt(0, raw, sizeof raw);
  if (n < 0) ReadFailed(keyFile);
  if (n != static_cast<int64_t>(sizeof raw)) CorruptFile("", keyFile);
  tDiskHeader d{GetInt32LE(raw), GetInt32LE(raw + 4), GetInt32LE(raw + 12), GetInt32LE(raw + 16), GetInt16LE(raw + 8)};
  bool moved = ix && !SameDynamic(*ix, d);
  if (sameLayout && !moved && ix->writeCountSeen == keyFile.WriteCount()) {
    ix->sharedWritesSeen = keyFile.SharedWriteCount();
    return ix->Bounded() ? nullptr : ix;
  }
  if (moved) {
    h.NumberOfKeys = d.count;
    h.TreeTop = d.top;
    h.NumberDeleted = d.deleted;
    h.LastDataLocation = d.lastData;
    h.LastKeyLocation = d.lastKey;
  }
  if (d.count < 0 || d.deleted < 0) {
    keyFile.NodeIndex.reset();
    return nullptr;
  }
  if (sameLayout && ix->Bounded()) {  // the cached nodes may be another writer's old ones
    ix->cache->Clear();
    SetSnapshot(*ix, d);
    ix->writeCountSeen = keyFile.WriteCount();
    ix->sharedWritesSeen = keyFile.SharedWriteCount();
    return nullptr;
  }
  keyFile.NodeIndex.reset();  // its memory is free before the new one is counted
  keyFile.NodeIndex = BuildIndex(keyFile, h, oneFile, d);
  return keyFile.NodeIndex->Bounded() ? nullptr : keyFile.NodeIndex.get();
}

void Absorb(tIdxFile& keyFile) {
  if (!keyFile.NodeIndex) return;
  keyFile.NodeIndex->writeCountSeen = keyFile.WriteCount();
  keyFile.NodeIndex->sharedWritesSeen = keyFile.SharedWriteCount();
}

// True when the last search went the way a walk from the root goes, over
// whole keys, so that a node added where it ended keeps the held nodes in order.
bool g_lastSearchFromRoot = false;

[[gnu::noinline]] void ShowFind(const tIdxFile& dataFile, const std::string& key) {
  ShowProcedureName("IF.FindKey:" + NameOf(dataFile) + "[" + key + "]");
}

// Asked on every search: whether names are shown is told in line.
[[gnu::always_inline]] inline void TraceFind(const tIdxFile& dataFile, const std::string& key) {
  if (ProcedureNamesShown()) ShowFind(dataFile, key);
}

// The search ends on the node of these bytes (laid out with `nodeKeySize`):
// the node of the key, or the parent under which it would go.
void SetFound(const uint8_t* node, uint8_t nodeKeySize, int32_t position) {
  ParseNodeInto(IndexEngine.CurrentNode, node, nodeKeySize);
  IndexEngine.LastNodePosition = position;
}

void SetParent(const uint8_t* node, uint8_t nodeKeySize, int32_t position, bool left, uint8_t keySize) {
  ParseNodeInto(IndexEngine.CurrentNode, node, nodeKeySize);
  IndexEngine.LastNodePosition = position + keySize + (left ? 4 : 8);
}

// The walk from `start`, node by node; it never takes more steps than the
// file has nodes.
bool Walk(const std::string& key, size_t cmpLen, const tIndexHeader& h, int32_t start, tIdxFile& keyFile,
          tNodeIndex* ix) {
  int64_t position = start;
  uint8_t buffer[kMaxNodeSize];
  uint8_t ks = 0;
  const uint8_t* cur = NodeBytes(keyFile, h, ix, position, key, buffer, ks);
  IndexEngine.LastNodePosition = start;
  int64_t limit = static_cast<int64_t>(std::max(h.NumberOfKeys, 0)) + std::max<int16_t>(h.NumberDeleted, 0) + 1;
  for (int64_t steps = 0;;) {
    int c = KeyBytesCompare(cur, reinterpret_cast<const uint8_t*>(key.data()), cmpLen);
    if (c == 0) {
      SetFound(cur, ks, static_cast<int32_t>(position));
      return true;
    }
    int32_t link = c > 0 ? LeftOf(cur, ks) : RightOf(cur, ks);
    if (link == 0) {
      SetParent(cur, ks, static_cast<int32_t>(position), c > 0, h.KeySize);
      return false;
    }
    if (++steps > limit) {
      ++IndexEngine.BadReads;
      CorruptFile(key, keyFile);
    }
    position = link;
    IndexEngine.LastNodePosition = link;
    cur = NodeBytes(keyFile, h, ix, position, key, buffer, ks);
  }
}

// The same answer from the nodes ordered by key: the node of the key, or
// the node under which the walk ends (the key's predecessor when it has no
// right child, otherwise its successor, which then has no left child).
// `recall`: the keys found lately are taken first (tOrderedSlots::Recall),
// then the table of every key held (FindExact); not by the search of a
// record written, which mostly adds a key.
bool OrderedFind(tNodeIndex& ix, const std::string& key, bool& done, bool recall, uint32_t* endSlot = nullptr) {
  done = true;
  const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
  uint32_t at = 0;
  const size_t entry = recall ? ix.ordered.RecentEntry(bytes) : 0;
  if (recall && (ix.ordered.Recall(entry, bytes, at) || ix.ordered.FindExact(bytes, at))) {
    ix.ordered.Remember(entry, at);
    SetFound(ix.Node(at), ix.keySize, ix.PositionOf(at));
    if (endSlot) *endSlot = at;
    return true;
  }
  std::string_view k(key.data(), ix.keySize);
  bool haveAt, havePred;
  uint32_t pred = 0;
  ix.ordered.Around(k, haveAt, at, havePred, pred);
  if (haveAt && KeyBytesEqual(ix.Key(at), bytes, ix.keySize)) {
    ix.ordered.Remember(recall ? entry : ix.ordered.RecentEntry(bytes), at);
    SetFound(ix.Node(at), ix.keySize, ix.PositionOf(at));
    if (endSlot) *endSlot = at;
    return true;
  }
  if (havePred && ix.Right(pred) == 0) {
    SetParent(ix.Node(pred), ix.keySize, ix.PositionOf(pred), false, ix.keySize);
    if (endSlot) *endSlot = pred;
    return false;
  }
  if (haveAt && ix.Left(at) == 0) {
    SetParent(ix.Node(at), ix.keySize, ix.PositionOf(at), true, ix.keySize);
    if (endSlot) *endSlot = at;
    return false;
  }
  done = false;  // cannot happen in an ordered tree; walk instead
  return false;
}

bool SearchFrom(const std::string& key, size_t cmpLen, const tIndexHeader& h, int32_t start, bool onRootPath,
                tIdxFile& keyFile, tNodeIndex* ix, bool recall = true) {
  bool fromRoot = ix && (start == ix->top || onRootPath) && cmpLen == ix->keySize;
  g_lastSearchFromRoot = fromRoot;
  if (fromRoot && ix->ordered_ok) {
    bool done;
    bool found = OrderedFind(*ix, key, done, recall);
    if (done) return found;
  }
  return Walk(key, cmpLen, h, start, keyFile, ix);
}

void SetEmptySearch(const tIndexHeader& h) {
  IndexEngine.CurrentNode = EmptyNode(h.KeySize);
  IndexEngine.LastNodePosition = h.TreeTop;
  g_lastSearchFromRoot = true;
}

bool FindKeyIn(const std::string& key, tIndexHeader& h, uint8_t keySize, tIdxFile& keyFile, tNodeIndex* ix,
               int32_t start, bool onRootPath, bool recall = true) {
  size_t cmpLen = std::min<size_t>(keySize, h.KeySize);
  const std::string& k = FittedKey(key, h.KeySize, keyFile.KeyRoom);
  IndexEngine.BadReads = 0;
  if (h.NumberOfKeys <= 0) {
    SetEmptySearch(h);
    return false;
  }
  return SearchFrom(k, cmpLen, h, start, onRootPath, keyFile, ix, recall);
}

// The bytes of the cache block's slot (slots laid out with `keySize`); a
// slot past the block reads as a node of zeros, made in `buffer`.
const uint8_t* CacheSlotBytes(const tTreeCache& cache, uint32_t slot, uint8_t keySize, uint8_t* buffer) {
  size_t slotSize = keySize + 12u;
  size_t off = (slot - 1u) * slotSize + 1u;
  if (off + slotSize > cache.Block.size()) {
    std::memset(buffer, 0, slotSize);
    return buffer;
  }
  return cache.Block.data() + off;
}

bool FindKeyCachedIn(const std::string& key, tIndexHeader& h, uint8_t keySize, tTreeCache* cache,
                     tIdxFile& keyFile, const tIdxFile& dataFile, tNodeIndex* ix, bool recall = true) {
  IndexEngine.LastNodePosition = h.TreeTop;
  // Emptied, its key's room kept for the node the search ends on.
  tIndexNode& current = IndexEngine.CurrentNode;
  current.Key.clear();
  current.DataPosition = current.LeftLink = current.RightLink = 0;
  uint8_t depth = cache ? cache->Depth() : 0;
  if (depth == 0) {
    TraceFind(dataFile, key);
    return FindKeyIn(key, h, keySize, keyFile, ix, h.TreeTop, false, recall);
  }
  if (h.NumberOfKeys <= 0) {
    SetEmptySearch(h);
    IndexEngine.CacheDepthReached = 0;
    return false;
  }
  size_t cmpLen = std::min<size_t>(keySize, h.KeySize);
  const std::string& k = FittedKey(key, h.KeySize, keyFile.KeyRoom);
  IndexEngine.BadReads = 0;
  // The nodes held in order with their levels: the search ends where the
  // walk from the root ends, and that node's level tells how far down the
  // cached levels the walk got, without walking them.
  if (ix && ix->ordered_ok && ix->reachKnown && ix->levelsKnown && h.TreeTop == ix->top && ix->keySize == h.KeySize &&
      cmpLen == ix->keySize) {
    bool done;
    uint32_t end = 0;
    const bool found = OrderedFind(*ix, k, done, recall, &end);
    if (done) {
      const uint8_t level = ix->reachable[end];
      if (level != 0 && level <= depth) {
        IndexEngine.CacheDepthReached = level;
        g_lastSearchFromRoot = !found || level == 1;
        return found;
      }
      if (level != 0) {
        IndexEngine.CacheDepthReached = static_cast<uint8_t>(depth + 1);
        TraceFind(dataFile, k);
        g_lastSearchFromRoot = true;
        return found;
      }
    }
  }
  uint8_t reached = 1;
  int32_t position = h.TreeTop;
  uint32_t slot = 1;
  // With the nodes in memory the cached levels are read from there (they
  // are what the cache holds when it is up to date); otherwise from the block.
  uint8_t buffer[kMaxNodeSize];
  uint8_t ks = 0;
  const uint8_t* node = nullptr;
  auto readNode = [&] {
    if (ix) {
      node = NodeBytes(keyFile, h, ix, position, k, buffer, ks);
    } else {
      ks = h.KeySize;
      node = CacheSlotBytes(*cache, slot, ks, buffer);
    }
  };
  readNode();
  for (;;) {
    int c = KeyBytesCompare(node, reinterpret_cast<const uint8_t*>(k.data()), cmpLen);
    if (c == 0) {
      IndexEngine.CacheDepthReached = reached;
      SetFound(node, ks, position);
      g_lastSearchFromRoot = ix && position == ix->top;
      return true;
    }
    int32_t link = c > 0 ? LeftOf(node, ks) : RightOf(node, ks);
    if (link == 0) {
      IndexEngine.CacheDepthReached = reached;
      SetParent(node, ks, position, c > 0, h.KeySize);
      g_lastSearchFromRoot = ix && h.TreeTop == ix->top && cmpLen == h.KeySize;
      return false;
    }
    if (reached >= depth) {
      IndexEngine.CacheDepthReached = static_cast<uint8_t>(reached + 1);
      bool onPath = ix && h.TreeTop == ix->top;
      IndexEngine.LastNodePosition = link;
      TraceFind(dataFile, k);
      return SearchFrom(k, cmpLen, h, link, onPath, keyFile, ix, recall);
    }
    position = link;
    IndexEngine.LastNodePosition = link;
    slot = c > 0 ? 2 * slot : 2 * slot + 1;
    ++reached;
    readNode();
  }
}

// The record of `length` bytes at `position` into `rec`, whose storage is
// reused (a look-up reads straight into the caller's buffer).
void ReadRecordInto(tIdxFile& dataFile, const tIndexHeader& h, int32_t position, uint16_t length,
                    const std::string& key, std::string& rec) {
  // Every byte is read below, or the run ends (a corrupted file, a failed
  // read): a buffer of the length already is not cleared first.
  if (rec.size() != length) rec.assign(length, '\0');
  if (length == 0) return;
  if (position < h.HeaderLength) {
    ++IndexEngine.BadReads;
    CorruptFile(key, dataFile);
  }
  int64_t n = dataFile.ReadAt(position, rec.data(), length);
  if (n < 0) ReadFailed(dataFile);
  if (n != length) {  // the record does not lie inside the file
    ++IndexEngine.BadReads;
    CorruptFile(key, dataFile);
  }
}

std::string ReadRecordAt(tIdxFile& dataFile, const tIndexHeader& h, int32_t position, uint16_t length,
                         const std::string& key) {
  std::string rec;
  ReadRecordInto(dataFile, h, position, length, key, rec);
  return rec;
}

void LoadCacheLevel(tTreeCache& cache, const tIndexHeader& h, tIdxFile& keyFile, tNodeIndex* ix, int32_t position,
                    int level, int index, int depth) {
  tIndexNode node = ReadNodeAt(keyFile, h, ix, position, "");
  size_t slotSize = h.KeySize + 12u;
  size_t slot = (1u << (level - 1)) + static_cast<size_t>(index);
  size_t off = (slot - 1) * slotSize + 1;
  if (off + slotSize > cache.Block.size()) return;
  uint8_t* p = cache.Block.data() + off;
  std::memcpy(p, node.Key.data(), h.KeySize);
  PutInt32LE(p + h.KeySize, node.DataPosition);
  PutInt32LE(p + h.KeySize + 4, node.LeftLink);
  PutInt32LE(p + h.KeySize + 8, node.RightLink);
  if (level < depth) {
    if (node.LeftLink != 0) LoadCacheLevel(cache, h, keyFile, ix, node.LeftLink, level + 1, 2 * index, depth);
    if (node.RightLink != 0) LoadCacheLevel(cache, h, keyFile, ix, node.RightLink, level + 1, 2 * index + 1, depth);
  }
}

// The data file header is written last, so that a file pair whose write
// was cut short shows the key file's counts.
// `separate`: the key file is another file than the data file.
bool WriteHeaderOf(tIndexHeader& h, tIdxFile& dataFile, tIdxFile& keyFile, bool separate) {
  if (!dataFile.CanWrite()) {
    NotOpenForOutput(dataFile);
    return false;
  }
  if (separate && !keyFile.CanWrite()) {
    NotOpenForOutput(keyFile);
    return false;
  }
  PackHeader(h);
  size_t n = std::min<size_t>(h.HeaderLength, kIndexHeaderSize);
  if (separate) RewriteBytes(keyFile, 0, h.Image.data(), n);
  RewriteBytes(dataFile, 0, h.Image.data(), n);
  return true;
}

bool WriteHeaderImpl(tIndexHeader& h, tIdxFile& dataFile, tIdxFile& keyFile) {
  return WriteHeaderOf(h, dataFile, keyFile, !OneFile(keyFile, dataFile));
}

// After a header write by the engine the held nodes are in step with it.
void HeaderWritten(tIdxFile& keyFile, const tIndexHeader& h) {
  if (!keyFile.NodeIndex) return;
  SetSnapshot(*keyFile.NodeIndex, DynamicFields(h));
  Absorb(keyFile);
}

struct tLowest {
  int32_t position = 0;
  uint32_t slot = 0;
};

// The live node (slots 0 .. keys - 1) whose record lies lowest; the first of
// equal ones.
tLowest LowestRecord(tIdxFile& file, const tIndexHeader& h, tNodeIndex* ix) {
  if (ix && ix->dataKnown && !ix->byData.empty()) return {ix->byData.begin()->first, ix->byData.begin()->second};
  tLowest best{0, 0};
  bool have = false;
  std::vector<uint8_t> buf;
  int64_t count = h.NumberOfKeys;
  int64_t perChunk = std::max<int64_t>(1, static_cast<int64_t>(kReadChunk) / h.NodeSize);
  for (int64_t first = 0; first < count; first += perChunk) {
    int64_t k = std::min(perChunk, count - first);
    buf.resize(static_cast<size_t>(k) * h.NodeSize);
    int64_t position = h.HeaderLength + first * h.NodeSize;
    int64_t r = file.ReadAt(position, buf.data(), buf.size());
    if (r < 0) ReadFailed(file);
    if (static_cast<size_t>(r) != buf.size()) CorruptFile("", file);
    for (int64_t i = 0; i < k; ++i) {
      int32_t p = GetInt32LE(buf.data() + static_cast<size_t>(i) * h.NodeSize + h.KeySize);
      if (!have || p < best.position) {
        best = {p, static_cast<uint32_t>(first + i)};
        have = true;
      }
    }
  }
  return best;
}

// Lays the node area out anew for 100 nodes (a file without keys).
void RebuildNodeArea(tIdxFile& file, tIndexHeader& h) {
  std::vector<uint8_t> zeros(static_cast<size_t>(100) * h.NodeSize, 0);
  WriteBytes(file, h.HeaderLength, zeros.data(), zeros.size());
  h.LastKeyLocation = h.HeaderLength + 100 * h.NodeSize;
  h.LastDataLocation = h.LastKeyLocation;
  WriteHeaderImpl(h, file, file);
  if (file.NodeIndex) file.NodeIndex.reset();  // the slots it held are zero now
}

// Moves the record of `low` to the end of the data; its old space joins the
// node area.
void MoveOne(tIdxFile& file, tIndexHeader& h, uint16_t recordLength, tNodeIndex* ix, const tLowest& low) {
  int64_t target = h.LastDataLocation;
  if (target + recordLength > kMaxFilePosition) TooLarge(file);
  std::string rec = ReadRecordAt(file, h, low.position, recordLength, "");
  WriteBytes(file, target, rec.data(), rec.size());
  int64_t nodePosition = h.HeaderLength + static_cast<int64_t>(low.slot) * h.NodeSize;
  uint8_t node[kMaxNodeSize];
  uint32_t heldSlot;
  if (ix && ix->SlotOf(nodePosition, heldSlot)) {
    std::memcpy(node, ix->Node(heldSlot), h.NodeSize);
  } else {
    int64_t r = file.ReadAt(nodePosition, node, h.NodeSize);
    if (r < 0) ReadFailed(file);
    if (r != h.NodeSize) CorruptFile("", file);
  }
  PutInt32LE(node + h.KeySize, static_cast<int32_t>(target));
  WriteBytes(file, nodePosition, node, h.NodeSize);
  if (ix && ix->SlotOf(nodePosition, heldSlot)) std::memcpy(ix->Node(heldSlot), node, h.NodeSize);
  if (ix && ix->dataKnown) {
    ix->byData.erase({low.position, low.slot});
    ix->byData.emplace(static_cast<int32_t>(target), low.slot);
  }
  h.LastDataLocation = static_cast<int32_t>(target + recordLength);
  IndexEngine.CurrentNode.DataPosition = h.LastDataLocation;
  h.LastKeyLocation = low.position + recordLength;
  WriteHeaderImpl(h, file, file);
  HeaderWritten(file, h);
}

bool NoRecordLength(tIdxFile& file) {
  ReportError(false, kMsgWriteFailed, 0, NameOf(file) + "~record length not known");
  return false;
}

// One-file mode: moves the lowest records until a node fits at slot `keys`
// of the node area and no record lies under it.
bool MakeRoom(tIdxFile& file, tIndexHeader& h, uint16_t recordLength, tNodeIndex* ix, const std::string& key) {
  if (recordLength == 0) return NoRecordLength(file);
  if (!LayoutUsable(h)) CorruptFile(key, file);
  int64_t nodePosition = h.HeaderLength + static_cast<int64_t>(h.NumberOfKeys) * h.NodeSize;
  int64_t nodeEnd = nodePosition + h.NodeSize;
  if (nodeEnd > kMaxFilePosition) TooLarge(file);
  int64_t maxMoves = static_cast<int64_t>(h.NumberOfKeys) + h.NodeSize + 2;
  for (int64_t moves = 0;;) {
    if (h.NumberOfKeys <= 0) {
      if (nodeEnd <= h.LastKeyLocation) return true;
      RebuildNodeArea(file, h);
      ix = nullptr;
      continue;
    }
    tLowest low = LowestRecord(file, h, ix);
    if (nodeEnd <= h.LastKeyLocation && low.position >= nodeEnd) return true;
    // A record among the live nodes, or one that keeps coming back: the
    // file does not hold what its header says.
    if (low.position < nodePosition || ++moves > maxMoves) CorruptFile(key, file);
    MoveOne(file, h, recordLength, ix, low);
  }
}

bool Rewrite(int32_t position, std::string& record, tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& h,
             uint16_t recordLength, const std::string& key) {
  if (!dataFile.CanWrite()) {
    NotOpenForOutput(dataFile);
    return false;
  }
  if (recordLength >= 16) {
    auto& counter = reinterpret_cast<uint8_t&>(record[recordLength - 16u]);
    if (counter != 255) ++counter;
  }
  int64_t low = h.HeaderLength;
  if (OneFile(keyFile, dataFile)) low += static_cast<int64_t>(std::max(h.NumberOfKeys, 0)) * h.NodeSize;
  int64_t end = static_cast<int64_t>(position) + recordLength;
  if (position < low || end > std::max<int64_t>(h.LastDataLocation, low)) CorruptFile(key, dataFile);
  WriteBytes(dataFile, position, record.data(), recordLength);
  Absorb(keyFile);
  return true;
}

// `oneFile`: the key file and the data file are one file (OneFile).
bool Append(const std::string& key, uint8_t keySize, tTreeCache* cache, std::string& record, tIdxFile& keyFile,
            tIdxFile& dataFile, tIndexHeader& h, uint16_t recordLength, tNodeIndex* ix, bool oneFile) {
  (void)keySize;
  if (!dataFile.CanWrite()) {
    NotOpenForOutput(dataFile);
    return false;
  }
  if (!oneFile && !keyFile.CanWrite()) {
    NotOpenForOutput(keyFile);
    return false;
  }
  int ks = h.KeySize;
  if (ks == 0 || ks + kNodeOverhead != h.NodeSize) {
    ReportError(false, kMsgWriteFailed, 0,
                NameOf(keyFile) + "~keys cannot be added to nodes of " + std::to_string(h.NodeSize) + " bytes");
    return false;
  }
  if (recordLength == 0) return NoRecordLength(dataFile);
  // The held nodes serve only while they match the working header; their
  // order by key and what the root reaches stay known only when the search
  // went from the root over whole keys.
  if (ix && !SameDynamic(*ix, DynamicFields(h))) {
    keyFile.NodeIndex.reset();
    ix = nullptr;
  }
  if (ix && !g_lastSearchFromRoot) {
    ix->ordered_ok = false;
    ix->ordered.clear();
    ix->reachKnown = false;
  }
  int32_t count = h.NumberOfKeys;
  int64_t nodePosition = h.HeaderLength + static_cast<int64_t>(count) * (ks + kNodeOverhead);
  if (nodePosition + h.NodeSize > kMaxFilePosition) TooLarge(keyFile);
  // A linked node in the slot the new node takes (keys deleted but still in
  // the tree) would be lost with everything under it.
  uint32_t slot = 0;
  if (ix && ix->reachKnown && ix->SlotOf(nodePosition, slot) && ix->reachable[slot]) CorruptFile(key, keyFile);
  if (count > 0) {
    int64_t linkAt = IndexEngine.LastNodePosition;
    int64_t off = linkAt - h.HeaderLength;
    if (linkAt < h.HeaderLength || linkAt >= nodePosition ||
        (off % h.NodeSize != ks + 4 && off % h.NodeSize != ks + 8))
      CorruptFile(key, keyFile);
  }

  // The change stamp of a new record: created := changed, counter 0.
  if (recordLength >= kChangeStampSize) {
    char* stamp = record.data() + (recordLength - kChangeStampSize);
    std::memmove(stamp, stamp + 12, 11);
    stamp[23] = stamp[25];
    stamp[24] = stamp[26];
    stamp[11] = 0;
  }
  {
    // The new node, unlinked, made in the engine's node (its key's room kept).
    std::string room;
    tIndexNode& node = IndexEngine.CurrentNode;
    const std::string& fitted = FittedKey(key, static_cast<size_t>(ks), room);
    if (&fitted != &node.Key) {
      if (node.Key.size() == fitted.size())
        CopyKeyBytes(reinterpret_cast<uint8_t*>(node.Key.data()), reinterpret_cast<const uint8_t*>(fitted.data()),
                     fitted.size());
      else
        node.Key = fitted;
    }
    node.DataPosition = h.LastDataLocation;
    node.LeftLink = node.RightLink = 0;
  }
  if (!oneFile) h.LastKeyLocation += ks + kNodeOverhead;
  int32_t linkAt = IndexEngine.LastNodePosition;

  int32_t nodeAreaEnd = h.LastKeyLocation;
  if (oneFile && !MakeRoom(keyFile, h, recordLength, ix, key)) return false;
  // Moved records change data positions that the cache may hold.
  bool moved = oneFile && h.LastKeyLocation != nodeAreaEnd;
  if (!keyFile.NodeIndex) ix = nullptr;
  int64_t dataStart = oneFile ? h.LastKeyLocation : h.HeaderLength;
  if (h.LastDataLocation < dataStart) {
    if (count > 0) CorruptFile(key, dataFile);
    h.LastDataLocation = static_cast<int32_t>(dataStart);
  }
  int64_t recordPosition = h.LastDataLocation;
  if (recordPosition + recordLength > kMaxFilePosition) TooLarge(dataFile);
  IndexEngine.CurrentNode.DataPosition = static_cast<int32_t>(recordPosition);

  // The new node follows the four bytes of the link to it: the parent's
  // right link when the parent is the node before it (keys added in order).
  uint8_t linked[4 + kMaxNodeSize] = {};
  uint8_t* raw = linked + 4;
  std::memcpy(raw, IndexEngine.CurrentNode.Key.data(), static_cast<size_t>(ks));
  PutInt32LE(raw + ks, static_cast<int32_t>(recordPosition));
  WriteBytes(dataFile, recordPosition, record.data(), recordLength);
  if (count > 0 && linkAt + 4 == nodePosition) {
    // The link and the node are adjacent: one write puts both.
    PutInt32LE(linked, static_cast<int32_t>(nodePosition));
    WriteBytes(keyFile, linkAt, linked, h.NodeSize + 4u);
  } else {
    WriteBytes(keyFile, nodePosition, raw, h.NodeSize);
    if (count > 0)
      WriteInt32(keyFile, linkAt, static_cast<int32_t>(nodePosition));
    else
      h.TreeTop = static_cast<int32_t>(nodePosition);  // the first node is the root
  }
  h.NumberOfKeys = count + 1;
  h.LastDataLocation = static_cast<int32_t>(recordPosition + recordLength);
  h.AppendFlag = 0;
  WriteHeaderOf(h, dataFile, keyFile, !oneFile);

  if (ix) {
    uint32_t s = static_cast<uint32_t>((nodePosition - h.HeaderLength) / h.NodeSize);
    if (static_cast<int64_t>(s) < ix->slotCount) {
      std::memcpy(ix->Node(s), raw, h.NodeSize);
    } else if (static_cast<int64_t>(s) == ix->slotCount) {
      ix->AddSlot(raw);
      ix->reachable.push_back(0);
      if ((static_cast<uint32_t>(ix->slotCount) & (tNodeIndex::kPageSlots - 1)) == 1) ix->Charge();
    } else {
      keyFile.NodeIndex.reset();
      ix = nullptr;
    }
  }
  if (ix) {
    uint32_t s = static_cast<uint32_t>((nodePosition - h.HeaderLength) / h.NodeSize);
    uint32_t level = 1;  // the new node's level below the root
    if (count > 0) {
      uint32_t parent;
      if (ix->SlotOf(linkAt - ((linkAt - h.HeaderLength) % h.NodeSize), parent)) {
        PutInt32LE(ix->Node(parent) + (linkAt - ix->PositionOf(parent)), static_cast<int32_t>(nodePosition));
        level = ix->reachable[parent] + 1u;
      }
      if (level == 1) ix->levelsKnown = false;  // the parent's level is not known
    } else {
      ix->top = static_cast<int32_t>(nodePosition);
    }
    if (ix->reachKnown) ix->reachable[s] = tNodeIndex::LevelByte(level);
    if (ix->ordered_ok) ix->ordered.insert(s);
    if (ix->dataKnown) ix->byData.emplace(static_cast<int32_t>(recordPosition), s);
    HeaderWritten(keyFile, h);
    // Past the budget the file's nodes are read through the bounded cache
    // from the next search on.
    if (NodeIndexHeld() > Budget()) keyFile.NodeIndex.reset();
  } else if (keyFile.NodeIndex && keyFile.NodeIndex->Bounded()) {
    HeaderWritten(keyFile, h);
  }
  if (cache && (moved || cache->Depth() >= IndexEngine.CacheDepthReached))
    LoadTreeCache(*cache, h, keyFile, cache->Depth(), h.KeySize);
  return true;
}

}  // namespace

void AdoptCheckedNodes(tIdxFile& keyFile, const tIndexHeader& h, tNodeArea&& nodes, int64_t slots,
                       const std::vector<uint32_t>& inOrder, std::vector<uint8_t>&& levels) {
  if (!g_indexEnabled || !keyFile.IsOpen() || keyFile.NodeIndex || !LayoutUsable(h)) return;
  if (h.NumberOfKeys <= 0 || h.NumberDeleted < 0 || slots <= 0) return;
  if (nodes.size() != static_cast<size_t>(slots) * h.NodeSize || levels.size() != static_cast<size_t>(slots)) return;
  // The header on disk must be the one the nodes were read under.
  uint8_t raw[20];
  if (keyFile.ReadAt(0, raw, sizeof raw) != static_cast<int64_t>(sizeof raw)) return;
  const tDiskHeader d{GetInt32LE(raw), GetInt32LE(raw + 4), GetInt32LE(raw + 12), GetInt32LE(raw + 16),
                      GetInt16LE(raw + 8)};
  const tDiskHeader working = DynamicFields(h);
  if (d.count != working.count || d.top != working.top || d.lastData != working.lastData ||
      d.lastKey != working.lastKey || d.deleted != working.deleted)
    return;
  // The slots the first search would read (BuildIndex), and within the budget.
  const int64_t size = keyFile.Size();
  const int64_t avail = size > h.HeaderLength ? (size - h.HeaderLength) / h.NodeSize : 0;
  const int64_t want = std::min<int64_t>(avail, static_cast<int64_t>(d.count) + d.deleted);
  if (want != slots) return;
  if (NodeIndexHeld() + tNodeIndex::BytesFor(want + 1, h.NodeSize, false) > Budget()) return;
  auto ix = std::make_unique<tNodeIndex>(h.HeaderLength, h.NodeSize, h.KeySize, false);
  SetSnapshot(*ix, d);
  ix->writeCountSeen = keyFile.WriteCount();
  ix->sharedWritesSeen = keyFile.SharedWriteCount();
  ix->TakeSlots(std::move(nodes), static_cast<int32_t>(slots));
  ix->reachable = std::move(levels);
  ix->reachKnown = true;
  ix->levelsKnown = true;
  ix->ordered_ok = true;
  for (uint32_t s : inOrder) ix->ordered.push_back(s);
  ix->Charge();
  keyFile.NodeIndex = std::move(ix);
}

void SetNodeIndexEnabled(bool enabled) { g_indexEnabled = enabled; }

void SetNodeIndexBudget(size_t bytes) {
  g_budgetSet = true;
  g_indexBudget = bytes;
}
size_t NodeIndexBudget() { return Budget(); }
size_t NodeIndexMemory() { return NodeIndexHeld(); }
bool NodeIndexEnabled() { return g_indexEnabled; }

void ReportCorruptFile(const std::string& keyText, int64_t position, tIdxFile& file) {
  ++IndexEngine.BadReads;
  int64_t size = file.Size();
  if (position < 0 || position > size) CorruptFile(keyText, file);
  file.Reopen(file.CanWrite());
}

bool ReadHeader(tIdxFile& file, tIndexHeader& h, const std::string& messageName) {
  h.Image.fill(0);
  int64_t size = file.Size();
  int64_t n = file.ReadAt(0, h.Image.data(), kOldHeaderSize);
  if (n < 0) ReadFailed(file);
  UnpackHeader(h, size);
  if (h.HeaderLength > kOldHeaderSize) {
    n = file.ReadAt(0, h.Image.data(), std::min<size_t>(h.HeaderLength, kIndexHeaderSize));
    if (n < 0) ReadFailed(file);
    UnpackHeader(h, size);
  }
  std::string reason;
  if (n != h.HeaderLength) {
    Fatal(31, messageName + "~" + NameOf(file));
    return true;
  }
  if (!HeaderIsValid(h, &reason)) Fatal(31, messageName + "~" + NameOf(file) + "~" + reason);
  return false;
}

bool OpenIndexedFile(const std::string& messageName, const std::string& keyFileName,
                     const std::string& dataFileName, bool writeAccess, bool reportMissing, tIdxFile& keyFile,
                     tIdxFile& dataFile, tIndexHeader& header) {
  auto open = [&](tIdxFile& f, const std::string& name, bool report) {
    int err = f.Open(name, writeAccess);
    if (err == 0) {
      TraceFile(f.Handle(), name);
      return true;
    }
    if (err == ENOENT || err == ENOTDIR) {
      if (report) Fatal(30, messageName + "~" + name + " DOSERROR: 2");
      return false;
    }
    // The box says why: the layer's refusal ("a symbolic link; not
    // followed"), else the system's error.
    const std::string& refused = f.LastResult().Detail;
    std::string head = ProgramInfo.ProgramCode + ":ERROR opening [";
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "",
                              head.substr(0, std::min<size_t>(head.size(), 24)) + name + "]: " +
                                  (refused.empty() ? std::strerror(err) : refused));
    return false;
  };
  if (!open(keyFile, keyFileName, reportMissing)) return false;
  ReadHeader(keyFile, header, messageName);
  bool same = &keyFile == &dataFile;
  if (!same) {
    if (!open(dataFile, dataFileName, true)) {
      keyFile.Close();
      return false;
    }
    ReadHeader(dataFile, header, messageName);
  }
  // The nodes the header counts must lie in the key file, and in one-file
  // mode inside the node area.
  const tIndexHeader& h = header;
  if (h.NumberOfKeys > 0) {
    int64_t nodesEnd = h.HeaderLength + static_cast<int64_t>(h.NumberOfKeys) * h.NodeSize;
    bool oneFile = OneFile(keyFile, dataFile);
    std::string reason;
    if (nodesEnd > keyFile.Size())
      reason = "the key file holds fewer nodes than its header counts";
    else if (h.TreeTop + static_cast<int64_t>(h.NodeSize) > keyFile.Size())
      reason = "tree top beyond the key file";
    else if (oneFile && nodesEnd > h.LastKeyLocation)
      reason = "the nodes pass the node area";
    if (!reason.empty()) Fatal(31, messageName + "~" + NameOf(keyFile) + "~" + reason);
  }
  return true;
}

void SetIndexIoFailureHandler(tIndexIoFailureHandler handler) { g_ioFailure = handler; }

bool WriteHeader(tIndexHeader& header, tIdxFile& dataFile, tIdxFile& keyFile) {
  return WriteHeaderImpl(header, dataFile, keyFile);
}

void FlushIndexedFile(tIdxFile& keyFile, tIdxFile& dataFile) {
  if (!keyFile.Flush()) WriteFailed(keyFile);
  if (!dataFile.Flush()) WriteFailed(dataFile);
}

bool FindKey(const std::string& key, tIndexHeader& header, uint8_t keySize, tIdxFile& keyFile, tIdxFile& dataFile) {
  if (!keyFile.IsOpen() || !dataFile.IsOpen()) return false;
  TraceFind(dataFile, key);
  tNodeIndex* ix = EnsureIndex(keyFile, header, OneFile(keyFile, dataFile));
  return FindKeyIn(key, header, keySize, keyFile, ix, header.TreeTop, false);
}

void FindAndReadData(const std::string& key, uint8_t keySize, std::string* beforeImage, std::string& record,
                     tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header) {
  IndexEngine.Found = false;
  IndexEngine.LastDataPosition = 0;
  if (!keyFile.IsOpen() || !dataFile.IsOpen()) return;
  tNodeIndex* ix = EnsureIndex(keyFile, header, OneFile(keyFile, dataFile));
  if (header.NumberOfKeys <= 0) return;
  TraceFind(dataFile, key);
  if (!FindKeyIn(key, header, keySize, keyFile, ix, header.TreeTop, false)) return;
  int32_t position = IndexEngine.CurrentNode.DataPosition;
  ReadRecordInto(dataFile, header, position, EffectiveRecordLength(header), key, record);
  if (beforeImage) {
    if (beforeImage->size() == record.size())
      std::memcpy(beforeImage->data(), record.data(), record.size());
    else
      *beforeImage = record;
  }
  IndexEngine.Found = true;
  IndexEngine.LastDataPosition = position;
}

bool FindKeyCached(const std::string& key, tIndexHeader& header, uint8_t keySize, tTreeCache* cache,
                   tIdxFile& keyFile, tIdxFile& dataFile) {
  if (!keyFile.IsOpen() || !dataFile.IsOpen()) return false;
  tNodeIndex* ix = EnsureIndex(keyFile, header, OneFile(keyFile, dataFile));
  return FindKeyCachedIn(key, header, keySize, cache, keyFile, dataFile, ix);
}

void FindCachedAndReadData(const std::string& key, uint8_t keySize, uint16_t recordLength, tTreeCache* cache,
                           std::string* record, tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header) {
  IndexEngine.Found = false;
  IndexEngine.LastDataPosition = 0;
  if (!keyFile.IsOpen() || !dataFile.IsOpen()) return;
  tNodeIndex* ix = EnsureIndex(keyFile, header, OneFile(keyFile, dataFile));
  if (header.NumberOfKeys < 1) {
    SetEmptySearch(header);
    IndexEngine.CacheDepthReached = 0;
    return;
  }
  if (!FindKeyCachedIn(key, header, keySize, cache, keyFile, dataFile, ix)) return;
  int32_t position = IndexEngine.CurrentNode.DataPosition;
  if (record) {
    ReadRecordInto(dataFile, header, position, recordLength, key, *record);
    IndexEngine.Found = true;
  }
  IndexEngine.LastDataPosition = position;
}

void LoadTreeCache(tTreeCache& cache, const tIndexHeader& header, tIdxFile& keyFile, uint8_t depth, uint8_t keySize) {
  (void)keySize;  // the slots follow the header's key size
  int slotSize = header.KeySize + 12;
  int d = std::min<int>(depth, kMaxCacheDepth);
  while (d > 0 && ((1 << d) - 1) * slotSize + 1 > kCacheBlockLimit) --d;
  cache.Block.assign(static_cast<size_t>(((1 << d) - 1) * slotSize + 1), 0);
  cache.Block[0] = static_cast<uint8_t>(d);
  if (header.NumberOfKeys <= 0 || d == 0 || !keyFile.IsOpen() || header.NodeSize < slotSize) return;
  tNodeIndex* ix = keyFile.NodeIndex.get();
  if (ix && (ix->Bounded() || ix->sharedWritesSeen != keyFile.SharedWriteCount() || ix->top != header.TreeTop ||
             ix->nodeSize != header.NodeSize || ix->keySize != header.KeySize))
    ix = nullptr;
  LoadCacheLevel(cache, header, keyFile, ix, header.TreeTop, 1, 0, d);
}

void SaveBeforeImage(const std::string& record, std::string* beforeImage, const tIndexHeader& header) {
  if (!beforeImage) return;
  uint16_t n = EffectiveRecordLength(header);
  *beforeImage = record.substr(0, std::min<size_t>(record.size(), n));
  beforeImage->resize(n, '\0');
}

bool WriteRecord(const std::string& key, int32_t dataPosition, uint8_t keySize, tTreeCache* cache,
                 std::string& record, tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header,
                 uint16_t recordLength) {
  if (!keyFile.IsOpen() || !dataFile.IsOpen()) {
    NotOpenForOutput(dataFile.IsOpen() ? keyFile : dataFile);
    return false;
  }
  record.resize(recordLength, '\0');
  const bool oneFile = OneFile(keyFile, dataFile);
  tNodeIndex* ix = EnsureIndex(keyFile, header, oneFile);
  const std::string& k = FittedKey(key, header.KeySize, keyFile.KeyRoom);
  if (dataPosition > 0) return Rewrite(dataPosition, record, keyFile, dataFile, header, recordLength, k);
  bool found = false;
  IndexEngine.Found = false;
  IndexEngine.LastDataPosition = 0;
  if (header.NumberOfKeys < 1) {
    SetEmptySearch(header);
    IndexEngine.CacheDepthReached = 0;
  } else {
    found = FindKeyCachedIn(k, header, keySize, cache, keyFile, dataFile, ix, false);
  }
  if (found) {
    IndexEngine.Found = true;
    IndexEngine.LastDataPosition = IndexEngine.CurrentNode.DataPosition;
    return Rewrite(IndexEngine.CurrentNode.DataPosition, record, keyFile, dataFile, header, recordLength, k);
  }
  return Append(k, keySize, cache, record, keyFile, dataFile, header, recordLength, ix, oneFile);
}

bool MoveFirstDataRecord(tIdxFile& file, tIndexHeader& header, uint16_t recordLength) {
  if (!file.CanWrite()) {
    NotOpenForOutput(file);
    return false;
  }
  if (recordLength == 0) return NoRecordLength(file);
  if (!LayoutUsable(header)) CorruptFile("", file);
  tNodeIndex* ix = EnsureIndex(file, header, true);
  if (ix && !SameDynamic(*ix, DynamicFields(header))) {
    file.NodeIndex.reset();
    ix = nullptr;
  }
  if (header.NumberOfKeys <= 0) {
    RebuildNodeArea(file, header);
    return true;
  }
  tLowest low = LowestRecord(file, header, ix);
  if (low.position < header.HeaderLength + static_cast<int64_t>(header.NumberOfKeys) * header.NodeSize)
    CorruptFile("", file);
  MoveOne(file, header, recordLength, ix, low);
  return true;
}

bool MakeNodeRoom(tIdxFile& file, tIndexHeader& header, uint16_t recordLength) {
  if (!file.CanWrite()) {
    NotOpenForOutput(file);
    return false;
  }
  tNodeIndex* ix = EnsureIndex(file, header, true);
  if (ix && !SameDynamic(*ix, DynamicFields(header))) {
    file.NodeIndex.reset();
    ix = nullptr;
  }
  return MakeRoom(file, header, recordLength, ix, "");
}
