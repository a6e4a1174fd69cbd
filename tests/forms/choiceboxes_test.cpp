// The configuration and company choice boxes on a generated company tree,
// with small in-memory CF and company files behind the boxes' file
// interface and scripted answers for the lists and questions.
#include <QListWidget>
#include <QWidget>
#include <filesystem>
#include <map>

#include "core/choicefiles_iface.h"
#include "core/language.h"
#include "files/companyfile.h"
#include "files/companysetup.h"
#include "files/indexfiles.h"
#include "files/newfiles.h"
#include "forms/choiceboxes.h"
#include "forms_fixture.h"
#include "platform/paths.h"
#include "platform/qt_text.h"

namespace {

namespace fs = std::filesystem;
using vttest::FormsTest;

// ---- The company file --------------------------------------------------------

struct CompanyRecord {
  std::string name;
  std::string language;
};
// Keyed by the upper-case company code. It is global because the boxes create their own company
// file objects through MakeCompanyFile, and a test can reach those only through shared data.
std::map<std::string, CompanyRecord> g_companies;
bool g_companyFileOpens = true;
// Goes up with a successful Open and down with the matching Close, so 0 after a box has run means
// that it left no company file open.
int g_companyFilesOpen = 0;

class FakeCompanyFile : public tCompanyFile {
 public:
  bool Open() override {
    if (!g_companyFileOpens) return false;
    open_ = true;
    ++g_companyFilesOpen;
    return true;
  }
  tCompanyInfo Lookup(const std::string& code) override {
    tCompanyInfo info;
    auto it = g_companies.find(code);
    // A code without an entry still gets a name and a language. The box lists such a code as "BB
    // Not Found in SYSCO", so the text given here is not the one a person sees.
    if (it == g_companies.end()) {
      info.Name = code + " Not in Company File SYSCO";
      info.Language = "ENGLISH ";
      return info;
    }
    info.Found = true;
    info.Name = it->second.name;
    // Names come back blank-filled to 50 characters, the width the list items keep; CompanyName is
    // expected without the filling.
    info.Name.resize(50, ' ');
    info.Language = it->second.language;
    return info;
  }
  void Close() override {
    // The destructor calls Close again after a box has already done so; the flag keeps the count
    // from dropping twice.
    if (open_) --g_companyFilesOpen;
    open_ = false;
  }
  ~FakeCompanyFile() override { Close(); }

 private:
  bool open_ = false;
};

std::unique_ptr<tCompanyFile> MakeFakeCompanyFile() { return std::make_unique<FakeCompanyFile>(); }

// ---- The CF file -------------------------------------------------------------

std::string CFImage(const std::string& key, const std::string& description, const std::string& dataRoot,
                    const std::string& dataPath) {
  // Starts as a blank record of full length, so a field that is not filled below reads as blanks.
  std::string img(kCFRecordLength, ' ');
  for (size_t i = 52; i < 87; ++i) img[i] = '\0';  // flag words all clear
  auto put = [&](size_t at, size_t width, const std::string& text) {
    PackCFText(text, img.data() + at, width);
  };
  // The key field is 12 wide, so "PROD" is stored as "PROD" and eight blanks. Tests that compare
  // CFKey or a list item must spell out those blanks.
  put(0, 12, key);
  put(12, 40, description);
  put(87, 40, dataRoot);
  put(367, 40, dataPath);
  put(576, 8, "SYS");
  return img;
}

// Serves record images from memory and notes how the box used it: the folder it opened, the key it
// read, and how often it closed the file and loaded directories. Tests set the images and the
// opens flag before the box runs.
class FakeCFFile : public tConfigurationFile {
 public:
  std::vector<std::string> images;
  bool opens = true;
  bool open = false;
  std::string folder;
  std::string found;
  int loads = 0;
  int closes = 0;

