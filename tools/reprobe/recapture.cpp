// vtreprobe recapture FOLDER --extract FILE --reinsurer R --amount N
//   --recapture-date YYYYMMDD [--company C] [--out DIR] [--date YYYYMMDD]
//
// The first policy of the extract (layout FOLDER/EXTRACT.cnf) is assembled
// from the in-force files in FOLDER (with PH and TY when the folder has
// them). The base coverage's cession to reinsurer R is put on the
// recapture list with N as the amount taken back and the recapture date
// given, and the recapture transaction is written through the transaction
// writer (the list is worked off at its end) into a new transaction
// database in DIR (FOLDER when not given), named for the run date (the
// recapture date when not given). C is the company's own code (default
// "CO"). The in-force records are written back. Prints the messages, the
// policy's counts, the cessions of the base coverage afterwards and the
// database's file name.
#include <iostream>

#include "core/dates.h"
#include "core/globals.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extractviewlink.h"
#include "records/txwriter.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"
#include "tools/reprobe/probefiles.h"

namespace reprobe {
namespace {

std::string Option(const std::map<std::string, std::string>& o, const std::string& name, const std::string& fallback) {
  auto it = o.find(name);
  return it == o.end() ? fallback : it->second;
}

// The cession of `reinsurer` on the policy's base coverage, made current.
tRENode* FindCession(const std::string& reinsurer) {
  PO.Current = PO.Head;
  if (!PO.Current || !PO.Current->Coverages) return nullptr;
  PO.LoadCurrent();
  RI.Head = RI.Current = PO.Current->Coverages;
  RI.LoadCurrent();
  for (tRENode* c = RI.Current->Cessions; c; c = c->Next) {
    if (REReinsurer(c->Values).substr(0, 2) != reinsurer) continue;
    RE.Head = RI.Current->Cessions;
    RE.Current = c;
    RE.LoadRecord(c);
    return c;
  }
  return nullptr;
}

void PrintCessions() {
  if (!PO.Head || !PO.Head->Coverages) return;
  tRINode* coverage = PO.Head->Coverages;
  std::cout << "  coverage " << static_cast<int>(coverage->Values.Key.RiderNumber) << " cessions "
            << static_cast<int>(RICessionCount(coverage->Values)) << "\n";
  for (tRENode* c = coverage->Cessions; c; c = c->Next) {
    tREDecodedValues& v = c->Values;
    std::cout << "    RE " << static_cast<int>(v.Key.CessionNumber) << " " << REReinsurer(v) << " status "
              << static_cast<int>(v.Status[0]) << " amount " << v.CededAmount << " aar " << REAmountAtRisk(v)
              << " paid-to " << REPaidTo(v) << "\n";
  }
}

}  // namespace

int Recapture(const std::string& folderArg, const std::map<std::string, std::string>& options) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  const std::string folder = Slash(folderArg);
  const std::string out = Slash(Option(options, "--out", folder));
  const std::string reinsurer = (Option(options, "--reinsurer", "") + "  ").substr(0, 2);
  const int64_t amount = std::stoll(Option(options, "--amount", "0"));
  const int32_t recaptureDate = std::stoi(Option(options, "--recapture-date", "0"));
  const int32_t date = std::stoi(Option(options, "--date", std::to_string(recaptureDate)));
  if (IsInvalidDate(recaptureDate) || IsInvalidDate(date) || amount <= 0 || amount > INT32_MAX) {
    std::cerr << "vtreprobe: recapture needs --recapture-date YYYYMMDD and --amount above 0\n";
    return 1;
  }

  EnsureEngineStateConnected();
  ConnectExtractView();
  ConnectAssembly(Engine(), SelectionInHand());
  if (!OpenProbeFiles(folder, Option(options, "--extract", ""), true)) return 1;
  CompanySetUp.CedingCompanyCode = (Option(options, "--company", "CO") + "  ").substr(0, 2);

  if (!OpenProbeDatabase(out, date)) return 1;

  int exitCode = 0;
  const bool found = TakeFirstPolicyInHand();
  if (found) {
    if (!FindCession(reinsurer)) {
      std::cerr << "vtreprobe: the base coverage has no cession to " << reinsurer << "\n";
      exitCode = 1;
    } else {
      InHand().Rider = InHand().BasePolicy;
      InHand().TreatyInHand = nullptr;  // the recapture date as given
      RC_AddPointer(recaptureDate);
      InHand().RC_Tail->FixedAmount = static_cast<int32_t>(amount);
      InHand().PolicyState.RecapturePending = 1;
      InHand().ChangeFlags.PendingReason = {'R', 'C'};  // as the status change leaves it
      SetModeVariables(InHand(), PricingInHand(), SelectionInHand());
      const int32_t policyDate = POPolicyDate(PO.Working.Values);
      const int year = (recaptureDate - policyDate) / 10000 + 1;
      try {
        WriteTransaction(TransactionsInHand(), "RC1", year, "RC", "RC", true, 1.0, 1, recaptureDate);
      } catch (const tEngineRangeError& e) {
        std::cout << "  failed: " << e.what() << "\n";
        RaiseErrorLevel(3);
      }
      ReclaimMemory_RC();
      PO.Current = PO.Head;
      if (EndPolicyInHand() && !PO.WriteChanged(false, true)) {
        std::cerr << "vtreprobe: the in-force records cannot be written\n";
        exitCode = 1;
      }
      PrintCessions();
    }
    ReleaseMemory(policy, pricing, inputs);
    ResetAssembly(SelectionInHand());
  }
  return CloseProbeDatabase(found, exitCode);
}

}  // namespace reprobe
