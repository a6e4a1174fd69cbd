// The data file object: path rules, opening with the version and record
// length checks, finds and sequential reads, change stamps, the change log
// entry byte by byte, and the key check.
#include <gtest/gtest.h>

#include <filesystem>
#include <cstring>
#include <fstream>

#include "basefile_fixture.h"
#include "files/changelog.h"
#include "files/indexfiles.h"
#include "platform/halt.h"

namespace {

using basefile::BaseFileTest;
using basefile::kStamp;
namespace fs = std::filesystem;

// Appends char by char, so zero bytes are kept. Building the text from a C string would stop at
// the first one.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}
// Low byte first: 400 is 0x0190 and gives the bytes 90 01.
std::string U16(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF}); }
// Four bytes, lowest first: 2600 is 0x0A28 and gives 28 0A 00 00.
std::string I32(int v) { return Bytes({v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, (v >> 24) & 0xFF}); }
// The length is given explicitly, so a zero byte within the stamp does not cut the string short.
std::string StampBytes() { return std::string(reinterpret_cast<const char*>(kStamp), 8); }

// A record of `length` bytes: the text, blank padded, then a zero stamp.
std::string Record(const std::string& text, uint16_t length) {
  // The stamp area is cleared last, so text that reaches into it is lost. A record of 40 bytes has
  // 40 - 27 = 13 bytes for text. The text must not be longer than `length`, or the replace makes
  // the record grow.
  std::string r(length, ' ');
  r.replace(0, text.size(), text);
  std::fill(r.end() - kChangeStampSize, r.end(), '\0');
  return r;
}

// An empty folder stands for the company folder under the current directory. A bare name such as
// XX is put in front of the file name without a separator. Absolute folders, with a drive letter
// or a leading slash, are taken as they are. A lone dot folder vanishes, while a longer path that
// starts with a dot still goes below the current directory.
TEST(DataFilePathTest, FolderRules) {
  vttest::SettingsGuard guard;
  CurrDir = "/root/";
  CompanyCode = "AB";
  struct Case {
    const char* name;
    const char* folder;
    const char* path;
  };
  for (const Case& c : std::initializer_list<Case>{
           {"EP", "", "/root/AB/EP"},
           {"CO", "XX", "/root/XXCO"},
           {"CF", "C:\\cfg\\", "C:\\cfg\\CF"},
           {"CF", "/etc/vt/", "/etc/vt/CF"},
           {"CF", ".\\", "CF"},
           {"CF", "./", "CF"},
           {"CF", ".\\sub\\", "/root/.\\sub\\CF"},
       })
    EXPECT_EQ(DataFilePath(c.name, c.folder), c.path) << c.name << " in [" << c.folder << "]";
}

// ---- Opening ----------------------------------------------------------------------

TEST_F(BaseFileTest, OpensACompanyFileAndFindsItsRecords) {
  fs::create_directories(dir / "AB");
  MakeFile("AB/", "EP", 10, 60, "000a");
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("EP", "", "Premium Expressions", "000a", 60, true, true));
  EXPECT_TRUE(file.Opened);
  EXPECT_FALSE(file.NotOpened);
  EXPECT_FALSE(file.VersionOlder);
  // The key size of 10 plus three 4-byte numbers: the record position and the links to the left
  // and right child.
  EXPECT_EQ(file.NodeSize, 22);
  EXPECT_EQ(file.RecordLength(), 60);
  std::string rec = Record("FIRST", 60);
  ASSERT_TRUE(file.WriteRecord("KEY1", rec));
  rec = Record("SECOND", 60);
  ASSERT_TRUE(file.WriteRecord("KEY2", rec));
  file.CloseFile();

  // A second object opens the file read-only, so what it finds has to come from the file and not
  // from state left in the writer.
  tIndexFilesClass reader;
  ASSERT_TRUE(reader.OpenFile("EP", "", "Premium Expressions", "000a", 60, false, true));
  std::string found;
  EXPECT_TRUE(reader.FindRecord("KEY2", found));
  EXPECT_FALSE(reader.NotFound);
  EXPECT_EQ(found.substr(0, 6), "SECOND");
  // A successful find also keeps a copy of the record as the before-image, which a later rewrite
  // can compare with and put into the change log.
  EXPECT_EQ(reader.BeforeImage, found);
  EXPECT_FALSE(reader.FindRecord("KEY3", found));
  EXPECT_TRUE(reader.NotFound);
  EXPECT_EQ(found.substr(0, 6), "SECOND");  // the buffer keeps what it held
  // The writer kept one change-log entry per record; the reader adds none.
  EXPECT_EQ(fs::file_size(dir / "AB/Archive/EP.vta"), 2u * (50 + 60 + 8));
}

