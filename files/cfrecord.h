// The configuration record (file "CF", "Configuration File"): one 2500-byte
// record per configuration, keyed by a 12-character CF key. It names the
// directories, file-name templates and format versions, the suppressed
// message numbers and about 170 switches kept as bits of flag words.
//
// Stored record (offsets from 0; texts blank-padded, not terminated):
//     0  12  CF key                      447  40  run mode text
//    12  40  description                 487  40  statement header template
//    52 ..86 flag words and bytes        527  40  sort program name
//    87  40  data root (CurrDir)         567   8  directory code
//   127  40  system directory            575   1  byte (engine)
//   167  80  suppressed messages "n;"    576   8  system code
//   247  40  company marker file         584   4  currency
//   287  40  transaction database        588  12  SOA file name template
//            file-name template          600  40  commission text
//   327  40  transaction file template   640  40  capacity file name
//   367  40  data directory template     680  40  text
//   407  40  text                        720  40  path template
//   760  40  text                        800   2  flag word
//   802  10  converted statement prefix  812-819  format version bytes
//   824   1  byte (engine)               825   2  flag word
//   827 ..2472 reserved                 2473  27  change stamp
//
// A working flag "W.B" is bit B (0 = least significant) of the 16-bit
// little-endian word at offset W (of the byte at W for 62 and 81). Some
// flags are true when their bit is clear. Decoding and encoding both run
// from one table (CFBitFields) so that they cannot drift apart.
//
// Decoding has no effect outside the object: the switches that other parts
// of the system take from the chosen configuration (rate decimals, the
// value and name options, the CF key) are copied by ApplyCFOptions, which
// runs only when a record is chosen, never while records are walked.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/indexfiles.h"

// The working flags of one flag word: Bit[n] is the flag of bit n (0 or 1).
struct tCFFlagWord {
  std::array<uint8_t, 16> Bit{};
  bool operator[](int n) const { return n >= 0 && n < 16 && Bit[n] != 0; }
  bool operator==(const tCFFlagWord&) const = default;
};

// The decoded working values of a CF record. Texts are held without their
// trailing blanks and control characters unless noted.
struct tCFCalculatedType {
  std::string Key;          // 0, 12 characters as stored
  std::string Description;  // 12, 40 characters (NULs read as blanks), untrimmed

  // Copies of the flag words (zero-extended).
  uint32_t Word52 = 0, Word54 = 0, Word77 = 0, Word83 = 0, Word800 = 0, Word825 = 0;
  uint16_t Word56 = 0, Word79 = 0, Word63 = 0, Word73 = 0;
  uint8_t Byte81 = 0;

  // Flags by word (bits the word does not decode stay 0).
  tCFFlagWord F52, F54, F56, F60, F62, F63, F65, F67, F69, F71, F73, F75, F77, F79, F81, F83, F85, F800, F825;

  // Multi-bit values and codes.
  uint8_t BusinessType = 0;  // 73 bits 8-9: processing (business) type 0-3
  uint8_t Value79 = 0;       // 79 bits 12-13: 0-3
  uint8_t Code83 = 0;        // 83 bits 2-3: 01 -> 1, 10 -> 2, 00 and 11 -> 0
  uint8_t Code85 = 0;        // 85 bits 0-1: 0, 1, 2 as they are, 3 -> 4
  uint8_t Value85 = 0;       // 85 bits 2-3: 0-3
  uint8_t Value800Low = 0;   // 800 bits 0-1: 0-3
  uint8_t Code800 = 0;       // 800 bits 2-3: 00 -> 0, 01 -> 2, 10 -> 1, 11 -> 3
  uint8_t Value800Mid = 0;   // 800 bits 10-11: 0-3
  uint8_t Value800High = 0;  // 800 bits 14-15: 0-3
  uint8_t Flag800Extra = 0;  // always false

  uint8_t Byte575 = 0;  // read by the reinsurance engine
  uint8_t Byte824 = 0;  // read by the reinsurance engine

