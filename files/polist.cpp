// The policy list (PO nodes) of the policy in hand.
#include "files/polist.h"

#include <algorithm>
#include <utility>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/keyencoding.h"
#include "files/policydates.h"
#include "files/rirelist.h"
#include "files/status.h"

namespace {

// `out` := `text` blank-padded to n (its storage reused).
void AssignPadded(std::string& out, const char* text, size_t n) {
  out.assign(text);
  out.resize(n, ' ');
}

bool IsUnusedNode(const tPORecord* n) {
  return n->KeyText.compare(0, 7, kPOHeadUnused) == 0 || n->KeyText.compare(0, 7, kPONodeUnused) == 0;
}

std::string Cut255(std::string s) {
  if (s.size() > 255) s.resize(255);
  return s;
}

}  // namespace

namespace {

// Every field of the record but its image and its values.
void CopyNodeFields(tPORecord& to, const tPORecord& from) {
  inforce::AssignText(to.KeyText, from.KeyText);
  to.ProcessingStamp = from.ProcessingStamp;
  to.WorkArea = from.WorkArea;
  inforce::AssignText(to.BeforeImage, from.BeforeImage);
  to.Extract.Values = from.Extract.Values;
  inforce::AssignText(to.Extract.Text, from.Extract.Text);
  to.Coverages = from.Coverages;
  to.New = from.New;
  to.Changed = from.Changed;
  to.DataPosition = from.DataPosition;
  to.Next = from.Next;
}

}  // namespace

void CopyPORecord(tPORecord& to, const tPORecord& from) {
  static_assert(sizeof(tPORecord) == 1496, "a field was added: copy it in CopyPORecord");
  if (&to == &from) return;
  inforce::AssignText(to.Image, from.Image);
  CopyPODecodedValues(to.Values, from.Values);
  CopyNodeFields(to, from);
}

// The objects PO, RI and RE are made with the other global file objects
// (files/globalfiles.cpp).

void ReportInforceProblem(const std::string& text) {
  EnsureEngineStateConnected();
  Log.WriteMessage(text);
  if (RunWindowMessageHook) RunWindowMessageHook(text);
  RaiseErrorLevel(3);
}

// ---- The object ------------------------------------------------------------------------

tPOIndexClass::tPOIndexClass() {
  keys_.SplitKey = [this](tInforceKey& key) {
    // The splits of the policy's keys are kept for the file's key layout:
    // every encode of a record splits the key it made again.
    TakeSplit(key, keyMemo_.Split(tInforceKind::PO, Header, key.StoredKey));
  };
  keys_.MakeKey = [this](const tInforceKey& key) {
    // The encode of the working record: its key was made just before.
    if (keyProbed_ == &key) return keyScratch_;
    std::string out;
    MakeKey(key.PolicyNumber, key.KeySuffix, out);
    return out;
  };
  keys_.MakeKeyInto = [this](const tInforceKey& key, std::string& out) {
    if (keyProbed_ == &key) {
      inforce::AssignText(out, keyScratch_);
      return;
    }
    MakeKey(key.PolicyNumber, key.KeySuffix, out);
  };
  Context.Keys = &keys_;
  Working.Image.assign(kPORecordLength, '\0');
  SetDecodeCallback(DecodeValues);
  SetEncodeCallback(EncodeValues);
  Initialize();
  ClearHead();
}

tPOIndexClass::~tPOIndexClass() {
  // The nodes of the last policy in hand, with their coverages and
  // cessions, go with the object (the next run of the process makes its
  // file objects anew); no step frees them, so no trace line is written.
  while (Head) {
    tPORecord* policy = std::exchange(Head, Head->Next);
    for (tRINode* coverage = policy->Coverages; coverage;) {
      for (tRENode* cession = coverage->Cessions; cession;) delete std::exchange(cession, cession->Next);
      delete std::exchange(coverage, coverage->Next);
    }
    delete policy;
  }
}

bool tPOIndexClass::OpenPOFile(const std::string& name, const std::string& folder, bool writeAccess,
                               bool reportMissing) {
  ShowProcedureName("vtxx00fx:PO.Open");
  EnsureEngineStateConnected();
  keyRefusalReported_ = false;
  if (!OpenExternalFile(name, folder, "Policy File", "015a", POLayoutLength, writeAccess, reportMissing))
    return false;
  Context.Version = Header.Version;
  Context.RecordLength = RecordLength();
  return true;
}

// ---- Keys ---------------------------------------------------------------------------------

