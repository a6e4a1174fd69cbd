// Name, birth date and policy date checks of an in-force policy, the
// terminations the extract reports, the recapture trailer, the trailer
// reversal behind paid premiums and the reversal to the extract's
// reverse-to date.
//
// The checks compare the policy's PO nodes (and the extract values kept
// beside each, InsuredExtract) with the extract record in hand and record
// each difference through RecordChange (reinsurance/changerecording.h):
// message, code, ChangeMask bit, the change kind's flag in ChangeFlags and
// PendingReason "CH". Nothing is changed in the in-force records here;
// change application does that later. A check does nothing while the
// policy's error level is above 2.
//
// Failures: a policy year or duration that does not fit its byte throws
// tEngineRangeError with the value (the driver fails the policy at level 3
// and goes on); a treaty file that cannot be opened again after the
// trailer scan throws tEngineIOError (the run stops at level 4, incomplete).
#pragma once
#include <cstdint>
#include <string>

#include "files/planheader.h"
#include "files/porecord.h"

struct tEngineRun;
struct tAllocationState;
struct tPolicyInHand;
struct tPricingState;
struct tTransactionState;
struct tRunInputs;
struct tSelectionState;

// Positions of ChangeFlags.Flags these routines set or read.
inline constexpr size_t kReEntryChangeFlag = 21;
inline constexpr size_t kBirthDateChangeFlag = 25;
inline constexpr size_t kNameChangeFlag = 31;
inline constexpr size_t kPolicyDateChangeFlag = 33;
inline constexpr size_t kTrailerChangeFlag = 39;

// How many times the policy re-entered (a byte of the PO record) and the
// re-entry period of a plan in years (the plan's period byte when it counts
// years, 0 when the period is an end age).
int32_t PlanReEntryPeriod(const tPlanImage& plan);

// The name of every insured against its extract record (trimmed, upper-
// cased by the fixed Windows-1252 table): from the first insured whose name
// differs on, each insured's change is recorded (message 1006 with both
// names, "NC", bit 8). Nothing when both name fields of the extract are
// blank. The insureds' extract values are those `selection` keeps.
void CheckName(tPolicyInHand& inHand, tSelectionState& selection);
// The note of a name change: CR LF "    from <" old ">" CR LF "      to <"
// new ">", the running text cut at 62, 63, 65, 75, 125 and 126 characters
// as the pieces are added.
std::string NameChangeText(const std::string& from, const std::string& to);
// The birth date of every insured with extract values: message 1001 (level
// 1) "From:<old> To:<new>", "BD", bit 14; the policy key parts become the
// insured's. The insureds' extract values are those `selection` keeps.
void CheckBirthDate(tPolicyInHand& inHand, tSelectionState& selection);
// The extract's policy date against the first insured's: a date that agrees
// once moved by the re-entry period times the re-entry count, or a
// re-entry in hand, is no change; otherwise message 1007, "PD", bit 6.
void CheckPolicyDate(tPolicyInHand& inHand);
// An extract status of a termination kind: the "FA1" transaction with the
// code of the termination (SV, DA, ME, LC, LI, WC, AJ; "PS"/"CH" for
// sub-status 3), then the extract's status := the PO status.
void StatusCheck8_FA(tPolicyInHand& inHand, tTransactionState& transactions);
// WorkingTrxCode := code; `reason` := "RL" while the PO status is in force,
// else "TR".
void SetFATransactionCode(tPolicyInHand& inHand, const std::string& code, std::string& reason);
// The extract's policy year for "FA1": from the paid-to date, or from the
// change date when the policy date is not after it (a byte).
uint8_t TerminationPolicyYear();
// Reverses the paid premiums back to the extract's reverse-to date (codes
// "CC"/"CH") and notes it (message 1064, level 2).
void ReverseToXtrDate(tEngineRun& run, tPolicyInHand& inHand, tTransactionState& transactions, tAllocationState& a,
                      tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs);
// The closing "PR3" transaction of a pending recapture for which nothing
// was written.
void WriteRecaptureTrailer(tTransactionState& transactions);
// A trailer changed behind the paid-to date: the trailer lines of the base
// coverage are compared with their earlier versions from the start year on;
// the change is recorded by the code found ("PA" bit 0, "AR" bit 17, "CV"
// bit 18, any other bit 19). Nothing when the first cession is already paid
// to the start year. The treaty file is closed during the scan and opened
// again as it was.
void ProcessTrailerReversal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs);
