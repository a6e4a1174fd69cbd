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
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyrebuild.h"

namespace rebuild {

bool ChangeFlag(size_t position) { return InHand().ChangeFlags.Flags[position] != 0; }
bool MaskBit(int bit) { return (ChangeMask & (int64_t{1} << bit)) != 0; }
bool CodeIs(const std::array<char, 2>& code, const char* text) { return code[0] == text[0] && code[1] == text[1]; }
int32_t POPolicyDateInHand() { return POPolicyDate(PO.Working.Values); }

void RunDetREAmts(bool newPolicy, tRiderRecord* coverage, bool paidToFlag, bool priorList, bool repeat) {
  if (SelectionInHand().RebuildSteps.DetREAmts)
    SelectionInHand().RebuildSteps.DetREAmts(newPolicy, coverage, paidToFlag, priorList, repeat);
  else
    DetREAmts(newPolicy, coverage, paidToFlag, priorList, repeat);
}

void RunNewPolicy(bool paidToFlag, bool priorList) {
  if (SelectionInHand().RebuildSteps.NewPolicy)
    SelectionInHand().RebuildSteps.NewPolicy(paidToFlag, priorList);
  else
    NewPolicy(paidToFlag, priorList);
}

bool StampUserCode() {
  const bool inforce = PO.Head && StatusCheck.IsInforceStatus(PO.Head->Values.Status);
  return !(RunInputs().EngineOptions[tEngineRole::KeepUserCodes] && inforce);
}

void FirstCoverage() {
  PO.FirstPointer();
  RI.Head = RI.Current = PO.Head ? PO.Head->Coverages : nullptr;
  if (RI.Current) RI.LoadCurrent();
}

void SetBaseRiderFace(tRiderRecord& node) {
  tRunInputs& inputs = RunInputs();
  inputs.XtrEngine.CashValueWhole = ToInt32(RoundHalfEven(inputs.XtrEngine.CashValue), "the cash value");
  node.Face = GetFaceForDate(InHand(), Xtr.V.FaceAmount, AddMonths(POPolicyDateInHand(), 1));
  node.SecondAmount = 0;
  node.AmtAtRisk =
      ToInt32(int64_t{node.Face} - inputs.XtrEngine.CashValueWhole, "the amount at risk of the base coverage");
}

}  // namespace rebuild
