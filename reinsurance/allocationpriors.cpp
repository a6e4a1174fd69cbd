/*
 * Takes the amounts already ceded in earlier cessions (the MO list) off the capacities of the
 * candidate treaties, and shifts band shares and limits to match. AdjustActualCapacityByPriors
 * drives the work band by band. It hands a treaty whose running total passes its remaining
 * capacity either to LowerBandsByPriors, which selects further treaties and appends them to the
 * candidate list, or to RebalanceBandShare. These routines share the band totals in a.PriorBands
 * and the working fields of each node, and they reuse the band share field for whole amounts.
 * FitRetentionToCapacity stands apart: it cuts the company's own specified amount to its retention
 * capacity and moves the excess to the other specified entries.
 */
#include "reinsurance/allocationpriors.h"

#include <algorithm>
#include <cmath>

#include "core/errorobject.h"
#include "core/messages.h"
#include "files/companysetup.h"
#include "files/referenceglobals.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/selectionstate.h"

namespace {


// A division by 0 in a caller's formula arrives here as infinity or NaN and throws, so it never
// reaches the conversion to 32 bits.
int32_t RoundedPrior(const tPolicyInHand& p, double x, const std::string& routine, const std::string& value) {
  const std::string what = AllocationWhat(p, routine, value);
  if (!std::isfinite(x)) throw tEngineRangeError(what + " not a number");
  return ToInt32(x, what);
}

// The sum must already be formed in 64 bits, so callers widen one operand before they add or
// subtract. A result outside 32 bits then throws instead of wrapping.
int32_t Sum32(const tPolicyInHand& p, int64_t v, const std::string& routine, const std::string& value) {
  return ToInt32(v, AllocationWhat(p, routine, value));
}

// Bands count from 1 and the arrays from 0. A band of 0 would wrap to a huge index, so b has to be
// 1 to 10 here.
size_t Ix(int b) { return static_cast<size_t>(b - 1); }

// The band width of the node in hand (its own limits).
int32_t Width(const tPolicyInHand& p, const tTYPRecord& n, int b) {
  return Sum32(p, static_cast<int64_t>(UpperLimit(p, n, b)) - LowerLimit(p, n, b), "PriorsForTreaty", "band width");
}

// The entry belongs to the treaty for the capacity walk: the same treaty
// key, or the treaty's reinsurer with a blank key.
bool BelongsTo(const tMORecord& m, const tTYPRecord& n) {
  if (m.TreatyKey() == n.Key()) return true;
  return MONodeMatchesTreaty(m, n);
}

}  // namespace

