#include "files/idxengine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "files/idxcheck.h"
#include "files/idxnodeindex.h"
#include "platform/file.h"
#include "files/newfiles.h"
#include "idx_pair.h"
#include "idx_test_util.h"
#include "support/test_util.h"

using idxtest::AscendingKeys;
using idxtest::MakeRecord;
using idxtest::RandomKeys;
using idxtest::tPair;

namespace {

tIndexHeader DiskHeader(const std::string& path) {
  std::string bytes = vttest::ReadFile(path);
  tIndexHeader h;
  std::memcpy(h.Image.data(), bytes.data(), std::min<size_t>(bytes.size(), 50));
  UnpackHeader(h, static_cast<int64_t>(bytes.size()));
  return h;
}

tIndexNode NodeAt(const std::string& bytes, size_t position, size_t keySize) {
  tIndexNode n;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + position;
  n.Key.assign(bytes, position, keySize);
  n.DataPosition = GetInt32LE(p + keySize);
  n.LeftLink = GetInt32LE(p + keySize + 4);
  n.RightLink = GetInt32LE(p + keySize + 8);
  return n;
}

struct IndexMode {
  explicit IndexMode(bool on) : was(NodeIndexEnabled()) { SetNodeIndexEnabled(on); }
  ~IndexMode() { SetNodeIndexEnabled(was); }
  bool was;
};

struct IndexBudget {
  explicit IndexBudget(size_t bytes) : was(NodeIndexBudget()) { SetNodeIndexBudget(bytes); }
  ~IndexBudget() { SetNodeIndexBudget(was); }
  size_t was;
};

}  // namespace

class EngineBothWays : public ::testing::TestWithParam<bool> {
 protected:
  EngineBothWays() : mode(GetParam()) {}
  IndexMode mode;
};

INSTANTIATE_TEST_SUITE_P(Index, EngineBothWays, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NodesInMemory" : "WalkOnDisk"; });

TEST_P(EngineBothWays, FirstKeyOfANewFileIsTheRootAndNeedsNoLink) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 2, 100, false));
  EXPECT_EQ(vttest::ReadFile(dir / "CO").size(), 50u);  // a new file is as long as its header
  EXPECT_EQ(f.header.LastKeyLocation, 50 + 100 * 14);
  EXPECT_EQ(f.header.LastDataLocation, 1450);

  std::string rec;
  uint64_t reads = f.data.ReadCount();
  EXPECT_FALSE(f.Find("AB", rec));  // no keys: no node is read
  EXPECT_LE(f.data.ReadCount() - reads, 1u);
  EXPECT_EQ(IndexEngine.LastDataPosition, 0);

  ASSERT_TRUE(f.Write("AB", MakeRecord("AB", 100)));
  std::string bytes = vttest::ReadFile(dir / "CO");
  ASSERT_EQ(bytes.size(), 1550u);
  tIndexNode root = NodeAt(bytes, 50, 2);
  EXPECT_EQ(root.Key, "AB");
  EXPECT_EQ(root.DataPosition, 1450);
  EXPECT_EQ(root.LeftLink, 0);
  EXPECT_EQ(root.RightLink, 0);
  tIndexHeader h = DiskHeader(dir / "CO");
  EXPECT_EQ(h.NumberOfKeys, 1);
  EXPECT_EQ(h.TreeTop, 50);
  EXPECT_EQ(h.LastDataLocation, 1550);
  EXPECT_EQ(h.RecordLength, 100);
  EXPECT_EQ(h.AppendFlag, 0);
  EXPECT_EQ(bytes.substr(1450), MakeRecord("AB", 100));
}

TEST_P(EngineBothWays, KeysArePaddedOrCutToTheKeySize) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "TY", 4, 40, false));
  ASSERT_TRUE(f.Write("AB", MakeRecord("AB  ", 40)));
  ASSERT_TRUE(f.Write("ABCDEF", MakeRecord("ABCD", 40)));
  std::string rec;
  EXPECT_TRUE(f.Find("AB  ", rec));
  EXPECT_EQ(rec, MakeRecord("AB  ", 40));
  EXPECT_TRUE(f.Find("ABCDXYZ", rec));
  EXPECT_EQ(rec, MakeRecord("ABCD", 40));
  EXPECT_FALSE(f.Find("ABC", rec));
  EXPECT_EQ(IndexEngine.LastDataPosition, 0);
}

TEST_P(EngineBothWays, TwoFileModeGrowsTheKeyFileOneNodeAKey) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
  auto keys = RandomKeys(50, 25, 'K', 7);
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_TRUE(f.Write(keys[i], MakeRecord(keys[i], 392)));
    EXPECT_EQ(f.header.LastKeyLocation, 50 + static_cast<int32_t>(i + 1) * 37);
  }
  std::string keyBytes = vttest::ReadFile(dir / "PO.idx");
  std::string dataBytes = vttest::ReadFile(dir / "PO");
  EXPECT_EQ(keyBytes.size(), 50u + 50u * 37u);
  EXPECT_EQ(dataBytes.size(), 50u + 50u * 392u);
  EXPECT_EQ(keyBytes.substr(0, 50), dataBytes.substr(0, 50));
  EXPECT_TRUE(f.Check().Ok);
}

TEST_P(EngineBothWays, The101stKeyMovesTheLowestRecordToTheEnd) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "RS", 2, 100, false));
  std::vector<std::string> keys;
  for (int i = 0; i < 101; ++i) keys.push_back(std::string(1, static_cast<char>('!' + i / 60)) +
                                               static_cast<char>('A' + i % 60));
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(f.Write(keys[static_cast<size_t>(i)], MakeRecord(keys[static_cast<size_t>(i)], 100)));
  EXPECT_EQ(f.header.LastKeyLocation, 1450);
  ASSERT_TRUE(f.Write(keys[100], MakeRecord(keys[100], 100)));
  EXPECT_EQ(f.header.LastKeyLocation, 1550);  // the first record's space joined the node area
  std::string bytes = vttest::ReadFile(dir / "RS");
  tIndexNode first = NodeAt(bytes, 50, 2);
  EXPECT_EQ(first.DataPosition, 1450 + 100 * 100);  // moved to the end of the data
  tIndexNode newest = NodeAt(bytes, 50 + 100 * 14, 2);
  EXPECT_EQ(newest.Key, keys[100]);
  EXPECT_EQ(newest.DataPosition, 1450 + 101 * 100);
  auto report = f.Check([&](const std::string& k, const std::string& r) { return r == MakeRecord(k, 100); });
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.RecordsRead, 101);
}

TEST_P(EngineBothWays, RecordsShorterThanANodeAreMovedUntilTheNodeFits) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PM", 25, 5, false));  // 5-byte records, 37-byte nodes
  auto keys = RandomKeys(400, 25, 'K', 11);
  for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 5)));
  auto report = f.Check([&](const std::string& k, const std::string& r) { return r == MakeRecord(k, 5); });
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.RecordsRead, 400);
}

