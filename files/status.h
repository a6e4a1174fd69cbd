// Status tests of the in-force records. Every PO, RI and RE record, and the
// extract record in hand, carries a 10-byte status record:
//   byte 0   the status number; bit 7 marks a record as unused (processed)
//   byte 1   the sub-status: for statuses 88 and 89 the termination reason
//            (5 ME, 6 SV, 7 DA, 8 AJ, 9 LC, 10 LI, 11 WC, 20 R, 28 PP,
//            30 PT), otherwise the extract's code (64 P, 65 C, 29 PW ...)
//   2-9      flag bytes (byte 4 and 7 set by MakeStatus; the others by the
//            extract decoding)
// The tests hang on the two objects StatusCheck and StatusSubCheck, which
// hold no values.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "core/fieldcodecs.h"
#include "files/extractview.h"

using tStatusRecord = tFlagGroup;

// The status numbers a company may renumber: entries 0 to 18 with their
// defaults, then 255. The tests that name an entry read it here; the other
// tests use their numbers as they stand.
inline constexpr size_t kStatusNumberCount = 20;
extern std::array<uint8_t, kStatusNumberCount> StatusNumbers;
std::array<uint8_t, kStatusNumberCount> DefaultStatusNumbers();
enum : size_t {
  kStatusEntryInforce = 0,       // 1
  kStatusEntryExpired = 1,       // 4
  kStatusEntryLapsed = 2,        // 2
  kStatusEntrySurrendered = 3,   // 3
  kStatusEntryConverted = 4,     // 7
  kStatusEntry21 = 5,            // 21
  kStatusEntryNotTaken = 6,      // 8
  kStatusEntry28 = 7,            // 28
  kStatusEntry18 = 8,            // 18
  kStatusEntryRecapture = 9,     // 11
  kStatusEntry12 = 10,           // 12 (RT)
  kStatusEntry13 = 11,           // 13
  kStatusEntryRecapture31 = 12,  // 31, 32, 33, 34 at 12 to 15
  kStatusEntry17 = 16,           // 17
  kStatusEntry66 = 17,           // 66
  kStatusEntry71 = 18,           // 71
};

class tStatusCheckClass {
 public:
  // ---- Tests on a status record ----
  bool IsStatus0(const tStatusRecord& s) const;
  bool IsStatus1(const tStatusRecord& s) const;
  bool IsLapsedStatus(const tStatusRecord& s) const;
  bool IsSurrenderedStatus(const tStatusRecord& s) const;
  bool IsExpiredStatus(const tStatusRecord& s) const;
  bool IsConvertedStatus(const tStatusRecord& s) const;
  bool IsNotTakenStatus(const tStatusRecord& s) const;
  bool IsNonForfeitureStatus(const tStatusRecord& s) const;
  bool IsPaidUpStatus(const tStatusRecord& s) const;
  bool IsRecaptureStatus(const tStatusRecord& s) const;
  bool IsStatus12(const tStatusRecord& s) const;
  bool IsStatus13(const tStatusRecord& s) const;
  bool IsStatus17(const tStatusRecord& s) const;
  bool IsStatus18(const tStatusRecord& s) const;
  bool IsStatus21(const tStatusRecord& s) const;
  bool IsStatus28(const tStatusRecord& s) const;
  bool IsWaiverStatus(const tStatusRecord& s) const;
  // Also true for a recapture status when the extract's transaction code is 1 or 2.
  bool IsRecapture31or32(const tStatusRecord& s) const;
  bool IsRecapture31or32(const tStatusRecord& s, const tExtractView& x) const;
  bool IsRecapture31to34(const tStatusRecord& s) const;
  bool IsRecaptureKindStatus(const tStatusRecord& s) const;
  bool IsStatus41(const tStatusRecord& s) const;
  // Status 51; or the working coverage of RI has "0" as its last key
  // character, its plan code differs from the extract's, and the extract's
  // action letter is M, N or S.
  bool IsStatus51OrRIChanged(const tStatusRecord& s) const;
  bool IsStatus51OrRIChanged(const tStatusRecord& s, const tExtractView& x) const;
  bool IsJointDeathStatus(const tStatusRecord& s) const;
  bool IsStatus71or83(const tStatusRecord& s) const;
  bool IsStatus72or82(const tStatusRecord& s) const;
  bool IsStatus71to72or82to83(const tStatusRecord& s) const;
  bool IsStatus81to83(const tStatusRecord& s) const;
  bool IsStatus71to72or81to83(const tStatusRecord& s) const;
  bool IsStatus85(const tStatusRecord& s) const;
  bool IsStatus89(const tStatusRecord& s) const;
  bool IsTerminationSV(const tStatusRecord& s) const;
  bool IsTerminationDA(const tStatusRecord& s) const;
  bool IsTerminationME(const tStatusRecord& s) const;
  bool IsTerminationAJ(const tStatusRecord& s) const;
  bool IsTerminationLC(const tStatusRecord& s) const;
  bool IsTerminationLI(const tStatusRecord& s) const;
  bool IsTerminationWC(const tStatusRecord& s) const;
  bool IsTerminationStatus(const tStatusRecord& s) const;
  bool IsTerminationR(const tStatusRecord& s) const;
  bool SubStatusIs3(const tStatusRecord& s) const;
  bool IsStatus90to99OrProcessed(const tStatusRecord& s) const;
  bool IsProcessedStatus(const tStatusRecord& s) const;
  bool IsInforceStatus(const tStatusRecord& s) const;

