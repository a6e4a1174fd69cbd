// vtreprobe put / assemble: in-force files written from a text description
// through the PO, RI and RE writers, and the policies of an extract
// assembled from them as the engine does, printed line by line.
//
// A description has one item a line ("#" starts a comment):
//   policy NUMBER INSURED [status=S] [mask=M] [mode=L] [further=0|1]
//          [date=YYYYMMDD] [birth=YYYYMMDD] [age=A] [sequence=N] [plan=CODE]
//   coverage RIDER PLAN [face=F] [aar=A] [rating=R] [status=S] [flag=F] [cessions=N]
//   cession REINSURER [amount=A] [aar=A] [number=TEXT] [status=S] [treaty=KEY]
//           [paid=YYYYMMDD]
//   plan CODE [min=AGE] [max=AGE] [years=N]
// A coverage belongs to the policy line above it, a cession to the
// coverage above it. Plan lines make the plan header file PH beside the
// in-force files (ages 0-99 and 99 benefit years unless given); assemble
// opens it when the folder has one.
#include "reinsurance/assembly.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "core/textutil.h"
#include "files/enginestate.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/newfiles.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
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

// One line of the description, split into parts. For "coverage 1 PLANA face=5000" the kind is
// "coverage", words holds "1" and "PLANA" in that order, and values maps "face" to "5000". Option
// names are not checked here, so a name that no caller asks for has no effect.
struct tItem {
  std::string kind;
  std::vector<std::string> words;
  std::map<std::string, std::string> values;
  std::string Get(const std::string& name, const std::string& fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : it->second;
  }
  // The fallback serves only for a name that is absent. A name given with an empty or non-numeric
  // value reaches std::stoll, which throws; digits followed by other text give the leading number.
  int64_t Number(const std::string& name, int64_t fallback) const {
    auto it = values.find(name);
    return it == values.end() ? fallback : std::stoll(it->second);
  }
};

// Keeps the items in the order of the text, because Put finds the owner of a coverage or cession
// from its position alone. An unknown kind throws and ends the whole parse.
std::vector<tItem> ParseDescription(const std::string& text) {
  std::vector<tItem> items;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    // The cut comes before the split into words, so a '#' ends the line even in the middle of a
    // value.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    tItem item;
    std::string w;
    while (words >> w) {
      if (item.kind.empty()) {
        item.kind = w;
      } else if (const size_t eq = w.find('='); eq != std::string::npos) {
        // Only the first '=' divides name from value: "number=A=B" stores "A=B" under "number". A
        // name repeated on the line keeps its last value.
        item.values[w.substr(0, eq)] = w.substr(eq + 1);
      } else {
        item.words.push_back(w);
      }
    }
    // Blank lines and lines holding only a comment arrive here without a kind and are dropped.
    if (item.kind.empty()) continue;
    if (item.kind != "policy" && item.kind != "coverage" && item.kind != "cession" && item.kind != "plan")
      throw std::runtime_error("unknown item " + item.kind);
    items.push_back(item);
  }
  return items;
}

// The key grows by one byte per level, 25 for PO, 26 for RI and 27 for RE, as the lookups in Put
// add first the rider and then the cession number. A type other than "PO" or "RI" gets the RE
// lengths.
bool MakeEmpty(const std::string& folder, const std::string& type) {
  tIdxFile data, keys;
  tIndexHeader header;
  const uint8_t keyLength = type == "PO" ? 25 : type == "RI" ? 26 : 27;
  const uint16_t length = type == "PO" ? 392 : type == "RI" ? 258 : 212;
  return CreateEmptyExternalFile(data, keys, header, type, "C:" + folder, keyLength, length, "015a", "");
}

// The files open in the order PO, RI, RE, and the first failure stops the chain, so the later ones
// are not tried.
bool OpenInforce(const std::string& folder, bool write) {
  return PO.OpenPOFile("PO", folder, write, true) && RI.OpenRIFile("RI", folder, write, true) &&
         RE.OpenREFile("RE", folder, write, true);
}

