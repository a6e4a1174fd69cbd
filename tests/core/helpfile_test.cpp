/*
 * Builds help files in memory with BuildHelpFile, writes them into a temporary directory that
 * SysDir points to, and reads topics back by name or through the viewer hook. Several tests change
 * length fields or bytes in the built image first, to show how far the reader follows them.
 * SysDir, HelpViewerHook and the opened help file are shared by the whole program, so the file is
 * closed whenever its bytes change and the hook is cleared after each test.
 */
#include "core/helpfile.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "support/test_util.h"

using vttest::TempDir;

namespace {

// Overwrites two bytes that must already exist, low byte first; nothing is appended and bits above
// the sixteenth are lost.
void PutU16(std::string& s, size_t at, uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}

// A help file of `count` topics "T0001" ... with one text line each.
std::string ManyTopics(int count) {
  std::vector<tHelpSourceTopic> topics;
  for (int i = 1; i <= count; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "T%04d", i);
    topics.push_back({name, {{tHelpSourceRecord::Text, std::string("text of ") + name}}});
  }
  std::string bytes, error;
  EXPECT_TRUE(BuildHelpFile(topics, bytes, error)) << error;
  return bytes;
}

class HelpFile : public ::testing::Test {
 protected:
  void SetUp() override {
    SysDir = dir.path() + "/";
    CloseHelpFile();
  }
  // Runs before the temporary directory is removed, so the help file is closed while it still
  // exists.
  void TearDown() override {
    CloseHelpFile();
    HelpViewerHook = nullptr;
  }
  void Write(const std::string& bytes) {
    vttest::WriteFile(dir / "EKXX00.HLP", bytes);
    CloseHelpFile();
  }
  TempDir dir;
};

// The viewer hook in these tests captures nothing, so what it was shown has to be collected
// outside it.
std::vector<std::string> g_shown;

}  // namespace

TEST_F(HelpFile, TopicsFoundInEitherIndexBlock) {
  Write(ManyTopics(167));  // 166 entries per index block: the last one is in the second
  tHelpTopicContent t;
  for (const char* name : {"T0001", "T0166", "T0167"}) {
    ASSERT_TRUE(ReadHelpTopic(name, t)) << name;
    EXPECT_EQ(t.Name, std::string(name) + "   ");
    EXPECT_EQ(t.Lines, std::vector<std::string>{std::string("text of ") + name});
  }
  EXPECT_FALSE(ReadHelpTopic("T0168", t));
  // A name that is merely the beginning of stored names must not match.
  EXPECT_FALSE(FindHelpTopic("T000"));
}

TEST_F(HelpFile, NoTopicsOrNoFile) {
  EXPECT_FALSE(OpenHelpFile());
  std::string topic = "vtRE05  ";
  ShowHelpTopic(topic);
  // The topic name is also an output: it is emptied when there is nothing to show, which is what
  // ends a chain of topics.
  EXPECT_TRUE(topic.empty());
  Write(ManyTopics(0));
  tHelpTopicContent t;
  EXPECT_FALSE(ReadHelpTopic("T0001", t));
  Write(std::string(40, '\0'));  // shorter than its header
  EXPECT_FALSE(ReadHelpTopic("T0001", t));
}

TEST_F(HelpFile, RecordsWalkedByTheirLengths) {
  std::vector<tHelpSourceTopic> topics = {
      {"vtRE05", {{tHelpSourceRecord::Text, "line 1"}, {tHelpSourceRecord::ListedLink, "COMMAND"},
                  {tHelpSourceRecord::Link, "hidden"}, {tHelpSourceRecord::Text, ""}, {tHelpSourceRecord::Text, "end"}}}};
  std::string bytes, error;
  ASSERT_TRUE(BuildHelpFile(topics, bytes, error)) << error;
  // A record of another type (5) between the others is passed over.
  size_t block = 100 + 18;
  // The length comes first, low byte first, and counts itself and the type: 2 + 1 + 7 makes 10.
  // The explicit size 3 is needed because the literal contains a zero byte.
  std::string other = std::string("\x0A\x00\x05", 3) + "IGNORED";
  bytes.insert(block, other);
  // The block, which is the last thing in the file, has grown by ten bytes. Without the new length
  // in its index entry the walk would stop ten bytes early.
  PutU16(bytes, 100 + 12, static_cast<uint32_t>(bytes.size() - block));
  Write(bytes);
  tHelpTopicContent t;
  ASSERT_TRUE(ReadHelpTopic("vtRE05", t));  // a name shorter than 8 matches the padded entry
  EXPECT_EQ(t.Lines, (std::vector<std::string>{"line 1", "", "end"}));
  ASSERT_EQ(t.Links.size(), 1u);
  EXPECT_EQ(t.Links[0].Text, "COMMAND");
  EXPECT_EQ(t.Links[0].Position, 10 + 18);  // after the 10-byte record and the first line's 18 bytes
}

