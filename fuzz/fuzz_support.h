// What every reader target shares: a quiet question interface that gives
// the unattended safe answers, a private folder for the files a target
// writes, and the controlled stop of a reader that halts.
//
// A reader that ends the run (platform::Halt after a fatal message, an
// Abort answer or a refused sign-on) stops in a controlled way; that is a
// normal outcome for a damaged file, never a finding. How the stop is
// caught depends on the runner:
//   - the libFuzzer programs link platform::Halt to a stand-in that throws
//     tHaltStop (fuzz/fuzz_main.cpp), and RunGuarded catches it;
//   - the replay tests run each input in a child process, where the halt
//     ends the child with kHaltExitCode (fuzz/replay.h).
// A crash, an overrun, undefined behaviour, a leak or a hang is a finding.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "platform/ui.h"

namespace vtfuzz {

// Thrown by the libFuzzer programs' stand-in of platform::Halt.
struct tHaltStop {
  int code = 0;
};

// Answers a target gives to the input and password boxes, in order; when
// none is left the box is cancelled. Prepare empties both lists.
inline std::vector<std::string> InputAnswers;
inline std::vector<std::string> PasswordAnswers;

// Every box gets the answer of an unattended run (Cancel, Abort or No),
// every question is refused unless a target left an answer for it; nothing
// is printed.
class QuietUi : public platform::Ui {
 public:
  platform::UiMode Mode() const override { return platform::UiMode::Unattended; }
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&,
                              const std::string&) override {
    return platform::SafeAnswer(buttons);
  }
  bool InputBox(const std::string&, const std::string&, std::string& value) override {
    return Next(InputAnswers, value);
  }
  bool PasswordBox(const std::string&, const std::string&, std::string& value) override {
    return Next(PasswordAnswers, value);
  }
  int PickList(const std::string&, const std::vector<std::string>&) override { return -1; }
  bool OpenFileDialog(const std::string&, const std::string&, const std::string&, std::string&) override {
    return false;
  }
  bool FontDialog(const std::string&, platform::FontSpec&) override { return false; }

 private:
  static bool Next(std::vector<std::string>& answers, std::string& value) {
    if (answers.empty()) return false;
    value = answers.front();
    answers.erase(answers.begin());
    return true;
  }
};

inline const std::string& Folder();

// Removes the private folder (at the end of the process).
inline void RemoveFolder() {
  std::error_code ec;
  const std::string dir = Folder();
  if (::chdir("/") == 0) std::filesystem::remove_all(dir, ec);
}

// The private folder of this process (ends with "/"), made on first use and
// made the working directory, so that trace and log files land in it; it
// goes when the process ends normally.
inline const std::string& Folder() {
  // Never destroyed: the removal at exit still reads it.
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vtfuzz.XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) std::abort();
    std::string dir(buf.data());
    if (::chdir(dir.c_str()) != 0) std::abort();
    std::atexit(RemoveFolder);
    return new std::string(dir + "/");
  }();
  return *folder;
}

inline std::string WriteInput(const std::string& name, const std::string& bytes);

// Trace files and run logs grow with every input: they go now and then.
inline void RemoveGrowingFiles() {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(Folder(), ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("T$", 0) == 0 || name.rfind("log", 0) == 0 || name.rfind("t$", 0) == 0)
      std::filesystem::remove(e.path(), ec);
  }
}

// Sets the process up once and puts the settings a reader depends on back
// to the same values before every input. The system folder holds a small
// ERRORS.VTX, as an installation does (the errors target writes its own).
inline void Prepare() {
  static bool once = [] {
    platform::SetUi(std::make_unique<QuietUi>());
    std::string bytes, error;
    if (BuildErrorsFile({{30, "~1 not found~2"}, {31, "~1 is damaged~2"}, {8002, "File not found ~1"}},
                        bytes, error))
      WriteInput("ERRORS.VTX", bytes);
    return true;
  }();
  (void)once;
  InputAnswers.clear();
  PasswordAnswers.clear();
  static unsigned calls = 0;
  if (++calls % 256 == 0) RemoveGrowingFiles();
  // The folder is the working directory; "./" keeps the case-insensitive
  // search of a missing file from listing the folders above it.
  (void)Folder();
  const std::string dir = "./";
  SysDir = dir;
  CurrDir = dir;
  MasterDirectory = dir;
  TemporaryDirectory = dir;
  DataDirectory = dir;
  DefaultDirectory = dir;
  HelpDirectory = dir;
  SecurityPath = dir;
  UserCode = "FUZ";
  ProgramInfo.UserCode = "FUZ";
  if (ProgramInfo.ProgramCode.empty()) ProgramInfo.ProgramCode = "vtFUZZ  ";
  CompanyCode = "AA";
  SystemCode = "VT";
}

// Writes the input as the file `name` in the private folder; its path.
inline std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  std::string path = Folder() + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();
  return path;
}
inline std::string WriteInput(const std::string& name, const std::string& bytes) {
  return WriteInput(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Removes a file of the private folder (missing is fine).
inline void RemoveFile(const std::string& name) { std::remove((Folder() + name).c_str()); }

// Runs a reader; a controlled halt ends it early. `cleanup` runs either way.
template <class Body, class Cleanup>
void RunGuarded(Body&& body, Cleanup&& cleanup) {
  try {
    body();
  } catch (const tHaltStop&) {
  }
  cleanup();
}
template <class Body>
void RunGuarded(Body&& body) {
  RunGuarded(std::forward<Body>(body), [] {});
}

// A little-endian reader over the input for targets that take parameters
// from it; reads past the end give zero.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  std::string Take(size_t n) {
    size_t k = n < size_ - at_ ? n : size_ - at_;
    std::string s(reinterpret_cast<const char*>(data_ + at_), k);
    at_ += k;
    return s;
  }
  std::string Rest() { return Take(size_ - at_); }
  size_t Left() const { return size_ - at_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// One target: its name (the corpus folder's name) and its entry.
struct tTarget {
  const char* name;
  int (*entry)(const uint8_t* data, size_t size);
};

}  // namespace vtfuzz
