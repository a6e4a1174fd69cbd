// What a run reads besides the in-force files: the company's engine
// options, the renewal file, the RNS file, the extract values the engine
// works from, and the driver's own place in the run.
// One object a run, a member of the run's steps' state (reinsurance/enginesteps.h).
#pragma once
#include <chrono>
#include <memory>

#include "reinsurance/cessionlist.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/renewal.h"

struct tRunInputs {
  // The company's engine switches (ENGINE.CNF and the configuration).
  tEngineOptions EngineOptions;
  // The renewal file and the specified-reinsurance (RNS) file.
  tRenewalClass Renewal;
  tRnsClass Rns;
  // The extract record's values the engine works from.
  tXtrEngineValues XtrEngine;
  // The extract is open for the in-place marks.
  bool MarksOpen = false;
  // The run window: when its labels were last brought up to date, and the
  // texts and policy keys waiting to be shown.
  std::chrono::steady_clock::time_point LastPump{};
  tScreenTexts Screen;
  // When the progress labels were last shown.
  std::chrono::steady_clock::time_point LastProgress{};
  // Set between InitializePolicyVariables and the policy's finish or discard.
  bool PolicyOpen = false;
  // The installed policy paths (the base class until one is installed).
  std::unique_ptr<tPolicyPaths> Paths;
};

