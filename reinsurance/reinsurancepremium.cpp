/*
 * Prices one cession of the coverage in hand, turning an amount, rate tables and a rating into
 * premium, substandard extra, flat extras and policy fee. GetReinsurancePremiums resets the shared
 * tPricingState, GetRates picks the treaty band and loads CurrentRates and SubstandardRates, and
 * ReinsuranceCalculations then fills CoveragePremium from them. MergedSpec is a working slot that
 * the band lookups read, so a band's table must be merged into it just before its rates are
 * fetched. Ratings are in thousandths: 1000 adds nothing and 1500 adds half the rate. A policy
 * error level above 2 stops the pricing between these steps.
 */
#include "reinsurance/reinsurancepremium.h"

#include <algorithm>
#include <cmath>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/policydates.h"
#include "files/referenceglobals.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailervalue.h"

namespace {

// Flat extras are charged per unit of the base policy, even when a rider is in hand; the unit of
// the coverage in hand serves only when there is no base policy.
double BaseUnitAmount(const tPolicyInHand& inHand) {
  return inHand.BasePolicy ? inHand.BasePolicy->UnitAmount : UnitAmount(inHand);
}

// a / b as Divide gives it; the text naming the division is made only for
// a divisor that fails it (every cession divides by its unit amount).
template <class tWhat>
double DivideNamed(double a, double b, const tWhat& what) {
  if (b != 0 && std::isfinite(b)) return a / b;
  return Divide(a, b, what());
}

std::string PlanCodeText(const tPolicyInHand& inHand) { return inHand.Rider ? inHand.Rider->PlanCode : ""; }

// A rating of the cession's own replaces the coverage's rating altogether; the two are not
// combined.
int16_t RatingOfCession(const tPricingState& pricing) {
  return pricing.RateCoverage.OwnRating ? pricing.RateCoverage.OwnRatingValue : pricing.RateCoverage.Rating;
}


// The request keeps the addresses of `source` and `keyOut`, so both must outlive it. It takes its
// table from MergedSpec, which the caller has to merge first.
tPremTableRequest ScaleRequest(const tPricingState& pricing, uint8_t& source, std::string& keyOut, bool setSource,
                               int age, int policyYear, int band) {
  tPremTableRequest q;
  q.Description = "YRT Rate Scale";
  q.RateRef = pricing.MergedSpec;
  q.Band = band;
  q.SetSource = setSource;
  q.SourceCode = 2;
  q.Source = &source;
  q.KeyOut = &keyOut;
  q.MinimumAge = pricing.TreatyPremium.MinimumAge;
  // Durations count from 0, so policy year 1 asks for duration 0.
  q.Duration = policyYear - 1;
  // The age is clamped before the cast because a byte would wrap: 256 would otherwise become age
  // 0.
  q.Age = static_cast<uint8_t>(std::clamp(age, 0, 255));
  return q;
}

}  // namespace

// Basis 'F' forces the face amount, 'P' leaves the choice to the premium plan, and any other code
// means the amount at risk.
bool PremiumOnFace(const tPricingState& pricing) {
  return pricing.TreatyPremium.PremiumBasis == 'F' ||
         (pricing.TreatyPremium.PremiumBasis == 'P' && pricing.PremiumPlan.PremiumOnFace);
}

int32_t PremiumBasisAmount(const tPricingState& pricing) {
  return PremiumOnFace(pricing) ? pricing.RateCoverage.TrxFace : pricing.RateCoverage.TrxAmountAtRisk;
}

// The code in the premium trailer decides whether the extract's premium replaces the calculated
// one. Without a coverage in hand there is no override.
bool PremiumOverrideApplies(const tPolicyInHand& inHand) {
  return inHand.Rider && RPFlagForCode(inHand.Rider->TrailerAmounts[kPremiumTrailer]) != 0;
}
// Tested apart from the premium override, since either can apply without the other;
// ExtraPremiumFromRating handles a premium override that comes without an extra one.
bool ExtraPremiumOverrideApplies(const tPolicyInHand& inHand) {
  return inHand.Rider && RPFlagForCode(inHand.Rider->TrailerAmounts[kExtraPremiumTrailer]) != 0;
}

