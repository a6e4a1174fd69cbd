/*
 * Puts the program's questions to the user through one Ui object shared by the whole process. The
 * first call of ui() makes it by way of Choose: scripted when VT_UI_SCRIPT names a file, Qt when a
 * display is there, otherwise unattended. SetUi can put another in its place at any time. The
 * scripted kind takes one answer line per question and records each question with its result, and
 * for message boxes it shares SafeAnswer with the unattended kind.
 */
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace platform {
namespace {

// The static lives inside a function so that it is built on first use, whatever order other files'
// globals are initialised in.
std::unique_ptr<Ui>& Current() {
  static std::unique_ptr<Ui> current;
  return current;
}

// Newlines and the separator are escaped so that one question stays one line.
std::string OneLine(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\r') continue;
    if (c == '\n') out += "\\n";
    else if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

// Sends what would have been asked to stderr and returns at once, so a run without a user never
// blocks. Apart from message boxes every question counts as cancelled, and the caller's value,
// path or font is left untouched.
class UnattendedUi : public Ui {
 public:
  UiMode Mode() const override { return UiMode::Unattended; }
  Button MessageBox(MsgType type, unsigned buttons, const std::string& caption,
                    const std::string& text) override {
    std::string t = text;
    // A carriage return would send a terminal back to the line start and overwrite the text.
    for (auto& c : t)
      if (c == '\r') c = ' ';
    std::fprintf(stderr, "%s%s%s\n", caption.c_str(), caption.empty() ? "" : ": ", t.c_str());
    std::fflush(stderr);
    (void)type;
    return SafeAnswer(buttons);
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string&) override {
    std::fprintf(stderr, "%s: %s (no answer: unattended run)\n", caption.c_str(), prompt.c_str());
    return false;
  }
  bool PasswordBox(const std::string& caption, const std::string& prompt, std::string&) override {
    std::fprintf(stderr, "%s: %s (no answer: unattended run)\n", caption.c_str(), prompt.c_str());
    return false;
  }
  int PickList(const std::string& caption, const std::vector<std::string>&) override {
    std::fprintf(stderr, "%s (no choice: unattended run)\n", caption.c_str());
    return -1;
  }
  bool OpenFileDialog(const std::string& caption, const std::string&, const std::string&,
                      std::string&) override {
    std::fprintf(stderr, "%s (no file chosen: unattended run)\n", caption.c_str());
    return false;
  }
  bool FontDialog(const std::string&, FontSpec&) override { return false; }
  bool OpenFilesDialog(const std::string& caption, const std::string&, const std::string&,
                       std::vector<std::string>&) override {
    std::fprintf(stderr, "%s (no file chosen: unattended run)\n", caption.c_str());
    return false;
  }
};

// Answers come from a script file, one line per question, in order:
//   message box   a button name ("OK", "Yes", ...)
//   input box     the text, or "<Cancel>"
//   password box  the text, or "<Cancel>" (never written to the transcript)
//   pick list     the 1-based line number, or 0 for no choice
//   open file     the path, or "<Cancel>"
//   font          "name,size", or "<Cancel>"
//   open files    the paths separated by ";" (names without a folder are
//                 taken in the dialog's folder), or "<Cancel>"
// When the script runs out, the unattended safe answer is given.
class ScriptedUi : public Ui {
 public:
  ScriptedUi(const std::string& script, const std::string& transcript) : transcriptPath_(transcript) {
    std::ifstream in(script, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      // The file is read as binary, so the "\r" of a Windows line ending is removed here. Empty
      // lines are kept as answers, because dropping one would shift all later answers to the wrong
      // questions.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      answers_.push_back(line);
    }
  }
  UiMode Mode() const override { return UiMode::Scripted; }

  Button MessageBox(MsgType type, unsigned buttons, const std::string& caption,
                    const std::string& text) override {
    std::string a;
    Button b = btnNone;
    if (Next(a)) b = ButtonFromName(a);
    // An unknown name, or a button this box does not offer, is replaced: "Yes" for a box with OK
    // and Cancel gives Cancel. The script line is used up all the same.
    if (b == btnNone || !(buttons & b)) b = SafeAnswer(buttons);
    Record("MessageBox|" + MsgTypeName(type) + "|" + OneLine(caption) + "|" + OneLine(text) + "|" +
           ButtonName(b));
    return b;
  }
  bool InputBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    std::string a;
    // An empty line is a valid answer here and sets an empty text; the file dialogs below take it
    // as a cancel. On a cancel `value` keeps what the caller put in.
    bool ok = Next(a) && a != "<Cancel>";
    if (ok) value = a;
    Record("InputBox|" + OneLine(caption) + "|" + OneLine(prompt) + "|" + (ok ? OneLine(value) : "<Cancel>"));
    return ok;
  }
  bool PasswordBox(const std::string& caption, const std::string& prompt, std::string& value) override {
    std::string a;
    bool ok = Next(a) && a != "<Cancel>";
    if (ok) value = a;
    // Only the fact that something was entered is recorded, not the text.
    Record("PasswordBox|" + OneLine(caption) + "|" + OneLine(prompt) + "|" + (ok ? "<entered>" : "<Cancel>"));
    return ok;
  }
  int PickList(const std::string& caption, const std::vector<std::string>& lines) override {
    std::string a;
    int choice = -1;
    if (Next(a)) {
      char* end = nullptr;
      long n = std::strtol(a.c_str(), &end, 10);
      // `end` still at the start means that no number was read. With five lines, "3" gives index
      // 2, while "0", "6" and "abc" give -1. The transcript adds 1 again, so no choice is recorded
      // as 0.
      if (end != a.c_str() && n >= 1 && static_cast<size_t>(n) <= lines.size()) choice = static_cast<int>(n - 1);
    }
    std::string all;
    for (size_t i = 0; i < lines.size(); ++i) all += (i ? "\\n" : "") + OneLine(lines[i]);
    Record("PickList|" + OneLine(caption) + "|" + all + "|" + std::to_string(choice + 1));
    return choice;
  }
  bool OpenFileDialog(const std::string& caption, const std::string& directory, const std::string& filter,
                      std::string& path) override {
    std::string a;
    bool ok = Next(a) && a != "<Cancel>" && !a.empty();
    if (ok) path = a;
    Record("OpenFile|" + OneLine(caption) + "|" + OneLine(directory) + "|" + OneLine(filter) + "|" +
           (ok ? OneLine(path) : "<Cancel>"));
    return ok;
  }
  bool FontDialog(const std::string& caption, FontSpec& font) override {
    std::string a;
    bool ok = Next(a) && a != "<Cancel>";
    if (ok) {
      // "Arial,12" sets name and size; "Arial" alone sets the name and leaves the size the caller
      // passed in.
      auto comma = a.find(',');
      font.name = a.substr(0, comma);
      if (comma != std::string::npos) font.size = std::atoi(a.c_str() + comma + 1);
    }
    Record("FontDialog|" + OneLine(caption) + "|" + (ok ? font.name + "," + std::to_string(font.size) : "<Cancel>"));
    return ok;
  }
  bool OpenFilesDialog(const std::string& caption, const std::string& directory, const std::string& filter,
                       std::vector<std::string>& paths) override {
    std::string a;
    bool ok = Next(a) && a != "<Cancel>" && !a.empty();
    std::string all;
    if (ok) {
      paths.clear();
      size_t start = 0;
      // In folder "/data" the answer "a.txt;/tmp/b.txt" gives "/data/a.txt" and "/tmp/b.txt".
      // `end` is set to the text's length for the last piece, so `start` then passes it and the
      // loop stops.
      while (start <= a.size()) {
        size_t end = a.find(';', start);
        if (end == std::string::npos) end = a.size();
        std::string name = a.substr(start, end - start);
        // Empty pieces, as from a trailing ";", are left out.
        if (!name.empty()) {
          if (name.find('/') == std::string::npos && !directory.empty())
            name = directory + (directory.back() == '/' ? "" : "/") + name;
          paths.push_back(name);
          all += (all.empty() ? "" : ";") + name;
        }
        start = end + 1;
      }
      // An answer made only of ";" names no file and counts as a cancel, although `paths` has been
      // cleared by then.
      ok = !paths.empty();
    }
    Record("OpenFiles|" + OneLine(caption) + "|" + OneLine(directory) + "|" + OneLine(filter) + "|" +
           (ok ? OneLine(all) : "<Cancel>"));
    return ok;
  }

 private:
  // Moves on by exactly one line per question, which keeps script and questions in step. Once the
  // lines are used up it leaves `answer` alone and returns false each time.
  bool Next(std::string& answer) {
    if (pos_ >= answers_.size()) return false;
    answer = answers_[pos_++];
    return true;
  }
  // The file is opened and closed for each line, so the lines written so far are there even if the
  // program ends abruptly. Appending keeps what earlier runs wrote. A failed write is reported on
  // stderr but does not stop the run.
  void Record(const std::string& line) {
    if (transcriptPath_.empty()) return;
    std::ofstream out(transcriptPath_, std::ios::binary | std::ios::app);
    out << line << '\n';
    if (!out) std::fprintf(stderr, "cannot write the UI transcript %s\n", transcriptPath_.c_str());
  }
  std::vector<std::string> answers_;
  size_t pos_ = 0;
  std::string transcriptPath_;
};

// The script comes first, so a scripted run stays scripted on a machine with a display. An empty
// VT_UI_SCRIPT counts as unset.
std::unique_ptr<Ui> Choose() {
  const char* script = std::getenv("VT_UI_SCRIPT");
  if (script && *script) {
    const char* transcript = std::getenv("VT_UI_TRANSCRIPT");
    return MakeScriptedUi(script, transcript ? transcript : "");
  }
  if (DisplayAvailable()) return MakeQtUi();
  return MakeUnattendedUi();
}

}  // namespace

// The default for a Ui that offers only the single-file dialog: the result holds one path, and on
// a cancel `paths` stays unchanged.
bool Ui::OpenFilesDialog(const std::string& caption, const std::string& directory, const std::string& filter,
                         std::vector<std::string>& paths) {
  std::string path;
  if (!OpenFileDialog(caption, directory, filter, path)) return false;
  paths = {path};
  return true;
}

// The reference is good until the next SetUi, which destroys the object behind it, so callers
// should fetch it anew and not keep it.
Ui& ui() {
  auto& c = Current();
  if (!c) c = Choose();
  return *c;
}

// A null replacement makes the next ui() call choose again from the environment.
void SetUi(std::unique_ptr<Ui> replacement) { Current() = std::move(replacement); }

UiMode CurrentUiMode() { return ui().Mode(); }

// The order goes from the answer that commits to least to the one that commits to most: Yes, No
// and Cancel together give Cancel, Yes and No give No, and a lone OK gives OK. A mask with none of
// these buttons also gives OK.
Button SafeAnswer(unsigned buttons) {
  for (Button b : {btnCancel, btnAbort, btnNo, btnIgnore, btnOK, btnYes, btnRetry})
    if (buttons & b) return b;
  return btnOK;
}

// These names are both the transcript's wording and what ButtonFromName accepts from a script, so
// changing one breaks existing scripts.
std::string ButtonName(Button b) {
  switch (b) {
    case btnOK: return "OK";
    case btnCancel: return "Cancel";
    case btnYes: return "Yes";
    case btnNo: return "No";
    case btnAbort: return "Abort";
    case btnRetry: return "Retry";
    case btnIgnore: return "Ignore";
    default: return "None";
  }
}

// The match is exact, case included: "yes" gives btnNone, and the scripted message box then falls
// back on SafeAnswer.
Button ButtonFromName(const std::string& name) {
  for (Button b : {btnOK, btnCancel, btnYes, btnNo, btnAbort, btnRetry, btnIgnore})
    if (ButtonName(b) == name) return b;
  return btnNone;
}

std::string MsgTypeName(MsgType t) {
  switch (t) {
    case MsgType::Error: return "Error";
    case MsgType::Warning: return "Warning";
    case MsgType::Information: return "Information";
    case MsgType::Confirmation: return "Confirmation";
    default: return "Plain";
  }
}

std::unique_ptr<Ui> MakeScriptedUi(const std::string& scriptPath, const std::string& transcriptPath) {
  return std::make_unique<ScriptedUi>(scriptPath, transcriptPath);
}

std::unique_ptr<Ui> MakeUnattendedUi() { return std::make_unique<UnattendedUi>(); }

bool DisplayAvailable() {
  const char* qpa = std::getenv("QT_QPA_PLATFORM");
  // These two Qt platforms show nothing on a screen, so a dialog would wait for a user who cannot
  // see it; they rule out a display even when DISPLAY is set.
  if (qpa && (std::string(qpa) == "offscreen" || std::string(qpa) == "minimal")) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace platform
