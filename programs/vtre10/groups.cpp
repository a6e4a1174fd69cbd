#include "programs/vtre10/groups.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "core/picture.h"
#include "platform/ui.h"
#include "programs/vtre10/criteria.h"
#include "programs/vtre10/viewer.h"
#include "records/soacontainer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"

tGroupList GroupList;
bool CoverageShownTX = false;
bool CoverageShownVL = false;
std::string SearchText;
bool CriteriaMode = false;
bool LastNameMode = false;
bool SearchMatched = false;
int64_t PoliciesSelected = 0;
tSearchView SearchView;
uint64_t GroupReads = 0;

namespace {

// The image of the record just read, or an empty one when nothing was read.
std::string LastImage(uint8_t kind) {
  tSOAContainer& codec = OpenCodec();
  if (kind == 4 && (SOA.AtEnd() || !codec.File)) return std::string();
  const size_t size = codec.File ? std::min(codec.File->RecordSize, codec.Image.size()) : 0;
  return codec.Image.substr(0, size);
}

tGroupNode& NodeAt(size_t i) {
  if (GroupList.Nodes.size() <= i) GroupList.Nodes.resize(i + 1);
  return GroupList.Nodes[i];
}

}  // namespace

void InitialiseGroupList() {
  GroupList.Nodes.assign(2, tGroupNode{});
  GroupList.Used = 0;
}

uint8_t NodeRecordType(size_t node) {
  if (node >= GroupList.Nodes.size()) return 0;
  const std::string& image = GroupList.Nodes[node].Image;
  return image.empty() ? 0 : tSOAClass::RecordTypeOf(image);
}

bool IsGroupHeadMarked() {
  if (GroupList.Nodes.empty() || GroupList.Nodes[0].Image.empty()) return false;
  const uint8_t b = static_cast<uint8_t>(GroupList.Nodes[0].Image[0]);
  return b >= 0x20 && b <= 0x2F;
}

tSOAContainer& OpenCodec() {
  if (SOA.Kind == kSOABinaryValuation || SOA.Kind == kSOATextValuation) return SOAVL;
  return SOATX;
}

bool IsValuationFile() { return SOA.Kind == kSOABinaryValuation || SOA.Kind == kSOATextValuation; }

bool IsHeaderRecord() { return OpenCodec().LastRecordType == 0; }
bool IsInsuredRecord() { return OpenCodec().LastRecordType == 1; }
bool IsTrailerRecord() {
  const uint8_t k = OpenCodec().LastRecordType;
  return k == 3 || SOA.Kind > 3 || k > 3;
}

void ReadPolicyGroup(int64_t recordNumber) {
  if (GroupList.Nodes.empty()) InitialiseGroupList();
  ++GroupReads;
  SOA.Seek(recordNumber);
  tGroupNode& head = NodeAt(0);
  head.CoverageCount = 0;
  head.Image = LastImage(SOA.ReadNext());
  GroupList.Used = 1;
  if (NodeRecordType(0) != 2) return;
  // The coverage records and the look-ahead record are taken as the file
  // holds them, without decoding: the codec's records keep the group's
  // insured record, and each coverage is decoded once, by whoever reads it
  // (DecodeGroupNode).
  tSOAFile* file = OpenCodec().File.get();
  const int64_t limit = SOA.RecordCount();
  uint32_t count = 0;
  size_t tail = 0;
  do {
    ++count;
    ++tail;
    tGroupNode& node = NodeAt(tail);
    node.CoverageCount = 0;
    node.Image.resize(file ? file->RecordSize : 0);
    if (!file || !file->ReadRecord(node.Image.data())) node.Image.clear();
  } while (NodeRecordType(tail) == 3 && static_cast<int64_t>(count) <= limit);
  GroupList.Nodes[0].CoverageCount = count - 1;
  GroupList.Used = tail + 1;
}

