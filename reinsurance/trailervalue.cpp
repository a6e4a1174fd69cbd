/*
 * Reads the value one trailer line gives for a policy duration, and keeps what is needed to extend
 * a schedule past its last value. TrailerValueForDuration decodes the line by its kind, after a
 * Prepare method has looked for the end marker and saved the last value and its increase through
 * SetExtensionBase. That state has a taken-up and a pending half per type and, like the duration
 * area, carries over from line to line, so a coverage's lines need to come in ascending decades.
 * Other methods compute extended values and per-unit premiums, and queue messages until
 * TrailerMessages writes them.
 */
#include "reinsurance/trailervalue.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "core/messages.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "platform/ui.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/runinputs.h"
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Durations reached by the previous 'A' and 'P' lines and their decades.
enum : size_t { kReachedA = 0, kDecadeA = 1, kReachedP = 2, kDecadeP = 3 };

// Skips leading blanks and one sign, then collects digits. `at` is left on the first character
// after them, where TrailerReal looks for the decimal point. Without digits the result is empty.
std::string Digits(const std::string& text, size_t& at, bool& negative) {
  at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  negative = false;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) negative = text[at++] == '-';
  std::string digits;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) digits += text[at++];
  return digits;
}

}  // namespace

// Text without digits gives 0 and anything after the digits is ignored, so " -12X" gives -12.
int32_t TrailerNumber(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  const std::string digits = Digits(text, at, negative);
  int64_t value = 0;
  for (char ch : digits) {
    value = value * 10 + (ch - '0');
    // Stopping here keeps a long run of digits from overflowing the 64-bit value; the result is
    // then held at INT32_MAX or its negative.
    if (value > INT32_MAX) break;
  }
  if (value > INT32_MAX) value = INT32_MAX;
  return static_cast<int32_t>(negative ? -value : value);
}

double TrailerReal(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  std::string number = Digits(text, at, negative);
  if (at < text.size() && text[at] == '.') {
    number += '.';
    ++at;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) number += text[at++];
  }
  // Text without digits, or a lone point, gives 0, while ".5" gives 0.5.
  if (number.empty() || number == ".") return 0;
  const double value = std::strtod(number.c_str(), nullptr);
  return negative ? -value : value;
}

// Finds the marker that ends a schedule and returns its character position, or -1 without one.
// Callers divide the position by the field width to count the values before it: at width 5, a
// right-aligned -1 in the fourth field matches at 17, and 17 / 5 gives 3 values.
int EndMarkerPosition(const tTrailerFieldMap& line, size_t fieldWidth) {
  const std::string area = line.ValueText(0, 90);
  for (size_t i = 0; i + 1 < area.size(); ++i) {
    if (i + 2 < area.size() && area.compare(i, 3, " -1") == 0) return static_cast<int>(i);
    if (area.compare(i, 2, "-0") == 0) {
      // The zero-padded form, such as "-0001", must have its 1 within the same field, so the scan
      // stops at the field's edge.
      const size_t end = std::min(area.size(), (i / fieldWidth + 1) * fieldWidth);
      size_t j = i + 1;
      while (j < end && area[j] == '0') ++j;
      if (j < end && area[j] == '1') return static_cast<int>(i);
    }
  }
  return -1;
}

// Indexes both TrailerExtensions and a rider's SetFlags. The order differs from TrailerFoundIndex
// and TrailerAmountIndex, so the three cannot be exchanged; 8 means no schedule.
size_t TrailerExtensionIndex(char type) {
  switch (type) {
    case 'A': return 0;
    case 'Q': return 1;
    case 'C': return 2;
    case 'E': return 3;
    case 'F': return 4;
    case 'M': return 5;
    case 'N': return 6;
    case 'P': return 7;
    default: return 8;
  }
}

bool TrailerExtensionOn(const tRunInputs& inputs) { return !inputs.EngineOptions[tEngineRole::NoTrailerExtension]; }

