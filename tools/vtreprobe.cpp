// vtreprobe: runs the transaction engine's own routines on generated files
// and prints what they give, one sub-command per engine unit.
//
//   vtreprobe trailer FILE --key K --cov C --policy P [--suffix S] [--code X]
//             --dur D1,D2,.. [--offset O] [--zero-premium] [--no-extension]
//             [--simple] [--reversal] [--terminate L] [--rp R1,R2,..]
//             [--face N] [--policy-year Y]
//       the lookup of one coverage for each duration: the targets, found
//       flags, the coverage's and the reinsurers' trailer amounts, messages
//   vtreprobe consume FILE --key K --cov C --policy P [--suffix S] [--code X] [--dur D]
//       the lookup with the extract terminating every type: the A, E and P
//       lines of the coverage are taken up (status 254) in the file
//   vtreprobe mark FILE --key K --cov C --policy P [--suffix S] [--code X]
//       re-marks the coverage's taken-up lines (as after a written policy)
//   vtreprobe reversal FILE --key K --cov C --policy P [--suffix S] [--code X]
//             --start S --last L
//       the reversal comparison: the code and the first changed duration
//   vtreprobe put DESCRIPTION --out FOLDER
//       in-force files written from a text description (tools/reprobe/assembly.cpp)
//   vtreprobe assemble FOLDER --extract FILE [--correct]
//       each extract policy assembled from the in-force files and printed
//
//   vtreprobe compare FOLDER --extract FILE [--update]   (tools/reprobe/compare.cpp)
// select, molist and rns-mark: see vtreprobe_selection.h; allocate: tools/reprobe/allocate.cpp; aar DESCRIPTION:
// see tools/reprobe/aar.cpp; checks FOLDER --extract FILE [--checks LIST]: tools/reprobe/checks.cpp.
//
// K and C are the trailer key widths of ENGINE.CNF; S is the coverage's
// key suffix as it stands in the key (default zeros), X its trailer code.
// Exit 0; 1 with a message for a bad argument or a file refused.
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/globals.h"
#include "files/companysetup.h"
#include "files/extractview.h"
#include "platform/ui.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "reinsurance/trailerreversal.h"
#include "reprobe/commands.h"
#include "toolrun.h"
#include "tools/enginehand/enginehand.h"
#include "vtreprobe_selection.h"

namespace {

struct tArgs {
  std::string command, file;
  std::map<std::string, std::string> options;  // "--name" -> value ("1" for switches)
  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::string Get(const std::string& name, const std::string& fallback = "") const {
    auto it = options.find(name);
    return it == options.end() ? fallback : it->second;
  }
};

const char* const kSwitches[] = {"--zero-premium", "--no-extension", "--simple", "--reversal", "--correct", "--prior", "--update"};

bool IsSwitch(const std::string& name) {
  for (const char* s : kSwitches)
    if (name == s) return true;
  return false;
}

int Usage(const std::string& problem) {
  std::cerr << "vtreprobe: " << problem << "\n"
            << "usage: vtreprobe trailer|consume|mark|reversal FILE --key K --cov C --policy P [options]\n"
            << "       vtreprobe put|assemble|select|molist|rns-mark|allocate|aar|premiums|pieces|write-trx|checks FILE [options]\n";
  return 1;
}

int Number(const std::string& text, const std::string& name) {
  size_t used = 0;
  const int value = std::stoi(text, &used);
  if (used != text.size()) throw std::runtime_error("not a number for " + name + ": " + text);
  return value;
}

std::vector<int> Durations(const std::string& text) {
  std::vector<int> list;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) list.push_back(Number(item, "--dur"));
  return list;
}

