// The ceded amount at risk of a cession: the part of the ceded amount the
// reinsurer carries once the coverage's own reduction (its amount at risk
// below the face) is taken off, by the method of the cession's treaty, and
// the change in amount at risk that the transaction in hand carries.
//
// The cession is the RE working record, its coverage the RI working record
// and `Rider`; the treaty is `TreatyInHand`. Treaty image fields read here:
//   528  byte  amount-at-risk method: 0 pro rata, 1 top-down or constant
//              retention, 2 top-down or the coverage's ratio; others give 0
//   529  byte  retention kind: 0, 1 company retention, 2
//   530  byte  recompute letter: "Y" rewrites the cession whenever its
//              amount at risk moves
// RE roles (beside reinsurance/assemblyroles.h): the amount at risk last
// reported is the 32-bit number at RE byte 36; the participation code is
// the reinsurer code.
//
// Amounts are signed 32-bit whole units. Products and quotients are formed
// in floating point and rounded half to even; a value that does not fit 32
// bits, or a division by a zero face, throws tEngineRangeError
// (reinsurance/enginemath.h), which fails the policy in hand.
#pragma once
#include <cstdint>
#include <string>

#include "files/rerecord.h"
#include "files/treaty.h"
#include "reinsurance/enginerun.h"

struct tAllocationState;
struct tPricingState;

inline constexpr size_t kTYImageRiskMethod = 528;
inline constexpr size_t kTYImageRetentionKind = 529;
inline constexpr size_t kTYImageRecomputeLetter = 530;

// The treaty terms the amount at risk works with.
struct tRiskTreatyTerms {
  uint8_t Method = 0;
  uint8_t RetentionKind = 0;
  char RecomputeLetter = ' ';
  std::string Name = "No TY Key ";  // the treaty's name (10 characters)
};
// From a treaty image; a null image gives the placeholder's terms (all 0).
tRiskTreatyTerms RiskTreatyTermsOf(const tTreatyImage* treaty);

// What the amount at risk reads of the extract and the configuration that
// no other unit holds yet; the engine fills them per coverage.
struct tRiskInputs {
  int32_t ExtractReduction = 0;      // the extract's amount-at-risk reduction of the coverage
  int32_t TrailerAmountAtRisk = 0;   // the coverage's amount at risk after the trailer search
  bool WaiverOption = false;         // the waiver-of-premium option of the configuration
  bool ReinstatementOption = false;  // on: a reinstatement recomputes instead of keeping the stored value
  bool InforceExtractStatus = false; // the extract's status is an in-force one
};

// How a changed cession and its coverage are written back. Unset (the
// default): the RE working record goes back into its coverage's list
// (RE.EncodeRecord) and the RI working record is saved (SaveIteratorRI).
struct tRiskWriters {
  void (*RewriteCession)() = nullptr;
  void (*SaveCoverage)() = nullptr;
};
void ResetRiskWriters(tAllocationState& a);
// The cession in RE's working record back into its coverage's list: through
// the installed writer when there is one, else RE.EncodeRecord.
void RewriteCession(const tAllocationState& a);

// The cession's amount at risk for a transaction with `code`; sets
// TrxAdjustment to the change in amount at risk and may rewrite the RE and
// RI records.
int32_t CurrentValue(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, const tSelectionState& s,
                     int32_t amount,
                     const std::string& code);
// The amount at risk by the treaty's method; `amount` is the amount at
// risk so far, `keep` keeps method 0 from falling back to the stored value.
// Error 114 (level 2) when the participation list's head keeps another method.
int32_t AmountAtRisk(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount, bool keep);
// Runs the pending band reduction and gives the sum of bands 1-5 of the
// cession's treaty node in AR; 0 when the treaty has no node.
int32_t ReduceTopDown(tPolicyInHand& p, tAllocationState& a);
// The amount at risk under a constant retention (three layers of cessions).
int32_t ConstantRetention(const tPolicyInHand& p, const tAllocationState& a);
// The lowest bands carry `target`, the band crossing it is cut pro rata,
// the bands above it become 0. Clears OffsetsPending.
void ComputeRiskOffsets(tPolicyInHand& p, int32_t target);
// Company retention: the retained bands stay whole up to the rider's
// AmtAtRisk, the reinsurers lose the excess from band 5 down. Clears
// OffsetsPending.
void ComputeRiskOffsets_CR(tPolicyInHand& p);

// The inner steps.
int32_t MethodZero(const tPolicyInHand& p, const tAllocationState& a, const tPricingState& pricing, int32_t amount,
                   bool keep);
int32_t RecomputeByKind(tPolicyInHand& p, tAllocationState& a, const tPricingState& pricing, int32_t amount);
bool NeedsPriorCeded(const tPolicyInHand& p);

// The layer (1, 2, 3) a reinsurer code falls in by code alone: 1 outside
// the ceding list, 2 in the additional ceding companies, 3 the company's
// own code; a later match replaces an earlier one; 0 for none.
int RetentionLayerOfCode(const std::string& reinsurer);
