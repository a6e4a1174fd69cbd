#include "records/extract.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/dates.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

tXtrOptions XtrOptions;
tXtrClass Xtr;

namespace {

constexpr const char* kNotValidZero = "Not a valid file (zero bytes) Program will terminate";
constexpr const char* kNotValidNoRecordEnd = "Not a valid extract file (no record end within its first 2000 bytes)";

void ErrorBox(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", text);
}

// The reason the program ends goes to the run log too, where the caller's
// run sequence and a reader of the log find it.
[[noreturn]] void ErrorBoxAndEnd(const std::string& text) {
  ErrorBox(text);
  if (Log.Opened && !Log.Finished()) Log.WriteMessage(text);
  platform::Halt(platform::kExitFatal);
}

}  // namespace

tXtrClass::tXtrClass() : RecordBuffer(kXtrBufferSize, ' ') {}

tXtrClass::~tXtrClass() { CloseFile(); }

// ---- Input and output --------------------------------------------------------

bool tXtrClass::IoFailure(const std::string& what) {
  const int err = errno;
  LastIoError = what + " " + fileName_ + ": " + (err != 0 ? std::strerror(err) : "failed");
  ErrorBox("Input/output error: " + LastIoError);
  return false;
}

bool tXtrClass::ReadAt(int64_t offset, char* data, size_t n) {
  if (!readOnly_ && !output_ && offset >= 0) {
    size_t got = 0;
    if (ahead_.Read(Io(), offset, data, n, got).Ok() && got == n) {
      errno = 0;
      OverlayGathered(offset, data, n);
      return true;
    }
    // Short or failed: the read below says how.
  }
  const platform::tIoResult r = Io().ReadExactAt(offset, data, n);
  // A file that ends first is no system error.
  errno = r.Ok() || !r.Detail.empty() ? 0 : r.Error;
  if (r.Ok()) OverlayGathered(offset, data, n);
  return r.Ok();
}

bool tXtrClass::WriteAt(int64_t offset, const char* data, size_t n) {
  if (readOnly_) {
    errno = EBADF;
    return false;
  }
  const platform::tIoResult r = Io().WriteAt(offset, data, n);
  errno = r.Error;
  // A write refused part-way leaves the disk unknown: read again.
  if (r.Ok())
    ahead_.Written(offset, data, n);
  else
    ahead_.Drop();
  ReplaceGathered(offset, data, n);
  return r.Ok();
}

bool tXtrClass::WriteBytes(int64_t offset, const std::string& bytes) {
  if (!Io().IsOpen() || readOnly_) {
    LastIoError = "write " + fileName_ + ": " + std::strerror(EBADF);
    return false;
  }
  const platform::tIoResult r = Io().WriteAt(offset, bytes.data(), bytes.size());
  if (!r.Ok()) {
    LastIoError = r.Text();
    ahead_.Drop();
  } else {
    ahead_.Written(offset, bytes.data(), bytes.size());
  }
  ReplaceGathered(offset, bytes.data(), bytes.size());
  return r.Ok();
}

// ---- Gathered marks ------------------------------------------------------------

bool tXtrClass::GatherBytes(int64_t offset, const std::string& bytes) {
  if (!Io().IsOpen() || readOnly_) {
    LastIoError = "write " + fileName_ + ": " + std::strerror(EBADF);
    return false;
  }
  if (bytes.empty()) return true;
  int64_t start = offset, end = offset + static_cast<int64_t>(bytes.size());
  // The runs the new bytes touch or adjoin are joined with them.
  auto first = gathered_.upper_bound(start);
  if (first != gathered_.begin()) {
    auto before = std::prev(first);
    if (before->first + static_cast<int64_t>(before->second.size()) >= start) first = before;
  }
  auto last = first;
  for (; last != gathered_.end() && last->first <= end; ++last) {
    start = std::min(start, last->first);
    end = std::max(end, last->first + static_cast<int64_t>(last->second.size()));
  }
  std::string joined(static_cast<size_t>(end - start), '\0');
  for (auto run = first; run != last; ++run)
    std::memcpy(joined.data() + (run->first - start), run->second.data(), run->second.size());
  std::memcpy(joined.data() + (offset - start), bytes.data(), bytes.size());
  gathered_.erase(first, last);
  gathered_.emplace(start, std::move(joined));
  return true;
}

