// Reinsurance of a policy from the start, coverage by coverage.
#include "reinsurance/newpolicy.h"

#include <algorithm>
#include <cmath>

#include "core/dates.h"
#include "core/messages.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationpriors.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/insuredpolicies.h"
#include "reinsurance/originalre.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

namespace {

// ChangeFlags positions the path reads and sets.
constexpr size_t kAllocatedFlag = 9;
constexpr size_t kCededTotalFlag = 19;
constexpr size_t kTypeChangeFlag = 26;
constexpr size_t kRebuildFlag = 34;
constexpr int kAFBit = 13;
constexpr size_t kEffectiveDateSwitch = 1;

const tFlagGroup& XtrStatus() { return Xtr.V.StatusRecord; }
bool ActionIs(char c) { return CurrentExtract().ActionDefined && CurrentExtract().ActionLetter == c; }
bool ActionMNS() { return StatusCheck.XtrCodeIsMNS(); }
bool ActionMNSOrRebuild() { return StatusCheck.XtrCodeIsMNSOrRebuild(); }
bool PolicyNotInforce() { return InHand().PolicyState.NotInforce != 0; }
bool Flag(size_t position) { return InHand().ChangeFlags.Flags[position] != 0; }
std::string Pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// The extract records of the same policy and policy date after the one in
// hand; the extract is put back as it was.
std::vector<std::pair<int32_t, int32_t>> ReadExtractAhead() {
  std::vector<std::pair<int32_t, int32_t>> out;
  if (!Xtr.IsOpen()) return out;
  const int32_t saved = Xtr.CurrentRecord;
  const std::string buffer = Xtr.RecordBuffer;
  const tXtrCalculatedType values = Xtr.V;
  while (Xtr.CurrentRecord < Xtr.RecordCount) {
    if (!Xtr.ReadRecord() || Xtr.IsHeaderOrTrailer()) break;
    if (Xtr.V.PolicyKey != values.PolicyKey || Xtr.V.POxxxxD != values.POxxxxD) break;
    out.emplace_back(Xtr.V.FaceAmount, Xtr.V.FaceAmount);
  }
  Xtr.SeekRecord(saved);
  Xtr.RecordBuffer = buffer;
  Xtr.V = values;
  return out;
}

// The cessions of the coverage in hand and of the coverages before it on
// the PO record in hand, and the insured's other policy sequences.
tLifeCession LifeCessionOf(tREDecodedValues& v) {
  tLifeCession c;
  c.TreatyKey = RETreatyKey(v);
  c.Reinsurer = Pad(REReinsurer(v), 2);
  tTreatyImage treaty;
  c.TreatyName = TY.FindAndReadRecord(c.TreatyKey, treaty) ? treaty.Name() : std::string();
  c.TypeLetter = RECessionType(v);
  c.Inforce = StatusCheck.IsInforceStatus(v.Status);
  c.Recapture = StatusCheck.IsRecaptureKindStatus(v.Status);
  c.FirstCession = REFirstCessionFlag(v);
  return c;
}

tLifeView InMemoryLifeView() {
  auto& policy = InHand();
  tLifeView view;
  if (!PO.Current) return view;
  for (tRINode* ri = PO.Current->Coverages; ri; ri = ri->Next) {
    if (ri == RI.Current) {
      for (tRENode* re = ri->Cessions; re; re = re->Next)
        if (re != SelectionInHand().NewPolicyWork.LastWritten && re->KeyText != RE.Working.KeyText)
          view.Current.push_back(LifeCessionOf(re->Values));
      break;
    }
    std::vector<tLifeCession> earlier;
    for (tRENode* re = ri->Cessions; re; re = re->Next) earlier.push_back(LifeCessionOf(re->Values));
    view.Earlier.push_back(std::move(earlier));
  }
  AddInsuredSequences(policy, view);
  return view;
}

// The coverage in hand's cessions in their list order with the working
// cession at its place (appended when it is not in the list yet), the
// earlier coverages of the PO record in hand and the insured's other policy
// sequences.
tLifeView WorkingCessionLifeView() {
  auto& policy = InHand();
  tLifeView view;
  AddInsuredSequences(policy, view);
  bool placed = false;
  if (PO.Current) {
    for (tRINode* ri = PO.Current->Coverages; ri; ri = ri->Next) {
      if (ri == RI.Current) {
        for (tRENode* re = ri->Cessions; re; re = re->Next) {
          if (!placed && re->KeyText == RE.Working.KeyText) {
            view.Working = view.Current.size();
            view.Current.push_back(LifeCessionOf(RE.Working.Values));
            placed = true;
          } else {
            view.Current.push_back(LifeCessionOf(re->Values));
          }
        }
        break;
      }
      std::vector<tLifeCession> earlier;
      for (tRENode* re = ri->Cessions; re; re = re->Next) earlier.push_back(LifeCessionOf(re->Values));
      view.Earlier.push_back(std::move(earlier));
    }
  }
  if (!placed) {
    view.Working = view.Current.size();
    view.Current.push_back(LifeCessionOf(RE.Working.Values));
  }
  return view;
}

char TreatyPremiumLetter(const tTYPRecord& node) {
  return static_cast<char>(node.Treaty.Bytes[kTYImagePremiumMode]);
}

}  // namespace

void FindOtherCessionsOfWorkingCession(bool followLater) {
  auto& allocation = AllocationInHand();
  tSelectionState& s = SelectionInHand();
  tREDecodedValues& v = RE.Working.Values;
  tLifeView view = s.LifeViewOfInsured ? s.LifeViewOfInsured() : WorkingCessionLifeView();
  if (s.LifeViewOfInsured) {
    view.Working = view.Current.size();
    view.Current.push_back(LifeCessionOf(v));
  }
  view.TransactionCode = InHand().CurrentTrxCode;
  view.LifeFlag = followLater;
  FindOtherCessionsOnLife(allocation, view, followLater);
  REFirstCessionFlag(v) = view.Current[view.Working].FirstCession;
}

std::string CoverageName() {
  if (!InHand().Rider) return "no coverage";
  std::string plan = InHand().Rider->PlanCode;
  while (!plan.empty() && plan.back() == ' ') plan.pop_back();
  return "coverage " + plan + " rider " + std::to_string(InHand().Rider->RiderNumber);
}

