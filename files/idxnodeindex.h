// The key nodes of one key file held in memory by the engine: every node
// slot as stored, and the nodes reachable from the root ordered by key; or,
// when the whole set would pass the memory budget, a bounded cache of the
// nodes last read. Only the engine (files/idxengine.cpp) uses it.
//
// Memory per node held: the node's bytes (key size + 12), one byte for
// "reachable", about 5 bytes in the ordered blocks and 4 to 8 in the table
// of keys by hash once a key is looked up; nothing is allocated per node.
// The slots live in pages of a fixed number of nodes, so that growing the
// set never copies it.
#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "files/idxengine.h"
#include "files/idxformat.h"

class tNodeIndex;

// memcmp(a, b, n) as a sign: below 0, 0 or above 0, compared eight bytes
// at a time where they stand: the ordered slots and the walk over the nodes
// compare keys a few dozen times a search, and a call of memcmp costs more
// than the compare itself for keys this short (so it is always put in
// line). The bytes past the last whole eight are compared as the last
// eight of the key: the ones before them are equal by then.
[[gnu::always_inline]] inline int KeyBytesCompare(const uint8_t* a, const uint8_t* b, size_t n) {
  auto words = [](const uint8_t* p, const uint8_t* q) {
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    if (x == y) return 0;
    if constexpr (std::endian::native == std::endian::little) {
      x = __builtin_bswap64(x);
      y = __builtin_bswap64(y);
    }
    return x < y ? -1 : 1;
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (int c = words(a + i, b + i)) return c;
  return i == n ? 0 : words(a + n - 8, b + n - 8);
}

// True when the n bytes at `a` sort before those at `b` (memcmp(a, b, n) < 0).
[[gnu::always_inline]] inline bool KeyBytesLess(const uint8_t* a, const uint8_t* b, size_t n) {
  return KeyBytesCompare(a, b, n) < 0;
}

// True when the n bytes at `a` and `b` are the same.
[[gnu::always_inline]] inline bool KeyBytesEqual(const uint8_t* a, const uint8_t* b, size_t n) {
  auto same = [](const uint8_t* p, const uint8_t* q) {
    uint64_t x, y;
    std::memcpy(&x, p, 8);
    std::memcpy(&y, q, 8);
    return x == y;
  };
  if (n < 8) {
    for (size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    if (!same(a + i, b + i)) return false;
  return i == n || same(a + n - 8, b + n - 8);
}

// Copies the n bytes of a key, eight at a time (the last eight of a key
// whose length is no multiple of eight taken as such): a call of memcpy
// costs more than the copy for keys this short.
inline void CopyKeyBytes(uint8_t* to, const uint8_t* from, size_t n) {
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) to[i] = from[i];
    return;
  }
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(to + i, from + i, 8);
  if (i < n) std::memcpy(to + n - 8, from + n - 8, 8);
}

// Bytes held by the node indexes of all open files.
inline size_t& NodeIndexHeld() {
  static size_t held = 0;
  return held;
}

// Slots ordered by the key of their node: a list of sorted blocks of at
// most kBlock slots. A search is a binary search over the blocks' last keys
// then one within a block; an insert moves at most one block's slots.
//
// The blocks' last keys are searched by their first eight bytes, kept in
// one array beside the blocks (their heads): most steps of that search
// read no node, and the bytes they read lie together. On a file of many
// nodes each node a search reads is mostly a cache miss of its own.
class tOrderedSlots {
 public:
  static constexpr size_t kBlock = 512;
  explicit tOrderedSlots(const tNodeIndex* ix) : ix_(ix) {}

  void clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    lastHeads_.clear();
    lastHeads_.shrink_to_fit();
    finger_ = {};
    size_ = 0;
    ++version_;
    recent_.clear();
    recent_.shrink_to_fit();
    exact_.clear();
    exact_.shrink_to_fit();
    exactBuilt_ = false;
    exactAsked_ = exactFound_ = 0;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  // Adds a slot whose key is greater than every key held.
  void push_back(uint32_t slot);
  // Adds a slot at the place of its key (a key not held yet). Right after
  // Around found no slot of that key, at the place Around found.
  void insert(uint32_t slot);
  // The first slot whose key is not less than `key` (`at`, when there is
  // one) and the slot before that place (`before`, when there is one).
  void Around(std::string_view key, bool& haveAt, uint32_t& at, bool& haveBefore, uint32_t& before) const;
  // Keys found lately: a small table of slots by a hash of the key, so
  // that a key looked up again (a file of few keys read over and over) is
  // found without the search. A slot is taken from it only when its key is
  // the key; a key held keeps its slot until the slots are cleared, which
  // empties the table.
  static constexpr size_t kRecent = 256;
  // The slot of `key` when the table has it.
  bool Recall(const uint8_t* key, uint32_t& slot) const { return Recall(RecentEntry(key), key, slot); }
  // Notes that `slot` holds `key`.
  void Remember(const uint8_t* key, uint32_t slot) { Remember(RecentEntry(key), slot); }
  // The same by the key's entry in the table: a search that looks a key up
  // and then notes it works the entry out once.
  size_t RecentEntry(const uint8_t* key) const;
  bool Recall(size_t entry, const uint8_t* key, uint32_t& slot) const;
  void Remember(size_t entry, uint32_t slot);
  // The slot of `key` among every key held, by a table of all of them
  // hashed: a key looked up for the first time is a few memory reads away
  // instead of a search whose every step is a cache miss on a file of many
  // nodes (keys stored with check characters first lie at random places in
  // key order, so even keys asked in their policies' order are). The table
  // is made at the first call and kept up with every slot added; a file of
  // more than kExactSlots slots has none, nor a file whose keys asked are
  // mostly new ones (fewer than one in kExactWorth of the last
  // kExactWindow found: a run adding its keys pays for the table and
  // gains nothing). False: search instead.
  bool FindExact(const uint8_t* key, uint32_t& slot) const;
  static constexpr uint32_t kExactSlots = (1u << 24) - 1;
  static constexpr uint32_t kExactWindow = 4096;
  static constexpr uint32_t kExactWorth = 4;
  // Bytes allocated.
  size_t Bytes() const {
    size_t n = recent_.capacity() * sizeof(uint32_t) + blocks_.capacity() * sizeof(std::vector<uint32_t>) +
               lastHeads_.capacity() * sizeof(uint64_t) + exact_.capacity() * sizeof(uint32_t);
    for (const auto& b : blocks_) n += b.capacity() * sizeof(uint32_t);
    return n;
  }
  // The first eight bytes of a key of n bytes as a number that sorts as
  // the bytes do (zeros past the end of a shorter key).
  static uint64_t Head(const uint8_t* key, size_t n) {
    uint64_t h = 0;
    if (n >= 8) {
      std::memcpy(&h, key, 8);
      if constexpr (std::endian::native == std::endian::little) h = __builtin_bswap64(h);
      return h;
    }
    for (size_t i = 0; i < n; ++i) h |= static_cast<uint64_t>(key[i]) << (56 - 8 * i);
    return h;
  }

 private:
  // The first block whose last key is not less than `key` (or the end).
  size_t BlockOf(const uint8_t* key) const;
  // True when the last key of block b sorts before `key` (of head `head`).
  bool LastBefore(size_t b, const uint8_t* key, uint64_t head) const;
  // The head of block b's last key taken again (its last slot changed).
  void NoteLast(size_t b);
  // The place of `key` (block b, the slots before it in that block) when it
  // is the place of the last search or insert or the one after it: keys
  // mostly come in order, one after the other. Two keys compared tell
  // whether it is (they are read afresh: the finger is only a guess).
  bool NearFinger(const uint8_t* key, size_t& b, size_t& index) const;
  // A hash of the n bytes of a key: the recent table's entry is its top byte.
  static uint64_t KeyHash(const uint8_t* key, size_t n) {
    uint64_t h = n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      uint64_t w;
      std::memcpy(&w, key + i, 8);
      h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    }
    uint64_t tail = 0;
    if (i < n && n >= 8) {  // the bytes past the whole eights, as the key's last eight
      std::memcpy(&tail, key + n - 8, 8);
    } else {
      for (; i < n; ++i) tail = (tail << 8) | key[i];
    }
    return (h ^ tail) * 0x9E3779B97F4A7C15ull;
  }
  static size_t RecentEntry(const uint8_t* key, size_t n) {
    return static_cast<size_t>(KeyHash(key, n) >> 56) % kRecent;
  }
  // The exact table: per entry the slot + 1 in the low 24 bits and 8 bits
  // of the key's hash above them (0: empty), placed by the hash's top bits
  // (a product's low bits mix too little) and probed on from there; at most
  // half full, its size a power of two of at most 2^25 entries.
  static size_t ExactEntry(uint64_t hash, size_t size) {
    return static_cast<size_t>(hash >> (64 - std::countr_zero(size)));
  }
  static uint32_t ExactTag(uint64_t hash) { return static_cast<uint32_t>(hash >> 24) & 0xFFu; }
  void BuildExact() const;
  void AddExact(uint32_t slot) const;
  static void PlaceExact(platform::tLargeVector<uint32_t>& table, uint64_t hash, uint32_t slot);
  const tNodeIndex* ix_;
  std::vector<std::vector<uint32_t>> blocks_;
  // Per block: Head of the key of its last slot.
  std::vector<uint64_t> lastHeads_;
  size_t size_ = 0;
  std::vector<uint32_t> recent_;  // slot + 1 per entry, 0 empty; allocated at the first Remember
  mutable platform::tLargeVector<uint32_t> exact_;
  mutable bool exactBuilt_ = false;  // exact_ holds every slot (empty: none is kept)
  mutable uint32_t exactAsked_ = 0, exactFound_ = 0;  // in this window of FindExact calls
  // Counts the changes of the order: the place Around found serves an
  // insert of the same key only while the order is the one it searched.
  uint64_t version_ = 0;
  struct tPlace {
    uint64_t version = ~uint64_t{0};
    size_t block = 0, index = 0;  // BlockOf the key, and the slots before it in that block
    uint8_t key[kMaxKeySize] = {};
  };
  mutable tPlace place_;
  struct tFinger {
    size_t block = 0, index = 0;
  };
  mutable tFinger finger_;
};

