/*
 * Prices one reinsurance cession: it turns a treaty's terms, the cession's amounts and the
 * overrides of the coverage into premium, allowance, charge-back, premium-charge and stamp-duty
 * pieces. The treaty lookup decodes the terms into the pricing state, GetREAmounts loads the
 * statuses, dates and ceded amounts, and CalculateReinsurancePremiums then works through its
 * numbered steps; both must have run for the cession before it is priced. The steps share one
 * working frame, reset at the start, and leave their results in inHand.PremiumPieces, with a
 * parallel array of source codes in inHand.CessionRateSources. Their order matters: overrides
 * replace rated figures, allowances are taken on finished premiums, and the charge, duty and
 * commission are taken on what is left. Amounts that the extract supplies can replace rated ones,
 * and an amount that cannot be stored fails the policy instead of being cut.
 */
#include "reinsurance/cessionpricing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "reinsurance/reinsurancepremium.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/trailervalue.h"
#include "reinsurance/treatyselection.h"

using namespace txlayout::literals;

namespace {

// These values go into inHand.CessionRateSources and record where a figure came from. They also
// steer the pricing: CessionPieces splits a table premium out of the base only when both sources
// are kSourceXT. ReportPremiumSource treats kBlankTableMark as a bit on top of the code, so a new
// value must not overlap that bit.
constexpr uint8_t kSourcePH = 1;
constexpr uint8_t kSourceTY = 2;
constexpr uint8_t kSourceTr = 3;
constexpr uint8_t kSourceXT = 4;
constexpr uint8_t kSourceRI = 5;
constexpr uint8_t kSourcePercentOfBase = 6;

// Trace texts are built only while the trace is on: pricing runs for every
// cession of the run.
bool Tracing() { return TraceObject.IsEnabled; }

// A character other than a blank in the text (TrimBlanks of it not empty).
template <class tText>
bool NotBlank(const tText& text) {
  // Only the space counts as blank: a zero byte makes the text non-blank, and an empty text gives
  // false.
  return std::any_of(text.begin(), text.end(), [](char c) { return c != ' '; });
}

std::string TwoDigits(int n) { return FormatPictureText("BB", n); }

// Without a coverage in hand no override applies. While a tCessionOverrides object lives,
// TrailerAmounts may hold the amounts of the reinsurer's participation entry, so the answer can
// differ between two cessions of one coverage.
bool OverrideApplies(const tPolicyInHand& inHand, size_t trailer) {
  return inHand.Rider && RPFlagForCode(inHand.Rider->TrailerAmounts[trailer]) != 0;
}

// This is the cession's own set of pieces. Functions that take a `target` may be filling a
// temporary set instead (ChargeBackByYears does that), so they must write their results to the
// target and not through here.
std::array<double, 13>& Pieces(tPolicyInHand& inHand) { return inHand.PremiumPieces.Pieces; }

std::string CessionName(const tPolicyInHand& inHand, const tPricingState& pricing) {
  return pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey + " coverage " +
         (inHand.Rider ? TrimBlanks(inHand.Rider->PlanCode) + " (" + std::string(1, inHand.Rider->TrailerCode) + ")"
                       : std::string("?"));
}

// a / b for the pieces: a zero divisor fails the policy, naming the cession.
double SafeDivide(const tPolicyInHand& inHand, const tPricingState& pricing, double a, double b,
                  const std::string& what) {
  // The cession's name is put together only for a zero divisor, so the usual division builds no
  // name.
  if (b != 0) return a / b;
  return Divide(a, b, what + " of cession " + CessionName(inHand, pricing));
}

// The index counts from 0: policy year 1 reads entry 0 of the block. AllowanceAgeAndDuration can
// move it by whole years for an alternative basis, so it is checked here, and an index below 0 or
// past the block throws instead of reading outside it.
double RateAtIndex(const tPolicyInHand& inHand, const tPricingState& pricing, const tRateArray& block) {
  const int i = pricing.PricingFrame.AllowanceIndex;
  if (i < 0 || i >= static_cast<int>(block.size()))
    throw tEngineRangeError("Allowance duration index " + std::to_string(i) + " of cession " +
                            CessionName(inHand, pricing));
  return block[static_cast<size_t>(i)];
}

// A rate applied to a premium of the cession is never negative, and one the
// company takes from the premium (premium charge, stamp duty, commission)
// is at most 100 % of it: one outside is reported (message 123, level 2)
// and priced at 0. Allowance and charge-back rates may pass 100 %: a
// first-year allowance above the premium is what the charge-back by years
// recovers.
double RateInScale(double rate, double most, const std::string& what) {
  // With `most` at 1, a rate of 0.35 passes unchanged, while 1.2 is reported as 120 % and returned
  // as 0. A NaN fails both comparisons and so is reported and zeroed too.
  if (rate >= 0 && rate <= most) return rate;
  EngineMessage('E', 2, 123, 1, tMessageAbout::RiderSlot,
                what + " rate " + FormatPictureText("---,--Z.ZZZ", rate * 100) + "%; priced at 0", kMessageTraced);
  return 0;
}
// As the upper limit this lets every finite rate from 0 up through, so that RateInScale turns down
// negative ones but not a first-year allowance of, say, 1.5.
constexpr double kAnyRate = std::numeric_limits<double>::max();

// The rate at the allowance index of the table of `code` (an allowance or
// charge-back table of the treaty), read with `kind` and `key` into the
// frame's block; a missing table gives 0 (GetRF).
double TableRate(tPolicyInHand& inHand, tPricingState& pricing, char kind, const std::string& key,
                 const std::string& name, uint8_t code, uint8_t& source, std::string& keyField) {
  // GetRF gets a copy of the key, so the caller's key, often the frame's own AllowanceKey, is not
  // changed through it. The age is clamped before the cast to a byte, because -1 would otherwise
  // become 255. The frame's block is overwritten by each lookup, which is why the rate is taken
  // out of it at once.
  tPricingFrame& f = pricing.PricingFrame;
  std::string completed = key;
  const std::string table = "[" + pricing.RateCoverage.TreatyKey + "] " + name;
  GetRF(inHand, pricing, kind, completed, static_cast<uint8_t>(std::clamp(f.AllowanceAge, 0, 255)), f.Block, table,
        code, source, keyField, 12);
  return RateInScale(RateAtIndex(inHand, pricing, f.Block), kAnyRate,
                     table + " code " + TableCodeText(code) + " <" + completed.substr(0, 10) + ">");
}

// The allowance rate of `code` read with the frame's kind and key.
double AllowanceRate(tPolicyInHand& inHand, tPricingState& pricing, uint8_t code, const std::string& name,
                     uint8_t& source, std::string& keyField) {
  // The table code is written into the shared key at the piece position (counted from 1; 0 means
  // the key has no place for it). The letter stays there until the next item writes its own, so
  // the key always shows the item looked up last. Keys of kind 'C' are used as they stand.
  tPricingFrame& f = pricing.PricingFrame;
  if (f.AllowanceKind != 'C' && f.PiecePosition > 0) f.AllowanceKey[f.PiecePosition - 1] = static_cast<char>(code);
  return TableRate(inHand, pricing, f.AllowanceKind, f.AllowanceKey, name + " Allowance Table", code, source, keyField);
}

void AllowanceItemRate(tPolicyInHand& inHand, tPricingState& pricing, size_t item, const char* name,
                       uint8_t& source, std::string& keyField) {
  // Puts the rate of one item into ItemRates. An item without a table, or a cession without a
  // treaty, gets rate 0 and the no-treaty text as its key field. Items must be handled in
  // ascending order, since a code already used by an earlier item takes that item's rate without a
  // lookup: with codes A, A, B, item 1 copies item 0 and only items 0 and 2 are read. A copied
  // rate leaves `source` and `keyField` untouched.
  tPricingFrame& f = pricing.PricingFrame;
  const uint8_t code = f.ItemCodes[item];
  if (code == kNoTableCode || f.Treaty.Key == kNoTreatyKey) {
    f.ItemRates[item] = 0;
    keyField = kNoTreatyKey;
    return;
  }
  for (size_t j = 0; j < item; ++j)
    if (f.ItemCodes[j] == code) {
      f.ItemRates[item] = f.ItemRates[j];
      return;
    }
  f.ItemRates[item] = AllowanceRate(inHand, pricing, code, name, source, keyField);
}

// Gives the table code of the first (k = 1) or second flat extra, from treaty codes 3 and 4. The
// code '#' stands for a letter that depends on the duration: it is replaced by the base-62 digit
// of the years of that flat extra.
char FlatExtraLetter(const tPricingState& pricing, int k) {
  const uint8_t code = pricing.PricingFrame.Treaty.AllowanceCodes[k == 1 ? 3 : 4];
  if (code == '#')
    return Base62Digit(k == 1 ? pricing.RateCoverage.FlatExtra1Years : pricing.RateCoverage.FlatExtra2Years);
  return static_cast<char>(code);
}

// Rates the flat extras with the treaty's own flat-extra key laid over the allowance key. It
// changes the frame's AllowanceKind, AllowanceKey and PiecePosition for good, so the standard,
// substandard and fee items must have been looked up before. For a cession marked OwnCode it does
// nothing and the two rates stay as they are.
void OverrideFlatExtraAllowances(tPolicyInHand& inHand, tPricingState& pricing) {
  ShowProcedureName("PX OverrideFlatExtraAllowances");
  tPricingFrame& f = pricing.PricingFrame;
  if (pricing.PricingCession.OwnCode) return;
  const tRateSpec& rateRef = f.Treaty.FlatExtraAllowanceSpec;
  if (rateRef.Kind != ' ') f.AllowanceKind = rateRef.Kind;
  // Non-blank characters of the flat-extra key win over what SetUpAllowanceKey built; blank ones
  // keep the character that is already there.
  for (size_t i = 0; i < rateRef.Key.size(); ++i)
    if (rateRef.Key[i] != ' ') f.AllowanceKey[i] = rateRef.Key[i];
  uint8_t& source = inHand.CessionRateSources[kSourceAllowances + 1];
  std::string& keyField = f.AllowanceKeyFields[1];
  // The flat extra's letter is written only where the treaty's flat-extra key leaves the piece
  // position open (blank or '*'). A fixed letter there is kept, and both flat extras then read
  // under that letter.
  auto putLetter = [&](int k) {
    if (f.AllowanceKind == 'C' || f.PiecePosition == 0) return;
    const char at = rateRef.Key[static_cast<size_t>(f.PiecePosition - 1)];
    if (at == ' ' || at == '*') f.AllowanceKey[static_cast<size_t>(f.PiecePosition - 1)] = FlatExtraLetter(pricing, k);
  };
  if (f.AllowanceKind != 'C') {
    // The position is worked out again because the overlay above may have brought in a '*' at
    // another place.
    f.PiecePosition = PiecePosition(f.AllowanceKey.substr(0, 10));
    // Blanks that are left are filled in two rounds: first from the treaty's general allowance
    // key, then, for the last five characters, from the class, sex, smoker code, '0' and band of
    // the coverage. The first round goes first so that a treaty's explicit character is not hidden
    // by a coverage default.
    const std::string treatyKey = f.Treaty.AllowanceSpec.KeyText();
    for (size_t i = 0; i < 10; ++i)
      if (f.AllowanceKey[i] == ' ') f.AllowanceKey[i] = treatyKey[i];
    const char defaults[5] = {pricing.RateCoverage.ClassCode, pricing.RateCoverage.Sex, pricing.RateCoverage.Smoker,
                              '0', Base62Digit(pricing.RateCoverage.Band)};
    for (size_t i = 5; i < 10; ++i)
      if (f.AllowanceKey[i] == ' ') f.AllowanceKey[i] = defaults[i - 5];
    putLetter(1);
  }
  // Set before the lookups because GetRF receives this same slot and may put its own result in it.
  source = kSourceTY;
  if (f.Treaty.AllowanceCodes[3] != kNoTableCode)
    f.ItemRates[3] = TableRate(inHand, pricing, f.AllowanceKind, f.AllowanceKey, "Flat Extra Allowance Tbl",
                               FlatExtraLetter(pricing, 1), source, keyField);
  if (f.AllowanceKind != 'C') putLetter(2);
  const int limit = f.Treaty.FlatExtraYearLimit;
  // Item 4 is looked up only when one of the flat extras runs for at least the treaty's year
  // limit. Allowances chooses between items 3 and 4 with the same limit, so the two comparisons
  // must change together; otherwise a flat extra would be given a rate that was never read.
  const bool longFlatExtra =
      pricing.RateCoverage.FlatExtra1Years >= limit || pricing.RateCoverage.FlatExtra2Years >= limit;
  if (f.Treaty.AllowanceCodes[4] == kNoTableCode || !longFlatExtra) return;
  f.ItemRates[4] = TableRate(inHand, pricing, f.AllowanceKind, f.AllowanceKey, "Flat Extra 2 Allowance Tbl",
                             FlatExtraLetter(pricing, 2), source, keyField);
}

// Sets the rates of items 3 and 4. The age and duration are set again first, from the policy year
// of the frame. The treaty's flat-extra key is used when it names something of its own; otherwise
// both items go through the ordinary allowance key with their own table codes.
void FlatExtraAllowances(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  AllowanceAgeAndDuration(inHand, pricing, f.PolicyYear, !pricing.PremiumPlan.AgeShift);
  tRateSpec& rateRef = f.Treaty.FlatExtraAllowanceSpec;
  // A key made up of blanks and stars says nothing about the table to read, so it does not count
  // as specified.
  const bool specified =
      std::any_of(rateRef.Key.begin(), rateRef.Key.end(), [](char c) { return c != ' ' && c != '*'; });
  // A blank at the piece position becomes a star so that the overlay in
  // OverrideFlatExtraAllowances carries it into the allowance key, where the search for the piece
  // position can find it.
  if (specified) {
    // Only this cession's copy of the treaty terms changes.
    if (f.PiecePosition > 0 && rateRef.Key[static_cast<size_t>(f.PiecePosition - 1)] == ' ')
      rateRef.Key[static_cast<size_t>(f.PiecePosition - 1)] = '*';
    OverrideFlatExtraAllowances(inHand, pricing);
    return;
  }
  AllowanceItemRate(inHand, pricing, 3, "Flat Extra 1", inHand.CessionRateSources[kSourceAllowances + 1],
                    f.AllowanceKeyFields[1]);
  AllowanceItemRate(inHand, pricing, 4, "Flat Extra 2", inHand.CessionRateSources[kSourceAllowances + 1],
                    f.AllowanceKeyFields[1]);
}

// The reinsurance premiums of the cession; the premium calculations keep
// their base, table and fee sources in RateSources, which stand for the
// same three codes of CessionRateSources here.
void CessionReinsurancePremiums(tPolicyInHand& inHand, tPricingState& pricing, int age, int year) {
  pricing.RateSources = tRateSources{inHand.CessionRateSources[kSourceBase], inHand.CessionRateSources[kSourceTable],
                                     inHand.CessionRateSources[kSourceFee]};
  GetReinsurancePremiums(inHand, pricing, age, year);
  inHand.CessionRateSources[kSourceBase] = pricing.RateSources.Base;
  inHand.CessionRateSources[kSourceTable] = pricing.RateSources.Table;
  inHand.CessionRateSources[kSourceFee] = pricing.RateSources.PolicyFee;
}

// Base premium from the premium override; the policy fee from the renewal percentage.
void BasePremium(tPolicyInHand& inHand, tPricingState& pricing) {
  // Replaces the rated base premium that CessionReinsurancePremiums left in CoveragePremium, so it
  // must run after it. The trace spells the sum out as rate * (amount / unit amount): a rate of
  // 2.5 on 100,000 with units of 1,000 gives 250.
  const int32_t amount = OverrideCededAmount(inHand, pricing);
  const tTrailerAmount& rate = inHand.Rider->TrailerAmounts[kPremiumTrailer];
  pricing.CoveragePremium.Direct = ApplyRatePerUnit(rate, amount, *inHand.Rider, 1);
  if (Tracing())
    EngineTrace(20120, 1, tMessageAbout::RiderSlot,
                "Standard " + pricing.RateCoverage.Reinsurer + " " +
                    FormatPictureText("ZZZ,ZZZ.ZZ", pricing.CoveragePremium.Direct) + " = " +
                    FormatPictureText("ZZZ,ZZZ.ZZZZZ", rate.Amount) + " * (" + FormatPictureText("Z,ZZZ.ZZ", amount) +
                    "/" + FormatPictureText("Z,ZZZ.ZZ", inHand.Rider->UnitAmount) + ")");
  pricing.CoveragePremium.PolicyFee = inHand.Rider->PremiumPercentages[1];
  inHand.CessionRateSources[kSourceBase] = kSourceTr;
  inHand.CessionRateSources[kSourceFee] = kSourceTr;
}

// The base premium goes first because a miscellaneous premium given as a percentage is taken on
// CoveragePremium.Direct, which the override may just have replaced.
void OverridePremiums(tPolicyInHand& inHand, tPricingState& pricing) {
  if (!inHand.Rider) return;
  if (OverrideApplies(inHand, kPremiumTrailer)) BasePremium(inHand, pricing);
  if (OverrideApplies(inHand, kMiscPremiumTrailer))
    Pieces(inHand)[kPieceMiscellaneous] =
        OverridePiece(inHand, pricing, inHand.Rider->TrailerAmounts[kMiscPremiumTrailer],
                      inHand.CessionRateSources[kSourceMiscellaneous], pricing.PricingFrame.PremiumKeyFields[2], 12,
                      pricing.CoveragePremium.Direct);
}

// Prices the table premium from the extra-premium override. The result goes into the cession's own
// pieces and into CoveragePremium.Substandard; CessionPieces reads it back from there, so it also
// reaches a target that is not the cession's own set. It needs a coverage in hand, which the
// caller checks.
void ExtraPremium(tPolicyInHand& inHand, tPricingState& pricing) {
  double factor = 1;
  // Type letter 'T' scales the rate by the rating above 1000, in steps of 250: a rating of 1500
  // gives (1500 - 1000) / 250 = 2, and a rating of 1000 gives 0 and so no table premium. Other
  // letters leave the factor at 1.
  if (inHand.Rider->TrailerAmounts[kExtraPremiumTrailer].TypeLetter == 'T')
    factor = (pricing.RateCoverage.Rating - 1000) / 250.0;
  const int32_t amount =
      pricing.PremiumOptions.CededAmount ? pricing.RateCoverage.CededAmount : OverrideCededAmount(inHand, pricing);
  Pieces(inHand)[kPieceTable] =
      ApplyRatePerUnit(inHand.Rider->TrailerAmounts[kExtraPremiumTrailer], amount, *inHand.Rider, factor);
  pricing.CoveragePremium.Substandard = Pieces(inHand)[kPieceTable];
  inHand.CessionRateSources[kSourceTable] = kSourceTr;
}

// Settles the policy fee in two stages. First CoveragePremium.PolicyFee is cleared for a cession
// without a fee, or read again from the treaty's fee table. Then the fee piece of the target is
// taken from it and may be set to 0 without touching CoveragePremium, which the charge-back still
// uses.
void SetPolicyFeePiece(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target) {
  const tPricingCession& c = pricing.PricingCession;
  const tPricingTerms& t = pricing.PricingFrame.Treaty;
  if (pricing.PricingFrame.NoFee) pricing.CoveragePremium.PolicyFee = 0;
  const bool noPercentages =
      inHand.Rider && inHand.Rider->PremiumPercentages[0] == 0 && inHand.Rider->PremiumPercentages[1] == 0;
  // An overridden premium keeps the fee that came with it when the trailer held one, unless the
  // treaty-fee option is on and both fee percentages of the coverage are 0. In the other cases a
  // treaty that charges a fee supplies it here.
  if (t.ChargesFee && (!OverrideApplies(inHand, kPremiumTrailer) || !c.TrailerFoundFee ||
                       (pricing.PricingOptions.TreatyFeeOption && noPercentages)))
    PolicyFeePremium(inHand, pricing);
  double fee = pricing.CoveragePremium.PolicyFee;
  // The fee is dropped when the extract says there is none and neither the fee bit nor the treaty
  // keeps it, and on a coverage other than the base one when the treaty puts its fee on the base
  // coverage alone.
  if (c.ExtractNoFee && !c.FeeBit && !t.KeepsFee) fee = 0;
  if (!IsBaseCoverage(inHand) && t.FeeOnBaseOnly) fee = 0;
  target.Pieces[kPieceFee] = fee;
}

// The participation entry's flagged override amounts over the coverage's;
// the coverage gets its own back when the cession is priced.
class tCessionOverrides {
 public:
  // The coverage's own amounts are saved, and active_ is set, before the participation entry is
  // looked for, so the destructor works the same whether or not an entry is found. Without an
  // entry for the reinsurer the coverage's amounts stay in force.
  tCessionOverrides(tPolicyInHand& inHand, const std::string& reinsurer) : inHand_(inHand) {
    if (!inHand.Rider) return;
    saved_ = inHand.Rider->TrailerAmounts;
    percentages_ = inHand.Rider->PremiumPercentages;
    active_ = true;
    if (!FindRPRecord(reinsurer) || !inHand.RPCursor) return;
    const tRPRecord& rp = *inHand.RPCursor;
    // The order of the flags is the order of TrailerAmounts: flag i decides whether amount i is
    // replaced. The two premium percentages belong to the premium override and follow its flag.
    const uint8_t flags[6] = {rp.Allowance, rp.ExtraAllowance, rp.Premium, rp.ExtraPremium, rp.MiscAllowance,
                              rp.MiscPremium};
    for (size_t i = 0; i < 6; ++i)
      if (flags[i]) inHand.Rider->TrailerAmounts[i] = rp.TrailerAmounts[i];
    if (rp.Premium) inHand.Rider->PremiumPercentages = rp.PremiumPercentages;
  }
  // Runs on every way out of the pricing, exceptions included, so the next cession of the coverage
  // starts from the coverage's amounts and not from this reinsurer's.
  ~tCessionOverrides() {
    if (!active_ || !inHand_.Rider) return;
    inHand_.Rider->TrailerAmounts = saved_;
    inHand_.Rider->PremiumPercentages = percentages_;
  }
  // A copy would put the saved amounts back a second time, at the end of its own life.
  tCessionOverrides(const tCessionOverrides&) = delete;
  tCessionOverrides& operator=(const tCessionOverrides&) = delete;

