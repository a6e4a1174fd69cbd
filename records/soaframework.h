// The record framework of the statement-of-account (SOA) files: record
// images, layouts built from field widths with a position counter, field
// references, the binary and text field forms, the file object of fixed
// record length, and the small routines both SOA file families share (the
// transaction file T1/T2/T3/T9 and the valuation file V1/V2/V3/V9).
//
// A record object holds a 1000-byte record image and, per field, a field
// reference: the field's 1-based position in the image, or kNoField when the
// layout of the record's version has no such field. Reading a missing field
// gives its default and writing it does nothing. A layout is built at run
// time: SetLayout starts a position counter at 1 and each field takes the
// next position (NextFieldPosition) and advances the counter by its width;
// skips, jumps and steps back move the counter between fields. The layout
// length is the counter less 1 at the end.
//
// Every value written goes through a check: a number or a text that does not
// fit its field is never written as something else. It is reported (the SOA
// log with the file, record, field and value) and counted; a text field is
// then filled with "?" and a binary field with zero bytes.
#pragma once
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/fieldcodecs.h"
#include "platform/file.h"

// ---- Sizes, kinds and encodings ---------------------------------------------
inline constexpr size_t kSOAImageSize = 1000;
inline constexpr uint16_t kSOAMaxFieldPosition = 750;

// SOA file kinds; they are also the encoding mode numbers of the record objects.
enum : uint8_t {
  kSOABinaryTransaction = 0,
  kSOABinaryValuation = 1,
  kSOATextTransaction = 2,
  kSOATextValuation = 3,
};
inline bool IsTextKind(uint8_t kind) { return kind == kSOATextTransaction || kind == kSOATextValuation; }

// "vtx-tx ", "vtx-vl ", "soa-tx ", "soa-vl ", "undefined".
std::string SOAFileKindText(uint8_t kind);

// ---- Settings -----------------------------------------------------------------
// The configuration switches and texts the SOA codecs read. They come from
// the CF record in hand (LoadSOAOptionsFromCF); tests and tools set them
// directly. The negative-number form of zoned fields (CF flag 81.1) is the
// value options' PlainMinusSign (core/valueoptions.h).
struct tSOAOptions {
  // CF flag 81.0: text records end in CR LF at their last two positions.
  bool LineEnds = true;
  // CF flag 81.2: the text coverage record carries the treaty key.
  bool TreatyKeyInText = false;
  // CF flag 81.3: the conversion program writes the input file's version.
  bool ConversionTakesFileVersion = false;
  // CF flag 81.4: numbers of text records are padded with zeros, not blanks.
  bool ZeroPaddedNumbers = false;
  // CF offset 813: format version of new SOA transaction files; also where
  // the key numbers of the text insured and coverage records go.
  uint8_t TransactionFileVersion = 2;
  // CF offsets 814 and 815: the valuation writer's format and the version of
  // new SOA valuation files.
  uint8_t ValuationWriterFormat = 0;
  uint8_t ValuationFileVersion = 0;
  // The CF working data path (ends with a separator): SOA files are always
  // opened and created there.
  std::string DataPath;
  // CF offset 588: SOA file name template.
  std::string SOAFileTemplate;
  // CF offset 487 as held (the statement header text template; the header
  // fill replaces it by its expanded form).
  std::string StatementHeader;
  // The name (without directory) of the SOA file opened last; its extension
  // is what ".*" in the template stands for.
  std::string CurrentSOAFileName;
};
extern tSOAOptions SOAOptions;

// Copies the switches and texts above from the CF record in hand (CF).
void LoadSOAOptionsFromCF();

// ---- Where the codecs' notes go ------------------------------------------------
// One line to the run log (Log) once it is open, otherwise to standard error;
// SOALogWriter, when set, takes the lines instead.
extern void (*SOALogWriter)(const std::string& line);
void SOALog(const std::string& line);
// A numbered warning or error line through the error object ('W' level 2,
// 'E' level 3 ...); also to the SOA log when the error object is not writing.
void SOAError(char kind, uint8_t level, uint16_t number, const std::string& text);

// Values that did not fit their fields, counted over the run.
int64_t SOAUnfitValueCount();
// Reports one such value: "<where>: <record> <field> <value> does not fit its
// <n>-character field" to the SOA log, and counts it.
void ReportUnfitValue(const std::string& where, const std::string& record, const std::string& field,
                      const std::string& value, int width);

