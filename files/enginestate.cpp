// The error object's view of a coverage of the policy in hand.
#include "files/enginestate.h"

tMessageRecord MessageRecordOf(const tRiderRecord* rider) {
  tMessageRecord r;
  if (!rider) return r;
  r.Key = rider->PlanCode.substr(0, 10);
  r.Code = rider->TrailerCode;
  r.Flag = 1;
  return r;
}
