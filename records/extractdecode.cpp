// Decoding of the current extract record into its policy values. A field
// the layout does not define gives its empty, zero or stated default value.
// Decoding changes the record in two places only: blanks and control bytes
// in the policy-sequence field become "0" (when the layout also has the
// insured-number field), and a table-rating letter below "A" is raised by 65.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/disability.h"
#include "records/extract.h"

namespace {

// The size of tXtrCalculatedType (64-bit, GNU library) with the values
// ClearDecodedValues clears.
constexpr size_t kXtrCalculatedTypeSize = 5768;

// The text is taken by value, so the caller's string stays as it is; one of n characters or fewer
// comes back unchanged.
std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The whole text is a number: leading blanks, then only digits.
bool WhollyNumber(const std::string& s, int64_t& value) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  // Empty or all-blank text is no number, and value is left as the caller set it. Callers that
  // ignore the result start it at 0.
  if (i == s.size()) return false;
  value = 0;
  for (; i < s.size(); ++i) {
    // A refusal here leaves the digits read so far in value: "12A" returns false with value 12.
    // Use value after a true result.
    if (s[i] < '0' || s[i] > '9') return false;
    // Digits past twelve significant ones are still checked but no longer added, so value stays at
    // or below 999999999999 and cannot overflow however long the text is.
    if (value < 100000000000LL) value = value * 10 + (s[i] - '0');
  }
  return true;
}

// Digits after leading blanks up to the first other character.
int64_t LeadingNumber(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  int64_t value = 0;
  // Text that does not start with a digit after its blanks gives 0: " 12A4" gives 12, "A12" gives
  // 0. The caller cannot tell that 0 from a real zero.
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
    if (value < 100000000000LL) value = value * 10 + (s[i] - '0');
  return value;
}

// The bytes [position, position + width) of the buffer (position from 1),
// blanks for those past its end: BufferBytes written into `to`, which keeps
// its room from record to record.
void BytesInto(const std::string& buffer, size_t position, size_t width, std::string& to) {
  // Position 0 wraps round to the largest size_t, which fails the test below, so it reads as all
  // blanks instead of indexing before the buffer.
  const size_t begin = position - 1;
  const size_t inside = begin < buffer.size() ? std::min(width, buffer.size() - begin) : 0;
  // std::string::assign throws when its start lies past the end of the source, so the start is 0
  // when no byte is inside. With a 10-byte buffer, position 9 and width 4, two bytes are copied
  // and two blanks appended.
  to.assign(buffer, inside ? begin : 0, inside);
  if (inside < width) to.append(width - inside, ' ');
}

// GetChars(field, width) into `to`.
void CharsInto(const tXtrClass& x, uint16_t field, size_t width, std::string& to) {
  if (x.Has(field))
    BytesInto(x.RecordBuffer, x.Loc(field).Position, width, to);
  else
    to.clear();
}

// The length of the bytes [begin, begin + width) of the buffer without
// their trailing blanks (bytes past the buffer's end are blanks).
size_t TrimmedLength(const std::string& buffer, size_t begin, size_t width) {
  // Blanks are the one byte removed; trailing zero bytes or other control bytes count as text and
  // stay.
  size_t n = begin < buffer.size() ? std::min(width, buffer.size() - begin) : 0;
  while (n > 0 && buffer[begin + n - 1] == ' ') --n;
  return n;
}

// GetText(field) cut to `max` characters, into `to`.
void TextInto(const tXtrClass& x, uint16_t field, size_t max, std::string& to) {
  if (!x.Has(field)) {
    to.clear();
    return;
  }
  const size_t begin = x.Loc(field).Position - 1;
  // Trimming comes before the cut, so a cut text can still end in a blank: "AB CD   " with max 3
  // has trimmed length 5 and gives "AB ".
  const size_t n = std::min(TrimmedLength(x.RecordBuffer, begin, x.Loc(field).Width), max);
  to.assign(x.RecordBuffer, n ? begin : 0, n);
}

