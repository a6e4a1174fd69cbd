// The extract-processing driver.
#include "reinsurance/driver.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/runwindow_iface.h"
#include "core/textutil.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "records/monthlyface.h"
#include "records/txfiles.h"
#include "records/txreader.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/treatyrebuild.h"

namespace {

// The extract record in hand, kept while a renewal-only policy replaces it.
struct tSavedXtr {
  std::string Buffer;
  tXtrCalculatedType V;
  tXtrEngineValues Engine;
  uint8_t IssueAge = 0, ActualIssueAge = 0, RatingAge = 0;
  int32_t Retained = 0;
};

tSavedXtr SaveXtr() {
  return {Xtr.RecordBuffer, Xtr.V, RunInputs().XtrEngine, Xtr.ReadIssueAge, Xtr.ReadActualIssueAge, Xtr.ReadRatingAge,
          Xtr.ReadRetainedAmount};
}

void RestoreXtrRecord(const tSavedXtr& s) {
  auto& run = Engine();
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  Xtr.RecordBuffer = s.Buffer;
  Xtr.V = s.V;
  RunInputs().XtrEngine = s.Engine;
  Xtr.ReadIssueAge = s.IssueAge;
  Xtr.ReadActualIssueAge = s.ActualIssueAge;
  Xtr.ReadRatingAge = s.RatingAge;
  Xtr.ReadRetainedAmount = s.Retained;
  SetPolicyKeys(run, policy);
  RunInputs().XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ();
  InHand().PolicyErrorLevel = 0;
  N7TX.X2.V.FirstRecordFlag = 0;
  ShowLastTrxCode();
  ReleaseMemory(policy, pricing, inputs);
}

std::string Chars8(uint16_t field) { return Xtr.Has(field) ? Xtr.BufferBytes(Xtr.Loc(field).Position, 8) : std::string(8, ' '); }

std::string WithoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

bool StatusIs90to99(uint8_t s) { return s >= 90 && s <= 99; }

// The processed marker of the record in hand: bit 7 set, written in place.
void MarkRecordProcessed() {
  auto& inputs = RunInputs();
  const uint16_t at = Xtr.Loc(PRI).Position;
  const std::string marker(1, static_cast<char>(static_cast<uint8_t>(Xtr.BufferBytes(at, 1)[0]) | 0x80));
  Xtr.PutBufferBytes(at, marker);
  if (!WriteExtractBytes(inputs.MarksOpen, RecordByteOffset(at), marker))
    throw tEngineIOError("Error writing the processed marker of extract record " + std::to_string(Xtr.CurrentRecord));
}

// The first reason the run cannot go on: kept for the caller and written
// once to the run log and standard error; a later one adds nothing.
void KeepStopReason(const std::string& reason) {
  if (!Engine().Outcome.StopReason.empty()) return;
  Engine().Outcome.StopReason = reason;
  Log.WriteMessage(reason);
  std::fprintf(stderr, "%s\n", reason.c_str());
}

// Ends the run after a failure that is not the policy's own: the policy in
// hand is rolled back, the reason kept, the run level raised.
void StopRun(uint8_t level, const std::string& reason) {
  Engine().Outcome.StopReason = reason;
  Log.WriteMessage(reason);
  std::fprintf(stderr, "%s\n", reason.c_str());
  if (level > RunErrorLevel) RunErrorLevel = level;
  if (!RunInputs().PolicyOpen) return;
  try {
    DiscardPolicy();
  } catch (const std::exception&) {
    // The policy's records cannot be put back either (the disk that failed
    // the run fails them too): the run stops all the same, and the month,
    // left open, is put back by its next run.
    RunInputs().PolicyOpen = false;
  }
}

// One round of the loop, or one renewal-only policy, with the failures
// turned into what they mean for the policy and the run.
// True when the step failed.
template <class F>
bool Guarded(F&& step) {
  try {
    step();
    return false;
  } catch (const tEngineRangeError& e) {
    // A value that does not fit fails the policy, not the run.
    ReportCorrection(PolicyKey, "the extract record", e.what());
    if (RunInputs().PolicyOpen) DiscardPolicy();
  } catch (const tTXRangeError& e) {
    StopRun(5, std::string("Run stopped: ") + e.what());
  } catch (const tEngineMissingRoutine& e) {
    StopRun(5, e.what());
  } catch (const tEngineIOError& e) {
    StopRun(4, e.what());
  } catch (const tTXIOError& e) {
    StopRun(4, std::string("Error writing the transaction database: ") + e.what());
  }
  return true;
}

// The policies whose records are written together.
constexpr size_t kPoliciesPerWrite = 8;

// The policy's records, kept in memory while it was processed, go to the
// disk with those of the policies before it, every kPoliciesPerWrite
// policies and at the end of the run (`last`): the transaction database's,
// then the in-force files'.
void WritePolicyOut(bool last = false) {
  if (!last) {
    N7TX.EndPolicy();
    if (N7TX.PoliciesWaiting() < kPoliciesPerWrite) return;
  }
  try {
    N7TX.FlushPolicy();
  } catch (...) {
    // The policies the transaction database refused are cut off it; their
    // in-force records are not written either.
    PO.DropWrites();
    RI.DropWrites();
    RE.DropWrites();
    throw;
  }
  PO.FlushWrites();
  RI.FlushWrites();
  RE.FlushWrites();
}

// A renewal-only policy; when it fails part-way the extract record in hand
// is put back and the renewal passed.
void TakeRenewalOnly() {
  const tSavedXtr saved = SaveXtr();
  const int32_t read = RunInputs().Renewal.RecordsRead;
  const bool failed = Guarded([] { RenewalOnly(); });
  Guarded([] { WritePolicyOut(); });
  if (!failed) return;
  RestoreXtrRecord(saved);
  if (RenewalInHand() && RunInputs().Renewal.RecordsRead == read) Guarded([] { NextRenewalRecord(); });
}

}  // namespace

