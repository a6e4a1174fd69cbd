/*
 * Shows a print file that holds text mixed with printer control sequences, and copies its pages to
 * an output file or a printer job. Opening a file finds its page starts by the form feeds; moving
 * to a page loads its first block and draws it token by token, where an escape sequence changes
 * font, margins or cursor and plain text is drawn at the cursor. Buffer, BufferPos (counted from
 * 1) and the file position are shared by opening, set-up copying and drawing, so a page has to be
 * loaded again before it is drawn. Printing reads the file through its own block and passes the
 * bytes on uninterpreted.
 */
#include "programs/vtxx06/engine/printfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/filechooser.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace vtxx06 {

namespace {

const char kFilter[] = "*.out;vtRE*.*;vtVl*.*;vtRM*.*;*.er?;vt*.sum;vt*.tot;*.RET;*.NOT;*.VTC;*.UNP;";
const std::string kLandscape = "\x1b&l1O";
const std::string kPortrait = "\x1b&l0O";
const std::string kFrontSide = "\x1b&a1G";
const std::string kReset = "\x1b" "E";
const std::string kStopAfterText = "\x1b&l0S";

// A drawing position that does not fit 32 bits.
class OverflowError : public std::runtime_error {
 public:
  OverflowError() : std::runtime_error("Arithmetic overflow while drawing the page") {}
};

// Infinity and NaN are refused before the rounding, as they have no whole number; a result outside
// 32 bits throws too, and RenderPage turns that into a message.
int32_t Fit(double value) {
  if (!std::isfinite(value)) throw OverflowError();
  const int64_t r = RoundHalfEven(value);
  if (r < INT32_MIN || r > INT32_MAX) throw OverflowError();
  return static_cast<int32_t>(r);
}

// Adds in 64 bits so that an overflow is seen before the result is narrowed: 2147483647 + 1
// throws. Callers widen a value before they negate it, because the lowest 32-bit number has no
// positive counterpart.
int32_t Sum(int64_t a, int64_t b) {
  const int64_t r = a + b;
  if (r < INT32_MIN || r > INT32_MAX) throw OverflowError();
  return static_cast<int32_t>(r);
}

// Changes ASCII letters only, whatever the locale, so a search tells accented small and capital
// letters apart.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The printable bytes of a text run: control bytes keep their place in the
// page's offsets but are not drawn.
std::string Printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

// The leading run of digits and "." as a number (0 when empty or not a
// number), then the next character upper-cased as the group letter.
struct Group {
  double value = 0;
  char letter = 0;
};

// Splits the parameters of a combined sequence: "10h0B" gives 10 with H and 0 with B. Letters are
// raised to capitals, so callers compare with capitals alone.
std::vector<Group> ParseGroups(std::string_view text) {
  std::vector<Group> groups;
  while (!text.empty()) {
    size_t n = 0;
    while (n < text.size() && ((text[n] >= '0' && text[n] <= '9') || text[n] == '.')) ++n;
    Group g;
    const std::string number(text.substr(0, n));
    // A lone point or a number with two points, such as "1.2.3", keeps the value 0.
    if (!number.empty() && std::count(number.begin(), number.end(), '.') <= 1 && number != ".") {
      g.value = std::strtod(number.c_str(), nullptr);
    }
    text.remove_prefix(n);
    // A number at the very end has no letter, so its group keeps the letter 0.
    if (text.empty()) {
      groups.push_back(g);
      break;
    }
    g.letter = Upper(text.front());
    text.remove_prefix(1);
    groups.push_back(g);
  }
  return groups;
}

// Up to `size` bytes at `offset` (fewer only at the end of the file); a
// failed read is thrown with what it was reading.
size_t ReadAt(platform::tFile& file, char* data, size_t size, int64_t offset, const std::string& what) {
  // A closed file reads as 0 bytes, which callers treat like the end of the file.
  size_t got = 0;
  if (!file.IsOpen()) return 0;
  const platform::tIoResult r = file.ReadAt(offset, data, size, got);
  if (!r.Ok()) throw PrintFileError("Read error" + what + ": " + std::strerror(r.Error));
  return got;
}

void ShowMessage(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "Error", text);
}

// Device and inode of an existing path.
bool SameFile(const std::string& a, const std::string& b) {
  return platform::IdentityOf(a) == platform::IdentityOf(b);
}

}  // namespace

// The prefix is taken from the record's bytes at offsets 200 and 201, and just when the record is
// long enough to hold both. An empty program code leaves the default of ViewerSettings in place.
ViewerSettings SettingsFromGlobals() {
  ViewerSettings s;
  s.dataPath = CF.Used.Text[kCFUsedDataPath];
  if (CF.Record.size() >= 202) s.cfPrefix = CF.Record.substr(200, 2);
  if (!ProgramInfo.ProgramCode.empty()) s.programCode = ProgramInfo.ProgramCode;
  return s;
}

// A text longer than `width` is replaced by question marks, so a number that does not fit is not
// shown cut off.
std::string PageNumberText(int64_t n, int width) {
  std::string text = FormatPictureText(std::string(static_cast<size_t>(width), 'Z'), static_cast<double>(n));
  if (static_cast<int>(text.size()) > width) return std::string(static_cast<size_t>(width), '?');
  return text;
}

