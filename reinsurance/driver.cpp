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
#include "reinsurance/enginesteps.h"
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

tSavedXtr SaveXtr(const tRunInputs& inputs) {
  return {Xtr.RecordBuffer, Xtr.V, inputs.XtrEngine, Xtr.ReadIssueAge, Xtr.ReadActualIssueAge, Xtr.ReadRatingAge,
          Xtr.ReadRetainedAmount};
}

void RestoreXtrRecord(const tEngineRun& run, tPolicyInHand& policy, tPricingState& pricing, tRunInputs& inputs,
                      const tSavedXtr& s) {
  Xtr.RecordBuffer = s.Buffer;
  Xtr.V = s.V;
  inputs.XtrEngine = s.Engine;
  Xtr.ReadIssueAge = s.IssueAge;
  Xtr.ReadActualIssueAge = s.ActualIssueAge;
  Xtr.ReadRatingAge = s.RatingAge;
  Xtr.ReadRetainedAmount = s.Retained;
  SetPolicyKeys(run, policy);
  inputs.XtrEngine.ActionCodeFlag = StatusCheck.XtrCodeIsNZ();
  policy.PolicyErrorLevel = 0;
  N7TX.X2.V.FirstRecordFlag = 0;
  ShowLastTrxCode(policy);
  ReleaseMemory(policy, pricing, inputs);
}

std::string Chars8(uint16_t field) { return Xtr.Has(field) ? Xtr.BufferBytes(Xtr.Loc(field).Position, 8) : std::string(8, ' '); }

std::string WithoutLast(const std::string& s) { return s.empty() ? s : s.substr(0, s.size() - 1); }

bool StatusIs90to99(uint8_t s) { return s >= 90 && s <= 99; }

// The processed marker of the record in hand: bit 7 set, written in place
// with the policy's records (WritePolicyOut).
void MarkRecordProcessed(bool& marksOpen) {
  const uint16_t at = Xtr.Loc(PRI).Position;
  const std::string marker(1, static_cast<char>(static_cast<uint8_t>(Xtr.BufferBytes(at, 1)[0]) | 0x80));
  Xtr.PutBufferBytes(at, marker);
  if (!GatherExtractBytes(marksOpen, RecordByteOffset(at), marker))
    throw tEngineIOError("Error writing the processed marker of extract record " + std::to_string(Xtr.CurrentRecord));
}

// The first reason the run cannot go on: kept for the caller and written
// once to the run log and standard error; a later one adds nothing.
void KeepStopReason(tRunOutcome& outcome, const std::string& reason) {
  if (!outcome.StopReason.empty()) return;
  outcome.StopReason = reason;
  Log.WriteMessage(reason);
  std::fprintf(stderr, "%s\n", reason.c_str());
}

// Ends the run after a failure that is not the policy's own: the policy in
// hand is rolled back, the reason kept, the run level raised.
void StopRun(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection, uint8_t level, const std::string& reason) {
  run.Outcome.StopReason = reason;
  Log.WriteMessage(reason);
  std::fprintf(stderr, "%s\n", reason.c_str());
  if (level > RunErrorLevel) RunErrorLevel = level;
  if (!inputs.PolicyOpen) return;
  try {
    DiscardPolicy(run, inputs, selection);
  } catch (const std::exception&) {
    // The policy's records cannot be put back either (the disk that failed
    // the run fails them too): the run stops all the same, and the month,
    // left open, is put back by its next run.
    inputs.PolicyOpen = false;
  }
}

// One round of the loop, or one renewal-only policy, with the failures
// turned into what they mean for the policy and the run.
// True when the step failed.
template <class F>
bool Guarded(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection, F&& step) {
  try {
    step();
    return false;
  } catch (const tEngineRangeError& e) {
    // A value that does not fit fails the policy, not the run.
    ReportCorrection(PolicyKey, "the extract record", e.what());
    if (inputs.PolicyOpen) DiscardPolicy(run, inputs, selection);
  } catch (const tTXRangeError& e) {
    StopRun(run, inputs, selection, 5, std::string("Run stopped: ") + e.what());
  } catch (const tEngineMissingRoutine& e) {
    StopRun(run, inputs, selection, 5, e.what());
  } catch (const tEngineIOError& e) {
    StopRun(run, inputs, selection, 4, e.what());
  } catch (const tTXIOError& e) {
    StopRun(run, inputs, selection, 4, std::string("Error writing the transaction database: ") + e.what());
  }
  return true;
}