// A direct-mapped cache of node bytes by node position, of a fixed number of
// entries: the nodes a walk on disk reads when the whole set is not held.
class tNodeCache {
 public:
  tNodeCache(uint16_t nodeSize, size_t entries) : nodeSize_(nodeSize), tags_(entries, -1), bytes_(entries * nodeSize) {}
  // The bytes of the node at `position`, or null.
  const uint8_t* Find(int64_t position) const {
    size_t e = Entry(position);
    return tags_[e] == position ? bytes_.data() + e * nodeSize_ : nullptr;
  }
  void Put(int64_t position, const uint8_t* node) {
    size_t e = Entry(position);
    tags_[e] = position;
    std::memcpy(bytes_.data() + e * nodeSize_, node, nodeSize_);
  }
  // Bytes [position, position + n) of the file were written: every node
  // they touch is forgotten.
  void Written(int64_t headerLength, int64_t position, size_t n) {
    if (position + static_cast<int64_t>(n) <= headerLength) return;
    int64_t from = std::max<int64_t>(position, headerLength);
    int64_t first = (from - headerLength) / nodeSize_;
    int64_t last = (position + static_cast<int64_t>(n) - 1 - headerLength) / nodeSize_;
    if (last - first >= static_cast<int64_t>(tags_.size())) {
      Clear();
      return;
    }
    for (int64_t s = first; s <= last; ++s) {
      int64_t at = headerLength + s * nodeSize_;
      size_t e = Entry(at);
      if (tags_[e] == at) tags_[e] = -1;
    }
  }
  void Clear() { std::fill(tags_.begin(), tags_.end(), -1); }
  size_t Bytes() const { return tags_.size() * sizeof(int64_t) + bytes_.size(); }