// Releases the policy list without calling WriteChanged, so a writer has to store its last policy
// before it comes here.
void CloseInforce() {
  PO.ReclaimMemory(PO.Head);
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
}

// The plan header file of the description's plan lines, in key order.
bool WritePlans(const std::string& folder, const std::vector<tItem>& items) {
  // The map sorts the records by their padded key, whatever the order of the plan lines. When a
  // code occurs twice, the later line replaces the earlier one.
  std::map<std::string, std::string> records;
  for (const tItem& it : items) {
    if (it.kind != "plan") continue;
    if (it.words.empty()) throw std::runtime_error("plan needs a code");
    tPlanImage image;
    // Pads or cuts the code to exactly ten characters, so two codes that agree in their first ten
    // are one plan.
    const std::string key = PadRight(it.words[0], 10).substr(0, 10);
    auto text = [&image](size_t at, const std::string& t, size_t width) {
      // Fills the whole field: text longer than the width is cut, shorter text is followed by
      // blanks. "Plan ABC" takes 8 of the 40 description bytes and 32 blanks follow.
      for (size_t i = 0; i < width; ++i) image.Bytes[at + i] = static_cast<uint8_t>(i < t.size() ? t[i] : ' ');
    };
    text(kPHImageKey, key, 10);
    text(kPHImageDescription, "Plan " + TrimBlanks(key), 40);
    image.Bytes[kPHImagePlanLetter] = 'O';
    image.Bytes[kPHImageMinIssueAge] = static_cast<uint8_t>(it.Number("min", 0));
    image.Bytes[kPHImageMaxIssueAge] = static_cast<uint8_t>(it.Number("max", 99));
    image.Bytes[kPHImageAgeBasis] = 'L';
    image.Bytes[kPHImageBenefitYears] = static_cast<uint8_t>(it.Number("years", 99));
    for (size_t b = 0; b < 7; ++b) {
      text(kPHImageBenefitPlans[b], "", 10);
      image.Bytes[kPHImageBenefitPlans[b] + 10] = ' ';
    }
    image.Bytes[350] = image.Bytes[351] = ' ';
    image.Bytes[kPHImageUnitTableLetter] = ' ';
    text(kPHImageUnitTableName, "", 10);
    tBandTable bands;
    std::string stored;
    // All plans are encoded before the file is created, so one that cannot be encoded throws with
    // no plan file begun.
    if (!EncodePlanRecord(image, bands, PHLayoutCurrent().Fields, PHLayoutCurrent().RecordLength, stored))
      throw std::runtime_error("plan " + key + " cannot be encoded");
    records[key] = stored;
  }
  // A description without plan lines succeeds without making a PH file; Assemble tests for that
  // file and goes on without it.
  if (records.empty()) return true;
  const uint16_t length = PHLayoutCurrent().RecordLength;
  tIdxFile data;
  tIndexHeader header;
  if (!CreateNewFile(data, header, "PH", "C:" + folder, 10, length, "000b", "")) return false;
  // The record length is set in the header and the header written before the first record, since
  // each WriteRecord call below works with this header and the same length.
  header.RecordLength = length;
  if (!WriteHeader(header, data, data)) return false;
  for (auto& [key, record] : records) {
    // Brings the encoded text to the fixed record length, with zero bytes at the end when it is
    // shorter.
    record.resize(length, '\0');
    if (!WriteRecord(key, 0, 10, nullptr, record, data, data, header, length)) return false;
  }
  data.Close();
  return true;
}

// Both numbers are narrowed to one byte, so they must lie in 0 to 255; 256 would become 0. The
// suffix is formatted last, once both bytes are set.
tKeySuffix Suffix(int sequence, int insured) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>(sequence);
  s.KeyByte13 = static_cast<uint8_t>(insured);
  FormatKeySuffix(s, false);
  return s;
}

