/*
 * Holds the field tables of the transaction and valuation reports and turns either one into the
 * pages of the field chooser. A Choose function settles the layout, has BuildPages create the
 * frame and fill it from its catalogue, shows the chooser and then offers to save. The same build
 * function is left with the chooser as its Rebuild callback, so that a resize can fill the pages
 * again. Everything meets in the global ReportDefaults, whose counters BuildPages resets before it
 * adds pages and options, in that order.
 */
#include "programs/vtre10/catalogues.h"

#include "programs/vtre10/chooser.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/viewer.h"

namespace {

// Hint texts shared by several entries: the FEIN one serves both catalogues, the other the
// valuation header and trailer.
const char* kFEIN = "Federal Employer ID Number (U.S.)";
const char* kStat = "Reserves are Staturory or Tax (U.S.)";

// These captions reach the title buttons unescaped, so the '&' makes the following digit the
// button's shortcut key.
const tCataloguePage kTransactionPages[4] = {
    {"T&1", "Header fields"}, {"T&2", "Insured fields"}, {"T&3", "Coverage fields"}, {"T&9", "Trailer fields"}};
const tCataloguePage kValuationPages[4] = {
    {"V&1", "Header fields"}, {"V&2", "Insured fields"}, {"V&3", "Coverage fields"}, {"V&9", "Trailer fields"}};

// Stamps one page number, 1 to 4, on a list of caption and hint pairs.
std::vector<tCatalogueEntry> Page(int page, std::initializer_list<std::pair<const char*, const char*>> entries) {
  std::vector<tCatalogueEntry> out;
  for (const auto& [caption, hint] : entries) out.push_back({caption, hint, page});
  return out;
}

// Appends the pages in the order given. That order fixes the option numbers: the 17 header fields
// of the transaction catalogue take 1 to 17, so the insured page starts at 18.
std::vector<tCatalogueEntry> Join(std::initializer_list<std::vector<tCatalogueEntry>> pages) {
  std::vector<tCatalogueEntry> out;
  for (const auto& p : pages) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fills the chooser from a catalogue. `fresh` makes a new frame first; without it the frame on
// screen is kept and refilled, as a resize needs. Does nothing when ReportDefaults has no chooser
// state.
void BuildPages(bool fresh, const std::vector<tCatalogueEntry>& entries, const tCataloguePage* pages) {
  tVL10DefaultClass& d = ReportDefaults;
  if (!d.Chooser) return;
  int counts[4] = {0, 0, 0, 0};
  // Page must be 1 to 4 here, as it indexes the array without a check.
  for (const tCatalogueEntry& e : entries) ++counts[e.Page - 1];
  int units = 0;
  // The transaction pages hold 17, 23, 50 and 3 fields, which makes 1 + 1 + 2 + 1 = 5 units.
  for (int c : counts) units += PageWidthUnits(c);
  // The frame wants all captions at once because its width follows from the widest check box.
  if (fresh) {
    std::vector<std::string> captions;
    for (const tCatalogueEntry& e : entries) captions.push_back(e.Caption);
    CreateChooserFrame(captions, units);
  }
  // AddFieldOption numbers each option from this count and places it by the count of its page.
  // Without the reset, a rebuild of the 93 transaction fields would go on at option 94 and read
  // the wrong marks from the layout.
  d.OptionTotal = 0;
  for (int& n : d.PageOptions) n = 0;
  // Set back each time because AddFieldOption lowers it when a column does not fit the window's
  // height; a window made taller again gets its 25 rows back.
  d.RowsPerColumn = 25;
  // Needed before the options are added, since the column step is worked out from it.
  d.Chooser->ColumnCount = units;
  // The pages come first: an option whose page has no panel is dropped.
  for (int p = 1; p <= 4; ++p) AddChooserPage(p, pages[p - 1].Caption, pages[p - 1].Hint);
  for (const tCatalogueEntry& e : entries) AddFieldOption(e.Caption, e.Hint, e.Page);
  // Comes last because the final page widths depend on how many options each page received.
  LayOutChooserPages();
}

// The common course of both reports. `kind` must belong to the catalogue that `build` uses, since
// the same option number means a different field in the other catalogue.
void ChooseFields(tLayoutRecord& layout, const char* kind, void (*build)(bool)) {
  tVL10DefaultClass& d = ReportDefaults;
  // A false result ends the matter in automatic mode only; otherwise the chooser still opens so
  // that fields can be picked by hand.
  if (!d.ChooseLayout(layout, kind) && AutomaticMode) return;
  if (!d.Chooser) return;
  build(true);
  // Must be in place before the chooser is shown, because from then on a resize calls it to refill
  // the pages.
  d.Chooser->Rebuild = build;
  ShowFieldChooser();
  // Offered once the chooser has closed, when the choices have been stored.
  d.OfferToSaveLayout(layout, kind);
}

}  // namespace

// Rounds up: 25 entries give 1 and 26 give 2. An empty page still counts 1 so that it keeps some
// width. The chooser divides its width by the same rule in PageWidthOf, and the two must stay
// equal.
int PageWidthUnits(int entries) { return entries <= 0 ? 1 : (entries + 24) / 25; }

const tCataloguePage* TransactionPages() { return kTransactionPages; }
const tCataloguePage* ValuationPages() { return kValuationPages; }

// Built at the first call and kept for the rest of the run, so the reference stays valid. The
// pages begin at options 1, 18, 41 and 91. Captions such as "ID" and "Policy Number" repeat across
// pages, so an entry is known by its place and not by its caption.
const std::vector<tCatalogueEntry>& TransactionCatalogue() {
  static const std::vector<tCatalogueEntry> table = Join({
      Page(1, {{"ID", "T1 identification"}, {"Run Date", ""}, {"Reins FEIN", kFEIN}, {"Company FEIN", kFEIN},
               {"Treaty Code", ""}, {"Beginning Date", ""}, {"Ending Date", ""}, {"Currency", ""},
               {"Ceding Company Code", ""}, {"Reinsurer Code", ""}, {"Reinsurer Filler", ""}, {"Record Size", ""},
               {"Version", ""}, {"User", ""}, {"ProcessingType", ""}, {"ProcessingOffice", ""},
               {"ProcessingRegion", ""}}),
      Page(2, {{"ID", "T2 identification"}, {"Policy Number", ""}, {"Insured Sequence Number", ""},
               {"Joint Indicator", ""}, {"Insured Name", ""}, {"Birthdate", ""}, {"Sex", ""},
               {"Place Of Birth", ""}, {"Place Of Residence", ""}, {"Canadian Indicator", ""},
               {"Social Security Number", "Identification Number"}, {"Ceding Company Control", ""},
               {"Production Bonus Eligibility", ""}, {"Age Basis", ""}, {"Underwriting Class", "Preferred Basis"},
               {"Smoker Habit", ""}, {"Medical NonMed", ""}, {"Issue Type", ""}, {"Auto Fac Fac/Oblig", ""},
               {"Assumed Treaty", ""}, {"Life Index Number", ""}, {"Alias ID", ""}, {"Reinsurer Filler", ""}}),
      Page(3, {{"ID", ""}, {"Policy Number", ""}, {"Insured Seq Number", ""}, {"Plan Code", ""},
               {"Coverage Sequence Number", ""}, {"Coverage Risk Type", ""}, {"Transaction Process Date", ""},
               {"Transaction Code", ""}, {"Transaction Effective Date", ""}, {"Reinsurance Method", ""},
               {"UL DB Option", ""}, {"Rating Ratio", ""}, {"Flat Extra", ""}, {"Smoker Rate Indicator", ""},
               {"Issue Age", ""}, {"Joint Issue Age", ""}, {"Policy Date", ""}, {"Attained Age", ""},
               {"Reinsurance Duration", ""}, {"Direct Face Amount", ""}, {"Reinsured Face Amount", ""},
               {"Reinsured Amount At Risk", ""}, {"Retention Indicator", ""}, {"Reinsurance Premium Type", ""},
               {"Reinsurance Premium Mode", ""}, {"Annual Total Gross Premium", ""},
               {"Modal Gross Standard Premium", ""}, {"Modal Gross Substandard Premium", ""},
               {"Modal Gross Flat Extra Premium", ""}, {"Modal Standard Allowance or Discount", ""},
               {"Modal Substandard Allowance or Discount", ""}, {"Modal Flat Extra Allowance or Discount", ""},
               {"Reinsurance Policy Fee", ""}, {"Administrative Fee", ""}, {"Life Cash Value", ""},
               {"Life Dividends", ""}, {"Life Lapse Charge Back", ""}, {"LIfe Recapture Fee", ""},
               {"Policy Loan Interest", ""}, {"Premium Tax Reimbursement", ""}, {"Reinsurance Paid-To Date", ""},
               {"Original Policy Date", ""}, {"Previous Policy Numbers", ""}, {"Transaction Process Time", ""},
               {"Insurance Type", ""}, {"Maturity/Expiry", ""}, {"Disability Income Fields", ""},
               {"Coverage ID", ""}, {"TreatyKey", "Key to the Treaty file"}, {"Reinsurer Filler", ""}}),
      Page(4, {{"ID", "T9 identification"}, {"Record Count", ""},
               {"FinalReinsPremTotal", "Final Reinsurance Premium Total"}}),
  });
  return table;
}

// Kept like the transaction table, with pages beginning at options 1, 19, 43 and 88. A field
// inserted in the middle would shift the later numbers, and stored layouts would then mark the
// wrong fields.
const std::vector<tCatalogueEntry>& ValuationCatalogue() {
  static const std::vector<tCatalogueEntry> table = Join({
      Page(1, {{"ID", "V1 identification"}, {"Stat or Tax", kStat}, {"Run Date", ""}, {"Valuation Date", ""},
               {"Reins FEIN", kFEIN}, {"Company FEIN", kFEIN}, {"Treaty Code", ""}, {"Currency ID & Scale", ""},
               {"Ceding Company Code", ""}, {"Reinsurer Code", ""}, {"SOAVLVersion", ""}, {"VL01Version", ""},
               {"VL02Version", ""}, {"User", ""}, {"ProcessingOffice", ""}, {"ProcessingRegion", ""},
               {"ProcessingType", ""}, {"CFKey", ""}}),
      Page(2, {{"ID", "V2 identification"}, {"Policy Number", ""}, {"Insured Sequence Number", ""},
               {"Reinsurance Method", ""}, {"Reinsurance Status", ""}, {"Joint Indicator", ""},
               {"Insured Last Name", ""}, {"Insured First Name", ""}, {"Insured Middle Name", ""},
               {"Insured Name Descriptor", ""}, {"Birthdate", ""}, {"Sex", ""}, {"Place Of Residence", ""},
               {"Canadian Indicator", ""}, {"Age Basis", ""}, {"Auto Fac Fac/Oblig", ""}, {"Class Code", ""},
               {"Assumed Treaty", ""}, {"Life Index Number", ""}, {"AliasID", ""}, {"Cession Number", ""},
               {"Reinsurance PTD", ""}, {"Smoke", ""}, {"Reinsurer Filler", ""}}),
      Page(3, {{"ID", ""}, {"Policy Number", ""}, {"Insured Seq Number", ""}, {"Plan Code", ""},
               {"Coverage Sequence Number", ""}, {"Coverage Risk Type", ""}, {"Valuation Issue Date", "Policy Date"},
               {"Issue Age", ""}, {"Joint Issue Age", ""}, {"Valuation Issue Age", ""}, {"Valuation Duration", ""},
               {"Smoker Rate Indicator", ""}, {"Reinsurance Method", ""}, {"Rate Band", ""}, {"Rating Ratio", ""},
               {"Direct Face Amount", ""}, {"Reinsured Face Amount", ""}, {"Reinsured Amount At Risk", ""},
               {"Reinsurance Premium Mode", ""}, {"Gross Standard Premium", "Annual Gross Standard Premium"},
               {"Gross Substandard Premium", "Annual Gross Substandard Premium"},
               {"Gross Flat Extra Premium", "Annual Gross Flat Extra Premium"}, {"Flat Extra", ""},
               {"Reins Val Net Premium", "Reinsurance Valuation Net Premium"}, {"Standard Mortality Table", ""},
               {"Standard Interest Rate", ""}, {"Standard Function", ""}, {"Standard Method", ""},
               {"Substandard Method", ""}, {"Standard Reserve", "Valuation Standard Reserve"},
               {"Substandard Reserve", "Valuation Substandard Reserve"},
               {"Deficiency Reserve", "Valuation Deficiency Reserve"},
               {"Deferred Net Premium", "Valuation Deferred Net Premium"}, {"Coverage ID", "Client Coverage ID"},
               {"Insurance Type", "Insurance Type & SubType"}, {"Status Code", "Status Code and SubCode"},
               {"Maturity Expiry", "Maturity Expiry Type and Value"}, {"Reinsurance PTD", "Reinsurance PaidToDate"},
               {"Termination Flag", "T=Terminated Policy"}, {"Disability Fields", "Disability Fields"},
               {"TreatyKey", "Key to the Treaty file"}, {"Original Policy", "Converted from this Policy"},
               {"Original Policy Date", "Policy Date of Original Policy"},
               {"Years Since Underwriting", "Years Since Underwriting"}, {"Reinsurer Filler", ""}}),
      Page(4, {{"ID", "V9 identification"}, {"Stat or Tax", kStat}, {"Run Date", ""}, {"Valuation Date", ""},
               {"Reins FEIN", kFEIN}, {"Company FEIN", kFEIN}, {"Treaty Code", ""}, {"Currency ID & Scale", ""},
               {"Record Count", ""}}),
  });
  return table;
}

// Takes just the `fresh` flag so that it fits the Rebuild callback; catalogue and page titles are
// bound here.
void BuildTransactionPages(bool fresh) { BuildPages(fresh, TransactionCatalogue(), kTransactionPages); }
void BuildValuationPages(bool fresh) { BuildPages(fresh, ValuationCatalogue(), kValuationPages); }

// The kind goes along both when a layout is chosen and when it is offered for saving, which keeps
// the two kinds of layout apart.
void ChooseTransactionReportFields(tLayoutRecord& layout) {
  ChooseFields(layout, "TRX", BuildTransactionPages);
}
void ChooseValuationReportFields(tLayoutRecord& layout) { ChooseFields(layout, "VAL", BuildValuationPages); }

tLayoutRecord ReportLayout{};

// The file's kind is asked at each call, so it must be known by then.
void ChooseReportFields(tLayoutRecord& layout) {
  if (IsValuationFile()) ChooseValuationReportFields(layout);
  else ChooseTransactionReportFields(layout);
}
