// vtre16: start-up, parameters, the program body and its end.
#include <QApplication>

#include "core/globals.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "files/startupcf.h"
#include "forms/formhooks.h"
#include "forms/runwindow.h"
#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtre16/forms.h"
#include "programs/vtre16/vtre16.h"
#include "records/extract.h"
#include "records/soafile.h"
#include "records/soaframework.h"
#include "records/soavl.h"

namespace {

// The switches of the chosen configuration that the extract decoding reads.
void LoadExtractOptionsFromCF() {
  XtrOptions.RetainedFromFace = CF.Calc.F54[11];
  XtrOptions.SplitCombinedLastName = CF.Calc.F60[4];
  XtrOptions.SplitSeparateSuffix = CF.Calc.F79[14];
}

std::string UpperFirst(const std::string& text) {
  if (text.empty()) return text;
  char c = text[0];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(1, c);
}

tMemoryStatus g_heapAtStart;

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
    if (UseInForceExtract) UseInForceExtract = LoadInForceExtract("XTR");
  }
}

void FinishConversionProgram() {
  CloseCheckFiles();
  if (!Log.Finished()) Log.Finish("");
  if (TVTXForm* window = VTXForm) {
    window->Close();
    if (VTXForm == window) window->hide();
  }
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
  platform::Halt(FilesRefused > 0 ? platform::kExitFatal : platform::kExitOk);
}
