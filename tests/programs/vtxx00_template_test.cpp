// Record templates of the file manager written by the independent template
// writer (tools/vttgen.py): loading and its refusals, the field layout with
// its two listings against reviewed goldens, every field type from record
// bytes to box text and back, allowed sets, dependent fields and headings,
// and the change stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/startup.h"
#include "files/datetext.h"
#include "files/idxformat.h"
#include "platform/clock.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/fieldlayout.h"
#include "programs/vtxx00/lib/recordeditor.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "support/silent_ui.h"
#include "support/test_names.h"
#include "support/test_util.h"
#include "programs/vtxx00_testui.h"

namespace {

using namespace vttest::names;
using vtxx00test::AnsweringUi;

// Writes templates from descriptions (name -> description) into `dir`.
void MakeTemplates(const TempDir& dir, const std::map<std::string, std::string>& templates) {
  // The pairs "x.desc x" go on one command line, so a single generator run makes the whole set. A
  // name may hold a folder, as in "sys/TY.vtt", but that folder must exist before the call. The
  // ASSERT at the end leaves just this helper; the calling test runs on and then fails at its own
  // LoadTemplate check.
  std::vector<std::string> argv = {vttest::Python(), SourcePath("tools/vttgen.py")};
  for (const auto& [name, text] : templates) {
    WriteFile(dir / (name + ".desc"), text);
    argv.push_back(dir / (name + ".desc"));
    argv.push_back(dir / name);
  }
  RunResult r = vttest::Run(argv);
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// The loader, the editor and the listings read their folders, user and program identity from
// globals, so SetUp fills these and points the folders into a temporary directory. Message box
// texts collect in `texts`, to which the installed ui holds a raw pointer; TearDown therefore
// removes the ui while the vector still exists.
class TemplateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(std::make_unique<AnsweringUi>(&texts, platform::btnCancel));
    CurrDir = dir.path() + "/";
    SysDir = dir.path() + "/sys/";
    TemporaryDirectory = dir.path() + "/";
    MasterDirectory.clear();
    // The change stamps store this code in lower case, so ChangeStamps looks for "abc".
    UserCode = "ABC";
    // Both values go into the names of the layout listings: the trailing blanks of the code and
    // the "D." of the version do not appear there, which gives "vtXX00" and "05v".
    ProgramInfo.ProgramCode = "vtXX00  ";
    ProgramInfo.Version = "D.05v";
    // Friday 5 January 2024, 13:30. ChangeStamps expects this moment back as text, and the probe
    // process is given the same one through VT_CLOCK.
    platform::DateTime t;
    t.year = 2024;
    t.month = 1;
    t.day = 5;
    t.hour = 13;
    t.minute = 30;
    platform::SetFixedClock(t);
    SetRunDateTime();
  }
  void TearDown() override {
    platform::SetUi(nullptr);
    platform::ClearFixedClock();
    CurrDir.clear();
    SysDir.clear();
    TemporaryDirectory.clear();
  }
  std::vector<std::string> texts;
  TempDir dir;
};

// ---- loading -----------------------------------------------------------------------------------

TEST_F(TemplateTest, LoadsTheItemsAsWritten) {
  // A field line holds type, tab, row, column, rows, width, length and offset, then heading, hint,
  // allowed set, help key, the condition (compare character, mask, control offset) and the IF
  // text, split by bars. A screen line starts the same way. The header line ends with the key
  // length and the record length, here 10 and 100.
  MakeTemplates(dir, {{"TY.vtt",
                       "header TY 05v .IDX 10 100\n"
                       "screen 5 0 1 1 5 40 0 0 | Box\n"
                       "field 0 0 2 5 1 10 10 255 | Name | Policy name | @ | HLP1\n"
                       "field 0 0 3 5 1 1 1 0\n"
                       "field 1 0 4 5 1 3 1 11 | Code | | | | Y 255 11 | IF12=Y\n"
                       "field 0 0 5 5 1 5 5 74 | A\n"
                       "field 0 0 6 5 1 5 5 80 | B\n"
                       "field 0 0 7 5 1 5 5 90 | C\n"}});
  tVTTClass vtt;
  // The type is the last two characters of the data file name: "dataTY" asks for TY.vtt.
  ASSERT_TRUE(vtt.LoadTemplate(dir / "dataTY"));
  EXPECT_EQ(vtt.TemplatePath, dir / "TY.vtt");
  EXPECT_EQ(vtt.RecordLength, 100);
  EXPECT_TRUE(vtt.KeyFileFlag);
  EXPECT_EQ(vtt.KeyPrefixLength, 10);
  ASSERT_EQ(vtt.DataFields.size(), 6u);
  const tTemplateItem& name = vtt.DataFields[0];
  EXPECT_EQ(name.Offset, 0);  // 255 reads as 0
  EXPECT_EQ(name.Heading, "Name");
  EXPECT_EQ(name.Hint, "Policy name");
  EXPECT_EQ(name.Allowed, "@");
  EXPECT_EQ(name.HelpKey, "HLP1");
  EXPECT_EQ(name.Width, 10);
  EXPECT_EQ(name.Length, 10);
  const tTemplateItem& bare = vtt.DataFields[1];  // every length 0: no texts, no condition
  EXPECT_TRUE(bare.Heading.empty() && bare.Hint.empty() && bare.Allowed.empty() && bare.HelpKey.empty());
  EXPECT_EQ(bare.ControlOffset, 0);
  EXPECT_EQ(bare.Mask, 0);
  const tTemplateItem& code = vtt.DataFields[2];
  EXPECT_EQ(code.Compare, 'Y');
  EXPECT_EQ(code.Mask, 255);
  EXPECT_EQ(code.ControlOffset, 11);
  EXPECT_EQ(code.IfText, "IF12=Y");
  // Three fields in the last 27 bytes give four read-only fields.
  EXPECT_EQ(vtt.ReadOnlyCount, 4);
  // The last 27 of 100 bytes begin at 73, so the fields at 74, 80 and 90 lie in them. The
  // read-only fields stand at the end of the list, and the fourth is "Code" just before those
  // three: 6 - 4 = 2 remain editable. With no field in the last 27 bytes the final one is still
  // read-only, which is why other templates here end in a "Spare".
  EXPECT_EQ(vtt.EditableCount, 2);
  EXPECT_EQ(vtt.ScreenItems.size(), 1u);
  EXPECT_EQ(vtt.ScreenItems[0].Length, 3);  // a screen item's length is its heading's
  EXPECT_TRUE(texts.empty());
}

