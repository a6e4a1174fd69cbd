/*
 * Writes the report of the open transaction or valuation file as blank-separated text or as
 * quoted, comma-separated cells. RunReport is the driver: OpenReport settles the layout and file
 * name, starts the output and writes the heading blocks, then the file is walked one policy group
 * at a time and the matching groups become lines, and FinishReport adds the totals and commits or
 * abandons the output. Headings, legend and cells come from the same column tables, which keeps
 * their order equal. The tables' functions read the record decoded last, so decoding has to come
 * before writing cells. The report's state is in R, and text passes through its buffer before it
 * reaches the output.
 */
#include "programs/vtre10/report.h"

#include <QPushButton>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/companyfile.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "programs/vtre10/catalogues.h"
#include "programs/vtre10/criteria.h"
#include "programs/vtre10/criteriaform.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

bool ReportRequested = false;
// When set, it is called after each progress update of RunReport with the form that shows the
// progress.
std::function<void(TfrmCriteriaForm& form)> ReportProgressShown;

namespace {

// Preference bits of the report.
constexpr uint16_t kDeleteEmptyReport = 1u << 0;
// Chooses quoted cells and the CSV extension. It is separate from the company's spreadsheet
// setting, which changes blanks in headings and the form of dates; either can be on without the
// other.
constexpr uint16_t kSpreadsheetReport = 1u << 1;
constexpr uint16_t kCombineHeaderWithData = 1u << 8;
constexpr uint16_t kDontOpenReport = 1u << 9;
constexpr uint16_t kSuppressHeadings = 1u << 11;

// Line ends are spelled out as two characters, so the report has the same line ends on each
// platform.
const char* const kEnd = "\r\n";

// ---- The report's state ------------------------------------------------------------------
struct tReport {
  // Goes through Begin, then Append from Flush, then Commit or Abandon. Assigning a new tReport to
  // R replaces this object too, so each report starts with its own output.
  std::unique_ptr<platform::tOutputFile> Output = std::make_unique<platform::tOutputFile>();
  std::string Buffer;  // written to the output in large pieces
  bool Open = false;
  bool Failed = false;
  bool Appending = false;
  // The punctuation of a cell, which is written as q + text + s. For CSV, q is a quote and s a
  // quote with a comma, so 12 becomes "12", with its comma; for text, q is empty and s one blank.
  // s0 is the separator without the closing quote, for the totals, which close their quotes
  // themselves.
  std::string q, s, s0;
  // The line accumulators, kept as what is read of them: whether a cell
  // that is not all blanks went into them (the quotes of a spreadsheet
  // report are not blanks).
  bool HeaderTrailerCells = false, InsuredCells = false, CoverageCells = false;
  // The selected columns of the four blocks (SelectedColumns).
  bool ColumnsFound = false;
  // Pointers into the static column tables. They stay valid because the tables are not resized
  // once built.
  std::vector<const struct tColumn*> Columns[4];
  // The coverage fields the selected columns and the criteria read.
  tSOAT3Class::tRefs CoverageFields{};
  // Counts the policies written, not those read; the trailer of totals and ReportPoliciesFound
  // show it.
  int64_t PoliciesFound = 0;
  double BaseFace = 0, RiderFace = 0;
  bool Combine = false;
  bool HeaderSelected = false, TrailerSelected = false;
  bool Spreadsheet = false;  // the company's "VL10 SPREADSHEET" setting
  bool Csv = false;
};
// The one report in progress. It keeps its values after FinishReport, which RunReport relies on
// when it asks whether the report was deleted, and is reset by the next OpenReport that gets a
// file name.
tReport R;
// Kept outside R so that starting another report does not clear the mark of an earlier failure.
int gExitCode = 0;

uint16_t Prefs() { return ReportDefaults.Preferences(); }
// Chooses between the T and the V records throughout; a kind that is neither of these two is
// handled as a valuation file.
bool Transaction() { return SOA.Kind == kSOABinaryTransaction || SOA.Kind == kSOATextTransaction; }

void Flush() {
  if (R.Buffer.empty() || R.Failed) {
    R.Buffer.clear();
    return;
  }
  const platform::tIoResult r = R.Output->Append(R.Buffer.data(), R.Buffer.size());
  R.Buffer.clear();
  if (!r.Ok()) {
    R.Failed = true;
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "The report " + R.Output->FinalPath() + " could not be written: " + r.Text());
  }
}

void Put(const std::string& text) {
  R.Buffer += text;
  // Text is passed on once 1,048,576 bytes are collected. The remainder stays in the buffer until
  // the next Flush, so the output is incomplete until FinishReport has flushed.
  if (R.Buffer.size() >= (1u << 20)) Flush();
}
void EndLine() { Put(kEnd); }

bool Selected(int option) { return LayoutOption(ReportLayout, option); }

// ---- Cells ------------------------------------------------------------------------------------
std::string Clean(std::string text) {
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

// With the company's spreadsheet setting, blanks in the heading become underscores: "- RunDate -"
// is written as "-_RunDate_-". The width stays the same, so a text report's columns still line up.
void WriteHeadingCell(bool selected, std::string heading) {
  if (!selected) return;
  if (R.Spreadsheet)
    for (char& c : heading)
      if (c == ' ') c = '_';
  Put(R.q + heading + R.s);
}

// A cell straight into the output buffer (a NUL of its text as a blank);
// the line's accumulator notes a cell that is not all blanks.
void WriteDataCell(std::string_view text, bool& accumulator) {
  // A quoted cell needs no padding, so blanks and NULs are trimmed at both ends: "AB   " is
  // written as "AB" and a cell of blanks as an empty pair of quotes. A text report keeps the
  // padding, since its columns line up by width.
  if (R.Csv) {
    // The length is given because a view made from the literal alone would end at the NUL and trim
    // blanks only.
    static constexpr std::string_view kBlanks(" \0", 2);
    const size_t b = text.find_first_not_of(kBlanks);
    text = b == std::string_view::npos ? std::string_view() : text.substr(b, text.find_last_not_of(kBlanks) - b + 1);
  }
  const size_t start = R.Buffer.size();
  R.Buffer += R.q;
  R.Buffer += text;
  R.Buffer += R.s;
  // Starts at this cell, so the text already in the buffer is not scanned again.
  std::replace(R.Buffer.begin() + static_cast<std::ptrdiff_t>(start), R.Buffer.end(), '\0', ' ');
  // Has to come before the flush below, which empties the buffer and would leave start pointing at
  // nothing. In a text report a cell of blanks leaves the accumulator as it was; once true, it
  // stays true until the caller clears it.
  accumulator = accumulator || R.Buffer.find_first_not_of(' ', start) != std::string::npos;
  if (R.Buffer.size() >= (1u << 20)) Flush();
}

std::string Pic(const char* mask, double value) { return FormatPictureText(mask, value); }
std::string Num(int64_t v) { return std::to_string(v); }
std::string Chr(char c) { return std::string(1, c == '\0' ? ' ' : c); }
// NULs are turned into blanks before the padding, so the cell holds printable text over its whole
// width.
std::string Txt(const std::string& t, int n) { return PadRight(Clean(t), n); }

// A star, 50 blanks and a star: 52 characters, the width of the title lines.
void WriteBoxBlankLine() { Put(R.q + "*" + std::string(50, ' ') + "*" + R.q + kEnd); }
void WriteBoxTitleLine(const std::string& title) { Put(R.q + BoxTitleText(title) + R.q + kEnd); }
void WriteBoxItemLine(bool selected, const std::string& text) {
  if (!selected) return;
  // "* ", the text, the filler and the closing star add up to 52: a text of 12 gets 37 blanks, for
  // 2 + 12 + 37 + 1. From 49 characters on, one blank remains and the star moves to the right.
  const int fill = std::max(1, 49 - static_cast<int>(text.size()));
  Put(R.q + "* " + text + std::string(fill, ' ') + "*" + R.q + kEnd);
}

// Looks at the options first to first + count - 1: a block with first 91 and count 3 asks for 91,
// 92 and 93.
bool AnyFieldSelected(int first, int count) {
  for (int i = first; i < first + count; ++i)
    if (Selected(i)) return true;
  return false;
}

// ---- Criteria echo -------------------------------------------------------------------------------
std::string Blanks(int n) { return std::string(std::max(0, n), ' '); }

// Echoes one face amount criterion. Mode 0 is "at least", 1 is "less than" and other values are
// "equal". The operator and the filler together take 28 characters, 3 + 25 or 2 + 26, so the
// closing star does not depend on the mode.
void WriteFaceLine(const char* label, uint8_t mode, int32_t amount) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%10d", amount);
  std::string line = R.q + label;
  if (mode == 0)
    line += std::string(">= ") + digits + Blanks(25);
  else
    line += std::string(mode == 1 ? "< " : "= ") + digits + Blanks(26);
  Put(line + "*" + R.q + kEnd);
}

// Lists the selected transaction codes, with a '~' before each when the criterion's flag is 2 or
// more. The variable c follows the column: it starts at 11 and grows by 3 a code, so the eighth
// code brings it to 35 and a ninth begins a new line. Twenty selected codes take three lines of 8,
// 8 and 4.
void WriteCodeListLines() {
  const char marker = Criteria.Flags[kTransactionCodes] < 2 ? ' ' : '~';
  std::string line = R.q + "* TrxCodes";
  int c = 11;
  for (const tValueNode& v : Criteria.TransactionList) {
    if (!v.Selected) continue;
    if (c > 34) {
      Put(line + Blanks(std::max(1, 38 - c)) + "*" + R.q + kEnd);
      line = R.q + "*           ";
      c = 11;
    }
    line += marker;
    // Two blanks are added before the cut, so a code of one character still fills its two places:
    // "A" gives "A ".
    line += (v.Value + "  ").substr(0, 2);
    c += 3;
  }
  Put(line + Blanks(std::max(1, 38 - c)) + "*" + R.q + kEnd);
}

// Writes a list over as many lines as it needs: the first carries the label, the others are
// indented by the label's length. The label has to be shorter than 36 characters, as the rest of
// that width is what a piece may take: 31 for "Plans".
void WriteWrappedListLines(const std::string& label, std::string text) {
  const int n = 36 - static_cast<int>(label.size());
  auto cut = [n](const std::string& t) {
    std::string piece = CutAtLastBlank(t, n);
    // A run without blanks is cut at the width, so the loop always moves on.
    if (piece.empty() && !TrimBlanks(t).empty()) piece = t.substr(0, static_cast<size_t>(n));
    return piece;
  };
  std::string piece = cut(text);
  Put(R.q + "* " + label + ": " + PadRight(piece, 37) + "*" + R.q + kEnd);
  auto rtrimmed = [](const std::string& t) {
    size_t e = t.size();
    while (e > 0 && t[e - 1] == ' ') --e;
    return e;
  };
  // Trailing blanks do not count, so the padding behind the last entry does not cause an extra
  // empty line. Each round removes the piece just written; since a text that is not blank gives a
  // piece of at least one character, the loop comes to an end.
  while (rtrimmed(text) > piece.size()) {
    text.erase(0, piece.size());
    size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    // The blanks at the break are dropped before the next cut, so they do not use up the width of
    // the following line.
    text.erase(0, b);
    piece = cut(text);
    size_t lead = 0;
    while (lead < piece.size() && piece[lead] == ' ') ++lead;
    Put(R.q + "* " + PadRight(Blanks(static_cast<int>(label.size())) + "  " + piece.substr(lead), 37) + "*" + R.q +
        kEnd);
  }
}

