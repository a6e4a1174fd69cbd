// The coverage (RI) and cession (RE) lists of the policy in hand.
#include "files/rirelist.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/runlog.h"
#include "core/trace.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/keyencoding.h"
#include "files/polist.h"
#include "files/status.h"
#include "platform/ui.h"

namespace {

// A file whose header gives no record length (0) falls back on the length of the layout, so a new
// image has a definite size even before a file is open.
size_t LengthOr(uint16_t recordLength, size_t layout) { return recordLength ? recordLength : layout; }

// The readable key of a stored key, at most `most` characters, over
// `text`: the key text its split gives (the memo keeps the split of a key
// just made, which the encoders ask for next).
void SplitKeyText(const tSplitKey& split, size_t most, std::string& text) {
  // The cut matters for comparisons: list nodes are found by this text, and callers pass 28 for a
  // coverage and 30 for a cession. A text cut at another length would miss its node and lead to a
  // second one for the same key.
  text.assign(split.KeyText, 0, std::min(split.KeyText.size(), most));
}

// Membership goes by address, not by key. NewPointer asks it before linking behind Current, which
// may still stand in another policy's list.
bool InList(const tRINode* list, const tRINode* node) {
  for (const tRINode* n = list; n; n = n->Next)
    if (n == node) return true;
  return false;
}

// Null for an empty list, otherwise the node whose Next is null.
tRINode* LastOf(tRINode* list) {
  while (list && list->Next) list = list->Next;
  return list;
}

// `compaction` is passed as true for files whose header key size is below 15. The suffix is
// emptied first so that no form of an earlier key shows through.
void FreshSuffix(tKeySuffix& suffix, bool compaction) {
  suffix = tKeySuffix{};
  FormatKeySuffix(suffix, compaction);
}

// Nodes kept for reuse at most, per list kind: a policy's coverages and
// cessions seldom come near.
constexpr size_t kMostKeptNodes = 64;

// `n` := a new node, its texts keeping their room.
void ClearNode(tRINode& n) {
  // The size check stops the build when a new field changes the size of the node. A field that
  // fits into existing padding does not change it, so the list below has to be kept complete by
  // hand as well.
  static_assert(sizeof(tRINode) == 584, "a field was added: clear it in ClearNode");
  n.Image.clear();
  n.BeforeImage.clear();
  n.Cessions = nullptr;
  ClearRIDecodedValues(n.Values);
  n.KeyText.clear();
  // 1.0 is the neutral ratio, the same value NewPointer falls back on when the second amount is
  // not above zero.
  n.CoverageRatio = 1.0;
  n.RecaptureFlag = 0;
  n.AmountCopy = 0;
  n.Date = 0;
  n.FlagChar = ' ';
  n.New = 0;
  n.Changed = 0;
  n.DataPosition = 0;
  n.Next = nullptr;
}

// The cession counterpart of the coverage overload; TakeNode picks between the two by the node
// type, so both must leave a node equal to one freshly allocated.
void ClearNode(tRENode& n) {
  static_assert(sizeof(tRENode) == 520, "a field was added: clear it in ClearNode");
  n.Image.clear();
  ClearREDecodedValues(n.Values);
  n.KeyText.clear();
  n.ExtraByte = 0;
  n.New = 0;
  n.Changed = 0;
  n.DataPosition = 0;
  n.BeforeImage.clear();
  n.Next = nullptr;
}

// A node out of `kept` made a new one (its texts keep their room), or a
// node allocated now.
template <typename tNode>
tNode* TakeNode(std::vector<tNode*>& kept) {
  // Nodes are cleared here, on the way out, and not when they are given back. A node lying in
  // `kept` therefore still holds its old record and links and must not be read.
  if (kept.empty()) return new tNode;
  tNode* node = kept.back();
  kept.pop_back();
  ClearNode(*node);
  return node;
}

// Takes over the node: it is either kept for TakeNode or deleted at once when 64 are held already.
// The caller must have unlinked it and read its Next beforehand.
template <typename tNode>
void KeepNode(std::vector<tNode*>& kept, tNode* node) {
  if (kept.size() < kMostKeptNodes)
    kept.push_back(node);
  else
    delete node;
}

// The stored bytes the coverage encode reads or writes lie before the
// change stamp.
constexpr size_t kRISettledBytes = kRIRecordLength - kChangeStampLength;

// Packs what shapes a key into 25 bytes: 0-3 version, blank-padded; 4 key size; 5 key mode; 6
// folded length; 7 check characters; 8 text length; 9-23 the five three-byte segments; 24 policy
// number width. SameKeyLayout reads the same positions, so the two change together.
tKeyLayout KeyLayoutOf(const tIndexHeader& h, uint8_t policyNumberWidth) {
  static_assert(sizeof(tKeySegment) == 3 && sizeof(h.Segments) == 15, "segments are three bytes each");
  tKeyLayout l{};
  std::memset(l.data(), ' ', 4);
  std::memcpy(l.data(), h.Version.data(), std::min<size_t>(h.Version.size(), 4));
  l[4] = h.KeySize;
  l[5] = static_cast<uint8_t>(h.KeyMode);
  l[6] = h.FoldedLength;
  l[7] = h.CheckCharacters;
  l[8] = h.TextLength;
  std::memcpy(l.data() + 9, h.Segments.data(), sizeof(h.Segments));
  l[24] = policyNumberWidth;
  return l;
}

// KeyLayoutOf(h, policyNumberWidth) == layout, compared where they stand.
bool SameKeyLayout(const tKeyLayout& l, const tIndexHeader& h, uint8_t policyNumberWidth) {
  // The single bytes are compared first, as they settle most differences without touching the
  // version or the segments.
  if (l[24] != policyNumberWidth || l[4] != h.KeySize || l[5] != static_cast<uint8_t>(h.KeyMode) ||
      l[6] != h.FoldedLength || l[7] != h.CheckCharacters || l[8] != h.TextLength)
    return false;
  // Padded just as KeyLayoutOf pads it; without the blanks a version shorter than four characters
  // would not match its own stored layout.
  char version[4] = {' ', ' ', ' ', ' '};
  std::memcpy(version, h.Version.data(), std::min<size_t>(h.Version.size(), 4));
  return std::memcmp(l.data(), version, 4) == 0 && std::memcmp(l.data() + 9, h.Segments.data(), 15) == 0;
}

// `to` := `from`, the forms taken into their own storage.
void TakeSuffix(tKeySuffix& to, const tKeySuffix& from) {
  if (&to == &from) return;
  inforce::AssignText(to.Form1, from.Form1);
  inforce::AssignText(to.Form2, from.Form2);
  inforce::AssignText(to.Form3, from.Form3);
  to.KeyByte12 = from.KeyByte12;
  to.KeyByte13 = from.KeyByte13;
}

// `to` := `from` (which may be `to` itself), taken into its own storage.
void TakeText(std::string& to, const std::string& from) {
  if (&to != &from) inforce::AssignText(to, from);
}

// A key's rider and suffix numbers in one word.
uint32_t KeyNumbers(const tInforceKey& key) {
  // Rider in bits 0-7, cession in 8-15, the two suffix bytes in 16-23 and 24-31: rider 2, cession
  // 0 and suffix bytes 1 and 0 give 0x00010002. The policy number is not part of it, so equal
  // words do not prove equal keys; IsSettled goes on to compare image and values.
  return static_cast<uint32_t>(key.RiderNumber) | static_cast<uint32_t>(key.CessionNumber) << 8 |
         static_cast<uint32_t>(key.KeySuffix.KeyByte12) << 16 | static_cast<uint32_t>(key.KeySuffix.KeyByte13) << 24;
}

}  // namespace

