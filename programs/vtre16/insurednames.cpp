// Insured names from the company's in-force extract, and the names of the
// converted files.
//
// The in-force extract EKRE01IN.XTR is sorted by the decoded policy key. The
// name of an insured is found by halving the record numbers with the
// 13-character search key, then stepping back to the first record with that
// key. The policy keys of all records are read once, on the first look-up,
// and kept in memory in record order (the key is the first 25 characters of
// the policy-key field, trailing blanks removed, padded or cut to the
// policy-number width, as the extract decoding gives it); the halving and
// the stepping back run over them exactly as over the records. When the keys
// stand in ascending order, as a sound extract holds them, the first record
// of a key is found from the record found last (the insureds come mostly in
// the extract's order): the same record the halving and stepping back give,
// in a few comparisons. The name is
// taken from the bytes of the record found; only when a name part shares
// bytes with a field that the extract decoding rewrites in its buffer (the
// policy sequence and the table-rating letter) is the record read and
// decoded through the extract object first.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre16/vtre16.h"
#include "records/extract.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"

namespace {

// <0, 0, >0 as the n bytes at a compare with those at b, bytes as unsigned
// (the sign memcmp gives), 8 bytes at a time: a key is compared several
// times per insured.
inline int CompareKeyBytes(const char* a, const char* b, size_t n) {
  auto load = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    // The first byte the highest.
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  auto order = [](uint64_t x, uint64_t y) { return x < y ? -1 : 1; };
  while (n > 16) {
    const uint64_t x = load(a), y = load(b);
    if (x != y) return order(x, y);
    a += 8;
    b += 8;
    n -= 8;
  }
  if (n >= 8) {
    // The first 8 bytes, then the last 8 (over bytes found equal).
    uint64_t x = load(a), y = load(b);
    if (x != y) return order(x, y);
    x = load(a + n - 8);
    y = load(b + n - 8);
    return x == y ? 0 : order(x, y);
  }
  for (; n > 0; ++a, ++b, --n)
    if (*a != *b) return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
  return 0;
}

// The n bytes at `from` put at `to` (a name part, a few bytes mostly).
inline void CopyNameBytes(char* to, const char* from, size_t n) {
  if (n <= kSOAFewBytes) CopyFewBytes(to, from, n);
  else std::memcpy(to, from, n);
}

// The policy keys of the in-force extract, record after record, each
// keyWidth_ bytes.
struct tExtractKeys {
  bool loaded = false;
  bool usable = false;
  // The name can be taken from the record's bytes as they stand.
  bool rawNames = false;
  // The keys stand in ascending order.
  bool ascending = false;
  // The record found last (the place the next search starts from).
  int32_t lastFound = 0;
  std::shared_ptr<platform::tFile> file;  // the extract, open while names are looked up
  std::vector<XtrLocator> parts;  // the name parts of the layout
  // The bytes of a record the name is taken from, in the name's order:
  // [from, from + width) from the record's start, name parts that follow
  // each other in the record taken as one.
  struct tSpan {
    size_t from;
    size_t width;
  };
  std::vector<tSpan> spans;
  size_t nameLength = 0;  // the characters they give together
  size_t width = 0;
  int32_t count = 0;
  platform::tBlockBuffer keys;
  // The search key and the name of the insured in hand (kept, so that no
  // look-up allocates).
  std::string key;
  std::string name;
  // The extract's bytes read ahead for the names: the insureds are looked up
  // mostly in the extract's own order, so one read serves many of them.
  platform::tBlockBuffer block;
  int64_t blockOffset = 0;
  bool Equal(int32_t n, const std::string& key) const {
    return key.size() == width && CompareKeyBytes(keys.Data() + static_cast<size_t>(n) * width, key.data(), width) == 0;
  }
  // <0, 0, >0 as the key of record a compares with that of record b.
  int Compare(int32_t a, int32_t b) const {
    const char* first = keys.Data();
    return CompareKeyBytes(first + static_cast<size_t>(a) * width, first + static_cast<size_t>(b) * width, width);
  }
  // <0, 0, >0 as the record's key compares with the search key (bytes as
  // unsigned, a prefix smaller).
  int Compare(int32_t n, const std::string& key) const {
    const size_t common = std::min(width, key.size());
    const int c = CompareKeyBytes(keys.Data() + static_cast<size_t>(n) * width, key.data(), common);
    if (c != 0 || width == key.size()) return c;
    return width < key.size() ? -1 : 1;
  }
};
tExtractKeys g_keys;

// The extract read onward for the names, a block at a time.
constexpr size_t kExtractOnwardBlockSize = size_t{1} << 20;

// The bytes [from, from + width) of a record of `length` bytes as the
// extract object's buffer holds it (the record followed by blanks), put at
// `out`; returns the end of what was put.
char* CopyRecordBytes(const char* record, size_t length, size_t from, size_t width, char* out) {
  const size_t inRecord = from < length ? std::min(width, length - from) : 0;
  CopyNameBytes(out, record + from, inRecord);
  if (inRecord < width) std::memset(out + inRecord, ' ', width - inRecord);
  return out + width;
}

// Where a record's decoded policy key comes from: the first 25 characters
// of the policy-key field, trailing blanks removed, padded or cut to the
// policy number width (the same bytes as the field's first 25 characters
// followed by blanks); a blank when the layout has no such field.
struct tPolicyKeyPlace {
  bool defined = Xtr.Has(POxxxx_);
  size_t position = defined ? Xtr.Loc(POxxxx_).Position - 1u : 0;
  size_t width = defined ? Xtr.PolicyNumberWidth : 1;
  size_t taken = std::min<size_t>(width, 25);
  // The key of a record of `length` bytes put at `out` (width characters).
  void Copy(const char* record, size_t length, char* out) const {
    if (!defined) {
      *out = ' ';
      return;
    }
    out = CopyRecordBytes(record, length, position, taken, out);
    if (width > taken) std::memset(out, ' ', width - taken);
  }
};

// The name parts that give characters: text part 6, then 1 to 5, each of
// width 1 to 12 or 15.
std::vector<XtrLocator> NameParts() {
  static const uint16_t kParts[] = {TextPart6, TextPart1, TextPart2, TextPart3, TextPart4, TextPart5};
  std::vector<XtrLocator> parts;
  for (uint16_t part : kParts) {
    if (!Xtr.Has(part)) continue;
    const XtrLocator& l = Xtr.Loc(part);
    if ((l.Width >= 1 && l.Width <= 12) || l.Width == 15) parts.push_back(l);
  }
  return parts;
}

// The characters a name part gives from the extract object's buffer of
// `buffer` bytes.
size_t NamePartWidth(const XtrLocator& part, size_t buffer) {
  const size_t from = part.Position - 1u;
  return std::min<size_t>(part.Width, buffer > from ? buffer - from : 0);
}

bool Overlaps(size_t position, size_t width, const std::vector<XtrLocator>& parts) {
  for (const XtrLocator& p : parts)
    if (position < p.Position + static_cast<size_t>(p.Width) && p.Position < position + width) return true;
  return false;
}

// Whether the name parts keep clear of the bytes the decoding rewrites.
bool NamesFromRawBytes() {
  const std::vector<XtrLocator> parts = NameParts();
  if (Xtr.Has(POxxxx_S) && Xtr.Has(J)) {
    const XtrLocator& l = Xtr.Loc(POxxxx_S);
    if (Overlaps(l.Position, std::min<size_t>(l.Width, 5), parts)) return false;
  }
  if (Xtr.Has(TAxxxRxxxxxx_) && Overlaps(Xtr.Loc(TAxxxRxxxxxx_).Position, 1, parts)) return false;
  return true;
}

// The key table is held in memory: an extract whose keys would take more
// than this is too big to look names up in (about 20 million records).
constexpr uint64_t kMaxKeyTableBytes = uint64_t{256} << 20;

// Said once, in the run log and as a message: names are left out.
void NamesLeftOut(const std::string& why) {
  Log.WriteMessage(why);
  platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", why);
}

void LoadExtractKeys() {
  g_keys.loaded = true;
  g_keys.usable = false;
  if (!Xtr.IsOpen() || Xtr.RecordCount < 1 || Xtr.RecordLength < 2) return;
  auto file = std::make_shared<platform::tFile>();
  const platform::tIoResult opened = file->Open(Xtr.FileName(), platform::tOpenMode::ReadOnly);
  const std::string path = file->Path();
  if (!opened.Ok()) {
    NamesLeftOut("The in-force extract cannot be read: " + opened.Text() + "; insured names are left out");
    return;
  }
  const size_t length = Xtr.RecordLength;
  const tPolicyKeyPlace place;
  g_keys.count = Xtr.RecordCount;
  g_keys.width = place.width;
  g_keys.keys.Clear();
  const uint64_t tableBytes = static_cast<uint64_t>(g_keys.count) * g_keys.width;
  if (tableBytes > kMaxKeyTableBytes) {
    NamesLeftOut("The in-force extract " + path + " is too big to look up insured names (" +
                 std::to_string(g_keys.count) + " records); insured names are left out");
    return;
  }
  // Records are read in blocks; each key is taken from its record followed
  // by blanks, as the extract object's buffer holds it. (The block's memory
  // is the one the names are read through afterwards.)
  const size_t perBlock = std::max<size_t>(1, (size_t{1} << 20) / length);
  platform::tBlockBuffer& block = g_keys.block;
  try {
    g_keys.keys.Resize(static_cast<size_t>(tableBytes));
    block.Reserve(std::max(perBlock * length, kExtractOnwardBlockSize));
    block.Resize(perBlock * length);
  } catch (const std::bad_alloc&) {
    NamesLeftOut("The in-force extract " + path + " is too big to look up insured names (" +
                 std::to_string(g_keys.count) + " records; not enough memory); insured names are left out");
    return;
  }
  int32_t done = 0;
  int64_t offset = 0;
  while (done < g_keys.count) {
    const size_t want = std::min<size_t>(perBlock, static_cast<size_t>(g_keys.count - done)) * length;
    const platform::tIoResult r = file->ReadExactAt(offset, block.Data(), want);
    if (!r.Ok()) {
      NamesLeftOut("The in-force extract cannot be read: " + r.Text() + "; insured names are left out");
      g_keys.keys.Clear();
      block.Clear();
      return;
    }
    char* key = g_keys.keys.Data() + static_cast<size_t>(done) * g_keys.width;
    for (size_t n = 0; n < want / length; ++n, key += g_keys.width)
      place.Copy(block.Data() + n * length, length, key);
    done += static_cast<int32_t>(want / length);
    offset += static_cast<int64_t>(want);
  }
  // The block holds no bytes the names may be taken from yet.
  block.Clear();
  g_keys.blockOffset = 0;
  g_keys.ascending = true;
  for (int32_t n = 1; n < g_keys.count && g_keys.ascending; ++n)
    g_keys.ascending = g_keys.Compare(n - 1, n) <= 0;
  g_keys.file = file;
  g_keys.parts = NameParts();
  g_keys.spans.clear();
  g_keys.nameLength = 0;
  const size_t buffer = std::max(kXtrBufferSize, length);
  for (const XtrLocator& p : g_keys.parts) {
    const size_t from = p.Position - 1u;
    const size_t width = NamePartWidth(p, buffer);
    if (!g_keys.spans.empty() && g_keys.spans.back().from + g_keys.spans.back().width == from)
      g_keys.spans.back().width += width;
    else
      g_keys.spans.push_back({from, width});
    g_keys.nameLength += width;
  }
  g_keys.rawNames = NamesFromRawBytes();
  g_keys.usable = true;
}

// The `length` bytes at `offset` of the extract, through the read-ahead
// block; null when they cannot be read whole. Insureds looked up in the
// extract's order read it onward in large blocks; a look-up elsewhere reads
// a small block there.
const char* ExtractBytes(int64_t offset, size_t length) {
  constexpr size_t kBlockSize = 64 * 1024;
  platform::tBlockBuffer& block = g_keys.block;
  const int64_t blockEnd = g_keys.blockOffset + static_cast<int64_t>(block.Size());
  if (offset < g_keys.blockOffset || offset + static_cast<int64_t>(length) > blockEnd) {
    if (!g_keys.file) return nullptr;
    const bool onward = !block.Empty() && offset >= blockEnd && offset - blockEnd < static_cast<int64_t>(kBlockSize);
    block.Resize(std::max(onward ? kExtractOnwardBlockSize : kBlockSize, length));
    size_t got = 0;
    if (!g_keys.file->ReadAt(offset, block.Data(), block.Size(), got).Ok()) got = 0;
    block.Resize(got);
    g_keys.blockOffset = offset;
    if (got < length) return nullptr;
  }
  return block.Data() + (offset - g_keys.blockOffset);
}

// The name of record n from its bytes (followed by blanks, as the extract
// object's buffer holds them); false when the record cannot be read.
bool RawNameOfRecord(int32_t n, std::string& name) {
  const size_t length = Xtr.RecordLength;
  const int64_t offset = static_cast<int64_t>(n) * static_cast<int64_t>(length);
  const char* bytes = ExtractBytes(offset, length);
  if (!bytes) return false;
  if (name.size() != g_keys.nameLength) name.resize(g_keys.nameLength);
  char* out = name.data();
  for (const tExtractKeys::tSpan& span : g_keys.spans) out = CopyRecordBytes(bytes, length, span.from, span.width, out);
  return true;
}

// The halving over the record numbers; the record "read" last is `middle`.
// Returns the record whose key equals the search key, or -1.
int32_t SearchExtract(const std::string& key) {
  int32_t low = 0;
  int32_t high = g_keys.count;
  int32_t middle = (low + high) / 2;
  int32_t last = -1;
  do {
    const int c = g_keys.Compare(middle, key);
    last = middle;
    if (c < 0) {
      low = middle;
      middle = (low + high) / 2;
    } else if (c > 0) {
      high = middle;
      middle = (low + high) / 2;
    }
  } while (last != middle && high != low);
  return g_keys.Equal(middle, key) ? middle : -1;
}

// The first record from `low` whose key is not below the search key
// (`high` when none), the keys being in ascending order.
int32_t FirstNotBelow(int32_t low, int32_t high, const std::string& key) {
  while (low < high) {
    const int32_t middle = low + (high - low) / 2;
    if (g_keys.Compare(middle, key) < 0) low = middle + 1;
    else high = middle;
  }
  return low;
}

// The first record of the key among keys in ascending order: from the
// record found last, forward by steps that double, or back over the records
// before it.
int32_t FindInOrder(const std::string& key) {
  const int32_t from = std::min(g_keys.lastFound, g_keys.count - 1);
  int32_t n;
  if (g_keys.Compare(from, key) >= 0) {
    n = FirstNotBelow(0, from, key);
  } else {
    int32_t low = from + 1;
    int32_t step = 1;
    while (low + step < g_keys.count && g_keys.Compare(low + step, key) < 0) {
      low += step + 1;
      step *= 2;
    }
    n = FirstNotBelow(low, std::min(low + step, g_keys.count), key);
  }
  if (n >= g_keys.count || !g_keys.Equal(n, key)) return -1;
  g_keys.lastFound = n;
  return n;
}

// Steps back from a record found to the first record of its key.
int32_t FindInsuredRecord(const std::string& key) {
  if (g_keys.ascending) return FindInOrder(key);
  int32_t n = SearchExtract(key);
  if (n < 0) return -1;
  while (n > 0 && g_keys.Equal(n, key)) --n;
  if (!g_keys.Equal(n, key)) ++n;
  return g_keys.Equal(n, key) ? n : -1;
}

// Text part 6, then 1 to 5, of the record in the extract object's buffer.
std::string NameOfCurrentRecord() {
  std::string name;
  for (const XtrLocator& p : g_keys.parts) name += Xtr.BufferBytes(p.Position, p.Width);
  return name;
}

}  // namespace

