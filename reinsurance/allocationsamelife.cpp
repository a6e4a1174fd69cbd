/*
 * Decides whether the working cession has a partner among the insured's other cessions and records
 * the answer in its first-cession flag. Both searches clear OtherCessionFound and then pass
 * candidates through one comparison that can set it but not clear it. The first search compares
 * the cessions without marking them; the second keeps a pointer into the view, because it changes
 * the cession it finds and hands it to Rewrite.
 */
#include "reinsurance/allocationsamelife.h"

#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"

namespace {
const char* const kRetentionName = "RETENTION";
}

bool CompareOtherCession(tAllocationState& a, const tLifeCession& working, const tLifeCession& other) {
  if (!other.Inforce) return false;
  // The type letter must agree in either case; an equal treaty key is then enough even when the
  // reinsurers differ.
  const bool same = other.TypeLetter == working.TypeLetter &&
                    (other.TreatyKey == working.TreatyKey ||
                     (other.Reinsurer == working.Reinsurer && other.TreatyName == working.TreatyName));
  if (same) a.OtherCessionFound = true;
  return same;
}

bool LifeSequencesSearched(const tLifeView& view, bool followLater) {
  return view.EarlierSequencesField && (view.EarlierSequences != 0 || followLater);
}

void FindOtherCessionsOnLife(tAllocationState& a, tLifeView& view, bool followLater) {
  a.OtherCessionFound = false;
  if (view.Working >= view.Current.size()) return;
  tLifeCession& working = view.Current[view.Working];
  const std::string own = CedingCode();
  // 1. The coverage's own cessions: those before the working one, or all
  // others when the working cession is recaptured.
  for (size_t i = 0; i < view.Current.size(); ++i) {
    // Position in Current matters: without a recapture, cessions after the working one are not
    // compared.
    if (i == view.Working) {
      if (!working.Recapture) break;
      continue;
    }
    tLifeCession other = view.Current[i];
    if (other.Recapture && other.Reinsurer != own) continue;
    // The new name goes on the copy, so the view keeps its own; it lets retention entries match by
    // reinsurer and name when their keys differ.
    if (other.Recapture || (other.Reinsurer == own && working.Recapture)) other.TreatyName = kRetentionName;
    CompareOtherCession(a, working, other);
  }
  // 2. The life's other sequences.
  if (!a.OtherCessionFound && LifeSequencesSearched(view, followLater)) {
    for (const tLifeSequence& s : view.Sequences) {
      if (a.OtherCessionFound) break;
      if (s.Sequence == view.OwnSequence) continue;
      // Ascending order lets the break end the search. With own sequence 5 and EarlierSequences 3,
      // sequences 0 to 2 are searched and 3 and 4 skipped; 6 onward only with followLater, up to
      // the first policy not in force.
      if (s.Sequence > view.OwnSequence) {
        if (!followLater || !s.PolicyInforce) break;
      } else if (s.Sequence >= view.EarlierSequences) {
        continue;
      }
      for (const tLifeCession& c : s.Cessions) {
        if (c.Reinsurer == working.Reinsurer || working.Recapture) CompareOtherCession(a, working, c);
        if (a.OtherCessionFound) break;
      }
    }
  }
  working.FirstCession = a.OtherCessionFound ? 0 : 1;
}

bool AdditionalCoverages(tAllocationState& a, tLifeView& view) {
  a.OtherCessionFound = false;
  if (view.Working >= view.Current.size()) return false;
  tLifeCession& working = view.Current[view.Working];
  tLifeCession* found = nullptr;
  for (auto& coverage : view.Earlier) {
    for (tLifeCession& c : coverage)
      if (c.Reinsurer == working.Reinsurer && CompareOtherCession(a, working, c)) {
        found = &c;
        break;
      }
    if (found) break;
  }
  const bool otherSequences =
      (view.TransactionReason == "TR" && view.LifeFlag) || view.TransactionCode == "RS";
  if (!found && otherSequences) {
    // A reinstatement skips no sequence.
    const int skip = view.TransactionCode == "RS" ? 255 : view.OwnSequence;
    for (tLifeSequence& s : view.Sequences) {
      if (!s.PolicyInforce || s.Sequence == skip) continue;
      for (tLifeCession& c : s.Cessions)
        if (c.Reinsurer == working.Reinsurer && CompareOtherCession(a, working, c)) {
          found = &c;
          break;
        }
      if (found) break;
    }
  }
  // Without a match the working cession's flag keeps its previous value, whereas
  // FindOtherCessionsOnLife writes 0 or 1.
  if (!found) return false;
  found->AdditionalMark = true;
  found->ChangeStamp = view.UserAndTime;
  if (view.Rewrite) view.Rewrite(*found);
  working.FirstCession = 0;
  return true;
}