TEST_F(TemplateTest, LooksInTheThreePlacesInOrder) {
  std::string t = "header TY 05v - 0 60\nfield 0 0 0 0 1 5 5 0 | X\n";
  // The folder has to be there first, since the description file is written next to its template.
  std::filesystem::create_directories(dir / "sys");
  MakeTemplates(dir, {{"sys/TY.xxx", t}});
  tVTTClass vtt;
  // The path in front of the name plays no part in the search: C:\data does not exist here and the
  // template is still found. The files are then added from the last place looked at to the first,
  // so each new one must win over those already present.
  ASSERT_TRUE(vtt.LoadTemplate("C:\\data\\XXTY"));
  EXPECT_EQ(vtt.TemplatePath, dir / "sys/TY.xxx");
  MakeTemplates(dir, {{"sys/TY.vtt", t}});
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  EXPECT_EQ(vtt.TemplatePath, dir / "sys/TY.vtt");
  MakeTemplates(dir, {{"TY.vtt", t}});
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  EXPECT_EQ(vtt.TemplatePath, dir / "TY.vtt");
  // The same object held the TY template until now. A refused load must leave it unloaded instead
  // of keeping the old one.
  EXPECT_FALSE(vtt.LoadTemplate("XXPO"));
  // One text in total also shows that the three successful loads asked nothing.
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "There is no record template for files of type PO (looked for " + dir.path() + "/PO.vtt, " +
                          dir.path() + "/sys/PO.vtt, " + dir.path() + "/sys/PO.xxx).");
  EXPECT_FALSE(vtt.Loaded);
}

TEST_F(TemplateTest, ItemsOutsideTheRecordAreLeftOut) {
  MakeTemplates(dir, {{"TY.vtt",
                       "header TY 05v - 0 40\n"
                       "screen 1 0 0 0 1 5 0 0 | Head | | | | Y 255 45\n"
                       "field 0 0 1 0 1 5 5 38 | Over\n"
                       "field 2 0 2 0 1 5 4 36 | Fits\n"
                       "field 0 0 3 0 1 5 5 0 | Cond | | | | Y 255 40\n"
                       "field 0 0 4 0 1 1 1 0 | Last\n"}});
  tVTTClass vtt;
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  // The record has bytes 0 to 39. The heading's condition looks at byte 45, "Over" would end at 38
  // + 5 = 43, and the condition of "Cond" looks at byte 40, one too far. "Fits" ends exactly at 36
  // + 4 = 40 and stays.
  EXPECT_TRUE(vtt.ScreenItems[0].Bad);
  EXPECT_TRUE(vtt.DataFields[0].Bad);
  EXPECT_FALSE(vtt.DataFields[1].Bad);
  EXPECT_TRUE(vtt.DataFields[2].Bad);
  ASSERT_EQ(texts.size(), 3u);
  // Screen items are reported before data fields, so text 1 belongs to "Over". The message counts
  // fields from 1, while DataFields counts from 0.
  EXPECT_EQ(texts[1], "Error in file " + dir.path() + "/TY.vtt. Data field 1 (Over) lies outside the record of 40 bytes and is left out.");
  tRecordEditor ed(vtt);
  std::string record(40, ' ');
  ed.Build(record);
  for (const tFieldEntry& f : ed.Fields) EXPECT_FALSE(ed.ItemOf(f).Bad);
  // "Fits" and "Last" remain. The template's one heading was bad, so no heading is built.
  EXPECT_EQ(ed.Fields.size(), 2u);
  EXPECT_TRUE(ed.Headings.empty());
}

// Loads a template in a separate keyindexprobe process, so that a refusal which ends the program
// shows as an exit code. The message boxes of that process do not reach `texts`; they are read
// from its transcript file.
class TemplateProbe : public TemplateTest {
 protected:
  RunResult Probe(const std::string& file) {
    // Both files are emptied before each run, so a test that probes twice does not find the boxes
    // of the first run in the second transcript.
    std::string script = dir / "script.txt", transcript = dir / "transcript.txt";
    WriteFile(script, "");
    WriteFile(transcript, "");
    RunResult r = vttest::Run({BinPath("keyindexprobe"), "--currdir", dir.path() + "/", "template", file},
                              {{"VT_UI_SCRIPT", script}, {"VT_UI_TRANSCRIPT", transcript}, {"VT_CLOCK", "20240105133000"}},
                              dir.path());
    // The local path hides the member of the same name, hence the `this->`.
    this->transcript = ReadFile(transcript);
    return r;
  }
  std::string transcript;
};