bool LoadInForceExtract(const std::string& extension) {
  const std::string name = platform::JoinPath(platform::ToPosixPath(CurrDir + CompanyCode), "EKRE01IN." + extension);
  if (!platform::FileExists(platform::FindExisting(name))) {
    Xtr.CurrentRecord = Xtr.RecordCount;
    return false;
  }
  g_keys = tExtractKeys{};
  Xtr.OpenFile(name, false, false);
  return Xtr.IsOpen() && Xtr.RecordCount > 0;
}

void BuildExtractKey(const std::string& policyNumber, const tKeySuffix& keySuffix, std::string& key) {
  if (policyNumber.size() >= 10 && keySuffix.KeyByte12 < 100 && keySuffix.KeyByte13 < 10) {
    // The usual key, made over the key of the insured before.
    if (key.size() != 13) key.resize(13);
    char* k = key.data();
    std::memcpy(k, policyNumber.data(), 10);
    k[10] = static_cast<char>('0' + keySuffix.KeyByte12 / 10);
    k[11] = static_cast<char>('0' + keySuffix.KeyByte12 % 10);
    k[12] = static_cast<char>('0' + keySuffix.KeyByte13);
    return;
  }
  key.assign(policyNumber, 0, 10);
  // "##" and "#" of the two numbers: their digits when they fit.
  if (keySuffix.KeyByte12 < 100) {
    key += static_cast<char>('0' + keySuffix.KeyByte12 / 10);
    key += static_cast<char>('0' + keySuffix.KeyByte12 % 10);
  } else {
    key += FormatPictureText("##", keySuffix.KeyByte12);
  }
  if (keySuffix.KeyByte13 < 10)
    key += static_cast<char>('0' + keySuffix.KeyByte13);
  else
    key += FormatPictureText("#", keySuffix.KeyByte13);
}

