// The viewer's statement files, written with the suite's own statement
// writers into a folder (a name ending ".SOA" gives the text form):
//   TXAB0114.SOA / TXAB0114.VTX  transaction statement, format version 2:
//     A1234 (three coverages: issue ages 30, 45, 60; plans PLANA, PLANB;
//       one ceded -150000; disability class 2A with periods A65 and M24,
//       elimination 90; paid 20140101-20140401; table rating 1500; flat
//       extra 1 of 2.50 for 5 years), B77 (SMITH, residence NY) and the
//       one-coverage policies C300, D400, E500 with the direct amounts
//       100000, 99999 and -150000, the table ratings 1000 and 1750 and the
//       automatic/facultative codes O, A and R
//   VLAB0114.SOA / VLAB0114.VTX  valuation statement (run type S): a joint
//     policy A1234 with a V3 of status 0 and table rating 1250 at coverage
//     risk 3 (standard reserve 2,500,000.75) and one at risk 1 (999,999.75);
//     B77 (codes F and L)
//   VLRT0114.SOA, VLRX0114.SOA   header and trailer only, run types T and X
//   TXV00114.VTX                 transaction statement, format version 0
//   TXHT0114.SOA                 header and trailer only
//
// Also: the company description pieces of the viewer's program tests and a
// company tree the real viewer runs in (tViewerTree).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "platform/ui.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/viewer.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "support/company_tree.h"
#include "support/test_util.h"

