/*
 * Turns the raw image of a file definition into working fields and back, and tests whether those
 * fields fit together. Reading starts with the header length, because it decides which bytes of
 * the image count, and the fields are decoded only after that. Packing writes over the same image,
 * so bytes without a field of their own, such as 27 and 44 to 49, keep what was read. The validity
 * test looks at the fields and not the image, so the header must be unpacked first. The only state
 * is the header handed in, which both unpacking and packing may change.
 */
#include "files/idxformat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

namespace {

// The length is given, so zero bytes are kept in the text and it is n characters long.
std::string Chars(const std::array<uint8_t, kIndexHeaderSize>& image, int offset, int n) {
  return std::string(reinterpret_cast<const char*>(image.data()) + offset, static_cast<size_t>(n));
}

// The text blank-padded or cut to the field's `width` bytes; a field of a
// few bytes set byte by byte (every header write packs these).
template <size_t width>
void PutChars(std::array<uint8_t, kIndexHeaderSize>& image, size_t offset, const std::string& text) {
  uint8_t* at = image.data() + offset;
  const size_t have = text.size();
  const char* p = text.data();
  if (have >= width) {  // the usual case: a text of the field's width
    std::memcpy(at, p, width);
    return;
  }
  for (size_t i = 0; i < width; ++i) at[i] = i < have ? static_cast<uint8_t>(p[i]) : uint8_t{' '};
}

// A number stored little-endian at `p` as one store on a little-endian
// host: the header is packed at every key added, and the byte-by-byte
// stores of its numbers are not always joined into one.
template <typename T>
void PutNumber(uint8_t* p, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    // Unsigned, so that shifting a negative number brings in no sign bits: -2 in 16 bits is stored
    // as FE FF.
    const auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
  }
}

// SegmentByte, seen whole where a header is packed.
inline uint8_t PackedSegment(const tKeySegment& s) {
  // Kind 1, width 2, position 3 gives 64 + 32 + 3 = 99. A width other than 2 is stored as 1.
  return static_cast<uint8_t>(((s.Kind & 3) << 6) | (s.Width == 2 ? 32 : 0) | (s.Position & 31));
}

}  // namespace

uint8_t KeyModeByte(tKeyMode mode) {
  switch (mode) {
    case tKeyMode::Plain: return 1;
    case tKeyMode::Folded: return 2;
    case tKeyMode::Checked: return 3;
    // Zero makes UnpackHeader derive the mode from byte 32, so None comes back as None only while
    // the folded length and check characters are both 0.
    case tKeyMode::None: return 0;
  }
  return 0;
}

uint8_t SegmentByte(const tKeySegment& s) { return PackedSegment(s); }

tKeySegment SegmentFromByte(uint8_t b) {
  tKeySegment s;
  s.Kind = static_cast<uint8_t>(b >> 6);
  s.Width = (b & 32) ? 2 : 1;
  s.Position = static_cast<uint8_t>(b & 31);
  return s;
}

// Key size 10 with two used two-character segments gives 12. Position 0 marks an unused segment,
// whose width must not count.
uint8_t TextLengthOf(const tIndexHeader& header) {
  int n = header.KeySize;
  for (const auto& s : header.Segments)
    if (s.Position != 0 && s.Width == 2) ++n;
  return static_cast<uint8_t>(n);
}

int CompareVersions(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < 4; ++i) {
    // A missing character counts as 0, so "015" sorts before "015a"; characters after the fourth
    // are ignored.
    unsigned ca = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned cb = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}

uint8_t HeaderLength(tIndexHeader& header, int64_t fileSize) {
  uint8_t b26 = header.Image[26];
  uint8_t b27 = header.Image[27];
  uint8_t length;
  // The character codes serve as lengths: "2" is 50, and "0" is 48, which the last branch takes
  // when byte 27 is below "0".
  if (b26 == '0' && b27 >= '0') {
    length = kOldHeaderSize;
  } else if (b26 == 0) {
    header.Image[26] = '2';
    length = kIndexHeaderSize;
  } else {
    length = b26;
  }
  if (fileSize >= 0 && fileSize < length) length = kOldHeaderSize;
  header.HeaderLength = length;
  return length;
}