 private:
  size_t Entry(int64_t position) const {
    uint64_t h = static_cast<uint64_t>(position / nodeSize_) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>((h >> 20) % tags_.size());
  }
  uint16_t nodeSize_;
  std::vector<int64_t> tags_;
  std::vector<uint8_t> bytes_;
};

class tNodeIndex {
 public:
  tNodeIndex(int32_t headerLength, uint16_t nodeSize, uint8_t keySize, bool oneFile)
      : headerLength(headerLength), nodeSize(nodeSize), keySize(keySize), oneFile(oneFile), ordered(this) {}
  ~tNodeIndex() { NodeIndexHeld() -= charged; }
  tNodeIndex(const tNodeIndex&) = delete;
  tNodeIndex& operator=(const tNodeIndex&) = delete;

  // Counts what is held now in NodeIndexHeld().
  void Charge() {
    size_t b = Bytes();
    NodeIndexHeld() = NodeIndexHeld() - charged + b;
    charged = b;
  }
  size_t charged = 0;

  // Layout the index was built for.
  const int32_t headerLength;
  const uint16_t nodeSize;
  const uint8_t keySize;
  const bool oneFile;

  // The header fields on disk when the index was last in step with the file.
  int32_t count = 0, top = 0, lastData = 0, lastKey = 0;
  int16_t deleted = 0;
  // The writes made through the key file object and through any object of
  // the file (tIdxFile::WriteCount, SharedWriteCount) when it was last in step.
  uint64_t writeCountSeen = 0;
  uint64_t sharedWritesSeen = 0;