TEST_F(TemplateProbe, AMissingCommaIsShownOnceAndReadsAsZero) {
  // The first field carries the offset 65535. The load goes on after the message with offset 0 for
  // that field, and the exit code stays 0.
  MakeTemplates(dir, {{"TY.vtt", "header TY 05v - 0 60\nfield 0 0 0 0 1 5 5 65535 | X\nfield 0 0 1 0 1 5 5 10 | Y\n"}});
  RunResult r = Probe("XXTY");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("field 0 type 0 offset 0 [X]"), std::string::npos) << r.out;
  std::string box = "MessageBox|Error||Error in file " + dir.path() + "/TY.vtt. Possibly a Missing Comma. Contact VTX!|OK";
  EXPECT_NE(transcript.find(box), std::string::npos) << transcript;
  // First and last occurrence at the same place means the box was shown exactly once.
  EXPECT_EQ(transcript.find(box), transcript.rfind(box));
}

TEST_F(TemplateProbe, ThePoolHoldsFiftyThousandBytes) {
  // 500 fields of 63 bytes and a 36-byte heading each: 500 x (63 + 37) = 50000.
  auto describe = [](int extra) {
    // `extra` lengthens the first heading alone, so describe(1) needs one byte more than
    // describe(0): 50001. Offsets run from 0 to 59, well inside the record of 100 bytes, so no
    // field is left out and the sum holds.
    std::string t = "header TY 05v - 0 100\n";
    for (int i = 0; i < 500; ++i)
      t += "field 0 0 0 0 1 1 1 " + std::to_string(i % 60) + " | " + std::string(36 + (i == 0 ? extra : 0), 'h') + "\n";
    return t;
  };
  MakeTemplates(dir, {{"TY.vtt", describe(0)}, {"PO.vtt", describe(1)}});
  RunResult r = Probe("XXTY");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("pool 50000"), std::string::npos) << r.out;
  r = Probe("XXPO");
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(transcript.find("vtxx003x Memory Error...expand size; Need 50001"), std::string::npos) << transcript;
}

// ---- layout ------------------------------------------------------------------------------------

const char* const kLayoutTemplate =
    "header TY 05v - 0 120\n"
    "screen 5 0 1 1 4 30 0 0 | First box\n"
    "screen 1 0 2 2 1 10 0 0 | Inside\n"
    "screen 6 0 8 1 3 20 0 0 | Second box\n"
    "screen 1 1 0 0 1 10 0 0 | Page two\n"
    "screen 5 1 1 1 5 30 0 0 | Tab one box\n"
    "field 0 0 2 10 1 5 5 0 | Name\n"
    "field 0 0 11 21 1 5 5 5 | Border | a row and a column past the second box\n"
    "field 0 0 12 5 1 5 5 10 | Below | two rows under the second box\n"
    "field 0 0 9 2 1 5 5 15 | Second\n"
    "field 99 0 2 20 1 5 5 20 | Skip\n"
    "field 0 1 2 2 1 5 5 25 | T1a\n"
    "field 0 1 3 2 1 5 5 30 | T1b\n"
    "field 99 1 4 2 1 5 5 35 | T1skip\n"
    "field 0 2 0 0 1 5 5 40 | Alone\n"
    "field 0 255 20 0 1 5 5 45 | Every\n"
    "field 99 3 0 0 1 5 5 50 | Only99a\n"
    "field 99 3 1 0 1 5 5 55 | Only99b\n"
    "field 0 0 22 0 1 5 5 60 | Spare\n";

TEST_F(TemplateTest, LayoutListingsMatchTheGoldens) {
  MakeTemplates(dir, {{"TY.vtt", kLayoutTemplate}});
  tVTTClass vtt;
  // The listings are read after three loads of the same template, so the goldens hold the state
  // after three loads and not after one. Changing this number changes what they must contain.
  for (int load = 0; load < 3; ++load) ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  // Tabs 0 to 3 make four pages. The field on tab 255 does not add one.
  EXPECT_EQ(vtt.PageCount, 4);
  std::string layout = ReadFile(FieldLayoutListingName());
  std::string data = ReadFile(FieldLayoutDataListingName());
  EXPECT_EQ(FieldLayoutListingName(), dir.path() + "/T$vtXX00-field layouts-05v.txt");
  EXPECT_EQ(FieldLayoutDataListingName(), dir.path() + "/T$vtXX00--field layouts-05v-Data.txt");
  EXPECT_EQ(std::count(data.begin(), data.end(), '\n'), 12);
  std::string goldenLayout = SourcePath("tests/data/vtxx00/field-layouts.txt");
  std::string goldenData = SourcePath("tests/data/vtxx00/field-layouts-data.txt");
  // With this variable set the goldens are overwritten by the current output, and the two
  // comparisons below then pass whatever it holds. The new files have to be read through before
  // they are kept.
  if (std::getenv("VT_UPDATE_GOLDENS")) {
    WriteFile(goldenLayout, layout);
    WriteFile(goldenData, data);
  }
  EXPECT_EQ(layout, ReadFile(goldenLayout));
  EXPECT_EQ(data, ReadFile(goldenData));
}

