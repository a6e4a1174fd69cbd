#include "records/soaframework.h"


#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "core/errorobject.h"
#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "records/real48.h"

tSOAOptions SOAOptions;
void (*SOALogWriter)(const std::string& line) = nullptr;

namespace {
int64_t g_unfitValues = 0;

// The Windows error number shown for an operating-system error ("DOSERROR").
int WindowsErrorOf(int error, bool writing) {
  switch (error) {
    case ENOENT:
      return 2;
    case ENOTDIR:
      return 3;
    case EACCES:
    case EPERM:
    case EROFS:
      return 5;
    case EMFILE:
    case ENFILE:
      return 4;
    case ENOSPC:
    case EDQUOT:
      return 112;
    default:
      return writing ? 29 : 30;  // write fault, read fault
  }
}
}  // namespace

std::string SOAFileKindText(uint8_t kind) {
  switch (kind) {
    case kSOABinaryTransaction:
      return "vtx-tx ";
    case kSOABinaryValuation:
      return "vtx-vl ";
    case kSOATextTransaction:
      return "soa-tx ";
    case kSOATextValuation:
      return "soa-vl ";
    default:
      return "undefined";
  }
}

void LoadSOAOptionsFromCF() {
  const tCFCalculatedType& c = CF.Calc;
  SOAOptions.LineEnds = c.SOAWritersFlag();
  SOAOptions.TreatyKeyInText = c.TreatyKeyInText();
  SOAOptions.ConversionTakesFileVersion = c.ConversionTakesFileVersion();
  SOAOptions.ZeroPaddedNumbers = c.ZeroPaddedNumbers();
  SOAOptions.TransactionFileVersion = c.TransactionFileVersion;
  SOAOptions.ValuationWriterFormat = c.ValuationWriterFormat;
  SOAOptions.ValuationFileVersion = c.ValuationFileVersion;
  SOAOptions.DataPath = CF.Used.Text[kCFUsedDataPath];
  SOAOptions.SOAFileTemplate = c.SOAFileTemplate;
  SOAOptions.StatementHeader = CF.Used.Text[kCFUsedStatementHeader];
  SOAOptions.CurrentSOAFileName = CF.Used.Text[kCFUsedTransactionTemplate];
}

// ---- Notes ---------------------------------------------------------------------

void SOALog(const std::string& line) {
  if (SOALogWriter) {
    SOALogWriter(line);
  } else if (Log.Opened) {
    Log.WriteMessage(line);
  } else {
    std::cerr << line << '\n';
  }
}

void SOAError(char kind, uint8_t level, uint16_t number, const std::string& text) {
  if (ErrorObject.IsOpen && ErrorObject.IsEnabled) {
    ErrorObject.WriteLine(kind, level, number, 0, text, nullptr);
  } else {
    SOALog(std::string(1, kind) + " " + std::to_string(level) + " " + std::to_string(number) + " " + text);
  }
}

int64_t SOAUnfitValueCount() { return g_unfitValues; }

void ReportUnfitValue(const std::string& where, const std::string& record, const std::string& field,
                      const std::string& value, int width) {
  ++g_unfitValues;
  std::string line = where.empty() ? std::string() : where + ": ";
  line += record + " " + field + " " + value + " does not fit its " + std::to_string(width) + "-character field";
  SOALog(line);
}

// ---- Layouts ---------------------------------------------------------------------

void tLayoutCounter::Start(uint16_t maxPosition) {
  counter_ = 1;
  maxPosition_ = maxPosition;
}

uint16_t tLayoutCounter::NextFieldPosition(uint8_t width) {
  if (counter_ < 1 || counter_ > maxPosition_)
    throw tLayoutRangeError{"field position " + std::to_string(counter_) + " outside 1.." +
                            std::to_string(maxPosition_)};
  const uint16_t position = static_cast<uint16_t>(counter_);
  Skip(width);
  return position;
}

void tLayoutCounter::Skip(uint16_t n) {
  counter_ += n;
  if (counter_ > 0xFFFF) throw tLayoutRangeError{"layout position counter overflow"};
}

void tLayoutCounter::StepBack(uint16_t n) {
  if (n > counter_) throw tLayoutRangeError{"layout position counter below 0"};
  counter_ -= n;
}

void tLayoutCounter::JumpTo(uint16_t position) { counter_ = position; }

// ---- Record objects ------------------------------------------------------------------

std::string tRecordPlace::Text() const {
  return !Known ? std::string() : BareFileName(FileName) + " record " + std::to_string(RecordNumber);
}

