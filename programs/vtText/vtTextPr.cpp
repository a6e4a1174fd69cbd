/*
 * Sends printer-ready files as raw bytes to a spooler job, either straight through or as two
 * passes for manual duplex. vtTextp reads the switches into the globals, settles the printer and
 * the files, and hands each file to ProcessFile. The duplex pass reads in blocks and splits them
 * at form feeds, with the position, page number and print-or-skip state kept in members because a
 * page may run across blocks. Failures set AnyFileFailed, which decides the exit code, while the
 * next file is still tried.
 */
#include "programs/vtText/vtTextPr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "forms/choiceboxes.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

tPrintSwitches PrintSwitches;
std::vector<std::string> FileList;
std::vector<platform::PrintDestination> Printers;
int PrinterIndex = -1;
bool AnyFileFailed = false;

namespace {

constexpr size_t kBlock = 65536;
constexpr char kEsc = 27;
constexpr char kFormFeed = 12;

std::string DataPath() { return CF.Used.Text[kCFUsedDataPath]; }

void ShowError(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "vtText", text);
}

}  // namespace

void TestMessage(int number, const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnOK, "Confirm",
                            "<" + std::to_string(number) + "><" + text + ">");
}

// Ends with a form feed of its own, because PrintAlternatePages leaves out the one of the page;
// without it the next page would run on.
std::string PageNumberStamp(int n) {
  return std::string("\x1b(10U\x1b(s1p6v5T\x1b*p60x2450Y\x1b&a90P") + std::to_string(n) + "\x1b&a0P\x0c";
}

// Cuts at the first " on": "LASER on LPT1" gives "LASER". An entry without it is returned whole.
std::string PrinterNameOnly(const std::string& entry) {
  const size_t at = entry.find(" on");
  return at == std::string::npos ? entry : entry.substr(0, at);
}

// "HP Laser 4" becomes "HPLASER4", so that case and blanks do not matter on the printer's side of
// the comparison.
std::string NormalizePrinterName(const std::string& name) {
  std::string out;
  for (char c : UpperAscii(name))
    if (c != ' ') out += c;
  return out;
}

void SelectDefaultPrinter() { PrinterIndex = -1; }

// `name` is compared as it comes, so it must already be upper case and without blanks. Without a
// match the index stays -1, the default printer; of several matches the last one wins.
void SelectPrinterByName(const std::string& name) {
  PrinterIndex = -1;
  for (size_t i = 0; i < Printers.size(); ++i)
    if (NormalizePrinterName(PrinterNameOnly(Printers[i].Entry())) == name) PrinterIndex = static_cast<int>(i);
}

void AddFileToList(const std::string& name) { FileList.push_back(name); }

void FindFilesByMask(const std::string& mask) {
  const std::string full = platform::ToPosixPath(DataPath() + mask);
  const size_t slash = full.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : full.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? full : full.substr(slash + 1);
  // The mask's own folder stays in front of each name.
  const std::string relative = platform::ToPosixPath(mask);
  const size_t maskSlash = relative.rfind('/');
  const std::string folder = maskSlash == std::string::npos ? "" : relative.substr(0, maskSlash + 1);
  for (const std::string& name : platform::ListDirectory(dir, pattern)) {
    if (platform::DirectoryExists(platform::JoinPath(platform::FindExisting(dir), name))) continue;
    AddFileToList(folder + name);
  }
}

void ReadPrintSwitches() {
  if (Parameter(3).find("???") != std::string::npos) RunRegionBox(nullptr);
  // Parameter 2 "??" is the shared start-up's company choice, already made.
  Printers = platform::PrintDestinations();
  for (size_t i = 4; i <= ParameterCount(); ++i) {
    // The added blank turns an empty parameter into " ", which the next line skips, and gives a
    // lone "-" a second character; TrimBlanks removes it from the values.
    const std::string p = UpperAscii(Parameter(i)) + " ";
    if (p[0] != '-' && p[0] != '/' && p[0] != '\\') continue;
    switch (p.size() > 1 ? p[1] : ' ') {
      case 'D':
        PrintSwitches.ManualDuplex = true;
        break;
      case 'F':
        // Several -F switches add up in FileList, and a file matched by two masks is listed twice;
        // FileMask keeps only the last mask.
        PrintSwitches.MaskGiven = true;
        PrintSwitches.FileMask = TrimBlanks(p.substr(2));
        FindFilesByMask(PrintSwitches.FileMask);
        break;
      case 'N':
        PrintSwitches.PageNumbers = true;
        break;
      case 'P': {
        // Set even when the name is empty or unknown, so that vtTextp does not show the printer
        // list.
        PrintSwitches.PrinterNamed = true;
        const std::string name = TrimBlanks(p.substr(2));
        if (name.empty()) {
          SelectDefaultPrinter();
        } else {
          SelectPrinterByName(name);
        }
        break;
      }
      case 'T':
        PrintSwitches.TestMode = true;
        break;
      default:
        break;
    }
  }
}

