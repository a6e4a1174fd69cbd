// The global data file objects on a company tree made by the fixture maker:
// every object opens its file read-only and read-write; the tree holds what
// its description asked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "basefile_fixture.h"
#include "core/errorobject.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/dcindex.h"
#include "files/globalfiles.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"

namespace {

namespace fs = std::filesystem;
using basefile::BaseFileTest;

// Input for vtmkcompany. A datafile line gives file name, file code, key length, record length and
// version; "external" adds a separate ".idx" key file. In this raw string \xFD is four characters,
// which the tool turns into one byte. The tests below repeat many of these values, so a change
// here must be carried over to them.
const char* kDescription = R"(# a company tree for the global file objects
systemcode XX
user JQP
stamp 20240315 130709
cf PROD
  description Production configuration
  flag 73.4 1
  flag 81.1 1
  value 800.2 2
  suppressed 122;
  byte 813 3
  word 58 0x00E0
  flag 825.1 1
end
cf TEST
  description Test \xFD
  flag 825.1 0
end
company AB Alpha Life Insurance Company
  line 1 1 Main Street
  setup REINSURER = ZZ
  setup INITIAL DATE = 20240101
  file Marker.txt here
  datafile EP EP 10 471 000a
    record EXPR000001 ...EXPR000001
  datafile TR TR 10 100 000a
    record TR01 first
  datafile PM PM 10 100 000a
  datafile SS SS 10 100 000a
  datafile RF RF 10 625 000a
  datafile PH PH 10 700 000b
  datafile PR PR 10 500 000a
  datafile RS RS 10 150 000a
  datafile TY TY 10 898 000a
  datafile PO PO 25 392 015a external
  datafile RI RI 26 258 015a external
  datafile RE RE 27 212 015a external
  datafile DC DC 28 700 000a external
end
company CD Charlie Re
  nosetup
end
)";

// All files of a tree with their bytes, by path below the tree.
std::map<std::string, std::string> TreeFiles(const std::string& root) {
  // Paths are relative to the root, so that trees in differently named folders can be equal, and
  // the map sorts them, so that the order in which the folders are walked does not matter. Folders
  // themselves are not recorded: an extra empty one would go unnoticed.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = vttest::ReadFile(e.path().string());
  return files;
}

// Gives each test a freshly made company tree and points the process-wide settings at it. The file
// objects are globals that outlive a test, so TearDown has to close them and put CF back.
class GlobalFilesTest : public BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    vttest::WriteFile(dir / "company.txt", kDescription);
    tree = dir / "tree";
    // The tool runs as a separate process: it shares only the description and the tree with the
    // test, not the globals set below.
    auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CurrDir = tree + "/data/";
    MasterDirectory = tree + "/";
    // With company AB chosen, files opened with an empty folder name are those in the tree's
    // data/AB folder.
    CompanyCode = "AB";
    SystemCode = "XX";
    // CF is saved by value and replaced by a new object, so that no configuration record read by
    // an earlier test shows through.
    savedCF_ = CF;
    CF = tCFClass();
  }
  void TearDown() override {
    for (const tGlobalFileObject& g : GlobalFileObjects()) {
      // An external file has a key file beside its data file, so it is closed through
      // CloseExternalFile; the others are closed by CloseFile.
      if (g.External) g.External->CloseExternalFile();
      else g.Object->CloseFile();
    }
    CF = savedCF_;
    BaseFileTest::TearDown();
  }
  std::string tree;
  tCFClass savedCF_;
};

