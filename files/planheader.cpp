// The plan header file: stored layouts per version, the decode into the
// plan image, the band table and the plan lookups.
#include "files/planheader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

#include "core/fieldcodecs.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "files/idxformat.h"

namespace {

// How each field is held: a number (size code from the table, `imageWidth`
// bytes in the image) or a fixed stored width.
struct tFieldKind {
  bool Number = false;
  uint8_t ImageWidth = 0;  // numbers: 1, 2 or 4 bytes in the image
  uint16_t Width = 0;      // other fields: the stored width
};

// ImageWidth is fixed by the field, while the stored width of a number comes from the size code in
// the field table, so the two can differ: field 3 fills four image bytes but is stored in two. A
// width of 0 makes FieldIn treat the field as absent.
constexpr tFieldKind FieldKindOf(size_t field) {
  switch (field) {
    case 1: case 2: case 3: case 21: case 26: case 33: case 59:
      return {true, 4, 0};
    case 8: case 9: case 10: case 11: case 13: case 14: case 15: case 16: case 17: case 18:
    case 20: case 24: case 44: case 63: case 64: case 69:
      return {true, 1, 0};
    case 61:
      return {true, 2, 0};
    case 0: return {false, 0, 10};
    case 4: return {false, 0, 40};
    case 5: case 6: case 7: case 12: case 19: case 29: case 34: case 35: case 36: case 37: case 39:
    case 43: case 45: case 46: case 47: case 62: case 70:
      return {false, 0, 1};
    case 22: return {false, 0, 16};
    case 23: case 27: case 31: return {false, 0, 4};
    case 25: case 60: return {false, 0, 3};
    case 28: case 65: return {false, 0, 20};
    case 30: return {false, 0, 2};
    case 32: return {false, 0, 6};
    case 40: case 41: case 42: case 66: case 67: return {false, 0, 10};
    case 48: return {false, 0, 300};
    case 49: case 50: case 51: case 52: case 53: case 54: case 55: case 56: case 57: case 58:
      return {false, 0, 11};
    case 68: return {false, 0, 9};
    case 73: return {false, 0, 27};
    default: return {false, 0, 0};  // 38, 71, 72: no such field
  }
}

// The kinds by field, looked up for every field of every plan decoded.
constexpr auto kFieldKinds = [] {
  std::array<tFieldKind, kPHFieldCount> kinds{};
  for (size_t f = 0; f < kinds.size(); ++f) kinds[f] = FieldKindOf(f);
  return kinds;
}();

tFieldKind KindOf(size_t field) { return field < kFieldKinds.size() ? kFieldKinds[field] : tFieldKind{}; }

// Codes 1 and 3 both take four bytes. An unknown code gives 0, which FieldIn turns into a null
// pointer, so a bad code drops the field instead of reading at a guessed width.
size_t NumberWidth(uint8_t sizeCode) {
  switch (sizeCode) {
    case 0: return 1;
    case 2: return 2;
    case 1: case 3: return 4;
    default: return 0;
  }
}

// Both layouts share their offsets up to byte 600 and differ in the tail. The last field must end
// exactly at RecordLength: field 73 is 27 bytes wide, so 601 + 27 = 628 for the first layout and
// 673 + 27 = 700 for the current one.
tPHLayout MakeLayout(bool current) {
  tPHLayout l;
  l.Version = current ? "000b" : "000a";
  l.RecordLength = current ? 700 : 628;
  auto put = [&](size_t f, int off, uint8_t sc = 0) { l.Fields[f] = tPHField{static_cast<int16_t>(off), sc}; };
  put(0, 0);
  put(4, 10);
  put(1, 50, 1);
  put(2, 54, 1);
  put(3, 58, 2);
  put(5, 60);
  put(6, 61);
  put(7, 62);
  for (size_t f = 8; f <= 11; ++f) put(f, static_cast<int>(63 + (f - 8)), 0);
  put(12, 67);
  for (size_t f = 13; f <= 18; ++f) put(f, static_cast<int>(68 + (f - 13)), 0);
  put(19, 74);
  put(20, 75, 0);
  put(21, 76, 1);
  put(22, 80);
  put(23, 96);
  put(24, 100, 0);
  put(25, 101);
  put(26, 104, 1);
  put(27, 108);
  put(29, 112);
  put(62, 113);
  put(28, 114);
  put(30, 134);
  put(31, 136);
  put(32, 140);
  put(33, 146, 1);
  put(34, 150);
  put(35, 151);
  put(36, 152);
  put(37, 153);
  put(39, 154);
  // 155: the byte read at its fixed offset
  put(40, 156);
  put(41, 166);
  put(42, 176);
  put(43, 186);
  put(44, 187, 0);
  put(45, 188);
  put(46, 189);
  put(47, 190);
  put(48, 191);
  // Ten groups of 11 bytes: field 49 starts at 491 and field 58 at 590, so the run ends at 601,
  // where the two layouts part.
  for (size_t f = 49; f <= 58; ++f) put(f, static_cast<int>(491 + 11 * (f - 49)));
  if (!current) {
    put(73, 601);
    return l;
  }
  put(59, 601, 1);
  put(60, 605);
  put(61, 608, 2);
  put(63, 610, 0);
  put(64, 611, 0);
  put(65, 612);
  put(66, 632);
  put(67, 642);
  put(68, 652);
  put(69, 661, 0);
  put(70, 662);
  // 663-672 reserved
  put(73, 673);
  return l;
}

// The stored bytes of field f, or null when the field is absent or does
// not lie wholly inside the record.
const uint8_t* FieldIn(std::string_view stored, const tPHFieldTable& fields, size_t f) {
  const tPHField& d = fields[f];
  if (d.Offset < 0) return nullptr;
  const size_t width = PHFieldWidth(f, d.SizeCode);
  // This keeps a short record from being read past its end. With 628 stored bytes under the
  // current table, field 60 (605 + 3 = 608) is found, while field 73 (673 + 27 = 700) comes back
  // null.
  if (width == 0 || static_cast<size_t>(d.Offset) + width > stored.size()) return nullptr;
  return reinterpret_cast<const uint8_t*>(stored.data()) + d.Offset;
}

// Casting const away is valid because the string itself is writable. The pointer dies when the
// string is resized, so a caller must bring the record to its full length first, as
// EncodePlanRecord does.
uint8_t* FieldIn(std::string& stored, const tPHFieldTable& fields, size_t f) {
  return const_cast<uint8_t*>(FieldIn(std::string_view(stored), fields, f));
}

// The value is cut to the image width without a check; a stored number wider than its image field
// loses its high bytes. Any width other than 1 or 2 writes four bytes.
void PutImageNumber(tPlanImage& image, size_t position, uint8_t width, int64_t value) {
  uint8_t* p = &image.Bytes[position];
  switch (width) {
    case 1: p[0] = static_cast<uint8_t>(value); break;
    case 2: PutUInt16LE(p, static_cast<uint16_t>(value)); break;
    default: PutInt32LE(p, static_cast<int32_t>(value)); break;
  }
}

// One- and two-byte fields come back unsigned and four-byte fields signed, so an image byte of 200
// is encoded as 200 and not as -56.
int64_t ImageNumber(const tPlanImage& image, size_t position, uint8_t width) {
  switch (width) {
    case 1: return image.Bytes[position];
    case 2: return image.Word(position);
    default: return image.Int32(position);
  }
}

// Copied bytewise because the image is packed: position 725, for one, is not aligned for a double.
void PutImageDouble(tPlanImage& image, size_t position, double v) { std::memcpy(&image.Bytes[position], &v, sizeof v); }

// A null source leaves the image bytes as they were, so an absent field keeps what the previous
// plan put there. DecodeStored has to allow for this when it keeps a decode for reuse.
void CopyIn(tPlanImage& image, size_t position, const uint8_t* from, size_t width) {
  if (from) std::memcpy(&image.Bytes[position], from, width);
}

void BlankControls(tPlanImage& image, size_t position, size_t width) {
  for (size_t i = 0; i < width; ++i)
    if (image.Bytes[position + i] < 32) image.Bytes[position + i] = ' ';
}

// Image positions of the number fields.
size_t NumberPosition(size_t f) {
  switch (f) {
    case 1: return 842;
    case 2: return 846;
    case 3: return 850;
    case 8: return 204;
    case 9: return 205;
    case 10: return 206;
    case 11: return 207;
    case 13: return 211;
    case 14: return 212;
    case 15: return 70;
    case 16: return 209;
    case 17: return 84;
    case 18: return 213;
    case 20: return 210;
    case 21: return 829;
    case 24: return 252;
    case 26: return 834;
    case 33: return 362;
    case 44: return 366;
    case 61: return 370;
    case 64: return 833;
    case 69: return 821;
    default: return 0;
  }
}

struct tByteDefault {
  size_t Field;
  size_t Position;
  uint8_t Default;
};
// These single bytes are written on every decode, with the default handed to GetFieldByte for a
// field that is missing, unlike the raw copies below, which leave the image alone in that case.
const tByteDefault kByteDefaults[] = {{6, 203, 'O'},  {12, 208, '?'}, {29, 349, ' '}, {34, 383, ' '},
                                      {35, 384, ' '}, {36, 385, ' '}, {37, 386, ' '}, {39, 387, ' '},
                                      {45, 367, ' '}, {46, 368, ' '}, {47, 421, ' '}};

struct tRawCopy {
  size_t Field;
  size_t Position;
};
// None of these is a number field, so their width does not depend on a size code and the callers
// can pass 0 for it.
const tRawCopy kRawCopies[] = {{23, 248}, {25, 253}, {31, 352}, {32, 356}, {40, 743}, {41, 753}, {42, 373},
                               {48, 422}, {60, 722}, {62, 369}, {65, 763}, {66, 733}, {67, 783}};

// The gaps are taken by other fields: the second group ends at 47, field 68 fills 48 to 58, and
// the third group starts at 59.
const size_t kCodeGroups[10] = {26, 37, 59, 73, 87, 101, 115, 388, 399, 410};  // fields 49-58

// Field 7: bits 0, 1, 2, 3, 3, 4, 5 and bits 6-7 as a value.
const size_t kField7Bits[7] = {0, 1, 2, 3, 3, 4, 5};
const size_t kField7Flags[7] = {23, 12, 9, 10, 13, 15, 11};
// Field 43: bits 0-6.
const size_t kField43Flags[7] = {22, 18, 8, 21, 19, 20, 24};
// Field 70: bit, polarity (true: the flag is set when the bit is clear), image.
struct tFlagBit {
  int Bit;
  bool WhenClear;
  size_t Position;
};
// With a stored byte of 0, positions 828 and 820 become 1 and the other four 0, because those two
// flags are inverted. Bits 0 and 1 are not decoded, and the encoder carries them over from the
// stored byte.
const tFlagBit kField70[6] = {{2, true, 828}, {3, false, 827}, {4, false, 826},
                              {5, false, 825}, {6, false, 14},  {7, true, 820}};
// Field 27: flag (bit 7) and number (bits 0-6) positions of its four bytes.
const size_t kField27Flag[4] = {72, 86, 100, 114};
const size_t kField27Number[4] = {71, 85, 99, 113};

std::mutex& WarnedMutex() {
  static std::mutex m;
  return m;
}
// Shared by all plan files in the process, so it may be touched only while WarnedMutex is held.
std::set<std::string>& Warned() {
  static std::set<std::string> s;
  return s;
}

void WarnLostBandTable(const std::string& planKey, const std::string& bandText, const char* why) {
  {
    std::lock_guard<std::mutex> lock(WarnedMutex());
    // One message per plan key until ResetBandTableWarnings, even if a later cause differs. The
    // inner block ends the lock before the log is written.
    if (!Warned().insert(planKey).second) return;
  }
  Log.WriteMessage("PH " + planKey + " band table " + bandText + " not read: " + why + "; its bands are taken as 0");
}

}  // namespace

