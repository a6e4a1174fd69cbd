/*
 * Looks up the scheduled values of one coverage and spreads them over the pricing state, the
 * coverage and its reinsurers. FindPolicy drives it: it builds the key, finds the first line and
 * passes the lines of that key to CheckValues, which takes the value for the duration and stores
 * it by type letter. Values that are missing or to be carried on go through the SetTrailerValue
 * and CheckForExtension pairs, integer or real. At the end ApplyTrailerToReinsurers copies the
 * coverage's amounts to other reinsurers. The helpers share pricing.TrailerLookup and
 * pricing.TrailerLine, so both must describe the same line while they run.
 */
#include "reinsurance/trailerlookup.h"

#include <cstdio>

#include "core/messages.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/status.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include <cstdio>

namespace {

// The six reinsurer-capable schedules in the order of the lookup's
// reinsurer flags, with the label of message 504.
struct tReinsurerSchedule {
  char Type;
  // Null when the label has to be built from the type name at run time.
  const char* Label;
};
constexpr tReinsurerSchedule kReinsurerSchedules[6] = {
    {'Q', "(Allowance)"},
    {'P', "(Premium)"},
    {'F', " (Extra Allowance)"},
    {'E', nullptr},  // " (" + the type name + ")"
    {'N', " (Miscellaneous Allowance)"},
    {'M', " (Miscellaneous Premium)"},
};

// Returns 6, one past the flags, for a type without a reinsurer schedule such as 'A' or 'C';
// callers test for it before indexing.
size_t ReinsurerFlagIndex(char type) {
  for (size_t i = 0; i < 6; ++i)
    if (kReinsurerSchedules[i].Type == type) return i;
  return 6;
}

std::string Two(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%2d", n);
  return text;
}

// An unknown type gets a shared state that is emptied at each such call, so callers need no null
// test and nothing is carried over from an earlier line.
tTrailerExtensionState& StateOf(tPricingState& pricing, char type) {
  const size_t index = TrailerExtensionIndex(type);
  if (index >= 8) {
    pricing.NoExtension = {};
    return pricing.NoExtension;
  }
  return pricing.TrailerExtensions[index];
}

// ReadNextTrailer also turns a blank code into '0', so riders and lines can be compared directly.
char CodeOf(const tRiderRecord* rider) { return rider->TrailerCode == ' ' ? '0' : rider->TrailerCode; }

// A value of 12345 becomes 12.345 with digit '3'. A blank or any other character counts as two
// decimals and gives 123.45.
double DecimalsDivisor(char digit) {
  switch (digit) {
    case '0': return 1;
    case '1': return 10;
    case '2': return 100;
    case '3': return 1000;
    case '4': return 10000;
    case '5': return 100000;
    default: return 100;
  }
}

// The coverage record's amount of a type (the lookup's coverage).
tTrailerAmount* CoverageAmount(const tPricingState& pricing, char type) {
  // Types 'A' and 'C' have no amount slot and give null, as does a lookup whose coverage is not
  // yet set.
  const size_t index = TrailerAmountIndex(type);
  if (!pricing.TrailerLookup.Coverage || index >= 6) return nullptr;
  return &pricing.TrailerLookup.Coverage->TrailerAmounts[index];
}

// Fills the coverage's amount from the current value (and, with
// `reinsurers`, the RP entry the line names).
void FillAmount(tPolicyInHand& inHand, const tPricingState& pricing, tTrailerAmount& amount, tTrailerLookup& lookup,
                bool reinsurers) {
  const tTrailerFieldMap& line = pricing.TrailerLine;
  const char type = line.TypeLetter();
  // The short layout has no decimals digit, so there the amount keeps the Kind it already had, and
  // the division below uses that.
  if (!line.ShortLayout) amount.Kind = static_cast<char>(static_cast<uint8_t>(line.At(line.Decimals)) & 0x7F);
  amount.TypeLetter = type;
  const uint8_t applies = StatusCheck.XtrCodeIsT(type) ? 0 : 1;
  amount.Flag2 = applies;
  amount.Last = TrailerRecordUsed(pricing.TrailerLine) ? 1 : 0;
  amount.Amount = lookup.Value / DecimalsDivisor(amount.Kind);
  const std::string reinsurer = line.ReinsurerCode();
  const char kind = line.ValueKind();
  // Only lines that name a reinsurer and have value kind 'A' or 'P' go on to the reinsurer's
  // entry; for the others the coverage's amount is all that is filled.
  if (!reinsurers || reinsurer == "  " || (kind != 'A' && kind != 'P')) return;
  tRiderRecord* saved = inHand.Rider;
  // FindRPRecord is given no coverage, so the lookup's coverage is put in hand for the call and
  // the former rider is restored right after it.
  inHand.Rider = lookup.Coverage;
  const bool inList = FindRPRecord(reinsurer);
  inHand.Rider = saved;
  const size_t index = TrailerAmountIndex(type);
  if (inList && index < 6) {
    // The reinsurer's own amount: the value in hundredths.
    tTrailerAmount& own = inHand.RPCursor->TrailerAmounts[index];
    own.Amount = lookup.Value / 100.0;
    own.Kind = amount.Kind;
    own.TypeLetter = type;
    own.Flag1 = 1;
    own.Flag2 = applies;
    own.Last = amount.Last;
    const size_t flag = ReinsurerFlagIndex(type);
    // Tells ApplyTrailerToReinsurers that this schedule has a reinsurer of its own, so the
    // remaining entries need the coverage's amount.
    if (flag < 6) lookup.ReinsurerFlags[flag] = 1;
    amount.Flag1 = 1;
    // Slot 0 holds the percentage for durations up to 1 and slot 1 the one for later durations; a
    // rounded percent of 85 is stored as 0.85.
    if (type == 'P') inHand.RPCursor->PremiumPercentages[lookup.D <= 1 ? 0 : 1] = lookup.RoundedPercent / 100.0;
  } else if (!inList && lookup.Value != 0 && inHand.RP0) {
    std::string text = reinsurer + " Dur:" + std::to_string(lookup.D) +
                       " Face:" + ThousandsText(lookup.Coverage ? lookup.Coverage->Face : 0) + "-" +
                       std::string(1, lookup.Coverage ? CodeOf(lookup.Coverage) : '0') + ":";
    // The warning lists the reinsurers the coverage does have, so that the unknown code in the
    // line can be compared with them. A zero value is passed over without a message.
    const uint8_t riderNumber = lookup.Coverage ? lookup.Coverage->RiderNumber : 0;
    for (const tRPRecord* rp = inHand.RP0; rp; rp = rp->Next)
      if (rp->Rider == riderNumber) text += rp->Reinsurer + ";";
    tMessageRecord record;
    if (lookup.Coverage) record = MessageRecordOf(lookup.Coverage);
    WriteErrorAndTrace('W', 2, 503, 0, text, lookup.Coverage ? &record : nullptr);
  }
}

}  // namespace

