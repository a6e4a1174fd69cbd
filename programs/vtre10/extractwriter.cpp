#include "programs/vtre10/extractwriter.h"

#include <cmath>
#include <memory>

#include "core/cnf.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/viewer.h"
#include "records/extract.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

std::string ExtractFileName;
int32_t ExtractRecordLength = 100;
int32_t ExtractRecordNumber = 0;
std::function<void(const tXtrCalculatedType&)> ExtractValuesHook;

namespace {

int gExitCode = 0;

constexpr const char* kNoFileName =
    "You have not specified a File Name for the Extract file.  Update the Setup.CNF or CF file and try again.";

// The valuation fields written straight into the record.
constexpr uint16_t kStandardReserveField = GroupField(kGroupRV, 5);
constexpr uint16_t kNetPremiumField = GroupField(kGroupRV, 6);
constexpr uint16_t kInterestRateField = GroupField(kGroupRV, 15);
constexpr uint16_t kValuationMethodField = GroupField(kGroupRV, 16);
constexpr uint16_t kReserveTableField = GroupField(kGroupRV, 17);

void ErrorBox(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", text);
}

std::string SetUpFileName() { return platform::JoinPath(platform::JoinPath(CurrDir, CompanyCode), "SetUp.CNF"); }

// Trailing blanks and zero bytes do not count.
std::string TrimName(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return s.substr(b);
}

std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(0, n) : s; }

int32_t Absolute(int32_t v) { return v == INT32_MIN ? INT32_MAX : (v < 0 ? -v : v); }

bool KeyPartIs(const std::string& key, size_t from, const char* text) {
  const std::string t(text);
  return key.size() >= from + t.size() && key.compare(from, t.size(), t) == 0;
}

// An extract name is a name inside the company folder: no absolute path,
// no drive and no ".." part.
bool IsSafeExtractName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// One run of the command: the extract object and the output it writes.
struct tExtractRun {
  tXtrClass Xtr;
  platform::tOutputFile Output;
  std::string Path;      // folder and name
  std::string BareName;  // the name without the folder
  bool Failed = false;
};

void Fail(tExtractRun& run, const std::string& why) {
  run.Failed = true;
  gExitCode = platform::kExitFatal;
  run.Xtr.CloseFile();
  run.Output.Abandon();
  ErrorBox("The extract file " + run.Path + " was not written: " + why);
}

// ---- Values ----------------------------------------------------------------------

void ClearExtractRecord(tXtrClass& x) {
  for (size_t i = 0; i < x.RecordLength; ++i) x.RecordBuffer[i] = '*';
  x.RecordBuffer[x.RecordLength - 2] = '\r';
  x.RecordBuffer[x.RecordLength - 1] = '\n';
  tXtrCalculatedType& v = x.V;
  v.AxTA = v.CAxxxxxxxT = v.LxxxxAL = v.LxxxxP = v.ExxxxxL = v.ExxxxxR = v.MIxxA = v.MIxxP = v.POxxxxF = v.RxxT =
      v.COxxxxxxxxI = v.COL = v.UsedFlag = false;
  v.CU = "USD";
  v.RxxNxxxE = "  ";
  v.MANxxxxxxxxxxx_ = v.MANxxxxxxxxxxxS = ' ';
  v.OVxxxxxxxD = 0;
  if (v.CodeCharacters.size() < 10) v.CodeCharacters.resize(10, ' ');
  for (size_t i = 0; i < 3; ++i) v.CodeCharacters[i] = ' ';
  for (int g = kCovUSR1; g <= kCovUSR6; ++g) v.Coverage[static_cast<size_t>(g)].CoverageCode = std::string(10, ' ');
  v.FourWayCode = 0;
}

void MapStatementMonth(tXtrClass& x) {
  const std::string name = FileRecName(SOAFileName);
  std::string month = "  ";
  // Characters length-7 and length-6 (from 1): "MM" of "....MMYY.ext".
  if (name.size() >= 8) month = name.substr(name.size() - 8, 2);
  int32_t m = 0;
  for (char c : month) m = (c >= '0' && c <= '9') ? m * 10 + (c - '0') : m;
  x.V.LxxxxRxM = m;
}

