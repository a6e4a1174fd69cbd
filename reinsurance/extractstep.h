// The extract record step of the transaction engine: every extract record
// the engine reads goes through GetNextVERecord, which reads it, moves the
// policy keys on, clears the policy's error block when a new policy
// begins, and normalises the decoded values (benefit periods, a missing
// birth date, the cash value, the change and original dates, the joint
// code, the rating factor, the end-of-record check) before any path looks
// at them. UpdateScreen shows the run's counters on the run window.
//
// Extract fields the engine reads by role, and the layout names that hold
// them (docs/engine.md lists them):
//   processed marker      PRI (one byte; bit 7 set: the policy was processed)
//   joint code            A??IT (one character: "*", blank, "J", "A")
//   action letters        MAN???????????_ and MAN???????????S
//   status field          ST??U (two characters)
//   benefit periods 1, 2  B??????P, B??????P??????2 (a kind letter, two digits)
//   period unit           OC (two characters)
//   cash value            CA???????_ (cents); prorating amount CE???AA
//   benefit option        B (one character)
//   reverse-to amount     R??OA (a whole number, a leading "-" for negative)
//   reinsurer code        R??C (the first two characters)
//   sort-sequence char    SO
#pragma once
#include <cstdint>
#include <deque>
#include <string>

// Values the engine derives from the record in hand; made afresh by every
// GetNextVERecord and saved and restored with the decoded values.
struct tXtrEngineValues {
  uint8_t JointCode = 0;        // 128 "*" or blank, 160 "J", 192 "A"; other characters as they are
  double CashValue = 0;         // face less the cash-value field
  int32_t CashValueWhole = 0;   // CashValue rounded
  int32_t OptionBAmount = 0;
  int32_t ReverseToAmount = 0;
  bool ActionCodeFlag = false;  // the action letter is N or Z
  uint8_t MarkerByte = ' ';     // the processed marker as read (before it is blanked)
  std::string LastRenewalKey;   // the renewal key a renewal-only policy was built from (25)
};

// The counters' texts, made when the window's labels are brought up to
// date (at most ten times a second, and at the end of the run), and the
// policy keys the run went through since.
struct tScreenTexts {
  std::deque<std::string> Keys;  // the data rows not yet shown (the last 15)
  std::string PolicyKey, RenewalsRead, RecordsRead, Keyed, Level3, Level2, Level1, NewBusiness, Renewals, Changes,
      Status;
  bool Renewal = false;
  bool Pending = false;
};

struct tEngineOptions;
struct tEngineRun;
struct tPolicyInHand;
struct tRunInputs;

// Reads and prepares the next extract record (nothing when all are read).
// A failed read or marker write throws tEngineIOError.
void GetNextVERecord(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs, bool sortCheck);
// PreviousSortKey := PolicySortKey (all 28 characters); the keys of the
// record in hand; the detail trace on when PolicyKey lies in the
// RunOptions trace range.
void SetPolicyKeys(const tEngineRun& run, tPolicyInHand& p);
// The run's counters on the run window: the labels (their texts made
// then), the captions and the message pump are brought up to date at most
// every 100 ms (and by FlushScreen at the end of the run).
void UpdateScreen(const tEngineRun& run, tRunInputs& inputs);
void FlushScreen(const tEngineRun& run, tRunInputs& inputs);
// The end of the run: the counters as the run leaves them (UpdateScreen
// shows them before each policy, so the last one is not yet counted
// there), then FlushScreen. The list of policy keys stays as it is.
void ShowFinalCounters(const tEngineRun& run, tRunInputs& inputs);
// The captions of the counters UpdateScreen shows (the program sets them
// before the run).
void SetRunWindowHeadings();
// Recomputes the cash value (the benefit-option check calls it).
void XtrCashValue(tRunInputs& inputs);
// Birth date := policy date - age x 10000 (message 318).
void DeriveXtrBirthDate();

// The normalisation of the decoded values of a record that is neither a
// header, a trailer nor of status 90-99 (the last part of GetNextVERecord).
void PrepareXtrValues(tPolicyInHand& p, tRunInputs& inputs);
// The benefit-period check of benefit n (1 or 2).
void CheckBenefitPeriod(const tEngineOptions& options, int n);

// The one-byte writes of the extract (the processed marker) and the
// rewrite of the status field, in place. False when the write failed
// (the caller reports it at level 4). They go through the extract's own
// open file (Xtr.WriteBytes); OpenExtractMarks, once per run, checks that
// it is open for writing and keeps the answer in `marksOpen` (the run's
// MarksOpen).
bool OpenExtractMarks(bool& marksOpen);
void CloseExtractMarks(bool& marksOpen);
bool WriteExtractBytes(bool& marksOpen, int64_t offset, const std::string& bytes);
// The same kept in memory (Xtr.GatherBytes): the marks of finished
// policies wait for their policies' records and reach the file after them
// (WriteExtractMarks, with each write of the waiting policies).
bool GatherExtractBytes(bool& marksOpen, int64_t offset, const std::string& bytes);
// Writes the marks kept; a failed write throws tEngineIOError naming the
// first record not marked (those not written stay kept).
void WriteExtractMarks();
// The byte offset of field position `position` (from 1) of the record
// read last.
int64_t RecordByteOffset(uint16_t position);