// A message text of the new policy's allocation: the plan (RI key) first,
// the insured's name last.
std::string PlanNote(const std::string& text) {
  return "plan:" + Pad(AllocationInHand().AllocationInput.RIKey, 10) + " " + text + " " + AllocationInHand().AllocationInput.InsuredName.substr(0, 20);
}

// ---- Amount to cede ------------------------------------------------------------------------

void SetAmountToCede() {
  auto& policy = InHand();
  tSelectionState& s = SelectionInHand();
  if (!InHand().Rider) return;
  const tAllocationInput& x = AllocationInHand().AllocationInput;
  AllocationInHand().AmountToCede = InHand().Rider->Face;
  if (x.ExtractFace < x.TotalFace &&
      (BaseCoverageInHand(policy) || InHand().Rider->Plan.Byte(nppos::kPlanTotalFace) != 0))
    AllocationInHand().AmountToCede = x.TotalFace;
  if (InHand().Rider->Face == 0 &&
      (InHand().Rider->Plan.Byte(nppos::kPlanDefault1) != 0 || InHand().Rider->Plan.Byte(nppos::kPlanDefault2) != 0))
    AllocationInHand().AmountToCede = InHand().LastTrx.DefaultAmount;
  if (TraceObject.IsEnabled) EngineTrace(20206, 1, tMessageAbout::RiderSlot, Amount("BBB,BBB,BBB", AllocationInHand().AmountToCede));
  const bool baseRatios = s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyBaseRatios] != 0;
  const bool overrideFirst = AllocationInHand().MO0 && AllocationInHand().MO0->TypeLetter() == 'O';
  if (!baseRatios || !IsCodeARecord(RunInputs().XtrEngine) || overrideFirst) return;
  AddFurtherCoverages(s.ReadAheadCoverages ? s.ReadAheadCoverages() : ReadExtractAhead());
}

void AddFurtherCoverages(const std::vector<std::pair<int32_t, int32_t>>& records) {
  if (!InHand().Rider) return;
  const bool counts =
      InHand().Rider->Plan.Byte(nppos::kPlanAheadOn) != 0 && InHand().Rider->Plan.Byte(nppos::kPlanAheadOff) == 0;
  for (const auto& [face, total] : records) {
    if (counts) {
      // Each further record counts once, by the larger of its two faces.
      AllocationInHand().AmountToCede = ToInt32(static_cast<int64_t>(AllocationInHand().AmountToCede) + std::max(face, total),
                             "SetAmountToCede " + CoverageName());
      EngineTrace(20215, 1, tMessageAbout::RiderSlot, FormatPictureText("%11.0n", face));
    } else {
      EngineTrace(20217, 1, tMessageAbout::RiderSlot, FormatPictureText("%11.0n", face));
    }
  }
}

// ---- The cession's share -------------------------------------------------------------------

int64_t SetREShare(int32_t amount, bool flag) {
  tSelectionState& s = SelectionInHand();
  tREDecodedValues& v = RE.Working.Values;
  const tAllocationInput& x = AllocationInHand().AllocationInput;
  const std::string what = "SetREShare " + CoverageName() + ": amount to cede";
  const bool byRatio =
      x.ExtractFace < x.TotalFace || (s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyRatio] != 0) || flag ||
      (s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyBaseRatios] != 0 && IsCodeARecord(RunInputs().XtrEngine)) ||
      (InHand().Rider && InHand().Rider->Plan.Byte(nppos::kPlanRatio) != 0);
  // Nothing is formed from an amount to cede of 0: the policy fails.
  const double ratio = Divide(static_cast<double>(amount), static_cast<double>(AllocationInHand().AmountToCede), what);
  const int32_t aar = InHand().Rider ? InHand().Rider->AmtAtRisk : 0;
  REAmountAtRisk(v) = ToInt32(static_cast<double>(amount) * aar / AllocationInHand().AmountToCede, what);
  if (!byRatio) {
    v.RatioSwitch = 0;
    v.CededRatio = 0;
    return amount;
  }
  v.RatioSwitch = 1;
  v.CededRatio = ratio;
  const double parts = RoundHalfEven(ratio * kRatioParts);
  if (!std::isfinite(parts) || parts < 0 || parts > 2147483647.0)
    throw tEngineRangeError(what + ": ratio " + std::to_string(ratio) + " does not fit");
  return kByRatioBase + static_cast<int64_t>(parts);
}

void StoreCededField(tREDecodedValues& v, int64_t field, int32_t coverageFace) {
  if (field >= kByRatioBase) {
    v.RatioSwitch = 1;
    v.CededRatio = static_cast<double>(field - kByRatioBase) / kRatioParts;
  } else {
    v.RatioSwitch = 0;
    v.CededRatio = 0;
    v.CededAmount = field;
  }
  v.CededAmount = RECededAmount(v, coverageFace);
}

// ---- The cession's values ------------------------------------------------------------------

void InitializeREVariables() {
  tREDecodedValues& v = RE.Working.Values;
  v.Status = RI.Working.Values.Status;
  v.Number32 = v.Number36 = 0;
  v.Byte40 = 0;
  v.Value60 = 0;
  v.Flag60 = 0;
  v.Date43 = POIssueDate(PO.Working.Values);
}

void SetOriginalAArs() {
  auto& policy = InHand();
  tREDecodedValues& v = RE.Working.Values;
  const bool fromPrior = Flag(kRebuildFlag) || Flag(kCededTotalFlag) || InHand().LastTrx.Code == "OF";
  if (fromPrior && InHand().OriginalREList && AllocationInHand().OriginalRE.FindRE(policy, v) &&
      AllocationInHand().OriginalRE.Tail) {
    v.Number36 = AllocationInHand().OriginalRE.Tail->PriorCeded;
    return;
  }
  v.Number36 = REAmountAtRisk(v);
}