uint8_t& ExtractReadFlag(tPORecord& node) { return node.WorkArea[0]; }

bool PolicySelected(const std::string& policyNumber) {
  if (Engine().PolicySelection.empty()) return true;
  const std::string key = TrimBlanks(policyNumber.substr(0, 25));
  if (key < Engine().PolicySelection.front() || key > Engine().PolicySelection.back()) return false;
  return std::find(Engine().PolicySelection.begin(), Engine().PolicySelection.end(), key) !=
         Engine().PolicySelection.end();
}

bool IsValidDate(int32_t date) {
  int32_t year, month, day;
  SplitDate(date, year, month, day);
  return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(static_cast<uint8_t>(month), year);
}

void ShowLastTrxCode() {
  if (StopRequested) return;
  if (tRunWindow* w = RunWindow()) {
    std::string code = InHand().LastTrx.Code;
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w->Row(kNewestRow).Indicator != code) w->SetRowIndicator(kNewestRow, code);
  }
}

bool RenewalInHand() {
  return RunInputs().Renewal.OpenFlag && RunInputs().Renewal.RecordsRead > 0 && !RunInputs().Renewal.EndOfFile;
}

void NextRenewalRecord() {
  tRunInputs& inputs = RunInputs();
  inputs.Renewal.ReadNext();
  if (inputs.Renewal.EndOfFile) inputs.Renewal.MarkEnd();
}

// ---- The end of a policy ------------------------------------------------------------------

void CompletePolicy() {
  auto& inputs = RunInputs();
  if (!InHand().PolicyKeyWritten) return;
  N7TX.X9.AddPolicyToGrandTotals();
  int32_t year, month, day;
  SplitDate(ProcessingDate, year, month, day);
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    node->Changed = 1;
    PolicyPaths(inputs).StampLastProcessed(*node, month, year - 1900);
  }
}