// Out-of-range numbers are held at the nearest limit instead of wrapping: 70000 gives 65535, not
// 4464, and a negative number gives 0.
uint16_t ToU16(int64_t v) { return static_cast<uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v); }
uint8_t ToU8(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Numbers outside the listed ones, such as 3, give a blank, while 0 gives the digit '0', so the
// two stay apart.
char ModeLetter(int64_t n) {
  switch (n) {
    case 0: return '0';
    case 1: return 'A';
    case 2: return 'S';
    case 4: return 'Q';
    case 12: return 'M';
    default: return ' ';
  }
}

// The transaction code of a terminated status (88, 89).
const struct {
  // Compared with the two bytes exactly as they stand in the record, so lower-case letters or a
  // blank in either place do not match.
  const char* text;
  uint8_t code;
} kTerminationCodes[] = {{"ME", 5}, {"SV", 6}, {"DA", 7}, {"AJ", 8}, {"LC", 9},
                         {"LI", 10}, {"WC", 11}, {"PT", 30}, {"PP", 28}};

// How a field read as it stands goes into its value.
enum tDecodeKind : uint8_t {
  // RunDecodeSteps casts the untyped target pointer by this kind alone. A step whose kind does not
  // fit the type of its value would write the wrong number of bytes, so the types named here are
  // binding.
  kYes,        // bool: the byte is "Y"
  kLetter,     // char: the byte (the step's width holds the default)
  kInteger,    // int32_t: GetInteger
  kByte,       // uint8_t: GetByte
  // Kept apart from kByte because the target is four bytes wide: storing a single byte would leave
  // the other three as they were.
  kByteWide,   // int32_t: GetByte
  kTwoDigits,  // uint8_t: GetTwoDigits
  kAmount,     // double: GetAmount
  kDate,       // int32_t: GetDate
  kLong8,      // int32_t: GetLong over 8 bytes
  kText,       // std::string: TextInto (the width is the longest kept)
  kChars,      // std::string: CharsInto
};


// Clears the coverage groups' values as a cleared record has them (the
// codes emptied in place).
void ClearCoverageValues(tXtrCalculatedType& v) {
  for (tXtrCoverageValues& c : v.Coverage) {
    c.CoverageCode.clear();
    c.CoverageNumberC = c.CoverageNumberF = 0;
    c.CoverageAmountLO = c.CoverageAmountLX = c.CoverageAmountO = c.CoverageAmountN = 0;
    // Zero belongs to a header or trailer record; for a policy record DecodeCoverageGroups gives a
    // rating of at least 1.0.
    c.CoverageRating = 0;
    c.CoveragePresent = c.CoverageFlagP = c.CoverageFlagLT = c.CoverageFlagR = c.CoverageFlagMT = false;
  }
}

// Clears the decoded values as a cleared record (tXtrCalculatedType{}) has
// them, with the texts emptied in place: they keep their room, so that the
// next record's texts are read into them without allocating. The coverage
// groups are left to ClearCoverageValues: a policy record sets every value
// of every group again. A value added to the record must be added here too
// (the size check below fails until then).
void ClearDecodedValues(tXtrCalculatedType& v) {
#if defined(__GLIBCXX__) && defined(__x86_64__)
  // Builds with another library or processor skip this check. When a value is added, its clearing
  // line and the size constant have to change together.
  static_assert(sizeof(tXtrCalculatedType) == kXtrCalculatedTypeSize,
                "a value added to tXtrCalculatedType is cleared in ClearDecodedValues");
#endif
  v.PolicyKey.clear();
  v.KeyParts.Form1.clear();
  v.KeyParts.Form2.clear();
  v.KeyParts.Form3.clear();
  v.KeyParts.KeyByte12 = 0;
  v.KeyParts.KeyByte13 = 0;
  v.CodeSO = 0;
  v.ExtendedKey.clear();

  v.AxTA = v.CAxxxxxxxT = v.LxxxxAL = v.LxxxxP = v.ExxxxxL = v.ExxxxxR = false;
  v.MIxxA = v.MIxxP = v.POxxxxF = v.RxxT = v.COxxxxxxxxI = v.COL = false;
  v.UsedFlag = false;
  v.RxxNxxxE.clear();
  v.COxxxxxCxxE.clear();
  v.PackedFlag1 = v.PackedFlag2 = false;

  v.TableRating = 0;
  v.FlatExtra1Years = 0;
  v.FlatExtra1Rate = 0;
  v.FlatExtra2Years = 0;
  v.FlatExtra2Rate = 0;

  v.InsuredName.NamePrefix.clear();
  v.InsuredName.FirstName.clear();
  v.InsuredName.MiddleName.clear();
  v.InsuredName.LastName.clear();
  v.InsuredName.NameSuffix.clear();
  v.InsuredName.FullName.clear();
  v.Birthdate = 0;

  v.MAX = v.FaceAmount = v.AxxUN = v.BAxxxxxF = v.CashValue = 0;
  v.ActualIssueAge = 0;
  v.LxxxxRxM = v.LxxxxRxY = 0;
  v.CAxxxxxxxD = 0;
  v.OriginCode = 0;
  v.FAxP.clear();

  v.ConversionOrigDate = v.IxxxxxxD = v.POxxxxD = v.CH = v.SET = v.ExxxxxC = v.NOxxxxD = v.RxxOR = v.PA = 0;

  v.ExxxxxD = v.COUxxR = v.COUxxF = v.COUxxC = 0;
  v.AxVA = 0;
  v.SEX = 0;
  v.CU.clear();
  v.BxxxxxxM.clear();

  v.PRExxxxxO = v.AxxO = 0;
  v.OVxxxxxxxPxxxST = v.OVxxxxxxxPxxxSU = v.OVxxxxxxxAxxxST = v.OVxxxxxxxAxxxSU = v.OVxxxxxxxPxxxP =
      v.OVxxxxxxxPxxxA = v.OVxxxxxxxD = v.OVxxxxxxxC = v.OVxxxxxxxR = v.OVxxxxxxxPxxxL = v.OVxxxxxxxAxxxP =
          v.OVxxxxxxxAxxxFxxxx1 = v.OVxxxxxxxAxxxFxxxx2 = v.OVxxxxxxxPxxxFxxxx1 = v.OVxxxxxxxPxxxFxxxx2 = 0;

  v.CodeCharacters.clear();
  v.RxxR = v.MANxxxxxxxxxxx_ = v.MANxxxxxxxxxxxS = v.CL = v.SMxxx_ = 0;

  v.StatusRecord = {};
  v.PreviousStatus = {};
  v.StatusNinety = false;
  v.Duration = 0;
  v.DBxOR = 0;

  // A cleared value must equal what reading an undefined field gives, because the shortened step
  // lists skip such fields. This '0' therefore matches the default DecodeSteps passes for B, as
  // the blanks given to UxxxxxxxxIN and MonthlyCode match theirs.
  v.B = '0';
  v.RxxOA = v.IssueAge = v.ConversionOrigAge = v.RatingAge = v.PAY = v.Exxxxx_ = v.PremiumBasis = 0;
  v.TRxxxxxEY.clear();
  v.TRxxxxxC.clear();
  v.ST.clear();
  v.PremiumMode.clear();
  v.PL.clear();
  v.IxxxxxxI.clear();
  v.CC.clear();
  v.FourWayCode = 0;
  v.EXxxxxA = v.SCA = 0;
  v.RxxNxxxQ = 0;
  v.ConversionOrigPolicy.clear();
  v.ConversionOrigPlan.clear();
  v.AxIA.clear();
  v.AxxNC.clear();
  v.LxxxxN.clear();
  v.COV.clear();
  v.AxxUMxxT.clear();
  v.AxxPxxxxP.clear();
  v.BOxxB.clear();
  v.ORxxxExxxxxxxxxxx_.clear();

  v.MAR = 0;
  v.UxxxxxxxxIN = ' ';
  v.RxxORD = v.TYP = v.TRxxxxxT = v.RxxAB = 0;
  v.TRxxxxxE.clear();
  v.RatePlanCode.clear();

  v.StampUser.clear();
  v.StampDateTime = 0;

  // Emptied one by one, not by assigning a new array, so each string keeps the room it already
  // has.
  for (std::string& part : v.TextPart) part.clear();
  v.TextParts.clear();

  v.CededAmount = v.CExxxAA = v.OxxxxxxxxxxC = v.OxxxxxxxxxxR = v.RetainedAmount = 0;
  v.AxxUA = v.PRExxxxxT = v.STxxP = v.MIxxExxxxxxxxP = 0;

  v.DisabilityPresent = false;
  v.OccupationText.clear();
  for (std::string& text : v.PeriodText) text.clear();
  v.PeriodNumber = {};
  v.PeriodLetter = {};
  v.PeriodChoice = 0;
  v.EliminationNumber = 0;
  v.EliminationText.clear();

  v.ValueKind = 0;
  v.ReinsurerText.clear();

  v.MonthlyAmount = {};
  v.MonthlyNumber13 = 0;
  v.MonthlyCode = ' ';
  v.MonthlyByte = 0;
  v.MonthlyValue16 = v.MonthlyValue17 = v.MonthlyValue18 = 0;

  v.DCAmount = {};
  v.DCNumber = {};
  for (std::string& text : v.DCText) text.clear();
  v.DCFlag = {};

  v.PYNumber1 = 0;
  v.PYAmount2 = v.PYAmount3 = 0;
}

}  // namespace

