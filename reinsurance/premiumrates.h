// Premium rate tables of the coverage and cession in hand: one table read
// by completed key from the premium rate file (master file as fallback),
// the band-blended read of a plan with blended premiums, the merge of a
// treaty's table reference with the plan's override, and the
// reinsurer-side read. Also the premium working values shared by the
// direct and reinsurance premium calculations (directpremium.h,
// reinsurancepremium.h).
//
// The coverage and cession come from RateCoverage (ratelookup.h), the
// plan's premium terms from PremiumPlan / BasePremiumPlan and the treaty's
// from TreatyPremium; the engine fills them before it prices a coverage.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/picture.h"
#include "files/planheader.h"
#include "files/ratefile.h"
#include "files/treaty.h"
#include "reinsurance/ratelookup.h"

struct tPolicyInHand;
struct tPricingState;

// ---- Plan and treaty premium terms -------------------------------------------------

// A premium period of a plan: its table, its length in years, its index
// code (0 index 0; 1-127 the duration down to a multiple of the code; 128 +
// c the years after age c) and its flag.
struct tPremiumPeriod {
  tRateSpec RateRef;
  uint8_t Length = 0;
  uint8_t IndexCode = 0;
  uint8_t Flag = 0;
  bool operator==(const tPremiumPeriod&) const = default;
};

struct tPlanPremiumTerms {
  std::array<tPremiumPeriod, 3> Periods{};  // initial, secondary, ultimate
  tPremiumPeriod AlternateSecondary;
  bool ResetAtSecondary = false;
  uint8_t TableEndAge = 0;       // no premium table from this attained age on
  uint8_t MinimumAge = 0;        // the sex setback never goes below it
  uint8_t SetbackYears = 0;      // years of the sex setback
  tRateSpec PolicyFeeSpec;
  bool PremiumOnFace = false;    // premiums on the face, not the amount at risk
  bool Blended = false;          // direct rates blended over the amount bands
  std::array<int32_t, kPHMaxBands> BandBounds{};  // lower bound of band 1 .. 20
  std::string RateNote = std::string(10, ' ');    // "N/A" in it: no override merge
  tRateSpec OverrideSpec;
  tRateSpec AllowanceOverride;   // over the treaty's allowance table
  bool AgeShift = false;         // off: the cession's age and year move by the years since underwriting
  bool MonthlyFace = false;      // the face comes from the monthly-face trailer
  bool operator==(const tPlanPremiumTerms&) const = default;
};
// The band bounds of a plan header image.
std::array<int32_t, kPHMaxBands> PlanBandBounds(const tPlanImage& plan);

// One amount band of a treaty: its lower limit and its standard and
// substandard tables.
struct tTreatyBand {
  int32_t LowerLimit = 0;
  tRateSpec Standard;
  tRateSpec Substandard;
  bool operator==(const tTreatyBand&) const = default;
};
// The five bands of a treaty image.
std::array<tTreatyBand, 5> TreatyBandsOf(const tTreatyImage& treaty);

struct tTreatyPremiumTerms {
  char PremiumBasis = ' ';    // 'F' face, 'P' as the plan says, other: amount at risk
  uint8_t AmountBasis = 0;    // band search by 0 the face, 1 the ceded amount, 2 ceded to reinsurers
  bool BlendedBands = false;
  uint8_t MinimumAge = 0;
  int8_t SetbackCode = 0;     // negative: the plan's setback years when the sexes differ
  uint8_t TableMultiple = 0;  // 0: none
  uint8_t MergeMode = 0;
  bool ProrateFee = false;
  std::array<tTreatyBand, 5> Bands{};  // filled from the treaty image by the reinsurance premiums
  bool operator==(const tTreatyPremiumTerms&) const = default;
};

// The premium terms a plan header image carries (positions in
// files/planheader.h); as the end age of its premium tables the plan's end
// age (image byte 129, set by tPHClass::FindPlan).
tPlanPremiumTerms PlanPremiumTermsOf(const tPlanImage& plan);
// The premium terms a treaty image carries (positions in files/treaty.h).
tTreatyPremiumTerms TreatyPremiumTermsOf(const tTreatyImage& treaty);
// Before a coverage is priced: PremiumPlan from the coverage's plan header,
// BasePremiumPlan from the base coverage's, and RateCoverage's coverage
// values from the coverage in hand (Rider) and the working RI and PO
// records: issue age, face, rating, flat extras, the sex, smoker and class
// codes where the coverage record holds them, the PO issue age and status,
// the disability record, the extract's status and waiver value.
void SetUpCoveragePricing(const tPolicyInHand& inHand, tPricingState& pricing, const tPlanImage& coverage,
                          const tPlanImage& base);

