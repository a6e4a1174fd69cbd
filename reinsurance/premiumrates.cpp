/*
 * Finds the premium rates of a coverage or of its reinsurance and returns them as a block of rates
 * by index. SetUpCoveragePricing must come first: it decodes the plan images and fills the
 * RateCoverage from which blanks in a table key are completed. MergeRateSpec combines a treaty's
 * table reference with the plan's or the coverage's, and GetREPremRates adds the age setback
 * before it calls GetPremRates. That reads the company's rate file and falls back on the master
 * file, while BlendedPremiumRates calls it once for each band and weights the results. The request
 * is shared state: its reference, and for kind 'I' its duration, are changed by the read.
 */
#include "reinsurance/premiumrates.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/bytecodec.h"
#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/eprecord.h"
#include "files/globalfiles.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/txlayout.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/treatyselection.h"

using txlayout::Fit;

namespace {

// The table's name in the premium messages: "<key> TY=[treaty] Premium Table:<description>".
std::string PremiumTableText(const tPricingState& pricing, const std::string& key18, const std::string& description) {
  return "<" + Fit(key18, 18) + "> TY=[" + Fit(pricing.RateCoverage.TreatyKey, 9) + "] Premium Table:" + description;
}

// Produces a trace line only: the three operators and tables of the expression are named, but no
// rate is looked up.
void TracePremiumExpression(const tRateSpec& rateRef) {
  tEPClass& ep = EP;
  ep.FindAndReadRecord(rateRef.KeyText());
  const std::string& w = ep.Working;
  std::string text = rateRef.KeyText() + ":" + std::string(1, EPOperator(w, 1)) + EPTable(w, 1) + " * " +
                     std::string(1, EPOperator(w, 2)) + ":" + EPTable(w, 2) + " + " +
                     std::string(1, EPOperator(w, 3)) + ":" + EPTable(w, 3);
  text += " Rounding to " + FormatPictureText("ZZ", EPDecimals(w)) + " decimals,";
  EngineTrace(20850, 1, tMessageAbout::RiderSlot, text);
}

// Either a zero third byte or blanks in both bytes after it means there is no benefit.
bool NoBenefitCode(const tRateDescriptor& d) { return d[2] == 0 || (d[3] == ' ' && d[4] == ' '); }

// "N/A" in the note in any case of its letters (the note read as upper case
// ASCII), looked for in place: every rate reference merged asks it. The
// slash is looked for first: most notes have none.
bool NotApplicableNote(std::string_view note) {
  auto isA = [](char c) { return c == 'A' || c == 'a'; };
  auto isN = [](char c) { return c == 'N' || c == 'n'; };
  // The loop starts at 1 and stops before the last character, so both neighbours of a slash exist.
  // Writing i + 1 < size also keeps an empty note from wrapping the unsigned size.
  for (size_t i = 1; i + 1 < note.size(); ++i)
    if (note[i] == '/' && isN(note[i - 1]) && isA(note[i + 1])) return true;
  return false;
}

// Returns true when no usable table was found. The key is completed in the request itself, so the
// caller gets back the key that was really looked up.
bool ReadPremiumTable(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& q, tRateBlock& rates) {
  tRFClass& file = PremiumRateFile(pricing);
  bool notFound = false;
  bool masterRead = false;
  tRateSpec& rateRef = q.RateRef;
  auto& key = rateRef.Key;
  const char kind = rateRef.Kind;
  // Keys of kinds 'C' and 'M' are taken as they stand: blanks in them are not filled, and a blank
  // one is not treated as "no table".
  if (kind != 'C' && kind != 'M') {
    if (rateRef.Blank()) {
      // A blank reference is no error: the rates are all zero, the result says found, and the high
      // bit added to the source code marks the case.
      if (q.Source) *q.Source = static_cast<uint8_t>(q.SourceCode | 0x80);
      rates = tRateBlock{};
      if (q.KeyOut) txlayout::FitInto(*q.KeyOut, "Blank", q.KeyOutLength);
      return false;
    }
    if (key[5] == ' ') key[5] = q.ClassCode;
    if (key[6] == ' ') key[6] = pricing.RateCoverage.Sex;
    if (key[7] == ' ') key[7] = pricing.RateCoverage.Smoker;
    if (key[8] == ' ') key[8] = '0';
    // One character holds the band, so only its last digit is used: band 12 gives '2'.
    if (key[9] == ' ') key[9] = static_cast<char>('0' + std::abs(q.Band) % 10);
  }
  for (size_t i = 0; i + 1 < key.size(); ++i)
    if (key[i] == '?' && key[i + 1] == '?') {
      const std::string re = Fit(pricing.RateCoverage.Reinsurer, 2);
      key[i] = re[0];
      key[i + 1] = re[1];
      break;
    }
  for (char& c : key)
    if (c == '@') {
      // Each '@' becomes the letter of the coverage's table rating, or '0' when the rating has
      // none.
      const char letter = TableRatingLetterOf(static_cast<uint16_t>(pricing.RateCoverage.Rating));
      c = letter == ' ' || letter == '\0' ? '0' : letter;
    }
  uint8_t age = q.Age;
  // Kind 'I' is looked up by issue age at duration 0. The duration is changed in the request, so
  // callers that index the rates with it afterwards read the first entry.
  if (kind == 'I') {
    age = pricing.RateCoverage.IssueAge;
    q.Duration = 0;
  }
  uint8_t setback = q.AgeSetback;
  // When the key's sex differs from the coverage's, the setback may not take the age below the
  // minimum. Age 20 with setback 6 and minimum 16 would give 14, so the setback becomes 4; an age
  // already below the minimum gets none.
  if (setback > 0 && pricing.RateCoverage.Sex != key[6] && age - setback < q.MinimumAge)
    setback = age < q.MinimumAge ? 0 : static_cast<uint8_t>(age - q.MinimumAge);
  const std::string key10 = rateRef.KeyText();
  ReadRateTable(pricing, file, key10, 1.0, age, setback, pricing.RateCoverage.Sex, kind,
                &pricing.RateCoverage.Disability, q.Description);
  notFound = file.NotFound;
  const double unit = inHand.Rider ? inHand.Rider->UnitAmount : 1.0;
  // A rate above the rider's unit amount, or above 1 without a rider, is reported at level 2 but
  // still used. Coverages with a benefit code are exempt.
  if (!notFound && file.Rates[1] > unit && NoBenefitCode(pricing.RateCoverage.Disability))
    EngineMessage('E', 2, 122, 1, tMessageAbout::RiderSlot, PremiumTableText(pricing, key10, q.Description),
                  kMessageTraced);
  if (notFound) {
    CheckMasterPremiumRF(pricing, q, key10, age, setback, masterRead);
    // CheckMasterPremiumRF copies the master file's result into the company file's object, so the
    // flag has to be read again.
    notFound = file.NotFound;
  }
  if (q.KeyOut) txlayout::FitInto(*q.KeyOut, key10, q.KeyOutLength);
  if (TraceObject.IsEnabled) {
    std::string rateText;
    for (int i = 0; i < 5; ++i) {
      if (i) rateText += ";";
      rateText += FormatPictureText("ZZZ.ZZZZ", file.Rates[static_cast<size_t>(i)]);
    }
    EngineTrace(20002, 1, tMessageAbout::RiderSlot,
                Fit(pricing.RateCoverage.Reinsurer, 2) + "|" + q.Description + "|" + std::string(1, kind) + ":" +
                    key10 + "|" + FormatPictureText("ZZ", age) + "-" + FormatPictureText("ZZ", setback) + "|" +
                    rateText + " ...");
  }
  rates.Rates = file.Rates;
  rates.Decimals = static_cast<uint8_t>(file.Decimals());
  // On a rider, kind 'P' holds a percentage of the base rate: 25 with a base rate of 4.00 gives
  // 1.00. Just the entry at the requested duration is converted; the others keep their
  // percentages.
  if (kind == 'P' && !IsBaseCoverage(inHand)) {
    if (q.Duration < 0 || q.Duration >= kRateCount)
      throw tEngineRangeError("premium table " + key10 + ": duration index " + std::to_string(q.Duration) +
                              " outside 0 to 120");
    double& r = rates.Rates[static_cast<size_t>(q.Duration)];
    r = r / 100.0 * pricing.BaseRate;
  }
  // Written on each read that gets this far, so a flag left by an earlier table does not linger.
  if (inHand.Rider) inHand.Rider->PercentOfPremium = kind == '%' && !IsBaseCoverage(inHand) ? 1 : 0;
  if ((kind == 'A' || kind == 'S' || kind == 'U') && !notFound) {
    // The table's count, capped at the size of the block, gives the highest age it covers: a count
    // of 100 ends at age 99, and age 100 is refused.
    const int highest = static_cast<int>(std::min<int>(file.RateRecord[26], kRateCount)) - 1;
    if (highest < age) {
      const uint8_t level = pricing.RateCoverage.TerminationStatus ? 2 : 3;
      EngineMessage('E', level, 121, 1, tMessageAbout::RiderSlot,
                    "for age " + FormatPictureText("BB", age) + " Table:" + Fit(key10, RateKeyLength(file)) + "]",
                    kMessageTraced);
      notFound = true;
      // The shared file object is marked too, so that code asking it later agrees with the
      // returned result.
      file.NotFound = true;
    }
  }
  // The source is recorded only for a table that was found, and tells the master file from the
  // caller's own source code.
  if (!notFound && q.SetSource && q.Source) *q.Source = masterRead ? kSourceMaster : q.SourceCode;
  return notFound;
}

}  // namespace

