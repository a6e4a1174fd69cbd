#include "reinsurance/trxwriting.h"

#include "core/runlog.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "records/txengineview.h"
#include "records/txlayout.h"
#include "records/txreader.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/participation.h"
#include "reinsurance/treatyselection.h"

using txlayout::Fit;

namespace {
std::unique_ptr<tTransactionWriter> g_writer;
// The rider SetCurrentTrx found current; EndTransaction puts it back.
tRiderRecord* g_transactionRider = nullptr;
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

char GetMode() {
  ShowProcedureName("PX GetMode");
  char mode = POModeLetter(PO.Working.Values);
  const tRINode* coverage = PO.Head ? PO.Head->Coverages : nullptr;
  const tRENode* cession = coverage ? coverage->Cessions : nullptr;
  if (!cession) return mode;
  if (RETreatyKey(cession->Values) == Fit(kNoTreatyKey, 9) && cession->Next) cession = cession->Next;
  if (!FindTreaty(RETreatyKey(cession->Values), CurrentTrx.PolicyYear, false)) {
    const char letter = static_cast<char>(TY.Image.Byte(kTYImageKindLetter));
    if (letter != 'P' && letter != '\0') mode = letter;
  }
  return mode;
}

void GetModeFactor(const std::string& code, double factor, int periods) {
  ShowProcedureName("PX GetModeFactor");
  const char mode = GetMode();
  double modeFactor = 1.0;
  if ((mode == 'M' || mode == 'Q' || mode == 'S') && BasePolicy) modeFactor = BasePolicy->Plan.ModeFactor(mode);
  if (BasePolicy) BasePolicy->PremiumFactor = modeFactor;
  TrxFactors.ModeFactor = modeFactor;
  if (Fit(code, 2) == "NB") TrxMonths = mode == 'M' ? 1 : mode == 'Q' ? 3 : mode == 'S' ? 6 : 12;
  TrxFactors.PeriodFactor = periods * factor;
  TrxFactors.ShareFactor = TrxFactors.ModeFactor * TrxFactors.PeriodFactor;
}

void SetTrxCode(const std::string& code) {
  CurrentTrx.TransactionCode = Fit(code, 2);
  CurrentTrxCode = CurrentTrx.TransactionCode;
}

void SetCurrentTrx(const std::string& reason, const std::string& code, int policyYear) {
  const uint8_t year = ToByte(int64_t{policyYear}, "transaction policy year");
  CurrentTrx = tCurrentTrx{};
  SetTrxCode(code);
  CurrentTrx.Reason = Fit(reason, 2);
  CurrentTrx.PolicyYear = year;
  g_transactionRider = Rider;
  MissingTrailerValues = false;
}

void EndTransaction() {
  Rider = g_transactionRider;
  DisposeReinsurerList(RP0);
}

void SaveLastTransaction() {
  tREDecodedValues& cession = RE.Working.Values;
  LastTrx.Reinsurer = Fit(REReinsurer(cession), 2);
  LastTrx.TreatyKey = RETreatyKey(cession);
  LastTrx.PlanCode = Fit(POPlanCode(PO.Working.Values), 3);
  LastTrx.KeySuffix = StartKeySuffix;
  LastTrx.Reason = Fit(CurrentTrx.Reason, 2);
  LastTrx.Reversal = ReversalMode;
}

void NegateTrxAmounts() {
  CurrentTrx.Amount1 = ToInt32(-int64_t{CurrentTrx.Amount1}, "negated ceded face");
  CurrentTrx.Amount3 = ToInt32(-int64_t{CurrentTrx.Amount3}, "negated adjustment amount");
  CurrentTrx.Amount2 = ToInt32(-int64_t{CurrentTrx.Amount2}, "negated ceded amount at risk");
}

void LoadTXCessionView() {
  tRENode& node = RE.Working;
  tREDecodedValues& v = node.Values;
  TXCession.PolicyNumber = v.Key.PolicyNumber.empty() ? PolicyKey : v.Key.PolicyNumber;
  TXCession.CompanyCode = Fit(REReinsurer(v), 2);
  TXCession.Status = v.Status;
  TXCession.TreatyKey = RETreatyKey(v);
  TXCession.Date = REPaidTo(v);
  TXCession.RatioSwitch = v.RatioSwitch;
  TXCession.CededRatio = v.RatioSwitch ? v.CededRatio : 0;
  TXCession.CessionCode = Fit(REReinsurer(v), 2);
  TXCession.ShareSwitchByte = RE.FlagBit26(node) ? 1 : 0;
}

void WriteCessionAmounts(const std::string& code, const std::string& reason, const tTXFactorBlock& factors,
                         bool premiumFlag, bool changeFlag) {
  if (!code.empty()) SetTrxCode(code);
  if (!reason.empty()) CurrentTrx.Reason = Fit(reason, 2);
  LoadTXCessionView();
  N7TX.X4.ReinsurerSetUp(factors, premiumFlag ? 1 : 0, EffectiveDateSwitch, changeFlag ? 1 : 0);
  N7TX.WriteX4();
  LastTrx.Code = Fit(N7TX.X4.V.TransactionCode, 2);
  N7TX.FillX5(N7TX.X5);
  N7TX.WriteX5();
}
