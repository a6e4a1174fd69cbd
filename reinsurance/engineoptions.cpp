// The table of the engine's company options.
#include "reinsurance/engineoptions.h"

#include "core/textutil.h"
#include "files/cfrecord.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationspecified.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblycoverage.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/faceamounts.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/policyfieldchecks.h"
#include "reinsurance/policyroutes.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/premiumtiming.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/statuschanges.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"


namespace {

using P = tOptionPlace;
using F = tOptionForm;
using V = tOptionValue;
using S = tEngineSteps;

// A row kept in the configuration record.
tEngineOption Flag(const char* key, const char* role, uint16_t word, uint8_t bit, tApplyOption apply,
                   bool onWhenClear = false) {
  // The braces fill tEngineOption by position, so they must follow the order of its fields. The
  // default text states what a clear bit means for the row, "YES" when onWhenClear is set, and
  // agrees with what ConfigurationValue works out. It is not applied from here:
  // ApplyEngineCnfDefaults passes these rows over.
  return {key, role, P::ConfigurationFlag, word, bit, onWhenClear, F::Switch, 0, 1, onWhenClear ? "YES" : "NO", apply};
}
// A row of ENGINE.CNF.
tEngineOption Key(const char* key, const char* role, tApplyOption apply, const char* value = "NO",
                  F form = F::Switch, int32_t low = 0, int32_t high = 1) {
  // The two zeros stand where a configuration row has its word and bit; nothing below reads them
  // for an ENGINE.CNF row. `low` and `high` bind a number, `high` alone binds a text, and a switch
  // ignores both.
  return {key, role, P::EngineCnf, 0, 0, false, form, low, high, value, apply};
}

// The run inputs' switch `role` takes the value.
void Role(S& s, tEngineRole role, const V& v) { s.Inputs.EngineOptions.Set(role, v.On); }

// A new ENGINE.CNF option needs one row here: ReadEngineSettings finds it through
// FindEngineOption, and its default is applied with the others. Its key must be in upper case
// without outer blanks, fit the 17 key columns of the file, and differ from the keys
// ReadEngineSettings tests itself, since those are matched first. The lambdas capture nothing and
// write only to the steps they are given, so one table serves any number of engines.
std::vector<tEngineOption> BuildTable() {
  using R = tEngineRole;
  // FindEngineOption returns the first row with a key, so a key used twice would hide the later
  // row. In the configuration rows the two numbers are the word and the bit: CEDED TOTAL with 52,
  // 8 is flag 8 of word 52. NO TRAILER COPY is written out in braces because its bit is read
  // straight from the record word, a place the Flag helper does not offer.
  return {
      // ---- The configuration record ----
      Flag("FUTURE DATED", "process policies dated after the processing date", 52, 1,
           [](S& s, const V& v) { Role(s, R::ProcessFutureDated, v); }),
      Flag("REFRESH EVERY N", "refresh the run window every n records", 52, 5,
           [](S& s, const V& v) { Role(s, R::RefreshEveryN, v); }),
      Flag("NO SEQUENCE CHK", "skip the insured-sequence check of new business", 52, 6,
           [](S& s, const V& v) { Role(s, R::SkipSequenceCheck, v); }),
      Flag("CEDED TOTAL",
           "ceded-total check: the extract's reinsurer code is taken as the company's, the cash value is "
           "prorated by the ceded total, a ceded total other than the coverage's is a change (action M), "
           "recaptured policies renew no cession",
           52, 8,
           [](S& s, const V& v) {
             // One flag feeds two switches, one in the run inputs and one in the policy route
             // options. Both take the same value here, so the steps that read either of them
             // agree.
             Role(s, R::CededTotal, v);
             s.Selection.PolicyRouteOptions.CededTotalCheck = v.On;
           }),
      Flag("DERIVE BIRTH", "derive a missing birth date from the policy date and the age", 52, 9,
           [](S& s, const V& v) { Role(s, R::DeriveBirthDate, v); }),
      Flag("BENEFIT YEARS", "convert benefit periods of 64 months and more to years", 52, 10,
           [](S& s, const V& v) { Role(s, R::ConvertBenefitMonths, v); }),
      Flag("INITIAL CHANGES", "date changes before the company's initial date from the initial date", 52, 11,
           [](S& s, const V& v) { Role(s, R::DateChangesFromInitial, v); }),
      Flag("KEEP USER CODES", "rewritten records of in-force policies keep their own user codes", 52, 14,
           [](S& s, const V& v) { Role(s, R::KeepUserCodes, v); }),
      Flag("AGE CHANGE DATE",
           "a change keeps its change date: a rating-age change is dated by the extract, not the policy date, "
           "and is not reversed under a premium override (unless trailers go by policy year)",
           54, 0,
           [](S& s, const V& v) {
             // The dating of the change and the missing reversal are separate switches in separate
             // option sets. Setting one without the other would apply only half of what the flag
             // stands for.
             s.Transactions.UnderwritingOptions.AgeChangeKeepsChangeDate = v.On;
             s.Transactions.ChangeApplicationOptions.AgeChangeWithoutReversal = v.On;
           }),
      Flag("KEEP OPTION B", "option-B cash values stay cash values", 54, 2,
           [](S& s, const V& v) { Role(s, R::KeepOptionBCashValue, v); }),
      Flag("TRAILER EXTEND", "trailer schedules that end early are extended (flag clear)", 73, 1,
           [](S& s, const V& v) { s.Inputs.EngineOptions.Set(R::NoTrailerExtension, !v.On); }, true),
      {"NO TRAILER COPY", "a coverage's trailer amounts are not copied to the other reinsurers",
       P::ConfigurationBit, 73, 12, false, F::Switch, 0, 1, "NO",
       [](S& s, const V& v) { Role(s, R::NoReinsurerTrailerCopy, v); }},
      Flag("BASE RIDER W", "a rider of plan letter W under a base of letter U counts as the base coverage", 77, 1,
           nullptr),

      // ---- ENGINE.CNF: the policy and its coverages ----
      Key("PROCESS ANY STAT", "a policy whose status is not in force is processed as DEFAULT STATUS",
          [](S& s, const V& v) {
            // Only turns the substitution on. The status to use comes from the DEFAULT STATUS row,
            // which is stored whether this switch is on or off, so the two lines may stand in
            // either order in the file.
            s.Selection.PolicyRouteOptions.ProcessAnyStatus = v.On;
          }),
      Key("DEFAULT STATUS", "the status PROCESS ANY STAT processes a policy as",
          [](S& s, const V& v) { s.Selection.PolicyRouteOptions.DefaultStatus = static_cast<uint8_t>(v.Number); }, "1",
          F::Number, 1, 99),
      Key("EXPIRY STATUS", "the status of a base plan run out before the company's initial date",
          [](S& s, const V& v) { s.Selection.CoverageOptions.ExpiryStatus = static_cast<uint8_t>(v.Number); }, "4",
          F::Number, 1, 99),
      Key("WAIVER", "waiver-of-premium coverages are limited to the base cessions (LimitWaiver)",
          [](S& s, const V& v) {
            // Four switches, in the selection and the allocation state, take this one value. A
            // further step with a waiver switch of its own has to be added here, or it would not
            // follow the key. WAIVER LIMIT is a separate row and is not turned on by this one.
            s.Selection.CoverageOptions.Waiver = v.On;
            s.Allocation.IncreaseOptions.WaiverOfPremium = v.On;
            s.Selection.NewPolicyOptions.WaiverOfPremium = v.On;
            s.Allocation.RiskInputs.WaiverOption = v.On;
          }),
      Key("WAIVER LIMIT", "a new policy's waiver is limited; the waiver face from the ceded total",
          [](S& s, const V& v) { s.Selection.CoverageOptions.WaiverLimit = v.On; }),
      Key("CORRECT CESSIONS", "cessions above the coverage face (message 763) are scaled to the face",
          [](S& s, const V& v) { s.Selection.AssemblyOptions.CorrectCessionAmounts = v.On; }),
      Key("RAISE RI FACE", "with CORRECT CESSIONS the coverage face is raised to the cessions' sum",
          [](S& s, const V& v) { s.Selection.AssemblyOptions.RaiseRIFace = v.On; }),
      Key("REENTRY AGE", "a re-entry's issue age is recomputed from the original date",
          [](S& s, const V& v) { s.Selection.AssemblyOptions.RecomputeReentryAge = v.On; }),
      Key("YSU METHOD", "years since underwriting of a re-entry: 1 by ages, 2 by days from the original date",
          [](S& s, const V& v) { s.Selection.AssemblyOptions.YearsSinceUWByDays = v.Number == 2; }, "1", F::Number, 1,
          2),
      Key("AGE TOLERANCE", "days the policy date may move for the extract's issue age to agree with the birth date",
          [](S& s, const V& v) { s.Selection.AssemblyOptions.AgeToleranceDays = v.Number; }, "0", F::Number, 0, 366),
      Key("XTR STATUS", "an extract status not in force ends the transactions of a policy not in force",
          [](S& s, const V& v) { s.Transactions.ExtractStatusSwitch = v.On; }),
      Key("MAXIMUM MONTHS", "message 431 for a policy not in force dated more months back (0: no check)",
          [](S& s, const V& v) { s.Selection.NewPolicyOptions.MaximumMonths = v.Number; }, "0", F::Number, 0, 9999),

      // ---- ENGINE.CNF: treaties, the cession list and the allocation ----
      Key("ONLY XTR REINS", "treaties are chosen only among the extract's reinsurer and the company",
          [](S& s, const V& v) { s.Selection.SelectionOptions.OnlyExtractReinsurer = v.On; }),
      Key("EARLIER POLICIES", "cessions of the insured's earlier policy numbers join the cession list",
          [](S& s, const V& v) { s.Selection.SelectionOptions.EarlierPolicyNumbers = v.On; }),
      Key("REUSE RNS", "specified-reinsurance records already used are taken again",
          [](S& s, const V& v) { s.Selection.SelectionOptions.ReuseUsedRns = v.On; }),
      Key("LATE REMAINDER", "the remainder of the retained amount joins the cession list after its check",
          [](S& s, const V& v) { s.Selection.SelectionOptions.LateRemainder = v.On; }),
      Key("CHECK AMOUNTS", "retained plus ceded other than the face is message 332",
          [](S& s, const V& v) { s.Selection.SelectionOptions.CheckAmounts = v.On; }),
      Key("ALLOCATION",
          "overrides reported at level 1 and kept apart in the band rounding; the allocation runs over every "
          "candidate",
          [](S& s, const V& v) {
            // The key reaches both the allocation and the new-policy options; the second switch is
            // the one for running over every candidate. Changing only one of them would split the
            // option between the two steps.
            s.Allocation.AllocationOptions.Allocation = v.On;
            s.Selection.NewPolicyOptions.PlaceToEnd = v.On;
          }),
      Key("RETENTION NODE", "the company's retention treaty node \"No TY Key\" is made",
          [](S& s, const V& v) { s.Allocation.AllocationOptions.RetentionNode = v.On; }),
      Key("FOLLOW SPECIFIED", "riders follow the specified amounts",
          [](S& s, const V& v) { s.Allocation.AllocationOptions.FollowSpecified = v.On; }),
      Key("TREATY TYPE", "a cession keeps its treaty's cession type letter over the extract's",
          [](S& s, const V& v) {
            // Set in the allocation and in the new-policy options together, so that a cession's
            // type letter is treated alike in both.
            s.Allocation.AllocationOptions.KeepCessionType = v.On;
            s.Selection.NewPolicyOptions.TreatyFixesType = v.On;
          }),
      Key("INCREASE CURRENT", "a face increase goes over the current specified cessions",
          [](S& s, const V& v) { s.Allocation.AllocationOptions.IncreaseCurrent = v.On; }),
      Key("TOTAL CHECK", "retained plus specified other than the face is message 609 at level 3",
          [](S& s, const V& v) { s.Selection.NewPolicyOptions.TotalCheck = v.On; }),
      Key("DEATH CHANGE DATE", "cessions of statuses 71, 72, 82 and 83 are paid from the change date",
          [](S& s, const V& v) { s.Selection.NewPolicyOptions.ChangeDateForDeathClaims = v.On; }),

      // ---- ENGINE.CNF: changes, payments and trailers ----
      Key("DAY COUNT", "pro-rata factors by days, not whole months",
          [](S& s, const V& v) { s.Pricing.PremiumTimingOptions.DayCount = v.On; }),
      Key("MODAL PERIOD", "a day-count period is the modal period that ends at its date",
          [](S& s, const V& v) { s.Pricing.PremiumTimingOptions.ModalPeriod = v.On; }),
      Key("CATCH UP NOT IF", "a policy not in force paid beyond the processing date is caught up",
          [](S& s, const V& v) { s.Pricing.PremiumTimingOptions.CatchUpNotInforce = v.On; }),
      Key("INITIAL DATE",
          "no reversal reaches back before the company's initial date; not-taken cessions count it as paid",
          [](S& s, const V& v) {
            // The pricing state and the transaction state each keep a switch of their own for the
            // initial date, and both follow this key.
            s.Pricing.PremiumTimingOptions.InitialDate = v.On;
            s.Transactions.TrxFaceOptions.InitialDates = v.On;
          }),
      Key("REDUCTION DIFF", "a reduction that misses the face is message 612 at level 1, not 3",
          [](S& s, const V& v) { s.Allocation.FaceAmountOptions.ReductionDifference = v.On; }),
      Key("NO REINSURANCE", "a decrease of a coverage with nothing reinsured rebuilds no cession",
          [](S& s, const V& v) { s.Transactions.FieldCheckOptions.NoReinsurance = v.On; }),
      Key("BENEFIT CEDED", "a flagged rider keeps its cessions when its face equals the extract's ceded amount",
          [](S& s, const V& v) { s.Transactions.FieldCheckOptions.BenefitFaceFromCeded = v.On; }),
      Key("REVERSE AT DEATH", "a death reverses premiums paid beyond it (0: the cession's treaty decides)",
          [](S& s, const V& v) {
            // The cast to a byte is exact because ParseOptionValue has already held the number to
            // this row's 0 to 255. If the upper limit were raised, 256 would be stored as 0 and
            // read as "the treaty decides". The same tie between range and cast holds for DEFAULT
            // STATUS, EXPIRY STATUS and TRAILER MODE.
            s.Transactions.StatusChangeOptions.ReverseAtDeath = static_cast<uint8_t>(v.Number);
          },
          "0", F::Number, 0, 255),
      Key("WRITE BACK", "the records of a not-taken policy are written back under the current user",
          [](S& s, const V& v) { s.Transactions.StatusChangeOptions.WriteBack = v.On; }),
      Key("REINSTATE AAR", "a reinstatement recomputes its amount at risk instead of keeping the stored one",
          [](S& s, const V& v) { s.Allocation.RiskInputs.ReinstatementOption = v.On; }),
      Key("POLICY YEAR TRLR", "trailer durations are policy years alone (no years since underwriting)",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.PolicyYearTrailers = v.On; }),
      Key("PREMIUM TRAILER", "the premium trailer applies in every policy year",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.PremiumTrailer = v.On; }),
      Key("TRAILER MODE", "the premium trailer: 0 never, 1 always, 2 from policy year 2 on",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.TrailerMode = static_cast<uint8_t>(v.Number); }, "0",
          F::Number, 0, 2),
      Key("RESET CESSIONS", "cessions above the direct face are rescaled when a trailer gives the amount at risk",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.ResetCessions = v.On; }),
      Key("XTR PREMIUMS", "a trailer premium blanks the extract's premium field",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.ExtractPremiums = v.On; }),
      Key("RI FACES", "the base cash value from the coverage record's face and amount at risk",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.RIFaces = v.On; }),
      Key("SPLIT SUBSTD", "a rider's premium override is split by its class",
          [](S& s, const V& v) { s.Transactions.TrxFaceOptions.SplitSubstandard = v.On; }),

      // ---- ENGINE.CNF: premiums ----
      Key("RIDER RATES", "every coverage reads the treaty's own rates",
          [](S& s, const V& v) { s.Pricing.PremiumOptions.RiderRates = v.On; }),
      Key("BAND DIGIT", "the treaty tables' band digit is the coverage's band",
          [](S& s, const V& v) { s.Pricing.PremiumOptions.BandDigit = v.On; }),
      Key("CEDED AMOUNT", "extract premiums and overrides go by the cession's ceded amount",
          [](S& s, const V& v) {
            // Premiums and overrides are worked out under two option sets of the pricing state.
            // Both must be switched together, or one would go by the ceded amount and the other
            // not.
            s.Pricing.PremiumOptions.CededAmount = v.On;
            s.Pricing.PricingOptions.CededAmountShare = v.On;
          }),
      Key("OVERRIDE PREMIUM", "a premium override ends the cession's pricing",
          [](S& s, const V& v) { s.Pricing.PremiumOptions.OverridePremium = v.On; }),
      Key("OVERRIDE ALLOW", "a premium override sets the allowances to 0",
          [](S& s, const V& v) { s.Pricing.PricingOptions.OverrideAllowancesOff = v.On; }),
      Key("FACE CHECK", "a ceded amount at risk above the ceded face fails the policy (1133)",
          [](S& s, const V& v) { s.Pricing.PricingOptions.FaceCheck = v.On; }),
      Key("ZERO LIST ALL", "the zero-premium list takes every coverage, not the base alone",
          [](S& s, const V& v) { s.Pricing.PricingOptions.AllCoveragesZeroList = v.On; }),
      Key("REISSUE CHARGE", "no premium charge on a reinstatement within a year of the re-issue",
          [](S& s, const V& v) { s.Pricing.PricingOptions.Reissue = v.On; }),
      Key("EXTRACT MODE", "extract premiums are modal amounts, not shared by the transaction factor",
          [](S& s, const V& v) { s.Pricing.PricingOptions.ExtractMode = v.On; }),
      Key("NO DIVIDE", "extract premiums are never divided by the transaction factor",
          [](S& s, const V& v) { s.Pricing.PricingOptions.NoDivide = v.On; }),
      Key("REVERSAL", "extract premiums are not divided once a reversal was seen",
          [](S& s, const V& v) { s.Pricing.PricingOptions.Reversal = v.On; }),
      Key("FEE OPTION", "the treaty's policy fee when the coverage's premium percentages are both 0",
          [](S& s, const V& v) { s.Pricing.PricingOptions.TreatyFeeOption = v.On; }),
      Key("NO FEE 81-83", "no policy fee for extract statuses 81 to 83",
          [](S& s, const V& v) { s.Pricing.PricingOptions.NoFeeOn81to83 = v.On; }),
      Key("EXEMPT CODES", "transaction codes without premium charge (any separators)",
          [](S& s, const V& v) { s.Pricing.PricingOptions.ExemptCodes = v.Text; }, "", F::Text, 0, 40),

      // ---- ENGINE.CNF: how the run works ----
      Key("TREATY COPY",
          "treaty selection walks a copy of the treaty file held for the run (the same files as NO, faster)",
          [](S& s, const V& v) { s.Selection.TreatyCopy.Enabled = v.On; }, "YES"),
  };
}

