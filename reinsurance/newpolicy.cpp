// Reinsurance of a policy from the start, coverage by coverage.
#include "reinsurance/newpolicy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/dates.h"
#include "core/messages.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txlayout.h"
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
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

using txlayout::Fit;

using rebuild::ChangeFlag;

namespace {

// ChangeFlags positions the path reads and sets.
constexpr size_t kAllocatedFlag = 9;
constexpr size_t kCededTotalFlag = 19;
constexpr size_t kTypeChangeFlag = 26;
constexpr size_t kRebuildFlag = 34;
// This is a bit number in ChangeMask, not a ChangeFlags position. It is set together with
// kTypeChangeFlag when a changed cession type is booked.
constexpr int kAFBit = 13;
// An index into TrxSwitches. The switch is cleared after each extra transaction that
// WriteCessionOfNode writes.
constexpr size_t kEffectiveDateSwitch = 1;

const tFlagGroup& XtrStatus() { return Xtr.V.StatusRecord; }

// `width` characters of a node's treaty image at `offset`, where they are
// (the image's Text without the copy).
std::string_view TreatyText(const tTYPRecord& node, size_t offset, size_t width) {
  // The view points into the node's own bytes, so it must not outlive the node, and offset plus
  // width must stay inside the image. It shows the current bytes, including a cession letter that
  // SetRECessionType has written there.
  return {reinterpret_cast<const char*>(node.Treaty.Bytes.data()) + offset, width};
}
bool ActionIs(char c) {
  const tExtractView& x = CurrentExtractValues();
  return x.ActionDefined && x.ActionLetter == c;
}
bool ActionMNS() { return StatusCheck.XtrCodeIsMNS(); }
bool ActionMNSOrRebuild() { return StatusCheck.XtrCodeIsMNSOrRebuild(); }
bool PolicyNotInforce(const tPolicyInHand& p) { return p.PolicyState.NotInforce != 0; }

// The extract records of the same policy and policy date after the one in
// hand; the extract is put back as it was.
std::vector<std::pair<int32_t, int32_t>> ReadExtractAhead() {
  // Reading stops at the end of the extract, at a failed read, at a header or trailer, or at the
  // first record with another policy key or policy date. Each pair holds the same face twice, so
  // the larger-of-two rule in AddFurtherCoverages simply takes that face.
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
  // The buffer and the calculated values are put back after the seek, so whatever the seek leaves
  // in them is replaced by what the caller had.
  Xtr.SeekRecord(saved);
  Xtr.RecordBuffer = buffer;
  Xtr.V = values;
  return out;
}

// The cessions of the coverage in hand and of the coverages before it on
// the PO record in hand, and the insured's other policy sequences.
// Without `withName` the treaty is read all the same (the read leaves TY as
// later code reads it) but its name is left for the caller to give.
tLifeCession LifeCessionOf(tREDecodedValues& v, bool withName = true) {
  // A treaty that is not found is no failure: the name keeps its default and the other fields are
  // still filled. The letter, status and first-cession flag come from the cession's own values,
  // not from the treaty.
  tLifeCession c;
  c.TreatyKey = RETreatyKey(v);
  c.Reinsurer = Fit(REReinsurer(v), 2);
  tTreatyImage treaty;
  const bool found = TY.FindAndReadRecord(c.TreatyKey, treaty);
  if (found && withName) c.TreatyName = treaty.Name();
  c.TypeLetter = RECessionType(v);
  c.Inforce = StatusCheck.IsInforceStatus(v.Status);
  c.Recapture = StatusCheck.IsRecaptureKindStatus(v.Status);
  c.FirstCession = REFirstCessionFlag(v);
  return c;
}

// The view SetREVars searches; the insured's other sequences are read only
// when the search with `followLater` will look at them.
tLifeView InMemoryLifeView(const tPolicyInHand& p, const tSelectionState& s, bool followLater) {
  // The walk ends at the coverage in hand, so later coverages do not enter the view. On that
  // coverage the last written cession and the one with the working key are left out, because
  // FillREVars appends the working cession itself and would otherwise compare it with its own
  // stored copy.
  tLifeView view;
  if (!PO.Current) return view;
  for (tRINode* ri = PO.Current->Coverages; ri; ri = ri->Next) {
    if (ri == RI.Current) {
      for (tRENode* re = ri->Cessions; re; re = re->Next)
        if (re != s.NewPolicyWork.LastWritten && re->KeyText != RE.Working.KeyText)
          view.Current.push_back(LifeCessionOf(re->Values));
      break;
    }
    std::vector<tLifeCession> earlier;
    for (tRENode* re = ri->Cessions; re; re = re->Next) earlier.push_back(LifeCessionOf(re->Values));
    view.Earlier.push_back(std::move(earlier));
  }
  // The sequence fields as the reading of the sequences sets them.
  const int own = PO.Working.Values.Key.KeySuffix.KeyByte12 & 0x7F;
  // The sequence is the low seven bits of the key byte: 0x83 gives 3. LifeSequencesSearched uses
  // these fields to decide whether other policies are read at all, so they must be set before it
  // is asked.
  view.OwnSequence = static_cast<uint8_t>(own);
  view.EarlierSequencesField = Xtr.Has(POxxxx_S);
  view.EarlierSequences = static_cast<uint8_t>(own);
  if (LifeSequencesSearched(view, followLater)) AddInsuredSequences(p, view);
  return view;
}

// The coverage in hand's cessions in their list order with the working
// cession at its place (appended when it is not in the list yet), the
// earlier coverages of the PO record in hand and the insured's other policy
// sequences.
tLifeView WorkingCessionLifeView(const tPolicyInHand& p) {
  // Unlike InMemoryLifeView, this view already contains the working cession, and Working is its
  // index. The working values replace the stored node with the same key text, so changes not yet
  // encoded take part in the search, and the list order stays as it was.
  tLifeView view;
  AddInsuredSequences(p, view);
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
  // Reached when the coverage in hand has no node with the working key, or when there is no PO
  // record or matching coverage. Working must point at an entry in every case, since the caller
  // indexes Current with it.
  if (!placed) {
    view.Working = view.Current.size();
    view.Current.push_back(LifeCessionOf(RE.Working.Values));
  }
  return view;
}

char TreatyPremiumLetter(const tTYPRecord& node) {
  return static_cast<char>(node.Treaty.Bytes[kTYImagePremiumMode]);
}

// The checked conversions with the failure's text made only when the value
// does not fit (the text names the coverage, which takes some building).
template <typename What>
int32_t FitInt32(int64_t x, What what) {
  // A value in range never builds the text; one outside goes to ToInt32 with the text that `what`
  // makes.
  if (x >= INT32_MIN && x <= INT32_MAX) return static_cast<int32_t>(x);
  return ToInt32(x, what());
}
template <typename What>
int32_t FitInt32(double x, What what) {
  // The bound is tested before rounding: 2147483646.7 passes and can round to 2147483647, which
  // still fits. NaN and infinities fail the first test and go to ToInt32.
  if (std::isfinite(x) && std::fabs(x) < 2147483647.0) return static_cast<int32_t>(RoundHalfEven(x));
  return ToInt32(x, what());
}

}  // namespace

// Runs the same-life search for the cession as it now stands in RE.Working and copies the
// resulting first-cession flag back. The record is not encoded here, so the flag lives in the
// working values until the caller stores them.
void FindOtherCessionsOfWorkingCession(const tPolicyInHand& p, const tSelectionState& s, tAllocationState& a,
                                       bool followLater) {
  tREDecodedValues& v = RE.Working.Values;
  tLifeView view = s.LifeViewOfInsured ? s.LifeViewOfInsured() : WorkingCessionLifeView(p);
  // A view from the callback does not have the working cession, so it is appended here.
  // WorkingCessionLifeView has placed it already, and adding it again would make the cession match
  // itself.
  if (s.LifeViewOfInsured) {
    view.Working = view.Current.size();
    view.Current.push_back(LifeCessionOf(v));
  }
  view.TransactionCode = p.CurrentTrxCode;
  view.LifeFlag = followLater;
  FindOtherCessionsOnLife(a, view, followLater);
  REFirstCessionFlag(v) = view.Current[view.Working].FirstCession;
}

