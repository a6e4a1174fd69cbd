// Cessions on the same life: before a cession is written the engine looks
// for another in-force cession to the same reinsurer, of the same cession
// type and under the same treaty, on another coverage of the policy or on
// another policy sequence of the insured. The result is the working
// cession's first-cession flag (1: none found), which the premium
// calculation reads; an additional coverage also marks the cession found.
//
// The searches work on a view of the insured's cessions that the engine
// reads from the in-force files (the current coverage's cessions, the
// policy's earlier coverages, the life's other sequences); a cession that is
// marked goes back through `Rewrite`.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct tRENode;
struct tAllocationState;

struct tLifeCession {
  std::string TreatyKey = std::string(9, ' ');
  std::string Reinsurer = "  ";
  std::string TreatyName;        // up to 10 characters
  char TypeLetter = ' ';
  bool Inforce = true;
  bool Recapture = false;
  uint8_t FirstCession = 1;
  bool AdditionalMark = false;
  std::string ChangeStamp;
  // Where the cession is kept: its node in the lists of the policy in hand,
  // or RE counter `Counter` of the coverage of policy sequence `Sequence`.
  tRENode* Node = nullptr;
  int Sequence = -1;
  uint8_t Counter = 0;
};

struct tLifeSequence {
  uint8_t Sequence = 0;
  bool PolicyInforce = true;          // the sequence's policy record is in force
  std::vector<tLifeCession> Cessions; // of the coverage with the current rider number
};

struct tLifeView {
  std::vector<tLifeCession> Current;  // the current coverage's cessions
  size_t Working = 0;                 // index of the working cession in Current
  uint8_t OwnSequence = 0;            // the policy's own sequence number
  bool EarlierSequencesField = false; // the layout carries the count of earlier sequences
  uint8_t EarlierSequences = 0;
  std::vector<tLifeSequence> Sequences;             // the insured's policy sequences, ascending
  std::vector<std::vector<tLifeCession>> Earlier;   // the policy's coverages before the current one
  std::string TransactionCode = "  ";
  std::string TransactionReason = "  ";
  bool LifeFlag = false;              // the PO record's life flag
  std::string UserAndTime;            // the stamp of a marked cession
  std::function<bool(tLifeCession&)> Rewrite;  // writes a marked cession back; false on failure
};

// The other cession matches the working one (and sets the found flag).
bool CompareOtherCession(tAllocationState& a, const tLifeCession& working, const tLifeCession& other);
// Sets the working cession's first-cession flag; `followLater`: the
// insured's later in-force sequences are searched too.
void FindOtherCessionsOnLife(tAllocationState& a, tLifeView& view, bool followLater);
// Whether FindOtherCessionsOnLife can read the view's Sequences (from its
// sequence fields; with false the sequences need not be read at all).
bool LifeSequencesSearched(const tLifeView& view, bool followLater);
// True when an earlier coverage (or, for a reinstatement or a transfer of
// the life, another sequence) has the cession; it is marked and rewritten
// and the working cession's first-cession flag cleared.
bool AdditionalCoverages(tAllocationState& a, tLifeView& view);