  bool Open(const std::string& f) override {
    folder = f;
    open = opens;
    return open;
  }
  std::vector<tConfigurationEntry> Entries() override {
    std::vector<tConfigurationEntry> out;
    for (const std::string& img : images) {
      CF.Decode(img);  // every record read lands in CF, as the file walk does
      // Key and data root are cut out at the offsets where CFImage puts them, 0 and 87, and keep
      // their filling blanks.
      out.push_back({img.substr(0, 12), img.substr(87, 40)});
    }
    return out;
  }
  // Compares all 12 characters, so the key must come with its blanks. CF changes only on a hit; an
  // unknown key leaves the record in use alone.
  bool FindAndReadRecord(const std::string& key) override {
    for (const std::string& img : images)
      if (img.substr(0, 12) == key) {
        CF.Decode(img);
        found = key;
        return true;
      }
    return false;
  }
  void Close() override {
    open = false;
    ++closes;
  }
  bool IsOpen() const override { return open; }
  // Moves CurrDir to the data root of the record now in CF, so the record must have been read
  // first. With the root "other\" the result is the master directory followed by "other/".
  void LoadDirectories() override {
    ++loads;
    CurrDir = platform::ToPosixPath(MasterDirectory + CF.Calc.DataRoot);
  }
};

// ---- The tree ----------------------------------------------------------------

class ChoiceBoxTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    // The order of the company list is a global that the Change button flips. It is saved here,
    // set to name first for each test, and put back in TearDown.
    codeFirst_ = CompanyBoxCodeFirst;
    CompanyBoxCodeFirst = false;
    // The directory globals are joined with names by plain concatenation, so each of them ends in
    // a slash.
    root_ = dir_.path() + "/";
    MasterDirectory = root_;
    CurrDir = root_ + "data/";
    SysDir = root_;
    TemporaryDirectory = root_ + "tmp/";
    DefaultDirectory = root_ + "Default/";
    SystemCode = "SYS";
    fs::create_directories(root_ + "tmp");
    fs::create_directories(root_ + "data");
    g_companies.clear();
    g_companyFileOpens = true;
    g_companyFilesOpen = 0;
    MakeCompanyFile = MakeFakeCompanyFile;
    // The boxes read names through the fake company file only: whether the
    // global company object is linked into this program must not matter.
    lookup_ = CompanyNameLookup;
    CompanyNameLookup = nullptr;
    // The boxes now hold a pointer to a member of this fixture; TearDown clears it before the
    // member goes away.
    ConfigurationFileAccess = &cfFile_;
    // One configuration, PROD, with its data root at "data", is both in the file and already in
    // use, as CF and CFKey show. Tests that need others replace the images and decode the one in
    // use again.
    cfFile_.images = {CFImage("PROD", "Production", "data", "")};
    CF.Decode(cfFile_.images[0]);
    CFKey = "PROD        ";
    CompanyCode = "";
    CompanyName.clear();
    ChoiceBoxMainForm = nullptr;
  }
  // Clears the hooks and pointers before the base class takes down the rest, so that no later test
  // reaches this fixture's fakes.
  void TearDown() override {
    CompanyBoxCodeFirst = codeFirst_;
    MakeCompanyFile = nullptr;
    CompanyNameLookup = lookup_;
    ConfigurationFileAccess = nullptr;
    ChoiceBoxMainForm = nullptr;
    FormsTest::TearDown();
  }

  // Makes a company folder under CurrDir as it stands at the call. With an empty name the folder
  // exists but the company file does not know it; without a setup file the folder is there but
  // should not be listed.
  void Company(const std::string& dir, const std::string& name = "", const std::string& language = "ENGLISH ",
               bool withSetup = true, const std::string& setupName = "Setup.cnf") {
    fs::create_directories(CurrDir + dir);
    if (withSetup) vttest::WriteFile(CurrDir + dir + "/" + setupName, "STATE CODES      NY\r\n");
    std::string key = dir;
    // The company file is keyed in upper case: folder "cc" is entered as "CC" and still has to be
    // found. The cast is needed because toupper is undefined for negative char values.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!name.empty()) g_companies[key] = {name, language};
  }

  std::string Transcript(const std::string& path) { return vttest::ReadFile(path); }

  std::string root_;
  FakeCFFile cfFile_;

 private:
  bool codeFirst_ = false;
  tCompanyNameLookup lookup_ = nullptr;
};