TEST_F(GlobalFilesTest, ObjectsAreCreatedInTheirOrder) {
  // The objects are the process's own: a test before this one may have
  // opened them and left them open.
  std::vector<bool> openedBefore;
  for (const tGlobalFileObject& g : GlobalFileObjects()) openedBefore.push_back(g.Object->Opened);
  CreateGlobalFileObjects();
  CreateGlobalFileObjects();  // once only
  // Several objects can share one file code: RF1 to RF4 all stand for the file RF, TR1 and TR2 for
  // TR. For DC, PO, RI and RE the external pointer names the same object as the plain one; for the
  // others it is null, which is how the loops here tell the two kinds apart.
  struct Expected {
    const char* name;
    const char* code;
    tIndexFilesClass* object;
    tExternalIndexFilesClass* external;
  };
  const std::vector<Expected> expected = {
      {"CO", "CO", &CO, nullptr},  {"RF1", "RF", &RF1, nullptr}, {"DC", "DC", &DC, &DC},
      {"EP", "EP", &EP, nullptr},  {"RF2", "RF", &RF2, nullptr}, {"PH", "PH", &PH, nullptr},
      {"PR", "PR", &PR, nullptr},  {"PO", "PO", &PO, &PO},       {"RI", "RI", &RI, &RI},
      {"RE", "RE", &RE, &RE},      {"RF3", "RF", &RF3, nullptr}, {"RF4", "RF", &RF4, nullptr},
      {"RS", "RS", &RS, nullptr},  {"TR1", "TR", &TR1, nullptr}, {"TR2", "TR", &TR2, nullptr},
      {"TY", "TY", &TY, nullptr},  {"PM", "PM", &PM, nullptr},   {"SS", "SS", &SS, nullptr},
  };
  const std::vector<tGlobalFileObject>& objects = GlobalFileObjects();
  ASSERT_EQ(objects.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_STREQ(objects[i].Name, expected[i].name);
    EXPECT_STREQ(objects[i].FileCode, expected[i].code);
    EXPECT_EQ(objects[i].Object, expected[i].object);
    EXPECT_EQ(objects[i].External, expected[i].external);
    EXPECT_EQ(objects[i].Object->Opened, openedBefore[i]) << "creating opens nothing";
    // Opened is only compared with its earlier value, but the data file itself must be closed here
    // whatever that value was.
    EXPECT_FALSE(objects[i].Object->DataFile().IsOpen());
    if (objects[i].External) {
      EXPECT_FALSE(objects[i].External->KeyFileOpen());
    }
    // The objects live side by side in one block, made one after the other.
    if (i > 0) {
      // The objects have different types, so their addresses are compared as char pointers.
      // Changing the order in which the objects are laid out breaks this check even if the list
      // keeps its order.
      EXPECT_LT(reinterpret_cast<const char*>(objects[i - 1].Object),
                reinterpret_cast<const char*>(objects[i].Object));
    }
  }
  EXPECT_EQ(PH.BandRateFile, &RF2) << "plan header band tables come through RF2";
  ASSERT_NE(CompanyNameLookup, nullptr);

  // The reference files are eight of them, in the same order.
  std::vector<std::string> reference;
  // Left out are CO, the claim and in-force files, EP, TR1, TR2, PM and SS.
  for (const tGlobalFileObject& g : ReferenceFileObjects()) reference.push_back(g.Name);
  EXPECT_EQ(reference, (std::vector<std::string>{"RF1", "RF2", "PH", "PR", "RF3", "RF4", "RS", "TY"}));
}

// Opens a global object's file the way its users do.
bool OpenGlobal(const tGlobalFileObject& g, bool write) {
  // The object is recognised by its address, because CO, PH and the external files have opening
  // routines of their own. The rest go through the general OpenFile with version 000a and record
  // length 0, so the length checked later has to come from the file. The last argument asks for
  // failures to be reported.
  if (g.Object == &CO) return CO.OpenCompanyFile(write, true);
  if (g.Object == &PH) return PH.OpenPlanFile("PH", "", write, true);
  if (g.External == &PO) return PO.OpenPOFile("PO", "", write, true);
  if (g.External == &RI) return RI.OpenRIFile("RI", "", write, true);
  if (g.External == &RE) return RE.OpenREFile("RE", "", write, true);
  if (g.External == &DC) return DC.OpenDCFile(kDCFileCode, "", write, true);
  return g.Object->OpenFile(g.FileCode, "", g.Name, "000a", 0, write, true);
}

