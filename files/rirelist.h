// The coverages (RI records) of each insured of the policy in hand, and the
// cessions (RE records) of each coverage, held as linked lists under the
// PO nodes (files/polist.h). The global objects RI and RE keep a cursor
// into these lists and a working record through which the engine reads
// and changes one coverage or cession.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/inforcekeys.h"
#include "files/rerecord.h"
#include "files/rirecord.h"

struct tRENode;

// ---- Working values named by role ---------------------------------------------------
// The plan code is the 10 bytes at record offset 26 (the codec reads them
// as two 32-bit and one 16-bit number); the coverage's first amount is the
// 32-bit number at 57 (the amount the cessions are figured from), its
// second amount the 32-bit number at 53 and the further amount the 32-bit
// number at 46.
std::string RIPlanCode(const tRIDecodedValues& v);
void SetRIPlanCode(tRIDecodedValues& v, const std::string& planCode);
inline int32_t& RIFirstAmount(tRIDecodedValues& v) { return v.Number57; }
inline int32_t& RISecondAmount(tRIDecodedValues& v) { return v.Number53; }
inline int32_t& RIFurtherAmount(tRIDecodedValues& v) { return v.Number46; }

struct tRINode {
  std::string Image;          // the stored record
  std::string BeforeImage;    // the record as last read
  tRENode* Cessions = nullptr;
  tRIDecodedValues Values;
  std::string KeyText;        // the readable key (28 characters at most)
  double CoverageRatio = 1.0;
  uint8_t RecaptureFlag = 0;
  int32_t AmountCopy = 0;     // the first amount as read
  int32_t Date = 0;           // calculated
  char FlagChar = ' ';        // calculated
  uint8_t New = 0;
  uint8_t Changed = 0;
  int32_t DataPosition = 0;
  tRINode* Next = nullptr;
};

struct tRENode {
  std::string Image;
  tREDecodedValues Values;
  std::string KeyText;        // the readable key (30 characters at most)
  uint8_t ExtraByte = 0;
  uint8_t New = 0;
  uint8_t Changed = 0;
  int32_t DataPosition = 0;
  std::string BeforeImage;
  tRENode* Next = nullptr;
};

// `to` := `from` (every field), texts that already hold the same
// characters left as they are.
void CopyRINode(tRINode& to, const tRINode& from);
// Without `values` the node's values are left as they were (a decode is to
// give them).
void CopyRENode(tRENode& to, const tRENode& from, bool values = true);

class tREIndexClass;

// What of a header shapes the keys made and split under it (its version,
// key size and mode, folding counts, text length and segments) and the
// extract's policy-number width.
using tKeyLayout = std::array<uint8_t, 25>;

// A coverage record an encode gave that the same encode leaves as it is:
// its values, its bytes (those before the change stamp), and what the
// encode read besides them. A record equal to it is encoded as it stands.
struct tSettledCoverage {
  bool Valid = false;
  uint32_t Numbers = 0;  // the key's rider and suffix numbers, to pass over others
  tRIDecodedValues Values;
  std::string Image;
  std::string Version;
  size_t RecordLength = 0;
  size_t KeyLength = 0;
  tKeyLayout Layout{};
};
// A few kept: the coverages of a policy are encoded in turn, each again
// and again.
inline constexpr size_t kSettledCoverages = 16;

class tRIIndexClass : public tExternalIndexFilesClass {
 public:
  tRIIndexClass();
  ~tRIIndexClass();
  tRIIndexClass(const tRIIndexClass&) = delete;
  tRIIndexClass& operator=(const tRIIndexClass&) = delete;

  tRINode* Head = nullptr;
  tRINode* Current = nullptr;
  tRINode* Spare = nullptr;
  tRINode* Walk = nullptr;
  tRINode Working;

  bool OpenRIFile(const std::string& name, const std::string& folder, bool writeAccess, bool reportMissing);

