/*
 * Checks an indexed file's header, its key tree and the places of its records against one another.
 * ReadTree loads the node area in one read and walks it in key order; KeysInOrder turns that walk
 * into a list, while Check compares it with the header's counts and the record positions. Check
 * stops early at a bad header or a broken tree, because the later steps compute with their values.
 * CheckIndexedFile reads the records as well; CheckBeforeRun leaves them unread and, when a key
 * file of a pair is sound, hands the walked tree to the engine.
 */
#include "files/idxcheck.h"

#include <algorithm>
#include <cstring>

#include "core/textutil.h"
#include "files/idxengine.h"

namespace {

struct tCheckState {
  tIndexCheckReport report;
  size_t maxProblems;
  void Problem(const std::string& text) {
    report.Ok = false;
    // The limit cuts only the list of texts: Ok turns false even when the list is already full.
    if (report.Problems.size() < maxProblems) report.Problems.push_back(text);
  }
};

std::string Hex(const std::string& bytes) {
  return EscapeBytes(bytes);
}

// The node area as read, with the result of the walk. After a fault, inOrder holds just the nodes
// visited before it, and reached and longest are partial too.
struct tTree {
  tNodeArea nodes;
  int64_t slots = 0;
  std::vector<uint32_t> inOrder;
  std::vector<uint8_t> reached;  // per slot: its level below the root (255 any deeper), 0 not reached
  int64_t longest = 0;
  bool ok = true;
  std::string fault;
};

// Reads the node slots and walks the tree from the root.
tTree ReadTree(tIdxFile& keyFile, const tIndexHeader& h) {
  tTree t;
  // A file without keys gives an empty tree that still counts as ok; the node size is tested here
  // because it is a divisor below.
  if (h.NodeSize == 0 || h.NodeSize > kMaxNodeSize || h.NumberOfKeys <= 0) return t;
  int64_t size = keyFile.Size();
  int64_t avail = size > h.HeaderLength ? (size - h.HeaderLength) / h.NodeSize : 0;
  // Slots are limited both by the file's size and by the header's live and deleted nodes. With a
  // 48-byte header, 20-byte nodes and a file of 248 bytes, 10 slots fit; 7 keys and 1 deleted node
  // make it 8.
  t.slots = std::min<int64_t>(avail, static_cast<int64_t>(h.NumberOfKeys) + std::max<int16_t>(h.NumberDeleted, 0));
  // Room up to whole pages of the engine's held nodes, which may take the
  // block as it is (AdoptCheckedNodes).
  t.nodes.reserve(NodeAreaRoom(t.slots, h.NodeSize));
  t.nodes.resize(static_cast<size_t>(t.slots) * h.NodeSize);
  if (!t.nodes.empty() && keyFile.ReadAt(h.HeaderLength, t.nodes.data(), t.nodes.size()) !=
                              static_cast<int64_t>(t.nodes.size())) {
    t.ok = false;
    t.fault = "node area cannot be read";
    return t;
  }
  t.reached.assign(static_cast<size_t>(t.slots), 0);
  t.inOrder.reserve(static_cast<size_t>(t.slots));
  // Turns a file position into a slot number and refuses one that is not the exact start of a
  // node. With a 48-byte header and 20-byte nodes, 88 gives slot 2 and 90 is refused. On refusal
  // `slot` keeps its old value.
  auto slotOf = [&](int64_t position, uint32_t& slot) {
    if (position < h.HeaderLength || (position - h.HeaderLength) % h.NodeSize != 0) return false;
    int64_t s = (position - h.HeaderLength) / h.NodeSize;
    if (s >= t.slots) return false;
    slot = static_cast<uint32_t>(s);
    return true;
  };
  auto node = [&](uint32_t s) { return t.nodes.data() + static_cast<size_t>(s) * h.NodeSize; };
  uint32_t root;
  if (!slotOf(h.TreeTop, root)) {
    t.ok = false;
    t.fault = "tree top " + std::to_string(h.TreeTop) + " is not a node slot";
    return t;
  }
  // Iterative in-order walk with the depth of each node.
  std::vector<std::pair<uint32_t, int64_t>> stack;
  uint32_t cur = root;
  int64_t depth = 1;
  bool have = true;
  const uint8_t* prev = nullptr;
  while (have || !stack.empty()) {
    while (have) {
      // This test also ends the walk on a looped tree: a slot can be entered once, so there are at
      // most as many steps as slots.
      if (t.reached[cur]) {
        t.ok = false;
        t.fault = "node at " + std::to_string(h.HeaderLength + static_cast<int64_t>(cur) * h.NodeSize) +
                  " is reached twice";
        return t;
      }
      // The cap keeps a deep level from wrapping round to 0, which would read as not reached.
      t.reached[cur] = static_cast<uint8_t>(std::min<int64_t>(depth, 255));
      t.longest = std::max(t.longest, depth);
      stack.emplace_back(cur, depth);
      int32_t left = GetInt32LE(node(cur) + h.KeySize + 4);
      if (left == 0) {
        have = false;
      } else if (slotOf(left, cur)) {
        ++depth;
      } else {
        t.ok = false;
        t.fault = "left link " + std::to_string(left) + " is not a node slot";
        return t;
      }
    }
    auto [s, d] = stack.back();
    stack.pop_back();
    // Keys must rise strictly in byte order, so two equal keys are a fault as well.
    if (prev && std::memcmp(prev, node(s), h.KeySize) >= 0) {
      t.ok = false;
      t.fault = "key [" + Hex(std::string(reinterpret_cast<const char*>(node(s)), h.KeySize)) +
                "] is out of order";
      return t;
    }
    prev = node(s);
    t.inOrder.push_back(s);
    int32_t right = GetInt32LE(node(s) + h.KeySize + 8);
    if (right == 0) {
      have = false;
    } else if (slotOf(right, cur)) {
      have = true;
      // The right child's level comes from the popped node, since `depth` still holds the level
      // where the last run of left links ended.
      depth = d + 1;
    } else {
      t.ok = false;
      t.fault = "right link " + std::to_string(right) + " is not a node slot";
      return t;
    }
  }
  return t;
}

}  // namespace

