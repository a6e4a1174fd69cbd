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

struct tRiderRecord;
struct tTXFactorBlock;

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
};

// The installed writer (the base class until one is installed).
tTransactionWriter& TransactionWriter();
// Installs `writer` (nullptr: the base class again).
void InstallTransactionWriter(std::unique_ptr<tTransactionWriter> writer);

void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                      bool keepRider, double factor, int periods, int32_t date);
void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                            bool firstTransaction, bool writeX2, bool writeX3);
void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code, const std::string& reason,
                          int32_t unused, bool allRiders);

// The policy's premium mode letter: the PO record's, or the treaty's of the
// first cession when that treaty is found and its letter is not 'P'.
char GetMode();
// Steps of a transaction shared with the coverage and cession steps.
void SetCurrentTrx(const std::string& reason, const std::string& code, int policyYear);
void EndTransaction();
void SaveLastTransaction();
void NegateTrxAmounts();
void WriteCessionAmounts(const std::string& code, const std::string& reason, const tTXFactorBlock& factors,
                         bool premiumFlag, bool changeFlag);
