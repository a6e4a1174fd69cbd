// The rate file: keys, the search of the key tree, the rates of a record
// and the table types.
#include "files/ratefile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/idxformat.h"

namespace {

// Gives exactly `n` characters: longer text is cut and shorter text is filled with blanks. Callers
// index fixed positions, such as name[5] and name[7], so they rely on this length.
std::string RateFit(std::string_view s, size_t n) {
  std::string t(s.substr(0, std::min(s.size(), n)));
  t.resize(n, ' ');
  return t;
}

// A length-prefixed text of at most `width` characters at `offset` of the
// descriptor, blank-padded to `width`.
std::string PrefixedText(const tRateDescriptor& d, size_t offset, size_t width) {
  // Starting from all blanks means a short text, or an offset past the end of the descriptor,
  // needs no padding step of its own.
  std::string s(width, ' ');
  if (offset >= d.size()) return s;
  // The byte at `offset` is the length and the characters follow it. A length above `width` is
  // cut, and the loop also stops at the end of the descriptor.
  const size_t n = std::min<size_t>(d[offset], width);
  for (size_t i = 0; i < n && offset + 1 + i < d.size(); ++i) s[i] = static_cast<char>(d[offset + 1 + i]);
  return s;
}

bool BeginsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// A decimal number with "." as its point, leading blanks allowed.
bool ParseValue(std::string_view text, double& value) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string_view t = text.substr(i);
  // std::from_chars takes a minus sign but not a plus sign, so a leading "+" is removed first.
  if (!t.empty() && t[0] == '+') t.remove_prefix(1);
  if (t.empty()) return false;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
  // The whole text must be used up, so "1.5x" or a trailing blank fails. std::from_chars also
  // reads "inf" and "nan", which the last test refuses.
  return ec == std::errc() && end == t.data() + t.size() && std::isfinite(value);
}

// Whether the first `n` bytes of `held` are `key` blank padded or cut to `n`.
bool SameAsFitted(const std::string& held, const std::string& key, size_t n) {
  // `held` must have at least `n` bytes, which SetRates checks before calling. With `n` 12 and a
  // key of 10 characters, 10 are compared and the last 2 must be blank.
  const size_t k = std::min(key.size(), n);
  if (k && std::memcmp(held.data(), key.data(), k) != 0) return false;
  for (size_t i = k; i < n; ++i)
    if (held[i] != ' ') return false;
  return true;
}

const std::string kReadErrorLine = "MF/RF Read Error...Closing and Reopening";

}  // namespace

int32_t tRateRecordView::Stored(int age) const {
  // An age outside the table reads as 0 rather than as bytes beyond the values.
  if (age < 0 || age >= kRateCount) return 0;
  return GetInt32LE(&r[kRateValuesOffset + 4 * static_cast<size_t>(age)]);
}

namespace {

// MakeRateKey into `key`, whose room is kept from one key to the next.
void MakeRateKeyInto(std::string& key, std::string_view name, char default6, char defaultCode, char default8,
                     const tRateDescriptor* descriptor, uint8_t keyLength) {
  char n[10];
  for (size_t i = 0; i < 10; ++i) n[i] = i < name.size() ? name[i] : ' ';
  key.assign(kRateKeyLength, ' ');
  // Positions 5, 6 and 7 take their default only when the name is blank there. Positions 8 and 9
  // are copied as they are, so a blank stays blank.
  for (size_t i = 0; i < 6; ++i) key[i] = n[i];
  if (key[5] == ' ') key[5] = default6;
  key[6] = n[6] == ' ' ? defaultCode : n[6];
  key[7] = n[7] == ' ' ? default8 : n[7];
  key[8] = n[8];
  key[9] = n[9];
  // Positions 10 to 17 come from the descriptor, and only for files whose keys are longer than 12
  // bytes. Otherwise they stay blank.
  if (keyLength > 12 && descriptor) {
    const tRateDescriptor& d = *descriptor;
    const std::string cls = PrefixedText(d, 2, 2);
    // With blank text at offset 2, the two later parts are not filled in either.
    if (cls != "  ") {
      key.replace(10, 2, cls);
      // d[1] picks one of a row of 4-byte entries, each a length byte and 3 characters. For d[1] =
      // 2 the offset is 7 + 8 = 15, with the characters at 16 to 18.
      key.replace(12, 3, PrefixedText(d, 7 + 4 * static_cast<size_t>(d[1]), 3));
      key.replace(15, 3, PrefixedText(d, 19, 3));
    }
  }
}

}  // namespace

