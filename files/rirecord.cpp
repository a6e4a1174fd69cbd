// In-force coverage (RI) records: the current 258-byte and the old 94-byte
// layout.
#include "files/rirecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/runlog.h"
using namespace inforce;

namespace inforce {
// Orders versions by their first four characters as unsigned bytes, a missing character counting
// as a blank; the first difference decides and equality gives false. Against "014r", "015r" is
// above at its third character, while "014" is below, because a blank sorts before "r".
bool VersionAboveFour(std::string_view version, const char (&than)[5]) {
  for (size_t i = 0; i < 4; ++i) {
    const auto a = static_cast<uint8_t>(i < version.size() ? version[i] : ' ');
    const auto b = static_cast<uint8_t>(than[i]);
    if (a != b) return a > b;
  }
  return false;
}
}  // namespace inforce

// The comparison is strict, so a file at exactly "014r" still has the old layout; "014s" or "015r"
// is the first kind of version read as current.
tRILayout RILayoutForVersion(std::string_view version) {
  return VersionAboveFour(version, "014r") ? tRILayout::Current : tRILayout::Old;
}

// The code indexes the letters: 0 is N, 1 is L, 2 is X, 3 is "?". The mask keeps the index inside
// the four letters whatever the caller passes.
char RILetter(uint8_t code) {
  static const char k[] = "NLX?";
  return k[code & 3];
}

// Inverse of RILetter for its four letters. Any other character becomes 3, so a letter such as "Q"
// is stored without an error and comes back as "?".
uint8_t RILetterCode(char c) {
  switch (c) {
    case 'L':
      return 1;
    case 'N':
      return 0;
    case 'X':
      return 2;
    default:
      return 3;
  }
}


