// The extract file object: framing and counting, the in-use lock, the
// layout file search and name tests, field decoding and encoding.
#include "records/extract.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/picture.h"
#include "files/disability.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "records/extractlayout.h"
#include "records/extractlayouttable.h"
#include "support/silent_ui.h"
#include "support/test_util.h"

namespace {

// Records every message box; answers OK.
class CaptureUi : public vttest::SilentUi {
 public:
  // Not owned: the list must outlive this UI, which Boxes sees to by holding the list and removing
  // the UI in its destructor.
  std::vector<std::string>* texts;
  explicit CaptureUi(std::vector<std::string>* t) : texts(t) {}
  platform::Button MessageBox(platform::MsgType, unsigned, const std::string&, const std::string& text) override {
    texts->push_back(text);
    return platform::btnOK;
  }
};

// Puts the recording UI in place for the life of the object. The destructor body runs before
// `texts` is destroyed, so the UI is gone before the list it writes to.
struct Boxes {
  std::vector<std::string> texts;
  Boxes() { platform::SetUi(std::make_unique<CaptureUi>(&texts)); }
  ~Boxes() { platform::SetUi(nullptr); }
};

// A layout line: name in 1-25, position in 26-29, then ",width,"desc"".
std::string LayoutLine(const std::string& name, int pos, int width, const std::string& desc = "d") {
  // A name over 25 characters is cut. The position must have at most 4 digits, or the count of
  // blanks to insert would wrap around. "A-IA", 5, 7 gives the name, 21 blanks, then `   5,7,"d"`.
  std::string n = name;
  n.resize(25, ' ');
  std::string p = std::to_string(pos);
  p.insert(0, 4 - p.size(), ' ');
  return n + p + "," + std::to_string(width) + ",\"" + desc + "\"";
}

// The head line is "*" with 24 blanks, which puts the record length right-aligned in columns
// 26-29, the same columns that hold the position in a field line. The length must fit 4 digits.
std::string Section(int length, const std::vector<std::string>& lines) {
  std::string n = std::to_string(length);
  n.insert(0, 4 - n.size(), ' ');
  std::string out = "*" + std::string(24, ' ') + n + "\r\n";
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// A record of `length` bytes: blanks, the given bytes at 1-based places, CR LF.
std::string Record(size_t length, const std::vector<std::pair<size_t, std::string>>& fields = {}) {
  // `length` counts the CR LF, so it must be at least 2, and a text must end by place length - 2
  // or the record grows. Later fields overwrite earlier ones. {10, "100"} lands at index 9.
  std::string r(length - 2, ' ');
  for (const auto& [pos, text] : fields) r.replace(pos - 1, text.size(), text);
  return r + "\r\n";
}

// An extract object with a layout loaded from lines, and one record decoded.
struct Loaded {
  tXtrClass x;
  Loaded(size_t length, const std::vector<std::string>& lines) {
    // The length has to be set before the layout is loaded, because the loader looks for the
    // section of that record length.
    x.RecordLength = static_cast<uint16_t>(length);
    EXPECT_TRUE(x.LoadLayoutText(Section(static_cast<int>(length), lines), "test"));
  }
  // Does without a file: the bytes go straight into the record buffer. It is filled with blanks to
  // its full size because a layout may place fields past the end of the record.
  void Decode(const std::string& record) {
    x.RecordBuffer = record;
    x.RecordBuffer.resize(kXtrBufferSize, ' ');
    x.DecodeValues();
  }
  // Reads the buffer by the same 1-based places as the layout lines, so a test can use the
  // position it gave to LayoutLine.
  std::string At(size_t pos, size_t n) const { return x.RecordBuffer.substr(pos - 1, n); }
};

}  // namespace

// ---- Framing and counting ------------------------------------------------

namespace {

// The run log that a stopped run writes goes into a folder of the test,
// not into the build tree.
struct tLogsInTestFolder {
  // Declared first and so destroyed last: the destructor body has already put the global path back
  // when the folder is removed.
  vttest::TempDir dir;
  std::string saved = TemporaryDirectory;
  tLogsInTestFolder() { TemporaryDirectory = dir.path() + "/"; }
  ~tLogsInTestFolder() { TemporaryDirectory = saved; }
  // A copy would put the global path back a second time, at a moment of its own, so copying is
  // ruled out.
  tLogsInTestFolder(const tLogsInTestFolder&) = delete;
  tLogsInTestFolder& operator=(const tLogsInTestFolder&) = delete;
};

}  // namespace

TEST(ExtractFile, RecordLengthAndCountFollowTheFraming) {
  vttest::TempDir dir;
  Boxes boxes;
  // The length comes from the first CR: at byte 1999 it makes records of 2000. The count takes
  // whole records, so 1001 bytes hold 2 of 500. A record beginning with byte 255 ends the count,
  // and with a partial tail behind it, a last record whose second byte is 254 is not counted
  // either.
  struct Case {
    const char* name;
    std::string bytes;
    int length;
    int count;
  } cases[] = {
      {"end marker not counted", Record(500) + Record(500) + "\xFF" + Record(500).substr(1), 500, 2},
      {"partial record not counted", Record(500) + Record(500) + "x", 500, 2},
      {"partial tail starting 254 at the second byte of record 2",
       Record(500) + "A\xFE" + Record(500).substr(2) + "x", 500, 1},
      {"first CR at byte 1999", Record(2000), 2000, 1},
      {"shortest record", std::string("\r\n\r\n"), 2, 2},
  };
  for (const auto& c : cases) {
    vttest::WriteFile(dir / "X.XTR", c.bytes);
    tXtrClass x;
    // The second argument asks for writing and the third says whether the program needs the file.
    // With false in the third, a file that cannot be used makes OpenFile return false in the cases
    // below, with one exception tested further on.
    ASSERT_TRUE(x.OpenFile(dir / "X.XTR", false, false)) << c.name;
    EXPECT_EQ(x.RecordLength, c.length) << c.name;
    EXPECT_EQ(x.RecordCount, c.count) << c.name;
    EXPECT_EQ(x.CountAtOpen, c.count) << c.name;
    // 0 means that nothing has been read yet; the first ReadRecord makes it 1.
    EXPECT_EQ(x.CurrentRecord, 0) << c.name;
    EXPECT_TRUE(x.Opened) << c.name;
  }
  EXPECT_TRUE(boxes.texts.empty());
}

TEST(ExtractFile, MissingEmptyAndEndlessFilesAreNotOpenedWhenNotRequired) {
  vttest::TempDir dir;
  Boxes boxes;
  tXtrClass x;
  // The same object is used for the three files, so it also shows that a failed open leaves the
  // object ready for another try.
  EXPECT_FALSE(x.OpenFile(dir / "NONE.XTR", true, false));
  EXPECT_EQ(x.RecordCount, 0);
  EXPECT_FALSE(x.Opened);
  EXPECT_TRUE(boxes.texts.empty()) << "a missing optional file shows nothing";

  vttest::WriteFile(dir / "EMPTY.XTR", "");
  EXPECT_FALSE(x.OpenFile(dir / "EMPTY.XTR", false, false));
  // The first CR would be at byte 2501, beyond the range that is searched for it, so no record
  // length can be found.
  vttest::WriteFile(dir / "LONGLINE.XTR", std::string(2500, 'A') + "\r\n");
  EXPECT_FALSE(x.OpenFile(dir / "LONGLINE.XTR", false, false)) << "no CR within the first 1999 bytes";
  EXPECT_FALSE(x.Opened);
}

TEST(ExtractFileDeath, RequiredFilesThatAreMissingOrInvalidEndTheProgram) {
  const tLogsInTestFolder logs;
  // In this style the child process runs the test again from its beginning, so it makes its own
  // folder and files before it reaches the statement under test.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vttest::TempDir dir;
  vttest::WriteFile(dir / "EMPTY.XTR", "");
  // The CR at byte 3 gives a record length of 4, but the file has 3 bytes, so it holds no whole
  // record.
  vttest::WriteFile(dir / "SHORT.XTR", "AB\r");  // shorter than its one record
  EXPECT_EXIT(Xtr.OpenFile(dir / "NONE.XTR", false, true), testing::ExitedWithCode(platform::kExitFatal), "0201");
  EXPECT_EXIT(Xtr.OpenFile(dir / "EMPTY.XTR", false, true), testing::ExitedWithCode(platform::kExitFatal),
              "Not a valid file \\(zero bytes\\) Program will terminate");
  // This ends the program although the file is not required, unlike the empty and missing files of
  // the test before.
  EXPECT_EXIT(Xtr.OpenFile(dir / "SHORT.XTR", false, false), testing::ExitedWithCode(platform::kExitFatal),
              "zero bytes");
}

TEST(ExtractFile, ReadingPastTheLastRecordChangesNothing) {
  vttest::TempDir dir;
  const std::string layout = Section(100, {LayoutLine("POLICY NUMBER", 1, 8)});
  vttest::WriteFile(dir / "EXTRACT.cnf", layout);
  vttest::WriteFile(dir / "X.XTR", Record(100, {{1, "FIRST"}}) + Record(100, {{1, "SECOND"}}));
  const std::string saved = CurrDir;
  // The layout is looked for in CurrDir while the file is opened. The global is put back right
  // after, as the later reads need no search.
  CurrDir = dir.path() + "/";
  tXtrClass x;
  ASSERT_TRUE(x.OpenFile(dir / "X.XTR", false, false));
  CurrDir = saved;
  ASSERT_TRUE(x.ReadRecord());
  ASSERT_TRUE(x.ReadRecord());
  EXPECT_EQ(x.V.PolicyKey.substr(0, 6), "SECOND");
  EXPECT_EQ(x.CurrentRecord, 2);
  // The call still returns true, so a caller cannot find the end by the result; it has to compare
  // CurrentRecord with RecordCount. Number and decoded values stay those of record 2.
  EXPECT_TRUE(x.ReadRecord());
  EXPECT_EQ(x.CurrentRecord, 2);
  EXPECT_EQ(x.V.PolicyKey.substr(0, 6), "SECOND");
}

TEST(ExtractFile, UpdateRecordRewritesTheRecordReadLast) {
  vttest::TempDir dir;
  vttest::WriteFile(dir / "EXTRACT.cnf", Section(50, {LayoutLine("POLICY NUMBER", 1, 8), LayoutLine("FA-EX", 10, 9)}));
  std::string bytes;
  for (int i = 0; i < 8; ++i) bytes += Record(50, {{1, "POL" + std::to_string(i)}, {10, "      100"}});
  vttest::WriteFile(dir / "X.XTR", bytes);
  const std::string saved = CurrDir;
  CurrDir = dir.path() + "/";
  tXtrClass x;
  ASSERT_TRUE(x.OpenFile(dir / "X.XTR", true, false));
  CurrDir = saved;
  ASSERT_FALSE(x.ReadOnly());
  // SeekRecord counts from 0 while CurrentRecord counts the records read: after seeking 5, the
  // next read brings the sixth record, "POL5", and leaves CurrentRecord at 6.
  x.SeekRecord(5);
  ASSERT_TRUE(x.ReadRecord());
  x.V.FaceAmount = 123456;
  // The record written is the one read last, at bytes 250 to 299, and not the one after it,
  // although the read has moved past it.
  ASSERT_TRUE(x.UpdateRecord());
  EXPECT_EQ(x.CurrentRecord, 6);
  EXPECT_EQ(x.V.FaceAmount, 123456) << "the values are read back from the record written";
  x.CloseFile();
  const std::string after = vttest::ReadFile(dir / "X.XTR");
  // The amount is right-aligned in its 9 places, so 123456 gets three blanks in front. The next
  // two checks see that the neighbours before and behind keep their bytes.
  EXPECT_EQ(after.substr(5 * 50, 50), Record(50, {{1, "POL5"}, {10, "   123456"}}));
  EXPECT_EQ(after.substr(0, 5 * 50), bytes.substr(0, 5 * 50));
  EXPECT_EQ(after.substr(6 * 50), bytes.substr(6 * 50));
}

// ---- Gathered marks --------------------------------------------------------

namespace {

// A step of a gathered-marks case: 'G' gathers bytes at an offset, 'W'
// writes them at once, 'R' reads the record holding the offset.
struct tMarkStep {
  // `offset` counts bytes of the file from 0, unlike the 1-based places inside a record. `bytes`
  // is empty for a read.
  char kind;
  int64_t offset;
  std::string bytes;
};

// The file of a case is `records` x 50 bytes long; the offset plus the bytes of a step must stay
// inside it, as the expected contents are built by replacing bytes in place.
struct tMarkCase {
  const char* what;
  int records;  // of 50 bytes
  std::vector<tMarkStep> steps;
};

// Marks every `every` bytes from `from` to below `to`.
std::vector<tMarkStep> MarksEvery(int64_t from, int64_t to, int64_t every) {
  // From 10 to 2000 every 50 gives 10, 60, ... 1960: 40 marks, one in each of 40 records, at the
  // eleventh byte.
  std::vector<tMarkStep> steps;
  for (int64_t at = from; at < to; at += every) steps.push_back({'G', at, "\xA0"});
  return steps;
}

}  // namespace

// Marks kept in memory and written together leave the file as the same
// writes made at once would, whatever lies between them: until written
// the disk holds only the writes made at once, every read through the
// object sees the marks, and a later write over a mark keeps the newer
// bytes. Dropped or closed unwritten, nothing of them reaches the disk.
TEST(ExtractFile, GatheredMarksLeaveTheFileAsWritesMadeAtOnce) {
  constexpr int64_t kLength = 50;
  // In the overlapping case "abc" at 100, "XYZW" at 101 and "12" at 99 leave "12XYZW" from 99 on.
  // In the joined case the three pieces at 60, 61 and 62 touch and make four bytes in a row,
  // although they come out of order.
  const std::vector<tMarkCase> cases = {
      {"the markers of adjacent records", 40, MarksEvery(10, 2000, kLength)},
      {"a marker and a status in one record, joined", 40,
       {{'G', 60, "\xA0"}, {'G', 62, "9 "}, {'G', 61, "x"}, {'G', 110, "\xA0"}}},
      {"overlapping marks, the later kept", 40, {{'G', 100, "abc"}, {'G', 101, "XYZW"}, {'G', 99, "12"}}},
      {"a write at once over a kept mark", 40, {{'G', 110, "\xA0"}, {'G', 160, "\xA0"}, {'W', 110, " "}}},
      {"a mark over a write at once", 40, {{'W', 210, " 7"}, {'G', 211, "\xA0"}, {'G', 400, "\xA0"}}},
      {"writes at once between the marks", 40,
       {{'G', 10, "\xA0"}, {'W', 30, "between"}, {'G', 1010, "\xA0"}, {'W', 1500, "after"}}},
      {"reads of the records marked", 40,
       {{'G', 260, "\xA0"}, {'R', 260, ""}, {'W', 270, "Q"}, {'R', 250, ""}, {'G', 1960, "\xA0"}, {'R', 1960, ""}}},
      {"marks further apart than one write joins", 4000,
       {{'G', 10, "\xA0"}, {'G', 110000, "\xA0"}, {'G', 110050, "\xA0"}, {'G', 199960, "\xA0"}}},
      {"marks over more bytes than one write takes", 190000, MarksEvery(10, 9500000, 60000)},
  };
  for (const tMarkCase& c : cases) {
    SCOPED_TRACE(c.what);
    vttest::TempDir dir;
    vttest::WriteFile(dir / "EXTRACT.cnf", Section(kLength, {LayoutLine("POLICY NUMBER", 1, 8)}));
    std::string input;
    for (int i = 0; i < c.records; ++i) input += Record(kLength, {{1, "POL" + std::to_string(i)}});
    // `model`: every step's bytes in order; `atOnce`: those written at once.
    std::string model = input, atOnce = input;
    for (const tMarkStep& s : c.steps) {
      // A gathered mark changes `model` but not `atOnce`, because the disk must not show it before
      // the flush. With " 7" written at 210 and a mark at 211, `atOnce` keeps the 7 and `model`
      // has the mark.
      if (s.kind != 'R') model.replace(static_cast<size_t>(s.offset), s.bytes.size(), s.bytes);
      if (s.kind == 'W') atOnce.replace(static_cast<size_t>(s.offset), s.bytes.size(), s.bytes);
    }
    for (const char* ending : {"flushed", "dropped", "closed"}) {
      SCOPED_TRACE(ending);
      // The input is written again for each ending, as the run before has changed the file.
      vttest::WriteFile(dir / "X.XTR", input);
      const std::string saved = CurrDir;
      CurrDir = dir.path() + "/";
      tXtrClass x;
      ASSERT_TRUE(x.OpenFile(dir / "X.XTR", true, false));
      CurrDir = saved;
      std::string seen = input;  // what the object was given so far
      for (const tMarkStep& s : c.steps) {
        if (s.kind == 'R') {
          // The division finds the record holding the offset: 260 / 50 is 5, whose bytes start at
          // 250. Multiplying back gives the start for the comparison.
          x.SeekRecord(static_cast<int32_t>(s.offset / kLength));
          ASSERT_TRUE(x.ReadRecord());
          // `seen` holds the marks still in memory, so this fails if a read takes the bytes from
          // the disk without laying the kept marks over them.
          EXPECT_EQ(x.RecordBuffer.substr(0, kLength), seen.substr(static_cast<size_t>(s.offset / kLength * kLength), kLength))
              << "record read at " << s.offset;
          continue;
        }
        ASSERT_TRUE(s.kind == 'G' ? x.GatherBytes(s.offset, s.bytes) : x.WriteBytes(s.offset, s.bytes));
        // Updated after the call succeeded, so that the next read in the case is compared with
        // this step included.
        seen.replace(static_cast<size_t>(s.offset), s.bytes.size(), s.bytes);
      }
      // The files are compared inside EXPECT_TRUE so that a failure does not print them; the
      // largest has 9.5 million bytes.
      EXPECT_TRUE(vttest::ReadFile(dir / "X.XTR") == atOnce) << "only the writes made at once are on the disk";
      const std::string ended = ending;
      if (ended == "flushed") {
        // Holds because each case leaves at least one mark that no later write at once covers. A
        // new case has to do the same.
        EXPECT_TRUE(x.HasGathered());
        ASSERT_TRUE(x.FlushGathered()) << x.LastIoError;
        EXPECT_FALSE(x.HasGathered());
        EXPECT_TRUE(vttest::ReadFile(dir / "X.XTR") == model) << "the file is not that of the writes at once";
        ASSERT_TRUE(x.FlushGathered());  // nothing more to write
      } else if (ended == "dropped") {
        x.DropGathered();
        // After the drop a flush succeeds and writes nothing, so the file keeps just the writes
        // made at once.
        ASSERT_TRUE(x.FlushGathered());
      }
      x.CloseFile();
      // Closing does not flush: in the "closed" run the kept marks are lost, so code that wants
      // them on disk must call FlushGathered first.
      EXPECT_TRUE(vttest::ReadFile(dir / "X.XTR") == (ended == "flushed" ? model : atOnce));
    }
  }
}

TEST(ExtractFile, MarksAreNotKeptForAFileOpenedToRead) {
  Boxes boxes;
  vttest::TempDir dir;
  vttest::WriteFile(dir / "EXTRACT.cnf", Section(50, {LayoutLine("POLICY NUMBER", 1, 8)}));
  vttest::WriteFile(dir / "X.XTR", Record(50) + Record(50));
  const std::string saved = CurrDir;
  CurrDir = dir.path() + "/";
  tXtrClass x;
  ASSERT_TRUE(x.OpenFile(dir / "X.XTR", false, false));
  CurrDir = saved;
  // Refused at the time of gathering, not at the flush, so the caller learns at once that the mark
  // will not be written. The error text names the file.
  EXPECT_FALSE(x.GatherBytes(10, "\xA0"));
  EXPECT_FALSE(x.HasGathered());
  EXPECT_NE(x.LastIoError.find("X.XTR"), std::string::npos) << x.LastIoError;
  x.CloseFile();
  // A closed object refuses as well.
  EXPECT_FALSE(x.GatherBytes(10, "\xA0"));
}

// ---- The in-use test -----------------------------------------------------

TEST(ExtractFile, InUseTestTakesALockAndLeavesTheFolderAlone) {
  vttest::TempDir dir;
  Boxes boxes;
  vttest::WriteFile(dir / "X.XTR", Record(20) + Record(20));
  // A file with a name of its own kind in the same folder; its contents and the count of two
  // entries at the end show that the test for use neither overwrites nor adds a file.
  vttest::WriteFile(dir / "T$YZXQ", "someone else's file");
  // The three objects live in one process, so the lock has to work between objects and not just
  // between processes.
  tXtrClass writer, second, reader;
  ASSERT_TRUE(writer.OpenFile(dir / "X.XTR", true, false));
  EXPECT_FALSE(writer.ReadOnly());
  EXPECT_TRUE(boxes.texts.empty());

  // Being in use is not a failure when the file is not required: the open succeeds for reading,
  // one message is shown and ReadOnly() tells the caller.
  ASSERT_TRUE(second.OpenFile(dir / "X.XTR", true, false));
  EXPECT_TRUE(second.ReadOnly());
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_EQ(boxes.texts[0], dir / "X.XTR" + " is IN USE; opening for READ ONLY access");

  // A write to a file opened read-only is reported, not done.
  ASSERT_TRUE(second.ReadRecord());
  // The refused write gives a second message and leaves its reason in LastIoError.
  EXPECT_FALSE(second.RewriteRecord(false));
  EXPECT_EQ(boxes.texts.size(), 2u);
  EXPECT_NE(second.LastIoError.find("X.XTR"), std::string::npos);

  // Both must be closed before the next part, or the reader's hold could not be told from theirs.
  writer.CloseFile();
  second.CloseFile();
  // A reader holds the file too: a writer's test then finds it in use.
  ASSERT_TRUE(reader.OpenFile(dir / "X.XTR", false, false));
  // The reader did not ask for writing and still keeps a writer out, so the writer gets the file
  // for reading.
  ASSERT_TRUE(writer.OpenFile(dir / "X.XTR", true, false));
  EXPECT_TRUE(writer.ReadOnly());
  reader.CloseFile();
  writer.CloseFile();
  ASSERT_TRUE(writer.OpenFile(dir / "X.XTR", true, false));
  EXPECT_FALSE(writer.ReadOnly()) << "the lock goes with the close";

  EXPECT_EQ(vttest::ReadFile(dir / "T$YZXQ"), "someone else's file");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names.size(), 2u) << "no probe file is made";
}