std::string TrailerTypeName(char type) { return type == 'E' ? "Extra Premium" : "unknown"; }

std::string TrailerScheduleName(char type) {
  switch (type) {
    case 'A': return "AAR";
    case 'C': return "CashValue";
    case 'E': return TrailerTypeName('E');
    case 'F': return "ExtraAllowance";
    case 'M': return "MiscellaneousPremium";
    case 'N': return "MiscellaneousAllowance";
    case 'P': return "Premium";
    case 'Q': return "Allowance";
    default: return TrailerTypeName(type);
  }
}

namespace {

// The error file's record of the coverage of the current line.
const tMessageRecord* CoverageRecord(const tPolicyInHand& inHand, tPricingState& pricing) {
  // The lookup's coverage comes before the policy's rider. The returned pointer leads into the
  // pricing state, and the next call overwrites that record.
  tRiderRecord* coverage = pricing.TrailerLookup.Coverage ? pricing.TrailerLookup.Coverage : inHand.Rider;
  if (!coverage) return nullptr;
  pricing.CoverageMessageRecord = MessageRecordOf(coverage);
  return &pricing.CoverageMessageRecord;
}

// Field i (from 1) of the values area at the line's field width.
int32_t Field(const tPricingState& pricing, int i, size_t width) {
  // At width 5, field 2 is characters 5 to 9 of the values area.
  return TrailerNumber(pricing.TrailerLine.ValueText(static_cast<size_t>(i - 1) * width, width));
}

// Durations are kept in single bytes: 300 becomes 255 and a negative one 0.
uint8_t Duration(int d) { return static_cast<uint8_t>(std::clamp(d, 0, 255)); }

// A number with "," every three digits and `decimals` decimals.
std::string ThousandsText(double value, int decimals) {
  // Rounding is done once, on the scaled number, so whole and fraction agree. With 3 decimals
  // 12.05 becomes 12050, split into 12 and 50, and the 50 is padded to give "12.050".
  const double scaled = RoundHalfEven(std::fabs(value) * std::pow(10.0, decimals));
  const auto whole = static_cast<int64_t>(scaled / std::pow(10.0, decimals));
  std::string text;
  FormatThousands(whole, text);
  if (decimals > 0) {
    const auto fraction = static_cast<int64_t>(scaled - static_cast<double>(whole) * std::pow(10.0, decimals));
    std::string digits = std::to_string(fraction);
    text += "." + std::string(static_cast<size_t>(decimals) - std::min(digits.size(), static_cast<size_t>(decimals)), '0') +
            digits;
  }
  return (value < 0 && scaled != 0 ? "-" : "") + text;
}

// The base a zero rate of a 'P' line takes when its schedule is extended.
int32_t ExtensionBase(const tTrailerExtensionState& state, bool takenUp) {
  // The taken-up base counts only when its value lies at least two durations before the last one:
  // 12 and 14 give the base, 13 and 14 give 0.
  if (takenUp) return state.TakenValueDuration + 1 < state.TakenLastDuration ? state.TakenBase : 0;
  return state.PendingBase;
}

}  // namespace