// Trailing blanks of the plan are dropped: plan "WL10  " with rider 2 gives "coverage WL10 rider
// 2". Without a rider in hand the text is still usable, so failure messages can call this at any
// point.
std::string CoverageName(const tPolicyInHand& p) {
  if (!p.Rider) return "no coverage";
  std::string plan = p.Rider->PlanCode;
  while (!plan.empty() && plan.back() == ' ') plan.pop_back();
  return "coverage " + plan + " rider " + std::to_string(p.Rider->RiderNumber);
}

namespace {

// A message text of the new policy's allocation: the plan (RI key) first,
// the insured's name last.
std::string PlanNote(const tAllocationState& a, const std::string& text) {
  return "plan:" + Fit(a.AllocationInput.RIKey, 10) + " " + text + " " + a.AllocationInput.InsuredName.substr(0, 20);
}

}  // namespace

// ---- Amount to cede ------------------------------------------------------------------------

void SetAmountToCede(const tPolicyInHand& p, const tSelectionState& s, tAllocationState& a,
                     const tXtrEngineValues& extract) {
  // The amount starts as the coverage's face and is then replaced or raised by the steps below.
  // The treaties and the MO list must be selected first, because the last step looks at Typ0 and
  // MO0.
  if (!p.Rider) return;
  const tAllocationInput& x = a.AllocationInput;
  a.AmountToCede = p.Rider->Face;
  // The total face replaces the coverage's own for the base coverage or for a plan that asks for
  // it. LoadCoverageInputs sets both faces equal, so with its values this step changes nothing.
  if (x.ExtractFace < x.TotalFace &&
      (BaseCoverageInHand(p) || p.Rider->Plan.Byte(nppos::kPlanTotalFace) != 0))
    a.AmountToCede = x.TotalFace;
  // This comes after the total-face step and overrides it: a coverage with face 0 and either plan
  // default byte set cedes the last transaction's default amount.
  if (p.Rider->Face == 0 &&
      (p.Rider->Plan.Byte(nppos::kPlanDefault1) != 0 || p.Rider->Plan.Byte(nppos::kPlanDefault2) != 0))
    a.AmountToCede = p.LastTrx.DefaultAmount;
  if (TraceObject.IsEnabled) EngineTrace(20206, 1, tMessageAbout::RiderSlot, Amount("BBB,BBB,BBB", a.AmountToCede));
  const bool baseRatios = s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyBaseRatios] != 0;
  const bool overrideFirst = a.MO0 && a.MO0->TypeLetter() == 'O';
  // Further coverages are added only when the first candidate treaty has the base-ratios byte, the
  // record is a code A record and the first MO node is not of type 'O'. Without candidates the
  // amount stays as it is.
  if (!baseRatios || !IsCodeARecord(extract) || overrideFirst) return;
  AddFurtherCoverages(p, a, s.ReadAheadCoverages ? s.ReadAheadCoverages() : ReadExtractAhead());
}

void AddFurtherCoverages(const tPolicyInHand& p, tAllocationState& a,
                         const std::vector<std::pair<int32_t, int32_t>>& records) {
  if (!p.Rider) return;
  // One plan byte switches the counting on and the other switches it off again; the second wins
  // when both are set. Records that do not count are still traced.
  const bool counts = p.Rider->Plan.Byte(nppos::kPlanAheadOn) != 0 && p.Rider->Plan.Byte(nppos::kPlanAheadOff) == 0;
  for (const auto& [face, total] : records) {
    if (counts) {
      // Each further record counts once, by the larger of its two faces.
      a.AmountToCede = ToInt32(static_cast<int64_t>(a.AmountToCede) + std::max(face, total),
                             "SetAmountToCede " + CoverageName(p));
      EngineTrace(20215, 1, tMessageAbout::RiderSlot, FormatPictureText("%11.0n", face));
    } else {
      EngineTrace(20217, 1, tMessageAbout::RiderSlot, FormatPictureText("%11.0n", face));
    }
  }
}

// ---- The cession's share -------------------------------------------------------------------

int64_t SetREShare(const tPolicyInHand& p, const tSelectionState& s, const tAllocationState& a,
                   const tXtrEngineValues& extract, int32_t amount, bool flag) {
  // Returns one number that carries either form of the share: the plain amount, or kByRatioBase
  // plus the ratio in units of 1/kRatioParts. StoreCededField takes it apart again. On the way it
  // also sets the amount at risk, the ratio switch and the ratio in the working cession.
  tREDecodedValues& v = RE.Working.Values;
  const tAllocationInput& x = a.AllocationInput;
  const auto what = [&p] { return "SetREShare " + CoverageName(p) + ": amount to cede"; };
  // One reason is enough for a share by ratio: a face below the total face, the first candidate's
  // ratio byte, the caller's flag, base ratios on a code A record, or the plan's ratio byte.
  const bool byRatio = x.ExtractFace < x.TotalFace || (s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyRatio] != 0) ||
                       flag ||
                       (s.Typ0 && s.Typ0->Treaty.Bytes[nppos::kTreatyBaseRatios] != 0 && IsCodeARecord(extract)) ||
                       (p.Rider && p.Rider->Plan.Byte(nppos::kPlanRatio) != 0);
  // Nothing is formed from an amount to cede of 0: the policy fails.
  if (a.AmountToCede == 0) Divide(static_cast<double>(amount), 0.0, what());
  const double ratio = static_cast<double>(amount) / static_cast<double>(a.AmountToCede);
  const int32_t aar = p.Rider ? p.Rider->AmtAtRisk : 0;
  // The product is formed as a double because it can pass 32 bits: 30000 ceded of 100000 with
  // 80000 at risk multiplies to 2400000000 before the division gives 24000. Without a rider the
  // amount at risk is 0.
  REAmountAtRisk(v) = FitInt32(static_cast<double>(amount) * aar / a.AmountToCede, what);
  if (!byRatio) {
    v.RatioSwitch = 0;
    v.CededRatio = 0;
    return amount;
  }
  v.RatioSwitch = 1;
  v.CededRatio = ratio;
  const double parts = RoundHalfEven(ratio * kRatioParts);
  // A negative ratio, as from a negative amount, would come out below kByRatioBase and be read
  // back as a plain amount, so it fails here instead. The upper bound keeps the parts within 32
  // bits.
  if (!std::isfinite(parts) || parts < 0 || parts > 2147483647.0)
    throw tEngineRangeError(what() + ": ratio " + std::to_string(ratio) + " does not fit");
  return kByRatioBase + static_cast<int64_t>(parts);
}

// Reverses the encoding of SetREShare. The test works as long as plain amounts stay below
// kByRatioBase. A field of kByRatioBase plus a quarter of kRatioParts gives a ratio of 0.25.
void StoreCededField(tREDecodedValues& v, int64_t field, int32_t coverageFace) {
  if (field >= kByRatioBase) {
    v.RatioSwitch = 1;
    v.CededRatio = static_cast<double>(field - kByRatioBase) / kRatioParts;
  } else {
    v.RatioSwitch = 0;
    v.CededRatio = 0;
    v.CededAmount = field;
  }
  // The switch and the ratio must be in place before this call, since RECededAmount reads them
  // from the same values. For a share by ratio this is where the ceded amount is formed from the
  // coverage face.
  v.CededAmount = RECededAmount(v, coverageFace);
}

// ---- The cession's values ------------------------------------------------------------------

void InitializeREVariables() {
  // The cession starts with its coverage's status, which WriteCessionOfNode may later replace with
  // an earlier recapture status. The key, treaty, ratio and ceded amount are not cleared, so a
  // caller that reuses the working record must fill them itself.
  tREDecodedValues& v = RE.Working.Values;
  v.Status = RI.Working.Values.Status;
  v.Number32 = v.Number36 = 0;
  v.Byte40 = 0;
  v.Value60 = 0;
  v.Flag60 = 0;
  v.Date43 = POIssueDate(PO.Working.Values);
}