void SetRECessionType() {
  auto& allocation = AllocationInHand();
  tSelectionState& s = SelectionInHand();
  if (!s.Typ) return;
  tREDecodedValues& v = RE.Working.Values;
  const char extract = AllocationInHand().AllocationInput.CessionType;
  char nodeLetter = static_cast<char>(s.Typ->Treaty.Bytes[typos::kCessionLetter]);
  if (s.Typ->Key().compare(0, 9, "No TY Key") == 0 && s.Typ->Next)
    nodeLetter = static_cast<char>(s.Typ->Next->Treaty.Bytes[typos::kCessionLetter]);
  char base = extract;
  if (base == ' ' || base == 0) base = nodeLetter;
  char type;
  bool listed = false;  // a node of the candidate list (its working fields exist)
  for (const tTYPRecord* n = s.Typ0; n && !listed; n = n->Next) listed = n == s.Typ;
  if (extract == ' ' || extract == 0 || s.NewPolicyOptions.TreatyFixesType ||
      (listed && Work(allocation, *s.Typ).TookTypeLetter)) {
    type = nodeLetter;
  } else {
    type = extract;
    if (s.NewPolicyExtract.SecondCessionType != ' ' && s.NewPolicyExtract.SecondCessionType != 0)
      base = s.NewPolicyExtract.SecondCessionType;
  }
  if (!PolicyNotInforce() && ActionIs('*') && InHand().OriginalREList) {
    const tOriginalRE* node = InHand().OriginalREList->Next ? InHand().OriginalREList->Next : InHand().OriginalREList;
    type = node->CessionLetter;
    s.Typ->Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(type);
  }
  RECessionType(v) = type;
  REBaseType(v) = base;
  if (type != 'R') {
    AllocationInHand().AllocationInput.CessionType = type;
    s.SelectionExtract.CessionType = type;
  }
}

void SetREVars() {
  auto& allocation = AllocationInHand();
  if (!SelectionInHand().Typ) return;
  tREDecodedValues& v = RE.Working.Values;
  InitializeREVariables();
  v.Key.PolicyNumber = PO.Working.Values.Key.PolicyNumber;
  v.Key.KeySuffix = PO.Working.Values.Key.KeySuffix;
  v.Key.RiderNumber = RI.Working.Values.Key.RiderNumber;
  v.Key.CessionNumber = SelectionInHand().NewPolicyWork.CessionCounter;
  RE.Working.KeyText = RE.KeyText(v.Key.PolicyNumber, v.Key.KeySuffix, v.Key.RiderNumber, v.Key.CessionNumber);
  v.TreatyKey = Pad(SelectionInHand().Typ->Key(), 9) + " ";
  RETreatyFlag1(v) =
      (SelectionInHand().Typ->Treaty.Bytes[nppos::kTreatyFlag1] != 0 || (SelectionInHand().Typ->Flags & 0x80)) ? 1 : 0;
  RETreatyFlag2(v) =
      (SelectionInHand().Typ->Treaty.Bytes[nppos::kTreatyFlag2] != 0 || (SelectionInHand().Typ->Flags & 0x40)) ? 1 : 0;
  REFirstCessionFlag(v) = PolicyNotInforce() ? 0 : 1;
  REPlanFlag(v) = (InHand().Rider && InHand().Rider->Plan.Byte(nppos::kPlanREFlag) != 0) ? 1 : 0;
  // The cession's reinsurer, treaty and type letter are in place before the
  // search for the same cession on the life compares them.
  REReinsurer(v) = Pad(SelectionInHand().Typ->Reinsurer(), 2);
  SetRECessionType();
  if (SelectionInHand().Typ->Flags & 0x01) {
    tLifeView view = SelectionInHand().LifeViewOfInsured ? SelectionInHand().LifeViewOfInsured() : InMemoryLifeView();
    tLifeCession working = LifeCessionOf(v);
    working.TreatyName = SelectionInHand().Typ->Treaty.Name();
    working.FirstCession = REFirstCessionFlag(v);
    view.Current.push_back(working);
    view.Working = view.Current.size() - 1;
    view.TransactionCode = InHand().CurrentTrxCode;
    view.LifeFlag = POFurtherInsured(PO.Working.Values);
    FindOtherCessionsOnLife(allocation, view, InHand().CurrentTrxCode == "NB" && view.LifeFlag);
    REFirstCessionFlag(v) = view.Current[view.Working].FirstCession;
  }
  const char letter = TreatyPremiumLetter(*SelectionInHand().Typ);
  REPremiumKind(v) = letter == 'C' ? 1 : letter == 'Y' ? 0 : 3;
  v.Text63 = Pad(SelectionInHand().NewPolicyExtract.Description, 25);
  SetOriginalAArs();
}