TEST(ExtractFileDeath, InUseWhenRequiredEndsTheProgram) {
  const tLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vttest::TempDir dir;
  vttest::WriteFile(dir / "X.XTR", Record(20));
  tXtrClass holder;
  // `holder` takes the lock before the statement under test. Wanting to write and needing the file
  // together make the use by another fatal, where the test above fell back to reading.
  ASSERT_TRUE(holder.OpenFile(dir / "X.XTR", true, false));
  EXPECT_EXIT(Xtr.OpenFile(dir / "X.XTR", true, true), testing::ExitedWithCode(platform::kExitFatal),
              "is IN USE; try again later <");
}

// ---- Layout file search --------------------------------------------------

TEST(ExtractLayout, SearchTakesTheFirstFileWithASectionForTheLength) {
  vttest::TempDir dir;
  const std::string cwd = std::filesystem::current_path();
  std::filesystem::create_directories(dir / "work");
  std::filesystem::create_directories(dir / "curr/AB");
  std::filesystem::create_directories(dir / "sys");
  // A section for another length: a file with the right name but without the length wanted must
  // not stop the search.
  const std::string other = Section(300, {LayoutLine("POLICY NUMBER", 1, 5)});
  // The policy-number width serves as the mark of the file: whatever width the object ends up with
  // tells which file the search took.
  auto layoutFor = [](int width) { return Section(100, {LayoutLine("POLICY NUMBER", 1, width)}); };
  // The search depends on these four globals and on the working directory; they are kept here and
  // put back at the end, so that later tests find them unchanged.
  std::string saved[4] = {CurrDir, SysDir, CompanyCode, SystemCode};
  CurrDir = dir / "curr/";
  SysDir = dir / "sys/";
  CompanyCode = "AB";
  SystemCode = "HOV     ";
  vttest::WriteFile(dir / "X.XTR", Record(100));
  std::filesystem::current_path(dir / "work");

  // The files are added from the last place searched to the first, so each new one must win over
  // those already there. The order is the working directory, the company folder, CurrDir, then
  // SysDir, and in each the file ending in the system code before EXTRACT.cnf.
  struct Step {
    const char* file;
    std::string text;
    int width;  // policy-number width the search must find after this file is added
  } steps[] = {
      {"sys/EXTRACT.cnf", layoutFor(11), 11},
      {"sys/extract.hov", layoutFor(12), 12},
      {"curr/EXTRACT.cnf", layoutFor(13), 13},
      {"curr/EXTRACT.HOV", layoutFor(14), 14},
      {"curr/AB/EXTRACT.cnf", layoutFor(15), 15},
      {"curr/AB/EXTRACT.HOV", other, 15},  // no section for 100: passed over
      {"work/EXTRACT.cnf", layoutFor(16), 16},
      {"work/EXTRACT.HOV", layoutFor(17), 17},
  };
  for (const auto& s : steps) {
    vttest::WriteFile(dir / s.file, s.text);
    // A new object each time, because the policy-number width stays in an object when no layout is
    // found, and an old width could hide a failed search.
    tXtrClass x;
    ASSERT_TRUE(x.OpenFile(dir / "X.XTR", false, false)) << s.file;
    EXPECT_EQ(x.PolicyNumberWidth, s.width) << s.file;
  }
  // The working directory has to leave the temporary folder before that folder is removed.
  std::filesystem::current_path(cwd);
  CurrDir = saved[0];
  SysDir = saved[1];
  CompanyCode = saved[2];
  SystemCode = saved[3];
}

