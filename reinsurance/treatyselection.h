// Treaty selection: the candidate treaties of the coverage in hand, in the
// order the allocation walks them, with every limit that refers to the
// retention schedule resolved to an amount; the treaty lookup by key the
// other engine units use; the table-rating letter and the retention limit
// of a policy year.
//
// The candidate list is a singly linked list of tTYPRecord nodes headed by
// Typ0, ascending by sort key (own treaties first, then by the limit of the
// first band with a share); nodes with equal keys keep the order in which
// they were made, which is the treaty file's node order.
//
// The values the selection reads from the extract record in hand are in
// SelectionExtract (the engine fills it when it reads the record); the
// coverage's plan flags in CoverageSelectionFlags; the company options in
// SelectionOptions.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/retention.h"
#include "files/treaty.h"

struct tMORecord;
struct tPolicyInHand;
struct tSelectionState;

// ---- What the selection reads of the extract and the coverage ----------------------

struct tSelectionExtract {
  std::string Currency = "   ";        // 3 characters
  std::string Residence = "  ";        // 2 characters
  std::array<char, 10> UserCodes{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  std::array<bool, 10> UserCodeDefined{};  // the layout defines user code i + 1
  std::string ReinsurerCode = "  ";    // the reinsurer the extract names
  std::string ExcludedReinsurer = "  ";
  int32_t Face = 0;                    // the coverage's face amount
  char CessionType = ' ';              // set by the cession list too
  bool TableRatingDefined = false;     // the layout has the table-rating field
  char TableRating = ' ';              // its first character
  char ActionLetter = ' ';
  char SecondActionLetter = ' ';
  int32_t PolicyDate = 0;
  int32_t TransactionDate = 0;
  // Amounts of the cession list's extract entries.
  int32_t FirstPAmount = 0;            // ceded on the company's own 'P' account
  int32_t SecondPAmount = 0;           // 'P' amount of the extract's reinsurer
  int32_t RetainedAmount = 0;
  int32_t CededAmount = 0;
  std::string CodeText;                // the extract's code text (entries' code)
  char CodeCharacter = ' ';
  // The insured's identity, compared with an earlier policy number's PO record.
  std::string Identity1, Identity2;
  tDisabilityBytes Disability{};       // the PO record's disability record
};

// Plan flags of the coverage in hand (its rider record).
struct tCoverageSelectionFlags {
  bool FollowsBase = false;        // the rider follows the base coverage's reinsurer
  bool UsesBaseRating = false;     // the table letter comes from the base coverage's rating
  bool FollowsEarlier = false;     // the rider takes the cessions of the coverages before it
};

// Company options of the selection and the cession list (all off unless set).
struct tSelectionOptions {
  bool OnlyExtractReinsurer = false;  // choose only among the extract's reinsurer and the company
  bool EarlierPolicyNumbers = false;  // cessions of earlier policy numbers join the cession list
  bool ReuseUsedRns = false;          // used RNS records are taken again
  bool LateRemainder = false;         // the remainder entry is added after the list is checked
  bool CheckAmounts = false;          // ceded + retained must give the face (message 332)
};

// ---- Treaty record fields the selection reads (image positions) ----------------------

namespace typos {
inline constexpr size_t kCumulative = 6, kResValueSwitch = 21, kResPairSwitch = 23, kQuestion = 32;
inline constexpr size_t kAllowA = 38, kAllowF = 39, kAllowO = 40, kAllowS = 41, kSecondPass = 42, kClosed = 43;
inline constexpr size_t kFirstDate = 44, kLastDate = 48, kLowAlpha = 53, kHighAlpha = 54, kLowAge = 55,
                        kHighAge = 56, kLowTable = 58, kHighTable = 59;
inline constexpr size_t kSelectionCodes = 68, kPairSecond = 87, kPairFirst = 89;
inline constexpr size_t kMinCess = 196, kMaxAutoAll = 200, kReinsurer = 523, kCessionLetter = 525, kClass = 527;
inline constexpr size_t kResValue = 669, kMaxAuto = 674, kPairDefault = 788;
inline constexpr size_t BandLimit(int b) { return 86 + 8 * static_cast<size_t>(b); }
inline constexpr size_t BandShare(int b) { return 90 + 8 * static_cast<size_t>(b); }
}  // namespace typos

// ---- The candidate list ------------------------------------------------------------

struct tTYPRecord {
  tTYPRecord() = default;
  // A node made straight from a treaty record read.
  explicit tTYPRecord(const tTreatyImage& treaty) : Treaty(treaty) {}

