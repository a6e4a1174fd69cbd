// The one way the file manager writes a whole output file (the node
// listing, the bytes of an emptied data file): the bytes go to a new
// temporary file in the target's folder (created exclusively, never through
// a link), are synced, and the temporary file is renamed over the target.
// A target that is a symbolic link is refused. On any failure the target is
// left as it was and the temporary file removed.
#pragma once
#include <string>

// 0 when written; otherwise the system error number (ELOOP for a link).
int WriteOutputFile(const std::string& path, const std::string& bytes);