TEST(ExtractLayout, WithoutASectionNoFieldIsDefined) {
  tXtrClass x;
  x.RecordLength = 100;
  ASSERT_TRUE(x.LoadLayoutText(Section(100, {LayoutLine("POLICY NUMBER", 1, 9)}), "a"));
  EXPECT_TRUE(x.Has(POxxxx_));
  // The length is changed under a loaded layout, so the search looks for a section that the
  // earlier text did not have.
  x.RecordLength = 200;
  const std::string cwd = std::filesystem::current_path();
  vttest::TempDir dir;
  // An empty folder as working directory keeps a layout file that may lie in the usual one from
  // being found.
  std::filesystem::current_path(dir.path());
  EXPECT_FALSE(x.LoadLayout(false));
  std::filesystem::current_path(cwd);
  // A failed search clears the fields of the layout before, so nothing is decoded by positions
  // meant for another record length.
  EXPECT_FALSE(x.Has(POxxxx_));
  EXPECT_EQ(x.PolicyNumberWidth, 9) << "the policy-number width is kept";
}

TEST(ExtractLayoutDeath, NoSectionWhenRequiredIsMessage210) {
  const tLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vttest::TempDir dir;
  vttest::WriteFile(dir / "X.XTR", Record(500));
  const std::string cwd = std::filesystem::current_path();
  // The working directory is changed so that no layout file is found there; the file opens with
  // length 500, and the missing section for it is what ends the program.
  std::filesystem::current_path(dir.path());
  EXPECT_EXIT(Xtr.OpenFile(dir / "X.XTR", false, true), testing::ExitedWithCode(platform::kExitFatal),
              "0210.*500~.*X.XTR");
  std::filesystem::current_path(cwd);
}

// ---- Name tests of layout lines -------------------------------------------

TEST(ExtractLayout, LineRules) {
  // `pos` 0 marks a line that must match nothing, and `width` 0 a field whose width is not stored
  // because its rule fixes it. For "TY OT" the digits in columns 17 and 18 select the row: 1 gives
  // 26 and 10 gives 35. A monthly amount without a month goes to 13, behind the twelve months.
  struct Case {
    const char* what;
    std::string line;
    uint16_t field;
    uint16_t pos, width;
  } cases[] = {
      {"position, width", LayoutLine("A-IA", 5, 7), AxIA, 5, 7},
      {"position only", LayoutLine("A-TA", 5, 7), AxTA, 5, 0},
      {"lower-case names", LayoutLine("a-ia", 5, 7), AxIA, 5, 7},
      {"group DB by column 7", LayoutLine("DB-BA-T", 9, 4), GroupField(kGroupDB, 5), 9, 4},
      {"DB?OR is a main field", LayoutLine("DB-OR", 9, 2), DBxOR, 9, 0},
      {"CF_K is CO 1", LayoutLine("CF K", 9, 12), GroupField(kGroupCO, 1), 9, 12},
      {"TY OT 10", LayoutLine("TY OT-----------10", 3, 2), GroupField(kGroupTY, 35), 3, 2},
      {"TY OT 1", LayoutLine("TY OT-----------1", 3, 2), GroupField(kGroupTY, 26), 3, 2},
      {"PH digit rule", LayoutLine("PH-B-E----------3", 3, 2), GroupField(kGroupPH, 66), 3, 2},
      {"DC digit in 17", LayoutLine("DC-R-P--Y------22", 3, 2), GroupField(kGroupDC, 29), 3, 2},
      {"MV month 7", LayoutLine("MV-A----- 7", 3, 6), GroupField(kGroupMV, 7), 3, 6},
      {"MV no month", LayoutLine("MV-AMOUNT", 3, 6), GroupField(kGroupMV, 13), 3, 6},
      {"ASR", LayoutLine("ASR-I", 3, 6), GroupField(kGroupASR, 4), 3, 6},
      {"W from column 7", LayoutLine("W-----AL---O", 3, 6), CoverageField(kCovW, AmountLO), 3, 6},
      {"USR6 from column 11", LayoutLine("US-R-----6P------X", 3, 6), CoverageField(kCovUSR6, AmountN), 3, 6},
      {"CI code", LayoutLine("CI-PL", 3, 6), CoverageField(kCovCI, CodePL), 3, 6},
      {"G rating", LayoutLine("G--RA", 3, 3), CoverageField(kCovG, RatingRA), 3, 0},
      {"aliases", LayoutLine("TR-----R", 3, 1), RxVE, 3, 0},
      {"TR alone", LayoutLine("TRX", 3, 9), TRxxxxxEY, 3, 0},
      {"column 8 R takes the used flag", LayoutLine("TRANSFER", 3, 9), RxVE, 3, 0},
      {"no row", LayoutLine("QUALITY", 3, 9), AxIA, 0, 0},
      {"PRE?????V", LayoutLine("PRE-----V", 3, 9), PRExxxxxO, 3, 9},
      {"OR...C", LayoutLine("OR---E-----------C", 3, 2), ORxxxExxxxxxxxxxx_, 3, 0},
      {"RATEPLANCODE whole", LayoutLine("RATEPLANCODE", 3, 3), RATEPLANCODE, 3, 0},
      {"code field 10", LayoutLine("O----T-----------:", 3, 1), CodeField10, 3, 0},
      {"E?????R width 1", LayoutLine("E-----R", 3, 1), ExxxxxR, 3, 1},
      {"position with a trailing blank", "POLICY NUMBER            12  ,8,\"d\"", POxxxx_, 12, 8},
  };
  for (const auto& c : cases) {
    // Each line is applied to empty settings, so a match left by another line cannot make a case
    // pass.
    tXtrLayoutSettings s;
    uint8_t width = 20;
    const XtrLineResult r = ApplyLayoutLine(c.line, s, width);
    EXPECT_EQ(r, c.pos ? XtrLineResult::Matched : XtrLineResult::NoMatch) << c.what;
    // When nothing matches, the expected locator is 0, 0, that is, the field stays undefined.
    EXPECT_EQ(s.Loc[c.field], (XtrLocator{c.pos, c.width})) << c.what;
  }
}

