// vtreprobe aar DESCRIPTION: the amount at risk of cessions described in a
// text file, one line per statement, "#" starts a comment:
//
//   company CC [ADDITIONAL]            the ceding company code and the additional ones
//   treaty METHOD KIND LETTER NAME..   the treaty in hand (its stored record is
//                                      written and read back first)
//   coverage FACE AAR RIFACE RIAAR [RIDER [W]]
//                                      the coverage; rider 0 is the base coverage
//   cession CODE KEY CEDED STORED REPORTED PAIDTO [NUMBER]
//                                      the working cession; CEDED "r0.25" is a ratio
//   other CODE CEDED [STORED [NUMBER]] another cession of the coverage
//   band KEY B1 B2 B3 B4 B5            a ceded-pointer node
//   rp CODE KEY RIDER RULE NAME..      a participation entry
//   set NAME VALUE                     reversal, mask (bit numbers "5,9"), pending,
//                                      processing, change, policy-date, paid-noted,
//                                      trailer (letters), reduction, waiver, plan-flag,
//                                      rebuild, same-date, face, effective, trx-face
//   offsets TARGET | offsets-cr         one band reduction alone
//   value CODE AMOUNT                  CurrentValue; prints the result, the
//                                      change and the cession's stored values
//   risk AMOUNT [keep]                 AmountAtRisk
//   bands                              the ceded-pointer nodes
//   clear                              a new policy: every list and flag reset
//
// Rewrites of the cession and saves of the coverage are printed, not made.
// Exit 0; 1 with a message for a line that cannot be read.
#include <climits>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/companysetup.h"
#include "files/rirelist.h"
#include "files/treaty.h"
#include "platform/file.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"

