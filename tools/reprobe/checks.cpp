// vtreprobe checks FOLDER --extract FILE [--date YYYYMMDD] [--checks NAME,NAME,...]
//
// Each in-force policy of the extract (layout FOLDER/EXTRACT.cnf) is put
// together from the in-force files in FOLDER (with the plan headers PH and
// the treaties TY when the folder has them) as the in-force path does, and
// the change checks of the in-force path run on it in their fixed order;
// what they found is printed and never applied: change application is not
// called, nothing is written to the in-force files, and the transactions a
// check asks for (status changes, terminations) are printed instead of
// written. --date is the processing date (20240115 when not given);
// --checks runs only the named checks (still in the fixed order).
//
// Per policy: the messages as the run window shows them, the transactions
// asked for, then one line of the recorded change: ChangeMask with the codes
// of its bits, StatusChangeMask, the pending code and reason, the working
// code and the change date. A check that is not part of this engine yet
// prints "not built: <routine>" and the probe goes on with the next
// policy; a policy that fails on a value out of range prints "failed:".
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/changeprocessing.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policypaths.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"
#include "tools/reprobe/probefiles.h"

namespace reprobe {
namespace {


// Transactions the checks ask for are printed, not written.
class tPrintingWriter : public tTransactionWriter {
 public:
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    std::ostringstream f;
    f.setf(std::ios::fixed);
    f.precision(4);
    f << factor;
    std::cout << "  transaction " << name << " year " << policyYear << " " << code << " " << reason
              << (keepRider ? " rider" : " all") << " factor " << f.str() << " periods " << periods << " date "
              << date << "\n";
  }
  void WriteSingleTransaction(int policyYear, const std::string& code, const std::string& reason, int32_t amount,
                              bool, bool, bool) override {
    std::cout << "  single " << code << " " << reason << " year " << policyYear << " amount " << amount << "\n";
  }
  void WriteNullTransaction(tRiderRecord*, int policyYear, const std::string& code, const std::string& reason,
                            int32_t, bool allRiders) override {
    std::cout << "  null " << code << " " << reason << " year " << policyYear << (allRiders ? " all" : " rider")
              << "\n";
  }
};

// A check of the in-force path, given the objects of the run it works on.
struct tCheck {
  const char* Name;
  void (*Run)(const tChangeObjects& o);
};

// The checks of the in-force path in their order: before the status, the
// benefit option; the status; then, for a policy the extract keeps in
// force, the field checks, or for a termination its "FA1".
const tCheck kBefore[] = {
    {"CheckBenefitOption", [](const tChangeObjects& o) { CheckBenefitOption(o.Policy, o.Inputs); }},
    {"CheckStatusCode",
     [](const tChangeObjects& o) {
       CheckStatusCode(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs);
     }},
};
const tCheck kInforce[] = {
    {"CheckCalculatedFields", [](const tChangeObjects& o) { PolicyPaths(o.Inputs).CheckCalculatedFields(0); }},
    {"CheckCurrency", [](const tChangeObjects& o) { CheckCurrency(o.Policy); }},
    {"CheckPlanCode",
     [](const tChangeObjects& o) {
       CheckPlanCode(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs);
     }},
    {"CheckPolicyDate", [](const tChangeObjects& o) { CheckPolicyDate(o.Policy); }},
    {"CheckCessionType", [](const tChangeObjects& o) { CheckCessionType(o.Policy); }},
    {"CheckSex", [](const tChangeObjects& o) { CheckSex(o.Policy, o.Selection, o.Transactions); }},
    {"CheckClass", [](const tChangeObjects& o) { CheckClass(o.Run, o.Policy, o.Selection, o.Inputs); }},
    {"CheckReinsurance",
     [](const tChangeObjects& o) {
       CheckReinsurance(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs);
     }},
    {"CheckName", [](const tChangeObjects& o) { CheckName(o.Policy, o.Selection); }},
    {"CheckBirthDate", [](const tChangeObjects& o) { CheckBirthDate(o.Policy, o.Selection); }},
    {"CheckAge", [](const tChangeObjects& o) { CheckAge(o.Policy, o.Transactions, o.Selection, o.Inputs); }},
    {"CheckFace",
     [](const tChangeObjects& o) {
       CheckFace(o.Run, o.Policy, o.Transactions, o.Allocation, o.Pricing, o.Selection, o.Inputs);
     }},
};
const tCheck kTermination[] = {
    {"StatusCheck8_FA", [](const tChangeObjects& o) { StatusCheck8_FA(o.Policy, o.Transactions); }},
};

std::string Code(const std::array<char, 2>& c) {
  if (c[0] == 0 && c[1] == 0) return "..";
  return std::string(1, c[0] ? c[0] : ' ') + std::string(1, c[1] ? c[1] : ' ');
}

void PrintChanges(const tPolicyInHand& p) {
  std::string codes;
  for (int bit = 0; bit <= 30; ++bit)
    if (ChangeMask & (int64_t{1} << bit)) codes += (codes.empty() ? "" : " ") + ChangeCode(bit);
  std::cout << "  changes mask " << ChangeMask << " (" << codes << ") status-mask " << p.ChangeFlags.StatusChangeMask
            << " pending " << Code(p.ChangeFlags.PendingTrxCode) << " " << Code(p.ChangeFlags.PendingReason)
            << " working " << Code(p.PolicyState.WorkingTrxCode) << " change-date " << p.ChangeDate << "\n";
}

// The routine a run-time error of a missing routine names.
std::string MissingName(const std::string& what) {
  const std::string head = "the routine ";
  const size_t at = what.find(head);
  if (at == std::string::npos) return what;
  const size_t from = at + head.size();
  return what.substr(from, what.find(' ', from) - from);
}

std::set<std::string> Selection(const std::string& list) {
  std::set<std::string> names;
  std::istringstream in(list);
  std::string name;
  while (std::getline(in, name, ','))
    if (!TrimBlanks(name).empty()) names.insert(TrimBlanks(name));
  return names;
}

// Runs the checks of `list` that are selected; false when the policy ends
// (a missing routine or a value out of range).
template <size_t N>
bool RunChecks(const tCheck (&list)[N], const std::set<std::string>& selected, const tChangeObjects& o) {
  for (const tCheck& c : list) {
    if (!selected.empty() && !selected.count(c.Name)) continue;
    try {
      c.Run(o);
    } catch (const tEngineMissingRoutine& e) {
      std::cout << "  not built: " << MissingName(e.what()) << "\n";
      return false;
    } catch (const tEngineRangeError& e) {
      std::cout << "  failed: " << e.what() << "\n";
      return false;
    }
  }
  return true;
}

void CheckPolicy(const std::set<std::string>& selected, const tChangeObjects& o) {
  if (!ReadPolicyInHand(false)) {
    std::cout << "  not in force: a new policy\n";
    return;
  }
  if (PO.Head && PO.Head->Coverages && PO.Head->Coverages->Cessions) {
    RI.Current = PO.Head->Coverages;
    RI.LoadCurrent();
    RE.LoadRecord(RI.Current->Cessions);
  }
  SetModeVariables(o.Policy, o.Pricing, o.Selection);
  PreparePolicyDates();
  CheckForJoint(o.Run, o.Policy, o.Selection, o.Transactions, o.Inputs);
  if (o.Policy.PolicyErrorLevel > 2) {
    std::cout << "  failed in the assembly, level " << int{o.Policy.PolicyErrorLevel} << "\n";
    return;
  }
  const tFlagGroup& xs = Xtr.V.StatusRecord;
  if (!RunChecks(kBefore, selected, o)) return;
  if (StatusCheck.IsInforceStatus(xs)) {
    if (!RunChecks(kInforce, selected, o)) return;
  } else if (StatusCheck.IsTerminationStatus(xs)) {
    if (!RunChecks(kTermination, selected, o)) return;
  }
  std::cout << "  level " << int{o.Policy.PolicyErrorLevel} << "\n";
  PrintChanges(o.Policy);
}

}  // namespace