// The name part of a list item, blank-filled to 50 characters. It must be as wide as the names
// FakeCompanyFile returns, or the expected items do not match.
std::string Name50(const std::string& s) {
  std::string out = s;
  out.resize(50, ' ');
  return out;
}

// ---- Company box -------------------------------------------------------------

TEST_F(ChoiceBoxTest, OneCompanyFolderIsChosenWithoutTheBox) {
  // The script holds no answers, so a list put to the user would have nothing to reply with. The
  // transcript is also searched, to show that none was asked.
  Company("KW", "Kestrel Life Assurance", "FRENCH  ");
  std::string transcript = Script("");
  TfrmCompanyBox box;
  box.FormCreate();
  EXPECT_FALSE(box.WasShown());
  EXPECT_EQ(CompanyCode, "KW");
  EXPECT_EQ(CompanyName, "Kestrel Life Assurance");
  EXPECT_EQ(Transcript(transcript).find("PickList"), std::string::npos);
  EXPECT_FALSE(CompanyBoxOpen);
  EXPECT_EQ(g_companyFilesOpen, 0) << "the company file is closed again";
  // The company's language was loaded and noted in the "Files" trace.
  std::string trace = vttest::ReadFile(root_ + "tmp/T$Files.ABC");
  EXPECT_NE(trace.find("Language    :<FRENCH  >"), std::string::npos) << trace;
}

TEST_F(ChoiceBoxTest, OnlyShortFoldersWithASetupFileAreListed) {
  Company("AA", "Alpha Life");
  Company("BB");                                              // not in the company file
  Company("cc", "Cedar Mutual", "ENGLISH ", true, "SETUP.CNF");  // any letter case
  Company("DD", "No setup file", "ENGLISH ", false);
  Company("LONG", "Too long a name");
  Company(".H", "Hidden");
  Company("E", "Single letter");
  vttest::WriteFile(CurrDir + "FF", "a file, not a folder");
  TfrmCompanyBox box;
  ASSERT_TRUE(box.SetCompanies());
  std::vector<std::string> expected = {
      Name50("Alpha Life") + " [AA]",
      Name50("BB Not Found in SYSCO") + " [BB]",
      Name50("Cedar Mutual") + " [cc]",
      Name50("Single letter") + " [E]",
  };
  EXPECT_EQ(box.Items(), expected);
  EXPECT_EQ(box.SelectedRow(), 0) << "the first item is selected";
  // The code comes back as the folder is spelled, taken from between the brackets of the fourth
  // item.
  EXPECT_EQ(box.CodeOf(3), "E");
}

// The names are picked so that the two orders differ: by name Kestrel (KW) comes before Zeta (AA),
// by code AA comes first. AA is therefore row 1 in one order and row 0 in the other, and a code
// looked up by an outdated row would show up as KW.
TEST_F(ChoiceBoxTest, ChangeFlipsTheItemsAndTheChosenCodeStaysTheSame) {
  Company("AA", "Zeta Life");
  Company("KW", "Kestrel Life Assurance");
  TfrmCompanyBox box;
  ASSERT_TRUE(box.SetCompanies());
  EXPECT_EQ(box.Items(), (std::vector<std::string>{Name50("Kestrel Life Assurance") + " [KW]",
                                                    Name50("Zeta Life") + " [AA]"}));
  box.SelectRow(1);
  box.SelectCompany();
  EXPECT_EQ(CompanyCode, "AA");
  std::string nameFirstName = CompanyName;

  CompanyCode = "";
  TfrmCompanyBox box2;
  ASSERT_TRUE(box2.SetCompanies());
  // SetCompanies has already filled the list, so the button must rebuild and sort the items again,
  // not just change the flag for the next box.
  box2.btnChangeClick();
  EXPECT_TRUE(CompanyBoxCodeFirst);
  EXPECT_EQ(box2.Items(), (std::vector<std::string>{"AA [" + Name50("Zeta Life") + "]",
                                                     "KW [" + Name50("Kestrel Life Assurance") + "]"}));
  box2.SelectRow(0);
  box2.SelectCompany();
  EXPECT_EQ(CompanyCode, "AA");
  EXPECT_EQ(CompanyName, nameFirstName);

  // A second click brings back the name order, with Zeta in row 1 again.
  box2.btnChangeClick();
  EXPECT_FALSE(CompanyBoxCodeFirst);
  EXPECT_EQ(box2.Items()[1], Name50("Zeta Life") + " [AA]");
}

