// The interactive implementation of the modal questions, on Qt Widgets.
#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QGuiApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QScreen>
#include <QSpacerItem>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QVBoxLayout>
#include <QDialog>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/qt_text.h"
#include "platform/screens.h"
#include "platform/ui.h"

namespace platform {
namespace {

// QApplication holds on to argc and argv for as long as it lives, so both have static storage and
// are not locals of EnsureApplication.
int g_argc = 1;
// The application's name: the program's own (its name as started), which
// Qt also shows where a window has no caption of its own.
char* g_argv[] = {program_invocation_short_name, nullptr};

// The caption of a message box: the one given; without one, the box's
// kind ("Error", "Warning", "Information", "Confirm") or, for a plain box,
// the application's name.
QString BoxCaption(MsgType type, const std::string& caption) {
  if (!caption.empty()) return FromCp1252(caption);
  switch (type) {
    case MsgType::Error: return QStringLiteral("Error");
    case MsgType::Warning: return QStringLiteral("Warning");
    case MsgType::Information: return QStringLiteral("Information");
    case MsgType::Confirmation: return QStringLiteral("Confirm");
    default: return QGuiApplication::applicationDisplayName();
  }
}

// The width a window needs for `text` beside the window manager's buttons
// in its title bar, or in a line of `font`, at most most of the screen.
int WidthFor(const QString& text, const QFont& font, int extra) {
  // The product comes before the division, as 6 / 5 alone would be 1 in whole numbers: an advance
  // of 200 with an extra of 150 gives 240 + 150 = 390.
  int width = QFontMetrics(font).horizontalAdvance(text) * 6 / 5 + extra;
  // Without a primary screen the width stays uncapped; with 1920 available it stops at 1728.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  return width;
}

// Takes a single bit; btnNone or a combination falls to NoButton. MessageBox uses it both to build
// its set and to recognise the answer, so a new button needs a case here and a place in both of
// its lists.
QMessageBox::StandardButton ToQt(Button b) {
  switch (b) {
    case btnOK: return QMessageBox::Ok;
    case btnCancel: return QMessageBox::Cancel;
    case btnYes: return QMessageBox::Yes;
    case btnNo: return QMessageBox::No;
    case btnAbort: return QMessageBox::Abort;
    case btnRetry: return QMessageBox::Retry;
    case btnIgnore: return QMessageBox::Ignore;
    default: return QMessageBox::NoButton;
  }
}

// Each question first calls EnsureApplication, because no widget may be built before the
// application object exists. Texts go in through FromCp1252 and come back through ToCp1252. A
// caller's value, path, list or font is written only after the user has confirmed, so a cancelled
// dialog leaves it as it was.
class QtUi : public Ui {
 public:
  UiMode Mode() const override { return UiMode::Interactive; }
  Button MessageBox(MsgType type, unsigned buttons, const std::string& caption,
                    const std::string& text) override {
    EnsureApplication();
    QMessageBox box;
    switch (type) {
      case MsgType::Error: box.setIcon(QMessageBox::Critical); break;
      case MsgType::Warning: box.setIcon(QMessageBox::Warning); break;
      case MsgType::Information: box.setIcon(QMessageBox::Information); break;
      case MsgType::Confirmation: box.setIcon(QMessageBox::Question); break;
      default: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(BoxCaption(type, caption));
    box.setText(FromCp1252(text));
    QMessageBox::StandardButtons set;
    for (Button b : {btnOK, btnCancel, btnYes, btnNo, btnAbort, btnRetry, btnIgnore})
      if (buttons & b) set |= ToQt(b);
    // A box asked for without known buttons still gets OK, so that the user can close it; the
    // answer then comes from SafeAnswer, since no bit of `buttons` can match below.
    if (!set) set = QMessageBox::Ok;
    box.setStandardButtons(set);
    // Wide enough for its whole title.
    const QString title = box.windowTitle();
    // The spacer goes into a new last row across all columns of the box's own grid, which then
    // cannot become narrower than the title needs. The layout takes ownership of it. Should the
    // layout not be a grid, the box just keeps its normal width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
      grid->addItem(new QSpacerItem(WidthFor(title, box.font(), 150), 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                    grid->rowCount(), 0, 1, grid->columnCount());
    int r = box.exec();
    // Only a button that was asked for counts as an answer; any other result of exec becomes the
    // safe one.
    for (Button b : {btnOK, btnCancel, btnYes, btnNo, btnAbort, btnRetry, btnIgnore})
      if ((buttons & b) && r == ToQt(b)) return b;
    return SafeAnswer(buttons);
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    EnsureApplication();
    QInputDialog box;
    box.setWindowTitle(FromCp1252(caption));
    box.setLabelText(FromCp1252(prompt));
    box.setTextValue(FromCp1252(value));
    // Wide enough for the text proposed (a path, say) and for the title.
    if (auto* line = box.findChild<QLineEdit*>())
      line->setMinimumWidth(std::max(WidthFor(box.textValue(), box.font(), 20), WidthFor(box.windowTitle(), box.font(), 110)));
    const bool ok = box.exec() == QDialog::Accepted;
    // An empty text that was confirmed is an answer too: `value` becomes empty and the result is
    // true.
    if (ok) value = ToCp1252(box.textValue());
    return ok;
  }
  // Unlike InputBox, it does not show what `value` holds on entry; the field starts empty.
  bool PasswordBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    EnsureApplication();
    QInputDialog box;
    box.setObjectName("frmPassword");
    box.setWindowTitle(FromCp1252(caption));
    box.setLabelText(FromCp1252(prompt));
    box.setInputMode(QInputDialog::TextInput);
    box.setTextEchoMode(QLineEdit::Password);
    // The box takes its final size first, so that it is placed by the size it will be shown with.
    box.adjustSize();
    // Centred on the second monitor when there is one.
    CentreOnPromptMonitor(box);
    if (box.exec() != QDialog::Accepted) return false;
    value = ToCp1252(box.textValue());
    return true;
  }
  int PickList(const std::string& caption, const std::vector<std::string>& lines) override {
    EnsureApplication();
    QDialog dlg;
    dlg.setWindowTitle(FromCp1252(caption));
    auto* layout = new QVBoxLayout(&dlg);
    auto* list = new QListWidget(&dlg);
    for (const auto& l : lines) list->addItem(FromCp1252(l));
    layout->addWidget(list);
    // Stays -1 when the dialog is closed without activating a line, which is the "no choice" of
    // the interface.
    int chosen = -1;
    // There are no buttons: activating a line (Enter or a click, as the desktop is set) stores its
    // row and ends exec. Capturing the locals by reference works because exec returns before they
    // go out of scope.
    QObject::connect(list, &QListWidget::itemActivated, &dlg, [&](QListWidgetItem* item) {
      chosen = list->row(item);
      dlg.accept();
    });
    dlg.exec();
    return chosen;
  }
  bool OpenFileDialog(const std::string& caption, const std::string& directory, const std::string& filter,
                      std::string& path) override {
    EnsureApplication();
    QString f = FromCp1252(filter);
    // Qt wants the patterns separated by blanks inside parentheses: "*.TXT;*.VAL" becomes "(*.TXT
    // *.VAL)". An empty filter is passed on as empty, without parentheses.
    f.replace(';', ' ');
    QString r = QFileDialog::getOpenFileName(nullptr, FromCp1252(caption), FromCp1252(directory),
                                             f.isEmpty() ? QString() : "(" + f + ")");
    if (r.isEmpty()) return false;
    path = ToCp1252(r);
    return true;
  }
  bool OpenFilesDialog(const std::string& caption, const std::string& directory, const std::string& filter,
                       std::vector<std::string>& paths) override {
    EnsureApplication();
    QString f = FromCp1252(filter);
    f.replace(';', ' ');
    const QStringList r = QFileDialog::getOpenFileNames(nullptr, FromCp1252(caption), FromCp1252(directory),
                                                        f.isEmpty() ? QString() : "(" + f + ")");
    if (r.isEmpty()) return false;
    // Cleared only once files were chosen, so that earlier entries are replaced and not added to.
    paths.clear();
    for (const QString& p : r) paths.push_back(ToCp1252(p));
    return true;
  }
  bool FontDialog(const std::string& caption, FontSpec& font) override {
    EnsureApplication();
    QFont initial(FromCp1252(font.name), font.size);
    initial.setBold(font.bold);
    initial.setItalic(font.italic);
    bool ok = false;
    // On Cancel getFont returns a font as well, so `ok` alone tells whether the user chose one.
    QFont f = QFontDialog::getFont(&ok, initial, nullptr, FromCp1252(caption), QFontDialog::MonospacedFonts);
    if (!ok) return false;
    font.name = ToCp1252(f.family());
    font.size = f.pointSize();
    font.bold = f.bold();
    font.italic = f.italic();
    font.underline = f.underline();
    font.strikeOut = f.strikeOut();
    // Not read from the font: the dialog was limited to monospaced fonts.
    font.fixedPitch = true;
    return true;
  }
};

}  // namespace

// Needs no application object yet; the first question creates it.
std::unique_ptr<Ui> MakeQtUi() { return std::make_unique<QtUi>(); }

void EnsureApplication() {
  if (QCoreApplication::instance()) return;
  // The platform variable must be set before the constructor below, which picks the platform
  // plugin from it. A value already in the environment is respected.
  if (!DisplayAvailable() && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  new QApplication(g_argc, g_argv);  // lives until the process ends
}

}  // namespace platform
