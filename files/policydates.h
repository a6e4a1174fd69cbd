// Small routines the transaction engine shares with the statement and
// transaction writers: dates counted from the policy date of the working PO
// record, the release of the engine's rider list, the reinsurer
// participation lookup, the recapture (RC) list, death-benefit type texts,
// and the raising of the run's and the policy's error levels.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "files/enginestate.h"

// ---- Rider list ----------------------------------------------------------------------

void ReclaimRiderList();                   // frees the list from BasePolicy
void Rider_ReclaimMemory(tRiderRecord** link);
bool RiderIsEmpty(const tRiderRecord* rider);  // rider number 0
// The rider is BasePolicy; or, with CF flag 77.1, its plan letter is "W"
// under a base coverage whose plan letter is "U".
bool IsBaseRider(const tRiderRecord* rider);

// ---- Participation list ------------------------------------------------------------

// RPCursor := the first entry of the reinsurer and Rider's rider number;
// false (cursor none) when there is none.
bool FindRPRecord(const std::string& reinsurer);
// 0 when the trailer's second flag is 0; 1 when its first flag is 0 or no
// entry is found; otherwise the found entry's override flag for the trailer
// type letter (E, F, M, N, P, Q; other letters 1).
uint8_t RPFlagForCode(const tTrailerAmount& trailer);
// True when the mode factor or the period factor of the block is 0 (no
// premium is due for the transaction in hand).
bool OverrideValuesUnset();
// The extract's key numbers, with the three texts made afresh.
void SetKeyFromExtract(tKeySuffix& out);
// "Not Applicable", "Level", "Increasing", "Face Plus Premium", or
// "Unknown (n)".
std::string DeathBenefitTypeName(uint8_t type);

// ---- Policy dates (on the working PO record) ----------------------------------------------

// Whole years from the policy date, a part year counting as a year, plus
// the record's year offset. A result outside 0..255 is reported (the
// policy fails) and taken as 0 or 255.
uint8_t PolicyYearOf(int32_t date);
// The date's month with the policy date's day, cut to the month's length.
int32_t PolicyMonthDayOf(int32_t date);
// The date moved by n months with the policy date's day as it stands
// (not cut to the month's length).
int32_t AddMonthsPolicyDay(int32_t date, int16_t months);
// The policy month-day nearest the date (more than 15 days away: the month
// before or after), always a calendar date.
int32_t NearestPolicyMonthDay(int32_t date);
// The day cut to its month's length (dates with a month outside 1-12 stay
// as they are).
int32_t ClampMonthDay(int32_t date);

void SetChangeDate();
void SetRunPolicyYear();
void PreparePolicyDates();

struct tRINode;
struct tRENode;

// ---- Recapture list ------------------------------------------------------------------

struct tRCNode {
  std::string CedingCompanyCode;  // 2
  std::string TreatyKey;          // 9
  std::array<double, 3> OverrideValues{};
  int32_t FixedAmount = 0;
  int32_t RecaptureDate = 0;
  int32_t CessionDate = 0;
  int32_t CessionDateCopy = 0;
  tRiderRecord* Rider = nullptr;
  tRINode* Coverage = nullptr;
  tRENode* Cession = nullptr;
  tRCNode* Previous = nullptr;
  tRCNode* Next = nullptr;
};

// Appends a node for the working cession; its recapture date by the date
// rule of `treaty` (byte at image offset 712, 32-bit value at 713):
// 1 the policy date + value years, 2 the value itself, 3 the policy
// anniversary after the value date, otherwise (or with no treaty) `date`.
void RC_AddPointer(int32_t date, const tTreatyImage* treaty);
// The same by the rule of TreatyInHand.
void RC_AddPointer(int32_t date);
void ReclaimMemory_RC();

// ---- Error levels ----------------------------------------------------------------------

// Raises RunErrorLevel and PolicyErrorLevel to `level`; levels 1 to 4 are
// counted in RunMessageCounts.
void RaiseErrorLevel(uint8_t level);

// ---- Heap report -----------------------------------------------------------------------

struct tHeapStatus {
  int64_t TotalFree = 0;
  int64_t TotalUncommitted = 0;
};
// The heap status other routines last refreshed (RefreshHeapStatus).
extern tHeapStatus SharedHeapStatus;
void RefreshHeapStatus();
// Where TraceMemory's two lines go; unset: nowhere.
extern void (*MemoryTraceHook)(const std::string& line);
// Builds the two heap lines (see the .cpp) and hands them to the hook;
// returns them joined by a line feed.
std::string TraceMemory(const std::string& text, bool mark);
