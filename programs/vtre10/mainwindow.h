// The viewer's main window: the record screens of the current browse
// position as tab pages, a status strip with the record numbers, an up-down
// button and a record slider, the menus, and the keys for moving and
// searching. Keys are seen by the window before its controls.
#pragma once
#include <QMainWindow>
#include <QSlider>
#include <cstdint>
#include <functional>
#include <string>

class QAction;
class QGroupBox;
class QLabel;
class QToolButton;

// A slider that moves only by its arrow keys and by dragging its thumb:
// page steps, Home, End and clicks on the groove are ignored.
class TFixedTrackbar : public QSlider {
 public:
  explicit TFixedTrackbar(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

// A horizontal up-down button: two arrows that move a position within
// -32000..32000 by one per click and report the click.
class TUpDown : public QWidget {
 public:
  explicit TUpDown(QWidget* parent = nullptr);
  int Position = 0;
  static constexpr int kMin = -32000;
  static constexpr int kMax = 32000;
  std::function<void()> OnClick;
  // The arrow clicks: +1 (forward) or -1 (backward).
  void Step(int direction);
  QToolButton* Backward = nullptr;
  QToolButton* Forward = nullptr;
};

// Called instead of the system beep when set (tests count the beeps).
extern std::function<void()> BeepHook;

class Tfrmvtre10f3 : public QMainWindow {
 public:
  explicit Tfrmvtre10f3(QWidget* parent = nullptr);
  ~Tfrmvtre10f3() override;

  // Caption, placement; in automatic mode the file is opened and the
  // screens built; the user's font.
  void FormCreate();
  void BuildDatabaseTabs();
  void RefreshMainWindow();
  void UpdateStatusBar(int64_t first);
  void SetUpDownBase(int64_t value);
  // The search from the page shown (Search); shows the page it ends on.
  void SearchClick();
  // Builds the page set from `record` (through the slider).
  void ShowPageFrom(int64_t record);
  void btnUpDownClick();
  void tbVL10Change();
  // The key handlers; true when the key was used.
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);
  bool FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void FormResize();
  std::string CaptionText() const;

  // Menu handlers.
  void mnuRecordClick();
  void mnuCompanyClick();
  void mnuRegionClick();
  void mnuFontClick();
  void mnuAboutClick();
  void mnuPreferencesClick();
  void mnuCriteriaSearchClick();
  void mnuReportClick();
  void mnuPolicySearchClick();
  void mnuLastNameSearchClick();
  void mnuExitClick() { close(); }

  // Controls, for the tests.
  QGroupBox* VTXDescription = nullptr;
  QLabel* lblCorvale = nullptr;
  QLabel* VTXLogo = nullptr;
  QLabel* StatusBar_NumberOfRecords = nullptr;
  QLabel* StatusBar_RecordNumber = nullptr;
  TUpDown* btnUpDown = nullptr;
  TFixedTrackbar* tbVL10 = nullptr;
  QWidget* PageArea = nullptr;
  // How often the screens were built (tests).
  int Builds = 0;
  // The record after the last one the page set shows (where Page Down goes).
  int64_t PageEnd = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void CreateMenus();
  void PlaceStatusStrip();
  void ApplyUserFont();
  void SetSlider(int64_t value);
  void SelectTab(int index);
  void NextTab();
  void Beep();
  bool building_ = false;
};

extern Tfrmvtre10f3* MainWindow;
// CreateMainWindow: the window as the application's main form, registered
// as the main form the choice boxes retitle.
Tfrmvtre10f3* CreateMainWindow();
// The interactive start: the window; the file opened at once when parameter
// 3 names the loaded configuration, otherwise after the configuration box
// (when the master directory holds a CF file).
void StartMainWindow();
