// The ceded amount at risk of a cession and its change for a transaction.
#include "reinsurance/amountatrisk.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/picture.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/originalre.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"

using txlayout::Fit;
using namespace txlayout::literals;

using rebuild::MaskBit;

namespace {

// The working cession is shared engine state, so a write through this reference is seen by the
// routines called next. RewriteCession takes no amount and relies on that: the fields have to be
// set here before it is called.
tREDecodedValues& WorkingCession() { return RE.Working.Values; }
tRIDecodedValues& Coverage() { return RI.Working.Values; }
int32_t& LastReported(tREDecodedValues& v) { return v.Number36; }

bool FaceBits() { return MaskBit(5) || MaskBit(9) || MaskBit(23); }
bool Reversal() { return ReversalMode != 0; }
bool TrailerInForce(const tPricingState& pricing, char type) {
  return pricing.Trailer.Found[TrailerFoundIndex(type)] != 0;
}
bool FaceChangeFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[30] != 0; }
bool CededTotalFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[19] != 0; }
bool RebuildFlag(const tPolicyInHand& p) { return p.ChangeFlags.Flags[34] != 0; }
// Without a rider in hand a static empty record is returned, so callers can read fields without a
// null check. It is const and shared, and the reference outlives the call.
const tRiderRecord& Cover(const tPolicyInHand& p) {
  static const tRiderRecord none;
  return p.Rider ? *p.Rider : none;
}
bool IsBase(const tPolicyInHand& p) { return p.Rider && IsBaseRider(p.Rider); }
// Gives 0 without a rider, so a test for rider number 0 also holds when no rider is in hand, while
// IsBase is false in that case.
uint8_t RiderNo(const tPolicyInHand& p) { return p.Rider ? p.Rider->RiderNumber : 0; }

// The text naming the value is made only for a value that does not fit:
// every cession converts several.
int32_t RoundedAtRisk(double x, const char* what) {
  // The bounds leave room for the rounding: 2147483647.4 still rounds to the largest 32-bit value,
  // while 2147483647.5 would round half-even to 2147483648 and goes to ToInt32 instead. A NaN
  // fails both comparisons and takes that way too.
  if (x > -2147483648.5 && x < 2147483647.5) return static_cast<int32_t>(RoundHalfEven(x));
  return ToInt32(x, std::string("Amount at risk: ") + what);
}
int32_t Checked(int64_t x, const char* what) {
  using tLimits = std::numeric_limits<int32_t>;
  // Sums are built in 64 bits and brought back through here, so an overflow is met at the step
  // that caused it and not as a wrapped total later.
  if (x >= tLimits::min() && x <= tLimits::max()) return static_cast<int32_t>(x);
  return ToInt32(x, std::string("Amount at risk: ") + what);
}

// The cession's ceded amount for a coverage amount.
int32_t Ceded(const tREDecodedValues& cession, int32_t coverageAmount) {
  const std::optional<int32_t> c = CededAmount(cession, coverageAmount);
  if (!c) throw tEngineRangeError("Amount at risk: the ceded amount does not fit a 32-bit field");
  return *c;
}

// rounded(part / whole x by), the whole a face that may not be 0.
int32_t Prorate(int64_t part, int64_t whole, int64_t by, const char* what) {
  // The share is worked out before the multiplication, in floating point, and the result is
  // rounded once. For example, 250,000 of 1,000,000 by 800,000 gives 0.25 x 800,000 = 200,000. A
  // whole of 0 goes to Divide, which gets the text naming the value.
  const double share = whole != 0 ? static_cast<double>(part) / static_cast<double>(whole)
                                  : Divide(static_cast<double>(part), static_cast<double>(whole), what);
  return RoundedAtRisk(share * static_cast<double>(by), what);
}

std::string ReinsurerOf(const tCededPointerRecord& node) { return std::string{node.TreatyKey[5], node.TreatyKey[6]}; }
std::string PointerKey(const tCededPointerRecord& node) {
  return std::string(node.TreatyKey.begin(), node.TreatyKey.end());
}

