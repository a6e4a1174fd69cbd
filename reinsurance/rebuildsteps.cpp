/*
 * Gives the rebuilding steps common tests on flags and codes, replaceable calls to the allocation
 * steps, and settings for the first coverage. Several helpers work on the global PO, RI and Xtr
 * objects and not on arguments alone, so the right policy must be loaded there before they are
 * called.
 */
#include "reinsurance/rebuildsteps.h"

#include "core/dates.h"
#include "core/picture.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyrebuild.h"

namespace rebuild {

bool ChangeFlag(const tPolicyInHand& p, size_t position) { return p.ChangeFlags.Flags[position] != 0; }
// The 64-bit one lets bits above 31 be tested; `bit` must stay inside that width.
bool MaskBit(int bit) { return (ChangeMask & (int64_t{1} << bit)) != 0; }
bool CodeIs(const std::array<char, 2>& code, const char* text) { return code[0] == text[0] && code[1] == text[1]; }
int32_t WorkingPolicyDate() { return POPolicyDate(PO.Working.Values); }

void RunDetREAmts(const tRebuildSteps& steps, const tEngineRun& run, tPolicyInHand& p, tSelectionState& s,
                  tAllocationState& a, tTransactionState& t, tRunInputs& inputs, bool newPolicy, tRiderRecord* coverage,
                  bool paidToFlag, bool priorList, bool repeat) {
  (steps.DetREAmts ? steps.DetREAmts : DetREAmts)(run, p, s, a, t, inputs, newPolicy, coverage, paidToFlag, priorList,
                                                   repeat);
}

void RunNewPolicy(const tRebuildSteps& steps, const tEngineRun& run, tPolicyInHand& p, tSelectionState& s,
                  tAllocationState& a, tTransactionState& t, tRunInputs& inputs, bool paidToFlag, bool priorList) {
  (steps.NewPolicy ? steps.NewPolicy : NewPolicy)(run, p, s, a, t, inputs, paidToFlag, priorList);
}

bool StampUserCode(const tEngineOptions& options) {
  // A policy without a PO head counts as not in force, so its records are stamped.
  const bool inforce = PO.Head && StatusCheck.IsInforceStatus(PO.Head->Values.Status);
  return !(options[tEngineRole::KeepUserCodes] && inforce);
}

void FirstCoverage() {
  PO.FirstPointer();
  // Without a PO head both RI pointers become null and nothing is loaded, so the RI working record
  // keeps its former contents.
  RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
}

void SetBaseRiderFace(const tPolicyInHand& p, tXtrEngineValues& values, tRiderRecord& node) {
  // Rounded first because the amount at risk below uses the whole value. A cash value of 1234.50
  // rounds half to even to 1234, and a face of 100000 then leaves 98766 at risk.
  values.CashValueWhole = ToInt32(RoundHalfEven(values.CashValue), "the cash value");
  node.Face = GetFaceForDate(p, Xtr.V.FaceAmount, AddMonths(WorkingPolicyDate(), 1));
  node.SecondAmount = 0;
  node.AmtAtRisk =
      ToInt32(int64_t{node.Face} - values.CashValueWhole, "the amount at risk of the base coverage");
}

}  // namespace rebuild
