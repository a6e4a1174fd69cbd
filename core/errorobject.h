// The engine's two text writers and the lookup of numbered message texts.
//
//   ErrorObject  numbered message lines with a kind letter ("E" error,
//                "W" warning, "M" note, "T" trace) and a level 0 to 5,
//                written to "t$" + program code + ".ERR" in the CF data
//                directory and shown on the run window;
//   TraceObject  free text lines written to a trace file (the main menu's
//                and the file manager's start-up trace, the detail trace of
//                one policy).
//
// ERRORS.VTX (see core/messages.h) is read once into memory and searched
// there; the search is the same halving walk as over the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"

// ---- What the writers read of the configuration and the engine -------------

// Settings of the chosen CF record that the messages use. The CF record code
// fills them when a configuration is chosen (the CF key itself is CFKey in
// core/globals.h); Turbo Mode is bit kRunTurboMode of ProgramInfo.RunFlags.
struct tMessageOptions {
  // Suppressed message numbers, each written as the number followed by ";"
  // (80 characters, trailing blanks removed).
  std::string SuppressedMessages;
  // The CF data directory (the company's data directory after company
  // set-up); the error file and relative writer names go there.
  std::string CFDataPath;
};
extern tMessageOptions MessageOptions;

// The coverage record an engine message is about (the engine's rider node).
struct tMessageRecord {
  std::string Key;      // its first 10 characters
  char Code = ' ';      // its one-character code
  uint8_t Flag = 0;     // non-zero: the error file names the coverage
  uint8_t LowAge = 0;   // age limits of the coverage
  uint8_t HighAge = 0;
};

// The engine's position and levels as the writers read them. The engine
// keeps these fields up to date (they stay empty in programs without it) and
// sets the hooks it provides.
struct tEngineMessageState {
  std::string PolicyKey;      // current policy key (25 characters)
  std::string PolicyKeyText;  // current key text (28 characters)
  std::string CoverageId;     // 14-byte coverage identification
  uint8_t ReversalMode = 0;   // 1 while reversal transactions are written
  int64_t ChangeMask = 0;     // the policy's changes (bits 0 to 31 are shown)
  // Raises the run's and the current policy's error levels to at least
  // `level`; nothing when not set.
  void (*RaiseErrorLevel)(uint8_t level) = nullptr;
  // The current policy's error level; 0 when not set.
  uint8_t (*PolicyErrorLevel)() = nullptr;

  // No policy in hand, as a run starts: the keys and the coverage empty,
  // no reversal and no change; the hooks stay connected.
  void ClearPolicy();
};
extern tEngineMessageState EngineMessageState;

// The run window's message lines: set while the run window exists.
extern void (*RunWindowMessageHook)(const std::string& line);

// ---- ERRORS.VTX --------------------------------------------------------------

inline constexpr int kErrorsRecordLength = 100;
inline constexpr int kErrorsTextLength = 97;
inline constexpr const char* kUnknownErrorMessage = "unknown error message";

class tErrorsFile {
 public:
  // Reads SysDir + "ERRORS.VTX" into memory unless it is already held for
  // the current SysDir; false when there is no such file.
  bool Open();
  int32_t RecordCount() const { return count_; }
  // Reads record `index` into Number and Text; false outside the file.
  bool ReadRecord(int32_t index);
  // Halving search for `number`: true with Number and Text of its record;
  // false with Text "unknown error message" (also for a file of no records).
  bool FindMessage(int32_t number);
  // Drops the copy held in memory (the next Open reads the file again).
  void Forget();

  uint16_t Number = 65000;
  std::string Text;

 private:
  std::string sysDir_;
  std::string bytes_;
  int32_t count_ = 0;
  bool loaded_ = false;
};
extern tErrorsFile ErrorsFile;

// One message of the message file's source.
struct tMessageSource {
  uint16_t number = 0;
  std::string text;
};
// The bytes of an ERRORS.VTX holding `messages`, sorted by number. False
// with `error` set for a number given twice or a text longer than 97 bytes.
bool BuildErrorsFile(std::vector<tMessageSource> messages, std::string& bytes, std::string& error);

// ---- The writers -----------------------------------------------------------

class tErrorObject {
 public:
  bool IsOpen = false;
  bool IsEnabled = false;
  std::string LastLine;

  // Opens the object's text file. A name without a path ("/", "\" or a drive
  // colon) goes to the CF data directory as "t$" + name; a name whose folder
  // does not exist goes to the current directory. For writing the file is
  // made anew; when that fails the next name is tried (the character before
  // the extension raised, or a "0" put there), at most 100 times; false when
  // no file could be made. For reading: false when the file does not exist.
  // A ".TRC" file is enabled only while Turbo Mode is off.
  bool OpenFile(const std::string& name, bool forWriting);
  // Opens TemporaryDirectory + "t$" + program code + "." + user + ".txt" and
  // writes the header and the six setting lines.
  void OpenTrace();
  void WriteHeader();
  // Writes one line (at most 255 characters) to an open trace file, shows it
  // on the run window unless Turbo Mode is on, and flushes the file.
  void TraceLine(const std::string& line);
  // One numbered message (see the .cpp for the line layouts).
  void WriteLine(char kind, uint8_t level, uint16_t number, uint32_t flags, const std::string& text,
                 const tMessageRecord* record);
  // The name of the open file (empty when none).
  const std::string& FileName() const { return fileName_; }
  // Lines are written as they come; kept for callers that ask for it.
  void Flush();
  void Close();

 private:
  void WriteToErrorFile(char kind, uint8_t level, const std::string& message, const std::string& text,
                        const tMessageRecord* record);
  void WriteToScreen(char kind, uint8_t level, const std::string& message, const std::string& text);
  bool PutLine(const std::string& line);
  platform::tFile file_;
  std::string fileName_;
  bool failureReported_ = false;
};

extern tErrorObject ErrorObject;
extern tErrorObject TraceObject;

// Whether message `number` at `level` is suppressed by the CF list: levels
// below 3 only, and only a whole number followed by ";" counts ("122;" does
// not suppress 22).
bool IsMessageSuppressed(uint16_t number, uint8_t level);

// "####" of the number ("#####" above 9999) + " " + its text; the number
// alone without ERRORS.VTX.
std::string ErrorMessage(uint16_t number);
// The suffix of a message line for the flag bits: 1 "[" + key + "]", 2
// " Age Range [lo-hi]" (both need a record), 4 " MEMORY:" + free memory.
std::string BitMessage(uint32_t flags, const tMessageRecord* record);
// The change codes of the low 32 bits of `mask`, leaving out `excluded`:
// " (" + codes joined by blanks + ")", or empty.
std::string FileCodeText(int64_t mask, const std::string& excluded);
