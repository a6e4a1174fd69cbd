/*
 * Reads and writes a transaction file as records of one length, using one object for each of the
 * four record types. Opening for reading works out encoding, version and record length from the
 * first bytes, lays out the records and insists that the first one is a T1. Creating takes the
 * encoding from the file name and the version from the options, then makes the longest layout the
 * record length. That length lives in T1's Data and governs the reads and writes of the other
 * types too. Each T3 written also feeds the T9 totals, so the trailer has to be written last.
 */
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
    : tSOAContainer(kFileDescription),
      T1(std::make_unique<tSOAT1Class>("T1", this)),
      T2(std::make_unique<tSOAT2Class>("T2", this)),
      T3(std::make_unique<tSOAT3Class>("T3", this)),
      T9(std::make_unique<tSOAT9Class>("T9", this)) {
  // This order matches the indexes RecordTypeOf returns: 0 for T1 up to 3 for T9.
  Records = {T1.get(), T2.get(), T3.get(), T9.get()};
  for (tSOARecord* r : Records) r->Where = &Where;
}

tN7SOATXClass::~tN7SOATXClass() = default;

// SetMode must come first, since the layouts depend on the encoding. The mode and version kept at
// the end let CreateTXFile see whether the layouts still fit.
void tN7SOATXClass::LayOutRecords(uint16_t version) {
  T1->SetLayout(version);
  T2->SetLayout(version);
  // T3 takes its policy width from T2, so T2 has to be laid out before it.
  T3->LayoutPolicyWidth = T2->LayoutPolicyWidth;
  T3->SetLayout(version);
  T9->SetLayout(version);
  layoutMode_ = Kind;
  layoutVersion_ = version;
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
  // A given name loses its directory, and an empty one is built from the template.
  const std::string name = fileName.empty() ? NameFromTemplate(templateFlag, date) : BareFileName(fileName);
  const std::string fullName = FullFileName(name);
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
  // Only the first creation presets the record data. Later ones keep it and redo the layouts if
  // encoding or version has changed.
  if (!Initialised) {
    PresetRecords();
  } else if (layoutMode_ != Kind || layoutVersion_ != T1->Data.FormatVersion) {
    // A container made for another encoding or version gets the layouts of this one.
    LayOutRecords(T1->Data.FormatVersion);
    T1->Data.RecordLength = std::max({T1->LayoutLength, T2->LayoutLength, T3->LayoutLength, T9->LayoutLength});
  }
  // WriteRecord writes RecordLength() bytes of an image, so the images are sized once that length
  // is settled.
  FillImages(RecordLength());
  File->Assign(fullName);
  File->Rewrite(RecordLength());
  FileExists = false;
}

void tN7SOATXClass::PresetRecords() {
  // T1
  std::fill(T1->Image.begin(), T1->Image.end(), '\0');
  // Unlike the other three records, T1 does not have its Data reset here, because CreateTXFile has
  // already put the format version in it.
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
  AssignExistingFile(fullName);
  if (!FileExists) return;
  ReadFileDefinition();
  ResetFile();
  ReadNextRecord();
  // If decoding T1 left a record length other than the one the file was opened with, the file is
  // reopened with T1's length and the first record read again.
  if (File->RecordSize != RecordLength()) {
    File->Reset(RecordLength());
    ReadNextRecord();
  }
  if (LastRecordType != 0) FailNotThisKind();
}

