// The global data file objects on a company tree made by the fixture maker:
// every object opens its file read-only and read-write; the tree holds what
// its description asked for.
#include <gtest/gtest.h>

#include <filesystem>

#include "basefile_fixture.h"
#include "core/errorobject.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"

namespace {

namespace fs = std::filesystem;
using basefile::BaseFileTest;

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
  datafile PO PO 25 392 015a external
end
company CD Charlie Re
  nosetup
end
)";

// All files of a tree with their bytes, by path below the tree.
std::map<std::string, std::string> TreeFiles(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = vttest::ReadFile(e.path().string());
  return files;
}

class GlobalFilesTest : public BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    vttest::WriteFile(dir / "company.txt", kDescription);
    tree = dir / "tree";
    auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "company.txt", tree});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    CurrDir = tree + "/data/";
    MasterDirectory = tree + "/";
    CompanyCode = "AB";
    SystemCode = "XX";
    savedCF_ = CF;
    CF = tCFClass();
  }
  void TearDown() override {
    for (const tGlobalFileObject& g : GlobalFileObjects()) g.Object->CloseFile();
    CF = savedCF_;
    BaseFileTest::TearDown();
  }
  std::string tree;
  tCFClass savedCF_;
};

TEST_F(GlobalFilesTest, ObjectsAreCreatedInTheirOrder) {
  std::vector<std::string> names, codes;
  for (const tGlobalFileObject& g : GlobalFileObjects()) {
    names.push_back(g.Name);
    codes.push_back(g.FileCode);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CO", "EP", "TR1", "TR2", "PM", "SS"}));
  EXPECT_EQ(codes, (std::vector<std::string>{"CO", "EP", "TR", "TR", "PM", "SS"}));
  EXPECT_EQ(GlobalFileObjects()[0].Object, &CO);
  EXPECT_EQ(GlobalFileObjects()[1].Object, &EP);
  EXPECT_EQ(GlobalFileObjects()[5].Object, &SS);
  for (const tGlobalFileObject& g : GlobalFileObjects()) EXPECT_FALSE(g.Object->Opened) << "creating opens nothing";
}

TEST_F(GlobalFilesTest, EveryObjectOpensItsFileReadOnlyAndReadWrite) {
  for (const tGlobalFileObject& g : GlobalFileObjects()) {
    SCOPED_TRACE(g.Name);
    tIndexFilesClass& file = *g.Object;
    for (bool write : {false, true}) {
      const bool opened = &file == &CO ? CO.OpenCompanyFile(write, true)
                                       : file.OpenFile(g.FileCode, "", g.Name, "000a", 0, write, true);
      ASSERT_TRUE(opened) << "write " << write;
      EXPECT_EQ(file.IsOpenForWriting(), write);
      EXPECT_FALSE(file.VersionOlder);
      EXPECT_GT(file.RecordLength(), 0);
      if (write) {
        std::string record(file.RecordLength(), ' ');
        std::fill(record.end() - kChangeStampSize, record.end(), '\0');
        record.replace(0, 6, "ZZTEST");
        ASSERT_TRUE(file.WriteRecord(std::string("ZZTEST").substr(0, file.Header.KeySize), record));
        // TR1 and TR2 share the "TR" file: the second write is a rewrite.
        EXPECT_EQ(file.UpdateCounter, &file == &TR2 ? 1 : 0);
      }
      std::string found;
      if (write) {
        EXPECT_TRUE(file.FindRecord("ZZTEST", found));
      }
      file.CloseFile();
    }
  }
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(fs::exists(tree + "/data/Archive/XXCO.vta"));
  EXPECT_TRUE(fs::exists(tree + "/data/AB/Archive/EP.vta"));
  EXPECT_TRUE(fs::exists(tree + "/data/AB/Archive/SS.vta"));
}

TEST_F(GlobalFilesTest, TreeHoldsWhatTheDescriptionAskedFor) {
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
  EXPECT_FALSE(fs::exists(tree + "/data/CD/SetUp.CNF"));
  EXPECT_TRUE(fs::is_directory(tree + "/data/CD"));
  EXPECT_TRUE(fs::is_directory(tree + "/T$Temp"));
  EXPECT_TRUE(fs::exists(tree + "/data/AB/PO.idx"));
  const std::string errors = vttest::ReadFile(tree + "/ERRORS.VTX");
  EXPECT_EQ(errors.size() % 100, 0u);
  EXPECT_NE(errors.find("Cannot find the file"), std::string::npos);
  EXPECT_FALSE(vttest::ReadFile(tree + "/EKXX00.HLP").empty());
  EXPECT_FALSE(fs::exists(tree + "/data/Archive")) << "the fixture maker keeps no change logs";

  // Company names through the company set-up's lookup.
  CreateGlobalFileObjects();
  ASSERT_NE(CompanyNameLookup, nullptr);
  EXPECT_EQ(CompanyNameLookup("cd"), "Charlie Re");
  EXPECT_EQ(CompanyNameLookup("AB"), "Alpha Life Insurance Company");
  EXPECT_EQ(CO.Values.Lines[0].substr(0, 13), "1 Main Street");
  EXPECT_EQ(CO.Values.ChangeStamp.substr(0, 3), "jqp");
  EXPECT_EQ(CO.CreatedDate, "Fri 15-Mar-2024 at  1:07:09 pm");

  // The data files and their records.
  ASSERT_TRUE(EP.OpenFile("EP", "", "EP", "000a", 0, false, true));
  EXPECT_EQ(EP.RecordLength(), 471);
  std::string record;
  ASSERT_TRUE(EP.FindRecord("EXPR000001"));
  EXPECT_EQ(EP.Record.substr(0, 13), "...EXPR000001");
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
  EXPECT_EQ(c.Word73, 0x0010u);
  EXPECT_EQ(c.SuppressedMessages, "122;");
  EXPECT_EQ(c.TransactionFileVersion, 3);
  EXPECT_EQ(CF.RecordWord(58), 0x00E0);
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
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 0);
  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2) << "825.1 set in the record chosen";
  CF.CloseFile();

  // The company set-up of the tree.
  SetUpCompany(0);
  EXPECT_EQ(CompanyName, "Alpha Life Insurance Company");
  EXPECT_EQ(CompanySetUp.ReinsurerCode, "ZZ");
  EXPECT_EQ(CompanySetUp.InitialDate, 20231231);
}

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
  for (const Case& c : std::initializer_list<Case>{
           {"company ../ Evil\n", "line 1: a company code"},
           {"cf PROD\n  flag 73.9 1\n", "line 2: the record decodes no flag at 73.9"},
           {"cf PROD\n  value 800.2 5\n", "line 2: number out of range"},
           {"cf THIS-KEY-IS-TOO-LONG\n", "line 1: a CF key"},
           {"record K X\n", "line 1: record outside a datafile"},
           {"company AB A\n  datafile ../EP EP 10 100 000a\n", "line 2: a data file name"},
           {"frobnicate\n", "line 1: unknown statement"},
       }) {
    vttest::WriteFile(dir / "d.txt", c.text);
    auto r = vttest::Run({vttest::BinPath("vtmkcompany"), dir / "d.txt", dir / "out"});
    EXPECT_EQ(r.exitCode, 4) << c.text;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.text << r.err;
  }
  auto r = vttest::Run({vttest::BinPath("vtmkcompany")});
  EXPECT_EQ(r.exitCode, 4);
}

}  // namespace