namespace {

// Calls `f(run, from, to)` for each held run of `gathered` that overlaps the
// bytes [offset, offset + n), `from` and `to` the file offsets of the overlap.
template <class tGathered, class tVisit>
void ForEachOverlap(tGathered& gathered, int64_t offset, size_t n, tVisit f) {
  if (gathered.empty()) return;
  const int64_t end = offset + static_cast<int64_t>(n);
  auto run = gathered.upper_bound(offset);
  if (run != gathered.begin()) --run;
  for (; run != gathered.end() && run->first < end; ++run) {
    const int64_t from = std::max(offset, run->first);
    const int64_t to = std::min(end, run->first + static_cast<int64_t>(run->second.size()));
    if (from < to) f(*run, from, to);
  }
}

}  // namespace

void tXtrClass::OverlayGathered(int64_t offset, char* data, size_t n) const {
  ForEachOverlap(gathered_, offset, n, [&](const auto& run, int64_t from, int64_t to) {
    std::memcpy(data + (from - offset), run.second.data() + (from - run.first), static_cast<size_t>(to - from));
  });
}

void tXtrClass::ReplaceGathered(int64_t offset, const char* data, size_t n) {
  ForEachOverlap(gathered_, offset, n, [&](auto& run, int64_t from, int64_t to) {
    std::memcpy(run.second.data() + (from - run.first), data + (from - offset), static_cast<size_t>(to - from));
  });
}

bool tXtrClass::FlushGathered(int64_t* failedAt) {
  std::string span;
  while (!gathered_.empty()) {
    // The runs that go as one write: each within kGatherBridgeBytes of the
    // one before, all within kGatherSpanLimit of the first.
    const auto first = gathered_.begin();
    const int64_t start = first->first;
    int64_t end = start + static_cast<int64_t>(first->second.size());
    auto next = std::next(first);
    for (; next != gathered_.end(); ++next) {
      const int64_t runEnd = next->first + static_cast<int64_t>(next->second.size());
      if (next->first - end > kGatherBridgeBytes || runEnd - start > kGatherSpanLimit) break;
      end = runEnd;
    }
    const char* bytes = first->second.data();
    const size_t n = static_cast<size_t>(end - start);
    if (next != std::next(first)) {
      // The bytes between the marks as the disk holds them.
      span.resize(n);
      const platform::tIoResult r = Io().ReadExactAt(start, span.data(), n);
      if (!r.Ok()) {
        LastIoError = r.Text();
        if (failedAt) *failedAt = start;
        return false;
      }
      OverlayGathered(start, span.data(), n);
      bytes = span.data();
    }
    const platform::tIoResult r = Io().WriteAt(start, bytes, n);
    if (!r.Ok()) {
      LastIoError = r.Text();
      ahead_.Drop();
      if (failedAt) *failedAt = start;
      return false;
    }
    ahead_.Written(start, bytes, n);
    gathered_.erase(first, next);
  }
  return true;
}

int64_t tXtrClass::FileSize() const {
  if (!Io().IsOpen()) return 0;
  const int64_t size = Io().Size();
  return size < 0 ? 0 : size;
}

void tXtrClass::BlankTail() {
  if (RecordBuffer.size() != kXtrBufferSize) RecordBuffer.resize(kXtrBufferSize, ' ');
  if (RecordLength >= RecordBuffer.size()) return;
  // Mostly the tail is still blank (only a write past the record's end
  // changes it): looking costs less than filling.
  static const std::string kBlanks(kXtrBufferSize, ' ');
  char* tail = RecordBuffer.data() + RecordLength;
  const size_t n = RecordBuffer.size() - RecordLength;
  if (std::memcmp(tail, kBlanks.data(), n) != 0) std::memset(tail, ' ', n);
}

void tXtrClass::CloseFile() {
  if (haltStep_ >= 0) {
    platform::RemoveHaltStep(haltStep_);
    haltStep_ = -1;
  }
  if (output_) {
    std::unique_ptr<platform::tOutputFile> output = std::move(output_);
    const platform::tIoResult r = output->Commit();
    if (!r.Ok()) {
      errno = r.Error;
      IoFailure("close (" + r.Text() + ")");
    }
  }
  file_.Unlock();
  file_.Close();
  readOnly_ = true;
  ahead_.Drop();
  gathered_.clear();
}

