// The record editor's model, without widgets: the field entries and heading
// entries of the edit screen built from a loaded record template, what each
// field box shows of the record and how its text is stored back (by the
// field's type), the allowed-character check, which fields and headings are
// visible, and the change stamps of new and saved records. The edit screen
// only places and shows what this model holds.
//
// A box stores its text only when the text differs from the text it was
// last given from the record, so leaving an unedited box never changes a
// byte. Items the template reader found outside the record get no entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "programs/vtxx00/lib/recordtemplate.h"

// One heading or box of the screen items.
struct tHeadingEntry {
  int ItemIndex = 0;
  uint8_t Tab = 0;   // bits 0-6
  int Page = 0;
  int Column = 0, Row = 0;  // relative to the enclosing box when InBox >= 0
  int Width = 0, Height = 0;
  bool IsBox = false;
  int InBox = -1;           // heading entry of the enclosing box
  std::string Text;
  bool Visible = true;
};

// One field box.
struct tFieldEntry {
  int ItemIndex = 0;          // data field of the template
  int Page = 0;
  uint8_t Type = 0;           // low seven bits of the item's type
  int RecordPosition = 0;     // offset plus part offset
  int Row = 0, Column = 0;    // column plus the part's column offset
  int BoxRow = 0, BoxColumn = 0;
  int BoxEntry = -1;          // heading entry of the enclosing box
  int DisplayWidth = 0;       // characters the box holds
  int PartWidth = 0;          // record bytes of a star part (types 8 and 9)
  bool ReadOnly = false;
  bool UpperCaseOnly = false;
  bool UpdateFlag = false;
  bool Visible = true;
  std::string Label;          // empty: no label
  std::string Hint;           // with " (F1 for help)" when there is a help key
  int RightNeighbour = -1;
  std::string Text;           // the box's text
  std::string Shown;          // the text last given from the record
};

class tRecordEditor {
 public:
  explicit tRecordEditor(const tVTTClass& vtt) : vtt_(vtt) {}

  // Builds the entries for the record (field boxes, star parts, tab-255
  // copies, controlling fields, neighbours, stamp fields, visibility).
  void Build(const std::string& record);
  void Clear();
  bool Built() const { return built_; }

  const tTemplateItem& ItemOf(const tFieldEntry& f) const { return vtt_.DataFields[static_cast<size_t>(f.ItemIndex)]; }

  // The text of a field's box from the record.
  std::string DisplayFieldValue(const tFieldEntry& f, const std::string& record) const;
  // Stores the box's text into the record by the field's type; true when
  // the stored value differs from the one before (or the type says so).
  bool StoreFieldValue(tFieldEntry& f, std::string& record) const;
  // The expanded allowed set of a field (types 0 and 17), and whether the
  // box's text passes it; on failure the warning is shown.
  std::string ExpandAllowableSet(const tFieldEntry& f) const;
  bool CheckAllowable(const tFieldEntry& f) const;

  // Leaving field box `index`: check, store, dependants. True when the
  // record changed. `focusBack` is set to the field to focus again, or -1.
  bool FieldChanged(int index, std::string& record, int* focusBack = nullptr);
  void UpdateDependentFields(int index, const std::string& record, int* focusBack = nullptr);
  void UpdateHeadingVisibility(int current, const std::string& record);
  // Another record: every box and visibility from the record.
  void Redisplay(const std::string& record);

  void StampNewRecord(std::string& record) const;
  void StampSavedRecord(std::string& record) const;
  // Who changed the record last, from its stamp fields: "ABC on Fri
  // 15-Mar-2024 at 10:31:00 am"; empty without a time-stamp field.
  std::string ChangedBy(const std::string& record) const;

  std::vector<tFieldEntry> Fields;
  std::vector<tHeadingEntry> Headings;
  int TimeStampField = -1, UserField = -1, CounterField = -1;

 private:
  void BuildHeadings();
  void CreateFieldEdit(int item, int page, int columnOffset, bool readOnly, int width, const std::string& label,
                       int partOffset, const std::string& record);
  void SplitStarFields(int item, int page, bool readOnly, const std::string& label, const std::string& record);
  void MarkControllingFields();
  void LinkFields(const std::string& record);
  int PageOf(uint8_t tab) const;

  const tVTTClass& vtt_;
  bool built_ = false;
};

// The number reader of the numeric types: digits and "." kept; a "%"
// divides by 100 (when `percentDivides`); a leading or trailing "-" makes
// the number negative when `signedType`.
double ReadFieldNumber(const std::string& text, bool signedType, bool percentDivides = true);

// The key index stamps new and saved records through the editor's stamp
// fields (nothing while no screen is built).
void ConnectStampHooks(tKeyClass& index, tRecordEditor& editor);
