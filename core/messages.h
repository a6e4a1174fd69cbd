// Numbered operator messages: texts from ERRORS.VTX in the system directory.
//
// ERRORS.VTX is a file of 100-byte records sorted by message number, without
// a header: bytes 0-1 the number (unsigned, little-endian), byte 2 the length
// of the text (0 to 97), bytes 3-99 the text. In a text "~1" to "~4" mark the
// places of the arguments and "`" is a line break. Numbers 8000 to 8999 are
// operating-system errors (8000 + the system's error number).
//
// The engine's messages go through the error object (core/errorobject.h);
// WriteErrorAndTrace, ReportSortSequence and ReportCorrection are the short
// ways in from the calculation code.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "core/errorobject.h"
#include "platform/file.h"

// Notes that ReportError adds under the text.
enum : uint32_t {
  kNoteFatal = 1,      // "This is a FATAL error.  The System cannot be run."
  kNoteFreeSpace = 8,  // the free space of the current drive
};

// The message text of `number` framed for a box: "~" + the number ("####",
// or "DOSERROR: " and number - 8000 for 8000-8999) + "~", the template with
// each inserted argument framed by tildes, then a blank and the rest of the
// template; arguments the template does not place are added as " (arg)".
// `arguments` holds up to four texts separated by "~". Without ERRORS.VTX the
// result is the number, ":" and the arguments unchanged. Never fails.
std::string GetErrorText(int32_t number, const std::string& arguments);

// The box text ReportError shows: the program code (8 characters) and
// ":ERROR " (15 characters together), the message text (at most 255
// characters) and the notes text (at most 80 characters).
std::string OperatorMessageText(uint16_t number, uint32_t notes, const std::string& arguments);

// Shows the message in an error box. Without `abort` the box has an OK button
// and the routine returns. With `abort` the box has an Abort button; the run
// log is finished with the number and text as its closing text and the
// process ends with platform::kExitFatal.
void ReportError(bool abort, uint16_t number, uint32_t notes, const std::string& arguments);

// False when `needed` bytes are free on the current drive (or when the free
// space cannot be read); otherwise fatal message 21 ends the run.
bool CheckDiskSpace(int64_t needed);

// One engine message to ErrorObject, then the same with kind "T" to
// TraceObject.
void WriteErrorAndTrace(char kind, uint8_t severity, uint16_t number, uint32_t flags, const std::string& text,
                        const tMessageRecord* record);

// What ReportSortSequence reads of the extract object and the engine.
struct tSortSequenceInput {
  uint8_t SortCheck = 0;        // the extract object's sort-check byte
  std::string ExtractKeyText;   // the extract object's current key text
  std::string EngineKeyText;    // the key text the engine keeps in its state
  std::string SortOrder;        // the extract object's sort-order text
};
// Reports an extract out of sort order: when the sort-check byte is 0, the
// caller's state record is cleared when the key texts differ, and message
// 440 ("Sort Sequence=" + the first character of the sort order) goes to
// ErrorObject when the policy's error level (EngineMessageState) is above 2.
void ReportSortSequence(std::span<uint8_t> state, const tSortSequenceInput& input);

// Reports a value the engine corrected: the error levels rise to 3 and
// message 10 goes to ErrorObject with the text
// "<" + what + "> for " + subject + ". Correct " + correction.
void ReportCorrection(const std::string& subject, const std::string& correction, const std::string& what);

// ---- Untyped files ---------------------------------------------------------

// A file read and written byte-wise (record size 1).
struct tUntypedFile {
  platform::tFile File;
  std::string Name;       // the name the file was opened under
  bool ReadOnly = true;
  int64_t At = 0;         // where the next Read or Write starts

  tUntypedFile() = default;
  tUntypedFile(const tUntypedFile&) = delete;
  tUntypedFile& operator=(const tUntypedFile&) = delete;
  ~tUntypedFile() { Close(); }

  bool IsOpen() const { return File.IsOpen(); }
  void Close();
  int64_t Size();                                 // -1 when not open
  bool Seek(int64_t position);
  int64_t Position() const;
  size_t Read(void* buffer, size_t count);        // bytes read
  bool Write(const void* buffer, size_t count);   // false on a short write
};

enum class tOpenOutcome {
  Opened,      // the file exists and is open
  Missing,     // no such file; nothing was opened
  OpenFailed,  // the file exists but could not be opened (the user was told)
};

// File attribute bits as OpenUntypedFile reports them (-1: no such file).
enum : int32_t {
  kAttrReadOnly = 0x01,
  kAttrDirectory = 0x10,
  kAttrArchive = 0x20,
};

// Opens an existing file for byte-wise access, read/write or read-only as
// asked, and records it in the "Files" trace. A failed open shows the box
// "<program code>:ERROR opening [<name>]" with an Abort button and gives
// OpenFailed; the file stays closed.
tOpenOutcome OpenUntypedFile(tUntypedFile& file, int32_t& attributes, const std::string& name, bool readWrite);
