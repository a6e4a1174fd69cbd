// The plan rates file: record decoding and the search for the rates in
// force at a date.
#include "files/planrates.h"

#include <cstring>

#include "core/bytecodec.h"
#include "core/runlog.h"
#include "core/sixbit.h"
#include "files/idxformat.h"

namespace {

// The record's byte at `offset`, 0 beyond the image.
uint8_t At(std::string_view r, size_t offset) {
  return offset < r.size() ? static_cast<uint8_t>(r[offset]) : 0;
}

// `to` must have room for `width` bytes, since only the reading side is checked. Bytes past the
// end of a short record come out as 0.
void CopyOut(std::string_view r, size_t offset, size_t width, uint8_t* to) {
  for (size_t i = 0; i < width; ++i) to[i] = At(r, offset + i);
}

// Going through a local array lets a number cut off by the record's end still decode: its missing
// high bytes read as 0, so two remaining bytes 0x10 0x27 give 10000.
int32_t Int32At(std::string_view r, size_t offset) {
  uint8_t b[4];
  CopyOut(r, offset, 4, b);
  return GetInt32LE(b);
}

void PutInt32(tPRBlock& block, size_t position, int32_t v) { PutInt32LE(&block[position], v); }

// The block packs its doubles at positions such as 182 and 214 that are not multiples of 8, so the
// value is copied bytewise and never accessed through a double pointer.
void PutDouble(tPRBlock& block, size_t position, double v) { std::memcpy(&block[position], &v, sizeof v); }

void PutFlag(tPRBlock& block, size_t position, bool v) { block[position] = v ? 1 : 0; }

}  // namespace

void DecodePlanRatesRecord(std::string_view r, tPRBlock& block) {
  // The file scan decodes one record after another into the same block, so whatever the previous
  // record left there has to go first.
  block.fill(0);
  CopyOut(r, 18, 40, &block[kPRBlockDescription]);
  CopyOut(r, 0, kPRKeyLength, &block[kPRBlockKey]);
  // The sense is inverted here and for 276 and 277: a clear bit sets the flag. A record too short
  // to reach these bytes therefore decodes with all three flags on.
  PutFlag(block, kPRBlockAnniversary, (At(r, 58) & 0x01) == 0);
  PutFlag(block, 67, (At(r, 59) & 0x02) != 0);
  const uint8_t b60 = At(r, 60);
  PutFlag(block, 276, (b60 & 0x01) == 0);
  PutFlag(block, 277, (b60 & 0x40) == 0);
  block[274] = static_cast<uint8_t>((b60 >> 3) & 0x03);
  PutFlag(block, 280, (b60 & 0x20) != 0);
  PutFlag(block, 281, (b60 & 0x02) != 0);
  PutFlag(block, 273, (At(r, 61) & 0x80) != 0);
  const uint8_t b62 = At(r, 62);
  PutFlag(block, 278, (b62 & 0x04) != 0);
  PutFlag(block, 279, (b62 & 0x02) != 0);
  static const char kLetters[4] = {'P', 'F', 'A', '?'};
  // The top two bits pick the letter: a stored 0x40 gives index 1, "F", and 0x80 gives index 2,
  // "A".
  block[275] = static_cast<uint8_t>(kLetters[(At(r, 63) >> 6) & 0x03]);
  PutInt32(block, kPRBlockEffective, Int32At(r, 64));
  PutInt32(block, kPRBlockEnd, Int32At(r, 68));
  block[180] = block[295] = static_cast<uint8_t>(At(r, 72) & 0x7F);
  block[181] = At(r, 73);
  // A stored 125000 becomes 1.25.
  for (size_t i = 0; i < 4; ++i) PutDouble(block, 182 + 8 * i, Int32At(r, 74 + 4 * i) / 100000.0);
  PutDouble(block, 214, Int32At(r, 90) / 100000.0);
  block[222] = block[294] = At(r, 94);
  block[120] = At(r, 95);
  block[134] = At(r, 96);
  static const size_t kNumberFlag[4] = {121, 135, 149, 163};
  for (size_t i = 0; i < 4; ++i) {
    // Four bytes are read but only the lowest counts: 0x85 gives the number 5 and the flag 1.
    const int32_t v = Int32At(r, 98 + 4 * i);
    block[kNumberFlag[i]] = static_cast<uint8_t>(v & 0x7F);
    block[kNumberFlag[i] + 1] = static_cast<uint8_t>((v >> 7) & 0x01);
  }
  for (size_t i = 0; i < 5; ++i) PutInt32(block, 241 + 4 * i, Int32At(r, 114 + 4 * i));
  CopyOut(r, 134, 11, &block[76]);
  CopyOut(r, 145, 11, &block[87]);
  CopyOut(r, 145, 11, &block[283]);
  static const size_t kGroups[5] = {109, 123, 137, 151, 165};
  for (size_t i = 0; i < 5; ++i) CopyOut(r, 156 + 11 * i, 11, &block[kGroups[i]]);
  block[98] = At(r, 244);
  // Ten six-bit characters take 60 bits, hence eight bytes. A shorter unpacked text is filled up
  // with blanks, not zeros.
  uint8_t packed[8];
  CopyOut(r, 245, 8, packed);
  const std::string text = UnpackText10(packed);
  for (size_t i = 0; i < 10; ++i) block[99 + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
  block[282] = At(r, 253);
  // The five entries take 130 bytes and end at 426, exactly where the change stamp begins.
  // Widening an entry or adding one would run into the stamp.
  CopyOut(r, 254, 5 * 26, &block[kPRBlockBands]);
  CopyOut(r, 473, kChangeStampSize, &block[kPRBlockStamp]);
}

void EncodePlanRatesRecord(const tPRBlock& block, std::string& record) {
  // Resizing keeps the bytes already there, adds zeros to a shorter record and cuts a longer one.
  // The caller should therefore pass the record as it was read, because the values that are
  // decoded but not encoded survive only in it.
  record.resize(kPRRecordLength, '\0');
  std::memcpy(record.data(), &block[kPRBlockKey], kPRKeyLength);
  std::memcpy(record.data() + 473, &block[kPRBlockStamp], kChangeStampSize);
}

std::string PRBlockKey(const tPRBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block[kPRBlockKey]), kPRKeyLength);
}

