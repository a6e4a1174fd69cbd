/*
 * Keeps a list, headed by OriginalREList, of what each reinsurer had ceded before the change in
 * hand, and sets statuses on coverages and cessions. BuildFromInforce fills the list from the
 * policy's cessions, RebuildRider renews a rider's part, and GetPriorCeded and FindRE read it.
 * Tail is the shared cursor: the create methods leave it on the new node and FillNode writes
 * wherever it stands, so a create or find comes first. Nodes are matched by reinsurer together
 * with treaty name or treaty key.
 */
#include "reinsurance/originalre.h"

#include <new>

#include "core/messages.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "records/txlayout.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"

using txlayout::Fit;

namespace {

// Returns null after reporting a failed allocation; the create methods then leave the list and
// Tail as they were.
tOriginalRE* NewNode(const tPolicyInHand& p) {
  try {
    return new tOriginalRE();
  } catch (const std::bad_alloc&) {
    const tMessageRecord r = MessageRecordOf(p.Rider);
    WriteErrorAndTrace('E', 3, 20, 1, " OriginalRE", &r);
    return nullptr;
  }
}

tRiderRecord* RiderByNumber(const tPolicyInHand& p, uint8_t number) {
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
    if (r->RiderNumber == number) return r;
  return nullptr;
}

// Takes the first rider carrying the plan, so riders sharing a plan code all resolve to the
// earliest one.
tRiderRecord* RiderByPlan(const tPolicyInHand& p, const std::string& plan) {
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
    if (Fit(r->PlanCode, 10) == Fit(plan, 10)) return r;
  return nullptr;
}

// A node counts only once its Participation is filled; an empty one or two zero bytes marks a node
// not yet written.
bool HasNodeOf(const tPolicyInHand& p, uint8_t riderNumber) {
  for (const tOriginalRE* n = p.OriginalREList; n; n = n->Next)
    if (n->RiderNumber == riderNumber && !n->Participation.empty() && n->Participation != std::string(2, '\0'))
      return true;
  return false;
}


}  // namespace

// The new node goes in front and Tail points at it, not at the end. With A, B in the list, this
// gives N, A, B, and a CreateNext after it gives N, M, A, B.
void tOriginalREClass::CreateTop(tPolicyInHand& p) {
  tOriginalRE* node = NewNode(p);
  if (!node) return;
  // Empty Participation is the sign of an unfilled node that BuildFromInforce and HasNodeOf test.
  node->Participation.clear();
  node->TreatyKey = node->TreatyKeyCopy = std::string(9, ' ');
  node->Next = p.OriginalREList;
  p.OriginalREList = node;
  Tail = node;
}

void tOriginalREClass::CreateNext(tPolicyInHand& p) {
  if (!Tail) {
    CreateTop(p);
    return;
  }
  tOriginalRE* node = NewNode(p);
  if (!node) return;
  node->Next = Tail->Next;
  Tail->Next = node;
  Tail = node;
}

// Nodes of the base policy go to the front, those of other riders to the end. Either way Tail is
// on the new node, ready for FillNode.
void tOriginalREClass::AddNode(tPolicyInHand& p, const tRiderRecord& rider) {
  if (&rider != p.BasePolicy && p.OriginalREList) {
    Tail = p.OriginalREList;
    while (Tail->Next) Tail = Tail->Next;
    CreateNext(p);
  } else {
    CreateTop(p);
  }
}

// Overwrites the node at Tail with the cession's values; without a Tail nothing happens.
void tOriginalREClass::FillNode(const tPolicyInHand& p, const tRiderRecord& rider, tRENode& cession,
                                int32_t coverageFace) {
  if (!Tail) return;
  tOriginalRE& n = *Tail;
  tREDecodedValues& c = cession.Values;
  tTreatyImage treaty;
  const std::string key = RETreatyKey(c);
  const bool found = TY.FindAndReadRecord(key, treaty);
  n.TreatyName = found ? treaty.Name() : std::string("No TY Key ");
  n.Participation = Fit(REReinsurer(c), 2);
  n.RiderNumber = rider.RiderNumber;
  n.CessionLetter = c.TypeLetter1;
  n.TreatyClass = found ? treaty.Byte(527) : 0;
  n.TreatyKey = n.TreatyKeyCopy = key;
  n.Status = c.Status;
  n.PlanCode = Fit(rider.PlanCode, 10);
  // A cession whose ceded amount cannot be given is stored as 0.
  n.Ceded = CededAmount(c, coverageFace).value_or(0);
  n.PriorCeded = REPriorCeded(c);
  // GetPriorCeded sets this once it has handed out the node's amount during its walk, so that walk
  // does not give it twice.
  n.Taken = 0;
  const char treatyLetter = found ? static_cast<char>(treaty.Byte(525)) : ' ';
  // Cleared when a node before Tail has the same reinsurer and treaty name and its cession letter
  // equals this treaty's letter (byte 525, blank when the treaty is not found). Nodes behind Tail
  // do not count.
  n.FirstOfItsKind = 1;
  for (const tOriginalRE* m = p.OriginalREList; m && m != Tail; m = m->Next)
    if (m->Participation == Fit(REReinsurer(c), 2) && m->TreatyName == n.TreatyName && m->CessionLetter == treatyLetter)
      n.FirstOfItsKind = 0;
}

