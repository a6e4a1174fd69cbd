// The selection criteria form: one check box per criterion, each click asks
// for its values; the list beside them shows the criteria in force. The same
// form, without its list, picks values from a value list ("&Negate",
// "&Invert").
//
// Without a person at a display the form is offered through the platform's
// pick list: one line per box with its state ("[x] Issue Location"); an
// answer clicks that box (its questions follow in the script), no choice
// presses "O&kay". The value dialog lists its values, then "&Negate" and
// "&Invert". Every question loop ends when the answers run out.
#pragma once
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "programs/vtre10/criteria.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

class TfrmCriteriaForm : public QDialog {
 public:
  explicit TfrmCriteriaForm(QWidget* owner = nullptr);

  struct tBox {
    QCheckBox* Box = nullptr;
    std::string Caption;  // without the "X)  " prefix and the '&'
    std::string Hint;
    std::function<void()> Handler;
  };
  QLabel* lblCriteriaSearch;
  QPushButton* btnOkay;
  QListWidget* lbCriteriaCheckListBox;  // null on the value dialog
  std::vector<tBox> Boxes;

  // Criterion boxes in the table's order (16 and 17 on transaction files).
  void SelectCriteria();
  // One box by the layout and accelerator rules.
  QCheckBox* AddBox(const std::string& caption, const std::string& hint, std::function<void()> handler);
  // The first box whose hint holds `key`, or null.
  tBox* FindBox(const std::string& key);
  // Clicks box `index` (0-based): toggles it and runs its handler.
  void ClickBox(size_t index);
  // Shown modally, or offered through the pick list (see above).
  void ShowModal();
  void btnOkayClick();
  void FormResize();

  // Progress panel of the file scan.
  void CreateProgressPanel(const std::string& text);
  void UpdateProgress(int64_t done, int64_t count);
  int ProgressValue() const;  // the bar's value; -1 without a panel
  void FreeProgressPanel();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int rowsPerColumn_ = 0, column_ = 0, boxCount_ = 0, widest_ = 0;
  std::string usedAccelerators_;
  QFrame* panel_ = nullptr;
  QLabel* counter_ = nullptr;
  QProgressBar* bar_ = nullptr;
  friend struct tValueDialog;

 public:
  // The value dialog's buttons (null on the criteria form).
  QPushButton* btnNegate = nullptr;
  QPushButton* btnInvert = nullptr;
  void MakeValueDialog(const std::string& caption);
  // Sized to its boxes, buttons at the right; then shown or offered.
  void LayOutValueDialog();
  void RunValueDialog();
};

// The open criteria form, or null.
extern TfrmCriteriaForm* CriteriaForm;

// The answer text shared by the viewer's questions.
extern std::string CriteriaAnswer;

// The list of the form from the criteria state ("Choose all policies" alone
// when none is set).
void RefreshCriteriaList();
// The criteria form for a report or a criteria search: flags cleared, the
// boxes made and the form shown (not in automatic mode); forgotten after.
void OpenCriteriaForm();
// N without a search set up: a criteria search, or the policy-number or
// last-name question.
void AskSearchKind();

// Entry routines, as the boxes run them.
void CheckAges();
void CheckTableRatings();
void CheckDate();
void CheckDOB();
void CheckAlpha();
void CheckID();
void CheckPolicyNumber();
void CheckNames();
void CheckResidences();
void CheckPlanCodes();
void CheckTransactionCodes();
void CheckDirectFace();
void CheckCededFace();
void CheckFlagOnly(const char* key, int flag);  // facultative, automatic, substandard
void CheckSummaryReport();

// Values of the open file's coverage records into a list (plan code width
// 10, transaction code width 2); the file's position is kept.
void CollectValues(bool planCodes, std::vector<tValueNode>& list);
// The value dialog: marks the values picked; NegateMode as left.
void PickFromList(const std::string& caption, std::vector<tValueNode>& list);
// Values typed one by one ("~" negates).
void TypeValues(const std::string& caption, size_t width, std::vector<tValueNode>& list);