TEST_P(EngineBothWays, RewritesRaiseTheUpdateCounterUpTo255) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 2, 60, false));
  std::string rec = MakeRecord("AB", 60);
  // A new record's stamp: created := changed, counter 0.
  rec[60 - 27 + 0] = 'x';
  rec[60 - 27 + 11] = 9;
  rec[60 - 27 + 23] = 1;
  auto write = [&] { return WriteRecord("AB", 0, 2, nullptr, rec, f.data, f.data, f.header, 60); };
  ASSERT_TRUE(write());
  EXPECT_EQ(rec, MakeRecord("AB", 60));
  int32_t position = f.header.LastDataLocation - 60;
  for (int expected : {1, 2}) {
    ASSERT_TRUE(write());
    EXPECT_EQ(static_cast<uint8_t>(rec[60 - 16]), expected);
  }
  rec[60 - 16] = static_cast<char>(255);
  ASSERT_TRUE(WriteRecord("AB", position, 2, nullptr, rec, f.data, f.data, f.header, 60));
  EXPECT_EQ(static_cast<uint8_t>(rec[60 - 16]), 255);
  EXPECT_EQ(vttest::ReadFile(dir / "CO").substr(static_cast<size_t>(position)), rec);
  EXPECT_EQ(f.header.NumberOfKeys, 1);
}

TEST_P(EngineBothWays, TwentyThousandRandomThenAscendingKeysStayReachable) {
  struct {
    const char* name;
    bool twoFile;
    uint16_t recordLength;
  } layouts[] = {{"one file, 392-byte records", false, 392},
                 {"one file, 20-byte records", false, 20},
                 {"two files, 392-byte records", true, 392}};
  // The walk on disk is slow on the ascending chain: fewer keys that way.
  size_t n = GetParam() ? 20000 : 500;
  auto random = RandomKeys(n, 25, 'K', 2024);
  auto ascending = AscendingKeys(n, 25, 'Z');
  for (const auto& layout : layouts) {
    vttest::TempDir dir;
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "PO", 25, layout.recordLength, layout.twoFile)) << layout.name;
    for (const auto* list : {&random, &ascending})
      for (const auto& k : *list) ASSERT_TRUE(f.Write(k, MakeRecord(k, layout.recordLength))) << layout.name;
    std::map<std::string, bool> seen;
    auto report = f.Check([&](const std::string& k, const std::string& r) {
      seen[k] = true;
      return r == MakeRecord(k, layout.recordLength);
    });
    EXPECT_TRUE(report.Ok) << layout.name << ": " << (report.Problems.empty() ? "" : report.Problems[0]);
    EXPECT_EQ(report.RecordsRead, static_cast<int64_t>(2 * n)) << layout.name;
    EXPECT_EQ(seen.size(), 2 * n) << layout.name;
    EXPECT_GE(report.LongestPath, static_cast<int64_t>(n)) << layout.name;  // the ascending keys make a chain
    auto inOrder = KeysInOrder(f.KeyFile(), f.header);
    ASSERT_EQ(inOrder.size(), 2 * n);
    EXPECT_TRUE(std::is_sorted(inOrder.begin(), inOrder.end(),
                               [](const auto& a, const auto& b) { return a.Key < b.Key; }));
    tIndexHeader h = DiskHeader(dir / "PO");
    EXPECT_EQ(h.NumberOfKeys, static_cast<int32_t>(2 * n));
    int64_t dataSize = static_cast<int64_t>(vttest::ReadFile(dir / "PO").size());
    EXPECT_EQ(h.LastDataLocation, dataSize) << layout.name;
    if (layout.twoFile) {
      EXPECT_EQ(h.LastKeyLocation, 50 + static_cast<int64_t>(2 * n) * 37);
      EXPECT_EQ(static_cast<int64_t>(vttest::ReadFile(dir / "PO.idx").size()), h.LastKeyLocation);
    }
    // Every key found, through the engine, with its record.
    std::string rec;
    for (size_t i = 0; i < 2 * n; i += (GetParam() ? 1 : 7)) {
      const auto& k = i < n ? random[i] : ascending[i - n];
      ASSERT_TRUE(f.Find(k, rec)) << layout.name << " " << k;
      ASSERT_EQ(rec, MakeRecord(k, layout.recordLength));
    }
  }
}

namespace {

// The layouts the byte-for-byte comparisons write.
struct tBookLayout {
  bool twoFile;
  uint16_t recordLength;
  bool cache;
};
constexpr tBookLayout kBookLayouts[] = {{false, 392, false}, {false, 20, true}, {true, 392, true}, {true, 100, false}};

// What one writing of the mixed book leaves: the engine state after each
// step and the files' bytes.
struct tBookWritten {
  std::vector<std::string> states;
  std::string data, keys;
};

// Writes the mixed book into a new PO of `layout`: 1,200 random keys, then
// 400 ascending and 300 descending ones, with rewrites, finds and misses
// along the way. `beforeClose` runs while the file is still open. With
// `flushEvery` the files gather their writes (tIdxFile::GatherWrites) and
// write them every that many keys (-1: only at their close).
void WriteMixedBook(const tBookLayout& layout, tBookWritten& out, const std::function<void()>& beforeClose = {},
                    int flushEvery = 0) {
  auto random = RandomKeys(1200, 25, 'K', 99);
  auto ascending = AscendingKeys(400, 25, 'Z');
  auto descending = AscendingKeys(300, 25, 'A');
  std::reverse(descending.begin(), descending.end());
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 25, layout.recordLength, layout.twoFile));
  f.useCache = layout.cache;
  if (layout.cache) LoadTreeCache(f.cache, f.header, f.KeyFile(), 4, 25);
  if (flushEvery != 0) {
    f.data.GatherWrites();
    f.KeyFile().GatherWrites();
  }
  std::mt19937 rng(5);
  auto note = [&](bool found) {
    out.states.push_back(std::to_string(found) + "|" + IndexEngine.CurrentNode.Key + "|" +
                         std::to_string(IndexEngine.CurrentNode.DataPosition) + "|" +
                         std::to_string(IndexEngine.CurrentNode.LeftLink) + "|" +
                         std::to_string(IndexEngine.CurrentNode.RightLink) + "|" +
                         std::to_string(IndexEngine.LastNodePosition) + "|" +
                         std::to_string(IndexEngine.LastDataPosition) + "|" +
                         std::to_string(IndexEngine.CacheDepthReached));
  };
  std::vector<std::string> written;
  for (const auto* list : {&random, &ascending, &descending}) {
    for (const auto& k : *list) {
      ASSERT_TRUE(f.Write(k, MakeRecord(k, layout.recordLength)));
      note(true);
      written.push_back(k);
      if (flushEvery > 0 && written.size() % static_cast<size_t>(flushEvery) == 0) FlushIndexedFile(f.KeyFile(), f.data);
      if (rng() % 5 == 0) {  // rewrite one, find one, miss one
        const auto& old = written[rng() % written.size()];
        ASSERT_TRUE(f.Write(old, MakeRecord(old, layout.recordLength, 1)));
        std::string rec;
        note(f.Find(written[rng() % written.size()], rec));
        std::string missing = k;
        missing[24] = '~';
        note(f.Find(missing, rec));
      }
    }
  }
  if (beforeClose) beforeClose();
  if (flushEvery > 0) FlushIndexedFile(f.KeyFile(), f.data);
  if (flushEvery < 0) {
    f.data.Close();
    f.keys.Close();
  }
  out.data = vttest::ReadFile(dir / "PO");
  if (layout.twoFile) out.keys = vttest::ReadFile(dir / "PO.idx");
}

}  // namespace

