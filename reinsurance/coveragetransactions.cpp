// The coverage and cession steps of a transaction (not yet part of this
// engine: each routine ends the run naming itself).
#include "reinsurance/coveragetransactions.h"

#include "reinsurance/enginemath.h"

void WriteRider(int, tRiderRecord*, const std::string&, const std::string&, bool, int32_t) {
  MissingRoutine("WriteRider");
}
void RestructureRE() { MissingRoutine("RestructureRE"); }
bool RatingsChanged() { MissingRoutine("RatingsChanged"); }
bool UpdateRIRatings(tRINode&, tRiderRecord*) { MissingRoutine("UpdateRIRatings"); }
bool SetTrxFace(const std::string&, bool, int32_t) { MissingRoutine("SetTrxFace"); }
void ResetCededToDirectFace() { MissingRoutine("ResetCededToDirectFace"); }
bool TrailerModeApplies() { MissingRoutine("TrailerModeApplies"); }
void WriteRiderReinsurance(int, tRiderRecord*, const std::string&, const std::string&, bool, int32_t) {
  MissingRoutine("WriteRiderReinsurance");
}
bool InFutureRPList() { MissingRoutine("InFutureRPList"); }
bool OtherCessionForCode(const std::string&) { MissingRoutine("OtherCessionForCode"); }
