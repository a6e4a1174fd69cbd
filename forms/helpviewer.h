// The help viewer: one topic of the help file at a time. The topic's lines
// stand in a read-only text view, its listed links in a list below; a
// double-click (or Enter) on a link, or "Go" with a link selected, follows
// the link; "Close" (or closing the window) ends the help.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "core/helpfile.h"

class QListWidget;
class QPlainTextEdit;
class QPushButton;

class THelpViewer : public QDialog {
 public:
  // Builds the box for `content`; it stays hidden until Run (or show).
  explicit THelpViewer(const tHelpTopicContent& content, QWidget* owner = nullptr);

  // The program code and the topic name, such as "vtRE16 - CONVERT".
  std::string Caption() const;
  // The topic's lines as shown, each ended by a line feed.
  std::string Text() const;
  std::vector<std::string> LinkTexts() const;

  // Selects a link of the list (0-based); false when there is no such link.
  bool SelectLink(int index);
  // The "Go" button: follows the selected link; nothing without one.
  void GoClick();
  // A double-click on a link: follows it.
  void FollowLink(int index);
  // The "Close" button: ends the help.
  void CloseClick();

  // The topic to show next: the text of the link followed (blanks around
  // it removed), or empty when the help ends.
  const std::string& NextTopic() const { return next_; }

  // Shows the box modally until a link is followed or the box is closed;
  // returns NextTopic().
  std::string Run();

 private:
  std::vector<std::string> links_;
  std::string next_;
  QPlainTextEdit* text_ = nullptr;
  QListWidget* list_ = nullptr;
  QPushButton* go_ = nullptr;
};

// The viewer as the help reader calls it: shows the topic and gives back the
// next topic, or empty to end the help.
std::string ShowHelpViewer(const tHelpTopicContent& content);

// Makes the help reader show topics in the viewer, when questions are put
// to a person at a display; scripted and unattended runs keep writing the
// topic to standard output.
void InstallHelpViewer();
