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

// What the command tells the user in a box stands in the run log as well.
void Tell(platform::MsgType type, const std::string& text) {
  LogViewerMessage(text);
  platform::ui().MessageBox(type, platform::btnOK, "", text);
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

// One run of the command: the extract object that lays out and encodes the
// records, and the output they are written to. Records are appended to the
// output in blocks of about 1 MB.
constexpr size_t kWriteBlock = size_t{1} << 20;

struct tExtractRun {
  tXtrClass Xtr;
  platform::tOutputFile Output;
  std::string Block;     // records not yet in the file
  std::string Path;      // folder and name
  std::string BareName;  // the name without the folder
  bool Failed = false;
};

void Fail(tExtractRun& run, const std::string& why) {
  run.Failed = true;
  gExitCode = platform::kExitFatal;
  run.Block.clear();
  run.Output.Abandon();
  Tell(platform::MsgType::Error, "The extract file " + run.Path + " was not written: " + why);
}

bool FlushBlock(tExtractRun& run) {
  if (run.Block.empty()) return true;
  const platform::tIoResult r = run.Output.Append(run.Block.data(), run.Block.size());
  run.Block.clear();
  if (!r.Ok()) Fail(run, r.Text());
  return r.Ok();
}

// Appends the record in the buffer (CR LF in its last two bytes) behind the
// records before it, then takes the record back as written: its values are
// decoded from it, as a reader of the file would see them.
bool AppendRecord(tExtractRun& run) {
  tXtrClass& x = run.Xtr;
  x.RecordBuffer[x.RecordLength - 2] = '\r';
  x.RecordBuffer[x.RecordLength - 1] = '\n';
  run.Block.append(x.RecordBuffer, 0, x.RecordLength);
  ++x.RecordCount;
  x.CurrentRecord = x.RecordCount;
  x.DecodeValues();
  return run.Block.size() < kWriteBlock || FlushBlock(run);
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

// The insured record's values (a group without one gets empty values).
void MapTXInsured(tXtrClass& x, bool present) {
  static const tSOAT2Fields kNoInsured{};
  const tSOAT2Fields& t2 = present ? SOATX.T2->Data : kNoInsured;
  tXtrCalculatedType& v = x.V;
  v.PolicyKey = Cut(t2.PolicyNumber, 25);
  v.KeyParts.KeyByte13 = t2.KeySuffix.KeyByte12;
  v.SMxxx_ = t2.SmokerHabit;
  v.Birthdate = t2.Birthdate;
  v.ST = PadRight(t2.PlaceOfResidence, 2);
  v.SEX = t2.Sex;
  v.CL = t2.UnderwritingClass;
  v.OriginCode = t2.AutoFacOblig;
  SetNames(x, t2.Name);
}

// The values of the group's last coverage record (a group without coverage
// records gets empty values, not those of an earlier policy).
void MapTXCoverage(tXtrClass& x, bool present) {
  static const tSOAT3Fields kNoCoverage{};
  const tSOAT3Fields& t3 = present ? SOATX.T3->Data : kNoCoverage;
  tXtrCalculatedType& v = x.V;
  if (present) v.PolicyKey = Cut(t3.PolicyNumber, 25);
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
  v.CU = Cut(SOATX.T1->Data.CurrencyIdentifier, 3);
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

void MapVLInsured(tXtrClass& x, bool present) {
  static const tSOAV2Fields kNoInsured{};
  const tSOAV2Fields& v2 = present ? SOAVL.V2->Data : kNoInsured;
  tXtrCalculatedType& v = x.V;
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
}

void MapVLCoverage(tXtrClass& x, bool present) {
  static const tSOAV3Fields kNoCoverage{};
  const tSOAV3Fields& v3 = present ? SOAVL.V3->Data : kNoCoverage;
  tXtrCalculatedType& v = x.V;
  if (present) v.PolicyKey = Cut(v3.PolicyNumber, 25);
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
  v.CU = Cut(SOAVL.V1->Data.CurrencyIdentifier, 3);
  ZeroPremiums(v);
  if (ExtractOption) {
    v.PRExxxxxO = v3.GrossStandardPremium / 100.0;
    v.OVxxxxxxxPxxxST = v3.GrossStandardPremium / 100.0;
    v.OVxxxxxxxPxxxSU = v3.GrossSubstandardPremium / 100.0;
    v.OVxxxxxxxPxxxFxxxx1 = v3.GrossFlatExtraPremium / 100.0;
  }
  v.ValueKind = 0;
  // Valuation fields straight into the record; texts of the binary form end
  // in zero bytes, which are written as blanks.
  x.PutInteger(v3.ReinsuranceValuationNetPremium, kNetPremiumField);
  x.PutInteger(v3.StandardInterestRate, kInterestRateField);
  if (x.Has(kReserveTableField))
    x.PutBufferBytes(x.Loc(kReserveTableField).Position, PadRight(TrimName(v3.StandardMortalityTable), 8));
  if (x.Has(kValuationMethodField))
    x.PutBufferBytes(x.Loc(kValuationMethodField).Position, PadRight(TrimName(v3.StandardMethodText), 4));
  x.PutAmount(kStandardReserveField, std::trunc(v3.StandardReserve));
}

bool IsTransactionKind() { return SOA.Kind == kSOABinaryTransaction || SOA.Kind == kSOATextTransaction; }

void MapInsured(tXtrClass& x, bool present) {
  ShowProcedureName("XT MapSOAtoXtr");
  MapStatementMonth(x);
  if (IsTransactionKind()) MapTXInsured(x, present);
  if (IsValuationFile()) MapVLInsured(x, present);
}

void MapCoverage(tXtrClass& x, bool present) {
  if (IsTransactionKind()) MapTXCoverage(x, present);
  if (IsValuationFile()) MapVLCoverage(x, present);
}

// Encodes the values, puts the client marks into the encoded record and
// writes it after the records before it; a joint valuation policy of
// system "KWD" is written a second time with the joint marks.
bool WritePolicy(tExtractRun& run, bool jointInsured) {
  tXtrClass& x = run.Xtr;
  x.EncodeValues();
  const bool client = TrimBlanks(SystemCode) == "KWD";
  if (client && x.Has(OriginCodeField)) x.PutBufferBytes(x.Loc(OriginCodeField).Position, "A");
  if (!AppendRecord(run)) return false;
  if (!client || !jointInsured || !x.Has(TextPart1) || !x.Has(J)) return true;
  x.PutBufferBytes(x.Loc(TextPart1).Position + 4u, "J");
  x.PutBufferBytes(x.Loc(J).Position, "J");
  return AppendRecord(run);
}

// ---- The steps of the command -------------------------------------------------------

bool OpenExtractFile(tExtractRun& run) {
  ShowProcedureName("RE10XT OpenExtractFile");
  tXtrClass& x = run.Xtr;
  const std::string folder = platform::JoinPath(CurrDir, CompanyCode);
  const std::string configured = TrimName(CF.Calc.MarkerFileName);
  const std::string named = TrimName(ExtractFileName);
  if (configured.empty() && named.empty()) {
    Tell(platform::MsgType::Error, kNoFileName);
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
  // The layout first: a record length without a section ends the program
  // (message 210 with the length and the extract's name) before anything is
  // asked or created.
  x.RecordLength = static_cast<uint16_t>(ExtractRecordLength);
  if (!x.LoadLayout(false)) ReportError(true, 210, 0, FormatPictureText("ZZZZ", ExtractRecordLength) + "~" + run.Path);
  // The files the command reads are never written over: the statement, the
  // company's set-up file and the layout file (the configured name of a
  // company folder may well be one of them).
  for (const std::string& input : {SetUpFileName(), x.LayoutFileName})
    if (!input.empty()) platform::NoteRunInput(platform::IdentityOf(platform::FindExisting(input)));
  const std::string existing = platform::FindExisting(run.Path);
  if (platform::IsRunInput(platform::IdentityOf(existing))) {
    Fail(run, "it is a file this command reads (the statement, the set-up file or the extract layout)");
    return false;
  }
  if (platform::FileExists(existing)) {
    const platform::Button b = platform::ui().MessageBox(
        platform::MsgType::Warning, platform::btnOK | platform::btnCancel, "",
        "The file <" + run.Path + "> already Exists.  Do you want to overwrite this file?");
    if (b != platform::btnOK) return false;
  }
  const platform::tIoResult begun = run.Output.Begin(run.Path);
  if (!begun.Ok()) {
    Fail(run, begun.Text());
    return false;
  }
  TraceFile(run.Output.File().Handle(), run.Path);
  x.RecordBuffer.assign(kXtrBufferSize, ' ');
  x.RecordCount = x.CurrentRecord = 0;
  x.UpdateAppends = true;
  x.EncodeStatus = false;
  return true;
}

// The statement is read once, record after record, from record 1: a policy
// group is an insured record and the coverage records after it, or a
// coverage record with no insured record before it; the record that ends a
// group starts the next one. Header and trailer records give no extract
// record.
void WriteExtractRecords(tExtractRun& run) {
  tXtrClass& x = run.Xtr;
  const int64_t count = SOA.RecordCount();
  ExtractRecordNumber = 1;
  if (count <= 1) return;
  SOA.Seek(1);
  SOA.ReadNext();
  int64_t inHand = 1;  // the record just read
  auto readNext = [&inHand] {
    SOA.ReadNext();
    ++inHand;
  };
  auto typeInHand = [] { return tSOAClass::RecordTypeOf(OpenCodec().Image); };
  while (inHand < count) {
    const uint8_t type = typeInHand();
    if (type != 2 && type != 3) {
      readNext();
      continue;
    }
    ClearExtractRecord(x);
    const bool insured = type == 2;
    MapInsured(x, insured);
    bool joint = false;
    if (insured && IsValuationFile()) joint = SOAVL.V2->Data.JointIndicator == 'J' || SOAVL.V2->Data.JointIndicator == 'Y';
    if (insured) {
      uint32_t coverages = 0;
      readNext();
      while (inHand < count && typeInHand() == 3) {
        ++coverages;
        readNext();
      }
      MapCoverage(x, coverages > 0);
    } else {
      MapCoverage(x, true);
      readNext();
    }
    if (ExtractValuesHook) ExtractValuesHook(x.V);
    if (!WritePolicy(run, joint)) return;
  }
  ExtractRecordNumber = static_cast<int32_t>(std::min<int64_t>(inHand, INT32_MAX));
}

void ReportExtractDone(tExtractRun& run) {
  if (!FlushBlock(run)) return;
  const platform::tIoResult done = run.Output.Commit();
  if (!done.Ok()) {
    Fail(run, done.Text());
    return;
  }
  Tell(platform::MsgType::Information,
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
  // gives the default length; a missing one is told here, in the box and in
  // the run log alike.
  tCFGClass cfg;
  if (!platform::FileExists(platform::FindExisting(setUpFile))) {
    Tell(platform::MsgType::Error, OperatorMessageText(8002, 0, setUpFile));
    ExtractRecordLength = 100;
    return;
  }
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
