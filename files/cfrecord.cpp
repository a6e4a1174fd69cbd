// The configuration record: decoding and encoding of the 2500-byte image.
#include "files/cfrecord.h"

#include <cstring>
#include <string_view>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/names.h"
#include "core/pathutil.h"
#include "core/runlog.h"
#include "core/valueoptions.h"
#include "files/disability.h"

// A keyed read that finds its record through this object also publishes the options with
// ApplyCFOptions; through another tCFClass object it leaves the shared options alone.
tCFClass CF;
tCFRateOptions CFRateOptions;

namespace {

using T = tCFCalculatedType;

// ---- The flag table ---------------------------------------------------------
// One line per flag word, as the record layout gives it: the bits decoded,
// "c" marking a flag that is true when its bit is clear; "v" after the low
// bit of a two-bit value, "k" after the low bit of a two-bit code (decoded
// by the word's code rule). The values and codes go, in the order they
// appear, to the targets listed with the word.
struct WordRow {
  uint16_t offset;
  uint8_t width;
  tCFFlagWord T::*flags;
  const char* bits;
  tCFBitRule codeRule;
  std::array<uint8_t T::*, 4> values;
};

// In the order the decoding takes the words.
const WordRow kWords[] = {
    {52, 2, &T::F52, "15 14 13 12 11 10 9 8 7c 6 5 4c 3c 2 1 0c", tCFBitRule::kValue, {}},
    {54, 2, &T::F54, "15 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0", tCFBitRule::kValue, {}},
    {77, 2, &T::F77, "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15", tCFBitRule::kValue, {}},
    {83, 2, &T::F83, "15c 14 13 12 10 9 8 6 5 4 2k 1c 0", tCFBitRule::kCode83, {&T::Code83}},
    {800,
     2,
     &T::F800,
     "14v 13 12 10v 9 8 7 6 5 4 2k 0v",
     tCFBitRule::kCode800,
     {&T::Value800High, &T::Value800Mid, &T::Code800, &T::Value800Low}},
    {825, 2, &T::F825, "3 2 1 0", tCFBitRule::kValue, {}},
    {56, 2, &T::F56, "15 14 13 12c 11c 10 9 8 7c 6c 5 4c 3 2 1 0", tCFBitRule::kValue, {}},
    {79, 2, &T::F79, "0c 1 2 3 4 5 6 7 8 9 11 12v 14c 15", tCFBitRule::kValue, {&T::Value79}},
    {85, 2, &T::F85, "0k 2v 4 5 6 7 8 9 10c", tCFBitRule::kCode85, {&T::Code85, &T::Value85}},
    {69, 2, &T::F69, "2 1 0c", tCFBitRule::kValue, {}},
    {71, 2, &T::F71, "6c 5 4 3 2 1 0 7 8", tCFBitRule::kValue, {}},
    {75, 2, &T::F75, "0 1 2 3 4 5 6 7 8 9", tCFBitRule::kValue, {}},
    {81, 1, &T::F81, "0c 1 2 3 4", tCFBitRule::kValue, {}},
    {63, 2, &T::F63, "0c 4c 3", tCFBitRule::kValue, {}},
    {65, 2, &T::F65, "7 6c 5 4", tCFBitRule::kValue, {}},
    {67, 2, &T::F67, "0 1 2 3 4", tCFBitRule::kValue, {}},
    {60, 2, &T::F60, "7 6 5 4c", tCFBitRule::kValue, {}},
    {62, 1, &T::F62, "7 6 5", tCFBitRule::kValue, {}},
    {73, 2, &T::F73, "7 6 5 4 3 2 0 1 8v", tCFBitRule::kValue, {&T::BusinessType}},
};

// Turns the bit lists of kWords into one row per token, which decoding and encoding both walk, so
// the two cannot disagree about the layout. In word 83, "1c" becomes bit 1 with kClearTrue, and
// "2k" becomes bit 2 with kCode83, aimed at Code83.
std::vector<tCFBitField> BuildBitFields() {
  std::vector<tCFBitField> rows;
  for (const WordRow& w : kWords) {
    size_t nextValue = 0;
    std::string_view s = w.bits;
    while (!s.empty()) {
      size_t end = s.find(' ');
      std::string_view token = s.substr(0, end);
      s = end == std::string_view::npos ? std::string_view() : s.substr(end + 1);
      if (token.empty()) continue;
      uint8_t bit = 0;
      size_t i = 0;
      while (i < token.size() && token[i] >= '0' && token[i] <= '9') bit = uint8_t(bit * 10 + (token[i++] - '0'));
      char suffix = i < token.size() ? token[i] : '\0';
      tCFBitField row{w.offset, w.width, bit, tCFBitRule::kSetTrue, w.flags, nullptr};
      if (suffix == 'c') {
        row.Rule = tCFBitRule::kClearTrue;
      } else if (suffix == 'v' || suffix == 'k') {
        row.Rule = suffix == 'v' ? tCFBitRule::kValue : w.codeRule;
        // A null Flags is how Target knows that the row has a member of its own instead of a place
        // in the flag word.
        row.Flags = nullptr;
        // Targets are used up from left to right: in word 800, 14v takes Value800High, 10v
        // Value800Mid, 2k Code800 and 0v Value800Low. A fifth mark in one word would make at()
        // throw.
        row.Value = w.values.at(nextValue++);
      }
      rows.push_back(row);
    }
  }
  return rows;
}

// Copies of whole flag words.
struct CopyRow {
  uint16_t offset;
  uint8_t width;
  // Exactly one of the three pointers is set in each row, chosen by the size of the receiving
  // member; the decoder and encoder test them for null.
  uint32_t T::*c32;
  uint16_t T::*c16;
  uint8_t T::*c8;
};
const CopyRow kCopies[] = {
    {52, 2, &T::Word52, nullptr, nullptr},  {54, 2, &T::Word54, nullptr, nullptr},
    {77, 2, &T::Word77, nullptr, nullptr},  {83, 2, &T::Word83, nullptr, nullptr},
    {800, 2, &T::Word800, nullptr, nullptr}, {825, 2, &T::Word825, nullptr, nullptr},
    {56, 2, nullptr, &T::Word56, nullptr},  {79, 2, nullptr, &T::Word79, nullptr},
    {73, 2, nullptr, &T::Word73, nullptr},  {63, 2, nullptr, &T::Word63, nullptr},
    {81, 1, nullptr, nullptr, &T::Byte81},
};

// ---- Texts and bytes --------------------------------------------------------
enum class TextRule : uint8_t {
  kRaw,          // copied as stored
  kNulToBlank,   // NULs become blanks in the record, then copied untrimmed
  kTrim,         // trailing blanks and control characters removed
  kTXTemplate,   // trimmed; first "@@" -> "[RR]"; leading "EK" (any case) -> "vt"
  kRegionPath,   // trimmed, then ExpandRegionPath, unbounded
  kRegionPath40  // trimmed, then ExpandRegionPath, cut to the width
};
struct TextRow {
  uint16_t offset;
  uint16_t width;
  std::string T::*target;
  TextRule rule;
};
const TextRow kTexts[] = {
    {0, 12, &T::Key, TextRule::kRaw},
    {12, 40, &T::Description, TextRule::kNulToBlank},
    {87, 40, &T::DataRoot, TextRule::kTrim},
    {127, 40, &T::SystemDirectory, TextRule::kTrim},
    {167, 80, &T::SuppressedMessages, TextRule::kTrim},
    {680, 40, &T::Text680, TextRule::kTrim},
    {247, 40, &T::MarkerFileName, TextRule::kTrim},
    {287, 40, &T::TXDatabaseTemplate, TextRule::kTXTemplate},
    {327, 40, &T::TransactionTemplate, TextRule::kTrim},
    {367, 40, &T::DataPath, TextRule::kRegionPath},
    {407, 40, &T::Text407, TextRule::kTrim},
    {447, 40, &T::RunModeText, TextRule::kTrim},
    {487, 40, &T::StatementHeader, TextRule::kTrim},
    {527, 40, &T::SortProgram, TextRule::kTrim},
    {567, 8, &T::DirectoryCode, TextRule::kTrim},
    {576, 8, &T::SystemCode, TextRule::kTrim},
    {584, 4, &T::Currency, TextRule::kTrim},
    {588, 12, &T::SOAFileTemplate, TextRule::kTrim},
    {600, 40, &T::CommissionText, TextRule::kTrim},
    {640, 40, &T::CapacityFileName, TextRule::kTrim},
    {720, 40, &T::RegionPath, TextRule::kRegionPath40},
    {760, 40, &T::Text760, TextRule::kTrim},
    {802, 10, &T::ConvertedPrefix, TextRule::kNulToBlank},
    {2473, 27, &T::ChangeStamp, TextRule::kRaw},
};

struct ByteRow {
  uint16_t offset;
  uint8_t T::*target;
};
// These bytes are indexed without a length test, so the record must have its full size first;
// DecodeValues and EncodeValues see to that.
const ByteRow kBytes[] = {
    {824, &T::Byte824},
    {575, &T::Byte575},
    {818, &T::Byte818},
    {819, &T::Byte819},
    {812, &T::TXDatabaseVersion},
    {813, &T::TransactionFileVersion},
    {814, &T::ValuationWriterFormat},
    {815, &T::ValuationFileVersion},
    {816, &T::Byte816},
    {817, &T::Byte817},
};

// Compares bytes as unsigned, so characters from 0x80 up are kept, while NUL padding goes along
// with the blanks.
std::string TrimTrailingControls(std::string text) {
  size_t n = text.size();
  while (n > 0 && static_cast<unsigned char>(text[n - 1]) <= 0x20) --n;
  text.resize(n);
  return text;
}

// The CF key stands in for "[CF]" while the record's own paths are expanded,
// and is put back afterwards.
class ScopedCFKey {
 public:
  // The old key is copied before CFKey is overwritten, and the destructor restores it even when an
  // expansion throws.
  explicit ScopedCFKey(const std::string& key) : saved_(CFKey) { CFKey = key; }
  ~ScopedCFKey() { CFKey = saved_; }
  ScopedCFKey(const ScopedCFKey&) = delete;
  ScopedCFKey& operator=(const ScopedCFKey&) = delete;

