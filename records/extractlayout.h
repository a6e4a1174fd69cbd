// Field locators of the extract record and the EXTRACT layout file that
// sets them.
//
// The EXTRACT layout file is a text file with one section per record
// length. A section line has "*" in column 1 and the record length in
// columns 26-29; the field lines that follow it hold a name in columns 1-25,
// the field's first byte (from 1) in columns 26-29 and, from column 30, a
// comma, the width, a comma and a quoted description:
//
//   POLICY NUMBER              1,20,"Policy number"
//
// A field is not named by its whole name: single columns of the upper-cased
// name are tested. The names below follow the masks of those tests: a
// capital letter or digit is a column that must hold it, "x" a column that
// is not tested, "_" a column that must hold a blank and "Dot" a ".". So
// `AxxUAxI` is the field whose name has "A" in column 1, "U" in column 4,
// "A" in column 5 and "I" in column 7. Fields that the rest of the system
// knows by a name of its own carry that name (`ConversionOrigDate`, ...).
#pragma once
#include <array>
#include <cstdint>
#include <string>

// Where a field lies in the record buffer: its first byte counted from 1
// (0 when the layout does not define it) and, for most fields, its width.
struct XtrLocator {
  uint16_t Position = 0;
  uint16_t Width = 0;
  bool Defined() const { return Position != 0; }
  bool operator==(const XtrLocator&) const = default;
};

// Fields of the main table, one locator each.
enum XtrField : uint16_t {
  AxIA, AxTA, AxVA, AxxIT, AxxNC, AxxNTxxxxxxxx1, AxxNTxxxxxxxx2, AxxNTxxxxxxxx3, AxxO, AxxPxxxxP, AxxUAxI,
  AxxUA, AxxUMxxT, AxxUN, AxxX, BAxxxxxF, BOxxB, BxxxxxxM, BxxxxxxPxxxxxx2, BxxxxxxP, B,
  CAxxxxxxx_, CAxxxxxxxD, CAxxxxxxxT, CC, CExxx_, CExxxAA, CExxxAM, CExxxOxR, CExxxOxTxxx_, CH, CL, COL,
  ConversionOrigDate, ConversionOrigAge, ConversionOrigPlan, ConversionOrigPolicy, COUxxC, COUxxF, COUxxR,
  COV, COxxxxxCxxE, COxxxxxxxxI, COxxxxxxxxT, CU, DBxOP, DBxOR, DE, DU, Exxxxx_, ELxxxxA, EXxxxxA, ExxxxxC,
  ExxxxxD, ExxxxxI, ExxxxxL, ExxxxxR, ExxxxxT, FAxEX, FAxP, FI, Fxxxxxxxx2X, Fxxxxxxxx2, FxxxxxxxxX,
  FxxxxxxxxY, Ixxxxxx_, IxxxxxxDotD, IxxxxxxDotF, IxxxxxxDotL, IxxxxxxDotM, IxxxxxxDotP, IxxxxxxB,
  IxxxxxxD, IxxxxxxI, IxxxxxxS, J, LxxxxAL, LxxxxN, LxxxxP, LxxxxRxM, LxxxxRxY, MANxxxxxxxxxxx_,
  MANxxxxxxxxxxxS, MAR, MAX, MIxxA, MIxxExxxxxxxxP, MIxxP, MOD, NOxxxxD, OC, ORxxxExxxxxxxxxxx_,
  OVxxxxxxxAxxxFxxxx1, OVxxxxxxxAxxxFxxxx2, OVxxxxxxxAxxxP, OVxxxxxxxAxxxST, OVxxxxxxxAxxxSU, OVxxxxxxxC,
  OVxxxxxxxD, OVxxxxxxxPxxxA, OVxxxxxxxPxxxFxxxx1, OVxxxxxxxPxxxFxxxx2, OVxxxxxxxPxxxL, OVxxxxxxxPxxxP,
  OVxxxxxxxPxxxST, OVxxxxxxxPxxxSU, OVxxxxxxxR, OxxxxxxxxxxC, OxxxxxxxxxxR, PAY, PA, PLxxT, PL, POxxxx_S,
  POxxxx_, POxxxxD, POxxxxF, PRExxxxxO, PRExxxxxT, PRI, RxxAB, RxxA, RxxC, RxVE, RATEPLANCODE, RxxI,
  RxxNxxxA, RxxNxxxE, RxxNxxxQ, RxxOA, RxxORD, RxxOR, RxxR, RxxT, SCA, SET, SEX, SMxxx_, SO, STxxP,
  STxxUxxU, STxxU, ST, TAxxxRxxxxxx_, TAxxxxxxxxxxNxxxxxx_, TAxxxxxxxxxxNxxxxxx5, TRxxxxxC, TRxxxxxEY,
  TRxxxxxE, TRxxxxxT, TYP, UxxxxxxxxIN, UxxxxxxxxI,
  // The origin (automatic/facultative) code: CExxxOxR when the layout has
  // it, otherwise CExxxOxTxxx_ (set by ResolveAlternateField).
  OriginCodeField,
  // The ten one-character code fields (OxxxxT, column 18 "1".."9", ":").
  CodeField1, CodeField2, CodeField3, CodeField4, CodeField5, CodeField6, CodeField7, CodeField8,
  CodeField9, CodeField10,
  // The eight text parts (UxxxxxxxxA, column 19 "1".."8"); the width is the
  // sum of the widths of the part's lines.
  TextPart1, TextPart2, TextPart3, TextPart4, TextPart5, TextPart6, TextPart7, TextPart8,
  // The continuation fields of the reinsurer text (column 21 "R", column 22
  // the byte 253).
  Continuation1, Continuation2, Continuation3, Continuation4, Continuation5, Continuation6,
  kXtrMainFieldCount
};