 private:
  tPolicyInHand& inHand_;
  bool active_ = false;
  std::array<tTrailerAmount, 6> saved_{};
  std::array<double, 2> percentages_{};
};

// Takes the premiums off a paid-up cession after reporting them in message 1052. It does nothing
// on a termination, when base, table, fee and flat extra add up to 0, or when the treaty goes on
// charging premiums in this state. It must run after the premium charge and stamp duty are worked
// out, because it clears them too, and before the treaty commission, which then finds nothing to
// be taken on.
void PremiumSummary(tPolicyInHand& inHand, tPricingState& pricing) {
  const tPricingCession& c = pricing.PricingCession;
  auto& p = Pieces(inHand);
  const double total = p[kPieceBase] + p[kPieceTable] + p[kPieceFee] + p[kPieceFlatExtra];
  if (c.Termination || !c.RIPaidUp || total == 0) return;
  if ((c.NonForfeiture && pricing.PricingFrame.Treaty.PremiumsOnNonForfeiture) ||
      pricing.PricingFrame.Treaty.PremiumsOnPaidUp)
    return;
  // The text is built before the pieces are cleared: afterwards the message would show zeros.
  std::string premiums = " Premiums:";
  for (size_t piece : {kPieceBase, kPieceTable, kPieceFee, kPieceFlatExtra, kPieceMiscellaneous})
    premiums += " " + FormatPictureText("ZZZ,ZZZ,ZZZ,ZZ9.99", p[piece]);  // thousands grouped
  premiums += " " + std::to_string(static_cast<int>(pricing.CoveragePremium.Rating));
  EngineMessage('W', 2, 1052, 1, tMessageAbout::RiderSlot,
                inHand.CurrentTrx.TransactionCode + ":Dur:" + TwoDigits(pricing.PricingFrame.PolicyYear) + premiums,
                kMessageTraced);
  pricing.CoveragePremium.Direct = pricing.CoveragePremium.Substandard = pricing.CoveragePremium.PolicyFee = 0;
  pricing.CoveragePremium.FlatExtra1 = pricing.CoveragePremium.FlatExtra2 = 0;
  // Clears a run of pieces from the base premium to the fee allowance, so it depends on the order
  // of the kPiece constants. A new constant placed between those two is cleared as well.
  for (size_t i = kPieceBase; i <= kPieceFeeAllowance; ++i) p[i] = 0;
  p[kPiecePremiumCharge] = p[kPieceStampDuty] = 0;
  inHand.CessionRateSources.fill(kSourceTY);
}

// Notes the reinsurer of a cession whose base premium came out as 0 although a premium was due.
// The company's own cessions, paid-up ones and those with a zero mode or period factor are left
// out, as are transactions that are neither NB nor RL nor a change to new business. Riders count
// only when the option asks for them.
void AddToZeroPremiumList(tPolicyInHand& inHand, tPricingState& pricing) {
  const tPricingCession& c = pricing.PricingCession;
  const std::string& code = inHand.CurrentTrx.TransactionCode;
  if (Pieces(inHand)[kPieceBase] != 0) return;
  if (!IsBaseCoverage(inHand) && !pricing.PricingOptions.AllCoveragesZeroList) return;
  if (pricing.RateCoverage.Reinsurer == pricing.RateCoverage.CompanyCode) return;
  if (code != "NB"_code && code != "RL"_code && !c.ChangedToNewBusiness) return;
  if (c.PaidUp || pricing.TrxFactors.ModeFactor == 0 || pricing.TrxFactors.PeriodFactor == 0) return;
  // Each entry brings its own leading comma, so the list starts with one: "" becomes ",AB". A
  // reinsurer met twice is added twice, and text past the maximum length is cut off.
  pricing.ZeroPremiumList =
      (pricing.ZeroPremiumList + "," + pricing.RateCoverage.Reinsurer).substr(0, kZeroPremiumListMax);
}

// The treaty's rate of `what` (a 1/100000 figure), within 0 to 100 %.
double TreatyRate(const tPricingState& pricing, double rate, const char* what) {
  // The name of the rate is made only for a rate out of its scale.
  if (rate >= 0 && rate <= 1) return rate;
  return RateInScale(rate, 1, "[" + pricing.RateCoverage.TreatyKey + "] " + what);
}

// Adds the treaty's commission to the miscellaneous allowance. It is taken on the base, table and
// fee premiums less their allowances; the flat extra does not count. At 5 %, base 1,000 less 100,
// table 200 less 20 and fee 50 give 1,130 * 0.05 = 56.50.
void TreatyCommission(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  if (f.Treaty.CommissionRate == 0) return;
  const double rate = TreatyRate(pricing, f.Treaty.CommissionRate, "Commission");
  auto& p = Pieces(inHand);
  const double commission = ((p[kPieceBase] - p[kPieceBaseAllowance]) + (p[kPieceTable] - p[kPieceTableAllowance]) +
                             (p[kPieceFee] - p[kPieceFeeAllowance])) *
                            rate;
  p[kPieceMiscellaneousAllowance] += commission;
  inHand.CessionRateSources[kSourceAllowances + 2] = kSourceTY;
  if (Tracing())
    EngineTrace(20011, 1, tMessageAbout::RiderSlot,
                FormatPictureText("ZZ,ZZZ.ZZZ", rate * 100) + "% " +
                    " Commission=" + FormatPictureText("ZZ,ZZZ.ZZ", p[kPieceMiscellaneousAllowance]) + " " +
                    pricing.RateCoverage.Reinsurer + ":");
  // Stamp duty charged on net premium was worked out before the commission was known, so the duty
  // on the miscellaneous allowance is taken off now. This uses the rate that
  // CalculateChargeAndStampDuty stored in the frame and so has to follow it.
  if (f.Treaty.StampDutyOnNet) {
    p[kPieceStampDuty] -= p[kPieceMiscellaneousAllowance] * f.StampDutyPerPremium;
    if (Tracing())
      EngineTrace(20012, 1, tMessageAbout::RiderSlot,
                  "Stamp duty less commission " + FormatPictureText("ZZ,ZZZ.ZZ", p[kPieceStampDuty]));
  }
}

// The charge-back of one piece's allowance (rate 0 without a table).
void ChargeBackPiece(tPolicyInHand& inHand, tPricingState& pricing, uint8_t code, const std::string& name,
                     double& allowance, bool apply, double premium) {
  tPricingFrame& f = pricing.PricingFrame;
  // Without a piece position in the charge-back key there is no place for a table code. The pieces
  // whose name begins with 'F' (the fee and both flat extras) are then skipped, while the standard
  // and substandard ones are read with the key as it stands.
  if (f.PiecePosition == 0 && !name.empty() && name[0] == 'F') return;
  double rate = 0;
  if (code != kNoTableCode) {
    tRateSpec& rateRef = f.Treaty.ChargeBackSpec;
    if (f.PiecePosition > 0) rateRef.Key[static_cast<size_t>(f.PiecePosition - 1)] = static_cast<char>(code);
    inHand.CessionRateSources[kSourceChargeBack] = kSourceTY;
    rate = TableRate(inHand, pricing, rateRef.Kind, rateRef.KeyText(), name, code,
                     inHand.CessionRateSources[kSourceChargeBack], f.ChargeBackKeyField);
  }
  // The charge-back piece carries the sign, the cut in the allowance does not, since the sign
  // enters that product twice. With rate 0.5, premium 200 and sign -1 the charge-back is -100,
  // while in policy year 1 the allowance still goes down by 100 times the premium factor.
  const double chargeBack = rate * premium * f.Sign;
  if (f.PolicyYear == 1 && apply) allowance -= f.Sign * chargeBack * pricing.PremiumFactor;
  Pieces(inHand)[kPieceChargeBack] += chargeBack;
}

// Prices the cession again as if it were in `year` and leaves the result in CoveragePremium; a
// caller that needs the old premiums must save them first. The transaction's policy year is
// changed for the length of the calculation and then set back from the frame. The premium override
// is applied once more because the recalculation works from rates.
void RecalculateYear(tPolicyInHand& inHand, tPricingState& pricing, int year) {
  inHand.CurrentTrx.PolicyYear = static_cast<uint8_t>(year);
  CessionReinsurancePremiums(inHand, pricing, pricing.RateCoverage.IssueAge, year);
  if (OverrideApplies(inHand, kPremiumTrailer)) BasePremium(inHand, pricing);
  inHand.CurrentTrx.PolicyYear = static_cast<uint8_t>(pricing.PricingFrame.PolicyYear);
}

// Adds up premiums and allowances from policy year 1 on and charges back what the allowances
// exceed the premiums by. It stops at the first year in which the premiums have overtaken the
// allowances, as nothing is left to recover then. With 1,000 of premium and 1,200 of allowances
// after the last year, 200 is charged back.
void ChargeBackByYears(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  const int last = inHand.CurrentTrx.PolicyYear;
  // The loop prices other years through the same shared state, so the pieces, sources, premiums,
  // item rates and the extract's premium with its used mark are saved here and restored after it.
  // Whatever else a step of the loop comes to change must join this list.
  const tCessionPremiums saved = inHand.PremiumPieces;
  const auto savedSources = inHand.CessionRateSources;
  const tCoveragePremium savedPremium = pricing.CoveragePremium;
  const std::array<double, 6> savedRates = f.ItemRates;
  const tExtractSupplied savedPremium2 = inHand.Rider->ExtractPremium;
  double premiums = 0;
  double allowances = 0;
  for (int i = 1; i <= last && !(premiums > allowances); ++i) {
    RecalculateYear(inHand, pricing, i);
    tCessionPremiums local;
    CessionPieces(inHand, pricing, local);
    AllowanceAgeAndDuration(inHand, pricing, i, !pricing.PremiumPlan.AgeShift);
    AllowanceTables(inHand, pricing);
    Allowances(inHand, pricing, local);
    // The last year counts in part: with a share factor of -0.25 it weighs 0.75. Earlier years
    // count in full.
    const double weight = i == last ? 1 + pricing.TrxFactors.ShareFactor : 1;
    const auto& q = local.Pieces;
    premiums += (q[kPieceBase] + q[kPieceFlatExtra] + q[kPieceMiscellaneous] + q[kPieceFee]) * weight;
    allowances += (q[kPieceBaseAllowance] + q[kPieceFlatExtraAllowance] + q[kPieceMiscellaneousAllowance] +
                   q[kPieceFeeAllowance]) *
                  weight;
  }
  // The restore has to come before the charge-back is added, or it would wipe the amount out
  // again. The age and duration are not saved but worked out anew for the cession's own policy
  // year.
  inHand.PremiumPieces = saved;
  inHand.CessionRateSources = savedSources;
  pricing.CoveragePremium = savedPremium;
  f.ItemRates = savedRates;
  inHand.Rider->ExtractPremium = savedPremium2;
  AllowanceAgeAndDuration(inHand, pricing, f.PolicyYear, !pricing.PremiumPlan.AgeShift);
  if (allowances > premiums) {
    f.ChargeBack = allowances - premiums;
    Pieces(inHand)[kPieceChargeBack] += f.ChargeBack;
  }
}

// Charges back by rates from the treaty's tables, one for each of the five allowance kinds. The
// rates are applied to first-year premiums, so for a later policy year the premiums of year 1 are
// calculated first. They stay in CoveragePremium afterwards; the cession's pieces for the current
// year are separate and keep their values.
void ChargeBackByTables(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  f.PiecePosition = PiecePosition(f.Treaty.ChargeBackSpec.KeyText());
  if (f.PolicyYear > 1) {
    const auto savedOverrides = inHand.Rider->TrailerAmounts;
    RecalculateYear(inHand, pricing, 1);
    inHand.Rider->TrailerAmounts = savedOverrides;
  }
  auto& p = Pieces(inHand);
  const auto& codes = f.Treaty.ChargeBackCodes;
  if (f.PiecePosition > 0)
    f.Treaty.ChargeBackSpec.Key[static_cast<size_t>(f.PiecePosition - 1)] = static_cast<char>(codes[0]);
  ChargeBackPiece(inHand, pricing, codes[0], "Std ChargeBack", p[kPieceBaseAllowance], true,
                  pricing.CoveragePremium.Direct);
  // BasePremium fills the fee from percentage 1; for the charge-back the fee is percentage 0 of
  // the coverage when that is above zero.
  if (inHand.Rider->PremiumPercentages[0] > 0) pricing.CoveragePremium.PolicyFee = inHand.Rider->PremiumPercentages[0];
  // The fee's allowance is reduced only when the treaty says so or the share factor is a full 1 or
  // -1. The charge-back itself is added to its piece in either case.
  ChargeBackPiece(inHand, pricing, codes[1], "Fee ChargeBack", p[kPieceFeeAllowance],
                  f.Treaty.ChargeBackFee || std::fabs(pricing.TrxFactors.ShareFactor) == 1,
                  pricing.CoveragePremium.PolicyFee);
  ChargeBackPiece(inHand, pricing, codes[2], "Sub ChargeBack", p[kPieceTableAllowance], true,
                  pricing.CoveragePremium.Substandard);
  // Both flat extras share one allowance piece, so this call and the next reduce the same amount,
  // one after the other.
  ChargeBackPiece(inHand, pricing, codes[3], "FEx ChargeBack", p[kPieceFlatExtraAllowance], true,
                  pricing.CoveragePremium.FlatExtra1);
  ChargeBackPiece(inHand, pricing, codes[4], "FE2 ChargeBack", p[kPieceFlatExtraAllowance], true,
                  pricing.CoveragePremium.FlatExtra2);
}

}  // namespace

