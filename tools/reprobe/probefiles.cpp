// The files the engine probes read.
#include "tools/reprobe/probefiles.h"

#include <iostream>

#include "files/planheader.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/treaty.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/extract.h"

namespace reprobe {

std::string Slash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool OpenProbeFiles(const std::string& folder, const std::string& extract, bool writeInforce) {
  auto fail = [](const std::string& what) {
    std::cerr << "vtreprobe: cannot open " << what << "\n";
    CloseProbeFiles();
    return false;
  };
  // Read only unless the probe writes the policy back.
  const bool w = writeInforce;
  if (!PO.OpenPOFile("PO", folder, w, true) || !RI.OpenRIFile("RI", folder, w, true) ||
      !RE.OpenREFile("RE", folder, w, true))
    return fail("the in-force files in " + folder);
  if (platform::FileExists(folder + "PH") && !PH.OpenPlanFile("PH", folder, false, true))
    return fail("the plan header file in " + folder);
  if (platform::FileExists(folder + "TY") &&
      !TY.OpenFile("TY", folder, "TY", kTreatyVersion, kTreatyRecordLength, false, true))
    return fail("the treaty file in " + folder);
  std::string layout;
  if (!Xtr.OpenFile(extract, false, false) ||
      !platform::ReadWholeFile(folder + "EXTRACT.cnf", 1 << 20, layout).Ok() ||
      !Xtr.LoadLayoutText(layout, "EXTRACT.cnf"))
    return fail("the extract with " + folder + "EXTRACT.cnf");
  return true;
}

void CloseProbeFiles() {
  PO.ReclaimMemory(PO.Head);
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
  PH.CloseFile();
  TY.CloseFile();
  Xtr.CloseFile();
}

}  // namespace reprobe
