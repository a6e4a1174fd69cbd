// The T2 insured record: its layouts and both encodings.
#include "records/soatxrecords.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "core/globals.h"
#include "core/dates.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

// ---- T2 ----------------------------------------------------------------------------

bool tSOAT2Fields::operator==(const tSOAT2Fields& o) const {
  auto nameEq = [](const tNameRecord& a, const tNameRecord& b) {
    return a.FirstName == b.FirstName && a.MiddleName == b.MiddleName && a.LastName == b.LastName &&
           a.NameSuffix == b.NameSuffix;
  };
  return RecordType == o.RecordType && PolicyNumber == o.PolicyNumber &&
         KeySuffix.KeyByte12 == o.KeySuffix.KeyByte12 && KeySuffix.KeyByte13 == o.KeySuffix.KeyByte13 &&
         KeySuffix.Form1 == o.KeySuffix.Form1 && KeySuffix.Form2 == o.KeySuffix.Form2 &&
         KeySuffix.Form3 == o.KeySuffix.Form3 && PolicyNumberWidth == o.PolicyNumberWidth &&
         InsuredSequenceNumber == o.InsuredSequenceNumber && JointIndicator == o.JointIndicator &&
         NamePrefix == o.NamePrefix && nameEq(Name, o.Name) && FullName == o.FullName && Birthdate == o.Birthdate &&
         Sex == o.Sex && PlaceOfBirth == o.PlaceOfBirth && PlaceOfResidence == o.PlaceOfResidence &&
         CanadianIndicator == o.CanadianIndicator && SocialSecurityNumber == o.SocialSecurityNumber &&
         CedingCompanyControl == o.CedingCompanyControl && ProductionBonusEligibility == o.ProductionBonusEligibility &&
         AgeBasis == o.AgeBasis && UnderwritingClass == o.UnderwritingClass && SmokerHabit == o.SmokerHabit &&
         MedicalNonMed == o.MedicalNonMed && IssueType == o.IssueType && AutoFacOblig == o.AutoFacOblig &&
         ReinsuranceFiller == o.ReinsuranceFiller && AssumedTreaty == o.AssumedTreaty && AliasID == o.AliasID &&
         LifeIndexNumber == o.LifeIndexNumber && StatusFlags == o.StatusFlags;
}

