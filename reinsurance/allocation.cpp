/*
 * Spreads the amount to cede of a coverage over a list of treaties, band by band, where a band is
 * a slice between two limits and each treaty has a share in it. AllocateToTreaties runs the steps
 * in order: align the bands, apply ratios and specified amounts, compute capacities, place and
 * verify one band after another, then settle minimums, remainders and limits. The treaties hang on
 * the selection state, specified and prior entries and running totals on the allocation state,
 * ceded pointers on the policy. Working fields are keyed by a treaty node's address, so they must
 * go when the node does.
 */
#include "reinsurance/allocation.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/referenceglobals.h"
#include "records/txlayout.h"
#include "reinsurance/allocationpriors.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"

using txlayout::Fit;

namespace {



// The range error of a value of an allocation routine (kept out of line:
// the routines round and add every band share of every treaty).
[[noreturn, gnu::cold, gnu::noinline]] void AllocationValueOutOfRange(const tPolicyInHand& p,
                                                                     const char* routine, const char* value) {
  throw tEngineRangeError(AllocationWhat(p, routine, std::string(value) + " out of range"));
}

// x rounded half to even; outside the 32-bit range (or not a number) the
// policy fails with the routine and the value named.
inline int32_t Round32(const tPolicyInHand& p, double x, const char* routine, const char* value) {
  // The bounds follow from rounding half to even: 2147483647.5 would become 2147483648 and is
  // refused, while -2147483648.5 becomes -2147483648 and still fits.
  if (!std::isfinite(x) || x >= 2147483647.5 || x < -2147483648.5) AllocationValueOutOfRange(p, routine, value);
  return RoundHalfEven32(x);
}

// The sum is made in 64 bits and tested before it is narrowed. Callers that subtract widen the
// value before negating it, so even the smallest 32-bit number can be negated.
inline int32_t Add32(const tPolicyInHand& p, int64_t first, int64_t second, const char* routine, const char* value) {
  const int64_t sum = first + second;
  if (sum > INT32_MAX || sum < INT32_MIN) AllocationValueOutOfRange(p, routine, value);
  return static_cast<int32_t>(sum);
}

bool IsBlankKey(const std::string& key) {
  // An empty key counts as blank too, and so does a key that begins with kNoTreatyKey, whatever
  // follows it.
  return key.find_first_not_of(' ') == std::string::npos || key.compare(0, kNoTreatyKey.size(), kNoTreatyKey) == 0;
}

// Inserts lower limit L into the node's bands when it is not one of them.
void InsertLimit(const tPolicyInHand& p, tTYPRecord& node, int32_t L) {
  const int count = BandCount(node);
  for (int b = 1; b <= count; ++b)
    if (LowerLimit(p, node, b) == L) return;
  // The room is tested only after the search, so a node with full bands still accepts a limit it
  // already has.
  if (count + 1 > kMaxBands)
    throw tEngineRangeError(AllocationWhat(p, "NormalizeBands", "band count of " + node.Key()));
  int at = count + 1;
  for (int b = 1; b <= count; ++b)
    if (LowerLimit(p, node, b) > L) {
      at = b;
      break;
    }
  // The bands move up from the top down; the other way round each would overwrite the next before
  // it was moved.
  for (int b = count; b >= at; --b) {
    SetLowerLimit(p, node, b + 1, LowerLimit(p, node, b));
    SetBandShare(p, node, b + 1, BandShare(p, node, b));
  }
  SetLowerLimit(p, node, at, L);
  // The new band is cut out of the one below it and takes that band's share. With limits 0 and
  // 100000 at 50% and 30%, inserting 40000 gives 0, 40000 and 100000 at 50%, 50% and 30%. A limit
  // below the first band starts with share 0.
  SetBandShare(p, node, at, at > 1 ? BandShare(p, node, at - 1) : 0);
  SetBandCount(node, count + 1);
}

// Whether a limit or share of bands `from` to kMaxBands is not 0: the
// fields of band b are bytes BandLimit(b) to BandShare(b) + 3, one band's
// after the other's.
bool AnyBandFieldSet(const tTYPRecord& node, int from) {
  // The byte scan is right only while limit and share alternate without a gap; these checks stop
  // the build if the layout changes.
  static_assert(typos::BandShare(1) == typos::BandLimit(1) + 4 && typos::BandLimit(2) == typos::BandShare(1) + 4);
  static_assert(typos::BandShare(kMaxBands) + 4 <= kTreatyImageSize);
  uint8_t any = 0;
  for (size_t i = typos::BandLimit(from); i < typos::BandShare(kMaxBands) + 4; ++i) any |= node.Treaty.Bytes[i];
  return any != 0;
}

bool HasShareFrom(const tPolicyInHand& p, const tTYPRecord& node, int band) {
  for (int b = band; b <= BandCount(node); ++b)
    if (BandShare(p, node, b) != 0) return true;
  return false;
}

}  // namespace

// ---- Working fields and band geometry -------------------------------------------------

int32_t RoundHalfEven32(double x) {
  // The floor from the truncated whole part, the fraction exact (the value
  // is this close to 0), a half to the even side.
  const int64_t whole = static_cast<int64_t>(x);
  // The cast cuts toward 0, so a negative value with a fraction needs one less to reach its floor.
  // -2.5 gives below = -3 and fraction 0.5, and as -3 is odd the result is -2; 2.5 gives 2. The
  // caller must have checked the range, as Round32 does.
  const int64_t below = x < static_cast<double>(whole) ? whole - 1 : whole;
  const double fraction = x - static_cast<double>(below);
  if (fraction < 0.5) return static_cast<int32_t>(below);
  if (fraction > 0.5) return static_cast<int32_t>(below + 1);
  return static_cast<int32_t>(below % 2 == 0 ? below : below + 1);
}

// Only the first used_ entries count; those behind them are kept for reuse. The fields sit in
// their own allocation, so a reference returned here stays valid when the vector grows. A WorkHint
// can be out of date after erase has moved an entry, so it has to be checked against the entry's
// node.
tTYPAllocation& tTreatyWorkTable::Find(const tTYPRecord* node) {
  for (size_t i = 0; i < used_; ++i)
    if (entries_[i].first == node) {
      node->WorkHint = static_cast<uint32_t>(i);
      return *entries_[i].second;
    }
  node->WorkHint = static_cast<uint32_t>(used_);
  if (used_ == entries_.size()) {
    entries_.emplace_back(node, std::make_unique<tTYPAllocation>());
  } else {
    // A reused entry still holds the fields of an earlier node, so they are reset before they are
    // handed out.
    entries_[used_].first = node;
    *entries_[used_].second = tTYPAllocation{};
  }
  return *entries_[used_++].second;
}

