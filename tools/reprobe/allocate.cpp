// vtreprobe allocate FOLDER --prefix P --face N [options]: the candidate
// treaties of a coverage selected from FOLDER's TY and RS files, the
// coverage's cession list given on the command line, and the allocation
// run over them; prints per treaty the amount placed, its capacities, band
// limits and shares as the allocation left them, the ceded-pointer bands
// and the messages.
//
//   --mo T:RR:KEY:AMOUNT[:S],..  cession-list entries (type letter,
//                                reinsurer, treaty key, amount, source)
//   --inforce 1                  the policy is in force (default new)
//   --cessions N                 the coverage's number of current cessions
//   --extract-face N             the extract's face (default the face)
//   --company ZZ --date D --age A --repeat 1
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "commands.h"
#include "files/companysetup.h"
#include "files/referenceglobals.h"
#include "files/retention.h"
#include "files/treaty.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "tools/enginehand/enginehand.h"

namespace reprobe {
namespace {

using tOptions = std::map<std::string, std::string>;

std::string Opt(const tOptions& o, const std::string& name, const std::string& fallback = "") {
  auto it = o.find(name);
  return it == o.end() ? fallback : it->second;
}

int IntOpt(const tOptions& o, const std::string& name, int fallback) {
  const std::string text = Opt(o, name);
  return text.empty() ? fallback : std::stoi(text);
}

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, by)) parts.push_back(item);
  return parts;
}

std::string Pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

void PrintResult() {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  for (tTYPRecord* n = SelectionInHand().Typ0; n; n = n->Next) {
    const tTYPAllocation& w = Work(allocation, *n);
    std::cout << n->Key() << " ceded " << n->CededFace << " capacity " << w.Capacity << " actual "
              << w.ActualCapacity << " type " << static_cast<char>(n->Treaty.Byte(typos::kCessionLetter)) << "\n ";
    for (int b = 1; b <= BandCount(*n); ++b)
      std::cout << " [" << b << "] " << LowerLimit(policy, *n, b) << " share " << BandShare(policy, *n, b);
    std::cout << "\n";
  }
  for (tCededPointerRecord* p = InHand().AR; p; p = p->Next) {
    std::cout << "AR " << std::string(p->TreatyKey.begin(), p->TreatyKey.end());
    for (int32_t v : p->BandAmount) std::cout << " " << v;
    std::cout << "\n";
  }
  std::cout << "placed " << AllocationInHand().AmountPlaced << " of " << AllocationInHand().AmountToCede << "\n";
}

}  // namespace

int Allocate(const std::string& folder, const tOptions& o) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& selection = SelectionInHand();
  auto& rns = RunInputs().Rns;
  CompanySetUp.CedingCompanyCode = Pad(Opt(o, "--company", "ZZ"), 2);
  const std::string dir = folder + "/";
  if (!TY.OpenFile("TY", dir, "TY", kTreatyVersion, kTreatyRecordLength, false, false)) {
    std::cerr << "vtreprobe: no treaty file in " << folder << "\n";
    return 1;
  }
  RS.OpenFile("RS", dir, "RS", kRSCodeVersion, kRSRecordLength, false, false);
  tRiderRecord base;
  base.PlanCode = "PROBE     ";
  base.Face = IntOpt(o, "--face", 100000);
  InHand().BasePolicy = InHand().Rider = &base;
  SelectionInHand().SelectionExtract = tSelectionExtract{};
  SelectionInHand().SelectionExtract.Face = base.Face;
  SelectionInHand().SelectionParameters = tSelectionParameters{};
  const uint8_t age = static_cast<uint8_t>(IntOpt(o, "--age", 40));
  SelectionInHand().SelectionParameters.Age = age;
  // The cession list first: selection reads it (110 only when no list is left).
  for (const std::string& item : Split(Opt(o, "--mo"), ',')) {
    const std::vector<std::string> f = Split(item, ':');
    if (f.size() < 4 || f[0].size() != 1) {
      std::cerr << "vtreprobe: an entry is T:RR:KEY:AMOUNT[:S], not " << item << "\n";
      return 1;
    }
    const char source = f.size() > 4 && !f[4].empty() ? f[4][0] : 'X';
    AddToPointer(allocation, selection, rns, f[0] + Pad(f[1], 2) + Pad(f[2], 9), ' ', "", std::stoi(f[3]), "", -32768,
                 0, 128, source, false);
  }
  SumMOGroups(allocation);
  tTYPRecord* head = nullptr;
  SelectTreaties(policy, selection, allocation.MO0, IntOpt(o, "--date", 20240101), age, 'A', Opt(o, "--prefix", "ABC"),
                 ' ', 'O', ' ', "USD", "  ", head);
  tAllocationInput& x = AllocationInHand().AllocationInput;
  x = tAllocationInput{};
  x.ExtractFace = IntOpt(o, "--extract-face", base.Face);
  x.NewPolicy = IntOpt(o, "--inforce", 0) == 0;
  x.Cessions.assign(static_cast<size_t>(IntOpt(o, "--cessions", 0)), tExistingCession{});
  x.RIKey = "PROBE0001 ";
  AllocationInHand().AmountToCede = base.Face;
  AllocationInHand().AmountPlaced = 0;
  for (tMORecord* m = AllocationInHand().MO0; m; m = m->Next)
    std::cout << "MO " << m->TypeLetter() << ":" << m->Reinsurer() << ":" << m->TreatyKey() << ":" << m->Amount << "\n";
  try {
    AllocateToTreaties(policy, allocation, selection, rns, IntOpt(o, "--repeat", 0) != 0);
    PrintResult();
  } catch (const tEngineRangeError& e) {
    std::cout << "policy failed at level 3: " << e.what() << "\n";
  }
  DisposeAllocation(policy, allocation, selection);
  DisposeMOPointers(allocation);
  TY.CloseFile();
  RS.CloseFile();
  InHand().BasePolicy = InHand().Rider = nullptr;
  return 0;
}

}  // namespace reprobe