  // Bounded: no slot is held (slotCount stays 0); the walk reads the nodes
  // through `cache`.
  std::unique_ptr<tNodeCache> cache;
  bool Bounded() const { return cache != nullptr; }

  // Node slots 0 .. slotCount - 1 as stored, in pages of kPageSlots slots:
  // the first ones in `area_` when the node area was taken as read whole,
  // the others made as the slots grow (NewPage).
  static constexpr int kPageShift = std::countr_zero(kNodePageSlots);
  static constexpr uint32_t kPageSlots = kNodePageSlots;
  static_assert(std::has_single_bit(kPageSlots));
  std::vector<uint8_t*> pages;
  int32_t slotCount = 0;
  size_t PageBytes() const { return static_cast<size_t>(kPageSlots) * nodeSize; }
  // Adds slot `slotCount` with these bytes.
  void AddSlot(const uint8_t* node) {
    if ((static_cast<uint32_t>(slotCount) & (kPageSlots - 1)) == 0) pages.push_back(NewPage());
    std::memcpy(Node(static_cast<uint32_t>(slotCount)), node, nodeSize);
    ++slotCount;
  }
  // Takes `nodes` (slots 0 .. count - 1 as stored, nothing held yet) as the
  // slots held, without copying them: the block is made up to whole pages
  // (no copy either when its capacity reaches them).
  void TakeSlots(tNodeArea&& nodes, int32_t count) {
    const size_t whole = NodePagesFor(count);
    nodes.resize(NodeAreaRoom(count, nodeSize));
    area_ = std::move(nodes);
    for (size_t p = 0; p < whole; ++p) pages.push_back(area_.data() + p * PageBytes());
    slotCount = count;
  }
  // Holds no slot.
  void ClearSlots() {
    pages.clear();
    ownPages_.clear();
    area_ = tNodeArea();
    blocks_.clear();
    blockUsed_ = 0;
    slotCount = 0;
  }
  // Per slot: 0 when the root does not reach it, else its level below the
  // root (1 the root itself, 255 for any deeper); known only when
  // reachKnown, the levels only when levelsKnown too.
  std::vector<uint8_t> reachable;
  bool reachKnown = false;
  bool levelsKnown = false;
  static uint8_t LevelByte(uint32_t level) { return static_cast<uint8_t>(std::min<uint32_t>(level, 255)); }
  // The reachable nodes form a tree ordered strictly by key: searches may
  // use `ordered` instead of walking.
  bool ordered_ok = false;
  // One-file mode, all live slots held: (data position, slot) of slots
  // 0 .. count - 1, lowest first.
  bool dataKnown = false;
  std::set<std::pair<int32_t, uint32_t>> byData;

  tOrderedSlots ordered;

