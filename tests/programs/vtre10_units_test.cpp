// The viewer's units without its window: the file-name template rule and
// the switches, the report base name, the policy groups of every kind and
// encoding, and the search, on statement files written with the suite's
// own writers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "platform/ui.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "support/scripted_answers.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using vttest::ReadFile;
using vttest::TempDir;

const std::string& FixtureFolder() { return vtre10fixture::ViewerSetFolder(); }

// Opens a fixture file through the front end, as the viewer does.
void Open(const std::string& name) {
  RegisterValuationCodec(&SOAVL);
  SOA.CloseFile();
  SOAOptions.DataPath = FixtureFolder() + "/";
  SOAOptions.LineEnds = true;
  ASSERT_TRUE(SOA.OpenFile(false, FixtureFolder() + "/" + name));
  InitialiseGroupList();
  BrowsePosition = 0;
}

using tScript = vttest::ScriptedAnswers;

TEST(Vtre10Template, RuleAndSwitches) {
  struct tCase {
    std::string cfTemplate, office, code;
    std::vector<std::string> switches;
    std::string expected;
    bool automatic;
  };
  const std::vector<tCase> cases = {
      {"TXccMMYY", "", "AB", {}, "TXAB*.*", false},
      {"TXccMMYY", "", "AB", {"-ESOA"}, "TXAB*.SOA ", false},
      {"TXccMMYY", "", "AB", {"/esoa"}, "TXAB*.SOA ", false},
      {"BoF", "  CHI  ", "AB", {}, "CHI*.soa", false},
      {"bof", "CHI", "AB", {}, "boA", false},
      {"TXccMMYY", "", "??", {"-A"}, "TX??*.*", true},
      {"TXccMMYY", "", "AB", {"-R12"}, "TXAB12..", false},
      {"TXccMMYY", "", "AB", {"-RA"}, "TXABA ..", false},
      {"TXccMMYY", "", "AB", {"-X", "-"}, "TXAB*.*", false},
      {"D:SOccMMYY", "", "AB", {}, "D:SOAB*.*", false},
      {"a/b/TXccMMYY", "", "AB", {}, "a/b/TXAB*.*", false},
      // The separator stands after position 8: the file code does not fit and the text stays.
      {"abcdefghi/TX", "", "AB", {}, "abcdefghi/TX", false},
      {"TXccNONE.SOA", "", "ZZ", {}, "TXZZNONE.SOA", false},
  };
  for (const tCase& c : cases) {
    AutomaticMode = false;
    std::string t = ApplyTemplateRule(c.cfTemplate, c.office, c.code);
    for (const std::string& s : c.switches) ApplyViewerSwitch(s, t);
    EXPECT_EQ(t, c.expected) << c.cfTemplate << " " << c.code;
    EXPECT_EQ(AutomaticMode, c.automatic) << c.cfTemplate;
  }
  ExtractOption = false;
  std::string t = "TX";
  ApplyViewerSwitch("-SY", t);
  EXPECT_TRUE(ExtractOption);
  ApplyViewerSwitch("-sn", t);
  EXPECT_FALSE(ExtractOption);
  ApplyViewerSwitch("-Lmy layout", t);
  EXPECT_EQ(CommandLineLayoutKey, "MY LAYOUT");
  AutomaticMode = false;
}

TEST(Vtre10Template, ReportBaseName) {
  EXPECT_EQ(ReportBaseName("data/TX0101.SOA", "ABC", true), "data/ABC_TX0101.SOA");
  EXPECT_EQ(ReportBaseName("data/TX0101.SOA", "ABC", false), "data/TX0101.SOA");
  // Paths past 80 characters are kept whole.
  const std::string longPath = std::string(90, 'd') + "/TX0101.SOA";
  EXPECT_EQ(ReportBaseName(longPath, "ABC", true), std::string(90, 'd') + "/ABC_TX0101.SOA");
}

// Head record type, coverage count and look-ahead record type of every group.
std::string Groups() {
  std::string out;
  const int64_t count = SOA.RecordCount();
  for (int64_t n = 0; n < count;) {
    ReadPolicyGroup(n);
    const uint32_t c = GroupList.CoverageCount();
    out += std::to_string(NodeRecordType(0)) + ":" + std::to_string(c);
    if (NodeRecordType(0) == 2) out += ">" + std::to_string(NodeRecordType(c + 1));
    out += " ";
    n += c + 1;
  }
  return out;
}

TEST(Vtre10Groups, EveryKindAndEncoding) {
  struct tCase {
    const char* file;
    const char* groups;
  };
  const tCase cases[] = {
      {"TXAB0114.SOA", "1:0 2:3>2 2:1>2 2:1>2 2:1>9 9:0 "},
      {"TXAB0114.VTX", "1:0 2:3>2 2:1>2 2:1>2 2:1>9 9:0 "},
      {"TXV00114.VTX", "1:0 2:3>2 2:1>2 2:1>2 2:1>9 9:0 "},
      {"VLAB0114.SOA", "1:0 2:2>2 2:1>9 9:0 "},
      {"VLAB0114.VTX", "1:0 2:2>2 2:1>9 9:0 "},
      {"TXHT0114.SOA", "1:0 9:0 "},
  };
  for (const tCase& c : cases) {
    Open(c.file);
    EXPECT_EQ(Groups(), c.groups) << c.file;
  }
  // The insured record decoded is still the group's own after the look-ahead.
  Open("TXAB0114.SOA");
  ReadPolicyGroup(1);
  EXPECT_EQ(TrimBlanks(SOATX.T2->Data.PolicyNumber), "A1234");
  EXPECT_EQ(GroupList.CoverageCount(), 3u);
  Open("VLAB0114.VTX");
  ReadPolicyGroup(1);
  EXPECT_EQ(TrimBlanks(SOAVL.V2->Data.PolicyNumber), "A1234");
}

