/*
 * Looks up monthly face amounts in a trailer file by a composed text key and marks records as
 * used. FindKey leaves the matching record in the buffer and in V, where GetMonthlyFace takes the
 * amount and MarkRecordUsed changes the flag. It also remembers the policy and year it found, and
 * MarkUsedTrailers starts from these, so a lookup has to come before the marking.
 */
#include "records/monthlyface.h"

#include <cstdio>

#include "core/textutil.h"

tTrailer_MonthlyFace MonthlyFace;

namespace {

std::string TrimTrailing(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string KeyOf(const std::string& policy, uint8_t sequence, uint8_t insured, unsigned year, bool available) {
  char numbers[16];
  std::snprintf(numbers, sizeof numbers, "%02u%02u%02u", static_cast<unsigned>(sequence),
                static_cast<unsigned>(insured), year);
  // Policy "AB123", sequence 1, insured 2, year 3, available: "AB123", ten blanks, then
  // "010203VY". Fixed widths make text order follow policy, sequence, insured and year.
  return PadRight(TrimTrailing(policy), 15) + numbers + "V" + (available ? "Y" : "N");
}

}  // namespace

tTrailer_MonthlyFace::tTrailer_MonthlyFace() { ResetLastKey(); }

std::string tTrailer_MonthlyFace::BuildKey(const std::string& policy, const tKeySuffix& keyParts, bool yForm,
                                           uint8_t policyYear) {
  if (policyYear > 99) return {};
  return KeyOf(policy, keyParts.KeyByte12, keyParts.KeyByte13, policyYear, yForm);
}

std::string tTrailer_MonthlyFace::KeyOfCurrent() const {
  const bool available = Has(RxVE) && RecordBuffer[Loc(RxVE).Position - 1] == 'Y';
  return KeyOf(V.PolicyKey, V.KeyParts.KeyByte12, V.KeyParts.KeyByte13, V.Duration, available);
}

std::string tTrailer_MonthlyFace::ReadKeyAt(int32_t n) {
  SeekRecord(n);
  ReadRecord();
  return KeyOfCurrent();
}

void tTrailer_MonthlyFace::ResetLastKey() {
  LastPolicy.clear();
  LastKey.clear();
  LastKeyParts = tKeySuffix{};
  // 255 means no year. BuildKey refuses years above 99, so marking without an earlier find stops
  // at the empty key.
  LastYear = 255;
  YearToMark = 255;
}

bool tTrailer_MonthlyFace::FindKey(const std::string& policy, const tKeySuffix& keyParts, bool retryForbidden,
                                   bool yForm, uint8_t policyYear) {
  const std::string target = BuildKey(policy, keyParts, yForm, policyYear);
  bool found = false;
  if (!target.empty() && IsOpen() && RecordCount > 0) {
    // Halving over the records that were there when the file was opened.
    int32_t upper = CountAtOpen, lower = 0, previous = 0, middle = upper + 1;
    std::string keyRead;
    // Needs these records in ascending key order. Once the bounds are adjacent or equal, middle
    // repeats and the loop ends: with 4 records and a key beyond the last, it reads 2, 3, 3.
    while (keyRead != target && middle != previous) {
      previous = middle;
      middle = static_cast<int32_t>((static_cast<int64_t>(upper) + lower) / 2);
      keyRead = ReadKeyAt(middle);
      if (keyRead < target)
        lower = middle;
      else if (keyRead > target)
        upper = middle;
    }
    found = keyRead == target;
    // Records appended since the open are read one after the other.
    if (!found && RecordCount > CountAtOpen) {
      SeekRecord(CountAtOpen);
      while (CurrentRecord < RecordCount) {
        if (!ReadRecord()) break;
        if (KeyOfCurrent() == target) {
          found = true;
          break;
        }
      }
    }
  }
  if (yForm) {
    if (found)
      YearToMark = policyYear;
    else if (!retryForbidden)
      return FindKey(policy, keyParts, true, false, policyYear);
  }
  if (found) {
    LastPolicy = policy;
    LastKeyParts = keyParts;
    LastKey = target;
    // Only a record without the "Y" flag sets LastYear; MarkUsedTrailers falls back on it when
    // YearToMark is unset.
    if (Has(RxVE) && RecordBuffer[Loc(RxVE).Position - 1] != 'Y') LastYear = policyYear;
  }
  return found;
}

int32_t tTrailer_MonthlyFace::GetMonthlyFace(const std::string& policy, const tKeySuffix& keyParts, bool yForm,
                                             int monthIndex) {
  if (monthIndex < 1) return 0;
  // Month index 14 gives year 2, month 2; index 12 is still year 1, month 12.
  const int year = (monthIndex - 1) / 12 + 1;
  const int month = monthIndex - (year - 1) * 12;
  if (year > 99) return 0;
  if (!FindKey(policy, keyParts, false, yForm, static_cast<uint8_t>(year))) return 0;
  return V.MonthlyAmount[static_cast<size_t>(month)];
}

void tTrailer_MonthlyFace::MarkRecordUsed() {
  if (!Has(RxVE)) return;
  const size_t at = Loc(RxVE).Position - 1;
  if (RecordBuffer[at] != 'Y') return;
  // With the high bit set the flag no longer equals 'Y', so KeyOfCurrent now gives the "VN" form
  // and a repeated call changes nothing.
  RecordBuffer[at] = static_cast<char>('Y' | 0x80);
  RewriteRecord(false);
}

void tTrailer_MonthlyFace::MarkUsedTrailers() {
  if (!Opened || !Has(RxVE)) return;
  const uint8_t year = YearToMark != 255 ? YearToMark : LastYear;
  if (!FindKey(LastPolicy, LastKeyParts, true, true, year)) return;
  const std::string policy = TrimTrailing(LastPolicy);
  for (;;) {
    MarkRecordUsed();
    if (CurrentRecord >= RecordCount) break;
    if (!ReadRecord()) break;
    // Only the policy is compared, so the marking runs on through later years and other insured
    // numbers of the same policy.
    if (TrimTrailing(V.PolicyKey) != policy) break;
  }
}