std::array<int32_t, kPHMaxBands> PlanBandBounds(const tPlanImage& plan) {
  // The twenty bounds lie within the image: read straight from its bytes,
  // as BandBound reads each.
  static_assert(kPHImageBands + 4 * kPHMaxBands <= std::tuple_size_v<decltype(plan.Bytes)>);
  std::array<int32_t, kPHMaxBands> b{};
  // Entry i is the lower bound of band i + 1, stored as four bytes with the lowest first.
  for (size_t i = 0; i < kPHMaxBands; ++i) b[i] = GetInt32LE(&plan.Bytes[kPHImageBands + 4 * i]);
  return b;
}

std::array<tTreatyBand, 5> TreatyBandsOf(const tTreatyImage& treaty) {
  std::array<tTreatyBand, 5> bands{};
  for (int b = 1; b <= 5; ++b) {
    // A band takes 26 bytes: a bound of 4, then two references of 11 characters at offsets 4 and
    // 15. Band 2 therefore starts 26 bytes after band 1.
    const size_t at = kTYImageBands + 26 * static_cast<size_t>(b - 1);
    tTreatyBand& band = bands[static_cast<size_t>(b - 1)];
    band.LowerLimit = treaty.BandBound(b);
    band.Standard = tRateSpec::FromText(treaty.Text(at + 4, 11));
    band.Substandard = tRateSpec::FromText(treaty.Text(at + 15, 11));
  }
  return bands;
}

