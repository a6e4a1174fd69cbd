// The engine options a company sets: every row of the table reaches the
// engine's switches from the place the company keeps it (a flag of the
// configuration record or a line of ENGINE.CNF), malformed lines are refused
// naming their key, and docs/engine.md lists the table as the engine has it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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
#include "reinsurance/enginecnf.h"
#include "reinsurance/engineoptions.h"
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
#include "support/scenario_tree.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

using R = tEngineRole;

// Gives the words the option table uses for a switch, so a value read back can be compared
// directly with a row's Default or with the text written to ENGINE.CNF.
std::string YesNo(bool on) { return on ? "YES" : "NO"; }
// The value several switches set together show; "MIXED" when they differ.
std::string YesNo(std::initializer_list<bool> switches) {
  // Both flags start true and each switch can only clear one of them. With {true, false} the first
  // clears none and the second clears all, so the answer is "MIXED". That matches neither YES nor
  // NO, so a row that reaches just some of its switches fails the comparison. An empty list would
  // give "YES".
  bool all = true, none = true;
  for (bool s : switches) {
    all = all && s;
    none = none && !s;
  }
  return all ? "YES" : none ? "NO" : "MIXED";
}

// Each row's switches, read back as the value they hold.
const std::map<std::string, std::function<std::string()>>& Switches() {
  // The map is built once, but its readers capture nothing and look up the state anew at each
  // call. They therefore show the run in hand and the configuration as they are when called, not
  // as they were when the map was made. The keys must be spelled as in EngineOptionTable(), since
  // the tests look rows up by them.
  static const std::map<std::string, std::function<std::string()>> m = {
      {"FUTURE DATED", [] { return YesNo(RunInputs().EngineOptions[R::ProcessFutureDated]); }},
      {"REFRESH EVERY N", [] { return YesNo(RunInputs().EngineOptions[R::RefreshEveryN]); }},
      {"NO SEQUENCE CHK", [] { return YesNo(RunInputs().EngineOptions[R::SkipSequenceCheck]); }},
      {"CEDED TOTAL",
       [] {
         // One row feeds two switches in different parts of the state; listing both here is what
         // makes a missed one show as "MIXED".
         return YesNo({RunInputs().EngineOptions[R::CededTotal], SelectionInHand().PolicyRouteOptions.CededTotalCheck});
       }},
      {"DERIVE BIRTH", [] { return YesNo(RunInputs().EngineOptions[R::DeriveBirthDate]); }},
      {"BENEFIT YEARS", [] { return YesNo(RunInputs().EngineOptions[R::ConvertBenefitMonths]); }},
      {"INITIAL CHANGES", [] { return YesNo(RunInputs().EngineOptions[R::DateChangesFromInitial]); }},
      {"KEEP USER CODES", [] { return YesNo(RunInputs().EngineOptions[R::KeepUserCodes]); }},
      {"AGE CHANGE DATE",
       [] {
         // The reference is taken inside the reader, so it follows whichever run is in hand at
         // that moment.
         const tTransactionState& t = TransactionsInHand();
         return YesNo(
             {t.UnderwritingOptions.AgeChangeKeepsChangeDate, t.ChangeApplicationOptions.AgeChangeWithoutReversal});
       }},
      {"KEEP OPTION B", [] { return YesNo(RunInputs().EngineOptions[R::KeepOptionBCashValue]); }},
      {"TRAILER EXTEND", [] { return YesNo(!RunInputs().EngineOptions[R::NoTrailerExtension]); }},
      {"NO TRAILER COPY", [] { return YesNo(RunInputs().EngineOptions[R::NoReinsurerTrailerCopy]); }},
      {"BASE RIDER W", [] { return YesNo(CF.Calc.BaseRiderFlag()); }},
      {"PROCESS ANY STAT", [] { return YesNo(SelectionInHand().PolicyRouteOptions.ProcessAnyStatus); }},
      {"DEFAULT STATUS", [] { return std::to_string(SelectionInHand().PolicyRouteOptions.DefaultStatus); }},
      {"EXPIRY STATUS", [] { return std::to_string(SelectionInHand().CoverageOptions.ExpiryStatus); }},
      {"WAIVER",
       [] {
         // Four switches spread over selection and allocation must agree; dropping one from this
         // list would leave it untested.
         return YesNo({SelectionInHand().CoverageOptions.Waiver, AllocationInHand().IncreaseOptions.WaiverOfPremium, SelectionInHand().NewPolicyOptions.WaiverOfPremium,
                       AllocationInHand().RiskInputs.WaiverOption});
       }},
      {"WAIVER LIMIT", [] { return YesNo(SelectionInHand().CoverageOptions.WaiverLimit); }},
      {"CORRECT CESSIONS", [] { return YesNo(SelectionInHand().AssemblyOptions.CorrectCessionAmounts); }},
      {"RAISE RI FACE", [] { return YesNo(SelectionInHand().AssemblyOptions.RaiseRIFace); }},
      {"REENTRY AGE", [] { return YesNo(SelectionInHand().AssemblyOptions.RecomputeReentryAge); }},
      {"YSU METHOD", [] { return std::string(SelectionInHand().AssemblyOptions.YearsSinceUWByDays ? "2" : "1"); }},
      {"AGE TOLERANCE", [] { return std::to_string(SelectionInHand().AssemblyOptions.AgeToleranceDays); }},
      {"XTR STATUS", [] { return YesNo(TransactionsInHand().ExtractStatusSwitch); }},
      {"MAXIMUM MONTHS", [] { return std::to_string(SelectionInHand().NewPolicyOptions.MaximumMonths); }},
      {"ONLY XTR REINS", [] { return YesNo(SelectionInHand().SelectionOptions.OnlyExtractReinsurer); }},
      {"EARLIER POLICIES", [] { return YesNo(SelectionInHand().SelectionOptions.EarlierPolicyNumbers); }},
      {"REUSE RNS", [] { return YesNo(SelectionInHand().SelectionOptions.ReuseUsedRns); }},
      {"LATE REMAINDER", [] { return YesNo(SelectionInHand().SelectionOptions.LateRemainder); }},
      {"CHECK AMOUNTS", [] { return YesNo(SelectionInHand().SelectionOptions.CheckAmounts); }},
      {"ALLOCATION", [] { return YesNo({AllocationInHand().AllocationOptions.Allocation, SelectionInHand().NewPolicyOptions.PlaceToEnd}); }},
      {"RETENTION NODE", [] { return YesNo(AllocationInHand().AllocationOptions.RetentionNode); }},
      {"FOLLOW SPECIFIED", [] { return YesNo(AllocationInHand().AllocationOptions.FollowSpecified); }},
      {"TREATY TYPE", [] { return YesNo({AllocationInHand().AllocationOptions.KeepCessionType, SelectionInHand().NewPolicyOptions.TreatyFixesType}); }},
      {"INCREASE CURRENT", [] { return YesNo(AllocationInHand().AllocationOptions.IncreaseCurrent); }},
      {"TOTAL CHECK", [] { return YesNo(SelectionInHand().NewPolicyOptions.TotalCheck); }},
      {"DEATH CHANGE DATE", [] { return YesNo(SelectionInHand().NewPolicyOptions.ChangeDateForDeathClaims); }},
      {"DAY COUNT", [] { return YesNo(PricingInHand().PremiumTimingOptions.DayCount); }},
      {"MODAL PERIOD", [] { return YesNo(PricingInHand().PremiumTimingOptions.ModalPeriod); }},
      {"CATCH UP NOT IF", [] { return YesNo(PricingInHand().PremiumTimingOptions.CatchUpNotInforce); }},
      {"INITIAL DATE",
       [] {
         return YesNo(
             {PricingInHand().PremiumTimingOptions.InitialDate, TransactionsInHand().TrxFaceOptions.InitialDates});
       }},
      {"REDUCTION DIFF", [] { return YesNo(AllocationInHand().FaceAmountOptions.ReductionDifference); }},
      {"NO REINSURANCE", [] { return YesNo(TransactionsInHand().FieldCheckOptions.NoReinsurance); }},
      {"BENEFIT CEDED", [] { return YesNo(TransactionsInHand().FieldCheckOptions.BenefitFaceFromCeded); }},
      {"REVERSE AT DEATH", [] { return std::to_string(TransactionsInHand().StatusChangeOptions.ReverseAtDeath); }},
      {"WRITE BACK", [] { return YesNo(TransactionsInHand().StatusChangeOptions.WriteBack); }},
      {"REINSTATE AAR", [] { return YesNo(AllocationInHand().RiskInputs.ReinstatementOption); }},
      {"POLICY YEAR TRLR", [] { return YesNo(TransactionsInHand().TrxFaceOptions.PolicyYearTrailers); }},
      {"PREMIUM TRAILER", [] { return YesNo(TransactionsInHand().TrxFaceOptions.PremiumTrailer); }},
      {"TRAILER MODE", [] { return std::to_string(TransactionsInHand().TrxFaceOptions.TrailerMode); }},
      {"RESET CESSIONS", [] { return YesNo(TransactionsInHand().TrxFaceOptions.ResetCessions); }},
      {"XTR PREMIUMS", [] { return YesNo(TransactionsInHand().TrxFaceOptions.ExtractPremiums); }},
      {"RI FACES", [] { return YesNo(TransactionsInHand().TrxFaceOptions.RIFaces); }},
      {"SPLIT SUBSTD", [] { return YesNo(TransactionsInHand().TrxFaceOptions.SplitSubstandard); }},
      {"RIDER RATES", [] { return YesNo(PricingInHand().PremiumOptions.RiderRates); }},
      {"BAND DIGIT", [] { return YesNo(PricingInHand().PremiumOptions.BandDigit); }},
      {"CEDED AMOUNT",
       [] {
         const tPricingState& pricing = PricingInHand();
         return YesNo({pricing.PremiumOptions.CededAmount, pricing.PricingOptions.CededAmountShare});
       }},
      {"OVERRIDE PREMIUM", [] { return YesNo(PricingInHand().PremiumOptions.OverridePremium); }},
      {"OVERRIDE ALLOW", [] { return YesNo(PricingInHand().PricingOptions.OverrideAllowancesOff); }},
      {"FACE CHECK", [] { return YesNo(PricingInHand().PricingOptions.FaceCheck); }},
      {"ZERO LIST ALL", [] { return YesNo(PricingInHand().PricingOptions.AllCoveragesZeroList); }},
      {"REISSUE CHARGE", [] { return YesNo(PricingInHand().PricingOptions.Reissue); }},
      {"EXTRACT MODE", [] { return YesNo(PricingInHand().PricingOptions.ExtractMode); }},
      {"NO DIVIDE", [] { return YesNo(PricingInHand().PricingOptions.NoDivide); }},
      {"REVERSAL", [] { return YesNo(PricingInHand().PricingOptions.Reversal); }},
      {"FEE OPTION", [] { return YesNo(PricingInHand().PricingOptions.TreatyFeeOption); }},
      {"NO FEE 81-83", [] { return YesNo(PricingInHand().PricingOptions.NoFeeOn81to83); }},
      {"EXEMPT CODES", [] { return PricingInHand().PricingOptions.ExemptCodes; }},
      {"TREATY COPY", [] { return YesNo(SelectionInHand().TreatyCopy.Enabled); }},
  };
  return m;
}