namespace reprobe {
namespace {

// Owns the objects that the engine's lists reach through raw pointers. They are held by unique_ptr
// so that a growing vector does not move them: the Next links and the pointers in the policy in
// hand stay valid until Clear.
struct tAarState {
  tTreatyImage Treaty;
  std::vector<std::unique_ptr<tRiderRecord>> Riders;
  tRINode CoverageNode;
  std::vector<std::unique_ptr<tRENode>> Cessions;
  std::vector<std::unique_ptr<tCededPointerRecord>> Nodes;
  std::vector<std::unique_ptr<tRPRecord>> Entries;
};

// The whole word must be a number within 32 bits: "12x", an empty word and 3000000000 all throw.
// The exceptions, stoll's own included, are logic errors, which Aar turns into the message for an
// unreadable line.
int32_t Int(const std::string& text) {
  size_t used = 0;
  const long long v = std::stoll(text, &used);
  if (used != text.size() || v < INT32_MIN || v > INT32_MAX) throw std::invalid_argument(text);
  return static_cast<int32_t>(v);
}

// Takes what is left of the line after the words read so far, without its leading blanks. Blanks
// inside are kept, so a name may have several words, but it must come last in its statement.
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const size_t start = rest.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : rest.substr(start);
}

// "r0.25" sets the switch and the ratio 0.25; "50000" clears the switch and sets the amount. The
// field of the other form keeps its earlier value, so the switch tells which one counts.
void SetCeded(tREDecodedValues& v, const std::string& text) {
  if (!text.empty() && text[0] == 'r') {
    v.RatioSwitch = 1;
    v.CededRatio = std::stod(text.substr(1));
  } else {
    v.RatioSwitch = 0;
    v.CededAmount = Int(text);
  }
}

// Frees the owned objects first and then resets the pointers to them, so no engine step may run in
// between. The company codes, ProcessingDate and the risk writers are not touched and stay in
// force across a `clear` statement.
void Clear(tAarState& s) {
  s.Riders.clear();
  s.CoverageNode = tRINode{};
  s.Cessions.clear();
  s.Nodes.clear();
  s.Entries.clear();
  InHand().BasePolicy = InHand().Rider = nullptr;
  RI.Working = tRINode{};
  // The one coverage node is a member of the state, so its address stays good when its contents
  // are reset; `other` statements hang their cessions on it.
  RI.Head = RI.Current = &s.CoverageNode;
  RE.Working = tRENode{};
  RE.Current = nullptr;
  InHand().AR = nullptr;
  InHand().RP0 = nullptr;
  InHand().OriginalREList = nullptr;
  InHand().OffsetsPending = InHand().SameDateReversal = 0;
  InHand().ReversedToIssue.clear();
  ReversalMode = 0;
  ChangeMask = 0;
  InHand().ChangeFlags = tChangeFlags{};
  InHand().PolicyState = tPolicyState{};
  InHand().TrxSwitches = {};
  InHand().RenewalFlag = 0;
  InHand().ChangeDate = 0;
  InHand().CurrentTrx = tCurrentTrx{};
  PricingInHand().Trailer.Found = {};
  AllocationInHand().RiskInputs = tRiskInputs{};
  s.Treaty = tTreatyImage{};
  InHand().TreatyInHand = &s.Treaty;
}

std::string BandsText() {
  std::string text;
  for (const tCededPointerRecord* n = InHand().AR; n; n = n->Next) {
    text += "  band " + std::string(n->TreatyKey.begin(), n->TreatyKey.end());
    for (int b = 0; b < 5; ++b) text += " " + std::to_string(n->BandAmount[b]);
    text += "\n";
  }
  return text;
}

void Set(tAarState& s, const std::string& name, const std::string& value) {
  if (name == "reversal") ReversalMode = static_cast<uint8_t>(Int(value));
  else if (name == "mask") {
    // Each `set mask` replaces the former mask: "5,9" gives 32 + 512 = 544.
    ChangeMask = 0;
    std::istringstream bits(value);
    for (std::string bit; std::getline(bits, bit, ',');) ChangeMask |= int64_t{1} << Int(bit);
  } else if (name == "pending")
    InHand().OffsetsPending = static_cast<uint8_t>(Int(value));
  else if (name == "processing") ProcessingDate = Int(value);
  else if (name == "change")
    InHand().ChangeDate = Int(value);
  else if (name == "policy-date")
    InHand().PolicyState.PolicyDate = Int(value);
  else if (name == "paid-noted")
    InHand().PolicyState.REPaidToDate = Int(value);
  else if (name == "trailer") {
    // The letters replace the former set. A lone "-" marks none, which is needed because an empty
    // value cannot be written as a word.
    PricingInHand().Trailer.Found = {};
    for (char c : value)
      if (c != '-') PricingInHand().Trailer.Found[TrailerFoundIndex(c)] = 1;
  } else if (name == "reduction") AllocationInHand().RiskInputs.ExtractReduction = Int(value);
  else if (name == "waiver") AllocationInHand().RiskInputs.WaiverOption = Int(value) != 0;
  else if (name == "plan-flag")
    InHand().PolicyState.PlanComparison = static_cast<uint8_t>(Int(value));
  else if (name == "rebuild")
    InHand().ChangeFlags.Flags[34] = static_cast<uint8_t>(Int(value));
  else if (name == "face")
    InHand().ChangeFlags.Flags[30] = static_cast<uint8_t>(Int(value));
  else if (name == "same-date")
    InHand().SameDateReversal = static_cast<uint8_t>(Int(value));
  else if (name == "effective")
    InHand().TrxSwitches[2] = static_cast<uint8_t>(Int(value));
  else if (name == "trx-face")
    InHand().CurrentTrx.Face = Int(value);
  else throw std::invalid_argument("set " + name);
  (void)s;
}

// Carries out one statement on the state and the engine in hand. A missing word leaves its string
// empty: optional ones get their default before Int sees them, and a required number makes Int
// throw. What the line changed before that is not undone here; Aar clears the state.
void Statement(tAarState& s, const std::string& line) {
  auto& policy = InHand();
  auto& allocation = AllocationInHand();
  auto& pricing = PricingInHand();
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  // A comment is told by its first word alone; "#" further along the line is read as data.
  if (verb.empty() || verb[0] == '#') return;
  if (verb == "clear") {
    Clear(s);
  } else if (verb == "company") {
    std::string code, additional;
    in >> code >> additional;
    CompanySetUp.CedingCompanyCode = code;
    CompanySetUp.AdditionalCedingCompanies = additional;
  } else if (verb == "treaty") {
    std::string method, kind, letter;
    in >> method >> kind >> letter;
    // Starting from a fresh image keeps bytes of an earlier treaty statement out of the new one.
    tTreatyImage image;
    image.Bytes[kTYImageRiskMethod] = static_cast<uint8_t>(Int(method));
    image.Bytes[kTYImageRetentionKind] = static_cast<uint8_t>(Int(kind));
    image.Bytes[kTYImageRecomputeLetter] = static_cast<uint8_t>(letter.empty() ? ' ' : letter[0]);
    image.SetPrefixedText(kTYImageName, Rest(in), 10);
    // The key comes from the working cession, and the cession statement sets it again from its own
    // values, so the treaty and the cession agree whichever is written first.
    image.SetText(kTYImageKey, RETreatyKey(RE.Working.Values), kTreatyKeyLength);
    std::string stored;
    EncodeTreatyRecord(image, stored);
    DecodeTreatyRecord(stored, s.Treaty);
    InHand().TreatyInHand = &s.Treaty;
  } else if (verb == "coverage") {
    std::string face, aar, riFace, riAar, riderNo, waiver;
    in >> face >> aar >> riFace >> riAar >> riderNo >> waiver;
    auto r = std::make_unique<tRiderRecord>();
    r->Face = Int(face);
    r->AmtAtRisk = Int(aar);
    r->RiderNumber = static_cast<uint8_t>(riderNo.empty() ? 0 : Int(riderNo));
    r->WaiverCharacter = waiver.empty() ? ' ' : waiver[0];
    // The first coverage after a clear becomes the base policy and later ones are linked behind
    // it. The link must be made before push_back: afterwards Riders.back() would be the new
    // record, pointing to itself.
    if (!InHand().BasePolicy)
      InHand().BasePolicy = r.get();
    else s.Riders.back()->Next = r.get();
    // The latest coverage is the one in hand, so with three coverage lines the calculations see
    // the third as Rider and the first as BasePolicy.
    InHand().Rider = r.get();
    s.Riders.push_back(std::move(r));
    // There is a single working coverage record, so each coverage line writes over the two values
    // of the line before.
    RIFace(RI.Working.Values) = Int(riFace);
    RIAmountAtRisk(RI.Working.Values) = Int(riAar);
  } else if (verb == "cession") {
    std::string code, key, ceded, stored, reported, paidTo, number;
    in >> code >> key >> ceded >> stored >> reported >> paidTo >> number;
    // The working cession is changed in place: values this statement does not name stay as earlier
    // steps left them. An omitted number, though, is set to 0.
    tREDecodedValues& v = RE.Working.Values;
    v.CedingCompanyCode = code;
    v.TreatyKey = key;
    SetCeded(v, ceded);
    REAmountAtRisk(v) = Int(stored);
    v.Number36 = Int(reported);
    v.Date47 = Int(paidTo);
    v.Key.CessionNumber = static_cast<uint8_t>(number.empty() ? 0 : Int(number));
    RE.Working.KeyText = "AAR PROBE " + code;
    s.Treaty.SetText(kTYImageKey, RETreatyKey(v), kTreatyKeyLength);
  } else if (verb == "other") {
    std::string code, ceded, stored, number;
    in >> code >> ceded >> stored >> number;
    auto n = std::make_unique<tRENode>();
    n->Values.CedingCompanyCode = code;
    SetCeded(n->Values, ceded);
    REAmountAtRisk(n->Values) = stored.empty() ? 0 : Int(stored);
    n->Values.Key.CessionNumber = static_cast<uint8_t>(number.empty() ? 0 : Int(number));
    // Walking the links by address appends at the end without a special case for the empty list,
    // so the cessions stand in the order of the description.
    tRENode** link = &s.CoverageNode.Cessions;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    s.Cessions.push_back(std::move(n));
    // Counts the `other` lines only, since the working cession is not in this list: two such lines
    // give 2.
    RICessionCount(s.CoverageNode.Values) = static_cast<uint8_t>(s.Cessions.size());
  } else if (verb == "band") {
    std::string key;
    in >> key;
    auto n = std::make_unique<tCededPointerRecord>();
    // The key is exactly nine characters, blank-filled or cut: "AB12" gets five blanks behind it.
    for (size_t i = 0; i < 9; ++i) n->TreatyKey[i] = i < key.size() ? key[i] : ' ';
    // All five amounts are required, as a missing one is an empty word that Int refuses. The node
    // is linked only after they are read, so a bad line adds no half-filled node to the list.
    for (int b = 0; b < 5; ++b) {
      std::string amount;
      in >> amount;
      n->BandAmount[b] = Int(amount);
    }
    tCededPointerRecord** link = &InHand().AR;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    s.Nodes.push_back(std::move(n));
  } else if (verb == "rp") {
    std::string code, key, riderNo, rule;
    in >> code >> key >> riderNo >> rule;
    auto n = std::make_unique<tRPRecord>();
    // One code serves as both the reinsurer and the participation, so the description cannot make
    // them differ.
    n->Reinsurer = n->Participation = code;
    n->TreatyKey = key;
    n->Rider = static_cast<uint8_t>(Int(riderNo));
    n->TreatyRule = static_cast<uint8_t>(Int(rule));
    n->TreatyName = Rest(in);
    tRPRecord** link = &InHand().RP0;
    while (*link) link = &(*link)->Next;
    *link = n.get();
    s.Entries.push_back(std::move(n));
  } else if (verb == "set") {
    std::string name, value;
    in >> name >> value;
    Set(s, name, value);
  } else if (verb == "offsets") {
    std::string target;
    in >> target;
    // The reduction is computed before anything is printed, so the bands shown are the nodes as it
    // left them.
    ComputeRiskOffsets(policy, Int(target));
    std::cout << "offsets " << target << "\n" << BandsText();
  } else if (verb == "offsets-cr") {
    ComputeRiskOffsets_CR(policy);
    std::cout << "offsets-cr at risk " << (InHand().Rider ? InHand().Rider->AmtAtRisk : 0) << "\n" << BandsText();
  } else if (verb == "bands") {
    std::cout << BandsText();
  } else if (verb == "value" || verb == "risk") {
    // The two verbs take their words in different order: `value` has the code first and the amount
    // second, `risk` the amount first. A second word of `risk` other than "keep" counts as if it
    // were left out.
    std::string first, second;
    in >> first >> second;
    tREDecodedValues& v = RE.Working.Values;
    try {
      if (verb == "value") {
        // The result is computed before its line is begun, because the risk writers set in Aar may
        // print lines of their own during the call; inside one output expression these could land
        // in the middle.
        const int32_t result = CurrentValue(policy, allocation, pricing, SelectionInHand(), Int(second), first);
        std::cout << "value " << first << " " << REReinsurer(v) << " " << result << " change "
                  << InHand().TrxAdjustment;
      } else {
        const int32_t result = AmountAtRisk(policy, allocation, pricing, Int(first), second == "keep");
        std::cout << "risk " << REReinsurer(v) << " " << result;
      }
      // Read after the call, so both values show what the calculation left in the working records.
      std::cout << " stored " << REAmountAtRisk(v) << " ri-aar " << RIAmountAtRisk(RI.Working.Values) << "\n";
    } catch (const tEngineRangeError& e) {
      // A range error is a result of the calculation, not an unreadable line: it is printed with
      // the other output and the next statement runs, so it does not change the exit code.
      std::cout << verb << " failed: " << e.what() << "\n";
    }
  } else {
    throw std::invalid_argument(verb);
  }
}

}  // namespace

