// Allocation of a coverage's amount to cede over its candidate treaties.
//
// Each treaty divides the face range into bands; in every band it takes a
// share in parts of 10,000,000 and holds at most its capacity there (band
// width times share). AllocateToTreaties walks the bands from the lowest,
// places AmountToCede over the candidate list (Typ0, in list order), and
// leaves in each node's CededFace the amount placed on that treaty. For the
// base coverage it also records what each treaty took per band in the
// ceded-pointer list AR.
//
// Amounts are signed 32-bit whole currency units; products are formed in
// floating point and rounded half to even. A value that leaves the 32-bit
// range, a band number outside 1 to 10 or a division by an amount that is
// 0 throws tEngineRangeError naming the coverage and the routine; the
// driver fails the policy at level 3 (no infinite or NaN amount is kept).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/treatyselection.h"

struct tAllocationState;
struct tSelectionState;

inline constexpr int32_t kShareUnit = 10000000;   // a whole share
inline constexpr int32_t kTopLimit = 99999999;    // upper limit of a treaty's last band
inline constexpr int kMaxBands = 10;

// Treaty record bytes the allocation reads (image positions).
namespace alpos {
inline constexpr size_t kBaseRatios = 5;       // the treaty asks for base ratios
inline constexpr size_t kPriorBands = 9;       // priors lower the bands (else the share is rebalanced)
inline constexpr size_t kNoMerge = 78;         // an increase makes a new cession
inline constexpr size_t kRemarkUnavailable = 91;
inline constexpr size_t kRemarkPriors = 92;
inline constexpr size_t kBandCount = 93;
}  // namespace alpos

// One cession the coverage already has (the engine fills these from the
// coverage's RE records before the allocation; an increase reads them too).
struct tExistingCession {
  std::string TreatyKey = std::string(9, ' ');
  std::string Reinsurer = "  ";
  char TypeLetter = ' ';
  bool Inforce = true;
  bool ByRatio = false;      // the ceded-amount field holds a ratio of the face
  int32_t CededAmount = 0;   // for the RI face
  int32_t AmtAtRisk = 0;
  uint8_t Counter = 0;       // RE counter
};

// What the allocation reads of the extract record and the coverage in hand.
struct tAllocationInput {
  int32_t ExtractFace = 0;         // the extract's face of the coverage
  int32_t TotalFace = 0;
  int32_t RetainedAmount = 0;      // specified retained amount
  int32_t SpecifiedAmount = 0;     // specified reinsured amount
  std::string SpecifiedReinsurer = "  ";  // the RNS reinsurer code, blank when none
  char CessionType = ' ';          // the extract's cession type letter
  char ActionLetter = ' ';
  bool Rebuild = false;            // the extract action asks for a rebuild
  int32_t PolicyDate = 0;
  int32_t ProcessingDate = 0;
  bool EarlierSequencesField = false;  // the layout carries the count of earlier sequences
  uint8_t EarlierSequences = 0;
  bool NewPolicy = true;           // not in force before this extract
  bool FollowsBase = false;        // plan-header byte 10: follows the base coverage's reinsurers
  std::string RIKey = std::string(10, ' ');
  std::string InsuredName;         // as the messages show it (at most 20 characters)
  std::vector<tExistingCession> Cessions;  // the coverage's current cessions
  // The base-ratio cessions (reinsurer, ratio) of the RI record of the current
  // rider number with this coverage's issue date, when one was read.
  bool BaseRatiosRead = false;
  std::vector<std::pair<std::string, double>> BaseRatios;
  // Reinsurer code and treaty name of each cession of the insured's earlier
  // sequences on the current rider number (SetRECounter).
  std::vector<std::pair<std::string, std::string>> EarlierCessions;
};

// Company options the allocation reads (all off unless set).
struct tAllocationOptions {
  bool Allocation = false;      // overrides reported at level 1 and kept apart in VerifyBand
  bool RetentionNode = false;   // the retention treaty node "No TY Key" is made
  bool FollowSpecified = false; // riders follow the specified amounts
  bool KeepCessionType = false; // a facultative cession keeps the node's type letter
  bool IncreaseCurrent = false; // an increase goes over the current specified cessions
};

// The allocation's working fields of one candidate treaty.
struct tTYPAllocation {
  uint8_t TookTypeLetter = 0;  // the node took its cession type letter from an 'O' entry
  int32_t Capacity = 0;
  int32_t ActualCapacity = 0;
  std::array<int32_t, kMaxBands> NaturalCapacity{};
  std::array<int32_t, kMaxBands> ActualBandCapacity{};
  std::array<int32_t, kMaxBands> NaturalAllocation{};
  std::array<int32_t, kMaxBands> Working{};
  int32_t PlacedInBand = 0;  // what AllocateBand placed on the treaty in the current band
};
// RoundHalfEven of a finite value in [-2147483648.5, 2147483647.5), worked in
// line (the allocation rounds every band share of every treaty).
int32_t RoundHalfEven32(double x);

