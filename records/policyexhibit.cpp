/*
 * Opens a company's history file, making a bare header when it is missing, and fetches single
 * records by number, mainly the last one for its run date. OpenFile must succeed before
 * ReadRecord, since it opens the shared file object and sets RecordCount. ReadRecord reports
 * through EndOfFile whether the buffer was filled. The date routines run the whole open, read and
 * close sequence themselves on one object, so each call drops a file left open there.
 */
#include "records/policyexhibit.h"

#include <cstdio>
#include <cstring>

#include "core/dates.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

tPolicyExhibitClass PolicyExhibit;

namespace {

// Every new file this unit makes is written here, through the output file
// layer: it appears whole under its name or not at all.
platform::tIoResult WriteNewOutputFile(const std::string& path, const std::string& bytes) {
  platform::tOutputFile out;
  platform::tIoResult r = out.Begin(path);
  if (r.Ok()) r = out.Append(bytes.data(), bytes.size());
  if (r.Ok()) r = out.Commit();
  return r;
}

uint16_t GetU16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

bool NoCompany() { return CompanyCode == "." || CompanyCode == "N/A" || CompanyCode.empty(); }

[[noreturn]] void StopOnDamage(platform::MsgType type, unsigned button, const std::string& text) {
  platform::ui().MessageBox(type, button, "", text);
  platform::Halt(platform::kExitFatal);
}

}  // namespace

// Builds the number from byte 15 down to byte 12, so 03 D7 34 01 gives 20240131. An image under 16
// bytes gives 0, which PriorRunDate treats as damage.
int32_t PERecordDate(const std::string& record) {
  if (record.size() < 16) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(record[12 + i]);
  return static_cast<int32_t>(v);
}

std::string tPolicyExhibitClass::PathOf(const std::string& name) {
  // Company "N/A" (no company) keeps its file in the data root itself.
  if (NoCompany()) return platform::FindExisting(CurrDir + name);
  return platform::FindExisting(CurrDir + CompanyCode + "/" + name);
}

bool tPolicyExhibitClass::OpenFile(const std::string& name) {
  ShowProcedureName("PE OpenFile");
  CloseFile();
  const std::string path = PathOf(name);
  if (!platform::FileExists(path)) {
    // The NUL fill leaves the record count at bytes 23 and 24 zero, so the new file opens as
    // empty.
    std::string header(kPEHeaderLength, '\0');
    std::string code = ProgramInfo.ProgramCode;
    // Each text is padded or cut to its exact width, because replace with a shorter text would
    // shrink the header and shift the fields behind it.
    code.resize(8, ' ');
    std::string version = ProgramInfo.Version;
    version.resize(4, ' ');
    std::string user = UserCode;
    user.resize(3, ' ');
    header.replace(0, 8, code);
    header.replace(8, 4, version);
    header.replace(12, 3, user);
    MakeTimeStamp(header.data() + 15);
    if (const platform::tIoResult r = WriteNewOutputFile(path, header); !r.Ok()) {
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                                ProgramInfo.ProgramCode + ":ERROR cannot create [" + path + "]: " + r.Text());
      return false;
    }
    CurrentRecord = 0;
  }
  int32_t attributes = 0;
  if (OpenUntypedFile(file_, attributes, path, false) != tOpenOutcome::Opened) return false;
  const int64_t size = file_.Size();
  Header.assign(kPEHeaderLength, '\0');
  RecordCount = 0;
  if (size >= kPEHeaderLength && file_.Seek(0) &&
      file_.Read(Header.data(), kPEHeaderLength) == static_cast<size_t>(kPEHeaderLength))
    RecordCount = GetU16(Header, 23);
  // Only a file too short for its count is reported; extra bytes are accepted. With a count of 5
  // and 1373 bytes, 2105 are needed, so the count drops to (1373 - 25) / 416 = 3 whole records.
  if (size < kPEHeaderLength + int64_t{RecordCount} * kPERecordLength) {
    ReportError(false, 31, 0, "Policy Exhibit~" + name);
    RecordCount = size < kPEHeaderLength ? 0 : static_cast<uint16_t>((size - kPEHeaderLength) / kPERecordLength);
  }
  EndOfFile = RecordCount == 0;
  return true;
}

void tPolicyExhibitClass::ReadRecord(uint16_t n, std::string& buffer) {
  const int64_t position = kPEHeaderLength + (int64_t{n} - 1) * kPERecordLength;
  // Only n = 0 gets here, with position 25 - 416 = -391; record 1 starts at 25.
  if (position < 0) StopOnDamage(platform::MsgType::Confirmation, platform::btnOK, "PE File is invalid, please check it!");
  const int64_t size = file_.Size();
  // The test is against the file's size, not RecordCount, so a record beyond the count is still
  // read if its bytes are there.
  EndOfFile = position >= size;
  CurrentRecord = n;
  if (EndOfFile) return;
  std::string record(kPERecordLength, '\0');
  // A record cut by the end of the file is not taken.
  if (!file_.Seek(position) || file_.Read(record.data(), record.size()) != record.size()) {
    EndOfFile = 1;
    return;
  }
  // The caller's buffer is replaced only after a full read, so after a failure it still holds the
  // earlier record; check EndOfFile before using it.
  buffer = record;
  RecordFlag = static_cast<uint8_t>(buffer[412]) & 1;
}

void tPolicyExhibitClass::CloseFile() { file_.Close(); }

int32_t tPolicyExhibitClass::LastRecordDate() {
  // OpenFile creates a missing file, so asking for this date can leave a new empty "PE" behind.
  // The answer is also 0 when the open fails.
  if (!OpenFile("PE")) return 0;
  int32_t date = 0;
  if (RecordCount != 0) {
    ReadRecord(RecordCount, ReadBuffer);
    if (!EndOfFile) date = PERecordDate(ReadBuffer);
  }
  CloseFile();
  return date;
}

void PriorRunDate(int32_t& date) {
  date = kDateNotSet;
  // Tested before OpenFile, which would otherwise create the file just to look up a date.
  if (!platform::FileExists(tPolicyExhibitClass::PathOf("PE"))) return;
  tPolicyExhibitClass& pe = PolicyExhibit;
  if (!pe.OpenFile("PE")) return;
  if (pe.RecordCount != 0) {
    pe.ReadRecord(pe.RecordCount, pe.ReadBuffer);
    const int32_t last = PERecordDate(pe.ReadBuffer);
    if (last == 0) {
      pe.CloseFile();
      StopOnDamage(platform::MsgType::Error, platform::btnCancel, "PE File is damaged");
    }
    // A date at or below kDateNotSet, negative ones included, leaves the default standing.
    if (last > date) date = last;
  }
  pe.CloseFile();
}