// The cession's node in the participation list: the first with the same
// participation code, treaty key and treaty name (and rider number when
// asked for).
// The two texts cut or blank-padded to `n` characters are the same (Fit of
// each compared, with no text made).
bool SameFitted(std::string_view a, std::string_view b, size_t n) {
  // A position past the end of either text counts as a blank, so "AB" equals "AB  " for n = 4, and
  // characters from position n on do not matter.
  for (size_t i = 0; i < n; ++i)
    if ((i < a.size() ? a[i] : ' ') != (i < b.size() ? b[i] : ' ')) return false;
  return true;
}

// The treaty name compared is the one in a.RiskTreaty, not one from the cession, so the terms of
// the treaty in hand must be loaded before any search of the participation list.
bool SameCession(const tPolicyInHand& p, const tAllocationState& a, const tRPRecord& rp, bool byRider) {
  tREDecodedValues& c = WorkingCession();
  return (!byRider || rp.Rider == RiderNo(p)) && SameFitted(rp.Participation, REReinsurer(c), 2) &&
         SameFitted(rp.TreatyKey, c.TreatyKey, 9) && SameFitted(rp.TreatyName, a.RiskTreaty.Name, 10);
}
tRPRecord* FindCessionRP(const tPolicyInHand& p, const tAllocationState& a, bool byRider) {
  for (tRPRecord* rp = p.RP0; rp; rp = rp->Next)
    if (SameCession(p, a, *rp, byRider)) return rp;
  return nullptr;
}

std::string AtRiskAmount(int64_t n) { return FormatPictureText("Z,ZZZ,ZZZ", static_cast<double>(n)); }

tMessageRecord CessionRecord(const tPolicyInHand& p) {
  tMessageRecord r = MessageRecordOf(p.Rider);
  r.Key = RE.Working.KeyText.substr(0, std::min<size_t>(RE.Working.KeyText.size(), 10));
  return r;
}

// An installed writer takes the place of the direct save; it is not called in addition to it.
// RewriteCession follows the same rule for the cession.
void SaveRI(const tAllocationState& a) {
  if (a.RiskWriters.SaveCoverage) a.RiskWriters.SaveCoverage();
  else SaveIteratorRI();
}

bool IsCode(const std::string& code, std::initializer_list<txlayout::tCodeLiteral> codes) {
  for (const txlayout::tCodeLiteral c : codes)
    if (code == c) return true;
  return false;
}

int32_t AmountAtRiskInner(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount,
                          bool keep);

}  // namespace

void RewriteCession(const tAllocationState& a) {
  if (a.RiskWriters.RewriteCession) a.RiskWriters.RewriteCession();
  else RE.EncodeRecord(false);
}

void ResetRiskWriters(tAllocationState& a) { a.RiskWriters = tRiskWriters{}; }

// A null treaty gives the default terms. The name is padded to 10 characters, the width at which
// SameCession compares it.
tRiskTreatyTerms RiskTreatyTermsOf(const tTreatyImage* treaty) {
  tRiskTreatyTerms t;
  if (!treaty) return t;
  t.Method = treaty->Byte(kTYImageRiskMethod);
  t.RetentionKind = treaty->Byte(kTYImageRetentionKind);
  t.RecomputeLetter = static_cast<char>(treaty->Byte(kTYImageRecomputeLetter));
  t.Name = Fit(treaty->Name(), 10);
  return t;
}

// ---- Band reductions ------------------------------------------------------------------