// Page n starts at element n - 1. The bytes A, form feed, B, form feed give the offsets 0 and 2,
// since the second form feed ends the file. An empty file still has one page, at offset 0.
std::vector<int64_t> IndexPages(platform::tFile& file, int64_t fileSize) {
  std::vector<int64_t> offsets{0};
  std::vector<char> block(kBlockSize);
  int64_t scanned = 0;
  while (scanned < fileSize) {
    const size_t n = ReadAt(file, block.data(), block.size(), scanned, "");
    if (n == 0) break;
    const char* p = block.data();
    const char* end = p + n;
    while ((p = static_cast<const char*>(std::memchr(p, kFormFeed, static_cast<size_t>(end - p)))) != nullptr) {
      ++p;
      // Counted from the start of the file, so a form feed in the last byte of a block gives a
      // page that starts in the next block.
      const int64_t next = scanned + (p - block.data());
      // The empty page after a final form feed is no page.
      if (next < fileSize) offsets.push_back(next);
    }
    scanned += static_cast<int64_t>(n);
  }
  return offsets;
}

PrintFileViewer::PrintFileViewer() = default;

// The halt step holds a pointer to this object, so it must not outlive it.
PrintFileViewer::~PrintFileViewer() {
  if (haltStep_ >= 0) platform::RemoveHaltStep(haltStep_);
}

int32_t PrintFileViewer::Width() const { return Canvas ? Canvas->Width() : 0; }
int32_t PrintFileViewer::Height() const { return Canvas ? Canvas->Height() : 0; }

// ---- File access and page index -------------------------------------------

void PrintFileViewer::ReadBlock() {
  // Goes on at filePos_ and moves it by the bytes really read, so repeated calls walk through the
  // file. BufferPos is left to the caller, which sets it to 1.
  const size_t n = ReadAt(file_, Buffer.data(), Buffer.size(), filePos_, " in " + PrintFileName);
  BufferCount = static_cast<int32_t>(n);
  filePos_ += static_cast<int64_t>(n);
}

void PrintFileViewer::ClosePrintFile() {
  file_.Close();
  fileSize_ = 0;
}

// Settles the name first, then opens it. A write-protected file is taken as given, an existing
// folder leads to the chooser, and any other name is looked up under the data path. That path is
// joined as plain text, so it has to end with its separator.
bool PrintFileViewer::OpenPrintFile() {
  NoFile = false;
  const std::string& dataDir = Settings.dataPath;
  std::string name = PrintFileName;
  const bool mask = name.find_first_of("*?") != std::string::npos;
  const std::string asGiven = platform::FindExisting(name);
  const bool exists = !mask && platform::PathExists(asGiven);
  if (exists && platform::FileExists(asGiven) && platform::IsWriteProtectedFile(asGiven)) {
    PrintFileName = asGiven;  // read-only: as given
  } else if (exists && platform::DirectoryExists(asGiven)) {
    PrintFileName = FindOrChooseFile(name, "Found directory", kFilter, DetailView);
  } else {
    const std::string joined = platform::FindExisting(dataDir + name);
    // A name that leads to no file under the data path becomes a mask, which sends it to the
    // chooser below.
    if (!mask && (!platform::PathExists(joined) || platform::DirectoryExists(joined))) name = "*.*";
    NoFile = true;
    if (name.find_first_of("*?") != std::string::npos) {
      PrintFileName = FindOrChooseFile(dataDir + name, " Which file?", kFilter, DetailView);
    } else {
      PrintFileName = joined;
    }
    NoFile = false;
  }
  const std::string path = platform::FindExisting(PrintFileName);
  if (!platform::FileExists(path)) {
    NoFile = true;
    return false;
  }
  // Opened in a local object, so that a failure leaves the handle and size of the file opened
  // before as they were.
  platform::tFile opened;
  const platform::tIoResult r = opened.Open(path, platform::tOpenMode::ReadOnly);
  const int64_t size = r.Ok() ? opened.Size() : -1;
  if (!r.Ok() || size < 0) {
    // The open may succeed and the size still fail; the reason then comes from the file's own last
    // result.
    const platform::tIoResult& why = r.Ok() ? opened.LastResult() : r;
    throw PrintFileError("Cannot open " + path + ": " + (why.Detail.empty() ? std::strerror(why.Error) : why.Detail));
  }
  ClosePrintFile();
  file_ = std::move(opened);
  fileSize_ = size;
  PrintFileName = path;
  // With a page count of 0, LoadCurrentPage and the page commands do nothing until BuildPageIndex
  // has run.
  PageOffsets.clear();
  CurrentPage = 0;
  PageCount = 0;
  SeekFile(0);
  ReadBlock();
  BufferPos = 1;
  // An output that is already open goes on across files and gets no second set-up. The answer is
  // not used: a file can be viewed even when its output could not be started.
  if (!OutputOpen()) CopyPrinterSetup();
  return true;
}

// Needs the file from OpenPrintFile. It ends with page 1 in the buffer, which is why
// OpenAndShowFile can call RenderPage without loading the page.
void PrintFileViewer::BuildPageIndex() {
  FileOpened = true;
  PageOffsets = IndexPages(file_, fileSize_);
  PageCount = static_cast<int32_t>(std::min<size_t>(PageOffsets.size(), INT32_MAX));
  ShowPageTotal(PageCount);
  SeekFile(0);
  ReadBlock();
  BufferPos = 1;
  PageBytesBefore = 0;
  CurrentPage = 1;
}

void PrintFileViewer::LoadCurrentPage() {
  // A page outside the index leaves the buffer and the position as they are.
  if (CurrentPage < 1 || CurrentPage > PageCount) return;
  SeekFile(PageOffset(CurrentPage));
  PageBytesBefore = 0;
  BufferPos = 1;
  ReadBlock();
}

