/*
 * Reads the record template that describes one type of data file, and answers what depends on it:
 * how wide a field is, whether an item shows for a record, which data files can be offered.
 * LoadTemplate clears the old state, opens the first candidate it can, reads that file whole and
 * has ReadItemTable decode the two item tables. It then derives counts and flags, marks items that
 * reach outside the record and calls LayoutFields, setting Loaded last. The results stay in public
 * members, so callers must look at Loaded before relying on them.
 */
#include "programs/vtxx00/lib/recordtemplate.h"

#include <algorithm>

#include "core/globals.h"
#include "core/messages.h"
#include "core/textutil.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/fieldlayout.h"

tVTTClass VTT;

namespace {

// 16 << 20 is 16,777,216 bytes. LoadTemplate reads the file into memory in one piece, so the size
// is checked against this before the buffer is made.
constexpr int64_t kMaxTemplateBytes = 16 << 20;

// Cuts the path off before taking the last two characters, so a one-character name gives just that
// character and not a separator with it: "data\custAB" gives "AB", "data\x" gives "x".
std::string FileTypeOfName(const std::string& dataFileName) {
  std::string base = dataFileName;
  size_t slash = base.find_last_of("/\\:");
  if (slash != std::string::npos) base = base.substr(slash + 1);
  return base.size() >= 2 ? base.substr(base.size() - 2) : base;
}

void ErrorBox(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", text);
}

}  // namespace

// Only the first group of types takes its width from the template; the others are fixed by the
// type. An unlisted type gives 0, so the bounds check in LoadTemplate then tests its offset alone.
int FieldByteWidth(const tTemplateItem& item) {
  switch (item.TypeCode()) {
    case 0: case 6: case 14: case 15: case 16: case 9: return item.Length;
    case 1: case 5: case 10: case 17: case 18: case 25: case 60: case 61: return 1;
    case 2: case 4: case 12: case 30: case 31: case 32: case 33: case 34: case 35: case 36: return 4;
    case 8: case 20: return 8;
    case 11: case 13: case 19: case 56: case 57: case 91: case 92: return 2;
    case 24: return 3;
    default: return 0;
  }
}

bool ItemVisible(const tTemplateItem& item, const std::string& record, const tTemplateItem& processing) {
  // Offset 0 means no condition, so the first byte of a record can never control an item.
  if (item.ControlOffset == 0) return true;
  if (item.ControlOffset >= record.size()) return false;
  uint8_t b = static_cast<uint8_t>(record[item.ControlOffset]);
  // The '@' rule needs all of its parts: both condition bytes '@', the top bit set in the record
  // byte, and 'Y' as second character of the processed field's hint. Otherwise the ordinary tests
  // below decide.
  if (item.Compare == '@' && item.Mask == '@' && (b & 0x80) && processing.Hint.size() >= 2 && processing.Hint[1] == 'Y')
    return false;
  // Whole-byte compare: the mask plays no part. With Compare 'A' and a record byte 'A', the item
  // shows if bit 7 of Type is set and is hidden if it is clear.
  if (item.Tab & 0x80) {
    bool equal = b == item.Compare;
    return (item.Type & 0x80) ? equal : !equal;
  }
  // Only the masked bits count. With Mask 0x0C and Compare 0x04, byte 0x07 gives 0x04 and shows
  // the item; byte 0x0F gives 0x0C and hides it.
  return (b & item.Mask) == item.Compare;
}

std::vector<std::string> tVTTClass::TemplateNames(const std::string& dataFileName) {
  std::string type = FileTypeOfName(dataFileName);
  return {CurrDir + type + ".vtt", SysDir + type + ".vtt", SysDir + type + ".xxx"};
}

void tVTTClass::Clear() {
  Loaded = false;
  TemplatePath.clear();
  HeaderBytes.fill(0);
  RecordLength = 0;
  KeyFileFlag = false;
  KeyPrefixLength = 0;
  ScreenItems.clear();
  DataFields.clear();
  Order.clear();
  EditableCount = ReadOnlyCount = 0;
  PageCount = 1;
  PoolTotal = 0;
  HelpFile.clear();
}