void tXtrClass::DecodeDisability() {
  // OC decides for the whole group: without it the period and elimination fields are not looked
  // at, even when the layout defines them.
  V.DisabilityPresent = Has(OC);
  if (!V.DisabilityPresent) {
    // These defaults differ from the cleared state, so this method has to run for header and
    // trailer records too. Element 0 of the period arrays has no field; the periods count from 1.
    V.OccupationText = "  ";
    V.PeriodText[1] = V.PeriodText[2] = "000";
    V.PeriodNumber = {};
    V.PeriodLetter = {};
    V.PeriodChoice = 0;
    V.EliminationNumber = 0;
    V.EliminationText.clear();
    return;
  }
  CharsInto(*this, OC, 2, V.OccupationText);
  // The leading 0 is a filler that lets n serve as the index both here and in the period values of
  // V.
  const uint16_t periods[3] = {0, BxxxxxxP, BxxxxxxPxxxxxx2};
  const bool years = DisabilityOptions.PeriodsInYears;
  for (int n = 1; n <= 2; ++n) {
    // An undefined period keeps what ClearDecodedValues left: empty text, number 0 and letter 0,
    // not the "000" given when OC is missing.
    if (!Has(periods[n])) continue;
    // The three bytes as GetChars gives them (blanks past the buffer).
    char raw[3] = {' ', ' ', ' '};
    // Copied into a small array on the stack, so a period already in the memo is found without
    // building a string.
    if (const size_t position = Loc(periods[n]).Position; position > 0)
      for (size_t i = 0; i < 3; ++i)
        if (position - 1 + i < RecordBuffer.size()) raw[i] = RecordBuffer[position - 1 + i];
    // Going through unsigned char keeps bytes above 127 positive; otherwise the slot number worked
    // out below could be wrong.
    const auto byte = [&](size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(raw[i])); };
    // Each three-byte text has one slot and a newcomer overwrites what is there. "024" gives 48*7
    // + 50*3 + 52 = 538, taken modulo the number of slots.
    tPeriodMemo& memo = periodMemo_[(byte(0) * 7u + byte(1) * 3u + byte(2)) % periodMemo_.size()];
    // Different texts can share a slot, so the raw bytes are compared too. The years setting is
    // part of the key because a result made under the other setting must not be reused.
    if (!memo.used || memo.years != years || std::memcmp(memo.raw, raw, 3) != 0) {
      std::string text(raw, 3);
      NormalizePeriodString(text);
      int64_t number = 0;
      // A text that is not all digits is read from its second character: "A24" gives 24. The first
      // character is not lost, as it goes into PeriodLetter below.
      if (!WhollyNumber(text, number)) number = LeadingNumber(text.substr(1));
      memo.used = true;
      memo.years = years;
      std::memcpy(memo.raw, raw, 3);
      // Three bytes are copied whatever the text's length, so NormalizePeriodString is relied on
      // to leave three characters.
      std::memcpy(memo.text, text.data(), 3);
      // Three digits can reach 999, but the value is one byte, so anything above 255 is stored as
      // 255.
      memo.number = ToU8(number);
    }
    V.PeriodText[n].assign(memo.text, 3);
    V.PeriodNumber[n] = memo.number;
    // For a text of digits this is a digit, not a letter: "024" gives '0'.
    V.PeriodLetter[n] = memo.text[0];
  }
  // The first period wins when its number is not zero. The choice is 2 in every other case, also
  // when both numbers are zero.
  V.PeriodChoice = V.PeriodNumber[1] != 0 ? 1 : 2;
  if (Has(ELxxxxA)) {
    const uint8_t w = Layout.KeptWidthEL;
    // A kept width other than 3 or 4 reads nothing and leaves the number at the 0 set when the
    // record was cleared.
    if (w == 3 || w == 4) V.EliminationNumber = ToU16(LeadingNumber(GetChars(ELxxxxA, w)));
    // The text of the last number is kept, so a run of records with the same number formats it
    // once. The used flag is needed because a first number of 0 could otherwise match a text not
    // made yet.
    if (!eliminationMemoUsed_ || eliminationMemoNumber_ != V.EliminationNumber) {
      eliminationMemoText_ = FormatPictureText("###", V.EliminationNumber);
      eliminationMemoNumber_ = V.EliminationNumber;
      eliminationMemoUsed_ = true;
    }
    V.EliminationText = eliminationMemoText_;
  } else {
    V.EliminationNumber = 0;
    // Three blanks mean that the group is there but has no elimination field; without OC the text
    // is empty instead.
    V.EliminationText = "   ";
  }
}

// Bit g of groups says that group g may have a defined field. A clear bit skips the search, so it
// must be clear just for groups without such a field. V.FaceAmount has to be decoded before this
// runs.
void tXtrClass::DecodeCoverageGroups(uint16_t groups) {
  for (int g = 0; g < kXtrCoverageGroupCount; ++g) {
    // Every value of the group is set below.
    tXtrCoverageValues& c = V.Coverage[static_cast<size_t>(g)];
    auto f = [g](XtrCoverageElement e) { return CoverageField(g, e); };
    // A group the layout has no field of (most groups of most layouts)
    // gets at once what its undefined fields give.
    bool anyField = false;
    if (groups & (1u << g))
      for (int e = 0; e < static_cast<int>(kXtrCoverageElementCount); ++e)
        anyField |= Has(f(static_cast<XtrCoverageElement>(e)));
    // This shortcut must give exactly what the reads below give when no field is defined. A
    // default changed in one place has to be changed in the other.
    if (!anyField) {
      c.CoverageCode.clear();
      c.CoverageNumberC = 0;
      c.CoverageNumberF = V.FaceAmount;
      c.CoverageAmountLO = c.CoverageAmountLX = c.CoverageAmountO = c.CoverageAmountN = 0;
      c.CoverageRating = 1.0;
      c.CoveragePresent = c.CoverageFlagP = c.CoverageFlagLT = c.CoverageFlagR = c.CoverageFlagMT = false;
      continue;
    }
    TextInto(*this, f(CodePL), 10, c.CoverageCode);
    c.CoverageNumberC = GetInteger(f(NumberC));
    // The face amount stands in for a missing field, not for a blank or zero one, which is read as
    // it is.
    c.CoverageNumberF = Has(f(NumberF)) ? GetInteger(f(NumberF)) : V.FaceAmount;
    c.CoverageAmountLO = GetAmount(f(AmountLO));
    c.CoverageAmountLX = GetAmount(f(AmountLX));
    c.CoverageAmountO = GetAmount(f(AmountO));
    c.CoverageAmountN = GetAmount(f(AmountN));
    // The three digits are hundredths: "150" gives 1.5. "075" gives 0.75, which the next step
    // raises to 1.0, as it does for a missing or unreadable rating.
    const double rating =
        Has(f(RatingRA)) ? static_cast<double>(LeadingNumber(GetChars(f(RatingRA), 3))) / 100.0 : 0.0;
    c.CoverageRating = rating < 1.0 ? 1.0 : rating;
    // Without its own field, a group counts as present when its code has a character other than a
    // blank. The code must therefore be read before this point.
    c.CoveragePresent =
        Has(f(PresentI)) ? GetYes(f(PresentI)) : c.CoverageCode.find_first_not_of(' ') != std::string::npos;
    c.CoverageFlagP = GetYes(f(FlagP));
    c.CoverageFlagLT = GetYes(f(FlagLT));
    c.CoverageFlagR = GetYes(f(FlagR));
    c.CoverageFlagMT = GetYes(f(FlagMT));
  }
}