TEST_F(TemplateTest, LayoutLinksBoxesAndPages) {
  MakeTemplates(dir, {{"TY.vtt", kLayoutTemplate}, {"PO.vtt", "header PO 05v - 0 60\nfield 0 0 0 0 1 5 5 0 | A\n"
                                                              "field 0 0 1 0 1 5 5 5 | B\nfield 0 0 2 0 1 5 5 10 | C\n"}});
  tVTTClass vtt;
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  // Finds a field by its heading. A heading that is not there counts as a failure and yields a
  // blank static item, so the returned reference stays valid and the test can go on.
  auto field = [&](const std::string& heading) -> const tTemplateItem& {
    for (const tTemplateItem& f : vtt.DataFields)
      if (f.Heading == heading) return f;
    static tTemplateItem none;
    ADD_FAILURE() << heading;
    return none;
  };
  // Boxes number 0 and 1 on tab 0, and again from 0 on tab 1.
  EXPECT_EQ(vtt.ScreenItems[0].BoxNumber, 0);
  // Types 5 and 6 take a box number. Item 1 is a type 1 heading between two boxes and is passed
  // over, so item 2 is the second box; the count then runs on to 2 for the box on tab 1.
  EXPECT_EQ(vtt.ScreenItems[2].BoxNumber, 1);
  // The heading before it on tab 1 neither counts nor restarts the counter.
  EXPECT_EQ(vtt.ScreenItems[4].BoxNumber, 2);
  // Box bounds are inclusive: the second box (row 8, 3 rows, column 1, 20
  // wide) holds rows 8 to 11 and columns 1 to 21; box 0 is also "none".
  EXPECT_EQ(field("Second").BoxNumber, 1);
  // "Border" stands at row 11 and column 21, which is 8 + 3 and 1 + 20: the outermost place that
  // still counts as inside.
  EXPECT_EQ(field("Border").BoxNumber, 1);
  // Row 12 is one past the last row of the second box, so "Below" has no box, while "Name" lies in
  // box 0. Both read 0, and the number alone cannot tell them apart.
  EXPECT_EQ(field("Below").BoxNumber, 0);
  EXPECT_EQ(field("Name").BoxNumber, 0);
  // A one-field tab links to itself in all four directions.
  const tTemplateItem& alone = field("Alone");
  // Key holds item numbers for the four directions, and an item's Number is also its index in
  // DataFields, as the loop below relies on.
  EXPECT_EQ(alone.Key[0], alone.Number);
  EXPECT_EQ(alone.Key[1], alone.Number);
  EXPECT_EQ(alone.Key[2], alone.Number);
  EXPECT_EQ(alone.Key[3], alone.Number);
  // Type 99 is never a link target, unless the whole run is type 99.
  for (const tTemplateItem& f : vtt.DataFields) {
    // Left out are the read-only fields, which follow the editable ones, and tab 3, where both
    // fields are of type 99 and can link just to each other.
    if (static_cast<int>(f.Number) >= vtt.EditableCount || f.Tab == 3) continue;
    for (int k = 0; k < 4; ++k) EXPECT_NE(vtt.DataFields[f.Key[static_cast<size_t>(k)]].TypeCode(), 99) << f.Heading;
  }
  EXPECT_EQ(field("Only99a").Key[0], field("Only99b").Number);
  // The step from "T1a" at row 2 goes to "T1b" at row 3. From there it wraps back to "T1a",
  // passing over the type 99 field at row 4.
  EXPECT_EQ(field("T1a").Key[0], field("T1b").Number);
  EXPECT_EQ(field("T1b").Key[0], field("T1a").Number);
  EXPECT_EQ(vtt.PageCount, 4);
  ASSERT_TRUE(vtt.LoadTemplate("XXPO"));
  EXPECT_EQ(vtt.PageCount, 1);
}

// ---- field types ---------------------------------------------------------------------------------

const char* const kTypesTemplate =
    "header TY 05v - 0 200\n"
    "field 12 0 0 0 1 10 10 0 | Amount\n"          // 0
    "field 13 0 1 0 1 7 7 4 | Rate\n"              // 1
    "field 13 0 2 0 1 7 7 6 | Table rate | TABLE rate\n"
    "field 19 0 3 0 1 6 6 8 | T19 | Table\n"       // 3
    "field 19 0 4 0 1 6 6 10 | P19\n"              // 4
    "field 19 0 5 0 1 6 6 12 | F19 | Flat amount\n"
    "field 35 0 6 0 1 9 64 14 | D35\n"             // 6
    "field 163 0 7 0 1 9 64 18 | P35\n"            // 7
    "field 30 0 8 0 1 9 9 22 | T30\n"              // 8
    "field 17 0 9 0 1 1 1 26 | Bits | | NY\n"      // 9
    "field 60 0 10 0 1 8 0 27 | Flags | | YN\n"    // 10
    "field 1 0 11 0 1 3 1 28 | Status\n"           // 11
    "field 9 0 12 0 1 5 5 29 | Key | \\x03key\n"   // 12
    "field 92 0 13 0 1 3 2 34 | Version\n"         // 13
    "field 4 0 14 0 1 12 4 36 | Date\n"            // 14
    "field 24 0 15 0 1 12 3 40 | Packed\n"         // 15
    "field 91 0 16 0 1 3 2 43 | Initials\n"        // 16
    "field 56 0 17 0 1 7 2 45 | Tenths\n"          // 17
    "field 57 0 18 0 1 8 2 47 | Thous\n"           // 18
    "field 31 0 19 0 1 9 4 49 | Money\n"           // 19
    "field 1 0 20 0 1 3 1 53 | Count\n"            // 20
    "field 0 0 21 0 1 1 1 54 | YN | | YN\n"        // 21
    "field 0 0 22 0 1 10 10 55 | Text\n"           // 22
    "field 9 0 23 0 1 18 26 65 | Name:*****-Code:**\n"  // 23
    "field 9 1 0 0 1 5 5 91 | Plain text\n"        // 24
    "field 19 1 1 0 1 6 6 96 | B15 | Flat\n"       // 25
    "field 0 1 2 0 1 1 1 99 | Spare\n";            // 26, read-only