// A table is a 25-byte head, whose first two bytes hold the count, then the items. Each item is a
// 19-byte descriptor followed by six parts of varying length, in the order of the descriptor's
// length bytes. The position must move past every part, used or not, or the next descriptor is
// read from the wrong place. Each read is preceded by a bounds check.
bool tVTTClass::ReadItemTable(const std::string& bytes, uint32_t position, bool dataFields,
                              std::vector<tTemplateItem>& items) {
  auto ends = [&]() {
    ErrorBox("Error in file " + TemplatePath + ". The template ends inside its " +
             (dataFields ? "data fields" : "screen items") + ".");
    return false;
  };
  size_t at = position;
  if (at + 25 > bytes.size()) return ends();
  auto u8 = [&](size_t p) { return static_cast<uint8_t>(bytes[p]); };
  // Low byte first: bytes 0x2C 0x01 make 0x012C, 300 items.
  uint16_t count = static_cast<uint16_t>(u8(at) | u8(at + 1) << 8);
  at += 25;
  PoolTotal += static_cast<int64_t>(count) * kTemplateItemSize;
  items.reserve(count);
  for (uint16_t n = 0; n < count; ++n) {
    if (at + 19 > bytes.size()) return ends();
    tTemplateItem it;
    it.Number = n;
    it.Type = u8(at + 2);
    it.Tab = u8(at + 3);
    it.Row = u8(at + 4);
    it.Column = u8(at + 5);
    it.Height = static_cast<uint8_t>(u8(at + 6) + 1);
    it.Width = u8(at + 7);
    it.Byte8 = u8(at + 8);
    it.Byte9 = u8(at + 9);
    it.Byte10 = u8(at + 10);
    it.Length = dataFields ? u8(at + 10) : u8(at + 11);
    uint8_t lengths[6] = {u8(at + 11), u8(at + 12), u8(at + 13), u8(at + 14), u8(at + 15), u8(at + 16)};
    uint16_t offset = static_cast<uint16_t>(u8(at + 17) | u8(at + 18) << 8);
    if (offset == 65535) {
      ErrorBox("Error in file " + TrimBlanks(TemplatePath) + ". Possibly a Missing Comma. Contact VTX!");
      offset = 0;
    } else if (offset == 255) {
      offset = 0;
    }
    it.Offset = offset;
    at += 19;
    std::string* texts[4] = {&it.Heading, &it.Hint, &it.Allowed, &it.HelpKey};
    for (int t = 0; t < 4; ++t) {
      if (at + lengths[t] > bytes.size()) return ends();
      if (lengths[t] > 0) {
        texts[t]->assign(bytes, at, lengths[t]);
        // A text that is present counts one byte more than its length: a 5-character heading adds
        // 6. Empty texts add nothing.
        PoolTotal += lengths[t] + 1;
      }
      at += lengths[t];
    }
    if (at + lengths[4] > bytes.size()) return ends();
    if (lengths[4] > 0) {
      // A part shorter than four bytes leaves the rest zero; bytes after the fourth are skipped.
      // The last two form the offset, low byte first: 0x0A 0x01 gives 266.
      uint8_t c[4] = {0, 0, 0, 0};
      for (int i = 0; i < 4 && i < lengths[4]; ++i) c[i] = u8(at + static_cast<size_t>(i));
      it.Compare = c[0];
      it.Mask = c[1];
      it.ControlOffset = static_cast<uint16_t>(c[2] | c[3] << 8);
    }
    at += lengths[4];
    if (at + lengths[5] > bytes.size()) return ends();
    if (lengths[5] > 0) {
      it.IfText.assign(bytes, at, lengths[5]);
      PoolTotal += lengths[5] + 1;
    }
    at += lengths[5];
    items.push_back(std::move(it));
  }
  return true;
}

