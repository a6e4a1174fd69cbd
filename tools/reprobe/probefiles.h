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

// Takes the extract's first policy in hand as the run does: reads from the
// extract's start to the first record of a first insured (headers and
// trailers passed over), prints "policy KEY", sets the policy's variables
// afresh with a new base coverage, reads its PO records and, unless it is
// new, its RI and RE records and joint insureds; its X9 totals are cleared
// and the writer's checkpoint for a roll-back saved. False when the extract
// holds no policy.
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
