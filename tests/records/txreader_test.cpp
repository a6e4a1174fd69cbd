// The transaction database reader: file names, the header checks of an
// opened data file (version 0 by its date, the old key layout, lengths
// beyond the buffer), the key file found beside the data file, positioning,
// a file holding only an X9, and records of no known kind.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/engineview.h"
#include "files/polist.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/txwriter.h"
#include "support/test_util.h"

namespace {

// Each test writes a small transaction database into its own temporary directory, then opens it
// through the global N7TX or a file object of its own and checks what comes back. The fixture
// first sets the globals that writer and reader both depend on: the file name template, the
// database version and the data path. Tests then rename, cut or patch the closed files to reach
// one particular branch of the opening or reading code. Lines sent to the message hook gather in
// g_screen, so a test can also check that a warning did or did not appear.
std::vector<std::string> g_screen;
void CaptureScreen(const std::string& line) { g_screen.push_back(line); }

// The settings live in globals that outlast a test, so SetUp assigns them afresh each time and
// TearDown closes N7TX and takes the hook out again.
class TXReader : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string savedTemporary;

  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    savedTemporary = TemporaryDirectory;
    TemporaryDirectory = dir.path() + "/";  // the file trace goes there
    ProgramInfo.ProgramCode = "vtRE01  ";
    ProgramInfo.Version = "D.45a";
    UserCode = "ABC";
    CF.Calc = tCFCalculatedType{};
    // Version 4 gives records of 244 bytes; the byte offsets and file sizes in the tests below
    // rest on that length.
    CF.Calc.TXDatabaseVersion = 4;
    CF.Used = tCFUsedType{};
    CF.Used.Text[kCFUsedDataPath] = dir.path() + "/";
    // With the date 20150331 this template gives N7TX0315.VTX, the name the tests open directly.
    // The hex escape ends at the first dash, since a dash is no hex digit.
    CF.Used.Text[6] = "N\xFD--MMYY.VTX";
    CF.Record.assign(kCFRecordLength, ' ');
    CompanySetUp.CedingCompanyCode = "ZZ";
    PO.Header.Version = "015a";
    Xtr.PolicyNumberWidth = 25;
    ErrorObject.Close();
    ErrorObject.IsEnabled = true;
    MessageOptions.CFDataPath = dir.path() + "/";
    RunWindowMessageHook = CaptureScreen;
    // Cleared last, so tests that count messages see only their own.
    g_screen.clear();
  }

  void TearDown() override {
    TemporaryDirectory = savedTemporary;
    N7TX.CloseFiles();
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    RunWindowMessageHook = nullptr;
  }

  // A database of an X1, one X2 per insured name and an X9, with its key
  // file copied to "M$TX.Key".
  void WriteDatabase(const std::vector<std::string>& insureds) {
    ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
    tTXBlocks blocks;
    for (const std::string& name : insureds) {
      tTXInsuredView v;
      v.PolicyNumber = "POL0000001";
      v.LastName = name;
      // The list is replaced and not added to, so each call writes exactly one X2; all of them
      // share one policy number.
      blocks.TXPolicy.Insureds = {v};
      N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 0);
    }
    N7TX.WriteX9();
    // Closed before the copy, so that the key file is complete on disk. The writer's T$TX.Key
    // stays in place beside the copy, and one test renames it later.
    N7TX.CloseFiles();
    vttest::WriteFile(dir / "M$TX.Key", vttest::ReadFile(dir / "T$TX.Key"));
  }
};

TEST_F(TXReader, FileNamesFromTheTemplate) {
  struct Case {
    std::string templ;
    bool usesTemplate;
    int32_t date;
    std::string expected;
  };
  // Only the first pair of dashes becomes TX and only the first MMYY becomes the date, as the last
  // row shows. Date 0 gives four question marks, blanks around the template are dropped, and the
  // star becomes vtx only when the template flag is set.
  for (const Case& c : std::vector<Case>{{"N\xFD--MMYY.VTX", true, 20150331, "N7TX0315.VTX"},
                                         {"N\xFD--MMYY.VTX", true, 0, "N7TX????.VTX"},
                                         {"  *--MMYY.VTX  ", true, 20151231, "vtxTX1215.VTX"},
                                         {"*--MMYY.VTX", false, 20151231, "*TX1215.VTX"},
                                         {"N\xFD----MMYYMMYY", true, 20150331, "N7TX--0315MMYY"}}) {
    CF.Used.Text[6] = c.templ;
    EXPECT_EQ(N7TX.MakeFileName(c.usesTemplate, c.date), c.expected) << c.templ;
  }
}

