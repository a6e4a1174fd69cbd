#include "programs/vtre05/sequencer.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/polist.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/ui.h"
#include "programs/vtre05/launcher.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05/startmenu.h"
#include "records/policyexhibit.h"
#include "records/txreader.h"

void (*RunWindowHook)(tRunWindowAction action) = nullptr;

namespace {

uint8_t policyKeyLength = 0;

void WindowAction(tRunWindowAction action) {
  if (RunWindowHook) RunWindowHook(action);
}

std::string DigitsOf(int32_t date) { return std::to_string(date); }

// Byte size of a file (names matched without regard to case); 0 when it
// does not exist.
int64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const std::string found = platform::FindExisting(path);
  if (!platform::FileExists(found)) return 0;
  const auto size = std::filesystem::file_size(found, ec);
  return ec ? 0 : static_cast<int64_t>(size);
}

std::string CompanyDirectory() { return CurrDir + CompanyCode + "/"; }

std::string Letter(bool yes) { return yes ? "Y" : "N"; }

std::string SortProgramPath() { return SysDir + SortProgramName + ".EXE"; }

bool HasDirectory(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

// Puts the working directory back to the start directory when it goes out
// of scope (every way out of the transaction half).
class tReturnToStartDirectory {
 public:
  explicit tReturnToStartDirectory(bool active) : active_(active) {}
  ~tReturnToStartDirectory() {
    if (!active_ || ProgramInfo.StartDirectory.empty()) return;
    std::error_code ec;
    std::filesystem::current_path(platform::ToPosixPath(ProgramInfo.StartDirectory), ec);
  }
  tReturnToStartDirectory(const tReturnToStartDirectory&) = delete;
  tReturnToStartDirectory& operator=(const tReturnToStartDirectory&) = delete;

 private:
  bool active_;
};

}  // namespace

std::string CFDataDirectory() { return CF.Used.Text[kCFUsedDataPath]; }

bool RunWasAborted() { return Log.SearchLog(CFDataDirectory(), "ABORT,INCOMPLETE"); }

void ReportCompletion(const std::string& what) {
  if (MenuRun.RunSucceeded && MenuRun.StepStarted)
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "", what + " completed");
  else
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", what + " failed to complete");
  if (WaitPanel) RemoveWaitPanel();
}

std::string PreferredProgram(const std::string& program) {
  const std::string upper = UpperAscii(program);
  const size_t exe = upper.find(".EXE");
  const size_t slash = program.find_last_of("/\\", exe == std::string::npos ? std::string::npos : exe);
  const size_t at = (exe == std::string::npos || slash == std::string::npos) ? 0 : slash + 1;
  std::string preferred = program;
  preferred.replace(at, std::min<size_t>(2, preferred.size() - std::min(at, preferred.size())), "vt");
  if (exe != std::string::npos) preferred.insert(exe, "P");
  // A name without a folder is looked for in the master directory first,
  // then beside this program and on the PATH.
  if (!HasDirectory(preferred)) {
    if (!TrimBlanks(MasterDirectory).empty()) {
      const std::string inMaster = platform::FindProgram(platform::JoinPath(MasterDirectory, preferred));
      if (!inMaster.empty()) return inMaster;
    }
    return platform::FindProgram(preferred);
  }
  return platform::FindProgram(preferred);
}

bool RunSequenceStep(const std::string& program, const std::string& arguments) {
  size_t slash = program.find_last_of("/\\");
  const std::string name = TrimBlanks(slash == std::string::npos ? program : program.substr(slash + 1));
  const std::string code = name.size() > 2 ? name.substr(2, 4) : std::string();
  RunBatchFile("Pre_" + code);

  std::string path = PreferredProgram(program);
  if (path.empty()) {
    const std::string found = platform::FindProgram(program);
    path = found.empty() ? program : found;
  }
  FileFormat(path);
  const std::string text = MenuRun.RunPrefix + arguments;
  const std::vector<std::string> argv = platform::SplitArguments(text);
  const bool started = ExecuteAndWait_NT(path, text, 1, &argv) != -1;
  if (MenuRun.RunSucceeded) MenuRun.RunSucceeded = !RunWasAborted();
  WindowAction(tRunWindowAction::Repaint);
  if (MenuRun.RunSucceeded) {
    RunBatchFile("Post" + code);
    const std::string upper = UpperAscii(name);
    const bool trx = upper.find("VTRE") != std::string::npos || upper.find("EKRE") != std::string::npos;
    const bool val = upper.find("VTVL") != std::string::npos || upper.find("EKVL") != std::string::npos;
    if ((MenuRun.RunOptions.TrxXtra && trx) || (MenuRun.RunOptions.ValXtra && val)) RunBatchFile("Xtra" + code);
  }
  return started;
}

