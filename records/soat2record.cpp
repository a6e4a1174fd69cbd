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
#include "records/soafieldtable.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxlayout.h"

using namespace soatxlayout;

// ---- T2 ----------------------------------------------------------------------------

namespace {

// ---- The insured record's tables ---------------------------------------------------
using tT2Field = tFieldOf<tSOAT2Class>;
using D = tSOAT2Fields;
using R = decltype(tSOAT2Class::Ref);
using namespace fieldtable;

// The joint indicator and the name parts, the last name first, as binary
// version 0 and every text version hold them.
constexpr tT2Field kT2NameLastFirst[] = {
    {Own, 1, &R::JointIndicator},  // "Y" or "N"
    {Own, 26, &R::LastName},
    {Own, 15, &R::FirstName},
    {Own, 10, &R::MiddleName},
    {Own, 5, &R::NameSuffix},
};

// Underwriting, in every layout.
constexpr tT2Field kT2Underwriting[] = {
    {Char, 1, &R::ProductionBonusEligibility, &D::ProductionBonusEligibility},
    {Char, 1, &R::AgeBasis, &D::AgeBasis},
    {Char, 1, &R::UnderwritingClass, &D::UnderwritingClass},
    {Char, 1, &R::SmokerHabit, &D::SmokerHabit},
    {Char, 1, &R::MedicalNonMed, &D::MedicalNonMed},
    {Text, 2, &R::IssueType, &D::IssueType},
    {Char, 1, &R::AutoFacOblig, &D::AutoFacOblig},
};

// The treaty and the insured's other numbers (versions 1 and 2).
constexpr tT2Field kT2Treaty[] = {
    {Text, 10, &R::AssumedTreaty, &D::AssumedTreaty},
    {Text, 20, &R::LifeIndexNumber, &D::LifeIndexNumber},
    {Text, 20, &R::AliasID, &D::AliasID},
};

// Binary, every version: the type, then after the policy the key numbers
// (characters in version 0, bytes later) and the insured's sequence; after
// the name the insured's own fields; the filler last.
constexpr tT2Field kT2BinaryType[] = {{Byte, 1, &R::RecordType, &D::RecordType, "Record type"}};
constexpr tT2Field kT2BinaryKeys[] = {
    {Own, 1, &R::KeyNumber5},  // a base-62 digit in version 0
    {Own, 1, &R::KeyNumber3},  // a letter in version 0
    {Byte, 1, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
};
constexpr tT2Field kT2BinaryInsured[] = {
    {Int32, 4, &R::Birthdate, &D::Birthdate, "Birthdate"},
    {Char, 1, &R::Sex, &D::Sex},
    {Text, 2, &R::PlaceOfBirth, &D::PlaceOfBirth},
    {Text, 2, &R::PlaceOfResidence, &D::PlaceOfResidence},
    {Char, 1, &R::CanadianIndicator, &D::CanadianIndicator},
    {Text, 9, &R::SocialSecurityNumber, &D::SocialSecurityNumber},
    {Own, 15, &R::CedingCompanyControl},  // 10 written in version 0, 15 read
};
constexpr tT2Field kT2BinaryFiller[] = {
    {Text, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", Blanked},  // in version 0 past the 150-byte record
};

// Binary, version 0: a 10-character policy in 13 bytes, the last name first.
constexpr tT2Field kT2Binary0Policy[] = {{Own, 13, &R::PolicyNumber}};
constexpr auto kT2Binary0 = JoinFields(kT2BinaryType, kT2Binary0Policy, kT2BinaryKeys, kT2NameLastFirst,
                                       kT2BinaryInsured, kT2Underwriting, kT2BinaryFiller);

// Binary, versions 1 and 2: a 15-character policy, a zero byte before the
// name, the last name third.
constexpr tT2Field kT2Binary1Policy[] = {{Own, 15, &R::PolicyNumber}};
constexpr tT2Field kT2Binary1Name[] = {
    {Own, 1, &R::JointIndicator},
    {Own, 1, &R::NameZero},
    {Own, 15, &R::FirstName},
    {Own, 10, &R::MiddleName},
    {Own, 20, &R::LastName},
    {Own, 5, &R::NameSuffix},
};
constexpr auto kT2Binary1 = JoinFields(kT2BinaryType, kT2Binary1Policy, kT2BinaryKeys, kT2Binary1Name,
                                       kT2BinaryInsured, kT2Underwriting, kT2Treaty, kT2BinaryFiller);

// Binary, version 2: the status flags follow.
constexpr tT2Field kT2Binary2Flags[] = {
    {Own, 10, &R::StatusFlags},
};

// Text, version 0: a 10-character policy, the key numbers at 15.
constexpr tT2Field kT2TextKeys0[] = {
    {Own, 2, &R::RecordType},
    {Own, 10, &R::PolicyNumber},
    {Jump, 15},
    {Own, 2, &R::KeyNumber5},
    {Own, 1, &R::KeyNumber3},
    {ZeroDigits, 2, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
};

// Text, versions 1 and 2: a 15-character policy, the key numbers at 48.
constexpr tT2Field kT2TextKeys1[] = {
    {Own, 2, &R::RecordType},
    {Own, 15, &R::PolicyNumber},
    {ZeroDigits, 2, &R::InsuredSequenceNumber, &D::InsuredSequenceNumber, "Insured Sequence Number"},
    {Jump, 48},
    {Own, 2, &R::KeyNumber5},
    {Own, 1, &R::KeyNumber3},
};

// Text, every version, from position 51.
constexpr tT2Field kT2TextName[] = {{Jump, 51}};
constexpr tT2Field kT2TextInsuredFields[] = {
    {ZeroDigits, 8, &R::Birthdate, &D::Birthdate, "Birthdate"},
    {Char, 1, &R::Sex, &D::Sex},
    {Text, 2, &R::PlaceOfBirth, &D::PlaceOfBirth},
    {Jump, 123},
    {Text, 2, &R::PlaceOfResidence, &D::PlaceOfResidence},
    {Jump, 129},
    {Char, 1, &R::CanadianIndicator, &D::CanadianIndicator},
    {Text, 9, &R::SocialSecurityNumber, &D::SocialSecurityNumber},
    {Text, 15, &R::CedingCompanyControl, &D::CedingCompanyControl},
};
constexpr auto kT2TextInsured = JoinFields(kT2TextName, kT2NameLastFirst, kT2TextInsuredFields, kT2Underwriting);

constexpr tT2Field kT2TextFiller[] = {
    {Jump, 451},
    {HeldText, 50, &R::ReinsuranceFiller, &D::ReinsuranceFiller, "", Blanked},
};

// Text, version 2: the status flags inside the insured's fields.
constexpr tT2Field kT2Text2Flags[] = {
    {Jump, 212},
    {Own, 14, &R::StatusFlags},
};

}  // namespace

void tSOAT2Class::SetLayout(uint16_t version) {
  StartLayout(*this, version);
  C().Start();
  if (!IsText()) {
    if (version == 0) {
      LayoutPolicyWidth = 10;
      LastNameWidth = 26;
      CedingControlWidth = 10;
      LayOutFields<D>(C(), Ref, kT2Binary0);
      C().JumpTo(151);
    } else {
      LayoutPolicyWidth = 15;
      LastNameWidth = 20;
      CedingControlWidth = 15;
      LayOutFields<D>(C(), Ref, kT2Binary1);
      if (version >= 2) LayOutFields<D>(C(), Ref, kT2Binary2Flags);
    }
  } else {
    LastNameWidth = 26;
    LayoutPolicyWidth = version == 0 ? 10 : 15;
    CedingControlWidth = version == 0 ? 10 : 15;
    if (version == 0) {
      LayOutFields<D>(C(), Ref, kT2TextKeys0);
    } else {
      LayOutFields<D>(C(), Ref, kT2TextKeys1);
    }
    LayOutFields<D>(C(), Ref, kT2TextInsured);
    if (version > 0) LayOutFields<D>(C(), Ref, kT2Treaty);
    LayOutFields<D>(C(), Ref, kT2TextFiller);
    if (version >= 2) LayOutFields<D>(C(), Ref, kT2Text2Flags);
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
  if (t.MakesFullName) FormatFullNameInto(d.Name, 50, d.FullName);
}

// A name part without the blanks at either end over a blank field (cut to
// the field), made in place. (The parts are read at their field widths:
// their trailing blanks are passed over 8 at a time.)
inline void PutNamePart(char* p, size_t width, const std::string& text) {
  std::memset(p, ' ', width);
  const char* s = text.data();
  const size_t e = TrimmedFieldLength(s, text.size());
  size_t b = 0;
  while (b < e && s[b] == ' ') ++b;
  CopyFieldBytes(p, s + b, std::min(width, e - b));
}

// The same over a field of kWidth characters.
template <size_t kWidth>
inline void PutNamePartOf(tImageView image, tFieldRef ref, const std::string& text) {
  if (image.Fits(ref, kWidth)) PutNamePart(image.At(ref), kWidth, text);
}

void WriteNameParts(tSOAT2Class& t) {
  const auto& d = t.PackData();
  const auto& r = t.Ref;
  const tImageView image = t.View();
  // The last name is 20 or 26 characters wide as the layout says.
  if (t.LastNameWidth == 20) PutNamePartOf<20>(image, r.LastName, d.Name.LastName);
  else if (t.LastNameWidth == 26) PutNamePartOf<26>(image, r.LastName, d.Name.LastName);
  else if (char* p = t.Field(r.LastName, t.LastNameWidth)) PutNamePart(p, t.LastNameWidth, d.Name.LastName);
  PutNamePartOf<15>(image, r.FirstName, d.Name.FirstName);
  PutNamePartOf<10>(image, r.MiddleName, d.Name.MiddleName);
  PutNamePartOf<5>(image, r.NameSuffix, d.Name.NameSuffix);
}

}  // namespace

void tSOAT2Class::UnpackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  auto& d = t.Data;
  const auto& r = t.Ref;
  if (t.LayoutVersion == 0) {
    ReadFields<kT2Binary0>(t, r, d);
    d.KeySuffix.KeyByte12 = Base62Value(static_cast<char>(t.GetByte(r.KeyNumber5)));
    d.KeySuffix.KeyByte13 = LetterToCount(static_cast<char>(t.GetByte(r.KeyNumber3)));
  } else {
    ReadFields<kT2Binary1>(t, r, d);
    d.KeySuffix.KeyByte12 = t.GetByte(r.KeyNumber5);
    d.KeySuffix.KeyByte13 = t.GetByte(r.KeyNumber3);
  }
  d.PolicyNumberWidth = t.LayoutPolicyWidth;
  t.GetTextInto(r.PolicyNumber, 15, d.PolicyNumber);
  ClearKeySuffix(d.KeySuffix);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  // Without blanks and control characters at either end (found in the
  // field's bytes, the rest taken over the text's own storage).
  std::string& control = d.CedingCompanyControl;
  if (const char* p = t.Field(r.CedingCompanyControl, 15)) {
    size_t end = 15;
    while (end > 0 && static_cast<unsigned char>(p[end - 1]) <= ' ') --end;
    size_t begin = 0;
    while (begin < end && static_cast<unsigned char>(p[begin]) <= ' ') ++begin;
    // (At most the field's 15 characters.)
    const size_t n = end - begin;
    if (control.size() == n) CopyFewBytes(control.data(), p + begin, n);
    else control.assign(p + begin, n);
  } else {
    control.clear();
  }
  // A control character is a blank; a later insured of the policy without a
  // class takes the previous insured's.
  char& uw = d.UnderwritingClass;
  if (static_cast<unsigned char>(uw) < ' ') uw = ' ';
  if (uw == ' ' && d.KeySuffix.KeyByte13 > 0) uw = SOATXLastInsured.UnderwritingClass;
  if (r.StatusFlags) GetFlagsField(t.Field(r.StatusFlags, 10), d.StatusFlags);
  SOATXLastInsured.KeyNumber5 = d.KeySuffix.KeyByte12;
  SOATXLastInsured.KeyNumber3 = d.KeySuffix.KeyByte13;
  SOATXLastInsured.UnderwritingClass = d.UnderwritingClass;
}

void tSOAT2Class::PackBinary(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.PackData();
  const auto& r = t.Ref;
  t.PutText(r.PolicyNumber, d.PolicyNumber, 25);  // the fields written after it cover the rest
  if (t.LayoutVersion == 0) {
    WriteFields<kT2Binary0>(t, r, d);
    t.PutChar(r.KeyNumber5, Base62Digit(d.KeySuffix.KeyByte12));
    t.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  } else {
    WriteFields<kT2Binary1>(t, r, d);
    t.PutByte(r.KeyNumber5, d.KeySuffix.KeyByte12, "5-bit key number");
    t.PutByte(r.KeyNumber3, d.KeySuffix.KeyByte13, "3-bit key number");
  }
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  t.PutByte(r.NameZero, 0, "name");
  WriteNameParts(t);
  t.PutText(r.CedingCompanyControl, d.CedingCompanyControl, t.CedingControlWidth);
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
  ReadFieldsOfVersion<kT2TextKeys0, kT2TextKeys1>(t);
  ReadFields<kT2TextInsured>(t, r, d);
  ReadFields<kT2Treaty>(t, r, d);
  ReadFields<kT2TextFiller>(t, r, d);
  d.JointIndicator = t.GetByte(r.JointIndicator) == 'Y';
  ReadNameParts(t);
  if (r.StatusFlags) GetFlagsText(t.GetText(r.StatusFlags, 12), d.StatusFlags);
}

void tSOAT2Class::PackText(tSOARecord& record) {
  auto& t = static_cast<tSOAT2Class&>(record);
  const auto& d = t.PackData();
  const auto& r = t.Ref;
  const tImageView image = t.View();
  if (char* p = image.Field(r.RecordType, 2)) {
    // "T" and the type digit (as PutTextType writes them).
    p[0] = 'T';
    p[1] = static_cast<char>('0' + d.RecordType % 10);
  }
  PutTextField<25>(image, r.PolicyNumber, d.PolicyNumber);  // the fields written after it cover the rest
  if (SOAOptions.TransactionFileVersion != 0) {
    PutNumberField<2, tNegativeForm::Routine>(image, r.KeyNumber5, d.KeySuffix.KeyByte12, '0', [&] {
      t.PutZeroDigits(r.KeyNumber5, 2, d.KeySuffix.KeyByte12, "5-bit key number");
    });
    image.PutChar(r.KeyNumber3, CountToLetter(d.KeySuffix.KeyByte13));
  }
  WriteFieldsOfVersion<kT2TextKeys0, kT2TextKeys1>(t, d);
  t.PutChar(r.JointIndicator, d.JointIndicator ? 'Y' : 'N');
  WriteNameParts(t);
  WriteFields<kT2TextInsured>(t, r, d);
  WriteFields<kT2Treaty>(t, r, d);
  WriteFields<kT2TextFiller>(t, r, d);
  if (char* p = t.Field(r.StatusFlags, 14)) {
    PutFlagsText(p, d.StatusFlags);
    // Before format version 4 only the two status numbers are written.
    if (t.Owner && t.Owner->T1->Data.FormatVersion < 4) std::memset(p + 4, ' ', 10);
  }
  t.PutLineEnd();
}
