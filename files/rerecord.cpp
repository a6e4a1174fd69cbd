// In-force reinsurance (RE) records: the current 212-byte layout (read and
// written) and the old 76-byte layout (read only).
#include "files/rerecord.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/dates.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/rirecord.h"

using namespace inforce;

// Converts reinsurance cession records between their stored bytes and tREDecodedValues. Decoding
// picks the layout from the file version, clears the values, splits the key, unpacks the fields,
// then works out the ceded amount and the status flags from the context, so the coverage number,
// policy number and policy dates must be set in the context beforehand. Encoding produces the
// 212-byte layout alone and writes over the image as read, so bytes it does not set survive; it
// also puts the normalised key, status and date back into the values. Clearing and copying treat
// the numeric members as one run of bytes, which the compile-time checks on the struct protect.
tRELayout RELayoutForVersion(std::string_view version) {
  return VersionAboveFour(version, "014u") ? tRELayout::Current : tRELayout::Old;
}

// The mask keeps the index within the eight letters. Codes 5, 6 and 7 all read as '?', so a letter
// cannot always be turned back into the code it came from; REEncodeValues allows for that.
char RETypeLetter(uint8_t code) {
  static const char k[] = "OAFSR???";
  return k[code & 7];
}

// Letters outside the five known ones, '?' included, give 7, which RETypeLetter reads as '?'
// again.
uint8_t RETypeCode(char letter) {
  switch (letter) {
    case 'A':
      return 1;
    case 'F':
      return 2;
    case 'O':
      return 0;
    case 'R':
      return 4;
    case 'S':
      return 3;
    default:
      return 7;
  }
}

// With the switch off the amount already in the values is returned, so CededAmount must be set
// before the call. With it on, a coverage of 100000 at ratio 0.25 gives 25000, and 5 at 0.5 gives
// 2.5, which rounds to 2.
int64_t RECededAmount(const tREDecodedValues& v, int64_t coverageAmount) {
  if (!v.RatioSwitch) return v.CededAmount;
  return RoundHalfEven(static_cast<double>(coverageAmount) * v.CededRatio);
}