// ---- Node copies ---------------------------------------------------------------------------

void CopyRINode(tRINode& to, const tRINode& from) {
  // The links are copied as plain pointers. A working record loaded this way names the same
  // cessions and the same next node as the list node but does not own them, and its pointers go
  // stale once the list is reclaimed.
  static_assert(sizeof(tRINode) == 584, "a field was added: copy it in CopyRINode");
  if (&to == &from) return;
  inforce::AssignText(to.Image, from.Image);
  inforce::AssignText(to.BeforeImage, from.BeforeImage);
  to.Cessions = from.Cessions;
  CopyRIDecodedValues(to.Values, from.Values);
  inforce::AssignText(to.KeyText, from.KeyText);
  to.CoverageRatio = from.CoverageRatio;
  to.RecaptureFlag = from.RecaptureFlag;
  to.AmountCopy = from.AmountCopy;
  to.Date = from.Date;
  to.FlagChar = from.FlagChar;
  to.New = from.New;
  to.Changed = from.Changed;
  to.DataPosition = from.DataPosition;
  to.Next = from.Next;
}

// With `values` false the values of `to` stay as they were. That suits a caller about to decode
// the copied image, who must then deal with a refused decode himself, as FindOrReadRecord does.
void CopyRENode(tRENode& to, const tRENode& from, bool values) {
  static_assert(sizeof(tRENode) == 520, "a field was added: copy it in CopyRENode");
  if (&to == &from) return;
  inforce::AssignText(to.Image, from.Image);
  if (values) CopyREDecodedValues(to.Values, from.Values);
  inforce::AssignText(to.KeyText, from.KeyText);
  to.ExtraByte = from.ExtraByte;
  to.New = from.New;
  to.Changed = from.Changed;
  to.DataPosition = from.DataPosition;
  inforce::AssignText(to.BeforeImage, from.BeforeImage);
  to.Next = from.Next;
}

// ---- Roles ----------------------------------------------------------------------------------

