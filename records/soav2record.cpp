// The V2 insured of a valuation: its layouts and both encodings.
#include "records/soavlrecords.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavllayout.h"

using namespace soavllayout;

// ---- V2 ---------------------------------------------------------------------------

bool tSOAV2Fields::operator==(const tSOAV2Fields& o) const {
  auto nameEq = [](const tNameRecord& a, const tNameRecord& b) {
    return a.FirstName == b.FirstName && a.MiddleName == b.MiddleName && a.LastName == b.LastName &&
           a.NameSuffix == b.NameSuffix;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber &&
         KeySuffix.KeyByte12 == o.KeySuffix.KeyByte12 && KeySuffix.KeyByte13 == o.KeySuffix.KeyByte13 &&
         KeySuffix.Form1 == o.KeySuffix.Form1 && KeySuffix.Form2 == o.KeySuffix.Form2 &&
         KeySuffix.Form3 == o.KeySuffix.Form3 && InsuredSequence == o.InsuredSequence &&
         ReinsuranceMethod == o.ReinsuranceMethod && ReinsuranceStatus == o.ReinsuranceStatus &&
         JointIndicator == o.JointIndicator && nameEq(Name, o.Name) && FullName == o.FullName &&
         BirthDate == o.BirthDate && Sex == o.Sex && PlaceOfResidence == o.PlaceOfResidence &&
         FourCharacterCode == o.FourCharacterCode && CanadianIndicator == o.CanadianIndicator &&
         AgeBasis == o.AgeBasis && AutoFacOblig == o.AutoFacOblig && ClassCode == o.ClassCode &&
         AssumedTreaty == o.AssumedTreaty && LifeIndexNumber == o.LifeIndexNumber && AliasID == o.AliasID &&
         CessionNumber == o.CessionNumber && ReinsurancePaidToDate == o.ReinsurancePaidToDate &&
         SmokerCode == o.SmokerCode && Filler == o.Filler;
}

void tSOAV2Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    LineEndRef = kNoField;
    r.RecordType = F(1);
    r.PolicyNumber = F(15);
    if (version <= 1) {
      PolicyWidth = 10;
      LongNameBlock = true;
      r.InsuredSequence = F(1);
      r.ReinsuranceMethod = F(1);
      r.ReinsuranceStatus = F(1);
      r.JointIndicator = F(1);
      r.NameBlock = F(56);
      r.BirthDate = F(4);
      r.Sex = F(1);
      r.PlaceOfResidence = F(2);
      r.CanadianIndicator = F(1);
      r.AgeBasis = F(1);
      r.AutoFacOblig = F(1);
      r.ClassCode = F(1);
    } else {
      PolicyWidth = 15;
      LongNameBlock = false;
      r.SuffixNumber = F(1);
      r.SuffixCount = F(1);
      r.InsuredSequence = F(1);
      r.ReinsuranceMethod = F(1);
      r.ReinsuranceStatus = F(2);
      r.JointIndicator = F(1);
      r.NameBlock = F(51);
      r.BirthDate = F(4);
      r.Sex = F(1);
      r.PlaceOfResidence = F(2);
      r.FourCharacterCode = F(4);
      r.CanadianIndicator = F(1);
      r.AgeBasis = F(1);
      r.AutoFacOblig = F(1);
      r.ClassCode = F(1);
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
      r.CessionNumber = F(15);
      r.ReinsurancePaidToDate = F(4);
      r.SmokerCode = F(1);
    }
    FillerWidth = 50;
    r.Filler = F(50);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    LongNameBlock = true;
    r.RecordType = F(2);
    if (version <= 1) {
      PolicyWidth = 10;
      r.PolicyNumber = F(12);
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
      r.InsuredSequence = F(2);
    } else {
      PolicyWidth = 15;
      r.PolicyNumber = F(15);
      r.InsuredSequence = F(2);
      C().JumpTo(48);
      r.SuffixNumber = F(2);
      r.SuffixCount = F(1);
    }
    C().JumpTo(51);
    r.ReinsuranceStatus = F(2);
    r.JointIndicator = F(1);
    r.NameBlock = F(56);
    r.BirthDate = F(8);
    r.Sex = F(1);
    r.PlaceOfResidence = F(2);
    r.FourCharacterCode = F(4);
    r.CanadianIndicator = F(1);
    r.AgeBasis = F(1);
    r.AutoFacOblig = F(1);
    if (version >= 2) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
      r.CessionNumber = F(15);
      r.ReinsurancePaidToDate = F(8);
      r.SmokerCode = F(1);
      r.ReinsuranceMethod = F(1);
    }
    C().JumpTo(351);
    r.ClassCode = F(1);
    FillerWidth = 49;
    r.Filler = F(49);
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
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  d.KeySuffix.KeyByte12 =
      r.SuffixNumber ? t.GetByte(r.SuffixNumber) : Base62Value(PolicyCharacter(d.PolicyNumber, 14));
  d.KeySuffix.KeyByte13 =
      r.SuffixCount ? t.GetByte(r.SuffixCount) : CountOfPolicyCharacter(PolicyCharacter(d.PolicyNumber, 15));
  FormatKeySuffix(d.KeySuffix, narrow);
  d.InsuredSequence = t.GetByte(r.InsuredSequence);
  d.ReinsuranceMethod = static_cast<char>(t.GetByte(r.ReinsuranceMethod));
  if (narrow) {
    d.ReinsuranceStatus = t.GetByte(r.ReinsuranceStatus);
  } else {
    d.ReinsuranceStatus = static_cast<uint8_t>(
        t.Fit(DecimalValue(t.GetText(r.ReinsuranceStatus, 2)), 0, 255, "Reinsurance status", 2));
  }
  d.JointIndicator = static_cast<char>(t.GetByte(r.JointIndicator));
  if (!narrow && d.JointIndicator == 'J') d.JointIndicator = 'Y';
  ReadName(t);
  d.BirthDate = static_cast<int32_t>(t.GetInt32(r.BirthDate));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.FourCharacterCode = r.FourCharacterCode ? t.GetText(r.FourCharacterCode, 4) : std::string(4, ' ');
  const char canadian = t.GetChar(r.CanadianIndicator, ' ');
  d.CanadianIndicator = canadian == ' ' ? 'N' : canadian;
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  d.ClassCode = t.GetChar(r.ClassCode, ' ');
  t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetInt32(r.ReinsurancePaidToDate));
  d.SmokerCode = t.GetChar(r.SmokerCode, d.SmokerCode);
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
  t.PutText(r.PolicyNumber, d.PolicyNumber, 15);
  t.PutByte(r.SuffixNumber, d.KeySuffix.KeyByte12, "Suffix number");
  t.PutByte(r.SuffixCount, d.KeySuffix.KeyByte13, "Suffix count");
  if (narrow) {
    if (char* p = t.Field(r.PolicyNumber, 15)) {
      const char digit = Base62Digit(d.KeySuffix.KeyByte12);
      if (digit == '*') t.ReportUnfit("Suffix number", std::to_string(d.KeySuffix.KeyByte12), 1);
      p[13] = digit;
      p[14] = std::to_string(d.KeySuffix.KeyByte13)[0];
    }
  }
  t.PutByte(r.InsuredSequence, d.InsuredSequence, "Insured sequence");
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  if (narrow) {
    t.PutByte(r.ReinsuranceStatus, d.ReinsuranceStatus, "Reinsurance status");
  } else {
    t.PutDigitsPicture(r.ReinsuranceStatus, "##", d.ReinsuranceStatus, "Reinsurance status");
  }
  t.PutChar(r.JointIndicator, d.JointIndicator);
  if (TrimBoth(d.Name.MiddleName).empty()) SplitAtComma(d.Name.FirstName, 15, d.Name.MiddleName, 10);
  WriteName(t);
  t.PutInt32(r.ReinsurancePaidToDate, d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutInt32(r.BirthDate, d.BirthDate, "Birth date");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutText(r.FourCharacterCode, d.FourCharacterCode, 4);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutChar(r.ClassCode, d.ClassCode);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.CessionNumber, d.CessionNumber, 15);
  t.PutChar(r.SmokerCode, d.SmokerCode);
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
  d.InsuredSequence = static_cast<uint8_t>(
      t.Fit(t.GetNumber(r.InsuredSequence, 2), 0, 255, "Insured sequence", 2));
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
  d.ReinsuranceStatus =
      static_cast<uint8_t>(t.Fit(t.GetNumber(r.ReinsuranceStatus, 2), 0, 255, "Reinsurance status", 2));
  d.JointIndicator = t.GetChar(r.JointIndicator, d.JointIndicator);
  ReadName(t);
  d.BirthDate = static_cast<int32_t>(t.GetNumber(r.BirthDate, 8));
  d.Sex = t.GetChar(r.Sex, d.Sex);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  if (r.FourCharacterCode) t.GetTextInto(r.FourCharacterCode, 4, d.FourCharacterCode);
  d.CanadianIndicator = t.GetChar(r.CanadianIndicator, d.CanadianIndicator);
  d.AgeBasis = t.GetChar(r.AgeBasis, d.AgeBasis);
  d.AutoFacOblig = t.GetChar(r.AutoFacOblig, d.AutoFacOblig);
  t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  d.AliasID = PadRight(TrimBoth(t.GetText(r.AliasID, 20)), 20);
  d.CessionNumber = PadRight(TrimBoth(t.GetText(r.CessionNumber, 15)), 15);
  d.ReinsurancePaidToDate = static_cast<int32_t>(t.GetNumber(r.ReinsurancePaidToDate, 8));
  d.SmokerCode = t.GetChar(r.SmokerCode, ' ');
  d.ReinsuranceMethod = t.GetChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  d.ClassCode = t.GetChar(r.ClassCode, d.ClassCode);
  t.GetTextInto(r.Filler, 49, d.Filler);
  BlankSpecialChars(d.Filler, 49);
}