void ComputeRiskOffsets(tPolicyInHand& p, int32_t target) {
  // Cleared before any early return, so ReduceTopDown works the bands out once and later cessions
  // read the reduced bands until the flag is set again.
  p.OffsetsPending = 0;
  if (!p.AR) return;
  // With nothing at risk no treaty may keep an amount, so all bands become 0.
  if (target <= 0) {
    for (tCededPointerRecord* n = p.AR; n; n = n->Next)
      for (int b = 0; b < 5; ++b) n->BandAmount[b] = 0;
    return;
  }
  // Finds the band in which the running total over all nodes reaches the target. The bands below
  // it stay whole, that band is cut by a common factor and the bands above it are emptied.
  int64_t running = 0;
  int64_t bandTotal = 0;
  int last = 0;  // index of the last band added
  for (int b = 0; b < 5; ++b) {
    bandTotal = 0;
    for (const tCededPointerRecord* n = p.AR; n; n = n->Next) bandTotal += n->BandAmount[b];
    running = Checked(running + bandTotal, "the running band total");
    last = b;
    if (running >= target) break;
  }
  // Every band together below the target: nothing is taken off (a factor
  // above 1 would cede more than was placed).
  if (running < target) return;
  // With band totals 100, 300 and 200 and a target of 250, the running total reaches 400 in the
  // second band: f = 1 - 150 / 300 = 0.5, so that band keeps 150, the third becomes 0 and 250
  // remain. Each node is rounded by itself, so the sum can differ slightly from the target.
  const double f =
      bandTotal == 0 ? 0.0 : 1.0 - static_cast<double>(running - target) / static_cast<double>(bandTotal);
  for (tCededPointerRecord* n = p.AR; n; n = n->Next) {
    n->BandAmount[last] = RoundedAtRisk(static_cast<double>(n->BandAmount[last]) * f, "a reduced band");
    for (int b = last + 1; b < 5; ++b) n->BandAmount[b] = 0;
  }
}

// The company keeps its bands up to the rider's amount at risk, and the other nodes are cut to
// what lies above that. A negative amount at risk counts as 0.
void ComputeRiskOffsets_CR(tPolicyInHand& p) {
  p.OffsetsPending = 0;
  if (!p.AR) return;
  const std::string company = Fit(CompanySetUp.CedingCompanyCode, 2);
  const int64_t atRisk = std::max<int32_t>(Cover(p).AmtAtRisk, 0);
  int64_t ceded = 0, retained = 0;
  for (tCededPointerRecord* n = p.AR; n; n = n->Next) n->Total = 0;
  // The bands are the outer loop so that the company's lower bands, over all its nodes, use up the
  // amount at risk before its higher ones. Turning the loops round would let one node's high band
  // displace another node's low band.
  for (int b = 0; b < 5; ++b) {
    for (tCededPointerRecord* n = p.AR; n; n = n->Next) {
      int32_t& band = n->BandAmount[b];
      if (ReinsurerOf(*n) != company) {
        ceded = Checked(ceded + band, "the ceded band total");
      } else {
        // The band that would pass the amount at risk is trimmed to the rest, so retained does not
        // exceed atRisk and the excess below is not negative. The trimmed value is what goes into
        // the node's Total.
        if (retained + band > atRisk) band = static_cast<int32_t>(std::max<int64_t>(atRisk - retained, 0));
        retained += band;
      }
      n->Total = Checked(static_cast<int64_t>(n->Total) + band, "a treaty's band total");
    }
  }
  // The excess is what must stay ceded; f is the part of the ceded total to take off. With 500 at
  // risk, 300 retained and 400 ceded, the excess is 200 and f = (400 - 200) / 400 = 0.5.
  const int64_t excess = atRisk - retained;
  double f = ceded == 0 ? 0.0 : static_cast<double>(ceded - excess) / static_cast<double>(ceded);
  f = std::clamp(f, 0.0, 1.0);  // the reinsurers never gain, never lose more than they hold
  for (tCededPointerRecord* n = p.AR; n; n = n->Next) {
    if (ReinsurerOf(*n) == company) continue;
    int64_t reduction = RoundedAtRisk(static_cast<double>(n->Total) * f, "a treaty's reduction");
    // The reduction is taken from the highest band downwards. With 100 in band 0, 50 in band 1 and
    // a reduction of 70, band 1 gives 50 and band 0 gives 20. A band at or below 0 gives nothing,
    // and Total keeps the amount from before the reduction.
    for (int b = 4; b >= 0 && reduction > 0; --b) {
      const int64_t take = std::clamp<int64_t>(reduction, 0, std::max<int32_t>(n->BandAmount[b], 0));
      n->BandAmount[b] = static_cast<int32_t>(n->BandAmount[b] - take);
      reduction -= take;
    }
  }
}