// One editor on a zeroed record of 200 bytes, with a field for each case. Tests put bytes into
// `record` and read the box with Show, or enter a text with Type and look at the bytes. The item
// numbers they pass are those noted beside kTypesTemplate.
class FieldTypes : public TemplateTest {
 protected:
  void SetUp() override {
    TemplateTest::SetUp();
    MakeTemplates(dir, {{"TY.vtt", kTypesTemplate}});
    ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
    record.assign(200, '\0');
    ed = std::make_unique<tRecordEditor>(vtt);
    ed->Build(record);
  }
  // A star field gives several boxes with the same ItemIndex, and `part` picks one of them
  // counting from 0. The decrement stands behind the &&, so it runs for boxes of this item and no
  // others.
  tFieldEntry& Field(int item, int part = 0) {
    for (tFieldEntry& f : ed->Fields)
      if (f.ItemIndex == item && part-- == 0) return f;
    static tFieldEntry none;
    ADD_FAILURE() << "no field " << item;
    return none;
  }
  void Bytes(int at, std::initializer_list<int> values) {
    for (int v : values) record[static_cast<size_t>(at++)] = static_cast<char>(v);
  }
  // Numbers lie in the record low byte first, so Bytes(4, {0x0D, 0x02}) means 0x020D, which is
  // 525.
  void Set32(int at, int32_t v) { PutInt32LE(reinterpret_cast<uint8_t*>(record.data()) + at, v); }
  int32_t Get32(int at) { return GetInt32LE(reinterpret_cast<const uint8_t*>(record.data()) + at); }
  int Get16(int at) { return GetUInt16LE(reinterpret_cast<const uint8_t*>(record.data()) + at); }
  std::string Show(int item, int part = 0) {
    ed->Redisplay(record);
    return Field(item, part).Text;
  }
  // Types a text into the box and leaves it.
  bool Type(int item, const std::string& text, int part = 0) {
    // The boxes are refreshed first, so the typed text is measured against what the record holds
    // now and not against an earlier text. The result is that of FieldChanged: true when the
    // record was changed.
    ed->Redisplay(record);
    tFieldEntry& f = Field(item, part);
    f.Text = text;
    // FieldChanged wants the position in Fields, which differs from the item number once an item
    // has several boxes, so the box is found by its address.
    for (size_t i = 0; i < ed->Fields.size(); ++i)
      if (&ed->Fields[i] == &f) return ed->FieldChanged(static_cast<int>(i), record);
    return false;
  }
  tVTTClass vtt;
  std::string record;
  std::unique_ptr<tRecordEditor> ed;
};

