// vtre01: the monthly reinsurance transaction run.
//
//   vtre01 USER CO CFKEY yyyymmdd [-M] [-R] [-T:FROM:TO]
//
// Reads the company's month extract merged with its renewal file, takes
// every policy through the transaction engine and leaves the transaction
// database, the error file t$vtRE01.ERR and the run log. -M marks policies
// without transactions processed in the extract, -R rebuilds every policy
// as new business, -T:FROM:TO traces the policies between two keys in
// detail. The files the run reads are named by the company's ENGINE.CNF
// (docs/engine.md). With a display the run shows the Qt run window, else
// it runs without one; VT_SNAPSHOT=<file.png> keeps the window as the run
// leaves it (see SaveRunWindowSnapshot).
//
// Exit codes: 0 the run completed; 2 it stopped before the end (a level-4
// or level-5 failure, or the window was closed); 1 a fatal message; 4 a bad
// command line.
#include <QApplication>
#include <QLabel>
#include <cstdio>
#include <memory>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/runwindow_iface.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/enginestate.h"
#include "files/globalfiles.h"
#include "files/inforcelock.h"
#include "files/planheader.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/startupcf.h"
#include "forms/formhooks.h"
#include "forms/runwindow.h"
#include "forms/snapshot.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/extractviewlink.h"
#include "records/monthlyface.h"
#include "records/txfiles.h"
#include "records/txreader.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginecnf.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/renewal.h"
#include "reinsurance/trailerfile.h"

namespace {

int32_t g_date = 0;
bool g_txOpen = false;
std::unique_ptr<tRunWindow> g_plainWindow;

void LoadExtractOptionsFromCF() {
  XtrOptions.RetainedFromFace = CF.Calc.F54[11];
  XtrOptions.SplitCombinedLastName = CF.Calc.F60[4];
  XtrOptions.SplitSeparateSuffix = CF.Calc.F79[14];
}

[[noreturn]] void BadCommandLine(const std::string& text) {
  std::fprintf(stderr, "vtre01: %s\n", text.c_str());
  std::fprintf(stderr, "usage: vtre01 USER CO CFKEY yyyymmdd [-M] [-R] [-T:FROM:TO]\n");
  if (Log.Opened) Log.WriteMessage(text);
  ProcessingComplete = 0;
  platform::Halt(platform::kExitBadCommandLine);
}

[[noreturn]] void Fatal(const std::string& text) {
  std::fprintf(stderr, "vtre01: %s\n", text.c_str());
  Log.WriteMessage(text);
  ProcessingComplete = 0;
  platform::Halt(platform::kExitFatal);
}

bool EightDigitDate(const std::string& text, int32_t& date) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  date = std::stoi(text);
  int32_t y, m, d;
  SplitDate(date, y, m, d);
  return y >= 1900 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(static_cast<uint8_t>(m), y);
}

void ReadRunParameters() {
  if (ParameterCount() < 4) BadCommandLine("the processing date (parameter 4, yyyymmdd) is missing");
  if (!EightDigitDate(Parameter(4), g_date))
    BadCommandLine("the processing date \"" + Parameter(4) + "\" is not a date yyyymmdd");
  ProcessingDate = g_date;
  RunOptions = tRunOptions{};
  for (size_t n = 5; n <= ParameterCount(); ++n) {
    const std::string p = Parameter(n);
    if (p.size() < 2 || (p[0] != '-' && p[0] != '/' && p[0] != '\\')) BadCommandLine("unknown parameter " + p);
    const char s = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
    if (s == 'M' && p.size() == 2) {
      RunOptions.MarkProcessed = 1;
    } else if (s == 'R' && p.size() == 2) {
      RunOptions.Rebuild = 1;
    } else if (s == 'T' && p.size() > 2 && p[2] == ':') {
      const size_t colon = p.find(':', 3);
      if (colon == std::string::npos) BadCommandLine("-T needs two policy keys, -T:FROM:TO");
      RunOptions.TraceFromKey = p.substr(3, colon - 3);
      RunOptions.TraceToKey = p.substr(colon + 1);
    } else if (s == 'N') {
      // the shared switch of every program
    } else {
      BadCommandLine("unknown switch " + p);
    }
  }
}