// The policies whose records are written together.
constexpr size_t kPoliciesPerWrite = 1024;

// The policy's records, kept in memory while it was processed, go to the
// disk with those of the policies before it, every kPoliciesPerWrite
// policies and at the end of the run (`last`): the transaction database's,
// then the in-force files', then the extract's processed markers. A run
// ended at any write never shows a record marked processed whose policy's
// records are not in the in-force files.
void WritePolicyOut(bool last = false) {
  if (!last) {
    N7TX.EndPolicy();
    if (N7TX.PoliciesWaiting() < kPoliciesPerWrite) return;
  }
  try {
    N7TX.FlushPolicy();
  } catch (...) {
    // The policies the transaction database refused are cut off it; their
    // in-force records are not written either, nor their markers.
    PO.DropWrites();
    RI.DropWrites();
    RE.DropWrites();
    Xtr.DropGathered();
    throw;
  }
  // A failed in-force write throws: the markers stay kept, and go only
  // once the records before them are written.
  PO.FlushWrites();
  RI.FlushWrites();
  RE.FlushWrites();
  WriteExtractMarks();
}

// A renewal-only policy; when it fails part-way the extract record in hand
// is put back and the renewal passed.
void TakeRenewalOnly(tEngineRun& run, tPricingState& pricing, tRunInputs& inputs, tSelectionState& selection) {
  const tSavedXtr saved = SaveXtr(inputs);
  const int32_t read = inputs.Renewal.RecordsRead;
  const bool failed = Guarded(run, inputs, selection, [&] { RenewalOnly(run, pricing, inputs, selection); });
  Guarded(run, inputs, selection, [] { WritePolicyOut(); });
  if (!failed) return;
  RestoreXtrRecord(run, run.Policy, pricing, inputs, saved);
  if (RenewalInHand(inputs) && inputs.Renewal.RecordsRead == read)
    Guarded(run, inputs, selection, [&] { NextRenewalRecord(inputs); });
}

}  // namespace

uint8_t& ExtractReadFlag(tPORecord& node) { return node.WorkArea[0]; }

bool PolicySelected(const std::vector<std::string>& selection, const std::string& policyNumber) {
  if (selection.empty()) return true;
  const std::string key = TrimBlanks(policyNumber.substr(0, 25));
  if (key < selection.front() || key > selection.back()) return false;
  return std::find(selection.begin(), selection.end(), key) != selection.end();
}

bool IsValidDate(int32_t date) {
  int32_t year, month, day;
  SplitDate(date, year, month, day);
  return year >= 1900 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(static_cast<uint8_t>(month), year);
}

void ShowLastTrxCode(const tPolicyInHand& policy) {
  if (StopRequested) return;
  if (tRunWindow* w = RunWindow()) {
    std::string code = policy.LastTrx.Code;
    for (char& c : code) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (w->Row(kNewestRow).Indicator != code) w->SetRowIndicator(kNewestRow, code);
  }
}

bool RenewalInHand(const tRunInputs& inputs) {
  return inputs.Renewal.OpenFlag && inputs.Renewal.RecordsRead > 0 && !inputs.Renewal.EndOfFile;
}

void NextRenewalRecord(tRunInputs& inputs) {
  inputs.Renewal.ReadNext();
  if (inputs.Renewal.EndOfFile) inputs.Renewal.MarkEnd();
}

// ---- The end of a policy ------------------------------------------------------------------

void CompletePolicy(const tPolicyInHand& policy, tRunInputs& inputs) {
  if (!policy.PolicyKeyWritten) return;
  N7TX.X9.AddPolicyToGrandTotals();
  int32_t year, month, day;
  SplitDate(ProcessingDate, year, month, day);
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    node->Changed = 1;
    PolicyPaths(inputs).StampLastProcessed(*node, month, year - 1900);
  }
}

