/*
 * Moves records between two open container files through one memory block per direction.
 * ReadNextRecord takes records from the input block and calls Fill when less than a whole record
 * is left; WriteRecord appends to the output block, which Flush hands to WriteAll once it is full.
 * Both directions keep their own file offsets, so the container's Position counters are updated by
 * hand after each record. The caller must call Flush after the last WriteRecord, because the
 * destructor writes nothing. System errors end the run through Fail.
 */
#include "programs/vtre16/transport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/messages.h"
#include "platform/halt.h"
#include "records/soacontainer.h"
#include "records/soaframework.h"

namespace {

constexpr size_t kBlockSize = size_t{1} << 20;

// The operating system's error as the operator message numbers it (8000 +
// the error number of the system the messages were written for).
uint16_t OperatorErrorNumber(int error, bool writing) {
  // The direction matters only for errors not listed here: 8029 when writing, 8030 when reading.
  switch (error) {
    case ENOENT:
      return 8002;
    case ENOTDIR:
      return 8003;
    case EMFILE:
    case ENFILE:
      return 8004;
    case EACCES:
    case EPERM:
    case EROFS:
      return 8005;
    case ENOSPC:
    case EDQUOT:
      return 8112;
    default:
      return writing ? 8029 : 8030;
  }
}

}  // namespace

tConversionTransport::tConversionTransport(tSOAContainer& input, tSOAContainer& output)
    : in_(input), out_(output) {
  inputSize_ = in_.File ? in_.File->FileSize64() : 0;
  inputPosition_ = in_.File ? in_.File->Position : 0;
  inOffset_ = in_.File ? inputPosition_ * static_cast<int64_t>(in_.File->RecordSize) : 0;
  // A container without a file counts as already at its end, with all offsets zero.
  atEnd_ = !in_.File || in_.File->EndOfFile;
  outputPosition_ = out_.File ? out_.File->Position : 0;
  outOffset_ = out_.File ? outputPosition_ * static_cast<int64_t>(out_.File->RecordSize) : 0;
  // The extra image leaves room for the record that carries the block past its limit, since Flush
  // runs only after the append.
  outBlock_.reserve(kBlockSize + kSOAImageSize);
}

tConversionTransport::~tConversionTransport() = default;

void tConversionTransport::Fail(int error, bool writing, const std::string& name) {
  ReportError(true, OperatorErrorNumber(error, writing), 0, name);
  platform::Halt(platform::kExitFatal);  // not reached: the message ends the run
}

bool tConversionTransport::AtEnd() const { return atEnd_; }

// Returns false only when nothing more could be read; a short last block still returns true. With
// 300 unread bytes, they move to the front and up to 1,048,576 new ones follow.
bool tConversionTransport::Fill() {
  // Keep the unread rest, then read the next block behind it.
  inBlock_.erase(0, inStart_);
  inEnd_ -= inStart_;
  inStart_ = 0;
  inBlock_.resize(inEnd_ + kBlockSize);
  const int fd = in_.File->Handle();
  size_t got = 0;
  while (got < kBlockSize) {
    const ssize_t n = ::pread(fd, inBlock_.data() + inEnd_ + got, kBlockSize - got, static_cast<off_t>(inOffset_));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno, false, in_.File->Name);
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
    inOffset_ += n;
  }
  inEnd_ += got;
  inBlock_.resize(inEnd_);
  return got > 0;
}

