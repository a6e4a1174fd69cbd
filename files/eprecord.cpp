// The premium expression record: stored and working layouts.
#include "files/eprecord.h"

#include <cstring>

#include "files/idxformat.h"

namespace {

// Offsets count bytes from zero, and one width serves both layouts, so a field is copied unchanged
// in either direction.
struct tMove {
  size_t Stored;
  size_t Working;
  size_t Width;
};
// Every stored field and its place in the working record.
const tMove kMoves[] = {{0, 3, 10},  {10, 44, 40}, {50, 0, 3},  {53, 13, 10}, {63, 23, 10},
                        {73, 33, 10}, {83, 43, 1},  {93, 84, kChangeStampSize}};

// The offset test comes first because substr throws when the offset lies past the end.
std::string_view Slice(std::string_view s, size_t offset, size_t width) {
  if (offset >= s.size()) return {};
  return s.substr(offset, width);
}

// Always gives exactly `width` characters: 8 bytes read at offset 3 for 10 give 5 bytes and 5
// blanks.
std::string Padded(std::string_view s, size_t offset, size_t width) {
  std::string t(Slice(s, offset, width));
  t.resize(width, ' ');
  return t;
}

}  // namespace

void DecodeEPRecord(std::string_view stored, std::string& working) {
  // Clears the whole record first, as the moves fill only bytes 0 to 110; `stored` must therefore
  // not view `working`.
  working.assign(kEPWorkingLength, '\0');
  for (const tMove& m : kMoves)
    for (size_t i = 0; i < m.Width; ++i)
      working[m.Working + i] = m.Stored + i < stored.size() ? stored[m.Stored + i] : '\0';
}

void EncodeEPRecord(std::string_view working, std::string& stored) {
  // Keeps bytes already in `stored`: no move covers 84 to 92, so only newly added ones become zero
  // there.
  stored.resize(kEPRecordLength, '\0');
  for (const tMove& m : kMoves)
    for (size_t i = 0; i < m.Width; ++i)
      stored[m.Stored + i] = m.Working + i < working.size() ? working[m.Working + i] : '\0';
}

std::string EPKey(std::string_view working) { return Padded(working, 3, 10); }

char EPOperator(std::string_view working, int n) {
  if (n < 1 || n > 3 || static_cast<size_t>(n - 1) >= working.size()) return ' ';
  return working[static_cast<size_t>(n - 1)];
}

std::string EPTable(std::string_view working, int n) {
  if (n < 1 || n > 3) return std::string(10, ' ');
  // Table 2 starts at 13 + 10 = 23.
  return Padded(working, 13 + 10 * static_cast<size_t>(n - 1), 10);
}

uint8_t EPDecimals(std::string_view working) {
  // The byte itself is the number, not a digit character.
  return working.size() > 43 ? static_cast<uint8_t>(working[43]) : 0;
}

std::string EPDescription(std::string_view working) { return Padded(working, 44, 40); }

void DecodeEPValues(tIndexFilesClass& file) {
  // The cast is unchecked, so these routines may be registered on a tEPClass only.
  auto& ep = static_cast<tEPClass&>(file);
  DecodeEPRecord(ep.Record, ep.Working);
}

void EncodeEPValues(tIndexFilesClass& file) {
  auto& ep = static_cast<tEPClass&>(file);
  EncodeEPRecord(ep.Working, ep.Record);
}

void RegisterEPCodec(tEPClass& ep) {
  ep.SetDecodeCallback(DecodeEPValues);
  ep.SetEncodeCallback(EncodeEPValues);
}
