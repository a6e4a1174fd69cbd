// The loop over the files of a run and the conversion of one binary SOA
// file into its text form.
#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "core/dates.h"
#include "core/filechooser.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/runwindow_iface.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "forms/runwindow.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre16/vtre16.h"
#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"

bool ConvertAll = false;
bool ConvertTXOnly = false;
bool ConvertVLOnly = false;
bool UseInForceExtract = false;
std::string ChosenFileName;
std::vector<std::string> ChosenFileList;
uint8_t ConversionKind = kConversionNone;
int32_t RecordsToConvert = 0;
int32_t RecordsConverted = 0;
int32_t FilesConverted = 0;

namespace {

// The file through which a candidate's first byte is read.
tUntypedFile g_checkFile;
// The converted files written in this run (full names), to notice a second
// input that maps to the same output.
std::set<std::string> g_outputsWritten;

// The run window's display is brought up to date (labels drawn, progress
// labels, pending window messages) at most every kDisplayMillis of run time,
// and at the latest every kDisplayRecords records; the counts it shows are
// those the display rules give at every record.
constexpr int64_t kDisplayMillis = 50;
constexpr int32_t kDisplayRecords = 65536;
constexpr int32_t kClockEvery = 64;

struct tDisplayPacer {
  int64_t lastMillis = 0;
  int32_t lastRecords = 0;
  int32_t shownCount = 0;     // the count the display rules put on the window last
  bool countPending = false;  // ... not yet drawn
  // Whether the window `minimizedOf` was minimised when last asked. A window
  // becomes minimised or shown again only through the window events, which
  // are handled when the display is brought up to date: it is asked again
  // after that, not at every record.
  const tRunWindow* minimizedOf = nullptr;
  bool minimized = false;
  void Start() {
    lastMillis = platform::NowMillis();
    lastRecords = 0;
    shownCount = 0;
    countPending = false;
    minimizedOf = nullptr;
  }
  bool Minimized(const tRunWindow& w) {
    if (minimizedOf != &w) {
      minimized = w.IsMinimized();
      minimizedOf = &w;
    }
    return minimized;
  }
  // Window events may have been handled: the window is asked again.
  void EventsHandled() { minimizedOf = nullptr; }
  bool Due(int32_t records, int32_t total) {
    if (records >= total || records - lastRecords >= kDisplayRecords) return Mark(records);
    if (records % kClockEvery != 0) return false;
    const int64_t now = platform::NowMillis();
    if (now - lastMillis < kDisplayMillis && now >= lastMillis) return false;
    return Mark(records);
  }
  bool Mark(int32_t records) {
    lastMillis = platform::NowMillis();
    lastRecords = records;
    return true;
  }
};
tDisplayPacer g_pacer;

// Records of the run's inputs that were not converted (each named in the
// run log), inputs that were skipped for their output name, and statements
// that end without their trailer.
int32_t g_recordsNotConverted = 0;
int32_t g_filesRefused = 0;
int32_t g_statementsWithoutTrailer = 0;

// Names in the run log every record the reader found wrong and every record
// after the trailer, which is never converted, and a statement that ends
// before its trailer (cut short, at a record boundary or within a record):
// its text form holds the records before the end and no trailer.
void ReportReadProblems(const std::string& inputPath, const tSOAContainer& in, const char* trailer) {
  for (const tSOAContainer::tReadProblem& p : in.ReadProblems) {
    Log.WriteMessage("Not converted: " + inputPath + " record " + std::to_string(p.RecordNumber) + ": " + p.What);
    ++g_recordsNotConverted;
  }
  if (!in.TrailerRead) {
    Log.WriteMessage("Incomplete: " + inputPath + " ends after " + std::to_string(RecordsConverted) +
                     " record(s) without its trailer (" + trailer + "); the statement is cut short");
    ++g_statementsWithoutTrailer;
  }
}

void ProcessMessages() {
  if (ProcessMessagesHook) ProcessMessagesHook();
}

std::string DataPath() { return CF.Used.Text[kCFUsedDataPath]; }

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name with its extension (from the last "." of its last part) replaced.
std::string WithExtension(const std::string& name, const std::string& extension) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + extension;
  return name.substr(0, dot) + extension;
}

