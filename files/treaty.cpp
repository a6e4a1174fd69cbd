// The treaty file: stored layout, decode, the treaty lookups and the band
// search.
#include "files/treaty.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <utility>

#include "core/runlog.h"
#include "files/idxformat.h"

namespace {

// Pairs of treaty key and fixed band byte already written to the run log. FindTreatyBand adds to
// the set, and the entries last until ResetTreatyBandWarnings clears them.
std::set<std::pair<std::string, uint8_t>>& WarnedBands() {
  static std::set<std::pair<std::string, uint8_t>> s;
  return s;
}

// Length bytes of the length-prefixed texts of the image and their widths.
struct tPrefixed {
  // Position of the length byte itself; the characters start one byte later.
  size_t Offset;
  uint8_t Width;
};
const tPrefixed kPrefixedTexts[] = {{kTYImageCurrency, 4}, {kTYImageResidence, 2}, {kTYImageName, 10}};

// Whether the key check of a record found (CheckFoundKey) passes without a
// word (FoundKeyPassesAsAsked); otherwise the check itself decides.
bool FoundAsAsked(const std::string& key, const tTreatyImage& image) {
  return FoundKeyPassesAsAsked(key, &image.Bytes[kTYImageKey], kTreatyKeyLength);
}

}  // namespace

std::string tTreatyImage::Text(size_t offset, size_t width) const {
  // The width is compared with what remains after the offset, because offset + width could wrap
  // round for a very large width.
  if (offset <= Bytes.size() && width <= Bytes.size() - offset)
    return std::string(reinterpret_cast<const char*>(Bytes.data()) + offset, width);
  // A field running past the end still gives `width` characters, with zeros for the part outside.
  // Text(858, 10) on the 862 bytes gives 4 stored bytes and 6 zeros.
  std::string s(width, '\0');
  if (offset < Bytes.size()) std::memcpy(s.data(), &Bytes[offset], Bytes.size() - offset);
  return s;
}

std::string tTreatyImage::PrefixedText(size_t offset, size_t width) const {
  // The length byte is capped here as well, since an image filled by other means than
  // DecodeTreatyRecord may hold a larger one.
  const size_t n = std::min<size_t>(Byte(offset), width);
  return Text(offset + 1, n);
}

tRateSpec tTreatyImage::RateRef(size_t offset) const { return tRateSpec::FromText(PlainText(Text(offset, 11))); }

uint8_t tTreatyImage::TableCode(size_t offset) const {
  const uint8_t code = Byte(offset);
  return code == 0 || code == ' ' ? kTYNoTable : code;
}

char tTreatyImage::Letter(size_t offset) const {
  const uint8_t letter = Byte(offset);
  return letter == 0 ? ' ' : static_cast<char>(letter);
}

void tTreatyImage::SetText(size_t offset, const std::string& text, size_t width) {
  // Longer text is cut and shorter text is padded with blanks, so nothing of the old field value
  // remains.
  for (size_t i = 0; i < width && offset + i < Bytes.size(); ++i)
    Bytes[offset + i] = static_cast<uint8_t>(i < text.size() ? text[i] : ' ');
}

void tTreatyImage::SetPrefixedText(size_t offset, const std::string& text, size_t width) {
  // Unlike SetText, this writes nothing unless the whole field fits, so a length byte is never
  // stored without its text.
  if (offset + 1 + width > Bytes.size()) return;
  const size_t n = std::min(text.size(), width);
  Bytes[offset] = static_cast<uint8_t>(n);
  for (size_t i = 0; i < width; ++i) Bytes[offset + 1 + i] = static_cast<uint8_t>(i < n ? text[i] : ' ');
}

void tTreatyImage::SetInt32(size_t offset, int32_t v) {
  if (offset + 4 <= Bytes.size()) PutInt32LE(&Bytes[offset], v);
}

void tTreatyImage::SetWord(size_t offset, uint16_t v) {
  if (offset + 2 <= Bytes.size()) PutUInt16LE(&Bytes[offset], v);
}