void UpdateInforce() {
  ShowProcedureName("PE UpdateInforce");
  std::string text;
  bool agree = true;
  auto add = [&](const char* kind, const tFlagGroup& s) {
    text += std::string(kind) + std::to_string(s[0]) + "," + std::to_string(s[1]) + ";";
    if (text.size() > 255) text.resize(255);
  };
  for (tPORecord* po = PO.Head; po; po = po->Next) {
    const tFlagGroup& ps = po->Values.Status;
    add("PO:", ps);
    for (tRINode* ri = po->Coverages; ri; ri = ri->Next) {
      add("RI:", ri->Values.Status);
      if (ri->Values.Status[0] != ps[0] || ri->Values.Status[1] != ps[1]) agree = false;
      for (tRENode* re = ri->Cessions; re; re = re->Next) {
        const tFlagGroup& rs = re->Values.Status;
        add("RE:", rs);
        if (StatusCheck.IsRecaptureStatus(rs) || StatusCheck.IsStatus13(rs) || StatusCheck.IsStatus12(rs)) continue;
        if (rs[0] != ps[0] || rs[1] != ps[1]) agree = false;
      }
    }
  }
  PO.Current = PO.Head;
  if (!agree) TraceObject.WriteLine('E', 2, 701, 0, text, nullptr);
  const bool keep = RunInputs().EngineOptions[tEngineRole::KeepUserCodes] && !InHand().PolicyState.NotInforce;
  if (!PO.WriteChanged(!keep, true)) {
    RaiseErrorLevel(4);
    KeepStopReason("The in-force records of policy " + TrimBlanks(PolicyKey) + " could not be written");
  }
}

void DiscardPolicy() {
  ShowLastTrxCode();
  N7TX.RollBackPolicy(N7TX.PolicyStart);
  if (!RestoreRecordsBeforeRebuild()) {
    RaiseErrorLevel(4);
    if (Engine().Outcome.StopReason.empty())
      Engine().Outcome.StopReason =
          "The in-force records of policy " + TrimBlanks(PolicyKey) + " could not be written back";
  }
  if (!N7TX.RollBackSucceeded) {
    RaiseErrorLevel(4);
    KeepStopReason("The transactions of policy " + TrimBlanks(PolicyKey) + " could not be rolled back");
  }
  RunInputs().PolicyOpen = false;
}

void FinishPolicy() {
  auto& inputs = RunInputs();
  ShowLastTrxCode();
  ForgetRecordsBeforeRebuild();
  CompletePolicy();
  const bool termination = StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord);
  if ((!termination && InHand().PolicyState.TransactionsWritten) || (PO.Head && PO.Head->Changed) ||
      Engine().RunOptions.Rebuild || InHand().FaceThousandsCorrected || InHand().SexCodeCorrected ||
      InHand().AgeCorrected || InHand().PremiumModeCorrected || InHand().PolicyState.InforceFieldsChanged)
    UpdateInforce();
  if (Engine().RunOptions.MarkProcessed && !InHand().PolicyState.TransactionsWritten && Xtr.Has(STxxU)) {
    // The status field takes "9" in the file; only its two bytes are written.
    const uint16_t at = Xtr.Loc(STxxU).Position;
    Xtr.PutBufferBytes(at, "9 ");
    if (!WriteExtractBytes(inputs.MarksOpen, RecordByteOffset(at), "9 "))
      throw tEngineIOError("Error writing the status of extract record " + std::to_string(Xtr.CurrentRecord));
  }
  if (Xtr.Has(PRI)) {
    MarkRecordProcessed();
    // The records of the policy's further insureds are marked as long as
    // they follow; a record that does not belong is left for the loop. The
    // sort key's last character is the insured's number, so a further
    // insured's record is recognised by the key without it.
    for (tPORecord* node = PO.Head ? PO.Head->Next : nullptr; node; node = node->Next) {
      if (Xtr.CurrentRecord >= Xtr.RecordCount || !ExtractReadFlag(*node) || !Xtr.Has(AxxIT)) break;
      const tSavedXtr saved = SaveXtr();
      const int32_t here = Xtr.CurrentRecord;
      if (!Xtr.ReadRecord()) throw tEngineIOError("Error reading the extract: " + Xtr.LastIoError);
      if (WithoutLast(Xtr.V.ExtendedKey.substr(0, 28)) != WithoutLast(InHand().StartSortKey) ||
          Xtr.V.InsuredNumber() == 0) {
        Xtr.SeekRecord(here);
        Xtr.RecordBuffer = saved.Buffer;
        Xtr.V = saved.V;
        RunInputs().XtrEngine = saved.Engine;
        break;
      }
      MarkRecordProcessed();
    }
  }
  for (InHand().Rider = InHand().BasePolicy; InHand().Rider; InHand().Rider = InHand().Rider->Next) {
    PolicyPaths(inputs).MarkUsedRecords(InHand().Rider, InHand().PolicyState.TransactionsWritten != 0);
    MonthlyFace.MarkUsedTrailers();
  }
  InHand().Rider = nullptr;
  RunInputs().PolicyOpen = false;
}