namespace {

// The image's byte at `at` as its plain text reads it: a control character
// (a zero of an image no record filled), or a byte past the image, a blank.
char PlainByte(const tPlanImage& plan, size_t at) {
  const uint8_t b = plan.Byte(at);
  return b < ' ' ? ' ' : static_cast<char>(b);
}

// tPlanImage::RateRef and PlainText read straight from the image's bytes.
tRateSpec PlanRateRef(const tPlanImage& plan, size_t at) {
  tRateSpec ref;
  // A reference is stored as one character of kind followed directly by the key.
  ref.Kind = PlainByte(plan, at);
  for (size_t i = 0; i < ref.Key.size(); ++i) ref.Key[i] = PlainByte(plan, at + 1 + i);
  return ref;
}
std::string PlanPlainText(const tPlanImage& plan, size_t at, size_t width) {
  std::string text(width, ' ');
  for (size_t i = 0; i < width; ++i) text[i] = PlainByte(plan, at + i);
  return text;
}

}  // namespace

tPlanPremiumTerms PlanPremiumTermsOf(const tPlanImage& plan) {
  tPlanPremiumTerms terms;
  auto periodAt = [&](size_t at, bool hasLength) {
    tPremiumPeriod p;
    p.RateRef = PlanRateRef(plan, at);
    p.Length = hasLength ? plan.Byte(at + kPHPeriodLength) : 0;
    p.IndexCode = plan.Byte(at + kPHPeriodIndexCode);
    p.Flag = plan.Byte(at + kPHPeriodFlag);
    return p;
  };
  // Only the first two periods have their length byte read; the third and the alternate secondary
  // one get a length of 0.
  for (size_t i = 0; i < 3; ++i) terms.Periods[i] = periodAt(kPHImagePeriods[i], i < 2);
  terms.AlternateSecondary = periodAt(kPHImagePeriods[3], false);
  terms.ResetAtSecondary = plan.Byte(kPHImageResetFlag) != 0;
  terms.TableEndAge = plan.Byte(kPHImageEndAge);
  terms.MinimumAge = plan.Byte(kPHImageMinimumAge);
  terms.SetbackYears = plan.Byte(kPHImageSetbackYears);
  terms.PolicyFeeSpec = PlanRateRef(plan, kPHImagePolicyFeeSpec);
  terms.PremiumOnFace = plan.Byte(kPHImagePremiumOnFace) != 0;
  terms.Blended = plan.Byte(kPHImageBlended) != 0;
  terms.BandBounds = PlanBandBounds(plan);
  terms.RateNote = PlanPlainText(plan, kPHImageRateNote, 10);
  terms.OverrideSpec = PlanRateRef(plan, kPHImageOverrideSpec);
  terms.AllowanceOverride = PlanRateRef(plan, kPHImageAllowanceOverride);
  terms.AgeShift = plan.Byte(kPHImageAgeShift) != 0;
  terms.MonthlyFace = plan.HasMonthlyValues();
  return terms;
}

