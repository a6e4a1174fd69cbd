// What the pricing steps keep between calls: the treaty's pricing terms and
// the cession being priced, the rate blocks and rate sources of the
// coverage, the rate lookup's files, the trailer file and its lookups, and
// the company options these steps read.
// One object a run, a member of the run's steps' state (reinsurance/enginesteps.h).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errorobject.h"
#include "core/picture.h"
#include "files/ratefile.h"
#include "records/txrecords.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/ratelookup.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "reinsurance/trailervalue.h"

// What SetUpTreatyPremiumTerms takes from a treaty record, kept with the
// record's bytes: a treaty's cessions read the same record again and again,
// and its terms are decoded once while those bytes stay the same.
struct tDecodedTreatyTerms {
  tTreatyImage Treaty;
  tTreatyPremiumTerms Premium;
  tPricingTerms Terms;
  std::string WaiverBenefit, WaiverPeriod, WaiverNumber;
};

struct tPricingState {
  // ---- Cession pricing (cessionpricing.h) ----
  // The treaty's pricing terms, as the engine read them with the treaty.
  tPricingTerms TreatyTerms;
  // The terms of the treaties read so far, by treaty key.
  std::unordered_map<std::string, tDecodedTreatyTerms> DecodedTreaties;
  // The cession, policy and extract values pricing reads (GetREAmounts).
  tPricingCession PricingCession;
  tPricingOptions PricingOptions;
  // The mode, period and share factors of the transaction.
  tTXFactorBlock TrxFactors;
  // The calculation frame of the cession in hand.
  tPricingFrame PricingFrame;
  // Reinsurer codes of the policy's zero-premium cessions, "," before each;
  // never longer than kZeroPremiumListMax characters.
  std::string ZeroPremiumList;
  // The rate sources saved after the direct premiums of the coverage; each
  // cession starts from them.
  std::array<uint8_t, 20> SavedRateSources{};
  // What GetREAmounts found for the transaction writer: whether the RE
  // index had a current cession to load, and that cession's amount at risk
  // as stored before the transaction's amount replaced it.
  bool CessionRecordLoaded = false;
  int32_t FoundCessionAmountAtRisk = 0;

  // ---- Premium rates (premiumrates.h) ----
  tPlanPremiumTerms PremiumPlan;      // the coverage in hand
  tPlanPremiumTerms BasePremiumPlan;  // the base coverage of the policy
  tTreatyPremiumTerms TreatyPremium;
  tPremiumOptions PremiumOptions;
  tCoveragePremium CoveragePremium;
  double BaseRate = 0;       // the base coverage's direct rate of the current index
  double PremiumFactor = 1;  // the base coverage's premium factor
  tRateBlock DirectRates;
  tRateBlock PolicyFeeRates;
  tRateBlock CurrentRates;
  tRateBlock SubstandardRates;
  std::array<int, 2> RateIndex{};          // standard, substandard
  std::array<bool, 2> TreatyTableFlags{};  // the treaty supplies its own standard / substandard table
  int BandNumber = 1;
  tRateSpec MergedSpec;
  std::string PremiumTraceLine;  // the blended read collects its pieces here
  tRateSources RateSources;
  // Set when a zero rate was read past the end of a table's rates, with the
  // engine's note of where (reinsurancepremium.h).
  bool RatesExhausted = false;
  std::string RatesExhaustedNote;

  // ---- Rate lookups (ratelookup.h) ----
  // The coverage and cession in hand as the rate lookups read them.
  tRateCoverage RateCoverage;
  tRateFiles RateFiles;
  // Reads already made this run, by file, bytes read and request
  // (ReadRateTable); off, every read goes to the file.
  tRateReadCache RateCache;
  bool RateCacheEnabled = true;
  // The disability record handed to the rate file with every lookup.
  tRateDescriptor LookupDisability{};

  // ---- Premium timing (premiumtiming.h) ----
  tPremiumTimingOptions PremiumTimingOptions;
  // Where SetModeVariables takes the mode letter from; unset: the
  // transaction writer's GetMode.
  char (*ModeLetterSource)() = nullptr;

  // ---- Trailer file and lookups (trailerfile.h, trailerlookup.h, trailervalue.h) ----
  tTrailerClass Trailer;
  tTrailerFieldMap TrailerLine;  // the current line
  tTrailerSaved TrailerSaved;
  // Set by the recapture writer once a recapture's pieces are written: a
  // reversal lookup then passes over taken-up lines.
  uint8_t RecapturePiecesWritten = 0;
  std::array<tTrailerExtensionState, 8> TrailerExtensions{};
  // What a type letter outside the eight schedules gets: a cleared state
  // for each such call.
  tTrailerExtensionState NoExtension;
  tTrailerLookup TrailerLookup;
  // Messages queued during one coverage lookup, and the text last queued.
  std::vector<tTrailerMessage> TrailerMessageQueue;
  std::string LastQueuedText;
  // The error file's record of the coverage of the current line.
  tMessageRecord CoverageMessageRecord;
  // The duration CheckDurationChanged stopped at (trailerreversal.h).
  uint8_t TrailerDurationChanged = 0;
  // The first policy duration whose trailer values changed, as the last
  // ProcessTrailerReversal found it (0: none scanned; namedatechecks.h).
  uint8_t TrailerChangeDuration = 0;
};


// ---- What the pricing steps share ----
// The coverage in hand is the base policy (or no coverage is in hand).
inline bool IsBaseCoverage(const tPolicyInHand& inHand) {
  return inHand.Rider == nullptr || inHand.Rider == inHand.BasePolicy;
}
// The unit amount of the coverage in hand (1 without one).
inline double UnitAmount(const tPolicyInHand& inHand) { return inHand.Rider ? inHand.Rider->UnitAmount : 1.0; }
// x rounded to cents.
inline double Cents(double x) { return RoundDecimals(2, x); }