// The held nodes give the same files and the same engine state as the walk.
TEST(Engine, NodesInMemoryWriteTheBytesOfTheWalk) {
  for (const auto& layout : kBookLayouts) {
    tBookWritten written[2];
    for (int pass = 0; pass < 2; ++pass) {
      IndexMode mode(pass == 0);
      ASSERT_NO_FATAL_FAILURE(WriteMixedBook(layout, written[pass]));
    }
    EXPECT_TRUE(written[0].data == written[1].data) << "data file differs, record length " << layout.recordLength;
    EXPECT_TRUE(written[0].keys == written[1].keys) << "key file differs";
    const std::vector<std::string>& a = written[0].states;
    const std::vector<std::string>& b = written[1].states;
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i;
  }
}

// Writes gathered in memory and written at a flush or at the close give the
// files and the engine states of writes made at once, with every node held
// and with the nodes read from the files (which then read gathered bytes).
TEST(Engine, GatheredWritesGiveTheBytesOfWritesMadeAtOnce) {
  for (const auto& layout : kBookLayouts) {
    tBookWritten direct;
    ASSERT_NO_FATAL_FAILURE(WriteMixedBook(layout, direct));
    for (const size_t budget : {kDefaultNodeIndexBudget, size_t{1}}) {
      IndexBudget held(budget);
      for (const int flushEvery : {1, 7, -1}) {
        tBookWritten gathered;
        ASSERT_NO_FATAL_FAILURE(WriteMixedBook(layout, gathered, {}, flushEvery));
        const std::string what = "record length " + std::to_string(layout.recordLength) + ", budget " +
                                 std::to_string(budget) + ", flush every " + std::to_string(flushEvery);
        EXPECT_TRUE(gathered.data == direct.data) << "data file differs, " << what;
        EXPECT_TRUE(gathered.keys == direct.keys) << "key file differs, " << what;
        EXPECT_EQ(gathered.states, direct.states) << what;
      }
    }
  }
}

// Past the memory budget the nodes are read through the bounded cache: the
// same files and the same engine state as with every node held, whether the
// file is bounded from its first search or changes over while it grows.
TEST(Engine, BoundedNodesWriteTheBytesOfTheHeldOnes) {
  // Every node held; none held; held until the file passes its first page of nodes.
  const size_t budgets[] = {kDefaultNodeIndexBudget, 1, 60000};
  for (const auto& layout : kBookLayouts) {
    tBookWritten written[3];
    bool heldAtEnd[3] = {};
    for (int pass = 0; pass < 3; ++pass) {
      IndexBudget budget(budgets[pass]);
      ASSERT_NO_FATAL_FAILURE(WriteMixedBook(layout, written[pass], [&] {
        heldAtEnd[pass] = NodeIndexMemory() > 0 && NodeIndexMemory() <= budgets[pass];
      }));
    }
    EXPECT_LE(NodeIndexMemory(), 0u) << "the closed files hold nothing";
    for (int pass = 1; pass < 3; ++pass) {
      SCOPED_TRACE("budget " + std::to_string(budgets[pass]) + ", record length " +
                   std::to_string(layout.recordLength));
      EXPECT_TRUE(written[0].data == written[pass].data) << "data file differs";
      EXPECT_TRUE(written[0].keys == written[pass].keys) << "key file differs";
      const std::vector<std::string>& a = written[0].states;
      const std::vector<std::string>& b = written[pass].states;
      ASSERT_EQ(a.size(), b.size());
      for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "step " << i;
    }
    EXPECT_TRUE(heldAtEnd[0]);
  }
}

// A bounded file sees another writer's nodes: its cache is dropped when the
// header on disk moved.
TEST(Engine, ABoundedFileSeesAnotherWritersNodes) {
  IndexBudget budget(1);
  vttest::TempDir dir;
  tPair a, b;
  ASSERT_TRUE(a.Create(dir.path(), "PO", 25, 392, true));
  auto keys = RandomKeys(300, 25, 'K', 3);
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  ASSERT_TRUE(b.Open(dir / "PO", true, true, 392));
  std::string rec;
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(b.Find(keys[i], rec));  // b caches the nodes
  for (size_t i = 100; i < 200; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  for (size_t i = 0; i < 200; ++i) {
    ASSERT_TRUE(b.Find(keys[i], rec)) << i;
    ASSERT_EQ(rec, MakeRecord(keys[i], 392));
  }
  EXPECT_EQ(b.header.NumberOfKeys, 200);
  for (size_t i = 200; i < 300; ++i) ASSERT_TRUE(b.Write(keys[i], MakeRecord(keys[i], 392)));
  for (size_t i = 0; i < 300; i += 3) EXPECT_TRUE(a.Find(keys[i], rec)) << i;
  auto report = a.Check();
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.RecordsRead, 300);
}

// The held nodes take little more than their bytes on disk: no allocation
// per node, and growing never holds two copies.
TEST(Engine, HeldNodesTakeAboutTheirSizeOnDisk) {
  IndexBudget budget(kDefaultNodeIndexBudget);
  const size_t n = 20000;
  auto random = RandomKeys(n, 25, 'K', 11);
  auto ascending = AscendingKeys(n, 25, 'Z');
  vttest::TempDir dir;
  {
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 100, true));
    for (const auto* list : {&random, &ascending})
      for (const auto& k : *list) ASSERT_TRUE(f.Write(k, MakeRecord(k, 100)));
    const double perNode = static_cast<double>(NodeIndexMemory()) / static_cast<double>(2 * n);
    EXPECT_GT(perNode, 37.0);
    EXPECT_LT(perNode, 37.0 + 12.0) << "bytes per 37-byte node";
  }
  EXPECT_EQ(NodeIndexMemory(), 0u);
}

