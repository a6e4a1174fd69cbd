// In-force policy (PO) records: the current 392-byte and the old 120-byte
// layout, and the helpers the other in-force codecs share.
#include "files/porecord.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/bytecodec.h"
#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"

// Turns the stored image of an in-force policy record into decoded values and back, in one of two
// byte layouts chosen by the context's version. A decode checks the image length, reads the fields
// by offset, lets the key service split the key and a hook set the status flags, then looks for
// impossible dates. An encode makes its refusals first, builds the new image in the context's
// spare buffer and swaps it in at the end, so a refused record keeps its old image. Codes whose
// reading is unchanged keep their stored bytes. The hooks and the bad-data flag are globals shared
// by both layouts.
tInforceServices InforceServices;
// Speaks of the last record decoded: both decoders clear it before reading, and ReportBadData sets
// it, even for the program that gets no message.
bool POFileBadData = false;

// ---- Shared helpers -----------------------------------------------------------

namespace inforce {

std::string Text(const std::string& b, size_t at, size_t n) { return b.substr(at, n); }

namespace {
// Multiplying this by a byte value repeats the value in all 8 bytes: times ' ' it is
// 0x2020202020202020, eight blanks to compare with one word.
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

uint64_t Word(const char* p) {
  uint64_t w;
  // A field may start at any offset, so the word is copied rather than read through a cast
  // pointer. The byte order does not matter, since the tests on it treat all 8 bytes alike.
  std::memcpy(&w, p, 8);
  return w;
}

// Whether any of the 8 bytes of `w` is above ' ' (codes 33-255). A byte
// of 33-127 sets its bit 7 when 95 is added, one of 128-255 has it set
// already; a carry into the next byte only comes from a byte above 160,
// whose own bit 7 gives the answer.
bool AnyAboveBlank(uint64_t w) { return (((w + kEveryByte * (127 - ' ')) | w) & (kEveryByte * 0x80)) != 0; }

// The field [at, at + n) without its leading and trailing codes 0-32: its
// start and length. Runs of 8 such codes are passed over a word at a time
// (the fields are mostly blank-padded).
[[gnu::always_inline]] inline std::pair<size_t, size_t> TrimmedSpan(const char* b, size_t at, size_t n) {
  size_t s = at, e = at + n;
  // An empty field has no first or last byte to look at, so it must leave before the tests below.
  if (n == 0) return {s, 0};
  // The first byte decides whether the loops run at all. The word loop needs 8 bytes left in the
  // field, so it never reads past its end. A field of blanks only moves s up to e, the trailing
  // test is then skipped, and the length is 0.
  if (static_cast<uint8_t>(b[s]) <= ' ') {
    while (e - s >= 8 && !AnyAboveBlank(Word(b + s))) s += 8;
    while (s < e && static_cast<uint8_t>(b[s]) <= ' ') ++s;
  }
  if (e > s && static_cast<uint8_t>(b[e - 1]) <= ' ') {
    while (e - s >= 8 && !AnyAboveBlank(Word(b + e - 8))) e -= 8;
    while (e > s && static_cast<uint8_t>(b[e - 1]) <= ' ') --e;
  }
  return {s, e - s};
}

std::pair<size_t, size_t> TrimmedSpan(const std::string& b, size_t at, size_t n) {
  return TrimmedSpan(b.data(), at, n);
}

// Drops blanks only, not the other codes up to 32 that TrimmedSpan drops: "AB" followed by a zero
// byte and two blanks keeps 3 characters here but 2 there. The names go through this one, so
// leading blanks stay as well.
size_t RightTrimmedLength(const std::string& b, size_t at, size_t n) {
  size_t e = at + n;
  while (e - at >= 8 && Word(b.data() + e - 8) == kEveryByte * ' ') e -= 8;
  while (e > at && b[e - 1] == ' ') --e;
  return e - at;
}
}  // namespace

std::string TextTrimmed(const std::string& b, size_t at, size_t n) {
  const auto [s, length] = TrimmedSpan(b, at, n);
  return b.substr(s, length);
}

std::string TextRightTrimmed(const std::string& b, size_t at, size_t n) {
  return b.substr(at, RightTrimmedLength(b, at, n));
}

namespace {
// `out` := the n characters at `from` (out's storage kept; a text of the
// same length takes them in place).
void AssignChars(std::string& out, const char* from, size_t n) {
  if (out.size() == n) {
    CopyTextBytes(out.data(), from, n);
  } else {
    out.assign(from, n);
  }
}
}  // namespace

void TextInto(const std::string& b, size_t at, size_t n, std::string& out) {
  // A start beyond the end would make the pointer below invalid, so this case goes to the string's
  // own assign, which throws out_of_range.
  if (at > b.size()) {
    out.assign(b, at, n);  // reports the bad offset as before
    return;
  }
  // Clipped at the end of the source as substr does: asking for 50 characters with 10 left gives
  // 10.
  AssignChars(out, b.data() + at, std::min(n, b.size() - at));
}

// Unlike TextInto nothing is clipped here: the whole field must lie inside b. The decoders meet
// this by refusing a short image before they read any field.
void TextTrimmedInto(const std::string& b, size_t at, size_t n, std::string& out) {
  const auto [s, length] = TrimmedSpan(b, at, n);
  AssignChars(out, b.data() + s, length);
}

void TextRightTrimmedInto(const std::string& b, size_t at, size_t n, std::string& out) {
  AssignChars(out, b.data() + at, RightTrimmedLength(b, at, n));
}

size_t TrimmedLength(std::string_view text) { return TrimmedView(text).size(); }

// The result points into the caller's text and holds only as long as that text does. Both ends
// lose codes 0 to 32, not just blanks.
std::string_view TrimmedEnds(std::string_view text) {
  const auto [s, length] = TrimmedSpan(text.data(), 0, text.size());
  return text.substr(s, length);
}

tChangeStampBlock Stamp(const std::string& b, size_t at) {
  tChangeStampBlock s{};
  std::memcpy(s.data(), b.data() + at, s.size());
  return s;
}

// The inner cast makes the character unsigned first, so the result does not depend on the sign of
// char. '1' (49) gives 48, and code 0 wraps to 255.
uint8_t KeyCharMinusOne(char c) { return static_cast<uint8_t>(static_cast<uint8_t>(c) - 1); }

// Leaves StoredKey alone: the current decoder clears the parts, then writes the stored key into
// the storage it already has. Without this step the parts of the record decoded before would
// remain when no key service can split the key.
void ClearKeyParts(tInforceKey& key) {
  // The size is the sum of the members cleared below, so a new member that enlarges the struct
  // stops the build until it is cleared here too.
  static_assert(sizeof(tInforceKey) == 3 * sizeof(std::string) + sizeof(tKeySuffix) + 8 &&
                    sizeof(tKeySuffix) == 3 * sizeof(std::string) + 8,
                "a key field was added: clear it in ClearKeyParts");
  key.PolicyNumber.clear();
  key.KeyText.clear();
  key.KeySuffix.Form1.clear();
  key.KeySuffix.Form2.clear();
  key.KeySuffix.Form3.clear();
  key.KeySuffix.KeyByte12 = 0;
  key.KeySuffix.KeyByte13 = 0;
  key.RiderNumber = 0;
  key.CessionNumber = 0;
}

void ClearKey(tInforceKey& key) {
  key.StoredKey.clear();
  ClearKeyParts(key);
}
}  // namespace inforce