void LookUpInsuredName(const std::string& key, std::string& name) {
  if (!g_keys.loaded) LoadExtractKeys();
  const int32_t n = g_keys.usable ? FindInsuredRecord(key) : -1;
  if (n < 0) {
    name.clear();
    return;
  }
  // (A name of the last look-up is overwritten whole, not cleared first.)
  if (g_keys.rawNames && RawNameOfRecord(n, name)) return;
  Xtr.SeekRecord(n);
  Xtr.ReadRecord();
  name = NameOfCurrentRecord();
}

namespace {

// The name of the insured with this policy number and key suffix over the
// first characters of `filler` (at most `room`); an empty name changes nothing.
void PutInsuredName(const std::string& policyNumber, const tKeySuffix& keySuffix, char* filler, size_t room) {
  BuildExtractKey(policyNumber, keySuffix, g_keys.key);
  LookUpInsuredName(g_keys.key, g_keys.name);
  // (The n characters the name gives over the filler's first n: what
  // StringToField puts there.)
  const size_t n = std::min(g_keys.name.size(), room);
  CopyNameBytes(filler, g_keys.name.data(), n);
}

}  // namespace

void FillInsuredNameT2() {
  if (SOATXOut) FillInsuredNameT2(SOATXOut->T2->Data);
}

