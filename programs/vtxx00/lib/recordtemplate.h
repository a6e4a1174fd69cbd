// Record templates of the file manager: the data dictionary of one file type
// (".vtt" or ".xxx" files). A template gives the record length, whether the
// keys live in a separate ".idx" key file, the key-prefix length, the screen
// items (headings and boxes) and the data fields, each with its type, tab,
// row, column, size, texts, visibility condition and record offset.
//
// The template of a data file is found by the file type (the last two
// characters of the data file's name): CurrDir + type + ".vtt", SysDir +
// type + ".vtt", SysDir + type + ".xxx". Loading checks what it reads: a
// file under none of the names is refused with a message naming the type
// and the names tried; a load that needs more than the 50000-byte item pool
// ends the run with operator message 0; an offset of 65535 shows the
// "Possibly a Missing Comma" box and reads as 0; an item whose bytes lie
// outside the record is reported once and gets no box and no store.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "programs/vtxx00/lib/keyindex.h"

// One item of either table, as loaded, with the layout's fields.
struct tTemplateItem {
  uint16_t Number = 0;   // place in its table, from 0
  uint8_t Type = 0;      // full byte: bits 0-6 the type, bit 7 inverts visibility
  uint8_t Tab = 0;       // full byte: bits 0-6 the tab, 255 every tab, bit 7 whole-byte compare
  uint8_t Row = 0, Column = 0;
  uint8_t Length = 0;    // data field: byte 10; screen item: the heading length
  uint8_t Byte10 = 0;
  uint8_t Height = 1;    // descriptor byte 6 + 1
  uint8_t Width = 0;
  uint8_t Byte8 = 0, Byte9 = 0;
  std::string Heading, Hint, Allowed, HelpKey, IfText;
  uint16_t ControlOffset = 0;
  uint8_t Mask = 0, Compare = 0;
  uint16_t Offset = 0;
  bool Bad = false;  // outside the record: no box, no store
  // Set by the layout.
  uint16_t BoxNumber = 0;
  std::array<uint16_t, 6> Key{};  // sort keys 1-6: right, left, up, down, and the second sort's
  uint8_t TypeCode() const { return Type & 0x7F; }
};

// Record bytes a data field's value takes, by its type (0: none).
int FieldByteWidth(const tTemplateItem& item);

// The visibility condition of an item against a record: with controlling
// offset 0 always shown; `processing` is the field being built or changed
// (its hint decides the '@' rule).
bool ItemVisible(const tTemplateItem& item, const std::string& record, const tTemplateItem& processing);

class tVTTClass {
 public:
  // The names a data file's template is looked for under, in order.
  static std::vector<std::string> TemplateNames(const std::string& dataFileName);
  // Loads the template of a data file, then lays its fields out. False
  // (reported) when no template exists or it cannot be read.
  bool LoadTemplate(const std::string& dataFileName);
  void Clear();

  // The "Select a file" list: the candidate paths of every type that has a
  // ".xxx" file in SysDir, those that exist, in order (duplicates kept).
  static std::vector<std::string> SelectFileEntries();
  static void ListDataFiles(const std::string& typeName, std::vector<std::string>& list);

  tTemplateFacts Facts() const { return {static_cast<uint16_t>(RecordLength > 0 ? RecordLength : 0), KeyFileFlag, KeyPrefixLength}; }

  bool Loaded = false;
  std::string DataFileName, TemplatePath;
  std::array<uint8_t, 100> HeaderBytes{};
  int16_t RecordLength = 0;
  bool KeyFileFlag = false;
  uint8_t KeyPrefixLength = 0;
  std::vector<tTemplateItem> ScreenItems, DataFields;
  std::vector<uint16_t> Order;  // data fields in display order
  int EditableCount = 0, ReadOnlyCount = 0;
  uint8_t PageCount = 1;
  int64_t PoolTotal = 0;
  std::string HelpFile;  // the field help of the file type, when it exists

 private:
  bool ReadItemTable(const std::string& bytes, uint32_t position, bool dataFields, std::vector<tTemplateItem>& items);
};

inline constexpr int64_t kTemplatePoolSize = 50000;
inline constexpr int kTemplateItemSize = 63;

extern tVTTClass VTT;