// The steps hold addresses of values inside this object's V, so the lists serve this object alone.
// Some widths come from the current locators, which is why a list is made again when those change.
// Undefined fields are listed too; DecodeValues takes them out.
void tXtrClass::DecodeSteps(std::vector<tDecodeStep>& flags, std::vector<tDecodeStep>& values) {
  flags.clear();
  values.clear();
  auto add = [](std::vector<tDecodeStep>& to, uint16_t field, tDecodeKind kind, size_t width, void* value) {
    // The width is stored in one byte, so 255 is the largest that can be asked for; the longest DC
    // texts below use exactly that.
    to.push_back({field, kind, static_cast<uint8_t>(width), value});
  };
  auto yes = [&](uint16_t field, bool& value) { add(flags, field, kYes, 0, &value); };
  // A letter needs no width, so that slot carries the default character, passed as unsigned char
  // and turned back in RunDecodeSteps.
  auto letter = [&](uint16_t field, char& value, char defaultValue = 0) {
    add(values, field, kLetter, static_cast<unsigned char>(defaultValue), &value);
  };
  auto integer = [&](uint16_t field, int32_t& value) { add(values, field, kInteger, 0, &value); };
  auto byte = [&](uint16_t field, uint8_t& value) { add(values, field, kByte, 0, &value); };
  auto twoDigits = [&](uint16_t field, uint8_t& value) { add(values, field, kTwoDigits, 0, &value); };
  auto amount = [&](uint16_t field, double& value) { add(values, field, kAmount, 0, &value); };
  auto date = [&](uint16_t field, int32_t& value) { add(values, field, kDate, 0, &value); };
  auto long8 = [&](uint16_t field, int32_t& value) { add(values, field, kLong8, 0, &value); };
  auto text = [&](uint16_t field, size_t max, std::string& value) { add(values, field, kText, max, &value); };
  auto chars = [&](uint16_t field, size_t width, std::string& value) { add(values, field, kChars, width, &value); };

  // Flags.
  yes(AxTA, V.AxTA);
  yes(CAxxxxxxxT, V.CAxxxxxxxT);
  yes(LxxxxAL, V.LxxxxAL);
  yes(LxxxxP, V.LxxxxP);
  yes(ExxxxxL, V.ExxxxxL);
  yes(ExxxxxR, V.ExxxxxR);
  yes(MIxxA, V.MIxxA);
  yes(MIxxP, V.MIxxP);
  yes(POxxxxF, V.POxxxxF);
  yes(RxxT, V.RxxT);
  yes(COxxxxxxxxI, V.COxxxxxxxxI);
  yes(COL, V.COL);
  yes(RxVE, V.UsedFlag);
  // These two texts go into the flag list, so they are read before the table rating can change a
  // byte of the record.
  add(flags, RxxNxxxE, kChars, 2, &V.RxxNxxxE);
  add(flags, COxxxxxCxxE, kChars, 2, &V.COxxxxxCxxE);

  date(IxxxxxxB, V.Birthdate);
  integer(MAX, V.MAX);
  integer(FAxEX, V.FaceAmount);
  integer(AxxUN, V.AxxUN);
  integer(BAxxxxxF, V.BAxxxxxF);
  integer(CAxxxxxxx_, V.CashValue);
  byte(AxxUAxI, V.ActualIssueAge);
  integer(LxxxxRxM, V.LxxxxRxM);
  integer(LxxxxRxY, V.LxxxxRxY);
  // The width is worked out when the list is made, from the locator of that moment, and held to 25
  // characters.
  chars(FAxP, std::min<size_t>(Loc(FAxP).Width, 25), V.FAxP);

  date(ConversionOrigDate, V.ConversionOrigDate);
  date(IxxxxxxD, V.IxxxxxxD);
  date(POxxxxD, V.POxxxxD);
  date(CH, V.CH);
  date(SET, V.SET);
  date(ExxxxxC, V.ExxxxxC);
  date(NOxxxxD, V.NOxxxxD);
  date(RxxOR, V.RxxOR);
  date(PA, V.PA);

  letter(ExxxxxD, V.ExxxxxD);
  letter(COUxxR, V.COUxxR);
  letter(COUxxF, V.COUxxF);
  letter(COUxxC, V.COUxxC);
  letter(SEX, V.SEX);
  chars(CU, 3, V.CU);
  chars(BxxxxxxM, 3, V.BxxxxxxM);

  amount(PRExxxxxO, V.PRExxxxxO);
  amount(AxxO, V.AxxO);
  amount(OVxxxxxxxPxxxST, V.OVxxxxxxxPxxxST);
  amount(OVxxxxxxxPxxxSU, V.OVxxxxxxxPxxxSU);
  amount(OVxxxxxxxAxxxST, V.OVxxxxxxxAxxxST);
  amount(OVxxxxxxxAxxxSU, V.OVxxxxxxxAxxxSU);
  amount(OVxxxxxxxPxxxP, V.OVxxxxxxxPxxxP);
  amount(OVxxxxxxxPxxxA, V.OVxxxxxxxPxxxA);
  amount(OVxxxxxxxD, V.OVxxxxxxxD);
  amount(OVxxxxxxxC, V.OVxxxxxxxC);
  amount(OVxxxxxxxR, V.OVxxxxxxxR);
  amount(OVxxxxxxxPxxxL, V.OVxxxxxxxPxxxL);
  amount(OVxxxxxxxAxxxP, V.OVxxxxxxxAxxxP);
  amount(OVxxxxxxxAxxxFxxxx1, V.OVxxxxxxxAxxxFxxxx1);
  amount(OVxxxxxxxAxxxFxxxx2, V.OVxxxxxxxAxxxFxxxx2);
  amount(OVxxxxxxxPxxxFxxxx1, V.OVxxxxxxxPxxxFxxxx1);
  amount(OVxxxxxxxPxxxFxxxx2, V.OVxxxxxxxPxxxFxxxx2);

  letter(RxxR, V.RxxR);
  letter(MANxxxxxxxxxxx_, V.MANxxxxxxxxxxx_);
  letter(MANxxxxxxxxxxxS, V.MANxxxxxxxxxxxS);
  letter(CL, V.CL);
  letter(SMxxx_, V.SMxxx_);

  // This fills the first half of the status; Decode reads the second from another field later and
  // needs this one to interpret it.
  twoDigits(STxxU, V.StatusRecord[0]);
  twoDigits(DU, V.Duration);
  twoDigits(DBxOR, V.DBxOR);

  letter(B, V.B, '0');
  byte(RxxOA, V.RxxOA);
  twoDigits(AxxX, V.IssueAge);
  twoDigits(ConversionOrigAge, V.ConversionOrigAge);
  twoDigits(RxxI, V.RatingAge);
  twoDigits(PAY, V.PAY);
  chars(TRxxxxxEY, 9, V.TRxxxxxEY);
  chars(TRxxxxxC, 10, V.TRxxxxxC);
  chars(ST, 2, V.ST);

  text(PL, 10, V.PL);
  text(IxxxxxxI, 15, V.IxxxxxxI);
  chars(CC, 10, V.CC);
  integer(EXxxxxA, V.EXxxxxA);
  integer(SCA, V.SCA);
  byte(RxxNxxxQ, V.RxxNxxxQ);
  text(ConversionOrigPolicy, 25, V.ConversionOrigPolicy);
  text(ConversionOrigPlan, 10, V.ConversionOrigPlan);
  text(AxIA, 20, V.AxIA);
  text(AxxNC, 10, V.AxxNC);
  text(LxxxxN, 20, V.LxxxxN);
  text(COV, 50, V.COV);
  text(AxxUMxxT, 10, V.AxxUMxxT);
  text(AxxPxxxxP, 20, V.AxxPxxxxP);
  text(BOxxB, 10, V.BOxxB);

  letter(MAR, V.MAR);
  letter(UxxxxxxxxIN, V.UxxxxxxxxIN, ' ');
  letter(RxxORD, V.RxxORD);
  letter(TYP, V.TYP);
  letter(TRxxxxxT, V.TRxxxxxT);
  letter(RxxAB, V.RxxAB);
  chars(TRxxxxxE, 2, V.TRxxxxxE);
  chars(RATEPLANCODE, 3, V.RatePlanCode);

  integer(CExxxAM, V.CededAmount);
  integer(CExxxAA, V.CExxxAA);
  integer(OxxxxxxxxxxC, V.OxxxxxxxxxxC);
  integer(OxxxxxxxxxxR, V.OxxxxxxxxxxR);
  integer(RxxA, V.RetainedAmount);
  long8(AxxUA, V.AxxUA);
  long8(PRExxxxxT, V.PRExxxxxT);
  long8(STxxP, V.STxxP);
  long8(MIxxExxxxxxxxP, V.MIxxExxxxxxxxP);

  // Monthly values.
  for (int m = 1; m <= 12; ++m) integer(GroupField(kGroupMV, m), V.MonthlyAmount[static_cast<size_t>(m)]);
  // From 13 on the group's fields differ in type, so they cannot join the loop. MonthlyAmount is
  // indexed by month, and its element 0 stays zero.
  integer(GroupField(kGroupMV, 13), V.MonthlyNumber13);
  letter(GroupField(kGroupMV, 14), V.MonthlyCode, ' ');
  byte(GroupField(kGroupMV, 15), V.MonthlyByte);
  amount(GroupField(kGroupMV, 16), V.MonthlyValue16);
  amount(GroupField(kGroupMV, 17), V.MonthlyValue17);
  amount(GroupField(kGroupMV, 18), V.MonthlyValue18);

  // Group DC.
  auto dc = [](int n) { return GroupField(kGroupDC, n); };
  // The number of a field in the group is also its index in the value array. Numbers of another
  // type have no place in this list; their elements here stay zero.
  for (int n : {4, 16, 17, 18, 20, 19, 26, 25, 23, 21, 22, 56, 55, 28, 30, 32, 34, 36})
    amount(dc(n), V.DCAmount[static_cast<size_t>(n)]);
  for (int n : {50, 51, 52, 9, 10, 11, 14, 13, 12, 15, 27, 29, 31, 33, 35})
    integer(dc(n), V.DCNumber[static_cast<size_t>(n)]);
  // The targets are four-byte elements of DCNumber, hence the wide kind and not kByte.
  for (int n : {6, 24}) add(values, dc(n), kByteWide, 0, &V.DCNumber[static_cast<size_t>(n)]);
  const struct {
    int n;
    size_t max;
  } texts[] = {{2, 255}, {3, 255},  {5, 3},    {41, 50},   {40, 100},  {43, 100}, {42, 100},
               {44, 10}, {45, 10},  {46, 10},  {47, 10},   {48, 10},   {49, 10},  {7, 255},
               {8, 255}, {54, 255}, {57, 255}, {58, 255}};
  for (const auto& t : texts) text(dc(t.n), t.max, V.DCText[static_cast<size_t>(t.n)]);
  // Listed among the values, not with the flags, so these are read after the table rating is
  // settled.
  for (int n : {37, 38, 39}) add(values, dc(n), kYes, 0, &V.DCFlag[static_cast<size_t>(n)]);

  // Group PY.
  amount(GroupField(kGroupPY, 3), V.PYAmount3);
  amount(GroupField(kGroupPY, 2), V.PYAmount2);
  integer(GroupField(kGroupPY, 1), V.PYNumber1);
}

