/*
 * Defines two global settings objects that start out differing only in Setting4.
 */
#include "core/reportsettings.h"

void tVtxReportClass::SetDefaults() {
  Setting1 = 0;
  Setting2 = 0;
  Setting3 = 0;
  Setting4 = 1;
}

namespace {
tVtxReportClass WithDefaults() {
  tVtxReportClass r;
  r.SetDefaults();
  return r;
}
}  // namespace

// Static initialisers in other files may run first and see Setting4 as 0.
tVtxReportClass VtxReport = WithDefaults();
tVtxReportClass VtxReport2;
