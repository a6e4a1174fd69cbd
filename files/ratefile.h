// The rate file (file code "RF", header name "Rate File"): rate tables,
// each record one table of up to 121 values indexed by age (0 to 120),
// optionally with select rows by issue age, stored as scaled integers.
//
// Rate record, read as a block of 625 bytes at the record's data position
// (integers little-endian, signed):
//     0  24  key
//    24   2  distance from the record's start to its select rows (0..625)
//    26   1  number of ages held (ages 0 .. n-1); above 121 counts as 121
//    28   1  select period: values per select row (0: none; below 41)
//    30   1  first issue age of the select rows (relative to the start age)
//    31   1  decimal count as written by the table's author
//    32   1  last issue age of the select rows (relative to the start age)
//    33   1  decimals: bits 0-6 the implied decimals of every stored value;
//            0 is read as 5 (133, and byte 31 becomes 2)
//    34 107  not read here (the select rows usually lie here)
//   141 121x4 rates by age, scaled by 10^decimals
// The stored record is the 625-byte block, any further select rows, and
// the change stamp in its last 27 bytes (a file of 652-byte records holds
// the block and the stamp). Select row r (issue age - first select issue
// age - start age) lies at the record's position + distance + r x (period
// + 1) x 4: one leading value, then the period's rates. A row must lie
// wholly before the change stamp (and at least within the 625-byte block);
// one that does not is passed over.
//
// Rate key (24 characters, blank-filled), from a 10-character table name:
//   1-6 name characters 1-6 (6: a default when blank), 7 name character 7
//   or the default code when blank, 8 name character 8 (a default when
//   blank), 9-10 name characters 9-10; when the file's key length is above
//   12 and a disability record with a class other than two blanks is given:
//   11-12 its class, 13-15 its period text chosen by its byte 1, 16-18 its
//   third text; 19-24 blanks. Only the file's key length takes part in the
//   search.
//
// Table types (the letter given to VOT): "%", "P" and "S" shifted tables;
// "A" shifted without select rows; "C" and "M" values written in the name
// ("1.5;2;2.25"); "D" unshifted; "I" one value; "U" select period values;
// "V" a table split over several records whose names differ in one digit.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "files/indexfiles.h"
#include "files/refcopy.h"

inline constexpr uint16_t kRateRecordLength = 625;
inline constexpr size_t kRateKeyLength = 24;
inline constexpr size_t kRateTableTextLength = 18;
inline constexpr int kRateCount = 121;
inline constexpr size_t kRateSelectRowBytes = 164;
inline constexpr size_t kRateValuesOffset = 141;
inline constexpr int kRateReadRetries = 5;  // short node reads before a search gives up

using tRateArray = std::array<double, kRateCount>;
using tRateRecord = std::array<uint8_t, kRateRecordLength>;
// The disability record (27 bytes) as the rate key reads it: byte 1 the
// period selector n, bytes 2-4 the class (length-prefixed, 2), the period
// text of n at byte 7 + 4n and the third text at byte 19 (length-prefixed, 3).
using tRateDescriptor = std::array<uint8_t, 27>;

// Fields of a rate record.
struct tRateRecordView {
  const tRateRecord& r;
  int16_t SelectDistance() const { return static_cast<int16_t>(r[24] | (r[25] << 8)); }
  uint8_t AgeCount() const { return r[26]; }
  uint8_t SelectPeriod() const { return r[28]; }
  uint8_t FirstSelectAge() const { return r[30]; }
  uint8_t AuthorDecimals() const { return r[31]; }
  uint8_t LastSelectAge() const { return r[32]; }
  uint8_t DecimalsByte() const { return r[33]; }
  int32_t Stored(int age) const;  // the stored value of an age (0..120)
};

// The rate key of a table name (see above). `keyLength` is the file's.
std::string MakeRateKey(std::string_view name10, char default6, char defaultCode, char default8,
                        const tRateDescriptor* descriptor, uint8_t keyLength);

// Process-wide minimum decimal count of in-line tables: CFRateOptions.MinimumDecimals.

