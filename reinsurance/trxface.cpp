// The transaction face of a coverage and the override amounts its trailer
// supplies for the policy year: the trailer search, the override flags of
// the RI record against what the trailer found, the report of in-force
// overrides without trailer values, and the rescaling of cessions that
// together exceed the direct face.
#include <algorithm>
#include <array>

#include "core/errorobject.h"
#include "core/picture.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/txlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/originalre.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/trailerlookup.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"

using namespace txlayout::literals;

namespace {

// The override kinds: trailer letter, RI override flag number, the text of
// the missing-values list, in the order the list is built.
struct tOverrideKind {
  char Letter;
  // Index into an RI record's Codes, where 1 means the override is in force. The numbers don't
  // follow the table's order.
  size_t Flag;
  const char* Missing;
};
// The row order fixes the order of names in message 501: with A and P missing, the text is
// "AAR;Premium;".
constexpr std::array<tOverrideKind, 8> kKinds{{{'A', 1, "AAR;"},
                                               {'C', 3, "CV;"},
                                               {'P', 9, "Premium;"},
                                               {'E', 5, "ExtraPremium;"},
                                               {'Q', 2, "Allowance;"},
                                               {'F', 4, "Extra Allowance;"},
                                               {'N', 6, "Miscellaneous Allowance;"},
                                               {'M', 7, "Miscellaneous Premium;"}}};


bool Found(const tPricingState& pricing, char letter) { return pricing.Trailer.Found[TrailerFoundIndex(letter)] != 0; }
void ClearFound(tPricingState& pricing, char letter) { pricing.Trailer.Found[TrailerFoundIndex(letter)] = 0; }
// The in-force coverage (the RI node in the list) and the working record.
tRIDecodedValues& Inforce() { return RI.Current ? RI.Current->Values : RI.Working.Values; }
tRIDecodedValues& Working() { return RI.Working.Values; }
// Asks the in-force record, not the trailer: true when the RI flag of this kind is exactly 1. A
// letter outside kKinds gives false.
bool Carries(char letter) {
  for (const tOverrideKind& k : kKinds)
    if (k.Letter == letter) return Inforce().Codes[k.Flag] == 1;
  return false;
}
// An unknown letter gives 0, which is still a valid-looking index into Codes, so pass only letters
// listed in kKinds.
size_t FlagOf(char letter) {
  for (const tOverrideKind& k : kKinds)
    if (k.Letter == letter) return k.Flag;
  return 0;
}
// The duration used for the trailer search and in messages: policy year 8 with YearsAdjust 5 gives
// 3. ComputeYearsAdjust must have run for this transaction first.
int TrailerDuration(const tPolicyInHand& p, const tTransactionState& t) {
  return static_cast<int>(p.CurrentTrx.PolicyYear) - t.YearsAdjust;
}
// A negative count is raised to 0, so it can't lengthen the trailer duration.
int YearsSinceUW() { return std::max<int>(0, POYearsSinceUW(PO.Working.Values)); }

// Narrower than MissingOverrideKinds: a kind for which XtrCodeIsT holds is not counted here, so it
// can be listed in the message without raising its level.
bool TrailerValueMissing(const tPricingState& pricing) {
  for (const tOverrideKind& k : kKinds)
    if (Inforce().Codes[k.Flag] == 1 && !Found(pricing, k.Letter) && !StatusCheck.XtrCodeIsT(k.Letter)) return true;
  return false;
}

}  // namespace

// Mode 1 applies in every policy year and mode 2 from the second year on; a paid-up status in the
// working RI record rules out both.
bool TrailerModeApplies(const tPolicyInHand& p, const tTransactionState& t) {
  const bool mode = t.TrxFaceOptions.PremiumTrailer || t.TrxFaceOptions.TrailerMode == 1 ||
                    (t.TrxFaceOptions.TrailerMode == 2 && p.CurrentTrx.PolicyYear > 1);
  return mode && !StatusCheck.IsPaidUpStatus(Working().Status);
}