// The full name under which an output of this bare name is created.
std::string OutputPath(const std::string& name) { return tSOAContainer::FullFileName(BareFileName(name)); }

// Why an output may not be written under its name: a link (followed, it
// would overwrite a file elsewhere), something that is no regular file, or
// the same file as an input of this run. Empty when it may.
platform::tIoResult OutputRefusal(const std::string& output) {
  platform::tOutputFile probe;
  platform::tIoResult r = probe.Begin(output);
  if (r.Error == EBUSY) r.Error = 0;  // busy: said when it is written
  return r;
}

// A converted file must never replace an input of the run, nor be written
// through a link; a second input of the run that gives the output name an
// earlier input wrote is refused, and the first output kept.
bool OutputAllowed(const std::string& inputPath, const std::string& outputName) {
  platform::NoteRunInput(platform::IdentityOf(inputPath));
  const std::string output = platform::FindExisting(OutputPath(outputName));
  const platform::tIoResult refusal = OutputRefusal(output);
  if (refusal.Error == EEXIST) {
    ++g_filesRefused;
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "",
                              "Cannot convert this file, its text form would replace it");
    Log.WriteMessage("Not converted (the output would replace the input): " + inputPath);
    return false;
  }
  if (!refusal.Ok()) {
    ++g_filesRefused;
    const std::string why = refusal.Detail.empty() ? refusal.Text() : refusal.Detail;
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "",
                              "Cannot convert this file, its text form " + output + " is refused: " + why);
    Log.WriteMessage("Not converted (the output " + output + " is refused: " + why + "): " + inputPath);
    return false;
  }
  if (!g_outputsWritten.insert(OutputPath(outputName)).second) {
    // An earlier input of this run wrote that file: it is kept.
    const std::string text = "Not converted (" + OutputPath(outputName) +
                             " was written from an earlier file of this run): " + inputPath;
    Log.WriteMessage(text);
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "", text);
    ++g_filesRefused;
    return false;
  }
  return true;
}

bool UsesOwnFileNames() { return TrimBlanksAndControls(CF.Calc.SOAFileTemplate) == "BoF"; }

// Opens the input where it lies: a file picked outside the data directory
// is read from its own folder, not replaced by a namesake in the data
// directory. Outputs are created in the data directory.
template <typename Open>
void OpenInputWhereItLies(const std::string& path, Open open) {
  const std::string saved = SOAOptions.DataPath;
  SOAOptions.DataPath = DirectoryOf(path);
  open();
  SOAOptions.DataPath = saved;
}

}  // namespace

// ---- The loop over the files ------------------------------------------------------

void ShowRunWindow() {
  if (!VTXForm) CreateVTXForm();
  if (VTXForm) VTXForm->SetLabelText(tRunLabel::ReportDate, TodayText());
}

void CloseCheckFiles() {
  if (g_checkFile.IsOpen()) g_checkFile.Close();
}

void ConvertByMode() {
  if (ConvertAll) {
    ConvertMatchingFiles("n7*.vtx");
    ConvertMatchingFiles("n7*.uvq");
  } else if (ConvertTXOnly) {
    ConvertMatchingFiles("n7TX*.vtx");
    ConvertMatchingFiles("n7TX*.uvq");
  } else if (ConvertVLOnly) {
    ConvertMatchingFiles("n7VL*.vtx");
    ConvertMatchingFiles("n7VL*.uvq");
  } else {
    ConvertFile(ChosenFileName);
    if (RecordsToConvert < 1) {
      ProcessingComplete = 1;
    } else {
      CopyRecords();
    }
  }
}

void ConvertMatchingFiles(const std::string& mask) {
  ShowRunWindow();
  const std::string folder = platform::FindExisting(platform::ToPosixPath(DataPath()));
  for (const std::string& entry : platform::ListDirectory(folder, mask)) {
    const std::string path = platform::JoinPath(folder, entry);
    // A directory whose name matches is no file to convert.
    if (platform::DirectoryExists(path)) continue;
    ConvertFile(path);
    if (ConversionKind == kConversionBinaryTX || ConversionKind == kConversionBinaryVL) CopyRecords();
    CloseCheckFiles();
  }
}