// Sets four of five neighbouring codes. Slot first + 2 is skipped: in the allowance block it
// belongs to the miscellaneous allowance, whose source is set on its own.
void SetSourceCodes(tPolicyInHand& inHand, size_t first, uint8_t code) {
  for (size_t i : {0u, 1u, 3u, 4u}) inHand.CessionRateSources[first + i] = code;
}

namespace {

// Finds the place of the table code in the first ten characters of a key, counted from 1. The
// first '*' marks it; without a star it is position 5 if that is blank or the key is shorter;
// otherwise there is none and the result is 0. So "AB*" gives 3, "ABCD" gives 5 and "ABCDE" gives
// 0. Callers must test for 0 before they subtract 1.
int PiecePositionIn(std::string_view key) {
  const std::string_view k = key.substr(0, 10);
  const size_t star = k.find('*');
  if (star != std::string_view::npos) return static_cast<int>(star) + 1;
  if (k.size() < 5 || k[4] == ' ') return 5;
  return 0;
}

// The view points into the rate reference itself, so it must not outlive it or be taken from a
// temporary.
std::string_view KeyView(const tRateSpec& rate) { return std::string_view(rate.Key.data(), rate.Key.size()); }

}  // namespace

int PiecePosition(const std::string& key) { return PiecePositionIn(key); }

