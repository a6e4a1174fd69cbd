// The routines of later engine units as far as they are built.
#include "reinsurance/policypaths.h"

#include <string>

#include "files/enginestate.h"
#include "files/polist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/paymentchanges.h"
#include "reinsurance/policyend.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

void tPolicyPaths::GetPORecords() { ::GetPORecords(Engine(), InHand(), SelectionInHand(), RunInputs()); }
void tPolicyPaths::ReadRIRERecords(bool renewal) {
  ::ReadRIRERecords(Engine(), InHand(), SelectionInHand(), TransactionsInHand(), RunInputs(), renewal);
}
void tPolicyPaths::ProcessNewBusiness() {
  ::ProcessNewBusiness(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(), TransactionsInHand(),
                       RunInputs());
}
void tPolicyPaths::ProcessInforcePolicy() {
  ::ProcessInforcePolicy(Engine(), InHand(), SelectionInHand(), AllocationInHand(), PricingInHand(),
                         TransactionsInHand(), RunInputs());
}
void tPolicyPaths::CheckCalculatedFields(uint8_t write) { ::CheckCalculatedFields(InHand(), SelectionInHand(), write); }
void tPolicyPaths::CheckRenewal(uint8_t flag) {
  ::CheckRenewal(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), flag != 0);
}
void tPolicyPaths::WriteRecaptureTrailer() { ::WriteRecaptureTrailer(TransactionsInHand()); }
void tPolicyPaths::ProcessTrailerReversal() { ::ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs()); }
void tPolicyPaths::SetPORatingsFromRI() {
  if (!PO.Current) return;
  const tRINode* first = PO.Current->Coverages;
  ::SetPORatingsFromRI(*PO.Current, first ? first->Values : RI.Working.Values);
}
void tPolicyPaths::XtrFromInforce() { ::XtrFromInforce(Engine(), InHand(), RunInputs()); }
void tPolicyPaths::MarkUsedRecords(tRiderRecord* coverage, bool transactionWritten) {
  ::MarkUsedRecords(InHand(), PricingInHand(), RunInputs().Rns, coverage, transactionWritten);
}
void tPolicyPaths::StampLastProcessed(tPORecord& node, int32_t month, int32_t year) {
  ::StampLastProcessed(node, month, year);
}
void tPolicyPaths::ReleaseLists() { ::ReleaseLists(InHand(), AllocationInHand()); }

tPolicyPaths& PolicyPaths(tRunInputs& inputs) {
  ConnectAssembly(Engine(), SelectionInHand());
  if (!inputs.Paths) inputs.Paths = std::make_unique<tPolicyPaths>();
  return *inputs.Paths;
}

void InstallPolicyPaths(std::unique_ptr<tPolicyPaths> paths) { RunInputs().Paths = std::move(paths); }
