/*
 * Writes small CNF files into a temporary directory, reads them through tCFGClass, ReadSystemCNF
 * or ReadCNFFile, and compares the resulting global settings with expected values. The fixture
 * puts the settings into a known state before each test, so a test must write its file after that
 * and read it before checking. Settings live in globals, which is why loops that depend on a
 * starting value set it again for each case.
 */
#include <gtest/gtest.h>

#include "core/cnf.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "platform/halt.h"
#include "settings_guard.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

// One CNF line: the key in columns 1-17, the value from column 18.
std::string Line(const std::string& key, const std::string& value) { return PadRight(key, 17) + value + "\r\n"; }

}  // namespace

// The member order matters: `here` is built from dir.path(), so `dir` must be declared before it,
// and destruction in reverse order ends `here` before `dir`.
class Cnf : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBuiltInSettings();
    ProgramInfo.ProgramCode = "vtXX99  ";
    ProgramInfo.Version = "d.01a";
    ProgramInfo.StartDirectory = "/start/";
    // Any value but 0 would do: DirectoryKeys expects a read to clear it, and ArchiveFlags expects
    // it to stay when there is no file.
    ProgramInfo.RunFlags = 0x90;
    RunDateText = "13-Dec-2026 at 08:41:07 pm";
    UserCode = "ABC";
    ProgramParameters.clear();
    OSPlatform = ProgramInfo.OSPlatform = 0;
  }
  // Writes System.CNF with `lines` after a MASTER DIR line naming the test
  // directory, and reads it.
  void ReadWithMaster(const std::string& lines) {
    vttest::WriteFile(dir / "System.CNF", Line("MASTER DIR", "\"" + dir.path() + "\"") + lines);
    ReadSystemCNF();
  }
  // dir.path() has no separator at its end, while the directories read from a CNF file are
  // expected with one.
  std::string Root() const { return dir.path() + "/"; }

  vttest::SettingsGuard guard;
  TempDir dir;
  vttest::WorkIn here{dir.path()};
};

TEST_F(Cnf, ReaderSplitsKeyAndValue) {
  // Three line forms in one file: CR LF, LF alone, and a last line with no end. The third key
  // fills exactly 17 columns including its final blank, so the value starts at "xx".
  vttest::WriteFile(dir / "a.cnf", Line("currdir", "D:\\DATA\\  ") + "short\nno line end here xx" +
                                       std::string(300, 'v'));
  tCFGClass cfg;
  ASSERT_TRUE(cfg.Open("A.CNF", true));  // found without regard to case
  EXPECT_TRUE(cfg.ReadLine());
  // The key comes back in capitals and keeps its padding up to column 17. A line shorter than
  // that, such as "short", gives the key unpadded and an empty value.
  EXPECT_EQ(cfg.Key, "CURRDIR          ");
  EXPECT_EQ(cfg.Value, "D:\\DATA\\  ");  // trailing blanks belong to the value
  EXPECT_FALSE(cfg.Eof());
  cfg.ReadLine();
  EXPECT_EQ(cfg.Key, "SHORT");
  EXPECT_EQ(cfg.Value, "");
  cfg.ReadLine();
  EXPECT_EQ(cfg.Key, "NO LINE END HERE ");
  // A value is cut at 255 characters: 2 for "xx" and 253 of the 300 letters.
  EXPECT_EQ(cfg.Value, "xx" + std::string(253, 'v'));
  // The end is reported as soon as the last line has been read, so a loop that tests Eof before
  // using the line would lose it. One more ReadLine fails and empties Key.
  EXPECT_TRUE(cfg.Eof());
  EXPECT_FALSE(cfg.ReadLine());
  EXPECT_EQ(cfg.Key, "");
  cfg.Close();
  // Closing twice is allowed, and a closed reader reports the end of the file.
  cfg.Close();
  EXPECT_TRUE(cfg.Eof());
}

TEST_F(Cnf, MissingFileWithoutReportShowsBoxAndGoesOn) {
  vttest::RecordBoxes ui;
  tCFGClass cfg;
  EXPECT_FALSE(cfg.Open("missing.cnf", false));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_NE(ui.boxes[0].text.find("missing.cnf"), std::string::npos);
}

// The exit happens in the child process of EXPECT_EXIT. The same name is not fatal in
// FallbackFileAndBlankName, because vtXXXX.CNF exists there.
TEST_F(Cnf, MissingNamedFileIsFatal) {
  EXPECT_EXIT(ReadCNFFile("missing.cnf"), ::testing::ExitedWithCode(platform::kExitFatal), "");
}

// The name is looked for inside the key, without regard to case: "XXEKRE19 EXTRACT" also matches
// and, being later, replaces 120 with 140. The third argument is returned when no key matches or
// the file is missing.
TEST_F(Cnf, FindValueLastMatchWins) {
  vttest::WriteFile(dir / "run.cnf", Line("EKRE19 EXTRACT", "120") + Line("XXEKRE19 EXTRACT", "140") +
                                         Line("OTHER", "1"));
  EXPECT_EQ(tCFGClass::FindValue("run.cnf", "ekre19 extract", "100"), "140");
  EXPECT_EQ(tCFGClass::FindValue("run.cnf", "NOTHERE", "100"), "100");
  vttest::RecordBoxes ui;
  EXPECT_EQ(tCFGClass::FindValue("none.cnf", "X", "100"), "100");
}