// Chooses the amount an override rate is multiplied by. The base coverage, or a rider with an
// insured number of its own, uses the ceded amount at risk, provided there is a face amount and
// premiums are not charged on face. Other cases use the ceded amount.
int32_t OverrideCededAmount(const tPolicyInHand& inHand, const tPricingState& pricing) {
  if ((IsBaseCoverage(inHand) || (inHand.Rider && inHand.Rider->InsuredNumber != 0)) &&
      pricing.RateCoverage.Face != 0 && !PremiumOnFace(pricing))
    return pricing.PricingCession.CededAmountAtRisk;
  return pricing.RateCoverage.CededAmount;
}

// Turns an override into money according to its kind. '%' takes a percentage of `basis`: 5 on 200
// gives 10. A digit means a fixed amount, cut to the cession's share unless the option or the
// amount's Flag1 says that it is the cession's already. Any other kind is a rate per unit: 2 on a
// ceded 50,000 with units of 1,000 gives 100. The key field keeps kind and amount as text, and the
// source becomes kSourceTr.
double OverridePiece(const tPolicyInHand& inHand, const tPricingState& pricing, const tTrailerAmount& amount,
                     uint8_t& source, std::string& keyField, size_t maximum, double basis) {
  // Bit 7 of the kind is dropped, so a character with that bit set is priced like the one without
  // it.
  const char kind = static_cast<char>(static_cast<uint8_t>(amount.Kind) & 0x7F);
  double piece = 0;
  if (kind == '%') {
    piece = Cents(amount.Amount / 100 * basis);
  } else if (kind >= '0' && kind <= '9') {
    double ratio = 1;
    if (!pricing.PricingOptions.CededAmountShare && amount.Flag1 == 0)
      ratio = PremiumOnFace(pricing)
                  ? SafeDivide(inHand, pricing, pricing.PricingCession.CededAmountAtRisk,
                               inHand.Rider ? inHand.Rider->AmtAtRisk : 0, "Override share of the amount at risk")
                  : SafeDivide(inHand, pricing, pricing.RateCoverage.CededAmount, pricing.RateCoverage.Face,
                               "Override share of the face");
    piece = Cents(amount.Amount) * ratio;
  } else {
    const double unit = inHand.Rider ? inHand.Rider->UnitAmount : 1;
    piece = Cents(SafeDivide(inHand, pricing, OverrideCededAmount(inHand, pricing), unit, "Override per unit") *
                  amount.Amount);
  }
  keyField = (std::string(1, kind) + ":" + FormatPictureText("BBBBB.BB", amount.Amount)).substr(0, maximum);
  source = kSourceTr;
  return piece;
}

// Fills the premium pieces of `target` from CoveragePremium, in an order that lets later sources
// win: the calculated premiums, then the extra-premium override, then the amount given by the
// extract. It is called for the cession itself and, with a temporary target, for every year that
// ChargeBackByYears goes through.
void CessionPieces(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target) {
  auto& p = target.Pieces;
  p[kPieceBase] = pricing.CoveragePremium.Direct;
  SetPolicyFeePiece(inHand, pricing, target);
  const bool extraOverride = inHand.Rider && OverrideApplies(inHand, kExtraPremiumTrailer);
  if (!(extraOverride && IsBaseCoverage(inHand))) p[kPieceTable] = pricing.CoveragePremium.Substandard;
  if (extraOverride) {
    ExtraPremium(inHand, pricing);
    p[kPieceTable] = pricing.CoveragePremium.Substandard;
  }
  p[kPieceFlatExtra] = pricing.CoveragePremium.FlatExtra1 + pricing.CoveragePremium.FlatExtra2;
  if (!inHand.Rider) return;
  bool used = inHand.Rider->ExtractPremium.Used != 0;
  static const std::string kName = "Premium:Base";  // not made again for every cession
  ShareXtrPremium(inHand, pricing, inHand.Rider->ExtractPremium, target, kPieceBase, kSourceBase, kName, 12,
                  pricing.PricingFrame.PremiumKeyFields[0], used);
  // The extract gives one premium that includes the table rating, so the table part is split out
  // of it. With a rating factor of 1.5 and a base of 300, 300 * (1 - 1 / 1.5) = 100 goes to the
  // table piece and 200 stays as base. Both sources must be the extract's, which shows that
  // ShareXtrPremium has just replaced the pieces.
  if (inHand.Rider->RatingFactor > 1 && inHand.CessionRateSources[kSourceBase] == kSourceXT &&
      inHand.CessionRateSources[kSourceTable] == kSourceXT && p[kPieceTable] == 0) {
    const double table = Cents(p[kPieceBase] * (1 - 1 / inHand.Rider->RatingFactor));
    p[kPieceTable] = table;
    p[kPieceBase] -= table;
    inHand.CessionRateSources[kSourceTable] = kSourcePercentOfBase;
  }
}

// Sets the age and the duration index at which allowance tables are read. Normally these are the
// issue age and the policy year less 1. It is called again whenever a step has moved them, as the
// charge-back by years does.
void AllowanceAgeAndDuration(const tPolicyInHand& inHand, tPricingState& pricing, int policyYear, bool shift) {
  tPricingFrame& f = pricing.PricingFrame;
  const tPricingCession& c = pricing.PricingCession;
  f.AllowanceAge = pricing.RateCoverage.IssueAge;
  f.AllowanceIndex = policyYear - 1;
  if (c.AlternativeBasis != 0) {
    f.AllowanceAge = c.ActualIssueAge;
    // Dates are numbers of the form yyyymmdd, so dividing a difference by 10000 gives whole years:
    // from 20200115 to 20230601 the difference is 30486, that is 3 years, and the index is 2.
    if (c.PolicyDate < c.REDate) f.AllowanceIndex = (c.REDate - c.PolicyDate) / 10000 - 1;
    if (shift) {
      // The shift moves the starting point back without changing the attained age: with 5 years
      // between the two dates the age goes down by 5 and the index up by 5.
      const int n = (c.PolicyDate - c.RIDate) / 10000;
      f.AllowanceAge = c.ActualIssueAge - n;
      f.AllowanceIndex += n;
    }
  }
  if (f.Treaty.CARule && inHand.CurrentTrx.TransactionCode == "CA"_code) {
    EngineMessage('E', 1, 1026, 1, tMessageAbout::RiderSlot,
                  f.Treaty.Key + " Actual Issue Age:" + std::to_string(c.ActualIssueAge) + " Rating Age:" +
                      std::to_string(pricing.RateCoverage.IssueAge) + " Dur:" + std::to_string(f.AllowanceIndex) +
                      " Ysu:" + std::to_string(int{c.YearsSinceUnderwriting}),
                  kMessageTraced);
    // This rule replaces what was set above, the alternative basis included: an issue age of 50
    // with 5 years since underwriting is read at age 45 and in the first duration.
    f.AllowanceAge = pricing.RateCoverage.IssueAge - c.YearsSinceUnderwriting;
    f.AllowanceIndex = 0;
  }
}

// Builds the 18-character allowance key: ten characters from the treaty and the plan's override,
// then eight blanks. It also resets the item codes to the treaty's and the item rates to 0, so it
// must run before AllowanceTables; an item that is not looked up later keeps that 0.
void SetUpAllowanceKey(const tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  f.ItemCodes = f.Treaty.AllowanceCodes;
  f.ItemRates.fill(0);
  const std::string_view plan = KeyView(pricing.PremiumPlan.AllowanceOverride);
  const std::string_view treatyKey = KeyView(f.Treaty.AllowanceSpec);
  f.PiecePosition = PiecePositionIn(plan);
  // The plan's position counts when the plan really marks one. The treaty's is taken when the plan
  // gives none but the treaty has a star, or when the plan's position came from a blank, which
  // leaves the treaty's character in force there.
  if ((f.PiecePosition == 0 && treatyKey.find('*') != std::string_view::npos) ||
      (f.PiecePosition != 0 && plan[static_cast<size_t>(f.PiecePosition - 1)] == ' '))
    f.PiecePosition = PiecePositionIn(treatyKey);
  AllowanceAgeAndDuration(inHand, pricing, f.PolicyYear, !pricing.PremiumPlan.AgeShift);
  f.AllowanceKind = f.Treaty.AllowanceSpec.Kind;
  f.AllowanceKey.assign(treatyKey).append(8, ' ');
  // Blank leading characters are filled from the first two item codes and with '0'. This happens
  // before the plan's override is laid over them, so the plan can still replace the defaults.
  if (f.AllowanceKind != 'C' && f.AllowanceKind != 'M') {
    if (f.AllowanceKey[0] == ' ') f.AllowanceKey[0] = static_cast<char>(f.ItemCodes[0]);
    if (f.AllowanceKey[1] == ' ') f.AllowanceKey[1] = static_cast<char>(f.ItemCodes[1]);
    if (f.AllowanceKey[2] == ' ') f.AllowanceKey[2] = '0';
    if (f.AllowanceKey[3] == ' ') f.AllowanceKey[3] = '0';
  }
  const char overrideKind = pricing.PremiumPlan.AllowanceOverride.Kind;
  if (overrideKind != ' ') f.AllowanceKind = overrideKind;
  // A blank in the plan's key keeps the treaty's character, so the byte 0xE1 is there to force a
  // blank. With override kind 'C' the plan's key replaces the treaty's completely, blanks
  // included.
  for (size_t i = 0; i < 10; ++i) {
    const char ch = plan[i];
    if (static_cast<uint8_t>(ch) == 0xE1)
      f.AllowanceKey[i] = ' ';
    else if (ch != ' ' || overrideKind == 'C')
      f.AllowanceKey[i] = ch;
  }
  if (f.AllowanceKind != 'C') {
    const char defaults[5] = {pricing.RateCoverage.ClassCode, pricing.RateCoverage.Sex, pricing.RateCoverage.Smoker,
                              '0', Base62Digit(pricing.RateCoverage.Band)};
    // Positions 6 to 10 that are still blank, also those blanked by the plan just above, take the
    // class, sex, smoker code, '0' and band.
    for (size_t i = 5; i < 10; ++i)
      if (f.AllowanceKey[i] == ' ') f.AllowanceKey[i] = defaults[i - 5];
  }
}

// Looks up the rates of standard, substandard and policy fee, then of the flat extras. The flat
// extras must come last, because their lookup may change the key, kind and piece position the
// others use. With no flat-extra premium their lookup is skipped.
void AllowanceTables(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  const size_t a = kSourceAllowances;
  AllowanceItemRate(inHand, pricing, 0, "Standard", inHand.CessionRateSources[a + 0], f.AllowanceKeyFields[0]);
  if (inHand.Rider && OverrideApplies(inHand, kExtraPremiumTrailer) && f.PiecePosition > 0 &&
      !pricing.PricingCession.OwnCode) {
    // When the extra premium is overridden, the substandard item reads its table under treaty code
    // 5 instead of code 1. This holds only while the plan leaves the piece position open, and must
    // be done before that item is looked up.
    const char at = pricing.PremiumPlan.AllowanceOverride.Key[static_cast<size_t>(f.PiecePosition - 1)];
    if (at == ' ' || at == '*') f.ItemCodes[1] = f.ItemCodes[5];
  }
  AllowanceItemRate(inHand, pricing, 1, "Substandard", inHand.CessionRateSources[a + 3], f.AllowanceKeyFields[3]);
  AllowanceItemRate(inHand, pricing, 2, "Policy Fee", inHand.CessionRateSources[a + 4], f.AllowanceKeyFields[4]);
  if (pricing.CoveragePremium.FlatExtra1 != 0 || pricing.CoveragePremium.FlatExtra2 != 0)
    FlatExtraAllowances(inHand, pricing);
}

