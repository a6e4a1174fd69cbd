#include "forms/helpviewer.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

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

THelpViewer::THelpViewer(const tHelpTopicContent& content, QWidget* owner) : QDialog(WithApplication(owner)) {
  setObjectName("frmHelp");
  const std::string code = TrimBlanks(ProgramInfo.ProgramCode);
  const std::string topic = TrimBlanks(content.Name);
  setWindowTitle(platform::FromCp1252(code.empty() ? topic : code + " - " + topic));

  auto* layout = new QVBoxLayout(this);
  text_ = new QPlainTextEdit(this);
  text_->setObjectName("memHelpText");
  text_->setReadOnly(true);
  text_->setLineWrapMode(QPlainTextEdit::NoWrap);
  text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  std::string all;
  for (const auto& line : content.Lines) all += line + "\n";
  text_->setPlainText(platform::FromCp1252(all));
  layout->addWidget(text_, 1);

  list_ = new QListWidget(this);
  list_->setObjectName("lstLinks");
  for (const auto& link : content.Links) {
    links_.push_back(link.Text);
    list_->addItem(platform::FromCp1252(link.Text));
  }
  if (!links_.empty()) {
    auto* label = new QLabel("See also:", this);
    label->setBuddy(list_);
    layout->addWidget(label);
    list_->setMaximumHeight(120);
  }
  list_->setVisible(!links_.empty());
  layout->addWidget(list_);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  go_ = new QPushButton("&Go", this);
  go_->setObjectName("btnGo");
  go_->setEnabled(false);
  go_->setVisible(!links_.empty());
  auto* close = new QPushButton("&Close", this);
  close->setObjectName("btnClose");
  close->setDefault(true);
  buttons->addWidget(go_);
  buttons->addWidget(close);
  layout->addLayout(buttons);

  QObject::connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { go_->setEnabled(row >= 0); });
  QObject::connect(list_, &QListWidget::itemActivated, this,
                   [this](QListWidgetItem* item) { FollowLink(list_->row(item)); });
  QObject::connect(go_, &QPushButton::clicked, this, [this] { GoClick(); });
  QObject::connect(close, &QPushButton::clicked, this, [this] { CloseClick(); });
  resize(620, 420);
}

std::string THelpViewer::Caption() const { return platform::ToCp1252(windowTitle()); }

std::string THelpViewer::Text() const { return platform::ToCp1252(text_->toPlainText()); }

std::vector<std::string> THelpViewer::LinkTexts() const { return links_; }

bool THelpViewer::SelectLink(int index) {
  if (index < 0 || index >= static_cast<int>(links_.size())) return false;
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
  accept();
}

void THelpViewer::CloseClick() {
  next_.clear();
  reject();
}

std::string THelpViewer::Run() {
  next_.clear();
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
