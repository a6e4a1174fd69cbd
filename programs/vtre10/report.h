// The policy report of the viewer: the policies of the open statement that
// pass the selection criteria, one line per coverage with the columns of the
// report layout, as blank-separated text ("TXT") or as quoted cells for a
// spreadsheet ("CSV", preference bit 1). Every line ends with CR LF.
//
// A report is: the header block (who wrote it, the companies, the input
// file, the statement's header values), the "Selection Criteria" box, the
// field legend, the column headings, one line per header record, the lines of
// each policy group, one line per trailer record, and the totals. Columns are
// bound to the catalogue entries that select them by the entries' captions,
// so the order of the columns never depends on the order of the flags. The
// coverage records of a text transaction statement are decoded for the
// fields the selected columns and the criteria read, no others.
//
// The report is one whole output: it appears under its name only when it was
// written and closed completely. A failed write or close is told with the
// file's name and makes ReportExitCode() non-zero; nothing is half-written.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class TfrmCriteriaForm;

// Set by the Report menu item; the criteria form's Okay then runs the report.
extern bool ReportRequested;

// ---- The writer ---------------------------------------------------------------------
// Fields, name ("Output File Name" outside automatic mode), overwrite or
// append question, header block and headings. False when the name was
// cancelled or the file could not be opened (told to the user).
bool OpenReport();
void WriteHeaderRecordLine();
void WritePolicyLines();
void WriteTrailerRecordLine();
// Ends and closes the report; an empty report is deleted when preference
// bit 0 is set. False when the report could not be written.
bool FinishReport(int64_t selected);
void WriteReportTotals();
// Policy groups written since the report was opened.
int64_t ReportPoliciesFound();

// ---- Small writers (also for the tests) ------------------------------------------------
// The proposed report name: the file-name part cut after its last dot (or
// given a dot when it has none) followed by the extension; folders are
// never cut.
std::string ProposedReportName(const std::string& baseName, bool spreadsheet);
// A date cell: "dd-Mmm-yyyy", or yyyymmdd right-aligned in 8 characters
// with the company's spreadsheet setting.
std::string DateCellText(int32_t date);
// The 52-character star line with the title centred in it.
std::string BoxTitleText(const std::string& title);

// ---- The run ----------------------------------------------------------------------------
// The whole report over the open file: the group walk, the criteria test,
// the progress on the criteria form, and the hand-off of the finished file
// to the desktop (unless preference bit 9, or an empty report with bit 0).
void RunReport();
// Called after each progress update on the criteria form (for pictures and
// checks of the panel); none by default.
extern std::function<void(TfrmCriteriaForm& form)> ReportProgressShown;
// 0 while every report of the run was written; 1 after a failed one.
int ReportExitCode();