void SetREPaidToDate(bool flag) {
  tSelectionState& s = SelectionInHand();
  tREDecodedValues& v = RE.Working.Values;
  const tFlagGroup& xs = XtrStatus();
  const int32_t policyDate = Xtr.V.POxxxxD;
  const int32_t initial = CompanySetUp.InitialDate;
  int32_t date = policyDate;
  bool tookChange = false;
  if (s.NewPolicyOptions.ChangeDateForDeathClaims && StatusCheck.IsStatus71to72or82to83(xs)) {
    date = InHand().ChangeDate;
    tookChange = true;
  }
  bool moved = false;
  if (initial > 0 && date < initial) {
    // Whole years in the yyyymmdd form: a 29 February may land in a year
    // without one and is kept so; the date helpers read it as the 28th.
    date += (initial - date) / 10000 * 10000;
    moved = true;
    if (s.Typ && TreatyPremiumLetter(*s.Typ) == 'M') {
      while (date < initial) date = AddMonths(date, 1);
      date = AddMonths(date, -1);
    }
  }
  if (Flag(kCededTotalFlag)) date = InHand().ChangeDate;
  const bool toChange = flag ||
                        (Engine().RunOptions.Rebuild && xs[0] > 1 && policyDate < InHand().ChangeDate &&
                         !StatusCheck.IsStatus71to72or82to83(xs)) ||
                        StatusCheck.IsStatus81to83(xs) || StatusCheck.IsStatus21(xs) ||
                        (ActionMNS() && date < InHand().ChangeDate) || InHand().NextTrxCode == "PC";
  if (toChange && InHand().ChangeDate >= policyDate && InHand().ChangeDate > initial) date = InHand().ChangeDate;
  if (ActionIs('S') && InHand().ChangeDate < initial) date = initial;
  if (s.NewPolicyExtract.SecondInsuredRecord && s.NewPolicyExtract.SecondInsuredDate >= policyDate)
    date = s.NewPolicyExtract.SecondInsuredDate - 10000;
  if (s.NewPolicyWork.CessionCounter == 1 && StatusCheck.IsStatus71to72or82to83(xs) &&
      !StatusCheck.IsStatus81to83(xs) && date == InHand().ChangeDate && date > policyDate)
    EngineMessage(
        'E', 2, 328, 0, tMessageAbout::Rider,
        PlanNote(" PolicyDate:" + DateToText(policyDate, 4) + " ChangeDate:" + DateToText(InHand().ChangeDate, 4)),
        kMessageTraced | kMessageUntilFailed);
  if (moved && tookChange && !InHand().PolicyState.PaidToDateSet) {
    InHand().PolicyState.PaidToDateSet = 1;
    EngineMessage(
        'E', 2, 329, 0, tMessageAbout::Rider,
        PlanNote(" PolicyDate:" + DateToText(policyDate, 2) + " ChangeDate:" + DateToText(InHand().ChangeDate, 2) +
                 " InitialDate:" + DateToText(initial, 2) + " RE.PaidToDate:" + DateToText(date, 2)),
        kMessageTraced | kMessageUntilFailed);
  }
  s.NewPolicyWork.PaidToMovedToChange = tookChange;
  REPaidToDate(v) = date;
}

// ---- One cession -----------------------------------------------------------------------------