// ---- Image ------------------------------------------------------------------------

double tPlanImage::ModeFactor(char mode) const {
  static constexpr char kModes[] = {'M', 'P', 'Q', 'S'};
  for (size_t i = 0; i < 4; ++i)
    if (mode == kModes[i]) return Double(kPHImageModeFactors + 8 * i);
  return 1.0;
}

// A read that would run past the image gives 0 instead of failing; Word and Double follow the same
// rule.
int32_t tPlanImage::Int32(size_t offset) const {
  return offset + 4 <= Bytes.size() ? GetInt32LE(&Bytes[offset]) : 0;
}

uint16_t tPlanImage::Word(size_t offset) const {
  return offset + 2 <= Bytes.size() ? GetUInt16LE(&Bytes[offset]) : 0;
}

double tPlanImage::Double(size_t offset) const {
  double v = 0;
  if (offset + sizeof v <= Bytes.size()) std::memcpy(&v, &Bytes[offset], sizeof v);
  return v;
}

std::string PlainText(std::string text) {
  for (char& c : text)
    if (static_cast<uint8_t>(c) < ' ') c = ' ';
  return text;
}

// The leading :: is needed: without it the name would resolve to this member, which takes an
// offset and a width, and not to the free function.
std::string tPlanImage::PlainText(size_t offset, size_t width) const { return ::PlainText(Text(offset, width)); }