// Needs Capacity and NaturalCapacity of the nodes and AmountToCede to be set. It changes the MO
// amounts, the treaty records, the band shares and the lower limits in place, so a second run
// would start from altered values.
void AdjustActualCapacityByPriors(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s) {
  // 1. What the priors to each treaty use of its capacity.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    tTYPAllocation& w = Work(a, *n);
    w.ActualCapacity = w.Capacity;
    tMORecord* first = nullptr;
    for (tMORecord* m = a.MO0; m && !first; m = m->Next)
      if (m->Reinsurer() != "  " && BelongsTo(*m, *n)) first = m;
    if (!first) continue;
    // The walk ends at the first entry that does not belong to the treaty, so only entries lying
    // together in the list are counted.
    for (tMORecord* m = first; m && BelongsTo(*m, *n); m = m->Next) {
      // An entry without a reinsurer is spread over the reinsurers below,
      // not taken off this treaty.
      if (m->Reinsurer() == "  ") continue;
      const int32_t maxAuto = n->Treaty.Int32(typos::kMaxAuto);
      const int32_t maxAll = n->Treaty.Int32(typos::kMaxAutoAll);
      // The prior first uses up the margin between the two treaty maxima, and only the remainder
      // reduces capacity. With maxima of 500,000 and 800,000 and a prior of 400,000, the margin
      // takes 300,000, the higher maximum drops to 500,000 and 100,000 comes off ActualCapacity.
      // The entry keeps the reduced amount, so a later node that matches it sees 100,000 too.
      if (maxAll > maxAuto && m->Amount > 0) {
        const int32_t used = std::min(m->Amount, maxAll - maxAuto);
        m->Amount -= used;
        n->Treaty.SetInt32(typos::kMaxAutoAll, maxAll - used);
      }
      w.ActualCapacity = std::max<int32_t>(
          0, Sum32(p, static_cast<int64_t>(w.ActualCapacity) - m->Amount, "AdjustActualCapacityByPriors", "capacity"));
    }
    int64_t used = static_cast<int64_t>(w.Capacity) - w.ActualCapacity;
    // The used capacity fills the bands from the lowest. With natural capacities of 100 and 200
    // and 150 used, band 1 is left with 0 and band 2 with 150.
    for (int b = 1; b <= BandCount(*n); ++b) {
      const int32_t natural = w.NaturalCapacity[Ix(b)];
      const int64_t absorbed = std::clamp<int64_t>(used, 0, std::max(natural, 0));
      w.ActualBandCapacity[Ix(b)] = Sum32(p, natural - absorbed, "AdjustActualCapacityByPriors", "band capacity");
      used -= absorbed;
    }
  }
  // 2. A prior without a reinsurer goes over the reinsurers' treaties.
  tTYPRecord* firstReinsurer = s.Typ0;
  while (firstReinsurer && IsOwnTreaty(*firstReinsurer)) firstReinsurer = firstReinsurer->Next;
  // Only the head of the MO list is looked at, so a prior without a reinsurer is spread only when
  // it stands first.
  if (firstReinsurer && FindMONodeForTreaty(a, *firstReinsurer) && a.MO0 && a.MO0->Reinsurer() == "  ")
    PriorsForTreaty(p, a, s, *a.MO0);
  // 3. Band sums.
  a.PriorBands = tPriorBands{};
  for (tTYPRecord* n = s.Typ0; n; n = n->Next)
    for (int b = 1; b <= kMaxBands; ++b) {
      // Summed after steps 1 and 2 because RebalanceBandShare compares a treaty's reduced band
      // capacity with ActualSum.
      a.PriorBands.NaturalSum[Ix(b)] += Work(a, *n).NaturalCapacity[Ix(b)];
      a.PriorBands.ActualSum[Ix(b)] += Work(a, *n).ActualBandCapacity[Ix(b)];
    }
  if (!s.Typ0) return;
  // 4. Shares become amounts; treaties whose priors pass their capacity give way.
  int64_t R = a.AmountToCede;
  // The first treaty sets the band count, the band widths and the choice of limit for the whole
  // list.
  const int bands = BandCount(*s.Typ0);
  const bool firstLowers = s.Typ0->Treaty.Byte(alpos::kPriorBands) != 0;
  for (int b = 1; b <= bands; ++b) {
    a.PriorBands.Width = Sum32(p, static_cast<int64_t>(UpperLimit(p, *s.Typ0, b)) - LowerLimit(p, *s.Typ0, b),
                               "AdjustActualCapacityByPriors", "band width");
    const int64_t limit = firstLowers ? a.PriorBands.NaturalSum[Ix(b)] : R;
    // With 80,000 left to cede and natural capacities adding up to 60,000, the band amount is
    // 60,000 when the first treaty lowers bands by priors, and 80,000 otherwise.
    a.PriorBands.Amount = Sum32(p, std::min(limit, R), "AdjustActualCapacityByPriors", "band amount");
    for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
      s.Typ = n;
      tTYPAllocation& w = Work(a, *n);
      const double share = static_cast<double>(BandShare(p, *n, b)) / kShareUnit;
      // This is the treaty's part of the band amount, while the amount below is its part of the
      // band width. A share of 2,500,000 in a band 200,000 wide with 80,000 to place gives 20,000
      // and 50,000.
      w.NaturalAllocation[Ix(b)] =
          RoundedPrior(p, share * a.PriorBands.Amount, "AdjustActualCapacityByPriors", "allocation");
      const int32_t amount =
          RoundedPrior(p, share * a.PriorBands.Width, "AdjustActualCapacityByPriors", "share amount");
      // From here on the share field of this band holds a whole amount, no longer parts of
      // 10,000,000. Each share must therefore be converted once only, and RebalanceBandShare
      // relies on the new unit.
      SetBandShare(p, *n, b, amount);
      n->CededFace =
          Sum32(p, static_cast<int64_t>(n->CededFace) + amount, "AdjustActualCapacityByPriors", "ceded face");
      // CededFace runs on over the bands, so it is compared with the capacity of the whole treaty
      // and not with that of the band.
      if (n->CededFace > w.ActualCapacity) {
        if (n->Treaty.Byte(alpos::kPriorBands))
          LowerBandsByPriors(p, a, s, b, *n);
        else
          RebalanceBandShare(p, a, b, *n);
      }
      R = std::max<int64_t>(0, R - n->CededFace);
    }
  }
  // 5. Cumulated prior use lowers the limits of the higher bands.
  for (int b = 2; b <= kMaxBands; ++b) a.PriorBands.PriorUse[Ix(b)] += a.PriorBands.PriorUse[Ix(b - 1)];
  // CededFace served only as a running total above and goes back to 0. With a prior use of 100 in
  // band 1 and 50 in band 2, the lower limit of band 2 drops by 100 and that of band 3 by 150;
  // band 1 keeps its limit.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    n->CededFace = 0;
    for (int b = 2; b <= bands && b <= BandCount(*n); ++b)
      SetLowerLimit(p, *n, b,
                    Sum32(p, static_cast<int64_t>(LowerLimit(p, *n, b)) - a.PriorBands.PriorUse[Ix(b - 1)],
                          "AdjustActualCapacityByPriors", "band limit"));
  }
  s.Typ = s.Typ0;
}

