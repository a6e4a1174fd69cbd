/*
 * Places amounts that were specified for a coverage, and spreads a face increase over its
 * cessions. DetermineIncreaseAmts drives the increase: it builds a treaty list in the selection
 * state, either from the current cessions or by a new selection, and then takes the
 * specified-reinsurer, the ratio or the treaty-by-treaty route. The routes share that list (Typ0
 * its head, Typ the node in hand), AmountPlaced and AmountToCede in the allocation state, and the
 * cession list of the input. Finished cessions go out through CessionWriter, which may be unset,
 * with a letter for the route that made them.
 */
#include "reinsurance/allocationspecified.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/errorobject.h"
#include "core/messages.h"
#include "files/referenceglobals.h"
#include "files/treaty.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/selectionstate.h"

namespace {


// An infinite or not-a-number product is stopped here with its own message, before the conversion
// to 32 bits.
int32_t RoundedSpecified(const tPolicyInHand& p, double x, const std::string& routine, const std::string& value) {
  if (!std::isfinite(x)) throw tEngineRangeError(AllocationWhat(p, routine, value + " not a number"));
  return ToInt32(x, AllocationWhat(p, routine, value));
}

// False without a rider record, so callers may use p.Rider once this has returned true.
bool FollowsSpecifiedPlan(const tPolicyInHand& p) {
  return p.Rider && (p.Rider->Plan.Byte(17) != 0 || p.Rider->Plan.Byte(22) != 0);
}

}  // namespace

// Puts a retention node at the head of the treaty list, which then owns it. On false the list is
// unchanged, so a caller has to look at the head again before treating it as the company's own.
bool AddRetentionTYP(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s) {
  if (!a.AllocationOptions.RetentionNode) {
    // No node is made; say so, or a retention that is not applied goes unseen.
    EngineMessage('E', 2, 611, 1, tMessageAbout::RiderSlot,
                  PlanCodeInHand(p).substr(0, 3) + " " + std::to_string(a.AllocationInput.ProcessingDate) + " " +
                      PlanCodeInHand(p),
                  kMessageTraced);
    return false;
  }
  auto* node = new tTYPRecord;
  // The old head's whole image is copied first; the reinsurer and key must be overwritten
  // afterwards, or the node would pass for that treaty.
  if (s.Typ0) node->Treaty = s.Typ0->Treaty;
  node->Treaty.SetText(typos::kReinsurer, CedingCode(), 2);
  node->Treaty.SetText(kTYImageKey, kNoTreatyKey, kTreatyKeyLength);
  node->Next = s.Typ0;
  s.Typ0 = node;
  Work(a, *node) = tTYPAllocation{};
  return true;
}

namespace vtRE01NP {
// Places the company's retention and prepares the list for SpecifiedCededReinsurance, which relies
// on the Typ set at the end. Returns the amount written, 0 if there was no own node or nothing to
// retain.
int32_t ManualRetention(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int32_t placed) {
  const tAllocationInput& x = a.AllocationInput;
  a.AmountPlaced = placed;
  if (!s.Typ0 || !IsOwnTreaty(*s.Typ0)) AddRetentionTYP(p, a, s);
  int32_t R = x.RetainedAmount;
  // With no retained amount given, the retention is what the specified amount leaves of the
  // extract face: 500,000 less 400,000 gives 100,000. The message shows the difference before a
  // negative one is cut to 0.
  if (!a.AllocationOptions.RetentionNode && x.RetainedAmount == 0 && x.SpecifiedAmount != x.ExtractFace) {
    R = ToInt32(static_cast<int64_t>(x.ExtractFace) - x.SpecifiedAmount,
                AllocationWhat(p, "ManualRetention", "retention"));
    EngineMessage('W', 1, 602, 1, tMessageAbout::RiderSlot, Amount("ZZZ,ZZZ,ZZZ", R), kMessageTraced);
    if (R < 0) R = 0;
  }
  if (p.Rider && p.Rider->RiderNumber != 0 && a.AllocationOptions.FollowSpecified && FollowsSpecifiedPlan(p) &&
      (p.Rider->SecondAmount == 0 || p.Rider->SecondAmount == p.Rider->Face))
    R = 0;
  // The retention is stated against the extract's face, so a rider on such a plan takes the same
  // share of its own face: 100,000 of 500,000 on a rider of 250,000 gives 50,000.
  int32_t ceded = R;
  if (!BaseCoverageInHand(p) && FollowsSpecifiedPlan(p))
    ceded = RoundedSpecified(
        p, Divide(R, x.ExtractFace, AllocationWhat(p, "ManualRetention", "extract face")) * p.Rider->Face,
        "ManualRetention", "retention");
  // The head is tested again because AddRetentionTYP may have declined to add a node; without an
  // own node nothing is written or added to AmountPlaced.
  tTYPRecord* node = s.Typ0 && IsOwnTreaty(*s.Typ0) ? s.Typ0 : nullptr;
  if (node) node->CededFace = ceded;
  int32_t written = 0;
  if (node && ceded >= 1) {
    tExistingCession c;
    c.TreatyKey = node->Key();
    c.Reinsurer = CedingCode();
    c.TypeLetter = (x.CessionType != ' ' && x.CessionType != 'A') ? x.CessionType
                                                                   : static_cast<char>(node->Treaty.Byte(typos::kCessionLetter));
    c.CededAmount = ceded;
    c.Counter = 1;
    if (a.CessionWriter) a.CessionWriter('R', node, c);
    a.AmountPlaced =
        ToInt32(static_cast<int64_t>(a.AmountPlaced) + ceded, AllocationWhat(p, "ManualRetention", "amount placed"));
    written = ceded;
  }
  if (x.SpecifiedReinsurer != "  " && s.Typ0) {
    // The walk starts behind the head, so the head stays whatever its reinsurer. Holding the
    // address of the link lets a node be unhooked without tracking its predecessor.
    tTYPRecord** link = &s.Typ0->Next;
    while (*link) {
      tTYPRecord* n = *link;
      if (n->Reinsurer() != x.SpecifiedReinsurer) {
        *link = n->Next;
        delete n;
      } else {
        link = &n->Next;
      }
    }
  }
  s.Typ = s.Typ0 ? s.Typ0->Next : nullptr;
  return written;
}
}  // namespace vtRE01NP