void tXtrClass::RunDecodeSteps(const std::vector<tDecodeStep>& steps) {
  // Steps run in list order, and each writes its own value without looking at the others, so their
  // order within a list does not affect the result.
  for (const tDecodeStep& s : steps) {
    switch (s.kind) {
      case kYes: *static_cast<bool*>(s.to) = GetYes(s.field); break;
      case kLetter: *static_cast<char*>(s.to) = GetChar(s.field, static_cast<char>(s.width)); break;
      case kInteger: *static_cast<int32_t*>(s.to) = GetInteger(s.field); break;
      case kByte: *static_cast<uint8_t*>(s.to) = GetByte(s.field); break;
      case kByteWide: *static_cast<int32_t*>(s.to) = GetByte(s.field); break;
      case kTwoDigits: *static_cast<uint8_t*>(s.to) = GetTwoDigits(s.field); break;
      case kAmount: *static_cast<double*>(s.to) = GetAmount(s.field); break;
      case kDate: *static_cast<int32_t*>(s.to) = GetDate(s.field); break;
      case kLong8: *static_cast<int32_t*>(s.to) = static_cast<int32_t>(GetLong(s.field, 8)); break;
      case kText: TextInto(*this, s.field, s.width, *static_cast<std::string*>(s.to)); break;
      case kChars: CharsInto(*this, s.field, s.width, *static_cast<std::string*>(s.to)); break;
      default: break;
    }
  }
}

