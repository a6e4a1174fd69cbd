// The viewer's "Create Extract file" command, run from its menu item on the
// offscreen platform with a scripted UI: the extracts of generated
// transaction and valuation statements (text and binary) compared byte for
// byte with the goldens of tools/vtre10extractgen.py in
// tests/data/vtre10/extract/, read back with the suite's extract reader,
// and the set-up keys, the questions and the failures of the command.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "platform/file.h"
#include "platform/ui.h"
#include "programs/vtre10/extractwriter.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/viewer.h"
#include "records/extract.h"
#include "records/soaframework.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "support/planted_files.h"
#include "support/scripted_answers.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using vttest::ReadFile;
using vttest::TempDir;
using vttest::WriteFile;

// Returns the bytes of one expected file. The layout file EXTRACT.cnf comes from this folder too,
// so the command and the goldens work from the same layout.
std::string Golden(const std::string& name) { return ReadFile(vttest::SourcePath("tests/data/vtre10/extract/" + name)); }

// ---- The statements (the same policies as the generator's) -----------------

struct tTxCoverage {
  // The defaults make up one plain coverage, and TxPolicies() sets only what differs. A changed
  // default therefore alters several expected records, and the generator has to change with it or
  // the goldens no longer fit.
  std::string plan = "PLANA";
  uint8_t seq = 1;
  std::string code = "NB";
  char uldb = ' ';
  uint16_t rating = 1000;
  uint8_t fe1y = 0;
  uint16_t fe1 = 0;
  uint8_t fe2y = 0;
  uint16_t fe2 = 0;
  uint8_t age = 30, jage = 0;
  int32_t pdate = 20100101;
  uint8_t dur = 4;
  int32_t ceded = 100000, risk = 90000;
  // Premiums and allowances are in cents: the read-back test turns a sum of 13573 into 135.73. The
  // default allowance is negative.
  int32_t std = 10000, sub = 0, flat = 0, sa = -1000, suba = 0, fa = 0, fee = 0, cash = 0, div = 0;
  int32_t paid = 20140401, odate = 0;
  std::string prev;
  // These three go unchanged into ReinsuranceSequence, KeyNumber5 and KeyNumber3 of the T3 record.
  uint8_t reinseq = 1, key5 = 1, key3 = 1;
};

// One insured (T2) record and the coverage (T3) records that follow it. An empty coverage list is
// allowed and gives an insured record with nothing after it.
struct tTxPolicy {
  std::string number;
  uint8_t second;
  tNameRecord name;
  int32_t birth;
  char sex;
  std::string res;
  char cls, smoker, autoFac;
  std::vector<tTxCoverage> coverages;
};

// Builds five policies that each end differently: on LP after two other coverages, on DH, on RV,
// on a coverage that cedes nothing, and on no coverage at all. The last coverage decides plan and
// status in the extract, so the order inside each list matters.
std::vector<tTxPolicy> TxPolicies() {
  tTxCoverage a, b, c, d, e, f;
  a.plan = "PLANA";
  b.plan = "PLANB", b.seq = 2, b.code = "RN";
  // Sets nearly every field away from its default, because this is the coverage the read-back test
  // checks value by value. The ceded amount and the amount at risk are negative here and are
  // expected back as 150000 and 140000.
  c.plan = "PLANC", c.seq = 3, c.code = "LP", c.uldb = 'A', c.rating = 1500, c.fe1y = 5, c.fe1 = 250, c.fe2y = 3,
  c.fe2 = 100, c.age = 45, c.jage = 41, c.pdate = 20100315, c.dur = 5, c.ceded = -150000, c.risk = -140000,
  c.std = 10289, c.sub = 2050, c.flat = 1234, c.sa = -2058, c.suba = 410, c.fa = 247, c.fee = 2500, c.cash = 500050,
  c.div = 1234, c.paid = 20140401, c.odate = 20050101, c.prev = "OLD-1", c.reinseq = 3;
  d.plan = "PLAND", d.code = "DH", d.uldb = 'B', d.ceded = 50000, d.risk = 45000, d.std = 5000, d.sa = -500,
  d.fee = 1000, d.cash = 250, d.div = 77, d.paid = 20140301;
  e.plan = "PLANE", e.seq = 0, e.code = "RV", e.uldb = 'X', e.ceded = -75000, e.risk = -70000, e.std = -3000;
  // Nothing is ceded and the sequence number is 2, the combination for which StatusMonthAndKind
  // expects the status '='.
  f.plan = "PLANF", f.seq = 2, f.code = "NB", f.key5 = 1, f.key3 = 2, f.ceded = 0, f.risk = 0, f.std = 0, f.sa = 0;
  // The order here is the order of the extract records. The lists hold 3 + 1 + 1 + 1 + 0 = 6
  // coverages, which with 5 insured records, the header and the trailer gives the 13 SOA records
  // the tests expect.
  return {
      {"P1001", 1, {"MARY", "Q", "JONES", "JR"}, 19600229, 'F', "IL", 'P', 'N', 'O', {a, b, c}},
      {"P1002", 0, {"JOHN", "", "SMITH", ""}, 19551231, 'M', "NY", 'S', 'S', 'A', {d}},
      {"P1003", 2, {"ANN", "B", "BROWN", ""}, 19700101, 'F', "CA", 'N', 'N', 'R', {e}},
      {"P1004", 0, {"PAUL", "", "GREEN", ""}, 19800615, 'M', "TX", 'P', 'N', 'O', {f}},
      {"P1005", 0, {"KIM", "", "LEE", ""}, 19650505, 'F', "OH", 'P', 'N', 'F', {}},
  };
}