void tTreatyWorkTable::erase(const tTYPRecord* node) {
  for (size_t i = 0; i < used_; ++i)
    if (entries_[i].first == node) {
      // The last entry in use takes its place; the fields stay where they are.
      std::swap(entries_[i], entries_[used_ - 1]);
      --used_;
      return;
    }
}

tTYPAllocation& Work(tAllocationState& a, const tTYPRecord& node) { return a.TreatyWork[&node]; }
void ClearAllocationWork(tAllocationState& a) { a.TreatyWork.clear(); }

void CheckBand(const tPolicyInHand& p, int b, const char* routine) {
  if (b < 1 || b > kMaxBands) throw tEngineRangeError(AllocationWhat(p, routine, "band " + std::to_string(b)));
}

int BandCount(const tTYPRecord& node) {
  // The result is at least 1. Without a usable stored count the limits decide: 0, 50000, 200000, 0
  // gives 3, as the fourth no longer rises.
  const int stored = node.Treaty.Byte(alpos::kBandCount);
  if (stored >= 1 && stored <= kMaxBands) return stored;
  // No count stored: the bands whose lower limits rise after band 1.
  int count = 1;
  for (int b = 2; b <= 5; ++b) {
    if (node.Limit(b) <= node.Limit(b - 1)) break;
    count = b;
  }
  return count;
}

void SetBandCount(tTYPRecord& node, int count) {
  // No range is checked here. Storing 0 makes BandCount derive the count from the limits again.
  node.Treaty.Bytes[alpos::kBandCount] = static_cast<uint8_t>(count);
}

int32_t LowerLimit(const tPolicyInHand& p, const tTYPRecord& node, int b) {
  CheckBand(p, b, "LowerLimit");
  return node.Limit(b);
}

int32_t UpperLimit(const tPolicyInHand& p, const tTYPRecord& node, int b) {
  CheckBand(p, b, "UpperLimit");
  // The highest band has no next limit and is open up to kTopLimit.
  return b < BandCount(node) ? node.Limit(b + 1) : kTopLimit;
}

int32_t BandShare(const tPolicyInHand& p, const tTYPRecord& node, int b) {
  CheckBand(p, b, "BandShare");
  // A share left in the image past the band count reads as 0. For the same reason a share set
  // there has no effect until the count covers its band.
  return b <= BandCount(node) ? node.Share(b) : 0;
}

void SetLowerLimit(const tPolicyInHand& p, tTYPRecord& node, int b, int32_t v) {
  CheckBand(p, b, "SetLowerLimit");
  node.Treaty.SetInt32(typos::BandLimit(b), v);
}

void SetBandShare(const tPolicyInHand& p, tTYPRecord& node, int b, int32_t v) {
  CheckBand(p, b, "SetBandShare");
  node.Treaty.SetInt32(typos::BandShare(b), v);
}

std::string PlanCodeInHand(const tPolicyInHand& p) { return p.Rider ? p.Rider->PlanCode : std::string("?"); }

std::string AllocationWhat(const tPolicyInHand& p, const std::string& routine, const std::string& value) {
  return routine + ": " + value + " of coverage " + PlanCodeInHand(p);
}

namespace {
// Character i of the company's code blank-padded to two.
char CedingCodeAt(size_t i) {
  const std::string& code = CompanySetUp.CedingCompanyCode;
  return i < code.size() ? code[i] : ' ';
}
}  // namespace

std::string CedingCode() { return std::string{CedingCodeAt(0), CedingCodeAt(1)}; }
// The treaty's reinsurer bytes against the company's code, with no text made:
// the allocation asks this of every treaty in every band.
bool IsOwnTreaty(const tTYPRecord& node) {
  return node.Treaty.Byte(typos::kReinsurer) == static_cast<uint8_t>(CedingCodeAt(0)) &&
         node.Treaty.Byte(typos::kReinsurer + 1) == static_cast<uint8_t>(CedingCodeAt(1));
}
// This compares the records' addresses, not their contents; without a rider the answer is no.
bool BaseCoverageInHand(const tPolicyInHand& p) { return p.Rider != nullptr && p.Rider == p.BasePolicy; }

std::string Amount(const std::string& mask, int64_t value) {
  return FormatPictureText(mask, static_cast<double>(value));
}

