// The main menu's run state and the batch files of menu items and run
// steps: the run prefix every step's arguments begin with, the run date,
// the success flags, and the "Pre_", "Post" and "Xtra" batch files with
// their arguments.
#pragma once
#include <cstdint>
#include <string>

struct MenuRecord;

// The options of a run, one byte each. TrxMode 1 run, 2 none, 3 reprint;
// ValMode 1 none, 2 run, 3 reprint; detail, SOA file and printer 1 yes,
// other no (ValSOAFile 1 statutory, 3 tax); the retention options 0 / 1;
// the Xtra options 0 / 1, kept for the life of the process.
struct tMenuRunOptions {
  uint8_t TrxMode = 1;
  uint8_t TrxDetail = 1;
  uint8_t TrxSOAFile = 2;
  uint8_t TrxPrinter = 2;
  uint8_t ValMode = 2;
  uint8_t ValDetail = 2;
  uint8_t ValSOAFile = 2;
  uint8_t ValPrinter = 2;
  uint8_t RMSortFile = 0;
  uint8_t RMCreateDatabase = 0;
  uint8_t RMReports = 0;
  uint8_t TrxXtra = 0;
  uint8_t ValXtra = 0;
};

struct tMenuRunState {
  int32_t RunDate = 0;                // month-end yyyymmdd of the run
  int32_t PriorDate = 18000000;       // the last run's date; 18000000 none
  int32_t InitialRMRunDate = 0;
  bool SOARun = false;                // a run menu opened for an SOA run
  bool RunSucceeded = false;          // cleared by an abort, a failed check, HALT!
  bool StepStarted = false;
  // The step that stopped the run and why: its number, its program and the
  // folders it was looked for in, or what its run log entry or its check
  // said (empty while no step stopped the run).
  std::string StopReason;
  // Steps that failed without stopping the run (the transaction run's
  // first step, which the run does not wait on); the run then does not
  // count as completed.
  std::string RunNotes;
  std::string RunPrefix;              // user, company, CF key, each + " "
  std::string RunDateText;
  tMenuRunOptions RunOptions;
};
extern tMenuRunState MenuRun;

// The menu item being run: BatchModeLetter and MenuParametersAfterPrefix
// read it.
extern const MenuRecord* CurrentMenuItem;

// RunPrefix := user code + " " + company + " " + trimmed CF key + " ".
void SetRunPrefix(const std::string& company);
// Clears RunSucceeded: the steps and batch files still to come are skipped.
void CancelRun();
// "S" for an SOA run, "R" for an item whose program holds "RE03", else "?".
std::string BatchModeLetter();
// The current item's parameter word after the user, company and CF key
// ("?" without an item; empty when it begins with "[").
std::string MenuParametersAfterPrefix();
// The month-end date a parameter word stands for: 0-12 months after the
// prior run, mmyy, mmyyyy or a yyyymmdd date; negative numbers as they are;
// 0 otherwise. A word that does not start with a number is the number 0.
int32_t MonthArgumentDate(const std::string& text);
// Runs name + ".Bat" from the working directory when it exists, with the
// run prefix, mmyy of the run date, the company folder (one argument), the
// wait switch, the CF directory code, the mode letter and the item's word.
void RunBatchFile(const std::string& name);