// The slot order is shared by TrailerAmounts and TrailerSaved.Amounts. The result 6 is past the
// six types and must be tested before it is used as an index.
size_t TrailerAmountIndex(char type) {
  switch (type) {
    case 'Q': return 0;
    case 'F': return 1;
    case 'P': return 2;
    case 'E': return 3;
    case 'N': return 4;
    case 'M': return 5;
    default: return 6;
  }
}

// Follows the order of tTrailerClass::Found, which differs from that of TrailerAmountIndex; the
// two indexes must not be exchanged. The result 8 lies outside the array.
size_t TrailerFoundIndex(char type) {
  switch (type) {
    case 'A': return 0;
    case 'Q': return 1;
    case 'C': return 2;
    case 'F': return 3;
    case 'E': return 4;
    case 'N': return 5;
    case 'M': return 6;
    case 'P': return 7;
    default: return 8;
  }
}

// -1.0 marks an amount that was never set, but it is treated so only while the extension option is
// on; otherwise it counts as usable.
bool TrailerAmountUsable(const tRunInputs& inputs, const tTrailerAmount& amount) {
  return !(amount.Amount == -1.0 && TrailerExtensionOn(inputs));
}

void StoreTrailerAmount(tPolicyInHand& inHand, const tPricingState& pricing, tTrailerAmount& amount,
                        tTrailerLookup& lookup, bool found) {
  // When no value was found the amount is left untouched, so it still holds what an earlier line
  // put there.
  if (found) FillAmount(inHand, pricing, amount, lookup, true);
}