// Cedes the specified amount to the node in Typ, so ManualRetention has to run first. Without a
// node the cession still goes out, with a blank treaty key, and its amount still counts as placed.
int32_t SpecifiedCededReinsurance(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int32_t placed) {
  const tAllocationInput& x = a.AllocationInput;
  a.AmountPlaced = placed;
  int32_t amount = x.SpecifiedAmount;
  if (!BaseCoverageInHand(p) && FollowsSpecifiedPlan(p))
    amount = RoundedSpecified(
        p,
        Divide(x.SpecifiedAmount, x.ExtractFace, AllocationWhat(p, "SpecifiedCededReinsurance", "extract face")) *
            p.Rider->Face,
        "SpecifiedCededReinsurance", "amount");
  // This replaces the scaled amount above: the rider's second amount is used as it stands, or the
  // full face when that amount is below 1.
  if (a.AllocationOptions.FollowSpecified && p.Rider && p.Rider->RiderNumber != 0 && FollowsSpecifiedPlan(p))
    amount = p.Rider->SecondAmount < 1 ? p.Rider->Face : p.Rider->SecondAmount;
  if (p.Rider) a.AmountToCede = p.Rider->Face;
  tTYPRecord* node = s.Typ;
  if (node) node->CededFace = amount;
  tExistingCession c;
  c.Reinsurer = x.SpecifiedReinsurer != "  " ? x.SpecifiedReinsurer : (node ? node->Reinsurer() : "  ");
  c.TreatyKey = node ? node->Key() : std::string(9, ' ');
  c.TypeLetter = x.CessionType;
  c.CededAmount = amount;
  if (node) AddToCededPointer(p, a, 1, node->Key(), amount);
  a.AmountPlaced =
      ToInt32(static_cast<int64_t>(a.AmountPlaced) + amount, AllocationWhat(p, "SpecifiedCededReinsurance", "placed"));
  if (amount > 0 && a.CessionWriter) a.CessionWriter('S', node, c);
  return amount;
}

// Reports that the specified reinsurer has no treaty in the list and writes a zero-amount cession
// in its place. The cession is returned but not added to the input's cession list.
tExistingCession MissingCession(const tAllocationState& a, const tSelectionState& s) {
  EngineMessage('E', 3, 603, 1, tMessageAbout::RiderSlot, "", kMessageTraced);
  tExistingCession c;
  c.CededAmount = 0;
  c.Reinsurer = a.AllocationInput.SpecifiedReinsurer;
  // The counter comes from the fifth character of the treaty key: '7' gives 7, a character that is
  // no digit gives its character code, and no node gives 0.
  const char fifth = s.Typ ? s.Typ->Key()[4] : '0';
  c.Counter = (fifth >= '0' && fifth <= '9') ? static_cast<uint8_t>(fifth - '0') : static_cast<uint8_t>(fifth);
  c.TypeLetter = a.AllocationInput.CessionType;
  c.TreatyKey = "Missing  ";
  if (a.CessionWriter) a.CessionWriter('M', s.Typ, c);
  return c;
}