void SetNames(tXtrClass& x, const tNameRecord& name) {
  x.V.InsuredName.LastName = PadRight(name.LastName, 20);
  x.V.InsuredName.FirstName = PadRight(name.FirstName, 20).substr(0, 15);
  x.V.InsuredName.MiddleName = PadRight(name.MiddleName, 10);
  x.V.InsuredName.NameSuffix = PadRight(name.NameSuffix, 6);
}

void ZeroPremiums(tXtrCalculatedType& v) {
  v.PRExxxxxO = v.AxxO = v.OVxxxxxxxPxxxST = v.OVxxxxxxxPxxxSU = v.OVxxxxxxxPxxxFxxxx1 = v.OVxxxxxxxAxxxST =
      v.OVxxxxxxxAxxxSU = v.OVxxxxxxxAxxxFxxxx1 = v.OVxxxxxxxPxxxP = v.OVxxxxxxxAxxxP = 0;
}

// A group whose head is not an insured record has no insured values; a group
// without coverage records has no coverage values (the codec's records
// still hold those of an earlier policy).
bool HeadIsInsured() { return NodeRecordType(0) == 2; }
bool HasCoverage() { return NodeRecordType(0) == 3 || GroupList.CoverageCount() > 0; }

void MapTXtoXtr(tXtrClass& x) {
  const tSOAT1Fields& t1 = SOATX.T1->Data;
  const tSOAT2Fields t2 = HeadIsInsured() ? SOATX.T2->Data : tSOAT2Fields{};
  const bool coverage = HasCoverage();
  const tSOAT3Fields t3 = coverage ? SOATX.T3->Data : tSOAT3Fields{};
  tXtrCalculatedType& v = x.V;
  // Insured.
  v.PolicyKey = Cut(t2.PolicyNumber, 25);
  v.KeyParts.KeyByte13 = t2.KeySuffix.KeyByte12;
  v.SMxxx_ = t2.SmokerHabit;
  v.Birthdate = t2.Birthdate;
  v.ST = PadRight(t2.PlaceOfResidence, 2);
  v.SEX = t2.Sex;
  v.CL = t2.UnderwritingClass;
  v.OriginCode = t2.AutoFacOblig;
  SetNames(x, t2.Name);
  // Coverage: the group's last coverage record.
  if (coverage) v.PolicyKey = Cut(t3.PolicyNumber, 25);
  v.PL = Cut(t3.PlanCode, 10);
  v.CodeSO = t3.CoverageSequenceNumber;
  v.KeyParts.KeyByte12 = t3.CoverageSequenceNumber > 0 ? static_cast<uint8_t>(t3.CoverageSequenceNumber - 1) : 0;
  v.RxxNxxxQ = t3.ReinsuranceSequence;
  uint8_t status = 1;
  if (t3.TransactionCode == "LP") status = 2;
  if (t3.TransactionCode == "DH") status = 6;
  if (t3.KeyNumber3 > 1 && t3.KeyNumber5 > 0 && t3.ReinsuredFaceAmount == 0) status = '=';
  v.StatusRecord[0] = status;
  v.TableRating = t3.TableRating;
  v.FlatExtra1Years = t3.FlatExtra1Years;
  v.FlatExtra1Rate = t3.FlatExtra1;
  v.FlatExtra2Years = t3.FlatExtra2Years;
  v.FlatExtra2Rate = t3.FlatExtra2;
  v.IssueAge = t3.IssueAge;
  v.ActualIssueAge = t3.IssueAge;
  v.RxxOA = t3.JointIssueAge;
  v.POxxxxD = t3.PolicyDate;
  v.Duration = t3.ReinsuranceDuration;
  v.CededAmount = Absolute(t3.ReinsuredFaceAmount);
  v.CExxxAA = Absolute(t3.ReinsuredFaceAmount);
  v.AxxUN = Absolute(t3.ReinsuredAmountAtRisk);
  v.CashValue = t3.LifeCashValue;
  v.OxxxxxxxxxxC = v.OxxxxxxxxxxR = 0;
  v.FourWayCode = t3.ULDBOption == 'A' ? 1 : t3.ULDBOption == 'B' ? 2 : t3.ULDBOption == 'C' ? 3 : 0;
  v.PA = t3.ReinsurancePaidToDate;
  v.ConversionOrigDate = t3.OriginalPolicyDate;
  v.ConversionOrigPolicy = Cut(t3.PreviousPolicyNumber, 25);
  v.CU = Cut(t1.CurrencyIdentifier, 3);
  ZeroPremiums(v);
  if (ExtractOption) {
    const double stdP = t3.ModalGrossStandardPremium, subP = t3.ModalGrossSubstandardPremium,
                 feP = t3.ModalGrossFlatExtraPremium, stdA = t3.ModalStandardAllowance,
                 subA = t3.ModalSubstandardAllowance, feA = t3.ModalFlatExtraAllowance;
    v.PRExxxxxO = (stdP + subP + feP) / 100;
    v.AxxO = (stdA + subA + feA) / 100;
    v.OVxxxxxxxPxxxST = stdP / 100;
    v.OVxxxxxxxPxxxSU = subP / 100;
    v.OVxxxxxxxPxxxFxxxx1 = feP / 100;
    v.OVxxxxxxxAxxxST = stdA / 100;
    v.OVxxxxxxxAxxxSU = subA / 100;
    v.OVxxxxxxxAxxxFxxxx1 = feA / 100;
    v.OVxxxxxxxPxxxP = t3.ReinsurancePolicyFee / 100.0;
    v.OVxxxxxxxAxxxP = 0;  // the coverage record carries no policy fee allowance
  }
  v.OVxxxxxxxD = t3.LifeDividends;  // in cents, as stored
  v.ValueKind = 1;
}