// The earlier ceded value is taken over for a rebuild, for a change of the ceded total or when the
// last transaction was "OF", provided FindRE finds this cession; the match is then at
// OriginalRE.Tail. Otherwise the present amount at risk serves as the original, so SetREShare must
// have run before.
void SetOriginalAArs(const tPolicyInHand& p, tAllocationState& a) {
  tREDecodedValues& v = RE.Working.Values;
  const bool fromPrior = ChangeFlag(p, kRebuildFlag) || ChangeFlag(p, kCededTotalFlag) || p.LastTrx.Code == "OF";
  if (fromPrior && p.OriginalREList && a.OriginalRE.FindRE(p, v) &&
      a.OriginalRE.Tail) {
    v.Number36 = a.OriginalRE.Tail->PriorCeded;
    return;
  }
  v.Number36 = REAmountAtRisk(v);
}

// Sets two letters: the cession's type and its base type. With 'F' in the input and 'A' on the
// treaty, the type is 'F', or 'A' when the treaty fixes it, while the base stays 'F' in both cases
// unless a second cession type replaces it. A blank input takes the treaty's letter for both.
void SetRECessionType(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a) {
  if (!s.Typ) return;
  tREDecodedValues& v = RE.Working.Values;
  const char extract = a.AllocationInput.CessionType;
  char nodeLetter = static_cast<char>(s.Typ->Treaty.Bytes[typos::kCessionLetter]);
  // A node without a treaty key takes the letter of the node after it, when there is one.
  if (TreatyText(*s.Typ, kTYImageKey, kTreatyKeyLength) == kNoTreatyKey && s.Typ->Next)
    nodeLetter = static_cast<char>(s.Typ->Next->Treaty.Bytes[typos::kCessionLetter]);
  char base = extract;
  if (base == ' ' || base == 0) base = nodeLetter;
  char type;
  bool listed = false;  // a node of the candidate list (its working fields exist)
  for (const tTYPRecord* n = s.Typ0; n && !listed; n = n->Next) listed = n == s.Typ;
  if (extract == ' ' || extract == 0 || s.NewPolicyOptions.TreatyFixesType ||
      (listed && Work(a, *s.Typ).TookTypeLetter)) {
    type = nodeLetter;
  } else {
    type = extract;
    // The second cession type affects the base only when the extract's letter decided the type;
    // where the treaty's letter won, it is not looked at.
    if (s.NewPolicyExtract.SecondCessionType != ' ' && s.NewPolicyExtract.SecondCessionType != 0)
      base = s.NewPolicyExtract.SecondCessionType;
  }
  // For action '*' the original list overrides the choice made above, using its second entry when
  // it has one. The letter is also written into the treaty image, so later reads of this node see
  // it too; the base type keeps its earlier value.
  if (!PolicyNotInforce(p) && p.OriginalREList && ActionIs('*')) {
    const tOriginalRE* node = p.OriginalREList->Next ? p.OriginalREList->Next : p.OriginalREList;
    type = node->CessionLetter;
    s.Typ->Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(type);
  }
  RECessionType(v) = type;
  REBaseType(v) = base;
  // The letter becomes the input of the next cession of the coverage, because each call starts
  // from AllocationInput.CessionType. 'R' is not passed on, so the cessions after it still start
  // from the letter that stood before.
  if (type != 'R') {
    a.AllocationInput.CessionType = type;
    s.SelectionExtract.CessionType = type;
  }
}

namespace {

// Whether the same-life search of the working cession (InMemoryLifeView,
// then FindOtherCessionsOnLife) has no cession to compare it with: none on
// the coverage in hand but the working one and the one written last, none
// on the coverages before it (whose treaties the view would read), and the
// insured's other sequences not searched.
bool AloneOnLife(const tSelectionState& s, bool followLater) {
  // This test must follow the same walk and the same skips as InMemoryLifeView. If one of them
  // changes and the other does not, FillREVars would take its short way although there is a
  // cession to compare with.
  if (!PO.Current) return true;
  for (const tRINode* ri = PO.Current->Coverages; ri; ri = ri->Next) {
    if (ri == RI.Current) {
      for (const tRENode* re = ri->Cessions; re; re = re->Next)
        if (re != s.NewPolicyWork.LastWritten && re->KeyText != RE.Working.KeyText) return false;
      break;
    }
    if (ri->Cessions) return false;
  }
  // LifeSequencesSearched of the view's sequence fields.
  const int own = PO.Working.Values.Key.KeySuffix.KeyByte12 & 0x7F;
  return !(Xtr.Has(POxxxx_S) && (own != 0 || followLater));
}

// The last of SetREVars: the premium kind, the description and the prior
// amounts at risk.
void FinishREVars(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a) {
  tREDecodedValues& v = RE.Working.Values;
  // The letter 'C' gives premium kind 1, 'Y' gives 0 and any other letter 3. SetOriginalAArs runs
  // last, because its search is given the working cession and needs the treaty, reinsurer and type
  // filled in.
  const char letter = TreatyPremiumLetter(*s.Typ);
  REPremiumKind(v) = letter == 'C' ? 1 : letter == 'Y' ? 0 : 3;
  txlayout::FitInto(v.Text63, s.NewPolicyExtract.Description, 25);
  SetOriginalAArs(p, a);
}

// SetREVars; `keyInPlace`: the working cession already has the key (and
// key text) of the counter in hand, as the cession writer's read gave it.
void FillREVars(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a, bool keyInPlace) {
  // Fills the working cession from the node in hand in a fixed order: defaults, key, treaty,
  // flags, reinsurer, type, then the search on the life. The share is not set here;
  // WriteCessionOfNode stores it afterwards. Without a node nothing changes.
  if (!s.Typ) return;
  tREDecodedValues& v = RE.Working.Values;
  InitializeREVariables();
  if (!keyInPlace) {
    v.Key.PolicyNumber = PO.Working.Values.Key.PolicyNumber;
    v.Key.KeySuffix = PO.Working.Values.Key.KeySuffix;
    v.Key.RiderNumber = RI.Working.Values.Key.RiderNumber;
    v.Key.CessionNumber = s.NewPolicyWork.CessionCounter;
    RE.Working.KeyText = RE.KeyText(v.Key.PolicyNumber, v.Key.KeySuffix, v.Key.RiderNumber, v.Key.CessionNumber);
  }
  // The treaty's key (nine characters) and a blank, and its reinsurer,
  // read in place from the image into the cession's own fields.
  v.TreatyKey.assign(TreatyText(*s.Typ, kTYImageKey, kTreatyKeyLength)).push_back(' ');
  // Each flag is on when either source has it: the byte in the treaty image or the bit in the
  // node's own Flags.
  RETreatyFlag1(v) = (s.Typ->Treaty.Bytes[nppos::kTreatyFlag1] != 0 || (s.Typ->Flags & 0x80)) ? 1 : 0;
  RETreatyFlag2(v) = (s.Typ->Treaty.Bytes[nppos::kTreatyFlag2] != 0 || (s.Typ->Flags & 0x40)) ? 1 : 0;
  // This is a starting value: 0 for a policy not in force, 1 otherwise. It is part of the entry
  // given to the search, whose answer replaces it when the node asks for one.
  REFirstCessionFlag(v) = PolicyNotInforce(p) ? 0 : 1;
  REPlanFlag(v) = (p.Rider && p.Rider->Plan.Byte(nppos::kPlanREFlag) != 0) ? 1 : 0;
  // The cession's reinsurer, treaty and type letter are in place before the
  // search for the same cession on the life compares them.
  txlayout::FitInto(REReinsurer(v), TreatyText(*s.Typ, typos::kReinsurer, 2), 2);
  SetRECessionType(p, s, a);
  // Only nodes with this bit have their cessions compared with others on the life; for the rest
  // the starting flag stands. Later sequences are followed for an "NB" transaction on a policy
  // with a further insured.
  if (s.Typ->Flags & 0x01) {
    const bool lifeFlag = POFurtherInsured(PO.Working.Values);
    const bool followLater = p.CurrentTrxCode == "NB" && lifeFlag;
    if (!s.LifeViewOfInsured && AloneOnLife(s, followLater)) {
      // The search would compare the working cession with none: it is the
      // first on the life. Its treaty is read all the same, as the search
      // reads it.
      tTreatyImage treaty;
      TY.FindAndReadRecord(RETreatyKey(v), treaty);
      // The search would have set this result, so the short way has to reset it; otherwise the
      // finding of an earlier cession would remain.
      a.OtherCessionFound = false;
      REFirstCessionFlag(v) = 1;
      FinishREVars(p, s, a);
      return;
    }
    // Both sources of the view leave the working cession out, so it is appended last and Working
    // is its index. Its treaty is still read, but the name comes from the node in hand.
    tLifeView view = s.LifeViewOfInsured ? s.LifeViewOfInsured() : InMemoryLifeView(p, s, followLater);
    tLifeCession working = LifeCessionOf(v, false);
    working.TreatyName = s.Typ->Treaty.Name();
    working.FirstCession = REFirstCessionFlag(v);
    view.Current.push_back(std::move(working));
    view.Working = view.Current.size() - 1;
    view.TransactionCode = p.CurrentTrxCode;
    view.LifeFlag = lifeFlag;
    FindOtherCessionsOnLife(a, view, followLater);
    REFirstCessionFlag(v) = view.Current[view.Working].FirstCession;
  }
  FinishREVars(p, s, a);
}

}  // namespace

