// The files the engine probes read: the in-force PO, RI and RE files of a
// folder (read only), its plan header and treaty files when present, and an
// extract with the folder's EXTRACT.cnf layout.
#pragma once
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

}  // namespace reprobe