// The last argument of OpenFile decides how a missing file is treated. With false the caller gets
// only the return value and NotOpened, with no message box. A find on such an object fails with
// NotFound set, so callers that skip the check see a missing record.
TEST_F(BaseFileTest, MissingFileIsNotOpenedSilentlyOrReportedFatally) {
  tIndexFilesClass file;
  EXPECT_FALSE(file.OpenFile("NOFILE", "", "No File", "000a", 50, false, false));
  EXPECT_TRUE(file.NotOpened);
  EXPECT_FALSE(file.Opened);
  EXPECT_TRUE(boxes.boxes.empty());
  std::string record;
  EXPECT_FALSE(file.FindRecord("ANY", record));
  EXPECT_TRUE(file.NotFound);
}

using BaseFileDeathTest = BaseFileTest;

// The same open with the last argument true does not return. The statement runs in a child
// process, so the changed user interface and the exit do not touch the test run itself.
TEST_F(BaseFileDeathTest, MissingFileWithReportEndsTheRunWithMessage30) {
  // The fast style forks at the statement, so the child starts with the globals and files as the
  // test has set them up so far.
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        tIndexFilesClass file;
        file.OpenFile("NOFILE", "", "No File", "000a", 50, false, true);
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "No File");
}

// The file is made as 014t and opened with 015a required. Because it holds a record it cannot
// simply be taken over as the newer version: the open succeeds, but with a message and a raised
// error level.
TEST_F(BaseFileTest, OlderVersionWithRecordsGivesMessage32AndErrorLevel4) {
  MakeFile("", "TY", 9, 40, "014t");
  {
    // The writer lives in its own scope, so it is gone before the file is opened again with the
    // newer version.
    tIndexFilesClass writer;
    ASSERT_TRUE(writer.OpenFile("TY", Folder(), "Treaty File", "014t", 40, true, true));
    std::string rec = Record("T", 40);
    ASSERT_TRUE(writer.WriteRecord("TREATY001", rec));
  }
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "015a", 40, false, false));
  EXPECT_TRUE(file.VersionOlder);
  EXPECT_EQ(RunErrorLevel, 4);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  const std::string& text = boxes.boxes[0].text;
  EXPECT_NE(text.find("32"), std::string::npos) << text;
  // The message carries the title, the full path in brackets, the version found and then the
  // version required, parted by tildes.
  EXPECT_NE(text.find("Treaty File [" + root + "TY]~014t~015a"), std::string::npos) << text;
  // The file stays open and usable.
  EXPECT_EQ(file.Header.Version, "014t");
  std::string rec;
  EXPECT_TRUE(file.FindRecord("TREATY001", rec));
}

// Same file and versions as in the test before, but with the last argument of OpenFile true. That
// argument therefore governs old versions as well as missing files.
TEST_F(BaseFileDeathTest, OlderVersionIsFatalWhenMissingFilesAreReported) {
  GTEST_FLAG_SET(death_test_style, "fast");
  MakeFile("", "TY", 9, 40, "014t");
  {
    tIndexFilesClass writer;
    ASSERT_TRUE(writer.OpenFile("TY", Folder(), "Treaty File", "014t", 40, true, true));
    std::string rec = Record("T", 40);
    ASSERT_TRUE(writer.WriteRecord("TREATY001", rec));
  }
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        tIndexFilesClass file;
        file.OpenFile("TY", Folder(), "Treaty File", "015a", 40, false, true);
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "014t");
}

