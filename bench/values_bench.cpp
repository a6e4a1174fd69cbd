// Speed of the value routines that run for every field of every record:
// picture masks, zoned numbers, date arithmetic and six-bit packing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/dates.h"
#include "core/picture.h"
#include "core/sixbit.h"

namespace {

void BM_FormatPicture(benchmark::State& state) {
  const std::string masks[] = {"BBB,BBB,BBB", "ZZZ,ZZZ.ZZ", "####", "BBBBBB9.99", "S#########",
                               "##",          "BBB.BB",     "$ZZZ,ZZZ.ZZ", "-BBBBBBB", "999V99"};
  const double values[] = {1234567, -1234.5, 2015, 0.5, -123456.78, 7, 12.346, 5.5, -42, 12.34};
  std::string out;
  out.reserve(64);
  size_t i = 0;
  for (auto _ : state) {
    // Masks and values pair up by position. The added 0 to 6 varies the number, so the same input
    // returns only after 70 calls.
    FormatPicture(masks[i % 10], out, values[i % 10] + static_cast<double>(i % 7));
    benchmark::DoNotOptimize(out.data());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatPicture);

void BM_IntToOverpunch(benchmark::State& state) {
  std::string out;
  out.reserve(32);
  int64_t n = -1234567;
  for (auto _ : state) {
    IntToOverpunch(n, out);
    benchmark::DoNotOptimize(out.data());
    // The remainder keeps n small enough that n * 7 can't overflow 64 bits. It takes the sign of
    // the dividend, so n stays negative: -1234567 is followed by -8691969.
    n = n * 7 % 100000000019 - 50000;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IntToOverpunch);

void BM_RealToOverpunch(benchmark::State& state) {
  std::string out;
  out.reserve(32);
  double a = -12345.67;
  for (auto _ : state) {
    benchmark::DoNotOptimize(RealToOverpunch(100, out, a, 11));
    // Starting at -12345.67, the amount turns positive after 12,224 steps, so longer runs cover
    // both signs.
    a += 1.01;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealToOverpunch);

void BM_OverpunchToInt(benchmark::State& state) {
  // Every field has exactly the 12 characters passed as the length below. They mix sign-carrying
  // last characters, plain digits, leading blanks and zero.
  std::vector<std::string> fields = {"00000012345L", "000000000012", "   123456789", "00001234567}", "000000000000"};
  size_t i = 0;
  for (auto _ : state) {
    std::string& f = fields[i % fields.size()];
    benchmark::DoNotOptimize(OverpunchToInt(f.data(), 12));
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverpunchToInt);

void BM_AddDays(benchmark::State& state) {
  int32_t date = 19500101;
  int32_t n = 1;
  for (auto _ : state) {
    const int32_t r = AddDays(date, n);
    benchmark::DoNotOptimize(r);
    // Gives a repeatable spread of steps in both directions: 1 is followed by -6552, then -34511.
    // The result stays between -59999 and 19999, so the product fits in 32 bits.
    n = (n * 1103 + 12345) % 40000 - 20000;
    // Goes back to the start once the date leaves the range, so the steps can't drift ever further
    // away.
    date = r > 21000000 || r < 19000101 ? 19500101 : r;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddDays);

void BM_AddMonthsAndAge(benchmark::State& state) {
  int32_t date = 19650615;
  int16_t k = 1;
  for (auto _ : state) {
    const int32_t moved = AddMonths(date, k);
    benchmark::DoNotOptimize(CalculateAge(date, moved, 'N'));
    // Keeps the shift between 1 and 606 months, so the moved date doesn't fall before the birth
    // date given to CalculateAge.
    k = static_cast<int16_t>(k % 600 + 7);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AddMonthsAndAge);

void BM_PackUnpackText10(benchmark::State& state) {
  const std::string texts[] = {"ABC-123   ", "Plan 20 yr", "WL100     ", "term10A   "};
  // Ten characters of six bits are 60 bits, which fit in these 8 bytes.
  uint8_t packed[8];
  size_t i = 0;
  for (auto _ : state) {
    PackText10(texts[i & 3], packed);
    std::string back = UnpackText10(packed);
    benchmark::DoNotOptimize(back.data());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PackUnpackText10);

}  // namespace

BENCHMARK_MAIN();