TEST(ExtractLayout, SpecialRules) {
  // One set of settings takes the lines of the whole test, so the checks see how a later line
  // changes what an earlier one set; their order matters.
  tXtrLayoutSettings s;
  uint8_t width = 20;
  auto apply = [&](const std::string& line) { return ApplyLayoutLine(line, s, width); };

  // The width decides whether the line counts: 4 is refused and leaves the field undefined, 3 is
  // taken and remembered in KeptWidthE. The form with R is refused at 2, while width 1 is taken in
  // the test before.
  EXPECT_EQ(apply(LayoutLine("E-----", 3, 4)), XtrLineResult::Rejected) << "E?????_ 4 wide defines nothing";
  EXPECT_FALSE(s.Loc[Exxxxx_].Defined());
  EXPECT_EQ(apply(LayoutLine("E-----", 3, 3)), XtrLineResult::Matched);
  EXPECT_EQ(s.KeptWidthE, 3);
  EXPECT_EQ(apply(LayoutLine("E-----R", 9, 2)), XtrLineResult::Rejected);

  // Eight digits are the starting state. Seeing a width of 8 leaves it so, and a width of 7 for
  // the same field switches it off.
  EXPECT_TRUE(s.EightDigitDates);
  apply(LayoutLine("PO----D", 20, 8));
  EXPECT_TRUE(s.EightDigitDates);
  apply(LayoutLine("PO----D", 20, 7));
  EXPECT_FALSE(s.EightDigitDates);

  // The width comes back through the reference argument, not through the settings.
  apply(LayoutLine("POLICY NO", 1, 15));
  EXPECT_EQ(width, 15);
  // The flag follows the width of the line read last: 4 sets it and 5 clears it again.
  apply(LayoutLine("F--------X", 30, 4));
  EXPECT_TRUE(s.FourCharacterRate);
  apply(LayoutLine("F--------X", 30, 5));
  EXPECT_FALSE(s.FourCharacterRate);
  // Column 9 of the name selects the format: E gives 0 and U gives 2, with the same position and
  // width.
  apply(LayoutLine("INSURED E", 40, 62));
  EXPECT_EQ(s.NameFormat, 0);
  apply(LayoutLine("INSURED U", 40, 62));
  EXPECT_EQ(s.NameFormat, 2);

  // Two lines of text part 3 (widths 6 and 4) make one part of 10.
  apply(LayoutLine("U--------A--------3", 100, 6));
  apply(LayoutLine("U--------A--------3", 106, 4, " original age "));
  EXPECT_EQ(s.Loc[TextPart3], (XtrLocator{100, 10}));
  EXPECT_EQ(s.Loc[ConversionOrigAge], (XtrLocator{106, 4}));

  // Seven continuation lines fill entries 1 to 6.
  for (int i = 0; i < 7; ++i) apply(LayoutLine(std::string(20, 'Q') + "R\xFD", 200 + i, 2));
  for (int e = Continuation1; e <= Continuation6; ++e) EXPECT_EQ(s.Loc[e].Position, 200 + (e - Continuation1));

  // A continuation line whose name also matches a field sets both.
  apply(LayoutLine("PL------------------R\xFD", 250, 3));
  EXPECT_EQ(s.Loc[PL], (XtrLocator{250, 3}));

  // Trailer codes: the character after a quote, followed by "<".
  apply(LayoutLine("G--I", 60, 1, "R<ider"));
  EXPECT_EQ(s.TrailerCode[kCovG], 'R');
  apply(LayoutLine("G--P", 61, 1, "plain"));
  EXPECT_EQ(s.TrailerCode[kCovG], '?');
  EXPECT_EQ(s.TrailerCode[kCovCI], 0);

  // The position must be a number from 1 to 2000: a letter in it, 0 and 2001 are refused alike.
  for (const char* bad : {"FA-EX                     x12,9,\"d\"", "FA-EX                       0,9,\"d\"",
                          "FA-EX                    2001,9,\"d\""})
    EXPECT_EQ(apply(bad), XtrLineResult::BadPosition) << bad;
  // The width must end in a comma and a quote and be at most 255; 256 is refused, and so is a line
  // that stops before the width. None of these lines may leave the field defined.
  EXPECT_EQ(apply("FA-EX                     100,9 no quote"), XtrLineResult::BadWidth);
  EXPECT_EQ(apply("FA-EX                     100,256,\"d\""), XtrLineResult::BadWidth);
  EXPECT_EQ(apply("FA-EX                     100"), XtrLineResult::BadWidth) << "a short line";
  EXPECT_EQ(apply(LayoutLine("NOTHING", 10, 2)), XtrLineResult::NoMatch);
  EXPECT_FALSE(s.Loc[FAxEX].Defined());
}

TEST(ExtractLayout, SectionLinesAndOriginField) {
  // The length is read from columns 26-29 and may stand to the left or right in them. A line
  // without the star, or with something other than a number there, gives -1 and is no section
  // head.
  EXPECT_EQ(SectionRecordLength("*                        1500"), 1500);
  EXPECT_EQ(SectionRecordLength("*                         500"), 500);
  EXPECT_EQ(SectionRecordLength("*                        500 "), 500);
  EXPECT_EQ(SectionRecordLength("*                        5x0 "), -1);
  EXPECT_EQ(SectionRecordLength("* comment"), -1);
  EXPECT_EQ(SectionRecordLength("                         500"), -1);

  tXtrClass x;
  x.RecordLength = 100;
  // Both names can supply the origin code. With both in the layout the place is 6, from the name
  // ending in R; when that line is gone after the second load, it is 5, so nothing of the first
  // load remains.
  ASSERT_TRUE(x.LoadLayoutText(Section(100, {LayoutLine("CE---O-T", 5, 1), LayoutLine("CE---O-R", 6, 1)}), "a"));
  EXPECT_EQ(x.Loc(OriginCodeField).Position, 6) << "CE???O?R wins";
  ASSERT_TRUE(x.LoadLayoutText(Section(100, {LayoutLine("CE---O-T", 5, 1)}), "a"));
  EXPECT_EQ(x.Loc(OriginCodeField).Position, 5);
}

// ---- Safety of the record buffer -------------------------------------------

TEST(ExtractFile, FieldsPastTheRecordReadBlanksNotThePreviousRecord) {
  vttest::TempDir dir;
  // Records are 40 bytes, but the policy number runs from 30 to 54 and two fields begin at 2000,
  // so the layout reaches well past the record.
  vttest::WriteFile(dir / "EXTRACT.cnf", Section(40, {LayoutLine("POLICY NUMBER", 30, 25),
                                                      LayoutLine("PL", 2000, 255), LayoutLine("CU", 2000, 3),
                                                      LayoutLine("FA-EX", 35, 9)}));
  vttest::WriteFile(dir / "X.XTR", Record(40, {{30, "ABCDEFGH"}}) + Record(40, {{30, "XY"}}));
  const std::string saved = CurrDir;
  CurrDir = dir.path() + "/";
  tXtrClass x;
  ASSERT_TRUE(x.OpenFile(dir / "X.XTR", true, false));
  CurrDir = saved;
  ASSERT_TRUE(x.ReadRecord());
  // Of the 25 places, 30 to 38 hold the text and a blank, 39 and 40 the CR LF, and 41 to 54 are 14
  // blanks.
  EXPECT_EQ(x.V.PolicyKey, "ABCDEFGH \r\n" + std::string(14, ' ')) << "CR LF end the record; blanks follow";
  // Values written past the record's end stay in memory only.
  x.V.PL = "WRITTEN";
  x.V.CU = "USD";
  x.V.FaceAmount = 123456789;
  // The values at 2000 are written into the buffer behind the record. If the next read did not
  // blank that part, they would come back as data of the second record.
  x.EncodeValues();
  EXPECT_EQ(x.BufferBytes(2000, 7), "WRITTEN");
  ASSERT_TRUE(x.ReadRecord());
  EXPECT_EQ(x.V.PL, "") << "a field past the record reads blanks";
  EXPECT_EQ(x.V.CU, "   ");
  EXPECT_EQ(x.V.PolicyKey.substr(0, 2), "XY");
  EXPECT_EQ(x.BufferBytes(2000, 255), std::string(255, ' '));
  // The result is not looked at; the call must merely stay inside the buffer, which a memory
  // checker would report otherwise.
  x.BufferBytes(kXtrBufferSize + 10, 30);  // reads beyond the buffer give blanks
  // The text starts two bytes before the end and is longer than the room left. It must be cut
  // there, as a buffer that grew would break the fixed size the other methods count on.
  x.PutBufferBytes(kXtrBufferSize - 2, "TOOLONG");
  EXPECT_EQ(x.RecordBuffer.size(), kXtrBufferSize);
}

// ---- Decoding ---------------------------------------------------------------

