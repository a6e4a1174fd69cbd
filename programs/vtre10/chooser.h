// The field chooser: one page of check boxes per record kind of a report
// catalogue, side by side, each page under a title button that toggles its
// boxes; "&Clear Choices" clears every box and "&Report" stores the boxes
// into the selected layout record (option n = the n-th box added). Closing
// the window any other way keeps the record as loaded.
//
// With a person at a display the chooser is a modal window; a scripted or
// unattended run gets it as a pick list, one line per box with its state
// ("[x] Run Date"), then the page buttons and "&Clear Choices": an answer
// works that line, no choice ends as "&Report".
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QFrame;
class QPushButton;

class TfrmFieldChooser : public QDialog {
 public:
  explicit TfrmFieldChooser(QWidget* owner = nullptr);

  struct tBox {
    QCheckBox* Box = nullptr;
    int Page = 1;
    int Accelerator = -1;  // position of the accelerator in the caption, -1 none
    std::string Caption;
  };
  std::vector<tBox> Boxes;
  QFrame* BottomPanel = nullptr;
  QFrame* Pages[4] = {nullptr, nullptr, nullptr, nullptr};
  QPushButton* TitleButtons[4] = {nullptr, nullptr, nullptr, nullptr};
  QPushButton* btnReport = nullptr;
  QPushButton* btnClear = nullptr;
  int Margin = 1;
  bool Building = false;

  void TogglePage(int page);
  void ClearChoices();
  // Option i := state of the i-th box; with `close` the list is emptied and
  // the form closes (the "&Report" button).
  void StoreChoices(bool close);
  void FreePages();
  // The pick-list form of the chooser (scripted and unattended runs).
  void RunAsPickList();

 protected:
  void resizeEvent(QResizeEvent* event) override;
};

// The chooser routines the catalogues call, in this order. The chooser is
// first made wide enough for `columns` columns of the widest of `captions`
// (as far as the screen allows, and never narrower than 1000 pixels).
void CreateChooserFrame(const std::vector<std::string>& captions, int columns);
void AddChooserPage(int page, const std::string& caption, const std::string& hint);
void AddFieldOption(const std::string& caption, const std::string& hint, int page);
void AddFieldOption(const std::string& caption, int page);
// Lays the pages out side by side by their width units (one per 25 boxes).
void LayOutChooserPages();
void ShowFieldChooser();
void ChooserResize();
// The accelerator position of a caption given the captions (and positions)
// of the boxes before it; -1 when none is left.
int AcceleratorPosition(const std::string& caption, const std::vector<TfrmFieldChooser::tBox>& earlier);
// The open chooser, null when none.
TfrmFieldChooser* FieldChooser();
