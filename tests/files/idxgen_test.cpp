// The engine's files compared byte for byte with those of tools/idxgen.py,
// a generator written from the byte layout of the format alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>

#include "core/dates.h"
#include "core/globals.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "idx_pair.h"
#include "platform/clock.h"
#include "support/test_util.h"

using idxtest::MakeRecord;
using idxtest::tPair;

namespace {

std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string s;
  // The bytes must be unsigned: a negative char would index before the start of the digits.
  for (unsigned char c : bytes) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// Runs the stamp clock at a fixed time.
void FixClock() {
  platform::SetFixedClock({2024, 5, 17, 13, 7, 9, 250, 0});
  // ProgramInfo is filled from the clock just fixed, so the two agree. This has to run before any
  // StampedRecord call, whose stamps must come out the same on each run.
  auto t = platform::Now();
  ProgramInfo.RunYear = static_cast<uint16_t>(t.year);
  ProgramInfo.RunMonth = static_cast<uint16_t>(t.month);
  ProgramInfo.RunDay = static_cast<uint16_t>(t.day);
  ProgramInfo.RunHour = static_cast<uint16_t>(t.hour);
  ProgramInfo.RunMinute = static_cast<uint16_t>(t.minute);
  ProgramInfo.RunSecond = static_cast<uint16_t>(t.second);
  ProgramInfo.RunMillisecond = static_cast<uint16_t>(t.millisecond);
  ProgramInfo.RunWeekday = static_cast<uint16_t>(t.weekday);
  UserCode = "JQP";
}

// A record whose change stamp holds this run's user, time and version in
// its changed part, something else in its created part, and a counter.
std::string StampedRecord(const std::string& key, uint16_t length, uint32_t salt) {
  std::string r = MakeRecord(key, length, salt);
  // Records too short for a stamp stay as MakeRecord built them. The stamp fills the end of the
  // record, and since offsets up to 26 are written, kChangeStampSize must be at least 27.
  if (length >= kChangeStampSize) {
    char* s = r.data() + (length - kChangeStampSize);
    std::memset(s, 0x5A, 12);
    // The counter is 7 for a first write and 8 for a rewrite with salt 1.
    s[11] = static_cast<char>(7 + salt);
    StampUserAndTime(s + 12, s + 15, true);
    s[25] = 13;
    s[26] = 6;
  }
  return r;
}

// One write, given in the same form to the generator and to the engine. A 'W' key is passed on
// unchanged; a 'T' key is encoded by each side for itself, so the encoding is compared as well.
struct tStep {
  char kind;  // 'W' stored key, 'T' key text, 'B' old header written back
  std::string key;
  std::string record;
};

// Writes one line per step, the kind followed by key and record in hex. The stream closes on
// return, so the file is complete before the generator starts.
void WriteOps(const std::string& path, const std::vector<tStep>& steps) {
  std::ofstream out(path);
  for (const auto& s : steps) {
    if (s.kind == 'B')
      out << "B\n";
    else
      out << s.kind << ' ' << Hex(s.key) << ' ' << Hex(s.record) << '\n';
  }
}

// Runs the generator on the steps and returns the path of its data file; with --pair the key file
// lies beside it under the same name plus ".idx". The name must differ from the engine's own file
// when both use one directory.
std::string Generate(const vttest::TempDir& dir, const std::string& name, const std::vector<tStep>& steps,
                     const std::vector<std::string>& options) {
  WriteOps(dir / (name + ".ops"), steps);
  std::vector<std::string> argv = {vttest::Python(), vttest::SourcePath("tools/idxgen.py"), "--out", dir / name};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(dir / (name + ".ops"));
  auto r = vttest::Run(argv);
  // This cannot be an ASSERT, which needs a function returning void.
  EXPECT_EQ(r.exitCode, 0) << r.err;
  return dir / name;
}

// Replays the steps through the engine. A failed write ends only this function, and the caller
// goes on to its comparison.
void Apply(tPair& f, const std::vector<tStep>& steps) {
  for (const auto& s : steps) {
    // 'B' is an instruction for the generator alone; the engine writes an old header back by
    // itself when it stores a record.
    if (s.kind == 'B') continue;
    std::string key = s.kind == 'T' ? EncodeKey(s.key, f.header) : s.key;
    // The steps are const and WriteRecord gets a record it may change, so it is handed a copy.
    std::string rec = s.record;
    ASSERT_TRUE(WriteRecord(key, 0, f.header.KeySize, nullptr, rec, f.KeyFile(), f.data, f.header, f.recordLength));
  }
}

// Keys in a shuffled order with a few rewrites among them.
std::vector<tStep> Steps(const std::vector<std::string>& keys, uint16_t length, char kind) {
  std::vector<tStep> steps;
  for (size_t i = 0; i < keys.size(); ++i) {
    steps.push_back({kind, keys[i], StampedRecord(keys[i], length, 0)});
    // At i = 3 the key at 1 is rewritten, at i = 10 the key at 5. As i / 2 is never above i, the
    // key has already been written, so this replaces a record and adds none. 130 keys give 19
    // rewrites, 149 steps in all.
    if (i % 7 == 3) steps.push_back({kind, keys[i / 2], StampedRecord(keys[i / 2], length, 1)});
  }
  return steps;
}

void ExpectSameBytes(const std::string& ours, const std::string& theirs, const std::string& what) {
  std::string a = vttest::ReadFile(ours), b = vttest::ReadFile(theirs);
  // Equal sizes must be certain before the loop, which indexes both strings by the length of the
  // first.
  ASSERT_EQ(a.size(), b.size()) << what;
  for (size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << what << ": first difference at byte " << i;
}

// Runs each test twice, with the node index on and off; both ways must produce the same bytes. The
// setting is global, so the value found is saved and put back after each test, even one that ended
// at a failed ASSERT.
class ByteExact : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    FixClock();
    was = NodeIndexEnabled();
    SetNodeIndexEnabled(GetParam());
  }
  void TearDown() override {
    SetNodeIndexEnabled(was);
    platform::ClearFixedClock();
  }
  bool was = true;
};