TEST_F(ChoiceBoxTest, ManyCompaniesAreListedInColumns) {
  for (int i = 0; i < 40; ++i) {
    // Builds forty different two-character codes: 0 gives A0, 9 gives A9, 10 gives B0 and 39 gives
    // D9.
    std::string code = {static_cast<char>('A' + i / 10), static_cast<char>('0' + i % 10)};
    Company(code, "Company number " + std::to_string(i));
  }
  TfrmCompanyBox box;
  ASSERT_TRUE(box.SetCompanies());
  EXPECT_EQ(box.Items().size(), 40u);
  EXPECT_TRUE(box.List()->isWrapping()) << "more items than visible rows";
  std::string dir = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(dir);
  TfrmCompanyBox small;
  Company("KW", "Kestrel Life Assurance");
  // Removes all company folders but KW and A1, which leaves two items, few enough for one column.
  // Only the folders go; the entries in g_companies stay, since the list is built from the
  // folders.
  for (auto& [code, rec] : std::map<std::string, CompanyRecord>(g_companies))
    if (code != "KW" && code != "A1") fs::remove_all(CurrDir + code);
  ASSERT_TRUE(small.SetCompanies());
  EXPECT_FALSE(small.List()->isWrapping());
  small.show();
  EXPECT_TRUE(small.grab().save(QString::fromStdString(dir + "/company_box.png")));
}

// The answer is a row number counted from 1: Alpha Life is 1 and Kestrel is 2, so "2" picks KW.
TEST_F(ChoiceBoxTest, SeveralCompaniesAreAskedAndTheAnswerChosen) {
  Company("AA", "Alpha Life");
  Company("KW", "Kestrel Life Assurance");
  QWidget mainForm;
  ChoiceBoxMainForm = &mainForm;
  std::string transcript = Script("2\n");
  TfrmCompanyBox box;
  box.FormCreate();
  EXPECT_TRUE(box.WasShown());
  EXPECT_EQ(CompanyCode, "KW");
  std::string t = Transcript(transcript);
  // The caption holds the 12-character key, one blank and the description, which is why nine
  // blanks follow PROD.
  EXPECT_NE(t.find("PickList|Choose a company PROD         Production"), std::string::npos) << t;
  // The main window title shows the configuration key trimmed and in lower case, then the code and
  // name of the company.
  EXPECT_EQ(platform::ToCp1252(mainForm.windowTitle()),
            std::string("Forms Test - prod: KW:Kestrel Life Assurance"));
}

// The answer 0 closes the list without a choice. CompanyName is empty before the run, so the
// expected name shows that the box looks up the company in use even when nothing is picked.
TEST_F(ChoiceBoxTest, CompanyBoxClosedWithoutAChoiceKeepsTheCompany) {
  Company("AA", "Alpha Life");
  Company("KW", "Kestrel Life Assurance");
  CompanyCode = "AA";
  std::string transcript = Script("0\n");
  TfrmCompanyBox box;
  box.FormCreate();
  EXPECT_TRUE(box.WasShown());
  EXPECT_EQ(CompanyCode, "AA");
  EXPECT_EQ(CompanyName, "Alpha Life");
}

// Two companies would normally bring up the list. With the company file failing to open, the box
// must end before it fills the list, and the empty transcript shows that the user was asked
// nothing.
TEST_F(ChoiceBoxTest, CompanyFileThatDoesNotOpenClosesTheBox) {
  Company("AA", "Alpha Life");
  Company("KW", "Kestrel Life Assurance");
  g_companyFileOpens = false;
  std::string transcript = Script("");
  TfrmCompanyBox box;
  box.FormCreate();
  EXPECT_FALSE(box.WasShown());
  EXPECT_TRUE(box.Items().empty());
  EXPECT_EQ(CompanyCode, "");
  EXPECT_FALSE(CompanyBoxOpen);
  EXPECT_EQ(Transcript(transcript), "");
}

