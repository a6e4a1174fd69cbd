// The reference file objects: made with the other global file objects
// (files/globalfiles.cpp), in their order.
#include "files/referenceglobals.h"

#include <cstring>

void CreateReferenceFileObjects() { CreateGlobalFileObjects(); }

const std::vector<tGlobalFileObject>& ReferenceFileObjects() {
  static const std::vector<tGlobalFileObject> list = [] {
    std::vector<tGlobalFileObject> reference;
    for (const tGlobalFileObject& g : GlobalFileObjects()) {
      for (const char* name : {"RF1", "RF2", "PH", "PR", "RF3", "RF4", "RS", "TY"})
        if (std::strcmp(g.Name, name) == 0) reference.push_back(g);
    }
    return reference;
  }();
  return list;
}