TEST_F(TXReader, ReadsBackWhatTheWriterWrote) {
  WriteDatabase({"ONE", "TWO"});
  // Opening this way has already read past the X1 to the first X2, so ONE is there before any
  // ReadNextRecord. OpenExisting stops earlier and leaves the first X2 to be read.
  ASSERT_TRUE(N7TX.OpenTXFiles(false, true, 0));
  EXPECT_EQ(N7TX.CurrentFileName, "N7TX0315.VTX");
  EXPECT_EQ(N7TX.RecordKind, tTXRecordKind::X2);
  EXPECT_EQ(N7TX.X2.V.LastName, "ONE");
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X2);
  EXPECT_EQ(N7TX.X2.V.LastName, "TWO");
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X9);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::None);
  // Positioning: the record count sets the end flag; record 1 reads again.
  N7TX.SeekRecord(4);
  EXPECT_TRUE(N7TX.DataFile->EndOfFile);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::None);
  N7TX.SeekRecord(1);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X2);
  EXPECT_EQ(N7TX.X2.V.LastName, "ONE");
  // The last read left the position at TWO; ReadLastRecord goes straight to the X9, whose first
  // byte is I.
  EXPECT_EQ(N7TX.ReadLastRecord(), tTXRecordKind::X9);
  EXPECT_EQ(N7TX.Raw[0], 'I');
}

TEST_F(TXReader, TheKeyFileIsFoundBesideTheDataFile) {
  WriteDatabase({"ONE"});
  std::filesystem::remove(dir / "M$TX.Key");
  std::filesystem::rename(dir / "T$TX.Key", dir / "M$TX.KEY");
  N7TX.CloseFiles();
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  ASSERT_TRUE(N7TX.Opened);
  ASSERT_TRUE(N7TX.KeyFile->IsOpen());
  EXPECT_EQ(N7TX.KeyFile->Name, dir / "M$TX.KEY");
  // False here does not mean that nothing was read: the definition record fills FileDef but is not
  // a key.
  EXPECT_FALSE(N7TX.ReadNextKey());  // the definition record
  EXPECT_EQ(N7TX.FileDef->V.ReportDate, 20150331);
  N7TX.CloseFiles();
  // The name with month and year comes first.
  vttest::WriteFile(dir / "M$TX0315.KEY", vttest::ReadFile(dir / "M$TX.KEY"));
  // Both key files now exist, so the name found shows which one is preferred.
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  EXPECT_EQ(N7TX.KeyFile->Name, dir / "M$TX0315.KEY");
}

TEST_F(TXReader, HistoryFolderIsTried) {
  WriteDatabase({"ONE"});
  std::filesystem::create_directory(dir / "History");
  std::filesystem::rename(dir / "N7TX0315.VTX", dir / "History/N7TX0315.VTX");
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  EXPECT_TRUE(N7TX.Opened);
  // FileName follows the file to the place where it was found, not the path that was asked for.
  EXPECT_EQ(N7TX.FileName, dir / "History/N7TX0315.VTX");
}

