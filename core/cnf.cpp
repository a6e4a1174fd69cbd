/*
 * Reads CNF text files, one setting to a line, into the global system settings. ReadSystemCNF is
 * the widest path: it clears the master directory, lets ReadCNFFile work through System.CNF if
 * there is one, then fills in defaults and resolves the directories. ReadCNFFile passes each line
 * from tCFGClass to ApplySystemKey. The master directory has to be final before ResolveDirectory
 * is called, since relative values are placed under it. FindValue looks up a single key with a
 * reader of its own.
 */
#include "core/cnf.h"

#include <cerrno>
#include <string_view>

#include "core/directories.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/pathutil.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/paths.h"

namespace {

// The key takes the first 17 characters with its padding blanks, and the value starts right after
// them. Keys are not trimmed, which is why they are compared by their beginning.
constexpr size_t kKeyWidth = 17;
constexpr size_t kMaxValue = 255;

std::string TrimRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// An empty directory stays empty; a separator alone would turn "not set" into the root.
void AddTrailingSeparator(std::string& dir) {
  if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
}

// Applies one line of a CNF file to the system settings; the first name
// that the key begins with decides.
void ApplySystemKey(const tCFGClass& cfg) {
  // ReadLine has put the key in upper case, so the names below must be upper case too. Unknown
  // keys are ignored, and a repeated key overwrites the earlier value.
  const std::string& k = cfg.Key;
  const std::string& v = cfg.Value;
  if (StartsWith(k, "SYSTEMCODE")) {
    SystemCode = v.substr(0, 8);
  } else if (StartsWith(k, "CURRDIR")) {
    CurrDir = v;
  } else if (StartsWith(k, "MASTER DIR")) {
    MasterDirectory = v;
  } else if (StartsWith(k, "TEMPORARY DIR")) {
    TemporaryDirectory = v;
  } else if (StartsWith(k, "DATA DIR")) {
    DataDirectory = v;
  } else if (StartsWith(k, "SECURITY PATH")) {
    SecurityPath = v;
  } else if (StartsWith(k, "DEFAULT DIR")) {
    DefaultDirectory = v;
  } else if (StartsWith(k, "HELP DIR")) {
    HelpDirectory = v;
  } else if (StartsWith(k, "OPERATING SYSTEM")) {
    SetOSFromCNF(v);
  } else if (StartsWith(k, "SYS DIR")) {
    SysDir = v;
  } else if (StartsWith(k, "CURRENCY")) {
    // Short values leave blanks in the missing places.
    CurrencyCode = PadRight(v.substr(0, 3), 3);
    // "USD2" gives the code "USD" and the option "2"; "US" gives "US " and a blank option.
    CurrencyOption = v.size() >= 4 ? v.substr(3, 1) : " ";
  } else if (StartsWith(k, "ARCHIVE")) {
    SetArchiveFromCNF(v);
  }
}

// Operating-system error numbers as the message file numbers them.
uint16_t OpenErrorNumber(int err) {
  switch (err) {
    case ENOTDIR: return 8003;
    case EMFILE: case ENFILE: return 8004;
    case EACCES: case EPERM: return 8005;
    default: return 8002;
  }
}

}  // namespace

tCFGClass::~tCFGClass() { Close(); }

bool tCFGClass::Open(const std::string& fileName, bool report) {
  Close();
  Key.clear();
  Value.clear();
  std::string path = platform::FindExisting(fileName);
  // A missing file is never passed to the open, so this start value supplies its error, which
  // becomes 8002.
  int err = ENOENT;
  if (platform::FileExists(path)) err = file_.Open(path).Error;
  if (!file_.IsOpen()) {
    ReportError(report, OpenErrorNumber(err), 0, fileName);
    return false;
  }
  name_ = fileName;
  return true;
}

bool tCFGClass::ReadLine() {
  Key.clear();
  Value.clear();
  if (!file_.IsOpen()) return false;
  std::string line;
  const bool any = file_.ReadLine(line);
  // Files with CR LF line ends would otherwise carry the CR into the value.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // A line of 17 characters or fewer is all key and leaves the value empty.
  Key = UpperAscii(line.substr(0, kKeyWidth));
  if (line.size() > kKeyWidth) Value = line.substr(kKeyWidth, kMaxValue);
  return any;
}

bool tCFGClass::Eof() {
  return file_.AtEnd();
}

void tCFGClass::Close() {
  file_.Close();
}

// Returns the value of the last matching line, as the loop does not stop at a hit; a match with an
// empty value replaces the default as well. A file that does not open gives the default without a
// report.
std::string tCFGClass::FindValue(const std::string& fileName, const std::string& key, const std::string& def) {
  std::string result = def;
  tCFGClass cfg;
  if (!cfg.Open(fileName, false)) return result;
  std::string wanted = UpperAscii(key);
  while (!cfg.Eof()) {
    cfg.ReadLine();
    // The name may also start at the third character, so "01PRINTER" matches PRINTER. The size
    // check keeps substr within the key.
    if (StartsWith(cfg.Key, wanted) || (cfg.Key.size() > 2 && StartsWith(std::string_view(cfg.Key).substr(2), wanted)))
      result = cfg.Value;
  }
  cfg.Close();
  return result;
}