 private:
  std::string saved_;
};

// Low byte first: 34 12 reads as 0x1234. The unsigned casts keep a byte such as 0xFF from
// spreading its sign over the word. A word past the end of the record reads as 0.
uint16_t ReadWord(const std::string& record, size_t offset, uint8_t width) {
  if (offset + width > record.size()) return 0;
  auto b0 = static_cast<unsigned char>(record[offset]);
  if (width == 1) return b0;
  return static_cast<uint16_t>(b0 | (static_cast<unsigned char>(record[offset + 1]) << 8));
}

// Mirrors ReadWord: width 1 stores the low byte alone, and a word past the end is not written.
void WriteWord(std::string& record, size_t offset, uint8_t width, uint16_t value) {
  if (offset + width > record.size()) return;
  record[offset] = static_cast<char>(value & 0xFF);
  if (width == 2) record[offset + 1] = static_cast<char>(value >> 8);
}

// Both the one-bit and the two-bit reading are taken, and the rule picks one. The stored pair 11
// becomes 0 under kCode83, 4 under kCode85 and 3 under kCode800, while kCode800 also swaps 1 and
// 2.
uint8_t DecodeBits(const tCFBitField& f, uint16_t word) {
  const unsigned one = (word >> f.Bit) & 1u;
  const unsigned two = (word >> f.Bit) & 3u;
  switch (f.Rule) {
    case tCFBitRule::kSetTrue: return static_cast<uint8_t>(one);
    case tCFBitRule::kClearTrue: return static_cast<uint8_t>(one ^ 1u);
    case tCFBitRule::kValue: return static_cast<uint8_t>(two);
    case tCFBitRule::kCode83: return two == 1 ? 1 : two == 2 ? 2 : 0;
    case tCFBitRule::kCode85: return two == 3 ? 4 : static_cast<uint8_t>(two);
    case tCFBitRule::kCode800: return two == 1 ? 2 : two == 2 ? 1 : static_cast<uint8_t>(two);
  }
  return 0;
}

// The stored bits of a working value; false when the value has no stored form.
bool EncodeBits(const tCFBitField& f, uint8_t value, unsigned& bits) {
  // Undoes DecodeBits for every value that it can return. A stored 11 under kCode83 decodes to 0
  // and would come back as 00, which EncodeValues avoids by writing changed values only.
  switch (f.Rule) {
    case tCFBitRule::kSetTrue:
      if (value > 1) return false;
      bits = value;
      return true;
    case tCFBitRule::kClearTrue:
      if (value > 1) return false;
      bits = value ^ 1u;
      return true;
    case tCFBitRule::kValue:
      if (value > 3) return false;
      bits = value;
      return true;
    case tCFBitRule::kCode83:
      if (value > 2) return false;
      bits = value;  // 0 -> 00, 1 -> 01, 2 -> 10
      return true;
    case tCFBitRule::kCode85:
      if (value == 3 || value > 4) return false;
      bits = value == 4 ? 3u : value;
      return true;
    case tCFBitRule::kCode800:
      if (value > 3) return false;
      bits = value == 1 ? 2u : value == 2 ? 1u : value;
      return true;
  }
  return false;
}

uint8_t& Target(T& calc, const tCFBitField& f) {
  return f.Flags ? (calc.*f.Flags).Bit[f.Bit] : calc.*f.Value;
}

std::string FieldName(uint16_t offset, int bit = -1) {
  std::string s = "CF " + std::to_string(offset);
  if (bit >= 0) s += "." + std::to_string(bit);
  return s;
}

// A local static exists from the first call on, so a loader can be registered during static
// initialization in whatever order that runs.
std::vector<void (*)()>& CFOptionsLoaders() {
  static std::vector<void (*)()> loaders;
  return loaders;
}

struct tScopedLoaders {
  // Counts up without reuse, so a scope can find its own entry after others have come and gone.
  uint64_t NextId = 1;
  std::vector<std::pair<uint64_t, std::function<void()>>> Loaders;
};
tScopedLoaders& ScopedCFOptionsLoaders() {
  static tScopedLoaders loaders;
  return loaders;
}

}  // namespace