namespace {

// The cession of the node in hand (Typ) with its CededFace; `byRatio` asks
// for a cession by ratio whatever the treaty says. `paidTo`, when above 0,
// is the paid-to date of a cession of a policy in force (else the change
// date).
void WriteCessionOfNode(bool byRatio, int32_t paidTo = 0) {
  auto& t = TransactionsInHand();
  tREDecodedValues& v = RE.Working.Values;
  const std::string name = CoverageName();
  // The counter is a byte of the cession's key: a 256th cession fails the policy.
  SelectionInHand().NewPolicyWork.CessionCounter =
      IncrementByte(SelectionInHand().NewPolicyWork.CessionCounter, "the cession counter of " + name);
  // The cession's record: the one of this counter when the coverage has it,
  // else a new one in the coverage's list.
  const tKeySuffix suffix = PO.Working.Values.Key.KeySuffix;
  const std::string policy = PO.Working.Values.Key.PolicyNumber;
  const uint8_t riderNumber = RI.Working.Values.Key.RiderNumber;
  RE.FindOrReadRecord(policy, suffix, riderNumber, SelectionInHand().NewPolicyWork.CessionCounter, true);
  if (RE.Working.Image.size() < kRERecordLength) RE.Working.Image.resize(kRERecordLength, '\0');
  v.Key.PolicyNumber = policy;
  v.Key.KeySuffix = suffix;
  v.Key.RiderNumber = riderNumber;
  v.Key.CessionNumber = SelectionInHand().NewPolicyWork.CessionCounter;
  const int64_t field = SetREShare(SelectionInHand().Typ->CededFace, byRatio);
  if (TraceObject.IsEnabled)
    EngineTrace(20205, 1, tMessageAbout::RiderSlot,
                SelectionInHand().Typ->Key() + " " + Amount("BBB,BBB,BBB", SelectionInHand().Typ->CededFace));
  if (PolicyNotInforce())
    SetREPaidToDate(SelectionInHand().NewPolicyWork.PaidToFlag);
  else
    REPaidToDate(v) = paidTo > 0 ? paidTo : InHand().ChangeDate;
  SetREVars();
  StoreCededField(v, field, RIFace(RI.Working.Values));

  if (!SelectionInHand().NewPolicyWork.NewPolicy) {
    tOriginalRE* prior = (InHand().OriginalREList && AllocationInHand().OriginalRE.FindRE(InHand(), v))
                             ? AllocationInHand().OriginalRE.Tail
                             : nullptr;
    if (prior && StatusCheck.IsRecaptureKindStatus(prior->Status) && !ActionMNSOrRebuild()) {
      v.Status = prior->Status;
      EngineMessage('E', 2, 353, 0, tMessageAbout::Rider,
                    PlanNote(REReinsurer(v) + ":" + SelectionInHand().Typ->Key() +
                             " Status=" + std::to_string(v.Status[0]) + "/" + std::to_string(v.Status[1]) +
                             " CededFace=" + FormatPictureText("%0.0n", SelectionInHand().Typ->CededFace)),
                    kMessageTraced | kMessageUntilFailed);
    }
    const char newType = RECessionType(v);
    if (prior && !SelectionInHand().NewPolicyWork.Repeat && prior->CessionLetter != newType &&
        SelectionInHand().Typ->CededFace > 0 && !ActionIs('R') &&
        !(REReinsurer(v) == CedingCode() && prior->CessionLetter == 'R')) {
      EngineMessage('M', 0, 1004, 0, tMessageAbout::RiderSlot,
                    std::string(1, prior->CessionLetter) + " to " + std::string(1, newType) + " for " + REReinsurer(v));
      RE.EncodeRecord(true);
      if (IsTypeFLORS(prior->CessionLetter) != IsTypeFLORS(newType)) {
        InHand().PolicyState.MorePremiumPieces = 1;
        const int year = static_cast<int>((REPaidToDate(v) - POPolicyDate(PO.Working.Values)) / 10000);
        WriteSingleTransaction(t, year, "AF", "CH", prior->Ceded, true, true, true);
        prior->CessionLetter = newType;
        prior->Ceded = static_cast<int32_t>(v.CededAmount);
        prior->PriorCeded = REAmountAtRisk(v);
        InHand().ChangeFlags.Flags[kTypeChangeFlag] = 1;
        ChangeMask |= int64_t{1} << kAFBit;
        InHand().PolicyState.MorePremiumPieces = 0;
        InHand().TrxSwitches[kEffectiveDateSwitch] = 0;
      }
    } else if (!prior && InHand().OriginalREList && REPaidToDate(v) > POPolicyDate(PO.Working.Values) &&
               Flag(kTypeChangeFlag)) {
      RE.EncodeRecord(true);
      InHand().PolicyState.MorePremiumPieces = 1;
      const int year = static_cast<int>((REPaidToDate(v) - POPolicyDate(PO.Working.Values)) / 10000);
      WriteSingleTransaction(t, year, "NB", "NB", ToInt32(v.CededAmount, "the ceded amount of " + name), true, true,
                             true);
      InHand().PolicyState.MorePremiumPieces = 0;
      InHand().TrxSwitches[kEffectiveDateSwitch] = 0;
    }
  }

  AllocationInHand().AmountPlaced =
      ToInt32(static_cast<int64_t>(AllocationInHand().AmountPlaced) + SelectionInHand().Typ->CededFace, "the amount placed of " + name);
  RE.EncodeRecord(true);
  SelectionInHand().NewPolicyWork.LastWritten = RE.Current;
  tRENode* next = RE.Current ? RE.Current->Next : nullptr;
  if (next && StatusCheck.IsInforceStatus(next->Values.Status) &&
      RECessionType(next->Values) != RECessionType(v))
    EngineMessage('E', 2, 738, 0, tMessageAbout::Rider,
                  PlanNote(Pad(AllocationInHand().AllocationInput.RIKey, 10) + RETreatyKey(next->Values) + "=" +
                           std::string(1, RECessionType(next->Values)) + ";" + SelectionInHand().Typ->Key() + "=" +
                           std::string(1, RECessionType(v))),
                  kMessageTraced | kMessageUntilFailed);
  if (RE.Current) RE.Current = RE.Current->Next;
  ++SelectionInHand().NewPolicyWork.CessionsWritten;
  if (SelectionInHand().NewPolicyWork.CessionsWritten > 200)
    EngineMessage('E', 3, 117, 0, tMessageAbout::Rider,
                  PlanNote(std::to_string(SelectionInHand().NewPolicyWork.CessionsWritten)),
                  kMessageTraced | kMessageUntilFailed);
}

// A cession the specified amounts, the company's retention or a face
// increase place (kinds 'S', 'R', 'M', 'I'); what they add to AmountPlaced
// they count themselves.
void WriteCession(char kind, const tTYPRecord* node, const tExistingCession& c) {
  tTYPRecord* saved = SelectionInHand().Typ;
  const int32_t placed = AllocationInHand().AmountPlaced;
  tTYPRecord missing;  // a reinsurer without a treaty
  tTYPRecord* target = const_cast<tTYPRecord*>(node);
  if (kind == 'M' || !target) {
    missing.Treaty.SetText(kTYImageKey, c.TreatyKey, kTreatyKeyLength);
    missing.Treaty.SetText(typos::kReinsurer, c.Reinsurer, 2);
    missing.Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(c.TypeLetter);
    target = &missing;
  }
  const int32_t face = target->CededFace;
  target->CededFace = c.CededAmount;
  SelectionInHand().Typ = target;
  const uint8_t counter = SelectionInHand().NewPolicyWork.CessionCounter;
  if (kind == 'I' && c.Counter > 0)
    SelectionInHand().NewPolicyWork.CessionCounter = static_cast<uint8_t>(c.Counter - 1);
  // A face increase leaves the premiums where the reversal left them: a
  // cession the coverage has keeps its paid-to date, a new one takes the
  // base coverage's first cession's, so the catch-up charges the new
  // amounts from there.
  int32_t paidTo = 0;
  if (kind == 'I') {
    for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n && paidTo == 0; n = n->Next)
      if (n->Values.Key.CessionNumber == c.Counter) paidTo = REPaidToDate(n->Values);
    tRINode* base = PO.Head ? PO.Head->Coverages : nullptr;
    if (paidTo == 0 && base && base->Cessions) paidTo = REPaidToDate(base->Cessions->Values);
  }
  try {
    WriteCessionOfNode(c.ByRatio, paidTo);
  } catch (...) {
    target->CededFace = face;
    SelectionInHand().Typ = saved;
    throw;
  }
  if (kind == 'I')
    SelectionInHand().NewPolicyWork.CessionCounter = std::max(counter, SelectionInHand().NewPolicyWork.CessionCounter);
  target->CededFace = face;
  SelectionInHand().Typ = saved;
  AllocationInHand().AmountPlaced = placed;
}

}  // namespace

void SetReinsurerAmounts() {
  if (!SelectionInHand().Typ || SelectionInHand().Typ->CededFace <= 0) return;
  WriteCessionOfNode(false);
}

// ---- After the cessions ----------------------------------------------------------------------

void CloseRemainingCessions() {
  tRENode* from = SelectionInHand().NewPolicyWork.LastWritten ? SelectionInHand().NewPolicyWork.LastWritten->Next
                                             : (RI.Current ? RI.Current->Cessions : nullptr);
  const tFlagGroup& xs = XtrStatus();
  for (tRENode* n = from; n; n = n->Next) {
    RE.LoadRecord(n);
    tREDecodedValues& v = RE.Working.Values;
    if (xs[0] == 0) {
      const bool mnsStar = StatusCheck.XtrCodeIsMNSOrStar();
      MakeStatus(v.Status, mnsStar ? 2 : 91);
    } else {
      v.Status = PO.Working.Values.Status;
      v.Status[0] = static_cast<uint8_t>(v.Status[0] | 0x80);
    }
    REPaidToDate(v) = InHand().ChangeDate;
    RE.EncodeRecord(false);
  }
}

void FinishRiderAllocation() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  DisposeAllocation(policy, allocation);
  DisposeMOPointers(allocation);
  if (InHand().CurrentTrx.Reason == "NB") AllocationInHand().OriginalRE.DisposePointers(policy, InHand().Rider);
  if (InHand().PendingTrxCode == "AF") InHand().PendingTrxCode = "CC";
}

void ClearCessionAmounts() {
  AllocationInHand().AmountPlaced = 0;
  SelectionInHand().NewPolicyWork.CessionsWritten = 0;
  SelectionInHand().NewPolicyWork.LastWritten = nullptr;
}