std::string MakeRateKey(std::string_view name, char default6, char defaultCode, char default8,
                        const tRateDescriptor* descriptor, uint8_t keyLength) {
  std::string key;
  MakeRateKeyInto(key, name, default6, defaultCode, default8, descriptor, keyLength);
  return key;
}

tRFClass::tRFClass() = default;

void tRFClass::SetKey(std::string_view name, char default6, char defaultCode, char default8,
                      const tRateDescriptor* descriptor) {
  ShowProcedureName("RF SetKey");
  // The key size comes from the header, so the header must be current before this runs.
  // FileNodeSize, set below, is what the node reads go by, so SetKey must come before FindKey.
  MakeRateKeyInto(LookForKey, name, default6, defaultCode, default8, descriptor, Header.KeySize);
  LastKey.assign(LookForKey, 0, kRateTableTextLength);
  FileNodeSize = static_cast<uint16_t>(Header.KeySize + kNodeOverhead);
}

// Reads one node of FileNodeSize bytes. Only a full-length read counts. Each failure is written to
// stdout and the log, and the file is reopened in the same write mode before the next try. After
// kRateReadRetries failures the answer is false and `node` must not be used.
bool tRFClass::ReadNodeAt(int64_t position, std::string& node) {
  tIdxFile& f = DataFile();
  node.assign(FileNodeSize, '\0');
  for (int bad = 0; bad < kRateReadRetries; ++bad) {
    // A negative position, as a damaged link may give, is counted as a failed read without asking
    // the file.
    const int64_t got = position >= 0 ? f.ReadAt(position, node.data(), node.size()) : -1;
    if (got == static_cast<int64_t>(node.size())) return true;
    std::fputs((kReadErrorLine + "\n").c_str(), stdout);
    std::fflush(stdout);
    Log.WriteMessage(kReadErrorLine + " " + Path());
    f.Reopen(f.CanWrite());
  }
  return false;
}

// Serves a node from one block read that holds the whole node area. False means only that the copy
// can't answer, and FindKey then reads that node from the file.
bool tRFClass::NodeFromCopy(int64_t position, std::string& node) {
  if (!UseNodeCopy) return false;
  const uint16_t nodeSize = FileNodeSize;
  // The copy belongs to one header image. When the header differs, the nodes may have changed too,
  // so the remembered ends of walks are dropped along with the copy.
  if (!nodeAreaValid_ || nodeHeader_ != Header.Image) {
    nodeAreaValid_ = false;
    walkEnds_.clear();
    const int64_t count = std::max<int32_t>(Header.NumberOfKeys, 0);
    const int64_t want = count * nodeSize;
    // Above 64 MiB (1 << 26 bytes) no copy is made and nodes are read singly. The copy stays
    // marked invalid, so FindKey keeps no walk ends either.
    if (nodeSize == 0 || want > (int64_t{1} << 26)) return false;
    nodeArea_.assign(static_cast<size_t>(want), '\0');
    const int64_t got = DataFile().ReadAt(Header.HeaderLength, nodeArea_.data(), nodeArea_.size());
    // Only whole nodes count; the others are read (and their faults met) one by one.
    nodeArea_.resize(got > 0 ? static_cast<size_t>(got - got % nodeSize) : 0);
    // A short or failed read still counts as a valid copy, perhaps an empty one. The positions it
    // lacks fail the range test below and are not loaded again under this header.
    nodeHeader_ = Header.Image;
    nodeAreaValid_ = true;
  }
  const int64_t offset = position - Header.HeaderLength;
  // The position must fall on a node boundary and the whole node must lie inside the copy. With
  // 30-byte nodes, offset 60 is accepted and 65 is not.
  if (offset < 0 || offset % nodeSize != 0 || offset + nodeSize > static_cast<int64_t>(nodeArea_.size()))
    return false;
  node.assign(nodeArea_, static_cast<size_t>(offset), nodeSize);
  return true;
}