// Returns 0 with `found` false when the line has no value for `d`. A value that is found can also
// be 0, so only `found` tells the two apart. Calls change the extension state and the duration
// area even when nothing is found.
int32_t TrailerValueForDuration(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs, int d,
                                int o, bool& found, tRiderRecord* rider) {
  found = false;
  const tTrailerFieldMap& line = pricing.TrailerLine;
  const char decade = line.DecadeDigit();
  int digit = decade - '0';
  if (decade < '1' || decade > '9') {
    if (decade != '0') {
      const std::string text = StripHighBits(
          line.Line.substr(0, pricing.Trailer.RecordLength() > 2 ? pricing.Trailer.RecordLength() - 2 : 0));
      WriteErrorAndTrace('E', 2, 560, 0, text, nullptr);
    }
    // Decade '1' covers durations 1 to 10 and '0' covers 91 to 100. Another character is reported
    // and then also read as the tenth decade.
    digit = 10;
  }
  int first = (digit - 1) * 10;
  const char type = line.TypeLetter();
  const bool takenUp = TrailerRecordUsed(pricing.TrailerLine);
  const size_t index = TrailerExtensionIndex(type);
  if (pricing.Trailer.TakenUpMet) {
    if (!ReversalMode) return 0;  // a taken-up line was met outside a reversal
    if (index < 8 && TrailerTakenUpStillValid(pricing, pricing.TrailerExtensions[index], type, d, rider)) return 0;
  }
  const char kind = line.ValueKind();
  auto& area = pricing.Trailer.DurationArea;
  int reached = 100;
  if (type == 'A' || type == 'P') {
    const size_t at = type == 'A' ? kReachedA : kReachedP;
    // An A or P line of an earlier decade may reach past this line's usual start. If it ran to
    // duration 14, a second-decade line counts from 14 instead of 10.
    if (area[at + 1] != 0 && area[at + 1] < digit && area[at] > 0) reached = area[at];
  }
  if (reached > first && reached < 100) first = reached;
  if (index >= 8) return 0;
  tTrailerExtensionState& state = pricing.TrailerExtensions[index];
  if (first >= d && reached >= d) {
    // Only an 'A' line whose increase is not yet known goes on: its last
    // value may be the base of a later extension.
    const bool increaseOpen = ReversalMode ? state.TakenIncrease == 0 && !state.TakenIncreaseZero
                                           : state.PendingIncrease == 0 && !state.PendingIncreaseZero;
    if (type != 'A' || !increaseOpen) return 0;
  }
  pricing.TrailerLookup.First = first;
  if (type == 'A' || type == 'C')
    PrepareIntegerExtension(pricing, inputs, state, first, d);
  else
    PrepareRealExtension(inHand, pricing, inputs, state, first, d);
  // Notes that a taken-up line covered this duration; TrailerTakenUpStillValid reads the flag on
  // later calls.
  if (pricing.Trailer.TakenUpMet && ReversalMode && rider && first <= d && d <= reached && takenUp)
    rider->SetFlags[index] = Duration(d);
  const size_t w = line.FieldWidth;
  const bool shortLayout = line.ShortLayout;
  if (kind == 'A') {
    int start = reached >= 1 && reached <= 99 ? reached : first;
    if (start > d) return 0;
    // The opening amount falls by up to six steps, each an amount per year and a number of years.
    // With 100000, 5000 for 10 years and 2000 for 5 years, duration 12 from start 0 gives 100000 -
    // 50000 - 4000 = 46000.
    int64_t value = TrailerNumber(line.ValueText(0, w));
    for (int i = 1; i <= 6; ++i) {
      const int64_t amount = TrailerNumber(line.ValueText(shortLayout ? 8 * i : 8 * i + 1, 8));
      const int years = TrailerNumber(line.ValueText(shortLayout ? 55 + 2 * i : 56 + 2 * i, 2));
      if (start < d) {
        const int n = std::min(years, d - start);
        value -= n * amount;
        start += n;
      } else {
        start += years;
      }
    }
    // The reach is stored before the test below, so when the steps end short of `d` the next
    // decade's line can go on from there.
    area[kReachedA] = Duration(start);
    area[kDecadeA] = static_cast<uint8_t>(digit);
    if (start < d) return 0;
    found = true;
    return ToInt32(value, "trailer amount");
  }
  if (kind == 'P') {
    const int start = first;
    int t = TrailerNumber(line.ValueText(51, shortLayout ? 2 : 3));
    // A blank or zero period becomes 99, which also keeps the division below from dividing by
    // zero.
    if (t == 0) t = 99;
    const char sub = line.ValueText(50, 1)[0];
    int32_t rate = 0;
    if (sub == 'A') {
      // Two rates, switching at `t`: with t = 6 and o = 0, durations 1 to 5 take the first field
      // and later ones the second.
      rate = TrailerNumber(line.ValueText(d + o < t ? 0 : 5, 5));
    } else if (sub == 'F') {
      // Each field holds for `t` years. With start 0 and t = 5, duration 12 gives 11 / 5 + 1 = 3,
      // the third field.
      const int k = (d - start - 1) / t + 1;
      if (k >= 11) {
        if (!state.Extend) return 0;  // past the ten periods and not extended
      } else {
        rate = TrailerNumber(line.ValueText(static_cast<size_t>(5 * (std::max(k, 1) - 1)), 5));
      }
    }
    area[kReachedP] = Duration(first + 10);
    area[kDecadeP] = static_cast<uint8_t>(digit);
    if (rate == 0 && state.Extend) rate = ExtensionBase(state, takenUp);
    if (rider) {
      // Percentages are stored as fractions, so 80 becomes 0.8. Up to duration 1 the renewal
      // percentage is the first-year one.
      const double firstYear = TrailerReal(line.ValueText(shortLayout ? 57 : 54, 5));
      const double renewal = d <= 1 ? firstYear : TrailerReal(line.ValueText(shortLayout ? 62 : 59, 5));
      pricing.TrailerLookup.RoundedPercent = ToInt32(RoundHalfEven(renewal), "trailer percentage");
      rider->PremiumPercentages = {firstYear / 100.0, renewal / 100.0};
    }
    found = true;
    return rate;
  }
  // Other kinds hold one field per duration: with first = 10, duration 14 reads the fourth field.
  if (first < d && d <= first + 10) {
    found = true;
    return TrailerNumber(line.ValueText(static_cast<size_t>(d - first - 1) * w, w));
  }
  return 0;
}