// Spreads the entry over the reinsurers' treaties from band 1 upward, in proportion to their
// shares, and leaves in entry.Amount what bands 1 to 5 could not absorb. The company's own
// treaties count in the divisor T but lose nothing.
void PriorsForTreaty(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, tMORecord& entry) {
  const int32_t original = entry.Amount;
  for (int b = 1; b <= 5; ++b) {
    int64_t S = 0, T = 0;
    for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
      T += BandShare(p, *n, b);
      if (!IsOwnTreaty(*n)) S += BandShare(p, *n, b);
    }
    if (S == 0) continue;
    int64_t C = 0;
    for (tTYPRecord* n = s.Typ0; n; n = n->Next)
      if (!IsOwnTreaty(*n))
        C += RoundedPrior(p, static_cast<double>(BandShare(p, *n, b)) / static_cast<double>(T) * Width(p, *n, b),
                     "PriorsForTreaty", "capacity");
    // Say the own share is 4,000,000, the reinsurers have 3,600,000 and 2,400,000, and the band is
    // 100,000 wide. C is then 60,000. A prior of 30,000 gives f = 0.5 and losses of 18,000 and
    // 12,000; a prior of 90,000 gives f = 1 and carries 30,000 into the next band.
    const double f = entry.Amount < C ? static_cast<double>(entry.Amount) / static_cast<double>(C) : 1.0;
    entry.Amount = static_cast<int32_t>(std::max<int64_t>(0, entry.Amount - C));
    for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
      if (IsOwnTreaty(*n)) continue;
      tTYPAllocation& w = Work(a, *n);
      const int32_t loss =
          RoundedPrior(p, static_cast<double>(BandShare(p, *n, b)) / static_cast<double>(T) * f * Width(p, *n, b),
                  "PriorsForTreaty", "capacity used");
      w.ActualCapacity = Sum32(p, static_cast<int64_t>(w.ActualCapacity) - loss, "PriorsForTreaty", "capacity");
      w.ActualBandCapacity[Ix(b)] =
          Sum32(p, static_cast<int64_t>(w.NaturalCapacity[Ix(b)]) - loss, "PriorsForTreaty", "band capacity");
    }
  }
  // Uses the amount saved on entry, since entry.Amount has been reduced by now.
  std::string text = "Prior=" + Amount("ZZZ,ZZZ,ZZZ", original);
  for (tTYPRecord* n = s.Typ0; n; n = n->Next)
    if (Work(a, *n).ActualCapacity > 0)
      text += ":" + n->Key() + "=" + Amount("ZZZ,ZZZ,ZZZ", Work(a, *n).ActualCapacity);
  if (text.size() > 75) text.resize(75);
  EngineMessage('E', 2, 613, 1, tMessageAbout::RiderSlot, AllocationNote(a, "[" + text + "]"),
                kMessageTraced | kMessageUntilFailed);
}