void tSOAT2Class::SetLayout(uint16_t version) {
  Ref = {};
  LayoutVersion = version;
  auto& r = Ref;
  C().Start();
  if (!IsText()) {
    SetUnpack(UnpackBinary);
    SetPack(PackBinary);
    r.RecordType = F(1);
    if (version == 0) {
      LayoutPolicyWidth = 10;
      LastNameWidth = 26;
      CedingControlWidth = 10;
      r.PolicyNumber = F(13);
      r.KeyNumber5 = F(1);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(1);
      r.JointIndicator = F(1);
      r.LastName = F(26);
      r.FirstName = F(15);
      r.MiddleName = F(10);
      r.NameSuffix = F(5);
    } else {
      LayoutPolicyWidth = 15;
      LastNameWidth = 20;
      CedingControlWidth = 15;
      r.PolicyNumber = F(15);
      r.KeyNumber5 = F(1);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(1);
      r.JointIndicator = F(1);
      r.NameZero = F(1);
      r.FirstName = F(15);
      r.MiddleName = F(10);
      r.LastName = F(20);
      r.NameSuffix = F(5);
    }
    r.Birthdate = F(4);
    r.Sex = F(1);
    r.PlaceOfBirth = F(2);
    r.PlaceOfResidence = F(2);
    r.CanadianIndicator = F(1);
    r.SocialSecurityNumber = F(9);
    r.CedingCompanyControl = F(CedingControlWidth);
    if (version == 0) C().Skip(5);
    r.ProductionBonusEligibility = F(1);
    r.AgeBasis = F(1);
    r.UnderwritingClass = F(1);
    r.SmokerHabit = F(1);
    r.MedicalNonMed = F(1);
    r.IssueType = F(2);
    r.AutoFacOblig = F(1);
    if (version > 0) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
    }
    r.ReinsuranceFiller = F(50);
    if (version == 0) C().JumpTo(151);  // the filler runs past the 150-byte record
    if (version >= 2) r.StatusFlags = F(10);
  } else {
    SetUnpack(UnpackText);
    SetPack(PackText);
    LastNameWidth = 26;
    r.RecordType = F(2);
    if (version == 0) {
      LayoutPolicyWidth = 10;
      CedingControlWidth = 10;
      r.PolicyNumber = F(10);
      C().JumpTo(15);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
      r.InsuredSequenceNumber = F(2);
    } else {
      LayoutPolicyWidth = 15;
      CedingControlWidth = 15;
      r.PolicyNumber = F(15);
      r.InsuredSequenceNumber = F(2);
      C().JumpTo(48);
      r.KeyNumber5 = F(2);
      r.KeyNumber3 = F(1);
    }
    C().JumpTo(51);
    r.JointIndicator = F(1);
    r.LastName = F(26);
    r.FirstName = F(15);
    r.MiddleName = F(10);
    r.NameSuffix = F(5);
    r.Birthdate = F(8);
    r.Sex = F(1);
    r.PlaceOfBirth = F(2);
    C().Skip(4);
    r.PlaceOfResidence = F(2);
    C().Skip(4);
    r.CanadianIndicator = F(1);
    r.SocialSecurityNumber = F(9);
    r.CedingCompanyControl = F(CedingControlWidth);
    if (version == 0) C().Skip(5);
    r.ProductionBonusEligibility = F(1);
    r.AgeBasis = F(1);
    r.UnderwritingClass = F(1);
    r.SmokerHabit = F(1);
    r.MedicalNonMed = F(1);
    r.IssueType = F(2);
    r.AutoFacOblig = F(1);
    if (version > 0) {
      r.AssumedTreaty = F(10);
      r.LifeIndexNumber = F(20);
      r.AliasID = F(20);
    }
    C().JumpTo(451);
    r.ReinsuranceFiller = F(50);
    if (version >= 2) {
      C().JumpTo(212);
      r.StatusFlags = F(14);
    }
  }
  LayoutLength = C().LayoutLength();
}

namespace {

// The parts and the full name of an insured, read from the name fields.
void ReadNameParts(tSOAT2Class& t) {
  auto& d = t.Data;
  const auto& r = t.Ref;
  t.GetTextInto(r.LastName, t.LastNameWidth, d.Name.LastName);
  if (d.Name.LastName.size() > 20) d.Name.LastName.resize(20);
  t.GetTextInto(r.FirstName, 15, d.Name.FirstName);
  t.GetTextInto(r.MiddleName, 10, d.Name.MiddleName);
  t.GetTextInto(r.NameSuffix, 5, d.Name.NameSuffix);
  d.FullName = FirstChars(FormatFullName(d.Name, 0), 50);
}

void WriteNameParts(tSOAT2Class& t) {
  const auto& d = t.Data;
  const auto& r = t.Ref;
  auto put = [&](tFieldRef ref, uint8_t width, const std::string& text) {
    if (char* p = t.Field(ref, width)) PutFieldTrimmed(p, width, text, ' ');
  };
  put(r.LastName, t.LastNameWidth, d.Name.LastName);
  put(r.FirstName, 15, d.Name.FirstName);
  put(r.MiddleName, 10, d.Name.MiddleName);
  put(r.NameSuffix, 5, d.Name.NameSuffix);
}

}  // namespace