// Gives the years to take off the policy year to reach the trailer's duration. With
// PolicyYearTrailers the base is 0, so trailers are then looked up by policy year itself.
uint8_t ComputeYearsAdjust(const tPolicyInHand& p, const tTransactionState& t, const std::string& code) {
  int years = t.TrxFaceOptions.PolicyYearTrailers ? 0 : YearsSinceUW();
  // A reversal at the paid-to date counts one year more, but only on the policy's anniversary. The
  // remainder by 10000 leaves month and day: 20200315 and 20100315 both give 315.
  if (REPaidTo(RE.Working.Values) == p.ChangeDate && ReversalMode && OverrideValuesUnset() && code != "EX"_code &&
      p.ChangeDate % 10000 == POPolicyDate(PO.Working.Values) % 10000)
    ++years;
  return ByteOrFail(static_cast<int64_t>(years), "the trailer years adjustment");
}

// Needs the finished trailer search and YearsAdjust. An empty result means nothing to report,
// which also covers expired coverages outside a reversal and policy years not beyond the years
// since underwriting.
std::string MissingOverrideKinds(const tPolicyInHand& p, const tTransactionState& t, const tPricingState& pricing) {
  if (StatusCheck.IsExpiredStatus(Working().Status) && !ReversalMode) return "";
  if (p.CurrentTrx.PolicyYear <= YearsSinceUW() || t.YearsAdjust == 1) return "";
  std::string list;
  for (const tOverrideKind& k : kKinds)
    if (Inforce().Codes[k.Flag] == 1 && !Found(pricing, k.Letter)) list += k.Missing;
  return list;
}

// Returns true only when the transaction must be refused. Level 2 is a warning; level 3 refuses
// the transaction except for new business, where the message is still issued.
bool ReportMissingTrailers(tPolicyInHand& p, const tTransactionState& t, const tPricingState& pricing,
                           const std::string& kinds, const std::string& code) {
  const bool lower = StatusCheck.XtrCodeIsRebuild() || StatusCheck.IsRecaptureStatus(PO.Working.Values.Status) ||
                     !TrailerValueMissing(pricing) || (t.TrxFaceOptions.TrailerMode == 2 && TrailerDuration(p, t) == 1) ||
                     OverrideValuesUnset();
  const uint8_t level = lower ? 2 : 3;
  std::string treaties = " <TY=";
  // Lists the treaties of the reinsurer list in even columns: the key is cut at 9 characters, the
  // name cut or padded to 10.
  for (const tRPRecord* rp = p.RP0; rp; rp = rp->Next) {
    std::string name = rp->TreatyName.substr(0, std::min<size_t>(10, rp->TreatyName.size()));
    name.resize(10, ' ');
    treaties += rp->TreatyKey.substr(0, std::min<size_t>(9, rp->TreatyKey.size())) + ":" + name + " ";
  }
  EngineMessage('E', level, 501, 1, p.Rider,
                kinds + " Dur=" + std::to_string(TrailerDuration(p,
                                                 t)) + " listed in the In Force files." + treaties + ">",
                kMessageCounted);
  if (code != "NB"_code && level == 3) {
    // SetTrxFace starts from this flag, so later calls in the same transaction are refused too,
    // until SetCurrentTrx clears it.
    p.MissingTrailerValues = true;
    return true;
  }
  return false;
}

