// The key nodes of one key file held in memory by the engine: every node
// slot as stored, and the nodes reachable from the root ordered by key.
// Only the engine (files/idxengine.cpp) uses it.
#pragma once
#include <cstdint>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "files/idxformat.h"

class tNodeIndex {
 public:
  tNodeIndex(int32_t headerLength, uint16_t nodeSize, uint8_t keySize, bool oneFile)
      : headerLength(headerLength), nodeSize(nodeSize), keySize(keySize), oneFile(oneFile),
        ordered(KeyLess{this}) {}
  tNodeIndex(const tNodeIndex&) = delete;
  tNodeIndex& operator=(const tNodeIndex&) = delete;

  // Layout the index was built for.
  const int32_t headerLength;
  const uint16_t nodeSize;
  const uint8_t keySize;
  const bool oneFile;

  // The header fields on disk when the index was last in step with the file.
  int32_t count = 0, top = 0, lastData = 0, lastKey = 0;
  int16_t deleted = 0;
  uint64_t writeCountSeen = 0;

  // Node slots 0 .. slots - 1 as stored.
  std::vector<uint8_t> nodes;
  int32_t slots = 0;
  // Per slot: reachable from the root (known only when reachKnown).
  std::vector<uint8_t> reachable;
  bool reachKnown = false;
  // The reachable nodes form a tree ordered strictly by key: searches may
  // use `ordered` instead of walking.
  bool ordered_ok = false;
  // One-file mode, all live slots held: (data position, slot) of slots
  // 0 .. count - 1, lowest first.
  bool dataKnown = false;
  std::set<std::pair<int32_t, uint32_t>> byData;

  struct KeyLess {
    const tNodeIndex* ix;
    using is_transparent = void;
    bool operator()(uint32_t a, uint32_t b) const { return std::memcmp(ix->Key(a), ix->Key(b), ix->keySize) < 0; }
    bool operator()(uint32_t a, std::string_view k) const {
      return std::memcmp(ix->Key(a), k.data(), ix->keySize) < 0;
    }
    bool operator()(std::string_view k, uint32_t a) const {
      return std::memcmp(k.data(), ix->Key(a), ix->keySize) < 0;
    }
  };
  std::set<uint32_t, KeyLess> ordered;

  const uint8_t* Node(uint32_t slot) const { return nodes.data() + static_cast<size_t>(slot) * nodeSize; }
  uint8_t* Node(uint32_t slot) { return nodes.data() + static_cast<size_t>(slot) * nodeSize; }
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
    if (s >= slots) return false;
    slot = static_cast<uint32_t>(s);
    return true;
  }
};
