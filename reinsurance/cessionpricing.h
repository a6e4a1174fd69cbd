// Premium pieces of a cession: the thirteen pieces of PremiumPieces (base,
// flat extra, miscellaneous, table and policy-fee premiums, the five
// allowances on them, the charge-back, the premium charge and the stamp
// duty) and the rate source code of each in CessionRateSources, for the
// current cession of the coverage in hand (Rider) in one policy year.
//
// The treaty's pricing terms are read from TreatyTerms, which the engine
// fills when it reads the treaty; each cession prices on its own copy of
// them (PricingFrame.Treaty), so a key letter put into an allowance or
// charge-back key for one cession never reaches the next one.
//
// Failures: a division by zero or a piece that cannot be formed throws
// tEngineRangeError naming the cession; the driver fails the policy at
// level 3 and no piece of it is written. Missing rate tables are reported
// by GetRF (message 10) and leave the rate the lookup gave.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "files/ratefile.h"
#include "files/treaty.h"
#include "records/txrecords.h"
#include "reinsurance/enginerun.h"

struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;

// Piece positions in PremiumPieces.Pieces.
enum : size_t {
  kPieceBase = 0,
  kPieceFlatExtra,
  kPieceMiscellaneous,
  kPieceTable,
  kPieceFee,
  kPieceBaseAllowance,
  kPieceFlatExtraAllowance,
  kPieceMiscellaneousAllowance,
  kPieceTableAllowance,
  kPieceFeeAllowance,
  kPieceChargeBack,
  kPiecePremiumCharge,
  kPieceStampDuty,
};
// Source positions in CessionRateSources: the premium group starts at 0,
// the allowance group at 10 (base, flat extra, miscellaneous, table, fee).
enum : size_t {
  kSourceBase = 0,
  kSourceFlatExtra = 1,
  kSourceMiscellaneous = 2,
  kSourceTable = 3,
  kSourceFee = 4,
  kSourceChargeBack = 5,
  kSourceDividend = 6,
  kSourceLoanInterest = 7,
  kSourcePremiumTax = 8,
  kSourceRecaptureFee = 9,
  kSourceAllowances = 10,
};
inline constexpr uint8_t kNoTableCode = 0xED;
inline constexpr uint8_t kBlankTableMark = 0x80;

// The treaty's pricing terms (the treaty record's allowance, charge-back,
// fee, commission, premium-charge and stamp-duty fields).
struct tPricingTerms {
  std::string Key = "No TY Key";
  char PremiumMode = ' ';
  tRateSpec AllowanceSpec;
  tRateSpec AlternativeAllowanceSpec;
  tRateSpec FlatExtraAllowanceSpec;
  // Standard, substandard, policy fee, flat extra 1, flat extra 2 and the
  // substitute substandard code; kNoTableCode: no table.
  std::array<uint8_t, 6> AllowanceCodes{kNoTableCode, kNoTableCode, kNoTableCode,
                                        kNoTableCode, kNoTableCode, kNoTableCode};
  uint8_t FlatExtraYearLimit = 0;
  char ChargeBackMethod = ' ';  // a digit: by years; another letter: by tables; blank: none
  tRateSpec ChargeBackSpec;
  // Standard, policy fee, substandard, flat extra 1, flat extra 2.
  std::array<uint8_t, 5> ChargeBackCodes{kNoTableCode, kNoTableCode, kNoTableCode, kNoTableCode, kNoTableCode};
  bool ChargeBackOnLapse = false;
  bool ChargeBackOnSurrender = false;
  bool ChargeBackOnConversion = false;
  bool ChargeBackOnNonForfeiture = false;
  bool NoChargeBack = false;
  bool ChargeBackFee = false;         // the fee's charge-back applies whatever the factor
  int32_t PremiumChargeRate = 0;      // in 1/100000
  int32_t StampDutyPerAmount = 0;     // in 1/100000
  int32_t StampDutyPerPremium = 0;    // in 1/100000
  double StampDutyPerPolicy = 0;
  double CommissionRate = 0;
  bool PremiumChargeOnNet = false;
  bool StampDutyOnNet = false;
  bool FeeInCharges = false;          // the policy fee counts in the premium charge and stamp duty
  bool ChargesFee = false;            // the treaty charges its own policy fee ("TY Policy Fee")
  tRateSpec PolicyFeeSpec;            // kind M: a fee per amount, clamped between two limits
  bool KeepsFee = false;              // the fee stays on a policy the extract marks without fee
  bool FeeOnBaseOnly = false;         // riders carry no policy fee
  bool AllowancesOnPaidUp = true;
  bool AllowanceOnCessionBase = false;  // an allowance override applies to the cession's base piece
  bool IgnoreExtractPremiums = false;
  bool PremiumsOnNonForfeiture = false;
  bool PremiumsOnPaidUp = false;
  bool CARule = false;
  bool operator==(const tPricingTerms&) const = default;
};