// The first call while OffsetsPending is set reduces the bands of the whole list, for all treaties
// at once; each call then adds up the bands of the first node with the cession's treaty key. A
// cession whose treaty is not on the list gets 0.
int32_t ReduceTopDown(tPolicyInHand& p, tAllocationState& a) {
  if (p.OffsetsPending) {
    if (a.RiskTreaty.RetentionKind == 1)
      ComputeRiskOffsets_CR(p);
    else
      ComputeRiskOffsets(p, Cover(p).AmtAtRisk);
  }
  const std::string key = RETreatyKey(WorkingCession());
  for (const tCededPointerRecord* n = p.AR; n; n = n->Next)
    if (PointerKey(*n) == key) {
      int64_t sum = 0;
      for (int b = 0; b < 5; ++b) sum += n->BandAmount[b];
      return Checked(sum, "the treaty's bands");
    }
  return 0;
}

// ---- Constant retention ------------------------------------------------------------------

int RetentionLayerOfCode(const std::string& reinsurer) {
  const std::string code = Fit(reinsurer, 2);
  const std::string company = Fit(CompanySetUp.CedingCompanyCode, 2);
  const std::string list = company + ";" + CompanySetUp.AdditionalCedingCompanies;
  // The tests run from weakest to strongest and the last that holds wins: 1 outside the list, 2 an
  // additional ceding company, 3 the company itself. The search is by substring, so 0 is left for
  // a code that matches the joined list only across its first separator; ConstantRetention returns
  // 0 for it.
  int layer = 0;
  if (list.find(code) == std::string::npos) layer = 1;
  if (CompanySetUp.AdditionalCedingCompanies.find(code) != std::string::npos) layer = 2;
  if (code == company) layer = 3;
  return layer;
}

int32_t ConstantRetention(const tPolicyInHand& p, const tAllocationState& a) {
  tREDecodedValues& cession = WorkingCession();
  tRIDecodedValues& coverage = Coverage();
  const tStatusRecord& status = cession.Status;
  tRINode* base = RI.Head;
  // A waiver coverage takes its amount from the coverage at the head of the list instead of
  // computing one. Cessions are paired by number, the first not below the working cession's, which
  // is why both coverages must have the same number of cessions. If none qualifies, the
  // computation below goes on.
  if (IsBase(p) && Cover(p).WaiverCharacter == 'W' && a.RiskInputs.WaiverOption &&
      (!StatusCheck.IsRecaptureCode(a.RiskTrxCode, status) || !Reversal()) && base &&
      RICessionCount(coverage) == RICessionCount(base->Values)) {
    for (tRENode* n = base->Cessions; n; n = n->Next)
      if (n->Values.Key.CessionNumber >= cession.Key.CessionNumber) return REAmountAtRisk(n->Values);
  }
  const std::string company = Fit(CompanySetUp.CedingCompanyCode, 2);
  const std::string list = company + ";" + CompanySetUp.AdditionalCedingCompanies;
  const int32_t face = RIFace(coverage);
  // The index is the result of RetentionLayerOfCode less 1: outside companies, additional ceding
  // companies, the company. The two must stay in step, because the factor is picked by that code
  // at the end.
  std::array<int64_t, 3> layer{};
  for (const tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next) {
    const int32_t amount = Ceded(n->Values, face);
    const std::string code = Fit(n->Values.CedingCompanyCode, 2);
    const size_t i = IsOutsideCedingList(n->Values, list) ? 0 : code != company ? 1 : 2;
    layer[i] = Checked(layer[i] + amount, "a retention layer");
  }
  // A negative offset takes nothing off.
  int64_t remaining = IsBase(p) ? std::max<int32_t>(a.RiskOffsetAmount, 0) : 0;
  std::array<double, 3> factor{1.0, 1.0, 1.0};
  // The offset uses up the outside layer first, then the additional companies, and the company's
  // own retention last. With layers 300, 0 and 200 and an offset of 350, the factors are 0, 1 and
  // 1 - 50 / 200 = 0.75. For a coverage other than the base nothing is taken off and the factors
  // stay 1.
  for (size_t i = 0; i < 3; ++i) {
    const int64_t q = std::min(layer[i], remaining);
    factor[i] = layer[i] == 0 ? 1.0 : 1.0 - static_cast<double>(q) / static_cast<double>(layer[i]);
    remaining -= q;
  }
  // The layers are measured at the coverage record's face, but the cession's own amount is taken
  // at the face of the current transaction.
  const int32_t ceded = Ceded(cession, p.CurrentTrx.Face);
  const int own = RetentionLayerOfCode(REReinsurer(cession));
  if (own == 0) return 0;
  return RoundedAtRisk(static_cast<double>(ceded) * factor[own - 1], "the constant-retention amount");
}

