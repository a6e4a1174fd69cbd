// The report settings object of the print-file viewer. Every program
// creates two of them when it starts; the first gets its default settings
// at creation.
#pragma once
#include <cstdint>

class tVtxReportClass {
 public:
  uint8_t Setting1 = 0;
  uint8_t Setting2 = 0;
  uint8_t Setting3 = 0;
  uint8_t Setting4 = 0;
  // The defaults: settings 1 to 3 := 0, setting 4 := 1.
  void SetDefaults();
};

extern tVtxReportClass VtxReport;   // with its defaults
extern tVtxReportClass VtxReport2;  // all settings 0