// Replaces rated allowances with the override amounts, so it has to run after they are set. A
// paid-up cession gets none unless its treaty allows it. For a percentage the basis is the
// cession's piece or the calculated premium, as the treaty says; the two differ when the extract's
// amount has replaced the piece.
void OverrideAllowances(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target) {
  if (!inHand.Rider) return;
  tPricingFrame& f = pricing.PricingFrame;
  if (!f.Treaty.AllowancesOnPaidUp && pricing.PricingCession.PaidUp) return;
  auto& p = target.Pieces;
  const size_t a = kSourceAllowances;
  if (OverrideApplies(inHand, kAllowanceTrailer))
    p[kPieceBaseAllowance] = OverridePiece(
        inHand, pricing, inHand.Rider->TrailerAmounts[kAllowanceTrailer], inHand.CessionRateSources[a + 0],
        f.AllowanceKeyFields[0], 12, f.Treaty.AllowanceOnCessionBase ? p[kPieceBase] : pricing.CoveragePremium.Direct);
  if (OverrideApplies(inHand, kExtraAllowanceTrailer))
    p[kPieceTableAllowance] =
        OverridePiece(inHand, pricing, inHand.Rider->TrailerAmounts[kExtraAllowanceTrailer],
                      inHand.CessionRateSources[a + 3], f.AllowanceKeyFields[3], 12,
                      f.Treaty.AllowanceOnCessionBase ? p[kPieceTable] : pricing.CoveragePremium.Substandard);
  if (OverrideApplies(inHand, kMiscAllowanceTrailer))
    p[kPieceMiscellaneousAllowance] =
        OverridePiece(inHand, pricing, inHand.Rider->TrailerAmounts[kMiscAllowanceTrailer],
                      inHand.CessionRateSources[a + 2], f.AllowanceKeyFields[2], 12, p[kPieceMiscellaneous]);
}

// Multiplies the premium pieces of `target` by the item rates: item 0 goes with the base, 1 with
// the table and 2 with the fee. It expects CessionPieces to have filled the same target and
// AllowanceTables to have set the rates.
void Allowances(tPolicyInHand& inHand, tPricingState& pricing, tCessionPremiums& target) {
  tPricingFrame& f = pricing.PricingFrame;
  auto& p = target.Pieces;
  p[kPieceBaseAllowance] = CentsOrZero(p[kPieceBase] * f.ItemRates[0]);
  p[kPieceFeeAllowance] = CentsOrZero(p[kPieceFee] * f.ItemRates[2]);
  p[kPieceTableAllowance] = CentsOrZero(p[kPieceTable] * f.ItemRates[1]);
  OverrideAllowances(inHand, pricing, target);
  const int limit = f.Treaty.FlatExtraYearLimit;
  // A flat extra that runs for fewer years than the treaty's limit uses item 3, a longer one item
  // 4. With a limit of 10, one of 5 years takes item 3 and one of 10 years item 4.
  const double rate1 = pricing.RateCoverage.FlatExtra1Years < limit ? f.ItemRates[3] : f.ItemRates[4];
  const double rate2 = pricing.RateCoverage.FlatExtra2Years < limit ? f.ItemRates[3] : f.ItemRates[4];
  p[kPieceFlatExtraAllowance] = CentsOrZero(pricing.CoveragePremium.FlatExtra1 * rate1) +
                                CentsOrZero(pricing.CoveragePremium.FlatExtra2 * rate2);
  // With this option an overridden premium carries no allowances at all, so those just calculated
  // are cleared, allowance overrides included.
  if (inHand.Rider && OverrideApplies(inHand, kPremiumTrailer) && pricing.PricingOptions.OverrideAllowancesOff) {
    for (size_t i = kPieceBaseAllowance; i <= kPieceFeeAllowance; ++i) p[i] = 0;
    SetSourceCodes(inHand, kSourceAllowances, kSourceTr);
  }
}

// Decides whether a cession that ends or is reversed pays allowances back, and by which method.
// The charge-back goes into its own piece; in policy year 1 the table method lowers the allowances
// as well. It needs the finished pieces and allowances of the cession.
void CalculateChargeBack(tPolicyInHand& inHand, tPricingState& pricing) {
  ShowProcedureName("PX CalculateChargeBack");
  tPricingFrame& f = pricing.PricingFrame;
  const tPricingCession& c = pricing.PricingCession;
  f.Block.fill(0);
  f.ChargeBack = 0;
  const std::string& code = inHand.CurrentTrx.TransactionCode;
  const bool ending = inHand.CurrentTrx.Reason == "TR"_code || code == "RS"_code;
  // When the transaction covers only part of the period, the fee and its allowance are dropped.
  // NoFee is raised as well so that the recalculation inside the charge-back does not bring the
  // fee back into the pieces.
  if (!f.Treaty.NoChargeBack && ending && std::fabs(pricing.TrxFactors.ShareFactor) < 1) {
    f.NoFee = true;
    Pieces(inHand)[kPieceFee] = 0;
    Pieces(inHand)[kPieceFeeAllowance] = 0;
  }
  // Each of these statuses blocks the charge-back unless the treaty names it; a cession with none
  // of them passes.
  const bool statusAllows = (!c.Lapsed || f.Treaty.ChargeBackOnLapse) &&
                            (!c.Surrendered || f.Treaty.ChargeBackOnSurrender) &&
                            (!c.Converted || f.Treaty.ChargeBackOnConversion) &&
                            (!c.NonForfeiture || f.Treaty.ChargeBackOnNonForfeiture);
  // A termination counts only when the cession is paid to the very date of the change, a reversal
  // in any case. Nothing is charged back from the policy date itself, on own cessions, on
  // recapture, or when the treaty has no method, no tables ("N/A") or no key.
  const bool goOn = ((inHand.CurrentTrx.Reason == "TR"_code && c.REDate == c.ChangeDate) || code == "RS"_code) &&
                    c.ChangeDate != c.PolicyDate && !c.OwnCode && !c.Recapture && !c.Status12 && statusAllows &&
                    f.Treaty.ChargeBackMethod != ' ' && TrimBlanks(f.Treaty.ChargeBackSpec.KeyText()) != "N/A"_code &&
                    f.Treaty.Key != kNoTreatyKey && inHand.Rider != nullptr;
  if (goOn) {
    f.Sign = code == "RS"_code ? -1 : 1;
    // A digit as the method means accumulating year by year; any other non-blank letter means
    // rates from the charge-back tables.
    if (f.Treaty.ChargeBackMethod >= '0' && f.Treaty.ChargeBackMethod <= '9')
      ChargeBackByYears(inHand, pricing);
    else
      ChargeBackByTables(inHand, pricing);
  }
  // The charge-back may have calculated a fee again, so it is cleared once more for a cession
  // without one.
  if (f.NoFee) pricing.CoveragePremium.PolicyFee = 0;
}

// Works out the premium charge and the stamp duty from the finished pieces, after overrides,
// extract amounts and charge-back have had their say. The raw treaty rates are in 1/100000: 2500
// is 0.025, or 2.5 %.
void CalculateChargeAndStampDuty(tPolicyInHand& inHand, tPricingState& pricing, int32_t date) {
  const tPricingTerms& t = pricing.PricingFrame.Treaty;
  const std::string& code = inHand.CurrentTrx.TransactionCode;
  double chargeRate = TreatyRate(pricing, t.PremiumChargeRate / 100000.0, "Premium Charge");
  const std::string& exempt = pricing.PricingOptions.ExemptCodes;
  // The transaction code may stand anywhere in the first 40 characters of the list. A code that is
  // not exactly two characters long is never exempt.
  if (exempt.find_first_not_of(' ') != std::string::npos && code.size() == 2 &&
      std::string_view(exempt).substr(0, 40).find(code) != std::string_view::npos)
    chargeRate = 0;
  // With yyyymmdd dates a difference below 10000 is less than a year: a reversal on 20240301 of a
  // reissue of 20230601 differs by 9700 and bears no charge, one on 20240601 does.
  if (pricing.PricingOptions.Reissue && code == "RS"_code && date - pricing.PricingCession.ReissueDate < 10000)
    chargeRate = 0;
  auto& p = Pieces(inHand);
  const double feeSwitch = t.FeeInCharges ? 1 : 0;
  // Gross is the premium before allowances, net the premium after them, and the fee counts in both
  // or in neither. Base 1,000 with an allowance of 200 and no fee in charges gives 1,000 gross and
  // 800 net, so a charge of 2.5 % is 25 or 20, depending on the treaty.
  const double gross = p[kPieceBase] + p[kPieceTable] + p[kPieceFlatExtra] + p[kPieceFee] * feeSwitch;
  const double net = (p[kPieceBase] - p[kPieceBaseAllowance]) + (p[kPieceTable] - p[kPieceTableAllowance]) +
                     (p[kPieceFlatExtra] - p[kPieceFlatExtraAllowance]) +
                     (p[kPieceFee] - p[kPieceFeeAllowance]) * feeSwitch;
  p[kPiecePremiumCharge] = CentsOrZero(chargeRate * (t.PremiumChargeOnNet ? net : gross));
  const double perPremium = TreatyRate(pricing, t.StampDutyPerPremium / 100000.0, "Stamp Duty per Premium");
  // Kept for TreatyCommission, which takes off the duty on the commission later.
  pricing.PricingFrame.StampDutyPerPremium = perPremium;
  const double perAmount = t.StampDutyPerAmount / 100000.0;
  const double basis = t.StampDutyOnNet ? net : gross;
  const double onPremium = CentsOrZero(perPremium * basis);
  const int32_t amount = PremiumBasisAmount(pricing);
  // The duty has three parts: on the amount, on the premium and a fixed sum per policy. A raw
  // amount rate of 50 is 0.0005; on an amount of 100,000 that is 10,000 * 0.0005 = 5.00.
  p[kPieceStampDuty] = CentsOrZero(amount / 10.0 * perAmount) + onPremium + t.StampDutyPerPolicy;
  if (p[kPieceStampDuty] != 0 && Tracing())
    EngineTrace(20006, 1, tMessageAbout::RiderSlot,
                pricing.RateCoverage.Reinsurer + ":" + FormatPictureText("ZZ,ZZZ.ZZ", p[kPieceStampDuty]) + " =" +
                    FormatPictureText("ZZ,ZZZ.ZZZZZ", perAmount) + " -" +
                    FormatPictureText("ZZZ.ZZ", perPremium * 100) + "% " + " on " +
                    (t.StampDutyOnNet ? "Net:" : "Gross:") + FormatPictureText("ZZZ,ZZZ,ZZ9.99", basis) + " premium" +
                    " *" + FormatPictureText("ZZZ,ZZZ", amount) + " / 10.0" + " +" +
                    FormatPictureText("ZZZ.ZZ", t.StampDutyPerPolicy));
}

