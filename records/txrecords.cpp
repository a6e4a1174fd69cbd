#include "records/txrecords.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "core/dates.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/soafile.h"

tTXOptions TXOptions;

void LoadTXOptionsFromCF() {
  TXOptions.FourWayCodesAsDigits = CF.Calc.FourWayCodesAsDigits();
  TXOptions.CleanNames = CF.Calc.CleanNames();
}

namespace {
// The kinds by their type letters, in the order of the kinds.
constexpr char kTXTypeLetters[] = {'A', 'B', 'C', 'D', 'E', 'I'};
}  // namespace

tTXRecordKind TXRecordKindOfByte(uint8_t firstByte) {
  const uint8_t low = firstByte & 15;
  for (uint8_t k = 0; k < sizeof kTXTypeLetters; ++k)
    if ((kTXTypeLetters[k] & 15) == low) return static_cast<tTXRecordKind>(k);
  return tTXRecordKind::None;
}

char TXTypeLetterOf(tTXRecordKind kind) {
  const auto k = static_cast<size_t>(kind);
  return k < sizeof kTXTypeLetters ? kTXTypeLetters[k] : '\0';
}

namespace {

std::string Fit(const std::string& text, size_t n, char fill = ' ') {
  std::string t = text.substr(0, std::min(text.size(), n));
  t.resize(n, fill);
  return t;
}

std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Trim(const std::string& s) {
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  return TrimRight(s.substr(b));
}

[[noreturn]] void RangeError(const char* record, const char* field, int64_t value) {
  throw tTXRangeError(std::string(record) + " " + field + " " + std::to_string(value) + " does not fit its field");
}

}  // namespace

// ---- Layout counter ------------------------------------------------------------

tTXRef tTXLayoutCounter::Next(uint16_t width) {
  const int32_t position = counter_;
  if (position < 1 || position + width - 1 > kTXMaxLayoutPosition || width == 0)
    throw tTXRangeError("field position " + std::to_string(position) + " outside 1-255");
  counter_ += width;
  return static_cast<tTXRef>(position);
}

void tTXLayoutCounter::StepBack(uint16_t n) { counter_ -= n; }

tTXRef tTXLayoutCounter::At(uint16_t position, uint16_t width) {
  counter_ = position;
  return Next(width);
}

// ---- Field forms ----------------------------------------------------------------

const uint8_t* tTXClass::At(tTXRef ref, size_t width) const {
  if (ref == 0 || ref - 1 + width > Raw.size()) return nullptr;
  return reinterpret_cast<const uint8_t*>(Raw.data()) + (ref - 1);
}

uint8_t* tTXClass::At(tTXRef ref, size_t width) {
  if (ref == 0 || ref - 1 + width > Raw.size()) return nullptr;
  return reinterpret_cast<uint8_t*>(Raw.data()) + (ref - 1);
}

uint8_t tTXClass::GetByte(tTXRef ref, uint8_t defaultValue) const {
  const uint8_t* p = At(ref, 1);
  return p ? p[0] : defaultValue;
}

uint16_t tTXClass::GetU16(tTXRef ref) const {
  const uint8_t* p = At(ref, 2);
  return p ? static_cast<uint16_t>(p[0] | p[1] << 8) : 0;
}

int32_t tTXClass::GetI32(tTXRef ref) const {
  const uint8_t* p = At(ref, 4);
  if (!p) return 0;
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

int64_t tTXClass::GetI64(tTXRef ref) const {
  const uint8_t* p = At(ref, 8);
  if (!p) return 0;
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return static_cast<int64_t>(v);
}

int32_t tTXClass::Get24(tTXRef ref) const {
  const uint8_t* p = At(ref, 3);
  return p ? Get3ByteInteger(p, false) : 0;
}

std::string tTXClass::GetText(tTXRef ref, size_t n) const {
  const uint8_t* p = At(ref, n);
  return p ? std::string(reinterpret_cast<const char*>(p), n) : std::string();
}

int32_t tTXClass::GetDate3(tTXRef ref) const {
  const uint8_t* p = At(ref, 3);
  if (!p) return 0;
  if (p[0] == ' ' && p[1] == ' ' && p[2] == ' ') return 0;
  uint8_t four[4] = {p[0], p[1], p[2], 0};
  return PackedToDate(four);
}

void tTXClass::PutByte(tTXRef ref, int64_t value, const char* field) {
  uint8_t* p = At(ref, 1);
  if (!p) return;
  if (value < -128 || value > 255) RangeError("TX", field, value);
  p[0] = static_cast<uint8_t>(value);
}

void tTXClass::PutU16(tTXRef ref, int64_t value, const char* field) {
  uint8_t* p = At(ref, 2);
  if (!p) return;
  if (value < -32768 || value > 65535) RangeError("TX", field, value);
  const auto v = static_cast<uint16_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void tTXClass::PutI32(tTXRef ref, int64_t value, const char* field) {
  uint8_t* p = At(ref, 4);
  if (!p) return;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    RangeError("TX", field, value);
  const auto v = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void tTXClass::PutI64(tTXRef ref, int64_t value) {
  uint8_t* p = At(ref, 8);
  if (!p) return;
  const auto v = static_cast<uint64_t>(value);
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void tTXClass::Put24(tTXRef ref, int64_t value) {
  uint8_t* p = At(ref, 3);
  if (p) Put3ByteInteger(p, value);
}

void tTXClass::PutText(tTXRef ref, const std::string& text, size_t n) {
  uint8_t* p = At(ref, n);
  if (!p) return;
  const std::string t = Fit(text, n);
  std::memcpy(p, t.data(), n);
}

void tTXClass::PutRaw(tTXRef ref, const std::string& bytes, size_t n) {
  uint8_t* p = At(ref, n);
  if (!p) return;
  const std::string t = Fit(bytes, n, '\0');
  std::memcpy(p, t.data(), n);
}

void tTXClass::PutDate3(tTXRef ref, int32_t date) {
  uint8_t* p = At(ref, 3);
  if (!p) return;
  uint8_t four[4];
  DateToPacked(date, four);
  std::memcpy(p, four, 3);
}

// ---- X1 --------------------------------------------------------------------------

void tX1Class::SetLayout(uint16_t version) {
  if (version > kTXNewestVersion) {
    const std::string text = "The CF.TransactionFileVersion is currently defined through Version 4.  CF is coded as " +
                             std::to_string(version) + ".  Running as if Version 4";
    TraceObject.TraceLine(text);
    Log.WriteMessage(text);
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", text);
    version = kTXNewestVersion;
  }
  Version = version;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  if (version == 0) {
    Ref.ReportDate = c.Next(4);
    Ref.RunDate = c.Next(4);
    Ref.RunTime = c.Next(4);
    Ref.ProgramCode = c.Next(8);
    Ref.ProgramVersion = c.Next(4);
    Ref.UserCode = c.Next(3);
    Ref.Flags = c.Next(1);
    Ref.CFNumber1 = c.Next(4);
    Ref.CFNameText = c.Next(8);
    Ref.CFKey = c.Next(9);
    Ref.CFNumber2 = c.Next(4);
    c.Skip(2);  // 55-56 not used
    Ref.CFNumber3 = c.Next(4);
    Ref.Unused = c.Next(4);
    c.JumpTo(101);
  } else {
    Ref.FileVersion = c.Next(2);
    Ref.RecordLength = c.Next(2);
    Ref.ReportDate = c.Next(4);
    Ref.RunDate = c.Next(4);
    Ref.RunTime = c.Next(4);
    Ref.ProgramCode = c.Next(8);
    Ref.ProgramVersion = c.Next(4);
    Ref.Reserved = c.Next(4);
    Ref.CFNumber1 = c.Next(4);
    Ref.CFNumber2 = c.Next(4);
    Ref.CFNumber3 = c.Next(4);
    Ref.Number4 = c.Next(4);
    Ref.UserCode = c.Next(3);
    Ref.Flags = c.Next(1);
    Ref.CFNameText = c.Next(8);
    Ref.CFKey = c.Next(9);
    Ref.ProcessingOffice = c.Next(10);
    Ref.CFText8 = c.Next(8);
    c.JumpTo(version == 4 ? 245 : 201);
  }
  LayoutLength = c.Length();
  V.RecordLength = LayoutLength;
}

std::string tX1Class::ProgramVersionFromStored(const std::string& stored4) {
  std::string s = Fit(stored4, 4);
  if (s[1] > '9') return std::string{s[0], s[2], s[3], s[1]};
  return s;
}

std::string tX1Class::ProgramVersionToStored(const std::string& version) {
  std::string t = Trim(version);
  if (t.size() >= 2 && t[1] == '.') t = t.substr(0, 1) + t.substr(2, 3);
  return Fit(t, 4);
}

void tX1Class::Unpack() {
  const uint16_t length = GetU16(Ref.RecordLength);
  if (length != 0) V.RecordLength = length;
  V.ReportDate = GetI32(Ref.ReportDate);
  V.RunDate = GetI32(Ref.RunDate);
  V.RunTime = GetI32(Ref.RunTime);
  V.ProgramCode = GetText(Ref.ProgramCode, 8);
  V.ProgramVersion = ProgramVersionFromStored(GetText(Ref.ProgramVersion, 4));
  V.Reserved = GetText(Ref.Reserved, 4);
  V.CFNumber = {GetI32(Ref.CFNumber1), GetI32(Ref.CFNumber2), GetI32(Ref.CFNumber3)};
  V.Number4 = GetI32(Ref.Number4);
  V.UserCode = GetText(Ref.UserCode, 3);
  const uint8_t flags = GetByte(Ref.Flags);
  V.Flag1 = (flags >> 7) & 1;
  V.Flag2 = (flags >> 6) & 1;
  V.BusinessType = flags & 3;
  if (const uint8_t* p = At(Ref.CFNameText, 8)) V.CFNameText = UnpackText10(p);
  if (const uint8_t* p = At(Ref.CFKey, 9)) V.CFKey = UnpackText12(p, false);
  V.ProcessingOffice = GetText(Ref.ProcessingOffice, 10);
  V.CFText8 = GetText(Ref.CFText8, 8);
}

void tX1Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X1)), "type");
  PutU16(Ref.FileVersion, Version, "file version");
  PutU16(Ref.RecordLength, V.RecordLength, "record length");
  PutI32(Ref.ReportDate, V.ReportDate, "report date");
  PutI32(Ref.RunDate, V.RunDate, "run date");
  PutI32(Ref.RunTime, V.RunTime, "run time");
  PutText(Ref.ProgramCode, V.ProgramCode, 8);
  PutText(Ref.ProgramVersion, ProgramVersionToStored(V.ProgramVersion), 4);
  PutText(Ref.Reserved, V.Reserved, 4);
  PutI32(Ref.CFNumber1, V.CFNumber[0], "CF number 1");
  PutI32(Ref.CFNumber2, V.CFNumber[1], "CF number 2");
  PutI32(Ref.CFNumber3, V.CFNumber[2], "CF number 3");
  PutI32(Ref.Number4, V.Number4, "number 4");
  PutText(Ref.UserCode, V.UserCode, 3);
  if (V.BusinessType > 3) RangeError("X1", "business type", V.BusinessType);
  const uint8_t business = BusinessTypeCode(BusinessTypeLetter(V.BusinessType));
  PutByte(Ref.Flags, (V.Flag1 ? 0x80 : 0) | (V.Flag2 ? 0x40 : 0) | (business & 3), "flags");
  if (uint8_t* p = At(Ref.CFNameText, 8)) PackText10(V.CFNameText, p);
  if (uint8_t* p = At(Ref.CFKey, 9)) PackText12(V.CFKey, p);
  PutText(Ref.ProcessingOffice, V.ProcessingOffice, 10);
  PutText(Ref.CFText8, V.CFText8, 8);
}