// The value the configuration record gives a row.
V ConfigurationValue(const tEngineOption& o) {
  // A ConfigurationFlag row is read through the record's own Flag lookup. A ConfigurationBit row
  // takes the bit of the raw word, counted from the lowest as 0: for bit 12, a word of 4096
  // shifted right by 12 leaves 1, so the bit is set. ENGINE.CNF rows must not come here, as they
  // would be read as word 0, bit 0.
  const bool set = o.Place == P::ConfigurationFlag ? CF.Calc.Flag(o.Word, o.Bit)
                                                   : ((CF.RecordWord(o.Word) >> o.Bit) & 1u) != 0;
  V v;
  // The comparison turns the bit round for rows that are on when clear. TRAILER EXTEND with a
  // clear bit gives false != true, so On is true; its Apply then stores the opposite, and
  // NoTrailerExtension is false. With the bit set, On is false and NoTrailerExtension is true.
  v.On = set != o.OnWhenClear;
  return v;
}

}  // namespace

const std::vector<tEngineOption>& EngineOptionTable() {
  // Built on the first call and kept to the end of the program without change, so the row pointers
  // FindEngineOption hands out stay valid.
  static const std::vector<tEngineOption> table = BuildTable();
  return table;
}

// Searches the configuration rows as well as those of ENGINE.CNF. That lets ApplyEngineCnfOption
// tell the user where such an option is kept, while null leads ReadEngineSettings to its
// unknown-key error.
const tEngineOption* FindEngineOption(const std::string& key) {
  // Case and outer blanks do not matter, so " waiver " finds WAIVER. Blanks inside the key do: DAY
  // COUNT typed with two blanks between the words is not found.
  const std::string want = UpperAscii(TrimBlanks(key));
  for (const tEngineOption& o : EngineOptionTable())
    if (want == o.Key) return &o;
  return nullptr;
}

