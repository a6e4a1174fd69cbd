// The month journal on a small company folder: its state file as written,
// byte for byte, and read back; the before-images put back in place (the
// files keep their identity), a log cut back and one that was not there
// removed; a replace that would lose a change refused; state files that
// make no sense refused with the line that does not.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "files/monthjournal.h"
#include "platform/paths.h"
#include "support/test_util.h"

namespace {

namespace fs = std::filesystem;

ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class MonthJournalFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    vttest::WriteFile(dir / "PO", "policies of January");
    vttest::WriteFile(dir / "X.XTR", "the extract\r\n");
    fs::create_directory(dir / "Archive");
    vttest::WriteFile(dir / "Archive/PO.vta", "12345");
  }
  std::vector<tJournalFile> Files() const {
    return {{tJournalKind::Copy, dir / "PO"},
            {tJournalKind::Input, dir / "X.XTR"},
            {tJournalKind::Log, dir / "Archive/PO.vta"},
            {tJournalKind::Log, dir / "Archive/RI.vta"}};
  }
  std::string State() const { return vttest::ReadFile(dir / "MonthJournal/MONTH.JNL"); }
  vttest::TempDir dir;
};

TEST_F(MonthJournalFiles, TheStateFileAsWrittenAndReadBack) {
  tMonthJournal journal(dir.path());
  std::string problem;
  ASSERT_TRUE(journal.Begin(20240131, Files(), problem)) << problem;
  EXPECT_EQ(State(),
            "MONTH JOURNAL 1\r\nMONTH 202401\r\nDATE 20240131\r\nSTATE OPEN\r\nGENERATION 1\r\n"
            "COPY 19 1.1.PO PO\r\nINPUT 13 1.2.X.XTR X.XTR\r\nLOG 5 Archive/PO.vta\r\nLOG -1 Archive/RI.vta\r\n");
  EXPECT_EQ(vttest::ReadFile(dir / "MonthJournal/1.1.PO"), "policies of January");
  EXPECT_EQ(vttest::ReadFile(dir / "MonthJournal/1.2.X.XTR"), "the extract\r\n");

  ASSERT_TRUE(journal.MarkDone({}, problem)) << problem;
  const std::string done = State();
  EXPECT_NE(done.find("STATE DONE\r\n"), std::string::npos) << done;
  EXPECT_NE(done.find("\r\nAFTER 19 "), std::string::npos) << done;
  EXPECT_NE(done.find(" Archive/PO.vta\r\nAFTER -1 -1 Archive/RI.vta\r\n"), std::string::npos) << done;

  tMonthJournal again(dir.path());
  ASSERT_TRUE(again.Load(problem)) << problem;
  EXPECT_EQ(again.State(), tMonthState::Done);
  EXPECT_EQ(again.Date(), 20240131);
  ASSERT_EQ(again.Files().size(), 4u);
  EXPECT_EQ(again.Files()[1].Name, "X.XTR");
  EXPECT_EQ(again.Files()[1].CopyName, "1.2.X.XTR");
  EXPECT_EQ(again.Files()[3].Size, -1);
  // The next month's copies take new names; the old ones go once it is open.
  ASSERT_TRUE(again.Begin(20240229, Files(), problem)) << problem;
  EXPECT_EQ(platform::ListDirectory(dir / "MonthJournal"),
            (std::vector<std::string>{"2.1.PO", "2.2.X.XTR", "MONTH.JNL"}));
}

// A file whose before-image cannot be kept (here: missing) stops the month
// before it is open: the copies made before it go unnamed, no temporary
// file stays, and the last month's state and copies are as they were.
TEST_F(MonthJournalFiles, ABeforeImageThatCannotBeKeptLeavesTheJournalAsItWas) {
  tMonthJournal journal(dir.path());
  std::string problem;
  ASSERT_TRUE(journal.Begin(20240131, Files(), problem)) << problem;
  ASSERT_TRUE(journal.MarkDone({}, problem)) << problem;
  const std::string state = State();
  std::vector<tJournalFile> files = Files();
  files.insert(files.begin() + 1, {tJournalKind::Copy, dir / "RI"});
  EXPECT_FALSE(journal.Begin(20240229, files, problem));
  EXPECT_NE(problem.find("The before-image of RI cannot be kept"), std::string::npos) << problem;
  EXPECT_EQ(State(), state);
  EXPECT_EQ(platform::ListDirectory(dir / "MonthJournal"),
            (std::vector<std::string>{"1.1.PO", "1.2.X.XTR", "MONTH.JNL"}));
}