// ---- Layouts -------------------------------------------------------------------
// A field reference: 1-based position in the record image, 0 when absent.
using tFieldRef = uint16_t;
inline constexpr tFieldRef kNoField = 0;

// Thrown when a layout puts a field outside its allowed positions or runs the
// counter past 16 bits; no valid layout does.
struct tLayoutRangeError {
  std::string Text;
};

// The position counter of the layout routines. Each SOA file family keeps one
// (LayoutCounter of the transaction records; the valuation records their own).
class tLayoutCounter {
 public:
  // Counter := 1; fields may lie at positions 1 .. maxPosition.
  void Start(uint16_t maxPosition = kSOAMaxFieldPosition);
  // The current position, then the counter advances by the width.
  uint16_t NextFieldPosition(uint8_t width);
  void Skip(uint16_t n);
  void StepBack(uint16_t n);
  void JumpTo(uint16_t position);
  uint16_t Position() const { return counter_; }
  // Counter - 1: the end position of the layout so far.
  uint16_t LayoutLength() const { return static_cast<uint16_t>(counter_ - 1); }

 private:
  uint32_t counter_ = 1;
  uint16_t maxPosition_ = kSOAMaxFieldPosition;
};

// Copies the few bytes of a field (up to 32) with fixed-size moves the
// compiler makes in place, not a library call per field.
inline void CopyFewBytes(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(to, from, 2);
    std::memcpy(to + n - 2, from + n - 2, 2);
  } else if (n == 1) {
    *to = *from;
  }
}
inline constexpr size_t kSOAFewBytes = 32;

// ---- Record objects ---------------------------------------------------------------
// Where a record is read or written, for reports: the file and the record's
// 1-based number. The container sets it per record; the text is only made
// when a report needs it.
struct tRecordPlace {
  bool Known = false;    // set once a record was placed
  std::string FileName;  // as the file was assigned
  int64_t RecordNumber = 0;
  // "<bare file name> record <n>"; empty before a record was placed.
  std::string Text() const;
};

// A record image's bytes seen through its pointer and size taken once, into
// a routine's locals. A byte stored through a record's own image makes the
// compiler load the image's pointer and size again for the next field (the
// store might have changed them); stored through this view they stay in
// registers field after field. Taken for one routine's run over a record: a
// record's image keeps its size, so the view stays valid while it runs.
class tImageView {
 public:
  tImageView(char* data, size_t size) : data_(data), size_(size) {}

  // Whether the field is present and lies wholly inside the image: one
  // comparison, an absent field (position 0) standing far past any image.
  // (A width is a field's, a few hundred at most: the sum cannot wrap.)
  bool Fits(tFieldRef ref, size_t width) const { return Offset(ref) + width <= size_; }
  // The field's bytes, for a field that fits.
  char* At(tFieldRef ref) const { return data_ + Offset(ref); }
  // Pointer to the field's bytes, or nullptr when it is absent or would not
  // lie wholly inside the image.
  char* Field(tFieldRef ref, size_t width) const { return Fits(ref, width) ? At(ref) : nullptr; }

  uint8_t GetByte(tFieldRef ref, uint8_t defaultValue = 0) const {
    return Fits(ref, 1) ? static_cast<uint8_t>(*At(ref)) : defaultValue;
  }
  int64_t GetUInt16(tFieldRef ref) const {
    if (!Fits(ref, 2)) return 0;
    const char* p = At(ref);
    return static_cast<uint16_t>(Byte(p, 0) | Byte(p, 1) << 8);
  }
  int64_t GetInt16(tFieldRef ref) const { return static_cast<int16_t>(static_cast<uint16_t>(GetUInt16(ref))); }
  int64_t GetInt32(tFieldRef ref) const {
    if (!Fits(ref, 4)) return 0;
    const char* p = At(ref);
    return static_cast<int32_t>(Byte(p, 0) | Byte(p, 1) << 8 | Byte(p, 2) << 16 | Byte(p, 3) << 24);
  }
  // `n` raw bytes into `text`, whose storage is reused; empty when absent.
  void GetTextInto(tFieldRef ref, size_t n, std::string& text) const {
    if (Fits(ref, n)) {
      const char* p = At(ref);
      // The same field read record after record: the text has its length already.
      if (text.size() == n && n <= kSOAFewBytes) CopyFewBytes(text.data(), p, n);
      else text.assign(p, n);
    } else {
      text.clear();
    }
  }

