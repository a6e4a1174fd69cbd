// vtre01: the monthly reinsurance transaction run.
//
//   vtre01 USER CO CFKEY yyyymmdd [-M] [-R] [-T:FROM:TO] [-REPLACE]
//
// Reads the company's month extract merged with its renewal file, takes
// every policy through the transaction engine and leaves the transaction
// database, the error file t$vtRE01.ERR and the run log. -M marks policies
// without transactions processed in the extract, -R rebuilds every policy
// as new business, -T:FROM:TO traces the policies between two keys in
// detail, -REPLACE runs a month that finished again from the files as they
// were before it. The files the run reads are named by the company's
// ENGINE.CNF (docs/engine.md). With a display the run shows the Qt run
// window, else it runs without one; VT_SNAPSHOT=<file.png> keeps the window
// as the run leaves it (see SaveRunWindowSnapshot).
//
// The month is one unit of work (files/monthjournal.h): every file is
// checked before anything is written, the files the run changes in place
// are kept as they were, a month that did not finish is put back and run
// from the start, a month that finished is not run again unless replaced.
//
// Exit codes: 0 the run completed; 2 it stopped before the end (a level-4
// or level-5 failure, a full disk or a failed write, or the window was
// closed); 1 a fatal message (before the run, as for a damaged or missing
// file or a month refused: nothing changed); 4 a bad command line.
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
#include "files/globalfiles.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/inforcelock.h"
#include "files/monthjournal.h"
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
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre01/processstate.h"
#include "programs/vtre01/transactionmonth.h"
#include "records/extract.h"
#include "records/monthlyface.h"
#include "records/txfiles.h"
#include "records/txreader.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginecnf.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/enginesteps.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"