void GetReinsurancePremiums(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear) {
  ShowProcedureName("PR GetReinsurancePremiums");
  // These resets come first because GetRates may be skipped or return early. The calculations then
  // run on the direct rates, with no treaty tables flagged and a valid band number.
  pricing.CurrentRates = pricing.DirectRates;
  pricing.TreatyTableFlags = {false, false};
  pricing.BandNumber = 1;
  const int32_t amount = PremiumBasisAmount(pricing);
  // The base coverage, coverages of an insured other than number 0 and, if the option is set, the
  // remaining riders take treaty rates. Other coverages stay on the direct rates copied above.
  if (IsBaseCoverage(inHand) || pricing.PremiumOptions.RiderRates || (inHand.Rider && inHand.Rider->InsuredNumber != 0))
    GetRates(inHand, pricing, age, policyYear, amount);
  if (inHand.PolicyErrorLevel <= 2) ReinsuranceCalculations(inHand, pricing, age, policyYear, amount);
}

void TreatyRatesFromPR(tPricingState& pricing) {
  // The first band's standard key alone finds the PR block, and the block then replaces the limits
  // and tables of all five bands, including the entry the key came from.
  const std::string key = pricing.TreatyPremium.Bands[0].Standard.KeyText();
  if (PR.FindCurrentRates(key, pricing.RateCoverage.RateDate, pricing.RateCoverage.PolicyDate)) {
    const tPRBlock& block = PR.RateBlock;
    if (TraceObject.IsEnabled)
      EngineTrace(20007, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + " TY:" + pricing.RateCoverage.TreatyKey +
                      " PR:" + PRBlockKey(block) + " " + std::to_string(PRBlockEffectiveDate(block)));
    for (size_t b = 0; b < 5; ++b) {
      // Each band takes 26 bytes: a 4-byte lower limit, then 11 characters for the standard table
      // and 11 for the substandard one. The second band (b = 1) thus starts at kPRBlockBands + 26,
      // with its tables at +30 and +41.
      const size_t at = kPRBlockBands + 26 * b;
      tTreatyBand& band = pricing.TreatyPremium.Bands[b];
      band.LowerLimit = PRBlockInt32(block, at);
      band.Standard = tRateSpec::FromText(std::string(reinterpret_cast<const char*>(block.data() + at + 4), 11));
      band.Substandard = tRateSpec::FromText(std::string(reinterpret_cast<const char*>(block.data() + at + 15), 11));
    }
  } else {
    EngineMessage('E', 3, 130, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey, kMessageTraced);
  }
}