const std::vector<tCFBitField>& CFBitFields() {
  static const std::vector<tCFBitField> rows = BuildBitFields();
  return rows;
}

// Looks the word up by its record offset; an unlisted offset gives false. Two-bit fields are
// decoded into members of their own, so their bits are not found here.
bool tCFCalculatedType::Flag(uint16_t word, int bit) const {
  for (const WordRow& w : kWords)
    if (w.offset == word) return (this->*w.flags)[bit];
  return false;
}

bool BitIsSet(uint16_t word, int n) { return n >= 0 && n < 16 && ((word >> n) & 1u) != 0; }

// Blanks first, then the text over them, so short text is padded and long text cut: "ABC" in 5
// characters is "ABC" and two blanks. No terminating NUL is written.
void PackCFText(const std::string& text, char* field, size_t width) {
  std::memset(field, ' ', width);
  std::memcpy(field, text.data(), text.size() < width ? text.size() : width);
}

std::string ExpandRegionPath(const std::string& text) {
  std::string path = ExpandPathMacros("[RR]", text);
  size_t n = path.size();
  while (n > 0 && path[n - 1] == ' ') --n;
  path.resize(n);
  // A colon or a leading separator marks a complete path, which stays as it is; anything else,
  // empty text included, is placed under MasterDirectory.
  if (path.find(':') != std::string::npos || (!path.empty() && (path[0] == '/' || path[0] == '\\'))) return path;
  return NormalizePath(MasterDirectory + path);
}