// With the nodes held, finds read nothing of the key file, its header
// included, until another object of this process writes to it.
TEST(Engine, TheKeyFileIsReadOnlyAfterAnotherWrite) {
  vttest::TempDir dir;
  tPair a, b;
  ASSERT_TRUE(a.Create(dir.path(), "PO", 25, 392, true));
  auto keys = RandomKeys(200, 25, 'K', 5);
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  ASSERT_TRUE(b.Open(dir / "PO", true, false, 392));
  std::string rec;
  ASSERT_TRUE(b.Find(keys[0], rec));  // the nodes are read
  const uint64_t keyReads = b.keys.ReadCount(), dataReads = b.data.ReadCount();
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(b.Find(keys[i], rec));
  EXPECT_EQ(b.keys.ReadCount(), keyReads);
  EXPECT_EQ(b.data.ReadCount(), dataReads + 100) << "one read per record";
  for (size_t i = 100; i < 200; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  ASSERT_TRUE(b.Find(keys[150], rec));
  EXPECT_GT(b.keys.ReadCount(), keyReads) << "read again after the other object's writes";
  EXPECT_EQ(rec, MakeRecord(keys[150], 392));
}

TEST(Engine, AnotherWriterIsSeenThroughTheHeader) {
  vttest::TempDir dir;
  tPair a, b;
  ASSERT_TRUE(a.Create(dir.path(), "PO", 25, 392, true));
  auto keys = RandomKeys(300, 25, 'K', 3);
  for (size_t i = 0; i < 100; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  ASSERT_TRUE(b.Open(dir / "PO", true, true, 392));
  std::string rec;
  ASSERT_TRUE(b.Find(keys[5], rec));  // b now holds the nodes
  for (size_t i = 100; i < 200; ++i) ASSERT_TRUE(a.Write(keys[i], MakeRecord(keys[i], 392)));
  EXPECT_TRUE(b.Find(keys[150], rec));  // b read the file again
  EXPECT_EQ(rec, MakeRecord(keys[150], 392));
  EXPECT_EQ(b.header.NumberOfKeys, 200);  // and took the new counts
  for (size_t i = 200; i < 300; ++i) ASSERT_TRUE(b.Write(keys[i], MakeRecord(keys[i], 392)));
  EXPECT_TRUE(a.Find(keys[250], rec));
  EXPECT_TRUE(a.Find(keys[50], rec));
  auto report = a.Check();
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.RecordsRead, 300);
}

TEST(Engine, WritesToAFileNotOpenForWritingAreReportedAndNotMade) {
  vttest::TempDir dir;
  {
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
    ASSERT_TRUE(f.Write(std::string(25, 'A'), MakeRecord(std::string(25, 'A'), 392)));
  }
  std::string before = vttest::ReadFile(dir / "PO") + vttest::ReadFile(dir / "PO.idx");
  tPair f;
  ASSERT_TRUE(f.Open(dir / "PO", true, false, 392));
  idxtest::MessageRecorder messages;
  EXPECT_FALSE(f.Write(std::string(25, 'B'), MakeRecord(std::string(25, 'B'), 392)));  // new key
  EXPECT_FALSE(f.Write(std::string(25, 'A'), MakeRecord(std::string(25, 'A'), 392)));  // rewrite
  EXPECT_FALSE(WriteHeader(f.header, f.data, f.keys));
  ASSERT_EQ(messages.texts.size(), 3u);
  for (const auto& t : messages.texts) EXPECT_NE(t.find("PO"), std::string::npos) << t;
  EXPECT_EQ(vttest::ReadFile(dir / "PO") + vttest::ReadFile(dir / "PO.idx"), before);
}

TEST_P(EngineBothWays, ARebuiltTreeIsSearchedFromItsTop) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 2, 10, false));
  std::vector<std::string> keys;
  for (char c = 'A'; c <= 'O'; ++c) keys.push_back(std::string(1, c) + "1");  // 15 keys: a chain
  for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 10)));
  {
    // Relink nodes 0..14 (sorted) as a balanced tree, as the file manager's
    // sort does: the root is the middle node.
    tIdxFile raw;
    ASSERT_EQ(raw.Open(dir / "CO", true), 0);
    std::function<int32_t(int, int)> link = [&](int lo, int hi) -> int32_t {
      if (lo > hi) return 0;
      int mid = (lo + hi) / 2;
      int32_t pos = 50 + mid * 14;
      uint8_t l[8];
      PutInt32LE(l, link(lo, mid - 1));
      PutInt32LE(l + 4, link(mid + 1, hi));
      EXPECT_TRUE(raw.WriteAt(pos + 6, l, 8));
      return pos;
    };
    int32_t top = link(0, 14);
    uint8_t t[4];
    PutInt32LE(t, top);
    EXPECT_TRUE(raw.WriteAt(4, t, 4));
    EXPECT_EQ(top, 50 + 7 * 14);
  }
  ASSERT_TRUE(f.Open(dir / "CO", false, true, 10));
  EXPECT_EQ(f.header.TreeTop, 148);
  auto report = f.Check();
  EXPECT_TRUE(report.Ok);
  EXPECT_EQ(report.LongestPath, 4);
  std::string rec;
  for (const auto& k : keys) EXPECT_TRUE(f.Find(k, rec)) << k;
  ASSERT_TRUE(f.Write("H2", MakeRecord("H2", 10)));  // under H1 (the root) on the right: below I1, left of ...
  ASSERT_TRUE(f.Write("A0", MakeRecord("A0", 10)));
  report = f.Check([](const std::string& k, const std::string& r) { return r == MakeRecord(k, 10); });
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.RecordsRead, 17);
  EXPECT_TRUE(f.Find("H2", rec));
}

TEST(Engine, TreeCacheHoldsTheTopLevelsInHeapOrder) {
  IndexMode walk(false);  // the cache is then what the search reads
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "TY", 1, 30, false));
  for (const char* k : {"D", "B", "F", "A", "C", "E", "G"}) ASSERT_TRUE(f.Write(k, MakeRecord(k, 30)));
  LoadTreeCache(f.cache, f.header, f.data, 3, 1);
  ASSERT_EQ(f.cache.Block.size(), 7u * 13u + 1u);
  EXPECT_EQ(f.cache.Depth(), 3);
  const char* order = "DBFACEG";
  for (int s = 1; s <= 7; ++s) EXPECT_EQ(f.cache.Block[static_cast<size_t>((s - 1) * 13 + 1)], order[s - 1]) << s;

  uint64_t reads = f.data.ReadCount();
  EXPECT_TRUE(FindKeyCached("C", f.header, 1, &f.cache, f.data, f.data));
  EXPECT_EQ(IndexEngine.CacheDepthReached, 3);
  // "c" sorts after every capital: the search stops at G's missing right
  // child, inside the cache, without reading the file.
  EXPECT_FALSE(FindKeyCached("c", f.header, 1, &f.cache, f.data, f.data));
  EXPECT_EQ(f.data.ReadCount(), reads);
  int32_t posC = IndexEngine.LastNodePosition;
  EXPECT_EQ((posC - 50) % 13, 1 + 8);  // the right link field of a node
  EXPECT_EQ(IndexEngine.CurrentNode.Key, "G");  // "c" sorts after every capital

  // An insert within the cached levels reloads the cache.
  f.useCache = true;
  ASSERT_TRUE(f.Write("H", MakeRecord("H", 30)));
  EXPECT_EQ(f.cache.Depth(), 3);
  std::string rec;
  EXPECT_TRUE(f.Find("H", rec));
  EXPECT_EQ(rec, MakeRecord("H", 30));
  EXPECT_EQ(IndexEngine.CacheDepthReached, 4);  // below the cache: found in the file
}

TEST(Engine, CacheBlockStaysWithinItsLimit) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 31, 50, false));
  for (const auto& k : RandomKeys(300, 31, 'K', 1)) ASSERT_TRUE(f.Write(k, MakeRecord(k, 50)));
  LoadTreeCache(f.cache, f.header, f.data, 12, 31);
  EXPECT_LE(f.cache.Block.size(), 5500u);
  EXPECT_EQ(f.cache.Depth(), 7);  // 127 slots of 43 bytes
  tTreeCache small;
  LoadTreeCache(small, f.header, f.data, 4, 31);
  EXPECT_EQ(small.Block.size(), 15u * 43u + 1u);
}

TEST(Engine, MovingRecordsOutOfAnEmptyFileLaysOutTheNodeArea) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 2, 100, false));
  f.header.LastKeyLocation = 50;  // as after the file manager empties a file in memory
  f.header.LastDataLocation = 50;
  ASSERT_TRUE(MoveLowestDataRecord(f.data, f.header));
  EXPECT_EQ(f.header.LastKeyLocation, 1450);
  EXPECT_EQ(f.header.LastDataLocation, 1450);
  EXPECT_EQ(vttest::ReadFile(dir / "CO").size(), 1450u);
  ASSERT_TRUE(f.Write("AB", MakeRecord("AB", 100)));
  EXPECT_TRUE(f.Check().Ok);
}