// Options of the company's configuration the premium calculations read.
struct tPremiumOptions {
  bool RiderRates = false;        // every coverage reads the treaty's own rates
  bool BandDigit = false;         // the treaty tables' band digit is the coverage's band
  bool CededAmount = false;       // an extract premium is spread over the ceded amount
  bool OverridePremium = false;   // a premium override ends the cession's pricing
};

// ---- Shared working values -----------------------------------------------------------

struct tCoveragePremium {
  double Direct = 0;
  double Substandard = 0;
  double PolicyFee = 0;
  double FlatExtra1 = 0;
  double FlatExtra2 = 0;
  int16_t Rating = 1000;  // the table rating in force
};

// Rate sources of the premium pieces (codes of RateSourceText).
struct tRateSources {
  uint8_t Base = 0;
  uint8_t Table = 0;
  uint8_t PolicyFee = 0;
};

// The missing-table flags of the policy's error block, by table.
inline constexpr size_t kMissingAllowance = 0;
inline constexpr size_t kMissingInitial = 1;   // initial, secondary, ultimate: 1 + period
inline constexpr size_t kMissingReinsurance = 4;

// ---- Reading a premium table ----------------------------------------------------------

// What to read: the table's name for messages ("Initial Premium Table" ...),
// its table reference (completed in place), the band digit, the source code
// given to *Source when SetSource and the table is found (8 when the master
// file supplied it), where the final key goes, the default class code, the
// sex setback and its lowest age, the duration index a percentage table of
// a rider is applied at, and the age read.
struct tPremTableRequest {
  std::string Description;
  tRateSpec RateRef;
  int Band = 1;
  bool SetSource = false;
  uint8_t SourceCode = 0;
  uint8_t* Source = nullptr;
  std::string* KeyOut = nullptr;
  size_t KeyOutLength = 12;
  char ClassCode = ' ';
  uint8_t MinimumAge = 0;
  uint8_t AgeSetback = 0;
  int Duration = 0;
  uint8_t Age = 0;
};

// Reads one table into `rates`; `notFound` and the result tell whether it
// was missing. Kind X traces the expression record and reads nothing. A
// blank key gives a zero block, the key "Blank" and the source code with
// its high bit set. Missing from both files: message 10 (level 3, 2 under a
// termination status). Age beyond a kind A, S or U table: message 121 and
// not found. Rate above the unit amount: message 122 (level 2). A duration
// outside 0-120 throws tEngineRangeError.
bool GetPremRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& request, tRateBlock& rates,
                  bool& notFound);
// The master premium file for the key last read (see GetPremRates).
void CheckMasterPremiumRF(tPricingState& pricing, const tPremTableRequest& request, const std::string& key, uint8_t age,
                          uint8_t setback, bool& masterRead);

// GetPremRates, or with the plan's blended premiums and a face amount, one
// read per amount band weighted by the band's share of the face (amount at
// risk without premiums on face); the blended block has twice the table's
// decimals. A band whose next bound is 0 (or not above its own) is the last
// and takes the remaining amount. A total of 0 or a band beyond 20 throws
// tEngineRangeError (the driver fails the policy at level 3).
bool BlendedPremiumRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& request, tRateBlock& rates,
                         bool& notFound);

// The treaty's table reference merged with the plan's override: under the
// treaty's merge mode 0 each non-blank character of the plan's override
// replaces the treaty's; under mode 1 the treaty's non-blank characters go
// over the coverage's current premium table (0xE1 with a blank kind blanks
// a character of a C or M table). Other modes, a plan rate note holding
// "N/A" (any case) and tables of kind C or M keep the treaty's as given.
void MergeRateSpec(const tPolicyInHand& inHand, const tPricingState& pricing, const tRateSpec& rateRef,
                   tRateSpec& result);

// GetPremRates for a reinsurance table of the cession: the class code is
// the coverage's, and a negative setback code takes the base plan's setback
// years when the table's sex differs from the coverage's. Trace 20001.
bool GetREPremRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& request, int8_t setbackCode,
                    tRateBlock& rates, bool& notFound);

// RoundDecimals(n, x) for a value most often 0 (a piece or rate the
// cession does not have): a 0 of either sign gives +0 at once, as the
// rounding would. CentsOrZero: to cents so.
inline double RoundedOrZero(int n, double x) { return x == 0 ? 0.0 : RoundDecimals(n, x); }
inline double CentsOrZero(double x) { return RoundedOrZero(2, x); }

// The rate of a block at `index` rounded to the block's decimals (an index
// outside 0-120 throws tEngineRangeError).
double RateAt(const tRateBlock& block, int index);