namespace {

// Code numbers of the two code bytes, from bits 6-7 down to bits 0-1.
constexpr int kCodes82[4] = {1, 3, 9, 5};
// The two tables share no number and together cover 1 to 7 and 9. Entries 0 and 8 of the codes
// come from neither byte and keep the zero that clearing gave them.
constexpr int kCodes83[4] = {2, 4, 6, 7};

// Spreads one byte over four entries, highest bit pair first. With the numbers 1, 3, 9, 5, byte
// 0x1B (pairs 0, 1, 2, 3) gives codes 1 = 0, 3 = 1, 9 = 2 and 5 = 3. Entries not named in the
// table are left alone, so two calls can fill the same array.
void GetCodes(uint8_t byte, const int (&numbers)[4], std::array<uint8_t, 10>& codes) {
  for (int i = 0; i < 4; ++i) codes[numbers[i]] = GetTwoBitCode(byte, 6 - 2 * i);
}

// Mirrors GetCodes, starting from the byte the caller passes, not from zero, so a pair that is not
// set keeps its earlier bits.
uint8_t PutCodes(uint8_t byte, const int (&numbers)[4], const std::array<uint8_t, 10>& codes) {
  for (int i = 0; i < 4; ++i) SetTwoBitCode(codes[numbers[i]], byte, 6 - 2 * i);
  return byte;
}

// Byte 45 (and old byte 30) without the letter.
void GetFlags45(uint8_t b, tRIDecodedValues& v) {
  // For byte 0x4D (01 00 11 01) this gives value 1, flag 1 = 3, flag 2 = 1 and flag 3 = 1. Bits
  // 4-5 are left out because they are the letter's in the current layout.
  v.Value45 = b & 3;
  v.Flag1 = (b >> 2) & 3;
  v.Flag2 = (b >> 3) & 1;
  v.Flag3 = (b >> 6) & 3;
}

// Flags 1 and 3 are read two bits wide and written back the same way, so
// that a value read is a value written; bit 3 is flag 2 (which flag 1 reads
// as its upper bit).
uint8_t PutFlags45(const tRIDecodedValues& v) {
  // Bit 3 is taken from flag 2 alone, so code that changes flag 1's upper bit must change flag 2
  // with it. Value 1, flag 1 = 3, flag 2 set and flag 3 = 1 give 0x4D again; bits 4-5 come out
  // zero for the caller to fill.
  return static_cast<uint8_t>((v.Value45 & 3) | ((v.Flag1 & 1) << 2) | (v.Flag2 ? 8 : 0) | ((v.Flag3 & 3) << 6));
}

// Lets the installed service, if there is one, work out the status flags from the stored ones and
// the two policy dates. It needs Status decoded first, hence its place at the end of both
// decoders. The result goes through a separate group, so the service does not write over its own
// input.
void SetStatusFlags(tRIDecodedValues& v, const tRICodecContext& ctx) {
  if (InforceServices.SetTransactionFlags) {
    tFlagGroup out = v.Status;
    InforceServices.SetTransactionFlags(v.Status, out, ctx.PolicyDate1, ctx.PolicyDate2);
    v.Status = out;
  }
}

// Both the key services and the routine itself are optional; without them the key's parts stay as
// they were.
void SplitKeyIfAble(tInforceKey& key, const tRICodecContext& ctx) {
  if (ctx.Keys && ctx.Keys->SplitKey) ctx.Keys->SplitKey(key);
}

// Rebuilds the stored key from its parts before encoding. Without key services nothing happens,
// not even RemakeKey, and the stored key is written as it stands. RemakeKey, when set, does the
// whole job; otherwise MakeKeyInto is preferred to MakeKey.
void MakeKeyIfAble(tInforceKey& key, const tRICodecContext& ctx) {
  if (!ctx.Keys) return;
  if (ctx.RemakeKey) {
    ctx.RemakeKey(key);
    return;
  }
  if (ctx.Keys->MakeKeyInto)
    ctx.Keys->MakeKeyInto(key, key.StoredKey);
  else if (ctx.Keys->MakeKey)
    key.StoredKey = ctx.Keys->MakeKey(key);
  else
    return;
  // The new stored key is split again so that the parts agree with the text about to be written.
  // It is reached only when one of the two routines made a key.
  SplitKeyIfAble(key, ctx);
}

// A context record length of 0 means the layout's own length, which passes. Otherwise the layout
// may be shorter than the file's record but not longer: 258 bytes do not go into a file of 94.
tCodecResult CheckLength(size_t layoutLength, const tRICodecContext& ctx) {
  const size_t rl = ctx.RecordLength ? ctx.RecordLength : layoutLength;
  if (layoutLength > rl)
    return tCodecResult::Error("An RI record of " + std::to_string(layoutLength) +
                               " bytes does not fit the file's record length of " + std::to_string(rl));
  return {};
}

// Must run before the encoders' narrowing casts, which would change a value that is too large
// without notice: 40000 cast to 16 signed bits becomes -25536. The same 40000 is accepted for
// Amount76 and Amount79, which are unsigned, where -1 is refused.
tCodecResult CheckValues(const tRIDecodedValues& v) {
  if (!FitsS32(v.Amount61) || !FitsS16(v.Amount65) || !FitsS32(v.Amount69) || !FitsU16(v.Amount76) ||
      !FitsU16(v.Amount79))
    return tCodecResult::Error("An RI amount does not fit its field");
  if (!PackedFits(v.Date50)) return tCodecResult::Error("RI date " + std::to_string(v.Date50) + " does not fit");
  if (v.Value45 > 3 || v.Flag1 > 3 || v.Flag3 > 3) return tCodecResult::Error("An RI flag value does not fit");
  return {};
}

}  // namespace

// ---- Current layout ------------------------------------------------------------------