TEST(ExtractDecode, StatusAndTransactionCodes) {
  Loaded l(60, {LayoutLine("ST--U", 1, 2), LayoutLine("ST--U--U", 3, 2), LayoutLine("I------D", 5, 8),
                LayoutLine("PO----D", 13, 8)});
  // The same letters mean different codes under different statuses: PP is 28 under 88 but 0 under
  // 10, and P is 64 under 10 but 0 under 88. A single letter counts on either side of its blank,
  // digits are taken as a number, and a blank or zero status becomes 1.
  struct Case {
    const char* status;
    const char* code;
    uint8_t wantStatus, wantCode;
  } cases[] = {{"88", "PP", 88, 28}, {"10", "P ", 10, 64}, {"10", " P", 10, 64}, {"10", "C ", 10, 65},
               {"10", "PW", 10, 29}, {"88", "ME", 88, 5},  {"89", "WC", 89, 11}, {"89", "R ", 89, 20},
               {"89", " R", 89, 20}, {"88", "P ", 88, 0},  {"10", "PP", 10, 0},  {"10", "12", 10, 12},
               {"  ", "  ", 1, 0},   {"00", "07", 1, 7}};
  for (const auto& c : cases) {
    l.Decode(Record(60, {{1, c.status}, {3, c.code}, {5, "20000101"}, {13, "20000101"}}));
    EXPECT_EQ(l.x.V.Status(), c.wantStatus) << c.status << "/" << c.code;
    EXPECT_EQ(l.x.V.TransactionCode(), c.wantCode) << c.status << "/" << c.code;
  }
  // The two dates decide between the entries: when the date at 5 is earlier than the one at 13,
  // entry 2 is set, and when they are equal, entry 3.
  l.Decode(Record(60, {{1, "81"}, {5, "19991231"}, {13, "20000101"}}));
  EXPECT_EQ(l.x.V.StatusRecord[2], 1);
  EXPECT_EQ(l.x.V.StatusRecord[3], 0);
  l.Decode(Record(60, {{1, "81"}, {5, "20000101"}, {13, "20000101"}}));
  EXPECT_EQ(l.x.V.StatusRecord[2], 0);
  EXPECT_EQ(l.x.V.StatusRecord[3], 1);
  l.Decode(Record(60, {{1, "65"}}));
  EXPECT_EQ(l.x.V.StatusRecord[6], 1);
  EXPECT_EQ(l.x.V.PreviousStatus[6], 0);
  l.Decode(Record(60, {{1, "29"}}));
  EXPECT_EQ(l.x.V.StatusRecord[9], 1);
  l.Decode(Record(60, {{1, "41"}}));
  EXPECT_EQ(l.x.V.StatusRecord[5], 1);
  l.Decode(Record(60, {{1, "72"}}));
  EXPECT_EQ(l.x.V.StatusRecord[8], 1);
}

TEST(ExtractDecode, RatingsFlatExtrasAndPremiumMode) {
  Loaded letter(40, {LayoutLine("TA---R", 1, 1), LayoutLine("F--------Y", 2, 2), LayoutLine("F--------X", 4, 5),
                     LayoutLine("MOD", 9, 1)});
  // Each letter adds 250 to the base of 1000: A is 1250, B 1500 and C 1750. A blank means the base
  // itself.
  struct {
    const char* rating;
    uint16_t want;
  } letters[] = {{"B", 1500}, {" ", 1000}, {"A", 1250}, {"C", 1750}};
  for (const auto& c : letters) {
    letter.Decode(Record(40, {{1, c.rating}}));
    EXPECT_EQ(letter.x.V.TableRating, c.want) << c.rating;
  }
  letter.Decode(Record(40, {{1, "0"}}));
  // The character 0 is 48, and 48 + 65 = 113 is q. Decoding therefore changes the record in the
  // buffer, not just the values taken from it.
  EXPECT_EQ(letter.At(1, 1), "q") << "a character below A is raised by 65 in the record";

  // Years and rate belong together: if one of the two is 0, the other is made 0 as well, as the
  // next record shows from the other side.
  letter.Decode(Record(40, {{2, " 0"}, {4, "  250"}, {9, "4"}}));
  EXPECT_EQ(letter.x.V.FlatExtra1Years, 0);
  EXPECT_EQ(letter.x.V.FlatExtra1Rate, 0) << "years 0 make the rate 0";
  EXPECT_EQ(letter.x.V.PremiumMode, "Q");
  letter.Decode(Record(40, {{2, " 5"}, {4, "    0"}, {9, "X"}}));
  EXPECT_EQ(letter.x.V.FlatExtra1Years, 0) << "rate 0 makes the years 0";
  EXPECT_EQ(letter.x.V.PremiumMode, "X");
  letter.Decode(Record(40, {{9, "?"}}));
  // The value becomes a blank while the buffer keeps the question mark, unlike the rating above,
  // where the buffer is changed.
  EXPECT_EQ(letter.x.V.PremiumMode, " ");
  EXPECT_EQ(letter.At(9, 1), "?") << "the record keeps its byte";

  Loaded numeric(40, {LayoutLine("TA----------N------", 1, 4), LayoutLine("MOD", 9, 2)});
  // The number is brought to the scale where 1000 is the base: 15 is multiplied by 100, 125 by 10
  // and 1500 is taken as it is. A blank behind the digits makes the text no number, and the base
  // is used; a true zero stays 0.
  struct {
    const char* rating;
    uint16_t want;
  } numbers[] = {{" 125", 1250}, {"125 ", 1000}, {"    ", 1000}, {"1500", 1500}, {"  15", 1500}, {"0000", 0}};
  for (const auto& c : numbers) {
    numeric.Decode(Record(40, {{1, c.rating}}));
    EXPECT_EQ(numeric.x.V.TableRating, c.want) << '"' << c.rating << '"';
  }
  // Numbers are turned into mode letters, with the blank on either side. A number that is no mode,
  // such as 3, gives a single blank, while a text that is no number keeps both its characters.
  struct {
    const char* mode;
    const char* want;
  } modes[] = {{"12", "M"}, {" 2", "S"}, {"1 ", "A"}, {"3 ", " "}, {"XY", "XY"}, {"  ", "  "}};
  for (const auto& c : modes) {
    numeric.Decode(Record(40, {{9, c.mode}}));
    EXPECT_EQ(numeric.x.V.PremiumMode, c.want) << c.mode;
  }
  // A layout without these fields gives fixed values. They differ from those of a blank field: the
  // mode is "?" and not a blank, and the rating is 0 and not 1000.
  Loaded none(40, {LayoutLine("SEX", 1, 1)});
  none.Decode(Record(40));
  EXPECT_EQ(none.x.V.PremiumMode, "?");
  EXPECT_EQ(none.x.V.TableRating, 0);
  EXPECT_EQ(none.x.V.PolicyKey, " ") << "no policy key in the layout";
  EXPECT_EQ(none.x.V.InsuredName.LastName, "Not Set");
}

TEST(ExtractDecode, KeyPartsCoveragesAndRetainedAmount) {
  Loaded l(80, {LayoutLine("POLICY NUMBER", 1, 10), LayoutLine("POLICY SEQ", 11, 1), LayoutLine("JOINT", 12, 1),
                LayoutLine("CI-PL", 13, 6), LayoutLine("R--A", 20, 9), LayoutLine("CE---AM", 29, 9),
                LayoutLine("FA-EX", 38, 9), LayoutLine("GROUPB", 47, 1)});
  // A global option, so it is on for this one record and switched off before the checks. With it,
  // the amount kept is the face less the amount at 29, 100 - 50 = 50, while the field at 20 is
  // still decoded as 40.
  XtrOptions.RetainedFromFace = true;
  l.Decode(Record(80, {{1, "POL1"}, {11, "\x01"}, {12, "K"}, {13, "CIR"}, {20, "       40"}, {29, "       50"},
                       {38, "      100"}}));
  XtrOptions.RetainedFromFace = false;
  EXPECT_EQ(l.x.V.PolicySequence(), 0);
  EXPECT_EQ(l.At(11, 1), "0") << "a control byte in the sequence field becomes 0";
  // The letter K in the insured field stands for insured number 2; encoding turns 2 back into K.
  EXPECT_EQ(l.x.V.InsuredNumber(), 2);
  EXPECT_EQ(l.x.V.KeyParts.Form2, "  K");
  EXPECT_TRUE(l.x.V.Coverage[kCovCI].CoveragePresent) << "a code without PresentI counts as present";
  EXPECT_EQ(l.x.V.Coverage[kCovCI].CoverageNumberF, 100) << "NumberF undefined: the face";
  EXPECT_EQ(l.x.ReadRetainedAmount, 50);
  EXPECT_EQ(l.x.V.RetainedAmount, 40);
  l.Decode(Record(80, {{20, "       40"}, {29, "       50"}, {38, "      100"}}));
  EXPECT_EQ(l.x.ReadRetainedAmount, 40) << "without the switch";
}