std::string RIPlanCode(const tRIDecodedValues& v) {
  // The ten characters are the bytes of the three numbers, lowest byte first: Number26 gives
  // characters 0-3, Number30 4-7, Number34 8-9. A Number26 of 0x34333231 reads "1234".
  std::string code(10, ' ');
  auto put = [&code](size_t at, uint32_t value, size_t n) {
    for (size_t i = 0; i < n; ++i) code[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(0, static_cast<uint32_t>(v.Number26), 4);
  put(4, static_cast<uint32_t>(v.Number30), 4);
  put(8, static_cast<uint16_t>(v.Number34), 2);
  return code;
}

// The reverse of RIPlanCode. The code is cut or blank-filled to ten characters first, so "AB"
// gives Number26 0x20204241, Number30 0x20202020 and Number34 0x2020, not zeros.
void SetRIPlanCode(tRIDecodedValues& v, const std::string& planCode) {
  std::string c = planCode.substr(0, std::min<size_t>(planCode.size(), 10));
  c.resize(10, ' ');
  auto get = [&c](size_t at, size_t n) {
    uint32_t value = 0;
    // The step through uint8_t keeps characters above 0x7F from being sign-extended, which would
    // set the higher bytes of the number.
    for (size_t i = 0; i < n; ++i) value |= static_cast<uint32_t>(static_cast<uint8_t>(c[at + i])) << (8 * i);
    return value;
  };
  v.Number26 = static_cast<int32_t>(get(0, 4));
  v.Number30 = static_cast<int32_t>(get(4, 4));
  v.Number34 = static_cast<int16_t>(get(8, 2));
}

// ---- Coverage object ----------------------------------------------------------------------------

tRIIndexClass::tRIIndexClass() {
  // The split goes through the memo, so a key made a moment ago is split without working it out
  // again.
  keys_.SplitKey = [this](tInforceKey& key) {
    TakeSplit(key, keyMemo_.Split(tInforceKind::RI, Header, key.StoredKey));
  };
  keys_.MakeKey = [this](const tInforceKey& key) {
    return MakeKey(key.PolicyNumber, key.KeySuffix, key.RiderNumber);
  };
  // `out` may be the key's own StoredKey, as RemakeKey passes it. That works because the key is
  // made from policy number, suffix and rider, none of which the assignment touches.
  keys_.MakeKeyInto = [this](const tInforceKey& key, std::string& out) {
    inforce::AssignText(out, KeysOf(key.PolicyNumber, key.KeySuffix, key.RiderNumber).Stored);
  };
  // Context points into this object and the services hold its `this`; a copied or moved object
  // would still work through the first one's header and memo.
  Context.Keys = &keys_;
  // Routes the encode's key through RemakeKey, which notes in keyUnchanged_ whether the key came
  // back the same. Settle keeps nothing without that note.
  Context.RemakeKey = [this](tInforceKey& key) { RemakeKey(key); };
  // A zero first byte stands for "no record" in FindOrReadRecord, so a working image not yet
  // filled is not decoded.
  Working.Image.assign(kRIRecordLength, '\0');
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

tRIIndexClass::~tRIIndexClass() {
  // These are the nodes held for reuse. Nodes still linked in policy lists are not reached from
  // here and have to go through DisposeList or ReclaimRI.
  for (tRINode* node : keptNodes_) delete node;
}

bool tRIIndexClass::OpenRIFile(const std::string& name, const std::string& folder, bool writeAccess,
                               bool reportMissing) {
  ShowProcedureName("vtxx00fx:RI.Open");
  EnsureEngineStateConnected();
  return OpenExternalFile(name, folder, "Coverage File", "015a", RILayoutLength, writeAccess, reportMissing);
}

// Gives the memo's entry for these parts, making the stored key when the entry has none yet. The
// reference points into the memo and may be overtaken by the next key made, so callers that go on
// to decode copy it first.
tPolicyKeyMemo::tKeys& tRIIndexClass::KeysOf(const std::string& policyNumber, const tKeySuffix& suffix,
                                              uint8_t rider) const {
  const uint8_t width = PolicyNumberWidth();
  tPolicyKeyMemo::tKeys& keys = keyMemo_.For(Header, width, policyNumber, suffix, rider, 0);
  if (keys.Stored.empty()) keyMemo_.MakeRIKey(Header, width, policyNumber, suffix, rider, keys.Stored);
  return keys;
}

// Returns a copy, which stays good whatever keys are made later.
std::string tRIIndexClass::MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider) const {
  return KeysOf(policyNumber, suffix, rider).Stored;
}

void tRIIndexClass::SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& keyText) const {
  const tSplitKey& s = keyMemo_.Split(tInforceKind::RI, Header, storedKey);
  suffix = s.Suffix;
  keyText = s.KeyText;
}

// The text is filled on first request by splitting the stored key, so it reads as the text of a
// decoded record would. At 28 characters it matches the comparison at the end of FindOrReadRecord.
tPolicyKeyMemo::tKeys& tRIIndexClass::KeysWithText(const std::string& policyNumber, const tKeySuffix& suffix,
                                                    uint8_t rider) const {
  tPolicyKeyMemo::tKeys& keys = KeysOf(policyNumber, suffix, rider);
  if (keys.Text.empty()) SplitKeyText(keyMemo_.Split(tInforceKind::RI, Header, keys.Stored), 28, keys.Text);
  return keys;
}

std::string tRIIndexClass::KeyText(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider) const {
  return KeysWithText(policyNumber, suffix, rider).Text;
}

// Runs as the decode callback on the working record. The context is refreshed on each call because
// header and policy may have changed; PO.Working must already hold the coverage's policy, as its
// two dates go into the decode. The outcome is left in LastDecode.
void tRIIndexClass::DecodeValues(tIndexFilesClass& file) {
  auto& ri = static_cast<tRIIndexClass&>(file);
  inforce::AssignText(ri.Context.Version, ri.Header.Version);
  ri.Context.RecordLength = ri.RecordLength();
  ri.Context.KeyLength = ri.Header.KeySize;
  ri.Context.PolicyDate1 = PO.Working.Values.Date1;
  ri.Context.PolicyDate2 = PO.Working.Values.Date2;
  ri.LastDecode = RIDecodeRecord(ri.Working.Image, ri.Working.Values, ri.Context);
}

void tRIIndexClass::EncodeValues(tIndexFilesClass& file) {
  auto& ri = static_cast<tRIIndexClass&>(file);
  ri.EncodeNode(ri.Working);
}

// Encodes a node where it stands, be it the working record or one in the list. LastEncode tells
// the caller the outcome; a refusal is also reported with the node's key text.
void tRIIndexClass::EncodeNode(tRINode& node) {
  inforce::AssignText(Context.Version, Header.Version);
  Context.RecordLength = RecordLength();
  Context.KeyLength = Header.KeySize;
  Context.PolicyDate1 = PO.Working.Values.Date1;
  Context.PolicyDate2 = PO.Working.Values.Date2;
  // Asked after the context is filled, since the comparison uses its version, record length and
  // key length.
  if (IsSettled(node)) {
    // Encoding it again would write what it holds.
    ShowProcedureName("IN RI EncodeValues");
    // The skipped encode counts as a success; a refusal left over from an earlier record would
    // make WriteCurrent give up on this one.
    LastEncode = tCodecResult{};
    return;
  }
  // Cleared beforehand so that an encode which ends before it remakes the key does not pass on the
  // note of the record before.
  keyUnchanged_ = false;
  LastEncode = RIEncodeRecord(node.Values, node.Image, Context);
  if (!LastEncode.Ok) {
    ReportInforceProblem("RI record " + node.KeyText + " not stored: " + LastEncode.Message);
    return;
  }
  Settle(node);
}

// Makes the stored key from the key's parts and splits it back into them, then records whether
// anything changed. An unchanged key means that a second encode would produce the same one.
void tRIIndexClass::RemakeKey(tInforceKey& key) {
  keyUnchanged_ = false;
  const tKeyServices& services = *Context.Keys;
  // Without a maker the key stays as it is and keyUnchanged_ stays false, so the record is not
  // settled.
  if (!services.MakeKeyInto && !services.MakeKey) return;
  // As the codec makes and splits it with the key services.
  const bool own = Context.Keys == &keys_;
  // Must come before the make, which writes into key.StoredKey and would leave nothing to compare
  // with. With foreign key services the copy is not needed, as the note stays false.
  if (own) inforce::CopyKey(keyBefore_, key);
  if (services.MakeKeyInto)
    services.MakeKeyInto(key, key.StoredKey);
  else
    key.StoredKey = services.MakeKey(key);
  if (services.SplitKey) services.SplitKey(key);
  keyUnchanged_ = own && key == keyBefore_;
}

// The current layout's encode writes every value's bytes from the values
// alone, but for the two code bytes (whose codes outside 0-3 keep the bits
// as they stand, which a second encode leaves alike), and changes no value
// but the key. So a record it gave, with a key that made gives back, is
// left as it is by the same encode again; the change stamp after those
// bytes it neither reads nor writes.
bool tRIIndexClass::IsSettled(const tRINode& node) const {
  // Compares the first 231 bytes (258 less the 27 of the change stamp). WriteCurrent stamps the
  // image just before it encodes, so a comparison that took in the stamp would fail on a record
  // otherwise unchanged.
  if (Context.Keys != &keys_ || !Context.RemakeKey || node.Image.size() < kRISettledBytes) return false;
  const uint32_t numbers = KeyNumbers(node.Values.Key);
  for (const tSettledCoverage& s : settled_) {
    if (!s.Valid || s.Numbers != numbers || s.Image.size() != node.Image.size() ||
        std::memcmp(s.Image.data(), node.Image.data(), kRISettledBytes) != 0)
      continue;
    // Once the bytes match, this slot decides. The values are compared too because they can be
    // changed without the image, and the key layout because another header would make another key
    // from the same parts.
    return inforce::SameChars(s.Version, Context.Version) && s.RecordLength == Context.RecordLength &&
           s.KeyLength == Context.KeyLength && SameKeyLayout(s.Layout, Header, PolicyNumberWidth()) &&
           SameRIDecodedValues(node.Values, s.Values);
  }
  return false;
}

void tRIIndexClass::Settle(const tRINode& node) {
  // Remembers a record that the encode has just given, for IsSettled. Old layouts, images under
  // 258 bytes and keys that changed on the way through are passed over, because the reasoning
  // given for IsSettled does not hold for them.
  if (!keyUnchanged_ || Context.Keys != &keys_ || !Context.RemakeKey ||
      RILayoutForVersion(Context.Version) != tRILayout::Current || node.Image.size() < kRIRecordLength)
    return;
  // The slot kept for the same numbers (a record of the coverage the
  // encode has moved on from), or else the next in turn.
  const uint32_t numbers = KeyNumbers(node.Values.Key);
  // Reusing the slot with the same numbers keeps one coverage from filling several slots with its
  // successive states.
  tSettledCoverage* slot = nullptr;
  for (tSettledCoverage& s : settled_)
    if (s.Valid && s.Numbers == numbers) {
      slot = &s;
      break;
    }
  if (!slot) {
    // The slots are taken in turn, the index going back to 0 after the last, so the slot filled
    // longest ago by this route is given up.
    slot = &settled_[nextSettled_];
    nextSettled_ = (nextSettled_ + 1) % settled_.size();
  }
  tSettledCoverage& s = *slot;
  // Off while the parts are copied and on again at the end: if a copy is cut short by an
  // exception, the half-filled slot is not taken for a settled record.
  s.Valid = false;
  s.Numbers = numbers;
  CopyRIDecodedValues(s.Values, node.Values);
  inforce::AssignText(s.Image, node.Image);
  inforce::AssignText(s.Version, Context.Version);
  s.RecordLength = Context.RecordLength;
  s.KeyLength = Context.KeyLength;
  s.Layout = KeyLayoutOf(Header, PolicyNumberWidth());
  s.Valid = true;
}

// Returns the address of the policy's list head, not the head itself, so that NewPointer can set
// it when the list is empty. With no current policy the first one is used; the PO list must hold
// at least one record.
tRINode** tRIIndexClass::CoverageLinkOfCurrentPolicy() {
  tPORecord* policy = PO.Current ? PO.Current : PO.Head;
  return &policy->Coverages;
}

// The image starts as zeros in the file's record length, or 258 bytes when the header gives none.
// The node is not linked yet; NewPointer does that.
tRINode* tRIIndexClass::NewNode() {
  tRINode* node = TakeNode(keptNodes_);
  TraceAllocation(traceMade_, traceObject_, node, 0, 0, 'N');
  node->Image.assign(LengthOr(RecordLength(), kRIRecordLength), '\0');
  return node;
}

// Does not unlink. ReclaimRI first takes the node out of the lists and cursors and then calls
// this, after which the node may be deleted.
void tRIIndexClass::GiveBackNode(tRINode* node) { KeepNode(keptNodes_, node); }

// Past the last coverage Current becomes null, which ends a walk.
void tRIIndexClass::NextPointer() {
  if (Current) Current = Current->Next;
}

// Without a current coverage a message is shown and the working record keeps what it held.
void tRIIndexClass::LoadCurrent() {
  if (!Current) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", "fx3866:srb108");
    return;
  }
  CopyRINode(Working, *Current);
}