  // Texts (trailing blanks and control characters removed, cut to width).
  std::string DataRoot;             // 87 (40): CurrDir
  std::string SystemDirectory;      // 127 (40): SysDir
  std::string SuppressedMessages;   // 167 (80): "n;" per message number
  std::string MarkerFileName;       // 247 (40): a complete company directory holds it
  std::string TXDatabaseTemplate;   // 287 (40): first "@@" -> "[RR]", leading "EK" -> "vt"
  std::string TransactionTemplate;  // 327 (40)
  std::string DataPath;             // 367 through ExpandRegionPath, unbounded
  std::string Text407;              // 407 (40)
  std::string RunModeText;          // 447 (40)
  std::string StatementHeader;      // 487 (40): SOA header text template
  std::string SortProgram;          // 527 (40)
  std::string DirectoryCode;        // 567 (8): "[DirCd]"
  std::string SystemCode;           // 576 (8)
  std::string Currency;             // 584 (4): the first 3 are the currency code
  std::string SOAFileTemplate;      // 588 (12): "BoF" selects the conversion's own names
  std::string CommissionText;       // 600 (40)
  std::string CapacityFileName;     // 640 (40)
  uint8_t CapacityFileSorted = 0;   // working flag (not stored): the capacity file is sorted
  std::string Text680;              // 680 (40)
  std::string RegionPath;           // 720 through ExpandRegionPath, cut to 40
  std::string Text760;              // 760 (40)
  std::string ConvertedPrefix;      // 802 (10): NULs read as blanks, untrimmed

  // Format bytes.
  uint8_t TXDatabaseVersion = 0;       // 812
  uint8_t TransactionFileVersion = 0;  // 813: SOA transaction file
  uint8_t ValuationWriterFormat = 0;   // 814
  uint8_t ValuationFileVersion = 0;    // 815: SOA valuation file
  uint8_t Byte816 = 0, Byte817 = 0, Byte818 = 0, Byte819 = 0;

  std::string ChangeStamp;  // 2473, 27 bytes as stored

  // Flag W.B by its word offset and bit; false for a word or bit not decoded.
  bool Flag(uint16_t word, int bit) const;

  // Switches by the role their readers give them.
  bool TestMode() const { return F73[7]; }           // procedure trace tags shown
  bool Trace() const { return F73[6]; }
  bool Minimized() const { return F73[5]; }          // run window starts minimised
  bool TurboMode() const { return F73[4]; }
  bool DisplayMemoryMode() const { return F73[3]; }
  bool UnlimitedLog() const { return F73[2]; }       // run log not cut to 32767 bytes
  bool StartMaximized() const { return F73[1]; }     // run window starts maximised
  bool StatusAgreementCheck() const { return F52[14]; }
  bool FacCodeAsGiven() const { return F52[2]; }           // fac character "F" kept without the cessions
  bool ExtractAmountUnscaled() const { return F52[15]; }   // X4 extract amount not scaled by the X3 face
  bool LapseDatedByCession() const { return F54[1]; }      // RL, FO, NT effective at the cession's date
  bool ConversionsDatedByPolicy() const { return !F800[7]; }  // CA effective at the policy date, like NB
  bool ChangeDateFlag() const { return F54[0]; }
  bool AssumedBusiness() const { return F54[3]; }    // "Assumed" instead of "Retro"
  bool RetainedFromFace() const { return F54[11]; }  // extract decoding: retained amount from the face
  bool ConversionClearsDates() const { return F56[5]; }  // converted run and process dates become 0
  bool SplitCombinedLastName() const { return F60[4]; }  // extract decoding: suffix out of the last name
  bool BaseRiderFlag() const { return F77[1]; }
  bool DisabilityPeriodsInYears() const { return F77[14]; }
  bool CleanNames() const { return F79[14]; }
  bool SOAWritersFlag() const { return F81[0]; }
  bool PlainMinusSign() const { return F81[1]; }
  bool TreatyKeyInText() const { return F81[2]; }    // the text coverage record carries the treaty key
  bool ConversionTakesFileVersion() const { return F81[3]; }
  bool ZeroPaddedNumbers() const { return F81[4]; }
  bool FourWayCodesAsDigits() const { return F800[9]; }
  bool RateTablesKeepDecimals() const { return F825[1]; }  // clear: minimum decimals 0