// Removes the nodes of one rider, or the whole list when rider is null. Walking by the address of
// the link lets the head be unlinked like any other node.
void tOriginalREClass::DisposePointers(tPolicyInHand& p, const tRiderRecord* rider) {
  tOriginalRE** link = &p.OriginalREList;
  while (*link) {
    tOriginalRE* n = *link;
    if (!rider || n->RiderNumber == rider->RiderNumber) {
      *link = n->Next;
      delete n;
    } else {
      link = &n->Next;
    }
  }
  // Tail may have pointed at a deleted node, so it is set again to the last one left, or null.
  Tail = p.OriginalREList;
  while (Tail && Tail->Next) Tail = Tail->Next;
}

void tOriginalREClass::Clear(tPolicyInHand& p) {
  for (tRiderRecord* r = p.BasePolicy; r; r = r->Next) DisposePointers(p, r);
  DisposePointers(p, nullptr);
  p.OriginalREList = nullptr;
  Tail = nullptr;
}

// Runs only while the base policy is the rider in hand; for other riders the list stays untouched.
void tOriginalREClass::BuildFromInforce(tPolicyInHand& p) {
  if (p.Rider != p.BasePolicy) return;
  Clear(p);
  CreateTop(p);
  // The loop loads each cession into the working record, so its key is kept for the case that no
  // current cession exists to reload.
  const std::string savedKey = RE.Working.KeyText;
  tPORecord* po = PO.Head;
  bool filled = false;
  for (tRINode* ri = po ? po->Coverages : nullptr; ri; ri = ri->Next) {
    tRiderRecord* rider = RiderByNumber(p, ri->Values.Key.RiderNumber);
    if (!rider) continue;
    // The node from CreateTop takes the first cession; a further one is made here only after
    // something has been filled.
    if (filled) CreateNext(p);
    for (tRENode* c = ri->Cessions; c; c = c->Next) {
      RE.LoadRecord(c);
      FillNode(p, *rider, *c, RIFace(ri->Values));
      filled = true;
      if (c->Next) CreateNext(p);
    }
  }
  if (Tail) Tail->Next = nullptr;
  if (!RE.Current && po && po->Coverages && po->Coverages->Cessions) RE.Current = po->Coverages->Cessions;
  // An unfilled first node means no cession was found, so the list is emptied rather than left
  // with a blank entry.
  if (!p.OriginalREList || p.OriginalREList->Participation.empty()) {
    DisposePointers(p, nullptr);
    p.OriginalREList = nullptr;
    Tail = nullptr;
  }
  // Puts the working record back on the current cession after the loop moved it.
  if (RE.Current) RE.LoadRecord(RE.Current);
  else RE.Working.KeyText = savedKey;
}

// Drops the rider's nodes, then adds nodes for every coverage that has no filled one, so other
// riders can gain nodes too. Coverages are matched by plan code here, by rider number in
// BuildFromInforce.
void tOriginalREClass::RebuildRider(tPolicyInHand& p, const tRiderRecord& rider) {
  DisposePointers(p, &rider);
  tPORecord* po = PO.Current ? PO.Current : PO.Head;
  for (tRINode* ri = po ? po->Coverages : nullptr; ri; ri = ri->Next) {
    tRiderRecord* r = RiderByPlan(p, RIPlanCode(ri->Values));
    if (!r) continue;
    // A coverage whose nodes are still in the list keeps them as they are.
    if (HasNodeOf(p, r->RiderNumber)) continue;
    for (tRENode* c = ri->Cessions; c; c = c->Next) {
      // BuildFromInforce has no such filter, so a rebuilt rider can have fewer nodes than the
      // first build gave it.
      if (StatusCheck.IsStatus90to99OrProcessed(c->Values.Status)) continue;
      if (p.OriginalREList) {
        Tail = p.OriginalREList;
        while (Tail->Next) Tail = Tail->Next;
        CreateNext(p);
      } else {
        CreateTop(p);
      }
      if (Tail) Tail->Next = nullptr;
      FillNode(p, *r, *c, RIFace(ri->Values));
    }
  }
}

