// Policy assembly from the in-force records, and the values the assembly
// takes from the extract.
#include "reinsurance/assembly.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/indexfiles.h"
#include "files/policydates.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

namespace {

// A record whose own key has no policy number is looked up under the extract's policy key. The
// coverage and cession reads below take their number from here, so they work on the same policy
// either way.
std::string PolicyNumberOf(const tPODecodedValues& v) {
  return v.Key.PolicyNumber.empty() ? Xtr.V.PolicyKey : v.Key.PolicyNumber;
}

// The padding makes the result exactly two characters long: "A" gives "A " and an empty text gives
// two blanks. RIUsable tests for those two blanks to recognise an extract without a reinsurer, so
// the width must stay as it is.
std::string XtrReinsurer() { return (Xtr.V.ReinsurerText + "  ").substr(0, 2); }

// Only the first status byte is compared. A policy record in status 1 also agrees with a coverage
// in 81 to 83, but the reverse does not hold: policy 81 with coverage 1 counts as a disagreement,
// and ReadRIRERecords then writes the policy's status into the coverage.
bool RIStatusAgrees(const tFlagGroup& po, const tFlagGroup& ri) {
  if (po[0] == ri[0]) return true;
  return po[0] == 1 && ri[0] >= 81 && ri[0] <= 83;
}

// Some earlier coverage of the policy has a cession with the extract's
// reinsurer code.
bool NoEarlierCessionOfXtrReinsurer(const tRINode* upTo) {
  // The result is true when the scan meets no cession with the extract's code, and false at the
  // first match. Within a coverage list the scan ends before upTo, so the coverage being judged
  // does not count against itself.
  const std::string code = XtrReinsurer();
  for (const tPORecord* p = PO.Head; p; p = p->Next)
    for (const tRINode* c = p->Coverages; c && c != upTo; c = c->Next)
      for (const tRENode* e = c->Cessions; e; e = e->Next)
        if (e->Values.CedingCompanyCode == code) return false;
  return true;
}

// The tests run from the coverage's own status to the extract's, and the first that holds accepts
// the coverage. An in-force coverage passes at once. One that is not in force needs a reason from
// the extract: an in-force extract over a policy that is not, a U code on a recapture kind, no
// reinsurer named, or a termination whose reinsurer has no earlier cession. RiderList drops
// coverages that fail.
bool RIUsable(const tRIDecodedValues& coverage, const tFlagGroup& baseStatus, const tRINode* node) {
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  if (StatusCheck.IsInforceStatus(coverage.Status)) return true;
  if (!StatusCheck.IsInforceStatus(baseStatus) && StatusCheck.IsInforceStatus(xs)) return true;
  if (StatusCheck.IsRecaptureKindStatus(coverage.Status) && StatusCheck.XtrCodeIsU()) return true;
  if (XtrReinsurer() == "  ") return true;
  return StatusCheck.IsTerminationStatus(xs) && NoEarlierCessionOfXtrReinsurer(node);
}

// The coverage node of the insured and rider number (none: nullptr).
tRiderRecord* FindRiderNode(const tPolicyInHand& p, const tKeySuffix& keyParts, uint8_t rider) {
  // The base policy node is skipped on purpose, so a search for the first insured's rider 0 gives
  // nullptr and callers use p.BasePolicy for it. Both key bytes must match besides the rider
  // number, because further insureds have riders with the same numbers in this one list.
  for (tRiderRecord* n = p.BasePolicy; n; n = n->Next)
    if (n != p.BasePolicy && n->RiderNumber == rider && n->KeyParts.KeyByte13 == keyParts.KeyByte13 &&
        n->KeyParts.KeyByte12 == keyParts.KeyByte12)
      return n;
  return nullptr;
}

// Gives nullptr for an empty list. Further insureds are appended behind this node, which keeps the
// coverages of one insured together.
tRiderRecord* LastRider(const tPolicyInHand& p) {
  tRiderRecord* n = p.BasePolicy;
  while (n && n->Next) n = n->Next;
  return n;
}

// The coverage node's values from the RI working record.
void FillFromRI(const tPolicyInHand& p, tRiderRecord& node, const tKeySuffix& keyParts) {
  // Takes its values from the RI working record, so the coverage must be loaded there first. The
  // rating factor is stored in thousandths: 1500 in the record becomes 1.5 in the node.
  tRIDecodedValues& v = RI.Working.Values;
  node.PlanCode = PadRight(RIPlanCode(v), 10);
  node.RiderNumber = v.Key.RiderNumber;
  node.TrailerCode = RITrailerCode(v);
  node.Face = RIFace(v);
  node.AmtAtRisk = RIAmountAtRisk(v);
  node.RatingFactor = RIRatingFactor(v) / 1000.0;
  node.KeyParts = keyParts;
  node.InsuredNumber = keyParts.KeyByte13;
  // The rider's plan header and benefit period, as a rider built from the
  // extract has them: without them the writer's expiry test would take a
  // live rider for an expired one.
  node.IssueAge = Xtr.V.IssueAge;
  // The issue age is an argument of the plan search, so it has to be set in the node before this
  // call. When no plan is found the image is emptied and message 103 is written, but the node is
  // still completed and stays usable in the list.
  const bool planFound = PH.FindPlan(node.PlanCode, node.Plan, node.IssueAge);
  if (!planFound) {
    node.Plan = tPlanImage{};
    EngineMessage('E', 2, 103, 0, tMessageAbout::Rider, TrimBlanks(node.PlanCode) + "[RI]");
  }
  node.PlanLetter = node.Plan.PlanLetter();
  node.WaiverCharacter = node.PlanLetter == 'W' ? 'W' : ' ';
  SetBenefitPeriod(p, node);
  // The plan's unit amount and mode factor, as for a coverage built from
  // the extract: premiums are priced per unit of the plan's unit table.
  // (A plan without a unit table is reported where its extract coverage
  // is set up, not again for every coverage read back.)
  const char unitTable = node.Plan.UnitTableLetter();
  if (planFound && unitTable != ' ' && unitTable != 0) CheckPHVars(p, node);
}

// The image and the flag are cleared together because ReadRERecord skips the treaty read when the
// flag is set and the image's key matches the cession's.
void ClearTreatyInHand(tSelectionState& s) {
  s.Treaty = tTreatyImage{};
  s.TreatyRead = false;
}

// Marks the RE node as changed through the working record.
void EncodeCessionNode(tRENode* node) {
  // RE.EncodeRecord works from the current node and the working record, so the caller must have
  // put its changed values in RE.Working before calling this.
  RE.Current = node;
  RE.EncodeRecord(false);
}

}  // namespace

// The three switches are consecutive bytes of the image. A kind byte of 0 is turned into a blank,
// so later code can compare letters without a separate test for an unset byte.
tRecaptureTerms RecaptureTermsOf(const tTreatyImage& treaty) {
  tRecaptureTerms t;
  t.YearLimit = treaty.Byte(kTYImageRecaptureYear);
  t.Switch1 = treaty.Byte(kTYImageRecaptureSwitches);
  t.Switch2 = treaty.Byte(kTYImageRecaptureSwitches + 1);
  t.Switch3 = treaty.Byte(kTYImageRecaptureSwitches + 2);
  t.NoAmountRecapture = treaty.Byte(kTYImageNoAmountRecapture);
  t.AmountLimit = treaty.Int32(kTYImageRecaptureAmount);
  const uint8_t kind = treaty.Byte(kTYImagePremiumMode);
  t.KindLetter = kind ? static_cast<char>(kind) : ' ';
  return t;
}

// This and the next two lookups use the indexing operator, which creates a default entry when the
// node has none. KeptInsuredExtract searches instead, so asking for missing values adds nothing
// and gives nullptr. The keys are node addresses, not policy numbers: an entry means something
// only while its node lives.
tCoverageTotals& CoverageTotals(tSelectionState& s, const tRINode* coverage) { return s.Totals[coverage]; }
tCessionTreaty& CessionTreaty(tSelectionState& s, const tRENode* cession) { return s.CessionTreaties[cession]; }
tInsuredExtractValues& InsuredExtract(tSelectionState& s, const tPORecord* node) { return s.InsuredValues[node]; }
const tInsuredExtractValues* KeptInsuredExtract(const tSelectionState& s, const tPORecord* node) {
  const auto found = s.InsuredValues.find(node);
  return found == s.InsuredValues.end() ? nullptr : &found->second;
}

// Runs at the start of a policy, from GetPORecords. The maps are keyed by node address, and a node
// of the next policy may be allocated at an address used before; without the clearing it would
// inherit another policy's totals or extract values.
void ResetAssembly(tSelectionState& s) {
  s.KeptKey.clear();
  s.Totals.clear();
  s.CessionTreaties.clear();
  s.InsuredValues.clear();
  ClearTreatyInHand(s);
}

// ---- PO records ----------------------------------------------------------------------------------

void GetPORecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, const tRunInputs& inputs) {
  // Reads the policy's records, decides whether the policy counts as in force, and repairs the
  // status of a record marked as having no coverage. The old assembly values are dropped before
  // the read, so nothing kept for the previous policy can be found under a new node.
  ShowProcedureName("IN GetPORecords");
  ResetAssembly(s);
  tKeySuffix parts = Xtr.V.KeyParts;
  // Insured 0 is the first insured. The extract record in hand may belong to a further insured,
  // and its number would otherwise start the read in the wrong place.
  parts.KeyByte13 = 0;
  const int result = PO.ReadPolicy(Xtr.V.PolicyKey, parts);
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  tPODecodedValues& po = PO.Working.Values;
  const bool found = result == 0 && PO.Head && PO.Head->New == 0;
  const bool notTaken = found && StatusCheck.IsNotTakenStatus(po.Status);
  // The conditional covers the whole expression: the flag is 1 when no stored record was found, or
  // when the record is not taken while the extract's status is neither not taken nor a
  // termination. A not-taken policy that the extract also reports as not taken therefore leaves
  // the flag at 0.
  p.PolicyState.NotInforce =
      !found || (notTaken && !StatusCheck.IsNotTakenStatus(xs) && !StatusCheck.IsTerminationStatus(xs)) ? 1 : 0;
  if (p.PolicyState.NotInforce && notTaken && StatusCheck.IsInforceStatus(xs))
    EngineMessage('E', 2, 415, 0, tMessageAbout::Rider, "");

  // ReadPolicy leaves the first record loaded: it is loaded again only
  // when the working record was changed since.
  bool loadFirst = false;
  if (!p.PolicyState.NotInforce && po.Status[kPONoCoverageByte] != 0) {
    loadFirst = true;
    if (StatusCheck.XtrCodeIsE()) {
      PO.MarkAsUnused(!inputs.EngineOptions[tEngineRole::KeepUserCodes]);
      PO.LoadCurrent();
      PO.CheckStatusAgreement();
      EngineMessage('E', 2, 704, 0, tMessageAbout::Rider, "");
    }
    SetPolicyKeys(run, p);
    EngineMessage('E', 2, 306, 0, tMessageAbout::Rider, std::to_string(po.Status[0]) + " assuming Status 1");
    // The change is made in a copy, because the installed service receives the new status and the
    // record's present one side by side and needs both. Without a service the copy is stored
    // directly. Only byte 0 is set to 1 here; the copy's other bytes keep their values.
    tFlagGroup status = po.Status;
    status[0] = 1;
    if (InforceServices.SetTransactionFlags) {
      InforceServices.SetTransactionFlags(status, po.Status, po.Date1, po.Date2);
    } else {
      po.Status = status;
    }
    // The corrected status so far exists only in the working record. It must reach the node before
    // PO.FirstPointer loads the first record again at the end, or the reload would bring the old
    // status back.
    if (PO.Current) PO.EncodeRecord(*PO.Current);
  }
  if (PO.Head) p.PolicyKeyParts = PO.Head->Values.Key.KeySuffix;
  if (loadFirst) PO.FirstPointer();
}

// ---- Coverages and cessions ----------------------------------------------------------------------

void BuildNewRider(tPolicyInHand& p, const tKeySuffix& keyParts) {
  // Finds or makes the coverage node for the RI working record and leaves p.Rider on it. A node
  // that is found is not filled again. A new one goes directly behind p.Rider: with p.Rider on A
  // in the list A, C, a new B gives A, B, C. Repeated calls thus keep their order. With an empty
  // list the new node becomes the base policy.
  const uint8_t rider = RI.Working.Values.Key.RiderNumber;
  if (tRiderRecord* found = FindRiderNode(p, keyParts, rider)) {
    p.Rider = found;
    return;
  }
  auto* node = new tRiderRecord;
  TraceAllocation("vtre01in:BuildNewRider", "Rider^.Next", node, 0, 0, 'N');
  FillFromRI(p, *node, keyParts);
  if (!p.Rider) p.Rider = LastRider(p);
  if (!p.Rider) {
    p.BasePolicy = p.Rider = node;
    return;
  }
  node->Next = p.Rider->Next;
  p.Rider->Next = node;
  p.Rider = node;
}

bool IsREEligibleForRecapture(const tREDecodedValues& cession, const tRecaptureTerms& terms) {
  // A cession already in recapture status is never eligible again. After that the year limit is
  // read by range: above 100 it is compared with Byte40, from 1 to 99 with the policy year, and 0
  // or 100 takes neither test. A limit of 10 with Switch2 on is met in policy year 11, not in year
  // 10.
  if (StatusCheck.IsRecaptureStatus(cession.Status)) return false;
  if (terms.YearLimit > 100 && terms.YearLimit < cession.Byte40 && terms.Switch1 == 1) return true;
  if (terms.YearLimit >= 1 && terms.YearLimit <= 99 && terms.YearLimit < PolicyYearOf(cession.Date47) &&
      terms.Switch2 == 1)
    return true;
  // The number is widened to 64 bits before the sign is dropped, since the lowest 32-bit value has
  // no positive counterpart in 32 bits. The limit must be exceeded, not just reached; with a limit
  // of 0 a nonzero amount is enough.
  const int64_t amount = std::llabs(static_cast<int64_t>(cession.Number55));
  return terms.AmountLimit < amount && terms.NoAmountRecapture == 0 && terms.Switch3 == 1;
}

// Goes through the cessions of the coverage in hand, notes their treaty terms, adds up the totals
// and corrects cession numbers and amounts. On entry RI.Current and the RI working record must
// hold the coverage and the PO working record its insured, because the cession keys are built from
// them. Without coverage records it does nothing.
void ReadRERecord(tPolicyInHand& p, tSelectionState& s) {
  ShowProcedureName("IN ReadRERecord");
  if (!RI.HasRecords()) return;
  tRINode* coverage = RI.Current;
  // What the cessions and the checks after them read of the coverage, as
  // the working record holds it now (the working record is loaded again
  // from the coverage's node below).
  tRIDecodedValues& working = RI.Working.Values;
  const int32_t coverageFace = RIFace(working);
  const int32_t coverageAtRisk = RIAmountAtRisk(working);
  const std::string coveragePlan = RIPlanCode(working);
  const uint8_t rider = working.Key.RiderNumber;
  const int count = RICessionCount(working);
  tCoverageTotals& totals = CoverageTotals(s, coverage);
  // The totals start from zero on each call. A further insured's coverage can be read more than
  // once during an assembly, and adding to an earlier result would count its cessions twice.
  totals = tCoverageTotals{};
  const tKeySuffix parts = PO.Working.Values.Key.KeySuffix;
  const std::string policy = PolicyNumberOf(PO.Working.Values);
  const std::string xtrCession = TrimBlanks(Xtr.V.FAxP);
  std::string changeText, lastOld;
  bool various = false;

  for (int i = 1; i <= count; ++i) {
    RE.FindOrReadRecord(policy, parts, rider, static_cast<uint8_t>(i), false);
    tRENode* node = RE.Current;
    // A cession number without a record is passed over and adds nothing to the totals, while the
    // loop goes on to the next number.
    if (!node) continue;
    tREDecodedValues& v = RE.Working.Values;
    tCessionTreaty& treaty = CessionTreaty(s, node);
    const std::string key = RETreatyKey(v);
    // The treaty image stays in hand from cession to cession, and also between coverages, and is
    // read again only when the key differs. Changing s.Treaty elsewhere without TreatyRead would
    // break this test.
    if (!s.TreatyRead || s.Treaty.Key() != key) {
      s.TreatyRead = true;
      treaty.TreatyNotFound = !TY.FindAndReadRecord(key, s.Treaty);
    }
    const uint8_t band = s.Treaty.Byte(kTYImageFixedBand);
    treaty.Band = band ? static_cast<char>(band) : ' ';
    treaty.TreatyName = s.Treaty.Name();
    treaty.Terms = RecaptureTermsOf(s.Treaty);
    treaty.KindLetter = treaty.Terms.KindLetter;
    treaty.RecaptureEligible = IsREEligibleForRecapture(v, treaty.Terms);
    if (treaty.RecaptureEligible) p.PolicyState.RecapturePending = 1;
    if (StatusCheck.IsRecaptureKindStatus(v.Status)) p.PolicyState.RecaptureKindSeen = 1;
    if (p.PolicyState.RecaptureKindSeen) {
      // The sum is formed in 64 bits and only then narrowed, so that a total outside 32 bits
      // reaches the range check instead of wrapping round unnoticed.
      p.PolicyState.RecaptureSum =
          ToInt32(static_cast<int64_t>(p.PolicyState.RecaptureSum) + v.CededAmount, "the policy's recapture sum");
      totals.Recapture += v.CededAmount;
    }
    const std::optional<int32_t> ceded = CededAmount(v, coverageFace);
    // A cession whose ceded amount cannot be determined stops the policy here. Counting it as 0
    // would make the comparison with the coverage's face below look better than it is.
    if (!ceded) throw tEngineRangeError("the ceded amount of cession " + std::to_string(i) + " of " + coveragePlan);
    totals.Ceded += *ceded;
    totals.AmountAtRisk += REAmountAtRisk(v);
    // The other totals leave out the cessions under the company's own code, so the difference
    // between the two pairs of totals is what the company carries itself.
    if (REReinsurer(v) != CompanySetUp.CedingCompanyCode) {
      totals.OtherCeded += *ceded;
      totals.OtherAmountAtRisk += REAmountAtRisk(v);
    }
    if (xtrCession.empty()) continue;
    const std::string old = TrimBlanks(RECessionNumber(v));
    if (old != xtrCession) {
      // Differing old numbers are listed one by one: old numbers A and B give "1:" and "2:"
      // entries with their reinsurers. When a cession repeats the number just before it, the list
      // is replaced by " various:" and that number, and the text then stays fixed. This affects
      // the message only; the number of each differing cession is replaced in both cases.
      if (various || (!lastOld.empty() && old == lastOld)) {
        if (!various) changeText = " various:" + old;
        various = true;
      } else {
        changeText += std::to_string(i) + ":" + REReinsurer(v) + ":" + old + ";";
      }
      lastOld = old;
      RECessionNumber(v) = xtrCession;
      EncodeCessionNode(node);
      p.PolicyState.InforceFieldsChanged = 1;
    }
  }
  // The coverage saved at the start is made current again, and the working record is copied from
  // its node, so the corrections below start from stored values whatever the cession reads did.
  RI.Current = coverage;
  CopyRINode(RI.Working, *coverage);

  // The coverage is loaded again at the end only after a message or a
  // correction: otherwise the working record is the node's already.
  bool loadAgain = false;
  // Each cession may have been rounded by up to a unit, so the sum may pass the face by as many
  // units as there are cessions. A face of 100,000 with 3 cessions allows 100,003; a sum of
  // 100,004 is reported.
  if (static_cast<int64_t>(coverageFace) + count < totals.Ceded) {
    loadAgain = true;
    EngineMessage('E', 2, 763, 0, tMessageAbout::Rider,
                  coveragePlan + " RI:" + ThousandsText(coverageFace) + " AAR:" + ThousandsText(coverageAtRisk) +
                      " Sum of RE Face :" + ThousandsText(totals.Ceded) + " AAR:" + ThousandsText(totals.AmountAtRisk));
    if (s.AssemblyOptions.CorrectCessionAmounts) {
      // There are two ways to make the amounts agree: the coverage's face is raised to the sum of
      // the cessions, or the face stays and the cessions are scaled down to it. Without
      // CorrectCessionAmounts the difference is only reported.
      if (s.AssemblyOptions.RaiseRIFace) {
        const int32_t old = coverageFace;
        RIFace(RI.Working.Values) = ToInt32(totals.Ceded, "the face of " + coveragePlan);
        EngineMessage('E', 2, 763, 0, tMessageAbout::Rider,
                      " RI Face:" + ThousandsText(old) + " Reset to:" + ThousandsText(totals.Ceded));
        RI.EncodeRecord();
        if (tRiderRecord* node = rider == 0 ? p.BasePolicy : FindRiderNode(p, parts, rider))
          node->Face = RIFace(RI.Working.Values);
      } else {
        const double sum = static_cast<double>(totals.Ceded);
        const int32_t face = coverageFace;
        for (tRENode* node = coverage->Cessions; node; node = node->Next) {
          RE.Current = node;
          RE.Working = *node;
          tREDecodedValues& v = RE.Working.Values;
          const int64_t old = CededAmount(v, face).value_or(0);
          // Each cession keeps its share of the sum. With a face of 100 and two cessions of 60,
          // the sum is 120 and each becomes 60 / 120 * 100 = 50. The sum and the face are fixed
          // before the loop, so the cessions already changed do not influence the later ones.
          const int32_t scaled = ToInt32(static_cast<double>(old) / sum * face, "a corrected cession amount");
          // A cession held by ratio gets a new ratio along with the amount, so that the two stay
          // in agreement: 50 of a face of 100 gives 0.5. A face of 0 gives ratio 0 instead of a
          // division by zero.
          if (v.RatioSwitch) {
            v.CededRatio = face ? static_cast<double>(scaled) / face : 0;
          }
          v.CededAmount = scaled;
          EngineMessage('E', 2, 763, 0, tMessageAbout::Rider,
                        REReinsurer(v) + " " + RETreatyKey(v) + " RE Face:" + ThousandsText(old) +
                            " Reset to:" + ThousandsText(scaled));
          EncodeCessionNode(node);
        }
        // The sum is taken again from the nodes, because the rounded cessions need not add up to
        // the face exactly. The total then describes what is stored.
        totals.Ceded = 0;
        for (tRENode* node = coverage->Cessions; node; node = node->Next)
          totals.Ceded += CededAmount(node->Values, face).value_or(0);
      }
      p.PolicyState.InforceFieldsChanged = 1;
    }
  }
  if (!changeText.empty()) {
    loadAgain = true;
    EngineMessage('E', 2, 748, 0, tMessageAbout::Rider, "CessionNumber:" + changeText + " to " + xtrCession);
  }
  if (loadAgain) {
    RI.Current = coverage;
    CopyRINode(RI.Working, *coverage);
  }
}

