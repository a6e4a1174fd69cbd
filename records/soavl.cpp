/*
 * Creates, opens and writes the valuation SOA file, whose four record types share one container
 * and come in a binary or a text encoding and in several versions. Reading derives mode, version
 * and record length from the file's extension and first bytes; creating takes the mode from the
 * extension. Both then set the mode, lay out the records and only after that open the file,
 * because the offsets and the record length depend on mode and version. To write, a caller fills a
 * record's Data and calls its write method, which packs Data into the image and writes that.
 */
#include "records/soavl.h"

#include <algorithm>
#include <cstring>

#include "core/globals.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "platform/paths.h"

tN7SOAVLClass SOAVL;
std::unique_ptr<tN7SOAVLClass> SOAVLOut;

namespace {
// Must stay below SOAVL: objects in one source file are initialised in order of definition, so the
// codec is registered with a container already constructed.
const bool g_registered = (RegisterValuationCodec(&SOAVL), true);

// Tests for a date held as a yyyymmdd number, both bounds excluded: 20051231 passes, 0 does not.
bool InDateRange(int32_t d) { return d > 19800000 && d < 21000000; }
}  // namespace

tN7SOAVLClass::tN7SOAVLClass()
    : tSOAContainer("~Valuation SOA File"),
      V1(std::make_unique<tSOAV1Class>("V1", this)),
      V2(std::make_unique<tSOAV2Class>("V2", this)),
      V3(std::make_unique<tSOAV3Class>("V3", this)),
      V9(std::make_unique<tSOAV9Class>("V9", this)) {
  (void)g_registered;
  // Records only borrows these pointers; the unique_ptr members own the objects. Each record also
  // points at the container's Where, so one SetWhere call reaches all four.
  Records = {V1.get(), V2.get(), V3.get(), V9.get()};
  for (tSOARecord* r : Records) r->Where = &Where;
  Kind = kSOABinaryValuation;
}

tN7SOAVLClass::~tN7SOAVLClass() = default;

// SetMode has to come first, as in both callers. V1 gets the version through its Data, so that is
// stored before its SetLayout; mode and version are remembered so that CreateVLFile can skip a
// needless layout.
void tN7SOAVLClass::LayOutRecords(uint16_t version) {
  V1->Data.FormatVersion = version;
  V1->SetLayout();
  V2->SetLayout(version);
  V3->SetLayout(version);
  V9->SetLayout(version);
  layoutMode_ = Kind;
  layoutVersion_ = version;
}

uint16_t tN7SOAVLClass::NewFileVersion() {
  const uint16_t v = SOAOptions.ValuationFileVersion;
  // Options 0 and 1 become versions 1 and 2; 2 and above stay as they are, so 1 and 2 both give
  // version 2.
  return v < 2 ? static_cast<uint16_t>(v + 1) : v;
}

bool tN7SOAVLClass::OpenVLFiles(bool create, bool readOnly, int32_t date, const std::string& fileName) {
  ShowProcedureName("VL OpenVLFiles");
  CreateFileObjects();
  OpenVLFile(create, 1, readOnly, fileName, date);
  // Opening has already read the header, so this moves on to the record after it.
  if (!create) ReadNextRecord();
  return true;
}

bool tN7SOAVLClass::OpenVLFile(bool create, uint8_t templateFlag, bool /*readOnly*/, const std::string& fileName,
                               int32_t date) {
  ShowProcedureName("VL OpenVLFile");
  const std::string name = fileName.empty() ? NameFromTemplate(templateFlag, date) : BareFileName(fileName);
  const std::string fullName = FullFileName(name);
  if (create) {
    CreateVLFile(fullName);
  } else {
    OpenVLFileForRead(fullName, true);
  }
  SOAOptions.CurrentSOAFileName = name;
  CF.Used.Text[kCFUsedTransactionTemplate] = name;
  return true;
}

