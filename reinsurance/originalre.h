// The policy's reinsurance before a change: one node per in-force cession
// (rider number, treaty name and key, participation code, cession letter,
// ceded and prior ceded amount), built before a change is applied, rebuilt
// per coverage when needed, and asked what a cession ceded before
// (GetPriorCeded). Also the status propagation to a coverage's cessions,
// the rider-bit test and the save of the RI working record.
//
// RE roles read here (beside those of reinsurance/assemblyroles.h): the
// participation code is the cession's reinsurer code (the record keeps no
// other), the prior ceded amount the 32-bit number at RE byte 32.
#pragma once
#include <cstdint>
#include <string>

#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "reinsurance/enginerun.h"

struct tSelectionState;

struct tOriginalRE {
  uint8_t RiderNumber = 0;
  std::string TreatyName;            // at most 10 characters
  std::string TreatyKey = std::string(9, ' ');
  std::string TreatyKeyCopy = std::string(9, ' ');
  std::string Participation = "  ";
  char CessionLetter = ' ';
  uint8_t TreatyClass = 0;           // treaty image byte 527
  int32_t PriorCeded = 0;
  int32_t Ceded = 0;
  uint8_t Taken = 0;
  uint8_t FirstOfItsKind = 0;
  tFlagGroup Status{};
  std::string PlanCode = std::string(10, ' ');
  tOriginalRE* Next = nullptr;
};
using tOriginalRERecord = tOriginalRE;

inline int32_t& REPriorCeded(tREDecodedValues& v) { return v.Number32; }

class tOriginalREClass {
 public:
  // The head is OriginalREList (files/enginestate.h); the tail is the cursor.
  tOriginalRE* Tail = nullptr;

  void CreateTop(tPolicyInHand& p);
  void CreateNext(tPolicyInHand& p);
  void AddNode(tPolicyInHand& p, const tRiderRecord& rider);
  void FillNode(const tPolicyInHand& p, const tRiderRecord& rider, tRENode& cession, int32_t coverageFace);
  // Frees the nodes of `rider` (every node for nullptr).
  void DisposePointers(tPolicyInHand& p, const tRiderRecord* rider);
  void Clear(tPolicyInHand& p);
  // From the policy's first PO record (only while Rider is BasePolicy).
  void BuildFromInforce(tPolicyInHand& p);
  // Removes the coverage's nodes and adds the cessions of each coverage of
  // the current PO record that has no node in the list: after Clear every
  // coverage, otherwise only `rider`'s, never a second copy.
  void RebuildRider(tPolicyInHand& p, const tRiderRecord& rider);
  bool FindRE(const tPolicyInHand& p, const tREDecodedValues& cession);
  // The prior ceded amount of the RE working record (cessions of RI.Current).
  int32_t GetPriorCeded(const tPolicyInHand& p, const tSelectionState& s, uint8_t riderNumber, int32_t fallback);
};

void RecomputeOriginalRE(const tPolicyInHand& p);
bool FindOriginalTreaty(const tSelectionState& s, const tREDecodedValues& cession, tTreatyImage& treaty);
void SetREStatuses(const tSelectionState& s, const tStatusRecord& status, tRINode& coverage);
void SetRIREStatus(const tSelectionState& s, const tStatusRecord& status);
bool RiderBitSet(uint8_t riderNumber, uint16_t word);
void SaveIteratorRI();

// The node names, in list order (for traces and the probe).
std::string OriginalREText(const tPolicyInHand& p);