void PrintFileViewer::ShowPageTotal(int64_t n) {
  if (!Canvas) return;
  const std::string text = PageNumberText(n, 3);
  const int tw = Canvas->TextWidth(text), th = Canvas->TextHeight(text);
  // On a canvas 800 wide, a text of 24 pixels gives left 726 and a box up to 770, with 10 pixels
  // of purple on either side of the text.
  const int top = Height() - 100, left = Width() - tw - 50;
  Canvas->FillRect(left, top, left + tw + 20, top + th + 10, CanvasColor::Purple);
  Canvas->TextOut(left + 10, top + 5, text, CanvasColor::White, CanvasColor::Purple);
  Canvas->Refresh();
  brush_ = CanvasColor::Silver;
  brushClear_ = false;
}

// ---- Page drawing -------------------------------------------------------------

std::optional<CanvasColor> PrintFileViewer::Background() const {
  if (brushClear_) return std::nullopt;
  return brush_;
}

void PrintFileViewer::ApplyFont() {
  if (Canvas) Canvas->SetFont(Font);
}

// The hit offset counts from the start of the page, not of the file; a length of 0 marks nothing.
void PrintFileViewer::ShowPage(int64_t hitOffset, int hitLength) {
  LoadCurrentPage();
  RenderPage(hitOffset, hitLength);
}

// Expects the first block of the page in the buffer and BufferPos at 1.
void PrintFileViewer::RenderPage(int64_t hitOffset, int hitLength) {
  if (!Canvas) return;
  Canvas->BeginDrawing();
  // The destructor ends the drawing also when a read error leaves this method as an exception, as
  // the handler below catches overflows alone.
  struct Show {
    PageCanvas* c;
    ~Show() { c->EndDrawing(); }
  } show{Canvas};
  try {
    // The orientation comes first because it sets the page size that the empty page is filled
    // with. The empty text keeps the orientation in force but resets cursor, margin and line
    // spacing.
    SetOrientation("");
    DrawEmptyPage("");
    PageHasText = false;
    PageBytesBefore = 0;
    int64_t tokens = 0;
    if (CurrentPage >= 1) {
      // The first token is taken before any test, since Token must belong to this page. The count
      // stops the loop should a token take no bytes: a page cannot hold more tokens than the file
      // has bytes.
      do {
        DrawNextToken(hitOffset, hitLength);
        ++tokens;
      } while (BufferPos <= BufferCount && !IsPageEnd(Token, BufferPos) && tokens < fileSize_);
    }
  } catch (const OverflowError& e) {
    // What was drawn before the overflow stays on the canvas, and the page label is still shown.
    ShowMessage(e.what());
  }
  const std::string label = ShowPageCount();
  if (Hooks.showPageLabel) Hooks.showPageLabel(label);
}

void PrintFileViewer::AdvanceBufferPos() {
  // At the end of a full block the next one is read and PageBytesBefore grows by one block, so
  // PageBytesBefore + BufferPos - 1 remains the offset in the page. After a short last block
  // BufferPos passes BufferCount instead, which ends the loops.
  ++BufferPos;
  if (BufferPos > kBlockSize) {
    ReadBlock();
    PageBytesBefore += kBlockSize;
    BufferPos = 1;
  }
}

// A form feed at `position` ends the page before it is read. The other two endings depend on the
// token just read: the stop sequence counts once the page has text, and a reset does not count at
// the very start of page 1. A reset in the file's first two bytes leaves the position at 3, so
// page 1 goes on.
bool PrintFileViewer::IsPageEnd(const std::string& token, int32_t position) const {
  if (position > 0 && position <= BufferCount && Buffer[static_cast<size_t>(position - 1)] == kFormFeed) return true;
  if (token == kStopAfterText && PageHasText) return true;
  if (token == kReset && (CurrentPage > 1 || position > 4)) return true;
  return false;
}

// Takes one token: an escape sequence up to its capital letter, or text up to and including a line
// feed. Text also stops before an escape, and both kinds stop at a page end or at 255 bytes.
void PrintFileViewer::DrawNextToken(int64_t hitOffset, int hitLength) {
  Token.clear();
  // Taken before the loop, because reading the token may move on to another block.
  const int64_t tokenStart = PageBytesBefore + BufferPos - 1;
  const bool escape = BufferPos <= BufferCount && Buffer[static_cast<size_t>(BufferPos - 1)] == kEsc;
  while (BufferPos <= BufferCount) {
    if (IsPageEnd(Token, BufferPos) || Token.size() >= 255 || Token.find('\n') != std::string::npos) break;
    const char c = Buffer[static_cast<size_t>(BufferPos - 1)];
    if (!escape && c == kEsc) break;
    Token += c;
    AdvanceBufferPos();
    if (escape && Token.size() > 1) {
      // Small letters join several settings in one sequence, so ESC (s10h0B is read to the B as
      // one token.
      if (c >= 'A' && c <= 'Z') break;
      // ESC 9 is complete without a capital letter; without this test it would swallow the text
      // that follows.
      if (Token.size() == 2 && c == '9') break;
    }
  }
  if (escape) {
    InterpretPCLCommand(Token);
    return;
  }
  // The carriage return moves to the next line, and a line feed behind it is taken along. For AB,
  // carriage return, line feed, the part AB is drawn, the line advances and all 4 bytes are
  // removed.
  std::string rest = Token;
  int64_t consumed = 0;
  while (!rest.empty()) {
    const size_t cr = rest.find('\r');
    const std::string part = cr == std::string::npos ? rest : rest.substr(0, cr);
    DrawPart(part, tokenStart + consumed, hitOffset, hitLength);
    // A bare line end does not count as text, so a stop sequence after blank lines does not end
    // the page.
    if (rest != "\r\n" && rest != "\r" && rest != "\n") PageHasText = true;
    size_t remove = part.size();
    if (cr != std::string::npos) {
      AdvanceLine();
      ++remove;
      if (remove < rest.size() && rest[remove] == '\n') ++remove;
    }
    rest.erase(0, remove);
    // Counts the line-end bytes too, so that offsets stay in step with the file and a hit is found
    // in the right part.
    consumed += static_cast<int64_t>(remove);
  }
}