TEST_F(GlobalFilesTest, EveryObjectOpensItsFileReadOnlyAndReadWrite) {
  // Looked up by file code, not object name, so RF1 to RF4 share one entry. Apart from CO, the
  // lengths repeat those in kDescription.
  const std::map<std::string, uint16_t> recordLengths = {
      {"CO", kCORecordLength}, {"RF", 625}, {"DC", 700}, {"EP", 471}, {"PH", 700}, {"PR", 500}, {"PO", 392},
      {"RI", 258},  {"RE", 212},  {"RS", 150}, {"TR", 100}, {"TY", 898}, {"PM", 100}, {"SS", 100}};
  std::map<std::string, int> written;  // records written so far, by file code
  for (const tGlobalFileObject& g : GlobalFileObjects()) {
    SCOPED_TRACE(g.Name);
    tIndexFilesClass& file = *g.Object;
    // Each object is opened read-only first and then for writing, and closed in between, so the
    // second pass also shows that an object can be opened again.
    for (bool write : {false, true}) {
      ASSERT_TRUE(OpenGlobal(g, write)) << "write " << write;
      EXPECT_EQ(file.IsOpenForWriting(), write);
      EXPECT_FALSE(file.VersionOlder);
      EXPECT_EQ(file.RecordLength(), recordLengths.at(g.FileCode));
      if (g.External) {
        ASSERT_TRUE(g.External->KeyFileOpen());
        EXPECT_EQ(g.External->KeyFile().Path(), file.DataFile().Path() + ".idx");
      }
      std::string key = "ZZTEST";
      // The key is blank-filled to the length in the file's own header, for example 25 characters
      // for PO and 28 for DC.
      key.resize(file.Header.KeySize, ' ');
      std::string record(file.RecordLength(), ' ');
      // The last kChangeStampSize bytes, the change stamp, start as zeros. The rest is blank, so
      // once ZZTEST is put in front the record begins with its own blank-filled key.
      std::fill(record.end() - kChangeStampSize, record.end(), '\0');
      record.replace(0, 6, "ZZTEST");
      std::string found;
      if (write && g.External) {
        // Records go to the data file right after its header, key nodes to the ".idx" file.
        int32_t position = 0;
        // The position goes in as 0 and comes back as the place where the record was put. The file
        // holds no records yet, so that is the first byte after the header.
        ASSERT_TRUE(g.External->WriteRecord(key, position, record));
        EXPECT_EQ(position, static_cast<int32_t>(file.Header.HeaderLength));
        ASSERT_TRUE(g.External->FindRecord(key, found));
        EXPECT_EQ(found, record);
        // Only DC is affected by the limit: its 28-byte key loses the last byte, while the keys of
        // PO (25), RI (26) and RE (27) are kept whole.
        EXPECT_EQ(g.External->LastKey, key.substr(0, 27)) << "the last key is kept to 27 characters";
        found.clear();
        ASSERT_TRUE(g.External->FindRecordCached(key, found, nullptr));
        EXPECT_EQ(found, record);
        // A cached find that misses leaves the buffer as it was; one that
        // hits fills the copy too, whatever the buffers held before.
        std::string copy = "old";
        EXPECT_FALSE(g.External->FindRecordCached(std::string(key.size(), 'Y'), found, &copy));
        EXPECT_TRUE(g.External->NotFound);
        EXPECT_EQ(found, record);
        EXPECT_EQ(copy, "old");
        // Twice the record's length and filled with Z, so a find that overwrote only the front, or
        // left the old size, would fail the comparison.
        found = std::string(record.size() * 2, 'Z');
        ASSERT_TRUE(g.External->FindRecordCached(key, found, &copy));
        EXPECT_EQ(found, record);
        EXPECT_EQ(copy, record);
        EXPECT_EQ(g.External->LastKey, key.substr(0, 27));
        EXPECT_FALSE(g.External->FindRecord(std::string(key.size(), 'Y'), found));
        EXPECT_TRUE(g.External->NotFound);
      } else if (write) {
        ASSERT_TRUE(file.WriteRecord(key.substr(0, file.Header.KeySize), record));
        // Objects sharing a file (RF1 to RF4, TR1 and TR2) rewrite the record.
        EXPECT_EQ(file.UpdateCounter(), written[g.FileCode] > 0 ? 1 : 0);
        EXPECT_TRUE(file.FindRecord(key, found));
      }
      // Counted only after the check above, so that the first writer of a code still sees 0.
      if (write) ++written[g.FileCode];
      if (g.External) g.External->CloseExternalFile();
      else file.CloseFile();
    }
  }
  EXPECT_TRUE(boxes.boxes.empty());
  // These change logs come from the writes above. The company file is common to all companies, so
  // its log lies in data/Archive with the system code in its name; the others lie in the company's
  // own Archive folder.
  EXPECT_TRUE(fs::exists(tree + "/data/Archive/XXCO.vta"));
  for (const char* code : {"RF", "DC", "EP", "PH", "PR", "PO", "RI", "RE", "RS", "TR", "TY", "PM", "SS"})
    EXPECT_TRUE(fs::exists(tree + "/data/AB/Archive/" + code + ".vta")) << code;
  // One record in each in-force and claim data file, beside its 50-byte header.
  for (const auto& [code, length] : std::map<std::string, uintmax_t>{{"DC", 700}, {"PO", 392}, {"RI", 258}, {"RE", 212}})
    EXPECT_EQ(fs::file_size(tree + "/data/AB/" + code), 50 + length) << code;
}