// The result has exactly `width` characters. Trailing blanks are not trimmed, and any part lying
// beyond the image is filled with zero bytes.
std::string tPlanImage::Text(size_t offset, size_t width) const {
  std::string s(width, '\0');
  if (offset < Bytes.size()) std::memcpy(s.data(), &Bytes[offset], std::min(width, Bytes.size() - offset));
  return s;
}

// ---- Layouts ---------------------------------------------------------------------

const tPHLayout& PHLayoutFirst() {
  static const tPHLayout l = MakeLayout(false);
  return l;
}

const tPHLayout& PHLayoutCurrent() {
  static const tPHLayout l = MakeLayout(true);
  return l;
}

// Versions from "000b" upwards use the current layout and everything below it the first one, so a
// newer version string is read with the newest layout known here.
const tPHLayout& PHLayoutFor(const std::string& version) {
  return CompareVersions(version, PHLayoutCurrent().Version) >= 0 ? PHLayoutCurrent() : PHLayoutFirst();
}

size_t PHFieldWidth(size_t field, uint8_t sizeCode) {
  if (field >= kPHFieldCount) return 0;
  const tFieldKind k = KindOf(field);
  return k.Number ? NumberWidth(sizeCode) : k.Width;
}

// ---- Band table -----------------------------------------------------------------

void ResetBandTableWarnings() {
  std::lock_guard<std::mutex> lock(WarnedMutex());
  Warned().clear();
}

namespace {

// The stored record names its bands by a rate table (the sign bit of the
// band flag) rather than holding them.
bool BandsFromTable(std::string_view stored) {
  uint8_t flag[4] = {0, 0, 0, 0};
  for (size_t i = 0; i < 4; ++i)
    if (kPHStoredBandFlag + i < stored.size()) flag[i] = static_cast<uint8_t>(stored[kPHStoredBandFlag + i]);
  return (GetInt32LE(flag) & std::numeric_limits<int32_t>::min()) != 0;
}

// A second decode of the same stored bytes gives the image the first gave
// and reads and writes nothing more: not so for a key that begins with a
// zero byte (each decode takes the alternate key of the image it
// overwrites) nor for bands read from a rate table (read, and reported,
// again).
bool DecodeRepeatsItself(std::string_view stored, const tPHFieldTable& fields) {
  const uint8_t* key = FieldIn(stored, fields, 0);
  return (!key || key[0] != 0) && !BandsFromTable(stored);
}

// Whether the key check of a plan found (CheckFoundKey) passes without a
// word (FoundKeyPassesAsAsked); otherwise the check itself decides.
bool FoundAsAsked(const std::string& key, const tPlanImage& image) {
  return FoundKeyPassesAsAsked(key, &image.Bytes[kPHImageKey], kPHKeyLength);
}

}  // namespace