// A rider of the coverage in hand (the RI working record), as the in-force
// files hold it: not in the extract, no waiver limit.
static void BuildRiderFromInforce(tPolicyInHand& p, const tKeySuffix& keyParts) {
  BuildNewRider(p, keyParts);
  // BuildNewRider leaves p.Rider on the coverage's node, found or new, so these values are also
  // reset in a node that was already in the list. The in-force amounts come from the RI working
  // record, which must still hold the same coverage.
  p.Rider->InExtract = 0;
  p.Rider->WaiverLimit = 0;
  p.Rider->Inforce = StatusCheck.IsInforceStatus(RI.Working.Values.Status) ? 1 : 0;
  p.Rider->InforceAmtAtRisk = RIAmountAtRisk(RI.Working.Values);
  p.Rider->InforceFace = RIFace(RI.Working.Values);
}

// Without a base policy node the key parts come from the policy record in hand, so the list can
// also be built before a base coverage exists.
void RiderList(tPolicyInHand& p) {
  RiderList(p, p.BasePolicy ? p.BasePolicy->KeyParts : PO.Working.Values.Key.KeySuffix);
}

void RiderList(tPolicyInHand& p, const tKeySuffix& baseParts) {
  ShowProcedureName("IN Rider List");
  tPODecodedValues& po = PO.Working.Values;
  const tKeySuffix parts = po.Key.KeySuffix;
  const std::string policy = PolicyNumberOf(po);
  // The base coverage's status is copied before the loop, since each read below replaces the RI
  // working record. RI must therefore hold the base coverage when this is called.
  const tFlagGroup baseStatus = RI.Working.Values.Status;
  for (int n = 1; n <= 16; ++n) {
    if (!PORiderBit(po, n)) continue;
    RI.FindOrReadRecord(policy, parts, static_cast<uint8_t>(n), false);
    tRINode* node = RI.Current;
    if (!node) continue;
    // A coverage is left out when it has no stored record (New), was already changed, is flagged,
    // or fails RIUsable. Dropping it means freeing its node, clearing its bit in the policy's
    // rider mask and reporting it; the loop then goes on with the next number.
    const bool dropped = node->New || node->Changed || tRIIndexClass::FlagBit10(*node) ||
                         !RIUsable(RI.Working.Values, baseStatus, node);
    if (dropped) {
      ReclaimRI(node);
      // The node freed above may have been the list's head or the current one, so both pointers
      // are taken afresh from the policy node before another read uses them.
      RI.Head = RI.Current = PO.Current ? PO.Current->Coverages : nullptr;
      // Rider n has bit n - 1 in the mask. For rider 3 the bit value is 4, so a mask of 7 becomes
      // 3. The encode that follows stores the smaller mask, and later loops no longer look for the
      // rider.
      SetPORiderMask(po, static_cast<uint16_t>(PORiderMask(po) & ~(1u << (n - 1))));
      if (PO.Current) PO.EncodeRecord(*PO.Current);
      EngineMessage('E', 2, 762, 0, tMessageAbout::Rider, "Rider " + std::to_string(n));
      continue;
    }
    BuildRiderFromInforce(p, baseParts);
  }
}

namespace {

// The riders of a further insured (NextRIRec).
void NextRIRec(tPolicyInHand& p, tSelectionState& s, const tKeySuffix& parts) {
  ShowProcedureName("IN NextRIRec");
  tPODecodedValues& po = PO.Working.Values;
  const std::string policy = PolicyNumberOf(po);
  for (int n = 1; n <= 16; ++n) {
    if (!PORiderBit(po, n)) continue;
    RI.FindOrReadRecord(policy, po.Key.KeySuffix, static_cast<uint8_t>(n), false);
    if (!RI.Current) continue;
    // The cessions come first because ReadRERecord may raise the coverage's face. It leaves the
    // corrected coverage in the working record, and the rider node is filled from that. Unlike
    // RiderList, this loop drops no coverage.
    ReadRERecord(p, s);
    BuildRiderFromInforce(p, parts);
  }
}

// Where the extract stood when a read-ahead began, and the policy keys;
// Restore puts both back (the policy's first record read again).
struct tExtractPlace {
  int32_t Record = 0;
  std::string Key, SortKey, PreviousSort;
  tKeySuffix Parts, PreviousParts;
  std::string KeyText;

  static tExtractPlace Here(const tPolicyInHand& p) {
    tExtractPlace place;
    // Restore seeks to this place and then reads one record, which moves the extract forward by
    // one. Being on record 5 is therefore kept as 4. The lower bound of 0 covers an extract from
    // which nothing was read yet.
    place.Record = std::max(0, Xtr.CurrentRecord - 1);
    place.Key = PolicyKey;
    place.SortKey = p.PolicySortKey;
    place.PreviousSort = p.PreviousSortKey;
    place.Parts = p.PolicyKeyParts;
    place.PreviousParts = p.PreviousKeyParts;
    place.KeyText = EngineMessageState.PolicyKeyText;
    return place;
  }
  void RestoreKeys(tPolicyInHand& p) const {
    PolicyKey = Key;
    p.PolicySortKey = SortKey;
    p.PreviousSortKey = PreviousSort;
    p.PolicyKeyParts = Parts;
    p.PreviousKeyParts = PreviousParts;
    EngineMessageState.PolicyKeyText = KeyText;
  }
  // A failed read throws tEngineIOError (the run stops at level 4).
  void Restore(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs) const {
    Xtr.SeekRecord(Record);
    GetNextVERecord(run, p, inputs, false);
    // The keys are put back last, because reading the record sets them again and would replace the
    // restored values.
    RestoreKeys(p);
  }
};

// Runs `readAhead`; the extract is back on the policy's first record and
// the keys as they were afterwards, also when the read-ahead fails.
template <typename F>
void WithExtractPlace(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs, F readAhead) {
  const tExtractPlace place = tExtractPlace::Here(p);
  try {
    readAhead();
  } catch (const tEngineIOError&) {
    try {
      place.Restore(run, p, inputs);
    } catch (const tEngineIOError&) {
      // The first failure is the one reported.
    }
    // By now the inner handler has ended, so the bare throw passes on the read-ahead's own failure
    // and not one from the restore.
    throw;
  }
  place.Restore(run, p, inputs);
}

}  // namespace

void CheckForVERecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                       tRunInputs& inputs, const tKeySuffix& insuredParts) {
  ShowProcedureName("IN CheckForVERecords");
  // Reads forward in the extract for the record of one further insured of the policy in hand. The
  // extract is left wherever the search ends, so the caller has to run this inside
  // WithExtractPlace.
  s.KeptKey = PolicyKey;
  const tExtractPlace kept = tExtractPlace::Here(p);
  const uint8_t insured = insuredParts.KeyByte13;
  const std::string keptKey = TrimBlanks(s.KeptKey);
  bool found = false;
  while (Xtr.CurrentRecord < Xtr.RecordCount) {
    GetNextVERecord(run, p, inputs, false);
    const std::string key = TrimBlanks(PolicyKey);
    if (key == keptKey && Xtr.V.InsuredNumber() == insured) {
      found = true;
      break;
    }
    // The search relies on the extract being in ascending key order: once a greater key turns up,
    // no later record can belong to the policy.
    if (key > keptKey) break;
  }
  tPORecord* node = PO.Current;
  if (!node) return;
  if (found) {
    ExtractReadFlag(*node) = 1;
    SetPO_VE_Vars(p, s, t, *node);
    return;
  }
  ExtractReadFlag(*node) = 0;
  if (TrimBlanks(node->Values.Key.PolicyNumber) == TrimBlanks(Xtr.V.PolicyKey) &&
      node->Values.Key.KeySuffix.KeyByte12 == Xtr.V.PolicySequence())
    return;
  const std::string xtrPolicy = Xtr.V.PolicyKey, xtrForm2 = Xtr.V.KeyParts.Form2;
  const int32_t location = Xtr.CurrentRecord;
  // The search has moved the keys on to another policy. They are put back before the message is
  // written, so that it appears under the policy in hand; the extract's own policy and location go
  // into its text.
  kept.RestoreKeys(p);
  const uint8_t level = StatusCheck.XtrCodeIsMNSOrRebuild() ? 2 : 3;
  EngineMessage('E', level, 316, 0, tMessageAbout::Rider,
                "Xtr:" + TrimBlanks(xtrPolicy) + ":" + xtrForm2 + " PO:" + TrimBlanks(node->Values.Key.PolicyNumber) +
                    ":" + std::string(1, Base62Digit(node->Values.Key.KeySuffix.KeyByte12)) +
                    std::string(1, CountToLetter(node->Values.Key.KeySuffix.KeyByte13)) +
                    " Xtr location:" + std::to_string(location));
}

void ReadJointInsuredIFRecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                               tRunInputs& inputs, bool renewal) {
  ShowProcedureName("IN ReadJointInsuredIFRecords");
  if (!PO.Head) return;
  SetPO_VE_Vars(p, s, t, *PO.Head);
  // The values for the first insured are kept in any case. Without the mark for a further insured
  // there is nothing to read ahead for, and the extract is not moved.
  if (!POFurtherInsured(PO.Head->Values)) return;
  auto readInsureds = [&run, &p, &s, &t, &inputs, renewal]() {
    PO.FirstPointer();
    tPODecodedValues& head = PO.Working.Values;
    const std::string policy = PolicyNumberOf(head);
    const tKeySuffix headParts = head.Key.KeySuffix;
    tPORecord* previous = PO.Head;
    // Insureds are numbered from 0, the first insured being 0, so this covers 1 to 7. Each round
    // needs the one before it: the loop ends at the first missing insured or at a record that says
    // no other follows.
    for (int i = 1; i < 8; ++i) {
      tKeySuffix parts = headParts;
      parts.KeyByte13 = static_cast<uint8_t>(i);
      FormatKeySuffix(parts, PO.Header.KeySize < 15);
      PO.Current = previous;
      const int result = PO.FindOrReadRecord(policy, parts, false);
      tPORecord* node = PO.Current;
      // A node the PO list made for a record not in the file is missing too.
      if (result != 0 || !node || node->New) {
        EngineMessage('E', 2, 761, 0, tMessageAbout::Rider, "Insured " + std::to_string(i));
        // Building a missing insured from the extract needs the key a read
        // of this policy's extract kept; without one the insured is left
        // out and the one before ends the policy.
        if (node && node != previous && !node->Changed) {
          // The node is taken out of the list before it is deleted, and its coverages are freed
          // while it still exists. The insured before it then becomes the last: its Byte42 is set
          // to 0 and encoded, so later reads do not look for the missing one.
          previous->Next = node->Next;
          RI.DisposeList(&node->Coverages, true);
          delete node;
        }
        PO.Current = previous;
        PO.LoadCurrent();
        PO.Working.Values.Byte42 = 0;
        PO.EncodeRecord(*previous);
        break;
      }
      if (!renewal) CheckForVERecords(run, p, s, t, inputs, parts);
      // In a renewal the extract is not searched, so the flag keeps the value the node already
      // had. Otherwise an insured from number 2 up without an extract record is an error of level
      // 3, while insured 1 may lack one without this message.
      if (ExtractReadFlag(*node)) {
        SetPO_VE_Vars(p, s, t, *node);
      } else if (i >= 2 && !renewal) {
        EngineMessage('E', 3, 313, 0, tMessageAbout::Rider, parts.Form2);
      }
      PO.Current = node;
      PO.LoadCurrent();
      tPODecodedValues& po = PO.Working.Values;
      if (po.Status[kPONoCoverageByte] != 0) {
        // No coverage was read for this insured, so the working record still holds another one's
        // rider number. BuildNewRider looks its node up by that number and needs 0 for a base
        // coverage.
        RI.Working.Values.Key.RiderNumber = 0;
        BuildNewRider(p, parts);
        p.Rider->NullTransaction = 0;
      } else if (RI.FindOrReadRecord(policy, parts, 0, p.PolicyState.NotInforce != 0) &&
                 !StatusCheck.IsJointDeathStatus(Xtr.V.StatusRecord)) {
        ReadRERecord(p, s);
        // The new insured's base coverage goes to the end of the list, behind the coverages of the
        // insureds before it.
        p.Rider = LastRider(p);
        BuildNewRider(p, parts);
        p.Rider->InsuredNumber = static_cast<uint8_t>(i);
        PORatingFactor(po) = RIRatingFactor(RI.Working.Values);
        // The joint checks read the node itself, not the working record.
        PORatingFactor(node->Values) = PORatingFactor(po);
        // RiderList moves p.Rider along as it adds riders, so the base node is remembered here for
        // the settings below. It takes its in-force mark from the first insured's base policy, not
        // from its own status.
        tRiderRecord* base = p.Rider;
        RiderList(p, parts);
        base->InExtract = 0;
        base->WaiverLimit = 0;
        base->Inforce = p.BasePolicy ? p.BasePolicy->Inforce : 0;
        p.Rider = LastRider(p);
      } else {
        // Reached when the insured has no coverage record or the extract reports a joint death.
        // The list is emptied and the record marked as having no coverage, so a later pass takes
        // the branch above instead of looking for coverages again.
        RI.DisposeList(&node->Coverages, true);
        node->Coverages = nullptr;
        po.Status[kPONoCoverageByte] = 1;
        std::copy(Xtr.V.StatusRecord.begin(), Xtr.V.StatusRecord.begin() + 2, po.Status.begin());
        PO.EncodeRecord(*node);
      }
      previous = node;
      if (!POFurtherInsured(node->Values)) break;
    }
  };
  if (renewal) {
    readInsureds();
  } else {
    WithExtractPlace(run, p, inputs, readInsureds);
  }
  // Leaves the three cursors on the first insured: policy record, coverage list and rider. The
  // callers go on from there and do not set them again.
  PO.FirstPointer();
  RI.Head = RI.Current = PO.Head->Coverages;
  p.Rider = p.BasePolicy;
}

// ---- Further insureds from the extract ----------------------------------------------------------

bool IsJointRecord(const tXtrEngineValues& xtrEngine) { return Xtr.Has(AxxIT) && (xtrEngine.JointCode & 0x20) != 0; }
// The code's bits count only when the extract has the field at all. The two bits are independent:
// a code of 0x60 satisfies this test and IsJointRecord together.
bool IsCodeARecord(const tXtrEngineValues& xtrEngine) { return Xtr.Has(AxxIT) && (xtrEngine.JointCode & 0x40) != 0; }

void MarkCurrentInsured(tPORecord& node) {
  // The node becomes the current one and is loaded even when nothing has to be changed, so a
  // caller working on another insured must set PO.Current again afterwards.
  PO.Current = &node;
  PO.LoadCurrent();
  if (PO.Working.Values.Byte42 != 0) return;  // already says so
  PO.Working.Values.Byte42 = 1;
  PO.EncodeRecord(node);
  if (node.Changed && PO.Head) PO.Head->Changed = 1;
}

void RebuildInsuredCoverage(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs) {
  if (StatusCheck.IsJointDeathStatus(Xtr.V.StatusRecord)) return;
  tRIDecodedValues& ri = RI.Working.Values;
  const std::string plan = PadRight(Xtr.V.PL, 10).substr(0, 10);
  SetRIPlanCode(ri, plan);
  RIFace(ri) = Xtr.V.FaceAmount;
  // The coverage record keeps the rating in a signed 16-bit field. 32767 still fits; 32768 would
  // turn negative, so it stops the policy instead.
  if (Xtr.V.TableRating > 32767)
    throw tEngineRangeError("Rating factor of " + TrimBlanks(plan) + " " + std::to_string(Xtr.V.TableRating) +
                            " does not fit the coverage record");
  RIRatingFactor(ri) = static_cast<int16_t>(Xtr.V.TableRating);
  SetRITrailerCode(ri, '0');
  // The insured's base coverage: looked up as rider 0, whatever coverage
  // the working record held before.
  ri.Key.RiderNumber = 0;
  p.Rider = LastRider(p);
  BuildNewRider(p, Xtr.V.KeyParts);
  // An insured rebuilt over a node it already had: the node moves to the
  // end, so that setting it up frees none of the other insureds' nodes.
  if (p.Rider->Next) {
    tRiderRecord* before = p.BasePolicy;
    while (before && before->Next != p.Rider) before = before->Next;
    if (before) {
      // The node is unlinked first and its Next cleared, so LastRider finds the end of the others.
      // For the list base, A, B with p.Rider on A the result is base, B, A. The order of the other
      // nodes does not change.
      before->Next = p.Rider->Next;
      p.Rider->Next = nullptr;
      LastRider(p)->Next = p.Rider;
    }
  }
  POPlanCode(PO.Working.Values) = TrimBlanks(plan);
  SetBasePol(run, p, s, inputs);
  CheckPHVars(p, *p.Rider);
  Rider_ReclaimMemory(&p.Rider->Next);
}