tSOARecord::tSOARecord(const char* recordName) : Image(kSOAImageSize, '\0'), RecordName(recordName) {}

void tSOARecord::ClearImageFrom(size_t from) {
  if (from < Image.size()) std::fill(Image.begin() + static_cast<std::ptrdiff_t>(from), Image.end(), FillByte());
}


void tSOARecord::ReportUnfit(const char* field, const std::string& value, int width) const {
  ReportUnfitValue(Where ? Where->Text() : std::string(), RecordName, field, value, width);
}

void tSOARecord::FillUnfit(tFieldRef ref, size_t width) {
  if (char* p = Field(ref, width)) std::memset(p, IsText() ? '?' : '\0', width);
}

std::string tSOARecord::GetText(tFieldRef ref, size_t n) const { return GetFieldText(Field(ref, n), n); }

namespace {
constexpr int kFewBytes = static_cast<int>(kSOAFewBytes);

constexpr std::array<char, kFewBytes> kFewZeros = [] {
  std::array<char, kFewBytes> zeros{};
  zeros.fill('0');
  return zeros;
}();

// The number of decimal digits of m, from its bit length (about log10 2 =
// 1233 / 4096 digits a bit) and one comparison with a power of ten.
constexpr std::array<uint64_t, 20> kPowersOfTen = [] {
  std::array<uint64_t, 20> powers{};
  uint64_t p = 1;
  for (uint64_t& power : powers) {
    power = p;
    p *= 10;
  }
  return powers;
}();
size_t DecimalDigits(uint64_t m) {
  m |= 1;  // 0 has one digit, as 1 has
  const size_t guess = static_cast<size_t>(64 - std::countl_zero(m)) * 1233 >> 12;
  return guess + 1 - (m < kPowersOfTen[guess] ? 1 : 0);
}

// A number from 0 put right-aligned over the `width` (at most kFewBytes)
// characters at p, padded with zeros: the digits are made in place. False
// (nothing written) when it has more digits than the width.
bool PutZeroPaddedDigits(char* p, size_t width, int64_t value) {
  if (value < 0) return false;
  const size_t digits = DecimalDigits(static_cast<uint64_t>(value));
  if (digits > width) return false;
  CopyFewBytes(p, kFewZeros.data(), width - digits);
  if (digits == 1) p[width - 1] = static_cast<char>('0' + value);
  else NumberCharsBefore(value, false, p + width);
  return true;
}
}  // namespace


namespace {
constexpr uint64_t kEveryByte = 0x0101010101010101ull;

uint64_t Load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Whether one of the 8 bytes of v is below `limit` (at most 128).
bool HasByteBelow(uint64_t v, uint8_t limit) {
  return ((v - kEveryByte * limit) & ~v & (kEveryByte << 7)) != 0;
}
}  // namespace

void tSOARecord::GetTrimmedTextInto(tFieldRef ref, size_t n, std::string& text) const {
  const char* p = Field(ref, n);
  // Long blank ends (a filler left empty) are passed over 8 bytes at a time.
  while (p && n >= 8 && Load8(p + n - 8) == kEveryByte * ' ') n -= 8;
  while (p && n > 0 && p[n - 1] == ' ') --n;
  if (p) {
    text.assign(p, n);
  } else {
    text.clear();
  }
}

double tSOARecord::GetReal48(tFieldRef ref) const {
  const char* p = Field(ref, kReal48Size);
  return p ? Real48ToDouble(reinterpret_cast<const uint8_t*>(p)) : 0.0;
}

int32_t tSOARecord::GetPackedDate3(tFieldRef ref) const {
  const char* p = Field(ref, 3);
  if (!p) return 0;
  char four[4] = {p[0], p[1], p[2], 0};
  return GetPackedDate(four);
}

void tSOARecord::PutByte(tFieldRef ref, int64_t value, const char* field) {
  char* p = Field(ref, 1);
  if (!p) return;
  if (value < 0 || value > 255) {
    ReportUnfit(field, std::to_string(value), 1);
    FillUnfit(ref, 1);
    return;
  }
  *p = static_cast<char>(value);
}

void tSOARecord::PutUInt16(tFieldRef ref, int64_t value, const char* field) {
  if (!Field(ref, 2)) return;
  if (value < 0 || value > 0xFFFF) {
    ReportUnfit(field, std::to_string(value), 2);
    FillUnfit(ref, 2);
    return;
  }
  PutFieldNumber(Field(ref, 2), value, 2);
}

