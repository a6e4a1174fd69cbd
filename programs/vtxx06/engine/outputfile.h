// The viewer's output file: created anew, written in pieces while the
// program runs, finished when it is replaced or the program ends. It is a
// whole output of the file layer (platform::tOutputFile): the bytes go to a
// temporary file beside the name, which is synced and renamed over the name
// when finished; a link, a hard-linked file, a folder or an input of the run
// under the name is refused; a file that is abandoned, or left unfinished
// when the run stops, is removed and the name keeps what it held.
//
// The layer removes unfinished outputs in a halt step it registers when the
// first output of the process is started. A caller that finishes its output
// in a halt step of its own registers that step after Create, so it runs
// first (steps run newest first).
#pragma once
#include <string>
#include <string_view>

#include "platform/file.h"

namespace vtxx06 {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile() = default;  // the layer abandons a file that was not finished
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file `path`. False (with `error` set, nothing created) when
  // the name is refused or the folder cannot be written.
  bool Create(const std::string& path, std::string& error);
  bool IsOpen() const { return out_.Active(); }
  const std::string& Path() const { return out_.FinalPath(); }
  // Appends; false (with `error` set) when the bytes could not be written.
  bool Write(std::string_view bytes, std::string& error);
  // Syncs and renames the file over its name; false with `error` set when
  // that fails (the temporary file is then removed).
  bool Finish(std::string& error);
  // Removes the unfinished file.
  void Abandon() { out_.Abandon(); }

 private:
  platform::tOutputFile out_;
};

}  // namespace vtxx06
