// The record types of the in-force transaction engine's policy in hand
// (tPolicyInHand): the coverage list, the reinsurer participation and
// ceded-pointer lists, the per-policy flag block, the change record, the
// error block and the transaction being written. Declared here because the
// in-force lists, the status tests, the policy date routines and the
// transaction database writer work on them; the run that holds the policy
// is the engine's (files/engineview.h shows the code below the engine the
// part of it that code reads).
//
// The policy key, the change mask and the reversal switch are the error
// object's (EngineMessageState, core/errorobject.h): the message lines show
// them.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "files/disability.h"
#include "files/planheader.h"
#include "files/treaty.h"

// ---- Coverage list of the policy ---------------------------------------------------

// One trailer schedule amount of a coverage (14 bytes in the node): a
// floating value, -1.0 when not set, and its code bytes.
struct tTrailerAmount {
  double Amount = -1.0;
  char Kind = ' ';
  char TypeLetter = ' ';  // "E" extra premium, "F" extra allowance, "M", "N", "P", "Q" ...
  char Further = ' ';
  uint8_t Flag1 = 0;
  uint8_t Flag2 = 0;
  uint8_t Last = 0;
};

// An amount the extract supplies for a coverage.
struct tExtractSupplied {
  double Actual = 0;
  double Annual = 0;
  uint8_t Used = 0;
};

// What the transaction writer last wrote for a coverage (the PO node keeps
// a copy of its insured's last one).
struct tCoverageWrite {
  uint8_t Written = 0;
  uint8_t Reversal = 0;
  std::string Code = "  ";
  std::string Reason = "  ";
};

// One coverage of the policy in hand; the list runs from BasePolicy through
// Next, and its first node is the base coverage of the first insured.
struct tRiderRecord {
  std::string PlanCode = std::string(10, ' ');
  char TrailerCode = '0';            // the coverage's trailer (sequence) character
  uint8_t IssueAge = 0;
  uint8_t RiderNumber = 0;           // the RI rider number (0 for the base coverage)
  uint8_t Byte14 = 0;
  uint8_t BenefitPeriod = 0;
  uint8_t BenefitPeriodKind = 0;
  int32_t SecondAmount = 0;
  int32_t Face = 0;
  int32_t InforceAmtAtRisk = 0;
  int32_t InforceFace = 0;
  int32_t AmtAtRisk = 0;
  double PremiumFactor = 1.0;
  double UnitAmount = 1.0;
  double RatingFactor = 1.0;
  double DirectRate = 0;
  uint8_t Byte2 = 0;
  tExtractSupplied ExtractAllowance;
  tExtractSupplied ExtractPremium;
  std::array<uint8_t, 8> ReinsuranceFlags{};
  // Allowance, extra allowance, premium, extra premium, miscellaneous
  // allowance, miscellaneous premium.
  std::array<tTrailerAmount, 6> TrailerAmounts{};
  std::array<double, 2> PremiumPercentages{};  // first year, renewal
  std::array<uint8_t, 8> SetFlags{};           // 255 = not set
  // Coverage flags.
  uint8_t InExtract = 0;
  uint8_t WaiverLimit = 0;
  uint8_t PercentOfPremium = 0;
  uint8_t Inforce = 0;
  uint8_t NullTransaction = 0;
  tKeySuffix KeyParts;     // the insured's key numbers
  uint8_t InsuredNumber = 0;
  // Plan flag: the cessions of the coverages before this one on earlier
  // policy numbers count for it (set with the plan by the new-policy path).
  uint8_t FollowsEarlier = 0;
  // Values the transaction writer reads by role; the engine fills them
  // from its premium area and plan copy.
  char PlanLetter = ' ';       // from the plan header copy ("U", "W" ...)
  uint8_t KindByte = 0;        // 0, 1, 2: letters "D", "A", "B"
  char KindCharacter = ' ';
  char WaiverCharacter = ' ';  // "W" for a waiver-of-premium coverage
  uint8_t CodeByte = 0;        // read through IFLTLetter
  uint8_t BTFlag = 0;          // makes "BT" into "CC"
  uint8_t X3Flag = 0;          // copied into the X3 (0 sets the X4 share switches)
  double Amount64 = 0;
  int32_t Value32 = 0;
  int16_t Number16 = 0;        // copied from BasePolicy into the key record
  uint8_t KeyByte = 0;
  // Premium working values of the coverage, filled by the premium
  // calculations: the reference of the premium table in use, the direct
  // rate block of the policy year, the rate indexes (standard, substandard),
  // whether the treaty supplies its own standard and substandard tables, the
  // rate keys written for the transaction, the durations already taken up by
  // each premium piece and which pieces are to be written.
  tRateSpec CurrentPremiumSpec;
  tRateBlock DirectRateBlock;
  std::array<int8_t, 2> RateIndex{};
  std::array<uint8_t, 2> TableFlags{};
  std::string PremiumKey = std::string(12, ' ');      // direct premium table
  std::string StandardRateKey = std::string(12, ' ');  // reinsurance standard table
  std::string SubstandardRateKey = std::string(12, ' ');
  std::string PolicyFeeKey = std::string(12, ' ');
  std::array<uint8_t, 5> TakenUpDurations{};  // direct, substandard, fee, flat extra 1, flat extra 2
  std::array<uint8_t, 5> WriteFlags{};        // the same pieces
  tPlanImage Plan;             // the coverage's plan header copy
  tCoverageWrite LastWrite;    // the coverage's last transaction
  tRiderRecord* Next = nullptr;
};