bool tVTTClass::LoadTemplate(const std::string& dataFileName) {
  Clear();
  DataFileName = dataFileName;
  // Field help of the type: the last 3 characters after a '.', else the last 2.
  {
    size_t mark = dataFileName.find_last_of(".:\\/");
    std::string ext = dataFileName.size() >= 2 ? dataFileName.substr(dataFileName.size() - 2) : dataFileName;
    if (mark != std::string::npos && dataFileName[mark] == '.' && dataFileName.size() >= 3)
      ext = dataFileName.substr(dataFileName.size() - 3);
    // The ending becomes part of a path, so anything but ASCII letters and digits leaves HelpFile
    // empty.
    bool plain = std::all_of(ext.begin(), ext.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    std::string help = MasterDirectory + "help\\vtx" + ext + ".hlp";
    if (plain && platform::FileExists(platform::FindExisting(help))) HelpFile = help;
  }
  std::vector<std::string> names = TemplateNames(dataFileName);
  tIdxFile file;
  for (const std::string& n : names)
    if (platform::FileExists(platform::FindExisting(n)) && file.Open(n, false) == 0) {
      TemplatePath = n;
      break;
    }
  if (TemplatePath.empty()) {
    std::string tried;
    for (const std::string& n : names) tried += (tried.empty() ? "" : ", ") + n;
    ErrorBox("There is no record template for files of type " + FileTypeOfName(dataFileName) + " (looked for " +
             tried + ").");
    return false;
  }
  ErrorObject.TraceLine("Opened " + file.Path());
  int64_t size = file.Size();
  // The first 100 bytes are copied to HeaderBytes below, so a shorter file cannot be used.
  if (size < 100 || size > kMaxTemplateBytes) {
    ErrorBox("Error in file " + TemplatePath + ". It is no record template.");
    return false;
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  if (file.ReadAt(0, bytes.data(), bytes.size()) != size) {
    ReportError(false, 8100, 0, TemplatePath + "~read failed");
    return false;
  }
  file.Close();
  std::copy(bytes.begin(), bytes.begin() + 100, HeaderBytes.begin());
  auto u32 = [&](size_t p) {
    return static_cast<uint32_t>(HeaderBytes[p] | HeaderBytes[p + 1] << 8 | HeaderBytes[p + 2] << 16 |
                                 static_cast<uint32_t>(HeaderBytes[p + 3]) << 24);
  };
  KeyPrefixLength = HeaderBytes[36];
  RecordLength = static_cast<int16_t>(HeaderBytes[37] | HeaderBytes[38] << 8);
  if (!ReadItemTable(bytes, u32(43), false, ScreenItems) || !ReadItemTable(bytes, u32(39), true, DataFields)) {
    Clear();
    return false;
  }
  // Items alone can pass the limit: 800 items of 63 bytes need 50,400 before any text is counted.
  if (PoolTotal > kTemplatePoolSize)
    ReportError(true, 0, kNoteFatal, "vtxx003x Memory Error...expand size; Need " + std::to_string(PoolTotal));
  Order.resize(DataFields.size());
  for (size_t i = 0; i < Order.size(); ++i) Order[i] = static_cast<uint16_t>(i);
  int stamp = 0;
  for (const tTemplateItem& f : DataFields)
    if (static_cast<int>(f.Offset) > RecordLength - 28) ++stamp;
  ReadOnlyCount = stamp + 1;
  EditableCount = std::max(0, static_cast<int>(DataFields.size()) - ReadOnlyCount);
  KeyFileFlag = std::string(HeaderBytes.begin() + 8, HeaderBytes.begin() + 12) == ".IDX";

  // Every byte an item names must lie inside the record.
  auto check = [&](tTemplateItem& it, bool dataField) {
    int64_t len = std::max<int64_t>(RecordLength, 0);
    bool bad = it.ControlOffset != 0 && it.ControlOffset >= len;
    // The end may touch the record's length but not pass it: in a record of 100 bytes a 4-byte
    // field fits at offset 96 and not at 97.
    if (dataField) bad = bad || static_cast<int64_t>(it.Offset) + FieldByteWidth(it) > len;
    if (bad) {
      it.Bad = true;
      ErrorBox("Error in file " + TemplatePath + ". " + (dataField ? "Data field " : "Screen item ") +
               std::to_string(it.Number + 1) + " (" + TrimBlanks(it.Heading) + ") lies outside the record of " +
               std::to_string(len) + " bytes and is left out.");
    }
  };
  for (tTemplateItem& it : ScreenItems) check(it, false);
  for (tTemplateItem& it : DataFields) check(it, true);
  // The layout runs after the checks, so the Bad marks are already set when it sees the items.
  LayoutFields(*this);
  Loaded = true;
  return true;
}

// Appends the paths that exist, first for the plain name and then for the name with SystemCode in
// front. Two candidates can lead to the same file, which is then listed twice.
void tVTTClass::ListDataFiles(const std::string& typeName, std::vector<std::string>& list) {
  auto add = [&](const std::string& p) {
    if (platform::FileExists(platform::FindExisting(p))) list.push_back(p);
  };
  std::string n = typeName;
  add(n);
  if (!MasterDirectory.empty()) add(MasterDirectory + n);
  add(CurrDir + n);
  add(CurrDir + CompanyCode + "\\" + n);
  n = SystemCode + n;
  add(n);
  add(CurrDir + n);
  add(CurrDir + CompanyCode + "\\" + n);
}

std::vector<std::string> tVTTClass::SelectFileEntries() {
  std::vector<std::string> list;
  std::string dir = SysDir.empty() ? "." : platform::FindExisting(SysDir);
  for (const std::string& name : platform::ListDirectory(dir, "*.xxx"))
    if (name.size() > 4) ListDataFiles(name.substr(0, name.size() - 4), list);
  return list;
}
