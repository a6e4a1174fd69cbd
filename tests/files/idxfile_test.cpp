// The indexed file object's gathered writes against writes made at once:
// random writes that overlap, join and leave gaps, read back between them
// through the gathering object and through another object of the same file.
#include "files/idxfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "files/idxnodeindex.h"
#include "support/test_util.h"

namespace {

// A run of bytes written into a file at `at`.
struct tRun {
  int64_t at;
  size_t size;
};

// A file after its flush: nothing left gathered, and the expected bytes
// read back through it and, once it is closed, from the disk.
void ExpectFlushedAs(tIdxFile& file, const fs::path& name, const std::string& expected, const std::string& what) {
  EXPECT_FALSE(file.HasGathered()) << what;
  std::string back(expected.size(), '\0');
  ASSERT_EQ(file.ReadAt(0, back.data(), back.size()), static_cast<int64_t>(expected.size())) << what;
  EXPECT_EQ(back, expected) << what;
  file.Close();
  EXPECT_EQ(vttest::ReadFile(name), expected) << what;
}

TEST(IdxFile, GatheredWritesReadAndLandAsWritesMadeAtOnce) {
  vttest::TempDir dir;
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    const std::string base(static_cast<size_t>(rng() % 3000), 'b');
    vttest::WriteFile(dir / "G", base);
    vttest::WriteFile(dir / "D", base);
    tIdxFile gathered, direct, other;
    ASSERT_EQ(gathered.Open(dir / "G", true), 0);
    ASSERT_EQ(direct.Open(dir / "D", true), 0);
    gathered.GatherWrites();
    for (int step = 0; step < 200; ++step) {
      const int64_t size = direct.Size();
      const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(size + 200));
      const size_t n = 1 + rng() % 120;
      const std::string bytes(n, static_cast<char>('A' + step % 26));
      switch (rng() % 8) {
        case 0:
          ASSERT_TRUE(gathered.Flush());
          break;
        case 1: {  // another object of the file reads: the gathered bytes are written first
          ASSERT_EQ(other.Open(dir / "G", false), 0);
          std::string a(n, '\0'), b(n, '\0');
          ASSERT_EQ(other.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n));
          ASSERT_EQ(a, b) << "round " << round << " step " << step;
          EXPECT_FALSE(gathered.HasGathered());
          other.Close();
          break;
        }
        case 2:
        case 3: {
          std::string a(n, '\0'), b(n, '\0');
          ASSERT_EQ(gathered.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n));
          ASSERT_EQ(a, b) << "round " << round << " step " << step;
          break;
        }
        default:
          ASSERT_TRUE(gathered.WriteAt(at, bytes.data(), n));
          ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
          ASSERT_EQ(gathered.Size(), direct.Size());
          ASSERT_EQ(gathered.AtLeast(direct.Size()), true);
          ASSERT_EQ(gathered.AtLeast(direct.Size() + 1), false);
      }
    }
    gathered.Close();
    direct.Close();
    ASSERT_EQ(vttest::ReadFile(dir / "G"), vttest::ReadFile(dir / "D")) << "round " << round;
  }
}