// Works through the description line by line on one state and stops at the first line that cannot
// be read; results printed before it stay printed. The file is read with a limit of 1048576 bytes.
int Aar(const std::string& descriptionPath) {
  auto& allocation = AllocationInHand();
  std::string text;
  if (!platform::ReadWholeFile(descriptionPath, 1 << 20, text).Ok()) {
    std::cerr << "vtreprobe: cannot read " << descriptionPath << "\n";
    return 1;
  }
  tAarState state;
  // The first statement thus finds the same empty policy as one after `clear`, so a description
  // need not begin with it.
  Clear(state);
  // The writers belong to the engine in hand, not to this call, so they are reset on both ways out
  // after this point; otherwise later calculations in the same program would go on printing here.
  AllocationInHand().RiskWriters.RewriteCession = [] { std::cout << "  rewrite cession stored " << REAmountAtRisk(RE.Working.Values) << "\n"; };
  AllocationInHand().RiskWriters.SaveCoverage = [] { std::cout << "  save coverage aar " << RIAmountAtRisk(RI.Working.Values) << "\n"; };
  int lineNumber = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    ++lineNumber;
    // For files with CR LF line ends: reading by words skips the CR, but Rest would keep it as the
    // last character of a treaty name.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    try {
      Statement(state, line);
    } catch (const std::logic_error&) {
      std::cerr << "vtreprobe: line " << lineNumber << " cannot be read: " << line << "\n";
      ResetRiskWriters(allocation);
      Clear(state);
      RI.Head = RI.Current = nullptr;
      return 1;
    }
  }
  ResetRiskWriters(allocation);
  Clear(state);
  // Clear has just pointed these, and TreatyInHand, at members of `state`, which ends with this
  // function. They are therefore set to null after it; done before, Clear would put the pointers
  // back.
  RI.Head = RI.Current = nullptr;
  InHand().TreatyInHand = nullptr;
  return 0;
}

}  // namespace reprobe
