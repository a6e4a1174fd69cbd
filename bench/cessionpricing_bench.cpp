// Premium pieces of cessions: 10,000 terminated cessions at policy years 60
// to 100 whose charge-back by years prices every year from 1 again, and
// 1,000,000 renewal cessions (VT_BENCH_POLICIES changes that count) with
// allowances, policy fee, premium charge and stamp duty. Prints cessions
// priced per second and the rate and allowance lookups per cession, then
// times the same lookups alone (the same keys, kinds and ages through the
// rate file and its run cache, no arithmetic) and prints the ratio of the
// pricing to the lookups alone.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench_ratios.h"
#include "bench_run.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "files/idxengine.h"
#include "files/newfiles.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "tools/enginehand/enginehand.h"

namespace {

constexpr int kTerminations = 10000;
// With 41 years from 60 on, the last is 60 + 41 - 1 = 100.
constexpr int kFirstTerminationYear = 60;
constexpr int kTerminationYears = 41;  // 60 to 100
constexpr int kRenewalYears = 30;
long Renewals() { return vtbench::PoliciesFromEnvironment(1000000); }

std::string RateRecord(const std::string& key, const std::vector<int32_t>& values) {
  std::string r(652, '\0');
  // The key is padded with blanks to 24 bytes and the rest of the record starts as zeros. Values
  // begin at byte 141, four bytes each, so 127 at most fit in 652 bytes; the tables here use 121,
  // ending at byte 624.
  for (size_t i = 0; i < 24; ++i) r[i] = i < key.size() ? key[i] : ' ';
  r[24] = 34;
  r[26] = static_cast<char>(values.size());
  r[31] = 2;
  r[33] = 2;
  for (size_t a = 0; a < values.size(); ++a)
    for (size_t b = 0; b < 4; ++b) r[141 + 4 * a + b] = static_cast<char>((values[a] >> (8 * b)) & 0xFF);
  return r;
}

std::vector<int32_t> Years(int32_t first, int32_t later) {
  // Entries 0 to 120, where only entry 0 differs: Years(5000, 3000) holds 5000 once and 3000 from
  // entry 1 on.
  std::vector<int32_t> v(121, later);
  v[0] = first;
  return v;
}

const std::filesystem::path& Folder() {
  // The folder is made at the first call and carries the process id, so runs side by side do not
  // share rate files. main removes it.
  static const std::filesystem::path f = vtbench::ScratchFolder("vt_cessionpricing_bench_");
  return f;
}

bool MakeRates() {
  // Each key is exactly ten characters, the key length given to CreateNewFile, so the blanks
  // inside them count. The fifth character of the AL00 keys is the allowance code that Terms
  // selects.
  const std::vector<std::pair<std::string, std::vector<int32_t>>> tables{
      {"YRT01 MN01", Years(250, 250)},     {"SUB01 MN01", Years(200, 200)},   {"FE00  MN01", Years(5000, 3000)},
      {"AL00S MN01", Years(8000, 1000)},   {"AL00K MN01", Years(11000, 11000)}, {"AL00T MN01", Years(5000, 500)},
      {"AL00F MN01", Years(10000, 0)},     {"AL00E MN01", Years(2500, 2500)},
  };
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, "RF", "C:" + Folder().string() + "/", 10, 652, "000a", "")) return false;
  // The record length goes into the header, and the header to the file, before the first record is
  // written.
  header.RecordLength = 652;
  if (!WriteHeader(header, data, data)) return false;
  for (const auto& [key, values] : tables) {
    std::string record = RateRecord(key, values);
    if (!WriteRecord(key, 0, 10, nullptr, record, data, data, header, 652)) return false;
  }
  data.Close();
  return true;
}

// Every rate lookup goes through this one file object, which is what lets Settle learn a key from
// LastKey.
tRFClass company;
// Lives at file scope because the engine state points to it from Prepare until main clears the
// pointers.
tRiderRecord base;

