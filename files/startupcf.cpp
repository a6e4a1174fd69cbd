/*
 * Turns the start-up key into a configuration record, fills the program-wide directories, system
 * code and currency from it, and settles which company folder the run works in. A static object
 * hands the entry routines to the start-up through hooks. OpenCFFile cuts the key to its stored
 * form, or lets FindFirstCompleteCF probe the records, and loads the directories before it closes
 * the CF file. The company list depends on that result, because the path of the company file is
 * built from CurrDir and SystemCode. CF, those two globals and one raw company file are the shared
 * state.
 */
#include "files/startupcf.h"

#include <filesystem>
#include <system_error>

#include "core/choicefiles_iface.h"
#include "core/cnf.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picklist.h"
#include "core/runlog.h"
#include "core/startup.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"

namespace {

std::string StartupTrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Keeps at least one character, so that the root "/" stays a directory; "data//" becomes "data".
std::string WithoutTrailingSeparator(std::string d) {
  while (d.size() > 1 && (d.back() == '/' || d.back() == '\\')) d.pop_back();
  return d;
}

// An empty directory stays empty: a separator would turn a path relative to the current directory
// into one from the root.
std::string WithSeparator(const std::string& d) {
  if (d.empty() || d.back() == '/' || d.back() == '\\') return d;
  return d + "/";
}

bool FileThere(const std::string& path) { return platform::FileExists(platform::FindExisting(path)); }
bool DirectoryThere(const std::string& path) {
  std::string d = WithoutTrailingSeparator(path);
  return !d.empty() && platform::DirectoryExists(platform::FindExisting(d));
}

std::string Caption() {
  std::string c;
  for (char ch : ProgramInfo.ProgramCode)
    if (ch != ' ') c += ch;
  return c;
}

// The sub-directories of a directory that can be companies, in name order.
std::vector<std::string> CompanyDirectories(const std::string& directory) {
  std::vector<std::string> out;
  std::string dir = platform::FindExisting(WithoutTrailingSeparator(directory));
  for (const auto& name : platform::ListDirectory(dir))
    if (!name.empty() && name[0] != '.' && platform::DirectoryExists(platform::JoinPath(dir, name)))
      out.push_back(name);
  return out;
}

// A company folder is complete when it holds SetUp.CNF and the marker file
// named by the CF record in hand.
bool CompanyFolderComplete(const std::string& folder) {
  // The marker comes from CF.Calc, so the record must be decoded before this test. `folder` must
  // end with a separator, as both names are appended directly. A blank marker counts as
  // incomplete, since the last test would otherwise ask for the bare folder path.
  std::string marker = StartupTrimRight(CF.Calc.MarkerFileName);
  return FileThere(folder + "SetUp.CNF") && !marker.empty() && FileThere(folder + marker);
}

// ---- The raw company file --------------------------------------------------------

struct tRawCompanyFile {
  tIdxFile file;
  tIndexHeader header;
  bool open = false;
};
// One instance for the process, built on first use and shared by OpenCOFile, RawCompanyName and
// CloseCOFile.
tRawCompanyFile& RawCO() {
  static tRawCompanyFile co;
  return co;
}

// Low byte first: the bytes 10 01 00 00 (hex) give 16 + 256 = 272. The casts to uint8_t keep a
// byte above 7F from being sign-extended into the higher ones. The caller guarantees four bytes
// from `at`.
int32_t StartupInt32At(const std::string& b, size_t at) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
                              static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

// The 50-character name of a company code, false when no node holds it.
bool RawCompanyName(const std::string& code, std::string& name) {
  tRawCompanyFile& co = RawCO();
  if (!co.open) return false;
  const tIndexHeader& h = co.header;
  // The node must hold the 2-character code and, behind the key, the 4-byte position; the fixed
  // offsets used below rely on this.
  if (h.KeySize < 2 || h.NodeSize < h.KeySize + 4) return false;
  std::string node(h.NodeSize, '\0');
  // Walks the nodes in file order instead of following the index, so the cost grows with the
  // number of keys. A node that cannot be read whole ends the search as not found.
  for (int32_t i = 0; i < h.NumberOfKeys; ++i) {
    int64_t at = h.HeaderLength + static_cast<int64_t>(i) * h.NodeSize;
    if (co.file.ReadAt(at, node.data(), node.size()) != static_cast<int64_t>(node.size())) return false;
    if (node.compare(0, 2, code) != 0) continue;
    int32_t position = StartupInt32At(node, h.KeySize);
    std::string raw(50, ' ');
    int64_t n = co.file.ReadAt(static_cast<int64_t>(position) + 14, raw.data(), raw.size());
    if (n < 0) return false;
    // A name cut short by the end of the file keeps the bytes read and is blank padded to 50;
    // without the first resize the tail would depend on what the read left in the buffer.
    raw.resize(static_cast<size_t>(n));
    raw.resize(50, ' ');
    name = raw;
    return true;
  }
  return false;
}

// The company name cut before the last blank within the list's width less
// 4 (at that width when it has no blank), trailing blanks removed.
std::string CutForList(const std::string& name50) {
  // The 4 places taken off are for the "AA) " that FindCompanyName puts in front: 40 - 4 leaves
  // 36.
  const size_t width = kCompanyListWidth - 4;
  if (StartupTrimRight(name50).size() <= width) return StartupTrimRight(name50);
  // Looks backwards from index 35. With the last blank at index 30 the name keeps its first 30
  // characters; a blank at index 0 would leave nothing, so the cut is then made at 36.
  size_t blank = name50.rfind(' ', width - 1);
  return StartupTrimRight(name50.substr(0, blank == std::string::npos || blank == 0 ? width : blank));
}

// ---- Routines handed to the start-up ------------------------------------------------

std::string ChooseCompanyForStartup(const std::string& directory) { return ChooseCompany(directory, true); }

// Constructing the object does the registration. A further call of RegisterStartupFileRoutines
// only assigns the same routines again.
struct tRegistrar {
  tRegistrar() { RegisterStartupFileRoutines(); }
};
const tRegistrar g_registrar;

}  // namespace

