// vtmkstatements: writes a month's binary statement files and the in-force
// extract that names their insureds into a company data folder, with the
// suite's own writers, for the demo and the tests.
//
//   vtmkstatements <data folder> [month mmyy]          (month default 0415)
//
// The month is written as the SOA file names carry it: month, then the
// two-digit year (0415 is April 2015). Files written (mmyy the month, pppp
// the month before it):
//   n7TX<mmyy>.vtx   binary SOA transaction file, format version 2
//   n7TX<pppp>.vtx   binary SOA transaction file, format version 1
//   n7VL<mmyy>.vtx   binary SOA valuation file, format version 2
//   EXTRACT.cnf      the layout of the in-force extract (100-byte records):
//                    policy key 1-13, last name 14-28, first name 29-40,
//                    middle name 41-50
//   EKRE01IN.XTR     the in-force extract, sorted by policy key: one record
//                    per insured of the statements, so that the conversion
//                    program's "-X" run finds their names
//
// Each transaction file holds T1, then per policy a T2 and its T3 records,
// then T9; the valuation file V1, per policy a V2 and one V3, then V9.
// Exit code 0 when every file was written, 1 on a write failure, 4 for a bad
// command line.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/picture.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "tools/toolrun.h"

namespace fs = std::filesystem;

namespace {

constexpr uint16_t kExtractLength = 100;

struct tPolicy {
  const char* number;  // 10 characters
  uint8_t sequence;    // key number 5 (policy sequence)
  uint8_t insured;     // key number 3 (insured number)
  const char* first;
  const char* middle;
  const char* last;
  char sex;
  int32_t birthdate;
  const char* plan;
  int32_t face;  // whole currency units
};

// The demo's policies; every transaction kind of the month appears once or more.
const tPolicy kPolicies[] = {
    {"DM00001001", 1, 0, "MARY", "ANN", "VAN DYKE", 'F', 19620314, "TERM20", 250000},
    {"DM00001002", 1, 0, "JOHN", "PAUL", "OKAFOR", 'M', 19550802, "WL100", 500000},
    {"DM00001003", 2, 1, "ELENA", "", "MARQUEZ", 'F', 19781121, "UL", 1000000},
    {"DM00001004", 1, 0, "GEORGE", "W", "LINDQVIST", 'M', 19490607, "TERM10", 150000},
};

struct tTransaction {
  size_t policy;
  const char* code;  // transaction code
  int32_t sign;      // -1 for a reversal
  int32_t premiumCents;
};

const tTransaction kTransactions[] = {
    {0, "NB", 1, 41250},  {1, "RN", 1, 183000}, {1, "IN", 1, 9150},
    {2, "RN", 1, 97500},  {3, "TE", -1, -12800}, {3, "RV", -1, -4400},
};

struct tFailure {
  std::string text;
};

int Usage() {
  std::cerr << "usage: vtmkstatements <data folder> [month mmyy]\n"
               "  writes n7TX<mmyy>.vtx (version 2), n7TX<month before>.vtx (version 1),\n"
               "  n7VL<mmyy>.vtx (version 2), EXTRACT.cnf and EKRE01IN.XTR into the folder\n"
               "  (mmyy: month and two-digit year, default 0415 for April 2015)\n";
  return 4;
}

std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10)) + char('0' + n % 10); }

