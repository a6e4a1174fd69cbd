// The preferences form: the report preference word of the layouts store as
// fifteen check boxes (bit i = box i + 1; bit 15 has no box and is cleared
// by a save). "&Save" writes the word into the store's header, "C&ancel"
// leaves the file as it is. Scripted and unattended runs get the boxes as a
// pick list ("[x] Sprea&dsheet"): an answer toggles a box, the last line is
// "C&ancel", no choice saves.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

// The captions of the sixteen bits; the last is empty (no box).
const char* const* PreferenceCaptions();

class TfrmPreferences : public QDialog {
 public:
  explicit TfrmPreferences(QWidget* owner = nullptr);
  // LoadPreferences("TX"), the file name label and the boxes.
  void FormCreate();
  void btnOkayClick();
  void btnCancelClick();
  // Shows the form (modal window, or the pick list without a person).
  void ShowModal();
  uint16_t Word() const;

  QGroupBox* grpOptions = nullptr;
  QLabel* lblFilename = nullptr;
  QPushButton* btnOkay = nullptr;
  QPushButton* btnCancel = nullptr;
  std::vector<QCheckBox*> Boxes;
};

// The main window's Preferences item.
void ShowPreferences(QWidget* owner);
