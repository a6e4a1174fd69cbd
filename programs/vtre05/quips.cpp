/*
 * Reads quips from an indexed quip file and picks one that has text at random. Open must succeed
 * first: it reads the header with the count and the first block of 100 offsets. ReadQuip works out
 * a quip's block, has LoadBlock swap it in when another one is held, and reads the record at the
 * offset found there. PickQuip draws numbers and relies on ReadQuip leaving the text empty for a
 * quip that has none.
 */
#include "programs/vtre05/quips.h"

#include "core/globals.h"
#include "core/textutil.h"
#include "platform/paths.h"

namespace {

uint32_t Le32(const unsigned char* b) {
  return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
}

}  // namespace

std::string QuipFileName() {
  for (const char* name : {"Quips.vtx", "Quips.UVQ"}) {
    const std::string path = platform::FindExisting(SysDir + name);
    if (platform::FileExists(path)) return path;
  }
  return "";
}

bool tQuipFile::Open(const std::string& path) {
  Close();
  int32_t attributes = 0;
  if (OpenUntypedFile(file_, attributes, path, false) != tOpenOutcome::Opened) return false;
  size_ = file_.Size();
  unsigned char header[kQuipHeaderLength] = {};
  if (size_ < kQuipHeaderLength || !file_.Seek(0) || file_.Read(header, sizeof header) != sizeof header) {
    Close();
    return false;
  }
  Version.assign(reinterpret_cast<const char*>(header + 8), 4);
  Count = static_cast<uint16_t>(header[24] | header[25] << 8);
  // In these versions the count is the second byte alone: bytes 00 05 read as 0x0500, and the
  // shift makes that 5.
  if (Version < "0.01") Count = static_cast<uint16_t>(Count >> 8);
  offsets_.assign(100, 0);
  for (int i = 0; i < 100; ++i) offsets_[i] = Le32(header + 26 + 4 * i);
  loadedBlock_ = 1;
  return true;
}

void tQuipFile::Close() {
  file_.Close();
  loadedBlock_ = 0;
}

// Block 1 starts at 26 and block 2 at 426, right after the header. The block number changes only
// after a full read, so a failed one leaves the held offsets and their number in step.
bool tQuipFile::LoadBlock(int block) {
  if (block == loadedBlock_) return true;
  const int64_t at = int64_t{block} * 400 - 374;
  unsigned char raw[400];
  if (at + 400 > size_ || !file_.Seek(at) || file_.Read(raw, sizeof raw) != sizeof raw) return false;
  for (int i = 0; i < 100; ++i) offsets_[i] = Le32(raw + 4 * i);
  loadedBlock_ = block;
  return true;
}

bool tQuipFile::ReadQuip(int n, std::string& text) {
  text.clear();
  if (Count == 0 || n < 1 || n > Count || !file_.IsOpen()) return false;
  if (!LoadBlock((n - 1) / 100 + 1)) return false;
  const int64_t at = offsets_[(n - 1) % 100];
  unsigned char length[2];
  if (at + 2 > size_ || !file_.Seek(at) || file_.Read(length, 2) != 2) return false;
  int64_t count = length[0] | length[1] << 8;
  if (count > kQuipMaxLength) count = kQuipMaxLength;
  // A record running past the end of the file is cut to what is there: size 1000, offset 900 and
  // length 200 leave 75.
  if (at + kQuipRecordHead + count > size_) count = size_ - at - kQuipRecordHead;
  if (count <= 0) return true;
  text.resize(static_cast<size_t>(count));
  return file_.Seek(at + kQuipRecordHead) && file_.Read(text.data(), text.size()) == text.size();
}

std::vector<std::string> tQuipFile::Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size(); at += 60) {
    std::string line = TrimBlanks(text.substr(at, 60));
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

int PickQuip(tQuipFile& file, std::mt19937& random, std::string& text) {
  text.clear();
  if (file.Count == 0) return 0;
  if (file.Count == 1) {
    file.ReadQuip(1, text);
    return 1;
  }
  std::uniform_int_distribution<int> pick(1, file.Count);
  int n = pick(random);
  // A file whose quips are all empty would keep the choice going for ever:
  // after Count x 3 tries every quip is looked at once in order.
  for (int tries = 0; tries < file.Count * 3; ++tries) {
    file.ReadQuip(n, text);
    if (!text.empty()) return n;
    n = pick(random);
  }
  for (int k = 1; k <= file.Count; ++k) {
    file.ReadQuip(k, text);
    if (!text.empty()) return k;
  }
  return n;
}
