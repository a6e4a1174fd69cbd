// The per-change updates of the in-force records: ages, birth dates,
// class, sex, names, residence, rating ages, the policy date, re-entry,
// new and ended benefits and cession types. ProcessChanges calls one
// routine per recorded change kind, in its fixed order.
//
// Each routine writes the extract's new value into the working records of
// the policy in hand (PO per insured, RI per coverage, RE per cession),
// encodes them into their nodes (the driver writes changed nodes back when
// the policy is finished) and, where the change moves premiums or
// coverages, writes the transactions that go with it through the
// transaction writer.
//
// Failures: messages go to the error object; a level-3 message (740 in
// UpdateAge) fails the policy. A value that leaves its field throws
// tEngineRangeError (the driver fails the policy at level 3). Data the
// routines cannot use is reported at level 2 and passed over, never
// dereferenced: an RI record of a re-entry without its coverage in the
// coverage list, and a base plan renewal term of 0 (re-entry count 0).
#pragma once
#include <cstdint>
#include <string>

#include "core/names.h"
#include "files/planheader.h"
#include "files/polist.h"
#include "files/rirelist.h"

struct tEngineRun;
struct tPolicyInHand;
struct tPricingState;
struct tRunInputs;
struct tTransactionState;
struct tAllocationState;
struct tSelectionState;
struct tRiderRecord;

// The age updates read the insureds' extract values the selection keeps
// (`selection`; UpdateAge works out the ages in it again). The actual issue
// ages and the class codes are brought from every insured's extract record
// and the policy's place put back after (its keys in `p`, the extract's
// values in `inputs`).
void UpdateAge(tPolicyInHand& p, tSelectionState& selection);
void UpdateActuallIssueAge(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs);
void UpdateBirthDates(const tPolicyInHand& p, tSelectionState& selection);
void UpdateClassCode(tPolicyInHand& p, tTransactionState& t, const tSelectionState& selection, tRunInputs& inputs);
void UpdateSexCodes(const tTransactionState& t, const tSelectionState& selection);
void UpdateNameText(const tTransactionState& t, const tSelectionState& selection);
void UpdateResidenceCode(const tTransactionState& t, const tSelectionState& selection);
void UpdateRatingAges(tPolicyInHand& p, tSelectionState& selection);
// `notedPolicyDate` is the change driver's policy date as noted before the
// change; it becomes the new policy date.
void PolicyDateChange(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                      tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs, int32_t& notedPolicyDate);
void UpdateAllRIRecords(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, int32_t months);
void ReEntryChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, const tSelectionState& s);
void CheckForPlanChange(const tPolicyInHand& p);
void ProcessBenefitChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                           tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
void KeepFirstCessionOnly(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, const tRunInputs& inputs);
void SetCessionTypes(const tPolicyInHand& p);
void SetConversionFields();

// Steps of ProcessBenefitChanges on the coverage `Rider` (the PO working
// record is its insured's): a coverage added in the extract is allocated
// and brought to date; an ended one is reversed to the change date, its
// RI record takes status 2, its bit leaves the rider bitmask and its node
// leaves the coverage list (Rider := its predecessor).
void ProcessNewBenefit(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
void ProcessBenefitTerminated(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                              tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs);

// ---- In-force fields these updates use, by role -----------------------------------------
// Roles the policy assembly does not fix (reinsurance/assemblyroles.h has
// the others):
//   PO  byte 41  re-entry count             date 5  effective date
//       text at 253 (10) residence code (the first two characters)
//   RI  byte 44  rating age                 byte 38 class letter
//       byte 43  sex code (byte 41 is the smoker code)
//   RE  date 1 (43)  start date
inline int32_t& POEffectiveDate(tPODecodedValues& v) { return v.Date5; }
std::string POResidenceCode(const tPODecodedValues& v);
void SetPOResidenceCode(tPODecodedValues& v, const std::string& code);
inline int32_t& RIStartDate(tRIDecodedValues& v) { return v.Date50; }
inline char RIClassLetter(const tRIDecodedValues& v) { return v.Byte38 ? static_cast<char>(v.Byte38) : ' '; }
inline void SetRIClassLetter(tRIDecodedValues& v, char c) { v.Byte38 = static_cast<uint8_t>(c); }
inline char RISexCode(const tRIDecodedValues& v) { return v.ByteB ? static_cast<char>(v.ByteB) : ' '; }
inline void SetRISexCode(tRIDecodedValues& v, char c) { v.ByteB = static_cast<uint8_t>(c); }
inline int32_t& REStartDate(tREDecodedValues& v) { return v.Date43; }

// The plan header byte holding the plan's renewal term in years (the
// re-entry count of a new first insured divides by it).
inline constexpr size_t kPHImageRenewalTerm = kPHImagePeriodWord;
inline uint8_t PlanRenewalTermYears(const tPlanImage& plan) { return plan.Byte(kPHImageRenewalTerm); }

// The re-entry count of a first insured made for this run: whole years from
// `from` to `changeDate` divided by the renewal term. A term of 0 gives 0
// with a level-2 message naming the coverage.
uint8_t ReEntryCountFor(const tPolicyInHand& p, int32_t changeDate, int32_t from, uint8_t termYears,
                        const std::string& coverage);

// ---- Extract values kept per insured -------------------------------------------------------
// The insured's own extract values these updates compare, beside the ages
// and birth date the assembly keeps (InsuredExtract, reinsurance/
// assembly.h). NoteInsuredUpdateValues takes them from the extract record
// in hand when the node takes its extract values; for the first insured,
// without a note, the extract record in hand (the policy's first) serves.
struct tInsuredUpdateValues {
  bool Present = false;
  std::string KeyText;    // the node's key when noted (a node of another policy never matches)
  char Sex = ' ';
  char ClassLetter = ' ';
  std::string Residence = "  ";
  tNameRecord Name;
};
void NoteInsuredUpdateValues(tTransactionState& t, const tSelectionState& selection, const tPORecord& node);
// The node's values: noted ones, else for the head node those of the
// extract record in hand, else not Present.
tInsuredUpdateValues InsuredUpdateValues(const tTransactionState& t, const tSelectionState& selection,
                                         const tPORecord* node);
void ResetInsuredUpdateValues(tTransactionState& t);

// The extract's fields these updates read and write, by role.
int32_t& XtrSecondDate();
int32_t XtrEffectiveDate();
char XtrCessionType();
std::string XtrResidenceCode(const tSelectionState& selection);