  bool operator==(const tCFCalculatedType&) const = default;
};

// Values kept beside the working block; company set-up rewrites them in
// memory (they are never stored).
struct tCFUsedType {
  std::string DirectoryCode;       // 8 characters, from 567; company set-up: MasterDirectoryName
  std::array<std::string, 10> Text;  // 1 .. 9 (0 unused), see the constants below
  bool operator==(const tCFUsedType&) const = default;
};
inline constexpr int kCFUsedMarkerFile = 2;           // from 247
inline constexpr int kCFUsedRegionPath = 3;           // 720 as expanded
inline constexpr int kCFUsedTXDatabaseTemplate = 4;   // 287 as edited
inline constexpr int kCFUsedTransactionTemplate = 5;  // 327
inline constexpr int kCFUsedTXDatabaseName = 6;       // set by company set-up from 4
inline constexpr int kCFUsedText407 = 7;              // 407
inline constexpr int kCFUsedStatementHeader = 8;      // 487
inline constexpr int kCFUsedDataPath = 9;             // the company's data directory

inline constexpr size_t kCFRecordLength = 2500;
inline constexpr size_t kCFKeyLength = 12;

// How a bit field of a flag word becomes its working value.
enum class tCFBitRule : uint8_t {
  kSetTrue,    // one bit; the flag is true when the bit is 1
  kClearTrue,  // one bit; the flag is true when the bit is 0
  kValue,      // two bits read as 0-3
  kCode83,     // two bits: 01 -> 1, 10 -> 2, 00 and 11 -> 0
  kCode85,     // two bits: 0, 1, 2 as they are, 3 -> 4
  kCode800,    // two bits: 00 -> 0, 01 -> 2, 10 -> 1, 11 -> 3
};

// One row of the flag table: the bits at `Bit` (one or two of them) of the
// word at `Offset` (a byte when Width is 1) and the working value they go to:
// Flags->Bit[Bit] for one-bit rules, Value for the others.
struct tCFBitField {
  uint16_t Offset;
  uint8_t Width;
  uint8_t Bit;
  tCFBitRule Rule;
  tCFFlagWord tCFCalculatedType::*Flags;
  uint8_t tCFCalculatedType::*Value;
};

// Every decoded flag and multi-bit value, word by word in the order the
// decoding takes them.
const std::vector<tCFBitField>& CFBitFields();

// True when bit n of a 16-bit word is 1.
bool BitIsSet(uint16_t word, int n);

// Blank-fills `width` bytes of `field`, then copies the text into it, cut to
// the width.
void PackCFText(const std::string& text, char* field, size_t width);

// A configured path with the path macros expanded ("[RR]" stays): a result
// holding ":" or starting with a separator is taken as it is (trailing
// blanks removed); anything else is put behind MasterDirectory and
// normalised, so an empty text gives the master directory.
std::string ExpandRegionPath(const std::string& text);

// The configuration file object: the indexed file "CF" ("Configuration
// File", version "000a", 2500-byte records keyed by the 12-character CF key)
// and the record last read. NotFound (of the file object) tells whether the
// last search found nothing.
class tCFClass : public tIndexFilesClass {
 public:
  tCFClass();

  using tIndexFilesClass::OpenFile;
  using tIndexFilesClass::ReadRecord;