// The wording has to read on after "kept in the", as ApplyEngineCnfOption puts it into its error
// text.
std::string OptionPlaceText(const tEngineOption& o) {
  switch (o.Place) {
    case P::ConfigurationFlag:
      return "configuration flag " + std::to_string(o.Word) + "." + std::to_string(o.Bit);
    case P::ConfigurationBit:
      return "configuration word " + std::to_string(o.Word) + " bit " + std::to_string(o.Bit);
    case P::EngineCnf:
      return "ENGINE.CNF";
  }
  // Reached only by a Place without a case above; a new place needs its own text there.
  return "";
}

// `value` is cleared first and may be partly filled on false, for example with a number out of
// range, so callers may use it only after true. `error` is written only on false and otherwise
// keeps what it held.
bool ParseOptionValue(const tEngineOption& o, const std::string& text, V& value, std::string& error) {
  const std::string t = TrimBlanks(text);
  value = V{};
  bool ok = false;
  std::string form;
  switch (o.Form) {
    case F::Switch:
      // On is false both for NO and for a text that is neither word, which is why `ok` is worked
      // out separately. Either case is accepted, but short forms such as "Y" or "1" are refused.
      value.On = UpperAscii(t) == "YES";
      ok = value.On || UpperAscii(t) == "NO";
      form = "YES or NO";
      break;
    case F::Number: {
      // Digits only, so there is no sign and no negative value. The limit of nine characters comes
      // before std::stoi because 999999999 still fits a 32-bit int, while a longer number could
      // make stoi throw. Leading zeros are accepted and count toward the nine: "007" is 7.
      ok = !t.empty() && t.size() <= 9 && t.find_first_not_of("0123456789") == std::string::npos;
      if (ok) value.Number = std::stoi(t);
      // Both ends of the range are allowed. For DEFAULT STATUS, with 1 to 99, the texts "1" and
      // "99" pass and "0" and "100" are refused.
      ok = ok && value.Number >= o.Low && value.Number <= o.High;
      form = "a whole number from " + std::to_string(o.Low) + " to " + std::to_string(o.High);
      break;
    }
    case F::Text:
      // Only the upper limit is tested, so an empty text passes whatever Low is. The text keeps
      // its case, unlike a switch.
      ok = static_cast<int32_t>(t.size()) <= o.High;
      value.Text = t;
      form = "at most " + std::to_string(o.High) + " characters";
      break;
  }
  // Names the key, the trimmed text and the form wanted, as in DEFAULT STATUS: bad value "100" (a
  // whole number from 1 to 99).
  if (!ok) error = std::string(o.Key) + ": bad value \"" + t + "\" (" + form + ")";
  return ok;
}

