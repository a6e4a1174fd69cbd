// The V2 insured of a valuation: its layouts and both encodings.
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"

using namespace soavllayout;

// ---- V2 ---------------------------------------------------------------------------

namespace {

// ---- The insured's tables ----------------------------------------------------------
using tV2Field = tFieldOf<tSOAV2Class>;
using tV2Table = std::span<const tV2Field>;
using D = tSOAV2Fields;
using R = decltype(tSOAV2Class::Ref);
using namespace fieldtable;

// The treaty, index number, alias and cession number of version 2. A record
// of an earlier version reads the treaty and index number as empty; the alias
// and cession number are read trimmed and padded by the record's own code.
constexpr tV2Field kV2LaterTexts[] = {
    {Text, 10, &R::AssumedTreaty, &D::AssumedTreaty, "", AsIs, Cleared},
    {Text, 20, &R::LifeIndexNumber, &D::LifeIndexNumber, "", AsIs, Cleared},
    {Text, 20, &R::AliasID, &D::AliasID, "", WriteOnly},
    {Text, 15, &R::CessionNumber, &D::CessionNumber, "", WriteOnly},
};

// Binary, every version: the type byte and the policy (15 bytes, in versions
// 0 and 1 its last two characters carry the suffix).
constexpr tV2Field kV2BinaryStart[] = {
    {Own, 1, &R::RecordType},  // type byte with the high bit
    {Text, 15, &R::PolicyNumber, &D::PolicyNumber},
};

// Binary, every version, in the same order around the status and name.
constexpr tV2Field kV2BinarySequence[] = {
    {Byte, 1, &R::InsuredSequence, &D::InsuredSequence, "Insured sequence"},
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
};
constexpr tV2Field kV2BinaryBirth[] = {
    {Int32, 4, &R::BirthDate, &D::BirthDate, "Birth date"},
    {Char, 1, &R::Sex, &D::Sex},
    {Text, 2, &R::PlaceOfResidence, &D::PlaceOfResidence},
};
constexpr tV2Field kV2BinaryBasis[] = {
    {Char, 1, &R::CanadianIndicator, &D::CanadianIndicator},  // blank reads as "N" in versions 0 and 1
    {Char, 1, &R::AgeBasis, &D::AgeBasis},
    {Char, 1, &R::AutoFacOblig, &D::AutoFacOblig},
    {Char, 1, &R::ClassCode, &D::ClassCode},
};

// Binary, versions 0 and 1: one-byte status, the 56-character name block.
constexpr tV2Field kV2Binary1Name[] = {
    {Byte, 1, &R::ReinsuranceStatus, &D::ReinsuranceStatus, "Reinsurance status"},
    {Char, 1, &R::JointIndicator, &D::JointIndicator},
    {Own, 56, &R::NameBlock},
};
constexpr auto kV2Binary1 = JoinFields(kV2BinarySequence, kV2Binary1Name, kV2BinaryBirth, kV2BinaryBasis);

// Binary, version 2: the suffix as two bytes, the status as two digits, the
// 51-character name block, the four-character code.
constexpr tV2Field kV2Binary2Suffix[] = {
    {Own, 1, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
};
constexpr tV2Field kV2Binary2Name[] = {
    {Own, 2, &R::ReinsuranceStatus},  // two digits
    {Char, 1, &R::JointIndicator, &D::JointIndicator},  // "J" reads as "Y"
    {Own, 51, &R::NameBlock},
};
constexpr tV2Field kV2Binary2Code[] = {{Text, 4, &R::FourCharacterCode, &D::FourCharacterCode}};
constexpr auto kV2Binary2 = JoinFields(kV2Binary2Suffix, kV2BinarySequence, kV2Binary2Name, kV2BinaryBirth,
                                       kV2Binary2Code, kV2BinaryBasis);

// Binary, version 2 goes on with these; a record of an earlier version reads
// the paid-to date as empty.
constexpr tV2Field kV2Binary2Dates[] = {
    {Int32, 4, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance paid-to date", AsIs, Cleared},
    {Char, 1, &R::SmokerCode, &D::SmokerCode},
};
constexpr auto kV2Binary2Later = JoinFields(kV2LaterTexts, kV2Binary2Dates);

constexpr tV2Field kV2BinaryEnd[] = {
    {Own, 50, &R::Filler},
};

// Text, versions 0 and 1: the 10-character policy is read and written as 15
// characters, over the suffix fields that follow it.
constexpr tV2Field kV2Text1Start[] = {
    {Own, 2, &R::RecordType},
    {Own, 12, &R::PolicyNumber},
    {Own, 2, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
    {FitDigits, 2, &R::InsuredSequence, &D::InsuredSequence, "Insured sequence"},
};

// Text, version 2: the suffix after the sequence, at 48.
constexpr tV2Field kV2Text2Start[] = {
    {Own, 2, &R::RecordType},
    {Own, 15, &R::PolicyNumber},
    {FitDigits, 2, &R::InsuredSequence, &D::InsuredSequence, "Insured sequence"},
    {Jump, 48},
    {Own, 2, &R::SuffixNumber},
    {Own, 1, &R::SuffixCount},
};

// Text, every version, from 51.
constexpr tV2Field kV2TextMiddle[] = {
    {Jump, 51},
    {FitDigits, 2, &R::ReinsuranceStatus, &D::ReinsuranceStatus, "Reinsurance status"},
    {Char, 1, &R::JointIndicator, &D::JointIndicator},
    {Own, 56, &R::NameBlock},
    {FitDigits, 8, &R::BirthDate, &D::BirthDate, "Birth date"},
    {Char, 1, &R::Sex, &D::Sex},
    {Text, 2, &R::PlaceOfResidence, &D::PlaceOfResidence},
    {Text, 4, &R::FourCharacterCode, &D::FourCharacterCode},
    {Char, 1, &R::CanadianIndicator, &D::CanadianIndicator},
    {Char, 1, &R::AgeBasis, &D::AgeBasis},
    {Char, 1, &R::AutoFacOblig, &D::AutoFacOblig},
};

// Text, version 2 goes on with these; an earlier version reads the treaty,
// index number and paid-to date as empty, the smoker code as a blank and
// keeps the reinsurance method.
constexpr tV2Field kV2Text2Dates[] = {
    {FitDigits, 8, &R::ReinsurancePaidToDate, &D::ReinsurancePaidToDate, "Reinsurance paid-to date", AsIs, Cleared},
    {Char, 1, &R::SmokerCode, &D::SmokerCode, "", WriteOnly},
    {Char, 1, &R::ReinsuranceMethod, &D::ReinsuranceMethod},
};
constexpr auto kV2Text2Later = JoinFields(kV2LaterTexts, kV2Text2Dates);

// Text, every version: the class code at 351, then the filler.
constexpr tV2Field kV2TextEnd[] = {
    {Jump, 351},
    {Char, 1, &R::ClassCode, &D::ClassCode},
    {Own, 49, &R::Filler},
};

}  // namespace

void tSOAV2Class::SetLayout(uint16_t version) {
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    LineEndRef = kNoField;
    PolicyWidth = version <= 1 ? 10 : 15;
    LongNameBlock = version <= 1;
    LayOutFields<D>(C(), Ref, kV2BinaryStart);
    if (version <= 1) {
      LayOutFields<D>(C(), Ref, kV2Binary1);
    } else {
      LayOutFields<D>(C(), Ref, kV2Binary2);
      LayOutFields<D>(C(), Ref, kV2Binary2Later);
    }
    FillerWidth = 50;
    LayOutFields<D>(C(), Ref, kV2BinaryEnd);
  } else {
    LongNameBlock = true;
    PolicyWidth = version <= 1 ? 10 : 15;
    LayOutFields<D>(C(), Ref, version <= 1 ? tV2Table(kV2Text1Start) : tV2Table(kV2Text2Start));
    LayOutFields<D>(C(), Ref, kV2TextMiddle);
    if (version >= 2) LayOutFields<D>(C(), Ref, kV2Text2Later);
    FillerWidth = 49;
    LayOutFields<D>(C(), Ref, kV2TextEnd);
    LayOutLineEnd();
  }
  LayoutLength = C().LayoutLength();
  Data.JointIndicator = 'N';
  Data.CanadianIndicator = 'N';
}

namespace {

// Name parts within the name block (1-based offsets inside the block).
struct tNamePlaces {
  int Last, LastWidth, First, Middle, Suffix;
};
constexpr tNamePlaces kLongBlock{1, 26, 27, 42, 52};
constexpr tNamePlaces kShortBlock{27, 20, 2, 17, 47};

void ReadName(tSOAV2Class& t) {
  auto& d = t.Data;
  const tNamePlaces& n = t.LongNameBlock ? kLongBlock : kShortBlock;
  const tFieldRef block = t.Ref.NameBlock;
  auto part = [&](int offset, size_t width) {
    return block ? t.GetText(static_cast<tFieldRef>(block + offset - 1), width) : std::string();
  };
  d.Name.LastName = FirstChars(part(n.Last, static_cast<size_t>(n.LastWidth)), 20);
  d.Name.FirstName = part(n.First, 15);
  d.Name.MiddleName = part(n.Middle, 10);
  d.Name.NameSuffix = part(n.Suffix, 5);
  d.FullName = FormatFullName(d.Name, 50);
}

void WriteName(tSOAV2Class& t) {
  const auto& d = t.Data;
  const tNamePlaces& n = t.LongNameBlock ? kLongBlock : kShortBlock;
  const tFieldRef block = t.Ref.NameBlock;
  if (!block) return;
  auto put = [&](int offset, int width, const std::string& text) {
    if (char* p = t.Field(static_cast<tFieldRef>(block + offset - 1), static_cast<size_t>(width)))
      PutFieldTrimmed(p, static_cast<uint8_t>(width), text, ' ');
  };
  if (!t.LongNameBlock) t.PutByte(block, 0, "Name");
  put(n.Last, n.LastWidth, d.Name.LastName);
  put(n.First, 15, d.Name.FirstName);
  put(n.Middle, 10, d.Name.MiddleName);
  put(n.Suffix, 5, d.Name.NameSuffix);
}

// The suffix count of character 15 of an old policy number.
uint8_t CountOfPolicyCharacter(char c) {
  if (c >= '0' && c <= 'I') return static_cast<uint8_t>(c - 48);
  if (c >= 'J' && c <= 'z') return static_cast<uint8_t>(c - 73);
  return 0;
}

}  // namespace

void tSOAV2Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType) & 0x7F;
  ReadFields<kV2BinaryStart>(t, r, d);
  d.KeySuffix.KeyByte12 =
      r.SuffixNumber ? t.GetByte(r.SuffixNumber) : Base62Value(PolicyCharacter(d.PolicyNumber, 14));
  d.KeySuffix.KeyByte13 =
      r.SuffixCount ? t.GetByte(r.SuffixCount) : CountOfPolicyCharacter(PolicyCharacter(d.PolicyNumber, 15));
  FormatKeySuffix(d.KeySuffix, narrow);
  if (narrow) {
    ReadFields<kV2Binary1>(t, r, d);
    d.FourCharacterCode = std::string(4, ' ');
  } else {
    ReadFields<kV2Binary2>(t, r, d);
    d.ReinsuranceStatus = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.ReinsuranceStatus, 2)), 0, 255, "Reinsurance status", 2));
    if (d.JointIndicator == 'J') d.JointIndicator = 'Y';
  }
  ReadName(t);
  if (d.CanadianIndicator == ' ') d.CanadianIndicator = 'N';
  ReadFields<kV2Binary2Later>(t, r, d);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  t.GetTextInto(r.Filler, 50, d.Filler);
  BlankSpecialChars(d.Filler, 50);
  if (narrow && !d.Filler.empty()) d.SmokerCode = d.Filler[0];
  SOAVLLastInsuredKeySuffix = d.KeySuffix;
}

