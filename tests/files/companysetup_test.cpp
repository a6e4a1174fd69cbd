// The company set-up: SetUp.CNF keywords, the CF record made the
// company's, the file-name macros, the packed CF key and the halts.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/settings_guard.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "support/test_util.h"

namespace {

// One CNF line: the key in columns 1-17, the value from column 18.
std::string Line(const std::string& key, const std::string& value) { return PadRight(key, 17) + value + "\r\n"; }

// Writes a fixed-width field: the text is padded with blanks, then cut to `width`, so the image
// keeps its length and later offsets stay right. "PROD" in 12 columns becomes PROD and eight
// blanks. The offset and width must lie inside the image.
void PutSetupText(std::string& image, size_t offset, size_t width, const std::string& text) {
  image.replace(offset, width, (text + std::string(width, ' ')).substr(0, width));
}

// The contents of every file in `dir`, one after the other.
std::string AllFiles(const std::string& dir) {
  std::string all;
  // The order of a directory listing is unspecified and subdirectories are not entered, so callers
  // search the joined text instead of comparing it whole.
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.is_regular_file()) all += vttest::ReadFile(e.path().string());
  return all;
}

// Gives each test a company "AB" with its own directory and a CF record decoded from a blank
// image. The guard is a member, so it is built before SetUp changes the globals and destroyed
// after TearDown. CF and CompanyNameLookup are put back by hand.
class CompanySetUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramInfo.ProgramCode = "vtRE16  ";
    ProgramInfo.Version = "D.13g";
    CurrDir = dir.path() + "/";
    MasterDirectory = dir.path() + "/";
    TemporaryDirectory = dir.path() + "/tmp/";
    std::filesystem::create_directories(dir / "tmp");
    // SetUpCompany halts when the company directory is missing, so it is made here. SetUp.CNF is
    // left to the tests, because its absence is a case of its own.
    std::filesystem::create_directories(dir / "AB");
    CompanyCode = "AB";
    SystemCode = "XX??";
    // One flag starts on and the other off, so that a change in either direction can be seen.
    ArchiveFlags[0] = 1;
    ArchiveFlags[1] = 0;
    CompanySetUp = tCompanySetUp();
    ForeignSetting = "before";
    CompanyName.clear();
    // Both must be saved before CF is replaced below and before a test installs its own lookup.
    savedCF_ = CF;
    savedLookup_ = CompanyNameLookup;
    std::string image(2500, ' ');
    PutSetupText(image, 0, 12, "PROD");
    // Offset 447 is the run text, which EKRE02 RPT MODE and SetUpCompany change in place.
    PutSetupText(image, 447, 40, "Annual run text");
    CF = tCFClass();
    CF.Decode(image);
  }
  void TearDown() override {
    CF = savedCF_;
    CompanyNameLookup = savedLookup_;  // the file objects' lookup, when they were made
  }
  void WriteSetUp(const std::string& lines) { vttest::WriteFile(dir / "AB/SetUp.CNF", lines); }

  vttest::SettingsGuard guard;
  vttest::RecordBoxes boxes;
  vttest::TempDir dir;
  tCFClass savedCF_;
  tCompanyNameLookup savedLookup_ = nullptr;
};

}  // namespace