void tN7SOATXClass::ReadFileDefinition() {
  // A file decodes as it would in a process that has read and written
  // nothing before: the values its layouts do not carry, and the insured a
  // version-0 coverage takes its key numbers from, start as new.
  T1->Data = tSOAT1Fields{};
  T2->Data = tSOAT2Fields{};
  T3->Data = tSOAT3Fields{};
  T9->Data = tSOAT9Fields{};
  SOATXLastInsured = tSOATXLastInsured{};
  std::string head = ReadFirstBytes(5);
  // A file shorter than five bytes is padded with zeros, so the indexing below stays in range.
  head.resize(5, '\0');
  auto byte = [&](size_t i) { return static_cast<uint8_t>(head[i]); };
  // Both numbers are stored low byte first: bytes 1 to 4 holding 01 00 2C 01 give version 1 and
  // length 300.
  const uint16_t v = static_cast<uint16_t>(byte(1) | (byte(2) << 8));
  const uint16_t n = static_cast<uint16_t>(byte(3) | (byte(4) << 8));
  const int32_t d = static_cast<int32_t>(static_cast<uint32_t>(byte(1)) | (static_cast<uint32_t>(byte(2)) << 8) |
                                         (static_cast<uint32_t>(byte(3)) << 16) |
                                         (static_cast<uint32_t>(byte(4)) << 24));
  uint16_t version = v;
  size_t length = n;
  // A run date of 20240115 in these four bytes would otherwise pass for version 55027 and length
  // 308.
  if ((d > 19800000 && d < 21000000) || n == 0) {
    version = 0;
    length = 150;
  }
  uint8_t mode = kSOABinaryTransaction;
  if (UpperExtension(File->Name) != ".VTX") {
    mode = kSOATextTransaction;
    const int64_t size = File->FileSize64();
    const size_t want = size < 0 ? 1000 : static_cast<size_t>(std::min<int64_t>(1000, size));
    const std::string first = ReadFirstBytes(want);
    length = TextRecordLength(first);
    version = first.size() >= 141 && first[140] >= '0' && first[140] <= '9' ? static_cast<uint16_t>(first[140] - '0')
                                                                             : 0;
    // Without a version digit, the second record decides: blanks at offsets 15 and 16 past the
    // record length mean version 1. With a length of 500 this needs at least 517 bytes.
    if (version == 0 && length + 16 < first.size() && first[length + 15] == ' ' && first[length + 16] == ' ')
      version = 1;
  } else if (length > kSOAImageSize) {
    // A record length the record image cannot hold: not a file of this kind.
    FailNotThisKind();
    return;
  }
  SetMode(mode);
  T1->Data.FormatVersion = version;
  LayOutRecords(version);
  // The length found in the file is used here, not the longest layout as for a created file.
  T1->Data.RecordLength = static_cast<uint16_t>(length);
}

// "T3" gives type 3 and so index 2, while "T" without a digit gives type 0. In a binary record the
// mask drops the high four bits, so 0x39 counts as 9.
uint8_t tN7SOATXClass::RecordTypeOf(const std::string& image) {
  uint8_t type;
  if (!image.empty() && image[0] == 'T') {
    const char c = image.size() > 1 ? image[1] : '\0';
    type = c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
  } else {
    type = image.empty() ? 0 : static_cast<uint8_t>(image[0] & 0x0F);
  }
  return SOAIndexOf(SOARecordKindOfType(type));
}

void tN7SOATXClass::WriteRecord(const std::string& image) {
  WriteImage(image, RecordLength());
  ++T9->RecordsSinceLastT3;
  ++RecordCounter;
}

void tN7SOATXClass::WriteT1() {
  // Set before Pack, so that Where already refers to the record being packed.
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
  // Comes after WriteRecord, which has by then added this T3 to RecordsSinceLastT3.
  T9->AddPolicyToGrandTotals(T3->PackData());
}

void tN7SOATXClass::WriteT9() {
  SetWhere(File->Position + 1);
  T9->Pack();
  WriteRecord(T9->Image);
  // Only the count restarts here; the amount totals keep their values.
  T9->Data.RecordCount = 1;
}

// SOATXSource must already hold the reinsurer code and statement date when a file is opened
// without a name.
std::string tN7SOATXClass::NameFromTemplate(uint8_t templateFlag, int32_t date) {
  return SOANameFromTemplate(templateFlag, date, "TX", SOATXSource.ReinsurerCode, SOATXSource.StatementDate);
}

bool tN7SOATXClass::FrontEndOpen(bool create, const std::string& fileName) {
  return OpenTXFiles(create, !create, 0, fileName);
}