void GetRates(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear, int32_t amount) {
  ShowProcedureName("PR GetRates");
  if (OverrideValuesUnset()) return;
  PremiumPeriods(inHand, pricing, pricing.PremiumPlan, age, policyYear, true);
  pricing.TreatyTableFlags = {false, false};
  auto& bands = pricing.TreatyPremium.Bands;
  // Kind 'E' means the bands are held in the PR file. They must be loaded before the merges below,
  // which read the first band.
  if (bands[0].Standard.Kind == 'E') TreatyRatesFromPR(pricing);
  // The first band's tables merged once: a cession of the first band
  // prices on them as they are (nothing the merge reads changes between).
  tRateSpec firstStandard;
  tRateSpec firstSubstandard;
  MergeRateSpec(inHand, pricing, bands[0].Standard, firstStandard);
  // The flags follow the first band only. If neither of its tables is filled, the function leaves
  // without choosing a band, and BandNumber stays as the caller set it.
  pricing.TreatyTableFlags[0] = !firstStandard.Blank();
  MergeRateSpec(inHand, pricing, bands[0].Substandard, firstSubstandard);
  pricing.TreatyTableFlags[1] = !firstSubstandard.Blank();
  if (!pricing.TreatyTableFlags[0] && !pricing.TreatyTableFlags[1]) return;
  // The amount that selects the band is separate from `amount`, which is the one priced. It is the
  // face unless the treaty's basis is 1 (ceded amount) or 2 (ceded to reinsurers).
  int32_t bandAmount = pricing.RateCoverage.Face;
  if (pricing.TreatyPremium.AmountBasis == 1) bandAmount = pricing.RateCoverage.CededAmount;
  if (pricing.TreatyPremium.AmountBasis == 2) bandAmount = pricing.RateCoverage.CededToReinsurers;
  pricing.BandNumber = 1;
  // BandNumber counts from 1, so used as an index it points at the next band. With limits 0,
  // 100,000, 500,000, 0, 0 and an amount of 250,000 it moves to 2 and stops, as 500,000 is not
  // reached. An amount equal to a limit belongs to the higher band, and a limit of 0 ends the
  // list.
  while (pricing.BandNumber < 5 && bands[static_cast<size_t>(pricing.BandNumber)].LowerLimit != 0 &&
         bandAmount >= bands[static_cast<size_t>(pricing.BandNumber)].LowerLimit)
    ++pricing.BandNumber;
  const tTreatyBand& band = bands[static_cast<size_t>(pricing.BandNumber - 1)];
  const bool premium = PremiumOverrideApplies(inHand);
  const bool extra = ExtraPremiumOverrideApplies(inHand);
  // A premium override makes the standard rates needless, except for a cession with its own rating
  // and no extra-premium override, which still has them loaded.
  if ((!premium || (pricing.RateCoverage.OwnRating && !extra)) && pricing.TreatyTableFlags[0]) {
    if (pricing.BandNumber == 1)
      pricing.MergedSpec = firstStandard;
    else
      MergeRateSpec(inHand, pricing, band.Standard, pricing.MergedSpec);
    GetBandRates(inHand, pricing, pricing.RateSources.Base, pricing.CurrentRates, age, policyYear, amount,
                 !band.Standard.Blank(), true);
  }
  // Either rating above 1000 is enough to load the substandard table, even where the cession's own
  // rating is the one later charged.
  const bool rated = pricing.RateCoverage.Rating > 1000 ||
                     (pricing.RateCoverage.OwnRating && pricing.RateCoverage.OwnRatingValue > 1000);
  if (inHand.PolicyErrorLevel <= 2 && pricing.TreatyTableFlags[1] && rated && !extra) {
    if (pricing.BandNumber == 1)
      pricing.MergedSpec = firstSubstandard;
    else
      MergeRateSpec(inHand, pricing, band.Substandard, pricing.MergedSpec);
    GetBandRates(inHand, pricing, pricing.RateSources.Table, pricing.SubstandardRates, age, policyYear, amount,
                 !band.Substandard.Blank(), false);
    // The multiple is applied to the loaded rates themselves. CalculateSubstandardPremium
    // therefore only tests whether it is 0 and does not multiply again.
    if (pricing.TreatyPremium.TableMultiple != 0)
      for (double& r : pricing.SubstandardRates.Rates) r *= pricing.TreatyPremium.TableMultiple;
  }
}

bool GetBandRates(tPolicyInHand& inHand, tPricingState& pricing, uint8_t& source, tRateBlock& rates, int age,
                  int policyYear, int32_t amount, bool setSource, bool standard) {
  std::string unused;  // no coverage in hand: the key goes nowhere
  // The table key is recorded on the coverage, in separate fields for standard and substandard
  // rates.
  std::string& keyOut =
      inHand.Rider ? (standard ? inHand.Rider->StandardRateKey : inHand.Rider->SubstandardRateKey) : unused;
  // Blended treaties price each slice of the amount at its own band's rate; the others price the
  // whole amount at the rate of the band chosen in GetRates.
  const bool found = pricing.TreatyPremium.BlendedBands
                         ? ReinsurancePremiumByBand(inHand, pricing, rates, keyOut, source, setSource, age, policyYear,
                                                    amount, standard)
                         : SingleBandRates(inHand, pricing, rates, keyOut, source, setSource, age, policyYear);
  if (found) source = 2;
  return false;
}

bool SingleBandRates(tPolicyInHand& inHand, tPricingState& pricing, tRateBlock& rates, std::string& keyOut,
                     uint8_t& source, bool setSource, int age, int policyYear) {
  tPremTableRequest q = ScaleRequest(pricing, source, keyOut, setSource, age, policyYear,
                                     pricing.PremiumOptions.BandDigit ? pricing.RateCoverage.Band : 1);
  bool missing = false;
  GetREPremRates(inHand, pricing, q, pricing.TreatyPremium.SetbackCode, rates, missing);
  // Written on success too, so a flag left by an earlier cession is cleared.
  inHand.PolicyErrorBlock.MissingTable[kMissingReinsurance] = missing ? 1 : 0;
  return !missing;
}

