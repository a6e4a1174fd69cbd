// The global objects of the reference files the reinsurance calculations
// read, one per file, created with the other global file objects
// (files/globalfiles.h) and never freed. Creating them opens nothing: each
// file is opened by the code that first needs it. In the creation order of
// the global file objects they stand at:
//    2 RF1  rate file: premium tables
//    5 RF2  rate file: plan header band tables and premiums
//    6 PH   plan headers (their band tables are read through RF2)
//    7 PR   plan rates
//   11 RF3  rate file: rates by rate key
//   12 RF4  rate file: the master rate file, retried when a key is missing
//   13 RS   retention schedule
//   16 TY   treaties
#pragma once
#include <string>
#include <vector>

#include "files/globalfiles.h"
#include "files/planheader.h"
#include "files/planrates.h"
#include "files/ratefile.h"
#include "files/retention.h"
#include "files/treaty.h"

extern tRFClass& RF1;
extern tRFClass& RF2;
extern tPHClass& PH;
extern tPRClass& PR;
extern tRFClass& RF3;
extern tRFClass& RF4;
extern tRSClass& RS;
extern tTYClass& TY;

// The same as CreateGlobalFileObjects: the objects made (once; later calls
// change nothing) and the premium expression object EP given its record
// decode (files/eprecord.h).
void CreateReferenceFileObjects();

// These eight of the global file objects, in creation order.
const std::vector<tGlobalFileObject>& ReferenceFileObjects();