namespace {
// The cast is valid only for tCFClass objects, so these callbacks must not be set on another kind
// of index file.
void DecodeCFRecord(tIndexFilesClass& file) { static_cast<tCFClass&>(file).DecodeValues(); }
void EncodeCFRecord(tIndexFilesClass& file) { static_cast<tCFClass&>(file).EncodeValues(); }
}  // namespace

tCFClass::tCFClass() : Record(kCFRecordLength, ' ') {
  SetDecodeCallback(DecodeCFRecord);
  SetEncodeCallback(EncodeCFRecord);
}

bool tCFClass::OpenFile(const std::string& folder) {
  const bool opened =
      tIndexFilesClass::OpenFile("CF", folder, "Configuration File", "000a", kCFRecordLength, false, true);
  // Set again after the base class has opened the file, so decoding and encoding are in place
  // whatever the opening did to the callbacks.
  SetDecodeCallback(DecodeCFRecord);
  SetEncodeCallback(EncodeCFRecord);
  return opened;
}

bool tCFClass::FindAndReadRecord(const std::string& key, tCFCalculatedType* destination) {
  ShowProcedureName("IN CF FindAndReadRecord");
  const bool found = FindRecord(key, Record);
  // Runs for a failed search too, so Calc and the caller's destination are then filled as well;
  // only the return value tells whether the key was found.
  DecodeRecord();
  if (destination && destination != &Calc) *destination = Calc;
  if (found) {
    CheckFoundKey(key, Calc.Key, "CF");
    if (this == &CF) ApplyCFOptions();
  }
  return found;
}