// Gathered writes while another object of the file holds its bytes in
// memory, and after it let them go: each write counts once for the file,
// the holder reads what a file written at once holds, and the files end
// the same.
TEST(IdxFile, GatheredWritesWhileAnotherObjectHoldsTheFile) {
  vttest::TempDir dir;
  std::mt19937 rng(31);
  std::string base(5000, '\0');
  for (char& c : base) c = static_cast<char>('a' + rng() % 26);
  vttest::WriteFile(dir / "G", base);
  vttest::WriteFile(dir / "D", base);
  tIdxFile gathered, direct, holder;
  ASSERT_EQ(gathered.Open(dir / "G", true), 0);
  ASSERT_EQ(direct.Open(dir / "D", true), 0);
  gathered.GatherWrites();
  bool holding = false;
  for (int step = 0; step < 3000; ++step) {
    const int64_t at = static_cast<int64_t>(rng() % static_cast<uint32_t>(direct.Size() + 100));
    const size_t n = 1 + rng() % 200;
    const std::string bytes(n, static_cast<char>('A' + step % 26));
    switch (rng() % 10) {
      case 0:  // the holder lets the bytes go, or takes them (again)
        if (holding) {
          holder.Close();
          holding = false;
        } else {
          ASSERT_EQ(holder.Open(dir / "G", false), 0);
          ASSERT_NE(holder.HoldInMemory(nullptr), nullptr);
          holding = true;
        }
        break;
      case 1:
        ASSERT_TRUE(gathered.Flush());
        break;
      case 2:
      case 3: {
        if (!holding) break;
        std::string a(n, '\0'), b(n, '\0');
        ASSERT_EQ(holder.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n)) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step;
        break;
      }
      case 4: {
        std::string a(n, '\0'), b(n, '\0');
        ASSERT_EQ(gathered.ReadAt(at, a.data(), n), direct.ReadAt(at, b.data(), n)) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step;
        break;
      }
      default: {
        const uint64_t writes = gathered.SharedWriteCount();
        ASSERT_TRUE(gathered.WriteAt(at, bytes.data(), n));
        ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
        ASSERT_EQ(gathered.SharedWriteCount(), writes + 1) << "step " << step;
        if (holding) {
          EXPECT_EQ(holder.SharedWriteCount(), writes + 1);
        }
      }
    }
  }
  if (holding) holder.Close();
  gathered.Close();
  direct.Close();
  EXPECT_EQ(vttest::ReadFile(dir / "G"), vttest::ReadFile(dir / "D"));
}

// A gathering object reads ahead of reads that walk forward: records read
// in order, now and then a jump forward or back, between its own gathered
// writes and flushes and the writes another object of the file makes at
// once. Every read answers what a file written at once holds.
TEST(IdxFile, ReadsAheadAnswerWhatTheFileHolds) {
  vttest::TempDir dir;
  std::mt19937 rng(23);
  std::string base(3 * tReadAhead::kBytes + 777, '\0');
  for (char& c : base) c = static_cast<char>('a' + rng() % 26);
  vttest::WriteFile(dir / "G", base);
  vttest::WriteFile(dir / "D", base);
  tIdxFile gathered, direct, other;
  ASSERT_EQ(gathered.Open(dir / "G", true), 0);
  ASSERT_EQ(direct.Open(dir / "D", true), 0);
  ASSERT_EQ(other.Open(dir / "G", true), 0);
  gathered.GatherWrites();
  int64_t cursor = 0;
  for (int step = 0; step < 4000; ++step) {
    const size_t n = 100 + rng() % 300;
    const std::string bytes(n, static_cast<char>('A' + step % 26));
    const int64_t near = cursor + static_cast<int64_t>(rng() % 2000) - 1000;
    const int64_t at = std::max<int64_t>(0, near);
    switch (rng() % 16) {
      case 0:
        cursor = static_cast<int64_t>(rng() % static_cast<uint32_t>(direct.Size() + 500));
        break;
      case 1:
        ASSERT_TRUE(gathered.Flush());
        break;
      case 2:  // another object writes at once: what was read ahead is no longer current
        ASSERT_TRUE(other.WriteAt(at, bytes.data(), n));
        ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
        break;
      case 3:
      case 4:
        ASSERT_TRUE(gathered.WriteAt(at, bytes.data(), n));
        ASSERT_TRUE(direct.WriteAt(at, bytes.data(), n));
        break;
      default: {
        std::string a(n, '\0'), b(n, '\0');
        ASSERT_EQ(gathered.ReadAt(cursor, a.data(), n), direct.ReadAt(cursor, b.data(), n)) << "step " << step;
        ASSERT_EQ(a, b) << "step " << step << " at " << cursor;
        cursor += static_cast<int64_t>(n);
      }
    }
  }
  gathered.Close();
  other.Close();
  direct.Close();
  EXPECT_EQ(vttest::ReadFile(dir / "G"), vttest::ReadFile(dir / "D"));
}

// The write system calls this process made so far (the kernel's count).
int64_t WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "syscw:") return value;
  return -1;
}

int64_t ReadCalls() {
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "syscr:") return value;
  return -1;
}