// ---- One extract policy -----------------------------------------------------------------------

void ProcExtract() {
  auto& policy = InHand();
  tRunInputs& inputs = RunInputs();
  ShowProcedureName("PE Proc Extract");
  // The progress labels at most ten times a second, and for the last record.
  std::chrono::steady_clock::time_point& lastProgress = inputs.LastProgress;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastProgress >= std::chrono::milliseconds(100) || Xtr.CurrentRecord >= Xtr.RecordCount) {
    lastProgress = now;
    ShowRunProgress(Xtr.CurrentRecord, Xtr.RecordCount, 1000);
  }
  if (!PolicySelected(Xtr.V.PolicyKey)) return;
  if (!IsValidDate(Xtr.V.POxxxxD))
    EngineMessage('E', 3, 304, 0, tMessageAbout::Policy, "Policy Date [" + Chars8(POxxxxD) + "]");
  if (Xtr.Has(IxxxxxxD) && !IsValidDate(Xtr.V.IxxxxxxD))
    EngineMessage('E', 2, 304, 0, tMessageAbout::Policy, "Inforce Date [" + Chars8(IxxxxxxD) + "]");
  if (InHand().PolicyErrorLevel > 2) {
    ShowLastTrxCode();
    return;
  }
  ++Engine().Outcome.PoliciesProcessed;
  InitializePolicyVariables(policy);
  ForgetRecordsBeforeRebuild();
  inputs.PolicyOpen = true;
  InHand().NotProcessedFlag = 0;
  tPolicyPaths& paths = PolicyPaths(inputs);
  paths.GetPORecords();
  if (Xtr.V.Birthdate < 18000001)
    EngineMessage('E', static_cast<uint8_t>(InHand().PolicyState.NotInforce + 2), 317, 0, tMessageAbout::Policy,
                  "Xtr.Birthdate=<" + Chars8(IxxxxxxB) + ">=" + DateToText(Xtr.V.Birthdate, 4));
  if (PO.Head) ExtractReadFlag(*PO.Head) = 1;
  if (InHand().PolicyState.NotInforce) {
    paths.ProcessNewBusiness();
  } else {
    paths.ProcessInforcePolicy();
    if (PO.Head && PO.Head->Coverages && !PO.Head->Coverages->Cessions) paths.ProcessNewBusiness();
  }
  if (InHand().PolicyState.InforceFieldsChanged) paths.CheckCalculatedFields(1);
  const tFlagGroup& status = Xtr.V.StatusRecord;
  if ((StatusCheck.IsInforceStatus(status) || StatusCheck.IsTerminationStatus(status)) &&
      !StatusCheck.IsRecaptureStatus(status) && RunErrorLevel < 5 && InHand().PolicyErrorLevel < 3 &&
      !StatusCheck.XtrCodeIsO())
    paths.CheckRenewal(0);
  if (InHand().PolicyState.RecapturePending && !InHand().PolicyState.TransactionsWritten) paths.WriteRecaptureTrailer();
  if (InHand().NotProcessedFlag) {
    ShowLastTrxCode();
    inputs.PolicyOpen = false;
  } else if (InHand().PolicyErrorLevel >= 3) {
    DiscardPolicy();
  } else {
    FinishPolicy();
  }
}

// ---- Renewal-only policies ------------------------------------------------------------------------

void XtrFromRenewal() {
  tRunInputs& inputs = RunInputs();
  for (int i = 1; i + 1 < Xtr.RecordLength; ++i) Xtr.RecordBuffer[static_cast<size_t>(i)] = ' ';
  if (Xtr.Has(AxxIT)) inputs.XtrEngine.JointCode = 0;
  inputs.XtrEngine.LastRenewalKey = inputs.Renewal.KeyText();
  Xtr.V.PolicyKey = PadRight(WithoutLast(inputs.Renewal.SortKey), Xtr.PolicyNumberWidth);
  Xtr.V.KeyParts = inputs.Renewal.KeyParts;
  Xtr.V.KeyParts.KeyByte13 = 0;
  Xtr.V.ExtendedKey = (Xtr.V.PolicyKey + Xtr.V.KeyParts.Form3).substr(0, 28);
}

