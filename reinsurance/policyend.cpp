// The end of a policy and the extract of a renewal-only policy.
#include "reinsurance/policyend.h"

#include <string>

#include "core/textutil.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"

namespace {

// Stamps and marks the records a policy used, frees its lists, and rebuilds extract values from
// the in-force records for a renewal without an extract. The rebuild reads the PO, RI and RE
// working records, so these must already hold the policy's values. Amounts in cents go into
// unsigned 16-bit extract fields; a negative amount or one above 65,535 throws here, where a plain
// cast would wrap.
uint16_t Hundredths(int64_t cents, const char* what) {
  if (cents < 0 || cents >= 65536)
    throw tEngineRangeError(std::string(what) + " " + std::to_string(cents) + " does not fit the extract");
  return static_cast<uint16_t>(cents);
}

}  // namespace

void StampLastProcessed(tPORecord& node, int32_t month, int32_t year) {
  if (month < 1 || month > 12 || year < 0 || year > 255)
    throw tEngineRangeError("Last processed " + std::to_string(month) + "/" + std::to_string(year) +
                            " does not fit the policy record");
  // Month and year share one 16-bit word, with the year in the upper byte. Month 7 and year 124
  // over an old low byte of 0x35 give 0x7C37: 0x7C is 124, the 3 is kept and the 7 is the month.
  // The range check above keeps either value from spilling into its neighbour's bits.
  auto word = static_cast<uint16_t>(node.Values.Number35);
  const auto low = static_cast<uint16_t>((word & 0x00F0u) | static_cast<uint16_t>(month));
  word = static_cast<uint16_t>((static_cast<uint16_t>(year) << 8) | low);
  node.Values.Number35 = static_cast<int16_t>(word);
  node.Changed = 1;
}

void MarkUsedRecords(const tPolicyInHand& p, tPricingState& pricing, tRnsClass& rns, tRiderRecord* coverage,
                     bool transactionWritten) {
  if (!coverage) return;
  if (rns.Used) {
    const std::string key = (p.PolicySortKey + coverage->TrailerCode).substr(0, 29);
    // A failed write ends the whole step, so the trailers are left unmarked as well.
    if (!rns.MarkPolicyRecords(key)) return;  // reported by the reader at level 4
  }
  if (transactionWritten)
    pricing.Trailer.MarkPolicyTrailers(pricing.TrailerLine, PolicyKey, p.PolicyKeyParts, coverage->TrailerCode);
}

void ReleaseLists(tPolicyInHand& p, tAllocationState& a) {
  a.OriginalRE.Clear(p);
  DisposeReinsurerList(p, a, p.RP0);
  DisposeReinsurerList(p, a, p.FutureRP0);
}

void XtrFromInforce(const tEngineRun& run, tPolicyInHand& p, tRunInputs& inputs) {
  // The policy number and key parts are copied out first, because the assignment of an empty value
  // set below wipes them along with the rest.
  const std::string number = Xtr.V.PolicyKey;
  const tKeySuffix parts = Xtr.V.KeyParts;
  SetPolicyKeys(run, p);
  Xtr.V = tXtrCalculatedType{};
  Xtr.V.PolicyKey = number;
  Xtr.V.KeyParts = parts;
  Xtr.V.ExtendedKey = (number + parts.Form3).substr(0, 28);

  tPODecodedValues& po = PO.Working.Values;
  tRIDecodedValues& ri = RI.Working.Values;
  tREDecodedValues& re = RE.Working.Values;
  Xtr.V.PL = PadRight(RIPlanCode(ri), 10).substr(0, 10);
  // A negative rating is raised to 0 before the cast; -1 would otherwise become 65,535.
  Xtr.V.TableRating = static_cast<uint16_t>(std::max<int16_t>(0, RIRatingFactor(ri)));
  Xtr.V.FlatExtra1Years = RIFlatExtra1Code(ri);
  Xtr.V.FlatExtra1Rate = Hundredths(RIFlatExtra1Cents(ri), "Flat extra 1");
  Xtr.V.FlatExtra2Years = RIFlatExtra2Code(ri);
  Xtr.V.FlatExtra2Rate = Hundredths(RIFlatExtra2Cents(ri), "Flat extra 2");
  Xtr.V.FaceAmount = RIFace(ri);
  Xtr.V.IssueAge = POIssueAge(po);
  Xtr.V.CL = po.ClassLetter;
  std::copy(po.Status.begin(), po.Status.end(), Xtr.V.StatusRecord.begin());
  inputs.XtrEngine.ActionCodeFlag = false;
  if (p.StartPolicyKey != PolicyKey) N7TX.X2.V.FirstRecordFlag = 0;
  Xtr.V.InsuredName.FirstName = po.Name.FirstName;
  Xtr.V.InsuredName.MiddleName = po.Name.MiddleName;
  Xtr.V.InsuredName.LastName = po.Name.LastName;
  Xtr.V.InsuredName.NameSuffix = po.Name.NameSuffix;
  Xtr.V.InsuredName.FullName = po.FullName;
  Xtr.V.COV = RICoverageID(ri);
  const char mode = POModeLetter(po);
  // A blank mode letter becomes an empty string, not a string of one blank.
  Xtr.V.PremiumMode = mode == ' ' ? std::string() : std::string(1, mode);
  Xtr.V.TYP = RECessionType(re);
  Xtr.V.SEX = po.SexCode;
  Xtr.V.POxxxxD = POPolicyDate(po);
  Xtr.V.Birthdate = POBirthDate(po);
  Xtr.ReadIssueAge = Xtr.V.IssueAge;
}
