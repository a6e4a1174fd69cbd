// Numbered operator messages: texts from ERRORS.VTX in the system directory.
#pragma once
#include <cstdint>
#include <string>

// Notes that ReportError adds under the text.
enum : uint32_t {
  kNoteFatal = 1,      // "This is a FATAL error.  The System cannot be run."
  kNoteFreeSpace = 8,  // the free space of the current drive
};

std::string GetErrorText(int32_t number, const std::string& arguments);
// Shows the message; with `abort` set it finishes the run log and ends the
// process with a non-zero exit code.
void ReportError(bool abort, uint16_t number, uint32_t notes, const std::string& arguments);
// False when `needed` bytes are free; otherwise a fatal message ends the run.
bool CheckDiskSpace(int64_t needed);