std::string PRBlockDescription(const tPRBlock& block) {
  return std::string(reinterpret_cast<const char*>(&block[kPRBlockDescription]), 40);
}

int32_t PRBlockEffectiveDate(const tPRBlock& block) { return GetInt32LE(&block[kPRBlockEffective]); }
int32_t PRBlockEndDate(const tPRBlock& block) { return GetInt32LE(&block[kPRBlockEnd]); }
bool PRBlockFollowsAnniversary(const tPRBlock& block) { return block[kPRBlockAnniversary] != 0; }

// A position whose eight bytes would run past the block gives 0 instead of reading beyond it; the
// last usable one is 445.
double PRBlockDouble(const tPRBlock& block, size_t position) {
  double v = 0;
  if (position + sizeof v <= block.size()) std::memcpy(&v, &block[position], sizeof v);
  return v;
}

int32_t PRBlockInt32(const tPRBlock& block, size_t position) {
  return position + 4 <= block.size() ? GetInt32LE(&block[position]) : 0;
}

// With an effective date of 20200615, an anniversary in 0910 gives 20200910, while 0301 comes
// before 0615 and gives 20210301. An equal month and day stays in the same year, so the result
// never precedes the effective date.
int32_t AnniversaryEffectiveDate(int32_t effective, int32_t anniversary) {
  const int32_t year = effective / 10000;
  const int32_t anniversaryMonthDay = anniversary % 10000;
  const int32_t effectiveMonthDay = effective % 10000;
  int32_t date = year * 10000 + anniversaryMonthDay;
  if (anniversaryMonthDay < effectiveMonthDay) date += 10000;
  return date;
}

// The wildcard works one way: a "?" in the requested key matches only a "?" in the node's key.
// Characters after the tenth play no part.
bool PlanRatesKeyMatches(std::string_view nodeKey, std::string_view requestedKey) {
  for (size_t i = 0; i < kPRPlanLength; ++i) {
    const char n = i < nodeKey.size() ? nodeKey[i] : ' ';
    const char q = i < requestedKey.size() ? requestedKey[i] : ' ';
    if (n != q && n != '?') return false;
  }
  return true;
}

// Both ends are inclusive. Only the effective date moves to the anniversary; the end date is
// compared as stored, and `anniversary` is ignored when the record's flag is off.
bool PlanRatesDateMatches(const tPRBlock& block, int32_t date, int32_t anniversary) {
  int32_t effective = PRBlockEffectiveDate(block);
  if (PRBlockFollowsAnniversary(block)) effective = AnniversaryEffectiveDate(effective, anniversary);
  const int32_t end = PRBlockEndDate(block);
  return date >= effective && (end <= 0 || date <= end);
}

// ---- The file object --------------------------------------------------------------