void tPOIndexClass::ReportKeyRefusal() {
  if (keyRefusalReported_) return;
  keyRefusalReported_ = true;
  ReportInforceProblem("PO file " + Path() + " of version " + Header.Version +
                       " has no key segments 1 and 2: its policy keys cannot be made");
}

bool tPOIndexClass::MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, std::string& out25) {
  const uint8_t width = PolicyNumberWidth();
  // A PO key is made of the policy number without its trailing blanks and
  // the suffix's two numbers alone: the kept key is looked up by those (the
  // memo does not compare the suffix's texts), so that a number held
  // blank-padded or a suffix whose texts are not yet formatted finds the key
  // made for the same policy. A number without trailing blanks is looked up
  // as it is.
  size_t length = policyNumber.size();
  while (length > 0 && policyNumber[length - 1] == ' ') --length;
  const std::string* number = &policyNumber;
  if (length != policyNumber.size()) {
    keyNumber_.assign(policyNumber, 0, length);
    number = &keyNumber_;
  }
  std::string& kept = keyMemo_.For(Header, width, *number, suffix, 0, 0).Stored;
  if (!kept.empty()) {
    inforce::AssignText(out25, kept);
    return true;
  }
  if (MakePOKey(Header, width, policyNumber, suffix, out25)) {
    kept = out25;
    return true;
  }
  ReportKeyRefusal();
  return false;
}

void tPOIndexClass::SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& policyNumber) {
  tSplitKey s = SplitInforceKey(tInforceKind::PO, Header, storedKey);
  suffix = s.Suffix;
  policyNumber = s.PolicyNumber;
  Working.Values.Key.PolicyNumber = s.PolicyNumber;
}

bool tPOIndexClass::FindRecordInto(const std::string& key, std::string& buffer) {
  LastKey.assign(key, 0, 27);
  FindCachedAndReadData(key, Header.KeySize, RecordLength(), TreeCache, &buffer, KeyFile(), DataFile(), Header);
  NotFound = !IndexEngine.Found;
  if (IndexEngine.Found) DecodeChangeStamp(buffer);
  return IndexEngine.Found;
}

bool tPOIndexClass::FindRecordByKey(const std::string& keyText, std::string& record) {
  return FindRecord(EncodeKey(keyText, Header), record);
}

// ---- Codec callbacks -------------------------------------------------------------------------

void tPOIndexClass::DecodeValues(tIndexFilesClass& file) {
  auto& po = static_cast<tPOIndexClass&>(file);
  po.DecodeInto(po.Working.Image, po.Working.Values);
}

void tPOIndexClass::DecodeInto(const std::string& image, tPODecodedValues& values) {
  inforce::AssignText(Context.Version, Header.Version);
  Context.RecordLength = RecordLength();
  LastDecode = PODecodeRecord(image, values, Context);
}

void tPOIndexClass::EncodeValues(tIndexFilesClass& file) {
  auto& po = static_cast<tPOIndexClass&>(file);
  po.EncodeInto(po.Working.Values, po.Working.Image);
}

void tPOIndexClass::EncodeInto(tPODecodedValues& values, std::string& image) {
  inforce::AssignText(Context.Version, Header.Version);
  Context.RecordLength = RecordLength();
  if (!MakeKey(values.Key.PolicyNumber, values.Key.KeySuffix, keyScratch_)) {
    LastEncode = tCodecResult::Error("no key form");
    return;
  }
  keyProbed_ = &values.Key;
  LastEncode = POEncodeRecord(values, image, Context);
  keyProbed_ = nullptr;
}

void tPOIndexClass::EncodeWorking() {
  tIndexFilesClass::EncodeRecord();
  if (!LastEncode.Ok && LastEncode.Message != "no key form")
    ReportInforceProblem("PO record " + Working.Values.Key.PolicyNumber + " not stored: " + LastEncode.Message);
}

// ---- The list -----------------------------------------------------------------------------------

void tPOIndexClass::Initialize() {
  ShowProcedureName("vtxx00fx:PO.Initialize");
  Head = TakeNode();
  TraceAllocation("vtxx00fx:PO.Initialize", "PO", Head, 0, 0, 'N');
  Head->Image.assign(std::max<size_t>(RecordLength(), kPORecordLength), '\0');
  Head->Next = nullptr;
  Current = Head;
}

void tPOIndexClass::Clear() {
  ClearHead();
  RI.Head = RI.Current = nullptr;
  RE.Head = RE.Current = nullptr;
}