// Takes the blank-table mark off the source codes and reports it where it matters. This is the
// base premium of the base coverage, ceded to another company, with a non-zero mode and period
// factor. It runs last so that the mark is gone from these nine codes when the pricing returns.
void ReportPremiumSource(tPolicyInHand& inHand, const tPricingState& pricing) {
  static const char* const kNames[] = {"Premium:Base",     "Premium:FlatExtra", "Premium:Miscellanous",
                                       "Premium:Table",    "Premium:PolicyFee", "Premium:Dividend",
                                       "Premium:PolicyLoanInterest", "Premium:PremiumTax", "Premium:RecaptureFee"};
  // Runs parallel to kNames: entry k of both belongs to the same amount, so the two must be
  // changed together, along with the count of nine in the loops.
  static const size_t kIndexes[] = {kSourceBase,     kSourceFlatExtra,    kSourceMiscellaneous,
                                    kSourceTable,    kSourceFee,          kSourceDividend,
                                    kSourceLoanInterest, kSourcePremiumTax, kSourceRecaptureFee};
  // Most cessions have no blank table: the nine sources looked at together first.
  uint8_t marks = 0;
  for (size_t k = 0; k < 9; ++k) marks |= inHand.CessionRateSources[kIndexes[k]];
  if ((marks & kBlankTableMark) == 0) return;
  for (size_t k = 0; k < 9; ++k) {
    uint8_t& code = inHand.CessionRateSources[kIndexes[k]];
    if ((code & kBlankTableMark) == 0) continue;
    // The mark goes before the tests below, so it is also removed where nothing is reported.
    code = static_cast<uint8_t>(code & ~kBlankTableMark);
    if (kIndexes[k] != kSourceBase || !IsBaseCoverage(inHand)) continue;
    if (pricing.RateCoverage.Reinsurer == pricing.RateCoverage.CompanyCode) continue;
    if (pricing.TrxFactors.ModeFactor == 0 || pricing.TrxFactors.PeriodFactor == 0) continue;
    EngineMessage('E', pricing.PricingCession.RenewalRun ? 2 : 3, 109, 1, tMessageAbout::RiderSlot,
                  pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey + ":" + RateSourceText(code) +
                      ":" + kNames[k],
                  kMessageTraced);
  }
}

// Replaces five neighbouring pieces, starting at `first`, with the cession's share of the amount
// the extract gives for the coverage. It serves the premium and the allowance. The mark in
// amounts.Used lets the cessions of one coverage draw on the same amount until it is used up. An
// amount meant for another reinsurer, or a treaty that ignores extract premiums, leaves things as
// they are.
void ShareXtrPremium(tPolicyInHand& inHand, tPricingState& pricing, tExtractSupplied& amounts, tCessionPremiums& pieces,
                     size_t first, size_t sources, const std::string& name, size_t maximum, std::string& keyField,
                     bool& used) {
  const tPricingCession& c = pricing.PricingCession;
  auto& p = pieces.Pieces;
  // A termination clears the calculated pieces first and then goes on, so an amount from the
  // extract can still fill them. It also passes over the treaty's wish to ignore extract premiums.
  if (c.Termination) {
    for (size_t i = 0; i < 5; ++i) p[first + i] = 0;
    SetSourceCodes(inHand, sources, kSourceTr);
  } else if (pricing.PricingFrame.Treaty.IgnoreExtractPremiums) {
    return;
  }
  // The extract's participation code blank-padded to two characters.
  const std::string& given = c.ExtractParticipation;
  const std::string participation{given.size() > 0 ? given[0] : ' ', given.size() > 1 ? given[1] : ' '};
  const bool participationNamed = NotBlank(participation);
  if (participationNamed && participation != pricing.RateCoverage.Reinsurer) return;
  double s = amounts.Annual * 100;
  // The actual amount wins over the annual one, and message 346 is written when both are there. In
  // extract mode the transaction factors are changed in the shared pricing state as well, so later
  // steps of this cession use the new ones.
  if (amounts.Actual != 0 && amounts.Used == 0) {
    if (s != 0) {
      char buffer[96];
      std::snprintf(buffer, sizeof buffer, "Annual=%.0f Actual=%.0f", amounts.Annual, amounts.Actual);
      EngineMessage('E', 2, 346, 1, tMessageAbout::RiderSlot, buffer, kMessageTraced);
    }
    s = amounts.Actual * 100;
    if (pricing.PricingOptions.ExtractMode) {
      pricing.TrxFactors.ModeFactor = 1;
      pricing.TrxFactors.ShareFactor = pricing.TrxFactors.PeriodFactor;
    }
  }
  if (amounts.Used == 0 && s != 0) {
    for (size_t i = 0; i < 5; ++i) p[first + i] = 0;
    // Up to ten source codes are set, bounded by the end of the array, which is more than the five
    // pieces cleared above.
    for (size_t i = 0; i < 10 && sources + i < inHand.CessionRateSources.size(); ++i)
      inHand.CessionRateSources[sources + i] = kSourceXT;
    if (first == kPieceBaseAllowance) p[kPiecePremiumCharge] = p[kPieceStampDuty] = 0;
    // An amount that names this reinsurer belongs to it in full. Otherwise the cession gets its
    // share by face or by amount at risk: 40,000 ceded of a face of 100,000 gives 0.4. If there is
    // nothing to share by, the division by 0 is made on purpose, as it fails the policy with the
    // cession's name.
    double share = 1;
    if (!participationNamed) {
      if (PremiumOnFace(pricing) && pricing.RateCoverage.Face > 0)
        share = static_cast<double>(pricing.RateCoverage.CededAmount) / pricing.RateCoverage.Face;
      else if (inHand.Rider && inHand.Rider->AmtAtRisk > 0)
        share = static_cast<double>(c.CededAmountAtRisk) / inHand.Rider->AmtAtRisk;
      else
        share = SafeDivide(inHand, pricing, c.CededAmountAtRisk, 0, name + " share of the amount at risk");
    }
    const bool divides = pricing.TrxFactors.ModeFactor != 0 && pricing.TrxFactors.PeriodFactor != 0 &&
                         !(pricing.PricingOptions.Reversal && inHand.PolicyState.ReversalSeen) &&
                         !pricing.PricingOptions.NoDivide &&
                         !(pricing.PricingOptions.ExtractMode && (amounts.Actual != 0 || amounts.Annual != 0));
    // The amount is raised to a full-period figure, because pieces are multiplied by the share
    // factor afterwards, as the trace below does. An amount of 500 with a factor of 0.5 becomes
    // 1,000; a share of 0.4 stores 400, and 400 * 0.5 gives 200, which is 0.4 of the 500.
    if (divides)
      s = SafeDivide(inHand, pricing, s, std::fabs(pricing.TrxFactors.ShareFactor),
                     name + " by the transaction factor");
    if (pricing.TrxFactors.ModeFactor != 0 && pricing.TrxFactors.PeriodFactor != 0) p[first] = s / 100 * share;
    if (Tracing())
      EngineTrace(20122, 1, tMessageAbout::RiderSlot,
                  name + ">" + pricing.RateCoverage.Reinsurer + " " +
                      "Reinsurer Share:" + FormatPictureText("Z,ZZZ.ZZ", share * 100) + "% " +
                      "* Xtr:" + FormatPictureText("Z,ZZZ.ZZ", s / 100) + " " + "=" +
                      FormatPictureText("Z,ZZZ.ZZ", p[first] * pricing.TrxFactors.ShareFactor));
    keyField = (FormatPictureText("BBBBBB9.99", s / 100)).substr(0, maximum);
    // An amount shared by several cessions stays open until the last one has taken its part;
    // marking it earlier would leave the later cessions without theirs.
    used = participationNamed || c.LastNode;
    if (first == kPieceBase)
      pricing.PricingFrame.ExtractBase = true;
    else
      pricing.PricingFrame.ExtractBaseAllowance = true;
  }
  amounts.Used = used ? 1 : 0;
  if (amounts.Used && c.Termination) amounts.Actual = 0;
}

// The frame is reused from one cession to the next, so anything not reset here would carry over. A
// field added to the frame needs its line here. The treaty terms are copied, since the flat-extra
// and charge-back steps write into their keys.
void ResetPricingFrame(tPricingFrame& f, const tPricingTerms& treaty, int policyYear) {
  f.Treaty = treaty;
  f.PolicyYear = policyYear;
  f.AllowanceAge = 0;
  f.AllowanceIndex = 0;
  f.ItemCodes.fill(0);
  f.ItemRates.fill(0);
  f.AllowanceKind = ' ';
  f.AllowanceKey.assign(18, ' ');
  f.PiecePosition = 0;
  f.Block.fill(0);
  f.ChargeBack = 0;
  f.Sign = 1;
  f.NoFee = false;
  for (std::string& field : f.AllowanceKeyFields) field.clear();
  for (std::string& field : f.PremiumKeyFields) field.clear();
  f.ChargeBackKeyField.clear();
  f.StampDutyPerPremium = 0;
  f.ExtractBase = false;
  f.ExtractBaseAllowance = false;
}

std::array<double, 3> TrxFactorValues(const tPricingState& pricing) {
  const tTXFactorBlock& factors = pricing.TrxFactors;
  return {factors.ModeFactor, factors.PeriodFactor, factors.ShareFactor};
}