void CopyPOStatusesForRenewal() {
  auto& inputs = RunInputs();
  tPORecord* saved = PO.Current;
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    PO.Current = node;
    PO.LoadCurrent();
    PolicyPaths(inputs).SetPORatingsFromRI();
  }
  PO.Current = saved;
}

void RenewalOnly() {
  auto& run = Engine();
  auto& policy = InHand();
  tRunInputs& inputs = RunInputs();
  ShowProcedureName("PE Renewal Only");
  if (inputs.Renewal.BadKey) {
    // A key whose suffix number is not a number belongs to no policy.
    const uint8_t level = InHand().PolicyErrorLevel;
    ErrorObject.WriteLine('E', 3, 10, 0,
                          "<Renewal key [" + inputs.Renewal.KeyText() + "]> for " + inputs.Renewal.FileName +
                              ". Correct characters 22-23 of the key",
                          nullptr);
    InHand().PolicyErrorLevel = level;
    NextRenewalRecord();
    return;
  }
  if (inputs.Renewal.KeyParts.KeyByte13 != 0 || !PolicySelected(inputs.Renewal.PolicyNumber)) {
    NextRenewalRecord();
    return;
  }
  ++Engine().Outcome.RenewalOnlyPolicies;
  const tSavedXtr saved = SaveXtr();
  tPolicyPaths& paths = PolicyPaths(inputs);
  XtrFromRenewal();
  SetPolicyKeys(run, policy);
  InitializePolicyVariables(policy);
  ForgetRecordsBeforeRebuild();
  inputs.PolicyOpen = true;
  InHand().PolicyErrorLevel = 0;
  inputs.XtrEngine.LastRenewalKey = inputs.Renewal.KeyText();
  if (PO.Head) {
    PO.ReclaimMemory(PO.Head);
    ExtractReadFlag(*PO.Head) = 0;
  }
  paths.GetPORecords();
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  const tFlagGroup& poStatus = PO.Working.Values.Status;
  if (policyDate <= 18999999) {
    SetPolicyKeys(run, policy);
    EngineMessage('E', 3, 745, 0, tMessageAbout::Policy, "");
    DiscardPolicy();
    NextRenewalRecord();
    RestoreXtrRecord(saved);
    return;
  }
  if (InHand().PolicyState.NotInforce && StatusCheck.IsInforceStatus(poStatus)) {
    SetPolicyKeys(run, policy);
    EngineMessage('E', 3, 430, 0, tMessageAbout::Policy, inputs.Renewal.FileName);
    DiscardPolicy();
    NextRenewalRecord();
    RestoreXtrRecord(saved);
    return;
  }
  if (!StatusCheck.IsInforceStatus(poStatus)) {
    TraceObject.WriteLine(
        'T', 1, 30999, 0,
        inputs.Renewal.SortKey + " PO:" + std::to_string(poStatus[0]) + "," + std::to_string(poStatus[1]), nullptr);
    inputs.PolicyOpen = false;
    NextRenewalRecord();
    RestoreXtrRecord(saved);
    return;
  }
  PO.Working.Values.Key.KeySuffix = inputs.Renewal.KeyParts;
  RI.FindOrReadRecord(PO.Working.Values.Key.PolicyNumber, inputs.Renewal.KeyParts, 0, false);
  paths.XtrFromInforce();
  const std::string kept = Xtr.RecordBuffer;
  paths.ReadRIRERecords(true);
  RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
  paths.XtrFromInforce();
  Xtr.RecordBuffer = kept;
  CopyPOStatusesForRenewal();
  if (inputs.XtrEngine.JointCode == 254 || inputs.XtrEngine.LastRenewalKey != inputs.Renewal.KeyText()) {
    XtrFromRenewal();
    paths.XtrFromInforce();
  }
  inputs.XtrEngine.LastRenewalKey = inputs.Renewal.KeyText();
  SplitDate(policyDate, InHand().PolicyState.PolicyDateYear, InHand().PolicyState.PolicyMonth,
            InHand().PolicyState.PolicyDay);
  InHand().ChangeDate = policyDate;
  Xtr.V.CH = policyDate;
  UpdateScreen(run, inputs);
  if (inputs.Renewal.TrailerReversalPending()) paths.ProcessTrailerReversal();
  RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
  if (!(StatusCheck.IsRecaptureStatus(poStatus) && inputs.EngineOptions[tEngineRole::CededTotal]))
    paths.CheckRenewal(0);
  if (InHand().PolicyErrorLevel > 2) {
    DiscardPolicy();
  } else {
    CompletePolicy();
    UpdateInforce();
    inputs.PolicyOpen = false;
  }
  if (!inputs.Renewal.EndOfFile) NextRenewalRecord();
  RestoreXtrRecord(saved);
}

