/*
 * Checks how new indexed files are created, named and measured, mostly by comparing the bytes on
 * disk with the header object in memory. A creation call fills a tIndexHeader and writes a 50-byte
 * header; Disk then reads that file back and unpacks it separately, so a value held only in memory
 * shows up as a difference. Files that hold their own keys and files with a separate .idx are
 * covered in turn, followed by the choice of record layout and the estimate of a record length
 * from stored records.
 */
#include "files/newfiles.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/globals.h"
#include "idx_pair.h"
#include "idx_test_util.h"
#include "support/test_util.h"

using idxtest::MakeRecord;
using idxtest::tPair;

namespace {

// Copies at most 50 bytes, so a shorter file cannot cause a read past its end. The unpacking is
// given the real file size, not the number of bytes copied.
tIndexHeader Disk(const std::string& path) {
  std::string bytes = vttest::ReadFile(path);
  tIndexHeader h;
  std::memcpy(h.Image.data(), bytes.data(), std::min<size_t>(bytes.size(), 50));
  UnpackHeader(h, static_cast<int64_t>(bytes.size()));
  return h;
}

}  // namespace

// The paths are built from globals, so both are saved and put back for later tests. EXPECT is used
// because a failed ASSERT would return before the restore.
TEST(NewFiles, NamesFollowTheCompanyOrTheFolderGiven) {
  std::string savedDir = CurrDir, savedCompany = CompanyCode;
  CurrDir = "/data/";
  CompanyCode = "AB";
  EXPECT_EQ(NewDataFilePath("PO", ""), "/data/AB\\PO");
  EXPECT_EQ(NewDataFilePath("CO", "Master\\"), "/data/Master\\CO");
  EXPECT_EQ(NewDataFilePath("DC", "D:\\Other\\"), "D:\\Other\\DC");
  CurrDir = savedDir;
  CompanyCode = savedCompany;
}

TEST(NewFiles, ANewDataFileIsItsHeaderWithRoomFor100Nodes) {
  vttest::TempDir dir;
  tIdxFile file;
  tIndexHeader h;
  // The folder starts with a drive, yet the file is read back from the plain temporary path, so
  // creation has to map "C:" away.
  ASSERT_TRUE(CreateNewFile(file, h, "CO", "C:" + dir.path() + "/", 25, 1271, "0010", "Company File"));
  std::string bytes = vttest::ReadFile(dir / "CO");
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(bytes[26], '2');
  tIndexHeader d = Disk(dir / "CO");
  EXPECT_EQ(d.NodeSize, 37);
  EXPECT_EQ(d.TreeTop, 50);
  // A node is the 25-byte key plus 12, or 37 bytes; 100 nodes after the 50-byte header give 50 +
  // 3700 = 3750. The space is only reserved in the header, as the file itself is still 50 bytes.
  EXPECT_EQ(d.LastKeyLocation, 3750);
  EXPECT_EQ(d.LastDataLocation, 3750);
  EXPECT_EQ(d.NumberOfKeys, 0);
  EXPECT_EQ(d.RecordLength, 0);  // on disk; the object holds the length
  EXPECT_EQ(h.RecordLength, 1271);
  EXPECT_EQ(d.KeyMode, tKeyMode::None);
  EXPECT_EQ(bytes[43], 0);
  EXPECT_EQ(d.FileType, "CO");
  EXPECT_EQ(d.Version, "0010");
  EXPECT_EQ(bytes.substr(20, 4), "    ");
  EXPECT_FALSE(d.ExternalKeyFile);
  EXPECT_TRUE(file.CanWrite());
  // The first key goes into the reserved area without a move.
  std::string rec = MakeRecord("AB", 1271);
  // The same file is passed twice because it holds both records and keys. This first write also
  // puts the record length, 0 until now, into the header on disk.
  ASSERT_TRUE(WriteRecord("AB", 0, 25, nullptr, rec, file, file, h, 1271));
  EXPECT_EQ(h.LastKeyLocation, 3750);
  EXPECT_EQ(Disk(dir / "CO").RecordLength, 1271);
}