namespace {

// Bytes of the CF record in hand, zero bytes read as blanks; blanks beyond
// the record.
std::string CFRecordText(size_t offset, size_t n) {
  std::string out(n, ' ');
  for (size_t i = 0; i < n; ++i)
    if (offset + i < CF.Record.size() && CF.Record[offset + i] != '\0') out[i] = CF.Record[offset + i];
  return out;
}

int64_t CFRecordInt32(size_t offset) {
  if (offset + 4 > CF.Record.size()) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(CF.Record[offset + i]);
  return static_cast<int32_t>(v);
}

}  // namespace

void tX1Class::ProcessData(int32_t reportDate) {
  ShowProcedureName("X1 ProcessData");
  V.ReportDate = reportDate;
  V.RunDate = ProgramInfo.RunYear * 10000 + ProgramInfo.RunMonth * 100 + ProgramInfo.RunDay;
  V.RunTime = ProgramInfo.RunHour * 10000 + ProgramInfo.RunMinute * 100 + ProgramInfo.RunSecond;
  V.ProgramCode = Fit(ProgramInfo.ProgramCode, 8);
  V.ProgramVersion = ProgramVersionToStored(ProgramInfo.Version);
  V.Reserved = "    ";
  V.UserCode = Fit(UserCode, 3);
  V.BusinessType = CF.Calc.BusinessType & 3;
  // Three configuration values, each from a pair of 32-bit fields taken as
  // second x 65536 + first in 32-bit arithmetic.
  static constexpr size_t kPairs[3][2] = {{2465, 2469}, {2473, 2477}, {2481, 2485}};
  for (int i = 0; i < 3; ++i) {
    const uint32_t v = static_cast<uint32_t>(CFRecordInt32(kPairs[i][1])) * 65536u +
                       static_cast<uint32_t>(CFRecordInt32(kPairs[i][0]));
    V.CFNumber[i] = static_cast<int32_t>(v);
  }
  V.CFText8 = CFRecordText(480, 8);
  V.CFNameText = Fit(Trim(V.CFText8), 8) + Fit(CompanySetUp.CedingCompanyCode, 2);
  V.ProcessingOffice = CFRecordText(715, 10);
  V.CFKey = Fit(CFKey.empty() ? CF.Calc.Key : CFKey, 12);
  V.Number4 = 0;
  V.Flag1 = V.Flag2 = 0;
}

// ---- X2 --------------------------------------------------------------------------

char tX2Class::ModeLetterOf(uint8_t bits) {
  switch (bits & 15) {
    case 0: return '0';
    case 1: return 'M';
    case 3: return 'Q';
    case 6: return 'S';
    default: return 'A';
  }
}

char tX2Class::OldTobaccoClass(uint8_t flags) {
  switch (flags & 200) {
    case 0: return 'A';
    case 8: return '0';
    case 64: return 'S';
    case 72: return '1';
    case 128: return 'N';
    case 136: return '2';
    case 192: return 'T';
    default: return 'C';  // 200
  }
}

uint8_t tX2Class::OldTobaccoBits(char c) {
  switch (c) {
    case '0': return 8;
    case 'S': return 64;
    case '1': return 72;
    case 'N': return 128;
    case '2': return 136;
    case 'T': return 192;
    case 'C': return 200;
    default: return 0;  // "A" and anything else
  }
}

void tX2Class::SetLayout(uint16_t version) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  KeyWidth = version == 0 ? 10 : 25;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Identifier = c.Next(4);
  Ref.PolicyKey = c.Next(KeyWidth);
  if (version == 0) {
    Ref.SuffixByte = c.Next(1);
    Ref.OldName = c.Next(32);
    Ref.Number1 = c.Next(2);
    Ref.Number2 = c.Next(4);
    Ref.Flags = c.Next(1);
    Ref.Byte1 = c.Next(1);
    Ref.Status = c.Next(1);
    Ref.OldNumbers34a = c.Next(6);
    Ref.Pair1 = c.Next(3);
    Ref.Pair2 = c.Next(3);
    Ref.Number5 = c.Next(4);
    Ref.Group = c.Next(10);
    Ref.Byte4 = c.Next(1);
    Ref.OldNumbers34b = c.Next(2);
    Ref.Byte5 = c.Next(1);
    Ref.Byte6 = c.Next(1);
    Ref.Byte7 = c.Next(1);
    Ref.Code1 = c.Next(1);
    Ref.PackedText = c.Next(10);
    c.StepBack(2);
    Ref.Fraction = c.Next(4);
  } else {
    if (version == 1)
      Ref.SuffixByte = c.Next(1);
    else
      Ref.SuffixTwo = c.Next(2);
    Ref.Name = c.Next(51);
    Ref.Number1 = c.Next(2);
    Ref.Number2 = c.Next(4);
    Ref.Byte1 = c.Next(1);
    Ref.Byte2 = c.Next(1);
    Ref.Status = c.Next(1);
    Ref.Flags = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.Numbers34 = c.Next(8);
    Ref.Pair1 = c.Next(3);
    Ref.Pair2 = c.Next(3);
    Ref.Number5 = c.Next(4);
    Ref.Group = c.Next(10);
    Ref.Byte3 = c.Next(1);
    Ref.Byte4 = c.Next(1);
    Ref.Byte5 = c.Next(1);
    Ref.Byte6 = c.Next(1);
    Ref.Byte7 = c.Next(1);
    Ref.Code1 = c.Next(1);
    Ref.PackedText = c.Next(10);
    Ref.TextA = c.Next(20);
    Ref.TextB = c.Next(20);
    Ref.Text10 = c.Next(10);
    Ref.Fraction = c.Next(4);
    if (version >= 4) {
      // Byte 8 takes the place of code 1; both codes follow the fraction.
      Ref.Byte8 = Ref.Code1;
      Ref.Code1 = 0;
      Ref.Codes12 = c.Next(2);
      Ref.Text50 = c.Next(50);
    }
  }
  LayoutLength = c.Length();
}