// `s` is the part's offset in the page. A hit is marked when it starts inside this part: with the
// part "TOTAL 12" at 100 and a hit of length 2 at 106, the whole part is drawn in blue and "12"
// again in red, moved by the width of "TOTAL ".
void PrintFileViewer::DrawPart(const std::string& part, int64_t s, int64_t hitOffset, int hitLength) {
  const int64_t len = static_cast<int64_t>(part.size());
  if (hitLength > 0 && s <= hitOffset && hitOffset < s + len) {
    DrawPageText(part, CanvasColor::Blue);
    const int32_t savedX = CursorX;
    const size_t before = static_cast<size_t>(hitOffset - s);
    CursorX = Sum(CursorX, Canvas->TextWidth(Printable(std::string_view(part).substr(0, before))));
    // A hit that runs past the part is cut at its end.
    const std::string hit = part.substr(before, static_cast<size_t>(hitLength));
    DrawPageText(hit, CanvasColor::Red);
    // The top of the text line, found as in DrawPageText, so the grey mark at the left edge stands
    // beside the hit.
    const int32_t y = Sum(Sum(CursorY, -static_cast<int64_t>(ScrollY)), -static_cast<int64_t>(Canvas->TextHeight("A")));
    Canvas->Rectangle(10, y, 20, Sum(y, 10), CanvasColor::Grey);
    // Setting the brush colour back makes the brush solid again.
    brushClear_ = false;
    CursorX = savedX;
  } else {
    DrawPageText(part, CanvasColor::Blue);
  }
}

void PrintFileViewer::InterpretPCLCommand(const std::string& token) {
  if (token.size() < 3) return;  // ESC E, ESC 9 and cut-off sequences
  const char second = token[1], third = token[2], last = token.back();
  // The parameters keep their closing letter, so ESC &a10L leaves "10L" and ParseGroups gives 10
  // with L.
  const std::string_view params = std::string_view(token).substr(3);
  if (second == '&' && third == 'a' && last == 'L') {
    for (const Group& g : ParseGroups(params)) {
      if (g.letter != 'L') continue;
      // One unit is 2.5 dots of the 300 per inch. 10 units are 25 dots; on a portrait page 850
      // pixels wide, which stands for 2550 dots, that is 8 pixels at zoom 1.
      LeftMarginX = Sum(PageLeft, Fit(Zoom * g.value * 300.0 / 120.0 * PageWidthPx / PageWidthDots));
      CursorX = LeftMarginX;
    }
  } else if (second == '&' && third == 'l' && last == 'O') {
    SetOrientation(token);
  } else if (second == '&' && third == 'l' && last == 'C') {
    const auto groups = ParseGroups(params);
    const double v = groups.empty() ? 0 : groups.front().value;
    // The value is a line height in 48ths of an inch: 8 gives 6 lines per inch. AdvanceLine
    // divides by the result, so it must stay above 0.
    if (v > 0) LinesPerInch = 48.0 / v;  // 0 keeps the spacing in force
  } else if (second == '&' && third == 'l' && last == 'D') {
    const auto groups = ParseGroups(params);
    const double v = groups.empty() ? 0 : groups.front().value;
    if (v > 0) LinesPerInch = v;
  } else if (second == '&' && third == 'l' && last == 'H') {
    // Clears the canvas, so anything drawn before this sequence on the page is gone.
    DrawEmptyPage(token);
  } else if (second == '(' && third == 's') {
    for (const Group& g : ParseGroups(params)) {
      if (g.letter == 'B') {
        Font.bold = g.value > 0;
      } else if (g.letter == 'H') {
        if (g.value <= 0) continue;  // a pitch of 0 keeps the font in force
        Font.fixedPitch = true;
        // At zoom 1, 10 characters per inch give size 10 and 12 give 8.33, cut to 8.
        const double size = std::trunc(100.0 * Zoom / g.value);
        if (size > INT32_MAX) throw OverflowError();
        Font.size = std::max(1, static_cast<int>(size));
      } else if (g.letter == 'V') {
        if (g.value <= 0) continue;
        const int32_t points = Fit(g.value);
        Font.fixedPitch = false;
        // A height of 12 gives 12 / 12 * 8 - 1 = 7 at zoom 1 and 15 at zoom 2. The range is tested
        // while the size is still a double, because converting a value too large for an int is
        // undefined.
        const double size = std::trunc(points / 12.0 * 8.0 * Zoom) - 1;
        if (size > INT32_MAX) throw OverflowError();
        Font.size = std::max(1, static_cast<int>(size));
      }
    }
    // Applied once, after all groups of the sequence have changed the font.
    ApplyFont();
  } else if (second == '*' && third == 'c' && (last == 'A' || last == 'B' || last == 'G' || last == 'P')) {
    // A and B set the size of a rule and P draws it. The size stays in force, so a later P alone
    // draws the same size again. On a portrait page of 850 by 1100 pixels, ESC *c300a3b0P draws
    // 100 by 1 pixels at zoom 1.
    for (const Group& g : ParseGroups(params)) {
      if (g.letter == 'A') {
        RuleWidth = Fit(Zoom * g.value * PageWidthPx / PageWidthDots);
      } else if (g.letter == 'B') {
        RuleHeight = Fit(Zoom * g.value * PageHeightPx / PageHeightDots);
      } else if (g.letter == 'P') {
        if (RuleWidth > 0 || RuleHeight > 0) DrawPCLRectangle();
      }
    }
  } else if (second == '*' && third == 'p' && (last == 'X' || last == 'Y')) {
    for (const Group& g : ParseGroups(params)) {
      if (g.letter == 0) continue;
      if (g.letter == 'X') {
        // Measured from the page's left edge, not from the cursor, with the same 10-pixel inset
        // that AdvanceLine gives a new line.
        CursorX = Sum(10 + static_cast<int64_t>(PageLeft), Fit(Zoom * g.value * PageWidthPx / PageWidthDots));
      } else {
        CursorY = Sum(PageTop, Fit(Zoom * g.value * PageHeightPx / PageHeightDots));
      }
    }
  }
  // Every other sequence is ignored.
}

