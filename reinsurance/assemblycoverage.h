// The coverage list from the extract: the base coverage and the benefit
// riders (ADB, CIR, WP and four user benefits) the extract record carries,
// each with its plan header copy, unit amount, premium factor and face.
//
// The routines work on the coverage list of the policy in hand (`p`:
// BasePolicy, Rider), the selection state (`s`) and the run's inputs they
// take as parameters, the extract object Xtr, the PO working record and the
// RI/RE lists. Messages go to the error object; a level-3 message fails the
// policy. A benefit node that cannot be kept (plan not found, issue age
// outside the plan's limits) is dropped and the policy goes on.
#pragma once
#include <cstdint>
#include <string>

#include "files/planheader.h"
#include "reinsurance/enginerun.h"

struct tRunInputs;
struct tSelectionState;

// Switches of the coverage list that the configuration sets (all off
// until then).
struct tCoverageOptions {
  bool Waiver = false;            // the WP face and second amount may come from elsewhere
  bool WaiverLimit = false;       // a new policy's waiver is limited to the base cessions
  uint8_t ExpiryStatus = 4;       // the status of a base plan run out before the initial date
};

// One benefit block of the extract record.
struct tBenefitBlock {
  bool HasFlag = false;  // the layout has the block's present flag
  char Flag = 'N';       // "Y" when present
  std::string PlanCode;  // the block's own plan code (blank: none)
  char TrailerCode = '0';
  int32_t Face = 0;
  int32_t SecondAmount = 0;
  double Rating = 1.0;  // a factor (1.0 standard)
};
// The extract's block of a coverage group (records/extractlayout.h
// XtrCoverageGroup) as the record in hand has it.
tBenefitBlock BenefitBlockOf(int coverageGroup);

// The base plan into `node`'s plan copy: the extract's plan code when the
// policy is not in force, else the PO record's. Not found: message 100
// (level 3) and false.
bool FindBasePlan(const tPolicyInHand& p, tRiderRecord& node);
// The base node `Rider` from the extract (ages, face, amount at risk,
// ratings, flags; the nodes after it are freed). Messages 100, 101, 400,
// 401, 402.
void SetBasePol(const tEngineRun& run, const tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs);
// Benefit period and kind of a node from its plan (a node's period never
// exceeds the base node's).
void SetBenefitPeriod(const tPolicyInHand& p, tRiderRecord& node);
// Unit amount, trailer overrides, in-force amounts and premium factor of a
// node from its plan copy (message 104 when the plan has no unit amount).
void CheckPHVars(const tPolicyInHand& p, tRiderRecord& node);
// The six trailer amounts unset, the premium percentages 0.
void ResetRiderOverrides(tRiderRecord& node);
// The face for `date` when the base plan has monthly values and the
// monthly-face trailers are open (the RI working record and `Rider` take
// it); the face unchanged otherwise. Monthly values without one for the
// month: message 501 (level 3) and 0.
int32_t GetFaceForDate(const tPolicyInHand& p, int32_t face, int32_t date);
// A waiver coverage limited to the amounts of the base cessions it shares
// a cession number with (nothing when the extract gives the WP second
// amount).
void LimitWaiver(const tPolicyInHand& p, tRiderRecord& node);

// Fills a new benefit node (message 103 when its plan is not found; the
// node's plan then stays marked not found).
void SetRiders(const tPolicyInHand& p, const std::string& name, tRiderRecord& node, const std::string& planCode,
               const tKeySuffix& keyParts, uint8_t riderNumber, char trailerCode, double rating, int32_t secondAmount,
               int32_t face);
// One benefit of the extract: a present benefit added to the list or its
// node updated (338 for a face of 0; 100, 101 drop the new node); an
// absent one takes its node out of the extract.
void SetRider(tPolicyInHand& p, tSelectionState& s, const std::string& name, const tBenefitBlock& block,
              const std::string& planCode, const tKeySuffix& keyParts);
// User benefit n (1 to 4).
void SetUserBenefit(tPolicyInHand& p, tSelectionState& s, int n, const tKeySuffix& keyParts);
// The benefits of the extract after the insured's in-force riders; each
// benefit added takes the next clear bit of the PO rider bitmask.
void SetBenefits(tPolicyInHand& p, tSelectionState& s, uint8_t firstRider, const tKeySuffix& keyParts);

// ---- A new policy's records from the extract ----------------------------------------------

// The PO working record of the insured in hand from the extract (key,
// status, dates, mode, plan, ages, rider bitmask, code list, counter);
// `withCoverages`: the base coverage and the benefits too. Stops after the
// dates when the base plan is not found (message 100). Encoded into the
// current PO node; Rider := BasePolicy afterwards.
void SetPOValues(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs, bool withCoverages);
// The RI working record of the coverage `Rider` (found or made in the RI
// list of the PO node in hand) from the node and the PO working record;
// a coverage already run out takes the status 4 (the PO too for the base).
void SetRIValues(const tEngineRun& run, const tPolicyInHand& p, const tSelectionState& s);
// The RI start date: the extract's original date for a re-entry, else the
// PO policy date.
void SetRIStartDate();
