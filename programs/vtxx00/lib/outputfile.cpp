#include "programs/vtxx00/lib/outputfile.h"

#include <sys/stat.h>

#include "platform/file.h"

int WriteOutputFile(const std::string& path, const std::string& bytes) {
  // A file replaced keeps the permission bits it had.
  struct stat st {};
  const bool existed = ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  const mode_t mode = st.st_mode & 07777;
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(path);
  if (r.Error == 0) r = out.Append(bytes.data(), bytes.size());
  if (r.Error == 0) r = out.Commit();
  if (r.Error != 0) {
    out.Abandon();
    return r.Error;
  }
  // Written; restoring the bits is a courtesy whose failure changes nothing.
  if (existed) (void)::chmod(path.c_str(), mode);
  return 0;
}