// Whether what a read of type `typeLetter` and table `name` (its first 10
// characters, blank-padded) leaves depends only on the request and the
// file's bytes. A table named "N/A" or "0" (of a type that searches the
// file), an in-line table ("C", "M": the process-wide minimum decimals too)
// and a type the file does not know leave the last key, and some the table
// text, as the read before left them; so may a split table ("V") whose
// varying character lies in the first eight.
bool RateReadStandsAlone(char typeLetter, std::string_view name);

class tRFClass;
// Reads of a rate file kept by request (laid out as the keeper chooses):
// what each read left in the file object. They hold while the file reads
// the same held bytes (known by a weak reference, so that bytes gone are
// never mistaken for new ones at the same address) and no write of this
// process reached them.
class tRateReads {
 public:
  struct tRead {
    tRateArray Rates{};
    tRateRecord Record{};
    bool NotFound = false;
    std::string LastKey;
    std::string TableText;
  };
  // Forgets every read when `bytes` and `writes` (the file's shared write
  // count) are not those the reads were made from.
  void Follow(const std::shared_ptr<tHeldFile>& bytes, uint64_t writes);
  // The read kept for `id`, or null.
  const tRead* Find(const std::string& id) const;
  // What `read` left put back into `file` (its rates, rate record,
  // not-found flag, last key and table text).
  static void Give(const tRead& read, tRFClass& file);
  // Keeps what the read of `id` just left in `file`; at `most` reads kept
  // they start afresh first.
  void Keep(const std::string& id, const tRFClass& file, size_t most = SIZE_MAX);
  size_t size() const { return reads_.size(); }
  void clear() { reads_.clear(); }

 private:
  std::weak_ptr<const tHeldFile> bytes_;
  uint64_t writes_ = 0;
  std::unordered_map<std::string, tRead> reads_;
};

class tRFClass : public tIndexFilesClass {
 public:
  tRFClass();

  std::string TableText = std::string(kRateTableTextLength, ' ');  // the key sought, "C:" + name, or "x:" + name
  std::string LastKey = std::string(kRateTableTextLength, ' ');    // first 18 characters of the last key built
  std::string LookForKey;  // the key sought (24 characters), during a search
  tIndexNode Node;         // the node the search ended on
  tRateRecord RateRecord{};
  std::array<uint8_t, kRateSelectRowBytes> SelectRow{};
  tRateArray Rates{};
  int32_t DataPosition = 0;  // of the record found
  uint16_t FileNodeSize = 0;
  // Room for the name under which a read of this file is kept by the
  // pricing's rate cache, made again for every read.
  std::string ReadName;

  // The table `name` (10 characters) of type `typeLetter` into Rates, each
  // value divided by `divisor` (see the types above); NotFound tells
  // whether a table was found. `hasSelect` := the record found has a
  // select period. `selectIssueAge` is the b of the type rules; `startAge`
  // the start age of the shifted types; `defaultCode` the code for key
  // position 7; `descriptor` may be null. `leadingText` is the caller's
  // trace text only.
  // A read that stands alone (RateReadStandsAlone) of a file read from
  // memory, not open for writing, is answered from the reads kept for the
  // object when the same request was read before from the same bytes
  // under the header held (nothing changed it since, in the object or in
  // the file): Rates, RateRecord, NotFound, LastKey and TableText are then
  // what that read left, and the search's own members (LookForKey, Node,
  // DataPosition, SelectRow) keep what the last read from the file left.
  // While procedure names are traced, or with KeepReads off, every read
  // goes to the file.
  void VOT(const std::string& name, double divisor, bool& hasSelect, uint8_t selectIssueAge, uint8_t startAge,
           char defaultCode, char typeLetter, const tRateDescriptor* descriptor, const std::string& leadingText);
  // VOT read from the file every time (the kept reads are neither asked
  // nor added to): for a caller that keeps its reads itself.
  void ReadVOT(const std::string& name, double divisor, bool& hasSelect, uint8_t selectIssueAge, uint8_t startAge,
               char defaultCode, char typeLetter, const tRateDescriptor* descriptor, const std::string& leadingText);
  // Whether VOT may answer from the reads it kept (on by default).
  bool KeepReads = true;
  // The number of reads VOT keeps now.
  size_t KeptReadCount() const { return keptReads_.size(); }

