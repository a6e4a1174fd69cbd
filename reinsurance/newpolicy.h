// Reinsurance of a policy from the start: for every coverage the candidate
// treaties are selected, the amount to cede found, placed over treaties and
// reinsurers (automatically or from the specified cessions) and one cession
// (RE record) written per treaty that takes a part, with its share, its
// first-cession flag and its paid-to date. Cessions of an earlier placement
// that the new one no longer uses are closed.
//
// NewPolicy walks the coverages (Rider) of the policy in hand; DetREAmts
// places one coverage; SetReinsurerAmounts writes the cession of the
// candidate node in hand (Typ). The values read of the extract are those of
// Xtr and AllocationInput (the amounts and letters of the coverage in hand).
//
// Failures: a share of an amount to cede of 0, a 256th cession of a
// coverage and every value that leaves its field throw tEngineRangeError
// naming the coverage (the driver fails the policy at level 3). More than
// 200 cessions on a coverage is message 117 (level 3).
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/rirelist.h"
#include "reinsurance/allocationsamelife.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicyvalues.h"

// ---- RE fields the new-policy path writes, by role ------------------------------------
// The six flags at byte 59: the first-cession flag, the plan's flag (plan
// header byte 21), the two treaty flags (treaty bytes 19 and 20, or a
// residence table without an entry for the extract) and two kept clear. The
// two-bit value at byte 59 is the premium kind (1 'C', 0 'Y', 3 others).
// Type letter 1 is the cession's type, type letter 2 its base type.
inline uint8_t& REFirstCessionFlag(tREDecodedValues& v) { return v.Flags59[0]; }
inline uint8_t& REPlanFlag(tREDecodedValues& v) { return v.Flags59[1]; }
inline uint8_t& RETreatyFlag1(tREDecodedValues& v) { return v.Flags59[2]; }
inline uint8_t& RETreatyFlag2(tREDecodedValues& v) { return v.Flags59[3]; }
inline uint8_t& REPremiumKind(tREDecodedValues& v) { return v.Value59; }
inline char& RECessionType(tREDecodedValues& v) { return v.TypeLetter1; }
inline char& REBaseType(tREDecodedValues& v) { return v.TypeLetter2; }
inline int32_t& REPaidToDate(tREDecodedValues& v) { return v.Date47; }

// The ceded-amount field of a cession by ratio: the top bit and the ratio in
// parts of 10,000,000 (250,000 of 1,000,000 is 2,149,983,648).
inline constexpr int64_t kByRatioBase = 2147483648LL;
inline constexpr double kRatioParts = 10000000.0;

// Plan header and treaty bytes the path reads (image positions).
namespace nppos {
inline constexpr size_t kPlanFollowsBase = 10, kPlanAheadOff = 13, kPlanAheadOn = 14, kPlanTotalFace = 17,
                        kPlanREFlag = 21, kPlanDefault1 = 825, kPlanRatio = 826, kPlanDefault2 = 827;
inline constexpr size_t kTreatyBaseRatios = 5, kTreatyFlag1 = 19, kTreatyFlag2 = 20, kTreatyRatio = 24;
}  // namespace nppos

// ---- The routines ------------------------------------------------------------------------

struct tAllocationState;
struct tSelectionState;
struct tTransactionState;
struct tRunInputs;
struct tXtrEngineValues;
class tRnsClass;

void NewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a, tTransactionState& t,
               tRunInputs& inputs, bool paidToFlag, bool priorList);
// The same-life search for the working cession (RE.Working) as the cession
// step of the transaction writer runs it: its first-cession flag is set from
// the other cessions of the coverage before it (all others when it is
// recaptured); `followLater` follows the insured's later sequences in force.
void FindOtherCessionsOfWorkingCession(const tPolicyInHand& p, const tSelectionState& s, tAllocationState& a,
                                       bool followLater);
// What the selection and the allocation read of the extract record and the
// coverage in hand (SelectionExtract, AllocationInput with the coverage's
// cessions).
void LoadCoverageInputs(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a, const tRiderRecord& coverage,
                        bool newPolicy);
void DetREAmts(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a, tTransactionState& t,
               tRunInputs& inputs, bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList,
               bool repeat);
namespace vtRE01NP {
// Selection of the candidate treaties of the coverage in hand; 0 when
// treaties were selected. SetAmountToCede runs in every case.
int SelectTreatiesForRider(const tEngineRun& run, const tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                           tRunInputs& inputs, bool increase, bool second);
}  // namespace vtRE01NP
// Installs the selection above as the allocation's SelectTreatiesForRider
// (the face increases of the allocation call it) and the cession writer,
// both for the given run's objects; DetREAmts does it too.
void ConnectNewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                      tTransactionState& t, tRunInputs& inputs);
void SetAmountToCede(const tPolicyInHand& p, const tSelectionState& s, tAllocationState& a,
                     const tXtrEngineValues& extract);
// Raises AmountToCede by the further extract records of the policy (face,
// total face): each counts once, by the larger of the two.
void AddFurtherCoverages(const tPolicyInHand& p, tAllocationState& a,
                         const std::vector<std::pair<int32_t, int32_t>>& records);
// One cession for the candidate node in hand (Typ), CededFace > 0.
void SetReinsurerAmounts(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                         tTransactionState& t, const tXtrEngineValues& extract);
// The value for the cession's ceded-amount field: the amount, or for a
// cession by ratio kByRatioBase + round(ratio x 10,000,000). Sets the
// working cession's ratio fields and stored amount at risk.
int64_t SetREShare(const tPolicyInHand& p, const tSelectionState& s, const tAllocationState& a,
                   const tXtrEngineValues& extract, int32_t amount, bool flag);
// The working cession's ceded fields from the value SetREShare gave.
void StoreCededField(tREDecodedValues& v, int64_t field, int32_t coverageFace);
void InitializeREVariables();
void SetREVars(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a);
void SetOriginalAArs(const tPolicyInHand& p, tAllocationState& a);
void SetREPaidToDate(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, const tAllocationState& a,
                     bool flag);
void SetRECessionType(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a);
void FollowBaseCessions(tPolicyInHand& p, const tSelectionState& s, tAllocationState& a, const tRnsClass& rns);
void ClearCessionAmounts(tSelectionState& s, tAllocationState& a);
void CloseRemainingCessions(const tPolicyInHand& p, const tSelectionState& s);
void FinishRiderAllocation(tPolicyInHand& p, tSelectionState& s, tAllocationState& a);
bool LimitWaiverRequested(const tPolicyInHand& p, const tSelectionState& s);
bool RidersFollowSpecified(const tPolicyInHand& p, const tAllocationState& a);
bool RiderUsesOwnSpecified(const tPolicyInHand& p, tSelectionState& s, tAllocationState& a);
// The name of the coverage in hand as failures name it.
std::string CoverageName(const tPolicyInHand& p);