  int32_t SortKey = 0;
  tTreatyImage Treaty;             // the decoded record and its version word
  uint8_t Flags = 0;               // bit 0 base coverage; bit 6, 7 residence table misses
  int32_t CededFace = 0;           // placed by the allocation
  int32_t LargestAutoLimit = 0;
  // The allocation's working fields.
  std::array<int32_t, 5> BandCapacity{};
  std::array<int32_t, 5> BandAmount{};
  std::array<uint8_t, 4> WorkFlags{};
  tTYPRecord* Next = nullptr;
  // Where the allocation's table of working fields held this node's entry
  // when it was last asked: a hint the table checks, nothing more.
  mutable uint32_t WorkHint = 0;

  std::string Key() const { return Treaty.Key(); }
  std::string Reinsurer() const { return Treaty.Text(typos::kReinsurer, 2); }
  int32_t Limit(int b) const { return Treaty.Int32(typos::BandLimit(b)); }
  int32_t Share(int b) const { return Treaty.Int32(typos::BandShare(b)); }
};


// The per-scan flags: [0] currency, [1] residence, [2 + i] selection code i.
struct tScanFlags {
  std::array<bool, 12> Match{};
  std::array<bool, 12> OwnMatch{};
};

// The selection parameters the allocation fills before SelectTreaties.
struct tSelectionParameters {
  char TableLetter = ' ';
  uint8_t Age = 0;
  uint8_t SecondPass = 0;
};

// Residence code tables: nothing in the system fills them, so each lookup
// returns its default. Kept so that a table loaded later is read as the
// treaty switches ask.
struct tResidenceEntry {
  std::string Code;  // 2 characters; "**" at the head stands for every residence
  int32_t ValueA = 0;
  int32_t ValueB = 0;
  tResidenceEntry* Next = nullptr;
};

// Builds the candidate list of the current coverage (p.Rider) into `head`
// and s.Typ0: traces the selection, scans the treaty file, reports 110 when
// neither a treaty nor a usable cession list (`mo0`, the allocation's MO0)
// is left, resolves retention references (when the retention file is open)
// and makes band limits cumulative.
void SelectTreaties(const tPolicyInHand& p, tSelectionState& s, const tMORecord* mo0, int32_t date, uint8_t age,
                    char alpha, const std::string& prefix, char tableLetter, char cessionType, char spare,
                    const std::string& currency, const std::string& residence, tTYPRecord*& head);
// A decoded copy of the treaty file held for the run, in node order. When
// Enabled (the default; ENGINE.CNF "TREATY COPY" NO turns it off),
// BuildTYPList walks it instead of reading every key node and record for
// every coverage; the lists, the messages and the treaty record left in TY
// are the same. Loaded on first use; loaded again when the file's header
// (read anew for each scan), size, change time or path differs from the one
// it was loaded under. Only the scan uses it: lookups by key (FindTreaty,
// the ".off" companion) always read the file.
struct tTreatyCopy {
  bool Enabled = true;
  bool Loaded = false;
  std::string Mark;  // what the copy was loaded under
  // The same, part by part, compared for every scan without making the mark.
  std::string MarkPath, MarkHeader;
  int64_t MarkSize = -1, MarkTime = -1;
  std::string HeaderRead;  // the header read for the scan in hand
  std::vector<tTreatyImage> Images;
  std::vector<std::string> Prefixes;  // each node key's first three characters
  // The places in Images of each prefix, in file order: a scan visits only
  // the treaties of its own prefix.
  std::vector<std::pair<std::string, std::vector<size_t>>> PlacesByPrefix;
  // The places of `prefix` (none: an empty list).
  const std::vector<size_t>& PlacesOf(std::string_view prefix) const;
  std::string LastNodeKey;            // the key of the file's last node