bool LimitWaiverRequested() {
  return SelectionInHand().NewPolicyOptions.WaiverOfPremium && InHand().Rider &&
         InHand().Rider->Plan.Byte(nppos::kPlanTotalFace) == 0 &&
         SelectionInHand().NewPolicyExtract.WaiverAnswer == 'Y' && !InHand().Rider->WaiverLimit;
}

bool RidersFollowSpecified() {
  return InHand().Rider && InHand().Rider->RiderNumber != 0 && AllocationInHand().AllocationOptions.FollowSpecified;
}

bool RiderUsesOwnSpecified() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  tSelectionState& s = SelectionInHand();
  const tAllocationInput& x = AllocationInHand().AllocationInput;
  if (AllocationInHand().MO0) {
    if (AllocationInHand().MO0->Reinsurer() == CedingCode() && !(s.Typ0 && IsOwnTreaty(*s.Typ0)))
      AddRetentionTYP(policy, allocation, s);
    if ((s.Typ && FindMONodeForTreaty(allocation, *s.Typ)) || AllocationInHand().MO0->TypeLetter() == 'O') return false;
  }
  bool w;
  if (!BaseCoverageInHand(policy))
    w = MOHeadMarked(allocation);
  else
    w = x.SpecifiedReinsurer != "  " && !ActionIs('X') &&
        static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount > 0;
  if (InHand().Rider && InHand().Rider->InsuredNumber != 0 &&
      static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount > 0)
    w = true;
  if (AllocationInHand().MO0 && AllocationInHand().MO0->SourceLetter == 'X') w = true;
  return RidersFollowSpecified() || w;
}

void FollowBaseCessions() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& selection = SelectionInHand();
  if (!InHand().BasePolicy || InHand().Rider == InHand().BasePolicy || !PO.Current || !PO.Current->Coverages) return;
  if (AllocationInHand().MO0 && AllocationInHand().MO0->TypeLetter() == 'O' && RunInputs().Rns.Used) return;
  tRINode* base = PO.Current->Coverages;
  if (!base->Cessions) return;
  struct tShare {
    std::string Reinsurer;
    int64_t Amount = 0;
    double Ratio = 0;
  };
  std::vector<tShare> shares;  // ascending by reinsurer code, one per reinsurer
  const int32_t baseFace = RIFace(base->Values);
  for (tRENode* c = base->Cessions; c; c = c->Next) {
    const std::string code = Pad(REReinsurer(c->Values), 2);
    auto it = std::lower_bound(shares.begin(), shares.end(), code,
                               [](const tShare& s, const std::string& k) { return s.Reinsurer < k; });
    if (it == shares.end() || it->Reinsurer != code) it = shares.insert(it, tShare{code, 0, 0});
    it->Amount += RECededAmount(c->Values, baseFace);
    it->Ratio += CededRatio(c->Values);
  }
  const bool firstByRatio = base->Cessions->Values.RatioSwitch != 0;
  int64_t sum = 0;
  for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) {
    const std::string code = n->Reinsurer();
    auto it = std::find_if(shares.begin(), shares.end(), [&](const tShare& s) { return s.Reinsurer == code; });
    if (it == shares.end())
      n->CededFace = 0;
    else if (firstByRatio)
      n->CededFace =
          ToInt32(static_cast<double>(InHand().Rider->Face) * it->Ratio, "FollowBaseCessions " + CoverageName());
    else
      n->CededFace = ToInt32(it->Amount, "FollowBaseCessions " + CoverageName());
    sum += n->CededFace;
  }
  if (firstByRatio) {
    AllocationInHand().AmountPlaced = ToInt32(sum, "FollowBaseCessions " + CoverageName());
    if (SelectionInHand().Typ0) SelectionInHand().Typ0->Treaty.Bytes[nppos::kTreatyRatio] = 1;
    FinishAllocation(policy, allocation, selection, SelectionInHand().NewPolicyWork.Repeat);
  }
}

// ---- Selection -------------------------------------------------------------------------------

namespace vtRE01NP {
int SelectTreatiesForRider(bool increase, bool second) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& selection = SelectionInHand();
  DisposeMOPointers(allocation);
  SelectionInHand().SelectionParameters = tSelectionParameters{};
  SelectionInHand().SelectionParameters.TableLetter = TableRatingLetter();
  uint8_t age = InHand().Rider ? InHand().Rider->IssueAge : 0;
  if (Xtr.V.IssueAge) age = Xtr.V.IssueAge;
  SelectionInHand().SelectionParameters.Age = age;
  const tFlagGroup& xs = XtrStatus();
  int32_t date = InHand().ChangeDate;
  if ((PolicyNotInforce() && xs[0] == 1) || ActionMNSOrRebuild() || Engine().RunOptions.Rebuild ||
      StatusCheck.IsStatus72or82(xs)) {
    date = POIssueDate(PO.Working.Values);
  } else if (InHand().PolicyState.FaceNotRaised || InHand().NextTrxCode == "PC" || increase ||
             StatusSubCheck.IsSubStatusP() || StatusCheck.IsStatus21(xs)) {
    date = Xtr.V.POxxxxD;
  }
  if ((PolicyNotInforce() || Engine().RunOptions.Rebuild) && StatusCheck.IsStatus71or83(xs))
    date = Xtr.V.ConversionOrigDate;
  AllocationInHand().AmountToCede = 0;
  // An increase of a coverage in force counts the coverage's own cessions as
  // already placed on the life (priors), so that the retention and the
  // treaties' capacity they use are not given out a second time.
  if (RunInputs().Rns.IsOpen || (increase && second))
    RunInputs().Rns.LoadMOList(policy, allocation, selection, PO.Working.Values.Key.PolicyNumber,
                               PO.Working.Values.Key.KeySuffix, second, false,
                               InHand().Rider ? InHand().Rider->TrailerCode : '0');
  const char alpha = static_cast<char>(std::toupper(static_cast<unsigned char>(PO.Working.Values.ClassLetter)));
  AllocationInHand().FirstSelection.Date = date;
  AllocationInHand().FirstSelection.Age = age;
  AllocationInHand().FirstSelection.Alpha = alpha;
  AllocationInHand().FirstSelection.Prefix = InHand().Rider ? Pad(InHand().Rider->PlanCode, 3) : std::string("   ");
  AllocationInHand().FirstSelection.TableLetter = SelectionInHand().SelectionParameters.TableLetter;
  AllocationInHand().FirstSelection.CessionType = AllocationInHand().AllocationInput.CessionType;
  AllocationInHand().FirstSelection.Currency = Pad(Xtr.V.CU, 3);
  AllocationInHand().FirstSelection.Residence = Pad(SelectionInHand().SelectionExtract.Residence, 2);
  tTYPRecord* head = nullptr;
  SelectionInHand().NoTreatyFlag = false;
  SelectTreaties(date, age, alpha, AllocationInHand().FirstSelection.Prefix, SelectionInHand().SelectionParameters.TableLetter,
                 AllocationInHand().AllocationInput.CessionType, ' ', AllocationInHand().FirstSelection.Currency, AllocationInHand().FirstSelection.Residence, head);
  SetAmountToCede();
  return (SelectionInHand().NoTreatyFlag || InHand().PolicyErrorLevel > 2) ? 1 : 0;
}
}  // namespace vtRE01NP

