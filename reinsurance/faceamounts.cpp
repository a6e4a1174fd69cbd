/*
 * Refits the ceded amounts of a coverage's cessions when its face changes, and brings cessions
 * back in line when they are dropped, reinstated or behind the base benefit. A reduction or
 * increase first copies the cessions into a.OriginalRE and totals them in a.ReductionWork; the
 * totals and the extract's amounts then decide how the new amounts are found. Records pass through
 * shared working copies: a cession is loaded into RE.Working, altered, encoded back and marked
 * Changed. RI.Working must therefore hold the coverage before amounts are worked out, and
 * functions that move RE.Current reload a known cession before they hand control back.
 */
#include "reinsurance/faceamounts.h"

#include <cmath>
#include <cstdlib>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"

namespace {

// Cuts or blank-fills to exactly two characters ("A" gives "A ", "ABC" gives "AB"), so that codes
// held at different lengths still compare equal.
std::string Pad2(const std::string& s) {
  std::string r = s.substr(0, std::min<size_t>(s.size(), 2));
  r.resize(2, ' ');
  return r;
}

// Such a cession is the part the ceding company keeps; the totals count it as retained, and the
// reductions treat it apart from the others.
bool IsOwnCession(const tREDecodedValues& v) { return Pad2(v.CedingCompanyCode) == CedingCode(); }
tRENode* FirstCession() { return RI.Current ? RI.Current->Cessions : nullptr; }
// Read from RI.Working, not from the RI node, so the coverage must be loaded before any ceded
// amount is worked out.
int32_t Face() { return RIFace(RI.Working.Values); }

std::string Name(const tRiderRecord* coverage) {
  if (!coverage) return "no coverage";
  std::string plan = coverage->PlanCode;
  while (!plan.empty() && plan.back() == ' ') plan.pop_back();
  return "coverage " + plan + " rider " + std::to_string(coverage->RiderNumber);
}

// The cession's ceded amount for the RI face.
int32_t CededFor(const tREDecodedValues& v) {
  // An amount that cannot be given stops the work here; counted as 0 it would silently distort the
  // totals and the balancing built on them.
  const std::optional<int32_t> a = CededAmount(v, Face());
  if (!a) throw tEngineRangeError("the ceded amount of a cession of the coverage does not fit");
  return *a;
}

void SetCeded(tREDecodedValues& v, int64_t amount, const std::string& what) {
  // The ratio is cleared together with its switch, so the cession stands at a fixed amount from
  // here on.
  v.RatioSwitch = 0;
  v.CededRatio = 0;
  v.CededAmount = ToInt32(amount, what);
}

// Loads `n`, gives it `amount` (unless negative: the amount stays), its
// amount at risk for the amount, and puts it back (written).
void Rewrite(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, tRENode* n, int64_t amount,
             const std::string& what) {
  // RE.Current stays on `n` after the call; callers that need another cession in hand must load it
  // again themselves.
  RE.Current = n;
  RE.LoadRecord(n);
  tREDecodedValues& v = RE.Working.Values;
  // Only a negative amount means "keep"; 0 is a real amount and empties the cession.
  if (amount >= 0) SetCeded(v, amount, what);
  // The amount at risk by the method of the cession's own treaty.
  tTreatyImage treaty;
  const std::string key = RETreatyKey(v);
  const bool found = key != kNoTreatyKey && TY.FindAndReadRecord(key, treaty);
  const tTreatyImage* saved = p.TreatyInHand;
  // TreatyInHand points at the local `treaty` during the calculation, or is null when the cession
  // has no key or its treaty is not found. It must be put back on the normal path and on the
  // exception path alike, or the policy would keep a pointer to a dead local.
  p.TreatyInHand = found ? &treaty : nullptr;
  int32_t atRisk = 0;
  try {
    atRisk = AmountAtRisk(p, a, pricing, static_cast<int32_t>(v.CededAmount), true);
  } catch (...) {
    p.TreatyInHand = saved;
    throw;
  }
  p.TreatyInHand = saved;
  REAmountAtRisk(v) = atRisk;
  // Callers read n->Values again right after this call to build their totals, so the working
  // values have to be encoded back before it returns.
  RE.EncodeRecord(false);
  n->Changed = 1;
}

// The amount of a cession by a factor; a divisor of 0 gives factor 0 with a
// note naming the coverage.
double Factor(double amount, double divisor, const tRiderRecord* coverage, const std::string& what) {
  // The factor 0 makes the new amount 0 and lets the run go on with a message, instead of passing
  // an infinite or undefined quotient to the rounding.
  if (divisor == 0) {
    EngineMessage('E', 2, 336, 1, tMessageAbout::Rider, Name(coverage) + ": " + what + " is 0, factor 0");
    return 0.0;
  }
  return amount / divisor;
}

int64_t RoundedAmount(double x, const std::string& what) {
  // An infinity or NaN has no whole-number value, so it is stopped before the rounding.
  if (!std::isfinite(x)) throw tEngineRangeError(what + ": not a number");
  return RoundHalfEven(x);
}


}  // namespace

