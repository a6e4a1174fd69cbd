// The transaction database object N7TX: the data file of X records and its
// key file, opened for reading (the main menu's check of a finished run) or
// created for writing (the in-force engine's transaction writer).
//
// Data file: named from the CF's transaction database template in the CF
// data directory; fixed-length records of the database's record length
// (the X1 header's); the low four bits of a record's first byte give its
// kind: 1 X1, 2 X2, 3 X3, 4 X4, 5 X5, 9 X9 (written as "A".."E" and "I").
// Key file: "T$TX.Key" while a run writes it, "M$TX.Key" once sorted; record
// 0 is the definition record, then one key record (54 bytes, or 39 in the
// old layout) per reinsurer transaction.
//
// The writer's operations are declared here with the reader's, since both
// work on the one object; they are defined in records/txwriter.cpp and
// described in records/txwriter.h.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/txfiles.h"
#include "records/txrecords.h"

// The largest record length a database may have (the record buffers hold
// 500 bytes).
inline constexpr uint16_t kTXMaxRecordLength = 500;

// The warning of a closing-record sum stored as its low 32 bits.
inline constexpr uint16_t kX9SumNotFittingMessage = 1998;

// File positions of both files, in records.
struct tTXCheckpoint {
  int64_t DataRecord = 0;
  int64_t KeyRecord = 0;
  uint8_t X3Sequence = 0;  // the key entries' X3 sequence at the checkpoint
  bool Taken = false;
};

class tN7TXClass {
 public:
  tN7TXClass();
  tN7TXClass(const tN7TXClass&) = delete;
  tN7TXClass& operator=(const tN7TXClass&) = delete;

  // The record last read, or written shorter than the file's records (filled
  // out with zeros); a record written whole is written from its own bytes.
  std::string Raw = std::string(kTXRawSize, '\0');
  tX1Class X1;
  tX2Class X2;
  tX3Class X3;
  tX4Class X4;
  tX5Class X5;
  tX9Class X9;
  tTXRecordKind RecordKind = tTXRecordKind::None;  // of the record last read or written
  bool Opened = false;
  bool ReadOnly = false;
  std::unique_ptr<tN7TXFileClass> DataFile;
  std::unique_ptr<tN7TXKeyClass> KeyFile;
  std::unique_ptr<tN7TXFileDefClass> FileDef;
  std::string FileName;                // the data file's path as opened
  std::string CurrentFileName;         // its name without directory
  std::string SecondTransactionName;   // the name with "--" taken as "TX"

  // ---- Reading ---------------------------------------------------------------------
  // Creates the file objects on first use and lays out the definition and
  // key records for the CF's database version (the old key layout also sets
  // the extract's key length to 10).
  void Create();
  // The data file name (no directory) from the CF template: character 253
  // becomes "7", "--" becomes "TX", "*" becomes "vtx" (with the template
  // flag) and "MMYY" the month and year of `date` ("????" for date 0), each
  // at its first place only.
  std::string MakeFileName(bool usesTemplate, int32_t date) const;
  // Opens the database for reading: the key file "M$TX.Key" (fatal message
  // 30 when missing), whose definition record gives the date, then the data
  // file, and reads the first record after the X1. For writing: creates
  // "T$TX.Key" with its definition record for `date` and a new data file
  // with its X1 header. Trace tag "TX OpenTXFiles".
  bool OpenTXFiles(bool forWriting, bool readOnly, int32_t date);
  // Builds the name in the CF data path and opens or creates the data file
  // (trace tag "TX OpenTXFile").
  bool OpenTXFile(bool forWriting, bool usesTemplate, int32_t date, bool readOnly);
  // Opens an existing data file (or the same name in "History/" beside it):
  // fatal message 30 when neither exists, fatal 31 when its first record is
  // not an X1; a version above 100 or a record length above 500 ends the
  // program after the box "File <name> is not a valid TX database"; a file
  // holding only an X9 is logged and left closed. The matching key file is
  // opened when none is.
  void OpenExisting(const std::string& fileName, bool readOnly);
  // The kind of the record read (X1 .. X9), None when nothing was read (not
  // open, at the end), Unknown for a record of another type (left unpacked).
  tTXRecordKind ReadNextRecord();
  // Record `n` becomes the next one read; at or past the count taken at the
  // last reset the end flag is set.
  void SeekRecord(int64_t n);
  // Reads the file's last record as it stands now: its kind, None when the
  // database is not open or empty (the check that a run finished looks for
  // X9 here).
  tTXRecordKind ReadLastRecord();
  // Resets the data file with the X1's record length; the record count.
  int64_t ResetDataFile();
  void CloseFiles();
  // Opens the key file `name` in the CF data path: with `create` a new file
  // (key record length 54, 39 when the policy file's version is below
  // "014z"); otherwise an existing one for reading, whose definition record
  // is read. True when a key file to be read does not exist.
  bool OpenKeyFile(const std::string& name, bool create);
  void ReadKeyHeader();
  void WriteKeyHeader();
  // Reads the next key record; true when a key record (not the definition
  // record) was read.
  bool ReadNextKey();