using namespace inforce;

// Compares exactly four characters, shorter versions padded with blanks and longer ones cut. The
// test is strict: "014z" is not above "014z", "015" is, and "014" is below "014p" because a blank
// sorts before 'p'.
bool VersionAbove(std::string_view version, std::string_view than) {
  char a[4], b[4];
  for (size_t i = 0; i < 4; ++i) {
    a[i] = i < version.size() ? version[i] : ' ';
    b[i] = i < than.size() ? than[i] : ' ';
  }
  return std::memcmp(a, b, 4) > 0;
}

// ---- Letter codes ----------------------------------------------------------------

char POSexLetter(uint8_t code) {
  static const char k[] = "MFUJ";
  return k[code & 3];
}

// The inverse of POSexLetter. Any other letter gives no code, and the encoders then refuse the
// record instead of storing a wrong one.
std::optional<uint8_t> POSexCode(char letter) {
  switch (letter) {
    case 'M':
      return 0;
    case 'F':
      return 1;
    case 'U':
      return 2;
    case 'J':
      return 3;
    default:
      return std::nullopt;
  }
}

char POClassLetter(uint8_t code) {
  // Codes 6 and 7 both read as '?', so the letter alone cannot tell which was stored. The encoders
  // therefore compare the letter with the stored code before they convert it.
  static const char k[] = "ASQMP0??";
  return k[code & 7];
}

uint8_t POClassCode(char letter) {
  switch (letter) {
    case 'A':
      return 0;
    case 'S':
      return 1;
    case 'Q':
      return 2;
    case 'M':
      return 3;
    case 'P':
      return 4;
    case '0':
      return 5;
    case '?':
      return 7;
    default:
      // A letter outside the table is stored as 6, which reads back as '?', while '?' itself is
      // stored as 7.
      return 6;
  }
}

// Differs from POClassCode for letters without a code of their own: '?' and unknown letters become
// 0, which reads back as 'A'.
uint8_t POOldClassCode(char letter) {
  switch (letter) {
    case 'S':
      return 1;
    case 'Q':
      return 2;
    case 'M':
      return 3;
    case 'P':
      return 4;
    case '0':
      return 5;
    default:
      return 0;
  }
}

char POOldCodeLetter(uint8_t code) {
  static const char k[] = "NSA012TC";
  return k[code & 7];
}

uint8_t POOldCodeValue(char letter) {
  static const char k[] = "NSA012TC";
  for (uint8_t i = 0; i < 8; ++i)
    if (k[i] == letter) return i;
  // A letter outside the table is stored as 0 and so reads back as 'N'; no error is raised.
  return 0;
}

tPOLayout POLayoutForVersion(std::string_view version) {
  // Version "014z" itself still has the old layout; the current one starts with the next higher
  // version, such as "015".
  return VersionAbove(version, "014z") ? tPOLayout::Current : tPOLayout::Old;
}

// ---- Shared pieces of the two layouts ----------------------------------------------