std::string CFOpenProblem;

void RegisterStartupFileRoutines() {
  StartupFileRoutines.OpenCFFile = OpenCFFile;
  StartupFileRoutines.ChooseCompany = ChooseCompanyForStartup;
  StartupFileRoutines.PutCompanyIntoPaths = PutCompanyIntoPaths;
  // A configuration chosen later in the choice box reloads its directories the same way.
  LoadCFDirectoriesHook = LoadCFDirectories;
}

std::string CFFileKey(const std::string& key) {
  size_t cut = key.rfind('\\');
  std::string k = cut == std::string::npos ? key : key.substr(cut + 1);
  // A "/" separates folders only when what stands before it is a folder:
  // a key such as "PROD/A" stays whole.
  cut = k.rfind('/');
  // The argument is the part of the whole key up to and including the "/", with whatever stood
  // before the last "\" as well, so the folder test sees the full path.
  if (cut != std::string::npos && DirectoryThere(key.substr(0, key.size() - k.size() + cut + 1))) k = k.substr(cut + 1);
  k = UpperAscii(k);
  k.resize(kCFKeyLength, ' ');
  return k;
}

void OpenCFFile(const std::string& key, bool report) {
  // A temporary directory that does not exist is not used.
  if (!TemporaryDirectory.empty() && !DirectoryThere(TemporaryDirectory)) TemporaryDirectory.clear();
  std::string folder = MasterDirectory;
  if (FileThere("CF") || MasterDirectory.empty()) folder = "./";
  bool opened = CF.tIndexFilesClass::OpenFile("CF", folder, "Configuration File", "000a", kCFRecordLength, false,
                                              false);
  std::error_code ec;
  // Worked out for both problem texts below, so that the user sees the absolute place that was
  // tried and not just "./CF".
  const std::filesystem::path cfFile = std::filesystem::absolute(
      platform::FindExisting(platform::JoinPath(platform::ToPosixPath(folder), "CF")), ec)
                                            .lexically_normal();
  CFOpenProblem.clear();
  if (!opened) {
    CFOpenProblem = "No readable CF file: " + cfFile.string();
    // Leaves a blank record of full length, so no fields of an earlier record remain in it.
    CF.Record.assign(kCFRecordLength, ' ');
    if (!report) return;
    bool exists = !StartupTrimRight(key).empty() && FileThere(key);
    std::string text = ProgramInfo.ProgramCode + ":ERROR There is no CF File in current directory.";
    if (exists) {
      text += "This is not a fatal Error since the CNF file, " + key + ", exists.  But please call Veltra " +
              " to see about changing the CNF file to a CF File.";
    } else {
      text += "This is a fatal error, program will abort operation.";
    }
    platform::ui().MessageBox(platform::MsgType::Error, exists ? platform::btnOK : platform::btnAbort, Caption(),
                              text);
    Log.Open("");
    Log.Finish("No CF FIle:");
    // Only an existing CNF file lets the run go on. Once it has been read as the configuration,
    // the problem text is cleared again.
    if (!exists) platform::Halt(platform::kExitFatal);
    ReadCNFFile(platform::FindExisting(key));
    CFOpenProblem.clear();
    return;
  }
  std::string k;
  // The blank test comes first, so key[0] is looked at only when there is a character.
  if (StartupTrimRight(key).empty() || key[0] == '?') {
    k = FindFirstCompleteCF();
    k.resize(kCFKeyLength, ' ');
  } else {
    k = CFFileKey(key);
  }
  CFKey = k;
  if (CF.FindAndReadRecord(k)) {
    LoadCFDirectories();
  } else {
    CF.Calc.DataPath = TemporaryDirectory;
    CFOpenProblem = "CF Key not found: " + StartupTrimRight(k) + " (in " + cfFile.string() + ")";
    if (report) platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, Caption(), CFOpenProblem);
  }
  // Closed only now because FindFirstCompleteCF and FindAndReadRecord both need the open file.
  CF.CloseFile();
}