void tPOIndexClass::ClearHead() {
  if (!Head) Initialize();
  if (Head->Image.size() < 25) Head->Image.resize(std::max<size_t>(RecordLength(), kPORecordLength), '\0');
  AssignPadded(Head->KeyText, kPOHeadUnused, 25);
  Head->Image.replace(0, 25, Head->KeyText);
  Head->Next = nullptr;
  Head->Coverages = nullptr;
  Current = Head;
}

bool tPOIndexClass::HasPolicy() const {
  if (!Head) return false;
  return std::string_view(Head->Image).substr(0, 25).find(kPOHeadUnused) == std::string_view::npos;
}

bool tPOIndexClass::HasPendingChange(const tPORecord* from) const {
  for (const tPORecord* n = from; n; n = n->Next) {
    if (n->Changed) return true;
    for (const tRINode* c = n->Coverages; c; c = c->Next) {
      if (c->Changed) return true;
      for (const tRENode* e = c->Cessions; e; e = e->Next)
        if (e->Changed) return true;
    }
  }
  return false;
}

void tPOIndexClass::ReleaseNode(tPORecord* node) {
  TraceAllocation("vtxx00fx:PO.ReclaimMemory", "PO", node, 0, 0, 'D');
  // A few nodes are kept for the next policy's records, as new nodes whose
  // texts and images keep their storage.
  if (spareNodes_.size() < kSpareNodes) {
    *node = tPORecord{};
    spareNodes_.emplace_back(node);
  } else {
    delete node;
  }
}

tPORecord* tPOIndexClass::TakeNode() {
  if (spareNodes_.empty()) return new tPORecord;
  tPORecord* node = spareNodes_.back().release();
  spareNodes_.pop_back();
  return node;
}

void tPOIndexClass::NewPointer() {
  if (!Current) Current = Head;
  if (!HasPolicy() || Current->KeyText.compare(0, 7, kPONodeUnused) == 0) return;
  if (Current->Next) {
    if (!HasPendingChange(Current->Next)) {
      // The nodes after the cursor make way for the new one.
      for (tPORecord* n = Current->Next; n; n = n->Next) RI.DisposeList(&n->Coverages, true);
      tPORecord* n = Current->Next;
      Current->Next = nullptr;
      while (n) {
        tPORecord* next = n->Next;
        ReleaseNode(n);
        n = next;
      }
    } else {
      // Nodes with changes not yet written stay; the new node ends the list.
      while (Current->Next) Current = Current->Next;
    }
  }
  tPORecord* node = TakeNode();
  TraceAllocation("vtxx00fx:PO.NewPointer", "PO", node, 0, 0, 'N');
  node->Image.assign(std::max<size_t>(RecordLength(), kPORecordLength), '\0');
  node->New = 1;
  node->Changed = 0;
  AssignPadded(node->KeyText, kPONodeUnused, 25);
  node->Values.Key.KeySuffix = tKeySuffix{};
  node->Next = nullptr;
  node->Coverages = nullptr;
  Current->Next = node;
  Current = node;
  RI.Head = nullptr;
}

void tPOIndexClass::NextPointer() {
  if (Current) Current = Current->Next;
}

tPORecord* tPOIndexClass::FirstPointer() {
  if (Head) CopyPORecord(Working, *Head);
  Current = Head;
  return Head;
}

tPORecord* tPOIndexClass::FirstPointerLoadedFrom(const tPORecord* loaded) {
  if (!loaded || loaded != Head) return FirstPointer();
  Current = Head;
  return Head;
}

void tPOIndexClass::LoadCurrent() {
  if (Current) CopyPORecord(Working, *Current);
}

bool tPOIndexClass::ReadCurrent(const std::string& key) {
  tPORecord* node = Current;
  if (!node) return false;
  readKey_.assign(key, 0, Header.KeySize);
  ++FileReads;
  const size_t length = std::max<size_t>(RecordLength(), kPORecordLength);
  if (node->Image.size() < length) node->Image.resize(length, '\0');
  const bool found = FindRecordInto(readKey_, node->Image);
  if (found) inforce::AssignText(node->BeforeImage, node->Image);
  inforce::AssignText(BeforeImage, node->BeforeImage);
  if (!found) SetChangeStamp(node->Image);
  node->DataPosition = IndexEngine.LastDataPosition;
  const tExtractView& x = CurrentExtractValues();
  for (size_t i = 0; i < x.POBlockValues.size(); ++i) node->Extract.Values[i] = x.POBlockValues[i];
  return found;
}