// Carries an integer schedule on past its last duration. Taken-up and pending lines have separate
// bases, increases and last durations, and the status of the current line chooses the set. With a
// last duration of 10 and D = 13, the base is extended by n = 3 steps. `found` is set before the
// early returns, so they too count as a value present.
void CheckForExtension(tPricingState& pricing, const tRunInputs& inputs, int32_t& v, uint8_t& found, uint8_t bit,
                       const std::string& name) {
  tTrailerLookup& lookup = pricing.TrailerLookup;
  const tTrailerExtensionState& state = StateOf(pricing, pricing.TrailerLine.TypeLetter());
  // Without the extension option no schedule is extended, not even a -1.
  if (!TrailerExtensionOn(inputs) || (!state.Extend && v != -1)) {
    pricing.Trailer.MissingTypes |= bit;
    return;
  }
  found = 1;
  pricing.Trailer.MissingTypes &= static_cast<uint8_t>(~bit);
  const int d = lookup.D;
  int32_t base = 0;
  double p = 0;
  int n = 0, used = 0;
  bool compound = true;
  if (TrailerRecordUsed(pricing.TrailerLine)) {
    // The base replaces v only when the duration lies beyond the other set's last one; otherwise v
    // stays as it came in. The pending branch mirrors this.
    if (d > state.PendingLastDuration) v = state.TakenBase;
    base = state.TakenBase;
    p = state.TakenIncrease;
    if (d < state.TakenLastDuration) return;
    used = state.TakenLastDuration;
    n = d - used;
    compound = state.TakenCompound != 0;
  } else {
    if (d > state.TakenLastDuration) v = state.PendingBase;
    base = state.PendingBase;
    p = state.PendingIncrease;
    if (d < state.PendingLastDuration) return;
    used = state.PendingLastDuration;
    n = d - used;
    compound = state.PendingCompound != 0;
    // A taken-up increase of zero stops the calculation: v stands as it is, and a nonzero v is
    // reported with an empty calculation text.
    if (state.TakenIncreaseZero) {
      if (v != 0) AddToTrailerMessages(pricing, 'E', 2, 520, {name, used, v, ""});
      return;
    }
    // In a reversal, durations the taken-up lines reach are not extended from the pending ones.
    if (ReversalMode && d <= state.TakenLastDuration) return;
  }
  std::string calculation;
  v = ExtendTrailerValue(base, p, n, compound, PolicyKey, calculation);
  // Both lookup fields follow the extended value, so that later steps see the same number as v.
  lookup.Value = v;
  lookup.LastValue = v;
  AddToTrailerMessages(pricing, 'E', 2, 520, {name, used, base, calculation});
}

// Unlike the integer form, this applies no increase: the last base is carried on unchanged, and
// the warning names the duration used.
void CheckForExtensionReal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, double& v,
                           uint8_t& found, uint8_t bit, const std::string& name) {
  tTrailerLookup& lookup = pricing.TrailerLookup;
  const char type = pricing.TrailerLine.TypeLetter();
  const tTrailerExtensionState& state = StateOf(pricing, type);
  if (!(TrailerExtensionOn(inputs) && (state.Extend || v == -1))) {
    pricing.Trailer.MissingTypes |= bit;
    return;
  }
  const bool takenUp = TrailerRecordUsed(pricing.TrailerLine);
  // For pending lines the base counts only if the last duration reached is also the one that gave
  // a value.
  const bool baseSet = takenUp ? state.TakenValueDuration != 0
                               : state.PendingValueDuration != 0 && state.PendingLastDuration == state.PendingValueDuration;
  found = 1;
  pricing.Trailer.MissingTypes &= static_cast<uint8_t>(~bit);
  // A schedule that never had a value to carry on (a 'P' line of two rates
  // past its decade) keeps the value the line gave.
  if (!baseSet && lookup.LineFound && lookup.Value >= 0) return;
  // Pending lines without a usable base continue with 0; taken-up lines use their stored base in
  // either case.
  const int32_t base = takenUp ? state.TakenBase : (baseSet ? state.PendingBase : 0);
  const int used = takenUp ? state.TakenLastDuration : state.PendingLastDuration;
  lookup.Value = base;
  lookup.LastValue = base;
  v = base;
  if (tTrailerAmount* amount = CoverageAmount(pricing, type)) {
    // Refilling the amount applies the decimals digit, so a base of 12345 with digit '3' gives v =
    // 12.345. Passing false keeps the reinsurer entries out of it.
    FillAmount(inHand, pricing, *amount, lookup, false);
    v = amount->Amount;
  }
  // Each of these types has its own message number, so the text of the message need not be parsed
  // to tell the schedules apart.
  uint16_t number = 521;
  switch (type) {
    case 'A': number = 531; break;
    case 'E': number = 532; break;
    case 'F': number = 533; break;
    case 'M': number = 534; break;
    case 'N': number = 535; break;
    case 'P': number = 536; break;
    case 'Q': number = 537; break;
    default: break;
  }
  const std::string text = name + " Actual Dur:" + std::to_string(lookup.D) + " Using dur:" + std::to_string(used) +
                           " Value:" + std::to_string(base);
  tMessageRecord record;
  if (lookup.Coverage) record = MessageRecordOf(lookup.Coverage);
  ErrorObject.WriteLine('W', 1, number, 0, text, lookup.Coverage ? &record : nullptr);
  TraceObject.WriteLine('E', 2, number, 0, text, lookup.Coverage ? &record : nullptr);
}