void UpdateInforce(tEngineRun& run, const tRunInputs& inputs) {
  ShowProcedureName("PE UpdateInforce");
  // The statuses of the policy's records, "PO:s,c;RI:s,c;..." cut to 255
  // characters, built digit by digit in one buffer.
  std::string text;
  text.reserve(256);
  bool agree = true;
  auto number = [&text](uint8_t n) {
    if (n >= 100) text += static_cast<char>('0' + n / 100);
    if (n >= 10) text += static_cast<char>('0' + n / 10 % 10);
    text += static_cast<char>('0' + n % 10);
  };
  auto add = [&](const char* kind, const tFlagGroup& s) {
    if (text.size() >= 255) return;  // what follows is cut
    text += kind;
    number(s[0]);
    text += ',';
    number(s[1]);
    text += ';';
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
  const bool keep = inputs.EngineOptions[tEngineRole::KeepUserCodes] && !run.Policy.PolicyState.NotInforce;
  if (!PO.WriteChanged(!keep, true)) {
    RaiseErrorLevel(4);
    KeepStopReason(run.Outcome, "The in-force records of policy " + TrimBlanks(PolicyKey) + " could not be written");
  }
}

void DiscardPolicy(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection) {
  ShowLastTrxCode(run.Policy);
  N7TX.RollBackPolicy(N7TX.PolicyStart);
  if (!RestoreRecordsBeforeRebuild(selection.BeforeRebuild)) {
    RaiseErrorLevel(4);
    if (run.Outcome.StopReason.empty())
      run.Outcome.StopReason =
          "The in-force records of policy " + TrimBlanks(PolicyKey) + " could not be written back";
  }
  if (!N7TX.RollBackSucceeded) {
    RaiseErrorLevel(4);
    KeepStopReason(run.Outcome, "The transactions of policy " + TrimBlanks(PolicyKey) + " could not be rolled back");
  }
  inputs.PolicyOpen = false;
}

void FinishPolicy(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection) {
  tPolicyInHand& policy = run.Policy;
  ShowLastTrxCode(policy);
  ForgetRecordsBeforeRebuild(selection.BeforeRebuild);
  CompletePolicy(policy, inputs);
  const bool termination = StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord);
  if ((!termination && policy.PolicyState.TransactionsWritten) || (PO.Head && PO.Head->Changed) ||
      run.RunOptions.Rebuild || policy.FaceThousandsCorrected || policy.SexCodeCorrected || policy.AgeCorrected ||
      policy.PremiumModeCorrected || policy.PolicyState.InforceFieldsChanged)
    UpdateInforce(run, inputs);
  if (run.RunOptions.MarkProcessed && !policy.PolicyState.TransactionsWritten && Xtr.Has(STxxU)) {
    // The status field takes "9" in the file; only its two bytes are written.
    const uint16_t at = Xtr.Loc(STxxU).Position;
    Xtr.PutBufferBytes(at, "9 ");
    if (!GatherExtractBytes(inputs.MarksOpen, RecordByteOffset(at), "9 "))
      throw tEngineIOError("Error writing the status of extract record " + std::to_string(Xtr.CurrentRecord));
  }
  if (Xtr.Has(PRI)) {
    MarkRecordProcessed(inputs.MarksOpen);
    // The records of the policy's further insureds are marked as long as
    // they follow; a record that does not belong is left for the loop. The
    // sort key's last character is the insured's number, so a further
    // insured's record is recognised by the key without it.
    for (tPORecord* node = PO.Head ? PO.Head->Next : nullptr; node; node = node->Next) {
      if (Xtr.CurrentRecord >= Xtr.RecordCount || !ExtractReadFlag(*node) || !Xtr.Has(AxxIT)) break;
      const tSavedXtr saved = SaveXtr(inputs);
      const int32_t here = Xtr.CurrentRecord;
      if (!Xtr.ReadRecord()) throw tEngineIOError("Error reading the extract: " + Xtr.LastIoError);
      if (WithoutLast(Xtr.V.ExtendedKey.substr(0, 28)) != WithoutLast(policy.StartSortKey) ||
          Xtr.V.InsuredNumber() == 0) {
        Xtr.SeekRecord(here);
        Xtr.RecordBuffer = saved.Buffer;
        Xtr.V = saved.V;
        inputs.XtrEngine = saved.Engine;
        break;
      }
      MarkRecordProcessed(inputs.MarksOpen);
    }
  }
  for (policy.Rider = policy.BasePolicy; policy.Rider; policy.Rider = policy.Rider->Next) {
    PolicyPaths(inputs).MarkUsedRecords(policy.Rider, policy.PolicyState.TransactionsWritten != 0);
    MonthlyFace.MarkUsedTrailers();
  }
  policy.Rider = nullptr;
  inputs.PolicyOpen = false;
}