void WritePlanListLines() {
  // As with the transaction codes, one marker stands for the whole list and is repeated before
  // each entry.
  const char marker = Criteria.Flags[kPlanCodes] > 1 ? '~' : ' ';
  std::string text;
  for (const tValueNode& v : Criteria.PlanList) {
    if (!v.Selected) continue;
    text += marker;
    // Marker and padded code make 12 characters, so plan codes stand in even columns: "UL100"
    // becomes the marker, the code and six blanks. Those blanks are also where
    // WriteWrappedListLines can break the line.
    text += PadRight(v.Value, 11);
  }
  WriteWrappedListLines("Plans", text);
}

void WriteCriteriaEcho() {
  // Set before the early return: the heading and cell writers need to know about combining even
  // when the criteria box is suppressed.
  R.Combine = (Prefs() & kCombineHeaderWithData) != 0;
  if (Prefs() & kSuppressHeadings) return;
  WriteBoxTitleLine("Selection Criteria");
  WriteBoxBlankLine();
  const auto& f = Criteria.Flags;
  if (f[kFacultative]) Put(R.q + "* Facultative Policies" + Blanks(17) + "*" + R.q + kEnd);
  if (f[kDirectAmount]) WriteFaceLine("* Direct Face ", Criteria.DirectComparison, Criteria.DirectAmount);
  if (f[kCededAmount]) WriteFaceLine("* Ceded Face ", Criteria.CededComparison, Criteria.CededAmount);
  if (f[kIssueDate]) {
    Put(R.q + "* Issued After  " + DateToText(Criteria.InitialDate, 4) + Blanks(24) + "*" + R.q + kEnd);
    Put(R.q + "* Issued Before " + DateToText(Criteria.FinalDate, 4) + Blanks(24) + "*" + R.q + kEnd);
  }
  if (f[kIssueLocation]) {
    std::string line = R.q + "* Residence ";
    // The count is limited to the slots of the array, so the loop cannot read past its end. A code
    // takes three characters with its leading blank and the filler gives up as many: five codes
    // are 15 characters and 12 blanks.
    const int n = std::min(Criteria.ResidenceCount, kResidenceSlots);
    for (int i = 0; i < n; ++i) line += " " + (Criteria.ResidenceCodes[static_cast<size_t>(i)] + "  ").substr(0, 2);
    Put(line + Blanks(std::max(1, 27 - 3 * n)) + "*" + R.q + kEnd);
  }
  if (f[kTableRatings]) {
    char text[64];
    // Whole percentages in four places: 100 and 250 give " 100% and  250%". The fixed width keeps
    // the closing star in its column for values up to four digits.
    std::snprintf(text, sizeof text, "%4.0f%% and %4.0f%%", Criteria.LowRating, Criteria.HighRating);
    Put(R.q + "* Rating Between " + text + Blanks(19) + "*" + R.q + kEnd);
  }
  if (f[kTransactionCodes]) WriteCodeListLines();
  if (f[kPlanCodes]) WritePlanListLines();
  WriteBoxBlankLine();
  WriteBoxTitleLine("");
}

// ---- Columns -------------------------------------------------------------------------------------
enum tBlock { kHeaderBlock, kInsuredBlock, kCoverageBlock, kTrailerBlock };

// The cells of a column: one, or three ("- Version -"), held in place.
class tCells {
 public:
  // A plain string converts to a set of one cell, so most column functions can return a single
  // text.
  tCells(std::string cell) : cells_{std::move(cell)}, count_(1) {}
  tCells(std::string a, std::string b, std::string c) : cells_{std::move(a), std::move(b), std::move(c)}, count_(3) {}
  const std::string* begin() const { return cells_.data(); }
  // The range ends after count_, so the two empty strings behind a single cell are not written as
  // cells.
  const std::string* end() const { return cells_.data() + count_; }

 private:
  std::array<std::string, 3> cells_;
  size_t count_;
};
using F3 = tSOAT3Class::tRefs;  // the coverage record's fields

// The cells of a column and, for a transaction coverage column, the one
// coverage field they read: a text coverage record is decoded for the
// fields the report's columns (and the criteria) read, no others.
struct tColumnCells {
  // Takes the lambda's own type. With a std::function parameter, a bare lambda in the column
  // tables would need two user-defined conversions in a row, which the language does not do
  // implicitly.
  template <class tMake>
  tColumnCells(tMake make) : Make(std::move(make)) {}
  template <class tMake>
  tColumnCells(tFieldRef F3::*reads, tMake make) : Make(std::move(make)), Reads(reads) {}
  tCells operator()() const { return Make(); }
  std::function<tCells()> Make;
  // A member pointer, so CoverageFieldsRead can set the matching mark without a list of its own.
  // Null means that the column asks for no coverage field, as for the transaction process time,
  // which is a constant 0.
  tFieldRef F3::*Reads = nullptr;
};

// One heading: the entry that selects it, the heading text, the cells it
// writes (most one, "- Version -" three), the accumulator of its cells and
// its legend line (null: none of its own).
struct tColumn {
  // Needed beside the entry's caption to find the option, because captions repeat between pages:
  // there is an "ID" on each of pages 1 to 4.
  int Page;
  const char* Entry;
  const char* Heading;
  tColumnCells Cells;
  const char* Legend;
  bool InsuredCells = false;  // V3 cells counted with the insured cells
  int Option = 0;             // the entry's option number, bound on first use
};

// Finds an entry by page and caption and returns its position counted from 1, so index 40 is
// option 41. The captions in the column tables therefore have to match the catalogue to the
// letter, odd spellings included; a caption that differs leaves its column without an option.
int OptionOf(const std::vector<tCatalogueEntry>& catalogue, int page, const char* entry) {
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (catalogue[i].Page == page && std::string(catalogue[i].Caption) == entry) return static_cast<int>(i) + 1;
  return 0;  // never selected
}

// Several columns may get the same option, as the table has one row per heading and not per entry:
// the four name columns of a transaction's insured record share "Insured Name".
void Bind(std::vector<tColumn>& columns, const std::vector<tCatalogueEntry>& catalogue) {
  for (tColumn& c : columns) c.Option = OptionOf(catalogue, c.Page, c.Entry);
}

// ---- Transaction columns
const tSOAT1Fields& T1() { return SOATX.T1->Data; }
// These accessors look up the codec's data on each call. A column's function therefore shows the
// record decoded at the time the cell is written, not the one present when the tables were built.
const tSOAT2Fields& T2() { return SOATX.T2->Data; }
const tSOAT3Fields& T3() { return SOATX.T3->Data; }
const tSOAT9Fields& T9() { return SOATX.T9->Data; }

char Letter(uint8_t code) {
  const char c = BusinessTypeLetter(code);
  // The '?' that the letter routine can return is shown as an empty cell.
  return c == '?' ? ' ' : c;
}

std::string TXPolicy(const std::string& number) {
  std::string p = Txt(number, 15);
  // In format version 0 the last two of the 15 characters, at index 13 and 14, are blanked:
  // "ABCDEFGHIJKLMNO" is shown as "ABCDEFGHIJKLM  ". The padding before it makes sure that these
  // positions exist.
  if (T1().FormatVersion == 0) p.replace(13, 2, "  ");
  return p;
}
// The amount is a whole number of hundredths, so 123456 stands for 1,234.56. It is formatted as an
// integer with two decimals and does not pass through a double. The mask is static so that it is
// not built again for each of the many amount cells.
std::string Cents(int64_t v) {
  static const std::string mask = "BBB,BBB,BBB.BB";
  std::string text;
  FormatPictureScaled(mask, text, v, 2);
  return text;
}

// The header columns of a transaction file. The table is built on the first call and is not const,
// because Bind fills in the option numbers later. The order of its rows is the order of the
// columns in the report. "Currency" has two rows, so choosing that one entry brings two headings,
// two cells and two legend lines.
std::vector<tColumn>& T1Columns() {
  static std::vector<tColumn> c = {
      {1, "ID", "1", [] { return tCells{Num(T1().RecordType)}; }, "1: T1 Header ID"},
      {1, "Run Date", "- RunDate -", [] { return tCells{DateCellText(T1().RunDate)}; }, "-Run Date -"},
      {1, "Reins FEIN", "ReinsFEIN", [] { return tCells{Txt(T1().ReinsFEIN, 9)}; }, "ReinsFEIN"},
      {1, "Company FEIN", "Comp FEIN", [] { return tCells{Txt(T1().CompanyFEIN, 9)}; }, "CompanyFEIN"},
      {1, "Treaty Code", "TreatyCode", [] { return tCells{Txt(T1().TreatyCode, 10)}; }, "Treaty Code"},
      {1, "Beginning Date", " Begin Date", [] { return tCells{DateCellText(T1().BeginningDate)}; }, "Begin Date"},
      {1, "Ending Date", "Ending Date", [] { return tCells{DateCellText(T1().EndingDate)}; }, "Ending Date"},
      {1, "Currency", "Cur", [] { return tCells{Txt(T1().CurrencyIdentifier, 3)}; }, "Cur: Currency"},
      {1, "Currency", "S", [] { return tCells{Chr(T1().CurrencyScale)}; }, "S  : Currency Scale"},
      {1, "Ceding Company Code", "CC", [] { return tCells{Txt(T1().CedingCompanyCode, 2)}; },
       "CC : Ceding Company Code"},
      {1, "Reinsurer Code", "Re", [] { return tCells{Txt(T1().ReinsurerCode, 2)}; }, "Re : Reinsurer"},
      {1, "Record Size", "Rec", [] { return tCells{Pic("BBB", T1().RecordLength)}; }, "Rec : Record Size"},
      {1, "Version", "- Version -",
       [] {
         // Three cells under one heading. In a text report a version of one digit, the two texts
         // of four and the blanks between them take 1 + 1 + 4 + 1 + 4 = 11 characters, the width
         // of "- Version -".
         return tCells{Num(T1().FormatVersion), Txt(T1().SourceProgramVersion, 4), Txt(T1().SOAProgramVersion, 4)};
       },
       "- Version -"},
      {1, "User", "Usr", [] { return tCells{Txt(T1().User, 3)}; }, "Usr"},
      {1, "ProcessingType", "T", [] { return tCells{Chr(Letter(T1().ProcessingType))}; },
       "T : D=Direct; R=Retro; A=Assumed"},
      {1, "ProcessingOffice", "ProcOffice", [] { return tCells{Txt(T1().ProcessingOffice, 10)}; }, "ProcOffice"},
      {1, "ProcessingRegion", "-Region-", [] { return tCells{Txt(T1().ProcessingRegion, 8)}; }, "-Region-"},
      {1, "Reinsurer Filler", "Filler                                            ",
       [] { return tCells{Txt(T1().ReinsuranceFiller, 50)}; }, "Filler"},
  };
  return c;
}