  void PutChar(tFieldRef ref, char c) const {
    if (Fits(ref, 1)) *At(ref) = c;
  }
  // The text blank-padded (or cut) to n.
  void PutText(tFieldRef ref, const std::string& text, size_t n) const {
    if (!Fits(ref, n)) return;
    char* p = At(ref);
    if (n > kSOAFewBytes) {
      PutFieldText(p, text, n);
      return;
    }
    // A short field (most are): blanks, then the text over them, in place.
    std::memset(p, ' ', n);
    CopyFewBytes(p, text.data(), std::min(n, text.size()));
  }
  // n blanks.
  void PutBlanks(tFieldRef ref, size_t n) const {
    if (Fits(ref, n)) std::memset(At(ref), ' ', n);
  }

 private:
  // 0-based; an absent field's (position 0) wraps to the largest 32-bit number.
  static size_t Offset(tFieldRef ref) { return static_cast<uint32_t>(ref - 1u); }
  static uint32_t Byte(const char* p, int i) { return static_cast<uint8_t>(p[i]); }
  char* data_;
  size_t size_;
};

// Base of every SOA record class: the image, the encoding mode, the layout
// length and the unpack and pack routines that SetLayout registers, with the
// field forms of both encodings.
class tSOARecord {
 public:
  using tRoutine = void (*)(tSOARecord& record);

  tSOARecord(const char* recordName);
  tSOARecord(const tSOARecord&) = delete;
  tSOARecord& operator=(const tSOARecord&) = delete;

  std::string Image;           // kSOAImageSize bytes
  uint8_t Mode = 0;            // the file kind (binary or text, transaction or valuation)
  uint16_t LayoutLength = 0;   // end position of the current layout
  uint16_t LayoutVersion = 0;  // the version the current layout was chosen for
  std::string RecordName;      // "T1" ... for reports
  // The file and record being read or written, for reports (set by the container).
  const tRecordPlace* Where = nullptr;

  bool IsText() const { return IsTextKind(Mode); }
  // The byte the image holds where no field was written: blank in a text
  // file, zero in a binary one.
  char FillByte() const { return IsText() ? ' ' : '\0'; }
  // Fills positions `from` .. the end of the image with the fill byte.
  void ClearImageFrom(size_t from);

  void SetUnpack(tRoutine routine) { unpack_ = routine; }
  void SetPack(tRoutine routine) { pack_ = routine; }
  void Unpack() {
    if (unpack_) unpack_(*this);
  }
  void Pack() {
    if (pack_) pack_(*this);
  }

  // The image through a view of its own (see tImageView).
  tImageView View() { return tImageView(Image.data(), Image.size()); }

  // Pointer to the field's bytes, or nullptr when it is absent or would not
  // lie wholly inside the image.
  char* Field(tFieldRef ref, size_t width) { return ref != kNoField && FieldFits(ref, width) ? Image.data() + (ref - 1) : nullptr; }
  const char* Field(tFieldRef ref, size_t width) const {
    return ref != kNoField && FieldFits(ref, width) ? Image.data() + (ref - 1) : nullptr;
  }

  void ReportUnfit(const char* field, const std::string& value, int width) const;

  // -- Binary forms (little-endian) --
  // (Read for every field of every record: made in place here.)
  uint8_t GetByte(tFieldRef ref, uint8_t defaultValue = 0) const {
    const char* p = Field(ref, 1);
    return p ? static_cast<uint8_t>(*p) : defaultValue;
  }
  int64_t GetUInt16(tFieldRef ref) const {
    const char* p = Field(ref, 2);
    return p ? static_cast<uint16_t>(Byte(p, 0) | Byte(p, 1) << 8) : 0;
  }
  int64_t GetInt16(tFieldRef ref) const { return static_cast<int16_t>(static_cast<uint16_t>(GetUInt16(ref))); }
  int64_t GetInt32(tFieldRef ref) const {
    const char* p = Field(ref, 4);
    return p ? static_cast<int32_t>(Byte(p, 0) | Byte(p, 1) << 8 | Byte(p, 2) << 16 | Byte(p, 3) << 24) : 0;
  }
  // `n` raw bytes as they stand; empty when absent.
  std::string GetText(tFieldRef ref, size_t n) const;
  // The same into `text`, whose storage is reused; GetTrimmedTextInto
  // leaves out trailing blanks.
  // (Both made here, in place: a field's width is mostly a constant of the
  // caller's table.)
  void GetTextInto(tFieldRef ref, size_t n, std::string& text) const {
    if (const char* p = Field(ref, n)) {
      // The same field read record after record: the text has its length already.
      if (text.size() == n && n <= kSOAFewBytes) CopyFewBytes(text.data(), p, n);
      else text.assign(p, n);
    } else {
      text.clear();
    }
  }
  void GetTrimmedTextInto(tFieldRef ref, size_t n, std::string& text) const;
  double GetReal48(tFieldRef ref) const;
  // The 3-byte packed date (year x 512 + month x 32 + day); 0 when absent or blank.
  int32_t GetPackedDate3(tFieldRef ref) const;