std::string NumberN(int64_t value, size_t width) {
  std::string text;
  FormatThousands(value, text);
  // A number wider than the width is kept whole, so columns may shift but no digit is lost.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// ---- The ceded-pointer list -------------------------------------------------------------

namespace {
// The treaty key as a pointer holds it: nine characters, blank-padded or cut.
std::array<char, 9> PointerKey(std::string_view treatyKey) {
  // Stored and searched keys must both pass through here, or a shorter key would never equal its
  // padded form.
  std::array<char, 9> key;
  key.fill(' ');
  std::copy_n(treatyKey.begin(), std::min(treatyKey.size(), key.size()), key.begin());
  return key;
}
}  // namespace

// The list holds a pointer per treaty of the coverage (a handful): it is
// walked for a key, with no index beside it to keep in step.
tCededPointerRecord* NewARPointer(tPolicyInHand& p, tAllocationState& a, const std::string& treatyKey) {
  (void)a;
  // The policy's list owns the node until DisposeCededPointers deletes it. The node goes to the
  // end with no test for a duplicate key, so callers search first.
  auto* node = new tCededPointerRecord;
  node->TreatyKey = PointerKey(treatyKey);
  tCededPointerRecord** link = &p.AR;
  while (*link) link = &(*link)->Next;
  *link = node;
  return node;
}

void AddToCededPointer(tPolicyInHand& p, tAllocationState& a, int b, const std::string& treatyKey, int32_t amount) {
  CheckBand(p, b, "AddToCededPointer");
  const std::array<char, 9> key = PointerKey(treatyKey);
  tCededPointerRecord* node = p.AR;
  while (node && node->TreatyKey != key) node = node->Next;
  if (!node) node = NewARPointer(p, a, treatyKey);
  int32_t part = amount;
  // When less face is extracted than is to be ceded, the pointer gets only its proportion: with
  // 50000 extracted of 100000 to cede, an amount of 30000 enters as 15000. A negative amount takes
  // back and is scaled in the same way.
  if (a.AllocationInput.ExtractFace < a.AmountToCede)
    part = Round32(p, static_cast<double>(a.AllocationInput.ExtractFace) / a.AmountToCede * amount, "AddToCededPointer",
                   "band amount");
  int32_t& slot = node->BandAmount[static_cast<size_t>(b - 1)];
  slot = Add32(p, slot, part, "AddToCededPointer", "band amount");
}

void DisposeCededPointers(tPolicyInHand& p) {
  while (p.AR) {
    tCededPointerRecord* next = p.AR->Next;
    delete p.AR;
    p.AR = next;
  }
}

void DisposeAllocation(tPolicyInHand& p, tAllocationState& a, tSelectionState& s) {
  DisposeCededPointers(p);
  DisposeTYPointers(s);
  // The working fields go together with their treaties: a later node could get the same address
  // and would find the old fields.
  ClearAllocationWork(a);
}

// ---- Messages ----------------------------------------------------------------------------

std::string AllocationNote(const tAllocationState& a, const std::string& text) {
  const std::string name =
      a.AllocationInput.InsuredName.substr(0, std::min<size_t>(a.AllocationInput.InsuredName.size(), 20));
  return text + " " + Fit(a.AllocationInput.RIKey, 10) + " " + name;
}

// ---- Matching MO entries ------------------------------------------------------------------

bool MONodeMatchesTreaty(const tMORecord& mo, const tTYPRecord& node) {
  const std::string key = mo.TreatyKey();
  // The tests run from narrow to wide. An equal key matches at once, a different key that is not
  // blank rules the treaty out, and only a blank key lets the reinsurer decide.
  if (key == node.Key()) return true;
  if (!IsBlankKey(key)) return false;
  // A blank reinsurer stands for the reinsurers (every treaty not the company's).
  if (mo.Reinsurer() == "  ") return !IsOwnTreaty(node);
  return mo.Reinsurer() == node.Reinsurer();
}

tMORecord* FindMONodeForTreaty(const tAllocationState& a, const tTYPRecord& node) {
  // The first matching entry wins, so the order of the list matters when both a key and a
  // reinsurer entry fit.
  for (tMORecord* m = a.MO0; m; m = m->Next)
    if (MONodeMatchesTreaty(*m, node)) return m;
  return nullptr;
}

bool ChangeFromIssue(const tPolicyInHand& p, const tAllocationState& a) {
  const tAllocationInput& x = a.AllocationInput;
  if (x.Rebuild) return true;
  return (x.ActionLetter == 'M' || x.ActionLetter == 'N' || x.ActionLetter == 'S') && p.ChangeDate == x.PolicyDate;
}

// ---- Band alignment -----------------------------------------------------------------------

void NormalizeBands(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s) {
  // The first pass leaves each treaty with at most five bands, a stored count and zeros behind
  // them. The second relies on that: InsertLimit works from the count, and leftovers past it would
  // be taken for limits.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    const int count = std::min(BandCount(*n), 5);
    // Bands count+1 to kMaxBands, all within range: cleared straight in the
    // image (a field that is 0 already is left as it is). Their limits and
    // shares lie together, mostly all 0 already.
    if (!AnyBandFieldSet(*n, count + 1)) {
      SetBandCount(*n, count);
      continue;
    }
    for (int b = count + 1; b <= kMaxBands; ++b) {
      if (n->Treaty.Int32(typos::BandLimit(b)) != 0) n->Treaty.SetInt32(typos::BandLimit(b), 0);
      if (n->Treaty.Int32(typos::BandShare(b)) != 0) n->Treaty.SetInt32(typos::BandShare(b), 0);
    }
    SetBandCount(*n, count);
  }
  // Each treaty is compared with those before it, one band at a time. With limits 0 and 100000 in
  // one and 0 and 250000 in the other, band 2 differs; both limits go into both treaties, and each
  // ends with 0, 100000 and 250000.
  for (int c = 0; c <= 4; ++c) {
    for (tTYPRecord* later = s.Typ0 ? s.Typ0->Next : nullptr; later; later = later->Next) {
      // For c = 0 the share test would read the band count, which is never 0:
      // every treaty counts as having a share from band 1 on. A band past
      // the later treaty's count is passed over for every earlier one (no
      // limit is inserted then, so the count stays).
      if (c >= BandCount(*later)) continue;
      // The later treaty's limit of band c + 1 and whether it has a share
      // from that band on stand until a limit is inserted into the bands.
      int32_t mine = later->Limit(c + 1);
      int hasShare = -1;  // not asked yet
      for (tTYPRecord* earlier = s.Typ0; earlier != later; earlier = earlier->Next) {
        // Band c + 1 is within 1 to 5: the limits read straight from the images.
        const int32_t theirs = earlier->Limit(c + 1);
        if (mine == theirs) continue;
        if (c > 0) {
          if (hasShare < 0) hasShare = HasShareFrom(p, *later, c + 1) ? 1 : 0;
          // Above band 1, a later treaty with no share from here up brings in no limit, since it
          // would only split the others' bands for nothing.
          if (hasShare == 0) continue;
        }
        // Only real band limits are brought in: a band past the earlier
        // treaty's count has no limit to give.
        std::array<int32_t, 2> limits{mine, theirs};
        const size_t given = c < BandCount(*earlier) ? 2 : 1;
        if (given == 2 && limits[1] < limits[0]) std::swap(limits[0], limits[1]);
        // The limits go into the whole list, not just the two treaties compared, because the
        // placing uses one band number for every treaty. InsertLimit passes over a limit that is
        // already there.
        for (tTYPRecord* t = s.Typ0; t; t = t->Next)
          for (size_t k = 0; k < given; ++k) InsertLimit(p, *t, limits[k]);
        EngineMessage('W', 1, 111, 1, tMessageAbout::RiderSlot,
                      AllocationNote(a, earlier->Key() + " band " + NumberN(c + 1) + " changed to " +
                                            NumberN(LowerLimit(p, *earlier, c + 1), 11)),
                      kMessageTraced | kMessageUntilFailed);
        a.CapacityReportAsked = true;
        // The insertion may have moved another limit into band c + 1, so both remembered values
        // are taken anew.
        mine = later->Limit(c + 1);
        hasShare = -1;
      }
    }
  }
}

// ---- Base ratios and overrides --------------------------------------------------------------