INSTANTIATE_TEST_SUITE_P(Index, ByteExact, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "NodesInMemory" : "WalkOnDisk"; });

}  // namespace

TEST_P(ByteExact, OneFileFilesWithRecordMoves) {
  struct {
    const char* type;
    uint8_t keySize;
    uint16_t recordLength;
    size_t keys;
  } cases[] = {{"CO", 2, 100, 130}, {"PM", 25, 20, 160}, {"TY", 9, 3, 120}};
  for (const auto& c : cases) {
    vttest::TempDir dir;
    std::vector<std::string> keys;
    // The codes run AA, AB up to AZ, then BA, so 130 keys end at EZ. They stay distinct up to 26 *
    // 26 = 676 keys, and the key size must be at least 2 for the padding.
    if (c.keySize < 11) {  // short keys: distinct two-letter codes, shuffled, then ascending ones
      for (size_t i = 0; i < c.keys; ++i)
        keys.push_back(std::string(1, static_cast<char>('A' + i / 26)) + static_cast<char>('A' + i % 26) +
                       std::string(c.keySize - 2, '-'));
      std::mt19937 rng(c.keySize);
      // Only the first half is shuffled. The second half stays in order and lies above it, so the
      // tree grows from scattered keys first and then at its upper end.
      std::shuffle(keys.begin(), keys.begin() + static_cast<long>(c.keys / 2), rng);
    } else {
      keys = idxtest::RandomKeys(c.keys / 2, c.keySize, 'K', 17);
      auto up = idxtest::AscendingKeys(c.keys - c.keys / 2, c.keySize, 'Z');
      keys.insert(keys.end(), up.begin(), up.end());
    }
    auto steps = Steps(keys, c.recordLength, 'W');
    std::string theirs =
        Generate(dir, std::string("gen") + c.type, steps,
                 {"--type", c.type, "--key-size", std::to_string(c.keySize), "--record-length",
                  std::to_string(c.recordLength)});
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), c.type, c.keySize, c.recordLength, false));
    Apply(f, steps);
    // The file is read while f still has it open, so this relies on ungathered writes having
    // reached it.
    ExpectSameBytes(dir / c.type, theirs, c.type);
    EXPECT_TRUE(f.Check().Ok) << c.type;
  }
}

