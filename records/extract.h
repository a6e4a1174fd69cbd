// The extract file: one policy coverage per fixed-length text record, read
// and written by the programs that pass policy data to each other.
//
// Every record has the same length L (2 to 2000 bytes) and ends with CR LF;
// L is the position of the first CR in the file plus one. A record whose
// policy key begins with the byte 1 is a header, with the byte 254 a
// trailer; a last record beginning with 254 or 255 is an end marker and is
// not counted, nor is a partial record at the end of the file. Where each
// field lies comes from the EXTRACT layout file (records/extractlayout.h).
//
// `tXtrClass` holds the open file, the field locators, the current record
// and its decoded policy values. The global `Xtr` is the extract object of
// every program.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "files/readahead.h"
#include "platform/file.h"
#include "records/extractlayout.h"
#include "records/insuredname.h"

// Switches of the configuration record that the extract decoding reads.
// Whoever reads the configuration record sets them; until then they are off.
struct tXtrOptions {
  // CF flag 54.11: a retained amount that does not add up with the ceded
  // amount to the face amount is taken as face minus ceded.
  bool RetainedFromFace = false;
  // CF flag 60.4: a combined name field's last name is split at its first
  // blank (suffix after a long name, a short prefix joined to the name).
  bool SplitCombinedLastName = false;
  // CF flag 79.14: a separate last name without a suffix field gives up a
  // trailing suffix word.
  bool SplitSeparateSuffix = false;
};
extern tXtrOptions XtrOptions;

// The values of one coverage group (ADB, CI, G, W, USR1 .. USR6).
struct tXtrCoverageValues {
  std::string CoverageCode;  // 10
  int32_t CoverageNumberC = 0;
  int32_t CoverageNumberF = 0;
  double CoverageAmountLO = 0, CoverageAmountLX = 0, CoverageAmountO = 0, CoverageAmountN = 0;
  double CoverageRating = 0;
  bool CoveragePresent = false;
  bool CoverageFlagP = false, CoverageFlagLT = false, CoverageFlagR = false, CoverageFlagMT = false;
  bool operator==(const tXtrCoverageValues&) const = default;
};

// The status record: status number, sub-status (the transaction code) and
// flag bytes, counted from 0.
using tXtrStatusRecord = std::array<uint8_t, 10>;

// The decoded values of the current record; cleared before every decode.
// Values named by a layout mask (records/extractlayout.h) come from the
// field of that name.
struct tXtrCalculatedType {
  // Policy key and key parts.
  std::string PolicyKey;  // 25
  tKeySuffix KeyParts;    // Form2 KeyCodeText, Form3 CoverageDigits,
                          // KeyByte12 PolicySequence, KeyByte13 InsuredNumber
  uint8_t CodeSO = 0;
  std::string ExtendedKey;  // 28: PolicyKey and CoverageDigits

  // Yes/no flags.
  bool AxTA = false, CAxxxxxxxT = false, LxxxxAL = false, LxxxxP = false, ExxxxxL = false, ExxxxxR = false,
       MIxxA = false, MIxxP = false, POxxxxF = false, RxxT = false, COxxxxxxxxI = false, COL = false;
  bool UsedFlag = false;  // RxVE: the monthly-face used flag
  std::string RxxNxxxE, COxxxxxCxxE;  // 2 each
  bool PackedFlag1 = false, PackedFlag2 = false;  // AxxIT

  // Rating.
  uint16_t TableRating = 0;  // thousandths; 1000 standard
  uint8_t FlatExtra1Years = 0;
  uint16_t FlatExtra1Rate = 0;
  uint8_t FlatExtra2Years = 0;
  uint16_t FlatExtra2Rate = 0;

  tInsuredName InsuredName;
  int32_t Birthdate = 0;

  int32_t MAX = 0;
  int32_t FaceAmount = 0;  // FAxEX, whole currency units
  int32_t AxxUN = 0, BAxxxxxF = 0;
  int32_t CashValue = 0;  // CAxxxxxxx_, cents
  uint8_t ActualIssueAge = 0;
  int32_t LxxxxRxM = 0, LxxxxRxY = 0;
  double CAxxxxxxxD = 0;
  char OriginCode = 0;    // A, F, O, S or blank
  std::string FAxP;       // 25, untrimmed