tCodecResult RIDecodeValues(const std::string& img, tRIDecodedValues& v, tRICodecContext& ctx) {
  // Only a short image is refused; bytes beyond the layout are ignored. The test comes before the
  // clearing, so a refused image leaves the values as they were.
  if (img.size() < kRIRecordLength)
    return tCodecResult::Error("RI record of " + std::to_string(img.size()) + " bytes; 258 expected");
  ClearRIDecodedValues(v);
  // A key length of 0 means the layout's full key. The clamp keeps the index of the last key
  // character, used below, inside the key.
  const size_t keyLength = std::clamp<size_t>(ctx.KeyLength ? ctx.KeyLength : kRIKeyLength, 1, kRIKeyLength);
  v.Key.StoredKey.assign(img, 0, keyLength);
  SplitKeyIfAble(v.Key, ctx);
  // Set after the split, so the number from the last key character replaces whatever the split put
  // there.
  v.Key.RiderNumber = KeyCharMinusOne(img[keyLength - 1]);
  v.Number26 = S32(img, 26);
  v.Number30 = S32(img, 30);
  v.Number34 = S16(img, 34);
  v.Byte36 = U8(img, 36);
  v.Byte37 = U8(img, 37);
  v.Byte38 = U8(img, 38);
  v.Status[0] = U8(img, 39);
  v.Status[1] = U8(img, 40);
  v.Byte41 = U8(img, 41);
  v.Byte42 = U8(img, 42);
  v.ByteB = U8(img, 43);
  v.ByteA = U8(img, 44);
  GetFlags45(U8(img, 45), v);
  v.Letter = RILetter((U8(img, 45) >> 4) & 3);
  v.Number46 = S32(img, 46);
  v.Date50 = Packed3(img, 50);
  v.Number53 = S32(img, 53);
  v.Number57 = S32(img, 57);
  v.Amount61 = S32(img, 61);
  v.Amount65 = S16(img, 65);
  v.Number67 = U16(img, 67);
  v.Amount69 = S32(img, 69);
  v.Number73 = S16(img, 73);
  v.Byte75 = U8(img, 75);
  v.Amount76 = U16(img, 76);
  v.Byte78 = U8(img, 78);
  v.Amount79 = U16(img, 79);
  v.Byte81 = U8(img, 81);
  // The two calls fill different entries of one array, so their order does not matter.
  GetCodes(U8(img, 82), kCodes82, v.Codes);
  GetCodes(U8(img, 83), kCodes83, v.Codes);
  // Straight into the strings the values had (their room kept).
  TextTrimmedInto(img, 84, 50, v.Text84);
  TextInto(img, 134, 45, v.Text134);
  TextInto(img, 179, 50, v.Text179);
  v.ChangeStamp = Stamp(img, 231);
  // Has to follow the reading of bytes 39 and 40, which it takes as input.
  SetStatusFlags(v, ctx);
  return {};
}

// Both checks come before anything is changed, so an error leaves image and values untouched.
// After them the image is written in place, and the key in the values may be remade too.
tCodecResult RIEncodeValues(tRIDecodedValues& v, std::string& image, tRICodecContext& ctx) {
  ShowProcedureName("IN RI EncodeValues");
  if (auto r = CheckLength(kRIRecordLength, ctx); !r) return r;
  if (auto r = CheckValues(v); !r) return r;
  // Written over the image as read: every byte of the layout is written
  // below but the change stamp, which a record not yet stored has zero, and
  // the two codes bytes, which are read before they are written.
  const bool has = image.size() >= kRIRecordLength;
  const uint8_t old82 = has ? U8(image, 82) : 0;
  const uint8_t old83 = has ? U8(image, 83) : 0;
  if (!has) {
    image.resize(kRIRecordLength, '\0');
    // Resizing zeroes only the bytes it adds. An image of 240 bytes would otherwise keep its bytes
    // 231-239 as part of the stamp.
    std::memset(&image[231], 0, kChangeStampLength);
  }
  std::string& out = image;
  // These two bytes lie between the last text (179-228) and the change stamp at 231, and no
  // decoded value holds them.
  StoreU16(out, 229, 0);
  PutPacked3(out, 50, v.Date50);
  // Must precede the writing of the key, as it may replace the stored key.
  MakeKeyIfAble(v.Key, ctx);
  PutText(out, 0, kRIKeyLength, v.Key.StoredKey, '\0');
  StoreU32(out, 26, static_cast<uint32_t>(v.Number26));
  StoreU32(out, 30, static_cast<uint32_t>(v.Number30));
  StoreU16(out, 34, static_cast<uint16_t>(v.Number34));
  StoreU8(out, 36, v.Byte36);
  StoreU8(out, 37, v.Byte37);
  StoreU8(out, 38, v.Byte38);
  StoreU8(out, 39, v.Status[0]);
  StoreU8(out, 40, v.Status[1]);
  StoreU8(out, 41, v.Byte41);
  StoreU8(out, 42, v.Byte42);
  StoreU8(out, 43, v.ByteB);
  StoreU8(out, 44, v.ByteA);
  // The flags leave bits 4-5 zero, so the letter's code can simply be added there: "X" is code 2
  // and contributes 0x20.
  StoreU8(out, 45, static_cast<uint8_t>(PutFlags45(v) | (RILetterCode(v.Letter) << 4)));
  StoreU32(out, 46, static_cast<uint32_t>(v.Number46));
  StoreU32(out, 53, static_cast<uint32_t>(v.Number53));
  StoreU32(out, 57, static_cast<uint32_t>(v.Number57));
  // The value is narrowed to the signed field width first and then taken as unsigned for storing,
  // which keeps the bits of a negative amount. CheckValues has already made sure that nothing is
  // lost.
  StoreU32(out, 61, static_cast<uint32_t>(static_cast<int32_t>(v.Amount61)));
  StoreU16(out, 65, static_cast<uint16_t>(static_cast<int16_t>(v.Amount65)));
  StoreU16(out, 67, v.Number67);
  StoreU32(out, 69, static_cast<uint32_t>(static_cast<int32_t>(v.Amount69)));
  StoreU16(out, 73, static_cast<uint16_t>(v.Number73));
  StoreU8(out, 75, v.Byte75);
  StoreU16(out, 76, static_cast<uint16_t>(v.Amount76));
  StoreU8(out, 78, v.Byte78);
  StoreU16(out, 79, static_cast<uint16_t>(v.Amount79));
  StoreU8(out, 81, v.Byte81);
  // Codes outside 0-3 keep the bits of the record as read.
  StoreU8(out, 82, PutCodes(old82, kCodes82, v.Codes));
  StoreU8(out, 83, PutCodes(old83, kCodes83, v.Codes));
  PutTextTrimmed(out, 84, 50, v.Text84);
  PutText(out, 134, 45, v.Text134);
  PutText(out, 179, 50, v.Text179);
  return {};
}