// The error object's view of a coverage: its plan code and trailer code,
// the coverage named in the error file (no age range; a null rider gives
// no record).
tMessageRecord MessageRecordOf(const tRiderRecord* rider);

// ---- Reinsurer participation list ----------------------------------------------------

struct tRPRecord {
  std::string Reinsurer = "  ";     // 2 characters
  std::string TreatyKey;            // 10 characters
  uint8_t Rider = 0;
  // Trailer override flags.
  uint8_t ExtraPremium = 0;
  uint8_t ExtraAllowance = 0;
  uint8_t MiscPremium = 0;
  uint8_t MiscAllowance = 0;
  uint8_t Premium = 0;
  uint8_t Allowance = 0;
  uint8_t Count = 0;   // raised by the key writer, at most 255
  int8_t State = 0;
  // The reinsurer's own trailer amounts (Allowance, ExtraAllowance,
  // Premium, Extra Premium, MiscellaneousAllowance, MiscellaneousPremium)
  // and premium percentages (first year, renewal), set by the trailer lookup.
  std::array<tTrailerAmount, 6> TrailerAmounts{};
  std::array<double, 2> PremiumPercentages{};
  // The treaty as the list knows it. `Count` above is the written counter
  // and `State` the rider marker (read as a signed byte; -1 until a rider
  // number is written into it).
  std::string Participation = "  ";  // the cession's participation code
  std::string TreatyName;            // 10 characters
  uint8_t CessionCount = 1;          // cessions of the treaty on the policy
  uint8_t TreatyRule = 0;            // the treaty's amount-at-risk method when the list was built
  // The seventh override entry beside the six piece kinds above (flag and
  // amount), for a piece kind the six do not name; 0 and unset when made.
  uint8_t FurtherOverride = 0;
  tTrailerAmount FurtherOverrideAmount;
  // The coverage sequence (trailer) character of the RI record current when
  // the entry was made; a blank when none was current.
  char CoverageSequence = ' ';
  // The cession premiums summed for a percent-of-premium coverage.
  std::array<double, 5> PremiumTotals{};
  tRPRecord* Next = nullptr;
};

