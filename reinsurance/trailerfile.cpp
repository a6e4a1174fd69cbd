/*
 * Finds, reads and marks lines in a sorted file of fixed-length text lines. Open takes the record
 * length from the first line and resolves the field layout. SearchKey then finds the first line of
 * a key and ReadNextTrailer walks on from there, mapping the bytes read into a field map.
 * LastRecord ties writes to reads: ConsumeRecord and WriteRecord rewrite the line read last, so no
 * other read may come between. BuildTrailerKey makes the caller's key and TrailerRecordKey the key
 * of a line, in forms that can be compared as strings.
 */
#include "reinsurance/trailerfile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/textutil.h"
#include "platform/file.h"
#include "reinsurance/renewal.h"

namespace {

// Position of a field the layout does not have. It lies past the end of the line buffer, so At()
// answers it with a blank.
constexpr size_t kNoField = std::numeric_limits<size_t>::max();
// A CR LF must start at offset 500 at the latest, so a record has at most 502 bytes, one more than
// a line buffer holds.
constexpr size_t kFirstLineScan = 502;

// The policy key of a line or a caller: trailing blanks removed, then
// blank padded or cut to K.
std::string PadKey(std::string key, size_t k) {
  while (!key.empty() && key.back() == ' ') key.pop_back();
  // Stripping before resizing makes a key with and without trailing blanks the same: with K = 6,
  // "AB12" and "AB12   " both become "AB12  ".
  key.resize(k, ' ');
  return key;
}

}  // namespace

std::string tTrailerFieldMap::ValueText(size_t offset, size_t width) const {
  const size_t at = Values + offset;
  // substr throws when it starts past the end, so a field wholly outside the buffer is answered
  // here; one cut off by the end is padded below.
  if (at >= Line.size()) return std::string(width, ' ');
  std::string text = Line.substr(at, width);
  text.resize(width, ' ');
  return text;
}

uint8_t TrailerTypeBit(char letter) {
  switch (letter) {
    case 'A': return 128;
    case 'C': return 64;
    case 'E': return 32;
    case 'P': return 16;
    case 'M': return 8;
    case 'F': return 4;
    case 'Q': return 2;
    case 'N': return 1;
    default: return 0;
  }
}

bool IsTrailerTypeLetter(char letter) { return TrailerTypeBit(letter) != 0; }

std::string StripHighBits(std::string text) {
  for (char& ch : text) ch = static_cast<char>(static_cast<uint8_t>(ch) & 0x7F);
  return text;
}

// Reads OlderVariant, which must be set before the call. With K = 15 and C = 2 the suffix stands
// at 17, type at 19, status at 21 and values at 27; in the older variant each of these is one
// lower.
void SetTrailerFieldMap(const tTrailerClass& trailer, tTrailerFieldMap& map) {
  const size_t k = trailer.K, c = trailer.C;
  const size_t shift = map.OlderVariant ? 1 : 0;
  map.ShortLayout = trailer.K < 15;
  map.PolicyKey = 0;
  map.Coverage = k;
  map.Suffix = k + c - shift;
  map.Code = map.Suffix + 1;
  if (!map.ShortLayout) {
    map.Type = map.Suffix + 2;
    map.Decade = map.Suffix + 3;
    map.Status = map.Suffix + 4;
    map.Kind = map.Suffix + 5;
    map.Decimals = map.Suffix + 6;
    map.Reinsurer = map.Suffix + 7;
    map.ExtraMarker = map.Suffix + 9;
    map.Values = map.Suffix + 10;
    map.FieldWidth = 9;
  } else {
    // With K = 10 and C = 2 the status is at 14, type at 15, decade at 16 and values at 17. The
    // reinsurer and kind positions below are fixed and move neither with K and C nor with the
    // variant.
    map.Status = map.Suffix + 2;
    map.Type = map.Suffix + 3;
    map.Decade = map.Suffix + 4;
    map.Values = map.Suffix + 5;
    map.Reinsurer = 69;
    map.Kind = 72;
    map.Decimals = kNoField;
    map.ExtraMarker = kNoField;
    map.FieldWidth = 8;
  }
}

void MapPointers(const tTrailerClass& trailer, tTrailerFieldMap& map, const std::string& line) {
  map.Line.assign(line, 0, std::min(line.size(), kTrailerLineMax));
  map.Line.resize(kTrailerLineMax, ' ');
  const size_t cr = map.Line.find('\r');
  // Positions count from 0, so 94 is column 95. A blank line has no CR and gets the newer
  // positions.
  map.OlderVariant = cr == 94;
  SetTrailerFieldMap(trailer, map);
}

std::string tTrailerFieldMap::ReinsurerCode() const {
  if (Reinsurer == kNoField) return "  ";
  return std::string{At(Reinsurer), At(Reinsurer + 1)};
}

