// The claim (DC) record codec and claim key.
#include "files/dcrecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/dates.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/datetext.h"
#include "files/inforcekeys.h"
#include "files/keyencoding.h"
#include "files/rirecord.h"

using namespace inforce;

namespace {

// Removes the character at 1-based position p (when the text has one) and
// puts `insert` there (appended when p lies beyond the text).
void ReplaceAt(std::string& t, size_t p, const std::string& insert) {
  // Position 0 means there is nothing to place. One character goes out but the whole insert goes
  // in, so the text can grow: "ABCDE" with p = 3 and "01" becomes "AB01DE".
  if (p == 0) return;
  if (p <= t.size()) t.erase(p - 1, 1);
  if (p - 1 <= t.size()) {
    t.insert(p - 1, insert);
  } else {
    t += insert;
  }
}

std::string Format(const char* fmt, int width, int value) {
  char buf[300];
  std::snprintf(buf, sizeof buf, fmt, width, value);
  return buf;
}

bool InRange(double x, double lo, double hi) { return std::isfinite(x) && x >= lo && x <= hi; }

}  // namespace

tDCCodecContext DCCodecContextFor(const tIndexHeader& header) {
  tDCCodecContext ctx;
  ctx.KeyLength = header.KeySize;
  ctx.RecordLength = EffectiveRecordLength(header);
  for (size_t i = 0; i < ctx.KeyLayout.Segments.size(); ++i) ctx.KeyLayout.Segments[i] = header.Segments[i];
  ctx.KeyLayout.ExpandedLength = TextLengthOf(header);
  // Both functions hold their own copy of the header, so the context stays usable after the
  // caller's header is gone.
  ctx.EncodeKey = [header](const std::string& text) { return EncodeKey(text, header); };
  ctx.UnpackKey = [header](const std::string& stored, tDCDecodedValues& v) {
    v.KeyText = DecodeKey(stored, header);
    // The key's two numbers, so that a record saved again keeps its key.
    v.KeySuffix.KeyByte12 = KeyByte12Of(stored, header);
    v.KeySuffix.KeyByte13 = KeyByte13Of(stored, header);
  };
  return ctx;
}

std::string DCKeyText(const std::string& policyNumber, uint8_t keyByte12, uint8_t keyByte13, uint8_t c3, uint8_t c2,
                      uint8_t c1, const tDCKeyLayout& layout) {
  std::string t = policyNumber;
  // Pads a short policy number to the key's text length so that the segment positions exist; a
  // longer one is not cut here.
  if (t.size() < layout.ExpandedLength) t.resize(layout.ExpandedLength, ' ');
  const auto& s = layout.Segments;
  const uint8_t numbers[3] = {c3, c2, c1};  // segments 5, 4, 3
  // Goes from segment 5 down to 3, with 2 and 1 following below. A number wider than one character
  // moves the text behind it, so with ascending positions the places still to be filled keep their
  // index; the other way round they would shift.
  for (int i = 0; i < 3; ++i) {
    const tKeySegment& seg = s[4 - i];
    // The precision pads with zeros: 7 in width 3 gives "007".
    if (seg.Position != 0) ReplaceAt(t, seg.Position, Format("%.*d", seg.Width, numbers[i]));
  }
  if (s[1].Position != 0) {
    // A count of 0 is written as a blank. The letter takes the place of one character, so nothing
    // behind it moves.
    const char letter = keyByte13 == 0 ? ' ' : CountToLetter(keyByte13);
    if (s[1].Position <= t.size()) {
      t[s[1].Position - 1] = letter;
    } else {
      t.resize(s[1].Position - 1, ' ');
      t += letter;
    }
  }
  // A width pads with blanks instead: 7 in width 3 gives two blanks and "7".
  if (s[0].Position != 0) ReplaceAt(t, s[0].Position, Format("%*d", s[0].Width, keyByte12));
  return t;
}

std::string DCPackKey(const std::string& policyNumber, uint8_t keyByte12, uint8_t keyByte13, uint8_t c3, uint8_t c2,
                      uint8_t c1, const tDCKeyLayout& layout,
                      const std::function<std::string(const std::string&)>& encodeKey) {
  std::string text = DCKeyText(policyNumber, keyByte12, keyByte13, c3, c2, c1, layout);
  if (encodeKey) text = encodeKey(text);
  // Fixes the length whether or not an encoder was given; without one the plain key text is used.
  text.resize(kDCKeyLength, ' ');
  return text;
}

