/*
 * Drives the monthly transaction, valuation and retention runs as chains of outside programs. Each
 * run passes its steps to RunSequenceStep, which starts the program, reads the outcome from the
 * exit code and the run log, and calls StopRun on a failure. The steps share MenuRun: RunSucceeded
 * and StepStarted decide whether the next one may start, while StopReason and RunNotes collect the
 * text for ReportCompletion. StartRun has to come first, because it resets those flags and texts.
 * A half that stops shows its own box, so RunCurrentCompany reports only when both flags are still
 * set.
 */
#include "programs/vtre05/sequencer.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/pathutil.h"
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

// Record length of the policy index extract as last found; 0 means it has not been asked yet, or
// was forgotten for a new company.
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

// The steps of the three runs.
const tRunStep kTrxStep1{"transaction run", 1, "", false};
// From here on Waited keeps its default of true, so a failure in one of these steps stops its run.
// An empty What leaves the bracketed part out of the step's name.
const tRunStep kTrxStep2{"transaction run", 2, "the transactions"};
const tRunStep kTrxStep3{"transaction run", 3, "the sort"};
const tRunStep kTrxStep4{"transaction run", 4, "the check of the transaction database"};
const tRunStep kTrxStep5{"transaction run", 5, ""};
const tRunStep kValStep1{"valuation run", 1, "the policy index extract"};
const tRunStep kValStep2{"valuation run", 2, "the sort of the policy index"};
const tRunStep kValStep3{"valuation run", 3, "the valuation"};
const tRunStep kValStep4{"valuation run", 4, ""};
const tRunStep kValStep5{"valuation run", 5, ""};
const tRunStep kRetStep1{"retention run", 1, "the sort of the capacity file"};
const tRunStep kRetStep2{"retention run", 2, ""};
const tRunStep kRetStep3{"retention run", 3, ""};

std::string StepName(const tRunStep& step) {
  std::string name = "Step " + std::to_string(step.Number) + " of the " + step.Run;
  if (*step.What) name += std::string(" (") + step.What + ")";
  return name;
}

// A folder as the user finds it: absolute, ending in "/".
std::string ShownFolder(const std::string& folder) {
  // A relative folder is completed from the working directory at the time of the call, which
  // ProcessTransactions may have moved to the master directory.
  std::string f = platform::ToPosixPath(folder);
  if (f.empty() || f[0] != '/') f = platform::CurrentDirectory() + f;
  f = NormalizePath(f);
  if (f.back() != '/') f += '/';
  return f;
}

// "a", "a and b", "a, b and c".
std::string Listed(const std::vector<std::string>& items) {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += i + 1 == items.size() ? " and " : ", ";
    out += items[i];
  }
  return out;
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The run log the abort test read, as the user is told.
std::string RunLogShown() { return Log.Opened ? Log.FileName : "the run log of " + CFDataDirectory(); }