// Finds where an A or C schedule ends and saves its last value and increase. The increase may
// stand in the field after the marker or only on the next line, so an open increase is remembered
// in `state` between calls.
void PrepareIntegerExtension(tPricingState& pricing, const tRunInputs& inputs, tTrailerExtensionState& state, int first,
                             int d) {
  pricing.TrailerLookup.R = 10;
  if (!TrailerExtensionOn(inputs)) return;
  const tTrailerFieldMap& line = pricing.TrailerLine;
  const size_t w = line.FieldWidth;
  const bool takenUp = TrailerRecordUsed(pricing.TrailerLine);
  const int q = std::max(0, EndMarkerPosition(line, w));
  int r = 10;
  // TakenValid marks values copied from pending lines; a real taken-up line replaces them, so they
  // are dropped first.
  if (ReversalMode && takenUp && state.TakenValid) ResetTakenExtension(pricing, state, line.TypeLetter());
  bool needBase = state.Extend && (ReversalMode ? state.TakenLastDuration > 0 && state.TakenIncrease == 0 &&
                                                      !state.TakenIncreaseZero
                                                : state.PendingIncrease == 0 && !state.PendingIncreaseZero);
  if (q > 0) {
    // With first = 10 and the marker in the fourth field, r is 3: values run to duration 13 and
    // the schedule is extended from 14 on.
    r = q / static_cast<int>(w);
    state.Extend = first + r < d;
    pricing.TrailerLookup.R = r;
    if (r < 9) {
      // The marker fills field r + 1, so the increase is in field r + 2. With r = 9 the marker is
      // in the tenth field and no increase fits on this line.
      const int32_t increase = Field(pricing, r + 2, w);
      if (takenUp) {
        state.TakenIncreaseZero = increase == 0;
      } else {
        state.PendingIncreaseZero = increase == 0;
        // The marker is in the first field, so the last value is the one saved from an earlier
        // line; only its increase is new.
        if (r == 0) SetExtensionBase(pricing, state, state.PendingBase, increase, first, d);
      }
      needBase = false;
    }
  }
  pricing.TrailerLookup.R = r;
  if (r == 0) return;
  uint8_t& last = takenUp ? state.TakenLastDuration : state.PendingLastDuration;
  uint8_t& increaseZero = takenUp ? state.TakenIncreaseZero : state.PendingIncreaseZero;
  if (needBase) {
    // The previous line ended without an increase: this line's first
    // value is the base and its second field the increase.
    const int32_t increase = Field(pricing, 2, w);
    // A last duration ending in 9 means the marker closed the earlier line; the base is then taken
    // even with a zero increase. Otherwise a zero increase is noted as known and no base is set.
    if (last % 10 != 9) {
      increaseZero = increase == 0;
      needBase = increase != 0;
    }
    if (needBase)
      SetExtensionBase(pricing, state, ToInt32(RoundHalfEven(TrailerReal(line.ValueText(0, w))), "trailer base"),
                       increase, first, d);
  } else if ((ReversalMode ? state.TakenIncrease : state.PendingIncrease) == 0) {
    const int32_t value = Field(pricing, r, w);
    if (value != 0) {
      // The last duration has to be set before the call, because SetExtensionBase tests it when
      // deciding whether to copy pending values.
      last = Duration(first + r);
      SetExtensionBase(pricing, state, value, r < 9 ? Field(pricing, r + 2, w) : 0, first, d);
    }
  }
}