void ListAllocation(const tAllocationState& a, const tSelectionState& s) {
  std::string text = " Allocate=" + Amount("Z,ZZZ,ZZZ", a.AmountToCede) + ";";
  if (!s.Typ0) text += "(No TY Keys Found)";
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) text += n->Key() + "(" + Amount("---,---,--Z", n->CededFace) + ");";
  if (a.AmountPlaced < a.AmountToCede)
    EngineMessage('E', 3, 610, 1, tMessageAbout::RiderSlot, text, kMessageTraced);
  else
    EngineMessage(a.AllocationOptions.Allocation ? 'W' : 'E', a.AllocationOptions.Allocation ? 1 : 3, 612, 1,
                  tMessageAbout::RiderSlot, text, kMessageTraced);
}

// Rebuilds the treaty list with one node for each reinsurer's cession, in the same order, and
// shares the increase by ceded amount. Three cessions of 100 and an increase of 100 give 33 each,
// and the first node is then raised to 34. Own cessions count neither in the sum nor in the list;
// if there are no others, no division takes place.
void IncreaseCurrentRns(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int32_t increase) {
  DisposeMOPointers(a);
  DisposeTYPointers(s);
  int64_t S = 0;
  for (const tExistingCession& c : a.AllocationInput.Cessions)
    if (c.Reinsurer != CedingCode()) S += c.CededAmount;
  tTYPRecord** tail = &s.Typ0;
  int64_t sum = 0;
  for (const tExistingCession& c : a.AllocationInput.Cessions) {
    if (c.Reinsurer == CedingCode()) continue;
    // Held here until it is linked: a failed division leaves no node behind.
    auto owned = std::make_unique<tTYPRecord>();
    tTYPRecord* node = owned.get();
    // A result of 0 means the treaty was found and TY.Image holds it. Otherwise the node keeps a
    // default image, and the two lines below still give it the cession's key and reinsurer.
    if (TY.Opened && !FindTreaty(s, c.TreatyKey, 0, false)) node->Treaty = TY.Image;
    node->Treaty.SetText(kTYImageKey, c.TreatyKey, kTreatyKeyLength);
    node->Treaty.SetText(typos::kReinsurer, c.Reinsurer, 2);
    node->CededFace =
        RoundedSpecified(p,
                         static_cast<double>(increase) *
                             Divide(c.CededAmount, static_cast<double>(S),
                                    AllocationWhat(p, "IncreaseCurrentRns", "sum of the reinsurers' cessions")),
                         "IncreaseCurrentRns", "increase");
    sum += node->CededFace;
    *tail = owned.release();
    tail = &node->Next;
  }
  // The first node takes what rounding left over, or gives back what it
  // added (two halves rounded up would otherwise cede one unit too many).
  if (s.Typ0 && sum != increase)
    s.Typ0->CededFace =
        ToInt32(s.Typ0->CededFace + (increase - sum), AllocationWhat(p, "IncreaseCurrentRns", "increase"));
  s.Typ = s.Typ0;
}

// Marks the cessions as held by ratio instead of changing their amounts, and returns each one's
// share of the face before the increase. With a new face of 300,000 and an increase of 100,000, a
// cession of 50,000 has the ratio 0.25. Both pointer lists are disposed of, so a caller must not
// go on walking them.
std::vector<double> ScaleCurrentCessions(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                                         int32_t riFace, int32_t increase) {
  a.AmountToCede =
      ToInt32(static_cast<int64_t>(riFace) - increase, AllocationWhat(p, "ScaleCurrentCessions", "amount to cede"));
  std::vector<double> ratios;
  for (tExistingCession& c : a.AllocationInput.Cessions) {
    const double ratio = Divide(c.CededAmount, a.AmountToCede, AllocationWhat(p, "ScaleCurrentCessions", "old face"));
    ratios.push_back(ratio);
    c.ByRatio = true;
    if (a.CessionWriter) a.CessionWriter('I', nullptr, c);
  }
  EngineMessage('E', 2, 1020, 1, tMessageAbout::RiderSlot, PlanCodeInHand(p), kMessageTraced);
  DisposeMOPointers(a);
  DisposeTYPointers(s);
  return ratios;
}

// An entry without a treaty key matches on the reinsurer alone; an entry without a reinsurer
// matches any cession that is not the company's own, whatever its key.
bool MONodeMatchesRE(const tMORecord& mo, const tExistingCession& c) {
  const std::string key = mo.TreatyKey();
  const bool blankKey = key.find_first_not_of(' ') == std::string::npos || key == kNoTreatyKey;
  if (mo.Reinsurer() == c.Reinsurer && (key == c.TreatyKey || blankKey)) return true;
  return mo.Reinsurer() == "  " && c.Reinsurer != CedingCode();
}

