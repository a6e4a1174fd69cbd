// The report from the viewer's window as a user asks for it (offscreen,
// scripted answers): Report, the criteria form's "O&kay", the output name;
// the progress panel on the form; the questions when the file exists or
// cannot be written; the message without an open statement.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPixmap>
#include <cerrno>
#include <filesystem>
#include <string>

#include "core/globals.h"
#include "files/companysetup.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "programs/vtre10/criteria.h"
#include "programs/vtre10/criteriaform.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/report.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "support/scripted_answers.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

namespace fs = std::filesystem;
using tScript = vttest::ScriptedAnswers;
using vttest::ReadFile;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The automatic golden of the same layout, with the statement's folder and
// without the reinsurer line (this process has no company file).
std::string Expected(const std::string& folder) {
  std::string text = ReadFile(vttest::SourcePath("tests/data/vtre10/report/tx_all.txt"));
  const size_t at = text.find("Reinsurer ");
  text.erase(at, text.find("\r\n", at) + 2 - at);
  text.replace(text.find("<DATA>"), 6, folder);
  return text;
}

class ReportWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    vtre10fixture::ReportSettings(dir_.path(), "First Life Insurance Company");
    RunDateText = "15-Mar-2024 at 10:30:00 am";
    ReportDefaults.CommandLineKey = "ALLTX";
    vttest::RunResult g = vttest::Run({vttest::Python(), vttest::SourcePath("tools/deffilegen.py"), "layout",
                                       dir_ / "Default/vtRE10.ABC.def", "ALLTX", "TRX", "512", "all"});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    fs::copy_file(vtre10fixture::ViewerSetFolder() + "/TXAB0114.SOA", dir_ / "TXAB0114.SOA");
    RegisterValuationCodec(&SOAVL);
    SOA.CloseFile();
    SOAOptions.DataPath = dir_.path() + "/";
    SOAOptions.LineEnds = true;
    ASSERT_TRUE(SOA.OpenFile(false, dir_ / "TXAB0114.SOA"));
    SOA.Opened = true;
    SOAFileName = dir_ / "TXAB0114.SOA";
    ReportFileName = SOAFileName;
    InitialiseGroupList();
    BrowsePosition = 0;
    UpDownBase = 1;
    window_ = new Tfrmvtre10f3();
    window_->resize(1000, 700);
    window_->show();
    window_->RefreshMainWindow();
  }
  void TearDown() override {
    delete window_;
    SOA.CloseFile();
    SOA.Opened = false;
    ReportProgressShown = nullptr;
    platform::SetUi(platform::MakeUnattendedUi());
  }
  void ChooseReport() {
    for (QAction* top : window_->menuBar()->actions()) {
      if (!top->menu()) continue;
      for (QAction* sub : top->menu()->actions()) {
        if (!sub->menu()) continue;
        for (QAction* a : sub->menu()->actions())
          if (a->text() == "&Report") {
            ASSERT_TRUE(a->isEnabled());
            a->trigger();
            return;
          }
      }
    }
    FAIL() << "no menu item \"&Report\"";
  }
  // The report, with the cell the statement's writer fills as the golden's
  // statement has it: this process wrote the statement under the program
  // identity set above, so the header's second version text holds "D19x"
  // where the golden's writer left it blank.
  std::string Report() const {
    std::string text = vttest::Exists(Name()) ? ReadFile(Name()) : "<none>";
    auto replace = [&text](const std::string& from, const std::string& to) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    replace(" D19X D19x ", " D19X      ");
    return text;
  }
  std::string Name() const { return dir_ / "TXAB0114.TXT"; }

  vttest::TempDir dir_;
  Tfrmvtre10f3* window_ = nullptr;
};