// An empty command keeps the orientation; any other text than the portrait sequence selects
// landscape. The sequence is also written to the output, even when the call comes from drawing a
// page.
void PrintFileViewer::SetOrientation(const std::string& command) {
  const bool was = Portrait;
  const bool portrait = command == kPortrait || (command.empty() && Portrait);
  if (!portrait) {
    PageHeightInches = 8.5;
    PageWidthInches = 11;
    // 80 pixels of the canvas height stay free. A canvas 880 high gives a page height of 800, and
    // a width of 1035 in landscape or 618 in portrait.
    PageHeightPx = Sum(Height(), -80);
    PageWidthPx = Fit(PageHeightPx * 11.0 / 8.5);
    Portrait = false;
    WriteOutput(kLandscape);
  } else {
    PageHeightInches = 11;
    PageWidthInches = 8.5;
    PageHeightPx = Sum(Height(), -80);
    PageWidthPx = Fit(PageHeightPx * 8.5 / 11.0);
    Portrait = true;
    WriteOutput(kPortrait);
  }
  PageHeightDots = PageHeightInches * 300;
  PageWidthDots = PageWidthInches * 300;
  PageTop = 10;
  // Centres the page: a width of 618 on a canvas of 1000 starts at 191. A page as wide as the
  // canvas or wider starts at 10.
  PageLeft = Width() > PageWidthPx ? (Width() - PageWidthPx) / 2 : 10;
  CursorX = PageLeft + 10;
  CursorY = PageTop;
  LeftMarginX = PageLeft;
  LinesPerInch = 6;
  // What was drawn so far was laid out for the other page shape, so a real change starts again on
  // an empty page.
  if (Portrait != was) DrawEmptyPage("");
}

void PrintFileViewer::DrawEmptyPage(const std::string&) {
  if (!Canvas) return;
  Canvas->FillRect(0, 0, Width(), Height(), CanvasColor::Silver);
  // A zoomed page is larger than its frame at zoom 1, so nearly the whole canvas becomes paper.
  if (Zoom > 1) {
    Canvas->FillRect(0, 0, Width() - 10, Height() - 10, CanvasColor::White);
  } else {
    Canvas->FillRect(PageLeft, PageTop, Sum(PageLeft, PageWidthPx), Sum(PageTop, PageHeightPx), CanvasColor::White);
  }
  brush_ = CanvasColor::White;
  brushClear_ = false;
  Font.size = 8;
  ApplyFont();
}

void PrintFileViewer::AdvanceLine() {
  // On a portrait page 800 pixels high, 800 / 11 / 6 gives 12.12, so a line moves 12 pixels at
  // zoom 1 and 24 at zoom 2.
  CursorY = Sum(CursorY, Fit(Zoom * PageHeightPx / PageHeightInches / LinesPerInch));
  CursorX = Sum(LeftMarginX, 10);
}

void PrintFileViewer::DrawPageText(std::string_view raw, CanvasColor color) {
  std::string text = Printable(raw);
  if (text.empty() || !Canvas) return;
  int32_t x = Sum(CursorX, -static_cast<int64_t>(ScrollX));
  // CursorY is the bottom of the text line; the canvas wants the top, so one text height is taken
  // off.
  const int32_t y = Sum(Sum(CursorY, -static_cast<int64_t>(ScrollY)), -static_cast<int64_t>(Canvas->TextHeight("A")));
  const int width = Canvas->TextWidth(text);
  // Text wholly outside the canvas is skipped. The sums run in 64 bits, so they cannot overflow
  // here.
  if (x > Width() || y > Height() || static_cast<int64_t>(x) + width < 0 ||
      static_cast<int64_t>(y) + Canvas->TextHeight(text) < 0)
    return;
  if (x < 0) {
    // The shortest leading run at least -x wide is dropped.
    size_t lo = 1, hi = text.size();
    // A binary search, which relies on a longer run never being narrower. With x at -20 and
    // characters 8 wide, 3 characters (24 pixels) are dropped and the rest starts at 0.
    while (lo < hi) {
      const size_t mid = (lo + hi) / 2;
      if (Canvas->TextWidth(std::string_view(text).substr(0, mid)) >= -static_cast<int64_t>(x)) {
        hi = mid;
      } else {
        lo = mid + 1;
      }
    }
    text.erase(0, lo);
    x = 0;
    if (text.empty()) return;
  }
  Canvas->TextOut(x, y, text, color, Background());
}

