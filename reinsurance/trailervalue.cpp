#include "reinsurance/trailervalue.h"

#include "core/messages.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "platform/ui.h"
#include "reinsurance/enginemath.h"

#include <cctype>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Durations reached by the previous 'A' and 'P' lines and their decades.
enum : size_t { kReachedA = 0, kDecadeA = 1, kReachedP = 2, kDecadeP = 3 };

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

int32_t TrailerNumber(const std::string& text) {
  size_t at = 0;
  bool negative = false;
  const std::string digits = Digits(text, at, negative);
  int64_t value = 0;
  for (char ch : digits) {
    value = value * 10 + (ch - '0');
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
  if (number.empty() || number == ".") return 0;
  const double value = std::strtod(number.c_str(), nullptr);
  return negative ? -value : value;
}

int EndMarkerPosition(const tTrailerFieldMap& line, size_t fieldWidth) {
  const std::string area = line.ValueText(0, 90);
  for (size_t i = 0; i + 1 < area.size(); ++i) {
    if (i + 2 < area.size() && area.compare(i, 3, " -1") == 0) return static_cast<int>(i);
    if (area.compare(i, 2, "-0") == 0) {
      const size_t end = std::min(area.size(), (i / fieldWidth + 1) * fieldWidth);
      size_t j = i + 1;
      while (j < end && area[j] == '0') ++j;
      if (j < end && area[j] == '1') return static_cast<int>(i);
    }
  }
  return -1;
}

int32_t TrailerValueForDuration(int d, int o, bool& found, tRiderRecord* rider) {
  found = false;
  const tTrailerFieldMap& line = TrailerLine;
  const char decade = line.DecadeDigit();
  int digit = decade - '0';
  if (decade < '1') {
    if (decade != '0') {
      const std::string text = StripHighBits(line.Line.substr(0, Trailer.RecordLength() > 2 ? Trailer.RecordLength() - 2 : 0));
      WriteErrorAndTrace('E', 2, 560, 0, text, nullptr);
    }
    digit = 10;
  }
  int first = (digit - 1) * 10;
  if (Trailer.TakenUpMet) return 0;  // a taken-up line was met outside a reversal
  const char type = line.TypeLetter();
  const char kind = line.ValueKind();
  auto& area = Trailer.DurationArea;
  int reached = 100;
  if (type == 'A' || type == 'P') {
    const size_t at = type == 'A' ? kReachedA : kReachedP;
    if (area[at + 1] != 0 && area[at + 1] < digit && area[at] > 0) reached = area[at];
  }
  if (reached > first && reached < 100) first = reached;
  if (!IsTrailerTypeLetter(type)) return 0;
  // No extension state is kept here, so an 'A' line always goes on.
  if (first >= d && reached >= d && type != 'A') return 0;
  const size_t w = line.FieldWidth;
  const bool shortLayout = line.ShortLayout;
  if (kind == 'A') {
    int start = reached >= 1 && reached <= 99 ? reached : first;
    if (start > d) return 0;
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
    area[kReachedA] = static_cast<uint8_t>(std::clamp(start, 0, 255));
    area[kDecadeA] = static_cast<uint8_t>(digit);
    if (start < d) return 0;
    found = true;
    return ToInt32(value, "trailer amount");
  }
  if (kind == 'P') {
    const int start = first;
    int t = TrailerNumber(line.ValueText(51, shortLayout ? 2 : 3));
    if (t == 0) t = 99;
    const char sub = line.ValueText(50, 1)[0];
    int32_t rate = 0;
    if (sub == 'A') {
      rate = TrailerNumber(line.ValueText(d + o < t ? 0 : 5, 5));
    } else if (sub == 'F') {
      const int k = (d - start - 1) / t + 1;
      if (k >= 11) return 0;  // past the ten periods: only an extension would give a value
      rate = TrailerNumber(line.ValueText(static_cast<size_t>(5 * (std::max(k, 1) - 1)), 5));
    }
    if (rider) {
      double firstYear = TrailerReal(line.ValueText(shortLayout ? 57 : 54, 5));
      double renewal = d <= 1 ? firstYear : TrailerReal(line.ValueText(shortLayout ? 62 : 59, 5));
      rider->PremiumPercentages = {firstYear / 100.0, renewal / 100.0};
    }
    area[kReachedP] = static_cast<uint8_t>(std::clamp(first + 10, 0, 255));
    area[kDecadeP] = static_cast<uint8_t>(digit);
    found = true;
    return rate;
  }
  if (first < d && d <= first + 10) {
    found = true;
    return TrailerNumber(line.ValueText(static_cast<size_t>(d - first - 1) * w, w));
  }
  return 0;
}

bool TrailerExtensionCompound() {
  const int status = std::toupper(Trailer.Second.StatusByte() & 0x7F);
  return status != 'S';
}

int32_t ExtendTrailerValue(int32_t b, double p, int n, bool compound, const std::string& policy, std::string& calc) {
  int32_t v = b;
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
  if (kind == '%' || kind == '0' || kind == '1' || kind == '2') return rate.Amount * factor;
  if (rider.UnitAmount == 0)
    throw tEngineRangeError("The unit amount of coverage " + TrimBlanks(rider.PlanCode) + " (" +
                            std::string(1, rider.TrailerCode) + ") is 0: no premium per unit can be taken");
  return RoundDecimals(2, rate.Amount * amount / rider.UnitAmount * factor);
}