// ---- The run ------------------------------------------------------------------------------------------

void ProcessExtract() {
  auto& run = Engine();
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  tRunInputs& inputs = RunInputs();
  ShowProcedureName("PE ProcessExtract");
  Engine().Outcome = tRunOutcome{};
  inputs.PolicyOpen = false;
  if (!ErrorObject.IsEnabled) {
    // Without the error file no message raises a level, and a failing
    // policy would be finished as good.
    Engine().Outcome.StopReason = "The error file is not open; the transaction run cannot start";
    Log.WriteMessage(Engine().Outcome.StopReason);
    std::fprintf(stderr, "%s\n", Engine().Outcome.StopReason.c_str());
    return;
  }
  ProcessingDate = EndOfMonthDay32(ProcessingDate);
  if (RunErrorLevel > 3) return;
  Engine().Outcome.Started = true;
  EnsureEngineStateConnected();
  if (!ExtractViewConnected()) ConnectExtractView();
  OpenExtractMarks(inputs.MarksOpen);
  if (!PO.Head) PO.Initialize();
  Guarded([] {
    if (RunInputs().Renewal.OpenFlag && RunInputs().Renewal.RecordsRead == 0) NextRenewalRecord();
  });

  while (Xtr.CurrentRecord < Xtr.RecordCount && !StopRequested && RunErrorLevel < 4) {
    if (Guarded([&] { GetNextVERecord(run, policy, inputs, true); })) continue;
    while (RenewalInHand() && RunErrorLevel < 4 &&
           (inputs.Renewal.SortKey < InHand().PolicySortKey ||
            (inputs.Renewal.SortKey == InHand().PolicySortKey && Xtr.V.InsuredNumber() > 0 &&
             StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord))))
      TakeRenewalOnly();
    Guarded([&] {
      if (!Xtr.IsHeaderOrTrailer()) {
        UpdateScreen(run, inputs);
        if (!StatusIs90to99(Xtr.V.Status()) && Xtr.V.InsuredNumber() == 0 &&
            (Xtr.V.POxxxxD <= ProcessingDate || RunInputs().EngineOptions[tEngineRole::ProcessFutureDated]))
          ProcExtract();
      }
    });
    Guarded([] { WritePolicyOut(); });
    Guarded([&] { ReleaseMemory(policy, pricing, inputs); });
    Guarded([] {
      while (RenewalInHand() && RunInputs().Renewal.SortKey == InHand().PolicySortKey) NextRenewalRecord();
      if (RenewalInHand() && !(RunInputs().Renewal.SortKey > InHand().PolicySortKey)) NextRenewalRecord();
    });
  }

  // Renewals after the last extract record; none after a stop or a failure
  // of the run. A renewal of the last extract policy is passed over, and
  // every later one taken.
  if (!StopRequested && RunErrorLevel < 4) {
    // The keys of the extract's last records, before renewal-only policies
    // move the keys on.
    const std::string last = WithoutLast(InHand().PolicySortKey), previous = WithoutLast(InHand().PreviousSortKey);
    while (RenewalInHand() && inputs.Renewal.RecordLimit > 0 && RunErrorLevel < 4) {
      const std::string key = WithoutLast(inputs.Renewal.SortKey);
      if (key == previous || key == last) {
        Guarded([] { NextRenewalRecord(); });
        continue;
      }
      TakeRenewalOnly();
    }
  }
  // The progress where the extract ended: the labels are shown at most ten
  // times a second, which can pass over the last records.
  Guarded([] { ShowRunProgress(Xtr.CurrentRecord, Xtr.RecordCount, 1000); });
  Guarded([] { WritePolicyOut(true); });
  CloseExtractMarks(inputs.MarksOpen);
  ShowFinalCounters(run, inputs);
  ProcessingComplete = 1;
  Engine().Outcome.Completed = Engine().Outcome.StopReason.empty() && !StopRequested && RunErrorLevel < 4 &&
                               Xtr.CurrentRecord >= Xtr.RecordCount;
}