// ---- Old layout ---------------------------------------------------------------------

tCodecResult RIDecodeOldValues(const std::string& img, tRIDecodedValues& v, tRICodecContext& ctx) {
  if (img.size() < kRIOldRecordLength)
    return tCodecResult::Error("RI record of " + std::to_string(img.size()) + " bytes; 94 expected");
  ClearRIDecodedValues(v);
  const size_t keyLength = std::clamp<size_t>(ctx.KeyLength ? ctx.KeyLength : kRIOldKeyLength, 1, kRIOldKeyLength);
  v.Key.StoredKey = Text(img, 0, keyLength);
  SplitKeyIfAble(v.Key, ctx);
  // A full-length old key ends in a plain digit, so "3" gives rider 3. A shorter key takes its
  // last character by the same rule as the current layout.
  v.Key.RiderNumber = keyLength == kRIOldKeyLength ? static_cast<uint8_t>(img[10] - '0')
                                                   : KeyCharMinusOne(img[keyLength - 1]);
  // Up to Byte38 the offsets are the current ones less 15 (26 becomes 11, 38 becomes 23). From
  // there on the order differs, so later offsets cannot be derived that way.
  v.Number26 = S32(img, 11);
  v.Number30 = S32(img, 15);
  v.Number34 = S16(img, 19);
  v.Byte36 = U8(img, 21);
  v.Byte37 = U8(img, 22);
  v.Byte38 = U8(img, 23);
  v.Byte81 = U8(img, 24);
  v.Status[0] = U8(img, 25);
  v.Byte41 = U8(img, 26);
  v.Byte42 = U8(img, 27);
  v.Byte75 = U8(img, 28);
  // One stored byte serves both values. The encoder writes ByteB back, so a change made to ByteA
  // alone does not reach an old record.
  v.ByteA = v.ByteB = U8(img, 29);
  GetFlags45(U8(img, 30), v);
  v.Letter = RILetter((U8(img, 45) >> 4) & 3);
  v.Number46 = S32(img, 31);
  // The code bytes stand apart here: byte 35 has the numbering of current byte 83, and byte 65
  // that of current byte 82.
  GetCodes(U8(img, 35), kCodes83, v.Codes);
  v.Date50 = Packed3(img, 36);
  v.Number53 = S32(img, 39);
  v.Number57 = S32(img, 43);
  v.Amount61 = S32(img, 47);
  v.Amount65 = S16(img, 51);
  v.Number67 = U16(img, 53);
  v.Amount69 = S32(img, 55);
  v.Amount76 = U16(img, 59);
  v.Amount79 = U16(img, 61);
  v.Number73 = S16(img, 63);
  GetCodes(U8(img, 65), kCodes82, v.Codes);
  v.Byte78 = U8(img, 66);
  v.ChangeStamp = Stamp(img, 67);
  SetStatusFlags(v, ctx);
  return {};
}