  const uint8_t* Node(uint32_t slot) const {
    return pages[slot >> kPageShift] + static_cast<size_t>(slot & (kPageSlots - 1)) * nodeSize;
  }
  uint8_t* Node(uint32_t slot) {
    return pages[slot >> kPageShift] + static_cast<size_t>(slot & (kPageSlots - 1)) * nodeSize;
  }
  const uint8_t* Key(uint32_t slot) const { return Node(slot); }
  int32_t DataPos(uint32_t slot) const { return GetInt32LE(Node(slot) + keySize); }
  int32_t Left(uint32_t slot) const { return GetInt32LE(Node(slot) + keySize + 4); }
  int32_t Right(uint32_t slot) const { return GetInt32LE(Node(slot) + keySize + 8); }
  int32_t PositionOf(uint32_t slot) const { return headerLength + static_cast<int32_t>(slot) * nodeSize; }

  // The slot of a node position held here.
  bool SlotOf(int64_t position, uint32_t& slot) const {
    if (position < headerLength) return false;
    int64_t off = position - headerLength;
    if (off % nodeSize != 0) return false;
    int64_t s = off / nodeSize;
    if (s >= slotCount) return false;
    slot = static_cast<uint32_t>(s);
    return true;
  }

  // Bytes allocated for what is held (the budget counts these).
  size_t Bytes() const {
    size_t n = sizeof(*this) + pages.size() * (static_cast<size_t>(kPageSlots) * nodeSize + sizeof(pages[0])) +
               reachable.capacity() + ordered.Bytes() + byData.size() * 48;
    if (cache) n += cache->Bytes();
    return n;
  }
  // What holding every slot of `slotCount` nodes would take.
  static size_t BytesFor(int64_t slotCount, uint16_t nodeSize, bool oneFile) {
    size_t s = static_cast<size_t>(std::max<int64_t>(slotCount, 0));
    size_t pagesNeeded = (s + kPageSlots - 1) / kPageSlots;
    return pagesNeeded * static_cast<size_t>(kPageSlots) * nodeSize + s + s * 5 + s * 8 + (oneFile ? s * 48 : 0);
  }

 private:
  // A page for the slots after the last: a block of its own while the
  // pages held are few, then cut from blocks of large pages (a growing set
  // of nodes faults its memory in 2 MiB at a time).
  uint8_t* NewPage() {
    const size_t bytes = PageBytes();
    if (pages.size() * bytes < platform::kLargeBlockBytes) {
      ownPages_.emplace_back(new uint8_t[bytes]);
      return ownPages_.back().get();
    }
    if (blocks_.empty() || blockUsed_ + bytes > blocks_.back().size()) {
      blocks_.emplace_back(platform::kLargeBlockBytes);
      blockUsed_ = 0;
    }
    uint8_t* page = blocks_.back().data() + blockUsed_;
    blockUsed_ += bytes;
    return page;
  }
  std::vector<std::unique_ptr<uint8_t[]>> ownPages_;
  tNodeArea area_;
  std::vector<tNodeArea> blocks_;
  size_t blockUsed_ = 0;  // of the last block
};

inline bool tOrderedSlots::LastBefore(size_t b, const uint8_t* key, uint64_t head) const {
  const uint64_t last = lastHeads_[b];
  if (last != head) return last < head;
  const uint8_t ks = ix_->keySize;
  return ks > 8 && KeyBytesLess(ix_->Key(blocks_[b].back()) + 8, key + 8, ks - 8u);
}

inline void tOrderedSlots::NoteLast(size_t b) { lastHeads_[b] = Head(ix_->Key(blocks_[b].back()), ix_->keySize); }

inline size_t tOrderedSlots::BlockOf(const uint8_t* key) const {
  const uint64_t head = Head(key, ix_->keySize);
  // Past the last key (keys mostly come in order): no search.
  if (!blocks_.empty() && LastBefore(blocks_.size() - 1, key, head)) return blocks_.size();
  // The first block whose last head is not below the key's, then past the
  // blocks of the same head whose last key still sorts before the key.
  size_t b = static_cast<size_t>(std::lower_bound(lastHeads_.begin(), lastHeads_.end(), head) - lastHeads_.begin());
  while (b < blocks_.size() && lastHeads_[b] == head && LastBefore(b, key, head)) ++b;
  return b;
}

