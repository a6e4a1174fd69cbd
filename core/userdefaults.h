// The user defaults file: per user one small binary file of personal
// settings shared by all programs, DefaultDirectory + "Default." + user code
// (in the current directory when neither that file nor the folder exists).
// A sequence of records without a header, every record 100 bytes:
//
//    0  1   record length, this byte included (100)
//    1  8   program code of the writing program, blank padded
//    9  1   record type: 0 font, 1 options
//   font record:    10 character set, 11 pitch (0 default, 1 variable,
//                   2 fixed), 12-15 colour (32-bit little-endian), 16 style
//                   bits (1 bold, 2 italic, 4 underline, 8 strike-out),
//                   17 size in points, 18 name (length byte and up to 81
//                   characters)
//   option record:  10 the program's option byte
//
// Records are found by the running program's code, so programs never touch
// each other's settings.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "platform/ui.h"

inline constexpr int kUserDefaultRecordLength = 100;

enum : uint8_t { kPitchDefault = 0, kPitchVariable = 1, kPitchFixed = 2 };
enum : uint8_t { kStyleBold = 1, kStyleItalic = 2, kStyleUnderline = 4, kStyleStrikeOut = 8 };

// A form's font as the defaults file stores it.
struct tUserFont {
  uint8_t Charset = 1;  // the default character set
  uint8_t Pitch = kPitchDefault;
  int32_t Color = 0;    // 0x00BBGGRR; negative values are system colours
  uint8_t Style = 0;
  int Size = 10;        // points
  std::string Name = "Courier";
};
platform::FontSpec ToFontSpec(const tUserFont& font);
// Name, size, style and pitch from the dialog's font; the rest stays.
void FromFontSpec(const platform::FontSpec& shown, tUserFont& font);

class tUserDefaultClass {
 public:
  std::array<uint8_t, kUserDefaultRecordLength> FontBuffer{};
  std::array<uint8_t, kUserDefaultRecordLength> OptionBuffer{};
  tUserFont StoredFont;

  // Binds the file name; true when the file exists.
  bool AssignFile();
  const std::string& FileName() const { return fileName_; }
  // Gives `formFont` the user's font for this program: a form font under 8
  // points becomes 10-point Courier first, the pitch becomes fixed, then a
  // stored font record replaces it.
  void LoadFont(tUserFont& formFont);
  // Stores StoredFont as this program's font record (overwritten in place
  // when there is one, appended otherwise). Nothing when the file cannot be
  // opened for writing.
  void SaveFont();
  // The option buffer from this program's option record (zeros when none).
  void LoadOption();
  uint8_t Option() const { return OptionBuffer[10]; }
  void SaveOption(uint8_t option);

 private:
  bool OpenForReading();
  bool OpenForWriting();
  void CloseFile();
  bool ReadRecord(std::array<uint8_t, kUserDefaultRecordLength>& buffer);
  bool IsProgramRecord(const std::array<uint8_t, kUserDefaultRecordLength>& buffer, uint8_t type) const;
  // Reads records until `buffer` holds this program's record of `type` or
  // the file ends; a record length outside 10..100 ends the search unfound.
  void FindRecord(std::array<uint8_t, kUserDefaultRecordLength>& buffer, uint8_t type);
  bool SeekRecord(int64_t offset);
  // Overwrites the found record or appends one.
  void WriteRecord(bool found, const std::array<uint8_t, kUserDefaultRecordLength>& record);

  std::string fileName_;
  platform::tFile file_;
  int64_t position_ = 0;  // where the next read or write starts
  int64_t bytesRead_ = 0;
  int64_t recordStart_ = -1;  // offset of the record last read
  bool damaged_ = false;
};

extern tUserDefaultClass UserDefaults;

// Opens the font dialog on `font`; afterwards (confirmed or not) `font` and
// the stored font take the dialog's font, which is saved for this program.
void SelectUserFont(tUserFont& font);