// Without records there is nothing in the old layout, so the header in the object moves from 014t
// to 015a with no message and no error level, even though reporting is on. VersionOlder still
// tells that the file was found older.
TEST_F(BaseFileTest, EmptyOlderFileTakesTheRequiredVersion) {
  MakeFile("", "TY", 9, 40, "014t");
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "015a", 40, false, true));
  EXPECT_TRUE(file.VersionOlder);
  EXPECT_EQ(file.Header.Version, "015a");
  EXPECT_EQ(RunErrorLevel, 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

// With an empty folder the company code becomes part of the path, so it is checked before use. The
// cases are a step to the parent folder, a code with a separator in it, and one of three
// characters.
TEST_F(BaseFileTest, CompanyCodeThatWouldLeaveTheDataRootIsRefused) {
  for (const char* code : {"..", "A/", "ABC"}) {
    CompanyCode = code;
    // Emptied on each pass, so that the count of one below belongs to this code alone.
    boxes.boxes.clear();
    tIndexFilesClass file;
    EXPECT_FALSE(file.OpenFile("EP", "", "Premium Expressions", "000a", 60, false, false)) << code;
    ASSERT_EQ(boxes.boxes.size(), 1u) << code;
    EXPECT_NE(boxes.boxes[0].text.find("is not valid"), std::string::npos);
  }
}

// ---- Record length probe ---------------------------------------------------------

// A 2600-byte file without a record size whose nodes point at the given
// positions; the node area ends at 1000.
std::string ProbeFile(const std::string& type, const std::vector<int>& positions) {
  // A node is the key of 8 bytes plus three 4-byte numbers, 20 bytes in all.
  const int keySize = 8, nodeSize = keySize + 12, n = static_cast<int>(positions.size());
  // The fields add up to exactly 50 bytes, the header length given in the second field, so the
  // first node starts at 50. The first U16(0) is the record size left open, which makes the open
  // probe for it.
  std::string f = I32(n) + I32(50) + U16(0) + Bytes({keySize}) + Bytes({0}) + I32(2600) + I32(1000) + "    " + type +
                  "2" + Bytes({0}) + "000a" + Bytes({0, 0}) + std::string(5, '\0') + U16(0) + U16(0) +
                  Bytes({0}) + std::string(6, '\0');
  // Keys K1 < K2 < ...: slot 0 the root, each next key its right child.
  for (int i = 0; i < n; ++i) {
    std::string key = "K" + std::to_string(i + 1);
    key.resize(keySize, ' ');
    // Record position, no left child, then the file offset of the right child. With four keys the
    // nodes stand at 50, 70, 90 and 110; the first three point to 70, 90 and 110 and the last
    // holds 0 as the end of the chain.
    f += key + I32(positions[static_cast<size_t>(i)]) + I32(0) + I32(i + 1 < n ? 50 + (i + 1) * nodeSize : 0);
  }
  // Fills up to the file size named in the header. The record area from 1000 to 2600 has room for
  // four records of 400.
  f.resize(2600, '\0');
  return f;
}

TEST_F(BaseFileTest, ProbeFindsTheRecordLengthFromTheRecordSpacing) {
  struct Case {
    const char* what;
    std::vector<int> positions;
    int expected;
  };
  // The unsorted case has no neighbours 400 apart as they stand in the nodes, so the order of the
  // keys must not matter. Position 9999 lies past the 2600 bytes and must not count, and the
  // doubled 1400 must not lead to a length of 0.
  for (const Case& c : std::initializer_list<Case>{
           {"four records 400 apart", {1000, 1400, 1800, 2200}, 400},
           {"in another order", {1800, 1000, 2200, 1400}, 400},
           {"one node beyond the file", {1000, 1400, 9999, 1800, 2200}, 400},
           {"a position twice", {1000, 1400, 1400, 1800}, 400},
       }) {
    vttest::WriteFile(dir / "PB", ProbeFile("PB", c.positions));
    tIndexFilesClass file;
    // The 77 is only the caller's default; a result of 400 shows that the spacing was used
    // instead.
    ASSERT_TRUE(file.OpenFile("PB", Folder(), "Probe", "000a", 77, false, true)) << c.what;
    EXPECT_EQ(file.RecordLength(), c.expected) << c.what;
    EXPECT_EQ(file.ProbeRecordLength(), c.expected) << c.what;
    // The probe moves through the nodes and then leaves the file at the end of the header, where
    // the first node begins.
    EXPECT_EQ(file.DataFile().Position(), 50) << c.what;
  }
}

// The rate file has the same positions that give 400 in the test above, yet its spacing is not
// used. The file with a single key has no second position to measure a distance to. Both take the
// length the template hook returns.
TEST_F(BaseFileTest, ProbeTakesTheTemplateLengthForRateFilesAndSingleKeys) {
  vttest::WriteFile(dir / "RF", ProbeFile("RF", {1000, 1400, 1800, 2200}));
  vttest::WriteFile(dir / "ONE", ProbeFile("ON", {1000}));
  {
    tIndexFilesClass file;
    ASSERT_TRUE(file.OpenFile("RF", Folder(), "Rate File", "000a", 77, false, true));
    EXPECT_EQ(file.RecordLength(), 77) << "no template loaded: the default";
  }
  // Set only after the first open, which has to show the default. From here on the hook answers
  // 625 for both files.
  TemplateRecordLengthHook = [] { return uint16_t{625}; };
  for (const char* name : {"RF", "ONE"}) {
    tIndexFilesClass file;
    ASSERT_TRUE(file.OpenFile(name, Folder(), "Rate File", "000a", 77, false, true));
    EXPECT_EQ(file.RecordLength(), 625) << name;
  }
}

// ---- Sequential reads and the companion --------------------------------------------

TEST_F(BaseFileTest, ReadsNodesAndRecordsInFileOrder) {
  MakeFile("", "TY", 9, 40, "000a");
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
  // Written in falling key order, so that file order and key order differ. Reading in file order
  // must give TREATY002 first.
  for (const char* key : {"TREATY002", "TREATY001"}) {
    std::string rec = Record(std::string("R") + key, 40);
    ASSERT_TRUE(file.WriteRecord(key, rec));
  }
  // The writes have moved the file position. Sequential reading of nodes has to start at the first
  // byte after the header.
  file.SeekPosition(file.Header.HeaderLength);
  std::string node;
  ASSERT_TRUE(file.ReadNextKey(node));
  EXPECT_EQ(node.substr(0, 9), "TREATY002");
  // Nodes are counted from 1, not from 0.
  EXPECT_EQ(file.CurrentNode, 1);
  ASSERT_TRUE(file.ReadNextKey(node));
  EXPECT_EQ(node.substr(0, 9), "TREATY001");
  EXPECT_EQ(file.CurrentNode, 2);
  // The record position follows the key of 9 bytes in the node. It belongs to TREATY001, the node
  // read last.
  const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + 9);

  const int64_t before = file.DataFile().Position();
  file.SeekPosition(file.DataFile().Size() + 1);
  EXPECT_EQ(file.DataFile().Position(), before) << "a position past the end is not taken";
  // A negative position is ignored in the same way: the file stays where it was.
  file.SeekPosition(-1);
  EXPECT_EQ(file.DataFile().Position(), before);
  file.SeekPosition(position);
  std::string rec;
  ASSERT_TRUE(file.ReadRecord(rec));
  EXPECT_EQ(rec.substr(0, 10), "RTREATY001");
  // A sequential read sets the before-image just as a find does.
  EXPECT_EQ(file.BeforeImage, rec);
  // These three are taken from the stamp of the record just read. Version bytes 13 and 6 show as
  // 13g, as the letter counts from a = 0, and the hour 13 shows as 1 pm, padded to two places.
  EXPECT_EQ(file.CreatedByVersion(), "13g");
  EXPECT_EQ(file.CreatedByUser(), "abc");
  EXPECT_EQ(file.CreatedDate(), "Fri 15-Mar-2024 at  1:07:09 pm");
}

