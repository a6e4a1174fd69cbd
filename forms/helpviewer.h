// The help viewer: one topic of the help file at a time. The topic's lines
// stand in a read-only text view, its listed links in a list below; a
// double-click (or Enter) on a link, or "Go" with a link selected, follows
// the link; "Close" (or closing the window) ends the help.
//
// Two ways to use it: help mode runs it modally, one viewer per topic, the
// reader going on with the link followed; a program's F1 shows it beside
// the program's window (ShowProgramHelpWindow), where a link followed is
// read and shown in the same viewer.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "core/helpfile.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

class THelpViewer : public QDialog {
 public:
  // Builds the box for `content`; it stays hidden until Run (or show).
  explicit THelpViewer(const tHelpTopicContent& content, QWidget* owner = nullptr);

  // The program code and the topic name, such as "vtRE16 - CONVERT";
  // "vtRE16 - Help" for the program's own topic.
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

  // Shows `content` in place of the topic shown (caption, lines, links).
  void ShowContent(const tHelpTopicContent& content);
  // Browsing: a link followed is read from the help file and shown here;
  // a link naming no topic leaves the topic shown. Closing hides the box.
  void SetBrowsing(bool on) { browsing_ = on; }

 private:
  bool browsing_ = false;
  QLabel* linksLabel_ = nullptr;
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

// F1 of a program's window: the program's own topic of the help file (the
// topic named by its program code) in a help viewer beside `owner`, not
// modal, browsing (above). F1 again while it is open shows the program's
// topic again and brings the viewer to the front. False, with nothing
// shown, when there is no help file or it has no topic for the program
// (the caller may show its About box instead).
bool ShowProgramHelpWindow(QWidget* owner);
// The viewer ShowProgramHelpWindow shows; nullptr while there is none.
THelpViewer* ProgramHelpWindow();