// Records rewritten here and there as a month walks through an in-force
// file in order: the few bytes between them, read ahead as the disk holds
// them, join them into one write; bytes another object of the file wrote
// meanwhile are never written over with what was read before.
TEST(IdxFile, RecordsRewrittenAsTheFileIsReadInOrderJoinIntoOneWrite) {
  constexpr size_t kRecord = 392;
  struct tCase {
    const char* name;
    std::vector<int> rewritten;  // records rewritten, each right after it is read
    int otherWritesBefore;       // another object writes record 1 before this record is rewritten (-1: never)
    int64_t writes;              // system writes at the flush
  };
  const std::vector<tCase> cases = {
      {"every third record", {0, 3, 6, 9, 12, 15}, -1, 1},
      {"neighbours", {4, 5, 6}, -1, 1},
      {"a gap past the bridge", {0, 1 + static_cast<int>(kBridgeBytes / kRecord) + 1}, -1, 2},
      // Its write sends what was gathered first; what was read ahead is then
      // no longer what the disk holds, and is not written.
      {"another object writes between", {0, 2}, 2, 1},
      {"the header written after each, far from the records", {20, 21, 23}, -1, 2},
      {"the header written after each, near the records", {2, 3, 5}, -1, 2},
  };
  vttest::TempDir dir;
  std::mt19937 rng(5);
  for (const tCase& c : cases) {
    std::string expected(40 * kRecord, '\0');
    for (char& b : expected) b = static_cast<char>('a' + rng() % 26);
    vttest::WriteFile(dir / "F", expected);
    tIdxFile file, other;
    ASSERT_EQ(file.Open(dir / "F", true), 0);
    ASSERT_EQ(other.Open(dir / "F", true), 0);
    file.GatherWrites();
    std::string record(kRecord, '\0');
    for (size_t i = 0; i < 40; ++i) {
      const int64_t at = static_cast<int64_t>(i * kRecord);
      ASSERT_EQ(file.ReadAt(at, record.data(), kRecord), static_cast<int64_t>(kRecord)) << c.name;
      ASSERT_EQ(record, expected.substr(i * kRecord, kRecord)) << c.name << " record " << i;
      if (std::find(c.rewritten.begin(), c.rewritten.end(), static_cast<int>(i)) == c.rewritten.end()) continue;
      if (c.otherWritesBefore == static_cast<int>(i)) {
        const std::string theirs(kRecord, 'O');
        ASSERT_TRUE(other.WriteAt(static_cast<int64_t>(kRecord), theirs.data(), kRecord));
        expected.replace(kRecord, kRecord, theirs);
      }
      const std::string mine(kRecord, static_cast<char>('A' + i % 26));
      ASSERT_TRUE(file.WriteAt(at, mine.data(), kRecord));
      expected.replace(i * kRecord, kRecord, mine);
      if (std::string(c.name).find("header") != std::string::npos) {  // the counts at the start, written again
        const std::string header(50, static_cast<char>('0' + i % 10));
        ASSERT_TRUE(file.WriteAt(0, header.data(), header.size()));
        expected.replace(0, header.size(), header);
      }
    }
    const int64_t before = WriteCalls();
    ASSERT_TRUE(file.Flush());
    // (Under AddressSanitizer the process's count around the flush reads
    // more than the file's one write; the bytes are checked below there too.)
    if (!vttest::kAddressSanitizer) {
      EXPECT_EQ(WriteCalls() - before, c.writes) << c.name;
    }
    file.Close();
    other.Close();
    EXPECT_EQ(vttest::ReadFile(dir / "F"), expected) << c.name;
  }
}