TEST(Engine, NodeRoomForTheFileManager) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 25, 8, false));
  for (const auto& k : RandomKeys(100, 25, 'K', 4)) ASSERT_TRUE(f.Write(k, MakeRecord(k, 8)));
  ASSERT_EQ(f.header.LastKeyLocation, 50 + 100 * 37);
  ASSERT_TRUE(MakeNodeRoom(f.data, f.header, 8));  // 37 bytes need five moves of 8
  EXPECT_GE(f.header.LastKeyLocation, 50 + 101 * 37);
  EXPECT_TRUE(f.Check([](const std::string& k, const std::string& r) { return r == MakeRecord(k, 8); }).Ok);
  std::string rec;
  f.header.RecordLength = 0;
  idxtest::MessageRecorder messages;
  EXPECT_FALSE(MoveLowestDataRecord(f.data, f.header));  // no record length: nothing moved
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST(Engine, ReportCorruptFileInsideTheFileReopensIt) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "CO", 2, 10, false));
  IndexEngine.BadReads = 0;
  ReportCorruptFile("AB", 10, f.data);
  EXPECT_EQ(IndexEngine.BadReads, 1);
  EXPECT_TRUE(f.data.IsOpen());
  EXPECT_TRUE(f.data.CanWrite());
}

namespace {

// The failure handler of the tests: the failure is thrown back to them.
struct tWriteFailure {
  std::string file, failure;
};
[[noreturn]] void ThrowFailure(bool, const std::string& file, const std::string& failure) {
  throw tWriteFailure{file, failure};
}

}  // namespace

// Gathered writes stay off the disk until the flush, yet every object of
// the file in this process sees them: the engine's own reads, the size,
// and another object opened on the same file (which has them written first).
TEST(Engine, GatheredWritesAreSeenByEveryObjectOfTheFile) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
  const std::string data0 = vttest::ReadFile(dir / "PO"), keys0 = vttest::ReadFile(dir / "PO.idx");
  f.data.GatherWrites();
  f.keys.GatherWrites();
  const auto keys = RandomKeys(30, 25, 'K', 3);
  for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 392)));
  EXPECT_EQ(vttest::ReadFile(dir / "PO"), data0);
  EXPECT_EQ(vttest::ReadFile(dir / "PO.idx"), keys0);
  EXPECT_EQ(f.data.Size(), static_cast<int64_t>(data0.size() + 30 * 392));
  std::string rec;
  ASSERT_TRUE(f.Find(keys[7], rec));
  EXPECT_EQ(rec, MakeRecord(keys[7], 392));

  tPair other;
  ASSERT_TRUE(other.Open(dir / "PO", true, false, 392));
  EXPECT_EQ(other.header.NumberOfKeys, 30);
  ASSERT_TRUE(other.Find(keys[29], rec));
  EXPECT_EQ(rec, MakeRecord(keys[29], 392));
  EXPECT_TRUE(other.Check().Ok);
}

// A flush the file system refuses is a failed write of the engine (the
// failure handler, else message 8101); the bytes stay gathered, and a
// later flush writes the files a direct writing gives.
TEST(Engine, ARefusedFlushIsAFailedWriteAndLosesNothing) {
  const auto keys = RandomKeys(40, 25, 'K', 4);
  std::string direct[2];
  {
    vttest::TempDir dir;
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
    for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 392)));
    f.data.Close();
    f.keys.Close();
    direct[0] = vttest::ReadFile(dir / "PO");
    direct[1] = vttest::ReadFile(dir / "PO.idx");
  }
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
  f.data.GatherWrites();
  f.keys.GatherWrites();
  for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 392)));
  SetIndexIoFailureHandler(ThrowFailure);
  platform::faults::InjectIoFaults(0, 0, 0, ENOSPC);
  bool failed = false;
  try {
    FlushIndexedFile(f.keys, f.data);
  } catch (const tWriteFailure& e) {
    failed = true;
    EXPECT_EQ(e.file, dir / "PO.idx");
    EXPECT_NE(e.failure.find("No space left on device"), std::string::npos) << e.failure;
  }
  platform::faults::ClearIoFaults();
  SetIndexIoFailureHandler(nullptr);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(f.keys.HasGathered());
  FlushIndexedFile(f.keys, f.data);
  EXPECT_EQ(vttest::ReadFile(dir / "PO"), direct[0]);
  EXPECT_EQ(vttest::ReadFile(dir / "PO.idx"), direct[1]);
}

// The ordered slots' key compare sorts as memcmp does: over key lengths
// around the eight-byte steps, a difference at every position, bytes
// either side of 0x80 (unsigned order), and equal keys; the equality test
// tells the same keys apart.
TEST(IdxEngine, KeyBytesCompareSortsAsMemcmp) {
  struct tPairOfBytes {
    uint8_t low, high;
  };
  const tPairOfBytes pairs[] = {{0x00, 0x01}, {0x41, 0x42}, {0x7F, 0x80}, {0x20, 0xFF}, {0x00, 0xFF}, {0xFE, 0xFF}};
  std::mt19937 random(7);
  for (size_t n = 0; n <= 33; ++n) {
    for (size_t at = 0; at < n; ++at) {
      for (const tPairOfBytes& p : pairs) {
        std::vector<uint8_t> a(n), b(n);
        for (size_t i = 0; i < n; ++i) a[i] = b[i] = static_cast<uint8_t>(random());
        a[at] = p.low;
        b[at] = p.high;
        // Bytes after the difference that sort the other way must not count.
        for (size_t i = at + 1; i < n; ++i) {
          a[i] = 0xFF;
          b[i] = 0x00;
        }
        SCOPED_TRACE(std::to_string(n) + " " + std::to_string(at) + " " + std::to_string(p.low));
        EXPECT_TRUE(KeyBytesLess(a.data(), b.data(), n));
        EXPECT_FALSE(KeyBytesLess(b.data(), a.data(), n));
        EXPECT_EQ(KeyBytesLess(a.data(), b.data(), n), std::memcmp(a.data(), b.data(), n) < 0);
        EXPECT_FALSE(KeyBytesEqual(a.data(), b.data(), n));
      }
    }
    std::vector<uint8_t> same(n);
    for (size_t i = 0; i < n; ++i) same[i] = static_cast<uint8_t>(random());
    std::vector<uint8_t> copy = same;
    EXPECT_FALSE(KeyBytesLess(same.data(), copy.data(), n)) << n;
    EXPECT_TRUE(KeyBytesEqual(same.data(), copy.data(), n)) << n;
  }
}

// A key copied eight bytes at a time gives memcpy's bytes for every key
// length up to the longest key, and touches nothing past the key.
TEST(IdxEngine, CopyKeyBytesCopiesAsMemcpy) {
  std::mt19937 random(17);
  for (size_t n = 0; n <= static_cast<size_t>(kMaxKeySize) + 1; ++n) {
    for (int round = 0; round < 4; ++round) {
      std::vector<uint8_t> from(n + 8), to(n + 16, 0xA5), expected(n + 16, 0xA5);
      for (uint8_t& b : from) b = static_cast<uint8_t>(random());
      const size_t offset = static_cast<size_t>(round);  // unaligned places too
      CopyKeyBytes(to.data() + offset, from.data() + offset, n);
      std::memcpy(expected.data() + offset, from.data() + offset, n);
      EXPECT_EQ(to, expected) << "length " << n << ", offset " << offset;
    }
  }
}