TEST_F(HelpFile, DamagedLengthsEndTheWalk) {
  std::vector<tHelpSourceTopic> topics = {
      {"A", {{tHelpSourceRecord::Text, "first"}, {tHelpSourceRecord::Text, "second"}}}};
  std::string good, error;
  ASSERT_TRUE(BuildHelpFile(topics, good, error));
  size_t block = 100 + 18;
  // A text record has 11 bytes ahead of its text and a zero byte behind it, so "first" takes 17
  // and the second record starts at 118 + 17 = 135.
  size_t second = block + 11 + 6;
  struct Case {
    uint32_t length;
    std::vector<std::string> lines;
  } cases[] = {{0, {"first"}}, {1, {"first"}}, {2, {"first"}}, {5000, {"first"}}, {19, {"first"}}};
  // Lengths 0 to 2 do not even cover the length field and the type, and 0 would keep the walk on
  // one spot. The second record really has 11 + 6 + 1 = 18 bytes, so 19 is already one more than
  // the block holds.
  for (const auto& c : cases) {
    std::string bytes = good;
    PutU16(bytes, second, c.length);
    Write(bytes);
    tHelpTopicContent t;
    ASSERT_TRUE(ReadHelpTopic("A", t));
    EXPECT_EQ(t.Lines, c.lines) << c.length;
  }
  // A block length beyond 3000 or beyond the file is read only as far as it goes.
  std::string bytes = good;
  PutU16(bytes, 100 + 12, 60000);
  Write(bytes);
  tHelpTopicContent t;
  ASSERT_TRUE(ReadHelpTopic("A", t));
  EXPECT_EQ(t.Lines, (std::vector<std::string>{"first", "second"}));
  // A text without its zero byte ends with its record.
  bytes = good;
  bytes[second - 1] = 'X';
  Write(bytes);
  ASSERT_TRUE(ReadHelpTopic("A", t));
  EXPECT_EQ(t.Lines[0], "firstX");
}

TEST_F(HelpFile, AtMost49ListedLinks) {
  tHelpSourceTopic topic{"LINKS", {}};
  for (int i = 0; i < 60; ++i) topic.records.push_back({tHelpSourceRecord::ListedLink, "L" + std::to_string(i)});
  std::string bytes, error;
  ASSERT_TRUE(BuildHelpFile({topic}, bytes, error)) << error;
  Write(bytes);
  tHelpTopicContent t;
  ASSERT_TRUE(ReadHelpTopic("LINKS", t));
  ASSERT_EQ(t.Links.size(), 49u);
  EXPECT_EQ(t.Links[48].Text, "L48");
}

TEST_F(HelpFile, ShowHelpTextFollowsTheViewer) {
  std::vector<tHelpSourceTopic> topics = {{"vtRE05", {{tHelpSourceRecord::Text, "main"}, {tHelpSourceRecord::ListedLink, "COMMAND"}}},
                                          {"COMMAND", {{tHelpSourceRecord::Text, "shared"}}}};
  std::string bytes, error;
  ASSERT_TRUE(BuildHelpFile(topics, bytes, error));
  Write(bytes);
  g_shown.clear();
  // The viewer follows the first listed link of each topic, then ends.
  HelpViewerHook = [](const tHelpTopicContent& t) -> std::string {
    g_shown.push_back(t.Name + ":" + t.Lines[0]);
    // The returned name is the topic shown next, and an empty one ends the display.
    return t.Links.empty() ? "" : t.Links[0].Text;
  };
  // The part in brackets is not used in the search: the topic found is "vtRE05".
  ShowHelpText("vtRE05(2)");
  EXPECT_EQ(g_shown, (std::vector<std::string>{"vtRE05  :main", "COMMAND :shared"}));
  g_shown.clear();
  ShowProgramHelp("vtRE05  ");
  EXPECT_EQ(g_shown.size(), 2u);
  ShowHelpText("NOTHERE");  // an unknown topic ends at once
  EXPECT_EQ(g_shown.size(), 2u);
}

TEST_F(HelpFile, BuilderRefusesWhatTheFileCannotHold) {
  std::string bytes, error;
  EXPECT_FALSE(BuildHelpFile({{"TOOLONGNAME", {}}}, bytes, error));
  EXPECT_FALSE(BuildHelpFile({{"", {}}}, bytes, error));
  EXPECT_FALSE(BuildHelpFile({{"A", {{tHelpSourceRecord::Text, std::string("a\0b", 3)}}}}, bytes, error));
  // With its 12 further bytes a text of 2990 makes a record of 3002, over the 3000 a block may
  // have, while 2988 in the next line fills it exactly.
  EXPECT_FALSE(BuildHelpFile({{"A", {{tHelpSourceRecord::Text, std::string(2990, 'x')}}}}, bytes, error));
  EXPECT_TRUE(BuildHelpFile({{"A", {{tHelpSourceRecord::Text, std::string(2988, 'x')}}}}, bytes, error)) << error;
}

TEST(HelpData, MakerAgreesWithIndependentGeneratorAndProgramsHaveHelp) {
  TempDir dir;
  auto made =
      vttest::Run({vttest::BinPath("vtmkdata"), "help", vttest::SourcePath("core/data/help.txt"), dir / "EKXX00.HLP"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  auto gen = vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tests/core/gen_msgdata.py"), "help",
                          vttest::SourcePath("core/data/help.txt"), dir / "help.py.hlp"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  // Two separately written generators must agree byte for byte, so a mistake in the layout has to
  // be made twice to go unnoticed.
  EXPECT_EQ(vttest::ReadFile(dir / "EKXX00.HLP"), vttest::ReadFile(dir / "help.py.hlp"));

  SysDir = dir.path() + "/";
  CloseHelpFile();
  for (const char* code : {"vtRE05", "vtRE10", "vtRE16", "vtXX00", "vtXX06", "COMMAND", "RUNLOG"}) {
    tHelpTopicContent t;
    ASSERT_TRUE(ReadHelpTopic(code, t)) << code;
    EXPECT_GT(t.Lines.size(), 3u) << code;
  }
  CloseHelpFile();

  vttest::WriteFile(dir / "bad.txt", "@topic A\n@unknown x\n");
  EXPECT_EQ(vttest::Run({vttest::BinPath("vtmkdata"), "help", dir / "bad.txt", dir / "x.hlp"}).exitCode, 1);
  vttest::WriteFile(dir / "bad.txt", "text before a topic\n");
  EXPECT_EQ(vttest::Run({vttest::BinPath("vtmkdata"), "help", dir / "bad.txt", dir / "x.hlp"}).exitCode, 1);
}