void SetREVars(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a) { FillREVars(p, s, a, false); }

// Works out the paid-to date by a chain of rules in which a later rule overrides an earlier one,
// so their order decides the result. The date starts as the policy date, or as the change date for
// the death claim statuses when that option is on.
void SetREPaidToDate(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, const tAllocationState& a,
                     bool flag) {
  tREDecodedValues& v = RE.Working.Values;
  const tFlagGroup& xs = XtrStatus();
  const int32_t policyDate = Xtr.V.POxxxxD;
  const int32_t initial = CompanySetUp.InitialDate;
  int32_t date = policyDate;
  bool tookChange = false;
  if (s.NewPolicyOptions.ChangeDateForDeathClaims && StatusCheck.IsStatus71to72or82to83(xs)) {
    date = p.ChangeDate;
    tookChange = true;
  }
  bool moved = false;
  // A date before the company's initial date is moved up by whole years without passing it. From
  // 20150610 with initial date 20200101 the difference is 49491, so four years are added, giving
  // 20190610. For premium letter 'M' the months then run on to 20200110, and one step back gives
  // 20191210, the last due date before the initial date.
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
  if (ChangeFlag(p, kCededTotalFlag)) date = p.ChangeDate;
  // These cases ask for the change date but do not yet set it. The comparison of `date` with the
  // change date sees the value already moved by the rules above.
  const bool toChange = flag ||
                        (run.RunOptions.Rebuild && xs[0] > 1 && policyDate < p.ChangeDate &&
                         !StatusCheck.IsStatus71to72or82to83(xs)) ||
                        StatusCheck.IsStatus81to83(xs) || StatusCheck.IsStatus21(xs) ||
                        (date < p.ChangeDate && ActionMNS()) || p.NextTrxCode == "PC";
  // The change date is taken only if it is not before the policy date and lies after the initial
  // date; otherwise the date worked out so far stays.
  if (toChange && p.ChangeDate >= policyDate && p.ChangeDate > initial) date = p.ChangeDate;
  if (p.ChangeDate < initial && ActionIs('S')) date = initial;
  // This rule has the last word. Subtracting 10000 goes back one year in the yyyymmdd form:
  // 20200615 gives 20190615.
  if (s.NewPolicyExtract.SecondInsuredRecord && s.NewPolicyExtract.SecondInsuredDate >= policyDate)
    date = s.NewPolicyExtract.SecondInsuredDate - 10000;
  // The counter must already be raised for this cession. Testing for 1 limits the message to the
  // first cession of a coverage.
  if (s.NewPolicyWork.CessionCounter == 1 && StatusCheck.IsStatus71to72or82to83(xs) &&
      !StatusCheck.IsStatus81to83(xs) && date == p.ChangeDate && date > policyDate)
    EngineMessage(
        'E', 2, 328, 0, tMessageAbout::Rider,
        PlanNote(a, " PolicyDate:" + DateToText(policyDate, 4) + " ChangeDate:" + DateToText(p.ChangeDate, 4)),
        kMessageTraced | kMessageUntilFailed);
  // PaidToDateSet belongs to the policy, so this message comes once per policy, however many
  // coverages and cessions take the same path.
  if (moved && tookChange && !p.PolicyState.PaidToDateSet) {
    p.PolicyState.PaidToDateSet = 1;
    EngineMessage(
        'E', 2, 329, 0, tMessageAbout::Rider,
        PlanNote(a, " PolicyDate:" + DateToText(policyDate, 2) + " ChangeDate:" + DateToText(p.ChangeDate, 2) +
                 " InitialDate:" + DateToText(initial, 2) + " RE.PaidToDate:" + DateToText(date, 2)),
        kMessageTraced | kMessageUntilFailed);
  }
  // Records whether the death claim rule at the top took the change date. It stays false when one
  // of the later rules chose that date.
  s.NewPolicyWork.PaidToMovedToChange = tookChange;
  REPaidToDate(v) = date;
}

// ---- One cession -----------------------------------------------------------------------------