namespace {

void ReadTwoSuffix(const uint8_t* p, tKeySuffix& s) {
  s.KeyByte12 = p[0];
  s.KeyByte13 = p[1];
  ClearKeySuffix(s);
}

void GetGroup(const tTXClass& r, const uint8_t* p, tTXNumberGroup& g) {
  (void)r;
  if (!p) {
    g = {};
    return;
  }
  g.First = static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
  g.Second = static_cast<int32_t>(uint32_t{p[4]} | uint32_t{p[5]} << 8 | uint32_t{p[6]} << 16 | uint32_t{p[7]} << 24);
  g.Third = static_cast<uint16_t>(p[8] | p[9] << 8);
}

void PutGroup(uint8_t* p, const tTXNumberGroup& g) {
  if (!p) return;
  const auto a = static_cast<uint32_t>(g.First), b = static_cast<uint32_t>(g.Second);
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<uint8_t>(a >> (8 * i));
    p[4 + i] = static_cast<uint8_t>(b >> (8 * i));
  }
  p[8] = static_cast<uint8_t>(g.Third);
  p[9] = static_cast<uint8_t>(g.Third >> 8);
}

char SexOfBits(uint8_t b) {
  static const char kSex[4] = {'U', 'F', 'M', 'J'};
  return kSex[(b >> 4) & 3];
}

uint8_t SexBits(char sex) {
  switch (sex) {
    case 'F': return 0x10;
    case 'M': return 0x20;
    case 'J': return 0x30;
    default: return 0;
  }
}

std::string KeepLettersAndDigits(const std::string& s) {
  std::string out;
  for (char ch : s)
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
  return out;
}

uint8_t ExtractKeyLength() { return Xtr.PolicyNumberWidth; }

}  // namespace

void tX2Class::Unpack() {
  const uint8_t status = GetByte(Ref.Status);
  V.FlagA = (status >> 7) & 1;
  V.FlagB = (status >> 4) & 1;
  V.StatusNumber = (status >> 2) & 3;
  static const char kLetters[4] = {'N', 'L', 'X', '?'};
  V.StatusLetter = kLetters[(status >> 5) & 3];

  const uint8_t flags = GetByte(Ref.Flags);
  V.Interval = flags % 7;
  V.Sex = SexOfBits(flags);
  V.ModeLetter = ModeLetterOf(flags);
  V.FlagD = (flags >> 7) & 1;
  if (Ref.Tobacco)
    V.TobaccoClass = static_cast<char>(GetByte(Ref.Tobacco));
  else
    V.TobaccoClass = OldTobaccoClass(flags);

  V.KeySuffix = {};
  if (Ref.SuffixByte)
    KeySuffixFromByte(GetByte(Ref.SuffixByte), V.KeySuffix);
  else if (const uint8_t* p = At(Ref.SuffixTwo, 2))
    ReadTwoSuffix(p, V.KeySuffix);
  else
    ClearKeySuffix(V.KeySuffix);
  if (Version == 0 && !V.FlagA && V.KeySuffix.KeyByte13 != 0) V.FlagA = 1;
  if (!Ref.Tobacco) V.FlagD = V.FlagA;

  if (V.FlagA) {
    const std::string id = GetText(Ref.Identifier, 4);
    V.IdentifierText = id.substr(0, 2);
    V.Identifier = 0;
  } else {
    V.IdentifierText.clear();
    V.Identifier = GetI32(Ref.Identifier);
  }

  // The policy key: 25 characters from the field's start, kept to the
  // extract's key length (at most 10 in version 0).
  {
    const size_t keep = std::min<size_t>(ExtractKeyLength(), Version == 0 ? 10 : 25);
    std::string key;
    if (Ref.PolicyKey)
      for (size_t i = 0; i < 25 && Ref.PolicyKey - 1 + i < Raw.size(); ++i) key += Raw[Ref.PolicyKey - 1 + i];
    V.PolicyKey = key.substr(0, std::min(keep, key.size()));
  }

  if (Ref.OldName) {
    const std::string name = GetText(Ref.OldName, 32);
    V.LastName = TrimRight(name.substr(0, 20));
    V.FirstName = TrimRight(name.substr(20, 12));
    V.MiddleName.clear();
    V.NameSuffix.clear();
    SplitMiddleName(V.FirstName, V.MiddleName, 3);
    if (TXOptions.CleanNames) SplitNameSuffix(V.LastName, V.NameSuffix);
  } else if (Ref.Name) {
    const std::string name = GetText(Ref.Name, 51);
    V.FirstName = TrimRight(name.substr(1, 15));
    V.MiddleName = TrimRight(name.substr(16, 10));
    V.LastName = TrimRight(name.substr(26, 20));
    V.NameSuffix = TrimRight(name.substr(46, 5));
    if (TXOptions.CleanNames) {
      V.LastName = KeepLettersAndDigits(V.LastName);
      V.FirstName = KeepLettersAndDigits(V.FirstName);
    }
  }
  tNameRecord full{V.FirstName, V.MiddleName, V.LastName, V.NameSuffix};
  V.FullName = FormatFullName(full, 50);
  V.CombinedKeyText = (TrimRight(V.PolicyKey) + V.KeySuffix.Form1).substr(0, 27);

  V.Number1 = GetU16(Ref.Number1);
  V.Number2 = GetI32(Ref.Number2);
  V.Byte1 = GetByte(Ref.Byte1);
  V.Byte2 = GetByte(Ref.Byte2);
  if (Ref.Numbers34) {
    V.Number3 = GetI32(Ref.Numbers34);
    V.Number4 = GetI32(static_cast<tTXRef>(Ref.Numbers34 + 4));
  } else if (const uint8_t* a = At(Ref.OldNumbers34a, 6)) {
    const uint8_t* b = At(Ref.OldNumbers34b, 2);
    const uint8_t bytes[8] = {b ? b[0] : uint8_t{0}, b ? b[1] : uint8_t{0}, a[2], a[0], a[1], a[5], a[3], a[4]};
    V.Number3 = static_cast<int32_t>(uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                                     uint32_t{bytes[3]} << 24);
    V.Number4 = static_cast<int32_t>(uint32_t{bytes[4]} | uint32_t{bytes[5]} << 8 | uint32_t{bytes[6]} << 16 |
                                     uint32_t{bytes[7]} << 24);
  }
  V.Pair1 = {GetU16(Ref.Pair1), GetByte(Ref.Pair1 ? static_cast<tTXRef>(Ref.Pair1 + 2) : 0)};
  V.Pair2 = {GetU16(Ref.Pair2), GetByte(Ref.Pair2 ? static_cast<tTXRef>(Ref.Pair2 + 2) : 0)};
  V.Number5 = GetI32(Ref.Number5);
  GetGroup(*this, At(Ref.Group, 10), V.Group);
  V.Byte3 = GetByte(Ref.Byte3);
  const uint8_t b4 = GetByte(Ref.Byte4);
  V.FlagC = (b4 >> 7) & 1;
  V.Byte4Number = b4 & 127;
  V.Byte5 = GetByte(Ref.Byte5);
  V.Byte6 = GetByte(Ref.Byte6);
  V.Byte7 = GetByte(Ref.Byte7);
  V.Byte8 = GetByte(Ref.Byte8);
  if (Ref.Codes12) {
    V.Code1 = GetByte(Ref.Codes12);
    V.Code2 = GetByte(static_cast<tTXRef>(Ref.Codes12 + 1));
  } else {
    V.Code1 = GetByte(Ref.Code1);
    V.Code2 = 0;
  }
  if (const uint8_t* p = At(Ref.PackedText, 10)) {
    V.PackedText = UnpackText12Flagged(p);
    if (Version == 0) V.PackedText.resize(10);
    V.PackedTenthByte = p[9];
  } else {
    V.PackedText.clear();
    V.PackedTenthByte = 0;
  }
  V.TextA = GetText(Ref.TextA, 20);
  V.TextB = TrimRight(GetText(Ref.TextB, 20));
  V.Text10 = GetText(Ref.Text10, 10);
  V.Fraction = Ref.Fraction ? GetI32(Ref.Fraction) / 32767.0 : 0.0;
  V.Text50 = GetText(Ref.Text50, 50);
}