namespace {

// For these statuses the nine bytes that otherwise hold dates 1 to 3 hold the block instead.
// Decoder and encoder must agree on this test, or dates would be read as block numbers.
bool IsBlockStatus(uint8_t status) { return status >= 60 && status <= 69; }

// The 9-byte block's code character of a stored byte under the context.
char BlockCodeOf(char stored, const tPOCodecContext& ctx, bool oldLayout) {
  // An override in the context wins over the stored byte, and both pass the same range test. A
  // stored 'a' lies above 'Z', so it reads as ' ' in the current layout and '?' in the old one.
  char c = ctx.BlockCodeOverride ? *ctx.BlockCodeOverride : stored;
  if (c < '0' || c > 'Z') c = oldLayout ? '?' : ' ';
  return c;
}

void DecodeBlock(const std::string& img, size_t at, tPOBlock60& b, const tPOCodecContext& ctx, bool oldLayout) {
  b.Number1 = S16(img, at);
  // Bit 7 is not part of the value: EncodeBlock sets it on writing, so a value of 5 is stored as
  // 0x85 and reads as 5 again. This is also why CheckBlock allows no more than 127.
  b.Value = U8(img, at + 2) & 0x7F;
  b.Number2 = S16(img, at + 3);
  b.Bytes = {U8(img, at + 5), U8(img, at + 6), U8(img, at + 7)};
  b.Code = BlockCodeOf(img[at + 8], ctx, oldLayout);
}

// Refuses a block value that does not fit; checked before the encoders
// change anything (a refused record leaves its values as they were).
tCodecResult CheckBlock(const tPOBlock60& b) {
  if (b.Value > 127) return tCodecResult::Error("PO block value " + std::to_string(b.Value) + " does not fit");
  return {};
}

void EncodeBlock(const tPOBlock60& b, const std::string& asRead, bool asReadIsBlock, std::string& out, size_t at,
                 const tPOCodecContext& ctx, bool oldLayout) {
  PutU16(out, at, static_cast<uint16_t>(b.Number1));
  PutU8(out, at + 2, static_cast<uint8_t>(b.Value | 0x80));
  PutU16(out, at + 3, static_cast<uint16_t>(b.Number2));
  for (int i = 0; i < 3; ++i) PutU8(out, at + 5 + i, b.Bytes[i]);
  // The code character may differ from its stored byte, through the override or the range test.
  // When the stored byte still reads as the value held, the byte itself is put back, so a stored
  // 'a' read as ' ' survives. This needs an earlier image that was a block; otherwise the byte
  // belongs to date 3.
  if (asReadIsBlock && BlockCodeOf(asRead[at + 8], ctx, oldLayout) == b.Code) {
    out[at + 8] = asRead[at + 8];
  } else {
    out[at + 8] = b.Code;
  }
}

char NonBlockCode(const tPOCodecContext& ctx) { return ctx.ExtractCodeCharacter ? *ctx.ExtractCodeCharacter : '0'; }

void SetStatusFlags(tPODecodedValues& v) {
  if (InforceServices.SetTransactionFlags) {
    // The hook writes into a copy, so the status it reads does not change under it. It is also
    // given dates 1 and 2, so the decoders call this after reading them; for a block status both
    // are 0.
    tFlagGroup out = v.Status;
    InforceServices.SetTransactionFlags(v.Status, out, v.Date1, v.Date2);
    v.Status = out;
  }
}

void SplitKeyIfAble(tInforceKey& key, const tPOCodecContext& ctx) {
  if (ctx.Keys && ctx.Keys->SplitKey) ctx.Keys->SplitKey(key);
}

void MakeKeyIfAble(tInforceKey& key, const tPOCodecContext& ctx) {
  // Without a key service, or with one that cannot make keys, StoredKey stays as it is and is
  // written that way. When a key is made, it is split again so that the parts agree with the new
  // stored key.
  if (!ctx.Keys) return;
  if (ctx.Keys->MakeKeyInto)
    ctx.Keys->MakeKeyInto(key, key.StoredKey);
  else if (ctx.Keys->MakeKey)
    key.StoredKey = ctx.Keys->MakeKey(key);
  else
    return;
  SplitKeyIfAble(key, ctx);
}

void ReportBadData(const tPODecodedValues& v, tCodecResult& result) {
  bool bad = false;
  // Only dates 1 to 3 are tested. They are 0 for a block status, so such a record is not reported.
  for (int32_t d : {v.Date1, v.Date2, v.Date3})
    if (d > 30000000) bad = true;
  if (!bad || (v.Status[0] & 0x80) != 0) return;
  // The status flags must be set before this test, which is why the decoders call SetStatusFlags
  // first. Without the hook nothing counts as in force and nothing is reported.
  if (!InforceServices.IsInforceStatus || !InforceServices.IsInforceStatus(v.Status)) return;
  POFileBadData = true;
  const std::string& code = ProgramInfo.ProgramCode;
  // The length test guarantees four characters from position 2 on. A matching program has the flag
  // set above but gets no message.
  if (code.size() >= 6 && code.compare(2, 4, "RE01") == 0) return;
  // The policy number is empty when the key could not be split; the raw stored key then names the
  // record.
  const std::string policy = v.Key.PolicyNumber.empty() ? v.Key.StoredKey : v.Key.PolicyNumber;
  result.Message = "PO File has bad data for policy " + policy + " " + v.Key.KeySuffix.Form1 +
                   ".  Possibly a Joint record with bad status.";
  if (InforceServices.ReportMessage) {
    InforceServices.ReportMessage(result.Message);
  } else if (RunWindowMessageHook) {
    RunWindowMessageHook(result.Message);
  }
}

// Whether a packed form holds disability codes (or the extract says so).
uint8_t DisabilityPresent(const tDisabilityPacked& p, const tPOCodecContext& ctx) {
  // A form with two blank class characters and an elimination period of 65535 counts as absent,
  // unless the extract says otherwise.
  const bool present = p.OccupationClass[0] != ' ' || p.OccupationClass[1] != ' ' || p.EliminationPeriod < 65535 ||
                       ctx.ExtractDisabilityPresent;
  return present ? 1 : 0;
}

// The disability record as a decode makes it from a packed form and kind byte.
void DisabilityInto(const tDisabilityPacked& p, uint8_t kindByte, const tPOCodecContext& ctx, tDisabilityRecord& r) {
  Disability.FromPackedWithKinds(r, p, DisabilityPresent(p, ctx), kindByte);
}

// `to` := `from`, the texts by AssignText.
void CopyDisability(tDisabilityRecord& to, const tDisabilityRecord& from) {
  // A field missed here would keep the value of the record copied before, so a change of size
  // stops the build.
  static_assert(sizeof(tDisabilityRecord) == 176, "a field was added: copy it in CopyDisability");
  to.Present = from.Present;
  to.PeriodIndicator = from.PeriodIndicator;
  AssignText(to.OccupationClass, from.OccupationClass);
  to.BenefitKind1 = from.BenefitKind1;
  to.BenefitKind2 = from.BenefitKind2;
  to.BenefitPeriod1 = from.BenefitPeriod1;
  to.BenefitPeriod2 = from.BenefitPeriod2;
  to.EliminationPeriod = from.EliminationPeriod;
  AssignText(to.BenefitText1, from.BenefitText1);
  AssignText(to.BenefitText2, from.BenefitText2);
  AssignText(to.EliminationText, from.EliminationText);
  AssignText(to.EliminationDigits, from.EliminationDigits);
}

tDisabilityRecord DisabilityOf(const tDisabilityPacked& p, uint8_t kindByte, const tPOCodecContext& ctx) {
  tDisabilityRecord r;
  DisabilityInto(p, kindByte, ctx, r);
  return r;
}

// Gathers bytes 38 to 43 of the old record into the form the shared disability code takes. The two
// kind characters are not in these bytes, so they are set to blanks.
tDisabilityPacked OldPacked(const std::string& img) {
  tDisabilityPacked p;
  p.OccupationClass = {img[38], img[39]};
  p.BenefitKind1 = ' ';
  p.BenefitPeriod1 = U8(img, 40);
  p.BenefitKind2 = ' ';
  p.BenefitPeriod2 = U8(img, 41);
  p.EliminationPeriod = U16(img, 42);
  return p;
}

uint8_t OldKindByte(const std::string& img, const tPOCodecContext& ctx) {
  // For versions up to and including "014p" the context can ask for a kind byte of 0 whatever byte
  // 34 holds; above that the stored byte counts.
  if (!VersionAbove(ctx.Version, "014p") && ctx.OldKindByteZero) return 0;
  return U8(img, 34);
}

tCodecResult CheckLength(size_t layoutLength, const tPOCodecContext& ctx) {
  // A record length of 0 in the context means none is set, and the layout's own length is used,
  // which fits by definition.
  const size_t rl = ctx.RecordLength ? ctx.RecordLength : layoutLength;
  if (layoutLength > rl)
    return tCodecResult::Error("A PO record of " + std::to_string(layoutLength) +
                               " bytes does not fit the file's record length of " + std::to_string(rl));
  return {};
}

// Kept out of line so that the text building does not swell the date check, which runs for every
// encoded record.
[[gnu::noinline]] tCodecResult DateDoesNotFit(int32_t date) {
  return tCodecResult::Error("PO date " + std::to_string(date) + " does not fit its field");
}

inline tCodecResult CheckDates(std::initializer_list<int32_t> dates) {
  for (int32_t d : dates)
    if (!PackedFits(d)) return DateDoesNotFit(d);
  return {};
}

// Output buffer: the layout's bytes zeroed, bytes beyond the layout (a file
// with a longer record length) kept; the change stamp as read put back.
void StartImage(const std::string& asRead, size_t length, size_t stampAt, std::string& out) {
  // `out` must be another string than `asRead`, which is still read below. With a 400-byte image
  // and the 392-byte layout, bytes 392 to 399 are carried over. An image shorter than the layout
  // counts as a new record, and its stamp stays zero.
  out.assign(std::max(length, asRead.size()), '\0');
  if (asRead.size() > length) std::memcpy(&out[length], &asRead[length], asRead.size() - length);
  if (asRead.size() >= length) std::memcpy(&out[stampAt], &asRead[stampAt], kChangeStampLength);
}

// The encoders' last step: the longest policy number written, and the new
// image in place of the old one (whose storage becomes the spare).
void FinishImage(tPODecodedValues& v, std::string& image, tPOCodecContext& ctx) {
  ctx.MaxPolicyNumberLength = std::max(ctx.MaxPolicyNumberLength, TrimmedLength(v.Key.PolicyNumber));
  // Until this swap the old image is untouched and can be consulted for stored codes. Afterwards
  // the spare buffer holds the old bytes, and the next encode reuses its storage.
  image.swap(ctx.SpareImage);
}

}  // namespace

