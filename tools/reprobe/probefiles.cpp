// The files the engine probes read.
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/probefiles.h"

#include <iostream>

#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/treaty.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "records/txwriter.h"
#include "reinsurance/assembly.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"

namespace reprobe {

// Opens, feeds and closes the global file objects on which the probes run the engine: PO, RI, RE,
// PH, TY, the extract Xtr and the transaction writer N7TX. A probe calls OpenProbeFiles,
// OpenProbeDatabase and TakeFirstPolicyInHand, writes its transaction, then ends with
// EndPolicyInHand and CloseProbeDatabase. The state is in those globals and in the policy InHand()
// returns, so the functions depend on this order and serve one set of files at a time. When either
// open step fails, the probe files are closed before it returns false, so the caller has only to
// return.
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
  // PH and TY may be absent and are then passed over; one that exists but cannot be opened fails
  // the whole call.
  if (platform::FileExists(folder + "PH") && !PH.OpenPlanFile("PH", folder, false, true))
    return fail("the plan header file in " + folder);
  if (platform::FileExists(folder + "TY") &&
      !TY.OpenFile("TY", folder, "TY", kTreatyVersion, kTreatyRecordLength, false, true))
    return fail("the treaty file in " + folder);
  std::string layout;
  // The layout text may be at most 1 << 20 (1,048,576) bytes.
  if (!Xtr.OpenFile(extract, false, false) ||
      !platform::ReadWholeFile(folder + "EXTRACT.cnf", 1 << 20, layout).Ok() ||
      !Xtr.LoadLayoutText(layout, "EXTRACT.cnf"))
    return fail("the extract with " + folder + "EXTRACT.cnf");
  return true;
}

void CloseProbeFiles() {
  // Also runs after a failed open, when some of these files have not been opened yet.
  PO.ReclaimMemory(PO.Head);
  PO.CloseExternalFile();
  RI.CloseExternalFile();
  RE.CloseExternalFile();
  PH.CloseFile();
  TY.CloseFile();
  Xtr.CloseFile();
}

bool OpenProbeDatabase(const std::string& out, int32_t date) {
  CF.Calc.TXDatabaseVersion = 4;
  // OpenTXFiles is not given the folder as an argument, so it is set in CF before the call.
  CF.Used.Text[kCFUsedDataPath] = out;
  CF.Used.Text[6] = "N\xFD--MMYY.VTX";
  CF.Record.assign(kCFRecordLength, ' ');
  if (N7TX.OpenTXFiles(true, false, date)) return true;
  std::cerr << "vtreprobe: cannot create the transaction database in " << out << "\n";
  CloseProbeFiles();
  return false;
}

bool NextPolicyRecord() {
  while (Xtr.CurrentRecord < Xtr.RecordCount) {
    GetNextVERecord(Engine(), InHand(), RunInputs(), true);
    // Insured number 0 is the first insured; records of further insureds are read and passed over.
    if (!Xtr.IsHeaderOrTrailer() && Xtr.V.InsuredNumber() == 0) return true;
  }
  return false;
}

bool ReadPolicyInHand(bool joint) {
  auto& policy = InHand();
  std::cout << "policy " << TrimBlanks(Xtr.V.PolicyKey) << "\n";
  InitializePolicyVariables(policy);
  ReclaimRiderList();
  // Base policy and current rider start as the same new node. ReclaimRiderList has to come first,
  // as both pointers are overwritten here.
  InHand().BasePolicy = InHand().Rider = new tRiderRecord;
  InHand().PolicyErrorLevel = 0;
  GetPORecords(Engine(), InHand(), SelectionInHand(), RunInputs());
  // A new policy has no RI and RE records to read. TakeFirstPolicyInHand ignores this result and
  // goes on with such a policy too.
  if (InHand().PolicyState.NotInforce) return false;
  ReadRIRERecords(Engine(), InHand(), SelectionInHand(), TransactionsInHand(), RunInputs(), false);
  if (joint) CheckForJoint(Engine(), InHand(), SelectionInHand(), TransactionsInHand(), RunInputs());
  return true;
}

bool TakeFirstPolicyInHand() {
  Xtr.SeekRecord(0);
  if (!NextPolicyRecord()) return false;
  ReadPolicyInHand(true);
  N7TX.X9.ClearPolicyTotals();
  InHand().PolicyKeyWritten = 0;
  N7TX.BeginPolicy();
  // Saved before any transaction is written, so EndPolicyInHand can return to this point.
  N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
  return true;
}

bool EndPolicyInHand() {
  // A copy, so the counts printed at the end are those from before the roll-back or the adding up.
  const tX9Totals counts = N7TX.X9.Policy;
  const bool kept = InHand().PolicyErrorLevel <= 2;
  if (!kept) {
    N7TX.RollBackPolicy(N7TX.PolicyCheckpoint);
    std::cout << "  rolled back, level " << int{InHand().PolicyErrorLevel} << "\n";
  } else {
    // A kept policy for which no policy key was written adds nothing to the grand totals.
    if (InHand().PolicyKeyWritten) N7TX.X9.AddPolicyToGrandTotals();
    std::cout << "  written, level " << int{InHand().PolicyErrorLevel} << "\n";
  }
  std::cout << "  X2 " << counts.CountX2 << " X3 " << counts.CountX3 << " X4 " << counts.CountX4 << "\n";
  return kept;
}

int CloseProbeDatabase(bool found, int exitCode) {
  // The X9 goes into the database, so it is written before CloseFiles.
  N7TX.WriteX9();
  std::cout << "database " << N7TX.CurrentFileName << "\n";
  N7TX.CloseFiles();
  CloseProbeFiles();
  if (found) return exitCode;
  std::cerr << "vtreprobe: the extract holds no policy\n";
  return 1;
}

}  // namespace reprobe