TEST_F(Cnf, SysDirNotSetTakesCurrDir) {
  for (std::string curr : {"CURRDIR", "currdir", "CurrDir (root)"}) {
    // Without this, a directory left by the previous case could pass for a value read in this one.
    SetBuiltInSettings();
    vttest::WriteFile(dir / "System.CNF", Line(curr, "D:\\DATA\\") + Line("sys dir", "NOT SET"));
    ReadSystemCNF();
    EXPECT_EQ(CurrDir, "/DATA/") << curr;
    EXPECT_EQ(SysDir, "/DATA/") << curr;
  }
}

TEST_F(Cnf, MasterDirectoryQuotedGetsSeparator) {
  ReadWithMaster("");
  EXPECT_EQ(MasterDirectory, Root());
  // Relative directories are taken from the master directory.
  EXPECT_EQ(DataDirectory, Root() + "Data/");
  EXPECT_EQ(HelpDirectory, Root() + "Help/");
  EXPECT_EQ(DefaultDirectory, Root() + "Default/");
  // The built-in "../veltra/" is resolved against the master directory, so ".." removes its last
  // part: /tmp/x/ would give /tmp/veltra/.
  EXPECT_EQ(CurrDir, dir.path().substr(0, dir.path().rfind('/')) + "/veltra/");
}

TEST_F(Cnf, ResolveDirectoryAgainstMaster) {
  struct Case {
    std::string master, value, want;
  } cases[] = {
      {"C:\\SUITE\\", "DATA\\", "/SUITE/DATA/"},
      {"C:\\SUITE\\", "..\\DATA\\", "/DATA/"},
      {"C:\\SUITE\\", "X:\\DATA", "/DATA"},  // no separator added
      {"C:\\SUITE\\", "DATA\\   ", "/SUITE/DATA/"},
      {"C:\\SUITE\\", ".\\A\\.\\B\\..\\C\\", "/SUITE/A/C/"},
      {"", "DATA\\", "DATA/"},  // relative to the current directory
      {"", "..\\veltra\\", "../veltra/"},
      {"/suite/", "/srv/data/", "/srv/data/"},
      {"/suite/", "\\srv\\data\\", "/srv/data/"},
  };
  for (const auto& c : cases) {
    MasterDirectory = c.master;
    // In the fifth case "." parts vanish and ".." takes "B" with it, leaving /SUITE/A/C/. With an
    // empty master directory a leading ".." has nothing to remove and stays.
    EXPECT_EQ(ResolveDirectory(c.value), c.want) << c.master << " + " << c.value;
  }
}

TEST_F(Cnf, ResolveDirectoryExpandsTilde) {
  vttest::WriteFile(dir / "Long~Name/keep", "");
  MasterDirectory = Root();
  // The name is matched without regard to case, takes the spelling found on disk and gets a
  // separator. The next name matches nothing, so it is appended as written, without one.
  EXPECT_EQ(ResolveDirectory("LONG~NAME"), Root() + "Long~Name/");
  EXPECT_EQ(ResolveDirectory("LONG~NAME?"), Root() + "LONG~NAME?");
}

TEST_F(Cnf, DirectoryKeys) {
  // The directory must exist before the read, or the trace would clear TemporaryDirectory as in
  // EmptyTemporaryAndDefaultGetBuiltIns.
  vttest::WriteFile(dir / "T$work/keep", "");
  ReadWithMaster(Line("CURRDIR", "Companies\\") + Line("SYS DIR", "System\\") + Line("TEMPORARY DIR", "\"T$work\\\"") +
                 Line("DATA DIR", "Out\\") + Line("DEFAULT DIR", "\"Users\\\"") + Line("HELP DIR", "Texts\\") +
                 Line("SECURITY PATH", "S:\\SEC\\ ") + Line("SYSTEMCODE", "ABCDEFGHIJ") + Line("* comment", "x") +
                 "\r\n");
  EXPECT_EQ(CurrDir, Root() + "Companies/");
  EXPECT_EQ(SysDir, Root() + "System/");
  EXPECT_EQ(TemporaryDirectory, Root() + "T$work/");
  EXPECT_EQ(DataDirectory, Root() + "Out/");
  EXPECT_EQ(DefaultDirectory, Root() + "Users/");
  EXPECT_EQ(HelpDirectory, Root() + "Texts/");
  // Unlike the directories, this value is kept as written, with drive, backslashes and final
  // blank.
  EXPECT_EQ(SecurityPath, "S:\\SEC\\ ");
  EXPECT_EQ(SystemCode, "ABCDEFGH");
  EXPECT_EQ(ProgramInfo.RunFlags, 0);
  // The "Files" trace starts with the program's line and the standard files.
  EXPECT_EQ(vttest::ReadFile(dir / "T$work/T$Files.ABC"),
            ">>>vtXX99 d.01a 13-Dec-2026 at 08:41:07 pm by ABC\r\n0 \r\n1 \r\n");
}