void ConnectNewPolicy() {
  AllocationInHand().SelectTreatiesForRider = vtRE01NP::SelectTreatiesForRider;
  AllocationInHand().CessionWriter = WriteCession;
}

// ---- A coverage ----------------------------------------------------------------------------

namespace {

char Letter(char c) { return c == 0 ? ' ' : c; }

}  // namespace

void LoadCoverageInputs(const tRiderRecord& coverage, bool newPolicy) {
  const tXtrCalculatedType& x = Xtr.V;
  const std::string reinsurer = Pad(x.ReinsurerText, 2);
  tSelectionExtract& s = SelectionInHand().SelectionExtract;
  s.Currency = Pad(x.CU, 3);
  s.Face = coverage.Face;
  s.CessionType = Letter(x.OriginCode);
  s.ActionLetter = Letter(x.MANxxxxxxxxxxx_);
  s.SecondActionLetter = Letter(x.MANxxxxxxxxxxxS);
  s.PolicyDate = x.POxxxxD;
  s.RetainedAmount = x.RetainedAmount;
  s.CededAmount = x.CededAmount;
  s.ReinsurerCode = reinsurer;
  tAllocationInput& a = AllocationInHand().AllocationInput;
  // The record carries no total face apart from the coverage's own.
  a.ExtractFace = a.TotalFace = coverage.Face;
  a.RetainedAmount = x.RetainedAmount;
  a.SpecifiedAmount = x.CededAmount;
  a.SpecifiedReinsurer = reinsurer;
  a.CessionType = s.CessionType;
  a.ActionLetter = s.ActionLetter;
  a.Rebuild = StatusCheck.XtrCodeIsRebuild();
  a.PolicyDate = x.POxxxxD;
  a.ProcessingDate = ProcessingDate;
  a.NewPolicy = newPolicy;
  a.FollowsBase = coverage.Plan.Byte(nppos::kPlanFollowsBase) != 0;
  a.RIKey = Pad(RI.Working.KeyText, 10);
  a.Cessions.clear();
  const int32_t face = RIFace(RI.Working.Values);
  for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next) {
    tExistingCession c;
    c.TreatyKey = RETreatyKey(n->Values);
    c.Reinsurer = Pad(REReinsurer(n->Values), 2);
    c.TypeLetter = RECessionType(n->Values);
    c.Inforce = StatusCheck.IsInforceStatus(n->Values.Status);
    c.ByRatio = n->Values.RatioSwitch != 0;
    c.CededAmount = ToInt32(RECededAmount(n->Values, face), "the ceded amount of " + CoverageName());
    c.AmtAtRisk = REAmountAtRisk(n->Values);
    c.Counter = n->Values.Key.CessionNumber;
    a.Cessions.push_back(c);
  }
}

