/*
 * Checks the numbered error messages from their source list to the text the operator sees,
 * together with the disk space and file opening helpers. The fixture tests build a small
 * ERRORS.VTX in a temporary folder, point the global SysDir at that folder and compare the texts
 * made from the file. The later tests run vtmkdata and messages_probe as child processes and
 * compare the files, exit codes and output they leave. ErrorsFile, SysDir, ProgramInfo and the
 * user interface outlive a test, so ErrorsFile.Forget is called before lookups in a new file.
 */
#include "core/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "core/errorobject.h"
#include "core/globals.h"
#include "platform/ui.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

// A refused list fails the calling test with the builder's own reason, but the check does not stop
// it: the caller still gets whatever bytes were made.
std::string MakeErrorsFile(const std::vector<tMessageSource>& messages) {
  std::string bytes, error;
  EXPECT_TRUE(BuildErrorsFile(messages, bytes, error)) << error;
  return bytes;
}

class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    SysDir = dir.path() + "/";
    // Padded to 8 characters; the blanks reappear before the colon in the expected box texts.
    ProgramInfo.ProgramCode = "vtXX99  ";
    ErrorsFile.Forget();
  }
  void TearDown() override {
    // The folder member is destroyed only after TearDown, so the global reader lets go of the file
    // while the folder still exists.
    ErrorsFile.Forget();
    platform::SetUi(nullptr);
  }
  void WriteErrors(const std::vector<tMessageSource>& messages) {
    vttest::WriteFile(dir / "ERRORS.VTX", MakeErrorsFile(messages));
    // Without this a lookup after the write could still answer from a file opened earlier.
    ErrorsFile.Forget();
  }
  TempDir dir;
};

}  // namespace