// Does the same for the real-valued schedules, whose fields are 5 wide. They carry no increase, so
// an extension repeats the last rate.
void PrepareRealExtension(const tPolicyInHand& inHand, tPricingState& pricing, const tRunInputs& inputs,
                          tTrailerExtensionState& state, int first, int d) {
  pricing.TrailerLookup.R = 10;
  if (!TrailerExtensionOn(inputs)) return;
  const tTrailerFieldMap& line = pricing.TrailerLine;
  const bool takenUp = TrailerRecordUsed(pricing.TrailerLine);
  // An earlier line asked for extension, but this one may have rates of its own. A nonzero rate at
  // or before `d` clears the whole state and is reported with its field.
  if (state.Extend && first <= d && d <= first + 10) {
    for (int i = d - first; i >= 1; --i) {
      const std::string field = line.ValueText(static_cast<size_t>(i - 1) * 5, 5);
      if (TrailerReal(field) != 0) {
        state = tTrailerExtensionState{};
        WriteErrorAndTrace('W', 1, 552, 0,
                           TrailerTypeName(line.TypeLetter()) + " Dur:" + std::to_string(d) + ":" + TrimBlanks(field),
                           CoverageRecord(inHand, pricing));
        break;
      }
    }
  }
  const int q = EndMarkerPosition(line, 5);
  const int r = q < 0 ? 10 : q / 5;
  pricing.TrailerLookup.R = r;
  state.Extend = first + r < d;
  (takenUp ? state.TakenLastDuration : state.PendingLastDuration) = Duration(first + r);
  // With the marker in the first field there is no rate here, and the base saved earlier stays.
  if (r > 0) {
    const int32_t rate = TrailerNumber(line.ValueText(static_cast<size_t>(r - 1) * 5, 5));
    if (rate > 0) SetExtensionBase(pricing, state, rate, 0, first, d);
  }
}