void tSOAV2Class::PrepareFiller() {
  auto& d = Data;
  if (!TrimBoth(d.Filler).empty()) return;
  auto append = [&](const std::string& s) { d.Filler = FirstChars(d.Filler + s, 50); };
  d.Filler = "     ";
  if (SystemCode == "HOV") {
    if (CompanyCode == "ZP") d.Filler = " ZPA1";
    if (CompanyCode == "EK") d.Filler = " EKC1";
  }
  if (Ref.ReinsurancePaidToDate || d.ReinsurancePaidToDate < 19000102) {
    append(std::string(8, ' '));
  } else {
    append(FormatPictureText("BBBBBBBB", d.ReinsurancePaidToDate));
  }
  append(PadRight(N7VL.R4.Text25, 10));
  if (SOAVL.V1->Data.FormatVersion < 2) append(PadRight(N7VL.R5.Text9, 9));
}

void tSOAV2Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  t.PutTypeByte(r.RecordType, d.RecordType);
  WriteFields<kV2BinaryStart>(t, r, d);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  if (narrow) {
    if (char* p = t.Field(r.PolicyNumber, 15)) {
      const char digit = Base62Digit(d.KeySuffix.KeyByte12);
      if (digit == '*') t.ReportUnfit("Suffix number", std::to_string(d.KeySuffix.KeyByte12), 1);
      p[13] = digit;
      p[14] = std::to_string(d.KeySuffix.KeyByte13)[0];
    }
    WriteFields<kV2Binary1>(t, r, d);
  } else {
    WriteFields<kV2Binary2>(t, r, d);
    t.PutDigitsPicture(r.ReinsuranceStatus, "##", d.ReinsuranceStatus, "Reinsurance status");
  }
  if (TrimBoth(d.Name.MiddleName).empty()) SplitAtComma(d.Name.FirstName, 15, d.Name.MiddleName, 10);
  WriteName(t);
  WriteFields<kV2Binary2Later>(t, r, d);
  t.PrepareFiller();
  t.PutText(r.Filler, d.Filler, 50);
}