void tSOAV2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAV2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 15);  // the suffix fields of version 1 follow over its end
  t.PutDigitsPicture(r.InsuredSequence, "##", d.InsuredSequence, "Insured sequence");
  PutSequenceSuffix(t, r.SuffixNumber, d.KeySuffix.KeyByte12);
  if (r.SuffixCount) {
    const char letter = CountToLetter(d.KeySuffix.KeyByte13);
    if (letter == '*') t.ReportUnfit("Suffix count", std::to_string(d.KeySuffix.KeyByte13), 1);
    t.PutChar(r.SuffixCount, letter);
  }
  t.PutDigitsPicture(r.ReinsuranceStatus, "##", d.ReinsuranceStatus, "Reinsurance status");
  t.PutChar(r.JointIndicator, d.JointIndicator);
  WriteName(t);
  t.PutDigitsPicture(r.BirthDate, "########", d.BirthDate, "Birth date");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutText(r.FourCharacterCode, d.FourCharacterCode, 4);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.CessionNumber, d.CessionNumber, 15);
  t.PutDigitsPicture(r.ReinsurancePaidToDate, "########", d.ReinsurancePaidToDate, "Reinsurance paid-to date");
  t.PutChar(r.SmokerCode, d.SmokerCode);
  t.PutChar(r.ReinsuranceMethod, d.ReinsuranceMethod);
  t.PutChar(r.ClassCode, d.ClassCode);
  t.PutText(r.Filler, d.Filler, t.FillerWidth);
  t.PutLineEnd();
}