// Works in two passes: the first adds up the cessions outside the ceding list, the second scales
// them down if the sum exceeds the direct face. The rider's amount at risk is then restated from
// the trailer's share to the whole direct face.
void ResetCededToDirectFace(const tPolicyInHand& p) {
  if (!RI.Current || !p.Rider) return;
  const std::string ceding = CompanySetUp.CedingCompanyCode + ";" + CompanySetUp.AdditionalCedingCompanies;
  const int32_t face = RIFace(Working());
  std::vector<tRENode*> outside;
  int64_t ceded = 0;
  for (tRENode* n = RI.Current->Cessions; n; n = n->Next) {
    if (!IsOutsideCedingList(n->Values, ceding)) continue;
    // An amount that can't be determined stops the run with an exception, because a partial sum
    // would give wrong proportions. The second pass can therefore read the same amounts without
    // testing them.
    const std::optional<int32_t> amount = CededAmount(n->Values, face);
    if (!amount) throw tEngineRangeError("the ceded amount of a cession of " + RIPlanCode(Working()));
    ceded += *amount;
    outside.push_back(n);
  }
  // A reversal measures against the recorded RI face and leaves the cessions as they are.
  const int32_t direct = ReversalMode ? face : p.Rider->Face;
  int64_t basis = ceded;
  if (direct < ceded && !ReversalMode) {
    EngineMessage('E', 2, 514, 1, p.Rider,
                  "Dur:" + FormatPictureText("BB", p.CurrentTrx.PolicyYear) + " Ceded to All Reinsurers:" +
                      ThousandsText(ceded) + " Direct Face:" + ThousandsText(direct) + " Resetting RE:",
                  kMessageCounted);
    for (tRENode* n : outside) {
      const int32_t amount = *CededAmount(n->Values, face);
      // Each cession keeps its proportion: 60,000 and 90,000 against a direct face of 100,000
      // become 40,000 and 60,000. The product is formed in double, so it can't overflow 32 bits.
      const int32_t scaled =
          ToInt32(static_cast<double>(amount) * direct / static_cast<double>(ceded), "a rescaled ceded amount");
      // The ratio is restated against the RI face so that it agrees with the new amount; a zero
      // face would divide by zero.
      if (n->Values.RatioSwitch && face != 0)
        n->Values.CededRatio = static_cast<double>(scaled) / face;
      n->Values.CededAmount = scaled;
      n->Changed = 1;
      // The working record is a copy of the current node and would otherwise keep the old amount.
      if (n == RE.Current) RE.Working.Values = n->Values;
    }
    // After rescaling, both formulas below reduce to the direct face.
    basis = p.Rider->AmtAtRisk;
  }
  // With direct 100,000, ceded 80,000 and an amount at risk of 60,000, rule 1 keeps the reserve of
  // 20,000 and gives 80,000. Other rules scale in proportion and give 75,000. Without a treaty the
  // rule is 0, hence proportional.
  const uint8_t rule = p.TreatyInHand ? p.TreatyInHand->Byte(kTYImageRiskMethod) : 0;
  if (basis <= 0)
    p.Rider->AmtAtRisk = 0;
  else if (rule == 1)
    p.Rider->AmtAtRisk =
        ToInt32(static_cast<int64_t>(direct) - (basis - p.Rider->AmtAtRisk), "the transaction face");
  else
    p.Rider->AmtAtRisk = ToInt32(
        static_cast<double>(direct) / static_cast<double>(basis) * p.Rider->AmtAtRisk, "the transaction face");
}

// Splits one premium override into a standard part and an extra part for a rider rated above 1000,
// the standard class. It does nothing for the base policy or when the trailer gave an extra
// premium of its own.
void SplitPremiumOverrideByClass(const tPolicyInHand& p, const tTransactionState& t, tRiderRecord& rider) {
  tTrailerAmount& premium = rider.TrailerAmounts[TrailerAmountIndex('P')];
  tTrailerAmount& extra = rider.TrailerAmounts[TrailerAmountIndex('E')];
  const int16_t rating = RIRatingFactor(Working());
  if (&rider == p.BasePolicy || !t.TrxFaceOptions.SplitSubstandard || !RPFlagForCode(premium) ||
      RPFlagForCode(extra) || rating <= 1000)
    return;
  // The extra is computed from the already reduced premium, so the order matters: 300 at rating
  // 1500 becomes 200, and the extra is 500 * 200 / 1000 = 100. The two add up to the original
  // amount.
  premium.Amount = Divide(premium.Amount, rating / 1000.0, "the rider's premium by its class");
  extra.Amount = (rating - 1000) * premium.Amount / 1000.0;
}