// Saves the last value and its increase in the half that matches the line's status. `x` is in
// hundredths of a percent: 250 means 2.5% and is stored as 0.025.
void SetExtensionBase(const tPricingState& pricing, tTrailerExtensionState& state, int32_t value, int32_t x, int first,
                      int d) {
  // More than 10% either way is reported, at the higher level above 500%, but is still saved.
  if (std::abs(x) > 1000)
    WriteErrorAndTrace('E', x > 50000 ? 3 : 2, 522, 0, ThousandsText(x / 100.0, 3) + "%", nullptr);
  const bool compound = TrailerExtensionCompound(pricing);
  const uint8_t valueDuration = Duration(first + pricing.TrailerLookup.R);
  if (TrailerRecordUsed(pricing.TrailerLine)) {
    state.TakenBase = value;
    state.TakenIncrease = x / 10000.0;
    state.TakenValid = 0;
    state.TakenCompound = compound ? 1 : 0;
    state.TakenValueDuration = valueDuration;
  } else {
    state.PendingBase = value;
    state.PendingIncrease = x / 10000.0;
    state.PendingCompound = compound ? 1 : 0;
    state.PendingValueDuration = valueDuration;
  }
  // A pending schedule that fills its decade (last duration 10, 20 and so on) also serves as the
  // taken-up one while no taken-up line has set a last duration. A later pending line may replace
  // such a copy as long as it ends by `d`.
  if (state.PendingLastDuration % 10 == 0 &&
      (state.TakenLastDuration == 0 || (state.TakenValid && state.PendingLastDuration <= d))) {
    state.TakenBase = state.PendingBase;
    state.TakenIncrease = state.PendingIncrease;
    state.TakenIncreaseZero = state.PendingIncreaseZero;
    state.TakenLastDuration = state.PendingLastDuration;
    state.TakenValueDuration = state.PendingValueDuration;
    state.TakenValid = 1;
  }
}

void ResetTakenExtension(tPricingState& pricing, tTrailerExtensionState& state, char type) {
  state.TakenIncrease = 0;
  state.TakenIncreaseZero = 1;
  state.TakenValid = 0;
  state.Extend = 0;
  // Messages queued from pending lines of this type no longer apply. They stay in the queue but
  // are not written.
  for (tTrailerMessage& m : pricing.TrailerMessageQueue)
    if (m.Type == type && !m.TakenUp) m.Write = false;
}

// True makes TrailerValueForDuration pass over the current taken-up line during a reversal, once
// one has been met.
bool TrailerTakenUpStillValid(const tPricingState& pricing, const tTrailerExtensionState& state, char type, int d,
                              const tRiderRecord* rider) {
  if (!TrailerRecordUsed(pricing.TrailerLine)) return false;
  const size_t index = TrailerExtensionIndex(type);
  // A flag of 255 is ignored. Any other flag at or beyond `d` means a taken-up line already
  // covered this duration, so the line is read again.
  if (rider && index < 8 && rider->SetFlags[index] != 255 && rider->SetFlags[index] >= d) return false;
  return state.TakenLastDuration == 0 || state.TakenLastDuration >= d || state.TakenValid;
}

bool TrailerExtensionCompound(const tPricingState& pricing) {
  // The status comes from the second line buffer, not the current line. Its high bit and letter
  // case are ignored: 's' or 'S' means simple, anything else compound.
  const int status = std::toupper(pricing.Trailer.Second.StatusByte() & 0x7F);
  return status != 'S';
}

// Extends `b` by `n` steps at rate `p`. With 1000, 0.05 and 3, compound gives 1157.625, rounded to
// 1158, and simple gives 1150. `calc` receives the working for the message text, at most 50
// characters.
int32_t ExtendTrailerValue(int32_t b, double p, int n, bool compound, const std::string& policy, std::string& calc) {
  int32_t v = b;
  // Above 1000% the rate is reported on screen and in the error file, and the value stays at the
  // base.
  if (p > 10) {
    char percent[32];
    std::snprintf(percent, sizeof percent, "%7.2f", p * 100);
    const std::string text = TrimBlanks(policy) + " extension value has a bad Percent Increase: " + percent + "%";
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "Trailer", text);
    WriteErrorAndTrace('E', 3, 522, 0, text, nullptr);
  } else if (p != 0) {
    const double value = compound ? PowerOf(1 + p, n) * b : (n * p + 1) * b;
    v = ToInt32(RoundHalfEven(value), "extended trailer value");
  }
  char text[80];
  std::snprintf(text, sizeof text, " * %.3f%% for %d (%s) = ", p * 100, n, compound ? "compound" : "simple");
  std::string thousands;
  FormatThousands(v, thousands);
  calc = (text + thousands).substr(0, 50);
  return v;
}

