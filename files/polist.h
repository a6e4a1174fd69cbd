// The policy in hand: the PO file's records of one policy, one per insured,
// held as a singly linked list of nodes. Each node owns the list of its
// coverages (RI nodes, files/rirelist.h), each coverage the list of its
// cessions (RE nodes). The engine reads a policy into the lists, changes a
// record through the working record, stores it back into its node with
// EncodeRecord, writes the changed records back (WriteChanged) and releases
// the lists between policies (ReclaimMemory of the head).
//
// A node's flags: New (the record is not in the file) is set when the node
// is made and when its record is not found; Changed (the node must be
// written) is set by EncodeRecord and MarkAsUnused and is not cleared by
// writing. A node that holds a pending change is never cleared, dropped or
// read again over its change.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "files/inforcekeys.h"
#include "files/porecord.h"

struct tRINode;

// ---- Working values named by role ---------------------------------------------------
// The policy date is date 1 of the record; the three further dates are
// dates 2 to 4 (date 3 the paid-to date the extract keeps current); the
// year offset is the signed byte 45; the further-insured flag is the second
// of the two sequence bytes (byte 42; not 0: another insured follows).
inline int32_t POPolicyDate(const tPODecodedValues& v) { return v.Date1; }
inline int32_t& POPaidToDate(tPODecodedValues& v) { return v.Date3; }
inline int32_t POFourthDate(const tPODecodedValues& v) { return v.Date4; }
inline bool POFurtherInsured(const tPODecodedValues& v) { return v.Byte42 != 0; }

// The extract values a PO node keeps: 79 numbers and a text.
struct tPOXtrCalculatedType {
  std::array<int32_t, 79> Values{};
  std::string Text;
};

// The user initials and time stamp of the last processing.
struct tProcessingStamp {
  std::array<uint8_t, 3> User{};
  std::array<uint8_t, 8> Time{};
};

inline constexpr const char* kPOHeadUnused = "NOT SET";  // the head node holds no record
inline constexpr const char* kPONodeUnused = "Not set";  // a node made for the next record

struct tPORecord {
  std::string Image;            // the stored record (the file's record length)
  tPODecodedValues Values;      // by the decode; read by the encode
  // The key the list compares: the stored key (25 bytes), or "NOT SET" /
  // "Not set" blank-padded in an unused node.
  std::string KeyText;
  tProcessingStamp ProcessingStamp;
  std::array<uint8_t, 20> WorkArea{};  // kept for the engine
  std::string BeforeImage;      // the record as last read from the file
  tPOXtrCalculatedType Extract;
  tRINode* Coverages = nullptr;
  uint8_t New = 0;
  uint8_t Changed = 0;
  int32_t DataPosition = 0;     // 0: not yet written
  tPORecord* Next = nullptr;
};

// `to` := `from` (every field), texts of the same length written in their
// own storage (AssignText): the working record loaded again from a node
// allocates nothing.
void CopyPORecord(tPORecord& to, const tPORecord& from);

class tPOIndexClass : public tExternalIndexFilesClass {
 public:
  tPOIndexClass();
  ~tPOIndexClass();  // frees the list it holds
  tPOIndexClass(const tPOIndexClass&) = delete;
  tPOIndexClass& operator=(const tPOIndexClass&) = delete;

  tPORecord* Head = nullptr;
  tPORecord* Current = nullptr;
  tPORecord* Spare = nullptr;  // kept for the engine
  tPORecord* Walk = nullptr;
  tPORecord Working;

  // Opens the PO file (and "PO.idx") and registers the decode and encode
  // routines of its version. The name is the file type, "PO".
  bool OpenPOFile(const std::string& name, const std::string& folder, bool writeAccess, bool reportMissing);