int32_t LastDay(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// A transaction file of the month (year, month) in format `version`.
void WriteTransactions(const std::string& name, uint8_t version, int year, int month) {
  SOAOptions.TransactionFileVersion = version;
  SOATXSource = tSOATXSource{};
  SOATXSource.RunDate = year * 10000 + month * 100 + LastDay(year, month);
  SOATXSource.RunTime = 120000;
  SOATXSource.StatementDate = SOATXSource.RunDate;
  SOATXSource.BeginningDate = year * 10000 + month * 100 + 1;
  SOATXSource.ProgramVersion = "D13G";
  SOATXSource.UserCode = "DEM";
  SOATXSource.BusinessType = 1;
  SOATXSource.ProcessingOffice = "DEMO";
  SOATXSource.ProcessingRegion = "CENTRAL";
  SOATXSource.CFKey = "DEMO";
  SOATXSource.CurrencyText = "USD";
  SOATXSource.TreatyCode = "DEMO-YRT";
  SOATXSource.ReinsurerCode = "RE";
  SOATXSource.CompanyNumber = "123456789";
  SOATXSource.CompanyFEIN = "987654321";

  tN7SOATXClass tx;
  if (!tx.OpenTXFiles(true, false, 0, name)) throw tFailure{"cannot create " + name};
  const tSOAT2Fields t2Preset = tx.T2->Data;
  const tSOAT3Fields t3Preset = tx.T3->Data;
  tx.T1->Data.CedingCompanyCode = "01";
  tx.WriteT1();
  for (size_t p = 0; p < std::size(kPolicies); ++p) {
    const tPolicy& policy = kPolicies[p];
    tSOAT2Fields& t2 = tx.T2->Data;
    t2 = t2Preset;
    t2.PolicyNumber = policy.number;
    t2.KeySuffix.KeyByte12 = policy.sequence;
    t2.KeySuffix.KeyByte13 = policy.insured;
    t2.InsuredSequenceNumber = 1;
    t2.Name = {policy.first, policy.middle, policy.last, ""};
    t2.FullName = std::string(policy.first) + " " + policy.last;
    t2.Birthdate = policy.birthdate;
    t2.Sex = policy.sex;
    t2.UnderwritingClass = 'S';
    t2.SmokerHabit = 'N';
    tx.WriteT2();
    for (const tTransaction& t : kTransactions) {
      if (t.policy != p) continue;
      tSOAT3Fields& t3 = tx.T3->Data;
      t3 = t3Preset;
      t3.PolicyNumber = policy.number;
      t3.KeyNumber5 = policy.sequence;
      t3.KeyNumber3 = policy.insured;
      t3.InsuredSequenceNumber = 1;
      t3.PlanCode = policy.plan;
      t3.CoverageSequenceNumber = 1;
      t3.TransactionProcessDate = SOATXSource.RunDate;
      t3.TransactionCode = t.code;
      t3.TransactionEffectiveDate = SOATXSource.BeginningDate;
      t3.ReinsuranceMethod = 'Y';
      t3.TableRating = 1000;
      t3.IssueAge = 40;
      t3.PolicyDate = 20100101;
      t3.AttainedAge = static_cast<uint8_t>(year - policy.birthdate / 10000);
      t3.ReinsuranceDuration = static_cast<uint8_t>(year - 2010 + 1);
      t3.DirectFaceAmount = policy.face;
      t3.ReinsuredFaceAmount = t.sign * policy.face / 2;
      t3.ReinsuredAmountAtRisk = t.sign * policy.face / 2;
      t3.ReinsurancePremiumMode = 'M';
      t3.ModalGrossStandardPremium = t.premiumCents;
      t3.BeginningReinsurancePaidToDate = SOATXSource.BeginningDate;
      t3.ReinsurancePaidToDate = SOATXSource.RunDate;
      tx.WriteT3();
    }
  }
  tx.WriteT9();
  tx.CloseFile();
}

// The valuation file of the month in format version 2.
void WriteValuation(const std::string& name, int year, int month) {
  SOAOptions.ValuationFileVersion = 1;  // new files: version 2
  tN7SOAVLClass vl;
  if (!vl.OpenVLFiles(true, false, 0, name)) throw tFailure{"cannot create " + name};
  tSOAV1Fields& v1 = vl.V1->Data;
  v1.RunDate = year * 10000 + month * 100 + LastDay(year, month);
  v1.ValuationDate = v1.RunDate;
  v1.RunType = 'S';
  v1.TreatyCode = "DEMO-YRT";
  v1.CurrencyIdentifier = "USD";
  v1.CurrencyScale = '0';
  v1.CedingCompanyCode = "01";
  v1.ReinsurerCode = "RE";
  v1.Region = "CENTRAL ";
  v1.CFKey = "DEMO";
  const tSOAV2Fields v2Preset = vl.V2->Data;
  const tSOAV3Fields v3Preset = vl.V3->Data;
  vl.WriteV1();
  int32_t records = 1;
  for (const tPolicy& policy : kPolicies) {
    tSOAV2Fields& v2 = vl.V2->Data;
    v2 = v2Preset;
    v2.PolicyNumber = policy.number;
    v2.KeySuffix.KeyByte12 = policy.sequence;
    v2.KeySuffix.KeyByte13 = policy.insured;
    v2.InsuredSequence = 1;
    v2.Name = {policy.first, policy.middle, policy.last, ""};
    v2.FullName = std::string(policy.first) + " " + policy.last;
    v2.BirthDate = policy.birthdate;
    v2.Sex = policy.sex;
    v2.ReinsurancePaidToDate = v1.RunDate;
    vl.WriteV2Record();
    tSOAV3Fields& v3 = vl.V3->Data;
    v3 = v3Preset;
    v3.PolicyNumber = policy.number;
    v3.KeySuffix.KeyByte12 = policy.sequence;
    v3.KeySuffix.KeyByte13 = policy.insured;
    v3.InsuredSequence = 1;
    v3.PlanCode = policy.plan;
    v3.CoverageSequence = 1;
    v3.ValuationIssueDate = 20100101;
    v3.IssueAge = 40;
    v3.ValuationIssueAge = 40;
    v3.ValuationDuration = static_cast<uint8_t>(year - 2010 + 1);
    v3.ReinsuranceMethod = 'Y';
    v3.TableRating = 1000;
    v3.DirectFaceAmount = policy.face;
    v3.ReinsuredFaceAmount = policy.face / 2;
    v3.ReinsuredAmountAtRisk = policy.face / 2;
    v3.ReinsurancePremiumMode = 'A';
    vl.WriteV3();
    records += 2;
  }
  vl.V9->Data.RunType = 'S';
  vl.V9->Data.RunDate = v1.RunDate;
  vl.V9->Data.ValuationDate = v1.ValuationDate;
  vl.V9->Data.TreatyCode = v1.TreatyCode;
  vl.V9->Data.CurrencyIdentifier = "USD";
  vl.V9->Data.RecordCount = records + 1;
  vl.DiskTrailer();
  vl.CloseFile();
}

// A layout line: name in 1-25, position in 26-29, then ",width,"text"".
std::string LayoutLine(const std::string& name, int position, int width, const std::string& text) {
  std::string line = name;
  line.resize(25, ' ');
  std::string p = std::to_string(position);
  line += std::string(4 - p.size(), ' ') + p + "," + std::to_string(width) + ",\"" + text + "\"\r\n";
  return line;
}

std::string ExtractLayout() {
  std::string n = std::to_string(kExtractLength);
  return "*" + std::string(24, ' ') + std::string(4 - n.size(), ' ') + n + "\r\n" +
         LayoutLine("POLICY NUMBER", 1, 13, "policy key") + LayoutLine("U--------A--------6", 14, 15, "last name") +
         LayoutLine("U--------A--------1", 29, 12, "first name") +
         LayoutLine("U--------A--------2", 41, 10, "middle name");
}

// The key the conversion program looks an insured up by: the policy number's
// first 10 characters, the policy sequence in two digits, the insured number.
std::string ExtractKey(const tPolicy& policy) {
  return std::string(policy.number).substr(0, 10) + FormatPictureText("##", policy.sequence) +
         FormatPictureText("#", policy.insured);
}

void WriteExtract(const std::string& folder) {
  const std::string layout = ExtractLayout();
  {
    std::string error;
    if (!tooling::WriteOutputFile(folder + "/EXTRACT.cnf", layout, error))
      throw tFailure{"cannot write " + folder + "/EXTRACT.cnf (" + error + ")"};
  }
  std::vector<const tPolicy*> sorted;
  for (const tPolicy& p : kPolicies) sorted.push_back(&p);
  std::sort(sorted.begin(), sorted.end(),
            [](const tPolicy* a, const tPolicy* b) { return ExtractKey(*a) < ExtractKey(*b); });
  tXtrClass& x = Xtr;
  const std::string name = folder + "/EKRE01IN.XTR";
  if (!x.CreateFile(name, kExtractLength)) throw tFailure{"cannot create " + name + ": " + x.LastIoError};
  x.RecordLength = kExtractLength;
  if (!x.LoadLayoutText(layout, "EXTRACT.cnf")) throw tFailure{"the extract layout does not load"};
  for (const tPolicy* p : sorted) {
    x.RecordBuffer.assign(kXtrBufferSize, ' ');
    x.PutFieldLeft(POxxxx_, ExtractKey(*p));
    x.PutFieldLeft(TextPart6, p->last);
    x.PutFieldLeft(TextPart1, p->first);
    x.PutFieldLeft(TextPart2, p->middle);
    if (!x.WriteRecordHere(false)) throw tFailure{"cannot write " + name + ": " + x.LastIoError};
  }
  const int32_t count = x.RecordCount;
  x.CloseFile();
  if (count != static_cast<int32_t>(std::size(kPolicies))) throw tFailure{name + ": records missing after writing"};
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  if (argc < 2 || argc > 3) return Usage();
  std::string month = argc == 3 ? argv[2] : "0415";
  if (month.size() != 4 || !std::all_of(month.begin(), month.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::cerr << "vtmkstatements: the month must be four digits mmyy, not \"" << month << "\"\n";
    return Usage();
  }
  const int mm = std::stoi(month.substr(0, 2));
  const int yy = std::stoi(month.substr(2, 2));
  if (mm < 1 || mm > 12) {
    std::cerr << "vtmkstatements: no month " << mm << " in \"" << month << "\"\n";
    return Usage();
  }
  std::error_code ec;
  const fs::path folder = fs::absolute(argv[1], ec).lexically_normal();
  if (ec || !fs::is_directory(folder, ec)) {
    std::cerr << "vtmkstatements: no such folder: " << argv[1] << '\n';
    return 4;
  }
  std::string dir = folder.string();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  if (::access(dir.c_str(), W_OK) != 0) {
    std::cerr << "vtmkstatements: the folder cannot be written: " << dir << '\n';
    return 1;
  }

  platform::SetUi(platform::MakeUnattendedUi());
  ProgramInfo.ProgramCode = "vtMKSTMT";
  ProgramInfo.Version = "D.13g";
  SOAOptions = tSOAOptions{};
  SOAOptions.DataPath = dir + "/";
  const int year = 2000 + yy;
  const int before = mm == 1 ? 12 : mm - 1;
  const int beforeYear = mm == 1 ? year - 1 : year;
  const std::string previous = TwoDigits(before) + TwoDigits(beforeYear % 100);
  try {
    WriteTransactions("n7TX" + month + ".vtx", 2, year, mm);
    WriteTransactions("n7TX" + previous + ".vtx", 1, beforeYear, before);
    WriteValuation("n7VL" + month + ".vtx", year, mm);
    WriteExtract(dir);
  } catch (const tFailure& f) {
    std::cerr << "vtmkstatements: " << f.text << '\n';
    return 1;
  } catch (const tLayoutRangeError& e) {
    std::cerr << "vtmkstatements: " << e.Text << '\n';
    return 1;
  }
  if (SOAUnfitValueCount() > 0) {
    std::cerr << "vtmkstatements: " << SOAUnfitValueCount() << " value(s) did not fit their fields\n";
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtmkstatements", [&] { return ToolMain(argc, argv); });
}