// Coverage groups the layout has no field of get what their undefined
// fields give (the face as NumberF, a rating of 1, nothing present), also
// after a record whose groups held values; a group with one field of its
// own reads that field and takes the rest as undefined.
TEST(ExtractDecode, CoverageGroupsWithoutFieldsGetTheUndefinedValues) {
  Loaded l(80, {LayoutLine("FA-EX", 1, 9), LayoutLine("CI-PL", 10, 6), LayoutLine("CI-C", 16, 5),
                LayoutLine("G--R", 21, 1)});
  // The groups CI and G change from record to record, so a value left over from the record before
  // would show in the next one.
  struct {
    const char* face;
    const char* code;
    const char* number;
    const char* flag;
    int32_t wantFace, wantNumber;
    bool wantFlag;
  } cases[] = {{"      100", "CIR", "   12", "Y", 100, 12, true},
               {"      250", "   ", "     ", " ", 250, 0, false},
               {"       75", "X", "    7", "Y", 75, 7, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    l.Decode(Record(80, {{1, c.face}, {10, c.code}, {16, c.number}, {21, c.flag}}));
    // The values of a group without fields of its own: everything empty except the face as NumberF
    // and a rating of 1. The loop then compares the other groups with it.
    tXtrCoverageValues none;
    none.CoverageNumberF = c.wantFace;
    none.CoverageRating = 1.0;
    for (int g = 0; g < kXtrCoverageGroupCount; ++g) {
      if (g == kCovCI || g == kCovG) continue;
      EXPECT_TRUE(l.x.V.Coverage[static_cast<size_t>(g)] == none) << "group " << g;
    }
    const tXtrCoverageValues& ci = l.x.V.Coverage[kCovCI];
    // The trailing blanks are cut from the expected code. For three blanks find_last_not_of
    // returns npos, and npos + 1 wraps to 0, which gives the empty text.
    EXPECT_EQ(ci.CoverageCode, std::string(c.code).substr(0, std::string(c.code).find_last_not_of(' ') + 1));
    EXPECT_EQ(ci.CoverageNumberC, c.wantNumber);
    EXPECT_EQ(ci.CoverageNumberF, c.wantFace);
    EXPECT_EQ(ci.CoverageRating, 1.0);
    EXPECT_EQ(ci.CoveragePresent, std::string(c.code) != "   ");
    // G has one field, its flag, so the expected value is that of an undefined group with the flag
    // changed, NumberF included.
    tXtrCoverageValues g = none;
    g.CoverageFlagR = c.wantFlag;
    EXPECT_TRUE(l.x.V.Coverage[kCovG] == g);
  }
}

TEST(ExtractDecode, KeyFormThreeIsTheSequenceAndInsuredDigits) {
  Loaded l(40, {LayoutLine("POLICY NUMBER", 1, 10), LayoutLine("POLICY SEQ", 11, 2), LayoutLine("JOINT", 13, 2)});
  struct {
    const char* sequence;
    const char* insured;
    uint8_t wantSequence, wantInsured;
  } cases[] = {{"00", "00", 0, 0}, {" 5", " 3", 5, 3},   {"42", "09", 42, 9},
               {"99", "10", 99, 10}, {"07", "47", 7, 47}, {"12", "99", 12, 99}};
  for (const auto& c : cases) {
    l.Decode(Record(40, {{1, "POL1"}, {11, c.sequence}, {13, c.insured}}));
    // The sequence takes two places and the insured number one: 5 and 3 give " 53". The text is
    // cut to 3, so the form keeps its length whatever the formatter returns for a number of two
    // digits.
    const std::string want =
        (FormatPictureText("##", c.wantSequence) + FormatPictureText("#", c.wantInsured)).substr(0, 3);
    EXPECT_EQ(l.x.V.PolicySequence(), c.wantSequence) << c.sequence;
    EXPECT_EQ(l.x.V.InsuredNumber(), c.wantInsured) << c.insured;
    EXPECT_EQ(l.x.V.KeyParts.Form3, want) << c.sequence << "/" << c.insured;
    // The extended key is the policy key followed by this form, held to 28 characters; here it is
    // 10 + 3.
    EXPECT_EQ(l.x.V.ExtendedKey, (l.x.V.PolicyKey + want).substr(0, 28));
  }
}

namespace {

// A layout of `count` fields named after rows of the layout tables, at
// random places and widths inside a record of `length` bytes.
std::vector<std::string> RandomTableLayout(uint32_t& seed, int count, int length) {
  // A linear congruential generator with fixed constants, so a seed gives the same layouts on
  // every run. The low bits of such a generator repeat quickly, so 8 of them are shifted out. The
  // seed is the caller's and moves on with each call.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // Turns a row's mask into a name that the row accepts: "?" is a column that is not tested and
  // gets a dash, and "_" stands for a blank.
  auto nameOf = [](const char* mask) {
    std::string name;
    for (const char* m = mask; *m; ++m) name += *m == '?' ? '-' : *m == '_' ? ' ' : *m;
    return name;
  };
  // Pointers to the rows are kept, not copies, and the main rows and those of one group are drawn
  // from as one list.
  std::vector<const tXtrLayoutRow*> rows;
  const tXtrRowTable main = MainLayoutRows();
  for (size_t i = 0; i < main.Count; ++i) rows.push_back(&main.Rows[i]);
  const tXtrRowTable dc = GroupLayoutRows(kGroupDC);
  for (size_t i = 0; i < dc.Count; ++i) rows.push_back(&dc.Rows[i]);
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    const tXtrLayoutRow* r = rows[next(static_cast<uint32_t>(rows.size()))];
    // The start lies between 1 and length - 2, but a width of up to 30 may carry the field over
    // the CR LF and past the record. The same name can come more than once.
    lines.push_back(LayoutLine(nameOf(r->Mask), static_cast<int>(1 + next(static_cast<uint32_t>(length - 2))),
                               static_cast<int>(1 + next(30))));
  }
  return lines;
}

}  // namespace

TEST(ExtractDecode, ARecordDecodedOverAnotherGivesWhatAFreshObjectGives) {
  // The decoded values are cleared and read into the texts of the record
  // before: nothing of that record, nor of values the program set since,
  // may remain (a longer text under a shorter one, a value the record in
  // hand does not set).
  uint32_t seed = 2024;
  // Works on the same seed as RandomTableLayout, so layouts and records come from one sequence;
  // adding a draw anywhere changes what follows.
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  // In the mostly blank form about one character in three is filled, which gives short and empty
  // fields over the long ones of the record before.
  auto randomRecord = [&](uint16_t length, bool blanksMostly) {
    std::string record(length - 2u, ' ');
    for (char& c : record)
      if (!blanksMostly || next(3) == 0) c = static_cast<char>(next(2) ? 'A' + next(26) : '0' + next(10));
    return record + "\r\n";
  };
  int defined = 0;
  for (int round = 0; round < 60; ++round) {
    const uint16_t length = static_cast<uint16_t>(200 + next(400));
    // The record before is read with another layout: a value its layout
    // sets and this one does not must not remain.
    const std::vector<std::string> before = RandomTableLayout(seed, 250, length);
    const std::vector<std::string> lines = RandomTableLayout(seed, 250, length);
    Loaded reused(length, before), fresh(length, lines);
    // Counts the fields that took effect. Without the check at the end, names that matched nothing
    // would let the comparison pass with hardly a field decoded.
    for (uint16_t f = 0; f < fresh.x.Layout.Loc.size(); ++f) defined += fresh.x.Has(f) ? 1 : 0;
    reused.Decode(randomRecord(length, false));
    // The policy-number width outlives a change of layout, so the reused object might keep one
    // from `before`. It is made equal here, as it is not what this test compares.
    reused.x.PolicyNumberWidth = fresh.x.PolicyNumberWidth;
    ASSERT_TRUE(reused.x.LoadLayoutText(Section(length, lines), "test"));
    // Values the program sets on the record in hand.
    reused.x.V.TextParts = std::string(300, 'T');
    reused.x.V.DCAmount.fill(7.5);
    reused.x.V.DCText.fill(std::string(40, 'D'));
    reused.x.V.StatusRecord.fill(3);
    reused.x.V.Coverage[kCovW].CoverageCode = "STALE";
    reused.x.V.ReinsurerText = std::string(255, 'R');
    // Full and mostly blank records take turns from round to round.
    const std::string second = randomRecord(length, round % 2 == 0);
    reused.Decode(second);
    fresh.Decode(second);
    // Compares the whole set of decoded values; the buffer is compared on its own because decoding
    // can change it too.
    EXPECT_TRUE(reused.x.V == fresh.x.V) << "round " << round;
    EXPECT_EQ(reused.x.RecordBuffer, fresh.x.RecordBuffer) << "round " << round;
    EXPECT_EQ(reused.x.ReadRetainedAmount, fresh.x.ReadRetainedAmount);
  }
  EXPECT_GT(defined, 60 * 100) << "the layouts define too few fields to test";
}

// The benefit periods and the elimination text of a record decoded after
// many others (the texts normalized before are taken again) are those a
// fresh object decodes: period texts seen before and new ones, texts that
// share a place in the table of those seen, both forms of the years option.
TEST(ExtractDecode, PeriodsDecodedAgainAreThoseOfAFreshDecode) {
  const std::vector<std::string> lines = {LayoutLine("POLICY NUMBER", 1, 20), LayoutLine("OC", 21, 2),
                                          LayoutLine("BENEFITP", 23, 3), LayoutLine("BENEFITPERIODS2", 26, 3),
                                          LayoutLine("ELXXXXA", 29, 3)};
  const std::vector<std::string> periods = {"M12", "m12", "A05", "a5 ", "D00", "L99", "000", "012", "   ",
                                            "1 2", "X12", "M6 ", "0A1", "144", "060", "M64", "072", "M 7",
                                            "Y10", "D1 ", "L0A", "999", "\x01\x02\x03", "A  ", "6  ", " 12"};
  const std::vector<std::string> eliminations = {"030", " 90", "   ", "  7", "ABC", "180", "030"};
  // This object is kept for the entire test and gathers the texts it has seen, while a fresh one
  // is made in each round for comparison.
  Loaded reused(80, lines);
  ASSERT_TRUE(reused.x.Has(BxxxxxxP));
  ASSERT_TRUE(reused.x.Has(BxxxxxxPxxxxxx2));
  ASSERT_TRUE(reused.x.Has(ELxxxxA));
  // The option is global; it is put back at the end for the tests that follow.
  const bool yearsWas = DisabilityOptions.PeriodsInYears;
  int round = 0;
  // The option goes on and then off again, so a result remembered under one setting and handed out
  // under the other would be caught.
  for (const bool years : {false, true, false}) {
    DisabilityOptions.PeriodsInYears = years;
    for (size_t i = 0; i < periods.size() * 3; ++i, ++round) {
      const std::string& first = periods[i % periods.size()];
      // 7 has no factor in common with the 26 texts, so this index also reaches each of them, in
      // another order than `first`. The two periods thus meet in changing pairs.
      const std::string& second = periods[(i * 7 + 3) % periods.size()];
      const std::string& elimination = eliminations[i % eliminations.size()];
      const std::string record =
          Record(80, {{1, "POLICY" + std::to_string(i)}, {21, "2A"}, {23, first}, {26, second}, {29, elimination}});
      Loaded fresh(80, lines);
      reused.Decode(record);
      fresh.Decode(record);
      SCOPED_TRACE("round " + std::to_string(round) + " [" + first + "] [" + second + "] [" + elimination + "]");
      for (size_t n = 1; n <= 2; ++n) {
        EXPECT_EQ(reused.x.V.PeriodText[n], fresh.x.V.PeriodText[n]);
        EXPECT_EQ(reused.x.V.PeriodNumber[n], fresh.x.V.PeriodNumber[n]);
        EXPECT_EQ(reused.x.V.PeriodLetter[n], fresh.x.V.PeriodLetter[n]);
      }
      EXPECT_EQ(reused.x.V.PeriodChoice, fresh.x.V.PeriodChoice);
      EXPECT_EQ(reused.x.V.EliminationNumber, fresh.x.V.EliminationNumber);
      EXPECT_EQ(reused.x.V.EliminationText, fresh.x.V.EliminationText);
      EXPECT_TRUE(reused.x.V == fresh.x.V);
      // The texts are those the period rules give the bytes read.
      std::string expected = first;
      // Works in place, so a copy is normalized. This check goes beyond the comparison above: two
      // objects with the same mistake would agree with each other but not with this.
      NormalizePeriodString(expected);
      EXPECT_EQ(fresh.x.V.PeriodText[1], expected);
    }
  }
  DisabilityOptions.PeriodsInYears = yearsWas;
}