namespace {

// One run of the month, owned by RunTransactionMonth: what its command line
// asks (the processing date, -REPLACE), whether its transaction database
// was made, and the window of a run without a display.
struct tMonthRun {
  int32_t Date = 0;
  bool Replace = false;
  bool TxOpen = false;
  std::unique_ptr<tRunWindow> PlainWindow;
  // The engine's state of the run (the run and its steps' state): held by
  // the run so that the closing steps still find it when the run stops.
  std::unique_ptr<tEngine> Engine;
};

void LoadExtractOptionsFromCF() {
  XtrOptions.RetainedFromFace = CF.Calc.F54[11];
  XtrOptions.SplitCombinedLastName = CF.Calc.F60[4];
  XtrOptions.SplitSeparateSuffix = CF.Calc.F79[14];
}

[[noreturn]] void BadCommandLine(const std::string& text) {
  std::fprintf(stderr, "vtre01: %s\n", text.c_str());
  std::fprintf(stderr, "usage: vtre01 USER CO CFKEY yyyymmdd [-M] [-R] [-T:FROM:TO] [-REPLACE]\n");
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

// A write the file system refused, or another failure once the month's
// work has begun: the run ends incomplete, so that the main menu stops the
// month; the month stays open and its next run puts its files back.
[[noreturn]] void StopIncomplete(const std::string& text) {
  std::fprintf(stderr, "vtre01: %s\n", text.c_str());
  Log.WriteMessage(text);
  ProcessingComplete = 0;
  Log.Finish("ABORT,INCOMPLETE");
  platform::Halt(platform::kExitAborted);
}

// A failed read or write of an in-force file during the run stops the run
// (level 4) like any other failed write; see SetIndexIoFailureHandler.
[[noreturn]] void InforceIoFailed(bool writing, const std::string& file, const std::string& failure) {
  throw tEngineIOError(std::string(writing ? "Error writing " : "Error reading ") + file + ": " + failure);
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

void ReadRunParameters(tMonthRun& run) {
  if (ParameterCount() < 4) BadCommandLine("the processing date (parameter 4, yyyymmdd) is missing");
  if (!EightDigitDate(Parameter(4), run.Date))
    BadCommandLine("the processing date \"" + Parameter(4) + "\" is not a date yyyymmdd");
  ProcessingDate = run.Date;
  tRunOptions& options = run.Engine->Run.RunOptions;
  options = tRunOptions{};
  for (size_t n = 5; n <= ParameterCount(); ++n) {
    const std::string p = Parameter(n);
    if (p.size() < 2 || (p[0] != '-' && p[0] != '/' && p[0] != '\\')) BadCommandLine("unknown parameter " + p);
    const char s = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
    if (UpperAscii(p.substr(1)) == "REPLACE") {
      run.Replace = true;
    } else if (s == 'M' && p.size() == 2) {
      options.MarkProcessed = 1;
    } else if (s == 'R' && p.size() == 2) {
      options.Rebuild = 1;
    } else if (s == 'T' && p.size() > 2 && p[2] == ':') {
      const size_t colon = p.find(':', 3);
      if (colon == std::string::npos) BadCommandLine("-T needs two policy keys, -T:FROM:TO");
      options.TraceFromKey = p.substr(3, colon - 3);
      options.TraceToKey = p.substr(colon + 1);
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

// The month's transaction database, in the company folder.
std::string MonthDatabase(int32_t date) { return CompanyFolder() + N7TX.MakeFileName(true, date); }

// The month of the run against the company's month journal: refused (a
// fatal message, nothing written), or the files of the month put back when
// it did not finish or is to be replaced. Holds the journal's run lock and
// the in-force files' lock (files/inforcelock.h) to the end of the run.
tMonthStart StartMonth(tMonthJournal& journal, const tMonthRun& run) {
  std::string problem;
  if (!journal.Lock(problem)) Fatal(problem);
  if (!InForceLock.Take()) Fatal(InForceLock.Message());
  if (!journal.Load(problem)) Fatal(problem);
  const tMonthDecision decision = journal.Decide(run.Date, run.Replace, TXDatabaseFinished(MonthDatabase(run.Date)));
  if (decision.Start == tMonthStart::Refuse) Fatal(decision.Reason);
  if (decision.Start == tMonthStart::Fresh) return decision.Start;
  const bool replacing = decision.Start == tMonthStart::Replace;
  std::vector<std::string> kept;
  if (!journal.PutBack(replacing, kept, problem)) {
    // A replace refused before anything was written; a failure while the
    // files go back leaves the month open, to be put back again.
    if (replacing && journal.State() == tMonthState::Done) Fatal(problem);
    StopIncomplete(problem);
  }
  // Taken again on the files as they are now: one put back that was missing
  // when the lock was first taken is locked too.
  if (!InForceLock.Take()) StopIncomplete(InForceLock.Message());
  Log.WriteMessage(std::string(replacing ? "The month of " + MonthAndYear(run.Date) + " is replaced: "
                                         : "The run of " + MonthAndYear(run.Date) + " did not finish: ") +
                   "its files are put back as they were before it and the month runs from the start");
  for (const std::string& name : kept)
    Log.WriteMessage(name + " was replaced after the month's run; it is kept as the month's input");
  return decision.Start;
}

// A data file that is missing or damaged ends the run before anything is
// written, with a message that names it.
void CheckDataFile(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header, const std::string& what) {
  const std::string problem = CheckBeforeRun(keyFile, dataFile, header);
  if (!problem.empty()) Fatal(what + " is damaged (" + problem + "); nothing is changed");
}

void CheckInforceFile(tExternalIndexFilesClass& file) {
  // Not opened to be changed in place (a link, a hard-linked file, a
  // folder under its name): the open said why; the run stops.
  if (!file.Opened) {
    std::string why;
    for (tIdxFile* f : {&file.DataFile(), &file.KeyFile()})
      if (const platform::tIoResult& r = f->LastResult(); why.empty() && !r.Ok()) why = ": " + r.Text();
    Fatal("The in-force file " + file.Path() + " cannot be opened to be changed" + why + "; nothing is changed");
  }
  CheckDataFile(file.KeyFile(), file.DataFile(), file.Header,
                "The in-force file " + file.DataFile().Path() + " with its key file " + file.KeyFile().Path());
}

// `required`: the run cannot do without it (treaties, plans, rates,
// retention schedules); the plan rates are read only when a company has them.
void CheckReferenceFile(tIndexFilesClass& file, bool required) {
  if (!file.Opened) {
    if (required) Fatal("The reference file " + file.Path() + " is missing; nothing is changed");
    return;
  }
  CheckDataFile(file.DataFile(), file.DataFile(), file.Header, "The reference file " + file.Path());
}

void OpenRunFiles(const tEngineSettings& s, int32_t date, tEngineSteps& steps) {
  const std::string folder = CompanyFolder();
  if (!Xtr.OpenFile(folder + s.ExtractName, true, true)) Fatal("the extract " + s.ExtractName + " cannot be read");
  if (Xtr.ReadOnly()) Fatal("the extract " + s.ExtractName + " is in use by another program");
  if (Xtr.PartialRecordBytes != 0)
    Fatal("The extract " + Xtr.FileName() + " is cut: it ends in " + std::to_string(Xtr.PartialRecordBytes) +
          " bytes of a record of " + std::to_string(Xtr.RecordLength) + "; nothing is changed");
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
  for (tExternalIndexFilesClass* file :
       {static_cast<tExternalIndexFilesClass*>(&PO), static_cast<tExternalIndexFilesClass*>(&RI),
        static_cast<tExternalIndexFilesClass*>(&RE)}) {
    CheckInforceFile(*file);
    // Each policy's records, nodes and headers reach the disk together at
    // the policy's end.
    file->GatherWrites();
  }
  CheckReferenceFile(TY, true);
  CheckReferenceFile(PH, true);
  CheckReferenceFile(RF1, true);
  CheckReferenceFile(RS, true);
  CheckReferenceFile(PR, false);
  if (!s.RenewalName.empty()) {
    const uint8_t width = s.RenewalKeyLength ? s.RenewalKeyLength : Xtr.PolicyNumberWidth;
    const uint8_t policy = s.PolicyNumberLength ? s.PolicyNumberLength : Xtr.PolicyNumberWidth;
    if (!steps.Inputs.Renewal.Open(folder + s.RenewalName, s.RenewalRecordLength, width, policy, s.RenewalTextKey))
      Fatal("the renewal file " + s.RenewalName + " cannot be read");
  }
  if (!s.RnsName.empty()) {
    std::string problem;
    if (!steps.Inputs.Rns.Open(folder + s.RnsName, s.RnsKeyLength, s.RnsSuffixWidth, s.RnsLayout == 1, problem))
      Fatal("The specified-reinsurance file cannot be used: " + problem);
    if (!problem.empty()) {
      Log.WriteMessage(problem);
      std::fprintf(stderr, "%s\n", problem.c_str());
    }
  }
  if (!s.TrailerName.empty()) {
    std::string problem;
    bool partialLine = false;
    tPricingState& pricing = steps.Pricing;
    if (!pricing.Trailer.Open(pricing.TrailerLine, folder + s.TrailerName, s.TrailerK, s.TrailerC, problem,
                              partialLine))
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
  const std::string database = MonthDatabase(date);
  if (platform::PathExists(database) && !platform::FileExists(database)) {
    // The file layer's refusal says what lies under the name.
    platform::tFile planted;
    Fatal("The transaction database " + database + " cannot be created: " +
          planted.Open(database, platform::tOpenMode::ReadOnly).Text() + "; nothing is changed");
  }
}

// The files the run changes in place, as the journal keeps them: the
// in-force files with their key files and change logs, the extract and the
// files whose records it marks used.
std::vector<tJournalFile> FilesChangedInPlace(const tEngineSettings& s) {
  std::vector<tJournalFile> files;
  auto add = [&](tJournalKind kind, const std::string& name) { files.push_back({kind, name}); };
  for (tExternalIndexFilesClass* file : {static_cast<tExternalIndexFilesClass*>(&PO),
                                         static_cast<tExternalIndexFilesClass*>(&RI),
                                         static_cast<tExternalIndexFilesClass*>(&RE)}) {
    add(tJournalKind::Copy, file->DataFile().Path());
    add(tJournalKind::Copy, file->KeyFile().Path());
    if (file->Archive.IsOpen()) add(tJournalKind::Log, file->Archive.FileName());
  }
  const std::string folder = CompanyFolder();
  add(tJournalKind::Input, Xtr.FileName());
  for (const std::string* name : {&s.TrailerName, &s.RnsName, &s.MonthlyFaceName})
    if (!name->empty()) add(tJournalKind::Input, folder + *name);
  return files;
}

// The outputs the run makes anew: the transaction database (which a month
// that finished never loses: it is refused before this) and the error and
// trace files.
void CreateRunOutputs(tMonthRun& run) {
  try {
    if (!N7TX.OpenTXFiles(true, false, run.Date)) Fatal("the transaction database cannot be created");
    N7TX.GatherWrites();
  } catch (const tTXIOError& e) {
    Fatal(std::string("The transaction database cannot be created: ") + e.what());
  }
  run.TxOpen = true;
  if (!ErrorObject.OpenFile(TrimBlanks(ProgramInfo.ProgramCode) + ".ERR", true)) Fatal("the error file cannot be made");
  if (!run.Engine->Run.RunOptions.TraceFromKey.empty() &&
      !TraceObject.OpenFile(TrimBlanks(ProgramInfo.ProgramCode) + ".TRC", true))
    Fatal("the trace file cannot be made");
}

// With VT_SNAPSHOT=<file.png>: the run window as the run leaves it, a
// picture of the Qt window to that file and the texts of the window's
// labels, one "name=text" a line, to <file>.txt (the plain window's texts
// alike, without a picture).
void SaveRunWindowSnapshot(const tMonthRun& run) {
  const std::string file = SnapshotFileName();
  const tRunWindow* window = VTXForm ? static_cast<const tRunWindow*>(VTXForm) : run.PlainWindow.get();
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

void CloseRunFiles(tMonthRun& run) {
  ErrorObject.Flush();
  ErrorObject.Close();
  TraceObject.Close();
  if (run.Engine) {
    run.Engine->Steps.Inputs.Renewal.Close();
    run.Engine->Steps.Pricing.Trailer.Close();
    run.Engine->Steps.Inputs.Rns.Close();
  }
  if (run.TxOpen) N7TX.CloseFiles();
  run.TxOpen = false;
}

void FinishTransactionRun(tMonthRun& run) {
  CloseRunFiles(run);
  if (!Log.Finished()) Log.Finish("");
}

// The run of the month, from the program's identity to its closing step.
// It ends through platform::Halt in every case: the entry's tReturnOnHalt
// brings the exit code back to RunTransactionMonth.
[[noreturn]] void RunMonth(const std::vector<std::string>& commandLine, tMonthRun& run) try {
  ProgramInfo.ProgramCode = "vtRE01  ";
  ProgramInfo.Version = "D.13g";
  ProgramInfo.Author = "";
  ProgramInfo.Title = "Reinsurance Trans";
  ProgramInfo.DateWritten = "02 Jan 1991";
  ProgramInfo.DateRevised = "15 Apr 2015";
  SetCommandLine(commandLine);
  // The engine's state of this run, in hand to the run's end; the scope
  // starts the run as every run starts.
  run.Engine = std::make_unique<tEngine>();
  tEngine& engine = *run.Engine;
  tEngineScope engineInHand(engine);

  CreateGlobalFileObjects();
  // Premiums follow the writer's factor block.
  engine.Run.FactorBlockSource = [&pricing = engine.Steps.Pricing] { return TrxFactorValues(pricing); };
  RegisterStartupFileRoutines();
  AddCFOptionsLoader(LoadExtractOptionsFromCF);
  // A configuration chosen while the month runs sets this run's options.
  tCFOptionsLoaderScope engineOptions([&steps = engine.Steps] { LoadEngineOptionsFromCF(steps); });
  InstallFormHooks();

  ProgramInitialization(false);
  SetUpCompany(0);
  LoadExtractOptionsFromCF();
  LoadEngineOptionsFromCF(engine.Steps);
  Log.Open(CF.Used.Text[kCFUsedDataPath] + "Log.VTX");
  platform::AtHalt([&run](int) { FinishTransactionRun(run); });
  ReadRunParameters(run);

  tEngineSettings settings;
  std::string error;
  if (!ReadEngineSettings(engine.Steps, CompanyFolder() + "ENGINE.CNF", settings, error))
    Fatal("ENGINE.CNF: " + error);
  // Held to the end of the run, with the company's run lock.
  tMonthJournal journal(CompanyFolder());
  StartMonth(journal, run);
  OpenRunFiles(settings, run.Date, engine.Steps);
  if (!journal.Begin(run.Date, FilesChangedInPlace(settings), error)) StopIncomplete(error);
  CreateRunOutputs(run);
  SetIndexIoFailureHandler(InforceIoFailed);

  if (platform::DisplayAvailable()) {
    platform::EnsureApplication();
    CreateVTXForm();
  } else {
    run.PlainWindow = std::make_unique<tRunWindow>();
    run.PlainWindow->Attach();
  }
  StopRequested = 0;
  SetRunWindowHeadings();
  ProcessExtractHook = [&engine] { ProcessExtract(engine.Run, engine.Steps); };
  if (tRunWindow* w = RunWindow()) w->RunTransactions(run.Date);

  tRunOutcome& outcome = engine.Run.Outcome;
  bool completed = outcome.Completed;
  if (completed) {
    try {
      N7TX.WriteX9();
    } catch (const std::exception& e) {
      // The database ends with the last policy, without its closing record:
      // the run is incomplete like one stopped by a failed policy write.
      completed = false;
      outcome.StopReason = std::string("Error writing the transaction database's closing record: ") + e.what();
      std::fprintf(stderr, "%s\n", outcome.StopReason.c_str());
      Log.WriteMessage(outcome.StopReason);
    }
  }
  std::vector<std::string> outputs = {N7TX.FileName};
  if (N7TX.KeyFile) outputs.push_back(N7TX.KeyFile->Name);
  CloseRunFiles(run);
  // The month is finished once every file it wrote is on the disk.
  if (completed && !journal.MarkDone(outputs, error)) {
    completed = false;
    std::fprintf(stderr, "%s\n", error.c_str());
    Log.WriteMessage(error);
  }
  // Every other stop reason is in the run log already, written where the
  // run stopped.
  ProcessingComplete = completed ? 1 : 0;
  // The main menu's run sequence stops at a run log whose last line holds
  // "ABORT,INCOMPLETE".
  Log.Finish(completed ? "" : "ABORT,INCOMPLETE");
  if (tRunWindow* w = RunWindow()) w->ShowRunEnd();
  SaveRunWindowSnapshot(run);
  EndRunWindow();
  platform::Halt(completed ? platform::kExitOk : platform::kExitAborted);
} catch (const std::exception& e) {
  // A failure nothing turned into a message of its own.
  StopIncomplete(std::string("Run stopped: ") + e.what());
}

}  // namespace

int RunTransactionMonth(const std::vector<std::string>& commandLine) {
  RenewProcessState();
  int exitCode = platform::kExitOk;
  {
    // Its closing steps hold on to it: it outlives the run's halt.
    tMonthRun run;
    const platform::tReturnOnHalt returnHere;
    try {
      RunMonth(commandLine, run);
    } catch (const platform::tHaltReturn& end) {
      exitCode = end.ExitCode;
    }
  }
  RenewProcessState();
  return exitCode;
}