// The insured columns of a transaction file. Rows with a null legend still write a heading and a
// cell; they just add no line to the legend box. "Insured Sequence Number" selects three columns
// this way, with one legend line between them.
std::vector<tColumn>& T2Columns() {
  static std::vector<tColumn> c = {
      {2, "ID", "2", [] { return tCells{Num(T2().RecordType)}; }, "2 : R2 Insured ID"},
      {2, "Policy Number", "Policy         ", [] { return tCells{TXPolicy(T2().PolicyNumber)}; }, "Policy"},
      {2, "Insured Sequence Number", "Seq",
       [] {
         // Format version 0 shows the sequence number as one base-62 digit; the two blanks before
         // it fill the width of the "Seq" heading.
         if (T1().FormatVersion == 0) return tCells{std::string("  ") + Base62Digit(T2().InsuredSequenceNumber)};
         return tCells{Pic("BBB", T2().InsuredSequenceNumber)};
       },
       "I : Insured Sequence Number"},
      {2, "Insured Sequence Number", "Jnt", [] { return tCells{Pic("BBB", T2().KeySuffix.KeyByte12)}; }, nullptr},
      {2, "Insured Sequence Number", "I", [] { return tCells{Num(T2().KeySuffix.KeyByte13)}; }, nullptr},
      {2, "Joint Indicator", "J", [] { return tCells{T2().JointIndicator ? "Y" : "N"}; }, "J : Joint Indicator"},
      {2, "Insured Name", "Insured Last Name   ", [] { return tCells{Txt(T2().Name.LastName, 20)}; },
       "Insured last Name"},
      {2, "Insured Name", "First Name     ", [] { return tCells{Txt(T2().Name.FirstName, 15)}; },
       "Insured First Name"},
      {2, "Insured Name", "Middle    ", [] { return tCells{Txt(T2().Name.MiddleName, 10)}; }, "Insured Middle Name"},
      {2, "Insured Name", "Desc ", [] { return tCells{Txt(T2().Name.NameSuffix, 5)}; },
       "Desc : Insured Name Descriptor"},
      {2, "Birthdate", "  Birthdate", [] { return tCells{DateCellText(T2().Birthdate)}; }, "Birthdate"},
      {2, "Place Of Residence", "Rs", [] { return tCells{Txt(T2().PlaceOfResidence, 2)}; }, "Rs : Residence"},
      {2, "Sex", "X", [] { return tCells{Chr(T2().Sex)}; }, "X : Sex"},
      {2, "Place Of Birth", "BR", [] { return tCells{Txt(T2().PlaceOfBirth, 2)}; }, "BR : Residence at Birth"},
      {2, "Canadian Indicator", "C", [] { return tCells{Chr(T2().CanadianIndicator)}; }, "C : Canadian Indicator"},
      {2, "Social Security Number", "FederalID", [] { return tCells{Txt(T2().SocialSecurityNumber, 9)}; },
       "FederalID : Social Security Number (U.S.)"},
      {2, "Ceding Company Control", "Ceding Control ", [] { return tCells{Txt(T2().CedingCompanyControl, 15)}; },
       "Ceding Control : Ceding Company Control Number"},
      {2, "Production Bonus Eligibility", "B", [] { return tCells{Chr(T2().ProductionBonusEligibility)}; },
       "B : Production Bonus Eligibility"},
      {2, "Age Basis", "A", [] { return tCells{Chr(T2().AgeBasis)}; }, "A : Age Basis"},
      {2, "Underwriting Class", "U", [] { return tCells{Chr(T2().UnderwritingClass)}; }, "U : Underwriting Class"},
      {2, "Smoker Habit", "S", [] { return tCells{Chr(T2().SmokerHabit)}; }, "S: Smoker Code"},
      {2, "Medical NonMed", "M", [] { return tCells{Chr(T2().MedicalNonMed)}; },
       "M : Medical/Nonmedical Underwriting"},
      {2, "Issue Type", "IT", [] { return tCells{Txt(T2().IssueType, 2)}; }, "IT : Issue Type"},
      {2, "Auto Fac Fac/Oblig", "A", [] { return tCells{Chr(T2().AutoFacOblig)}; }, "A : Auto/Facultative/Oblig"},
      {2, "Assumed Treaty", "AssmTreaty", [] { return tCells{Txt(T2().AssumedTreaty, 10)}; }, "AssmTreaty"},
      {2, "Life Index Number", "Life Index Number   ", [] { return tCells{Txt(T2().LifeIndexNumber, 20)}; },
       "Life Index Number"},
      {2, "Alias ID", "Alias ID            ", [] { return tCells{Txt(T2().AliasID, 20)}; }, "Alias ID"},
      {2, "Reinsurer Filler", "Reinsurer Filler                                  ",
       [] { return tCells{Txt(T2().ReinsuranceFiller, 50)}; }, "Reinsurer FIller"},
  };
  return c;
}