void tXtrClass::DecodeValues() {
  // The list is made again for other locators (a layout loaded, or set by
  // hand): comparing them costs little beside reading the undefined fields.
  if (!planMade_ || std::memcmp(planLocators_.data(), Layout.Loc.data(), sizeof(tXtrLocators)) != 0) {
    // Without padding, equal locators have equal bytes. Padding could differ between equal
    // locators and make the list be built again for no reason.
    static_assert(sizeof(XtrLocator) == 2 * sizeof(uint16_t), "the locators are compared as bytes");
    planLocators_ = Layout.Loc;
    DecodeSteps(planFlags_, planValues_);
    const auto undefined = [this](const tDecodeStep& s) { return !Has(s.field); };
    // Dropping the undefined fields does not change the result, because ClearDecodedValues has
    // already given their values the same defaults.
    planFlags_.erase(std::remove_if(planFlags_.begin(), planFlags_.end(), undefined), planFlags_.end());
    planValues_.erase(std::remove_if(planValues_.begin(), planValues_.end(), undefined), planValues_.end());
    // The mask is built from zero, since the groups of the previous layout may not exist in this
    // one.
    planCoverageGroups_ = 0;
    for (int g = 0; g < kXtrCoverageGroupCount; ++g)
      for (int e = 0; e < static_cast<int>(kXtrCoverageElementCount); ++e)
        if (Has(CoverageField(g, static_cast<XtrCoverageElement>(e)))) planCoverageGroups_ |= 1u << g;
    planMade_ = true;
  }
  Decode(false);
}

// Makes complete lists on each call and leaves the stored ones untouched, so it does not depend on
// DecodeValues having run.
void tXtrClass::DecodeValuesEveryField() { Decode(true); }

