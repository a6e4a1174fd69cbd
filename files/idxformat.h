// Indexed data files: the file definition (header) at the start of every
// data file and ".idx" key file, its working form, and the rules that read
// and write it.
//
// On disk (little-endian; 50 bytes in current files, 32 in old ones):
//    0  4  number of keys              24  2  file type ("CF", "PO" ...)
//    4  4  binary tree top (root)      26  1  size of file definition
//    8  2  number deleted              27  1  old-header marker
//   10  1  key size (bits 0-4) and     28  4  version ("015a")
//          a second count (bits 5-7)   32  1  folded length A (bits 0-4),
//   11  1  bit 7: append flag                 check characters B (bits 5-7)
//   12  4  last data location          33  1  node overhead (0 = 12)
//   16  4  last key location           34  5  key segments
//   20  4  ".IDX" or four blanks       39  2  record size (0 or 0x2020 = none)
//                                      41  2  reserved
//                                      43  1  key mode (1 plain, 2 folded,
//                                             3 checked, 0 derive)
//                                      44  6  reserved
// A key node is the stored key, then the data position, the left link and
// the right link (32 bits each); node n lies at header length + n x node
// size in the file that holds the nodes.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/bytecodec.h"  // the numbers of the headers and nodes

// Key modes of the working header (header byte 43 numbers them 1, 2, 3, 0).
enum class tKeyMode : uint8_t { Plain = 0, Folded = 1, Checked = 2, None = 3 };

struct tKeySegment {
  uint8_t Kind = 0;      // 0-3
  uint8_t Width = 1;     // 1 or 2 characters of the key text
  uint8_t Position = 0;  // 1-based position in the stored key; 0 = no segment
};

inline constexpr int kIndexHeaderSize = 50;
inline constexpr int kOldHeaderSize = 32;
inline constexpr int kNodeOverhead = 12;   // data position, left link, right link
inline constexpr int kMaxNodeSize = 100;
inline constexpr int kMaxKeySize = 31;
inline constexpr int kChangeStampSize = 27;
inline constexpr uint16_t kRecordSizeBlanks = 0x2020;  // two blanks: size not recorded
inline constexpr int64_t kMaxFilePosition = 0x7FFFFFFF;  // positions are signed 32-bit

// The working header: the on-disk image followed by its unpacked fields.
struct tIndexHeader {
  std::array<uint8_t, kIndexHeaderSize> Image{};
  int32_t NumberOfKeys = 0;
  int32_t TreeTop = 0;
  int16_t NumberDeleted = 0;
  uint8_t KeySize = 0;
  uint16_t NodeSize = 0;  // key size + node overhead
  uint8_t AppendFlag = 0;
  tKeyMode KeyMode = tKeyMode::None;
  int32_t LastDataLocation = 0;
  int32_t LastKeyLocation = 0;
  std::string KeyFileMarker = "    ";
  bool ExternalKeyFile = false;
  std::string FileType = "  ";
  uint8_t HeaderLength = 0;
  std::string Version = "    ";
  uint8_t KeySizeLessCount = 0;
  uint8_t Count = 0;            // bits 5-7 of byte 10
  uint8_t FoldedLength = 0;     // A
  uint8_t CheckCharacters = 0;  // B
  uint8_t NodeOverhead = kNodeOverhead;
  uint8_t TextLength = 0;  // key size + one per two-character segment
  std::array<tKeySegment, 5> Segments{};
  uint16_t RecordLength = 0;
  uint16_t Reserved = 0;
};

// Resolves the header length from bytes 26 and 27 of the image: "0" with
// "0" or above after it is an old 32-byte header; 0 is 50 (and the byte
// becomes "2"); otherwise the byte itself. A file shorter than that
// (fileSize >= 0) is read with 32. Sets and returns header.HeaderLength.
uint8_t HeaderLength(tIndexHeader& header, int64_t fileSize = -1);

// Unpacks the image into the fields (header length resolved as above; the
// bytes past an old header read as zero).
void UnpackHeader(tIndexHeader& header, int64_t fileSize = -1);

// Packs the fields back into the first header-length bytes of the image.
void PackHeader(tIndexHeader& header);

// A cleared header of the current form: 50 bytes, byte 26 "2".
tIndexHeader ClearedHeader();

// Checks what can be checked from the header alone: header length, key
// size, the second count, node size, key segments, folding counts and the
// positions. Files failing it are refused on open.
bool HeaderIsValid(const tIndexHeader& header, std::string* reason = nullptr);

// True when the record size field holds a length (neither 0 nor two blanks).
inline bool RecordLengthRecorded(uint16_t recordLength) {
  return recordLength != 0 && recordLength != kRecordSizeBlanks;
}
// The record length to read and write: 0 when not recorded.
inline uint16_t EffectiveRecordLength(const tIndexHeader& header) {
  return RecordLengthRecorded(header.RecordLength) ? header.RecordLength : 0;
}

uint8_t KeyModeByte(tKeyMode mode);  // byte 43: plain 1, folded 2, checked 3, none 0
uint8_t SegmentByte(const tKeySegment& segment);
tKeySegment SegmentFromByte(uint8_t b);
uint8_t TextLengthOf(const tIndexHeader& header);

// Versions are compared as four unsigned bytes ("014z" < "015a").
int CompareVersions(const std::string& a, const std::string& b);