TEST_P(ByteExact, PolicyCoverageReinsuranceAndClaimPairs) {
  struct {
    const char* type;
    uint8_t keySize;
    uint16_t recordLength;
    const char* version;
  } cases[] = {{"PO", 25, 392, "015a"}, {"RI", 26, 258, "015a"}, {"RE", 27, 212, "015a"},
               {"DC", 28, 700, "000a"}, {"PO", 10, 120, "014z"}};
  for (const auto& c : cases) {
    vttest::TempDir dir;
    tPair f;
    // The file is created before the keys because its header supplies the TextLength, KeyMode and
    // encoding used below.
    ASSERT_TRUE(f.Create(dir.path(), c.type, c.keySize, c.recordLength, true, c.version));
    // Key texts (policy number, blanks, two-digit and letter segments ...)
    // encoded by the file's own layout.
    std::vector<std::string> texts;
    std::mt19937 rng(c.keySize);
    for (int i = 0; i < 180; ++i) {
      // The number has seven or eight digits, from 4000000 to 12999999; padding to 20 keeps the
      // segments that follow in fixed columns.
      std::string t = "P" + std::to_string(4000000 + (rng() % 9000000));
      t.resize(20, ' ');
      t += ' ';
      t += std::to_string(10 + rng() % 90);  // segment (1, 2, 22)
      t += static_cast<char>("0JKLMN"[rng() % 6]);  // segment (0, 1, 23)
      t += static_cast<char>('A' + rng() % 3);
      t += std::to_string(10 + rng() % 90);  // further segments
      t += std::to_string(10 + rng() % 90);
      t += std::to_string(rng() % 10);
      // The text is 30 characters long by now and is cut, or filled with blanks, to what this
      // file's layout takes.
      t.resize(f.header.TextLength, ' ');
      texts.push_back(t);
    }
    if (f.header.KeyMode == tKeyMode::Plain)  // the old 10-character keys are stored as given
      for (auto& t : texts) t = t.substr(0, 10);
    // Texts that encode alike are one key: keep the first of each.
    std::vector<std::string> unique;
    std::set<std::string> seen;
    // Without this, a second text with the same encoded key would silently become a rewrite, and
    // the record count checked at the end would be too low.
    for (const auto& t : texts)
      if (seen.insert(EncodeKey(t, f.header)).second) unique.push_back(t);
    auto steps = Steps(unique, c.recordLength, f.header.KeyMode == tKeyMode::Plain ? 'W' : 'T');
    std::string name = std::string("gen") + c.type + std::to_string(c.recordLength);
    std::string theirs = Generate(dir, name, steps,
                                  {"--pair", "--type", c.type, "--key-size", std::to_string(c.keySize),
                                   "--record-length", std::to_string(c.recordLength), "--version", c.version});
    Apply(f, steps);
    ExpectSameBytes(dir / c.type, theirs, c.type);
    ExpectSameBytes(dir / (std::string(c.type) + ".idx"), theirs + ".idx", std::string(c.type) + ".idx");
    auto report = f.Check();
    EXPECT_TRUE(report.Ok) << c.type << ": " << (report.Problems.empty() ? "" : report.Problems[0]);
    // The rewrites made by Steps replace records, so the number read equals the number of distinct
    // keys.
    EXPECT_EQ(report.RecordsRead, static_cast<int64_t>(unique.size()));
  }
}