struct OutputCase {
  const char* answer;
  bool created;
};

void PrintTo(const OutputCase& c, std::ostream* os) { *os << "answer " << c.answer; }

class OutputDirectory : public ChoiceBoxTest, public ::testing::WithParamInterface<OutputCase> {};

// The parent folder "OUT FILES" is made beforehand, so only the last level, KW, is missing and a
// single directory creation is enough.
TEST_P(OutputDirectory, MissingOutputDirectoryIsOfferedOneLevel) {
  Company("KW", "Kestrel Life Assurance");
  fs::create_directories(root_ + "OUT FILES");
  // The two question marks in the data path are replaced by the company code, giving "OUT
  // FILES/KW/". The literal is split because a compiler that honours trigraphs would read two
  // question marks and a slash as a backslash.
  cfFile_.images = {CFImage("PROD", "Production", "data", "OUT FILES/?" "?/")};
  CF.Decode(cfFile_.images[0]);
  std::string transcript = Script(std::string(GetParam().answer) + "\n");
  RunCompanyBox();
  EXPECT_EQ(CompanyCode, "KW");
  std::string t = Transcript(transcript);
  EXPECT_NE(t.find("MessageBox|Warning||vtXX99  :ERROR There is no OUTPUT DIRECTORY for this company. Should I "
                   "create :" +
                   root_ + "OUT FILES/KW?|" + GetParam().answer),
            std::string::npos)
      << t;
  // The folder is there after Yes and absent after No.
  EXPECT_EQ(fs::is_directory(root_ + "OUT FILES/KW"), GetParam().created);
  // The data path in use names the company's folder after either answer, so code that writes there
  // cannot take it that the folder exists.
  EXPECT_EQ(CF.Used.Text[kCFUsedDataPath], root_ + "OUT FILES/KW/");
}

INSTANTIATE_TEST_SUITE_P(Answers, OutputDirectory, ::testing::Values(OutputCase{"Yes", true}, OutputCase{"No", false}),
                         [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.answer); });

// Here the parent "NEW OUT" is missing too. Creating KW alone fails, and the box must report that
// instead of making both levels.
TEST_F(ChoiceBoxTest, OutputDirectoryTwoLevelsDownIsNotMadeWhole) {
  Company("KW", "Kestrel Life Assurance");
  cfFile_.images = {CFImage("PROD", "Production", "data", "NEW OUT/?" "?/")};
  CF.Decode(cfFile_.images[0]);
  // Yes accepts the offer to create the directory, and OK answers the error message that follows.
  std::string transcript = Script("Yes\nOK\n");
  RunCompanyBox();
  EXPECT_FALSE(fs::exists(root_ + "NEW OUT/KW")) << "one level only";
  std::string t = Transcript(transcript);
  EXPECT_NE(t.find(":ERROR Could not create :" + root_ + "NEW OUT/KW"), std::string::npos) << t;
}

// ---- Configuration box -----------------------------------------------------

TEST_F(ChoiceBoxTest, ConfigurationsWhoseDataRootIsMissingAreNotListed) {
  // Four data roots, three of them usable: "data/" exists, "data" counts although it has no
  // separator, and a blank root means the master directory itself. Only "missing/" drops out. The
  // file order is TEST, PROD, ALL, DATB; the list is sorted by key.
  cfFile_.images = {CFImage("TEST", "Test region", "missing/", ""), CFImage("PROD", "Production", "data/", ""),
                    CFImage("ALL", "Whole master", "", ""), CFImage("DATB", "Root without separator", "data", "")};
  std::string transcript = Script("0\n");
  TfrmRegionBox box;
  // Must be set before FormCreate, which otherwise goes on to the company box and would want
  // answers for that as well.
  box.CompanyBoxFollows = false;
  box.FormCreate();
  EXPECT_TRUE(box.WasShown());
  EXPECT_EQ(box.Items(), (std::vector<std::string>{"ALL         ", "DATB        ", "PROD        "}));
  EXPECT_EQ(cfFile_.folder, root_);
  std::string t = Transcript(transcript);
  // The transcript writes the breaks between items as a backslash and an n, hence the doubled
  // backslashes; the last field is the answer given.
  EXPECT_NE(t.find("PickList|Choose a new configuration|ALL         \\nDATB        \\nPROD        |0"), std::string::npos) << t;
}