// The cession, policy and extract values pricing reads beyond Rider,
// RateCoverage and CurrentTrx; GetREAmounts fills them for the cession from
// the extract's status, the working PO, RI and RE records and the policy's
// change (the extract's no-fee mark and participation, the alternative basis,
// the actual issue age, the reissue date, the cession's own-code,
// own-allowance and fee bits, the trailer's fee and the monthly-face
// trailer's record keep their defaults).
struct tPricingCession {
  bool RenewalRun = false;
  // Extract status.
  bool Termination = false;
  bool Lapsed = false;
  bool Surrendered = false;
  bool Converted = false;
  bool NonForfeiture = false;
  bool Recapture = false;
  bool Status12 = false;
  bool Status81to83 = false;
  bool ExtractNoFee = false;
  std::string ExtractParticipation = "  ";
  bool ActionCodeSet = false;          // the extract's action code is not zero
  bool ReverseToFromPolicyDate = false;  // the reverse-to date is not before the policy date
  // Policy (PO record).
  bool PaidUp = false;
  bool RIPaidUp = false;
  bool PORecapture = false;          // the PO status is a recapture status
  char POPremiumMode = ' ';          // the PO record's premium mode letter
  uint8_t AlternativeBasis = 0;
  uint8_t ActualIssueAge = 0;
  int8_t YearsSinceUnderwriting = 0;  // signed, as the PO record keeps it
  int32_t PolicyDate = 0;
  int32_t RIDate = 0;
  int32_t ChangeDate = 0;
  int32_t ReissueDate = 0;          // the date the policy state keeps at position 41
  bool ChangedToNewBusiness = false;  // bit 22 or 23 of the change mask
  // Cession (RE record and node).
  int32_t REDate = 0;
  int32_t CededAmountAtRisk = 0;
  char PremiumMode = ' ';            // the cession's premium mode letter
  bool OwnCode = false;
  bool OwnAllowance = false;
  bool FeeBit = true;
  bool TrailerFoundFee = false;      // the trailer search found the coverage's fee
  bool LastNode = true;
  // Monthly face: the monthly-face trailer has a record for the coverage;
  // the coverage's face for the transaction date from it.
  bool MonthlyFaceRecord = false;
  int32_t CoverageFaceForDate = 0;
};

// Options of the company's configuration the pricing reads.
struct tPricingOptions {
  bool NoFeeOn81to83 = false;
  bool AllCoveragesZeroList = false;
  bool CededAmountShare = false;    // an override digit never shares
  bool OverrideAllowancesOff = false;
  bool ExtractMode = false;
  bool Reversal = false;
  bool NoDivide = false;
  bool Reissue = false;
  bool TreatyFeeOption = false;     // the treaty's fee when the premium percentages are both 0
  bool FaceCheck = false;           // a ceded amount at risk above the ceded face fails the policy (1133)
  std::string ExemptCodes;          // up to 40 characters, any separators
};