// The main file and its companion get different text under one key, so the record returned tells
// which of them answered.
TEST_F(BaseFileTest, CompanionIsSearchedOnlyWhenAskedAndOpen) {
  MakeFile("", "TY", 9, 40, "000a");
  {
    tIndexFilesClass main;
    ASSERT_TRUE(main.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
    std::string rec = Record("MAIN", 40);
    ASSERT_TRUE(main.WriteRecord("TREATY001", rec));
  }
  std::string trace = "IN TY";
  std::string rec;
  {
    tIndexFilesClass file;
    ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, false, true));
    EXPECT_FALSE(file.CompanionOpened);
    EXPECT_TRUE(file.FindRecordOrOff("TREATY001", rec, trace, true));
    EXPECT_EQ(rec.substr(0, 4), "MAIN");
    EXPECT_EQ(trace, "IN TY") << "no companion: the trace text stays";
  }
  // The companion: the same format, the name + ".off".
  fs::copy_file(dir / "TY", dir / "TY.off");
  {
    // The companion is opened here as a file of its own, under its full name, to overwrite the
    // record copied from the main file.
    tIndexFilesClass off;
    ASSERT_TRUE(off.OpenFile("TY.off", Folder(), "Treaty Off", "000a", 40, true, true));
    std::string r = Record("OFF", 40);
    ASSERT_TRUE(off.WriteRecord("TREATY001", r));
  }
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, false, true));
  EXPECT_TRUE(file.CompanionOpened);
  EXPECT_TRUE(file.FindRecordOrOff("TREATY001", rec, trace, true));
  EXPECT_EQ(rec.substr(0, 3), "OFF");
  // A hit in the companion adds a semicolon, the companion's name, a colon and the key to the
  // trace text.
  EXPECT_EQ(trace, "IN TY;TY.off:TREATY001");
  trace = "IN TY";
  // The companion is open, but the last argument is false, so the main file answers and the trace
  // stays as it was.
  EXPECT_TRUE(file.FindRecordOrOff("TREATY001", rec, trace, false));
  EXPECT_EQ(rec.substr(0, 4), "MAIN");
  EXPECT_EQ(trace, "IN TY");
}