// The coverage, treaty and options every cession shares: 100,000 of a face
// of 200,000 ceded, rated 1500 with a flat extra; the treaty's fee,
// allowances, premium charge 2 % and stamp duty 0.5 %.
void Prepare() {
  tPricingState& pricing = PricingInHand();
  // Benchmarks and recordings all call Prepare, in whatever order they are selected, but the rate
  // file is made and opened once. A failure there aborts, as nothing could be priced without
  // rates.
  static bool done = false;
  if (done) return;
  done = true;
  if (!MakeRates()) std::abort();
  if (!company.OpenFile("RF", Folder().string() + "/", "Rate File", "000a", 652, false, false)) std::abort();
  // All four places refer to the same file, so whichever one a lookup uses, it finds the tables
  // made above.
  pricing.RateFiles = tRateFiles{&company, &company, &company, &company};
  EnsureEngineStateConnected();
  InHand().OverrideAmounts = {1, 1, 0};  // the in-force override values are set: the treaty's rates are read
  base.PlanCode = "BASE      ";
  base.UnitAmount = 1000;
  base.Face = base.AmtAtRisk = 200000;
  base.BenefitPeriod = 100;
  InHand().BasePolicy = InHand().Rider = &base;
  pricing.RateCoverage.Reinsurer = "XY";
  pricing.RateCoverage.CompanyCode = "ZZ";
  pricing.RateCoverage.TreatyKey = "ABC01XY01";
  pricing.RateCoverage.Face = 200000;
  pricing.RateCoverage.CededAmount = pricing.RateCoverage.TrxFace = pricing.RateCoverage.TrxAmountAtRisk = 100000;
  // Issue age 20 plus 99 years gives 119 in policy year 100, still within the tables' last entry,
  // 120.
  pricing.RateCoverage.IssueAge = pricing.RateCoverage.POIssueAge = 20;
  pricing.RateCoverage.Rating = 1500;
  pricing.RateCoverage.FlatExtra1 = 2.5;
  pricing.RateCoverage.FlatExtra1Years = 5;
  pricing.PremiumPlan.Periods[0].Length = 100;
  pricing.PremiumPlan.Periods[0].IndexCode = 1;
  // Copied before the end age is set, so only the base plan gets TableEndAge 120.
  pricing.BasePremiumPlan = pricing.PremiumPlan;
  pricing.BasePremiumPlan.TableEndAge = 120;
  pricing.TreatyPremium.PremiumBasis = 'F';
  pricing.TreatyPremium.Bands[0].Standard = tRateSpec::FromText("SYRT01");
  pricing.TreatyPremium.Bands[0].Substandard = tRateSpec::FromText("SSUB01");
  pricing.TreatyPremium.TableMultiple = 2;
  pricing.PricingCession.CededAmountAtRisk = 100000;
  // The policy date lies 105 years before the change date, which leaves room for the 100 policy
  // years of the longest termination.
  pricing.PricingCession.PolicyDate = 19200101;
  pricing.PricingCession.ChangeDate = pricing.PricingCession.REDate = 20250601;
  pricing.PricingOptions.ExemptCodes = "NB;RL";
}

// The treaty terms: renewals price their allowances from S, T, F and E;
// terminations charge back by years with every allowance from K, whose 110 %
// never lets the premiums pass the allowances, so every year from 1 is priced.
void Terms(bool termination) {
  // Starts from empty terms, so a charge-back method set for terminations does not remain when
  // renewals are priced next.
  PricingInHand().TreatyTerms = tPricingTerms{};
  tPricingTerms& t = PricingInHand().TreatyTerms;
  t.Key = "ABC01XY01";
  // The star takes the place of the allowance code: with K the table read is AL00K.
  t.AllowanceSpec = tRateSpec::FromText("DAL00*");
  if (termination)
    t.AllowanceCodes = {'K', 'K', 'K', 'K', 'K', 'U'};
  else
    t.AllowanceCodes = {'S', 'T', 'F', 'E', 'E', 'U'};
  t.ChargesFee = true;
  t.PolicyFeeSpec = tRateSpec::FromText("DFE00");
  t.FeeInCharges = true;
  // On this scale 100,000 is the whole, so 2000 is 2 % and 500 is 0.5 %. The allowance tables use
  // 10,000 instead, where K's 11000 is 110 %.
  t.PremiumChargeRate = 2000;
  t.StampDutyPerPremium = 500;
  if (termination) t.ChargeBackMethod = '3';
}

void PriceCession(bool termination, int year) {
  tPricingState& pricing = PricingInHand();
  // Results, rate sources and factors of the previous cession are cleared first, so each call
  // prices from the same starting point and the order of the cessions does not matter.
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  pricing.CoveragePremium = tCoveragePremium{};
  InHand().PremiumPieces = tCessionPremiums{};
  InHand().CessionRateSources.fill(0);
  pricing.SavedRateSources.fill(0);
  pricing.TrxFactors = tTXFactorBlock{};
  pricing.TrxFactors.ModeFactor = pricing.TrxFactors.PeriodFactor = 1;
  // A termination is priced with a share of 0, so the sum checked in BM_Terminations is the
  // charge-back piece.
  pricing.TrxFactors.ShareFactor = termination ? 0 : 1;
  InHand().CurrentTrx.TransactionCode = termination ? "TM" : "RN";
  InHand().CurrentTrx.Reason = termination ? "TR" : "  ";
  InHand().CurrentTrx.PolicyYear = static_cast<uint8_t>(year);
  CalculateReinsurancePremiums(InHand(), PricingInHand(), year, false, 20250601);
}