std::vector<tKeyListEntry> KeysInOrder(tIdxFile& keyFile, const tIndexHeader& h) {
  tTree t = ReadTree(keyFile, h);
  std::vector<tKeyListEntry> keys;
  // After a fault these are the keys before it; the fault itself is not passed on to the caller.
  for (uint32_t s : t.inOrder) {
    const uint8_t* p = t.nodes.data() + static_cast<size_t>(s) * h.NodeSize;
    keys.push_back({std::string(reinterpret_cast<const char*>(p), h.KeySize),
                    static_cast<int32_t>(h.HeaderLength + static_cast<int64_t>(s) * h.NodeSize),
                    GetInt32LE(p + h.KeySize)});
  }
  return keys;
}

namespace {

// `keep`, when given, gets the tree that was read.
tIndexCheckReport Check(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& h, uint16_t recordLength,
                        const std::function<bool(const std::string&, const std::string&)>& visit,
                        size_t maxProblems, bool readRecords, tTree* keep = nullptr) {
  tCheckState st;
  st.maxProblems = maxProblems;
  std::string why;
  if (!HeaderIsValid(h, &why)) {
    st.Problem("header: " + why);
    return st.report;
  }
  bool oneFile = &keyFile == &dataFile || keyFile.SameFileAs(dataFile);
  uint16_t recLen = recordLength ? recordLength : EffectiveRecordLength(h);
  int64_t keySize = keyFile.Size();
  int64_t dataSize = dataFile.Size();
  // Computed in 64 bits, so that a large key count cannot overflow. With a 48-byte header, 7 keys
  // and 20-byte nodes the nodes end at 188.
  int64_t nodesEnd = h.HeaderLength + static_cast<int64_t>(h.NumberOfKeys) * h.NodeSize;

  // Both headers of a file pair are written together.
  if (!oneFile) {
    std::string a(h.HeaderLength, '\0'), b(h.HeaderLength, '\0');
    keyFile.ReadAt(0, a.data(), a.size());
    dataFile.ReadAt(0, b.data(), b.size());
    if (a != b) st.Problem("the key file's header differs from the data file's");
    // In a key file of its own the node area grows by one node with each key added, so its end
    // must match exactly. In one-file mode the area may have spare room before the records, and
    // only passing its end is a fault.
    if (h.LastKeyLocation != nodesEnd)
      st.Problem("last key location " + std::to_string(h.LastKeyLocation) + ", the nodes end at " +
                 std::to_string(nodesEnd));
  } else if (nodesEnd > h.LastKeyLocation) {
    st.Problem("the nodes (to " + std::to_string(nodesEnd) + ") pass the node area (" +
               std::to_string(h.LastKeyLocation) + ")");
  }
  if (nodesEnd > keySize) st.Problem("the key file ends at " + std::to_string(keySize) + " before its nodes");

  tTree t = ReadTree(keyFile, h);
  if (!t.ok) {
    st.Problem("tree: " + t.fault);
    return st.report;
  }
  st.report.ReachableNodes = static_cast<int64_t>(t.inOrder.size());
  st.report.LongestPath = t.longest;
  // The live nodes fill slots 0 to the key count less one. A linked node past them is a fault too,
  // because Append puts its next node in the slot numbered by the key count and would overwrite
  // it.
  for (int64_t s = 0; s < h.NumberOfKeys && s < t.slots; ++s)
    if (!t.reached[static_cast<size_t>(s)])
      st.Problem("node " + std::to_string(s) + " is not reached from the root");
  for (int64_t s = h.NumberOfKeys; s < t.slots; ++s)
    if (t.reached[static_cast<size_t>(s)])
      st.Problem("node " + std::to_string(s) + " beyond the key count is linked into the tree");
  // Catches what the slot loops cannot see: keys counted in the header for which the file has no
  // slot.
  if (st.report.ReachableNodes != h.NumberOfKeys)
    st.Problem(std::to_string(st.report.ReachableNodes) + " nodes reached, " + std::to_string(h.NumberOfKeys) +
               " keys counted");

  // Records: inside the data, apart from each other, readable.
  int64_t dataStart = oneFile ? h.LastKeyLocation : h.HeaderLength;
  // Taken in slot order (the nodes lie one after the other in memory, and
  // records are mostly added with their nodes, so the list is mostly in
  // order already and often needs no sort).
  platform::tLargeVector<std::pair<int64_t, uint32_t>> positions;
  positions.reserve(t.inOrder.size());
  const int64_t counted = std::min<int64_t>(h.NumberOfKeys, t.slots);
  for (int64_t s = 0; s < counted; ++s) {
    if (!t.reached[static_cast<size_t>(s)]) continue;
    const uint8_t* p = t.nodes.data() + static_cast<size_t>(s) * h.NodeSize;
    positions.emplace_back(GetInt32LE(p + h.KeySize), static_cast<uint32_t>(s));
  }
  // Once sorted by position, comparing neighbours is enough to find an overlap, as the records
  // have one length. With a length of 100, records at 500 and 560 overlap because 560 is below
  // 600; two nodes that share a position are caught the same way.
  if (!std::is_sorted(positions.begin(), positions.end())) std::sort(positions.begin(), positions.end());
  int64_t highestEnd = 0;
  for (size_t i = 0; i < positions.size(); ++i) {
    int64_t p = positions[i].first;
    if (p < dataStart) st.Problem("record at " + std::to_string(p) + " lies before the data (" + std::to_string(dataStart) + ")");
    if (i > 0 && p < positions[i - 1].first + recLen)
      st.Problem("records at " + std::to_string(positions[i - 1].first) + " and " + std::to_string(p) + " overlap");
    highestEnd = std::max(highestEnd, p + recLen);
  }
  if (!positions.empty()) {
    // Append writes the next record at the last data location, so a record reaching past that
    // point would be partly overwritten.
    if (highestEnd > h.LastDataLocation)
      st.Problem("a record ends at " + std::to_string(highestEnd) + ", after the last data location " +
                 std::to_string(h.LastDataLocation));
    // This comparison stands in for the read when the records are not read.
    if (highestEnd > dataSize)
      st.Problem("a record ends at " + std::to_string(highestEnd) + ", after the end of the data file " +
                 std::to_string(dataSize));
  }
  // The tree is handed over even when problems were noted, so the caller must look at Ok before
  // using it. When the records are read, `keep` is not filled.
  if (!readRecords) {
    if (keep) *keep = std::move(t);
    return st.report;
  }
  std::string record(recLen, '\0');
  for (uint32_t s : t.inOrder) {
    // Nodes beyond the key count were reported above, and their records are not read.
    if (s >= static_cast<uint32_t>(h.NumberOfKeys)) continue;
    const uint8_t* p = t.nodes.data() + static_cast<size_t>(s) * h.NodeSize;
    std::string key(reinterpret_cast<const char*>(p), h.KeySize);
    int32_t position = GetInt32LE(p + h.KeySize);
    // A record length of 0 reads nothing and gives `visit` an empty record. After a failed read
    // the loop goes on to the next key, so `visit` does not see stale bytes and RecordsRead counts
    // just the records that were read.
    if (recLen > 0 && (position < 0 || dataFile.ReadAt(position, record.data(), recLen) != recLen)) {
      st.Problem("record of [" + Hex(key) + "] cannot be read at " + std::to_string(position));
      continue;
    }
    ++st.report.RecordsRead;
    if (visit && !visit(key, record)) st.Problem("record of [" + Hex(key) + "] differs");
  }
  return st.report;
}

}  // namespace

tIndexCheckReport CheckIndexedFile(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& h,
                                   uint16_t recordLength,
                                   const std::function<bool(const std::string&, const std::string&)>& visit,
                                   size_t maxProblems) {
  return Check(keyFile, dataFile, h, recordLength, visit, maxProblems, true);
}

std::string CheckBeforeRun(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header) {
  if (header.KeySize == 0) return "header: no key size (an emptied or zeroed header)";
  tTree tree;
  // The limit must be at least 1: the next line takes the first problem from the list whenever Ok
  // is false.
  const tIndexCheckReport report = Check(keyFile, dataFile, header, 0, {}, 1, false, &tree);
  // The tree may go on only after a sound report, since AdoptCheckedNodes marks the nodes as
  // ordered and reached without walking them again. It also builds an index marked as belonging to
  // a file pair, which EnsureIndex would not accept for a single file.
  if (!report.Ok) return report.Problems.front();
  // The run's first search of a key file finds its nodes read and walked.
  if (&keyFile != &dataFile && !keyFile.SameFileAs(dataFile))
    AdoptCheckedNodes(keyFile, header, std::move(tree.nodes), tree.slots, tree.inOrder, std::move(tree.reached));
  return std::string();
}
