// Renewals of policies paid behind: 1,000 monthly policies 40 years behind
// without the several-periods switch (one renewal per month) and 100,000
// monthly policies one month behind, each a policy held in memory whose
// transactions go to a counting writer that moves the paid-to date as the
// writer's cession step does. Prints policies per second and transactions
// per policy. The X records of those transactions are the transaction
// writer's own cost and are measured with it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/globals.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Renew sets this to 0 before its timed loop and divides it by the policies done to give
// trx/policy.
int64_t g_transactions = 0;

// Stands in for the real writer: it stores nothing, but it must write the date back, since the
// renewal's progress is read from the cession.
class tCountingWriter : public tTransactionWriter {
 public:
  void WriteTransaction(const std::string&, int, const std::string&, const std::string&, bool, double, int,
                        int32_t date) override {
    ++g_transactions;
    // RE.Working is a copy of the cession node, so the date goes into both the listed cessions and
    // the working copy; setting one alone would leave them disagreeing. With no current coverage
    // the loop does nothing.
    for (tRENode* c = RI.Current ? RI.Current->Cessions : nullptr; c; c = c->Next) c->Values.Date47 = date;
    RE.Working.Values.Date47 = date;
  }
};

// Owns the nodes that the global PO, RI and RE lists point at, so it must outlive their use; Renew
// clears those pointers before its tBenchPolicy is destroyed.
struct tBenchPolicy {
  tPORecord insured;
  tRINode coverage;
  tRENode cession;
  tRiderRecord rider;

  void Set(int32_t policyDate, int32_t paidTo) {
    // The nodes are rebuilt from scratch because the renewal before has moved the cession's
    // Date47; without this the second policy would start already paid up.
    insured = tPORecord{};
    coverage = tRINode{};
    cession = tRENode{};
    insured.Values.Date1 = policyDate;
    insured.Values.Status[0] = 1;
    insured.Values.Key.PolicyNumber = "B1";
    insured.Coverages = &coverage;
    coverage.Values.Status[0] = 1;
    coverage.Values.Number57 = 100000;
    coverage.Values.Number53 = 90000;
    coverage.Values.Key.PolicyNumber = "B1";
    coverage.KeyText = RI.KeyText("B1", coverage.Values.Key.KeySuffix, 0);
    cession.Values.Key.PolicyNumber = "B1";
    cession.Values.Key.CessionNumber = 1;
    cession.Values.Status[0] = 1;
    cession.Values.Date47 = paidTo;
    cession.Image.assign(kRERecordLength, '\0');
    cession.KeyText = RE.KeyText("B1", cession.Values.Key.KeySuffix, 0, 1);
    coverage.Cessions = &cession;
    PO.Head = PO.Current = &insured;
    // The working copies are taken after the fields and links are filled in; a value set on the
    // nodes later would not reach them.
    PO.Working = insured;
    RI.Head = RI.Current = &coverage;
    RI.Working = coverage;
    RE.Current = &cession;
    RE.Working = cession;
    InHand().BasePolicy = InHand().Rider = &rider;
    InHand().PolicyState = tPolicyState{};
    // Dates are yyyymmdd numbers, so the remainder is the day: 19860110 % 100 = 10.
    InHand().PolicyState.PolicyDay = policyDate % 100;
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().StatusHandlingFlag = 0;
  }
};

void Setup() {
  auto& t = TransactionsInHand();
  InstallTransactionWriter(t, std::make_unique<tCountingWriter>());
  PricingInHand().ModeLetterSource = [] { return 'M'; };
  // No RE or RI file is opened here, so the header fields are filled by hand. Setup must run
  // before the first Set, which builds its key texts through RE and RI.
  RE.Header.Version = "015a";
  RI.Header.Version = "015a";
  RE.Header.KeySize = kREKeyLength;
  RI.Header.KeySize = kRIKeyLength;
  SetDefaultKeyLayout(RE.Header, tExternalFileKind::RE, kRERecordLength);
  SetDefaultKeyLayout(RI.Header, tExternalFileKind::RI, kRIRecordLength);
  EnsureEngineStateConnected();
  // A fixed date keeps the work the same on whatever day the benchmark runs. A policy paid to
  // 19860110 is 40 years and 21 days behind it.
  ProcessingDate = 20260131;
}

void Renew(benchmark::State& state, int policies, int32_t policyDate, int32_t paidTo) {
  auto& t = TransactionsInHand();
  Setup();
  tBenchPolicy p;
  int64_t done = 0;
  g_transactions = 0;
  for (auto _ : state) {
    for (int i = 0; i < policies; ++i) {
      // Set runs inside the timed loop, so its cost is part of policies/s.
      p.Set(policyDate, paidTo);
      CheckRenewal(Engine(), InHand(), t, AllocationInHand(), PricingInHand(), SelectionInHand(), false);
    }
    done += policies;
  }
  state.counters["policies/s"] = benchmark::Counter(static_cast<double>(done), benchmark::Counter::kIsRate);
  state.counters["trx/policy"] = static_cast<double>(g_transactions) / static_cast<double>(done);
  // The lists still point into p, a local, so they are emptied before it goes out of scope.
  PO.Head = PO.Current = nullptr;
  RI.Head = RI.Current = nullptr;
  RE.Current = nullptr;
  InHand().BasePolicy = InHand().Rider = nullptr;
  InstallTransactionWriter(t, nullptr);
}

// From 19860110 to 20260110 there are 40 * 12 = 480 monthly steps, against a single step in the
// one-month case.
void BM_FortyYearsBehind(benchmark::State& state) { Renew(state, 1000, 19860110, 19860110); }
void BM_OneMonthBehind(benchmark::State& state) { Renew(state, 100000, 20000110, 20251210); }

// One iteration is already the whole batch of policies, so the library is kept from choosing its
// own repeat count.
BENCHMARK(BM_FortyYearsBehind)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneMonthBehind)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
