// The statement maker of the demo: its files are read back with the suite's
// own readers (record counts, a policy number and an insured's name), and
// its command line is checked.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::TempDir;
namespace fs = std::filesystem;

// Runs the statement maker with the given arguments and leaves the exit code to the caller,
// because the refusal test expects runs that fail.
RunResult Make(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {BinPath("vtmkstatements")};
  argv.insert(argv.end(), args.begin(), args.end());
  return vttest::Run(argv);
}

// The record readers run inside this process and take their interface and options from globals, so
// both are set afresh before each test. The unattended interface keeps a reader's question from
// waiting for a person, and the new options drop whatever an earlier test left. DataPath ends in a
// slash, and the tests then open the files by bare name.
class VtMkStatements : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    SOAOptions = tSOAOptions{};
    SOAOptions.DataPath = dir.path() + "/";
  }
  TempDir dir;
};

// Records of each kind (header, insured, detail, trailer) read to the end.
template <class Container>
std::vector<int> CountKinds(Container& soa) {
  // The index is the record kind: header 0, insured 1, detail 2, trailer 3. The fifth slot is
  // expected to stay 0, as the loop stops at Other before counting it.
  std::vector<int> counts(5, 0);
  counts[soa.LastRecordType]++;  // the second record, read by the open
  // The limit ends the loop even if a reader never reports Other.
  for (int guard = 0; guard < 1000; ++guard) {
    const tSOARecordKind kind = soa.ReadNextRecord();
    if (kind == tSOARecordKind::Other) break;
    counts[SOAIndexOf(kind)]++;
  }
  // The header was read by the open, before this function started, so its count is set here
  // instead of being counted.
  counts[0] = 1;
  return counts;
}

TEST_F(VtMkStatements, FilesReadBackWithTheSuitesReaders) {
  // One run for April 2015 also writes the transactions of the month before, in the older format
  // version.
  RunResult r = Make({dir.path(), "0415"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* name : {"n7TX0415.vtx", "n7TX0315.vtx", "n7VL0415.vtx", "EXTRACT.cnf", "EKRE01IN.XTR"})
    EXPECT_TRUE(fs::exists(dir / name)) << name;

  struct tCase {
    const char* name;
    int version;
    int length;
    int32_t runDate;
  };
  // Version 2 records are 275 bytes long and version 1 records 272; the run date is the last day
  // of the month in the file name.
  const tCase cases[] = {{"n7TX0415.vtx", 2, 275, 20150430}, {"n7TX0315.vtx", 1, 272, 20150331}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    tN7SOATXClass tx;
    tx.OpenTXFiles(false, true, 0, c.name);
    EXPECT_EQ(int(tx.Kind), kSOABinaryTransaction);
    EXPECT_EQ(tx.T1->Data.FormatVersion, c.version);
    EXPECT_EQ(tx.RecordLength(), c.length);
    EXPECT_EQ(tx.T1->Data.RunDate, c.runDate);
    EXPECT_EQ(tx.T1->Data.ReinsurerCode, "RE");
    // The open has already read on to the first insured, which is why T2 can be checked before any
    // ReadNextRecord.
    ASSERT_EQ(tx.LastRecordType, 1);
    EXPECT_EQ(TrimRightBlanks(tx.T2->Data.PolicyNumber), "DM00001001");
    EXPECT_EQ(TrimRightBlanks(tx.T2->Data.Name.LastName), "VAN DYKE");
    EXPECT_EQ(TrimRightBlanks(tx.T2->Data.Name.FirstName), "MARY");
    // Counting reads to the end of the file, so the checks of the first insured must come before
    // it and the check of the trailer T9 after it.
    const std::vector<int> counts = CountKinds(tx);
    EXPECT_EQ(counts, (std::vector<int>{1, 4, 6, 1, 0}));
    EXPECT_EQ(tx.T9->Data.RecordCount, 11);  // the records before the trailer
    // The records follow each other without separators: 1 + 4 + 6 + 1 = 12 records, so 3300 bytes
    // at length 275 and 3264 at 272.
    EXPECT_EQ(ReadFile(dir / c.name).size(), size_t(12 * c.length));
  }

  tN7SOAVLClass vl;
  vl.OpenVLFiles(false, true, 0, "n7VL0415.vtx");
  EXPECT_EQ(int(vl.Kind), kSOABinaryValuation);
  EXPECT_EQ(vl.V1->Data.FormatVersion, 2);
  EXPECT_EQ(vl.V1->Data.ValuationDate, 20150430);
  ASSERT_EQ(vl.LastRecordType, 1);
  EXPECT_EQ(TrimRightBlanks(vl.V2->Data.PolicyNumber), "DM00001001");
  EXPECT_EQ(TrimRightBlanks(vl.V2->Data.Name.LastName), "VAN DYKE");
  EXPECT_EQ(CountKinds(vl), (std::vector<int>{1, 4, 4, 1, 0}));
  // This trailer counts itself, 1 + 4 + 4 + 1 = 10, while the transaction trailer above leaves
  // itself out.
  EXPECT_EQ(vl.V9->Data.RecordCount, 10);

  // The in-force extract: sorted keys, names where the layout puts them.
  tXtrClass x;
  ASSERT_TRUE(x.OpenFile(dir / "EKRE01IN.XTR", false, false));
  ASSERT_EQ(x.RecordLength, 100);
  ASSERT_TRUE(x.LoadLayoutText(ReadFile(dir / "EXTRACT.cnf"), "EXTRACT.cnf"));
  ASSERT_EQ(x.RecordCount, 4);
  std::vector<std::string> keys;
  // Records are numbered from 0, so the four are 0 to 3, and SeekRecord has to come before each
  // ReadRecord.
  for (int32_t n = 0; n < x.RecordCount; ++n) {
    x.SeekRecord(n);
    ASSERT_TRUE(x.ReadRecord());
    // The 13 characters are the ten of the policy number and three more digits: "DM00001001" and
    // "010".
    keys.push_back(x.GetChars(POxxxx_, 13));
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"DM00001001010", "DM00001002010", "DM00001003021", "DM00001004010"}));
  // The loop ended on the last record; the names checked below belong to the first.
  x.SeekRecord(0);
  ASSERT_TRUE(x.ReadRecord());
  EXPECT_EQ(x.GetText(TextPart6), "VAN DYKE");
  EXPECT_EQ(x.GetText(TextPart1), "MARY");
  EXPECT_EQ(x.GetText(TextPart2), "ANN");
  x.CloseFile();
}