void tSOAT2Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetByte(r.RecordType, d.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  if (t.LayoutVersion == 0) {
    d.KeySuffix.KeyByte12 = Base62Value(static_cast<char>(t.GetByte(r.KeyNumber5)));
    d.KeySuffix.KeyByte13 = LetterToCount(static_cast<char>(t.GetByte(r.KeyNumber3)));
  } else {
    d.KeySuffix.KeyByte12 = t.GetByte(r.KeyNumber5);
    d.KeySuffix.KeyByte13 = t.GetByte(r.KeyNumber3);
  }
  ClearKeySuffix(d.KeySuffix);
  d.InsuredSequenceNumber = t.GetByte(r.InsuredSequenceNumber);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  d.Birthdate = static_cast<int32_t>(t.GetInt32(r.Birthdate));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfBirth, 2, d.PlaceOfBirth);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.CanadianIndicator = static_cast<char>(t.GetByte(r.CanadianIndicator));
  t.GetTextInto(r.SocialSecurityNumber, 9, d.SocialSecurityNumber);
  d.CedingCompanyControl = TrimBlanksAndControls(t.GetText(r.CedingCompanyControl, 15));
  d.ProductionBonusEligibility = static_cast<char>(t.GetByte(r.ProductionBonusEligibility));
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  char uw = static_cast<char>(t.GetByte(r.UnderwritingClass));
  if (static_cast<unsigned char>(uw) < ' ') uw = ' ';
  if (uw == ' ' && d.KeySuffix.KeyByte13 > 0) uw = SOATXLastInsured.UnderwritingClass;
  d.UnderwritingClass = uw;
  d.SmokerHabit = static_cast<char>(t.GetByte(r.SmokerHabit));
  d.MedicalNonMed = static_cast<char>(t.GetByte(r.MedicalNonMed));
  t.GetTextInto(r.IssueType, 2, d.IssueType);
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  if (r.AssumedTreaty) t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  if (r.LifeIndexNumber) t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  if (r.AliasID) t.GetTextInto(r.AliasID, 20, d.AliasID);
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.StatusFlags) GetFlagsField(t.Field(r.StatusFlags, 10), d.StatusFlags);
  SOATXLastInsured.KeyNumber5 = d.KeySuffix.KeyByte12;
  SOATXLastInsured.KeyNumber3 = d.KeySuffix.KeyByte13;
  SOATXLastInsured.UnderwritingClass = d.UnderwritingClass;
}

void tSOAT2Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutByte(r.RecordType, d.RecordType, "Record type");
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (t.LayoutVersion == 0) {
    t.PutChar(r.KeyNumber5, Base62Digit(d.KeySuffix.KeyByte12));
    t.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  } else {
    t.PutByte(r.KeyNumber5, d.KeySuffix.KeyByte12, "5-bit key number");
    t.PutByte(r.KeyNumber3, d.KeySuffix.KeyByte13, "3-bit key number");
  }
  t.PutByte(r.InsuredSequenceNumber, d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  t.PutByte(r.NameZero, 0, "name");
  WriteNameParts(t);
  t.PutInt32(r.Birthdate, d.Birthdate, "Birthdate");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfBirth, d.PlaceOfBirth, 2);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutText(r.SocialSecurityNumber, d.SocialSecurityNumber, 9);
  t.PutText(r.CedingCompanyControl, d.CedingCompanyControl, t.CedingControlWidth);
  t.PutChar(r.ProductionBonusEligibility, d.ProductionBonusEligibility);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.UnderwritingClass, d.UnderwritingClass);
  t.PutChar(r.SmokerHabit, d.SmokerHabit);
  t.PutChar(r.MedicalNonMed, d.MedicalNonMed);
  t.PutText(r.IssueType, d.IssueType, 2);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutText(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  if (char* p = t.Field(r.StatusFlags, 10)) PutFlagsField(p, d.StatusFlags);
}