TEST_F(ChoiceBoxTest, ChosenConfigurationIsReadAndTheCompanyBoxFollows) {
  fs::create_directories(root_ + "other");
  // The root of OTHER ends in a backslash, so the expected CurrDir also shows that the path is
  // converted.
  cfFile_.images = {CFImage("PROD", "Production", "data/", ""), CFImage("OTHER", "Other region", "other\\", "")};
  CurrDir = root_ + "data/";
  // Made by hand because Company() would put the folder under the present CurrDir, which is still
  // "data/".
  fs::create_directories(root_ + "other/QQ");
  vttest::WriteFile(root_ + "other/QQ/Setup.cnf", "");
  g_companies["QQ"] = {"Quail Re", "ENGLISH "};
  QWidget mainForm;
  ChoiceBoxMainForm = &mainForm;
  // One answer is enough. OTHER sorts before PROD and is row 1, and the company box that follows
  // finds a single company and asks nothing.
  std::string transcript = Script("1\n");
  RunRegionBox();
  EXPECT_EQ(cfFile_.found, "OTHER       ");
  EXPECT_EQ(CFKey, "OTHER       ");
  EXPECT_EQ(CF.Calc.Key, "OTHER       ");
  EXPECT_FALSE(cfFile_.open) << "the CF file is closed";
  EXPECT_EQ(cfFile_.loads, 1);
  EXPECT_EQ(CurrDir, root_ + "other/");
  // The company box followed and chose the one company of the new root.
  EXPECT_EQ(CompanyCode, "QQ");
  EXPECT_EQ(platform::ToCp1252(mainForm.windowTitle()), std::string("Forms Test - other: QQ:Quail Re"));
  EXPECT_FALSE(RegionBoxOpen);
  EXPECT_FALSE(CompanyBoxOpen);
}

// The root of TEST does not exist, which leaves PROD as the only item; like a single company it is
// taken without a question.
TEST_F(ChoiceBoxTest, OneListedConfigurationIsChosenAtOnce) {
  Company("KW", "Kestrel Life Assurance");
  cfFile_.images = {CFImage("TEST", "Test region", "missing/", ""), CFImage("PROD", "Production", "data/", "")};
  std::string transcript = Script("");
  TfrmRegionBox box;
  box.CompanyBoxFollows = false;
  box.FormCreate();
  EXPECT_FALSE(box.WasShown());
  EXPECT_TRUE(box.Chosen());
  EXPECT_EQ(CFKey, "PROD        ");
  EXPECT_EQ(Transcript(transcript), "");
  // The company box was held back above, so the step is run by hand here and picks the one company
  // folder.
  box.GetCompanyCode();
  EXPECT_EQ(CompanyCode, "KW");
}

// Building the list decodes every record into CF, so TEST, the last one, is in CF when the list
// comes up. Closing without a choice has to bring PROD back, both the raw record and the values
// worked out from it.
TEST_F(ChoiceBoxTest, ConfigurationBoxClosedWithoutAChoiceLeavesTheConfigurationAsItWas) {
  Company("KW", "Kestrel Life Assurance");
  cfFile_.images = {CFImage("PROD", "Production", "data/", ""), CFImage("TEST", "Test region", "data/", "")};
  CF.Decode(cfFile_.images[0]);
  const tCFClass before = CF;
  std::string transcript = Script("0\n");
  QWidget mainForm;
  ChoiceBoxMainForm = &mainForm;
  RunRegionBox();
  EXPECT_EQ(CF.Record, before.Record) << "not the last record the list read";
  EXPECT_EQ(CF.Calc, before.Calc);
  EXPECT_EQ(CFKey, "PROD        ");
  EXPECT_FALSE(cfFile_.open) << "the CF file is closed";
  // Directories are loaded only for a configuration that was chosen; CurrDir stays as it was.
  EXPECT_EQ(cfFile_.loads, 0);
  EXPECT_EQ(CompanyCode, "KW") << "the company box still follows";
}