// Whether another process holds the file: an exclusive advisory lock on the
// extract itself. Without it the file is opened read-only after a message,
// or, when the open is required, the program ends.
bool tXtrClass::TestInUse(const std::string& path, bool required) {
  platform::tIoResult r = file_.Open(path, platform::tOpenMode::ReadWrite);
  const bool opened = r.Ok();
  if (opened) r = file_.Lock(true, false);
  if (r.Ok()) {
    readOnly_ = false;
    return true;
  }
  file_.Close();
  // The file layer refused to write the name (a link, a hard-linked file):
  // not in use, and a run that marks it stops with the reason.
  if (!opened && !r.Detail.empty() && required)
    ErrorBoxAndEnd("ERROR opening [" + fileName_ + "]: " + r.Detail + "; it is not changed");
  if (required) ErrorBoxAndEnd(fileName_ + " is IN USE; try again later <" + std::strerror(r.Error) + ">");
  ErrorBox(fileName_ + " is IN USE; opening for READ ONLY access");
  return false;
}

bool tXtrClass::OpenFile(const std::string& name, bool testInUse, bool required) {
  ShowProcedureName("xx02tp Xtr.OpenFile");
  Opened = false;
  CloseFile();
  fileName_ = name;
  const std::string path = platform::FindExisting(name);
  if (!platform::FileExists(path)) {
    if (required) ReportError(true, 201, 0, name);
    RecordCount = 0;
    return false;
  }
  if (!(testInUse && TestInUse(path, required))) {
    const platform::tIoResult r = file_.Open(path, platform::tOpenMode::ReadOnly);
    if (!r.Ok()) {
      errno = r.Error;
      if (!r.Detail.empty()) {
        // Not a regular file (a FIFO, a device): said with what it is.
        LastIoError = r.Text();
        ErrorBox("Input/output error: " + LastIoError);
        return false;
      }
      return IoFailure("open");
    }
    readOnly_ = true;
    file_.Lock(false, false);  // a writer's test sees a reader; a held file is still read
  }
  TraceFile(file_.Handle(), path);

  const int64_t size = FileSize();
  if (size == 0) {
    if (required) ErrorBoxAndEnd(kNotValidZero);
    CloseFile();
    return false;
  }

  // The record length: the position of the first CR plus one.
  RecordBuffer.assign(kXtrBufferSize, ' ');
  const size_t head = static_cast<size_t>(size < static_cast<int64_t>(kXtrMaxRecordLength) ? size : kXtrMaxRecordLength);
  if (!ReadAt(0, RecordBuffer.data(), head)) return IoFailure("read");
  const void* cr = std::memchr(RecordBuffer.data(), '\r', head < kXtrMaxRecordLength - 1 ? head : kXtrMaxRecordLength - 1);
  if (cr == nullptr) {
    if (required) ErrorBoxAndEnd(std::string(kNotValidNoRecordEnd) + ": " + name + " Program will terminate");
    CloseFile();
    return false;
  }
  RecordLength = static_cast<uint16_t>(static_cast<const char*>(cr) - RecordBuffer.data() + 2);

  LoadLayout(required);
  BlankTail();

  position_ = 0;
  CountRecords();
  CountAtOpen = RecordCount;
  CurrentRecord = 0;
  position_ = 0;
  Opened = true;
  return true;
}