  // Opens the CF file in `folder` (".\" for the current directory),
  // read-only; a missing file is reported (fatal message 30). True when open.
  bool OpenFile(const std::string& folder);
  // Trace tag "IN CF FindAndReadRecord"; searches the key (12 characters,
  // blank padded) and reads the record into Record; the working values are
  // decoded, found or not, and copied to `destination` when one is given.
  // A record found is checked against the key asked for (message 33); in
  // the process's own object CF it is the configuration in use, and its
  // switches are applied (ApplyCFOptions). Returns whether it was found.
  bool FindAndReadRecord(const std::string& key, tCFCalculatedType* destination = nullptr);
  // Trace tag "IN CF ReadRecord"; reads the record at the current position
  // and decodes it (walking the file to list its records applies nothing).
  bool ReadRecord();

  // The record as stored: 2500 bytes. DecodeValues reads it, EncodeValues
  // writes into it.
  std::string Record;
  tCFCalculatedType Calc;
  tCFUsedType Used;

  // Zero working block (the data path becomes empty).
  void ClearCalculated();

  // Builds the working block and the used block from Record. NUL bytes of
  // the description and of the converted-statement prefix become blanks in
  // Record itself.
  void DecodeValues();

  // Writes the working values back into Record. A value that still equals
  // what the last decode gave leaves its stored bytes as they are (templates
  // stay templates, unread bits and trailing control characters stay); a
  // changed one is written in its place with the polarity of the decode.
  // A value that does not fit its field (a text longer than the field, a
  // flag other than 0/1, a code with no stored form) is not written: the
  // result is false and `problems` gets one line per such value.
  bool EncodeValues(std::vector<std::string>* problems = nullptr);

  // Record := image (blank-padded or cut to 2500 bytes), then DecodeValues.
  // False when the image was not exactly 2500 bytes long.
  bool Decode(const std::string& image);

  // EncodeValues; the record image comes back in `image`.
  bool Encode(std::string& image, std::vector<std::string>* problems = nullptr);

  // Writes the characters of `text` (at most 40) over the start of the run
  // mode text (record offset 447); the rest of the field stays. The working
  // value follows the record.
  void SetRunModeText(const std::string& text);

  // Raw reads of the record for switches that their users read directly
  // (the run-option defaults word at 58, bit 4 of the byte at 62).
  uint16_t RecordWord(size_t offset) const;
  uint8_t RecordByte(size_t offset) const;

  // The working values as the last decode left them.
  const tCFCalculatedType& DecodedCalc() const { return decoded_; }

 private:
  tCFCalculatedType decoded_;
};

// The one configuration record of the process: the record last read.
extern tCFClass CF;

// Rate tables: the smallest decimal count of in-line tables (type C),
// 2 unless the chosen configuration clears flag 825.1.
struct tCFRateOptions {
  uint8_t MinimumDecimals = 2;
};
extern tCFRateOptions CFRateOptions;

// "Use this record": copies the switches of the record in CF into the
// option blocks of the rest of the system (value options, name options,
// disability options, message options, rate decimals) and sets CFKey. The keyed-file lookup
// of the chosen record calls it; walking the records to list them does not.
// It ends by running the loaders registered below.
void ApplyCFOptions();

// Option blocks of the folders above this one (the SOA and extract options)
// register a loader at start-up; ApplyCFOptions runs them in the order they
// were added, each once however often it was added.
void AddCFOptionsLoader(void (*loader)());

// A loader held for the scope's length: a run registers the loader of its
// own option blocks (the engine's steps) while it runs, and it goes with
// the run; ApplyCFOptions runs such loaders after the ones added above, in
// the order their scopes began.
class tCFOptionsLoaderScope {
 public:
  explicit tCFOptionsLoaderScope(std::function<void()> loader);
  ~tCFOptionsLoaderScope();
  tCFOptionsLoaderScope(const tCFOptionsLoaderScope&) = delete;
  tCFOptionsLoaderScope& operator=(const tCFOptionsLoaderScope&) = delete;

 private:
  uint64_t id_;
};