std::string CompanyFolder() {
  std::string path = CF.Used.Text[kCFUsedDataPath];
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return path;
}

void OpenRunFiles(const tEngineSettings& s) {
  const std::string folder = CompanyFolder();
  if (!Xtr.OpenFile(folder + s.ExtractName, true, true)) Fatal("the extract " + s.ExtractName + " cannot be read");
  if (Xtr.ReadOnly()) Fatal("the extract " + s.ExtractName + " is in use by another program");
  ConnectExtractView();
  PO.OpenPOFile("PO", "", true, true);
  RI.OpenRIFile("RI", "", true, true);
  RE.OpenREFile("RE", "", true, true);
  PH.OpenPlanFile("PH", "", false, false);
  TY.OpenFile("TY", "", "TY", "000a", 0, false, false);
  RS.OpenFile("RS", "", "RS", "000a", 0, false, false);
  PR.OpenFile("PR", "", "PR", "000a", 0, false, false);
  RF1.OpenFile("RF", "", "RF1", "000a", 0, false, false);
  // The plans' unit amounts and band tables are read through the second
  // rate file object, on the same company rate file.
  RF2.OpenFile("RF", "", "RF2", "000a", 0, false, false);
  // The allowance and charge-back tables the treaties name, by rate key:
  // the third rate file object, on the same company rate file.
  RF3.OpenFile("RF", "", "RF3", "000a", 0, false, false);
  if (RunErrorLevel > 3) Fatal("the in-force files cannot be opened");
  if (!s.RenewalName.empty()) {
    const uint8_t width = s.RenewalKeyLength ? s.RenewalKeyLength : Xtr.PolicyNumberWidth;
    const uint8_t policy = s.PolicyNumberLength ? s.PolicyNumberLength : Xtr.PolicyNumberWidth;
    if (!Renewal.Open(folder + s.RenewalName, s.RenewalRecordLength, width, policy, s.RenewalTextKey))
      Fatal("the renewal file " + s.RenewalName + " cannot be read");
  }
  if (!s.RnsName.empty()) {
    std::string problem;
    if (!Rns.Open(folder + s.RnsName, s.RnsKeyLength, s.RnsSuffixWidth, s.RnsLayout == 1, problem))
      Fatal("The specified-reinsurance file cannot be used: " + problem);
    if (!problem.empty()) {
      Log.WriteMessage(problem);
      std::fprintf(stderr, "%s\n", problem.c_str());
    }
  }
  if (!s.TrailerName.empty()) {
    std::string problem;
    bool partialLine = false;
    if (!Trailer.Open(folder + s.TrailerName, s.TrailerK, s.TrailerC, problem, partialLine))
      Fatal("The trailer file cannot be used: " + problem);
    if (partialLine) {
      const std::string text = "The last line of the trailer file " + s.TrailerName +
                               " is cut short; it is not read and never written";
      Log.WriteMessage(text);
      std::fprintf(stderr, "%s\n", text.c_str());
    }
  }
  if (!s.MonthlyFaceName.empty() && !MonthlyFace.OpenFile(folder + s.MonthlyFaceName, true, true))
    Fatal("the monthly-face file " + s.MonthlyFaceName + " cannot be read");
  if (!N7TX.OpenTXFiles(true, false, g_date)) Fatal("the transaction database cannot be created");
  g_txOpen = true;
  if (!ErrorObject.OpenFile(TrimBlanks(ProgramInfo.ProgramCode) + ".ERR", true)) Fatal("the error file cannot be made");
  if (!RunOptions.TraceFromKey.empty() && !TraceObject.OpenFile(TrimBlanks(ProgramInfo.ProgramCode) + ".TRC", true))
    Fatal("the trace file cannot be made");
}

