// vtText: start-up and the program body.
#include "core/startup.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/formhooks.h"
#include "platform/ui.h"
#include "programs/vtText/vtTextPr.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  InstallFormHooks();
  // Configuration problems are passed over: the files are printed anyway.
  ProgramInitialization(false);
  SetUpCompany(0);
  platform::EnsureApplication();
  vtTextp();
}