void CheckBaseRatios(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s) {
  const tAllocationInput& x = a.AllocationInput;
  // The first treaty's flag speaks for the list. Without an earlier sequence or ratios that were
  // read the treaties keep their own bands, as clearing them would leave no shares.
  if (!s.Typ0 || !s.Typ0->Treaty.Byte(alpos::kBaseRatios) || x.EarlierSequences == 0 || !x.BaseRatiosRead) return;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    for (int b = 1; b <= kMaxBands; ++b) {
      SetLowerLimit(p, *n, b, 0);
      SetBandShare(p, *n, b, 0);
    }
    // What remains is a single band from 0 up to the top limit, to be filled with the ratios
    // below.
    SetBandCount(*n, 1);
  }
  for (const auto& [reinsurer, ratio] : x.BaseRatios) {
    for (tTYPRecord* n = s.Typ0; n; n = n->Next)
      if (n->Reinsurer() == reinsurer) {
        SetBandShare(p, *n, 1, Round32(p, ratio * kShareUnit, "CheckBaseRatios", "share"));
        // Only the reinsurer's first treaty gets the ratio; giving it to a second one would count
        // the share twice.
        break;
      }
  }
  // Prior entries that match no treaty go.
  bool unmatched = false;
  for (tMORecord* m = a.MO0; m; m = m->Next) {
    if (m->TypeLetter() != 'P') continue;
    bool any = false;
    for (tTYPRecord* n = s.Typ0; n && !any; n = n->Next) any = MONodeMatchesTreaty(*m, *n);
    if (!any) unmatched = true;
  }
  if (unmatched) {
    tMORecord** link = &a.MO0;
    while (*link) {
      tMORecord* m = *link;
      // Entries of another type than P are kept without a search.
      bool any = m->TypeLetter() != 'P';
      for (tTYPRecord* n = s.Typ0; n && !any; n = n->Next) any = MONodeMatchesTreaty(*m, *n);
      if (any) {
        link = &m->Next;
      } else {
        *link = m->Next;
        // The current entry must not keep pointing at deleted memory. The link stays where it is,
        // as it already leads to the next entry.
        if (a.MO == m) a.MO = nullptr;
        delete m;
      }
    }
  }
}

namespace vtRE01AL {
void ManualRetention(tAllocationState& a, tSelectionState& s) {
  if (!a.MO0) return;
  // A lone entry for the company itself, below the amount to cede, fixes only the retention and
  // leaves the rest to the other treaties.
  const bool single = !a.MO0->Next && a.MO0->Reinsurer() == CedingCode() && a.MO0->Amount < a.AmountToCede;
  tTYPRecord** link = &s.Typ0;
  while (*link) {
    tTYPRecord* n = *link;
    tMORecord* mo = FindMONodeForTreaty(a, *n);
    if (mo && mo->TypeLetter() != 'O') mo = nullptr;
    // Spare is 1 when CheckForOverrides has reduced the amount by existing cessions. Such a treaty
    // stays even at 0, unlike one specified with 0 from the start.
    bool drop = !mo || (mo->Amount == 0 && mo->Spare == 0);
    // With such a lone entry the other reinsurers' treaties stay. The company's own treaty goes
    // only if the entry's amount is 0, so that nothing is retained.
    if (drop && single && (a.MO0->Reinsurer() != n->Reinsurer() || a.MO0->Amount != 0)) drop = false;
    if (drop) {
      EngineTrace(20500, 1, tMessageAbout::RiderSlot, n->Key());
      *link = n->Next;
      if (s.Typ == n) s.Typ = nullptr;
      // The table is keyed by address, so the entry has to go before the node is deleted.
      a.TreatyWork.erase(n);
      delete n;
      continue;
    }
    if (mo && mo->CessionLetter != ' ') {
      n->Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(mo->CessionLetter);
      Work(a, *n).TookTypeLetter = 1;
    }
    link = &n->Next;
  }
}
}  // namespace vtRE01AL

void CheckForOverrides(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns) {
  const tAllocationInput& x = a.AllocationInput;
  if (rns.IsOpen && !rns.InforceRecord) {
    int64_t sum = 0;
    // The sum stops at the first entry with a letter from P on, which relies on the specified
    // entries standing at the front of the list.
    for (tMORecord* m = a.MO0; m && m->TypeLetter() < 'P'; m = m->Next) sum += m->Amount;
    if (sum > 0 && sum != a.AmountToCede && (BaseCoverageInHand(p) || !x.FollowsBase)) {
      std::string text = " Allocate=" + Amount("Z,ZZZ,ZZZ", a.AmountToCede) + "; RNS Trailers:";
      for (tMORecord* m = a.MO0; m; m = m->Next)
        text += std::string(1, m->TypeLetter()) + ":" + m->Reinsurer() + ":" + m->TreatyKey() + ":(" +
                Amount("---,---,--Z", m->Amount) + ");";
      if (a.AmountPlaced < a.AmountToCede)
        EngineMessage('E', 3, 610, 1, tMessageAbout::RiderSlot, AllocationNote(a, text),
                      kMessageTraced | kMessageUntilFailed);
      else
        EngineMessage(a.AllocationOptions.Allocation ? 'W' : 'E', a.AllocationOptions.Allocation ? 1 : 3, 612, 1,
                      tMessageAbout::RiderSlot, AllocationNote(a, text), kMessageTraced | kMessageUntilFailed);
    }
  }
  // Specified amounts of an in-force policy less what its cessions already hold.
  const bool msn = x.ActionLetter == 'M' || x.ActionLetter == 'N' || x.ActionLetter == 'S';
  for (tMORecord* m = a.MO0; m; m = m->Next) {
    if (m->TypeLetter() == 'O' && !x.NewPolicy && !msn && !ChangeFromIssue(p, a)) {
      // An entry without a treaty key is set against the reinsurer's cessions in force, one with a
      // key only against those of that treaty. With 100000 specified and 40000 held, 60000 is left
      // to place.
      const bool byReinsurer = m->TreatyKey().find_first_not_of(' ') == std::string::npos;
      int64_t held = 0;
      for (const tExistingCession& c : x.Cessions)
        if (c.Inforce && (byReinsurer ? c.Reinsurer == m->Reinsurer() : c.TreatyKey == m->TreatyKey()))
          held += c.CededAmount;
      m->Amount = Add32(p, m->Amount, -held, "CheckForOverrides", "specified amount");
      m->Spare = 1;
    }
    if (m->TreatyKey().find_first_not_of(' ') != std::string::npos) break;
  }
  if (a.MO0 && a.MO0->TypeLetter() == 'O') {
    // This comes after the amounts were reduced, because it reads the Spare marks set above. It
    // can shorten the treaty list, so the search for unplaced entries follows it.
    vtRE01AL::ManualRetention(a, s);
    for (tMORecord* m = a.MO0; m; m = m->Next) {
      if (m->TypeLetter() != 'O' || m->Amount == 0) continue;
      bool placed = false;
      for (tTYPRecord* n = s.Typ0; n && !placed; n = n->Next) placed = MONodeMatchesTreaty(*m, *n);
      if (placed) continue;
      const std::string key = m->TreatyKey();
      const bool ownBlank = m->Reinsurer() == CedingCode() && IsBlankKey(key) && a.AllocationOptions.RetentionNode;
      const bool known = !IsBlankKey(key) && !FindTreaty(s, key, 0, false);
      if (known && !ownBlank) {
        EngineMessage('E', 3, 600, 1, tMessageAbout::RiderSlot,
                      "<" + m->Reinsurer() + ":" + key + ">" + std::to_string(x.ProcessingDate) + "<" +
                          PlanCodeInHand(p) + "><" + PlanCodeInHand(p).substr(0, 3) + ">",
                      kMessageTraced);
        continue;
      }
      if (!known) SetNoTYKeyRecord(TY.Image);
      // An entry that no treaty matches gets one under the company's own code, reached through
      // s.Typ; if none can be added, the entry is passed over.
      if (!AddNewTYP(p, s, CedingCode(), x.PolicyDate) || !s.Typ) continue;
      tTYPAllocation& w = Work(a, *s.Typ);
      w.Capacity = w.ActualCapacity = m->Amount;
      SetBandShare(p, *s.Typ, 1, m->Amount);
      SetLowerLimit(p, *s.Typ, 2,
                    Add32(p, a.MOGroupTotals.OwnO, a.MOGroupTotals.OtherO, "CheckForOverrides", "band limit"));
      a.CapacityReportAsked = true;
      EngineMessage('W', 0, 601, 1, tMessageAbout::RiderSlot, "<" + m->Reinsurer() + ":" + key + ">", kMessageTraced);
    }
  }
  // AllocateBand adds to CededFace band after band, so it has to start from 0, also in a treaty
  // just added.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) n->CededFace = 0;
}