// The check finds records that overlap whether the records lie in key
// order (keys added in order) or not, and passes the files as written.
TEST(IdxEngine, TheCheckFindsOverlappingRecordsInAnyOrder) {
  constexpr uint16_t kRecord = 60;
  for (const bool ascending : {true, false}) {
    for (const int moved : {-1, 0, 7, 23, 49}) {
      vttest::TempDir dir;
      tPair f;
      ASSERT_TRUE(f.Create(dir.path(), "PO", 25, kRecord, true));
      const auto keys = ascending ? AscendingKeys(50, 25, 'K') : RandomKeys(50, 25, 'K', 5);
      for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, kRecord)));
      SCOPED_TRACE(std::string(ascending ? "ascending" : "random") + ", node " + std::to_string(moved));
      if (moved >= 0) {
        // The node's record moved onto the one before or after it in the data.
        const int64_t at = f.header.HeaderLength + static_cast<int64_t>(moved) * f.header.NodeSize + f.header.KeySize;
        uint8_t raw[4];
        ASSERT_EQ(f.keys.ReadAt(at, raw, 4), 4);
        const int32_t position = GetInt32LE(raw);
        PutInt32LE(raw, moved == 0 ? position + kRecord / 2 : position - kRecord / 2);
        ASSERT_TRUE(f.keys.WriteAt(at, raw, 4));
      }
      const tIndexCheckReport report = f.Check();
      const std::string before = CheckBeforeRun(f.keys, f.data, f.header);
      if (moved < 0) {
        EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
        EXPECT_EQ(before, "");
      } else {
        EXPECT_FALSE(report.Ok);
        bool overlap = false;
        for (const auto& problem : report.Problems) overlap |= problem.find("overlap") != std::string::npos;
        EXPECT_TRUE(overlap);
        EXPECT_NE(before.find("overlap"), std::string::npos) << before;
      }
    }
  }
}

// The check before a run hands the nodes it read and walked to the run's
// first search of a key file (two-file mode): the finds and writes after it
// give what they give when the search reads the nodes itself, byte for
// byte, the keys added past the first page of nodes held included; a
// header that is not the one on disk hands nothing over.
TEST(IdxEngine, NodesTheCheckReadServeTheFirstSearch) {
  IndexBudget budget(kDefaultNodeIndexBudget);
  constexpr uint16_t kRecord = 80;
  const auto keys = RandomKeys(1300, 25, 'K', 3);
  const auto more = RandomKeys(200, 25, 'M', 4);
  vttest::TempDir dir;
  std::string bytes[2][2];  // per way: the data file, the key file
  for (const bool checked : {false, true}) {
    SCOPED_TRACE(checked ? "checked first" : "not checked");
    const std::string folder = dir.path() + (checked ? "/a" : "/b");
    std::filesystem::create_directories(folder);
    {
      tPair f;
      ASSERT_TRUE(f.Create(folder, "PO", 25, kRecord, true));
      for (size_t i = 0; i < 1000; ++i) ASSERT_TRUE(f.Write(keys[i], MakeRecord(keys[i], kRecord)));
    }
    tPair f;
    ASSERT_TRUE(f.Open(folder + "/PO", true, true, kRecord));
    ASSERT_EQ(NodeIndexMemory(), 0u);
    if (checked) {
      ASSERT_EQ(CheckBeforeRun(f.keys, f.data, f.header), "");
      EXPECT_GT(NodeIndexMemory(), 0u) << "the nodes are held before any search";
    }
    std::string rec;
    for (size_t i = 0; i < keys.size(); i += 2) {
      ASSERT_EQ(f.Find(keys[i], rec), i < 1000) << i;
      if (i < 1000) {
        ASSERT_EQ(rec, MakeRecord(keys[i], kRecord));
      }
    }
    for (size_t i = 0; i < 1000; i += 7) ASSERT_TRUE(f.Write(keys[i], MakeRecord(keys[i], kRecord, 9)));
    for (const auto& k : more) ASSERT_TRUE(f.Write(k, MakeRecord(k, kRecord)));
    for (const auto& k : more) ASSERT_TRUE(f.Find(k, rec)) << k;
    const tIndexCheckReport report = f.Check();
    EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
    f.data.Close();
    f.keys.Close();
    bytes[checked][0] = vttest::ReadFile(folder + "/PO");
    bytes[checked][1] = vttest::ReadFile(folder + "/PO.idx");
  }
  EXPECT_EQ(bytes[0][0], bytes[1][0]) << "the data files";
  EXPECT_EQ(bytes[0][1], bytes[1][1]) << "the key files";

  // Nodes read under another header (the file moved on since) are not taken.
  tPair f;
  ASSERT_TRUE(f.Open(dir.path() + "/a/PO", true, false, kRecord));
  tIndexHeader other = f.header;
  other.NumberOfKeys -= 1;
  tNodeArea nodes(static_cast<size_t>(other.NumberOfKeys) * other.NodeSize);
  ASSERT_EQ(f.keys.ReadAt(other.HeaderLength, nodes.data(), nodes.size()), static_cast<int64_t>(nodes.size()));
  const size_t count = nodes.size();
  AdoptCheckedNodes(f.keys, other, std::move(nodes), other.NumberOfKeys, {},
                    std::vector<uint8_t>(count / other.NodeSize));
  EXPECT_EQ(NodeIndexMemory(), 0u);
  EXPECT_EQ(nodes.size(), count) << "left as they were";
}

// The keys found lately that the ordered slots recall: a slot is recalled
// only for its own key, whatever other keys share its entry; not once its
// key bytes changed; and none after the slots were cleared.
TEST(IdxEngine, OrderedSlotsRecallOnlyTheSlotOfTheKey) {
  constexpr uint8_t kKeySize = 7;
  constexpr uint16_t kNodeSize = kKeySize + 12;
  const size_t n = 3 * tOrderedSlots::kRecent + 5;  // more keys than entries: entries are shared
  tNodeIndex ix(50, kNodeSize, kKeySize, false);
  std::vector<std::string> keys;
  for (size_t i = 0; i < n; ++i) {
    std::string number = std::to_string(i);
    keys.push_back("K" + std::string(6 - number.size(), '0') + number);
    uint8_t node[kNodeSize] = {};
    std::memcpy(node, keys.back().data(), kKeySize);
    ix.AddSlot(node);
    ix.ordered.push_back(static_cast<uint32_t>(i));
  }
  auto bytes = [](const std::string& k) { return reinterpret_cast<const uint8_t*>(k.data()); };
  uint32_t slot = 0;
  for (const std::string& k : keys) EXPECT_FALSE(ix.ordered.Recall(bytes(k), slot)) << "nothing noted yet";
  for (size_t i = 0; i < n; ++i) ix.ordered.Remember(bytes(keys[i]), static_cast<uint32_t>(i));
  size_t recalled = 0;
  for (size_t i = 0; i < n; ++i) {
    if (!ix.ordered.Recall(bytes(keys[i]), slot)) continue;
    ++recalled;
    EXPECT_EQ(slot, i) << keys[i];
  }
  EXPECT_GE(recalled, tOrderedSlots::kRecent / 2) << "the table holds keys";
  EXPECT_LE(recalled, tOrderedSlots::kRecent);
  // The last key noted is recalled; once its slot holds another key it is not.
  ASSERT_TRUE(ix.ordered.Recall(bytes(keys[n - 1]), slot));
  std::memcpy(ix.Node(static_cast<uint32_t>(n - 1)), "X000000", kKeySize);
  EXPECT_FALSE(ix.ordered.Recall(bytes(keys[n - 1]), slot));
  ix.ordered.Remember(bytes(keys[0]), 0);
  ix.ordered.clear();
  for (const std::string& k : keys) EXPECT_FALSE(ix.ordered.Recall(bytes(k), slot)) << "cleared";
}