void LoadBandTableFrom(std::string_view stored, const tPHFieldTable& fields, tBandTable& bands, tRFClass* bandFile,
                       const std::string& planKey) {
  // Cleared first, so bounds that are not filled below stay 0 and nothing of the previous plan's
  // bands remains.
  bands = tBandTable{};
  const uint8_t* field = FieldIn(stored, fields, 28);
  if (!BandsFromTable(stored)) {
    bands.TableMode = false;
    bands.Count = 5;
    if (field)
      for (size_t i = 0; i < 5; ++i) bands.Bounds[i] = GetInt32LE(field + 4 * i);
    return;
  }
  bands.TableMode = true;
  // In table mode the field holds 11 characters of text instead of five numbers: the first is
  // passed to the rate lookup on its own, the next ten as the key.
  if (field) bands.Text.assign(reinterpret_cast<const char*>(field), 11);
  if (!bandFile || !bandFile->DataFile().IsOpen()) {
    WarnLostBandTable(planKey, bands.Text, "the rate file is not open");
    return;
  }
  bool hasSelect = false;
  bandFile->VOT(bands.Text.substr(1, 10), 1.0, hasSelect, 0, 0, 'M', bands.Text[0], nullptr, "PH Band As Table");
  if (bandFile->NotFound) WarnLostBandTable(planKey, bands.Text, "no such table in the rate file");
  // The count comes from a byte of the rate record and is capped, so that the loop cannot run past
  // Bounds.
  bands.Count = static_cast<uint8_t>(std::min<int>(bandFile->RateRecord[26], static_cast<int>(kPHMaxBands)));
  for (size_t i = 0; i < bands.Count; ++i) {
    // Rates are scaled by 1000 here, while bounds held in the record are taken as stored: a rate
    // of 2.5 becomes the bound 2500. A rate of 3,000,000 would give 3,000,000,000, which exceeds
    // 2,147,483,647, so that band is logged and stays 0.
    const int64_t v = RoundHalfEven(bandFile->Rates[i] * 1000.0);
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
      Log.WriteMessage("PH " + planKey + " band " + std::to_string(i + 1) + " of " + bands.Text +
                       " does not fit 32 bits; taken as 0");
      continue;
    }
    bands.Bounds[i] = static_cast<int32_t>(v);
  }
}

// ---- Decode and encode --------------------------------------------------------------