int tPOIndexClass::FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, bool goFirst) {
  bool mirrored = false;
  return FindOrRead(policyNumber, suffix, goFirst, mirrored);
}

int tPOIndexClass::FindOrRead(const std::string& policyNumber, const tKeySuffix& suffix, bool goFirst,
                              bool& mirrored) {
  ShowProcedureName("IN PO FindOrReadRecord");
  mirrored = false;
  EnsureEngineStateConnected();
  if (!Current) Current = Head;
  // The working values start as a new record's where no record is decoded
  // into them below (a record found is decoded over all of them).
  std::string& k = findKey_;
  if (!MakeKey(policyNumber, suffix, k)) {
    ClearPODecodedValues(Working.Values);
    return 1;
  }

  tPORecord* node = Current;
  while (node->Next && node->KeyText != k) node = node->Next;
  Current = node;
  int result = 0;
  if (node->KeyText == k) {
    // In the list already: never read again over its changes.
    IndexEngine.LastDataPosition = node->DataPosition;
    result = 0;
    mirrored = true;  // decoded below
  } else {
    if (IsUnusedNode(node)) node->Changed = 0;
    NewPointer();
    node = Current;
    const bool found = ReadCurrent(k);
    mirrored = true;
    if (!found) {
      ClearPODecodedValues(Working.Values);
      tInforceKey& key = Working.Values.Key;
      inforce::AssignText(key.StoredKey, k);
      inforce::AssignText(key.PolicyNumber, policyNumber);
      inforce::CopyKeySuffix(key.KeySuffix, suffix);
      inforce::AssignText(Working.Image, node->Image);
      EncodeWorking();
      if (LastEncode.Ok) {
        inforce::AssignText(node->Image, Working.Image);
      } else {
        node->Image.replace(0, 25, k);
        mirrored = false;
      }
    }
    inforce::AssignText(node->KeyText, k);
    result = found ? 0 : 1;
    node->New = static_cast<uint8_t>(result);
  }
  // The decode leaves the node's values and the working values alike.
  if (result == 0) {
    DecodeCurrent();
  } else {
    CopyPODecodedValues(node->Values, Working.Values);
  }
  if (Working.Values.Status[0] & 0x80) result = 1;
  if (goFirst) FirstPointer();
  return result;
}

int tPOIndexClass::ReadPolicy(const std::string& policyNumber, const tKeySuffix& suffix) {
  ShowProcedureName("IN PO ReadPolicy");
  EnsureEngineStateConnected();
  int first = -1;
  bool mirrored = false;
  for (int insured = 0; insured < 8; ++insured) {
    tKeySuffix s = suffix;
    s.KeyByte13 = static_cast<uint8_t>(insured);
    FormatKeySuffix(s, Header.KeySize < 15);
    NewPointer();
    const int r = FindOrRead(policyNumber, s, false, mirrored);
    if (first < 0) first = r;
    if (r != 0 || !POFurtherInsured(Working.Values)) break;
  }
  // The first record loaded: a working record that holds the head's image
  // and values already takes only the node's other fields.
  if (mirrored && Head && Current == Head) {
    CopyNodeFields(Working, *Head);
  } else {
    FirstPointer();
  }
  return first < 0 ? 1 : first;
}

bool tPOIndexClass::FindReadAndDecodeRecordInto(const std::string& policyNumber, const tKeySuffix& suffix,
                                                tPORecord& target) {
  ShowProcedureName("IN PO FindReadAndDecodeRecord");
  // The key first: the policy number and suffix may lie in the target.
  tKeySuffix keySuffix = suffix;
  std::string& k = findKey_;
  const bool keyMade = MakeKey(policyNumber, suffix, k);
  // Another target gets the working record with the record found read and
  // decoded into it; the working record stays as it is. Its image and
  // values are read and decoded over, so they are taken from the working
  // record only when no record (or no decodable one) is found.
  const bool other = &target != &Working;
  if (other) CopyNodeFields(target, Working);
  bool found = false;
  bool decoded = false;
  if (keyMade) {
    ++FileReads;
    readKey_.assign(k, 0, Header.KeySize);
    found = FindRecordInto(readKey_, target.Image);
    if (found) {
      DecodeInto(target.Image, target.Values);
      decoded = LastDecode.Ok;
    }
  }
  if (!decoded) {
    if (other) {
      if (!found) inforce::AssignText(target.Image, Working.Image);
      CopyPODecodedValues(target.Values, Working.Values);
    }
    target.Values.Key.KeySuffix = std::move(keySuffix);
  }
  return found;
}