// ---- Capacity -------------------------------------------------------------------------------

void NormalizeReinsurersRatios(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b) {
  CheckBand(p, b, "NormalizeReinsurersRatios");
  // Band b is checked above: the shares are read and set straight in the images.
  auto share = [b](const tTYPRecord& n) { return b <= BandCount(n) ? n.Share(b) : 0; };
  int64_t S = 0;
  // The total is complete before any share changes, so each is divided by the same number: two
  // shares of 30% become 50% each. Rounding can leave the new total slightly off the whole.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) S += share(*n);
  double R = 1;
  bool own = false;
  // Shares that make a whole share already are their own normalized form:
  // a share over the whole, times the whole, is within a millionth of the
  // share, and rounds to it.
  const bool normalize = S > 0 && S != kShareUnit;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    if (normalize && b <= BandCount(*n))
      n->Treaty.SetInt32(typos::BandShare(b),
                         Round32(p, static_cast<double>(n->Share(b)) / static_cast<double>(S) * kShareUnit,
                                 "NormalizeReinsurersRatios", "share"));
    if (IsOwnTreaty(*n)) {
      own = true;
      R = share(*n);
    }
  }
  // CededFraction is the part of the band not kept by the company: an own share of 25% gives 0.75.
  // Without shares or an own treaty R is a single share unit, and the fraction comes out just
  // below 1.
  if (S == 0 || !own) R = 1;
  a.CededFraction = 1.0 - R / kShareUnit;
}

void CalculateCapacityInBand(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b,
                             int& treatiesWithCapacity, int32_t& bandCapacity) {
  CheckBand(p, b, "CalculateCapacityInBand");
  treatiesWithCapacity = 0;
  int64_t sum = 0;
  const size_t i = static_cast<size_t>(b - 1);
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    tTYPAllocation& w = Work(a, *n);
    int32_t natural = 0;
    const int count = BandCount(*n);
    if (b <= count) {
      // Band b is checked above: its limits and share read straight from the image.
      const int32_t upper = b < count ? n->Limit(b + 1) : kTopLimit;
      // The width of the band times the share: from 100000 to 250000 at 40% gives 60000. The
      // product is made in floating point, as it would not fit 32 bits.
      natural = Round32(p, (static_cast<double>(upper) - n->Limit(b)) * n->Share(b) / kShareUnit,
                        "CalculateCapacityInBand", "capacity");
    }
    w.NaturalCapacity[i] = w.ActualBandCapacity[i] = natural;
    // VerifyBand later uses this count as the most that rounding can have moved in the band.
    if (natural > 0) ++treatiesWithCapacity;
    sum += natural;
  }
  // Adding 0 serves only for the range test on the 64-bit sum.
  bandCapacity = Add32(p, sum, 0, "CalculateCapacityInBand", "band capacity");
}

void CalculateTYCapacity(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s) {
  int bands = 1;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) bands = std::max(bands, BandCount(*n));
  int emptyBand = 0;
  for (int b = 1; b <= bands; ++b) {
    NormalizeReinsurersRatios(p, a, s, b);
    int with = 0;
    int32_t total = 0;
    CalculateCapacityInBand(p, a, s, b, with, total);
    for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
      tTYPAllocation& w = Work(a, *n);
      // Capacity builds up over the bands and starts from the fields AllocateToTreaties has reset;
      // a second run without that reset would double it.
      w.Capacity =
          Add32(p, w.Capacity, w.NaturalCapacity[static_cast<size_t>(b - 1)], "CalculateTYCapacity", "capacity");
    }
    if (with == 0) {
      // An empty band is an error only when a higher one has capacity. If band 2 is empty and band
      // 3 is not, band 2 is reported with the treaties of band 3; empty bands at the top pass
      // without a message. Specified amounts suppress the test.
      if (!emptyBand) emptyBand = b;
    } else if (emptyBand && !(a.MO0 && a.MO0->TypeLetter() == 'O')) {
      std::string text = "Band: " + std::to_string(emptyBand) + ":";
      for (tTYPRecord* n = s.Typ0; n; n = n->Next)
        if (Work(a, *n).NaturalCapacity[static_cast<size_t>(b - 1)] > 0) text += n->Key() + ", ";
      EngineMessage('E', 2, 615, 1, tMessageAbout::RiderSlot, AllocationNote(a, text),
                    kMessageTraced | kMessageUntilFailed);
      emptyBand = 0;
    }
  }
  if (a.MO0 && a.MO0->TypeLetter() == 'P') AdjustActualCapacityByPriors(p, a, s);
  if (a.MO0 && a.MO0->SourceLetter == 'I') FitRetentionToCapacity(p, a, s);
}

void ReportCapacity(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b, bool withAmount,
                    int32_t amount) {
  if (!TraceObject.IsEnabled) return;  // nothing to build the lines for
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    // With an amount, only the treaty in hand is shown, which AllocateBand keeps in s.Typ.
    if (withAmount && n != s.Typ) continue;
    const tTYPAllocation& w = Work(a, *n);
    const size_t i = static_cast<size_t>(b - 1);
    char share[32];
    // Shares are held in steps of a hundred thousandth of a percent: 2500000 prints as 25.00%.
    std::snprintf(share, sizeof share, "%6.2f%%", BandShare(p, *n, b) / 100000.0);
    std::string text = "[" + n->Key() + "] " + std::to_string(b) + NumberN(LowerLimit(p, *n, b), 11) + " " + share +
                       " Capacity:Natural=" + NumberN(w.NaturalCapacity[i], 11) +
                       " Actual=" + NumberN(w.ActualBandCapacity[i], 11) +
                       " Allocation:Natural=" + NumberN(w.NaturalAllocation[i], 11);
    if (n->Treaty.Byte(alpos::kRemarkUnavailable)) text += " unavailable Retention will be filled by ";
    if (n->Treaty.Byte(alpos::kRemarkPriors)) text += " to fill Retention used by priors";
    if (withAmount) text += " " + NumberN(amount, 11);
    EngineTrace(20213, 1, tMessageAbout::RiderSlot, text);
  }
}