  // Dates.
  int32_t ConversionOrigDate = 0, IxxxxxxD = 0, POxxxxD = 0, CH = 0, SET = 0, ExxxxxC = 0, NOxxxxD = 0,
          RxxOR = 0, PA = 0;

  char ExxxxxD = 0, COUxxR = 0, COUxxF = 0, COUxxC = 0;
  uint8_t AxVA = 0;
  char SEX = 0;
  std::string CU, BxxxxxxM;  // 3 each

  // Amounts.
  double PRExxxxxO = 0, AxxO = 0;
  double OVxxxxxxxPxxxST = 0, OVxxxxxxxPxxxSU = 0, OVxxxxxxxAxxxST = 0, OVxxxxxxxAxxxSU = 0,
         OVxxxxxxxPxxxP = 0, OVxxxxxxxPxxxA = 0, OVxxxxxxxD = 0, OVxxxxxxxC = 0, OVxxxxxxxR = 0,
         OVxxxxxxxPxxxL = 0, OVxxxxxxxAxxxP = 0, OVxxxxxxxAxxxFxxxx1 = 0, OVxxxxxxxAxxxFxxxx2 = 0,
         OVxxxxxxxPxxxFxxxx1 = 0, OVxxxxxxxPxxxFxxxx2 = 0;

  std::string CodeCharacters;  // 10
  char RxxR = 0, MANxxxxxxxxxxx_ = 0, MANxxxxxxxxxxxS = 0, CL = 0, SMxxx_ = 0;

  // Status.
  tXtrStatusRecord StatusRecord{};    // byte 0 Status, byte 1 TransactionCode
  tXtrStatusRecord PreviousStatus{};  // the record before the flags were set
  bool StatusNinety = false;
  uint8_t Duration = 0;  // DU, the policy year
  uint8_t DBxOR = 0;

  char B = '0';
  uint8_t RxxOA = 0;
  uint8_t IssueAge = 0;  // AxxX
  uint8_t ConversionOrigAge = 0;
  uint8_t RatingAge = 0;  // RxxI
  uint8_t PAY = 0;
  uint8_t Exxxxx_ = 0;
  uint8_t PremiumBasis = 0;  // ExxxxxI: D 0, A 1, B 2, other 3, no field 4
  std::string TRxxxxxEY;     // 9
  std::string TRxxxxxC;      // 10
  std::string ST;            // 2
  std::string PremiumMode;   // MOD: "0", "A", "S", "Q", "M", blank or the text read
  std::string PL;            // 10
  std::string IxxxxxxI;      // 15
  std::string CC;            // 10
  uint8_t FourWayCode = 0;   // DBxOP
  int32_t EXxxxxA = 0, SCA = 0;
  uint8_t RxxNxxxQ = 0;
  std::string ConversionOrigPolicy;  // 25
  std::string ConversionOrigPlan;    // 10
  std::string AxIA;                  // 20
  std::string AxxNC;                 // 10
  std::string LxxxxN;                // 20
  std::string COV;                   // 50
  std::string AxxUMxxT;              // 10
  std::string AxxPxxxxP;             // 20
  std::string BOxxB;                 // 10
  std::string ORxxxExxxxxxxxxxx_;    // 2

  std::array<tXtrCoverageValues, kXtrCoverageGroupCount> Coverage{};

  char MAR = 0, UxxxxxxxxIN = ' ', RxxORD = 0, TYP = 0, TRxxxxxT = 0, RxxAB = 0;
  std::string TRxxxxxE;      // 2
  std::string RatePlanCode;  // 3

  // Update stamp.
  std::string StampUser;      // 3
  double StampDateTime = 0;   // days since 30 December 1899

  std::array<std::string, 9> TextPart{};  // 1 .. 8, at most 10 characters each
  std::string TextParts;                  // the parts trimmed, each followed by ";"

