// vtreprobe's sub-commands for treaty selection and the cession list:
//
//   vtreprobe select FOLDER --prefix P [--date D] [--age A] [--alpha C]
//             [--table T] [--type L] [--cur C] [--res R] [--reinsurer R]
//             [--codes TEN] [--defined 1,3] [--company ZZ] [--face N]
//       the candidate list of a coverage from FOLDER's TY and RS files:
//       key, sort key, band limits and shares, largest automatic limit
//   vtreprobe molist FILE|- [--layout 1|2] [--keylen K] [--suffixw W]
//             [--policy P] [--suffix S] [--seq C] [--face N] [--company ZZ]
//             [--inforce R:TREATY:AMOUNT,..] [--inforce-type O|P]
//             [--ceded N] [--retained N] [--reinsurer R] [--prior]
//             [--change-date D]
//       the cession list of a coverage (from the RNS file, or the extract
//       amounts given when FILE is "-"); --prior only walks the earlier
//       policy numbers and prints the suffixes visited
//   vtreprobe rns-mark FILE --key K [--layout 1|2]
//       marks the key's records used, as after a written policy
#pragma once
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/picture.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/retention.h"
#include "files/rirelist.h"
#include "files/treaty.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "tools/enginehand/enginehand.h"

namespace selectionprobe {

using tOptions = std::map<std::string, std::string>;

inline std::string Get(const tOptions& o, const std::string& name, const std::string& fallback = "") {
  auto it = o.find(name);
  return it == o.end() ? fallback : it->second;
}

inline int Int(const tOptions& o, const std::string& name, int fallback) {
  const std::string text = Get(o, name);
  return text.empty() ? fallback : std::stoi(text);
}

inline std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, by))
    if (!item.empty()) parts.push_back(item);
  return parts;
}

inline std::string Two(const std::string& s) { return (s + "  ").substr(0, 2); }

inline int Select(const std::string& folder, const tOptions& o) {
  CompanySetUp.CedingCompanyCode = Two(Get(o, "--company", "ZZ"));
  const std::string dir = folder + "/";
  if (!TY.OpenFile("TY", dir, "TY", kTreatyVersion, kTreatyRecordLength, false, false)) {
    std::cerr << "vtreprobe: no treaty file in " << folder << "\n";
    return 1;
  }
  RS.OpenFile("RS", dir, "RS", kRSCodeVersion, kRSRecordLength, false, false);
  tRiderRecord base;
  base.PlanCode = "PROBE     ";
  base.Face = Int(o, "--face", 100000);
  InHand().BasePolicy = InHand().Rider = &base;
  tSelectionExtract& x = SelectionInHand().SelectionExtract;
  x = tSelectionExtract{};
  x.Face = base.Face;
  x.ReinsurerCode = Two(Get(o, "--reinsurer", "  "));
  const std::string codes = (Get(o, "--codes") + std::string(10, ' ')).substr(0, 10);
  for (size_t i = 0; i < 10; ++i) x.UserCodes[i] = codes[i];
  for (const std::string& d : Split(Get(o, "--defined"), ','))
    if (std::stoi(d) >= 1 && std::stoi(d) <= 10) x.UserCodeDefined[static_cast<size_t>(std::stoi(d) - 1)] = true;
  const uint8_t age = static_cast<uint8_t>(Int(o, "--age", 40));
  SelectionInHand().SelectionParameters = tSelectionParameters{};
  SelectionInHand().SelectionParameters.Age = age;
  const std::string table = Get(o, "--table", " "), type = Get(o, "--type", "O"), alpha = Get(o, "--alpha", "A");
  tTYPRecord* head = nullptr;
  SelectTreaties(InHand(), SelectionInHand(), AllocationInHand().MO0, Int(o, "--date", 20240101), age,
                 alpha.empty() ? ' ' : alpha[0], Get(o, "--prefix", "ABC"), table.empty() ? ' ' : table[0],
                 type.empty() ? ' ' : type[0], ' ', Get(o, "--cur", "USD"), Two(Get(o, "--res", "  ")), head);
  int count = 0;
  for (const tTYPRecord* n = head; n; n = n->Next, ++count) {
    std::cout << n->Key() << " sort " << n->SortKey << " bands";
    for (int b = 1; b <= 5; ++b) std::cout << " " << n->Limit(b);
    std::cout << " shares";
    for (int b = 1; b <= 5; ++b) std::cout << " " << n->Share(b);
    std::cout << " auto " << n->LargestAutoLimit << " min " << n->Treaty.Int32(typos::kMinCess) << "\n";
  }
  std::cout << count << " candidates" << (SelectionInHand().NoTreatyFlag ? ", no treaty" : "") << "\n";
  DisposeTYPointers(SelectionInHand());
  TY.CloseFile();
  RS.CloseFile();
  InHand().BasePolicy = InHand().Rider = nullptr;
  return 0;
}