// Reference groups: their locators are numbered within the group from 1.
enum XtrGroup : uint8_t { kGroupDB, kGroupDC, kGroupTY, kGroupPH, kGroupRV, kGroupCO, kGroupRS, kGroupPM,
                          kGroupMV, kGroupASR, kGroupPY, kXtrGroupCount };
inline constexpr uint8_t kXtrGroupSize[kXtrGroupCount] = {44, 58, 97, 68, 17, 20, 12, 11, 18, 4, 3};

// Coverage groups and the thirteen locators each of them has.
enum XtrCoverageGroup : uint8_t { kCovADB, kCovCI, kCovG, kCovW, kCovUSR1, kCovUSR2, kCovUSR3, kCovUSR4,
                                  kCovUSR5, kCovUSR6, kXtrCoverageGroupCount };
enum XtrCoverageElement : uint8_t { AmountLO, FlagLT, AmountLX, NumberF, FlagMT, AmountN, AmountO, NumberC,
                                    PresentI, CodePL, FlagP, RatingRA, FlagR, kXtrCoverageElementCount };

namespace xtrlayout_detail {
constexpr uint16_t GroupBase(int g) {
  uint16_t base = kXtrMainFieldCount;
  for (int i = 0; i < g; ++i) base = static_cast<uint16_t>(base + kXtrGroupSize[i]);
  return base;
}
}  // namespace xtrlayout_detail

inline constexpr uint16_t kXtrCoverageBase = xtrlayout_detail::GroupBase(kXtrGroupCount);
inline constexpr uint16_t kXtrLocatorCount =
    kXtrCoverageBase + static_cast<int>(kXtrCoverageGroupCount) * static_cast<int>(kXtrCoverageElementCount);

// Index of locator n (from 1) of a reference group.
constexpr uint16_t GroupField(XtrGroup g, int n) {
  return static_cast<uint16_t>(xtrlayout_detail::GroupBase(g) + n - 1);
}
// Index of an element of a coverage group.
constexpr uint16_t CoverageField(int coverageGroup, XtrCoverageElement e) {
  return static_cast<uint16_t>(kXtrCoverageBase + coverageGroup * static_cast<int>(kXtrCoverageElementCount) +
                               static_cast<int>(e));
}

using tXtrLocators = std::array<XtrLocator, kXtrLocatorCount>;

// The layout name of a locator as the dump shows it: the mask ("A?IA",
// "CE???O?T???_"), the name ("ConversionOrigDate", "TextPart3") or the
// group and number ("DC 27", "ADB FlagLT").
std::string XtrFieldName(uint16_t index);
// The name of a coverage group ("ADB", "CI", "G", "W", "USR1" .. "USR6").
std::string XtrCoverageGroupName(int coverageGroup);

// Everything a section of the layout file sets besides the policy-number
// width (which the extract object keeps and a section without a policy
// key does not change).
struct tXtrLayoutSettings {
  tXtrLocators Loc{};
  bool EightDigitDates = true;
  uint8_t NameFormat = 1;
  bool FourCharacterRate = false;   // FxxxxxxxxX is 4 characters wide
  uint8_t KeptWidthE = 0;           // width of Exxxxx_
  uint8_t KeptWidthEL = 0;          // width of ELxxxxA
  // Trailer code of each coverage group; 0 when none of its lines has one.
  std::array<char, kXtrCoverageGroupCount> TrailerCode{};
};

// The outcome of one field line (for traces and tests).
enum class XtrLineResult { Matched, NoMatch, BadPosition, BadWidth, Rejected };

// Applies one field line of a section to `settings` and, for the policy
// key, to `policyNumberWidth`. `line` is the line without its line end.
XtrLineResult ApplyLayoutLine(const std::string& line, tXtrLayoutSettings& settings, uint8_t& policyNumberWidth);

// The record length of a section line ("*" in column 1, the number in
// columns 26-29 with blanks around it), or -1 when the line is not a
// section line or its number is not a whole number.
int SectionRecordLength(const std::string& line);

// Finds the section for `recordLength` in the text of a layout file and
// applies it. False, with nothing changed, when the text has no such
// section.
bool LoadLayoutSection(const std::string& fileText, uint16_t recordLength, tXtrLayoutSettings& settings,
                       uint8_t& policyNumberWidth);
