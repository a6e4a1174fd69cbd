// vtre16: start-up, parameters, the program body and its end.
#include <QApplication>

#include <cstdio>
#include <string>

#include "core/globals.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/formhooks.h"
#include "forms/runwindow.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre16/forms.h"
#include "programs/vtre16/vtre16.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soavl.h"

namespace {

// The switches of the chosen configuration that the extract decoding reads.
void LoadExtractOptionsFromCF() {
  XtrOptions.RetainedFromFace = CF.Calc.RetainedFromFace();
  XtrOptions.SplitCombinedLastName = CF.Calc.SplitCombinedLastName();
  XtrOptions.SplitSeparateSuffix = CF.Calc.CleanNames();
}

std::string UpperFirst(const std::string& text) {
  if (text.empty()) return text;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(1, c);
}

tMemoryStatus g_heapAtStart;

// Why "-X" gives no insured names (the in-force extract is missing, empty
// or cannot be read, or the layout file has no section for it); empty when
// the names can be looked up. The files are converted without names, and
// the run ends with a non-zero code.
std::string g_namesMissing;

std::string WhyNamesAreMissing(bool loaded) {
  const std::string name = platform::FindExisting(
      platform::JoinPath(platform::ToPosixPath(CurrDir + CompanyCode), "EKRE01IN.XTR"));
  if (!platform::FileExists(name)) return "the in-force extract " + name + " does not exist";
  if (!loaded)
    return "the in-force extract " + name + " holds no record or cannot be read";
  if (!Xtr.Has(POxxxx_))
    return "the extract layout (EXTRACT.cnf) has no usable section for the record length " +
           std::to_string(Xtr.RecordLength) + " of " + name;
  return "";
}

// Said once, in the run log and on standard error.
void SayWhyNamesAreMissing() {
  if (g_namesMissing.empty()) return;
  const std::string text = "No insured names from the in-force extract: " + g_namesMissing;
  Log.WriteMessage(text);
  std::fprintf(stderr, "%s: %s\n", TrimBlanks(ProgramInfo.ProgramCode).c_str(), text.c_str());
  std::fflush(stderr);
}

// The closing text of the run: what the inputs did not give, and names
// asked for and missing.
std::string RunProblems() {
  std::string text = ConversionProblemSummary();
  if (!g_namesMissing.empty()) text += (text.empty() ? "" : ", ") + std::string("no insured names (\"-X\")");
  return text;
}

}  // namespace

void ReadConversionParameters() {
  ChosenFileName.clear();
  const std::string mode = ParameterCount() >= 4 ? Parameter(4) + std::string(8, ' ') : std::string(13, ' ');
  const std::string letter = UpperFirst(mode);
  ConvertAll = letter == "A";
  ConvertTXOnly = letter == "T";
  ConvertVLOnly = letter == "V";
  if (ParameterCount() > 4) {
    UseInForceExtract = Parameter(5).find("-X") != std::string::npos;
    if (UseInForceExtract) {
      UseInForceExtract = LoadInForceExtract("XTR");
      g_namesMissing = WhyNamesAreMissing(UseInForceExtract);
    }
  }
}

void FinishConversionProgram() {
  CloseCheckFiles();
  if (!Log.Finished()) Log.Finish(RunProblems());
  EndRunWindow();
}

void SetUpConversionProgram(int argc, char** argv) {
  ProgramInfo.ProgramCode = "vtRE16  ";
  ProgramInfo.Version = "D.13g";
  ProgramInfo.Author = "";
  ProgramInfo.Title = "Convert Disk Output";
  ProgramInfo.DateWritten = "25 Jun 1990";
  ProgramInfo.DateRevised = "15 Apr 2015";
  SetCommandLine(argc, argv);

  CreateGlobalFileObjects();
  RegisterStartupFileRoutines();
  AddCFOptionsLoader(LoadSOAOptionsFromCF);
  AddCFOptionsLoader(LoadExtractOptionsFromCF);
  RegisterValuationCodec(&SOAVL);
  InstallFormHooks();

  ProgramInitialization(false);
  SetUpCompany(0);
  // The SOA files live in the company's data directory, known from here on.
  LoadSOAOptionsFromCF();
  ReadConversionParameters();
  SignOnUser();
  Log.Open(CF.Used.Text[kCFUsedDataPath] + "Log.VTX");
  SayWhyNamesAreMissing();
  platform::AtHalt([](int) { FinishConversionProgram(); });
  g_heapAtStart = ReadMemoryStatus();
  if (ConvertAll || ConvertTXOnly || ConvertVLOnly) ConvertByMode();
}

int main(int argc, char** argv) {
  SetUpConversionProgram(argc, argv);

  platform::EnsureApplication();
  QApplication::setApplicationDisplayName("N7 SOA Conversion");
  ProcessingComplete = 1;
  if (!ConvertAll && !ConvertTXOnly && !ConvertVLOnly) {
    auto* form = new Tfrmvtre16();
    delete form;
  }
  // Records that were not converted, inputs that were skipped, statements
  // without their trailer and insured names that could not be put in end
  // the run with a non-zero code after a word on what happened.
  if (const std::string problems = RunProblems(); !problems.empty()) {
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              problems + "; see the run log " + Log.FileName);
    platform::Halt(platform::kExitFatal);
  }
  platform::Halt(platform::kExitOk);
}
