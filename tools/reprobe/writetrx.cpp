// vtreprobe write-trx FOLDER --extract FILE [--out DIR] [--name N] [--code C]
//   [--reason R] [--year Y] [--factor F] [--periods P] [--date YYYYMMDD]
//
// The first policy of the extract (layout FOLDER/EXTRACT.cnf) is assembled
// from the in-force files in FOLDER (with the plan headers PH and the
// treaties TY when the folder has them) and one transaction is written for
// it through the transaction writer into a new transaction database in DIR
// (FOLDER when not given): the X1, the policy's records and the X9. A
// policy that fails (level 3) is rolled back. Prints the messages, the
// policy's counts and the database's file name. The in-force files are
// read only.
#include <iostream>

#include "core/globals.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extractviewlink.h"
#include "records/txwriter.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policyreset.h"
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


}  // namespace

int WriteTrx(const std::string& folderArg, const std::map<std::string, std::string>& options) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  const std::string folder = Slash(folderArg);
  const std::string out = Slash(Option(options, "--out", folder));
  const std::string name = Option(options, "--name", "RL1");
  const std::string code = Option(options, "--code", "RL");
  const std::string reason = Option(options, "--reason", code);
  const int year = std::stoi(Option(options, "--year", "1"));
  const double factor = std::stod(Option(options, "--factor", "1"));
  const int periods = std::stoi(Option(options, "--periods", "1"));
  const int32_t date = std::stoi(Option(options, "--date", "20200115"));

  EnsureEngineStateConnected();
  ConnectExtractView();
  ConnectAssembly(Engine(), SelectionInHand());
  if (!OpenProbeFiles(folder, Option(options, "--extract", ""))) return 1;

  // The transaction database goes into `out` under the usual name.
  if (!OpenProbeDatabase(out, date)) return 1;

  const bool found = TakeFirstPolicyInHand();
  if (found) {
    WriteTransaction(TransactionsInHand(), name, year, code, reason, false, factor, periods, date);
    EndPolicyInHand();
    ReleaseMemory(policy, pricing, inputs);
    ResetAssembly(SelectionInHand());
  }
  return CloseProbeDatabase(found, 0);
}

}  // namespace reprobe
