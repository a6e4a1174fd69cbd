// The error object's view of a coverage of the policy in hand, and the
// recapture list the policy owns.
#include "files/enginestate.h"

#include "files/policydates.h"

// The recapture nodes of a policy a stopped run left go with the policy,
// so that the next run starts its list empty.
tPolicyInHand::~tPolicyInHand() {
  for (tRCNode* n = RC_Top; n;) {
    tRCNode* next = n->Next;
    delete n;
    n = next;
  }
}

tMessageRecord MessageRecordOf(const tRiderRecord* rider) {
  tMessageRecord r;
  if (!rider) return r;
  r.Key = rider->PlanCode.substr(0, 10);
  r.Code = rider->TrailerCode;
  r.Flag = 1;
  return r;
}
