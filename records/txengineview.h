// What the transaction writer's fills read of the policy in hand besides the
// engine's run in hand (files/engineview.h): the insureds of the policy, the
// working policy, coverage and cession records and the extract record, each
// as a plain block of values named by what the fills do with them, and the
// treaty of the share in hand. The blocks are one object, tTXBlocks, that
// the run owns and hands to every fill and write of the writer (N7TX); the
// engine fills them from its in-force records (PO, RI, RE) before it calls
// the fills; tests fill their own.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"
#include "files/disability.h"
#include "files/treaty.h"
#include "records/txrecords.h"

// ---- The insureds of the policy (the PO node list) ------------------------------
// One insured, in the order of the policy's PO list; the first is the head.
struct tTXInsuredView {
  int32_t Identifier = 0;           // X2 identifier
  std::string PolicyNumber;         // 25
  tKeySuffix KeySuffix;             // KeyByte13: the 3-bit insured number
  // The joint sequence byte: JointSequence, plus JointSequenceThird when
  // JointSequenceSecond is 0 (only for an insured number above 0).
  uint8_t JointSequence = 0;
  uint8_t JointSequenceSecond = 0;
  uint8_t JointSequenceThird = 0;
  uint8_t CoverageByte = 0;         // taken instead of the coverage's when the PO node flag is set
  std::string NamePrefix;           // 15
  std::string FirstName;            // 15
  std::string MiddleName;           // 10
  std::string LastName;             // 20
  std::string NameSuffix;           // 20 (5 are stored)
  uint16_t Number16 = 0;            // X2 number 1
  int32_t Number32 = 0;             // X2 number 2
  char Sex = 'U';                   // X2 flags byte
  char TobaccoClass = ' ';
  uint8_t StatusByteNumber = 0;     // X2 status byte number (0-3)
  char StatusByteLetter = 'N';      // "N", "L", "X", "?"
  int32_t JointValue1 = 0;          // X2 numbers 3 and 4 for a joint-death status
  int32_t JointValue2 = 0;
  tTXValuePair Reference;           // 16-bit number and byte: X2 value pair 2, key record offset 12
  uint8_t PositiveByte = 0;         // X2 flag C := this > 0
  tTXNumberGroup Group;             // 10 bytes
  uint8_t Byte6 = 0, Byte7 = 0;
  std::string Text10;               // 10
  std::string Text20First;          // 20: X2 text B
  std::string Text20Second;         // 20: X2 packed text (12 kept)
  uint8_t LastByte = 0;             // X2 byte 8 (version 4)
  std::string Text50;               // 50
  // Statuses: the PO record's status (the one the status tests read), its
  // second status record stored ahead of it, and the node's extract status
  // with the flag byte before it.
  tFlagGroup Status{};
  tFlagGroup SecondStatus{};
  tFlagGroup ExtractStatus{};
  uint8_t ExtractStatusFlag = 0;
  uint8_t FoundInFile = 0;  // the record was found in the policy file (reversal mode skips it)
};

// ---- The working policy record (PO) ------------------------------------------
struct tTXPolicyView {
  std::vector<tTXInsuredView> Insureds;  // the policy's insured list, head first
  size_t WalkIndex = 0;                  // the insured under the walk cursor
  uint8_t CurrentNodeFlag = 0;           // a flag byte of PO's current node
  int32_t PolicyDate = 0;                // yyyymmdd
  int32_t SecondDate = 0;                // yyyymmdd (the re-entry and conversion test)
  tFlagGroup Status{};                   // the working record's status
  uint8_t ReEntryByte = 0;               // above 0: "ReEntry", else "Conversion"
  uint8_t RiderCountByte = 0;            // subtracted from the rider count for a rider of kind 0
  tDisabilityRecord PolicyBlock;         // the 27-byte policy block
  uint8_t WaiverFlag = 0;                // cleared and set by CheckWaiverDuration
  uint8_t KeyCount = 0;                  // a count byte the engine raises (WriteKey)
  // The engine's two 64-bit values whose product goes into the X2 fraction.
  double RateValue1 = 0;
  double RateValue2 = 0;
  // The engine's date handed to IsRiderExpired with the X2 fill.
  int32_t ExpiryDate = 0;
  // Puts a changed insured (the working record) back into its node; called
  // when CheckWaiverDuration clears the waiver flag. Unset: nothing.
  void (*EncodeWorkingRecord)() = nullptr;
  // Loads the PO working record with insured `index` while the X2 walk
  // moves; at the end the head is loaded again. Unset: nothing.
  void (*LoadInsured)(size_t index) = nullptr;
};