  std::string MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider) const;
  void SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& keyText) const;
  std::string KeyText(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider) const;

  bool HasRecords() const { return Head && Current; }
  void NextPointer();
  void LoadCurrent();
  // Current := the first coverage with the rider number, loaded into the
  // working record. False when no coverage has it (the cursor and the
  // working record stay as they were).
  bool FindByRider(uint8_t rider);
  void NewPointer(tRINode** link);
  // True only when the record was read from the file by this call.
  bool FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider, bool create);
  bool FindReadAndDecodeRecord(const std::string& policyNumber, const tKeySuffix& suffix, tRINode& target,
                               uint8_t rider, uint8_t lowering);
  bool FindReadAndDecodeRecordInto(const std::string& policyNumber, const tKeySuffix& suffix, tRINode& target,
                                   uint8_t rider) {
    return FindReadAndDecodeRecord(policyNumber, suffix, target, rider, 0);
  }
  bool ReadCurrent(const std::string& storedKey, tRINode& node);
  void EncodeRecord();
  bool WriteCurrent(bool currentUser);
  bool WriteChanged(bool currentUser, bool all);
  void MarkAsUnused();
  void ClearCalculated();
  void DisposeList(tRINode** link, bool free);

  // Bit 2 of the stored record's byte 46; the stored record's byte 26 (the
  // last key character) is "0".
  static bool FlagBit10(const tRINode& coverage);
  static bool CodeIsZeroChar(const tRINode& coverage);

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);
  tCodecResult LastDecode;
  tCodecResult LastEncode;
  tRICodecContext Context;
  uint64_t FileReads = 0;

 private:
  tKeyServices keys_;
  mutable tPolicyKeyMemo keyMemo_;
  // The policy's keys for these numbers, the stored key made when new.
  tPolicyKeyMemo::tKeys& KeysOf(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider) const;
  // The same with the readable key made too.
  tPolicyKeyMemo::tKeys& KeysWithText(const std::string& policyNumber, const tKeySuffix& suffix,
                                      uint8_t rider) const;
  tRINode** CoverageLinkOfCurrentPolicy();
  tRINode* NewNode();
  // The node's values encoded over its record (LastEncode tells how).
  void EncodeNode(tRINode& node);
  // The key of an encode made and split (Context.RemakeKey), telling
  // whether it gave itself back.
  void RemakeKey(tInforceKey& key);
  tInforceKey keyBefore_;
  bool keyUnchanged_ = false;  // the running encode's key gave itself back
  std::array<tSettledCoverage, kSettledCoverages> settled_;
  size_t nextSettled_ = 0;  // the slot taken next for other numbers
  bool IsSettled(const tRINode& node) const;
  void Settle(const tRINode& node);
  // Nodes given back by the lists, kept with their texts' room for the
  // next policy's coverages: a node taken from them is made a new one.
  std::vector<tRINode*> keptNodes_;
  void GiveBackNode(tRINode* node);
  // The trace's names of the nodes made and freed (made once).
  const std::string traceObject_ = "RI", traceMade_ = "vtxx00fx:RI.NewPointer",
                    traceFreed_ = "vtxx00fx:RI.DisposeList";
  friend void ReclaimRI(tRINode* node);
  // Kept buffers of the keys a find, read and write build.
  std::string findKeyText_;
  std::string findStored_;
  std::string readKey_;
  std::string writeKey_;

 public:
  // No coverage in hand: the cursors none and the working record a new
  // one (the nodes are the PO list's or the caller's).
  void ForgetPolicy() {
    Head = Current = Spare = Walk = nullptr;
    Working = tRINode{};
  }
};

class tREIndexClass : public tExternalIndexFilesClass {
 public:
  tREIndexClass();
  ~tREIndexClass();
  tREIndexClass(const tREIndexClass&) = delete;
  tREIndexClass& operator=(const tREIndexClass&) = delete;

  tRENode* Head = nullptr;
  tRENode* Current = nullptr;
  tRENode* Spare = nullptr;
  tRENode* Walk = nullptr;
  std::string KeyBuffer;  // 27
  tRENode Working;
  // The flag the decode gets: 1 for a cession not found in the file.
  uint8_t DecodeFlag = 0;