// Walks the key tree and leaves in Node the last node reached, whether or not its key matches.
// SetRates compares the keys again to tell a hit from a miss.
void tRFClass::FindKey() {
  ShowProcedureName("RF FindKey");
  const uint8_t keySize = Header.KeySize;
  // When there is nothing to search, Node keeps a blank key instead of the result of the previous
  // look-up.
  Node = tIndexNode{};
  Node.Key.assign(keySize, ' ');
  if (Header.NumberOfKeys <= 0 || keySize == 0 || !DataFile().IsOpen()) return;
  const std::string sought = RateFit(LookForKey, keySize);
  // A key sought before under the nodes in memory ends where it ended.
  const bool copyCurrent = UseNodeCopy && nodeAreaValid_ && nodeHeader_ == Header.Image;
  if (copyCurrent) {
    if (const auto kept = walkEnds_.find(sought); kept != walkEnds_.end()) {
      Node = kept->second;
      return;
    }
  }
  // Kept only when every node came from memory, under the header that is
  // current when the walk ends.
  bool fromCopy = true;
  // Remembers where this walk ended, misses included, so the same key needs no second walk. Walks
  // that read any node from the file are left out, because the copy did not supply them.
  const auto keep = [&] {
    if (!fromCopy || !UseNodeCopy || !nodeAreaValid_ || nodeHeader_ != Header.Image) return;
    // A run looks up a few hundred tables; more start the table afresh.
    if (walkEnds_.size() >= 4096) walkEnds_.clear();
    walkEnds_[sought] = Node;
  };
  std::string raw;
  // Loads a node into Node: the key, then the data position, left link and right link as 4-byte
  // little-endian numbers. The copy is tried first, the file second.
  auto take = [&](int64_t position) {
    if (!NodeFromCopy(position, raw)) {
      fromCopy = false;
      if (!ReadNodeAt(position, raw)) return false;
    }
    const auto* p = reinterpret_cast<const uint8_t*>(raw.data());
    Node.Key = raw.substr(0, keySize);
    Node.DataPosition = GetInt32LE(p + keySize);
    Node.LeftLink = GetInt32LE(p + keySize + 4);
    Node.RightLink = GetInt32LE(p + keySize + 8);
    return true;
  };
  // Discards the node reached so far, so that a broken walk does not leave an unrelated key
  // behind.
  auto giveUp = [&]() {
    Node = tIndexNode{};
    Node.Key.assign(keySize, ' ');
  };
  if (!take(Header.TreeTop)) return giveUp();
  for (int32_t steps = 0;; ++steps) {
    // Keys are compared as unsigned bytes over the full key size. A node key greater than the
    // sought one leads left, a smaller one right.
    const int c = std::memcmp(Node.Key.data(), sought.data(), keySize);
    int32_t link = 0;
    if (c > 0)
      link = Node.LeftLink;
    else if (c < 0)
      link = Node.RightLink;
    // A link of 0 means there is no child, so the sought key is absent and Node stays at its
    // would-be parent.
    if (c == 0 || link == 0) return keep();
    // A walk longer than the file has keys runs in a loop.
    if (steps >= Header.NumberOfKeys) {
      giveUp();
      return keep();
    }
    // A failed read is not remembered, unlike a loop, so the next look-up of this key tries the
    // file again.
    if (!take(link)) return giveUp();
  }
}

// The bytes of a record that may hold rates: its length without the change stamp, but never below
// kRateRecordLength. SetRates uses it to bound the select rows.
int32_t tRFClass::RecordLimit() const {
  const int32_t length = EffectiveRecordLength(Header);
  return std::max<int32_t>(kRateRecordLength, length - static_cast<int32_t>(kChangeStampSize));
}