void tX2Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X2)), "type");
  if (V.FlagA) {
    std::string id = Fit(V.IdentifierText, 2);
    id += std::string(2, '\0');
    PutRaw(Ref.Identifier, id, 4);
  } else {
    PutI32(Ref.Identifier, V.Identifier, "identifier");
  }
  PutText(Ref.PolicyKey, V.PolicyKey, KeyWidth);
  if (Ref.SuffixByte) PutByte(Ref.SuffixByte, KeySuffixToByte(V.KeySuffix), "key suffix");
  if (uint8_t* p = At(Ref.SuffixTwo, 2)) {
    p[0] = V.KeySuffix.KeyByte12;
    p[1] = V.KeySuffix.KeyByte13;
  }
  if (Ref.OldName) {
    std::string first = V.FirstName;
    if (!V.MiddleName.empty()) first += " " + V.MiddleName;
    PutText(Ref.OldName, Fit(V.LastName, 20) + Fit(first, 12), 32);
  }
  if (uint8_t* p = At(Ref.Name, 51)) {
    const std::string name = std::string(1, '\0') + Fit(V.FirstName, 15) + Fit(V.MiddleName, 10) +
                             Fit(V.LastName, 20) + Fit(V.NameSuffix, 5);
    std::memcpy(p, name.data(), 51);
  }
  PutU16(Ref.Number1, V.Number1, "number 1");
  PutI32(Ref.Number2, V.Number2, "number 2");
  uint8_t flags = static_cast<uint8_t>(V.Interval % 7) | SexBits(V.Sex);
  if (Ref.Tobacco)
    flags = static_cast<uint8_t>(flags | (V.FlagD ? 0x80 : 0));
  else
    flags = static_cast<uint8_t>(flags | OldTobaccoBits(V.TobaccoClass));
  PutByte(Ref.Flags, flags, "flags");
  PutByte(Ref.Byte1, V.Byte1, "byte 1");
  if (V.StatusNumber > 3) RangeError("X2", "status number", V.StatusNumber);
  uint8_t letter = 0;
  switch (V.StatusLetter) {
    case 'L': letter = 0x20; break;
    case 'X': letter = 0x40; break;
    case '?': letter = 0x60; break;
    default: break;
  }
  PutByte(Ref.Status, (V.FlagA ? 0x80 : 0) | (V.FlagB ? 0x10 : 0) | (V.StatusNumber << 2) | letter, "status");
  PutByte(Ref.Byte2, V.Byte2, "byte 2");
  PutByte(Ref.Tobacco, static_cast<uint8_t>(V.TobaccoClass), "tobacco class");
  if (Ref.Numbers34) {
    PutI32(Ref.Numbers34, V.Number3, "number 3");
    PutI32(static_cast<tTXRef>(Ref.Numbers34 + 4), V.Number4, "number 4");
  } else if (uint8_t* a = At(Ref.OldNumbers34a, 6)) {
    uint8_t bytes[8];
    const auto n3 = static_cast<uint32_t>(V.Number3), n4 = static_cast<uint32_t>(V.Number4);
    for (int i = 0; i < 4; ++i) {
      bytes[i] = static_cast<uint8_t>(n3 >> (8 * i));
      bytes[4 + i] = static_cast<uint8_t>(n4 >> (8 * i));
    }
    if (uint8_t* b = At(Ref.OldNumbers34b, 2)) {
      b[0] = bytes[0];
      b[1] = bytes[1];
    }
    a[2] = bytes[2];
    a[0] = bytes[3];
    a[1] = bytes[4];
    a[5] = bytes[5];
    a[3] = bytes[6];
    a[4] = bytes[7];
  }
  PutU16(Ref.Pair1, V.Pair1.Number, "value pair 1");
  if (Ref.Pair1) PutByte(static_cast<tTXRef>(Ref.Pair1 + 2), V.Pair1.Byte, "value pair 1");
  PutU16(Ref.Pair2, V.Pair2.Number, "value pair 2");
  if (Ref.Pair2) PutByte(static_cast<tTXRef>(Ref.Pair2 + 2), V.Pair2.Byte, "value pair 2");
  PutI32(Ref.Number5, V.Number5, "number 5");
  PutGroup(At(Ref.Group, 10), V.Group);
  PutByte(Ref.Byte3, V.Byte3, "byte 3");
  if (V.Byte4Number > 127) RangeError("X2", "byte 4", V.Byte4Number);
  PutByte(Ref.Byte4, (V.FlagC ? 0x80 : 0) | V.Byte4Number, "byte 4");
  PutByte(Ref.Byte5, V.Byte5, "byte 5");
  PutByte(Ref.Byte6, V.Byte6, "byte 6");
  PutByte(Ref.Byte7, V.Byte7, "byte 7");
  PutByte(Ref.Code1, V.Code1, "code 1");
  PutByte(Ref.Byte8, V.Byte8, "byte 8");
  if (uint8_t* p = At(Ref.Codes12, 2)) {
    p[0] = V.Code1;
    p[1] = V.Code2;
  }
  if (uint8_t* p = At(Ref.PackedText, 10)) {
    PackText12(V.PackedText, p);
    p[9] = V.PackedTenthByte;
  }
  PutText(Ref.TextA, V.TextA, 20);
  PutText(Ref.TextB, V.TextB, 20);
  PutText(Ref.Text10, V.Text10, 10);
  if (Ref.Fraction) {
    const double scaled = V.Fraction * 32767.0;
    if (!(scaled > -2147483648.5 && scaled < 2147483647.5)) RangeError("X2", "fraction", static_cast<int64_t>(scaled));
    PutI32(Ref.Fraction, RoundHalfEven(scaled), "fraction");
  }
  PutText(Ref.Text50, V.Text50, 50);
}

// ---- X3 --------------------------------------------------------------------------

void tX3Class::SetLayout(uint16_t version, uint8_t keyWidth) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  KeyWidth = version == 0 ? 10 : keyWidth;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  if (version == 0) {
    Ref.Type = c.At(1, 1);
    Ref.Group = c.At(2, 10);
    Ref.Byte[2] = c.At(12, 1);
    Ref.Number[2] = c.At(13, 4);
    Ref.Number[3] = c.At(17, 4);
    Ref.Number[4] = c.At(21, 4);
    Ref.Number[5] = c.At(25, 4);
    Ref.Byte[7] = c.At(29, 1);
    Ref.Byte[8] = c.At(30, 1);
    Ref.Byte[6] = c.At(31, 1);
    Ref.InsuredByte = c.At(32, 1);
    Ref.Byte[10] = c.At(33, 1);
    Ref.Number[7] = c.At(34, 2);
    Ref.OldClass = c.At(36, 2);
    Ref.OldPeriod1 = c.At(38, 1);
    Ref.OldElimination = c.At(39, 2);
    Ref.PolicyKey = c.At(41, KeyWidth);
    Ref.Number[8] = c.At(51, 4);
    Ref.Number[6] = c.At(55, 4);
    Ref.Byte[5] = c.At(59, 1);
    Ref.CodeByte = c.At(60, 1);
    Ref.Byte[9] = c.At(61, 1);
    Ref.Number[1] = c.At(62, 4);
    Ref.SuffixByte = c.At(66, 1);
    Ref.Byte[1] = c.At(67, 1);
    Ref.OldPeriod2 = c.At(68, 1);
    Ref.Date1 = c.At(69, 3);
    Ref.Byte[4] = c.At(72, 1);
    Ref.Text = c.At(73, 28);
    c.StepBack(4);
    Ref.Date2 = c.Next(3);
    Ref.PeriodType = c.Next(1);
  } else if (version <= 2) {
    Ref.Type = c.Next(1);
    Ref.Group = c.Next(10);
    Ref.Byte[2] = c.Next(1);
    Ref.Byte[3] = c.Next(1);
    Ref.Number[2] = c.Next(4);
    Ref.Number[3] = c.Next(4);
    Ref.Number[4] = c.Next(4);
    Ref.Number[5] = c.Next(4);
    Ref.Byte[7] = c.Next(1);
    Ref.Byte[8] = c.Next(1);
    Ref.Byte[6] = c.Next(1);
    Ref.InsuredByte = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.Byte[10] = c.Next(1);
    Ref.Number[7] = c.Next(2);
    Ref.OldClass = c.Next(2);
    Ref.OldPeriod1 = c.Next(1);
    Ref.OldElimination = c.Next(2);
    Ref.PolicyKey = c.Next(KeyWidth);
    Ref.Number[8] = c.Next(4);
    Ref.Number[6] = c.Next(4);
    Ref.Byte[5] = c.Next(1);
    Ref.CodeByte = c.Next(1);
    Ref.Byte[9] = c.Next(1);
    Ref.Number[1] = c.Next(4);
    if (version == 1)
      Ref.SuffixByte = c.Next(1);
    else
      c.StepBack(1);  // the fields after the one-byte suffix move one before its place
    Ref.Byte[1] = c.Next(1);
    Ref.OldPeriod2 = c.Next(1);
    Ref.Date1 = c.Next(3);
    Ref.Byte[4] = c.Next(1);
    Ref.Period = c.Next(8);
    Ref.Text = c.Next(28);
    Ref.Text50 = c.Next(50);
    Ref.Count = c.Next(1);
    if (version == 2) Ref.SuffixTwo = c.Next(2);
  } else {
    Ref.Type = c.Next(1);
    Ref.SuffixTwo = c.Next(2);
    Ref.Byte[1] = c.Next(1);
    Ref.Group = c.Next(10);
    Ref.CodeByte = c.Next(1);
    Ref.InsuredByte = c.Next(1);
    Ref.Number[1] = c.Next(4);
    Ref.Byte[2] = c.Next(1);
    Ref.Byte[3] = c.Next(1);
    Ref.Byte[4] = c.Next(1);
    Ref.Number[2] = c.Next(4);
    Ref.Number[3] = c.Next(4);
    Ref.Date1 = c.Next(3);
    Ref.Date2 = c.Next(3);
    Ref.Number[4] = c.Next(4);
    Ref.Byte[5] = c.Next(1);
    Ref.Count = c.Next(1);
    Ref.Number[5] = c.Next(4);
    Ref.Byte[6] = c.Next(1);
    Ref.Number[6] = c.Next(4);
    Ref.Byte[9] = c.Next(1);
    Ref.Byte[7] = c.Next(1);
    Ref.Number[7] = c.Next(2);
    Ref.Byte[8] = c.Next(1);
    Ref.Byte[10] = c.Next(1);
    Ref.Tobacco = c.Next(1);
    Ref.PolicyKey = c.Next(KeyWidth);
    Ref.Number[8] = c.Next(4);
    Ref.Period = c.Next(8);
    Ref.Text = c.Next(28);
    Ref.Text50 = c.Next(50);
  }
  LayoutLength = c.Length();
}