// Writes that go to the run the last write went to, or reach past it: the
// bytes read back and land as written at once, and the flush makes one
// system write per run of adjacent bytes (a write that reaches the next run
// joins the two; one that stops short of it does not).
TEST(IdxFile, WritesAfterTheLastRunJoinTheRunsTheyReach) {
  struct tWrite {
    int64_t at;
    size_t n;  // 0: a flush
  };
  struct tCase {
    const char* name;
    std::vector<tWrite> writes;
    int64_t systemWrites;  // at the last flush
  };
  const std::vector<tCase> cases = {
      {"records added one after another", {{1000, 100}, {1100, 100}, {1200, 100}}, 1},
      {"the header rewritten between records", {{1000, 100}, {0, 50}, {1100, 100}, {0, 50}, {1200, 100}}, 2},
      {"inside the last run", {{0, 200}, {50, 20}, {199, 1}}, 1},
      {"from the last run's end over the next run", {{500, 100}, {0, 50}, {50, 460}}, 1},
      {"from the last run's end up to the next run", {{500, 100}, {0, 50}, {50, 450}}, 1},
      {"from the last run's end short of the next run", {{500, 100}, {0, 50}, {50, 449}}, 2},
      {"from inside the last run past the next run's end", {{500, 100}, {0, 50}, {10, 700}}, 1},
      {"the last run joined into the one before", {{0, 10}, {100, 10}, {10, 90}, {110, 10}}, 1},
      {"after a flush", {{0, 100}, {0, 0}, {100, 50}, {150, 50}}, 1},
      {"before the last run", {{300, 10}, {290, 10}, {200, 10}}, 2},
      {"the first run grown while records go on after the last", {{0, 50}, {2000, 100}, {50, 10}, {2100, 100}}, 2},
      {"the first run grown up to the last run", {{500, 100}, {0, 50}, {600, 10}, {50, 450}}, 1},
      {"the first run grown short of the last run", {{500, 100}, {0, 50}, {600, 10}, {50, 449}}, 2},
      {"the first run written inside, then the last run grown", {{0, 50}, {500, 10}, {10, 20}, {510, 10}}, 2},
  };
  vttest::TempDir dir;
  for (const tCase& c : cases) {
    std::string expected(1000, 'b');
    vttest::WriteFile(dir / "F", expected);
    tIdxFile file;
    ASSERT_EQ(file.Open(dir / "F", true), 0);
    file.GatherWrites();
    for (size_t i = 0; i < c.writes.size(); ++i) {
      const tWrite& w = c.writes[i];
      if (w.n == 0) {
        ASSERT_TRUE(file.Flush()) << c.name;
        continue;
      }
      const std::string bytes(w.n, static_cast<char>('A' + i));
      ASSERT_TRUE(file.WriteAt(w.at, bytes.data(), w.n)) << c.name;
      if (static_cast<size_t>(w.at) + w.n > expected.size()) expected.resize(static_cast<size_t>(w.at) + w.n, '\0');
      expected.replace(static_cast<size_t>(w.at), w.n, bytes);
      std::string back(expected.size(), '\0');
      ASSERT_EQ(file.ReadAt(0, back.data(), back.size()), static_cast<int64_t>(expected.size())) << c.name;
      ASSERT_EQ(back, expected) << c.name << " write " << i;
    }
    const int64_t before = WriteCalls();
    ASSERT_TRUE(file.Flush());
    if (!vttest::kAddressSanitizer) {
      EXPECT_EQ(WriteCalls() - before, c.systemWrites) << c.name;
    }
    file.Close();
    EXPECT_EQ(vttest::ReadFile(dir / "F"), expected) << c.name;
  }
}