// Searches from Head, the list in hand, and makes the hit both current and working. On a miss
// Current and Working are unchanged.
bool tRIIndexClass::FindByRider(uint8_t rider) {
  for (tRINode* n = Head; n; n = n->Next) {
    if (n->Values.Key.RiderNumber == rider) {
      Current = n;
      CopyRINode(Working, *n);
      return true;
    }
  }
  return false;
}

// Links a new coverage behind Current and makes it current: with A and B in the list and Current
// on A, the order becomes A, new, B. Its values start as a copy of the working ones, while key
// text, suffix and cessions start empty.
void tRIIndexClass::NewPointer(tRINode** link) {
  tRINode* node = NewNode();
  if (*link) {
    if (!Head) Head = *link;
    // A Current left over from another policy would carry the new node into that policy's list, so
    // the node goes to the end of this one instead.
    if (!InList(*link, Current)) Current = LastOf(*link);
    node->Next = Current->Next;
    Current->Next = node;
  } else {
    *link = node;
    Head = node;
  }
  Current = node;
  const int32_t first = RIFirstAmount(Working.Values);
  const int32_t second = RISecondAmount(Working.Values);
  // First amount over second, in floating point: 50000 over 100000 gives 0.5. A second amount of
  // zero or less gives 1.0, which avoids a division by zero.
  node->CoverageRatio = second > 0 ? static_cast<double>(first) / second : 1.0;
  node->RecaptureFlag = 0;
  node->DataPosition = 0;
  node->Cessions = nullptr;
  // A first byte other than zero marks the image as filled for the checks in FindOrReadRecord. The
  // image has at least one byte, since NewNode sized it.
  node->Image[0] = '.';
  CopyRIDecodedValues(node->Values, Working.Values);
  node->KeyText.clear();
  // The values just copied from Working carry the suffix of another coverage, so the node gets a
  // fresh one.
  FreshSuffix(node->Values.Key.KeySuffix, Header.KeySize < 15);
  node->Values.Key.KeySuffix.Form2.clear();
  // The new coverage has no cessions yet; left alone, the cession cursors would still point into
  // the list of the coverage before.
  RE.Head = nullptr;
  RE.Current = nullptr;
}

// Reads into the node, and hands its before-image to the file object as well. The key is cut to
// the header's key size, as the index holds no more than that.
bool tRIIndexClass::ReadCurrent(const std::string& storedKey, tRINode& node) {
  std::string& key = readKey_;
  key.assign(storedKey, 0, std::min<size_t>(storedKey.size(), Header.KeySize));
  ++FileReads;
  const bool found = FindRecordCached(key, node.Image, &node.BeforeImage);
  inforce::AssignText(BeforeImage, node.BeforeImage);
  // On a miss LastDataPosition does not belong to this record, so the node keeps the position it
  // had.
  if (found) node.DataPosition = IndexEngine.LastDataPosition;
  return found;
}

// Makes the coverage current and working, from the list, the file or a new record. The result is
// true just for a record read from the file in this call; false covers one already in the list,
// one created and one not found. Callers tell these apart by the node's New and Changed.
bool tRIIndexClass::FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                     bool create) {
  ShowProcedureName("IN RI FindOrReadRecord");
  EnsureEngineStateConnected();
  // Copied (into kept buffers): the decode below may make keys, which
  // moves the memo's.
  {
    const tPolicyKeyMemo::tKeys& keys = KeysWithText(policyNumber, suffix, rider);
    inforce::AssignText(findKeyText_, keys.Text);
    inforce::AssignText(findStored_, keys.Stored);
  }
  const std::string& keyText = findKeyText_;
  const std::string& stored = findStored_;
  tRINode** link = CoverageLinkOfCurrentPolicy();
  Head = Current = *link;
  if (HasRecords()) {
    while (Current->Next && Current->KeyText != keyText) Current = Current->Next;
    if (Current->KeyText == keyText) {
      // In the list already: never read again over its changes.
      CopyRINode(Working, *Current);
      return false;
    }
    // The search above ended on the last node, so the new one is added at the end of the list.
    NewPointer(link);
    Current->Image.replace(0, std::min(stored.size(), Current->Image.size()), stored, 0,
                           std::min(stored.size(), Current->Image.size()));
  } else {
    NewPointer(link);
  }
  tRINode* node = Current;
  node->New = 0;
  node->Changed = 0;
  bool readNow = false;
  if (create) {
    // With `create` the file is not asked: the record starts as a copy of the working image and is
    // marked changed, so that WriteChanged will write it.
    inforce::AssignText(node->Image, Working.Image);
    node->Changed = 1;
    node->DataPosition = 0;
  } else if (ReadCurrent(stored, *node)) {
    readNow = true;
  } else {
    // Not found: New is set but Changed stays 0, so asking for a missing coverage does not by
    // itself cause a write.
    node->New = 1;
    inforce::AssignText(node->Image, Working.Image);
  }
  inforce::AssignText(node->KeyText, keyText);
  // A record made here starts from the working image, which holds the key
  // of the record read last (another coverage): it takes its own key, so
  // that its decoded key names this coverage.
  if (!readNow && !node->Image.empty() && node->Image[0] != 0) {
    const size_t n = std::min(stored.size(), node->Image.size());
    // Overwrites in place with equal lengths on both sides; replacing a different number of bytes
    // would shift the fields behind the key.
    node->Image.replace(0, n, stored, 0, n);
  }

  inforce::AssignText(Working.Image, node->Image);
  // An image starting with zero holds no record. Its decode is skipped, and the working values
  // stay those from before.
  if (!Working.Image.empty() && Working.Image[0] != 0) DecodeRecord();
  if (readNow) {
    tRIDecodedValues& v = Working.Values;
    // A record read with neither a first nor a further amount takes the second as its first. With
    // 0, 0 and 100000 the first becomes 100000 and the ratio below 1.0. It has to come before the
    // ratio and AmountCopy, which use the corrected amount.
    if (RIFirstAmount(v) == 0 && RIFurtherAmount(v) == 0) RIFirstAmount(v) = RISecondAmount(v);
    // A second amount of zero leaves the ratio that NewPointer set.
    if (RISecondAmount(v) != 0)
      node->CoverageRatio = static_cast<double>(RIFirstAmount(v)) / RISecondAmount(v);
    node->AmountCopy = RIFirstAmount(v);
    node->RecaptureFlag = StatusCheck.IsRecaptureKindStatus(v.Status) ? 1 : 0;
  }
  inforce::AssignText(Working.KeyText, keyText);
  // The parts asked for replace those of the decode, so a later encode of the working record makes
  // the key that was searched for.
  TakeText(Working.Values.Key.PolicyNumber, policyNumber);
  TakeSuffix(Working.Values.Key.KeySuffix, suffix);
  Working.Values.Key.RiderNumber = rider;
  // The node takes the working values if their decoded key names this coverage. When the decode
  // was skipped or left another key, they belong to another record and the node keeps its own.
  if (std::string_view(Working.Values.Key.KeyText).substr(0, 28) == keyText)
    CopyRIDecodedValues(node->Values, Working.Values);
  return readNow;
}

