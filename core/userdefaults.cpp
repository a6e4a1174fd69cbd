/*
 * Keeps a user's font and option byte in a small record file and finds them again by program code
 * and record type. Loading and saving both open the file, walk the records from the start with
 * FindRecord, then ask IsProgramRecord whether the walk ended on a match. The methods share the
 * position, byte count and last record offset of that walk, so opening resets them. A save
 * overwrites at the found offset or appends, then closes the file.
 */
#include "core/userdefaults.h"

#include <algorithm>

#include "core/globals.h"
#include "platform/paths.h"

tUserDefaultClass UserDefaults;

namespace {

// Text without leading and trailing blanks and control characters.
std::string TrimControls(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && static_cast<unsigned char>(s[a]) <= 32) ++a;
  while (b > a && static_cast<unsigned char>(s[b - 1]) <= 32) --b;
  return s.substr(a, b - a);
}

std::string ProgramCode8() {
  std::string code = ProgramInfo.ProgramCode.substr(0, std::min<size_t>(8, ProgramInfo.ProgramCode.size()));
  // Pads to exactly 8 characters, as the record field needs: "ABC" gets five blanks.
  code.append(8 - code.size(), ' ');
  return code;
}

}  // namespace

platform::FontSpec ToFontSpec(const tUserFont& font) {
  platform::FontSpec shown;
  shown.name = font.Name;
  shown.size = font.Size;
  shown.bold = font.Style & kStyleBold;
  shown.italic = font.Style & kStyleItalic;
  shown.underline = font.Style & kStyleUnderline;
  shown.strikeOut = font.Style & kStyleStrikeOut;
  shown.fixedPitch = font.Pitch == kPitchFixed;
  return shown;
}

void FromFontSpec(const platform::FontSpec& shown, tUserFont& font) {
  font.Name = shown.name;
  font.Size = shown.size;
  font.Style = static_cast<uint8_t>((shown.bold ? kStyleBold : 0) | (shown.italic ? kStyleItalic : 0) |
                                    (shown.underline ? kStyleUnderline : 0) | (shown.strikeOut ? kStyleStrikeOut : 0));
  // FontSpec knows just fixed or not fixed. A default pitch (0) therefore survives a proportional
  // font, while a fixed pitch (2) turns into variable (1).
  if (shown.fixedPitch)
    font.Pitch = kPitchFixed;
  else if (font.Pitch == kPitchFixed)
    font.Pitch = kPitchVariable;
}

bool tUserDefaultClass::AssignFile() {
  std::string user = UserCode.substr(0, std::min<size_t>(3, UserCode.size()));
  std::string name = DefaultDirectory + "Default." + user;
  std::string path = platform::FindExisting(name);
  if (!platform::FileExists(path)) {
    // Trailing separators go before the folder is tested. The current directory is taken only when
    // the folder is missing or unnamed; an existing folder without the file keeps the path found
    // above.
    std::string folder = DefaultDirectory;
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (folder.empty() || !platform::DirectoryExists(folder)) path = platform::FindExisting("Default." + user);
  }
  fileName_ = path;
  return platform::FileExists(path);
}

bool tUserDefaultClass::OpenForReading() {
  CloseFile();
  if (!AssignFile()) return false;
  file_.Open(fileName_, platform::tOpenMode::ReadOnly);
  position_ = 0;
  // With no bytes read yet, IsProgramRecord rejects whatever the buffer was filled with, so
  // FindRecord starts by reading.
  bytesRead_ = 0;
  recordStart_ = -1;
  damaged_ = false;
  return file_.IsOpen();
}

bool tUserDefaultClass::OpenForWriting() {
  CloseFile();
  bool exists = AssignFile();
  // An existing file is opened for reading as well, because FindRecord has to walk it before
  // anything is written.
  file_.Open(fileName_, exists ? platform::tOpenMode::ReadWrite : platform::tOpenMode::CreateInPlace);
  position_ = 0;
  bytesRead_ = 0;
  recordStart_ = -1;
  damaged_ = false;
  return file_.IsOpen();
}

void tUserDefaultClass::CloseFile() {
  file_.Close();
}

bool tUserDefaultClass::SeekRecord(int64_t offset) {
  if (!file_.IsOpen() || offset < 0) return false;
  position_ = offset;
  return true;
}

bool tUserDefaultClass::ReadRecord(std::array<uint8_t, kUserDefaultRecordLength>& buffer) {
  const int64_t start = position_;
  uint8_t first = 0;
  size_t got = 0;
  // The length byte is read alone first, as it tells how much to fetch; when no byte comes back
  // the walk ends.
  if (!file_.ReadAt(start, &first, 1, got).Ok() || got == 0) return false;
  const int length = first;
  position_ = start + 1;
  ++bytesRead_;
  // Ten bytes are the least that hold length, code and type (1 + 8 + 1), and 100 is what the
  // buffer takes.
  if (length < 10 || length > kUserDefaultRecordLength) {
    damaged_ = true;  // no usable record follows; the search ends here
    return false;
  }
  got = 0;
  file_.ReadAt(start, buffer.data(), static_cast<size_t>(length), got);
  position_ = start + static_cast<int64_t>(got);
  bytesRead_ += static_cast<int64_t>(got);
  if (got != static_cast<size_t>(length)) return false;  // a cut-off record at the end
  recordStart_ = start;
  return true;
}