TEST_F(GlobalFilesTest, ClaimFileAsTheNewFileRoutineMakesIt) {
  // A new claim file records no record length: the claim layout gives 700.
  const std::string folder = dir / "claims";
  fs::create_directories(folder);
  tIdxFile data, keys;
  tIndexHeader header;
  // The folder is given here with a drive prefix and to OpenDCFile without one; both must lead to
  // the same place.
  ASSERT_TRUE(CreateEmptyExternalFile(data, keys, header, kDCFileCode, "C:" + folder + "/", kDCKeyLength,
                                      kDCRecordLength, kDCVersion, "Claim File"));
  // Both handles are closed before DC opens the same two files for writing.
  data.Close();
  keys.Close();
  ASSERT_TRUE(DC.OpenDCFile(kDCFileCode, folder + "/", true, true));
  EXPECT_EQ(DC.RecordLength(), kDCRecordLength);
  EXPECT_EQ(DC.Header.KeySize, kDCKeyLength);
  EXPECT_EQ(DC.Header.Version, kDCVersion);
  EXPECT_TRUE(DC.KeyFileOpen());
  const tDCCodecContext context = DCCodecContextFor(DC.Header);
  EXPECT_EQ(context.RecordLength, kDCRecordLength);
  EXPECT_EQ(context.KeyLayout.ExpandedLength, 31);

  // A claim written through the object is found again by its packed key.
  tDCDecodedValues claim;
  // Writing and reading get separate copies of the context, so the decoding cannot lean on
  // anything the encoding left in its own.
  tDCCodecContext writing = context;
  claim.PolicyNumber = "P123";
  claim.C1 = 1;
  claim.C2 = 2;
  claim.C3 = 3;
  claim.Comments[0] = "first claim";
  std::string image(kDCRecordLength, '\0');
  ASSERT_TRUE(DCEncodeValues(claim, image, writing).Ok);
  // The key is cut from the image only after encoding, because DCEncodeValues is what packs the
  // policy number and C1 to C3 into its first bytes.
  const std::string key = image.substr(0, kDCKeyLength);
  int32_t position = 0;
  ASSERT_TRUE(DC.WriteRecord(key, position, image));
  std::string found;
  ASSERT_TRUE(DC.FindRecord(key, found));
  EXPECT_EQ(found, image);
  tDCDecodedValues read;
  tDCCodecContext reading = context;
  ASSERT_TRUE(DCDecodeValues(found, read, reading).Ok);
  // Only the beginning is compared, since stored texts are longer than what was put in.
  EXPECT_EQ(read.KeyText.substr(0, 4), "P123");
  EXPECT_EQ(read.C1, 1);
  EXPECT_EQ(read.C2, 2);
  EXPECT_EQ(read.C3, 3);
  EXPECT_EQ(read.Comments[0].substr(0, 11), "first claim");
  DC.CloseExternalFile();
  EXPECT_FALSE(DC.KeyFileOpen());

  // A missing claim file leaves the object unopened when not reported.
  EXPECT_FALSE(DC.OpenDCFile(kDCFileCode, dir / "none/", false, false));
  // The last argument was false, so the failure shows only in the result and in NotOpened; no
  // message box appears.
  EXPECT_TRUE(DC.NotOpened);
  EXPECT_FALSE(DC.KeyFileOpen());
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(GlobalFilesTest, TreeHoldsWhatTheDescriptionAskedFor) {
  // Keys fill columns 1-17 and values start in column 18: SYSTEMCODE has ten letters and so seven
  // blanks after it. Folders are written relative to the tree, which lets two trees in different
  // places have the same bytes.
  EXPECT_EQ(vttest::ReadFile(tree + "/System.CNF"),
            "SYSTEMCODE       XX\r\n"
            "CURRDIR          data/\r\n"
            "SYS DIR          ./\r\n"
            "TEMPORARY DIR    T$Temp/\r\n"
            "HELP DIR         ./\r\n"
            "CURRENCY         USD0\r\n");
  EXPECT_EQ(vttest::ReadFile(tree + "/data/AB/SetUp.CNF"),
            "REINSURER        ZZ\r\n"
            "INITIAL DATE     20240101\r\n");
  EXPECT_EQ(vttest::ReadFile(tree + "/data/AB/Marker.txt"), "here");
  // The nosetup statement leaves out the set-up file but not the company's folder.
  EXPECT_FALSE(fs::exists(tree + "/data/CD/SetUp.CNF"));
  EXPECT_TRUE(fs::is_directory(tree + "/data/CD"));
  EXPECT_TRUE(fs::is_directory(tree + "/T$Temp"));
  EXPECT_TRUE(fs::exists(tree + "/data/AB/PO.idx"));
  const std::string errors = vttest::ReadFile(tree + "/ERRORS.VTX");
  // The error texts are records of 100 bytes, so a size that is not a multiple of 100 means a
  // broken record.
  EXPECT_EQ(errors.size() % 100, 0u);
  EXPECT_NE(errors.find("Cannot find the file"), std::string::npos);
  EXPECT_FALSE(vttest::ReadFile(tree + "/EKXX00.HLP").empty());
  EXPECT_FALSE(fs::exists(tree + "/data/Archive")) << "the fixture maker keeps no change logs";

  // Company names through the company set-up's lookup.
  CreateGlobalFileObjects();
  ASSERT_NE(CompanyNameLookup, nullptr);
  // A code in small letters finds the company too.
  EXPECT_EQ(CompanyNameLookup("cd"), "Charlie Re");
  EXPECT_EQ(CompanyNameLookup("AB"), "Alpha Life Insurance Company");
  // CO.Values holds the record of the last lookup. AB must therefore be looked up after cd, or
  // these checks would see Charlie Re.
  EXPECT_EQ(CO.Values.Lines[0].substr(0, 13), "1 Main Street");
  EXPECT_EQ(CO.Values.ChangeStamp.substr(0, 3), "jqp");
  // From "stamp 20240315 130709" in the description: hour 13 is shown as 1 pm, with a blank in
  // place of the leading digit.
  EXPECT_EQ(CO.CreatedDate(), "Fri 15-Mar-2024 at  1:07:09 pm");

  // The data files and their records.
  ASSERT_TRUE(EP.OpenFile("EP", "", "EP", "000a", 0, false, true));
  EXPECT_EQ(EP.RecordLength(), 471);
  std::string record;
  ASSERT_TRUE(EP.FindRecord("EXPR000001"));
  EXPECT_EQ(EP.Record.substr(0, 13), "...EXPR000001");
  // Text shorter than the record is filled up with blanks.
  EXPECT_EQ(EP.Record.substr(13, 10), std::string(10, ' '));
  ASSERT_TRUE(TR1.OpenFile("TR", "", "TR", "000a", 0, false, true));
  ASSERT_TRUE(TR1.FindRecord("TR01", record));
  EXPECT_EQ(record.substr(0, 5), "first");
}

TEST_F(GlobalFilesTest, ConfigurationRecordsDecodeAsDescribed) {
  ASSERT_TRUE(CF.OpenFile(tree + "/"));
  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  const tCFCalculatedType& c = CF.Calc;
  EXPECT_EQ(c.Description.substr(0, 24), "Production configuration");
  EXPECT_TRUE(c.TurboMode());
  EXPECT_TRUE(c.PlainMinusSign());
  EXPECT_EQ(c.Code800, 2);
  EXPECT_EQ(c.Word800, 0x0004u) << "code 2 is stored as bits 01";
  // Flag 73.4 is bit 4 of word 73, counted from 0 at the low end: 1 << 4 = 0x0010. Equality also
  // shows that no other bit is set.
  EXPECT_EQ(c.Word73, 0x0010u);
  EXPECT_EQ(c.SuppressedMessages, "122;");
  EXPECT_EQ(c.TransactionFileVersion, 3);
  EXPECT_EQ(CF.RecordWord(58), 0x00E0);
  // XX comes from the systemcode statement at the top of the description, not from the cf PROD
  // block.
  EXPECT_EQ(c.SystemCode, "XX");
  EXPECT_EQ(c.DataRoot, "data/");
  EXPECT_EQ(c.Currency, "USD");
  EXPECT_EQ(c.MarkerFileName, "SetUp.CNF");
  EXPECT_EQ(c.RunModeText, "Monthly");
  EXPECT_EQ(c.Word52, 0u);
  EXPECT_EQ(c.ChangeStamp.substr(0, 3), "jqp");

  ASSERT_TRUE(CF.FindAndReadRecord("TEST"));
  EXPECT_EQ(CF.Calc.Description.substr(0, 6), "Test \xFD");
  EXPECT_FALSE(CF.Calc.RateTablesKeepDecimals());
  // CFRateOptions is a global that follows the record last read. PROD, TEST and PROD again are
  // read in turn to show that flag 825.1 at 0 takes the minimum down to 0 and that reading PROD
  // brings back 2.
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 0);
  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2) << "825.1 set in the record chosen";
  CF.CloseFile();

  // The company set-up of the tree.
  SetUpCompany(0);
  EXPECT_EQ(CompanyName, "Alpha Life Insurance Company");
  EXPECT_EQ(CompanySetUp.ReinsurerCode, "ZZ");
  // The set-up file says 20240101; the date is held as the day before, here across the turn of the
  // year.
  EXPECT_EQ(CompanySetUp.InitialDate, 20231231);
}