// Few bytes rewritten in many places near each other (the pointers a node
// split changes), none of them read before: the flush reads the bytes
// between them in one read and writes the stretch in one write; runs too
// few or too far apart, or past the end of the file on the disk, are
// written one by one. The file ends as the writes made at once leave it.
TEST(IdxFile, ManyRunsNearEachOtherGoAsOneWrite) {
  struct tCase {
    const char* name;
    std::vector<int64_t> at;  // 4-byte writes
    int64_t systemWrites;
  };
  const auto every = [](int64_t from, int64_t step, int count) {
    std::vector<int64_t> v;
    for (int i = 0; i < count; ++i) v.push_back(from + step * i);
    return v;
  };
  std::vector<int64_t> twoGroups = every(100, 37, 5);
  for (int64_t at : every(20000, 555, 4)) twoGroups.push_back(at);
  const std::vector<tCase> cases = {
      {"a node's pointers, 37 bytes apart", every(1000, 37, 40), 1},
      {"pointers up to the bridge apart", every(0, static_cast<int64_t>(kBridgeBytes) + 4, 5), 1},
      {"pointers past the bridge apart", every(0, static_cast<int64_t>(kBridgeBytes) + 5, 5), 5},
      {"two runs near each other", {100, 300}, 2},
      {"two near, one far", {100, 300, 30000}, 3},
      {"two groups far apart", twoGroups, 2},
      {"past the end of the file", {40900, 41500, 42000}, 3},
  };
  vttest::TempDir dir;
  std::mt19937 rng(3);
  for (const tCase& c : cases) {
    std::string expected(41000, '\0');
    for (char& b : expected) b = static_cast<char>('a' + rng() % 26);
    vttest::WriteFile(dir / "F", expected);
    tIdxFile file;
    ASSERT_EQ(file.Open(dir / "F", true), 0);
    file.GatherWrites();
    for (size_t i = 0; i < c.at.size(); ++i) {
      const std::string bytes(4, static_cast<char>('A' + i % 26));
      ASSERT_TRUE(file.WriteAt(c.at[i], bytes.data(), bytes.size())) << c.name;
      const size_t at = static_cast<size_t>(c.at[i]);
      if (at + 4 > expected.size()) expected.resize(at + 4, '\0');
      expected.replace(at, 4, bytes);
    }
    const int64_t before = WriteCalls();
    ASSERT_TRUE(file.Flush()) << c.name;
    if (!vttest::kAddressSanitizer) {
      EXPECT_EQ(WriteCalls() - before, c.systemWrites) << c.name;
    }
    ExpectFlushedAs(file, dir / "F", expected, c.name);
  }
}

// Pointers rewritten near the end of the file and new nodes added after
// it, in the same flush: the runs up to one that starts inside the disk's
// file (or at its end) and reaches past it go as one write, the bytes
// between them read in one read; a run after a gap that lies past the
// disk's end starts a write of its own, with nothing read for it. The file
// ends as the writes made at once leave it (zeros where nothing was written).
TEST(IdxFile, RunsReachingPastTheEndOfTheDisksFileJoinTheRunsBefore) {
  struct tCase {
    const char* name;
    std::vector<tRun> runs;
    int64_t systemWrites;
    int64_t systemReads;
  };
  constexpr int64_t kDisk = 41000;
  const std::vector<tCase> cases = {
      {"nodes added at the disk's end", {{39000, 4}, {39500, 4}, {40000, 4}, {kDisk, 3000}}, 1, 1},
      {"the last run starts inside and reaches past", {{39000, 4}, {39500, 4}, {40990, 100}}, 1, 1},
      {"the header, pointers and nodes added",
       {{0, 50}, {1000, 4}, {2000, 4}, {40000, 4}, {40500, 4}, {kDisk, 500}},
       2,
       2},
      {"a gap past the disk's end before the last run", {{40000, 4}, {40500, 4}, {40900, 4}, {41200, 100}}, 2, 1},
      {"runs all past the disk's end", {{41100, 4}, {41200, 4}, {41300, 4}}, 3, 0},
      {"a run ending at the disk's end, one past it", {{40000, 4}, {40500, 4}, {40996, 4}, {41004, 4}}, 2, 1},
  };
  vttest::TempDir dir;
  std::mt19937 rng(5);
  for (const tCase& c : cases) {
    std::string expected(static_cast<size_t>(kDisk), '\0');
    for (char& b : expected) b = static_cast<char>('a' + rng() % 26);
    vttest::WriteFile(dir / "F", expected);
    tIdxFile file;
    ASSERT_EQ(file.Open(dir / "F", true), 0);
    file.GatherWrites();
    for (size_t i = 0; i < c.runs.size(); ++i) {
      std::string bytes(c.runs[i].size, '\0');
      for (char& b : bytes) b = static_cast<char>('A' + rng() % 26);
      ASSERT_TRUE(file.WriteAt(c.runs[i].at, bytes.data(), bytes.size())) << c.name;
      const size_t at = static_cast<size_t>(c.runs[i].at);
      if (at + bytes.size() > expected.size()) expected.resize(at + bytes.size(), '\0');
      expected.replace(at, bytes.size(), bytes);
    }
    const int64_t writesBefore = WriteCalls();
    // Reading the count reads too: as many calls between two counts
    // with nothing else between.
    const int64_t counted = ReadCalls();
    const int64_t readsBefore = ReadCalls();
    const int64_t ownReads = readsBefore - counted;
    ASSERT_TRUE(file.Flush()) << c.name;
    const int64_t reads = ReadCalls() - readsBefore - ownReads;
    if (!vttest::kAddressSanitizer) {
      EXPECT_EQ(WriteCalls() - writesBefore, c.systemWrites) << c.name;
      EXPECT_EQ(reads, c.systemReads) << c.name;
    }
    ExpectFlushedAs(file, dir / "F", expected, c.name);
  }
}