namespace {

// The coverage's RI record becomes the current one (false: it has none).
bool CoverageInHand(tPolicyInHand& p, tRiderRecord* coverage) {
  if (!coverage || !RI.Current) return false;
  // The search runs only when another rider's record is current. If it fails, p.Rider is left as
  // it was and the callers return without touching an amount.
  if (RI.Current->Values.Key.RiderNumber != coverage->RiderNumber && !RI.FindByRider(coverage->RiderNumber))
    return false;
  p.Rider = coverage;
  return true;
}

}  // namespace

// ---- Reduction ---------------------------------------------------------------------------

void ReduceREAmounts(const tEngineRun& run, tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                     tPricingState& pricing, tTransactionState& t, tRunInputs& inputs, tRiderRecord* coverage) {
  ShowProcedureName("CH ReduceREAmounts");
  if (!CoverageInHand(p, coverage)) return;
  // The choice of path runs from the strongest rule down: held amounts, treaty rule 2, extract
  // amounts with a matching status or a single transaction, other nonzero extract amounts, and
  // last the proportional cut.
  tRENode* first = FirstCession();
  // 1. No cession, or amounts held: the amounts at risk only.
  if (!first || first->ExtraByte != 0) {
    // The -1 keeps each ceded amount, while the amount at risk is still worked out afresh for it.
    for (tRENode* n = first; n; n = n->Next) Rewrite(p, a, pricing, n, -1, "ReduceREAmounts " + Name(coverage));
    RE.Current = first;
    if (first) RE.LoadRecord(first);
    return;
  }
  // 2.
  a.OriginalRE.DisposePointers(p, coverage);
  // The copy is taken before any amount is rewritten, so that it holds the cessions as they stood
  // before the reduction.
  a.OriginalRE.AddNode(p, *coverage);
  a.ReductionWork = tReductionWork{};
  tReductionWork& w = a.ReductionWork;
  // 3. Totals, and the rule of the cessions' treaties.
  for (tRENode* n = first; n; n = n->Next) {
    const int32_t amount = CededFor(n->Values);
    a.OriginalRE.FillNode(p, *coverage, *n, Face());
    std::string key = RETreatyKey(n->Values);
    // A cession without a treaty key borrows the first real key further down the list; if there is
    // none, it has no say in the rule.
    for (tRENode* m = n->Next; key == kNoTreatyKey && m; m = m->Next) key = RETreatyKey(m->Values);
    if (key != kNoTreatyKey && !FindTreaty(s, key, p.CurrentTrx.PolicyYear, false)) {
      // The image is read only when FindTreaty returns false. Byte 1 sets rule 0, byte 2 sets rule
      // 2, and other values leave the rule alone, so the last treaty with a 1 or a 2 decides.
      const uint8_t rule = TY.Image.Bytes[kTYImageFaceReductionRule];
      if (rule == 1) w.Rule = 0;
      if (rule == 2) w.Rule = 2;
    }
    if (IsOwnCession(n->Values) && w.Rule == 0) w.Retained += amount;
    w.Ceded += amount;
    if (n->Next) a.OriginalRE.CreateNext(p);
  }
  // Summed in 64 bits, so two large 32-bit amounts cannot overflow.
  const int64_t extractAmounts = static_cast<int64_t>(Xtr.V.CededAmount) + Xtr.V.RetainedAmount;
  const bool single = t.TrxExtract.SingleTransaction;
  if (w.Rule == 2) {
    // 4.
    DetREAmts(run, p, s, a, t, inputs, true, coverage, true, false, false);
  } else if ((extractAmounts > 0 && StatusCheck.XtrCodeIsMNSOrRebuild()) || single) {
    // 5.
    DetREAmts(run, p, s, a, t, inputs, true, coverage, true, false, false);
  } else if (extractAmounts != 0) {
    // 6.
    ReduceByExtractAmounts(p, a, pricing, coverage);
  } else {
    // Reached only when the extract's ceded and retained amounts sum to 0 and no earlier case
    // applied, so the new face is the only guide.
    ReduceProportionally(p, a, pricing, s, t, coverage);
  }
  // 7.
  RE.Current = FirstCession();
  // The paths above leave RE on whichever cession they handled last; the caller gets the first one
  // back.
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// Keeps the retained part and scales the rest to fill the new face; needs the totals
// ReduceREAmounts has put in a.ReductionWork. With rule 0, ceded 100,000, retained 25,000 and a
// new face of 80,000, f is 55,000 / 75,000, so cessions of 30,000 and 45,000 become 22,000 and
// 33,000, and with the 25,000 they make 80,000.
void ReduceProportionally(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, const tSelectionState& s,
                          tTransactionState& t,
                          tRiderRecord* coverage) {
  if (!coverage) return;
  tReductionWork& w = a.ReductionWork;
  const std::string what = "ReduceProportionally " + Name(coverage);
  // The extract's face of the coverage is the coverage's face.
  const int64_t face = coverage->Face;
  // 1.
  double f = 1.0;
  if (w.Ceded > 0) {
    f = 0;
    // f stays 0 when the face is below the retained amount, and also when everything is retained,
    // which would otherwise divide by 0. With nothing ceded at all it remains 1.
    if (face >= w.Retained && w.Retained != w.Ceded)
      f = static_cast<double>(face - w.Retained) / static_cast<double>(w.Ceded - w.Retained);
  }
  // 2.
  w.Total = 0;
  tRENode* balancing = nullptr;
  tRENode* last = nullptr;
  for (tRENode* n = FirstCession(); n; n = n->Next) {
    last = n;
    const bool own = IsOwnCession(n->Values);
    if (own && !balancing) balancing = n;
    if (!own || w.Rule != 0) {
      const int64_t amount = RoundedAmount(CededFor(n->Values) * f, what);
      // The blank at the end of "NOT FOUND " is part of the comparison.
      CessionMarks(t, n).TreatyNotFound = GetTYName(p, pricing, s, RETreatyKey(n->Values)) == "NOT FOUND ";
      Rewrite(p, a, pricing, n, amount, what);
    } else if (face < CededFor(n->Values)) {
      // An own cession under rule 0 is cut only when it exceeds the face: at a face of 20,000, a
      // retained 25,000 becomes 20,000 and the others, with f at 0, become 0.
      Rewrite(p, a, pricing, n, face, what);
    }
    w.Total += CededFor(n->Values);
    // Set here as well, because an own cession within the face is not rewritten and would
    // otherwise stay unmarked.
    n->Changed = 1;
  }
  // 3. The balancing cession takes the difference.
  if (!balancing) balancing = last;
  if (balancing && w.Total != face) {
    // If rounding left a total of 79,999 for a face of 80,000, a balancing cession of 25,000
    // becomes 25,001. The result is held at 0 or above, since a negative amount would tell Rewrite
    // to keep the old one.
    int64_t amount = CededFor(balancing->Values) + face - w.Total;
    if (amount < 0) amount = 0;
    Rewrite(p, a, pricing, balancing, amount, what);
  }
}

// Spreads the amounts the extract gives over the cessions: those of its reinsurer share the ceded
// amount, the own cession takes the retained amount, and the others share what the face leaves
// beyond the ceded amount.
void ReduceByExtractAmounts(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, tRiderRecord* coverage) {
  if (!coverage) return;
  tReductionWork& w = a.ReductionWork;
  const std::string what = "ReduceByExtractAmounts " + Name(coverage);
  const std::string reinsurer = Pad2(Xtr.V.ReinsurerText);
  // With a blank reinsurer, every cession that is not the company's own counts as the extract's
  // reinsurer.
  const bool named = reinsurer != "  ";
  const int64_t face = coverage->Face;
  const bool base = coverage == p.BasePolicy || coverage->RiderNumber == 0;
  // 1.
  w.ByXtrReinsurer = w.ByOthers = 0;
  if (named) {
    // The own cession is counted here too, by its participation, so ByOthers can include the
    // retained part.
    for (tRENode* n = FirstCession(); n; n = n->Next)
      (Pad2(REParticipation(n->Values)) != reinsurer ? w.ByOthers : w.ByXtrReinsurer) += CededFor(n->Values);
  } else {
    w.ByXtrReinsurer = w.Ceded - w.Retained;
  }
  // The divisor for riders below; when it is 0, the present face is used instead.
  const int32_t previousFace = RI.Current->AmountCopy;
  // 2.
  w.Total = 0;
  w.Text.clear();
  for (tRENode* n = FirstCession(); n; n = n->Next) {
    const tREDecodedValues& v = n->Values;
    const int32_t ceded = CededFor(v);
    const std::string part = Pad2(REParticipation(n->Values));
    int64_t amount = 0;
    if (!IsOwnCession(v) && (!named || part == reinsurer)) {
      if (base) {
        // On the base coverage the extract's ceded amount is split by present size: with 60,000
        // for cessions of 30,000 and 50,000, the factors 0.375 and 0.625 give 22,500 and 37,500.
        const double factor = Factor(ceded, static_cast<double>(w.ByXtrReinsurer), coverage,
                                     "the amount ceded to the extract's reinsurer");
        amount = RoundedAmount(Xtr.V.CededAmount * factor, what);
      } else {
        // A rider's cession keeps its share of the earlier face: 40,000 of 100,000 becomes 20,000
        // when the new face is 50,000.
        const double factor = Factor(ceded, previousFace != 0 ? previousFace : Face(), coverage,
                                     "the face before the change");
        amount = RoundedAmount(static_cast<double>(face) * factor, what);
      }
    } else if (!IsOwnCession(v)) {
      const double factor = Factor(static_cast<double>(face - Xtr.V.CededAmount), static_cast<double>(w.ByOthers),
                                   coverage, "the amount ceded to the other reinsurers");
      amount = RoundedAmount(ceded * factor, what);
    } else {
      amount = Xtr.V.RetainedAmount;
    }
    Rewrite(p, a, pricing, n, amount, what);
    w.Total += amount;
    // The text holds the amounts as first worked out, before BalanceRounding shifts units between
    // cessions.
    w.Text += part + ":" + Amount("ZZZ,ZZZ,ZZZ", amount) + " ";
  }
  // 3.
  BalanceRounding(p, a, pricing, coverage);
  // Traced after the balancing, so the trace shows the final amounts. A total that still differs
  // from the face was too far off to be rounding, and is reported below at level 3, or at level 1
  // when the ReductionDifference option is set.
  TraceCessionAmounts(coverage);
  // 4.
  EngineMessage('M', 2, 336, 1, tMessageAbout::Rider, w.Text);
  // 5.
  if (w.Total != face)
    EngineMessage('E', a.FaceAmountOptions.ReductionDifference ? 1 : 3, 612, 1, tMessageAbout::Rider, w.Text);
}

void BalanceRounding(tPolicyInHand& p, tAllocationState& a, tPricingState& pricing, tRiderRecord* coverage) {
  if (!coverage || !RI.Current) return;
  tReductionWork& w = a.ReductionWork;
  const std::string what = "BalanceRounding " + Name(coverage);
  int64_t n = coverage->Face - w.Total;
  // Rounding can account for about one unit per cession. A larger gap is left as it is, with
  // w.Total unchanged, so that the caller can report it.
  if (std::llabs(n) > RICessionCount(RI.Working.Values)) return;
  for (tRENode* c = FirstCession(); c && n != 0; c = c->Next) {
    const int64_t amount = CededFor(c->Values);
    // One unit goes where it restores a round amount: 24,999 rises to 25,000, or 25,001 falls to
    // 25,000. Each cession takes one unit at most.
    if (n > 0 && amount % 10 == 9) {
      Rewrite(p, a, pricing, c, amount + 1, what);
      --n;
    } else if (n < 0 && amount % 10 == 1) {
      Rewrite(p, a, pricing, c, amount - 1, what);
      ++n;
    }
  }
  // Units that found no amount ending in 9 or 1 all go to the first cession, which is why the
  // total can be set to the face below.
  if (n != 0 && FirstCession()) Rewrite(p, a, pricing, FirstCession(), CededFor(FirstCession()->Values) + n, what);
  w.Total = coverage->Face;
}

void TraceCessionAmounts(tRiderRecord* coverage) {
  if (!TraceObject.IsEnabled) return;
  const tMessageRecord r = MessageRecordOf(coverage);
  for (tRENode* n = FirstCession(); n; n = n->Next)
    TraceObject.WriteLine('T', 1, 20205, 1,
                          RETreatyKey(n->Values) + FormatPictureText("%10.0n", static_cast<double>(CededFor(n->Values))),
                          coverage ? &r : nullptr);
}

// ---- Increase ----------------------------------------------------------------------------

void IncreaseREAmounts(const tEngineRun& run, tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                       tPricingState& pricing, tTransactionState& t, tRunInputs& inputs, tRiderRecord* coverage) {
  ShowProcedureName("CH IncreaseREAmounts");
  if (!CoverageInHand(p, coverage)) return;
  tRENode* first = FirstCession();
  // 1.
  if (!first || first->ExtraByte != 0) return;
  // 2.
  a.OriginalRE.DisposePointers(p, coverage);
  a.OriginalRE.AddNode(p, *coverage);
  RE.Current = first;
  // The letter is taken from the cession after the own one when there is such a cession, because
  // the own one stands for the retained part.
  if (IsOwnCession(first->Values) && first->Next) RE.Current = first->Next;
  RE.LoadRecord(RE.Current);
  // 3. A specified cession keeps its letter over a plain extract letter.
  const char letter = RECessionType(RE.Working.Values);
  // An unset letter (0) is read as a blank, so the test below sees a plain letter.
  const char extractLetter = Xtr.V.OriginCode == 0 ? ' ' : Xtr.V.OriginCode;
  if (IsTypeFLORS(letter) && !IsTypeFLORS(extractLetter) && !StatusCheck.XtrCodeIsMNSStarOrRebuild())
    SetXtrCessionType(letter);
  // 4.
  int64_t ceded = 0, retained = 0;
  for (tRENode* n = first; n; n = n->Next) {
    const int32_t amount = CededFor(n->Values);
    ceded += amount;
    if (IsOwnCession(n->Values)) retained += amount;
    a.OriginalRE.FillNode(p, *coverage, *n, Face());
    if (n->Next) {
      a.OriginalRE.CreateNext(p);
      if (a.OriginalRE.Tail) a.OriginalRE.Tail->TreatyKey = "*********";
    }
  }
  a.ReductionWork = tReductionWork{};
  a.ReductionWork.Ceded = ceded;
  a.ReductionWork.Retained = retained;
  // 5.
  RE.Current = first;
  RE.LoadRecord(first);
  // Cessions that already exceed the new face leave nothing to add: with 120,000 ceded and a face
  // of 100,000 the case is a reduction. ReduceREAmounts builds its own copy and totals, so those
  // made above are simply replaced.
  if (Face() < ceded) {
    ReduceREAmounts(run, p, a, s, pricing, t, inputs, coverage);
    return;
  }
  LoadCoverageInputs(p, s, a, *coverage, false);
  ConnectNewPolicy(run, p, s, a, t, inputs);
  // Gets the old total and the new face, since the gap between them is what has to be placed. The
  // coverage's inputs and the policy connection must be ready by then.
  DetermineIncreaseAmts(p, a, s, inputs.Rns, ToInt32(ceded, "IncreaseREAmounts " + Name(coverage)), Face());
  // The head of the list is fetched again instead of reusing `first`, as the allocation may have
  // altered the list.
  RE.Current = FirstCession();
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// ---- Dropped cessions --------------------------------------------------------------------

void WriteDroppedCessions(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, tTransactionState& t,
                          tRiderRecord* coverage) {
  // Compares the copied cessions of this rider with the present list and writes an NT transaction
  // for each one that has no counterpart left. RE.Current is remembered, because the loop borrows
  // the working record for the lost cessions.
  if (!coverage) return;
  tRENode* saved = RE.Current;
  // After an NT or OF transaction the loop still runs but writes nothing.
  const bool write = p.LastTrx.Code != "NT" && p.LastTrx.Code != "OF";
  ReversalMode = 1;
  for (tOriginalRE* node = p.OriginalREList; node; node = node->Next) {
    if (node->Participation.empty() || node->RiderNumber != coverage->RiderNumber) continue;
    bool found = false;
    tRENode* closed = nullptr;
    for (tRENode* c = FirstCession(); c && !found; c = c->Next) {
      // A cession the allocation closed (in force before, no longer in
      // force now) stays in the list but is one the coverage lost; it is
      // the record written off.
      if (StatusCheck.IsInforceStatus(node->Status) && !StatusCheck.IsInforceStatus(c->Values.Status)) {
        // The first closed cession with the same key is kept as the record to write off; the
        // search goes on, since an open counterpart further on means nothing was lost.
        if (!closed && RETreatyKey(c->Values) == node->TreatyKey) closed = c;
        continue;
      }
      // A match on treaty name is enough, so a cession that only moved to another key of the same
      // treaty is not written off.
      found = RETreatyKey(c->Values) == node->TreatyKey ||
              (coverage->RiderNumber == node->RiderNumber &&
               GetTYName(p, pricing, s, RETreatyKey(c->Values)) == node->TreatyName);
    }
    if (found) continue;
    // Copied by value before the transaction is written, so that it can be compared and put back
    // afterwards.
    const tFlagGroup closedStatus = closed ? closed->Values.Status : tFlagGroup{};
    if (closed) {
      RE.Current = closed;
      RE.LoadRecord(closed);
    }
    // The copied values are laid over the working record, so that the transaction carries the lost
    // cession's reinsurer, treaty and amounts.
    tREDecodedValues& v = RE.Working.Values;
    REReinsurer(v) = node->Participation;
    v.TypeLetter1 = node->CessionLetter;
    v.TreatyKey = node->TreatyKey;
    REPriorCeded(v) = node->PriorCeded;
    SetCeded(v, node->Ceded, "WriteDroppedCessions " + Name(coverage));
    REAmountAtRisk(v) = node->Ceded;
    if (write)
      WriteSingleTransaction(t, p.PolicyState.PolicyYear, "NT", "TR", CededFor(v), node->FirstOfItsKind != 0, true, true);
    if (closed && closed->Values.Status != closedStatus) {
      // The write-off lapses the cession it names; the closed cession keeps
      // the status the allocation gave it, so nothing brings it forward.
      RE.Current = closed;
      RE.LoadRecord(closed);
      RE.Working.Values.Status = closedStatus;
      RE.EncodeRecord(false);
    }
    // Each pass ends on the saved cession, so the next lost one does not start from this one's
    // values.
    RE.Current = saved;
    if (saved) RE.LoadRecord(saved);
  }
  ReversalMode = 0;
  RE.Current = saved;
  if (saved) RE.LoadRecord(saved);
}

// ---- Verification ------------------------------------------------------------------------

void VerifyReinsuranceAmounts(tPolicyInHand& p) {
  // Expects the coverage in RI.Working and leaves the first cession loaded in RE.
  ShowProcedureName("CH VerifyReinsuranceAmounts");
  tRENode* first = FirstCession();
  if (!first) return;
  // 1.
  int64_t sum = 0;
  for (tRENode* n = first; n; n = n->Next) sum += CededFor(n->Values);
  // 2.
  const int64_t face = Face();
  // One unit of rounding is allowed per cession: with three cessions and a face of 100,000, sums
  // from 99,997 to 100,003 pass.
  const int64_t tolerance = RICessionCount(RI.Working.Values);
  if (sum < face - tolerance || sum > face + tolerance) {
    const std::string text = "RI:" + Amount("ZZZ,ZZZ,ZZZ", face) + " RE:" + Amount("ZZZ,ZZZ,ZZZ", sum) +
                             " TrxCode=" + CodeText(p.PolicyState.WorkingTrxCode) + ":" +
                             CodeText(p.ChangeFlags.PendingTrxCode);
    EngineMessage('E', 2, 1019, 1, tMessageAbout::Rider, text);
    RecordChange(1017, text, p.PolicyState.WorkingTrxCode, p.ChangeFlags.PendingTrxCode, 26);
    // The first cession (the retained part) takes up the difference; the sum
    // of the others is taken whatever they are, so the total is the face.
    const int64_t others = sum - CededFor(first->Values);
    RE.Current = first;
    RE.LoadRecord(first);
    // With a face of 100,000, a sum of 90,000 and a first cession of 20,000, the others make
    // 70,000 and the first becomes 30,000.
    SetCeded(RE.Working.Values, face - others, "VerifyReinsuranceAmounts");
    RE.EncodeRecord(false);
    first->Changed = 1;
  }
  // 3.
  RE.Current = first;
  RE.LoadRecord(first);
}

// ---- Reinstatement -----------------------------------------------------------------------

void UndoRecapture(tPolicyInHand& p, tTransactionState& t) {
  ShowProcedureName("CH UndoRecapture");
  tPORecord* po = PO.Current ? PO.Current : PO.Head;
  if (!po) return;
  // 1.
  ReversalMode = 0;
  // Copied before the status is overwritten below: a policy that was itself in status 12 or 13 has
  // all its cessions reopened, not just the recaptured ones.
  const tFlagGroup readStatus = po->Values.Status;
  const bool poRecaptured = StatusCheck.IsStatus12(readStatus) || StatusCheck.IsStatus13(readStatus);
  po->Values.Status = Xtr.V.StatusRecord;
  PO.Working.Values.Status = Xtr.V.StatusRecord;
  PO.EncodeRecord(*po);
  po->Changed = 1;
  // 2.
  tPORecord* insured = PO.Head ? PO.Head : po;
  const int32_t changeDate = Xtr.V.CH;
  for (tRINode* ri = insured->Coverages; ri; ri = ri->Next) {
    RI.Current = ri;
    // Loaded before VerifyReinsuranceAmounts runs, which compares the cessions with the face in
    // RI.Working.
    RI.LoadCurrent();
    RI.Working.Values.Status = po->Values.Status;
    RI.EncodeRecord();
    ri->Changed = 1;
    VerifyReinsuranceAmounts(p);
    for (tRENode* re = ri->Cessions; re; re = re->Next) {
      const tFlagGroup& s = re->Values.Status;
      if (!StatusCheck.IsRecaptureStatus(s) && !StatusCheck.IsStatus12(s) && !StatusCheck.IsStatus13(s) &&
          !poRecaptured)
        continue;
      RE.Current = re;
      RE.LoadRecord(re);
      tREDecodedValues& v = RE.Working.Values;
      // The paid-to date only moves back, and only to a date after the policy date: paid to
      // 20240301 with a change on 20231101 becomes 20231101, while a later change date leaves it
      // alone.
      if (changeDate > POPolicyDate(insured->Values) && changeDate < REPaidTo(v)) REPaidToDate(v) = changeDate;
      const std::string key = RETreatyKey(v);
      // The reinsurer comes back from the sixth and seventh characters of the treaty key.
      if (key != kNoTreatyKey) REReinsurer(v) = key.substr(5, 2);
      v.Status = ri->Values.Status;
      RE.EncodeRecord(false);
      re->Changed = 1;
    }
  }
  // 3.
  RI.Current = insured->Coverages;
  // The loops end on the last coverage; the transaction must be written from the first coverage
  // and its first cession.
  if (RI.Current) RI.LoadCurrent();
  RE.Current = FirstCession();
  if (RE.Current) RE.LoadRecord(RE.Current);
  WriteTransaction(t, "CH.UndoRecapture", p.PolicyState.PolicyYear, "RS", "NB", false, 0.0, 1,
                   REPaidTo(RE.Working.Values));
  // 4.
  RI.Current = insured->Coverages;
  // Set again, so the caller finds the first coverage in hand wherever writing the transaction
  // left the current records.
  if (RI.Current) RI.LoadCurrent();
  RE.Current = FirstCession();
  if (RE.Current) RE.LoadRecord(RE.Current);
}

// ---- A benefit brought to date -----------------------------------------------------------

void BringBenefitToDate(const tPolicyInHand& p, tTransactionState& t, const std::string& code,
                        const std::string& reason) {
  ShowProcedureName("CH BringBenefitToDate");
  const tRINode* base = PO.Head ? PO.Head->Coverages : nullptr;
  if (!base || !base->Cessions) return;
  // The target is the paid-to date of the base coverage's first cession, read once; the loop moves
  // the cession in RE.Working up to it, one payment mode at a time.
  const int32_t basePaidTo = REPaidTo(base->Cessions->Values);
  std::string trxCode = code;
  while (REPaidTo(RE.Working.Values) < basePaidTo && FirstCession() &&
         !StatusCheck.IsExpiredStatus(RI.Working.Values.Status) && p.PolicyErrorLevel < 3) {
    const int32_t paidTo = REPaidTo(RE.Working.Values);
    // Whole years between yyyymmdd dates, counted from 1: from 20200601 to 20230601 is 30000 /
    // 10000 + 1 = 4, but to 20230515 it is 29914 / 10000 + 1 = 3, as the division drops the
    // unfinished year. The years since underwriting are added on top.
    const int64_t year = (static_cast<int64_t>(paidTo) - RI.Working.Values.Date50) / 10000 + 1 +
                         POYearsSinceUW(PO.Working.Values);
    if (trxCode == "RL" && year == 1) trxCode = "FO";
    WriteTransaction(t, "PBC3", static_cast<int>(year), trxCode, reason, true, 1.0, 1,
                     AddMonths(paidTo, p.PolicyState.MonthsPerMode));
    // A transaction that did not move the cession on would repeat for ever.
    if (REPaidTo(RE.Working.Values) <= paidTo) break;
  }
}