TEST(ExtractDecode, ShorterTextsOverLongerOnesAndHeadersClearEverything) {
  Loaded l(80, {LayoutLine("POLICY NUMBER", 1, 20), LayoutLine("PL", 21, 10), LayoutLine("CU", 31, 3),
                LayoutLine("R--C", 34, 12), LayoutLine("FA-EX", 46, 9)});
  l.Decode(Record(80, {{1, "LONGPOLICYNUMBER1234"}, {21, "PLANCODE10"}, {31, "USD"}, {34, "REINSURER123"},
                       {46, "      100"}}));
  EXPECT_EQ(l.x.V.PL, "PLANCODE10");
  l.Decode(Record(80, {{1, "P2"}, {21, "AB"}, {34, "R"}}));
  // The key is filled with blanks to its layout width of 20, and so are the currency and reinsurer
  // texts to 3 and 12, while the plan code is cut to its text. Leftover characters of the longer
  // values would show here.
  EXPECT_EQ(l.x.V.PolicyKey, "P2" + std::string(18, ' '));
  EXPECT_EQ(l.x.V.PL, "AB");
  EXPECT_EQ(l.x.V.CU, "   ");
  EXPECT_EQ(l.x.V.ReinsurerText, "R" + std::string(11, ' '));
  EXPECT_EQ(l.x.V.FaceAmount, 0);
  l.Decode(Record(80, {{1, "LONGPOLICYNUMBER1234"}, {21, "PLANCODE10"}, {46, "      100"}}));
  // A value the program sets itself, not one from the record; the header must clear it like the
  // rest.
  l.x.V.DCAmount[4] = 9;
  // The first byte makes this record a header. The plan code and amount are in it but must not be
  // decoded.
  l.Decode(Record(80, {{1, "\x01HEADER"}, {21, "PLANCODE10"}, {46, "      100"}}));
  // The expected header is built from default values plus the few that are not empty after a
  // header: the key over its 20 places, two blanks for the occupation and "000" for the periods.
  tXtrCalculatedType header;
  header.PolicyKey = "\x01HEADER" + std::string(13, ' ');
  header.OccupationText = "  ";
  header.PeriodText[1] = header.PeriodText[2] = "000";
  header.EliminationText.clear();
  EXPECT_TRUE(l.x.V == header) << "a header keeps only its key";
}

// ---- Encoding ---------------------------------------------------------------

TEST(ExtractEncode, FieldForms) {
  Loaded l(120, {LayoutLine("POLICY NUMBER", 1, 8), LayoutLine("POLICY SEQ", 9, 1), LayoutLine("JOINT", 10, 1),
                 LayoutLine("TA---R", 11, 1), LayoutLine("F--------X", 12, 4), LayoutLine("F--------Y", 16, 2),
                 LayoutLine("I------B", 18, 8), LayoutLine("R--I---Z", 26, 2), LayoutLine("A--X", 28, 2),
                 LayoutLine("FA-EX", 30, 4), LayoutLine("DC-R-P--Y------11", 34, 3),
                 LayoutLine("DC-R-P--Y------22", 37, 3), LayoutLine("DC-R-P--Y------33", 40, 3),
                 LayoutLine("DC-R-P--Y------44", 43, 3), LayoutLine("DC-R-P--Y------55", 46, 3),
                 LayoutLine("DC-A-T---------1", 49, 4), LayoutLine("DC-A-T---------5", 53, 4),
                 LayoutLine("STATUS", 57, 2)});
  // The record is decoded first, so that the values start from its contents and the changes below
  // are the whole difference.
  l.Decode(Record(120, {{1, "KEY"}, {57, "10"}}));
  tXtrCalculatedType& v = l.x.V;
  v.KeyParts.KeyByte12 = 3;
  v.KeyParts.KeyByte13 = 2;
  v.TableRating = 1750;
  v.FlatExtra1Years = 4;
  // The field has 4 places, so 12500 is written as 125, a hundredth of it. The value in memory is
  // changed to what was written, so it must be set again before it is used on the old scale.
  v.FlatExtra1Rate = 12500;
  v.Birthdate = 0;
  // The two ages differ: a rating age of 0 is written as blanks, an issue age of 7 with a leading
  // zero.
  v.RatingAge = 0;
  v.IssueAge = 7;
  v.FaceAmount = 123456;  // too wide for 4 characters
  // The odd numbers 27 to 35 belong to the five fields of 3 places from position 34, so they come
  // out side by side as one text of 15.
  for (int n : {27, 29, 31, 33, 35}) v.DCNumber[static_cast<size_t>(n)] = n;
  // Amounts are written in hundredths without a point: 1.25 becomes 125 and -0.5 becomes -50.
  v.DCAmount[28] = 1.25;
  v.DCAmount[36] = -0.5;
  v.StatusRecord[0] = 42;
  l.x.EncodeStatus = false;
  l.x.EncodeValues();
  EXPECT_EQ(l.At(1, 8), "KEY     ");
  EXPECT_EQ(l.At(9, 1), "3");
  EXPECT_EQ(l.At(10, 1), "K");
  EXPECT_EQ(l.At(11, 1), "C");
  EXPECT_EQ(l.At(12, 4), " 125");
  EXPECT_EQ(v.FlatExtra1Rate, 125) << "the decoded value follows";
  EXPECT_EQ(l.At(16, 2), " 4");
  EXPECT_EQ(l.At(18, 8), std::string(8, ' '));
  EXPECT_EQ(l.At(26, 2), "  ") << "rating age 0 leaves the field blank";
  EXPECT_EQ(l.At(28, 2), "07");
  // A number that does not fit is never cut to some of its digits: the field is filled with
  // question marks and the field's number is added to EncodeOverflows.
  EXPECT_EQ(l.At(30, 4), "????");
  ASSERT_EQ(l.x.EncodeOverflows.size(), 1u);
  EXPECT_EQ(l.x.EncodeOverflows[0], FAxEX);
  EXPECT_EQ(l.At(34, 15), " 27 29 31 33 35");
  EXPECT_EQ(l.At(49, 4), " 125");
  EXPECT_EQ(l.At(53, 4), " -50");
  EXPECT_EQ(l.At(57, 2), "10") << "the viewer's writer leaves the status alone";
  l.x.EncodeStatus = true;
  l.x.EncodeValues();
  EXPECT_EQ(l.At(57, 2), "42");

  Loaded seven(40, {LayoutLine("PO----D", 1, 7), LayoutLine("I------B", 8, 7)});
  seven.Decode(Record(40));
  seven.x.V.POxxxxD = 19991231;
  seven.x.V.Birthdate = 20240229;
  seven.x.EncodeValues();
  // The seven-digit form leaves out the second digit of the year: 19991231 becomes 1991231 and
  // 20240229 becomes 2240229. A date of 0 is written as blanks.
  EXPECT_EQ(seven.At(1, 7), "1991231");
  EXPECT_EQ(seven.At(8, 7), "2240229");
  seven.x.V.POxxxxD = 0;
  seven.x.EncodeValues();
  EXPECT_EQ(seven.At(1, 7), std::string(7, ' '));
}

TEST(ExtractEncode, HeaderAndTrailerRecordsAreWrittenAsRead) {
  Loaded l(40, {LayoutLine("POLICY NUMBER", 1, 8), LayoutLine("A-TA", 9, 1), LayoutLine("FA-EX", 10, 5)});
  // "abcde" stands in the amount field, where encoding a number would overwrite it. It survives
  // because a header is recognized and left as it is.
  const std::string header = Record(40, {{1, "\x01HEADER"}, {9, " "}, {10, "abcde"}});
  l.Decode(header);
  EXPECT_TRUE(l.x.IsHeaderOrTrailer());
  l.x.EncodeValues();
  EXPECT_EQ(l.x.RecordBuffer.substr(0, 40), header);
}

TEST(ExtractEncode, ViewerWriterAppendsRecords) {
  vttest::TempDir dir;
  tXtrClass x;
  // With this switch UpdateRecord adds a record at the end instead of rewriting the one read last,
  // which a file just created does not have.
  x.UpdateAppends = true;
  ASSERT_TRUE(x.CreateFile(dir / "NEW.XTR", 30));
  x.RecordLength = 30;
  ASSERT_TRUE(x.LoadLayoutText(Section(30, {LayoutLine("POLICY NUMBER", 1, 10), LayoutLine("FA-EX", 11, 6)}), "t"));
  for (int i = 1; i <= 3; ++i) {
    // Fills the 28 bytes before the CR LF, so the stars that are left show which places the
    // encoding did not touch.
    x.RecordBuffer.replace(0, 28, std::string(28, '*'));
    x.V.PolicyKey = "POL" + std::to_string(i);
    x.V.FaceAmount = i * 100;
    ASSERT_TRUE(x.UpdateRecord());
  }
  EXPECT_EQ(x.RecordCount, 3);
  x.CloseFile();
  // The second close must do no harm, as owners may close without knowing whether it was done
  // already.
  x.CloseFile();  // a closed file is left alone
  const std::string bytes = vttest::ReadFile(dir / "NEW.XTR");
  ASSERT_EQ(bytes.size(), 90u);
  // The key takes 10 places, the amount 6 right-aligned and the stars the remaining 12, which with
  // the CR LF makes 30.
  EXPECT_EQ(bytes.substr(30, 30), "POL2         200************\r\n");
}

// A new extract is made beside its name and put under it when closed: the
// name keeps what it held until then, and a link under the name is refused
// without touching what it points at.
TEST(ExtractCreate, TheNewFileTakesItsNameWhenClosedAndALinkIsRefused) {
  vttest::TempDir dir;
  const std::string name = dir / "NEW.XTR";
  vttest::WriteFile(name, "the extract of the last run\r\n");
  {
    tXtrClass x;
    x.UpdateAppends = true;
    ASSERT_TRUE(x.CreateFile(name, 30));
    x.RecordLength = 30;
    ASSERT_TRUE(x.LoadLayoutText(Section(30, {LayoutLine("POLICY NUMBER", 1, 10)}), "t"));
    x.RecordBuffer.replace(0, 28, std::string(28, '*'));
    x.V.PolicyKey = "POL1";
    ASSERT_TRUE(x.UpdateRecord());
    // The record has been written, yet the name still shows the old contents. A reader of that
    // name sees either the old extract or the finished new one.
    EXPECT_EQ(vttest::ReadFile(name), "the extract of the last run\r\n");
    x.CloseFile();
    EXPECT_EQ(vttest::ReadFile(name), "POL1      ******************\r\n");
  }
  size_t entries = 0;
  // Counted before the files of the second half are made, so the new extract must be the single
  // entry.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary or lock file is left";

  const std::string outside = dir / "OUTSIDE.DAT";
  vttest::WriteFile(outside, "not an extract");
  // The link points at a file with contents of its own; if the refusal came after the file was
  // opened for writing, those contents would be gone.
  std::filesystem::create_symlink(outside, dir / "LINK.XTR");
  tXtrClass y;
  EXPECT_FALSE(y.CreateFile(dir / "LINK.XTR", 30));
  EXPECT_NE(y.LastIoError.find("symbolic link"), std::string::npos) << y.LastIoError;
  EXPECT_EQ(vttest::ReadFile(outside), "not an extract");
}