// ---- One file ------------------------------------------------------------------------

void ShowWrongFileType() {
  platform::ui().MessageBox(platform::MsgType::Plain, platform::btnOK, "",
                            "Cannot convert this file, incorrect file type");
}

void ConvertFile(const std::string& fileName) {
  RecordsToConvert = 0;
  // Nothing of an earlier file is copied again for this one.
  ConversionKind = kConversionNone;
  std::string name = fileName;
  if (name.empty()) {
    name = FindOrChooseFile(DataPath() + "N7*.*", " Pick File ", "N7*.vtx", true);
    if (name.empty() || !platform::FileExists(platform::FindExisting(platform::ToPosixPath(name)))) return;
  }
  const std::string path = platform::FindExisting(platform::ToPosixPath(name));
  if (platform::DirectoryExists(path)) return;

  int32_t attributes = 0;
  const tOpenOutcome outcome = OpenUntypedFile(g_checkFile, attributes, path, false);
  if (outcome == tOpenOutcome::Missing) {
    ReportError(false, 8002, 0, path);
    return;
  }
  if (outcome != tOpenOutcome::Opened) return;
  const int handle = g_checkFile.File.Handle();
  unsigned char first = 0;
  const size_t got = g_checkFile.Read(&first, 1);
  g_checkFile.Close();

  auto skip = [&] {
    Log.WriteMessage("Cannot convert this file, incorrect file type: " + path);
    ShowWrongFileType();
  };
  if (got == 0) {
    // A file of zero bytes has no first byte: no SOA file.
    skip();
    return;
  }
  const bool binary = (first >= 1 && first <= 9) || (first >= 129 && first <= 138);
  if (binary && UpperExtension(path) != ".VTX") {
    // The statement files read a name of any other extension as text: a
    // binary file under such a name would come out as nonsense.
    Log.WriteMessage("Not converted (a binary statement file is read under the extension .vtx only): " + path);
    ShowWrongFileType();
    return;
  }
  if (first >= 1 && first <= 9) {
    OpenTransactionConversion(path);
  } else if (first == 'T' || first == 'V') {
    ConversionKind = first == 'T' ? kConversionTextTX : kConversionTextVL;
    TraceFile(handle, path);
    skip();
    return;
  } else if (first >= 129 && first <= 138) {
    OpenValuationConversion(path);
  } else {
    skip();
    return;
  }
  if (ConversionKind == kConversionBinaryTX) {
    RecordsToConvert = static_cast<int32_t>(SOATX.File->RecordCount());
  } else if (ConversionKind == kConversionBinaryVL) {
    RecordsToConvert = static_cast<int32_t>(SOAVL.File->RecordCount());
  } else {
    return;
  }
  ++FilesConverted;
  ShowConversionHeading();
}

void OpenTransactionConversion(const std::string& fileName) {
  ConversionKind = kConversionBinaryTX;
  // The insured's parts are copied and written; the full name made of them is not.
  SOATX.T2->MakesFullName = false;
  OpenInputWhereItLies(fileName, [&] { SOATX.OpenTXFiles(false, true, 0, fileName); });
  SOATXOut = std::make_unique<tN7SOATXClass>();
  std::string outputName = WithExtension(fileName, ".soa");
  if (UsesOwnFileNames()) ConvertedFileName("TX", outputName);
  if (SOAOptions.ConversionTakesFileVersion) {
    const uint16_t version = SOATX.T1->Data.FormatVersion;
    if (version <= 0xFF) {
      SOAOptions.TransactionFileVersion = static_cast<uint8_t>(version);
      CF.Calc.TransactionFileVersion = static_cast<uint8_t>(version);
    } else {
      Log.WriteMessage("Version " + std::to_string(version) + " of " + fileName +
                       " does not fit the configuration's format version");
    }
  }
  if (!OutputAllowed(fileName, outputName)) {
    ConversionKind = kConversionNone;
    SOATX.CloseFile();
    return;
  }
  SOATXOut->OpenTXFiles(true, false, 0, outputName);
}

