// The routines of later engine units as far as they are built.
#include "reinsurance/policypaths.h"

#include <string>

#include "reinsurance/enginemath.h"

namespace {

[[noreturn]] void Missing(const char* name) {
  throw tEngineMissingRoutine(std::string("Run-time error: the routine ") + name + " is not part of this engine");
}

std::unique_ptr<tPolicyPaths> g_paths;

}  // namespace

void tPolicyPaths::GetPORecords() { Missing("GetPORecords"); }
void tPolicyPaths::ReadRIRERecords(bool) { Missing("ReadRIRERecords"); }
void tPolicyPaths::ProcessNewBusiness() { Missing("ProcessNewBusiness"); }
void tPolicyPaths::ProcessInforcePolicy() { Missing("ProcessInforcePolicy"); }
void tPolicyPaths::CheckCalculatedFields(uint8_t) { Missing("CheckCalculatedFields"); }
void tPolicyPaths::CheckRenewal(uint8_t) { Missing("CheckRenewal"); }
void tPolicyPaths::WriteRecaptureTrailer() { Missing("WriteRecaptureTrailer"); }
void tPolicyPaths::ProcessTrailerReversal() { Missing("ProcessTrailerReversal"); }
void tPolicyPaths::SetPORatingsFromRI() { Missing("SetPORatingsFromRI"); }
void tPolicyPaths::XtrFromInforce() { Missing("XtrFromInforce"); }
void tPolicyPaths::MarkUsedRecords(tRiderRecord*, bool) { Missing("MarkUsedRecords"); }
void tPolicyPaths::StampLastProcessed(tPORecord&, int32_t, int32_t) { Missing("StampLastProcessed"); }
void tPolicyPaths::ReleaseLists() { Missing("ReleaseLists"); }

tPolicyPaths& PolicyPaths() {
  if (!g_paths) g_paths = std::make_unique<tPolicyPaths>();
  return *g_paths;
}

void InstallPolicyPaths(std::unique_ptr<tPolicyPaths> paths) { g_paths = std::move(paths); }