namespace {

// The cession of the node in hand (Typ) with its CededFace; `byRatio` asks
// for a cession by ratio whatever the treaty says. `paidTo`, when above 0,
// is the paid-to date of a cession of a policy in force (else the change
// date).
void WriteCessionOfNode(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                        tTransactionState& t, const tXtrEngineValues& extract, bool byRatio, int32_t paidTo = 0) {
  // Writes one cession in steps that build on each other: raise the counter, find the record, form
  // the share, set the paid-to date, fill the values, store the share, compare with the earlier
  // cession, then encode. It leaves RE.Current on the node after the one written.
  tREDecodedValues& v = RE.Working.Values;
  // The coverage's name is made only for a failure's text.
  const auto name = [&p] { return CoverageName(p); };
  // The counter is a byte of the cession's key: a 256th cession fails the policy.
  uint8_t& counter = s.NewPolicyWork.CessionCounter;
  counter = counter < 255 ? static_cast<uint8_t>(counter + 1)
                          : IncrementByte(counter, "the cession counter of " + name());
  // The cession's record: the one of this counter when the coverage has it,
  // else a new one in the coverage's list.
  // The policy's key parts as the PO record in hand holds them (the read
  // changes no PO record).
  const tKeySuffix& suffix = PO.Working.Values.Key.KeySuffix;
  const std::string& policy = PO.Working.Values.Key.PolicyNumber;
  const uint8_t riderNumber = RI.Working.Values.Key.RiderNumber;
  RE.FindOrReadRecord(policy, suffix, riderNumber, s.NewPolicyWork.CessionCounter, true);
  // The read sets the working cession's key and key text unless it found no
  // coverage to read under.
  const bool keyInPlace = RI.Current != nullptr;
  // A new or short image is padded with zero bytes to the full record length before the fields are
  // encoded into it.
  if (RE.Working.Image.size() < kRERecordLength) RE.Working.Image.resize(kRERecordLength, '\0');
  if (!keyInPlace) {
    v.Key.PolicyNumber = policy;
    v.Key.KeySuffix = suffix;
    v.Key.RiderNumber = riderNumber;
    v.Key.CessionNumber = s.NewPolicyWork.CessionCounter;
  }
  // The share is kept in a local while FillREVars sets up the other values, and StoreCededField
  // puts it in afterwards with the coverage's face.
  const int64_t field = SetREShare(p, s, a, extract, s.Typ->CededFace, byRatio);
  if (TraceObject.IsEnabled)
    EngineTrace(20205, 1, tMessageAbout::RiderSlot,
                s.Typ->Key() + " " + Amount("BBB,BBB,BBB", s.Typ->CededFace));
  if (PolicyNotInforce(p))
    SetREPaidToDate(run, p, s, a, s.NewPolicyWork.PaidToFlag);
  else
    REPaidToDate(v) = paidTo > 0 ? paidTo : p.ChangeDate;
  FillREVars(p, s, a, keyInPlace);
  StoreCededField(v, field, RIFace(RI.Working.Values));

  // A new policy has no earlier cessions to compare with. For any other, the original list shows
  // what this cession was before, and the steps below carry over its status or book the
  // difference.
  if (!s.NewPolicyWork.NewPolicy) {
    tOriginalRE* prior = (p.OriginalREList && a.OriginalRE.FindRE(p, v)) ? a.OriginalRE.Tail : nullptr;
    // A cession that was recaptured keeps that status, instead of getting the coverage's status
    // back from InitializeREVariables. The MNS and rebuild actions are exempt and take the
    // coverage's status.
    if (prior && StatusCheck.IsRecaptureKindStatus(prior->Status) && !ActionMNSOrRebuild()) {
      v.Status = prior->Status;
      EngineMessage('E', 2, 353, 0, tMessageAbout::Rider,
                    PlanNote(a, REReinsurer(v) + ":" + s.Typ->Key() +
                             " Status=" + std::to_string(v.Status[0]) + "/" + std::to_string(v.Status[1]) +
                             " CededFace=" + FormatPictureText("%0.0n", s.Typ->CededFace)),
                    kMessageTraced | kMessageUntilFailed);
    }
    const char newType = RECessionType(v);
    // A changed letter is reported for a positive amount, except on a repeat run, for action 'R',
    // or when the ceding company's own cession was 'R' before.
    if (prior && !s.NewPolicyWork.Repeat && prior->CessionLetter != newType &&
        s.Typ->CededFace > 0 && !ActionIs('R') &&
        !(REReinsurer(v) == CedingCode() && prior->CessionLetter == 'R')) {
      EngineMessage('M', 0, 1004, 0, tMessageAbout::RiderSlot,
                    std::string(1, prior->CessionLetter) + " to " + std::string(1, newType) + " for " + REReinsurer(v));
      RE.EncodeRecord(true);
      // Only a change between a letter in the IsTypeFLORS group and one outside it gets a
      // transaction. A change within one side is reported and stored, but not booked.
      if (IsTypeFLORS(prior->CessionLetter) != IsTypeFLORS(newType)) {
        p.PolicyState.MorePremiumPieces = 1;
        // The year counts the completed years between policy date and paid-to date: 20230401 less
        // 20200615 is 29786, which gives 2.
        const int year = static_cast<int>((REPaidToDate(v) - POPolicyDate(PO.Working.Values)) / 10000);
        // The transaction carries the amount ceded before, so it must be written before the entry
        // in the original list is updated. After the update the list agrees with the new cession.
        // MorePremiumPieces is raised just for the length of this call.
        WriteSingleTransaction(t, year, "AF", "CH", prior->Ceded, true, true, true);
        prior->CessionLetter = newType;
        prior->Ceded = static_cast<int32_t>(v.CededAmount);
        prior->PriorCeded = REAmountAtRisk(v);
        p.ChangeFlags.Flags[kTypeChangeFlag] = 1;
        ChangeMask |= int64_t{1} << kAFBit;
        p.PolicyState.MorePremiumPieces = 0;
        p.TrxSwitches[kEffectiveDateSwitch] = 0;
      }
    } else if (!prior && p.OriginalREList && REPaidToDate(v) > POPolicyDate(PO.Working.Values) &&
               ChangeFlag(p, kTypeChangeFlag)) {
      // A cession with no earlier counterpart gets its own "NB" transaction once a type change has
      // set kTypeChangeFlag. The flag can come from a cession written earlier in the same run, so
      // the order of the cessions matters.
      RE.EncodeRecord(true);
      p.PolicyState.MorePremiumPieces = 1;
      const int year = static_cast<int>((REPaidToDate(v) - POPolicyDate(PO.Working.Values)) / 10000);
      WriteSingleTransaction(t, year, "NB", "NB", ToInt32(v.CededAmount, "the ceded amount of " + name()), true, true,
                             true);
      p.PolicyState.MorePremiumPieces = 0;
      p.TrxSwitches[kEffectiveDateSwitch] = 0;
    }
  }

  // This total ends the placing loop in DetREAmts, so each cession written must be added to it.
  // WriteCession puts the old total back for its callers.
  a.AmountPlaced = FitInt32(static_cast<int64_t>(a.AmountPlaced) + s.Typ->CededFace,
                            [&name] { return "the amount placed of " + name(); });
  RE.EncodeRecord(true);
  s.NewPolicyWork.LastWritten = RE.Current;
  // The following node is still an older cession that has not been rewritten. If it is in force
  // with another type letter, both treaties and letters are reported.
  tRENode* next = RE.Current ? RE.Current->Next : nullptr;
  if (next && StatusCheck.IsInforceStatus(next->Values.Status) &&
      RECessionType(next->Values) != RECessionType(v))
    EngineMessage('E', 2, 738, 0, tMessageAbout::Rider,
                  PlanNote(a, Fit(a.AllocationInput.RIKey, 10) + RETreatyKey(next->Values) + "=" +
                           std::string(1, RECessionType(next->Values)) + ";" + s.Typ->Key() + "=" +
                           std::string(1, RECessionType(v))),
                  kMessageTraced | kMessageUntilFailed);
  if (RE.Current) RE.Current = RE.Current->Next;
  ++s.NewPolicyWork.CessionsWritten;
  if (s.NewPolicyWork.CessionsWritten > 200)
    EngineMessage('E', 3, 117, 0, tMessageAbout::Rider,
                  PlanNote(a, std::to_string(s.NewPolicyWork.CessionsWritten)),
                  kMessageTraced | kMessageUntilFailed);
}

// A cession the specified amounts, the company's retention or a face
// increase place (kinds 'S', 'R', 'M', 'I'); what they add to AmountPlaced
// they count themselves.
void WriteCession(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                  tTransactionState& t, const tXtrEngineValues& extract, char kind, const tTYPRecord* node,
                  const tExistingCession& c) {
  // Lends the node to WriteCessionOfNode: its CededFace and s.Typ are swapped for this cession and
  // put back afterwards, so the candidate list looks untouched to the allocation that is still
  // working on it.
  tTYPRecord* saved = s.Typ;
  const int32_t placed = a.AmountPlaced;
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
  s.Typ = target;
  const uint8_t counter = s.NewPolicyWork.CessionCounter;
  // WriteCessionOfNode raises the counter before use, so it is set one lower here: for cession 3
  // it becomes 2 and the write lands on 3 again.
  if (kind == 'I' && c.Counter > 0)
    s.NewPolicyWork.CessionCounter = static_cast<uint8_t>(c.Counter - 1);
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
  // Errors of range or overflow are thrown from inside the write. Without this step the node would
  // keep the borrowed amount and s.Typ could point at a local that no longer exists.
  try {
    WriteCessionOfNode(run, p, s, a, t, extract, c.ByRatio, paidTo);
  } catch (...) {
    target->CededFace = face;
    s.Typ = saved;
    throw;
  }
  // Rewriting an earlier cession must not pull the counter back. With five cessions written and
  // number 2 rewritten it returns to 5, so the next new one becomes 6 and overwrites nothing.
  if (kind == 'I')
    s.NewPolicyWork.CessionCounter = std::max(counter, s.NewPolicyWork.CessionCounter);
  target->CededFace = face;
  s.Typ = saved;
  a.AmountPlaced = placed;
}

}  // namespace

// Nodes that received nothing leave no cession and use no number. The share by ratio is left to
// the treaty and plan, and for a policy in force the paid-to date is the change date.
void SetReinsurerAmounts(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                         tTransactionState& t, const tXtrEngineValues& extract) {
  if (!s.Typ || s.Typ->CededFace <= 0) return;
  WriteCessionOfNode(run, p, s, a, t, extract, false);
}

// ---- After the cessions ----------------------------------------------------------------------

