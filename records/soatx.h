// The SOA transaction file container: one header T1, then per insured a T2
// and its T3 records, then a trailer T9, all of one record length L.
//
// The binary file (name ending ".VTX") carries its format version and L in
// T1 bytes 2-5 (version 0 files hold the run date there and have L = 150).
// The text file (any other extension) has lines of L = 500 characters; its
// version is the digit in position 141 of T1. A created file takes the CF's
// format version (SOAOptions.TransactionFileVersion) and is text when its
// name ends ".SOA". Files are always opened and created in the CF data
// directory (SOAOptions.DataPath) under their bare name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/soacontainer.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soatxrecords.h"

// The file object of a transaction file.
using tSOATXFileClass = tSOAFile;

class tN7SOATXClass : public tSOAContainer {
 public:
  tN7SOATXClass();
  ~tN7SOATXClass() override;

  std::unique_ptr<tSOAT1Class> T1;
  std::unique_ptr<tSOAT2Class> T2;
  std::unique_ptr<tSOAT3Class> T3;
  std::unique_ptr<tSOAT9Class> T9;
  bool FileOpened = false;
  bool FilesOpened = false;
  int32_t RecordCounter = 0;

  // The file record length L (held in T1).
  uint16_t RecordLength() const { return T1->Data.RecordLength; }

  // Gives the container a new file object (the previous one is closed) and
  // opens or creates the file; when reading, the second record is read as
  // well, so that on return T1 is decoded and record 2 was read last.
  bool OpenTXFiles(bool create, bool readOnly, int32_t date, const std::string& fileName);
  bool OpenTXFile(bool create, uint8_t templateFlag, int32_t date, const std::string& fileName, bool readOnly);
  void CreateTXFile(const std::string& fullName);
  // A missing file ends the run with operator message 30, a file whose first
  // record is not a T1 (or whose binary record length is above 1000) with
  // message 31.
  void OpenTXFileForRead(const std::string& fullName, bool readOnly);
  void ReadFileDefinition();
  // Reopens the file with record size L at its first record.
  void ResetFile() { tSOAContainer::ResetFile(RecordLength()); }
  // Writes the first L bytes of the image as one record.
  void WriteRecord(const std::string& image);
  void WriteT1();
  void WriteT2();
  void WriteT3();  // also adds the T3 to the T9 totals
  void WriteT9();  // the T9 record count is 1 afterwards
  // 0 T1, 1 T2, 2 T3, 3 T9, 4 other: "T" and a digit in a text record,
  // otherwise the low four bits of the first byte.
  static uint8_t RecordTypeOf(const std::string& image);
  uint8_t TypeIndexOf(const std::string& image) const override { return RecordTypeOf(image); }
  std::string NameFromTemplate(uint8_t templateFlag, int32_t date);
  void PresetRecords();

  bool FrontEndOpen(bool create, const std::string& fileName) override;

 private:
  void LayOutRecords(uint16_t version);
  uint8_t layoutMode_ = 0xFF;
  uint16_t layoutVersion_ = 0xFFFF;
};

// The transaction file of the process: the conversion program reads its
// input through it, the viewer opens transaction files through it.
extern tN7SOATXClass SOATX;
// The conversion program's output container, made anew for every file.
extern std::unique_ptr<tN7SOATXClass> SOATXOut;
