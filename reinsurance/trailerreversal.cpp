/*
 * Walks a coverage's taken-up trailer lines, pairs each with its counterpart of another status in
 * the same file, and narrows a duration down to the earliest one whose value differs.
 * TrailerReversal does the walk and hands each pair to CheckDurationChanged, which runs both lines
 * through TrailerValueForDuration one duration at a time. Both use the line, record numbers and
 * duration area shared in the pricing state, so the walk's place and the current line are put back
 * after use.
 */
#include "reinsurance/trailerreversal.h"

#include <algorithm>

#include "reinsurance/enginemath.h"
#include "reinsurance/pricingstate.h"

bool CheckDurationChanged(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, int start,
                          int last, const std::string& oldLine, const std::string& newLine) {
  tTrailerFieldMap older, newer;
  MapPointers(pricing.Trailer, older, oldLine);
  MapPointers(pricing.Trailer, newer, newLine);
  if (!older.ShortLayout && !newer.ShortLayout &&
      (older.At(older.Decimals) & 0x7F) != (newer.At(newer.Decimals) & 0x7F))
    return true;
  const char decade = older.DecadeDigit();
  // Decade '1' starts after duration 0 and '2' after 10; '0' stands for the tenth decade, after
  // 90.
  const int first = (decade == '0' ? 9 : decade - '1') * 10;
  if (!IsTrailerTypeLetter(older.TypeLetter()) || decade != newer.DecadeDigit() || first >= last) return false;
  const tTrailerFieldMap current = pricing.TrailerLine;
  const auto area = pricing.Trailer.DurationArea;
  int d = std::max(start, first);
  pricing.TrailerDurationChanged = static_cast<uint8_t>(std::clamp(d, 0, 255));
  bool differs = false;
  while (d <= last && !differs) {
    bool foundOld = false, foundNew = false;
    pricing.TrailerLine = older;
    pricing.Trailer.DurationArea = area;
    const int32_t before = TrailerValueForDuration(inHand, pricing, inputs, d, 0, foundOld);
    pricing.TrailerLine = newer;
    // Evaluating the older A or P line may have moved the area, and the newer line must start from
    // the same reach.
    pricing.Trailer.DurationArea = area;
    const int32_t after = TrailerValueForDuration(inHand, pricing, inputs, d, 0, foundNew);
    // Only values are compared, so a stored zero and no value at all count as equal.
    if (before != after) {
      differs = true;
    } else {
      ++d;
      pricing.TrailerDurationChanged = static_cast<uint8_t>(std::clamp(d, 0, 255));
    }
  }
  pricing.TrailerLine = current;
  pricing.Trailer.DurationArea = area;
  // Without a difference the loop ends at last + 1.
  return d <= last;
}

bool TrailerReversal(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs,
                     const std::string& key, int start, uint8_t& duration, std::string& code) {
  if (!pricing.Trailer.SearchKey(key, pricing.TrailerLine)) return false;
  const int32_t firstLine = pricing.Trailer.LastRecord;
  SeekTrailerRecord(pricing.Trailer, firstLine);
  code = "TC";
  while (pricing.Trailer.File.Position() < pricing.Trailer.RecordCount) {
    ReadNextTrailer(pricing.Trailer, pricing.TrailerLine);
    const std::string shortKey = TrailerRecordKey(pricing.Trailer, pricing.TrailerLine, false);
    if (shortKey != key) break;
    if (!TrailerRecordUsed(pricing.TrailerLine)) continue;
    // The other version of this line: same long key, another status byte.
    const int32_t resume = static_cast<int32_t>(pricing.Trailer.File.Position());
    // The search for the counterpart moves the same file, so the position and both record numbers
    // are kept here and put back below; otherwise the walk would go on from the wrong line.
    const int32_t last = pricing.Trailer.LastRecord, next = pricing.Trailer.NextRecord;
    const std::string longKey = TrailerRecordKey(pricing.Trailer, pricing.TrailerLine, true);
    const uint8_t status = pricing.TrailerLine.StatusByte();
    // The counterpart may stand before or after the current line, so the search starts at the
    // coverage's first line.
    SeekTrailerRecord(pricing.Trailer, firstLine);
    bool found = false;
    while (pricing.Trailer.File.Position() < pricing.Trailer.RecordCount) {
      ReadNextTrailer(pricing.Trailer, pricing.Trailer.Second);
      if (TrailerRecordKey(pricing.Trailer, pricing.Trailer.Second, false) != shortKey) break;
      if (TrailerRecordKey(pricing.Trailer, pricing.Trailer.Second, true) == longKey &&
          pricing.Trailer.Second.StatusByte() != status) {
        found = true;
        break;
      }
    }
    SeekTrailerRecord(pricing.Trailer, resume);
    pricing.Trailer.LastRecord = last;
    pricing.Trailer.NextRecord = next;
    if (!found) continue;
    // A change replaces `duration`, which is also the upper limit for the lines that follow.
    if (CheckDurationChanged(inHand, pricing, inputs, start, duration, pricing.TrailerLine.Line,
                             pricing.Trailer.Second.Line))
      duration = pricing.TrailerDurationChanged;
    switch (pricing.Trailer.Second.TypeLetter()) {
      case 'A': code = "AR"; break;
      case 'C': code = "CV"; break;
      case 'E':
      case 'P': code = "PA"; break;
      default: code = "TC"; break;
    }
  }
  return true;
}