  // ---- Keys ----
  // False (and 25 zero bytes) when the file has no key form (a current
  // version without key segments 1 and 2); the refusal is reported once
  // per open file.
  bool MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, std::string& out25);
  void SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& policyNumber);
  // DecodeKey of the key text with the PO header, then FindRecord.
  bool FindRecordByKey(const std::string& keyText, std::string& record);

  // ---- The list ----
  void Initialize();  // a new head node (the old one is not freed); current := head
  void Clear();       // the head unused ("NOT SET"), no next, no coverages; RI and RE cursors none
  bool HasPolicy() const;
  void NewPointer();
  void NextPointer();
  tPORecord* FirstPointer();
  // FirstPointer for a caller that knows what the working record holds:
  // `loaded` is the node it was last loaded from (LoadCurrent, FirstPointer)
  // when neither the working record nor that node has changed since, else
  // none. When that node is the head, its record is not copied again (the
  // working record holds it already); otherwise as FirstPointer. The head.
  tPORecord* FirstPointerLoadedFrom(const tPORecord* loaded);
  void LoadCurrent();
  bool ReadCurrent(const std::string& key);
  // 0: the record is in the list or the file; 1: it is not (a new node,
  // started from the working values), or it is marked unused.
  int FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, bool goFirst);
  // Reads every insured of the policy (3-bit number 0, 1, 2 ...) until a
  // record is missing or the further-insured flag is clear; the first
  // record's result.
  int ReadPolicy(const std::string& policyNumber, const tKeySuffix& suffix);
  bool FindReadAndDecodeRecord(const std::string& policyNumber);
  // `target` := the working record with the suffix given, and the record of
  // the policy number and suffix read and decoded into it when the file
  // holds it (true); a target other than the working record leaves that as
  // it was.
  bool FindReadAndDecodeRecordInto(const std::string& policyNumber, const tKeySuffix& suffix, tPORecord& target);
  // The same into a record the list keeps for look-ups (valid until the
  // next), for a caller that only reads what it finds.
  const tPORecord& LookUp(const std::string& policyNumber, const tKeySuffix& suffix, bool& found) {
    found = FindReadAndDecodeRecordInto(policyNumber, suffix, lookUp_);
    return lookUp_;
  }
  void ClearCalculated();
  void DecodeCurrent();
  void EncodeRecord(tPORecord& target);
  // False when the record could not be encoded or written (reported).
  bool WriteCurrent(bool currentUser);
  bool WriteNewRecord(bool currentUser, bool stamp);
  bool WriteChanged(bool currentUser, bool all);
  void SetStatus(const tFlagGroup& status);
  void MarkAsUnused(bool currentUser);
  bool MarkExtractPolicy(bool currentUser);
  // The status agreement text of the policy (see the .cpp) and whether
  // every status agrees; then message 701 when not, and WriteNewRecord.
  std::string StatusAgreementText(bool& agree) const;
  void CheckStatusAgreement();
  // Releases the nodes from `link` on (their coverage lists, and every node
  // but the head), then Clear.
  void ReclaimMemory(tPORecord* link);
  // Frees the head node itself (a list the engine made with Initialize and
  // no longer needs); head and current none.
  void ReleaseHead();

  // The decode and encode routines (registered by OpenPOFile).
  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);
  // The result of the last decode and encode.
  tCodecResult LastDecode;
  tCodecResult LastEncode;
  tPOCodecContext Context;

  // Counts of file reads the lists made (for the tests of the cursors).
  uint64_t FileReads = 0;

 private:
  tKeyServices keys_;
  tPolicyKeyMemo keyMemo_;
  // The policy number MakeKey looks its kept keys up by, when it has
  // trailing blanks (see there).
  std::string keyNumber_;
  bool keyRefusalReported_ = false;
  void ReportKeyRefusal();
  void ClearHead();
  bool HasPendingChange(const tPORecord* from) const;
  // A node back to the spare nodes (a few are kept) or freed, and a node
  // from them (or a new one).
  void ReleaseNode(tPORecord* node);
  tPORecord* TakeNode();
  static constexpr size_t kSpareNodes = 8;
  std::vector<std::unique_ptr<tPORecord>> spareNodes_;
  void EncodeWorking();
  // The decode routine on a record other than the working one.
  void DecodeInto(const std::string& image, tPODecodedValues& values);
  // Finds the stored key through the tree cache and reads its record
  // straight into `buffer` (untouched when the key is not found); sets the
  // last key and the not-found flag and decodes the record's change stamp.
  bool FindRecordInto(const std::string& key, std::string& buffer);
  // Kept buffers of the keys the look-ups and writes build. keyScratch_
  // holds the key of the record being encoded, keyProbed_ that record's key
  // (none between encodes).
  std::string keyScratch_;
  const tInforceKey* keyProbed_ = nullptr;
  // The encode routine on a record's values and image (the working
  // record's or a node's); LastEncode its result.
  void EncodeInto(tPODecodedValues& values, std::string& image);
  // FindOrReadRecord; `mirrored` true when it leaves the working record's
  // image and values equal to those of the node it found or made (Current).
  int FindOrRead(const std::string& policyNumber, const tKeySuffix& suffix, bool goFirst, bool& mirrored);
  std::string findKey_;
  tPORecord lookUp_;
  std::string readKey_;
  std::string writeKey_;

 public:
  // No policy in hand: head, current, spare and walk none and the working
  // record a new one. The nodes are not freed: ReclaimMemory and
  // ReleaseHead release the list's own, or they are the caller's.
  void ForgetPolicy() {
    Head = Current = Spare = Walk = nullptr;
    Working = tPORecord{};
  }
};

extern tPOIndexClass& PO;

// Reports a record of the in-force files that could not be written or
// encoded: the run log, the run window's message lines, and the policy's
// error level raised to 3 (the policy is not finished).
void ReportInforceProblem(const std::string& text);
