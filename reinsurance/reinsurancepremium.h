// Reinsurance premiums of a cession (the current cession of the coverage
// in hand, under the treaty of TreatyPremium): the treaty's rate scale of
// the amount band, read for one band or blended over the bands, the
// substandard premium from the treaty's own table or as a table multiple,
// the extra premium of a premium override, the flat extras and the policy
// fee. The pieces are left in CoveragePremium (premiumrates.h).
#pragma once
#include <cstdint>
#include <string>

#include "reinsurance/premiumrates.h"

struct tPolicyInHand;
struct tPricingState;

// Premiums on the face: the treaty's basis 'F', or 'P' with the plan's
// premiums on face.
bool PremiumOnFace(const tPricingState& pricing);
// The transaction's ceded face when premiums are on face, else its amount at risk.
int32_t PremiumBasisAmount(const tPricingState& pricing);
// Whether the coverage's premium (or extra premium) override applies to the cession.
bool PremiumOverrideApplies(const tPolicyInHand& inHand);
bool ExtraPremiumOverrideApplies(const tPolicyInHand& inHand);

// The entry: CurrentRates from DirectRates, the treaty's own rates for the
// base coverage (any coverage with the rider-rates option, and any coverage
// of a further insured), then the pieces unless the policy already failed.
void GetReinsurancePremiums(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear);

// The treaty's standard and substandard rates of the band of `amount`
// (TreatyTableFlags tell which the treaty supplies).
void GetRates(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear, int32_t amount);
// The five bands from the plan rates file (kind E of band 1's standard
// table); message 130 (level 3) when it has none for the cession.
void TreatyRatesFromPR(tPricingState& pricing);
// One band's or the blended rates of MergedSpec into `rates`; the key goes
// to the coverage's standard or substandard key. `source` becomes 2 when a
// table was found. Always false.
bool GetBandRates(tPolicyInHand& inHand, tPricingState& pricing, uint8_t& source, tRateBlock& rates, int age,
                  int policyYear, int32_t amount, bool setSource, bool standard);
// The treaty's rate scale read for band digit 1 (the coverage's band with
// the band-digit option); true when found.
bool SingleBandRates(tPolicyInHand& inHand, tPricingState& pricing, tRateBlock& rates, std::string& keyOut,
                     uint8_t& source, bool setSource, int age, int policyYear);
// The rate at the policy year's index averaged over the bands the amount
// reaches (decimals 8); true when every band's table was found.
bool ReinsurancePremiumByBand(tPolicyInHand& inHand, tPricingState& pricing, tRateBlock& rates, std::string& keyOut,
                              uint8_t& source, bool setSource, int age, int policyYear, int32_t amount, bool standard);

// The pieces of the cession for the policy year.
void ReinsuranceCalculations(tPolicyInHand& inHand, tPricingState& pricing, int age, int policyYear, int32_t amount);
// The standard premium at RateIndex[0], or PercentOfPremium for a rider
// priced so; then the substandard premium on the same rates.
void ApplyReinsuranceRate(tPolicyInHand& inHand, tPricingState& pricing, int age, int32_t amount);
// A rider priced by a percentage of other premiums: every piece cleared,
// then the direct and substandard premium from the participation's
// premium totals (none are kept: both come out 0).
void PercentOfPremium(tPolicyInHand& inHand, tPricingState& pricing);
// The substandard premium on `rates` at RateIndex[1]; a treaty without a
// table multiple prices any rating above 1000 as 2000.
void CalculateSubstandardPremium(const tPolicyInHand& inHand, tPricingState& pricing, const tRateBlock& rates,
                                 int32_t amount);
// The coverage's fee, prorated to the cession when the treaty says so.
void ReinsurancePolicyFee(const tPolicyInHand& inHand, tPricingState& pricing, int32_t amount);
// The extra premium from the premium override and the table rating.
void ExtraPremiumFromRating(const tPolicyInHand& inHand, tPricingState& pricing, int32_t amount);
