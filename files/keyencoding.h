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
#include <string>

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