TEST_F(FieldTypes, ThePartsEdgeCases) {
  Set32(0, 1234567);
  // Texts are set to the right of the box: nine characters in a width of 10 leave one blank in
  // front.
  EXPECT_EQ(Show(0), " 1,234,567");
  Set32(0, 0);
  EXPECT_TRUE(Type(0, "1234567"));
  EXPECT_EQ(Get32(0), 1234567);

  Bytes(4, {0x0D, 0x02});  // 525
  EXPECT_EQ(Show(1), "   5.25");
  // The box shows "   5.25" and the text typed lacks the blanks, but it gives the 525 already
  // stored, so no change is reported.
  EXPECT_FALSE(Type(1, "5.25"));
  EXPECT_EQ(Get16(4), 525);
  EXPECT_FALSE(Type(1, "5.25%"));
  EXPECT_EQ(Get16(4), 525);
  Bytes(6, {0, 0});
  EXPECT_TRUE(Type(2, "5.25%"));  // "TABLE": the percent divides
  // 5.25% is 0.0525; in hundredths that is 5.25, and the fraction is dropped. The field without
  // "TABLE" in its hint ignored the same percent sign above and kept 525.
  EXPECT_EQ(Get16(6), 5);

  Bytes(8, {0x39, 0x30});  // 12345
  EXPECT_EQ(Show(3), "12.345");
  EXPECT_TRUE(Type(3, "12.345%"));
  // This type has three decimals: 12.345% is 0.12345, or 123.45 thousandths, stored as 123. Item 4
  // has no "Table" hint and shows the percent sign itself, so there the same text stands for the
  // stored 12345.
  EXPECT_EQ(Get16(8), 123);
  Bytes(10, {0x39, 0x30});
  EXPECT_EQ(Show(4), "12.345%");
  EXPECT_FALSE(Type(4, "12.345%"));
  EXPECT_EQ(Get16(10), 12345);

  Set32(14, 123456);
  EXPECT_EQ(Show(6), "  12.3456");
  // The same number as in item 6, read with four decimals as 12.3456, is shown here as a
  // percentage: 1234.56%. Typing that text leads back to 123456.
  Set32(18, 123456);
  EXPECT_EQ(Show(7), "  1234.56%");
  Set32(18, 0);
  EXPECT_TRUE(Type(7, "1234.56%"));
  EXPECT_EQ(Get32(18), 123456);

  Set32(22, 5250);
  EXPECT_EQ(Show(8), "    5.250%");
  Set32(22, 0);
  EXPECT_TRUE(Type(8, "5.25"));
  EXPECT_EQ(Get32(22), 5250);
  // A number as small as 0.5 is taken as a fraction: 0.5 is 50 percent, stored with three decimals
  // as 50000. 5.25 above was taken as a percentage already and gave 5250.
  EXPECT_TRUE(Type(8, "0.5"));
  EXPECT_EQ(Get32(22), 50000);

  Bytes(26, {0});
  // The allowed set supplies the two characters: the first stands for a set bit, the second for a
  // clear one. With "NY" a clear bit 0 shows "Y"; in item 10 the set is "YN" and the sense is the
  // other way round.
  EXPECT_EQ(Show(9), "Y");
  Bytes(26, {1});
  EXPECT_EQ(Show(9), "N");
  Bytes(26, {0xF0});
  EXPECT_FALSE(Type(9, "Y"));  // shown already: nothing stored
  EXPECT_TRUE(Type(9, "N"));  // the other bits stay
  EXPECT_EQ(static_cast<uint8_t>(record[26]), 0xF1);

  Bytes(27, {5});
  // 5 has bits 0 and 2 set, and bit 0 is the leftmost character. A "Y" in the last place is
  // therefore bit 7, 0x80.
  EXPECT_EQ(Show(10), "YNYNNNNN");
  EXPECT_TRUE(Type(10, "NNNNNNNY"));
  EXPECT_EQ(static_cast<uint8_t>(record[27]), 0x80);

  Bytes(28, {130});
  // 130 is 128 + 2: the top bit shows as "!", and the remaining 2 as the number.
  EXPECT_EQ(Show(11), "!2");

  std::memcpy(record.data() + 29, "ABCDE", 5);
  EXPECT_EQ(Show(12), "");  // a key field shows nothing
  EXPECT_FALSE(Type(12, "ZZZZZ"));
  EXPECT_EQ(record.substr(29, 5), "ABCDE");

  // The second byte counts letters from a = 0, so 21 is "v"; the first is shown with two digits.
  Bytes(34, {5, 21});
  EXPECT_EQ(Show(13), "05v");
}

TEST_F(FieldTypes, DatesInitialsAndOverflow) {
  Set32(36, 19990101);
  EXPECT_EQ(Show(14), " 1-Jan-1999");
  for (const char* text : {"05-Jan-2003", "Jan 5, 2003", "1/5/2003"}) {
    SCOPED_TRACE(text);
    // Put back before each text. The three texts mean the same day, so without this the second
    // would find its date already stored and report no change.
    Set32(36, 19990101);
    EXPECT_TRUE(Type(14, text));
    EXPECT_EQ(Get32(36), 20030105);
    // After a valid entry the box is rewritten in the display form, whatever form was typed.
    EXPECT_EQ(Field(14).Text, " 5-Jan-2003");
  }
  EXPECT_FALSE(Type(14, "13/5/2003"));  // refused: the old value stays
  EXPECT_EQ(Get32(36), 20030105);

  EXPECT_TRUE(Type(15, "Jan 5, 2003"));
  // The field is three bytes long; the fourth byte of the array is a zero added for PackedToDate.
  uint8_t packed[4] = {static_cast<uint8_t>(record[40]), static_cast<uint8_t>(record[41]),
                       static_cast<uint8_t>(record[42]), 0};
  EXPECT_EQ(PackedToDate(packed), 20030105);
  EXPECT_EQ(Show(15), " 5-Jan-2003");

  // Three characters go into two bytes and must come back with upper and lower case as typed.
  EXPECT_TRUE(Type(16, "ABz"));
  EXPECT_EQ(static_cast<uint8_t>(record[43]), 0);
  EXPECT_EQ(static_cast<uint8_t>(record[44]), 115);
  EXPECT_EQ(Show(16), "ABz");

  Bytes(45, {0x10, 0x00});
  EXPECT_FALSE(Type(17, "7000"));  // 70000 tenths do not fit: nothing stored, "0" shown
  EXPECT_EQ(Get16(45), 16);
  EXPECT_EQ(Field(17).Text, "0");
  Bytes(47, {0x10, 0x00});
  // 70 is small enough as typed, but once scaled to the decimals of this field it exceeds 65535,
  // the most two bytes can hold.
  EXPECT_FALSE(Type(18, "70"));
  EXPECT_EQ(Get16(47), 16);
  EXPECT_EQ(Field(18).Text, "0");

  EXPECT_TRUE(Type(19, "-12.50"));  // signed types keep a leading or trailing minus
  EXPECT_EQ(Get32(49), -1250);
  EXPECT_TRUE(Type(19, "3.75-"));
  EXPECT_EQ(Get32(49), -375);
  Bytes(53, {7});
  // The old 7 makes the 0 visible as a store. Simply cutting 300 to one byte would have left 44.
  EXPECT_TRUE(Type(20, "300"));  // a byte of 256 or more stores 0
  EXPECT_EQ(record[53], 0);
  Bytes(53, {7});
  EXPECT_TRUE(Type(20, "-5"));  // unsigned: the sign is dropped
  EXPECT_EQ(record[53], 5);
}