  int32_t CededAmount = 0;  // CExxxAM
  int32_t CExxxAA = 0, OxxxxxxxxxxC = 0, OxxxxxxxxxxR = 0;
  int32_t RetainedAmount = 0;  // RxxA
  int32_t AxxUA = 0, PRExxxxxT = 0, STxxP = 0, MIxxExxxxxxxxP = 0;

  // Disability.
  bool DisabilityPresent = false;
  std::string OccupationText;                  // 2
  std::array<std::string, 3> PeriodText{};     // 1, 2: 3 characters
  std::array<uint8_t, 3> PeriodNumber{};
  std::array<char, 3> PeriodLetter{};
  uint8_t PeriodChoice = 0;
  uint16_t EliminationNumber = 0;  // 65535 writes blanks
  std::string EliminationText;

  uint8_t ValueKind = 0;  // ExxxxxT: E, V, 129 -> 1; F -> 2; other 0
  std::string ReinsurerText;  // 255

  // Monthly values (group MV).
  std::array<int32_t, 13> MonthlyAmount{};  // 1 .. 12
  int32_t MonthlyNumber13 = 0;
  char MonthlyCode = ' ';
  uint8_t MonthlyByte = 0;
  double MonthlyValue16 = 0, MonthlyValue17 = 0, MonthlyValue18 = 0;

  // Group DC by number (1 .. 58); each number uses the array of its kind.
  std::array<double, 59> DCAmount{};
  std::array<int32_t, 59> DCNumber{};
  std::array<std::string, 59> DCText{};
  std::array<bool, 59> DCFlag{};

  // Group PY.
  int32_t PYNumber1 = 0;
  double PYAmount2 = 0, PYAmount3 = 0;

  bool operator==(const tXtrCalculatedType&) const = default;

  uint8_t Status() const { return StatusRecord[0]; }
  uint8_t TransactionCode() const { return StatusRecord[1]; }
  uint8_t PolicySequence() const { return KeyParts.KeyByte12; }
  uint8_t InsuredNumber() const { return KeyParts.KeyByte13; }
};

// Sets the flag bytes of a status record from its status number: status 0
// is taken as 1; 19 clears and 29 sets byte 9; 41 sets byte 5; 71-73 set
// byte 8; 81 and 82 set byte 2 when date1 is before date2, else byte 3;
// byte 6 marks 60-69.
void SetTransactionFlags(const tXtrStatusRecord& in, tXtrStatusRecord& out, int32_t date1, int32_t date2);

// Record buffer: the longest record, and room behind it so that a field
// the layout places past the record's end (at most position 2000 and
// width 255) reads blanks.
inline constexpr size_t kXtrMaxRecordLength = 2000;
inline constexpr size_t kXtrBufferSize = kXtrMaxRecordLength + 256;

class tXtrClass {
 public:
  tXtrClass();
  ~tXtrClass();
  tXtrClass(const tXtrClass&) = delete;
  tXtrClass& operator=(const tXtrClass&) = delete;

  // ---- Behaviours of the SOA viewer's extract writer -------------------------
  // UpdateRecord writes the encoded record at the current position (so that
  // consecutive calls append) instead of over the record read last.
  bool UpdateAppends = false;
  // EncodeValues writes the status fields (STxxU, STxxUxxU) and the
  // statement month (LxxxxRxM).
  bool EncodeStatus = true;

  // ---- File ---------------------------------------------------------------------
  // Opens an extract and reads its record length, layout and count. With
  // `testInUse` the file is opened for writing when no other process holds
  // it (an advisory lock), otherwise read-only after a message; without it
  // it is opened read-only. A missing file is a fatal message 201 when
  // required; an empty or invalid file ends the program when required.
  // True when the file is open.
  bool OpenFile(const std::string& name, bool testInUse, bool required);
  // Starts a new file for records of `recordLength` bytes, opened for
  // writing at record 0. The layout is loaded by the caller. The records go
  // to a temporary file beside it (tOutputFile), which CloseFile puts under
  // the name: until then the name keeps what it held. A run that halts
  // normally (exit code 0) with the file still open closes it first, so it
  // keeps what was written; any other stop leaves nothing half-written under
  // the name. A link under the name, or another run writing it, is refused.
  bool CreateFile(const std::string& name, uint16_t recordLength);
  // Closes the file when it is open; a file made by CreateFile is put under
  // its name (a failure is in LastIoError and shown).
  void CloseFile();
  // Forgets what was read ahead of the record in hand, so that the next read
  // goes to the disk (after the file was changed behind this object's back).
  void DropReadAhead() { ahead_.Drop(); }
  bool IsOpen() const { return Io().IsOpen(); }
  bool ReadOnly() const { return readOnly_; }
  const std::string& FileName() const { return fileName_; }