// The folder as a whole path ending in '/': the index layer takes a name
// it is given without a folder as one inside the company's data folder, so
// "." or "out" are made absolute against the working directory first.
std::string Folder(const std::string& given) {
  // With /work as the working directory, "." becomes "/work/." and then "/work/", while "out"
  // becomes "/work/out" and gets its slash below. If the absolute path cannot be formed, the given
  // text is used as it stands.
  std::error_code ec;
  const std::filesystem::path whole = std::filesystem::absolute(given.empty() ? "." : given, ec);
  std::string f = ec ? given : whole.lexically_normal().string();
  if (f.empty() || f.back() != '/') f += '/';
  return f;
}

}  // namespace

// Makes the empty files, writes the plans, then goes through the items once, carrying the current
// policy, key suffix, rider and cession number from line to line. File failures return 1; a
// malformed line throws std::runtime_error.
int Put(const std::string& descriptionPath, const std::string& outFolder) {
  std::string text;
  if (!platform::ReadWholeFile(descriptionPath, 1 << 20, text).Ok()) {
    std::cerr << "vtreprobe: cannot read " << descriptionPath << "\n";
    return 1;
  }
  const std::vector<tItem> items = ParseDescription(text);
  const std::string folder = Folder(outFolder);
  for (const char* type : {"PO", "RI", "RE"})
    if (!MakeEmpty(folder, type)) {
      std::cerr << "vtreprobe: cannot make the " << type << " file in " << folder << "\n";
      return 1;
    }
  if (!WritePlans(folder, items)) {
    std::cerr << "vtreprobe: cannot make the plan header file in " << folder << "\n";
    return 1;
  }
  if (!OpenInforce(folder, true)) {
    std::cerr << "vtreprobe: cannot open the in-force files in " << folder << "\n";
    return 1;
  }
  std::string policy;
  tKeySuffix parts;
  uint8_t rider = 0, cession = 0;
  int policies = 0, coverages = 0, cessions = 0;
  // Writes the policy held in memory and releases its list, so the next one starts empty. Before
  // the first policy line there is nothing to write and it reports success.
  auto finishPolicy = [&] {
    if (policy.empty()) return true;
    PO.Current = PO.Head;
    const bool ok = PO.WriteChanged(false, true);
    PO.ReclaimMemory(PO.Head);
    return ok;
  };
  for (size_t i = 0; i < items.size(); ++i) {
    const tItem& it = items[i];
    if (it.kind == "plan") continue;
    if (it.kind == "policy") {
      if (it.words.size() < 2) throw std::runtime_error("policy needs a number and an insured");
      // Consecutive lines with the same number are insureds of one policy and stay in memory
      // together. For A 1, A 2, B 1, both A records are written when the B line is reached.
      const bool samePolicy = it.words[0] == policy;
      if (!samePolicy && !finishPolicy()) return 1;
      policy = it.words[0];
      parts = Suffix(static_cast<int>(it.Number("sequence", 0)), std::stoi(it.words[1]));
      // The record is found or made, loaded into PO.Working, changed there and then encoded back
      // into PO.Current; a value set after EncodeRecord would miss the encoding.
      PO.FindOrReadRecord(policy, parts, false);
      PO.LoadCurrent();
      tPODecodedValues& v = PO.Working.Values;
      v.Date1 = v.Date2 = static_cast<int32_t>(it.Number("date", 20100316));
      v.Date4 = static_cast<int32_t>(it.Number("birth", 19700101));
      v.Status[0] = static_cast<uint8_t>(it.Number("status", 1));
      v.Byte42 = static_cast<uint8_t>(it.Number("further", 0));
      SetPORiderMask(v, static_cast<uint16_t>(it.Number("mask", 0)));
      SetPOModeLetter(v, it.Get("mode", "A")[0]);
      POIssueAge(v) = static_cast<uint8_t>(it.Number("age", 40));
      // The plan of the policy's base coverage, as the in-force record keeps it.
      if (const std::string plan = it.Get("plan", ""); !plan.empty()) POPlanCode(v) = (plan + "          ").substr(0, 10);
      PO.EncodeRecord(*PO.Current);
      if (!PO.LastEncode.Ok) throw std::runtime_error("policy " + policy + ": " + PO.LastEncode.Message);
      ++policies;
    } else if (it.kind == "coverage") {
      if (policy.empty() || it.words.size() < 2) throw std::runtime_error("coverage needs a policy, rider, plan");
      rider = static_cast<uint8_t>(std::stoi(it.words[0]));
      // Cession numbers restart with each coverage, and the first cession gets 1 because the
      // number is raised before use.
      cession = 0;
      int count = 0;
      // Counts the cession lines directly below, stopping at any other kind, a plan line included.
      // This is the default for the stored count; cessions=N overrides it.
      for (size_t j = i + 1; j < items.size() && items[j].kind == "cession"; ++j) ++count;
      RI.FindOrReadRecord(policy, parts, rider, false);
      tRIDecodedValues& r = RI.Working.Values;
      r.Status[0] = static_cast<uint8_t>(it.Number("status", 1));
      SetRIPlanCode(r, it.words[1]);
      RIFace(r) = static_cast<int32_t>(it.Number("face", 100000));
      // The default is the face just stored, so the face has to be set first: face=50000 without
      // aar gives 50000 for both.
      RIAmountAtRisk(r) = static_cast<int32_t>(it.Number("aar", RIFace(r)));
      RIRatingFactor(r) = static_cast<int16_t>(it.Number("rating", 1000));
      RICessionCount(r) = static_cast<uint8_t>(it.Number("cessions", count));
      r.Flag1 = static_cast<uint8_t>(it.Number("flag", 0));
      RI.EncodeRecord();
      if (!RI.LastEncode.Ok) throw std::runtime_error("coverage: " + RI.LastEncode.Message);
      ++coverages;
    } else {
      if (policy.empty() || it.words.empty()) throw std::runtime_error("cession needs a coverage and a reinsurer");
      RE.FindOrReadRecord(policy, parts, rider, ++cession, false);
      tREDecodedValues& w = RE.Working.Values;
      REReinsurer(w) = it.words[0];
      w.Status[0] = static_cast<uint8_t>(it.Number("status", 1));
      w.RatioSwitch = 0;
      w.CededAmount = static_cast<int32_t>(it.Number("amount", 0));
      REAmountAtRisk(w) = static_cast<int32_t>(it.Number("aar", w.CededAmount));
      RECessionNumber(w) = it.Get("number", "");
      // Without a treaty option the key stays as FindOrReadRecord left it.
      if (!it.Get("treaty", "").empty()) w.TreatyKey = it.Get("treaty", "");
      w.Date47 = static_cast<int32_t>(it.Number("paid", 20110316));
      RE.EncodeRecord(false);
      if (!RE.LastEncode.Ok) throw std::runtime_error("cession: " + RE.LastEncode.Message);
      ++cessions;
    }
  }
  // No policy line follows the last policy to trigger its write, so it is written here, before
  // CloseInforce releases the list.
  if (!finishPolicy()) return 1;
  CloseInforce();
  std::cout << "put " << policies << " insured records, " << coverages << " coverages, " << cessions
            << " cessions\n";
  return 0;
}

