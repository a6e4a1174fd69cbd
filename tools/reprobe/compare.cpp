// vtreprobe compare FOLDER --extract FILE [--update]: the identification
// fields of each policy of the extract (life index number, alias,
// assumed treaty, premium mode, user text, coverage ids) compared with the
// in-force records in FOLDER as the engine compares them after assembly.
// Each policy prints the messages, the in-force-fields-changed flag (kept
// at position 14 of the status record) as the assembly left it and as the
// comparison alone sets it, and the fields as they stand after the comparison: with
// --update the new values (message 748 each), without it the stored ones.
// The files are opened read-only: nothing is written back.
#include <iostream>

#include "core/textutil.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"
#include "tools/reprobe/probefiles.h"

namespace reprobe {
namespace {

// A stored text without its trailing blanks and NULs, quoted.
std::string Quoted(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return "'" + text + "'";
}

void PrintFields(int assembly, int compared) {
  std::cout << "  in-force fields changed: by the assembly " << assembly << ", by the comparison " << compared
            << "\n";
  for (tPORecord* p = PO.Head; p; p = p->Next) {
    if (p->KeyText.rfind("NOT SET", 0) == 0 || p->KeyText.rfind("Not set", 0) == 0) continue;
    tPODecodedValues& v = p == PO.Current ? PO.Working.Values : p->Values;
    std::cout << "  PO insured " << static_cast<int>(v.Key.KeySuffix.KeyByte13) << " life "
              << Quoted(POLifeIndexNumber(v)) << " alias " << Quoted(POAliasID(v)) << " assumed "
              << Quoted(POAssumedTreaty(v)) << " mode " << POModeLetter(v) << " user " << Quoted(POUserText(v))
              << "\n";
    for (tRINode* c = p->Coverages; c; c = c->Next)
      std::cout << "    RI " << static_cast<int>(c->Values.Key.RiderNumber) << " coverage-id "
                << Quoted(RICoverageID(c->Values)) << "\n";
  }
}

}  // namespace

int Compare(const std::string& folderArg, const std::string& extract, bool update) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  std::string folder = folderArg;
  if (folder.empty() || folder.back() != '/') folder += '/';
  EnsureEngineStateConnected();
  ConnectExtractView();
  ConnectAssembly(Engine(), SelectionInHand());
  if (!PO.OpenPOFile("PO", folder, false, true) || !RI.OpenRIFile("RI", folder, false, true) ||
      !RE.OpenREFile("RE", folder, false, true)) {
    std::cerr << "vtreprobe: cannot open the in-force files in " << folder << "\n";
    return 1;
  }
  const bool plans = platform::FileExists(folder + "PH");
  std::string layout;
  const bool ready = (!plans || PH.OpenPlanFile("PH", folder, false, true)) && Xtr.OpenFile(extract, false, false) &&
                     platform::ReadWholeFile(folder + "EXTRACT.cnf", 1 << 20, layout).Ok() &&
                     Xtr.LoadLayoutText(layout, "EXTRACT.cnf");
  if (ready) {
    Xtr.SeekRecord(0);
    while (NextPolicyRecord()) {
      if (!ReadPolicyInHand(true)) {
        std::cout << "  not in force: nothing compared\n";
      } else {
        // The flag as the assembly left it, and what the comparison alone sets.
        const int assembly = InHand().PolicyState.InforceFieldsChanged;
        InHand().PolicyState.InforceFieldsChanged = 0;
        for (tPORecord* node = PO.Head; node; node = node->Next)
          CompareCalculatedFields(InHand(), SelectionInHand(), *node, update ? 1 : 0);
        const int compared = InHand().PolicyState.InforceFieldsChanged;
        InHand().PolicyState.InforceFieldsChanged = static_cast<uint8_t>(assembly | compared);
        PrintFields(assembly, compared);
      }
      ReleaseMemory(policy, pricing, inputs);
      ResetAssembly(SelectionInHand());
    }
    Xtr.CloseFile();
  } else {
    std::cerr << "vtreprobe: cannot open the extract " << extract << " with " << folder << "EXTRACT.cnf\n";
  }
  PO.ReclaimMemory(PO.Head);
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
  PH.CloseFile();
  return ready ? 0 : 1;
}

}  // namespace reprobe
