// The options, the routine table and the frame of the change application
// (reinsurance/changeapplication.h) that its run state holds.
#pragma once
#include <cstdint>

struct tEngineRun;
struct tPolicyInHand;
struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;

// Company options these steps read (reinsurance/engineoptions.h); all off by
// default.
struct tChangeApplicationOptions {
  // A rating-age change on a coverage with a premium override is not
  // reversed (unless the policy-year trailer switch is on).
  bool AgeChangeWithoutReversal = false;
};

// The objects a per-change routine works on, gathered once by ApplyChanges
// from its own.
struct tChangeObjects {
  tEngineRun& Run;
  tPolicyInHand& Policy;
  tTransactionState& Transactions;
  tAllocationState& Allocation;
  tPricingState& Pricing;
  tSelectionState& Selection;
  tRunInputs& Inputs;
};
// A per-change routine; each entry of the engine's table passes the
// routine the objects it takes.
using tChangeRoutine = void (*)(const tChangeObjects& objects);

// The per-change routines ApplyChanges calls, one entry per routine. A test
// of the order may put recording stand-ins in place (ChangeRoutines;
// ResetChangeRoutines puts the engine's back). The policy-date change works
// from the frame's noted policy date (tChangeFrame) and moves it.
struct tChangeRoutines {
  tChangeRoutine UpdateAge;
  tChangeRoutine UpdateActuallIssueAge;
  tChangeRoutine UpdateRatingAges;
  tChangeRoutine UpdateBirthDates;
  tChangeRoutine RebuildTreaties;
  tChangeRoutine UpdateClassCode;
  tChangeRoutine UpdateResidenceCode;
  tChangeRoutine UpdateFace;
  tChangeRoutine UpdateNameText;
  tChangeRoutine PolicyDateChange;
  tChangeRoutine ProcessBenefitChanges;
  tChangeRoutine SetConversionFields;
  tChangeRoutine ReEntryChanges;
  tChangeRoutine UpdateSexCodes;
  tChangeRoutine UpdateSmokerCode;
  tChangeRoutine ChangeRatings;
  tChangeRoutine SetCessionTypes;
  tChangeRoutine KeepFirstCessionOnly;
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