// ---- Placing the bands -------------------------------------------------------------------------

namespace {
int32_t HigherActual(const tPolicyInHand& p, tAllocationState& a, const tTYPRecord& n, int b) {
  int64_t sum = 0;
  // The bands above b still hold what CalculateTYCapacity left, as AllocateBand recomputes only
  // the band it is on. For the highest band the sum is 0.
  for (int k = b + 1; k <= BandCount(n); ++k) sum += Work(a, n).ActualBandCapacity[static_cast<size_t>(k - 1)];
  return Add32(p, sum, 0, "AllocateBand", "capacity of the higher bands");
}
}  // namespace

void AllocateBand(tPolicyInHand& p, tAllocationState& a, tSelectionState& s) {
  const int b = a.CurrentBand;
  CheckBand(p, b, "AllocateBand");
  const size_t i = static_cast<size_t>(b - 1);
  // The amount left is fixed before the loop, so each treaty takes its share of the same amount
  // and not of what the earlier ones left.
  const int32_t A = Add32(p, a.AmountToCede, -static_cast<int64_t>(a.AmountPlaced), "AllocateBand", "amount left");
  NormalizeReinsurersRatios(p, a, s, b);
  CalculateCapacityInBand(p, a, s, b, a.BandTreaties, a.BandCapacity);
  a.BandStartCapacity = a.BandCapacity;
  // s.Typ itself is the loop variable because ReportCapacity reads it; it is null afterwards.
  for (s.Typ = s.Typ0; s.Typ; s.Typ = s.Typ->Next) {
    tTYPRecord& n = *s.Typ;
    tTYPAllocation& w = Work(a, n);
    w.PlacedInBand = 0;
    const double r = static_cast<double>(BandShare(p, n, b)) / kShareUnit;
    int32_t x = Round32(p, A * r, "AllocateBand", "amount");
    tMORecord* mo = FindMONodeForTreaty(a, n);
    if (mo && mo->TypeLetter() != 'O') mo = nullptr;
    // Three cases follow: an entry naming a reinsurer gives the amount itself, an entry with a
    // blank reinsurer is divided by the shares, and without an entry the treaty takes its share up
    // to its capacity. At 25% of 80000 with 15000 capacity, that last case places 15000.
    if (mo && mo->Reinsurer() != "  ") {
      if (p.Rider) p.Rider->WaiverLimit = 1;
      x = mo->BaseAmount;
      const int32_t higher = HigherActual(p, a, n, b);
      // The specified amount is cut to this band only if a higher band follows and the higher ones
      // can hold more than the entry's amount; otherwise it is placed here in full.
      if (b < BandCount(n) && w.ActualBandCapacity[i] < x && mo->Amount < higher) x = w.ActualBandCapacity[i];
      // When less is ceded than was specified, the amount shrinks in proportion: 60000 of a total
      // of 100000, with 50000 to cede and nothing negative placed, gives 30000.
      if (!a.AllocationInput.NewPolicy && a.AmountToCede < mo->BaseAmount && p.Rider && a.MOOTotal != p.Rider->Face)
        x = Round32(p,
                    Divide(mo->BaseAmount, a.MOOTotal, AllocationWhat(p, "AllocateBand", "specified total")) *
                        (static_cast<double>(a.AmountToCede) + a.NegativePlaced),
                    "AllocateBand", "amount");
      bool other = false;
      for (tTYPRecord* o = s.Typ0; o && !other; o = o->Next) other = o != s.Typ && o->Reinsurer() == mo->Reinsurer();
      // An entry without a key cannot say which of a reinsurer's several treaties is meant, so in
      // the highest band nothing is placed and the error is reported.
      if (higher == 0 && mo->TreatyKey().find_first_not_of(' ') == std::string::npos && other) {
        x = 0;
        EngineMessage('E', 2, 116, 1, tMessageAbout::RiderSlot,
                      AllocationNote(a, mo->Reinsurer() + ":" + mo->TreatyKey() + "><" +
                                            (p.Rider ? p.Rider->PlanCode : std::string(10, ' ')) + ">"),
                      kMessageTraced | kMessageUntilFailed);
      }
    } else if (mo) {
      const int32_t v = std::min({mo->BaseAmount, a.BandStartCapacity, A});
      // The entry covers the ceded part alone, so the share is measured against that: 30% beside
      // an own share of 25% counts as 30 / 75, or 40%.
      if (a.CededFraction > 0) x = Round32(p, v * r / a.CededFraction, "AllocateBand", "amount");
    } else {
      x = std::min(x, w.ActualBandCapacity[i]);
    }
    // What is placed comes off the entry, so the next band takes only the rest. An entry with a
    // blank reinsurer stays whole, because the other treaties still divide it.
    if (mo && mo->Reinsurer() != "  ")
      mo->BaseAmount = Add32(p, mo->BaseAmount, -static_cast<int64_t>(x), "AllocateBand", "specified amount");
    a.BandCapacity = Add32(p, a.BandCapacity, -static_cast<int64_t>(x), "AllocateBand", "band capacity");
    // From here on this is the capacity still free in the band, by which VerifyBand divides a
    // shortage.
    w.NaturalCapacity[i] = Add32(p, w.NaturalCapacity[i], -static_cast<int64_t>(x), "AllocateBand", "capacity");
    if (BaseCoverageInHand(p)) AddToCededPointer(p, a, b, n.Key(), x);
    n.CededFace = Add32(p, n.CededFace, x, "AllocateBand", "ceded face");
    w.PlacedInBand = x;
    a.AmountPlaced = Add32(p, a.AmountPlaced, x, "AllocateBand", "amount placed");
    // A negative amount lowers AmountPlaced; its size is kept here so that the scaling of
    // specified amounts can add it back.
    if (x < 0)
      a.NegativePlaced = Add32(p, a.NegativePlaced, -static_cast<int64_t>(x), "AllocateBand", "negative amount");
    ReportCapacity(p, a, s, b, true, x);
  }
}

