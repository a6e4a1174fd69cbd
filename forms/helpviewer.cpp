/*
 * Shows a help topic as text with a list of links and serves two modes from one dialog class. Run
 * executes the dialog modally: following a link stores its text in next_ and ends the loop, and
 * the caller decides what to show next. In browsing mode FollowLink reads the linked topic itself
 * and refills the same window through ShowContent. The program's help window is kept in a guarded
 * pointer and reused until its owner destroys it.
 */
#include "forms/helpviewer.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/globals.h"
#include "core/textutil.h"
#include "platform/qt_text.h"
#include "platform/ui.h"

namespace {

// The application object must exist before the first widget is made: help
// mode runs before the program sets its application up.
QWidget* WithApplication(QWidget* owner) {
  platform::EnsureApplication();
  return owner;
}

}  // namespace

// The application is ensured inside the base-class argument, because that is evaluated before
// QDialog's own constructor runs.
THelpViewer::THelpViewer(const tHelpTopicContent& content, QWidget* owner) : QDialog(WithApplication(owner)) {
  setObjectName("frmHelp");
  setSizeGripEnabled(true);
  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("memHelpText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  layout->addWidget(text_, 1);

  list_ = new QListWidget(this);
  list_->setObjectName("lstLinks");
  linksLabel_ = new QLabel("See also:", this);
  linksLabel_->setBuddy(list_);
  layout->addWidget(linksLabel_);
  layout->addWidget(list_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  go_ = new QPushButton("&Go", this);
  go_->setObjectName("btnGo");
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  buttons->addWidget(go_);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  // Go follows the list's current row, so it is usable just while a row is current; clearing the
  // list takes it to -1.
  QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { go_->setEnabled(row >= 0); });
  QObject::connect(list_, &QListWidget::itemActivated, this,
                   [this](QListWidgetItem* item) { FollowLink(list_->row(item)); });
  QObject::connect(go_, &QPushButton::clicked, this, [this] { GoClick(); });
  QObject::connect(close, &QPushButton::clicked, this, [this] { CloseClick(); });
  ShowContent(content);
  // Room for a line of 80 characters and twenty lines of the text's face.
  const QFontMetrics fm(text_->font());
  resize(std::max(620, fm.horizontalAdvance(QString(80, QChar('M'))) + 60),
         std::max(420, fm.lineSpacing() * 20 + 160));
}

void THelpViewer::ShowContent(const tHelpTopicContent& content) {
  const std::string code = TrimBlanks(ProgramInfo.ProgramCode);
  const std::string topic = TrimBlanks(content.Name);
  // The program's own topic is its help: "vtXX00 - Help".
  setWindowTitle(platform::FromCp1252(code.empty() ? topic : code + " - " + (topic == code ? "Help" : topic)));
  std::string all;
  for (const auto& line : content.Lines) all += line + "\n";
  text_->setPlainText(platform::FromCp1252(all));
  links_.clear();
  list_->clear();
  for (const auto& link : content.Links) {
    links_.push_back(link.Text);
    list_->addItem(platform::FromCp1252(link.Text));
  }
  // A list of a few links is as high as its lines, up to 120 pixels.
  const int rows = list_->sizeHintForRow(0) * static_cast<int>(links_.size());
  // Four rows of 17 pixels with a frame of 1 give 68 + 2 + 4 = 74; ten rows would give 176 and are
  // cut to 120, after which the list scrolls.
  list_->setMaximumHeight(std::min(120, rows + 2 * list_->frameWidth() + 4));
  linksLabel_->setVisible(!links_.empty());
  list_->setVisible(!links_.empty());
  go_->setEnabled(false);
  go_->setVisible(!links_.empty());
}

std::string THelpViewer::Caption() const { return platform::ToCp1252(windowTitle()); }

std::string THelpViewer::Text() const { return platform::ToCp1252(text_->toPlainText()); }

std::vector<std::string> THelpViewer::LinkTexts() const { return links_; }

bool THelpViewer::SelectLink(int index) {
  if (index < 0 || index >= static_cast<int>(links_.size())) return false;
  // Changing the current row emits currentRowChanged, which in turn enables Go.
  list_->setCurrentRow(index);
  return true;
}

void THelpViewer::GoClick() {
  int row = list_->currentRow();
  if (row >= 0) FollowLink(row);
}

void THelpViewer::FollowLink(int index) {
  if (index < 0 || index >= static_cast<int>(links_.size())) return;
  std::string target = TrimBlanks(links_[static_cast<size_t>(index)]);
  if (target.empty()) return;  // a blank link leads nowhere
  next_ = target;
  // Outside browsing, accept ends exec and Run hands next_ to its caller.
  if (!browsing_) {
    accept();
    return;
  }
  tHelpTopicContent content;
  // The new topic is read into a local first, so a failed read leaves the text and links on screen
  // as they were.
  if (ReadHelpTopic(target, content)) ShowContent(content);
}

void THelpViewer::CloseClick() {
  next_.clear();
  // Hiding keeps the browsing window alive for the next F1; a modal box has to end its exec
  // instead.
  if (browsing_) hide();
  else reject();
}

std::string THelpViewer::Run() {
  next_.clear();
  // Escape or the window's close button rejects the dialog without passing through CloseClick, so
  // next_ is cleared here too.
  if (exec() != QDialog::Accepted) next_.clear();
  return next_;
}

std::string ShowHelpViewer(const tHelpTopicContent& content) {
  THelpViewer box(content);
  return box.Run();
}

void InstallHelpViewer() {
  if (platform::CurrentUiMode() == platform::UiMode::Interactive) HelpViewerHook = ShowHelpViewer;
}

namespace {
QPointer<THelpViewer> g_programHelp;
}  // namespace

THelpViewer* ProgramHelpWindow() { return g_programHelp; }

bool ShowProgramHelpWindow(QWidget* owner) {
  tHelpTopicContent content;
  // Reading comes before any window work, so a missing topic neither creates a viewer nor disturbs
  // one already open.
  if (!ReadHelpTopic(PadRight(ProgramInfo.ProgramCode, 8), content)) return false;
  // The pointer is null at first and again after an owner has deleted its child viewer. While a
  // viewer exists, the owner passed in is not used.
  if (!g_programHelp) {
    g_programHelp = new THelpViewer(content, owner);
    g_programHelp->SetBrowsing(true);
    g_programHelp->setModal(false);
  } else {
    g_programHelp->ShowContent(content);
  }
  g_programHelp->show();
  g_programHelp->raise();
  g_programHelp->activateWindow();
  return true;
}