void MapVLtoXtr(tXtrClass& x) {
  const tSOAV1Fields& v1 = SOAVL.V1->Data;
  const tSOAV2Fields v2 = HeadIsInsured() ? SOAVL.V2->Data : tSOAV2Fields{};
  const bool coverage = HasCoverage();
  const tSOAV3Fields v3 = coverage ? SOAVL.V3->Data : tSOAV3Fields{};
  tXtrCalculatedType& v = x.V;
  // Insured.
  v.PolicyKey = Cut(v2.PolicyNumber, 25);
  v.KeyParts.KeyByte13 = 0;
  v.StatusRecord[0] = v2.ReinsuranceStatus;
  v.Birthdate = v2.BirthDate;
  v.ST = PadRight(v2.PlaceOfResidence, 2);
  v.SEX = v2.Sex;
  v.CL = v2.ClassCode;
  v.OriginCode = v2.AutoFacOblig;
  SetNames(x, v2.Name);
  // Code fields: slices of the filler after its first character.
  std::string text = v2.Filler.size() > 1 ? v2.Filler.substr(1) : std::string();
  for (int i = 1; i <= 8; ++i) {
    const uint16_t f = static_cast<uint16_t>(TextPart1 + i - 1);
    if (!x.Has(f)) continue;
    const size_t n = std::min<size_t>(x.Loc(f).Width, text.size());
    v.TextPart[static_cast<size_t>(i)] = text.substr(0, std::min<size_t>(n, 10));
    text.erase(0, n);
  }
  // Coverage.
  if (coverage) v.PolicyKey = Cut(v3.PolicyNumber, 25);
  v.PL = Cut(v3.PlanCode, 10);
  v.CodeSO = v3.CoverageSequence;
  v.KeyParts.KeyByte12 = 0;
  v.TableRating = v3.TableRating;
  v.FlatExtra1Years = v3.FlatExtra1Years;
  v.FlatExtra1Rate = v3.FlatExtra1Amount;
  v.FlatExtra2Years = v3.FlatExtra2Years;
  v.FlatExtra2Rate = v3.FlatExtra2Amount;
  v.IssueAge = v3.ValuationIssueAge;
  v.ActualIssueAge = v3.IssueAge;
  v.RxxOA = v3.JointIssueAge;
  v.POxxxxD = v3.ValuationIssueDate;
  v.Duration = v3.ValuationDuration;
  v.SMxxx_ = v3.SmokerRateIndicator;
  v.CededAmount = v3.ReinsuredFaceAmount;
  v.AxxUN = v3.ReinsuredAmountAtRisk;
  v.CashValue = static_cast<int32_t>(static_cast<int64_t>(v3.ReinsuredFaceAmount) - v3.ReinsuredAmountAtRisk);
  v.OxxxxxxxxxxC = v.OxxxxxxxxxxR = 0;
  v.FourWayCode = 0;
  v.CU = Cut(v1.CurrencyIdentifier, 3);
  ZeroPremiums(v);
  if (ExtractOption) {
    v.PRExxxxxO = v3.GrossStandardPremium / 100.0;
    v.OVxxxxxxxPxxxST = v3.GrossStandardPremium / 100.0;
    v.OVxxxxxxxPxxxSU = v3.GrossSubstandardPremium / 100.0;
    v.OVxxxxxxxPxxxFxxxx1 = v3.GrossFlatExtraPremium / 100.0;
  }
  v.ValueKind = 0;
  // Valuation fields straight into the record.
  x.PutInteger(v3.ReinsuranceValuationNetPremium, kNetPremiumField);
  x.PutInteger(v3.StandardInterestRate, kInterestRateField);
  // Texts of the binary form end in zero bytes: they are written as blanks.
  if (x.Has(kReserveTableField))
    x.PutBufferBytes(x.Loc(kReserveTableField).Position, PadRight(TrimName(v3.StandardMortalityTable), 8));
  if (x.Has(kValuationMethodField))
    x.PutBufferBytes(x.Loc(kValuationMethodField).Position, PadRight(TrimName(v3.StandardMethodText), 4));
  x.PutAmount(kStandardReserveField, std::trunc(v3.StandardReserve));
}