void CloseRemainingCessions(const tPolicyInHand& p, const tSelectionState& s) {
  // The cessions after the last one written are left over from before. When nothing was written,
  // the whole list of the coverage is closed. This relies on new cessions being placed from the
  // front of the list.
  tRENode* from =
      s.NewPolicyWork.LastWritten ? s.NewPolicyWork.LastWritten->Next : (RI.Current ? RI.Current->Cessions : nullptr);
  const tFlagGroup& xs = XtrStatus();
  for (tRENode* n = from; n; n = n->Next) {
    RE.LoadRecord(n);
    tREDecodedValues& v = RE.Working.Values;
    // With a first status byte of 0 in the extract the cession gets status 2 or 91, depending on
    // the action. Otherwise it takes the policy's status with the high bit added to the first
    // byte: 21 becomes 149.
    if (xs[0] == 0) {
      const bool mnsStar = StatusCheck.XtrCodeIsMNSOrStar();
      MakeStatus(v.Status, mnsStar ? 2 : 91);
    } else {
      v.Status = PO.Working.Values.Status;
      v.Status[0] = static_cast<uint8_t>(v.Status[0] | 0x80);
    }
    REPaidToDate(v) = p.ChangeDate;
    RE.EncodeRecord(false);
  }
}

// Releases what the selection and allocation built for one coverage; each normal exit of DetREAmts
// after the selection comes through here. Nodes of the candidate or MO lists must not be used
// afterwards. A pending "AF" is turned into "CC" at the same time.
void FinishRiderAllocation(tPolicyInHand& p, tSelectionState& s, tAllocationState& a) {
  DisposeAllocation(p, a, s);
  DisposeMOPointers(a);
  if (p.CurrentTrx.Reason == "NB") a.OriginalRE.DisposePointers(p, p.Rider);
  if (p.PendingTrxCode == "AF") p.PendingTrxCode = "CC";
}

// Clearing LastWritten makes CloseRemainingCessions start at the head of the list if no cession
// follows. The cession counter is not reset here; DetREAmts does that.
void ClearCessionAmounts(tSelectionState& s, tAllocationState& a) {
  a.AmountPlaced = 0;
  s.NewPolicyWork.CessionsWritten = 0;
  s.NewPolicyWork.LastWritten = nullptr;
}

bool LimitWaiverRequested(const tPolicyInHand& p, const tSelectionState& s) {
  return s.NewPolicyOptions.WaiverOfPremium && p.Rider && p.Rider->Plan.Byte(nppos::kPlanTotalFace) == 0 &&
         s.NewPolicyExtract.WaiverAnswer == 'Y' && !p.Rider->WaiverLimit;
}

bool RidersFollowSpecified(const tPolicyInHand& p, const tAllocationState& a) {
  return p.Rider && p.Rider->RiderNumber != 0 && a.AllocationOptions.FollowSpecified;
}

// Decides between the specified amounts (true) and the allocation to treaties (false). It is more
// than a question: when the first MO entry is the ceding company and the candidates do not start
// with its own treaty, it adds that treaty to the list.
bool RiderUsesOwnSpecified(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a) {
  const tAllocationInput& x = a.AllocationInput;
  if (a.MO0) {
    if (a.MO0->Reinsurer() == CedingCode() && !(s.Typ0 && IsOwnTreaty(*s.Typ0)))
      AddRetentionTYP(p, a, s);
    // An MO entry for the treaty in hand, or a first entry of type 'O', settles the matter for the
    // allocation before the specified amounts are looked at.
    if ((s.Typ && FindMONodeForTreaty(a, *s.Typ)) || a.MO0->TypeLetter() == 'O') return false;
  }
  bool w;
  if (!BaseCoverageInHand(p))
    w = MOHeadMarked(a);
  else
    w = x.SpecifiedReinsurer != "  " && static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount > 0 &&
        !ActionIs('X');
  // A coverage with its own insured number uses the specified amounts whenever they are above zero
  // in total, even where the test above said no. The sum is formed in 64 bits so that two large
  // amounts cannot wrap.
  if (p.Rider && p.Rider->InsuredNumber != 0 &&
      static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount > 0)
    w = true;
  if (a.MO0 && a.MO0->SourceLetter == 'X') w = true;
  return RidersFollowSpecified(p, a) || w;
}

// Gives the candidate treaties the split of the base coverage, gathered by reinsurer. If the base
// cedes 25000 and 15000 to AA and 60000 to BB, AA gets 40000 and BB 60000. Nothing changes for the
// base coverage itself or when the base has no cessions.
void FollowBaseCessions(tPolicyInHand& p, const tSelectionState& s, tAllocationState& a, const tRnsClass& rns) {
  if (!p.BasePolicy || p.Rider == p.BasePolicy || !PO.Current || !PO.Current->Coverages) return;
  if (a.MO0 && a.MO0->TypeLetter() == 'O' && rns.Used) return;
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
    const std::string code = Fit(REReinsurer(c->Values), 2);
    // The binary search needs the list sorted, so a new reinsurer is inserted at the position
    // found rather than appended.
    auto it = std::lower_bound(shares.begin(), shares.end(), code,
                               [](const tShare& share, const std::string& k) { return share.Reinsurer < k; });
    if (it == shares.end() || it->Reinsurer != code) it = shares.insert(it, tShare{code, 0, 0});
    it->Amount += RECededAmount(c->Values, baseFace);
    it->Ratio += CededRatio(c->Values);
  }
  // The first base cession decides the form for all of them. By ratio, the rider's own face is
  // multiplied: a summed ratio of 0.4 on a face of 50000 gives 20000. Otherwise the base amounts
  // are copied as they are.
  const bool firstByRatio = base->Cessions->Values.RatioSwitch != 0;
  int64_t sum = 0;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    const std::string code = n->Reinsurer();
    auto it = std::find_if(shares.begin(), shares.end(), [&](const tShare& share) { return share.Reinsurer == code; });
    if (it == shares.end())
      n->CededFace = 0;
    else if (firstByRatio)
      n->CededFace = ToInt32(static_cast<double>(p.Rider->Face) * it->Ratio, "FollowBaseCessions " + CoverageName(p));
    else
      n->CededFace = ToInt32(it->Amount, "FollowBaseCessions " + CoverageName(p));
    sum += n->CededFace;
  }
  // Setting the ratio byte on the first candidate makes SetREShare write these cessions by ratio
  // as well. AmountPlaced is set before FinishAllocation and is cleared again by DetREAmts before
  // the cessions are written.
  if (firstByRatio) {
    a.AmountPlaced = ToInt32(sum, "FollowBaseCessions " + CoverageName(p));
    if (s.Typ0) s.Typ0->Treaty.Bytes[nppos::kTreatyRatio] = 1;
    FinishAllocation(p, a, s, s.NewPolicyWork.Repeat);
  }
}

// ---- Selection -------------------------------------------------------------------------------