// The transaction's mode, period and share factors (TrxFactors) of
// `pricing` as three numbers, for the run's FactorBlockSource
// (files/engineview.h).
std::array<double, 3> TrxFactorValues(const tPricingState& pricing);

// The calculation frame of the cession in hand. ResetPricingFrame sets
// every field back: a field added here is set there too.
struct tPricingFrame {
  tPricingTerms Treaty;  // this cession's own copy
  int PolicyYear = 1;
  int AllowanceAge = 0;
  int AllowanceIndex = 0;
  std::array<uint8_t, 6> ItemCodes{};
  std::array<double, 6> ItemRates{};
  char AllowanceKind = ' ';
  std::string AllowanceKey = std::string(18, ' ');
  int PiecePosition = 0;
  tRateArray Block{};
  double ChargeBack = 0;
  double Sign = 1;
  bool NoFee = false;
  std::array<std::string, 5> AllowanceKeyFields;  // base, flat extra, miscellaneous, table, fee
  std::array<std::string, 5> PremiumKeyFields;
  std::string ChargeBackKeyField;
  double StampDutyPerPremium = 0;     // the treaty's rate as the stamp duty took it
  bool ExtractBase = false;           // the base premium came from the extract
  bool ExtractBaseAllowance = false;  // the base allowance came from the extract
  bool operator==(const tPricingFrame&) const = default;
};

// `frame` as a fresh frame for a cession of `policyYear` priced on its own
// copy of `treaty`; the frame's texts keep their storage.
void ResetPricingFrame(tPricingFrame& frame, const tPricingTerms& treaty, int policyYear);

// The longest list of the policy's zero-premium cessions (ZeroPremiumList).
inline constexpr size_t kZeroPremiumListMax = 24;

// Fills PremiumPieces and CessionRateSources for the current cession. The
// cession's band (RateCoverage.Band) is found in the treaty in hand
// (TreatyInHand, else TY.Image) for the RI face; a treaty premium mode 'P'
// gives the cession the PO record's mode. The participation entry of the
// cession's reinsurer (FindRPRecord) puts its flagged override amounts over
// the coverage's for this cession only: the coverage's own amounts are back
// when the routine ends, however it ends.
void CalculateReinsurancePremiums(tPolicyInHand& inHand, tPricingState& pricing, int policyYear, bool rider,
                                  int32_t date);

// Sources 0, 1, 3 and 4 of the group starting at `first` := code.
void SetSourceCodes(tPolicyInHand& inHand, size_t first, uint8_t code);
// The position (1-10) the item's code letter goes into: the first "*";
// else 5 when the fifth character is blank; else 0.
int PiecePosition(const std::string& key);
// An override amount as a piece (kind '%': a percent of `basis`; a digit:
// the amount times the cession's share; other: per unit of the ceded
// amount). The key field takes the kind, ":" and the amount; the source 3.
double OverridePiece(const tPolicyInHand& inHand, const tPricingState& pricing, const tTrailerAmount& amount,
                     uint8_t& source, std::string& keyField, size_t maximum, double basis);
// The ceded amount override premiums are priced on.
int32_t OverrideCededAmount(const tPolicyInHand& inHand, const tPricingState& pricing);
// The premium pieces (base, flat extra, table, fee, extract share, rating split).
void CessionPieces(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target);
// The treaty's own policy fee of the cession into CoveragePremium.PolicyFee
// (nothing under the no-fee mark or without a treaty key; the fee stays as
// it was when the treaty's fee table is missing, reported by the lookup).
void PolicyFeePremium(tPolicyInHand& inHand, tPricingState& pricing);
// The allowance key, its piece position and the allowance age and index.
void SetUpAllowanceKey(const tPolicyInHand& inHand, tPricingState& pricing);
void AllowanceAgeAndDuration(const tPolicyInHand& inHand, tPricingState& pricing, int policyYear, bool shift);
void AllowanceTables(tPolicyInHand& inHand, tPricingState& pricing);
void Allowances(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target);
void OverrideAllowances(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target);
void CalculateChargeBack(tPolicyInHand& inHand, tPricingState& pricing);
void CalculateChargeAndStampDuty(tPolicyInHand& inHand, tPricingState& pricing, int32_t date);
// Message 109 for a blank base premium table of a cession not the company's.
void ReportPremiumSource(tPolicyInHand& inHand, const tPricingState& pricing);