inline void tOrderedSlots::push_back(uint32_t slot) {
  ++version_;
  if (blocks_.empty() || blocks_.back().size() >= kBlock) {
    blocks_.emplace_back();
    blocks_.back().reserve(kBlock);
    lastHeads_.push_back(0);
  }
  blocks_.back().push_back(slot);
  NoteLast(blocks_.size() - 1);
  finger_ = {blocks_.size() - 1, blocks_.back().size() - 1};
  ++size_;
  if (exactBuilt_) AddExact(slot);
}

inline void tOrderedSlots::insert(uint32_t slot) {
  const uint8_t ks = ix_->keySize;
  const uint8_t* key = ix_->Key(slot);
  // The place Around found for this key, when nothing changed since.
  const bool placed = place_.version == version_ && ks <= kMaxKeySize && KeyBytesEqual(place_.key, key, ks);
  size_t b = placed ? place_.block : BlockOf(key);
  if (b == blocks_.size()) {
    push_back(slot);
    return;
  }
  ++version_;
  size_t index = placed ? place_.index : 0;
  if (blocks_[b].size() >= kBlock) {  // full: split in two halves first
    std::vector<uint32_t>& full = blocks_[b];
    const size_t half = full.size() / 2;
    std::vector<uint32_t> upper;
    upper.reserve(kBlock);
    upper.assign(full.begin() + static_cast<std::ptrdiff_t>(half), full.end());
    full.resize(half);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(upper));
    lastHeads_.insert(lastHeads_.begin() + static_cast<std::ptrdiff_t>(b) + 1, lastHeads_[b]);
    NoteLast(b);
    if (LastBefore(b, key, Head(key, ks))) {
      ++b;
      index -= placed ? half : 0;
    }
  }
  std::vector<uint32_t>& block = blocks_[b];
  auto at = placed ? block.begin() + static_cast<std::ptrdiff_t>(index)
                   : std::partition_point(block.begin(), block.end(),
                                          [&](uint32_t s) { return KeyBytesLess(ix_->Key(s), key, ks); });
  const bool last = at == block.end();
  finger_ = {b, static_cast<size_t>(at - block.begin())};
  block.insert(at, slot);
  if (last) NoteLast(b);
  ++size_;
  if (exactBuilt_) AddExact(slot);
}

inline void tOrderedSlots::Around(std::string_view key, bool& haveAt, uint32_t& at, bool& haveBefore,
                                  uint32_t& before) const {
  const uint8_t ks = ix_->keySize;
  const auto* k = reinterpret_cast<const uint8_t*>(key.data());
  haveAt = haveBefore = false;
  size_t b = 0, index = 0;
  if (!NearFinger(k, b, index)) {
    b = BlockOf(k);
    if (b < blocks_.size()) {
      const std::vector<uint32_t>& block = blocks_[b];
      index = static_cast<size_t>(std::partition_point(block.begin(), block.end(),
                                                       [&](uint32_t s) { return KeyBytesLess(ix_->Key(s), k, ks); }) -
                                  block.begin());
    }
  }
  if (ks <= kMaxKeySize) {
    place_.version = version_;
    place_.block = b;
    place_.index = index;
    CopyKeyBytes(place_.key, k, ks);
  }
  finger_ = {b, index};
  if (b == blocks_.size()) {
    if (!blocks_.empty()) {
      haveBefore = true;
      before = blocks_.back().back();
    }
    return;
  }
  const std::vector<uint32_t>& block = blocks_[b];
  haveAt = true;  // the block's last key is not less than the key
  at = block[index];
  if (index > 0) {
    haveBefore = true;
    before = block[index - 1];
  } else if (b > 0) {
    haveBefore = true;
    before = blocks_[b - 1].back();
  }
}