void tSOARecord::PutInt16(tFieldRef ref, int64_t value, const char* field) {
  if (!Field(ref, 2)) return;
  if (value < INT16_MIN || value > INT16_MAX) {
    ReportUnfit(field, std::to_string(value), 2);
    FillUnfit(ref, 2);
    return;
  }
  PutFieldNumber(Field(ref, 2), static_cast<uint16_t>(static_cast<int16_t>(value)), 2);
}

void tSOARecord::PutInt32(tFieldRef ref, int64_t value, const char* field) {
  if (!Field(ref, 4)) return;
  if (value < INT32_MIN || value > INT32_MAX) {
    ReportUnfit(field, std::to_string(value), 4);
    FillUnfit(ref, 4);
    return;
  }
  PutFieldNumber(Field(ref, 4), value, 1);
}

void tSOARecord::PutReal48(tFieldRef ref, double value, const char* field) {
  char* p = Field(ref, kReal48Size);
  if (!p) return;
  if (!DoubleToReal48(value, reinterpret_cast<uint8_t*>(p))) {
    ReportUnfit(field, std::to_string(value), kReal48Size);
    FillUnfit(ref, kReal48Size);
  }
}

void tSOARecord::PutPackedDate3(tFieldRef ref, int32_t date, const char* field) {
  char* p = Field(ref, 3);
  if (!p) return;
  int32_t year = date / 10000;
  if (date < 0 || year > 32767) {
    ReportUnfit(field, std::to_string(date), 3);
    FillUnfit(ref, 3);
    return;
  }
  char four[4];
  DateToPacked(date, four);
  std::memcpy(p, four, 3);
}

void tSOARecord::PutLongText(char* p, const std::string& text, size_t n) { PutFieldText(p, text, n); }

void tSOARecord::PutTextHeld(tFieldRef ref, const std::string& text, size_t n) {
  char* p = Field(ref, n);
  if (!p) return;
  std::memset(p, FillByte(), n);
  std::memcpy(p, text.data(), std::min(n, text.size()));
}

int64_t tSOARecord::GetNumber(tFieldRef ref, int width) {
  return OverpunchToInt(Field(ref, static_cast<size_t>(width)), width);
}

void tSOARecord::PutAligned(tFieldRef ref, std::string_view text, int width, bool zeroFill, const char* field) {
  char* p = Field(ref, static_cast<size_t>(width));
  if (!p) return;
  const size_t w = static_cast<size_t>(width);
  if (text.size() > w) {
    ReportUnfit(field, std::string(text), width);
    FillUnfit(ref, w);
    return;
  }
  const size_t pad = w - text.size();
  if (zeroFill && !text.empty() && text[0] == '-') {
    // The sign goes before the zeros, so that the field reads back as the number.
    p[0] = '-';
    std::memset(p + 1, '0', pad);
    std::memcpy(p + 1 + pad, text.data() + 1, text.size() - 1);
    return;
  }
  std::memset(p, zeroFill ? '0' : ' ', pad);
  std::memcpy(p + pad, text.data(), text.size());
}

namespace {
// The decimal digits of a number, with "-" before a negative one.
struct tDecimal {
  char Text[24];
  size_t Length;
  explicit tDecimal(int64_t value) {
    Length = static_cast<size_t>(std::to_chars(Text, Text + sizeof Text, value).ptr - Text);
  }
  std::string_view View() const { return {Text, Length}; }
};
}  // namespace

void tSOARecord::PutNumber(tFieldRef ref, int width, int64_t value, bool zeroFill, bool zoned, const char* field) {
  if (width <= 0 || width > kFewBytes) {
    char text[kOverpunchMaxChars];
    const size_t n = zoned ? IntToOverpunchChars(value, text) : tDecimal(value).View().copy(text, sizeof text);
    PutAligned(ref, std::string_view(text, n), width, zeroFill, field);
    return;
  }
  char* p = Field(ref, static_cast<size_t>(width));
  if (!p) return;
  const size_t w = static_cast<size_t>(width);
  // The field is made at the end of `buffer`: the padding first, then the
  // number over its right end.
  char buffer[2 * kFewBytes];
  char* end = buffer + sizeof buffer;
  std::memset(end - kFewBytes, zeroFill ? '0' : ' ', kFewBytes);
  const size_t n = NumberCharsBefore(value, zoned, end);
  if (n > w) {
    ReportUnfit(field, std::string(end - n, n), width);
    FillUnfit(ref, w);
    return;
  }
  char* start = end - w;
  if (zeroFill && n < w && end[-static_cast<std::ptrdiff_t>(n)] == '-') {
    // The sign goes before the zeros, so that the field reads back as the number.
    end[-static_cast<std::ptrdiff_t>(n)] = '0';
    *start = '-';
  }
  CopyFewBytes(p, start, w);
}