// The coverage columns of a transaction file, each with the field its function reads. The two have
// to be changed together: a text record is decoded for the marked fields, so a function that reads
// another one would show a value that was not decoded for it. The effective date is masked with
// 0x7FFFFFFF to drop its top bit, and ratings and flat extras are stored in thousandths: 1500 is
// shown as 1.500.
std::vector<tColumn>& T3Columns() {
  static std::vector<tColumn> c = {
      {3, "ID", "3", {&F3::RecordType, [] { return tCells{Num(T3().RecordType)}; }}, "3 : Coverage ID"},
      {3, "Policy Number", "Policy         ",
       {&F3::PolicyNumber, [] { return tCells{TXPolicy(T3().PolicyNumber)}; }}, "Policy : Policy Number"},
      {3, "Insured Seq Number", "Seq",
       {&F3::InsuredSequenceNumber, [] { return tCells{Pic("BBB", T3().InsuredSequenceNumber)}; }},
       "S : Insured Sequence Number"},
      {3, "Insured Seq Number", "Jnt", {&F3::KeyNumber5, [] { return tCells{Pic("BBB", T3().KeyNumber5)}; }}, nullptr},
      {3, "Insured Seq Number", "S", {&F3::KeyNumber3, [] { return tCells{Num(T3().KeyNumber3)}; }}, nullptr},
      {3, "Plan Code", "Plan Code ", {&F3::PlanCode, [] { return tCells{Txt(T3().PlanCode, 10)}; }}, "Plan Code"},
      {3, "Coverage Sequence Number", "C",
       {&F3::CoverageSequenceNumber, [] { return tCells{Num(T3().CoverageSequenceNumber)}; }},
       "C : Coverage Sequence Number"},
      {3, "Coverage Risk Type", "Rt",
       {&F3::CoverageRiskType, [] { return tCells{Pic("##", T3().CoverageRiskType)}; }}, "Rt: Coverage Risk Type"},
      {3, "Transaction Process Date", "ProcessDate",
       {&F3::TransactionProcessDate, [] { return tCells{DateCellText(T3().TransactionProcessDate)}; }},
       "Process Date : Transaction Process Date"},
      {3, "Transaction Code", "TC",
       {&F3::TransactionCode, [] { return tCells{Txt(T3().TransactionCode, 2)}; }}, "TC: Transaction Code"},
      {3, "Transaction Effective Date", "Change Date",
       {&F3::TransactionEffectiveDate, [] { return tCells{DateCellText(T3().TransactionEffectiveDate & 0x7FFFFFFF)}; }},
       "Change Date : Transaction Effective Date"},
      {3, "Reinsurance Method", "M",
       {&F3::ReinsuranceMethod, [] { return tCells{Chr(T3().ReinsuranceMethod)}; }}, "M : Reinsurance Method"},
      {3, "UL DB Option", "U",
       {&F3::ULDBOption, [] { return tCells{Chr(T3().ULDBOption)}; }}, "U : UL Death Benefit Option"},
      {3, "Rating Ratio", "Rating",
       {&F3::TableRating, [] { return tCells{Pic("BB.BBB", T3().TableRating / 1000.0)}; }}, nullptr},
      {3, "Flat Extra", "FERate",
       {&F3::FlatExtra1, [] { return tCells{Pic("BB.BBB", T3().FlatExtra1 / 1000.0)}; }}, "Flat Extra"},
      {3, "Flat Extra", "Yr", {&F3::FlatExtra1Years, [] { return tCells{Pic("BB", T3().FlatExtra1Years)}; }}, nullptr},
      {3, "Flat Extra", "FERate",
       {&F3::FlatExtra2, [] { return tCells{Pic("BB.BBB", T3().FlatExtra2 / 1000.0)}; }}, nullptr},
      {3, "Flat Extra", "Yr", {&F3::FlatExtra2Years, [] { return tCells{Pic("BB", T3().FlatExtra2Years)}; }}, nullptr},
      {3, "Smoker Rate Indicator", "S",
       {&F3::SmokerRateIndicator, [] { return tCells{Chr(T3().SmokerRateIndicator)}; }}, "S : Smoker Rate Indicator"},
      {3, "Issue Age", "IA", {&F3::IssueAge, [] { return tCells{Pic("BB", T3().IssueAge)}; }}, "IA : Issue Age"},
      {3, "Joint Issue Age", "RA",
       {&F3::JointIssueAge, [] { return tCells{Pic("BB", T3().JointIssueAge)}; }}, "RA : Rating Age"},
      {3, "Policy Date", "Polcy Date ",
       {&F3::PolicyDate, [] { return tCells{DateCellText(T3().PolicyDate)}; }}, "Policy Date"},
      {3, "Attained Age", "AA",
       {&F3::AttainedAge, [] { return tCells{Pic("BB", T3().AttainedAge)}; }}, "AA : Attained Age"},
      {3, "Reinsurance Duration", "Dr",
       {&F3::ReinsuranceDuration, [] { return tCells{Pic("BB", T3().ReinsuranceDuration)}; }},
       "Dur : Reinsurance Duration"},
      {3, "Direct Face Amount", "Direct Face",
       {&F3::DirectFaceAmount, [] { return tCells{Pic("BBB,BBB,BBB", T3().DirectFaceAmount)}; }}, "Direct Face "},
      {3, "Reinsured Face Amount", "Ceded Face ",
       {&F3::ReinsuredFaceAmount, [] { return tCells{Pic("BBB,BBB,BBB", T3().ReinsuredFaceAmount)}; }}, "Ceded Face"},
      {3, "Reinsured Amount At Risk", "Ceded AAR  ",
       {&F3::ReinsuredAmountAtRisk, [] { return tCells{Pic("BBB,BBB,BBB", T3().ReinsuredAmountAtRisk)}; }},
       "Ceded AAR"},
      {3, "Retention Indicator", "R",
       {&F3::RetentionIndicator, [] { return tCells{Chr(T3().RetentionIndicator)}; }}, "R : Retention Indicator"},
      {3, "Reinsurance Premium Type", "P",
       {&F3::ReinsurancePremiumType, [] { return tCells{Chr(T3().ReinsurancePremiumType)}; }},
       "P : Reinsurance Premium Type"},
      {3, "Reinsurance Premium Mode", "M",
       {&F3::ReinsurancePremiumMode, [] { return tCells{Chr(T3().ReinsurancePremiumMode)}; }}, "M : Reinsurance Mode"},
      {3, "Annual Total Gross Premium", "Total Gross   ",
       {&F3::AnnualTotalGrossPremium, [] { return tCells{Cents(T3().AnnualTotalGrossPremium)}; }},
       "Total Gross : Annual Total Gross Premium"},
      {3, "Modal Gross Standard Premium", "ModalGrossPrem",
       {&F3::ModalGrossStandardPremium, [] { return tCells{Cents(T3().ModalGrossStandardPremium)}; }},
       "Prem : Modal Gross Standard Premium"},
      {3, "Modal Gross Substandard Premium", "Modal SS Gross",
       {&F3::ModalGrossSubstandardPremium, [] { return tCells{Cents(T3().ModalGrossSubstandardPremium)}; }},
       "SS Prem : Modal Gross Substandard Premium"},
      {3, "Modal Gross Flat Extra Premium", "Modal FE Gross",
       {&F3::ModalGrossFlatExtraPremium, [] { return tCells{Cents(T3().ModalGrossFlatExtraPremium)}; }},
       "FE Gross : Modal Gross Flat Extra Premium"},
      {3, "Modal Standard Allowance or Discount", "Allowance     ",
       {&F3::ModalStandardAllowance, [] { return tCells{Cents(T3().ModalStandardAllowance)}; }},
       "Allowance : Modal Gross Standard Allowance"},
      {3, "Modal Substandard Allowance or Discount", "SS Allowance  ",
       {&F3::ModalSubstandardAllowance, [] { return tCells{Cents(T3().ModalSubstandardAllowance)}; }},
       "SS Allowance : Modal Gross Substandard Allowance"},
      {3, "Modal Flat Extra Allowance or Discount", "FE Allowance  ",
       {&F3::ModalFlatExtraAllowance, [] { return tCells{Cents(T3().ModalFlatExtraAllowance)}; }},
       "FE Allowance : Modal Gross Flat Extra Allowance"},
      {3, "Reinsurance Policy Fee", "Policy Fee    ",
       {&F3::ReinsurancePolicyFee, [] { return tCells{Cents(T3().ReinsurancePolicyFee)}; }},
       "Policy Fee : Reinsurance Policy Fee"},
      {3, "Administrative Fee", "Admin Fee     ",
       {&F3::AdministrativeFee, [] { return tCells{Cents(T3().AdministrativeFee)}; }}, "Fee : Administrative Fee"},
      {3, "Life Cash Value", "Cash Value    ",
       {&F3::LifeCashValue, [] { return tCells{Cents(T3().LifeCashValue)}; }}, "Cash Value : Life Cash Value"},
      {3, "Life Dividends", "Dividend      ",
       {&F3::LifeDividends, [] { return tCells{Cents(T3().LifeDividends)}; }}, "Dividend"},
      {3, "Life Lapse Charge Back", "Charge Back   ",
       {&F3::LifeLapseChargeBack, [] { return tCells{Cents(T3().LifeLapseChargeBack)}; }}, "Charge Back"},
      {3, "LIfe Recapture Fee", "Recapture     ",
       {&F3::LifeRecaptureFee, [] { return tCells{Cents(T3().LifeRecaptureFee)}; }}, "Recapture : Recapture Fee"},
      {3, "Policy Loan Interest", "Interest      ",
       {&F3::PolicyLoanInterest, [] { return tCells{Cents(T3().PolicyLoanInterest)}; }},
       "Interest : Policy Loan Interest"},
      {3, "Premium Tax Reimbursement", "Tax           ",
       {&F3::PremiumTaxReimbursement, [] { return tCells{Cents(T3().PremiumTaxReimbursement)}; }},
       "Tax : Premium Tax Reimbursement"},
      {3, "Reinsurance Paid-To Date", "Reinsur PTD",
       {&F3::ReinsurancePaidToDate, [] { return tCells{DateCellText(T3().ReinsurancePaidToDate)}; }},
       "Reins PTD : Reinsurance Paid-To Date"},
      {3, "Original Policy Date", "Orig Pol Dt",
       {&F3::OriginalPolicyDate, [] { return tCells{DateCellText(T3().OriginalPolicyDate)}; }},
       "Orig Pol Dt : Original Policy Date"},
      {3, "Previous Policy Numbers", "Original Policy",
       {&F3::PreviousPolicyNumber, [] { return tCells{Txt(T3().PreviousPolicyNumber, 15)}; }},
       "Policy   : Previous Policy number "},
      // The coverage record keeps no process time of its own: the cell shows 0.
      {3, "Transaction Process Time", "Time  ",
       [] { return tCells{Pic("BBBBBB", 0)}; }, "Time : Transaction Process Time"},
      {3, "Insurance Type", "IT",
       {&F3::InsuranceType1, [] { return tCells{Txt(T3().InsuranceType, 2)}; }}, "IT: Insurance Type & SubType"},
      {3, "Disability Income Fields", "DI",
       {&F3::DisabilityCode, [] { return tCells{Txt(T3().Disability.OccupationClass, 2)}; }},
       "DI BP1 BP2 -EP-: DI Fields"},
      {3, "Disability Income Fields", "BP1",
       {&F3::DisabilityCode, [] { return tCells{Txt(T3().Disability.BenefitText1, 3)}; }}, nullptr},
      {3, "Disability Income Fields", "BP2",
       {&F3::DisabilityCode, [] { return tCells{Txt(T3().Disability.BenefitText2, 3)}; }}, nullptr},
      {3, "Disability Income Fields", "-EP-",
       {&F3::DisabilityCode, [] { return tCells{Txt(T3().Disability.EliminationText, 3)}; }}, nullptr},
      {3, "Maturity/Expiry", "MatExp Type",
       {&F3::MaturityExpiryCode, [] { return tCells{Chr(T3().MaturityExpiryCode)}; }}, "MatExp"},
      {3, "Maturity/Expiry", "MatExp Age/Dur",
       {&F3::MaturityExpiryAge, [] { return tCells{Pic("BBBB", T3().MaturityExpiryAge)}; }}, nullptr},
      {3, "Coverage ID", "Coverage ID                                       ",
       {&F3::ClientCoverageID, [] { return tCells{Txt(T3().ClientCoverageID, 50)}; }}, "Client Coverage ID"},
      {3, "TreatyKey", "TreatyKey", {&F3::TreatyKey, [] { return tCells{Txt(T3().TreatyKey, 9)}; }}, "TreatyKey"},
      {3, "Reinsurer Filler", "Reinsurer Filler                                  ",
       {&F3::ReinsuranceFiller, [] { return tCells{Txt(T3().ReinsuranceFiller, 50)}; }}, "Filler : Reinsurance Filler"},
  };
  return c;
}

// The trailer columns of a transaction file. Both totals are tied to the entry
// "FinalReinsPremTotal", so the block has four columns for three options and the amount due
// appears along with the premium.
std::vector<tColumn>& T9Columns() {
  static std::vector<tColumn> c = {
      {4, "ID", "9", [] { return tCells{Num(T9().RecordType)}; }, "9 : Trailer ID"},
      {4, "Record Count", "RecordCount", [] { return tCells{Pic("BBB,BBB,BBB", T9().RecordCount)}; }, "RecordCount"},
      {4, "FinalReinsPremTotal", "   Total Premium",
       [] { return tCells{Pic("B,BBB,BBB,BBB.BB", T9().FinalReinsPremTotal)}; }, "Total Premium"},
      {4, "FinalReinsPremTotal", "Total Amount Due",
       [] { return tCells{Pic("B,BBB,BBB,BBB.BB", T9().FinalReinsTotalAmtDue)}; }, "Total Amount Due"},
  };
  return c;
}

// ---- Valuation columns
const tSOAV1Fields& V1() { return SOAVL.V1->Data; }
// Not const like its neighbours, because the "Reinsurance Method" column writes a missing method
// back into the record.
tSOAV2Fields& V2() { return SOAVL.V2->Data; }
const tSOAV3Fields& V3() { return SOAVL.V3->Data; }
const tSOAV9Fields& V9() { return SOAVL.V9->Data; }

// Format versions 0 and 1 count as old here, whereas the transaction columns treat version 0 alone
// in this way. The policy number and the sequence column depend on it.
bool OldValuationVersion() { return V1().FormatVersion <= 1; }
std::string VLPolicy(const std::string& number) {
  std::string p = Txt(number, 15);
  if (OldValuationVersion()) p.replace(13, 2, "  ");
  return p;
}
// The value is in hundredths but held as a double, so it is divided here instead of going through
// Cents: 250075 is shown as 2,500.75.
std::string Reserve(double v) { return Pic("BBB,BBB,BBB.BB", v / 100.0); }
// Puts the kind letter in place of the first character of the period's text: a text "x30" with
// kind 'M' gives "M30", and a NUL kind leaves a blank there. An empty text has no first character
// to replace and becomes a cell of blanks.
std::string Period(uint8_t period, char kind) {
  std::string t = PeriodByteToText(period);
  if (!t.empty()) t[0] = kind == '\0' ? ' ' : kind;
  return Txt(t, 3);
}