  // ---- Tests on a status given as two characters ----
  bool IsJointDeathStatusText(const std::string& two) const;
  bool IsStatus51OrRIChangedText(const std::string& two) const;

  // ---- Tests on two-letter codes ----
  bool IsCodeDC(const std::string& code) const;
  bool IsTerminationReasonCode(const std::string& code) const;
  bool IsNotTakenKindCode(const std::string& code) const;
  bool IsRecaptureCode(const std::string& code, const tStatusRecord& s) const;

  // ---- Tests on the extract's action letters (the view in hand by default: its values, which is all they read) ----
  bool XtrCodeIsBlank(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsStar(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsC(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsE(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsI(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsS(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsU(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsX(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsMNS(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsMNSOrStar(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsMNSOrRebuild(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsMNSStarOrRebuild(const tExtractView& x = CurrentExtractValues()) const;
  // "R"; or M, N, S with the working PO record's policy date equal to the
  // extract's CH date; or S with the policy date equal to ExtractDate.
  bool XtrCodeIsRebuild(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCode2IsU(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsF(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsO(const tExtractView& x = CurrentExtractValues()) const;
  bool XtrCodeIsNZ(const tExtractView& x = CurrentExtractValues()) const;
  // "T" whose second letter is undefined, the given letter or "*" (or the
  // given letter is "*"), outside reversal mode.
  bool XtrCodeIsT(char letter, const tExtractView& x = CurrentExtractValues()) const;
};

class tStatusSubCheck {
 public:
  bool IsSubStatusPT(const tExtractView& x = CurrentExtractValues()) const;  // transaction code 30
  bool IsSubStatusP(const tExtractView& x = CurrentExtractValues()) const;   // transaction code 64
};

extern const tStatusCheckClass StatusCheck;
extern const tStatusSubCheck StatusSubCheck;

// The letter is F, L, O, R or S.
bool IsTypeFLORS(char letter);

// A status record of a status number: all zero, byte 0 the number, byte 4
// 1 (0 for 2, 3, 7, 8 and 12); byte 7 1 for 11 and 2 for 12.
void MakeStatus(tStatusRecord& out, uint8_t status);

// Gives the in-force record codecs the in-force test and the PO status-51
// test. Runs at start-up; harmless to call again.
void ConnectStatusServices();
