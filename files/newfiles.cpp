/*
 * Makes new indexed data files with their first headers, and works out record layouts and lengths.
 * CreateNewFile leaves room for key nodes ahead of the records; CreateEmptyExternalFile starts
 * from its result, then rewrites the header for a pair in which the nodes have a file of their
 * own. The file type picks the default key layout through ExternalFileKindOf and
 * SetDefaultKeyLayout. EstimateRecordLength goes the other way and infers a length from the record
 * positions stored in the nodes.
 */
#include "files/newfiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/globals.h"
#include "core/messages.h"
#include "core/trace.h"

namespace {

// Cuts the text or pads it with blanks to exactly `n` characters, as the fixed header fields need.
std::string Fixed(const std::string& text, size_t n) {
  std::string s = text.substr(0, std::min(text.size(), n));
  s.resize(n, ' ');
  return s;
}

// The result is false in every case, so a caller can report and return in one statement.
bool CreateFailed(const std::string& name, int err) {
  ReportError(false, kMsgWriteFailed, 0, name + "~" + std::strerror(err));
  return false;
}

}  // namespace

tExternalFileKind ExternalFileKindOf(const std::string& fileType) {
  std::string t = Fixed(fileType, 2);
  // Letters a to z are raised without regard to the locale. "po1" is cut to two characters and
  // gives PO; a single "p" is padded with a blank and gives Other.
  for (auto& c : t) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (t == "PO") return tExternalFileKind::PO;
  if (t == "RI") return tExternalFileKind::RI;
  if (t == "RE") return tExternalFileKind::RE;
  if (t == "DC") return tExternalFileKind::DC;
  return tExternalFileKind::Other;
}

// A text with a colon counts as a full path; others go behind CurrDir. No separator is added after
// `folderOrName`, so a folder must bring its own, and a text without one becomes the start of the
// file name.
std::string NewDataFilePath(const std::string& fileType, const std::string& folderOrName) {
  if (folderOrName.empty()) return CurrDir + CompanyCode + "\\" + fileType;
  if (folderOrName.find(':') != std::string::npos) return folderOrName + fileType;
  return CurrDir + folderOrName + fileType;
}

bool CreateNewFile(tIdxFile& dataFile, tIndexHeader& header, const std::string& fileType,
                   const std::string& folderOrName, uint8_t keyLength, uint16_t recordLength,
                   const std::string& version, const std::string& title) {
  (void)title;
  std::string path = NewDataFilePath(fileType, folderOrName);
  // Checked before Create, so a refused key length leaves no file behind.
  if (keyLength > kMaxKeySize) {
    ReportError(false, kMsgWriteFailed, 0, path + "~key length " + std::to_string(keyLength) + " above 31");
    return false;
  }
  if (int err = dataFile.Create(path); err != 0) return CreateFailed(path, err);
  header = ClearedHeader();
  header.KeyMode = tKeyMode::None;
  header.TreeTop = header.HeaderLength;
  header.KeySize = keyLength;
  header.KeySizeLessCount = keyLength;
  header.NodeOverhead = kNodeOverhead;
  header.NodeSize = static_cast<uint16_t>(keyLength + kNodeOverhead);
  header.TextLength = keyLength;
  header.Version = Fixed(version, 4);
  // Room for 100 nodes lies between the header and the first record; nodes of 40 bytes would take
  // 4000 bytes. Both locations start at the end of that room.
  header.LastKeyLocation = header.HeaderLength + 100 * header.NodeSize;
  header.LastDataLocation = header.LastKeyLocation;
  header.NumberDeleted = 0;
  header.FileType = Fixed(fileType, 2);
  header.KeyFileMarker = "    ";
  header.ExternalKeyFile = false;
  // The header is written with record length 0, and the real length is set in the caller's copy
  // afterwards. It reaches the file when the header is written again, as CreateEmptyExternalFile
  // does.
  header.RecordLength = 0;
  if (!WriteHeader(header, dataFile, dataFile)) return false;
  TraceFile(dataFile.Handle(), path);
  header.RecordLength = recordLength;
  return true;
}

// Record lengths 120, 94 and 76 select the plain keys for PO, RI and RE; DC has no such length.
// Otherwise PO uses two segments, RI three, RE four and DC five. For Other the segments are
// cleared and the remaining fields stay as they are.
void SetDefaultKeyLayout(tIndexHeader& h, tExternalFileKind kind, uint16_t recordLength) {
  for (auto& s : h.Segments) s = tKeySegment{};
  bool old = (kind == tExternalFileKind::PO && recordLength == 120) ||
             (kind == tExternalFileKind::RI && recordLength == 94) ||
             (kind == tExternalFileKind::RE && recordLength == 76);
  if (kind == tExternalFileKind::Other) return;
  if (old) {
    h.FoldedLength = 10;
    h.CheckCharacters = 0;
    h.KeyMode = tKeyMode::Plain;
  } else {
    h.FoldedLength = 20;
    h.CheckCharacters = 3;
    h.KeyMode = tKeyMode::Checked;
    h.Segments[0] = {1, 2, 22};
    h.Segments[1] = {0, 1, 23};
    if (kind != tExternalFileKind::PO) h.Segments[2] = {2, 2, 26};
    if (kind == tExternalFileKind::RE || kind == tExternalFileKind::DC) h.Segments[3] = {3, 2, 27};
    if (kind == tExternalFileKind::DC) h.Segments[4] = {2, 1, 28};
  }
  // Comes last because the text length follows from the layout set above.
  h.TextLength = TextLengthOf(h);
}