void OpenValuationConversion(const std::string& fileName) {
  ConversionKind = kConversionBinaryVL;
  OpenInputWhereItLies(fileName, [&] { SOAVL.OpenVLFiles(false, true, 0, fileName); });
  SOAVLOut = std::make_unique<tN7SOAVLClass>();
  std::string outputName = WithExtension(fileName, ".soa");
  if (UsesOwnFileNames()) ConvertedFileName("VL", outputName);
  if (SOAOptions.ConversionTakesFileVersion) {
    const uint16_t version = SOAVL.V1->Data.FormatVersion;
    const uint8_t stored = version <= 1 ? 0 : static_cast<uint8_t>(std::min<uint16_t>(version - 1, 0xFF));
    SOAOptions.ValuationFileVersion = stored;
    CF.Calc.ValuationFileVersion = stored;
  }
  if (!OutputAllowed(fileName, outputName)) {
    ConversionKind = kConversionNone;
    SOAVL.CloseFile();
    return;
  }
  SOAVLOut->OpenVLFiles(true, false, 0, outputName);
}

void CopyRecords() {
  if (ConversionKind == kConversionBinaryTX) {
    CopyTransactionRecords();
  } else if (ConversionKind == kConversionBinaryVL) {
    CopyValuationRecords();
  }
}

void CopyTransactionRecords() {
  tN7SOATXClass& in = SOATX;
  tN7SOATXClass& out = *SOATXOut;
  const bool clearDates = CF.Calc.ConversionClearsDates();
  in.ResetFile();
  RecordsConverted = 0;
  g_pacer.Start();
  while (!in.File->EndOfFile) {
    const int64_t before = in.File->Position;
    // Nothing after the trailer is converted (the reader notes it).
    const bool afterTrailer = in.TrailerRead;
    const tSOARecordKind kind = in.ReadNextRecord();
    switch (afterTrailer ? tSOARecordKind::Other : kind) {
      case tSOARecordKind::Header:
        out.T1->Data = in.T1->Data;
        if (clearDates) out.T1->Data.RunDate = 0;
        out.WriteT1();
        break;
      case tSOARecordKind::Insured:
        // The insured is written from the values just read (the name put
        // into them), not from a copy of them.
        FillInsuredNameT2(in.T2->Data);
        out.T2->PackSource = &in.T2->Data;
        out.WriteT2();
        out.T2->PackSource = nullptr;
        break;
      case tSOARecordKind::Detail:
        if (clearDates) {
          out.T3->Data = in.T3->Data;
          out.T3->Data.TransactionProcessDate = 0;
        } else {
          out.T3->PackSource = &in.T3->Data;
        }
        out.WriteT3();
        out.T3->PackSource = nullptr;
        break;
      case tSOARecordKind::Trailer:
        out.T9->Data = in.T9->Data;
        if (clearDates) out.T9->Data.RunDate = 0;
        out.WriteT9();
        break;
      default:
        break;
    }
    RecordsConverted = static_cast<int32_t>(in.File->Position);
    ShowConversionProgress();
    if (in.File->Position == before) break;  // nothing more could be read
  }
  ReportReadProblems(in.File->Name, in, "T9");
  ShowDetailMessage(5, 99, "Finished", RecordsConverted);
  ProcessingComplete = 1;
  // The text file is complete: close it (a failed close is reported), and
  // the input with it.
  out.CloseFile();
  in.CloseFile();
}

void CopyValuationRecords() {
  tN7SOAVLClass& in = SOAVL;
  tN7SOAVLClass& out = *SOAVLOut;
  const bool clearDates = CF.Calc.ConversionClearsDates();
  in.ResetFile();
  RecordsConverted = 0;
  g_pacer.Start();
  while (!in.File->EndOfFile) {
    const int64_t before = in.File->Position;
    const bool afterTrailer = in.TrailerRead;
    const tSOARecordKind kind = in.ReadNextRecord();
    switch (afterTrailer ? tSOARecordKind::Other : kind) {
      case tSOARecordKind::Header:
        // The output keeps its own format version. (The header's VL02
        // version is only set by the valuation program itself.)
        in.V1->Data.FormatVersion = out.V1->Data.FormatVersion;
        out.V1->Data = in.V1->Data;
        if (clearDates) out.V1->Data.RunDate = 0;
        out.WriteV1();
        break;
      case tSOARecordKind::Insured:
        out.V2->Data = in.V2->Data;
        FillInsuredNameV2();
        out.WriteV2Record();
        break;
      case tSOARecordKind::Detail:
        out.V3->Data = in.V3->Data;
        out.WriteV3();
        break;
      case tSOARecordKind::Trailer:
        out.V9->Data = in.V9->Data;
        if (clearDates) out.V9->Data.RunDate = 0;
        out.DiskTrailer();
        break;
      default:
        break;
    }
    RecordsConverted = static_cast<int32_t>(in.File->Position);
    ShowConversionProgress();
    if (in.File->Position == before) break;
  }
  ReportReadProblems(in.File->Name, in, "V9");
  ShowDetailMessage(5, 99, "Finished", RecordsConverted);
  ProcessingComplete = 1;
  out.CloseFile();
  in.CloseFile();
}