// Works out one average rate for the amount spread over the bands. With limits 0 and 100,000,
// rates 2.00 and 1.50 and an amount of 250,000, the sum is 100,000 * 2.00 + 150,000 * 1.50 =
// 425,000, and the stored rate is 1.70. Callers can then use it like a single-band rate.
bool ReinsurancePremiumByBand(tPolicyInHand& inHand, tPricingState& pricing, tRateBlock& rates, std::string& keyOut,
                              uint8_t& source, bool setSource, int age, int policyYear, int32_t amount, bool standard) {
  const auto& bands = pricing.TreatyPremium.Bands;
  bool found = true;
  double sum = 0;
  for (int b = 1; b <= 5 && found && bands[static_cast<size_t>(b - 1)].LowerLimit < amount; ++b) {
    const tTreatyBand& band = bands[static_cast<size_t>(b - 1)];
    // Each pass overwrites MergedSpec, so afterwards it holds the last band priced rather than the
    // one in BandNumber.
    MergeRateSpec(inHand, pricing, standard ? band.Standard : band.Substandard, pricing.MergedSpec);
    tPremTableRequest q = ScaleRequest(pricing, source, keyOut, setSource, age, policyYear, 1);
    bool missing = false;
    GetREPremRates(inHand, pricing, q, pricing.TreatyPremium.SetbackCode, rates, missing);
    inHand.PolicyErrorBlock.MissingTable[kMissingReinsurance] = missing ? 1 : 0;
    found = !missing;
    // A next band without a lower limit is no band: this one reaches the amount.
    const int32_t next = b < 5 ? bands[static_cast<size_t>(b)].LowerLimit : 0;
    // The slice ends at the next band's limit or at the amount, whichever is lower, so the top
    // slice is only partly filled.
    int64_t upper = next > 0 ? std::min(amount, next) : amount;
    int64_t width = upper - band.LowerLimit;
    bool last = b < 4 && next <= 0;
    if (b == 5 && band.LowerLimit == 0) {
      EngineMessage('E', 2, 112, 1, tMessageAbout::RiderSlot, "<" + pricing.RateCoverage.TreatyKey + "> ",
                    kMessageTraced);
      sum = 0;
      width = amount;
    }
    const double rate = RateAt(rates, policyYear - 1);
    sum += rate * static_cast<double>(width);
    if (TraceObject.IsEnabled)
      EngineTrace(20210, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + "|" + std::string(1, pricing.MergedSpec.Kind) + ":" +
                      pricing.MergedSpec.KeyText() + "|Band:" + FormatPictureText("ZZ", b) +
                      "- AmountInBand=" + FormatPictureText("ZZZ,ZZZ", static_cast<double>(width)) +
                      " rate=" + FormatPictureText("ZZZ.ZZZZ", rate));
    if (last) break;
  }
  if (amount != 0) {
    // Only the slot of this policy year receives the average; the other slots stay as the last
    // lookup left them. Eight decimals keep the later rounding to the table's decimals from losing
    // the blend. A zero amount skips the division and leaves the rates alone.
    rates.Rates[static_cast<size_t>(std::clamp(policyYear - 1, 0, kRateCount - 1))] = sum / amount;
    rates.Decimals = 8;
  }
  return found;
}

// A prorated fee follows the share of the face being priced: 50,000 of a 200,000 face with a fee
// of 60 gives 15.00. A face of 0 gives no fee rather than a division by zero.
void ReinsurancePolicyFee(const tPolicyInHand& inHand, tPricingState& pricing, int32_t amount) {
  double fee = pricing.RateCoverage.PolicyFee;
  if (pricing.TreatyPremium.ProrateFee)
    fee = pricing.RateCoverage.Face == 0
              ? 0
              : Cents(static_cast<double>(amount) / pricing.RateCoverage.Face * pricing.RateCoverage.PolicyFee);
  pricing.CoveragePremium.PolicyFee = fee;
  if (pricing.PremiumPlan.PolicyFeeSpec.Kind == 'M')
    SetPolicyFee(inHand, pricing, pricing.RateCoverage.TrxFace, pricing.RateCoverage.TrxAmountAtRisk, true);
}

