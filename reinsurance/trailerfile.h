// The trailer file: per coverage of a policy, schedules of values by policy
// duration (amount at risk, cash value, premium and allowance rates, extra
// and miscellaneous amounts) in a sorted text file of fixed-length lines,
// each ended by CR LF. The file is read and rewritten as bytes only: the
// status byte of a line taken up is 254, so a line may hold a byte above 127.
// Keys compare with bit 7 of every byte cleared.
//
// Long layout (K >= 15), columns from 0: policy key K, coverage part C, last
// suffix character, trailer code, type letter, decade digit, status, value
// kind, decimals digit, reinsurer code (2), extra-premium marker, values in
// nine-character fields. Short layout (K < 15): policy key K, coverage part
// C, last suffix character, trailer code, status, type letter, decade digit,
// values in eight-character fields, with the reinsurer code at column 69 and
// the value kind at column 72 read where they stand even when the values
// reach them. A line whose CR stands at column 95 (from 1) is the older,
// one column shorter variant: the fields from the suffix character on lie
// one column further left.
//
// Failures: Open returns false with a reason (no file, no CR LF in the first
// 502 bytes). A failed read, seek or write throws tEngineIOError (the driver
// stops the run at level 4). Reading past the record count fills the line
// with 0xFF and reads nothing.
#pragma once
#include "core/fieldcodecs.h"
#include "files/sortedsearch.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr size_t kTrailerLineMax = 501;
inline constexpr uint8_t kTrailerTakenUp = 254;

// A line buffer with the positions of its fields for the open file's layout.
struct tTrailerFieldMap {
  std::string Line = std::string(kTrailerLineMax, ' ');
  bool ShortLayout = false;
  bool OlderVariant = false;  // CR at column 95
  size_t PolicyKey = 0, Coverage = 0, Suffix = 0, Code = 0, Type = 0, Decade = 0, Status = 0, Kind = 0,
         Decimals = 0, Reinsurer = 0, ExtraMarker = 0, Values = 0;
  size_t FieldWidth = 9;  // value field width: 8 short, 9 long

  char At(size_t pos) const { return pos < Line.size() ? Line[pos] : ' '; }
  char TypeLetter() const { return At(Type); }
  char DecadeDigit() const { return At(Decade); }
  uint8_t StatusByte() const { return static_cast<uint8_t>(At(Status)); }
  char ValueKind() const { return At(Kind); }
  char CodeChar() const { return At(Code); }
  std::string ReinsurerCode() const;  // two blanks: the coverage as a whole
  // The text of the values area from `offset` for `width` characters.
  std::string ValueText(size_t offset, size_t width) const;
};

// Bit of a type letter (A 128, C 64, E 32, P 16, M 8, F 4, Q 2, N 1); 0 for
// any other letter.
uint8_t TrailerTypeBit(char letter);
bool IsTrailerTypeLetter(char letter);

class tTrailerClass {
 public:
  // Opens `path` for reading and writing with key widths K and C. The
  // record length is the position of the first CR LF plus 2 (within the
  // first 502 bytes); the record count is the file size over the record
  // length. A partial last line is not counted: `partialLine` is set and
  // the caller reports it once. False with `problem` when refused.
  // `current` (the engine's current line) is mapped blank for the file's layout.
  bool Open(tTrailerFieldMap& current, const std::string& path, uint8_t k, uint8_t c, std::string& problem,
            bool& partialLine);
  void Close();
  bool IsOpen() const { return OpenFlag != 0; }
  uint32_t RecordLength() const { return File.RecordSize(); }

  // Binary search for the first line whose leading bytes equal `key`
  // between SearchStart and RecordCount; clears the duration area. Found:
  // the line is in `line` (mapped) and the file stands after it. The
  // answers of the last few keys searched are kept: the same key searched
  // again while the file is read from memory and has had no write (through
  // any object) reads the line the search ended on again, or stands where
  // it stood, without the search.
  bool SearchKey(const std::string& key, tTrailerFieldMap& line);
  // The keys whose answer is kept (above).
  size_t KeptSearches() const;
  // CR LF into the second buffer's last two record positions, then one
  // record written at LastRecord.
  void WriteRecord();
  // Status 254 into the current line `current`, copied to the second buffer
  // and rewritten in place.
  void ConsumeRecord(tTrailerFieldMap& current);
  // Re-marks every taken-up line of a coverage with 254 (lines not taken
  // up are left as they are); `current` holds each line read.
  void MarkPolicyTrailers(tTrailerFieldMap& current, const std::string& policyKey, const tKeySuffix& suffix,
                          char trailerCode);

  tFixedRecordFile File;
  uint8_t ShortValues = 0;  // 1: eight-character value fields
  tTrailerFieldMap Second;  // the second line buffer
  int32_t LastRecord = 0, NextRecord = 0;
  int32_t RecordCount = 0, SearchStart = 0;
  // AAR, Allowance, CashValue, ExtraAllowance, Extra Premium,
  // MiscellaneousAllowance, MiscellaneousPremium, Premium.
  std::array<uint8_t, 8> Found{};
  std::array<uint8_t, 17> DurationArea{};  // durations reached by 'A' and 'P' lines
  uint8_t MissingTypes = 0, Marker = 0, TakenUpMet = 0;
  uint8_t OpenFlag = 0;
  uint8_t K = 0, C = 0;

 private:
  // How a search ended: on the line of the key (found), on the line whose
  // key showed that the key is not there, or without a line read (the
  // position the search left).
  enum class tEnd : uint8_t { None, FoundOn, NotFoundOn, NotFoundAt };
  struct tSearchAnswer {
    std::string Key;
    tEnd End = tEnd::None;
    int64_t At = 0;  // the line, or the position
  };
  // Forgets the answers kept unless they were found under the file as it
  // is now: its bytes in memory, its writes, its record count and layout.
  void CheckAnswers();
  std::array<tSearchAnswer, 8> answers_{};
  size_t nextAnswer_ = 0;
  const std::string* answersBytes_ = nullptr;
  uint64_t answersWrites_ = 0;
  int32_t answersCount_ = 0;
  uint8_t answersK_ = 0, answersC_ = 0;
  // The search's working room, kept from one search to the next.
  std::string searchPrefix_, searchRecord_;
  tSortedSearchState searchState_;
};

// The search key of a coverage: policy key (trailing blanks removed) padded
// or cut to K, '0' when C > 2, the third suffix form, the trailer code.
std::string BuildTrailerKey(const tTrailerClass& trailer, const std::string& policyKey, const tKeySuffix& suffix,
                            char trailerCode);
// Resolves the field positions of the open file's layout for `map`.
void SetTrailerFieldMap(const tTrailerClass& trailer, tTrailerFieldMap& map);
// Copies the 501 bytes of `line` into `map` and places its fields (older
// variant when the CR stands at column 95).
void MapPointers(const tTrailerClass& trailer, tTrailerFieldMap& map, const std::string& line);
// The short key (long form: with type letter and decade digit) of a mapped line.
std::string TrailerRecordKey(const tTrailerClass& trailer, const tTrailerFieldMap& map, bool longForm);
// Reads the next line into `map`: at or past the record count it is filled
// with 0xFF; a blank trailer code becomes '0'.
void ReadNextTrailer(tTrailerClass& trailer, tTrailerFieldMap& map);
void SeekTrailerRecord(tTrailerClass& trailer, int32_t record);
bool TrailerRecordUsed(const tTrailerFieldMap& line);  // the line's status byte has bit 7 set
// Bytes compared with bit 7 cleared.
std::string StripHighBits(std::string text);