// The ordered slots answer as a sorted list of the keys, whatever the keys
// share: their blocks are searched by the first eight bytes of their last
// keys, which must follow every insert, every split of a block and every
// block added, and keys of the same first eight bytes are told apart by the
// rest. Keys go in with and without a search just before (Around notes the
// place an insert takes); a search that starts from the place of the last
// search or insert finds what a search over all blocks finds.
TEST(IdxEngine, OrderedSlotsFindAsASortedListOfTheKeys) {
  struct tCase {
    const char* what;
    uint8_t keySize;
    size_t front;  // leading bytes every key shares
    bool ascending;
  };
  const tCase cases[] = {
      {"short keys", 5, 0, false},          {"eight-byte keys", 8, 0, false},
      {"long keys", 25, 0, false},          {"long keys, eight bytes alike", 25, 8, false},
      {"long keys, six bytes alike", 25, 6, false}, {"eight-byte keys, five alike", 8, 5, false},
      {"ascending long keys", 25, 8, true},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t nodeSize = static_cast<uint16_t>(c.keySize + 12);
    tNodeIndex ix(50, nodeSize, c.keySize, false);
    std::mt19937 random(7);
    auto makeKey = [&](size_t i) {
      std::string k(c.keySize, 'A');
      for (size_t j = c.front; j < k.size(); ++j) k[j] = c.ascending ? '0' : static_cast<char>('0' + random() % 4);
      if (c.ascending) {  // the number i in the last six bytes
        for (size_t j = 0, v = i; j < 6; ++j, v /= 4) k[k.size() - 1 - j] = static_cast<char>('0' + v % 4);
      }
      return k;
    };
    std::map<std::string, uint32_t> sorted;
    const size_t n = 3 * tOrderedSlots::kBlock + 77;  // blocks split and added
    for (size_t i = 0; i < n; ++i) {
      std::string k = makeKey(i);
      if (sorted.count(k)) continue;
      uint8_t node[kMaxNodeSize] = {};
      std::memcpy(node, k.data(), c.keySize);
      const uint32_t slot = static_cast<uint32_t>(ix.slotCount);
      ix.AddSlot(node);
      if (i % 3 == 0) {  // searched first, as an added key is
        bool haveAt, haveBefore;
        uint32_t at = 0, before = 0;
        ix.ordered.Around(k, haveAt, at, haveBefore, before);
      }
      ix.ordered.insert(slot);
      sorted.emplace(k, slot);
    }
    ASSERT_EQ(ix.ordered.size(), sorted.size());
    auto check = [&](const std::string& k) {
      bool haveAt, haveBefore;
      uint32_t at = 0, before = 0;
      ix.ordered.Around(k, haveAt, at, haveBefore, before);
      auto it = sorted.lower_bound(k);
      ASSERT_EQ(haveAt, it != sorted.end()) << k;
      if (haveAt) {
        ASSERT_EQ(at, it->second) << k;
      }
      ASSERT_EQ(haveBefore, it != sorted.begin()) << k;
      if (haveBefore) {
        ASSERT_EQ(before, std::prev(it)->second) << k;
      }
    };
    // In order, each key twice, backwards (the search starts from the place
    // of the one before), and at random.
    for (const auto& [k, slot] : sorted) ASSERT_NO_FATAL_FAILURE(check(k));
    for (const auto& [k, slot] : sorted) {
      ASSERT_NO_FATAL_FAILURE(check(k));
      ASSERT_NO_FATAL_FAILURE(check(k));
    }
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) ASSERT_NO_FATAL_FAILURE(check(it->first));
    // In order a few keys apart (the search starts from the place of the
    // one before and looks a few slots on), and keys between them.
    for (size_t apart : {2u, 3u, 4u, 7u, 8u, 9u, 16u, 17u, 31u, 32u, 33u, 100u}) {
      SCOPED_TRACE("apart " + std::to_string(apart));
      size_t i = 0;
      for (const auto& [k, slot] : sorted) {
        if (i++ % apart != 0) continue;
        ASSERT_NO_FATAL_FAILURE(check(k));
        std::string after = k;  // sorts after this key, mostly not held
        after.back() = static_cast<char>(after.back() + 1);
        ASSERT_NO_FATAL_FAILURE(check(after));
      }
    }
    for (size_t i = 0; i < 2000; ++i) ASSERT_NO_FATAL_FAILURE(check(makeKey(n + i)));
    ASSERT_NO_FATAL_FAILURE(check(std::string(c.keySize, '\0')));
    ASSERT_NO_FATAL_FAILURE(check(std::string(c.keySize, '\xff')));
    // The table of every key held gives each key its own slot and no slot
    // to a key not held, also for keys added after it was made (it grows).
    auto exact = [&](const std::string& k) {
      uint32_t slot = 0;
      const bool found = ix.ordered.FindExact(reinterpret_cast<const uint8_t*>(k.data()), slot);
      auto it = sorted.find(k);
      ASSERT_EQ(found, it != sorted.end()) << k;
      if (found) {
        ASSERT_EQ(slot, it->second) << k;
      }
    };
    for (const auto& [k, slot] : sorted) ASSERT_NO_FATAL_FAILURE(exact(k));
    for (size_t i = 0; i < 3 * tOrderedSlots::kBlock; ++i) {
      std::string k = makeKey(2 * n + i);
      if (!sorted.count(k)) {
        uint8_t node[kMaxNodeSize] = {};
        std::memcpy(node, k.data(), c.keySize);
        const uint32_t slot = static_cast<uint32_t>(ix.slotCount);
        ix.AddSlot(node);
        ix.ordered.insert(slot);
        sorted.emplace(k, slot);
      }
      if (i % 4 == 0) {
        ASSERT_NO_FATAL_FAILURE(exact(k));
      }
    }
    for (const auto& [k, slot] : sorted) ASSERT_NO_FATAL_FAILURE(exact(k));
    ASSERT_NO_FATAL_FAILURE(exact(std::string(c.keySize, '\xff')));
  }
}

// The slots held keep their bytes whichever way their pages were made: a
// node area taken as read and slots added after it, pages of their own
// while few, pages cut from large blocks once the set is large (some
// 5 MiB of 40-byte nodes); cleared and made again.
TEST(IdxEngine, HeldSlotsKeepTheirBytesAcrossPagesAndBlocks) {
  constexpr uint16_t kNodeSize = 40;
  auto fill = [](uint32_t slot, uint8_t* node) {
    for (uint16_t b = 0; b < kNodeSize; b += 4) PutInt32LE(node + b, static_cast<int32_t>(slot * 2654435761u + b));
  };
  auto same = [&](const tNodeIndex& ix) {
    uint8_t want[kNodeSize];
    for (uint32_t s = 0; s < static_cast<uint32_t>(ix.slotCount); ++s) {
      fill(s, want);
      if (std::memcmp(ix.Node(s), want, kNodeSize) != 0) return testing::AssertionFailure() << "slot " << s;
    }
    return testing::AssertionSuccess();
  };
  tNodeIndex ix(50, kNodeSize, 25, false);
  uint8_t node[kNodeSize];
  for (const uint32_t taken : {0u, 3000u, 2048u}) {
    SCOPED_TRACE("slots taken as read: " + std::to_string(taken));
    ix.ClearSlots();
    tNodeArea area(static_cast<size_t>(taken) * kNodeSize);
    for (uint32_t s = 0; s < taken; ++s) fill(s, area.data() + static_cast<size_t>(s) * kNodeSize);
    ix.TakeSlots(std::move(area), static_cast<int32_t>(taken));
    for (uint32_t s = taken; s < 130000; ++s) {
      fill(s, node);
      ix.AddSlot(node);
    }
    ASSERT_EQ(ix.slotCount, 130000);
    EXPECT_TRUE(same(ix));
    EXPECT_LT(ix.Bytes(), size_t{130000} * (kNodeSize + 2)) << "about the nodes' own bytes";
  }
}

