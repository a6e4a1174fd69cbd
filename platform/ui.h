// Modal questions: message boxes, input boxes, password boxes, pick lists,
// the open-file dialog and the font dialog. One interface, three
// implementations chosen at first use:
//   scripted    VT_UI_SCRIPT names a file of answers (one per line, in
//               order); every question is appended to VT_UI_TRANSCRIPT;
//   interactive Qt Widgets when a display is available;
//   unattended  no display and no script: messages go to standard error
//               and every question gets its safe answer (Cancel, Abort, No).
// Texts are Windows-1252 bytes.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class MsgType { Error, Warning, Information, Confirmation, Plain };

// Buttons of a message box; a box shows a set of them, the answer is one.
enum Button : unsigned {
  btnNone = 0,
  btnOK = 1u << 0,
  btnCancel = 1u << 1,
  btnYes = 1u << 2,
  btnNo = 1u << 3,
  btnAbort = 1u << 4,
  btnRetry = 1u << 5,
  btnIgnore = 1u << 6,
};

struct FontSpec {
  std::string name = "Courier";
  int size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool fixedPitch = true;
};

enum class UiMode { Interactive, Scripted, Unattended };

class Ui {
 public:
  virtual ~Ui() = default;
  virtual UiMode Mode() const = 0;
  // Returns the button pressed; always one of `buttons`.
  virtual Button MessageBox(MsgType type, unsigned buttons, const std::string& caption,
                            const std::string& text) = 0;
  // True when the user confirmed; `value` holds the default on entry.
  virtual bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // Like InputBox with the typed text hidden; the text never reaches a transcript.
  virtual bool PasswordBox(const std::string& caption, const std::string& prompt, std::string& value) = 0;
  // Index (0-based) of the chosen line, or -1 for no choice.
  virtual int PickList(const std::string& caption, const std::vector<std::string>& lines) = 0;
  // `filter` lists patterns separated by ';' (such as "*.TXT;*.VAL").
  virtual bool OpenFileDialog(const std::string& caption, const std::string& directory,
                              const std::string& filter, std::string& path) = 0;
  virtual bool FontDialog(const std::string& caption, FontSpec& font) = 0;
  // Several files at once: true when the user chose some; `paths` holds
  // them in the dialog's order. The base form asks for one file.
  virtual bool OpenFilesDialog(const std::string& caption, const std::string& directory,
                               const std::string& filter, std::vector<std::string>& paths);
};

// The implementation in use; chosen by the rule above on first call.
Ui& ui();
// Replaces the implementation (tests); nullptr goes back to the rule.
void SetUi(std::unique_ptr<Ui> replacement);
UiMode CurrentUiMode();

// Safe answer of an unattended run for a box with these buttons.
Button SafeAnswer(unsigned buttons);
// "OK", "Cancel", ... and back; unknown names give btnNone.
std::string ButtonName(Button b);
Button ButtonFromName(const std::string& name);
std::string MsgTypeName(MsgType t);

std::unique_ptr<Ui> MakeScriptedUi(const std::string& scriptPath, const std::string& transcriptPath);
std::unique_ptr<Ui> MakeUnattendedUi();
std::unique_ptr<Ui> MakeQtUi();

// True when a display (X11 or Wayland) is there to show windows on.
bool DisplayAvailable();
// Creates the Qt application object once (offscreen when there is no
// display); forms and the interactive questions need it.
void EnsureApplication();

}  // namespace platform