// The files as the stopped run left them go back to their before-images in
// place; the log is cut back, the log that was not there goes.
TEST_F(MonthJournalFiles, AnOpenMonthIsPutBackInPlace) {
  tMonthJournal journal(dir.path());
  std::string problem;
  ASSERT_TRUE(journal.Begin(20240131, Files(), problem)) << problem;
  const ino_t po = Inode(dir / "PO");
  vttest::WriteFile(dir / "PO", "policies half way through February, longer");
  vttest::WriteFile(dir / "X.XTR", "the extract\r\n");
  vttest::WriteFile(dir / "Archive/PO.vta", "1234567890");
  vttest::WriteFile(dir / "Archive/RI.vta", "new");

  tMonthJournal again(dir.path());
  ASSERT_TRUE(again.Load(problem)) << problem;
  EXPECT_EQ(again.Decide(20240131, false, false).Start, tMonthStart::PutBack);
  std::vector<std::string> kept;
  ASSERT_TRUE(again.PutBack(false, kept, problem)) << problem;
  EXPECT_TRUE(kept.empty());
  EXPECT_EQ(vttest::ReadFile(dir / "PO"), "policies of January");
  EXPECT_EQ(Inode(dir / "PO"), po);
  EXPECT_EQ(vttest::ReadFile(dir / "Archive/PO.vta"), "12345");
  EXPECT_FALSE(vttest::Exists(dir / "Archive/RI.vta"));
}

// A finished month: replaced from its before-images while its files are as
// the run left them; an input sent again is kept; a file the month keeps
// that was written since stops the replace before anything is written.
TEST_F(MonthJournalFiles, AFinishedMonthIsReplacedOnlyWhenNothingWasChangedSince) {
  tMonthJournal journal(dir.path());
  std::string problem;
  ASSERT_TRUE(journal.Begin(20240131, Files(), problem)) << problem;
  vttest::WriteFile(dir / "PO", "policies after January");
  ASSERT_TRUE(journal.MarkDone({}, problem)) << problem;

  vttest::WriteFile(dir / "X.XTR", "the extract sent again\r\n");
  tMonthJournal replace(dir.path());
  ASSERT_TRUE(replace.Load(problem)) << problem;
  EXPECT_EQ(replace.Decide(20240131, true, false).Start, tMonthStart::Replace);
  std::vector<std::string> kept;
  ASSERT_TRUE(replace.PutBack(true, kept, problem)) << problem;
  EXPECT_EQ(kept, std::vector<std::string>{"X.XTR"});
  EXPECT_EQ(vttest::ReadFile(dir / "PO"), "policies of January");
  EXPECT_EQ(vttest::ReadFile(dir / "X.XTR"), "the extract sent again\r\n");
  EXPECT_EQ(replace.State(), tMonthState::Open);

  ASSERT_TRUE(replace.MarkDone({}, problem)) << problem;
  vttest::WriteFile(dir / "PO", "policies of January, one record changed");
  tMonthJournal refused(dir.path());
  ASSERT_TRUE(refused.Load(problem)) << problem;
  const std::string state = State();
  EXPECT_FALSE(refused.PutBack(true, kept, problem));
  EXPECT_EQ(problem, "PO was changed after the run of January 2024; replacing the month would lose that change. "
                     "Nothing is changed");
  EXPECT_EQ(vttest::ReadFile(dir / "PO"), "policies of January, one record changed");
  EXPECT_EQ(State(), state);
}

TEST_F(MonthJournalFiles, AStateFileThatMakesNoSenseIsRefused) {
  const std::string good = "MONTH JOURNAL 1\r\nMONTH 202401\r\nDATE 20240131\r\nSTATE OPEN\r\nGENERATION 1\r\n";
  struct tCase {
    const char* what;
    std::string text;
    std::string problem;
  } cases[] = {
      {"another first line", "MONTH JOURNAL 2\r\n", "Line 1 of the month journal"},
      {"an unknown state", "MONTH JOURNAL 1\r\nSTATE HALF\r\n", "Line 2 of the month journal"},
      {"a copy in a folder", good + "COPY 19 ../PO PO\r\n", "Line 6 of the month journal"},
      {"a copy of no size", good + "COPY -1 1.1.PO PO\r\n", "Line 6 of the month journal"},
      {"a size past 64 bits", good + "COPY 99999999999999999999 1.1.PO PO\r\n", "Line 6 of the month journal"},
      {"an after line of no file", good + "AFTER 1 2 RI\r\n", "Line 6 of the month journal"},
      {"no state", "MONTH JOURNAL 1\r\nMONTH 202401\r\nDATE 20240131\r\nGENERATION 1\r\n", "is incomplete"},
      {"a date of another month", "MONTH JOURNAL 1\r\nMONTH 202401\r\nDATE 20240229\r\nSTATE OPEN\r\nGENERATION 1\r\n",
       "is incomplete"},
  };
  fs::create_directory(dir / "MonthJournal");
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.what);
    vttest::WriteFile(dir / "MonthJournal/MONTH.JNL", c.text);
    tMonthJournal journal(dir.path());
    std::string problem;
    EXPECT_FALSE(journal.Load(problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

}  // namespace