namespace {

// The walk from record `from` in the direction `step` (+1 or -1) over the
// records' bytes, read straight from the file in blocks of about 1 MB
// without decoding: the first record after `from` for which `stop` is
// true, or the record where the walk reached the file's first or last
// record. `stopped` tells which.
int64_t WalkRecords(int64_t from, int step, const std::function<bool(const char*, size_t)>& stop, bool& stopped) {
  stopped = false;
  tSOAFile* file = OpenCodec().File.get();
  const int64_t count = SOA.RecordCount();
  if (!file || count <= 0) return 0;
  const int64_t length = static_cast<int64_t>(file->RecordSize);
  const int64_t perBlock = std::max<int64_t>(1, (1 << 20) / length);
  std::string block;
  int64_t at = std::clamp<int64_t>(from, 0, count - 1);
  while (true) {
    const int64_t next = at + step;
    if (next < 0 || next > count - 1) return at;
    const int64_t n = step > 0 ? std::min(perBlock, count - next) : std::min(perBlock, next + 1);
    const int64_t first = step > 0 ? next : next - n + 1;
    block.resize(static_cast<size_t>(n * length));
    const size_t got = file->ReadAt(first * length, block.data(), block.size());
    for (int64_t k = 0; k < n; ++k) {
      const int64_t record = step > 0 ? next + k : next - k;
      const int64_t offset = (record - first) * length;
      if (offset + length > static_cast<int64_t>(got)) return at;
      at = record;
      if (stop(block.data() + offset, static_cast<size_t>(length))) {
        stopped = true;
        return at;
      }
    }
  }
}

// Record types (1, 2, 3, 9) of the open file from the records' bytes,
// read in blocks of about 1 MB; 0 past the end.
class tRecordTypes {
 public:
  uint8_t TypeOf(int64_t record) {
    const char* bytes = Bytes(record);
    return bytes ? tSOAClass::RecordTypeOf(bytes, length_) : 0;
  }
  // The record's bytes (the file's record length), or null past the end.
  const char* Bytes(int64_t record) {
    tSOAFile* file = OpenCodec().File.get();
    if (!file || record < 0) return nullptr;
    length_ = file->RecordSize;
    const int64_t length = static_cast<int64_t>(length_);
    if (record < first_ || record >= first_ + held_) {
      const int64_t perBlock = std::max<int64_t>(1, (1 << 20) / length);
      block_.resize(static_cast<size_t>(perBlock * length));
      const size_t got = file->ReadAt(record * length, block_.data(), block_.size());
      first_ = record;
      held_ = static_cast<int64_t>(got) / length;
      if (held_ == 0) return nullptr;
    }
    return block_.data() + (record - first_) * length;
  }
  size_t Length() const { return length_; }

 private:
  size_t length_ = 1;
  std::string block_;
  int64_t first_ = 0;
  int64_t held_ = 0;
};

// Decodes an insured record's bytes into the codec's insured record object,
// as reading it would.
void DecodeInsured(const char* bytes, size_t length) {
  tSOARecord* record = OpenCodec().Records[1];
  if (!record || !bytes || length > record->Image.size()) return;
  std::memcpy(record->Image.data(), bytes, length);
  record->ClearImageFrom(length);
  record->Unpack();
}

}  // namespace

bool DecodeGroupNode(size_t node) {
  const uint8_t type = NodeRecordType(node);
  if (type != 2 && type != 3) return false;
  const std::string& image = GroupList.Nodes[node].Image;
  tSOARecord* record = OpenCodec().Records[type == 2 ? 1 : 2];
  if (!record || image.size() > record->Image.size()) return false;
  std::memcpy(record->Image.data(), image.data(), image.size());
  record->ClearImageFrom(image.size());
  record->Unpack();
  return true;
}

namespace {

bool InsuredImage(const char* bytes, size_t size) { return tSOAClass::RecordTypeOf(bytes, size) == 2; }

// True for a binary transaction file, whose header and trailer carry the
// first bytes 1 and 9; in the other kinds the walk always reaches the
// file's first or last record.
bool FirstBytesMark() { return SOA.Kind == kSOABinaryTransaction; }

}  // namespace

int64_t StepBackToPreviousPolicy(int64_t firstRecord) {
  const int64_t count = SOA.RecordCount();
  BrowsePosition = firstRecord > 0 ? firstRecord - 1 : count - 1;
  if (BrowsePosition < 2) return BrowsePosition;
  // Back to the nearest insured record (at most to record 0).
  bool insured = false;
  BrowsePosition = WalkRecords(BrowsePosition, -1, InsuredImage, insured);
  const int64_t c = BrowsePosition;
  if (!insured || IsGroupHeadMarked()) return BrowsePosition;
  // Back over the run of insured records to its first.
  bool other = false;
  BrowsePosition =
      WalkRecords(BrowsePosition, -1, [](const char* b, size_t n) { return !InsuredImage(b, n); }, other);
  if (BrowsePosition < c) ++BrowsePosition;
  return BrowsePosition;
}