void LoadCFDirectories() {
  const tCFCalculatedType& c = CF.Calc;
  SystemCode = StartupTrimRight(c.SystemCode).substr(0, 8);
  CurrDir = ResolveDirectory(c.DataRoot);
  SysDir = ResolveDirectory(c.SystemDirectory);
  if (!SysDir.empty() && !DirectoryThere(SysDir)) {
    std::string key = CF.Record.substr(0, kCFKeyLength);
    ReportError(true, 34, 0, " CF=" + key + " SYSDIR=" + SysDir);
  }
  CurrencyCode = c.Currency.substr(0, 3);
  // Pads a shorter currency, so that the code has exactly three characters.
  CurrencyCode.resize(3, ' ');
  ProgramInfo.RunFlags = c.Word73;
  // The first character 253 of the title becomes the superscript two.
  size_t at = CF.Record.find('\xFD', 12);
  // The search starts behind the 12-character key, and a hit counts only up to offset 51, so the
  // same byte in a later field is left alone.
  if (at != std::string::npos && at < 52) CF.Record[at] = '\xB2';
  at = CF.Calc.Description.find('\xFD');
  if (at != std::string::npos) CF.Calc.Description[at] = '\xB2';
}

std::string FindFirstCompleteCF() {
  std::string key;
  const tIndexHeader& h = CF.Header;
  for (int32_t i = 0; i < h.NumberOfKeys; ++i) {
    CF.SeekPosition(h.HeaderLength + static_cast<int64_t>(i) * h.NodeSize);
    std::string node;
    if (!CF.ReadNextKey(node)) break;
    // Set before the test, so that after the loop it still names the last record read when none
    // was complete.
    key = node.substr(0, h.KeySize);
    // The candidate is read without becoming the configuration in use.
    CF.FindRecord(key, CF.Record);
    // Must precede ChooseCompany and CompanyFolderComplete: both rely on the data root or marker
    // file name of this candidate.
    CF.DecodeRecord();
    std::string root = WithSeparator(ResolveDirectory(StartupTrimRight(CF.Calc.DataRoot)));
    std::string company = ChooseCompany(root, false).substr(0, 8);
    if (CompanyFolderComplete(WithSeparator(root + company))) break;
  }
  return key;
}

