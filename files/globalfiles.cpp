// The process-wide data file objects, created in one order and never freed.
#include "files/globalfiles.h"

#include "files/companysetup.h"
#include "files/referenceglobals.h"

namespace {

// Members are constructed in the order they are declared: the creation order.
struct tGlobalFiles {
  tCOClass CO;
  tEPClass EP;
  tTRClass TR1;
  tTRClass TR2;
  tPMClass PM;
  tSSClass SS;
};

std::string LookUpCompanyName(const std::string& code);

tGlobalFiles& Objects() {
  // Allocated once and never freed: the objects outlive every closing step.
  static tGlobalFiles* objects = [] {
    auto* o = new tGlobalFiles;
    CompanyNameLookup = LookUpCompanyName;
    return o;
  }();
  return *objects;
}

std::string LookUpCompanyName(const std::string& code) { return Objects().CO.GetCompanyName(code); }

}  // namespace

tCOClass& CO = Objects().CO;
tEPClass& EP = Objects().EP;
tTRClass& TR1 = Objects().TR1;
tTRClass& TR2 = Objects().TR2;
tPMClass& PM = Objects().PM;
tSSClass& SS = Objects().SS;

void CreateGlobalFileObjects() {
  (void)Objects();
  if (!CompanyNameLookup) CompanyNameLookup = LookUpCompanyName;
  // The reference files (rate tables, plan headers, plan rates, retention,
  // treaties) and the premium expression decode come with them.
  CreateReferenceFileObjects();
}

const std::vector<tGlobalFileObject>& GlobalFileObjects() {
  static const std::vector<tGlobalFileObject> list = [] {
    tGlobalFiles& o = Objects();
    return std::vector<tGlobalFileObject>{
        {"CO", "CO", &o.CO}, {"EP", "EP", &o.EP}, {"TR1", "TR", &o.TR1},
        {"TR2", "TR", &o.TR2}, {"PM", "PM", &o.PM}, {"SS", "SS", &o.SS},
    };
  }();
  return list;
}