// ---- Methods ----------------------------------------------------------------------------------

int32_t MethodZero(const tPolicyInHand& p, const tAllocationState& a, const tPricingState& pricing, int32_t amount,
                   bool keep) {
  tREDecodedValues& cession = WorkingCession();
  tRIDecodedValues& coverage = Coverage();
  const bool reversal = Reversal();
  // A reversal works from the coverage record, other transactions from the rider; with an 'A'
  // trailer in force the amount at risk comes from the rider even in a reversal, while the face
  // still comes from the record.
  const int32_t c = reversal && !TrailerInForce(pricing, 'A') ? RIAmountAtRisk(coverage) : Cover(p).AmtAtRisk;
  const int32_t d = reversal ? RIFace(coverage) : Cover(p).Face;
  // The cession's share of the face is applied to the amount at risk: 250,000 ceded of a face of
  // 1,000,000 with 800,000 at risk gives 200,000. A face of 0 or less has no share, so the
  // record's whole amount at risk is used.
  int32_t result = d <= 0 ? RIAmountAtRisk(coverage) : Prorate(Ceded(cession, d), d, c, "pro rata");
  const bool reinstatement = a.RiskTrxCode == "RS"_code && a.RiskInputs.ExtractReduction == 0 &&
                             !TrailerInForce(pricing, 'A') && !a.RiskInputs.ReinstatementOption;
  // A cession paid beyond the processing date keeps its stored amount unless the face changed, the
  // policy is not in force or the caller passed keep. The reinstatement case above likewise falls
  // back on the stored amount.
  const bool paidAhead = REPaidTo(cession) > ProcessingDate && !FaceChangeFlag(p) && !keep && !p.PolicyState.NotInforce;
  if (reinstatement || paidAhead) result = REAmountAtRisk(cession);
  // This changes the working cession in memory; writing the record is left to the caller.
  REAmountAtRisk(cession) = result;
  if (TraceObject.IsEnabled) {
    const tMessageRecord record = MessageRecordOf(p.Rider);
    TraceObject.WriteLine('T', 1, 20301, 0,
                          Fit(REReinsurer(cession), 2) + " " + a.RiskTrxCode + " " + AtRiskAmount(result) +
                              " CededAmount:" + AtRiskAmount(amount) + " RI:" + AtRiskAmount(RIFace(coverage)) +
                              " Rider^.AmtAtRisk:" + AtRiskAmount(Cover(p).AmtAtRisk),
                          p.Rider ? &record : nullptr);
  }
  return result;
}

namespace {

// Works the amount out by the treaty's method, with a.RiskTreaty and a.RiskTrxCode already loaded
// by the caller. The match in the participation list, made with the rider number, only decides
// whether the rule is compared; the rule itself is read from the list's head.
int32_t AmountAtRiskInner(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount,
                          bool keep) {
  tREDecodedValues& cession = WorkingCession();
  if (FindCessionRP(p, a, true) && p.RP0 && a.RiskTreaty.Method != p.RP0->TreatyRule) {
    // The replaced method stays in the shared terms, so a further pass within the same
    // CurrentValue call uses it too. The message is left out for a cession without a treaty key.
    a.RiskTreaty.Method = p.RP0->TreatyRule;
    if (RETreatyKey(cession) != kNoTreatyKey) {
      const tMessageRecord record = CessionRecord(p);
      ErrorObject.WriteLine('E', 2, 114, 0,
                            Fit(REReinsurer(cession), 2) + ":" + RETreatyKey(cession) + "<>" +
                                Fit(p.RP0->TreatyKey, 9) + " dur:" + FormatPictureText("ZZ", p.CurrentTrx.PolicyYear),
                            &record);
    }
  }
  // Methods 1 and 2 use the reduced bands whenever the AR list exists and compute from the
  // coverage's cessions or its ratio otherwise. A method not listed here gives 0.
  switch (a.RiskTreaty.Method) {
    case 0:
      return MethodZero(p, a, pricing, amount, keep);
    case 1:
      return p.AR ? ReduceTopDown(p, a) : ConstantRetention(p, a);
    case 2: {
      if (p.AR) return ReduceTopDown(p, a);
      tRIDecodedValues& coverage = Coverage();
      return Prorate(RIAmountAtRisk(coverage), RIFace(coverage), Ceded(cession, RIFace(coverage)), "the coverage's ratio");
    }
    default: return 0;
  }
}

}  // namespace