// Draws from the cursor to the right and down, and does not move the cursor.
void PrintFileViewer::DrawPCLRectangle() {
  if (!Canvas) return;
  int32_t left = Sum(CursorX, -static_cast<int64_t>(ScrollX));
  int32_t right = Sum(left, RuleWidth);
  int32_t top = Sum(CursorY, -static_cast<int64_t>(ScrollY));
  int32_t bottom = Sum(top, RuleHeight);
  if (left > Width() || top > Height()) return;
  // Cut to the canvas after the corners are known, so a rule that starts left of the canvas keeps
  // its right edge.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, Width());
  bottom = std::min(bottom, Height());
  // A rule thinner than 10 pixels in either direction is drawn as a blue line, a larger one as an
  // aqua area.
  const CanvasColor c = (RuleWidth < 10 || RuleHeight < 10) ? CanvasColor::Blue : CanvasColor::Aqua;
  Canvas->FillRect(left, top, right, bottom, c);
  brush_ = c;
  brushClear_ = true;  // text written next leaves the background as it is
}

std::string PrintFileViewer::ShowPageCount() {
  if (CurrentPage < 1) return "";
  return "Page " + PageNumberText(CurrentPage, 3) + " of " + PageNumberText(PageCount, 3);
}

// ---- Output file and printing ------------------------------------------------

void PrintFileViewer::DefaultOutputFileName() {
  // The code "vtxx06" with the prefix "A1" gives A1xx06.OUT under the data path.
  std::string code = Settings.programCode.substr(0, 6);
  // The configuration's two characters replace the program code's first
  // two. Where the record holds a blank (its usual content), a control
  // character or a path separator there, the program code's own character
  // stays: a name never starts with a blank nor leaves the data directory.
  for (size_t i = 0; i < 2 && i < Settings.cfPrefix.size() && i < code.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(Settings.cfPrefix[i]);
    if (c > ' ' && c != '/' && c != '\\' && c != ':' && c != 127) code[i] = static_cast<char>(c);
  }
  OutputFileName = Settings.dataPath + code + ".OUT";
}

bool PrintFileViewer::IsPrintFile(const std::string& path) const {
  if (!file_.IsOpen()) return false;
  const std::string p = platform::FindExisting(path);
  const platform::tFileIdentity named = platform::IdentityOf(p);
  // Compares with the file that is open, not with its name, so another name for the same file is
  // recognised too.
  if (named.Valid) return named == file_.Identity();
  return SameFile(p, PrintFileName);
}

// Starts the output with the printer set-up found at the head of the print file. False leaves the
// viewer without a new output, after a message unless NoFile was set.
bool PrintFileViewer::CopyPrinterSetup() {
  if (NoFile) return false;
  // The set-up: the bytes before the last ESC at offsets 1 to 130.
  std::string setup;
  {
    char head[131];
    // Signed, so that an empty file gives n - 1 = -1 and the loop does not run. When a file starts
    // with ESC E, then ESC &l0O and plain text, the last escape is at offset 2 and the set-up is
    // ESC E.
    const ptrdiff_t n = static_cast<ptrdiff_t>(ReadAt(file_, head, sizeof head, 0, " in " + PrintFileName));
    for (ptrdiff_t k = std::min<ptrdiff_t>(130, n - 1); k >= 1; --k) {
      if (head[k] == kEsc) {
        setup.assign(head, static_cast<size_t>(k));
        break;
      }
    }
  }
  if (PrintToPrinter) {
    // Nothing is sent yet: the set-up is kept apart and put in front of each job.
    printerOutput_ = true;
    printerSetup_ = setup;
    printerPending_.clear();
    printedSinceJob_ = false;
  } else {
    const std::string name = platform::FindExisting(TrimBlanks(OutputFileName));
    // Tested before Create, so that the file on screen does not become the target of its own
    // output.
    if (IsPrintFile(name)) {
      ShowMessage("The output file " + name + " is the file being viewed; choose another with Output File");
      return false;
    }
    std::string error;
    if (!output_.Create(name, error) || !output_.Write(setup, error)) {
      output_.Abandon();
      ShowMessage("The output file cannot be written: " + error);
      return false;
    }
    // The file layer removes unfinished outputs in a halt step of its own,
    // registered when the first output starts; ours is registered again
    // now so it runs first and finishes this file at the end of the run.
    if (haltStep_ >= 0) {
      platform::RemoveHaltStep(haltStep_);
      // CloseAtHalt does nothing while a step is recorded, so the old number has to be cleared
      // first.
      haltStep_ = -1;
      CloseAtHalt();
    }
  }
  // The buffer now holds the start of the file, whichever page is current, so LoadCurrentPage must
  // come before the next drawing of another page.
  SeekFile(0);
  ReadBlock();
  BufferPos = 1;
  return true;
}

// Without an open output the bytes are dropped, so SetOrientation can call this at any time. A
// failed write gives the output up.
void PrintFileViewer::WriteOutput(std::string_view bytes) {
  if (printerOutput_) {
    printerPending_.append(bytes);
    return;
  }
  if (!output_.IsOpen()) return;
  std::string error;
  if (!output_.Write(bytes, error)) {
    output_.Abandon();
    ShowMessage("The output file cannot be written: " + error);
  }
}