void tX3Class::Unpack() {
  GetGroup(*this, At(Ref.Group, 10), V.Group);
  for (int i = 1; i <= 10; ++i) V.Byte[i] = GetByte(Ref.Byte[i], i == 3 ? ' ' : 0);
  for (int i = 1; i <= 8; ++i) V.Number[i] = i == 7 ? GetU16(Ref.Number[7]) : GetI32(Ref.Number[i]);

  const uint8_t insured = GetByte(Ref.InsuredByte);
  V.Sex = SexOfBits(insured);
  V.ClassCode = static_cast<char>('0' + ((insured >> 1) & 3));
  if (!TXOptions.FourWayCodesAsDigits && V.ClassCode >= '1' && V.ClassCode <= '3')
    V.ClassCode = static_cast<char>('A' + (V.ClassCode - '1'));
  if (Ref.Tobacco)
    V.TobaccoClass = static_cast<char>(GetByte(Ref.Tobacco));
  else if (Version == 0)
    V.TobaccoClass = tX2Class::OldTobaccoClass(insured);
  else
    V.TobaccoClass = 'N';

  const uint8_t code = GetByte(Ref.CodeByte);
  V.CodeFlag7 = (code >> 7) & 1;
  V.CodeFlag6 = (code >> 6) & 1;
  V.CodeFlag5 = (code >> 5) & 1;
  if (Version == 0) {
    V.KindLetter = (code & 0x10) ? 'D' : 'A';
    V.CodeNumber = code & 15;
  } else {
    static const char kLetters[4] = {'A', 'D', 'B', '?'};
    V.KindLetter = kLetters[code & 3];
    V.CodeNumber = (code >> 2) & 7;
  }

  V.KeySuffix = {};
  if (Ref.SuffixByte)
    KeySuffixFromByte(GetByte(Ref.SuffixByte), V.KeySuffix);
  else if (const uint8_t* p = At(Ref.SuffixTwo, 2))
    ReadTwoSuffix(p, V.KeySuffix);
  if (Version == 2 && CurrentX2 && V.KeySuffix.KeyByte12 != CurrentX2->V.KeySuffix.KeyByte12) {
    uint8_t bytes[kKeySuffixBytes];
    KeySuffixToBytes(CurrentX2->V.KeySuffix, bytes);
    for (size_t i : {size_t{3}, size_t{7}, size_t{11}}) bytes[i] = '0';
    bytes[13] = 0;
    KeySuffixFromBytes(bytes, V.KeySuffix);
  }

  if (Ref.PolicyKey) {
    std::string key;
    for (size_t i = 0; i < 25 && Ref.PolicyKey - 1 + i < Raw.size(); ++i) key += Raw[Ref.PolicyKey - 1 + i];
    key = Fit(key, KeyWidth);
    V.PolicyKey = key.substr(0, 15);
  } else {
    V.PolicyKey.clear();
  }

  V.Date1 = GetDate3(Ref.Date1);
  V.Date2 = GetDate3(Ref.Date2);

  V.PeriodType = GetByte(Ref.PeriodType);
  if (const uint8_t* p = At(Ref.Period, 8)) {
    Disability.FromPacked(V.Disability, tDisabilityPacked::FromBytes(reinterpret_cast<const char*>(p)), 1,
                          std::nullopt);
  } else if (Ref.OldClass) {
    const std::string occupation = GetText(Ref.OldClass, 2);
    std::optional<uint8_t> kind;
    if (Ref.PeriodType) kind = V.PeriodType;
    Disability.FromBinaryFields(V.Disability, occupation, kind, GetByte(Ref.OldPeriod1), GetByte(Ref.OldPeriod2),
                                GetU16(Ref.OldElimination));
  } else {
    tDisabilityClass::Clear(V.Disability);
  }

  V.TransactionText = GetText(Ref.Text, 28);
  if (Version == 0 && V.TransactionText.size() == 28) V.TransactionText.replace(24, 4, "    ");

  if (Ref.Count) {
    V.Count = GetByte(Ref.Count);
  } else if (CurrentX2) {
    const tKeySuffix& s = CurrentX2->V.KeySuffix;
    int v = 1;
    if (!TXOptions.X3CountFromOne) v = s.KeyByte12 + 1;
    if (s.KeyByte13 == 0) v = 0;
    V.Count = static_cast<uint8_t>(v + s.KeyByte12);
  } else {
    V.Count = 0;
  }
  V.Text50 = Trim(GetText(Ref.Text50, 50));
}

void tX3Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X3)), "type");
  PutGroup(At(Ref.Group, 10), V.Group);
  // The numbers first: in version 2 byte 1 lies on the last byte of number 1.
  for (int i = 1; i <= 8; ++i) {
    if (i == 7)
      PutU16(Ref.Number[7], V.Number[7], "number 7");
    else
      PutI32(Ref.Number[i], V.Number[i], "number");
  }
  for (int i = 1; i <= 10; ++i) PutByte(Ref.Byte[i], V.Byte[i], "byte");

  // Code byte.
  if (V.CodeNumber > (Version == 0 ? 15 : 7)) RangeError("X3", "code number", V.CodeNumber);
  uint8_t code = static_cast<uint8_t>((V.CodeFlag7 ? 0x80 : 0) | (V.CodeFlag6 ? 0x40 : 0) | (V.CodeFlag5 ? 0x20 : 0));
  if (Version == 0) {
    code = static_cast<uint8_t>(code | (V.KindLetter == 'D' ? 0x10 : 0) | V.CodeNumber);
  } else {
    code = static_cast<uint8_t>(code | V.CodeNumber << 2);
    if (V.KindLetter == '?' || V.KindLetter == 'B') code |= 2;
    if (V.KindLetter == '?' || V.KindLetter == 'D') code |= 1;
  }
  PutByte(Ref.CodeByte, code, "code byte");

  // Insured byte.
  int classValue = V.ClassCode - '0';
  if (V.ClassCode >= 'A' && V.ClassCode <= 'C') classValue = V.ClassCode - 'A' + 1;
  if (classValue < 0 || classValue > 3) RangeError("X3", "class", classValue);
  uint8_t insured = static_cast<uint8_t>(SexBits(V.Sex) | classValue << 1);
  if (Version == 0) insured = static_cast<uint8_t>(insured | tX2Class::OldTobaccoBits(V.TobaccoClass));
  PutByte(Ref.InsuredByte, insured, "insured byte");
  if (V.CodeFlag5) PutDate3(Ref.Date1, V.Date1);
  PutByte(Ref.Count, V.Count, "count");
  PutByte(Ref.Tobacco, static_cast<uint8_t>(V.TobaccoClass), "tobacco class");
  PutText(Ref.PolicyKey, V.PolicyKey, KeyWidth);

  if (uint8_t* p = At(Ref.Period, 8)) {
    tDisabilityPacked packed;
    Disability.ToPackedWithKinds(V.Disability, packed, nullptr);
    packed.ToBytes(reinterpret_cast<char*>(p));
  } else if (Ref.OldClass) {
    PutText(Ref.OldClass, V.Disability.OccupationClass, 2);
    PutByte(Ref.OldPeriod1, V.Disability.BenefitPeriod1, "benefit period 1");
    PutByte(Ref.OldPeriod2, V.Disability.BenefitPeriod2, "benefit period 2");
    PutU16(Ref.OldElimination, V.Disability.EliminationPeriod, "elimination period");
  }

  if (Ref.SuffixByte) PutByte(Ref.SuffixByte, KeySuffixToByte(V.KeySuffix), "key suffix");
  if (uint8_t* p = At(Ref.SuffixTwo, 2)) {
    p[0] = V.KeySuffix.KeyByte12;
    p[1] = V.KeySuffix.KeyByte13;
  }
  PutText(Ref.Text, V.TransactionText, 28);
  // Version 0: date 2 and the period type lie over the end of the text.
  PutDate3(Ref.Date2, V.Date2);
  PutByte(Ref.PeriodType, V.PeriodType, "period type");
  // The text of 50 is written with 35 characters; the rest of the field is
  // blanked so that nothing of an earlier record stays in it.
  if (Ref.Text50) PutText(Ref.Text50, Fit(V.Text50, 35), 50);
}

// ---- X4 --------------------------------------------------------------------------

