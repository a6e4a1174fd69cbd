// The process-wide data file objects: one object per data or reference
// file, created at start-up in one order and never freed. Creating an
// object opens nothing; each file is opened by the code that first needs it
// (the company file by CO.GetCompanyName and the company choice box).
//
// The configuration file object CF is created with the configuration
// record (files/cfrecord.h). The others are created together by
// CreateGlobalFileObjects, in this order ("-" marks an object whose record
// class is not part of the library yet; it takes its place in the order
// when its class is added):
//    1 CO   tCOClass          "CO"  company names
//    2 RF1  -                 "RF"  premium tables
//    3 DC   -                 "DC"  claim file
//    4 EP   tEPClass          "EP"  premium expressions
//    5 RF2  -                 "RF"  plan header band tables
//    6 PH   -                 "PH"  plan headers
//    7 PR   -                 "PR"  plan rates
//    8 PO   -                 "PO"  policy records
//    9 RI   -                 "RI"  coverage records
//   10 RE   -                 "RE"  cession records
//   11 RF3  -                 "RF"  rates by rate key
//   12 RF4  -                 "RF"  the master rate file
//   13 RS   -                 "RS"  retention limits
//   14 TR1  tTRClass          "TR"  the file manager
//   15 TR2  tTRClass          "TR"  the file manager
//   16 TY   -                 "TY"  treaties
//   17 PM   tPMClass          "PM"  plan mapping
//   18 SS   tSSClass          "SS"  schedule S
#pragma once
#include <string>
#include <vector>

#include "files/companyfile.h"

extern tCOClass& CO;
extern tEPClass& EP;
extern tTRClass& TR1;
extern tTRClass& TR2;
extern tPMClass& PM;
extern tSSClass& SS;

// Creates the objects (once; later calls change nothing) and gives the
// company set-up its company name lookup (CO.GetCompanyName). It runs when
// the program starts; a program's start-up unit calls it as well, so that
// the unit is linked into every program.
void CreateGlobalFileObjects();

// One global file object with its name, in creation order.
struct tGlobalFileObject {
  const char* Name;      // "CO", "EP", "TR1" ...
  const char* FileCode;  // the file code of its files
  tIndexFilesClass* Object;
};
// The global file objects in the order they were created.
const std::vector<tGlobalFileObject>& GlobalFileObjects();
