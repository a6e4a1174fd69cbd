/*
 * Builds the display page for one statement record, transaction or valuation, as captioned boxes
 * of fields. ShowRecord reads the record at the browse position and passes its kind to
 * AddTransactionScreen or AddValuationScreen, which pick a screen function; that function's tables
 * of boxes and fields are turned into PageBuilder calls by BuildScreen. The value functions in the
 * tables look at the SOATX or SOAVL record data only while a screen is being built, so the record
 * must be read first. CoverageShownTX and CoverageShownVL remember between calls that a coverage
 * is on show, which makes ShowRecord hold back the next insured or trailer record.
 */
#include "programs/vtre10/screens.h"

#include <string>
#include <vector>

#include "core/dates.h"
#include "core/picture.h"
#include "files/disability.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/pages.h"
#include "programs/vtre10/viewer.h"
#include "records/soacontainer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

namespace {

using tValue = std::string (*)();
using tCondition = bool (*)();

// One box of a screen. The order of the boxes in a table is the order in which BuildScreen adds
// them, and a box whose condition fails takes all its fields with it.
struct tScreenBox {
  // The address is also the key that ties fields to the box: BuildScreen compares pointers, so the
  // box and its fields must name the same constant, not an equal copy.
  const tBoxDefinition* Definition;
  bool Tagged;              // the file's tag follows the caption
  tCondition Present;       // null: always
};

// One row of a screen: a caption, a value, or both, in one box.
struct tScreenField {
  // Must point to a definition that is also in the screen's box table; a field of a box that is
  // not listed there is never drawn.
  const tBoxDefinition* Box;
  // Columns and rows count inside the box, not on the page: the first caption of a box at page
  // column 40 still has column 1.
  int CaptionColumn;
  int CaptionRow;
  const char* Caption;      // null: no caption
  // A null hint here or in ValueHint reaches PageBuilder as an empty text.
  const char* CaptionHint;
  // Read only when there is a value. Rows with just a caption, such as "yrs" or "Recapture Fee",
  // hold 0, 0 here, and rows with just a value hold 0, 0 in the caption's place.
  int ValueColumn;
  int ValueRow;
  // A function and not a text, because the tables are built once and kept: the value has to be
  // fetched anew for the record on show each time the screen is drawn. Being a plain function
  // pointer, it takes only lambdas without captures.
  tValue Value;             // null: no value
  const char* ValueHint;
  // Governs caption and value together. It is asked once in each pass of BuildScreen, so its
  // answer must not change while a screen is being built.
  tCondition Present;       // null: always
};

// ---- Formats -------------------------------------------------------------------
// Dates show the day with two digits ("01-Apr-14"); an unset date stays blank.
std::string TwoDigitDay(std::string text) {
  // Only a blank followed by a digit is replaced: " 1-Apr-14" becomes "01-Apr-14", while an
  // all-blank date has a blank in second place too and passes through unchanged. The size test
  // keeps text[1] within the text.
  if (text.size() > 1 && text[0] == ' ' && text[1] >= '0' && text[1] <= '9') text[0] = '0';
  return text;
}
// Date4 and Date2 differ only in the width they hand to DateToText; both go through TwoDigitDay,
// so a one-digit day looks the same on every screen that uses them.
std::string Date4(int32_t d) { return TwoDigitDay(DateToText(d, 4)); }
std::string Date2(int32_t d) { return TwoDigitDay(DateToText(d, 2)); }
// Formats the number as it stands. An amount kept in cents must go through Cents instead, or it
// shows a hundred times too large.
std::string Picture(const char* mask, double v) { return FormatPictureText(mask, v); }
// Divides by 100.0 and not by 100, so the fraction survives: 12345 is formatted as 123.45. Rates
// kept in hundredths use it as well, so 450 is formatted as 4.50.
std::string Cents(const char* mask, int64_t cents) { return FormatPictureText(mask, static_cast<double>(cents) / 100.0); }
// The result is one character long whatever the field holds, a blank included, so a blank code
// still yields a field on the page.
std::string Char(char c) { return std::string(1, c); }
std::string Number(int64_t n) { return std::to_string(n); }

// Tells whether the open file is of the given text kind or not. It is worked out on every call
// because SOA.Kind belongs to the file that is open now; the screens therefore pass it as an
// argument and keep it out of their static tables.
std::string Tag(uint8_t textKind) { return SOA.Kind == textKind ? " (SOA) " : " (vtx) "; }

// Works in two passes over the same boxes: the first adds each box with its captions, the second
// goes back to each box and adds the values. All captions of the page therefore precede all values
// in the order PageBuilder receives them. Each pass scans the whole field table once per box, so
// fields need not be grouped by box, but within a box they are added in table order.
void BuildScreen(const char* title, const std::vector<tScreenBox>& boxes, const std::vector<tScreenField>& fields,
                 const std::string& tag) {
  // The page has to exist before boxes are added to it. It is labelled with the file's current
  // record number, so the record must already have been read.
  PageBuilder.AddScreenPage(title, SOA.CurrentRecord());
  for (const tScreenBox& box : boxes) {
    // A box left out here must be left out of the second pass by the same test, as SelectBox can
    // only return to a box that was added.
    if (box.Present && !box.Present()) continue;
    // An untagged box gets its plain caption. A tagged one such as "T2 " becomes "T2  (SOA) " or
    // "T2  (vtx) ", depending on the open file.
    const std::string caption = std::string(box.Definition->Caption) + (box.Tagged ? tag : "");
    PageBuilder.AddBox(*box.Definition, &caption);
    // Rows with a null caption are skipped in this pass; they only place a value, such as the
    // allowances of the T3 cash flows, and are picked up by the pass below.
    for (const tScreenField& f : fields)
      if (f.Box == box.Definition && f.Caption && (!f.Present || f.Present()))
        PageBuilder.AddField(f.Caption, f.CaptionColumn, f.CaptionRow, f.CaptionHint ? f.CaptionHint : "",
                             FieldColours.Caption);
  }
  // The second pass calls the value functions, and only for fields that are present. A condition
  // such as T2HasStatus thus also keeps its value function from running when the record does not
  // carry the data.
  for (const tScreenBox& box : boxes) {
    if (box.Present && !box.Present()) continue;
    // Makes the box added earlier the target again, because the first pass left the last box
    // selected. Without it the values of all boxes would be placed in that last one.
    PageBuilder.SelectBox(*box.Definition);
    for (const tScreenField& f : fields)
      if (f.Box == box.Definition && f.Value && (!f.Present || f.Present()))
        PageBuilder.AddField(f.Value(), f.ValueColumn, f.ValueRow, f.ValueHint ? f.ValueHint : "",
                             FieldColours.Value);
  }
}

// ---- Transaction records ----------------------------------------------------------
const tSOAT1Fields& T1() { return SOATX.T1->Data; }
// These accessors follow the SOATX pointers on every call and hand out a reference to the data,
// not a copy. A screen thus shows whatever was read last, and the record objects must exist before
// a screen is built.
const tSOAT2Fields& T2() { return SOATX.T2->Data; }
const tSOAT3Fields& T3() { return SOATX.T3->Data; }
const tSOAT9Fields& T9() { return SOATX.T9->Data; }

// The four numbers are the left column, the top row, the width and the height on the page. This
// box covers columns 3 to 40 and rows 5 to 18, and the filler box beside it starts in column 43.
const tBoxDefinition kT1Header{3, 5, 38, 14, "T1 Header"};
const tBoxDefinition kT1Filler{43, 6, 36, 10, "Filler"};

// These three hints are shared by the T1, T9 and V1 screens, so a change of wording here shows on
// all of them.
const char* const kRunDateHint = "Transactions were generated on this date";
const char* const kReinsFEINHint = "Reinsurer's Federal Employer ID Number (U.S.)";
const char* const kCompanyFEINHint = "Ceding Company's Federal Employer ID Number (U.S.)";

// Shows the header record of a transaction statement. It also sets the pattern for the other
// screens: two static tables, then one call of BuildScreen.
void T1Screen() {
  // The tables are static, so they are built on the first call and reused afterwards. Nothing that
  // depends on the record or the file may be stored in them as a plain value; it has to be a
  // function.
  static const std::vector<tScreenBox> boxes = {{&kT1Header, false, nullptr}, {&kT1Filler, false, nullptr}};
  static const std::vector<tScreenField> fields = {
      {&kT1Header, 1, 1, "Run Date", nullptr, 21, 1, [] { return Date4(T1().RunDate); }, kRunDateHint, nullptr},
      {&kT1Header, 1, 2, "Reins FEIN", nullptr, 21, 2, [] { return T1().ReinsFEIN; }, kReinsFEINHint, nullptr},
      {&kT1Header, 1, 3, "Company FEIN", nullptr, 21, 3, [] { return T1().CompanyFEIN; }, kCompanyFEINHint, nullptr},
      {&kT1Header, 1, 4, "Treaty Code", nullptr, 21, 4, [] { return T1().TreatyCode; }, "Treaty Code", nullptr},
      {&kT1Header, 1, 5, "Beginning Date", nullptr, 21, 5, [] { return Date4(T1().BeginningDate); },
       "Beginning Date for transaction period", nullptr},
      {&kT1Header, 1, 6, "Ending Date", nullptr, 21, 6, [] { return Date4(T1().EndingDate); },
       "Ending Date for transaction period", nullptr},
      {&kT1Header, 1, 7, "Currency Identifier", nullptr, 21, 7, [] { return T1().CurrencyIdentifier; },
       "Currency Identifier", nullptr},
      {&kT1Header, 1, 8, "Currency Scale", nullptr, 21, 8, [] { return Char(T1().CurrencyScale); }, "Currency Scale",
       nullptr},
      {&kT1Header, 1, 9, "Ceding Company Code", nullptr, 21, 9, [] { return T1().CedingCompanyCode; },
       "Ceding company Code", nullptr},
      {&kT1Header, 1, 10, "Reinsurer Code", nullptr, 21, 10, [] { return T1().ReinsurerCode; }, "Reinsurer Code",
       nullptr},
      {&kT1Filler, 1, 1, "Reinsurance Filler", nullptr, 21, 1, [] { return T1().ReinsuranceFiller; }, nullptr,
       nullptr},
  };
  // Neither box is marked as tagged, so the tag is not used and stays empty.
  BuildScreen("T1", boxes, fields, "");
}

// The upper two boxes share rows 3 to 14, in columns 2 to 40 and 42 to 80. The name and filler
// boxes start in row 16, which leaves row 15 free between the two pairs.
const tBoxDefinition kT2Insured{2, 3, 39, 12, "T2 "};
const tBoxDefinition kT2Other{42, 3, 39, 12, "T2 Other"};
const tBoxDefinition kT2Name{2, 16, 43, 8, "T2 Name"};
const tBoxDefinition kT2Filler{46, 16, 35, 8, "T2 Filler"};

// The policy number; a version-0 file holds 10 characters and a continuation.
std::string T2PolicyText() {
  const std::string& p = T2().PolicyNumber;
  // The format version comes from the header record, not from the policy's own record, so T1 must
  // still hold the header of the same file.
  if (T1().FormatVersion != 0) return p;
  // Sets the continuation apart with two blanks: "ABCDEFGHIJ123" is shown as "ABCDEFGHIJ  123".
  // The size test is needed because substr throws when its start lies beyond the end; a number of
  // four characters simply gets two blanks after it.
  std::string text = p.substr(0, 10) + "  " + (p.size() > 10 ? p.substr(10, 3) : std::string());
  if (text.size() > 20) text.resize(20);
  return text;
}

// Hides the status row, caption and value, for files of format version 0 and 1; it first appears
// with version 2.
bool T2HasStatus() { return T1().FormatVersion > 1; }

void T2Screen() {
  static const std::vector<tScreenBox> boxes = {{&kT2Insured, true, nullptr},
                                                {&kT2Other, false, nullptr},
                                                {&kT2Name, false, nullptr},
                                                {&kT2Filler, false, nullptr}};
  // Where a text is cut with substr(0, n), the start of 0 makes a shorter or empty text harmless:
  // it is shown as it is. The joint indicator is a yes/no value here and is spelled out as "Y" or
  // "N", whereas the V2 record holds a letter that is shown directly. The status row joins two
  // separate numbers with " / " and is the only one with a condition.
  static const std::vector<tScreenField> fields = {
      {&kT2Insured, 1, 1, "Policy Number", "Policy Number", 20, 1, T2PolicyText, nullptr, nullptr},
      {&kT2Insured, 1, 2, "Joint Indicator", "Joint Indicator", 20, 2,
       [] { return std::string(T2().JointIndicator ? "Y" : "N"); }, "Joint Indicator", nullptr},
      {&kT2Insured, 23, 2, "Ins Seq", "Insurance Sequence", 31, 2,
       [] { return Number(T2().InsuredSequenceNumber); }, nullptr, nullptr},
      {&kT2Insured, 1, 3, "Date of Birth", "birthdate", 20, 3, [] { return Date4(T2().Birthdate); }, "Date of Birth",
       nullptr},
      {&kT2Insured, 1, 4, "Sex", "Sex", 20, 4, [] { return Char(T2().Sex); }, "Insured Sex", nullptr},
      {&kT2Insured, 1, 5, "Birth Place", "Place of birth", 20, 5, [] { return T2().PlaceOfBirth.substr(0, 2); },
       "Place of Birth", nullptr},
      {&kT2Insured, 1, 6, "Residence", "Residence", 20, 6, [] { return T2().PlaceOfResidence.substr(0, 2); },
       "Place of Residence", nullptr},
      {&kT2Insured, 1, 7, "Social Security", "Social Security", 20, 7,
       [] { return T2().SocialSecurityNumber.substr(0, 9); }, "Social Security Number (U.S.)", nullptr},
      {&kT2Insured, 1, 8, "Ceding Co Control", "Ceding company control", 20, 8,
       [] { return T2().CedingCompanyControl; }, "Control Number", nullptr},
      {&kT2Insured, 1, 9, "Status Code and SubCode", "Status Code and Status SubCode", 20, 9,
       [] { return Picture("##", T2().StatusFlags[0]) + " / " + Picture("##", T2().StatusFlags[1]); },
       "Status Code", T2HasStatus},
      {&kT2Other, 1, 1, "Canadian Indicator ", nullptr, 32, 1, [] { return Char(T2().CanadianIndicator); }, nullptr,
       nullptr},
      {&kT2Other, 1, 2, "Production Bonus Eligibility", nullptr, 32, 2,
       [] { return Char(T2().ProductionBonusEligibility); }, nullptr, nullptr},
      {&kT2Other, 1, 3, "Age Basis", nullptr, 32, 3, [] { return Char(T2().AgeBasis); }, nullptr, nullptr},
      {&kT2Other, 1, 4, "Preferred Code", nullptr, 32, 4, [] { return Char(T2().UnderwritingClass); }, nullptr,
       nullptr},
      {&kT2Other, 1, 5, "Smoker Habit", nullptr, 32, 5, [] { return Char(T2().SmokerHabit); }, nullptr, nullptr},
      {&kT2Other, 1, 6, "Medical/Non Medical", nullptr, 32, 6, [] { return Char(T2().MedicalNonMed); }, nullptr,
       nullptr},
      {&kT2Other, 1, 7, "Issue Type", nullptr, 32, 7, [] { return T2().IssueType.substr(0, 2); }, nullptr, nullptr},
      {&kT2Other, 1, 8, "Auto/Facultative/Obligatory", "Automatic or Faculatative or Fac-Obligatory", 32, 8,
       [] { return Char(T2().AutoFacOblig); }, nullptr, nullptr},
      {&kT2Name, 1, 1, "Last", nullptr, 20, 1, [] { return T2().Name.LastName; }, nullptr, nullptr},
      {&kT2Name, 1, 2, "First", nullptr, 20, 2, [] { return T2().Name.FirstName; }, nullptr, nullptr},
      {&kT2Name, 1, 3, "Middle", nullptr, 20, 3, [] { return T2().Name.MiddleName; }, nullptr, nullptr},
      {&kT2Name, 1, 4, "Descriptor", nullptr, 20, 4, [] { return T2().Name.NameSuffix; }, nullptr, nullptr},
      {&kT2Filler, 1, 1, "Reinsurance Filler", nullptr, 20, 1, [] { return T2().ReinsuranceFiller; }, nullptr,
       nullptr},
      {&kT2Filler, 1, 2, "Life Index Number", nullptr, 20, 2, [] { return T2().LifeIndexNumber; }, nullptr, nullptr},
      {&kT2Filler, 1, 3, "Alias ID", nullptr, 20, 3, [] { return T2().AliasID; }, nullptr, nullptr},
  };
  // The kind passed to Tag is the text form of a transaction statement, so the first box shows
  // "(SOA)" for such a file and "(vtx)" for any other kind.
  BuildScreen("T2", boxes, fields, Tag(kSOATextTransaction));
}

// The boxes of this screen fit edge to edge, so a change of one size has to be matched in its
// neighbours. This box ends in row 7 and the ages and substandard boxes start in row 8; those end
// in row 14, as the disability box does, and the plan, amounts and date boxes start together in
// row 15.
const tBoxDefinition kT3Coverage{2, 2, 37, 6, "T3 "};
const tBoxDefinition kT3Plan{2, 15, 28, 9, "T3 Plan"};
const tBoxDefinition kT3Ages{2, 8, 14, 7, "T3 Ages"};
const tBoxDefinition kT3Date{56, 15, 25, 9, "T3 Date"};
const tBoxDefinition kT3Amounts{31, 15, 24, 9, "T3 Amounts"};
// The cash flows take rows 2 to 12 (nine rows of fields fit in eleven), so
// that the disability box below them starts on a row of its own: twelve rows
// would run the cash flows' border through the disability fields.
const tBoxDefinition kT3CashFlows{40, 2, 41, 11, "T3 Cash Flows"};
const tBoxDefinition kT3Disability{40, 13, 41, 2, "T3 Disability"};
// Fills the gap between the ages, which end in column 15, and the cash flows, which start in
// column 40: 16 plus 24 columns ends at 39.
const tBoxDefinition kT3Substandard{16, 8, 24, 7, "T3 Substandard"};

// Shows a period when the beginning date is set and a single date otherwise; zero and negative
// beginnings both count as not set. The period reads as the two dates with a dash between them and
// the number of days in brackets.
std::string PaidToText() {
  const int32_t from = T3().BeginningReinsurancePaidToDate;
  const int32_t to = T3().ReinsurancePaidToDate;
  // The dates of the period are written with an empty separator, so the only dash in the text is
  // the one between them.
  if (from > 0)
    return TwoDigitDay(DateToTextSep(from, 2, "")) + "-" + TwoDigitDay(DateToTextSep(to, 2, "")) + "(" +
           std::to_string(DaysBetween(to, from)) + ")";
  return Date2(to);
}

// Gives three characters in every case, type, blank and subtype, with a blank for a missing one:
// "AB" becomes "A B", "A" becomes "A" and two blanks. The size tests allow an empty or one-letter
// type.
std::string InsuranceTypeText() {
  const std::string& t = T3().InsuranceType;
  return std::string(1, t.size() > 0 ? t[0] : ' ') + " " + std::string(1, t.size() > 1 ? t[1] : ' ');
}

// The text "###" marks that the digits are to be shown instead. The comparison is exact, so any
// other text, an empty one included, is shown as it stands.
std::string EliminationText() {
  const tDisabilityRecord& d = T3().Disability;
  return d.EliminationText == "###" ? d.EliminationDigits : d.EliminationText;
}

// The condition of the whole disability box. Its fields carry no condition of their own, because
// BuildScreen drops them together with the box.
bool T3HasDisability() { return Disability.HasDisability(T3().Disability); }

// Both masks are ten characters wide, so the columns of the cash flows line up whichever is used.
// The premiums, the policy fee and the allowances take this one; the cash value, loan,
// administrative fee, dividend and chargeback take the other.
const char* const kCashPicture = "BBB,BB-.BB";
const char* const kCentsPicture = "BBB,BBB.BB";

// Shows one coverage of a transaction statement, the record kind that sets CoverageShownTX. The
// values come from T3 alone; T1 and T2 are not consulted.
void T3Screen() {
  static const std::vector<tScreenBox> boxes = {
      {&kT3Coverage, true, nullptr},    {&kT3Plan, false, nullptr},          {&kT3Ages, false, nullptr},
      {&kT3Date, false, nullptr},       {&kT3Amounts, false, nullptr},       {&kT3CashFlows, false, nullptr},
      {&kT3Disability, false, T3HasDisability}, {&kT3Substandard, false, nullptr}};
  // Face amounts and the amount at risk are formatted as whole units, premiums, fees, allowances
  // and flat extras from cents. The three allowances have no captions of their own: they stand in
  // rows 2 to 4 beside the standard, substandard and flat extra premiums they belong to. The
  // effective date has its top bit masked off before it is formatted, so 0x80000005 is treated as
  // date 5. "REVERSAL" appears when the reinsured face amount is below zero; zero does not count.
  static const std::vector<tScreenField> fields = {
      {&kT3Coverage, 1, 1, "Ins Seq", "Insured Sequence", 10, 1, [] { return Number(T3().InsuredSequenceNumber); },
       nullptr, nullptr},
      {&kT3Coverage, 1, 2, "CovSeq", "Coverage Sequence", 10, 2, [] { return Number(T3().CoverageSequenceNumber); },
       nullptr, nullptr},
      {&kT3Coverage, 1, 3, "Cov Risk", "Coverage Risk", 10, 3, [] { return Number(T3().CoverageRiskType); }, nullptr,
       nullptr},
      {&kT3Coverage, 1, 4, "Insurance Type", nullptr, 10, 4, InsuranceTypeText, nullptr, nullptr},
      {&kT3Coverage, 13, 1, "Trans", nullptr, 22, 1, [] { return T3().TransactionCode.substr(0, 2); }, nullptr,
       nullptr},
      {&kT3Coverage, 13, 2, "Yrt/Co", "YRT/Coinsurance", 22, 2, [] { return Char(T3().ReinsuranceMethod); }, nullptr,
       nullptr},
      {&kT3Coverage, 13, 3, "Retention", nullptr, 22, 3, [] { return Char(T3().RetentionIndicator); }, nullptr,
       nullptr},
      {&kT3Coverage, 13, 4, "TreatyKey", "Key to the TY File", 22, 4, [] { return T3().TreatyKey; }, nullptr, nullptr},
      {&kT3Coverage, 26, 1, "UL", nullptr, 34, 1, [] { return Char(T3().ULDBOption); }, nullptr, nullptr},
      {&kT3Coverage, 26, 2, "Smoke", nullptr, 34, 2, [] { return Char(T3().SmokerRateIndicator); }, nullptr, nullptr},

      {&kT3Plan, 1, 1, "Policy", nullptr, 11, 1, [] { return T3().PolicyNumber; }, nullptr, nullptr},
      {&kT3Plan, 1, 2, "Plan", "Plan Code", 11, 2, [] { return T3().PlanCode; }, nullptr, nullptr},
      {&kT3Plan, 1, 3, "Coverage ID", "Client Coverage ID", 11, 3, [] { return T3().ClientCoverageID; }, nullptr,
       nullptr},
      {&kT3Plan, 1, 4, "Prev 1", "Previous Policy Number 1", 11, 4, [] { return T3().PreviousPolicyNumber; }, nullptr,
       nullptr},
      {&kT3Plan, 1, 5, "Prev 2", "Previous Policy Number 2", 0, 0, nullptr, nullptr, nullptr},
      {&kT3Plan, 1, 6, "Prev 3", "Previous Policy Number 3", 0, 0, nullptr, nullptr, nullptr},
      {&kT3Plan, 1, 7, "Reins Seq", nullptr, 11, 7, [] { return Picture("BB", T3().ReinsuranceSequence); }, nullptr,
       nullptr},

      {&kT3Ages, 1, 1, "Issue", nullptr, 10, 1, [] { return Number(T3().IssueAge); }, nullptr, nullptr},
      {&kT3Ages, 1, 2, "Joint", nullptr, 10, 2, [] { return Number(T3().JointIssueAge); }, nullptr, nullptr},
      {&kT3Ages, 1, 3, "Attnd", "Attained Age", 10, 3, [] { return Number(T3().AttainedAge); }, nullptr, nullptr},
      {&kT3Ages, 1, 4, "Mt/Ex", "Maturity/Expiry Age", 10, 4, [] { return Number(T3().MaturityExpiryAge); }, nullptr,
       nullptr},

      {&kT3Date, 1, 1, "Process", nullptr, 11, 1, [] { return Date2(T3().TransactionProcessDate); }, nullptr, nullptr},
      {&kT3Date, 1, 2, "Effective", nullptr, 11, 2,
       [] { return Date2(static_cast<int32_t>(static_cast<uint32_t>(T3().TransactionEffectiveDate) & 0x7FFFFFFFu)); },
       nullptr, nullptr},
      {&kT3Date, 1, 3, "Policy", nullptr, 11, 3, [] { return Date2(T3().PolicyDate); }, nullptr, nullptr},
      {&kT3Date, 1, 4, "Reins PTD", "Reinsurance Paid-To Date", 11, 4, PaidToText, nullptr, nullptr},
      {&kT3Date, 1, 5, "Original", nullptr, 11, 5, [] { return Date2(T3().OriginalPolicyDate); }, nullptr, nullptr},

      {&kT3Amounts, 1, 1, "Direct", nullptr, 10, 1, [] { return Picture("BB,BBB,BBB", T3().DirectFaceAmount); },
       nullptr, nullptr},
      {&kT3Amounts, 1, 2, "Ceded", nullptr, 10, 2, [] { return Picture("BB,BBB,BBB", T3().ReinsuredFaceAmount); },
       nullptr, nullptr},
      {&kT3Amounts, 1, 3, "Ced NAR", nullptr, 10, 3, [] { return Picture("BB,BBB,BBB", T3().ReinsuredAmountAtRisk); },
       nullptr, nullptr},
      {&kT3Amounts, 1, 4, "CV", nullptr, 10, 4, [] { return Cents(kCentsPicture, T3().LifeCashValue); }, nullptr,
       nullptr},
      {&kT3Amounts, 1, 5, "Loan", nullptr, 10, 5, [] { return Cents(kCentsPicture, T3().PolicyLoanInterest); },
       nullptr, nullptr},
      {&kT3Amounts, 0, 0, nullptr, nullptr, 6, 6,
       [] { return std::string(T3().ReinsuredFaceAmount < 0 ? "REVERSAL" : ""); }, nullptr, nullptr},

      {&kT3CashFlows, 1, 1, "Annual Total", nullptr, 16, 1,
       [] { return Cents(kCashPicture, T3().AnnualTotalGrossPremium); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 2, "Standard", nullptr, 16, 2,
       [] { return Cents(kCashPicture, T3().ModalGrossStandardPremium); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 3, "SubStandard", nullptr, 16, 3,
       [] { return Cents(kCashPicture, T3().ModalGrossSubstandardPremium); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 4, "Flat Extra", nullptr, 16, 4,
       [] { return Cents(kCashPicture, T3().ModalGrossFlatExtraPremium); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 5, "Policy Fee", nullptr, 16, 5, [] { return Cents(kCashPicture, T3().ReinsurancePolicyFee); },
       nullptr, nullptr},
      {&kT3CashFlows, 1, 6, "Administrative", nullptr, 16, 6,
       [] { return Cents(kCentsPicture, T3().AdministrativeFee); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 7, "Dividend", nullptr, 16, 7, [] { return Cents(kCentsPicture, T3().LifeDividends); },
       nullptr, nullptr},
      {&kT3CashFlows, 1, 8, "Chargeback", nullptr, 16, 8,
       [] { return Cents(kCentsPicture, T3().LifeLapseChargeBack); }, nullptr, nullptr},
      {&kT3CashFlows, 1, 9, "Recapture Fee", nullptr, 0, 0, nullptr, nullptr, nullptr},
      {&kT3CashFlows, 24, 1, "Allowance", nullptr, 0, 0, nullptr, nullptr, nullptr},
      {&kT3CashFlows, 0, 0, nullptr, nullptr, 27, 2, [] { return Cents(kCashPicture, T3().ModalStandardAllowance); },
       nullptr, nullptr},
      {&kT3CashFlows, 0, 0, nullptr, nullptr, 27, 3,
       [] { return Cents(kCashPicture, T3().ModalSubstandardAllowance); }, nullptr, nullptr},
      {&kT3CashFlows, 0, 0, nullptr, nullptr, 27, 4, [] { return Cents(kCashPicture, T3().ModalFlatExtraAllowance); },
       nullptr, nullptr},
      {&kT3CashFlows, 24, 6, "Duration", nullptr, 30, 6, [] { return Picture("BB", T3().ReinsuranceDuration); },
       nullptr, nullptr},
      {&kT3CashFlows, 24, 7, "Reentry", nullptr, 30, 7, [] { return Picture("BB", T3().Reentry); }, nullptr, nullptr},
      {&kT3CashFlows, 24, 8, "Type", nullptr, 31, 8, [] { return Char(T3().ReinsurancePremiumType); }, nullptr,
       nullptr},
      {&kT3CashFlows, 24, 9, "Mode", nullptr, 31, 9, [] { return Char(T3().ReinsurancePremiumMode); }, nullptr,
       nullptr},

      {&kT3Disability, 1, 1, "Occ", nullptr, 5, 1, [] { return T3().Disability.OccupationClass; }, nullptr, nullptr},
      {&kT3Disability, 8, 1, "Benefit", nullptr, 15, 1, [] { return T3().Disability.BenefitText1; }, nullptr, nullptr},
      {&kT3Disability, 0, 0, nullptr, nullptr, 20, 1, [] { return T3().Disability.BenefitText2; }, nullptr, nullptr},
      {&kT3Disability, 24, 1, "Elim", nullptr, 30, 1, EliminationText, nullptr, nullptr},

      {&kT3Substandard, 1, 1, "Table Rating", nullptr, 14, 1, [] { return Number(T3().TableRating); }, nullptr,
       nullptr},
      {&kT3Substandard, 1, 2, "FE 1", nullptr, 6, 2, [] { return Cents("B-B.BB", T3().FlatExtra1); }, nullptr,
       nullptr},
      {&kT3Substandard, 13, 2, "for", nullptr, 17, 2, [] { return Picture("BB", T3().FlatExtra1Years); }, nullptr,
       nullptr},
      {&kT3Substandard, 20, 2, "yrs", nullptr, 0, 0, nullptr, nullptr, nullptr},
      {&kT3Substandard, 1, 3, "FE 2", nullptr, 6, 3, [] { return Cents("B-B.BB", T3().FlatExtra2); }, nullptr,
       nullptr},
      {&kT3Substandard, 13, 3, "for", nullptr, 17, 3, [] { return Picture("BB", T3().FlatExtra2Years); }, nullptr,
       nullptr},
      {&kT3Substandard, 20, 3, "yrs", nullptr, 0, 0, nullptr, nullptr, nullptr},
  };
  BuildScreen("T3", boxes, fields, Tag(kSOATextTransaction));
}

// The trailer box ends in row 13 and the totals start in row 14, so the trailer cannot grow
// without moving the totals.
const tBoxDefinition kT9Trailer{3, 2, 38, 12, "T9 Trailer"};
const tBoxDefinition kT9Filler{43, 3, 36, 10, "T9 Filler"};
const tBoxDefinition kT9Totals{15, 14, 50, 10, "T9 Totals"};

// The first box repeats the header values and reads them from T1, not from the trailer record;
// only the filler and the totals come from T9. The header of the same file must therefore still be
// held when the trailer is shown.
void T9Screen() {
  static const std::vector<tScreenBox> boxes = {
      {&kT9Trailer, false, nullptr}, {&kT9Filler, false, nullptr}, {&kT9Totals, false, nullptr}};
  // Has to be static: the lambdas below have no captures, and can name a local only if it has
  // static storage.
  static const char* const kTotal = "BBB,BBB,BBB.BB";
  // The totals go to Picture undivided, unlike the amounts of the T3 screen. Sending them through
  // Cents would show a hundredth of their value.
  static const std::vector<tScreenField> fields = {
      {&kT9Trailer, 1, 1, "Run Date", nullptr, 21, 1, [] { return Date4(T1().RunDate); }, kRunDateHint, nullptr},
      {&kT9Trailer, 1, 2, "Reins FEIN", nullptr, 21, 2, [] { return T1().ReinsFEIN; }, kReinsFEINHint, nullptr},
      {&kT9Trailer, 1, 3, "Company FEIN", nullptr, 21, 3, [] { return T1().CompanyFEIN; }, kCompanyFEINHint, nullptr},
      {&kT9Trailer, 1, 4, "Treaty Code", nullptr, 21, 4, [] { return T1().TreatyCode; }, "Treaty Code", nullptr},
      {&kT9Trailer, 1, 5, "Beginning Date", nullptr, 21, 5, [] { return Date4(T1().BeginningDate); },
       "Beginning Date for transaction period", nullptr},
      {&kT9Trailer, 1, 6, "Ending Date", nullptr, 21, 6, [] { return Date4(T1().EndingDate); },
       "Ending Date for transaction period", nullptr},
      {&kT9Trailer, 1, 7, "Currency Identifier", nullptr, 21, 7, [] { return T1().CurrencyIdentifier; },
       "Currency Identifier", nullptr},
      {&kT9Trailer, 1, 8, "Currency Scale", nullptr, 21, 8, [] { return Char(T1().CurrencyScale); }, "Currency Scale",
       nullptr},
      {&kT9Filler, 1, 3, "Reinsurance Filler", nullptr, 21, 1, [] { return T9().ReinsuranceFiller; }, nullptr,
       nullptr},
      {&kT9Totals, 1, 1, "Record Count", nullptr, 29, 1, [] { return Picture("BBB,BBB,BBB", T9().RecordCount); },
       nullptr, nullptr},
      {&kT9Totals, 1, 2, "Final Reins Prem Total", nullptr, 29, 2,
       [] { return Picture(kTotal, T9().FinalReinsPremTotal); }, nullptr, nullptr},
      {&kT9Totals, 1, 3, "Other Tot Amts 1", nullptr, 29, 3, [] { return Picture(kTotal, T9().OtherTotAmts1); },
       nullptr, nullptr},
      {&kT9Totals, 1, 4, "Other Tot Amts 2", nullptr, 29, 4, [] { return Picture(kTotal, T9().OtherTotAmts2); },
       nullptr, nullptr},
      {&kT9Totals, 1, 5, "Other Tot Amts 3", nullptr, 29, 5, [] { return Picture(kTotal, T9().OtherTotAmts3); },
       nullptr, nullptr},
      {&kT9Totals, 1, 6, "Final Reins Total Amt Due", nullptr, 29, 6,
       [] { return Picture(kTotal, T9().FinalReinsTotalAmtDue); }, nullptr, nullptr},
  };
  BuildScreen("T9", boxes, fields, "");
}

// ---- Valuation records -------------------------------------------------------------
const tSOAV1Fields& V1() { return SOAVL.V1->Data; }
// The same arrangement as for the transaction records: each call follows the SOAVL pointer to the
// data read last, so the screens need no record passed to them.
const tSOAV2Fields& V2() { return SOAVL.V2->Data; }
const tSOAV3Fields& V3() { return SOAVL.V3->Data; }
const tSOAV9Fields& V9() { return SOAVL.V9->Data; }

// An unknown letter gives an empty text instead of a default word, so that each caller can choose
// its own fallback: V1Screen shows the bare letter, V9Screen puts it in "Unknown (...)".
std::string RunTypeText(char c) {
  if (c == 'S') return "Statutory";
  if (c == 'T') return "Tax";
  return std::string();
}

// The eighteen field rows are held by a height of 21, which runs from row 2 to row 22. A further
// row of fields has to be weighed against that height.
const tBoxDefinition kV1Header{3, 2, 38, 21, "V1 Header"};
const tBoxDefinition kV1Filler{43, 6, 36, 10, "V1 Filler"};

void V1Screen() {
  static const std::vector<tScreenBox> boxes = {{&kV1Header, false, nullptr}, {&kV1Filler, false, nullptr}};
  static const std::vector<tScreenField> fields = {
      {&kV1Header, 1, 1, "Run Type", nullptr, 24, 1,
       [] {
         // 'S' shows as "Statutory"; a letter RunTypeText does not know, say 'Q', shows as "Q", so
         // an odd value stays visible instead of leaving the field blank.
         const std::string t = RunTypeText(V1().RunType);
         return t.empty() ? Char(V1().RunType) : t;
       },
       "Reserves are Statutory or Tax", nullptr},
      {&kV1Header, 1, 2, "Run Date", nullptr, 24, 2, [] { return Date4(V1().RunDate); }, kRunDateHint, nullptr},
      {&kV1Header, 1, 3, "Reins FEIN", nullptr, 24, 3, [] { return V1().ReinsurerFEIN; }, kReinsFEINHint, nullptr},
      {&kV1Header, 1, 4, "Company FEIN", nullptr, 24, 4, [] { return V1().CompanyFEIN; }, kCompanyFEINHint, nullptr},
      {&kV1Header, 1, 5, "Treaty Code", nullptr, 24, 5, [] { return V1().TreatyCode; }, "Treaty Code", nullptr},
      {&kV1Header, 1, 6, "Valuation Date", nullptr, 24, 6, [] { return Date4(V1().ValuationDate); }, "Valuation Date",
       nullptr},
      {&kV1Header, 1, 7, "Currency Identifier", nullptr, 24, 7, [] { return V1().CurrencyIdentifier; },
       "Currency Identifier", nullptr},
      {&kV1Header, 1, 8, "Currency Scale", nullptr, 24, 8, [] { return Char(V1().CurrencyScale); }, "Currency Scale",
       nullptr},
      {&kV1Header, 1, 9, "Ceding Company Code", nullptr, 24, 9, [] { return V1().CedingCompanyCode; },
       "Ceding company Code", nullptr},
      {&kV1Header, 1, 10, "Reinsurer Code", nullptr, 24, 10, [] { return V1().ReinsurerCode; }, "Reinsurer Code",
       nullptr},
      {&kV1Header, 1, 11, "SOAVLVersion", nullptr, 24, 11, [] { return Number(V1().FormatVersion); },
       "SOA File Version", nullptr},
      {&kV1Header, 1, 12, "VL01Version", nullptr, 24, 12, [] { return V1().VL01Version; }, "VL01 Version", nullptr},
      {&kV1Header, 1, 13, "VL02Version", nullptr, 24, 13, [] { return V1().VL02Version; }, "VL02 Version", nullptr},
      {&kV1Header, 1, 14, "User", nullptr, 24, 14, [] { return V1().UserID; }, "User ID", nullptr},
      {&kV1Header, 1, 15, "ProcessingOffice", nullptr, 24, 15, [] { return V1().ProcessingOffice; },
       "Processing Office", nullptr},
      {&kV1Header, 1, 16, "ProcessingRegion", nullptr, 24, 16, [] { return V1().Region; }, "Region", nullptr},
      {&kV1Header, 1, 17, "ProcessingType", nullptr, 24, 17,
       [] { return Char(BusinessTypeLetter(V1().ProcessingType)); }, "A=Assumed; R=Retro; D=Direct", nullptr},
      {&kV1Header, 1, 18, "CFKey", nullptr, 24, 18, [] { return V1().CFKey; }, "Key to CF File", nullptr},
      {&kV1Filler, 1, 1, "Reinsurance Filler", nullptr, 21, 1, [] { return V1().Filler; }, nullptr, nullptr},
  };
  BuildScreen("V1", boxes, fields, "");
}

// The insured box ends in row 13 and the name box below it starts in row 15; the name box ends in
// column 44 and the filler box starts in column 46.
const tBoxDefinition kV2Insured{2, 3, 39, 11, "V2 "};
const tBoxDefinition kV2Other{42, 3, 39, 12, "V2 Other"};
const tBoxDefinition kV2Name{2, 15, 43, 8, "V2 Name"};
const tBoxDefinition kV2Filler{46, 16, 35, 6, "V2 Filler"};

// The valuation counterpart of T2Screen. The policy number is shown as it is held, without the
// split that T2PolicyText makes for old files, and no row depends on the format version.
void V2Screen() {
  static const std::vector<tScreenBox> boxes = {{&kV2Insured, true, nullptr},
                                                {&kV2Other, false, nullptr},
                                                {&kV2Name, false, nullptr},
                                                {&kV2Filler, false, nullptr}};
  // In the second box the codes of rows 1 to 5 start in column 34, the date and the longer keys of
  // rows 6 to 10 in column 24, which gives them ten more columns before the border.
  static const std::vector<tScreenField> fields = {
      {&kV2Insured, 1, 1, "Policy Number", "Policy Number", 22, 1, [] { return V2().PolicyNumber; }, nullptr, nullptr},
      {&kV2Insured, 1, 2, "Insured Sequence", "Insurance Sequence", 22, 2, [] { return Number(V2().InsuredSequence); },
       nullptr, nullptr},
      {&kV2Insured, 1, 3, "Joint Indicator", "Joint Indicator", 22, 3, [] { return Char(V2().JointIndicator); },
       nullptr, nullptr},
      {&kV2Insured, 1, 4, "Date of Birth", "birthdate", 22, 4, [] { return Date4(V2().BirthDate); }, nullptr,
       nullptr},
      {&kV2Insured, 1, 5, "Sex", "Sex", 22, 5, [] { return Char(V2().Sex); }, nullptr, nullptr},
      {&kV2Insured, 1, 6, "Class", "Class Code", 22, 6, [] { return Char(V2().ClassCode); }, nullptr, nullptr},
      {&kV2Insured, 1, 7, "Smoker Code", "Smoker Code", 22, 7, [] { return Char(V2().SmokerCode); }, "Smoker Code",
       nullptr},
      {&kV2Insured, 1, 8, "Residence", "Residence", 22, 8, [] { return V2().PlaceOfResidence.substr(0, 2); }, nullptr,
       nullptr},
      {&kV2Other, 1, 1, "Canadian Indicator", nullptr, 34, 1, [] { return Char(V2().CanadianIndicator); }, nullptr,
       nullptr},
      {&kV2Other, 1, 2, "Age Basis", nullptr, 34, 2, [] { return Char(V2().AgeBasis); }, nullptr, nullptr},
      {&kV2Other, 1, 3, "Auto/Facultative/Obligatory", nullptr, 34, 3, [] { return Char(V2().AutoFacOblig); }, nullptr,
       nullptr},
      {&kV2Other, 1, 4, "Reinsurance Status", nullptr, 34, 4, [] { return Number(V2().ReinsuranceStatus); }, nullptr,
       nullptr},
      {&kV2Other, 1, 5, "Reinsurance Method", nullptr, 34, 5, [] { return Char(V2().ReinsuranceMethod); }, nullptr,
       nullptr},
      {&kV2Other, 1, 6, "Reinsurance PTD", nullptr, 24, 6, [] { return Date4(V2().ReinsurancePaidToDate); }, nullptr,
       nullptr},
      {&kV2Other, 1, 7, "Cession Number", nullptr, 24, 7, [] { return V2().CessionNumber; }, nullptr, nullptr},
      {&kV2Other, 1, 8, "AssumedTreaty", nullptr, 24, 8, [] { return V2().AssumedTreaty; }, nullptr, nullptr},
      {&kV2Other, 1, 9, "LifeIndexNumber", nullptr, 24, 9, [] { return V2().LifeIndexNumber; }, nullptr, nullptr},
      {&kV2Other, 1, 10, "AliasID", nullptr, 24, 10, [] { return V2().AliasID; }, nullptr, nullptr},
      {&kV2Name, 1, 1, "Last", nullptr, 15, 1, [] { return V2().Name.LastName; }, nullptr, nullptr},
      {&kV2Name, 1, 2, "First", nullptr, 15, 2, [] { return V2().Name.FirstName; }, nullptr, nullptr},
      {&kV2Name, 1, 3, "Middle", nullptr, 15, 3, [] { return V2().Name.MiddleName; }, nullptr, nullptr},
      {&kV2Name, 1, 4, "Descriptor", nullptr, 15, 4, [] { return V2().Name.NameSuffix; }, nullptr, nullptr},
      {&kV2Filler, 1, 1, "Filler", nullptr, 15, 1, [] { return V2().Filler; }, nullptr, nullptr},
  };
  BuildScreen("V2", boxes, fields, Tag(kSOATextValuation));
}

// Columns 3 to 30: the ages box starts in column 31 one row higher.
const tBoxDefinition kV3Coverage{3, 10, 28, 7, "V3 "};
// The eight boxes share the page without overlapping. The plan, premium and amount boxes fill
// columns 2 to 27, 28 to 54 and 55 to 80 from row 2; the rating box starts in row 17, just below
// the coverage box that ends in row 16. Widening one of them runs into its neighbour.
const tBoxDefinition kV3Plan{2, 2, 26, 8, "V3 Plan"};
const tBoxDefinition kV3Ages{31, 16, 15, 8, "V3 Ages"};
const tBoxDefinition kV3Amounts{55, 2, 26, 6, "V3 Amounts"};
const tBoxDefinition kV3Rating{4, 17, 26, 7, "V3 Rating"};
const tBoxDefinition kV3Premiums{28, 2, 27, 6, "V3 Annual Premiums"};
const tBoxDefinition kV3Reserves{33, 8, 47, 8, "V3 Reserves"};
const tBoxDefinition kV3Filler{47, 16, 31, 8, "V3 Filler"};

// Takes the reserve in whole units with a fraction and formats it undivided, unlike the two net
// premium rows below, which are held in cents. The mask depends on the size, alike for positive
// and negative values.
std::string Reserve(double v) {
  return FormatPictureText(v > 1000000.0 || v < -1000000.0 ? "B,BBB,BB-" : "BB,BB-.BB", v);
}

// The scale of the rating depends on the coverage risk type: above 2 it is held in tenths,
// otherwise in thousandths. A stored 1250 is therefore 125.0 for type 3 and 1.250 for type 1.
// Dividing by a floating-point number keeps the decimals.
std::string RatingText() {
  if (V3().CoverageRiskType > 2) return Picture("BBB.B", V3().TableRating / 10.0);
  return Picture("BBB.BBB", V3().TableRating / 1000.0);
}

// Overwrites the first character of the period's text with the record's own kind letter; a blank
// letter leaves the text alone. With 'M', a text "D12" would become "M12", so the length does not
// change.
std::string PeriodText(uint8_t period, char kind) {
  std::string t = PeriodByteToText(period);
  // The test for an empty text is needed because there is no first character to replace in it.
  if (kind != ' ' && !t.empty()) t[0] = kind;
  return t;
}

// Shows one coverage of a valuation file. Captions without values ("yrs") and values without
// captions (the second benefit period) are used here as on the T3 screen.
void V3Screen() {
  static const std::vector<tScreenBox> boxes = {
      {&kV3Coverage, true, nullptr}, {&kV3Plan, false, nullptr},     {&kV3Ages, false, nullptr},
      {&kV3Amounts, false, nullptr}, {&kV3Rating, false, nullptr},   {&kV3Premiums, false, nullptr},
      {&kV3Reserves, false, nullptr}, {&kV3Filler, false, nullptr}};
  // Static for the same reason as the mask of the T9 totals: the value functions below use it
  // without a capture.
  static const char* const kAmount = "B,BB-,BBB";
  static const char* const kPremium = "BBBB,BB-.BB";
  // A status code of zero reads "not set" and is not formatted as a number. The interest rate is
  // held in hundredths of a percent, so 450 is formatted as 4.50 before the percent sign is added.
  // The termination flag is shown twice, in the plan box and in the filler box, from the same
  // field.
  static const std::vector<tScreenField> fields = {
      {&kV3Coverage, 1, 1, "Ins Seq", nullptr, 10, 1, [] { return Number(V3().InsuredSequence); }, nullptr, nullptr},
      {&kV3Coverage, 1, 2, "Cov Seq", nullptr, 10, 2, [] { return Picture("##", V3().CoverageSequence); }, nullptr,
       nullptr},
      {&kV3Coverage, 1, 3, "Cov Risk", nullptr, 10, 3, [] { return Picture("##", V3().CoverageRiskType); }, nullptr,
       nullptr},
      {&kV3Coverage, 1, 4, "Method", nullptr, 10, 4, [] { return Char(V3().ReinsuranceMethod); }, nullptr, nullptr},
      {&kV3Coverage, 1, 5, "Status", nullptr, 10, 5,
       [] { return V3().StatusCode == 0 ? std::string("not set") : Picture("##", V3().StatusCode); }, nullptr,
       nullptr},
      {&kV3Coverage, 15, 1, "Smoke", nullptr, 20, 1, [] { return Char(V3().SmokerRateIndicator); }, nullptr, nullptr},
      {&kV3Coverage, 15, 2, "Duration", nullptr, 20, 2, [] { return Number(V3().ValuationDuration); }, nullptr,
       nullptr},
      {&kV3Coverage, 15, 3, "Mode", nullptr, 20, 3, [] { return Char(V3().ReinsurancePremiumMode); }, nullptr,
       nullptr},
      {&kV3Coverage, 15, 4, "Band", nullptr, 20, 4, [] { return Number(V3().RateBand); }, nullptr, nullptr},
      {&kV3Coverage, 15, 5, "Sub", nullptr, 20, 5, [] { return Picture("##", V3().StatusSubCode); }, nullptr, nullptr},

      {&kV3Plan, 1, 1, "Policy", nullptr, 9, 1, [] { return V3().PolicyNumber; }, nullptr, nullptr},
      {&kV3Plan, 1, 2, "Plan", nullptr, 9, 2, [] { return V3().PlanCode; }, nullptr, nullptr},
      {&kV3Plan, 1, 3, "Date", nullptr, 9, 3, [] { return Date4(V3().ValuationIssueDate); }, nullptr, nullptr},
      {&kV3Plan, 1, 4, "Reinsurance PTD", nullptr, 10, 4, [] { return Date4(V3().ReinsurancePaidToDate); }, nullptr,
       nullptr},
      {&kV3Plan, 18, 4, "Flag", nullptr, 22, 4, [] { return Char(V3().TerminationFlag); }, nullptr, nullptr},
      {&kV3Plan, 1, 5, "Insurance Type", nullptr, 10, 5, [] { return Char(V3().InsuranceType); }, nullptr, nullptr},
      {&kV3Plan, 12, 5, "Sub", nullptr, 16, 5, [] { return Char(V3().InsuranceSubType); }, nullptr, nullptr},
      {&kV3Plan, 1, 6, "Mat/Expiry Type", nullptr, 10, 6, [] { return Char(V3().MaturityExpiryType); }, nullptr,
       nullptr},
      {&kV3Plan, 12, 6, "Value", nullptr, 16, 6, [] { return Picture("###", V3().MaturityExpiryValue); }, nullptr,
       nullptr},

      {&kV3Ages, 1, 1, "Issue", nullptr, 10, 1, [] { return Number(V3().IssueAge); }, nullptr, nullptr},
      {&kV3Ages, 1, 2, "Joint", nullptr, 10, 2, [] { return Number(V3().JointIssueAge); }, nullptr, nullptr},
      {&kV3Ages, 1, 3, "Val", nullptr, 10, 3, [] { return Number(V3().ValuationIssueAge); }, nullptr, nullptr},

      {&kV3Amounts, 1, 1, "Direct", nullptr, 15, 1, [] { return Picture(kAmount, V3().DirectFaceAmount); }, nullptr,
       nullptr},
      {&kV3Amounts, 1, 2, "Ceded Face", nullptr, 15, 2, [] { return Picture(kAmount, V3().ReinsuredFaceAmount); },
       nullptr, nullptr},
      {&kV3Amounts, 1, 3, "Ceded Risk", nullptr, 15, 3, [] { return Picture(kAmount, V3().ReinsuredAmountAtRisk); },
       nullptr, nullptr},

      {&kV3Rating, 1, 1, "Table Rating", nullptr, 15, 1, RatingText, nullptr, nullptr},
      {&kV3Rating, 1, 2, "FE 1", nullptr, 5, 2, [] { return Cents("BBB-.BB", V3().FlatExtra1Amount); }, nullptr,
       nullptr},
      {&kV3Rating, 12, 2, "for", nullptr, 17, 2, [] { return Picture("BB", V3().FlatExtra1Years); }, nullptr, nullptr},
      {&kV3Rating, 20, 2, "yrs", nullptr, 0, 0, nullptr, nullptr, nullptr},
      {&kV3Rating, 1, 3, "FE 2", nullptr, 5, 3, [] { return Cents("BBB-.BB", V3().FlatExtra2Amount); }, nullptr,
       nullptr},
      {&kV3Rating, 12, 3, "for", nullptr, 17, 3, [] { return Picture("BB", V3().FlatExtra2Years); }, nullptr, nullptr},
      {&kV3Rating, 20, 3, "yrs", nullptr, 0, 0, nullptr, nullptr, nullptr},
      {&kV3Rating, 1, 4, "DI Occ Class", nullptr, 10, 4, [] { return V3().DIOccupationClass; }, nullptr, nullptr},
      {&kV3Rating, 12, 4, "Elimination", nullptr, 20, 4, [] { return Picture("####", V3().DisabilityNumber); },
       nullptr, nullptr},
      {&kV3Rating, 1, 5, "DI Benefit Periods", nullptr, 12, 5,
       [] { return PeriodText(V3().EliminationPeriod, V3().EliminationKindLetter); }, nullptr, nullptr},
      {&kV3Rating, 0, 0, nullptr, nullptr, 16, 5,
       [] { return PeriodText(V3().BenefitPeriod, V3().BenefitKindLetter); }, nullptr, nullptr},

      {&kV3Premiums, 1, 1, "Standard", nullptr, 14, 1, [] { return Cents(kPremium, V3().GrossStandardPremium); },
       nullptr, nullptr},
      {&kV3Premiums, 1, 2, "Substandard", nullptr, 14, 2, [] { return Cents(kPremium, V3().GrossSubstandardPremium); },
       nullptr, nullptr},
      {&kV3Premiums, 1, 3, "Flat Extra", nullptr, 14, 3, [] { return Cents(kPremium, V3().GrossFlatExtraPremium); },
       nullptr, nullptr},

      {&kV3Reserves, 1, 1, "Table", nullptr, 12, 1, [] { return V3().StandardMortalityTable; }, nullptr, nullptr},
      {&kV3Reserves, 1, 2, "Interest Rate", nullptr, 12, 2,
       [] { return Cents("BB.BB", V3().StandardInterestRate) + "%"; }, nullptr, nullptr},
      {&kV3Reserves, 1, 3, "Function", nullptr, 12, 3, [] { return V3().FunctionText; }, nullptr, nullptr},
      {&kV3Reserves, 1, 4, "Standard Method", nullptr, 12, 4, [] { return V3().StandardMethodText; }, nullptr,
       nullptr},
      {&kV3Reserves, 1, 5, "Substandard Meth", nullptr, 12, 5, [] { return V3().SubstandardMethodText; }, nullptr,
       nullptr},
      {&kV3Reserves, 23, 1, "Standard", nullptr, 36, 1, [] { return Reserve(V3().StandardReserve); }, nullptr,
       nullptr},
      {&kV3Reserves, 23, 2, "Substandard", nullptr, 36, 2, [] { return Reserve(V3().SubstandardReserve); }, nullptr,
       nullptr},
      {&kV3Reserves, 23, 3, "Deficiency", nullptr, 36, 3, [] { return Reserve(V3().DeficiencyReserve); }, nullptr,
       nullptr},
      {&kV3Reserves, 23, 4, "Net Premium", nullptr, 36, 4,
       [] {
         // Held in cents, so the limit of 1,000,000 means 10,000.00. Up to and including that
         // amount, of either sign, the decimals are shown; from 1,000,001 cents, which is
         // 10,000.01, the mask without decimals is used. Cents does the division, so the limit is
         // compared with the undivided value.
         const int64_t cents = V3().ReinsuranceValuationNetPremium;
         return Cents(cents < 1000001 && cents > -1000001 ? "BB,BB-.BB" : "B,BBB,BB-", cents);
       },
       nullptr, nullptr},
      {&kV3Reserves, 23, 5, "Deferred Net", nullptr, 36, 5,
       [] {
         // The same limit of 10,000.00 as the net premium, but on a floating-point number of
         // cents. The mask is chosen before the division by 100; comparing the divided value would
         // move the limit to 1,000,000.00.
         const double v = V3().DeferredNetPremium;
         return FormatPictureText(v > 1000000.0 || v < -1000000.0 ? "B,BBB,BB-" : "BB,BB-.BB", v / 100.0);
       },
       nullptr, nullptr},

      {&kV3Filler, 1, 1, "TerminationFlag", nullptr, 10, 1, [] { return Char(V3().TerminationFlag); }, nullptr,
       nullptr},
      {&kV3Filler, 1, 2, "CoverageID", nullptr, 10, 2, [] { return V3().CoverageID; }, nullptr, nullptr},
      {&kV3Filler, 1, 3, "TreatyKey", nullptr, 10, 3, [] { return V3().TreatyKey; }, nullptr, nullptr},
      {&kV3Filler, 1, 4, "Original Policy", nullptr, 10, 4, [] { return V3().OriginalPolicy; }, nullptr, nullptr},
      {&kV3Filler, 15, 4, "Original Date", nullptr, 20, 4, [] { return Date4(V3().OriginalPolicyDate); }, nullptr,
       nullptr},
      {&kV3Filler, 1, 5, "Years Since Underwriting", nullptr, 12, 5,
       [] { return Picture("BBB", V3().YearsSinceUnderwriting); }, nullptr, nullptr},
      {&kV3Filler, 1, 6, "ReinsurerFiller", nullptr, 10, 6, [] { return V3().Filler; }, nullptr, nullptr},
  };
  BuildScreen("V3", boxes, fields, Tag(kSOATextValuation));
}

// The trailer box takes columns 3 to 40; the filler and count boxes stand one above the other to
// its right, in rows 4 to 13 and 15 to 19.
const tBoxDefinition kV9Trailer{3, 6, 38, 12, "V9 "};
const tBoxDefinition kV9Filler{43, 4, 36, 10, "V1 Filler"};
const tBoxDefinition kV9Counts{48, 15, 30, 5, "V1 Counts"};

// Unlike T9Screen, this one takes the repeated header values from the trailer record itself. Only
// the run type is read from V1, so the header record must still be held for that row.
void V9Screen() {
  static const std::vector<tScreenBox> boxes = {
      {&kV9Trailer, true, nullptr}, {&kV9Filler, false, nullptr}, {&kV9Counts, false, nullptr}};
  static const std::vector<tScreenField> fields = {
      {&kV9Trailer, 1, 1, "Run Type", nullptr, 24, 1,
       [] {
         // The fallback names the letter it could not translate: 'Q' shows as "Unknown (Q)".
         const std::string t = RunTypeText(V1().RunType);
         return t.empty() ? "Unknown (" + Char(V1().RunType) + ")" : t;
       },
       nullptr, nullptr},
      {&kV9Trailer, 1, 2, "Run Date", nullptr, 24, 2, [] { return Date4(V9().RunDate); }, nullptr, nullptr},
      {&kV9Trailer, 1, 3, "Reins FEIN", nullptr, 24, 3, [] { return V9().ReinsurerFEIN; }, nullptr, nullptr},
      {&kV9Trailer, 1, 4, "Company FEIN", nullptr, 24, 4, [] { return V9().CompanyFEIN; }, nullptr, nullptr},
      {&kV9Trailer, 1, 5, "Treaty Code", nullptr, 24, 5, [] { return V9().TreatyCode; }, nullptr, nullptr},
      {&kV9Trailer, 1, 6, "Valuation Date", nullptr, 24, 6, [] { return Date4(V9().ValuationDate); }, nullptr,
       nullptr},
      {&kV9Trailer, 1, 7, "Currency Identifier", nullptr, 24, 7, [] { return V9().CurrencyIdentifier; }, nullptr,
       nullptr},
      {&kV9Trailer, 1, 8, "Currency Scale", nullptr, 24, 8, [] { return Char(V9().CurrencyScale); }, nullptr, nullptr},
      {&kV9Filler, 1, 3, "Reinsurer Filler", nullptr, 4, 4, [] { return V9().Filler; }, nullptr, nullptr},
      {&kV9Counts, 1, 1, "Record Count", nullptr, 17, 1, [] { return Picture("BBB,BBB,BBB", V9().RecordCount); },
       nullptr, nullptr},
  };
  BuildScreen("V9", boxes, fields, Tag(kSOATextValuation));
}

}  // namespace

// Draws the screen for a transaction record by its kind: 0 header, 1 insured, 2 coverage, 3
// trailer; any other kind draws nothing. Once a coverage has set CoverageShownTX, insured and
// trailer records are refused here too, and the flag stays set, so it must be cleared elsewhere
// before the next policy can be shown.
void AddTransactionScreen(uint8_t kind) {
  switch (kind) {
    case 0:
      T1Screen();
      break;
    case 1:
      // Returns before a page is added, so a refused record leaves no empty page behind.
      if (CoverageShownTX) return;
      T2Screen();
      CoverageShownTX = false;
      break;
    case 2:
      T3Screen();
      // From here on further coverages are still drawn, as case 2 does not test the flag; only an
      // insured or trailer record is held back.
      CoverageShownTX = true;
      break;
    case 3:
      if (CoverageShownTX) return;
      T9Screen();
      CoverageShownTX = false;
      break;
    default:
      break;
  }
}

// The valuation counterpart, with one difference: it draws insured and trailer records even when a
// coverage is on show and clears the flag afterwards. Holding such records back is left to
// ShowRecord, so a direct caller has to make that test itself.
void AddValuationScreen(uint8_t kind) {
  switch (kind) {
    case 0:
      V1Screen();
      break;
    case 1:
      V2Screen();
      CoverageShownVL = false;
      break;
    case 2:
      CoverageShownVL = true;
      V3Screen();
      break;
    case 3:
      V9Screen();
      CoverageShownVL = false;
      break;
    default:
      break;
  }
}

// Shows the record at BrowsePosition, or nothing when a coverage is already on show and the record
// read is an insured or a trailer. BrowsePosition itself is not moved; the caller can tell a
// refused record only from the file's position and the page.
void ShowRecord() {
  // The file may stand anywhere when this is called, so the position is set first. ReadNext must
  // then come before the screens, since they take the page's record number from the file and their
  // values from the records read.
  SOA.Seek(BrowsePosition);
  const uint8_t kind = SOA.ReadNext();
  const bool valuation = IsValuationFile();
  // Each file type has its own flag, so the type has to be known before the test: a coverage shown
  // from a transaction file does not hold back records of a valuation file.
  const bool coverageShown = valuation ? CoverageShownVL : CoverageShownTX;
  // Kinds 1 and 3 are where the run of coverages ends, either with the next insured or with the
  // trailer. A header or a further coverage passes the test and is drawn.
  if (coverageShown && (kind == 1 || kind == 3)) {
    // Gives the record back by moving the file one record below the current one, because reading
    // it has already moved the file on. Without this step the refused record would count as
    // consumed and the next read would go past it.
    SOA.Seek(SOA.CurrentRecord() - 1);
    return;
  }
  if (valuation)
    AddValuationScreen(kind);
  else
    AddTransactionScreen(kind);
}
