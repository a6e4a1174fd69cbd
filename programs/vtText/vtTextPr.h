// The raw printing program vtText: printer-ready files, chosen by a mask on
// the command line or in an open dialog, sent unchanged to a printer chosen
// by name or from a list, one spooler job per file; in manual duplex two
// jobs per file (the even pages, then after the user has turned the paper
// the odd pages), optionally with the page number stamped along the edge.
//
// Command line (from parameter 4, upper-cased): -D manual duplex, -F<mask>
// files of the data directory, -N page numbers (duplex only), -P<name> the
// printer (empty: the default), -T test messages. A file that cannot be
// opened or printed is reported and the next one is printed; the program
// then ends with a non-zero exit code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/printing.h"

struct tPrintSwitches {
  bool TestMode = false;
  bool ManualDuplex = false;
  bool PageNumbers = false;
  bool PrinterNamed = false;
  bool MaskGiven = false;
  std::string FileMask;
};
extern tPrintSwitches PrintSwitches;
// The files found by the F switches, in the order found (name order per mask).
extern std::vector<std::string> FileList;
// The printers as the list shows them, and the chosen one (-1: the default).
extern std::vector<platform::PrintDestination> Printers;
extern int PrinterIndex;
// Set when a file could not be printed.
extern bool AnyFileFailed;

void ReadPrintSwitches();
std::string PrinterNameOnly(const std::string& entry);
std::string NormalizePrinterName(const std::string& name);
void SelectPrinterByName(const std::string& name);
void SelectDefaultPrinter();
void FindFilesByMask(const std::string& mask);
void AddFileToList(const std::string& name);
void PrintFileList();
// "<n><text>" in a box with an OK button.
void TestMessage(int number, const std::string& text);
// The page-number stamp that takes the place of page n's form feed.
std::string PageNumberStamp(int n);

// The printer list "Choose a Printer": none ends the program ("No Printers
// are available"), one is taken without a list, several are offered.
void RunPrinterList();

class TvtTextPrint {
 public:
  std::string Caption = "Printer Ready Files";
  void ProcessSelection(const std::vector<std::string>& files);
  void ProcessFile(const std::string& fileName);
  bool InitializePrinter(const std::string& documentName);
  bool FinalizePrinter();

 private:
  bool PrintDuplex(const std::string& fileName);
  bool CopyPrinterSetup();
  bool ScanPageBlock();
  bool PrintAlternatePages();
  bool PrintOddPages(const std::string& fileName);
  bool Send(const char* data, size_t size);
  void ReportJobError();

  platform::tFile file_;
  int64_t readPos_ = 0;
  std::string printerName_;
  platform::RawPrintJob job_;
  // The duplex scan: the block, its byte count, the position (from 0).
  std::vector<char> block_;
  size_t count_ = 0, pos_ = 0;
  bool printing_ = false;
  int pageCounter_ = 0;
};

// The program body.
void vtTextp();