// A file that ends right after coverage records, and a coverage record with
// no insured record before it: the text file cut and spliced.
TEST(Vtre10Groups, CutFiles) {
  Open("TXAB0114.SOA");
  const std::string whole = ReadFile(FixtureFolder() + "/TXAB0114.SOA");
  const size_t length = 500;
  ASSERT_EQ(whole.size() % length, 0u);
  TempDir dir;
  // T1 T2 T3 T3 T3 (the file ends after the coverages).
  vttest::WriteFile(dir / "TXCU0114.SOA", whole.substr(0, 5 * length));
  // T1 T3 T2 T3 T9: a coverage with no insured before it.
  vttest::WriteFile(dir / "TXOR0114.SOA", whole.substr(0, length) + whole.substr(2 * length, length) +
                                              whole.substr(length, 2 * length) + whole.substr(whole.size() - length));
  SOA.CloseFile();
  SOAOptions.DataPath = dir.path() + "/";
  ASSERT_TRUE(SOA.OpenFile(false, dir / "TXCU0114.SOA"));
  EXPECT_EQ(Groups(), "1:0 2:3>0 ");
  SOA.CloseFile();
  ASSERT_TRUE(SOA.OpenFile(false, dir / "TXOR0114.SOA"));
  EXPECT_EQ(Groups(), "1:0 3:0 2:1>9 9:0 ");
  SOA.CloseFile();
}

TEST(Vtre10Search, PolicyNumberAndLastName) {
  Open("TXAB0114.SOA");
  const int64_t count = SOA.RecordCount();
  ASSERT_EQ(count, 12);
  // Records: 0 T1, 1 A1234 and 2-4 its coverages, 5 B77, 7 C300, 9 D400, 11 T9.
  {
    tScript script("");
    CriteriaMode = LastNameMode = false;
    SearchText = "123";
    BrowsePosition = 0;
    EXPECT_TRUE(Search());
    EXPECT_EQ(BrowsePosition, 1);
    EXPECT_NE(script.Transcript().find("MessageBox|Information||123 FOUND|OK"), std::string::npos)
        << script.Transcript();
  }
  {
    // Not found: once round, ending with the group the start is in (here
    // A1234's), where the position stays.
    tScript script("");
    SearchText = "ZZZ";
    BrowsePosition = 1;
    EXPECT_FALSE(Search());
    EXPECT_EQ(BrowsePosition, 1);
    BrowsePosition = 3;
    EXPECT_FALSE(Search());
    EXPECT_EQ(BrowsePosition, 1);
    EXPECT_NE(script.Transcript().find("MessageBox|Error||ZZZ NOT FOUND|OK"), std::string::npos);
  }
  {
    // A match in the group just before the start is found.
    tScript script("");
    SearchText = "A12";
    BrowsePosition = 5;  // B77
    EXPECT_TRUE(Search());
    EXPECT_EQ(BrowsePosition, 1);
    EXPECT_NE(script.Transcript().find("A12 FOUND"), std::string::npos);
  }
  {
    // From a coverage record the next policy comes first; the policy the
    // start is in is tested last, so its own key is found there.
    tScript script("");
    SearchText = "B77";
    BrowsePosition = 3;
    EXPECT_TRUE(Search());
    EXPECT_EQ(BrowsePosition, 5);
    SearchText = "A1234";
    BrowsePosition = 1;
    EXPECT_TRUE(Search());
    EXPECT_EQ(BrowsePosition, 1);
  }
  {
    tScript script("");
    LastNameMode = true;
    SearchText = "SMITH";
    BrowsePosition = 0;
    EXPECT_TRUE(Search());
    EXPECT_EQ(BrowsePosition, 5);
    SearchText = "";
    EXPECT_FALSE(Search());
    EXPECT_NE(script.Transcript().find("MessageBox|Error|| NOT FOUND|OK"), std::string::npos);
    LastNameMode = false;
  }
  {
    tScript script("");
    SOA.Opened = false;
    SearchText = "123";
    BrowsePosition = 7;
    EXPECT_FALSE(Search());
    EXPECT_EQ(BrowsePosition, 7);
    EXPECT_NE(script.Transcript().find("Use File Manager to open a Database file before searching"),
              std::string::npos);
    SOA.Opened = true;
  }
}

TEST(Vtre10Search, ValuationFile) {
  Open("VLAB0114.VTX");
  tScript script("");
  SearchText = "B7";
  BrowsePosition = 0;
  EXPECT_TRUE(Search());
  EXPECT_EQ(BrowsePosition, 4);
}

TEST(Vtre10Walks, StepsToTheFileEnds) {
  for (const char* name : {"TXAB0114.SOA", "TXAB0114.VTX", "VLAB0114.SOA", "VLAB0114.VTX"}) {
    Open(name);
    const int64_t count = SOA.RecordCount();
    EXPECT_EQ(StepToFileEnd(0), count - 1) << name;
    EXPECT_EQ(StepToFileStart(count - 1), 0) << name;
    EXPECT_EQ(StepToFileStart(0), 0) << name;
  }
  // Back step: from the page of C300 (record 7) to B77's insured record.
  Open("TXAB0114.VTX");
  EXPECT_EQ(StepBackToPreviousPolicy(7), 5);
  EXPECT_EQ(StepBackToPreviousPolicy(5), 1);
  EXPECT_EQ(StepBackToPreviousPolicy(0), 9);
}

}  // namespace