namespace {

// Copies the bytes of the fields from offset `begin` up to `end` of one
// record's values into another's: a run of numbers, bytes and letters
// between two texts moves as a block.
template <size_t begin, size_t end>
[[gnu::always_inline]] inline void CopyRun(tPODecodedValues& to, const tPODecodedValues& from) {
  // The bounds are template arguments, so a run that is reversed or leaves the struct fails to
  // compile. A run must not contain a std::string: copied as raw bytes, two strings would claim
  // one buffer.
  static_assert(begin < end && end <= sizeof(tPODecodedValues));
  std::memcpy(reinterpret_cast<char*>(&to) + begin, reinterpret_cast<const char*>(&from) + begin, end - begin);
}

}  // namespace

void CopyPODecodedValues(tPODecodedValues& to, const tPODecodedValues& from) {
  // The runs below go by field offsets and the texts by name. A new field changes the size and
  // stops the build, so that someone decides whether it falls inside a run or needs its own
  // AssignText.
  static_assert(sizeof(tPODecodedValues) == 992 && sizeof(tDisabilityRecord) == 176 && sizeof(tNameRecord) == 128,
                "a field was added: copy it in CopyPODecodedValues");
  static_assert(std::is_standard_layout_v<tPODecodedValues> && std::is_trivially_copyable_v<tPOBlock60> &&
                    std::is_trivially_copyable_v<tFlagGroup> && std::is_trivially_copyable_v<tChangeStampBlock>,
                "the runs of fields between the texts are copied as bytes");
  using V = tPODecodedValues;
  // Copying a record onto itself would hand memcpy overlapping ranges, which is undefined.
  if (&to == &from) return;
  CopyKey(to.Key, from.Key);
  // Number25 to Byte57.
  CopyRun<offsetof(V, Number25), offsetof(V, Name)>(to, from);
  AssignText(to.Name.FirstName, from.Name.FirstName);
  AssignText(to.Name.MiddleName, from.Name.MiddleName);
  AssignText(to.Name.LastName, from.Name.LastName);
  AssignText(to.Name.NameSuffix, from.Name.NameSuffix);
  AssignText(to.FullName, from.FullName);
  // Number109, the five dates and the block of statuses 60 to 69.
  CopyRun<offsetof(V, Number109), offsetof(V, Disability)>(to, from);
  CopyDisability(to.Disability, from.Disability);
  // DisabilityKindByte to Number136.
  CopyRun<offsetof(V, DisabilityKindByte), offsetof(V, Texts)>(to, from);
  for (size_t i = 0; i < to.Texts.size(); ++i) AssignText(to.Texts[i], from.Texts[i]);
  AssignText(to.LongText, from.LongText);
  AssignText(to.Text313, from.Text313);
  // The change stamp and the waiver flag.
  CopyRun<offsetof(V, ChangeStamp), sizeof(V)>(to, from);
}


