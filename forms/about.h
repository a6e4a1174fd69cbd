// The About box: the program identity record (program code, version,
// title, author, dates written and revised) with the run's date and time;
// a test build (a version beginning with a lower-case letter) carries the
// test-build picture. Any key or the "&okay" button closes it.
#pragma once
#include <QDialog>
#include <string>

class QGroupBox;
class QLabel;
class QPushButton;

// The notice at the bottom: its first 34 characters, then the run year.
inline constexpr const char* kAboutNoticeDesign = "Programs and documents (c) 1996 - 2014";

class TfrmAbout : public QDialog {
 public:
  // Fills the labels from the identity record and sizes the box; it stays
  // hidden until its owner shows it, and is freed when it closes.
  explicit TfrmAbout(QWidget* owner = nullptr);

  // The text of a control by its name ("lblVersion", "lblDateRun", ...);
  // empty for an unknown name.
  std::string Text(const std::string& controlName) const;
  bool TestBuildPictureShown() const;
  // The notice line.
  std::string Notice() const;

  void btnExitClick() { close(); }
  void FormClick() {}

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* AddLabel(const char* name, const std::string& text, int x, int y, Qt::Alignment align);
  QGroupBox* box_ = nullptr;
  QLabel* imgTooterBeta_ = nullptr;
  QLabel* notice_ = nullptr;
};

// Creates the box (owner: `owner`) and shows it modally; it frees itself.
void ShowAboutBox(QWidget* owner = nullptr);