void PrintFileList() {
  TvtTextPrint printer;
  for (const std::string& name : FileList) printer.ProcessFile(DataPath() + name);
}

// ---- One file -----------------------------------------------------------------

void TvtTextPrint::ProcessSelection(const std::vector<std::string>& files) {
  for (const std::string& f : files) ProcessFile(f);
}

// The box shows only the error number; the spooler's text, if there is one, goes to standard
// error.
void TvtTextPrint::ReportJobError() {
  ShowError("error " + std::to_string(job_.ErrorCode()));
  if (!job_.ErrorText().empty()) std::fprintf(stderr, "vtText: %s: %s\n", printerName_.c_str(), job_.ErrorText().c_str());
  AnyFileFailed = true;
}

bool TvtTextPrint::InitializePrinter(const std::string& documentName) {
  if (job_.Start(printerName_, documentName)) return true;
  ReportJobError();
  return false;
}

bool TvtTextPrint::FinalizePrinter() {
  if (job_.Finish()) return true;
  ReportJobError();
  return false;
}

bool TvtTextPrint::Send(const char* data, size_t size) {
  if (job_.Write(data, size)) return true;
  ReportJobError();
  return false;
}

// The file is opened before the job is started, so a file that cannot be opened leaves no job
// behind. The object serves one file after another, hence the Close at the end on both outcomes of
// the job start.
void TvtTextPrint::ProcessFile(const std::string& fileName) {
  if (PrintSwitches.TestMode) TestMessage(1, fileName);
  // Only regular files: a FIFO or device named like a print file is refused
  // at once instead of holding the run.
  const platform::tIoResult opened = file_.Open(fileName, platform::tOpenMode::ReadOnly);
  if (!opened.Ok()) {
    const std::string why = opened.Detail.empty() ? std::strerror(opened.Error) : opened.Detail;
    ShowError("Cannot open " + fileName + ": " + why);
    AnyFileFailed = true;
    return;
  }
  // The index -1, or one outside the list, means the default printer.
  if (PrinterIndex >= 0 && static_cast<size_t>(PrinterIndex) < Printers.size()) {
    printerName_ = PrinterNameOnly(Printers[static_cast<size_t>(PrinterIndex)].Entry());
  } else {
    printerName_ = platform::DefaultPrinterName();
  }
  if (PrintSwitches.TestMode) TestMessage(2, printerName_);
  if (InitializePrinter(fileName)) {
    bool ok = true;
    if (PrintSwitches.ManualDuplex) {
      ok = PrintDuplex(fileName);
    } else {
      std::vector<char> block(kBlock);
      for (int64_t pos = 0; ok;) {
        size_t n = 0;
        const platform::tIoResult read = file_.ReadAt(pos, block.data(), block.size(), n);
        if (!read.Ok()) {
          ShowError("Cannot read " + fileName + ": " + std::strerror(read.Error));
          AnyFileFailed = true;
          // A job whose input failed is cancelled and, with `ok` false, not finished below.
          job_.Cancel();
          ok = false;
        } else if (n == 0) {
          break;
        } else {
          ok = Send(block.data(), n);
          pos += static_cast<int64_t>(n);
        }
      }
    }
    // In duplex this finishes the second job; PrintOddPages has already finished the first.
    if (ok) FinalizePrinter();
  }
  file_.Close();
}

// ---- Manual duplex --------------------------------------------------------------

bool TvtTextPrint::CopyPrinterSetup() {
  // Page 1 is skipped in the even pass, but the setup in front of it is still needed. All bytes
  // before the last escape within the first 131 are therefore sent: with that escape at offset 40,
  // bytes 0 to 39 go out and the scan starts at 40. Without an escape after byte 0 nothing is sent
  // and the scan starts at 0.
  char head[131];
  size_t got = 0;
  if (!file_.ReadAt(0, head, sizeof head, got).Ok()) return false;
  // Signed, so that n - 1 is -1 for an empty file and the loop does not run.
  const ptrdiff_t n = static_cast<ptrdiff_t>(got);
  readPos_ = 0;
  for (ptrdiff_t k = std::min<ptrdiff_t>(130, n - 1); k >= 1; --k) {
    if (head[k] == kEsc) {
      readPos_ = k;
      return Send(head, static_cast<size_t>(k));
    }
  }
  return true;
}