void CalculateSubstandardPremium(const tPolicyInHand& inHand, tPricingState& pricing, const tRateBlock& rates,
                                 int32_t amount) {
  ShowProcedureName("PR CalculateSubstandardPremium");
  const double rate = RateAt(rates, pricing.RateIndex[1]);
  if (pricing.RateCoverage.OwnRating && TraceObject.IsEnabled)
    EngineTrace(20003, 1, tMessageAbout::RiderSlot,
                pricing.RateCoverage.Reinsurer + "|" + pricing.RateCoverage.TreatyKey + "|" +
                    FormatPictureText("ZZZZZ", pricing.RateCoverage.OwnRatingValue) +
                    FormatPictureText("ZZ", pricing.RateIndex[1]) + "|" + FormatPictureText("ZZZ.ZZZZ", rate) + ";");
  // Without a table multiple the substandard table is charged in full: 2000 makes the factor (2000
  // - 1000) / 1000 equal to 1. The new rating stays in CoveragePremium for later steps.
  if (pricing.TreatyPremium.TableMultiple == 0 && pricing.RateCoverage.Rating > 1000)
    pricing.CoveragePremium.Rating = 2000;
  const double perUnit = DivideNamed(amount, UnitAmount(inHand),
                                     [&] { return "substandard premium of " + PlanCodeText(inHand); });
  // The extra per unit is rounded to the table's decimals before it is multiplied by the units.
  // Rating 1500 on a rate of 2.40 gives 1.20, and 100,000 at a unit of 1,000 then gives 120.00.
  const double extra = RoundedOrZero(rates.Decimals, (pricing.CoveragePremium.Rating - 1000) *
                                                         rates.Rates[static_cast<size_t>(pricing.RateIndex[1])] / 1000);
  pricing.CoveragePremium.Substandard = CentsOrZero(extra * perUnit);
  if (TraceObject.IsEnabled)
    EngineTrace(20004, 1, tMessageAbout::RiderSlot,
                FormatPictureText("ZZ", pricing.RateIndex[1]) + ";" +
                    FormatPictureText("B.BBB", pricing.CoveragePremium.Rating / 1000.0) + ";" +
                    FormatPictureText("ZZ,ZZZ,ZZZ", amount) + ";" + FormatPictureText("ZZ.ZZZ", rate) + "=" +
                    FormatPictureText("BB,BBB,BBB.BB", pricing.CoveragePremium.Substandard));
}

// Without a participation cursor CoveragePremium is left untouched. Otherwise it is cleared, which
// also drops the flat extras and policy fee that ReinsuranceCalculations has already stored.
void PercentOfPremium(tPolicyInHand& inHand, tPricingState& pricing) {
  if (!inHand.RPCursor) return;
  pricing.CoveragePremium = tCoveragePremium{};
  // The participation entries keep no premium totals of their own: the sum is 0.
  const double sum = 0;
  const double x = (inHand.Rider ? inHand.Rider->DirectRate : 0) / 100 * sum;
  int16_t rating = pricing.RateCoverage.Rating;
  if (pricing.TreatyPremium.TableMultiple == 0 && rating > 1000) rating = 2000;
  pricing.CoveragePremium.Rating = rating;
  pricing.CoveragePremium.Substandard = Cents((rating - 1000) * x / 1000);
  if (TraceObject.IsEnabled)
    EngineTrace(20014, 1, tMessageAbout::RiderSlot,
                pricing.RateCoverage.Reinsurer + " " + FormatPictureText("ZZZ,ZZZ,ZZZ", sum) + "/" +
                    FormatPictureText("ZZZ,ZZZ", inHand.Rider ? inHand.Rider->DirectRate : 0) + "%=" +
                    FormatPictureText("ZZ,ZZZ.ZZ", x) + " (Dur=" + FormatPictureText("BBB", pricing.RateIndex[0]) +
                    ") (Substandard= " + FormatPictureText("Z,ZZZ.ZZZ", pricing.CoveragePremium.Substandard) + ")");
  pricing.CoveragePremium.Direct = Cents(x);
}

