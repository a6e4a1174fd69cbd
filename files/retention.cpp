// The retention schedule file: record decoding and the retention search.
#include "files/retention.h"

#include <cstring>

#include "core/bytecodec.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/idxformat.h"

namespace {

// Decodes and encodes retention schedule records and finds the retention amount that applies to a
// date, age, rating class, schedule, pattern and disability benefit. SearchRetention pads the
// query and has Scan walk the index nodes in order, where the first matching record wins; a failed
// search with a pattern is repeated with a blank one. Scan works on a memory copy, reloaded when
// the file's snapshot changes, or else reads the file node by node, with the same matching rules
// on both paths. A match leaves its record in Values. Bytes past the end of a short record read as
// zero, so decoding needs no length check.
uint8_t RetentionByteAt(std::string_view r, size_t offset) {
  return offset < r.size() ? static_cast<uint8_t>(r[offset]) : 0;
}

// The result has the full width whatever the record's length, with NULs for the bytes it lacks.
std::string TextAt(std::string_view r, size_t offset, size_t width) {
  std::string s(width, '\0');
  for (size_t i = 0; i < width; ++i) s[i] = static_cast<char>(RetentionByteAt(r, offset + i));
  return s;
}

int32_t RetentionInt32At(std::string_view r, size_t offset) {
  uint8_t b[4];
  for (size_t i = 0; i < 4; ++i) b[i] = RetentionByteAt(r, offset + i);
  return GetInt32LE(b);
}

uint16_t UInt16At(std::string_view r, size_t offset) {
  const uint8_t b[2] = {RetentionByteAt(r, offset), RetentionByteAt(r, offset + 1)};
  return GetUInt16LE(b);
}

// The result points into the caller's text, which must outlive it. Text of blanks alone gives an
// empty view.
std::string_view TrimView(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && s[a] == ' ') ++a;
  while (b > a && s[b - 1] == ' ') --b;
  return s.substr(a, b - a);
}

// Cuts or blank-pads to exactly n characters: "AB" at width 4 becomes "AB" and two blanks.
std::string RetentionFit(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

// Does not grow the record, so it must already reach offset + width; EncodeRetentionRecord resizes
// it first.
void PutText(std::string& r, size_t offset, const std::string& text, size_t width) {
  const std::string t = RetentionFit(text, width);
  std::memcpy(r.data() + offset, t.data(), width);
}

void PutInt32(std::string& r, size_t offset, int32_t v) { PutInt32LE(reinterpret_cast<uint8_t*>(r.data()) + offset, v); }
void PutUInt16(std::string& r, size_t offset, uint16_t v) {
  PutUInt16LE(reinterpret_cast<uint8_t*>(r.data()) + offset, v);
}

// Governs bytes 95-96 for both reading and writing, so in a file of an earlier version they read
// as blanks and are kept when the record is written.
bool VersionHasCode(const std::string& version) { return CompareVersions(version, kRSCodeVersion) >= 0; }

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

}  // namespace

std::string tRSValues::BenefitCodeText() const {
  // Turns the number back into its two record characters, low byte first: 0x4241 gives "AB".
  std::string s(2, ' ');
  PutUInt16LE(s.data(), BenefitCode);
  return s;
}

