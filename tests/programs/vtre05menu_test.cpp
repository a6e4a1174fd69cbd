// Menu definition files and their macros over the main menu's units: the
// records read from generated menu files for several user levels and zip
// codes (compared with a reviewed golden), the macro table, the PROMPT
// macro answered through the question interface, and the main menu file's
// fallbacks. VT_UPDATE_GOLDENS=1 rewrites the golden files.
#include <cstdlib>
#include <sstream>

#include "core/textutil.h"
#include "platform/paths.h"
#include "programs/vtre05_fixture.h"

namespace {

using vtre05test::MenuFixture;

// Loads menu definition files with InitializeMenus and checks the globals it fills, such as
// MenuList, MenuTop and MainMenuTitle, and then tries the macro and parameter functions on plain
// text. Dump follows the record list through Next and writes one line a record, which
// CompareGolden holds against a stored file. Because the lists are global, tests that need a fresh
// start between loads call ClearMenus. Questions are answered from ui->answers, and what the
// loader did is read from the trace.
std::string Dump() {
  std::ostringstream out;
  for (MenuRecord* r = MenuList.First; r; r = r->Next) {
    // Trailing blanks are dropped so that column padding does not show in the golden, and other
    // bytes are escaped to keep it readable as text.
    auto clean = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return EscapeBytes(s);
    };
    out << int(r->Kind) << "|" << clean(r->ProgramDirectory) << "|" << clean(r->ProgramName) << "|"
        << clean(r->Caption) << "|" << clean(r->Parameters) << "|" << clean(r->Description) << "|"
        << (r->Visible ? "visible" : "hidden") << "|" << (r->Enabled ? "enabled" : "disabled") << "\n";
  }
  return out.str();
}

void CompareGolden(const std::string& name, const std::string& actual) {
  const std::string path = vttest::SourcePath("tests/data/vtre05/" + name);
  // The file is written before the comparison, which then passes. Being set is what counts, so a
  // value of 0 rewrites the goldens too.
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, actual);
  EXPECT_EQ(actual, vttest::ReadFile(path)) << name;
}

TEST_F(MenuFixture, RecordsPerLevelAndZipCodeMatchTheGolden) {
  std::string all;
  // The level is stored as the character's code, so '3' goes in as 51 and not as 3.
  for (char level : {'3', '4', '5'}) {
    for (uint8_t zip : {1, 2}) {
      // Without this, records of the previous combination could still be in the list that Dump
      // walks.
      ClearMenus();
      UserLevel = static_cast<uint8_t>(level);
      ZipPresenceCode = zip;
      InitializeMenus("Test.mnu");
      all += std::string("== user level ") + level + ", zip code " + std::to_string(zip) + "\n" + Dump();
    }
  }
  CompareGolden("menudump.txt", all);
  EXPECT_EQ(MainMenuTitle, "Test Menu");
}

TEST_F(MenuFixture, TraceShowsTheItemsAddedAndTheMissingNestedFile) {
  InitializeMenus("Test.mnu");
  ASSERT_NE(MenuList.Current, nullptr);
  EXPECT_EQ(MenuList.Current, MenuList.First);
  // The nested item names its file in the fourth parameter word.
  MenuRecord* nested = nullptr;
  // There is no break, so the last item with a # in its program name is the one used.
  for (MenuRecord* r = MenuList.First; r; r = r->Next)
    if (r->ProgramName.find('#') != std::string::npos) nested = r;
  ASSERT_NE(nested, nullptr);
  // SkipParameterWords leaves a blank at the end, which must go before the text can serve as a
  // file name.
  std::string file = TrimBlanks(SkipParameterWords(4, nested->Parameters));
  EXPECT_EQ(file, "Missing.mnu");
  InitializeMenus(file);
  // A null Current is how a caller learns that the nested file gave no menu; loading Sub.mnu next
  // sets it again.
  EXPECT_EQ(MenuList.Current, nullptr);
  InitializeMenus("Sub.mnu");
  ASSERT_NE(MenuList.Current, nullptr);
  EXPECT_EQ(MenuList.Current->ProgramName, "vtXX06P.EXE");
  EXPECT_EQ(MenuList.Current->Kind, 0);
  ASSERT_EQ(MenuTop.size(), 1u);
  EXPECT_EQ(MenuTop[0].Title, "Sub Menu");
  const std::string trace = Trace();
  // A search that fails returns npos, the largest value. As a and c are checked against it and a <
  // b < c must hold, b is proved to be found as well.
  const size_t a = trace.find("Initializing Menus...looking for file [Test.mnu]");
  const size_t b = trace.find("Adding Menu Item:; vtXX00P.EXE; &File Manager");
  const size_t c = trace.find("Not found : [" + tree + "/Menus/Missing.mnu] - not including in menu");
  EXPECT_NE(a, std::string::npos) << trace;
  EXPECT_LT(a, b);
  EXPECT_NE(c, std::string::npos) << trace;
  EXPECT_LT(b, c);
  // The '+' group is traced once, for its last record.
  EXPECT_EQ(trace.find("Adding Menu Item:; vtRE19P.EXE"), std::string::npos);
  EXPECT_NE(trace.find("Adding Menu Item:Tools\\; EKRE02.EXE; Extract last part"), std::string::npos);
  // The limits of the data model are reported by file and line.
  EXPECT_NE(trace.find("Test.mnu] line 17: program name [ThisProgramNameIsFarTooLong.EXE] longer than 25"),
            std::string::npos)
      << trace;
}