inline bool tOrderedSlots::NearFinger(const uint8_t* key, size_t& b, size_t& index) const {
  const uint8_t ks = ix_->keySize;
  b = finger_.block;
  if (b >= blocks_.size()) return false;
  const std::vector<uint32_t>& block = blocks_[b];
  size_t i = finger_.index;
  if (i >= block.size()) return false;
  if (KeyBytesLess(ix_->Key(block[i]), key, ks)) {
    // Past the finger's slot: the place when the key is not above the next.
    if (++i == block.size() || KeyBytesLess(ix_->Key(block[i]), key, ks)) return false;
  } else if (i > 0 ? !KeyBytesLess(ix_->Key(block[i - 1]), key, ks) : b > 0 && !LastBefore(b - 1, key, Head(key, ks))) {
    return false;  // the key sorts before the finger's place
  }
  index = i;
  return true;
}

inline size_t tOrderedSlots::RecentEntry(const uint8_t* key) const { return RecentEntry(key, ix_->keySize); }

inline bool tOrderedSlots::Recall(size_t entry, const uint8_t* key, uint32_t& slot) const {
  if (recent_.empty()) return false;
  const uint32_t held = recent_[entry];
  if (held == 0 || !KeyBytesEqual(ix_->Key(held - 1), key, ix_->keySize)) return false;
  slot = held - 1;
  return true;
}

inline void tOrderedSlots::PlaceExact(platform::tLargeVector<uint32_t>& table, uint64_t hash, uint32_t slot) {
  const size_t mask = table.size() - 1;
  size_t e = ExactEntry(hash, table.size());
  while (table[e] != 0) e = (e + 1) & mask;
  table[e] = ExactTag(hash) << 24 | (slot + 1);
}

inline void tOrderedSlots::BuildExact() const {
  exactBuilt_ = true;
  exact_.clear();
  if (size_ > kExactSlots / 2) return;
  size_t capacity = 64;
  while (capacity < 2 * (size_ + 1)) capacity *= 2;
  exact_.assign(capacity, 0);
  for (const auto& block : blocks_)
    for (uint32_t s : block) {
      if (s >= kExactSlots) {
        exact_.clear();
        exact_.shrink_to_fit();
        return;
      }
      PlaceExact(exact_, KeyHash(ix_->Key(s), ix_->keySize), s);
    }
}

inline void tOrderedSlots::AddExact(uint32_t slot) const {
  if (exact_.empty()) return;
  if (slot >= kExactSlots) {
    exact_.clear();
    exact_.shrink_to_fit();
    return;
  }
  if (2 * size_ > exact_.size()) {  // more than half full with this one: twice the room
    platform::tLargeVector<uint32_t> bigger(exact_.size() * 2, 0);
    for (uint32_t held : exact_)
      if (held != 0) {
        const uint32_t s = (held & kExactSlots) - 1;
        PlaceExact(bigger, KeyHash(ix_->Key(s), ix_->keySize), s);
      }
    exact_.swap(bigger);
  }
  PlaceExact(exact_, KeyHash(ix_->Key(slot), ix_->keySize), slot);
}

inline bool tOrderedSlots::FindExact(const uint8_t* key, uint32_t& slot) const {
  if (!exactBuilt_) BuildExact();
  if (exact_.empty()) return false;
  if (++exactAsked_ == kExactWindow) {
    if (exactFound_ * kExactWorth < exactAsked_) {
      exact_.clear();
      exact_.shrink_to_fit();
      return false;
    }
    exactAsked_ = exactFound_ = 0;
  }
  const uint8_t ks = ix_->keySize;
  const uint64_t hash = KeyHash(key, ks);
  const uint32_t tag = ExactTag(hash);
  const size_t mask = exact_.size() - 1;
  for (size_t e = ExactEntry(hash, exact_.size());; e = (e + 1) & mask) {
    const uint32_t held = exact_[e];
    if (held == 0) return false;
    if (held >> 24 == tag) {
      const uint32_t s = (held & kExactSlots) - 1;
      if (KeyBytesEqual(ix_->Key(s), key, ks)) {
        slot = s;
        ++exactFound_;
        return true;
      }
    }
  }
}

inline void tOrderedSlots::Remember(size_t entry, uint32_t slot) {
  if (recent_.empty()) recent_.assign(kRecent, 0);
  recent_[entry] = slot + 1;
}