  void PutByte(tFieldRef ref, int64_t value, const char* field);
  void PutChar(tFieldRef ref, char c) {
    if (char* p = Field(ref, 1)) *p = c;
  }
  void PutUInt16(tFieldRef ref, int64_t value, const char* field);
  void PutInt16(tFieldRef ref, int64_t value, const char* field);
  void PutInt32(tFieldRef ref, int64_t value, const char* field);
  void PutReal48(tFieldRef ref, double value, const char* field);
  void PutPackedDate3(tFieldRef ref, int32_t date, const char* field);
  // The text blank-padded (or cut) to n.
  void PutText(tFieldRef ref, const std::string& text, size_t n) {
    char* p = Field(ref, n);
    if (!p) return;
    if (n > kSOAFewBytes) {
      PutLongText(p, text, n);
      return;
    }
    // A short field (most are): blanks, then the text over them, in place.
    std::memset(p, ' ', n);
    CopyFewBytes(p, text.data(), std::min(n, text.size()));
  }
  // The text with the length it holds, at most n; the rest of the field gets
  // the fill byte (what a new image holds there).
  void PutTextHeld(tFieldRef ref, const std::string& text, size_t n);

  // -- Text forms --
  // Reads a number of `width` characters (zoned last digit allowed); 0 when
  // absent or not a number. An overpunched last character is replaced by its
  // digit in the image.
  int64_t GetNumber(tFieldRef ref, int width);
  // digits n: right-aligned, blank-padded, plain minus.
  void PutDigits(tFieldRef ref, int width, int64_t value, const char* field) {
    PutNumber(ref, width, value, false, false, field);
  }
  // zero digits n: right-aligned, zero-padded (picture "#" x n).
  void PutZeroDigits(tFieldRef ref, int width, int64_t value, const char* field);
  // overpunch n: right-aligned zoned number, padded with zeros when
  // SOAOptions.ZeroPaddedNumbers is set, else with blanks.
  void PutOverpunch(tFieldRef ref, int width, int64_t value, const char* field) {
    PutNumber(ref, width, value, SOAOptions.ZeroPaddedNumbers, true, field);
  }
  // flag-padded digits n: plain decimal, padded like overpunch n.
  void PutFlagPadded(tFieldRef ref, int width, int64_t value, const char* field) {
    PutNumber(ref, width, value, SOAOptions.ZeroPaddedNumbers, false, field);
  }
  // An amount in currency units as whole cents, zoned, right-aligned and
  // blank-padded.
  void PutAmountCents(tFieldRef ref, int width, double amount, const char* field);
  // A picture such as "##" or "########".
  void PutPicture(tFieldRef ref, const std::string& mask, int64_t value, const char* field);
  // right text n.
  void PutRightText(tFieldRef ref, const std::string& text, size_t n);
  // The width characters of `text` put in place, right-aligned, padded with
  // blanks; a longer text is reported and the field filled with "?".
  void PutAligned(tFieldRef ref, std::string_view text, int width, bool zeroFill, const char* field);
  // A number right-aligned in its field, padded with blanks or zeros (a
  // minus sign then stands first), zoned or in plain digits; built in place,
  // the same characters PutAligned gives its text.
  void PutNumber(tFieldRef ref, int width, int64_t value, bool zeroFill, bool zoned, const char* field);

