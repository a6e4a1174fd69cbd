/*
 * Edits the report preference word through a column of check boxes. The constructor builds the
 * frame and the two buttons; FormCreate then loads the store and makes the boxes, so it has to run
 * once before ShowModal. From then on the boxes hold the state, both for the modal window and for
 * the pick list, and Word turns them back into bits. The save handler hands that word to the store
 * and writes it, while the cancel handler closes the form without touching the store.
 */
#include "programs/vtre10/preferences.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtre10/layouts.h"

namespace {
// The index of a caption is its bit number, so inserting or reordering entries would change what a
// stored word means: "&Multiple Tab Lines" at index 7 is bit 7, value 128.
const char* const kCaptions[16] = {"Delete &Empty Out File",
                                   "Sprea&dsheet",
                                   "No Policy Sub&totals",
                                   "Excl Related &Coverages",
                                   "&Plans From Menu",
                                   "&Reinsurers Menu",
                                   "&Blank Duplicates",
                                   "&Multiple Tab Lines",
                                   "Combine &Header with Data",
                                   "Don't Open in &Windows",
                                   "&TX codes from Menu",
                                   "Suppress Report &Headings",
                                   "Combine &VL r2,r3,r4,r5 Data",
                                   "Report NET Prems/Allowances",
                                   "Display NET Prems/Allowances",
                                   ""};
constexpr int kBottomHeight = 45;
}  // namespace

const char* const* PreferenceCaptions() { return kCaptions; }

TfrmPreferences::TfrmPreferences(QWidget* owner) : QDialog(owner) {
  setObjectName("frmPreferences");
  setWindowTitle("Preferences");
  resize(250, 544);
  grpOptions = new QGroupBox("Default Options", this);
  grpOptions->setGeometry(0, 0, width(), height() - kBottomHeight);
  auto* bottom = new QFrame(this);
  bottom->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
  lblFilename = new QLabel("Preferences File ", bottom);
  lblFilename->setAlignment(Qt::AlignCenter);
  lblFilename->setGeometry(0, 0, width(), 18);
  lblFilename->hide();
  btnOkay = new QPushButton("&Save", bottom);
  btnOkay->setToolTip("Save changes and exit");
  btnCancel = new QPushButton("C&ancel", bottom);
  btnCancel->setToolTip("Exit without saving changes");
  btnOkay->setGeometry(20, 19, 90, 24);
  btnCancel->setGeometry(width() - 110, 19, 90, 24);
  connect(btnOkay, &QPushButton::clicked, this, [this] { btnOkayClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

void TfrmPreferences::FormCreate() {
  ReportDefaults.LoadPreferences("TX");
  const QString name = platform::FromCp1252(ReportDefaults.FileName);
  // A long path is cut at its left, which keeps the file name readable; the tooltip has the whole
  // path.
  lblFilename->setText(lblFilename->fontMetrics().elidedText(name, Qt::ElideLeft, lblFilename->width()));
  lblFilename->setToolTip(name);
  lblFilename->setVisible(!name.isEmpty());
  const uint16_t word = ReportDefaults.Preferences();
  int top = 1;
  for (int i = 0; i < 16 && kCaptions[i][0] != '\0'; ++i) {
    auto* box = new QCheckBox(kCaptions[i], grpOptions);
    const int h = box->sizeHint().height();
    // The first box stands at 1 + 18 = 19, below the group's title; the later ones follow at their
    // height plus 10, so boxes 20 high start at 19, 49 and 79.
    top += i == 0 ? 18 : h + 10;
    box->setGeometry(10, top, grpOptions->width() - 20, h);
    // A word of 0x0102 ticks the boxes at index 1 and index 8.
    box->setChecked((word >> i) & 1);
    Boxes.push_back(box);
  }
}

uint16_t TfrmPreferences::Word() const {
  uint16_t word = 0;
  // The inverse of the loop in FormCreate: the boxes at index 0 and 9 ticked give 1 + 512 = 513.
  for (size_t i = 0; i < Boxes.size(); ++i)
    if (Boxes[i]->isChecked()) word = uint16_t(word | (1u << i));
  return word;
}

void TfrmPreferences::btnOkayClick() {
  ReportDefaults.SetPreferences(Word());
  ReportDefaults.SavePreferences();
  accept();
}

void TfrmPreferences::btnCancelClick() { reject(); }

void TfrmPreferences::ShowModal() {
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) {
    exec();
    return;
  }
  // The lines are rebuilt on each round, so a toggled box shows its new mark. A line's index
  // equals its box's index, and the cancel line follows at Boxes.size(): with fifteen boxes,
  // answer 15 cancels.
  for (;;) {
    std::vector<std::string> lines;
    for (QCheckBox* b : Boxes) lines.push_back(std::string(b->isChecked() ? "[x] " : "[ ] ") + platform::ToCp1252(b->text()));
    lines.push_back("C&ancel");
    const int choice = platform::ui().PickList("Preferences", lines);
    if (choice < 0) return btnOkayClick();
    if (choice >= int(Boxes.size())) return btnCancelClick();
    Boxes[size_t(choice)]->toggle();
  }
}

void ShowPreferences(QWidget* owner) {
  TfrmPreferences form(owner);
  form.FormCreate();
  form.ShowModal();
}
