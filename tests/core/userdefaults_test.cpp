/*
 * Checks how fonts and option bytes are kept per program in one file of 100-byte records per user.
 * The fixture points the global settings at a temporary directory, and the tests then save and
 * load through the global UserDefaults object, comparing both the values and the raw file. The
 * program code in ProgramInfo selects the record, so it has to be set before each save or load.
 * Further tests cover damaged records, a missing folder and the font dialog, which is answered
 * from a script.
 */
#include "core/userdefaults.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/globals.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

class UserDefaultsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // TearDown reads these back by index, so the order here and there must stay the same.
    saved = {DefaultDirectory, UserCode, ProgramInfo.ProgramCode};
    std::filesystem::create_directory(dir / "Default");
    DefaultDirectory = dir.path() + "/Default/";
    UserCode = "ABC";
    ProgramInfo.ProgramCode = "vtRE05  ";
  }
  void TearDown() override {
    DefaultDirectory = saved[0];
    UserCode = saved[1];
    ProgramInfo.ProgramCode = saved[2];
    platform::SetUi(nullptr);
  }
  // The extension is the user code that SetUp assigns; the two must change together.
  std::string File() { return vttest::ReadFile(dir / "Default/Default.ABC"); }
  // The program code set here stays in force for later calls in the same test, which matters to
  // tests that call LoadOption or SaveOption afterwards.
  void SaveFontAs(const std::string& program, const tUserFont& font) {
    ProgramInfo.ProgramCode = program;
    UserDefaults.StoredFont = font;
    UserDefaults.SaveFont();
  }
  // Takes the form's font by value, so LoadFont changes a copy and a test can pass the same form
  // again.
  tUserFont LoadFontAs(const std::string& program, tUserFont form) {
    ProgramInfo.ProgramCode = program;
    UserDefaults.LoadFont(form);
    return form;
  }
  TempDir dir;
  std::vector<std::string> saved;
};

tUserFont Font(const std::string& name, int size, uint8_t style = 0, int32_t color = 0x00FF8000) {
  tUserFont f;
  f.Name = name;
  f.Size = size;
  f.Style = style;
  f.Color = color;
  f.Pitch = kPitchFixed;
  f.Charset = 0;
  return f;
}

}  // namespace

TEST_F(UserDefaultsFile, FontRecordLayout) {
  SaveFontAs("vtRE05  ", Font("Lucida Console", 11, kStyleBold | kStyleItalic));
  std::string f = File();
  ASSERT_EQ(f.size(), 100u);
  // The bytes are the record length 0x64 (100), the eight-character program code, a kind byte of 0
  // for a font and two more bytes. Then come the color with its low byte first (0x00FF8000 is
  // stored as 00 80 FF 00), the style, size 0x0B (11) and name length 0x0E (14). The explicit 19
  // is needed because the literal holds zero bytes.
  std::string expected = std::string("\x64" "vtRE05  " "\x00" "\x00" "\x02" "\x00\x80\xFF\x00" "\x03" "\x0B" "\x0E", 19) +
                         "Lucida Console";
  expected.resize(100, ' ');
  EXPECT_EQ(f, expected);
}

TEST_F(UserDefaultsFile, FontsStoredAndLoadedPerProgram) {
  tUserFont form = Font("Arial", 9);
  form.Pitch = kPitchVariable;
  // A new user: nothing stored, the form keeps its font with a fixed pitch.
  tUserFont got = LoadFontAs("vtRE05  ", form);
  EXPECT_EQ(got.Name, "Arial");
  EXPECT_EQ(got.Pitch, kPitchFixed);
  EXPECT_FALSE(vttest::Exists(dir / "Default/Default.ABC"));

  // Two programs make two records, 200 bytes. Saving again must find the old record, also when it
  // is the last one, or the file would grow to 300.
  SaveFontAs("vtRE05  ", Font("Courier New", 12));
  SaveFontAs("vtXX00  ", Font("Terminal", 8, kStyleUnderline));
  EXPECT_EQ(File().size(), 200u);
  SaveFontAs("vtRE05  ", Font("Courier New", 14));  // overwritten in place
  EXPECT_EQ(File().size(), 200u);
  SaveFontAs("vtXX00  ", Font("Terminal", 9));  // the file's last record
  EXPECT_EQ(File().size(), 200u);

  got = LoadFontAs("vtRE05  ", form);
  EXPECT_EQ(got.Name, "Courier New");
  EXPECT_EQ(got.Size, 14);
  EXPECT_EQ(got.Color, 0x00FF8000);
  got = LoadFontAs("vtXX00", form);  // compared without trailing blanks
  EXPECT_EQ(got.Name, "Terminal");
  EXPECT_EQ(got.Size, 9);
  got = LoadFontAs("vtRE10  ", form);
  EXPECT_EQ(got.Name, "Arial");

  // A form font under 8 points becomes 10-point Courier unless one is stored.
  tUserFont small = Font("Arial", 7);
  // No font is stored for vtRE10, so the size of 7 leads to the replacement; at 9 points the same
  // lookup kept Arial.
  got = LoadFontAs("vtRE10  ", small);
  EXPECT_EQ(got.Name, "Courier");
  EXPECT_EQ(got.Size, 10);
}