std::string ConversionProblemSummary() {
  if (g_recordsNotConverted == 0 && g_filesRefused == 0 && g_statementsWithoutTrailer == 0) return "";
  std::string text = std::to_string(g_recordsNotConverted) + " record(s) not converted, " +
                     std::to_string(g_filesRefused) + " file(s) skipped for their output name";
  if (g_statementsWithoutTrailer > 0)
    text += ", " + std::to_string(g_statementsWithoutTrailer) + " statement(s) without their trailer";
  return text;
}

// ---- Run window ----------------------------------------------------------------------

void ShowConversionHeading() {
  tRunWindow* w = RunWindow();
  if (w) {
    w->SetLabelText(tRunLabel::TotalsHeading1, "Processing");
    w->SetLabelText(tRunLabel::TotalsData1, FormatPictureText("ZZZ,ZZ9", RecordsToConvert));
    w->PlaceAtPanelRight(tRunLabel::TotalsData1, 5);
    w->SetLabelVisible(tRunLabel::TotalsData1, true);
    w->SetLabelText(tRunLabel::TotalsSpecial1a, "");
    w->SetLabelVisible(tRunLabel::TotalsSpecial1a, true);
    w->SetLabelText(tRunLabel::TotalsSpecial1b, "of");
    w->PlaceLeftOf(tRunLabel::TotalsSpecial1b, tRunLabel::TotalsData1, 5);
    w->SetLabelVisible(tRunLabel::TotalsSpecial1b, true);
    for (int n = 1; n <= kMessageLines; ++n) w->SetLabelLeft(MessageLine(n), 25);
  }
  ProcessMessages();
}

void ShowConversionProgress() {
  tRunWindow* w = RunWindow();
  const bool due = g_pacer.Due(RecordsConverted, RecordsToConvert);
  if (w && g_pacer.Minimized(*w)) {
    if (due) ShowRunProgress(RecordsConverted, RecordsToConvert, 1000);
  } else if (w) {
    const bool turbo = (ProgramInfo.RunFlags & kRunTurboMode) != 0;
    if (!turbo || RecordsConverted % 100 == 0) {
      g_pacer.shownCount = RecordsConverted;
      g_pacer.countPending = true;
      if (turbo && RecordsConverted % 1000 == 0) {
        w->UpdateData("", "");
        g_pacer.EventsHandled();
      }
    }
    if (due && g_pacer.countPending) {
      g_pacer.countPending = false;
      w->SetLabelText(tRunLabel::TotalsSpecial1a, std::to_string(g_pacer.shownCount));
      w->PlaceLeftOf(tRunLabel::TotalsSpecial1a, tRunLabel::TotalsSpecial1b, 5);
      w->Repaint();
      ShowRunProgress(RecordsConverted, RecordsToConvert, 1000);
    }
  }
  if (due) {
    ProcessMessages();
    g_pacer.EventsHandled();
  }
}

void ShowDetailMessage(int line, int32_t value, const std::string& text, int32_t secondValue) {
  if (UserCode != "MO$") return;
  tRunWindow* w = RunWindow();
  if (!w || w->IsMinimized() || line < 1 || line > kMessageLines) return;
  w->SetLabelText(MessageLine(line),
                  std::to_string(value) + " " + text + " " + std::to_string(secondValue));
  w->Repaint();
}
