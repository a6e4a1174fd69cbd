// The key utilities of the "Utility Options" menu that work on chosen keys:
// "Delete Records from File" lists the open file's keys (the first block,
// sorted, several may be chosen); "Delete selected keys" keeps only the
// chosen ones in the list and the button becomes "Delete Records", which
// marks their nodes deleted through the key index, all or nothing, and
// rebuilds the tree. The list is the form's own, apart from the main form's.
//
// "Technical Information" shows the open file's header facts and its key
// nodes page by page in two columns: node number (teal), key, data position
// (white), prior and next links as node numbers (blue, "-" for none); the
// up-down of the tool bar turns the pages; every row shown also goes to the
// trace. The form replaces the main form on the screen while it is open.
//
// "Copy Records from another File" asks for a file of the open file's type
// (same file type, record length and key length, or it is refused naming
// both), lists all of its keys (sorted, several may be chosen); "Copy
// selected keys" keeps the chosen ones and becomes "Copy Records", which
// asks whether the keys keep their names and whether the records get the
// user/date/time stamp, then adds each record to the open file under its
// own key or under a key typed for it. A key the open file already holds
// asks before its record is overwritten.
//
// The header facts of a key index (file, version, sizes, counts, file size)
// stand on the top panel of each form, captions in the tooltip text colour,
// values blue and bold, in columns.
#pragma once
#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class tKeyClass;

// Fills `panel` with the facts (any earlier contents removed).
void FillHeaderFacts(QWidget* panel, const std::vector<std::pair<std::string, std::string>>& facts);

// One row of the node view.
struct tNodeRow {
  int32_t Node = 0;
  std::string Key;
  int32_t DataPosition = 0;
  std::string Prior, Next;  // node numbers, "-" for an empty link
};

class TfrmTechnicalInformation : public QWidget {
 public:
  TfrmTechnicalInformation(tKeyClass& index, QWidget* owner = nullptr);

  // Shows page p (from 0); the rows shown are kept for Rows().
  void DisplayPage(int page);
  int LinesPerPage() const;
  int Page() const { return page_; }
  int PageCount() const;  // the up-down maximum + 1
  void NextPage();
  void PreviousPage();
  const std::vector<tNodeRow>& Rows() const { return rows_; }
  QWidget* FactsPanel() const { return facts_; }
  QWidget* PagePanel() const { return pagePanel_; }
  QLabel* StatusLabel() const { return status_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceHeadings(int columnLeft, int keyWidth);
  QLabel* AddLabel(const QString& text, const QColor& colour, bool bold, int right, int top, int width = -1);

  tKeyClass& index_;
  QWidget* facts_ = nullptr;
  QWidget* pagePanel_ = nullptr;
  QLabel* status_ = nullptr;
  int page_ = 0;
  bool shown_ = false;
  std::vector<tNodeRow> rows_;
};

// The node view's trace number: whole, thousands grouped, right-aligned in
// `width` characters.
std::string TraceNumber(int64_t value, int width);

class TfrmDeleteRecords : public QDialog {
 public:
  TfrmDeleteRecords(tKeyClass& index, QWidget* owner = nullptr);

  QListWidget* List() const { return list_; }
  QPushButton* Button() const { return button_; }
  QWidget* FactsPanel() const { return facts_; }
  QLabel* StatusLabel() const { return status_; }
  // The button (Enter and a double click too): first keeps the chosen keys,
  // then deletes them. Nothing happens while no key is chosen.
  void ButtonClick();
  // Keys deleted by the form (0 when none, or when the delete failed).
  int32_t DeletedCount() const { return deleted_; }

 private:
  void SelectKeys();
  void DeleteRecords();

  tKeyClass& index_;
  QWidget* facts_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* button_ = nullptr;
  QLabel* status_ = nullptr;
  bool selected_ = false;
  int32_t deleted_ = 0;
};

class TfrmCopyRecordsFromFile : public QDialog {
 public:
  TfrmCopyRecordsFromFile(tKeyClass& target, QWidget* owner = nullptr);
  ~TfrmCopyRecordsFromFile() override;

  // Asks for the source file, opens it and lists its keys. False when the
  // dialog was cancelled or the file cannot be used (refusals are shown);
  // the form is then closed without a change.
  bool Prepare();
  QListWidget* List() const { return list_; }
  QPushButton* Button() const { return button_; }
  QWidget* FactsPanel() const { return facts_; }
  QLabel* StatusLabel() const { return status_; }
  tKeyClass& Source() { return *source_; }
  // The button (Enter and a double click too): first keeps the chosen keys,
  // then copies them. Nothing happens while no key is chosen.
  void ButtonClick();
  // Records added to the open file as new keys.
  int32_t CopiedCount() const { return copied_; }

 private:
  void SelectKeys();
  void CopyRecords();

  tKeyClass& target_;
  std::unique_ptr<tKeyClass> source_;
  QWidget* facts_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* button_ = nullptr;
  QLabel* status_ = nullptr;
  bool selected_ = false;
  int32_t copied_ = 0;
};