// Returns true when the transaction must not be written. On the way it settles the rider's amount
// at risk, the extract's cash value, the trailer amounts and the override flags, so callers run it
// before they compute ceded amounts.
bool SetTrxFace(tPolicyInHand& p, tTransactionState& t, tAllocationState& alloc, tPricingState& pricing,
                const tRunInputs& inputs, const std::string& code, bool /*first*/, int32_t date) {
  bool refused = p.MissingTrailerValues;
  if (StatusCheck.IsTerminationStatus(CurrentExtractValues().Status) || !p.Rider) return refused;
  tRiderRecord& rider = *p.Rider;
  // Overrides and found marks belong to one call; leftovers from an earlier coverage would pass
  // for trailer values of this one.
  ResetRiderOverrides(rider);
  t.YearsAdjust = ComputeYearsAdjust(p, t, code);
  pricing.Trailer.Found.fill(0);
  // The trailer search.
  const bool skip = p.CurrentTrx.PolicyYear < YearsSinceUW();
  if (!skip && p.PolicyState.Reinstatement && OverrideValuesUnset()) {
    // A reinstatement without override values takes its flags from the in-force coverage and makes
    // no trailer search.
    Working().Codes = Inforce().Codes;
  } else if (!skip) {
    // The lookup block is filled with the present values first. Afterwards only the values whose
    // kind is marked as found are taken back.
    pricing.TrailerLookup.D = TrailerDuration(p, t);
    pricing.TrailerLookup.PolicyYear = p.CurrentTrx.PolicyYear;
    pricing.TrailerLookup.AAR = rider.AmtAtRisk;
    pricing.TrailerLookup.CashValue = t.TrxExtract.CashValue;
    pricing.TrailerLookup.Coverage = &rider;
    FindPolicy(p, pricing, inputs, PolicyKey, rider.KeyParts, rider.TrailerCode, pricing.TrailerLookup);
    if (Found(pricing, 'A')) rider.AmtAtRisk = pricing.TrailerLookup.AAR;
    if (Found(pricing, 'C')) t.TrxExtract.CashValue = pricing.TrailerLookup.CashValue;
  }
  // During a reversal only the kinds the in-force coverage carries count.
  if (ReversalMode) {
    for (const tOverrideKind& k : kKinds) {
      if (Carries(k.Letter) || !Found(pricing, k.Letter) || k.Letter == 'C') continue;
      if (k.Letter == 'A') {
        RIAmountAtRisk(Working()) = rider.AmtAtRisk;
      } else {
        tTrailerAmount& a = rider.TrailerAmounts[TrailerAmountIndex(k.Letter)];
        a.Amount = 0;
        a.Flag1 = 0;
      }
      ClearFound(pricing, k.Letter);
    }
    if (!Carries('A') && Found(pricing, 'A')) {
      rider.AmtAtRisk = RIAmountAtRisk(Working());
      ClearFound(pricing, 'A');
    }
  }
  // Amounts at risk extended beyond the trailer.
  const int32_t yearEnd = POPolicyDate(PO.Working.Values) + 10000 * p.CurrentTrx.PolicyYear;
  if (pricing.TrailerExtensions[TrailerExtensionIndex('A')].Extend && yearEnd > CompanySetUp.InitialDate &&
      !OverrideValuesUnset()) {
    const uint8_t level = StatusCheck.IsRecaptureStatus(PO.Working.Values.Status) ? 2 : 3;
    EngineMessage('E', level, 502, 1, nullptr, "Dur:" + std::to_string(TrailerDuration(p, t)), kMessageCounted);
    if (p.PolicyErrorLevel > 2) return true;
  }
  // A standard extract ends an extra-premium override.
  if (Carries('E') && !ReversalMode && t.TrxExtract.SubstandardClass == 1000) {
    Inforce().Codes[FlagOf('E')] = 1;
    if (RI.Current) RI.Current->Changed = 1;
    RI.LoadCurrent();
  }
  if (ReversalMode) {
    if (!Found(pricing, 'E')) Inforce().Codes[FlagOf('E')] = 0;
    if (Inforce().Codes[FlagOf('E')] != 1 && Found(pricing, 'E')) {
      ClearFound(pricing, 'E');
      rider.TrailerAmounts[TrailerAmountIndex('E')].Amount = -1.0;
    }
  }
  // Runs after the reversal steps above, since these change both the found marks and the in-force
  // flags it compares.
  const std::string missing = MissingOverrideKinds(p, t, pricing);
  if (!missing.empty() && ReportMissingTrailers(p, t, pricing, missing, code)) refused = true;
  // Only a trailer amount at risk calls for this, and it must come before the transaction face is
  // taken from rider.AmtAtRisk below.
  if (t.TrxFaceOptions.ResetCessions && Found(pricing, 'A')) ResetCededToDirectFace(p);
  if (t.TrxFaceOptions.ExtractPremiums && Found(pricing, 'P') && t.TrxExtract.HasPremiumField)
    std::fill(t.TrxExtract.PremiumField.begin(), t.TrxExtract.PremiumField.end(), '0');
  // The flags go into the working record; kinds that were not found keep the value they had there.
  for (const tOverrideKind& k : kKinds)
    if (Found(pricing, k.Letter)) Working().Codes[k.Flag] = 1;
  if (!Found(pricing, 'A') && StatusCheck.XtrCodeIsT('A')) Working().Codes[FlagOf('A')] = 0;
  if (p.TrxAdjustment != 0) {
    if (code == "NB"_code) p.TrxAdjustment = 0;
    p.TrxSwitches[0] = 1;
  }
  // The transaction face.
  if (Found(pricing, 'C')) {
    // A trailer cash value takes precedence over a trailer amount at risk, because this overwrites
    // it: face 100,000 less cash value 12,000 gives 88,000.
    rider.AmtAtRisk = ToInt32(static_cast<int64_t>(rider.Face) - t.TrxExtract.CashValue, "the transaction face");
  } else if (&rider == p.BasePolicy) {
    // Without a trailer cash value the sum is turned round for the base policy: face less amount
    // at risk. The RI record supplies both figures if RIFaces is on and the face change is not
    // earlier than the transaction date.
    const bool fromRI = t.TrxFaceOptions.RIFaces && t.FaceChangeDate >= date;
    const int64_t value = fromRI ? static_cast<int64_t>(RIFace(Working())) - RIAmountAtRisk(Working())
                                 : static_cast<int64_t>(rider.Face) - rider.AmtAtRisk;
    t.TrxExtract.CashValue = Int32OrFail(value, "the extract's cash value");
  }
  // Taken only here, after the last change to the amount at risk in this method.
  alloc.RiskInputs.TrailerAmountAtRisk = rider.AmtAtRisk;
  SplitPremiumOverrideByClass(p, t, rider);
  tTrailerAmount& premium = rider.TrailerAmounts[TrailerAmountIndex('P')];
  // Later coverages of the same sequence take the premium override.
  SaveIteratorRI();
  if (&rider != p.BasePolicy && RPFlagForCode(premium) && RI.Current) {
    const char sequence = RITrailerCode(RI.Current->Values);
    // Walks with a pointer of its own, so RI.Current stays on the coverage in hand. The nearest
    // later node with the same trailer code is marked, and the walk stops there.
    for (tRINode* n = RI.Current->Next; n; n = n->Next)
      if (RITrailerCode(n->Values) == sequence) {
        n->Values.Codes[FlagOf('P')] = 1;
        n->Changed = 1;
        break;
      }
  }
  return refused;
}
