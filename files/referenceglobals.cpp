// The reference file objects, created in one order and never freed.
#include "files/referenceglobals.h"

#include "files/eprecord.h"

namespace {

// Members are constructed in the order they are declared: the creation order.
struct tReferenceFiles {
  tRFClass RF1;
  tRFClass RF2;
  tPHClass PH;
  tPRClass PR;
  tRFClass RF3;
  tRFClass RF4;
  tRSClass RS;
  tTYClass TY;
};

tReferenceFiles& Objects() {
  static tReferenceFiles* objects = [] {
    auto* o = new tReferenceFiles;
    o->PH.BandRateFile = &o->RF2;
    return o;
  }();
  return *objects;
}

}  // namespace

tRFClass& RF1 = Objects().RF1;
tRFClass& RF2 = Objects().RF2;
tPHClass& PH = Objects().PH;
tPRClass& PR = Objects().PR;
tRFClass& RF3 = Objects().RF3;
tRFClass& RF4 = Objects().RF4;
tRSClass& RS = Objects().RS;
tTYClass& TY = Objects().TY;

void CreateReferenceFileObjects() {
  (void)Objects();
  RegisterEPCodec(EP);
}

const std::vector<tGlobalFileObject>& ReferenceFileObjects() {
  static const std::vector<tGlobalFileObject> list = [] {
    tReferenceFiles& o = Objects();
    return std::vector<tGlobalFileObject>{
        {"RF1", "RF", &o.RF1}, {"RF2", "RF", &o.RF2}, {"PH", "PH", &o.PH}, {"PR", "PR", &o.PR},
        {"RF3", "RF", &o.RF3}, {"RF4", "RF", &o.RF4}, {"RS", "RS", &o.RS}, {"TY", "TY", &o.TY},
    };
  }();
  return list;
}
