// The X9 trailer record of the transaction database: layout and codec.
#include "records/txrecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "core/dates.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/soafile.h"
#include "records/txlayout.h"

using namespace txlayout;

// ---- X9 --------------------------------------------------------------------------

void tX9Class::SetLayout(uint16_t version) {
  // The version is only noted here: the fields and their order do not depend on it. Their lengths
  // add up to 100 bytes.
  Version = version;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Number1 = c.Next(4);
  Ref.Number2 = c.Next(4);
  Ref.Number3 = c.Next(4);
  Ref.Number4 = c.Next(8);
  Ref.Text4 = c.Next(4);
  Ref.Text3 = c.Next(3);
  Ref.Byte29 = c.Next(1);
  for (int i = 1; i <= 4; ++i) Ref.Three[i] = c.Next(3);
  for (int i = 1; i <= 3; ++i) Ref.Wide[i] = c.Next(4);
  for (int i = 8; i <= 17; ++i) Ref.Number[i] = c.Next(4);
  // The fifth three-byte number lies between numbers 17 and 18, away from the other four, so it
  // cannot join the loop above.
  Ref.Three[5] = c.Next(3);
  Ref.Number[18] = c.Next(4);
  LayoutLength = c.Length();
}

void tX9Class::Unpack() {
  V.Number1 = GetI32(Ref.Number1);
  V.Number2 = GetI32(Ref.Number2);
  V.Number3 = GetI32(Ref.Number3);
  V.Number4 = GetI64(Ref.Number4);
  V.Text7 = GetText(Ref.Text4, 4) + GetText(Ref.Text3, 3);
  for (int i = 1; i <= 5; ++i) V.Three[i] = Get24(Ref.Three[i]);
  for (int i = 1; i <= 3; ++i) V.Wide[i] = GetI32(Ref.Wide[i]);
  for (int i = 8; i <= 18; ++i) V.Number[i] = GetI32(Ref.Number[i]);
}

void tX9Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X9)), "type");
  PutI32(Ref.Number1, V.Number1, "number 1");
  PutI32(Ref.Number2, V.Number2, "number 2");
  PutI32(Ref.Number3, V.Number3, "number 3");
  PutI64(Ref.Number4, V.Number4);
  // The text is made seven characters long before it is split; substr(4, 3) would throw on a text
  // shorter than four.
  const std::string text = Fit(V.Text7, 7);
  PutText(Ref.Text4, text.substr(0, 4), 4);
  PutText(Ref.Text3, text.substr(4, 3), 3);
  for (int i = 1; i <= 5; ++i) {
    // Three bytes hold 0 to 16777215 without a sign. FillFromTotals checks these counts only
    // against 32 bits, so the tighter limit is kept here.
    if (V.Three[i] < 0 || V.Three[i] > 16777215) RangeError("X9", "three-byte number", V.Three[i]);
    Put24(Ref.Three[i], V.Three[i]);
  }
  for (int i = 1; i <= 3; ++i) PutI32(Ref.Wide[i], V.Wide[i], "number");
  for (int i = 8; i <= 18; ++i) PutI32(Ref.Number[i], V.Number[i], "number");
}

// AddPolicyToGrandTotals leaves Policy as it is, so the totals have to be cleared between policies
// or the next one adds them again.
void tX9Class::ClearPolicyTotals() { Policy = {}; }

namespace {

void AddChecked(int64_t& total, int64_t add, int64_t low, int64_t high, const char* what) {
  int64_t result = 0;
  // The built-in catches a sum past 64 bits, the bounds a sum past the narrower range: a count of
  // 2147483647 plus 1 throws. The total is assigned only after both tests, so a failed addition
  // leaves it unchanged.
  if (__builtin_add_overflow(total, add, &result) || result < low || result > high)
    throw tTXRangeError(std::string("X9 ") + what + " overflows");
  total = result;
}

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

}  // namespace

