// What the policy's own steps keep between calls: the assembly of the
// policy's records, the new-policy path, the policy routes, the treaty
// selection and the treaty rebuild.
// One object a run, a member of the run's steps' state (reinsurance/enginesteps.h).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/fieldcodecs.h"
#include "files/treaty.h"
#include "reinsurance/allocationsamelife.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicyvalues.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/treatyrebuild.h"
#include "reinsurance/treatyselection.h"

struct tSelectionState {
  tSelectionState() = default;
  // Frees the candidate list the run's last selection left.
  ~tSelectionState();
  tSelectionState(const tSelectionState&) = delete;
  tSelectionState& operator=(const tSelectionState&) = delete;

  // ---- The assembly of the policy's records ----
  tAssemblyAges AssemblyAges;
  tAssemblyOptions AssemblyOptions;
  // Waiver limits of the coverage's plan (ages), read by RiderHasExpired
  // for a coverage in waiver status; set by ConnectAssembly.
  tWaiverLimits (*WaiverLimitsOf)(const tRiderRecord& coverage) = nullptr;
  // The side tables of the policy in hand: the cession totals of each
  // coverage, what each cession took from its treaty and the extract values
  // of each insured (CoverageTotals, CessionTreaty, InsuredExtract).
  std::unordered_map<const tRINode*, tCoverageTotals> Totals;
  std::unordered_map<const tRENode*, tCessionTreaty> CessionTreaties;
  std::unordered_map<const tPORecord*, tInsuredExtractValues> InsuredValues;
  tTreatyImage Treaty;  // the treaty record in hand
  bool TreatyRead = false;
  // The key CheckForVERecords kept on its last run for the policy in hand;
  // empty until it has run.
  std::string KeptKey;

  // ---- The coverage list from the extract ----
  tCoverageOptions CoverageOptions;
  // Whole years from the PO policy date to the company's initial date (0
  // when the policy date is not earlier); set by SetBasePol.
  uint8_t YearsBeforeInitialDate = 0;
  // Set when a benefit was skipped for an issue age outside its plan's limits.
  uint8_t BenefitAgeOutOfRange = 0;
  // The rider number the next benefit node takes, less 1.
  uint8_t NextFreeRider = 0;

  // ---- The new-policy path ----
  tNewPolicyOptions NewPolicyOptions;
  tNewPolicyExtract NewPolicyExtract;
  tNewPolicyWork NewPolicyWork;
  // The extract records that follow the one in hand for the same policy and
  // policy date, as (face, total face). Unset: Xtr is read ahead and put back.
  std::function<std::vector<std::pair<int32_t, int32_t>>()> ReadAheadCoverages;
  // The view of the insured's cessions that the same-life search reads; the
  // working cession is appended by SetREVars. Unset: the coverage's cessions,
  // the earlier coverages of the PO record in hand and the insured's other
  // policy sequences (reinsurance/insuredpolicies.h).
  std::function<tLifeView()> LifeViewOfInsured;

  // ---- The policy routes ----
  tPolicyRouteOptions PolicyRouteOptions;
  // The sequence-change flag CheckSequence sets.
  bool SequenceChanged = false;
  // The extract's status as read, kept while the working status may change.
  tFlagGroup ReadStatus{};

  // ---- The treaty selection ----
  tSelectionExtract SelectionExtract;
  tCoverageSelectionFlags CoverageSelectionFlags;
  tSelectionOptions SelectionOptions;
  tTYPRecord* Typ0 = nullptr;  // the candidate list
  tTYPRecord* Typ = nullptr;   // the node in hand
  tSelectionParameters SelectionParameters;
  bool BaseCededExternally = false;
  // Set when no treaty could take the coverage (message 110).
  bool NoTreatyFlag = false;
  // The residence code tables (nothing fills them yet).
  tResidenceEntry* ResidenceValueTable = nullptr;
  tResidenceEntry* ResidencePairTable = nullptr;
  tTreatyCopy TreatyCopy;
  // The flags of the scan in progress.
  tScanFlags Scan;
  // Test hook: the heap check of AddNewTYP fails while set.
  bool SimulateNodeAllocationFailure = false;

  // ---- The treaty rebuild ----
  tRebuildSteps RebuildSteps;
  // The records of the policy as they were read, kept while the rebuild
  // runs (put back when the policy is discarded).
  std::vector<tRecordBeforeRebuild> BeforeRebuild;
};