bool tUserDefaultClass::IsProgramRecord(const std::array<uint8_t, kUserDefaultRecordLength>& buffer,
                                        uint8_t type) const {
  if (bytesRead_ == 0 || damaged_ || recordStart_ < 0) return false;
  std::string code(reinterpret_cast<const char*>(buffer.data() + 1), 8);
  // The code is stored blank padded, so both sides are trimmed before comparing; the type byte
  // separates this program's font record from its option record.
  return TrimControls(code) == TrimControls(ProgramInfo.ProgramCode) && buffer[9] == type;
}

void tUserDefaultClass::FindRecord(std::array<uint8_t, kUserDefaultRecordLength>& buffer, uint8_t type) {
  if (!file_.IsOpen()) return;
  // The test runs before each read, so a match ends the loop with recordStart_ still at that
  // record, where WriteRecord overwrites it.
  while (!IsProgramRecord(buffer, type)) {
    if (!ReadRecord(buffer)) break;
  }
}

void tUserDefaultClass::WriteRecord(bool found, const std::array<uint8_t, kUserDefaultRecordLength>& record) {
  if (found)
    SeekRecord(recordStart_);
  else
    position_ = std::max<int64_t>(file_.Size(), 0);
  bool ok = file_.WriteAt(position_, record.data(), record.size()).Ok();
  if (!file_.Close().Ok()) ok = false;
  if (!ok)
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              ProgramCode8() + ":ERROR writing [" + fileName_ + "]");
}

void tUserDefaultClass::LoadFont(tUserFont& formFont) {
  if (formFont.Size < 8) {
    formFont.Size = 10;
    formFont.Name = "Courier";
  }
  StoredFont = formFont;
  StoredFont.Pitch = kPitchFixed;
  if (OpenForReading()) {
    FontBuffer.fill(' ');
    FindRecord(FontBuffer, 0);
    if (IsProgramRecord(FontBuffer, 0)) {
      const auto& b = FontBuffer;
      StoredFont.Charset = b[10];
      StoredFont.Pitch = b[11];
      // Assembled unsigned, low byte first, so the top byte may set the sign: 05 00 00 80 gives
      // 0x80000005, a negative system colour.
      StoredFont.Color = static_cast<int32_t>(static_cast<uint32_t>(b[12]) | (static_cast<uint32_t>(b[13]) << 8) |
                                              (static_cast<uint32_t>(b[14]) << 16) |
                                              (static_cast<uint32_t>(b[15]) << 24));
      StoredFont.Style = b[16];
      StoredFont.Size = b[17];
      // Offset 19 plus 81 characters ends exactly at 100, so a larger length byte cannot read past
      // the record.
      size_t len = std::min<size_t>(b[18], 81);
      StoredFont.Name.assign(reinterpret_cast<const char*>(b.data() + 19), len);
    }
  }
  formFont = StoredFont;
  CloseFile();
}

void tUserDefaultClass::SaveFont() {
  if (!OpenForWriting()) return;
  FontBuffer.fill(' ');
  FindRecord(FontBuffer, 0);
  bool found = IsProgramRecord(FontBuffer, 0);
  std::array<uint8_t, kUserDefaultRecordLength> r;
  r.fill(' ');
  r[0] = kUserDefaultRecordLength;
  std::string code = ProgramCode8();
  std::copy(code.begin(), code.end(), r.begin() + 1);
  r[9] = 0;
  r[10] = StoredFont.Charset;
  r[11] = StoredFont.Pitch;
  uint32_t color = static_cast<uint32_t>(StoredFont.Color);
  for (int i = 0; i < 4; ++i) r[12 + i] = static_cast<uint8_t>(color >> (8 * i));
  r[16] = StoredFont.Style;
  r[17] = static_cast<uint8_t>(std::clamp(StoredFont.Size, 0, 255));
  size_t len = std::min<size_t>(StoredFont.Name.size(), 81);
  r[18] = static_cast<uint8_t>(len);
  std::copy(StoredFont.Name.begin(), StoredFont.Name.begin() + static_cast<long>(len), r.begin() + 19);
  FontBuffer = r;
  WriteRecord(found, r);
}

void tUserDefaultClass::LoadOption() {
  OptionBuffer.fill(0);
  if (OpenForReading()) {
    FindRecord(OptionBuffer, 1);
    // A failed search can leave another record in the buffer; clearing it makes Option() return 0.
    if (!IsProgramRecord(OptionBuffer, 1)) OptionBuffer.fill(0);
  }
  CloseFile();
}

void tUserDefaultClass::SaveOption(uint8_t option) {
  if (!OpenForWriting()) return;
  // A separate buffer takes the search, so OptionBuffer changes only once the new record is
  // complete.
  std::array<uint8_t, kUserDefaultRecordLength> search;
  search.fill(0);
  FindRecord(search, 1);
  bool found = IsProgramRecord(search, 1);
  std::array<uint8_t, kUserDefaultRecordLength> r;
  r.fill(0);
  r[0] = kUserDefaultRecordLength;
  std::string code = ProgramCode8();
  std::copy(code.begin(), code.end(), r.begin() + 1);
  r[9] = 1;
  r[10] = option;
  OptionBuffer = r;
  WriteRecord(found, r);
}

void SelectUserFont(tUserFont& font) {
  platform::FontSpec shown = ToFontSpec(font);
  platform::ui().FontDialog("Font", shown);
  FromFontSpec(shown, font);
  // SaveFont writes StoredFont, so it has to be set first.
  UserDefaults.StoredFont = font;
  UserDefaults.SaveFont();
}