// Runs through 60 to 100 and starts again: n = 40 gives 100 and n = 41 gives 60. The lookups
// therefore need recording for 41 cases only, and Replay picks them by the same remainder.
int TerminationYear(int n) { return kFirstTerminationYear + n % kTerminationYears; }
int RenewalYear(long n) { return 1 + static_cast<int>(n % kRenewalYears); }

// ---- The lookups of a cession, recorded once per distinct case ----------------------

struct tLookup {
  bool allowance = false;
  std::string key;
  // Stays D for allowances, matching the first letter of their rate spec; Settle sets it for the
  // other lookups.
  char kind = 'D';
  uint8_t age = 0;
};
using tLookups = std::vector<tLookup>;

// Set only while Record runs. pending means that the last entry of the list still lacks its key.
tLookups* recording = nullptr;
bool pending = false;

// The read announced last has finished once the next one is announced (or
// the cession is priced): the rate file's last key is then its key.
void Settle() {
  if (!pending || !recording) return;
  pending = false;
  tLookup& l = recording->back();
  // Ten characters are the length of the rate file's key, so Replay can pass this text back
  // unchanged.
  l.key = company.LastKey.substr(0, 10);
  // Follows the first letter of the specs in Prepare and Terms: D for the fee table FE00, S for
  // the premium tables YRT01 and SUB01.
  if (!l.allowance) l.kind = l.key.rfind("FE00", 0) == 0 ? 'D' : 'S';
}

void Announce(std::string_view tag) {
  // rfind with position 0 tests only the start of the tag. Names other than these two announce no
  // rate lookup and are ignored.
  const bool allowance = tag.rfind("FA GetRF", 0) == 0;
  if (!allowance && tag.rfind("PR GetPremRates", 0) != 0) return;
  // Must come before the new entry is added, because Settle fills in the last entry of the list.
  Settle();
  tLookup l;
  l.allowance = allowance;
  // The age is noted now, as pricing may have moved on to another year by the time the key is
  // known.
  l.age = static_cast<uint8_t>(allowance ? PricingInHand().PricingFrame.AllowanceAge
                                         : PricingInHand().RateCoverage.IssueAge);
  recording->push_back(l);
  pending = true;
}

std::vector<tLookups> Record(bool termination, int cases, int (*yearOf)(int)) {
  std::vector<tLookups> all(static_cast<size_t>(cases));
  Prepare();
  Terms(termination);
  // The run flags are saved and put back, and the hook is removed below, so the timed benchmarks
  // price without recording.
  const uint16_t flags = ProgramInfo.RunFlags;
  ProgramInfo.RunFlags = kRunTestMode;
  ProcedureNameHook = Announce;
  for (int n = 0; n < cases; ++n) {
    // The outer list has its full size from the start, so this pointer stays valid while the case
    // is priced.
    recording = &all[static_cast<size_t>(n)];
    PriceCession(termination, yearOf(n));
    // No further announcement follows a cession's last lookup, so it gets its key here.
    Settle();
  }
  // The hook goes before the pointer is cleared, since Announce writes through recording without
  // testing it.
  ProcedureNameHook = nullptr;
  recording = nullptr;
  ProgramInfo.RunFlags = flags;
  return all;
}

// Record takes a function of int, while RenewalYear takes a long because the renewal count is one.
int RenewalYearOfCase(int n) { return RenewalYear(n); }

const std::vector<tLookups>& TerminationLookups() {
  // Recorded at first use and kept. Recording calls Terms, so it changes the shared treaty terms,
  // and a benchmark that prices must set its own terms afterwards.
  static const std::vector<tLookups> l = Record(true, kTerminationYears, TerminationYear);
  return l;
}
const std::vector<tLookups>& RenewalLookups() {
  static const std::vector<tLookups> l = Record(false, kRenewalYears, RenewalYearOfCase);
  return l;
}

double PerCession(const std::vector<tLookups>& cases, bool allowance) {
  // Every case weighs the same. For 10,000 terminations this is very nearly the true mix: 37 of
  // the 41 years come up 244 times and the other four 243 times.
  size_t n = 0;
  for (const auto& c : cases)
    for (const auto& l : c) n += l.allowance == allowance ? 1 : 0;
  return static_cast<double>(n) / static_cast<double>(cases.size());
}