void tSOARecord::PutZeroDigits(tFieldRef ref, int width, int64_t value, const char* field) {
  // A value from 0 that fits is written as its digits, zeros in front: what
  // the picture gives; anything else goes through the picture.
  if (width > 0 && width <= 18) {
    char* p = Field(ref, static_cast<size_t>(width));
    if (!p) return;
    if (PutZeroPaddedDigits(p, static_cast<size_t>(width), value)) return;
  }
  PutPicture(ref, std::string(static_cast<size_t>(width), '#'), value, field);
}

void tSOARecord::PutAmountCents(tFieldRef ref, int width, double amount, const char* field) {
  if (!Field(ref, static_cast<size_t>(width))) return;
  std::string text;
  if (!RealToOverpunch(100, text, amount, width)) {
    ReportUnfit(field, std::to_string(amount), width);
    FillUnfit(ref, static_cast<size_t>(width));
    return;
  }
  PutAligned(ref, text, width, false, field);
}

void tSOARecord::PutPicture(tFieldRef ref, const std::string& mask, int64_t value, const char* field) {
  char* p = Field(ref, mask.size());
  if (!p) return;
  std::string& text = pictureText_;
  FormatPicture(mask, text, static_cast<double>(value));
  // A number too wide for the mask comes back as the mask text itself.
  if (text.size() != mask.size() || text.find_first_of("#?") != std::string::npos) {
    ReportUnfit(field, std::to_string(value), static_cast<int>(mask.size()));
    FillUnfit(ref, mask.size());
    return;
  }
  std::memcpy(p, text.data(), text.size());
}

void tSOARecord::PutRightText(tFieldRef ref, const std::string& text, size_t n) {
  PutFieldPadded(Field(ref, n), text, static_cast<uint8_t>(n), kAlignRight);
}

void BlankControlChars(std::string& text) {
  char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  // 8 characters at a time are tested; only those that hold one are changed.
  // (NUL, line feed and carriage return are the only ones below 14: a block
  // with no character below 14 has none of them.)
  for (; i + 8 <= n; i += 8) {
    const uint64_t v = Load8(p + i);
    if (!HasByteBelow(v, 14)) continue;
    for (size_t k = i; k < i + 8; ++k)
      if (p[k] == '\n' || p[k] == '\r' || p[k] == '\0') p[k] = ' ';
  }
  for (; i < n; ++i)
    if (p[i] == '\n' || p[i] == '\r' || p[i] == '\0') p[i] = ' ';
}

std::string TrimRightBlanks(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == ' ') --end;
  return text.substr(0, end);
}

void DropLeftPadding(std::string& text) {
  size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  text.erase(0, begin);
}

std::string TrimBlanksAndControls(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

// ---- File names -------------------------------------------------------------------------

std::string BareFileName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string bare = slash == std::string::npos ? name : name.substr(slash + 1);
  // A drive prefix without a separator ("C:NAME.VTX").
  if (bare.size() >= 2 && bare[1] == ':') bare = bare.substr(2);
  return bare;
}

std::string UpperExtension(const std::string& name) {
  const std::string bare = BareFileName(name);
  const size_t dot = bare.find_last_of('.');
  return dot == std::string::npos ? std::string() : UpperAscii(bare.substr(dot));
}

std::string SafeNamePart(const std::string& part) {
  std::string out = part;
  for (char& c : out)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
  return out;
}

namespace {
void ReplaceFirst(std::string& s, const std::string& what, const std::string& with) {
  const size_t at = s.find(what);
  if (at != std::string::npos) s.replace(at, what.size(), with);
}

std::string TwoDigits(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v % 100);
  return buf;
}
}  // namespace