// Reads straight from the file into `target`, past the policy's list, so changes not yet written
// do not show. Working serves as the buffer and is restored afterwards unless it is the target
// itself.
bool tRIIndexClass::FindReadAndDecodeRecord(const std::string& policyNumber, const tKeySuffix& suffix,
                                            tRINode& target, uint8_t rider, uint8_t lowering) {
  ShowProcedureName("IN RI FindReadAndDecodeRecord");
  const bool other = &target != &Working;
  tRINode saved;
  if (other) saved = Working;
  Working.Values.Key.KeySuffix = suffix;
  // Asks for a key whose KeyByte12 is lower by `lowering`: 3 lowered by 1 gives 2. The cast keeps
  // it to one byte, so 0 lowered by 1 wraps to 255.
  Working.Values.Key.KeySuffix.KeyByte12 = static_cast<uint8_t>(suffix.KeyByte12 - lowering);
  const std::string stored = MakeKey(policyNumber, Working.Values.Key.KeySuffix, rider);
  ++FileReads;
  const bool found =
      FindRecordCached(stored.substr(0, std::min<size_t>(stored.size(), Header.KeySize)), Working.Image, nullptr);
  if (found) DecodeRecord();
  // Done on a miss too. The target then holds the former working record with the suffix asked for,
  // so its contents mean something only when the result is true.
  if (other) {
    target = std::move(Working);
    Working = std::move(saved);
  }
  return found;
}

// Puts the working record into the policy's list, on the node with its key text or a new one at
// the end, and marks that node changed. Nothing is written here; WriteChanged does that. Current
// is put back as it was.
void tRIIndexClass::EncodeRecord() {
  tRINode* saved = Current;
  tRINode** link = CoverageLinkOfCurrentPolicy();
  Head = *link;
  // A text already there is trusted as it stands. Whoever changes the key parts of Working must
  // empty it, or the record goes to the node of the old key.
  if (Working.KeyText.empty())
    Working.KeyText =
        KeysWithText(Working.Values.Key.PolicyNumber, Working.Values.Key.KeySuffix, Working.Values.Key.RiderNumber)
            .Text;
  tRINode* node = nullptr;
  for (tRINode* n = *link; n; n = n->Next)
    if (n->KeyText == Working.KeyText) {
      node = n;
      break;
    }
  if (node) {
    node->Changed = 1;
  } else {
    // Moving Current to the last node makes NewPointer append; in an empty list it becomes null
    // and NewPointer sets the list head.
    Current = LastOf(*link);
    NewPointer(link);
    node = Current;
    node->New = 1;
    node->Changed = 1;
    node->KeyText = Working.KeyText;
  }
  tIndexFilesClass::EncodeRecord();
  // After a refused encode the node keeps its former image and values, so no half-made record gets
  // into the list.
  if (LastEncode.Ok) {
    inforce::AssignText(node->Image, Working.Image);
    CopyRIDecodedValues(node->Values, Working.Values);
  }
  Current = saved;
}

// Stamps, encodes and writes the current coverage, in that order. The result is false without a
// current node, after a refused encode or after a failed write.
bool tRIIndexClass::WriteCurrent(bool currentUser) {
  tRINode* node = Current;
  if (!node) return false;
  const size_t length = LengthOr(RecordLength(), kRIRecordLength);
  if (node->Image.size() < length) node->Image.resize(length, '\0');
  // The stamp fills the last bytes of the record: with length 258 and a stamp of 27 it starts at
  // 231. The image was grown first so that those bytes exist.
  UpdateChangeStamp(reinterpret_cast<uint8_t*>(node->Image.data()) + (length - kChangeStampLength), currentUser);
  // The node encoded where it stands (an encode refuses before it changes
  // anything); the working record is left a copy of it.
  EncodeNode(*node);
  CopyRINode(Working, *node);
  if (!LastEncode.Ok) return false;
  // The file object may still hold the before-image of a record read later than this one, so it
  // gets this node's own before the write.
  inforce::AssignText(BeforeImage, node->BeforeImage);
  int32_t position = node->DataPosition;
  // The stored key alone: a header key size above it is filled with blanks,
  // as a search fills the key it looks for.
  writeKey_.assign(node->Image, 0, std::min<size_t>(Header.KeySize, kRIKeyLength));
  if (!WriteRecord(writeKey_, position, node->Image)) return false;
  // Taken over after a successful write, so a failed one leaves the node with the position it had.
  node->DataPosition = position;
  return true;
}

// Writes the current coverage if changed and then its cessions. With `all` false, cessions marked
// New are left out. Current has to stay on this coverage throughout, because the cession encode
// takes Number57 from it. With no coverage there is nothing to do and the result is true.
bool tRIIndexClass::WriteChanged(bool currentUser, bool all) {
  tRINode* node = Current;
  if (!node) return true;
  bool ok = true;
  if (node->Changed) ok = WriteCurrent(currentUser);
  RE.Head = node->Cessions;
  for (tRENode* e = node->Cessions; e; e = e->Next) {
    RE.Current = e;
    // The write stands before `&& ok` so that it runs even after an earlier failure; the other way
    // round, the first failure would keep the remaining cessions from being written.
    if (all || !e->New) ok = RE.WriteIfChanged(currentUser) && ok;
  }
  return ok;
}

// Sets the top bit of the first status byte on the policy's coverages and their cessions. The
// images do not change until the records are encoded in a write. Current is left on the last
// coverage.
void tRIIndexClass::MarkAsUnused() {
  ShowProcedureName("FX RI.MarkAsUnused");
  for (tRINode* c = *CoverageLinkOfCurrentPolicy(); c; c = c->Next) {
    // RE.MarkAsUnused walks the cessions of RI.Current, so the cursor must be moved first.
    Current = c;
    RE.MarkAsUnused();
    c->Changed = 1;
    c->Values.Status[0] = static_cast<uint8_t>(c->Values.Status[0] | 0x80);
  }
}

void tRIIndexClass::ClearCalculated() {
  ClearRIDecodedValues(Working.Values);
  // The largest 32-bit value, not the 0 of a cleared node, so other dates compare as earlier.
  Working.Date = std::numeric_limits<int32_t>::max();
  Working.FlagChar = ' ';
}