// With D at 0 or below and nothing found, neither branch runs and the missing bit stays as it was.
void SetTrailerValue(tPricingState& pricing, const tRunInputs& inputs, int32_t& target, uint8_t& found, uint8_t bit,
                     const std::string& name) {
  if (found)
    pricing.Trailer.MissingTypes &= static_cast<uint8_t>(~bit);
  else if (pricing.TrailerLookup.D > 0)
    CheckForExtension(pricing, inputs, target, found, bit, name);
}

void SetTrailerValueReal(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, double& target,
                         uint8_t& found, uint8_t bit, const std::string& name) {
  const tTrailerExtensionState& state = StateOf(pricing, pricing.TrailerLine.TypeLetter());
  // A target of -1 with the option on is sent to the extension even though it was found, because
  // -1 asks for the schedule to be carried on. A target of zero or more passes unless the state
  // says to extend.
  if ((found && !TrailerExtensionOn(inputs)) || (target >= 0 && !state.Extend))
    pricing.Trailer.MissingTypes &= static_cast<uint8_t>(~bit);
  else if (pricing.TrailerLookup.D > 0)
    CheckForExtensionReal(inHand, pricing, inputs, target, found, bit, name);
}

// Takes the value of one mapped line for the lookup's duration. `lookup` has to be
// pricing.TrailerLookup itself, because CoverageAmount and the extension routines read the
// coverage from there.
void CheckValues(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, tTrailerLookup& lookup) {
  const tTrailerFieldMap& line = pricing.TrailerLine;
  const bool takenUp = TrailerRecordUsed(pricing.TrailerLine);
  if (ReversalMode && takenUp && pricing.RecapturePiecesWritten) return;
  // Only the exact status 254 is refused here; another status with bit 7 set goes on and sets
  // TakenUpMet.
  if (!ReversalMode && line.StatusByte() == kTrailerTakenUp) {
    // The line was taken up by an earlier run: its value is not taken again.
    tMessageRecord record;
    if (inHand.Rider) record = MessageRecordOf(inHand.Rider);
    WriteErrorAndTrace('E', 2, 508, 0, "Dur=" + Two(lookup.D), inHand.Rider ? &record : nullptr);
    return;
  }
  if (takenUp) pricing.Trailer.TakenUpMet = 1;
  // The search starts at the rider in hand and goes forward only, so earlier riders are not
  // considered. Without a match the line has no effect on the values.
  tRiderRecord* coverage = inHand.Rider;
  while (coverage && CodeOf(coverage) != line.CodeChar()) coverage = coverage->Next;
  const char type = line.TypeLetter();
  if (!coverage || type == ' ' || line.DecadeDigit() == ' ') return;
  lookup.Coverage = coverage;
  bool found = false;
  lookup.Value = TrailerValueForDuration(inHand, pricing, inputs, lookup.D, lookup.O, found, coverage);
  // Kept in the lookup because CheckForExtensionReal needs to know whether this line gave a value,
  // whereas the found flags gather over all lines.
  lookup.LineFound = found;
  const tTrailerExtensionState& state = StateOf(pricing, type);
  auto flag = [&pricing](char letter) -> uint8_t& { return pricing.Trailer.Found[TrailerFoundIndex(letter)]; };
  const bool terminated = StatusCheck.XtrCodeIsT(type);
  switch (type) {
    case 'A':
      if (terminated) {
        // A terminated schedule is marked as taken up in the file, and its value goes unused.
        pricing.Trailer.ConsumeRecord(pricing.TrailerLine);
        break;
      }
      if (found && !state.Extend) lookup.AAR = lookup.Value;
      // An amount of 0, or a schedule to be extended, clears the flag even if an earlier line had
      // set it, so that SetTrailerValue looks for an extension or notes the type as missing.
      flag('A') = (flag('A') || found) && lookup.AAR > 0 && !state.Extend;
      SetTrailerValue(pricing, inputs, lookup.AAR, flag('A'), TrailerTypeBit('A'), "AAR");
      break;
    case 'C':
      if (found) lookup.CashValue = lookup.Value;
      flag('C') = flag('C') || found;
      SetTrailerValue(pricing, inputs, lookup.CashValue, flag('C'), TrailerTypeBit('C'), "CashValue");
      break;
    case 'E':
      if (terminated) {
        pricing.Trailer.ConsumeRecord(pricing.TrailerLine);
      } else {
        // The pointer cannot be null here: the coverage was set above and 'E' has an amount slot.
        tTrailerAmount& amount = *CoverageAmount(pricing, 'E');
        StoreTrailerAmount(inHand, pricing, amount, lookup, found);
        if (found) lookup.ExtraPremiumRate = amount.Amount;
        flag('E') = flag('E') || found;
        // The marker 'T' counts as found even when the line has no value for this duration.
        if (!line.ShortLayout && line.At(line.ExtraMarker) == 'T') flag('E') = 1;
      }
      SetTrailerValueReal(inHand, pricing, inputs, lookup.ExtraPremiumRate, flag('E'), TrailerTypeBit('E'),
                          TrailerTypeName('E'));
      break;
    case 'P':
      if (terminated) {
        pricing.Trailer.ConsumeRecord(pricing.TrailerLine);
      } else {
        tTrailerAmount& amount = *CoverageAmount(pricing, 'P');
        StoreTrailerAmount(inHand, pricing, amount, lookup, found);
        if (found) {
          lookup.PremiumRate = amount.Amount;
          // Two blanks mean the coverage as a whole. Only such a line is saved, since
          // ApplyTrailerToReinsurers later hands this amount to entries without terms of their
          // own.
          if (line.ReinsurerCode() == "  ") {
            pricing.TrailerSaved.Amounts[TrailerAmountIndex('P')] = amount;
            pricing.TrailerSaved.PremiumPercentages = coverage->PremiumPercentages;
          }
        }
        // A premium of 0 counts as found unless ZeroPremium is set, and a negative one such as -1
        // does not count.
        flag('P') = flag('P') || (found && (lookup.Value != 0 || !lookup.ZeroPremium) && lookup.Value >= 0);
      }
      SetTrailerValueReal(inHand, pricing, inputs, lookup.PremiumRate, flag('P'), TrailerTypeBit('P'), "Premium");
      break;
    case 'F':
    case 'M':
    case 'N':
    case 'Q': {
      tTrailerAmount& amount = *CoverageAmount(pricing, type);
      StoreTrailerAmount(inHand, pricing, amount, lookup, found);
      flag(type) = flag(type) || found;
      // A working copy to receive the result. An extension stores the carried value in the
      // coverage's amount itself through FillAmount, so the copy can be dropped.
      double work = amount.Amount;
      SetTrailerValueReal(inHand, pricing, inputs, work, flag(type), TrailerTypeBit(type), TrailerScheduleName(type));
      break;
    }
    default:
      break;
  }
}