// One node per treaty of the coverage being placed: what is ceded to it in each band. Band alignment can
// give a treaty up to ten bands, so a node holds ten; the amount-at-risk code reads bands 1 to 5.
struct tCededPointerRecord {
  std::array<char, 9> TreatyKey{};       // characters 6 and 7 are the reinsurer code
  std::array<int32_t, 10> BandAmount{};  // index 0 is band 1
  int32_t Total = 0;                     // 0 when built
  tCededPointerRecord* Next = nullptr;
};

// Lists owned by the reinsurance units and the policy date routines; only
// their ends live in the policy.
struct tOriginalRE;
struct tRCNode;

// ---- Per-policy state ------------------------------------------------------------

// The per-policy flag block, by position.
struct tPolicyState {
  uint8_t NotInforce = 0;            // 0: no PO record, or not taken against the extract
  uint8_t InsidePremiumStretch = 0;  // 1
  uint8_t WriterFlag2 = 0;           // 2
  uint8_t WriterFlag3 = 0;           // 3
  uint8_t Reinstatement = 0;         // 4
  uint8_t TransactionsWritten = 0;   // 5
  uint8_t FaceNotRaised = 0;         // 6
  uint8_t MorePremiumPieces = 0;     // 7: 1 at policy start
  uint8_t RecapturePending = 0;      // 9
  uint8_t RecaptureKindSeen = 0;     // 10
  uint8_t PremiumWork = 0;           // 11
  uint8_t ReversalSeen = 0;          // 12
  uint8_t RegularAfterReversal = 0;  // 13
  uint8_t InforceFieldsChanged = 0;  // 14
  uint8_t PlanComparison = 0;        // 15
  uint8_t PaidToDateSet = 0;         // 16
  uint8_t ReversedPolicyYear = 0;    // 17
  uint8_t PolicyYear = 0;            // 18: the policy year of the processing date
  uint8_t MonthsPerMode = 0;         // 19
  char ModeLetter = 0;               // 20: "0" makes the X2's months 0
  int32_t PolicyDay = 0;             // 21-24
  int32_t PolicyMonth = 0;           // 25-28
  int32_t PolicyDateYear = 0;        // 29-32
  int32_t RecaptureSum = 0;          // 33-36
  int32_t PolicyDate = 0;            // 37-40
  int32_t REPaidToDate = 0;          // 41-44
  tFlagGroup RIStatus{};             // 45-54: only the status number is set
  std::array<char, 2> WorkingTrxCode{'.', '.'};  // 55-56
};

// The policy's change record (ChangeMask itself is EngineMessageState's).
struct tChangeFlags {
  std::array<uint8_t, 67> Flags{};  // one per change kind
  uint16_t StatusChangeMask = 0;
  std::array<char, 2> PendingTrxCode{0, 0};
  std::array<char, 2> PendingReason{0, 0};
  // The extract's disability codes when they differ from the PO record's
  // (kept by the class check, written into the PO record by the change
  // application).
  tDisabilityRecord NewDisability;
};

// The policy's error block (19 bytes): the stop flag, the missing-table
// flags of the rate lookups, and last the policy's error level.
struct tPolicyErrorBlock {
  uint8_t StopFlag = 0;
  std::array<uint8_t, 5> MissingTable{};
  std::array<uint8_t, 12> Reserved{};
  uint8_t PolicyErrorLevel = 0;  // 0 to 3 (4 when a level-4 message came)
};
static_assert(sizeof(tPolicyErrorBlock) == 19, "the policy's error block is 19 bytes");

// ---- The transaction being written ---------------------------------------------------

struct tLastTrx {
  std::string Code = "  ";   // LastTrxCode
  std::string KeySuffix;     // StartKeySuffix's copy
  uint8_t Marker = 254;
  // The last cession written (SaveLastTransaction): its reason, reinsurer
  // code and treaty key, the PO record's plan code (3) and the reversal
  // flag it was written with.
  std::string Reason = "..";
  std::string Reinsurer = "..";
  std::string TreatyKey = "...";
  std::string PlanCode = "...";
  uint8_t Reversal = 0;
  // The amount a coverage without a face cedes when its plan says so.
  int32_t DefaultAmount = 0;
};