  // Writes `bytes` at byte `offset` of the open file, in place, without
  // touching the buffer or the position (the marks of the records a run has
  // processed). False when the file is read-only or not open, or the write
  // failed (LastIoError says why).
  bool WriteBytes(int64_t offset, const std::string& bytes);

  // Gathered marks: GatherBytes keeps `bytes` for `offset` in memory
  // instead of writing them (false, with LastIoError, when the file is
  // read-only or not open). Every read of the file through this object
  // sees the bytes kept, and a later write over them (WriteBytes, a record
  // write) replaces them. FlushGathered writes them: marks at most
  // kGatherBridgeBytes apart go as one write, with the bytes between as the
  // disk holds them (read once), up to kGatherSpanLimit bytes a write.
  // False when a read or write failed (LastIoError says why, `failedAt`
  // gets the offset of the first byte not written); what was not written
  // stays gathered. DropGathered forgets them unwritten, as CloseFile does:
  // the file stays as the disk holds it, as when the process ends first.
  bool GatherBytes(int64_t offset, const std::string& bytes);
  bool FlushGathered(int64_t* failedAt = nullptr);
  void DropGathered() { gathered_.clear(); }
  bool HasGathered() const { return !gathered_.empty(); }
  static constexpr int64_t kGatherBridgeBytes = 64 << 10;
  static constexpr int64_t kGatherSpanLimit = 8 << 20;

  // Recounts the records without losing the position; afterwards the
  // buffer holds record 0. A part of a record at the end of the file is not
  // counted: its bytes are in PartialRecordBytes.
  void CountRecords();
  int64_t PartialRecordBytes = 0;
  // Reads and decodes the record CurrentRecord when it is below
  // RecordCount; otherwise nothing changes. False on a read failure.
  bool ReadRecord();
  void SeekPosition(int64_t position);  // in bytes
  void SeekRecord(int32_t n);
  // Writes the buffer (encoded first with `encode`, else only with a fresh
  // update stamp) at the current position, then reads it back.
  bool WriteRecordHere(bool encode);
  // Writes over the record read last.
  bool RewriteRecord(bool encode);
  // RewriteRecord with encoding (with UpdateAppends: WriteRecordHere).
  bool UpdateRecord();
  bool IsHeaderOrTrailer() const;

  // ---- Layout -------------------------------------------------------------------
  // Loads the section for RecordLength from the first layout file that has
  // one (see extract.cpp for the search order). Without one: fatal message
  // 210 when required, else false with every locator undefined.
  bool LoadLayout(bool required);
  // Loads the section for RecordLength from the text of a layout file.
  bool LoadLayoutText(const std::string& fileText, const std::string& fileName);
  void ResolveAlternateField();
  const XtrLocator& Loc(uint16_t field) const { return Layout.Loc[field]; }
  bool Has(uint16_t field) const { return Layout.Loc[field].Defined(); }

  // ---- Values -----------------------------------------------------------------
  // Decodes the record in hand into V (and the Read... values below). The
  // fields read as they stand are read through a list of the fields the
  // layout defines, made again whenever the locators differ from those it
  // was made for; the others keep the cleared value, which is what reading
  // them gives.
  void DecodeValues();
  // DecodeValues reading every field, defined or not, without the list: the
  // same values (the decoding's own check).
  void DecodeValuesEveryField();
  void EncodeValues();

  // Field reading (positions from 1; an undefined field gives the default).
  int32_t GetDate(uint16_t field) const;
  int32_t GetInteger(uint16_t field) const;  // over the field's width
  int64_t GetLong(uint16_t field, size_t width) const;
  uint8_t GetByte(uint16_t field) const;
  double GetAmount(uint16_t field) const;
  uint8_t GetTwoDigits(uint16_t field) const;
  bool GetYes(uint16_t field) const;
  char GetChar(uint16_t field, char defaultValue) const;
  std::string GetText(uint16_t field) const;                // trailing blanks removed
  std::string GetChars(uint16_t field, size_t width) const;  // the bytes as they stand