// Reopen takes only the write flag; name, folder and the rest come from the earlier OpenFile. The
// object must therefore have been opened once before.
TEST_F(BaseFileTest, ReopenAfterCloseAndForWriting) {
  MakeFile("", "TY", 9, 40, "000a");
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, false, true));
  std::string rec = Record("X", 40);
  EXPECT_FALSE(file.WriteRecord("TREATY001", rec)) << "read-only: nothing written";
  EXPECT_FALSE(boxes.boxes.empty()) << "the refused write is reported";
  // The refused write must not leave a change log behind either, not even its folder.
  EXPECT_FALSE(fs::exists(dir / "Archive"));
  file.CloseFile();
  EXPECT_FALSE(file.Opened) << "a closed file is marked closed";
  EXPECT_FALSE(file.DataFile().IsOpen());
  ASSERT_TRUE(file.Reopen(true));
  EXPECT_TRUE(file.Opened);
  EXPECT_TRUE(file.WriteRecord("TREATY001", rec));
  EXPECT_TRUE(fs::exists(dir / "Archive/TY.vta")) << "a file reopened for writing keeps its change log";
  EXPECT_TRUE(file.FindRecord("TREATY001", rec));

  // The copy takes over what is needed to open the file but not the open state. It needs its own
  // Reopen before use, and the original stays open meanwhile.
  tIndexFilesClass copy = file;
  EXPECT_FALSE(copy.DataFile().IsOpen()) << "a copy's files are closed";
  EXPECT_FALSE(copy.Opened);
  ASSERT_TRUE(copy.Reopen(false));
  EXPECT_TRUE(copy.Opened);
  EXPECT_TRUE(copy.FindRecord("TREATY001", rec));
}

// ---- Reference files held in memory ----------------------------------------------------

// The reference files of the calculations, opened for reading, are read
// into memory at their open; other files, and files opened for writing,
// are read from the disk.
TEST_F(BaseFileTest, ReferenceFilesOpenedForReadingAreHeld) {
  // TY stands here twice, once for reading and once for writing, to show that the write flag alone
  // keeps a reference file on disk.
  const struct {
    const char* type;
    bool write;
    bool held;
  } cases[] = {{"TY", false, true}, {"PH", false, true}, {"RS", false, true}, {"PR", false, true},
               {"RF", false, true}, {"EP", false, true}, {"TY", true, false}, {"CO", false, false},
               {"PO", false, false}};
  for (const auto& c : cases) {
    MakeFile("", c.type, 9, 40, "000a");
    tIndexFilesClass file;
    ASSERT_TRUE(file.OpenFile(c.type, Folder(), "Reference", "000a", 40, c.write, true)) << c.type;
    EXPECT_EQ(file.DataFile().Held(), c.held) << c.type << (c.write ? " for writing" : "");
    // TY comes up twice in the table, so each pass removes its file and the next one starts with a
    // new one.
    fs::remove(dir / c.type);
  }
}

// A held file gives what this process wrote to it through any object,
// and not what another program changed after it was read.
TEST_F(BaseFileTest, AHeldFileFollowsThisProcessAndWasReadOnce) {
  MakeFile("", "TY", 9, 40, "000a");
  tIndexFilesClass writer;
  ASSERT_TRUE(writer.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
  std::string rec = Record("FIRST", 40);
  ASSERT_TRUE(writer.WriteRecord("TREATY001", rec));
  tIndexFilesClass held;
  ASSERT_TRUE(held.OpenFile("TY", Folder(), "Treaty File", "000a", 40, false, true));
  ASSERT_TRUE(held.DataFile().Held());
  std::string found;
  ASSERT_TRUE(held.FindRecord("TREATY001", found));
  EXPECT_EQ(found.substr(0, 5), "FIRST");
  // Written through the other object: a rewrite and a new key.
  rec = Record("CHANGED", 40);
  // The writer is another object on the same file. Its changes have to reach the bytes in memory,
  // or the held object would still find FIRST and miss the new key.
  ASSERT_TRUE(writer.WriteRecord("TREATY001", rec));
  rec = Record("SECOND", 40);
  ASSERT_TRUE(writer.WriteRecord("TREATY002", rec));
  ASSERT_TRUE(held.FindRecord("TREATY001", found));
  EXPECT_EQ(found.substr(0, 7), "CHANGED");
  ASSERT_TRUE(held.FindRecord("TREATY002", found));
  EXPECT_EQ(found.substr(0, 6), "SECOND");
  // The second key made the file longer; the size seen through the held object has to grow with
  // it.
  EXPECT_EQ(held.DataFile().Size(), static_cast<int64_t>(fs::file_size(dir / "TY")));
  // Another program empties the file: the records are looked up in memory.
  const std::string bytes = vttest::ReadFile(dir / "TY");
  // Written past the file objects, so the bytes in memory do not learn of it and the find below
  // still succeeds.
  vttest::WriteFile(dir / "TY", "");
  ASSERT_TRUE(held.FindRecord("TREATY002", found));
  EXPECT_EQ(found.substr(0, 6), "SECOND");
  // Written while it was closed, the file is read again when it is opened.
  vttest::WriteFile(dir / "TY", bytes);
  // Closed before the third write, so the bytes kept from the earlier open are out of date when
  // the file is opened again. Reopen has to notice that.
  held.CloseFile();
  rec = Record("THIRD", 40);
  ASSERT_TRUE(writer.WriteRecord("TREATY003", rec));
  ASSERT_TRUE(held.Reopen(false));
  ASSERT_TRUE(held.FindRecord("TREATY003", found));
  EXPECT_EQ(found.substr(0, 5), "THIRD");
}

// The bytes are kept across a close: a file opened again unchanged is not
// read again, a changed one is; two objects of one file share one copy;
// past the budget the file stays on disk.
TEST_F(BaseFileTest, HeldBytesAreKeptSharedAndBounded) {
  const std::string path = dir / "TY";
  vttest::WriteFile(path, std::string(1000, 'a'));
  tIdxFile f, g;
  ASSERT_EQ(f.Open(path, false), 0);
  // The argument is the copy kept from an earlier open; null means there is none. The result is
  // the copy now in use.
  const std::shared_ptr<tHeldFile> first = f.HoldInMemory(nullptr);
  ASSERT_TRUE(first);
  ASSERT_EQ(g.Open(path, false), 0);
  EXPECT_EQ(g.HoldInMemory(nullptr), first) << "one copy for the file";
  g.Close();
  f.Close();
  ASSERT_EQ(f.Open(path, false), 0);
  EXPECT_EQ(f.HoldInMemory(first), first) << "unchanged: kept";
  f.Close();
  // The new content has the same 1000 bytes in length, so the size alone cannot show that the file
  // changed.
  vttest::WriteFile(path, std::string(1000, 'b'));
  ASSERT_EQ(f.Open(path, false), 0);
  const std::shared_ptr<tHeldFile> second = f.HoldInMemory(first);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first) << "changed: read again";
  char c = 0;
  // Offset 999 is the last byte. A read at 1000, the end, gives 0 bytes and leaves the buffer
  // alone.
  EXPECT_EQ(f.ReadAt(999, &c, 1), 1);
  EXPECT_EQ(c, 'b');
  EXPECT_EQ(f.ReadAt(1000, &c, 1), 0);
  f.Close();
  // The budget is a setting of the whole process, so it is saved here and put back at the end.
  const size_t budget = HeldFileBudget();
  // One byte too few: the file needs 1000 more than the memory now in use, and only 999 are
  // allowed. The open itself succeeds, and only the holding is declined.
  SetHeldFileBudget(HeldFileMemory() + 999);
  ASSERT_EQ(f.Open(path, false), 0);
  EXPECT_FALSE(f.HoldInMemory(nullptr)) << "past the budget";
  EXPECT_FALSE(f.Held());
  SetHeldFileBudget(budget);
}

