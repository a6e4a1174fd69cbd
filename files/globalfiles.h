// The process-wide data file objects: one object per data or reference
// file, created together in one order and never freed (a program run taken
// as a routine makes them anew, RenewGlobalFileObjects). Creating an object
// opens nothing; each file is opened by the code that first needs it (the
// company file by CO.GetCompanyName and the company choice box, the others
// by their users).
//
// The configuration file object CF is created with the configuration
// record (files/cfrecord.h). The others are created together, the first
// time any of them is touched, in this order:
//    1 CO   tCOClass          "CO"  company names
//    2 RF1  tRFClass          "RF"  premium tables
//    3 DC   tDCIndexClass     "DC"  claim file (opened by the file manager)
//    4 EP   tEPClass          "EP"  premium expressions
//    5 RF2  tRFClass          "RF"  plan header band tables and premiums
//    6 PH   tPHClass          "PH"  plan headers (band tables through RF2)
//    7 PR   tPRClass          "PR"  plan rates
//    8 PO   tPOIndexClass     "PO"  policy records
//    9 RI   tRIIndexClass     "RI"  coverage records
//   10 RE   tREIndexClass     "RE"  cession records
//   11 RF3  tRFClass          "RF"  rates by rate key
//   12 RF4  tRFClass          "RF"  the master rate file, retried when a key is missing
//   13 RS   tRSClass          "RS"  retention limits
//   14 TR1  tTRClass          "TR"  the file manager
//   15 TR2  tTRClass          "TR"  the file manager
//   16 TY   tTYClass          "TY"  treaties
//   17 PM   tPMClass          "PM"  plan mapping
//   18 SS   tSSClass          "SS"  schedule S
// The reference file objects are declared in files/referenceglobals.h,
// PO in files/polist.h, RI and RE in files/rirelist.h, DC in
// files/dcindex.h.
#pragma once
#include <string>
#include <vector>

#include "files/companyfile.h"

class tExternalIndexFilesClass;

extern tCOClass& CO;
extern tEPClass& EP;
extern tTRClass& TR1;
extern tTRClass& TR2;
extern tPMClass& PM;
extern tSSClass& SS;

// Makes sure the objects exist (later calls change nothing), gives the
// company set-up its company name lookup (CO.GetCompanyName) and the
// premium expression object its record decode. It runs when the program
// starts; a program's start-up unit calls it as well, so that the unit is
// linked into every program.
void CreateGlobalFileObjects();

// Closes every global file object and makes it anew in its place, as the
// process started with it (the names above keep naming them): a program
// run taken as a routine in a longer process starts from these and leaves
// nothing open. The writes an indexed file still gathers are dropped, not
// written, as when the process ends there: a run that stopped inside a
// policy leaves that policy unwritten either way.
void RenewGlobalFileObjects();

// One global file object with its name, in creation order.
struct tGlobalFileObject {
  const char* Name;      // "CO", "RF1", "DC" ...
  const char* FileCode;  // the file code of its files
  tIndexFilesClass* Object;
  // The same object when its file has a ".idx" key file (DC, PO, RI, RE):
  // it is opened, searched, written and closed through this class.
  tExternalIndexFilesClass* External;
};
// The 18 global file objects in the order they were created.
const std::vector<tGlobalFileObject>& GlobalFileObjects();