// A key file's flush with the engine's nodes held in memory: the bytes
// between the runs come from the nodes held, with no read, up to
// kHeldBridgeBytes apart, and two runs near each other go as one write too. Nodes held that are not in step
// with the file (a write the engine has not taken in, a bounded cache) or
// bytes outside the nodes (the header) are read from the disk as before.
// Each case is flushed once with the nodes held and once without: both
// files end as the writes made at once leave them.
TEST(IdxFile, BytesBetweenRunsComeFromTheNodesHeldInStep) {
  constexpr int32_t kHeader = 64;
  constexpr uint16_t kNode = 30;  // key 18 + data position + left + right
  constexpr int32_t kSlots = 2500;
  constexpr int64_t kDisk = kHeader + int64_t{kSlots} * kNode;
  enum class tHeld { InStep, WriteNotTakenIn, Bounded };
  struct tCase {
    const char* name;
    std::vector<tRun> runs;
    tHeld held;
    int64_t systemWrites, systemReads;  // with the nodes held
  };
  const int64_t slot1500 = kHeader + 1500 * kNode;
  const std::vector<tCase> cases = {
      {"two links in nodes near each other",
       {{kHeader + 10 * kNode + 22, 4}, {kHeader + 40 * kNode + 26, 4}},
       tHeld::InStep,
       1,
       0},
      {"links across a page of slots",
       {{kHeader + 1020 * kNode + 22, 4}, {kHeader + 1030 * kNode + 26, 4}, {kHeader + 1100 * kNode + 22, 4}},
       tHeld::InStep, 1, 0},
      {"links and a node added at the end",
       {{kDisk - 2000, 4}, {kDisk - 1000, 4}, {kDisk, kNode}},
       tHeld::InStep,
       1,
       0},
      {"a link in the last slot and a node added", {{kDisk - 8, 4}, {kDisk, kNode}}, tHeld::InStep, 1, 0},
      {"the header and a link near it", {{0, 50}, {kHeader + 22, 4}, {kHeader + 52, 4}}, tHeld::InStep, 1, 1},
      {"links past the disk's bridge, up to the held one",
       {{kHeader + 22, 4}, {kHeader + 26 + static_cast<int64_t>(kHeldBridgeBytes), 4}}, tHeld::InStep, 1, 0},
      {"links past the held bridge", {{kHeader + 22, 4}, {kHeader + 27 + static_cast<int64_t>(kHeldBridgeBytes), 4}},
       tHeld::InStep, 2, 0},
      {"links past the disk's bridge, out of step",
       {{kHeader + 22, 4}, {kHeader + 22 + 5000, 4}, {kHeader + 22 + 10000, 4}}, tHeld::WriteNotTakenIn, 3, 0},
      {"a write the engine has not taken in", {{slot1500 + 22, 4}, {slot1500 + 200, 4}, {slot1500 + 400, 4}},
       tHeld::WriteNotTakenIn, 1, 1},
      {"two runs, a write not taken in", {{slot1500 + 22, 4}, {slot1500 + 200, 4}}, tHeld::WriteNotTakenIn, 2, 0},
      {"a bounded cache", {{slot1500 + 22, 4}, {slot1500 + 200, 4}, {slot1500 + 400, 4}}, tHeld::Bounded, 1, 1},
  };
  vttest::TempDir dir;
  std::mt19937 rng(9);
  for (const tCase& c : cases) {
    std::string disk(static_cast<size_t>(kDisk), '\0');
    for (char& b : disk) b = static_cast<char>('a' + rng() % 26);
    std::string expected = disk;
    std::vector<std::string> writes;
    for (const tRun& r : c.runs) {
      std::string bytes(r.size, '\0');
      for (char& b : bytes) b = static_cast<char>('A' + rng() % 26);
      const size_t at = static_cast<size_t>(r.at);
      if (at + bytes.size() > expected.size()) expected.resize(at + bytes.size(), '\0');
      expected.replace(at, bytes.size(), bytes);
      writes.push_back(std::move(bytes));
    }
    for (const bool withNodes : {true, false}) {
      const std::string what = std::string(c.name) + (withNodes ? ", nodes held" : ", no nodes");
      vttest::WriteFile(dir / "K", disk);
      tIdxFile file;
      ASSERT_EQ(file.Open(dir / "K", true), 0);
      file.GatherWrites();
      for (size_t i = 0; i < c.runs.size(); ++i)
        ASSERT_TRUE(file.WriteAt(c.runs[i].at, writes[i].data(), writes[i].size())) << what;
      if (withNodes) {
        // The engine's nodes as the file holds them after the writes; held
        // out of step they hold other bytes, which must not be written.
        auto ix = std::make_unique<tNodeIndex>(kHeader, kNode, 18, false);
        const int32_t heldSlots = static_cast<int32_t>((expected.size() - kHeader) / kNode);
        std::string nodes = expected.substr(kHeader, static_cast<size_t>(heldSlots) * kNode);
        if (c.held != tHeld::InStep) std::fill(nodes.begin(), nodes.end(), '#');
        for (int32_t s = 0; s < heldSlots; ++s) ix->AddSlot(reinterpret_cast<const uint8_t*>(nodes.data()) + s * kNode);
        if (c.held == tHeld::Bounded) ix->cache = std::make_unique<tNodeCache>(kNode, 16);
        ix->writeCountSeen = file.WriteCount() - (c.held == tHeld::WriteNotTakenIn ? 1 : 0);
        ix->sharedWritesSeen = file.SharedWriteCount();
        file.NodeIndex = std::move(ix);
      }
      const int64_t writesBefore = WriteCalls();
      const int64_t counted = ReadCalls();
      const int64_t readsBefore = ReadCalls();
      const int64_t ownReads = readsBefore - counted;
      ASSERT_TRUE(file.Flush()) << what;
      const int64_t reads = ReadCalls() - readsBefore - ownReads;
      if (!vttest::kAddressSanitizer && withNodes) {
        EXPECT_EQ(WriteCalls() - writesBefore, c.systemWrites) << what;
        EXPECT_EQ(reads, c.systemReads) << what;
      }
      EXPECT_FALSE(file.HasGathered()) << what;
      file.NodeIndex.reset();
      file.Close();
      EXPECT_EQ(vttest::ReadFile(dir / "K"), expected) << what;
    }
  }
}