// Runs after all lines are read, because only then is it known which schedules named a reinsurer.
// It needs the saved amounts that CheckValues left in pricing.TrailerSaved.
void ApplyTrailerToReinsurers(tPolicyInHand& inHand, const tPricingState& pricing, const tRunInputs& inputs,
                              tTrailerLookup& lookup) {
  bool any = false;
  for (uint8_t f : lookup.ReinsurerFlags) any = any || f != 0;
  if (!any || !lookup.Coverage) return;
  const bool suppressed = inputs.EngineOptions[tEngineRole::NoReinsurerTrailerCopy];
  for (tRPRecord* rp = inHand.RP0; rp; rp = rp->Next) {
    if (rp->Reinsurer == CompanySetUp.CedingCompanyCode || rp->Rider != lookup.Coverage->RiderNumber) continue;
    for (size_t i = 0; i < 6; ++i) {
      if (!lookup.ReinsurerFlags[i]) continue;
      const char type = kReinsurerSchedules[i].Type;
      const size_t index = TrailerAmountIndex(type);
      tTrailerAmount& amount = rp->TrailerAmounts[index];
      // Flag2 is set when a line filled this entry's own amount, which must not be overwritten by
      // the coverage's.
      if (amount.Flag2 != 0 || suppressed) continue;
      const tTrailerAmount& saved = pricing.TrailerSaved.Amounts[index];
      const std::string label =
          kReinsurerSchedules[i].Label ? kReinsurerSchedules[i].Label : " (" + TrailerTypeName(type) + ")";
      // An unusable saved amount, -1.0 with the extension on, is still copied but reported with 3
      // in place of 2.
      WriteErrorAndTrace('E', TrailerAmountUsable(inputs, saved) ? 2 : 3, 504, 0,
                         rp->Reinsurer + label + " dur " + Two(lookup.D), nullptr);
      amount = saved;
      if (type == 'P') rp->PremiumPercentages = pricing.TrailerSaved.PremiumPercentages;
    }
  }
}