namespace {

// Walks from each insured record to its coverages and their cessions, then prints the rider
// records. For a policy not in force the first walk is skipped, but the rider records are still
// printed.
void PrintPolicy() {
  std::cout << "  assembled: " << (InHand().PolicyState.NotInforce ? "not in force" : "in force") << ", level "
            << static_cast<int>(InHand().PolicyErrorLevel) << "\n";
  for (tPORecord* p = InHand().PolicyState.NotInforce ? nullptr : PO.Head; p; p = p->Next) {
    if (p->KeyText.rfind("NOT SET", 0) == 0 || p->KeyText.rfind("Not set", 0) == 0) continue;
    // The current record's values are taken from PO.Working, where it is decoded for use; the
    // other records are read from their own node.
    tPODecodedValues& v = p == PO.Current ? PO.Working.Values : p->Values;
    std::cout << "  PO insured " << static_cast<int>(v.Key.KeySuffix.KeyByte13) << " status "
              << static_cast<int>(v.Status[0]) << " mask " << PORiderMask(v) << " issue-age "
              << static_cast<int>(POIssueAge(v)) << " mode " << POModeLetter(v) << "\n";
    for (tRINode* c = p->Coverages; c; c = c->Next) {
      tRIDecodedValues& r = c->Values;
      const tCoverageTotals& t = CoverageTotals(SelectionInHand(), c);
      std::cout << "    RI " << static_cast<int>(r.Key.RiderNumber) << " " << TrimBlanks(RIPlanCode(r)) << " status "
                << static_cast<int>(r.Status[0]) << " face " << RIFace(r) << " aar " << RIAmountAtRisk(r)
                << " rating " << RIRatingFactor(r) << (c->Changed ? " changed" : "") << " ceded " << t.Ceded
                << " ceded-aar " << t.AmountAtRisk << "\n";
      for (tRENode* e = c->Cessions; e; e = e->Next) {
        tREDecodedValues& w = e->Values;
        std::cout << "      RE " << static_cast<int>(w.Key.CessionNumber) << " " << REReinsurer(w) << " status "
                  << static_cast<int>(w.Status[0]) << " amount " << w.CededAmount << " aar " << REAmountAtRisk(w)
                  << " number " << TrimBlanks(RECessionNumber(w))
                  << (CessionTreaty(SelectionInHand(), e).Band != ' '
                          ? std::string(" band ") + CessionTreaty(SelectionInHand(), e).Band
                          : std::string())
                  << (e->Changed ? " changed" : "") << "\n";
      }
    }
  }
  for (const tRiderRecord* n = InHand().BasePolicy; n; n = n->Next)
    std::cout << "  coverage " << static_cast<int>(n->KeyParts.KeyByte13) << "/" << static_cast<int>(n->RiderNumber)
              << " " << TrimBlanks(n->PlanCode) << " face " << n->Face << " aar " << n->AmtAtRisk << " age "
              << static_cast<int>(n->IssueAge) << " rating " << n->RatingFactor << " period "
              << static_cast<int>(n->BenefitPeriod) << "\n";
}

}  // namespace