TEST_F(TXReader, OldPolicyFilesMakeVersionZeroDatabases) {
  PO.Header.Version = "014a";
  WriteDatabase({"ONE", "TWO"});
  // Four records of 100 bytes: the X1, two X2 and the X9.
  EXPECT_EQ(vttest::ReadFile(dir / "N7TX0315.VTX").size(), 4u * 100u);
  EXPECT_EQ(vttest::ReadFile(dir / "T$TX.Key").size(), 39u);
  // The policy version and the database version are both set back to the newer values, so the 0
  // expected below can come only from the files.
  PO.Header.Version = "015a";
  // Read through the old key file: version 0, records of 100 bytes.
  CF.Calc.TXDatabaseVersion = 4;
  ASSERT_TRUE(N7TX.OpenTXFiles(false, true, 0));
  EXPECT_EQ(N7TX.X1.Version, 0);
  EXPECT_EQ(N7TX.DataFile->RecordSize, 100);
  EXPECT_EQ(CF.Calc.TXDatabaseVersion, 0);
  EXPECT_EQ(N7TX.X2.V.LastName, "ONE");
  EXPECT_EQ(N7TX.X2.V.Fraction, 0.0);  // its last two bytes lie past the record
  N7TX.CloseFiles();
  // Without a key file the date after the type marks version 0.
  std::filesystem::remove(dir / "M$TX.Key");
  std::filesystem::remove(dir / "T$TX.Key");
  // The previous open wrote 0 into this global, so it is set to 4 again before the second way of
  // finding the version is tried.
  CF.Calc.TXDatabaseVersion = 4;
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  EXPECT_TRUE(N7TX.Opened);
  EXPECT_EQ(N7TX.X1.Version, 0);
  EXPECT_EQ(N7TX.X1.V.ReportDate, 20150331);
  EXPECT_EQ(N7TX.DataFile->RecordSize, 100);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X2);
  EXPECT_EQ(N7TX.X2.V.LastName, "ONE");
}

TEST_F(TXReader, AFileHoldingOnlyAnX9StaysClosed) {
  std::string x9(100, '\0');
  x9[0] = 'I';
  vttest::WriteFile(dir / "N7TX0315.VTX", x9);
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  EXPECT_FALSE(N7TX.Opened);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::None);
  EXPECT_EQ(N7TX.ReadLastRecord(), tTXRecordKind::None);
  // The X9 must not be left in the buffer either, neither by the failed open nor by the two reads.
  EXPECT_NE(N7TX.Raw[0], 'I');
}

TEST_F(TXReader, RecordsOfNoKnownKindAreNotUnpacked) {
  WriteDatabase({"ONE"});
  std::string bytes = vttest::ReadFile(dir / "N7TX0315.VTX");
  // The X1 fills bytes 0 to 243, so byte 244 is the kind byte of the only X2.
  bytes[244] = 'Z';
  vttest::WriteFile(dir / "N7TX0315.VTX", bytes);
  N7TX.X2.V.LastName = "BEFORE";
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::Unknown);
  EXPECT_EQ(N7TX.X2.V.LastName, "BEFORE");
  // The unknown record is still consumed: the next read moves on to the X9 and does not meet it
  // again.
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X9);
}

TEST_F(TXReader, SeekingPastTheEndWarnsAndStaysAtTheEnd) {
  WriteDatabase({"ONE"});
  tN7TXFileClass file;
  ASSERT_TRUE(file.Open(dir / "N7TX0315.VTX", 244, true));
  file.SeekRecord(9);
  EXPECT_TRUE(file.EndOfFile);
  // The file holds X1, X2 and X9, 3 * 244 = 732 bytes, so a seek to 9 is held at 3, the position
  // just after the last record.
  EXPECT_EQ(file.Position(), 3);
  ASSERT_EQ(g_screen.size(), 1u);
  EXPECT_NE(g_screen[0].find("Seeking:9 FileSize=732"), std::string::npos);
  std::string record(244, '\0');
  EXPECT_FALSE(file.ReadRecord(record.data()));
}

TEST_F(TXReader, ALastRecordCutShortIsAnInputError) {
  WriteDatabase({"ONE"});
  std::string bytes = vttest::ReadFile(dir / "N7TX0315.VTX");
  // 732 - 10 = 722 bytes: two whole records take 488, and 234 bytes of the X9 remain. The open
  // uses the X1, the first read gets the X2, and the second meets the short part.
  bytes.resize(bytes.size() - 10);
  vttest::WriteFile(dir / "N7TX0315.VTX", bytes);
  N7TX.OpenExisting(dir / "N7TX0315.VTX", true);
  ASSERT_TRUE(N7TX.Opened);
  EXPECT_EQ(N7TX.ReadNextRecord(), tTXRecordKind::X2);
  EXPECT_THROW(N7TX.ReadNextRecord(), tTXIOError);  // 2 whole records and a part
}