// A value of the row other than its default.
std::string OtherValue(const tEngineOption& o) {
  // The result must differ from the default and still be accepted by ParseOptionValue or the
  // ENGINE.CNF reader, otherwise the main test would either prove nothing or fail on the value
  // itself.
  switch (o.Form) {
    case tOptionForm::Switch:
      return std::string(o.Default) == "YES" ? "NO" : "YES";
    case tOptionForm::Number:
      // Takes the top of the range unless that is the default, then the bottom. TRAILER MODE runs
      // from 0 to 2 with default 0, so it is tested with 2; a row whose default was already its
      // High would be tested with its Low. Both ends are inside the permitted range.
      return std::to_string(std::string(o.Default) == std::to_string(o.High) ? o.Low : o.High);
    case tOptionForm::Text:
      return "NB;RL";
  }
  return "";
}

// The tests work on the process's own CF and on the engine state in hand, so what one test sets
// would be seen by the next. The fixture keeps a copy of CF for that reason and gives each test
// its own directory for ENGINE.CNF.
class EngineOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CF; }
  void TearDown() override {
    // CF has to be put back before LoadEngineOptionsFromCF, which takes the flag-kept options from
    // it. ApplyEngineCnfDefaults deals with the options kept in ENGINE.CNF, so both kinds are
    // reset.
    CF = saved_;
    ApplyEngineCnfDefaults(Steps());
    LoadEngineOptionsFromCF(Steps());
  }
  // A configuration record whose decoded flags are all false (`row` set to
  // `value` when given), chosen as the process's configuration.
  void ChooseConfiguration(const tEngineOption* row = nullptr, const std::string& value = "") {
    tCFClass record;
    // The ASSERT macros leave the function with a plain return, which is why this helper returns
    // void and reports through the test result.
    ASSERT_TRUE(record.Decode(std::string(kCFRecordLength, '\0')));
    // A zero byte need not mean that a flag is off, since some rows are on when their bit is
    // clear. The flags are therefore cleared in decoded form and Encode works out the stored bits.
    // Fields without a Flags member have nothing to clear here.
    for (const tCFBitField& f : CFBitFields())
      if (f.Flags) (record.Calc.*f.Flags).Bit[f.Bit] = 0;
    std::string image;
    ASSERT_TRUE(record.Encode(image));
    if (row) {
      tOptionValue v;
      std::string error;
      ASSERT_TRUE(ParseOptionValue(*row, value, v, error)) << error;
      // Turns the wanted setting into the stored bit. For an ordinary row, on gives 1 and off
      // gives 0; for an OnWhenClear row, on gives 0 and off gives 1.
      const bool bit = v.On != row->OnWhenClear;
      // Word is used as a byte offset into the image, and bits from 8 upward fall into the
      // following byte: bit 12 is bit 4 of the byte at Word + 1. The reference makes the change
      // land in the image itself, and the unsigned type keeps the bit operations clear of a signed
      // char.
      uint8_t& byte = reinterpret_cast<uint8_t&>(image[row->Word + row->Bit / 8]);
      byte = static_cast<uint8_t>(bit ? byte | (1u << (row->Bit % 8)) : byte & ~(1u << (row->Bit % 8)));
    }
    // The image goes through the normal Decode, so the row's switch is reached by the same path as
    // a stored record. The engine's switches change when the options are loaded from CF on the
    // next line.
    ASSERT_TRUE(CF.Decode(image));
    LoadEngineOptionsFromCF(Steps());
  }
  // Writes the text as ENGINE.CNF and reads it into the state in hand. The error is emptied first
  // so that a message found afterwards belongs to this read. The settings object is dropped; the
  // tests judge the outcome by the switches, the return value and the error.
  bool ReadEngineCnf(const std::string& text, std::string& error) {
    vttest::WriteFile(dir / "ENGINE.CNF", text);
    tEngineSettings settings;
    error.clear();
    return ReadEngineSettings(Steps(), dir / "ENGINE.CNF", settings, error);
  }
  // Puts the value at offset 17, after the key padded with blanks. "WAIVER" gets 11 blanks, while
  // "DEATH CHANGE DATE" is exactly 17 characters and gets none. A longer key would be cut, so keys
  // given here must fit.
  static std::string Line(const std::string& key, const std::string& value) {
    return (key + std::string(17, ' ')).substr(0, 17) + value + "\r\n";
  }
  vttest::TempDir dir;
  tCFClass saved_;
};

