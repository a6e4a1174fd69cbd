// The one way the file manager writes a whole output file (the node
// listing, the bytes of an emptied data file), through the platform's
// output file (platform/file.h tOutputFile): a temporary file beside the
// target, synced and renamed over it; a link, a hard-linked or non-regular
// target is refused. A replaced file keeps its permission bits. On any
// failure the target is left as it was and the temporary file removed.
#pragma once
#include <string>

// 0 when written; otherwise the system error number (ELOOP for a link).
int WriteOutputFile(const std::string& path, const std::string& bytes);