TEST_F(ReportWindow, ReportFromTheMenu) {
  int last = -1;
  bool pictured = false;
  ReportProgressShown = [&](TfrmCriteriaForm& form) {
    last = form.ProgressValue();
    if (last == 100 && !pictured) pictured = form.grab().save(QString::fromStdString(dir_ / "progress.png"));
  };
  {
    // Okay on the criteria form (no criterion), then the proposed name.
    tScript s("0\n" + Name() + "\n");
    ChooseReport();
    const std::string t = s.Transcript();
    EXPECT_TRUE(Has(t, "PickList|Criteria|")) << t;
    EXPECT_TRUE(Has(t, "InputBox|Output File Name|" + Name() + "|" + Name() + "\n")) << t;
  }
  EXPECT_EQ(last, 100);
  EXPECT_TRUE(pictured);
  if (pictured && std::getenv("VT_PICTURES")) fs::copy_file(dir_ / "progress.png", std::string(std::getenv("VT_PICTURES")) + "/report_progress.png", fs::copy_options::overwrite_existing);
  EXPECT_EQ(Report(), Expected(dir_.path()));
  EXPECT_FALSE(ReportRequested);

  // The file exists: No appends the new report to it, Yes writes it anew.
  {
    tScript s("0\n" + Name() + "\nNo\n");
    ChooseReport();
    EXPECT_TRUE(Has(s.Transcript(), "MessageBox|Confirmation|| Y:Overwrite N:Append File? |No")) << s.Transcript();
  }
  EXPECT_EQ(Report(), Expected(dir_.path()) + Expected(dir_.path()));
  {
    tScript s("0\n" + Name() + "\nYes\n");
    ChooseReport();
  }
  EXPECT_EQ(Report(), Expected(dir_.path()));

  // Cancel on the name: nothing is written.
  fs::remove(Name());
  {
    tScript s("0\n<Cancel>\n");
    ChooseReport();
  }
  EXPECT_FALSE(vttest::Exists(Name()));
}

// Coverage records decoded by the criteria test, counted through the
// codec's decode routine of text coverage records.
int gCoverageDecodes = 0;
void CountingCoverageDecode(tSOARecord& record) {
  ++gCoverageDecodes;
  tSOAT3Class::UnpackText(record);
}

// Five coverage criteria that every policy of the statement passes: the
// report holds the same lines as without criteria, the criteria lines of the
// echo aside, and each coverage record is decoded once: when the group is
// read, not again for the criteria test or the cells.
TEST_F(ReportWindow, CoverageCriteriaDecodeEachCoverageOnce) {
  AutomaticMode = true;
  ClearCriteria();
  Criteria = tCriteria{};
  RunReport();
  const std::string plain = Report();
  ASSERT_TRUE(Has(plain, "Selection Criteria")) << plain.substr(0, 2000);

  auto& f = Criteria.Flags;
  f[kIssueAge] = 1, Criteria.LowAge = 0, Criteria.HighAge = 99;
  f[kTableRatings] = 1, Criteria.LowRating = 0, Criteria.HighRating = 999;
  f[kDirectAmount] = 1, Criteria.DirectAmount = 0, Criteria.DirectComparison = 0;
  f[kCededAmount] = 1, Criteria.CededAmount = 0, Criteria.CededComparison = 0;
  f[kIssueDate] = 1, Criteria.InitialDate = 19000101, Criteria.FinalDate = 20991231;
  int64_t coverages = 0;
  for (int64_t n = 0; n < SOA.RecordCount(); ++n) {
    ReadPolicyGroup(n);
    if (NodeRecordType(0) == 2) coverages += GroupList.CoverageCount();
    n += GroupList.CoverageCount();
  }
  ASSERT_GT(coverages, 4);
  SOATX.T3->SetUnpack(CountingCoverageDecode);
  gCoverageDecodes = 0;
  RunReport();
  const int decodes = gCoverageDecodes;
  SOATX.T3->SetUnpack(tSOAT3Class::UnpackText);
  ClearCriteria();
  Criteria = tCriteria{};
  AutomaticMode = false;
  EXPECT_EQ(decodes, coverages);
  EXPECT_EQ(PoliciesSelected, 4);

  // The report with the criteria lines of the echo taken out.
  std::string chosen = Report();
  for (const char* echo : {"* Direct Face ", "* Ceded Face ", "* Issued After ", "* Issued Before ",
                           "* Rating Between "}) {
    const size_t at = chosen.find(echo);
    ASSERT_NE(at, std::string::npos) << echo;
    const size_t start = chosen.rfind("\r\n", at) + 2;
    chosen.erase(start, chosen.find("\r\n", at) + 2 - start);
  }
  EXPECT_EQ(chosen, plain);
}