std::string SOANameFromTemplate(uint8_t templateFlag, int32_t date, const std::string& familyCode,
                                const std::string& starCode, int32_t macroDate) {
  std::string name = TrimBlanks(SOAOptions.SOAFileTemplate);
  const std::string& current = SOAOptions.CurrentSOAFileName;
  const size_t dot = current.find('.');
  const std::string extension = dot == std::string::npos ? std::string() : current.substr(dot);
  const size_t star = name.find(".*");
  if (star != std::string::npos) {
    name.erase(star, 2);
    name += extension;
  }
  ReplaceFirst(name, "--", familyCode);
  size_t at = name.find("*.");
  if (at != std::string::npos) name.replace(at, 1, SafeNamePart(starCode));
  name = ExpandFileNameMacros(name, macroDate);
  at = name.find("*.");
  if (at != std::string::npos && (templateFlag & 1)) name.replace(at, 1, "vtx");
  at = name.find("MMYY");
  if (at != std::string::npos) {
    const std::string mmyy =
        date > 0 ? TwoDigits((date / 100) % 100) + TwoDigits((date / 10000) % 100) : std::string("????");
    name.replace(at, 4, mmyy);
  }
  return name;
}

// ---- The file object -------------------------------------------------------------------

namespace {
// The files open for writing; the halt routine closes them. The set is never
// freed, so files destroyed at the end of the process can still leave it.
std::set<tSOAFile*>& OpenOutputFiles() {
  static auto* files = new std::set<tSOAFile*>;
  return *files;
}

void RememberOutputFile(tSOAFile* file) {
  static bool haltStepRegistered = false;
  if (!haltStepRegistered) {
    haltStepRegistered = true;
    // A run that ends well closes its outputs; a fatal stop drops the
    // outputs not yet complete, so none is left half written.
    platform::AtHalt([](int exitCode) {
      const std::set<tSOAFile*> files = OpenOutputFiles();
      for (tSOAFile* f : files) {
        if (exitCode == platform::kExitOk) f->Close();
        else f->Abandon();
      }
    });
  }
  OpenOutputFiles().insert(file);
}
}  // namespace

// The helper thread of a big file. The blocks handed to it are written in
// turn (a few may wait, so that a moment the thread does not get the
// processor does not hold the writer up); a block is read ahead one at a
// time, when nothing waits to be written. It is handed its work and waited
// for by the file object's own thread.
class tSOAFile::tTransfer {
 public:
  // Blocks handed over and not yet written, at most.
  static constexpr size_t kMaxWrites = 4;

  tTransfer() : thread_([this] { Run(); }) {}
  ~tTransfer() {
    Finish();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  tTransfer(const tTransfer&) = delete;
  tTransfer& operator=(const tTransfer&) = delete;

  // Hands `block` over to be written at `offset`, the write-back to the disk
  // started after it when asked (waiting while kMaxWrites blocks are not yet
  // written); `block` comes back empty, with the room of a block written.
  void Write(platform::tFile& file, int64_t offset, platform::tBlockBuffer& block, bool writeBack) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      done_.wait(lock, [this] { return queue_.size() < kMaxWrites; });
      tJob job{tKind::Write, &file, offset, block.Size(), writeBack, platform::tBlockBuffer()};
      job.Buffer.Swap(block);
      if (!spare_.empty()) {
        block.Swap(spare_.back());
        spare_.pop_back();
      }
      queue_.push_back(std::move(job));
    }
    block.Clear();
    wake_.notify_one();
  }
  // Starts the read of `n` bytes at `offset` into ReadBuffer (nothing may be
  // in hand); `generation` is kept with it.
  void Read(platform::tFile& file, int64_t offset, size_t n, uint64_t generation) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tJob job{tKind::Read, &file, offset, n, false, platform::tBlockBuffer()};
      job.Buffer.Swap(ReadBuffer);
      ReadGeneration = generation;
      queue_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  // Waits until everything handed over is done.
  void Finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return queue_.empty() && !running_; });
  }
  // The first write that failed since the last call; Ok when none did.
  platform::tIoResult TakeWriteFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, platform::tIoResult{});
  }

  // The last read, to be looked at after Finish: the bytes (ReadLength of
  // them) from ReadOffset, what became of it, and the generation given.
  platform::tBlockBuffer ReadBuffer;
  int64_t ReadOffset = 0;
  size_t ReadLength = 0;
  uint64_t ReadGeneration = 0;
  platform::tIoResult ReadResult;

 private:
  enum class tKind : uint8_t { Write, Read };
  struct tJob {
    tKind Kind;
    platform::tFile* File;
    int64_t Offset;
    size_t Length;
    bool WriteBack;
    platform::tBlockBuffer Buffer;
  };

  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty() || stop_; });
      if (queue_.empty()) return;
      tJob job = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      // After a failed write nothing more is written: the run ends.
      const bool skip = job.Kind == tKind::Write && !failure_.Ok();
      lock.unlock();
      platform::tIoResult result;
      size_t got = 0;
      if (job.Kind == tKind::Write) {
        if (!skip) result = job.File->WriteAt(job.Offset, job.Buffer.Data(), job.Buffer.Size());
        if (!skip && result.Ok() && job.WriteBack) job.File->StartWriteBack(job.Offset, job.Buffer.Size());
      } else {
        if (job.Buffer.Size() < job.Length) job.Buffer.Resize(job.Length);
        result = job.File->ReadAt(job.Offset, job.Buffer.Data(), job.Length, got);
      }
      lock.lock();
      running_ = false;
      if (job.Kind == tKind::Write) {
        if (!result.Ok() && failure_.Ok()) failure_ = result;
        spare_.push_back(std::move(job.Buffer));
      } else {
        ReadBuffer = std::move(job.Buffer);
        ReadOffset = job.Offset;
        ReadLength = got;
        ReadResult = result;
      }
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::deque<tJob> queue_;            // handed over, not yet begun
  std::vector<platform::tBlockBuffer> spare_;  // the buffers of blocks written
  platform::tIoResult failure_;       // the first write that failed
  bool running_ = false;              // a transfer is under way
  bool stop_ = false;                 // the thread ends
  std::thread thread_;  // started last, when the rest is set
};