namespace {

// The node before `node` in the PO list (none: nullptr).
tPORecord* InsuredBefore(const tPORecord* node) {
  for (tPORecord* p = PO.Head; p; p = p->Next)
    if (p->Next == node) return p;
  return nullptr;
}

uint8_t InsuredOf(const tPORecord* node) { return node->Values.Key.KeySuffix.KeyByte13; }

// One further insured from the extract record in hand; `cursor` is the PO
// node the record falls on. Returns the node that now holds the insured.
tPORecord* BuildInsuredFromExtract(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                                   tRunInputs& inputs, tPORecord* cursor) {
  const uint8_t insured = Xtr.V.InsuredNumber();
  // An insured number that differs from the cursor's means the insured has no node yet, and one is
  // added behind the cursor. An equal number means the cursor's own node is rebuilt in place.
  const bool appended = InsuredOf(cursor) != insured;
  // The insured before this one says another follows.
  if (tPORecord* before = appended ? cursor : InsuredBefore(cursor)) MarkCurrentInsured(*before);
  PO.Current = cursor;
  PO.LoadCurrent();
  RebuildInsuredCoverage(run, p, s, inputs);
  if (appended) {
    PO.NewPointer();
    // The caller ends its loop on nullptr, so the insureds built before this one stay in the list.
    if (PO.Current == cursor) return nullptr;  // the list took no node
    // The new insured is the last one until another is built after it.
    PO.Working.Values.Byte42 = 0;
    SetPOValues(run, p, s, inputs, false);
    ExtractReadFlag(*PO.Current) = 1;
    PO.EncodeRecord(*PO.Current);
  }
  tPORecord& node = *PO.Current;
  tPODecodedValues& po = PO.Working.Values;
  po.Key.PolicyNumber = Xtr.V.PolicyKey;
  po.Key.KeySuffix = Xtr.V.KeyParts;
  // The key comes from the extract, but its byte 12 is taken from the head, so that all insureds
  // of the policy carry the same one and can be found under the same key.
  po.Key.KeySuffix.KeyByte12 = PO.Head->Values.Key.KeySuffix.KeyByte12;
  SetPO_VE_Vars(p, s, t, node);
  uint8_t stamp[9];
  tIndexFilesClass::FillUserStamp(stamp);
  // The user part of the stamp is cleared and only the time is filled in, from bytes 1 to 8 of the
  // stamp; byte 0 is not used here.
  node.ProcessingStamp.User.fill(0);
  std::copy(stamp + 1, stamp + 9, node.ProcessingStamp.Time.begin());
  PO.EncodeRecord(node);
  po.Date1 = Xtr.V.POxxxxD;
  SetPOValues(run, p, s, inputs, false);
  PO.Current = &node;
  if (!StatusCheck.IsJointDeathStatus(Xtr.V.StatusRecord)) {
    p.Rider = LastRider(p);
    SetBasePol(run, p, s, inputs);
    SetRIValues(run, p, s);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
    PO.Current = &node;
    PO.EncodeRecord(node);
    // The rebuilt coverage has no cessions yet. The count is what ReadRERecord loops over, so a
    // value left from an earlier coverage would send it looking for records that do not belong
    // here.
    RICessionCount(RI.Working.Values) = 0;
    RI.EncodeRecord();
  } else {
    PO.EncodeRecord(node);
  }
  // Set after the last encode, so these two values stand whatever the encodes left in the node.
  node.DataPosition = 0;
  node.Changed = 1;
  return &node;
}

}  // namespace

void CheckForJoint(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                   tRunInputs& inputs) {
  if (PO.Current) SetPO_VE_Vars(p, s, t, *PO.Current);
  p.Rider = LastRider(p);
  if (!IsJointRecord(inputs.XtrEngine) || !PO.Head) return;
  ShowProcedureName("IN CheckForJoint");
  auto matchText = [] { return TrimBlanks(Xtr.V.PolicyKey) + ":" + std::to_string(Xtr.V.PolicySequence()); };
  const std::string match = matchText();
  // The read-ahead replaces the extract values record by record. The whole set is copied and put
  // back on success and on a read failure, so later steps see the policy's own first record again.
  const tXtrCalculatedType kept = Xtr.V;
  auto buildInsureds = [&]() {
    int built = 0;
    tPORecord* cursor = PO.FirstPointer();
    while (cursor && Xtr.CurrentRecord < Xtr.RecordCount) {
      GetNextVERecord(run, p, inputs, false);
      const uint8_t insured = Xtr.V.InsuredNumber();
      while (cursor->Next && InsuredOf(cursor) < insured) cursor = cursor->Next;
      const bool samePolicy = matchText() == match;
      // An insured is built when the list has no node for it, or when its node's first status byte
      // has the high bit set. With insureds 0 and 1 in the list and a record for insured 2, the
      // cursor stops at 1, and 1 < 2 adds a node. A second record for insured 2 then finds it and
      // builds nothing. The count of built insureds must stay below the number as well.
      if (samePolicy && built < insured && (InsuredOf(cursor) < insured || (cursor->Values.Status[0] & 0x80) != 0)) {
        cursor = BuildInsuredFromExtract(run, p, s, t, inputs, cursor);
        if (!cursor) break;
        ++built;
      }
      // The records of another policy end the walk, and so does an insured number below the
      // cursor's, since the cursor only moves forward.
      if (!samePolicy || insured < InsuredOf(cursor)) break;
    }
  };
  try {
    WithExtractPlace(run, p, inputs, buildInsureds);
  } catch (const tEngineIOError&) {
    Xtr.V = kept;
    PO.FirstPointer();
    RI.Head = RI.Current = PO.Head->Coverages;
    throw;
  }
  Xtr.V = kept;
  inputs.XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ();
  PO.FirstPointer();
  RI.Head = RI.Current = PO.Head->Coverages;
}

void ReadRiderRecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                      tRunInputs& inputs, bool renewal) {
  ReadJointInsuredIFRecords(run, p, s, t, inputs, renewal);
  p.Rider = p.BasePolicy;
  tPODecodedValues& po = PO.Working.Values;
  const std::string policy = PolicyNumberOf(po);
  for (tRiderRecord* node = p.BasePolicy; node; node = node->Next) {
    p.Rider = node;
    // Only the first insured's coverages are read in this loop. Those of further insureds need
    // their own policy record loaded and are handled in the loop below.
    if (node->InsuredNumber > 0) continue;
    RI.FindOrReadRecord(policy, po.Key.KeySuffix, node->RiderNumber, p.PolicyState.NotInforce != 0);
    if (!RI.Current) continue;
    // The rating factor is in thousandths, so 1000 stands for a factor of 1.0 and is the lowest
    // value allowed here. A stored 0 becomes 1000. The correction is encoded before the cessions
    // are read, because ReadRERecord copies the working record from the node again.
    if (RIRatingFactor(RI.Working.Values) < 1000) {
      RIRatingFactor(RI.Working.Values) = 1000;
      RI.EncodeRecord();
    }
    ReadRERecord(p, s);
  }
  // Further insureds already in the PO list.
  if (PO.Head) {
    for (tPORecord* insured = PO.Head->Next; insured; insured = insured->Next) {
      // ReadRERecord builds its keys from the PO working record and starts at RI.Current, so both
      // have to be moved to this insured before its coverages are read. An insured in joint death
      // status has its base cessions skipped, but its riders are still read.
      PO.Current = insured;
      PO.LoadCurrent();
      RI.Head = RI.Current = insured->Coverages;
      if (RI.Head && !StatusCheck.IsJointDeathStatus(RI.Head->Values.Status)) {
        RI.LoadCurrent();
        ReadRERecord(p, s);
      }
      p.Rider = LastRider(p);
      NextRIRec(p, s, insured->Values.Key.KeySuffix);
    }
  }
  ReportRecordStamps();
  PO.FirstPointer();
  RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (renewal) {
    // The cession number from the extract is cleared in a renewal after the cessions were read.
    // ReadRERecord leaves the stored numbers alone when this text is empty.
    Xtr.V.FAxP.clear();
    if (PO.Head) SetPO_VE_Vars(p, s, t, *PO.Head);
  }
}