// Nothing set gives every row its default; each row set to another value
// where the company keeps it gives its switches that value, and only its.
TEST_F(EngineOptionsTest, EveryOptionReachesItsSwitchesFromWhereTheCompanyKeepsIt) {
  // Together with the lookup of each key below, this ties the readers to the table: a row added to
  // the table without a reader in Switches() fails here.
  ASSERT_EQ(Switches().size(), EngineOptionTable().size());
  std::string error;
  ChooseConfiguration();
  ASSERT_TRUE(ReadEngineCnf("", error)) << error;
  std::map<std::string, std::string> defaults;
  for (const tEngineOption& o : EngineOptionTable()) {
    ASSERT_TRUE(Switches().count(o.Key)) << o.Key;
    // What the switches show with nothing set is kept as well as checked, because the second loop
    // needs it to tell whether the other rows stayed put.
    defaults[o.Key] = Switches().at(o.Key)();
    EXPECT_EQ(defaults[o.Key], o.Default) << o.Key;
  }
  for (const tEngineOption& o : EngineOptionTable()) {
    SCOPED_TRACE(o.Key);
    const std::string value = OtherValue(o);
    // Each pass must undo the row set by the pass before, wherever that was kept. So the place not
    // under test is first put back to nothing set, and then the row is set in its own place. The
    // comment line in the file also shows that the reader passes over lines starting with "#".
    if (o.Place == tOptionPlace::EngineCnf) {
      ChooseConfiguration();
      ASSERT_TRUE(ReadEngineCnf("# a comment\r\n" + Line(o.Key, value), error)) << error;
    } else {
      ASSERT_TRUE(ReadEngineCnf("", error)) << error;
      ChooseConfiguration(&o, value);
    }
    // Reads back all rows, not just the one set. A row wired to another row's switch fails twice:
    // its own value is missing and the other's has moved from its default.
    for (const auto& [key, read] : Switches()) EXPECT_EQ(read(), key == o.Key ? value : defaults[key]) << key;
  }
  // Reading ENGINE.CNF again starts from the defaults.
  ASSERT_TRUE(ReadEngineCnf(Line("TRAILER MODE", "2"), error));
  // This file no longer names TRAILER MODE, so its 2 from the read before must fall back to 0. The
  // lower-case "yes" must count as YES.
  ASSERT_TRUE(ReadEngineCnf(Line("WAIVER", "yes"), error));
  EXPECT_EQ(Switches().at("TRAILER MODE")(), "0");
  EXPECT_EQ(Switches().at("WAIVER")(), "YES");
}

