/*
 * Puts the process-wide objects back to their starting state, so that several runs can follow one
 * another in one process. Some objects are destroyed and built again in place, others are assigned
 * a fresh value or reset by a call of their own. RunTransactionMonth does this both before and
 * after a run.
 */
#include "programs/vtre01/processstate.h"

#include <memory>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/runlog.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/idxengine.h"
#include "files/indexfiles.h"
#include "files/inforcelock.h"
#include "files/porecord.h"
#include "files/startupcf.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/monthlyface.h"
#include "records/txreader.h"

namespace {

// Ends `object` (its destructor closes what it holds) and makes it anew in
// the same place, so that its global name names the new one.
template <typename T>
void MakeAnew(T& object) {
  // The storage stays the same, so the two calls belong together: whoever uses the global next
  // needs a living object there.
  std::destroy_at(&object);
  std::construct_at(&object);
}

}  // namespace

void RenewProcessState() {
  RestoreProgramSettings();
  Log.Restart();
  ResetRunProgress();
  StartTraceFailureReports();
  MakeAnew(ErrorObject);
  MakeAnew(TraceObject);
  MessageOptions = tMessageOptions();
  ErrorsFile.Forget();
  EngineMessageState = tEngineMessageState();

  RenewGlobalFileObjects();
  MakeAnew(CF);
  CFRateOptions = tCFRateOptions();
  CFOpenProblem.clear();
  CompanySetUp = tCompanySetUp();
  CompanyName.clear();
  ForeignSetting.clear();
  InForceLock.Release();
  RunErrorLevel = 0;
  IndexEngine = tIndexEngineState();
  POFileBadData = false;
  StatusNumbers = DefaultStatusNumbers();

  MakeAnew(Xtr);
  XtrOptions = tXtrOptions();
  MakeAnew(MonthlyFace);
  MakeAnew(N7TX);
}
