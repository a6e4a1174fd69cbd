// The monthly runs of the current company: the transaction half (EKRE03,
// EKRE01, the sort, the check of the transaction database, EKRE02), the
// valuation half (the policy index extract and sort when out of date,
// EKVL01, EKVL03, EKVL02) and the retention run (capacity sort, EKRM01,
// EKRM02). Each step starts an outside batch program through the launcher,
// waits for it, and reads the closing line of the newest run log entry:
// " Aborted" or " Processing Incomplete" there stops the run (RunSucceeded
// cleared), and so does a program that cannot be started or a failed check.
// A stopped run runs no later step and ends with one box that names the
// step, its program and the folders it was looked for in (or what its log
// entry or check said); the run log says the same. Only the transaction
// run's first step, which the run does not wait on, lets the run go on when
// it fails: the run then ends failed, naming it too.
// Every step's arguments begin with the run prefix; programs are started
// from an argument list (no shell).
//
// The options and dates come from MenuRun (runstate.h).
#pragma once
#include <cstdint>
#include <string>

// What the run asks of the main window: minimised while a run goes on,
// restored afterwards, repainted after each step. Null: nothing to do.
enum class tRunWindowAction { Minimize, Restore, Repaint };
extern void (*RunWindowHook)(tRunWindowAction action);

// The transaction then the valuation half; one completion line for both.
void RunCurrentCompany();
void ProcessTransactions();
void ProcessValuation();
// The retention run; `sameAsProposed` when the user kept the proposed date.
void ProcessRetention(bool sameAsProposed);

// A step of a run as the user is told of it: "Step 3 of the transaction
// run (the sort)".
struct tRunStep {
  const char* Run;        // "transaction run", "valuation run", "retention run"
  int Number;
  const char* What;       // what the step is, or empty
  bool Waited = true;     // false: its failure does not stop the run
};
// One step: the "Pre_" batch file, the program (or its preferred "vt...P"
// form when that exists), the abort test, the "Post" and "Xtra" batch
// files. True when the program could be started. A program that cannot be
// started, or whose run log entry ends aborted, stops the run (StopRun).
bool RunSequenceStep(const tRunStep& step, const std::string& program, const std::string& arguments);
// Stops the run at `step` for `why`: RunSucceeded cleared, the reason kept
// for the closing box (the first one only) and written to the run log. A
// step the run does not wait on is noted instead and the run goes on.
void StopRun(const tRunStep& step, const std::string& why);
// The folders a step's program is looked for in, as the user is told.
std::string SearchedFolders(const std::string& program);
// The program started instead of `program` when it exists ("EKRE01.EXE"
// gives "vtRE01P.EXE"), as a name to look up; empty when none exists.
std::string PreferredProgram(const std::string& program);

// "Replace History?" (Yes / No) into the policy exhibit's replace flag.
void AskReplaceHistory();
// True when the transaction database is open and its last record is an X9;
// every step is written to the run log. A missing sorted key file or
// database, or a last record that is no X9, stops the run (step 4 of the
// transaction run).
bool CheckRE01();
// The run date of the master key file "M$TX.Key" (0 when it is missing or
// its date is not a number).
int32_t MasterKeyRunDate();
void SortTransactionFile();
void SortPolicyIndex();
void SortCapacityFile();
// True when dir + `name` holds as many records as dir + "PO.IDX" has nodes
// (and that is not 0).
bool SortedIndexMatches(const std::string& dir, const std::string& name);
// 16 for a policy index of 10-character keys, else 30; asked of the
// company's policy index once per process.
uint8_t PolicyKeyLength();
// Forgets the key length asked before (a new company in the same process).
void ForgetPolicyKeyLength();
// Writes a closing entry to the run log when the two files' sizes differ
// by more than one byte.
void CheckSortSizes(const std::string& input, const std::string& output, const std::string& dir);
// The abort test on the run log of the CF data directory.
bool RunWasAborted();
// what + " completed" (information) when the run succeeded, its steps
// started and none failed, else what + " failed to complete" (error)
// followed by the step that stopped the run and those that failed.
void ReportCompletion(const std::string& what);
// The CF data directory (where the run log and the databases live).
std::string CFDataDirectory();