  // False when TY is not open or its header cannot be read (the scan then
  // reads the file as it does without the copy).
  bool Load();
  void Clear();

 private:
  std::vector<size_t> noPlaces_;
  // Where in PlacesByPrefix the last prefix asked for was found: the
  // coverages of a run mostly ask for the same prefix again.
  mutable size_t lastPlaces_ = 0;
};

// The scan of the treaty file in node order; head := the new list (the
// previous one is the caller's to free). Nothing when the cession list
// `mo0` gives the whole face to named treaties.
void BuildTYPList(const tPolicyInHand& p, tSelectionState& s, const tMORecord* mo0, int32_t date, uint8_t age,
                  char alpha, tTYPRecord*& head, const std::string& residence, const std::string& currency,
                  const std::string& company, char spare, char cessionType, char tableLetter,
                  const std::string& prefix);
// Whether the treaty in TY.Image is a candidate (prunes the list as it goes).
bool MatchSelections(const tPolicyInHand& p, tSelectionState& s, int32_t date, uint8_t age, char alpha,
                     char tableLetter, char cessionType, const std::string& currency, const std::string& residence);
// A node of TY.Image into s.Typ0 (s.Typ := the node). False when no node
// could be made (message 20, level 3).
bool AddNewTYP(const tPolicyInHand& p, tSelectionState& s, const std::string& company, int32_t date);
void InsertTYPSorted(tTYPRecord*& head, tTYPRecord*& node);
void DisposePointer(tTYPRecord*& node);
void DisposeTYPointers(tSelectionState& s);

// The retention references of the node s.Typ (of every node of s.Typ0).
void ResolveTYPCapacities(const tSelectionState& s, int32_t date);
void ResolveTYPListCapacities(tSelectionState& s, int32_t date);
// A negative limit: three schedule letters (low word) and a factor in
// thousandths (high word without bit 15), resolved through the retention
// file; unresolved it stays negative (message 620).
void ResolveRetentionReference(const tSelectionState& s, int32_t& limit, const std::string& label, int32_t date);
void SetLargestAutomaticLimit(tTYPRecord& node);
void SumTYPBands(const tSelectionState& s);

// Reads the treaty of `key` into TY.Image; true when it was NOT found.
bool FindTreaty(const tSelectionState& s, const std::string& key, uint8_t selector, bool markMisses);
// What FindTreaty(s, key, selector, false) would leave in TY.Image when a
// record TY holds answers it: true and `image` set. False when that lookup
// would read a file (the key not held, the ".off" companion in use,
// searches traced) or is the placeholder's ("No TY Key"). Nothing else
// changes either way: TY, its file and the engine's state stay as they are.
bool PeekTreaty(const tSelectionState& s, const std::string& key, uint8_t selector, tTreatyImage& image);
// The placeholder record of "No TY Key".
void SetNoTYKeyRecord(tTreatyImage& record);

// The table-rating letter of a 16-bit rating.
char TableRatingLetterOf(uint16_t rating);
// The letter of the current coverage (or the base coverage's, by its flag).
char TableRatingLetter(const tCoverageSelectionFlags& flags);
// The company's retention for policy year `years` of the coverage in hand;
// 0 when none, or when the age would pass 255 (reported at level 3).
int32_t GetRetentionLimit(const tPolicyInHand& p, const tSelectionState& s, uint8_t years);

// The residence lookups (empty tables give the defaults and mark nothing;
// a miss marks the node s.Typ when `mark`).
int32_t ResidenceTableValue(const tSelectionState& s, int32_t fallback, uint8_t selector, const tResidenceEntry* table,
                            uint8_t bit, bool mark);
bool ResidenceTablePair(const tSelectionState& s, int32_t& first, int32_t& second, int32_t fallback, uint8_t bit,
                        bool mark, const tResidenceEntry* table);