  // ---- Writing (records/txwriter.cpp) -------------------------------------------------
  // Writes one record of the data file: the first RecordSize bytes of `raw`
  // (zeros past its end), counted in the closing totals by its type byte.
  // Not open, or a refused write: tTXIOError (a full disk: message 21 first).
  void WriteRecord(const std::string& raw);
  // The writes take the run's blocks of the policy in hand
  // (records/txengineview.h): an X2 becomes the one FlagFirstX2Record flags
  // unless the extract's first-X2 byte is set, an X4's key record reads the
  // working policy's key count.
  void WriteX2(const tTXBlocks& blocks);
  void WriteX3();
  void WriteX4(const tTXBlocks& blocks);
  void WriteX5();
  // Fills and writes the X9 from the run's totals (the engine's last record).
  // A write that fails throws tTXIOError and leaves the data file as it was
  // before (no part of the X9 stays in it). A sum wider than its 32-bit field
  // is written as its low 32 bits; once the X9 is written, each such sum gets
  // warning kX9SumNotFittingMessage (kind "W", level 2) in the error file and
  // a run-log line with its full value. A count too wide for its field throws
  // tTXRangeError and writes nothing.
  void WriteX9();
  void WriteX2RecordsForAllInsuredsOnPolicy(tTXBlocks& blocks, uint8_t option);
  void FlagFirstX2Record();
  void WriteKey(const tTXBlocks& blocks);
  // Marks the start of a policy: no roll-back goes back past this point. A
  // policy key other than the last one's sets the key entries' X3 sequence
  // to 0.
  void BeginPolicy();
  void SavePolicyCheckpoint(tTXCheckpoint& checkpoint);
  bool RollBackPolicy(const tTXCheckpoint& checkpoint);
  // Keeps the records written to both files in memory until FlushPolicy
  // (tN7TXFileClass::GatherWrites).
  void GatherWrites();
  // The policy in hand ends: its records wait in memory with those of the
  // policies before it until FlushPolicy.
  void EndPolicy();
  // Writes the records the policies since the last write left in memory
  // (the waiting policies and what was written since the last of them),
  // one write to each file. A refused write is made again policy by policy
  // as they were written: the policy it fails in is cut off both files with
  // every policy after it (each file ends with the last whole policy
  // written), and it is a tTXIOError (a full disk: message 21 first).
  void FlushPolicy();
  // The policies whose records wait in memory (EndPolicy).
  size_t PoliciesWaiting() const { return WaitingPolicies.size(); }
  void AddToPolicyTotals();
  void FillX5(const tTXBlocks& blocks, tX5Class& x5);

  int64_t X2Position = 0;            // record number of the X2 to flag
  int64_t LastX2Record = -1;         // record number of the last X2 written
  tTXCheckpoint PolicyCheckpoint;    // taken at the start of each policy
  tTXCheckpoint SecondCheckpoint;    // taken inside a policy
  tTXCheckpoint PolicyStart;         // the floor of every roll-back
  std::string PolicyStartKey;        // the policy key when PolicyStart was set
  // Where a waiting policy's records end in each file, and its start.
  struct tPolicyEnd {
    int64_t DataRecord = 0;
    int64_t KeyRecord = 0;
    tTXCheckpoint Start;
  };
  std::vector<tPolicyEnd> WaitingPolicies;
  tPolicyEnd PolicyEndHere() const;
  bool RollBackSucceeded = true;     // the last roll-back's truncation
  std::string CessionCode = "  ";    // the X4's cession code, kept for WriteKey

 private:
  void CheckSpace(int64_t needed);
  void LayOutRecords(uint16_t version);
  // The X3, X4 and X5 take the program version from the X1 header.
  void TakeProgramVersionFromX1();
  std::string DataPath() const;
  int64_t freeKnown_ = -1;
  int64_t writtenSinceCheck_ = 0;
};

extern tN7TXClass N7TX;

// The free bytes of the file system holding `path` (the disk-space check of
// the writer); platform::FreeDiskBytes unless a test replaces it.
extern int64_t (*TXFreeDiskBytes)(const std::string& path);

// "????"-safe: true when the 4-character version is below "014z".
bool PolicyFileVersionIsOld();