void tN7SOAVLClass::CreateVLFile(const std::string& fullName) {
  const uint8_t mode = UpperExtension(fullName) == ".SOA" ? kSOATextValuation : kSOABinaryValuation;
  if (mode == kSOATextValuation) V1->Data.FormatVersion = NewFileVersion();
  SetMode(mode);
  // The first creation presets the records; later ones keep their Data and renew only the layouts.
  if (!Initialised) {
    PresetRecords();
  } else if (layoutMode_ != Kind || layoutVersion_ != V1->Data.FormatVersion) {
    // A container laid out for another encoding or version gets the layouts of this one.
    LayOutRecords(V1->Data.FormatVersion);
    // The longest layout sets the length, so that any of the four records fits.
    V1->Data.FileRecordLength = std::max({V1->LayoutLength, V2->LayoutLength, V3->LayoutLength, V9->LayoutLength});
  }
  const size_t length = static_cast<size_t>(std::clamp<int32_t>(RecordLength(), 1, kSOAImageSize));
  FillImages(length);
  File->Assign(fullName);
  File->Rewrite(length);
  FileExists = false;
}

void tN7SOAVLClass::PresetRecords() {
  // V1: a new header and the version of a new file.
  std::fill(V1->Image.begin(), V1->Image.end(), '\0');
  V1->ProcessData();
  const uint16_t version = V1->Data.FormatVersion;
  V1->SetLayout();
  // V2
  std::fill(V2->Image.begin(), V2->Image.end(), '\0');
  // Reset before SetLayout, which puts defaults into Data that a later reset would wipe.
  V2->Data = tSOAV2Fields{};
  V2->Data.RecordType = 0x82;
  V2->Data.ReinsuranceMethod = 'C';
  V2->Data.ReinsuranceStatus = 1;
  V2->SetLayout(version);  // joint and Canadian indicators "N"
  // V3: characters blank, texts empty, numbers 0.
  std::fill(V3->Image.begin(), V3->Image.end(), '\0');
  V3->Data = tSOAV3Fields{};
  V3->Data.RecordType = 0x83;
  V3->SetLayout(version);
  V3->SetBasisTexts();
  // V9
  std::fill(V9->Image.begin(), V9->Image.end(), '\0');
  V9->Data = tSOAV9Fields{};
  V9->Data.RecordType = 0x89;
  V9->SetLayout(version);
  layoutMode_ = Kind;
  layoutVersion_ = version;
  V1->Data.FileRecordLength = std::max({V1->LayoutLength, V2->LayoutLength, V3->LayoutLength, V9->LayoutLength});
  Initialised = true;
}

void tN7SOAVLClass::OpenVLFileForRead(const std::string& fullName, bool readOnly) {
  File->ReadOnly = readOnly;
  AssignExistingFile(fullName);
  if (!FileExists) return;
  // The definition must come before ResetFile, which opens the file with the record length found
  // here.
  ReadFileDefinition();
  ResetFile();
  // Nothing of a file read before can make a record of this one look like a header.
  std::fill(Image.begin(), Image.end(), '\0');
  ReadNextRecord();
  if (LastRecordType != 0) FailNotThisKind();
}