// The header columns of a valuation file, on the same pattern as T1Columns. The valuation tables
// name no field to read, since partial decoding applies to the coverages of transaction files.
std::vector<tColumn>& V1Columns() {
  static std::vector<tColumn> c = {
      {1, "ID", "1", [] { return tCells{Num(V1().RecordType)}; }, "1: V1 Header ID"},
      {1, "Stat or Tax", "S", [] { return tCells{Chr(V1().RunType)}; }, "S : Stat Or Tax"},
      {1, "Run Date", "- RunDate -", [] { return tCells{DateCellText(V1().RunDate)}; }, "- RunDate -"},
      {1, "Valuation Date", "- ValDate -", [] { return tCells{DateCellText(V1().ValuationDate)}; }, "- ValDate -"},
      {1, "Reins FEIN", "ReinsFEIN", [] { return tCells{Txt(V1().ReinsurerFEIN, 9)}; }, "ReinsFEIN"},
      {1, "Company FEIN", "Comp FEIN", [] { return tCells{Txt(V1().CompanyFEIN, 9)}; }, "CompanyFEIN"},
      {1, "Treaty Code", "Tty Code", [] { return tCells{Txt(V1().TreatyCode, 10)}; }, "Tty Code"},
      {1, "Currency ID & Scale", "Cur", [] { return tCells{Txt(V1().CurrencyIdentifier, 3)}; }, "Cur: Currency"},
      {1, "Currency ID & Scale", "S", [] { return tCells{Chr(V1().CurrencyScale)}; }, "S  : Currency Scale"},
      {1, "Ceding Company Code", "CC", [] { return tCells{Txt(V1().CedingCompanyCode, 2)}; },
       "CC : Ceding Company Code"},
      {1, "Reinsurer Code", "Re", [] { return tCells{Txt(V1().ReinsurerCode, 2)}; }, "Re : Reinsurer"},
      {1, "SOAVLVersion", "Version", [] { return tCells{Num(V1().FormatVersion)}; }, "SOA Version"},
      {1, "VL01Version", "VL01", [] { return tCells{Txt(V1().VL01Version, 4)}; }, "VL01"},
      {1, "VL02Version", "VL02", [] { return tCells{Txt(V1().VL02Version, 4)}; }, "VL02"},
      {1, "User", "Usr", [] { return tCells{Txt(V1().UserID, 3)}; }, "Usr"},
      {1, "ProcessingOffice", "Processing Office", [] { return tCells{Txt(V1().ProcessingOffice, 10)}; },
       "Off: Processing Office"},
      {1, "ProcessingRegion", "Region ", [] { return tCells{Txt(V1().Region, 8)}; }, "Region: Processing Region"},
      {1, "ProcessingType", "T", [] { return tCells{Chr(Letter(V1().ProcessingType))}; },
       "T : D=Direct; R=Retro; A=Assumed"},
      {1, "CFKey", "- CF Key-", [] { return tCells{Txt(V1().CFKey, 12)}; }, "CF Key"},
  };
  return c;
}

// The insured columns of a valuation file. The parts of the name are entries of their own here and
// can be chosen one by one, while a transaction layout has a single entry for the four of them.
// One column also changes the record it shows, so the order in which cells are written can matter
// to later readers of that record.
std::vector<tColumn>& V2Columns() {
  static std::vector<tColumn> c = {
      {2, "ID", "2", [] { return tCells{Num(V2().RecordType)}; }, "2 : V2 Insured ID"},
      {2, "Policy Number", "Policy         ", [] { return tCells{VLPolicy(V2().PolicyNumber)}; }, "Policy Number"},
      {2, "Insured Sequence Number", "Seq",
       [] {
         // One base-62 digit behind two blanks for the old versions, a number in three places for
         // the others; both fill the same width.
         if (OldValuationVersion()) return tCells{std::string("  ") + Base62Digit(V2().InsuredSequence)};
         return tCells{Pic("BBB", V2().InsuredSequence)};
       },
       "I : Insured Sequence"},
      {2, "Insured Sequence Number", "Jnt", [] { return tCells{Pic("BBB", V2().KeySuffix.KeyByte12)}; }, nullptr},
      {2, "Insured Sequence Number", "I", [] { return tCells{Num(V2().KeySuffix.KeyByte13)}; }, nullptr},
      {2, "Reinsurance Method", "M",
       [] {
         // A policy without a method of its own shows (and keeps) the
         // method of the coverage record decoded last.
         if (V2().ReinsuranceMethod == '\0') V2().ReinsuranceMethod = V3().ReinsuranceMethod;
         return tCells{Chr(V2().ReinsuranceMethod)};
       },
       "M : Reinsurance Method"},
      {2, "Reinsurance Status", "RS", [] { return tCells{Pic("BB", V2().ReinsuranceStatus)}; },
       "RS : Reinsurance Status"},
      {2, "Joint Indicator", "J", [] { return tCells{Chr(V2().JointIndicator)}; }, "J : Joint Indicator"},
      {2, "Insured Last Name", "Insured Last Name   ", [] { return tCells{Txt(V2().Name.LastName, 20)}; },
       "Insured Last Name"},
      {2, "Insured First Name", "First Name     ", [] { return tCells{Txt(V2().Name.FirstName, 15)}; }, "First Name"},
      {2, "Insured Middle Name", "Middle    ", [] { return tCells{Txt(V2().Name.MiddleName, 10)}; }, "Middle"},
      {2, "Insured Name Descriptor", "Desc ", [] { return tCells{Txt(V2().Name.NameSuffix, 5)}; }, "Desc"},
      {2, "Birthdate", "  Birthdate", [] { return tCells{DateCellText(V2().BirthDate)}; }, "Birthdate"},
      {2, "Sex", "X", [] { return tCells{Chr(V2().Sex)}; }, "X : Insured Sex"},
      {2, "Place Of Residence", "Rs", [] { return tCells{Txt(V2().PlaceOfResidence, 2)}; }, "Rs : Place Of Residence"},
      {2, "Canadian Indicator", "C", [] { return tCells{Chr(V2().CanadianIndicator)}; }, "C : Canadian Indicator"},
      {2, "Age Basis", "A", [] { return tCells{Chr(V2().AgeBasis)}; }, "A : Age Basis"},
      {2, "Auto Fac Fac/Oblig", "A", [] { return tCells{Chr(V2().AutoFacOblig)}; }, "A : Auto/Fac/Obligatory"},
      {2, "Class Code", "C", [] { return tCells{Chr(V2().ClassCode)}; }, "C : Class Code"},
      {2, "Assumed Treaty", "- Treaty -", [] { return tCells{Txt(V2().AssumedTreaty, 10)}; },
       "Treaty : Assumed Treaty"},
      {2, "Life Index Number", "---- Life Index ----", [] { return tCells{Txt(V2().LifeIndexNumber, 20)}; },
       "Life Index"},
      {2, "AliasID", "----- Alias ID -----", [] { return tCells{Txt(V2().AliasID, 20)}; }, "Alias ID"},
      {2, "Cession Number", "--- Cession ---", [] { return tCells{Txt(V2().CessionNumber, 15)}; },
       "Cession: Cession Number"},
      {2, "Reinsurance PTD", "-Reins PTD-", [] { return tCells{DateCellText(V2().ReinsurancePaidToDate)}; },
       "ReinsPTD: Reinsurance Paid-To-Date"},
      {2, "Smoke", "S", [] { return tCells{Chr(V2().SmokerCode)}; }, "S : Smoker Code"},
      {2, "Reinsurer Filler", "Reinsurer Filler                                  ",
       [] { return tCells{Txt(V2().Filler, 50)}; }, "Reinsurer Filler"},
  };
  return c;
}