namespace vtre10fixture {

struct tCoverage {
  const char* plan;
  int issueAge;
  int32_t direct;
  int32_t ceded;
  uint16_t rating;
  bool disability;
  int32_t paidFrom;
  int32_t paidTo;
  const char* code;
};

struct tPolicy {
  const char* number;
  const char* last;
  const char* first;
  const char* residence;
  char autoFac;
  std::vector<tCoverage> coverages;
};

inline std::vector<tPolicy> TransactionPolicies() {
  return {
      {"A1234",
       "JONES",
       "MARY",
       "IL",
       'O',
       {{"PLANA", 30, 250000, 125000, 1500, true, 20140101, 20140401, "NB"},
        {"PLANB", 45, 300000, -150000, 1000, false, 0, 20140401, "RV"},
        {"PLANA", 60, 50000, 25000, 1000, false, 20140115, 20140215, "RN"}}},
      {"B77", "SMITH", "JOHN", "NY", 'O', {{"PLANB", 50, 100000, 50000, 1000, false, 0, 0, "RN"}}},
      {"C300", "BROWN", "ANN", "CA", 'A', {{"PLANA", 40, 99999, 49999, 1750, false, 0, 0, "NB"}}},
      {"D400", "GREEN", "PAUL", "TX", 'R', {{"PLANB", 35, -150000, -75000, 1000, false, 0, 0, "RV"}}},
  };
}

// The source of the tests' transaction statements: run at noon on
// `runDate`, the statement of that date for the period from `beginning`,
// by user ABC for family TESTCF, business type 2, in dollars, treaty
// TREATY-01 of reinsurer 14.
inline void TransactionSource(int32_t runDate, int32_t beginning) {
  SOATXSource = tSOATXSource{};
  SOATXSource.RunDate = runDate;
  SOATXSource.RunTime = 120000;
  SOATXSource.StatementDate = runDate;
  SOATXSource.BeginningDate = beginning;
  SOATXSource.ProgramVersion = "D19X";
  SOATXSource.UserCode = "ABC";
  SOATXSource.BusinessType = 2;
  SOATXSource.CFKey = "TESTCF";
  SOATXSource.CurrencyText = "USD";
  SOATXSource.TreatyCode = "TREATY-01";
  SOATXSource.ReinsurerCode = "14";
}

inline void WriteTransactionFile(const std::string& name, uint8_t version, bool headerAndTrailerOnly) {
  SOAOptions.TransactionFileVersion = version;
  TransactionSource(20140131, 20140101);
  SOATXSource.ProcessingOffice = "CHI";
  SOATXSource.ProcessingRegion = "CENTRAL";
  SOATXSource.CompanyNumber = "123456789";
  SOATXSource.CompanyFEIN = "987654321";
  tN7SOATXClass tx;
  if (!tx.OpenTXFiles(true, false, 0, name)) throw std::runtime_error("cannot create " + name);
  const tSOAT2Fields t2Preset = tx.T2->Data;
  const tSOAT3Fields t3Preset = tx.T3->Data;
  tx.T1->Data.CedingCompanyCode = "AB";
  tx.T1->Data.EndingDate = 20140131;
  tx.T1->Data.ReinsuranceFiller = "HEADER FILLER";
  tx.WriteT1();
  if (!headerAndTrailerOnly) {
    for (const tPolicy& p : TransactionPolicies()) {
      tSOAT2Fields& t2 = tx.T2->Data;
      t2 = t2Preset;
      t2.PolicyNumber = std::string(p.number) + (version == 0 ? std::string("") : std::string());
      if (version == 0 && std::string(p.number) == "A1234") t2.PolicyNumber = "A1234     XYZ";
      t2.KeySuffix.KeyByte12 = 1;
      t2.InsuredSequenceNumber = 1;
      t2.Name = {p.first, "Q", p.last, "JR"};
      t2.FullName = std::string(p.first) + " " + p.last;
      t2.Birthdate = 19600229;
      t2.Sex = 'F';
      t2.PlaceOfBirth = "OH";
      t2.PlaceOfResidence = p.residence;
      t2.SocialSecurityNumber = "111223333";
      t2.CedingCompanyControl = "CTL-1";
      t2.AutoFacOblig = p.autoFac;
      t2.UnderwritingClass = 'P';
      t2.SmokerHabit = 'N';
      t2.ReinsuranceFiller = "T2 FILLER";
      t2.LifeIndexNumber = "LIN-7";
      t2.AliasID = "ALIAS-9";
      t2.StatusFlags[0] = 10;
      t2.StatusFlags[1] = 2;
      tx.WriteT2();
      uint8_t sequence = 0;
      for (const tCoverage& c : p.coverages) {
        tSOAT3Fields& t3 = tx.T3->Data;
        t3 = t3Preset;
        t3.PolicyNumber = p.number;
        t3.KeyNumber5 = 1;
        t3.InsuredSequenceNumber = 1;
        t3.PlanCode = c.plan;
        t3.CoverageSequenceNumber = ++sequence;
        t3.CoverageRiskType = 1;
        t3.TransactionProcessDate = 20140131;
        t3.TransactionCode = c.code;
        t3.TransactionEffectiveDate = 20140115;
        t3.ReinsuranceMethod = 'Y';
        t3.TableRating = c.rating;
        if (c.rating == 1500) {
          t3.FlatExtra1 = 250;
          t3.FlatExtra1Years = 5;
        }
        t3.IssueAge = static_cast<uint8_t>(c.issueAge);
        t3.PolicyDate = 20100101;
        t3.AttainedAge = static_cast<uint8_t>(c.issueAge + 4);
        t3.ReinsuranceDuration = 5;
        t3.DirectFaceAmount = c.direct;
        t3.ReinsuredFaceAmount = c.ceded;
        t3.ReinsuredAmountAtRisk = c.ceded;
        t3.ReinsurancePremiumType = 'S';
        t3.ReinsurancePremiumMode = 'M';
        t3.AnnualTotalGrossPremium = 123456;
        t3.ModalGrossStandardPremium = 10289;
        t3.ModalStandardAllowance = -2058;
        t3.LifeCashValue = 500050;
        t3.BeginningReinsurancePaidToDate = c.paidFrom;
        t3.ReinsurancePaidToDate = c.paidTo;
        t3.InsuranceType = "LT";
        t3.TreatyKey = "TY0001";
        if (c.disability) Disability.FromTextFields(t3.Disability, "2A", "A65", "M24", "0090");
        tx.WriteT3();
      }
    }
  }
  tx.T9->Data.ReinsuranceFiller = "TRAILER FILLER";
  tx.WriteT9();
  tx.CloseFile();
}

inline void WriteValuationFile(const std::string& name, char runType, bool headerAndTrailerOnly) {
  SOAOptions.ValuationFileVersion = 3;
  tN7SOAVLClass vl;
  if (!vl.OpenVLFiles(true, false, 0, name)) throw std::runtime_error("cannot create " + name);
  tSOAV1Fields& v1 = vl.V1->Data;
  v1.RunDate = 20140131;
  v1.ValuationDate = 20131231;
  v1.RunType = runType;
  v1.ReinsurerFEIN = "123456789";
  v1.CompanyFEIN = "987654321";
  v1.TreatyCode = "TREATY-01";
  v1.CurrencyIdentifier = "USD";
  v1.CurrencyScale = '0';
  v1.CedingCompanyCode = "AB";
  v1.ReinsurerCode = "14";
  v1.UserID = "ABC";
  v1.ProcessingOffice = "CHI";
  v1.Region = "CENTRAL";
  v1.ProcessingType = 1;
  v1.CFKey = "TESTCF";
  v1.Filler = "V1 FILLER";
  const tSOAV2Fields v2Preset = vl.V2->Data;
  const tSOAV3Fields v3Preset = vl.V3->Data;
  vl.WriteV1();
  int32_t records = 1;
  struct tDetail {
    uint8_t status, risk;
    uint16_t rating;
    double reserve;
  };
  struct tInsured {
    const char* number;
    const char* last;
    char joint;
    char autoFac;
    std::vector<tDetail> details;
  };
  const std::vector<tInsured> insureds = {
      {"A1234", "JONES", 'J', 'F', {{0, 3, 1250, 2500000.75}, {5, 1, 1250, 999999.75}}},
      {"B77", "SMITH", 'N', 'L', {{1, 1, 1000, -1500.25}}},
  };
  if (!headerAndTrailerOnly) {
    for (const tInsured& in : insureds) {
      tSOAV2Fields& v2 = vl.V2->Data;
      v2 = v2Preset;
      v2.PolicyNumber = in.number;
      v2.KeySuffix.KeyByte12 = 1;
      v2.InsuredSequence = 1;
      v2.JointIndicator = in.joint;
      v2.Name = {"MARY", "Q", in.last, "JR"};
      v2.FullName = std::string("MARY ") + in.last;
      v2.BirthDate = 19600229;
      v2.Sex = 'F';
      v2.PlaceOfResidence = "NY";
      v2.AutoFacOblig = in.autoFac;
      v2.ClassCode = 'P';
      v2.SmokerCode = 'N';
      v2.ReinsuranceMethod = 'Y';
      v2.ReinsuranceStatus = 1;
      v2.ReinsurancePaidToDate = 20140401;
      v2.CessionNumber = "CES-1";
      v2.Filler = "V2 FILLER";
      vl.WriteV2Record();
      ++records;
      uint8_t sequence = 0;
      for (const tDetail& d : in.details) {
        tSOAV3Fields& v3 = vl.V3->Data;
        v3 = v3Preset;
        v3.PolicyNumber = in.number;
        v3.KeySuffix.KeyByte12 = 1;
        v3.InsuredSequence = 1;
        v3.PlanCode = "PLANA";
        v3.CoverageSequence = ++sequence;
        v3.CoverageRiskType = d.risk;
        v3.ValuationIssueDate = 20100101;
        v3.IssueAge = 40;
        v3.ValuationIssueAge = 40;
        v3.ValuationDuration = 5;
        v3.ReinsuranceMethod = 'Y';
        v3.TableRating = d.rating;
        v3.FlatExtra1Amount = 250;
        v3.FlatExtra1Years = 5;
        v3.DirectFaceAmount = 250000;
        v3.ReinsuredFaceAmount = 125000;
        v3.ReinsuredAmountAtRisk = 120000;
        v3.ReinsurancePremiumMode = 'A';
        v3.GrossStandardPremium = 45678;
        v3.ReinsuranceValuationNetPremium = 12345;
        v3.StandardMortalityTable = "80CSO";
        v3.StandardInterestRate = 450;
        v3.StandardReserve = d.reserve;
        v3.StatusCode = d.status;
        v3.ReinsurancePaidToDate = 20140401;
        v3.CoverageID = "COV-1";
        v3.TreatyKey = "TY0001";
        vl.WriteV3();
        ++records;
      }
    }
  }
  vl.V9->Data.RunType = runType;
  vl.V9->Data.RunDate = v1.RunDate;
  vl.V9->Data.ValuationDate = v1.ValuationDate;
  vl.V9->Data.TreatyCode = v1.TreatyCode;
  vl.V9->Data.CurrencyIdentifier = "USD";
  vl.V9->Data.Filler = "V9 FILLER";
  vl.V9->Data.RecordCount = records + 1;
  vl.DiskTrailer();
  vl.CloseFile();
}

// The whole set into `folder` (ends without a separator).
inline void WriteViewerSet(const std::string& folder) {
  const tSOAOptions kept = SOAOptions;
  SOAOptions.DataPath = folder + "/";
  SOAOptions.LineEnds = true;
  WriteTransactionFile("TXAB0114.SOA", 2, false);
  WriteTransactionFile("TXAB0114.VTX", 2, false);
  WriteTransactionFile("TXV00114.VTX", 0, false);
  WriteTransactionFile("TXHT0114.SOA", 2, true);
  WriteValuationFile("VLAB0114.SOA", 'S', false);
  WriteValuationFile("VLAB0114.VTX", 'S', false);
  WriteValuationFile("VLRT0114.SOA", 'T', true);
  WriteValuationFile("VLRX0114.SOA", 'X', true);
  SOAOptions = kept;
}

// The set written once per test program into a temporary folder, with the
// unattended question interface in place; the folder's name.
inline const std::string& ViewerSetFolder() {
  static vttest::TempDir dir;
  static bool made = false;
  if (!made) {
    made = true;
    platform::SetUi(platform::MakeUnattendedUi());
    WriteViewerSet(dir.path());
  }
  return dir.path();
}

// The start of the viewer tests' company descriptions: system XX with the
// transaction statements family TESTCF (TXccMMYY, prefix CHI) and the
// valuation statements family VLCF (VLccMMYY).
inline constexpr const char* kViewerFamilies = R"(systemcode XX
cf TESTCF
  description Viewer test
  flag 81.0 1
  datapath data/??
  soa TXccMMYY
  prefix CHI
end
cf VLCF
  description Valuation statements
  flag 81.0 1
  datapath data/??
  soa VLccMMYY
end
)";