void ClearPODecodedValues(tPODecodedValues& v) {
  static_assert(sizeof(tPODecodedValues) == 992 && sizeof(tDisabilityRecord) == 176 && sizeof(tNameRecord) == 128,
                "a field was added: clear it in ClearPODecodedValues");
  // Field by field, the texts emptied in place (their storage kept): the
  // values of tPODecodedValues{}.
  inforce::ClearKey(v.Key);
  v.Number25 = 0;
  v.Number29 = 0;
  v.Number33 = 0;
  v.Number35 = 0;
  v.Number37 = 0;
  v.Status = tFlagGroup{};
  v.Byte41 = 0;
  v.Byte42 = 0;
  v.Byte43 = 0;
  v.Byte44 = 0;
  v.YearOffset = 0;
  v.CodeCharacter = ' ';
  v.ValueV = 0;
  // The letters of code 0, as zero bits in a record would read.
  v.SexCode = 'M';
  v.ClassLetter = 'A';
  v.Byte52 = 0;
  v.Flag1 = v.Flag2 = v.Flag3 = v.Flag4 = 0;
  v.Value53 = 0;
  v.Flag54 = 0;
  v.Number55 = 0;
  v.Byte57 = 0;
  v.Name.FirstName.clear();
  v.Name.MiddleName.clear();
  v.Name.LastName.clear();
  v.Name.NameSuffix.clear();
  v.FullName.clear();
  v.Number109 = 0;
  v.Date1 = v.Date2 = v.Date3 = v.Date4 = v.Date5 = 0;
  v.Block60 = tPOBlock60{};
  tDisabilityRecord& d = v.Disability;
  d.Present = 0;
  d.PeriodIndicator = ' ';
  // These texts have a fixed width and are blank, not empty, in a new record; clearing them would
  // make a cleared record differ from a newly made one.
  d.OccupationClass.assign(2, ' ');
  d.BenefitKind1 = ' ';
  d.BenefitKind2 = ' ';
  d.BenefitPeriod1 = 0;
  d.BenefitPeriod2 = 0;
  d.EliminationPeriod = 0;
  d.BenefitText1.assign(3, ' ');
  d.BenefitText2.assign(3, ' ');
  d.EliminationText.assign(3, ' ');
  d.EliminationDigits.assign(4, ' ');
  v.DisabilityKindByte = 0;
  v.Byte134 = 0;
  v.Byte135 = 0;
  v.Number136 = 0;
  for (std::string& t : v.Texts) t.clear();
  v.LongText.clear();
  v.Text313.clear();
  v.ChangeStamp = tChangeStampBlock{};
  v.WaiverFlag = 0;
}

// ---- Current layout ---------------------------------------------------------------

void PODecodeDisability(const std::string& img, tPODecodedValues& v, const tPOCodecContext& ctx) {
  v.DisabilityKindByte = U8(img, 47);
  const tDisabilityPacked p = tDisabilityPacked::FromBytes(&img[126]);
  const uint8_t present = DisabilityPresent(p, ctx);
  // The record is built of these alone (and the option): the last one
  // built of the same serves again.
  tPOCodecContext::tDisabilityMade& made = ctx.LastDisability;
  // All inputs must match, the years option included, because the same bytes give another record
  // once it changes. A hit only copies the kept record.
  if (made.Valid && std::memcmp(made.Packed.data(), &img[126], made.Packed.size()) == 0 &&
      made.KindByte == v.DisabilityKindByte && made.Present == present &&
      made.InYears == DisabilityOptions.PeriodsInYears) {
    CopyDisability(v.Disability, made.Record);
    return;
  }
  Disability.FromPackedWithKinds(v.Disability, p, present, v.DisabilityKindByte);
  std::memcpy(made.Packed.data(), &img[126], made.Packed.size());
  made.KindByte = v.DisabilityKindByte;
  made.Present = present;
  made.InYears = DisabilityOptions.PeriodsInYears;
  CopyDisability(made.Record, v.Disability);
  made.Valid = true;
}

void POEncodeDisability(const tPODecodedValues& v, const std::string& asRead, std::string& out,
                        const tPOCodecContext& ctx) {
  tDisabilityPacked p;
  uint8_t kind = 0;
  // Writes the codes afresh first; the stored bytes replace them below if they mean the same.
  Disability.ToPacked(v.Disability, p, kind);
  p.ToBytes(&out[126]);
  PutU8(out, 47, kind);
  // Codes that read as the values hold keep their stored bytes. Stored
  // bytes equal to those just written need no decode to compare.
  if (asRead.size() < kPORecordLength) return;
  if (std::memcmp(&asRead[126], &out[126], 8) == 0 && asRead[47] == out[47]) return;
  // Different bytes can decode to the same record. If the stored ones still read as the values
  // held, they go back, so an unchanged record does not alter on rewriting.
  if (DisabilityOf(tDisabilityPacked::FromBytes(&asRead[126]), U8(asRead, 47), ctx) == v.Disability) {
    std::memcpy(&out[126], &asRead[126], 8);
    out[47] = asRead[47];
  }
}