bool tXtrClass::CreateFile(const std::string& name, uint16_t recordLength) {
  Opened = false;
  CloseFile();
  fileName_ = name;
  if (recordLength < 2 || recordLength > kXtrMaxRecordLength) {
    errno = EINVAL;
    return IoFailure("create (record length " + std::to_string(recordLength) + ")");
  }
  const std::string path = platform::FindExisting(name);
  auto output = std::make_unique<platform::tOutputFile>();
  const platform::tIoResult r = output->Begin(path);
  if (!r.Ok()) {
    errno = r.Error;
    if (r.Error == EBUSY) return IoFailure("create (the file is in use)");
    return IoFailure(r.Detail.empty() ? std::string("create") : "create (" + r.Detail + ")");
  }
  output_ = std::move(output);
  readOnly_ = false;
  // A run that ends while the new file is still open: a normal end keeps
  // what was written (as closing it would); any other end (a fatal message,
  // an abort) leaves the name as it was. This step is newer than the file
  // layer's own, so it runs before the layer removes unfinished outputs.
  haltStep_ = platform::AtHalt([this](int exitCode) {
    haltStep_ = -1;
    if (!output_) return;
    if (exitCode == platform::kExitOk) {
      CloseFile();
    } else {
      output_->Abandon();
      output_.reset();
      readOnly_ = true;
    }
  });
  TraceFile(Io().Handle(), path);
  RecordLength = recordLength;
  RecordBuffer.assign(kXtrBufferSize, ' ');
  RecordCount = 0;
  CountAtOpen = 0;
  CurrentRecord = 0;
  position_ = 0;
  Opened = true;
  return true;
}

void tXtrClass::CountRecords() {
  if (!Io().IsOpen() || RecordLength == 0) {
    RecordCount = 0;
    PartialRecordBytes = 0;
    return;
  }
  const int64_t saved = position_;
  const int64_t size = FileSize();
  int64_t count = size / RecordLength;
  PartialRecordBytes = size % RecordLength;
  if (count == 0) ErrorBoxAndEnd(kNotValidZero);
  char first = 0;
  if (ReadAt(size - RecordLength, &first, 1) && static_cast<unsigned char>(first) >= 254) --count;
  RecordCount = static_cast<int32_t>(count > INT32_MAX ? INT32_MAX : count);
  if (!ReadAt(0, RecordBuffer.data(), RecordLength)) IoFailure("read");
  BlankTail();
  position_ = saved;
}

bool tXtrClass::ReadRecord() {
  ShowProcedureName("02TP ReadRecord");
  if (!Io().IsOpen() || CurrentRecord >= RecordCount) return true;
  if (!ReadAt(position_, RecordBuffer.data(), RecordLength)) {
    // Whatever was read of a failed record is not left for the decoder.
    BlankTail();
    return IoFailure("read");
  }
  BlankTail();
  position_ += RecordLength;
  ++CurrentRecord;
  DecodeValues();
  return true;
}

void tXtrClass::SeekPosition(int64_t position) {
  if (position < 0) position = 0;
  position_ = position;
  CurrentRecord = RecordLength ? static_cast<int32_t>(position / RecordLength) : 0;
}

void tXtrClass::SeekRecord(int32_t n) {
  if (n < 0) n = 0;
  position_ = static_cast<int64_t>(n) * RecordLength;
  CurrentRecord = n;
}

bool tXtrClass::WriteRecordHere(bool encode) {
  if (!Io().IsOpen() || RecordLength < 2) {
    errno = EBADF;
    return IoFailure("write");
  }
  if (encode) {
    EncodeValues();
  } else if (Has(UxxxxxxxxI)) {
    char stamp[7];
    MakePackedStamp(stamp);
    PutBufferBytes(Loc(UxxxxxxxxI).Position, std::string(stamp, 7));
  }
  RecordBuffer[RecordLength - 2] = '\r';
  RecordBuffer[RecordLength - 1] = '\n';
  if (!WriteAt(position_, RecordBuffer.data(), RecordLength)) return IoFailure("write");
  position_ += RecordLength;
  CountRecords();
  SeekPosition(position_ - RecordLength);
  return ReadRecord();
}

bool tXtrClass::RewriteRecord(bool encode) {
  SeekPosition(position_ - RecordLength);
  return WriteRecordHere(encode);
}

bool tXtrClass::UpdateRecord() { return UpdateAppends ? WriteRecordHere(true) : RewriteRecord(true); }

bool tXtrClass::IsHeaderOrTrailer() const {
  if (V.PolicyKey.empty()) return false;
  const auto c = static_cast<unsigned char>(V.PolicyKey[0]);
  return c == 1 || c == 254;
}

// ---- Layout ----------------------------------------------------------------------