void tN7SOAVLClass::ReadFileDefinition() {
  // A file decodes as it would in a process that has read and written
  // nothing before (see the transaction file).
  V1->Data = tSOAV1Fields{};
  V2->Data = tSOAV2Fields{};
  V3->Data = tSOAV3Fields{};
  V9->Data = tSOAV9Fields{};
  SOAVLLastInsuredKeySuffix = {};
  std::string head = ReadFirstBytes(6);
  // A shorter file is padded with zeros, so the reads up to byte 5 stay in bounds.
  head.resize(6, '\0');
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(head[i])); };
  auto int32At = [&](size_t i) {
    return static_cast<int32_t>(byte(i) | (byte(i + 1) << 8) | (byte(i + 2) << 16) | (byte(i + 3) << 24));
  };
  const uint16_t v = static_cast<uint16_t>(byte(1) | (byte(2) << 8));
  const uint16_t n = static_cast<uint16_t>(byte(3) | (byte(4) << 8));
  const int32_t d1 = int32At(1), d2 = int32At(2);
  uint16_t version = v;
  size_t length = n;
  if (InDateRange(d1)) {
    // A date stands where later versions keep version and length. 20051231 is stored as 1F F5 31
    // 01, which would otherwise pass for version 62751 and length 305.
    version = 0;
    length = 101;
  } else if (d2 == 0 && (d1 == 'S' || d1 == 'T')) {
    // A letter followed by four zero bytes: the date tested for in the next branch is 0 here, so
    // the range test would miss it.
    version = 0;
    length = 100;
  } else if (InDateRange(d2)) {
    version = 0;
    length = 100;
  }
  uint8_t mode = kSOABinaryValuation;
  if (UpperExtension(File->Name) != ".VTX") {
    mode = kSOATextValuation;
    const int64_t size = File->FileSize64();
    const std::string first = ReadFirstBytes(static_cast<size_t>(std::clamp<int64_t>(size, 0, 1000)));
    length = TextRecordLength(first);
    // The version digit of the header (position 103) when it holds one: a
    // version-2 insured record with a policy number of 14 or 15 characters
    // is not blank in positions 16-17. Otherwise version 1, or 2 when
    // positions 16 and 17 of the second record are blank.
    if (first.size() >= 103 && first[102] >= '1' && first[102] <= '9') {
      version = static_cast<uint16_t>(first[102] - '0');
    } else {
      version = 1;
      // The second record starts at index length, so its positions 16 and 17 are length + 15 and
      // length + 16. When the bytes read end before that, version 1 stands.
      if (length + 16 < first.size() && first[length + 15] == ' ' && first[length + 16] == ' ') version = 2;
    }
  } else if (length == 0 || length > kSOAImageSize) {
    // A record length the record image cannot hold: not a file of this kind.
    FailNotThisKind();
    return;
  }
  SetMode(mode);
  LayOutRecords(version);
  // The length found in the file replaces the longest layout used on creation, so records are
  // stepped through at their stored size.
  V1->Data.FileRecordLength = static_cast<int32_t>(length);
}

int64_t tN7SOAVLClass::ResetFile() {
  tSOAContainer::ResetFile(static_cast<size_t>(std::max(RecordLength(), 1)));
  return File->SizeInRecords;
}

uint8_t tN7SOAVLClass::RecordTypeOf(const std::string& image) {
  // The qualifier is needed: an unqualified call would find this method again and recurse without
  // end.
  return SOAIndexOf(SOARecordKindOfType(tSOAClass::RecordTypeOf(image)));
}

void tN7SOAVLClass::WriteRecord(const std::string& image) {
  WriteImage(image, static_cast<size_t>(std::max(RecordLength(), 1)));
}

void tN7SOAVLClass::WriteRecordOf(tSOAVLClass& record) {
  // Set before Pack, so that Where already names the record about to be written while it is
  // packed.
  SetWhere(File ? File->Position + 1 : 0);
  record.Pack();
  WriteRecord(record.Image);
}

void tN7SOAVLClass::WriteV1() {
  ShowProcedureName("D1 WriteV1");
  if (ProgramInfo.ProgramCode.find("VL02") != std::string::npos) V1->Data.VL02Version = ProgramInfo.Version;
  WriteRecordOf(*V1);
}

void tN7SOAVLClass::WriteV2Record() {
  ShowProcedureName("D1 WriteV2Record");
  WriteRecordOf(*V2);
}

void tN7SOAVLClass::WriteV3() {
  ShowProcedureName("D1 WriteV3");
  WriteRecordOf(*V3);
}

void tN7SOAVLClass::DiskTrailer() {
  ShowProcedureName("D1 DiskTrailer");
  WriteRecordOf(*V9);
  // Cleared only after the write, so the trailer carries its count and the next file starts from
  // 0.
  V9->Data.RecordCount = 0;
}

std::string tN7SOAVLClass::NameFromTemplate(uint8_t templateFlag, int32_t date) {
  return SOANameFromTemplate(templateFlag, date, "VL", N7VL.R4.FileNameCode.substr(0, 2), N7VL.R1.ValuationDate);
}

bool tN7SOAVLClass::FrontEndOpen(bool create, const std::string& fileName) {
  // The date of 0 matters only for an empty fileName, when the name is built from the template.
  return OpenVLFiles(create, !create, 0, fileName);
}