// The coverage record object with a value in every field that no coverage
// of the statement holds: a field a report's column shows but its text
// record was not decoded for shows this value.
void PoisonCoverageRecord() {
  tSOAT3Fields& d = SOATX.T3->Data;
  for (std::string* text : {&d.PolicyNumber, &d.PlanCode, &d.TransactionCode, &d.PreviousPolicyNumber,
                            &d.ClientCoverageID, &d.InsuranceType, &d.TreatyKey, &d.ReinsuranceFiller,
                            &d.Disability.OccupationClass, &d.Disability.BenefitText1, &d.Disability.BenefitText2,
                            &d.Disability.EliminationText})
    *text = "QQ";
  for (uint8_t* number : {&d.KeyNumber5, &d.KeyNumber3, &d.InsuredSequenceNumber, &d.CoverageSequenceNumber,
                          &d.CoverageRiskType, &d.FlatExtra1Years, &d.FlatExtra2Years, &d.IssueAge, &d.JointIssueAge,
                          &d.AttainedAge, &d.ReinsuranceDuration, &d.MaturityExpiryAge})
    *number = 77;
  for (int32_t* date : {&d.TransactionProcessDate, &d.TransactionEffectiveDate, &d.PolicyDate,
                        &d.ReinsurancePaidToDate, &d.OriginalPolicyDate})
    *date = 20990707;
  for (int32_t* amount : {&d.DirectFaceAmount, &d.ReinsuredFaceAmount, &d.ReinsuredAmountAtRisk,
                          &d.AnnualTotalGrossPremium, &d.ModalGrossStandardPremium, &d.ModalGrossSubstandardPremium,
                          &d.ModalGrossFlatExtraPremium, &d.ModalStandardAllowance, &d.ModalSubstandardAllowance,
                          &d.ModalFlatExtraAllowance, &d.ReinsurancePolicyFee, &d.LifeCashValue, &d.LifeDividends,
                          &d.LifeLapseChargeBack, &d.LifeRecaptureFee, &d.PolicyLoanInterest,
                          &d.PremiumTaxReimbursement})
    *amount = 7777777;
  d.TableRating = d.FlatExtra1 = d.FlatExtra2 = 7777;
  d.AdministrativeFee = 7777;
  for (char* c : {&d.ReinsuranceMethod, &d.ULDBOption, &d.SmokerRateIndicator, &d.RetentionIndicator,
                   &d.ReinsurancePremiumType, &d.ReinsurancePremiumMode, &d.MaturityExpiryCode})
    *c = 'Q';
}

// The automatic report of a statement copied into the test's folder, with
// the layout of `options` and the criteria in force, the coverage record
// object poisoned before; the input file's name left out.
std::string AutomaticReport(const fs::path& folder, const std::string& statement, const std::string& options) {
  vttest::RunResult g = vttest::Run({vttest::Python(), vttest::SourcePath("tools/deffilegen.py"), "layout",
                                     folder / "Default/vtRE10.ABC.def", "ONE", "TRX", "512", options});
  EXPECT_EQ(g.exitCode, 0) << g.err;
  const fs::path path = folder / statement;
  if (!fs::exists(path)) fs::copy_file(vtre10fixture::ViewerSetFolder() + "/" + statement, path);
  SOA.CloseFile();
  if (!SOA.OpenFile(false, path)) return "<not opened>";
  SOA.Opened = true;
  InitialiseGroupList();
  SOAFileName = ReportFileName = path;
  ReportDefaults = tVL10DefaultClass();
  ReportDefaults.CommandLineKey = "ONE";
  AutomaticMode = true;
  PoisonCoverageRecord();
  RunReport();
  AutomaticMode = false;
  std::string text = ReadFile(folder / "TXAB0114.TXT");
  text.replace(text.find(path), path.string().size(), "<STATEMENT>");
  return text;
}