// Connects the engine parts, opens the files, then reads, prints and releases one policy at a
// time. The result is 1 only when a file cannot be opened; a policy's own error level is printed
// and does not change it.
int Assemble(const std::string& folderArg, const std::string& extract, bool correct) {
  auto& policy = InHand();
  auto& pricing = PricingInHand();
  auto& inputs = RunInputs();
  const std::string folder = Folder(folderArg);
  EnsureEngineStateConnected();
  ConnectExtractView();
  ConnectAssembly(Engine(), SelectionInHand());
  SelectionInHand().AssemblyOptions.CorrectCessionAmounts = correct;
  // Read only: a probe never writes the policies back.
  if (!OpenInforce(folder, false)) {
    std::cerr << "vtreprobe: cannot open the in-force files in " << folder << "\n";
    return 1;
  }
  // The plan headers of the book, when it has them.
  const bool plans = platform::FileExists(folder + "PH");
  if (plans && !PH.OpenPlanFile("PH", folder, false, true)) {
    std::cerr << "vtreprobe: cannot open the plan header file in " << folder << "\n";
    CloseInforce();
    return 1;
  }
  std::string layout;
  // The layout is read from the in-force folder, while the extract path is used as given and may
  // lie elsewhere.
  if (!Xtr.OpenFile(extract, false, false) || !platform::ReadWholeFile(folder + "EXTRACT.cnf", 1 << 20, layout).Ok() ||
      !Xtr.LoadLayoutText(layout, "EXTRACT.cnf")) {
    std::cerr << "vtreprobe: cannot open the extract " << extract << " with " << folder << "EXTRACT.cnf\n";
    CloseInforce();
    return 1;
  }
  Xtr.SeekRecord(0);
  while (NextPolicyRecord()) {
    ReadPolicyInHand(true);
    PrintPolicy();
    // Runs after PrintPolicy, which still needs the lists and the totals kept for them, and before
    // the next policy is read, so that nothing carries over.
    ReleaseMemory(policy, pricing, inputs);
    ResetAssembly(SelectionInHand());
  }
  Xtr.CloseFile();
  CloseInforce();
  PH.CloseFile();
  return 0;
}

}  // namespace reprobe