tTreatyPremiumTerms TreatyPremiumTermsOf(const tTreatyImage& treaty) {
  tTreatyPremiumTerms terms;
  terms.PremiumBasis = treaty.Letter(kTYImagePremiumBasis);
  terms.AmountBasis = treaty.Byte(kTYImageAmountBasis);
  terms.BlendedBands = treaty.Byte(kTYImageBlendedBands) != 0;
  terms.MinimumAge = treaty.Byte(kTYImageMinimumAge);
  // The byte is read as signed, so 255 becomes -1; GetREPremRates takes a negative code as a
  // request for the plan's own setback.
  terms.SetbackCode = static_cast<int8_t>(treaty.Byte(kTYImageSetbackCode));
  terms.TableMultiple = treaty.Byte(kTYImageTableMultiple);
  terms.MergeMode = treaty.Byte(kTYImageMergeMode);
  terms.ProrateFee = treaty.Byte(kTYImageProrateFee) != 0;
  terms.Bands = TreatyBandsOf(treaty);
  return terms;
}

// Works from the RI and PO working records, so the coverage to be priced must be loaded there
// before the call.
void SetUpCoveragePricing(const tPolicyInHand& inHand, tPricingState& pricing, const tPlanImage& coverage,
                          const tPlanImage& base) {
  pricing.PremiumPlan = PlanPremiumTermsOf(coverage);
  // The base coverage's own plan (the same image) is not decoded twice.
  pricing.BasePremiumPlan = base == coverage ? pricing.PremiumPlan : PlanPremiumTermsOf(base);
  tRateCoverage& c = pricing.RateCoverage;
  tRIDecodedValues& ri = RI.Working.Values;
  tPODecodedValues& po = PO.Working.Values;
  // A code the coverage record does not hold keeps the one in hand.
  auto letter = [](uint8_t code, char& into) {
    if (code != 0 && code != ' ') into = static_cast<char>(code);
  };
  letter(static_cast<uint8_t>(RISexCode(ri)), c.Sex);
  letter(RISmokerByte(ri), c.Smoker);
  // Unlike sex and smoker, the class is replaced even when the record holds none.
  c.ClassCode = RILetterOf(RIClassByte(ri));
  c.IssueAge = inHand.Rider ? inHand.Rider->IssueAge : POIssueAge(po);
  c.Face = RIFace(ri);
  c.Rating = RIRatingFactor(ri) > 0 ? RIRatingFactor(ri) : 1000;
  // The extras are stored in cents; the conversion to double comes before the division, so 250
  // gives 2.50 and not 2.
  c.FlatExtra1 = static_cast<double>(RIFlatExtra1Cents(ri)) / 100;
  c.FlatExtra1Years = RIFlatExtra1Code(ri);
  c.FlatExtra2 = static_cast<double>(RIFlatExtra2Cents(ri)) / 100;
  c.FlatExtra2Years = RIFlatExtra2Code(ri);
  c.POIssueAge = POIssueAge(po);
  // The two status flags have different sources: this one is from the PO record, the next from the
  // extract. A termination status there lowers the message for a missing table from level 3 to 2.
  c.Status41 = StatusCheck.IsStatus41(po.Status);
  c.TerminationStatus = StatusCheck.IsTerminationStatus(Xtr.V.StatusRecord);
  c.PolicyDate = po.Date1;
  // Two blanks are added before cutting, so an empty or one-character code still fills two places.
  c.CompanyCode = (CompanySetUp.CedingCompanyCode + "  ").substr(0, 2);
}

