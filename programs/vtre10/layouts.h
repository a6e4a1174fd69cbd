// The report layouts store of the viewer: one small binary file per user
// ("vtRE10.<user>.def", else the shared "vtRE10.def") in the default
// directory (the master directory when there is none). It holds the
// preference word of the preferences form and the saved report layouts:
// which catalogue fields a report shows, under a key of up to 10 characters.
//
// File: a 50-byte header, then 250-byte layout records.
//   header  0 count (int32 LE), 4 "TX", 6 blanks, 8 header length (uint16,
//           50; two blanks mark an old header), 10 the value 10, 12 zero,
//           16 preference word (uint16), 18 blanks, 20 program code (8),
//           28 version without its point (4, "D19x"), 32 zero, 36 blanks (14)
//   record  0 key (10, upper case), 10 description (80), 90 kind ("TRX",
//           "VAL", "RTM", "CLM"), 93 record length (int32, 250; 193 in the
//           oldest files), 97 unset (3), 100 option flags 1-150 (0 or 1)
//
// Reads never run past the file: a damaged file is repaired (records that
// can be read are kept), and every rewrite first renames the old file to
// "M$" + its name. A failed read, write, rename or close is reported and
// ends the program with the old bytes left on disk.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"

constexpr int kLayoutHeaderLength = 50;
constexpr int kLayoutRecordLength = 250;
constexpr int kOldestLayoutRecordLength = 193;
constexpr int kLayoutOptions = 150;
constexpr int kLayoutOptionsOffset = 100;
// Preference word: the page tabs wrap onto several rows.
constexpr uint16_t kMultipleTabLines = 0x80;
// Preference word: plan codes are picked from the values in the file.
constexpr uint16_t kPlansFromMenu = 0x10;

using tLayoutHeader = std::array<uint8_t, kLayoutHeaderLength>;
using tLayoutRecord = std::array<uint8_t, kLayoutRecordLength>;

// Field access on a layout record (option n is 1-based).
std::string LayoutKey(const tLayoutRecord& r);          // 10 characters as stored
std::string LayoutDescription(const tLayoutRecord& r);  // 80 characters as stored
std::string LayoutKind(const tLayoutRecord& r);         // 3 characters
int32_t LayoutRecordLength(const tLayoutRecord& r);
bool LayoutOption(const tLayoutRecord& r, int n);
void SetLayoutOption(tLayoutRecord& r, int n, bool on);
void SetLayoutText(tLayoutRecord& r, int offset, int width, const std::string& text);  // blank-padded

// The four kinds the store keeps; "   " matches every kind.
bool IsLayoutKind(const std::string& kind);
bool MatchesKind(const tLayoutRecord& r, const std::string& kind);
bool IsCurrentLayoutRecord(const tLayoutRecord& r);
// True when `step` (such as "16s") sorts after characters 2-4 of the
// 4-character header version.
bool VersionBefore(const std::string& step, const std::string& version);
// The conversions of a rewrite (pure): a 193-byte record to 250 bytes with its
// options renumbered by kind, and a record of an older version (transaction
// layouts before "16s" get options 27 and 28 inserted).
tLayoutRecord ConvertOldestRecord(const tLayoutRecord& r);
tLayoutRecord ConvertRecordByVersion(const tLayoutRecord& r, const std::string& oldVersion);

class TfrmFieldChooser;

// The chooser state made with each open of the store.
struct tFieldsOnReportForm {
  int PageCount = 4;
  int ColumnCount = 0;  // treated as 1 while 0
  int FirstHeight = 0;
  int FirstWidth = 0;
  tLayoutRecord* Selected = nullptr;  // the caller's layout record
  bool ReportPressed = false;
  std::function<void(bool fresh)> Rebuild;
  TfrmFieldChooser* Form = nullptr;
};

class tVL10DefaultClass {
 public:
  tLayoutHeader Header{};
  std::string CommandLineKey;  // -L, trimmed, upper case, at most 100
  int ChosenNumber = 0;
  int OfferedCount = 0;
  int OptionTotal = 0;
  int PageOptions[4] = {0, 0, 0, 0};
  int RowsPerColumn = 25;
  std::unique_ptr<tFieldsOnReportForm> Chooser;
  bool Verified = false;
  tLayoutRecord SavedCopy{};
  std::string FileName;  // the file bound by the last open

  uint16_t Preferences() const;
  void SetPreferences(uint16_t word);
  // Header length, record count and version as the header image holds them.
  uint16_t HeaderLength() const;
  int32_t RecordCount() const;

  // Stores the two-character code at offset 4 and loads the header of the
  // file (a store that had to be created is emptied and stays empty).
  void LoadPreferences(const std::string& code);
  // Writes the header image (with the preference word set by the caller).
  void SavePreferences();
  bool RelatedCoveragesIncluded() const;  // preference bit 3 clear
  bool CombineValuationData() const;      // preference bit 12 set

  // Loads a layout of the kind into `buffer`: the -L key without a question,
  // otherwise the pick list "Defaults" (a single layout is taken silently).
  // True only when one was picked from the list; when nothing is picked the
  // buffer is left as it was. A store that had to be created gives false.
  bool ChooseLayout(tLayoutRecord& buffer, const std::string& kind);
  // Asks "Save layout? [key]" when options 1-149 differ from the layout
  // loaded, then key and description, then stores it.
  void OfferToSaveLayout(tLayoutRecord& buffer, const std::string& kind);
  bool LayoutChanged() const;
  // Writes the record over the stored one of the same kind and key (after
  // "Key already exists, okay to overwrite?") or after the last one.
  void StoreLayout(tLayoutRecord& record, const std::string& kind);

  // The file's directory and names.
  static std::string Directory();
  static std::string UserFileName();
  static std::string SharedFileName();

  // File primitives.
  bool OpenLayoutFile();
  void CreateLayoutFile(const std::string& name);
  void CheckLayoutFile();
  void RewriteLayoutFile();
  void OpenForReading();
  void ReadLayoutHeader();
  void WriteLayoutHeader();
  void ResetLayoutHeader();
  void SeekLayoutRecord(int n);
  // Reads what is left of a record (at most 250 bytes) and clears the rest;
  // false when nothing was left to read.
  bool ReadLayoutRecord(tLayoutRecord& buffer);
  void WriteLayoutRecord(tLayoutRecord& record);
  void CloseLayoutFile();
  int64_t FileSize() const;

 private:
  void OpenBound(bool truncate);
  mutable platform::tFile file_;
  int64_t position_ = 0;
  std::string oldVersion_;
};

extern tVL10DefaultClass ReportDefaults;
