// The cession list of the coverage in hand: the cessions already fixed
// before treaty selection runs, from four sources: the specified
// reinsurance (RNS) file, the extract's ceded and retained amounts, the
// coverage's in-force cessions and the cessions of the insured's earlier
// policy numbers. Selection and allocation read it; the new-policy path
// builds and frees it per coverage.
//
// The list (tMORecord nodes headed by MO0) is ascending by own flag (the
// company's own entries first), key, code and identifier; an entry equal to
// one already there adds its amount to it.
//
// The RNS file: fixed-length records sorted on their key (compared on at
// most 40 characters, bit 7 of every character cleared). A coverage's key
// is the policy number padded to the key length, the key suffix number
// zero-filled to the suffix width, "0" and the coverage's sequence
// character. Two layouts (docs/engine.md gives the byte tables): the first
// with a 20-character key and slots from byte 24, the second with a
// 14-character key and slots from byte 18.
#pragma once
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "files/sortedsearch.h"

struct tAllocationState;
struct tPolicyInHand;
struct tSelectionState;

struct tMORecord {
  std::string Key = std::string(12, '*');  // type letter, reinsurer (2), treaty key (9)
  char CessionLetter = ' ';
  char SourceLetter = ' ';
  int32_t Amount = 0;
  int32_t BaseAmount = 0;
  uint8_t Spare = 0;
  bool Marker = false;    // taken from an RNS record whose type letter is not 'P'
  int16_t Value1 = -32768;
  int16_t Value2 = 0;
  uint8_t Value3 = 128;
  std::string Identifier = std::string(15, ' ');
  std::string Code;       // at most 4 characters
  tMORecord* Next = nullptr;

  char TypeLetter() const { return Key[0]; }
  std::string Reinsurer() const { return Key.substr(1, 2); }
  std::string TreatyKey() const { return Key.substr(3, 9); }
};

struct tMOGroupTotals {
  int32_t OtherO = 0, OwnO = 0, OtherP = 0, OwnP = 0;
  int32_t RetentionCapacity = 0;
  uint8_t ExistingMatched = 0;
};

inline constexpr size_t kRnsBufferSize = 349;
inline constexpr size_t kRnsSecondArea = 200;
// Record lengths: the first layout's longest record (24 + 6 x 27) and the
// second layout's mirror area (bytes 200-348 of the buffer).
inline constexpr uint32_t kRnsFirstRecordLength = 186;
inline constexpr uint32_t kRnsSecondRecordLength = 149;

class tRnsClass {
 public:
  tFixedRecordFile File;
  std::string Buffer = std::string(kRnsBufferSize, '\0');
  int32_t SearchEnd = 0;       // records in the searchable range
  int32_t SecondLimit = 0;
  bool SecondLayout = false;
  bool Used = false;           // records of this coverage were found
  bool InforceRecord = false;  // an 'I' record was met
  bool IsOpen = false;
  uint8_t KeyLength = 0;       // of the policy-number part
  uint8_t SuffixWidth = 0;

  // Opens `path` for reading and writing. A file shorter than one record,
  // or whose length is not a whole number of records, is reported in
  // `problem` (the file is still used up to its last whole record); false
  // when it cannot be opened.
  bool Open(const std::string& path, uint8_t keyLength, uint8_t suffixWidth, bool secondLayout,
            std::string& problem);
  void Close();

  // The key of a coverage.
  std::string MakeRnsKey(const std::string& policyNumber, uint8_t suffixNumber, char sequence) const;

  // The new-policy path's entry: BuildMOList with these values. The key
  // parts are the policy's whole key record (suffix forms, suffix number,
  // insured number); the RNS key takes the suffix number.
  void LoadMOList(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const std::string& policyNumber,
                  const tKeySuffix& keyParts, bool inforce, bool priorKeys, char sequence);
  // Marks the coverage's records used after the policy was written (second
  // layout only). False when a write failed (reported at level 4).
  bool MarkPolicyRecords(const std::string& key);

  // Reads the record at the file position into the buffer at `area`.
  bool ReadInto(size_t area);
  bool FindInto(const std::string& key, size_t area);

 private:
  bool MarkRecordUsed(size_t area);
  uint32_t RecordLength() const { return SecondLayout ? kRnsSecondRecordLength : kRnsFirstRecordLength; }
};

// Adds an entry (see the .cpp for the merge rule).
void AddToPointer(tAllocationState& a, tSelectionState& s, const tRnsClass& rns, const std::string& key,
                  char cessionLetter, const std::string& code, int32_t amount, const std::string& identifier,
                  int16_t value1, int16_t value2, uint8_t value3, char source, bool marker);
bool MOHeadMarked(const tAllocationState& a);
// Frees the list at `head` and sets it to none.
void FreeMOList(tMORecord*& head);
// Frees the cession list in hand (MO0; the cursor MO is cleared).
void DisposeMOPointers(tAllocationState& a);
void VerifyMO(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns);
void SumMOGroups(tAllocationState& a);
void AddMORemainder(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns,
                    int32_t amount);
void BuildMOFromInforce(tAllocationState& a, tSelectionState& s, const tRnsClass& rns, char typeLetter,
                        char sourceLetter);
void BuildMOFromExtract(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns);
// Each RNS record taken sets the specified-reinsurance flag of the RI
// working record and encodes it (when a policy is in hand).
void BuildMOList(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                 const std::string& policyNumber, const tKeySuffix& keyParts, bool inforce, bool priorKeys,
                 char sequence);
// The cessions of the insured's earlier policy numbers: each earlier suffix
// number once, from the policy's own minus one down to 0, the stored keys
// made from `keyParts` with that suffix number. A rider whose node follows
// the earlier coverages (tRiderRecord::FollowsEarlier) also takes the
// earlier cessions of every coverage before it that follows them too.
void AddPriorKeyEntries(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                        const std::string& policyNumber, const tKeySuffix& keyParts, char sequence);
// The suffix numbers AddPriorKeyEntries visits, in order.
std::string PriorSuffixTrail(const tAllocationState& a);