// Each SetUp.CNF line alone, read through ReadCompanySetUp.
TEST_F(CompanySetUpTest, KeywordsOfTheSetUpFile) {
  // A reference, so the checks see the values of the latest read; the loop assigns to the same
  // global object and leaves the reference valid.
  const tCompanySetUp& s = CompanySetUp;
  struct Case {
    // Longer keys such as "INITIAL DATES", "FOREIGNER" and "ARCHIVES" work like the shorter
    // keyword, so its leading part decides. TESTCOLOR is looked for from column 8, behind seven
    // other characters; in column 1 it has no effect and the letter stays 'N'.
    const char* key;
    // Blanks are treated differently by keyword. STATE CODES and FOREIGN keep trailing blanks,
    // while ADDITIONAL CED drops the leading ones and is cut to 30 characters, which is ten codes
    // with their semicolons. REINSURER is made upper case and filled to two characters, so "z"
    // becomes "Z ".
    std::string value;
    std::function<void()> check;
  };
  // INITIAL DATE is stored as the day before the one given: 20240301 becomes 20240229, and
  // 20240101 becomes 20231231. ACCRUALSTART is stored as it stands. EXCESS CORRIDOR reads up to
  // the first character that is not part of a number, so "  -125abc" gives -125 and "x12" gives 0.
  const Case cases[] = {
      {"INITIAL DATE", "20240301", [&] { EXPECT_EQ(s.InitialDate, 20240229); }},
      {"INITIAL DATE", "20230301  ", [&] { EXPECT_EQ(s.InitialDate, 20230228); }},
      {"INITIAL DATE", "20240116", [&] { EXPECT_EQ(s.InitialDate, 20240115); }},
      {"INITIAL DATE", "20240101", [&] { EXPECT_EQ(s.InitialDate, 20231231); }},
      {"INITIAL DATES", "20230300", [&] { EXPECT_EQ(s.InitialDate, 20230228); }},
      {"INITIAL DATE", "20001201", [&] { EXPECT_EQ(s.InitialDate, 20001130); }},
      {"STATE CODES", "NY;NJ;CT  ", [&] { EXPECT_EQ(s.StateCodes, "NY;NJ;CT  "); }},
      {"PREPROCESSFLAG", "XYZ", [&] { EXPECT_EQ(s.PreprocessFlag, "XY"); }},
      {"EKRE02 RPT MODE", "Q",
       [&] {
         // The value overwrites one character of the run text and leaves the rest: "Annual run
         // text" becomes "Qnnual run text".
         EXPECT_EQ(CF.Record.substr(447, 16), "Qnnual run text ");
         EXPECT_EQ(s.ReportModeGiven, 1);
       }},
      {"REINSURER", "ab", [&] { EXPECT_EQ(s.ReinsurerCode, "AB"); }},
      {"REINSURER", "z", [&] { EXPECT_EQ(s.ReinsurerCode, "Z "); }},
      {"CEDING COMPANY", "kw9", [&] { EXPECT_EQ(s.CedingCompanyCode, "KW"); }},
      {"EXCESS CORRIDOR", "  -125abc", [&] { EXPECT_EQ(s.ExcessCorridor, -125); }},
      {"EXCESS CORRIDOR", "x12", [&] { EXPECT_EQ(s.ExcessCorridor, 0); }},
      {"VL10 SPREADSHEET", "Data", [&] { EXPECT_TRUE(s.SpreadsheetFlag); }},
      {"VL10 SPREADSHEET", "data", [&] { EXPECT_FALSE(s.SpreadsheetFlag); }},
      {"FOREIGN", "YES  ", [&] { EXPECT_EQ(ForeignSetting, "YES  "); }},
      {"FOREIGNER", "NO", [&] { EXPECT_EQ(ForeignSetting, "NO"); }},
      {"1234567TESTCOLOR", "yellow",
       [&] {
         EXPECT_EQ(s.TestColourLetter, 'Y');
         EXPECT_EQ(s.ColourNumber, 1);
       }},
      {"MAIN MNTESTCOLORX", "l",
       [&] {
         EXPECT_EQ(s.TestColourLetter, 'L');
         EXPECT_EQ(s.ColourNumber, 2);
       }},
      {"TESTCOLOR", "L", [&] { EXPECT_EQ(s.TestColourLetter, 'N'); }},
      {"ARCHIVE", "S INFORCE",
       [&] {
         // The flags start at 1 and 0. "S INFORCE" turns the first off and the second on, while a
         // lone "s" in the next row ends with both on.
         EXPECT_EQ(ArchiveFlags[0], 0);
         EXPECT_EQ(ArchiveFlags[1], 1);
       }},
      {"ARCHIVE", "s",
       [&] {
         EXPECT_EQ(ArchiveFlags[0], 1);
         EXPECT_EQ(ArchiveFlags[1], 1);
       }},
      {"ARCHIVES", "X",
       [&] {
         // Another letter leaves both flags off, so the first one is cleared from its starting 1.
         EXPECT_EQ(ArchiveFlags[0], 0);
         EXPECT_EQ(ArchiveFlags[1], 0);
       }},
      {"ADDITIONAL CED", "  CD;EF;GH;IJ;KL;MN;OP;QR;ST;UV;WX  ",
       [&] { EXPECT_EQ(s.AdditionalCedingCompanies, "CD;EF;GH;IJ;KL;MN;OP;QR;ST;UV;"); }},
      {"ACCRUALSTART", "20240101  ", [&] { EXPECT_EQ(s.AccrualStartDate, 20240101); }},
      {"OTHER KEY", "S",
       [&] {
         // An unknown key must leave the starting values of the loop as they were.
         EXPECT_EQ(s.InitialDate, 0);
         EXPECT_EQ(ForeignSetting, "before");
         EXPECT_EQ(ArchiveFlags[0], 1);
         EXPECT_EQ(ArchiveFlags[1], 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    // Everything a row may change is put back first; otherwise a value left by one row could make
    // the next one pass.
    CompanySetUp = tCompanySetUp();
    ForeignSetting = "before";
    ArchiveFlags[0] = 1;
    ArchiveFlags[1] = 0;
    // The EKRE02 RPT MODE row writes into the CF record itself, so the text has to be restored
    // there too.
    PutSetupText(CF.Record, 447, 40, "Annual run text");
    // The line in front shows that unknown text is skipped and that a keyword need not come first.
    WriteSetUp("comment line\r\n" + Line(c.key, c.value));
    ReadCompanySetUp();
    c.check();
  }
}

TEST_F(CompanySetUpTest, DefaultsAndValuesKeptFromBefore) {
  // Both values are set before the read to tell apart what is kept (the colour) from what is
  // cleared (the state codes).
  CompanySetUp.ColourNumber = 2;
  CompanySetUp.StateCodes = "old";
  WriteSetUp("");
  ReadCompanySetUp();
  const tCompanySetUp& s = CompanySetUp;
  EXPECT_EQ(s.ReportModeGiven, 0);
  EXPECT_EQ(s.StateCodes, "");
  EXPECT_EQ(s.InitialDate, 0);
  // Without a CEDING COMPANY line the company's own code is used.
  EXPECT_EQ(s.CedingCompanyCode, "AB");
  EXPECT_EQ(s.ReinsurerCode, "  ");
  EXPECT_EQ(s.PreprocessFlag, "  ");
  EXPECT_EQ(s.TestColourLetter, 'N');
  EXPECT_EQ(s.ColourNumber, 2) << "a set-up file without TESTCOLOR keeps the colour";
  EXPECT_EQ(ForeignSetting, "before");
  EXPECT_EQ(ArchiveFlags[0], 1);
  EXPECT_EQ(ArchiveFlags[1], 0);

  // The last line counts even without a line end.
  WriteSetUp(Line("STATE CODES", "NY") + Line("REINSURER", "rx").substr(0, 19));
  // The REINSURER line was cut to 19 characters, 17 for the key and two for the value, which
  // removes its line end.
  ReadCompanySetUp();
  EXPECT_EQ(s.StateCodes, "NY");
  EXPECT_EQ(s.ReinsurerCode, "RX");
}

// A ceding company code that would put a separator into a file name is
// refused; the company's own code stays.
TEST_F(CompanySetUpTest, CedingCompanyCodeMayNotCarryASeparator) {
  WriteSetUp(Line("CEDING COMPANY", "A/"));
  ReadCompanySetUp();
  EXPECT_EQ(CompanySetUp.CedingCompanyCode, "AB");
  // The refusal is reported in one box and the run goes on; it is not a halt.
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("CEDING COMPANY"), std::string::npos);
}

TEST_F(CompanySetUpTest, SetUpCompanyMakesTheCFRecordTheCompanys) {
  std::string image(2500, ' ');
  PutSetupText(image, 0, 12, "PROD");
  PutSetupText(image, 247, 40, "MARK??.DAT");
  PutSetupText(image, 287, 40, "ekRE@@??.DAT");
  PutSetupText(image, 327, 40, "TX??MMYY.*");
  // The literal is split because the three characters together are a trigraph, which some language
  // modes turn into a backslash.
  PutSetupText(image, 367, 40, "?" "?/");
  PutSetupText(image, 447, 40, "Annual run text");
  PutSetupText(image, 487, 40, "Statement MMYY");
  CF.Decode(image);
  CF.NotFound = true;
  // The 60 dots make the name longer than 50 characters, so the cut to 50 shows in CompanyName.
  CompanyNameLookup = [](const std::string& code) { return "Company " + code + std::string(60, '.'); };
  WriteSetUp(Line("CEDING COMPANY", "kw"));

  // Run date 0 does the whole set-up but leaves MMYY unexpanded in the names.
  SetUpCompany(0);
  // "Monthly" covers the seven characters of "Annual " including the blank, hence no space before
  // "run". The stored record and the decoded text must both change.
  EXPECT_EQ(CF.Record.substr(447, 16), "Monthlyrun text ");
  EXPECT_EQ(CF.Calc.RunModeText, "Monthlyrun text");
  // The system code takes the ceding company KW, while the file names below take the company code
  // AB.
  EXPECT_EQ(SystemCode, "XXKW");
  EXPECT_EQ(CF.Used.Text[kCFUsedTXDatabaseTemplate], "vtRE[RR]??.DAT");
  EXPECT_EQ(CF.Used.Text[kCFUsedTXDatabaseName], "vtRE[RR]AB.DAT");
  EXPECT_EQ(CF.Used.Text[kCFUsedTransactionTemplate], "TXABMMYY.vtx");
  EXPECT_EQ(CF.Used.Text[kCFUsedMarkerFile], "MARKAB.DAT");
  // The header keeps MMYY until a statement date is known; the last check fills it in.
  EXPECT_EQ(CF.Used.Text[kCFUsedStatementHeader], "Statement MMYY");
  const std::string name = std::filesystem::path(dir.path()).filename().string();
  EXPECT_EQ(CF.Used.DirectoryCode, name.substr(0, 8));
  EXPECT_EQ(CF.Used.Text[kCFUsedDataPath], dir.path() + "/AB/");
  EXPECT_EQ(MessageOptions.CFDataPath, CF.Used.Text[kCFUsedDataPath]);
  EXPECT_EQ(CompanyName, ("Company KW" + std::string(60, '.')).substr(0, 50));
  EXPECT_TRUE(boxes.boxes.empty());

  // The statement writers expand the same templates with their date.
  EXPECT_EQ(ExpandFileNameMacros(CF.Used.Text[kCFUsedStatementHeader], 20241215), "Statement 1224");
}

TEST_F(CompanySetUpTest, NegativeRunDateStopsAfterTheSetUpFile) {
  WriteSetUp(Line("CEDING COMPANY", "kw"));
  // A marker value: if the paths were worked out in spite of the negative date, it would be
  // overwritten.
  CF.Used.Text[kCFUsedDataPath] = "unchanged";
  SetUpCompany(-1);
  EXPECT_EQ(CompanySetUp.CedingCompanyCode, "KW");
  EXPECT_EQ(SystemCode, "XX??");
  EXPECT_EQ(CF.Used.Text[kCFUsedDataPath], "unchanged");
}

// Company ".": no set-up file, ceding company "..", company name "*", and
// the data path is not looked up on disk.
TEST_F(CompanySetUpTest, CompanyDotReadsNoFile) {
  CompanyCode = ".";
  // This directory does not exist. For another company code that would be a halt; here the path is
  // taken over as it is.
  CF.Calc.DataPath = dir.path() + "/missing/x/";
  SetUpCompany(0);
  EXPECT_EQ(CompanySetUp.CedingCompanyCode, "..");
  EXPECT_EQ(CompanyName, "*");
  EXPECT_EQ(CF.Used.Text[kCFUsedDataPath], dir.path() + "/missing/x/");
  EXPECT_TRUE(boxes.boxes.empty());
  // For company "." the two marks vanish together with the separator after them, so no company
  // directory is left in the name.
  EXPECT_EQ(ExpandFileNameMacros("XX??\\PO", 0), "XXPO");
}

TEST(FileNameMacros, Expansion) {
  // There is no fixture here, and the loop changes CompanyCode and ProgramCode.
  vttest::SettingsGuard guard;
  struct Case {
    const char* pattern;
    // The date fills the first MMYY with month and two-digit year, so 20241215 gives 1224. A
    // second MMYY stays, and a zero or negative date leaves the text alone.
    int32_t date;
    // The code's characters fill the question marks one at a time: "A?B?C?" with AB gives
    // "AABBC?", the third mark staying. With the one-letter code "A" the second mark disappears.
    const char* company;
    // The third and fourth characters, in either case, choose what replaces the first "--": RE and
    // TX give TX, RM gives RM, and XX or an empty program code gives VL.
    const char* program;
    std::string expanded;
  };
  // Every "*" becomes "vtx", unlike "--" and MMYY, which are replaced once. The literal with \xFD
  // is split because the B after it would otherwise be read as a further hex digit.
  const Case cases[] = {
      {"XX??\\PO", 0, ".", "vtRE16  ", "XXPO"},
      {"XX??\\PO", 0, "AB", "vtRE16  ", "XXAB\\PO"},
      {"A?B?C?", 0, "AB", "vtRE16  ", "AABBC?"},
      {"X??Y", 0, "A", "vtRE16  ", "XAY"},
      {"T??MMYY.DAT", 20241215, "AB", "vtRE16  ", "TAB1224.DAT"},
      {"MMYY", 20090315, "AB", "vtRE16  ", "0309"},
      {"MMYYxMMYY", 20240315, "AB", "vtRE16  ", "0324xMMYY"},
      {"MMYY", 0, "AB", "vtRE16  ", "MMYY"},
      {"MMYY", -20240315, "AB", "vtRE16  ", "MMYY"},
      {"*.X*", 0, "AB", "vtRE16  ", "vtx.Xvtx"},
      {"--MM--", 0, "AB", "vtre16  ", "TXMM--"},
      {"--", 0, "AB", "vtTX01  ", "TX"},
      {"--", 0, "AB", "vtrm02  ", "RM"},
      {"--", 0, "AB", "vtXX00  ", "VL"},
      {"--", 0, "AB", "", "VL"},
      {"A\xFD" "B\xFD", 0, "AB", "vtRE16  ", "A\xB2" "B\xB2"},
      {"", 20240101, "AB", "vtRE16  ", ""},
  };
  for (const Case& c : cases) {
    // The expansion reads both globals when it is called, so they are set before it.
    CompanyCode = c.company;
    ProgramInfo.ProgramCode = c.program;
    EXPECT_EQ(ExpandFileNameMacros(c.pattern, c.date), c.expanded) << c.pattern << " " << c.company;
  }
}

TEST(CompanyFolders, MasterDirectoryNameAndNormalizeFolder) {
  vttest::SettingsGuard guard;
  // The last character of CurrDir is dropped as if it were a separator, and the name is what
  // follows the separator before it. So "data\" gives "data", but "ab" gives "a": CurrDir has to
  // end in a separator.
  const std::pair<const char*, const char*> names[] = {
      {"..\\data\\", "data"}, {"C:\\ROOT\\", "ROOT"}, {"/srv/veltra/", "veltra"},
      {"", ""},               {"   ", ""},           {"data\\", "data"},
      {"ab", "a"},
  };
  for (const auto& [currDir, name] : names) {
    CurrDir = currDir;
    EXPECT_EQ(MasterDirectoryName(), name) << currDir;
  }
  // "." and ".." parts are resolved and a closing separator of the same kind is added. Text
  // without a separator, such as "X:", comes back unchanged.
  const std::pair<const char*, const char*> folders[] = {
      {"C:\\A\\.\\B\\..\\C", "C:\\A\\C\\"}, {"", ""}, {"X:", "X:"}, {"/a/b", "/a/b/"}, {"/a/./b/../c/", "/a/c/"},
  };
  for (const auto& [folder, normal] : folders) EXPECT_EQ(NormalizeFolder(folder), normal) << folder;
}

TEST(CompanyCodes, WhichMayBecomePathParts) {
  // Besides the empty code and ".", a valid code has exactly two characters, and blanks,
  // separators, dots and question marks are refused in it.
  const std::pair<const char*, bool> codes[] = {
      {"AB", true}, {"a1", true}, {"$Z", true}, {"", true},   {".", true},   {"..", false},
      {"A/", false}, {"A\\", false}, {"ABC", false}, {"A", false}, {"A ", false}, {"??", false},
  };
  for (const auto& [code, valid] : codes) EXPECT_EQ(IsValidCompanyCode(code), valid) << code;
}

TEST(CompanySetUpNumbers, WholeNumbersAndTheDayBefore) {
  // Leading blanks and a sign are accepted, reading stops at the first other character, no digits
  // give 0, and a number too large stops at 2147483647.
  const std::pair<const char*, int32_t> numbers[] = {
      {"  42", 42}, {"-7x", -7}, {"+5", 5}, {"", 0}, {"abc", 0}, {"99999999999", 2147483647}, {"12 34", 12},
  };
  for (const auto& [text, n] : numbers) EXPECT_EQ(ReadWholeNumber(text), n) << text;
  // Day 0 counts as the first of the month, so 20230300 also gives 20230228. 2000 is a leap year
  // and 1900 is not. Date 0 stays 0 instead of becoming a real date.
  const std::pair<int32_t, int32_t> days[] = {
      {20240316, 20240315}, {20240301, 20240229}, {20230301, 20230228}, {20000301, 20000229},
      {19000301, 19000228}, {20240101, 20231231}, {20230300, 20230228}, {0, 0},
  };
  for (const auto& [date, before] : days) EXPECT_EQ(DayBeforeDate(date), before) << date;
}

TEST(CFKeyPacking, PacksFourCharactersIntoThreeBytes) {
  // CF is shared by the tests, so it is saved here and put back at the end.
  tCFClass saved = CF;
  CF.Calc.Key = "PROD/A      ";
  uint8_t packed[9] = {};
  PackCFKey(packed);
  // P 26, R 28, O 25, D 14: 26*4 + 28/16, (28%16)*16 + 25/4, (25%4)*64 + 14.
  EXPECT_EQ(packed[0], 105);
  // 28%16 is 12 and 25/4 is 6, so the byte is 12*16 + 6 = 198.
  EXPECT_EQ(packed[1], 198);
  // 25%4 is 1, so the byte is 64 + 14 = 78.
  EXPECT_EQ(packed[2], 78);
  // Four blanks (code 10).
  EXPECT_EQ(packed[6], 0x28);
  // The four codes of 10 give 10*4 + 0 = 0x28, 10*16 + 2 = 0xA2 and 2*64 + 10 = 0x8A.
  EXPECT_EQ(packed[7], 0xA2);
  EXPECT_EQ(packed[8], 0x8A);
  // Unpacking also covers bytes 3 to 5, the "/A  " group, which have no check of their own above.
  EXPECT_EQ(UnpackCFKey(packed), "PROD/A      ");
  CF = saved;
}

using CompanySetUpDeathTest = CompanySetUpTest;

TEST_F(CompanySetUpDeathTest, MissingCompanyDirectoryHaltsWithItsLogEntry) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // No directory has this name, so the halt comes from the directory check.
  CompanyCode = "??";
  // The empty pattern accepts any error output. The reason is looked for in the log, which the
  // child process leaves on disk for this one to read.
  EXPECT_EXIT(SetUpCompany(0), ::testing::ExitedWithCode(platform::kExitFatal), "");
  const std::string log = AllFiles(dir / "tmp");
  EXPECT_NE(log.find("Company directory not found, program will HALT"), std::string::npos);
  EXPECT_NE(log.find(" Processing Incomplete"), std::string::npos);
}

TEST_F(CompanySetUpDeathTest, MissingSetUpFileClosesTheLogIncomplete) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // The AB directory exists but no SetUp.CNF was written, so the run gets past the directory check
  // and stops at the file.
  EXPECT_EXIT(SetUpCompany(0), ::testing::ExitedWithCode(platform::kExitFatal), "");
  const std::string log = AllFiles(dir / "tmp");
  EXPECT_NE(log.find(" Processing Incomplete"), std::string::npos);
  EXPECT_NE(log.find("No SetUp.CNF"), std::string::npos);
}

TEST_F(CompanySetUpDeathTest, CompanyCodesThatWouldLeaveTheDataRootAreRefused) {
  GTEST_FLAG_SET(death_test_style, "fast");
  // Each code halts a child process of its own, so the loop goes on. The exit code is the one for
  // a bad command line, not the fatal one used for a missing directory or file.
  for (const char* code : {"..", "A/", "A\\", "ABC"}) {
    CompanyCode = code;
    EXPECT_EXIT(
        {
          platform::SetUi(platform::MakeUnattendedUi());
          SetUpCompany(0);
        },
        ::testing::ExitedWithCode(platform::kExitBadCommandLine), "is not valid")
        << code;
  }
}