void DecodePlanRecord(std::string_view stored, const tPHFieldTable& fields, tPlanImage& image, tBandTable& bands,
                      tRFClass* bandFile) {
  auto F = [&](size_t f) { return FieldIn(stored, fields, f); };
  auto byteOr = [&](size_t f, uint8_t def) { return GetFieldByte(F(f), def); };

  if (const uint8_t* key = F(0)) {
    CopyIn(image, kPHImageKey, key, kPHKeyLength);
    // A key starting with a zero byte is replaced by the alternate key already in the image,
    // unless that is all blanks. This test has to come before BlankControls, which would turn the
    // zero byte into a space and hide the case.
    if (image.Bytes[kPHImageKey] == 0) {
      bool blank = true;
      for (size_t i = 0; i < kPHKeyLength; ++i)
        if (image.Bytes[kPHImageAlternateKey + i] != ' ') blank = false;
      if (!blank) std::memmove(&image.Bytes[kPHImageKey], &image.Bytes[kPHImageAlternateKey], kPHKeyLength);
    }
    BlankControls(image, kPHImageKey, kPHKeyLength);
  }
  for (size_t f = 0; f < kPHFieldCount; ++f) {
    const tFieldKind k = KindOf(f);
    // Fields 59 and 63 are number fields without an image position: 59 is kept as a double further
    // down, and 63 is not kept at all.
    if (!k.Number || f == 59 || f == 63) continue;
    PutImageNumber(image, NumberPosition(f), k.ImageWidth, GetFieldNumber(F(f), fields[f].SizeCode));
  }
  if (const uint8_t* d = F(4)) {
    CopyIn(image, kPHImageDescription, d, 40);
    BlankControls(image, kPHImageDescription, 40);
  }
  // A code above 3 is ignored and byte 202 keeps its earlier value.
  if (const uint8_t* c = F(5); c && *c <= 3) image.Bytes[202] = *c;
  for (const tByteDefault& b : kByteDefaults) image.Bytes[b.Position] = byteOr(b.Field, b.Default);
  {
    const uint8_t b = byteOr(7, 0);
    // Bit 3 feeds two image flags, 10 and 13. A stored 0x98 (bits 3, 4 and 7) sets bytes 10, 13
    // and 15 to 1, and the top two bits give byte 25 the value 2.
    for (size_t i = 0; i < 7; ++i) image.Bytes[kField7Flags[i]] = (b >> kField7Bits[i]) & 1;
    image.Bytes[25] = static_cast<uint8_t>((b >> 6) & 3);
  }
  {
    const uint8_t b = byteOr(19, 0);
    // The byte packs a 7-bit number and a flag: 0x85 gives 5 in byte 214 and 1 in byte 215.
    image.Bytes[214] = b & 0x7F;
    image.Bytes[215] = b >> 7;
  }
  {
    const uint8_t* v = F(22);
    // Stored as whole hundred-thousandths, so 1250000 becomes 12.5. A missing field gives 0.0 and
    // does not leave the old values.
    for (size_t i = 0; i < 4; ++i) PutImageDouble(image, 216 + 8 * i, v ? GetInt32LE(v + 4 * i) / 100000.0 : 0.0);
  }
  {
    const uint8_t* v = F(27);
    for (size_t i = 0; i < 4; ++i) {
      const uint8_t b = v ? v[i] : 0;
      image.Bytes[kField27Flag[i]] = b >> 7;
      image.Bytes[kField27Number[i]] = b & 0x7F;
    }
  }
  if (const uint8_t* v = F(30)) {
    image.Bytes[350] = v[0];
    image.Bytes[351] = v[1] < 32 ? ' ' : v[1];
  }
  for (const tRawCopy& c : kRawCopies) CopyIn(image, c.Position, F(c.Field), PHFieldWidth(c.Field, 0));
  // The top bit is dropped here; EncodePlanRecord takes it back from the stored byte.
  image.Bytes[372] = kPHStoredFixedByte < stored.size() ? (static_cast<uint8_t>(stored[kPHStoredFixedByte]) & 0x7F) : 0;
  {
    const uint8_t b = byteOr(43, 0);
    for (size_t i = 0; i < 7; ++i) image.Bytes[kField43Flags[i]] = (b >> i) & 1;
  }
  for (size_t i = 0; i < 10; ++i) {
    tCode11 code{};
    GetCode11Field(F(49 + i), code);
    std::memcpy(&image.Bytes[kCodeGroups[i]], code.data(), code.size());
  }
  PutImageDouble(image, 725, GetFieldNumber(F(59), fields[59].SizeCode) / 100.0);
  (void)GetFieldNumber(F(63), fields[63].SizeCode);  // read and not kept
  if (const uint8_t* v = F(68)) {
    image.Bytes[48] = v[0];
    // The eight bytes after the first unpack to at most ten characters; a shorter text is padded
    // with spaces so that no characters of the previous plan remain.
    const std::string text = UnpackText10(v + 1);
    for (size_t i = 0; i < 10; ++i) image.Bytes[49 + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  }
  {
    const uint8_t b = byteOr(70, 0);
    for (const tFlagBit& fb : kField70) {
      const bool set = ((b >> fb.Bit) & 1) != 0;
      image.Bytes[fb.Position] = (fb.WhenClear ? !set : set) ? 1 : 0;
    }
  }
  {
    tChangeStampBlock stamp{};
    GetChangeStampField(F(73), stamp);
    std::memcpy(&image.Bytes[kPHImageStamp], stamp.data(), stamp.size());
  }
  LoadBandTableFrom(stored, fields, bands, bandFile, image.Key());
  // All kPHMaxBands slots are written, unused ones as 0, so the image agrees with Bands even when
  // this plan has fewer bands than the last.
  for (size_t i = 0; i < kPHMaxBands; ++i) PutInt32LE(&image.Bytes[kPHImageBands + 4 * i], bands.Bounds[i]);
}

// Writes into the existing record, so bytes and bits that no field covers survive. A value that
// does not fit is reported and turns the result false, but the remaining fields are still written.
bool EncodePlanRecord(const tPlanImage& image, const tBandTable& bands, const tPHFieldTable& fields,
                      uint16_t recordLength, std::string& stored, std::vector<std::string>* problems) {
  // The record is only ever lengthened here, and before any field pointer is taken, since a resize
  // could move the bytes.
  if (stored.size() < recordLength) stored.resize(recordLength, '\0');
  bool ok = true;
  auto F = [&](size_t f) { return FieldIn(stored, fields, f); };
  auto problem = [&](const std::string& text) {
    ok = false;
    if (problems) problems->push_back(text);
  };
  auto putText = [&](size_t f, size_t position, size_t width) {
    if (uint8_t* p = F(f)) std::memcpy(p, &image.Bytes[position], width);
  };
  putText(0, kPHImageKey, kPHKeyLength);
  putText(4, kPHImageDescription, 40);
  for (size_t f = 0; f < kPHFieldCount; ++f) {
    const tFieldKind k = KindOf(f);
    // Field 63 is skipped because the decode does not keep it; its stored byte stays as it was.
    // Field 59 is written from its double below.
    if (!k.Number || f == 59 || f == 63) continue;
    const int64_t v = ImageNumber(image, NumberPosition(f), k.ImageWidth);
    // The image can hold more than the stored size: field 3 has four bytes in the image but two in
    // the record, so 70000 cannot be stored and is reported.
    if (!PutFieldNumber(F(f), v, fields[f].SizeCode))
      problem("PH field " + std::to_string(f) + ": " + std::to_string(v) + " does not fit its stored size");
  }
  if (uint8_t* p = F(5)) *p = image.Bytes[202];
  for (const tByteDefault& b : kByteDefaults) PutFieldByte(F(b.Field), image.Bytes[b.Position]);
  if (uint8_t* p = F(7)) {
    uint8_t b = 0;
    for (size_t i = 0; i < 7; ++i)
      if (i != 4 && image.Bytes[kField7Flags[i]]) b = static_cast<uint8_t>(b | (1u << kField7Bits[i]));
    b = static_cast<uint8_t>(b | ((image.Bytes[25] & 3) << 6));
    *p = b;
  }
  if (uint8_t* p = F(19)) *p = static_cast<uint8_t>((image.Bytes[214] & 0x7F) | (image.Bytes[215] ? 0x80 : 0));
  if (uint8_t* p = F(22)) {
    for (size_t i = 0; i < 4; ++i) {
      // Rounding is needed because a decimal held as a double may come out just below the whole
      // number, and plain truncation would then lose one unit. A value outside 32 bits leaves the
      // old four stored bytes in place.
      const int64_t v = RoundHalfEven(image.Double(216 + 8 * i) * 100000.0);
      if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
        problem("PH field 22 value " + std::to_string(i + 1) + " does not fit 32 bits");
        continue;
      }
      PutInt32LE(p + 4 * i, static_cast<int32_t>(v));
    }
  }
  if (uint8_t* p = F(27))
    for (size_t i = 0; i < 4; ++i)
      p[i] = static_cast<uint8_t>((image.Bytes[kField27Number[i]] & 0x7F) | (image.Bytes[kField27Flag[i]] ? 0x80 : 0));
  putText(30, 350, 2);
  for (const tRawCopy& c : kRawCopies) putText(c.Field, c.Position, PHFieldWidth(c.Field, 0));
  if (kPHStoredFixedByte < stored.size()) {
    auto& b = reinterpret_cast<uint8_t&>(stored[kPHStoredFixedByte]);
    // Only the low seven bits come from the image; the stored top bit is kept because the decode
    // does not show it.
    b = static_cast<uint8_t>((b & 0x80) | (image.Bytes[372] & 0x7F));
  }
  if (uint8_t* p = F(43)) {
    // Bit 7 has no image flag, so it is carried over from the stored byte.
    uint8_t b = static_cast<uint8_t>(*p & 0x80);
    for (size_t i = 0; i < 7; ++i)
      if (image.Bytes[kField43Flags[i]]) b = static_cast<uint8_t>(b | (1u << i));
    *p = b;
  }
  for (size_t i = 0; i < 10; ++i) {
    tCode11 code{};
    std::memcpy(code.data(), &image.Bytes[kCodeGroups[i]], code.size());
    PutCode11Field(F(49 + i), code);
  }
  if (uint8_t* p = F(59)) {
    const int64_t v = RoundHalfEven(image.Double(725) * 100.0);
    if (!PutFieldNumber(p, v, fields[59].SizeCode)) problem("PH field 59: " + std::to_string(v) + " does not fit");
  }
  if (uint8_t* p = F(68)) {
    p[0] = image.Bytes[48];
    PackText10(image.Text(49, 10), p + 1);
  }
  if (uint8_t* p = F(70)) {
    // Starts from the two undecoded bits, then sets the others by the same polarity table as the
    // decode: an inverted flag sets its bit when the image byte is 0.
    uint8_t b = static_cast<uint8_t>(*p & 0x03);
    for (const tFlagBit& fb : kField70) {
      const bool flag = image.Bytes[fb.Position] != 0;
      if (fb.WhenClear ? !flag : flag) b = static_cast<uint8_t>(b | (1u << fb.Bit));
    }
    *p = b;
  }
  putText(73, kPHImageStamp, kChangeStampSize);
  // The band field.
  if (uint8_t* p = F(28)) {
    // Table mode clears all 20 bytes and marks itself with the sign bit of the last four. Those
    // four bytes are also the place of the fifth bound in the other mode, so a bound stored there
    // must not be negative. With fewer than five bands, the stored bounds after the last one stay
    // unchanged.
    if (bands.TableMode) {
      std::memset(p, 0, 20);
      std::memcpy(p, bands.Text.data(), std::min<size_t>(bands.Text.size(), 11));
      PutInt32LE(p + 16, std::numeric_limits<int32_t>::min());
    } else {
      for (size_t i = 0; i < std::min<size_t>(bands.Count, 5); ++i) PutInt32LE(p + 4 * i, bands.Bounds[i]);
    }
  }
  return ok;
}

