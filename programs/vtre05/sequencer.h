// The monthly runs of the current company: the transaction half (EKRE03,
// EKRE01, the sort, the check of the transaction database, EKRE02), the
// valuation half (the policy index extract and sort when out of date,
// EKVL01, EKVL03, EKVL02) and the retention run (capacity sort, EKRM01,
// EKRM02). Each step starts an outside batch program through the launcher,
// waits for it, and reads the run log's last line: " Aborted" or
// " Processing Incomplete" there stops the run (RunSucceeded cleared).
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

// One step: the "Pre_" batch file, the program (or its preferred "vt...P"
// form when that exists), the abort test, the "Post" and "Xtra" batch
// files. True when the program could be started.
bool RunSequenceStep(const std::string& program, const std::string& arguments);
// The program started instead of `program` when it exists ("EKRE01.EXE"
// gives "vtRE01P.EXE"), as a name to look up; empty when none exists.
std::string PreferredProgram(const std::string& program);

// "Replace History?" (Yes / No) into the policy exhibit's replace flag.
void AskReplaceHistory();
// True when the transaction database is open and its last record is an X9;
// every step is written to the run log.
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
// what + " completed" (information) when the run succeeded and its steps
// started, else what + " failed to complete" (error).
void ReportCompletion(const std::string& what);
// The CF data directory (where the run log and the databases live).
std::string CFDataDirectory();