  bool OpenREFile(const std::string& name, const std::string& folder, bool writeAccess, bool reportMissing);

  std::string MakeKey(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                      uint8_t cession) const;
  void SplitKey(const std::string& storedKey, tKeySuffix& suffix, std::string& keyText);
  std::string KeyText(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                      uint8_t cession) const;
  // The cession number the last SplitKey found in the key.
  uint8_t CessionNumber = 0;

  void NewPointer(tRENode** link);
  void NextPointer();
  void LoadRecord(tRENode* node);
  void FindOrReadRecord(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider, uint8_t cession,
                        bool create);
  bool FindReadAndDecodeRecord(const std::string& policyNumber, const tKeySuffix& suffix, tRENode& target,
                               uint8_t rider, uint8_t cession);
  // Reads the current node's record (and its before-image) from the file;
  // the working record is left for the caller to load.
  bool ReadCurrent(const std::string& storedKey);
  void EncodeRecord(bool create);
  void Recalculate(uint8_t flag);
  bool WriteCurrent(bool currentUser);
  bool WriteIfChanged(bool currentUser);
  void MarkAsUnused();
  void ReclaimMemory(tRENode** link);

  // Bit 2 of the stored record's byte 60.
  static bool FlagBit26(const tRENode& cession);

  static void DecodeValues(tIndexFilesClass& file);
  static void EncodeValues(tIndexFilesClass& file);
  tCodecResult LastDecode;
  tCodecResult LastEncode;
  tRECodecContext Context;
  uint64_t FileReads = 0;

 private:
  tKeyServices keys_;
  mutable tPolicyKeyMemo keyMemo_;
  tPolicyKeyMemo::tKeys& KeysOf(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                uint8_t cession) const;
  tPolicyKeyMemo::tKeys& KeysWithText(const std::string& policyNumber, const tKeySuffix& suffix, uint8_t rider,
                                      uint8_t cession) const;
  // Kept buffers of the keys a find, read and write build.
  std::string findKeyText_;
  std::string findStored_;
  std::string readKey_;
  std::string writeKey_;
  // The node's values encoded over its record (LastEncode tells how).
  void EncodeNode(tRENode& node);
  // The stored key EncodeRecord made for the working key, which the
  // encode's make of that key (next, the key unchanged in between) takes
  // instead of making it again; none outside EncodeRecord's encode.
  const tInforceKey* preparedFor_ = nullptr;
  std::string preparedStored_;
  // Nodes given back by the lists, kept with their texts' room for the
  // next cessions: a node taken from them is made a new one.
  std::vector<tRENode*> keptNodes_;
  // The trace's names of the nodes made and freed (made once).
  const std::string traceObject_ = "RE", traceMade_ = "vtxx00fx:RE.NewPointer",
                    traceFreed_ = "vtxx00fx:RE.ReclaimMemory";

 public:
  // No cession in hand: the cursors none and the working record a new one
  // (the nodes are the PO list's or the caller's).
  void ForgetPolicy() {
    Head = Current = Spare = Walk = nullptr;
    Working = tRENode{};
  }
};

extern tRIIndexClass& RI;
extern tREIndexClass& RE;

// RI has records, and its current coverage (the head when none is
// current) has the rider number.
bool RICurrentIsRider(uint8_t rider);
// Removes the coverage from every PO node's coverage list and frees it.
void ReclaimRI(tRINode* node);

// ---- Cession calculations ------------------------------------------------------------

// The ceded ratio when the ratio switch is on, else 0.
double CededRatio(const tREDecodedValues& cession);
// The fixed ceded amount with the switch off; otherwise the coverage
// amount times the ratio, rounded to the nearest whole number (halves to
// even). None when the result does not fit 32 bits.
std::optional<int32_t> CededAmount(const tREDecodedValues& cession, int32_t coverageAmount);
// The status is one of the four configurable recapture statuses; or the
// ceding company code does not stand in `listText` (the company code, ";"
// and the additional ceding companies); or the status is of a recapture kind.
bool IsOutsideCedingList(const tREDecodedValues& cession, const std::string& listText);