// The settings of a report test in the test process: user ABC of the
// viewer, its default folder `folder`/Default (made here), the master folder
// `folder`, company `company`, not automatic, the report defaults fresh.
inline void ReportSettings(const std::string& folder, const std::string& company) {
  platform::EnsureApplication();
  std::filesystem::create_directories(folder + "/Default");
  DefaultDirectory = folder + "/Default/";
  MasterDirectory = folder + "/";
  UserCode = "ABC";
  ProgramInfo.ProgramCode = "vtRE10  ";
  ProgramInfo.Version = "D.19x";
  CompanyName = company;
  AutomaticMode = false;
  ReportDefaults = tVL10DefaultClass();
}

inline bool Has(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

// How often `what` stands in `text` (overlapping ones counted).
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// A company tree under a fresh folder, made by vtmkcompany from
// `description`; company 01's data folder is Data(). The viewer is run in
// it as a user runs it from a shell: a fixed clock, no display (offscreen),
// the scripted answers, the tree's own bin folder first on the path.
class tViewerTree : public vttest::tCompanyTree {
 public:
  explicit tViewerTree(const std::string& description) : tCompanyTree(description) {}
  std::string Dir() const { return dir_.path(); }
  // A file of the viewer set copied into company 01's data folder.
  void Add(const std::string& name) {
    std::filesystem::copy_file(ViewerSetFolder() + "/" + name, Data() + "/" + name);
  }
  std::string Transcript() const {
    return vttest::Exists(dir_ / "transcript") ? vttest::ReadFile(dir_ / "transcript") : "";
  }
  // The run log: the last line is the closing entry of the last run.
  std::string RunLog() const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(Root())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("log-", 0) == 0) return vttest::ReadFile(e.path().string());
    }
    return "";
  }

 protected:
  // The viewer started with `params` and the answers `answers`, `extra`
  // added to its environment (replacing what it names; an empty value
  // removes the variable); the transcript of the run before is removed.
  vttest::RunResult RunViewer(const std::vector<std::string>& params, const std::string& answers,
                              const std::map<std::string, std::string>& extra = {}) {
    vttest::WriteFile(dir_ / "script", answers);
    if (vttest::Exists(dir_ / "transcript")) std::filesystem::remove(dir_ / "transcript");
    std::vector<std::string> argv = {vttest::BinPath("vtre10")};
    argv.insert(argv.end(), params.begin(), params.end());
    const char* path = std::getenv("PATH");
    std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"VT_UI_SCRIPT", dir_ / "script"},
                                              {"VT_UI_TRANSCRIPT", dir_ / "transcript"},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", dir_.path()},
                                              {"PATH", (dir_ / "bin") + ":" + (path ? path : "/usr/bin")}};
    for (const auto& [name, value] : extra) env[name] = value;
    return vttest::Run(argv, env, Root());
  }
};

}  // namespace vtre10fixture