// ---- The working coverage record (RI) -----------------------------------------
struct tTXCessionOfCoverage {
  std::string CompanyCode = "  ";
  tFlagGroup Status{};
};

struct tTXCoverageView {
  tTXNumberGroup Group;                     // 10 bytes: X3 number group
  std::array<uint8_t, 5> Bytes{};           // five coverage bytes (the fourth a sex letter)
  uint8_t CoverageByte = 0;                 // X3 byte 8; the key record's second coverage byte
  uint16_t Number16 = 0;                    // X3 number 7
  uint8_t ByteAfterSuffix = 0;              // X3 byte 2
  uint8_t LastByte = 0;                     // held
  int32_t CoverageDate = 0;                 // yyyymmdd
  tTXNumberGroup Amounts;                   // 10 bytes of coverage amounts
  std::string Text50;                       // 50
  uint8_t RiderCountByte = 0;               // the rider's count byte
  // The X2 joint values of an insured without a joint-death status: a
  // 16-bit value, a byte, 100 x value 1 rounded, a byte, 100 x value 2 rounded.
  uint16_t JointNumber16 = 0;
  uint8_t JointByte1 = 0;
  double JointValue1 = 0;
  uint8_t JointByte2 = 0;
  double JointValue2 = 0;
  // The coverage's cessions, walked by GetFacCode.
  std::vector<tTXCessionOfCoverage> Cessions;
};

// ---- The working cession record (RE) ---------------------------------------------
struct tTXCessionView {
  std::string PolicyNumber;        // 25
  std::string CompanyCode = "  ";  // 2
  tFlagGroup Status{};
  std::string TreatyKey;           // 9
  int32_t Date = 0;                // yyyymmdd
  uint16_t Number16 = 0;
  uint8_t RatioSwitch = 0;
  double CededRatio = 0;
  std::string CessionCode = "  ";  // 2
  uint8_t ShareSwitchByte = 0;     // not 0: share switch 1 may be set
  uint8_t REFlagByte = 0;          // not 0: the X4's RE flag is set
  uint8_t Byte1 = 0;               // X4 byte 1
  uint8_t Byte2 = 0;               // held
};

// ---- The extract record in hand ------------------------------------------------
struct tTXExtractView {
  tFlagGroup Status{};             // [0] status, [1] transaction code (sub-status)
  uint8_t ValueKind = 0;
  // The continuation fields 1-6 of the layout, each with its full width;
  // an undefined entry is absent.
  std::vector<std::string> Continuation;
  std::string Description;         // at most 15 characters are used
  int32_t Date = 0;                // the coverage date when the coverage's equals the policy date
  int32_t RebuildDate = 0;
  bool Rebuild = false;            // XtrCodeIsMNSOrRebuild
  double Amount = 0;               // the extract amount of the X4
  uint8_t X2Byte = 0;              // the X2 extract byte
  uint8_t FirstX2Byte = 0;         // 0: an X2 written now is the one FlagFirstX2Record flags
  uint8_t TransactionCode() const { return Status[1]; }
};

// ---- Treaty image places the X4 fill reads -----------------------------------------
// The treaty's premium mode letter, the X4's basis ("C" 1, "M" 2, "Y" 0,
// other 3), and the treaty byte of the X4, the treaty's class byte (also the
// byte that lets a "TR" transaction carry the extract amount).
inline constexpr size_t kTXTreatyBasisLetter = kTYImagePremiumMode;
inline constexpr size_t kTXTreatyByte = 527;

// The treaty look-up of the X4 fill: the treaty image for a 9-character key
// into `image`, true when found.
using tTXTreatyLookup = bool (*)(const std::string& key, tTreatyImage& image);
// The look-up of a run: the treaty file object TY.
bool FindTreatyInTY(const std::string& key, tTreatyImage& image);

// ---- The blocks of the policy in hand ---------------------------------------------
// One per run (the engine's transaction state holds it); a fresh object
// holds no policy, the share factor 1 and the treaty file as the look-up.
struct tTXBlocks {
  tTXPolicyView TXPolicy;
  tTXCoverageView TXCoverage;
  tTXCessionView TXCession;
  tTXExtractView TXExtract;
  // The treaty image the last X4 fill looked up (FillX5 copies its key).
  tTreatyImage TXTreatyImage;
  // The share factor of the X4 fill in hand (set by ReinsurerSetUp, read by
  // RoundedShare).
  double TXShareFactor = 1;
  tTXTreatyLookup TXTreatyLookup = FindTreatyInTY;
};