// RateIndex must be set before this call. A coverage that is not the base one must have Rider set,
// as it is read without a test.
void ApplyReinsuranceRate(tPolicyInHand& inHand, tPricingState& pricing, int age, int32_t amount) {
  const double rate = RateAt(pricing.CurrentRates, pricing.RateIndex[0]);
  if (!IsBaseCoverage(inHand) && inHand.Rider->PercentOfPremium) {
    PercentOfPremium(inHand, pricing);
  } else {
    pricing.CoveragePremium.Direct =
        Cents(DivideNamed(amount, UnitAmount(inHand),
                          [&] { return "reinsurance premium of " + PlanCodeText(inHand); }) *
              rate);
    const tRFClass& file = PremiumRateFile(pricing);
    const int selectRates = file.RateRecord[28];
    const int rateCount = file.RateRecord[26];
    // A zero rate counts as the end of the table only past the select rates and once index plus
    // age reaches the rate count. With 15 select rates and a count of 100, index 20 at age 80
    // qualifies; a zero earlier in the table is taken as a real rate.
    if (rate == 0 && pricing.RateIndex[0] > selectRates && pricing.RateIndex[0] + age >= rateCount) {
      pricing.RatesExhausted = true;
      pricing.RatesExhaustedNote =
          file.LastKey.substr(0, 18) + " Age:" + std::to_string(age) + " Dur:" + std::to_string(pricing.RateIndex[0]) +
          " NumberOfSelectRates:" + std::to_string(selectRates) + " NumberOfRates:" + std::to_string(rateCount);
    }
    if (TraceObject.IsEnabled)
      EngineTrace(20000, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + " " + FormatPictureText("ZZZ,ZZZ,ZZZ", amount) + "/" +
                      FormatPictureText("ZZZ,ZZZ", UnitAmount(inHand)) + "*" + FormatPictureText("ZZZ.ZZZZ", rate) +
                      "=" + FormatPictureText("ZZ,ZZZ.ZZ", pricing.CoveragePremium.Direct) +
                      " (Dur=" + FormatPictureText("BBB", pricing.RateIndex[0]) + ")");
  }
  if (IsBaseCoverage(inHand)) pricing.BaseRate = pricing.CurrentRates.Rates[static_cast<size_t>(pricing.RateIndex[0])];
  // This first extra uses the standard rates. ReinsuranceCalculations replaces it when the treaty
  // has a substandard table and the cession is rated.
  if (!ExtraPremiumOverrideApplies(inHand)) CalculateSubstandardPremium(inHand, pricing, pricing.CurrentRates, amount);
}

// Covers a premium taken from the extract without an extra premium: the extra is the rated share
// of the overridden rate, so rating 1500 passes a factor of 0.5. The rating is still the cession's
// own figure here, because ApplyReinsuranceRate, which can raise it to 2000, is not run under a
// premium override.
void ExtraPremiumFromRating(const tPolicyInHand& inHand, tPricingState& pricing, int32_t amount) {
  if (!inHand.Rider || !PremiumOverrideApplies(inHand) || ExtraPremiumOverrideApplies(inHand) ||
      pricing.RateCoverage.Face == 0)
    return;
  if (pricing.CoveragePremium.Rating <= 1000) return;
  pricing.CoveragePremium.Substandard =
      ApplyRatePerUnit(inHand.Rider->TrailerAmounts[kPremiumTrailer], amount, *inHand.Rider,
                       (pricing.CoveragePremium.Rating - 1000) / 1000.0);
  pricing.RateSources.Table = 6;
}