namespace {
// The room the first write block of a file starts with.
constexpr size_t kSOAFirstWriteRoom = size_t{64} << 10;
}  // namespace

tSOAFile::tSOAFile() = default;

tSOAFile::~tSOAFile() {
  OpenOutputFiles().erase(this);
  if (!IsOpen()) {
    StopTransfer();
    return;
  }
  // A file its owner never closed: the rest of the write block still goes
  // to it, and a failure ends the run as any failed write does.
  FlushWrites();
  StopTransfer();
  if (output_) output_->Commit();
  file_.Close();
}

void tSOAFile::CheckWritesBehind() {
  if (!transfer_) return;
  const platform::tIoResult r = transfer_->TakeWriteFailure();
  if (r.Ok()) return;
  // The run ends; the halt step's close must not write the blocks after it.
  writeBlock_.Clear();
  Fail(r.Error, true);
}

void tSOAFile::FinishTransfer() {
  if (!transfer_) return;
  transfer_->Finish();
  CheckWritesBehind();
}

void tSOAFile::StopTransfer() {
  readInHand_ = false;
  transfer_.reset();
}

void tSOAFile::WriteBehind() {
  if (!transfer_) transfer_ = std::make_unique<tTransfer>();
  // A block read ahead is of no use once the file is written.
  if (readInHand_) {
    transfer_->Finish();
    readInHand_ = false;
  }
  CheckWritesBehind();
  transfer_->Write(Io(), writeOffset_, writeBlock_, output_ != nullptr);
}

bool tSOAFile::TakeReadAhead(int64_t offset, size_t want) {
  if (!transfer_ || !readInHand_) return false;
  FinishTransfer();
  readInHand_ = false;
  tTransfer& t = *transfer_;
  if (t.ReadGeneration != readGeneration_ || t.ReadOffset != offset || !t.ReadResult.Ok() || t.ReadLength != want)
    return false;
  readBlock_.Swap(t.ReadBuffer);
  readOffset_ = offset;
  readLength_ = want;
  return true;
}

void tSOAFile::StartReadAhead() {
  // Only after a whole block (a big file), of a file not being written.
  if (readLength_ != kSOAFileBlockSize || output_ || !writeBlock_.Empty() || readInHand_) return;
  const int64_t record = static_cast<int64_t>(RecordSize);
  const int64_t next = readOffset_ + static_cast<int64_t>(readLength_) / record * record;
  if (next + record > size_) return;
  const size_t want = std::max(std::min(kSOAFileBlockSize, static_cast<size_t>(size_ - next)), RecordSize);
  if (!transfer_) transfer_ = std::make_unique<tTransfer>();
  // Written blocks first (a file written in place and read on).
  FinishTransfer();
  transfer_->Read(Io(), next, want, readGeneration_);
  readInHand_ = true;
}

void tSOAFile::Fail(int error, bool writing) const {
  ReportError(true, static_cast<uint16_t>(8000 + WindowsErrorOf(error, writing)), 0, Name);
  platform::Halt(platform::kExitFatal);  // not reached: the message ends the run
}

namespace {
enum : int { kOpenRead = 0, kOpenReadWrite = 1, kOpenCreate = 2 };
}