bool TvtTextPrint::ScanPageBlock() {
  size_t n = 0;
  const platform::tIoResult read = file_.ReadAt(readPos_, block_.data(), block_.size(), n);
  if (!read.Ok() || n == 0) {  // n == 0: the file got shorter while it was printed
    // A read that succeeded with no bytes has no error number of its own, so EIO stands in for it.
    ShowError(std::string("Read error: ") + std::strerror(read.Ok() ? EIO : read.Error));
    AnyFileFailed = true;
    job_.Cancel();
    return false;
  }
  readPos_ += static_cast<int64_t>(n);
  count_ = n;
  pos_ = 0;
  while (pos_ < count_)
    if (!PrintAlternatePages()) return false;
  return true;
}

// Handles one piece: up to and including the next form feed, or the rest of the block. Each form
// feed switches between printing and skipping; a piece without one leaves the state for the next
// block. For three pages the even pass (starting with skip) sends page 2, the odd pass pages 1 and
// 3.
bool TvtTextPrint::PrintAlternatePages() {
  const char* start = block_.data() + pos_;
  const void* ff = std::memchr(start, kFormFeed, count_ - pos_);
  const size_t length = ff ? static_cast<size_t>(static_cast<const char*>(ff) - start) + 1 : count_ - pos_;
  bool ok = true;
  if (printing_) {
    if (ff && PrintSwitches.PageNumbers) {
      const std::string stamp = PageNumberStamp(pageCounter_);
      ok = Send(start, length - 1) && Send(stamp.data(), stamp.size());
    } else {
      ok = Send(start, length);
    }
    if (ff) {
      // Pages of one pass are two apart: 2, 4, 6 or 1, 3, 5.
      pageCounter_ += 2;
      printing_ = false;
    }
  } else if (ff) {
    printing_ = true;
  }
  pos_ += length;
  return ok;
}

bool TvtTextPrint::PrintOddPages(const std::string& fileName) {
  // The even pages' job must be finished before the user is asked to turn the paper over.
  if (!FinalizePrinter()) return false;
  platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "Information",
                            "Finished printing even page, put paper back in Printer...Press OK when ready");
  if (!InitializePrinter(fileName)) return false;
  pageCounter_ = 1;
  printing_ = true;
  // Back to the first byte, so the setup goes out again, this time as part of page 1.
  readPos_ = 0;
  const int64_t size = file_.Size();
  while (readPos_ < size)
    if (!ScanPageBlock()) return false;
  return true;
}

bool TvtTextPrint::PrintDuplex(const std::string& fileName) {
  block_.assign(kBlock, 0);
  if (!CopyPrinterSetup()) return false;
  printing_ = false;
  pageCounter_ = 2;
  const int64_t size = file_.Size();
  while (readPos_ < size)
    if (!ScanPageBlock()) return false;
  if (!PrintOddPages(fileName)) return false;
  // Goes at the end of the odd pages' job, after the last page.
  const char reset[] = {kEsc, 'E'};
  return Send(reset, 2);
}

// ---- The program body -------------------------------------------------------------

void vtTextp() {
  TvtTextPrint form;
  ReadPrintSwitches();
  // Without a display and without a script nobody can choose the files: an
  // unattended run names them with -F or ends here.
  if (!PrintSwitches.MaskGiven && platform::CurrentUiMode() == platform::UiMode::Unattended) {
    std::fprintf(stderr, "vtText: no display to choose the files on; -F<mask> prints without questions\n");
    platform::Halt(platform::kExitAborted);
  }
  if (!PrintSwitches.PrinterNamed) RunPrinterList();
  if (PrintSwitches.MaskGiven) {
    PrintFileList();
  } else {
    std::vector<std::string> files;
    // The chosen names are used as they come, without the data path in front. A cancelled dialog
    // prints nothing and ends with kExitOk.
    if (platform::ui().OpenFilesDialog("Choose File", DataPath(), "*.*", files)) form.ProcessSelection(files);
  }
  platform::Halt(AnyFileFailed ? platform::kExitFatal : platform::kExitOk);
}