// Turns specified entries that describe the whole coverage into entries for the increase alone.
// The increase is returned unchanged; the effect lies in the MO entries and the group totals.
int32_t AdjustSpecifiedForIncrease(const tPolicyInHand& p, tAllocationState& a, int32_t increase) {
  int64_t oSum = 0;
  for (tMORecord* m = a.MO0; m; m = m->Next)
    if (m->TypeLetter() == 'O') oSum += m->Amount;
  // Only when the 'O' entries add up to the full face do they include what is already ceded;
  // otherwise nothing may be subtracted.
  if (!p.Rider || p.Rider->Face != oSum) return increase;
  for (tMORecord* m = a.MO0; m; m = m->Next) {
    if (m->TypeLetter() != 'O') continue;
    for (const tExistingCession& c : a.AllocationInput.Cessions) {
      if (!MONodeMatchesRE(*m, c)) continue;
      a.MOGroupTotals.ExistingMatched = 1;
      // An entry of 150,000 over an existing cession of 100,000 leaves 50,000 to place. A negative
      // difference raises the message to level 3 but is stored all the same.
      const int32_t difference = ToInt32(static_cast<int64_t>(m->Amount) - c.CededAmount,
                                         AllocationWhat(p, "AdjustSpecifiedForIncrease", "amount"));
      EngineMessage('E', difference < 0 ? 3 : 2, m->Marker ? 509 : 519, 1,
                    tMessageAbout::RiderSlot,
                    m->Reinsurer() + ":" + Amount("Z,ZZZ,ZZZ", m->Amount) + "-" + Amount("Z,ZZZ,ZZZ", c.CededAmount) +
                        "=" + Amount("Z,ZZZ,ZZZ", difference),
                    kMessageTraced);
      m->Amount = m->BaseAmount = difference;
      if (m->Reinsurer() == CedingCode()) {
        a.MOGroupTotals.OwnO -= c.CededAmount;
        a.MOGroupTotals.OwnP = 0;
      } else {
        a.MOGroupTotals.OtherO -= c.CededAmount;
        a.MOGroupTotals.OtherP = 0;
      }
      break;
    }
  }
  return increase;
}

bool AnyCessionTypeFLORS(const tAllocationState& a) {
  for (const tExistingCession& c : a.AllocationInput.Cessions)
    if (c.TypeLetter != ' ' && std::string("FLORS").find(c.TypeLetter) != std::string::npos) return true;
  return false;
}

// Gives 0 for an empty list, so the first cession added after it gets counter 1.
uint8_t MaxRECounter(const tAllocationState& a) {
  uint8_t most = 0;
  for (const tExistingCession& c : a.AllocationInput.Cessions) most = std::max(most, c.Counter);
  return most;
}

// The pointer leads into the input's cession vector, so adding a cession, as DetermineIncreaseAmts
// does, can invalidate it.
const tExistingCession* FindExistingCession(const tAllocationState& a, const tTYPRecord& node) {
  for (const tExistingCession& c : a.AllocationInput.Cessions)
    if (c.TreatyKey == node.Key()) return &c;
  return nullptr;
}

