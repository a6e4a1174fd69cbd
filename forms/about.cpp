/*
 * Builds a fixed-size dialog that presents the program's identity record in white on black, and
 * runs it modally. The constructor does all the work in one pass: pictures, caption and value
 * rows, run date, notice and button become children of one group box, and the final sizes are
 * worked out from the labels once their texts are known. The reading methods take their answers
 * from those widgets, not from the record. Because the dialog frees itself on close, it has to be
 * created on the heap.
 */
#include "forms/about.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

#include "core/globals.h"
#include "core/textutil.h"
#include "forms/pictures.h"
#include "platform/qt_text.h"
#include "platform/ui.h"

namespace {

// palette() is taken as a copy, so the changed palette must be set back on the widget to have an
// effect.
void SetColour(QWidget* w, QPalette::ColorRole role, const QColor& c) {
  QPalette p = w->palette();
  p.setColor(role, c);
  w->setPalette(p);
}

constexpr int kCaptionLeft = 16;
constexpr int kValueLeft = 130;
constexpr int kFirstRow = 96;
constexpr int kRowHeight = 22;

}  // namespace

TfrmAbout::TfrmAbout(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
  platform::EnsureApplication();
  setObjectName("frmAbout");
  setWindowTitle("About this program");
  // After close() the object is deleted by Qt, so no caller may use its pointer once the box has
  // been closed.
  setAttribute(Qt::WA_DeleteOnClose);
  SetColour(this, QPalette::Window, Qt::black);
  setAutoFillBackground(true);

  box_ = new QGroupBox(this);
  box_->setObjectName("GroupBox1");
  SetColour(box_, QPalette::Window, Qt::black);
  SetColour(box_, QPalette::WindowText, Qt::white);

  auto picture = [this](const char* name, const QPixmap& pm, int x, int y) {
    auto* l = new QLabel(box_);
    l->setObjectName(name);
    l->setPixmap(pm);
    l->setGeometry(x, y, pm.width(), pm.height());
    return l;
  };
  picture("imgVTXLogo", forms::LogoPicture(64), 16, 20);
  picture("imgEarthMoon", forms::EarthMoonPicture(64), 96, 20);
  picture("Image1", forms::GlobePicture(48), 176, 28);
  imgTooterBeta_ = picture("imgTooterBeta", forms::TestBuildPicture(40), 230, 32);

  const tProgramInfo& pi = ProgramInfo;
  // The caption, name and value arrays run in parallel. Positions count: index 0 must stay the
  // program code and index 3 the author, as the code below picks them by number.
  const char* captions[] = {"Program", "Version", "Title", "Author", "Date Written", "Date Revised"};
  const char* captionNames[] = {"lblProgramCaption", "lblVersionCaption", "lblTitleCaption",
                                "lblAuthorCaption", "lblDateWrittenCaption", "lblDateRevisedCaption"};
  const char* valueNames[] = {"lblProgramName", "lblVersion", "lblTitle", "lblAuthor", "lblDateWritten",
                              "lblDateRevised"};
  const std::string values[] = {TrimBlanks(pi.ProgramCode), TrimBlanks(pi.Version),     TrimBlanks(pi.Title),
                                TrimBlanks(pi.Author),      TrimBlanks(pi.DateWritten), TrimBlanks(pi.DateRevised)};
  QLabel* valueLabels[6] = {};
  for (int i = 0; i < 6; ++i) {
    // Rows are 22 apart: row 0 stands at 96, row 5 at 96 + 5 * 22 = 206.
    int y = kFirstRow + i * kRowHeight;
    AddLabel(captionNames[i], captions[i], kCaptionLeft, y, Qt::AlignLeft);
    valueLabels[i] = AddLabel(valueNames[i], values[i], kValueLeft, y, Qt::AlignLeft);
  }
  // The values share one column; the program code stands right-aligned in it.
  int column = 220;
  // The column is 220 wide or as wide as the widest value. All six labels get that width, since
  // right alignment shows only in a label wider than its text.
  for (QLabel* l : valueLabels) column = std::max(column, l->width());
  for (QLabel* l : valueLabels) l->resize(column, l->height());
  valueLabels[0]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The rows end at 96 + 132 = 228, so the run date stands at 238 and the notice at 238 + 22 + 6 =
  // 266.
  int y = kFirstRow + 6 * kRowHeight + 10;
  QLabel* run = AddLabel("lblDateRun", RunDateText, 0, y, Qt::AlignCenter);
  const int inner = kValueLeft + column + 8;
  run->setGeometry(0, y, inner, run->height());
  y += kRowHeight + 6;
  // The cut keeps everything up to and including "1996 - "; a run year of 2020 gives "1996 - 2020"
  // at the end.
  std::string notice = std::string(kAboutNoticeDesign).substr(0, 34) + std::to_string(pi.RunYear);
  notice_ = AddLabel("lblNotice", notice, 0, y, Qt::AlignCenter);
  notice_->setGeometry(0, y, inner, notice_->height());
  SetColour(notice_, QPalette::WindowText, QColor(192, 192, 192));

  auto* btnExit = new QPushButton("&okay", box_);
  btnExit->setObjectName("btnExit");
  btnExit->adjustSize();
  btnExit->move(inner - btnExit->width() - 12, 24);
  QObject::connect(btnExit, &QPushButton::clicked, this, [this] { btnExitClick(); });

  const std::string& v = pi.Version;
  // Any first byte above 'Z' shows the picture. The cast keeps bytes from 128 up from comparing as
  // negative where char is signed; an empty version shows none.
  imgTooterBeta_->setVisible(!v.empty() && static_cast<unsigned char>(v[0]) > 'Z');

  // Height: bottom of the notice + 18; width: right edge of the author + 23.
  int height = notice_->y() + notice_->height() + 18;
  // With a column of 220 this is 130 + 220 + 23 = 373, and the group box gets 365, leaving 4 on
  // either side.
  int width = valueLabels[3]->x() + valueLabels[3]->width() + 23;
  box_->setGeometry(4, 0, width - 8, height - 4);
  setFixedSize(width, height);
}