TEST_F(FieldTypes, AnUneditedBoxChangesNoByte) {
  // 37 is odd, so the 200 bytes all differ, and a single byte written to the wrong place or with
  // the wrong value shows in the comparison at the end.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<char>(i * 37 + 11);
  // 0xB039 is 12345 (0x3039) with bit 15 on top. Values of this kind lose something on the way to
  // the box text, so turning an untouched text back into bytes would damage them.
  Bytes(12, {0x39, 0xB0});  // a FLAT field with bit 15 and a third decimal
  Bytes(96, {0x39, 0xB0});
  Bytes(28, {0x85});        // "Status" with bit 7
  Set32(49, -1250);
  std::string before = record;
  ed->Redisplay(record);
  for (size_t i = 0; i < ed->Fields.size(); ++i) EXPECT_FALSE(ed->FieldChanged(static_cast<int>(i), record)) << i;
  EXPECT_EQ(record, before);
}

TEST_F(FieldTypes, StarFieldsSplitIntoParts) {
  const tFieldEntry& name = Field(23, 0);
  const tFieldEntry& code = Field(23, 1);
  EXPECT_EQ(name.Label, "Name:");
  // The number of stars is the width of a part, and the parts follow each other in the record: 5
  // bytes at 65, then 2 at 70.
  EXPECT_EQ(name.DisplayWidth, 5);
  EXPECT_EQ(name.RecordPosition, 65);
  EXPECT_EQ(name.Column, 0);
  EXPECT_EQ(code.Label, "Code:");
  EXPECT_EQ(code.DisplayWidth, 2);
  EXPECT_EQ(code.RecordPosition, 70);
  // "Name:" and its five characters fill columns 0 to 9 and the dash takes column 10, so the
  // second label starts at 11. The dash belongs to neither label.
  EXPECT_EQ(code.Column, 11);
  // A heading without stars gives one box of the field's length.
  const tFieldEntry& plain = Field(24);
  EXPECT_EQ(plain.DisplayWidth, 5);
  EXPECT_EQ(plain.Label, "Plain text");
  std::memcpy(record.data() + 65, "SMITHJO", 7);
  EXPECT_EQ(Show(23, 0), "SMITH");
  EXPECT_EQ(Show(23, 1), "JO");
  // Leaving one part stores the bytes of that part; the name in front of it stays.
  EXPECT_TRUE(Type(23, "AB", 1));
  EXPECT_EQ(record.substr(65, 7), "SMITHAB");
}

TEST_F(FieldTypes, AllowedSets) {
  // The record is zeroed, so a valid value is needed first: the refusal must put this "Y" back
  // into the box.
  std::memcpy(record.data() + 54, "Y", 1);
  EXPECT_FALSE(Type(21, "X"));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], " Allowable Values are [YN]...Field contains [X]");
  EXPECT_EQ(Field(21).Text, "Y");
  EXPECT_EQ(record[54], 'Y');
  EXPECT_TRUE(Type(21, "N"));
  EXPECT_EQ(record[54], 'N');
}

TEST_F(TemplateTest, AllowedSetExpansion) {
  MakeTemplates(dir, {{"TY.vtt", "header TY 05v - 0 60\n"
                                 "field 0 0 0 0 1 5 5 0 | At | | @\n"
                                 "field 0 0 1 0 1 5 5 5 | Upper | | @\\x18\n"
                                 "field 0 0 2 0 1 5 5 10 | Ctrl | | \\x01@\n"
                                 "field 0 0 3 0 1 5 5 15 | Swap | | \\xd8\\xe0\n"
                                 "field 0 0 4 0 1 5 5 20 | Spare\n"}});
  tVTTClass vtt;
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  tRecordEditor ed(vtt);
  std::string record(60, ' ');
  ed.Build(record);
  // The literal is split because a hex escape takes as many hex digits as follow, and "\xfdABC..."
  // would swallow the A to F.
  std::string letters = "@\xb2\xfd" "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  EXPECT_EQ(ed.ExpandAllowableSet(ed.Fields[0]), letters + "abcdefghijklmnopqrstuvwxyz");
  EXPECT_TRUE(ed.Fields[1].UpperCaseOnly);
  // The \x18 after the "@" limits the set to upper case and is not itself part of it.
  EXPECT_EQ(ed.ExpandAllowableSet(ed.Fields[1]), letters);
  EXPECT_EQ(ed.ExpandAllowableSet(ed.Fields[2]), "@");  // the "@" after a removed character stays as it is
  EXPECT_EQ(ed.ExpandAllowableSet(ed.Fields[3]), "\xed\xdf");
  // Blanks pass although the expanded set has none; the same holds for "@ @" below.
  ed.Fields[0].Text = "Ab @z";
  EXPECT_TRUE(ed.CheckAllowable(ed.Fields[0]));
  // The lower-case "b" is what fails here.
  ed.Fields[1].Text = "Ab";
  EXPECT_FALSE(ed.CheckAllowable(ed.Fields[1]));
  ed.Fields[2].Text = "@ @";
  EXPECT_TRUE(ed.CheckAllowable(ed.Fields[2]));
  ed.Fields[2].Text = "A";
  EXPECT_FALSE(ed.CheckAllowable(ed.Fields[2]));
}

// ---- dependants and stamps --------------------------------------------------------------------------