namespace {

// The excess of band b over AmountToCede, when the band's rounding can have
// made it, off the first treaty that placed at least that much in the band.
void TakeBackRoundingExcess(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b) {
  const int32_t excess = a.AmountPlaced - a.AmountToCede;
  // Rounding shifts each treaty by at most half a unit, so an excess above the number of treaties
  // has another cause and is left.
  if (excess > a.BandTreaties) return;
  const size_t i = static_cast<size_t>(b - 1);
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    tTYPAllocation& w = Work(a, *n);
    if (n->CededFace == 0 || w.PlacedInBand < excess) continue;
    // The figures move together, or the treaty's face, the band's free capacity and the total
    // placed would no longer agree. The ceded pointer gets the same amount with a minus sign.
    n->CededFace -= excess;
    w.PlacedInBand -= excess;
    w.NaturalCapacity[i] += excess;
    a.BandCapacity += excess;
    a.AmountPlaced -= excess;
    if (p.AR && BaseCoverageInHand(p)) AddToCededPointer(p, a, b, n->Key(), -excess);
    return;
  }
}

}  // namespace

void VerifyBand(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s) {
  EngineTrace(0, 1, tMessageAbout::RiderSlot, "AL VerifyBand");
  const int b = a.CurrentBand;
  CheckBand(p, b, "VerifyBand");
  const size_t i = static_cast<size_t>(b - 1);
  // With the allocation option set, specified amounts stand as they were placed. A lone entry of 0
  // for the company itself is the exception, since the other treaties are then shared out as
  // usual.
  const bool overrideKept =
      a.AllocationOptions.Allocation && a.MO0 && a.MO0->TypeLetter() == 'O' &&
      (a.MO0->Next || a.MO0->Amount != 0 || a.MO0->Reinsurer() != CedingCode());
  if (a.AmountPlaced == a.AmountToCede || a.BandStartCapacity <= 0 || overrideKept) return;
  if (a.AmountPlaced > a.AmountToCede) {
    TakeBackRoundingExcess(p, a, s, b);
    return;
  }
  const int32_t R = a.AmountToCede - a.AmountPlaced;
  // Only a shortage small enough to come from rounding is made up here; a larger one is left to
  // the next band or to FinishAllocation.
  if (R <= a.BandTreaties && a.BandCapacity > 0) {
    int32_t h = std::min(R, a.BandCapacity);
    const double C = a.BandCapacity;
    for (tTYPRecord* n = s.Typ0; n && h > 0; n = n->Next) {
      const int32_t u = Work(a, *n).NaturalCapacity[i];
      if (u <= 0) continue;
      // Each part follows the free capacity and is rounded up, so that small shortages are used up
      // early. With 2 short and 600 and 400 free, the first treaty gets 1.2 + 0.999999, cut to 2,
      // and the second nothing.
      int32_t part = (!n->Next && h < 6) ? h : static_cast<int32_t>(u / C * h + 0.999999);
      part = std::min(part, h);
      n->CededFace += part;
      a.AmountPlaced += part;
      h -= part;
      // The part goes on the band of the treaty that takes it.
      if (p.AR && BaseCoverageInHand(p)) AddToCededPointer(p, a, b, n->Key(), part);
    }
    // A remainder the capacities did not absorb goes to the first treaty that already has a ceded
    // face.
    if (h > 0)
      for (tTYPRecord* n = s.Typ0; n; n = n->Next)
        if (n->CededFace != 0) {
          n->CededFace += h;
          a.AmountPlaced += h;
          if (p.AR && BaseCoverageInHand(p)) AddToCededPointer(p, a, b, n->Key(), h);
          break;
        }
  }
  EngineTrace(0, 1, tMessageAbout::RiderSlot, "AL End VerifyBand");
}

// ---- Finishing ----------------------------------------------------------------------------------

void FinishAllocation(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, bool repeat) {
  const tAllocationInput& x = a.AllocationInput;
  tTYPRecord* first = s.Typ0;
  if (!first) return;
  // The company's own treaty takes up small cessions and remainders, which works only if it heads
  // the list.
  const bool retentionFirst = IsOwnTreaty(*first);
  for (tTYPRecord* n = first->Next; n; n = n->Next) {
    int32_t minimum = n->Treaty.Int32(typos::kMinCess);
    bool held = false;
    for (const tExistingCession& c : x.Cessions) held = held || (c.Inforce && c.TreatyKey == n->Key());
    // A treaty that already holds a cession in force may go below its minimum, except when a
    // rebuild is repeated.
    if (held && (!repeat || !x.Rebuild)) minimum = 0;
    bool specified = false;
    for (tMORecord* m = a.MO0; m && !specified; m = m->Next)
      specified = m->TypeLetter() == 'O' && MONodeMatchesTreaty(*m, *n);
    // With a minimum of 25000, a ceded face of 10000 moves to the retention. AmountPlaced stays as
    // it is, since the amount only changes treaties.
    if (n->CededFace > 0 && n->CededFace < minimum && retentionFirst && !specified) {
      if (!repeat)
        EngineMessage('W', 1, 604, 1, tMessageAbout::RiderSlot,
                      AllocationNote(a, Amount("ZZZ,ZZZ,ZZZ", n->CededFace) + " " + n->Reinsurer() + " " + n->Key() +
                                            ":" + n->Treaty.Name()),
                      kMessageTraced | kMessageUntilFailed);
      first->CededFace = Add32(p, first->CededFace, n->CededFace, "FinishAllocation", "ceded face");
      n->CededFace = 0;
      // What the treaty held per band moves with it.
      const std::string key = n->Key();
      for (tCededPointerRecord* from = p.AR; from; from = from->Next)
        if (std::string(from->TreatyKey.begin(), from->TreatyKey.end()) == key) {
          for (size_t k = 0; k < from->BandAmount.size(); ++k)
            if (from->BandAmount[k] != 0) {
              // The band amounts were scaled when AddToCededPointer entered them, so they are
              // moved directly; a second call would scale them twice.
              const int32_t moved = from->BandAmount[k];
              from->BandAmount[k] = 0;
              tCededPointerRecord* q = p.AR;
              while (q && std::string(q->TreatyKey.begin(), q->TreatyKey.end()) != first->Key()) q = q->Next;
              if (!q) q = NewARPointer(p, a, first->Key());
              q->BandAmount[k] = Add32(p, q->BandAmount[k], moved, "FinishAllocation", "band amount");
            }
        }
    }
  }
  if (a.AmountPlaced < a.AmountToCede && retentionFirst) {
    int32_t R = a.AmountToCede - a.AmountPlaced;
    int cessions = 0;
    if (x.NewPolicy) {
      for (tTYPRecord* n = s.Typ0; n; n = n->Next)
        if (n->CededFace > 0) ++cessions;
    } else {
      cessions = static_cast<int>(x.Cessions.size());
    }
    // A shortage of no more than one unit per cession is taken as rounding. Faces ending in 9 are
    // filled up first, so 24999 becomes 25000, and the first treaty takes what is left.
    if (R <= cessions) {
      for (tTYPRecord* n = s.Typ0; n && R > 0; n = n->Next)
        if (n->CededFace % 10 == 9) {
          ++n->CededFace;
          ++a.AmountPlaced;
          --R;
        }
      first->CededFace = Add32(p, first->CededFace, R, "FinishAllocation", "ceded face");
      a.AmountPlaced += R;
    } else {
      tMORecord* mo = FindMONodeForTreaty(a, *first);
      // A larger shortage goes to the retention only if its entry still has that much unplaced;
      // otherwise AmountPlaced stays below AmountToCede.
      if (mo && mo->BaseAmount >= R) {
        first->CededFace = Add32(p, first->CededFace, R, "FinishAllocation", "ceded face");
        a.AmountPlaced += R;
        EngineMessage(a.AllocationOptions.Allocation ? 'E' : 'W', a.AllocationOptions.Allocation ? 3 : 1, 605, 1,
                      tMessageAbout::RiderSlot, AllocationNote(a, "<" + first->Key() + ">"),
                      kMessageTraced | kMessageUntilFailed);
      }
    }
  }
}