void FillInsuredNameT2(tSOAT2Fields& t2) {
  if (!UseInForceExtract || !SOATXOut) return;
  PutInsuredName(t2.PolicyNumber, t2.KeySuffix, t2.ReinsuranceFiller.data(), t2.ReinsuranceFiller.size());
}

void FillInsuredNameV2() {
  if (!UseInForceExtract || !SOAVLOut) return;
  tSOAV2Fields& v2 = SOAVLOut->V2->Data;
  if (v2.Filler.size() <= 32) return;
  PutInsuredName(v2.PolicyNumber, v2.KeySuffix, v2.Filler.data() + 32, v2.Filler.size() - 32);
}

// ---- Names of the converted files ---------------------------------------------------------

std::string FileNamePart(const std::string& text) {
  std::string part = SafeNamePart(text);
  for (size_t at = part.find(".."); at != std::string::npos; at = part.find("..", at)) part.replace(at, 2, "__");
  return part;
}

std::string MonthText(int32_t date) {
  std::string text = DateToText(date, 4);
  if (const size_t dash = text.find('-'); dash != std::string::npos) text.erase(0, dash + 1);
  if (const size_t dash = text.find('-'); dash != std::string::npos) text.erase(dash, 1);
  return text;
}

void ConvertedFileName(const std::string& kind, std::string& name) {
  int32_t date = 0;
  std::string reinsurer;
  std::string region;
  if (kind == "TX") {
    date = SOATX.T1->Data.RunDate;
    reinsurer = SOATX.T1->Data.ReinsurerCode;
    region = SOATX.T1->Data.ProcessingRegion;
  } else {
    date = SOAVL.V1->Data.ValuationDate;
    reinsurer = SOAVL.V1->Data.ReinsurerCode;
    region = SOAVL.V1->Data.Region;
  }
  // The directory code as the record holds it: 8 characters.
  std::string directoryCode = CF.Record.size() >= 575 ? CF.Record.substr(567, 8) : std::string(8, ' ');
  const size_t slash = name.find_last_of("/\\");
  const std::string directory = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
  name = directory + FileNamePart(TrimBlanksAndControls(CF.Calc.ConvertedPrefix)) + "_" +
         (CF.Calc.AssumedBusiness() ? "Assumed" : "Retro") + "_" + kind + "_" +
         FileNamePart(TrimBlanksAndControls(region)) + "_" + FileNamePart(directoryCode) + "_" +
         FileNamePart(TrimBlanksAndControls(reinsurer)) + "_" + FileNamePart(CompanyCode) + "_" +
         FileNamePart(MonthText(date)) + ".soa";
}