// Copies the bytes of the current page as they are, up to but without its form feed. It uses a
// block of its own and leaves Buffer alone.
void PrintFileViewer::PrintPage() {
  if (CurrentPage < 1) return;
  int64_t pos = PageOffset(CurrentPage);
  PageBytesBefore = 0;
  WriteOutput(kFrontSide);
  std::vector<char> block(kBlockSize);
  while (pos < fileSize_) {
    const size_t n = ReadAt(file_, block.data(), block.size(), pos, " in " + PrintFileName);
    if (n == 0) break;
    const void* ff = std::memchr(block.data(), kFormFeed, n);
    if (ff) {
      WriteOutput(std::string_view(block.data(), static_cast<size_t>(static_cast<const char*>(ff) - block.data())));
      break;
    }
    WriteOutput(std::string_view(block.data(), n));
    pos += static_cast<int64_t>(n);
  }
  printedSinceJob_ = true;
}

void PrintFileViewer::PrintPageRange(int32_t first, int32_t last) {
  if (PageCount < 1) return;
  if (!OutputOpen()) {
    ShowMessage("No output file is open: choose one with Output File");
    return;
  }
  // Both ends are limited to the last page. The loop stops before `last` and the call after it
  // prints that page: 2 to 4 prints 2 and 3, then 4. A reversed range such as 5 to 3 prints page 5
  // alone.
  first = std::min(first, PageCount);
  last = std::min(last, PageCount);
  CurrentPage = std::max(1, first);
  while (CurrentPage < last) {
    PrintPage();
    ++CurrentPage;
  }
  PrintPage();
  if (printerOutput_ && printedSinceJob_) {
    const std::string job = printerSetup_ + printerPending_ + kReset;
    std::string error;
    if (!Hooks.sendPrinterJob) {
      ShowMessage("error no printer");
    } else if (!Hooks.sendPrinterJob(job, error)) {
      ShowMessage(error);
    }
    // Cleared even when sending failed, so the same pages are not sent again with the next job.
    printerPending_.clear();
    printedSinceJob_ = false;
  }
  // The last page printed is now the current one, so it has to be loaded before it is shown.
  LoadCurrentPage();
  RenderPage(0, 0);
}

// Closes the print file as well, so it belongs at the end of the run. Printer pages not yet sent
// go out as a last job; an output file gets the closing reset and is then finished.
void PrintFileViewer::CloseOutputFile() {
  ClosePrintFile();
  if (printerOutput_) {
    if (printedSinceJob_ && Hooks.sendPrinterJob) {
      std::string error;
      if (!Hooks.sendPrinterJob(printerSetup_ + printerPending_ + kReset, error)) ShowMessage(error);
    }
    printerOutput_ = false;
    printerPending_.clear();
    printedSinceJob_ = false;
    return;
  }
  if (!output_.IsOpen()) return;
  std::string error;
  // When the reset cannot be written the file is not finished but abandoned.
  if (!output_.Write(kReset, error) || !output_.Finish(error)) {
    output_.Abandon();
    ShowMessage("The output file cannot be written: " + error);
  }
}

bool PrintFileViewer::ChangeOutputFile(const std::string& name) {
  const std::string trimmed = TrimBlanks(name);
  // Tested first, so that a refused name leaves the present output open and unchanged.
  if (IsPrintFile(platform::FindExisting(trimmed))) {
    ShowMessage("The output file " + trimmed + " is the file being viewed; the output stays " + OutputFileName);
    return false;
  }
  if (output_.IsOpen()) {
    std::string error;
    if (!output_.Finish(error)) ShowMessage("The output file cannot be written: " + error);
  }
  OutputFileName = name;
  if (printerOutput_) return true;  // the printer stays the output
  return CopyPrinterSetup();
}

// Registers the step once; a second call keeps the first. The step uses this object, and the
// destructor takes it back.
void PrintFileViewer::CloseAtHalt() {
  if (haltStep_ >= 0) return;
  haltStep_ = platform::AtHalt([this](int) { CloseOutputFile(); });
}

// ---- What the window calls ---------------------------------------------------

void PrintFileViewer::OpenAndShowFile() {
  // The name must be set before the file is opened, because OpenPrintFile may start the output
  // under it.
  DefaultOutputFileName();
  ClosePrintFile();
  if (!OpenPrintFile()) return;
  BuildPageIndex();
  RenderPage(0, 0);
}

// Called when the page is turned, so that a later zoom or scroll does not mark an offset of
// another page.
void PrintFileViewer::ClearHit() {
  HitOffset = 0;
  HitLength = 0;
  HitFound = false;
}

void PrintFileViewer::NextPage() {
  if (CurrentPage < 1 || CurrentPage >= PageCount) return;
  ++CurrentPage;
  ClearHit();
  ShowPage(0, 0);
}

void PrintFileViewer::PreviousPage() {
  if (CurrentPage <= 1) return;
  --CurrentPage;
  ClearHit();
  ShowPage(0, 0);
}