void SetRECounter(const tAllocationState& a, const tSelectionState& s) {
  // Reinsurer and name must both match for a treaty to lose the lowest bit of its flags; the other
  // bits stay.
  for (const auto& [reinsurer, name] : a.AllocationInput.EarlierCessions)
    for (tTYPRecord* n = s.Typ0; n; n = n->Next)
      if (n->Reinsurer() == reinsurer && n->Treaty.Name() == name) n->Flags &= static_cast<uint8_t>(~1u);
}

void ReportOverLimits(tAllocationState& a, const tSelectionState& s, bool repeat) {
  tAllocationInput& x = a.AllocationInput;
  bool facultative = false;
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    tTYPAllocation& w = Work(a, *n);
    // An actual capacity of 0 is taken as not set, which makes the difference below 0.
    if (w.ActualCapacity == 0) w.ActualCapacity = w.Capacity;
    // The need is the new face plus the capacity already used up: 50000 ceded with a capacity of
    // 200000 and 120000 actually free counts as 130000 against the limit.
    const int64_t need = static_cast<int64_t>(n->CededFace) + w.Capacity - w.ActualCapacity;
    const bool kept = std::string("FLORS").find(x.CessionType) != std::string::npos && x.CessionType != ' ';
    if ((!IsOwnTreaty(*n) && n->LargestAutoLimit < need) || kept) {
      if (!kept) {
        const bool baseRatios = s.Typ0->Treaty.Byte(alpos::kBaseRatios) != 0;
        if (!baseRatios || x.EarlierSequences == 0) {
          // The letter F goes into the input itself, so kept is true for the treaties after this
          // one and they get the letter too.
          x.CessionType = 'F';
          facultative = true;
        }
      }
      if (!a.AllocationOptions.KeepCessionType)
        n->Treaty.Bytes[typos::kCessionLetter] = static_cast<uint8_t>(x.CessionType);
    }
    // For the company's own treaty a limit of 0 means no limit, and exceeding a real one is an
    // error that leaves the cession type alone.
    if (IsOwnTreaty(*n) && n->LargestAutoLimit > 0 && n->LargestAutoLimit < need)
      EngineMessage('E', 2, 640, 1, tMessageAbout::RiderSlot,
                    AllocationNote(a, n->Key() + ":TY.MaxAuto=" + NumberN(n->LargestAutoLimit) +
                                          " CededFace=" + NumberN(n->CededFace) + " Capacity=" + NumberN(w.Capacity) +
                                          " ActualCapacity=" + NumberN(w.ActualCapacity)),
                    kMessageTraced | kMessageUntilFailed);
  }
  if (facultative) {
    // The level is 3 with the allocation option and 1 without it, one less on a repeat; above 1 it
    // is an error.
    const auto level = static_cast<uint8_t>(1 + 2 * (a.AllocationOptions.Allocation ? 1 : 0) - (repeat ? 1 : 0));
    EngineMessage(level > 1 ? 'E' : 'W', level, 608, 1, tMessageAbout::RiderSlot, AllocationNote(a, ""),
                  kMessageTraced | kMessageUntilFailed);
  }
}

// ---- The whole allocation -------------------------------------------------------------------------

void AllocateToTreaties(tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns, bool repeat) {
  a.CapacityReportAsked = false;
  a.NegativePlaced = 0;
  // The capacities are added up from 0, so the fields of an earlier run must be cleared first.
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) Work(a, *n) = tTYPAllocation{};
  // The bands are aligned before anything uses a band number, and ratios and overrides change
  // shares and treaties before capacities are derived from them.
  NormalizeBands(p, a, s);
  CheckBaseRatios(p, a, s);
  CheckForOverrides(p, a, s, rns);
  if (p.PolicyErrorLevel > 2) return;
  if (a.AllocationInput.SpecifiedReinsurer == "  " && a.AllocationInput.SpecifiedAmount > 0)
    EngineMessage('W', 1, 606, 1, tMessageAbout::RiderSlot, AllocationNote(a, ""),
                  kMessageTraced | kMessageUntilFailed);
  // The list can be empty even if it was not at the start, as ManualRetention may have dropped its
  // treaties.
  if (!s.Typ0) {
    EngineMessage('E', 3, 607, 1, tMessageAbout::RiderSlot, AllocationNote(a, ""),
                  kMessageTraced | kMessageUntilFailed);
    return;
  }
  CalculateTYCapacity(p, a, s);
  a.AmountPlaced = 0;
  a.CurrentBand = 0;
  if (a.CapacityReportAsked) {
    EngineTrace(20222, 1, tMessageAbout::RiderSlot, "");
    int bands = 1;
    for (tTYPRecord* n = s.Typ0; n; n = n->Next) bands = std::max(bands, BandCount(*n));
    for (int b = 1; b <= bands; ++b) ReportCapacity(p, a, s, b, false);
  }
  EngineTrace(20214, 1, tMessageAbout::RiderSlot, "");
  const int last = BandCount(*s.Typ0);
  // The first band runs even when nothing is to be ceded. CurrentBand is raised before the calls
  // because both read it, and a shortage VerifyBand leaves carries the loop into the next band.
  do {
    ++a.CurrentBand;
    AllocateBand(p, a, s);
    VerifyBand(p, a, s);
  } while (a.CurrentBand < last && a.AmountPlaced < a.AmountToCede);
  // This can still move amounts between treaties, so the limits are tested only after it.
  FinishAllocation(p, a, s, repeat);
  if (BaseCoverageInHand(p) && a.AllocationInput.EarlierSequencesField && a.AllocationInput.EarlierSequences != 0)
    SetRECounter(a, s);
  ReportOverLimits(a, s, repeat);
}