// Turns the node found by FindKey into Rates: it checks the key, reads the record, scales the
// stored integers, shifts them by the start age and lays the select row for age `t` over them. A
// miss gives NotFound and all-zero rates.
void tRFClass::SetRates(uint8_t t, uint8_t startAge, bool /*release*/, bool selectWanted, char defaultCode) {
  ShowProcedureName("RF SetRates");
  TableText.assign(LookForKey, 0, kRateTableTextLength);
  DataPosition = 0;
  int s = startAge;
  // The start age shifts the table only if the code letter in the key differs from the default.
  // MakeRateKeyInto puts the default there when the name has a blank, so such names are not
  // shifted.
  if (LookForKey.size() > 6 && defaultCode == LookForKey[6]) s = 0;
  const uint8_t keySize = Header.KeySize;
  // This is where a miss is recognised, since FindKey leaves Node at the nearest node it reached.
  if (keySize == 0 || Node.Key.size() < keySize || !SameAsFitted(Node.Key, LookForKey, keySize)) {
    NotFound = true;
    Rates.fill(0);
    return;
  }
  NotFound = false;
  DataPosition = Node.DataPosition;
  if (DataPosition <= 0) RateRecord.fill(0);
  if (DataPosition > 0) {
    const int64_t got = DataFile().ReadAt(DataPosition, RateRecord.data(), RateRecord.size());
    if (got < static_cast<int64_t>(RateRecord.size())) {
      // Short at the end of the file: the rest reads as zero.
      const size_t keep = got > 0 ? static_cast<size_t>(got) : 0;
      std::fill(RateRecord.begin() + static_cast<std::ptrdiff_t>(keep), RateRecord.end(), 0);
    }
  }
  tRateRecordView view{RateRecord};
  const int distance = view.SelectDistance();
  const int period = view.SelectPeriod();
  // Distance and period place the second read below, so values out of range reject the table
  // before they can be used. A period of at most 40 needs 41 entries, or 164 bytes, of SelectRow.
  if (distance < 0 || distance > kRateRecordLength || period >= 41) {
    NotFound = true;
    Rates.fill(0);
    return;
  }
  const int n = std::min<int>(view.AgeCount(), kRateCount);
  // A zero decimals byte gets a default: 133 & 0x7F is 5, so the scale is 100000 and a stored
  // 12345 becomes 0.12345.
  if (RateRecord[33] == 0) {
    RateRecord[33] = 133;
    RateRecord[31] = 2;
  }
  RateRecord[31] &= 0x7F;
  const int d = RateRecord[33] & 0x7F;
  double scale = 1;
  for (int i = 0; i < d; ++i) scale *= 10;
  // The rate at age 120 may not be below the one at 119. With 900 at 119 and 0 at 120, both become
  // 900. This is done before the kept rates are compared, as they are stored with the adjusted
  // record.
  if (view.Stored(120) < view.Stored(119))
    PutInt32LE(&RateRecord[kRateValuesOffset + 4 * 120], view.Stored(119));
  auto value = [&](int32_t stored) { return RoundDecimals(d, stored / scale); };

  // The start age is a byte and can exceed the last index, so it is capped before it is used in
  // the key and the loops.
  s = std::min(s, kRateCount - 1);
  const uint64_t keptAs = DecodedRatesKey(DataPosition, s);
  // Position and shift alone are not enough: the record must also be identical, so a table changed
  // in place is decoded anew. Select rates are laid on afterwards and are not part of what is
  // kept.
  if (const auto kept = decodedRates_.find(keptAs); kept != decodedRates_.end() && kept->second.Record == RateRecord) {
    Rates = kept->second.Rates;
  } else {
    // Ages up to the start age take the rate of age 0. With s = 3, Rates[0] to Rates[3] hold
    // stored age 0 and Rates[4] holds stored age 1.
    for (int i = 0; i <= s; ++i) Rates[static_cast<size_t>(i)] = value(view.Stored(0));
    if (n >= kRateCount) {
      for (int i = s; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = value(view.Stored(i - s));
    } else {
      for (int i = s; i < n; ++i) Rates[static_cast<size_t>(i)] = value(view.Stored(i - s));
      // Ages from the record's count on are zero, including those the first loop has just filled
      // when the start age lies beyond the count.
      for (int i = n; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = 0;
    }
    // A rate file has a few hundred tables; past that many the kept rates start afresh.
    constexpr size_t kMostKept = 1024;
    if (decodedRates_.size() >= kMostKept) decodedRates_.clear();
    decodedRates_.insert_or_assign(keptAs, tDecodedRates{RateRecord, Rates});
  }

  const int first = view.FirstSelectAge();
  const int last = view.LastSelectAge();
  // The select ages are shifted by the start age as well. Outside their range, or when the caller
  // wants no select rates, the base table stands.
  if (period != 0 && selectWanted && s + first <= t && t <= s + last) {
    // Each select age has a row of period + 1 values. With first 20, s 0, t 25 and period 15, the
    // index is 5 and the row starts 5 * 16 * 4 = 320 bytes after `distance`.
    const int64_t index = t - first - s;
    const int64_t offset = distance + index * (period + 1) * 4;
    const int64_t need = static_cast<int64_t>(period + 1) * 4;
    // A row that would run past the record is skipped, so bytes of a neighbouring record are not
    // taken for rates.
    if (offset >= 0 && offset + need <= RecordLimit()) {
      SelectRow.fill(0);
      const int64_t got = DataFile().ReadAt(DataPosition + offset, SelectRow.data(), SelectRow.size());
      // The read asks for the full SelectRow, which may be more than this row needs, so a short
      // result is zero-filled and not refused.
      if (got < static_cast<int64_t>(SelectRow.size())) {
        const size_t keep = got > 0 ? static_cast<size_t>(got) : 0;
        std::fill(SelectRow.begin() + static_cast<std::ptrdiff_t>(keep), SelectRow.end(), 0);
      }
      // Entry k + 1 of the row replaces the rate at age t + k; the first entry is passed over.
      // With t 25 and period 15, ages 25 to 39 are replaced and later ages keep the base rates.
      for (int k = period - 1; k >= 0; --k) {
        const int entry = t + k;
        if (entry > kRateCount - 1) continue;
        Rates[static_cast<size_t>(entry)] = value(GetInt32LE(&SelectRow[4 * static_cast<size_t>(k + 1)]));
      }
    }
  }
}

void tRFClass::GetTable(uint8_t selectIssueAge, char default6, char defaultCode, char default8, bool selectWanted,
                        const tRateDescriptor* descriptor, uint8_t startAge, const std::string& name) {
  ShowProcedureName("RF GetTable");
  const std::string name10 = RateFit(name, 10);
  const std::string first8 = name10.substr(0, 8);
  // These names ask for no table. Rates become zero, while NotFound, LastKey, TableText and
  // RateRecord stay as the caller left them.
  if (first8 == "N/A     " || first8 == "0       ") {
    Rates.fill(0);
    return;
  }
  if (!DataFile().IsOpen()) {
    // The key is still built with the file closed, so that LastKey and TableText name the table
    // that was asked for.
    SetKey(name10, default6, defaultCode, default8, descriptor);
    TableText = LookForKey.substr(0, kRateTableTextLength);
    NotFound = true;
    Rates.fill(0);
    return;
  }
  // The header is read again at each look-up unless reading it would give
  // the one held (the file read from memory and unchanged).
  if (!keptHeader_.Holds(*this)) {
    if (ReadHeader(DataFile(), Header, "Rate File"))
      keptHeader_.Drop();
    else
      keptHeader_.Keep(*this);
  }
  // The order matters: SetKey needs the header, FindKey needs the key and node size from SetKey,
  // and SetRates needs the node from FindKey.
  SetKey(name10, default6, defaultCode, default8, descriptor);
  FindKey();
  SetRates(selectIssueAge, startAge, true, selectWanted, defaultCode);
}

void tRFClass::ReadSelectTable(const std::string& name, uint8_t b, uint8_t startAge, char defaultCode,
                               const tRateDescriptor* descriptor) {
  const std::string n = RateFit(name, 10);
  // The name's own characters at 5 and 7 serve as their defaults, so a blank there stays blank.
  // Only the code letter at position 6 can be filled in.
  GetTable(b, n[5], defaultCode, n[7], true, descriptor, startAge, n);
}

// Tells whether a read sets all that tRateReads keeps without carrying anything over from the read
// before. Types "C" and "M" can finish without a look-up and leave LastKey as it was, so they are
// refused.
bool RateReadStandsAlone(char typeLetter, std::string_view name) {
  switch (typeLetter) {
    case '%':
    case 'P':
    case 'S':
    case 'A':
    case 'D':
    case 'I':
    case 'U':
    case 'V':
      break;
    default:
      return false;
  }
  // Most names start with neither "N" nor "0", and most types are not "V".
  const char lead = name.empty() ? ' ' : name[0];
  if (lead != 'N' && lead != '0' && typeLetter != 'V') return true;
  char first8[8];
  for (size_t i = 0; i < 8; ++i) first8[i] = i < name.size() ? name[i] : ' ';
  const std::string_view first(first8, 8);
  // GetTable answers these names without setting LastKey or TableText, so a kept copy would hold
  // those of an earlier read.
  if (first == "N/A     " || first == "0       ") return false;
  // Type "V" puts digits in place of the "*", so the name "*" would be looked up as "0", which is
  // one of the names refused above.
  return typeLetter != 'V' || first.find('*') == std::string_view::npos;
}

void tRFClass::VOT(const std::string& name, double divisor, bool& hasSelect, uint8_t selectIssueAge,
                   uint8_t startAge, char defaultCode, char typeLetter, const tRateDescriptor* descriptor,
                   const std::string& leadingText) {
  // Kept reads answer only for bytes held in memory that no one else
  // writes, and under the header a read would take as it is.
  tIdxFile& data = DataFile();
  const std::shared_ptr<tHeldFile>& bytes = data.HeldBytes();
  // While procedure names are shown every request takes the full read, so that the trace shows its
  // steps.
  if (!KeepReads || !bytes || data.CanWrite() || ProcedureNamesShown() ||
      !RateReadStandsAlone(typeLetter, name)) {
    ReadVOT(name, divisor, hasSelect, selectIssueAge, startAge, defaultCode, typeLetter, descriptor, leadingText);
    return;
  }
  keptReads_.Follow(bytes, data.SharedWriteCount());
  // The request laid out in one piece: the name's first 10 characters,
  // blank-padded, the letters and ages, the divisor and the descriptor.
  std::string& id = keptReadName_;
  // The five single bytes are the type, the code letter, the two ages and a mark for the
  // descriptor. `leadingText` is left out because ReadVOT does not use it.
  id.assign(10 + 5 + sizeof divisor + (descriptor ? descriptor->size() : 0), ' ');
  std::memcpy(id.data(), name.data(), std::min<size_t>(name.size(), 10));
  char* at = id.data() + 10;
  *at++ = typeLetter;
  *at++ = defaultCode;
  *at++ = static_cast<char>(selectIssueAge);
  *at++ = static_cast<char>(startAge);
  *at++ = descriptor ? 'd' : '-';
  // The divisor goes in as raw bytes, so only a bit-identical divisor finds the kept read.
  std::memcpy(at, &divisor, sizeof divisor);
  at += sizeof divisor;
  if (descriptor) std::memcpy(at, descriptor->data(), descriptor->size());
  if (const tRateReads::tRead* kept = keptReads_.Find(id); kept && keptHeader_.Holds(*this)) {
    // Only the five members that Give copies are set. LookForKey, Node, DataPosition and SelectRow
    // still belong to an earlier read.
    tRateReads::Give(*kept, *this);
    hasSelect = RateRecord[28] != 0;
    return;
  }
  ReadVOT(name, divisor, hasSelect, selectIssueAge, startAge, defaultCode, typeLetter, descriptor, leadingText);
  // A file has a few hundred tables read at a few ages; past that many the
  // kept reads start afresh.
  constexpr size_t kMostKeptReads = 4096;
  keptReads_.Keep(id, *this, kMostKeptReads);
}

void tRateReads::Follow(const std::shared_ptr<tHeldFile>& bytes, uint64_t writes) {
  // When neither side orders before the other, both refer to the same owner. Other bytes, bytes
  // already released or a changed write count make each kept read stale.
  if (bytes_.owner_before(bytes) || bytes.owner_before(bytes_) || bytes_.expired() || writes_ != writes) {
    reads_.clear();
    bytes_ = bytes;
    writes_ = writes;
  }
}

// The pointer leads into reads_, so it must be used before Follow or Keep changes the table.
const tRateReads::tRead* tRateReads::Find(const std::string& id) const {
  const auto kept = reads_.find(id);
  return kept == reads_.end() ? nullptr : &kept->second;
}

void tRateReads::Give(const tRead& read, tRFClass& file) {
  file.Rates = read.Rates;
  file.RateRecord = read.Record;
  file.NotFound = read.NotFound;
  file.LastKey = read.LastKey;
  file.TableText = read.TableText;
}

void tRateReads::Keep(const std::string& id, const tRFClass& file, size_t most) {
  // The table is emptied when full instead of dropping single entries, so it holds at most `most`
  // reads.
  if (reads_.size() >= most) reads_.clear();
  reads_.insert_or_assign(id, tRead{file.Rates, file.RateRecord, file.NotFound, file.LastKey, file.TableText});
}

void tRFClass::ReadVOT(const std::string& name, double divisor, bool& hasSelect, uint8_t selectIssueAge,
                       uint8_t startAge, char defaultCode, char typeLetter, const tRateDescriptor* descriptor,
                       const std::string& /*leadingText*/) {
  const std::string name10 = RateFit(name, 10);
  if (ProcedureNamesShown()) ShowProcedureName(std::string("RF VOT ") + typeLetter + name10);
  // The record is cleared and given the name first. After a miss it therefore holds just the name,
  // and byte 28 is zero, so `hasSelect` comes out false.
  RateRecord.fill(0);
  std::memcpy(RateRecord.data(), name10.data(), 10);
  NotFound = false;
  const uint8_t b = selectIssueAge;
  switch (typeLetter) {
    case '%':
    case 'P':
    case 'S':
      TableTypeS(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'A':
      TableTypeA(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'C':
      TableTypeC(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'D':
      TableTypeD(name10, divisor, b, defaultCode, descriptor);
      break;
    case 'I':
      TableTypeI(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'M':
      TableTypeM(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'U':
      TableTypeU(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    case 'V':
      TableTypeV(name10, divisor, b, startAge, defaultCode, descriptor);
      break;
    default:
      // An unknown type letter leaves Rates untouched, so the caller must look at NotFound.
      TableText = RateFit(std::string(1, typeLetter) + ":" + name10, kRateTableTextLength);
      NotFound = true;
      break;
  }
  hasSelect = RateRecord[28] != 0;
}

void tRFClass::TableTypeA(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeA:" + name.substr(0, 8));
  GetTable(b, name[5], defaultCode, name[7], false, descriptor, startAge, name);
  if (NotFound) return;
  // SetRates has already done this for a table it found. It takes effect here for the names
  // GetTable answers without reading a record.
  if (RateRecord[33] == 0) {
    RateRecord[33] = 133;
    RateRecord[31] = 2;
  }
  const int n = std::min<int>(RateRecord[26], kRateCount);
  const int m = n - b;  // ages of the table from b on
  const tRateArray r = Rates;
  // An age at or beyond the end of the table gives zero rates but is not reported as not found.
  if (m <= 0) {
    Rates.fill(0);
    return;
  }
  // Index 0 becomes age `b`. With n = 100 and b = 35, m is 65: Rates[0] to Rates[64] hold ages 35
  // to 99, and the rate of age 99 fills the rest.
  for (int i = 0; i < m; ++i) Rates[static_cast<size_t>(i)] = r[static_cast<size_t>(b + i)] / divisor;
  for (int i = m; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = Rates[static_cast<size_t>(m - 1)];
}

// Reads the name itself as a list of rates separated by ";". "0.5;0.6" gives 0.5 and then 0.6 for
// all later entries. If a piece is not a number, the name is looked up as a table instead.
void tRFClass::TableTypeC(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeC:" + name.substr(0, 8));
  std::string text = RateFit(name, 10);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // A blank name counts as a single rate of zero.
  if (text.empty()) text = "0";
  TableText = RateFit("C:" + RateFit(name, 10), kRateTableTextLength);
  NotFound = false;
  int decimals = CFRateOptions.MinimumDecimals;
  bool bad = false;
  size_t count = 0;
  std::string_view rest = text;
  std::string_view lastPiece;
  while (count < static_cast<size_t>(kRateCount)) {
    const size_t semi = rest.find(';');
    const std::string_view piece = rest.substr(0, semi);
    double v = 0;
    if (!ParseValue(piece, v)) bad = true;
    Rates[count++] = v / divisor;
    lastPiece = piece;
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  const size_t point = lastPiece.find('.');
  // The places come from the last piece only: "0.125" gives 3, which is used if it exceeds the
  // configured minimum.
  const int places = static_cast<int>(point == std::string_view::npos ? lastPiece.size() : lastPiece.size() - point - 1);
  decimals = std::max(decimals, places);
  // The record gets the fields of a table without select rates, so ReadVOT and its callers can
  // read them as after a look-up.
  RateRecord[26] = 120;
  RateRecord[28] = 0;
  RateRecord[31] = static_cast<uint8_t>(std::min(decimals, 255));
  for (size_t i = count; i < static_cast<size_t>(kRateCount); ++i) Rates[i] = Rates[count - 1];
  if (bad) {
    NotFound = false;
    // The look-up replaces the rates parsed so far and decides NotFound.
    TableTypeS(name, divisor, b, startAge, defaultCode, descriptor);
  }
}

void tRFClass::TableTypeD(const std::string& name, double divisor, uint8_t b, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeD:" + name.substr(0, 8));
  // The start age is 0, so nothing is shifted. `b` only chooses the select row, and the rates stay
  // indexed by age.
  GetTable(b, name[5], defaultCode, name[7], true, descriptor, 0, name);
  if (NotFound) return;
  const int n = std::min<int>(RateRecord[26], kRateCount);
  // Without values there is no last rate to repeat, and n - 1 below would be out of range.
  if (n == 0) {
    NotFound = true;
    Rates.fill(0);
    return;
  }
  // A rate over 1 is the rate itself.
  if (divisor != 1.0)
    for (int i = 0; i < n; ++i) Rates[static_cast<size_t>(i)] /= divisor;
  for (int i = n; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = Rates[static_cast<size_t>(n - 1)];
}

void tRFClass::TableTypeI(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeI:" + name.substr(0, 8));
  ReadSelectTable(name, b, startAge, defaultCode, descriptor);
  if (NotFound) return;
  // One rate, that of age `b`, is used for every entry. `b` is a byte and may exceed the table, so
  // it is capped at the last index.
  const double v = Rates[std::min<size_t>(b, kRateCount - 1)] / divisor;
  Rates.fill(v);
}

void tRFClass::TableTypeM(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  TableTypeC(name, divisor, b, startAge, defaultCode, descriptor);
}

void tRFClass::TableTypeS(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeS:" + name.substr(0, 8));
  ReadSelectTable(name, b, startAge, defaultCode, descriptor);
  // Names starting with "CSO01" are returned as read, neither shifted to age `b` nor divided.
  if (NotFound || BeginsWith(name, "CSO01")) return;
  const int n = std::min<int>(RateRecord[26], kRateCount);
  const tRateArray r = Rates;
  for (int i = 0; i < kRateCount; ++i) {
    const int from = b + i;
    double v = 0;
    // With n = 100 and b = 98, entry 0 is age 98 and all later entries are age 99. If the table
    // ends at or before `b`, the entries from `b` on are still used, since SetRates may have
    // placed select rates there.
    if (n > b)
      v = r[static_cast<size_t>(std::min(from, n - 1))];
    else if (from < kRateCount)
      v = r[static_cast<size_t>(from)];
    Rates[static_cast<size_t>(i)] = v / divisor;
  }
}

void tRFClass::TableTypeU(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeU:" + name.substr(0, 8));
  ReadSelectTable(name, b, startAge, defaultCode, descriptor);
  if (NotFound || BeginsWith(name, "CSO01")) return;
  const int p = RateRecord[28];
  const int n = std::min<int>(RateRecord[26], kRateCount);
  const tRateArray r = Rates;
  // With select rates only those are used: for p = 10 and b = 30, ages 30 to 39, the last one
  // repeated. Without them the table is taken from age 0, not from `b`.
  if (p != 0) {
    for (int i = 0; i < p; ++i)
      Rates[static_cast<size_t>(i)] = r[static_cast<size_t>(std::min(b + i, kRateCount - 1))] / divisor;
    for (int i = p; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = Rates[static_cast<size_t>(p - 1)];
  } else if (n > 0) {
    for (int i = 0; i < n; ++i) Rates[static_cast<size_t>(i)] = r[static_cast<size_t>(i)] / divisor;
    for (int i = n; i < kRateCount; ++i) Rates[static_cast<size_t>(i)] = Rates[static_cast<size_t>(n - 1)];
  } else {
    Rates.fill(0);
  }
}

// Joins several tables whose names differ in one digit. The select rates of each follow those of
// the one before, until a table is missing, has no select period or the digits run out.
void tRFClass::TableTypeV(const std::string& name, double divisor, uint8_t b, uint8_t startAge, char defaultCode,
                          const tRateDescriptor* descriptor) {
  if (ProcedureNamesShown()) ShowProcedureName("RF TableTypeV:" + name.substr(0, 8));
  const std::string name10 = RateFit(name, 10);
  size_t varying = name10.find('*');
  int digit = 0;
  // Without a "*" the ninth character varies, starting from the digit it already holds, or from 0
  // if it is not a digit.
  if (varying == std::string::npos || varying >= 10) {
    varying = 8;
    digit = (name10[8] >= '0' && name10[8] <= '9') ? name10[8] - '0' : 0;
  }
  tRateArray result{};
  int a = 0;
  bool any = false;
  for (; digit <= 9 && a < kRateCount; ++digit) {
    std::string piece = name10;
    piece[varying] = static_cast<char>('0' + digit);
    ReadSelectTable(piece, b, startAge, defaultCode, descriptor);
    if (NotFound) break;
    any = true;
    const int p = RateRecord[28];
    if (p == 0) break;  // a piece without values ends the table
    // `a` is the next free entry. If two pieces have periods of 10 and 5, they fill entries 0 to 9
    // and 10 to 14, and entry 14 is then repeated to the end.
    for (int k = 0; k < p && a + k < kRateCount; ++k)
      result[static_cast<size_t>(a + k)] = Rates[static_cast<size_t>(std::min(b + k, kRateCount - 1))] / divisor;
    a += p;
  }
  if (!any) {
    NotFound = true;
    Rates.fill(0);
    return;
  }
  if (a > 0)
    for (int i = a; i < kRateCount; ++i) result[static_cast<size_t>(i)] = result[static_cast<size_t>(a - 1)];
  // LastKey holds the digit of the last piece tried, which may be a missing one, so the "*" is put
  // back to stand for the whole series.
  if (varying < LastKey.size()) LastKey[varying] = '*';
  Rates = result;
  // The missing piece that ended the loop has set NotFound, which must not hide the pieces that
  // were found.
  NotFound = false;
}

tRateSpec tRateSpec::FromText(std::string_view text) {
  tRateSpec s;
  if (text.empty()) return s;
  s.Kind = text[0];
  // The key is cut to its fixed size. If the text is shorter, the rest of Key keeps its initial
  // value.
  std::memcpy(s.Key.data(), text.data() + 1, std::min(s.Key.size(), text.size() - 1));
  return s;
}