tIndexHeader ClearedHeader() {
  tIndexHeader h;
  h.Image.fill(0);
  // Turns the zero in byte 26 into "2", hence length 50. The text fields then unpack as zero
  // characters, not the blanks of a default tIndexHeader.
  HeaderLength(h);
  UnpackHeader(h);
  return h;
}

void UnpackHeader(tIndexHeader& h, int64_t fileSize) {
  // Must come first: it may change byte 26 and sets where the zeroing starts. After an old header
  // the zeroed bytes yield node overhead 12, no segments and key mode None.
  uint8_t length = HeaderLength(h, fileSize);
  // Bytes past the header that was read count as zero.
  for (int i = std::min<int>(length, kIndexHeaderSize); i < kIndexHeaderSize; ++i) h.Image[static_cast<size_t>(i)] = 0;
  const auto& im = h.Image;
  h.NumberOfKeys = GetInt32LE(&im[0]);
  h.TreeTop = GetInt32LE(&im[4]);
  h.NumberDeleted = GetInt16LE(&im[8]);
  h.KeySize = im[10] & 31;
  h.Count = static_cast<uint8_t>(im[10] >> 5);
  // Wraps around when the count exceeds the key size; HeaderIsValid refuses such a header.
  h.KeySizeLessCount = static_cast<uint8_t>(h.KeySize - h.Count);
  h.AppendFlag = (im[11] & 0x80) ? 1 : 0;
  h.LastDataLocation = GetInt32LE(&im[12]);
  h.LastKeyLocation = GetInt32LE(&im[16]);
  h.KeyFileMarker = Chars(im, 20, 4);
  // The first marker byte alone decides, and a zero byte counts as not blank.
  h.ExternalKeyFile = im[20] != ' ';
  h.FileType = Chars(im, 24, 2);
  h.Version = Chars(im, 28, 4);
  h.FoldedLength = im[32] & 31;
  h.CheckCharacters = static_cast<uint8_t>(im[32] >> 5);
  h.NodeOverhead = im[33] == 0 ? kNodeOverhead : im[33];
  for (int i = 0; i < 5; ++i) h.Segments[static_cast<size_t>(i)] = SegmentFromByte(im[static_cast<size_t>(34 + i)]);
  h.RecordLength = GetUInt16LE(&im[39]);
  h.Reserved = GetUInt16LE(&im[41]);
  uint8_t mode = im[43];
  // Derived from byte 32: folded length 10 with 2 check characters is 10 + 64 = 74, above 32, so
  // Folded when the file has keys and Checked when it has none.
  if (mode == 0) {
    if (im[32] == 0)
      h.KeyMode = tKeyMode::None;
    else if (im[32] <= 32)
      h.KeyMode = tKeyMode::Plain;
    else
      h.KeyMode = h.NumberOfKeys != 0 ? tKeyMode::Folded : tKeyMode::Checked;
  } else if (mode == 1) {
    h.KeyMode = tKeyMode::Plain;
  } else if (mode == 2) {
    h.KeyMode = tKeyMode::Folded;
  } else {
    h.KeyMode = tKeyMode::Checked;
  }
  h.NodeSize = static_cast<uint16_t>(h.KeySize + h.NodeOverhead);
  h.TextLength = TextLengthOf(h);
}