// Decodes like FindAndReadRecord but does not publish the options, even when called on CF.
bool tCFClass::ReadRecord() {
  ShowProcedureName("IN CF ReadRecord");
  const bool read = tIndexFilesClass::ReadRecord(Record);
  DecodeRecord();
  return read;
}

void tCFClass::ClearCalculated() { Calc = tCFCalculatedType(); }

// Rebuilds Calc from the record in full: flags, word copies, single bytes, then texts, and last
// the Used copies and the baseline for EncodeValues. Changes made in Calc and not yet encoded are
// lost.
void tCFClass::DecodeValues() {
  if (Record.size() != kCFRecordLength) Record.resize(kCFRecordLength, ' ');
  ClearCalculated();
  Used = tCFUsedType();

  for (const tCFBitField& f : CFBitFields()) Target(Calc, f) = DecodeBits(f, ReadWord(Record, f.Offset, f.Width));
  for (const CopyRow& c : kCopies) {
    const uint16_t w = ReadWord(Record, c.offset, c.width);
    if (c.c32) Calc.*c.c32 = w;
    if (c.c16) Calc.*c.c16 = w;
    if (c.c8) Calc.*c.c8 = static_cast<uint8_t>(w);
  }
  for (const ByteRow& b : kBytes) Calc.*b.target = static_cast<uint8_t>(Record[b.offset]);

  // Read from the record itself, since Calc.Key is not filled yet. The key stays in CFKey until
  // the method returns, for the path expansions below.
  const std::string key = Record.substr(0, kCFKeyLength);
  ScopedCFKey keyForMacros(key);
  for (const TextRow& t : kTexts) {
    std::string& out = Calc.*t.target;
    switch (t.rule) {
      case TextRule::kRaw:
        out = Record.substr(t.offset, t.width);
        break;
      case TextRule::kNulToBlank:
        // The blanks go into the record as well, so a record written back after decoding has them
        // in place of the NULs.
        for (size_t i = t.offset; i < size_t(t.offset) + t.width; ++i)
          if (Record[i] == '\0') Record[i] = ' ';
        out = Record.substr(t.offset, t.width);
        break;
      case TextRule::kTrim:
        out = TrimTrailingControls(Record.substr(t.offset, t.width));
        break;
      case TextRule::kTXTemplate: {
        out = TrimTrailingControls(Record.substr(t.offset, t.width));
        if (size_t at = out.find("@@"); at != std::string::npos) out.replace(at, 2, "[RR]");
        // The replacement adds two characters, so a full 40-character field would outgrow its
        // place.
        if (out.size() > t.width) out.resize(t.width);
        if (out.size() >= 2 && (out[0] == 'E' || out[0] == 'e') && (out[1] == 'K' || out[1] == 'k'))
          out.replace(0, 2, "vt");
        break;
      }
      case TextRule::kRegionPath:
        out = ExpandRegionPath(TrimTrailingControls(Record.substr(t.offset, t.width)));
        break;
      case TextRule::kRegionPath40:
        out = ExpandRegionPath(TrimTrailingControls(Record.substr(t.offset, t.width)));
        if (out.size() > t.width) out.resize(t.width);
        break;
    }
  }

  Used.Text[kCFUsedDataPath] = Calc.DataPath;
  Used.Text[kCFUsedStatementHeader] = Calc.StatementHeader;
  Used.Text[kCFUsedTXDatabaseTemplate] = Calc.TXDatabaseTemplate;
  Used.Text[kCFUsedTransactionTemplate] = Calc.TransactionTemplate;
  Used.Text[kCFUsedMarkerFile] = Calc.MarkerFileName;
  Used.Text[kCFUsedRegionPath] = Calc.RegionPath;
  Used.DirectoryCode = Calc.DirectoryCode;
  Used.Text[kCFUsedText407] = Calc.Text407;

  // EncodeValues compares against this copy. Fields left alone are not written, so the record
  // keeps its own text, such as "@@" or an unexpanded path, where Calc holds the converted form.
  decoded_ = Calc;
}