// Tries NT, then 98, then 95, in exact case: "Windows 98" stores 2. Any other text leaves the
// platform as it was.
void SetOSFromCNF(const std::string& value) {
  std::string v = value + " ";
  int os = -1;
  if (v.find("NT") != std::string::npos) {
    os = 0;
  } else if (v.find("98") != std::string::npos) {
    os = 2;
  } else if (v.find("95") != std::string::npos) {
    os = 1;
  }
  if (os >= 0) OSPlatform = ProgramInfo.OSPlatform = static_cast<uint8_t>(os);
}

// "S" sets both flags, "S INFORCE" only the second, and a value not starting with S clears both.
void SetArchiveFromCNF(const std::string& value) {
  bool s = !value.empty() && (value[0] == 'S' || value[0] == 's');
  bool inforce = UpperAscii(value).find("INFORCE") != std::string::npos;
  ArchiveFlags[0] = (s && !inforce) ? 1 : 0;
  ArchiveFlags[1] = s ? 1 : 0;
}

std::string ResolveDirectory(const std::string& value) {
  std::string v = TrimRight(value);
  std::string result;
  // A colon or a leading slash of either kind marks a full path; anything else, an empty value
  // included, is put behind the master directory.
  if (v.find(':') != std::string::npos || (!v.empty() && (v[0] == '/' || v[0] == '\\'))) {
    result = platform::ToPosixPath(v);
  } else {
    result = platform::ToPosixPath(NormalizePath(MasterDirectory + v));
  }
  if (result.find('~') != std::string::npos && result.find('?') == std::string::npos)
    result = ExpandShortPath(result);
  return result;
}

void ReadCNFFile(const std::string& fileName) {
  tCFGClass cfg;
  ProgramInfo.RunFlags = 0;
  std::string name = fileName;
  if (!platform::FileExists(name)) {
    // The first four characters of the program code pick the shared file: VTXX06 falls back to
    // VTXXXX.CNF.
    std::string fallback = ProgramInfo.ProgramCode.substr(0, 4) + "XX.CNF";
    if (platform::FileExists(fallback)) name = fallback;
  }
  SystemCode.clear();
  // Both flags stay on unless an ARCHIVE line changes them.
  ArchiveFlags[0] = ArchiveFlags[1] = 1;
  if (TrimRight(name).empty() || !cfg.Open(name, true)) {
    CurrDir = ProgramInfo.StartDirectory;
    SysDir = CurrDir;
  } else {
    // The last line counts even without a line end.
    do {
      cfg.ReadLine();
      ApplySystemKey(cfg);
    } while (!cfg.Eof());
    // Checked after the loop, so SYS DIR may stand before CURRDIR in the file.
    if (TrimRight(SysDir) == "NOT SET") SysDir = CurrDir;
    cfg.Close();
  }
  // The master directory is cleaned and closed with a separator first, because the two
  // ResolveDirectory calls below append to it.
  RemoveQuotes(MasterDirectory);
  MasterDirectory = TrimRight(MasterDirectory);
  if (!MasterDirectory.empty()) MasterDirectory = platform::ToPosixPath(MasterDirectory);
  AddTrailingSeparator(MasterDirectory);
  RemoveQuotes(DefaultDirectory);
  RemoveQuotes(TemporaryDirectory);
  CurrDir = ResolveDirectory(CurrDir);
  SysDir = ResolveDirectory(SysDir);
}

void ReadSystemCNF() {
  EnsureBuiltInSettings();
  MasterDirectory.clear();
  if (platform::FileExists("System.CNF")) ReadCNFFile("System.CNF");
  AddTrailingSeparator(MasterDirectory);
  // The defaults are relative, so the calls below place them under the master directory.
  if (DefaultDirectory.empty()) DefaultDirectory = "Default/";
  if (TemporaryDirectory.empty()) TemporaryDirectory = "T$Temp/";
  TemporaryDirectory = ResolveDirectory(TemporaryDirectory);
  DefaultDirectory = ResolveDirectory(DefaultDirectory);
  HelpDirectory = ResolveDirectory(HelpDirectory);
  DataDirectory = ResolveDirectory(DataDirectory);
  std::string code;
  for (char c : ProgramInfo.ProgramCode)
    if (c != ' ') code += c;
  WriteTrace(">>>" + code + " " + ProgramInfo.Version + " " + RunDateText + " by " + UserCode, "Files");
  TraceFile(0, "");
  TraceFile(1, "");
}