tCodecResult DCDecodeValues(const std::string& img, tDCDecodedValues& v, tDCCodecContext& ctx) {
  ShowProcedureName("DC DecodeValues");
  if (img.size() < kDCRecordLength)
    return tCodecResult::Error("DC record of " + std::to_string(img.size()) + " bytes; 700 expected");
  // Reset only after the length check, so an image that is too short leaves the caller's values
  // alone.
  v = tDCDecodedValues{};
  // A length of 0 means the full key. At least 3 is needed because C1, C2 and C3 are read from the
  // last three key bytes, at kl - 3 to kl - 1.
  const size_t kl = std::clamp<size_t>(ctx.KeyLength ? ctx.KeyLength : kDCKeyLength, 3, kDCKeyLength);
  v.StoredKey = Text(img, 0, kl);
  // The suffix texts are cleared; the key's numbers come from the key.
  ClearKeySuffix(v.KeySuffix);
  if (ctx.UnpackKey) ctx.UnpackKey(v.StoredKey, v);
  v.PolicyNumber = v.KeyText.substr(0, 15);
  v.PolicyNumber.resize(15, ' ');
  v.C1 = KeyCharMinusOne(img[kl - 3]);
  v.C2 = U8(img, kl - 2);
  v.C3 = KeyCharMinusOne(img[kl - 1]);
  v.Text28 = Text(img, 28, 20);
  v.Text48 = Text(img, 48, 15);
  v.Text63 = Text(img, 63, 3);
  v.Text66 = Text(img, 66, 2);
  v.Text68 = Text(img, 68, 2);
  v.Text70 = Text(img, 70, 2);
  v.Number72 = S16(img, 72);
  v.Byte74 = U8(img, 74);
  v.Text75 = Text(img, 75, 4);
  v.Byte79 = U8(img, 79);
  v.Number80 = U8(img, 80);
  v.Number81 = S32(img, 81);
  v.Number85 = S32(img, 85);
  v.Number89 = S32(img, 89);
  v.Number93 = S16(img, 93);
  v.Number95 = S16(img, 95);
  v.Number97 = S16(img, 97);
  v.Text99 = Text(img, 99, 30);
  for (size_t i = 0; i < 3; ++i) v.Comments[i] = Text(img, 129 + 100 * i, 100);
  for (size_t i = 0; i < 4; ++i) v.Numbers429[i] = S32(img, 429 + 4 * i);
  v.Number449 = S32(img, 449);
  v.Number453 = S32(img, 453);
  for (size_t i = 0; i < 3; ++i) v.Amounts457[i] = S32(img, 457 + 4 * i);
  v.Value469 = S32(img, 469);
  v.Value473 = S32(img, 473);
  for (size_t i = 0; i < 5; ++i) {
    // Numbers and amounts alternate in 8-byte steps: pair 1 has its number at 485 and its amount
    // at 489.
    v.PairNumbers[i] = S32(img, 477 + 8 * i);
    v.PairAmounts[i] = S32(img, 481 + 8 * i);
  }
  for (size_t i = 0; i < 6; ++i) v.Numbers517[i] = S32(img, 517 + 4 * i);
  for (size_t i = 0; i < 8; ++i) v.Amounts541[i] = S32(img, 541 + 4 * i);
  // Bits 0 to 3 are single flags and bits 20 to 31 six 2-bit values; value 1 sits in bits 22 and
  // 23. Bits 4 to 19 are not decoded, and DCEncodeValues writes them as 0.
  const uint32_t flags = U32(img, 573);
  for (size_t i = 0; i < 4; ++i) v.Flags573[i] = (flags >> i) & 1;
  for (size_t i = 0; i < 6; ++i) v.Values573[i] = (flags >> (20 + 2 * i)) & 3;
  for (size_t i = 0; i < 6; ++i) v.Names577[i] = Text(img, 577 + 10 * i, 10);
  v.ChangeStamp = Stamp(img, 673);
  // The creation date is the date the change stamp says the record was
  // created ("Wed 15-Apr-2015 at ..." characters 5 to 15); a text that names
  // no possible month leaves the stored value.
  v.CreationDate = S32(img, 445);
  const std::string created = TimeStampToText(v.ChangeStamp.data() + 3);
  // Characters 4 to 14 hold the date behind the weekday: "15-Apr-2015" gives 20150415. The size
  // test matters because an empty rest would parse as not set and replace the stored date. The
  // call also resets DateTextAdjusted.
  if (created.size() > 4) ParseDateText(std::string_view(created).substr(4, 11), v.CreationDate);
  return {};
}