std::string Amount(double value) {
  char text[40];
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

// The coverage and the participation list one lookup runs on.
struct tCoverage {
  tRiderRecord Rider;
  std::vector<std::unique_ptr<tRPRecord>> Entries;
};

void Prepare(tCoverage& c, const tArgs& a) {
  c.Rider = tRiderRecord{};
  c.Rider.TrailerCode = a.Get("--code", "0")[0];
  c.Rider.Face = Number(a.Get("--face", "100000"), "--face");
  c.Rider.SetFlags.fill(255);
  InHand().BasePolicy = InHand().Rider = &c.Rider;
  c.Entries.clear();
  InHand().RP0 = nullptr;
  std::stringstream in(a.Get("--rp"));
  std::string code;
  tRPRecord** link = &InHand().RP0;
  while (std::getline(in, code, ',')) {
    auto entry = std::make_unique<tRPRecord>();
    entry->Reinsurer = (code + "  ").substr(0, 2);
    *link = entry.get();
    link = &entry->Next;
    c.Entries.push_back(std::move(entry));
  }
}

bool OpenFile(const tArgs& a) {
  std::string problem;
  bool partial = false;
  const int k = Number(a.Get("--key", "0"), "--key"), c = Number(a.Get("--cov", "0"), "--cov");
  if (!PricingInHand().Trailer.Open(PricingInHand().TrailerLine, a.file, static_cast<uint8_t>(k),
                                    static_cast<uint8_t>(c), problem, partial)) {
    std::cerr << "vtreprobe: " << problem << "\n";
    return false;
  }
  if (partial) std::cout << "file: the last line is cut and is not read\n";
  return true;
}

tKeySuffix SuffixOf(const tArgs& a) {
  tKeySuffix s;
  s.Form3 = a.Get("--suffix", "000");
  return s;
}

std::string FoundLetters() {
  static const char kOrder[] = "AQCFENMP";
  std::string text;
  for (size_t i = 0; i < 8; ++i)
    if (PricingInHand().Trailer.Found[i]) text += kOrder[i];
  return text.empty() ? "-" : text;
}

std::string MissingLetters() {
  static const char kLetters[] = "ACEPMFQN";
  std::string text;
  for (char l : std::string(kLetters))
    if (PricingInHand().Trailer.MissingTypes & TrailerTypeBit(l)) text += l;
  return text.empty() ? "-" : text;
}

std::string AmountText(const tTrailerAmount& t) {
  return Amount(t.Amount) + " kind=" + std::string(1, t.Kind) + " reinsurer=" + std::to_string(t.Flag1) +
         " applies=" + std::to_string(t.Flag2) + " taken=" + std::to_string(t.Last);
}

void Lookup(tCoverage& c, const tArgs& a, int d) {
  Prepare(c, a);
  tTrailerLookup lookup;
  lookup.D = d;
  lookup.O = Number(a.Get("--offset", "0"), "--offset");
  lookup.ZeroPremium = a.Has("--zero-premium");
  PolicyKey = a.Get("--policy");
  lookup.PolicyYear = Number(a.Get("--policy-year", std::to_string(d)), "--policy-year");
  FindPolicy(InHand(), PricingInHand(), RunInputs(), a.Get("--policy"), SuffixOf(a), c.Rider.TrailerCode, lookup);
  auto found = [](char letter) { return PricingInHand().Trailer.Found[TrailerFoundIndex(letter)] != 0; };
  std::cout << "dur " << d << ": AAR=" << (found('A') ? std::to_string(lookup.AAR) : "none")
            << " CV=" << (found('C') ? std::to_string(lookup.CashValue) : "none")
            << " PR=" << (found('P') ? Amount(lookup.PremiumRate) : "none")
            << " EPR=" << (found('E') ? Amount(lookup.ExtraPremiumRate) : "none") << " found=" << FoundLetters()
            << " missing=" << MissingLetters() << "\n";
  static const char kAmounts[] = "QFPENM";
  for (size_t i = 0; i < 6; ++i) {
    const tTrailerAmount& t = c.Rider.TrailerAmounts[i];
    if (t.TypeLetter != ' ') std::cout << "  coverage " << kAmounts[i] << " " << AmountText(t) << "\n";
  }
  if (c.Rider.TrailerAmounts[2].TypeLetter != ' ')
    std::cout << "  coverage percentages " << Amount(c.Rider.PremiumPercentages[0]) << " "
              << Amount(c.Rider.PremiumPercentages[1]) << "\n";
  for (const auto& e : c.Entries) {
    for (size_t i = 0; i < 6; ++i) {
      const tTrailerAmount& t = e->TrailerAmounts[i];
      if (t.TypeLetter != ' ' || t.Amount != -1.0 || kAmounts[i] == 'P')
        std::cout << "  reinsurer " << e->Reinsurer << " " << kAmounts[i] << " " << AmountText(t) << "\n";
    }
    if (e->PremiumPercentages != std::array<double, 2>{})
      std::cout << "  reinsurer " << e->Reinsurer << " percentages " << Amount(e->PremiumPercentages[0]) << " "
                << Amount(e->PremiumPercentages[1]) << "\n";
  }
}

int Trailers(const tArgs& a) {
  if (!OpenFile(a)) return 1;
  RunInputs().EngineOptions.Set(tEngineRole::NoTrailerExtension, a.Has("--no-extension"));
  if (a.Has("--simple")) PricingInHand().Trailer.Second.Line[PricingInHand().Trailer.Second.Status] = 'S';
  ReversalMode = a.Has("--reversal") ? 1 : 0;
  const std::string terminate = a.Get("--terminate");
  ExtractView.ActionDefined = !terminate.empty();
  ExtractView.ActionLetter = terminate.empty() ? ' ' : 'T';
  ExtractView.SecondActionDefined = !terminate.empty();
  ExtractView.SecondActionLetter = terminate.empty() ? ' ' : terminate[0];
  tCoverage c;
  if (a.command == "consume") {
    ExtractView.ActionDefined = ExtractView.SecondActionDefined = true;
    ExtractView.ActionLetter = 'T';
    ExtractView.SecondActionLetter = '*';
    Lookup(c, a, Number(a.Get("--dur", "1"), "--dur"));
  } else {
    if (!a.Has("--dur")) return Usage("--dur is needed");
    for (int d : Durations(a.Get("--dur"))) Lookup(c, a, d);
  }
  PricingInHand().Trailer.Close();
  InHand().BasePolicy = InHand().Rider = nullptr;
  InHand().RP0 = nullptr;
  return 0;
}

int Mark(const tArgs& a) {
  if (!OpenFile(a)) return 1;
  PricingInHand().Trailer.MarkPolicyTrailers(PricingInHand().TrailerLine, a.Get("--policy"), SuffixOf(a),
                                             a.Get("--code", "0")[0]);
  PricingInHand().Trailer.Close();
  return 0;
}

int Reversal(const tArgs& a) {
  if (!OpenFile(a)) return 1;
  ReversalMode = 1;
  const std::string key =
      BuildTrailerKey(PricingInHand().Trailer, a.Get("--policy"), SuffixOf(a), a.Get("--code", "0")[0]);
  uint8_t duration = static_cast<uint8_t>(Number(a.Get("--last", "100"), "--last"));
  std::string code;
  const bool lines = TrailerReversal(InHand(), PricingInHand(), RunInputs(), key,
                                     Number(a.Get("--start", "1"), "--start"), duration, code);
  std::cout << (lines ? "code " + code + " duration " + std::to_string(duration) : std::string("no lines")) << "\n";
  PricingInHand().Trailer.Close();
  return 0;
}

int ToolMain(int argc, char** argv) {
  tArgs a;
  if (argc < 3) return Usage("a sub-command and a file are needed");
  a.command = argv[1];
  a.file = argv[2];
  for (int i = 3; i < argc; ++i) {
    const std::string name = argv[i];
    if (name.rfind("--", 0) != 0) return Usage("unexpected argument " + name);
    if (IsSwitch(name)) {
      a.options[name] = "1";
    } else {
      if (i + 1 >= argc) return Usage(name + " needs a value");
      a.options[name] = argv[++i];
    }
  }
  platform::SetUi(platform::MakeUnattendedUi());
  // Messages go to an error file in the private folder and are printed
  // as the run window would show them.
  ErrorObject.OpenFile(TemporaryDirectory + "t$PROBE.ERR", true);
  RunWindowMessageHook = [](const std::string& line) { std::cout << "  message " << line << "\n"; };
  try {
    if (a.command == "trailer" || a.command == "consume") return Trailers(a);
    if (a.command == "mark") return Mark(a);
    if (a.command == "reversal") return Reversal(a);
    if (a.command == "put") return reprobe::Put(a.file, a.Get("--out", "."));
    if (a.command == "assemble") return reprobe::Assemble(a.file, a.Get("--extract"), a.Has("--correct"));
    if (a.command == "compare") return reprobe::Compare(a.file, a.Get("--extract"), a.Has("--update"));
    if (a.command == "premiums") return reprobe::Premiums(a.file, a.Get("--cases"));
    if (a.command == "pieces") return reprobe::Pieces(a.file, a.Get("--cases"));
    if (a.command == "select") return selectionprobe::Select(a.file, a.options);
    if (a.command == "molist") return selectionprobe::MOList(a.file, a.options);
    if (a.command == "rns-mark") return selectionprobe::RnsMark(a.file, a.options);
    if (a.command == "allocate") return reprobe::Allocate(a.file, a.options);
    if (a.command == "aar") return reprobe::Aar(a.file);
    if (a.command == "write-trx") return reprobe::WriteTrx(a.file, a.options);
    if (a.command == "checks") return reprobe::Checks(a.file, a.options);
    if (a.command == "recapture") return reprobe::Recapture(a.file, a.options);
  } catch (const std::invalid_argument&) {
    return Usage("a number is expected");
  }
  return Usage("unknown sub-command " + a.command);
}

}  // namespace

int main(int argc, char** argv) {
  return tooling::RunTool("vtreprobe", [&] { return ToolMain(argc, argv); });
}