// The working fields of a node (made zero on first use).
tTYPAllocation& Work(tAllocationState& a, const tTYPRecord& node);
void ClearAllocationWork(tAllocationState& a);

// Band geometry of a node: count (byte 93; a count of 0 is taken from the
// bands that have limits), lower and upper limit and share of band b.
int BandCount(const tTYPRecord& node);
void SetBandCount(tTYPRecord& node, int count);
int32_t LowerLimit(const tPolicyInHand& p, const tTYPRecord& node, int b);
int32_t UpperLimit(const tPolicyInHand& p, const tTYPRecord& node, int b);
int32_t BandShare(const tPolicyInHand& p, const tTYPRecord& node, int b);
void SetLowerLimit(const tPolicyInHand& p, tTYPRecord& node, int b, int32_t v);
void SetBandShare(const tPolicyInHand& p, tTYPRecord& node, int b, int32_t v);
// Throws tEngineRangeError when b is not 1 to 10; the error names the
// coverage in hand (p.Rider).
void CheckBand(const tPolicyInHand& p, int b, const char* routine);

// The company's code, as treaties carry it.
// The plan code of the coverage in hand ("?" without one).
std::string PlanCodeInHand(const tPolicyInHand& p);
// The text a range error of an allocation routine names: "<routine>: <value>
// of coverage <plan code>" ("?" without a coverage in hand).
std::string AllocationWhat(const tPolicyInHand& p, const std::string& routine, const std::string& value);
std::string CedingCode();
bool IsOwnTreaty(const tTYPRecord& node);
bool BaseCoverageInHand(const tPolicyInHand& p);

// ---- The ceded-pointer list ------------------------------------------------------------

tCededPointerRecord* NewARPointer(tPolicyInHand& p, tAllocationState& a, const std::string& treatyKey);
// Adds `amount` to band b (1 to 10) of the treaty's node (made at the end
// of AR when missing); scaled by extract face / AmountToCede when the
// extract's face is below AmountToCede.
void AddToCededPointer(tPolicyInHand& p, tAllocationState& a, int b, const std::string& treatyKey, int32_t amount);
void DisposeCededPointers(tPolicyInHand& p);
// Frees AR, the candidate list and the working fields together.
void DisposeAllocation(tPolicyInHand& p, tAllocationState& a, tSelectionState& s);

// ---- Messages ----------------------------------------------------------------------------

// The text of an allocation message: `text`, a blank, the RI key (10
// characters) and the insured's name (at most 20). Allocation messages are
// traced too and stop once the policy has failed (kMessageTraced |
// kMessageUntilFailed, reinsurance/enginemessage.h).
std::string AllocationNote(const tAllocationState& a, const std::string& text);

// ---- The allocation ------------------------------------------------------------------------

// `repeat`: the allocation is repeated for a change of the policy (no
// minimum-cession warnings).
void AllocateToTreaties(tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns, bool repeat);

void NormalizeBands(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s);
void CheckBaseRatios(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s);
void SetRECounter(const tAllocationState& a, const tSelectionState& s);
void CheckForOverrides(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns);
namespace vtRE01AL {
// Drops the candidates the leading 'O' override does not name (traced 20500).
void ManualRetention(tAllocationState& a, tSelectionState& s);
}  // namespace vtRE01AL
void CalculateTYCapacity(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s);
void CalculateCapacityInBand(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b,
                             int& treatiesWithCapacity, int32_t& bandCapacity);
void NormalizeReinsurersRatios(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b);
void AllocateBand(tPolicyInHand& p, tAllocationState& a, tSelectionState& s);
// The band's rounding: a shortfall not larger than the number of treaties
// with capacity in the band is spread over them; an excess as small (the
// rounded shares of a band can add up to a little more than the amount)
// comes off the first treaty that placed that much in the band, so that
// the amount placed equals the amount to cede. A larger excess is left for
// ListAllocation to report.
void VerifyBand(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s);
void FinishAllocation(tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, bool repeat);
void ReportOverLimits(tAllocationState& a, const tSelectionState& s, bool repeat);
void ReportCapacity(const tPolicyInHand& p, tAllocationState& a, const tSelectionState& s, int b, bool withAmount,
                    int32_t amount = 0);
bool ChangeFromIssue(const tPolicyInHand& p, const tAllocationState& a);

// The MO node of the node in hand: an entry whose reinsurer and treaty key
// name the treaty (a blank or "No TY Key" treaty key names the reinsurer).
bool MONodeMatchesTreaty(const tMORecord& mo, const tTYPRecord& node);
tMORecord* FindMONodeForTreaty(const tAllocationState& a, const tTYPRecord& node);

// Text of a number by the picture mask (messages).
std::string Amount(const std::string& mask, int64_t value);
// "1,234,567" (the %n format), right-aligned to `width` when given.
std::string NumberN(int64_t value, size_t width = 0);