// Takes the face from f0 to riFace. Without a rider record it does nothing, and several cases
// return before the treaty-by-treaty step.
void DetermineIncreaseAmts(tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns, int32_t f0,
                           int32_t riFace) {
  tAllocationInput& x = a.AllocationInput;
  if (!p.Rider) return;
  // 1. Waiver coverages follow the base coverage's cessions.
  if (a.IncreaseOptions.WaiverOfPremium && !BaseCoverageInHand(p) &&
      (p.Rider->Plan.Byte(10) != 0 || p.Rider->Plan.Byte(17) != 0)) {
    LimitWaiver(p, *p.Rider);
    return;
  }
  // 2.
  const int32_t increase =
      ToInt32(static_cast<int64_t>(riFace) - f0, AllocationWhat(p, "DetermineIncreaseAmts", "increase"));
  // 3. Over the current specified cessions, or a new selection.
  bool increaseCurrent = false;
  if (a.AllocationOptions.IncreaseCurrent && AnyCessionTypeFLORS(a)) {
    IncreaseCurrentRns(p, a, s, increase);
    increaseCurrent = true;
  } else {
    if (!a.SelectTreatiesForRider)
      throw tEngineMissingRoutine("DetermineIncreaseAmts: the treaty selection of the new-policy path is not there");
    // A result other than 0 ends the increase here, with no cession changed by this routine.
    if (a.SelectTreatiesForRider(true, true) != 0) return;
  }
  // 4. A specified reinsurer named by the extract.
  const char action = x.ActionLetter;
  if ((action == '*' || action == 'M' || action == 'R') && x.SpecifiedReinsurer != "  ") {
    vtRE01NP::ManualRetention(p, a, s, f0);
    // Typ is now the node behind the head, after other reinsurers' nodes were removed; if it is
    // empty or names someone else, the specified treaty was not selected.
    if (!s.Typ || s.Typ->Reinsurer() != x.SpecifiedReinsurer)
      MissingCession(a, s);
    else
      SpecifiedCededReinsurance(p, a, s, f0);
    return;
  }
  // 5.
  a.AmountToCede = AdjustSpecifiedForIncrease(p, a, increase);
  // ScaleCurrentCessions sets this mark, so a list that is already held by ratio is not scaled a
  // second time.
  const bool firstByRatio = !x.Cessions.empty() && x.Cessions.front().ByRatio;
  if (x.ExtractFace < x.TotalFace && !firstByRatio && p.Rider->Plan.Byte(23) != 0) {
    ScaleCurrentCessions(p, a, s, riFace, increase);
    return;
  }
  // 6.
  if (!increaseCurrent) AllocateToTreaties(p, a, s, rns, false);
  uint8_t counter = MaxRECounter(a);
  // Counting starts at the old face, so the loop ends as soon as the running total reaches the new
  // one: from 200,000 to 300,000, parts of 60,000 and 40,000 end it.
  a.AmountPlaced = f0;
  // Taken before the loop, because the list grows inside it and the test for empty parts needs the
  // original count.
  const size_t before = x.Cessions.size();
  // 7. Each treaty's part joins its cession or makes a new one.
  for (tTYPRecord* n = s.Typ0; n && a.AmountPlaced < riFace; n = n->Next) {
    s.Typ = n;
    tExistingCession* found = nullptr;
    // A treaty with this byte set gets a cession of its own even when one with the same key
    // exists. For the others the search also sees cessions added earlier in this loop.
    if (!n->Treaty.Byte(alpos::kNoMerge))
      for (tExistingCession& c : x.Cessions)
        if (c.TreatyKey == n->Key()) {
          found = &c;
          break;
        }
    if (n->CededFace <= 0 && counter >= before && !found) continue;
    // The amount at risk follows the coverage's own proportion: 80,000 on a face of 100,000 gives
    // 0.8.
    const double aarPerFace =
        Divide(p.Rider->AmtAtRisk, p.Rider->Face, AllocationWhat(p, "DetermineIncreaseAmts", "face of the coverage"));
    if (found) {
      found->CededAmount = ToInt32(static_cast<int64_t>(found->CededAmount) + n->CededFace,
                                   AllocationWhat(p, "DetermineIncreaseAmts", "ceded amount"));
      // Worked out again from the whole new amount, not added to: 50,000 raised by 25,000 at 0.8
      // gives 60,000.
      found->AmtAtRisk =
          RoundedSpecified(p, aarPerFace * found->CededAmount, "DetermineIncreaseAmts", "amount at risk");
      if (a.CessionWriter) a.CessionWriter('I', n, *found);
    } else {
      tExistingCession c;
      c.TreatyKey = n->Key();
      c.Reinsurer = n->Reinsurer();
      c.TypeLetter = static_cast<char>(n->Treaty.Byte(typos::kCessionLetter));
      c.CededAmount = n->CededFace;
      c.AmtAtRisk = RoundedSpecified(p, aarPerFace * n->CededFace, "DetermineIncreaseAmts", "amount at risk");
      // Numbering continues from the highest counter in use, not from the number of cessions:
      // after counters 1 and 3 comes 4.
      c.Counter = IncrementByte(counter, AllocationWhat(p, "DetermineIncreaseAmts", "cession counter"));
      counter = c.Counter;
      x.Cessions.push_back(c);
      if (a.CessionWriter) a.CessionWriter('I', n, c);
    }
    a.AmountPlaced = ToInt32(static_cast<int64_t>(a.AmountPlaced) + n->CededFace,
                             AllocationWhat(p, "DetermineIncreaseAmts", "placed"));
  }
  // 8.
  if (static_cast<int64_t>(a.AmountPlaced) - f0 != a.AmountToCede) ListAllocation(a, s);
  // The list can go only now, since the loop and ListAllocation both walk its nodes.
  DisposeTYPointers(s);
  ClearAllocationWork(a);
}