// Writes back just the fields that differ from the decoded_ copy. A value that does not fit is
// reported and skipped while the others are still written, so a false result can leave a partly
// updated record.
bool tCFClass::EncodeValues(std::vector<std::string>* problems) {
  if (Record.size() != kCFRecordLength) Record.resize(kCFRecordLength, ' ');
  bool ok = true;
  auto report = [&](const std::string& line) {
    ok = false;
    if (problems) problems->push_back(line);
  };

  // Whole words first, so that changed flags win over their word's copy.
  for (const CopyRow& c : kCopies) {
    uint32_t now = 0, then = 0;
    if (c.c32) now = Calc.*c.c32, then = decoded_.*c.c32;
    if (c.c16) now = Calc.*c.c16, then = decoded_.*c.c16;
    if (c.c8) now = Calc.*c.c8, then = decoded_.*c.c8;
    if (now == then) continue;
    // The 32-bit members can hold more than their two stored bytes; such a value is refused, not
    // cut.
    if (now > (c.width == 1 ? 0xFFu : 0xFFFFu)) {
      report(FieldName(c.offset) + ": word copy " + std::to_string(now) + " does not fit");
      continue;
    }
    WriteWord(Record, c.offset, c.width, static_cast<uint16_t>(now));
  }

  for (const tCFBitField& f : CFBitFields()) {
    const uint8_t value = Target(Calc, f);
    if (value == Target(decoded_, f)) continue;
    unsigned bits = 0;
    if (!EncodeBits(f, value, bits)) {
      report(FieldName(f.Offset, f.Bit) + ": value " + std::to_string(value) + " has no stored form");
      continue;
    }
    const bool twoBits = f.Rule != tCFBitRule::kSetTrue && f.Rule != tCFBitRule::kClearTrue;
    const unsigned mask = (twoBits ? 3u : 1u) << f.Bit;
    // Read afresh from the record for each field, so a word copy written above and earlier changed
    // bits of the same word are kept.
    uint16_t word = ReadWord(Record, f.Offset, f.Width);
    // Clears the field's bits and sets the new ones. Code800 going from 1 to 2 in word 0x0008:
    // bits 1, mask 0x000C, result 0x0004.
    word = static_cast<uint16_t>((word & ~mask) | ((bits << f.Bit) & mask));
    WriteWord(Record, f.Offset, f.Width, word);
  }

  for (const ByteRow& b : kBytes)
    if (Calc.*b.target != decoded_.*b.target) Record[b.offset] = static_cast<char>(Calc.*b.target);

  for (const TextRow& t : kTexts) {
    const std::string& now = Calc.*t.target;
    if (now == decoded_.*t.target) continue;
    // Shorter texts are padded with blanks, but the change stamp at 2473 must fill its 27
    // characters exactly.
    if (now.size() > t.width || (t.offset == 2473 && now.size() != t.width)) {
      report(FieldName(t.offset) + ": text of " + std::to_string(now.size()) + " characters does not fit " +
             std::to_string(t.width));
      continue;
    }
    PackCFText(now, &Record[t.offset], t.width);
  }
  return ok;
}