// A write again inside the first gathered run (a header after each key
// added) made by RewriteGathered, against the same write made by WriteAt
// on a twin file in the same state: the same bytes read back through the
// object and another one, the same write counts, the same file after the
// flush; and RewriteGathered takes only the writes it is meant for.
TEST(IdxFile, RewritesInsideTheFirstGatheredRunAreWritesAsWriteAtMakesThem) {
  enum class tState { Gathering, Flushed, HeldByAnother, ReadOnly, ReadAhead };
  struct tCase {
    const char* what;
    tState state;
    int64_t at;
    size_t n;
    bool taken;
  };
  // The first run holds [100, 300) (two writes joined), the second [5000, 5100).
  const tCase cases[] = {
      {"inside the first run", tState::Gathering, 150, 48, true},
      {"the whole first run", tState::Gathering, 100, 200, true},
      {"at the first run's start", tState::Gathering, 100, 4, true},
      {"up to the first run's end", tState::Gathering, 296, 4, true},
      {"nothing, inside", tState::Gathering, 120, 0, true},
      {"one byte past the first run's end", tState::Gathering, 297, 4, false},
      {"at the first run's end", tState::Gathering, 300, 4, false},
      {"one byte before the first run", tState::Gathering, 99, 4, false},
      {"inside the second run", tState::Gathering, 5010, 20, false},
      {"between the runs", tState::Gathering, 1000, 20, false},
      {"before the position 0", tState::Gathering, -4, 8, false},
      {"nothing gathered", tState::Flushed, 150, 48, false},
      {"another object holds the file", tState::HeldByAnother, 150, 48, false},
      {"a file open for reading", tState::ReadOnly, 150, 48, false},
      {"inside the first run, read ahead", tState::ReadAhead, 150, 48, true},
  };
  vttest::TempDir dir;
  std::string base(6000, '\0');
  for (size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>('a' + i % 26);
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    vttest::WriteFile(dir / "F", base);
    vttest::WriteFile(dir / "W", base);
    tIdxFile fast, slow, holderF, holderW;
    const bool write = c.state != tState::ReadOnly;
    ASSERT_EQ(fast.Open(dir / "F", write), 0);
    ASSERT_EQ(slow.Open(dir / "W", write), 0);
    for (tIdxFile* f : {&fast, &slow}) {
      f->GatherWrites();
      if (!write) continue;
      const std::string a(120, 'X'), b(80, 'Y'), d(100, 'Z');
      ASSERT_TRUE(f->WriteAt(100, a.data(), a.size()));
      ASSERT_TRUE(f->WriteAt(220, b.data(), b.size()));
      ASSERT_TRUE(f->WriteAt(5000, d.data(), d.size()));
      if (c.state == tState::Flushed) {
        ASSERT_TRUE(f->Flush());
      }
      if (c.state == tState::ReadAhead) {
        char ahead[64];
        ASSERT_EQ(f->ReadAt(2000, ahead, sizeof ahead), 64);
      }
    }
    if (c.state == tState::HeldByAnother) {
      ASSERT_EQ(holderF.Open(dir / "F", false), 0);
      ASSERT_EQ(holderW.Open(dir / "W", false), 0);
      ASSERT_NE(holderF.HoldInMemory(nullptr), nullptr);
      ASSERT_NE(holderW.HoldInMemory(nullptr), nullptr);
      // Holding flushed the gathered bytes: gather a run again.
      for (tIdxFile* f : {&fast, &slow}) {
        const std::string a(200, 'H');
        ASSERT_TRUE(f->WriteAt(100, a.data(), a.size()));
      }
    }
    const std::string bytes(c.n, 'r');
    const bool taken = fast.RewriteGathered(c.at, bytes.data(), c.n);
    EXPECT_EQ(taken, c.taken);
    const bool madeFast = taken || fast.WriteAt(c.at, bytes.data(), c.n);
    const bool madeSlow = slow.WriteAt(c.at, bytes.data(), c.n);
    EXPECT_EQ(madeFast, madeSlow);
    EXPECT_EQ(fast.WriteCount(), slow.WriteCount());
    EXPECT_EQ(fast.SharedWriteCount(), slow.SharedWriteCount());
    EXPECT_EQ(fast.Size(), slow.Size());
    std::string viaFast(base.size(), '\0'), viaSlow(base.size(), '\0');
    ASSERT_EQ(fast.ReadAt(0, viaFast.data(), viaFast.size()), slow.ReadAt(0, viaSlow.data(), viaSlow.size()));
    EXPECT_EQ(viaFast, viaSlow);
    if (c.state == tState::HeldByAnother) {
      ASSERT_EQ(holderF.ReadAt(0, viaFast.data(), viaFast.size()), holderW.ReadAt(0, viaSlow.data(), viaSlow.size()));
      EXPECT_EQ(viaFast, viaSlow);
    }
    {
      tIdxFile otherF, otherW;  // another object reads: the gathered bytes go to the disk first
      ASSERT_EQ(otherF.Open(dir / "F", false), 0);
      ASSERT_EQ(otherW.Open(dir / "W", false), 0);
      ASSERT_EQ(otherF.ReadAt(0, viaFast.data(), viaFast.size()), otherW.ReadAt(0, viaSlow.data(), viaSlow.size()));
      EXPECT_EQ(viaFast, viaSlow);
    }
    holderF.Close();
    holderW.Close();
    fast.Close();
    slow.Close();
    EXPECT_EQ(vttest::ReadFile(dir / "F"), vttest::ReadFile(dir / "W"));
  }
}

}  // namespace
