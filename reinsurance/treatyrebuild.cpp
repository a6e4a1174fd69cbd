// Face update of the coverages, the "OF"/"ON" removal of a policy from the
// in-force records, and the rebuild of a policy as new business.
#include "reinsurance/treatyrebuild.h"

#include <algorithm>
#include <vector>


#include "core/dates.h"
#include "core/errorobject.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/originalre.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/rebuildsteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

using namespace rebuild;

namespace {

// Brings a policy's in-force records into line with a changed face, or takes the policy out and
// makes it again as new business. The face update walks coverages and RI nodes side by side and
// reduces, reallocates or raises the cessions where the faces differ. The rebuild keeps the
// records' images first, then marks them unused, frees the lists and builds new ones from the
// extract; the images are later written back or forgotten. Both paths share the PO, RI and RE
// cursors and working records, so a node must be loaded before its values are used, and the
// cursors are set back afterwards.
constexpr int kFaceIncreaseBit = 23;
// Tested through MaskBit in UpdateFace: bit 23 keeps a changed face away from the reducing branch,
// bit 24 has the first coverage's face thousands set before the walk.
constexpr int kFaceBandBit = 24;

bool WaiverLimited(const tNewPolicyOptions& options, const tRiderRecord& coverage) {
  return options.WaiverOfPremium && coverage.Plan.WaiverFlag();
}

// The RI record of the coverage made again from it, keeping what the
// coverage record holds beyond the coverage: the cession count, the ten
// override codes and the further amount.
void RemakeCoverageRecord(const tEngineRun& run, const tPolicyInHand& p, const tSelectionState& s, tTransactionState& t,
                          tRiderRecord& coverage) {
  // A copy, because SetRIValues refills the same working values. The RI record of this coverage
  // must already be loaded, or another coverage's codes and counts would be carried over.
  tRIDecodedValues before = RI.Working.Values;
  SetRIValues(run, p, s);
  tRIDecodedValues& ri = RI.Working.Values;
  RICessionCount(ri) = RICessionCount(before);
  ri.Codes = before.Codes;
  RIFurtherAmount(ri) = RIFurtherAmount(before);
  t.WrittenRider = &coverage;
  const tPODecodedValues& po = PO.Working.Values;
  // The key takes the policy number and suffix from the PO working record and is cut to 28
  // characters. Encoding comes last so that the restored fields and the key are in the record.
  RI.Working.KeyText = RI.KeyText(po.Key.PolicyNumber, po.Key.KeySuffix, coverage.RiderNumber).substr(0, 28);
  RI.EncodeRecord();
}

void FirstCessionOf(tRINode* coverage) {
  // A null coverage, or one without cessions, leaves both cursors null and the RE working record
  // as it was.
  RE.Head = RE.Current = coverage ? coverage->Cessions : nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
}

}  // namespace

std::array<char, 2> RemovalCode(const tPolicyInHand& p, bool alwaysOff) {
  const std::array<char, 2> working = p.PolicyState.WorkingTrxCode;
  const int32_t policyDate = WorkingPolicyDate();
  // Any one of the four grounds is enough. With working code "CC" and a change date equal to the
  // policy date the result is "OF"; with a later date and no other ground, "CC" comes back
  // unchanged.
  const bool off = (CodeIs(working, "CC") && p.ChangeDate == policyDate) ||
                   (p.ChangeDate == CompanySetUp.InitialDate &&
                    (!ChangeFlag(p, kPolicyDateChangeFlag) || StatusCheck.XtrCodeIsRebuild())) ||
                   (StatusCheck.XtrCodeIsMNS() && policyDate < p.ChangeDate) || alwaysOff;
  return off ? Code2("OF") : working;
}

void RemovePolicyFromInforce(tEngineRun& run, tPolicyInHand& p, tTransactionState& t, tAllocationState& a,
                             tPricingState& pricing, const tSelectionState& s, tRunInputs& inputs,
                             tXtrEngineValues& values, std::array<char, 2>& reason,
                             bool alwaysOff) {
  ShowProcedureName("CH RemovePolicyFromInforce");
  // For a rider this returns before anything is touched, so the reason and the codes keep their
  // values.
  if (!p.Rider || p.Rider != p.BasePolicy) return;
  // The reason and the working code must both be set before ReversePayments, which is handed their
  // text.
  reason = Code2("CH");
  p.PolicyState.WorkingTrxCode = RemovalCode(p, alwaysOff);
  ReversePayments(run, p, t, a, pricing, s, inputs, p.ChangeDate, CodeText(p.PolicyState.WorkingTrxCode),
                  CodeText(reason), false);
  // UpdateFace passes the extract values held in `inputs`, so the reversal above still runs with
  // the earlier cash value.
  values.CashValue = values.CashValueWhole;
  SetUpOnTransaction(p);
}