// Takes an image of whatever length, cut or blank padded to the record length; the result tells
// whether the length was right, not whether the content makes sense.
bool tCFClass::Decode(const std::string& image) {
  Record = image;
  const bool exact = Record.size() == kCFRecordLength;
  Record.resize(kCFRecordLength, ' ');
  DecodeValues();
  return exact;
}

bool tCFClass::Encode(std::string& image, std::vector<std::string>* problems) {
  const bool ok = EncodeValues(problems);
  image = Record;
  return ok;
}

void tCFClass::SetRunModeText(const std::string& text) {
  constexpr size_t kOffset = 447, kWidth = 40;
  if (Record.size() != kCFRecordLength) Record.resize(kCFRecordLength, ' ');
  Record.replace(kOffset, text.size() < kWidth ? text.size() : kWidth, text.substr(0, kWidth));
  // Both copies take the new text, so EncodeValues sees no difference here and leaves the field
  // alone.
  Calc.RunModeText = decoded_.RunModeText = TrimTrailingControls(Record.substr(kOffset, kWidth));
}

uint16_t tCFClass::RecordWord(size_t offset) const { return ReadWord(Record, offset, 2); }
uint8_t tCFClass::RecordByte(size_t offset) const {
  return offset < Record.size() ? static_cast<uint8_t>(Record[offset]) : 0;
}

// Copies settings of the decoded CF record to the shared option objects, so CF has to be decoded
// first. The loaders run last and can rely on the options and CFKey set above.
void ApplyCFOptions() {
  const tCFCalculatedType& c = CF.Calc;
  ValueOptions.PlainMinusSign = c.PlainMinusSign();
  ValueOptions.FourWayCodesAsDigits = c.FourWayCodesAsDigits();
  TextOptions.CleanNames = c.CleanNames();
  DisabilityOptions.PeriodsInYears = c.DisabilityPeriodsInYears();
  CFRateOptions.MinimumDecimals = c.RateTablesKeepDecimals() ? 2 : 0;
  CFKey = c.Key;
  CFKey.resize(kCFKeyLength, ' ');
  MessageOptions.SuppressedMessages = c.SuppressedMessages;
  MessageOptions.CFDataPath = CF.Used.Text[kCFUsedDataPath];
  for (void (*loader)() : CFOptionsLoaders()) loader();
  // A copy: a loader may end a scope (and drop its entry) while it runs.
  const auto scoped = ScopedCFOptionsLoaders().Loaders;
  for (const auto& entry : scoped) entry.second();
}

tCFOptionsLoaderScope::tCFOptionsLoaderScope(std::function<void()> loader) {
  tScopedLoaders& l = ScopedCFOptionsLoaders();
  id_ = l.NextId++;
  // An empty function gets a number but no entry, and the destructor then finds nothing to remove.
  if (loader) l.Loaders.emplace_back(id_, std::move(loader));
}

tCFOptionsLoaderScope::~tCFOptionsLoaderScope() {
  auto& loaders = ScopedCFOptionsLoaders().Loaders;
  for (auto it = loaders.begin(); it != loaders.end(); ++it)
    if (it->first == id_) {
      loaders.erase(it);
      return;
    }
}

void AddCFOptionsLoader(void (*loader)()) {
  if (!loader) return;
  auto& loaders = CFOptionsLoaders();
  // A loader registered twice still runs once per ApplyCFOptions. Registering does not run it; it
  // takes effect at the next call.
  for (auto* l : loaders)
    if (l == loader) return;
  loaders.push_back(loader);
}
