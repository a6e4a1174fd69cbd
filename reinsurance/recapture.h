// Recapture for a reinsurer: for each node of the recapture list (files/
// policydates.h, RC_Top) the premiums reported to the reinsurer after the
// recapture date are reversed in pieces (the part year to the last
// anniversary, whole years "CC"/"CH", the stretch to the recapture date
// with the recapture code) and paid again for the company's own account
// (to the next anniversary, whole years "RL", the rest to the paid-to date
// at recording). A partly recaptured cession is split: it keeps what stays
// ceded and a new cession takes the recaptured part.
//
// RecapturePolicyForReinsurer (reinsurance/paymentchanges.h) runs the whole
// list; the steps are here for the transaction writer and the tests.
// Failures: a coverage without room for the split cession (255 cessions)
// throws tEngineRangeError (the policy fails at level 3).
#pragma once
#include <cstdint>
#include <string>

#include "files/policydates.h"
#include "records/txrecords.h"
#include "reinsurance/enginerun.h"

struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tSelectionState;
struct tRunInputs;

// One piece as it is handed to the cession writing.
struct tRecapturePiece {
  int32_t Date = 0;
  std::string Code;
  std::string Reason;
  int PolicyYear = 0;
  bool Reversal = false;
  tTXFactorBlock Factors;
};

// The pieces go to RecapturePieceSink (the transactions state); unset: the
// X2 records of the policy and, through WriteRecaptureForRiders, the X3 and
// X4/X5 records of the cessions. A sink stands in for the cession writing
// (and moves the paid-to date itself).

class tRecapture {
 public:
  tRecapture(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, tPricingState& pricing,
             const tSelectionState& s, const tRunInputs& inputs, tRCNode& node)
      : p(p), t(t), a(a), pricing(pricing), s(s), inputs(inputs), node_(node) {}
  // Every step for the node, from StartRecapture to the last pay piece.
  void WritePieces(bool firstNode);

  void StartRecapture();
  // The factor block for the stretch between `date` and the paid-to date.
  void ModalSplit(int32_t date);
  void WriteRecapturePiece(int32_t date, const std::string& code, const std::string& reason);
  void WriteRecaptureForRiders(int32_t date, const std::string& code, const std::string& reason);
  void WriteRecaptureCession(int32_t date, const std::string& code, const std::string& reason);
  // Before a cession is priced: the premium terms of the coverage's plan
  // (and the base coverage's) and of the cession's own treaty, read by
  // GetTYName (the cession's treaty-not-found mark).
  void SetUpCessionPricing();
  // While reversing: the ratio of the recorded ceded face to the cession's
  // (1, with message 355 at level 2, for a ceded face of 0).
  void SplitRecapturedAmount();
  void AdjustReversalAmount();
  // The split: the cession keeps the part that stays ceded, a new cession
  // with the next number takes the recorded face.
  void AddRecapturedCession();
  void ResetCededAmounts();

  // The run's objects the pieces work on.
  tPolicyInHand& p;
  tTransactionState& t;
  tAllocationState& a;
  tPricingState& pricing;
  const tSelectionState& s;
  const tRunInputs& inputs;

  // Piece state.
  std::string KeptCode, KeptReason;
  std::string RecaptureCode, PendingReason;
  tFlagGroup StatusToGive{};
  int32_t ReverseTo = 0, LastAnniversary = 0, NextAnniversary = 0;
  int32_t Months = 0;
  tTXFactorBlock SavedFactors;
  bool SplitMade = false, SplitPending = false;
  uint8_t SplitRider = 0, SplitCount = 0;
  std::string SplitCode;
  tRENode* SplitCession = nullptr;
  int32_t KeptFace = 0, KeptAAR = 0;
  double Ratio = 1.0;
  int PolicyYear = 0;
  bool PremiumFlag = false, ChangeFlag = false;
  bool ReversedOnRecaptureDate = false, PieceWritten = false;

 private:
  void LoadSplitCession();
  tRCNode& node_;
};