void SetUpOnTransaction(tPolicyInHand& p) {
  ShowProcedureName("CH SetUpOnTransaction");
  const std::array<char, 2> working = p.PolicyState.WorkingTrxCode;
  // "ON" is accepted too, so a repeated call gives the same codes. Any other working code passes
  // through unchanged.
  if ((CodeIs(working, "OF") || CodeIs(working, "ON")) && !ChangeFlag(p, changeflag::kCessionType)) {
    p.ChangeFlags.PendingTrxCode = Code2("ON");
    p.NextTrxCode = "ON";
    p.PolicyState.WorkingTrxCode = Code2("ON");
    p.ChangeFlags.PendingReason = Code2("CH");
  }
}

void UpdateFace(tEngineRun& run, tPolicyInHand& inHand, tSelectionState& selection, tAllocationState& allocation,
                tPricingState& pricing, tTransactionState& transactions, tRunInputs& inputs) {
  ShowProcedureName("CH UpdateFace");
  inHand.Rider = inHand.BasePolicy;
  FirstCoverage();
  if (MaskBit(kFaceBandBit) && RI.Current && inHand.Rider) {
    SetRIFaceThousands(true, inHand.Rider->Plan);
    RI.EncodeRecord();
  }
  if (inHand.BasePolicy) SetBaseRiderFace(inHand, inputs.XtrEngine, *inHand.BasePolicy);
  // Coverages and RI nodes are paired by position, not by key, and the walk ends with the shorter
  // list. The nodes are those of the first insured.
  tRINode* cursor = PO.Head ? PO.Head->Coverages : nullptr;
  for (tRiderRecord* coverage = inHand.BasePolicy; coverage && cursor; coverage = coverage->Next) {
    inHand.Rider = coverage;
    tRINode* const next = cursor->Next;
    RI.Current = cursor;
    RI.LoadCurrent();
    // Read before RemakeCoverageRecord refills the working record with the new face.
    const int32_t inforceFace = RIFace(RI.Working.Values);
    if (coverage->Face != inforceFace) {
      // Stays set once one coverage has fallen, for example from 500000 in force to 300000.
      if (inforceFace > coverage->Face) inHand.PolicyState.FaceNotRaised = 1;
      RemakeCoverageRecord(run, inHand, selection, transactions, *coverage);
      // Remembered because the steps below can move RI.Current, while the cessions to write belong
      // to this node.
      tRINode* const node = RI.Current;
      const bool increase = MaskBit(kFaceIncreaseBit);
      // The mask bit and the extract code choose the branch, not which of the two faces is larger.
      if (!increase && !StatusCheck.XtrCodeIsMNS() && !StatusCheck.XtrCodeIsRebuild()) {
        // Keep the cessions and bring them down to the face.
        if (WaiverLimited(selection.NewPolicyOptions, *coverage))
          LimitWaiver(inHand, *coverage);
        else
          ReduceREAmounts(run, inHand, allocation, selection, pricing, transactions, inputs, coverage);
        FirstCessionOf(node);
        WriteDroppedCessions(inHand, pricing, selection, transactions, coverage);
      } else if (inHand.ChangeDate == WorkingPolicyDate() || StatusCheck.XtrCodeIsMNSStarOrRebuild()) {
        // Allocate the coverage afresh.
        if (!(ChangeFlag(inHand, changeflag::kPlan) && inHand.LastTrxWasReversal)) {
          // Acts for the base coverage only, since RemovePolicyFromInforce ignores riders. The
          // forced "OF" becomes "ON" afterwards unless the cession type changes as well, so the
          // new allocation is coded as the other side of the reversal.
          RemovePolicyFromInforce(run, inHand, transactions, allocation, pricing, selection, inputs, inputs.XtrEngine,
                                  inHand.ChangeFlags.PendingReason, true);
          // Puts the cursor and working record back on this coverage before it is allocated.
          RI.Current = node;
          RI.LoadCurrent();
        }
        // Of the five switches only the last, `repeat`, is on: the policy is not new and no prior
        // list is used.
        RunDetREAmts(selection.RebuildSteps, run, inHand, selection, allocation, transactions, inputs, false, coverage,
                     false, false, true);
        if (ChangeFlag(inHand, changeflag::kPlan)) {
          allocation.OriginalRE.DisposePointers(inHand, coverage);
          SetPremiumChangeFlags(inHand, true);
        }
        // Here the waiver limit also needs the answer 'Y', which the reducing branch does not ask
        // for.
        if (WaiverLimited(selection.NewPolicyOptions, *coverage) && selection.NewPolicyExtract.WaiverAnswer == 'Y')
          LimitWaiver(inHand, *coverage);
        FirstCessionOf(node);
        WriteDroppedCessions(inHand, pricing, selection, transactions, coverage);
      } else {
        // Reached when the change date differs from the policy date and the extract code does not
        // call for fresh allocation.
        IncreaseREAmounts(run, inHand, allocation, selection, pricing, transactions, inputs, coverage);
      }
    }
    cursor = next;
  }
  FirstCoverage();
  inHand.Rider = inHand.BasePolicy;
  LoadFirstCoverage();
}

