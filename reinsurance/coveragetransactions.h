// The coverage and cession steps of a transaction: one X3 per coverage with
// its face for the date and trailer overrides, then per cession the final
// transaction code, the recapture tests, the premium pieces and one X4/X5
// pair. The transaction writer (reinsurance/trxwriting.h) calls them for
// each coverage; change detection calls the rating checks.
//
// A policy year is an int, checked by the writer before it reaches a byte.
// Failures reach the policy's error level; a value that does not fit an
// X-record field throws for the driver to fail the policy with.
#pragma once
#include <cstdint>
#include <string>

struct tRiderRecord;
struct tRINode;

// Writes the coverage `rider` for the transaction: its X3 record and its
// cessions (WriteRiderReinsurance).
void WriteRider(int policyYear, tRiderRecord* rider, const std::string& code, const std::string& reason,
                bool keepRider, int32_t date);
// Reorders the cessions of the current RI record (in force first).
void RestructureRE();
// The RI record's table rating or flat extra of either group differs from
// the extract's.
bool RatingsChanged();
// Puts the extract's ratings into `ri`; true when its class changed.
bool UpdateRIRatings(tRINode& ri, tRiderRecord* rider);

// The transaction face of the coverage or cession for `date` and its
// trailer overrides; true: the caller writes nothing for it.
bool SetTrxFace(const std::string& code, bool first, int32_t date);
// Rescales the cessions and the transaction face when the reinsurers
// together hold more than the direct face.
void ResetCededToDirectFace();
// The trailer overrides apply to the transaction in hand.
bool TrailerModeApplies();

// Writes the cessions of the coverage `rider`: per cession the code, the
// recapture tests, the pieces and an X4/X5 pair with its key record.
void WriteRiderReinsurance(int policyYear, tRiderRecord* rider, const std::string& code, const std::string& reason,
                           bool first, int32_t date);
// The future participation list holds the current cession's reinsurer and treaty name.
bool InFutureRPList();
// Another cession of the policy's first coverage has `reinsurer` as its code.
bool OtherCessionForCode(const std::string& reinsurer);
