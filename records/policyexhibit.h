// The policy exhibit (history) file "PE" of a company: one 416-byte record
// per exhibit line and run month, written by the transaction report
// program. The main menu reads it for the date of the last run and creates
// it empty (its 25-byte header alone) when the date prompt asks for it; it
// never writes records.
//
//   header   0 program code (8)   8 version (4)   12 user code (3)
//            15 creation stamp (8)   23 record count (unsigned 16-bit)
//   record n at 25 + (n - 1) x 416; its run date (signed 32-bit yyyymmdd)
//            at 12, a flag byte at 412 whose bit 0 the reader keeps.
#pragma once
#include <cstdint>
#include <string>

#include "core/messages.h"

inline constexpr int kPEHeaderLength = 25;
inline constexpr int kPERecordLength = 416;

class tPolicyExhibitClass {
 public:
  uint8_t ReplaceFlag = 0;        // the transaction run's replace-history answer
  uint16_t CurrentRecord = 0;     // the record last positioned to
  uint8_t LastWrittenKind = 0;
  std::string Header = std::string(kPEHeaderLength, '\0');
  uint16_t RecordCount = 0;       // the header's count, lowered to the whole records present
  uint8_t EndOfFile = 0;          // the last positioning went past the end, or no records
  uint8_t RecordFlag = 0;         // bit 0 of byte 412 of the record last read
  // The buffer the main menu reads into.
  std::string ReadBuffer = std::string(kPERecordLength, '\0');

  // Opens CurrDir + company + "/" + name (CurrDir + name for no company),
  // creating it with an empty header when missing. A file shorter than its
  // count says reports message 31 and lowers the count. False when the file
  // could neither be made nor opened.
  bool OpenFile(const std::string& name);
  // Positions to record n (from 1) and reads it into `buffer` unless that
  // lies at or past the end of the file (the buffer then keeps its bytes).
  // A record number of 0 shows "PE File is invalid, please check it!" and
  // halts.
  void ReadRecord(uint16_t n, std::string& buffer);
  void CloseFile();
  // The run date of the last record of "PE"; 0 when it holds none.
  int32_t LastRecordDate();
  // The path OpenFile uses for `name` in the current company.
  static std::string PathOf(const std::string& name);

 private:
  tUntypedFile file_;
};

extern tPolicyExhibitClass PolicyExhibit;

// The prior run date of the current company: the last record's run date,
// or 18000000 when there is no "PE" file or it holds no records. A last
// record whose date is 0 shows "PE File is damaged" and halts.
void PriorRunDate(int32_t& date);

// The run date stored in a record image.
int32_t PERecordDate(const std::string& record);