// The coverage columns of a valuation file. The rows marked true count their cells as insured
// cells, which WriteValuationGroupLines looks at when it decides whether to end a line. Some cells
// join two values without a separator: status code 3 with subcode 12 is shown as "312". The
// reserves go through Reserve and the premiums through Cents, according to how the record holds
// them.
std::vector<tColumn>& V3Columns() {
  static std::vector<tColumn> c = {
      {3, "ID", "3", [] { return tCells{Num(V3().RecordType)}; }, "3 : Rider ID"},
      {3, "Policy Number", "Policy         ", [] { return tCells{VLPolicy(V3().PolicyNumber)}; }, "Policy"},
      {3, "Insured Seq Number", "Seq", [] { return tCells{Pic("BBB", V3().InsuredSequence)}; },
       "S : Insured Sequence", true},
      {3, "Insured Seq Number", "Jnt", [] { return tCells{Pic("BBB", V3().KeySuffix.KeyByte12)}; }, nullptr, true},
      {3, "Insured Seq Number", "S", [] { return tCells{Num(V3().KeySuffix.KeyByte13)}; }, nullptr},
      {3, "Plan Code", "Plan Code ", [] { return tCells{Txt(V3().PlanCode, 10)}; }, "Plan Code"},
      {3, "Coverage Sequence Number", "C", [] { return tCells{Num(V3().CoverageSequence)}; },
       "C : Coverage Sequence Number"},
      {3, "Coverage Risk Type", "Rt", [] { return tCells{Pic("##", V3().CoverageRiskType)}; },
       "Rt: Coverage Risk Type"},
      {3, "Valuation Issue Date", "Policy Date", [] { return tCells{DateCellText(V3().ValuationIssueDate)}; },
       "Policy Date : Valuation Issue Date"},
      {3, "Issue Age", "IA", [] { return tCells{Pic("BB", V3().IssueAge)}; }, "IA : Issue Age"},
      {3, "Joint Issue Age", "JA", [] { return tCells{Pic("BB", V3().JointIssueAge)}; }, "JA : Joint Issue Age"},
      {3, "Valuation Issue Age", "VA", [] { return tCells{Pic("BB", V3().ValuationIssueAge)}; },
       "VA : Valuation Issue Age"},
      {3, "Valuation Duration", "VD", [] { return tCells{Pic("BB", V3().ValuationDuration)}; },
       "VD : Valuation Duration"},
      {3, "Smoker Rate Indicator", "S", [] { return tCells{Chr(V3().SmokerRateIndicator)}; }, "S : Smoker Indicator"},
      {3, "Reinsurance Method", "M", [] { return tCells{Chr(V3().ReinsuranceMethod)}; }, "M : Yrt; Co"},
      {3, "Rate Band", "B", [] { return tCells{Num(V3().RateBand)}; }, "B : Rate Band"},
      {3, "Rating Ratio", "Rating", [] { return tCells{Pic("BB.BBB", V3().TableRating / 1000.0)}; },
       "Rating : Table Rating"},
      {3, "Direct Face Amount", "Direct Face", [] { return tCells{Pic("BBB,BBB,BBB", V3().DirectFaceAmount)}; },
       "Direct Face Amount"},
      {3, "Reinsured Face Amount", " Ceded Face", [] { return tCells{Pic("BBB,BBB,BBB", V3().ReinsuredFaceAmount)}; },
       "Ceded Face : Ceded Face Amount "},
      {3, "Reinsured Amount At Risk", "  Ceded AAR",
       [] { return tCells{Pic("BBB,BBB,BBB", V3().ReinsuredAmountAtRisk)}; }, "Ceded AAR : Ceded Amount At Risk "},
      {3, "Reinsurance Premium Mode", "M", [] { return tCells{Chr(V3().ReinsurancePremiumMode)}; },
       "M : Reinsurance Premium Mode"},
      {3, "Gross Standard Premium", "   Total Gross", [] { return tCells{Cents(V3().GrossStandardPremium)}; },
       "Total Gross"},
      {3, "Gross Substandard Premium", "      SS Gross", [] { return tCells{Cents(V3().GrossSubstandardPremium)}; },
       "SS Gross : Substandard Gross Premium"},
      {3, "Gross Flat Extra Premium", "      FE Gross", [] { return tCells{Cents(V3().GrossFlatExtraPremium)}; },
       "FE Gross : Flat Extra Gross Premium"},
      {3, "Flat Extra", "FERate", [] { return tCells{Pic("BB.BBB", V3().FlatExtra1Amount / 1000.0)}; },
       "FERate : Flat Extra 1 Rate"},
      {3, "Flat Extra", "Yr", [] { return tCells{Pic("BB", V3().FlatExtra1Years)}; }, "Yr : Flat Extra 1 Years"},
      {3, "Flat Extra", "FERate", [] { return tCells{Pic("BB.BBB", V3().FlatExtra2Amount / 1000.0)}; },
       "FERate : Flat Extra 2 Rate"},
      {3, "Flat Extra", "Yr", [] { return tCells{Pic("BB", V3().FlatExtra2Years)}; }, "Yr : Flat Extra 2 Years"},
      {3, "Reins Val Net Premium", "Val Net Prem  ",
       [] { return tCells{Cents(V3().ReinsuranceValuationNetPremium)}; }, "Val Net Prem : Net Premium"},
      {3, "Standard Mortality Table", "Mort Tab", [] { return tCells{Txt(V3().StandardMortalityTable, 8)}; },
       "Mort Tab : Mortality Table"},
      {3, "Standard Interest Rate", "  Val Interest ",
       [] { return tCells{Pic("BBB,BBB,BBB.BB", V3().StandardInterestRate / 100.0) + "%"}; },
       "Val Interest : Valuation Interest Rate"},
      {3, "Standard Function", "Function    ", [] { return tCells{Txt(V3().FunctionText, 12)}; },
       "Function : Standard Function"},
      {3, "Standard Method", "Method      ", [] { return tCells{Txt(V3().StandardMethodText, 12)}; },
       "Method : Valuation method"},
      {3, "Substandard Method", "SS Method   ", [] { return tCells{Txt(V3().SubstandardMethodText, 12)}; },
       "SS Method : Substandard Method"},
      {3, "Standard Reserve", "  Standard Res", [] { return tCells{Reserve(V3().StandardReserve)}; },
       "Standard Res : Standard Reserve"},
      {3, "Substandard Reserve", "    SS Reserve", [] { return tCells{Reserve(V3().SubstandardReserve)}; },
       "SS Reserve : Substandard Reserve"},
      {3, "Deficiency Reserve", "    Deficiency", [] { return tCells{Reserve(V3().DeficiencyReserve)}; },
       "Deficiency : Deficiency Reserve"},
      {3, "Deferred Net Premium", "Deferred Net P", [] { return tCells{Reserve(V3().DeferredNetPremium)}; },
       "Deferred Net P: Deferred Net Premium"},
      {3, "Coverage ID", "Coverage ID                                       ",
       [] { return tCells{Txt(V3().CoverageID, 50)}; }, "Coverage ID"},
      {3, "Insurance Type", "IT", [] { return tCells{Chr(V3().InsuranceType) + Chr(V3().InsuranceSubType)}; },
       "IT: Insurance Type & SubType"},
      {3, "Status Code", "St", [] { return tCells{Num(V3().StatusCode) + Num(V3().StatusSubCode)}; },
       "StS: Status Code & SubCode"},
      {3, "Maturity Expiry", "MatExp",
       [] { return tCells{Chr(V3().MaturityExpiryType) + Pic("BBBBB", V3().MaturityExpiryValue)}; },
       "MatExp: Maturity Expiry info"},
      {3, "Reinsurance PTD", "-Reins PTD-", [] { return tCells{DateCellText(V3().ReinsurancePaidToDate)}; },
       "ReinsPTD: Reinsurance Paid-To-Date"},
      {3, "Termination Flag", "T", [] { return tCells{Chr(V3().TerminationFlag)}; }, "T: Termination Flag"},
      {3, "Disability Fields", "DI", [] { return tCells{Txt(V3().DIOccupationClass, 2)}; },
       "DI: Dis Inc:OccClass, Ben Period 1 & 2, Elim Per"},
      {3, "Disability Fields", "BP1", [] { return tCells{Period(V3().EliminationPeriod, V3().EliminationKindLetter)}; },
       nullptr},
      {3, "Disability Fields", "BP2", [] { return tCells{Period(V3().BenefitPeriod, V3().BenefitKindLetter)}; },
       nullptr},
      {3, "Disability Fields", "-EP-", [] { return tCells{Pic("####", V3().DisabilityNumber)}; }, nullptr},
      {3, "TreatyKey", "TreatyKey", [] { return tCells{Txt(V3().TreatyKey, 9)}; }, "TreatyKey"},
      {3, "Original Policy", "Original Policy", [] { return tCells{Txt(V3().OriginalPolicy, 15)}; },
       "Original Policy"},
      {3, "Original Policy Date", "OriginlDate", [] { return tCells{DateCellText(V3().OriginalPolicyDate)}; },
       "OriginlDate"},
      {3, "Years Since Underwriting", "YSU", [] { return tCells{Pic("BBB", V3().YearsSinceUnderwriting)}; }, "YSU"},
      {3, "Reinsurer Filler", "Reinsurer Filler                                  ",
       [] { return tCells{Txt(V3().Filler, 50)}; }, "Reinsurer Filler"},
  };
  return c;
}

// The trailer columns of a valuation file. Many captions are those of the header, but their page
// number is 4, so they bind to options of their own and can be chosen independently of the
// header's.
std::vector<tColumn>& V9Columns() {
  static std::vector<tColumn> c = {
      {4, "ID", "9", [] { return tCells{Num(V9().RecordType)}; }, "9 : Trailer ID"},
      {4, "Stat or Tax", "S", [] { return tCells{Chr(V9().RunType)}; }, "S : Stat Or Tax"},
      {4, "Run Date", "- RunDate -", [] { return tCells{DateCellText(V9().RunDate)}; }, "- RunDate -"},
      {4, "Valuation Date", "- ValDate -", [] { return tCells{DateCellText(V9().ValuationDate)}; }, "- ValDate -"},
      {4, "Reins FEIN", "ReinsFEIN", [] { return tCells{Txt(V9().ReinsurerFEIN, 9)}; }, "ReinsFEIN"},
      {4, "Company FEIN", "Comp FEIN", [] { return tCells{Txt(V9().CompanyFEIN, 9)}; }, "CompanyFEIN"},
      {4, "Treaty Code", "TreatyCode", [] { return tCells{Txt(V9().TreatyCode, 10)}; }, "TreatyCode"},
      {4, "Currency ID & Scale", "Cur", [] { return tCells{Txt(V9().CurrencyIdentifier, 3)}; }, "Cur: Currency"},
      {4, "Currency ID & Scale", "S", [] { return tCells{Chr(V9().CurrencyScale)}; }, "S  : Currency Scale"},
      {4, "Record Count", "RecordCount", [] { return tCells{Pic("BBB,BBB,BBB", V9().RecordCount)}; }, "RecordCount"},
  };
  return c;
}

// The four blocks of the open file's kind, bound to its catalogue.
struct tBlocks {
  // Addresses of the static tables, so the option numbers set by Bind are seen by all who go
  // through a block.
  std::vector<tColumn>* Block[4];
  int First[4];
  // The number of catalogue options, not of columns; the two differ where one entry has several
  // columns.
  int Count[4];
};

// Both kinds are bound on the first call, whichever file is open. Opening a file of the other kind
// later just changes which of the two sets is returned.
tBlocks& Blocks() {
  static tBlocks tx, vl;
  static bool bound = false;
  if (!bound) {
    bound = true;
    // Each block begins where the one before it ends: 1 + 17 = 18, 18 + 23 = 41, 41 + 50 = 91. An
    // entry added to the catalogue shifts the numbers of the blocks behind it, so counts and
    // starts have to be changed together.
    tx = {{&T1Columns(), &T2Columns(), &T3Columns(), &T9Columns()}, {1, 18, 41, 91}, {17, 23, 50, 3}};
    // The same sum for the valuation catalogue: 1 + 18 = 19, 19 + 24 = 43, 43 + 45 = 88.
    vl = {{&V1Columns(), &V2Columns(), &V3Columns(), &V9Columns()}, {1, 19, 43, 88}, {18, 24, 45, 9}};
    for (int b = 0; b < 4; ++b) {
      Bind(*tx.Block[b], TransactionCatalogue());
      Bind(*vl.Block[b], ValuationCatalogue());
    }
  }
  return Transaction() ? tx : vl;
}

// Asks for the options of the block and not for its columns, so it can be used before the selected
// columns are collected.
bool BlockSelected(int block) { return AnyFieldSelected(Blocks().First[block], Blocks().Count[block]); }

// Walks the table in the same order as SelectedColumns, which is what places a heading above its
// cells.
void WriteHeadings(int block) {
  for (const tColumn& c : *Blocks().Block[block]) WriteHeadingCell(Selected(c.Option), c.Heading);
}

void WriteLegendLines(int block) {
  for (const tColumn& c : *Blocks().Block[block])
    if (c.Legend) WriteBoxItemLine(Selected(c.Option), c.Legend);
}

// The columns of each block that the layout selects, found once per report.
std::vector<const tColumn*>& SelectedColumns(int block) {
  // A flag, not a test for empty lists, because a block with nothing selected is a valid result.
  // The lists last until OpenReport resets R; a layout changed in between would not be noticed.
  if (!R.ColumnsFound) {
    R.ColumnsFound = true;
    for (int b = 0; b < 4; ++b) {
      R.Columns[b].clear();
      for (const tColumn& c : *Blocks().Block[b])
        if (Selected(c.Option)) R.Columns[b].push_back(&c);
    }
  }
  return R.Columns[block];
}

// The coverage fields a text transaction statement's coverage records are
// decoded for: those the selected columns and the criteria read.
const F3& CoverageFieldsRead() {
  // Starts from no fields, then marks what is needed: a layout with just the plan code and issue
  // age marks two, before the criteria add theirs. The result lives in R, so it has to be computed
  // after OpenReport has reset R, and its address stays usable for the whole run.
  R.CoverageFields = {};
  for (const tColumn* c : SelectedColumns(kCoverageBlock))
    if (c->Cells.Reads) R.CoverageFields.*(c->Cells.Reads) = 1;
  // The criteria compare fields that the layout may not show. Without their marks, a policy would
  // be tested against values that were not decoded.
  MarkCriteriaCoverageFields(R.CoverageFields);
  return R.CoverageFields;
}

// Writes the selected cells of a block from the record decoded last. The caller names the
// accumulator for the block, but a column marked as insured reports to the insured one instead.
void WriteCells(int block, bool& accumulator) {
  for (const tColumn* column : SelectedColumns(block)) {
    const tColumn& c = *column;
    bool& acc = c.InsuredCells ? R.InsuredCells : accumulator;
    for (const std::string& cell : c.Cells()) WriteDataCell(cell, acc);
  }
}