int Checks(const std::string& folderArg, const std::map<std::string, std::string>& options) {
  // The objects of the run the checks work on, taken once.
  const tChangeObjects o{Engine(),        InHand(),          TransactionsInHand(), AllocationInHand(),
                         PricingInHand(), SelectionInHand(), RunInputs()};
  const std::string folder = Slash(folderArg);
  auto option = [&options](const std::string& name) {
    auto it = options.find(name);
    return it == options.end() ? std::string() : it->second;
  };
  const std::set<std::string> selected = Selection(option("--checks"));
  const std::string date = option("--date");
  ProcessingDate = date.empty() ? 20240115 : std::stoi(date);
  EnsureEngineStateConnected();
  ConnectExtractView();
  ConnectAssembly(Engine(), SelectionInHand());
  if (!OpenProbeFiles(folder, option("--extract"))) return 1;
  InstallTransactionWriter(o.Transactions, std::make_unique<tPrintingWriter>());
  int result = 0;
  try {
    Xtr.SeekRecord(0);
    while (NextPolicyRecord()) {
      CheckPolicy(selected, o);
      ReleaseMemory(o.Policy, o.Pricing, o.Inputs);
      ResetAssembly(o.Selection);
    }
  } catch (const std::exception& e) {
    std::cerr << "vtreprobe: " << e.what() << "\n";
    result = 1;
  }
  InstallTransactionWriter(o.Transactions, nullptr);
  CloseProbeFiles();
  return result;
}

}  // namespace reprobe