// Called once the caller has turned this band's share into an amount. The excess of that amount
// over the treaty's band capacity is added to PriorUse, which later lowers the limits of the
// higher bands.
void RebalanceBandShare(const tPolicyInHand& p, tAllocationState& a, int b, tTYPRecord& n) {
  CheckBand(p, b, "RebalanceBandShare");
  tTYPAllocation& w = Work(a, n);
  a.PriorBands.PriorUse[Ix(b)] += static_cast<int64_t>(BandShare(p, n, b)) - w.ActualBandCapacity[Ix(b)];
  // True when the other treaties' actual capacities in the band add up to 0. The share then stays
  // as it is.
  const bool whole = w.ActualBandCapacity[Ix(b)] != 0 && w.ActualBandCapacity[Ix(b)] == a.PriorBands.ActualSum[Ix(b)];
  if (w.ActualCapacity < w.NaturalAllocation[Ix(b)] && !whole) {
    const int64_t divisor = static_cast<int64_t>(a.PriorBands.Amount) - w.ActualCapacity;
    // With nothing between the band amount and the capacity the share stays.
    if (divisor != 0)
      SetBandShare(p, n, b,
                   RoundedPrior(p,
                           (static_cast<double>(a.PriorBands.Width) - w.Capacity) * w.ActualCapacity /
                               static_cast<double>(divisor),
                           "RebalanceBandShare", "share amount"));
  }
  n.CededFace = w.ActualCapacity;
  a.CapacityReportAsked = true;
}