void tX4Class::SetLayout(uint16_t version, uint8_t keyWidth) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  KeyWidth = version == 0 ? keyWidth : 25;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Number1 = c.Next(2);
  Ref.Text10 = c.Next(10);
  Ref.PolicyKey = c.Next(KeyWidth);
  Ref.Byte1 = c.Next(1);
  Ref.Number2 = c.Next(2);
  Ref.Number3 = c.Next(2);
  Ref.Flags = c.Next(version == 0 ? 1 : 4);
  for (int i = 1; i <= 6; ++i) Ref.Amount[i] = c.Next(4);
  Ref.ShareByte = c.Next(1);
  Ref.ShareAmount = c.Next(3);
  for (int i = 7; i <= 11; ++i) Ref.Amount[i] = c.Next(4);
  Ref.Status = c.Next(1);
  for (int i = 12; i <= 16; ++i) Ref.Number[i] = c.Next(4);
  Ref.LastByte = c.Next(1);
  if (version >= 1) Ref.Number[17] = c.Next(4);
  if (version >= 3) Ref.Duration1 = c.Next(1);
  if (version >= 4) {
    c.StepBack(1);
    Ref.Duration1 = 0;
    Ref.Duration2 = c.Next(2);
  }
  LayoutLength = c.Length();
}

namespace {

// Program versions whose characters 2-3 are below "37" keep the share
// amount as a 32-bit number over the share byte and the three bytes after it.
bool OldShareForm(const std::string& programVersion) {
  const std::string two = programVersion.size() >= 3 ? programVersion.substr(1, 2) : programVersion.substr(std::min<size_t>(1, programVersion.size()));
  return two < "37";
}

char ShareCodeCharOf(uint8_t shareByte) {
  const char c = static_cast<char>((shareByte & 63) + 32);
  return c == '?' ? 'c' : c;
}

uint8_t ShareCodeBits(char c) {
  if (c == 'c') c = '?';
  const int v = static_cast<unsigned char>(c) - 32;
  if (v < 0 || v > 63) RangeError("X4", "share code", static_cast<unsigned char>(c));
  return static_cast<uint8_t>(v);
}

std::string ControlToBlank(std::string s) {
  for (char& ch : s)
    if (static_cast<unsigned char>(ch) < 32) ch = ' ';
  return s;
}

}  // namespace

void tX4Class::Unpack() {
  V.CodeText = "..";
  V.ShareCode = GetText(Ref.Number1, 2);
  V.Text10 = ControlToBlank(GetText(Ref.Text10, 10));
  V.PolicyKey = TrimRight(GetText(Ref.PolicyKey, KeyWidth));
  V.Byte1 = GetByte(Ref.Byte1);
  V.Number2Text = GetText(Ref.Number2, 2);
  V.Number3Text = GetText(Ref.Number3, 2);
  for (int i = 1; i <= 11; ++i) V.Amount[i] = GetI32(Ref.Amount[i]);
  for (int i = 12; i <= 17; ++i) V.Number[i] = GetI32(Ref.Number[i]);
  V.LastByte = GetByte(Ref.LastByte);
  V.Duration = Ref.Duration2 ? GetU16(Ref.Duration2) : GetByte(Ref.Duration1);

  // Flags.
  const uint32_t flags = Version == 0 ? GetByte(Ref.Flags) : static_cast<uint32_t>(GetI32(Ref.Flags));
  V.FlagE = Version == 0 ? (V.LastByte >> 7) & 1 : (flags >> 8) & 1;
  V.FlagF = (flags >> 7) & 1;
  V.FlagG = (flags >> 6) & 1;
  V.FlagH = (flags >> 5) & 1;
  V.FlagJ = (flags >> 2) & 1;
  V.Multiplicity = (flags & 8) ? 2 : 1;
  switch ((flags >> 3) & 3) {
    case 0: V.SplitCode = Version == 0 ? 1 : 0; break;
    case 1: V.SplitCode = Version == 0 ? 0 : 1; break;
    case 2: V.SplitCode = 2; break;
    default: V.SplitCode = 3; break;
  }

  // Share byte and share amount.
  const uint8_t shareByte = GetByte(Ref.ShareByte);
  V.FlagP = (shareByte >> 7) & 1;
  V.FlagQ = (shareByte >> 6) & 1;
  V.ShareCodeChar = ShareCodeCharOf(shareByte);
  int64_t share = OldShareForm(ProgramVersion) ? GetI32(Ref.ShareByte) : Get24(Ref.ShareAmount);
  if (flags & 2) share += 16777216;
  V.SignFlag = 0;
  if ((flags & 1) || V.Amount[2] < 0 || (V.Amount[5] < 0 && share > 0)) {
    V.SignFlag = 1;
    share = -share;
  }
  V.ShareAmount = share;

  // Working values from the current X2 and X3.
  uint8_t w[8] = {};
  {
    const uint32_t a = CurrentX2 ? static_cast<uint32_t>(CurrentX2->V.Number3) : 0;
    const uint32_t b = CurrentX2 ? static_cast<uint32_t>(CurrentX2->V.Number4) : 0;
    for (int i = 0; i < 4; ++i) {
      w[i] = static_cast<uint8_t>(a >> (8 * i));
      w[4 + i] = static_cast<uint8_t>(b >> (8 * i));
    }
  }
  uint32_t duration = CurrentX3 ? static_cast<uint32_t>(CurrentX3->V.Number[7]) : 0;
  if (V.FlagP) {
    if (Ref.Duration1)
      duration = GetByte(Ref.Duration1);
    else if (Ref.Duration2)
      duration = GetU16(Ref.Duration2);
    else
      duration = static_cast<uint32_t>((V.Number[12] / 16777216) * 50 + 1000);
  }
  w[0] = static_cast<uint8_t>(duration);
  w[1] = static_cast<uint8_t>(duration >> 8);
  if (V.FlagQ) {
    w[2] = static_cast<uint8_t>(V.ShareCodeChar);
    const int64_t base = (V.Amount[1] < 0 ? -int64_t{V.Amount[1]} : int64_t{V.Amount[1]}) / 1000;
    const int64_t ratio = base > 0 ? (share < 0 ? -share : share) / base : 0;
    w[3] = static_cast<uint8_t>(ratio);
    w[4] = static_cast<uint8_t>(ratio >> 8);
  }
  V.WorkingValue1 = static_cast<int32_t>(uint32_t{w[0]} | uint32_t{w[1]} << 8 | uint32_t{w[2]} << 16 |
                                         uint32_t{w[3]} << 24);
  V.WorkingValue2 = static_cast<int32_t>(uint32_t{w[4]} | uint32_t{w[5]} << 8 | uint32_t{w[6]} << 16 |
                                         uint32_t{w[7]} << 24);

  // Status byte.
  const uint8_t s = GetByte(Ref.Status);
  V.Direction = s == 0 ? 2 : static_cast<uint8_t>((Version == 0 ? 1 : 0) ^ ((s >> 7) & 1));
  V.RateClass = (s >> 2) & 31;
  V.Sign = static_cast<int8_t>((s & 1) - ((s >> 1) & 1));
  const int32_t n12 = V.Number[12];
  V.Rate = V.RateClass != 0 ? (n12 >= 0 ? (n12 & 0x7FFFFF) : n12) : 0;
  if (V.Sign == 0 && V.Rate == 0) {
    V.Direction = 2;
    V.RateClass = 0;
  }

  // Derived totals.
  V.TotalA = int64_t{V.Amount[5]} + V.Number[13];
  V.TotalB = int64_t{V.Amount[6]} + V.ShareAmount;
  V.TotalC = int64_t{V.Amount[7]} + V.Number[14];
  if (TXOptions.X4TotalCTakesAmount11) V.TotalC += V.Amount[11];
  V.TotalD = int64_t{V.Amount[8]} + V.Amount[9];
  V.TotalE = int64_t{V.Amount[10]} - V.Number[15] + V.Number[16];
  if (TXOptions.X4Amount10InTotalA) {
    V.TotalE -= V.Amount[10];
    V.TotalA += V.Amount[10];
  }
  V.Net = V.TotalA + V.TotalB - V.TotalC - V.TotalD + V.TotalE;

  Adjusted = V;
  if (V.FlagE) {
    Adjusted.TotalA -= V.TotalC;
    Adjusted.TotalB -= V.TotalD;
    Adjusted.TotalC = 0;
    Adjusted.TotalD = 0;
    Adjusted.Amount[5] -= V.Amount[7];
    Adjusted.Amount[7] = 0;
  }
}