void tSOAT2Class::UnpackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  d.RecordType = t.GetTextType(r.RecordType);
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, t.LayoutPolicyWidth, d.PolicyNumber);
  d.KeySuffix.KeyByte12 = t.GetTextKeyNumber5(r.KeyNumber5);
  const char k3 = static_cast<char>(t.GetByte(r.KeyNumber3, ' '));
  d.KeySuffix.KeyByte13 = k3 == ' ' ? 0 : LetterToCount(k3);
  ClearKeySuffix(d.KeySuffix);
  d.InsuredSequenceNumber = FitByte(t, t.GetNumber(r.InsuredSequenceNumber, 2), "Insured Sequence Number", 2);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  d.Birthdate = static_cast<int32_t>(t.GetNumber(r.Birthdate, 8));
  d.Sex = static_cast<char>(t.GetByte(r.Sex));
  t.GetTextInto(r.PlaceOfBirth, 2, d.PlaceOfBirth);
  t.GetTextInto(r.PlaceOfResidence, 2, d.PlaceOfResidence);
  d.CanadianIndicator = static_cast<char>(t.GetByte(r.CanadianIndicator));
  t.GetTextInto(r.SocialSecurityNumber, 9, d.SocialSecurityNumber);
  t.GetTextInto(r.CedingCompanyControl, 15, d.CedingCompanyControl);
  d.ProductionBonusEligibility = static_cast<char>(t.GetByte(r.ProductionBonusEligibility));
  d.AgeBasis = static_cast<char>(t.GetByte(r.AgeBasis));
  d.UnderwritingClass = static_cast<char>(t.GetByte(r.UnderwritingClass));
  d.SmokerHabit = static_cast<char>(t.GetByte(r.SmokerHabit));
  d.MedicalNonMed = static_cast<char>(t.GetByte(r.MedicalNonMed));
  t.GetTextInto(r.IssueType, 2, d.IssueType);
  d.AutoFacOblig = static_cast<char>(t.GetByte(r.AutoFacOblig));
  if (r.AssumedTreaty) t.GetTextInto(r.AssumedTreaty, 10, d.AssumedTreaty);
  if (r.LifeIndexNumber) t.GetTextInto(r.LifeIndexNumber, 20, d.LifeIndexNumber);
  if (r.AliasID) t.GetTextInto(r.AliasID, 20, d.AliasID);
  t.GetTextInto(r.ReinsuranceFiller, 50, d.ReinsuranceFiller);
  BlankControlChars(d.ReinsuranceFiller);
  if (r.StatusFlags) GetFlagsText(t.GetText(r.StatusFlags, 12), d.StatusFlags);
}

void tSOAT2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.Data;
  const auto& r = t.Ref;
  t.PutTextType(r.RecordType, d.RecordType);
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (SOAOptions.TransactionFileVersion != 0) {
    t.PutZeroDigits(r.KeyNumber5, 2, d.KeySuffix.KeyByte12, "5-bit key number");
    t.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  }
  t.PutZeroDigits(r.InsuredSequenceNumber, 2, d.InsuredSequenceNumber, "Insured Sequence Number");
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  WriteNameParts(t);
  t.PutZeroDigits(r.Birthdate, 8, d.Birthdate, "Birthdate");
  t.PutChar(r.Sex, d.Sex);
  t.PutText(r.PlaceOfBirth, d.PlaceOfBirth, 2);
  t.PutText(r.PlaceOfResidence, d.PlaceOfResidence, 2);
  t.PutChar(r.CanadianIndicator, d.CanadianIndicator);
  t.PutText(r.SocialSecurityNumber, d.SocialSecurityNumber, 9);
  t.PutText(r.CedingCompanyControl, d.CedingCompanyControl, 15);
  t.PutChar(r.ProductionBonusEligibility, d.ProductionBonusEligibility);
  t.PutChar(r.AgeBasis, d.AgeBasis);
  t.PutChar(r.UnderwritingClass, d.UnderwritingClass);
  t.PutChar(r.SmokerHabit, d.SmokerHabit);
  t.PutChar(r.MedicalNonMed, d.MedicalNonMed);
  t.PutText(r.IssueType, d.IssueType, 2);
  t.PutChar(r.AutoFacOblig, d.AutoFacOblig);
  t.PutText(r.AssumedTreaty, d.AssumedTreaty, 10);
  t.PutText(r.LifeIndexNumber, d.LifeIndexNumber, 20);
  t.PutText(r.AliasID, d.AliasID, 20);
  t.PutTextHeld(r.ReinsuranceFiller, d.ReinsuranceFiller, 50);
  if (char* p = t.Field(r.StatusFlags, 14)) {
    PutFlagsText(p, d.StatusFlags);
    // Before format version 4 only the two status numbers are written.
    if (t.Owner && t.Owner->T1->Data.FormatVersion < 4) std::memset(p + 4, ' ', 10);
  }
  t.PutLineEnd();
}