// ---- Change stamps -------------------------------------------------------------------

TEST_F(BaseFileTest, StampTemplateIsBuiltOnceFromTheFirstCaller) {
  // Filled with 0xEE so that bytes the stamp does not touch can be told apart from bytes set to
  // zero.
  std::string rec(40, '\xEE');
  tIndexFilesClass file;
  file.SetChangeStamp(rec);
  // 27 bytes: user, created time, counter 0, user, an empty changed time of 8 zeros, and the two
  // version pairs, of which the second is still zero. In a record of 40 bytes they start at 13.
  const std::string expected = "abc" + StampBytes() + Bytes({0}) + "abc" + std::string(8, '\0') + Bytes({13, 6, 0, 0});
  EXPECT_EQ(rec.substr(13), expected);
  EXPECT_EQ(rec.substr(0, 13), std::string(13, '\xEE'));
  UserCode = "XYZ";
  // Exactly as long as the stamp, the shortest buffer it fits into.
  std::string other(27, '\0');
  tIndexFilesClass().SetChangeStamp(other);
  EXPECT_EQ(other, expected) << "the template of the process is reused";
}

TEST_F(BaseFileTest, FillAndUpdateStamps) {
  uint8_t stamp[27];
  std::fill(std::begin(stamp), std::end(stamp), 0xEE);
  // Sets bytes 3 to 24 only in part of its own interest: created time, counter, changing user and
  // created version are checked below.
  tIndexFilesClass::FillChangeStamp(stamp);
  std::string s(reinterpret_cast<char*>(stamp), 27);
  EXPECT_EQ(s.substr(3, 8), StampBytes());
  EXPECT_EQ(s[11], '\0');
  EXPECT_EQ(s.substr(12, 3), "abc");
  EXPECT_EQ(s.substr(23, 2), Bytes({13, 6}));
  // The creating user in the first three bytes is left to the caller.
  EXPECT_EQ(s.substr(0, 3), "\xEE\xEE\xEE");

  // A user other than the current one, in capitals, shows whose code the update keeps.
  std::memcpy(stamp + 12, "XYZ", 3);
  tIndexFilesClass::UpdateChangeStamp(stamp, false);
  s.assign(reinterpret_cast<char*>(stamp), 27);
  EXPECT_EQ(s.substr(12, 3), "xyz") << "the stamp's own user, lower case";
  EXPECT_EQ(s.substr(15, 8), StampBytes());
  EXPECT_EQ(s.substr(25, 2), Bytes({13, 6}));
  // With true the current user replaces the one in the stamp.
  tIndexFilesClass::UpdateChangeStamp(stamp, true);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stamp) + 12, 3), "abc");

  uint8_t area[9];
  std::fill(std::begin(area), std::end(area), 0xEE);
  tIndexFilesClass::FillUserStamp(area);
  // The user stamp is the short form: one zero byte, then the time of 8 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(area), 9), Bytes({0}) + StampBytes());
  EXPECT_EQ(StampVersionText(13, 6), "13g");
  EXPECT_EQ(StampVersionText(2, 0), "02a");
}

