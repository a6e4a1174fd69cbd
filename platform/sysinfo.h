// Facts about the machine that the run log and the disk-space checks show.
#pragma once
#include <cstdint>
#include <string>

namespace platform {
std::string HostName();
// Free bytes on the file system that holds `path`; -1 when unknown.
int64_t FreeDiskBytes(const std::string& path = ".");
// Total bytes of that file system; -1 when unknown.
int64_t TotalDiskBytes(const std::string& path = ".");
// Available and total memory in bytes (from /proc/meminfo); -1 when unknown.
int64_t FreeMemoryBytes();
int64_t TotalMemoryBytes();
// Name of the user running the process.
std::string LoginName();
}  // namespace platform
