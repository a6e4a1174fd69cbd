// Facts about the machine that the run log and the disk-space checks show.
#pragma once
#include <cstddef>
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
// The allocator's own counts: free bytes held in the heap, of which those in
// small-block lists, and the free top of the heap that could be handed back
// to the system; -1 when unknown.
struct HeapFree {
  int64_t Total = -1;
  int64_t SmallBlocks = -1;
  int64_t Releasable = -1;
};
HeapFree HeapFreeBytes();
// Name of the user running the process.
std::string LoginName();
// The kernel's release text ("6.1.0-13-amd64"); empty when unknown.
std::string OsRelease();
// Fills `n` bytes from the system's secure random source.
void SecureRandomBytes(uint8_t* out, size_t n);
}  // namespace platform