// A file whose keys asked are mostly not held (a run adding its keys) keeps
// no table of its keys: after a window of such asks a held key is not found
// by it (a search finds it), until the slots are cleared and made again.
TEST(IdxEngine, OrderedSlotsKeepNoKeyTableWhereKeysAskedAreNew) {
  constexpr uint8_t kKeySize = 9;
  constexpr uint16_t kNodeSize = kKeySize + 12;
  tNodeIndex ix(50, kNodeSize, kKeySize, false);
  auto key = [](size_t i) {
    std::string number = std::to_string(i);
    return "K" + std::string(8 - number.size(), '0') + number;
  };
  auto bytes = [](const std::string& k) { return reinterpret_cast<const uint8_t*>(k.data()); };
  auto fill = [&] {
    for (uint32_t i = 0; i < 100; ++i) {
      uint8_t node[kNodeSize] = {};
      std::memcpy(node, key(i).data(), kKeySize);
      ix.AddSlot(node);
      ix.ordered.push_back(i);
    }
  };
  fill();
  uint32_t slot = 0;
  ASSERT_TRUE(ix.ordered.FindExact(bytes(key(7)), slot));
  EXPECT_EQ(slot, 7u);
  for (size_t i = 0; i < tOrderedSlots::kExactWindow; ++i) ix.ordered.FindExact(bytes(key(1000 + i)), slot);
  EXPECT_FALSE(ix.ordered.FindExact(bytes(key(7)), slot)) << "the table is given up";
  bool haveAt = false, haveBefore = false;
  uint32_t at = 0, before = 0;
  ix.ordered.Around(key(7), haveAt, at, haveBefore, before);
  EXPECT_TRUE(haveAt);
  EXPECT_EQ(at, 7u);
  ix.ordered.clear();
  ix.ClearSlots();
  fill();
  ASSERT_TRUE(ix.ordered.FindExact(bytes(key(7)), slot)) << "made again after a clear";
  EXPECT_EQ(slot, 7u);
}

namespace {

// What a cached search leaves in the engine's state.
std::string CachedSearchState(bool found) {
  return std::to_string(found) + "|" + IndexEngine.CurrentNode.Key + "|" +
         std::to_string(IndexEngine.CurrentNode.DataPosition) + "|" + std::to_string(IndexEngine.CurrentNode.LeftLink) +
         "|" + std::to_string(IndexEngine.CurrentNode.RightLink) + "|" + std::to_string(IndexEngine.LastNodePosition) +
         "|" + std::to_string(IndexEngine.LastDataPosition) + "|" + std::to_string(IndexEngine.CacheDepthReached);
}

// Writes the keys through a tree cache of `depth` levels, then looks up
// every key and as many missing ones, then adds `later` keys through a
// second pair of file objects (the first one's held nodes are then out of
// date) and looks everything up again through the first: the states of
// every search and the bytes of the files.
void CachedSearches(const std::vector<std::string>& keys, const std::vector<std::string>& later, uint8_t depth,
                    bool twoFile, std::vector<std::string>& states, std::string& bytes) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 40, twoFile));
  f.useCache = true;
  LoadTreeCache(f.cache, f.header, f.KeyFile(), depth, 25);
  for (const auto& k : keys) {
    ASSERT_TRUE(f.Write(k, MakeRecord(k, 40)));
    states.push_back(CachedSearchState(IndexEngine.Found));
  }
  std::string rec;
  auto lookAll = [&] {
    for (const auto* list : {&keys, &later})
      for (const auto& k : *list) {
        states.push_back(CachedSearchState(f.Find(k, rec)));
        std::string missing = k;
        missing.back() = static_cast<char>(missing.back() + 1);
        states.push_back(CachedSearchState(f.Find(missing, rec)));
      }
  };
  lookAll();
  {
    tPair g;
    ASSERT_TRUE(g.Open(dir / "PO", twoFile, true, 40));
    for (const auto& k : later) ASSERT_TRUE(g.Write(k, MakeRecord(k, 40)));
  }
  // The first pair's header and cache catch up with what the second wrote.
  ReadHeader(f.KeyFile(), f.header, "Test");
  if (twoFile) ReadHeader(f.data, f.header, "Test");
  LoadTreeCache(f.cache, f.header, f.KeyFile(), depth, 25);
  lookAll();
  f.data.Close();
  f.keys.Close();
  bytes = vttest::ReadFile(dir / "PO") + (twoFile ? vttest::ReadFile(dir / "PO.idx") : "");
}

// The held nodes know each node's level below the root: a cached search
// answers from them with the depth the walk down the cached levels
// reaches, for trees of every shape, every cache depth, and after another
// file object added keys that changed the levels.
TEST(Engine, HeldNodesReachTheCachedDepthOfTheWalk) {
  auto random = RandomKeys(300, 25, 'M', 17);
  auto ascending = AscendingKeys(200, 25, 'N');
  auto descending = AscendingKeys(200, 25, 'B');
  std::reverse(descending.begin(), descending.end());
  std::vector<std::string> zigzag;
  for (size_t i = 0; i < 100; ++i) {
    zigzag.push_back(ascending[i]);
    zigzag.push_back(descending[i]);
  }
  std::vector<std::string> fewFirst = {random[0], random[1], random[2]};
  struct tCase {
    const char* name;
    const std::vector<std::string>* keys;
    const std::vector<std::string>* later;
  };
  const std::vector<tCase> cases = {{"random, then ascending", &random, &ascending},
                                    {"ascending (a chain), then random", &ascending, &random},
                                    {"descending, then zigzag", &descending, &zigzag},
                                    {"three keys, then random", &fewFirst, &random}};
  for (const tCase& c : cases)
    for (uint8_t depth : {1, 2, 4, 8})
      for (bool twoFile : {false, true}) {
        std::vector<std::string> states[2];
        std::string bytes[2];
        for (int pass = 0; pass < 2; ++pass) {
          IndexMode mode(pass == 0);
          ASSERT_NO_FATAL_FAILURE(CachedSearches(*c.keys, *c.later, depth, twoFile, states[pass], bytes[pass]))
              << c.name;
        }
        const std::string what = std::string(c.name) + ", depth " + std::to_string(depth) + (twoFile ? ", two files" : "");
        ASSERT_EQ(states[0].size(), states[1].size()) << what;
        for (size_t i = 0; i < states[0].size(); ++i) ASSERT_EQ(states[0][i], states[1][i]) << what << ", search " << i;
        EXPECT_TRUE(bytes[0] == bytes[1]) << what;
      }
}

}  // namespace
