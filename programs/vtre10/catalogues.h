// The report field catalogues: the fields a transaction or valuation report
// can show, on four pages (header, insured, coverage, trailer record). An
// entry's place over the four pages in order (1-based) is its option number
// in a stored layout record, so the tables below never change order.
#pragma once
#include <string>
#include <vector>

#include "programs/vtre10/layouts.h"

struct tCatalogueEntry {
  const char* Caption;
  const char* Hint;  // "" for most
  int Page;          // 1-4
};
struct tCataloguePage {
  const char* Caption;  // "T&1"
  const char* Hint;     // "Header fields"
};

const std::vector<tCatalogueEntry>& TransactionCatalogue();  // 93 entries, kind "TRX"
const std::vector<tCatalogueEntry>& ValuationCatalogue();    // 96 entries, kind "VAL"
const tCataloguePage* TransactionPages();                   // 4 pages
const tCataloguePage* ValuationPages();
// Width units of a page: one per 25 entries or part of 25.
int PageWidthUnits(int entries);

// The layout before a report: ChooseLayout, then (unless nothing was picked
// in automatic mode, or the store was not found) the chooser and the offer
// to save the changed layout. `layout` is the report's layout record.
void ChooseTransactionReportFields(tLayoutRecord& layout);
void ChooseValuationReportFields(tLayoutRecord& layout);
// (Re)builds the chooser's pages and boxes; `fresh` makes a new chooser.
void BuildTransactionPages(bool fresh);
void BuildValuationPages(bool fresh);

// The layout record of the report; the choice for the open file's kind
// (transaction or valuation catalogue).
extern tLayoutRecord ReportLayout;
void ChooseReportFields(tLayoutRecord& layout);