// The extract's premium or allowance for the coverage, shared to the
// cession: `first` is kPieceBase or kPieceBaseAllowance, `sources` the
// group's first source. Message 346 when both an annual and an actual
// amount are given (the actual one is used). A zero factor or share total
// throws tEngineRangeError.
void ShareXtrPremium(tPolicyInHand& inHand, tPricingState& pricing, tExtractSupplied& amounts, tCessionPremiums& pieces,
                     size_t first, size_t sources, const std::string& name, size_t maximum, std::string& keyField,
                     bool& used);

// The current cession's amounts for the transaction. The RE index's current
// cession becomes the working record (CessionRecordLoaded,
// FoundCessionAmountAtRisk); then, unless the transaction already lacks
// trailer values (MissingTrailerValues, outside "NB"), the cession type
// letter goes into CurrentTrx and, unless the cession is not taken and not
// kept: the ceded face (ReinsuredFaceFromTrailer) into CurrentTrx.Amount1
// and RateCoverage.TrxFace, the amount at risk (CurrentValue) into
// CurrentTrx.Amount2, RateCoverage.TrxAmountAtRisk and the cession's ceded
// amount at risk, the reinsurer code into CurrentTrx.ShareCode. The RI face
// is the working RI record's (RateCoverage.Face takes it). Message 1133
// (level 3) when the amount at risk exceeds the face under the face check,
// 1132 (level 2) when the base coverage's is below 1. True: the cession is
// skipped, no amount was set. A ceded amount beyond 32 bits throws
// tEngineRangeError. The amount at risk (CurrentValue) works in the
// allocation's state (`allocation`: its terms and offset amount).
bool GetREAmounts(tPolicyInHand& inHand, tPricingState& pricing, tAllocationState& allocation, const tSelectionState& s,
                  const tRunInputs& inputs, tRiderRecord* coverage, bool first, const std::string& code, int32_t date,
                  const std::string& reason);

// The cession's ceded face: CededAmount of the RI face, or, with a
// monthly-face record for the coverage, the coverage's face for the
// transaction date times the cession's share of the RI face, rounded to a
// whole amount (the cession's ceded amount at risk takes it). A face that
// does not fit 32 bits throws tEngineRangeError.
int32_t ReinsuredFaceFromTrailer(const tPolicyInHand& inHand, tPricingState& pricing);
// The reinsurer name of the treaty `treatyKey` (9 characters) for the
// transaction's policy year; "NOT FOUND " when the treaty is not found, and
// then the placeholder treaty's amount-at-risk method is the participation
// list head's.
// Also sets up the premium terms of the treaty read (SetUpTreatyPremiumTerms).
std::string GetTYName(tPolicyInHand& inHand, tPricingState& pricing, const tSelectionState& s,
                      const std::string& treatyKey);
// The pricing terms a treaty image carries (positions in files/treaty.h):
// a table code of 0 or blank is no table, a charge-back method of 0 none.
tPricingTerms TreatyTermsOf(const tTreatyImage& treaty);
// The treaty's premium terms (TreatyPremium, premiumrates.h), pricing terms
// (TreatyTerms) and waiver codes (RateCoverage) from a treaty image; a
// treaty not found gives blank bands and the key "No TY Key" (no rate
// scale, no fee, no allowance).
void SetUpTreatyPremiumTerms(tPricingState& pricing, const tTreatyImage& treaty, bool found);