TEST_F(UserDefaultsFile, OptionRecords) {
  ProgramInfo.ProgramCode = "vtRE05  ";
  UserDefaults.LoadOption();
  EXPECT_EQ(UserDefaults.Option(), 0);
  UserDefaults.SaveOption(0x05);
  // The file's only record is this program's option record.
  tUserFont form = Font("Arial", 9);
  tUserFont got = LoadFontAs("vtRE05  ", form);
  EXPECT_EQ(got.Name, "Arial");
  UserDefaults.LoadOption();
  EXPECT_EQ(UserDefaults.Option(), 0x05);
  std::string f = File();
  ASSERT_EQ(f.size(), 100u);
  // The kind byte after the program code is 1 here and 0 in a font record. It keeps the two apart
  // when they share a program code, and the option value follows it.
  EXPECT_EQ(f.substr(0, 11), std::string("\x64" "vtRE05  " "\x01\x05", 11));

  UserDefaults.SaveOption(0x0F);
  EXPECT_EQ(File().size(), 100u);
  ProgramInfo.ProgramCode = "vtXX06  ";
  UserDefaults.LoadOption();
  // A program without a record gets 0, not the 0x0F left from the program before.
  EXPECT_EQ(UserDefaults.Option(), 0);
  UserDefaults.SaveOption(1);
  EXPECT_EQ(File().size(), 200u);
  ProgramInfo.ProgramCode = "vtRE05  ";
  UserDefaults.LoadOption();
  EXPECT_EQ(UserDefaults.Option(), 0x0F);
}

TEST_F(UserDefaultsFile, DamagedRecordLengthsEndTheSearch) {
  // A first record of length 0 or above 100: loading returns, saving appends.
  for (char length : {'\x00', '\x05', '\x7F'}) {
    std::string damaged(100, 'z');
    // Lengths 0, 5 and 127 are tried. None can be used to step to a next record, so the search has
    // to stop there.
    damaged[0] = length;
    vttest::WriteFile(dir / "Default/Default.ABC", damaged);
    tUserFont got = LoadFontAs("vtRE05  ", Font("Arial", 9));
    EXPECT_EQ(got.Name, "Arial");
    UserDefaults.LoadOption();
    EXPECT_EQ(UserDefaults.Option(), 0);
    SaveFontAs("vtRE05  ", Font("Courier New", 12));
    std::string f = File();
    ASSERT_EQ(f.size(), 200u);
    EXPECT_EQ(f.substr(0, 100), damaged);  // nothing of the old bytes is lost
    // The new record starts at offset 100, and its length byte puts the program code at 101.
    EXPECT_EQ(f.substr(101, 8), "vtRE05  ");
  }
}

TEST_F(UserDefaultsFile, NoDefaultFolderUsesTheCurrentDirectory) {
  DefaultDirectory = dir.path() + "/NoSuchFolder/";
  EXPECT_FALSE(UserDefaults.AssignFile());
  EXPECT_EQ(UserDefaults.FileName(), "Default.ABC");
}

TEST_F(UserDefaultsFile, FontDialogChoiceIsStored) {
  // Each dialog takes one line of the script: the first call picks Consolas at 13 points, the
  // second is cancelled.
  vttest::WriteFile(dir / "script", "Consolas,13\n<Cancel>\n");
  platform::SetUi(platform::MakeScriptedUi(dir / "script", ""));
  ProgramInfo.ProgramCode = "vtXX00  ";
  tUserFont font = Font("Arial", 9);
  SelectUserFont(font);
  EXPECT_EQ(font.Name, "Consolas");
  EXPECT_EQ(font.Size, 13);
  tUserFont got = LoadFontAs("vtXX00  ", Font("Arial", 9));
  EXPECT_EQ(got.Name, "Consolas");
  // Cancelled: the font stays and is stored all the same.
  SelectUserFont(font);
  EXPECT_EQ(font.Name, "Consolas");
  // Both calls stored a font for the same program, so there is still one record.
  EXPECT_EQ(File().size(), 100u);
}