void tSOAV2Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  const bool narrow = t.PolicyWidth == 10;
  d.RecordType = t.GetTextType(r.RecordType);
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (narrow) ReadFields<kV2Text1Start>(t, r, d);
  else ReadFields<kV2Text2Start>(t, r, d);
  if (const char* p = t.Field(r.SuffixNumber, 2)) {
    d.KeySuffix.KeyByte12 = narrow ? Base62Value(p[1])
                                   : static_cast<uint8_t>(t.Fit(DecimalValue(std::string(p, 2)), 0, 255,
                                                                "Suffix number", 2));
  } else {
    const char c = PolicyCharacter(d.PolicyNumber, 14);
    d.KeySuffix.KeyByte12 = c == ' ' ? 0 : DigitValue(c);
  }
  d.KeySuffix.KeyByte13 =
      LetterToCount(r.SuffixCount ? t.GetChar(r.SuffixCount, ' ') : PolicyCharacter(d.PolicyNumber, 15));
  FormatKeySuffix(d.KeySuffix, narrow);
  ReadFields<kV2TextMiddle>(t, r, d);
  ReadName(t);
  ReadFields<kV2Text2Later>(t, r, d);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  d.SmokerCode = t.GetChar(r.SmokerCode, ' ');
  ReadFields<kV2TextEnd>(t, r, d);
  t.GetTextInto(r.Filler, 49, d.Filler);
  BlankSpecialChars(d.Filler, 49);
}

void tSOAV2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 15);  // the suffix fields of version 1 follow over its end
  if (t.PolicyWidth == 10) WriteFields<kV2Text1Start>(t, r, d);
  else WriteFields<kV2Text2Start>(t, r, d);
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  WriteFields<kV2TextMiddle>(t, r, d);
  WriteName(t);
  WriteFields<kV2Text2Later>(t, r, d);
  WriteFields<kV2TextEnd>(t, r, d);
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
  t.PutLineEnd();
}