void LowerBandsByPriors(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, int b, tTYPRecord& T) {
  CheckBand(p, b, "LowerBandsByPriors");
  const size_t i = Ix(b);
  tTYPAllocation& wt = Work(a, T);
  // Set before the test below, so the treaty carries the remark even when its bands are left
  // alone.
  T.Treaty.Bytes[alpos::kRemarkUnavailable] = 1;
  if (wt.NaturalCapacity[i] == 0 || wt.NaturalAllocation[i] < wt.ActualBandCapacity[i]) return;
  // A second selection for what the priors leave unplaced.
  s.SelectionParameters.SecondPass = 1;
  // SelectTreaties works on s, so the list head is saved here and put back before the new nodes
  // are linked behind it.
  tTYPRecord* kept = s.Typ0;
  tTYPRecord* added = nullptr;
  const tFirstSelection& first = a.FirstSelection;
  SelectTreaties(p, s, a.MO0, first.Date, first.Age, first.Alpha, first.Prefix, first.TableLetter, first.CessionType,
                 ' ', first.Currency, first.Residence, added);
  s.Typ0 = kept;
  s.SelectionParameters.SecondPass = 0;
  if (!added) {
    const tMessageRecord r = MessageRecordOf(p.Rider);
    WriteErrorAndTrace('E', 3, 115, 1, TY.Image.Key(), &r);
    s.Typ = &T;
    return;
  }
  tTYPRecord* last = s.Typ0;
  while (last && last->Next) last = last->Next;
  if (last)
    last->Next = added;
  else
    s.Typ0 = added;
  int64_t Sp = 0;
  for (tTYPRecord* n = added; n; n = n->Next) {
    n->Treaty.Bytes[alpos::kRemarkPriors] = 1;
    SetBandCount(*n, 5);
    Sp += BandShare(p, *n, b);
    // The new nodes take nothing in the following band. Band 10 has no following band, and b + 1
    // would be out of range there.
    if (b < kMaxBands) SetBandShare(p, *n, b + 1, 0);
  }
  // x turns an allocated amount into band capacity. With natural capacity 50,000, natural
  // allocation 25,000 and 10,000 left after priors, x is 2, T's share amount becomes 20,000 and E,
  // the part still to place, is 15,000.
  const double x = static_cast<double>(wt.NaturalCapacity[i]) / wt.NaturalAllocation[i];
  SetBandShare(p, T, b, RoundedPrior(p, wt.ActualBandCapacity[i] * x, "LowerBandsByPriors", "share amount"));
  int64_t E = static_cast<int64_t>(wt.NaturalAllocation[i]) - wt.ActualBandCapacity[i];
  int with = 0;
  int32_t bandCapacity = 0;
  CalculateCapacityInBand(p, a, s, b, with, bandCapacity);
  // L is what the band cannot hold. With E at 15,000 and a band capacity of 12,000, the limits
  // drop by 3,000 and E falls to 12,000.
  const int64_t L = E - bandCapacity;
  if (L > 0) {
    const std::string text = T.Reinsurer() + ":" + T.Key() + "><" +
                             (p.Rider ? p.Rider->PlanCode : std::string(10, ' ')) + ">lowering all bands by " +
                             std::to_string(L);
    const tMessageRecord r = MessageRecordOf(p.Rider);
    ErrorObject.WriteLine('E', 2, 140, 1, text, &r);
    TraceObject.WriteLine('T', 2, 140, 1, text, &r);
    // Stops at the first added node, so only the earlier candidates are lowered, and no limit goes
    // below 0. PriorBands.Width was taken at the start of the band and does not follow this
    // change.
    for (tTYPRecord* n = s.Typ0; n && n != added; n = n->Next)
      if (BandCount(*n) >= b)
        for (int k = BandCount(*n); k >= 1; --k)
          SetLowerLimit(p, *n, k, static_cast<int32_t>(std::max<int64_t>(0, LowerLimit(p, *n, k) - L)));
    E -= L;
    a.CapacityReportAsked = true;
  }
  for (tTYPRecord* n = added; n; n = n->Next) {
    tTYPAllocation& w = Work(a, *n);
    // If the new nodes have no share in this band, Sp is 0 and each of them gets 0 instead of a
    // division by 0.
    const double y = Sp != 0 ? static_cast<double>(BandShare(p, *n, b)) / static_cast<double>(Sp) : 0.0;
    const int32_t part = RoundedPrior(p, static_cast<double>(E) * y, "LowerBandsByPriors", "capacity");
    w.NaturalCapacity[i] = w.ActualBandCapacity[i] = w.ActualCapacity = w.Capacity = w.Working[i] = part;
    n->CededFace = RoundedPrior(p, w.Working[i] * x, "LowerBandsByPriors", "ceded face");
    // Written in parts of 10,000,000, unlike T's share above, because the caller's loop reaches
    // these appended nodes later in the same band and converts their shares itself.
    SetBandShare(p, *n, b,
                 a.PriorBands.Width > 0
                     ? RoundedPrior(p, static_cast<double>(n->CededFace) / a.PriorBands.Width * kShareUnit,
                               "LowerBandsByPriors", "share")
                     : 0);
  }
  s.Typ = &T;
}