bool tXtrClass::LoadLayoutText(const std::string& fileText, const std::string& fileName) {
  tXtrLayoutSettings settings;
  uint8_t width = PolicyNumberWidth;
  if (!LoadLayoutSection(fileText, RecordLength, settings, width)) return false;
  Layout = settings;
  PolicyNumberWidth = width;
  EightDigitDates = Layout.EightDigitDates;
  NameFormat = Layout.NameFormat;
  LayoutFileName = fileName.substr(0, 80);
  ResolveAlternateField();
  return true;
}

// Candidate layout files, in the order searched:
//   EXTRACT.<system code> and EXTRACT.cnf in the working folder,
//   then in CurrDir + company code, then in CurrDir, then in SysDir.
bool tXtrClass::LoadLayout(bool required) {
  std::string system = SystemCode;
  while (!system.empty() && system.back() == ' ') system.pop_back();
  if (system.size() > 8) system.resize(8);
  const std::string sysName = "EXTRACT." + system;
  const std::string cnfName = "EXTRACT.cnf";
  const std::string companyDir = CurrDir + CompanyCode + "\\";
  const std::string candidates[] = {sysName,          cnfName,          companyDir + sysName, companyDir + cnfName,
                                    CurrDir + sysName, CurrDir + cnfName, SysDir + sysName,     SysDir + cnfName};
  bool loaded = false;
  for (const std::string& candidate : candidates) {
    const std::string path = platform::FindExisting(candidate);
    if (!platform::FileExists(path)) continue;
    // A layout file is a short text: a larger one is not a layout.
    std::string text;
    if (!platform::ReadWholeFile(path, size_t{1} << 20, text).Ok()) continue;
    TraceFile(0, path);
    if (LoadLayoutText(text, path)) {
      loaded = true;
      break;
    }
  }
  if (!loaded) {
    // No section for this record length: no field is defined.
    Layout = tXtrLayoutSettings{};
    EightDigitDates = true;
    NameFormat = 1;
    LayoutFileName.clear();
    ResolveAlternateField();
    if (required) ReportError(true, 210, 0, FormatPictureText("ZZZZ", RecordLength) + "~" + fileName_);
  }
  return loaded;
}

void tXtrClass::ResolveAlternateField() {
  Layout.Loc[OriginCodeField] = Has(CExxxOxR) ? Loc(CExxxOxR) : Loc(CExxxOxTxxx_);
}

// ---- Field access ----------------------------------------------------------------

std::string tXtrClass::BufferBytes(size_t position, size_t width) const {
  std::string out(width, ' ');
  if (position == 0) return out;
  for (size_t i = 0; i < width; ++i) {
    const size_t at = position - 1 + i;
    if (at < RecordBuffer.size()) out[i] = RecordBuffer[at];
  }
  return out;
}

void tXtrClass::PutBufferBytes(size_t position, const std::string& bytes) {
  if (position == 0) return;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const size_t at = position - 1 + i;
    if (at < RecordBuffer.size()) RecordBuffer[at] = bytes[i];
  }
}

std::string tXtrClass::GetChars(uint16_t field, size_t width) const {
  return Has(field) ? BufferBytes(Loc(field).Position, width) : std::string();
}