// Gives back the cessions of the list and, with `free`, the coverages too. With `free` false the
// coverages are merely cut off from `link`, so the caller must still hold them elsewhere.
void tRIIndexClass::DisposeList(tRINode** link, bool free) {
  tRINode* n = *link;
  while (n) {
    // Read before the node is given back, since it may be deleted by then.
    tRINode* next = n->Next;
    RE.ReclaimMemory(&n->Cessions);
    if (free) ReclaimRI(n);
    n = next;
  }
  *link = nullptr;
}

// Looks at the stored image, not the values, so a change not yet encoded does not show. Bit 0x04
// of byte 45 is the lower of the two bits read as Flag1: 0x04 gives true, 0x08 alone false. An
// image too short gives false.
bool tRIIndexClass::FlagBit10(const tRINode& coverage) {
  return coverage.Image.size() > 45 && (static_cast<uint8_t>(coverage.Image[45]) & 0x04) != 0;
}

// Tests for the character '0', not a zero byte, at the last position of the 26-byte key.
bool tRIIndexClass::CodeIsZeroChar(const tRINode& coverage) {
  return coverage.Image.size() > 25 && coverage.Image[25] == '0';
}

// Compares the rider number alone. The cession routines may rely on it just as long as the RI list
// is that of the policy they work on.
bool RICurrentIsRider(uint8_t rider) {
  if (!RI.HasRecords()) return false;
  const tRINode* n = RI.Current ? RI.Current : RI.Head;
  return n->Values.Key.RiderNumber == rider;
}

// Takes the node out of the policies' lists and the file object's cursors before giving it back.
// The order matters: its Next and Cessions are still needed for the unlinking, and after
// GiveBackNode it may be deleted.
void ReclaimRI(tRINode* node) {
  if (!node) return;
  for (tPORecord* p = PO.Head; p; p = p->Next) {
    // As the first node it is unlinked at the list head; the loop below finds it behind a
    // predecessor.
    if (p->Coverages == node) {
      p->Coverages = node->Next;
      continue;
    }
    for (tRINode* c = p->Coverages; c; c = c->Next)
      if (c->Next == node) {
        c->Next = node->Next;
        break;
      }
  }
  if (node->Cessions) RE.ReclaimMemory(&node->Cessions);
  for (tRINode** cursor : {&RI.Head, &RI.Current, &RI.Spare, &RI.Walk})
    if (*cursor == node) *cursor = nullptr;
  TraceAllocation(RI.traceFreed_, RI.traceObject_, node, 0, 0, 'D');
  RI.GiveBackNode(node);
}

// ---- Cession object ------------------------------------------------------------------------------

tREIndexClass::tREIndexClass() {
  // Rider and cession are taken over when the split yields them, otherwise the key keeps its own.
  // The cession number is also noted on the file object.
  keys_.SplitKey = [this](tInforceKey& key) {
    const tSplitKey& s = keyMemo_.Split(tInforceKind::RE, Header, key.StoredKey);
    TakeSplit(key, s);
    if (s.HasRider) key.RiderNumber = s.Rider;
    if (s.HasCession) {
      key.CessionNumber = s.Cession;
      CessionNumber = s.Cession;
    }
  };
  keys_.MakeKey = [this](const tInforceKey& key) {
    return MakeKey(key.PolicyNumber, key.KeySuffix, key.RiderNumber, key.CessionNumber);
  };
  keys_.MakeKeyInto = [this](const tInforceKey& key, std::string& out) {
    // EncodeRecord has already made this key and names it by address. It is used once and then
    // forgotten, so a later make for the same key object, whose parts may have changed, goes
    // through the memo again.
    if (&key == preparedFor_) {
      preparedFor_ = nullptr;
      inforce::AssignText(out, preparedStored_);
      return;
    }
    inforce::AssignText(out, KeysOf(key.PolicyNumber, key.KeySuffix, key.RiderNumber, key.CessionNumber).Stored);
  };
  Context.Keys = &keys_;
  Working.Image.assign(kRERecordLength, '\0');
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
}

tREIndexClass::~tREIndexClass() {
  for (tRENode* node : keptNodes_) delete node;
}

bool tREIndexClass::OpenREFile(const std::string& name, const std::string& folder, bool writeAccess,
                               bool reportMissing) {
  ShowProcedureName("vtxx00fx:RE.Open");
  EnsureEngineStateConnected();
  return OpenExternalFile(name, folder, "Reinsurance File", "015a", RELayoutLength, writeAccess, reportMissing);
}

// As for coverages, with the cession number as a further part of the key; the same limit on the
// life of the reference applies.
tPolicyKeyMemo::tKeys& tREIndexClass::KeysOf(const std::string& policyNumber, const tKeySuffix& suffix,
                                              uint8_t rider, uint8_t cession) const {
  const uint8_t width = PolicyNumberWidth();
  tPolicyKeyMemo::tKeys& keys = keyMemo_.For(Header, width, policyNumber, suffix, rider, cession);
  if (keys.Stored.empty()) keyMemo_.MakeREKey(Header, width, policyNumber, suffix, rider, cession, keys.Stored);
  return keys;
}

std::string tREIndexClass::MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                   uint8_t cession) const {
  return KeysOf(policyNumber, suffix, rider, cession).Stored;
}

// Not const, unlike the coverage version, because it also notes the cession number on the object.
void tREIndexClass::SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& keyText) {
  const tSplitKey& s = keyMemo_.Split(tInforceKind::RE, Header, storedKey);
  suffix = s.Suffix;
  keyText = s.KeyText;
  if (s.HasCession) CessionNumber = s.Cession;
}

tPolicyKeyMemo::tKeys& tREIndexClass::KeysWithText(const std::string& policyNumber, const tKeySuffix& suffix,
                                                    uint8_t rider, uint8_t cession) const {
  tPolicyKeyMemo::tKeys& keys = KeysOf(policyNumber, suffix, rider, cession);
  if (keys.Text.empty()) SplitKeyText(keyMemo_.Split(tInforceKind::RE, Header, keys.Stored), 30, keys.Text);
  return keys;
}

std::string tREIndexClass::KeyText(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                   uint8_t cession) const {
  return KeysWithText(policyNumber, suffix, rider, cession).Text;
}

// A cession is decoded in the light of its coverage and policy: besides the dates it needs the
// coverage's Number57 and the policy's Number35. The right coverage must therefore be RI.Current,
// or RI.Working when there is no current one.
void tREIndexClass::DecodeValues(tIndexFilesClass& file) {
  auto& re = static_cast<tREIndexClass&>(file);
  inforce::AssignText(re.Context.Version, re.Header.Version);
  re.Context.RecordLength = re.RecordLength();
  re.Context.KeyLength = re.Header.KeySize;
  re.Context.PolicyDate1 = PO.Working.Values.Date1;
  re.Context.PolicyDate2 = PO.Working.Values.Date2;
  re.Context.CoverageNumber57 = RI.Current ? RI.Current->Values.Number57 : RI.Working.Values.Number57;
  re.Context.PolicyNumber35 = PO.Working.Values.Number35;
  re.LastDecode = REDecodeRecord(re.Working.Image, re.Working.Values, re.Context);
}