// ---- One extract policy -----------------------------------------------------------------------

void ProcExtract(tEngineRun& run, tRunInputs& inputs, tSelectionState& selection) {
  tPolicyInHand& policy = run.Policy;
  ShowProcedureName("PE Proc Extract");
  // The progress labels at most ten times a second, and for the last record.
  std::chrono::steady_clock::time_point& lastProgress = inputs.LastProgress;
  const auto now = std::chrono::steady_clock::now();
  if (now - lastProgress >= std::chrono::milliseconds(100) || Xtr.CurrentRecord >= Xtr.RecordCount) {
    lastProgress = now;
    ShowRunProgress(Xtr.CurrentRecord, Xtr.RecordCount, 1000);
  }
  if (!PolicySelected(run.PolicySelection, Xtr.V.PolicyKey)) return;
  if (!IsValidDate(Xtr.V.POxxxxD))
    EngineMessage('E', 3, 304, 0, tMessageAbout::Policy, "Policy Date [" + Chars8(POxxxxD) + "]");
  if (Xtr.Has(IxxxxxxD) && !IsValidDate(Xtr.V.IxxxxxxD))
    EngineMessage('E', 2, 304, 0, tMessageAbout::Policy, "Inforce Date [" + Chars8(IxxxxxxD) + "]");
  if (policy.PolicyErrorLevel > 2) {
    ShowLastTrxCode(policy);
    return;
  }
  ++run.Outcome.PoliciesProcessed;
  InitializePolicyVariables(policy);
  ForgetRecordsBeforeRebuild(selection.BeforeRebuild);
  inputs.PolicyOpen = true;
  policy.NotProcessedFlag = 0;
  tPolicyPaths& paths = PolicyPaths(inputs);
  paths.GetPORecords();
  if (Xtr.V.Birthdate < 18000001)
    EngineMessage('E', static_cast<uint8_t>(policy.PolicyState.NotInforce + 2), 317, 0, tMessageAbout::Policy,
                  "Xtr.Birthdate=<" + Chars8(IxxxxxxB) + ">=" + DateToText(Xtr.V.Birthdate, 4));
  if (PO.Head) ExtractReadFlag(*PO.Head) = 1;
  if (policy.PolicyState.NotInforce) {
    paths.ProcessNewBusiness();
  } else {
    paths.ProcessInforcePolicy();
    if (PO.Head && PO.Head->Coverages && !PO.Head->Coverages->Cessions) paths.ProcessNewBusiness();
  }
  if (policy.PolicyState.InforceFieldsChanged) paths.CheckCalculatedFields(1);
  const tFlagGroup& status = Xtr.V.StatusRecord;
  if ((StatusCheck.IsInforceStatus(status) || StatusCheck.IsTerminationStatus(status)) &&
      !StatusCheck.IsRecaptureStatus(status) && RunErrorLevel < 5 && policy.PolicyErrorLevel < 3 &&
      !StatusCheck.XtrCodeIsO())
    paths.CheckRenewal(0);
  if (policy.PolicyState.RecapturePending && !policy.PolicyState.TransactionsWritten) paths.WriteRecaptureTrailer();
  if (policy.NotProcessedFlag) {
    ShowLastTrxCode(policy);
    inputs.PolicyOpen = false;
  } else if (policy.PolicyErrorLevel >= 3) {
    DiscardPolicy(run, inputs, selection);
  } else {
    FinishPolicy(run, inputs, selection);
  }
}

// ---- Renewal-only policies ------------------------------------------------------------------------

void XtrFromRenewal(tRunInputs& inputs) {
  for (int i = 1; i + 1 < Xtr.RecordLength; ++i) Xtr.RecordBuffer[static_cast<size_t>(i)] = ' ';
  if (Xtr.Has(AxxIT)) inputs.XtrEngine.JointCode = 0;
  inputs.XtrEngine.LastRenewalKey = inputs.Renewal.KeyText();
  Xtr.V.PolicyKey = PadRight(WithoutLast(inputs.Renewal.SortKey), Xtr.PolicyNumberWidth);
  Xtr.V.KeyParts = inputs.Renewal.KeyParts;
  Xtr.V.KeyParts.KeyByte13 = 0;
  Xtr.V.ExtendedKey = (Xtr.V.PolicyKey + Xtr.V.KeyParts.Form3).substr(0, 28);
}

