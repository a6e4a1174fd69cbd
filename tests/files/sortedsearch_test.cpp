#include "files/sortedsearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_util.h"

namespace {

constexpr uint32_t kSize = 12;

// Records of 12 bytes: an 8-byte key and a 4-byte record number tag.
std::string Rec(const std::string& key, int tag) {
  std::string r = key;
  r.resize(8, ' ');
  std::string t = std::to_string(tag);
  t.insert(0, 4 - t.size(), '0');
  return r + t;
}

struct Fixture {
  vttest::TempDir dir;
  std::string path;
  tFixedRecordFile file;
  explicit Fixture(const std::vector<std::string>& keys) {
    std::string bytes;
    for (size_t i = 0; i < keys.size(); ++i) bytes += Rec(keys[i], static_cast<int>(i));
    path = dir / "SORTED.DAT";
    vttest::WriteFile(path, bytes);
    EXPECT_TRUE(file.Open(path, kSize));
  }
};

int Tag(const std::string& record) { return std::stoi(record.substr(8, 4)); }

}  // namespace

TEST(SortedSearch, FindsTheFirstOfSeveralDuplicates) {
  // Sorted run of 9 with the key CCCC five times; halving lands on a later one.
  Fixture f({"AAAA", "BBBB", "CCCC", "CCCC", "CCCC", "CCCC", "CCCC", "DDDD", "EEEE"});
  std::string buf;
  tSortedSearchState st;
  ASSERT_TRUE(SearchSortedFile("CCCC", f.file, true, 9, 9, 4, true, st, buf));
  EXPECT_EQ(Tag(buf), 2);
  EXPECT_EQ(st.Current, 2);
  EXPECT_EQ(f.file.Position(), 3);  // just behind the record found
}

TEST(SortedSearch, DuplicatesAtTheStartStepBackToRecordZero) {
  Fixture f({"AAAA", "AAAA", "AAAA", "BBBB"});
  std::string buf;
  ASSERT_TRUE(FindInSortedFile("AAAA", f.file, true, 4, 4, 4, true, buf));
  EXPECT_EQ(Tag(buf), 0);
  EXPECT_EQ(f.file.Position(), 1);
}

TEST(SortedSearch, KeyOnlyInTheUnsortedTailIsFoundByTheScan) {
  // Sorted run of 4, then an unsorted tail.
  Fixture f({"BBBB", "DDDD", "FFFF", "HHHH", "ZZZZ", "CCCC", "AAAA"});
  std::string buf;
  EXPECT_FALSE(FindInSortedFile("CCCC", f.file, true, 4, 7, 4, true, buf)) << "no scan";
  ASSERT_TRUE(FindInSortedFile("CCCC", f.file, true, 4, 7, 4, false, buf));
  EXPECT_EQ(Tag(buf), 5);
  EXPECT_EQ(f.file.Position(), 6);
  EXPECT_FALSE(FindInSortedFile("QQQQ", f.file, true, 4, 7, 4, false, buf));
}