std::string TrailerRecordKey(const tTrailerClass& trailer, const tTrailerFieldMap& map, bool longForm) {
  std::string key = PadKey(map.Line.substr(0, trailer.K), trailer.K);
  key += map.Line.substr(map.Coverage, trailer.C);
  key += map.At(map.Suffix);
  // BuildTrailerKey turns a blank code into '0' in the same way; both must agree or such lines
  // would never match.
  key += map.CodeChar() == ' ' ? '0' : map.CodeChar();
  if (longForm) {
    key += map.TypeLetter();
    key += map.DecadeDigit();
  }
  return StripHighBits(key);
}

std::string BuildTrailerKey(const tTrailerClass& trailer, const std::string& policyKey, const tKeySuffix& suffix,
                            char trailerCode) {
  std::string key = PadKey(policyKey, trailer.K);
  if (trailer.C > 2) key += '0';
  key += suffix.Form3;
  key += trailerCode == ' ' ? '0' : trailerCode;
  return key;
}

void SeekTrailerRecord(tTrailerClass& trailer, int32_t record) { trailer.File.Seek(record); }

void ReadNextTrailer(tTrailerClass& trailer, tTrailerFieldMap& map) {
  const int32_t position = static_cast<int32_t>(trailer.File.Position());
  if (position >= trailer.RecordCount) {
    // Stripped of bit 7 the filler becomes 0x7F, which differs from a key of ordinary text, so a
    // walk comparing keys stops here. LastRecord and the field positions keep their former values.
    map.Line.assign(kTrailerLineMax, static_cast<char>(0xFF));
    return;
  }
  trailer.LastRecord = position;
  std::string record;
  if (!trailer.File.Read(record)) throw tEngineIOError("Error reading trailer line " + std::to_string(position + 1));
  trailer.NextRecord = static_cast<int32_t>(trailer.File.Position());
  MapPointers(trailer, map, record);
  // Changes the buffer only. The file still holds the blank, which is why ConsumeRecord reads the
  // line again before it writes.
  if (map.CodeChar() == ' ') map.Line[map.Code] = '0';
}

bool TrailerRecordUsed(const tTrailerFieldMap& line) { return (line.StatusByte() & 0x80) != 0; }

bool tTrailerClass::Open(tTrailerFieldMap& current, const std::string& path, uint8_t k, uint8_t c, std::string& problem,
                         bool& partialLine) {
  Close();
  partialLine = false;
  if (k == 0) {
    problem = "the trailer key length K is not set";
    return false;
  }
  if (static_cast<size_t>(k) + c + 2 > kSortedKeyMax) {
    problem = "the trailer key (K + C + 2 characters) is longer than " + std::to_string(kSortedKeyMax);
    return false;
  }
  platform::tFile in;
  if (!in.Open(path, platform::tOpenMode::ReadOnly).Ok()) {
    problem = "the trailer file " + path + " cannot be opened";
    return false;
  }
  std::string head(kFirstLineScan, '\0');
  size_t got = 0;
  if (!in.ReadAt(0, head.data(), head.size(), got).Ok()) got = 0;
  head.resize(got);
  const size_t crlf = head.find("\r\n");
  if (crlf == std::string::npos) {
    problem = "the trailer file " + path + " has no line ended by CR LF in its first 502 bytes";
    return false;
  }
  const int64_t size = in.Size();
  if (size < 0) {
    problem = "the size of the trailer file " + path + " cannot be read";
    return false;
  }
  in.Close();
  // A CR at 94 gives records of 96 bytes; a file of 1000 bytes then has 10 whole lines and 40
  // bytes over, which sets partialLine.
  const uint32_t length = static_cast<uint32_t>(crlf + 2);
  if (!File.Open(path, length, true)) {
    problem = "the trailer file " + path + " cannot be opened for writing";
    return false;
  }
  K = k;
  C = c;
  RecordCount = static_cast<int32_t>(File.RecordCount());
  partialLine = size % length != 0;
  SearchStart = 0;
  ShortValues = K < 15 ? 1 : 0;
  // K and C must be assigned before this, as the mapping computes the positions from them.
  MapPointers(*this, current, std::string(kTrailerLineMax, ' '));
  MapPointers(*this, Second, std::string(kTrailerLineMax, ' '));
  Found.fill(0);
  DurationArea.fill(0);
  OpenFlag = 1;
  return true;
}

void tTrailerClass::Close() {
  for (tSearchAnswer& a : answers_) a.End = tEnd::None;
  answersBytes_ = nullptr;
  File.Close();
  OpenFlag = 0;
  RecordCount = 0;
}

// The first line of the key, with a blank trailer code read as '0': the
// lines of a coverage are found by the key without its code character and
// then walked to the first whose code matches.
void tTrailerClass::CheckAnswers() {
  // These five values stand for the state the answers were found under, and a change in one of
  // them drops all answers. A null pointer means the bytes are not in memory, and SearchKey then
  // keeps nothing.
  const std::string* bytes = File.HeldBytes();
  if (bytes == answersBytes_ && File.WriteCount() == answersWrites_ && RecordCount == answersCount_ &&
      K == answersK_ && C == answersC_)
    return;
  for (tSearchAnswer& a : answers_) a.End = tEnd::None;
  answersBytes_ = bytes;
  answersWrites_ = File.WriteCount();
  answersCount_ = RecordCount;
  answersK_ = K;
  answersC_ = C;
}

