#include "core/runlog.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/clock.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"

TLogObject Log;
void (*ProcessMessagesHook)() = nullptr;
void (*RunProgressHook)(const tRunProgressView& view) = nullptr;
void (*ProcedureNameHook)(std::string_view tag) = nullptr;

namespace {

const std::string kCRLF = "\r\n";

std::string RunLogFolderPart(const std::string& name) {
  size_t p = name.find_last_of("\\/:");
  return p == std::string::npos ? std::string() : name.substr(0, p + 1);
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A number right-aligned in `width` characters, blank padded (wider numbers
// are written whole).
std::string Width(int64_t value, size_t width) {
  std::string s = std::to_string(value);
  if (s.size() < width) s.insert(0, width - s.size(), ' ');
  return s;
}

std::string Picture(const char* mask, int64_t value) { return FormatPictureText(mask, static_cast<double>(value)); }

std::string WithoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ') out += c;
  return out;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(path, ec);
  return ec ? path : abs.string();
}

}  // namespace

tMemoryStatus ReadMemoryStatus() {
  // The allocator's own free counts: the memory lines show the heap's
  // figures, never the machine's (which would not fit their masks).
  tMemoryStatus m;
  const platform::HeapFree heap = platform::HeapFreeBytes();
  m.TotalFree = heap.Total < 0 ? 0 : heap.Total;
  m.SmallBlockFree = heap.SmallBlocks < 0 ? 0 : heap.SmallBlocks;
  m.BigBlockFree = m.TotalFree - m.SmallBlockFree;
  m.Uncommitted = heap.Releasable < 0 ? 0 : heap.Releasable;
  return m;
}

std::string DefaultLogName() {
  // The company's own log: the one the run sequencer reads after each step
  // and the batch programs write.
  const std::string& company = MessageOptions.CFDataPath;
  if (!company.empty() && company.find("??") == std::string::npos &&
      platform::DirectoryExists(platform::FindExisting(platform::ToPosixPath(company))))
    return company + "log.vtx";
  std::string name = TemporaryDirectory + "log.vtx";
  if (!MasterDirectory.empty() && TemporaryDirectory.find(MasterDirectory) == std::string::npos) {
    std::string master = MasterDirectory;
    if (master.back() != '/' && master.back() != '\\') master += '/';
    name = master + name;
  }
  return name;
}

std::string LogFileName(const std::string& given) {
  std::string name = given.empty() ? DefaultLogName() : given;
  if (Upper(name).find("LOG.VTX") != std::string::npos) {
    std::string key = CFKey;
    size_t a = key.find_first_not_of(' ');
    key = a == std::string::npos ? std::string() : key.substr(a, key.find_last_not_of(' ') - a + 1);
    for (auto& c : key) {
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (c == '/' || c == ':' || c == '\\') c = '_';
    }
    name = RunLogFolderPart(name) + "log-" + key + "-" + CompanyCode + ".txt";
  }
  for (size_t p; (p = name.find("??")) != std::string::npos;) name.erase(p, 2);
  return name;
}

std::string LogModeWords(uint16_t runFlags, bool aborted, bool complete) {
  std::string words;
  if (runFlags & kRunTestMode) words += " TestMode";
  if (runFlags & kRunTrace) words += " Trace";
  if (runFlags & kRunMinimized) words += " Minimized";
  if (runFlags & kRunTurboMode) words += " TurboMode";
  if (runFlags & kRunDisplayMemory) words += " DisplayMemoryMode";
  if (runFlags & kRunUnlimitedLog) words += " UnlimitedLog";
  if (aborted) words += " Aborted";
  if (!complete) words += " Processing Incomplete";
  return words;
}

// ---- TLogObject ----------------------------------------------------------------

void TLogObject::ReportFailure(const std::string& what, const std::string& why) {
  if (failureReported_) return;
  failureReported_ = true;
  platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                            PadRight(ProgramInfo.ProgramCode, 8) + ":ERROR " + what + " the run log [" +
                                (path_.empty() ? FileName : path_) + "]" + (why.empty() ? "" : ": " + why));
}

bool TLogObject::Put(const std::string& bytes) {
  if (!file_.IsOpen()) return false;
  if (!file_.Append(bytes.data(), bytes.size()).Ok()) {
    ReportFailure("writing");
    return false;
  }
  return true;
}

void TLogObject::Append() {
  CloseFile();
  // Waits for another run that is writing or trimming the log. A log that
  // cannot be appended to (a link, a hard-linked or special file) is said
  // once; the run goes on without it.
  if (const platform::tIoResult r = file_.OpenLocked(path_, platform::tOpenMode::AppendCreate, true, true); !r.Ok()) {
    ReportFailure("opening", r.Detail.empty() ? r.Text() : r.Detail);
    return;
  }
  TraceFile(file_.Handle(), path_);
}

