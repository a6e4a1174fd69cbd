// The run state of the in-force transaction engine: one tEngineRun for a
// run, holding the policy in hand (tPolicyInHand, files/enginestate.h).
// The run is the view the code below the engine reads (tEngineView,
// files/engineview.h: the policy, the message counts, the rider-expiry
// hook) with the options, counters, policy selection and outcome only the
// engine reads.
//
// Whoever runs the engine owns the run object, puts it in hand with a
// tEngineRunScope for the run's length (which puts it in the view of the
// code below the engine) and hands it to the steps; the engine's messages
// take the policy in hand from the view (InHand()). A run starts from a
// fresh object, so two runs in one process start alike.
//
// Values that other units already hold are used where they are, not copied:
//   ProcessingDate, StopRequested, ProcessingComplete   core/globals.h
//   RunErrorLevel                                       files/indexfiles.h
//   PolicyKey, ReversalMode, ChangeMask                 EngineMessageState (core/errorobject.h)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/enginestate.h"
#include "files/engineview.h"
#include "files/indexfiles.h"

// Options of the run that the engine only reads; all zero unless the caller
// sets them.
struct tRunOptions {
  uint8_t MarkProcessed = 0;  // a policy without transactions gets status "9" in the extract
  uint8_t Rebuild = 0;        // every policy takes the new-business path and is written back
  std::string TraceFromKey;   // the detail trace runs between these two policy keys
  std::string TraceToKey;
};

// Transactions of the run by kind, shown on the run window; the writers of
// each kind count them.
struct tRunCounters {
  int32_t NewBusiness = 0;         // new-business policies
  int32_t Renewals = 0;            // renewal transactions
  int32_t Changes = 0;             // change and adjustment transactions
  int32_t StatusTransactions = 0;  // deaths, recaptures and terminations
};

// What the last ProcessExtract did.
struct tRunOutcome {
  bool Started = false;             // the loop ran (the preconditions held)
  bool Completed = false;           // every record and renewal was taken; no stop, level below 4
  std::string StopReason;           // why the run stopped early (a failure, a missing routine, an overflow)
  int32_t PoliciesProcessed = 0;    // ProcExtract calls
  int32_t RenewalOnlyPolicies = 0;  // RenewalOnly calls
};

// One run of the engine: what the code below the engine reads of it (the
// policy in hand, the message counts by level, the rider-expiry hook), its
// options and counters, the policy selection and what the run did.
struct tEngineRun : tEngineView {
  tRunOptions RunOptions;
  tRunCounters RunCounters;
  // Optional policy selection, sorted; empty: every policy is selected.
  std::vector<std::string> PolicySelection;
  tRunOutcome Outcome;
};

// The policy number of the extract record in hand, padded to the configured
// policy-number length (25 characters at most); the error object shows it.
inline std::string& PolicyKey = EngineMessageState.PolicyKey;
// The policy's changes (the change record's mask).
inline int64_t& ChangeMask = EngineMessageState.ChangeMask;
// 1 while reversal transactions are written.
inline uint8_t& ReversalMode = EngineMessageState.ReversalMode;

// The policy of the run in hand (the one in the view of the code below the
// engine). Outside a tEngineRunScope it is the idle view's: a program that
// never runs the engine reads zeros from it.
inline tPolicyInHand& InHand() { return EngineView().Policy; }

// Puts `run` in hand for the scope's length; the run in hand before comes
// back when it ends.
class tEngineRunScope {
 public:
  explicit tEngineRunScope(tEngineRun& run);
  ~tEngineRunScope();
  tEngineRunScope(const tEngineRunScope&) = delete;
  tEngineRunScope& operator=(const tEngineRunScope&) = delete;

 private:
  tEngineView* previous_;
};

// The change record at policy start: every flag, ChangeMask and the pending
// codes zero.
void ResetChangeFlags();
