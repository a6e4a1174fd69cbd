// The extract record step, the policy keys and the run window's counters.
#include "reinsurance/extractstep.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/runwindow_iface.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/status.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"


namespace {

// A signed whole number from a text field (leading blanks, an optional
// sign, digits); 0 when the field is undefined or holds no digit.
int32_t SignedField(uint16_t field) {
  if (!Xtr.Has(field)) return 0;
  const std::string text = TrimBlanks(Xtr.GetChars(field, Xtr.Loc(field).Width ? Xtr.Loc(field).Width : 1));
  char* end = nullptr;
  // strtoll stops at the first character that is not part of the number, so "-250.75" gives -250
  // and a text without digits gives 0. Values beyond 32 bits are held at the nearest limit instead
  // of wrapping: 3000000000 becomes 2147483647.
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The codes 128, 160 and 192 are not themselves mapped, so coding a value twice leaves it
// unchanged. Any other byte passes through, including the 0 GetNextVERecord stores when the
// extract has no such field.
uint8_t CodeJoint(uint8_t c) {
  if (c == '*' || c == ' ') return 128;
  if (c == 'J') return 160;
  if (c == 'A') return 192;
  return c;
}

}  // namespace

// ---- In-place writes -------------------------------------------------------------

bool OpenExtractMarks(bool& marksOpen) {
  CloseExtractMarks(marksOpen);
  // The marks go through the extract's own open file, so they land in the
  // file the run reads whatever its name now holds.
  marksOpen = Xtr.IsOpen() && !Xtr.ReadOnly();
  return marksOpen;
}

// Only the flag is cleared; the file itself stays open in Xtr. The next write or gather then tests
// again whether the extract can be written.
void CloseExtractMarks(bool& marksOpen) { marksOpen = false; }

// The marks are opened on first use, so a caller need not call OpenExtractMarks first. False means
// either that the extract is closed or read-only, or that the write itself failed.
bool WriteExtractBytes(bool& marksOpen, int64_t offset, const std::string& bytes) {
  if (!marksOpen && !OpenExtractMarks(marksOpen)) return false;
  return Xtr.WriteBytes(offset, bytes);
}

// Counterpart of WriteExtractBytes for marks that wait: a true result here does not settle the
// write, because WriteExtractMarks flushes what was gathered and throws when that fails.
bool GatherExtractBytes(bool& marksOpen, int64_t offset, const std::string& bytes) {
  if (!marksOpen && !OpenExtractMarks(marksOpen)) return false;
  return Xtr.GatherBytes(offset, bytes);
}

void WriteExtractMarks() {
  int64_t failedAt = 0;
  if (Xtr.FlushGathered(&failedAt)) return;
  // Turns the failing byte offset into a record number counted from 1: with records of 200 bytes,
  // offset 450 gives 450 / 200 + 1 = 3. A record length of 0 would divide by zero, so record 0 is
  // named then.
  const int64_t record = Xtr.RecordLength ? failedAt / Xtr.RecordLength + 1 : 0;
  throw tEngineIOError("Error writing the processed marker of extract record " + std::to_string(record));
}

// Records and field positions count from 1, file offsets from 0: record 3 of 200 bytes, position
// 5, is at 2 * 200 + 5 - 1 = 404. The cast comes before the multiplication so that large extracts
// do not overflow 32 bits. A record must be in hand, or the offset is negative.
int64_t RecordByteOffset(uint16_t position) {
  return static_cast<int64_t>(Xtr.CurrentRecord - 1) * Xtr.RecordLength + position - 1;
}

// ---- The policy keys -----------------------------------------------------------------

void SetPolicyKeys(const tEngineRun& run, tPolicyInHand& p) {
  // The keys in hand are saved before they are overwritten below; moving these two lines down
  // would make the previous keys equal to the new ones.
  p.PreviousSortKey = p.PolicySortKey;
  p.PreviousKeyParts = p.PolicyKeyParts;
  PolicyKey.assign(Xtr.V.PolicyKey, 0, 25);
  p.PolicySortKey.assign(Xtr.V.ExtendedKey, 0, 28);
  EngineMessageState.PolicyKeyText = p.PolicySortKey;
  // Emptied before it is filled, so that no part of the last policy's key can remain.
  p.PolicyKeyParts = tKeySuffix{};
  SetKeyFromExtract(p.PolicyKeyParts);
  // The upper bound is compared with the key trimmed, because a key padded with blanks sorts after
  // the same key without them: "AB12" with trailing blanks would fall outside a range ending at
  // "AB12". An empty start key turns the trace off.
  if (TraceObject.IsOpen)
    TraceObject.IsEnabled = !run.RunOptions.TraceFromKey.empty() &&
                            PolicyKey >= run.RunOptions.TraceFromKey &&
                            TrimBlanks(PolicyKey) <= run.RunOptions.TraceToKey;
}

// ---- The record step -------------------------------------------------------------------

void CheckBenefitPeriod(const tEngineOptions& options, int n) {
  const uint16_t field = n == 1 ? BxxxxxxP : BxxxxxxPxxxxxx2;
  if (!Xtr.Has(field)) return;
  // A reference into the extract view: the padding to three characters and the conversion below
  // change the value later steps read.
  std::string& code = Xtr.V.PeriodText[static_cast<size_t>(n)];
  code.resize(3, ' ');
  const char letter = code[0], d1 = code[1], d2 = code[2];
  int kind = 0;
  // The kinds become messages 371 to 373 and do not stop the step. "012" is kind 3, "X10" kind 1,
  // and "M00" kind 2 when the occupation text is not blank. The test must come before the
  // conversion, as the "Y" written there is not among the letters accepted here.
  if (letter == '0' && (d1 != '0' || d2 != '0'))
    kind = 3;
  else if (letter != ' ' && letter != '0' && letter != 'A' && letter != 'D' && letter != 'L' && letter != 'M')
    kind = 1;
  else if (letter != '0' && d2 == '0' && !(d1 >= '1' && d1 <= '9') && Xtr.V.OccupationText != "  ")
    kind = 2;
  if (kind)
    EngineMessage('E', 3, static_cast<uint16_t>(370 + kind), 0, tMessageAbout::Policy,
                  "Xtr [" + std::to_string(n) + "]=" + code);
  if (letter == 'A') return;
  const bool digits = d1 >= '0' && d1 <= '9' && d2 >= '0' && d2 <= '9';
  const int months = digits ? (d1 - '0') * 10 + (d2 - '0') : 0;
  // "M72" becomes "Y06" with period number 6 + 64 = 70. "M70" is not a whole number of years: it
  // becomes "Y05", the ten months left over are dropped, and message 370 shows both codes. Codes
  // whose last two characters are not digits count as 0 months and stay as they are.
  if (options[tEngineRole::ConvertBenefitMonths] && months >= 64 && letter == 'M') {
    const int years = months / 12;
    std::string fresh = "Y" + std::string(1, static_cast<char>('0' + years / 10)) +
                        std::string(1, static_cast<char>('0' + years % 10));
    if (months % 12 != 0)
      EngineMessage('E', 3, 370, 0, tMessageAbout::Policy, "Xtr.BenefitPeriod=" + code + "=" + fresh);
    code = fresh;
    Xtr.V.PeriodNumber[static_cast<size_t>(n)] = static_cast<uint8_t>(years + 64);
  }
}

void DeriveXtrBirthDate() {
  const uint8_t age = Xtr.V.IssueAge != 0 ? Xtr.V.IssueAge : Xtr.V.RatingAge;
  const int32_t policyDate = Xtr.V.POxxxxD;
  // Dates are whole numbers of the form yyyymmdd, so taking age * 10000 away moves only the year:
  // 20240315 at age 45 gives 19790315. The rating age stands in when the issue age is 0; with both
  // 0 the birth date equals the policy date.
  Xtr.V.Birthdate = policyDate - age * 10000;
  EngineMessage('E', 2, 318, 0, tMessageAbout::Policy,
                DateToText(policyDate, 4) + "-" + std::to_string(age) + "=" + DateToText(Xtr.V.Birthdate, 4) +
                    " IssueAge=" + std::to_string(Xtr.V.IssueAge) + ";RatingAge=" + std::to_string(Xtr.V.RatingAge));
}

void XtrCashValue(tRunInputs& inputs) {
  if (Xtr.Has(CAxxxxxxx_)) {
    const double face = Xtr.V.FaceAmount;
    // The cash value is first scaled from the ceded amounts to the whole face: face 100000, ceded
    // 50000 and CExxxAA 20000 give 40000. The test for a ceded amount of 0 prevents a division by
    // zero. Without this option the value already in hand is used.
    if (inputs.EngineOptions[tEngineRole::CededTotal] && Xtr.Has(CExxxAA) && Xtr.V.CededAmount != 0)
      inputs.XtrEngine.CashValue = static_cast<double>(
          RoundHalfEven(face / static_cast<double>(Xtr.V.CededAmount) * static_cast<double>(Xtr.V.CExxxAA)));
    // The value is turned into its complement to the face, 100000 - 40000 = 60000 in the same
    // example. A value of 0 or less is left alone, so no cash value does not turn into the full
    // face.
    if (inputs.XtrEngine.CashValue > 0) inputs.XtrEngine.CashValue = face - inputs.XtrEngine.CashValue;
  }
  inputs.XtrEngine.OptionBAmount = 0;
  if (Xtr.Has(B) && Xtr.V.B > 'A' && !inputs.EngineOptions[tEngineRole::KeepOptionBCashValue]) {
    // The amount is copied before the cash value is cleared, so CashValueWhole below becomes 0 for
    // these policies.
    inputs.XtrEngine.OptionBAmount = static_cast<int32_t>(RoundHalfEven(inputs.XtrEngine.CashValue));
    inputs.XtrEngine.CashValue = 0;
  }
  inputs.XtrEngine.CashValueWhole = static_cast<int32_t>(RoundHalfEven(inputs.XtrEngine.CashValue));
}

// Moves to the next record in a fixed order: engine values reset, sequence checked, keys set,
// marker cleared, then the values prepared. Failures to read or to clear the marker are thrown as
// tEngineIOError.
void GetNextVERecord(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs, bool sortCheck) {
  ShowProcedureName("FA GetNextVERecord");
  // At the end of the extract nothing changes and the last record's values stay in place, so a
  // caller has to compare the record numbers itself to notice the end.
  if (Xtr.CurrentRecord >= Xtr.RecordCount) return;
  if (!Xtr.ReadRecord()) throw tEngineIOError("Error reading the extract: " + Xtr.LastIoError);
  // Starts from fresh values, so an amount of the last record cannot carry over when this one
  // lacks the field.
  inputs.XtrEngine = tXtrEngineValues{};
  // Kept from the buffer before the marker is blanked below. A missing field gives a blank, whose
  // high bit is clear, so the marker step is then skipped.
  inputs.XtrEngine.MarkerByte = Xtr.Has(PRI) ? static_cast<uint8_t>(Xtr.BufferBytes(Xtr.Loc(PRI).Position, 1)[0]) : ' ';

  if (sortCheck) {
    tSortSequenceInput in;
    in.SortCheck = Xtr.V.InsuredNumber();
    in.ExtractKeyText = Xtr.V.ExtendedKey.substr(0, 28);
    in.EngineKeyText = p.PreviousSortKey;
    if (Xtr.Has(SO)) in.SortOrder = Xtr.BufferBytes(Xtr.Loc(SO).Position, 1);
    ReportSortSequence(p.PolicyErrorBlockBytes(), in);
  }
  SetPolicyKeys(run, p);

  // The two added blanks guarantee a code of exactly two characters: "A" becomes "A ".
  if (inputs.EngineOptions[tEngineRole::CededTotal] && Xtr.Has(RxxC))
    CompanySetUp.CedingCompanyCode = (Xtr.V.ReinsurerText + "  ").substr(0, 2);

  // A marker with its high bit set is blanked both in the buffer and in the file, so the two
  // agree. It is written at once rather than gathered, and a failure ends the step.
  if (Xtr.Has(PRI) && (inputs.XtrEngine.MarkerByte & 0x80)) {
    const uint16_t at = Xtr.Loc(PRI).Position;
    Xtr.PutBufferBytes(at, " ");
    if (!WriteExtractBytes(inputs.MarksOpen, RecordByteOffset(at), " "))
      throw tEngineIOError("Error writing the processed marker of the extract record " +
                           std::to_string(Xtr.CurrentRecord));
  }

  inputs.XtrEngine.JointCode =
      Xtr.Has(AxxIT) ? static_cast<uint8_t>(Xtr.BufferBytes(Xtr.Loc(AxxIT).Position, 1)[0]) : 0;
  inputs.XtrEngine.ReverseToAmount = SignedField(RxxOA);
  inputs.XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ(CurrentExtractValues());
  // Records that leave here keep the raw joint byte and have no cash value or extract date
  // prepared; the action flag is set above so that they have one too.
  if (StatusCheck.IsStatus90to99OrProcessed(Xtr.V.StatusRecord) || Xtr.IsHeaderOrTrailer()) return;
  PrepareXtrValues(p, inputs);
}

void PrepareXtrValues(tPolicyInHand& p, tRunInputs& inputs) {
  CheckBenefitPeriod(inputs.EngineOptions, 1);
  CheckBenefitPeriod(inputs.EngineOptions, 2);
  // Anything below 18000100 counts as missing, a zero date included.
  if (Xtr.V.Birthdate < 18000100 && inputs.EngineOptions[tEngineRole::DeriveBirthDate]) DeriveXtrBirthDate();
  if (Xtr.Has(CAxxxxxxx_)) inputs.XtrEngine.CashValue = Xtr.V.FaceAmount - Xtr.GetAmount(CAxxxxxxx_);
  inputs.XtrEngine.OptionBAmount = 0;
  if (Xtr.V.B == '2') {
    inputs.XtrEngine.OptionBAmount = static_cast<int32_t>(RoundHalfEven(inputs.XtrEngine.CashValue));
    inputs.XtrEngine.CashValue = 0;
  }
  inputs.XtrEngine.CashValueWhole = static_cast<int32_t>(RoundHalfEven(inputs.XtrEngine.CashValue));
  // The action letter is read from the view twice before it may be set
  // here, and twice after.
  const tExtractView& asRead = CurrentExtractValues();
  // For this action the face amount replaces the amount read from the record, and must do so
  // before the tests of ReverseToAmount below.
  if (StatusCheck.XtrCodeIsX(asRead)) inputs.XtrEngine.ReverseToAmount = Xtr.V.FaceAmount;
  Xtr.V.CH = Xtr.GetDate(CH);
  Xtr.V.ConversionOrigDate = Xtr.GetDate(ConversionOrigDate);
  // A blank action with an amount behind it becomes '*', in the view and through PutChar. That is
  // why ActionCodeFlag is worked out again afterwards.
  if (StatusCheck.XtrCodeIsBlank(asRead) && (inputs.XtrEngine.ReverseToAmount > 0 || Xtr.V.CededAmount > 0)) {
    Xtr.V.MANxxxxxxxxxxx_ = '*';
    Xtr.PutChar(MANxxxxxxxxxxx_, '*');
  }
  // The later of the two dates, taken before CH may be moved below, so the extract date keeps the
  // date as the record gave it.
  p.ExtractDate = Xtr.V.CH > Xtr.V.POxxxxD ? Xtr.V.CH : Xtr.V.POxxxxD;
  const tExtractView& asSet = CurrentExtractValues();
  inputs.XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ(asSet);
  if (StatusCheck.XtrCodeIsS(asSet) || inputs.EngineOptions[tEngineRole::DateChangesFromInitial]) {
    const int32_t initial = CompanySetUp.InitialDate;
    // CH moves only when both dates lie before the initial date. With an initial date of 20200101,
    // CH 20190601 and policy date 20180301, CH becomes 20200101; with policy date 20200301 it
    // stays.
    if (Xtr.V.CH < initial && Xtr.V.POxxxxD < initial) Xtr.V.CH = initial;
  }
  inputs.XtrEngine.JointCode = CodeJoint(inputs.XtrEngine.JointCode);

  // A record has to hold a carriage return in its second-last byte; anything else means the
  // records are out of step with the record length. Status 99 marks this record, and cutting
  // RecordCount to it makes the next GetNextVERecord return without reading. The record length
  // must be at least 2 here.
  if (Xtr.RecordBuffer[Xtr.RecordLength - 2] != '\r') {
    EngineMessage('E', 5, 200, 0, tMessageAbout::Policy, " - Terminating");
    Xtr.V.ST = "99";
    Xtr.V.StatusRecord[0] = 99;
    Xtr.RecordCount = Xtr.CurrentRecord;
  }
  if (Xtr.V.RatingAge == 0 && Xtr.V.RatingAge != Xtr.V.IssueAge)
    EngineMessage('E', 2, 309, 0, tMessageAbout::Policy,
                  "Xtr.ActualIssueAge: " + ThousandsText(Xtr.V.ActualIssueAge) + " Xtr.RatingAge " +
                      ThousandsText(Xtr.V.RatingAge));
  // Ratings are held with 1000 added: 85 becomes 1085. The test keeps a rating that already has it
  // from being raised twice.
  if (Xtr.V.TableRating < 1000) {
    EngineMessage('E', 1, 300, 0, tMessageAbout::Policy,
                  "Setting to " + FormatPictureText("ZZZ,BBB", Xtr.V.TableRating + 1000));
    Xtr.V.TableRating = static_cast<uint16_t>(Xtr.V.TableRating + 1000);
  }
  // Only the severity depends on the status: level 2 for a joint death with an insured number,
  // level 3 otherwise. The amount itself is left negative.
  if (inputs.XtrEngine.ReverseToAmount < 0) {
    const bool jointDeath = Xtr.V.InsuredNumber() > 0 && StatusCheck.IsJointDeathStatus(Xtr.V.StatusRecord);
    EngineMessage('E', jointDeath ? 2 : 3, 301, 0, tMessageAbout::Policy, " - Terminating");
  }
}

// ---- The run window ------------------------------------------------------------------------

void SetRunWindowHeadings() {
  tRunWindow* w = RunWindow();
  if (!w) return;
  using L = tRunLabel;
  w->SetLabelText(L::TotalsHeading1, "Extract Records");
  w->SetLabelText(L::TotalsHeading2, "Policies Keyed");
  w->SetLabelText(L::TotalsHeading3, "Messages 1/2/3");
  w->SetLabelText(L::TotalsHeading4, "Renewal Records");
  w->SetLabelText(L::RunOptionsHeading1, "New Business");
  w->SetLabelText(L::RunOptionsHeading2, "Renewals");
  w->SetLabelText(L::RunOptionsHeading3, "Changes");
  w->SetLabelText(L::RunOptionsHeading4, "Status Transactions");
  // The window starts with its special labels hidden; the engine's counters
  // use four of them.
  for (L id : {L::TotalsSpecial1b, L::TotalsSpecial3a, L::TotalsSpecial3b, L::TotalsSpecial4b})
    w->SetLabelVisible(id, true);
}

namespace {

// Collects the figures as texts without touching the window, which ShowScreenTexts does
// afterwards. The renewal text is left alone until a renewal record has been read.
void TakeCounters(const tEngineRun& run, tRunInputs& inputs) {
  inputs.Screen.Renewal = inputs.Renewal.RecordsRead > 0;
  if (inputs.Screen.Renewal) inputs.Screen.RenewalsRead = ThousandsText(inputs.Renewal.RecordsRead);
  inputs.Screen.RecordsRead = ThousandsText(Xtr.CurrentRecord);
  inputs.Screen.Keyed = ThousandsText(N7TX.X9.Grand.Policies);
  inputs.Screen.Level3 = ThousandsText(run.RunMessageCounts[3]);
  inputs.Screen.Level2 = ThousandsText(run.RunMessageCounts[2]);
  inputs.Screen.Level1 = ThousandsText(run.RunMessageCounts[1]);
  inputs.Screen.NewBusiness = ThousandsText(run.RunCounters.NewBusiness);
  inputs.Screen.Renewals = ThousandsText(run.RunCounters.Renewals);
  inputs.Screen.Changes = ThousandsText(run.RunCounters.Changes);
  inputs.Screen.Status = ThousandsText(run.RunCounters.StatusTransactions);
}

void ShowScreenTexts(tScreenTexts& screen, tRunWindow* w) {
  using L = tRunLabel;
  // The queued keys are handed over in order and then cleared, so that each appears once.
  for (const std::string& key : screen.Keys) w->UpdateData(key, "");
  screen.Keys.clear();
  if (screen.Renewal) {
    w->SetLabelText(L::TotalsSpecial4b, screen.RenewalsRead);
    w->PlaceLeftOf(L::TotalsSpecial4b, L::TotalsSpecial4a, 5);
  }
  w->SetLabelText(L::TotalsSpecial1b, screen.RecordsRead);
  w->PlaceLeftOf(L::TotalsSpecial1b, L::TotalsSpecial1a, 5);
  w->SetLabelText(L::TotalsData2, screen.Keyed);
  w->SetLabelText(L::TotalsData3, screen.Level3);
  w->SetLabelText(L::TotalsSpecial3a, screen.Level2);
  w->PlaceLeftOf(L::TotalsSpecial3a, L::TotalsData3, 5);
  w->SetLabelText(L::TotalsSpecial3b, screen.Level1);
  // Placed against TotalsSpecial3a, which therefore has to be in position first.
  w->PlaceLeftOf(L::TotalsSpecial3b, L::TotalsSpecial3a, 5);
  w->SetLabelText(L::RunOptionsData1, screen.NewBusiness);
  w->SetLabelText(L::RunOptionsData2, screen.Renewals);
  w->SetLabelText(L::RunOptionsData3, screen.Changes);
  w->SetLabelText(L::RunOptionsData4, screen.Status);
  for (L id : {L::TotalsData1, L::TotalsData2, L::TotalsData3, L::RunOptionsData1, L::RunOptionsData2,
               L::RunOptionsData3, L::RunOptionsData4})
    w->PlaceAtPanelRight(id, 5);
  // With this cleared, FlushScreen does nothing until UpdateScreen or ShowFinalCounters asks
  // again.
  screen.Pending = false;
}

}  // namespace

void FlushScreen(const tEngineRun& run, tRunInputs& inputs) {
  tRunWindow* w = RunWindow();
  if (!w || !inputs.Screen.Pending) return;
  TakeCounters(run, inputs);
  ShowScreenTexts(inputs.Screen, w);
  using L = tRunLabel;
  w->FitCaption(L::TotalsHeading1, L::TotalsSpecial1b);
  w->FitCaption(L::TotalsHeading3, L::TotalsSpecial3b);
  w->FitCaption(L::TotalsHeading4, L::TotalsSpecial4b);
}

void ShowFinalCounters(const tEngineRun& run, tRunInputs& inputs) {
  if (!RunWindow()) return;
  // Forces a last repaint, so the closing totals appear whether or not an update was still
  // waiting.
  inputs.Screen.Pending = true;
  FlushScreen(run, inputs);
}

void UpdateScreen(const tEngineRun& run, tRunInputs& inputs) {
  ShowProcedureName("FA UpdateScreen");
  tRunWindow* w = RunWindow();
  if (StopRequested || !w) return;
  // The key is queued before the time test, so records that pass between repaints still show their
  // keys at the next one. Beyond kScrollRows the oldest is dropped, which keeps the queue small.
  inputs.Screen.Keys.push_back(PolicyKey);
  if (inputs.Screen.Keys.size() > static_cast<size_t>(kScrollRows)) inputs.Screen.Keys.pop_front();
  inputs.Screen.Pending = true;
  constexpr int32_t kDisplayInterval = 1;
  if (inputs.EngineOptions[tEngineRole::RefreshEveryN] && Xtr.CurrentRecord % kDisplayInterval != 0) return;
  // The labels, the captions and the messages are brought up to date at
  // most ten times a second: what is drawn is the same, a million records
  // do not wait for a million repaints.
  const auto now = std::chrono::steady_clock::now();
  // Returning here leaves Pending set and LastPump unchanged, so the waiting update is drawn by
  // the first record after the 100 milliseconds, or by ShowFinalCounters.
  if (now - inputs.LastPump < std::chrono::milliseconds(100)) return;
  inputs.LastPump = now;
  FlushScreen(run, inputs);
  if (ProcessMessagesHook) ProcessMessagesHook();
}