tCodecResult PODecodeValues(const std::string& img, tPODecodedValues& v, tPOCodecContext& ctx) {
  // The one length check for all the fixed offsets below; a longer image is accepted and its extra
  // bytes ignored.
  if (img.size() < kPORecordLength)
    return tCodecResult::Error("PO record of " + std::to_string(img.size()) + " bytes; 392 expected");
  tCodecResult result;
  POFileBadData = false;
  // Every field is read below but those cleared here: the key's parts (the
  // split fills them when it can), the flag bytes of the status, the dates
  // or the block that the status does not use, and the waiver flag.
  inforce::ClearKeyParts(v.Key);
  v.Status = tFlagGroup{};
  v.Date1 = v.Date2 = v.Date3 = 0;
  v.Block60 = tPOBlock60{};
  v.WaiverFlag = 0;
  TextInto(img, 0, kPOKeyLength, v.Key.StoredKey);
  SplitKeyIfAble(v.Key, ctx);
  v.Number25 = S32(img, 25);
  v.Number29 = S32(img, 29);
  v.Number33 = S16(img, 33);
  v.Number35 = S16(img, 35);
  v.Number37 = S16(img, 37);
  const uint8_t status = U8(img, 39);
  // A stored 0 is taken as status 1, and a later encode writes the 1.
  v.Status[0] = status == 0 ? 1 : status;
  v.Status[1] = U8(img, 40);
  v.Byte41 = U8(img, 41);
  v.Byte42 = U8(img, 42);
  v.Byte43 = U8(img, 43);
  v.Byte44 = U8(img, 44) & 0x7F;
  v.YearOffset = static_cast<int8_t>(U8(img, 45));
  v.CodeCharacter = img[46];
  const uint8_t b50 = U8(img, 50), b51 = U8(img, 51), b53 = U8(img, 53);
  // V has two places. With bit 7 of byte 50 set, its low 7 bits are V: 0x85 gives 5. Otherwise
  // bits 3 and 4 of byte 53 are: 0x18 gives 3.
  v.ValueV = (b50 & 0x80) ? (b50 & 0x7F) : ((b53 >> 3) & 3);
  // Byte 51 holds the sex code in bits 0 and 1 and the class code in bits 5 to 7: 0x61 gives sex
  // code 1, 'F', and class code 3, 'M'.
  v.SexCode = POSexLetter(b51 & 3);
  v.ClassLetter = POClassLetter(b51 >> 5);
  v.Byte52 = U8(img, 52);
  v.Flag1 = b53 & 1;
  v.Flag2 = (b53 >> 1) & 1;
  v.Flag3 = (b53 >> 2) & 1;
  v.Flag4 = (b53 >> 5) & 1;
  v.Value53 = b53 >> 6;
  v.Flag54 = U8(img, 54) & 1;
  v.Number55 = S16(img, 55);
  v.Byte57 = U8(img, 57);
  TextRightTrimmedInto(img, 59, 15, v.Name.FirstName);
  TextRightTrimmedInto(img, 74, 10, v.Name.MiddleName);
  TextRightTrimmedInto(img, 84, 20, v.Name.LastName);
  TextRightTrimmedInto(img, 104, 5, v.Name.NameSuffix);
  // Built from the name parts, so it has to follow them. The encoders do not store it: a change to
  // FullName alone is lost.
  FormatFullNameInto(v.Name, std::string::npos, v.FullName);
  v.Number109 = S16(img, 109);
  if (IsBlockStatus(v.Status[0])) {
    DecodeBlock(img, 111, v.Block60, ctx, false);
  } else {
    v.Date1 = Packed3(img, 111);
    v.Date2 = Packed3(img, 114);
    v.Date3 = Packed3(img, 117);
    v.Block60.Code = NonBlockCode(ctx);
  }
  v.Date4 = Packed3(img, 120);
  v.Date5 = Packed3(img, 123);
  SetStatusFlags(v);
  ReportBadData(v, result);
  PODecodeDisability(img, v, ctx);
  v.Byte134 = U8(img, 134);
  v.Byte135 = U8(img, 135);
  v.Number136 = S16(img, 136);
  for (size_t i = 0; i < kPOTextFields.size(); ++i)
    TextTrimmedInto(img, kPOTextFields[i].first, kPOTextFields[i].second, v.Texts[i]);
  // Kept at its full 50 characters, blanks included, while the text after it is trimmed at both
  // ends.
  TextInto(img, 263, 50, v.LongText);
  TextTrimmedInto(img, 313, 50, v.Text313);
  v.ChangeStamp = Stamp(img, 365);
  return result;
}

tCodecResult POEncodeValues(tPODecodedValues& v, std::string& image, tPOCodecContext& ctx) {
  if (auto r = CheckLength(kPORecordLength, ctx); !r) return r;
  const bool block = IsBlockStatus(v.Status[0]);
  // With a block status dates 1 to 3 are not stored, so they cannot cause a refusal.
  if (auto r = block ? CheckDates({v.Date4, v.Date5}) : CheckDates({v.Date1, v.Date2, v.Date3, v.Date4, v.Date5}); !r)
    return r;
  // Bit 7 of the byte marks that V is stored there, which leaves seven bits for the value.
  if (v.ValueV > 127) return tCodecResult::Error("PO value V " + std::to_string(v.ValueV) + " does not fit");
  if (v.Value53 > 3) return tCodecResult::Error("PO value " + std::to_string(v.Value53) + " does not fit byte 53");
  const std::string& asRead = image;
  // False for a new record, which has no stored codes to keep.
  const bool has = asRead.size() >= kPORecordLength;
  std::string& out = ctx.SpareImage;
  StartImage(asRead, kPORecordLength, 365, out);

  // Byte 51: letters that are unchanged keep their stored codes.
  uint8_t sexBits = 0, classBits = 0;
  const uint8_t old51 = has ? U8(asRead, 51) : 0;
  if (has && POSexLetter(old51 & 3) == v.SexCode) {
    sexBits = old51 & 3;
  } else if (auto c = POSexCode(v.SexCode)) {
    sexBits = *c;
  } else {
    return tCodecResult::Error(std::string("PO sex code '") + v.SexCode + "' cannot be stored");
  }
  // Keeps a stored class code 6 that reads as '?'; converting the letter would turn it into 7.
  classBits = (has && POClassLetter(old51 >> 5) == v.ClassLetter) ? (old51 >> 5) : POClassCode(v.ClassLetter);
  // The last refusal. From the next step on the key in the values may change, so any new check
  // belongs above this point.
  if (block)
    if (auto r = CheckBlock(v.Block60); !r) return r;

  MakeKeyIfAble(v.Key, ctx);
  PutText(out, 0, kPOKeyLength, v.Key.StoredKey, '\0');
  PutU32(out, 25, static_cast<uint32_t>(v.Number25));
  PutU32(out, 29, static_cast<uint32_t>(v.Number29));
  PutU16(out, 33, static_cast<uint16_t>(v.Number33));
  PutU16(out, 35, static_cast<uint16_t>(v.Number35));
  PutU16(out, 37, static_cast<uint16_t>(v.Number37));
  // Changed in the values too, not only in the image, so the caller sees status 1 after the
  // encode.
  if (InforceServices.IsStatus51OrRIChanged && InforceServices.IsStatus51OrRIChanged(v.Status)) v.Status[0] = 1;
  PutU8(out, 39, v.Status[0]);
  PutU8(out, 40, v.Status[1]);
  PutU8(out, 41, v.Byte41);
  PutU8(out, 42, v.Byte42);
  PutU8(out, 43, v.Byte43);
  PutU8(out, 44, v.Byte44 & 0x7F);
  PutU8(out, 45, static_cast<uint8_t>(v.YearOffset));
  out[46] = v.CodeCharacter;
  // V is written here whichever place it was read from. The set bit 7 tells the decoder to ignore
  // bits 3 and 4 of byte 53, which are left 0 below.
  PutU8(out, 50, static_cast<uint8_t>(v.ValueV | 0x80));
  PutU8(out, 51, static_cast<uint8_t>(sexBits | (classBits << 5)));
  PutU8(out, 52, v.Byte52);
  PutU8(out, 53, static_cast<uint8_t>((v.Flag1 ? 1 : 0) | (v.Flag2 ? 2 : 0) | (v.Flag3 ? 4 : 0) | (v.Flag4 ? 32 : 0) |
                                      (v.Value53 << 6)));
  PutU8(out, 54, v.Flag54 ? 1 : 0);
  PutU16(out, 55, static_cast<uint16_t>(v.Number55));
  PutU8(out, 57, v.Byte57);
  // Covers bytes 58 to 108, the four name fields and the byte before them, so it must come before
  // the names or it would overwrite them.
  PutText(out, 58, 51, "");
  PutText(out, 59, 15, v.Name.FirstName);
  PutText(out, 74, 10, v.Name.MiddleName);
  PutText(out, 84, 20, v.Name.LastName);
  PutText(out, 104, 5, v.Name.NameSuffix);
  PutU16(out, 109, static_cast<uint16_t>(v.Number109));
  if (block) {
    // The old code byte is offered only if the stored record was itself a block; after a change
    // from a dated status, byte 119 is the end of date 3.
    EncodeBlock(v.Block60, asRead, has && IsBlockStatus(U8(asRead, 39)), out, 111, ctx, false);
  } else {
    PutPacked3(out, 111, v.Date1);
    PutPacked3(out, 114, v.Date2);
    PutPacked3(out, 117, v.Date3);
  }
  PutPacked3(out, 120, v.Date4);
  PutPacked3(out, 123, v.Date5);
  POEncodeDisability(v, asRead, out, ctx);
  PutU8(out, 134, v.Byte134);
  PutU8(out, 135, v.Byte135);
  PutU16(out, 136, static_cast<uint16_t>(v.Number136));
  for (size_t i = 0; i < kPOTextFields.size(); ++i)
    PutTextTrimmed(out, kPOTextFields[i].first, kPOTextFields[i].second, v.Texts[i]);
  // Nothing is padded: a shorter text is followed by the zero bytes of the new image. Ten
  // characters therefore read back as 50, the last 40 of them zero, whereas the trimmed text at
  // 313 loses such zeros on reading.
  std::memcpy(&out[263], v.LongText.data(), std::min<size_t>(50, v.LongText.size()));
  std::memcpy(&out[313], v.Text313.data(), std::min<size_t>(50, v.Text313.size()));
  FinishImage(v, image, ctx);
  return {};
}