void tX9Class::AddPolicyToGrandTotals() {
  ShowProcedureName("X9 AddPolicyToGrandTotals");
  tX9Totals g = Grand;  // nothing changes when a sum overflows
  AddChecked(g.CountX2, Policy.CountX2, 0, kI32Max, "count of X2 records");
  AddChecked(g.CountX3, Policy.CountX3, 0, kI32Max, "count of X3 records");
  AddChecked(g.CountX4, Policy.CountX4, 0, kI32Max, "count of X4 records");
  // Each call counts one policy, so it must run once per finished policy.
  AddChecked(g.Policies, 1, 0, kI32Max, "count of policies");
  for (size_t i = 0; i < g.Sum64.size(); ++i) AddChecked(g.Sum64[i], Policy.Sum64[i], kI64Min, kI64Max, "sum");
  // These sums are bounded by 64 bits in spite of their name; FillFromTotals narrows them to the
  // 32-bit fields.
  for (size_t i = 0; i < g.Sum32.size(); ++i) AddChecked(g.Sum32[i], Policy.Sum32[i], kI64Min, kI64Max, "sum");
  Grand = g;
}

// Going through the unsigned type keeps the value modulo 2 to the 32nd: 4294967301 gives 5, and
// 3000000000 gives -1294967296.
int32_t Low32Bits(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

namespace {

// What each sum field of the closing record adds up (numbers 5 to 18).
std::string SumName(int field) {
  // Fields 5 to 7 are amounts 1 to 3 of the transaction; from field 8 on the amount number is the
  // field less 7, so field 18 is amount 11. Field 14 is the exception, with two amounts in one
  // sum.
  if (field <= 7) return "X4 transaction amount " + std::to_string(field - 4);
  if (field == 14) return "X4 amounts 7 and 12";
  return "X4 amount " + std::to_string(field - 7);
}

}  // namespace

// Counts that do not fit stop the fill with an exception, after which V may be partly filled. Sums
// are cut instead and listed in SumsNotFitting. The last policy must be in Grand before the call.
void tX9Class::FillFromTotals(int64_t recordsInFile, const std::string& programVersion, const std::string& userCode) {
  auto fit32 = [](int64_t v, const char* what) {
    if (v < kI32Min || v > kI32Max) throw tTXRangeError(std::string("X9 ") + what + " does not fit");
    return static_cast<int32_t>(v);
  };
  V.Number1 = fit32(Grand.CountX2, "count of X2 records");
  V.Number2 = fit32(Grand.CountX3, "count of X3 records");
  V.Number3 = fit32(Grand.CountX4, "count of X4 records");
  V.Number4 = recordsInFile;
  V.Text7 = Fit(tX1Class::ProgramVersionToStored(programVersion), 4) + Fit(userCode, 3);
  V.Three[1] = fit32(Grand.Policies, "count of policies");
  V.Three[2] = fit32(SharesSetUp, "count of shares");
  V.Three[3] = fit32(SharesCededElsewhere, "count of shares ceded elsewhere");
  V.Three[4] = fit32(KeyRecords, "count of key records");
  V.Three[5] = fit32(PoliciesRolledBack, "count of policies rolled back");
  // A sum wider than its field keeps its low 32 bits there; the caller
  // reports the full value.
  SumsNotFitting.clear();
  auto sum32 = [this](int field, int64_t sum) {
    const int32_t stored = Low32Bits(sum);
    // The comparison widens the stored value again, so it differs just when bits were lost.
    if (stored != sum) SumsNotFitting.push_back({field, SumName(field), sum, stored});
    return stored;
  };
  // Sum64[0] to [2] become fields 5 to 7, Sum32[0] to [10] fields 8 to 18; the field number passed
  // on must match the slot, as SumName derives the text from it.
  for (int i = 0; i < 3; ++i) V.Wide[i + 1] = sum32(5 + i, Grand.Sum64[i]);
  for (int i = 0; i < 11; ++i) V.Number[8 + i] = sum32(8 + i, Grand.Sum32[i]);
}
