// The screen pages of the viewer: every record shown is one tab page of a
// page control filling the main window, laid out on a grid of 80 x 26
// character cells. On a page, bordered boxes group the fields; a field is a
// label placed by column and row within its box.
//
// The page builder keeps the pages and their boxes and field texts; a
// page's panels and labels are made when its tab is first shown (a group of
// thousands of coverages does not create all its labels at once). Dump
// writes every label of every page, whether made yet or not.
#pragma once
#include <QRect>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QFont;
class QFrame;
class QLabel;
class QPoint;
class QTabWidget;
class QWidget;

// A box of a screen: column, row, width and height in cells, caption.
struct tBoxDefinition {
  uint8_t Column;
  uint8_t Row;
  uint8_t Width;
  uint8_t Height;
  const char* Caption;
};

struct tFieldNode {
  std::string Text;
  int Column = 0;
  int Row = 0;
  std::string Hint;
  uint32_t Colour = 0;  // 0xRRGGBB
};

struct tBoxNode {
  int PageNumber = 0;
  int BoxNumber = 0;  // 1 for the first box of its page
  const tBoxDefinition* Definition = nullptr;
  std::string Caption;  // the definition's caption, with a tag when the screen adds one
  std::vector<tFieldNode> Fields;
  QFrame* Panel = nullptr;
  QLabel* CaptionLabel = nullptr;
};

struct tPageNode {
  QWidget* Sheet = nullptr;
  std::string Title;
  int PageNumber = 0;
  int64_t RecordNumber = 0;
  std::vector<tBoxNode> Boxes;
  bool Made = false;  // panels and labels exist
};

class tPageBuilder {
 public:
  int64_t FirstRecord = 0;
  double CellWidth = 0;
  double CellHeight = 0;
  int TabHeight = 0;
  QTabWidget* PageControl = nullptr;
  std::vector<std::unique_ptr<tPageNode>> Pages;
  // Program code "vtRE10": boxes take whole cell heights (other programs
  // sharing the screens keep the reduced height).
  bool FullCellBoxes = true;

  // A page control on `form` filling it, with the form's font; multi-line
  // tabs when asked; hidden while pages are added.
  void CreatePageControl(QWidget* form, bool multipleTabLines);
  // Appends a page; the first page sets FirstRecord := record - 1 and
  // measures the cells.
  void AddPage(const std::string& title, int64_t recordNumber);
  // Cells from the active page's client size.
  void MeasureCells();
  // Cells of a page client area (80 x 26 cells).
  void MeasureCells(int clientWidth, int clientHeight);
  // Selects the first page and shows the control.
  void ShowFirstPage();
  // Frees the pages and the control.
  void FreePages();

  // Painter, always on the last page added.
  void AddScreenPage(const std::string& title, int64_t recordNumber) { AddPage(title, recordNumber); }
  // A new box (caption: the definition's, or `caption` when given).
  void AddBox(const tBoxDefinition& definition, const std::string* caption = nullptr);
  // The box of the last page made from that definition becomes current; the
  // last box when there is none.
  void SelectBox(const tBoxDefinition& definition);
  // A label in the current box; nothing for an empty text.
  void AddField(const std::string& text, int column, int row, const std::string& hint, uint32_t colour);

  // Makes the panels and labels of a page (once).
  void MakePage(int index);
  // Panel geometry of a box with the cell sizes.
  static QRect BoxRect(const tBoxDefinition& d, double cellWidth, double cellHeight, bool fullCellBoxes);
  // One line per box and per label of every page:
  //   page title|box number|box caption|column|row|text|colour|hint
  // (a box's own line has "box" in place of column and row and its cells).
  std::string Dump() const;
  // Rows of tabs above the pages: 1 for the plain tab bar, the wrapped rows
  // with "Multiple Tab Lines".
  int TabRows() const;
  // Multiple tab lines: selects the tab at a point of the strip (what a click
  // does); false when no tab is there.
  bool SelectTabAt(const QPoint& at);
  // Page titles in order.
  std::vector<std::string> Titles() const;

 private:
  tBoxNode* current_ = nullptr;
};

extern tPageBuilder PageBuilder;
