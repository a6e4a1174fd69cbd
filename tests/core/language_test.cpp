/*
 * Writes small language files into a temporary directory and checks which record LoadLanguage
 * takes from each, and what it falls back to when a file or record is unusable. A record is
 * recognised by its last character, which differs for each language. Language, SysDir, UserCode
 * and TemporaryDirectory are shared by the whole program, so the fixture clears the tables around
 * each test and restores the last two.
 */
#include "core/language.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

// The name fills the first eight characters and the fill character the rest, so back() of a loaded
// record tells which one was chosen.
std::string Record(const std::string& name, size_t length, char fill) {
  std::string r = name;
  r.resize(8, ' ');
  r.resize(length, fill);
  return r;
}

class LanguageTables : public ::testing::Test {
 protected:
  void SetUp() override {
    SysDir = dir.path() + "/";
    saved = {TemporaryDirectory, UserCode};
    Language.ClearTables();
  }
  void TearDown() override {
    TemporaryDirectory = saved[0];
    UserCode = saved[1];
    Language.ClearTables();
  }
  TempDir dir;
  std::vector<std::string> saved;
};

}  // namespace

TEST_F(LanguageTables, RecordChosenAndFallBacks) {
  vttest::WriteFile(dir / "Cession.LGE", Record("ENGLISH", 604, 'e') + Record("FRENCH", 604, 'f') +
                                             Record("GERMAN", 604, 'g'));
  // The name is in small letters here and "Common.LGE" in the next test; the reader has to find
  // both.
  vttest::WriteFile(dir / "common.lge", Record("ENGLISH", 216, '1') + Record("FRENCH", 216, '2'));
  struct Case {
    std::string language;
    char cession, common;
  } cases[] = {
      {"FRENCH  ", 'f', '2'},
      {"ENGLISH ", 'e', '1'},
      {"        ", 'e', '1'},  // blank: ENGLISH
      {"", 'e', '1'},
      {"DUTCH   ", 'g', '2'},  // no record names it: the last record
      {"FRENCH", 'g', '2'},    // shorter than eight characters never matches
      {"french  ", 'g', '2'},  // the comparison is exact
  };
  for (const auto& c : cases) {
    Language.LoadLanguage(c.language);
    ASSERT_EQ(Language.CessionRecord.size(), kCessionLanguageLength);
    ASSERT_EQ(Language.CommonRecord.size(), kCommonLanguageLength);
    EXPECT_EQ(Language.CessionRecord.back(), c.cession) << c.language;
    EXPECT_EQ(Language.CommonRecord.back(), c.common) << c.language;
  }
}

TEST_F(LanguageTables, MissingEmptyOrShortFilesGiveBlanks) {
  vttest::WriteFile(dir / "Cession.LGE", Record("ENGLISH", 604, 'e'));
  Language.LoadLanguage("ENGLISH ");
  EXPECT_EQ(Language.CessionRecord.back(), 'e');
  EXPECT_EQ(Language.CommonRecord, std::string(216, ' '));  // Common.LGE missing

  vttest::WriteFile(dir / "Common.LGE", "");
  Language.LoadLanguage("ENGLISH ");
  EXPECT_EQ(Language.CommonRecord, std::string(216, ' '));  // empty file: as missing

  // A record needs 216 characters, so these 100 are treated like a missing file although the name
  // matches.
  vttest::WriteFile(dir / "Common.LGE", Record("ENGLISH", 100, 'x'));
  Language.LoadLanguage("ENGLISH ");
  EXPECT_EQ(Language.CommonRecord, std::string(216, ' '));  // no whole record

  // A cut-off record after whole ones: the last whole record stays.
  vttest::WriteFile(dir / "Common.LGE", Record("FRENCH", 216, '2') + "ENGLISH ");
  Language.LoadLanguage("ENGLISH ");
  EXPECT_EQ(Language.CommonRecord.back(), '2');

  Language.ClearTables();
  EXPECT_TRUE(Language.CessionRecord.empty());
  EXPECT_TRUE(Language.CommonRecord.empty());
}

TEST_F(LanguageTables, SettingGoesToTheFilesTrace) {
  UserCode = "A B";
  std::filesystem::create_directory(dir / "T$Temp");
  TemporaryDirectory = dir.path() + "/T$Temp/";
  TraceSetting("Language    ", "FRENCH  ");
  TraceSetting("Company     ", "KW");
  // The blank in the user code is dropped from the file name, giving "AB". The second setting is
  // added behind the first, and the brackets make trailing blanks visible.
  EXPECT_EQ(vttest::ReadFile(dir / "T$Temp/T$Files.AB"), "Language    :<FRENCH  >\r\nCompany     :<KW>\r\n");
}
