// What the tests of a policy in hand share: the extract of the policy, the
// new-policy work areas at rest, the base coverage, the policy read into
// the in-force lists and what a test of the allocation leaves to close.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine_fixture.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/extract.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "tools/enginehand/enginehand.h"

namespace policyinhand {

// The extract holds `policy`, in force, with no fields laid out; the
// extract view is filled by the test, not refreshed from a file.
inline void ExtractOf(const std::string& policy) {
  ExtractViewRefresh = nullptr;
  ExtractView = tExtractView{};
  Xtr.V = tXtrCalculatedType{};
  Xtr.Layout = tXtrLayoutSettings{};
  Xtr.V.PolicyKey = policy;
  MakeStatus(Xtr.V.StatusRecord, 1);
}

// Company "ZZ"; the allocation input, treaty selection extract and
// new-policy options and work empty, nothing placed or to cede; the next
// code "RL", no last transaction.
inline void ResetNewPolicyWork() {
  CompanySetUp.CedingCompanyCode = "ZZ";
  AllocationInHand().AllocationInput = tAllocationInput{};
  AllocationInHand().AmountPlaced = AllocationInHand().AmountToCede = 0;
  SelectionInHand().SelectionExtract = tSelectionExtract{};
  SelectionInHand().NewPolicyOptions = tNewPolicyOptions{};
  SelectionInHand().NewPolicyWork = tNewPolicyWork{};
  InHand().NextTrxCode = "RL";
  InHand().LastTrx = tLastTrx{};
}

// `base` is the policy's only coverage, plan `plan`, in the extract; no
// treaty candidates.
inline void BaseInHand(tRiderRecord& base, const std::string& plan) {
  base = tRiderRecord{};
  base.PlanCode = plan;
  base.InExtract = 1;
  InHand().BasePolicy = InHand().Rider = &base;
  SelectionInHand().Typ0 = SelectionInHand().Typ = nullptr;
}

// Reads `policy` (no suffix, made in `suffix`) into the PO list and loads
// it as the working record.
inline void ReadPolicy(const std::string& policy, tKeySuffix& suffix) {
  FormatKeySuffix(suffix, false);
  PO.FindOrReadRecord(policy, suffix, true);
  PO.LoadCurrent();
}

// What an allocation test leaves: the cession writer and treaty selection
// hooks, the allocation, the treaty file, the in-force files, the error
// file and the policy state.
inline void CloseAllocation() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  AllocationInHand().CessionWriter = nullptr;
  AllocationInHand().SelectTreatiesForRider = nullptr;
  DisposeAllocation(policy, allocation, SelectionInHand());
  TY.CloseFile();
  enginetest::CloseInforceFiles();
  enginetest::CloseAll();
  InHand().BasePolicy = InHand().Rider = nullptr;
  InHand().PolicyErrorBlock = tPolicyErrorBlock{};
  CompanySetUp.CedingCompanyCode = "  ";
  Xtr.V = tXtrCalculatedType{};
}

}  // namespace policyinhand