namespace {

// The cession's treaty key is kept in the first nine of the record's spare
// bytes. Records written without one hold NULs there and read as the
// placeholder key.
constexpr size_t kRETreatyKeyAt = 91;
constexpr size_t kRETreatyKeyLength = 9;
constexpr char kRENoTreatyKey[] = "No TY Key";
// The encoder compares the placeholder with nine record bytes at a time, so its text without the
// closing NUL has to be exactly that long.
static_assert(sizeof(kRENoTreatyKey) - 1 == kRETreatyKeyLength);

// Blanks count as empty as well as NULs. The image must already reach past byte 99, which both
// callers make sure of by requiring or creating 212 bytes.
bool SpareTreatyKeyEmpty(const std::string& img) {
  for (size_t i = 0; i < kRETreatyKeyLength; ++i)
    if (img[kRETreatyKeyAt + i] != '\0' && img[kRETreatyKeyAt + i] != ' ') return false;
  return true;
}

// A ratio of 0.25 is stored as 2500000. With 31 bits available the largest ratio that can be
// stored is 214.7483647.
constexpr double kRatioScale = 10000000.0;

bool IsStatus11Or12(uint8_t status) { return status == 11 || status == 12; }

std::string CodeOf(const std::string& img, size_t at, uint8_t status, const tRECodecContext& ctx) {
  if (IsStatus11Or12(status) && ctx.PolicyNumber35) {
    std::string c(2, '\0');
    StoreU16(c, 0, static_cast<uint16_t>(*ctx.PolicyNumber35));
    return c;
  }
  return Text(img, at, 2);
}

// CodeOf into two characters (no text made).
void CodeInto(const std::string& img, size_t at, uint8_t status, const tRECodecContext& ctx, char (&code)[2]) {
  if (IsStatus11Or12(status) && ctx.PolicyNumber35) {
    const auto n = static_cast<uint16_t>(*ctx.PolicyNumber35);
    // Low byte first, as the number would stand in the record: 0x4142 gives the characters "BA".
    code[0] = static_cast<char>(n & 0xFF);
    code[1] = static_cast<char>(n >> 8);
    return;
  }
  code[0] = img[at];
  code[1] = img[at + 1];
}

// Bit 15 is inverted: 0x0005 gives flag 1 and value 5, while 0x8003 gives flag 0 and value 1000.
// The low bits are lost in the second case, so the values alone cannot rebuild the stored word.
void Flags41(uint16_t w, uint8_t& flag, uint16_t& value) {
  if (w & 0x8000) {
    flag = 0;
    value = 1000;
  } else {
    flag = 1;
    value = w & 0x7FFF;
  }
}

// Expects cleared values, because a fixed amount leaves CededRatio untouched. For example
// 0x80000000 plus 5000000 sets the switch and ratio 0.5, and a coverage number of 20000 then makes
// the ceded amount 10000.
void Ratio51(uint32_t w, tREDecodedValues& v, const tRECodecContext& ctx) {
  v.RatioSwitch = (w >> 31) & 1;
  if (v.RatioSwitch) {
    v.CededRatio = static_cast<double>(w & 0x7FFFFFFF) / kRatioScale;
    v.CededAmount = 0;
  } else {
    v.CededAmount = w & 0x7FFFFFFF;
  }
  v.CededAmount = RECededAmount(v, ctx.CoverageNumber57);
}

void SetStatusFlags(tREDecodedValues& v, const tRECodecContext& ctx) {
  if (InforceServices.SetTransactionFlags) {
    // The service gets the old status and a separate output that starts as a copy, so it never
    // overwrites what it is still reading, and bytes it leaves alone keep their stored value.
    tFlagGroup out = v.Status;
    InforceServices.SetTransactionFlags(v.Status, out, ctx.PolicyDate1, ctx.PolicyDate2);
    v.Status = out;
  }
}

// ClampDate(date), the dates it gives back as they are (none, or in its
// range with a month 1-12 and a day 1-28) told in line.
int32_t ClampedDate(int32_t date) {
  if (date == 0) return 0;
  // Days 29 to 31 go to ClampDate because whether they exist depends on the month. 20240115 is
  // returned here; 20240230 is passed on.
  if (date >= 19000001 && date <= 21000000) {
    const int32_t month = (date / 100) % 100, day = date % 100;
    if (month >= 1 && month <= 12 && day >= 1 && day <= 28) return date;
  }
  return ClampDate(date);
}

void SplitKeyIfAble(tInforceKey& key, const tRECodecContext& ctx) {
  if (ctx.Keys && ctx.Keys->SplitKey) ctx.Keys->SplitKey(key);
}

// `to` := the `n` characters at `p`, in its own storage when it has that
// length already.
void TakeBytes(std::string& to, const char* p, size_t n) {
  if (to.size() == n)
    std::memcpy(to.data(), p, n);
  else
    to.assign(p, n);
}

// The block of the values' numbers, letters and flags (see
// tREDecodedValues).
constexpr size_t kRENumbersAt = offsetof(tREDecodedValues, CededRatio);
constexpr size_t kRENumbersLength =
    offsetof(tREDecodedValues, ChangeStamp) + sizeof(tChangeStampBlock) - kRENumbersAt;
static_assert(std::is_standard_layout_v<tREDecodedValues>, "the values are laid out in declaration order");
// The sum of the member sizes equals the length of the block only when there is no padding. The 8
// counts the single-byte letters, flags and values; a member added inside the block must be added
// to this sum too.
static_assert(kRENumbersLength == sizeof(double) + 2 * sizeof(int64_t) + 6 * sizeof(int32_t) + sizeof(uint16_t) +
                                      8 + sizeof(tFlagGroup) + sizeof(std::array<uint8_t, 6>) +
                                      sizeof(tChangeStampBlock),
              "a field was put in the numbers' block, or room was left between them");
static_assert(offsetof(tREDecodedValues, Text63) >= kRENumbersAt + kRENumbersLength,
              "the texts follow the numbers' block");

char* NumbersOf(tREDecodedValues& v) { return reinterpret_cast<char*>(&v) + kRENumbersAt; }
const char* NumbersOf(const tREDecodedValues& v) { return reinterpret_cast<const char*>(&v) + kRENumbersAt; }

// The values but the texts as tREDecodedValues{} has them: every number,
// flag and byte of the block zero (the ratio too), the letters "O".
void ClearRENumbers(tREDecodedValues& v) {
  std::memset(NumbersOf(v), 0, kRENumbersLength);
  // The letters default to 'O', not to zero, so they have to be set again after the block is
  // zeroed.
  v.TypeLetter1 = v.TypeLetter2 = 'O';
}

}  // namespace

