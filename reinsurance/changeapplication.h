// Change application: what the checks recorded in ChangeFlags is applied
// to the in-force records in one fixed order, between a reversal of the
// premiums to the change date and a catch-up of them.
//
// ProcessChanges is the entry (the in-force path calls it once per policy,
// after the checks). It runs nothing for a policy whose error level is
// above 2. It: (1) sets the premium-change flags and, for a plan change,
// puts the old plan's header on the base coverage; (2) ReverseForChanges;
// (3) ApplyChanges; (4) while the error level stays at 2 or below,
// CatchUpAfterChanges and UpdatePolicyDuration. ApplyChanges and
// CatchUpAfterChanges share ProcessChanges' frame: the noted policy date the
// policy-date change moves, and whether the catch-up wrote a payment.
//
// Nothing here writes a message of its own; the routines called report.
// The in-force records are encoded into their nodes, not written: the
// driver writes them when the policy completes. A value that does not fit
// its field (a policy year above 255) throws tEngineRangeError: the driver
// fails the policy at level 3 and rolls back all of its transactions.
#pragma once
#include <cstdint>
#include <string>

#include "files/porecord.h"
#include "reinsurance/changeroutines.h"

struct tEngineRun;
struct tPolicyInHand;
struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;
struct tRINode;

void ProcessChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, tSelectionState& selection, tRunInputs& inputs);
// The recorded changes written into the in-force records (the steps in
// their fixed order; a level above 2 reached on the way stops it after the
// face update).
void ApplyChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
                  tSelectionState& selection, tRunInputs& inputs);
// RI cursor := the first coverage of the first PO record (loaded into the
// working record), RE cursor := that coverage's first cession (loaded).
// Without a coverage both cursors are left as they are.
void LoadFirstCoverage();
// The first coverage of the first PO record (none without one).
tRINode* FirstCoverageNode();

// True when the recorded changes may need the premiums reversed.
bool ReversalMayBeNecessary(const tPolicyInHand& p, const tTransactionState& t);
// True when, given that they may, they do.
bool ReversalIsNecessary(const tPolicyInHand& p);
// Reverses the premiums to ChangeDate when both tests hold (ChangeDate may
// move with the reversal), resets the coverages' overrides, puts the
// coverage cursor on the base coverage and the PO cursor on the first
// insured, takes a changed plan code from the extract and counts the change.
void ReverseForChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                       tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs);
// Brings the premiums forward again (AdjustPayments) or records the change
// with a null transaction; a changed premium mode gets its own null
// transaction.
void CatchUpAfterChanges(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                         tPricingState& pricing, const tSelectionState& s);
// With a change recorded: the PO policy year at the change date (when the
// change date is after the policy date), the PO record marked changed and
// encoded.
void UpdatePolicyDuration();
// Sets the cession's premium mode letter (REModeLetter) from the mode
// source; true when the extract's status is in force (not a recapture), a
// change is recorded and the paid-to date is off the policy's premium day
// (for annual premiums: off the anniversary).
bool PremiumDayOff(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s);
// The extract's plan code, blank-padded to 10 characters, into the PO
// record, the current RI record and the base coverage; the records encoded.
void TakeExtractPlanCode(const tPolicyInHand& p);

// The PO record fields the change application writes besides the ones the
// assembly names: the currency code (first 3 characters of the 5-character
// text at 248) and the policy year at the company's initial date (byte 41).
inline std::string& POCurrencyText(tPODecodedValues& v) { return v.Texts[6]; }
std::string POCurrencyCode(const tPODecodedValues& v);
inline uint8_t& POPolicyYearAtInitialDate(tPODecodedValues& v) { return v.ValueV; }