TEST_F(Cnf, EmptyTemporaryAndDefaultGetBuiltIns) {
  ReadWithMaster(Line("TEMPORARY DIR", "") + Line("DEFAULT DIR", "\"\""));
  EXPECT_EQ(DefaultDirectory, Root() + "Default/");
  // T$Temp does not exist, so the trace cleared the temporary directory.
  EXPECT_EQ(TemporaryDirectory, "");
  // With the temporary directory cleared, the trace file lands in the working directory.
  EXPECT_TRUE(vttest::Exists(dir / "T$Files.ABC"));
}

TEST_F(Cnf, OperatingSystem) {
  struct Case {
    std::string value;
    int want;
  } cases[] = {{"Windows NT", 0}, {"Windows 95", 1}, {"Win98", 2}, {"NT 98 95", 0}, {"98 95", 2}, {"Linux", 3}};
  for (const auto& c : cases) {
    // 3 is a value that none of the recognized names gives, so "Linux" shows that an unknown
    // system changes nothing, and a 0 must have been written by the read.
    OSPlatform = ProgramInfo.OSPlatform = 3;
    vttest::WriteFile(dir / "System.CNF", Line("OPERATING SYSTEM", c.value));
    ReadSystemCNF();
    EXPECT_EQ(OSPlatform, c.want) << c.value;
    EXPECT_EQ(ProgramInfo.OSPlatform, c.want) << c.value;
  }
}

TEST_F(Cnf, ArchiveFlags) {
  struct Case {
    std::string file;
    int first, second;
  } cases[] = {
      {Line("ARCHIVE", "SAVE INFORCE"), 0, 1},
      {Line("ARCHIVE", "save inforce only"), 0, 1},
      {Line("ARCHIVE", "Save"), 1, 1},
      {Line("ARCHIVE", "No"), 0, 0},
      {Line("ARCHIVE", ""), 0, 0},
      {Line("CURRDIR", "D:\\X\\"), 1, 1},  // no ARCHIVE line
  };
  // The flags are not reset between cases, as each read sets both: after the empty value leaves 0
  // and 0, the file without an ARCHIVE line still gives 1 and 1.
  for (const auto& c : cases) {
    vttest::WriteFile(dir / "System.CNF", c.file);
    ReadSystemCNF();
    EXPECT_EQ(ArchiveFlags[0], c.first) << c.file;
    EXPECT_EQ(ArchiveFlags[1], c.second) << c.file;
  }
  // Without System.CNF the built-in values stay.
  std::remove((dir / "System.CNF").c_str());
  SetBuiltInSettings();
  ProgramInfo.RunFlags = 0x90;
  ReadSystemCNF();
  EXPECT_EQ(ArchiveFlags[0], 0);
  EXPECT_EQ(ArchiveFlags[1], 0);
  EXPECT_EQ(CurrDir, "../veltra/");
  EXPECT_EQ(ProgramInfo.RunFlags, 0x90);  // nothing was read
}

// The first three characters are the code and the fourth is the option, with blanks for what is
// lacking: "EU" gives "EU " and " ".
TEST_F(Cnf, Currency) {
  struct Case {
    std::string value, code, option;
  } cases[] = {{"CAD$", "CAD", "$"}, {"EUR1 more", "EUR", "1"}, {"GBP", "GBP", " "}, {"EU", "EU ", " "}};
  for (const auto& c : cases) {
    vttest::WriteFile(dir / "System.CNF", Line("CURRENCY", c.value));
    ReadSystemCNF();
    EXPECT_EQ(CurrencyCode, c.code) << c.value;
    EXPECT_EQ(CurrencyOption, c.option) << c.value;
  }
}

TEST_F(Cnf, LastLineWithoutLineEndAndLfOnly) {
  vttest::WriteFile(dir / "System.CNF", PadRight("SYSTEMCODE", 17) + "ONE\n" + PadRight("CURRDIR", 17) + "D:\\LAST\\");
  ReadSystemCNF();
  EXPECT_EQ(SystemCode, "ONE");
  EXPECT_EQ(CurrDir, "/LAST/");
}

TEST_F(Cnf, FallbackFileAndBlankName) {
  vttest::WriteFile(dir / "vtXXXX.CNF", Line("CURRDIR", "D:\\FALLBACK\\"));
  ReadCNFFile("missing.cnf");
  EXPECT_EQ(CurrDir, "/FALLBACK/");
  EXPECT_EQ(SysDir, "../veltra/");
  // Removed so that the blank name cannot find settings here. It takes both directories from
  // ProgramInfo.StartDirectory instead.
  std::remove((dir / "vtXXXX.CNF").c_str());
  ReadCNFFile("   ");
  EXPECT_EQ(CurrDir, "/start/");
  EXPECT_EQ(SysDir, "/start/");
  EXPECT_EQ(SystemCode, "");
  EXPECT_EQ(ArchiveFlags[0], 1);
}