bool tPOIndexClass::FindReadAndDecodeRecord(const std::string& policyNumber) {
  const tKeySuffix suffix = Working.Values.Key.KeySuffix;
  return FindReadAndDecodeRecordInto(policyNumber, suffix, Working);
}

void tPOIndexClass::ClearCalculated() { ClearPODecodedValues(Working.Values); }

void tPOIndexClass::DecodeCurrent() {
  if (!Current) return;
  inforce::AssignText(Working.Image, Current->Image);
  std::fill(Working.WorkArea.begin(), Working.WorkArea.begin() + 8, 0);
  // The node's record decoded in place (a refused decode leaves its values
  // as they were), then handed to the working record.
  DecodeInto(Current->Image, Current->Values);
  CopyPODecodedValues(Working.Values, Current->Values);
}

void tPOIndexClass::EncodeRecord(tPORecord& target) {
  std::string& text = Working.Values.Key.KeyText;
  text.resize(Header.KeySize ? Header.KeySize : kPOKeyLength, ' ');
  EncodeWorking();
  if (!LastEncode.Ok) return;  // reported; the node keeps what it had
  inforce::AssignText(target.Image, Working.Image);
  CopyPODecodedValues(target.Values, Working.Values);
  inforce::TextInto(Working.Image, 0, 25, target.KeyText);
  target.Changed = 1;
}

bool tPOIndexClass::WriteCurrent(bool currentUser) {
  tPORecord* node = Current;
  if (!node) return false;
  const size_t length = RecordLength() ? RecordLength() : kPORecordLength;
  if (node->Image.size() < length) node->Image.resize(length, '\0');
  UpdateChangeStamp(reinterpret_cast<uint8_t*>(node->Image.data()) + (length - kChangeStampLength), currentUser);
  // The node's record is encoded in place (a refused encode leaves it as it
  // was), then handed to the working record.
  EncodeInto(node->Values, node->Image);
  CopyPORecord(Working, *node);
  if (!LastEncode.Ok) {
    if (LastEncode.Message != "no key form")
      ReportInforceProblem("PO record " + node->Values.Key.PolicyNumber + " not stored: " + LastEncode.Message);
    return false;
  }
  inforce::AssignText(BeforeImage, node->BeforeImage);
  int32_t position = node->DataPosition;
  // The stored key alone: a header key size above it is filled with blanks,
  // as a search fills the key it looks for.
  std::string& key = writeKey_;
  key.assign(node->Image, 0, std::min<size_t>(Header.KeySize, kPOKeyLength));
  if (!WriteRecord(key, position, node->Image)) return false;
  node->DataPosition = position;
  inforce::TextInto(node->Image, 0, 25, node->KeyText);
  return true;
}

bool tPOIndexClass::WriteNewRecord(bool currentUser, bool stamp) {
  if (stamp) StampUserAndTime(Working.ProcessingStamp.User.data(), Working.ProcessingStamp.Time.data(), currentUser);
  EncodeWorking();
  if (!LastEncode.Ok) return false;
  Working.DataPosition = 0;
  int32_t position = 0;
  writeKey_.assign(Working.Image, 0, std::min<size_t>(Header.KeySize, kPOKeyLength));
  return WriteRecord(writeKey_, position, Working.Image);
}

bool tPOIndexClass::WriteChanged(bool currentUser, bool all) {
  ShowProcedureName("FX PO.WriteChanged");
  bool ok = true;
  for (Walk = Current ? Current : Head; Walk; Walk = Walk->Next) {
    tPORecord* w = Walk;
    if (w->Changed) {
      Current = w;
      ok = WriteCurrent(currentUser) && ok;
    }
    RI.Head = w->Coverages;
    for (tRINode* c = w->Coverages; c; c = c->Next) {
      RI.Current = c;
      if (all || !c->New) ok = RI.WriteChanged(currentUser, all) && ok;
    }
    Walk = w;
  }
  Current = Head;
  return ok;
}

void tPOIndexClass::SetStatus(const tFlagGroup& status) {
  for (Walk = Head; Walk; Walk = Walk->Next) {
    if (Walk->Values.Status[0] / 10 == 6) continue;
    Walk->Values.Status = status;
    for (tRINode* c = Walk->Coverages; c; c = c->Next) {
      c->Values.Status = status;
      for (tRENode* e = c->Cessions; e; e = e->Next) e->Values.Status = status;
    }
  }
}