// Builds the record in a copy and hands it over at the end. The change stamp from byte 67 on is
// not written, so it stays as in the image, or zero where the image was too short.
tCodecResult RIEncodeOldValues(tRIDecodedValues& v, std::string& image, tRICodecContext& ctx) {
  if (auto r = CheckLength(kRIOldRecordLength, ctx); !r) return r;
  if (auto r = CheckValues(v); !r) return r;
  std::string out = image;
  // Only lengthens: an image longer than 94 bytes keeps its length and its extra bytes.
  if (out.size() < kRIOldRecordLength) out.resize(kRIOldRecordLength, '\0');
  MakeKeyIfAble(v.Key, ctx);
  PutText(out, 0, kRIOldKeyLength, v.Key.StoredKey, '\0');
  StoreU32(out, 11, static_cast<uint32_t>(v.Number26));
  StoreU32(out, 15, static_cast<uint32_t>(v.Number30));
  StoreU16(out, 19, static_cast<uint16_t>(v.Number34));
  StoreU8(out, 21, v.Byte36);
  StoreU8(out, 22, v.Byte37);
  StoreU8(out, 23, v.Byte38);
  StoreU8(out, 24, v.Byte81);
  StoreU8(out, 25, v.Status[0]);
  StoreU8(out, 26, v.Byte41);
  StoreU8(out, 27, v.Byte42);
  StoreU8(out, 28, v.Byte75);
  StoreU8(out, 29, v.ByteB);
  // Byte 30 keeps its bits 4-5, which no value reads.
  StoreU8(out, 30, static_cast<uint8_t>((U8(out, 30) & 0x30) | PutFlags45(v)));
  StoreU32(out, 31, static_cast<uint32_t>(v.Number46));
  StoreU8(out, 35, PutCodes(U8(out, 35), kCodes83, v.Codes));
  PutPacked3(out, 36, v.Date50);
  StoreU32(out, 39, static_cast<uint32_t>(v.Number53));
  StoreU32(out, 43, static_cast<uint32_t>(v.Number57));
  StoreU32(out, 47, static_cast<uint32_t>(static_cast<int32_t>(v.Amount61)));
  StoreU16(out, 51, static_cast<uint16_t>(static_cast<int16_t>(v.Amount65)));
  StoreU16(out, 53, v.Number67);
  StoreU32(out, 55, static_cast<uint32_t>(static_cast<int32_t>(v.Amount69)));
  StoreU16(out, 59, static_cast<uint16_t>(v.Amount76));
  StoreU16(out, 61, static_cast<uint16_t>(v.Amount79));
  StoreU16(out, 63, static_cast<uint16_t>(v.Number73));
  StoreU8(out, 65, PutCodes(U8(out, 65), kCodes82, v.Codes));
  StoreU8(out, 66, v.Byte78);
  image = std::move(out);
  return {};
}

// The version in the context alone picks the layout; the image's length is not consulted. A
// 94-byte image under a current version is refused, but a 258-byte image under an old version is
// decoded with the old offsets.
tCodecResult RIDecodeRecord(const std::string& image, tRIDecodedValues& values, tRICodecContext& context) {
  return RILayoutForVersion(context.Version) == tRILayout::Current ? RIDecodeValues(image, values, context)
                                                                   : RIDecodeOldValues(image, values, context);
}

// Needs the same context version as the decoding, or the values go out at the other layout's
// offsets.
tCodecResult RIEncodeRecord(tRIDecodedValues& values, std::string& image, tRICodecContext& context) {
  return RILayoutForVersion(context.Version) == tRILayout::Current ? RIEncodeValues(values, image, context)
                                                                   : RIEncodeOldValues(values, image, context);
}