void DecodeRetentionRecord(std::string_view r, const std::string& version, tRSValues& v) {
  v = tRSValues{};
  v.Key = TextAt(r, 0, kRSKeyLength);
  v.Amount = RetentionInt32At(r, 41);
  v.FirstDate = RetentionInt32At(r, 49);
  v.LastDate = RetentionInt32At(r, 53);
  v.LowAge = RetentionByteAt(r, 57);
  v.HighAge = RetentionByteAt(r, 58);
  v.ClassBytes = UInt16At(r, 59);
  v.BenefitCode = UInt16At(r, 61);
  const uint8_t kinds = RetentionByteAt(r, 63);
  v.LowPeriod = RetentionByteAt(r, 64);
  v.HighPeriod = RetentionByteAt(r, 65);
  // The kind letters depend on the periods as well as on the packed byte, so both periods must be
  // read before this.
  v.LowKind = Disability.PeriodKindLetter(kinds, 1, v.LowPeriod);
  v.HighKind = Disability.PeriodKindLetter(kinds, 2, v.HighPeriod);
  v.LowAmount = UInt16At(r, 66);
  v.HighAmount = UInt16At(r, 68);
  v.Pattern = TextAt(r, 70, kRSPatternLength);
  for (char& c : v.Pattern) {
    const auto u = static_cast<uint8_t>(c);
    // Makes a NUL-filled pattern equal to the blank-padded one a query carries; without this such
    // records would not match a blank pattern.
    if (u < 32 || u > 127) c = ' ';
  }
  v.Description = TextAt(r, 10, 30);
  for (char& c : v.Description)
    if (c == '\0') c = ' ';
  v.Value45 = RetentionInt32At(r, 45);
  // Only bit 0 is the flag. The encoder leaves the other seven bits as they were.
  v.Flag = (RetentionByteAt(r, 40) & 0x01) != 0;
  v.PlanFilter = TextAt(r, 80, 3);
  v.Code = VersionHasCode(version) ? TextAt(r, 95, 2) : std::string("  ");
  v.Byte84 = RetentionByteAt(r, 84);
  // Five 16-bit words in hundredths at bytes 85-94: 1250 reads as 12.5.
  for (size_t i = 0; i < 5; ++i) v.Values[i] = UInt16At(r, 85 + 2 * i) / 100.0;
  for (size_t i = 0; i < kChangeStampSize; ++i) v.ChangeStamp[i] = RetentionByteAt(r, 123 + i);
}

// Writes over the record given, so bytes it does not cover, such as 97-122, keep their contents. A
// false result does not mean nothing was written: every field that fits is still stored.
bool EncodeRetentionRecord(const tRSValues& v, const std::string& version, std::string& r,
                           std::vector<std::string>* problems) {
  r.resize(kRSRecordLength, '\0');
  bool ok = true;
  PutText(r, 0, v.Key, kRSKeyLength);
  PutInt32(r, 41, v.Amount);
  PutInt32(r, 49, v.FirstDate);
  PutInt32(r, 53, v.LastDate);
  r[57] = static_cast<char>(v.LowAge);
  r[58] = static_cast<char>(v.HighAge);
  PutUInt16(r, 59, v.ClassBytes);
  PutUInt16(r, 61, v.BenefitCode);
  r[63] = static_cast<char>(Disability.PackPeriodKinds(v.LowKind, v.HighKind));
  r[64] = static_cast<char>(v.LowPeriod);
  r[65] = static_cast<char>(v.HighPeriod);
  PutUInt16(r, 66, v.LowAmount);
  PutUInt16(r, 68, v.HighAmount);
  PutText(r, 70, v.Pattern, kRSPatternLength);
  PutText(r, 10, v.Description, 30);
  PutInt32(r, 45, v.Value45);
  r[40] = static_cast<char>((static_cast<uint8_t>(r[40]) & 0xFE) | (v.Flag ? 1 : 0));
  // The three characters are padded to four, so byte 83 is written blank. The search compares all
  // four stored bytes after trimming.
  PutText(r, 80, RetentionFit(v.PlanFilter, 3), 4);
  if (VersionHasCode(version)) PutText(r, 95, v.Code, 2);
  r[84] = static_cast<char>(v.Byte84);
  for (size_t i = 0; i < 5; ++i) {
    const int64_t h = RoundHalfEven(v.Values[i] * 100.0);
    // 655.35 becomes 65535, the largest that fits. A value outside the range is reported and its
    // two old bytes stay in place.
    if (h < 0 || h > 65535) {
      ok = false;
      if (problems) problems->push_back("RS value " + std::to_string(i + 1) + " does not fit 0..655.35");
      continue;
    }
    PutUInt16(r, 85 + 2 * i, static_cast<uint16_t>(h));
  }
  std::memcpy(r.data() + 123, v.ChangeStamp.data(), kChangeStampSize);
  return ok;
}