void DecodeTreatyRecord(std::string_view stored, tTreatyImage& image) {
  // Stored bytes [from, from + n) to the image at `to`; bytes past the
  // stored record read as 0.
  auto copy = [&](size_t from, size_t to, size_t n) {
    // For a stored record of 500 bytes, the image copy from 11 finds 489 bytes and sets the other
    // 371 to zero, so nothing of a previously decoded record shows through.
    const size_t have = from < stored.size() ? std::min(n, stored.size() - from) : 0;
    if (have > 0) std::memcpy(&image.Bytes[to], stored.data() + from, have);
    if (have < n) std::memset(&image.Bytes[to + have], 0, n - have);
  };
  copy(kTreatyStoredImage, 0, kTreatyImageSize);
  // Must follow the image copy: it overwrites the key field that came from stored byte 185 with
  // the record's own key.
  copy(0, kTYImageKey, kTreatyKeyLength);
  copy(9, kTreatyImageSize, 2);
  // The cap changes the image itself, so encoding it again stores the reduced length.
  for (const tPrefixed& p : kPrefixedTexts)
    if (image.Bytes[p.Offset] > p.Width) image.Bytes[p.Offset] = p.Width;
}

void EncodeTreatyRecord(const tTreatyImage& image, std::string& stored) {
  // Resizing keeps the bytes already there, which is how the change stamp from 871 on survives; a
  // new record gets zeros there.
  stored.resize(kTreatyRecordLength, '\0');
  std::memcpy(stored.data(), &image.Bytes[kTYImageKey], kTreatyKeyLength);
  stored[9] = static_cast<char>(image.Bytes[kTreatyImageSize]);
  stored[10] = static_cast<char>(image.Bytes[kTreatyImageSize + 1]);
  std::memcpy(stored.data() + kTreatyStoredImage, image.Bytes.data(), kTreatyImageSize);
}

void ResetTreatyBandWarnings() { WarnedBands().clear(); }

int FindTreatyBand(const tTreatyImage& treaty, int32_t amount, const tPlanImage& plan) {
  const uint8_t fixed = treaty.Byte(kTYImageFixedBand);
  // Plan byte value 225 skips the fixed band altogether, so a bad byte is not reported in that
  // case. A zero byte is not a blank and does get reported.
  if (fixed != ' ' && plan.Byte(kPHImageCodeGroup1Last) != 225) {
    if (fixed >= '1' && fixed <= '5') return fixed - '0';
    if (WarnedBands().insert({treaty.Key(), fixed}).second)
      Log.WriteMessage("TY " + treaty.Key() + " fixed band byte " + std::to_string(fixed) +
                       " is not a band 1-5; the band is found from the amount");
  }
  // Byte 544 lies inside band 1's standard rate reference (543 to 553), so changing that reference
  // can also change whose bounds are used.
  const bool planBounds = treaty.Byte(kTYImageBandSource) == ' ';
  auto bound = [&](int b) { return planBounds ? plan.BandBound(b) : treaty.BandBound(b); };
  int band = 1;
  // With lower bounds 100000 for band 2, 500000 for band 3 and 0 for band 4, an amount of 250000
  // stops at band 2, 100000 also gives 2, and 900000 gives 3. Band 1's own bound is never read, so
  // smaller amounts stay in band 1.
  while (band < 5) {
    const int32_t next = bound(band + 1);
    if (next == 0 || amount < next) break;
    ++band;
  }
  return band;
}

// ---- The file object --------------------------------------------------------------