TEST_F(TemplateTest, DependentFieldsAndHeadings) {
  MakeTemplates(dir, {{"TY.vtt", "header TY 05v - 0 60\n"
                                 "screen 1 0 5 0 1 10 0 0 | Heading | | | | Y 255 11\n"
                                 "field 0 0 0 0 1 1 1 11 | Flag\n"
                                 "field 0 0 1 0 1 5 5 20 | Dependant | | | | Y 255 11 | IF12=Y\n"
                                 "field 0 0 2 0 1 5 5 30 | Same rule | | | | Y 255 11\n"
                                 "field 0 0 3 0 1 5 5 40 | Spare\n"}});
  tVTTClass vtt;
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  std::string record(60, ' ');
  // The conditions compare record byte 11, masked with 255, to "Y". The IF text names the same
  // byte as 12, because it counts from 1.
  record[11] = 'Y';
  tRecordEditor ed(vtt);
  ed.Build(record);
  ASSERT_EQ(ed.Fields.size(), 4u);
  EXPECT_TRUE(ed.Fields[0].UpdateFlag);  // holds record byte 12 (offset 11)
  EXPECT_TRUE(ed.Fields[1].Visible);
  EXPECT_TRUE(ed.Fields[2].Visible);
  ed.Fields[0].Text = "N";
  // FieldChanged stores the "N" and then settles the visibility of the dependent fields and the
  // heading, with no new Build.
  EXPECT_TRUE(ed.FieldChanged(0, record));
  EXPECT_FALSE(ed.Fields[1].Visible);
  EXPECT_FALSE(ed.Fields[2].Visible);
  ASSERT_EQ(ed.Headings.size(), 1u);
  EXPECT_FALSE(ed.Headings[0].Visible);
  ed.Fields[0].Text = "Y";
  EXPECT_TRUE(ed.FieldChanged(0, record));
  EXPECT_TRUE(ed.Fields[1].Visible);
  EXPECT_TRUE(ed.Headings[0].Visible);
  // Built while hidden, a field with an IF text gets no box at all; one
  // without an IF text gets a hidden box.
  record[11] = 'N';
  ed.Build(record);
  // "Dependant" is gone from the list and those after it move up, so Fields[1] is now "Same rule".
  // A position in Fields is good just until the next Build.
  ASSERT_EQ(ed.Fields.size(), 3u);
  EXPECT_FALSE(ed.Fields[1].Visible);
  EXPECT_EQ(ed.ItemOf(ed.Fields[1]).Heading, "Same rule");
}

TEST_F(TemplateTest, ChangeStamps) {
  // The 27-byte stamp at 73: created-by user 73, created 76, counter 84,
  // changed-by user 85, changed 88.
  MakeTemplates(dir, {{"TY.vtt", "header TY 05v - 0 100\n"
                                 "field 0 0 0 0 1 5 5 0 | Name\n"
                                 "field 1 0 20 0 1 3 1 84 | Updates | Times Updated\n"
                                 "field 6 0 21 0 1 3 3 85 | By\n"
                                 "field 20 0 21 10 1 25 8 88 | At\n"}});
  tVTTClass vtt;
  ASSERT_TRUE(vtt.LoadTemplate("XXTY"));
  std::string record(100, ' ');
  tRecordEditor ed(vtt);
  ed.Build(record);
  ASSERT_GE(ed.TimeStampField, 0);
  ASSERT_GE(ed.UserField, 0);
  ASSERT_GE(ed.CounterField, 0);
  ed.StampNewRecord(record);
  EXPECT_EQ(record.substr(73, 3), "abc");
  // The record was filled with blanks, so the counter byte was 32 before the stamp set it to 0.
  EXPECT_EQ(record[84], 0);
  // Three bytes of user and eight of time, 73 to 83: saving must never touch them.
  std::string created = record.substr(73, 11);
  ed.StampSavedRecord(record);
  ed.StampSavedRecord(record);
  EXPECT_EQ(record[84], 2);
  EXPECT_EQ(record.substr(85, 3), "abc");
  EXPECT_EQ(TimeStampToText(record.data() + 88), "Fri  5-Jan-2024 at  1:30:00 pm");
  EXPECT_EQ(record.substr(73, 11), created);
  // With the two saves before, that makes 302. The counter stops at 255; wrapping round would have
  // shown 46.
  for (int i = 0; i < 300; ++i) ed.StampSavedRecord(record);
  EXPECT_EQ(static_cast<uint8_t>(record[84]), 255);
  // Through the key index's hooks.
  tKeyClass ki;
  ConnectStampHooks(ki, ed);
  std::string r(100, ' ');
  // A blank would count as 32, so the counter starts from a real 0.
  r[84] = 0;
  ki.StampSavedHook(r);
  EXPECT_EQ(r[84], 1);
  // Without a type-20 field nothing is stamped.
  MakeTemplates(dir, {{"PO.vtt", "header PO 05v - 0 100\nfield 1 0 20 0 1 3 1 84 | Updates | Times Updated\n"
                                 "field 6 0 21 0 1 3 3 85 | By\nfield 0 0 0 0 1 1 1 0 | Spare\n"}});
  tVTTClass plain;
  ASSERT_TRUE(plain.LoadTemplate("XXPO"));
  tRecordEditor ed2(plain);
  std::string blank(100, ' ');
  ed2.Build(blank);
  // The counter and user fields are both present here, and still neither stamp may write a byte.
  std::string copy = blank;
  ed2.StampNewRecord(blank);
  ed2.StampSavedRecord(blank);
  EXPECT_EQ(blank, copy);
}

}  // namespace
