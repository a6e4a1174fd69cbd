#include "records/soatx.h"

#include <algorithm>
#include <cstring>

#include "core/messages.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "platform/paths.h"

tN7SOATXClass SOATX;
std::unique_ptr<tN7SOATXClass> SOATXOut;

namespace {
const char* const kFileDescription = "~VTX Electronic File";
}

tN7SOATXClass::tN7SOATXClass()
    : Image(kSOAImageSize, '\0'),
      T1(std::make_unique<tSOAT1Class>("T1", this)),
      T2(std::make_unique<tSOAT2Class>("T2", this)),
      T3(std::make_unique<tSOAT3Class>("T3", this)),
      T9(std::make_unique<tSOAT9Class>("T9", this)),
      File(std::make_unique<tSOATXFileClass>()) {
  for (tSOARecord* r : {static_cast<tSOARecord*>(T1.get()), static_cast<tSOARecord*>(T2.get()),
                        static_cast<tSOARecord*>(T3.get()), static_cast<tSOARecord*>(T9.get())})
    r->Where = &Where;
}

tN7SOATXClass::~tN7SOATXClass() = default;

void tN7SOATXClass::SetMode(uint8_t mode) {
  Kind = mode;
  T1->Mode = T2->Mode = T3->Mode = T9->Mode = mode;
}

void tN7SOATXClass::LayOutRecords(uint16_t version) {
  T1->SetLayout(version);
  T2->SetLayout(version);
  T3->LayoutPolicyWidth = T2->LayoutPolicyWidth;
  T3->SetLayout(version);
  T9->SetLayout(version);
  layoutMode_ = Kind;
  layoutVersion_ = version;
}

void tN7SOATXClass::SetWhere(int64_t recordNumber) {
  Where = BareFileName(File ? File->Name : std::string()) + " record " + std::to_string(recordNumber);
}

void tN7SOATXClass::CreateFileObjects() {
  if (File) File->Close();
  File = std::make_unique<tSOATXFileClass>();
  FileExists = false;
  LastRecordType = 4;
}

bool tN7SOATXClass::OpenTXFiles(bool create, bool readOnly, int32_t date, const std::string& fileName) {
  ShowProcedureName("TX OpenTXFiles");
  CreateFileObjects();
  OpenTXFile(create, 1, date, fileName, readOnly);
  if (!create) ReadNextRecord();
  return true;
}

bool tN7SOATXClass::OpenTXFile(bool create, uint8_t templateFlag, int32_t date, const std::string& fileName,
                               bool readOnly) {
  ShowProcedureName("TX OpenTXFile");
  const std::string name = fileName.empty() ? NameFromTemplate(templateFlag, date) : BareFileName(fileName);
  const std::string dir = platform::ToPosixPath(SOAOptions.DataPath);
  const std::string fullName = dir.empty() ? name : platform::JoinPath(dir, name);
  if (create) {
    CreateTXFile(fullName);
  } else {
    OpenTXFileForRead(fullName, readOnly);
  }
  SOAOptions.CurrentSOAFileName = name;
  CF.Used.Text[kCFUsedTransactionTemplate] = name;
  FileOpened = FilesOpened = true;
  return true;
}

void tN7SOATXClass::CreateTXFile(const std::string& fullName) {
  T1->Data.FormatVersion = SOAOptions.TransactionFileVersion;
  SetMode(UpperExtension(fullName) == ".SOA" ? kSOATextTransaction : kSOABinaryTransaction);
  if (!Initialised) {
    PresetRecords();
  } else if (layoutMode_ != Kind || layoutVersion_ != T1->Data.FormatVersion) {
    // A container made for another encoding or version gets the layouts of this one.
    LayOutRecords(T1->Data.FormatVersion);
    T1->Data.RecordLength = std::max({T1->LayoutLength, T2->LayoutLength, T3->LayoutLength, T9->LayoutLength});
  }
  const size_t length = std::min<size_t>(RecordLength(), kSOAImageSize);
  for (tSOARecord* r : {static_cast<tSOARecord*>(T1.get()), static_cast<tSOARecord*>(T2.get()),
                        static_cast<tSOARecord*>(T3.get()), static_cast<tSOARecord*>(T9.get())})
    std::fill(r->Image.begin(), r->Image.begin() + static_cast<std::ptrdiff_t>(length), r->FillByte());
  File->Assign(fullName);
  File->Rewrite(RecordLength());
  FileExists = false;
}

