// The viewer's output file: created anew, written in pieces while the
// program runs, finished when it is replaced or the program ends. The bytes
// go to a new temporary file in the same folder (exclusive create, never
// through a link), which is synced and renamed over the final name when it
// is finished; a file that is abandoned is removed. This is the one place
// the viewer writes a file, so a later file layer can take it over here.
#pragma once
#include <string>
#include <string_view>

namespace vtxx06 {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // abandons a file that was not finished
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Starts the file `path`. False (with `error` set, nothing created) when
  // the name is a link or a directory or the folder cannot be written.
  bool Create(const std::string& path, std::string& error);
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& Path() const { return path_; }
  // Appends; false (with `error` set) when the bytes could not be written.
  bool Write(std::string_view bytes, std::string& error);
  // Syncs and renames the file over its name; false with `error` set when
  // that fails (the temporary file is then removed).
  bool Finish(std::string& error);
  // Removes the unfinished file.
  void Abandon();

 private:
  int fd_ = -1;
  std::string path_;
  std::string tempPath_;
};

}  // namespace vtxx06
