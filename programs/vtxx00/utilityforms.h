// The key utilities of the "Utility Options" menu that work on chosen keys:
// "Delete Records from File" lists the open file's keys (the first block,
// sorted, several may be chosen); "Delete selected keys" keeps only the
// chosen ones in the list and the button becomes "Delete Records", which
// marks their nodes deleted through the key index, all or nothing, and
// rebuilds the tree. The list is the form's own, apart from the main form's.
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