// A run that halts while its new extract is still open: a normal end keeps
// the records written (as closing would), a fatal end or an abort leaves the
// name as it was; no temporary or lock file is left either way.
TEST(ExtractCreate, AHaltWithTheNewFileOpenCommitsOnlyANormalEnd) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child writes into this test's own folder
  // The old contents under the name make the two results easy to tell apart: either this text is
  // still there or the one new record has replaced it.
  const struct {
    int exitCode;
    bool committed;
  } cases[] = {{platform::kExitOk, true}, {platform::kExitFatal, false}, {platform::kExitAborted, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE("exit code " + std::to_string(c.exitCode));
    vttest::TempDir dir;
    const std::string name = dir / "NEW.XTR";
    vttest::WriteFile(name, "the extract of the last run\r\n");
    // The object is still open when Halt is called, so the commit or the clean-up has to come from
    // the halt itself. A step that fails in the child leaves through std::_Exit(9), which runs no
    // destructors or exit handlers.
    EXPECT_EXIT(
        {
          tXtrClass x;
          x.UpdateAppends = true;
          if (!x.CreateFile(name, 30)) std::_Exit(9);
          x.RecordLength = 30;
          if (!x.LoadLayoutText(Section(30, {LayoutLine("POLICY NUMBER", 1, 10)}), "t")) std::_Exit(9);
          x.RecordBuffer.replace(0, 28, std::string(28, '*'));
          x.V.PolicyKey = "POL1";
          if (!x.UpdateRecord()) std::_Exit(9);
          platform::Halt(c.exitCode);
        },
        ::testing::ExitedWithCode(c.exitCode), "");
    EXPECT_EQ(vttest::ReadFile(name),
              c.committed ? "POL1      ******************\r\n" : "the extract of the last run\r\n");
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
    // The same single name must be left after a commit and after a discard.
    EXPECT_EQ(left, std::vector<std::string>{"NEW.XTR"});
  }
}

TEST(ExtractEncode, NumberFieldsMatchThePictureFormatter) {
  tXtrClass x;
  x.RecordLength = 100;
  // Picked for their edges: signs, a digit more or less than the field holds, halves, a negative
  // value that rounds to zero, and sizes beyond 32 bits and beyond what a field can show.
  const double values[] = {0,      1,     -1,        5,       -5,          9,         10,    -10,
                           99,     100,   -99,       12345,   -12345,      999999,    1e6,   -1e6,
                           123.4,  0.5,   -0.5,      2.5,     1234.4999999, 54321.00000000001,
                           -0.001, 1e14,  123456789, 1e300,   -2147483648.0};
  for (char symbol : {'B', '#'}) {
    for (uint16_t w = 1; w <= 12; ++w) {
      // The locator is set directly, without a layout line, so that the width can run from 1 to 12
      // at place 1.
      x.Layout.Loc[FAxEX] = XtrLocator{1, w};
      const std::string mask(w, symbol);
      for (double v : values) {
        x.EncodeOverflows.clear();
        x.PutPicture(FAxEX, mask, v);
        std::string want = FormatPictureText(mask, v);
        // The formatter shows a value it cannot place by giving back the mask or a text with
        // question marks; in a record both must appear as a field full of question marks.
        if (want == mask || want.find('?') != std::string::npos) want.assign(w, '?');
        EXPECT_EQ(x.BufferBytes(1, w), want) << mask << " " << v;
      }
    }
  }
}

TEST(ExtractLayout, AnyLayoutLineKeepsReadsAndWritesInsideTheBuffer) {
  // Names made of the letters the name tests look at, any position and width:
  // decoding and encoding must stay inside the record buffer (checked by the
  // sanitizer builds) and must not change the buffer's size.
  const std::string letters = "ABCDEFGILMNOPRSTUVWXYZ0123456789_. ?";
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 40; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 60; ++i) {
      std::string name;
      const uint32_t len = 1 + next(24);
      for (uint32_t k = 0; k < len; ++k) name += letters[next(static_cast<uint32_t>(letters.size()))];
      // About one name in eight is replaced by a continuation line, which random letters would
      // hardly ever form.
      if (next(8) == 0) name = std::string(20, 'Q') + "R\xFD";
      // Positions cover 1 to 2000 and widths 0 to 255, whatever the record length, so fields often
      // begin past the record. The two descriptions bring in the trailer code and a stray comma
      // and quote.
      lines.push_back(LayoutLine(name, static_cast<int>(1 + next(2000)), static_cast<int>(next(256)),
                                 next(2) ? "X<trailer" : "7,\"d"));
    }
    // Lengths run from 2, a record of nothing but CR LF, to 2000.
    const uint16_t length = static_cast<uint16_t>(2 + next(1999));
    Loaded l(length, lines);
    std::string record(length - 2u, ' ');
    // Takes every byte value, so control characters and the bytes that mark headers can come up as
    // well.
    for (char& c : record) c = static_cast<char>(next(256));
    l.Decode(record + "\r\n");
    // A key longer than its field may be, and an amount with a sign and ten digits, press the
    // writing to its limits.
    l.x.V.PolicyKey = std::string(40, 'K');
    l.x.V.FaceAmount = -2147483647;
    l.x.EncodeValues();
    EXPECT_EQ(l.x.RecordBuffer.size(), kXtrBufferSize);
  }
}

TEST(ExtractLayout, EveryTableRowIsReachedByANameBuiltFromItsMask) {
  // A name that holds just the tested columns of a row must select that row:
  // an earlier row that took it would shadow the later one.
  auto nameOf = [](const char* mask, const char* conditions, int first) {
    // `first` is the column where the mask begins; the columns before it are filled with dashes.
    std::string name(static_cast<size_t>(first - 1), '-');
    for (const char* m = mask; *m; ++m) name += *m == '?' ? '-' : *m == '_' ? ' ' : *m;
    const size_t tested = name.size();
    name.resize(25, '-');  // untested columns hold a character no test looks for
    // Positive conditions ("17=12345") on untested columns: the set's first character.
    for (std::string c = conditions; !c.empty();) {
      const size_t sp = c.find(' ');
      const std::string token = c.substr(0, sp);
      c = sp == std::string::npos ? "" : c.substr(sp + 1);
      const size_t eq = token.find('=');
      if (eq == std::string::npos) continue;
      const size_t col = static_cast<size_t>(std::stoi(token.substr(0, eq)));
      // For "17=12345" the character 1 goes into column 17, index 16. This is done just for a
      // column the mask leaves open, so a letter the mask asks for is not overwritten. Conditions
      // without "=" are skipped, as the dashes are expected to meet them.
      if (col > tested || mask[col - 1 - static_cast<size_t>(first - 1)] == '?') name[col - 1] = token[eq + 1];
    }
    return name;
  };
  auto check = [](const std::string& name, uint16_t target, int width, const std::string& what) {
    tXtrLayoutSettings s;
    uint8_t pnw = 20;
    ApplyLayoutLine(LayoutLine(name, 7, width), s, pnw);
    // The settings start empty and positions not set are 0, so a 7 at the target proves that this
    // row took the line and no earlier one did.
    EXPECT_EQ(s.Loc[target].Position, 7) << what << " name \"" << name << "\"";
  };
  const tXtrRowTable main = MainLayoutRows();
  for (size_t i = 0; i < main.Count; ++i) {
    const tXtrLayoutRow& r = main.Rows[i];
    std::string name = nameOf(r.Mask, r.Conditions, 1);
    // A row of the main table either names a field or leads to another table; for the latter the
    // rows behind it are tested through the full name, as a real line would reach them.
    switch (r.Kind) {
      case kGroupTable: {
        const tXtrRowTable g = GroupLayoutRows(static_cast<XtrGroup>(r.Target));
        for (size_t k = 0; k < g.Count; ++k) {
          std::string gname = nameOf(g.Rows[k].Mask, g.Rows[k].Conditions, 1);
          uint16_t target = g.Rows[k].Target;
          // The month stands in columns 10 and 11, so writing 12 there must lead to the twelfth
          // entry of the group.
          if (g.Rows[k].Kind == kMonthlyAmount) {
            gname.replace(9, 2, "12");
            target = GroupField(kGroupMV, 12);
          }
          check(gname, target, 3, g.Rows[k].Mask);
        }
        break;
      }
      case kCoverageGroup:
      case kUserGroup: {
        const int cg = r.Kind == kUserGroup ? static_cast<int>(kCovUSR1) : static_cast<int>(r.Target);
        // The column where the coverage part of the name starts depends on the group: 11 for the
        // user groups, 7 for W and 4 for the others, as in "US-R-----6P", "W-----AL" and "CI-PL".
        const int first = r.Kind == kUserGroup ? 11 : cg == kCovW ? 7 : 4;
        const tXtrRowTable c = CoverageLayoutRows();
        for (size_t k = 0; k < c.Count; ++k) {
          std::string cname = name;
          // The group's own letters stay in front of that column, and the rest of the 25 is
          // replaced by the name of the coverage row, cut to the room left.
          cname.replace(static_cast<size_t>(first - 1), 25 - static_cast<size_t>(first - 1),
                        nameOf(c.Rows[k].Mask, "", 1).substr(0, 25 - static_cast<size_t>(first - 1)));
          check(cname, CoverageField(cg, static_cast<XtrCoverageElement>(c.Rows[k].Target)), 3,
                std::string(r.Mask) + "+" + c.Rows[k].Mask);
        }
        break;
      }
      case kCodeField:
        // Column 18 holds the number of the code field, so 4 there must select CodeField4.
        name[17] = '4';
        check(name, CodeField4, 1, r.Mask);
        break;
      case kTextPart:
        // For the text parts the number stands one column further, in 19.
        name[18] = '8';
        check(name, TextPart8, 3, r.Mask);
        break;
      default:
        // Rows of the kind kWidthOne accept a line of width 1, so they are given that; the rest
        // get 3.
        check(name, r.Target, r.Kind == kWidthOne ? 1 : 3, r.Mask);
        break;
    }
  }
}