// Counts only the own treaties at the head of the list and stops at the first other one. Their
// capacity is added to whatever RetentionCapacity already holds.
void FitRetentionToCapacity(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s) {
  for (tTYPRecord* n = s.Typ0; n && IsOwnTreaty(*n); n = n->Next)
    a.MOGroupTotals.RetentionCapacity =
        Sum32(p, static_cast<int64_t>(a.MOGroupTotals.RetentionCapacity) + Work(a, *n).Capacity,
              "FitRetentionToCapacity", "retention capacity");
  const int64_t C = a.MOGroupTotals.RetentionCapacity;
  const int64_t ownP = a.MOGroupTotals.OwnP;
  int64_t E = 0;
  if (C < ownP + a.MOGroupTotals.OwnO) {
    tMORecord* company = a.MO0;
    while (company && company->Reinsurer() != CedingCode()) company = company->Next;
    const int64_t oldOwnO = a.MOGroupTotals.OwnO;
    a.MOGroupTotals.OwnO = Sum32(p, C - ownP, "FitRetentionToCapacity", "own total");
    // Must be worked out before company->Amount is overwritten below. With capacity 100,000, own
    // priors 30,000 and own specified 90,000, the own total becomes 70,000 and E is 20,000, unless
    // a matched company entry supplies its own amount.
    E = a.MOGroupTotals.ExistingMatched && company ? company->Amount - (C - ownP) : oldOwnO - (C - ownP);
    if (company) company->Amount = company->BaseAmount = Sum32(p, C - ownP, "FitRetentionToCapacity", "own amount");
  }
  // MOOTotal is rebuilt even when E is 0, from the leading 'O' entries other than the company's.
  a.MOOTotal = 0;
  int64_t total = 0;
  for (tMORecord* m = a.MO0; m && m->TypeLetter() == 'O'; m = m->Next)
    if (m->Reinsurer() != CedingCode()) total += m->Amount;
  // Avoids a division by 0 when there is nothing to share by. Entries of 0 then receive nothing
  // and E is left over for the end of the routine.
  if (total == 0) total = 1;
  int64_t given = 0;
  for (tMORecord* m = a.MO0; m && m->TypeLetter() == 'O'; m = m->Next) {
    if (m->Reinsurer() == CedingCode()) continue;
    // Shares E in proportion to the amounts: entries of 30,000 and 60,000 with E at 20,000 get
    // 6,667 and 13,333.
    const int32_t more =
        RoundedPrior(p, static_cast<double>(m->Amount) / static_cast<double>(total) * static_cast<double>(E),
                "FitRetentionToCapacity", "specified amount");
    given += more;
    m->Amount = m->BaseAmount = Sum32(p, static_cast<int64_t>(m->Amount) + more, "FitRetentionToCapacity", "amount");
    a.MOOTotal = Sum32(p, static_cast<int64_t>(a.MOOTotal) + m->Amount, "FitRetentionToCapacity", "specified total");
  }
  // What rounding leaves, which can be negative: three equal entries sharing 20,000 get 6,667 each
  // and leave -1. It is the whole of E when no entry could take a part.
  const int64_t rest = E - given;
  if (rest == 0) return;
  // Padded or cut to two characters so that it compares equal with the two-character codes of the
  // entries.
  const std::string reinsurerCode = (CompanySetUp.ReinsurerCode + "  ").substr(0, 2);
  tMORecord* at = a.MO0;
  while (at && at->TypeLetter() == 'O' && at->Reinsurer() == reinsurerCode) at = at->Next;
  // The rest goes to the first entry after the leading 'O' entries with this code. If the list
  // ends there, or that entry has the same code, the rest is not placed.
  if (!at || at->Reinsurer() == reinsurerCode) return;
  at->Amount = at->BaseAmount = Sum32(p, static_cast<int64_t>(at->Amount) + rest, "FitRetentionToCapacity", "amount");
}