void TLogObject::CloseFile() {
  if (!file_.IsOpen()) return;
  if (!file_.Close().Ok()) ReportFailure("writing");
}

void TLogObject::Restart() {
  CloseFile();
  const bool registered = haltRegistered_;
  *this = TLogObject();
  haltRegistered_ = registered;
}

namespace {

// The line of a run log that tells how its newest entry ended: the last
// closing line (0xFA " Run Time" ...), whatever message lines a program
// wrote after it. When the newest entry has none (its header line, which
// holds 0xC4 0xC4 0x10, comes first reading back), or the log's last
// kLongest bytes hold none, the last line (a final line break is not a line
// of its own). False when the file cannot be read.
bool ReadDecidingLine(const std::string& path, std::string& line) {
  platform::tFile f;
  if (f.Open(path, platform::tOpenMode::ReadOnly).Error != 0) return false;
  const int64_t size = f.Size();
  if (size < 0) return false;
  constexpr int64_t kLongest = 1 << 20;  // a line longer than this keeps its end
  // The end of the file, read in a window that grows until the deciding
  // line lies whole within it.
  for (int64_t window = 4096;; window *= 8) {
    const int64_t start = size > std::min(window, kLongest) ? size - std::min(window, kLongest) : 0;
    std::string text(static_cast<size_t>(size - start), '\0');
    if (!text.empty() && f.ReadExactAt(start, text.data(), text.size()).Error != 0) return false;
    const bool whole = start == 0 || window >= kLongest;  // the first line counts as read
    size_t end = text.size();
    if (end > 0 && text[end - 1] == '\n') --end;
    if (end > 0 && text[end - 1] == '\r' && (end == text.size() || text[end] == '\n')) --end;
    bool last = true;
    while (true) {
      const size_t brk = end == 0 ? std::string::npos : text.find_last_of("\r\n", end - 1);
      if (brk == std::string::npos && !whole) break;  // the line goes on before the window
      const size_t from = brk == std::string::npos ? 0 : brk + 1;
      const std::string_view candidate(text.data() + from, end - from);
      if (last) line.assign(candidate);
      last = false;
      if (candidate.find("\xFA Run Time") != std::string_view::npos) {
        line.assign(candidate);
        return true;
      }
      if (candidate.find("\xC4\xC4\x10") != std::string_view::npos || brk == std::string::npos) return true;
      end = brk > 0 && text[brk] == '\n' && text[brk - 1] == '\r' ? brk - 1 : brk;
    }
  }
}

}  // namespace