// Equal bytes are possible because the stamp's date and time come from the description; a stamp
// taken from the clock would make the two runs differ.
TEST_F(GlobalFilesTest, SameDescriptionGivesTheSameBytes) {
  const std::string again = dir / "again";
  auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "company.txt", again});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(TreeFiles(tree), TreeFiles(again));
}

TEST(VtMkCompanyTest, FaultyDescriptionsAreRefusedWithTheirLine) {
  vttest::TempDir dir;
  struct Case {
    const char* text;
    const char* message;
  };
  // Lines are counted from 1, and the message names the line at fault, not the block it belongs
  // to. The last case expects no line number, as the clash is between two statements. Options are
  // also refused in the wrong kind of block: WAIVER belongs to a company, CEDED TOTAL to a cf
  // record.
  for (const Case& c : std::initializer_list<Case>{
           {"company ../ Evil\n", "line 1: a company code"},
           {"cf PROD\n  flag 73.9 1\n", "line 2: the record decodes no flag at 73.9"},
           {"cf PROD\n  value 800.2 5\n", "line 2: number out of range"},
           {"cf THIS-KEY-IS-TOO-LONG\n", "line 1: a CF key"},
           {"record K X\n", "line 1: record outside a datafile"},
           {"company AB A\n  datafile ../EP EP 10 100 000a\n", "line 2: a data file name"},
           {"frobnicate\n", "line 1: unknown statement"},
           {"cf PROD\n  option WAIVER = YES\n", "line 2: WAIVER is kept in the ENGINE.CNF: set it in a company block"},
           {"company AB A\n  option CEDED TOTAL = YES\n",
            "line 2: CEDED TOTAL is kept in the configuration flag 52.8: set it in a cf block"},
           {"cf PROD\n  option TRAILER EXTEND = MAYBE\n", "line 2: TRAILER EXTEND: bad value \"MAYBE\" (YES or NO)"},
           {"company AB A\n  option TRAILER MODE = 7\n", "line 2: TRAILER MODE: bad value \"7\""},
           {"cf PROD\n  option CEDED TOTALS = YES\n", "line 2: unknown engine option CEDED TOTALS"},
           {"company AB A\n  file ENGINE.CNF X\n  option WAIVER = YES\n", "ENGINE.CNF is both a file and options"},
       }) {
    vttest::WriteFile(dir / "d.txt", c.text);
    auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "d.txt", dir / "out"});
    // Exit code 4 marks a refused description, and also a call without arguments, as checked at
    // the end.
    EXPECT_EQ(r.exitCode, 4) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << r.err;
  }
  auto r = vttest::Run({vttest::BinPath("vtmkcompany")});
  EXPECT_EQ(r.exitCode, 4);
}