void MapSOAtoXtr(tXtrClass& x) {
  ShowProcedureName("XT MapSOAtoXtr");
  MapStatementMonth(x);
  switch (SOA.Kind) {
    case kSOABinaryTransaction:
    case kSOATextTransaction:
      MapTXtoXtr(x);
      break;
    case kSOABinaryValuation:
    case kSOATextValuation:
      MapVLtoXtr(x);
      break;
    default:
      break;
  }
}

// Encodes the values, puts the client marks into the encoded record and
// writes it after the records before it; a joint valuation policy of
// system "KWD" is written a second time with the joint marks.
bool WritePolicy(tXtrClass& x) {
  x.EncodeValues();
  const bool client = TrimBlanks(SystemCode) == "KWD";
  if (client && x.Has(OriginCodeField)) x.PutBufferBytes(x.Loc(OriginCodeField).Position, "A");
  if (!x.WriteRecordHere(false)) return false;
  if (!client || !IsValuationFile() || !HeadIsInsured()) return true;
  const char joint = SOAVL.V2->Data.JointIndicator;
  if ((joint != 'J' && joint != 'Y') || !x.Has(TextPart1) || !x.Has(J)) return true;
  x.PutBufferBytes(x.Loc(TextPart1).Position + 4u, "J");
  x.PutBufferBytes(x.Loc(J).Position, "J");
  return x.WriteRecordHere(false);
}

// ---- The steps of the command -------------------------------------------------------

bool OpenExtractFile(tExtractRun& run) {
  ShowProcedureName("RE10XT OpenExtractFile");
  tXtrClass& x = run.Xtr;
  const std::string folder = platform::JoinPath(CurrDir, CompanyCode);
  const std::string configured = TrimName(CF.Calc.MarkerFileName);
  const std::string named = TrimName(ExtractFileName);
  if (configured.empty() && named.empty()) {
    ErrorBox(kNoFileName);
    platform::Halt(platform::kExitFatal);
  }
  const std::string name = named.empty() ? configured : named;
  run.Path = platform::JoinPath(folder, name);
  const size_t slash = run.Path.find_last_of("/\\");
  run.BareName = slash == std::string::npos ? run.Path : run.Path.substr(slash + 1);
  if (!IsSafeExtractName(name)) {
    Fail(run, "the name must stay inside the company folder (no absolute path, no \"..\")");
    return false;
  }
  // The record buffer holds at most 2000 bytes, and a record needs its CR LF.
  if (ExtractRecordLength < 2 || ExtractRecordLength > static_cast<int32_t>(kXtrMaxRecordLength)) {
    Fail(run, "the record length " + std::to_string(ExtractRecordLength) + " of " + SetUpFileName() +
                  " is outside 2 to " + std::to_string(kXtrMaxRecordLength));
    return false;
  }
  const std::string existing = platform::FindExisting(run.Path);
  if (platform::FileExists(existing)) {
    const platform::Button b = platform::ui().MessageBox(
        platform::MsgType::Warning, platform::btnOK | platform::btnCancel, "",
        "The file <" + run.Path + "> already Exists.  Do you want to overwrite this file?");
    if (b != platform::btnOK) return false;
  }
  // The layout first: a record length without a section ends the program
  // (message 210 with the length and the extract's name) before anything is
  // created.
  x.RecordLength = static_cast<uint16_t>(ExtractRecordLength);
  if (!x.LoadLayout(false)) ReportError(true, 210, 0, FormatPictureText("ZZZZ", ExtractRecordLength) + "~" + run.Path);
  const platform::tIoResult begun = run.Output.Begin(run.Path);
  if (!begun.Ok()) {
    Fail(run, begun.Text());
    return false;
  }
  if (!x.CreateFile(run.Output.TemporaryPath(), static_cast<uint16_t>(ExtractRecordLength))) {
    Fail(run, x.LastIoError);
    return false;
  }
  x.UpdateAppends = true;
  x.EncodeStatus = false;
  return true;
}

