#include "reinsurance/trailerreversal.h"

#include "reinsurance/enginemath.h"

#include <algorithm>

bool CheckDurationChanged(int start, int last, const std::string& oldLine, const std::string& newLine) {
  tTrailerFieldMap older, newer;
  MapPointers(older, oldLine);
  MapPointers(newer, newLine);
  if (!older.ShortLayout && !newer.ShortLayout &&
      (older.At(older.Decimals) & 0x7F) != (newer.At(newer.Decimals) & 0x7F))
    return true;
  const char decade = older.DecadeDigit();
  const int first = (decade == '0' ? 9 : decade - '1') * 10;
  if (!IsTrailerTypeLetter(older.TypeLetter()) || decade != newer.DecadeDigit() || first >= last) return false;
  const tTrailerFieldMap current = TrailerLine;
  const auto area = Trailer.DurationArea;
  int d = std::max(start, first);
  TrailerDurationChanged = static_cast<uint8_t>(std::clamp(d, 0, 255));
  bool differs = false;
  while (d <= last && !differs) {
    bool foundOld = false, foundNew = false;
    TrailerLine = older;
    Trailer.DurationArea = area;
    const int32_t before = TrailerValueForDuration(d, 0, foundOld);
    TrailerLine = newer;
    Trailer.DurationArea = area;
    const int32_t after = TrailerValueForDuration(d, 0, foundNew);
    if (before != after) {
      differs = true;
    } else {
      ++d;
      TrailerDurationChanged = static_cast<uint8_t>(std::clamp(d, 0, 255));
    }
  }
  TrailerLine = current;
  Trailer.DurationArea = area;
  return d <= last;
}

bool TrailerReversal(const std::string& key, int start, uint8_t& duration, std::string& code) {
  if (!Trailer.SearchKey(key, TrailerLine)) return false;
  const int32_t firstLine = Trailer.LastRecord;
  SeekTrailerRecord(firstLine);
  code = "TC";
  while (Trailer.File.Position() < Trailer.RecordCount) {
    ReadNextTrailer(TrailerLine);
    const std::string shortKey = TrailerRecordKey(TrailerLine, false);
    if (shortKey != key) break;
    if (!TrailerRecordUsed()) continue;
    // The other version of this line: same long key, another status byte.
    const int32_t resume = static_cast<int32_t>(Trailer.File.Position());
    const int32_t last = Trailer.LastRecord, next = Trailer.NextRecord;
    const std::string longKey = TrailerRecordKey(TrailerLine, true);
    const uint8_t status = TrailerLine.StatusByte();
    SeekTrailerRecord(firstLine);
    bool found = false;
    while (Trailer.File.Position() < Trailer.RecordCount) {
      ReadNextTrailer(Trailer.Second);
      if (TrailerRecordKey(Trailer.Second, false) != shortKey) break;
      if (TrailerRecordKey(Trailer.Second, true) == longKey && Trailer.Second.StatusByte() != status) {
        found = true;
        break;
      }
    }
    SeekTrailerRecord(resume);
    Trailer.LastRecord = last;
    Trailer.NextRecord = next;
    if (!found) continue;
    if (CheckDurationChanged(start, duration, TrailerLine.Line, Trailer.Second.Line)) duration = TrailerDurationChanged;
    switch (Trailer.Second.TypeLetter()) {
      case 'A': code = "AR"; break;
      case 'C': code = "CV"; break;
      case 'E':
      case 'P': code = "PA"; break;
      default: code = "TC"; break;
    }
  }
  return true;
}