void ReadRIRERecords(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tTransactionState& t,
                     tRunInputs& inputs, bool renewal) {
  // Brings the policy's coverages and cessions together: base coverage, status check, base policy
  // from the extract, riders, cessions, then benefits and premium mode. The order matters, since
  // RiderList judges riders by the base coverage's status and ReadRiderRecords walks the list that
  // RiderList made. Without a policy record or base coverage it returns early.
  ShowProcedureName("IN ReadRIRERecords");
  if (!PO.Head) return;
  PO.FirstPointer();
  tPODecodedValues& po = PO.Working.Values;
  const std::string policy = PolicyNumberOf(po);
  RI.FindOrReadRecord(policy, po.Key.KeySuffix, 0, p.PolicyState.NotInforce != 0);
  if (!RI.Current) return;
  SetPORatingsFromRI(*PO.Current, RI.Working.Values);
  tRIDecodedValues& ri = RI.Working.Values;
  if (!RIStatusAgrees(po.Status, ri.Status)) {
    RecordStatusChange(p, 1108, "", 0, "SC", p.PolicyState.WorkingTrxCode, 2);
    EngineMessage('E', 2, 703, 0, tMessageAbout::Rider,
                  "PO:" + std::to_string(po.Status[0]) + "-" + std::to_string(po.Status[1]) +
                      " RI:" + std::to_string(ri.Status[0]) + "-" + std::to_string(ri.Status[1]));
    // The policy record wins: its whole status group replaces the coverage's, so the riders are
    // judged below by the corrected status.
    ri.Status = po.Status;
    RI.EncodeRecord();
    p.PolicyState.InforceFieldsChanged = 1;
  }
  // The base coverage from the extract and its plan: plan values, benefit
  // period, ages, face and rating; the in-force amounts follow below.
  if (!p.BasePolicy) {
    p.BasePolicy = new tRiderRecord;
    TraceAllocation("vtre01in:ReadRIRERecords", "BasePolicy", p.BasePolicy, 0, 0, 'N');
  }
  p.Rider = p.BasePolicy;
  SetBasePol(run, p, s, inputs);
  // The setup of the base policy may leave the cursor elsewhere, and RiderList inserts behind
  // p.Rider, so the riders must start from the base node.
  p.Rider = p.BasePolicy;

  RiderList(p);
  const uint16_t mask = PORiderMask(PO.Working.Values);
  // The mask is stored low byte first, after RiderList has removed dropped riders and before
  // benefits can add bits. A mask of 0x0105 is kept as 0x05 and 0x01; RiderMaskAsRead puts it
  // together again in the same order.
  PO.Current->WorkArea[2] = static_cast<uint8_t>(mask & 0xFF);
  PO.Current->WorkArea[3] = static_cast<uint8_t>(mask >> 8);
  ReadRiderRecords(run, p, s, t, inputs, renewal);
  // ReadRiderRecords leaves the first insured's record loaded. Of what
  // follows, only the benefits (a rider's bit in the mask), the premium mode
  // change and a first coverage made for the insured change the working
  // record or its node: unless one did, it is not loaded again below.
  const uint16_t maskLoaded = PORiderMask(PO.Working.Values);
  const char modeLoaded = POModeLetter(PO.Working.Values);
  // The extract's benefits beside the coverages the in-force records hold.
  SetBenefits(p, s, 0, p.BasePolicy->KeyParts);

  if (PO.Head && PO.Head->Coverages) {
    tRINode* base = PO.Head->Coverages;
    p.BasePolicy->InforceAmtAtRisk = RIAmountAtRisk(base->Values);
    p.BasePolicy->InforceFace = RIFace(base->Values);
  }
  // The band is set only when the treaty in hand really is the current cession's, as the last one
  // read may belong to another cession. The number is kept as a digit character: band 3 becomes
  // '3'.
  if (RE.Current && p.Rider && s.TreatyRead && s.Treaty.Key() == RETreatyKey(RE.Current->Values)) {
    const int band = TY.FindBand(RIFace(RI.Working.Values), p.Rider->Plan);
    CessionTreaty(s, RE.Current).Band = static_cast<char>('0' + band);
  }
  CheckPremiumModeChange(p, s);
  const bool unchanged = PO.Head && PO.Current == PO.Head && PO.Working.Coverages == PO.Head->Coverages &&
                         PORiderMask(PO.Working.Values) == maskLoaded && POModeLetter(PO.Working.Values) == modeLoaded;
  PO.FirstPointerLoadedFrom(unchanged ? PO.Head : nullptr);
}

// The mask as ReadRIRERecords kept it in the work area. Comparing it with the present mask shows
// which riders were added since; the byte order must match the one used there.
uint16_t RiderMaskAsRead(const tPORecord& node) {
  return static_cast<uint16_t>(node.WorkArea[2] | (node.WorkArea[3] << 8));
}

// ---- Record stamps and premium mode --------------------------------------------------------------

void ReportRecordStamps() {
  // The change stamp is the last 27 bytes of every stored record.
  auto report = [](const char* kind, const std::string& image, const std::string& what) {
    // An image too short to hold a stamp is passed over, which also keeps the subtraction below
    // from going under zero.
    if (image.size() < kChangeStampLength) return;
    const size_t at = image.size() - kChangeStampLength;
    // The last change; a record never changed since it was made: its maker.
    size_t user = at + kStampChangedUser, time = at + kStampChangedTime;
    if (image[user] == 0 || image[user] == ' ') {
      user = at + kStampCreatedUser;
      time = at + kStampCreatedTime;
    }
    const uint8_t first = static_cast<uint8_t>(image[user]);
    // A record without a user, or with one whose first character is 'a' or above, is not reported.
    // The byte is read as unsigned, so characters from 128 up fall under the second case.
    if (first == 0 || first == ' ' || first >= 'a') return;
    ErrorObject.WriteLine('W', 2, 702, 0,
                          std::string(kind) + ":" + image.substr(user, 3) + " " + TimeStampToText(image.data() + time) +
                              " " + what,
                          nullptr);
  };
  for (const tPORecord* p = PO.Head; p; p = p->Next) {
    // New nodes are not reported, but the walk still goes through their coverages and cessions.
    if (!p->New) report("PO", p->Image, TrimBlanks(p->Values.Key.PolicyNumber));
    for (const tRINode* c = p->Coverages; c; c = c->Next) {
      if (!c->New) report("RI", c->Image, TrimBlanks(RIPlanCode(c->Values)));
      for (const tRENode* e = c->Cessions; e; e = e->Next)
        if (!e->New) report("RE", e->Image, e->Values.CedingCompanyCode);
    }
  }
}

void CheckPremiumModeChange(tPolicyInHand& p, const tSelectionState& s) {
  if (!Xtr.Has(MOD) || !PO.Current) return;
  const char letter = Xtr.V.PremiumMode.empty() ? ' ' : Xtr.V.PremiumMode[0];
  tPODecodedValues& po = PO.Working.Values;
  // A blank letter in the extract means no value, so it does not replace a stored mode. The old
  // letter is read before the new one is set, because the change record below names both.
  if (letter == ' ' || letter == POModeLetter(po)) return;
  const char old = POModeLetter(po);
  SetPOModeLetter(po, letter);
  PO.EncodeRecord(*PO.Current);
  if (s.TreatyRead && RecaptureTermsOf(s.Treaty).KindLetter == 'P') {
    RecordChange(1025, std::string(1, old) + " to " + std::string(1, letter), Code2("PM"), p.PolicyState.WorkingTrxCode,
                 30);
    // A change already pending keeps its transaction and reason. The mode change becomes the
    // pending one only when the change mask is 0 or no pending code is set. The correction flags
    // after the block are set for other treaty kinds too.
    if (ChangeMask == 0 || (p.ChangeFlags.PendingTrxCode[0] == 0 && p.ChangeFlags.PendingTrxCode[1] == 0)) {
      p.ChangeFlags.PendingTrxCode = p.PolicyState.WorkingTrxCode;
      p.ChangeFlags.PendingReason = Code2("CH");
    }
  }
  p.PolicyState.InforceFieldsChanged = 1;
  p.PremiumModeCorrected = 1;
}

// ---- Values from the extract ---------------------------------------------------------------------

void SetPO_VE_Vars(const tPolicyInHand& p, tSelectionState& s, tTransactionState& t, tPORecord& node) {
  // Keeps a copy of the extract's values under the given node. CompareCalculatedFields compares
  // that node with them later, when the extract has moved on. Calling it again for the same node
  // replaces these values.
  ShowProcedureName("IN SetPO_VE_Vars");
  tInsuredExtractValues& x = InsuredExtract(s, &node);
  x.Present = true;
  std::copy(Xtr.V.StatusRecord.begin(), Xtr.V.StatusRecord.end(), x.Status.begin());
  x.BirthDate = Xtr.V.Birthdate;
  x.Face = Xtr.V.FaceAmount;
  x.IssueAge = Xtr.V.IssueAge;
  x.RatingAge = Xtr.V.RatingAge;
  x.ModeLetter = Xtr.V.PremiumMode.empty() ? ' ' : Xtr.V.PremiumMode[0];
  x.LifeIndexNumber = Xtr.V.LxxxxN;
  x.AliasID = Xtr.V.AxIA;
  x.AssumedTreaty = Xtr.V.AxxNC;
  x.CoverageID = Xtr.V.COV;
  x.SortKey = p.PolicySortKey;
  x.Sex = Xtr.V.SEX;
  x.Name = Xtr.V.InsuredName;
  // Here a rating above 32767 is cut to 32767 instead of failing the policy; the functions that
  // write the rating from the extract into a record throw for it.
  x.RatingFactor = static_cast<int16_t>(std::min<int>(Xtr.V.TableRating, 32767));
  x.FlatExtra1Code = Xtr.V.FlatExtra1Years;
  x.FlatExtra2Code = Xtr.V.FlatExtra2Years;
  x.FlatExtra1 = static_cast<int16_t>(std::min<int>(Xtr.V.FlatExtra1Rate, 32767));
  x.FlatExtra2 = static_cast<int16_t>(std::min<int>(Xtr.V.FlatExtra2Rate, 32767));
  NoteInsuredUpdateValues(t, s, node);
  x.SmokerCode = Xtr.V.SMxxx_ ? Xtr.V.SMxxx_ : ' ';
  x.ClassCode = Xtr.V.CL ? Xtr.V.CL : ' ';
}

