// Stored keys of the indexed data files. The file definition says how a key
// text becomes the stored key that the tree compares:
//   none     the text unchanged;
//   plain    the old 10-character policy keys, already built reversed with
//            two small numbers in bit 7 by the caller;
//   folded   B check characters (byte sums of B runs of the front), the
//            first A - B characters, then the rest; characters A - B + 1
//            to A of the text are not kept;
//   checked  as folded with three weighted check characters;
// and in the folded and checked modes each key segment (a count letter or
// one or two digits) is compressed to one byte.
// Texts are padded or cut to the header's text length before encoding, and
// every copy stays inside its text, whatever the header holds.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "files/idxformat.h"

std::string EncodeKey(const std::string& keyText, const tIndexHeader& header);
std::string DecodeKey(const std::string& storedKey, const tIndexHeader& header);
// The same over the caller's string (its room kept); it is not the other
// argument.
void EncodeKey(const std::string& keyText, const tIndexHeader& header, std::string& storedKey);
// The same from `size` characters at `keyText` (not in `storedKey`).
void EncodeKey(const char* keyText, size_t size, const tIndexHeader& header, std::string& storedKey);
// The same, the stored key then cut or padded with `fill` to `width`
// characters (the stored key and its resize(width, fill) in one).
void EncodeKey(const char* keyText, size_t size, const tIndexHeader& header, std::string& storedKey, size_t width,
               char fill);
void DecodeKey(const std::string& storedKey, const tIndexHeader& header, std::string& keyText);

std::string EncodeKeyPlain(const std::string& keyText, const tIndexHeader& header);
std::string EncodeKeyFolded(const std::string& keyText, const tIndexHeader& header);
std::string EncodeKeyChecked(const std::string& keyText, const tIndexHeader& header);
std::string DecodeKeyPlain(const std::string& storedKey, const tIndexHeader& header);
// Decodes folded and checked keys (the check characters are dropped, not
// verified).
std::string DecodeKeyFolded(const std::string& storedKey, const tIndexHeader& header);

// A run of characters of a text taken from another text: `Count` of them
// from place `From` on, put at `At` on.
struct tTextRun {
  uint16_t At = 0;
  uint16_t From = 0;
  uint16_t Count = 0;
};
// The runs of a text whose characters came from the places `source` gives
// (-1: none; `size` of them): places taken one after another make one run.
std::vector<tTextRun> TextRunsOf(const int16_t* source, size_t size);

// DecodeKey(storedKey, header, keyText), the same text, for the keys of
// a run: the decode of a folded or checked key moves the key's bytes to
// places that depend on the key layout, the key's length and the bytes at
// its segments alone, so the first key of each such shape is decoded and
// the places kept; the keys after it of the same shape take their bytes
// from there. Other key modes, keys longer than 117 bytes and segments
// wider than three are decoded as they come.
class tKeyDecodeShapes {
 public:
  void Decode(const std::string& storedKey, const tIndexHeader& header, std::string& keyText);

 private:
  struct tShape {
    // The key's length, the folding and check counts and the key's bytes
    // at its five segments (0 past its end), one byte each.
    uint64_t Tag = 0;
    std::array<tKeySegment, 5> Segments{};
    std::string Chars;           // the text decoded (the characters the decode made)
    std::vector<tTextRun> Runs;  // the runs of the text taken from the stored key
    bool SameAs(uint64_t tag, const std::array<tKeySegment, 5>& segments) const {
      if (Tag != tag) return false;
      for (size_t k = 0; k < 5; ++k)
        if (Segments[k].Kind != segments[k].Kind || Segments[k].Width != segments[k].Width ||
            Segments[k].Position != segments[k].Position)
          return false;
      return true;
    }
  };
  size_t last_ = 0;  // the shape that served last
  std::vector<tShape> shapes_;
};