void WriteExtractRecords(tExtractRun& run) {
  tXtrClass& x = run.Xtr;
  ExtractRecordNumber = 1;
  const int64_t count = SOA.RecordCount();
  while (count > ExtractRecordNumber) {
    const int64_t start = ExtractRecordNumber;
    ReadPolicyGroup(start);
    ExtractRecordNumber = static_cast<int32_t>(SOA.CurrentRecord());
    ClearExtractRecord(x);
    const uint8_t type = NodeRecordType(0);
    if (type != 2 && type != 3) {
      // Header, trailer (or a record of no type): no extract record.
      if (ExtractRecordNumber <= start) ExtractRecordNumber = static_cast<int32_t>(start + 1);
      continue;
    }
    MapSOAtoXtr(x);
    if (ExtractValuesHook) ExtractValuesHook(x.V);
    if (!WritePolicy(x)) {
      Fail(run, x.LastIoError);
      return;
    }
    // The look-ahead record starts the next group: read it again. A group
    // of one record (no look-ahead) is not stepped back over.
    if (count > ExtractRecordNumber && GroupList.Used > 1) --ExtractRecordNumber;
    if (ExtractRecordNumber <= start) ExtractRecordNumber = static_cast<int32_t>(start + 1);
  }
}

void ReportExtractDone(tExtractRun& run) {
  run.Xtr.CloseFile();
  const platform::tIoResult done = run.Output.Commit();
  if (!done.Ok()) {
    Fail(run, done.Text());
    return;
  }
  platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "",
                            "Processed " + std::to_string(ExtractRecordNumber) + " SOA records to " + run.BareName);
}

}  // namespace

int32_t ExtractNumberValue(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  int64_t n = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    n = n * 10 + (text[i] - '0');
    if (n > 99999999) n = 99999999;
  }
  return static_cast<int32_t>(n);
}

void ReadExtractSettingsFrom(const std::string& setUpFile) {
  // A set-up file that cannot be opened is reported once (by the open) and
  // gives the default length.
  tCFGClass cfg;
  if (!cfg.Open(setUpFile, false)) {
    ExtractRecordLength = 100;
    return;
  }
  ExtractRecordLength = ExtractNumberValue(tCFGClass::FindValue(setUpFile, "EKRE19 EXTRACT", "100"));
  while (cfg.ReadLine()) {
    const std::string& key = cfg.Key;
    if (KeyPartIs(key, 0, "INPUT EXTRACT")) ExtractFileName = FirstWord(cfg.Value);
    if (KeyPartIs(key, 2, "RE19 EXTRACT") || KeyPartIs(key, 2, "RE10 EXTRACT"))
      ExtractRecordLength = ExtractNumberValue(FirstWord(cfg.Value));
  }
  cfg.Close();
}

void ReadExtractSettings() { ReadExtractSettingsFrom(SetUpFileName()); }

void CreateExtractFile() {
  if (!SOA.Opened) return;
  ReadExtractSettings();
  auto run = std::make_unique<tExtractRun>();
  if (!OpenExtractFile(*run)) return;
  WriteExtractRecords(*run);
  if (run->Failed) return;
  ReportExtractDone(*run);
}

int ExtractExitCode() { return gExitCode; }