void CopyPOStatusesForRenewal(tRunInputs& inputs) {
  tPORecord* saved = PO.Current;
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    PO.Current = node;
    PO.LoadCurrent();
    PolicyPaths(inputs).SetPORatingsFromRI();
  }
  PO.Current = saved;
}

void RenewalOnly(tEngineRun& run, tPricingState& pricing, tRunInputs& inputs, tSelectionState& selection) {
  tPolicyInHand& policy = run.Policy;
  ShowProcedureName("PE Renewal Only");
  if (inputs.Renewal.BadKey) {
    // A key whose suffix number is not a number belongs to no policy.
    const uint8_t level = policy.PolicyErrorLevel;
    ErrorObject.WriteLine('E', 3, 10, 0,
                          "<Renewal key [" + inputs.Renewal.KeyText() + "]> for " + inputs.Renewal.FileName +
                              ". Correct characters 22-23 of the key",
                          nullptr);
    policy.PolicyErrorLevel = level;
    NextRenewalRecord(inputs);
    return;
  }
  if (inputs.Renewal.KeyParts.KeyByte13 != 0 || !PolicySelected(run.PolicySelection, inputs.Renewal.PolicyNumber)) {
    NextRenewalRecord(inputs);
    return;
  }
  ++run.Outcome.RenewalOnlyPolicies;
  const tSavedXtr saved = SaveXtr(inputs);
  tPolicyPaths& paths = PolicyPaths(inputs);
  XtrFromRenewal(inputs);
  SetPolicyKeys(run, policy);
  InitializePolicyVariables(policy);
  ForgetRecordsBeforeRebuild(selection.BeforeRebuild);
  inputs.PolicyOpen = true;
  policy.PolicyErrorLevel = 0;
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
    DiscardPolicy(run, inputs, selection);
    NextRenewalRecord(inputs);
    RestoreXtrRecord(run, policy, pricing, inputs, saved);
    return;
  }
  if (policy.PolicyState.NotInforce && StatusCheck.IsInforceStatus(poStatus)) {
    SetPolicyKeys(run, policy);
    EngineMessage('E', 3, 430, 0, tMessageAbout::Policy, inputs.Renewal.FileName);
    DiscardPolicy(run, inputs, selection);
    NextRenewalRecord(inputs);
    RestoreXtrRecord(run, policy, pricing, inputs, saved);
    return;
  }
  if (!StatusCheck.IsInforceStatus(poStatus)) {
    TraceObject.WriteLine(
        'T', 1, 30999, 0,
        inputs.Renewal.SortKey + " PO:" + std::to_string(poStatus[0]) + "," + std::to_string(poStatus[1]), nullptr);
    inputs.PolicyOpen = false;
    NextRenewalRecord(inputs);
    RestoreXtrRecord(run, policy, pricing, inputs, saved);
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
  CopyPOStatusesForRenewal(inputs);
  if (inputs.XtrEngine.JointCode == 254 || inputs.XtrEngine.LastRenewalKey != inputs.Renewal.KeyText()) {
    XtrFromRenewal(inputs);
    paths.XtrFromInforce();
  }
  inputs.XtrEngine.LastRenewalKey = inputs.Renewal.KeyText();
  SplitDate(policyDate, policy.PolicyState.PolicyDateYear, policy.PolicyState.PolicyMonth,
            policy.PolicyState.PolicyDay);
  policy.ChangeDate = policyDate;
  Xtr.V.CH = policyDate;
  UpdateScreen(run, inputs);
  if (inputs.Renewal.TrailerReversalPending()) paths.ProcessTrailerReversal();
  RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
  if (!(StatusCheck.IsRecaptureStatus(poStatus) && inputs.EngineOptions[tEngineRole::CededTotal]))
    paths.CheckRenewal(0);
  if (policy.PolicyErrorLevel > 2) {
    DiscardPolicy(run, inputs, selection);
  } else {
    CompletePolicy(policy, inputs);
    UpdateInforce(run, inputs);
    inputs.PolicyOpen = false;
  }
  if (!inputs.Renewal.EndOfFile) NextRenewalRecord(inputs);
  RestoreXtrRecord(run, policy, pricing, inputs, saved);
}

// ---- The run ------------------------------------------------------------------------------------------

