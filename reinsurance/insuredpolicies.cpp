// The insured's other policies, read from the in-force files.
#include "reinsurance/insuredpolicies.h"

#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txlayout.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/runinputs.h"

using txlayout::Fit;

namespace {

constexpr int kSequences = 32;  // the key suffix's five-bit sequence number


uint8_t CoverageRider(const tPolicyInHand& p) {
  return p.Rider ? p.Rider->RiderNumber : RE.Working.Values.Key.RiderNumber;
}

tLifeCession LifeCession(tREDecodedValues& v) {
  tLifeCession c;
  c.TreatyKey = RETreatyKey(v);
  c.Reinsurer = Fit(REReinsurer(v), 2);
  // The treaty name is looked up; the treaty record in hand stays.
  const tTreatyImage kept = TY.Image;
  tTreatyImage treaty;
  c.TreatyName = TY.Opened && TY.FindAndReadRecord(c.TreatyKey, treaty) ? treaty.Name() : std::string();
  TY.Image = kept;
  c.TypeLetter = RECessionType(v);
  c.Inforce = StatusCheck.IsInforceStatus(v.Status);
  c.Recapture = StatusCheck.IsRecaptureKindStatus(v.Status);
  c.FirstCession = REFirstCessionFlag(v);
  c.AdditionalMark = REAdditionalCoverageMark(v.Flags59) != 0;
  return c;
}

// The cessions of coverage `rider` of the sequence in `suffix`, RE counters
// 1, 2, ... up to the first missing.
std::vector<tLifeCession> SequenceCessions(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                           int sequence) {
  std::vector<tLifeCession> out;
  if (!RE.Opened) return out;
  for (int counter = 1; counter <= 255; ++counter) {
    tRENode cession;
    if (!RE.FindReadAndDecodeRecord(policyNumber, suffix, cession, rider, static_cast<uint8_t>(counter))) break;
    tLifeCession c = LifeCession(cession.Values);
    c.Sequence = sequence;
    c.Counter = static_cast<uint8_t>(counter);
    out.push_back(c);
  }
  return out;
}

// The records of the insured's policies are stamped with the signed-on user
// unless the company keeps the records' user codes of an in-force policy.
bool StampCurrentUser(const tPolicyInHand& p, const tRunInputs& inputs) {
  return !(inputs.EngineOptions[tEngineRole::KeepUserCodes] && !p.PolicyState.NotInforce);
}

// Writes a cession of another sequence back with its mark; the RE object's
// working record and cursor are as they were.
bool RewriteFileCession(const tPolicyInHand& p, const tRunInputs& inputs, const tLifeCession& c) {
  const tPODecodedValues& po = PO.Working.Values;
  tKeySuffix suffix = po.Key.KeySuffix;
  suffix.KeyByte12 = static_cast<uint8_t>(c.Sequence);
  FormatKeySuffix(suffix, true);
  tRENode node;
  if (!RE.FindReadAndDecodeRecord(po.Key.PolicyNumber, suffix, node, CoverageRider(p), c.Counter)) return false;
  // The record goes back where its key is (the read leaves the place of
  // the working record in the node).
  node.DataPosition = 0;
  REAdditionalCoverageMark(node.Values.Flags59) = 1;
  const tRENode working = RE.Working;
  tRENode* current = RE.Current;
  RE.Current = &node;
  const bool ok = RE.WriteCurrent(StampCurrentUser(p, inputs));
  RE.Current = current;
  RE.Working = working;
  return ok;
}

}  // namespace

void AddInsuredSequences(const tPolicyInHand& p, tLifeView& view) {
  const std::string& policyNumber = PO.Working.Values.Key.PolicyNumber;
  const tKeySuffix& keyParts = PO.Working.Values.Key.KeySuffix;
  const uint8_t rider = CoverageRider(p);
  const int own = keyParts.KeyByte12 & 0x7F;
  view.OwnSequence = static_cast<uint8_t>(own);
  view.EarlierSequencesField = Xtr.Has(POxxxx_S);
  view.EarlierSequences = static_cast<uint8_t>(own);
  view.Sequences.clear();
  if (!PO.Opened) return;
  for (int s = 0; s < kSequences; ++s) {
    if (s == own) continue;
    tKeySuffix suffix = keyParts;
    suffix.KeyByte12 = static_cast<uint8_t>(s);
    FormatKeySuffix(suffix, true);
    bool found = false;
    const tPORecord& record = PO.LookUp(policyNumber, suffix, found);
    if (!found && s > own) break;
    tLifeSequence sequence;
    sequence.Sequence = static_cast<uint8_t>(s);
    sequence.PolicyInforce = found && StatusCheck.IsInforceStatus(record.Values.Status);
    if (found) sequence.Cessions = SequenceCessions(policyNumber, suffix, rider, s);
    view.Sequences.push_back(std::move(sequence));
  }
}

tLifeView AdditionalCoveragesView(const tPolicyInHand& p, const tRunInputs& inputs, const std::string& code,
                                  const std::string& reason) {
  tLifeView view;
  tREDecodedValues& working = RE.Working.Values;
  view.Current.push_back(LifeCession(working));
  view.Working = 0;
  const uint8_t rider = CoverageRider(p);
  if (PO.Current)
    for (tRINode* ri = PO.Current->Coverages; ri; ri = ri->Next) {
      if (ri->Values.Key.RiderNumber >= rider) continue;
      std::vector<tLifeCession> coverage;
      for (tRENode* re = ri->Cessions; re; re = re->Next) {
        tLifeCession c = LifeCession(re->Values);
        c.Node = re;
        coverage.push_back(c);
      }
      view.Earlier.push_back(std::move(coverage));
    }
  AddInsuredSequences(p, view);
  view.TransactionCode = code;
  view.TransactionReason = reason;
  view.LifeFlag = POFurtherInsured(PO.Working.Values);
  view.Rewrite = [&p, &inputs](tLifeCession& c) {
    if (!c.Node) return RewriteFileCession(p, inputs, c);
    REAdditionalCoverageMark(c.Node->Values.Flags59) = 1;
    c.Node->Changed = 1;
    return true;
  };
  return view;
}

bool WorkingCessionHasAdditionalCoverage(const tPolicyInHand& p, tAllocationState& a, const tRunInputs& inputs,
                                         const std::string& code, const std::string& reason) {
  tLifeView view = AdditionalCoveragesView(p, inputs, code, reason);
  const bool found = AdditionalCoverages(a, view);
  if (found) REFirstCessionFlag(RE.Working.Values) = 0;
  return found;
}

bool RiderPlanHasSecondLife(const tPolicyInHand& p) { return p.Rider && p.Rider->Plan.Byte(kPlanSecondLife) != 0; }