double ApplyRatePerUnit(const tTrailerAmount& rate, int32_t amount, const tRiderRecord& rider, double factor) {
  const char kind = static_cast<char>(static_cast<uint8_t>(rate.Kind) & 0x7F);
  // These kinds are not rates per unit, so the amount is not used and the result is not rounded.
  if (kind == '%' || kind == '0' || kind == '1' || kind == '2') return rate.Amount * factor;
  // Checked only for rates per unit, which divide by the unit amount.
  if (rider.UnitAmount == 0)
    throw tEngineRangeError("The unit amount of coverage " + TrimBlanks(rider.PlanCode) + " (" +
                            std::string(1, rider.TrailerCode) + ") is 0: no premium per unit can be taken");
  // A rate of 2.5 on 100000 with a unit of 1000 and factor 1 gives 250.00.
  return RoundDecimals(2, rate.Amount * amount / rider.UnitAmount * factor);
}

void AddToTrailerMessages(tPricingState& pricing, char kind, uint8_t level, uint16_t number,
                          const tExtensionFrame& frame) {
  const tTrailerLookup& lookup = pricing.TrailerLookup;
  std::string actual = std::to_string(lookup.PolicyYear);
  // When the duration looked up differs from the policy year, both are shown: year 5 and duration
  // 7 give "5c7".
  if (lookup.D != lookup.PolicyYear) actual += "c" + std::to_string(lookup.D);
  actual = actual.substr(0, 20);
  std::string base;
  FormatThousands(frame.Base, base);
  const std::string text = (frame.Name + " Actual Dur:" + actual + " Using dur:" + std::to_string(frame.UsedDuration) +
                            " LastValue:" + base + frame.Calculation)
                               .substr(0, 125);
  auto& list = pricing.TrailerMessageQueue;
  // A repeat of the text queued last is dropped, so reading the same value again adds nothing.
  if (!list.empty() && text == pricing.LastQueuedText) return;
  pricing.LastQueuedText = text;
  tTrailerMessage* node = nullptr;
  // The queue holds one message per number; a new text replaces the earlier one in its place and
  // turns writing back on.
  for (tTrailerMessage& m : list)
    if (m.Number == number) node = &m;
  if (!node) node = &list.emplace_back();
  node->Kind = kind;
  node->Level = level;
  node->Number = number;
  node->Text = text;
  node->Write = true;
  node->Type = pricing.TrailerLine.TypeLetter();
  node->Coverage = lookup.Coverage;
  node->TakenUp = TrailerRecordUsed(pricing.TrailerLine);
}

void TrailerMessages(tPricingState& pricing) {
  for (const tTrailerMessage& m : pricing.TrailerMessageQueue) {
    if (!m.Write) continue;
    tMessageRecord record;
    // The queue keeps only a pointer and the record is built here, so the coverage must still
    // exist when the messages are written.
    if (m.Coverage) record = MessageRecordOf(m.Coverage);
    WriteErrorAndTrace(m.Kind, m.Level, m.Number, 0, m.Text, m.Coverage ? &record : nullptr);
  }
  // Messages that were turned off are discarded here along with the written ones.
  ClearTrailerMessages(pricing);
}

void ClearTrailerMessages(tPricingState& pricing) {
  pricing.TrailerMessageQueue.clear();
  pricing.LastQueuedText.clear();
}

// Returns the queue itself, not a copy, so later additions and clearing show through the
// reference.
const std::vector<tTrailerMessage>& QueuedTrailerMessages(const tPricingState& pricing) {
  return pricing.TrailerMessageQueue;
}