 private:
  static uint32_t Byte(const char* p, int i) { return static_cast<uint8_t>(p[i]); }
  bool FieldFits(tFieldRef ref, size_t width) const { return ref - 1u <= Image.size() && width <= Image.size() - (ref - 1u); }
  void FillUnfit(tFieldRef ref, size_t width);
  static void PutLongText(char* p, const std::string& text, size_t n);
  std::string pictureText_;  // PutPicture's text, kept so that it does not allocate per field
  tRoutine unpack_ = nullptr;
  tRoutine pack_ = nullptr;
};

// Every line feed, carriage return and NUL of the text becomes a blank.
void BlankControlChars(std::string& text);
// The text without trailing blanks.
std::string TrimRightBlanks(const std::string& text);
// Removes the blanks a right-aligned text field is padded with on the left,
// so the value reads back as it was written.
void DropLeftPadding(std::string& text);
// The text without blanks and control characters at either end.
std::string TrimBlanksAndControls(const std::string& text);

// ---- File names -----------------------------------------------------------------
// The name without its directory part ("/" and "\" both separate).
std::string BareFileName(const std::string& name);
// The extension from the last "." of the bare name, upper-cased (".VTX");
// empty when there is none.
std::string UpperExtension(const std::string& name);
// A file-name part taken from file contents: "/", "\", ":", NUL and other
// control characters become "_", so it can never change the directory.
std::string SafeNamePart(const std::string& part);

// The name of a new SOA file from the CF's SOA file name template:
//  1. the template, blanks removed at both ends;
//  2. ".*" removed and the extension of SOAOptions.CurrentSOAFileName
//     (from its first ".") appended;
//  3. the first "--" replaced by `familyCode` ("TX" or "VL");
//  4. "*." with `starCode` before the ".";
//  5. the file-name macros expanded with `macroDate`;
//  6. a remaining "*." with "vtx" when bit 0 of templateFlag is set;
//  7. "MMYY" with the month and two-digit year of `date` ("????" when the
//     date is not positive).
std::string SOANameFromTemplate(uint8_t templateFlag, int32_t date, const std::string& familyCode,
                                const std::string& starCode, int32_t macroDate);

// ---- The file object -----------------------------------------------------------------
// An SOA file of fixed-length records, read and written record by record with
// 64-bit positions. Input and output errors end the run with the operating
// system's operator message (8000 + its error number) naming the file; a
// short disk (ENOSPC) gives 8112.
//
// The file's size is asked of the system once, when the file is opened, and
// kept up to date by the records written: a statement is not changed by
// another program while it is open (every writer of the suite writes a new
// file and renames it over the old name), so a size query or a seek costs
// no system call.
//
// Records are read through a read-ahead block (kSOAFileBlockSize bytes from
// the record asked for); a reopen, a write or a seek after the file's size
// changed drops the block. Records
// written go to a write block that goes to the file when it is full, when
// the next record is written somewhere else than behind it, and before a
// read, the close and the halt; each of those writes is checked like a
// record write.
//
// A big file (one whose blocks fill) has a helper thread that moves blocks
// while the records of the next are made or taken: full write blocks are
// written by it, in turn, while the next fills (a few may wait for it), and,
// when a whole read-ahead block was read, the block after it is read by it
// while the records of this one are taken. The file is used by one of the
// two at a time: every other read, the close and the halt wait for the
// blocks in hand first. A write the helper could not make ends the run as
// any failed write does, at a later write, read or close of the file; a
// read-ahead it could not make is read again, in place, when its records
// are asked for. Small files never start the thread.
inline constexpr size_t kSOAFileBlockSize = size_t{1} << 20;
// The free disk space is tested before the first write of a file and then
// again once this many bytes were written since the last test.
inline constexpr int64_t kSOADiskCheckInterval = int64_t{1} << 20;

class tSOAFile {
 public:
  tSOAFile();
  ~tSOAFile();
  tSOAFile(const tSOAFile&) = delete;
  tSOAFile& operator=(const tSOAFile&) = delete;

  std::string Name;           // full name as assigned
  size_t RecordSize = 1;      // the record size the file was opened with
  int64_t LastPosition = 0;   // record number before the last read
  int64_t Position = 0;       // record after the last read, or the record sought
  int64_t SizeInRecords = 0;  // file size div record size, when opened
  bool EndOfFile = false;
  bool ReadOnly = false;

