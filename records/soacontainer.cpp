/*
 * Moves records between an SOA file and the in-memory record objects. A file is assigned, reset to
 * its record size and then read: each record lands in the shared image, is classified by the
 * derived container, copied to the record object of its type and decoded there. Faults in the
 * file's structure are collected along the way rather than stopping the read. Writing goes the
 * other way with an image already packed, which is kept as the last record and written at the
 * file's record size.
 */
#include "records/soacontainer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "core/messages.h"
#include "core/trace.h"
#include "platform/paths.h"

tSOAContainer::tSOAContainer(const char* fileDescription)
    : Image(kSOAImageSize, '\0'), File(std::make_unique<tSOAFile>()), fileDescription_(fileDescription) {}

tSOAContainer::~tSOAContainer() = default;

// Null entries are skipped, so this may run before the derived container has set all four record
// objects.
void tSOAContainer::SetMode(uint8_t mode) {
  Kind = mode;
  for (tSOARecord* r : Records)
    if (r) r->Mode = mode;
}

// The new object has no file assigned and FileExists is false, so ReadNextRecord answers Other
// until a file is assigned and opened.
void tSOAContainer::CreateFileObjects() {
  if (File) File->Close();
  File = std::make_unique<tSOAFile>();
  FileExists = false;
  LastRecordType = 4;
  ForgetProblems();
}

void tSOAContainer::NoteProblem(int64_t recordNumber, std::string what) {
  ReadProblems.push_back({recordNumber, std::move(what)});
}

void tSOAContainer::ForgetProblems() {
  ReadProblems.clear();
  TrailerRead = false;
  cutNoted_ = false;
}

std::string tSOAContainer::FullFileName(const std::string& bareName) {
  const std::string dir = platform::ToPosixPath(SOAOptions.DataPath);
  return dir.empty() ? bareName : platform::JoinPath(dir, bareName);
}

void tSOAContainer::FillImages(size_t length) {
  length = std::min(length, kSOAImageSize);
  for (tSOARecord* r : Records)
    if (r) std::fill(r->Image.begin(), r->Image.begin() + static_cast<std::ptrdiff_t>(length), r->FillByte());
}

void tSOAContainer::AssignExistingFile(const std::string& fullName) {
  if (!platform::FileExists(platform::FindExisting(fullName))) {
    FileExists = false;
    ReportError(true, 30, 0, fullName + fileDescription_);
    return;
  }
  FileExists = true;
  File->Assign(fullName);
}

// Opens the file with a record size of 1 to look at its start; ResetFile must follow with the real
// size before records are read.
std::string tSOAContainer::ReadFirstBytes(size_t n) {
  File->Reset(1);
  std::string bytes(n, '\0');
  bytes.resize(File->ReadAt(0, bytes.data(), n));
  return bytes;
}

void tSOAContainer::FailNotThisKind() { ReportError(true, 31, 0, FileRecName(File->Name) + fileDescription_); }

void tSOAContainer::ResetFile(size_t recordSize) {
  File->Reset(recordSize);
  ForgetProblems();
  TraceFile(File->Handle(), File->Name);
}

void tSOAContainer::NoteFileName() {
  // (The text of a place is made only when a report asks for it.)
  if (File) Where.FileName = File->Name;
  else Where.FileName.clear();
}

tSOARecordKind tSOAContainer::ReadNextRecord() {
  if (!FileExists || !File || !File->IsOpen()) {
    LastRecordType = 4;
    return tSOARecordKind::Other;
  }
  // Position counts from 0 and is taken before the read moves it, hence the + 1 wherever a record
  // is named.
  const int64_t number = File->Position;
  // A record size above the image never gets this far (FailNotThisKind).
  if (File->RecordSize > kSOAImageSize || !File->ReadRecord(Image.data())) {
    // Bytes left that do not make a whole record: a cut last record.
    const int64_t size = File->FileSize64();
    const int64_t offset = number * static_cast<int64_t>(File->RecordSize);
    // With 100-byte records and 250 bytes, the read at number 2 finds offset 200 below 250 and
    // notes record 3 as "50 of 100 bytes". At a clean end the offset equals the size and nothing
    // is noted. cutNoted_ keeps repeated reads at the end from adding the same entry.
    if (!cutNoted_ && number >= 0 && offset < size && File->RecordSize <= kSOAImageSize) {
      cutNoted_ = true;
      NoteProblem(number + 1, "cut short: " + std::to_string(size - offset) + " of " +
                                  std::to_string(File->RecordSize) + " bytes");
    }
    LastRecordType = 4;
    return tSOARecordKind::Other;
  }
  const size_t length = File->RecordSize;
  LastRecordType = TypeIndexOf(Image);
  // Tested before this record can set TrailerRead, so the first trailer is not noted but a second
  // one is. A record of unknown type behind the trailer gets only this note.
  if (TrailerRead) {
    NoteProblem(number + 1, "after the trailer");
  } else if (LastRecordType == 4) {
    NoteProblem(number + 1, "record type " + std::to_string(tSOAClass::RecordTypeOf(Image)) +
                                " is no record type of this file");
  }
  if (LastRecordType == 3) TrailerRead = true;
  // Type index 4 has no slot in Records, and the test keeps it from indexing past the array.
  if (LastRecordType < 4 && Records[LastRecordType]) {
    tSOARecord& record = *Records[LastRecordType];
    // Set before Unpack, so that reports made while decoding name this record.
    SetWhere(number + 1);
    std::memcpy(record.Image.data(), Image.data(), length);
    // Nothing of an earlier record shows through past this record's end.
    record.ClearImageFrom(length);
    record.Unpack();
  }
  Position = File->Position;
  return SOARecordKindOfIndex(LastRecordType);
}

void tSOAContainer::WriteImage(const std::string& image, size_t diskCheckLength) {
  File->CheckDiskBeforeWrite(4 * static_cast<int64_t>(diskCheckLength));
  // The record's own bytes are what is kept of it (the rest of the image is
  // never looked at past the record size).
  std::memcpy(Image.data(), image.data(), std::min({image.size(), Image.size(), File->RecordSize}));
  LastRecordType = TypeIndexOf(image);
  // An image shorter than the record is written from a copy filled with zero bytes: 400 bytes in a
  // 500-byte record gain 100. A longer image is handed over as it stands.
  if (File->RecordSize > image.size()) {
    std::string padded = image;
    padded.resize(File->RecordSize, '\0');
    File->WriteRecord(padded.data());
    return;
  }
  File->WriteRecord(image.data());
}

void tSOAContainer::FrontEndSeek(int64_t recordNumber) {
  if (!File) return;
  // Only the position moves: Image, LastRecordType and the record objects keep the earlier record
  // until the next read.
  File->SeekRecord64(recordNumber);
  Position = File->Position;
  // Whether a trailer lies before the record sought is not known here.
  ForgetProblems();
}

void tSOAContainer::CloseFile() {
  if (File && File->IsOpen()) File->Close();
}
