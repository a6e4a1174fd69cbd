// The transaction writer (not yet part of this engine: each routine ends the
// run naming itself).
#include "reinsurance/trxwriting.h"

#include "reinsurance/enginemath.h"

namespace {
std::unique_ptr<tTransactionWriter> g_writer;
}  // namespace

void tTransactionWriter::WriteTransaction(const std::string&, int, const std::string&, const std::string&, bool,
                                          double, int, int32_t) {
  MissingRoutine("WriteTransaction");
}
void tTransactionWriter::WriteSingleTransaction(int, const std::string&, const std::string&, int32_t, bool, bool,
                                                bool) {
  MissingRoutine("WriteSingleTransaction");
}
void tTransactionWriter::WriteNullTransaction(tRiderRecord*, int, const std::string&, const std::string&, int32_t,
                                              bool) {
  MissingRoutine("WriteNullTransaction");
}

tTransactionWriter& TransactionWriter() {
  if (!g_writer) g_writer = std::make_unique<tTransactionWriter>();
  return *g_writer;
}
void InstallTransactionWriter(std::unique_ptr<tTransactionWriter> writer) { g_writer = std::move(writer); }

void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                      bool keepRider, double factor, int periods, int32_t date) {
  TransactionWriter().WriteTransaction(name, policyYear, code, reason, keepRider, factor, periods, date);
}
void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                            bool firstTransaction, bool writeX2, bool writeX3) {
  TransactionWriter().WriteSingleTransaction(policyYear, code, reason, amount, firstTransaction, writeX2, writeX3);
}
void WriteNullTransaction(tRiderRecord* rider, int policyYear, const std::string& code, const std::string& reason,
                          int32_t unused, bool allRiders) {
  TransactionWriter().WriteNullTransaction(rider, policyYear, code, reason, unused, allRiders);
}

char GetMode() { MissingRoutine("GetMode"); }
void SetCurrentTrx(const std::string&, const std::string&, int) { MissingRoutine("SetCurrentTrx"); }
void EndTransaction() { MissingRoutine("EndTransaction"); }
void SaveLastTransaction() { MissingRoutine("SaveLastTransaction"); }
void NegateTrxAmounts() { MissingRoutine("NegateTrxAmounts"); }
void WriteCessionAmounts(const std::string&, const std::string&, const tTXFactorBlock&, bool, bool) {
  MissingRoutine("WriteCessionAmounts");
}