  void Assign(const std::string& name) { Name = name; }
  bool IsOpen() const { return Io().IsOpen(); }
  int Handle() const { return Io().Handle(); }

  // Opens the existing file for reading (and writing unless ReadOnly) with
  // the record size; position 0.
  void Reset(size_t recordSize);
  // Creates the file for writing with the record size: the records go to a
  // new file beside it that replaces it at Close (platform/file.h); a name
  // that is a link or an input of the run is refused and ends the run.
  void Rewrite(size_t recordSize);
  void Close();
  // Drops a file being created: the name keeps what it held before.
  void Abandon();

  // Bytes at a byte offset; returns how many were read (short at the end).
  size_t ReadAt(int64_t offset, char* buffer, size_t n);
  // Reads the record at Position into buffer (RecordSize bytes); false at
  // the end of the file (nothing read). Keeps LastPosition, Position and
  // EndOfFile.
  bool ReadRecord(char* buffer);
  // Writes RecordSize bytes at Position and advances it.
  void WriteRecord(const char* buffer);
  // The free-space test before a write: the first time after the file was
  // opened, and again once kSOADiskCheckInterval bytes were written since the
  // last test, core's CheckDiskSpace asks for the bytes written since then
  // plus `nextRecord`.
  void CheckDiskBeforeWrite(int64_t nextRecord);
  // Writes the write block to the file.
  void Flush();

  int64_t FileSize64() const;
  // Records of the file by its size now.
  int64_t RecordCount() const;
  // Positions at a record. A number below 0 or past the last record is
  // reported as warning 22 ("Seeking:" n " FileSize=" bytes) and the file is
  // left at its end.
  void SeekRecord64(int64_t recordNumber);
  // Positions at a record without a warning: a number past the last record
  // (or below 0) leaves the file at its end. Returns the end flag.
  bool SeekRecord(int64_t recordNumber);

 private:
  class tTransfer;  // the helper thread of a big file
  void OpenFile(int flags, size_t recordSize);
  void Fail(int error, bool writing) const;
  void FlushWrites();
  // The full write block handed to the helper thread, a new one begun.
  void WriteBehind();
  // Waits for the blocks the helper has in hand; a write it could not make
  // ends the run.
  void FinishTransfer();
  // A write the helper could not make ends the run (nothing is waited for).
  void CheckWritesBehind();
  // Ends the helper thread (after the blocks in hand, whatever became of them).
  void StopTransfer();
  // The block read ahead for the record at `offset` (`want` bytes) made the
  // read-ahead block; false when there is none for it.
  bool TakeReadAhead(int64_t offset, size_t want);
  // Has the helper read the block after a whole read-ahead block.
  void StartReadAhead();
  void DropReadBlock() {
    readLength_ = 0;
    ++readGeneration_;
  }
  // A seek keeps the read-ahead block while the file's size is the one the
  // block was read at (a reader going back to a record it has just read
  // does not read the block again); a changed size drops it.
  void KeepReadBlockIfUnchanged(int64_t size) {
    if (size != size_) DropReadBlock();
  }
  platform::tFile& Io() const { return output_ ? output_->File() : file_; }
  mutable platform::tFile file_;                  // a file read or changed in place
  std::unique_ptr<platform::tOutputFile> output_;  // a file being created
  int64_t size_ = 0;  // bytes, kept up to date by the writes
  // The read-ahead block: readLength_ bytes of the file from readOffset_.
  platform::tBlockBuffer readBlock_;
  int64_t readOffset_ = 0;
  size_t readLength_ = 0;
  // The write block: records not yet in the file, from writeOffset_ on.
  platform::tBlockBuffer writeBlock_;
  int64_t writeOffset_ = 0;
  // Bytes written since the last free-space test; -1 before the first.
  int64_t uncheckedBytes_ = -1;
  // Counts the drops of the read-ahead block: a block read ahead before the
  // last drop is not used.
  uint64_t readGeneration_ = 0;
  bool readInHand_ = false;  // the helper was given a read that is not yet taken
  std::unique_ptr<tTransfer> transfer_;
};

// Reads up to n bytes from the start of an existing file (fewer when it is
// shorter); empty when it cannot be read.
std::string ReadFileStart(const std::string& path, size_t n);
// Record length of a text SOA file from its first bytes: the position of the
// first CR LF plus 1, or 1 when there is none.
size_t TextRecordLength(const std::string& firstBytes);