// On a match Tail is left on the node for the caller to work on; on a miss it does not move. With
// rider and reinsurer equal, either the key or the treaty name is enough.
bool tOriginalREClass::FindRE(const tPolicyInHand& p, const tREDecodedValues& cession) {
  const uint8_t rider = p.Rider ? p.Rider->RiderNumber : 0;
  tTreatyImage treaty;
  const std::string name = TY.FindAndReadRecord(RETreatyKey(cession), treaty) ? treaty.Name() : "No TY Key ";
  for (tOriginalRE* n = p.OriginalREList; n; n = n->Next)
    if (n->RiderNumber == rider && n->Participation == Fit(cession.CedingCompanyCode, 2) &&
        (n->TreatyKey == RETreatyKey(cession) || n->TreatyName == name)) {
      Tail = n;
      return true;
    }
  return false;
}

// First walks the current coverage's cessions and the list side by side; if they do not pair off
// completely, sums the matching nodes instead. Also moves Tail to the head.
int32_t tOriginalREClass::GetPriorCeded(const tPolicyInHand& p, const tSelectionState& s, uint8_t riderNumber,
                                        int32_t fallback) {
  int32_t result = fallback;
  Tail = p.OriginalREList;
  tREDecodedValues& working = RE.Working.Values;
  tTreatyImage treaty;
  const bool found = FindOriginalTreaty(s, working, treaty);
  const bool placeholder = RETreatyKey(working).compare(0, kNoTreatyKey.size(), kNoTreatyKey) == 0;
  // An unknown treaty gives 0, not the fallback, unless the key is the no-treaty placeholder.
  if (!found && !placeholder) return 0;
  const std::string reinsurer = treaty.Text(typos::kReinsurer, 2);
  const std::string name = found ? treaty.Name() : std::string("No TY Key ");
  tRINode* coverage = RI.Current;
  const std::string plan = coverage ? Fit(RIPlanCode(coverage->Values), 10) : std::string(10, ' ');
  tRENode* c = coverage ? coverage->Cessions : nullptr;
  tOriginalRE* n = p.OriginalREList;
  for (; c && n; c = c->Next, n = n->Next) {
    tTreatyImage own;
    std::string cessionName = "";
    if (FindOriginalTreaty(s, c->Values, own)) cessionName = own.Name();
    else cessionName = "No TY Key ";
    const bool agree = ((Fit(REReinsurer(c->Values), 2) == n->Participation && cessionName == n->TreatyName) ||
                        RETreatyKey(c->Values) == n->TreatyKey) &&
                       c->Values.Key.RiderNumber == n->RiderNumber && plan == n->PlanCode;
    if (!agree) break;
    if (c == RE.Current && !n->Taken) {
      result = n->PriorCeded;
      n->Taken = 1;
    }
  }
  // The pairing holds when the nodes run out and the next cession, if there is one, is new. With
  // nodes for A and B and cessions A, B and new C, a current B gets its node's amount, while a
  // current C gets the fallback.
  const bool complete = !n && (!c || c->New);
  if (complete && (found || placeholder)) return result;
  int64_t sum = 0;
  bool any = false;
  // Bit 13 of the mask, counted from 0, lifts the comparison of cession letters in the key match.
  const bool typeChange = (ChangeMask >> 13) & 1;
  for (const tOriginalRE* m = p.OriginalREList; m; m = m->Next) {
    if (m->PlanCode != plan) continue;
    // The name match does not look at the rider number; the key match below does.
    const bool byName = m->Participation == reinsurer && m->TreatyName == name;
    const bool byKey = m->TreatyKey == RETreatyKey(working) && m->Participation == Fit(REReinsurer(working), 2) &&
                       m->TreatyClass == treaty.Byte(527) &&
                       (typeChange || m->CessionLetter == static_cast<char>(treaty.Byte(525))) &&
                       m->RiderNumber == riderNumber;
    if (byName || byKey) {
      sum += m->PriorCeded;
      any = true;
    }
  }
  // No matching node gives 0 here, not the fallback.
  return any ? static_cast<int32_t>(sum) : 0;
}