// 0 asks the user for the number. The result is brought into the index: 999 in a file of 12 pages
// shows page 12.
void PrintFileViewer::GoToPage(int64_t n) {
  if (PageCount < 1) return;
  if (n == 0) {
    std::string value = PageNumberText(CurrentPage, 5);
    if (platform::ui().InputBox("Page Number", "Enter the page number to view", value)) {
      char* end = nullptr;
      const std::string t = TrimBlanks(value);
      const long long v = std::strtoll(t.c_str(), &end, 10);
      // A text that is not wholly a number, such as "12x", gives 0, which the limit below turns
      // into page 1.
      n = (!t.empty() && end && *end == 0) ? v : 0;
    } else {
      n = CurrentPage;  // a cancelled box answers its default
    }
  }
  CurrentPage = static_cast<int32_t>(std::clamp<int64_t>(n, 1, PageCount));
  ClearHit();
  ShowPage(0, 0);
}

void PrintFileViewer::RedrawWithHit() {
  if (HitFound && CurrentPage >= 1) {
    // HitOffset counts from the start of the file: a hit at 5000 on a page that starts at 4800 is
    // passed on as 200.
    ShowPage(HitOffset - PageOffset(CurrentPage), HitLength);
  } else {
    ShowPage(0, 0);
  }
}

void PrintFileViewer::CycleZoom() {
  // Goes from 1 to 2 to 3 and back to 1. The scroll offsets were pixels of the old size, so they
  // start again at 0.
  Zoom = Zoom % 3 + 1;
  ScrollX = 0;
  ScrollY = 0;
  RedrawWithHit();
}

void PrintFileViewer::ScrollHorizontal(int32_t pixels) {
  ScrollX = pixels;
  RedrawWithHit();
}

void PrintFileViewer::ScrollVertical(int32_t pixels) {
  ScrollY = pixels;
  RedrawWithHit();
}

// Answers the file offset of the first match at or after `start`. The pattern must already be in
// capitals, since only the file's text is raised here. An empty pattern is refused first, as its
// length less one would wrap around.
std::optional<int64_t> PrintFileViewer::FindText(int64_t start, std::string_view pattern) {
  if (pattern.empty() || !file_.IsOpen()) return std::nullopt;
  static const std::array<unsigned char, 256> upper = [] {
    std::array<unsigned char, 256> t{};
    for (int i = 0; i < 256; ++i) t[static_cast<size_t>(i)] = static_cast<unsigned char>(Upper(static_cast<char>(i)));
    return t;
  }();
  // One byte less than the pattern, so a match split between two blocks is found in the next
  // round, while the carried bytes alone cannot hold a whole match.
  const size_t keep = pattern.size() - 1;  // bytes carried into the next block
  constexpr size_t kSearchBlock = 1 << 20;
  std::vector<char> raw(kSearchBlock);
  std::vector<char> text(kSearchBlock + keep);
  size_t carried = 0;
  int64_t pos = start;  // file offset of text[carried]
  while (pos < fileSize_) {
    const size_t n = ReadAt(file_, raw.data(), raw.size(), pos, " in " + PrintFileName);
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i)
      text[carried + i] = static_cast<char>(upper[static_cast<unsigned char>(raw[i])]);
    const size_t total = carried + n;
    const void* hit = ::memmem(text.data(), total, pattern.data(), pattern.size());
    // pos - carried is the file offset of text[0]. With 4 bytes carried into the block at 1048576,
    // a hit at index 2 is at 1048574.
    if (hit) return pos - static_cast<int64_t>(carried) + (static_cast<const char*>(hit) - text.data());
    // A short read may leave fewer bytes than `keep`. They are moved with memmove because the two
    // ranges may overlap.
    const size_t c = std::min(keep, total);
    std::memmove(text.data(), text.data() + total - c, c);
    carried = c;
    pos += static_cast<int64_t>(n);
  }
  return std::nullopt;
}

// With `ask` the search starts on the current page. Without it a known text is searched from the
// next page on, so a further hit on the same page is passed over; on the last page that page is
// searched again. It does not go round to the start.
void PrintFileViewer::FindInPrintFile(bool ask) {
  if (PageCount < 1) return;
  if (ask || SearchText.empty()) {
    std::string text = SearchText;
    const bool taken = Hooks.askSearchText ? Hooks.askSearchText(text)
                                           : platform::ui().InputBox("Search data", "Search data", text);
    if (!taken) return;
    // The limit of 255 lets the length fit the 8 bits it is cast to below.
    SearchText = text.substr(0, 255);
  }
  if (SearchText.empty()) return;  // an empty text searches nothing
  if (CurrentPage < 1) CurrentPage = 1;
  if (!ask && CurrentPage < PageCount) ++CurrentPage;
  std::string pattern = SearchText;
  for (char& c : pattern) c = Upper(c);
  SearchText = pattern;
  HitLength = static_cast<uint8_t>(pattern.size());
  HitOffset = 0;
  HitFound = false;
  if (const auto hit = FindText(PageOffset(CurrentPage), pattern)) {
    HitFound = true;
    HitOffset = *hit;
    // Finds the first page that starts after the hit; its index is the number of the page before
    // it, counted from 1. With starts 0, 100 and 250, a hit at 120 gives index 2, so page 2.
    CurrentPage = static_cast<int32_t>(std::upper_bound(PageOffsets.begin(), PageOffsets.end(), HitOffset) -
                                       PageOffsets.begin());
  } else {
    // Without a match page 1 is shown, with nothing marked, and the message follows once it is
    // drawn.
    CurrentPage = 1;
    HitLength = 0;
  }
  ShowPage(HitOffset - PageOffset(CurrentPage), HitLength);
  if (!HitFound) {
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "Information",
                              "The data String \"" + pattern + "\" was not found");
  }
}

}  // namespace vtxx06