void SetPORatingsFromRI(tPORecord& node, const tRIDecodedValues& coverage) {
  // For the current node the values go into the working record, because a later encode writes the
  // working record over the node and would undo a change made there. Nothing is encoded here.
  tPODecodedValues& v = &node == PO.Current ? PO.Working.Values : node.Values;
  const std::string plan = TrimBlanks(RIPlanCode(coverage));
  // Cents into the PO's unsigned 16-bit hundredths.
  auto hundredths = [&plan](int64_t cents, const char* what) {
    if (cents < 0 || cents >= 65536) {
      const std::string amount = FormatPictureText("ZZZ,ZZZ,ZZ9.99", static_cast<double>(cents) / 100.0);
      throw tEngineRangeError(std::string(what) + " of " + plan + " " + TrimBlanks(amount) +
                              " does not fit the policy record (0 to 655.35)");
    }
    // The amount is kept as unsigned bits in a signed field: 40000 cents is stored as -25536 and
    // must be read back through an unsigned 16-bit type to give 400.00.
    return static_cast<int16_t>(static_cast<uint16_t>(cents));
  };
  // Both amounts are converted before the first field is written, so a value out of range throws
  // with the record still unchanged.
  const int16_t extra1 = hundredths(RIFlatExtra1Cents(coverage), "Flat extra 1");
  const int16_t extra2 = hundredths(RIFlatExtra2Cents(coverage), "Flat extra 2");
  PORatingFactor(v) = coverage.Number73;
  POFlatExtra1Amount(v) = extra1;
  POFlatExtra2Amount(v) = extra2;
  POFlatExtra1Code(v) = RIFlatExtra1Code(coverage);
  POFlatExtra2Code(v) = RIFlatExtra2Code(coverage);
}

void SetPORatingsFromXtr(tPORecord& node) {
  tPODecodedValues& v = &node == PO.Current ? PO.Working.Values : node.Values;
  if (Xtr.V.TableRating > 32767)
    throw tEngineRangeError("Rating factor " + std::to_string(Xtr.V.TableRating) + " does not fit the policy record");
  PORatingFactor(v) = static_cast<int16_t>(Xtr.V.TableRating);
  POFlatExtra1Code(v) = Xtr.V.FlatExtra1Years;
  POFlatExtra2Code(v) = Xtr.V.FlatExtra2Years;
  // Hundredths, kept as the record's unsigned 16 bits.
  POFlatExtra1Amount(v) = static_cast<int16_t>(Xtr.V.FlatExtra1Rate);
  POFlatExtra2Amount(v) = static_cast<int16_t>(Xtr.V.FlatExtra2Rate);
}

int SetRIFaceThousands(bool checkLimit, const tPlanImage& plan) {
  tRIDecodedValues& ri = RI.Working.Values;
  const int64_t face = RIFace(ri);
  // The division drops the rest, and the band is chosen from the cut amount. A face of 100,999
  // counts as 100,000.
  const int64_t thousands = face / 1000;
  if (checkLimit) {
    // Without checkLimit nothing is stored and only the band is returned. A face too large for the
    // field is reported, and the field keeps its earlier value.
    if (thousands < kRIFaceThousandsLimit) {
      RIFaceThousands(ri) = static_cast<uint16_t>(thousands);
    } else {
      EngineMessage('E', 2, 771, 0, tMessageAbout::Rider,
                    "Face=" + TrimBlanks(FormatPictureText("ZZZ,ZZ9,999", static_cast<double>(face))) + "M");
    }
  }
  // The band is the first whose bound lies above the amount, so an amount equal to a bound belongs
  // to the next band: with a first bound of 100,000 and a second of 250,000, an amount of 100,000
  // is in band 2. Band 5 has no bound and takes the rest.
  int band = 5;
  for (int b = 1; b <= 4; ++b)
    if (plan.BandBound(b) > thousands * 1000) {
      band = b;
      break;
    }
  return band;
}

std::string BuildPOCodeList() {
  std::string list;
  list.reserve(64);
  // An empty part still gets its semicolon, so each part keeps its place in the list. The result
  // is cut to 50 characters, which can shorten or drop the last parts.
  for (size_t i = 1; i <= 8; ++i) {
    list += TrimBlanks(Xtr.V.TextPart[i]);
    list += ';';
  }
  if (list.size() > 50) list.resize(50);
  return list;
}

uint8_t NextPOCounter(uint8_t suffixCount) { return IncrementByte(suffixCount, "the PO counter"); }

uint8_t CheckAgeAgainstBirth(const tPolicyInHand& p, const tSelectionState& s, uint8_t a, uint8_t b, int32_t policyDate,
                             int32_t birthDate, char basis, int& difference) {
  // The policy date is moved by the tolerance towards age a, and the age is computed again. Take a
  // = 40, b = 39 and a birthday 9 days after the policy date: by last birthday, a tolerance of 30
  // days reaches the birthday and gives 40, so the difference is 1. The result is a in both cases;
  // a difference of 0 says the tolerance did not cover the gap.
  const int32_t days = a >= b ? s.AssemblyOptions.AgeToleranceDays : -s.AssemblyOptions.AgeToleranceDays;
  const int32_t moved = AddDays(policyDate, days);
  const uint8_t recomputed = CalculateAge(birthDate, moved, basis);
  if (recomputed != a) {
    if (p.PolicyState.NotInforce)
      EngineMessage('W', 1, 403, 0, tMessageAbout::Rider,
                    "Age " + FormatPictureText("BB", a) + " inconsistent" + " Birth " + DateToText(birthDate, 2) +
                        " Policy " + DateToText(policyDate, 2) + " (" + std::string(1, basis) + "=" +
                        FormatPictureText("ZZZ", b) + ")");
    difference = 0;
    return a;
  }
  difference = a - b;
  return recomputed;
}

namespace {

bool IsReentry() { return StatusCheck.IsStatus71to72or82to83(Xtr.V.StatusRecord); }

int8_t YearsByte(int years) {
  // The policy record keeps the years in a signed byte, so negative values down to -128 are
  // allowed and the rest throws.
  if (years < -128 || years > 127)
    throw tEngineRangeError("Years since underwriting " + std::to_string(years) + " does not fit the policy record");
  return static_cast<int8_t>(years);
}

}  // namespace

void AgesForReentry(tSelectionState& s, char basis) {
  tPODecodedValues& po = PO.Working.Values;
  const int32_t policyDate = POPolicyDate(po);
  const int32_t original = Xtr.V.ConversionOrigDate;
  const std::string text = " Original =" + DateToText(original, 2) + " Policy =" + DateToText(policyDate, 2);
  if (policyDate < original) EngineMessage('E', 3, 305, 0, tMessageAbout::Rider, text);
  s.AssemblyAges.IssueAgeForRI = s.AssemblyAges.AgeFromBirth;
  // Dates are whole numbers of the form year, month, day, so this bound refuses an original date
  // before 1900, an empty one included. The ages set up to this point remain and the rest is not
  // computed.
  if (original <= 18999999) {
    EngineMessage('E', 3, 307, 0, tMessageAbout::Rider, text);
    return;
  }
  uint8_t atOriginal = CalculateAge(Xtr.V.Birthdate, original, basis);
  if (atOriginal == 0) atOriginal = Xtr.V.IssueAge;
  if (!Xtr.Has(AxxUAxI)) s.AssemblyAges.IssueAgeToKeep = s.AssemblyAges.AgeFromBirth;
  if (s.AssemblyOptions.RecomputeReentryAge) {
    if (atOriginal != Xtr.V.IssueAge) Xtr.V.IssueAge = atOriginal;
    // Dividing the difference of two such dates by 10000 gives the completed years: 20200115 less
    // 20100601 is 99514, or 9 years. An age of 40 at the original date then gives 49, and a kept
    // issue age of 50 raises the 40 to 41.
    if ((policyDate - original) / 10000 + atOriginal < s.AssemblyAges.IssueAgeToKeep) ++atOriginal;
  }
  s.AssemblyAges.AgeAtOriginalDate = atOriginal;
  s.AssemblyAges.YearsSinceUW = s.AssemblyAges.AgeFromBirth - atOriginal;
  s.AssemblyAges.OriginalRatingAge = Xtr.ReadRatingAge;
  if (s.AssemblyOptions.YearsSinceUWByDays && original > 18999999) {
    // Whole years from the original date, and the days from its anniversary
    // in the policy year to the policy date rounded to a year.
    const int32_t anniversary = policyDate / 10000 * 10000 + original % 10000;
    const int32_t days = DaysBetween(policyDate, anniversary);
    const int years = (policyDate - original) / 10000 + static_cast<int>(RoundHalfEven(days / 365.0));
    s.AssemblyAges.YearsSinceUW = years;
    if (s.AssemblyAges.IssueAgeToKeep < years) EngineMessage('E', 3, 305, 0, tMessageAbout::Rider, text);
    // The age follows from the kept issue age less the years: 45 less 9 gives 36. More years than
    // the age are reported above and give 0, since a negative result would wrap in the unsigned
    // byte.
    s.AssemblyAges.AgeAtOriginalDate = static_cast<uint8_t>(std::max(0, s.AssemblyAges.IssueAgeToKeep - years));
  }
}