tTYClass::tTYClass() : StoredRecord(kTreatyRecordLength, '\0') {
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

bool tTYClass::OpenFile(const std::string& name, const std::string& folder, const std::string& messageName,
                        const std::string& requiredVersion, uint16_t defaultRecordLength, bool writeAccess,
                        bool reportMissing) {
  // Dropped before the base class opens anything, so a record held from the previous file cannot
  // answer a search in the new one.
  held_.Drop();
  return tIndexFilesClass::OpenFile(name, folder, messageName, requiredVersion, defaultRecordLength, writeAccess,
                                    reportMissing);
}

bool tTYClass::Reopen(bool writeAccess) {
  held_.Drop();
  return tIndexFilesClass::Reopen(writeAccess);
}

void tTYClass::CloseFile() {
  held_.Drop();
  tIndexFilesClass::CloseFile();
}

void tTYClass::DecodeValues(tIndexFilesClass& file) {
  // The cast holds because the constructor registers this routine on a tTYClass object.
  auto& ty = static_cast<tTYClass&>(file);
  DecodeTreatyRecord(ty.StoredRecord, ty.Image);
}

void tTYClass::EncodeValues(tIndexFilesClass& file) {
  auto& ty = static_cast<tTYClass&>(file);
  EncodeTreatyRecord(ty.Image, ty.StoredRecord);
}

bool tTYClass::FindAndReadRecord(const std::string& key, tTreatyImage& destination) {
  ShowProcedureName("IN TY FindAndReadRecord");
  if (key == kNoTreatyKey) {
    // Only the key and name change; the other fields of Image keep the values of the record
    // before.
    Image.SetText(kTYImageKey, kNoTreatyKey, kTreatyKeyLength);
    Image.SetPrefixedText(kTYImageName, "NOT FOUND ", 10);
    return false;
  }
  const bool found = held_.Find(*this, key, StoredRecord);
  if (found) DecodeRecord();
  // After a failed search Image has not been decoded anew, so the destination receives its earlier
  // contents; callers must go by the result.
  destination = Image;
  if (found && !FoundAsAsked(key, Image)) CheckFoundKey(key, Image.Key(), "TY");
  return found;
}

bool tTYClass::FindAndReadRecordOrOff(const std::string& key, tTreatyImage& destination, std::string& traceText,
                                      bool useCompanion) {
  const bool found = FindAndReadRecordOrOff(key, traceText, useCompanion);
  destination = Image;
  return found;
}

bool tTYClass::FindAndReadRecordOrOff(const std::string& key, std::string& traceText, bool useCompanion) {
  ShowProcedureName("IN CF FindAndReadRecord");
  const bool companion = useCompanion && CompanionOpened && CompanionFile().IsOpen();
  // Only searches of the main file go through the held records; a companion search bypasses them.
  const bool found =
      companion ? FindRecordOrOff(key, StoredRecord, traceText, useCompanion) : held_.Find(*this, key, StoredRecord);
  DecodeRecord();
  return found;
}

bool tTYClass::PeekHeld(const std::string& key, tTreatyImage& image) {
  const std::string* stored = held_.Peek(*this, key);
  if (!stored) return false;
  // As DecodeValues decodes StoredRecord into Image.
  DecodeTreatyRecord(*stored, image);
  return true;
}

bool tTYClass::ReadNextKey() {
  std::string node;
  const bool read = tIndexFilesClass::ReadNextKey(node);
  const uint8_t keySize = Header.KeySize;
  // Cleared first, so a node too short for its links leaves none from the node before.
  LastNode = tIndexNode{};
  LastNode.Key = node.substr(0, std::min<size_t>(node.size(), keySize));
  // The key is followed by three 32-bit numbers. With a key size of 9 they start at 9, 13 and 17,
  // and the node needs 21 bytes.
  if (node.size() >= static_cast<size_t>(keySize) + 12) {
    const auto* p = reinterpret_cast<const uint8_t*>(node.data()) + keySize;
    LastNode.DataPosition = GetInt32LE(p);
    LastNode.LeftLink = GetInt32LE(p + 4);
    LastNode.RightLink = GetInt32LE(p + 8);
  }
  // Only the key field is replaced; the rest of Image still belongs to the record decoded earlier
  // until ReadRecord runs.
  Image.SetText(kTYImageKey, LastNode.Key, kTreatyKeyLength);
  return read;
}

// Relies on LastNode, so a sequential pass calls ReadNextKey, then this, then ReadRecord.
void tTYClass::SeekKeyPosition() { SeekPosition(LastNode.DataPosition); }

bool tTYClass::ReadRecord() {
  ShowProcedureName("IN TY ReadRecord");
  const bool read = tIndexFilesClass::ReadRecord(StoredRecord);
  // Runs even when the read fails, so the result, not Image, tells whether a record was read.
  DecodeRecord();
  return read;
}