// The month before 0116 is 1215, so the year must step back with the month, and the run date
// becomes 20151231.
TEST_F(VtMkStatements, JanuaryTakesDecemberOfTheYearBefore) {
  RunResult r = Make({dir.path(), "0116"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "n7TX0116.vtx"));
  EXPECT_TRUE(fs::exists(dir / "n7TX1215.vtx"));
  EXPECT_TRUE(fs::exists(dir / "n7VL0116.vtx"));
  tN7SOATXClass tx;
  tx.OpenTXFiles(false, true, 0, "n7TX1215.vtx");
  EXPECT_EQ(tx.T1->Data.RunDate, 20151231);
}

// The files converted by vtre16 in a company tree, as the demo runs it: the
// insureds' names from the extract stand in the filler of the text records.
TEST(VtMkStatementsConversion, Vtre16ConvertsTheFilesWithTheInsuredsNames) {
  TempDir dir;
  vttest::WriteFile(dir / "company.txt",
                    "systemcode DM\ncf DEMO\n  flag 81.0 1\n  datapath data/??\nend\n"
                    "company 01 Demo Life Insurance Company\nend\n");
  RunResult r = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", dir / "tree"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string data = dir / "tree/data/01";
  // No month is given here; the file names expected below show that the maker then takes 0415.
  r = Make({data});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({BinPath("vtre16"), "DEM", "01", "DEMO", "A", "-X"},
                  {{"VT_CLOCK", "20240315103000"},
                   {"DISPLAY", ""},
                   {"WAYLAND_DISPLAY", ""},
                   {"VT_UI_SCRIPT", ""},
                   {"QT_QPA_PLATFORM", "offscreen"},
                   {"XDG_RUNTIME_DIR", dir.path()}},
                  dir / "tree");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  struct tCase {
    const char* name;
    size_t length;
    size_t records;
    const char* insured;  // the name in the filler at the end of the second record
  };
  // The converted records have a fixed length and no line ends, so 12 records of 500 make 6000
  // characters and 10 of 400 make 4000. The size is asserted first because the slicing below
  // relies on it.
  const tCase cases[] = {{"n7TX0415.soa", 500, 12, "VAN DYKE       MARY        ANN"},
                         {"n7TX0315.soa", 500, 12, "VAN DYKE       MARY        ANN"},
                         {"n7VL0415.soa", 400, 10, "VAN DYKE       "}};
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ReadFile(data + "/" + c.name);
    ASSERT_EQ(text.size(), c.length * c.records);
    // Skips the header: the second record starts one record length into the text.
    const std::string second = text.substr(c.length, c.length);
    EXPECT_EQ(second.substr(0, 12), std::string(second[0] == 'T' ? "T2" : "V2") + "DM00001001");
    // The search runs from the end, so a name standing in an earlier field as well does not hide
    // the one in the filler.
    const size_t at = second.rfind(c.insured);
    ASSERT_NE(at, std::string::npos) << second;
    EXPECT_GT(at, 300u) << "not in the filler: " << second;
    // Every insured record carries its name from the extract in the filler.
    std::vector<std::string> named;
    for (size_t n = 0; n < c.records; ++n) {
      const std::string record = text.substr(n * c.length, c.length);
      // The second character is the record kind, and only the insured records, T2 or V2, are
      // looked at.
      if (record[1] != '2') continue;
      // Cutting off the first 300 characters keeps a name in the earlier fields from counting. The
      // list then shows that each name appears once and in file order.
      std::string tail = record.substr(300);
      for (const char* last : {"VAN DYKE", "OKAFOR", "MARQUEZ", "LINDQVIST"})
        if (tail.find(last) != std::string::npos) named.push_back(last);
    }
    EXPECT_EQ(named, (std::vector<std::string>{"VAN DYKE", "OKAFOR", "MARQUEZ", "LINDQVIST"}));
  }
}

TEST_F(VtMkStatements, BadCommandLinesAndFoldersAreRefused) {
  struct tCase {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  };
  const std::string missing = dir / "no-such-folder";
  // "415" and "04x5" fail on their form; "1315" and "0015" have four digits and fail only on the
  // month, which the message gives as a number, so 00 reads as 0.
  const tCase cases[] = {
      {{}, 4, "usage: vtmkstatements"},
      {{dir.path(), "0415", "extra"}, 4, "usage: vtmkstatements"},
      {{dir.path(), "415"}, 4, "four digits mmyy"},
      {{dir.path(), "04x5"}, 4, "four digits mmyy"},
      {{dir.path(), "1315"}, 4, "no month 13"},
      {{dir.path(), "0015"}, 4, "no month 0"},
      {{missing}, 4, "no such folder"},
  };
  for (const tCase& c : cases) {
    RunResult r = Make(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // Checked after all the cases: no refused run may create the missing folder or leave a file in
  // the existing one.
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