// NodeSize, TextLength and KeySizeLessCount are not stored or recomputed here; code that changes
// the key size or segments must update them itself.
void PackHeader(tIndexHeader& h) {
  auto& im = h.Image;
  PutNumber(&im[0], h.NumberOfKeys);
  PutNumber(&im[4], h.TreeTop);
  PutNumber(&im[8], h.NumberDeleted);
  im[10] = static_cast<uint8_t>((h.KeySize & 31) | ((h.Count & 7) << 5));
  im[11] = h.AppendFlag ? 0x80 : 0;
  PutNumber(&im[12], h.LastDataLocation);
  PutNumber(&im[16], h.LastKeyLocation);
  PutChars<4>(im, 20, h.KeyFileMarker);
  PutChars<2>(im, 24, h.FileType);
  // An old header marked "0" gets the number 32 here, which HeaderLength later reads back as the
  // length itself.
  im[26] = h.HeaderLength;
  PutChars<4>(im, 28, h.Version);
  if (h.HeaderLength > kOldHeaderSize) {
    im[32] = static_cast<uint8_t>((h.FoldedLength & 31) | ((h.CheckCharacters & 7) << 5));
    if (h.NodeOverhead == 0) h.NodeOverhead = kNodeOverhead;
    im[33] = h.NodeOverhead;
    for (size_t i = 0; i < 5; ++i) im[34 + i] = PackedSegment(h.Segments[i]);
    PutNumber(&im[39], h.RecordLength);
    PutNumber(&im[41], h.Reserved);
    im[43] = KeyModeByte(h.KeyMode);
  }
  // A 48-byte definition (byte 26 "0" before a byte below "0") is written
  // back as 48 bytes and kept at 48, so that the nodes stay where they are.
}

// Stops at the first failed check and, if `reason` is given, puts the cause there; on success
// `reason` is left untouched.
bool HeaderIsValid(const tIndexHeader& h, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (h.HeaderLength != kOldHeaderSize && h.HeaderLength != 48 && h.HeaderLength != kIndexHeaderSize)
    return fail("header length " + std::to_string(h.HeaderLength));
  if (h.NumberOfKeys < 0) return fail("number of keys " + std::to_string(h.NumberOfKeys));
  if (h.NumberDeleted < 0) return fail("number deleted " + std::to_string(h.NumberDeleted));
  if (h.KeySize == 0 && (h.NumberOfKeys > 0 || h.NumberDeleted > 0)) return fail("key size 0");
  if (h.Count > h.KeySize) return fail("count above key size");
  if (h.NodeOverhead < kNodeOverhead) return fail("node overhead " + std::to_string(h.NodeOverhead));
  if (h.NodeSize > kMaxNodeSize) return fail("node size " + std::to_string(h.NodeSize));
  // Also keeps the node size at 12 or more, so the remainder taken below never divides by zero.
  if (h.NodeSize < h.KeySize + kNodeOverhead) return fail("node size below key size + 12");
  if (h.LastDataLocation < 0 || h.LastKeyLocation < 0 || h.TreeTop < 0) return fail("negative position");
  if (h.NumberOfKeys > 0) {
    if (h.TreeTop < h.HeaderLength) return fail("tree top " + std::to_string(h.TreeTop));
    // With header length 50 and node size 22 the root may lie at 50, 72, 94 and so on; 60 is
    // refused.
    if ((h.TreeTop - h.HeaderLength) % h.NodeSize != 0) return fail("tree top not on a node");
    if (h.LastDataLocation < h.HeaderLength) return fail("last data location " + std::to_string(h.LastDataLocation));
    // Computed in 64 bits, since key count times node size can exceed 32 bits.
    int64_t nodesEnd = h.HeaderLength + static_cast<int64_t>(h.NumberOfKeys) * h.NodeSize;
    if (nodesEnd > kMaxFilePosition) return fail("too many keys");
  }
  for (const auto& s : h.Segments) {
    if (s.Position == 0) continue;
    if (s.Position > h.KeySize) return fail("key segment beyond the key");
  }
  // The folding counts are checked for these two modes only; Plain and None headers may carry any
  // values there.
  if (h.KeyMode == tKeyMode::Folded || h.KeyMode == tKeyMode::Checked) {
    if (h.FoldedLength > h.TextLength) return fail("folded length beyond the key");
    if (h.CheckCharacters > h.FoldedLength) return fail("check characters beyond the folded length");
    if (h.KeyMode == tKeyMode::Folded && h.CheckCharacters == 0) return fail("folded key without check characters");
    if (h.KeyMode == tKeyMode::Checked && h.TextLength < 3) return fail("checked key shorter than 3");
  }
  return true;
}