// A short image is refused before the values are touched; a longer one is accepted and its tail
// ignored.
tCodecResult REDecodeValues(const std::string& img, tREDecodedValues& v, tRECodecContext& ctx) {
  ShowProcedureName("FX RE DecodeValues");
  if (img.size() < kRERecordLength)
    return tCodecResult::Error("RE record of " + std::to_string(img.size()) + " bytes; 212 expected");
  // The values start afresh; their texts are taken straight from the
  // image into the strings they had, keeping their room (each is given
  // below, the key's parts by its split).
  ClearKeyParts(v.Key);
  ClearRENumbers(v);
  // A header key size of 0 means the full 27. Limiting larger sizes to 27 keeps the stored key
  // from running into the ceding company code that follows it.
  const size_t keyLength = std::clamp<size_t>(ctx.KeyLength ? ctx.KeyLength : kREKeyLength, 1, kREKeyLength);
  TakeBytes(v.Key.StoredKey, img.data(), keyLength);
  SplitKeyIfAble(v.Key, ctx);
  // The file object's key services know where its key layout keeps the
  // cession number (and that a cession segment stores the number itself);
  // without them the key's last character is taken as the number + 1.
  if (!(ctx.Keys && ctx.Keys->SplitKey))
    v.Key.CessionNumber = keyLength == kREOldKeyLength ? static_cast<uint8_t>(img[11] - '0')
                                                       : KeyCharMinusOne(img[keyLength - 1]);
  // The status has to be known before the ceding code is read, since statuses 11 and 12 take that
  // code from the policy number.
  v.Status[0] = U8(img, 30);
  v.Status[1] = U8(img, 31);
  {
    char code[2];
    CodeInto(img, 27, v.Status[0], ctx, code);
    TakeBytes(v.CedingCompanyCode, code, 2);
  }
  // Byte 29 equal to 0x0B holds code 3 in its low bits and code 1 above them, giving 'S' and 'A'.
  // Bits 6 and 7 are not decoded; the encoder carries them over from the image.
  v.TypeLetter1 = RETypeLetter(U8(img, 29) & 7);
  v.TypeLetter2 = RETypeLetter((U8(img, 29) >> 3) & 7);
  v.Number32 = S32(img, 32);
  v.Number36 = S32(img, 36);
  v.Byte40 = U8(img, 40);
  Flags41(U16(img, 41), v.Flag41, v.Value41);
  v.Date43 = Packed3(img, 43);
  v.Date47 = S32(img, 47);
  Ratio51(U32(img, 51), v, ctx);
  v.Number55 = S32(img, 55);
  const uint8_t b59 = U8(img, 59), b60 = U8(img, 60);
  v.Value59 = b59 & 3;
  // A byte of 0x06 gives Value59 2 and sets the first flag only.
  for (int i = 0; i < 6; ++i) v.Flags59[i] = (b59 >> (2 + i)) & 1;
  v.Flag60 = (b60 & 0x80) ? 0 : 1;
  v.Value60 = b60 & 0x7F;
  v.Amount61 = U16(img, 61);
  TakeBytes(v.Text63, img.data() + 63, 25);
  std::replace(v.Text63.begin(), v.Text63.end(), '\0', ' ');
  v.Date88 = Packed3(img, 88);
  if (!SpareTreatyKeyEmpty(img)) {
    char key[kRETreatyKeyLength + 1];
    std::memcpy(key, img.data() + kRETreatyKeyAt, kRETreatyKeyLength);
    // The ninth character is followed by a blank so that a real key has the same ten-character
    // width as the placeholder.
    key[kRETreatyKeyLength] = ' ';
    TakeBytes(v.TreatyKey, key, sizeof(key));
  } else {
    TakeBytes(v.TreatyKey, "No TY Key ", 10);
  }
  v.ChangeStamp = Stamp(img, 185);
  // Done after the ceding code was chosen, because the service may replace the status bytes that
  // choice depends on.
  SetStatusFlags(v, ctx);
  return {};
}

