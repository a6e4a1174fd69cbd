// Small packings of the transaction database's record fields and today's
// date as a number: the one-byte form of the two key numbers, 3-byte
// integers, 12 characters packed into 9 bytes of six-bit codes.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "core/fieldcodecs.h"

// KeyByte12 := b and 31, KeyByte13 := b shr 5, then the suffix texts are
// made from the two numbers (ClearKeySuffix).
void KeySuffixFromByte(uint8_t b, tKeySuffix& suffix);
// KeyByte13 shl 5 or (KeyByte12 and 31) when KeyByte13 is below 8;
// otherwise 0.
uint8_t KeySuffixToByte(const tKeySuffix& suffix);

// The low 24 bits of `value`, little-endian, into 3 bytes.
void Put3ByteInteger(void* destination, int64_t value);
// The 24-bit little-endian number; with `isSigned` and bit 7 of the third
// byte set the result is negative (the top byte taken as 0xFF).
int32_t Get3ByteInteger(const void* bytes3, bool isSigned);

// Characters 1-4, 5-8 and 9-12 (blank padded) into bytes 0-2, 3-5 and 6-8.
void PackText12(std::string_view text, void* destination9);
// Bytes 0-2, 3-5 and 6-8 into 12 characters; letters in lower case when
// `lowerCase`.
std::string UnpackText12(const void* bytes9, bool lowerCase);
// UnpackText12 with the lower-case flag taken from bit 3 of byte 7.
std::string UnpackText12Flagged(const void* bytes9);

// Today by the suite's clock as year x 10000 + month x 100 + day.
int32_t TodayNumber();