void Replay(const tLookups& lookups) {
  // Repeats the recorded reads in their order and ignores the rates found, so the time is that of
  // the lookups without the pricing around them.
  for (const tLookup& l : lookups)
    ReadRateTable(PricingInHand(), company, l.key, l.allowance ? 100.0 : 1.0, l.age, 0, 'M', l.kind,
                  &PricingInHand().LookupDisability, l.allowance ? "Allowance Table" : "Premium Table");
}

// ---- Benchmarks ---------------------------------------------------------------------

void BM_Terminations(benchmark::State& state) {
  Prepare();
  // Set at each start, since a renewal benchmark or recording may have left other terms.
  Terms(true);
  double sum = 0;
  for (auto _ : state)
    for (int n = 0; n < kTerminations; ++n) {
      PriceCession(true, TerminationYear(n));
      sum += InHand().PremiumPieces.Pieces[kPieceChargeBack];
    }
  benchmark::DoNotOptimize(sum);
  // A sum of 0 would mean that no year was charged back. A run marked as failed is not kept by
  // SecondsReporter, so no ratio is printed from it.
  if (InHand().PolicyErrorLevel != 0 || sum <= 0) state.SkipWithError("a termination failed or charged nothing back");
}

void BM_TerminationLookupsAlone(benchmark::State& state) {
  // Fetched before the loop, so a first recording is not timed.
  const auto& cases = TerminationLookups();
  for (auto _ : state)
    for (int n = 0; n < kTerminations; ++n) Replay(cases[static_cast<size_t>(n % kTerminationYears)]);
  benchmark::DoNotOptimize(company.Rates);
}

void BM_Renewals(benchmark::State& state) {
  Prepare();
  Terms(false);
  // Read once, so the timed loop does not go back to the environment for each cession.
  const long count = Renewals();
  double sum = 0;
  for (auto _ : state)
    for (long n = 0; n < count; ++n) {
      PriceCession(false, RenewalYear(n));
      sum += InHand().PremiumPieces.Pieces[kPieceStampDuty];
    }
  benchmark::DoNotOptimize(sum);
  if (InHand().PolicyErrorLevel != 0 || sum <= 0) state.SkipWithError("a renewal failed or had no stamp duty");
}

void BM_RenewalLookupsAlone(benchmark::State& state) {
  const auto& cases = RenewalLookups();
  const long count = Renewals();
  for (auto _ : state)
    for (long n = 0; n < count; ++n) Replay(cases[static_cast<size_t>(n % kRenewalYears)]);
  benchmark::DoNotOptimize(company.Rates);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Declared before the reporter, which keeps a reference to it and fills it during the run.
  vtbench::tSeconds seconds;
  vtbench::SecondsReporter reporter(seconds);
  // These names are the keys under which the seconds are stored; the report calls below must use
  // the same spelling.
  vtbench::RegisterOnce("BM_Terminations", BM_Terminations);
  vtbench::RegisterOnce("BM_TerminationLookupsAlone", BM_TerminationLookupsAlone);
  vtbench::RegisterOnce("BM_Renewals", BM_Renewals);
  vtbench::RegisterOnce("BM_RenewalLookupsAlone", BM_RenewalLookupsAlone);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto report = [&](const char* what, const char* priced, const char* alone, double count,
                    const std::vector<tLookups>& cases) {
    const auto a = seconds.find(priced), b = seconds.find(alone);
    // Skips the line when either benchmark was filtered out, failed or took no measurable time,
    // which also keeps the divisions below valid.
    if (a == seconds.end() || b == seconds.end() || a->second <= 0 || b->second <= 0) return;
    // 10,000 cessions in 0.5 s print as 20000 per second; with 0.2 s for the lookups alone the
    // ratio is 2.50.
    std::printf("%s: %.0f cessions priced per second; %.1f rate and %.1f allowance lookups per cession; "
                "lookups alone %.3f s, pricing %.3f s, ratio %.2f\n",
                what, count / a->second, PerCession(cases, false), PerCession(cases, true), b->second, a->second,
                a->second / b->second);
  };
  // The lookups are an argument, so they are recorded here if no benchmark has done it yet. The
  // rate file must therefore still be open.
  report("terminations (years 60-100, charge-back by years)", "BM_Terminations", "BM_TerminationLookupsAlone",
         kTerminations, TerminationLookups());
  report("renewals", "BM_Renewals", "BM_RenewalLookupsAlone", static_cast<double>(Renewals()), RenewalLookups());
  // The file is closed and the shared state let go of it before the folder is deleted.
  company.CloseFile();
  PricingInHand().RateFiles = tRateFiles{};
  InHand().BasePolicy = InHand().Rider = nullptr;
  std::filesystem::remove_all(Folder());
  return 0;
}