// Fills the T3 buffer of the open file and writes it. The caller must have opened the file and
// taken the preset from it before any T3 record was filled.
void PutCoverage(tN7SOATXClass& tx, const tSOAT3Fields& preset, const std::string& number, const tTxCoverage& c) {
  tSOAT3Fields& t3 = tx.T3->Data;
  // The whole record is reset first, so a field not set below holds its preset and not a value
  // left by the previous coverage.
  t3 = preset;
  t3.PolicyNumber = number;
  t3.KeyNumber5 = c.key5;
  t3.KeyNumber3 = c.key3;
  t3.InsuredSequenceNumber = 1;
  t3.PlanCode = c.plan;
  t3.CoverageSequenceNumber = c.seq;
  t3.CoverageRiskType = 1;
  t3.TransactionProcessDate = 20140331;
  t3.TransactionCode = c.code;
  t3.TransactionEffectiveDate = 20140315;
  t3.ReinsuranceMethod = 'Y';
  t3.ULDBOption = c.uldb;
  t3.TableRating = c.rating;
  t3.FlatExtra1Years = c.fe1y;
  t3.FlatExtra1 = c.fe1;
  t3.FlatExtra2Years = c.fe2y;
  t3.FlatExtra2 = c.fe2;
  t3.IssueAge = c.age;
  t3.JointIssueAge = c.jage;
  t3.PolicyDate = c.pdate;
  t3.ReinsuranceDuration = c.dur;
  // The direct amount is derived as twice the ceded one, so it follows its sign: -150000 ceded
  // gives -300000 direct.
  t3.DirectFaceAmount = 2 * c.ceded;
  t3.ReinsuredFaceAmount = c.ceded;
  t3.ReinsuredAmountAtRisk = c.risk;
  t3.ModalGrossStandardPremium = c.std;
  t3.ModalGrossSubstandardPremium = c.sub;
  t3.ModalGrossFlatExtraPremium = c.flat;
  t3.ModalStandardAllowance = c.sa;
  t3.ModalSubstandardAllowance = c.suba;
  t3.ModalFlatExtraAllowance = c.fa;
  t3.ReinsurancePolicyFee = c.fee;
  t3.LifeCashValue = c.cash;
  t3.LifeDividends = c.div;
  t3.ReinsurancePaidToDate = c.paid;
  t3.OriginalPolicyDate = c.odate;
  t3.PreviousPolicyNumber = c.prev;
  t3.ReinsuranceSequence = c.reinseq;
  t3.InsuranceType = "LT";
  t3.TreatyKey = "TY0001";
  tx.WriteT3();
}

// Writes one complete statement in record order: T1, then each T2 followed directly by its own T3
// records, then T9. With orphanOnly there is a single T3 and no T2 before it. A file that cannot
// be opened throws, so no test goes on with a missing statement.
void WriteTxStatement(const std::string& name, bool orphanOnly) {
  // The version and the source are set before the file is opened. SOAOptions is global;
  // StatementFolder() puts it back after the last statement.
  SOAOptions.TransactionFileVersion = 2;
  vtre10fixture::TransactionSource(20140331, 20140301);
  tN7SOATXClass tx;
  if (!tx.OpenTXFiles(true, false, 0, name)) throw std::runtime_error("cannot create " + name);
  // These are copies, not references, taken while the records still hold what opening the file
  // left in them. Taken later, they would carry values of a policy already written.
  const tSOAT2Fields t2Preset = tx.T2->Data;
  const tSOAT3Fields t3Preset = tx.T3->Data;
  tx.T1->Data.CedingCompanyCode = "KW";
  tx.T1->Data.EndingDate = 20140331;
  tx.WriteT1();
  if (orphanOnly) {
    tTxCoverage c;
    // The policy number P9999 has no insured record anywhere in this file. T1, this T3 and T9 are
    // the 3 SOA records that the orphan case expects.
    c.plan = "PLANZ", c.seq = 4, c.code = "DH", c.ceded = 60000, c.risk = 55000;
    PutCoverage(tx, t3Preset, "P9999", c);
  } else {
    for (const tTxPolicy& p : TxPolicies()) {
      tSOAT2Fields& t2 = tx.T2->Data;
      // Same reset as in PutCoverage(): t2 refers to the shared buffer, so without it a field of
      // the previous policy could stay in this one.
      t2 = t2Preset;
      t2.PolicyNumber = p.number;
      t2.KeySuffix.KeyByte12 = p.second;
      t2.InsuredSequenceNumber = 1;
      t2.Name = p.name;
      t2.FullName = p.name.FirstName + " " + p.name.LastName;
      t2.Birthdate = p.birth;
      t2.Sex = p.sex;
      t2.PlaceOfResidence = p.res;
      t2.UnderwritingClass = p.cls;
      t2.SmokerHabit = p.smoker;
      t2.AutoFacOblig = p.autoFac;
      t2.ReinsuranceFiller = "T2 FILLER";
      tx.WriteT2();
      for (const tTxCoverage& c : p.coverages) PutCoverage(tx, t3Preset, p.number, c);
    }
  }
  tx.WriteT9();
  tx.CloseFile();
}

// Fifty characters in which only the X occurs twice, so a piece of the filler that lands in the
// wrong columns shows up in a byte comparison.
const char* const kFiller = "XABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklm";

// One valuation detail (V3) record. As with tTxCoverage, the defaults describe a plain coverage
// and VlPolicies() overrides only the differences.
struct tVlDetail {
  std::string plan = "PLANV";
  uint8_t seq = 1;
  uint16_t rating = 1000;
  uint8_t fe1y = 0;
  uint16_t fe1 = 0;
  uint8_t fe2y = 0;
  uint16_t fe2 = 0;
  int32_t face = 125000, risk = 120000, std = 45678, sub = 0, flat = 0, net = 12345;
  std::string table = "80CSO";
  int32_t interest = 450;
  uint8_t method = 1;  // "NL"
  // The fraction .25 is exact in binary floating point, so the stored value carries no rounding of
  // its own.
  double reserve = 2500000.25;
};