void tSOAFile::OpenFile(int flags, size_t recordSize) {
  Close();
  StopTransfer();
  const bool creating = flags == kOpenCreate;
  platform::tIoResult r;
  if (creating) {
    output_ = std::make_unique<platform::tOutputFile>();
    r = output_->Begin(platform::ToPosixPath(Name));
  } else {
    r = file_.Open(Name, flags == kOpenRead ? platform::tOpenMode::ReadOnly : platform::tOpenMode::ReadWrite);
  }
  if (!r.Ok()) {
    output_.reset();
    // What the layer refused (a link, a FIFO, an input of the run) is named.
    if (!r.Detail.empty()) {
      ReportError(true, static_cast<uint16_t>(8000 + WindowsErrorOf(r.Error, creating)), 0, r.Text());
      platform::Halt(platform::kExitFatal);
    }
    Fail(r.Error, creating);
  }
  DropReadBlock();
  writeBlock_.Clear();
  writeOffset_ = 0;
  uncheckedBytes_ = -1;
  RecordSize = recordSize == 0 ? 1 : recordSize;
  LastPosition = 0;
  Position = 0;
  EndOfFile = false;
  size_ = std::max<int64_t>(Io().Size(), 0);
  SizeInRecords = size_ / static_cast<int64_t>(RecordSize);
  EndOfFile = SizeInRecords == 0;
  // Output files are closed (and their close checked) at the end of the run.
  if (flags != kOpenRead) RememberOutputFile(this);
}

void tSOAFile::Reset(size_t recordSize) { OpenFile(ReadOnly ? kOpenRead : kOpenReadWrite, recordSize); }

void tSOAFile::Rewrite(size_t recordSize) {
  ReadOnly = false;
  OpenFile(kOpenCreate, recordSize);
}

void tSOAFile::Close() {
  if (!IsOpen()) {
    OpenOutputFiles().erase(this);
    StopTransfer();
    output_.reset();
    return;
  }
  // The rest of the write block first; a failure ends the run and the halt
  // step comes back here.
  FlushWrites();
  OpenOutputFiles().erase(this);
  StopTransfer();
  DropReadBlock();
  platform::tIoResult r;
  if (output_) {
    // Synced and put under its name only now, complete.
    r = output_->Commit();
    std::unique_ptr<platform::tOutputFile> done = std::move(output_);
  } else {
    r = file_.Close();
  }
  if (!r.Ok()) {
    if (!r.Detail.empty()) {
      ReportError(true, static_cast<uint16_t>(8000 + WindowsErrorOf(r.Error, true)), 0, r.Text());
      platform::Halt(platform::kExitFatal);
    }
    Fail(r.Error, true);
  }
}

void tSOAFile::Abandon() {
  OpenOutputFiles().erase(this);
  writeBlock_.Clear();
  // Whatever became of the block in hand: the file is dropped.
  StopTransfer();
  DropReadBlock();
  if (output_) {
    output_->Abandon();
    output_.reset();
  } else {
    file_.Close();
  }
}

void tSOAFile::FlushWrites() {
  FinishTransfer();
  if (writeBlock_.Empty() || !IsOpen()) return;
  const platform::tIoResult r = Io().WriteAt(writeOffset_, writeBlock_.Data(), writeBlock_.Size());
  // A new file goes to the disk while the rest is made, so that the sync of
  // its close finds little left to write.
  if (r.Ok() && output_) Io().StartWriteBack(writeOffset_, writeBlock_.Size());
  // The run ends on a failure; the halt step's close must not write the block again.
  writeBlock_.Clear();
  if (!r.Ok()) Fail(r.Error, true);
}

void tSOAFile::Flush() { FlushWrites(); }

size_t tSOAFile::ReadAt(int64_t offset, char* buffer, size_t n) {
  if (!IsOpen()) return 0;
  FlushWrites();
  size_t done = 0;
  const platform::tIoResult r = Io().ReadAt(offset, buffer, n, done);
  if (!r.Ok()) Fail(r.Error, false);
  return done;
}