// ---- Old layout --------------------------------------------------------------------

tCodecResult PODecodeOldValues(const std::string& img, tPODecodedValues& v, tPOCodecContext& ctx) {
  if (img.size() < kPOOldRecordLength)
    return tCodecResult::Error("PO record of " + std::to_string(img.size()) + " bytes; 120 expected");
  tCodecResult result;
  POFileBadData = false;
  // The old record lacks many fields, such as the middle name and the long texts. Clearing
  // everything keeps those of the record decoded before from showing through.
  ClearPODecodedValues(v);
  TextInto(img, 0, kPOOldKeyLength, v.Key.StoredKey);
  SplitKeyIfAble(v.Key, ctx);
  v.Number25 = S32(img, 10);
  v.Number29 = S32(img, 14);
  v.Number33 = S16(img, 18);
  v.Number35 = S16(img, 20);
  v.Number37 = S16(img, 22);
  const uint8_t status = U8(img, 24);
  v.Status[0] = status == 0 ? 1 : status;
  v.Byte41 = U8(img, 25);
  v.Byte42 = U8(img, 26);
  v.Byte43 = U8(img, 27);
  v.Byte44 = U8(img, 28) & 0x7F;
  // Only seven bits are taken, so the offset is 0 to 127 here, while the current layout reads a
  // signed byte.
  v.YearOffset = static_cast<int8_t>(U8(img, 29) & 0x7F);
  v.Byte134 = 0;
  // Not stored in the old record but derived: byte 44 of 10 and an offset of 4 give 6. A smaller
  // byte 44 gives 0 rather than wrapping round.
  v.Byte135 = v.Byte44 >= v.YearOffset ? static_cast<uint8_t>(v.Byte44 - v.YearOffset) : 0;
  const uint8_t b32 = U8(img, 32), b33 = U8(img, 33), b35 = U8(img, 35), b36 = U8(img, 36), b37 = U8(img, 37);
  // Byte 33 is asked first, then byte 32, each valid only with bit 7 set; the two bits of byte 37
  // are the last resort.
  if (b33 & 0x80) {
    v.ValueV = b33 & 0x7F;
  } else if (b32 & 0x80) {
    v.ValueV = b32 & 0x7F;
  } else {
    v.ValueV = (b37 >> 3) & 3;
  }
  v.DisabilityKindByte = OldKindByte(img, ctx);
  v.SexCode = POSexLetter(b35 & 3);
  v.CodeCharacter = POOldCodeLetter((b35 >> 2) & 7);
  v.ClassLetter = POClassLetter(b35 >> 5);
  v.Byte52 = b36 & 0x7F;
  v.Value53 = b36 >> 7;
  v.Flag1 = b37 & 1;
  v.Flag2 = (b37 >> 1) & 1;
  v.Flag3 = (b37 >> 2) & 1;
  v.Flag4 = (b37 >> 5) & 1;
  DisabilityInto(OldPacked(img), v.DisabilityKindByte, ctx, v.Disability);
  v.Number55 = S16(img, 44);
  v.Byte57 = U8(img, 46);
  TextRightTrimmedInto(img, 47, 20, v.Name.LastName);
  TextRightTrimmedInto(img, 67, 12, v.Name.FirstName);
  FormatFullNameInto(v.Name, std::string::npos, v.FullName);
  // Two blanks mean no number; read as a number they would give 8224 (0x2020).
  v.Number109 = (img[79] == ' ' && img[80] == ' ') ? 0 : S16(img, 79);
  if (IsBlockStatus(v.Status[0])) {
    DecodeBlock(img, 81, v.Block60, ctx, true);
  } else {
    v.Date1 = Packed3(img, 81);
    v.Date2 = Packed3(img, 84);
    v.Date3 = Packed3(img, 87);
    v.Block60.Code = NonBlockCode(ctx);
  }
  v.Date4 = Packed3(img, 90);
  v.Date5 = 0;
  SetStatusFlags(v);
  ReportBadData(v, result);
  v.ChangeStamp = Stamp(img, 93);
  return result;
}