namespace {

// The block of the values' numbers, bytes and codes (see tRIDecodedValues).
constexpr size_t kRINumbersAt = offsetof(tRIDecodedValues, Amount61);
// The block runs from Amount61 to the end of the change stamp, so that clearing, copying and
// comparing can each treat it as one run of bytes.
constexpr size_t kRINumbersLength =
    offsetof(tRIDecodedValues, ChangeStamp) + sizeof(tChangeStampBlock) - kRINumbersAt;
static_assert(std::is_standard_layout_v<tRIDecodedValues>, "the values are laid out in declaration order");
// The sizes of the fields must add up to the block's length, which proves there is no padding
// inside it. Padding bytes have no set value and could make equal records differ under memcmp.
static_assert(kRINumbersLength == 5 * sizeof(int64_t) + 6 * sizeof(int32_t) + 3 * sizeof(int16_t) + 15 +
                                      sizeof(tFlagGroup) + sizeof(std::array<uint8_t, 10>) + sizeof(tChangeStampBlock),
              "a field was put in the numbers' block, or room was left between them");
// A string inside the block would be damaged by the byte-wise clearing and copying, so the texts
// must start after it.
static_assert(offsetof(tRIDecodedValues, Text84) >= kRINumbersAt + kRINumbersLength,
              "the texts follow the numbers' block");

char* NumbersOf(tRIDecodedValues& v) { return reinterpret_cast<char*>(&v) + kRINumbersAt; }
const char* NumbersOf(const tRIDecodedValues& v) { return reinterpret_cast<const char*>(&v) + kRINumbersAt; }

}  // namespace

void CopyRIDecodedValues(tRIDecodedValues& to, const tRIDecodedValues& from) {
  // The size includes that of std::string, so a library with strings of another size stops the
  // build here as well, not only a new field.
  static_assert(sizeof(tRIDecodedValues) == 440, "a field was added: copy it in CopyRIDecodedValues");
  // memcpy must not be given overlapping ranges, which copying a record onto itself would do.
  if (&to == &from) return;
  CopyKey(to.Key, from.Key);
  std::memcpy(NumbersOf(to), NumbersOf(from), kRINumbersLength);
  AssignText(to.Text84, from.Text84);
  AssignText(to.Text134, from.Text134);
  AssignText(to.Text179, from.Text179);
}

// Compares everything, the change stamp included, so two records with equal amounts but different
// stamps are not the same.
bool SameRIDecodedValues(const tRIDecodedValues& a, const tRIDecodedValues& b) {
  static_assert(sizeof(tRIDecodedValues) == 440, "a field was added: compare it in SameRIDecodedValues");
  static_assert(sizeof(tInforceKey) == 3 * sizeof(std::string) + sizeof(tKeySuffix) + 8 &&
                    sizeof(tKeySuffix) == 3 * sizeof(std::string) + 8,
                "a key field was added: compare it in SameRIDecodedValues");
  const tInforceKey& ka = a.Key;
  const tInforceKey& kb = b.Key;
  // The block holds integers and bytes alone: the same bytes are the same
  // values.
  const bool numbers =
      ka.RiderNumber == kb.RiderNumber && ka.CessionNumber == kb.CessionNumber &&
      ka.KeySuffix.KeyByte12 == kb.KeySuffix.KeyByte12 && ka.KeySuffix.KeyByte13 == kb.KeySuffix.KeyByte13 &&
      std::memcmp(NumbersOf(a), NumbersOf(b), kRINumbersLength) == 0;
  // The numbers are tested first, and the texts are compared only when those agree.
  return numbers && SameChars(ka.StoredKey, kb.StoredKey) && SameChars(ka.PolicyNumber, kb.PolicyNumber) &&
         SameChars(ka.KeyText, kb.KeyText) && SameChars(ka.KeySuffix.Form1, kb.KeySuffix.Form1) &&
         SameChars(ka.KeySuffix.Form2, kb.KeySuffix.Form2) && SameChars(ka.KeySuffix.Form3, kb.KeySuffix.Form3) &&
         SameChars(a.Text84, b.Text84) && SameChars(a.Text134, b.Text134) && SameChars(a.Text179, b.Text179);
}

void ClearRIDecodedValues(tRIDecodedValues& v) {
  static_assert(sizeof(tRIDecodedValues) == 440, "a field was added: clear it in ClearRIDecodedValues");
  ClearKey(v.Key);
  // Every number, byte and code of the block is zero when new but the
  // letter.
  std::memset(NumbersOf(v), 0, kRINumbersLength);
  // Has to come after the memset, which zeroes the letter too. "N" is the letter of code 0, so
  // cleared values match what a zero byte decodes to.
  v.Letter = 'N';
  v.Text84.clear();
  v.Text134.clear();
  v.Text179.clear();
}