void WriteFrame(const char* title) {
  WriteBoxBlankLine();
  WriteBoxTitleLine(title);
  WriteBoxBlankLine();
}

// Writes the legend box of a transaction report. The insured and coverage titles appear even when
// nothing in them is selected, while the header and trailer parts are left out entirely in that
// case.
void WriteTransactionLegend() {
  R.Combine = (Prefs() & kCombineHeaderWithData) != 0;
  if (Prefs() & kSuppressHeadings) return;
  if (BlockSelected(kHeaderBlock)) {
    WriteFrame("T1 - Header Data");
    WriteLegendLines(kHeaderBlock);
  }
  WriteFrame("T2 - Insured Data");
  WriteLegendLines(kInsuredBlock);
  WriteFrame("T3 - Coverage Data");
  WriteLegendLines(kCoverageBlock);
  if (BlockSelected(kTrailerBlock)) {
    WriteFrame("T9 - Trailer Data");
    WriteLegendLines(kTrailerBlock);
  }
  WriteBoxTitleLine("");
}

// The valuation counterpart, which opens with the key of the layout in use. It follows the same
// rule on which parts appear without a selection.
void WriteValuationLegend() {
  R.Combine = (Prefs() & kCombineHeaderWithData) != 0;
  if (Prefs() & kSuppressHeadings) return;
  Put(R.q + "***************** Variable Selected **************** (" + LayoutKey(ReportLayout) + ")" + R.q + kEnd);
  if (BlockSelected(kHeaderBlock)) {
    WriteFrame("V1 - Header Data");
    WriteLegendLines(kHeaderBlock);
  }
  Put(R.q + "**V2************************************************ " + R.q + kEnd);
  WriteLegendLines(kInsuredBlock);
  Put(R.q + "**V3************************************************ " + R.q + kEnd);
  WriteLegendLines(kCoverageBlock);
  if (BlockSelected(kTrailerBlock)) {
    WriteFrame("V9 - Trailer Data");
    WriteLegendLines(kTrailerBlock);
  }
  Put(R.q + std::string(52, '*') + R.q + kEnd);
}

// Writes the criteria, the legend and then the heading rows. Suppressed headings remove the first
// two; the rows of column headings are written in either case. The two selection flags set here
// are used again for the policy lines, so this has to run before the first of them.
void WriteReportHeadings() {
  WriteCriteriaEcho();
  if (Transaction())
    WriteTransactionLegend();
  else
    WriteValuationLegend();
  R.HeaderSelected = BlockSelected(kHeaderBlock);
  R.TrailerSelected = BlockSelected(kTrailerBlock);
  if (R.HeaderSelected) {
    WriteHeadings(kHeaderBlock);
    // When header data is combined, the row stays open and the insured and coverage headings
    // continue it, just as the header cells later lead the policy lines.
    if (!R.Combine) EndLine();
  }
  WriteHeadings(kInsuredBlock);
  WriteHeadings(kCoverageBlock);
  EndLine();
  if (R.TrailerSelected) {
    WriteHeadings(kTrailerBlock);
    EndLine();
  }
}

// The header record's cells; the line ends unless they lead the policy lines.
void WriteHeaderCells() {
  WriteCells(kHeaderBlock, R.HeaderTrailerCells);
  if (!R.Combine) EndLine();
}

// The insured cells, led by the header cells when they are combined.
void WriteInsuredCells() {
  // The header cells are repeated on each line that starts with insured cells, read from the
  // header record that is still in the codec.
  if (R.Combine && R.HeaderSelected) WriteCells(kHeaderBlock, R.HeaderTrailerCells);
  WriteCells(kInsuredBlock, R.InsuredCells);
}

// Writes a policy with its coverages. The first coverage continues the line of the insured cells;
// each later one starts a new line that repeats them, so three coverages with data give three
// lines. A policy without coverages gives one line with the insured cells alone.
void WriteTransactionGroupLines() {
  WriteInsuredCells();
  bool first = true;
  // Node 0 is the policy's own record, so the coverages begin at 1. The loop stops at the smallest
  // of the used nodes, the nodes present and the coverage count, so it does not run past the list
  // if these disagree.
  const size_t last = std::min<size_t>(GroupList.Used, GroupList.Nodes.size());
  for (size_t node = 1; node < last && node <= GroupList.CoverageCount(); ++node) {
    // A coverage that cannot be decoded is skipped before the line is broken, so it leaves no line
    // of its own and does not use up the first place.
    if (NodeRecordType(node) != 3 || !DecodeCoverageNode(node)) continue;
    // If the coverages so far gave nothing but blanks, the next one goes on in the same line. The
    // accumulator is cleared once per policy, so one cell with content is enough for the rest of
    // the group.
    if (!first && R.CoverageCells) {
      EndLine();
      WriteInsuredCells();
    }
    first = false;
    WriteCells(kCoverageBlock, R.CoverageCells);
  }
  EndLine();
}

// Writes a valuation policy. Unless coverages are combined, the second and later ones begin with
// the insured cells again. With combining, three coverages make one line: the insured cells once,
// followed by three sets of coverage cells.
void WriteValuationGroupLines() {
  WriteInsuredCells();
  int i = 0;
  const size_t last = std::min<size_t>(GroupList.Used, GroupList.Nodes.size());
  for (size_t node = 1; node < last && node <= GroupList.CoverageCount(); ++node) {
    if (NodeRecordType(node) != 3) continue;
    // Counts coverage nodes before they are decoded, unlike the transaction routine, so an
    // unreadable first coverage still makes the next one the second.
    ++i;
    if (i >= 2 && !ReportDefaults.CombineValuationData()) {
      // The old line is ended only when insured cells with content were written; otherwise the
      // repeated cells follow on the same line.
      if (R.InsuredCells) EndLine();
      WriteInsuredCells();
    }
    if (!DecodeCoverageNode(node)) continue;
    WriteCells(kCoverageBlock, R.CoverageCells);
    // Without related coverages, the group ends after the first coverage that could be written.
    // One that failed to decode does not count, because the loop has already moved on to the next.
    if (!ReportDefaults.RelatedCoveragesIncluded()) break;
  }
  EndLine();
}

// ---- Header block ------------------------------------------------------------------------------
void WriteHeaderBlock() {
  const std::string& q = R.q;
  const std::string& s = R.s;
  Put(q + "Editor           " + s + q + ProgramInfo.ProgramCode + s + q + ProgramInfo.Version + s + q +
      PadRight(UserCode, 3) + s + q + RunDateText + s + kEnd);
  Put(q + "Ceding company   " + s + q + CompanyName + s + kEnd);
  // The reinsurer: the two characters before the last four of the file name.
  const size_t slash = SOAFileName.find_last_of('/');
  // The name without its directory, so the reinsurer's two characters are not taken from a folder
  // name.
  const std::string file = slash == std::string::npos ? SOAFileName : SOAFileName.substr(slash + 1);
  // Shorter names have no such characters, and size() - 6 would wrap around on an unsigned number.
  if (file.size() >= 6) {
    // For "TX01AB.DAT", ten characters long, this takes two from index 4: "AB".
    const std::string code = file.substr(file.size() - 6, 2);
    const std::string name = CO.GetCompanyName(code);
    // The lookup's answer for an unknown code contains "Not in"; the line is left out then.
    if (name.find("Not in") == std::string::npos) Put(q + "Reinsurer        " + s + q + name + s + kEnd);
  }
  Put(std::string(kEnd) + q + "Input File      " + q + " " + q + SOAFileName + q + kEnd);
  std::string items;
  // The helpers collect lines in items and differ in what stands between label and value: item
  // uses R.s, vitem a blank between the quotes. In a text report both come to a single blank.
  auto item = [&](const char* label, const std::string& value) { items += q + label + s + q + value + q + kEnd; };
  auto vitem = [&](const char* label, const std::string& value) {
    items += q + label + q + " " + q + value + q + kEnd;
  };
  if (Transaction()) {
    item("File Type       ", "T" + Num(T1().RecordType));
    item("Run Date        ", DateCellText(T1().RunDate));
    item("Reins FEIN      ", Txt(T1().ReinsFEIN, 9));
    item("Ceding FEIN     ", Txt(T1().CompanyFEIN, 9));
    items += q + "Report Dates    " + s + q + DateCellText(T1().BeginningDate) + q + " - " + q +
             DateCellText(T1().EndingDate) + q + kEnd;
    item("CurrencyIdent   ", Txt(T1().CurrencyIdentifier, 3));
    items += q + "Currency Scale  " + s + Chr(T1().CurrencyScale) + kEnd;
  } else {
    vitem("File Type      ", "V" + Num(V1().RecordType));
    vitem("Run Date       ", DateCellText(V1().RunDate));
    // The valuation header's numbers as decoded (without trailing blanks).
    vitem("Reins FEIN     ", Clean(V1().ReinsurerFEIN));
    vitem("Ceding FEIN    ", Clean(V1().CompanyFEIN));
    vitem("Valuation Date ", DateCellText(V1().ValuationDate));
    vitem("CurrencyIdent  ", Txt(V1().CurrencyIdentifier, 3));
    items += q + "Currency Scale " + q + " " + Chr(V1().CurrencyScale) + kEnd;
  }
  Put(items + kEnd);
}

// The header record of the file decoded into the codec (the header block
// reads its values).
void ReadHeaderRecord() {
  // Remembers the position, decodes record 0 and goes back, so the caller's place in the file is
  // the same afterwards. What does change is the codec, which now holds the header.
  const int64_t kept = SOA.CurrentRecord();
  SOA.Seek(0);
  SOA.ReadNext();
  SOA.Seek(kept);
}

}  // namespace

// ---- Public routines -------------------------------------------------------------------------------
std::string ProposedReportName(const std::string& baseName, bool spreadsheet) {
  const size_t slash = baseName.find_last_of('/');
  const size_t start = slash == std::string::npos ? 0 : slash + 1;
  // A dot counts only behind the last slash, so a dot in a folder name is not taken for an
  // extension: "/a.b/file" gives "/a.b/file.TXT", and "/a/file.dat" gives "/a/file.TXT" or
  // "/a/file.CSV".
  const size_t dot = baseName.find_last_of('.');
  std::string name = dot != std::string::npos && dot >= start ? baseName.substr(0, dot + 1) : baseName + ".";
  return name + (spreadsheet ? "CSV" : "TXT");
}

std::string DateCellText(int32_t date) {
  // Asks the company setting directly instead of R.Spreadsheet, so the result does not depend on a
  // report having been opened.
  if (CompanySetUp.SpreadsheetFlag) return FormatPictureText("BBBBBBBB", date);
  return DateToText(date, 4);
}