TEST_P(ByteExact, OldFilesOpenAndAreWrittenBackWithAThirtyTwoByteHeader) {
  vttest::TempDir dir;
  std::vector<std::string> keys;
  // Each key is ten characters. The step of 7919 wraps at 100000, so i = 12 gives POL1095028 and i
  // = 13 drops back to POL1002947; the 60 keys remain distinct.
  for (int i = 0; i < 60; ++i) keys.push_back("POL" + std::to_string(1000000 + (i * 7919) % 100000));
  auto first = Steps(std::vector<std::string>(keys.begin(), keys.begin() + 40), 50, 'W');
  auto more = Steps(std::vector<std::string>(keys.begin() + 40, keys.end()), 50, 'W');
  std::string old = Generate(dir, "old", first, {"--old-header", "--type", "PO", "--key-size", "10",
                                                  "--record-length", "50"});
  std::string oldBytes = vttest::ReadFile(old);
  ASSERT_EQ(oldBytes.substr(26, 2), "00");
  // The engine works on a copy named PO, apart from the generator's output.
  vttest::WriteFile(dir / "PO", oldBytes);

  tPair f;
  ASSERT_TRUE(f.Open(dir / "PO", false, true, 50));
  EXPECT_EQ(f.header.HeaderLength, 32);
  EXPECT_EQ(f.header.NodeOverhead, 12);
  EXPECT_EQ(f.header.KeyMode, tKeyMode::None);
  // The root is the first node, directly behind the 32-byte header.
  EXPECT_EQ(f.header.TreeTop, 32);
  std::string rec;
  for (const auto& s : first) EXPECT_TRUE(f.Find(s.key, rec)) << s.key;
  auto report = f.Check();
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);

  std::vector<tStep> all = first;
  // The generator starts afresh and repeats the first 40 keys; the 'B' marks where the engine,
  // having opened the old file, begins to write to it.
  all.push_back({'B', "", ""});
  all.insert(all.end(), more.begin(), more.end());
  std::string theirs = Generate(dir, "old2", all, {"--old-header", "--type", "PO", "--key-size", "10",
                                                    "--record-length", "50"});
  Apply(f, more);
  ExpectSameBytes(dir / "PO", theirs, "old file");
  std::string bytes = vttest::ReadFile(dir / "PO");
  EXPECT_EQ(bytes[26], ' ');  // written back with a blank, still a 32-byte header
  // Opening the file a second time reads the header from disk rather than from what f holds in
  // memory. The count is the 40 old keys plus the 20 added.
  tPair again;
  ASSERT_TRUE(again.Open(dir / "PO", false, false, 50));
  EXPECT_EQ(again.header.HeaderLength, 32);
  EXPECT_EQ(again.header.NumberOfKeys, 60);
}