// One insured (V2) record with its V3 details. The status is expected unchanged in the extract for
// a valuation file, unlike a transaction file, where it depends on the coverages.
struct tVlPolicy {
  std::string number;
  char joint;
  uint8_t status;
  tNameRecord name;
  int32_t birth;
  char sex;
  std::string res;
  char cls, autoFac;
  std::vector<tVlDetail> details;
};

// Builds three policies with 2, 1 and 0 details. Only V1001 has the joint indicator 'J', which
// accounts for the system code KWD giving 4 extract records where the other runs give 3.
std::vector<tVlPolicy> VlPolicies() {
  tVlDetail a, b, c;
  b.plan = "PLANW", b.seq = 2, b.rating = 1250, b.fe1y = 5, b.fe1 = 250, b.fe2y = 2, b.fe2 = 75, b.sub = 1200,
  b.flat = 300, b.net = 23456, b.table = "2001CSOM", b.interest = 475, b.method = 2;
  // Covers the zero and negative side: no premiums, no interest rate and a reserve below zero.
  c.plan = "PLANX", c.seq = 3, c.face = 80000, c.risk = 80000, c.std = 0, c.net = 0, c.interest = 0, c.method = 5,
  c.reserve = -1500.25;
  return {
      {"V1001", 'J', 1, {"MARY", "Q", "JONES", "JR"}, 19600229, 'F', "NY", 'P', 'F', {a, b}},
      {"V1002", 'N', 5, {"JOHN", "", "SMITH", ""}, 19551231, 'M', "NJ", 'S', 'L', {c}},
      {"V1003", 'N', 2, {"ANN", "", "BROWN", ""}, 19700101, 'F', "CA", 'N', 'A', {}},
  };
}

// Writes a valuation statement as V1, then each V2 with its V3 records, then the V9 trailer.
// Records are counted along the way because the trailer states the total.
void WriteVlStatement(const std::string& name) {
  SOAOptions.ValuationFileVersion = 3;
  tN7SOAVLClass vl;
  if (!vl.OpenVLFiles(true, false, 0, name)) throw std::runtime_error("cannot create " + name);
  tSOAV1Fields& v1 = vl.V1->Data;
  v1.RunDate = 20140331;
  v1.ValuationDate = 20131231;
  v1.RunType = 'S';
  v1.TreatyCode = "TREATY-01";
  v1.CurrencyIdentifier = "USD";
  v1.CurrencyScale = '0';
  v1.CedingCompanyCode = "KW";
  v1.ReinsurerCode = "14";
  v1.UserID = "ABC";
  v1.ProcessingType = 1;
  v1.CFKey = "TESTCF";
  // Copied before the first V2 or V3 is filled, so that each record below can start from a clean
  // preset.
  const tSOAV2Fields v2Preset = vl.V2->Data;
  const tSOAV3Fields v3Preset = vl.V3->Data;
  vl.WriteV1();
  // Starts at 1 for the V1 record just written.
  int32_t records = 1;
  for (const tVlPolicy& p : VlPolicies()) {
    tSOAV2Fields& v2 = vl.V2->Data;
    v2 = v2Preset;
    v2.PolicyNumber = p.number;
    v2.InsuredSequence = 1;
    v2.JointIndicator = p.joint;
    v2.ReinsuranceStatus = p.status;
    v2.Name = p.name;
    v2.FullName = p.name.FirstName + " " + p.name.LastName;
    v2.BirthDate = p.birth;
    v2.Sex = p.sex;
    v2.PlaceOfResidence = p.res;
    v2.ClassCode = p.cls;
    v2.AutoFacOblig = p.autoFac;
    v2.SmokerCode = 'N';
    v2.ReinsuranceMethod = 'Y';
    v2.Filler = kFiller;
    vl.WriteV2Record();
    ++records;
    for (const tVlDetail& d : p.details) {
      tSOAV3Fields& v3 = vl.V3->Data;
      v3 = v3Preset;
      v3.PolicyNumber = p.number;
      v3.InsuredSequence = 1;
      v3.PlanCode = d.plan;
      v3.CoverageSequence = d.seq;
      v3.CoverageRiskType = 1;
      v3.ValuationIssueDate = 20100101;
      v3.IssueAge = 40;
      v3.JointIssueAge = 38;
      v3.ValuationIssueAge = 41;
      v3.ValuationDuration = 5;
      v3.SmokerRateIndicator = 'N';
      v3.ReinsuranceMethod = 'Y';
      v3.TableRating = d.rating;
      v3.FlatExtra1Years = d.fe1y;
      v3.FlatExtra1Amount = d.fe1;
      v3.FlatExtra2Years = d.fe2y;
      v3.FlatExtra2Amount = d.fe2;
      v3.DirectFaceAmount = 2 * d.face;
      v3.ReinsuredFaceAmount = d.face;
      v3.ReinsuredAmountAtRisk = d.risk;
      v3.ReinsurancePremiumMode = 'A';
      v3.GrossStandardPremium = d.std;
      v3.GrossSubstandardPremium = d.sub;
      v3.GrossFlatExtraPremium = d.flat;
      v3.ReinsuranceValuationNetPremium = d.net;
      v3.StandardMortalityTable = d.table;
      v3.StandardInterestRate = d.interest;
      v3.StandardMethodCode = d.method;
      v3.StandardReserve = d.reserve;
      v3.CoverageID = "COV-1";
      v3.TreatyKey = "TY0001";
      vl.WriteV3();
      ++records;
    }
  }
  // The trailer repeats the header's run type, dates, treaty and currency. v1 still refers to the
  // header buffer, which nothing has changed since it was written.
  vl.V9->Data.RunType = 'S';
  vl.V9->Data.RunDate = v1.RunDate;
  vl.V9->Data.ValuationDate = v1.ValuationDate;
  vl.V9->Data.TreatyCode = v1.TreatyCode;
  vl.V9->Data.CurrencyIdentifier = "USD";
  // The trailer counts itself. Here 1 header + 3 insured + 3 details make 7, and the trailer
  // brings it to 8, the SOA record count expected for the VL files.
  vl.V9->Data.RecordCount = records + 1;
  vl.DiskTrailer();
  vl.CloseFile();
}