tCodecResult REDecodeOldValues(const std::string& img, tREDecodedValues& v, tRECodecContext& ctx) {
  if (img.size() < kREOldRecordLength)
    return tCodecResult::Error("RE record of " + std::to_string(img.size()) + " bytes; 76 expected");
  // The old layout has no source for Status[1], Value59, Date88 or the treaty key, so these keep
  // what the clearing gives them unless the status service sets the sub-code.
  ClearREDecodedValues(v);
  v.Key.StoredKey = Text(img, 0, kREOldKeyLength);
  SplitKeyIfAble(v.Key, ctx);
  // Rider and cession are set after the split and so replace whatever it put there: in this layout
  // each is one base-62 character.
  v.Key.RiderNumber = Base62Value(img[10]);
  v.Key.CessionNumber = Base62Value(img[11]);
  const uint8_t status = U8(img, 15);
  // Status 0 becomes 1 already on reading here, whereas REDecodeValues leaves 0 in the values and
  // the encoder changes it.
  v.Status[0] = status == 0 ? 1 : status;
  v.CedingCompanyCode = CodeOf(img, 12, v.Status[0], ctx);
  v.TypeLetter1 = RETypeLetter(U8(img, 14) & 7);
  v.TypeLetter2 = RETypeLetter((U8(img, 14) >> 3) & 7);
  v.Number32 = S32(img, 16);
  v.Number36 = S32(img, 20);
  v.Byte40 = U8(img, 24);
  Flags41(U16(img, 25), v.Flag41, v.Value41);
  v.Date43 = Packed3(img, 27);
  v.Date47 = S32(img, 31);
  Ratio51(U32(img, 35), v, ctx);
  v.Number55 = S32(img, 39);
  const uint8_t b43 = U8(img, 43), b44 = U8(img, 44);
  for (int i = 0; i < 6; ++i) v.Flags59[i] = (b43 >> (2 + i)) & 1;
  v.Flag60 = (b44 & 0x80) ? 0 : 1;
  v.Value60 = b44 & 0x7F;
  v.Amount61 = U16(img, 45);
  v.Text63 = std::string(25, ' ');
  v.ChangeStamp = Stamp(img, 49);
  SetStatusFlags(v, ctx);
  return {};
}