size_t tTrailerClass::KeptSearches() const {
  size_t n = 0;
  for (const tSearchAnswer& a : answers_) n += a.End != tEnd::None ? 1 : 0;
  return n;
}

bool tTrailerClass::SearchKey(const std::string& key, tTrailerFieldMap& line) {
  DurationArea.fill(0);
  if (!OpenFlag || key.empty()) return false;
  CheckAnswers();
  // The file read from memory and unchanged gives a key's search the same end.
  const bool keep = answersBytes_ != nullptr;
  if (keep) {
    for (const tSearchAnswer& a : answers_) {
      if (a.End == tEnd::None || a.Key != key) continue;
      // Restores the same end as the search itself: the line it stopped on is read again even when
      // the key was not found, so the buffer, LastRecord and the position agree.
      File.Seek(a.At);
      if (a.End == tEnd::NotFoundAt) return false;
      ReadNextTrailer(*this, line);
      return a.End == tEnd::FoundOn;
    }
  }
  const auto answer = [&](tEnd end, int64_t at) {
    if (!keep) return end == tEnd::FoundOn;
    // The slots are used in rotation, so a ninth key replaces the oldest answer.
    tSearchAnswer& a = answers_[nextAnswer_];
    nextAnswer_ = (nextAnswer_ + 1) % answers_.size();
    a.Key = key;
    a.End = end;
    a.At = at;
    return end == tEnd::FoundOn;
  };
  // The last character, the trailer code, is left out of the binary search because a blank code in
  // the file sorts apart from the '0' it is read as.
  const std::string& prefix = searchPrefix_.assign(key, 0, key.size() - 1);
  if (!SearchSortedFile(prefix, File, true, RecordCount, RecordCount, prefix.size(), true, searchState_,
                        searchRecord_))
    return answer(tEnd::NotFoundAt, File.Position());
  // The search ends after the line it found; one step back lets the loop read that line first.
  File.Seek(File.Position() - 1);
  const size_t codeAt = key.size() - 1;
  for (;;) {
    ReadNextTrailer(*this, line);
    // The line's first key-length bytes, bit 7 cleared, against the key
    // with a blank code character read as '0'.
    const size_t n = std::min(key.size(), line.Line.size());
    bool samePrefix = n >= prefix.size(), same = n == key.size();
    for (size_t i = 0; i < n && (samePrefix || same); ++i) {
      char ch = static_cast<char>(static_cast<uint8_t>(line.Line[i]) & 0x7F);
      if (i < prefix.size()) {
        if (ch != prefix[i]) samePrefix = same = false;
      } else {
        if (i == codeAt && ch == ' ') ch = '0';
        if (ch != key[i]) same = false;
      }
    }
    // In a sorted file a different prefix means the lines of this coverage are over, so the key
    // cannot follow.
    if (!samePrefix) return answer(tEnd::NotFoundOn, LastRecord);
    if (same) return answer(tEnd::FoundOn, LastRecord);
    if (File.Position() >= RecordCount) return answer(tEnd::NotFoundOn, LastRecord);
  }
}

void tTrailerClass::WriteRecord() {
  const size_t length = File.RecordSize();
  // For a 502-byte record the buffer gives only 501 characters; the padding adds the last one, and
  // CR LF then overwrites the final two.
  std::string record = Second.Line.substr(0, length);
  record.resize(length, ' ');
  record[length - 2] = '\r';
  record[length - 1] = '\n';
  File.Seek(LastRecord);
  if (!File.Write(record)) throw tEngineIOError("Error writing trailer line " + std::to_string(LastRecord + 1));
}

// The line in `current` must be the one at LastRecord, since its status position is applied to the
// record read again from there.
void tTrailerClass::ConsumeRecord(tTrailerFieldMap& current) {
  current.Line[current.Status] = static_cast<char>(kTrailerTakenUp);
  // The line as read: the trailer code goes back as it stood in the file
  // when it was blank.
  std::string record;
  File.Seek(LastRecord);
  if (!File.Read(record)) throw tEngineIOError("Error reading trailer line " + std::to_string(LastRecord + 1));
  record[current.Status] = static_cast<char>(kTrailerTakenUp);
  MapPointers(*this, Second, record);
  WriteRecord();
}

void tTrailerClass::MarkPolicyTrailers(tTrailerFieldMap& current, const std::string& policyKey,
                                       const tKeySuffix& suffix, char trailerCode) {
  if (!OpenFlag) return;
  const std::string key = BuildTrailerKey(*this, policyKey, suffix, trailerCode);
  if (!SearchKey(key, current) || TrailerRecordKey(*this, current, false) != key) return;
  // Marking changes only the status byte, which is not part of the short key, so the comparison
  // still holds after ConsumeRecord.
  while (TrailerRecordKey(*this, current, false) == key) {
    if (TrailerRecordUsed(current)) ConsumeRecord(current);
    if (File.Position() >= RecordCount) break;
    ReadNextTrailer(*this, current);
  }
}