// ---- The file object --------------------------------------------------------------

tPHClass::tPHClass() : StoredRecord(PHLayoutCurrent().RecordLength, '\0'), Fields(PHLayoutCurrent().Fields) {
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

// The downcast holds because only the constructor of tPHClass registers this callback.
void tPHClass::DecodeValues(tIndexFilesClass& file) { static_cast<tPHClass&>(file).DecodeStored(); }

// Reuses earlier decodes. decoded_ maps the raw key bytes to the stored record, a mask of the
// image bytes its decode writes and their values; when the same bytes come again, those values are
// copied instead of decoded. lastKept_ tells FindRecord whether the entry used can be tied to the
// held record.
void tPHClass::DecodeStored() {
  // A run reads a few hundred plans; more start the table afresh.
  constexpr size_t kMostPlans = 4096;
  lastKept_ = nullptr;
  // Such a record is decoded in full each time, as its result depends on more than the stored
  // bytes.
  if (!DecodeRepeatsItself(StoredRecord, Fields)) {
    DecodePlanRecord(StoredRecord, Fields, Image, Bands, BandRateFile);
    return;
  }
  // The table is the one the decodes were kept under: byte-equal (it was
  // copied from it) or, failing that, field by field.
  if (std::memcmp(decodedFields_.data(), Fields.data(), sizeof(Fields)) != 0 && decodedFields_ != Fields) {
    decoded_.clear();
    // heldDecodes_ keeps pointers into decoded_. Moving the epoch on makes TakeKeptDecode refuse
    // them, which it must once the entries are gone.
    ++decodedEpoch_;
    decodedFields_ = Fields;
  }
  const uint8_t* keyField = FieldIn(StoredRecord, Fields, 0);
  std::string key;
  if (keyField) key.assign(reinterpret_cast<const char*>(keyField), kPHKeyLength);
  auto found = decoded_.find(key);
  // The key alone is not enough: the whole record must match, so a plan whose stored bytes have
  // changed is decoded again and its entry replaced.
  if (found != decoded_.end() && found->second.Stored == StoredRecord) {
    const tPlanDecoded& d = found->second;
    // An entry that failed the check below is still remembered, so the costly test is not repeated
    // for the same bytes.
    if (d.Kept) {
      ApplyKept(d);
      lastKept_ = &d;
    } else {
      DecodePlanRecord(StoredRecord, Fields, Image, Bands, BandRateFile);
    }
    return;
  }
  if (found == decoded_.end()) {
    if (decoded_.size() >= kMostPlans) decoded_.clear();
    found = decoded_.emplace(std::move(key), tPlanDecoded{}).first;
  }
  // Covers both the clearing of a full table and the overwriting of an entry, either of which
  // would leave held pointers stale.
  ++decodedEpoch_;
  tPlanDecoded& d = found->second;
  d = tPlanDecoded{};
  d.Stored = StoredRecord;
  // The bytes the decode writes are those it gives alike over an image of
  // zeros and one of 0xFF; that they are all it changes is checked against
  // the decode of the image in hand before the result is kept.
  const tPlanImage before = Image;
  tPlanImage zeros, ones;
  ones.Bytes.fill(0xFF);
  tBandTable zeroBands, oneBands;
  // No rate file is needed for the trial decodes: records whose bands come from a rate table have
  // already left this method.
  DecodePlanRecord(StoredRecord, Fields, zeros, zeroBands, nullptr);
  DecodePlanRecord(StoredRecord, Fields, ones, oneBands, nullptr);
  DecodePlanRecord(StoredRecord, Fields, Image, Bands, BandRateFile);
  for (size_t i = 0; i < d.Written.size(); ++i) {
    // A byte the decode leaves alone stays 0 in one image and 0xFF in the other, so it differs and
    // is masked out. A description letter 'A' is 0x41 in both and is kept. If field 5 holds 7,
    // byte 202 is not written and is masked out.
    d.Written[i] = zeros.Bytes[i] == ones.Bytes[i] ? 0xFF : 0;
    d.Values[i] = static_cast<uint8_t>(zeros.Bytes[i] & d.Written[i]);
  }
  d.Bands = Bands;
  // The entry counts as kept only if replaying it over the earlier image gives exactly what the
  // real decode gave, bands included.
  bool same = zeroBands.TableMode == Bands.TableMode && zeroBands.Text == Bands.Text &&
              zeroBands.Bounds == Bands.Bounds && zeroBands.Count == Bands.Count;
  for (size_t i = 0; same && i < d.Written.size(); ++i)
    same = static_cast<uint8_t>((before.Bytes[i] & ~d.Written[i]) | d.Values[i]) == Image.Bytes[i];
  d.Kept = same;
  // Turns the mask into start and length pairs so that ApplyKept can copy blocks: FF FF 00 FF
  // gives (0,2) and (3,1).
  for (size_t i = 0; i < d.Written.size();) {
    size_t end = i + 1;
    while (end < d.Written.size() && d.Written[end] == d.Written[i]) ++end;
    if (d.Written[i]) d.WrittenRuns.emplace_back(static_cast<uint16_t>(i), static_cast<uint16_t>(end - i));
    i = end;
  }
  if (d.Kept) lastKept_ = &d;
}

void tPHClass::ApplyKept(const tPlanDecoded& d) {
  // The written bytes take the decode's values, run by run; the others
  // stay.
  uint8_t* image = Image.Bytes.data();
  for (const auto& [at, n] : d.WrittenRuns) std::memcpy(image + at, &d.Values[at], n);
  Bands = d.Bands;
}

// The epoch is compared before kept->Decoded is followed, because a pointer from an older epoch
// may lead to an entry that was cleared or refilled. Expects the held record at this index to be
// in StoredRecord already.
bool tPHClass::TakeKeptDecode(size_t at) {
  const tHeldDecode* kept = heldDecodes_.Get(held_, at);
  // The decode was kept for these stored bytes under this field table and
  // is still the one DecodeStored would find for them.
  if (!kept || kept->Epoch != decodedEpoch_ ||
      (std::memcmp(decodedFields_.data(), Fields.data(), sizeof(Fields)) != 0 && decodedFields_ != Fields))
    return false;
  ApplyKept(*kept->Decoded);
  lastKept_ = kept->Decoded;
  return true;
}

void tPHClass::EncodeValues(tIndexFilesClass& file) {
  auto& ph = static_cast<tPHClass&>(file);
  std::vector<std::string> problems;
  // Without a record length the one belonging to the header's version is used, for example 628 for
  // a version below "000b".
  const uint16_t length = ph.RecordLength() ? ph.RecordLength() : PHLayoutFor(ph.Header.Version).RecordLength;
  // Values that do not fit are only logged; the caller gets no result, and the fields that did fit
  // are already in StoredRecord.
  if (!EncodePlanRecord(ph.Image, ph.Bands, ph.Fields, length, ph.StoredRecord, &problems))
    for (const std::string& p : problems) Log.WriteMessage(p);
}

// Replaces Bands, and the bands in the image, by what StoredRecord holds, so changes made to Bands
// and not yet stored are lost.
void tPHClass::LoadBandTable() {
  LoadBandTableFrom(StoredRecord, Fields, Bands, BandRateFile, Image.Key());
  for (size_t i = 0; i < kPHMaxBands; ++i) PutInt32LE(&Image.Bytes[kPHImageBands + 4 * i], Bands.Bounds[i]);
}

// Changes only the band field of StoredRecord, with the same rules as EncodePlanRecord. The band
// values in the image are not updated from Bands here.
void tPHClass::StoreBandTable() {
  const tPHField& d = Fields[28];
  if (d.Offset < 0 || static_cast<size_t>(d.Offset) + 20 > StoredRecord.size()) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(StoredRecord.data()) + d.Offset;
  if (Bands.TableMode) {
    std::memset(p, 0, 20);
    std::memcpy(p, Bands.Text.data(), std::min<size_t>(Bands.Text.size(), 11));
    PutInt32LE(p + 16, std::numeric_limits<int32_t>::min());
  } else {
    for (size_t i = 0; i < std::min<size_t>(Bands.Count, 5); ++i) PutInt32LE(p + 4 * i, Bands.Bounds[i]);
  }
}

void tPHClass::SetFieldTable(const std::string& version) { Fields = PHLayoutFor(version).Fields; }

bool tPHClass::OpenPlanFile(const std::string& name, const std::string& folder, bool writeAccess,
                            bool reportMissing) {
  const bool opened = OpenFile(name, folder, "Plan Header", PHLayoutFirst().Version,
                               PHLayoutCurrent().RecordLength, writeAccess, reportMissing);
  // Must follow the open, as the layout depends on the version in the header just read.
  SetFieldTable(Header.Version);
  return opened;
}

bool tPHClass::OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                        const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                        bool reportMissing) {
  // Held records belong to the file that was open before, so they go first. decoded_ can stay,
  // since its entries are matched by their full stored bytes and field table.
  held_.Drop();
  heldDecodes_.Drop();
  return tIndexFilesClass::OpenFile(name, folder, messageName, requiredVersion, defaultRecordLength, writeAccess,
                                    reportMissing);
}