struct tCurrentTrx {
  char FacCharacter = ' ';
  std::string ShareCode = "  ";
  std::string TransactionCode;  // 2
  std::string Reason;           // 2
  uint8_t PolicyYear = 0;
  int32_t Face = 0;
  int32_t FurtherAmount = 0;
  int32_t Amount1 = 0;
  int32_t Amount2 = 0;
  int32_t Amount3 = 0;
};

struct tRENode;

struct tCessionPremiums {
  std::array<double, 13> Pieces{};
  uint8_t Byte = 0;
};

// ---- The policy in hand ------------------------------------------------------

// The policy in hand: its keys, coverage list, participation and cession
// lists, flag block, change record, error block and the transaction being
// written. Some of its values go by a second name (RP, PolicyErrorLevel, AR,
// the writer's switches, LastTrxWasReversal, TrxAdjustment, PremiumPieces, CessionRateSources):
// those are references to its own members, so the object is neither copied
// nor moved; a run makes a fresh one.
struct tPolicyInHand {
  tPolicyInHand() = default;
  ~tPolicyInHand();
  tPolicyInHand(const tPolicyInHand&) = delete;
  tPolicyInHand& operator=(const tPolicyInHand&) = delete;

  std::string PolicySortKey;  // 28: PolicyKey and the sequence characters
  tKeySuffix PolicyKeyParts;  // key numbers of the policy
  // The sort key of the record read before, all 28 characters (a shorter copy
  // would never compare equal to a long key, and policy ends would be lost).
  std::string PreviousSortKey;
  tKeySuffix PreviousKeyParts;
  std::string StartPolicyKey;          // 25: PolicyKey when the policy started
  std::string StartSortKey;            // 28
  std::string StartKeySuffix;          // the PO working record's key-suffix text at policy start
  tRiderRecord* BasePolicy = nullptr;  // head of the coverage list
  tRiderRecord* Rider = nullptr;       // cursor of the coverage list
  tRPRecord* RP0 = nullptr;            // head of the participation list
  tRPRecord* FutureRP0 = nullptr;      // head of the future participation list
  tRPRecord* RPCursor = nullptr;       // the entry FindRPRecord found
  tRPRecord*& RP = RPCursor;           // the participation steps' name for the cursor
  uint8_t ShareMarker = 0;             // 0 to 127
  tCededPointerRecord* CededPointerList = nullptr;
  tCededPointerRecord*& AR = CededPointerList;  // the allocation's name for the same head
  tOriginalRE* OriginalREList = nullptr;
  // The recapture list of the policy (files/policydates.h): head and tail.
  tRCNode* RC_Top = nullptr;
  tRCNode* RC_Tail = nullptr;
  tPolicyState PolicyState;
  tChangeFlags ChangeFlags;
  tPolicyErrorBlock PolicyErrorBlock;
  uint8_t& PolicyErrorLevel = PolicyErrorBlock.PolicyErrorLevel;
  // The block as its 19 bytes (ReportSortSequence clears it when a new
  // policy's first extract record is read).
  std::span<uint8_t> PolicyErrorBlockBytes() {
    return {reinterpret_cast<uint8_t*>(&PolicyErrorBlock), sizeof(tPolicyErrorBlock)};
  }
  int32_t ChangeDate = 0;   // the effective date of the change in hand
  int32_t ExtractDate = 0;  // the later of the extract's PO????D and CH dates
  std::string NextTrxCode = "RL";
  std::array<uint8_t, 3> TrxSwitches{};
  // The writer's switches by role.
  uint8_t& PremiumSwitch = TrxSwitches[0];
  uint8_t& ChangeSwitch = TrxSwitches[1];
  uint8_t& EffectiveDateSwitch = TrxSwitches[2];
  uint8_t ReversalUsesRecordStatus = 0;
  // Further per-policy flags.
  uint8_t RenewalFlag = 0;
  uint8_t PaymentAdjustmentFlag = 0;
  uint8_t PolicyKeyWritten = 0;  // the transactions-keyed flag
  uint8_t StatusHandlingFlag = 0;
  // The transaction code the cessions of a status change are written with
  // (set by the paid-up change and the cession-type check).
  std::string SavedCessionCode = "  ";
  uint8_t HeapTraceFlag = 0;
  // Set by the new-business path when the extract status is not one the
  // engine processes; the policy is then neither finished nor discarded.
  uint8_t NotProcessedFlag = 0;
  // In-force corrections made without a transaction; any of them makes the
  // driver write the policy's in-force records back.
  uint8_t FaceThousandsCorrected = 0;  // face in thousands within the same band
  uint8_t SexCodeCorrected = 0;
  uint8_t AgeCorrected = 0;
  uint8_t PremiumModeCorrected = 0;
  int32_t KeyRecordCount = 0;
  // The engine's three override amounts.
  std::array<double, 3> OverrideAmounts{};
  // The treaty record in hand (the recapture list reads its date rule).
  const tTreatyImage* TreatyInHand = nullptr;
  // The premium mode of the cession in hand (SetModeVariables, reinsurance/
  // premiumtiming.h): modes per year (0 single premium, 12, 4, 2 or 1), the
  // divisor of 12 (the modes, 1 for a single premium) and the cession's mode
  // letter. The months per mode are PolicyState.MonthsPerMode.
  uint8_t ModesPerYear = 1;
  uint8_t ModeDivisor = 1;
  char REModeLetter = 'A';
  // The policy year the cession's paid-to date has reached (reversal,
  // catch-up and renewals).
  int32_t PaidToYear = 0;
  // The months one modal period of the transaction in hand covers: 1, 3, 6
  // or 12 for a new business, negative while reversing, 0 when no new
  // business was written in this run.
  int32_t TrxMonths = 0;
  tLastTrx LastTrx;
  // The last cession the transaction writer wrote was a reversal.
  uint8_t& LastTrxWasReversal = LastTrx.Reversal;
  tCurrentTrx CurrentTrx;
  // By role: Amount1 is the cession's ceded face, Amount2 its ceded amount at
  // risk, Amount3 the adjustment amount (the change in amount at risk).
  int32_t& TrxAdjustment = CurrentTrx.Amount3;
  // Raised before the cessions of a coverage are written; the first top-down
  // reduction of the coverage reduces the ceded-pointer bands and clears it.
  uint8_t OffsetsPending = 0;
  // Set for each transaction written while reversing to the change date itself.
  uint8_t SameDateReversal = 0;
  // Cessions reversed to issue earlier in the policy's processing (the mark is
  // taken off when the cession's prior amount is next worked out).
  std::vector<const tRENode*> ReversedToIssue;
  // In-force overrides without trailer values failed the transaction in hand
  // (level 3); cleared when a transaction starts, and every later transaction
  // face of the same transaction is then refused.
  bool MissingTrailerValues = false;
  // A note on the policy for the transactions still to write (messages 35
  // and 150 show it); empty: none.
  std::string PendingNoteText;
  std::string CurrentTrxCode = "  ";
  std::string PendingTrxCode = "  ";
  uint8_t PendingCodeSwitch = 0;
  tCessionPremiums CessionPremiums;
  std::array<uint8_t, 20> PremiumSourceCodes{};  // 0 to 15, high bit: blank table
  // The same objects under the names the pricing of a cession uses: the
  // thirteen pieces and the rate source code of each piece.
  tCessionPremiums& PremiumPieces = CessionPremiums;
  std::array<uint8_t, 20>& CessionRateSources = PremiumSourceCodes;
  std::string ShareListText;  // at most 255 characters
};