void tPOIndexClass::MarkAsUnused(bool currentUser) {
  ShowProcedureName("FX PO.MarkAsUnused");
  for (tPORecord* n = Head; n; n = n->Next) {
    Current = n;
    RI.MarkAsUnused();
    n->Changed = 1;
    n->Values.Status[0] = static_cast<uint8_t>(n->Values.Status[0] | 0x80);
  }
  Current = Head;
  WriteChanged(currentUser, true);
}

bool tPOIndexClass::MarkExtractPolicy(bool currentUser) {
  ShowProcedureName("FX PO.MarkExtractPolicy");
  const tExtractView& x = CurrentExtract();
  tSplitKey split = SplitInforceKey(tInforceKind::PO, Header, Working.Image.substr(0, 25));
  tKeySuffix suffix = split.Suffix;
  suffix.KeyByte12 = static_cast<uint8_t>(suffix.KeyByte12 - 1);
  std::string k;
  if (!MakeKey(x.PolicyNumber, suffix, k)) return false;
  std::string record;
  ++FileReads;
  if (!FindRecordCached(k.substr(0, Header.KeySize), record, nullptr)) return false;
  int32_t position = IndexEngine.LastDataPosition;
  const size_t flagAt = POLayoutForVersion(Header.Version) == tPOLayout::Current ? 53 : 37;
  if (record.size() < std::max<size_t>(flagAt + 1, kChangeStampLength)) return false;
  record[flagAt] = static_cast<char>(static_cast<uint8_t>(record[flagAt]) | 0x02);
  uint8_t* stamp = reinterpret_cast<uint8_t*>(record.data()) + (record.size() - kChangeStampLength);
  StampUserAndTime(stamp + kStampChangedUser, stamp + kStampChangedTime, currentUser);
  // The in-place rewrite raises the update counter (it stays at 255).
  return WriteRecord(k.substr(0, Header.KeySize), position, record);
}

std::string tPOIndexClass::StatusAgreementText(bool& agree) const {
  agree = true;
  std::string text;
  if (!Head) return text;
  const uint8_t reference = Head->Values.Status[0];
  const std::string refText = std::to_string(reference) + "/" + std::to_string(Head->Values.Status[1]) + ";";
  auto entry = [](const char* tag, const tFlagGroup& s) {
    return std::string(tag) + std::to_string(s[0]) + "/" + std::to_string(s[1]) + ";";
  };
  for (const tPORecord* n = Head; n; n = n->Next) {
    text += "PO:" + refText;
    if (n->Values.Status[0] != reference) agree = false;
    for (const tRINode* c = n->Coverages; c; c = c->Next) {
      text += entry("RI:", c->Values.Status);
      if (c->Values.Status[0] != reference) agree = false;
      for (const tRENode* e = c->Cessions; e; e = e->Next) {
        text += entry("RE:", e->Values.Status);
        if (StatusCheck.IsRecaptureStatus(e->Values.Status) || StatusCheck.IsStatus12(e->Values.Status)) continue;
        if (e->Values.Status[0] != reference) agree = false;
      }
    }
  }
  return Cut255(text);
}

void tPOIndexClass::CheckStatusAgreement() {
  ShowProcedureName("FX PO.CheckStatusAgreement");
  EnsureEngineStateConnected();
  bool agree = true;
  const std::string text = StatusAgreementText(agree);
  if (!agree) TraceObject.WriteLine('E', 2, 701, 0, text, nullptr);
  const bool keepUsers = CF.Calc.StatusAgreementCheck() && EngineView().Policy.PolicyState.NotInforce == 0;
  WriteNewRecord(!keepUsers, true);
}

void tPOIndexClass::ReclaimMemory(tPORecord* link) {
  ShowProcedureName("FX PO.ReclaimMemory");
  if (link) {
    tPORecord* previous = nullptr;
    if (link != Head)
      for (tPORecord* n = Head; n && n != link; n = n->Next) previous = n;
    for (tPORecord* n = link; n; n = n->Next) RI.DisposeList(&n->Coverages, true);
    tPORecord* n = link;
    while (n) {
      tPORecord* next = n->Next;
      if (n != Head) ReleaseNode(n);
      n = next;
    }
    if (previous) previous->Next = nullptr;
  }
  Clear();
}

void tPOIndexClass::ReleaseHead() {
  if (Head) ReleaseNode(Head);
  Head = Current = nullptr;
}
