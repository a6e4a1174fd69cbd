// Moving values between fixed-length record images and working variables:
// fixed text fields, optional fields (a field a record version may lack),
// flag groups, small letter codes, base-62 digits and the two small numbers
// kept in bit 7 of old 10-character policy keys. The six-bit text packing
// is in core/sixbit.h.
//
// A field is given by a pointer to its first byte in the record image, or
// nullptr when the record's layout has no such field: "get" routines then
// give their default and "put" routines do nothing. FieldAt turns a 1-based
// layout position into such a pointer with a bounds check.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/sixbit.h"
#include "core/valueoptions.h"

// Pointer to `width` bytes at 1-based `position` of the image; nullptr when
// the position is 0 or the field does not lie wholly inside the image.
void* FieldAt(std::string& image, int position, size_t width);
const void* FieldAt(const std::string& image, int position, size_t width);
void* FieldAt(void* data, size_t size, int position, size_t width);
const void* FieldAt(const void* data, size_t size, int position, size_t width);

// ---- Fixed fields ---------------------------------------------------------
std::string FieldToString(const void* bytes, size_t n);
// Characters 1..n of text into the field, no padding; positions beyond a
// shorter text get blanks.
void StringToField(const std::string& text, void* field, uint16_t n);
// Copies count characters from source position to destination position
// (both 1-based). Only characters the source has are copied; the
// destination grows with blanks when needed.
void MoveChars(const std::string& source, std::string& destination, uint16_t sourcePos, uint16_t count,
               uint16_t destinationPos);
void MoveChars(const void* source, void* destination, uint16_t sourcePos, uint16_t count, uint16_t destinationPos);
void UpperCaseBytes(void* bytes, uint8_t n);  // "a" .. "z" only
void LowerCaseCopy(const void* source, void* destination, uint8_t n);
void DefaultIfBlank(char& cell, char defaultChar);
char ChooseChar(int flag, char first, char second);
// Fill, then the trimmed text left-aligned, cut to the width.
void PutFieldTrimmed(void* field, uint8_t width, const std::string& text, char fill);
// "0" (zeroFill) or blank fill, then the text cut to the width, right-aligned
// when alignment is 4, else left-aligned.
void PutFieldAligned(void* field, const std::string& text, uint8_t width, bool zeroFill, uint8_t alignment);
void PutFieldPadded(void* field, const std::string& text, uint8_t width, uint8_t alignment);
inline constexpr uint8_t kAlignRight = 4;
// "D.13g" -> the 4 bytes "D13g" (blank padded).
std::string VersionWithoutDot(const std::string& version);

// ---- Optional fields ------------------------------------------------------
using tFlagGroup = std::array<uint8_t, 10>;
using tChangeStampBlock = std::array<uint8_t, 27>;
using tCode11 = std::array<uint8_t, 11>;

uint8_t GetFieldByte(const void* field, uint8_t defaultValue);
void PutFieldByte(void* field, uint8_t value);
std::string GetFieldText(const void* field, size_t n);  // empty when missing
void PutFieldText(void* field, const std::string& text, size_t n);  // blank padded
// Size code 0 an unsigned byte, 1 and 3 a signed 32-bit integer, 2 an
// unsigned 16-bit integer (little-endian); 0 for other codes and when missing.
int64_t GetFieldNumber(const void* field, int sizeCode);
// Size code 0 a byte, 1 and 3 32 bits, 2 16 bits; other codes store
// nothing. A value that does not fit the size (a byte takes -128..255, 16
// bits -32768..65535, 32 bits the signed or unsigned 32-bit range) is not
// stored and gives false; a missing field gives true.
bool PutFieldNumber(void* field, int64_t value, int sizeCode);
void GetFlagsField(const void* field, tFlagGroup& group);
void PutFlagsField(void* field, const tFlagGroup& group);
void GetChangeStampField(const void* field, tChangeStampBlock& block);
void PutChangeStampField(void* field, const tChangeStampBlock& block);
// Bytes below 32 become blanks both ways; all blanks when missing.
void GetCode11Field(const void* field, tCode11& code);
void PutCode11Field(void* field, const tCode11& code);

// ---- Flag group text (12 characters) ---------------------------------------
// Reads the text into the group. Returns false when characters 1-2 or 3-4
// are not a number (that number is read as 0; the rest is still read).
bool GetFlagsText(std::string_view text, tFlagGroup& group);
// Writes the 12 characters ("0512NNNNNCAU") into field12. A number above
// 99 does not fit its two digits: it is written "**" and gives false.
bool PutFlagsText(void* field12, const tFlagGroup& group);
std::string FlagsText(const tFlagGroup& group);

// ---- Letter and digit codes ------------------------------------------------
char Base62Digit(int value);         // 0-61; "*" otherwise
uint8_t Base62Value(char c);         // 62 for other characters
char CountToLetter(int count);       // 0 "0", 1-16 "J".."Y", "*" otherwise
uint8_t LetterToCount(char c);       // blank 0, digits, "J".."Z" 1-17, 255 otherwise
char IFLTLetter(uint8_t code);       // I F L T by the low 7 bits, "?" otherwise
char DABLetter(uint8_t code);        // D A B, "?" otherwise
uint8_t FourWayCodeValue(char c);    // blank "0" "N" 0; "2" "B" 2; "3" "C" 3; else 1
char FourWayCodeLetter(uint8_t v);   // digits or A B C by ValueOptions
std::string NumberToLetters(uint16_t v);
uint8_t MinByte(int a, int b);

// ---- Key flags of old 10-character policy keys -----------------------------
// The key-suffix record: three forms of the two key numbers (up to 3
// characters each) and the numbers themselves.
struct tKeySuffix {
  std::string Form1;      // "   " or the compacted suffix number
  std::string Form2;      // "000"-style
  std::string Form3;      // "000"-style
  uint8_t KeyByte12 = 0;  // the 5-bit number (policy sequence)
  uint8_t KeyByte13 = 0;  // the 3-bit number (insured number)
  bool operator==(const tKeySuffix&) const = default;
};
// The 14-byte stored image: each form as a length byte and 3 characters,
// then the two numbers.
inline constexpr size_t kKeySuffixBytes = 14;
void KeySuffixToBytes(const tKeySuffix& suffix, void* bytes14);
void KeySuffixFromBytes(const void* bytes14, tKeySuffix& suffix);

// Takes the numbers out of bit 7 of characters 10..6 and 5..3 into `suffix`
// (then FormatKeySuffix with compaction) and returns the key with those
// bits cleared.
std::string UnpackKeyFlags(const std::string& key, tKeySuffix& suffix);
// Pads the key to 10 (left with reverseFirst, which also reverses
// characters 1-10), marks the numbers in bit 7, reverses again with
// reverseAfter.
std::string PackKeyFlags(const std::string& key, const tKeySuffix& suffix, bool reverseFirst, bool reverseAfter);
std::string RepackKeyFlags(const std::string& key, bool reverseFirst, bool reverseAfter);
// PackKeyFlags in place on a key buffer already at its full length.
void PackKeyFlagsReversed(std::string& keyBuffer, const tKeySuffix& suffix, bool reverseFirst, bool reverseAfter);
void FormatKeySuffix(tKeySuffix& suffix, bool compaction);
void ClearKeySuffix(tKeySuffix& suffix);  // FormatKeySuffix without compaction
void CompactSuffixNumber(std::string& text3);