// Loads the terms anew from TreatyInHand, so a method replaced in an earlier call does not carry
// over. The transaction code is the policy's, where CurrentValue takes the caller's.
int32_t AmountAtRisk(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount, bool keep) {
  a.RiskTreaty = RiskTreatyTermsOf(p.TreatyInHand);
  a.RiskTrxCode = Fit(p.CurrentTrxCode, 2);
  return AmountAtRiskInner(p, a, pricing, amount, keep);
}

int32_t RecomputeByKind(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount) {
  tRIDecodedValues& coverage = Coverage();
  // With an unchanged face and none of the face bits set there is nothing to recompute, and the
  // caller's amount is returned as it came.
  if (RIFace(coverage) == Cover(p).Face && !FaceBits()) return amount;
  int32_t result = amount;
  switch (a.RiskTreaty.RetentionKind) {
    case 0:
      result = MethodZero(p, a, pricing, amount, false);
      break;
    case 1:
      if (!MaskBit(5) && !MaskBit(23))
        result = p.AR ? ReduceTopDown(p, a) : AmountAtRiskInner(p, a, pricing, amount, false);
      else
        result = MethodZero(p, a, pricing, amount, false);
      break;
    case 2:
      result = p.AR ? ReduceTopDown(p, a)
                    : Prorate(RIAmountAtRisk(coverage), RIFace(coverage), amount, "the coverage's ratio");
      break;
    default: break;
  }
  return AmountAtRiskInner(p, a, pricing, result, false);
}

// Tells CurrentValue whether the change has to be measured against the prior amount. A change mask
// by itself is not enough: the transaction must be effective, the cession must be paid exactly to
// the change date outside a reversal, or bit 2 must be set.
bool NeedsPriorCeded(const tPolicyInHand& p) {
  const bool effective = p.TrxSwitches[2] != 0;
  if (p.PolicyState.InsidePremiumStretch && !FaceBits() && !MaskBit(22)) return true;
  if (CededTotalFlag(p)) return true;
  if (effective && FaceBits()) return true;
  if (ChangeMask != 0 && (effective || (REPaidTo(WorkingCession()) == p.ChangeDate && !Reversal()) || MaskBit(2)))
    return true;
  return FaceBits() && p.ChangeDate == p.PolicyState.PolicyDate;
}

// ---- The amount of a transaction ------------------------------------------------------------