int64_t StepToFileStart(int64_t from) {
  if (GroupList.Nodes.empty()) InitialiseGroupList();
  GroupList.Nodes[0].CoverageCount = 0;
  if (from <= 0) return 0;
  if (!FirstBytesMark()) return 0;
  bool found = false;
  return WalkRecords(from, -1, [](const char* b, size_t) { return static_cast<uint8_t>(b[0]) == 1; }, found);
}

int64_t StepToFileEnd(int64_t from) {
  if (GroupList.Nodes.empty()) InitialiseGroupList();
  GroupList.Nodes[0].CoverageCount = 0;
  const int64_t count = SOA.RecordCount();
  if (from >= count - 1) return from;
  if (!FirstBytesMark()) return count - 1;
  bool found = false;
  return WalkRecords(from, 1, [](const char* b, size_t) { return static_cast<uint8_t>(b[0]) == 9; }, found);
}

bool Search() {
  if (!SOA.Opened) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "Use File Manager to open a Database file before searching");
    return false;
  }
  std::string candidate;
  SearchMatched = false;
  PoliciesSelected = 0;
  const int64_t count = SOA.RecordCount();
  bool matched = false;
  if (count > 0) {
    if (BrowsePosition < 0 || BrowsePosition >= count) BrowsePosition = 0;
    // Once round the file from the record after BrowsePosition: the group
    // that holds BrowsePosition comes last, so a key only that policy holds
    // is found there, and a search that finds nothing ends on it.
    int64_t e = (BrowsePosition + 1) % count;
    using clock = std::chrono::steady_clock;
    auto shown = clock::now() - std::chrono::seconds(1);
    int64_t walked = 0;
    std::string status;
    // The groups are found from the records' first bytes, read in blocks;
    // only their insured records are decoded.
    tRecordTypes types;
    int64_t lastHead = e;
    int64_t coverages = 0;
    while (!matched && walked < count) {
      lastHead = e;
      coverages = 0;
      if (types.TypeOf(e) == 2) {
        if (CriteriaMode) {
          // The whole group for the criteria test.
          ReadPolicyGroup(e);
          coverages = GroupList.CoverageCount();
          SearchMatched = PolicyMatches();
          matched = SearchMatched;
        } else {
          for (int64_t r = e + 1; r < count && types.TypeOf(r) == 3; ++r) ++coverages;
          DecodeInsured(types.Bytes(e), types.Length());
          if (IsValuationFile())
            candidate = LastNameMode ? SOAVL.V2->Data.Name.LastName : SOAVL.V2->Data.PolicyNumber;
          else
            candidate = LastNameMode ? SOATX.T2->Data.Name.LastName : SOATX.T2->Data.PolicyNumber;
          if (candidate.size() > 100) candidate.resize(100);
          matched = !SearchText.empty() && candidate.find(SearchText) != std::string::npos;
        }
      } else {
        SearchMatched = false;
      }
      // The status label and the message pump at most every 100 ms; the
      // record shown is the one after the group's look-ahead record.
      const auto now = clock::now();
      if (now - shown >= std::chrono::milliseconds(100)) {
        shown = now;
        if (SearchView.ShowStatus) {
          FormatPicture("ZZZ,ZZZ,ZZZ", status, static_cast<double>(std::min(count, e + coverages + 2)));
          SearchView.ShowStatus("Searching " + status);
        }
        if (SearchView.ProcessMessages) SearchView.ProcessMessages();
      }
      walked += coverages + 1;
      e = (e + coverages + 1) % count;
    }
    // The group list and the codec hold the group last read.
    ReadPolicyGroup(lastHead);
    BrowsePosition = lastHead;
    if (SearchView.ShowStatus) {
      FormatPicture("ZZZ,ZZZ,ZZZ", status, static_cast<double>(SOA.CurrentRecord()));
      SearchView.ShowStatus("Searching " + status);
    }
  }
  // The policy found is on the screen before the box tells it.
  if (matched && SearchView.ShowFound) SearchView.ShowFound();
  if (matched)
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "", SearchText + " FOUND");
  else
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", SearchText + " NOT FOUND");
  return matched;
}
