/*
 * Wraps the file layer's output object so that each step answers true or false and a failure
 * leaves its text in `error`, which stays untouched on success.
 */
#include "programs/vtxx06/engine/outputfile.h"

namespace vtxx06 {

bool OutputFile::Create(const std::string& path, std::string& error) {
  const platform::tIoResult r = out_.Begin(path);
  if (!r.Ok()) error = r.Text();
  return r.Ok();
}

bool OutputFile::Write(std::string_view bytes, std::string& error) {
  if (!out_.Active()) {
    error = "no output file is open";
    return false;
  }
  const platform::tIoResult r = out_.Append(bytes.data(), bytes.size());
  if (!r.Ok()) error = r.Text();
  return r.Ok();
}

bool OutputFile::Finish(std::string& error) {
  // Finishing without an open file counts as success, whereas Write fails then.
  if (!out_.Active()) return true;
  const platform::tIoResult r = out_.Commit();
  if (!r.Ok()) error = r.Text();
  return r.Ok();
}

}  // namespace vtxx06