// Every refusal comes before the image or the values are changed, so a failed call leaves both as
// they were. Keep new range checks above the point where the image is resized.
tCodecResult REEncodeValues(tREDecodedValues& v, std::string& image, tRECodecContext& ctx) {
  ShowProcedureName("IN RE EncodeValues");
  const size_t rl = ctx.RecordLength ? ctx.RecordLength : kRERecordLength;
  if (kRERecordLength > rl)
    return tCodecResult::Error("An RE record of 212 bytes does not fit the file's record length of " +
                               std::to_string(rl));
  if (v.Value41 > 0x7FFF) return tCodecResult::Error("RE value " + std::to_string(v.Value41) + " does not fit");
  if (v.Value60 > 0x7F || v.Value59 > 3) return tCodecResult::Error("An RE flag value does not fit");
  if (!FitsU16(v.Amount61)) return tCodecResult::Error("RE amount " + std::to_string(v.Amount61) + " does not fit");
  if (!PackedFits(v.Date43) || !PackedFits(v.Date88)) return tCodecResult::Error("An RE date does not fit");
  uint32_t w51 = 0;
  if (v.RatioSwitch) {
    const double scaled = v.CededRatio * kRatioScale;
    // The finite test is needed for NaN, which would pass both comparisons. The upper bound leaves
    // bit 31 free for the switch. With the switch on, CededAmount is not stored, being derived
    // from the ratio.
    if (!std::isfinite(scaled) || scaled < 0 || scaled > 2147483647.0)
      return tCodecResult::Error("RE ceded ratio does not fit");
    w51 = static_cast<uint32_t>(RoundHalfEven(scaled)) | 0x80000000u;
  } else {
    if (v.CededAmount < 0 || v.CededAmount > 0x7FFFFFFF)
      return tCodecResult::Error("RE ceded amount " + std::to_string(v.CededAmount) + " does not fit");
    w51 = static_cast<uint32_t>(v.CededAmount);
  }
  // The record is written over the image as read: the values it keeps
  // when unchanged are taken from it first.
  const bool has = image.size() >= kRERecordLength;
  const uint8_t old29 = has ? U8(image, 29) : 0;
  char oldCode[2] = {0, 0};
  uint8_t oldFlag = 0;
  uint16_t oldValue = 0;
  if (has) {
    // This is the code as decoding would show it, which for statuses 11 and 12 may be the policy
    // number. An unchanged substitute therefore does not replace the stored code. It must be taken
    // before byte 30 is rewritten.
    CodeInto(image, 27, U8(image, 30), ctx, oldCode);
    Flags41(U16(image, 41), oldFlag, oldValue);
  }
  if (image.size() < kRERecordLength) image.resize(kRERecordLength, '\0');
  std::string& out = image;

  // The stored key is rebuilt from its parts and split again so that the two agree. Without key
  // services StoredKey is written as it stands, and changes to the parts have no effect.
  if (ctx.Keys && (ctx.Keys->MakeKeyInto || ctx.Keys->MakeKey)) {
    if (ctx.Keys->MakeKeyInto)
      ctx.Keys->MakeKeyInto(v.Key, v.Key.StoredKey);
    else
      v.Key.StoredKey = ctx.Keys->MakeKey(v.Key);
    SplitKeyIfAble(v.Key, ctx);
  }
  PutText(out, 0, kREKeyLength, v.Key.StoredKey, '\0');

  // Type letters: unchanged letters keep their codes.
  uint8_t types = old29 & 0x3F;
  // Letters are compared, not codes, so a stored code 5, shown as '?', stays 5 instead of turning
  // into 7.
  if (!has || RETypeLetter(old29 & 7) != v.TypeLetter1 || RETypeLetter((old29 >> 3) & 7) != v.TypeLetter2) {
    // An unknown second letter takes the first one's code: 'A' and '?' are written as 1 and 1,
    // making 9.
    const char letter2 = v.TypeLetter2 == '?' ? v.TypeLetter1 : v.TypeLetter2;
    types = static_cast<uint8_t>(RETypeCode(v.TypeLetter1) | (RETypeCode(letter2) << 3));
  }
  StoreU8(out, 29, static_cast<uint8_t>((old29 & 0xC0) | types));

  if (v.Status[0] == 0) v.Status[0] = 1;
  StoreU8(out, 30, v.Status[0]);
  StoreU8(out, 31, v.Status[1]);
  // The ceding code: the context's for statuses 11 and 12; else the stored
  // one kept when it is the values' (two characters, compared where they
  // stand), and the values' written otherwise.
  if (IsStatus11Or12(v.Status[0]) && ctx.Status11WriteCode) {
    StoreU16(out, 27, static_cast<uint16_t>(*ctx.Status11WriteCode));
  } else if (!(has && v.CedingCompanyCode.size() == 2 && oldCode[0] == v.CedingCompanyCode[0] &&
                 oldCode[1] == v.CedingCompanyCode[1])) {
    PutText(out, 27, 2, v.CedingCompanyCode);
  }
  StoreU32(out, 32, static_cast<uint32_t>(v.Number32));
  StoreU32(out, 36, static_cast<uint32_t>(v.Number36));
  StoreU8(out, 40, v.Byte40);
  // Rewriting an unchanged pair would alter the bytes: 0x8003 reads as flag 0 and value 1000, and
  // would come back as 0x83E8.
  if (!(has && oldFlag == v.Flag41 && oldValue == v.Value41))
    StoreU16(out, 41, static_cast<uint16_t>(v.Value41 | (v.Flag41 ? 0 : 0x8000)));
  PutPacked3(out, 43, v.Date43);
  StoreU8(out, 46, 0);
  v.Date47 = ClampedDate(v.Date47);
  StoreU32(out, 47, static_cast<uint32_t>(v.Date47));
  StoreU32(out, 51, w51);
  StoreU32(out, 55, static_cast<uint32_t>(v.Number55));
  uint8_t b59 = v.Value59 & 3;
  for (int i = 0; i < 6; ++i)
    if (v.Flags59[i]) b59 |= static_cast<uint8_t>(1 << (2 + i));
  StoreU8(out, 59, b59);
  // The flag bit is inverted as on reading: value 5 is written 0x05 with the flag set and 0x85
  // with it clear.
  StoreU8(out, 60, static_cast<uint8_t>((v.Flag60 ? 0 : 0x80) | (v.Value60 & 0x7F)));
  StoreU16(out, 61, static_cast<uint16_t>(v.Amount61));
  PutText(out, 63, 25, v.Text63);
  PutPacked3(out, 88, v.Date88);
  {
    // The treaty key as kept: its first nine characters, blank-padded.
    char key[kRETreatyKeyLength];
    const size_t n = std::min(v.TreatyKey.size(), kRETreatyKeyLength);
    std::memcpy(key, v.TreatyKey.data(), n);
    std::memset(key + n, ' ', kRETreatyKeyLength - n);
    // (Nine characters each: compared where they stand.)
    const bool placeholder = std::memcmp(key, kRENoTreatyKey, kRETreatyKeyLength) == 0 ||
                             std::memcmp(key, "         ", kRETreatyKeyLength) == 0;
    // A real key is stored. A placeholder leaves bytes that are empty or already hold the
    // placeholder text exactly as they are, and clears any other key to NULs, so an unchanged
    // record keeps its bytes.
    if (!placeholder)
      std::memcpy(out.data() + kRETreatyKeyAt, key, kRETreatyKeyLength);
    else if (!SpareTreatyKeyEmpty(out) &&
             std::memcmp(out.data() + kRETreatyKeyAt, kRENoTreatyKey, kRETreatyKeyLength) != 0)
      std::memset(out.data() + kRETreatyKeyAt, '\0', kRETreatyKeyLength);
  }
  return {};
}