void DetREAmts(bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList, bool repeat) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& rns = RunInputs().Rns;
  tSelectionState& s = SelectionInHand();
  if (!coverage || !coverage->InExtract) return;
  InHand().Rider = coverage;
  LoadCoverageInputs(*coverage, newPolicy);
  s.NewPolicyWork.NewPolicy = newPolicy;
  s.NewPolicyWork.PaidToFlag = paidToFlag;
  s.NewPolicyWork.PriorList = priorList;
  s.NewPolicyWork.Repeat = repeat;
  s.NewPolicyWork.CessionCounter = 0;
  AllocationInHand().SuppressRnsWarning = repeat ? 1 : 0;
  RE.Working.Values.Key.RiderNumber = coverage->RiderNumber;
  AllocationInHand().AmountPlaced = 0;
  ConnectNewPolicy();
  if (vtRE01NP::SelectTreatiesForRider(false, false) != 0) {
    FinishRiderAllocation();
    return;
  }
  tREDecodedValues& v = RE.Working.Values;
  if (PolicyNotInforce()) v.Flags59.fill(0);
  if (newPolicy) {
    RICessionCount(RI.Working.Values) = 0;
    InitializeREVariables();
    if (priorList && BaseCoverageInHand(policy)) {
      AllocationInHand().OriginalRE.Clear(policy);
      if (Flag(kRebuildFlag)) AllocationInHand().OriginalRE.BuildFromInforce(policy);
    }
    ClearCessionAmounts();
  } else {
    RE.MarkAsUnused();
    const int32_t face = RIFace(RI.Working.Values);
    for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next) {
      if (IsTypeFLORS(RECessionType(n->Values)) && !IsTypeFLORS(AllocationInHand().AllocationInput.CessionType) &&
          !StatusCheck.XtrCodeIsMNSStarOrRebuild())
        AllocationInHand().AllocationInput.CessionType = RECessionType(n->Values);
      AllocationInHand().AmountPlaced = ToInt32(static_cast<int64_t>(AllocationInHand().AmountPlaced) + RECededAmount(n->Values, face),
                             "the amount placed of " + CoverageName());
    }
    if (priorList) AllocationInHand().OriginalRE.RebuildRider(policy, *coverage);
    RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
    s.NewPolicyWork.CessionsWritten = 0;
    s.NewPolicyWork.LastWritten = nullptr;
  }
  bool automatic = !RiderUsesOwnSpecified();
  if (!automatic) {
    vtRE01NP::ManualRetention(policy, allocation, s, AllocationInHand().AmountPlaced);
    automatic = ((s.Typ && s.Typ->Reinsurer() != Pad(AllocationInHand().AllocationInput.SpecifiedReinsurer, 2)) || !AllocationInHand().MO0 ||
                 (AllocationInHand().MO0->Next && AllocationInHand().MO0->Next->Marker)) &&
                !RidersFollowSpecified();
  }
  if (automatic) {
    AllocateToTreaties(policy, allocation, s, rns, repeat);
    AllocationInHand().AmountPlaced = 0;
    if (LimitWaiverRequested() || (coverage->Plan.Byte(nppos::kPlanFollowsBase) != 0 && !BaseCoverageInHand(policy)))
      FollowBaseCessions();
    s.Typ = s.Typ0;
    if (s.Typ && s.Typ->Next && s.Typ->CededFace == 0) s.Typ = s.Typ->Next;
    AllocationInHand().AmountPlaced = 0;
    s.NewPolicyWork.CessionsWritten = 0;
    for (; s.Typ && (s.NewPolicyOptions.PlaceToEnd || AllocationInHand().AmountPlaced < AllocationInHand().AmountToCede); s.Typ = s.Typ->Next)
      if (s.Typ->CededFace > 0) SetReinsurerAmounts();
    if (AllocationInHand().AmountPlaced != AllocationInHand().AmountToCede) ListAllocation(allocation, s);
    if (s.NewPolicyWork.CessionsWritten != RICessionCount(RI.Working.Values) && InHand().PolicyErrorLevel < 3)
      RICessionCount(RI.Working.Values) =
          ToByte(static_cast<int64_t>(s.NewPolicyWork.CessionsWritten), "the cession count of " + CoverageName());
    RI.EncodeRecord();
    CloseRemainingCessions();
    FinishRiderAllocation();
    InHand().ChangeFlags.Flags[kAllocatedFlag] = 1;
    return;
  }
  SpecifiedCededReinsurance(policy, allocation, s, 0);
  RI.EncodeRecord();
  if (BaseCoverageInHand(policy)) {
    const tAllocationInput& x = AllocationInHand().AllocationInput;
    if (s.NewPolicyOptions.TotalCheck) {
      if (static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount != x.ExtractFace)
        EngineMessage('E', 3, 609, 0, tMessageAbout::Rider, PlanNote(""), kMessageTraced | kMessageUntilFailed);
    } else if (!AllocationInHand().AllocationOptions.Allocation && x.ExtractFace < x.RetainedAmount) {
      EngineMessage('E', 3, 609, 0, tMessageAbout::Rider, PlanNote(""), kMessageTraced | kMessageUntilFailed);
    }
  }
  SetREPaidToDate(true);
  DisposeTYPointers();
  if (LimitWaiverRequested() || (coverage->Plan.Byte(nppos::kPlanFollowsBase) != 0 && !BaseCoverageInHand(policy)))
    LimitWaiver(policy, *coverage);
  FinishRiderAllocation();
}

// ---- The policy ----------------------------------------------------------------------------

void NewPolicy(bool paidToFlag, bool priorList) {
  const tEngineRun& run = Engine();
  tPolicyInHand& policy = InHand();
  tSelectionState& s = SelectionInHand();
  CheckForJoint(run, policy, s, TransactionsInHand(), RunInputs());
  const tFlagGroup& xs = XtrStatus();
  for (tRiderRecord* r = InHand().BasePolicy; r; r = r->Next) {
    InHand().Rider = r;
    RI.Working.Values.Key.RiderNumber = r->RiderNumber;
    if (r->InsuredNumber != 0) {
      for (tPORecord* p = PO.Head; p; p = p->Next)
        if (p->Values.Key.KeySuffix.KeyByte13 == r->InsuredNumber) PO.Current = p;
    }
    PO.LoadCurrent();
    SetRIValues(run, policy, s);
    RI.EncodeRecord();
    const bool keepDate = StatusCheck.IsStatus71to72or82to83(xs) || StatusCheck.IsStatus81to83(xs) ||
                          StatusCheck.IsStatus21(xs) || Flag(kRebuildFlag) || ActionIs('S') ||
                          StatusCheck.IsStatus51OrRIChanged(xs) || Engine().RunOptions.Rebuild;
    if (!keepDate) {
      const int32_t issue = POIssueDate(PO.Working.Values);
      if (!ActionMNS() || POPolicyDate(PO.Working.Values) >= InHand().ChangeDate) InHand().ChangeDate = issue;
    }
    if (Pad(r->PlanCode, 3) == "N/A") continue;
    if (RI.FindByRider(r->RiderNumber)) DetREAmts(true, r, paidToFlag, priorList, false);
  }
  InHand().Rider = InHand().BasePolicy;
  PO.FirstPointer();
  if (PO.Current) RI.Current = PO.Current->Coverages;
  s.NewPolicyWork.MonthsSincePolicyDate = MonthsBetween(Xtr.V.POxxxxD, ProcessingDate);
  if (PolicyNotInforce() && s.NewPolicyOptions.MaximumMonths > 0 &&
      s.NewPolicyWork.MonthsSincePolicyDate > s.NewPolicyOptions.MaximumMonths) {
    const tMessageRecord rec = MessageRecordOf(InHand().BasePolicy);
    ErrorObject.WriteLine('E', 2, 431, 0,
                          std::to_string(s.NewPolicyOptions.MaximumMonths) + " Months=" +
                              std::to_string(s.NewPolicyWork.MonthsSincePolicyDate) +
                              " PolicyDate=" + DateToText(Xtr.V.POxxxxD, 4) + " Status=" +
                              std::to_string(xs[0]) + "/" + std::to_string(xs[1]),
                          &rec);
  }
}