// Centres a title in a line of 52 stars. "Selection Criteria" has 18 characters: p is 17, the text
// with its two blanks starts at index 16 and takes 20 places, and 16 stars remain on either side.
// An empty title gives the plain line that closes a box.
std::string BoxTitleText(const std::string& title) {
  std::string line(52, '*');
  if (title.empty()) return line;
  const int p = (52 - static_cast<int>(title.size())) / 2;
  const std::string text = " " + title + " ";
  // A title of 50 characters or more starts at index 0; what does not fit is cut off, so the line
  // keeps its width of 52.
  const size_t at = static_cast<size_t>(std::max(1, p) - 1);
  line.replace(at, std::min(text.size(), line.size() - at), text.substr(0, line.size() - at));
  return line;
}

int64_t ReportPoliciesFound() { return R.PoliciesFound; }

// Prepares the report up to its column headings. The layout is chosen first, since legend and
// headings follow it. False means that the user gave no name or that the output could not be
// started; R.Open is then not set by this call, and the caller must not go on to write lines.
bool OpenReport() {
  if (!Criteria.Flags[kSummaryReport]) ChooseReportFields(ReportLayout);
  const bool spreadsheet = (Prefs() & kSpreadsheetReport) != 0;
  std::string name = ProposedReportName(ReportFileName, spreadsheet);
  // An automatic run takes the proposed name as it stands. It also skips the question about an
  // existing file further down, so such a file is replaced.
  if (!AutomaticMode) {
    std::string answer = name;
    if (!platform::ui().InputBox("Output File Name", name, answer) || answer.empty()) return false;
    name = answer;
  }
  // Kept globally: FinishReport and RunReport need the name afterwards, and the next proposal is
  // derived from it.
  ReportFileName = name;

  // Clears the former report's state, including its selected columns. It comes after the name has
  // been given, so cancelling that question leaves the former results readable.
  R = tReport{};
  // An existing report is overwritten, or (answered No) appended to.
  std::string earlier;
  if (!AutomaticMode && platform::FileExists(name)) {
    const platform::Button b = platform::ui().MessageBox(platform::MsgType::Confirmation,
                                                         platform::btnYes | platform::btnNo, "",
                                                         " Y:Overwrite N:Append File? ");
    if (b == platform::btnNo) {
      R.Appending = true;
      // Appending means writing a new file that begins with the old text, so the old text is read
      // whole before the output is begun. The limit is 2 to the power 34 bytes, or 16 GiB.
      const platform::tIoResult r = platform::ReadWholeFile(name, uint64_t{1} << 34, earlier);
      if (!r.Ok()) R.Failed = true;
    }
  }
  const platform::tIoResult begun = R.Output->Begin(name);
  // An earlier file that could not be read ends here as well; going on would replace it with a
  // report that lacks its text.
  if (!begun.Ok() || R.Failed) {
    R.Output->Abandon();
    // Flush drops text while this flag is set, so it is cleared together with the attempt that
    // failed.
    R.Failed = false;
    // What the file layer refused (a link, a hard-linked or special file) is named.
    // An automatic run that writes no report ends with a non-zero exit code.
    if (AutomaticMode) gExitCode = 1;
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "The Output File " + name +
                                  " has been opened by another application, please close it first!" +
                                  (begun.Detail.empty() ? "" : " (" + begun.Detail + ")"));
    return false;
  }
  R.Open = true;
  R.Csv = spreadsheet;
  R.Spreadsheet = CompanySetUp.SpreadsheetFlag;
  // The punctuation has to be in place before the first line is written, because each writer puts
  // it around its text.
  R.q = R.Csv ? "\"" : "";
  R.s = R.Csv ? "\"," : " ";
  R.s0 = R.Csv ? "," : " ";
  // The earlier text goes first, unchanged, and the new report's header block follows it in the
  // same output.
  if (!earlier.empty()) Put(earlier);
  // The header block shows values of T1 or V1, which are filled by decoding the file's first
  // record.
  ReadHeaderRecord();
  if (!(Prefs() & kSuppressHeadings)) WriteHeaderBlock();
  R.PoliciesFound = 0;
  R.BaseFace = R.RiderFace = 0;
  WriteReportHeadings();
  return true;
}

void WriteHeaderRecordLine() {
  // With combined header data there is no line of its own: WriteInsuredCells puts the header cells
  // in front of the policy lines.
  if (!R.Open || R.Combine) return;
  R.HeaderTrailerCells = false;
  WriteHeaderCells();
}

// Writes the lines of the group read last, whose policy has already passed the criteria.
void WritePolicyLines() {
  if (!R.Open) return;
  ++R.PoliciesFound;
  // The accumulators describe one policy. Left over from the one before, a true CoverageCells
  // would break lines for a policy whose coverage cells are blank.
  R.HeaderTrailerCells = false;
  R.InsuredCells = false;
  R.CoverageCells = false;
  if (Transaction())
    WriteTransactionGroupLines();
  else
    WriteValuationGroupLines();
}

void WriteTrailerRecordLine() {
  if (!R.Open) return;
  WriteCells(kTrailerBlock, R.HeaderTrailerCells);
  EndLine();
}

// Writes the totals below the last line. Each of them begins with a line end and has none behind
// it, so the lines are set apart from what precedes them and the report ends right after the last
// total.
void WriteReportTotals() {
  auto line = [](const char* label, double value) {
    // In CSV this starts with an empty cell, followed by the label and the amount in quotes, so
    // the totals stand from the second column on. In text, the empty cell is a single blank.
    Put(std::string(kEnd) + R.q + R.q + R.s0 + R.q + label + R.q + R.s0 + R.q +
        FormatPictureText("BBB,BBB,BBB,BBB", std::round(value)) + R.q);
  };
  line("Total Policies Found     = ", static_cast<double>(R.PoliciesFound));
  line("Ceded Base Policies Face = ", R.BaseFace);
  line("Ceded Rider Face         = ", R.RiderFace);
}

// Ends the report and returns whether it went well; an empty report that was deleted on request
// counts as success. The parameter is the number of policies selected, and it decides about the
// deletion.
bool FinishReport(int64_t selected) {
  if (!R.Open) return false;
  // Cleared first, so a second call returns false and the line writers do nothing from here on.
  R.Open = false;
  if (selected == 0 && (Prefs() & kDeleteEmptyReport)) {
    // An empty report leaves nothing behind; a file it was to be added to
    // keeps what it held.
    R.Output->Abandon();
    R.Buffer.clear();
    // The abandoned output leaves the name to whatever file was there before. That file is removed
    // too, so an older report is not mistaken for the result of this run.
    if (!R.Appending) std::remove(ReportFileName.c_str());
    return true;
  }
  // A report without policies repeats the criteria under its headings, which shows what was
  // searched for.
  if (R.PoliciesFound == 0) WriteCriteriaEcho();
  WriteReportTotals();
  // Up to a megabyte is still in the buffer and has to reach the output before the commit. The
  // flush can fail as well, so R.Failed is tested after it.
  Flush();
  if (!R.Failed) {
    const platform::tIoResult r = R.Output->Commit();
    if (!r.Ok()) {
      R.Failed = true;
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                                "The report " + ReportFileName + " could not be written: " + r.Text());
    }
  } else {
    R.Output->Abandon();
  }
  // Covers a failed write during the run and a failed commit alike.
  if (R.Failed) gExitCode = 1;
  return !R.Failed;
}

// Stays 1 once a report has failed, even if a later one succeeds.
int ReportExitCode() { return gExitCode; }

// Runs a report from start to end over the open file. Records are taken in groups, a policy
// together with its coverages, and the type of the group's first record decides which writer gets
// it. The form, when there is one, shows the progress.
void RunReport() {
  SOA.Seek(0);
  PoliciesSelected = 0;
  if (!OpenReport()) return;
  // Has to follow OpenReport, which settles the layout and resets R. Valuation files pass null, as
  // they have no choice of fields.
  const tSOAT3Class::tRefs* coverageFields = Transaction() ? &CoverageFieldsRead() : nullptr;
  TfrmCriteriaForm* form = AutomaticMode ? nullptr : CriteriaForm;
  if (form) {
    form->btnOkay->setEnabled(false);
    form->show();
    form->CreateProgressPanel("Please wait while I write the file");
  }
  using clock = std::chrono::steady_clock;
  // Set one second back, so the first pass of the loop already updates the display.
  auto shown = clock::now() - std::chrono::seconds(1);
  const int64_t count = SOA.RecordCount();
  int64_t n = 0;
  while (n < count) {
    // Fills the group list from record n on; node 0 is that record and its coverages follow.
    ReadPolicyGroup(n);
    switch (NodeRecordType(0)) {
      case 1:
        WriteHeaderRecordLine();
        break;
      case 2:
        // The group's coverages are decoded for the report's fields only
        // while the report reads them (a window drawn meanwhile gets them
        // whole).
        SOATX.T3->Wanted = coverageFields;
        // Matching happens under the same field selection as writing, which is why the criteria's
        // fields are marked as well.
        if (PolicyMatches()) WritePolicyLines();
        SOATX.T3->Wanted = nullptr;
        break;
      case 9:
        WriteTrailerRecordLine();
        break;
      default:
        break;
    }
    // Steps over the record and its coverages: a policy at record 1 with three coverages is
    // followed by record 5. The step is at least 1, so the loop reaches the end of the file.
    n += static_cast<int64_t>(GroupList.CoverageCount()) + 1;
    const auto now = clock::now();
    // The display is updated at most ten times a second, as drawing for each group would slow the
    // run; the last group is shown regardless of the time.
    if (form && (n >= count || now - shown >= std::chrono::milliseconds(100))) {
      shown = now;
      form->UpdateProgress(n, count);
      if (ReportProgressShown) ReportProgressShown(*form);
    }
  }
  // Leaves the browse position on the last record read: with 100 records and n at 100, 199 % 100
  // is 99. The test for an empty file avoids a division by zero.
  if (count > 0) BrowsePosition = (count + n - 1) % count;
  const bool written = FinishReport(PoliciesSelected);
  // Done before the result is looked at, so the panel goes away after a failed report too.
  if (form) form->FreeProgressPanel();
  if (!written) return;
  const uint16_t p = Prefs();
  // The same condition under which no file is left: there is nothing to log as written and nothing
  // to open.
  const bool deleted = (p & kDeleteEmptyReport) && R.PoliciesFound == 0;
  if (!deleted) LogViewerMessage("Report " + ReportFileName);
  if ((p & kDontOpenReport) || deleted) return;
  // Without a desktop nothing is started: the run log tells where the report is.
  if (!platform::DesktopSession()) return;
  int error = 0;
  // A failure to start the document program does not change the report's result; it is noted in
  // the trace with its error number.
  const bool started = platform::OpenDocument(ReportFileName, error);
  WriteTrace("OpenDocument " + ReportFileName + (started ? ": started" : ": not started, error " + Num(error)),
             "Reports");
}
