/*
 * Brings the viewer to the point where its window can open, and holds the one engine object that
 * the rest works on. StartViewer comes first: it fills the identity record, runs the shared
 * start-up, then gives the engine its settings, parameters, file name and a cleared view.
 * CheckConfigurationParameter follows once the forms exist; when parameter 3 does not match, the
 * user may be offered a choice, and settings and output name are then taken again.
 */
#include "programs/vtxx06/ui/viewer.h"

#include <QWidget>

#include "core/globals.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/choiceboxes.h"
#include "forms/formhooks.h"
#include "platform/paths.h"
#include "platform/printing.h"

std::string PrintOptionLetter = "?";
bool TopLeftScrollBars = true;

vtxx06::PrintFileViewer& Viewer() {
  static vtxx06::PrintFileViewer* viewer = new vtxx06::PrintFileViewer();  // lives until the process ends
  return *viewer;
}

void ReadViewerParameters() {
  auto& v = Viewer();
  v.PrintToPrinter = false;
  if (ParameterCount() >= 5) {
    // The added blank makes an empty parameter give " " rather than an empty string; "yes" gives
    // "Y" and turns printing on.
    const std::string p = Parameter(5) + " ";
    PrintOptionLetter = UpperAscii(p.substr(0, 1));
    v.PrintToPrinter = PrintOptionLetter == "Y";
  } else {
    PrintOptionLetter = "?";
  }
  for (size_t i = 4; i <= ParameterCount(); ++i) {
    const std::string p = UpperAscii(Parameter(i));
    // The length test also guards the reads of p[1] and p[2] below. "/os" becomes "/OS" and sets
    // false, "-OT" sets true; with several switches the last one wins.
    if (p.size() < 3) continue;  // too short to be the switch
    if ((p[0] == '-' || p[0] == '/' || p[0] == '\\') && p[1] == 'O') TopLeftScrollBars = p[2] != 'S';
  }
}

void ResetViewState() {
  auto& v = Viewer();
  v.PageOffsets.clear();
  v.CurrentPage = 0;
  v.PageCount = 0;
  v.Portrait = false;
  v.ScrollX = 0;
  v.ScrollY = 0;
  v.Zoom = 1;
}

void StartViewer(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtXX06  ";
  ProgramInfo.Version = "D.02p";
  ProgramInfo.Author = "VT Suite  ";
  ProgramInfo.Title = "Graphic HP Output";
  ProgramInfo.DateWritten = "26 Apr 1992";
  ProgramInfo.DateRevised = "15 Sep 2014";
  ProgramInfo.UserCode = "   ";
  SetCommandLine(argc, argv);
  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  InstallFormHooks();
  ProgramInitialization(true);
  SetUpCompany(0);
  auto& v = Viewer();
  v.Settings = vtxx06::SettingsFromGlobals();
  ReadViewerParameters();
  v.PrintFileName = ParameterCount() >= 4 ? Parameter(4) : "*.*";
  v.DefaultOutputFileName();
  ResetViewState();
  v.HitLength = 0;
  v.Hooks.sendPrinterJob = [](const std::string& job, std::string& error) {
    return platform::PrintRawJob("PRN", "vtxx06", job, error);
  };
  v.CloseAtHalt();
  Log.Open("");
}

bool ConfigurationParameterMatches() {
  if (ParameterCount() < 3) return false;
  return TrimBlanks(UpperAscii(Parameter(3))) == TrimBlanks(CFKey);
}

void OfferConfigurationChoice() {
  const std::string here = platform::FindExisting(platform::CurrentDirectory() + "CF");
  const std::string system = platform::FindExisting(SysDir + "CF");
  // Either file is enough for the offer. The engine is refreshed below even when neither exists.
  if (platform::FileExists(here) || platform::FileExists(system)) RunRegionBox(nullptr);
  Viewer().Settings = vtxx06::SettingsFromGlobals();
  Viewer().DefaultOutputFileName();
}

void CheckConfigurationParameter(QWidget* mainForm, QWidget* searchForm) {
  // Set before the check, because the region box may open inside it.
  ChoiceBoxMainForm = mainForm;
  if (!ConfigurationParameterMatches()) OfferConfigurationChoice();
  if (searchForm) searchForm->hide();
}