uint8_t tConversionTransport::ReadNextRecord() {
  tSOAFile* file = in_.File.get();
  // A record larger than the image buffer would overrun it in the copy below, so it is answered
  // like the end of the file.
  if (!in_.FileExists || !file || !file->IsOpen() || file->RecordSize > kSOAImageSize) {
    in_.LastRecordType = 4;
    atEnd_ = true;
    return in_.LastRecordType;
  }
  const size_t length = file->RecordSize;
  const int64_t number = inputPosition_;
  file->LastPosition = number;
  while (inEnd_ - inStart_ < length)
    if (!Fill()) break;
  // A tail shorter than one record is dropped and never decoded.
  if (inEnd_ - inStart_ < length) {
    // No whole record is left.
    file->EndOfFile = true;
    atEnd_ = true;
    in_.LastRecordType = 4;
    return in_.LastRecordType;
  }
  std::memcpy(in_.Image.data(), inBlock_.data() + inStart_, length);
  inStart_ += length;
  ++inputPosition_;
  file->Position = inputPosition_;
  // The flag rises with the last record, not one call later: at 1000 bytes a record, a 3000-byte
  // file ends after record 3. With 3500 bytes it stays false until the next call finds only 500
  // bytes.
  file->EndOfFile = inputPosition_ * static_cast<int64_t>(length) >= inputSize_;
  atEnd_ = file->EndOfFile;

  in_.LastRecordType = in_.TypeIndexOf(in_.Image);
  // For type 4, or a type without a record object, only the container's image is filled and
  // nothing is decoded.
  if (in_.LastRecordType < 4 && in_.Records[in_.LastRecordType]) {
    tSOARecord& record = *in_.Records[in_.LastRecordType];
    in_.SetWhere(number + 1);
    std::memcpy(record.Image.data(), in_.Image.data(), length);
    // Nothing of an earlier record shows through past this record's end.
    record.ClearImageFrom(length);
    record.Unpack();
  }
  in_.Position = inputPosition_;
  return in_.LastRecordType;
}

void tConversionTransport::WriteRecord(tSOARecord& record, size_t diskCheckLength) {
  tSOAFile* file = out_.File.get();
  // Writing to a file that is not open is a failure, never a silent skip.
  if (!file || !file->IsOpen()) Fail(EBADF, true, file ? file->Name : std::string());
  out_.SetWhere(outputPosition_ + 1);
  record.Pack();
  // Kept for Flush, which tests the space with the length of the latest record.
  diskCheckLength_ = diskCheckLength;
  // The first record is tested at once, so a full disk shows before a whole block has been
  // gathered.
  if (!diskChecked_) {
    CheckDiskSpace(4 * static_cast<int64_t>(diskCheckLength_));
    diskChecked_ = true;
  }
  std::memcpy(out_.Image.data(), record.Image.data(), std::min(record.Image.size(), out_.Image.size()));
  out_.LastRecordType = out_.TypeIndexOf(out_.Image);
  const size_t size = file->RecordSize;
  const size_t have = std::min(size, record.Image.size());
  outBlock_.append(record.Image.data(), have);
  // Each record takes exactly RecordSize bytes: an 1800-byte image in a 2000-byte record gets 200
  // zero bytes, and a longer image is cut.
  if (size > have) outBlock_.append(size - have, '\0');
  ++outputPosition_;
  file->Position = outputPosition_;
  if (outBlock_.size() >= kBlockSize) Flush();
}

void tConversionTransport::WriteAll(const char* data, size_t n) {
  const int fd = out_.File->Handle();
  size_t done = 0;
  while (done < n) {
    const ssize_t put = ::pwrite(fd, data + done, n - done, static_cast<off_t>(outOffset_));
    if (put < 0) {
      if (errno == EINTR) continue;
      Fail(errno, true, out_.File->Name);
    }
    // Without this, a write that accepts nothing would repeat forever; it is reported as a full
    // disk.
    if (put == 0) Fail(ENOSPC, true, out_.File->Name);
    done += static_cast<size_t>(put);
    outOffset_ += put;
  }
}

void tConversionTransport::Flush() {
  // An empty block returns before the open-file test, so a repeated Flush does nothing.
  if (outBlock_.empty()) return;
  if (!out_.File || !out_.File->IsOpen()) Fail(EBADF, true, out_.File ? out_.File->Name : std::string());
  // The disk-space test of every record, made once per block.
  CheckDiskSpace(4 * static_cast<int64_t>(diskCheckLength_));
  WriteAll(outBlock_.data(), outBlock_.size());
  outBlock_.clear();
}