bool RetentionScheduleMatches(std::string_view nodeKey, std::string_view schedule) {
  for (size_t i = 0; i < kRSScheduleLength; ++i) {
    const char n = i < nodeKey.size() ? nodeKey[i] : ' ';
    const char s = i < schedule.size() ? schedule[i] : ' ';
    // The wildcard works in the node's key only: a '?' there accepts any character, a blank
    // included, but a '?' in the wanted schedule matches nothing except '?'.
    if (n != s && n != '?') return false;
  }
  return true;
}

// All the tests must pass, and both ends of each range are included. The plan filter is passed
// separately because the values hold only three of its four stored bytes.
bool RetentionRecordMatches(const tRSValues& rec, std::string_view storedPlanFilter, const tRetentionQuery& q) {
  if (q.Date < rec.FirstDate || q.Date > rec.LastDate) return false;
  if (q.Age < rec.LowAge) return false;
  // An upper age of 99 or more means no limit: age 105 passes a record with 99 but not one with
  // 98.
  if (rec.HighAge < 99 && q.Age > rec.HighAge) return false;
  // Compared as an unsigned byte, so that characters above 127 do not turn negative and fall below
  // the range.
  const auto cls = static_cast<uint8_t>(q.RatingClass);
  if (cls < rec.LowClass() || cls > rec.HighClass()) return false;
  const std::string_view wanted = TrimView(q.PlanFilter);
  // A blank filter in the query accepts records of any plan; otherwise the trimmed texts must be
  // equal.
  if (!wanted.empty() && wanted != TrimView(storedPlanFilter)) return false;
  // The pattern has to be equal, so a blank one finds only records whose own pattern is blank. The
  // length test merely avoids building a padded copy when the query already has the full width.
  if (q.Pattern.size() == kRSPatternLength ? q.Pattern != rec.Pattern : RetentionFit(q.Pattern, kRSPatternLength) != rec.Pattern)
    return false;
  const tDisabilityBytes& d = q.Disability;
  // When the first byte is zero, the benefit code, period and amount limits of the record are not
  // looked at.
  if (d[0] != 0) {
    const std::string recordCode = rec.BenefitCodeText();
    std::string coverageCode(2, ' ');
    // d[2] is the length of the code starting at d[3]; only two characters are used, the width of
    // the record's code.
    const size_t n = std::min<size_t>(d[2], 2);
    for (size_t i = 0; i < n; ++i) coverageCode[i] = static_cast<char>(d[3 + i]);
    // A blank code on either side accepts the other; only two filled, different codes rule the
    // record out.
    if (!IsBlank(recordCode) && !IsBlank(coverageCode) && recordCode != coverageCode) return false;
    // d[1] selects which period applies. With a value other than 1 or 2 the period is 0, which
    // passes only records whose lower limit is 0.
    const uint8_t period = d[1] == 1 ? d[7] : d[1] == 2 ? d[8] : 0;
    if (period < rec.LowPeriod || period > rec.HighPeriod) return false;
    const uint16_t amount = GetUInt16LE(&d[9]);
    if (amount < rec.LowAmount || amount > rec.HighAmount) return false;
  }
  return true;
}

void ReportRetentionKeyMismatch(const std::string& nodeKey, const std::string& recordKey) {
  ReportError(false, 33, 0, "RS~" + nodeKey + "~" + recordKey);
}

namespace {

// CheckFoundKey's test: the node's key, trimmed, is not empty, is not
// "NOT FOUND" and equals the record's key trimmed.
bool RetentionKeysAgree(const std::string& nodeKey, const std::string& recordKey) {
  std::string t = TrimBlanks(nodeKey);
  std::string upper = t;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return !t.empty() && upper != "NOT FOUND" && t == TrimBlanks(recordKey);
}

}  // namespace

// ---- The file object --------------------------------------------------------------

