// The policy field checks of an in-force policy: the extract's currency,
// plan, sex, cession type, ceded total, benefit option and face against the
// in-force records, and the compare-or-write-back of the identification
// fields. Each difference is recorded (message, two-letter code, ChangeMask
// bit, ChangeFlags position, change date) for change application; a few
// act at once (a rider's face change, a rebuild of the cessions, a direct
// correction of the face in thousands).
//
// Every check but CheckCalculatedFields and CheckBenefitOption does nothing
// once the policy's error level is above 2 (CheckReinsurance still clears a
// '*' action whose reverse-to amount is the policy's recapture sum). The
// checks work on the global objects PO, RI, RE, Xtr, the coverage list
// (BasePolicy, Rider) and the change record (files/enginestate.h). A value
// that does not fit its field throws tEngineRangeError (the driver fails the
// policy at level 3, the message carrying the value); a routine of change
// application that is not yet part of the engine ends the run with
// tEngineMissingRoutine naming it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "files/porecord.h"
#include "files/rirecord.h"
#include "records/extractlayout.h"

struct tEngineRun;
struct tPolicyInHand;
struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;
class tRnsClass;
struct tRiderRecord;

// Switches of the configuration the checks read (off until it sets them).
struct tFieldCheckOptions {
  // A decrease of a coverage with nothing reinsured needs no rebuild of its
  // cessions.
  bool NoReinsurance = false;
  // A rider whose plan flags it (plan byte 17) keeps its cessions when its
  // face equals the extract's ceded amount.
  bool BenefitFaceFromCeded = false;
};

// ---- Record fields the checks read by role ----------------------------------------------
// PO record: the currency is the first 3 characters of the 5-character text
// at 248, the residence code the first 2 of the 10-character text at 253.
// RI record: the death-benefit type is bits 0-1 of byte 45 (1 level, 2
// increasing, 3 face plus premium; 0 not applicable). Extract: the face compared with the
// RI's face in thousands is the layout's "MAX" field (a whole amount; the
// check divides it by 1000).
inline std::string POCurrency(const tPODecodedValues& v) { return (v.Texts[6] + "   ").substr(0, 3); }
inline void SetPOCurrency(tPODecodedValues& v, const std::string& code) {
  v.Texts[6] = (code + "   ").substr(0, 3) + (v.Texts[6].size() > 3 ? v.Texts[6].substr(3) : "");
}
inline std::string POResidence(const tPODecodedValues& v) { return (v.Texts[7] + "  ").substr(0, 2); }
inline void SetPOResidence(tPODecodedValues& v, const std::string& code) {
  v.Texts[7] = (code + "  ").substr(0, 2) + (v.Texts[7].size() > 2 ? v.Texts[7].substr(2) : "");
}
inline uint8_t& RIDeathBenefitType(tRIDecodedValues& v) { return v.Value45; }
inline constexpr uint16_t kXtrFaceThousandsField = MAX;

// ---- ChangeFlags positions the checks set or read ------------------------------------------
namespace changeflag {
inline constexpr size_t kIssueAge = 0;         // issue age changed
inline constexpr size_t kBenefitOption = 2;    // benefit option changed
inline constexpr size_t kFaceTakenOver = 5;    // face in thousands taken over without a change
inline constexpr size_t kResidence = 6;        // residence code changed
inline constexpr size_t kCurrency = 10;        // currency changed (with 28)
inline constexpr size_t kFaceThousands = 11;   // face in thousands changed
inline constexpr size_t kCededTotal = 19;      // ceded total outside the RI tolerance
inline constexpr size_t kSeveralTypes = 20;    // several cession types on the coverage
inline constexpr size_t kReEntry = 21;         // re-entry
inline constexpr size_t kBenefitEnded = 22;    // benefit terminated
inline constexpr size_t kNewBenefit = 23;      // new benefit
inline constexpr size_t kRatingAge = 24;       // rating age changed
inline constexpr size_t kCessionType = 26;     // cession type changed
inline constexpr size_t kCurrency2 = 28;       // currency changed (with 10)
inline constexpr size_t kOptionBlock = 29;     // disability record changed
inline constexpr size_t kFace = 30;            // face changed
inline constexpr size_t kPlan = 32;            // plan changed
inline constexpr size_t kRebuild = 34;         // cessions to be rebuilt
inline constexpr size_t kSex = 35;             // sex changed
inline constexpr size_t kSmoker = 36;          // smoker code changed
inline constexpr size_t kStatus = 37;          // status changed
}  // namespace changeflag