std::string ChooseCompany(const std::string& directory, bool askUser) {
  std::string result;
  if (UpperAscii(Parameter(2)) == "N/A") return result;
  // The data root is itself the company folder.
  if (FileThere(WithSeparator(directory) + "Setup.CNF") && ParameterCount() < 2) return result;
  if (!DirectoryThere(directory)) return ".";
  std::vector<std::string> dirs = CompanyDirectories(directory);
  for (const auto& d : dirs) {
    if (CompanyFolderComplete(WithSeparator(directory) + d + "/")) {
      result = d;
      break;
    }
  }
  // No directory is complete: the last one serves as the default. Without any directory the result
  // stays empty.
  if (result.empty() && !dirs.empty()) result = dirs.back();
  if (!askUser || CreateGenericMenu()) return result;
  OpenCOFile();
  for (const auto& d : dirs) {
    std::string text, name;
    FindCompanyName(d, text, name);
    AddToGenericMenu(text, name);
  }
  std::vector<std::string> lines;
  if (TmnuGenericMenu* menu = CurrentGenericMenu())
    for (const auto& l : menu->Lines()) lines.push_back(l.Text);
  std::vector<int> numbers;
  if (TmnuGenericMenu* menu = CurrentGenericMenu())
    for (const auto& l : menu->Lines()) numbers.push_back(l.Number);
  int chosen = ShowGenericMenu("Companies");
  CloseCOFile();
  // With a single line the default found above stands, whatever the list returned.
  if (lines.size() > 1) {
    // Closing the list without a choice ends the program: no company was chosen.
    if (chosen == 0) platform::Halt(platform::kExitAborted);
    // Translates the menu's number back to its line; "AA) Company name" yields the company "AA".
    for (size_t i = 0; i < numbers.size(); ++i)
      if (numbers[i] == chosen) result = lines[i].substr(0, 2);
  }
  return result;
}

void FindCompanyName(const std::string& directoryName, std::string& listText, std::string& companyName) {
  listText = directoryName;
  companyName = directoryName;
  std::string name50;
  // Only names of two characters can be company codes; for others the directory name stands in
  // both outputs.
  if (directoryName.size() != 2 || !RawCompanyName(directoryName, name50)) return;
  listText = directoryName + ") " + CutForList(name50);
  companyName = StartupTrimRight(name50);
}

bool OpenCOFile() {
  ShowProcedureName("vtxx01tp:OpenCOFile");
  tRawCompanyFile& co = RawCO();
  // Closes a file left open by an earlier call before the shared object is used again. Until
  // `open` is set at the end, RawCompanyName refuses to read.
  CloseCOFile();
  std::string path = platform::FindExisting(CurrDir + SystemCode + "CO");
  if (!platform::FileExists(path)) return false;
  if (co.file.Open(path, false) != 0) return false;
  TraceFile(co.file.Handle(), path);
  ReadHeader(co.file, co.header, "CO File");
  co.open = true;
  return true;
}

void CloseCOFile() {
  ShowProcedureName("vtxx01tp:CloseCOFile");
  tRawCompanyFile& co = RawCO();
  if (co.open) co.file.Close();
  co.open = false;
}

void PutCompanyIntoPaths() {
  std::string cc = CompanyCode.substr(0, 2);
  std::string& dp = CF.Calc.DataPath;
  bool replaced = false;
  size_t at = dp.find("??");
  if (at != std::string::npos) {
    dp.replace(at, 2, cc);
    replaced = true;
  } else if ((at = UpperAscii(dp).find("[CC]")) != std::string::npos) {
    // The position found in the upper-cased copy fits the original because upper-casing ASCII
    // keeps the length; "[cc]" is replaced too.
    dp.replace(at, 4, cc);
    replaced = true;
  }
  if (replaced && !dp.empty() && dp.back() != '\\' && dp.back() != '/')
    dp += dp.find('\\') != std::string::npos ? "\\" : "/";
  at = SystemCode.find("??");
  if (at != std::string::npos) SystemCode.replace(at, 2, cc);
}