void tREIndexClass::EncodeValues(tIndexFilesClass& file) {
  auto& re = static_cast<tREIndexClass&>(file);
  re.EncodeNode(re.Working);
}

// Encodes a node where it stands, with the same context as the decode. There is no settled check
// here, so a cession is encoded anew each time.
void tREIndexClass::EncodeNode(tRENode& node) {
  inforce::AssignText(Context.Version, Header.Version);
  Context.RecordLength = RecordLength();
  Context.KeyLength = Header.KeySize;
  Context.PolicyDate1 = PO.Working.Values.Date1;
  Context.PolicyDate2 = PO.Working.Values.Date2;
  Context.CoverageNumber57 = RI.Current ? RI.Current->Values.Number57 : RI.Working.Values.Number57;
  Context.PolicyNumber35 = PO.Working.Values.Number35;
  LastEncode = REEncodeRecord(node.Values, node.Image, Context);
  if (!LastEncode.Ok) ReportInforceProblem("RE record " + node.KeyText + " not stored: " + LastEncode.Message);
}

// Links the new cession at the spot `link` names, before whatever stood there. Given the list head
// it goes to the front, given the last node's Next it goes to the end. It starts as new and
// changed; FindOrReadRecord takes that back after its read.
void tREIndexClass::NewPointer(tRENode** link) {
  tRENode* node = TakeNode(keptNodes_);
  TraceAllocation(traceMade_, traceObject_, node, 0, 0, 'N');
  node->Image.assign(LengthOr(RecordLength(), kRERecordLength), '\0');
  node->DataPosition = 0;
  node->KeyText.clear();
  FreshSuffix(node->Values.Key.KeySuffix, Header.KeySize < 15);
  node->New = 1;
  node->Changed = 1;
  node->Next = *link;
  *link = node;
  Current = node;
  if (!Head) Head = node;
}

void tREIndexClass::NextPointer() {
  if (Current) Current = Current->Next;
}

// A null node leaves the working record as it is.
void tREIndexClass::LoadRecord(tRENode* node) {
  if (node) CopyRENode(Working, *node);
}

bool tREIndexClass::ReadCurrent(const std::string& storedKey) {
  tRENode* node = Current;
  if (!node) return false;
  std::string& key = readKey_;
  key.assign(storedKey, 0, std::min<size_t>(storedKey.size(), Header.KeySize));
  ++FileReads;
  const bool found = FindRecordCached(key, node->Image, &node->BeforeImage);
  inforce::AssignText(BeforeImage, node->BeforeImage);
  node->DataPosition = IndexEngine.LastDataPosition;
  return found;
}

// Makes the cession current and working, adding it to its coverage's list if it is not there. The
// coverage is fetched first, since the cession hangs from it, and `create` is passed on to that
// step alone.
void tREIndexClass::FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                     uint8_t cession, bool create) {
  ShowProcedureName("IN RE FindOrReadRecord");
  EnsureEngineStateConnected();
  if (!RICurrentIsRider(rider)) RI.FindOrReadRecord(policyNumber, suffix, rider, create);
  tRINode* coverage = RI.Current;
  if (!coverage) return;
  // Copied (into kept buffers): the decode below may make keys, which
  // moves the memo's.
  {
    const tPolicyKeyMemo::tKeys& keys = KeysWithText(policyNumber, suffix, rider, cession);
    inforce::AssignText(findKeyText_, keys.Text);
    inforce::AssignText(findStored_, keys.Stored);
  }
  const std::string& keyText = findKeyText_;
  const std::string& stored = findStored_;
  tRENode** link = &coverage->Cessions;
  Head = Current = *link;
  if (Current) {
    while (Current->Next && Current->KeyText != keyText) Current = Current->Next;
    // A cession not in the list is added behind the last one, where the search stopped.
    if (Current->KeyText != keyText) NewPointer(&Current->Next);
  } else {
    NewPointer(link);
  }
  tRENode* node = Current;
  // A cession already in the list is kept as it is (with any change not
  // yet written); only a node made now is read from the file.
  if (node->KeyText != keyText) {
    // Reached for a node made just now: NewPointer leaves its key text empty, so it differs from
    // the one asked for.
    const bool found = ReadCurrent(stored);
    node->New = found ? 0 : 1;
    if (!found) {
      // The image is set up again after the failed search, as zeros with blanks at 27 and 28, so
      // that the decode below starts from a defined record.
      node->Image.assign(LengthOr(RecordLength(), kRERecordLength), '\0');
      if (node->Image.size() > 28) node->Image[27] = node->Image[28] = ' ';
    }
    // NewPointer set Changed; cleared here, a cession that was merely looked up is not written,
    // even when it was not found.
    node->Changed = 0;
  }
  // The node's record decoded into the working values (which the decode
  // makes afresh: the node's own are copied only when it refuses the
  // record); the node takes the decoded values and extra byte.
  CopyRENode(Working, *node, false);
  DecodeFlag = node->New;
  DecodeRecord();
  // The copy above left out the values, so after a refused decode the working ones would still be
  // those of another cession.
  if (!LastDecode.Ok) CopyREDecodedValues(Working.Values, node->Values);
  node->ExtraByte = Working.ExtraByte;
  inforce::AssignText(Working.KeyText, keyText);
  // As with coverages, the key parts asked for win over the decoded ones, and the node then
  // receives the values with that key.
  TakeText(Working.Values.Key.PolicyNumber, policyNumber);
  TakeSuffix(Working.Values.Key.KeySuffix, suffix);
  Working.Values.Key.RiderNumber = rider;
  Working.Values.Key.CessionNumber = cession;
  // The node takes the values with the key asked for (one copy).
  CopyREDecodedValues(node->Values, Working.Values);
  inforce::AssignText(node->KeyText, keyText);
}

// Reads a cession from the file into `target` without touching the coverage's list. As in the
// coverage version, Working is the buffer, and on a miss the target gets what it held, so the
// result must be checked.
bool tREIndexClass::FindReadAndDecodeRecord(const std::string& policyNumber, const tKeySuffix& suffix,
                                            tRENode& target, uint8_t rider, uint8_t cession) {
  ShowProcedureName("IN RE FindReadAndDecodeRecord");
  const bool other = &target != &Working;
  tRENode saved;
  if (other) saved = Working;
  Working.Values.Key.KeySuffix = suffix;
  const std::string stored = MakeKey(policyNumber, suffix, rider, cession);
  if (Header.KeySize == 12) KeyBuffer = stored.substr(0, 12);
  ++FileReads;
  const bool found =
      FindRecordCached(stored.substr(0, std::min<size_t>(stored.size(), Header.KeySize)), Working.Image, nullptr);
  if (found) {
    DecodeFlag = 0;
    DecodeRecord();
  }
  if (other) {
    target = std::move(Working);
    Working = std::move(saved);
  }
  return found;
}