void tX4Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X4)), "type");
  PutRaw(Ref.Number1, Fit(V.ShareCode, 2), 2);
  PutText(Ref.Text10, V.Text10, 10);
  PutText(Ref.PolicyKey, V.PolicyKey, KeyWidth);
  PutByte(Ref.Byte1, V.Byte1, "byte 1");
  PutRaw(Ref.Number2, Fit(V.Number2Text, 2), 2);
  PutRaw(Ref.Number3, Fit(V.Number3Text, 2), 2);

  const int64_t share = V.ShareAmount < 0 ? -V.ShareAmount : V.ShareAmount;
  if (V.SplitCode > 3) RangeError("X4", "split code", V.SplitCode);
  uint8_t split = V.SplitCode;
  if (Version == 0 && split <= 1) split = static_cast<uint8_t>(1 - split);
  uint32_t flags = (V.FlagF ? 0x80u : 0u) | (V.FlagG ? 0x40u : 0u) | (V.FlagH ? 0x20u : 0u) |
                   static_cast<uint32_t>(split) << 3 | (V.FlagJ ? 4u : 0u) | (V.SignFlag ? 1u : 0u);
  const bool oldShare = OldShareForm(ProgramVersion);
  if (!oldShare && share > 16777215) flags |= 2;
  if (Version == 0) {
    PutByte(Ref.Flags, flags, "flags");
  } else {
    if (V.FlagE) flags |= 0x100;
    PutI32(Ref.Flags, flags, "flags");
  }
  for (int i = 1; i <= 11; ++i) PutI32(Ref.Amount[i], V.Amount[i], "amount");

  if (oldShare) {
    PutI32(Ref.ShareByte, share, "share amount");
  } else {
    if (share > 33554431) RangeError("X4", "share amount", V.ShareAmount);
    PutByte(Ref.ShareByte, (V.FlagP ? 0x80 : 0) | (V.FlagQ ? 0x40 : 0) | ShareCodeBits(V.ShareCodeChar), "share byte");
    Put24(Ref.ShareAmount, share & 0xFFFFFF);
  }

  if (V.RateClass > 31) RangeError("X4", "rate class", V.RateClass);
  const bool bit7 = (Version > 0 && V.Direction == 1) || (Version == 0 && V.Direction != 1);
  PutByte(Ref.Status,
          (bit7 ? 0x80 : 0) | (V.RateClass << 2) | (V.Sign < 0 ? 2 : 0) | (V.Sign > 0 ? 1 : 0), "status byte");

  int64_t n12 = V.Rate;
  const uint32_t duration = static_cast<uint32_t>(V.WorkingValue1) & 0xFFFF;
  if (!V.FlagP) {
    const int64_t top = (static_cast<int64_t>(duration) - 1000) / 50;
    n12 = static_cast<int32_t>((static_cast<uint32_t>(V.Rate) & 0x00FFFFFFu) | (static_cast<uint32_t>(top) & 0xFF) << 24);
  } else {
    if (Ref.Duration1) PutByte(Ref.Duration1, duration, "duration");
    if (Ref.Duration2) PutU16(Ref.Duration2, duration, "duration");
  }
  PutI32(Ref.Number[12], n12, "number 12");
  for (int i = 13; i <= 17; ++i) PutI32(Ref.Number[i], V.Number[i], "number");
  PutByte(Ref.LastByte, V.LastByte, "last byte");
}

// ---- X5 --------------------------------------------------------------------------

std::string tX5Class::SourceCodeText(int code) {
  static const char* const kTexts[16] = {"  ", "PH", "TY", "Tr", "XT", "RI", "%B", "??",
                                         "mF", "f1", "ph", "ty", "f2", "f3", "f4", "f5"};
  return code >= 0 && code < 16 ? kTexts[code] : "..";
}

uint8_t tX5Class::CodeOfNibble(uint8_t nibble) {
  switch (nibble & 15) {
    case 9: return 10;
    case 10: return 11;
    case 11: return 9;
    default: return nibble & 15;
  }
}

uint8_t tX5Class::NibbleOfCode(uint8_t code) {
  switch (code) {
    case 10: return 9;
    case 11: return 10;
    case 9: return 11;
    default: return code;
  }
}

void tX5Class::SetLayout(uint16_t version) {
  if (version > kTXNewestVersion) version = kTXNewestVersion;
  Version = version;
  const bool old = version == 0 || ProgramVersion == "55p";
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Numbers = c.Next(9);
  Ref.Sources = c.Next(6);
  if (old) Ref.Skipped = c.Next(4);
  Ref.RateTexts = c.Next(80);
  LayoutLength = c.Length();
}

void tX5Class::Unpack() {
  V.TreatyKey = GetText(Ref.Numbers, 9);
  V.Number1 = GetI32(Ref.Numbers);
  V.Number2 = Ref.Numbers ? GetI32(static_cast<tTXRef>(Ref.Numbers + 4)) : 0;
  V.Number3 = Ref.Numbers ? GetByte(static_cast<tTXRef>(Ref.Numbers + 8)) : 0;
  V.SourceCode = {};
  if (uint8_t* p = At(Ref.Sources, 6)) {
    uint8_t b[6];
    std::memcpy(b, p, 6);
    if (ProgramVersion < "41l" && CurrentX4) {
      // Old files keep five of the code bytes in the X4's number 16 and a
      // flag byte; the X4's amount 10 then sits in its number 16.
      const uint32_t W = static_cast<uint32_t>(CurrentX4->V.Number[16]);
      const uint8_t B = CurrentX4->V.OldSourceFlags;
      for (int k = 0; k < 5; ++k) {
        uint8_t low = static_cast<uint8_t>((W >> (14 - 3 * k)) & 7);
        if ((B >> (4 - k)) & 1) low |= 8;
        uint8_t high = static_cast<uint8_t>((W >> (29 - 3 * k)) & 7);
        bool bit3 = false;
        if (k == 0) bit3 = W & 2;
        else if (k == 1) bit3 = W & 1;
        else bit3 = (B >> (9 - k)) & 1;  // B bits 7, 6, 5 for k = 2, 3, 4
        if (bit3) high |= 8;
        b[k] = static_cast<uint8_t>(high << 4 | low);
      }
      CurrentX4->V.Number[16] = CurrentX4->V.Amount[10];
      CurrentX4->V.Amount[10] = 0;
    }
    V.SourceCode[1] = CodeOfNibble(b[0] >> 4);
    for (int i = 0; i <= 3; ++i) {
      V.SourceCode[2 + 2 * i] = CodeOfNibble(b[i] & 15);
      V.SourceCode[3 + 2 * i] = CodeOfNibble(b[i + 1] >> 4);
    }
    V.SourceCode[10] = CodeOfNibble(b[4] & 15);
    V.SourceCode[11] = CodeOfNibble(b[5] >> 4);
  }
  for (int k = 0; k < 10; ++k) {
    std::string text;
    if (const uint8_t* p = At(Ref.RateTexts ? static_cast<tTXRef>(Ref.RateTexts + 8 * k) : 0, 8)) {
      const std::string raw = UnpackText10(p);
      text = raw;
      std::replace(text.begin(), text.end(), '0', ' ');
      if (Trim(text).empty()) text = raw;
    }
    V.RateText[k] = Fit(text, 12);
  }
}

void tX5Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X5)), "type");
  PutRaw(Ref.Numbers, V.TreatyKey, 9);
  if (uint8_t* p = At(Ref.Sources, 6)) {
    uint8_t n[12] = {};
    for (int i = 1; i <= 11; ++i) {
      if (V.SourceCode[i] > 15) RangeError("X5", "source code", V.SourceCode[i]);
      n[i] = NibbleOfCode(V.SourceCode[i]);
    }
    p[0] = static_cast<uint8_t>(n[1] << 4 | n[2]);
    p[1] = static_cast<uint8_t>(n[3] << 4 | n[4]);
    p[2] = static_cast<uint8_t>(n[5] << 4 | n[6]);
    p[3] = static_cast<uint8_t>(n[7] << 4 | n[8]);
    p[4] = static_cast<uint8_t>(n[9] << 4 | n[10]);
    p[5] = static_cast<uint8_t>(n[11] << 4 | (p[5] & 15));
  }
  for (int k = 0; k < 10; ++k)
    if (uint8_t* p = At(Ref.RateTexts ? static_cast<tTXRef>(Ref.RateTexts + 8 * k) : 0, 8))
      PackText10(Fit(V.RateText[k], 10), p);
}

// ---- X9 --------------------------------------------------------------------------

void tX9Class::SetLayout(uint16_t version) {
  Version = version;
  Ref = {};
  tTXLayoutCounter c;
  c.Start();
  Ref.Type = c.Next(1);
  Ref.Number1 = c.Next(4);
  Ref.Number2 = c.Next(4);
  Ref.Number3 = c.Next(4);
  Ref.Number4 = c.Next(8);
  Ref.Text4 = c.Next(4);
  Ref.Text3 = c.Next(3);
  Ref.Byte29 = c.Next(1);
  for (int i = 1; i <= 4; ++i) Ref.Three[i] = c.Next(3);
  for (int i = 1; i <= 3; ++i) Ref.Wide[i] = c.Next(4);
  for (int i = 8; i <= 17; ++i) Ref.Number[i] = c.Next(4);
  Ref.Three[5] = c.Next(3);
  Ref.Number[18] = c.Next(4);
  LayoutLength = c.Length();
}

void tX9Class::Unpack() {
  V.Number1 = GetI32(Ref.Number1);
  V.Number2 = GetI32(Ref.Number2);
  V.Number3 = GetI32(Ref.Number3);
  V.Number4 = GetI64(Ref.Number4);
  V.Text7 = GetText(Ref.Text4, 4) + GetText(Ref.Text3, 3);
  for (int i = 1; i <= 5; ++i) V.Three[i] = Get24(Ref.Three[i]);
  for (int i = 8; i <= 18; ++i) V.Number[i] = GetI32(Ref.Number[i]);
}