std::string tXtrClass::GetText(uint16_t field) const {
  std::string s = GetChars(field, Loc(field).Width);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

namespace {

// The masks the extract writes most, "B" or "#" repeated, with a whole
// number: the same text FormatPicture gives, without its general steps.
// False when the mask or value needs the general formatter.
bool WholeNumberPicture(const std::string& mask, double value, std::string& text) {
  const char symbol = mask[0];
  if (symbol != 'B' && symbol != '#') return false;
  for (char c : mask)
    if (c != symbol) return false;
  if (!(value > -1e15 && value < 1e15)) return false;
  const double rounded = std::nearbyint(value);
  if (std::fabs(value - rounded) > 1e-6) return false;  // a fraction: rounding rules matter
  const auto whole = static_cast<int64_t>(rounded);
  const bool negative = whole < 0;
  char digits[24];
  int n = 0;
  for (uint64_t m = negative ? 0 - static_cast<uint64_t>(whole) : static_cast<uint64_t>(whole);; m /= 10) {
    digits[n++] = static_cast<char>('0' + m % 10);
    if (m < 10) break;
  }
  const size_t width = mask.size();
  if (static_cast<size_t>(n) + (negative ? 1 : 0) > width) return false;  // the general form decides
  text.assign(width, symbol == 'B' ? ' ' : '0');
  for (int i = 0; i < n; ++i) text[width - 1 - static_cast<size_t>(i)] = digits[i];
  if (negative) text[symbol == 'B' ? width - 1 - static_cast<size_t>(n) : 0] = '-';
  return true;
}

}  // namespace

void tXtrClass::PutPicture(uint16_t field, const std::string& mask, double value) {
  if (!Has(field) || mask.empty()) return;
  std::string text;
  if (WholeNumberPicture(mask, value, text)) {
    PutBufferBytes(Loc(field).Position, text);
    return;
  }
  FormatPicture(mask, text, value);
  if (text == mask || text.find('?') != std::string::npos || text.size() != mask.size()) {
    // Too wide for the field: the field is filled with "?" and listed.
    text.assign(mask.size(), '?');
    EncodeOverflows.push_back(field);
  }
  PutBufferBytes(Loc(field).Position, text);
}

void tXtrClass::PutInteger(int64_t value, uint16_t field) {
  PutPicture(field, std::string(Loc(field).Width, 'B'), static_cast<double>(value));
}

void tXtrClass::PutZeroFilled(int64_t value, uint16_t field) {
  PutPicture(field, std::string(Loc(field).Width, '#'), static_cast<double>(value));
}

void tXtrClass::PutAmount(uint16_t field, double amount) {
  PutPicture(field, std::string(Loc(field).Width, 'B'), amount * 100.0);
}

void tXtrClass::PutYesNo(uint16_t field, bool flag) {
  if (Has(field)) PutBufferBytes(Loc(field).Position, flag ? "Y" : "N");
}

void tXtrClass::PutChar(uint16_t field, char c) {
  if (Has(field) && static_cast<unsigned char>(c) >= 32) PutBufferBytes(Loc(field).Position, std::string(1, c));
}

void tXtrClass::PutTwoBlankFilled(uint16_t field, int64_t number) {
  PutPicture(field, "BB", static_cast<double>(number));
}

void tXtrClass::PutTwoZeroFilled(uint16_t field, int64_t number) {
  PutPicture(field, "##", static_cast<double>(number));
}

void tXtrClass::PutText(uint16_t field, size_t n, const std::string& text) {
  if (Has(field)) PutBufferBytes(Loc(field).Position, PadRight(text, static_cast<int>(n)));
}

void tXtrClass::PutFieldLeft(uint16_t field, const std::string& text) {
  if (!Has(field)) return;
  const size_t width = Loc(field).Width;
  std::string out(width, ' ');
  out.replace(0, text.size() < width ? text.size() : width, text, 0, width);
  PutBufferBytes(Loc(field).Position, out);
}

void tXtrClass::PutFieldRight(uint16_t field, const std::string& text) {
  if (!Has(field)) return;
  const size_t width = Loc(field).Width;
  const std::string cut = text.substr(0, width);
  std::string out(width, ' ');
  out.replace(width - cut.size(), cut.size(), cut);
  PutBufferBytes(Loc(field).Position, out);
}

void tXtrClass::PutDate(uint16_t field, int32_t date) {
  if (!Has(field)) return;
  const size_t width = EightDigitDates ? 8 : 7;
  if (date <= kDateNotSet) {
    PutBufferBytes(Loc(field).Position, std::string(width, ' '));
    return;
  }
  PutPicture(field, std::string(width, 'B'), EightDigitDates ? date : date - kDateNotSet);
}

void SetTransactionFlags(const tXtrStatusRecord& in, tXtrStatusRecord& out, int32_t date1, int32_t date2) {
  out = in;
  uint8_t status = in[0];
  if (status == 0) status = 1;
  out[0] = status;
  if (status == 19) out[9] = 0;
  if (status == 29) out[9] = 1;
  if (status == 41) out[5] = 1;
  if (status >= 71 && status <= 73) out[8] = 1;
  if (status == 81 || status == 82) {
    if (date1 < date2)
      out[2] = 1;
    else
      out[3] = 1;
  }
  out[6] = status >= 60 && status <= 69 ? 1 : 0;
}