// Key size and record length vary together for a type. In the 10-byte rows the text length equals
// the key size; in the others it is larger, such as 25 giving 26 and 28 giving 31.
TEST(NewFiles, ExternalIndexFilesGetTheirDefaultKeyLayouts) {
  struct {
    const char* type;
    uint8_t keySize;
    uint16_t recordLength;
    uint8_t byte32;
    uint8_t modeByte;
    std::vector<uint8_t> segments;
    int textLength;
  } cases[] = {
      {"PO", 25, 392, 116, 3, {118, 23, 0, 0, 0}, 26},
      {"PO", 10, 120, 10, 1, {0, 0, 0, 0, 0}, 10},
      {"RI", 26, 258, 116, 3, {118, 23, 186, 0, 0}, 28},
      {"RI", 10, 94, 10, 1, {0, 0, 0, 0, 0}, 10},
      {"RE", 27, 212, 116, 3, {118, 23, 186, 251, 0}, 30},
      {"RE", 10, 76, 10, 1, {0, 0, 0, 0, 0}, 10},
      {"DC", 28, 700, 116, 3, {118, 23, 186, 251, 156}, 31},
  };
  for (const auto& c : cases) {
    vttest::TempDir dir;
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, c.type, "C:" + dir.path() + "/", c.keySize, c.recordLength,
                                        "015a", ""));
    std::string d = vttest::ReadFile(dir / c.type), k = vttest::ReadFile(dir / (std::string(c.type) + ".idx"));
    ASSERT_EQ(d.size(), 50u) << c.type;
    EXPECT_EQ(d, k) << c.type;
    tIndexHeader disk = Disk(dir / c.type);
    EXPECT_EQ(disk.TreeTop, 50);
    // No node space is reserved here, unlike a file holding its own keys: both locations stay at
    // the end of the 50-byte header.
    EXPECT_EQ(disk.LastKeyLocation, 50);
    EXPECT_EQ(disk.LastDataLocation, 50);
    EXPECT_EQ(disk.NodeSize, c.keySize + 12);
    EXPECT_EQ(disk.RecordLength, c.recordLength);
    EXPECT_EQ(static_cast<uint8_t>(d[32]), c.byte32) << c.type << c.recordLength;
    EXPECT_EQ(static_cast<uint8_t>(d[43]), c.modeByte) << c.type << c.recordLength;
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(static_cast<uint8_t>(d[34 + i]), c.segments[i]) << c.type << " " << i;
    // These four bytes are blank when the keys share the data file.
    EXPECT_EQ(d.substr(20, 4), ".IDX");
    EXPECT_TRUE(disk.ExternalKeyFile);
    EXPECT_EQ(disk.TextLength, c.textLength) << c.type;
    EXPECT_EQ(h.TextLength, c.textLength) << c.type;
  }
}

// The paired versions sit on either side of each type's change of layout, so moving a limit by one
// letter fails a row. DC has the current layout even at 000a.
TEST(NewFiles, RecordLayoutsByVersion) {
  struct {
    tExternalFileKind kind;
    const char* version;
    tRecordLayout layout;
  } cases[] = {
      {tExternalFileKind::PO, "014z", tRecordLayout::Old},     {tExternalFileKind::PO, "015a", tRecordLayout::Current},
      {tExternalFileKind::RI, "014r", tRecordLayout::Old},     {tExternalFileKind::RI, "014s", tRecordLayout::Current},
      {tExternalFileKind::RE, "014u", tRecordLayout::Old},     {tExternalFileKind::RE, "014v", tRecordLayout::Current},
      {tExternalFileKind::DC, "000a", tRecordLayout::Current},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordLayoutFor(c.kind, c.version), c.layout) << c.version;
  EXPECT_EQ(ExternalFileKindOf("po"), tExternalFileKind::PO);
  EXPECT_EQ(ExternalFileKindOf("CF"), tExternalFileKind::Other);
}

TEST(NewFiles, RecordLengthEstimatedFromTheSpacingOfRecords) {
  vttest::TempDir dir;
  tPair f;
  ASSERT_TRUE(f.Create(dir.path(), "TY", 9, 120, false));
  std::vector<std::string> keys;
  // Six letters and three digits fill the 9-byte key. Stepping by 37 modulo 900 keeps the 30 keys
  // distinct but out of order: 988 is followed by 125.
  for (int i = 0; i < 30; ++i) keys.push_back("TREATY" + std::to_string(100 + (i * 37) % 900));
  for (const auto& k : keys) ASSERT_TRUE(f.Write(k, MakeRecord(k, 120)));
  f.data.Seek(f.header.HeaderLength);
  // A template length of 0 sets no upper limit, so the measured 120 is returned.
  EXPECT_EQ(EstimateRecordLength(f.data, f.data, f.header, "TY", 0), 120);
  EXPECT_EQ(f.data.Position(), f.header.HeaderLength);
  f.data.Seek(f.header.HeaderLength);
  EXPECT_EQ(EstimateRecordLength(f.data, f.data, f.header, "TY", 100), 100);  // a smaller template wins
  f.data.Seek(f.header.HeaderLength);
  EXPECT_EQ(EstimateRecordLength(f.data, f.data, f.header, "TY", 500), 120);

  vttest::TempDir dir2;
  tPair one;
  ASSERT_TRUE(one.Create(dir2.path(), "TY", 9, 120, false));
  ASSERT_TRUE(one.Write("ONLY", MakeRecord("ONLY", 120)));
  // A single record has no neighbour to measure a distance to, so its real length of 120 goes
  // undetected.
  EXPECT_EQ(EstimateRecordLength(one.data, one.data, one.header, "TY", 77), 77);  // one key: the template's
}