// Prices the cession in hand. It expects the treaty terms from SetUpTreatyPremiumTerms, the
// amounts and statuses from GetREAmounts and the source codes saved in SavedRateSources. The
// results are inHand.PremiumPieces and inHand.CessionRateSources. The pieces are not cleared at
// the start, while charge-back and commission are added to what they hold, so the caller's
// starting values count.
void CalculateReinsurancePremiums(tPolicyInHand& inHand, tPricingState& pricing, int policyYear, bool rider,
                                  int32_t date) {
  (void)rider;
  ShowProcedureName("PX CalculateReinsurancePremiums");
  tPricingFrame& f = pricing.PricingFrame;
  const tPricingCession& c = pricing.PricingCession;
  // 1. Each cession starts from the sources of the direct premiums and its
  // own copy of the treaty's terms.
  ResetPricingFrame(f, pricing.TreatyTerms, policyYear);
  inHand.CessionRateSources = pricing.SavedRateSources;
  // 2. The cession's band and premium mode.
  static const tPlanImage kNoPlan;
  pricing.RateCoverage.Band =
      static_cast<uint8_t>(FindTreatyBand(inHand.TreatyInHand ? *inHand.TreatyInHand : TY.Image,
                                          pricing.RateCoverage.Face, inHand.Rider ? inHand.Rider->Plan : kNoPlan));
  if (f.Treaty.PremiumMode == 'P') pricing.PricingCession.PremiumMode = c.POPremiumMode;
  // 3. The reinsurer's own override amounts for this cession.
  const tCessionOverrides overrides(inHand, pricing.RateCoverage.Reinsurer);
  // 4-5. The premiums of the cession.
  int age = pricing.RateCoverage.IssueAge;
  int year = policyYear;
  // The premium is priced from the last underwriting: issue age 40 in policy year 8, underwritten
  // again 5 years after issue, is read as age 45 in year 3. The attained age stays the same.
  if (!(IsBaseCoverage(inHand) && c.Termination) && !pricing.PremiumPlan.AgeShift) {
    age += c.YearsSinceUnderwriting;
    year -= c.YearsSinceUnderwriting;
  }
  CessionReinsurancePremiums(inHand, pricing, age, year);
  // 6. No fee on statuses 81 to 83 when the company says so.
  f.NoFee = c.Status81to83 && pricing.PricingOptions.NoFeeOn81to83;
  // 7. Allowance key and sources.
  SetUpAllowanceKey(inHand, pricing);
  const uint8_t allowanceSource = NotBlank(pricing.PremiumPlan.AllowanceOverride.Key) ? kSourcePH : kSourceTY;
  for (size_t i : {0u, 1u, 3u, 4u}) inHand.CessionRateSources[kSourceAllowances + i] = allowanceSource;
  if (c.AlternativeBasis != 0 && f.Treaty.AlternativeAllowanceSpec.Key[0] != ' ') {
    const tRateSpec& alt = f.Treaty.AlternativeAllowanceSpec;
    f.AllowanceKind = alt.Kind;
    f.AllowanceKey = alt.KeyText() + std::string(8, ' ');
    // A '#' in the alternative key stands for the basis itself and is replaced by its base-62
    // digit, so one key in the treaty serves several bases.
    for (char& ch : f.AllowanceKey)
      if (ch == '#') ch = Base62Digit(c.AlternativeBasis);
    for (size_t i : {0u, 1u, 3u, 4u}) inHand.CessionRateSources[kSourceAllowances + i] = kSourceTY;
    f.PiecePosition = PiecePosition(alt.KeyText());
    if (f.PiecePosition > 0) {
      const char letter = alt.Key[static_cast<size_t>(f.PiecePosition - 1)];
      // A fixed letter at the piece position is also made the code of the first three items.
      // Otherwise AllowanceRate would write each item's own code over it. Items without a table
      // stay without one.
      if (letter != '*' && letter != ' ')
        for (size_t i : {0u, 1u, 2u})
          if (f.Treaty.AllowanceCodes[i] != kNoTableCode) f.ItemCodes[i] = static_cast<uint8_t>(letter);
    }
  }
  // 8. Allowance rates.
  AllowanceTables(inHand, pricing);
  // 9. Stamp duty rates of the treaty.
  if (Tracing())
    EngineTrace(20006, 1, tMessageAbout::RiderSlot,
                "PX1718:" + pricing.RateCoverage.Reinsurer + ":" +
                    "Rates.StampDutyPerPolicy:" + FormatPictureText("ZZ,ZZZ.ZZ", f.Treaty.StampDutyPerPolicy) +
                    "Rates.StampDutyPerPremium:" + FormatPictureText("ZZZ.ZZZ", f.Treaty.StampDutyPerPremium / 1000.0) +
                    "%" + "TY.Calc.StampDutyPerPolicy " + FormatPictureText("ZZ,ZZZ.ZZ", f.Treaty.StampDutyPerPolicy));
  // 10.
  inHand.CessionRateSources[kSourceAllowances + 2] = c.OwnAllowance ? kSourcePercentOfBase : kSourceRI;
  // 11. The pieces, their allowances and the charge-back.
  OverridePremiums(inHand, pricing);
  // The overrides must already be in CoveragePremium here. The pieces are then built from it, the
  // allowances from the pieces, and the charge-back may lower the allowances again.
  CessionPieces(inHand, pricing, inHand.PremiumPieces);
  Allowances(inHand, pricing, inHand.PremiumPieces);
  CalculateChargeBack(inHand, pricing);
  // 12. The extract's allowance.
  if (inHand.Rider) {
    static const std::string kAllowanceName = "Allowance:Base";  // not made again for every cession
    bool used = inHand.Rider->ExtractAllowance.Used != 0;
    ShareXtrPremium(inHand, pricing, inHand.Rider->ExtractAllowance, inHand.PremiumPieces, kPieceBaseAllowance,
                    kSourceAllowances, kAllowanceName, 12, f.AllowanceKeyFields[0], used);
  }
  // On a termination with a premium from the extract but no allowance from it, the calculated
  // allowances would not match that premium. They are cleared and take over the source codes of
  // the premiums.
  if (f.ExtractBase && !f.ExtractBaseAllowance && c.Termination) {
    for (size_t i = kPieceBaseAllowance; i <= kPieceFeeAllowance; ++i) Pieces(inHand)[i] = 0;
    for (size_t i = 0; i < 5; ++i) inHand.CessionRateSources[kSourceAllowances + i] = inHand.CessionRateSources[i];
  }
  // 13.
  CalculateChargeAndStampDuty(inHand, pricing, date);
  PremiumSummary(inHand, pricing);
  // 14-15.
  AddToZeroPremiumList(inHand, pricing);
  TreatyCommission(inHand, pricing);
  // 16. An action code on the extract: no pieces for the transaction.
  if (c.ActionCodeSet) {
    // The pieces are replaced by empty ones, but their Byte is carried over. The message number
    // tells a reversal back to the policy date or later (1051) from other action codes (1050).
    const uint8_t mark = inHand.PremiumPieces.Byte;
    inHand.PremiumPieces = tCessionPremiums{};
    inHand.PremiumPieces.Byte = mark;
    inHand.CessionRateSources.fill(0);
    const tMessageRecord none{};
    WriteErrorAndTrace('W', 1, c.ReverseToFromPolicyDate ? 1051 : 1050, 1, "Dur:" + TwoDigits(policyYear), &none);
  }
  // 17.
  ReportPremiumSource(inHand, pricing);
  // Every piece is stored as 32-bit cents: one that does not fit fails the
  // policy here. All are looked at together first: they almost always fit.
  const auto fits = [](double piece) { return std::fabs(piece * 100) < 2147483647.0; };
  // The limit is 21,474,836.47 in either direction. A NaN fails the comparison and so counts as
  // not fitting.
  bool allFit = true;
  for (double piece : inHand.PremiumPieces.Pieces) allFit &= fits(piece);
  if (!allFit)
    for (double piece : inHand.PremiumPieces.Pieces)
      if (!fits(piece)) (void)ToInt32(piece * 100, "A premium piece of cession " + CessionName(inHand, pricing));
}

// Scales the ceded amount to the coverage's face on the transaction date: 40,000 ceded of 100,000,
// with a face of 90,000 on that date, gives 90,000 * 0.4 = 36,000. The result is also stored as
// the amount at risk, in the pricing state and in the cession's working record. Without a monthly
// face record, with a face of 0 or less, or when the plan handles monthly faces itself, the ceded
// amount is returned and nothing is changed.
int32_t ReinsuredFaceFromTrailer(const tPolicyInHand& inHand, tPricingState& pricing) {
  const int32_t ceded = pricing.RateCoverage.CededAmount;
  const tPricingCession& c = pricing.PricingCession;
  if (pricing.PremiumPlan.MonthlyFace || !c.MonthlyFaceRecord || pricing.RateCoverage.Face <= 0) return ceded;
  const double share = static_cast<double>(ceded) / pricing.RateCoverage.Face;
  const int32_t face = ToInt32(static_cast<double>(RoundDecimals(0, c.CoverageFaceForDate * share)),
                               "Reinsured face of cession " + CessionName(inHand, pricing));
  pricing.PricingCession.CededAmountAtRisk = face;
  RECededAmountAtRisk(RE.Working.Values) = face;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, " was:%.0f Reinsured Face:%.0f", static_cast<double>(ceded),
                static_cast<double>(face));
  if (Tracing()) EngineTrace(20130, 1, tMessageAbout::RiderSlot, pricing.RateCoverage.Reinsurer + ":" + buffer);
  return face;
}

// Decodes the treaty's bytes into the terms the pricing works with. Not all rates are scaled here:
// the commission is divided by 100000 and the duty per policy by 100, but the premium charge and
// the two stamp duty rates stay raw and are divided where they are used. Scaling them here too
// would divide them twice.
tPricingTerms TreatyTermsOf(const tTreatyImage& t) {
  tPricingTerms terms;
  terms.Key = t.Key();
  terms.PremiumMode = t.Letter(kTYImagePremiumMode);
  terms.AllowanceSpec = t.RateRef(kTYImageAllowanceSpec);
  terms.AlternativeAllowanceSpec = t.RateRef(kTYImageAlternativeAllowanceSpec);
  terms.FlatExtraAllowanceSpec = t.RateRef(kTYImageFlatExtraAllowanceSpec);
  for (size_t i = 0; i < terms.AllowanceCodes.size(); ++i)
    terms.AllowanceCodes[i] = t.TableCode(kTYImageAllowanceCodes + i);
  terms.FlatExtraYearLimit = t.Byte(kTYImageFlatExtraYearLimit);
  terms.ChargeBackMethod = t.Letter(kTYImageChargeBackMethod);
  terms.ChargeBackSpec = t.RateRef(kTYImageChargeBackSpec);
  for (size_t i = 0; i < terms.ChargeBackCodes.size(); ++i)
    terms.ChargeBackCodes[i] = t.TableCode(kTYImageChargeBackCodes + i);
  // Four neighbouring bytes, in this order: lapse, surrender, conversion, non-forfeiture.
  terms.ChargeBackOnLapse = t.Byte(kTYImageChargeBackAfter) != 0;
  terms.ChargeBackOnSurrender = t.Byte(kTYImageChargeBackAfter + 1) != 0;
  terms.ChargeBackOnConversion = t.Byte(kTYImageChargeBackAfter + 2) != 0;
  terms.ChargeBackOnNonForfeiture = t.Byte(kTYImageChargeBackAfter + 3) != 0;
  terms.NoChargeBack = t.Byte(kTYImageNoChargeBack) != 0;
  terms.ChargeBackFee = t.Byte(kTYImageChargeBackFee) != 0;
  terms.PremiumChargeRate = t.Int32(kTYImagePremiumChargeRate);
  terms.StampDutyPerAmount = t.Int32(kTYImageStampDutyPerAmount);
  terms.StampDutyPerPremium = t.Int32(kTYImageStampDutyPerPremium);
  terms.StampDutyPerPolicy = t.Int32(kTYImageStampDutyPerPolicy) / 100.0;
  terms.CommissionRate = t.Int32(kTYImageCommissionRate) / 100000.0;
  terms.PremiumChargeOnNet = t.Byte(kTYImagePremiumChargeOnNet) != 0;
  terms.StampDutyOnNet = t.Byte(kTYImageStampDutyOnNet) != 0;
  terms.FeeInCharges = t.Byte(kTYImageFeeInCharges) != 0;
  terms.ChargesFee = t.Byte(kTYImageChargesFee) != 0;
  terms.PolicyFeeSpec = t.RateRef(kTYImagePolicyFeeSpec);
  terms.KeepsFee = t.Byte(kTYImageKeepsFee) != 0;
  terms.FeeOnBaseOnly = t.Byte(kTYImageFeeOnBaseOnly) != 0;
  // The stored byte says the opposite of the field: 0 means that paid-up cessions do get
  // allowances.
  terms.AllowancesOnPaidUp = t.Byte(kTYImageNoPaidUpAllowances) == 0;
  terms.AllowanceOnCessionBase = t.Byte(kTYImageAllowanceOnCessionBase) != 0;
  terms.IgnoreExtractPremiums = t.Byte(kTYImageIgnoreExtractPremiums) != 0;
  terms.PremiumsOnNonForfeiture = t.Byte(kTYImagePremiumsOnNonForfeiture) != 0;
  terms.PremiumsOnPaidUp = t.Byte(kTYImagePremiumsOnPaidUp) != 0;
  terms.CARule = t.Byte(kTYImageCARule) != 0;
  return terms;
}

namespace {

// The terms of `treaty`, decoded when its bytes were not seen before under
// its key.
const tDecodedTreatyTerms& DecodedTermsOf(tPricingState& pricing, const tTreatyImage& treaty) {
  // A run reads a few hundred treaties at most; more start the table afresh.
  constexpr size_t kMostTreaties = 1024;
  const std::string key(reinterpret_cast<const char*>(&treaty.Bytes[kTYImageKey]), kTreatyKeyLength);
  auto found = pricing.DecodedTreaties.find(key);
  // The whole image is compared and not just the key, because a treaty can come back under the
  // same key with other bytes. The entry is then decoded again in place.
  if (found != pricing.DecodedTreaties.end() && found->second.Treaty.Bytes == treaty.Bytes) return found->second;
  if (found == pricing.DecodedTreaties.end()) {
    // The table is emptied before the new entry goes in, so the reference returned stays good. It
    // holds until a later call decodes or clears, which is why the caller copies the terms at
    // once.
    if (pricing.DecodedTreaties.size() >= kMostTreaties) pricing.DecodedTreaties.clear();
    found = pricing.DecodedTreaties.emplace(key, tDecodedTreatyTerms{}).first;
  }
  tDecodedTreatyTerms& d = found->second;
  d.Treaty = treaty;
  d.Premium = TreatyPremiumTermsOf(treaty);
  d.Terms = TreatyTermsOf(treaty);
  d.WaiverBenefit = PlainText(treaty.Text(kTYImageWaiverBenefit, 2));
  d.WaiverPeriod = PlainText(treaty.Text(kTYImageWaiverPeriod, 3));
  d.WaiverNumber = PlainText(treaty.Text(kTYImageWaiverNumber, 3));
  return d;
}

}  // namespace