// In these cases a text with a placeholder follows its number directly, and one without gets a
// blank first. Each placed argument stands between tildes, and the last one placed is followed by
// a blank. For number 40 with "first~second" only ~2 has a place, so "first" is added at the end
// in parentheses. System errors count from 8000: 8002 is shown as 0002. 50000 does not fit the
// four digits and becomes "####".
TEST_F(Messages, TextFramingForFoundMissingAndSystemNumbers) {
  WriteErrors({{30, "Cannot open ~1"},
               {34, "System directory missing"},
               {40, "Line one`line two ~2"},
               {41, "A ~1 B ~2 C ~3 D ~4"},
               {42, "Tilde ~5 and ~ end~"},
               {8002, "File not found ~1"}});
  struct Case {
    int32_t number;
    std::string args, expected;
  } cases[] = {
      {30, "X", "~0030~Cannot open ~X~ "},
      {30, "", "~0030~Cannot open ~~ "},
      // No placeholder: the whole argument text in parentheses after a blank.
      {34, " CF=PROD         SYSDIR=/x/", "~0034~ System directory missing ( CF=PROD         SYSDIR=/x/)"},
      // A line break, argument 2 placed, argument 1 appended.
      {40, "first~second", "~0040~Line one\r\nline two ~second~  (first)"},
      {40, "~second", "~0040~Line one\r\nline two ~second~ "},
      // The fifth argument is never shown; an empty one between tildes counts.
      {41, "a~b~c~d~e", "~0041~A ~a~ B ~b~ C ~c~ D ~d~ "},
      {41, "a~~c", "~0041~A ~a~ B ~~ C ~c~ D ~~ "},
      // A trailing separator adds no argument.
      {41, "a~", "~0041~A ~a~ B ~~ C ~~ D ~~ "},
      // "~" not followed by 1 to 4 is plain text.
      {42, "", "~0042~ Tilde ~5 and ~ end~"},
      // A number the file does not hold: every argument in parentheses.
      {99, "f~d", "~0099~ unknown error message (f) (d)"},
      {8002, "CONFIG.CNF", "~DOSERROR: 0002~File not found ~CONFIG.CNF~ "},
      {1, "", "~0001~ unknown error message"},
      {50000, "", "~####~ unknown error message"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetErrorText(c.number, c.args), c.expected) << c.number << " " << c.args;
}

// With no file at all the number stands without tildes, and the argument text follows a colon
// unsplit, its separators included.
TEST_F(Messages, WithoutMessageFileTheHeaderAndArgumentsStand) {
  EXPECT_EQ(GetErrorText(8002, "CONFIG.CNF"), "DOSERROR: 0002:CONFIG.CNF");
  EXPECT_EQ(GetErrorText(30, "a~b"), "0030:a~b");
  // A file that appears later is found (a missing file is not remembered).
  WriteErrors({{30, "Cannot open ~1"}});
  EXPECT_EQ(GetErrorText(30, "a"), "~0030~Cannot open ~a~ ");
}

TEST_F(Messages, EmptyMessageFileFindsNothing) {
  // An empty file counts as present but without records, so the result has the form of a number
  // not found, not the bare form of a missing file.
  vttest::WriteFile(dir / "ERRORS.VTX", "");
  EXPECT_EQ(GetErrorText(0, "x"), "~0000~ unknown error message (x)");
  EXPECT_EQ(ErrorMessage(22), "0022 unknown error message");
}

TEST_F(Messages, HalvingSearchFindsEveryRecord) {
  std::vector<tMessageSource> messages;
  // Numbers 1, 4, 7 up to 1498 leave gaps, so n * 3 + 2 below falls between two records, or after
  // the last one for n = 499.
  for (int n = 0; n < 500; ++n) messages.push_back({static_cast<uint16_t>(n * 3 + 1), "text " + std::to_string(n)});
  WriteErrors(messages);
  ASSERT_TRUE(ErrorsFile.Open());
  EXPECT_EQ(ErrorsFile.RecordCount(), 500);
  for (int n = 0; n < 500; ++n) {
    ASSERT_TRUE(ErrorsFile.FindMessage(n * 3 + 1)) << n;
    EXPECT_EQ(ErrorsFile.Text, "text " + std::to_string(n));
    EXPECT_FALSE(ErrorsFile.FindMessage(n * 3 + 2));
    // A failed search replaces the text of the successful one before it, so no stale message is
    // left behind.
    EXPECT_EQ(ErrorsFile.Text, kUnknownErrorMessage);
  }
  EXPECT_FALSE(ErrorsFile.FindMessage(0));
  EXPECT_FALSE(ErrorsFile.FindMessage(65535));
  EXPECT_FALSE(ErrorsFile.FindMessage(-1));
}

// A record is 100 bytes: the number in two bytes, low byte first, a length byte, then up to 97
// characters filled up with zeros. 8002 is 0x1F42 and is stored as 42 1F. The list is given as
// 8002, 21 but written in rising order, which a halving search relies on.
TEST_F(Messages, MessageFileRecordLayout) {
  std::string bytes = MakeErrorsFile({{8002, "B"}, {21, "Disk ~1"}});
  ASSERT_EQ(bytes.size(), 200u);
  // The literal is split because "D" is a hex digit and would be read as part of \x07. The
  // explicit length keeps the zero byte from ending the string.
  EXPECT_EQ(bytes.substr(0, 10), std::string("\x15\x00\x07" "Disk ~1", 10));
  EXPECT_EQ(bytes.substr(100, 4), std::string("\x42\x1f\x01" "B", 4));
  EXPECT_EQ(bytes.substr(10, 90), std::string(90, '\0'));
  std::string error;
  // Two texts for one number are refused, and so is a text of 98 characters: 3 + 98 would overrun
  // the 100-byte record, while 3 + 97 fills it exactly.
  EXPECT_FALSE(BuildErrorsFile({{1, "a"}, {1, "b"}}, bytes, error));
  EXPECT_FALSE(BuildErrorsFile({{1, std::string(98, 'x')}}, bytes, error));
  EXPECT_TRUE(BuildErrorsFile({{1, std::string(97, 'x')}}, bytes, error));
}

TEST_F(Messages, BoxTextWithHeadAndNotes) {
  WriteErrors({{21, "Not enough disk space:`~1 bytes needed, ~2 bytes free"}});
  EXPECT_EQ(OperatorMessageText(21, kNoteFatal, "1,000~500"),
            "vtXX99  :ERROR ~0021~Not enough disk space:\r\n~1,000~ bytes needed, ~500~  bytes free"
            "This is a FATAL error.  The System cannot be run.\r");
  std::string both = OperatorMessageText(21, kNoteFatal | kNoteFreeSpace, "");
  size_t notes = both.find("This is a FATAL");
  ASSERT_NE(notes, std::string::npos);
  // The fatal note takes 50 characters with its closing \r, and one more is skipped unchecked.
  // What remains is the free space figure; it differs between machines, so only its length and its
  // characters are checked.
  std::string figure = both.substr(notes + 51);
  EXPECT_LE(both.size() - notes, 80u);
  EXPECT_FALSE(figure.empty());
  EXPECT_EQ(figure.find_first_not_of("0123456789,"), std::string::npos) << figure;
  // A program code longer than 8 characters is cut with the head.
  ProgramInfo.ProgramCode = "ABCDEFGHIJ";
  EXPECT_EQ(OperatorMessageText(21, 0, "").substr(0, 16), "ABCDEFGH:ERROR ~");
}

// The text places only ~2, so "PO" is appended in parentheses. ReportError has to return here,
// since the transcript is read after it.
TEST_F(Messages, NonFatalMessageShowsAnOkBox) {
  WriteErrors({{32, "Old version ~2"}});
  vttest::WriteFile(dir / "script", "");
  platform::SetUi(platform::MakeScriptedUi(dir / "script", dir / "transcript"));
  ReportError(false, 32, 0, "PO~014t");
  EXPECT_EQ(vttest::ReadFile(dir / "transcript"), "MessageBox|Error||vtXX99  :ERROR ~0032~Old version ~014t~  (PO)|OK\n");
}

// False means that there is no shortage. Zero and negative amounts ask for nothing and pass as
// well.
TEST_F(Messages, DiskSpaceCheckPassesWhenThereIsRoom) {
  EXPECT_FALSE(CheckDiskSpace(0));
  EXPECT_FALSE(CheckDiskSpace(-5));
  EXPECT_FALSE(CheckDiskSpace(1));
}

TEST_F(Messages, UntypedFileOpenTellsMissingOpenedAndFailed) {
  vttest::WriteFile(dir / "script", "");
  platform::SetUi(platform::MakeScriptedUi(dir / "script", dir / "transcript"));
  tUntypedFile f;
  int32_t attributes = 0;
  EXPECT_EQ(OpenUntypedFile(f, attributes, dir / "none.dat", false), tOpenOutcome::Missing);
  // The value -1 marks a file that was not found. This case shows no box either: the transcript
  // checked at the end holds only the line for FOLDER.
  EXPECT_EQ(attributes, -1);
  EXPECT_FALSE(f.IsOpen());

  vttest::WriteFile(dir / "DATA.DAT", "0123456789");
  // Found without regard to case, read/write.
  ASSERT_EQ(OpenUntypedFile(f, attributes, dir / "data.dat", true), tOpenOutcome::Opened);
  EXPECT_TRUE(f.IsOpen());
  // All bits are set in the -1 left from the missing file, so this also shows that the value was
  // replaced.
  EXPECT_EQ(attributes & kAttrDirectory, 0);
  EXPECT_EQ(f.Size(), 10);
  char buf[4] = {};
  ASSERT_TRUE(f.Seek(6));
  EXPECT_EQ(f.Read(buf, 4), 4u);
  EXPECT_EQ(std::string(buf, 4), "6789");
  // The read left the position at the end of the 10 bytes; without going back, "AB" would not land
  // on the first two.
  ASSERT_TRUE(f.Seek(0));
  EXPECT_TRUE(f.Write("AB", 2));
  f.Close();
  EXPECT_EQ(vttest::ReadFile(dir / "DATA.DAT"), "AB23456789");

  // Read-only: writes are refused.
  ASSERT_EQ(OpenUntypedFile(f, attributes, dir / "DATA.DAT", false), tOpenOutcome::Opened);
  EXPECT_FALSE(f.Write("X", 1));
  f.Close();

  // Something that exists but cannot be opened as a file is a failure, not success.
  std::filesystem::create_directory(dir / "FOLDER");
  EXPECT_EQ(OpenUntypedFile(f, attributes, dir / "FOLDER", true), tOpenOutcome::OpenFailed);
  // The attributes are filled in even though the open failed, so a caller can tell that the name
  // is a folder.
  EXPECT_NE(attributes & kAttrDirectory, 0);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(vttest::ReadFile(dir / "transcript"),
            "MessageBox|Error||vtXX99  :ERROR opening [" + (dir / "FOLDER") + "]|Abort\n");
}

TEST(MessageData, MakerAgreesWithIndependentGenerator) {
  TempDir dir;
  auto made = vttest::Run({vttest::BinPath("vtmkdata"), "errors", vttest::SourcePath("core/data/errors.txt"),
                           dir / "ERRORS.VTX"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto gen = vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tests/core/gen_msgdata.py"), "errors",
                          vttest::SourcePath("core/data/errors.txt"), dir / "errors.py.vtx"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  std::string bytes = vttest::ReadFile(dir / "ERRORS.VTX");
  EXPECT_EQ(bytes, vttest::ReadFile(dir / "errors.py.vtx"));
  // The sort check below steps through whole records and reads two bytes at each, so the test
  // stops here if the size is wrong.
  ASSERT_EQ(bytes.size() % 100, 0u);

  // Every message number the suite raises is in the file, with a text.
  SysDir = dir.path() + "/";
  ErrorsFile.Forget();
  ASSERT_TRUE(ErrorsFile.Open());
  for (int n : {0, 10, 20, 21, 22, 30, 31, 32, 33, 34, 35, 100, 200, 201, 210, 391, 440, 701, 999, 1027, 1028,
                1139, 1998, 1999, 8002, 9992, 20001, 30999}) {
    EXPECT_TRUE(ErrorsFile.FindMessage(n)) << n;
    EXPECT_FALSE(ErrorsFile.Text.empty()) << n;
  }
  // Message 34 has no place for its argument text (it is shown in parentheses).
  ErrorsFile.FindMessage(34);
  EXPECT_EQ(ErrorsFile.Text.find('~'), std::string::npos);
  // The records are sorted by number.
  for (size_t r = 100; r < bytes.size(); r += 100) {
    // The casts keep a byte of 0x80 or more from turning negative where char is signed. Bytes 42
    // 1F give 0x42 | 0x1F << 8, which is 8002.
    auto num = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    EXPECT_LT(num(r - 100), num(r));
  }
  // There is no fixture to do this, and the folder goes away with the test.
  ErrorsFile.Forget();
}

// Makes both files afresh and compares them with those in the build folder, so a build that left
// an outdated copy fails here.
TEST(MessageData, BuildMakesTheMessageAndHelpFilesFromTheirSources) {
  TempDir dir;
  for (auto [kind, source, name] : {std::tuple{"errors", "core/data/errors.txt", "ERRORS.VTX"},
                                    std::tuple{"help", "core/data/help.txt", "EKXX00.HLP"}}) {
    auto made = vttest::Run({vttest::BinPath("vtmkdata"), kind, vttest::SourcePath(source), dir / name});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string built = std::string(VT_BINARY_DIR) + "/data/" + name;
    ASSERT_TRUE(vttest::Exists(built)) << built;
    EXPECT_EQ(vttest::ReadFile(built), vttest::ReadFile(dir / name)) << name;
  }
}

// The sources hold a number used twice, a text one character over the limit of 97, a line that
// does not start with a digit, and a number above 65535, which two bytes cannot hold.
TEST(MessageData, MakerRefusesBadSources) {
  TempDir dir;
  struct Case {
    std::string source;
  } cases[] = {{"21 first\n21 again\n"}, {"21 " + std::string(98, 'x') + "\n"}, {"x21 text\n"}, {"70000 text\n"}};
  for (const auto& c : cases) {
    vttest::WriteFile(dir / "bad.txt", c.source);
    auto r = vttest::Run({vttest::BinPath("vtmkdata"), "errors", dir / "bad.txt", dir / "out.vtx"});
    EXPECT_EQ(r.exitCode, 1) << c.source;
    EXPECT_FALSE(r.err.empty());
  }
  auto usage = vttest::Run({vttest::BinPath("vtmkdata"), "what"});
  EXPECT_NE(usage.exitCode, 0);
}

// The fatal message ends its program, so it is raised in a child process whose exit code and error
// output can be examined. The child works in the temporary folder, where both the message file and
// T$Temp lie.
TEST(UnattendedFatalMessage, PrintsTheBoxTextAndExitsNonZero) {
  TempDir dir;
  auto made = vttest::Run({vttest::BinPath("vtmkdata"), "errors", vttest::SourcePath("core/data/errors.txt"),
                           dir / "ERRORS.VTX"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::filesystem::create_directory(dir / "T$Temp");
  std::map<std::string, std::string> env = {{"DISPLAY", ""},          {"WAYLAND_DISPLAY", ""}, {"VT_UI_SCRIPT", ""},
                                            {"QT_QPA_PLATFORM", ""}, {"PROBE_MODE", "early"}, {"VT_CLOCK", "20150415130709"}};
  auto r = vttest::Run({vttest::BinPath("messages_probe"), "ABC", "KW", "PROD"}, env, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  // The box text, with its CR LF line breaks shown as a blank and a line end.
  EXPECT_EQ(r.err,
            "vtXX99  :ERROR ~0030~Cannot find the file: \n~ACCOUNTS.DAT~ \n~Data File~ "
            "This is a FATAL error.  The System cannot be run. \n");
  // The run log was opened and finished before the program ended.
  std::string log = vttest::ReadFile(dir / "T$Temp/log-prod-KW.txt");
  // The literal is broken after \xFE because the digits of "0030" would otherwise be taken into
  // the hex escape. Unlike the error output, the log keeps the CR LF of the message. Its file name
  // carries the second and third arguments, the third in small letters.
  EXPECT_NE(log.find("\xFA Run Time   0: 0: 0 \r\n   \xFE" "0030 ~0030~Cannot find the file:\r\n"), std::string::npos)
      << log;
}
