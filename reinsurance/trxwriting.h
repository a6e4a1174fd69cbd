// The transaction writer: every reinsurance transaction of the engine goes
// through WriteTransaction (a whole policy, or the current coverage only),
// WriteSingleTransaction (the current cession) or WriteNullTransaction (X3
// and X4/X5 records without premium calculation). They write X2 to X5
// records and key records through the transaction database writer (N7TX).
//
// The free functions call the installed tTransactionWriter, so tests can
// record the calls; the base class is the real writer. A policy year is
// taken as an int: above 120 the writer refuses with message 310, and no
// caller's arithmetic wraps in a byte. Failures reach the policy's error
// level (level 3 discards the policy); a value that does not fit an X-record
// field throws tEngineRangeError / tTXRangeError for the driver to fail the
// policy with.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/txengineview.h"
#include "records/txrecords.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"

struct tTransactionState;
struct tAllocationState;
struct tPricingState;
struct tRunInputs;
struct tSelectionState;
struct tRiderRecord;

class tTransactionWriter {
 public:
  virtual ~tTransactionWriter() = default;
  // One transaction for every coverage of the policy from the base
  // coverage, or for the current coverage only when keepRider.
  virtual void WriteTransaction(const std::string& name, int policyYear, const std::string& code,
                                const std::string& reason, bool keepRider, double factor, int periods, int32_t date);
  // The transaction of the current cession (current RI and RE records);
  // `amount` is the transaction amount.
  virtual void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason,
                                      int32_t amount, bool firstTransaction, bool writeX2, bool writeX3);
  // An X3 per coverage and an X4/X5 pair per cession without premiums: for
  // `rider`, or for every coverage from the base when allRiders.
  virtual void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code,
                                    const std::string& reason, int32_t unused, bool allRiders);

 protected:
  // The transactions' state the writer is installed in (TransactionWriter
  // and InstallTransactionWriter set it); its engine's objects are the ones
  // the base writer works on.
  tTransactionState& State() const;

 private:
  friend tTransactionWriter& TransactionWriter(tTransactionState& t);
  friend void InstallTransactionWriter(tTransactionState& t, std::unique_ptr<tTransactionWriter> writer);
  tTransactionState* state_ = nullptr;
};

// The coverage step LoopThruRiders hands each coverage to: WriteRider
// (reinsurance/coveragetransactions.h) unless another is installed
// (nullptr: WriteRider again). It takes the objects of the run LoopThruRiders
// is handed.
using tCoverageStep = void (*)(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                               tPricingState& pricing, tSelectionState& s, const tRunInputs& inputs, int policyYear,
                               tRiderRecord* rider, const std::string& code, const std::string& reason,
                               bool keepRider, int32_t date);
void InstallCoverageStep(tTransactionState& t, tCoverageStep step);

// Walks the coverages (RI records) of the current PO record and writes
// each that has a coverage in the rider list through the coverage step;
// with keepRider only the current coverage, once. The run, the selection
// and the run inputs are handed on to the coverage step.
void LoopThruRiders(const tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                    tPricingState& pricing, tSelectionState& s, const tRunInputs& inputs, int policyYear,
                    const std::string& code, const std::string& reason, bool keepRider, int32_t date);

// The installed writer (the base class until one is installed).
tTransactionWriter& TransactionWriter(tTransactionState& t);
// Installs `writer` (nullptr: the base class again).
void InstallTransactionWriter(tTransactionState& t, std::unique_ptr<tTransactionWriter> writer);

void WriteTransaction(tTransactionState& t, const std::string& name, int policyYear, const std::string& code,
                      const std::string& reason, bool keepRider, double factor, int periods, int32_t date);
void WriteSingleTransaction(tTransactionState& t, int policyYear, const std::string& code, const std::string& reason,
                            int32_t amount, bool firstTransaction, bool writeX2, bool writeX3);