// Refreshes only the two amounts of existing nodes; a cession without a node is passed over.
void RecomputeOriginalRE(const tPolicyInHand& p) {
  tPORecord* po = PO.Head;
  for (tRINode* ri = po ? po->Coverages : nullptr; ri; ri = ri->Next)
    for (tRENode* c = ri->Cessions; c; c = c->Next) {
      tTreatyImage treaty;
      const std::string name = TY.FindAndReadRecord(RETreatyKey(c->Values), treaty) ? treaty.Name() : "No TY Key ";
      for (tOriginalRE* n = p.OriginalREList; n; n = n->Next)
        if (n->RiderNumber == ri->Values.Key.RiderNumber && n->Participation == Fit(REReinsurer(c->Values), 2) &&
            n->TreatyName == name) {
          n->Ceded = CededAmount(c->Values, RIFace(ri->Values)).value_or(0);
          n->PriorCeded = REPriorCeded(c->Values);
          break;
        }
    }
}

bool FindOriginalTreaty(const tSelectionState& s, const tREDecodedValues& cession, tTreatyImage& treaty) {
  // FindTreaty returns true when the treaty is missing, hence the negated result. The image is
  // copied in both cases.
  const bool missing = FindTreaty(s, RETreatyKey(cession), 0, false);
  treaty = TY.Image;
  // The treaty's letter gives way to the cession's unless it is 'F': 'A' with a cession 'C'
  // becomes 'C', 'F' stays 'F'.
  if (treaty.Byte(525) != 'F') treaty.Bytes[525] = static_cast<uint8_t>(cession.TypeLetter1);
  return !missing;
}

void SetREStatuses(const tSelectionState& s, const tStatusRecord& status, tRINode& coverage) {
  tPORecord* po = PO.Current ? PO.Current : PO.Head;
  const std::string kept = Fit(s.SelectionExtract.ReinsurerCode, 2);
  for (tRENode* c = coverage.Cessions; c; c = c->Next) {
    tREDecodedValues& v = c->Values;
    // A cession of the extract's reinsurer keeps its status when the new one is no recapture and
    // does not change whether it is in force.
    const bool skip = !StatusCheck.IsRecaptureStatus(status) &&
                      StatusCheck.IsInforceStatus(status) == StatusCheck.IsInforceStatus(v.Status) &&
                      Fit(REReinsurer(v), 2) == kept;
    if (skip) continue;
    if (StatusCheck.IsRecaptureKindStatus(v.Status)) continue;
    v.Status = status;
    // A recapture status on the policy wins over the given status, except for cessions of the
    // ceding code.
    if (po && StatusCheck.IsRecaptureStatus(po->Values.Status) && Fit(REReinsurer(v), 2) != CedingCode())
      v.Status = po->Values.Status;
    c->Changed = 1;
  }
}

// Does not write the policy record's own status, which SetREStatuses reads, so a recapture there
// has to be set before the call.
void SetRIREStatus(const tSelectionState& s, const tStatusRecord& status) {
  if (StatusCheck.IsJointDeathStatus(status)) return;
  tPORecord* po = PO.Current ? PO.Current : PO.Head;
  for (tRINode* ri = po ? po->Coverages : nullptr; ri; ri = ri->Next) {
    SetREStatuses(s, status, *ri);
    ri->Values.Status = status;
    ri->Changed = 1;
  }
}

// Rider 0 always counts as set; rider n reads bit n-1. Word 5 holds for riders 1 and 3 but not 2.
bool RiderBitSet(uint8_t riderNumber, uint16_t word) {
  if (riderNumber == 0) return true;
  if (riderNumber > 16) return false;  // the word has 16 bits
  return (word >> (riderNumber - 1)) & 1u;
}

// PO.Current is turned to the walked policy for the encoding only, and both current pointers are
// put back so the caller's position survives.
void SaveIteratorRI() {
  tPORecord* saved = PO.Current;
  tRINode* savedCoverage = RI.Current;
  if (PO.Walk) PO.Current = PO.Walk;
  RI.EncodeRecord();
  PO.Current = saved;
  RI.Current = savedCoverage;
}

// One line per node in list order; Taken, Status and PlanCode are not part of the text.
std::string OriginalREText(const tPolicyInHand& p) {
  std::string text;
  for (const tOriginalRE* n = p.OriginalREList; n; n = n->Next) {
    text += std::to_string(n->RiderNumber) + ":" + n->Participation + ":" + n->TreatyName + ":" + n->TreatyKey + ":" +
            std::to_string(n->Ceded) + ":" + std::to_string(n->PriorCeded) + ":" +
            std::to_string(n->FirstOfItsKind) + "\n";
  }
  return text;
}
