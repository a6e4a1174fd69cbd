// The file manager's main window: the key line (the current key, "Cancel
// Search"), the work area (the embedded pick list of keys or of files, or
// the record shown), the toolbar (save, "Sort", "More") and the status
// strip (logo, location, track bar, record number, up-down, data-changed
// button); the menus with their enabling rules, the keyboard routing and the
// key trace, and the record and file commands on the key index.
//
// Records are numbered from 1 in node order; the pick list's entry i is
// record i + 1 and keeps its own node number, so every record of a file of
// any size is reached and saved as itself. In READ ONLY runs (access level,
// or a file the user may not write) no command that writes is enabled.
#pragma once
#include <QAbstractListModel>
#include <QMainWindow>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "programs/vtxx00/editscreen.h"
#include "programs/vtxx00/lib/recordeditor.h"

class QAction;
class QLabel;
class QListView;
class QPushButton;
class QSlider;
class QToolButton;
class QWidget;
class QStackedWidget;
class QFrame;
class TfrmDeleteRecords;
class TfrmCopyRecordsFromFile;

// The rows of the key list (the key index's list, loaded in blocks) or of
// the "Select a file" list.
class tPickListModel : public QAbstractListModel {
 public:
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Shows the key index's list; Refresh after blocks were loaded.
  void ShowKeys();
  void ShowFiles(const std::vector<std::string>& files);
  void Refresh();
  bool ShowsKeys() const { return keys_; }
  std::string FileAt(int row) const;

 private:
  bool keys_ = false;
  std::vector<std::string> files_;
};

// Columns of the pick list: list width div (column width + 2), at least 1.
int PickListColumns(int listWidth, int columnWidth);

class TfrmVtxx00 : public QMainWindow {
 public:
  TfrmVtxx00();
  ~TfrmVtxx00() override;

  // ---- form events and state ----
  void FormActivate();
  std::string CaptionString() const;
  void SetCaption();
  void ShowTabInformation();
  void SetMoreButton();
  void SortedButton();
  void BringUpKeys();
  void SetSingleRecordOptions(bool on);
  void SetDeleteOption(bool on);
  void SetNonRecordOptions(bool on);
  void ActivateKeyMenuOptions();
  bool CheckRecordLength(const std::string& fileName, int32_t fileRecordLength);
  // Applies the user's font (or the one given) to the form.
  void ApplyFont(const QFont& font);

  // ---- the pick list ----
  void ShowPickList(const std::string& caption);
  void ClosePickList();
  bool PickListVisible() const;
  void SelectFile();           // "Select a file"
  void ChooseFile(int row);    // Enter or double click in "Select a file"
  bool OpenDataFile(const std::string& path);
  void ShowKeyList();
  void LoadNextBlock();
  void SelectKey();            // Enter or double click in the key list
  int PickColumnWidth() const { return columnWidth_; }
  void SetPickColumnWidth(int width);
  int PickColumns() const;
  QListView* PickList() const { return lstPick_; }

  // ---- record commands ----
  bool NoKeys();
  void ChooseRecord();
  bool SaveRecord();
  bool SaveAsNewKey();
  void GotoRecordNumber();
  void SearchKey();
  void Rebuild100(int64_t n);
  void PositionTrackBar(int64_t k);
  void MoveToNewRecord(int64_t index);
  void UpDownClick(int step);
  void DeleteRecord();
  void SortRecords();
  void CreateNewFile();
  // "Copy from other File": the copy form over the open file.
  void CopyOtherFile();
  void WriteTechnicalInformation();
  void DisplayTechnicalInformation();
  void SpecialDisplay();
  void ExitClick();
  void FontClick();

  // ---- keyboard ----
  bool FormKeyDown(int qtKey, Qt::KeyboardModifiers mods, const QString& text, QObject* target);
  void InterpretChar(int qtKey);
  void InterpretCtrl(int qtKey);

  // ---- what tests and the screenshot look at ----
  int64_t CurrentRecordNumber() const { return current_ + 1; }  // 0 when none
  bool RecordShown() const { return recordShown_; }
  bool EffectiveReadOnly() const;
  QAction* Action(const std::string& name) const;
  QLabel* KeyLabel() const { return lbKeyField_; }
  QLabel* RecordNumberLabel() const { return lblRecordNumber_; }
  QSlider* TrackBar() const { return tbXX00_; }
  QPushButton* CancelSearchButton() const { return btnCancel_; }
  QToolButton* DataChangedButton() const { return btnDataChanged_; }
  QToolButton* SaveButton() const { return sbnSave_; }
  TEditScreen* EditScreen() const { return screen_; }
  // Help > Contents and F1: the program's topic of the help file in the
  // help viewer; without one, the first topic of the file type's help.
  void HelpContents();
  void ToggleMaximized();
  bool SearchCancelled = false;
  // Run for every 1000 nodes of a search (tests click "Cancel Search").
  std::function<void()> SearchProgressHook;
  // Works the delete form in place of showing it modally (tests).
  std::function<void(TfrmDeleteRecords&)> DeleteFormHook;
  // Runs the prepared copy form in place of its modal loop (tests).
  std::function<void(TfrmCopyRecordsFromFile&)> CopyFormHook;
  tRecordEditor Editor;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildMenus();
  void BuildStatusStrip();
  QAction* AddAction(QMenu* menu, const std::string& name, const QString& caption, const QKeySequence& shortcut,
                     std::function<void()> handler);
  void ShowRecordPanel();
  void HideRecordPanel();
  void UpdateRecordPanel();
  bool AskToSaveChanges(bool withCancel);
  void ApplyPickColumns();
  void LayoutStatusStrip();
  std::string CurrentKeyDisplay() const;
  void TraceKey(int qtKey, Qt::KeyboardModifiers mods, const QString& text);

  std::map<std::string, QAction*> actions_;
  QWidget* pnlKeyLine_ = nullptr;
  QLabel* lbKeyField_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QStackedWidget* work_ = nullptr;
  QWidget* pnlPick_ = nullptr;
  QLabel* lblPickCaption_ = nullptr;
  QListView* lstPick_ = nullptr;
  tPickListModel model_;
  TEditScreen* screen_ = nullptr;
  QWidget* pnlToolBar_ = nullptr;
  QToolButton* sbnSave_ = nullptr;
  QPushButton* btnSort_ = nullptr;
  QLabel* lblMore_ = nullptr;
  QPushButton* btnMore_ = nullptr;
  QFrame* strip_ = nullptr;
  QLabel* imgLogo_ = nullptr;
  QLabel* lblCorvale_ = nullptr;
  QSlider* tbXX00_ = nullptr;
  QLabel* imgTooter_ = nullptr;
  QLabel* lblRecordNumber_ = nullptr;
  QToolButton* btnUpDownPrev_ = nullptr;
  QToolButton* btnUpDownNext_ = nullptr;
  QToolButton* btnDataChanged_ = nullptr;

  int columnWidth_ = 0;
  int64_t current_ = -1;       // entry index of the record shown or selected
  bool recordShown_ = false;
  bool pickVisible_ = false;
  bool typedKey_ = false;
  bool activating_ = false;
  bool closing_ = false;
  bool exitConfirmed_ = false;
  bool movingTrackBar_ = false;
  bool shownOnce_ = false;
  unsigned long lastTracedTime_ = 0;
  int lastTracedKey_ = 0;
};

extern TfrmVtxx00* frmVtxx00;