tCodecResult REDecodeRecord(const std::string& image, tREDecodedValues& values, tRECodecContext& context) {
  return RELayoutForVersion(context.Version) == tRELayout::Current ? REDecodeValues(image, values, context)
                                                                   : REDecodeOldValues(image, values, context);
}

// The version is tested only here; REEncodeValues looks at the record length alone, so a caller
// going to it directly must know the file has the current layout.
tCodecResult REEncodeRecord(tREDecodedValues& values, std::string& image, tRECodecContext& context) {
  if (RELayoutForVersion(context.Version) == tRELayout::Old)
    return tCodecResult::Error("RE file version " + context.Version +
                               " keeps 76-byte records; they cannot be written in the current layout");
  return REEncodeValues(values, image, context);
}

void CopyREDecodedValues(tREDecodedValues& to, const tREDecodedValues& from) {
  static_assert(sizeof(tREDecodedValues) == 408, "a field was added: copy it in CopyREDecodedValues");
  // Copying a block onto itself with memcpy is undefined, so the same object is left alone.
  if (&to == &from) return;
  CopyKey(to.Key, from.Key);
  AssignText(to.CedingCompanyCode, from.CedingCompanyCode);
  std::memcpy(NumbersOf(to), NumbersOf(from), kRENumbersLength);
  AssignText(to.Text63, from.Text63);
  AssignText(to.TreatyKey, from.TreatyKey);
}

void ClearREDecodedValues(tREDecodedValues& v) {
  static_assert(sizeof(tREDecodedValues) == 408, "a field was added: clear it in ClearREDecodedValues");
  ClearKey(v.Key);
  v.CedingCompanyCode.assign(2, ' ');
  ClearRENumbers(v);
  // Cleared values have an empty text, while both decoders give 25 blanks, so the two do not
  // compare equal.
  v.Text63.clear();
  v.TreatyKey.assign("No TY Key ");
}