// ---- The change log -------------------------------------------------------------------

// The head as the log's layout gives it, written out byte by byte.
std::string ExpectedHead(int recordLength, int bitmapLength) {
  // The parts add up to 50 bytes. The program name field is 8 wide, so the six characters are
  // followed by two zeros, and the user is stored in capitals although the record stamp has it in
  // small letters.
  return std::string("ABC") + StampBytes() + "vtXX00" + Bytes({0, 0}) + Bytes({13, 6}) + "000a" + U16(recordLength) +
         U16(bitmapLength) + std::string(21, '\0');
}

TEST_F(BaseFileTest, ChangeLogEntriesByteByByte) {
  MakeFile("", "TY", 9, 40, "000a");
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));

  // A new key: the before-image is all zero.
  std::string rec = Record("ABCDEFGHIJKLM", 40);
  // The write fills the stamp in the caller's buffer too, so `rec` afterwards equals the record on
  // disk.
  ASSERT_TRUE(file.WriteRecord("TREATY001", rec));
  const std::string stamp = "abc" + StampBytes() + Bytes({0}) + "abc" + StampBytes() + Bytes({13, 6, 13, 6});
  const std::string first = "ABCDEFGHIJKLM" + stamp;
  EXPECT_EQ(rec, first) << "the record as written: created := changed, counter 0";
  // Bitmap of the non-zero bytes: 0-15, 17-20, 22-23 (the stamp's zero
  // counter at 24), 25-40 ...
  std::string bitmap1(5, '\0');
  // Bit i % 8 of byte i / 8, lowest bit first: record byte 17 is bit 1 of bitmap byte 2.
  for (size_t i = 0; i < 40; ++i)
    if (first[i] != '\0') bitmap1[i / 8] = static_cast<char>(bitmap1[i / 8] | (1 << (i % 8)));
  // An entry is the head, the record before the write and the bitmap. The new content itself is
  // not in it.
  std::string expected = ExpectedHead(40, 5) + std::string(40, '\0') + bitmap1;

  // A rewrite that changes the first byte: bit 0 of bitmap byte 0, and the
  // update counter (record byte 24: bit 0 of bitmap byte 3).
  std::string found;
  ASSERT_TRUE(file.FindRecord("TREATY001", found));
  found[0] = 'Z';
  ASSERT_TRUE(file.WriteRecord("TREATY001", found));
  std::string second = first;
  second[0] = 'Z';
  // The stamp starts at 13 and its counter is byte 11, hence record byte 24. User, time and
  // version are the same in both writes, so nothing else in the stamp changes.
  second[24] = 1;
  EXPECT_EQ(found, second);
  expected += ExpectedHead(40, 5) + first + Bytes({0x01, 0, 0, 0x01, 0});

  // A new key right after reading another record: its before-image is
  // zero, not the record read.
  ASSERT_TRUE(file.FindRecord("TREATY001", found));
  std::string other = Record("ABCDEFGHIJKLM", 40);
  ASSERT_TRUE(file.WriteRecord("TREATY002", other));
  EXPECT_EQ(other, first);
  expected += ExpectedHead(40, 5) + std::string(40, '\0') + bitmap1;

  file.CloseFile();
  // Three entries of 50 + 40 + 5 bytes, 285 in all, in the order of the writes.
  EXPECT_EQ(vttest::ReadFile(dir / "Archive/TY.vta"), expected);
}