void tN7SOATXClass::PresetRecords() {
  // T1
  std::fill(T1->Image.begin(), T1->Image.end(), '\0');
  T1->ProcessData();
  T1->SetLayout(T1->Data.FormatVersion);
  const uint16_t version = T1->Data.FormatVersion;
  // T2
  std::fill(T2->Image.begin(), T2->Image.end(), '\0');
  T2->Data = tSOAT2Fields{};
  T2->Data.RecordType = 2;
  T2->Data.JointIndicator = false;
  T2->Data.CanadianIndicator = 'N';
  T2->Data.SocialSecurityNumber = "000000000";
  T2->Data.ProductionBonusEligibility = 'N';
  T2->Data.MedicalNonMed = 'M';
  T2->Data.IssueType = "FU";
  T2->SetLayout(version);
  // T3: texts and characters blank, numbers 0.
  std::fill(T3->Image.begin(), T3->Image.end(), '\0');
  T3->Data = tSOAT3Fields{};
  T3->Data.RecordType = 3;
  T3->LayoutPolicyWidth = T2->LayoutPolicyWidth;
  T3->SetLayout(version);
  // T9
  std::fill(T9->Image.begin(), T9->Image.end(), '\0');
  T9->Data = tSOAT9Fields{};
  T9->RecordsSinceLastT3 = 0;
  T9->Data.RecordType = 9;
  T9->SetLayout(version);
  layoutMode_ = Kind;
  layoutVersion_ = version;
  RecordCounter = 0;
  T1->Data.RecordLength = std::max({T1->LayoutLength, T2->LayoutLength, T3->LayoutLength, T9->LayoutLength});
  Initialised = true;
}

void tN7SOATXClass::OpenTXFileForRead(const std::string& fullName, bool readOnly) {
  File->ReadOnly = readOnly;
  if (!platform::FileExists(platform::FindExisting(fullName))) {
    ReportError(true, 30, 0, fullName + kFileDescription);
    return;
  }
  FileExists = true;
  File->Assign(fullName);
  ReadFileDefinition();
  ResetFile();
  ReadNextRecord();
  if (File->RecordSize != RecordLength()) {
    File->Reset(RecordLength());
    ReadNextRecord();
  }
  if (LastRecordType != 0) ReportError(true, 31, 0, FileRecName(File->Name) + kFileDescription);
}

void tN7SOATXClass::ReadFileDefinition() {
  File->Reset(1);
  std::string head(5, '\0');
  File->ReadAt(0, head.data(), 5);
  auto byte = [&](size_t i) { return static_cast<uint8_t>(head[i]); };
  const uint16_t v = static_cast<uint16_t>(byte(1) | (byte(2) << 8));
  const uint16_t n = static_cast<uint16_t>(byte(3) | (byte(4) << 8));
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(byte(1)) | (static_cast<uint32_t>(byte(2)) << 8) |
                                         (static_cast<uint32_t>(byte(3)) << 16) |
                                         (static_cast<uint32_t>(byte(4)) << 24));
  uint16_t version = v;
  size_t length = n;
  if ((d > 19800000 && d < 21000000) || n == 0) {
    version = 0;
    length = 150;
  }
  uint8_t mode = kSOABinaryTransaction;
  if (UpperExtension(File->Name) != ".VTX") {
    mode = kSOATextTransaction;
    const int64_t size = File->FileSize64();
    const size_t want = size < 0 ? 1000 : static_cast<size_t>(std::min<int64_t>(1000, size));
    std::string first(want, '\0');
    first.resize(File->ReadAt(0, first.data(), want));
    length = TextRecordLength(first);
    version = first.size() >= 141 && first[140] >= '0' && first[140] <= '9' ? static_cast<uint16_t>(first[140] - '0')
                                                                             : 0;
    if (version == 0 && length + 16 < first.size() && first[length + 15] == ' ' && first[length + 16] == ' ')
      version = 1;
  } else if (length > kSOAImageSize) {
    // A record length the record image cannot hold: not a file of this kind.
    ReportError(true, 31, 0, FileRecName(File->Name) + kFileDescription);
    return;
  }
  SetMode(mode);
  T1->Data.FormatVersion = version;
  LayOutRecords(version);
  T1->Data.RecordLength = static_cast<uint16_t>(length);
}

