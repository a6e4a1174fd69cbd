// The pick list: a modal list of text lines, shown sorted by text, from
// which the user chooses one. Each line carries the number under which it
// was added (1 for the first), whatever place sorting gives it. At most one
// pick list exists at a time; the routines below create, fill and show it.
// It belongs to the program's main form when there is one and to the
// application before (the company choice at start-up); the platform's pick
// list shows it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TmnuGenericMenu {
 public:
  struct tLine {
    std::string Text;
    int Number = 0;  // the number under which it was added
  };

  // FormCreate: the list is sorted.
  TmnuGenericMenu();

  std::string Caption = "mnuGenericMenu";
  // Lines in display order.
  const std::vector<tLine>& Lines() const { return lines_; }
  // Sorted by text (without regard to case) while set; lines added while it
  // is clear go to the end.
  void SetSorted(bool sorted);
  bool Sorted() const { return sorted_; }

  // Adds the line with the number (lines already in the list + 1).
  void AddToMenu(const std::string& text);

  // The selected line (display index), -1 when none.
  int Selected = -1;
  // The number of the chosen line; 0 until a line is chosen.
  int Chosen = 0;
  // Called with the chosen line's number when set.
  std::function<void(int)> OnSelect;
  bool Closed = false;

  // Double click or Enter: with a line selected, the notification, the
  // chosen number, and the form closes; without one nothing happens.
  void SelectItem();
  // Enter (13) acts as SelectItem; other keys do nothing.
  void FormKeyPress(char key);

  // The form's height for its lines: lines x line height + frame + 10.
  int FormHeight(int lineHeight, int frameHeight) const;

  // Shows the lines through the platform's pick list; the choice goes
  // through SelectItem. Returns Chosen (0 when closed without a choice).
  int ShowModal();

 private:
  std::vector<tLine> lines_;
  bool sorted_ = false;
};

// Creates the pick list (a new one replaces an earlier one). The result is
// true when no pick list could be made (callers give up then).
bool CreateGenericMenu();
// Adds a line to the current pick list; the second text is not kept.
// Nothing happens without a pick list.
void AddToGenericMenu(const std::string& text, const std::string& second);
// 0 without a pick list. With more than one line the list is shown under
// the caption and the result is the number of the chosen line (0 when none
// was chosen); with one line or none nothing is shown and the result is the
// line count. The pick list is gone afterwards.
int ShowGenericMenu(const std::string& caption);
// The current pick list (null when none), for callers that switch the
// sorting off between creating and filling it.
TmnuGenericMenu* CurrentGenericMenu();