// Engine options: those of the configuration record become its flags (a
// flag on while clear, a bit of a word the record does not decode), those
// of ENGINE.CNF its lines, key in columns 1-17, in the order given.
TEST(VtMkCompanyTest, EngineOptionsGoToTheConfigurationRecordAndENGINECNF) {
  vttest::TempDir dir;
  // Small letters are used on purpose in "yes" and "exempt codes": the value is accepted and the
  // key is written in capitals.
  vttest::WriteFile(dir / "d.txt",
                    "cf PROD\n"
                    "  option CEDED TOTAL = YES\n"
                    "  option TRAILER EXTEND = NO\n"
                    "  option NO TRAILER COPY = yes\n"
                    "  option KEEP USER CODES = NO\n"
                    "end\n"
                    "company AB Alpha\n"
                    "  option ALLOCATION = YES\n"
                    "  option TRAILER MODE = 2\n"
                    "  option exempt codes = NB;RL\n"
                    "end\n");
  auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "d.txt", dir / "out"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(vttest::ReadFile(dir / "out/data/AB/ENGINE.CNF"),
            "ALLOCATION       YES\r\nTRAILER MODE     2\r\nEXEMPT CODES     NB;RL\r\n");
  // This test does not use the fixture, so it has to save CF and put it back itself.
  const tCFClass saved = CF;
  ASSERT_TRUE(CF.OpenFile(dir / "out/"));
  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  EXPECT_TRUE(CF.Calc.Flag(52, 8));
  // TRAILER EXTEND is on while its flag 73.1 is clear, so NO sets the flag.
  EXPECT_TRUE(CF.Calc.Flag(73, 1));
  EXPECT_FALSE(CF.Calc.Flag(52, 14));
  // NO TRAILER COPY is bit 12 (1 << 12 = 0x1000), read from the raw record word because the
  // decoded values do not carry it. The mask 0x1002 below is this bit together with flag 73.1
  // (0x0002).
  EXPECT_EQ(CF.RecordWord(73) & 0x1000, 0x1000);
  EXPECT_EQ(CF.RecordWord(73) & ~0x1002, 0) << "no other bit of the word";
  CF.CloseFile();
  CF = saved;
}

}  // namespace