tRSClass::tRSClass() : Record(kRSRecordLength, '\0') {
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

void tRSClass::DecodeValues(tIndexFilesClass& file) {
  // The cast holds because the constructor registers this callback on a tRSClass object.
  auto& rs = static_cast<tRSClass&>(file);
  DecodeRetentionRecord(rs.Record, rs.Header.Version, rs.Values);
}

void tRSClass::EncodeValues(tIndexFilesClass& file) {
  auto& rs = static_cast<tRSClass&>(file);
  std::vector<std::string> problems;
  // A value that does not fit is logged and its bytes in Record stay unchanged, while the other
  // fields are written.
  if (!EncodeRetentionRecord(rs.Values, rs.Header.Version, rs.Record, &problems))
    for (const std::string& p : problems) Log.WriteMessage(p);
}

bool tRSClass::FindRetention(int32_t date, uint8_t age, int32_t& amount, const tDisabilityBytes& disability,
                             const std::string& pattern, char ratingClass, const std::string& schedule) {
  // The blank plan filter makes the search accept records of any plan.
  return SearchRetention(date, age, schedule, ratingClass, "   ", pattern, disability, amount);
}

bool tRSClass::FindRetention(int32_t date, uint8_t age, int32_t& amount, const tDisabilityRecord& disability,
                             const std::string& pattern, char ratingClass, const std::string& schedule) {
  return FindRetention(date, age, amount, disability.ToBytes(), pattern, ratingClass, schedule);
}

// Returns false only when no valid snapshot can be taken, and Scan then reads the file directly.
// An unchanged snapshot returns at once with the copy already held.
bool tRSClass::LoadCopy() {
  tIdxFile& f = DataFile();
  const tFileSnapshot now = tFileSnapshot::Of(f);
  if (!now.Valid) return false;
  if (now == copyOf_) return true;
  copy_.clear();
  bySchedule_.clear();
  wildcards_.clear();
  const int64_t size = f.Size();
  const uint8_t keySize = Header.KeySize;
  const uint16_t length = RecordLength() ? RecordLength() : kRSRecordLength;
  std::string node(NodeSize, '\0');
  std::string record;
  for (int32_t i = 0; i < Header.NumberOfKeys; ++i) {
    const int64_t at = Header.HeaderLength + static_cast<int64_t>(i) * NodeSize;
    if (f.ReadAt(at, node.data(), node.size()) != static_cast<int64_t>(node.size())) break;
    const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + keySize);
    if (position <= 0 || position >= size) continue;
    // Filled with NULs first, so a record cut short by the end of the file decodes with zeros for
    // the rest.
    record.assign(length, '\0');
    if (f.ReadAt(position, record.data(), record.size()) < 0) continue;
    tEntry e;
    e.NodeKey = node.substr(0, keySize);
    DecodeRetentionRecord(record, Header.Version, e.Values);
    // An entry whose record carries another key is reported and left out, so it is reported once
    // for each load and not on every search.
    if (!RetentionKeysAgree(e.NodeKey.substr(0, kRSKeyLength), e.Values.Key)) {
      ReportRetentionKeyMismatch(e.NodeKey.substr(0, kRSKeyLength), e.Values.Key);
      continue;
    }
    e.PlanFilter4 = record.substr(80, 4);
    std::string schedule = e.NodeKey.substr(0, std::min(e.NodeKey.size(), kRSScheduleLength));
    schedule.resize(kRSScheduleLength, ' ');
    const auto index = static_cast<uint32_t>(copy_.size());
    // A schedule with a wildcard cannot be found by exact lookup, so it goes to a list of its own.
    // Both kinds of list are filled in node order and so hold rising indexes, which the merge in
    // Scan depends on.
    if (schedule.find('?') != std::string::npos)
      wildcards_.push_back(index);
    else
      bySchedule_[schedule].push_back(index);
    copy_.push_back(std::move(e));
  }
  // The snapshot was taken before the first read and is stored only now, so a file changed during
  // loading differs at the next check and is loaded again.
  copyOf_ = now;
  return true;
}