void ReinsuranceCalculations(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear, int32_t amount) {
  ShowProcedureName("PR ReinsuranceCalculations");
  pricing.CoveragePremium = tCoveragePremium{};
  pricing.CoveragePremium.Rating = RatingOfCession(pricing);
  double rate = 0;
  // The range test protects the array index below. When the override supplies a rate, the premium
  // is complete at once: no flat extras, policy fee or substandard extra are added, and it is
  // rounded to the rate's decimals, not to cents.
  if (policyYear >= 0 && policyYear < kRateCount && OverridePremiumRate(inHand, pricing, rate, policyYear)) {
    pricing.CoveragePremium.Direct = RoundDecimals(
        pricing.CurrentRates.Decimals,
        DivideNamed(amount, UnitAmount(inHand), [&] { return "extract premium of " + PlanCodeText(inHand); }) *
            pricing.CurrentRates.Rates[static_cast<size_t>(policyYear)]);
    return;
  }
  const double facePerUnit = DivideNamed(pricing.RateCoverage.TrxFace, BaseUnitAmount(inHand),
                                         [] { return std::string("flat extras of the cession"); });
  // The cession's own flat extra replaces both flat extras of the coverage. The year limits are
  // inclusive: with 5 years, policy year 5 is still charged and year 6 is not.
  if (!pricing.RateCoverage.OwnFlatExtra) {
    if (policyYear <= pricing.RateCoverage.FlatExtra1Years)
      pricing.CoveragePremium.FlatExtra1 = Cents(facePerUnit * pricing.RateCoverage.FlatExtra1);
    if (policyYear <= pricing.RateCoverage.FlatExtra2Years)
      pricing.CoveragePremium.FlatExtra2 = Cents(facePerUnit * pricing.RateCoverage.FlatExtra2);
  } else if (policyYear <= pricing.RateCoverage.OwnFlatExtraYears) {
    pricing.CoveragePremium.FlatExtra1 = Cents(pricing.RateCoverage.OwnFlatExtraPercent / 100 * facePerUnit);
  }
  ReinsurancePolicyFee(inHand, pricing, amount);
  // The periods by attained age.
  const int attained = std::min(age + policyYear - 1, 255);
  // Holds the attained age at which each premium period begins; the first begins at the issue age.
  std::array<int, 3> start{age, 0, 0};
  const int benefitPeriod = inHand.Rider ? inHand.Rider->BenefitPeriod : 0;
  const int baseBenefitPeriod = inHand.BasePolicy ? inHand.BasePolicy->BenefitPeriod : benefitPeriod;
  // With treaty tables the first period runs to the table's end age, unless the plan resets at the
  // base benefit period, from which the third then applies. Without them the plan's lengths count:
  // age 35 with lengths 10 and 20 gives starts of 35, 45 and 65, so attained age 50 falls in the
  // second period.
  if (pricing.TreatyTableFlags[0]) {
    start[1] = start[2] = pricing.BasePremiumPlan.TableEndAge;
    if (pricing.BasePremiumPlan.ResetAtSecondary && !pricing.RateCoverage.Status41) start[2] = baseBenefitPeriod;
  } else {
    start[1] = std::min(age + pricing.PremiumPlan.Periods[0].Length, 255);
    start[2] = std::min(start[1] + pricing.PremiumPlan.Periods[1].Length, 255);
    if (pricing.PremiumPlan.ResetAtSecondary && !pricing.RateCoverage.Status41 && benefitPeriod >= start[1])
      start[2] = benefitPeriod;
  }
  const bool premiumOverride = PremiumOverrideApplies(inHand);
  // Stays -1 when the third period has begun but the table's end age is reached. No rate is
  // applied then, while the flat extras and the fee already stored remain.
  int p = -1;
  if (attained >= start[2]) {
    if (attained < pricing.BasePremiumPlan.TableEndAge) p = 2;
  } else {
    p = attained >= start[1] ? 1 : 0;
  }
  if (p >= 0) {
    const tPremiumPeriod& period = pricing.PremiumPlan.Periods[static_cast<size_t>(p)];
    SelectIndex(pricing, period.IndexCode, attained, start[static_cast<size_t>(p)], period.RateRef);
    // Must follow SelectIndex, whose result it replaces: in the second period of such a plan both
    // indexes run by policy year from issue.
    if (p == 1 && pricing.PremiumPlan.ResetAtSecondary) pricing.RateIndex = {policyYear - 1, policyYear - 1};
    if (!premiumOverride) ApplyReinsuranceRate(inHand, pricing, age, amount);
  }
  ExtraPremiumFromRating(inHand, pricing, amount);
  if (ExtraPremiumOverrideApplies(inHand) || (premiumOverride && pricing.PremiumOptions.OverridePremium)) return;
  // Merged again because MergedSpec may still hold another table. The flag now follows the band in
  // BandNumber, whereas GetRates set it from the first band.
  MergeRateSpec(inHand, pricing,
                pricing.TreatyPremium.Bands[static_cast<size_t>(std::clamp(pricing.BandNumber, 1, 5) - 1)].Substandard,
                pricing.MergedSpec);
  pricing.TreatyTableFlags[1] = !pricing.MergedSpec.Blank();
  if (pricing.TreatyTableFlags[1] && RatingOfCession(pricing) > 1000) {
    // Replaces any extra worked out above, from the standard rates or from the overridden premium,
    // and the source code is changed to match.
    CalculateSubstandardPremium(inHand, pricing, pricing.SubstandardRates, amount);
    pricing.RateSources.Table = 2;
  }
}