void AskReplaceHistory() {
  const platform::Button b = platform::ui().MessageBox(platform::MsgType::Confirmation,
                                                       platform::btnYes | platform::btnNo, "", "Replace History?");
  PolicyExhibit.ReplaceFlag = b == platform::btnYes ? 1 : 0;
}

int32_t MasterKeyRunDate() {
  N7TX.Create();
  if (N7TX.OpenKeyFile("M$TX.Key", false)) return 0;
  N7TX.ReadNextKey();
  std::string definition = N7TX.FileDef->Raw;
  if (definition.size() >= 16 && definition[14] == ' ' && definition[15] == ' ') {
    // A key file of the older layout: 39-byte records.
    N7TX.KeyFile->Reset(39);
    N7TX.KeyFile->EndOfFile = false;
    N7TX.ReadNextKey();
    definition = N7TX.FileDef->Raw;
  }
  int32_t date = 0;
  if (definition.size() >= 10) {
    const std::string digits = TrimBlanks(definition.substr(2, 8));
    bool number = !digits.empty();
    for (char c : digits) number = number && c >= '0' && c <= '9';
    if (number) date = std::stoi(digits);
  }
  N7TX.CloseFiles();
  return date;
}

bool CheckRE01() {
  const int32_t d = MasterKeyRunDate();
  if (MasterKeyRunDate() != MenuRun.RunDate)
    Log.WriteMessage("CheckRE01: N7FileDate <> Input ReportDate <" + DateToText(d, 2) + "><" +
                     DateToText(MenuRun.RunDate, 2));
  ProcessingDate = MenuRun.RunDate;
  N7TX.OpenTXFiles(false, true, MenuRun.RunDate);
  const std::string fileName = N7TX.DataFile ? N7TX.DataFile->Name : std::string();
  Log.WriteMessage("Seeking location " + FormatPictureText("BBBBBBBB", d) + " on file " + fileName +
                   " on file dated " + DateToText(ProcessingDate, 4));
  // The last record as the file stands now; a database left closed (one
  // holding only an X9) has none.
  const tTXRecordKind kind = N7TX.ReadLastRecord();
  const uint8_t first = kind == tTXRecordKind::None ? 0 : static_cast<uint8_t>(N7TX.Raw[0]);
  Log.WriteMessage("After  TX.Readrecord.  Record type is " + FormatPictureText("BBB", first));
  N7TX.CloseFiles();
  if (kind == tTXRecordKind::X9 && first == 0x49) {
    Log.WriteMessage("CheckRE01: Final Record is type 9 (as expected).");
    return true;
  }
  Log.WriteMessage("CheckRE01: Final record is not type 9.  RE01 did not complete.");
  return false;
}

void SortTransactionFile() {
  if (SortProgramName.empty()) SortProgramName = "vtxx04p";
  RunSequenceStep(SortProgramPath(), " -TX");
}