void FindPolicy(tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, const std::string& policyKey,
                const tKeySuffix& suffix, char trailerCode, tTrailerLookup& lookup) {
  // The caller's lookup is copied into the pricing state, where the helpers expect it, and copied
  // back on both ways out.
  pricing.TrailerLookup = lookup;
  tTrailerLookup& work = pricing.TrailerLookup;
  pricing.Trailer.Found.fill(0);
  pricing.Trailer.MissingTypes = 0;
  pricing.Trailer.TakenUpMet = 0;
  pricing.TrailerExtensions = {};
  work.Marker = 255;
  work.ReinsurerFlags.fill(0);
  work.Key = BuildTrailerKey(pricing.Trailer, policyKey, suffix, trailerCode);
  const std::string& key = work.Key;
  if (!pricing.Trailer.IsOpen()) {
    lookup = work;
    return;
  }
  ClearTrailerMessages(pricing);
  tRiderRecord* const saved = inHand.Rider;
  if (pricing.Trailer.SearchKey(key, pricing.TrailerLine)) {
    // -1.0 is the mark TrailerAmountUsable tests, so a premium or extra premium that no line
    // supplies can be told from a real 0.
    pricing.TrailerSaved.Amounts[TrailerAmountIndex('P')].Amount = -1.0;
    pricing.TrailerSaved.Amounts[TrailerAmountIndex('E')].Amount = -1.0;
    pricing.TrailerSaved.PremiumPercentages = {-1.0, -1.0};
    // The first line goes in whatever its status, so a line with status 254 is reported by
    // CheckValues; later taken-up lines are skipped outside a reversal.
    CheckValues(inHand, pricing, inputs, work);
    if (TrailerRecordKey(pricing.Trailer, pricing.TrailerLine, false) == key) {
      // The lines of the coverage follow one another: each is taken once,
      // the last line of the file too.
      while (pricing.Trailer.File.Position() < pricing.Trailer.RecordCount) {
        ReadNextTrailer(pricing.Trailer, pricing.TrailerLine);
        if (TrailerRecordKey(pricing.Trailer, pricing.TrailerLine, false) != key) break;
        if (ReversalMode || !TrailerRecordUsed(pricing.TrailerLine)) CheckValues(inHand, pricing, inputs, work);
      }
    } else {
      for (;;) {
        if (pricing.Trailer.File.Position() >= pricing.Trailer.RecordCount) break;
        ReadNextTrailer(pricing.Trailer, pricing.TrailerLine);
        // rfind with position 0 tests only whether the long key begins with the search key; it
        // does not look further along.
        if (TrailerRecordKey(pricing.Trailer, pricing.TrailerLine, true).rfind(key, 0) != 0) break;
        if ((ReversalMode || !TrailerRecordUsed(pricing.TrailerLine)) && key.back() == pricing.TrailerLine.CodeChar())
          CheckValues(inHand, pricing, inputs, work);
      }
    }
    ApplyTrailerToReinsurers(inHand, pricing, inputs, work);
    TrailerMessages(pricing);
  }
  // Callers rely on the rider in hand, so it is put back whatever the lookup did with it.
  inHand.Rider = saved;
  lookup = work;
}