void SetUpTreatyPremiumTerms(tPricingState& pricing, const tTreatyImage& treaty, bool found) {
  // A treaty not found leaves the image of the one read before: none of
  // its terms may price this cession.
  if (!found) {
    pricing.TreatyPremium = tTreatyPremiumTerms{};
    pricing.TreatyTerms = tPricingTerms{};
    pricing.RateCoverage.TreatyWaiverBenefit = "  ";
    pricing.RateCoverage.TreatyWaiverPeriod = "   ";
    pricing.RateCoverage.TreatyWaiverNumber = "   ";
    return;
  }
  const tDecodedTreatyTerms& d = DecodedTermsOf(pricing, treaty);
  pricing.TreatyPremium = d.Premium;
  pricing.TreatyTerms = d.Terms;
  // The short texts are most often the ones there already (the same
  // treaty priced again): copied only when they differ.
  const auto take = [](std::string& to, const std::string& from) {
    if (to != from) to = from;
  };
  take(pricing.RateCoverage.TreatyWaiverBenefit, d.WaiverBenefit);
  take(pricing.RateCoverage.TreatyWaiverPeriod, d.WaiverPeriod);
  take(pricing.RateCoverage.TreatyWaiverNumber, d.WaiverNumber);
}

// Reads the treaty under its key, cut or blank-padded to the fixed length, and sets up its terms
// for the pricing. The lookup is therefore more than a name: it has to precede
// CalculateReinsurancePremiums. FindTreaty returns true for a treaty that is not there.
std::string GetTYName(tPolicyInHand& inHand, tPricingState& pricing, const tSelectionState& s,
                      const std::string& treatyKey) {
  std::string key(treatyKey, 0, std::min(treatyKey.size(), kTreatyKeyLength));
  key.resize(kTreatyKeyLength, ' ');
  const bool missing = FindTreaty(s, key, inHand.CurrentTrx.PolicyYear, false);
  // The treaty just read is the one the cession's premiums are priced under.
  SetUpTreatyPremiumTerms(pricing, TY.Image, !missing);
  if (!missing) return TY.Image.Name();
  // The risk method then comes from the treaty rule of inHand.RP0, written into the image in
  // memory; the rest of the image is not touched here.
  if (inHand.RP0) TY.Image.Bytes[kTYImageRiskMethod] = inHand.RP0->TreatyRule;
  return "NOT FOUND ";
}

// Reads the treaty's policy fee into CoveragePremium.PolicyFee. It uses the duration index of the
// frame, so the allowance key must have been set up before. With no fee, no treaty or no table
// found, the fee already there stands.
void PolicyFeePremium(tPolicyInHand& inHand, tPricingState& pricing) {
  tPricingFrame& f = pricing.PricingFrame;
  if (f.NoFee || f.Treaty.Key == kNoTreatyKey) return;
  tPremTableRequest q;
  q.Description = "TY Policy Fee";
  q.RateRef = f.Treaty.PolicyFeeSpec;
  q.Band = 1;
  q.SetSource = true;
  q.SourceCode = kSourceTY;
  q.Source = &inHand.CessionRateSources[kSourceFee];
  q.KeyOut = &f.PremiumKeyFields[4];
  q.KeyOutLength = 12;
  q.MinimumAge = pricing.TreatyPremium.MinimumAge;
  q.Age = pricing.RateCoverage.IssueAge;
  // Clamped so that the table request stays within the block, also when the index is negative or
  // beyond the last duration.
  q.Duration = std::clamp(f.AllowanceIndex, 0, static_cast<int>(kRateCount) - 1);
  bool missing = false;
  GetREPremRates(inHand, pricing, q, pricing.TreatyPremium.SetbackCode, pricing.PolicyFeeRates, missing);
  if (missing) return;
  pricing.CoveragePremium.PolicyFee =
      f.Treaty.PolicyFeeSpec.Kind == 'M'
          ? CalculatePolicyFee(inHand, pricing, pricing.PolicyFeeRates, pricing.RateCoverage.TrxFace,
                               pricing.RateCoverage.TrxAmountAtRisk, true)
          : RateAt(pricing.PolicyFeeRates, f.AllowanceIndex);
}

namespace {

// The extract's status, the PO record's statuses, premium mode, years since
// underwriting and policy date, the coverage's date, the change date, the
// cession's paid-to date and the policy's change to new business into
// PricingCession.
void LoadPricingCession(const tPolicyInHand& inHand, tPricingState& pricing) {
  // Fills just the fields named above; the others in PricingCession are left as they are. REDate
  // is taken from the cession's working values, so the cession's record must be loaded before this
  // runs.
  tPricingCession& c = pricing.PricingCession;
  const tXtrStatusRecord& x = Xtr.V.StatusRecord;
  c.RenewalRun = inHand.RenewalFlag != 0;
  c.Termination = StatusCheck.IsTerminationStatus(x);
  c.Lapsed = StatusCheck.IsLapsedStatus(x);
  c.Surrendered = StatusCheck.IsSurrenderedStatus(x);
  c.Converted = StatusCheck.IsConvertedStatus(x);
  c.NonForfeiture = StatusCheck.IsNonForfeitureStatus(x);
  c.Recapture = StatusCheck.IsRecaptureStatus(x);
  c.Status12 = StatusCheck.IsStatus12(x);
  c.Status81to83 = StatusCheck.IsStatus81to83(x);
  tPODecodedValues& po = PO.Working.Values;
  c.PaidUp = StatusCheck.IsPaidUpStatus(po.Status);
  c.RIPaidUp = StatusCheck.IsPaidUpStatus(RI.Working.Values.Status);
  c.PORecapture = StatusCheck.IsRecaptureStatus(po.Status);
  c.POPremiumMode = POModeLetter(po);
  c.YearsSinceUnderwriting = POYearsSinceUW(po);
  c.PolicyDate = po.Date1;
  c.RIDate = RI.Working.Values.Date50;
  c.ChangeDate = inHand.ChangeDate;
  c.REDate = REPaidTo(RE.Working.Values);
  // Either of bits 22 and 23 of the change mask counts as a change to new business.
  c.ChangedToNewBusiness = (ChangeMask & ((int64_t{1} << 22) | (int64_t{1} << 23))) != 0;
}

}  // namespace

// Loads the cession in hand and works out its face and amount at risk for the transaction. It
// returns true when it stops early, with the amounts not set, and false when the cession is ready
// for pricing. A null `coverage` means the one in hand; `first` and `date` have no effect.
bool GetREAmounts(tPolicyInHand& inHand, tPricingState& pricing, tAllocationState& allocation, const tSelectionState& s,
                  const tRunInputs& inputs, tRiderRecord* coverage, bool first, const std::string& code, int32_t date,
                  const std::string& reason) {
  (void)first;
  (void)date;
  ShowProcedureName("PX GetREAmounts");
  if (!coverage) coverage = inHand.Rider;
  pricing.CessionRecordLoaded = RE.Current != nullptr;
  if (RE.Current) RE.LoadRecord(RE.Current);
  LoadPricingCession(inHand, pricing);
  tREDecodedValues& cession = RE.Working.Values;
  // Keeps the amount as it was found, since the working record gets a new one further down.
  pricing.FoundCessionAmountAtRisk = RECededAmountAtRisk(cession);
  if (inHand.MissingTrailerValues && reason != "NB"_code) return true;
  inHand.CurrentTrx.FacCharacter = RECessionType(cession);
  // A cession not taken is passed over unless its keep flag is set.
  if (StatusCheck.IsNotTakenStatus(cession.Status) && !REKeepFlag(cession)) return true;

  // The cession as the pricing reads it.
  const int32_t riFace = RIFace(RI.Working.Values);
  const std::optional<int32_t> ceded = CededAmount(cession, riFace);
  // The reinsurer's code (two characters) and the treaty key (nine), put in place.
  txlayout::FitInto(pricing.RateCoverage.Reinsurer, REReinsurer(cession), 2);
  txlayout::FitInto(pricing.RateCoverage.TreatyKey, cession.TreatyKey, kTreatyKeyLength);
  // The test waits until the reinsurer and treaty key are in place, because the error text names
  // the cession by them.
  if (!ceded)
    throw tEngineRangeError("The ceded amount of cession " + CessionName(inHand, pricing) + " does not fit 32 bits");
  pricing.RateCoverage.Face = riFace;
  pricing.RateCoverage.CededAmount = *ceded;
  // What the coverage cedes to reinsurers other than the company (a
  // treaty's amount basis 2 bands it).
  int64_t toReinsurers = 0;
  // Added up in 64 bits, so that several large cessions cannot overflow before the range is
  // checked below. A single cession whose amount does not fit counts as 0 here.
  for (tRENode* n = RI.Current ? RI.Current->Cessions : nullptr; n; n = n->Next)
    if (REReinsurer(n->Values) != CompanySetUp.CedingCompanyCode)
      toReinsurers += CededAmount(n->Values, riFace).value_or(0);
  // The cession's name is made only for an amount that does not fit.
  pricing.RateCoverage.CededToReinsurers =
      toReinsurers >= std::numeric_limits<int32_t>::min() && toReinsurers <= std::numeric_limits<int32_t>::max()
          ? static_cast<int32_t>(toReinsurers)
          : ToInt32(toReinsurers, "The amount ceded to reinsurers of cession " + CessionName(inHand, pricing));
  pricing.PricingCession.CededAmountAtRisk = RECededAmountAtRisk(cession);
  // ShareXtrPremium closes the extract's amount at this cession, so it must be the last of the
  // coverage's list to be priced.
  pricing.PricingCession.LastNode = RE.Current == nullptr || RE.Current->Next == nullptr;
  // The extract's action code, and the reversal to the extract's reverse-to
  // date (which raises the action-code flag while it runs), price the cession
  // at no premium: step 16 of the pricing clears its pieces.
  pricing.PricingCession.ActionCodeSet = inputs.XtrEngine.ActionCodeFlag;
  pricing.PricingCession.ReverseToFromPolicyDate = Xtr.Has(RxxOR) && Xtr.V.RxxOR >= Xtr.V.POxxxxD;

  // The face comes first, as it may change the amount at risk in the working record and is itself
  // passed to CurrentValue.
  const int32_t face = ReinsuredFaceFromTrailer(inHand, pricing);
  inHand.CurrentTrx.Amount1 = pricing.RateCoverage.TrxFace = face;
  const int32_t aar = CurrentValue(inHand, allocation, pricing, s, face, code);
  inHand.CurrentTrx.Amount2 = pricing.RateCoverage.TrxAmountAtRisk = aar;

  // The texts of the two messages, made only for a message written.
  const auto cessionText = [&] {
    return pricing.RateCoverage.Reinsurer + ":" + pricing.RateCoverage.TreatyKey +
           " Dur:" + TwoDigits(inHand.CurrentTrx.PolicyYear);
  };
  // Message 1133 reports an amount at risk above the ceded face, when the option is on and for
  // other companies' cessions only. The pricing goes on with both amounts as they are.
  if (face < aar && pricing.PricingOptions.FaceCheck &&
      pricing.RateCoverage.Reinsurer != pricing.RateCoverage.CompanyCode) {
    const tMessageRecord record = MessageRecordOf(coverage);
    WriteErrorAndTrace('E', 3, 1133, 1,
                       cessionText() + " Ceded AAR=" + FormatPictureText("ZZZ,ZZZ,ZZZ", aar) +
                           " Ceded Face=" + FormatPictureText("ZZZ,ZZZ,ZZZ", face),
                       &record);
  }
  const bool base = coverage == nullptr || coverage == inHand.BasePolicy;
  // Only the base coverage is reported. A negative amount always is; one of 0 is accepted when
  // IsCodeDC holds for the transaction code.
  if (aar < 1 && base && (aar < 0 || !StatusCheck.IsCodeDC(code))) {
    const tMessageRecord record = MessageRecordOf(coverage);
    WriteErrorAndTrace('E', 2, 1132, 1, cessionText(), &record);
  }

  // The new amount goes to the working record and to the pricing state alike, replacing what
  // ReinsuredFaceFromTrailer may have put there, so the premium steps and the stored cession
  // agree.
  RECededAmountAtRisk(cession) = aar;
  pricing.PricingCession.CededAmountAtRisk = aar;
  inHand.CurrentTrx.ShareCode = pricing.RateCoverage.Reinsurer;
  if (pricing.PricingCession.Termination && pricing.PricingCession.PORecapture)
    REParticipation(cession) = inHand.CurrentTrx.ShareCode;
  return false;
}
