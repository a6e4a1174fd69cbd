#include "records/zipcontrol.h"

#include "core/errorobject.h"
#include "core/runlog.h"

TZipClass ZipControl;

void TZipClass::AssignXCeedEvents(const std::string& zipFileName) {
  ShowProcedureName("vtzp00.AssignXCeedEvents");
  TraceObject.TraceLine("vtzp00.AssignXCeedEvents");
  Available = false;
  // The control cannot be created here: the creation fails as it does on a
  // machine where it is not registered.
  ZipPresenceCode = 2;
  if (zipFileName.empty()) return;
}