bool tPHClass::Reopen(bool writeAccess) {
  held_.Drop();
  heldDecodes_.Drop();
  return tIndexFilesClass::Reopen(writeAccess);
}

void tPHClass::CloseFile() {
  held_.Drop();
  heldDecodes_.Drop();
  tIndexFilesClass::CloseFile();
}

// The held records supply StoredRecord and its index. If a current decode is tied to that index it
// is replayed; otherwise DecodeRecord runs the decode callback. The image is refreshed when the
// key is not found as well, so callers have to look at the result.
bool tPHClass::FindRecord(const std::string& key) {
  size_t at = tHeldRecords::kNotHeld;
  const bool found = held_.Find(*this, key, StoredRecord, &at);
  if (TakeKeptDecode(at)) return found;
  // Cleared so that a pointer left by an earlier record cannot be tied to this one if the decode
  // does not set it.
  lastKept_ = nullptr;
  DecodeRecord();
  // The epoch is read after the decode, which may itself have moved it on; the earlier number
  // would make the new entry stale at once.
  if (lastKept_) heldDecodes_.Put(held_, at, tHeldDecode{lastKept_, decodedEpoch_});
  return found;
}

bool tPHClass::FindAndReadRecord(const std::string& key, tPlanImage& destination) {
  ShowProcedureName("IN PH FindAndReadRecord");
  const bool found = FindRecord(key);
  // The record is decoded a second time, as it always was, where that
  // second decode can differ from the first.
  if (!DecodeRepeatsItself(StoredRecord, Fields)) DecodeRecord();
  destination = Image;
  if (found && !FoundAsAsked(key, Image)) CheckFoundKey(key, Image.Key(), "PH");
  return found;
}

// The end age is not part of the stored plan. It is worked out after the lookup, which overwrites
// both images, and then put in each of them. This happens for a plan not found too.
bool tPHClass::FindPlan(const std::string& key, tPlanImage& destination, uint8_t issueAge) {
  const bool found = FindAndReadRecord(key, destination);
  const uint8_t endAge = GetEndAge(destination, issueAge);
  Image.Bytes[kPHImageEndAge] = endAge;
  destination.Bytes[kPHImageEndAge] = endAge;
  return found;
}

uint8_t tPHClass::GetEndAge(const tPlanImage& plan, uint8_t issueAge) {
  return EndAge(plan.Word(kPHImagePeriodWord), issueAge);
}

// A high byte of 0 means the low byte is a number of years to add to the issue age; otherwise the
// low byte is the age itself. At issue age 35, 0x0014 gives 35 + 20 = 55 and 0x0141 gives 65. The
// sum is made as an int so it cannot wrap, and results above 127 are cut to 127.
uint8_t tPHClass::EndAge(uint16_t word, uint8_t issueAge) {
  const int low = word & 0xFF;
  const int result = (word >> 8) == 0 ? issueAge + low : low;
  return static_cast<uint8_t>(result >= 128 ? 127 : result);
}
