/*
 * Keeps one pick list in a static holder, fills it line by line and hands the user's choice back
 * as a line number. Sorting moves whole lines, so the number travels with its text and SelectItem
 * can turn a display index back into it. Showing takes the list out of the holder and destroys it
 * on return, which ends the life of a pointer from CurrentGenericMenu.
 */
#include "core/picklist.h"

#include <algorithm>

#include "platform/ui.h"

namespace {

std::unique_ptr<TmnuGenericMenu>& Current() {
  static std::unique_ptr<TmnuGenericMenu> menu;
  return menu;
}

// Text order without regard to case: "a" .. "z" count as capitals.
bool Before(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return x < y;
  }
  // Texts equal up to the shorter length: the shorter one comes first.
  return a.size() < b.size();
}

}  // namespace

TmnuGenericMenu::TmnuGenericMenu() { SetSorted(true); }

void TmnuGenericMenu::SetSorted(bool sorted) {
  sorted_ = sorted;
  // Clearing the flag leaves the present order as it is; earlier positions are not restored.
  if (sorted_)
    std::stable_sort(lines_.begin(), lines_.end(), [](const tLine& a, const tLine& b) { return Before(a.Text, b.Text); });
}

void TmnuGenericMenu::AddToMenu(const std::string& text) {
  tLine line{text, static_cast<int>(lines_.size()) + 1};
  if (!sorted_) {
    lines_.push_back(line);
    return;
  }
  // Needs lines_ already sorted, which SetSorted ensures. Equal texts go behind earlier ones;
  // adding "Beta" and then "alpha" shows alpha (2), Beta (1).
  auto at = std::upper_bound(lines_.begin(), lines_.end(), line,
                             [](const tLine& a, const tLine& b) { return Before(a.Text, b.Text); });
  lines_.insert(at, line);
}

void TmnuGenericMenu::SelectItem() {
  if (Selected < 0 || Selected >= static_cast<int>(lines_.size())) return;
  int number = lines_[static_cast<size_t>(Selected)].Number;
  // The callback runs before Chosen and Closed are set, so it must use its argument.
  if (OnSelect) OnSelect(number);
  Chosen = number;
  Closed = true;
}

void TmnuGenericMenu::FormKeyPress(char key) {
  if (key == 13) SelectItem();
}

int TmnuGenericMenu::FormHeight(int lineHeight, int frameHeight) const {
  return static_cast<int>(lines_.size()) * lineHeight + frameHeight + 10;
}

int TmnuGenericMenu::ShowModal() {
  std::vector<std::string> texts;
  texts.reserve(lines_.size());
  for (const auto& l : lines_) texts.push_back(l.Text);
  int index = platform::ui().PickList(Caption, texts);
  if (index >= 0) {
    Selected = index;
    SelectItem();
  }
  Closed = true;
  return Chosen;
}

bool CreateGenericMenu() {
  Current() = std::make_unique<TmnuGenericMenu>();
  return Current() == nullptr;
}

void AddToGenericMenu(const std::string& text, const std::string&) {
  if (Current()) Current()->AddToMenu(text);
}

int ShowGenericMenu(const std::string& caption) {
  // Emptying the holder first means the list is gone on every return path.
  std::unique_ptr<TmnuGenericMenu> menu = std::move(Current());
  if (!menu) return 0;
  menu->Caption = caption;
  int count = static_cast<int>(menu->Lines().size());
  if (count <= 1) return count;
  return menu->ShowModal();
}

TmnuGenericMenu* CurrentGenericMenu() { return Current().get(); }