// Puts the working cession into its coverage's list, on the node with its key text or a new one at
// the end, and marks it changed for a later write. RI.Current is restored on both ways out, but
// fetching a missing coverage also replaces RI.Working.
void tREIndexClass::EncodeRecord(bool create) {
  tRINode* savedCoverage = RI.Current;
  const tInforceKey& k = Working.Values.Key;
  if (!RICurrentIsRider(k.RiderNumber)) RI.FindOrReadRecord(k.PolicyNumber, k.KeySuffix, k.RiderNumber, create);
  tRINode* coverage = RI.Current;
  if (!coverage) {
    RI.Current = savedCoverage;
    return;
  }
  {
    const tPolicyKeyMemo::tKeys& keys = KeysWithText(k.PolicyNumber, k.KeySuffix, k.RiderNumber, k.CessionNumber);
    // Made anew on each call, unlike the coverage's text, so a changed key part leads to the right
    // node. The stored key is kept for the encode that follows.
    inforce::AssignText(Working.KeyText, keys.Text);
    inforce::AssignText(preparedStored_, keys.Stored);
  }
  tRENode** link = &coverage->Cessions;
  tRENode* node = nullptr;
  tRENode* last = nullptr;
  for (tRENode* n = *link; n; n = n->Next) {
    last = n;
    if (n->KeyText == Working.KeyText) {
      node = n;
      break;
    }
  }
  if (node) {
    node->Changed = 1;
  } else {
    // `last` is null for an empty list, and then the node becomes the list head.
    NewPointer(last ? &last->Next : link);
    node = Current;
    node->KeyText = Working.KeyText;
  }
  // The working key's parts are as the key was made from above: the
  // encode's make takes that key.
  preparedFor_ = &Working.Values.Key;
  tIndexFilesClass::EncodeRecord();
  // The encode may refuse before it makes the key; an address left standing would hand this stored
  // key to a later encode.
  preparedFor_ = nullptr;
  if (LastEncode.Ok) {
    inforce::AssignText(node->Image, Working.Image);
    CopyREDecodedValues(node->Values, Working.Values);
    node->ExtraByte = Working.ExtraByte;
  }
  RI.Current = savedCoverage;
}

// Decodes the working image again under another flag. Working values changed but not yet encoded
// are lost by it, and Current must be the node the working record came from, as it receives the
// result.
void tREIndexClass::Recalculate(uint8_t flag) {
  DecodeFlag = flag;
  DecodeRecord();
  if (Current) {
    CopyREDecodedValues(Current->Values, Working.Values);
    Current->ExtraByte = Working.ExtraByte;
  }
}

// Follows the coverage write: grow, stamp, encode, write, with the position kept on success. In
// addition the node's image gets its former key bytes back at the end, whether or not the write
// succeeded.
bool tREIndexClass::WriteCurrent(bool currentUser) {
  tRENode* node = Current;
  if (!node) return false;
  const size_t length = LengthOr(RecordLength(), kRERecordLength);
  if (node->Image.size() < length) node->Image.resize(length, '\0');
  UpdateChangeStamp(reinterpret_cast<uint8_t*>(node->Image.data()) + (length - kChangeStampLength), currentUser);
  // The stored key's bytes as they stand, put back after the write (the
  // record only grows in between).
  char savedKey[kREKeyLength];
  const size_t savedLength = std::min(node->Image.size(), kREKeyLength);
  std::memcpy(savedKey, node->Image.data(), savedLength);
  // The node encoded where it stands (an encode refuses before it changes
  // anything); the working record is left a copy of it as encoded.
  EncodeNode(*node);
  CopyRENode(Working, *node);
  if (!LastEncode.Ok) return false;
  inforce::AssignText(BeforeImage, node->BeforeImage);
  int32_t position = node->DataPosition;
  // Taken from the freshly encoded image, so the record is filed under the key its bytes carry.
  writeKey_.assign(node->Image, 0, std::min<size_t>(Header.KeySize, kREKeyLength));
  const bool ok = WriteRecord(writeKey_, position, node->Image);
  if (ok) node->DataPosition = position;
  if (node->Image.size() >= savedLength)
    std::memcpy(node->Image.data(), savedKey, savedLength);
  else
    node->Image.replace(0, node->Image.size(), savedKey, savedLength);
  return ok;
}

// False means that a write was tried and failed; no current cession or an unchanged one counts as
// success.
bool tREIndexClass::WriteIfChanged(bool currentUser) {
  if (Current && Current->Changed) return WriteCurrent(currentUser);
  return true;
}

// Marks the values of the current coverage's cessions; their images follow when they are encoded.
void tREIndexClass::MarkAsUnused() {
  ShowProcedureName("FX RE.MarkAsUnused");
  if (!RI.Current) return;
  for (tRENode* e = RI.Current->Cessions; e; e = e->Next) {
    e->Values.Status[0] = static_cast<uint8_t>(e->Values.Status[0] | 0x80);
    e->Changed = 1;
  }
}

// Gives back a whole cession list and empties its link. Cursors on a node are cleared before it
// goes, because KeepNode may delete it or leave it for another cession.
void tREIndexClass::ReclaimMemory(tRENode** link) {
  tRENode* n = *link;
  while (n) {
    tRENode* next = n->Next;
    for (tRENode** cursor : {&Head, &Current, &Spare, &Walk})
      if (*cursor == n) *cursor = nullptr;
    TraceAllocation(traceFreed_, traceObject_, n, 0, 0, 'D');
    KeepNode(keptNodes_, n);
    n = next;
  }
  *link = nullptr;
}

// Reads bit 0x04 of byte 59 from the stored image, so it shows the state of the last read or
// encode and not later changes to the values.
bool tREIndexClass::FlagBit26(const tRENode& cession) {
  return cession.Image.size() > 59 && (static_cast<uint8_t>(cession.Image[59]) & 0x04) != 0;
}

// ---- Cession calculations ----------------------------------------------------------------------------

double CededRatio(const tREDecodedValues& cession) { return cession.RatioSwitch ? cession.CededRatio : 0.0; }

// RatioSwitch 0 takes the fixed amount; otherwise it is the ratio of the coverage amount, rounded.
// In the default rounding mode halves go to the even number: 100001 at 0.5 is 50000.5 and gives
// 50000, while 100003 gives 50002.
std::optional<int32_t> CededAmount(const tREDecodedValues& cession, int32_t coverageAmount) {
  double value;
  if (cession.RatioSwitch == 0) {
    value = static_cast<double>(cession.CededAmount);
  } else {
    value = std::nearbyint(static_cast<double>(coverageAmount) * CededRatio(cession));
  }
  // Written as a negated range test so that a NaN, for which both comparisons are false, is turned
  // away together with amounts beyond 32 bits. Callers get an empty result, not a wrapped number.
  if (!(value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()))
    return std::nullopt;
  return static_cast<int32_t>(value);
}

// True for any of four consecutive status entries, for a company code not in the list, or for a
// status of the recapture kind. The code is cut or blank-filled to two characters and searched for
// as such: "A" becomes "A " and is found where the list has an A followed by a blank.
bool IsOutsideCedingList(const tREDecodedValues& cession, const std::string& listText) {
  for (size_t i = 0; i < 4; ++i)
    if (cession.Status[0] == StatusNumbers[kStatusEntryRecapture31 + i]) return true;
  std::string code = cession.CedingCompanyCode.substr(0, std::min<size_t>(cession.CedingCompanyCode.size(), 2));
  code.resize(2, ' ');
  if (listText.find(code) == std::string::npos) return true;
  return StatusCheck.IsRecaptureKindStatus(cession.Status);
}