// CompanyBoxFollows keeps its default here, so the company box still has to run after the
// configuration box gives up, and sets the code and the title.
TEST_F(ChoiceBoxTest, ConfigurationBoxWithoutACFFileClosesAtOnce) {
  Company("KW", "Kestrel Life Assurance");
  cfFile_.opens = false;
  std::string transcript = Script("");
  QWidget mainForm;
  ChoiceBoxMainForm = &mainForm;
  TfrmRegionBox box;
  box.FormCreate();
  EXPECT_FALSE(box.WasShown());
  EXPECT_EQ(platform::ToCp1252(mainForm.windowTitle()), std::string("Forms Test - prod: KW:Kestrel Life Assurance"))
      << "retitled by the company box that followed";
  EXPECT_EQ(CompanyCode, "KW");
}

TEST_F(ChoiceBoxTest, CFFileInTheCurrentDirectoryIsUsed) {
  // Makes the master directory the working directory until the end of the test. The CF file can be
  // empty because its presence is what counts; the records come from the fake. Without such a file
  // the box opens the one in the master directory.
  vttest::InDirectory here(root_);
  vttest::WriteFile(root_ + "CF", "");
  std::string transcript = Script("0\n");
  TfrmRegionBox box;
  box.CompanyBoxFollows = false;
  box.FormCreate();
  EXPECT_EQ(cfFile_.folder, "./");
}

// ---- The boxes over the data files themselves --------------------------------

int g_directoryLoads = 0;
// Takes the place of the real directory load and does what FakeCFFile::LoadDirectories does, with
// a global counter because a free function has no object to count in.
void CountDirectoryLoads() {
  ++g_directoryLoads;
  CurrDir = platform::ToPosixPath(MasterDirectory + CF.Calc.DataRoot);
}

// Uses the same tree as ChoiceBoxTest but takes the fakes away again, so that the boxes read CF
// and SYSCO files which each test writes first.
class RealFilesTest : public ChoiceBoxTest {
 protected:
  void SetUp() override {
    // The base class installs the fakes, so it has to run before they are cleared below.
    ChoiceBoxTest::SetUp();
    ConfigurationFileAccess = nullptr;
    MakeCompanyFile = nullptr;
    LoadCFDirectoriesHook = CountDirectoryLoads;
    g_directoryLoads = 0;
    ArchiveFlags[0] = ArchiveFlags[1] = 0;
    ProgramInfo.VersionNumber = 1;
    ResetChangeStampTemplate();
  }
  void TearDown() override {
    LoadCFDirectoriesHook = nullptr;
    // CF is global and keeps its data file between tests; it is closed while the temporary tree
    // still exists.
    CF.CloseFile();
    ChoiceBoxTest::TearDown();
  }

  // A data file of `type` at `path` (its folder and name joined) holding
  // the records.
  void WriteDataFile(const std::string& folder, const std::string& type, uint8_t keyLength, uint16_t recordLength,
                     const std::string& version, const std::vector<std::pair<std::string, std::string>>& records) {
    {
      // The inner block ends the life of the creating file object before the writer opens the same
      // file.
      tIdxFile file;
      tIndexHeader header;
      // ASSERT_TRUE returns from the function it stands in, so this helper has to stay void, and a
      // failure here ends the helper but not the test that called it.
      ASSERT_TRUE(CreateNewFile(file, header, type, "C:" + folder, keyLength, recordLength, version, ""));
    }
    tIndexFilesClass writer;
    ASSERT_TRUE(writer.OpenFile(type, "C:" + folder, type, version, recordLength, true, true));
    for (auto [key, record] : records) ASSERT_TRUE(writer.WriteRecord(key, record)) << key;
    writer.CloseFile();
  }
};