TEST(SortedSearch, TableOfCases) {
  Fixture f({"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "XXXX", "CCCC"});
  struct Case {
    const char* name;
    std::string key;
    int32_t sorted;
    size_t target;
    bool noScan;
    bool found;
    int tag;
  } cases[] = {
      {"first record", "AAAA", 5, 4, true, true, 0},
      {"last of the sorted run", "EEEE", 5, 4, true, true, 4},
      {"below every key", "0000", 5, 4, false, false, -1},
      {"above every key, scanned", "XXXX", 5, 4, false, true, 5},
      {"sorted count 0 scans the whole file", "CCCC", 0, 4, false, true, 2},
      {"sorted count 0 without scan", "CCCC", 0, 4, true, false, -1},
      {"a shorter target never matches", "CCCC", 5, 3, false, false, -1},
      {"a key longer than the record key part", "CCCC0002", 5, 8, true, false, -1},
  };
  for (const auto& c : cases) {
    std::string buf;
    bool found = FindInSortedFile(c.key, f.file, true, c.sorted, 7, c.target, c.noScan, buf);
    EXPECT_EQ(found, c.found) << c.name;
    if (c.found && found) {
      EXPECT_EQ(Tag(buf), c.tag) << c.name;
    }
  }
}

TEST(SortedSearch, BitSevenOfRecordKeysIsIgnored) {
  std::string marked = "BBBB";
  marked[1] = static_cast<char>('B' | 0x80);
  Fixture f({"AAAA", marked, "CCCC"});
  std::string buf;
  ASSERT_TRUE(FindInSortedFile("BBBB", f.file, true, 3, 3, 4, true, buf));
  EXPECT_EQ(Tag(buf), 1);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 'B' | 0x80) << "the record itself keeps its bytes";
}

TEST(SortedSearch, WithoutSearchNothingIsTouched) {
  Fixture f({"AAAA"});
  std::string buf = "untouched";
  tSortedSearchState st;
  st.Current = 77;
  EXPECT_FALSE(SearchSortedFile("AAAA", f.file, false, 1, 1, 4, false, st, buf));
  EXPECT_EQ(buf, "untouched");
  EXPECT_EQ(st.Current, 77);
}

TEST(SortedSearch, StateKeepsTheBoundKeys) {
  Fixture f({"AAAA", "BBBB", "CCCC", "DDDD"});
  std::string buf;
  tSortedSearchState st;
  ASSERT_TRUE(SearchSortedFile("BBBB", f.file, true, 4, 4, 4, true, st, buf));
  EXPECT_EQ(st.HighKey, "CCCC");
  EXPECT_EQ(st.LowKey.size(), kSortedKeyMax);  // never raised: still the 40 zero bytes
}

TEST(SortedSearch, PhantomRecordsBeyondTheLimitAreAllFF) {
  Fixture f({"AAAA"});
  std::string buf;
  f.file.Seek(0);
  ReadSortedRecord(buf, f.file, 0);
  EXPECT_EQ(buf, std::string(kSize, static_cast<char>(0xFF)));
  f.file.Seek(0);
  EXPECT_EQ(ReadSortedKey(f.file, 0, 4, buf), std::string(4, '\x7F'));
  f.file.Seek(5);  // past the end of the file, below the limit
  ReadSortedRecord(buf, f.file, 10);
  EXPECT_EQ(buf, std::string(kSize, static_cast<char>(0xFF)));
}

TEST(SortedSearch, TailRecordsBeyondTheFileEndStopTheScan) {
  Fixture f({"AAAA", "BBBB"});
  std::string buf;
  // The caller claims more records than the file holds: the scan still ends.
  EXPECT_FALSE(FindInSortedFile("ZZZZ", f.file, true, 1, 50, 4, false, buf));
}

// The file is read once at its open: another program's later change is not
// read, while the records written through the object reach the disk and
// are read back as written.
TEST(SortedSearch, TheFileIsReadOnceAndWritesReachTheDisk) {
  Fixture f({"AAAA", "BBBB", "CCCC"});
  std::string buf;
  ASSERT_TRUE(f.file.Open(f.path, kSize, true));
  vttest::WriteFile(f.path, Rec("XXXX", 0) + Rec("YYYY", 1) + Rec("ZZZZ", 2));
  ASSERT_TRUE(FindInSortedFile("BBBB", f.file, true, 3, 3, 4, true, buf));
  EXPECT_EQ(Tag(buf), 1);
  f.file.Seek(2);
  ASSERT_TRUE(f.file.Write(Rec("CCCC", 7)));
  EXPECT_EQ(vttest::ReadFile(f.path), Rec("XXXX", 0) + Rec("YYYY", 1) + Rec("CCCC", 7));
  ASSERT_TRUE(FindInSortedFile("CCCC", f.file, true, 3, 3, 4, true, buf));
  EXPECT_EQ(Tag(buf), 7);
  // A record written past the end lengthens the file as held.
  f.file.Seek(3);
  ASSERT_TRUE(f.file.Write(Rec("DDDD", 8)));
  EXPECT_EQ(f.file.RecordCount(), 4);
  f.file.Seek(3);
  ASSERT_TRUE(f.file.Read(buf));
  EXPECT_EQ(buf, Rec("DDDD", 8));
  // The search's probes read the keys as written: the one added, a key
  // changed in place, and the key it replaced no longer found.
  ASSERT_TRUE(FindInSortedFile("DDDD", f.file, true, 4, 4, 4, true, buf));
  EXPECT_EQ(Tag(buf), 8);
  f.file.Seek(0);
  ASSERT_TRUE(f.file.Write(Rec("AAAB", 9)));
  ASSERT_TRUE(FindInSortedFile("AAAB", f.file, true, 4, 4, 4, true, buf));
  EXPECT_EQ(Tag(buf), 9);
  EXPECT_FALSE(FindInSortedFile("AAAA", f.file, true, 4, 4, 4, true, buf));
}

namespace {

// The search as a plain walk over whole records (every record read whole,
// each key compared as a string): what SearchSortedFile must give.
bool ReferenceSearch(const std::string& keyText, tFixedRecordFile& file, int32_t sortedCount, int32_t recordCount,
                     size_t targetLength, bool noScan, tSortedSearchState& state, std::string& recordBuffer) {
  const size_t keyLength = std::min(keyText.size(), kSortedKeyMax);
  targetLength = std::min(targetLength, kSortedKeyMax);
  const std::string target = keyText.substr(0, targetLength);
  state.Low = 0;
  state.High = sortedCount + 1;
  state.LowKey.assign(kSortedKeyMax, '\0');
  state.HighKey.assign(kSortedKeyMax, static_cast<char>(0xFF));
  std::string keyRead;
  state.Current = state.High + 1;
  state.Previous = 0;
  while (state.Current != state.Previous && keyRead != target) {
    state.Previous = state.Current;
    state.Current = static_cast<int32_t>((static_cast<int64_t>(state.Low) + state.High) / 2);
    file.Seek(state.Current);
    keyRead = ReadSortedKey(file, sortedCount, keyLength, recordBuffer);
    if (keyRead < target) {
      state.Low = state.Current;
      state.LowKey = keyRead;
    } else if (keyRead > target) {
      state.High = state.Current;
      state.HighKey = keyRead;
    }
  }
  if (keyRead == target) {
    while (keyRead == target && state.Current > 0) {
      --state.Current;
      file.Seek(state.Current);
      keyRead = ReadSortedKey(file, sortedCount, keyLength, recordBuffer);
    }
    if (keyRead != target) {
      ++state.Current;
      file.Seek(state.Current);
      keyRead = ReadSortedKey(file, sortedCount, keyLength, recordBuffer);
    }
    return true;
  }
  if (noScan) return false;
  file.Seek(sortedCount);
  while (file.Position() < recordCount && keyRead != target) {
    state.Current = static_cast<int32_t>(file.Position());
    keyRead = ReadSortedKey(file, recordCount, keyLength, recordBuffer);
  }
  return keyRead == target;
}

}  // namespace

// The search reads only the keys of the records it passes and the record it
// ends on: found or not, the record, the file's position and the search
// state are those of the walk that reads every record whole.
TEST(SortedSearch, GivesWhatTheWalkOverWholeRecordsGives) {
  std::string highBit = Rec("BBBB", 1);
  highBit[0] = static_cast<char>('B' | 0x80);
  const std::string sortedWithTail = Rec("AAAA", 0) + highBit + Rec("CCCC", 2) + Rec("CCCC", 3) + Rec("EEEE", 4) +
                                     Rec("ZZZZ", 5) + Rec("CCCC", 6) + "CCCC";  // a cut record at the end
  const struct {
    const char* Name;
    std::string Key;
    int32_t Sorted, Count;
    size_t Target;
    bool NoScan;
  } cases[] = {
      {"first", "AAAA", 5, 6, 4, true},
      {"bit 7 of the stored key", "BBBB", 5, 6, 4, true},
      {"duplicates", "CCCC", 5, 6, 4, true},
      {"last of the run", "EEEE", 5, 6, 4, true},
      {"below every key", "0000", 5, 6, 4, false},
      {"between keys, no scan", "DDDD", 5, 6, 4, true},
      {"between keys, scanned", "DDDD", 5, 7, 4, false},
      {"in the tail", "ZZZZ", 5, 7, 4, false},
      {"the cut record is not read", "CCCC", 0, 8, 4, false},
      {"scan past the file's end", "QQQQ", 2, 50, 4, false},
      {"shorter target", "CCCC", 5, 6, 3, false},
      {"empty target", "CCCC", 5, 6, 0, true},
      {"empty key", "", 5, 6, 0, false},
      {"key longer than the record", "CCCC0002XXXXXXXX", 5, 6, 16, true},
      {"sorted run past the file", "ZZZZ", 12, 12, 4, true},
      {"nothing sorted", "EEEE", 0, 6, 4, false},
  };
  vttest::TempDir dir;
  const std::string path = dir / "SORTED.DAT";
  vttest::WriteFile(path, sortedWithTail);
  tFixedRecordFile file, reference;
  ASSERT_TRUE(file.Open(path, kSize));
  ASSERT_TRUE(reference.Open(path, kSize));
  for (const auto& c : cases) {
    for (int32_t start : {0, 3}) {
      file.Seek(start);
      reference.Seek(start);
      tSortedSearchState st, refSt;
      std::string buf = "before", refBuf = "before";
      const bool found = SearchSortedFile(c.Key, file, true, c.Sorted, c.Count, c.Target, c.NoScan, st, buf);
      const bool refFound = ReferenceSearch(c.Key, reference, c.Sorted, c.Count, c.Target, c.NoScan, refSt, refBuf);
      EXPECT_EQ(found, refFound) << c.Name;
      EXPECT_EQ(buf, refBuf) << c.Name;
      EXPECT_EQ(file.Position(), reference.Position()) << c.Name;
      EXPECT_EQ(st.Current, refSt.Current) << c.Name;
      EXPECT_EQ(st.Previous, refSt.Previous) << c.Name;
      EXPECT_EQ(st.Low, refSt.Low) << c.Name;
      EXPECT_EQ(st.High, refSt.High) << c.Name;
      EXPECT_EQ(st.LowKey, refSt.LowKey) << c.Name;
      EXPECT_EQ(st.HighKey, refSt.HighKey) << c.Name;
    }
  }
  // A file that is not open: every record a phantom.
  tFixedRecordFile closed;
  tSortedSearchState st, refSt;
  std::string buf, refBuf;
  EXPECT_EQ(SearchSortedFile("CCCC", closed, true, 3, 3, 4, false, st, buf),
            ReferenceSearch("CCCC", closed, 3, 3, 4, false, refSt, refBuf));
  EXPECT_EQ(buf, refBuf);
  EXPECT_EQ(st.Current, refSt.Current);
}
