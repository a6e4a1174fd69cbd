// The process-wide data file objects, created in one order and never freed.
#include "files/globalfiles.h"

#include <new>

#include "files/companysetup.h"
#include "files/dcindex.h"
#include "files/eprecord.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"

namespace {

// Members are constructed in the order they are declared: the creation order.
struct tGlobalFiles {
  tCOClass CO;
  tRFClass RF1;
  tDCIndexClass DC;
  tEPClass EP;
  tRFClass RF2;
  tPHClass PH;
  tPRClass PR;
  tPOIndexClass PO;
  tRIIndexClass RI;
  tREIndexClass RE;
  tRFClass RF3;
  tRFClass RF4;
  tRSClass RS;
  tTRClass TR1;
  tTRClass TR2;
  tTYClass TY;
  tPMClass PM;
  tSSClass SS;
};

std::string LookUpCompanyName(const std::string& code);

// Links made between the objects as they are made.
void LinkObjects(tGlobalFiles& o) { o.PH.BandRateFile = &o.RF2; }

// The first use of any of the objects, from whichever unit's
// initialization, makes all of them. Allocated once and never freed: the
// objects outlive every closing step.
tGlobalFiles& Objects() {
  static tGlobalFiles* objects = [] {
    auto* o = new tGlobalFiles;
    LinkObjects(*o);
    CompanyNameLookup = LookUpCompanyName;
    return o;
  }();
  return *objects;
}

std::string LookUpCompanyName(const std::string& code) { return Objects().CO.GetCompanyName(code); }

}  // namespace

tCOClass& CO = Objects().CO;
tRFClass& RF1 = Objects().RF1;
tDCIndexClass& DC = Objects().DC;
tEPClass& EP = Objects().EP;
tRFClass& RF2 = Objects().RF2;
tPHClass& PH = Objects().PH;
tPRClass& PR = Objects().PR;
tPOIndexClass& PO = Objects().PO;
tRIIndexClass& RI = Objects().RI;
tREIndexClass& RE = Objects().RE;
tRFClass& RF3 = Objects().RF3;
tRFClass& RF4 = Objects().RF4;
tRSClass& RS = Objects().RS;
tTRClass& TR1 = Objects().TR1;
tTRClass& TR2 = Objects().TR2;
tTYClass& TY = Objects().TY;
tPMClass& PM = Objects().PM;
tSSClass& SS = Objects().SS;

void CreateGlobalFileObjects() {
  tGlobalFiles& o = Objects();
  if (!CompanyNameLookup) CompanyNameLookup = LookUpCompanyName;
  RegisterEPCodec(o.EP);
}

void RenewGlobalFileObjects() {
  tGlobalFiles& o = Objects();
  for (const tGlobalFileObject& file : GlobalFileObjects()) {
    file.Object->DataFile().DropGathered();
    if (file.External) file.External->KeyFile().DropGathered();
  }
  // In the same storage, so that CO, PO ... name the new objects.
  o.~tGlobalFiles();
  new (&o) tGlobalFiles;
  LinkObjects(o);
  RegisterEPCodec(o.EP);
}

const std::vector<tGlobalFileObject>& GlobalFileObjects() {
  static const std::vector<tGlobalFileObject> list = [] {
    tGlobalFiles& o = Objects();
    return std::vector<tGlobalFileObject>{
        {"CO", "CO", &o.CO, nullptr},   {"RF1", "RF", &o.RF1, nullptr}, {"DC", "DC", &o.DC, &o.DC},
        {"EP", "EP", &o.EP, nullptr},   {"RF2", "RF", &o.RF2, nullptr}, {"PH", "PH", &o.PH, nullptr},
        {"PR", "PR", &o.PR, nullptr},   {"PO", "PO", &o.PO, &o.PO},     {"RI", "RI", &o.RI, &o.RI},
        {"RE", "RE", &o.RE, &o.RE},     {"RF3", "RF", &o.RF3, nullptr}, {"RF4", "RF", &o.RF4, nullptr},
        {"RS", "RS", &o.RS, nullptr},   {"TR1", "TR", &o.TR1, nullptr}, {"TR2", "TR", &o.TR2, nullptr},
        {"TY", "TY", &o.TY, nullptr},   {"PM", "PM", &o.PM, nullptr},   {"SS", "SS", &o.SS, nullptr},
    };
  }();
  return list;
}
