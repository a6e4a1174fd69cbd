// The SOA valuation file container: one header V1, then per insured a V2
// and the V3 records of its coverages, and V9 trailers with a record count,
// all of one record length L.
//
// The binary file (name ending ".VTX") carries its format version and L in
// V1 bytes 2-5. Version-0 files hold the run type letter in byte 2 and the
// run date in bytes 3-6 instead (L = 100), or a date in bytes 2-5 (L = 101).
// The text file (any other extension) has records of 400 characters, with
// CR LF in 399-400 when the CF asks for line ends; its version is the
// digit in position 103 of its V1 or, without one there, 1, or 2 when
// positions 16-17 of its second record are blank. A created file is
// text when its name ends ".SOA" and takes the version of NewFileVersion;
// its L is the largest layout length of the four records (binary version 1:
// 155, 2: 244, 3 and higher: 264; text: 400). Files are always opened and
// created in the CF data directory (SOAOptions.DataPath) under their bare
// name.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "records/soacontainer.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soavlrecords.h"

// The file object of a valuation file.
using tSOAVLFileClass = tSOAFile;

class tN7SOAVLClass : public tSOAContainer {
 public:
  tN7SOAVLClass();
  ~tN7SOAVLClass() override;

  std::unique_ptr<tSOAV1Class> V1;
  std::unique_ptr<tSOAV2Class> V2;
  std::unique_ptr<tSOAV3Class> V3;
  std::unique_ptr<tSOAV9Class> V9;

  // The file record length L (held in V1).
  int32_t RecordLength() const { return V1->Data.FileRecordLength; }

  // Gives the container a new file object (the previous file is closed) and
  // opens or creates the file; when reading, the second record is read as
  // well, so that on return V1 is decoded and record 2 was read last.
  bool OpenVLFiles(bool create, bool readOnly, int32_t date, const std::string& fileName);
  // A valuation file is always opened read-only.
  bool OpenVLFile(bool create, uint8_t templateFlag, bool readOnly, const std::string& fileName, int32_t date);
  void CreateVLFile(const std::string& fullName);
  // A missing file ends the run with operator message 30, a file whose first
  // record is not a V1 (or whose binary record length is 0 or above 1000)
  // with message 31.
  void OpenVLFileForRead(const std::string& fullName, bool readOnly);
  void ReadFileDefinition();
  // Reopens the file with record size L at its first record; returns the
  // file size in records.
  int64_t ResetFile();
  // Writes one record (the file's record length of the image) after the
  // disk-space check. Writing with no file open ends the run with the
  // operating system's write-fault message: no record is ever dropped.
  void WriteRecord(const std::string& image);
  void WriteV1();
  void WriteV2Record();
  void WriteV3();
  // Writes the V9; its record count is 0 afterwards.
  void DiskTrailer();
  // 0 V1, 1 V2, 2 V3, 3 V9, 4 other: "V" (or "T") and a digit in a text
  // record, otherwise the low four bits of the first byte.
  static uint8_t RecordTypeOf(const std::string& image);
  uint8_t TypeIndexOf(const std::string& image) const override { return RecordTypeOf(image); }
  std::string NameFromTemplate(uint8_t templateFlag, int32_t date);
  void PresetRecords();
  // The CF's valuation file version plus 1 when below 2: 0, 1, 2, 3 give 1,
  // 2, 2, 3.
  static uint16_t NewFileVersion();

  bool FrontEndOpen(bool create, const std::string& fileName) override;

 private:
  void LayOutRecords(uint16_t version);
  void WriteRecordOf(tSOAVLClass& record);
  uint8_t layoutMode_ = 0xFF;
  uint16_t layoutVersion_ = 0xFFFF;
};

// The valuation file of the process: the conversion program reads its input
// through it, the viewer opens valuation files through it. It registers
// itself with the SOA front end.
extern tN7SOAVLClass SOAVL;
// The conversion program's output container, made anew for every file.
extern std::unique_ptr<tN7SOAVLClass> SOAVLOut;