  // One table into Rates: "N/A" and "0" names give zeros (NotFound left as
  // it was); otherwise the header is read again, the key built, the tree
  // searched and the rates set.
  void GetTable(uint8_t selectIssueAge, char default6, char defaultCode, char default8, bool selectWanted,
                const tRateDescriptor* descriptor, uint8_t startAge, const std::string& name);

  void SetKey(std::string_view name, char default6, char defaultCode, char default8,
              const tRateDescriptor* descriptor);
  // Searches the key tree from its top for LookForKey; Node is the node
  // the search ended on (blanks when the file holds no keys). A node that
  // cannot be read whole writes "MF/RF Read Error...Closing and Reopening",
  // reopens the file and reads it again; after kRateReadRetries such reads,
  // or a walk longer than the file has keys, the search ends (not found).
  void FindKey();
  // Rates of the record of Node when its key is the key sought.
  void SetRates(uint8_t selectIssueAge, uint8_t startAge, bool release, bool selectWanted, char defaultCode);

  // Type rules (parts of VOT working on Rates).
  void TableTypeA(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeC(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeD(const std::string& name, double divisor, uint8_t b, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeI(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeM(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeS(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeU(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);
  void TableTypeV(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                  const tRateDescriptor* descriptor);

  // The record's decimal count (bits 0-6 of byte 33, after SetRates).
  int Decimals() const { return RateRecord[33] & 0x7F; }

  // Keeps the key nodes in memory between searches (on by default), read
  // again whenever the header read at the start of a search differs from
  // the one they were read under. The search visits the same nodes either
  // way; the records are always read from the file.
  bool UseNodeCopy = true;

 private:
  bool ReadNodeAt(int64_t position, std::string& node);
  // The node at `position` from the nodes in memory; false when it is not
  // one of them.
  bool NodeFromCopy(int64_t position, std::string& node);
  std::string nodeArea_;
  std::array<uint8_t, kIndexHeaderSize> nodeHeader_{};
  bool nodeAreaValid_ = false;
  // The node each key sought ended on, walked wholly through the nodes in
  // memory: the same walk under the same nodes ends there again. Dropped
  // with the nodes when the header changes.
  std::unordered_map<std::string, tIndexNode> walkEnds_;
  // The rates of records already turned into rates: a run looks up a few
  // tables again and again. Found by the record's position and the start
  // age, used only when the record's bytes are the same.
  struct tDecodedRates {
    tRateRecord Record{};
    tRateArray Rates{};
  };
  std::unordered_map<uint64_t, tDecodedRates> decodedRates_;
  static uint64_t DecodedRatesKey(int32_t position, int start) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(position)) << 8) | static_cast<uint8_t>(start);
  }
  // The header read at the last look-up, while reading it again gives the same.
  tKeptHeader keptHeader_;
  // What VOT's reads left, by request; `keptReadName_` is the room the
  // request is laid out in.
  tRateReads keptReads_;
  std::string keptReadName_;
  int32_t RecordLimit() const;
  void ReadSelectTable(const std::string& name, uint8_t b, uint8_t startAge, char defaultCode,
                       const tRateDescriptor* descriptor);
};

// ---- Premium table references and rate blocks ----------------------------------------

// A table reference (11 bytes): the table-kind letter, then the
// 10-character key. A key whose first character is blank names no table.
struct tRateSpec {
  char Kind = ' ';
  std::array<char, 10> Key{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

  static tRateSpec FromText(std::string_view text);  // kind + key, blank-padded or cut to 11
  std::string Text() const { return std::string(1, Kind) + KeyText(); }
  std::string KeyText() const { return std::string(Key.data(), Key.size()); }
  bool Blank() const { return Key[0] == ' '; }
  bool operator==(const tRateSpec&) const = default;
};
static_assert(sizeof(tRateSpec) == 11, "a table reference is 11 bytes");

// 121 rates by index (age or duration 0 to 120) and the decimals each rate
// is rounded to before use (969 bytes when laid out as bytes).
struct tRateBlock {
  tRateArray Rates{};
  uint8_t Decimals = 0;
  bool operator==(const tRateBlock&) const = default;
};
inline constexpr size_t kRateBlockBytes = kRateCount * 8 + 1;