// Order matters throughout: clear, key, key parts, flags, table rating, listed values, then what
// is derived from them. Issue age, face amount, cash value, status and dates must be there before
// the later steps use them.
void tXtrClass::Decode(bool everyField) {
  ShowProcedureName("02TP DecodeValues");
  ClearDecodedValues(V);

  // Policy key: 25 characters, trailing blanks removed, padded or cut to
  // the policy-number width.
  if (Has(POxxxx_)) {
    // The 25 bytes are taken from the start position whatever width the locator gives, so the key
    // can reach past its own field.
    const size_t begin = Loc(POxxxx_).Position - 1;
    const size_t n = TrimmedLength(RecordBuffer, begin, 25);
    V.PolicyKey.assign(RecordBuffer, n ? begin : 0, n);
    V.PolicyKey.resize(PolicyNumberWidth, ' ');
  } else {
    V.PolicyKey = " ";
  }

  // Such a record has no policy data: everything but the key and the disability defaults stays
  // cleared. The Read values outside V are not reached and keep what the previous record gave.
  if (IsHeaderOrTrailer()) {
    ClearCoverageValues(V);
    DecodeDisability();
    return;
  }

  // Key parts.
  uint8_t sequence = 0;
  if (Has(POxxxx_S)) {
    const XtrLocator& l = Loc(POxxxx_S);
    if (l.Width == 1) {
      const uint8_t v = Base62Value(RecordBuffer[l.Position - 1]);
      // A Base62Value result of 62 or more is taken as no sequence.
      sequence = v >= 62 ? 0 : v;
    } else if (l.Width > 0) {
      // At most the first two characters count, so the sequence stays at or below 99 and "123"
      // gives 12.
      sequence = ToU8(LeadingNumber(BufferBytes(l.Position, l.Width < 2 ? l.Width : 2)));
    }
    if (Has(J)) {
      const size_t w = l.Width < 5 ? l.Width : 5;
      // The sequence has been taken by now, so the change does not affect it. Later reads of these
      // bytes see the zeros, including the insured number below if the two fields overlap.
      for (size_t i = 0; i < w; ++i) {
        const size_t at = l.Position - 1 + i;
        const auto c = static_cast<unsigned char>(RecordBuffer[at]);
        // Bytes above 128 are replaced as well as blanks and control bytes; 128 itself stays.
        if (c <= ' ' || c > 128) RecordBuffer[at] = '0';
      }
    }
  }
  uint8_t insured = 0;
  if (Has(J)) {
    const XtrLocator& l = Loc(J);
    const auto first = static_cast<unsigned char>(RecordBuffer[l.Position - 1]);
    if (l.Width == 2) {
      insured = ToU8(LeadingNumber(BufferBytes(l.Position, 2)));
    } else if (first > 'I') {
      // Letters after 'I' count on from 1: 'J' gives 1 and 'K' gives 2. A two-character field is
      // caught before this and read as digits.
      insured = static_cast<uint8_t>(first - 'I');
    } else if (l.Width == 1) {
      insured = first >= '0' && first <= '9' ? static_cast<uint8_t>(first - '0') : 0;
    } else {
      insured = GetByte(J);
    }
  }
  V.KeyParts.KeyByte12 = sequence;
  V.KeyParts.KeyByte13 = insured;
  if (Has(SO)) {
    const char c = RecordBuffer[Loc(SO).Position - 1];
    V.CodeSO = c == ' ' ? 0 : Base62Value(c);
  }
  std::string keyCode = "   ";
  if (sequence != 0) {
    // With a wide policy number the sequence takes two places, so 12 is written as the digits for
    // 1 and 2. Otherwise it is one base-62 character in the second place and the first stays
    // blank.
    if (PolicyNumberWidth > 14) {
      keyCode[0] = Base62Digit(sequence / 10);
      keyCode[1] = Base62Digit(sequence % 10);
    } else {
      keyCode[1] = Base62Digit(sequence);
    }
  }
  if (insured != 0) keyCode[2] = CountToLetter(insured);
  V.KeyParts.Form1.clear();
  V.KeyParts.Form2 = keyCode;
  // Sequence 7 and insured 3 give "073" here without the cost of the picture formatting. The
  // limits keep each part within the digits '0' to '9'.
  if (sequence < 100 && insured < 10) {
    // The digits "##" and "#" give for numbers that fit them.
    const char digits[3] = {static_cast<char>('0' + sequence / 10), static_cast<char>('0' + sequence % 10),
                            static_cast<char>('0' + insured)};
    // The length is passed because the array has no terminating zero.
    V.KeyParts.Form3.assign(digits, 3);
  } else {
    V.KeyParts.Form3 = Cut(FormatPictureText("##", sequence) + FormatPictureText("#", insured), 3);
  }
  V.ExtendedKey = V.PolicyKey;
  V.ExtendedKey += V.KeyParts.Form3;
  // 28 is room for a 25-character key and the three digits. With a longer policy number, the
  // digits at the end are what is cut.
  if (V.ExtendedKey.size() > 28) V.ExtendedKey.resize(28);

  // Flags (DecodeSteps lists them), then the values read as they stand:
  // the listed fields the layout defines, or with `everyField` all of them.
  std::vector<tDecodeStep> everyFlag, everyValue;
  if (everyField) DecodeSteps(everyFlag, everyValue);
  RunDecodeSteps(everyField ? everyFlag : planFlags_);
  if (Has(AxxIT)) {
    const auto c = static_cast<unsigned char>(RecordBuffer[Loc(AxxIT).Position - 1]);
    // 'A' is named apart because its byte, 0x41, lacks the top bit. Otherwise both top bits must
    // be set, which holds from 0xC0 up.
    V.PackedFlag1 = c == 'A' || (c & 0xC0) == 0xC0;
    // Here bits 7 and 5 are needed, so 0xA0 to 0xBF and 0xE0 to 0xFF qualify. A byte such as 0xE1
    // therefore sets both flags.
    V.PackedFlag2 = c == 'J' || (c & 0xA0) == 0xA0;
  }

  // Table rating and flat extras.
  if (Has(TAxxxRxxxxxx_)) {
    const size_t at = Loc(TAxxxRxxxxxx_).Position - 1;
    auto c = static_cast<unsigned char>(RecordBuffer[at]);
    // Tested before the raise below, as a blank is also less than 'A' and would turn into a letter
    // with a high rating.
    if (c == ' ') {
      V.TableRating = 1000;
    } else {
      if (c < 'A') {
        c = static_cast<unsigned char>(c + 65);
        // Written back so that later reads see the letter. Decoding the same record again does not
        // raise it twice, because it is no longer below 'A'.
        RecordBuffer[at] = static_cast<char>(c);
      }
      // Each letter adds 250 to a base of 1000: 'A' gives 1250 and 'D' gives 4 * 250 + 1000 =
      // 2000.
      V.TableRating = ToU16((c - 'A' + 1) * 250 + 1000);
    }
  } else if (Has(TAxxxxxxxxxxNxxxxxx_) || Has(TAxxxxxxxxxxNxxxxxx5)) {
    std::string last;
    for (const auto& [field, width] : {std::pair<uint16_t, size_t>{TAxxxxxxxxxxNxxxxxx_, 4},
                                       std::pair<uint16_t, size_t>{TAxxxxxxxxxxNxxxxxx5, 5}}) {
      if (!Has(field)) continue;
      // When the layout has both fields the five-character one is read last and wins, and the
      // number check after the loop looks at that text.
      last = GetChars(field, width);
      int64_t value = LeadingNumber(last);
      while (value >= 1 && value <= 999) value *= 10;
      // Values from 1 to 999 have been multiplied up to four digits: 150 and 15 both give 1500.
      // Zero stays zero, and a number above 65535 is held there.
      V.TableRating = ToU16(value);
    }
    int64_t whole = 0;
    // Blanks or text such as "12A" fall back to the base rating of 1000, replacing whatever the
    // leading digits gave.
    if (!WhollyNumber(last, whole)) V.TableRating = 1000;
  }
  // Run after the table rating, so a listed field that covers that byte reads the raised letter,
  // while the flags read it as it came.
  RunDecodeSteps(everyField ? everyValue : planValues_);

  V.FlatExtra1Years = GetTwoDigits(FxxxxxxxxY);
  // Five digits can go beyond 16 bits, so a rate above 65535 is held at that limit.
  V.FlatExtra1Rate = ToU16(GetLong(FxxxxxxxxX, Layout.FourCharacterRate ? 4 : 5));
  V.FlatExtra2Years = GetTwoDigits(Fxxxxxxxx2);
  V.FlatExtra2Rate = ToU16(GetLong(Fxxxxxxxx2X, Layout.FourCharacterRate ? 4 : 5));
  // Years and rate count as a pair: five years with a rate of 0 leave both at 0, so a later user
  // may test either one.
  if (V.FlatExtra1Years == 0 || V.FlatExtra1Rate == 0) V.FlatExtra1Years = 0, V.FlatExtra1Rate = 0;
  if (V.FlatExtra2Years == 0 || V.FlatExtra2Rate == 0) V.FlatExtra2Years = 0, V.FlatExtra2Rate = 0;

  // Names.
  CalculateName(NameFormat, Loc(Ixxxxxx_), RecordBuffer, XtrOptions.SplitCombinedLastName, V.InsuredName);
  // Works on the InsuredName that CalculateName has just filled, so the two calls cannot change
  // places.
  ReadSeparateNameParts(Layout.Loc, RecordBuffer, XtrOptions.SplitSeparateSuffix, V.InsuredName);

  // The whole cash value stands in when the field is missing; it comes from the listed values run
  // above.
  V.CAxxxxxxxD = Has(CAxxxxxxxD) ? GetAmount(CAxxxxxxxD) : static_cast<double>(V.CashValue);
  {
    const char c = GetChar(OriginCodeField, ' ');
    // A missing field also ends as a blank here, so the cleared 0 is left on header and trailer
    // records alone.
    V.OriginCode = (c == 'A' || c == 'F' || c == 'O' || c == 'S') ? c : ' ';
  }

  if (Has(AxVA)) {
    const char c = RecordBuffer[Loc(AxVA).Position - 1];
    V.AxVA = c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
  }

  // The text has ten places whatever the layout defines, so a character's index tells its field;
  // undefined ones stay blank. The ten field numbers must follow one another.
  V.CodeCharacters.assign(10, ' ');
  for (int n = 0; n < 10; ++n) {
    const uint16_t f = static_cast<uint16_t>(CodeField1 + n);
    if (Has(f)) V.CodeCharacters[static_cast<size_t>(n)] = RecordBuffer[Loc(f).Position - 1];
  }

  // Status and transaction code.
  if (Has(STxxUxxU)) {
    const std::string two = GetChars(STxxUxxU, 2);
    uint8_t code = GetTwoDigits(STxxUxxU);
    const uint8_t status = V.StatusRecord[0];
    // The same letters mean different codes by status: "SV" gives 6 under 88 or 89, and otherwise
    // keeps the number GetTwoDigits read. "P" gives 64 unless the status is one of those two.
    if (status != 88 && status != 89) {
      if (TrimBlanks(two) == "P") code = 64;
      if (TrimBlanks(two) == "C") code = 65;
      if (two == "PW") code = 29;
    } else {
      bool matched = false;
      for (const auto& t : kTerminationCodes) {
        if (two == t.text) {
          code = t.code;
          matched = true;
          break;
        }
      }
      // A single "R" may stand in either place, as the blanks are trimmed; the table above needs
      // both characters to match.
      if (!matched && TrimBlanks(two) == "R") code = 20;
    }
    V.StatusRecord[1] = code;
  }
  // The copy must be taken before the call below, which receives both records along with two dates
  // decoded earlier.
  V.PreviousStatus = V.StatusRecord;
  SetTransactionFlags(V.PreviousStatus, V.StatusRecord, V.IxxxxxxD, V.POxxxxD);
  V.StatusNinety = V.StatusRecord[0] >= 90 && V.StatusRecord[0] <= 99;

  // A blank field takes the issue age, but "00" is a real entry and keeps 0.
  if (!Has(RxxI) || GetChars(RxxI, 2) == "  ") V.RatingAge = V.IssueAge;
  if (Has(Exxxxx_)) V.Exxxxx_ = ToU8(LeadingNumber(GetChars(Exxxxx_, Layout.KeptWidthE)));
  if (!Has(ExxxxxI)) {
    // 4 tells a missing field from 3, which stands for a blank or unlisted letter.
    V.PremiumBasis = 4;
  } else {
    switch (GetChar(ExxxxxI, ' ')) {
      case 'A': V.PremiumBasis = 1; break;
      case 'B': V.PremiumBasis = 2; break;
      case 'D': V.PremiumBasis = 0; break;
      default: V.PremiumBasis = 3; break;
    }
  }

  // Premium mode.
  if (!Has(MOD)) {
    V.PremiumMode = "?";
  } else if (Loc(MOD).Width == 1) {
    char c = RecordBuffer[Loc(MOD).Position - 1];
    // "?" is the mark for a layout without this field, so one found in the record becomes a blank
    // to keep the two cases apart.
    if (c == '?') c = ' ';
    V.PremiumMode = c >= '0' && c <= '9' ? std::string(1, ModeLetter(c - '0')) : std::string(1, c);
  } else if (Loc(MOD).Width == 2) {
    const std::string two = GetChars(MOD, 2);
    int64_t n = 0;
    // "12" gives "M" and " 1" gives "A"; a number without a letter, such as "03", gives one blank.
    // Two blanks are no number and stay as they are.
    V.PremiumMode = WhollyNumber(TrimBlanks(two), n) ? std::string(1, ModeLetter(n)) : two;
  } else {
    V.PremiumMode.clear();
  }

  V.FourWayCode = FourWayCodeValue(GetChar(DBxOP, ' '));
  if (Has(ORxxxExxxxxxxxxxx_))
    CharsInto(*this, ORxxxExxxxxxxxxxx_, 2, V.ORxxxExxxxxxxxxxx_);
  else
    V.ORxxxExxxxxxxxxxx_ = "  ";

  // Comes after the listed values because a group without its own number takes V.FaceAmount. The
  // full mask makes each group search its fields itself.
  DecodeCoverageGroups(everyField ? 0xFFFFu : planCoverageGroups_);

  // Update stamp: user, then the date and time the stamp text shows.
  if (Has(UxxxxxxxxI)) {
    const std::string stamp = GetChars(UxxxxxxxxI, 7);
    V.StampUser = stamp.substr(0, 3);
    const std::string text = PackedStampToText(stamp.data());
    // The length is tested first because substr throws when its start is past the end. A text too
    // short for the time gives midnight.
    int hours = text.size() >= 17 ? static_cast<int>(LeadingNumber(text.substr(15, 2))) : 0;
    int minutes = text.size() >= 20 ? static_cast<int>(LeadingNumber(text.substr(18, 2))) : 0;
    if (hours > 23) hours = 0;
    // An impossible hour or minute becomes 0, not the nearest valid one.
    if (minutes >= 60) minutes = 0;
    // The time is added as a fraction of a day: 14:30 is 870 minutes, and 870 / 1440 is about
    // 0.604.
    V.StampDateTime = DateToDateTime(TextToDate(text.substr(0, 11))) + (hours * 60 + minutes) / 1440.0;
  }

  // Text parts.
  for (int n = 1; n <= 8; ++n) {
    const uint16_t f = static_cast<uint16_t>(TextPart1 + n - 1);
    if (!Has(f)) continue;
    const size_t width = Loc(f).Width < 10 ? Loc(f).Width : 10;
    std::string& part = V.TextPart[static_cast<size_t>(n)];
    BytesInto(RecordBuffer, Loc(f).Position, width, part);
    // For an all-blank part find_last_not_of gives npos, and adding 1 wraps to 0, so nothing is
    // appended.
    V.TextParts.append(part, 0, part.find_last_not_of(' ') + 1);
    // A defined but blank part still adds its semicolon, while an undefined one adds nothing: "AB"
    // followed by a blank part gives "AB;;".
    V.TextParts += ';';
  }
  if (V.TextParts.size() > 255) V.TextParts.resize(255);

  DecodeDisability();

  if (Has(ExxxxxT)) {
    // Unsigned, as a signed char would hold the byte 129 as a negative number and the comparison
    // below would fail.
    const auto c = static_cast<unsigned char>(RecordBuffer[Loc(ExxxxxT).Position - 1]);
    V.ValueKind = (c == 'E' || c == 'V' || c == 129) ? 1 : c == 'F' ? 2 : 0;
  }

  // Values kept outside the cleared record.
  ReadIssueAge = V.IssueAge;
  // The issue age stands in when the field is missing; V.ActualIssueAge itself stays 0 then.
  ReadActualIssueAge = Has(AxxUAxI) ? V.ActualIssueAge : V.IssueAge;
  ReadRatingAge = V.RatingAge;
  ReadRetainedAmount = V.RetainedAmount;
  // Summed in 64 bits so that two large amounts cannot overflow. With face 100000, ceded 60000 and
  // retained 30000, the sum 90000 differs from the face and the retained amount becomes 40000.
  if (static_cast<int64_t>(ReadRetainedAmount) + V.CededAmount != V.FaceAmount && XtrOptions.RetainedFromFace &&
      V.CededAmount > 0) {
    const int64_t r = static_cast<int64_t>(V.FaceAmount) - V.CededAmount;
    // V.RetainedAmount keeps the amount as read; the corrected one goes into the outside value,
    // held within 32 bits.
    ReadRetainedAmount = static_cast<int32_t>(r < INT32_MIN ? INT32_MIN : r > INT32_MAX ? INT32_MAX : r);
  }

  // Reinsurer text: RxxC and the continuation fields, each at full width.
  if (Has(RxxC)) BytesInto(RecordBuffer, Loc(RxxC).Position, Loc(RxxC).Width, V.ReinsurerText);
  for (int e = Continuation1; e <= Continuation6; ++e) {
    const uint16_t f = static_cast<uint16_t>(e);
    // Appended without trimming, so blanks at the end of one field stay between its text and the
    // next. The continuation field numbers must be consecutive for this loop.
    if (Has(f)) V.ReinsurerText += GetChars(f, Loc(f).Width);
  }
  if (V.ReinsurerText.size() > 255) V.ReinsurerText.resize(255);

  // Group DC: the texts of two letters.
  auto dc = [](int n) { return GroupField(kGroupDC, n); };
  {
    std::string two = GetChars(dc(1), 2);
    // An undefined field reads as empty text and an unfilled one may start with a zero byte; both
    // become two blanks.
    V.DCText[1] = (two.empty() || two[0] == '\0') ? "  " : two;
    V.DCText[53] = Has(dc(53)) ? GetChars(dc(53), 2) : "  ";
  }
}