void CalculateAges(const tPolicyInHand& p, tSelectionState& s, bool writeToPO, char basis) {
  tPODecodedValues& po = PO.Working.Values;
  // All ages start from their defaults, so nothing of the previous insured remains. The issue age
  // to keep is the age from the birth date unless the extract supplies its own, and a re-entry
  // then works out its ages from the original date.
  s.AssemblyAges = tAssemblyAges{};
  s.AssemblyAges.AgeFromBirth = CalculateAge(Xtr.V.Birthdate, POPolicyDate(po), basis);
  s.AssemblyAges.IssueAgeToKeep = s.AssemblyAges.AgeFromBirth;
  if (Xtr.Has(AxxUAxI)) s.AssemblyAges.IssueAgeToKeep = Xtr.V.ActualIssueAge;
  s.AssemblyAges.IssueAgeForRI = s.AssemblyAges.IssueAgeToKeep;
  if (IsReentry()) {
    AgesForReentry(s, basis);
  } else {
    s.AssemblyAges.YearsSinceUW = 0;
    if (Xtr.V.IssueAge != s.AssemblyAges.AgeFromBirth) {
      int difference = 0;
      const uint8_t age = CheckAgeAgainstBirth(p, s, Xtr.V.IssueAge, s.AssemblyAges.AgeFromBirth, POPolicyDate(po),
                                               Xtr.V.Birthdate, basis, difference);
      if (!Xtr.Has(RxxI)) Xtr.V.IssueAge = age;
    }
  }
  if (writeToPO) {
    // The range check comes first among the three writes, so years that do not fit throw before
    // the record is touched. The age at the original date is limited to seven bits, which leaves
    // the top bit of that byte clear.
    POYearsSinceUW(po) = YearsByte(s.AssemblyAges.YearsSinceUW);
    POIssueAge(po) = s.AssemblyAges.IssueAgeToKeep;
    POAgeAtOriginalDate(po) = static_cast<uint8_t>(s.AssemblyAges.AgeAtOriginalDate & 0x7F);
  }
  if (!Xtr.Has(AxxUAxI)) {
    Xtr.V.IssueAge = s.AssemblyAges.IssueAgeToKeep;
    // The head keeps the first insured's age: a further insured's record
    // never writes it.
    if (PO.Head && Xtr.V.InsuredNumber() == 0)
      POIssueAge(PO.Head == PO.Current ? po : PO.Head->Values) = s.AssemblyAges.IssueAgeToKeep;
    // When both fields sit at the same place in the extract, the rating age read there is really
    // the same number as the issue age. The years since underwriting are then taken off: 50 less 9
    // gives 41, and never less than 0.
    if (IsReentry() && Xtr.Has(RxxI) && Xtr.Has(AxxX) && Xtr.Loc(RxxI).Position == Xtr.Loc(AxxX).Position)
      Xtr.V.RatingAge = static_cast<uint8_t>(std::max(0, Xtr.ReadRatingAge - POYearsSinceUW(po)));
  }
}

// ---- Coverage expiry -------------------------------------------------------------------------------

bool RiderHasExpired(const tPolicyInHand& p, const tSelectionState& s, const std::string& code, uint8_t policyYear,
                     int32_t* date) {
  if (ReversalMode) return false;
  if (!p.Rider || !PO.Current) return false;
  tPODecodedValues& po = PO.Working.Values;
  // The answer when the coverage's own term is not to be tested: a rider counts as expired with a
  // policy record in expired status, while the base policy itself does not.
  const bool start = p.Rider != p.BasePolicy && StatusCheck.IsExpiredStatus(po.Status);
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  if (code == "FA" || !StatusCheck.IsInforceStatus(RI.Working.Values.Status) ||
      (p.ChangeDate <= ProcessingDate && !StatusCheck.IsInforceStatus(xs)) || p.LastTrx.Code == "OF")
    return start;
  // Attained age of the insured in the policy year: the waiver limits and
  // the term test both use it.
  const int attained = POIssueAge(po) + policyYear - POYearsSinceUW(po);
  if (StatusCheck.IsWaiverStatus(RI.Working.Values.Status) && s.WaiverLimitsOf) {
    const tWaiverLimits w = s.WaiverLimitsOf(*p.Rider);
    // A limit of 0 is open on its side. A waiver within its limits is not expired, and the benefit
    // period below is not looked at.
    if (w.WaiverPlan && (w.Lower == 0 || attained >= w.Lower) && (w.Upper == 0 || attained <= w.Upper))
      return false;
  }
  if (p.Rider->BenefitPeriodKind == 2) {
    // Adding the period times 10000 to the birth date moves only the year: 19600315 with a period
    // of 65 gives 20250315. A given date is replaced only by an earlier expiry; with a later or
    // equal one the coverage is not expired and the date stays.
    const int32_t expiry = POBirthDate(po) + p.Rider->BenefitPeriod * 10000;
    if (date && expiry >= *date) return false;
    if (!date) return expiry < ProcessingDate;
    *date = expiry;
    return expiry < ProcessingDate;
  }
  // The benefit period is the last age covered: with a period of 65 the coverage still runs at 65
  // and has expired at 66.
  return attained > p.Rider->BenefitPeriod;
}

// ---- Calculated fields -----------------------------------------------------------------------------

namespace {

// `text` without its leading and trailing blanks (TrimBlanks, in place).
std::string_view WithoutBlanks(std::string_view text) {
  // The result points into the caller's text and is valid only as long as that text is. A text of
  // blanks gives an empty view.
  const size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

}  // namespace

bool TextDiffers(const std::string& oldText, const std::string& newText) {
  const std::string_view n = WithoutBlanks(newText);
  // An empty new text never counts as a difference, so a value the extract does not carry cannot
  // wipe out a stored one. Blanks around either text are ignored.
  return !n.empty() && WithoutBlanks(oldText) != n;
}

namespace {

// One compared field: the label of its message, the function that gives access to the stored text,
// the member holding the extract's text, and the width to which a new value is cut.
struct tCalculatedRow {
  const char* Label;
  std::string& (*Old)(tPODecodedValues&);
  std::string tInsuredExtractValues::*New;
  size_t Width;
};

}  // namespace

void CompareCoverageID(tPolicyInHand& p, tRINode& coverage, const tInsuredExtractValues& values, uint8_t update) {
  std::string& old = RICoverageID(coverage.Values);
  if (!TextDiffers(old, values.CoverageID)) return;
  // Without update the difference is only noted in the policy's flag. With it, the node's own text
  // is changed first and the node then copied to the working record, so the encode writes the new
  // value.
  if (update) {
    ErrorObject.WriteLine('E', 1, 748, 0, "RI.CoverageID:" + old + " to:" + values.CoverageID, nullptr);
    old = values.CoverageID.substr(0, 50);
    RI.Current = &coverage;
    RI.Working = coverage;
    RI.EncodeRecord();
  }
  p.PolicyState.InforceFieldsChanged = 1;
}

void CompareCalculatedFields(tPolicyInHand& p, const tSelectionState& s, tPORecord& node, uint8_t update) {
  const tInsuredExtractValues* kept = KeptInsuredExtract(s, &node);
  if (!kept || !kept->Present) return;
  const tInsuredExtractValues& x = *kept;
  const tCalculatedRow rows[] = {
      {"PO.LifeIndexNumber:", POLifeIndexNumber, &tInsuredExtractValues::LifeIndexNumber, 20},
      {"PO.AliasID:", POAliasID, &tInsuredExtractValues::AliasID, 20},
      {"PO.AssumedTreaty:", POAssumedTreaty, &tInsuredExtractValues::AssumedTreaty, 10},
      {"PO.User:", POUserText, &tInsuredExtractValues::User, 50},
  };
  // Nothing differs and nothing was changed before: the record stays as it
  // is, with no message (the full comparison below would do no more).
  if (!p.PolicyState.InforceFieldsChanged) {
    tPODecodedValues& now = node.Values;
    bool differs = false;
    for (const tCalculatedRow& row : rows) differs = differs || TextDiffers(row.Old(now), x.*row.New);
    if (!differs && x.ModeLetter != '?')
      differs = TextDiffers(std::string(1, POModeLetter(now)), std::string(1, x.ModeLetter));
    if (!differs) {
      PO.Current = &node;
      for (tRINode* c = node.Coverages; c; c = c->Next) CompareCoverageID(p, *c, x, update);
      return;
    }
  }
  // The comparison changes a copy, so the node keeps its old values until the encode below stores
  // the new ones.
  tPODecodedValues v = node.Values;
  bool changed = false;
  auto compare = [&](const char* label, std::string& old, const std::string& text, size_t width) {
    if (!TextDiffers(old, text)) return;
    if (update) {
      ErrorObject.WriteLine('E', 1, 748, 0, label + old + " to:" + text, nullptr);
      old = text.substr(0, width);
      changed = true;
    }
    p.PolicyState.InforceFieldsChanged = 1;
  };
  compare(rows[0].Label, rows[0].Old(v), x.*rows[0].New, rows[0].Width);
  compare(rows[1].Label, rows[1].Old(v), x.*rows[1].New, rows[1].Width);
  compare(rows[2].Label, rows[2].Old(v), x.*rows[2].New, rows[2].Width);
  // A mode letter of '?' takes the mode out of the comparison, here and in the quick test above.
  if (x.ModeLetter != '?') {
    std::string mode(1, POModeLetter(v));
    compare("PO.DirectPremiumMode:", mode, std::string(1, x.ModeLetter), 1);
    SetPOModeLetter(v, mode[0]);
  }
  compare(rows[3].Label, rows[3].Old(v), x.*rows[3].New, rows[3].Width);
  if (changed || p.PolicyState.InforceFieldsChanged) {
    PO.Current = &node;
    PO.Working = node;
    // The node is copied first and the compared values laid over it; the other way round the copy
    // would bring the old values back.
    PO.Working.Values = v;
    PO.EncodeRecord(node);
  }
  // The coverages are encoded into this insured's list.
  PO.Current = &node;
  for (tRINode* c = node.Coverages; c; c = c->Next) CompareCoverageID(p, *c, x, update);
}

void ConnectAssembly(tEngineRun& run, tSelectionState& s) {
  // Both functions are kept in the run and the selection state beyond this call. The first refers
  // to run.Policy and to s, so these two must live, and stay where they are, as long as it can be
  // called.
  run.IsRiderExpired = [&p = run.Policy, &s](const std::string& code, uint8_t policyYear, int32_t* date) {
    return RiderHasExpired(p, s, code, policyYear, date);
  };
  // The waiver limits of a coverage come from its plan header copy.
  s.WaiverLimitsOf = [](const tRiderRecord& coverage) {
    return tWaiverLimits{coverage.Plan.WaiverFlag(), coverage.Plan.WaiverLower(), coverage.Plan.WaiverUpper()};
  };
}
