// Encoding of the decoded values back into the record buffer, field by
// field through the layout's locators. A field the layout does not define
// is left alone, so bytes the layout does not describe pass through
// unchanged. The steps run in a fixed order; a later step overwrites an
// earlier one where two fields share positions.
#include <cmath>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "records/extract.h"

namespace {

// Only shortens: a text of n characters or fewer comes back unpadded. The argument is a copy, so
// the caller's string stays as it is.
std::string Cut(std::string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

}  // namespace

// Writes V into RecordBuffer and changes V on the way: PAY, RatingAge, PolicyKey, KeyParts.Form3,
// the joined names and the flat extra rates can hold adjusted values afterwards. A caller that
// still needs the values as decoded must copy V first.
void tXtrClass::EncodeValues() {
  ShowProcedureName("02TP EncodeValues");
  // Cleared before the header test, so a header or trailer record also leaves an empty list and
  // not the one of the record before.
  EncodeOverflows.clear();
  // A header or trailer record carries no policy values: it is written as
  // it was read.
  if (IsHeaderOrTrailer()) return;

  // 1. The policy key's width is blanked.
  if (Has(POxxxx_)) PutBufferBytes(Loc(POxxxx_).Position, std::string(PolicyNumberWidth, ' '));

  // 2. Code characters, except those sharing the place of SEX, SMxxx_ or CL.
  for (int n = 0; n < 10; ++n) {
    // Relies on CodeField1 to CodeField10 being consecutive: n = 3 gives CodeField4, which takes
    // V.CodeCharacters[3].
    const uint16_t f = static_cast<uint16_t>(CodeField1 + n);
    if (!Has(f)) continue;
    const uint16_t p = Loc(f).Position;
    // Only the start positions are compared. The place still gets its value, because step 11
    // writes SEX, SMxxx_ and CL.
    if ((Has(SEX) && Loc(SEX).Position == p) || (Has(SMxxx_) && Loc(SMxxx_).Position == p) ||
        (Has(CL) && Loc(CL).Position == p))
      continue;
    // A list shorter than ten characters is legal: the fields beyond its end are written blank and
    // do not keep their old byte.
    PutChar(f, n < static_cast<int>(V.CodeCharacters.size()) ? V.CodeCharacters[static_cast<size_t>(n)] : ' ');
  }

  // 3. Fields that share the place of the issue age take its value.
  if (Has(AxxX) && Has(PAY) && Loc(PAY).Position == Loc(AxxX).Position) V.PAY = V.IssueAge;
  // Step 12 writes PAY and RxxI after AxxX, so a differing value would replace the issue age on
  // the shared place. An issue age of 0 copied here also makes step 17 blank that place.
  if (Has(AxxX) && Has(RxxI) && Loc(RxxI).Position == Loc(AxxX).Position) V.RatingAge = V.IssueAge;

  // 4. Policy key.
  V.PolicyKey = PadRight(V.PolicyKey, PolicyNumberWidth);
  // The width is PolicyNumberWidth, the same one used for the blanking in step 1, and not the
  // width in the locator. The key goes in before its parts, so a part that lies inside the key's
  // positions overwrites the key there.
  PutText(POxxxx_, PolicyNumberWidth, V.PolicyKey);

  // 5. Key parts.
  const uint8_t sequence = V.KeyParts.KeyByte12;
  const uint8_t insured = V.KeyParts.KeyByte13;
  // Form3 is rebuilt in V even when the layout has no field for either part, and it is not written
  // to the buffer in this method.
  V.KeyParts.Form3 = FormatPictureText("##", sequence) + CountToLetter(insured);
  if (Has(POxxxx_S)) {
    // The locator's width picks the form: one position takes a single base 62 character, two
    // positions take a two-digit number. With another width nothing is written.
    if (Loc(POxxxx_S).Width == 1) PutBufferBytes(Loc(POxxxx_S).Position, std::string(1, Base62Digit(sequence)));
    if (Loc(POxxxx_S).Width == 2) PutTwoZeroFilled(POxxxx_S, sequence);
  }
  if (Has(J)) {
    // Same choice by width as for the sequence, but the one-character form is a letter made from
    // the count.
    if (Loc(J).Width == 1) PutBufferBytes(Loc(J).Position, std::string(1, CountToLetter(insured)));
    if (Loc(J).Width == 2) PutTwoZeroFilled(J, insured);
  }
  if (Has(SO)) PutBufferBytes(Loc(SO).Position, std::string(1, Base62Digit(V.CodeSO)));

  // 6. The packed flag byte.
  if (Has(AxxIT))
    PutBufferBytes(Loc(AxxIT).Position,
                   std::string(1, static_cast<char>(128 + 64 * V.PackedFlag1 + 32 * V.PackedFlag2)));

  // 7. Names.
  tInsuredName& name = V.InsuredName;
  // Must run before the joins below, so that EncodeName receives the last name without the suffix
  // and the first name without the middle name.
  if (Has(Ixxxxxx_)) EncodeName(NameFormat, Loc(Ixxxxxx_), Has(IxxxxxxDotD), Has(IxxxxxxDotM), name, RecordBuffer);
  // With no field of its own and no whole-name field, the suffix travels in the last name: "SMITH"
  // and "JR" become "SMITH JR", cut to 20 characters. The joined text stays in V.
  if (!Has(IxxxxxxDotD) && !Has(Ixxxxxx_)) {
    name.LastName = Cut(TrimBlanks(name.LastName) + " " + TrimBlanks(name.NameSuffix), 20);
  }
  // Tests only the middle name's own field, so the join also happens in V when a whole name has
  // been written above.
  if (!Has(IxxxxxxDotM)) name.FirstName = Cut(TrimBlanks(name.FirstName) + " " + TrimBlanks(name.MiddleName), 15);
  PutText(IxxxxxxDotL, Loc(IxxxxxxDotL).Width, name.LastName);
  PutText(IxxxxxxDotF, Loc(IxxxxxxDotF).Width, name.FirstName);
  PutText(IxxxxxxDotM, Loc(IxxxxxxDotM).Width, name.MiddleName);
  PutText(IxxxxxxDotD, Loc(IxxxxxxDotD).Width, name.NameSuffix);
  PutText(IxxxxxxDotP, Loc(IxxxxxxDotP).Width, name.NamePrefix);

  // 8. Status.
  if (EncodeStatus) {
    // With EncodeStatus off, both status fields keep the bytes the record was read with.
    PutTwoZeroFilled(STxxU, V.StatusRecord[0]);
    PutTwoZeroFilled(STxxUxxU, V.StatusRecord[1]);
  }

  // 9. Dates.
  PutDate(IxxxxxxB, V.Birthdate);
  PutDate(PA, V.PA);
  PutDate(CH, V.CH);
  PutDate(IxxxxxxD, V.IxxxxxxD);
  PutDate(POxxxxD, V.POxxxxD);
  PutDate(ConversionOrigDate, V.ConversionOrigDate);
  PutDate(SET, V.SET);
  PutDate(NOxxxxD, V.NOxxxxD);
  PutDate(RxxOR, V.RxxOR);

  // 10. Four-way code.
  if (Has(DBxOP)) PutBufferBytes(Loc(DBxOP).Position, std::string(1, FourWayCodeLetter(V.FourWayCode)));

  // 11. One-character codes.
  PutChar(SEX, V.SEX);
  // These writes also serve the places that step 2 passed over for SEX, SMxxx_ and CL.
  PutChar(SMxxx_, V.SMxxx_);
  PutChar(CL, V.CL);
  PutChar(B, V.B);
  PutChar(MANxxxxxxxxxxx_, V.MANxxxxxxxxxxx_);
  PutChar(MANxxxxxxxxxxxS, V.MANxxxxxxxxxxxS);
  PutChar(CExxxOxTxxx_, V.OriginCode);
  PutChar(RxxAB, V.RxxAB);
  PutChar(COUxxR, V.COUxxR);
  PutChar(COUxxF, V.COUxxF);
  PutChar(COUxxC, V.COUxxC);
  PutChar(RxxR, V.RxxR);

  // 12. Two-digit fields.
  PutTwoZeroFilled(AxxX, V.IssueAge);
  // Provisional for a rating age of 0: step 17 replaces these two characters with blanks and
  // therefore has to come later.
  PutTwoZeroFilled(RxxI, V.RatingAge);
  PutTwoBlankFilled(AxxUAxI, V.ActualIssueAge);
  PutTwoBlankFilled(ConversionOrigAge, V.ConversionOrigAge);
  PutTwoBlankFilled(DBxOR, V.DBxOR);
  PutTwoBlankFilled(DU, V.Duration);
  PutTwoBlankFilled(PAY, V.PAY);
  PutTwoZeroFilled(RxxOA, V.RxxOA);

  // 13. Premium mode: the mode letter, blank padded to the field.
  PutText(MOD, Loc(MOD).Width, V.PremiumMode);

  // 14. Coverage groups.
  for (int g : {kCovW, kCovADB, kCovCI, kCovG, kCovUSR1, kCovUSR2, kCovUSR3, kCovUSR4, kCovUSR5, kCovUSR6}) {
    const tXtrCoverageValues& c = V.Coverage[static_cast<size_t>(g)];
    // Binds the group number, so that the calls below name just the element; CoverageField turns
    // the pair into a locator index.
    auto f = [g](XtrCoverageElement e) { return CoverageField(g, e); };
    PutInteger(c.CoverageNumberF, f(NumberF));
    PutInteger(c.CoverageNumberC, f(NumberC));
    PutAmount(f(AmountLO), c.CoverageAmountLO);
    PutAmount(f(AmountLX), c.CoverageAmountLX);
    PutAmount(f(AmountO), c.CoverageAmountO);
    PutAmount(f(AmountN), c.CoverageAmountN);
    PutYesNo(f(PresentI), c.CoveragePresent);
    PutYesNo(f(FlagP), c.CoverageFlagP);
    PutYesNo(f(FlagLT), c.CoverageFlagLT);
    PutYesNo(f(FlagMT), c.CoverageFlagMT);
    PutYesNo(f(FlagR), c.CoverageFlagR);
    // The rating is held as a factor and written as a whole percentage: 1.5 goes to the mask as
    // 150.
    PutPicture(f(RatingRA), "BBB", c.CoverageRating * 100.0);
    PutFieldLeft(f(CodePL), c.CoverageCode);
  }

  // 15. Text parts.
  for (int n = 1; n <= 8; ++n) {
    const uint16_t f = static_cast<uint16_t>(TextPart1 + n - 1);
    if (!Has(f)) continue;
    // TextPart is indexed from 1 like the field names, so element 0 is not touched by this loop.
    const std::string& part = V.TextPart[static_cast<size_t>(n)];
    const size_t width = Loc(f).Width;
    std::string out(width, ' ');
    // Copies at most width characters over the blanks, so out keeps exactly the field's width.
    // With width 5, "ABC" becomes "ABC" and two blanks, and "ABCDEFG" becomes "ABCDE".
    out.replace(0, part.size() < width ? part.size() : width, part, 0, width);
    PutBufferBytes(Loc(f).Position, out);
  }

  // 16. Short texts.
  PutText(CU, 3, V.CU);
  PutText(BxxxxxxM, 3, V.BxxxxxxM);
  PutText(RxxNxxxE, 2, V.RxxNxxxE);
  PutText(COxxxxxCxxE, 2, V.COxxxxxCxxE);

  // 17. A rating age of 0 leaves its field blank.
  if (V.RatingAge == 0 && Has(RxxI)) PutBufferBytes(Loc(RxxI).Position, "  ");

  // 18. Whole numbers.
  PutInteger(V.FaceAmount, FAxEX);
  PutInteger(V.AxxUN, AxxUN);
  // The statement month goes with the status (the file kind, ValueKind, is
  // never written).
  if (EncodeStatus) PutZeroFilled(V.LxxxxRxM, LxxxxRxM);
  PutInteger(V.LxxxxRxY, LxxxxRxY);
  PutInteger(V.MAX, MAX);
  PutInteger(V.BAxxxxxF, BAxxxxxF);
  PutInteger(V.CededAmount, CExxxAM);
  PutInteger(V.CExxxAA, CExxxAA);
  PutInteger(V.RetainedAmount, RxxA);
  PutInteger(V.CashValue, CAxxxxxxx_);
  PutInteger(V.EXxxxxA, EXxxxxA);

  // 19. Amounts.
  PutAmount(PRExxxxxO, V.PRExxxxxO);
  PutAmount(AxxO, V.AxxO);
  PutAmount(OVxxxxxxxPxxxST, V.OVxxxxxxxPxxxST);
  PutAmount(OVxxxxxxxPxxxSU, V.OVxxxxxxxPxxxSU);
  PutAmount(OVxxxxxxxAxxxST, V.OVxxxxxxxAxxxST);
  PutAmount(OVxxxxxxxAxxxSU, V.OVxxxxxxxAxxxSU);
  PutAmount(OVxxxxxxxPxxxP, V.OVxxxxxxxPxxxP);
  PutAmount(OVxxxxxxxPxxxA, V.OVxxxxxxxPxxxA);
  PutAmount(OVxxxxxxxD, V.OVxxxxxxxD);
  PutAmount(OVxxxxxxxC, V.OVxxxxxxxC);
  PutAmount(OVxxxxxxxR, V.OVxxxxxxxR);
  PutAmount(OVxxxxxxxPxxxL, V.OVxxxxxxxPxxxL);
  PutAmount(OVxxxxxxxAxxxP, V.OVxxxxxxxAxxxP);
  PutAmount(OVxxxxxxxAxxxFxxxx1, V.OVxxxxxxxAxxxFxxxx1);
  PutAmount(OVxxxxxxxAxxxFxxxx2, V.OVxxxxxxxAxxxFxxxx2);
  PutAmount(OVxxxxxxxPxxxFxxxx1, V.OVxxxxxxxPxxxFxxxx1);
  PutAmount(OVxxxxxxxPxxxFxxxx2, V.OVxxxxxxxPxxxFxxxx2);
  PutInteger(V.RxxNxxxQ, RxxNxxxQ);
  PutInteger(V.SCA, SCA);
  PutAmount(CAxxxxxxxD, V.CAxxxxxxxD);
  PutInteger(V.OxxxxxxxxxxC, OxxxxxxxxxxC);
  PutInteger(V.OxxxxxxxxxxR, OxxxxxxxxxxR);

  // 20. Eight-digit numbers.
  auto putEight = [this](uint16_t f, int32_t v) {
    if (Has(f)) PutPicture(f, "BBBBBBBB", v);
  };
  putEight(AxxUA, V.AxxUA);
  putEight(PRExxxxxT, V.PRExxxxxT);
  putEight(STxxP, V.STxxP);
  putEight(MIxxExxxxxxxxP, V.MIxxExxxxxxxxP);

  // 21. Yes/no flags.
  PutYesNo(AxTA, V.AxTA);
  PutYesNo(CAxxxxxxxT, V.CAxxxxxxxT);
  PutYesNo(LxxxxAL, V.LxxxxAL);
  PutYesNo(LxxxxP, V.LxxxxP);
  PutYesNo(ExxxxxL, V.ExxxxxL);
  PutYesNo(ExxxxxR, V.ExxxxxR);
  PutYesNo(MIxxA, V.MIxxA);
  PutYesNo(MIxxP, V.MIxxP);
  PutYesNo(POxxxxF, V.POxxxxF);
  PutYesNo(RxxT, V.RxxT);
  PutYesNo(COxxxxxxxxI, V.COxxxxxxxxI);
  // Step 14 has already written this flag and the next one. Writing them again lets them win over
  // fields of the steps between that share their positions.
  PutYesNo(CoverageField(kCovADB, PresentI), V.Coverage[kCovADB].CoveragePresent);
  PutYesNo(CoverageField(kCovW, PresentI), V.Coverage[kCovW].CoveragePresent);
  PutYesNo(COL, V.COL);
  PutYesNo(RxVE, V.UsedFlag);

  // 22. Table rating.
  PutPicture(TAxxxxxxxxxxNxxxxxx_, "BBBB", V.TableRating);
  PutPicture(TAxxxxxxxxxxNxxxxxx5, "BBBBB", V.TableRating);
  if (Has(TAxxxRxxxxxx_)) {
    char letter = ' ';
    // A rating of 1000 is the standard one and gives a blank. Above it, each 250 is one letter:
    // 1500 gives (1.5 - 1) * 4 = 2 and so 64 + 2, the letter B. A tie goes to the even step, so
    // 1375 gives 1.5, then 2, and also B.
    if (V.TableRating != 1000) {
      const int64_t steps = RoundHalfEven((V.TableRating / 1000.0 - 1.0) * 4.0);
      letter = static_cast<char>(64 + steps);
    }
    PutBufferBytes(Loc(TAxxxRxxxxxx_).Position, std::string(1, letter));
  }

  // 23. Flat extras.
  PutTwoBlankFilled(FxxxxxxxxY, V.FlatExtra1Years);
  PutTwoBlankFilled(Fxxxxxxxx2, V.FlatExtra2Years);
  if (Layout.FourCharacterRate) {
    // Four characters hold at most 9999, so a larger rate is divided by 100 with the remainder
    // dropped: 12550 becomes 125. The result replaces the rate in V; rates up to 9999 stay as they
    // are.
    if (V.FlatExtra1Rate > 9999) V.FlatExtra1Rate = static_cast<uint16_t>(V.FlatExtra1Rate / 100);
    if (V.FlatExtra2Rate > 9999) V.FlatExtra2Rate = static_cast<uint16_t>(V.FlatExtra2Rate / 100);
  }
  const std::string rateMask = Layout.FourCharacterRate ? "BBBB" : "BBBBB";
  PutPicture(FxxxxxxxxX, rateMask, V.FlatExtra1Rate);
  PutPicture(Fxxxxxxxx2X, rateMask, V.FlatExtra2Rate);

  // 24. Texts.
  PutText(TRxxxxxEY, 9, V.TRxxxxxEY);
  PutText(TRxxxxxC, 10, V.TRxxxxxC);
  PutText(ST, 2, V.ST);
  PutText(CC, 10, V.CC);

  // 25. Left-aligned texts.
  PutFieldLeft(IxxxxxxI, V.IxxxxxxI);
  PutFieldLeft(PL, V.PL);
  PutFieldLeft(FAxP, V.FAxP);
  PutFieldLeft(AxIA, V.AxIA);
  PutFieldLeft(AxxNC, V.AxxNC);
  PutFieldLeft(LxxxxN, V.LxxxxN);
  PutFieldLeft(COV, V.COV);
  PutFieldLeft(ConversionOrigPolicy, V.ConversionOrigPolicy);
  PutFieldLeft(ConversionOrigPlan, V.ConversionOrigPlan);

  // 26. Premium basis and Exxxxx_.
  if (Has(ExxxxxI)) {
    const char basis[] = {'D', 'A', 'B'};
    // 0, 1 and 2 give D, A and B. The bound keeps the index inside the array, and a higher value
    // is written as a blank.
    PutBufferBytes(Loc(ExxxxxI).Position, std::string(1, V.PremiumBasis <= 2 ? basis[V.PremiumBasis] : ' '));
  }
  if (Has(Exxxxx_)) {
    const uint8_t w = Layout.KeptWidthE;
    // The width comes from the layout settings and not from the locator. Any width other than 1 or
    // 3, 0 included, gets the two-character mask.
    PutPicture(Exxxxx_, w == 1 ? "B" : w == 3 ? "BBB" : "BB", V.Exxxxx_);
  }

  // 27.
  PutFieldLeft(AxxUMxxT, V.AxxUMxxT);
  PutFieldRight(AxxPxxxxP, V.AxxPxxxxP);
  PutFieldRight(BOxxB, V.BOxxB);

  // 28.
  PutChar(MAR, V.MAR);
  PutChar(UxxxxxxxxIN, V.UxxxxxxxxIN);
  PutChar(RxxORD, V.RxxORD);
  PutChar(TYP, V.TYP);
  PutChar(TRxxxxxT, V.TRxxxxxT);
  PutText(TRxxxxxE, 2, V.TRxxxxxE);
  PutText(RATEPLANCODE, 3, V.RatePlanCode);

  // 29. Update stamp: the current user and the run clock.
  if (Has(UxxxxxxxxI)) {
    char stamp[7];
    MakePackedStamp(stamp);
    // The length is passed explicitly because the stamp is packed bytes: a zero byte among them
    // must not end the string early.
    PutBufferBytes(Loc(UxxxxxxxxI).Position, std::string(stamp, 7));
  }

  // 30. Reinsurer text (the continuation fields are not written).
  PutFieldLeft(RxxC, V.ReinsurerText);

  // 31. Disability.
  if (Has(OC)) PutBufferBytes(Loc(OC).Position, PadRight(V.OccupationText, 2));
  PutText(BxxxxxxP, 3, V.PeriodText[1]);
  PutText(BxxxxxxPxxxxxx2, 3, V.PeriodText[2]);
  // A kept width of 0 means there is no room to write, so the field is left alone.
  if (Has(ELxxxxA) && Layout.KeptWidthEL > 0) {
    const uint8_t w = Layout.KeptWidthEL;
    // 65535 marks an absent number and becomes blanks over the whole field. Other values get one
    // mask place per position, such as "###" for width 3.
    if (V.EliminationNumber == 65535)
      PutBufferBytes(Loc(ELxxxxA).Position, std::string(w, ' '));
    else
      PutPicture(ELxxxxA, std::string(w, '#'), V.EliminationNumber);
  }

  // 32. Monthly values.
  PutInteger(V.MonthlyNumber13, GroupField(kGroupMV, 13));
  PutInteger(V.MonthlyByte, GroupField(kGroupMV, 15));
  PutAmount(GroupField(kGroupMV, 16), V.MonthlyValue16);
  PutAmount(GroupField(kGroupMV, 17), V.MonthlyValue17);
  PutAmount(GroupField(kGroupMV, 18), V.MonthlyValue18);
  PutChar(GroupField(kGroupMV, 14), V.MonthlyCode);
  // The month number is both the array index and the element number in the MV group, so element 0
  // of MonthlyAmount is not used here.
  for (int m = 1; m <= 12; ++m) PutInteger(V.MonthlyAmount[static_cast<size_t>(m)], GroupField(kGroupMV, m));

  // 33. Group DC.
  auto dc = [](int n) { return GroupField(kGroupDC, n); };
  // An element number selects both the locator and the array entry. Each number from 1 to 58 is
  // handled once in this step, by one of the four lists or by the test for element 1. The order
  // inside the lists matters only where fields share positions, and there the later one stands.
  for (int n : {4, 16, 17, 18, 20, 19, 26, 25, 23, 21, 22, 56, 55, 28, 30, 32, 34, 36})
    PutAmount(dc(n), V.DCAmount[static_cast<size_t>(n)]);
  for (int n : {50, 51, 52, 9, 10, 11, 14, 13, 12, 15, 27, 29, 31, 33, 35, 6, 24})
    PutInteger(V.DCNumber[static_cast<size_t>(n)], dc(n));
  for (int n : {2, 3, 5, 41, 40, 43, 42, 44, 45, 46, 47, 48, 49, 7, 8, 54, 57, 58, 53})
    PutFieldLeft(dc(n), V.DCText[static_cast<size_t>(n)]);
  for (int n : {37, 38, 39}) PutYesNo(dc(n), V.DCFlag[static_cast<size_t>(n)]);
  // Unlike the other texts of the group, an empty value or one starting with a zero byte leaves
  // the record's bytes as read. The empty test has to come before the look at the first character.
  if (Has(dc(1)) && !V.DCText[1].empty() && V.DCText[1][0] != '\0')
    PutBufferBytes(Loc(dc(1)).Position, PadRight(V.DCText[1], 2));

  // 34. Group PY.
  PutAmount(GroupField(kGroupPY, 3), V.PYAmount3);
  PutAmount(GroupField(kGroupPY, 2), V.PYAmount2);
  PutInteger(V.PYNumber1, GroupField(kGroupPY, 1));
}