double RateAt(const tRateBlock& block, int index) {
  // An index outside the block throws instead of being clamped; rounding is done on reading, so
  // the block keeps its full values.
  if (index < 0 || index >= kRateCount)
    throw tEngineRangeError("rate index " + std::to_string(index) + " outside 0 to 120");
  return RoundDecimals(block.Decimals, block.Rates[static_cast<size_t>(index)]);
}

void CheckMasterPremiumRF(tPricingState& pricing, const tPremTableRequest& q, const std::string& key, uint8_t age,
                          uint8_t setback, bool& masterRead) {
  tRFClass& company = PremiumRateFile(pricing);
  tRFClass& master = MasterPremiumRateFile(pricing);
  // The master file is tried only when it is open and is not the company file itself, where a
  // second read would just repeat the first.
  if (RateFileOpen(master) && &master != &company) {
    ReadRateTable(pricing, master, key, 1.0, age, setback, pricing.RateCoverage.Sex, q.RateRef.Kind,
                  &pricing.RateCoverage.Disability, q.Description);
    // ReadPremiumTable goes on reading the company file's object, so the rates, the record and the
    // flag are all copied there.
    company.Rates = master.Rates;
    company.RateRecord = master.RateRecord;
    company.NotFound = master.NotFound;
    masterRead = !master.NotFound;
  }
  if (company.NotFound)
    EngineMessage('E', pricing.RateCoverage.TerminationStatus ? 2 : 3, 10, 1, tMessageAbout::RiderSlot,
                  PremiumTableText(pricing, key, q.Description), kMessageTraced);
}