void tX9Class::Pack() {
  PutByte(Ref.Type, static_cast<uint8_t>(TXTypeLetterOf(tTXRecordKind::X9)), "type");
  PutI32(Ref.Number1, V.Number1, "number 1");
  PutI32(Ref.Number2, V.Number2, "number 2");
  PutI32(Ref.Number3, V.Number3, "number 3");
  PutI64(Ref.Number4, V.Number4);
  const std::string text = Fit(V.Text7, 7);
  PutText(Ref.Text4, text.substr(0, 4), 4);
  PutText(Ref.Text3, text.substr(4, 3), 3);
  for (int i = 1; i <= 5; ++i) {
    if (V.Three[i] < 0 || V.Three[i] > 16777215) RangeError("X9", "three-byte number", V.Three[i]);
    Put24(Ref.Three[i], V.Three[i]);
  }
  for (int i = 1; i <= 3; ++i) PutI32(Ref.Wide[i], V.Wide[i], "number");
  for (int i = 8; i <= 18; ++i) PutI32(Ref.Number[i], V.Number[i], "number");
}

void tX9Class::ClearPolicyTotals() { Policy = {}; }

namespace {

void AddChecked(int64_t& total, int64_t add, int64_t low, int64_t high, const char* what) {
  int64_t result = 0;
  if (__builtin_add_overflow(total, add, &result) || result < low || result > high)
    throw tTXRangeError(std::string("X9 ") + what + " overflows");
  total = result;
}

constexpr int64_t kI32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kI32Max = std::numeric_limits<int32_t>::max();
constexpr int64_t kI64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kI64Max = std::numeric_limits<int64_t>::max();

}  // namespace

void tX9Class::AddPolicyToGrandTotals() {
  ShowProcedureName("X9 AddPolicyToGrandTotals");
  tX9Totals g = Grand;  // nothing changes when a sum overflows
  AddChecked(g.CountX2, Policy.CountX2, 0, kI32Max, "count of X2 records");
  AddChecked(g.CountX3, Policy.CountX3, 0, kI32Max, "count of X3 records");
  AddChecked(g.CountX4, Policy.CountX4, 0, kI32Max, "count of X4 records");
  AddChecked(g.Policies, 1, 0, kI32Max, "count of policies");
  for (size_t i = 0; i < g.Sum64.size(); ++i) AddChecked(g.Sum64[i], Policy.Sum64[i], kI64Min, kI64Max, "sum");
  for (size_t i = 0; i < g.Sum32.size(); ++i) AddChecked(g.Sum32[i], Policy.Sum32[i], kI32Min, kI32Max, "sum");
  Grand = g;
}

void tX9Class::FillFromTotals(int64_t recordsInFile, const std::string& programVersion, const std::string& userCode) {
  auto fit32 = [](int64_t v, const char* what) {
    if (v < kI32Min || v > kI32Max) throw tTXRangeError(std::string("X9 ") + what + " does not fit");
    return static_cast<int32_t>(v);
  };
  V.Number1 = fit32(Grand.CountX2, "count of X2 records");
  V.Number2 = fit32(Grand.CountX3, "count of X3 records");
  V.Number3 = fit32(Grand.CountX4, "count of X4 records");
  V.Number4 = recordsInFile;
  V.Text7 = Fit(tX1Class::ProgramVersionToStored(programVersion), 4) + Fit(userCode, 3);
  V.Three[1] = fit32(Grand.Policies, "count of policies");
  V.Three[2] = fit32(SharesSetUp, "count of shares");
  V.Three[3] = fit32(SharesCededElsewhere, "count of shares ceded elsewhere");
  V.Three[4] = fit32(KeyRecords, "count of key records");
  V.Three[5] = fit32(PoliciesRolledBack, "count of policies rolled back");
  for (int i = 0; i < 3; ++i) V.Wide[i + 1] = Grand.Sum64[i];
  for (int i = 0; i < 11; ++i) V.Number[8 + i] = fit32(Grand.Sum32[i], "sum");
}

// ---- Key file records ----------------------------------------------------------------

void tN7TXFileDefClass::Make(int32_t date, uint16_t keyRecordLength) {
  V = {};
  V.ReportDate = date;
  V.LengthLess8 = static_cast<uint8_t>(keyRecordLength - 8);
  V.KeyRecordLength = static_cast<uint8_t>(keyRecordLength);
  Raw.assign(std::max<uint16_t>(keyRecordLength, 20), '\0');
}

void tN7TXFileDefClass::Unpack() {
  if (Raw.size() < 20) Raw.resize(20, '\0');
  V.Blanks = Raw.substr(0, 2);
  int32_t date = 0;
  for (size_t i = 2; i < 10; ++i) {
    const char ch = Raw[i];
    if (ch >= '0' && ch <= '9') date = date * 10 + (ch - '0');
    else if (ch != ' ') break;
  }
  V.ReportDate = date;
  V.LengthLess8 = static_cast<uint8_t>(Raw[10]);
  V.Byte11 = static_cast<uint8_t>(Raw[11]);
  V.FileCode = Raw.substr(12, 2);
  V.KeyRecordLength = static_cast<uint8_t>(Raw[14]);
  if (V.KeyRecordLength == 0 || V.KeyRecordLength == 32) V.KeyRecordLength = kTXOldKeyRecordLength;
  V.Byte15 = static_cast<uint8_t>(Raw[15]);
  V.Version = Raw.substr(16, 4);
}

void tN7TXFileDefClass::Pack() {
  if (Raw.size() < 20) Raw.resize(20, '\0');
  if (V.ReportDate < 0 || V.ReportDate > 99999999) RangeError("key file", "report date", V.ReportDate);
  const std::string date = FormatPictureText("########", V.ReportDate);
  Raw.replace(0, 2, Fit(V.Blanks, 2));
  Raw.replace(2, 8, Fit(date, 8, '0'));
  Raw[10] = static_cast<char>(V.LengthLess8);
  Raw[11] = static_cast<char>(V.Byte11);
  Raw.replace(12, 2, Fit(V.FileCode, 2));
  Raw[14] = static_cast<char>(V.KeyRecordLength);
  Raw[15] = static_cast<char>(V.Byte15);
  Raw.replace(16, 4, Fit(V.Version, 4));
}

void tTXKeyRecord::SetLayout(uint16_t length) {
  Length = length == kTXOldKeyRecordLength ? kTXOldKeyRecordLength : kTXKeyRecordLength;
  Raw.assign(std::max<uint16_t>(length, Length), '\0');
}

void tTXKeyRecord::Unpack(uint8_t keyLength) {
  if (Raw.size() < Length) Raw.resize(Length, '\0');
  const auto* b = reinterpret_cast<const uint8_t*>(Raw.data());
  V.ShareCode = Raw.substr(0, 2);
  V.TreatyCode = Raw.substr(2, 10);
  V.InsuredRef = {static_cast<uint16_t>(b[12] | b[13] << 8), b[14]};
  V.Reason = Raw.substr(15, 2);
  V.BaseRef = {static_cast<uint16_t>(b[17] | b[18] << 8), b[19]};
  V.CoverageByte1 = b[20];
  V.CoverageByte2 = b[21];
  V.CoverageByte3 = b[22];
  const bool old = Length == kTXOldKeyRecordLength;
  V.PolicyKey = Raw.substr(23, old ? 10 : 25);
  size_t at = old ? 33 : 48;
  if (old) {
    V.OldFlag = b[at++];
    V.PolicyKey = V.PolicyKey.substr(0, std::min<size_t>(keyLength, V.PolicyKey.size()));
  }
  V.PolicyKey = TrimRight(V.PolicyKey);
  V.X3Sequence = b[at++];
  V.FirstX2Record = uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
  V.Reserved = old ? 0 : b[53];
}

void tTXKeyRecord::Pack() {
  if (Raw.size() < Length) Raw.resize(Length, '\0');
  auto* b = reinterpret_cast<uint8_t*>(Raw.data());
  const bool old = Length == kTXOldKeyRecordLength;
  Raw.replace(0, 2, Fit(V.ShareCode, 2));
  Raw.replace(2, 10, Fit(V.TreatyCode, 10));
  b[12] = static_cast<uint8_t>(V.InsuredRef.Number);
  b[13] = static_cast<uint8_t>(V.InsuredRef.Number >> 8);
  b[14] = V.InsuredRef.Byte;
  Raw.replace(15, 2, Fit(V.Reason, 2));
  b[17] = static_cast<uint8_t>(V.BaseRef.Number);
  b[18] = static_cast<uint8_t>(V.BaseRef.Number >> 8);
  b[19] = V.BaseRef.Byte;
  b[20] = V.CoverageByte1;
  b[21] = V.CoverageByte2;
  b[22] = V.CoverageByte3;
  Raw.replace(23, old ? 10 : 25, Fit(V.PolicyKey, old ? 10 : 25));
  size_t at = old ? 33 : 48;
  if (old) b[at++] = V.OldFlag;
  b[at++] = V.X3Sequence;
  if (V.FirstX2Record < 0 || V.FirstX2Record > 0xFFFFFFFFll) RangeError("key record", "first X2", V.FirstX2Record);
  const auto n = static_cast<uint32_t>(V.FirstX2Record);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(n >> (8 * i));
  if (!old) b[53] = V.Reserved;
}
