// Trace files: "T$" + trace name + "." + user code in the temporary
// directory, one line appended per call.
#pragma once
#include <cstdint>
#include <string>

// Appends `line` and a CR LF to the trace file `traceName`. A failure to
// open or write is reported once per run and otherwise ignored. `skip` has
// no effect.
void WriteTrace(const std::string& line, const std::string& traceName, bool skip = false);
// A new run of a program in the same process: its first trace failure is
// reported again.
void StartTraceFailureReports();

// The name of the trace file WriteTrace would write for `traceName` (may
// clear TemporaryDirectory when that directory does not exist).
std::string TraceFileName(const std::string& traceName);

// Unless Turbo Mode is on, appends "<handle> <file name>" to the "Files" trace.
void TraceFile(int handle, const std::string& fileName);

// The file name held by a file variable, trailing blanks removed.
std::string FileRecName(const std::string& fileName);

// Heap trace of allocations ('N') and releases ('D'); writes nothing.
void TraceAllocation(const std::string& routineTag, const std::string& objectName, const void* pointer,
                     int32_t first, int32_t second, char kind);