// Keys added in ascending order link each node to the node before it (its
// right link, the four bytes just before the new node: written with it);
// descending keys link through left links, which are not adjacent; mixed
// orders take both ways. Each order, in both file modes, written at once
// and gathered, gives the generator's bytes.
TEST_P(ByteExact, KeysInAnyOrderGiveTheGeneratorsBytesWrittenAtOnceOrGathered) {
  struct {
    bool two;
    const char* type;
    uint8_t keySize;
    uint16_t recordLength;
  } files[] = {{true, "RI", 26, 258}, {false, "CO", 12, 60}};
  const size_t n = 150;
  for (const auto& file : files) {
    auto ascending = idxtest::AscendingKeys(n, file.keySize, 'M');
    std::vector<std::string> descending(ascending.rbegin(), ascending.rend());
    // Runs of ascending keys with random ones between them, and a key below
    // them all after the first run (its node lies after the run's last).
    std::vector<std::string> mixed;
    auto random = idxtest::RandomKeys(n / 3, file.keySize, 'K', 5);
    for (size_t i = 0; i < n; ++i) {
      mixed.push_back(ascending[i]);
      // One random key follows each run of ten, so 15 of the 50 are used.
      if (i % 10 == 9 && i / 10 < random.size()) mixed.push_back(random[i / 10]);
      if (i == 20) mixed.push_back(std::string(file.keySize, 'A'));
    }
    // Two keys are the smallest case in which one node links to another.
    std::vector<std::string> twoKeys(ascending.begin(), ascending.begin() + 2);
    const std::vector<std::pair<const char*, std::vector<std::string>>> orders = {
        {"ascending", ascending}, {"descending", descending}, {"mixed", mixed}, {"two", twoKeys}};
    for (const auto& [what, keys] : orders) {
      for (bool gathered : {false, true}) {
        SCOPED_TRACE(std::string(what) + " " + file.type + (gathered ? " gathered" : ""));
        // A new directory for each run keeps the fixed name "gen" and the engine's files from
        // meeting those of the run before.
        vttest::TempDir dir;
        auto steps = Steps(keys, file.recordLength, 'W');
        std::vector<std::string> options = {"--type", file.type, "--key-size", std::to_string(file.keySize),
                                            "--record-length", std::to_string(file.recordLength)};
        if (file.two) options.insert(options.end(), {"--pair", "--version", "015a"});
        std::string theirs = Generate(dir, "gen", steps, options);
        tPair f;
        ASSERT_TRUE(f.Create(dir.path(), file.type, file.keySize, file.recordLength, file.two));
        if (gathered) {
          // Gathering is switched on after Create and before the first step, and for a pair on
          // both files, so that all the steps' writes are affected.
          f.data.GatherWrites();
          if (file.two) f.keys.GatherWrites();
        }
        Apply(f, steps);
        // Gathered writes may still be in memory, so they must be flushed before the files are
        // read from disk.
        if (gathered) FlushIndexedFile(f.KeyFile(), f.data);
        ExpectSameBytes(dir / file.type, theirs, file.type);
        if (file.two) ExpectSameBytes(dir / (std::string(file.type) + ".idx"), theirs + ".idx", "key file");
        auto report = f.Check();
        EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
        std::string rec;
        for (const auto& k : keys) EXPECT_TRUE(f.Find(k, rec)) << k;
      }
    }
  }
}

// Changes the headers of finished files by hand and opens them again. The stored mode is cleared,
// so the result depends on the folding byte and on whether the file has keys.
TEST(OldFormats, KeyModesDerivedFromTheFoldingByte) {
  FixClock();
  vttest::TempDir dir;
  for (bool withKeys : {true, false}) {
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "RI", 26, 258, true));
    if (withKeys) {
      std::string rec = StampedRecord("K", 258, 0);
      ASSERT_TRUE(WriteRecord(std::string(26, 'K'), 0, 26, nullptr, rec, f.keys, f.data, f.header, 258));
    }
    // Both files are closed before their bytes are changed, so that the engine holds neither while
    // it is rewritten.
    f.data.Close();
    f.keys.Close();
    // Each file of the pair has its own header, and both get the same change so that they still
    // agree.
    for (const char* name : {"RI", "RI.idx"}) {
      std::string b = vttest::ReadFile(dir / name);
      b[43] = 0;
      // 0x75 is 117, or 21 + 3 * 32, which gives the folded length 21 and the 3 check characters
      // expected below.
      b[32] = 0x75;  // A 21, B 3
      vttest::WriteFile(dir / name, b);
    }
    tPair g;
    ASSERT_TRUE(g.Open(dir / "RI", true, false, 258));
    EXPECT_EQ(g.header.KeyMode, withKeys ? tKeyMode::Folded : tKeyMode::Checked);
    EXPECT_EQ(g.header.FoldedLength, 21);
    EXPECT_EQ(g.header.CheckCharacters, 3);
  }
  platform::ClearFixedClock();
}