// Each coverage entry alone, and one with coverage criteria on fields it
// does not show: the text statement's report is the binary one's, byte for
// byte, though a text coverage record is decoded for the fields shown and
// tested only (the binary one always whole). The disability fields are
// stored differently by the two forms (a coverage without disability reads
// otherwise): their text cells are checked as the text record holds them.
// The treaty key (89) is no field of these text records.
TEST_F(ReportWindow, TextRecordsDecodedForTheFieldsShownReportAsBinaryOnes) {
  ClearCriteria();
  Criteria = tCriteria{};
  const fs::path folder = dir_.path();
  for (int option = 41; option <= 90; ++option) {
    if (option == 89) continue;
    const std::string text = AutomaticReport(folder, "TXAB0114.SOA", std::to_string(option));
    if (option == 87) {
      EXPECT_TRUE(Has(text, "\r\n2A A65 M24 090 \r\n")) << text;
      EXPECT_FALSE(Has(text, "QQ")) << text;
    } else {
      EXPECT_EQ(text, AutomaticReport(folder, "TXAB0114.VTX", std::to_string(option))) << "option " << option;
    }
  }
  // Direct amounts of 100,000 and more, issue ages 40 to 60, plan PLANA or
  // PLANB, transaction codes RN and NB: A1234 (60, PLANA, RN) and B77 pass,
  // C300 (99,999) and D400 (age 35, RV) do not.
  auto& f = Criteria.Flags;
  f[kDirectAmount] = 1, Criteria.DirectAmount = 100000, Criteria.DirectComparison = 0;
  f[kIssueAge] = 1, Criteria.LowAge = 40, Criteria.HighAge = 60;
  f[kPlanCodes] = 1, Criteria.PlanList = {{"PLANA     ", true}, {"PLANB     ", true}};
  f[kTransactionCodes] = 1, Criteria.TransactionList = {{"NB", true}, {"RN", true}};
  const std::string text = AutomaticReport(folder, "TXAB0114.SOA", "42");
  EXPECT_EQ(PoliciesSelected, 2);
  EXPECT_TRUE(Has(text, "\r\nA1234           \r\n")) << text;
  EXPECT_TRUE(Has(text, "\r\nB77             \r\n")) << text;
  EXPECT_FALSE(Has(text, "C300") || Has(text, "D400")) << text;
  EXPECT_EQ(text, AutomaticReport(folder, "TXAB0114.VTX", "42"));
  ClearCriteria();
  Criteria = tCriteria{};
}

// A directory under the report's name cannot be opened (also for root):
// the message with the reason, nothing written, the directory as it was.
TEST_F(ReportWindow, NameThatCannotBeWritten) {
  fs::create_directory(Name());
  tScript s("0\n" + Name() + "\nYes\n");
  ChooseReport();
  EXPECT_TRUE(Has(s.Transcript(), "MessageBox|Error||The Output File " + Name() +
                                      " has been opened by another application, please close it first! (a directory, "
                                      "not a regular file)|OK"))
      << s.Transcript();
  EXPECT_TRUE(fs::is_directory(Name()));
  EXPECT_EQ(ReportExitCode(), 0);
}

// A write that fails (the disk full after 2000 bytes) is told with the
// file's name, leaves nothing under the name and makes the exit code 1.
TEST_F(ReportWindow, FailedWriteIsTold) {
  tScript s("0\n" + Name() + "\n");
  platform::faults::InjectIoFaults(0, 0, 2000, ENOSPC);
  ChooseReport();
  platform::faults::ClearIoFaults();
  EXPECT_TRUE(Has(s.Transcript(), "MessageBox|Error||The report " + Name() + " could not be written: ")) << s.Transcript();
  EXPECT_FALSE(vttest::Exists(Name()));
  EXPECT_EQ(ReportExitCode(), 1);
}

// The proposed name: the file-name part cut after its last dot, a name
// without one given the dot; folders keep their dots.
TEST(ReportName, Proposed) {
  struct {
    const char* base;
    bool sheet;
    const char* expected;
  } cases[] = {{"/d/TXAB0114.SOA", false, "/d/TXAB0114.TXT"}, {"/d/TXAB0114.SOA", true, "/d/TXAB0114.CSV"},
               {"/d/ABC_TXAB", false, "/d/ABC_TXAB.TXT"},      {"/d.x/NODOT", true, "/d.x/NODOT.CSV"},
               {"/d/A.B.C", false, "/d/A.B.TXT"},              {"PLAIN", false, "PLAIN.TXT"}};
  for (const auto& c : cases) EXPECT_EQ(ProposedReportName(c.base, c.sheet), c.expected) << c.base;
}

// Without an open statement the item only says what to do.
TEST_F(ReportWindow, NoOpenFile) {
  SOA.Opened = false;
  tScript s("");
  ChooseReport();
  EXPECT_EQ(s.Transcript(),
            "MessageBox|Information||Use File Manager to open a Database file before running reports|OK\n");
}

}  // namespace