tPRClass::tPRClass() : Record(kPRRecordLength, '\0') {
  // FindCurrentRates depends on this registration: its file scan calls DecodeRecord and then reads
  // the result from RateBlock.
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

void tPRClass::DecodeValues(tIndexFilesClass& file) {
  // The cast holds because this routine is registered only by the tPRClass constructor, on the
  // object itself.
  auto& pr = static_cast<tPRClass&>(file);
  DecodePlanRatesRecord(pr.Record, pr.RateBlock);
}

void tPRClass::EncodeValues(tIndexFilesClass& file) {
  auto& pr = static_cast<tPRClass&>(file);
  EncodePlanRatesRecord(pr.RateBlock, pr.Record);
}

bool tPRClass::LoadCopy() {
  tIdxFile& f = DataFile();
  // Taken before the first read, so the copy is labelled with the file's state at the start of the
  // load and not with a later one.
  const tFileSnapshot now = tFileSnapshot::Of(f);
  if (!now.Valid) return false;
  // The copy still describes the file, so nothing is read again.
  if (now == copyOf_) return true;
  copy_.clear();
  byPlan_.clear();
  wildcards_.clear();
  const int64_t size = f.Size();
  const uint8_t keySize = Header.KeySize;
  std::string node(NodeSize, '\0');
  std::string record;
  for (int32_t i = 0; i < Header.NumberOfKeys; ++i) {
    const int64_t at = Header.HeaderLength + static_cast<int64_t>(i) * NodeSize;
    if (f.ReadAt(at, node.data(), node.size()) != static_cast<int64_t>(node.size())) break;
    const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + keySize);
    // The four bytes after the key give the record's place in the file; a node pointing nowhere
    // inside it is passed over, as in the file scan.
    if (position <= 0 || position >= size) continue;
    record.assign(kPRRecordLength, '\0');
    const int64_t got = f.ReadAt(position, record.data(), record.size());
    if (got <= 0) continue;
    tEntry e;
    e.Key = node.substr(0, keySize);
    DecodePlanRatesRecord(record, e.Block);
    std::string plan = e.Key.substr(0, std::min(e.Key.size(), kPRPlanLength));
    plan.resize(kPRPlanLength, ' ');
    const auto index = static_cast<uint32_t>(copy_.size());
    // A plan holding "?" cannot be found by an exact lookup, so it goes to a list that is tested
    // key by key. Each entry lands in exactly one of the two, and indexes rise in file order,
    // which the backward search relies on.
    if (plan.find('?') != std::string::npos)
      wildcards_.push_back(index);
    else
      byPlan_[plan].push_back(index);
    copy_.push_back(std::move(e));
  }
  copyOf_ = now;
  return true;
}

bool tPRClass::FindCurrentRates(const std::string& key, int32_t date, int32_t anniversary) {
  ShowProcedureName("IN PH FindCurrentRates");
  // On this early return RateBlock keeps its earlier contents; it is cleared only after a search
  // that found nothing.
  if (!DataFile().IsOpen() || NotFound) return false;
  bool any = false;
  // The match is held apart from RateBlock because the file scan overwrites that with every record
  // it decodes, including later ones that do not apply.
  tPRBlock result{};
  if (RateList) {
    for (const tPRBlock& b : *RateList) {
      if (PlanRatesKeyMatches(PRBlockKey(b), key) && PlanRatesDateMatches(b, date, anniversary)) {
        result = b;
        any = true;
      }
    }
  } else if (UseMemoryCopy && LoadCopy()) {
    // The entries of the plan and the wildcard entries, from the last in
    // file order back: the first that applies is the last that applies.
    std::string plan = key.substr(0, std::min(key.size(), kPRPlanLength));
    plan.resize(kPRPlanLength, ' ');
    static const std::vector<uint32_t> kNone;
    const auto found = byPlan_.find(plan);
    const std::vector<uint32_t>& own = found == byPlan_.end() ? kNone : found->second;
    auto a = own.rbegin();
    auto w = wildcards_.rbegin();
    // Merges the two rising index lists from their ends, larger index first: own entries 2 and 7
    // with wildcard 5 are visited as 7, 5, 2. That keeps the rule that the last in file order
    // wins.
    while (a != own.rend() || w != wildcards_.rend()) {
      uint32_t index;
      if (w == wildcards_.rend() || (a != own.rend() && *a > *w)) {
        index = *a++;
      } else {
        index = *w++;
        // Entries from the plan's own list already match by lookup; only wildcards need the
        // character test.
        if (!PlanRatesKeyMatches(copy_[index].Key, key)) continue;
      }
      if (PlanRatesDateMatches(copy_[index].Block, date, anniversary)) {
        result = copy_[index].Block;
        any = true;
        break;
      }
    }
  } else {
    // Every key node in file order; the records of the plan are read and tested.
    const int64_t size = DataFile().Size();
    const uint8_t keySize = Header.KeySize;
    std::string node;
    for (int32_t i = 0; i < Header.NumberOfKeys; ++i) {
      // Reading a record moves the file position, so each node is sought from its number and not
      // read on from the last one.
      SeekPosition(Header.HeaderLength + static_cast<int64_t>(i) * NodeSize);
      if (!ReadNextKey(node) || node.size() < static_cast<size_t>(keySize) + 4) break;
      if (!PlanRatesKeyMatches(std::string_view(node).substr(0, keySize), key)) continue;
      const int32_t position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + keySize);
      if (position <= 0 || position >= size) continue;
      SeekPosition(position);
      Record.assign(kPRRecordLength, '\0');
      ReadRecord(Record);
      DecodeRecord();
      if (PlanRatesDateMatches(RateBlock, date, anniversary)) {
        result = RateBlock;
        any = true;
      }
    }
  }
  // Only the file scan changes Record; a result from RateList or the memory copy leaves it as it
  // was.
  RateBlock = any ? result : tPRBlock{};
  return any;
}