void ProcessTransactions() {
  const bool move = !TrimBlanks(MasterDirectory).empty();
  tReturnToStartDirectory back(move);
  if (move) {
    std::error_code ec;
    std::filesystem::current_path(platform::ToPosixPath(MasterDirectory), ec);
  }
  Log.Open(CFDataDirectory() + "Log.VTX");
  auto& o = MenuRun.RunOptions;
  MenuRun.RunSucceeded = true;
  MenuRun.RunDateText = DigitsOf(MenuRun.RunDate);
  PolicyExhibit.ReplaceFlag = 1;
  if (o.TrxMode == 1) {
    RunSequenceStep("EKRE03.EXE", "B");
    const bool again = MenuRun.RunDate == MenuRun.PriorDate;
    if (again) AskReplaceHistory();
    // The month run again replaces the one run before only when the answer
    // was Yes; without "-REPLACE" the transaction run refuses a finished month.
    const bool replace = again && PolicyExhibit.ReplaceFlag != 0;
    const bool started = RunSequenceStep("EKRE01.EXE", MenuRun.RunDateText + (replace ? " -REPLACE" : ""));
    if (!started) MenuRun.StepStarted = false;
    if (!started || !MenuRun.RunSucceeded) {
      ReportCompletion("Transactions ");
      return;
    }
  }
  MenuRun.RunSucceeded = MenuRun.RunSucceeded && !RunWasAborted();
  if (!MenuRun.RunSucceeded) return;
  bool sortComplete = false;
  if (o.TrxMode == 1) {
    SortTransactionFile();
    sortComplete = !RunWasAborted();
    MenuRun.RunSucceeded = MenuRun.RunSucceeded && sortComplete;
    Log.WriteMessage("Sorted the REFile");
  }
  if (MenuRun.RunSucceeded) MenuRun.RunSucceeded = CheckRE01();
  Log.WriteMessage(MenuRun.RunSucceeded ? "Successful Processing of RE01."
                                        : "RunTimeError after RE01.  This is a problem!");
  const std::string letters = Letter(o.TrxPrinter == 1) + Letter(o.TrxDetail == 1) + Letter(o.TrxSOAFile == 1) +
                              Letter(PolicyExhibit.ReplaceFlag != 0) + "S";
  Log.WriteMessage(sortComplete ? "After check of Processing completion after Sort"
                                : "ProcessingIsIncomplete after sort! This is a problem.");
  if (MenuRun.RunSucceeded) {
    RunSequenceStep("EKRE02.EXE", letters);
    MenuRun.RunSucceeded = MenuRun.RunSucceeded && !RunWasAborted();
    if (!MenuRun.RunSucceeded || !MenuRun.StepStarted) ReportCompletion("Transactions ");
  }
}

uint8_t PolicyKeyLength() {
  if (policyKeyLength != 0) return policyKeyLength;
  // The policy index, read-only, with its tree cache; a file of an older
  // version is reported by the open (message 32) and the run goes on with it.
  if (!PO.OpenExternalFile("PO", "", "PO/Policy", "014l", POLayoutLength, false, false))
    ReportError(true, 30, kNoteFatal, "PO/Policy~" + DataFilePath("PO", "") + ".Idx");
  policyKeyLength = PO.Header.KeySize == 10 ? 16 : 30;
  PO.CloseExternalFile();
  return policyKeyLength;
}

void ForgetPolicyKeyLength() { policyKeyLength = 0; }

bool SortedIndexMatches(const std::string& dir, const std::string& name) {
  int64_t records = 0;
  if (platform::FileExists(platform::FindExisting(dir + name))) records = SizeOf(dir + name) / PolicyKeyLength();
  int64_t nodes = 0;
  if (platform::FileExists(platform::FindExisting(dir + "PO.IDX"))) {
    const int64_t size = SizeOf(dir + "PO.IDX");
    nodes = PolicyKeyLength() == 16 ? (size - 32) / 22 : (size - 50) / 37;
    if (nodes < 0) nodes = 0;
  }
  return nodes != 0 && nodes == records;
}

void CheckSortSizes(const std::string& input, const std::string& output, const std::string& dir) {
  const int64_t n = SizeOf(dir + input), m = SizeOf(dir + output);
  if ((n > 0 || m > 0) && (n - m > 1 || m - n > 1)) {
    Log.Open(CFDataDirectory() + "Log.VTX");
    Log.Finish("Sort of " + input + " size:" + std::to_string(n) + " to " + output + " size:" + std::to_string(m) +
               " did not complete properly.");
  }
}