// The transaction steps' options and state belong to the run in hand: a
// run started while another is in hand starts from the defaults and the
// engine's own change routines, and the first run's come back with it.
TEST_F(EngineOptionsTest, TheTransactionStateOfARunStaysWithThatRun) {
  std::string error;
  auto first = std::make_unique<tEngine>();
  // The scope puts its engine in hand until it is destroyed. Being declared after the engine's
  // owner, it is destroyed first, so the engine outlives its time in hand.
  tEngineHandScope firstInHand(*first);
  // Must come after the scope above, because the options read go to the run in hand.
  ASSERT_TRUE(ReadEngineCnf(Line("TRAILER MODE", "2"), error)) << error;
  // The 7 and the null routine below are marks that a new run would not have, so a leak in either
  // direction shows up.
  TransactionsInHand().RunTransactionCount = 7;
  ChangeRoutines(TransactionsInHand()).UpdateFace = nullptr;
  {
    // The inner block ends the second run's time in hand at its closing brace; the checks after it
    // depend on the first run being back by then.
    auto second = std::make_unique<tEngine>();
    tEngineHandScope secondInHand(*second);
    EXPECT_EQ(TransactionsInHand().TrxFaceOptions.TrailerMode, 0);
    EXPECT_EQ(TransactionsInHand().RunTransactionCount, 0);
    // Compared with the engine's own routine and not merely with null, so a run left without
    // routines would fail too.
    EXPECT_EQ(ChangeRoutines(TransactionsInHand()).UpdateFace, EngineChangeRoutines().UpdateFace);
  }
  EXPECT_EQ(TransactionsInHand().TrxFaceOptions.TrailerMode, 2);
  EXPECT_EQ(TransactionsInHand().RunTransactionCount, 7);
  EXPECT_EQ(ChangeRoutines(TransactionsInHand()).UpdateFace, nullptr);
}