bool tRSClass::Scan(const tRetentionQuery& q, int32_t& amount) {
  if (UseMemoryCopy && LoadCopy()) {
    // The entries of the schedule and the wildcard entries in node order.
    static const std::vector<uint32_t> kNone;
    // The map's keys are padded to the full schedule width, so the query's schedule must be too,
    // as SearchRetention makes it.
    const auto found = bySchedule_.find(q.Schedule);
    const std::vector<uint32_t>& own = found == bySchedule_.end() ? kNone : found->second;
    auto a = own.begin();
    auto w = wildcards_.begin();
    const tEntry* last = nullptr;
    while (a != own.end() || w != wildcards_.end()) {
      uint32_t index;
      // Merges the two lists by index, so that the first match is the same as in a walk over the
      // file: own entries 2 and 7 with wildcard 4 are tried as 2, 4, 7.
      if (w == wildcards_.end() || (a != own.end() && *a < *w)) {
        index = *a++;
      } else {
        index = *w++;
        if (!RetentionScheduleMatches(copy_[index].NodeKey, q.Schedule)) continue;
      }
      const tEntry& e = copy_[index];
      last = &e;
      if (RetentionRecordMatches(e.Values, e.PlanFilter4, q)) {
        Values = e.Values;
        amount = e.Values.Amount;
        return true;
      }
    }
    // Without a match Values holds the last entry tried, as it does after the direct read below,
    // which decodes each candidate into Values.
    if (last) Values = last->Values;
    return false;
  }
  const int64_t size = DataFile().Size();
  const uint8_t keySize = Header.KeySize;
  std::string node;
  for (int32_t i = 0; i < Header.NumberOfKeys; ++i) {
    SeekPosition(Header.HeaderLength + static_cast<int64_t>(i) * NodeSize);
    // A node must hold the key and the four-byte record position; a shorter one ends the scan.
    if (!ReadNextKey(node) || node.size() < static_cast<size_t>(keySize) + 4) break;
    const std::string nodeKey = node.substr(0, keySize);
    if (!RetentionScheduleMatches(nodeKey, q.Schedule)) continue;
    const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + keySize);
    if (position <= 0 || position >= size) continue;
    SeekPosition(position);
    // Record is filled on this path only; a match in the memory copy sets Values and leaves Record
    // as it was.
    ReadRecord(Record);
    const std::string recordKey = Record.substr(0, std::min<size_t>(Record.size(), kRSKeyLength));
    if (!RetentionKeysAgree(nodeKey.substr(0, kRSKeyLength), recordKey)) {
      ReportRetentionKeyMismatch(nodeKey.substr(0, kRSKeyLength), recordKey);
      continue;
    }
    DecodeRecord();
    if (RetentionRecordMatches(Values, Record.size() >= 84 ? std::string_view(Record).substr(80, 4) : "    ", q)) {
      amount = Values.Amount;
      return true;
    }
  }
  return false;
}

bool tRSClass::SearchRetention(int32_t date, uint8_t age, const std::string& schedule, char ratingClass,
                               const std::string& planFilter, const std::string& pattern,
                               const tDisabilityBytes& disability, int32_t& amount) {
  // Cleared first because Scan sets the amount only on a match, so every failed search gives 0.
  amount = 0;
  if (!DataFile().IsOpen() || NotFound) return false;
  tRetentionQuery q;
  q.Date = date;
  q.Age = age;
  q.Schedule = RetentionFit(schedule, kRSScheduleLength);
  q.RatingClass = ratingClass;
  q.PlanFilter = planFilter;
  q.Pattern = RetentionFit(pattern, kRSPatternLength);
  q.Disability = disability;
  if (Scan(q, amount)) return true;
  // A blank pattern has just been searched for, so a second pass would give the same result.
  if (IsBlank(q.Pattern)) return false;
  // Falls back to the records without a pattern, so one with the exact pattern is preferred even
  // when a patternless record stands earlier in the index.
  q.Pattern = std::string(kRSPatternLength, ' ');
  return Scan(q, amount);
}