bool GetPremRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& q, tRateBlock& rates,
                  bool& notFound) {
  ShowProcedureName("PR GetPremRates");
  bool result = false;
  // Kind 'X' is only traced: the caller's rates stay untouched and the table counts as found.
  if (q.RateRef.Kind == 'X') {
    TracePremiumExpression(q.RateRef);
    notFound = false;
  } else {
    result = ReadPremiumTable(inHand, pricing, q, rates);
    notFound = result;
  }
  // Kept after the read, so the stored reference has its blanks filled; MergeRateSpec in mode 1
  // builds on it. Requests whose description lacks "Premium Table" leave it alone.
  if (inHand.Rider && q.Description.find("Premium Table") != std::string::npos)
    inHand.Rider->CurrentPremiumSpec = q.RateRef;
  return result;
}

bool BlendedPremiumRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& q, tRateBlock& rates,
                         bool& notFound) {
  const int32_t face = inHand.Rider ? inHand.Rider->Face : 0;
  // Without blending, or with a face of 0, this is a plain single read.
  if (!pricing.PremiumPlan.Blended || face == 0) return GetPremRates(inHand, pricing, q, rates, notFound);
  const int32_t total = pricing.PremiumPlan.PremiumOnFace ? face : (inHand.Rider ? inHand.Rider->AmtAtRisk : 0);
  const std::string what = "blended premium rates of " + (inHand.Rider ? inHand.Rider->PlanCode : std::string());
  pricing.PremiumTraceLine.clear();
  tRateBlock blended;
  tRateBlock band;
  // The reference as given is kept because each read writes its band digit into the key; it is put
  // back before each band, or the first band's digit would stay.
  const tRateSpec given = q.RateRef;
  if (total == 0) Divide(1, 0, what);
  int64_t remaining = total;
  int b = 1;
  uint8_t decimals = 0;
  bool missing = false;
  // Each pass takes the slice of the amount inside one band. With bounds 0, 100000 and 250000 and
  // a total of 300000 the slices are 100000, 150000 and 50000, weighted 1/3, 1/2 and 1/6.
  while (remaining > 0) {
    if (b > static_cast<int>(kPHMaxBands)) throw tEngineRangeError(what + ": band " + std::to_string(b) + " beyond 20");
    const int32_t lower = pricing.PremiumPlan.BandBounds[static_cast<size_t>(b - 1)];
    const int32_t next = b < static_cast<int>(kPHMaxBands) ? pricing.PremiumPlan.BandBounds[static_cast<size_t>(b)] : 0;
    const int64_t width = next > lower ? int64_t{next} - lower : remaining;  // no next band: the rest
    const int64_t amount = std::min(width, remaining);
    q.RateRef = given;
    q.Band = b;
    bool bandMissing = false;
    GetPremRates(inHand, pricing, q, band, bandMissing);
    // One missing band makes the whole result missing, but the loop goes on so that the other
    // bands are read and reported too.
    missing = missing || bandMissing;
    decimals = band.Decimals;
    const double weight = Divide(static_cast<double>(amount), static_cast<double>(total), what);
    // Each rate is rounded to its table's decimals before weighting: 2.00 at 0.25 and 1.50 at 0.75
    // add up to 1.625.
    for (size_t i = 0; i < static_cast<size_t>(kRateCount); ++i)
      blended.Rates[i] += RoundDecimals(band.Decimals, band.Rates[i]) * weight;
    pricing.PremiumTraceLine += "+" + std::to_string(b) + ":" + FormatPictureText("ZZZ.ZZ", weight * 100) + "%*" +
                                FormatPictureText("ZZZ.ZZZZ", RateAt(band, q.Duration)) + " ";
    remaining -= amount;
    ++b;
  }
  // Weighted sums need more places than the tables have. With 2 decimals doubled to 4, RateAt
  // keeps 1.625, which 2 would cut to two places. The last band read supplies the count.
  blended.Decimals = static_cast<uint8_t>(2 * decimals);
  rates = blended;
  if (!pricing.PremiumTraceLine.empty()) pricing.PremiumTraceLine.erase(0, 1);
  EngineTrace(20002, 1, tMessageAbout::RiderSlot,
              q.Description + "|" + std::string(1, q.RateRef.Kind) + ":" + q.RateRef.KeyText() +
                  "|Age:" + std::to_string(q.Age) + " Dur:" + std::to_string(q.Duration) + " qx " +
                  pricing.PremiumTraceLine + "=" + FormatPictureText("ZZZ.ZZZZ", RateAt(blended, q.Duration)));
  notFound = missing;
  return missing;
}

