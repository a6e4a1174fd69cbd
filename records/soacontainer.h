// The part of an SOA file container that the transaction file and the
// valuation file share: the 1000-byte input/output image, the four record
// objects (header, insured, detail, trailer), the file object, reading a
// record into its record object and decoding it, writing a record image,
// and the checks of opening a file. A family's container derives from it
// and adds its open, create, layout and write routines.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "records/soafile.h"
#include "records/soaframework.h"

class tSOAContainer : public tSOAClass, public tSOACodec {
 public:
  // `fileDescription` ends the argument of messages 30 and 31
  // ("~VTX Electronic File", "~Valuation SOA File").
  explicit tSOAContainer(const char* fileDescription);
  ~tSOAContainer() override;
  tSOAContainer(const tSOAContainer&) = delete;
  tSOAContainer& operator=(const tSOAContainer&) = delete;

  std::string Image;  // the record last read or written (kSOAImageSize bytes)
  // Type index of the last record read or written: 0 header, 1 insured,
  // 2 detail, 3 trailer, 4 other (and no file).
  uint8_t LastRecordType = 4;
  bool FileExists = false;
  std::unique_ptr<tSOAFile> File;
  bool Initialised = false;
  // The file and number of the record in hand, for reports.
  tRecordPlace Where;

  // What reading the file from its start found wrong: a record of no type
  // of this file, a cut last record, records after the trailer. Each entry
  // names the record (numbered from 1) and what was wrong with it. Cleared
  // when the file is reset to its start or replaced.
  struct tReadProblem {
    int64_t RecordNumber = 0;
    std::string What;
  };
  std::vector<tReadProblem> ReadProblems;
  // A trailer was read since the file was reset to its start.
  bool TrailerRead = false;

  // The record objects by type index 0-3; set by the derived container.
  std::array<tSOARecord*, 4> Records{};

  // The type index of a record image (the family's own rule).
  virtual uint8_t TypeIndexOf(const std::string& image) const = 0;

  // The encoding mode to the container (its Kind) and the four records.
  void SetMode(uint8_t mode);
  // A new file object; the previous one is closed first.
  void CreateFileObjects();
  // The data directory (SOAOptions.DataPath) followed by the bare name.
  static std::string FullFileName(const std::string& bareName);
  // The first `length` bytes of each record image filled with blanks (text)
  // or zero bytes (binary).
  void FillImages(size_t length);
  // Ends the run with message 30 when the file does not exist; otherwise
  // sets FileExists and assigns the file.
  void AssignExistingFile(const std::string& fullName);
  // The first n bytes of the assigned file (fewer when it is shorter).
  std::string ReadFirstBytes(size_t n);
  // Ends the run with message 31 (a file of this kind cannot have that record
  // length, or its first record is not the header).
  void FailNotThisKind();
  // Reopens the file with the record size and writes the "Files" trace line.
  void ResetFile(size_t recordSize);
  // Reads the next record (the file's record size) into Image, classifies
  // it and decodes it into its record object, whose image beyond the record
  // length is cleared first. Returns the type index; 4 at the end of the
  // file, for another record or with no file. A record of another type, a
  // record after the trailer and a cut last record are noted in
  // ReadProblems (the records are still read and classified as before).
  tSOARecordKind ReadNextRecord();
  // Checks the disk for 4 x `diskCheckLength` bytes (once per
  // kSOADiskCheckInterval bytes written, with those bytes added), keeps the
  // image as the last record written and writes the file's record size of it.
  void WriteImage(const std::string& image, size_t diskCheckLength);
  // Names the record for reports: the file and its 1-based number. (Runs
  // for every record, made in place: mostly only the number changes, and
  // the file's name is copied only when it is not the one held.)
  void SetWhere(int64_t recordNumber) {
    if (!File || File->Name != Where.FileName) NoteFileName();
    Where.Known = true;
    Where.RecordNumber = recordNumber;
  }

  // The front end's view.
  uint8_t FrontEndReadNext() override { return SOAIndexOf(ReadNextRecord()); }
  void FrontEndSeek(int64_t recordNumber) override;
  tSOAFile* FrontEndFile() override { return File.get(); }
  void SetFrontEndKind(uint8_t kind) override { Kind = kind; }
  void CloseFile() override;

 protected:
  const char* fileDescription_;

 private:
  // The file's name (empty without a file) into Where.
  void NoteFileName();
  void NoteProblem(int64_t recordNumber, std::string what);
  void ForgetProblems();
  bool cutNoted_ = false;
};