tCodecResult DCEncodeValues(tDCDecodedValues& v, std::string& image, tDCCodecContext& ctx) {
  ShowProcedureName("IN DC EncodeValues");
  const size_t rl = ctx.RecordLength ? ctx.RecordLength : kDCRecordLength;
  if (kDCRecordLength > rl)
    return tCodecResult::Error("A DC record of 700 bytes does not fit the file's record length of " +
                               std::to_string(rl));
  // The checks all come before the first change, so a refused record leaves both image and
  // StoredKey as they were.
  if (v.Number80 < 0 || v.Number80 > 255)
    return tCodecResult::Error("DC value " + std::to_string(v.Number80) + " does not fit its byte");
  for (int64_t a : v.Amounts457)
    if (!FitsS32(a)) return tCodecResult::Error("A DC amount does not fit its field");
  for (int64_t a : v.PairAmounts)
    if (!FitsS32(a)) return tCodecResult::Error("A DC amount does not fit its field");
  for (int64_t a : v.Amounts541)
    if (!FitsS32(a)) return tCodecResult::Error("A DC amount does not fit its field");
  // Checked before the casts below, since converting a double outside the int32_t range is
  // undefined; NaN is turned away here too.
  if (!InRange(v.Value469, INT32_MIN, INT32_MAX) || !InRange(v.Value473, INT32_MIN, INT32_MAX))
    return tCodecResult::Error("A DC value does not fit its field");
  for (uint8_t x : v.Values573)
    if (x > 3) return tCodecResult::Error("A DC flag value does not fit");

  std::string out(std::max(kDCRecordLength, image.size()), '\0');
  if (!image.empty()) std::memcpy(out.data(), image.data(), image.size());
  // The last field written ends at 577 + 60 = 637. Bytes from 637 on, the change stamp at 673
  // among them, come from the old image, or are 0 when that was empty.
  std::memset(out.data(), 0, 637);  // the fields below are all written anew

  // The key is rebuilt from its parts and put back into v, so the caller sees the key as stored.
  // Without an encoder v.StoredKey is written as it came.
  if (ctx.EncodeKey) {
    v.StoredKey = DCPackKey(v.PolicyNumber, v.KeySuffix.KeyByte12, v.KeySuffix.KeyByte13, v.C3, v.C2, v.C1,
                            ctx.KeyLayout, ctx.EncodeKey);
  }
  const size_t kl = std::clamp<size_t>(ctx.KeyLength ? ctx.KeyLength : kDCKeyLength, 3, kDCKeyLength);
  PutText(out, 0, kl, v.StoredKey, '\0');
  PutTextTrimmed(out, 28, 20, v.Text28);
  PutTextTrimmed(out, 48, 15, v.Text48);
  PutTextTrimmed(out, 63, 3, v.Text63);
  PutText(out, 66, 2, v.Text66);
  PutText(out, 68, 2, v.Text68);
  PutText(out, 70, 2, v.Text70);
  // The unsigned cast keeps the bits of a negative number: -1 is passed on as 65535.
  PutU16(out, 72, static_cast<uint16_t>(v.Number72));
  PutU8(out, 74, v.Byte74);
  PutTextTrimmed(out, 75, 4, v.Text75);
  PutU8(out, 79, v.Byte79);
  PutU8(out, 80, static_cast<uint8_t>(v.Number80));
  PutU32(out, 81, static_cast<uint32_t>(v.Number81));
  PutU32(out, 85, static_cast<uint32_t>(v.Number85));
  PutU32(out, 89, static_cast<uint32_t>(v.Number89));
  PutU16(out, 93, static_cast<uint16_t>(v.Number93));
  PutU16(out, 95, static_cast<uint16_t>(v.Number95));
  PutU16(out, 97, static_cast<uint16_t>(v.Number97));
  PutTextTrimmed(out, 99, 30, v.Text99);
  for (size_t i = 0; i < 3; ++i) PutTextTrimmed(out, 129 + 100 * i, 100, v.Comments[i]);
  for (size_t i = 0; i < 4; ++i) PutU32(out, 429 + 4 * i, static_cast<uint32_t>(v.Numbers429[i]));
  PutU32(out, 445, static_cast<uint32_t>(v.CreationDate));
  PutU32(out, 449, static_cast<uint32_t>(v.Number449));
  PutU32(out, 453, static_cast<uint32_t>(v.Number453));
  for (size_t i = 0; i < 3; ++i) PutU32(out, 457 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(v.Amounts457[i])));
  PutU32(out, 469, static_cast<uint32_t>(static_cast<int32_t>(RoundHalfEven(v.Value469))));
  PutU32(out, 473, static_cast<uint32_t>(static_cast<int32_t>(RoundHalfEven(v.Value473))));
  for (size_t i = 0; i < 5; ++i) {
    PutU32(out, 477 + 8 * i, static_cast<uint32_t>(v.PairNumbers[i]));
    PutU32(out, 481 + 8 * i, static_cast<uint32_t>(static_cast<int32_t>(v.PairAmounts[i])));
  }
  for (size_t i = 0; i < 6; ++i) PutU32(out, 517 + 4 * i, static_cast<uint32_t>(v.Numbers517[i]));
  for (size_t i = 0; i < 8; ++i) PutU32(out, 541 + 4 * i, static_cast<uint32_t>(static_cast<int32_t>(v.Amounts541[i])));
  uint32_t flags = 0;
  for (size_t i = 0; i < 4; ++i)
    if (v.Flags573[i]) flags |= 1u << i;
  for (size_t i = 0; i < 6; ++i) flags |= static_cast<uint32_t>(v.Values573[i] & 3) << (20 + 2 * i);
  PutU32(out, 573, flags);
  for (size_t i = 0; i < 6; ++i) PutTextTrimmed(out, 577 + 10 * i, 10, v.Names577[i]);
  // The caller's image is replaced only now, when the fields are all in place; one longer than 700
  // bytes keeps its length.
  image = std::move(out);
  return {};
}