void MergeRateSpec(const tPolicyInHand& inHand, const tPricingState& pricing, const tRateSpec& rateRef,
                   tRateSpec& result) {
  result = rateRef;
  // References of kinds 'C' and 'M' are final and are passed on without any merging.
  if (rateRef.Kind == 'C' || rateRef.Kind == 'M') return;
  const uint8_t mode = pricing.TreatyPremium.MergeMode;
  // A merge mode above 1, or a plan note with "N/A", also leaves the reference as it came.
  if (mode > 1 || NotApplicableNote(pricing.PremiumPlan.RateNote)) return;
  if (mode == 0) {
    // In mode 0 the plan's override wins character by character, and its blanks let the reference
    // show through: "T1" under an override of blank and "5" gives "T5".
    const tRateSpec& over = pricing.PremiumPlan.OverrideSpec;
    if (over.Kind != ' ') result.Kind = over.Kind;
    for (size_t i = 0; i < over.Key.size(); ++i)
      if (over.Key[i] != ' ') result.Key[i] = over.Key[i];
    return;
  }
  // Mode 1: the treaty's characters over the coverage's current table
  // (the treaty's kept first: the result may be the reference itself).
  const tRateSpec treaty = rateRef;
  result = inHand.Rider ? inHand.Rider->CurrentPremiumSpec : tRateSpec{};
  // A blank normally means "keep", so a treaty uses the byte 0xE1 to force one. That holds only
  // when it names no kind and the current table is 'C' or 'M', whose blanks ReadPremiumTable does
  // not fill; elsewhere the byte is copied like any other.
  const bool mayBlank = treaty.Kind == ' ' && (result.Kind == 'C' || result.Kind == 'M');
  auto put = [mayBlank](char from, char& into) {
    if (mayBlank && static_cast<uint8_t>(from) == 0xE1)
      into = ' ';
    else if (from != ' ')
      into = from;
  };
  put(treaty.Kind, result.Kind);
  for (size_t i = 0; i < treaty.Key.size(); ++i) put(treaty.Key[i], result.Key[i]);
}

bool GetREPremRates(tPolicyInHand& inHand, tPricingState& pricing, tPremTableRequest& q, int8_t setbackCode,
                    tRateBlock& rates, bool& notFound) {
  // A negative code takes the setback years of the base coverage's plan, but only if the reference
  // names a sex other than the coverage's; a blank or equal sex gives 0. Codes from 0 up are the
  // setback itself.
  if (setbackCode < 0) {
    const char sex = q.RateRef.Key[6];
    q.AgeSetback = sex != ' ' && sex != pricing.RateCoverage.Sex ? pricing.BasePremiumPlan.SetbackYears : 0;
  } else {
    q.AgeSetback = static_cast<uint8_t>(setbackCode);
  }
  // Set before the read, which puts it into the key's class position when that is blank.
  q.ClassCode = pricing.RateCoverage.ClassCode;
  const bool result = GetPremRates(inHand, pricing, q, rates, notFound);
  if (TraceObject.IsEnabled)
    EngineTrace(
        20001, 1, tMessageAbout::RiderSlot,
        Fit(pricing.RateCoverage.Reinsurer, 2) + " " + std::string(1, q.RateRef.Kind) + ":" + q.RateRef.KeyText());
  return result;
}