TEST_F(MenuFixture, MoreThan255ItemsAreReportedAndLeftOut) {
  // Two heading lines come before the items in a menu file.
  std::string text = "head\r\ntitle\r\n";
  for (int i = 0; i < 260; ++i) {
    std::string line = "P" + std::to_string(i) + ".EXE";
    // The caption starts at column 80, so the program name is padded up to there.
    line.resize(80, ' ');
    text += line + "Item " + std::to_string(i) + "\r\n";
  }
  vttest::WriteFile(tree + "/Menus/Big.mnu", text);
  InitializeMenus("Big.mnu");
  // Numbering starts at 0, so the 255 items kept are P0 to P254 and the last five are dropped.
  EXPECT_EQ(MenuList.Count, 255u);
  EXPECT_EQ(MenuList.Last->ProgramName, "P254.EXE");
  EXPECT_NE(Trace().find("more than 255 items in one menu file"), std::string::npos);
}

// One line of tests/data/vtre05/macros.txt:
//   program|parameters|input|answers|expected
// "-" for no record (program) or no answers; answers separated by "^".
TEST_F(MenuFixture, MacroTable) {
  std::istringstream table(vttest::ReadFile(vttest::SourcePath("tests/data/vtre05/macros.txt")));
  std::string line;
  int cases = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t start = 0;
    // Only the first four bars separate fields; the rest of the line is the expected text, which
    // may therefore hold bars itself.
    for (int i = 0; i < 4; ++i) {
      size_t bar = line.find('|', start);
      ASSERT_NE(bar, std::string::npos) << line;
      f.push_back(line.substr(start, bar - start));
      start = bar + 1;
    }
    f.push_back(line.substr(start));
    SCOPED_TRACE(line);
    MenuRecord record;
    record.ProgramName = f[0];
    record.Parameters = f[1];
    ui->answers.clear();
    if (f[3] != "-") {
      size_t s = 0;
      // The piece after the last caret is added before the loop ends, so "a^b" gives two answers
      // and a field without a caret gives one.
      for (;;) {
        size_t caret = f[3].find('^', s);
        ui->answers.push_back(f[3].substr(s, caret == std::string::npos ? std::string::npos : caret - s));
        if (caret == std::string::npos) break;
        s = caret + 1;
      }
    }
    std::string text = f[2];
    std::string expected = f[4];
    size_t at;
    while ((at = expected.find("<CURRDIR>")) != std::string::npos) expected.replace(at, 9, CurrDir);
    while ((at = expected.find("<SYSDIR>")) != std::string::npos) expected.replace(at, 8, SysDir);
    // These two marks keep long rows out of the table: 300 letters go in, and 255 are expected
    // when the text is cut at its limit.
    if (expected == "<255 a>") expected = std::string(255, 'a');
    if (text == "<300 a>") text = std::string(300, 'a');
    EXPECT_TRUE(ExpandMenuMacros(text, kMacroTextLength, f[0] == "-" ? nullptr : &record));
    EXPECT_EQ(text, expected);
    // An answer still queued means that the macro asked fewer questions than the row says.
    EXPECT_TRUE(ui->answers.empty()) << "answers left over";
    ++cases;
  }
  // A table file that is empty or holds only remarks would otherwise pass without testing
  // anything.
  EXPECT_GE(cases, 20);
}

TEST_F(MenuFixture, CompanyMissingIsNotSearchedAgain) {
  // The company code is itself the text of a macro, so a search that started again at the inserted
  // text would replace it without end. Two # signs are too few for a macro and stay.
  CompanyCode = "??";
  std::string text = "?? [CC] ##";
  ASSERT_TRUE(ExpandMenuMacros(text, 255, nullptr));
  EXPECT_EQ(text, "?? ?? ##");
}