void tN7SOATXClass::ResetFile() {
  File->Reset(RecordLength());
  TraceFile(File->Handle(), File->Name);
}

uint8_t tN7SOATXClass::RecordTypeOf(const std::string& image) {
  uint8_t type;
  if (!image.empty() && image[0] == 'T') {
    const char c = image.size() > 1 ? image[1] : '\0';
    type = c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
  } else {
    type = image.empty() ? 0 : static_cast<uint8_t>(image[0] & 0x0F);
  }
  switch (type) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
      return 2;
    case 9:
      return 3;
    default:
      return 4;
  }
}

uint8_t tN7SOATXClass::ReadNextRecord() {
  if (!FileExists || !File || !File->IsOpen()) {
    LastRecordType = 4;
    return 4;
  }
  const size_t length = std::min<size_t>(File->RecordSize, kSOAImageSize);
  const int64_t number = File->Position;
  if (File->RecordSize > kSOAImageSize || !File->ReadRecord(Image.data())) {
    LastRecordType = 4;
    return LastRecordType;
  }
  LastRecordType = RecordTypeOf(Image);
  tSOARecord* record = nullptr;
  switch (LastRecordType) {
    case 0:
      record = T1.get();
      break;
    case 1:
      record = T2.get();
      break;
    case 2:
      record = T3.get();
      break;
    case 3:
      record = T9.get();
      break;
    default:
      break;
  }
  if (record) {
    SetWhere(number + 1);
    std::memcpy(record->Image.data(), Image.data(), length);
    // Nothing of an earlier record shows through past the record's end.
    record->ClearImageFrom(length);
    record->Unpack();
  }
  Position = File->Position;
  return LastRecordType;
}

void tN7SOATXClass::WriteRecord(const std::string& image) {
  CheckDiskSpace(4 * static_cast<int64_t>(RecordLength()));
  std::memcpy(Image.data(), image.data(), std::min(image.size(), Image.size()));
  LastRecordType = RecordTypeOf(Image);
  File->WriteRecord(image.data());
  ++T9->RecordsSinceLastT3;
  ++RecordCounter;
}

void tN7SOATXClass::WriteT1() {
  SetWhere(File->Position + 1);
  T1->Pack();
  WriteRecord(T1->Image);
}

void tN7SOATXClass::WriteT2() {
  SetWhere(File->Position + 1);
  T2->Pack();
  WriteRecord(T2->Image);
}

void tN7SOATXClass::WriteT3() {
  SetWhere(File->Position + 1);
  T3->Pack();
  WriteRecord(T3->Image);
  T9->AddPolicyToGrandTotals(T3->Data);
}

void tN7SOATXClass::WriteT9() {
  SetWhere(File->Position + 1);
  T9->Pack();
  WriteRecord(T9->Image);
  T9->Data.RecordCount = 1;
}

std::string tN7SOATXClass::NameFromTemplate(uint8_t templateFlag, int32_t date) {
  return SOANameFromTemplate(templateFlag, date, "TX", SOATXSource.ReinsurerCode, SOATXSource.StatementDate);
}

void tN7SOATXClass::CloseFile() {
  if (File && File->IsOpen()) File->Close();
}

bool tN7SOATXClass::FrontEndOpen(bool create, const std::string& fileName) {
  return OpenTXFiles(create, !create, 0, fileName);
}

void tN7SOATXClass::FrontEndSeek(int64_t recordNumber) {
  if (!File) return;
  File->SeekRecord64(recordNumber);
  Position = File->Position;
}