// With VT_SNAPSHOT=<file.png>: the run window as the run leaves it, a
// picture of the Qt window to that file and the texts of the window's
// labels, one "name=text" a line, to <file>.txt (the plain window's texts
// alike, without a picture).
void SaveRunWindowSnapshot() {
  const std::string file = SnapshotFileName();
  const tRunWindow* window = VTXForm ? static_cast<const tRunWindow*>(VTXForm) : g_plainWindow.get();
  if (file.empty() || !window) return;
  std::string texts;
  for (int i = 0; i < kRunLabelCount; ++i) {
    const auto id = static_cast<tRunLabel>(i);
    const std::string text =
        VTXForm && VTXForm->Label(id) ? VTXForm->Label(id)->text().toStdString() : window->LabelText(id);
    texts += std::string(RunLabelName(id)) + "=" + text + "\n";
  }
  platform::tOutputFile out;
  if (!out.Begin(file + ".txt").Ok() || !out.Append(texts.data(), texts.size()).Ok() || !out.Commit().Ok())
    std::fprintf(stderr, "vtre01: cannot write %s.txt\n", file.c_str());
  if (VTXForm) {
    QApplication::processEvents();
    if (!SaveWindowPicture(VTXForm, file)) std::fprintf(stderr, "vtre01: cannot write the snapshot %s\n", file.c_str());
  }
}

void FinishTransactionRun(int) {
  ErrorObject.Flush();
  ErrorObject.Close();
  TraceObject.Close();
  Renewal.Close();
  Trailer.Close();
  Rns.Close();
  if (g_txOpen) N7TX.CloseFiles();
  g_txOpen = false;
  if (!Log.Finished()) Log.Finish("");
}

}  // namespace

int main(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtRE01  ";
  ProgramInfo.Version = "D.13g";
  ProgramInfo.Author = "";
  ProgramInfo.Title = "Reinsurance Trans";
  ProgramInfo.DateWritten = "02 Jan 1991";
  ProgramInfo.DateRevised = "15 Apr 2015";
  SetCommandLine(argc, argv);

  CreateGlobalFileObjects();
  FactorBlockSource = TrxFactorValues;  // premiums follow the writer's factor block
  RegisterStartupFileRoutines();
  AddCFOptionsLoader(LoadExtractOptionsFromCF);
  RegisterEngineOptionsLoader();
  InstallFormHooks();

  ProgramInitialization(false);
  SetUpCompany(0);
  LoadExtractOptionsFromCF();
  LoadEngineOptionsFromCF();
  SignOnUser();
  Log.Open(CF.Used.Text[kCFUsedDataPath] + "Log.VTX");
  platform::AtHalt(FinishTransactionRun);
  ProcessingComplete = 0;
  ReadRunParameters();

  tEngineSettings settings;
  std::string error;
  if (!ReadEngineSettings(CompanyFolder() + "ENGINE.CNF", settings, error)) Fatal("ENGINE.CNF: " + error);
  if (!InForceLock.Take()) Fatal(InForceLock.Message());
  OpenRunFiles(settings);

  if (platform::DisplayAvailable()) {
    platform::EnsureApplication();
    CreateVTXForm();
  } else {
    g_plainWindow = std::make_unique<tRunWindow>();
    g_plainWindow->Attach();
  }
  StopRequested = 0;
  SetRunWindowHeadings();
  ProcessExtractHook = ProcessExtract;
  if (tRunWindow* w = RunWindow()) w->RunTransactions(g_date);

  bool completed = EngineRun.Completed;
  if (completed) {
    try {
      N7TX.WriteX9();
    } catch (const std::exception& e) {
      // The database ends with the last policy, without its closing record:
      // the run is incomplete like one stopped by a failed policy write.
      completed = false;
      EngineRun.StopReason = std::string("Error writing the transaction database's closing record: ") + e.what();
      std::fprintf(stderr, "%s\n", EngineRun.StopReason.c_str());
      Log.WriteMessage(EngineRun.StopReason);
    }
  }
  // Every other stop reason is in the run log already, written where the
  // run stopped.
  ProcessingComplete = completed ? 1 : 0;
  // The main menu's run sequence stops at a run log whose last line holds
  // "ABORT,INCOMPLETE".
  if (!completed) Log.Finish("ABORT,INCOMPLETE");
  FinishTransactionRun(0);
  if (tRunWindow* w = RunWindow()) w->ShowRunEnd();
  SaveRunWindowSnapshot();
  EndRunWindow();
  platform::Halt(completed ? platform::kExitOk : platform::kExitAborted);
}
