// The SOA file front end: opens one statement-of-account file of either kind
// (transaction T1/T2/T3/T9 or valuation V1/V2/V3/V9) and either encoding
// (binary or text) by its first byte, and forwards open, read, seek, count
// and close to the codec of that kind: the transaction file object SOATX or
// the valuation file object, which registers itself here.
//
// A record's kind (tSOARecordKind) and the type digit its file stores
// (RecordTypeOf: 1 header, 2 insured, 3 coverage or detail, 9 trailer) are
// mapped to each other in one place, SOARecordKindOfType; the codecs' type
// index (the kind's number, 0-4) indexes their record objects.
#pragma once
#include <cstdint>
#include <string>

#include "records/soaframework.h"

// The kinds of statement records, by their type index.
enum class tSOARecordKind : uint8_t {
  Header = 0,   // T1, V1
  Insured = 1,  // T2, V2
  Detail = 2,   // T3 coverage transaction, V3 coverage of valuation
  Trailer = 3,  // T9, V9
  Other = 4,    // another type, or nothing read
};
// The kind of a stored type digit (1, 2, 3, 9; Other for any other).
tSOARecordKind SOARecordKindOfType(uint8_t typeDigit);
// The stored type digit of a kind (0 for Other).
uint8_t SOATypeOfRecordKind(tSOARecordKind kind);
// The kind of a codec's type index (Other for 4 and above).
inline tSOARecordKind SOARecordKindOfIndex(uint8_t index) {
  return index < 4 ? static_cast<tSOARecordKind>(index) : tSOARecordKind::Other;
}
inline uint8_t SOAIndexOf(tSOARecordKind kind) { return static_cast<uint8_t>(kind); }

// What the front end needs of a codec; the transaction and valuation
// containers implement it.
class tSOACodec {
 public:
  virtual ~tSOACodec() = default;
  // Opens the file (creates it with `create`), reads its first record as the
  // codec's own open does; the result is the open's result.
  virtual bool FrontEndOpen(bool create, const std::string& fileName) = 0;
  // Reads and decodes the next record; its kind (0-4).
  virtual uint8_t FrontEndReadNext() = 0;
  // Positions the file at a record.
  virtual void FrontEndSeek(int64_t recordNumber) = 0;
  // The codec's file object; null when it has none.
  virtual tSOAFile* FrontEndFile() = 0;
  // Closes the codec's file when it is open.
  virtual void CloseFile() = 0;
  // The kind the front end found (0-3).
  virtual void SetFrontEndKind(uint8_t kind) = 0;
};

// The valuation codec registers itself (the transaction codec is SOATX).
void RegisterValuationCodec(tSOACodec* codec);
// The codec of a kind: SOATX for 0 and 2, the valuation codec for 1 and 3;
// null for other kinds or an unregistered valuation codec.
tSOACodec* SOACodecOfKind(uint8_t kind);

class tSOAClass {
 public:
  int64_t Position = 0;       // record position of the open codec's file after the last read or seek
  bool Opened = false;        // set by OpenFile; cleared by Clear and by the callers
  std::string FileName;       // name of the open file, trailing blanks removed
  tSOAFile* FileRef = nullptr;
  uint8_t Kind = 0;           // 0 binary TX, 1 binary VL, 2 text TX, 3 text VL

  // Opens a file by its first byte (1 kind 0, "T" kind 2, "V" kind 3, 0x81
  // kind 1). A missing file ("File <name> not found") and a file of 0 to 9
  // bytes ("The Selected file is damaged") end the program; another first
  // byte shows "Illegal File Type : <byte>) <name>" with an Abort button,
  // which ends it.
  bool OpenFile(bool create, const std::string& fileName);
  // The codec's next record; returns its kind (0-4).
  uint8_t ReadNext();
  void Seek(int64_t recordNumber);
  uint8_t SeekAndRead(int64_t recordNumber);
  // Records of the open file; 0 for a kind outside 0..3.
  int64_t RecordCount() const;
  // After a read, the number of the record that follows the one just read
  // (records are numbered from 0); after a seek, the record sought.
  int64_t CurrentRecord() const;
  // True at the end of the file, and for a kind outside 0..3.
  bool AtEnd() const;
  // Closes the codec's file; Opened stays as it is.
  void CloseFile();
  void Clear() { Opened = false; }

  // "T" or "V" followed by a digit: that digit ("T" or "V" and another
  // character: 0); otherwise the low four bits of the first byte.
  static uint8_t RecordTypeOf(const char* image, size_t size);
  static uint8_t RecordTypeOf(const std::string& image) { return RecordTypeOf(image.data(), image.size()); }
};

// The one front end of the process.
extern tSOAClass SOA;

// Business types: 0 "D" direct, 1 "A" assumed, 2 "R" retro, 3 "?" (none).
// BusinessTypeLetter of another code gives the letter of the previous call.
char BusinessTypeLetter(uint8_t code);
// "A" 1, "D" 0, "R" 2, any other character 3.
uint8_t BusinessTypeCode(char letter);
// The code held in the low two bits of a packed byte.
uint8_t BusinessTypeOfBits(uint8_t value);