TEST_F(MenuFixture, FileArgumentAndParameterWords) {
  // Fewer blanks than words to skip: the last word is taken.
  EXPECT_EQ(MenuItemFileArgument("vtRE10P.EXE", "ABC 01 CF1"), "CF1");
  EXPECT_EQ(MenuItemFileArgument("vtRE10P.EXE", "ABC 01 CF1 [CURRDIR]"), "SOA ");
  // The fourth word is cut down to its file name and put in upper case.
  EXPECT_EQ(MenuItemFileArgument("vtRE10P.EXE", "ABC 01 CF1 c:\\data\\n7tx0124.vtx x"), "N7TX0124.VTX");
  EXPECT_EQ(MenuItemFileArgument("vtXX03.EXE", " ### ?? [CF] policy.xtr "), "POLICY.XTR");
  // For this program the second word is taken, here ri, and not the fourth.
  EXPECT_EQ(MenuItemFileArgument("EKMF01.EXE", "### ri x"), "RI");
  EXPECT_EQ(MenuItemFileArgument("vtXX00P.EXE", "### ??"), "??");
  // The number names the first word kept, so 4 skips three words and 1 skips none. The result ends
  // in a blank, and with too few words only that blank is left.
  EXPECT_EQ(SkipParameterWords(4, "### ?? [CF] Sub.mnu"), "Sub.mnu ");
  EXPECT_EQ(SkipParameterWords(4, "  A  B C D E"), "D E ");
  EXPECT_EQ(SkipParameterWords(1, "A B"), "A B ");
  EXPECT_EQ(SkipParameterWords(4, "A B"), " ");
}

TEST_F(MenuFixture, SystemCodeFallsBackToAdm) {
  // The name's 7 characters and 73 blanks bring the caption to column 80.
  vttest::WriteFile(tree + "/Menus/MainMenu.adm", "head\r\nAdmin\r\n" + std::string("ADM.EXE") +
                                                      std::string(73, ' ') + "Admin item\r\n");
  EXPECT_EQ(ResolveMenuFileName("MainMenu.[SYS]"), tree + "/Menus/MainMenu.adm");
  InitializeMenus("MainMenu.[SYS]");
  ASSERT_NE(MenuList.First, nullptr);
  EXPECT_EQ(MenuList.First->ProgramName, "ADM.EXE");
  // A system code file wins when it exists; a longer code does not shift the
  // place that falls back.
  SystemCode = "LONGCODE";
  // Neither file exists here, yet the .adm name is returned: the fallback is not checked for being
  // there.
  EXPECT_EQ(ResolveMenuFileName("[CF]-MainMenu.[SYS]"), tree + "/Menus/CF1-MainMenu.adm");
  vttest::WriteFile(tree + "/Menus/MainMenu.LONGCODE", "x\r\n");
  EXPECT_EQ(ResolveMenuFileName("MainMenu.[SYS]"), tree + "/Menus/MainMenu.LONGCODE");
}

TEST_F(MenuFixture, MissingMainFileAsksAndAChosenMissingFileEndsTheProgram) {
  ui->answers = {tree + "/Menus/Sub.mnu"};
  InitializeMenus("Nothing.mnu");
  EXPECT_TRUE(ui->Has("Open|Choose a menu file|" + tree + "/Menus/|" + tree + "/Menus/Sub.mnu")) << ui->log[0];
  ASSERT_NE(MenuList.First, nullptr);
  EXPECT_EQ(MenuList.First->ProgramName, "vtXX06P.EXE");
  EXPECT_NE(Trace().find("still not found, bringing up a dialog box to prompt user for name"), std::string::npos);
  EXPECT_NE(Trace().find("Here is what User selected [" + tree + "/Menus/Sub.mnu]"), std::string::npos);

  ClearMenus();
  // With no answer the file dialog counts as cancelled, which leaves the list empty and lets the
  // program go on; a chosen file that is missing ends it below.
  ui->answers = {};
  InitializeMenus("Nothing.mnu");
  EXPECT_EQ(MenuList.First, nullptr);

  ClearMenus();
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        ui->answers = {tree + "/Menus/NotThere.mnu"};
        InitializeMenus("Nothing.mnu");
      },
      ::testing::ExitedWithCode(1), "");
  // The exit happened in a forked child, whose memory is lost, but the log files it wrote remain
  // and can be read here.
  std::string log;
  for (const auto& name : platform::ListDirectory(TemporaryDirectory, "log*"))
    log += vttest::ReadFile(TemporaryDirectory + name);
  EXPECT_NE(log.find("No CF FIle:"), std::string::npos) << log;
}

}  // namespace
