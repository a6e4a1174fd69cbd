// The routines of later engine units as far as they are built.
#include "reinsurance/policypaths.h"

#include <stdexcept>
#include <string>

#include "files/enginestate.h"
#include "files/polist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyend.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

// Forwards each engine step to the free function of the same name, handing it the bound run, the
// policy in hand and whichever steps' states that function takes. The leading :: picks the free
// function, since inside the class the plain name finds the method itself. Bind must come first,
// because the bound pointers start null and are dereferenced unchecked. InstallPolicyPaths does
// that binding, and PolicyPaths is the way callers reach the installed object.
void tPolicyPaths::GetPORecords() {
  tEngineSteps& s = BoundSteps();
  ::GetPORecords(BoundRun(), BoundRun().Policy, s.Selection, s.Inputs);
}
void tPolicyPaths::ReadRIRERecords(bool renewal) {
  tEngineSteps& s = BoundSteps();
  ::ReadRIRERecords(BoundRun(), BoundRun().Policy, s.Selection, s.Transactions, s.Inputs, renewal);
}
void tPolicyPaths::ProcessNewBusiness() {
  tEngineSteps& s = BoundSteps();
  ::ProcessNewBusiness(BoundRun(), BoundRun().Policy, s.Selection, s.Allocation, s.Pricing, s.Transactions, s.Inputs);
}
void tPolicyPaths::ProcessInforcePolicy() {
  tEngineSteps& s = BoundSteps();
  ::ProcessInforcePolicy(BoundRun(), BoundRun().Policy, s.Selection, s.Allocation, s.Pricing, s.Transactions,
                         s.Inputs);
}
void tPolicyPaths::CheckCalculatedFields(uint8_t write) {
  ::CheckCalculatedFields(BoundRun().Policy, BoundSteps().Selection, write);
}
// Any nonzero flag counts as true: 2 arrives as true, 0 as false.
void tPolicyPaths::CheckRenewal(uint8_t flag) {
  tEngineSteps& s = BoundSteps();
  ::CheckRenewal(BoundRun(), BoundRun().Policy, s.Transactions, s.Allocation, s.Pricing, s.Selection, flag != 0);
}
void tPolicyPaths::WriteRecaptureTrailer() { ::WriteRecaptureTrailer(BoundSteps().Transactions); }
void tPolicyPaths::ProcessTrailerReversal() {
  ::ProcessTrailerReversal(BoundRun().Policy, BoundSteps().Pricing, BoundSteps().Inputs);
}
void tPolicyPaths::SetPORatingsFromRI() {
  // With no current PO node there is nothing to rate, so the ratings stay as they are.
  if (!PO.Current) return;
  // A node without coverages takes its ratings from the RI working record instead.
  const tRINode* first = PO.Current->Coverages;
  ::SetPORatingsFromRI(*PO.Current, first ? first->Values : RI.Working.Values);
}
void tPolicyPaths::XtrFromInforce() { ::XtrFromInforce(BoundRun(), BoundRun().Policy, BoundSteps().Inputs); }
void tPolicyPaths::MarkUsedRecords(tRiderRecord* coverage, bool transactionWritten) {
  ::MarkUsedRecords(BoundRun().Policy, BoundSteps().Pricing, BoundSteps().Inputs.Rns, coverage, transactionWritten);
}
void tPolicyPaths::StampLastProcessed(tPORecord& node, int32_t month, int32_t year) {
  ::StampLastProcessed(node, month, year);
}
void tPolicyPaths::ReleaseLists() { ::ReleaseLists(BoundRun().Policy, BoundSteps().Allocation); }

tPolicyPaths& PolicyPaths(tRunInputs& inputs) {
  // A tEngine installs the base class as it is made: steps' state outside
  // an engine has no run to work on.
  if (!inputs.Paths) throw std::logic_error("the policy paths are used without a run");
  tPolicyPaths& paths = *inputs.Paths;
  // Repeated at every access, not once at installation; a call through a kept reference to the
  // paths skips it.
  ConnectAssembly(paths.BoundRun(), paths.BoundSteps().Selection);
  return paths;
}

// The paths keep plain pointers to the run and the steps, so both must outlive them.
void InstallPolicyPaths(tEngineRun& run, tEngineSteps& steps, std::unique_ptr<tPolicyPaths> paths) {
  if (!paths) paths = std::make_unique<tPolicyPaths>();
  // Binding has to precede the move below, which leaves the local pointer null.
  paths->Bind(run, steps);
  steps.Inputs.Paths = std::move(paths);
}