// Puts the working directory back to the start directory when it goes out
// of scope (every way out of the transaction half).
class tReturnToStartDirectory {
 public:
  explicit tReturnToStartDirectory(bool active) : active_(active) {}
  ~tReturnToStartDirectory() {
    if (!active_ || ProgramInfo.StartDirectory.empty()) return;
    // The error code overload keeps a folder that cannot be entered from throwing out of the
    // destructor.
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
  // A step that failed without stopping the run leaves both flags set, so RunNotes has to be empty
  // as well before the run counts as completed.
  if (MenuRun.RunSucceeded && MenuRun.StepStarted && MenuRun.RunNotes.empty()) {
    platform::ui().MessageBox(platform::MsgType::Information, platform::btnOK, "", what + " completed");
  } else {
    std::string text = what + " failed to complete";
    // The reason for the stop comes first, then the noted failures; an empty text adds no line.
    for (const std::string* why : {&MenuRun.StopReason, &MenuRun.RunNotes})
      if (!why->empty()) text += "\n" + *why;
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", text);
  }
  if (WaitPanel) RemoveWaitPanel();
}

void StopRun(const tRunStep& step, const std::string& why) {
  const std::string text = StepName(step) + " " + why;
  Log.WriteMessage(text);
  TraceObject.TraceLine(text);
  // Returning here leaves RunSucceeded and StopReason alone, so the run goes on; the note alone
  // makes ReportCompletion show a failure. Several notes are kept one to a line.
  if (!step.Waited) {
    MenuRun.RunNotes += (MenuRun.RunNotes.empty() ? "" : "\n") + text;
    return;
  }
  // Later failures are still logged, but the box names the first one, since what follows may only
  // be its consequence.
  if (MenuRun.StopReason.empty()) MenuRun.StopReason = text;
  MenuRun.RunSucceeded = false;
}

std::string SearchedFolders(const std::string& program) {
  // A program given with a folder is looked for only there. For a bare name the list below follows
  // the lookup order of PreferredProgram, so the two have to be changed together.
  if (HasDirectory(program)) return ShownFolder(program.substr(0, program.find_last_of("/\\") + 1));
  std::vector<std::string> folders;
  if (!TrimBlanks(MasterDirectory).empty()) folders.push_back(ShownFolder(MasterDirectory) + " (the master folder)");
  folders.push_back(platform::ProgramDirectory() + " (beside the main menu)");
  folders.push_back("the folders of PATH");
  return Listed(folders);
}

std::string PreferredProgram(const std::string& program) {
  const std::string upper = UpperAscii(program);
  const size_t exe = upper.find(".EXE");
  // The search for the slash runs backwards from ".EXE", so that the two letters replaced are the
  // first two of the file name and not of its folder.
  const size_t slash = program.find_last_of("/\\", exe == std::string::npos ? std::string::npos : exe);
  const size_t at = (exe == std::string::npos || slash == std::string::npos) ? 0 : slash + 1;
  std::string preferred = program;
  // "EKRE01.EXE" becomes "vtRE01.EXE" here and "vtRE01P.EXE" after the insert. Two letters replace
  // two, so the position found for ".EXE" still holds; the min covers a name shorter than two
  // characters.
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

// The result says only whether the program started. One that started and then aborted also returns
// true, so callers have to look at RunSucceeded as well before going on.
bool RunSequenceStep(const tRunStep& step, const std::string& program, const std::string& arguments) {
  const std::string name = TrimBlanks(FileNamePart(program));
  // The four characters after the first two name the batch files: "EKRE01.EXE" gives "RE01", so
  // "Pre_RE01", "PostRE01" and "XtraRE01" are looked for. They come from the program asked for, so
  // they stay the same when the preferred form is the one started.
  const std::string code = name.size() > 2 ? name.substr(2, 4) : std::string();
  // This call also rebuilds MenuRun.RunPrefix for the current company, so it has to come before
  // the argument text is put together below.
  RunBatchFile("Pre_" + code);

  std::string path = PreferredProgram(program);
  if (path.empty()) path = platform::FindProgram(program);
  const bool found = !path.empty();
  // The start is still tried under the plain name; `found` only chooses which message a failure
  // gets.
  if (!found) path = program;
  FileFormat(path);
  const std::string text = MenuRun.RunPrefix + arguments;
  const std::vector<std::string> argv = platform::SplitArguments(text);
  // The launcher gives -1 when the program could not be started. The order of the tests below
  // matters: a program that never ran, or that a signal ended, has no closing line of its own, so
  // the run log is read last. The two later tests are skipped when RunSucceeded is already
  // cleared, so a stopped run gets no second reason.
  const bool started = ExecuteAndWait_NT(path, text, 1, &argv) != -1;
  if (!started) {
    StopRun(step, found ? "could not be started: " + path + ": " + LauncherErrorText() + "."
                        : "could not be started: " + FileNamePart(program) + " is not in " +
                              SearchedFolders(program) + ".");
  } else if (MenuRun.RunSucceeded && LauncherExitCode() > 128) {
    // A program a signal ended wrote no closing line: its entry says nothing.
    StopRun(step, "stopped the run: " + path + " was ended by signal " + std::to_string(LauncherExitCode() - 128) +
                      " before it finished.");
  } else if (MenuRun.RunSucceeded && RunWasAborted()) {
    // RunWasAborted accepts either ending; this second search for "ABORT" alone picks the word
    // shown to the user.
    const bool aborted = Log.SearchLog(CFDataDirectory(), "ABORT");
    StopRun(step, "stopped the run: " + path + (name == FileNamePart(path) ? "" : " (for " + name + ")") +
                      " ended \"" + (aborted ? "Aborted" : "Processing Incomplete") + "\" in " + RunLogShown() +
                      ".");
  }
  WindowAction(tRunWindowAction::Repaint);
  // RunSucceeded stays set when a step that is not waited on fails, so the "Post" file of
  // transaction step 1 runs in that case too.
  if (MenuRun.RunSucceeded) {
    RunBatchFile("Post" + code);
    const std::string upper = UpperAscii(name);
    const bool trx = upper.find("VTRE") != std::string::npos || upper.find("EKRE") != std::string::npos;
    const bool val = upper.find("VTVL") != std::string::npos || upper.find("EKVL") != std::string::npos;
    // The "Xtra" file needs both the option of its half and a program name of that half; a sort
    // program named "vtxx04p" matches neither.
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
  // A true result means the key file could not be opened, which the caller sees as date 0.
  if (N7TX.OpenKeyFile("M$TX.Key", false)) return 0;
  N7TX.ReadNextKey();
  std::string definition = N7TX.FileDef->Raw;
  // Blanks at offsets 14 and 15 mark the older layout. The first record was then read with the
  // wrong length, so the file is reset to 39-byte records and the end-of-file flag cleared before
  // it is read again.
  if (definition.size() >= 16 && definition[14] == ' ' && definition[15] == ' ') {
    // A key file of the older layout: 39-byte records.
    N7TX.KeyFile->Reset(39);
    N7TX.KeyFile->EndOfFile = false;
    N7TX.ReadNextKey();
    definition = N7TX.FileDef->Raw;
  }
  int32_t date = 0;
  if (definition.size() >= 10) {
    // The date is the eight characters from offset 2. Only digits reach stoi, which therefore
    // cannot throw, and eight digits fit an int32_t.
    const std::string digits = TrimBlanks(definition.substr(2, 8));
    bool number = !digits.empty();
    for (char c : digits) number = number && c >= '0' && c <= '9';
    if (number) date = std::stoi(digits);
  }
  N7TX.CloseFiles();
  return date;
}

namespace {

// The sorted key file and the database of the key file's `date` that the
// check opens, looked for first: a missing one stops the run (the check
// would end the program).
bool CheckFilesThere(int32_t date) {
  std::string folder = CFDataDirectory().empty() ? CF.Calc.DataPath : CFDataDirectory();
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  if (!platform::FileExists(platform::FindExisting(folder + "M$TX.Key"))) {
    StopRun(kTrxStep4, "found no sorted transaction key file M$TX.KEY in " + ShownFolder(folder) + ".");
    return false;
  }
  const std::string name = N7TX.MakeFileName(true, date);
  // The database may also lie in the "History/" folder below the data folder, so the step stops
  // only when it is in neither place.
  if (!platform::FileExists(platform::FindExisting(folder + name)) &&
      !platform::FileExists(platform::FindExisting(folder + "History/" + name))) {
    StopRun(kTrxStep4, "found no transaction database " + name + " in " + ShownFolder(folder) + ".");
    return false;
  }
  return true;
}

}  // namespace

bool CheckRE01() {
  const int32_t d = MasterKeyRunDate();
  // Has to come before OpenTXFiles: a missing file is reported here as a stopped step, with
  // control still in this program.
  if (!CheckFilesThere(d)) return false;
  // A key file dated differently from the run is only written to the log; the verdict rests on the
  // last record.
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
  // The first byte is read only when there is a record, and is copied before CloseFiles. Closing
  // ahead of the verdict covers both ways out.
  const uint8_t first = kind == tTXRecordKind::None ? 0 : static_cast<uint8_t>(N7TX.Raw[0]);
  Log.WriteMessage("After  TX.Readrecord.  Record type is " + FormatPictureText("BBB", first));
  N7TX.CloseFiles();
  // The record kind and its first byte both have to agree before the transactions count as
  // complete.
  if (kind == tTXRecordKind::X9 && first == 0x49) {
    Log.WriteMessage("CheckRE01: Final Record is type 9 (as expected).");
    return true;
  }
  Log.WriteMessage("CheckRE01: Final record is not type 9.  RE01 did not complete.");
  StopRun(kTrxStep4, "found that the transaction database " + fileName +
                         " does not end with its closing record (type 9): the transactions did not complete.");
  return false;
}

void SortTransactionFile() {
  if (SortProgramName.empty()) SortProgramName = "vtxx04p";
  RunSequenceStep(kTrxStep3, SortProgramPath(), " -TX");
}

void ProcessTransactions() {
  const bool move = !TrimBlanks(MasterDirectory).empty();
  // Created before the directory changes, so each return below puts the start directory back.
  // Without a master directory it does nothing.
  tReturnToStartDirectory back(move);
  if (move) {
    std::error_code ec;
    std::filesystem::current_path(platform::ToPosixPath(MasterDirectory), ec);
  }
  Log.Open(CFDataDirectory() + "Log.VTX");
  auto& o = MenuRun.RunOptions;
  MenuRun.RunSucceeded = true;
  MenuRun.RunDateText = DigitsOf(MenuRun.RunDate);
  // Replacing is the default; only AskReplaceHistory, reached when the month equals the prior
  // run's, can set it to 0.
  PolicyExhibit.ReplaceFlag = 1;
  // Every way the half stops shows the one box of the run.
  auto stopped = [] {
    // True tells the caller to return, with the box already shown. The lambda shows nothing on
    // success, because the valuation half may still follow.
    if (MenuRun.RunSucceeded && MenuRun.StepStarted) return false;
    ReportCompletion("Transactions ");
    return true;
  };
  if (o.TrxMode == 1) {
    // The run does not wait on step 1: the transactions start whatever it gave.
    RunSequenceStep(kTrxStep1, "EKRE03.EXE", "B");
    // Running the prior month again is what brings up the question. With Yes the arguments read
    // "20241231 -REPLACE", otherwise just the date.
    const bool again = MenuRun.RunDate == MenuRun.PriorDate;
    if (again) AskReplaceHistory();
    // The month run again replaces the one run before only when the answer
    // was Yes; without "-REPLACE" the transaction run refuses a finished month.
    const bool replace = again && PolicyExhibit.ReplaceFlag != 0;
    if (!RunSequenceStep(kTrxStep2, "EKRE01.EXE", MenuRun.RunDateText + (replace ? " -REPLACE" : "")))
      MenuRun.StepStarted = false;
    if (stopped()) return;
  }
  // A reprint skips the block above, so this is where an aborted last entry in the run log stops
  // it before the database is checked.
  MenuRun.RunSucceeded = MenuRun.RunSucceeded && !RunWasAborted();
  if (stopped()) return;
  const bool sorted = o.TrxMode == 1;
  if (sorted) {
    SortTransactionFile();
    if (stopped()) return;
    Log.WriteMessage("Sorted the REFile");
  }
  // The check decides alone from here: its result overwrites RunSucceeded, which was still true
  // after the tests above.
  MenuRun.RunSucceeded = CheckRE01();
  Log.WriteMessage(MenuRun.RunSucceeded ? "Successful Processing of RE01."
                                        : "RunTimeError after RE01.  This is a problem!");
  // One letter each for printer, detail, SOA file and replace, then a fixed "S". With the default
  // options and the replace flag set this gives "NYNYS".
  const std::string letters = Letter(o.TrxPrinter == 1) + Letter(o.TrxDetail == 1) + Letter(o.TrxSOAFile == 1) +
                              Letter(PolicyExhibit.ReplaceFlag != 0) + "S";
  Log.WriteMessage(sorted ? "After check of Processing completion after Sort"
                          : "ProcessingIsIncomplete after sort! This is a problem.");
  if (stopped()) return;
  RunSequenceStep(kTrxStep5, "EKRE02.EXE", letters);
  // The result is not needed; the call is there to show the box when the last step failed. Success
  // is left to RunCurrentCompany.
  stopped();
}

uint8_t PolicyKeyLength() {
  if (policyKeyLength != 0) return policyKeyLength;
  // The policy index, read-only, with its tree cache; a file of an older
  // version is reported by the open (message 32) and the run goes on with it.
  if (!PO.OpenExternalFile("PO", "", "PO/Policy", "014l", POLayoutLength, false, false))
    ReportError(true, 30, kNoteFatal, "PO/Policy~" + DataFilePath("PO", "") + ".Idx");
  // The length is that of one extract record: it divides the file size in SortedIndexMatches and
  // is passed to the sort as "-r:". It stays cached, so ForgetPolicyKeyLength has to be called
  // when the company changes.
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
    // A header is taken off and the rest divided by the node size. With 16-byte records, a PO.IDX
    // of 22032 bytes holds (22032 - 32) / 22 = 1000 nodes, so the sorted file has to hold 16000
    // bytes. A file shorter than its header gives a negative count, set to 0 below.
    nodes = PolicyKeyLength() == 16 ? (size - 32) / 22 : (size - 50) / 37;
    if (nodes < 0) nodes = 0;
  }
  // A count of 0 is no match even when both are 0, so an empty or missing index is extracted
  // again.
  return nodes != 0 && nodes == records;
}

void CheckSortSizes(const std::string& input, const std::string& output, const std::string& dir) {
  const int64_t n = SizeOf(dir + input), m = SizeOf(dir + output);
  // One byte of difference is accepted: 16000 against 16001 passes, 16000 against 15984 is logged.
  // Two empty or missing files are passed over.
  if ((n > 0 || m > 0) && (n - m > 1 || m - n > 1)) {
    Log.Open(CFDataDirectory() + "Log.VTX");
    Log.Finish("Sort of " + input + " size:" + std::to_string(n) + " to " + output + " size:" + std::to_string(m) +
               " did not complete properly.");
  }
}

// Skips both steps when the sorted file already matches the index. Otherwise the index is
// extracted to T$POOut.IDX, sorted to T$POSrt.IDX and counted again, and a mismatch after the sort
// stops the run at step 2.
void SortPolicyIndex() {
  const std::string dir = CompanyDirectory();
  if (SortedIndexMatches(dir, "T$POSrt.IDX")) return;
  RunSequenceStep(kValStep1, SysDir + "EKXX02.EXE", " PO.IDX");
  if (MenuRun.RunSucceeded) {
    const int k = PolicyKeyLength();
    // With 16-byte records the arguments hold "-r:16" and "-c:1:12:a"; with 30-byte records,
    // "-r:30" and "-c:1:26:a".
    RunSequenceStep(kValStep2, SortProgramPath(),
                    " -i:T$POOut.IDX  -o:T$POSrt.IDX  -r:" + std::to_string(k) + "  -x:T$  -c:1:" +
                        std::to_string(k - 4) + ":a ");
  }
  if (MenuRun.RunSucceeded) {
    // This only writes a log entry about the sizes; the count test after it is what stops the run.
    CheckSortSizes("T$POOut.IDX", "T$POSrt.IDX", dir);
    if (!SortedIndexMatches(dir, "T$POSrt.IDX"))
      StopRun(kValStep2, "did not complete: " + ShownFolder(dir) +
                                 "T$POSrt.IDX does not hold one record for each key of PO.IDX.");
  }
  std::error_code ec;
  // The unsorted extract is removed whether or not the steps succeeded; the error code absorbs a
  // file that was never made.
  std::filesystem::remove(platform::FindExisting(dir + "T$POOut.IDX"), ec);
}

void ProcessValuation() {
  auto& o = MenuRun.RunOptions;
  if (o.ValMode == 2 && MenuRun.RunSucceeded) SortPolicyIndex();
  if (o.ValMode == 2 && MenuRun.RunSucceeded) {
    // A program that did not start is reported here, and the return keeps the test at the end from
    // showing a second box.
    if (!RunSequenceStep(kValStep3, "EKVL01.EXE", MenuRun.RunDateText)) {
      MenuRun.StepStarted = false;
      ReportCompletion("Valuation ");
      return;
    }
    if (MenuRun.RunSucceeded) RunSequenceStep(kValStep4, "EKVL03.EXE", MenuRun.RunDateText + " YIY");
  }
  // A reprint (ValMode 3) comes straight here, without the index sort and the two valuation
  // programs.
  if (MenuRun.RunSucceeded) {
    const std::string soa = o.ValSOAFile == 1 ? "S" : o.ValSOAFile == 3 ? "T" : "N";
    RunSequenceStep(kValStep5, "EKVL02.EXE",
                    MenuRun.RunDateText + " " + Letter(o.ValPrinter == 1) + Letter(o.ValDetail != 0) + "RS" + soa);
  }
  // Only a failure is reported here; a success is left to the caller, which has one line for both
  // halves.
  if (!MenuRun.RunSucceeded || !MenuRun.StepStarted) ReportCompletion("Valuation ");
}

namespace {

// A new run: both flags set, no step failed yet.
void StartRun() {
  // StepStarted starts out true and is cleared when a program cannot be started. The texts have to
  // be emptied too, since StopRun keeps an earlier reason and ReportCompletion takes leftover
  // notes for a failure.
  MenuRun.StepStarted = true;
  MenuRun.RunSucceeded = true;
  MenuRun.StopReason.clear();
  MenuRun.RunNotes.clear();
  SetRunPrefix(CompanyCode);
}

}  // namespace

void RunCurrentCompany() {
  StartRun();
  WindowAction(tRunWindowAction::Minimize);
  const auto& o = MenuRun.RunOptions;
  // ProcessTransactions sets the date text itself; when that half is left out it is set here,
  // because the valuation steps pass it on as an argument.
  if (o.TrxMode == 2)
    MenuRun.RunDateText = DigitsOf(MenuRun.RunDate);
  else
    ProcessTransactions();
  // A transaction half that stopped has shown the run's box: no later step runs.
  if (o.ValMode != 1 && MenuRun.StepStarted && MenuRun.RunSucceeded) ProcessValuation();
  std::string what;
  if (o.TrxMode != 2) what += "Transactions ";
  if (o.ValMode != 1) what += "Valuation ";
  // A stopped half has already shown its box, so the flags are tested to avoid a second one. A
  // noted failure of transaction step 1 leaves them set, and ReportCompletion then shows the
  // failed form.
  if (MenuRun.RunSucceeded && MenuRun.StepStarted) ReportCompletion(what);
  WindowAction(tRunWindowAction::Restore);
}

void SortCapacityFile() {
  // A blank capacity file name is filled from the first 40 characters of the database template and
  // kept in CF for later use.
  if (TrimBlanks(CF.Calc.CapacityFileName).empty()) CF.Calc.CapacityFileName = CF.Calc.TXDatabaseTemplate.substr(0, 40);
  const std::string name = TrimBlanks(CF.Calc.CapacityFileName);
  MenuRun.StepStarted = RunSequenceStep(kRetStep1, SortProgramPath(), " -i:" + name + " -f:PolSPJ");
}

void ProcessRetention(bool sameAsProposed) {
  WindowAction(tRunWindowAction::Minimize);
  StartRun();
  const auto& o = MenuRun.RunOptions;
  // A step that stopped the run (or HALT!) leaves the later ones out.
  auto goOn = [] { return MenuRun.StepStarted && MenuRun.RunSucceeded; };
  if (o.RMSortFile) SortCapacityFile();
  if (o.RMCreateDatabase && goOn()) {
    // "1" stands for the proposed date kept by the user; otherwise the run date itself is passed.
    const std::string date = sameAsProposed ? "1" : FormatPictureText("BBBBBBBB", MenuRun.RunDate);
    if (!RunSequenceStep(kRetStep2, "EKRM01.EXE", date)) MenuRun.StepStarted = false;
  }
  // The result can be ignored: a program that does not start has already cleared RunSucceeded
  // through StopRun, so the box below shows the failure.
  if (o.RMReports && goOn())
    RunSequenceStep(kRetStep3, "EKRM02.EXE", FormatPictureText("BBBBBBBB", MenuRun.RunDate));
  ReportCompletion("Retention Management ");
  WindowAction(tRunWindowAction::Restore);
}