QLabel* TfrmAbout::AddLabel(const char* name, const std::string& text, int x, int y, Qt::Alignment align) {
  auto* l = new QLabel(box_);
  l->setObjectName(name);
  // Plain text keeps Qt from reading characters such as "<" in a record field as markup.
  l->setTextFormat(Qt::PlainText);
  l->setText(platform::FromCp1252(text));
  l->setAlignment(align | Qt::AlignVCenter);
  SetColour(l, QPalette::WindowText, Qt::white);
  // The label takes its natural size here, which the constructor then measures to find the column
  // width.
  l->adjustSize();
  l->move(x, y);
  return l;
}

std::string TfrmAbout::Text(const std::string& controlName) const {
  // Labels are searched before buttons, through all nested children. A button's text comes back
  // with its mnemonic sign: "btnExit" gives "&okay".
  auto* l = findChild<QLabel*>(QString::fromStdString(controlName));
  if (!l) {
    auto* b = findChild<QPushButton*>(QString::fromStdString(controlName));
    return b ? platform::ToCp1252(b->text()) : std::string();
  }
  return platform::ToCp1252(l->text());
}

// isVisibleTo tells whether the picture would show with the dialog, so the answer holds while the
// box is still hidden.
bool TfrmAbout::TestBuildPictureShown() const { return imgTooterBeta_->isVisibleTo(this); }

std::string TfrmAbout::Notice() const { return platform::ToCp1252(notice_->text()); }

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  event->accept();
  close();
}

void ShowAboutBox(QWidget* owner) {
  auto* box = new TfrmAbout(owner);
  // Only a person at a display can close a modal box; scripted and
  // unattended runs pass it by.
  if (platform::CurrentUiMode() != platform::UiMode::Interactive) {
    // A box that was never shown is never closed either, so it has to be deleted by hand here.
    delete box;
    return;
  }
  box->exec();
}