int32_t CurrentValue(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, const tSelectionState& s,
                     int32_t amount,
                     const std::string& code) {
  // The terms come first because later steps depend on them: the list searches compare the treaty
  // name, and the methods read the rule and the retention kind.
  a.RiskTreaty = RiskTreatyTermsOf(p.TreatyInHand);
  a.RiskTrxCode = Fit(code, 2);
  tREDecodedValues& cession = WorkingCession();
  tRIDecodedValues& coverage = Coverage();
  const bool reversal = Reversal();
  const bool aarTrailer = TrailerInForce(pricing, 'A');
  const bool cashTrailer = TrailerInForce(pricing, 'C');
  const bool faceBits = FaceBits();
  const bool isBase = IsBase(p);
  const int sign = reversal ? -1 : 1;

  // 1. The offset amount; no change yet.
  a.RiskOffsetAmount = aarTrailer
                           ? Checked(static_cast<int64_t>(RIFace(coverage)) - Cover(p).AmtAtRisk, "the offset amount")
                           : a.RiskInputs.ExtractReduction;
  // A recomputed amount that passes neither step 5 nor step 6 is returned with this 0. The offset
  // above must also be set before step 4, since ConstantRetention reads it.
  p.TrxAdjustment = 0;

  // 2. A new or changed coverage brings its amount at risk into the RI.
  if ((IsCode(a.RiskTrxCode, {"NB"_code, "ON"_code, "SP"_code}) || p.PolicyState.InsidePremiumStretch || faceBits) &&
      !reversal && !p.RenewalFlag && ProcessingDate >= REPaidTo(cession)) {
    // This has to precede step 3, which compares the record's amount at risk with its face to
    // decide whether the stored value holds.
    RIAmountAtRisk(coverage) = Cover(p).AmtAtRisk;
    SaveRI(a);
  }

  // 3. The stored value.
  const bool notedPaidTo = reversal && p.PolicyState.REPaidToDate == REPaidTo(cession);
  const bool noReduction = a.RiskInputs.ExtractReduction == 0;
  // Without face bits the base coverage takes the stored way at once. A rider does so if no
  // reduction or 'A' trailer applies and its amount at risk is not positive or exceeds its face: a
  // face of 100,000 with 120,000 at risk qualifies, with 80,000 it does not. The remaining
  // alternatives apply to either.
  const bool stored = (!faceBits && (isBase || (noReduction && !aarTrailer)) &&
                       (RIFace(coverage) < RIAmountAtRisk(coverage) || RIAmountAtRisk(coverage) <= 0 || isBase)) ||
                      (a.RiskTrxCode == "PD"_code && REPaidTo(cession) == p.PolicyState.PolicyDate) ||
                      (!aarTrailer && reversal && !p.PolicyState.PlanComparison) ||
                      (a.RiskTrxCode == "NF"_code && p.TrxSwitches[2] && !p.OriginalREList) || p.RenewalFlag ||
                      notedPaidTo;
  if (stored) {
    // The base coverage, or a reversal at the noted paid-to date, returns the amount held on the
    // cession; other coverages cede from the record's face. A trailer then replaces that by the
    // cession's share of the rider's amount at risk, except at the noted paid-to date.
    int32_t result = isBase || notedPaidTo ? REAmountAtRisk(cession) : Ceded(cession, RIFace(coverage));
    if ((aarTrailer || cashTrailer) && !notedPaidTo)
      result = Prorate(Ceded(cession, RIFace(coverage)), RIFace(coverage), Cover(p).AmtAtRisk, "the trailer amount");
    // Against 180,000 last reported, a result of 200,000 is a change of +20,000, or -20,000 in a
    // reversal.
    int64_t change = (static_cast<int64_t>(result) - LastReported(cession)) * sign;
    // Here the whole amount is the change, not the difference, and its sign follows the
    // transaction's first amount instead of the reversal sign.
    if (a.RiskTrxCode == "OF"_code && reversal && RebuildFlag(p) && p.SameDateReversal) {
      const int64_t size = std::abs(static_cast<int64_t>(result));
      change = p.CurrentTrx.Amount1 < 0 ? -size : size;
    }
    p.TrxAdjustment = Checked(change, "the change in amount at risk");
    // Returning here skips the later steps, so the cession is not rewritten on the stored way.
    return result;
  }

  // 4. Recompute.
  int32_t result = REAmountAtRisk(cession);
  // The starting amount is the cession's own, replaced by the ceded share of the face if it is
  // held as a ratio, and by the caller's amount for code RS. A rider without face bits keeps this
  // start; the others go through the treaty's method.
  if (cession.RatioSwitch) result = Ceded(cession, RIFace(coverage));
  if (a.RiskTrxCode == "RS"_code) result = amount;
  const bool riderOnly = RiderNo(p) != 0 && !isBase;
  if (!(riderOnly && !faceBits))
    result = faceBits ? RecomputeByKind(p, a, pricing, result) : AmountAtRiskInner(p, a, pricing, result, false);
  // The trailer overrides the computed amount for two parties: the reinsurer of the company setup
  // gets the trailer's amount, and the ceding company gets its share of the rider's amount at risk
  // if a setup reinsurer is named. Others keep the computed result.
  if (aarTrailer) {
    const std::string reinsurer = Fit(REReinsurer(cession), 2);
    const std::string setUpReinsurer = Fit(CompanySetUp.ReinsurerCode, 2);
    if (reinsurer == setUpReinsurer) {
      result = a.RiskInputs.TrailerAmountAtRisk;
    } else if (reinsurer == Fit(CompanySetUp.CedingCompanyCode, 2) && setUpReinsurer != "  ") {
      const int32_t ceded = Ceded(cession, RIFace(coverage));
      result = ceded == 0 ? 0 : Prorate(ceded, RIFace(coverage), Cover(p).AmtAtRisk, "the retained trailer amount");
    }
  }
  if (a.RiskTreaty.RecomputeLetter == 'Y' && (result != amount || Cover(p).Face == 0)) {
    REAmountAtRisk(cession) = result;
    RewriteCession(a);
    SaveRI(a);
  }

  // 5. The change against the prior amount.
  if (NeedsPriorCeded(p) || RebuildFlag(p) || FaceChangeFlag(p)) {
    // The prior amount starts as the last reported one and can be replaced several times below.
    // The order matters: the reversal mark and the double entry are tested last and so override
    // what GetPriorCeded returned.
    int32_t prior = LastReported(cession);
    const tRPRecord* rp = FindCessionRP(p, a, false);
    // State is read as a signed byte, so a value of 128 or more counts as negative and fails the
    // comparison with the rider number.
    if (rp && isBase && static_cast<int8_t>(rp->State) >= static_cast<int>(RiderNo(p)) && a.RiskTrxCode == "IC"_code &&
        p.TrxSwitches[2] && rp->Count >= rp->CessionCount) {
      prior = 0;
    } else if (p.OriginalREList) {
      // A new cession has no earlier amount, so GetPriorCeded is handed 0 instead of the last
      // reported value.
      if (RE.Working.New) prior = 0;
      prior = a.OriginalRE.GetPriorCeded(p, s, RiderNo(p), prior);
      if (TraceObject.IsEnabled)
        TraceObject.WriteLine('T', 1, 20300, 0,
                              Fit(REReinsurer(cession), 2) + Fit(a.RiskTreaty.Name, 10) + " " + a.RiskTrxCode +
                                  " PriorCeded:" + AtRiskAmount(prior),
                              nullptr);
    }
    // The mark works once: it is erased here, so the next transaction of this cession is measured
    // against its prior amount again. Codes RL and FO use the mark up but keep the prior. For a
    // policy not in force the mark stays.
    auto mark = std::find(p.ReversedToIssue.begin(), p.ReversedToIssue.end(), RE.Current);
    if (RE.Current && mark != p.ReversedToIssue.end() && !p.PolicyState.NotInforce) {
      if (!IsCode(a.RiskTrxCode, {"RL"_code, "FO"_code})) prior = 0;
      p.ReversedToIssue.erase(mark);
    }
    // Two or more entries for the same cession and rider make the full result count as the change:
    // 200,000 instead of 20,000 over a prior of 180,000.
    int twice = 0;
    for (const tRPRecord* n = p.RP0; n; n = n->Next)
      if (SameCession(p, a, *n, true)) ++twice;
    if (twice >= 2) prior = 0;
    p.TrxAdjustment = Checked((static_cast<int64_t>(result) - prior) * sign, "the change in amount at risk");
    REAmountAtRisk(cession) = result;
    // A rider's cession becomes a fixed amount. If the ratio switch stayed on, the next call would
    // derive the amount from the face again and lose this result.
    if (!RiderIsEmpty(p.Rider) && !isBase) {
      cession.RatioSwitch = 0;
      cession.CededRatio = 0;
      cession.CededAmount = result;
    }
    RewriteCession(a);
    if (p.TrxAdjustment != 0 && a.RiskInputs.InforceExtractStatus) p.PolicyState.MorePremiumPieces = 1;
  }

  // 6.
  if (a.RiskTrxCode == "RS"_code && REPaidTo(cession) == p.ChangeDate) p.TrxAdjustment = result;

  // 7.
  if ((IsCode(a.RiskTrxCode, {"NB"_code, "CA"_code, "RS"_code, "PC"_code}) || p.PolicyState.InsidePremiumStretch ||
       faceBits) &&
      RiderNo(p) == 0) {
    // Reached for rider number 0, which includes having no rider in hand. The record may already
    // have been rewritten in step 4 or 5; this also covers the runs in which neither applied.
    REAmountAtRisk(cession) = result;
    RewriteCession(a);
    if (a.RiskTrxCode == "PC"_code) p.TrxSwitches[1] = 1;
  }
  return result;
}