// The expected text is the key followed by the reason and, in most cases, the permitted values, so
// that whoever keeps the file can find the line.
TEST_F(EngineOptionsTest, MalformedLinesAreRefusedNamingTheKey) {
  struct Case {
    std::string line, error;
  };
  // The cases cover a wrong word, an empty value, numbers just outside either end of a range, a
  // number too large for 32 bits and a text of 41 characters. The rows kept in the configuration
  // record are refused even with a well-formed YES, as setting them here would give them two
  // places. The last case is a misspelt key.
  const std::vector<Case> cases = {
      {Line("ALLOCATION", "MAYBE"), "ALLOCATION: bad value \"MAYBE\" (YES or NO)"},
      {Line("ALLOCATION", ""), "ALLOCATION: bad value \"\" (YES or NO)"},
      {Line("TRAILER MODE", "3"), "TRAILER MODE: bad value \"3\" (a whole number from 0 to 2)"},
      {Line("YSU METHOD", "0"), "YSU METHOD: bad value \"0\" (a whole number from 1 to 2)"},
      {Line("AGE TOLERANCE", "-1"), "AGE TOLERANCE: bad value \"-1\" (a whole number from 0 to 366)"},
      {Line("MAXIMUM MONTHS", "99999999999"), "MAXIMUM MONTHS: bad value \"99999999999\""},
      {Line("EXEMPT CODES", std::string(41, 'X')), "EXEMPT CODES: bad value"},
      {Line("CEDED TOTAL", "YES"), "CEDED TOTAL: kept in the configuration flag 52.8, not in ENGINE.CNF"},
      {Line("NO TRAILER COPY", "YES"), "NO TRAILER COPY: kept in the configuration word 73 bit 12, not in ENGINE.CNF"},
      {Line("ALOCATION", "YES"), "unknown key \"ALOCATION\""},
  };
  for (const Case& c : cases) {
    std::string error;
    // A good WAIVER line stands first, so the read must fail because of the second line even
    // though the first was acceptable.
    EXPECT_FALSE(ReadEngineCnf(Line("WAIVER", "YES") + c.line, error)) << c.line;
    // Looks for the text anywhere in the message, so a case may give just a part of it: the
    // MAXIMUM MONTHS case leaves out the range.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
  // Keys and switches in any case, blanks around the value.
  std::string error;
  EXPECT_TRUE(ReadEngineCnf(Line("Allocation", " yes ") + Line("exempt codes", "NB RL"), error)) << error;
  EXPECT_EQ(Switches().at("ALLOCATION")(), "YES");
  // The blank inside a text value is kept, unlike those around the switch value above.
  EXPECT_EQ(Switches().at("EXEMPT CODES")(), "NB RL");
}

// docs/engine.md, "Engine options": one line per row, in the table's order,
// with the row's place, form and default.
TEST_F(EngineOptionsTest, TheDocumentedTableIsTheEnginesTable) {
  const std::string doc = vttest::ReadFile(vttest::SourcePath("docs/engine.md"));
  const size_t from = doc.find("## Engine options");
  ASSERT_NE(from, std::string::npos);
  std::vector<std::string> documented;
  // Takes the section up to the next second-level heading; the search starts one character on so
  // as to pass the present one. If this is the last section, find gives npos and the oversized
  // length makes substr run to the end of the document.
  for (const std::string& line : vttest::Lines(doc.substr(from, doc.find("\n## ", from + 1) - from))) {
    // Table rows are known by their key in backquotes, which leaves out the heading row, the rule
    // beneath it and any prose.
    if (line.rfind("| `", 0) != 0) continue;
    std::vector<std::string> cells;
    // Starts after the leading bar and cuts at each " |". In "| `A` | x |" the first cut gives "
    // `A`", trimmed to "`A`", and the search goes on after the second bar to give "x".
    for (size_t at = 1; at < line.size();) {
      const size_t bar = line.find(" |", at);
      std::string cell = line.substr(at, bar - at);
      while (!cell.empty() && cell.front() == ' ') cell.erase(0, 1);
      cells.push_back(cell);
      at = bar + 2;
    }
    ASSERT_EQ(cells.size(), 5u) << line;
    // The second cell is left out of the comparison, so its wording can change without failing the
    // test; the other four must match the engine exactly.
    documented.push_back(cells[0] + "|" + cells[2] + "|" + cells[3] + "|" + cells[4]);
  }
  std::vector<std::string> table;
  for (const tEngineOption& o : EngineOptionTable()) {
    // High means the largest value for a number but the greatest length for a text. TRAILER MODE
    // gives "0 to 2".
    const std::string form = o.Form == tOptionForm::Switch ? "YES or NO"
                             : o.Form == tOptionForm::Number
                                 ? std::to_string(o.Low) + " to " + std::to_string(o.High)
                                 : "at most " + std::to_string(o.High) + " characters";
    // The backquotes are added because the cells read from the document still carry theirs. An
    // empty default is written "(blank)", as the document must show it.
    table.push_back("`" + std::string(o.Key) + "`|" + OptionPlaceText(o) + "|" + form + "|" +
                    (*o.Default ? o.Default : "(blank)"));
  }
  // Comparing the whole lists catches a missing or extra row and a wrong order as well as a wrong
  // cell.
  EXPECT_EQ(documented, table);
}

}  // namespace
