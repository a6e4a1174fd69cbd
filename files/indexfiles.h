// The object every data file is opened through. One object per data file
// (the configuration file, the company file, the reference files ...):
// it opens a data file of the company folder with a version and record
// length check, finds records by key, reads nodes and records in file
// order, and keeps the decoded change stamp of the record last read. A
// read-only ".off" companion beside the file may be searched instead of the
// file. Files opened for writing keep a change log in the "Archive" folder
// beside them (see files/changelog.h).
//
// The data file is its own key file here (one-file mode); the policy,
// coverage, reinsurance and claim files add a ".idx" key file on top of
// this class.
//
// The reference files of the reinsurance calculations (file codes TY, PH,
// RS, PR, RF and EP), opened for reading, are read into memory once at
// their open and looked up there (files/idxfile.h: within the memory budget
// of held files; a file past it is read from the disk). A file closed and
// opened again unchanged is not read again.
//
// Record classes derive from it and register a decode routine (stored
// record -> working values, run on every read) and an encode routine (the
// reverse).
//
// The class has no virtual operations. Copying an object copies its working
// values and flags; the copy's files are closed (as after CloseFile: Opened
// is clear), so that Reopen opens them again.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "files/changelog.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"

// The run's error level as the in-force engine keeps it (0 to 4). Opening a
// data file of an older version that holds records sets it to 4; the
// engine reads it and raises it through its own routines.
inline uint8_t RunErrorLevel = 0;

// The record length of the record template the file manager has loaded for
// the open file (0 when none is loaded). The file manager sets the hook; a
// file whose header does not record its record length and that holds fewer
// than two keys, or an "MF" or "RF" file, takes this length.
extern uint16_t (*TemplateRecordLengthHook)();

// The change stamp at the end of every stamped record (27 bytes):
//    0  3  created-by user (lower case)   12  3  changed-by user
//    3  8  created date-time              15  8  changed date-time
//   11  1  update counter (sticks at 255) 23  2  created-by version number, letter index
//                                         25  2  changed-by version number, letter index
inline constexpr size_t kStampCreatedUser = 0;
inline constexpr size_t kStampCreatedTime = 3;
inline constexpr size_t kStampCounter = 11;
inline constexpr size_t kStampChangedUser = 12;
inline constexpr size_t kStampChangedTime = 15;
inline constexpr size_t kStampCreatedVersion = 23;
inline constexpr size_t kStampChangedVersion = 25;

// "13g": the version number as two digits and the letter ("a" + index).
std::string StampVersionText(uint8_t number, uint8_t letterIndex);

// The path of a data file: CurrDir + CompanyCode + "/" + name; with a folder,
// folder + name when the folder is absolute (it holds a drive colon or
// starts with a separator), otherwise CurrDir + folder + name; the folder
// ".\" (or "./") exactly gives the name alone.
std::string DataFilePath(const std::string& name, const std::string& folder);

class tIndexFilesClass;
using tRecordCallback = void (*)(tIndexFilesClass& file);

class tIndexFilesClass {
 public:
  tIndexFilesClass();
  ~tIndexFilesClass();
  tIndexFilesClass(const tIndexFilesClass& other);
  tIndexFilesClass& operator=(const tIndexFilesClass& other);

  // ---- Working values ----------------------------------------------------
  tTreeCache* TreeCache = nullptr;  // cleared by OpenFile; used by the external index files
  tIndexHeader Header;              // the data file's header
  tIndexHeader CompanionHeader;     // the ".off" file's header
  uint16_t NodeSize = 0;            // key size + 12, set by OpenFile

  // The change stamp of the record last read: its 27 bytes as stored,
  // turned into text only when asked for.
  std::array<uint8_t, kChangeStampSize> StampBytes{};
  uint8_t UpdateCounter() const { return StampBytes[kStampCounter]; }
  std::string CreatedByUser() const;     // 3 characters
  std::string CreatedByVersion() const;  // "13g"
  std::string CreatedDate() const;       // "Wed 15-Apr-2015 at  1:07:09 pm"
  std::string ChangedByUser() const;
  std::string ChangedByVersion() const;
  std::string ChangedDate() const;
  std::string Stamp() const;  // the 27 bytes

  bool NotOpened = false;         // the data file did not open
  bool NotFound = false;          // the last find failed
  bool VersionOlder = false;      // the file's version is below the one asked for
  bool Opened = false;            // the data file is open (OpenFile or Reopen; CloseFile clears it)
  bool CompanionOpened = false;   // the ".off" file is open
  int32_t CurrentNode = 0;        // nodes read up to the current position (ReadNextKey)
  std::string BeforeImage;        // the record as last read, for the change log

  tChangeLog Archive;  // the change log of a file open for writing

  // The names the files were opened under.
  const std::string& Path() const { return path_; }
  const std::string& MessageName() const { return messageName_; }
  // The record length in use (0 when unknown).
  uint16_t RecordLength() const { return EffectiveRecordLength(Header); }

  // The files themselves, for the external index files and the tools.
  tIdxFile& DataFile() { return *files_->data; }
  tIdxFile& CompanionFile() { return *files_->companion; }
  bool IsOpenForWriting() const { return files_->data->CanWrite(); }

  // ---- Opening and closing -----------------------------------------------

