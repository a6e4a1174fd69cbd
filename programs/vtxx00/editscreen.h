// The record editor's edit screen: one tab page per page of the record
// template, each an 80 by 24 grid of cells scaled to the page, holding the
// template's headings (labels), boxes (group boxes with teal captions) and
// one borderless line edit per field entry of the editor's model, with its
// blue label on its left. The widgets only show the model: what a box shows
// and how its text is stored is tRecordEditor's.
//
// Leaving a box stores its text into the record (nothing when it was not
// edited), lights the data-changed button through `OnChanged`, and shows or
// hides the fields and headings that depend on the changed bytes. A full
// box moves on to the next field by itself; the Up and Down arrows, Page Up
// and Page Down, Alt+H/Q (field help), Alt+M (maximise or restore) and Alt+Z
// (the character 216) are handled here. The tab widget is hidden while boxes
// are built, placed or refilled, so that it paints once.
#pragma once
#include <QTabWidget>

#include <functional>
#include <string>
#include <vector>

#include "core/helpfile.h"
#include "programs/vtxx00/lib/recordeditor.h"

class QGroupBox;
class QLabel;
class QLineEdit;

class TEditScreen : public QTabWidget {
 public:
  // `record` is the record buffer the boxes show and store into; it must
  // outlive the screen.
  TEditScreen(tRecordEditor& editor, std::string& record, QWidget* parent = nullptr);
  ~TEditScreen() override;

  // Builds the widgets of the editor's entries (the model is built by the
  // caller from the same record); focuses the first field of page "1".
  void BuildEditScreen();
  // Another record was read into the buffer: every box, visibility and
  // the current field kept.
  void RedisplayRecord();
  // Recomputes the cells from the current size and places everything again.
  void RescaleEditScreen();
  void DestroyEditScreen();
  bool Built() const { return built_; }

  // Stores the current box (Save Record and moving to another record run it
  // before they act). True when the record changed.
  bool FieldChanged();

  // ---- navigation ----
  void NextField();
  void PreviousFieldBox();
  void NextFieldBox();
  void FocusFirstFieldOfPage();
  void PageUp();
  void PageDown();
  void ShowFieldHelp();
  // Help > Contents: the first topic of the file type's help.
  void ShowHelpContents();
  // The main form clears the typed-key flag after every key it handles.
  void ClearTypedKey() { typedKey_ = false; }

  // Applies a font to every box, label and heading (colours are kept).
  void ApplyFont(const QFont& font);

  // ---- what the main form and tests look at ----
  int CurrentField() const { return current_; }
  double CellWidth() const { return cellWidth_; }
  double CellHeight() const { return cellHeight_; }
  QLineEdit* Box(int field) const;
  QLabel* FieldLabel(int field) const;
  QLabel* HeadingLabel(int heading) const;
  QGroupBox* HeadingBox(int heading) const;
  int FieldOfBox(const QObject* box) const;

  // Every box read-only (READ ONLY runs); set before BuildEditScreen.
  bool ReadOnlyScreen = false;
  // The data-changed button (the record changed by a stored box).
  std::function<void()> OnChanged;
  // Alt+M: the main form switches between maximised and normal.
  std::function<void()> OnToggleMaximized;
  // Shows a help topic (default: the help viewer, not modal).
  std::function<void(const tHelpTopicContent&)> ShowHelp;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ComputeCells();
  void BuildHeading(int index);
  void CreateFieldBox(int index);
  void CreateEditPopupMenu(QLineEdit* box);
  void PlaceControl(int heading);
  void PlaceHeadingLabel(int heading);
  void PlaceFieldBox(int field);
  void FieldEnter(int field);
  void FieldKeyUp(int field, int qtKey, Qt::KeyboardModifiers mods);
  void PageChanged(int page);
  void SyncVisibility();
  bool CanTakeCursor(int field) const;
  void FocusField(int field);
  void ShowBoxText(int field);
  // Every box shows its field's text again and is sized for it (a wider
  // text is never cut).
  void ShowAllBoxTexts();
  void ReadBoxText(int field);
  bool PassesAllowedSet(int field);

  tRecordEditor& editor_;
  std::string& record_;
  std::vector<QWidget*> pages_;
  std::vector<QLineEdit*> boxes_;
  std::vector<QLabel*> fieldLabels_;
  std::vector<QLabel*> headingLabels_;
  std::vector<QGroupBox*> headingBoxes_;
  double cellWidth_ = 0, cellHeight_ = 0;
  int current_ = -1;
  bool built_ = false;
  bool typedKey_ = false;
  int generation_ = 0;  // screens built so far (late focus moves check it)
  bool quiet_ = false;  // building, refilling or destroying: no stores
};

// The keyword of a field's help key: its first 8 characters, trimmed.
std::string HelpKeyword(const std::string& helpKey);