// The statements, written once: text (.SOA) and binary (.VTX) forms.
const std::string& StatementFolder() {
  // Static, so the first call writes the statements and later calls in the same process only
  // return the path. Tests share these files and must not change them.
  static TempDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    // The writers below change the data path, the line ends and both file versions in the global
    // options, so the whole structure is saved here and put back afterwards.
    const tSOAOptions kept = SOAOptions;
    SOAOptions.DataPath = dir.path() + "/";
    SOAOptions.LineEnds = true;
    WriteTxStatement("TXKW0314.SOA", false);
    WriteTxStatement("TXKW0314.VTX", false);
    WriteTxStatement("TXOR0314.SOA", true);
    WriteVlStatement("VLKW0314.SOA");
    WriteVlStatement("VLKW0314.VTX");
    SOAOptions = kept;
  }
  return dir.path();
}

// ---- The company and the window ------------------------------------------------

using tScript = vttest::ScriptedAnswers;

// A company folder "KW" under a fresh CurrDir with its SetUp.CNF and the
// layout file; the statement open in the viewer's window.
class tRun {
 public:
  // Prepares everything the command reads, then opens the statement and shows the window. The
  // files are written before CurrDir and CompanyCode point at them. The test then creates its
  // script of answers and calls ChooseMenuItem().
  tRun(const std::string& statement, const std::string& setUp, const std::string& systemCode = "TST",
       bool option = false) {
    // Qt needs an application object before the first widget is constructed.
    platform::EnsureApplication();
    std::filesystem::create_directories(root_ / "KW");
    WriteFile(root_ / "KW/SetUp.CNF", setUp);
    WriteFile(root_ / "KW/EXTRACT.cnf", Golden("EXTRACT.cnf"));
    // The globals changed below are kept here so that the destructor can restore them for the next
    // test.
    keptCurrDir_ = CurrDir;
    keptCompany_ = CompanyCode;
    keptSystem_ = SystemCode;
    keptMarker_ = CF.Calc.MarkerFileName;
    CurrDir = root_.path() + "/";
    CompanyCode = "KW";
    SystemCode = systemCode;
    // With the name in the configuration record empty, the extract's name can come only from
    // SetUp.CNF. A test that wants the other source sets this field after construction.
    CF.Calc.MarkerFileName = "";
    ExtractOption = option;
    // Reading a set-up file without an INPUT EXTRACT key leaves the old name in place, so a name
    // from an earlier run has to be cleared here.
    ExtractFileName.clear();
    RegisterValuationCodec(&SOAVL);
    // SOA is global, so a statement still open in it is closed before the next one is opened.
    SOA.CloseFile();
    SOAOptions.DataPath = StatementFolder() + "/";
    SOAOptions.LineEnds = true;
    // EXPECT and not ASSERT: a fatal assertion returns from the function, which GoogleTest does
    // not support in a constructor.
    EXPECT_TRUE(SOA.OpenFile(false, StatementFolder() + "/" + statement));
    SOAFileName = StatementFolder() + "/" + statement;
    InitialiseGroupList();
    BrowsePosition = 0;
    UpDownBase = 1;
    window_ = new Tfrmvtre10f3();
    window_->show();
    window_->RefreshMainWindow();
  }
  // The window goes first, while the statement it shows is still open. ExtractOption is set to
  // false, not to its former value. SOAOptions, SOAFileName and ExtractFileName are left as they
  // are, since the constructor sets them anew for each run.
  ~tRun() {
    delete window_;
    SOA.CloseFile();
    CurrDir = keptCurrDir_;
    CompanyCode = keptCompany_;
    SystemCode = keptSystem_;
    CF.Calc.MarkerFileName = keptMarker_;
    ExtractOption = false;
  }
  // The menu item, as the user chooses it.
  void ChooseMenuItem() {
    // Searches the direct entries of each top-level menu for the exact text, including the & of
    // the shortcut. A failed assertion ends only this method, so the calling test still carries
    // on. The answers must be scripted beforehand, as the command asks its questions while it
    // runs.
    for (QAction* top : window_->menuBar()->actions()) {
      if (!top->menu()) continue;
      for (QAction* a : top->menu()->actions())
        if (a->text() == "&Create Extract file") {
          // Triggering a disabled action does nothing in Qt, so without this check the test would
          // fail later with a missing extract and no hint why.
          ASSERT_TRUE(a->isEnabled());
          a->trigger();
          return;
        }
    }
    FAIL() << "no menu item \"&Create Extract file\"";
  }
  std::string Folder() const { return root_ / "KW"; }
  std::string Extract(const std::string& name = "OUT.XTR") const {
    return vttest::Exists(root_ / ("KW/" + name)) ? ReadFile(root_ / ("KW/" + name)) : "<none>";
  }

 private:
  TempDir root_;
  // Owned by this object and deleted in the destructor.
  Tfrmvtre10f3* window_ = nullptr;
  std::string keptCurrDir_, keptCompany_, keptSystem_, keptMarker_;
};

// A SetUp.CNF line: the key in columns 1-17, the value from column 18.
std::string Line(const std::string& key, const std::string& value) {
  // For example, "KWRE10 EXTRACT" has 14 characters and gets 3 blanks, so the value starts in
  // column 18.
  return PadRight(key, 17) + value + "\r\n";
}