  // Opens the data file `name` (path rules: DataFilePath) and its ".off"
  // companion. A missing data file gives fatal message 30 when
  // `reportMissing`, else NotOpened. A file of a version below
  // `requiredVersion` that holds records gives message 32 (fatal when
  // `reportMissing`, else a notice) and sets RunErrorLevel to 4; an empty
  // one takes the required version in memory. A header without a record
  // length gets ProbeRecordLength, else `defaultRecordLength`. A file open
  // for writing opens its change log. A company code that may not become
  // part of a path is refused (the file stays unopened). Returns Opened.
  bool OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                bool reportMissing);
  // Reopens the data file, read-only unless `writeAccess`, when OpenFile
  // opened it (also after CloseFile); Opened tells the result. A file
  // reopened for writing opens its change log when that is not open.
  bool Reopen(bool writeAccess);
  // Closes the data file, the companion and the change log and clears
  // Opened; the other flags, the buffers and the header stay as they are.
  void CloseFile();

  // ---- Finding and reading -----------------------------------------------

  // Finds a stored key; the record goes into `record` and the before-image.
  bool FindRecord(const std::string& key, std::string& record);
  // Searches the companion instead when `useCompanion` and it is open; the
  // trace text then gets ";" + the companion's name + ":" + key.
  bool FindRecordOrOff(const std::string& key, std::string& record, std::string& traceText, bool useCompanion);
  // The worker of both: the search in `file` (its own key file) under `header`.
  bool FindRecordIn(const std::string& key, std::string& record, tIdxFile& file, tIndexHeader& header);
  // Reads the node at the current position of the data file (node-size
  // bytes); CurrentNode := nodes up to the new position. True when a whole
  // node was read.
  bool ReadNextKey(std::string& node);
  bool ReadKeyFrom(tIdxFile& file, const tIndexHeader& header, std::string& node);
  // Reads the record at the current position, keeps it as the before-image
  // and decodes its change stamp. False when a whole record could not be read.
  bool ReadRecord(std::string& record);
  // Moves to `position` when it lies from 0 to the end of the file.
  void SeekPosition(int64_t position);
  void SeekPositionIn(tIdxFile& file, int64_t position);

  // The record length of a file whose header does not record it, from the
  // spacing of the records its nodes point at (see the .cpp); the file is
  // left at the header's end.
  uint16_t ProbeRecordLength();

  // ---- Writing -------------------------------------------------------------

  // Writes `record` (brought to the record length) under the stored key:
  // the changed part of its change stamp is filled (user, time, version;
  // `stamp` false leaves it), the record is rewritten in place or added,
  // and the change log gets the entry. False when nothing was written.
  bool WriteRecord(const std::string& key, std::string& record, bool stamp = true);
  // The same through another key file (the external index files).
  bool WriteRecordThrough(tIdxFile& keyFile, tTreeCache* cache, const std::string& key, int32_t dataPosition,
                          std::string& record, bool stamp);

  // ---- Change stamps -------------------------------------------------------

  void DecodeChangeStamp(const std::string& record);
  // The record's last 27 bytes := the stamp template of the process (built
  // by the first call: current user, time and version as the creator).
  void SetChangeStamp(std::string& record);
  // A new record's stamp: user, created-by version and time, counter 0.
  static void FillChangeStamp(uint8_t* stamp27);
  // The changed part: user (the current one, or the stamp's own made lower
  // case), time and version.
  static void UpdateChangeStamp(uint8_t* stamp27, bool useCurrentUser);
  // The 9-byte stamp area of the in-memory policy record: byte 0 zero, then
  // the current date-time.
  static void FillUserStamp(uint8_t* area9);

  // ---- Change log ------------------------------------------------------------

  void OpenArchive();
  // One entry for the record just written: its before-image (all zero for
  // a record that was added) and the bitmap of the changed bytes.
  void WriteArchive(const std::string& written, bool newRecord = false);

  // ---- Decode and encode routines of the record class ------------------------

  void SetDecodeCallback(tRecordCallback routine) { decode_ = routine; }
  void SetEncodeCallback(tRecordCallback routine) { encode_ = routine; }
  void DecodeRecord() {
    if (decode_) decode_(*this);
  }
  void EncodeRecord() {
    if (encode_) encode_(*this);
  }

 private:
  struct tFiles {
    std::unique_ptr<tIdxFile> data = std::make_unique<tIdxFile>();
    std::unique_ptr<tIdxFile> companion = std::make_unique<tIdxFile>();
  };
  // Reads the data file (or the companion) from memory when it is a
  // reference file opened for reading.
  void HoldReferenceFile(tIdxFile& file, const tIndexHeader& header, std::shared_ptr<tHeldFile>& held);
  std::unique_ptr<tFiles> files_ = std::make_unique<tFiles>();
  std::shared_ptr<tHeldFile> held_, companionHeld_;  // kept across a close
  std::string path_;
  bool reopenable_ = false;  // OpenFile opened the data file at path_
  std::string messageName_;
  tRecordCallback decode_ = nullptr;
  tRecordCallback encode_ = nullptr;
};

// Fatal message 33 ("code~requested~found") unless the requested key,
// blanks trimmed, is not empty, is not "NOT FOUND" and equals the found
// key trimmed.
void CheckFoundKey(const std::string& requested, const std::string& found, const std::string& code);
// Whether CheckFoundKey passes for `requested` without a word, known
// without making its texts: the `length` stored key bytes at `found` are
// `requested` byte for byte, and `requested` is neither blank nor "NOT
// FOUND" in any case. False leaves the decision to CheckFoundKey.
bool FoundKeyPassesAsAsked(const std::string& requested, const void* found, size_t length);

// The stamp template of the process ("N/A" until the first SetChangeStamp);
// the tests start it afresh.
void ResetChangeStampTemplate();