namespace vtRE01NP {
// Builds the candidate list for the coverage in hand and the amount to cede. Returns 1 when no
// treaty can be used or the policy's error level is above 2. The allocation may call it again
// through the callback, so it drops the old MO list and parameters first.
int SelectTreatiesForRider(const tEngineRun& run, const tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                           tRunInputs& inputs, bool increase, bool second) {
  DisposeMOPointers(a);
  s.SelectionParameters = tSelectionParameters{};
  s.SelectionParameters.TableLetter = TableRatingLetter(s.CoverageSelectionFlags);
  // An issue age in the extract takes precedence over the rider's; 0 counts as not given.
  uint8_t age = p.Rider ? p.Rider->IssueAge : 0;
  if (Xtr.V.IssueAge) age = Xtr.V.IssueAge;
  s.SelectionParameters.Age = age;
  const tFlagGroup& xs = XtrStatus();
  // The date decides which treaties apply. It is the change date unless a case below picks the
  // issue date or the policy date. The conversion date is tested last and overrides both.
  int32_t date = p.ChangeDate;
  if ((PolicyNotInforce(p) && xs[0] == 1) || ActionMNSOrRebuild() || run.RunOptions.Rebuild ||
      StatusCheck.IsStatus72or82(xs)) {
    date = POIssueDate(PO.Working.Values);
  } else if (p.PolicyState.FaceNotRaised || p.NextTrxCode == "PC" || increase ||
             StatusSubCheck.IsSubStatusP() || StatusCheck.IsStatus21(xs)) {
    date = Xtr.V.POxxxxD;
  }
  if ((PolicyNotInforce(p) || run.RunOptions.Rebuild) && StatusCheck.IsStatus71or83(xs))
    date = Xtr.V.ConversionOrigDate;
  a.AmountToCede = 0;
  // An increase of a coverage in force counts the coverage's own cessions as
  // already placed on the life (priors), so that the retention and the
  // treaties' capacity they use are not given out a second time.
  if (inputs.Rns.IsOpen || (increase && second))
    inputs.Rns.LoadMOList(p, a, s, PO.Working.Values.Key.PolicyNumber,
                               PO.Working.Values.Key.KeySuffix, second, false,
                               p.Rider ? p.Rider->TrailerCode : '0');
  const char alpha = static_cast<char>(std::toupper(static_cast<unsigned char>(PO.Working.Values.ClassLetter)));
  // The criteria are kept beside the call, so that the allocation can refer to what the first
  // selection was made with.
  a.FirstSelection.Date = date;
  a.FirstSelection.Age = age;
  a.FirstSelection.Alpha = alpha;
  a.FirstSelection.Prefix = p.Rider ? Fit(p.Rider->PlanCode, 3) : std::string("   ");
  a.FirstSelection.TableLetter = s.SelectionParameters.TableLetter;
  a.FirstSelection.CessionType = a.AllocationInput.CessionType;
  a.FirstSelection.Currency = Fit(Xtr.V.CU, 3);
  a.FirstSelection.Residence = Fit(s.SelectionExtract.Residence, 2);
  tTYPRecord* head = nullptr;
  s.NoTreatyFlag = false;
  SelectTreaties(p, s, a.MO0, date, age, alpha, a.FirstSelection.Prefix, s.SelectionParameters.TableLetter,
                 a.AllocationInput.CessionType, ' ', a.FirstSelection.Currency, a.FirstSelection.Residence, head);
  // This has to follow SelectTreaties, because the amount depends on the ratio byte of the first
  // candidate and on the first MO entry.
  SetAmountToCede(p, s, a, inputs.XtrEngine);
  return (s.NoTreatyFlag || p.PolicyErrorLevel > 2) ? 1 : 0;
}
}  // namespace vtRE01NP

// The callbacks hold references, not copies. The run, policy, states and inputs given here must
// outlive any use of them; DetREAmts connects them afresh for each coverage.
void ConnectNewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                      tTransactionState& t, tRunInputs& inputs) {
  // The allocation calls them back for the coverage in hand of this run.
  a.SelectTreatiesForRider = [&run, &p, &s, &a, &inputs](bool increase, bool second) {
    return vtRE01NP::SelectTreatiesForRider(run, p, s, a, inputs, increase, second);
  };
  a.CessionWriter = [&run, &p, &s, &a, &t, &inputs](char kind, const tTYPRecord* node, const tExistingCession& c) {
    WriteCession(run, p, s, a, t, inputs.XtrEngine, kind, node, c);
  };
}

// ---- A coverage ----------------------------------------------------------------------------

namespace {


}  // namespace

// Copies the extract record in hand and the coverage into the inputs of both the selection and the
// allocation. The two share several values, so a field added to one usually has to be considered
// for the other. The list of existing cessions is rebuilt from the coverage each time.
void LoadCoverageInputs(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a, const tRiderRecord& coverage,
                        bool newPolicy) {
  const tXtrCalculatedType& x = Xtr.V;
  const std::string reinsurer = Fit(x.ReinsurerText, 2);
  tSelectionExtract& e = s.SelectionExtract;
  e.Currency = Fit(x.CU, 3);
  e.Face = coverage.Face;
  e.CessionType = RILetterOf(x.OriginCode);
  e.ActionLetter = RILetterOf(x.MANxxxxxxxxxxx_);
  e.SecondActionLetter = RILetterOf(x.MANxxxxxxxxxxxS);
  e.PolicyDate = x.POxxxxD;
  e.RetainedAmount = x.RetainedAmount;
  e.CededAmount = x.CededAmount;
  e.ReinsurerCode = reinsurer;
  tAllocationInput& in = a.AllocationInput;
  // The record carries no total face apart from the coverage's own.
  in.ExtractFace = in.TotalFace = coverage.Face;
  in.RetainedAmount = x.RetainedAmount;
  in.SpecifiedAmount = x.CededAmount;
  in.SpecifiedReinsurer = reinsurer;
  in.CessionType = e.CessionType;
  in.ActionLetter = e.ActionLetter;
  in.Rebuild = StatusCheck.XtrCodeIsRebuild();
  in.PolicyDate = x.POxxxxD;
  in.ProcessingDate = ProcessingDate;
  in.NewPolicy = newPolicy;
  in.FollowsBase = coverage.Plan.Byte(nppos::kPlanFollowsBase) != 0;
  in.RIKey = Fit(RI.Working.KeyText, 10);
  in.Cessions.clear();
  const int32_t face = RIFace(RI.Working.Values);
  for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next) {
    tExistingCession c;
    c.TreatyKey = RETreatyKey(n->Values);
    c.Reinsurer = Fit(REReinsurer(n->Values), 2);
    c.TypeLetter = RECessionType(n->Values);
    c.Inforce = StatusCheck.IsInforceStatus(n->Values.Status);
    c.ByRatio = n->Values.RatioSwitch != 0;
    // Shares by ratio are turned into amounts with the coverage's face, so the allocation works
    // with amounts throughout; ByRatio remembers the form in which the cession was stored.
    c.CededAmount = FitInt32(RECededAmount(n->Values, face), [&p] { return "the ceded amount of " + CoverageName(p); });
    c.AmtAtRisk = REAmountAtRisk(n->Values);
    c.Counter = n->Values.Key.CessionNumber;
    in.Cessions.push_back(c);
  }
}