// The words after the name are deliberate ballast: the command must cut "OUT.XTR the viewer's
// extract" at the first blank.
std::string SetUpFile(int length, const std::string& name = "OUT.XTR") {
  return Line("COMPANY NAME", "KW TEST LIFE") + Line("INPUT EXTRACT", name + " the viewer's extract") +
         Line("KWRE10 EXTRACT", std::to_string(length));
}

// Cuts the bytes into records of a fixed length. A shorter rest at the end is dropped: 250 bytes
// at length 100 give 2 records, so callers compare the total size separately. The length must be
// above 0, or the loop would not advance.
std::vector<std::string> Records(const std::string& bytes, size_t length) {
  std::vector<std::string> out;
  for (size_t i = 0; i + length <= bytes.size(); i += length) out.push_back(bytes.substr(i, length));
  return out;
}

// ---- FirstWord and the set-up keys -------------------------------------------------

TEST(Vtre10Extract, FirstWord) {
  // The text up to the first blank is returned, or all of it when there is none. A leading blank
  // therefore gives an empty name; it is not skipped.
  struct {
    const char* in;
    const char* out;
  } cases[] = {{"NAME.XTR rest", "NAME.XTR"}, {"NOBLANKS", "NOBLANKS"}, {"", ""}, {" LEAD", ""}, {"A B C", "A"}};
  for (const auto& c : cases) EXPECT_EQ(FirstWord(c.in), c.out) << c.in;
}