namespace {

void KeepBeforeRebuild(std::vector<tRecordBeforeRebuild>& records, tExternalIndexFilesClass& file, size_t keyLength,
                       int32_t position, const std::string& image) {
  // Without a file position or an image there is nothing that could be written back.
  if (position == 0 || image.empty()) return;
  for (const tRecordBeforeRebuild& kept : records)
    if (kept.File == &file && kept.Position == position) return;  // the first rebuild's image counts
  // The image is copied, since RebuildTreaties goes on to free the node that holds it.
  records.push_back({&file, keyLength, position, image});
}

}  // namespace

bool RestoreRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records) {
  bool ok = true;
  for (tRecordBeforeRebuild& kept : records) {
    // The shorter length counts: a kept length of 40 with a file key size of 32 takes 32
    // characters of the image as key.
    const size_t keyLength = std::min<size_t>(kept.KeyLength, kept.File->Header.KeySize);
    int32_t position = kept.Position;
    std::string record = kept.Image;
    // Works on copies of position and record, so the kept image stays as read for the raw write
    // below. A failure is remembered in the result and the remaining records are still tried.
    if (!kept.File->WriteRecord(kept.Image.substr(0, keyLength), position, record)) {
      ok = false;
      continue;
    }
    // A rewrite raises the change stamp's update counter; the record goes
    // back byte for byte as it was read, so the discarded policy leaves no
    // count of the writes that were undone.
    ok = kept.File->DataFile().WriteAt(kept.Position, kept.Image.data(), std::min(kept.Image.size(), record.size())) &&
         ok;
  }
  // Emptied after a failed write too, so a second call finds nothing to do and returns true.
  records.clear();
  return ok;
}

void ForgetRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records) { records.clear(); }

void KeepRecordsBeforeRebuild(std::vector<tRecordBeforeRebuild>& records) {
  // Covers every insured with all coverages and cessions, not just the first.
  for (tPORecord* po = PO.Head; po; po = po->Next) {
    KeepBeforeRebuild(records, PO, kPOKeyLength, po->DataPosition, po->BeforeImage);
    for (tRINode* ri = po->Coverages; ri; ri = ri->Next) {
      KeepBeforeRebuild(records, RI, kRIKeyLength, ri->DataPosition, ri->BeforeImage);
      for (tRENode* re = ri->Cessions; re; re = re->Next)
        KeepBeforeRebuild(records, RE, kREKeyLength, re->DataPosition, re->BeforeImage);
    }
  }
}

void RebuildTreaties(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                     tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("CH RebuildTreaties");
  if (p.LastTrx.Code == "ON") return;
  N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
  // Must come before the marking and freeing below, after which the nodes and their images are
  // gone.
  KeepRecordsBeforeRebuild(s.BeforeRebuild);
  PO.FirstPointer();
  PO.MarkAsUnused(StampUserCode(inputs.EngineOptions));
  PO.ReclaimMemory(PO.Head);
  ProcessAsNewPolicy(run, p, s, a, t, inputs);
  LoadFirstCoverage();
}

void ProcessAsNewPolicy(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tAllocationState& a,
                        tTransactionState& t, tRunInputs& inputs) {
  ShowProcedureName("CH ProcessAsNewPolicy");
  // RebuildTreaties has already freed the list; a direct call frees it here.
  PO.ReclaimMemory(PO.Head);
  p.Rider = p.BasePolicy;
  // Set before the PO values are filled, so the steps that follow find the policy not in force.
  p.PolicyState.NotInforce = 1;
  SetPOValues(run, p, s, inputs, true);
  // Clears the rider mask after SetPOValues and before encoding, so the record starts without
  // riders marked.
  SetPORiderMask(PO.Working.Values, 0);
  if (PO.Current) PO.EncodeRecord(*PO.Current);
  p.Rider = p.BasePolicy;
  SetBasePol(run, p, s, inputs);
  SetBenefits(p, s, 0, tKeySuffix{});
  // Encoded a second time so that changes made to the working record since the first encoding are
  // not lost.
  if (PO.Current) PO.EncodeRecord(*PO.Current);
  ReadRiderRecords(run, p, s, t, inputs, false);
  // Runs last, once the base coverage, benefits and riders have been read. The two switches are
  // the paid-to flag and the prior list, both on.
  RunNewPolicy(s.RebuildSteps, run, p, s, a, t, inputs, true, true);
}
