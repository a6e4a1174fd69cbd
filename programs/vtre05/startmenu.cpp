/*
 * Carries the main menu from the command line to a window that is ready to show. StartMainMenu
 * runs the shared start-up, settles the CF and company, reads the switches and the sort program's
 * name, and loads the menu file; SetUpMainWindow then dresses the window. The steps hand results
 * on through globals such as CF, CompanyCode and MenuRun, so their order matters. The window
 * object is made during StartMainMenu, which must therefore run before SetUpMainWindow.
 */
#include "programs/vtre05/startmenu.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/errorobject.h"
#include "core/globals.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/choiceboxes.h"
#include "forms/formhooks.h"
#include "platform/qt_text.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/mainform.h"
#include "programs/vtre05/menufiles.h"
#include "programs/vtre05/runstate.h"
#include "records/extract.h"
#include "records/zipcontrol.h"

std::string SortProgramName;

void FillIdentityRecord() {
  ProgramInfo.ProgramCode = "vtRE05  ";
  ProgramInfo.Version = "D.24y";
  ProgramInfo.Author = "N7 Team   ";
  ProgramInfo.Title = "N7 Menu";
  ProgramInfo.DateWritten = "30 Apr 1989";
  ProgramInfo.DateRevised = "10 Mar 2015";
}

// Scans the kernel's status text for this process; the number after the ten characters of
// "TracerPid:" is the tracer's process id, 0 for none. If the text cannot be opened the answer is
// false.
bool DebuggerAttached() {
  std::FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool attached = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      attached = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return attached;
}

void CheckCommandLineConfiguration() {
  if (!frmvtre05mf) new Tfrmvtre05mf();
  ChoiceBoxMainForm = frmvtre05mf;
  // At most one choice opens: the company is compared only when the CF key already equals
  // parameter 3. Both parameters are upper-cased first, so they may be typed in lower case.
  if (TrimBlanks(CF.Calc.Key) != UpperAscii(Parameter(3))) frmvtre05mf->mnuRegionClick();
  else if (CompanyCode != UpperAscii(Parameter(2))) frmvtre05mf->mnuCompanyClick();
}

void ReadMenuSwitches() {
  MenuColourNumber = 0;
  for (size_t i = 5; i <= ParameterCount(); ++i) {
    const std::string p = UpperAscii(Parameter(i));
    if (p.empty() || (p[0] != '-' && p[0] != '/' && p[0] != '\\')) continue;
    const char letter = p.size() > 1 ? p[1] : ' ';
    // A single digit is read: "/C7" gives 7, "/C12" gives 1, and "/C" alone gives 0. A later C
    // switch replaces an earlier one.
    if (letter == 'C') MenuColourNumber = p.size() > 2 && p[2] >= '0' && p[2] <= '9' ? p[2] - '0' : 0;
    if (letter == 'X') MenuRun.RunOptions.TrxXtra = MenuRun.RunOptions.ValXtra = 1;
  }
}

void SetSortProgramName() {
  SetUpCompany(0);
  SortProgramName = TrimBlanks(CF.Calc.SortProgram);
  if (SortProgramName.empty()) SortProgramName = "vtXX04p";
  // The search runs on an upper-cased copy of equal length, so the position also fits the original
  // and ".exe" is cut in either case.
  const size_t exe = UpperAscii(SortProgramName).find(".EXE");
  if (exe != std::string::npos) SortProgramName.erase(exe, 4);
}

void StartMainMenu(int argc, char** argv) {
  FillIdentityRecord();
  SetCommandLine(argc, argv);
  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  InstallFormHooks();
  Xtr.PolicyNumberWidth = 10;
  // An exact comparison: "-s" or "/S" leaves the security file in use.
  UseSecurityFile = Parameter(5) != "-S";
  ProgramInitialization(true);
  CheckCommandLineConfiguration();
  TraceObject.OpenTrace();
  ReadMenuSwitches();
  SetSortProgramName();
  const std::string menuFile = ParameterCount() < 4 ? "MainMenu.[SYS]" : Parameter(4);
  TraceObject.TraceLine("About to initialize Menus");
  if (!DebuggerAttached()) {
    ZipControl.Comment = "just testing if Xceed is installed";
    ZipControl.AssignXCeedEvents();
  }
  InitializeMenus(menuFile);
}

void SetUpMainWindow() {
  Tfrmvtre05mf* form = frmvtre05mf;
  form->SetColor();
  if (UserCode == "MOS" || UserCode == "MO$") form->setGeometry(2, 107, 430, 450);
  form->QuipButtonClick();
  form->InitializeToolBars();
  WaitPanelParent = form;
  std::string key = TrimBlanks(CFKey);
  // Lowers A to Z alone, independent of the locale; other characters of the key stay as they are.
  for (char& c : key)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  std::string caption = platform::ToCp1252(form->windowTitle()) + " - " + key;
  // No company ("." here): the caption ends after the CF key.
  if (CompanyCode != "." && CompanyCode != ".\\") caption += " - :" + CompanyCode + ":" + CompanyName;
  form->setWindowTitle(platform::FromCp1252(caption));
  form->DisplayToolBars(true);
  form->BuildN7Menu();
  form->DisplayToolBars(true);
}