// Reads each text as a set-up file and checks length and name. The second case expects 100
// although the first left 250, so each read resets the length, while the name survives unless the
// file gives one.
TEST(Vtre10Extract, SetUpKeys) {
  platform::SetUi(platform::MakeUnattendedUi());
  struct {
    std::string text;
    int32_t length;
    std::string name;
  } cases[] = {
      // "EKRE19 EXTRACT" first, then a key with "RE10 EXTRACT" from column 3.
      {Line("EKRE19 EXTRACT", "300") + Line("XXRE10 EXTRACT", "250"), 250, "KEPT.XTR"},
      // No extract key: 100; the name of an earlier run stays.
      {Line("COMPANY NAME", "X"), 100, "KEPT.XTR"},
      {Line("EKRE19 EXTRACT", "300"), 300, "KEPT.XTR"},
      {Line("INPUT EXTRACT", "NAME.XTR rest of line"), 100, "NAME.XTR"},
      // A later line wins.
      {Line("INPUT EXTRACT", "ONE.XTR") + Line("INPUT EXTRACT", "TWO.XTR") + Line("ABRE19 EXTRACT", "400") +
           Line("ABRE10 EXTRACT", "500"),
       500, "TWO.XTR"},
      // Keys shorter than the columns compared do not match.
      {Line("INPUT EXTRAC", "SHORT.XTR") + "ABRE10 EXTRAC 700\r\n", 100, "KEPT.XTR"},
      // Not a number: 0 (refused later by the command).
      {Line("XXRE19 EXTRACT", "ABC"), 0, "KEPT.XTR"},
      {Line("XXRE10 EXTRACT", "2500 long"), 2500, "KEPT.XTR"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    // Set anew for each case, so that "KEPT.XTR" afterwards proves the read did not touch the
    // name.
    ExtractFileName = "KEPT.XTR";
    WriteFile(dir / "SetUp.CNF", c.text);
    ReadExtractSettingsFrom(dir / "SetUp.CNF");
    EXPECT_EQ(ExtractRecordLength, c.length) << c.text;
    EXPECT_EQ(ExtractFileName, c.name) << c.text;
  }
  ExtractFileName.clear();
}

// ---- The extracts, byte for byte ----------------------------------------------------

TEST(Vtre10Extract, GoldensAreTheGeneratorsOutput) {
  // Runs the generator into a fresh folder and compares each file it wrote. The loop follows the
  // generator's output, so files it does not write, such as a golden of another origin, are not
  // compared here.
  TempDir out;
  const vttest::RunResult r =
      vttest::Run({vttest::Python(), vttest::SourcePath("tools/vtre10extractgen.py"), out.path()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const auto& e : std::filesystem::directory_iterator(out.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_EQ(ReadFile(e.path().string()), Golden(name)) << name;
  }
}

// One run and what it must give. The field records counts records in the extract, soaRecords those
// read from the statement; they differ because a policy's coverages are gathered into one extract
// record.
struct tCase {
  const char* statement;
  int length;
  const char* system;
  bool option;
  const char* golden;
  size_t records;
  int soaRecords;
};

TEST(Vtre10Extract, FilesEqualTheGoldens) {
  // The .SOA and .VTX forms of a statement share a golden, so the extract may not depend on the
  // form it was read from.
  const tCase cases[] = {
      {"TXKW0314.SOA", 100, "TST", false, "tx100.xtr", 5, 13},
      {"TXKW0314.VTX", 100, "TST", false, "tx100.xtr", 5, 13},
      {"TXKW0314.SOA", 100, "TST", true, "tx100_sy.xtr", 5, 13},
      {"TXKW0314.SOA", 250, "TST", false, "tx250.xtr", 5, 13},
      {"TXKW0314.VTX", 250, "TST", true, "tx250_sy.xtr", 5, 13},
      {"TXKW0314.SOA", 250, "TST", true, "tx250_sy.xtr", 5, 13},
      // The client rule marks the automatic/facultative field; a
      // transaction file never gives a joint record.
      {"TXKW0314.SOA", 250, "KWD", false, "tx250_kwd.xtr", 5, 13},
      {"TXKW0314.VTX", 400, "TST", true, "tx400_sy.xtr", 5, 13},
      {"VLKW0314.SOA", 100, "TST", false, "vl100.xtr", 3, 8},
      {"VLKW0314.SOA", 250, "TST", false, "vl250.xtr", 3, 8},
      {"VLKW0314.VTX", 250, "TST", false, "vl250.xtr", 3, 8},
      {"VLKW0314.SOA", 250, "KWD", false, "vl250_kwd.xtr", 4, 8},
      {"VLKW0314.VTX", 400, "KWD", true, "vl400_sy_kwd.xtr", 4, 8},
      // A coverage record with no insured record before it: one record,
      // and the run ends.
      {"TXOR0314.SOA", 100, "TST", false, "orphan100.xtr", 1, 3},
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(std::string(c.statement) + " " + std::to_string(c.length) + " " + c.system + " " + c.golden);
    tRun run(c.statement, SetUpFile(c.length), c.system, c.option);
    // The script is empty because a fresh company folder holds no OUT.XTR, so no overwrite
    // question is due. The closing message is still recorded with OK.
    tScript script("");
    run.ChooseMenuItem();
    const std::string bytes = run.Extract();
    const std::string golden = Golden(c.golden);
    // Checked on the raw bytes, since Records() would silently drop an incomplete last record.
    EXPECT_EQ(bytes.size(), c.records * static_cast<size_t>(c.length));
    const std::vector<std::string> got = Records(bytes, static_cast<size_t>(c.length));
    const std::vector<std::string> want = Records(golden, static_cast<size_t>(c.length));
    // Fatal, because the loop below indexes both lists by the same number.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], want[i]) << "record " << i;
      EXPECT_EQ(got[i].substr(got[i].size() - 2), "\r\n");
    }
    EXPECT_EQ(script.Transcript(), "MessageBox|Information||Processed " + std::to_string(c.soaRecords) +
                                       " SOA records to OUT.XTR|OK\n");
    EXPECT_EQ(ExtractExitCode(), 0);
  }
}

// The extract read back with the suite's extract reader.
TEST(Vtre10Extract, ReadBackWithTheExtractReader) {
  tRun run("TXKW0314.VTX", SetUpFile(250), "TST", true);
  tScript script("");
  run.ChooseMenuItem();
  tXtrClass x;
  // The policy key is read at this width and comes back padded, hence the TrimBlanks() below.
  x.PolicyNumberWidth = 12;
  const std::string kept = CurrDir;
  ASSERT_TRUE(x.OpenFile(run.Folder() + "/OUT.XTR", false, true));
  EXPECT_EQ(x.RecordLength, 250);
  EXPECT_EQ(x.RecordCount, 5);
  std::vector<std::string> policies, plans;
  std::vector<int> seqs, jointLetters;
  x.SeekRecord(0);
  for (int i = 0; i < x.RecordCount; ++i) {
    ASSERT_TRUE(x.ReadRecord());
    policies.push_back(TrimBlanks(x.V.PolicyKey));
    plans.push_back(x.V.PL);
    if (i == 0) {
      // The last of three coverages.
      EXPECT_EQ(x.V.CodeSO, 3);
      EXPECT_EQ(x.V.PolicySequence(), 2);
      EXPECT_EQ(x.V.InsuredNumber(), 1);
      // The coverage holds -150000; the extract gives the amount without its sign.
      EXPECT_EQ(x.V.CededAmount, 150000);
      EXPECT_EQ(x.V.AxxUN, 140000);
      EXPECT_EQ(x.V.TableRating, 1500);
      EXPECT_EQ(x.V.FlatExtra1Rate, 250);
      EXPECT_EQ(x.V.POxxxxD, 20100315);
      EXPECT_EQ(x.V.PA, 20140401);
      EXPECT_EQ(x.V.ConversionOrigDate, 20050101);
      // The standard, substandard and flat extra premiums are added: 10289 + 2050 + 1234 = 13573
      // cents, or 135.73.
      EXPECT_DOUBLE_EQ(x.V.PRExxxxxO, 135.73);
      // The three allowances are added with their signs: -2058 + 410 + 247 = -1401 cents, or
      // -14.01.
      EXPECT_DOUBLE_EQ(x.V.AxxO, -14.01);
      EXPECT_EQ(x.V.FourWayCode, 1);
      EXPECT_EQ(x.V.InsuredName.LastName, "JONES");
      EXPECT_EQ(x.V.CU, "USD");
    }
  }
  EXPECT_EQ(policies, (std::vector<std::string>{"P1001", "P1002", "P1003", "P1004", "P1005"}));
  // Each plan is that of the policy's last coverage. P1005 has no coverage, so its plan is empty.
  EXPECT_EQ(plans, (std::vector<std::string>{"PLANC", "PLAND", "PLANE", "PLANF", ""}));
  x.CloseFile();
}

// The values the viewer's records leave out: the status by the last
// coverage's transaction code ("LP" 2, "DH" 6, otherwise 1, "=" when the
// sequence numbers are above 1 and 0 and nothing is ceded), the statement
// month from the file's name and the file kind; for a valuation file the
// insured record's status.
TEST(Vtre10Extract, StatusMonthAndKind) {
  struct {
    const char* statement;
    std::vector<int> status;
    int kind;
  } cases[] = {{"TXKW0314.SOA", {2, 6, 1, '=', 1}, 1}, {"TXKW0314.VTX", {2, 6, 1, '=', 1}, 1},
               {"VLKW0314.SOA", {1, 5, 2}, 0}};
  for (const auto& c : cases) {
    tRun run(c.statement, SetUpFile(100));
    tScript script("");
    std::vector<int> status;
    std::vector<int> months, kinds;
    // The hook receives the calculated values during the run. Comparing whole lists below also
    // checks that it is called once per extract record, in order.
    ExtractValuesHook = [&](const tXtrCalculatedType& v) {
      status.push_back(v.Status());
      months.push_back(v.LxxxxRxM);
      kinds.push_back(v.ValueKind);
    };
    run.ChooseMenuItem();
    // The hook refers to local variables of this round, so it must be removed before they go out
    // of scope.
    ExtractValuesHook = nullptr;
    EXPECT_EQ(status, c.status) << c.statement;
    // The month 3 comes from the 03 of "0314" in the statement's name.
    EXPECT_EQ(months, std::vector<int>(c.status.size(), 3)) << c.statement;
    EXPECT_EQ(kinds, std::vector<int>(c.status.size(), c.kind)) << c.statement;
  }
}

// The extracts as the suite's dump shows them (reviewed goldens;
// VT_UPDATE_GOLDENS=1 rewrites them).
TEST(Vtre10Extract, DumpsOfTheExtractReader) {
  struct {
    const char* statement;
    int length;
    const char* system;
    const char* dump;
  } cases[] = {{"TXKW0314.VTX", 250, "TST", "tx250_sy.dump"}, {"VLKW0314.SOA", 400, "KWD", "vl400_sy_kwd.dump"}};
  for (const auto& c : cases) {
    tRun run(c.statement, SetUpFile(c.length), c.system, true);
    tScript script("");
    run.ChooseMenuItem();
    const std::string root = std::filesystem::path(run.Folder()).parent_path().string();
    const vttest::RunResult r = vttest::Run(
        {vttest::BinPath("vtxtrdump"), "--currdir", root + "/", "--company", "KW", "--system", c.system, "KW/OUT.XTR"},
        {}, root);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string text = r.out;
    // The temporary folder has a new name each run, so its first occurrence is replaced by a fixed
    // word before the comparison.
    const size_t at = text.find(root);
    if (at != std::string::npos) text.replace(at, root.size(), "<root>");
    const std::string path = vttest::SourcePath(std::string("tests/data/vtre10/extract/") + c.dump);
    // Only the presence of the variable counts, so a value of 0 rewrites the goldens as well. The
    // comparison after it then reads back the text just written and passes.
    if (std::getenv("VT_UPDATE_GOLDENS")) WriteFile(path, text);
    EXPECT_EQ(text, ReadFile(path)) << c.dump;
  }
}

// ---- Questions and failures ------------------------------------------------------------

TEST(Vtre10Extract, CancelToOverwriteLeavesTheFile) {
  // Runs the command twice in the same window, first refusing and then accepting the overwrite, so
  // a cancelled run must also leave the command usable.
  tRun run("TXKW0314.SOA", SetUpFile(100));
  WriteFile(run.Folder() + "/OUT.XTR", "an earlier extract\r\n");
  {
    tScript script("Cancel\n");
    run.ChooseMenuItem();
    EXPECT_EQ(script.Transcript(), "MessageBox|Warning||The file <" + run.Folder() +
                                       "/OUT.XTR> already Exists.  Do you want to overwrite this file?|Cancel\n");
  }
  EXPECT_EQ(run.Extract(), "an earlier extract\r\n");
  {
    tScript script("OK\n");
    run.ChooseMenuItem();
    EXPECT_NE(script.Transcript().find("|OK\nMessageBox|Information||Processed 13 SOA records to OUT.XTR|OK\n"),
              std::string::npos)
        << script.Transcript();
  }
  EXPECT_EQ(run.Extract(), Golden("tx100.xtr"));
}

TEST(Vtre10Extract, TheNameFromTheConfigurationRecord) {
  tRun run("TXKW0314.SOA", Line("KWRE10 EXTRACT", "100"));
  // Must follow the construction of tRun, which empties this field. The trailing blanks have to be
  // removed by the command, or the file would not be found as CFNAME.XTR.
  CF.Calc.MarkerFileName = "CFNAME.XTR" + std::string(30, ' ');
  tScript script("");
  run.ChooseMenuItem();
  EXPECT_EQ(run.Extract("CFNAME.XTR"), Golden("tx100.xtr"));
  EXPECT_EQ(script.Transcript(), "MessageBox|Information||Processed 13 SOA records to CFNAME.XTR|OK\n");
}

TEST(Vtre10Extract, RecordLengthsOutsideTheBufferAreRefused) {
  // 2500 lies above the upper limit, ABC is read as 0, and 1 lies below the lower limit, where not
  // even the two bytes of the line end would fit.
  for (const std::string& value : {std::string("2500"), std::string("ABC"), std::string("1")}) {
    tRun run("TXKW0314.SOA", Line("INPUT EXTRACT", "OUT.XTR") + Line("KWRE10 EXTRACT", value));
    WriteFile(run.Folder() + "/OUT.XTR", "kept\r\n");
    tScript script("OK\n");
    run.ChooseMenuItem();
    const std::string t = script.Transcript();
    // Searching with rfind from position 0 tests for a prefix: the refusal must be the first
    // message, ahead of any overwrite question.
    EXPECT_EQ(t.rfind("MessageBox|Error||The extract file " + run.Folder() + "/OUT.XTR was not written: the record length ",
                      0),
              0u)
        << t;
    EXPECT_NE(t.find("is outside 2 to 2000|OK"), std::string::npos) << t;
    EXPECT_EQ(t.find("Processed"), std::string::npos);
    EXPECT_EQ(run.Extract(), "kept\r\n");
    EXPECT_EQ(std::filesystem::directory_iterator(run.Folder()) == std::filesystem::directory_iterator(), false);
  }
}

// The configured name is joined to the company folder: a name that leaves
// it is refused before anything is written.
TEST(Vtre10Extract, NamesOutsideTheCompanyFolderAreRefused) {
  // One name climbs directly, one is absolute, and the third enters A but then goes up twice, so
  // looking only at its start would not catch it.
  for (const std::string& name : {std::string("../OUT.XTR"), std::string("/tmp/OUT.XTR"), std::string("A/../../B")}) {
    tRun run("TXKW0314.SOA", SetUpFile(100, name));
    tScript script("OK\n");
    run.ChooseMenuItem();
    const std::string t = script.Transcript();
    EXPECT_NE(t.find("was not written: the name must stay inside the company folder"), std::string::npos) << t;
    EXPECT_EQ(t.find("Processed"), std::string::npos) << t;
    EXPECT_FALSE(vttest::Exists(run.Folder() + "/../OUT.XTR"));
    EXPECT_NE(ExtractExitCode(), 0);
  }
}

// Without a set-up file the command says so once (the system's error) and goes on
// with the record length 100 and the configuration record's name.
TEST(Vtre10Extract, NoSetUpFile) {
  tRun run("TXKW0314.SOA", "");
  // Removed after the window is open, so the error in the transcript comes from the command's own
  // read of the set-up file.
  std::filesystem::remove(run.Folder() + "/SetUp.CNF");
  CF.Calc.MarkerFileName = "CFNAME.XTR";
  tScript script("");
  run.ChooseMenuItem();
  const std::string t = script.Transcript();
  EXPECT_EQ(t, "MessageBox|Error||        :ERROR DOSERROR: 0002:" + run.Folder() +
                   "/SetUp.CNF|OK\nMessageBox|Information||Processed 13 SOA records to CFNAME.XTR|OK\n");
  EXPECT_EQ(run.Extract("CFNAME.XTR"), Golden("tx100.xtr"));
}

TEST(Vtre10Extract, AFailedWriteReplacesNothing) {
  tRun run("TXKW0314.SOA", SetUpFile(100));
  WriteFile(run.Folder() + "/OUT.XTR", "kept\r\n");
  tScript script("OK\n");
  // ENOSPC is the "no space left on device" error. The faults start only after the test's own
  // files are written, and end before it reads them back.
  platform::faults::InjectIoFaults(0, 0, 250, ENOSPC);
  run.ChooseMenuItem();
  platform::faults::ClearIoFaults();
  const std::string t = script.Transcript();
  EXPECT_NE(t.find("was not written: "), std::string::npos) << t;
  EXPECT_EQ(t.find("Processed"), std::string::npos) << t;
  EXPECT_EQ(run.Extract(), "kept\r\n");
  // Nothing but the files that were there.
  size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(run.Folder())) ++files;
  // SetUp.CNF, EXTRACT.cnf and the earlier OUT.XTR. A fourth file would be a partly written
  // extract left behind.
  EXPECT_EQ(files, 3u);
  EXPECT_NE(ExtractExitCode(), 0);
}

TEST(Vtre10Extract, NoFileNameEndsTheProgram) {
  // EXPECT_EXIT runs its block in a child process. The folder belongs to the parent, so the
  // transcript written there can still be read after the child has ended.
  TempDir t;
  EXPECT_EXIT(
      {
        tRun run("TXKW0314.SOA", Line("KWRE10 EXTRACT", "100"));
        platform::SetUi(platform::MakeScriptedUi(t / "none", t / "transcript"));
        run.ChooseMenuItem();
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadFile(t / "transcript"),
            "MessageBox|Error||You have not specified a File Name for the Extract file.  Update the Setup.CNF or CF "
            "file and try again.|OK\n");
}

// Under the extract's name lies something other than an extract of the
// viewer's: a symbolic link or a hard link to a file outside, a FIFO, a
// folder. The extract is not written, nothing outside changes, what was
// there stays, and the refusal names why.
TEST(Vtre10Extract, WhatIsNotAnExtractUnderTheNameIsRefused) {
  // Each kind supplies its own way to place the object under the name, the words the refusal must
  // contain, and what must still be there afterwards.
  for (const vttest::tPlanted& k : vttest::PlantedKinds()) {
    SCOPED_TRACE(k.what);
    tRun run("TXKW0314.SOA", SetUpFile(100));
    // A folder separate from the company's, so a write that followed a link would show in this
    // file.
    TempDir outsideDir;
    const std::string outside = outsideDir / "outside.dat";
    WriteFile(outside, "outside bytes");
    const std::string name = run.Folder() + "/OUT.XTR";
    k.make(name, outside);
    tScript script("OK\nOK\n");
    run.ChooseMenuItem();
    const std::string t = script.Transcript();
    EXPECT_NE(t.find("The extract file " + name + " was not written: "), std::string::npos) << t;
    EXPECT_NE(t.find(k.says), std::string::npos) << t;
    EXPECT_EQ(t.find("Processed"), std::string::npos) << t;
    EXPECT_EQ(ReadFile(outside), "outside bytes");
    vttest::ExpectStillPlanted(k, name);
  }
}

TEST(Vtre10Extract, NoLayoutSectionEndsTheProgram) {
  // The set-up asks for length 120, for which the layout file has no section. The child notes its
  // company folder in a file, because that path is made inside the child and is otherwise unknown
  // to the parent.
  TempDir t;
  EXPECT_EXIT(
      {
        tRun run("TXKW0314.SOA", SetUpFile(120));
        WriteFile(t / "folder", run.Folder());
        platform::SetUi(platform::MakeScriptedUi(t / "none", t / "transcript"));
        run.ChooseMenuItem();
      },
      testing::ExitedWithCode(1), "");
  const std::string folder = ReadFile(t / "folder");
  EXPECT_EQ(ReadFile(t / "transcript"), "MessageBox|Error||        :ERROR 0210:120~" + folder + "/OUT.XTR|Abort\n");
  // Nothing was created.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // The order in which a folder is listed is unspecified, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EXTRACT.cnf", "SetUp.CNF"}));
  // The child ends through exit, which runs no destructors of local objects, so its temporary
  // folder is removed here.
  std::filesystem::remove_all(std::filesystem::path(folder).parent_path());
}

}  // namespace