// Reinsures one coverage: load the inputs, select the treaties, prepare the new or existing
// cessions, then either allocate to treaties and write the result or apply the specified amounts.
// PO.Current and RI.Current must already stand on the coverage.
void DetREAmts(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a, tTransactionState& t,
               tRunInputs& inputs, bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList,
               bool repeat) {
  if (!coverage || !coverage->InExtract) return;
  p.Rider = coverage;
  LoadCoverageInputs(p, s, a, *coverage, newPolicy);
  s.NewPolicyWork.NewPolicy = newPolicy;
  s.NewPolicyWork.PaidToFlag = paidToFlag;
  s.NewPolicyWork.PriorList = priorList;
  s.NewPolicyWork.Repeat = repeat;
  // The counter is raised before each write, so the first cession of the coverage gets number 1.
  s.NewPolicyWork.CessionCounter = 0;
  a.SuppressRnsWarning = repeat ? 1 : 0;
  RE.Working.Values.Key.RiderNumber = coverage->RiderNumber;
  a.AmountPlaced = 0;
  ConnectNewPolicy(run, p, s, a, t, inputs);
  if (vtRE01NP::SelectTreatiesForRider(run, p, s, a, inputs, false, false) != 0) {
    FinishRiderAllocation(p, s, a);
    return;
  }
  tREDecodedValues& v = RE.Working.Values;
  if (PolicyNotInforce(p)) v.Flags59.fill(0);
  if (newPolicy) {
    RICessionCount(RI.Working.Values) = 0;
    InitializeREVariables();
    if (priorList && BaseCoverageInHand(p)) {
      // The original list covers the whole policy, so it is cleared at the base coverage and kept
      // while the riders are processed.
      a.OriginalRE.Clear(p);
      if (ChangeFlag(p, kRebuildFlag)) a.OriginalRE.BuildFromInforce(p);
    }
    ClearCessionAmounts(s, a);
  } else {
    RE.MarkAsUnused();
    const int32_t face = RIFace(RI.Working.Values);
    for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next) {
      // A letter of the IsTypeFLORS group on an existing cession replaces an input letter outside
      // the group, except for the actions tested here. Once replaced, the input is in the group
      // and later cessions no longer change it.
      if (IsTypeFLORS(RECessionType(n->Values)) && !IsTypeFLORS(a.AllocationInput.CessionType) &&
          !StatusCheck.XtrCodeIsMNSStarOrRebuild())
        a.AllocationInput.CessionType = RECessionType(n->Values);
      a.AmountPlaced = ToInt32(static_cast<int64_t>(a.AmountPlaced) + RECededAmount(n->Values, face),
                             "the amount placed of " + CoverageName(p));
    }
    if (priorList) a.OriginalRE.RebuildRider(p, *coverage);
    // Writing starts again from the first existing cession, so the old records are reused in order
    // and what is left over can be closed.
    RE.Current = RI.Current ? RI.Current->Cessions : nullptr;
    s.NewPolicyWork.CessionsWritten = 0;
    s.NewPolicyWork.LastWritten = nullptr;
  }
  bool automatic = !RiderUsesOwnSpecified(p, s, a);
  if (!automatic) {
    vtRE01NP::ManualRetention(p, a, s, a.AmountPlaced);
    // After the retention is placed, the coverage may still go to the allocation: when the treaty
    // in hand belongs to another reinsurer than the specified one, when there is no MO entry, or
    // when the second entry is marked. Riders that follow the specified amounts are excluded.
    automatic = ((s.Typ && s.Typ->Reinsurer() != Fit(a.AllocationInput.SpecifiedReinsurer, 2)) || !a.MO0 ||
                 (a.MO0->Next && a.MO0->Next->Marker)) &&
                !RidersFollowSpecified(p, a);
  }
  if (automatic) {
    AllocateToTreaties(p, a, s, inputs.Rns, repeat);
    a.AmountPlaced = 0;
    if (LimitWaiverRequested(p, s) || (coverage->Plan.Byte(nppos::kPlanFollowsBase) != 0 && !BaseCoverageInHand(p)))
      FollowBaseCessions(p, s, a, inputs.Rns);
    s.Typ = s.Typ0;
    // A first node without an amount is passed over when another follows.
    if (s.Typ && s.Typ->Next && s.Typ->CededFace == 0) s.Typ = s.Typ->Next;
    a.AmountPlaced = 0;
    s.NewPolicyWork.CessionsWritten = 0;
    // Writing stops as soon as the amount to cede is reached, unless PlaceToEnd asks for the whole
    // list. With 100000 to cede and amounts of 60000 and 40000, a third node is not visited.
    for (; s.Typ && (s.NewPolicyOptions.PlaceToEnd || a.AmountPlaced < a.AmountToCede); s.Typ = s.Typ->Next)
      if (s.Typ->CededFace > 0) SetReinsurerAmounts(run, p, s, a, t, inputs.XtrEngine);
    if (a.AmountPlaced != a.AmountToCede) ListAllocation(a, s);
    // The count is stored before the coverage is encoded, since a later change would not reach the
    // record. With an error level of 3 or more the old count stays.
    const int32_t written = s.NewPolicyWork.CessionsWritten;
    if (written != RICessionCount(RI.Working.Values) && p.PolicyErrorLevel < 3)
      RICessionCount(RI.Working.Values) = written >= 0 && written <= 255
                                              ? static_cast<uint8_t>(written)
                                              : ToByte(static_cast<int64_t>(written),
                                                       "the cession count of " + CoverageName(p));
    RI.EncodeRecord();
    CloseRemainingCessions(p, s);
    FinishRiderAllocation(p, s, a);
    p.ChangeFlags.Flags[kAllocatedFlag] = 1;
    return;
  }
  SpecifiedCededReinsurance(p, a, s, 0);
  RI.EncodeRecord();
  if (BaseCoverageInHand(p)) {
    const tAllocationInput& x = a.AllocationInput;
    // With the total check on, retained and specified amounts must add up to the face exactly, as
    // 40000 and 60000 do for 100000. With it off, and the Allocation option off too, only a
    // retention above the face is reported.
    if (s.NewPolicyOptions.TotalCheck) {
      if (static_cast<int64_t>(x.RetainedAmount) + x.SpecifiedAmount != x.ExtractFace)
        EngineMessage('E', 3, 609, 0, tMessageAbout::Rider, PlanNote(a, ""), kMessageTraced | kMessageUntilFailed);
    } else if (!a.AllocationOptions.Allocation && x.ExtractFace < x.RetainedAmount) {
      EngineMessage('E', 3, 609, 0, tMessageAbout::Rider, PlanNote(a, ""), kMessageTraced | kMessageUntilFailed);
    }
  }
  // This must come before DisposeTYPointers, because the monthly rule reads the premium letter of
  // the node in hand.
  SetREPaidToDate(run, p, s, a, true);
  DisposeTYPointers(s);
  if (LimitWaiverRequested(p, s) || (coverage->Plan.Byte(nppos::kPlanFollowsBase) != 0 && !BaseCoverageInHand(p)))
    LimitWaiver(p, *coverage);
  FinishRiderAllocation(p, s, a);
}

// ---- The policy ----------------------------------------------------------------------------

void NewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a, tTransactionState& t,
               tRunInputs& inputs, bool paidToFlag, bool priorList) {
  // Works through the coverages from the base on, making each one current before DetREAmts runs,
  // and finally sets the policy back to its base coverage for the code that follows.
  CheckForJoint(run, p, s, t, inputs);
  const tFlagGroup& xs = XtrStatus();
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next) {
    p.Rider = r;
    RI.Working.Values.Key.RiderNumber = r->RiderNumber;
    // A coverage on another insured belongs to the PO record whose key has that insured number. If
    // none matches, the record already in hand stays current, and if several match, the last is
    // used.
    if (r->InsuredNumber != 0) {
      for (tPORecord* po = PO.Head; po; po = po->Next)
        if (po->Values.Key.KeySuffix.KeyByte13 == r->InsuredNumber) PO.Current = po;
    }
    PO.LoadCurrent();
    // SetRIValues stores the coverage record it fills; with no PO record in
    // hand it fills none and the record is stored as it stands.
    SetRIValues(run, p, s);
    if (!PO.Current) RI.EncodeRecord();
    const bool keepDate = StatusCheck.IsStatus71to72or82to83(xs) || StatusCheck.IsStatus81to83(xs) ||
                          StatusCheck.IsStatus21(xs) || ChangeFlag(p, kRebuildFlag) || ActionIs('S') ||
                          StatusCheck.IsStatus51OrRIChanged(xs) || run.RunOptions.Rebuild;
    if (!keepDate) {
      // For a plain new policy the change date becomes the issue date. An MNS action keeps its
      // change date when the policy date lies before it. This must precede DetREAmts, which uses
      // the change date for selection and paid-to dates.
      const int32_t issue = POIssueDate(PO.Working.Values);
      if (!ActionMNS() || POPolicyDate(PO.Working.Values) >= p.ChangeDate) p.ChangeDate = issue;
    }
    // A plan starting with "N/A" gets its coverage record but no reinsurance.
    if (Fit(r->PlanCode, 3) == "N/A") continue;
    if (RI.FindByRider(r->RiderNumber)) DetREAmts(run, p, s, a, t, inputs, true, r, paidToFlag, priorList, false);
  }
  p.Rider = p.BasePolicy;
  PO.FirstPointer();
  if (PO.Current) RI.Current = PO.Current->Coverages;
  s.NewPolicyWork.MonthsSincePolicyDate = MonthsBetween(Xtr.V.POxxxxD, ProcessingDate);
  // A limit of 0 switches this check off. The message does not stop the policy, since the
  // coverages have already been reinsured by now.
  if (PolicyNotInforce(p) && s.NewPolicyOptions.MaximumMonths > 0 &&
      s.NewPolicyWork.MonthsSincePolicyDate > s.NewPolicyOptions.MaximumMonths) {
    const tMessageRecord rec = MessageRecordOf(p.BasePolicy);
    ErrorObject.WriteLine('E', 2, 431, 0,
                          std::to_string(s.NewPolicyOptions.MaximumMonths) + " Months=" +
                              std::to_string(s.NewPolicyWork.MonthsSincePolicyDate) +
                              " PolicyDate=" + DateToText(Xtr.V.POxxxxD, 4) + " Status=" +
                              std::to_string(xs[0]) + "/" + std::to_string(xs[1]),
                          &rec);
  }
}
