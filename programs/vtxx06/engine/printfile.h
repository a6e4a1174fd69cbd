// The print-file viewer's engine: one printer-ready PCL file opened by name
// or mask in the company's data directory, its pages indexed at the form
// feeds, a page drawn on a canvas by the viewer's own reading of a small set
// of PCL commands, the file's bytes searched, and chosen pages copied into
// the output file. The window (or a test) owns the canvas and answers the
// few questions the engine asks through ViewerHooks; everything else is here.
//
// Pages: page 1 starts at offset 0, page k at the byte after the (k-1)-th
// form feed (byte 12). The empty page after a final form feed is not a page;
// text after the last form feed of a file that does not end with one is the
// last page. Offsets are 64-bit.
//
// Output file, in the order written: the set-up of the first print file
// opened (its bytes before the last ESC found at offsets 1 to 130), then
// ESC&l1O or ESC&l0O for every orientation selection of a page drawing and
// ESC&a1G plus the page's bytes without its form feed for every printed page,
// and ESC E once when the program ends (CloseOutputFile, run by the halt
// routine). With PrintToPrinter the same stream goes to the default printer,
// one job per printed range (set-up, what the stream received since the last
// job, ESC E).
//
// Failures: a file that cannot be read raises PrintFileError (the window
// reports it); a drawing position that does not fit ends that page's drawing
// with a message; output write failures are reported and leave the output
// closed, never a half-written file under the final name.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "programs/vtxx06/engine/canvas.h"
#include "programs/vtxx06/engine/outputfile.h"
#include "platform/file.h"

namespace vtxx06 {

class PrintFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kBlockSize = 32000;
inline constexpr char kEsc = 27;
inline constexpr char kFormFeed = 12;

// What the engine takes from the configuration and the program identity.
struct ViewerSettings {
  std::string dataPath;               // the company's data directory, ending in "/"
  std::string cfPrefix = "  ";        // the two characters at offset 200 of the CF record
                                      // (the default output file name's first two)
  std::string programCode = "vtXX06  ";
};
// From the selected CF record and ProgramInfo.
ViewerSettings SettingsFromGlobals();

// What the engine asks of the window.
struct ViewerHooks {
  // The search form: true with the text taken, false when nothing was taken.
  // Without one the text is asked by an input box captioned "Search data".
  std::function<bool(std::string& text)> askSearchText;
  // The page label after every page drawing ("Page   3 of  12", or empty).
  std::function<void(const std::string& label)> showPageLabel;
  // A raw job to the default printer; false with `error` set when it failed.
  std::function<bool(const std::string& job, std::string& error)> sendPrinterJob;
};

// n formatted by the picture of `width` "Z"s; "?"s when it is wider.
std::string PageNumberText(int64_t n, int width);

// The offsets of a file's pages (page 1 first) by the rule above, scanning
// `read` block by block; exposed for the index checks and the benchmark.
std::vector<int64_t> IndexPages(platform::tFile& file, int64_t fileSize);

class PrintFileViewer {
 public:
  PrintFileViewer();
  ~PrintFileViewer();
  PrintFileViewer(const PrintFileViewer&) = delete;
  PrintFileViewer& operator=(const PrintFileViewer&) = delete;

  ViewerSettings Settings;
  ViewerHooks Hooks;
  PageCanvas* Canvas = nullptr;  // the window's image; not owned

  // ---- File state ---------------------------------------------------------
  std::string PrintFileName = "*.*";
  std::array<char, kBlockSize> Buffer{};
  int32_t BufferCount = 0;
  int32_t BufferPos = 1;         // 1-based position of the next byte to draw
  int64_t PageBytesBefore = 0;   // bytes of the current page before Buffer[1]
  std::vector<int64_t> PageOffsets;  // offset of page k at [k - 1]
  int32_t CurrentPage = 0;       // page number; 0 when there is none
  int32_t PageCount = 0;
  bool NoFile = true;
  bool FileOpened = false;
  std::string OutputFileName;
  bool PrintToPrinter = false;
  bool DetailView = false;