bool CreateEmptyExternalFile(tIdxFile& dataFile, tIdxFile& keyFile, tIndexHeader& header,
                             const std::string& fileType, const std::string& folderOrName, uint8_t keyLength,
                             uint16_t recordLength, const std::string& version, const std::string& title) {
  if (!CreateNewFile(dataFile, header, fileType, folderOrName, keyLength, recordLength, version, title))
    return false;
  // The data file of a file pair holds no nodes: records start after the header.
  header.LastDataLocation = header.HeaderLength;
  header.LastKeyLocation = header.HeaderLength;
  std::string keyName = dataFile.Path() + ".idx";
  if (int err = keyFile.Create(keyName); err != 0) return CreateFailed(keyName, err);
  TraceFile(keyFile.Handle(), keyName);
  // A header that already has a folded length keeps its layout.
  if (header.FoldedLength == 0) SetDefaultKeyLayout(header, ExternalFileKindOf(fileType), recordLength);
  header.KeyFileMarker = ".IDX";
  header.ExternalKeyFile = true;
  // Replaces the header that CreateNewFile wrote, now with the key file marker, the new locations
  // and the record length.
  return WriteHeader(header, dataFile, keyFile);
}

tRecordLayout RecordLayoutFor(tExternalFileKind kind, const std::string& version) {
  switch (kind) {
    // The comparison is strict, so version "014z" itself still has the old layout.
    case tExternalFileKind::PO: return CompareVersions(version, "014z") > 0 ? tRecordLayout::Current : tRecordLayout::Old;
    case tExternalFileKind::RI: return CompareVersions(version, "014r") > 0 ? tRecordLayout::Current : tRecordLayout::Old;
    case tExternalFileKind::RE: return CompareVersions(version, "014u") > 0 ? tRecordLayout::Current : tRecordLayout::Old;
    default: return tRecordLayout::Current;
  }
}

bool MoveLowestDataRecord(tIdxFile& file, tIndexHeader& header) {
  return MoveFirstDataRecord(file, header, EffectiveRecordLength(header));
}

// Nodes are read from where `keyFile` stands, without a seek first, and the file is left at the
// end of the header. With 4 keys, a size of 1000 and positions 400, 640 and 880 read, the table is
// 400, 640, 880, 1001 and its smallest gap 121; the distance from 880 to the end is 120, which is
// returned unless a template above 0 is smaller.
int32_t EstimateRecordLength(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header,
                             const std::string& fileName, uint16_t templateRecordLength) {
  (void)fileName;
  if (header.NumberOfKeys < 2) return templateRecordLength;
  int64_t size = dataFile.Size();
  int extra = header.NumberOfKeys > 8 && header.NumberDeleted >= 1 ? 1 : 0;
  int n = static_cast<int>(std::min<int64_t>(10, static_cast<int64_t>(header.NumberOfKeys) + extra));
  // Slot 0 holds the file size, slots 1..n the lowest positions seen.
  std::vector<int64_t> table(static_cast<size_t>(n) + 1, size + 1);
  table[0] = size;
  auto smallestGap = [&](int& times) {
    int64_t gap = 0;
    for (int i = 1; i < n; ++i) {
      int64_t d = table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)];
      // Equal neighbours, such as slots not yet filled, give 0 and are passed over.
      if (d > 0 && (gap == 0 || d < gap)) gap = d;
    }
    times = 0;
    for (int i = 1; i < n && gap > 0; ++i)
      if (table[static_cast<size_t>(i) + 1] - table[static_cast<size_t>(i)] == gap) ++times;
    return gap;
  };
  int64_t toRead = static_cast<int64_t>(header.NumberOfKeys) + extra - 1;
  uint8_t node[kMaxNodeSize];
  size_t nodeSize = std::min<size_t>(header.NodeSize, kMaxNodeSize);
  // A node too short for its key and the 4-byte position behind it is not read; the result is then
  // 0.
  for (int64_t i = 0; i < toRead && nodeSize >= header.KeySize + 4u; ++i) {
    if (keyFile.Read(node, nodeSize) != static_cast<int64_t>(nodeSize)) break;
    int64_t p = GetInt32LE(node + header.KeySize);
    if (p >= table[static_cast<size_t>(n)]) continue;
    int at = n;
    // Larger positions move up to keep the slots ascending; stopping at slot 1 leaves the file
    // size in slot 0 alone.
    while (at > 1 && table[static_cast<size_t>(at) - 1] > p) {
      table[static_cast<size_t>(at)] = table[static_cast<size_t>(at) - 1];
      --at;
    }
    table[static_cast<size_t>(at)] = p;
    int times;
    smallestGap(times);
    // Enough gaps agree to stop early: with n = 10 that takes 7 of the 9.
    if (times > n / 2 + 1) break;
  }
  int times;
  int64_t result = smallestGap(times);
  // The highest position seen may be the last record, which has no neighbour above it, so its
  // distance to the end of the file is tried as a length too.
  int64_t highestBelow = -1;
  for (int i = 1; i <= n; ++i)
    if (table[static_cast<size_t>(i)] < size) highestBelow = std::max(highestBelow, table[static_cast<size_t>(i)]);
  if (highestBelow >= 0) {
    int64_t gap = size - highestBelow;
    if (gap > 0 && (result == 0 || gap < result)) result = gap;
  }
  if (templateRecordLength > 0 && templateRecordLength < result) result = templateRecordLength;
  keyFile.Seek(header.HeaderLength);
  return static_cast<int32_t>(std::min<int64_t>(result, kMaxFilePosition));
}
