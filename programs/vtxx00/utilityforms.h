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
// The header facts of a key index (file, version, sizes, counts, file size)
// stand on the top panel of each form, captions in the tooltip text colour,
// values blue and bold, in columns.
#pragma once
#include <QDialog>

#include <cstdint>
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