inline int MOList(const std::string& file, const tOptions& o) {
  auto& inHand = InHand();
  auto& allocation = AllocationInHand();
  auto& selection = SelectionInHand();
  auto& rns = RunInputs().Rns;
  CompanySetUp.CedingCompanyCode = Two(Get(o, "--company", "ZZ"));
  tRiderRecord base;
  base.PlanCode = "PROBE     ";
  base.Face = Int(o, "--face", 1000);
  InHand().BasePolicy = InHand().Rider = &base;
  tSelectionExtract& x = SelectionInHand().SelectionExtract;
  x = tSelectionExtract{};
  x.Face = base.Face;
  x.CededAmount = Int(o, "--ceded", 0);
  x.RetainedAmount = Int(o, "--retained", 0);
  x.ReinsurerCode = Two(Get(o, "--reinsurer", "  "));
  x.CessionType = 'O';
  InHand().PolicyState = tPolicyState{};
  // Records already used are skipped unless the change is dated on the policy date.
  InHand().ChangeDate = Int(o, "--change-date", 20240101);
  // In-force cessions of the coverage, in memory.
  tPORecord po;
  tRINode coverage;
  std::vector<std::unique_ptr<tRENode>> cessions;
  RIFace(coverage.Values) = base.Face;
  tRENode** link = &coverage.Cessions;
  for (const std::string& c : Split(Get(o, "--inforce"), ',')) {
    const std::vector<std::string> f = Split(c, ':');
    if (f.size() != 3) throw std::invalid_argument("--inforce");
    auto node = std::make_unique<tRENode>();
    node->Values.CedingCompanyCode = Two(f[0]);
    node->Values.TreatyKey = f[1];
    node->Values.CededAmount = std::stoi(f[2]);
    *link = node.get();
    link = &node->Next;
    cessions.push_back(std::move(node));
  }
  po.Coverages = &coverage;
  // The coverage in hand is the working record: a specified record flags it.
  coverage.KeyText = "probe coverage";
  RI.Working = coverage;
  tPORecord* keptHead = PO.Head;
  PO.Head = &po;
  const std::string policy = Get(o, "--policy", "POL1");
  tKeySuffix parts;
  parts.KeyByte12 = static_cast<uint8_t>(Int(o, "--suffix", 0));
  FormatKeySuffix(parts, true);
  const std::string seq = Get(o, "--seq", "0");
  int result = 0;
  if (o.count("--prior")) {
    AddPriorKeyEntries(inHand, allocation, selection, rns, policy, parts, seq[0]);
    std::cout << "suffixes visited: " << (PriorSuffixTrail(allocation).empty() ? "none" : PriorSuffixTrail(allocation))
              << "\n";
  } else {
    if (file != "-") {
      std::string problem;
      if (!RunInputs().Rns.Open(file, static_cast<uint8_t>(Int(o, "--keylen", 10)),
                                static_cast<uint8_t>(Int(o, "--suffixw", 2)), Get(o, "--layout", "1") == "2",
                                problem)) {
        std::cerr << "vtreprobe: " << problem << "\n";
        result = 1;
      } else if (!problem.empty()) {
        std::cout << "file: " << problem << "\n";
      }
    }
    if (result == 0) {
      if (!cessions.empty() && file == "-") {
        const std::string type = Get(o, "--inforce-type", "O");
        BuildMOFromInforce(allocation, selection, rns, type.empty() ? 'O' : type[0], 'R');
        VerifyMO(inHand, allocation, selection, rns);
      } else {
        RunInputs().Rns.LoadMOList(inHand, allocation, selection, policy, parts, false, true, seq[0]);
      }
      for (const tMORecord* m = AllocationInHand().MO0; m; m = m->Next)
        std::cout << "[" << m->Key << "] " << m->Amount << " letter " << m->CessionLetter << " source "
                  << (m->SourceLetter == ' ' ? '_' : m->SourceLetter) << " code [" << m->Code << "] id ["
                  << m->Identifier << "] marker " << int(m->Marker) << " values " << m->Value1 << " " << m->Value2
                  << " " << int(m->Value3) << "\n";
      std::cout << "total O " << AllocationInHand().MOOTotal << (RunInputs().Rns.Used ? ", specified records found" : "") << "\n";
    }
  }
  DisposeMOPointers(allocation);
  RunInputs().Rns.Close();
  PO.Head = keptHead;
  InHand().BasePolicy = InHand().Rider = nullptr;
  return result;
}

inline int RnsMark(const std::string& file, const tOptions& o) {
  std::string problem;
  if (!RunInputs().Rns.Open(file, static_cast<uint8_t>(Int(o, "--keylen", 10)),
                            static_cast<uint8_t>(Int(o, "--suffixw", 2)), Get(o, "--layout", "2") == "2", problem)) {
    std::cerr << "vtreprobe: " << problem << "\n";
    return 1;
  }
  if (!problem.empty()) std::cout << "file: " << problem << "\n";
  const bool ok = RunInputs().Rns.MarkPolicyRecords(Get(o, "--key"));
  RunInputs().Rns.Close();
  std::cout << (ok ? "marked" : "a record could not be written") << "\n";
  return ok ? 0 : 1;
}

}  // namespace selectionprobe