// Takes the values from CF as it stands at the call, so the configuration record has to be loaded
// before. No row of ENGINE.CNF writes to a switch set here, so this and ReadEngineSettings may run
// in either order.
void LoadEngineOptionsFromCF(tEngineSteps& steps) {
  // BASE RIDER W has no Apply and is in the table only to be listed and found; without the test
  // for null the loop would call through it.
  for (const tEngineOption& o : EngineOptionTable())
    if (o.Place != P::EngineCnf && o.Apply) o.Apply(steps, ConfigurationValue(o));
}


// Puts every ENGINE.CNF option back to its default, so that steps used for an earlier run do not
// carry over an option the present file leaves out. It has to come before the lines of the file
// are applied, or it would undo them.
void ApplyEngineCnfDefaults(tEngineSteps& steps) {
  for (const tEngineOption& o : EngineOptionTable()) {
    // Configuration rows take their value from CF; applying their default text here would
    // overwrite it.
    if (o.Place != P::EngineCnf) continue;
    V v;
    std::string error;
    // The result is not tested and the error text is dropped, so a row's default must itself pass
    // the row's form and range.
    ParseOptionValue(o, o.Default, v, error);
    // Called without a test for null, unlike the configuration rows: each ENGINE.CNF row must have
    // an Apply.
    o.Apply(steps, v);
  }
}

// The steps change only when the result is true, since the text is parsed in full before Apply
// runs. When a key stands twice in the file, the later line wins.
bool ApplyEngineCnfOption(tEngineSteps& steps, const tEngineOption& o, const std::string& text, std::string& error) {
  if (o.Place != P::EngineCnf) {
    // For CEDED TOTAL this reads "CEDED TOTAL: kept in the configuration flag 52.8, not in
    // ENGINE.CNF". Refusing the line keeps one source for each option, so the file cannot
    // contradict the record.
    error = std::string(o.Key) + ": kept in the " + OptionPlaceText(o) + ", not in ENGINE.CNF";
    return false;
  }
  V v;
  if (!ParseOptionValue(o, text, v, error)) return false;
  o.Apply(steps, v);
  return true;
}