// The records are written as TEST, PROD, OTHER but listed in key order without TEST, whose root is
// missing. Answer 1 is therefore OTHER, and the company file is read from the new root "other/".
TEST_F(RealFilesTest, ConfigurationBoxReadsTheCFFile) {
  fs::create_directories(root_ + "other/QQ");
  vttest::WriteFile(root_ + "other/QQ/Setup.cnf", "");
  WriteDataFile(root_, "CF", 12, kCFRecordLength, "000a",
                {{"TEST        ", CFImage("TEST", "Test region", "missing/", "")},
                 {"PROD        ", CFImage("PROD", "Production", "data/", "")},
                 {"OTHER       ", CFImage("OTHER", "Other region", "other/", "")}});
  WriteDataFile(root_ + "other/", "SYSCO", 2, kCORecordLength, "0010",
                {{"QQ", MakeCompanyRecord("QQ", "Quail Re", "GERMAN")}});
  std::string transcript = Script("1\n");
  RunRegionBox();
  std::string t = Transcript(transcript);
  EXPECT_NE(t.find("PickList|Choose a new configuration|OTHER       \\nPROD        |1"), std::string::npos) << t;
  EXPECT_EQ(CF.Calc.Key, "OTHER       ");
  EXPECT_EQ(CFKey, "OTHER       ");
  EXPECT_FALSE(CF.DataFile().IsOpen()) << "the CF file is closed";
  EXPECT_EQ(g_directoryLoads, 1);
  EXPECT_EQ(CompanyCode, "QQ");
  EXPECT_EQ(CompanyName, "Quail Re");
  std::string trace = vttest::ReadFile(root_ + "tmp/T$Files.ABC");
  // The record was made with "GERMAN"; the language is read back blank-filled to eight characters.
  EXPECT_NE(trace.find("Language    :<GERMAN  >"), std::string::npos) << trace;
}

// The same rule as with the fake file, now with the real reader, which goes through the global CF
// as well. The record is kept before the run and compared in full afterwards.
TEST_F(RealFilesTest, ConfigurationBoxClosedWithoutAChoiceKeepsTheRecordInUse) {
  // No name is given because the fake company table plays no part here; the name comes from the
  // SYSCO file written below.
  Company("KW");
  WriteDataFile(root_, "CF", 12, kCFRecordLength, "000a",
                {{"PROD        ", CFImage("PROD", "Production", "data/", "")},
                 {"TEST        ", CFImage("TEST", "Test region", "data/", "")}});
  WriteDataFile(CurrDir, "SYSCO", 2, kCORecordLength, "0010",
                {{"KW", MakeCompanyRecord("KW", "Kestrel Life Assurance", "ENGLISH")}});
  CF.Decode(CFImage("PROD", "Production", "data/", ""));
  const std::string record = CF.Record;
  std::string transcript = Script("0\n");
  RunRegionBox();
  EXPECT_EQ(CF.Record, record);
  EXPECT_EQ(CF.Calc.Key, "PROD        ");
  EXPECT_FALSE(CF.DataFile().IsOpen());
  EXPECT_EQ(g_directoryLoads, 0);
  EXPECT_EQ(CompanyCode, "KW");
}

// AA has a folder but no record in SYSCO, so it gets the "Not Found" text and sorts by it, ahead
// of Kestrel.
TEST_F(RealFilesTest, CompanyBoxReadsNamesFromTheCompanyFile) {
  Company("KW");
  Company("AA");
  WriteDataFile(CurrDir, "SYSCO", 2, kCORecordLength, "0010",
                {{"KW", MakeCompanyRecord("KW", "Kestrel Life Assurance", "ENGLISH")}});
  TfrmCompanyBox box;
  ASSERT_TRUE(box.SetCompanies());
  EXPECT_EQ(box.Items(), (std::vector<std::string>{Name50("AA Not Found in SYSCO") + " [AA]",
                                                    Name50("Kestrel Life Assurance") + " [KW]"}));
}

// No SYSCO file is written, so the real open fails. Two folders are present, which shows that the
// list is skipped for that reason and not because there was just one company.
TEST_F(RealFilesTest, CompanyBoxWithoutACompanyFileClosesQuietly) {
  Company("KW");
  Company("AA");
  std::string transcript = Script("");
  TfrmCompanyBox box;
  box.FormCreate();
  EXPECT_TRUE(box.Items().empty());
  EXPECT_FALSE(box.WasShown());
  EXPECT_EQ(CompanyCode, "");
}

}  // namespace