bool tSOAFile::ReadRecord(char* buffer) {
  LastPosition = Position;
  const int64_t offset = Position * static_cast<int64_t>(RecordSize);
  if (!IsOpen() || Position < 0 || offset + static_cast<int64_t>(RecordSize) > size_) {
    EndOfFile = true;
    return false;
  }
  const int64_t recordEnd = offset + static_cast<int64_t>(RecordSize);
  if (readLength_ == 0 || offset < readOffset_ || recordEnd > readOffset_ + static_cast<int64_t>(readLength_)) {
    // The next block, from this record on, no longer than what is left of
    // the file (small files never take a whole block of memory).
    const size_t left = static_cast<size_t>(size_ - offset);
    const size_t want = std::max(std::min(kSOAFileBlockSize, left), RecordSize);
    if (!TakeReadAhead(offset, want)) {
      if (readBlock_.Size() < want) readBlock_.Resize(want);
      readLength_ = 0;
      readOffset_ = offset;
      readLength_ = ReadAt(offset, readBlock_.Data(), want);
      if (readLength_ < RecordSize) {
        DropReadBlock();
        EndOfFile = true;
        return false;
      }
    }
    StartReadAhead();
  }
  std::memcpy(buffer, readBlock_.Data() + (offset - readOffset_), RecordSize);
  ++Position;
  EndOfFile = Position * static_cast<int64_t>(RecordSize) >= size_;
  return true;
}

void tSOAFile::WriteRecord(const char* buffer) {
  if (!IsOpen()) {
    // Writing to a file that is not open is a failure, never a silent skip.
    Fail(EBADF, true);
  }
  const int64_t offset = Position * static_cast<int64_t>(RecordSize);
  DropReadBlock();
  // A record that does not follow the block sends the block to the file first.
  if (!writeBlock_.Empty() && offset != writeOffset_ + static_cast<int64_t>(writeBlock_.Size())) FlushWrites();
  if (writeBlock_.Empty()) {
    writeOffset_ = offset;
    // A file that has filled a block takes whole blocks; the first block
    // of a file starts small, so that a small file never takes a block's
    // memory.
    writeBlock_.Reserve(size_ >= static_cast<int64_t>(kSOAFileBlockSize) ? kSOAFileBlockSize + RecordSize
                                                                          : kSOAFirstWriteRoom);
  }
  // A first block that outgrows its room takes a whole block's at once.
  if (RecordSize > writeBlock_.Capacity() - writeBlock_.Size()) writeBlock_.Reserve(kSOAFileBlockSize + RecordSize);
  writeBlock_.Append(buffer, RecordSize);
  if (uncheckedBytes_ >= 0) uncheckedBytes_ += static_cast<int64_t>(RecordSize);
  if (writeBlock_.Size() >= kSOAFileBlockSize) WriteBehind();
  ++Position;
  size_ = std::max(size_, offset + static_cast<int64_t>(RecordSize));
  SizeInRecords = size_ / static_cast<int64_t>(RecordSize);
}

void tSOAFile::CheckDiskBeforeWrite(int64_t nextRecord) {
  if (uncheckedBytes_ >= 0 && uncheckedBytes_ < kSOADiskCheckInterval) return;
  CheckDiskSpace(std::max<int64_t>(uncheckedBytes_, 0) + nextRecord);
  uncheckedBytes_ = 0;
}

int64_t tSOAFile::FileSize64() const { return IsOpen() ? size_ : 0; }

int64_t tSOAFile::RecordCount() const { return FileSize64() / static_cast<int64_t>(RecordSize); }

void tSOAFile::SeekRecord64(int64_t recordNumber) {
  const int64_t size = FileSize64();
  KeepReadBlockIfUnchanged(size);
  const int64_t count = size / static_cast<int64_t>(RecordSize);
  LastPosition = recordNumber;
  if (recordNumber < 0 || recordNumber > count) {
    SOAError('W', 2, 22, "Seeking:" + std::to_string(recordNumber) + " FileSize=" + std::to_string(size));
    Position = count;
  } else {
    Position = recordNumber;
  }
  EndOfFile = Position * static_cast<int64_t>(RecordSize) >= size;
}

bool tSOAFile::SeekRecord(int64_t recordNumber) {
  KeepReadBlockIfUnchanged(FileSize64());
  const int64_t count = RecordCount();
  LastPosition = recordNumber;
  Position = recordNumber < 0 || recordNumber > count ? count : recordNumber;
  EndOfFile = Position >= count;
  return EndOfFile;
}

std::string ReadFileStart(const std::string& path, size_t n) {
  platform::tFile file;
  if (!file.Open(path, platform::tOpenMode::ReadOnly).Ok()) return std::string();
  std::string bytes(n, '\0');
  size_t done = 0;
  if (!file.ReadAt(0, bytes.data(), n, done).Ok()) return std::string();
  bytes.resize(done);
  return bytes;
}

size_t TextRecordLength(const std::string& firstBytes) {
  const size_t at = firstBytes.find("\r\n");
  return at == std::string::npos ? 1 : at + 2;
}