bool TLogObject::SearchLog(const std::string& directory, const std::string& words) {
  std::string file;
  if (Opened && !path_.empty()) {
    file = path_;
  } else {
    std::string key = UpperAscii(TrimBlanks(CFKey));
    for (char& c : key)
      if (c == '/' || c == ':' || c == '\\') c = '_';
    for (const std::string& name : platform::ListDirectory(platform::FindExisting(directory), "LOG*.TXT")) {
      if (UpperAscii(name).find(key) == std::string::npos) continue;
      const std::string candidate = platform::JoinPath(platform::FindExisting(directory), name);
      if (!platform::FileExists(candidate)) continue;
      file = candidate;
      break;
    }
    if (file.empty()) return false;
  }
  std::string line;
  if (!ReadDecidingLine(file, line)) return true;
  line = UpperAscii(line);
  size_t start = 0;
  while (start <= words.size()) {
    const size_t comma = words.find(',', start);
    const std::string word =
        UpperAscii(words.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!word.empty() && line.find(word) != std::string::npos) return true;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return false;
}

void TLogObject::Open(const std::string& name) {
  Written = 1;
  finished_ = false;
  FileName = LogFileName(name);
  std::string path = platform::FindExisting(FileName);
  if (platform::FileExists(path)) {
    path_ = AbsolutePath(path);
    Append();
  } else {
    std::string folder = RunLogFolderPart(FileName);
    if (!folder.empty() && !platform::DirectoryExists(folder)) {
      FileName = FileName.substr(folder.size());
      path = platform::FindExisting(FileName);
    }
    path_ = AbsolutePath(path);
    Append();
    // A new log starts with the printer set-up (decided under the lock).
    if (file_.IsOpen() && file_.Size() == 0) Put(kLogPrinterSetup);
  }
  Opened = 1;
  if (!haltRegistered_) {
    haltRegistered_ = true;
    platform::AtEveryHalt([this](int) {
      if (Opened && !finished_) Finish("");
    });
  }

  const tProgramInfo& pi = ProgramInfo;
  std::string line = "\xC4\xC4\x10 ";
  line += PadRight(pi.ProgramCode, 8) + " " + pi.Version;
  line += " by " + UserCode.substr(0, 3);
  line += " at " + Width(pi.RunHour, 2) + ":" + Width(pi.RunMinute, 2) + ":" + Width(pi.RunSecond, 2) + "." +
          Width(pi.RunMillisecond / 10, 2);
  line += " on " + TodayText();
  line += " <";
  line += ProgramPath + "\xFA";
  for (const auto& p : ProgramParameters) line += p + "\xFA";
  line += ">";
  std::string host = platform::HostName();
  if (host.size() > 15) host.resize(15);
  if (!host.empty()) computerName_ = host;
  line += computerName_ + kCRLF;
  Put(line);

  tMemoryStatus mem = ReadMemoryStatus();
  int64_t disk = platform::FreeDiskBytes(".");
  Put("  \xFE Memory " + Picture("B,BBB,BBB", mem.TotalFree) + "\xFA Disk Free " +
      Picture("BBB,BBB,BBB,BBB", disk < 0 ? 0 : disk) + kCRLF);
  CloseFile();
}

void TLogObject::WriteMessage(const std::string& text) {
  if (!Opened) return;
  Append();
  Put("  \xF9 " + text + kCRLF);
  CloseFile();
}

void TLogObject::RemoveLastNewLine() {
  // Under the lock of the append that follows: the size is measured and
  // cut in one hold of the log.
  Append();
  if (!file_.IsOpen()) return;
  const int64_t size = file_.Size();
  char tail[2] = {0, 0};
  if (size >= 2 && file_.ReadExactAt(size - 2, tail, 2).Ok() && tail[0] == '\r' && tail[1] == '\n') {
    if (!file_.SetSize(size - 2).Ok()) ReportFailure("writing");
  }
}

void TLogObject::Finish(const std::string& closingText) {
  if (!Opened) Open("");
  uint16_t h = 0, m = 0, s = 0, hs = 0;
  std::string now;
  ElapsedTime(h, m, s, hs, now);
  if (Written) {
    RemoveLastNewLine();
    Put("\xFA Run Time" + Width(h, 4) + ":" + Width(m, 2) + ":" + Width(s, 2) + " " +
        LogModeWords(ProgramInfo.RunFlags, AbortFlag != 0, ProcessingComplete != 0) + kCRLF);
    std::string text = closingText.substr(0, std::min<size_t>(255, closingText.size()));
    if (!text.empty()) {
      tMemoryStatus mem = ReadMemoryStatus();
      Put("   \xFE" + text + " " + Picture("BBBB,BBB", mem.SmallBlockFree) + " " +
          Picture("BB,BBB,BBB", mem.BigBlockFree) + kCRLF);
    }
    CloseFile();
  }
  if (Written) RemoveTop();
  finished_ = true;
}

void TLogObject::RemoveTop() {
  ShowProcedureName("vtxx00tp:Log.RemoveTop");
  if (ProgramInfo.RunFlags & kRunUnlimitedLog) return;
  // The log stays locked while its tail is read, written to a new file and
  // renamed over it; a run waiting for the lock then opens the new log.
  Append();
  if (!file_.IsOpen()) return;
  const int64_t size = file_.Size();
  if (size <= static_cast<int64_t>(kLogKeepBytes)) {
    CloseFile();
    return;
  }
  std::string tail(static_cast<size_t>(kLogKeepBytes), '\0');
  if (!file_.ReadExactAt(size - static_cast<int64_t>(kLogKeepBytes), tail.data(), tail.size()).Ok()) {
    CloseFile();
    ReportFailure("reading");
    return;
  }
  size_t cr = tail.find('\r');
  size_t start = (cr != std::string::npos && cr < 100) ? cr + 2 : 101;
  if (start > tail.size()) start = tail.size();
  // The kept part goes to a new file beside the log, which then replaces
  // it, so that a failed write never leaves half a log.
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(path_);
  if (r.Ok()) r = out.Append(tail.data() + start, tail.size() - start);
  if (r.Ok()) r = out.Commit();
  CloseFile();
  if (!r.Ok()) ReportFailure("trimming", r.Detail);
}

// ---- Run clock -------------------------------------------------------------------

namespace {
int64_t g_lastPump = 0;
}

int32_t SecondsOfDay(uint16_t hours, uint16_t minutes, uint16_t seconds) {
  return static_cast<int32_t>(hours) * 3600 + static_cast<int32_t>(minutes) * 60 + seconds;
}

void ElapsedTime(uint16_t& hours, uint16_t& minutes, uint16_t& seconds, uint16_t& hundredths, std::string& timeText) {
  const tProgramInfo& pi = ProgramInfo;
  platform::DateTime t = platform::Now();
  int64_t now = ((static_cast<int64_t>(t.hour) * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
  int64_t start = pi.RunStartHundredths;
  int64_t runDays = (static_cast<int64_t>(pi.RunYear) * 12 + pi.RunMonth) * 31 + pi.RunDay;
  if (now < start || t.day != pi.RunDay) {
    int64_t days = (static_cast<int64_t>(t.year) * 12 + t.month) * 31 + t.day - runDays;
    if (runDays > 0) now += days * 8640000;
  }
  if (now < start) now = start;
  int64_t e = now - start;
  hours = static_cast<uint16_t>(std::min<int64_t>(e / 360000, 65535));
  minutes = static_cast<uint16_t>(e / 6000 % 60);
  seconds = static_cast<uint16_t>(e / 100 % 60);
  hundredths = static_cast<uint16_t>(e % 100);
  timeText = TimeText(t.hour, t.minute, t.second);
  // A clock set back (or a new run clock) starts the one-second spacing afresh.
  if (now - g_lastPump > 100 || now < g_lastPump) {
    g_lastPump = now;
    if (ProcessMessagesHook) ProcessMessagesHook();
  }
}

// ---- Progress --------------------------------------------------------------------

namespace {
struct tProgressState {
  int32_t lastDone = 0;
  int32_t lastMark = 0;
  int32_t nowMark = 0;
  int64_t estimate = 0;
} g_progress;
}  // namespace

void ResetRunProgress() { g_progress = tProgressState{}; }

void ShowRunProgress(int32_t done, int32_t total, int32_t step) {
  auto& st = g_progress;
  tRunProgressView view;
  if (done < 2) st.lastDone = 0;
  uint16_t h = 0, m = 0, s = 0, hs = 0;
  ElapsedTime(h, m, s, hs, view.CurrentTime);
  if (st.lastMark == 0) st.lastMark = SecondsOfDay(h, m, s) + StartSecondOfDay;
  view.ElapsedText = "Elapsed Time " + Picture("ZZZZ", h) + ":" + Picture("BB", m) + ":" + Picture("BB", s);
  double fraction = (done >= 0 && done < total) ? static_cast<double>(done) / total : 1.0;

  if (step == 0 || (done > 0 && static_cast<int64_t>(done) - st.lastDone > step)) {
    double rate = (step > 0 && total > done) ? static_cast<double>(total - done) / (static_cast<int64_t>(done) - st.lastDone)
                                             : 1.0;
    st.nowMark = SecondsOfDay(h, m, s) + StartSecondOfDay;
    if (st.nowMark > st.lastMark) {
      if (step > 0)
        st.estimate = RoundHalfEven(st.nowMark + (st.nowMark - st.lastMark) * rate);
      else if (fraction > 0)  // nothing done yet: the estimate stays
        st.estimate = RoundHalfEven(StartSecondOfDay + (st.nowMark - StartSecondOfDay) / fraction);
    }
    int64_t e = st.estimate;
    view.EstimateText = "Estimated Completion Time " + Picture("ZZZZ", (e / 3600 + 11) % 12 + 1) + ":" +
                        Picture("##", e / 60 % 60) + ":" + Picture("##", e % 60) + " " +
                        AmPm(static_cast<int>(e / 3600 % 24));
    view.EstimateUpdated = true;
    st.lastMark = st.nowMark;
    st.lastDone = done;
  }
  if (!RunProgressHook) return;

  // The bar shows what the percentage says, also between two estimates and
  // at the end of a run shorter than one step.
  view.ProgressPosition = static_cast<int>(RoundHalfEven(fraction * 100));
  view.PercentText = Picture("BBB", RoundHalfEven(fraction * 100)) + "%";
  if (view.PercentText.size() > 10) view.PercentText.resize(10);
  view.PercentLabel = "Percent Completed " + view.PercentText;
  tMemoryStatus mem = ReadMemoryStatus();
  view.ResourcesText = Picture("BBB,BBB,BBB", mem.Uncommitted) + Picture("BBB,BBB,BBB", mem.TotalFree);
  view.MinimizedCaption = view.PercentText + " " + CompanyCode + " ";
  view.TrayTip = WithoutBlanks(ProgramInfo.ProgramCode) + " " + WithoutBlanks(ProgramInfo.Version) + " " +
                 view.PercentText + " " + CompanyCode;
  RunProgressHook(view);
}