  // Field writing (nothing for an undefined field). A number too wide for
  // its field is written in the overflow form and the field is listed in
  // EncodeOverflows.
  void PutInteger(int64_t value, uint16_t field);
  void PutZeroFilled(int64_t value, uint16_t field);
  void PutAmount(uint16_t field, double amount);
  void PutYesNo(uint16_t field, bool flag);
  void PutChar(uint16_t field, char c);
  void PutTwoBlankFilled(uint16_t field, int64_t number);
  void PutTwoZeroFilled(uint16_t field, int64_t number);
  void PutText(uint16_t field, size_t n, const std::string& text);
  void PutFieldLeft(uint16_t field, const std::string& text);
  void PutFieldRight(uint16_t field, const std::string& text);
  void PutDate(uint16_t field, int32_t date);
  void PutPicture(uint16_t field, const std::string& mask, double value);

  // Bytes of the buffer at a 1-based position; reads beyond the buffer give
  // blanks, writes beyond it are dropped.
  std::string BufferBytes(size_t position, size_t width) const;
  void PutBufferBytes(size_t position, const std::string& bytes);

  // ---- State --------------------------------------------------------------------
  bool Opened = false;
  bool EightDigitDates = true;
  tXtrLayoutSettings Layout;
  std::string LayoutFileName;  // the layout file loaded (at most 80 characters)
  tXtrCalculatedType V;        // decoded values
  uint16_t RecordLength = 0;
  uint8_t PolicyNumberWidth = 20;
  uint8_t NameFormat = 1;
  std::string RecordBuffer;  // kXtrBufferSize bytes; byte 1 is RecordBuffer[0]
  int32_t RecordCount = 0;
  int32_t CountAtOpen = 0;
  int32_t CurrentRecord = 0;

  // Values computed at the end of decoding, outside the cleared record.
  uint8_t ReadIssueAge = 0;
  uint8_t ReadActualIssueAge = 0;
  uint8_t ReadRatingAge = 0;
  int32_t ReadRetainedAmount = 0;

  // Fields whose number did not fit at the last EncodeValues.
  std::vector<uint16_t> EncodeOverflows;
  // Text of the last input/output failure.
  std::string LastIoError;

 protected:
  int64_t position_ = 0;  // byte offset of the next read or write

 private:
  bool TestInUse(const std::string& path, bool required);
  bool ReadAt(int64_t offset, char* data, size_t n);
  bool WriteAt(int64_t offset, const char* data, size_t n);
  int64_t FileSize() const;
  bool IoFailure(const std::string& what);
  void BlankTail();
  void DecodeDisability();
  // `groups`: a bit per coverage group that may have a field; the others
  // take at once what their undefined fields give.
  void DecodeCoverageGroups(uint16_t groups);
  void Decode(bool everyField);

  // One field read as it stands into a value of V: how (a tDecodeKind of
  // extractdecode.cpp), the width or length it is read with, and where to.
  struct tDecodeStep {
    uint16_t field = 0;
    uint8_t kind = 0;
    uint8_t width = 0;  // the width read, the longest text kept, or a letter's default
    void* to = nullptr;
  };
  // Every field read as it stands, in the order the decoding reads them:
  // the flags (read before the table rating is mended in the buffer), then
  // the values.
  void DecodeSteps(std::vector<tDecodeStep>& flags, std::vector<tDecodeStep>& values);
  void RunDecodeSteps(const std::vector<tDecodeStep>& steps);
  // The steps of the fields the layout defines, and the coverage groups it
  // has a field of, for the locators in planLocators_.
  bool planMade_ = false;
  tXtrLocators planLocators_{};
  std::vector<tDecodeStep> planFlags_, planValues_;
  uint16_t planCoverageGroups_ = 0;
  // The benefit periods decoded lately, by the three bytes read and the
  // years option: a period text read again (most records carry one of a
  // few) is normalized once. Direct-mapped by the bytes.
  struct tPeriodMemo {
    bool used = false;
    bool years = false;
    char raw[3] = {};
    char text[3] = {};  // normalized
    uint8_t number = 0;
  };
  std::array<tPeriodMemo, 16> periodMemo_{};
  // The elimination period's number and text decoded last.
  bool eliminationMemoUsed_ = false;
  uint16_t eliminationMemoNumber_ = 0;
  std::string eliminationMemoText_;
  // Copies the gathered bytes over [offset, offset + n) of `data` (a read),
  // or `data` over the gathered bytes it covers (a write made at once).
  void OverlayGathered(int64_t offset, char* data, size_t n) const;
  void ReplaceGathered(int64_t offset, const char* data, size_t n);