void WriteNullTransaction(tTransactionState& t, tRiderRecord* rider, int policyYear, const std::string& code,
                          const std::string& reason, int32_t unused, bool allRiders);

// The policy's premium mode letter: the PO record's, or the treaty's of the
// first cession when that treaty is found and its letter is not 'P' (the
// second cession's treaty when the first holds "No TY Key"), looked up in
// the selection's treaties.
char GetMode(const tPolicyInHand& p, const tSelectionState& s);
// The factor block (TrxFactors, reinsurance/cessionpricing.h) for the
// transaction: the mode factor of GetMode's letter from the base coverage's
// plan ('M', 'Q', 'S'; any other letter 1.0, also the base coverage's
// PremiumFactor), the period factor periods x factor, and their product;
// for "NB" TrxMonths becomes 1, 3, 6 or 12.
void GetModeFactor(tPolicyInHand& p, tPricingState& pricing, const tSelectionState& s, const std::string& code,
                   double factor, int periods);

// ---- The transaction in hand ------------------------------------------------------
// Clears CurrentTrx and stores the code (also CurrentTrxCode), the reason
// and the policy year, remembers Rider for EndTransaction and clears
// MissingTrailerValues. A year outside 0..255 throws tEngineRangeError.
void SetCurrentTrx(tPolicyInHand& p, tTransactionState& t, const std::string& reason, const std::string& code,
                   int policyYear);
// The transaction code of the transaction in hand (CurrentTrx and
// CurrentTrxCode together).
void SetTrxCode(tPolicyInHand& p, const std::string& code);
// Rider := the rider SetCurrentTrx remembered; the participation list freed.
void EndTransaction(tPolicyInHand& p, const tTransactionState& t, tAllocationState& a);
// LastTrx := the working cession's reinsurer code and treaty key, the PO
// record's plan code (3) and StartKeySuffix, CurrentTrx's reason and
// ReversalMode.
void SaveLastTransaction(tPolicyInHand& p);
// Negates the cession's ceded face, the adjustment amount and the ceded
// amount at risk of CurrentTrx (a value without a negative throws).
void NegateTrxAmounts(tPolicyInHand& p);
// One X4 and X5 pair (and key record) for the working cession: `code` and
// `reason` (when not empty) become CurrentTrx's, the cession view of
// `blocks` is loaded from the working RE record, then the X4 with the factor
// block, the premium flag, the effective-date switch and the change flag;
// LastTrx's code takes the X4's transaction code.
void WriteCessionAmounts(tPolicyInHand& p, tTXBlocks& blocks, const std::string& code, const std::string& reason,
                         const tTXFactorBlock& factors, bool premiumFlag, bool changeFlag);
// The cession view of the transaction writer's blocks (TXCession) from the
// working RE record.
void LoadTXCessionView(tTXCessionView& view);

// The policy and coverage views of the transaction writer's blocks
// (TXPolicy from the PO list, TXCoverage from the current RI record).
void LoadTXPolicyView(tTXPolicyView& view);
void LoadTXCoverageView(tTXCoverageView& view);
// With the CF's extract-status switch (ExtractStatusSwitch) on, an extract
// status that is not in force under a policy flagged not in force counts as
// a termination of the transaction.
bool XtrStatusNotInforce(const tPolicyInHand& p, const tTransactionState& t);
// The first policy year no transaction is written for.
inline constexpr int kFirstUnwrittenPolicyYear = 121;

// ToByte and ToInt32 (reinsurance/enginemath.h) of a whole number for the
// writer's steps: the value itself when it fits; otherwise the same
// conversion, which fails naming `what` (the text is made only then).
inline uint8_t ByteOrFail(int64_t v, const char* what) {
  return v >= 0 && v <= 255 ? static_cast<uint8_t>(v) : ToByte(v, what);
}
inline int32_t Int32OrFail(int64_t v, const char* what) {
  return v >= INT32_MIN && v <= INT32_MAX ? static_cast<int32_t>(v) : ToInt32(v, what);
}