// Records gathered in memory give the file the bytes the same writes give
// it one by one: appended at the end, written again inside what waits, after
// a cut, and after a part was written out.
TEST_F(TXReader, GatheredWritesGiveTheBytesOfWritesOneByOne) {
  struct tStep {
    char op;         // 'w' write the record at the position, 's' seek, 't' cut, 'f' flush
    int64_t record;  // for 's' and 't'
    char fill;       // for 'w': the record's bytes
  };
  struct tCase {
    const char* what;
    std::vector<tStep> steps;
  };
  // Writes start at the current position and move it on. In "two inside over the end", a and b are
  // written, the seek goes back to 1, x replaces b, and y and z extend the file: a x y z. In the
  // last case x lands in a part already flushed while c still waits, giving x b c d.
  const std::vector<tCase> cases = {
      {"appended only", {{'w', 0, 'a'}, {'w', 0, 'b'}, {'w', 0, 'c'}}},
      {"the last written again", {{'w', 0, 'a'}, {'w', 0, 'b'}, {'s', 1, 0}, {'w', 0, 'x'}, {'w', 0, 'c'}}},
      {"one inside written again, then the end",
       {{'w', 0, 'a'}, {'w', 0, 'b'}, {'w', 0, 'c'}, {'s', 0, 0}, {'w', 0, 'x'}, {'s', 3, 0}, {'w', 0, 'd'}}},
      {"two inside over the end",
       {{'w', 0, 'a'}, {'w', 0, 'b'}, {'s', 1, 0}, {'w', 0, 'x'}, {'w', 0, 'y'}, {'w', 0, 'z'}}},
      {"cut, then appended", {{'w', 0, 'a'}, {'w', 0, 'b'}, {'w', 0, 'c'}, {'t', 1, 0}, {'w', 0, 'd'}}},
      {"flushed, then written again before and after",
       {{'w', 0, 'a'}, {'w', 0, 'b'}, {'f', 0, 0}, {'w', 0, 'c'}, {'s', 0, 0}, {'w', 0, 'x'}, {'s', 3, 0},
        {'w', 0, 'd'}}},
  };
  constexpr uint16_t kSize = 40;
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes[2];
    // Pass 0 writes directly and is the reference; pass 1 runs the same steps with gathering on,
    // into a file of its own.
    for (int gathered = 0; gathered < 2; ++gathered) {
      const std::string path = dir / ("G" + std::to_string(gathered) + ".VTX");
      tN7TXFileClass file;
      ASSERT_TRUE(file.Create(path, kSize));
      if (gathered) file.GatherWrites();
      for (const tStep& step : c.steps) {
        if (step.op == 'w') {
          const std::string record(kSize, step.fill);
          file.WriteRecord(record.data());
        } else if (step.op == 's') {
          file.SeekRecord(step.record);
        } else if (step.op == 't') {
          ASSERT_TRUE(file.Truncate(step.record));
        } else {
          file.Flush();
        }
      }
      // The file is read back only after Close, because gathered records may still be waiting in
      // memory until then.
      file.Close();
      bytes[gathered] = vttest::ReadFile(path);
    }
    EXPECT_EQ(bytes[1], bytes[0]);
    // Two empty files would also compare equal, so the reference must hold something.
    EXPECT_FALSE(bytes[0].empty());
  }
  // No seek in the table passes the end: record 3 of a file with three records is the end itself
  // and gives no warning.
  EXPECT_TRUE(g_screen.empty());
}

using TXReaderDeath = TXReader;

TEST_F(TXReaderDeath, RecordLengthsBeyondTheBufferAreRefused) {
  std::string header(600, '\0');
  header[0] = 'A';
  header[1] = 1;
  // The record length is stored low byte first: 600 is 2 * 256 + 88, so byte 3 holds 88 and byte 4
  // holds 2. The file really is 600 bytes long, so it is not refused for being shorter than its
  // stated length.
  header[3] = static_cast<char>(600 & 0xFF);
  header[4] = static_cast<char>(600 >> 8);
  vttest::WriteFile(dir / "N7TX0315.VTX", header);
  EXPECT_EXIT(N7TX.OpenExisting(dir / "N7TX0315.VTX", true), ::testing::ExitedWithCode(1),
              "is not a valid TX database");
}

TEST_F(TXReaderDeath, MissingFilesAreFatal) {
  // EXPECT_EXIT runs its statement in a child process, so the exit of the first call does not keep
  // the second from being checked.
  EXPECT_EXIT(N7TX.OpenExisting(dir / "N7TX0315.VTX", true), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(N7TX.OpenTXFiles(false, true, 0), ::testing::ExitedWithCode(1), "");
}

}  // namespace