TEST(ChangeLogTest, HeadBitmapAndEntryLengths) {
  const uint8_t t[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Lengths on both sides of the eight-byte limit: 8 bytes need one bitmap byte, 9 need two, and
  // 2500 need 313, as 2500 / 8 leaves a rest of 4.
  for (int length : {1, 7, 8, 9, 16, 392, 2500}) {
    const std::string head = ChangeLogHead("abc", t, "vtRE16  ", 13, 6, "015a", static_cast<uint16_t>(length));
    ASSERT_EQ(head.size(), 50u);
    EXPECT_EQ(head.substr(0, 3), "ABC");
    EXPECT_EQ(head.substr(11, 8), "vtRE16  ");
    const int bitmap = length / 8 + (length % 8 ? 1 : 0);
    EXPECT_EQ(head.substr(25, 4), U16(length) + U16(bitmap));
    // Before and after are equal, so the bitmap is all zero, yet it still takes its full length.
    const std::string entry = ChangeLogEntry(head, std::string(static_cast<size_t>(length), 'a'),
                                             std::string(static_cast<size_t>(length), 'a'), static_cast<uint16_t>(length));
    EXPECT_EQ(entry.size(), 50u + static_cast<size_t>(length) + static_cast<size_t>(bitmap)) << length;
    EXPECT_EQ(entry.substr(50 + static_cast<size_t>(length)), std::string(static_cast<size_t>(bitmap), '\0'));
  }
  // Bytes 0 and 9 differ. Byte 0 sets bit 0 of the first bitmap byte, and byte 9 sets bit 1 of the
  // second, which is 0x02.
  EXPECT_EQ(ChangeLogBitmap("abcdefghij", "Abcdefghiz", 10), Bytes({0x01, 0x02}));
  // A short user code is padded with blanks, but a short program name with zeros.
  EXPECT_EQ(ChangeLogHead("a", t, "vt", 1, 0, "0010", 8).substr(0, 3), "A  ");
  EXPECT_EQ(ChangeLogHead("a", t, "vt", 1, 0, "0010", 8).substr(11, 8), std::string("vt") + std::string(6, '\0'));
}

TEST_F(BaseFileTest, ArchiveFlagsExcludeOneFileFiles) {
  MakeFile("", "TY", 9, 40, "000a");
  ArchiveFlags[0] = 1;  // no change log for files without a key file
  tIndexFilesClass file;
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
  std::string rec = Record("X", 40);
  ASSERT_TRUE(file.WriteRecord("TREATY001", rec));
  EXPECT_FALSE(fs::exists(dir / "Archive"));
  ArchiveFlags[0] = 0;
  ArchiveFlags[1] = 1;  // only files with a key file are excluded
  // A new object, opened after the flags were changed. The folder did not exist up to here, so the
  // log checked below can only come from this second write.
  tIndexFilesClass again;
  ASSERT_TRUE(again.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
  ASSERT_TRUE(again.WriteRecord("TREATY001", rec));
  EXPECT_TRUE(fs::exists(dir / "Archive/TY.vta"));
}

TEST_F(BaseFileTest, ChangeLogThatCannotBeOpenedIsReportedAndTheRecordStillWritten) {
  MakeFile("", "TY", 9, 40, "000a");
  // A plain file takes the name Archive, so the folder for the log cannot be made.
  vttest::WriteFile(dir / "Archive", "a file where the folder should be");
  tIndexFilesClass file;
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(file.OpenFile("TY", Folder(), "Treaty File", "000a", 40, true, true));
  std::string rec = Record("KEPT", 40);
  // The result speaks for the record alone: losing the log does not make the write fail.
  EXPECT_TRUE(file.WriteRecord("TREATY001", rec));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Change log not kept"), std::string::npos) << err;
  std::string found;
  ASSERT_TRUE(file.FindRecord("TREATY001", found));
  EXPECT_EQ(found.substr(0, 4), "KEPT");
}

// ---- The key check --------------------------------------------------------------------

TEST(CheckFoundKeyTest, MatchingKeysPass) {
  // Blanks before and after the key do not count on either side. A mismatch would end the process,
  // so simply getting past these calls is the test.
  CheckFoundKey("PROD", "PROD        ", "CF");
  CheckFoundKey("  PROD ", "PROD", "CF");
  SUCCEED();
}

TEST(CheckFoundKeyDeathTest, OtherKeysEndTheRunWithMessage33) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The run log of the stopped run goes into a folder of the test, not
  // into the build tree.
  vttest::TempDir logs;
  const std::string savedTemporaryDirectory = TemporaryDirectory;
  TemporaryDirectory = logs.path() + "/";
  struct Case {
    const char* requested;
    const char* found;
  };
  // The first four pairs match and still stop the run: the text NOT FOUND, in capitals or small
  // letters, and blank keys are not accepted as found. Only the last pair stops because the keys
  // differ.
  for (const Case& c : std::initializer_list<Case>{
           {"NOT FOUND", "NOT FOUND"}, {"not found ", "not found"}, {"", ""}, {"   ", "   "}, {"PROD", "PROX"}}) {
    EXPECT_EXIT(
        {
          platform::SetUi(platform::MakeUnattendedUi());
          CheckFoundKey(c.requested, c.found, "CF");
        },
        ::testing::ExitedWithCode(platform::kExitFatal), "CF")
        << "[" << c.requested << "]";
  }
  // Put back only after the loop, since each child process takes the folder from the setting in
  // force when it is forked.
  TemporaryDirectory = savedTemporaryDirectory;
}

}  // namespace