void SortPolicyIndex() {
  const std::string dir = CompanyDirectory();
  if (SortedIndexMatches(dir, "T$POSrt.IDX")) return;
  RunSequenceStep(SysDir + "EKXX02.EXE", " PO.IDX");
  const int k = PolicyKeyLength();
  RunSequenceStep(SortProgramPath(), " -i:T$POOut.IDX  -o:T$POSrt.IDX  -r:" + std::to_string(k) + "  -x:T$  -c:1:" +
                                         std::to_string(k - 4) + ":a ");
  CheckSortSizes("T$POOut.IDX", "T$POSrt.IDX", dir);
  if (MenuRun.RunSucceeded) MenuRun.RunSucceeded = SortedIndexMatches(dir, "T$POSrt.IDX");
  std::error_code ec;
  std::filesystem::remove(platform::FindExisting(dir + "T$POOut.IDX"), ec);
}

void ProcessValuation() {
  auto& o = MenuRun.RunOptions;
  if (o.ValMode == 2 && MenuRun.RunSucceeded) SortPolicyIndex();
  if (o.ValMode == 2 && MenuRun.RunSucceeded) {
    if (!RunSequenceStep("EKVL01.EXE", MenuRun.RunDateText)) {
      MenuRun.StepStarted = false;
      ReportCompletion("Valuation ");
      return;
    }
    MenuRun.RunSucceeded = MenuRun.RunSucceeded && !RunWasAborted();
    if (MenuRun.RunSucceeded) RunSequenceStep("EKVL03.EXE", MenuRun.RunDateText + " YIY");
  }
  if (MenuRun.RunSucceeded) {
    const std::string soa = o.ValSOAFile == 1 ? "S" : o.ValSOAFile == 3 ? "T" : "N";
    RunSequenceStep("EKVL02.EXE",
                    MenuRun.RunDateText + " " + Letter(o.ValPrinter == 1) + Letter(o.ValDetail != 0) + "RS" + soa);
  }
  if (!MenuRun.RunSucceeded || !MenuRun.StepStarted) ReportCompletion("Valuation ");
}

void RunCurrentCompany() {
  MenuRun.StepStarted = true;
  MenuRun.RunSucceeded = true;
  SetRunPrefix(CompanyCode);
  WindowAction(tRunWindowAction::Minimize);
  const auto& o = MenuRun.RunOptions;
  if (o.TrxMode == 2)
    MenuRun.RunDateText = DigitsOf(MenuRun.RunDate);
  else
    ProcessTransactions();
  if (o.ValMode != 1 && MenuRun.StepStarted) ProcessValuation();
  std::string what;
  if (o.TrxMode != 2) what += "Transactions ";
  if (o.ValMode != 1) what += "Valuation ";
  if (MenuRun.RunSucceeded && MenuRun.StepStarted) ReportCompletion(what);
  WindowAction(tRunWindowAction::Restore);
}

void SortCapacityFile() {
  if (TrimBlanks(CF.Calc.CapacityFileName).empty()) CF.Calc.CapacityFileName = CF.Calc.TXDatabaseTemplate.substr(0, 40);
  const std::string name = TrimBlanks(CF.Calc.CapacityFileName);
  MenuRun.StepStarted = RunSequenceStep(SortProgramPath(), " -i:" + name + " -f:PolSPJ");
}

void ProcessRetention(bool sameAsProposed) {
  WindowAction(tRunWindowAction::Minimize);
  MenuRun.StepStarted = true;
  MenuRun.RunSucceeded = true;
  SetRunPrefix(CompanyCode);
  const auto& o = MenuRun.RunOptions;
  if (o.RMSortFile) SortCapacityFile();
  if (o.RMCreateDatabase && MenuRun.StepStarted) {
    const std::string date = sameAsProposed ? "1" : FormatPictureText("BBBBBBBB", MenuRun.RunDate);
    if (!RunSequenceStep("EKRM01.EXE", date)) MenuRun.StepStarted = false;
  }
  if (o.RMReports && MenuRun.StepStarted)
    RunSequenceStep("EKRM02.EXE", FormatPictureText("BBBBBBBB", MenuRun.RunDate));
  ReportCompletion("Retention Management ");
  WindowAction(tRunWindowAction::Restore);
}