tCodecResult POEncodeOldValues(tPODecodedValues& v, std::string& image, tPOCodecContext& ctx) {
  if (auto r = CheckLength(kPOOldRecordLength, ctx); !r) return r;
  const bool block = IsBlockStatus(v.Status[0]);
  if (auto r = block ? CheckDates({v.Date4}) : CheckDates({v.Date1, v.Date2, v.Date3, v.Date4}); !r) return r;
  if (v.ValueV > 127) return tCodecResult::Error("PO value V " + std::to_string(v.ValueV) + " does not fit");
  // Both share byte 36 in this layout, seven bits and one bit, so a Value53 of 2 or 3 that the
  // current layout takes is refused here.
  if (v.Byte52 > 127 || v.Value53 > 1)
    return tCodecResult::Error("PO values of bytes 52 and 53 do not fit byte 36 of the old record");
  const std::string& asRead = image;
  const bool has = asRead.size() >= kPOOldRecordLength;
  std::string& out = ctx.SpareImage;
  StartImage(asRead, kPOOldRecordLength, 93, out);

  const uint8_t old35 = has ? U8(asRead, 35) : 0;
  uint8_t sexBits = 0;
  if (has && POSexLetter(old35 & 3) == v.SexCode) {
    sexBits = old35 & 3;
  } else if (auto c = POSexCode(v.SexCode)) {
    sexBits = *c;
  } else {
    return tCodecResult::Error(std::string("PO sex code '") + v.SexCode + "' cannot be stored");
  }
  // The unchanged test matters more here than in the current layout: POOldClassCode turns '?' into
  // 0, so a stored 6 or 7 would otherwise come back as 'A'.
  const uint8_t classBits =
      (has && POClassLetter(old35 >> 5) == v.ClassLetter) ? (old35 >> 5) : POOldClassCode(v.ClassLetter);
  if (block)
    if (auto r = CheckBlock(v.Block60); !r) return r;

  MakeKeyIfAble(v.Key, ctx);
  PutText(out, 0, kPOOldKeyLength, v.Key.StoredKey, '\0');
  PutU32(out, 10, static_cast<uint32_t>(v.Number25));
  PutU32(out, 14, static_cast<uint32_t>(v.Number29));
  PutU16(out, 18, static_cast<uint16_t>(v.Number33));
  PutU16(out, 20, static_cast<uint16_t>(v.Number35));
  PutU16(out, 22, static_cast<uint16_t>(v.Number37));
  // The old layout keeps its stored status (it has no rule for status 51).
  PutU8(out, 24, v.Status[0]);
  PutU8(out, 25, v.Byte41);
  PutU8(out, 26, v.Byte42);
  PutU8(out, 27, v.Byte43);
  PutU8(out, 28, v.Byte44 & 0x7F);
  PutU8(out, 29, static_cast<uint8_t>(v.YearOffset) & 0x7F);
  // V goes back where it was read from: byte 33 in files that keep it there,
  // byte 32 otherwise.
  const bool vAt33 = has && (U8(asRead, 33) & 0x80) != 0;
  // A V that was read from the bits of byte 37 moves to byte 32, and those bits are written as 0
  // below.
  PutU8(out, vAt33 ? 33 : 32, static_cast<uint8_t>(v.ValueV | 0x80));
  // Disability codes and their kind byte: unchanged codes keep their bytes.
  if (has && DisabilityOf(OldPacked(asRead), OldKindByte(asRead, ctx), ctx) == v.Disability) {
    // Six bytes of codes and the kind byte go back together, since the comparison above covered
    // them as one record.
    std::memcpy(&out[38], &asRead[38], 6);
    out[34] = asRead[34];
  } else {
    tDisabilityPacked p;
    uint8_t kind = 0;
    Disability.ToPacked(v.Disability, p, kind);
    out[38] = p.OccupationClass[0];
    out[39] = p.OccupationClass[1];
    PutU8(out, 40, p.BenefitPeriod1);
    PutU8(out, 41, p.BenefitPeriod2);
    PutU16(out, 42, p.EliminationPeriod);
    PutU8(out, 34, kind);
  }
  // Sex in bits 0 and 1, the code letter in bits 2 to 4, the class in bits 5 to 7: 'F' (1), 'A'
  // (2) and class 'S' (1) give 1 + 8 + 32 = 41.
  PutU8(out, 35, static_cast<uint8_t>(sexBits | (POOldCodeValue(v.CodeCharacter) << 2) | (classBits << 5)));
  PutU8(out, 36, static_cast<uint8_t>(v.Byte52 | (v.Value53 << 7)));
  PutU8(out, 37, static_cast<uint8_t>((v.Flag1 ? 1 : 0) | (v.Flag2 ? 2 : 0) | (v.Flag3 ? 4 : 0) | (v.Flag4 ? 32 : 0)));
  PutU16(out, 44, static_cast<uint16_t>(v.Number55));
  PutU8(out, 46, v.Byte57);
  PutText(out, 47, 20, v.Name.LastName);
  PutText(out, 67, 12, v.Name.FirstName);
  // Blanks and zero bytes both read as 0, so a number still 0 gets its stored blanks back instead
  // of zero bytes.
  if (has && v.Number109 == 0 && asRead[79] == ' ' && asRead[80] == ' ') {
    out[79] = out[80] = ' ';
  } else {
    PutU16(out, 79, static_cast<uint16_t>(v.Number109));
  }
  if (block) {
    EncodeBlock(v.Block60, asRead, has && IsBlockStatus(U8(asRead, 24)), out, 81, ctx, true);
  } else {
    PutPacked3(out, 81, v.Date1);
    PutPacked3(out, 84, v.Date2);
    PutPacked3(out, 87, v.Date3);
  }
  PutPacked3(out, 90, v.Date4);
  FinishImage(v, image, ctx);
  return {};
}

// The version in the context alone picks the layout, so it must be set before the first record;
// the image length is only checked against that choice.
tCodecResult PODecodeRecord(const std::string& image, tPODecodedValues& values, tPOCodecContext& context) {
  return POLayoutForVersion(context.Version) == tPOLayout::Current ? PODecodeValues(image, values, context)
                                                                   : PODecodeOldValues(image, values, context);
}

// Needs the same context version as the decode: the encoders read the old image with the offsets
// of the layout they write.
tCodecResult POEncodeRecord(tPODecodedValues& values, std::string& image, tPOCodecContext& context) {
  return POLayoutForVersion(context.Version) == tPOLayout::Current ? POEncodeValues(values, image, context)
                                                                   : POEncodeOldValues(values, image, context);
}
