// The files the engine probes read: the in-force PO, RI and RE files of a
// folder (read only), its plan header and treaty files when present, and an
// extract with the folder's EXTRACT.cnf layout.
#pragma once
#include <cstdint>
#include <string>

namespace reprobe {

// `folder` with a trailing '/'.
std::string Slash(std::string folder);
// Opens them all. False, with a message on std::cerr naming the file, when
// one cannot be opened; everything opened is closed again then. The
// in-force files are opened for writing only when `writeInforce` is set.
bool OpenProbeFiles(const std::string& folder, const std::string& extract, bool writeInforce = false);
// Frees the policy in hand and closes every file OpenProbeFiles opens.
void CloseProbeFiles();

// Creates a new transaction database in the folder `out` (with its '/'),
// named for the run date `date`. False, with a message on std::cerr, when
// it cannot be made; the probe files are closed then.
bool OpenProbeDatabase(const std::string& out, int32_t date);

// Reads on in the extract to the next record of a first insured (headers
// and trailers passed over); false at the end of the extract.
bool NextPolicyRecord();

// Takes the policy of the extract record in hand as the run does: prints
// "policy KEY", sets the policy's variables afresh with a new base coverage
// and reads its PO records; a policy in force also has its RI and RE
// records read (and its joint insureds found when `joint`). Returns whether
// the policy is in force (false: a new policy).
bool ReadPolicyInHand(bool joint);

// Takes the extract's first policy in hand (ReadPolicyInHand, from the
// extract's start); its X9 totals are cleared and the writer's checkpoint
// for a roll-back saved. False when the extract holds no policy.
bool TakeFirstPolicyInHand();

// Ends the policy in hand: rolled back to its checkpoint when it failed
// (level 3 or more), else its totals added to the grand totals. Prints
// "rolled back" or "written" with the level and the policy's X2, X3 and X4
// counts; true when the policy was kept.
bool EndPolicyInHand();

// Writes the X9, prints "database NAME", closes the database and the probe
// files. Returns `exitCode`, or 1 with a message on std::cerr when `found`
// is false (the extract held no policy).
int CloseProbeDatabase(bool found, int exitCode);

}  // namespace reprobe