  // ---- Drawing state ------------------------------------------------------
  std::string Token;
  bool PageHasText = false;
  int Zoom = 1;
  int32_t ScrollX = 0, ScrollY = 0;
  bool Portrait = false;
  double PageWidthInches = 11, PageHeightInches = 8.5;
  double PageWidthDots = 3300, PageHeightDots = 2550;
  int32_t PageWidthPx = 0, PageHeightPx = 0;
  int32_t PageTop = 10, PageLeft = 10;
  int32_t LeftMarginX = 0;
  int32_t CursorX = 0, CursorY = 0;
  int32_t RuleWidth = 0, RuleHeight = 0;
  double LinesPerInch = 6;
  CanvasFont Font;

  // ---- Search state -------------------------------------------------------
  std::string SearchText;
  int64_t HitOffset = 0;
  uint8_t HitLength = 0;
  bool HitFound = false;  // HitOffset holds a hit (a hit at offset 0 is one)

  // ---- File access and page index ------------------------------------------
  bool OpenPrintFile();
  void BuildPageIndex();
  void LoadCurrentPage();
  void ShowPageTotal(int64_t n);
  void ClosePrintFile();
  bool IsOpen() const { return file_.IsOpen(); }
  int64_t FileSize() const { return fileSize_; }
  int64_t PageOffset(int32_t page) const { return PageOffsets.at(static_cast<size_t>(page - 1)); }

  // ---- Page drawing -------------------------------------------------------
  void ShowPage(int64_t hitOffset, int hitLength);
  void RenderPage(int64_t hitOffset, int hitLength);
  void DrawNextToken(int64_t hitOffset, int hitLength);
  bool IsPageEnd(const std::string& token, int32_t position) const;
  void InterpretPCLCommand(const std::string& token);
  void SetOrientation(const std::string& command);
  void DrawEmptyPage(const std::string& command);
  void AdvanceLine();
  void DrawPageText(std::string_view text, CanvasColor color);
  void DrawPCLRectangle();
  std::string ShowPageCount();

  // ---- Output file and printing -------------------------------------------
  void DefaultOutputFileName();
  bool CopyPrinterSetup();
  void PrintPage();
  void PrintPageRange(int32_t first, int32_t last);
  void CloseOutputFile();
  // Replaces the output file by `name` (finished without ESC E); refused,
  // with the old output kept, when the name is the open print file.
  bool ChangeOutputFile(const std::string& name);
  // Registers CloseOutputFile with the halt routine (once).
  void CloseAtHalt();
  bool OutputOpen() const { return output_.IsOpen() || printerOutput_; }
  // True when `path` names the open print file.
  bool IsPrintFile(const std::string& path) const;

  // ---- What the window calls ----------------------------------------------
  void OpenAndShowFile();
  void NextPage();
  void PreviousPage();
  void GoToPage(int64_t n);
  void CycleZoom();
  void ScrollHorizontal(int32_t pixels);
  void ScrollVertical(int32_t pixels);
  void FindInPrintFile(bool ask);
  // The first offset at or after `start` where `pattern` (upper case) occurs,
  // the file's bytes compared upper-cased; nullopt when it does not.
  std::optional<int64_t> FindText(int64_t start, std::string_view upperPattern);

 private:
  void ReadBlock();  // at filePos_
  void SeekFile(int64_t offset) { filePos_ = offset; }
  void AdvanceBufferPos();
  void DrawPart(const std::string& part, int64_t partOffset, int64_t hitOffset, int hitLength);
  void ApplyFont();
  void WriteOutput(std::string_view bytes);
  void RedrawWithHit();
  void ClearHit();
  std::optional<CanvasColor> Background() const;
  int32_t Width() const;
  int32_t Height() const;

  platform::tFile file_;
  int64_t fileSize_ = 0;
  int64_t filePos_ = 0;  // where the next block read starts
  OutputFile output_;
  bool printerOutput_ = false;  // the output goes to the printer
  std::string printerSetup_;    // what every printer job starts with
  std::string printerPending_;   // what the stream received since the last job
  bool printedSinceJob_ = false;
  CanvasColor brush_ = CanvasColor::White;
  bool brushClear_ = false;
  int haltStep_ = -1;
};

}  // namespace vtxx06
