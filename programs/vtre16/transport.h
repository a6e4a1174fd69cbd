// Reading the input and writing the output of one conversion in large
// blocks instead of one system call per record.
//
// The containers' own record routines read and write every record on its
// own and test the free disk space before every write. A conversion reads
// its input once from start to end and writes its output once from start
// to end, so here the input is read and the output written through 1 MB
// blocks, on the containers' open files, and the disk space is tested
// before every block. Everything else is what the containers' routines do,
// in the same order: the record read is decoded into its record object of
// the input container, the record written is packed by its record object
// of the output container and leaves the same container state behind
// (last image, record type, record counters, position, trailer totals), so
// the bytes written are those of the containers' own write routines.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

class tSOAContainer;
class tSOARecord;

class tConversionTransport {
 public:
  // Both files must be open: the input at its first record (ResetFile), the
  // output just created.
  tConversionTransport(tSOAContainer& input, tSOAContainer& output);
  ~tConversionTransport();
  tConversionTransport(const tConversionTransport&) = delete;
  tConversionTransport& operator=(const tConversionTransport&) = delete;

  // The next record of the input into the image and its record object
  // (decoded); its type index (0-3), or 4 for a record of another type and
  // at the end of the file.
  uint8_t ReadNextRecord();
  // The input's end-of-file flag.
  bool AtEnd() const;
  // Records of the input read so far (its position in records).
  int64_t InputPosition() const { return inputPosition_; }

  // Packs the record and adds its image (the output's record size) to the
  // output. `diskCheckLength` is the record length the disk-space test uses
  // (four times it must be free).
  void WriteRecord(tSOARecord& record, size_t diskCheckLength);
  // Writes what is left in the output block.
  void Flush();

 private:
  bool Fill();
  void WriteAll(const char* data, size_t n);
  [[noreturn]] void Fail(int error, bool writing, const std::string& name);

  tSOAContainer& in_;
  tSOAContainer& out_;
  std::string inBlock_;
  size_t inStart_ = 0;
  size_t inEnd_ = 0;
  int64_t inOffset_ = 0;  // file offset of the byte after the block
  int64_t inputSize_ = 0;
  int64_t inputPosition_ = 0;
  bool atEnd_ = false;

  std::string outBlock_;
  int64_t outOffset_ = 0;  // file offset of the block's first byte
  int64_t outputPosition_ = 0;
  size_t diskCheckLength_ = 0;
  bool diskChecked_ = false;
};