void ProcessExtract(tEngineRun& run, tEngineSteps& steps) {
  tPolicyInHand& policy = run.Policy;
  tPricingState& pricing = steps.Pricing;
  tRunInputs& inputs = steps.Inputs;
  tSelectionState& selection = steps.Selection;
  ShowProcedureName("PE ProcessExtract");
  run.Outcome = tRunOutcome{};
  inputs.PolicyOpen = false;
  if (!ErrorObject.IsEnabled) {
    // Without the error file no message raises a level, and a failing
    // policy would be finished as good.
    run.Outcome.StopReason = "The error file is not open; the transaction run cannot start";
    Log.WriteMessage(run.Outcome.StopReason);
    std::fprintf(stderr, "%s\n", run.Outcome.StopReason.c_str());
    return;
  }
  ProcessingDate = EndOfMonthDay32(ProcessingDate);
  if (RunErrorLevel > 3) return;
  run.Outcome.Started = true;
  EnsureEngineStateConnected();
  if (!ExtractViewConnected()) ConnectExtractView();
  OpenExtractMarks(inputs.MarksOpen);
  if (!PO.Head) PO.Initialize();
  Guarded(run, inputs, selection, [&] {
    if (inputs.Renewal.OpenFlag && inputs.Renewal.RecordsRead == 0) NextRenewalRecord(inputs);
  });

  while (Xtr.CurrentRecord < Xtr.RecordCount && !StopRequested && RunErrorLevel < 4) {
    if (Guarded(run, inputs, selection, [&] { GetNextVERecord(run, policy, inputs, true); })) continue;
    while (RenewalInHand(inputs) && RunErrorLevel < 4 &&
           (inputs.Renewal.SortKey < policy.PolicySortKey ||
            (inputs.Renewal.SortKey == policy.PolicySortKey && Xtr.V.InsuredNumber() > 0 &&
             StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord))))
      TakeRenewalOnly(run, pricing, inputs, selection);
    Guarded(run, inputs, selection, [&] {
      if (!Xtr.IsHeaderOrTrailer()) {
        UpdateScreen(run, inputs);
        if (!StatusIs90to99(Xtr.V.Status()) && Xtr.V.InsuredNumber() == 0 &&
            (Xtr.V.POxxxxD <= ProcessingDate || inputs.EngineOptions[tEngineRole::ProcessFutureDated]))
          ProcExtract(run, inputs, selection);
      }
    });
    Guarded(run, inputs, selection, [] { WritePolicyOut(); });
    Guarded(run, inputs, selection, [&] { ReleaseMemory(policy, pricing, inputs); });
    Guarded(run, inputs, selection, [&] {
      while (RenewalInHand(inputs) && inputs.Renewal.SortKey == policy.PolicySortKey) NextRenewalRecord(inputs);
      if (RenewalInHand(inputs) && !(inputs.Renewal.SortKey > policy.PolicySortKey)) NextRenewalRecord(inputs);
    });
  }

  // Renewals after the last extract record; none after a stop or a failure
  // of the run. A renewal of the last extract policy is passed over, and
  // every later one taken.
  if (!StopRequested && RunErrorLevel < 4) {
    // The keys of the extract's last records, before renewal-only policies
    // move the keys on.
    const std::string last = WithoutLast(policy.PolicySortKey), previous = WithoutLast(policy.PreviousSortKey);
    while (RenewalInHand(inputs) && inputs.Renewal.RecordLimit > 0 && RunErrorLevel < 4) {
      const std::string key = WithoutLast(inputs.Renewal.SortKey);
      if (key == previous || key == last) {
        Guarded(run, inputs, selection, [&] { NextRenewalRecord(inputs); });
        continue;
      }
      TakeRenewalOnly(run, pricing, inputs, selection);
    }
  }
  // The progress where the extract ended: the labels are shown at most ten
  // times a second, which can pass over the last records.
  Guarded(run, inputs, selection, [] { ShowRunProgress(Xtr.CurrentRecord, Xtr.RecordCount, 1000); });
  Guarded(run, inputs, selection, [] { WritePolicyOut(true); });
  CloseExtractMarks(inputs.MarksOpen);
  ShowFinalCounters(run, inputs);
  ProcessingComplete = 1;
  run.Outcome.Completed =
      run.Outcome.StopReason.empty() && !StopRequested && RunErrorLevel < 4 && Xtr.CurrentRecord >= Xtr.RecordCount;
}
