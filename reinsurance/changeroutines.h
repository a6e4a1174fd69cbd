// The options, the routine table and the frame of the change application
// (reinsurance/changeapplication.h) that its run state holds.
#pragma once
#include <cstdint>

struct tTransactionState;

// Company options these steps read (reinsurance/engineoptions.h); all off by
// default.
struct tChangeApplicationOptions {
  // A rating-age change on a coverage with a premium override is not
  // reversed (unless the policy-year trailer switch is on).
  bool AgeChangeWithoutReversal = false;
};

// The per-change routines ApplyChanges calls, one entry per routine; each
// entry is the routine itself. A test of the order may put recording
// stand-ins in place (ChangeRoutines; ResetChangeRoutines puts the engine's
// back).
struct tChangeRoutines {
  void (*UpdateAge)();
  void (*UpdateActuallIssueAge)();
  void (*UpdateRatingAges)();
  void (*UpdateBirthDates)();
  void (*RebuildTreaties)();
  void (*UpdateClassCode)();
  void (*UpdateResidenceCode)();
  void (*UpdateFace)();
  void (*UpdateNameText)();
  void (*PolicyDateChange)(int32_t& notedPolicyDate);
  void (*ProcessBenefitChanges)();
  void (*SetConversionFields)();
  void (*ReEntryChanges)();
  void (*UpdateSexCodes)();
  void (*UpdateSmokerCode)();
  void (*ChangeRatings)();
  void (*SetCessionTypes)();
  void (*KeepFirstCessionOnly)();
};

// What ProcessChanges keeps for the steps nested in it.
struct tChangeFrame {
  int32_t NotedPolicyDate = 0;  // the policy date the policy-date change works from
  bool CatchUpWritten = false;  // the catch-up's AdjustPayments wrote a payment
};

// The engine's own routines.
tChangeRoutines EngineChangeRoutines();
// The routines of the run in hand.
tChangeRoutines& ChangeRoutines(tTransactionState& t);
void ResetChangeRoutines(tTransactionState& t);