// ---- The checks --------------------------------------------------------------------------

// Every PO node's identification fields against its insured's extract
// values (CompareCalculatedFields): `writeBack` 0 only notes a difference
// (PolicyState.InforceFieldsChanged), 1 also takes the new values (748).
// Afterwards PO is on the first insured, RI on its first coverage and RE on
// that coverage's first cession. Runs whatever the error level. Reads the
// insureds' extract values of `s`; changes the policy's state flags.
void CheckCalculatedFields(tPolicyInHand& p, const tSelectionState& s, uint8_t writeBack);
// The extract's currency against the PO record's: 1136 "<PO> to <extract>",
// positions 10 and 28, bit 11, "OF"/"TR", ChangeDate := the policy date.
// Nothing when the layout has no currency field or the PO record holds no
// currency.
void CheckCurrency(tPolicyInHand& p);
// The extract's plan against the PO record's (blanks trimmed; not for
// status 41): 1014 "PC" bit 7; a plan the plan header file has sets the
// status-handling flag and, on the policy date, rebuilds the reinsurance at
// once; an unknown plan fails the policy (100, level 3). The rebuild
// changes the run, the transaction, allocation, pricing and selection states.
void CheckPlanCode(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                   tPricingState& pricing, tSelectionState& s, tRunInputs& inputs);
// Every insured's sex letter (1002 "MF", bits 4 and 14; the first insured
// moves ChangeDate to the policy date) and residence code (746, position 6)
// against its extract values; a blank extract value is no change. Then the
// treaty-selector check of the underwriting checks (CheckOtherTYRoutine).
void CheckSex(tPolicyInHand& p, tSelectionState& selection, const tTransactionState& t);
// The cession type letter of the first coverage's cessions against the
// extract's (1004 "AF" bit 13, or 1016 bit 25 with several letters).
void CheckCessionType(tPolicyInHand& p);
// The ceded total of the first coverage against its face and the extract's
// ceded amount (1019 and 1017 bit 26 outside the RI tolerance); a rebuild
// of the cessions records 1012 bit 5 and either reverses the first cession
// ("CR1") or rebuilds the policy's reinsurance, then re-allocates each
// coverage.
void CheckReinsurance(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                      tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
// A universal-life base plan's death-benefit option: the extract's letter
// against the one the RI's death-benefit type gives (352); the extract then
// takes that letter (not for M, N, S or a rebuild, nor for a type above 3,
// whose letter is left as the extract has it). Runs whatever the error level.
void CheckBenefitOption(tPolicyInHand& p, tRunInputs& inputs);
// The face of the base coverage (1003 "Revising Ceded Amounts" bit 9, "IC"
// bit 23 or "DC"/"PO") and the riders: a changed rider face (BenefitChange),
// a new rider ("BA" 1017 bit 16), an ended one ("BT" 1018 bit 20).
// `s` and `inputs` serve the allocation of a rider's changed face.
void CheckFace(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
               tSelectionState& s, tRunInputs& inputs);
// The extract's face in thousands against the first coverage's (RI working
// record): a change of band records 1013 bit 24 and returns true; within the
// band the RI takes the new value (position 5). A face in thousands beyond
// 65,535 throws tEngineRangeError.
bool FaceThousandsChanged(tPolicyInHand& p);
// A rider's face change (Rider, RI working record): the payments reversed
// to ChangeDate, the RI values set again, the cessions reduced or
// increased, the payments adjusted and the coverage renewed to date.
void BenefitChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                   tSelectionState& s, tRunInputs& inputs);
// `code` := "DC", or "PO" when the extract status is 17.
void DecreaseCode(std::array<char, 2>& code);
// The rider's face equals the extract's ceded amount under the option and
// plan flag (BenefitFaceFromCeded, plan byte 17) with a ceded-amount field.
bool BenefitFaceEqualsCeded(const tPolicyInHand& p, const tTransactionState& t);