  // The file read and written: the one opened, or a new one being made.
  platform::tFile& Io() const { return output_ ? output_->File() : file_; }

  mutable platform::tFile file_;
  std::unique_ptr<platform::tOutputFile> output_;  // a file made by CreateFile, until closed
  bool readOnly_ = true;
  // The extract held locked for writing is read ahead (its records are
  // read in order); this object's writes reach what was read ahead too.
  tReadAhead ahead_;
  // The gathered marks by offset: runs of adjacent bytes, joined.
  std::map<int64_t, std::string> gathered_;
  std::string fileName_;
  int haltStep_ = -1;  // ends a new file that is still open when the run halts
};

extern tXtrClass Xtr;

// ---- Field reading -------------------------------------------------------------
// The number readers are read for every field of every record decoded, so
// they are defined here, where the decoding sees them whole.

namespace xtrdetail {
inline int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
}
inline uint8_t ToByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace xtrdetail

inline int64_t tXtrClass::GetLong(uint16_t field, size_t width) const {
  if (!Has(field)) return 0;
  // Read in place: the buffer ends in blanks, and bytes past it count as blanks.
  const size_t begin = Loc(field).Position - 1;
  const size_t end = begin + width < RecordBuffer.size() ? begin + width : RecordBuffer.size();
  const char* p = RecordBuffer.data();
  size_t i = begin;
  while (i < end && p[i] == ' ') ++i;
  bool negative = false;
  if (i < end && (p[i] == '-' || p[i] == '+')) negative = p[i++] == '-';
  int64_t value = 0;
  for (; i < end && p[i] >= '0' && p[i] <= '9'; ++i)
    if (value < 100000000000000000LL) value = value * 10 + (p[i] - '0');
  return negative ? -value : value;
}

inline int32_t tXtrClass::GetInteger(uint16_t field) const {
  return xtrdetail::ToInt32(GetLong(field, Loc(field).Width));
}

inline uint8_t tXtrClass::GetByte(uint16_t field) const { return xtrdetail::ToByte(GetLong(field, Loc(field).Width)); }

inline double tXtrClass::GetAmount(uint16_t field) const {
  return static_cast<double>(GetLong(field, Loc(field).Width)) / 100.0;
}

inline uint8_t tXtrClass::GetTwoDigits(uint16_t field) const { return xtrdetail::ToByte(GetLong(field, 2)); }

inline bool tXtrClass::GetYes(uint16_t field) const {
  return Has(field) && RecordBuffer[Loc(field).Position - 1] == 'Y';
}

inline char tXtrClass::GetChar(uint16_t field, char defaultValue) const {
  return Has(field) ? RecordBuffer[Loc(field).Position - 1] : defaultValue;
}

inline int32_t tXtrClass::GetDate(uint16_t field) const {
  if (!Has(field)) return 0;
  const size_t begin = Loc(field).Position - 1;
  const size_t width = EightDigitDates ? 8 : 7;
  const size_t end = begin + width < RecordBuffer.size() ? begin + width : RecordBuffer.size();
  const char* p = RecordBuffer.data();
  size_t i = begin;
  while (i < end && p[i] == ' ') ++i;
  int32_t value = 0;
  for (; i < end && p[i] >= '0' && p[i] <= '9'; ++i) value = value * 10 + (p[i] - '0');
  return WidenDate(value);
}
