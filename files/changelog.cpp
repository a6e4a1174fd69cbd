// The change log of a data file: entries of head, before-image and bitmap.
#include "files/changelog.h"

#include <cstring>
#include <iostream>

#include "core/pathutil.h"
#include "core/runlog.h"
#include "platform/paths.h"

// Builds audit entries for changed records and appends them to a log file. The caller makes a head
// with ChangeLogHead and hands it to Open, which keeps it with the record length; Write then joins
// that head, the before-image and the bitmap through ChangeLogEntry and appends the result in one
// call. Write returns false without a message until an Open has succeeded.
uint16_t ChangeLogBitmapLength(uint16_t recordLength) {
  return static_cast<uint16_t>(recordLength / 8 + (recordLength % 8 != 0 ? 1 : 0));
}

std::string ChangeLogHead(const std::string& userCode, const uint8_t timeStamp8[8], const std::string& programCode,
                          uint8_t versionNumber, uint8_t versionLetter, const std::string& fileVersion,
                          uint16_t recordLength) {
  std::string head(kChangeLogHeadLength, '\0');
  for (size_t i = 0; i < 3; ++i) {
    char c = i < userCode.size() ? userCode[i] : ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    head[i] = c;
  }
  // The array parameter is only a pointer, so the caller must supply eight readable bytes.
  std::memcpy(&head[3], timeStamp8, 8);
  for (size_t i = 0; i < 8 && i < programCode.size(); ++i) head[11 + i] = programCode[i];
  head[19] = static_cast<char>(versionNumber);
  head[20] = static_cast<char>(versionLetter);
  for (size_t i = 0; i < 4; ++i) head[21 + i] = i < fileVersion.size() ? fileVersion[i] : ' ';
  const uint16_t bitmap = ChangeLogBitmapLength(recordLength);
  // Splitting by hand fixes the byte order on every host: length 1271 (0x04F7) is stored as F7 04,
  // and its bitmap length, 158 + 1 = 159, as 9F 00.
  head[25] = static_cast<char>(recordLength & 0xFF);
  head[26] = static_cast<char>(recordLength >> 8);
  head[27] = static_cast<char>(bitmap & 0xFF);
  head[28] = static_cast<char>(bitmap >> 8);
  return head;
}

std::string ChangeLogBitmap(const std::string& before, const std::string& written, uint16_t recordLength) {
  std::string bitmap(ChangeLogBitmapLength(recordLength), '\0');
  for (size_t i = 0; i < recordLength; ++i) {
    // A missing byte counts as zero, so an empty before-image marks just the non-zero bytes of an
    // added record.
    const char a = i < before.size() ? before[i] : '\0';
    const char b = i < written.size() ? written[i] : '\0';
    // A difference in byte 10 sets bit 2 of bitmap byte 1.
    if (a != b) bitmap[i / 8] = static_cast<char>(static_cast<uint8_t>(bitmap[i / 8]) | (1u << (i % 8)));
  }
  return bitmap;
}

std::string ChangeLogEntry(const std::string& head, const std::string& before, const std::string& written,
                           uint16_t recordLength) {
  std::string entry = head;
  std::string image = before.substr(0, recordLength);
  // Short images are zero-filled so that the bitmap starts at a fixed place; with a 50-byte head
  // and 1271-byte records each entry takes 50 + 1271 + 159 = 1480 bytes.
  image.resize(recordLength, '\0');
  entry += image;
  entry += ChangeLogBitmap(before, written, recordLength);
  return entry;
}

tChangeLog::~tChangeLog() { Close(); }

tChangeLog& tChangeLog::operator=(const tChangeLog& other) {
  // Without this test, assigning a log to itself would close it and lose its name.
  if (this != &other) {
    Close();
    head_ = other.head_;
    recordLength_ = other.recordLength_;
    name_.clear();
  }
  return *this;
}

void tChangeLog::Report(const std::string& text) {
  if (Log.Opened) {
    Log.WriteMessage(text);
  } else {
    std::cerr << text << '\n';
  }
}

bool tChangeLog::Open(const std::string& folder, const std::string& logName, const std::string& head,
                      uint16_t recordLength) {
  Close();
  head_ = head;
  recordLength_ = recordLength;
  writeFailureReported_ = false;
  std::string dir = platform::FindExisting(folder);
  if (!platform::DirectoryExists(dir)) {
    MakeDirectory(dir);
    // Looked up again because the first lookup ran before the folder was made.
    dir = platform::FindExisting(folder);
  }
  // Set before the checks, so FileName() names the intended log even when Open fails.
  name_ = platform::JoinPath(dir, logName);
  if (!platform::DirectoryExists(dir)) {
    Report("Change log not kept: the folder " + folder + " cannot be made");
    return false;
  }
  name_ = platform::FindExisting(name_);
  const platform::tIoResult opened = file_.Open(name_, platform::tOpenMode::AppendCreate);
  if (!opened.Ok()) {
    Report("Change log not kept: " + name_ + " cannot be opened (" + std::strerror(opened.Error) + ")");
    return false;
  }
  return true;
}

bool tChangeLog::Write(const std::string& before, const std::string& written) {
  if (!file_.IsOpen()) return false;
  const std::string entry = ChangeLogEntry(head_, before, written, recordLength_);
  const platform::tIoResult wrote = file_.Append(entry.data(), entry.size());
  const bool ok = wrote.Ok();
  if (!ok && !writeFailureReported_) {
    writeFailureReported_ = true;
    Report("Change log entry not written: " + name_ + " (" + std::strerror(wrote.Error) + ")");
  }
  return ok;
}

void tChangeLog::Close() {
  // Head and name stay, so FileName() still answers after closing.
  file_.Close();
}

void tChangeLog::Clear() {
  Close();
  head_.clear();
  name_.clear();
  recordLength_ = 0;
}
