// vtmkcompany: writes a complete company tree from a small text description,
// with the suite's own writers, for the tests and the demo.
//
//   vtmkcompany <description> <output folder>       ("-" reads standard input)
//
// The tree (folder names are the defaults):
//   System.CNF             the directories (CURRDIR data/, SYS DIR ./ ...)
//   CF                     the configuration file, one record per "cf" block
//   ERRORS.VTX EKXX00.HLP  message and help texts (system directory)
//   T$Temp/                the temporary directory
//   data/                  the data root (CurrDir)
//   data/<system code>CO   the company file, one record per company
//   data/<CC>/SetUp.CNF    one folder per company
//
// Description: one statement per line; blank lines and lines starting with
// "#" are skipped. Words are separated by blanks; the last operand of a
// statement runs to the end of the line. In texts "\xHH" stands for the
// byte HH and "\\" for a backslash.
//
//   systemcode XX               system code (System.CNF and the CF records)
//   datadir data/               the data root, relative to the tree
//   user VTX                    user code the change stamps carry
//   stamp 20240101 120000       date and time the change stamps carry
//   system KEY = VALUE          a System.CNF line (added or replacing a default)
//   errors builtin|none|FILE    ERRORS.VTX built from the suite's message
//                               source, left out, or made from FILE (a
//                               ".txt" source is built, anything else copied)
//   help builtin|none|FILE      EKXX00.HLP the same way
//   templates FOLDER            every record template ("*.xxx") of FOLDER
//                               (the build's data folder holds the suite's)
//                               copied into the system directory
//
//   cf KEY                      starts a configuration record (key of up to 12)
//     description TEXT          the named texts of the record:
//     dataroot sysdir suppressed marker txdatabase txfile datapath text407
//     runmode header sort dircode systemcode currency soa commission
//     capacity text680 path text760 prefix  TEXT
//     text OFFSET TEXT          a text field by its record offset
//     flag W.B 0|1              the working flag of bit B of the word at W
//                               (true or false as the record decodes it)
//     value W.B N               a two-bit value or code whose low bit is B
//     byte OFFSET N             a byte of the record (575, 812-819, 824 ...)
//     word OFFSET N             a raw 16-bit word (58 run-option defaults ...)
//     option KEY = VALUE        an engine option the configuration record
//                               keeps (docs/engine.md, "Engine options")
//   Defaults: dataroot = datadir, sysdir "./", systemcode, currency "USD",
//   marker "SetUp.CNF", datapath "<data root>??/", runmode "Monthly", all
//   flag words zero.
//
//   company CC NAME             starts a company: its record in the company
//                               file and its folder with SetUp.CNF
//     language NAME             (default ENGLISH)
//     line N TEXT               text line 1-3 of the company record
//     setup KEY = VALUE         a SetUp.CNF line (default: CEDING COMPANY CC)
//     nosetup                   the folder gets no SetUp.CNF
//     nofolder                  the company has a record but no folder
//     file NAME TEXT            a plain file in the company folder
//     option KEY = VALUE        an engine option of the company's ENGINE.CNF
//                               (one line each, in the order given)
//     datafile NAME TYPE KEYLEN RECLEN VERSION [external]
//                               an empty indexed data file in the company
//                               folder ("external": with its ".idx" key file)
//       record KEY TEXT         a record of that data file: the text, blank
//                               padded to the record length; the writer
//                               fills its change stamp
//   end                         ends a "cf" or "company" block; a "datafile"
//                               outside a company block lies in the data root
//
// Numbers may be decimal or "0x" hexadecimal. Exit code 0 when the tree was
// written, 1 on a failure, 4 for a bad command line or description.
#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/directories.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/helpfile.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companyfile.h"
#include "files/companysetup.h"
#include "files/indexfiles.h"
#include "files/newfiles.h"
#include "platform/paths.h"
#include "reinsurance/engineoptions.h"
#include "tools/toolrun.h"

namespace fs = std::filesystem;

namespace {

struct tDescriptionError {
  std::string text;
};

[[noreturn]] void Bad(size_t line, const std::string& text) {
  throw tDescriptionError{"line " + std::to_string(line) + ": " + text};
}

struct tDataFileSpec {
  std::string name, type, version;
  int keyLength = 0, recordLength = 0;
  bool external = false;
  std::vector<std::pair<std::string, std::string>> records;
};

struct tCFOp {
  enum Kind { Text, Flag, Value, Byte, Word, Bit } kind;
  size_t offset = 0;
  int bit = 0;
  uint32_t number = 0;
  std::string text;
};

struct tCFSpec {
  std::string key;
  std::vector<tCFOp> ops;
};

struct tCompanySpec {
  std::string code, name, language = "ENGLISH";
  std::array<std::string, 3> lines;
  std::vector<std::pair<std::string, std::string>> setup;
  bool setupFile = true, folder = true;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::pair<std::string, std::string>> engine;  // ENGINE.CNF options
  std::vector<tDataFileSpec> datafiles;
};

struct tDescription {
  std::string systemCode = "XX", dataDir = "data/", user = "VTX";
  int32_t stampDate = 20240101, stampTime = 120000;
  std::vector<std::pair<std::string, std::string>> system;
  std::string errors = "builtin", help = "builtin";
  std::string templates;
  std::vector<tCFSpec> cfs;
  std::vector<tCompanySpec> companies;
  std::vector<tDataFileSpec> rootDatafiles;
};

// The named text fields of the CF record: offset and width.
const std::map<std::string, std::pair<size_t, size_t>>& CFTextFields() {
  static const std::map<std::string, std::pair<size_t, size_t>> fields = {
      {"description", {12, 40}}, {"dataroot", {87, 40}},    {"sysdir", {127, 40}},   {"suppressed", {167, 80}},
      {"marker", {247, 40}},     {"txdatabase", {287, 40}}, {"txfile", {327, 40}},   {"datapath", {367, 40}},
      {"text407", {407, 40}},    {"runmode", {447, 40}},    {"header", {487, 40}},   {"sort", {527, 40}},
      {"dircode", {567, 8}},     {"systemcode", {576, 8}},  {"currency", {584, 4}},  {"soa", {588, 12}},
      {"commission", {600, 40}}, {"capacity", {640, 40}},   {"text680", {680, 40}},  {"path", {720, 40}},
      {"text760", {760, 40}},    {"prefix", {802, 10}},
  };
  return fields;
}

std::string Unescape(const std::string& s, size_t line) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out += s[i];
    } else if (s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i + 1] == 'x' && i + 3 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 2])) &&
               std::isxdigit(static_cast<unsigned char>(s[i + 3]))) {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      (void)line;
      out += s[i];
    }
  }
  return out;
}

uint32_t Number(const std::string& word, size_t line, uint32_t max) {
  try {
    size_t used = 0;
    unsigned long v = std::stoul(word, &used, 0);
    if (used != word.size() || v > max) Bad(line, "number out of range: " + word);
    return static_cast<uint32_t>(v);
  } catch (const std::logic_error&) {
    Bad(line, "not a number: " + word);
  }
}

// Splits off the first word; `rest` keeps the remainder without leading blanks.
std::string FirstWord(const std::string& text, std::string& rest) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) {
    rest.clear();
    return "";
  }
  size_t e = text.find_first_of(" \t", b);
  std::string word = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
  size_t r = e == std::string::npos ? std::string::npos : text.find_first_not_of(" \t", e);
  rest = r == std::string::npos ? "" : text.substr(r);
  return word;
}

// "KEY = VALUE": the key without trailing blanks, the value as written after "= ".
void KeyValue(const std::string& text, size_t line, std::string& key, std::string& value) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) Bad(line, "expected KEY = VALUE");
  key = text.substr(0, eq);
  while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
  value = text.substr(eq + 1);
  if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  value = Unescape(value, line);
}

// The row of "KEY = VALUE" of an option statement: one of ENGINE.CNF in a
// company block (`engineCnf`), one of the configuration record in a cf block.
const tEngineOption& EngineOption(const std::string& text, size_t line, bool engineCnf, std::string& key,
                                  std::string& value) {
  KeyValue(text, line, key, value);
  const tEngineOption* o = FindEngineOption(key);
  if (!o) Bad(line, "unknown engine option " + key);
  if ((o->Place == tOptionPlace::EngineCnf) != engineCnf)
    Bad(line, key + " is kept in the " + OptionPlaceText(*o) + ": set it in " +
                  (o->Place == tOptionPlace::EngineCnf ? "a company block" : "a cf block"));
  return *o;
}

void BitAddress(const std::string& word, size_t line, size_t& offset, int& bit) {
  size_t dot = word.find('.');
  if (dot == std::string::npos) Bad(line, "expected WORD.BIT: " + word);
  offset = Number(word.substr(0, dot), line, 2499);
  bit = static_cast<int>(Number(word.substr(dot + 1), line, 15));
}

tDataFileSpec DataFileStatement(const std::string& rest, size_t line) {
  std::istringstream in(rest);
  tDataFileSpec d;
  std::string key, rec, extra;
  if (!(in >> d.name >> d.type >> key >> rec >> d.version)) Bad(line, "datafile NAME TYPE KEYLEN RECLEN VERSION");
  d.keyLength = static_cast<int>(Number(key, line, kMaxKeySize));
  d.recordLength = static_cast<int>(Number(rec, line, 65535));
  if (d.keyLength < 1 || d.recordLength < 1) Bad(line, "key and record lengths must be above 0");
  if (d.type.size() != 2) Bad(line, "a file type has two characters");
  if (d.version.size() != 4) Bad(line, "a file version has four characters");
  if (in >> extra) {
    if (extra != "external") Bad(line, "unknown word " + extra);
    d.external = true;
  }
  if (d.name.find_first_of("/\\") != std::string::npos || d.name == "." || d.name == "..")
    Bad(line, "a data file name is a plain file name");
  return d;
}

tDescription ReadDescription(std::istream& in) {
  tDescription desc;
  enum { None, CF, Company } block = None;
  tDataFileSpec* datafile = nullptr;
  std::string raw;
  size_t line = 0;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string rest;
    std::string word = FirstWord(raw, rest);
    if (word.empty() || word[0] == '#') continue;

    if (word == "end") {
      block = None;
      datafile = nullptr;
    } else if (word == "systemcode") {
      desc.systemCode = rest;
      if (rest.empty() || rest.size() > 8 || rest.find_first_of("/\\:") != std::string::npos)
        Bad(line, "a system code has 1 to 8 characters and no separator");
    } else if (word == "datadir") {
      desc.dataDir = rest;
      if (!desc.dataDir.empty() && desc.dataDir.back() != '/') desc.dataDir += '/';
    } else if (word == "user") {
      if (rest.empty() || rest.size() > 3) Bad(line, "a user code has 1 to 3 characters");
      desc.user = rest;
    } else if (word == "stamp") {
      std::istringstream s(rest);
      std::string d, t;
      if (!(s >> d >> t)) Bad(line, "stamp yyyymmdd hhmmss");
      desc.stampDate = static_cast<int32_t>(Number(d, line, 21551231));
      desc.stampTime = static_cast<int32_t>(Number(t, line, 235959));
    } else if (word == "system") {
      std::string k, v;
      KeyValue(rest, line, k, v);
      desc.system.emplace_back(k, v);
    } else if (word == "errors" || word == "help") {
      if (rest.empty()) Bad(line, word + " builtin|none|FILE");
      (word == "errors" ? desc.errors : desc.help) = rest;
    } else if (word == "templates") {
      if (rest.empty()) Bad(line, "templates FOLDER");
      desc.templates = rest;
    } else if (word == "cf") {
      if (rest.empty() || rest.size() > kCFKeyLength) Bad(line, "a CF key has 1 to 12 characters");
      desc.cfs.push_back({rest, {}});
      block = CF;
      datafile = nullptr;
    } else if (word == "company") {
      std::string name;
      std::string code = FirstWord(rest, name);
      if (!IsValidCompanyCode(code) || code.size() != 2) Bad(line, "a company code is two letters, digits or $");
      tCompanySpec c;
      c.code = code;
      c.name = Unescape(name, line);
      desc.companies.push_back(c);
      block = Company;
      datafile = nullptr;
    } else if (word == "datafile") {
      auto& list = block == Company ? desc.companies.back().datafiles : desc.rootDatafiles;
      list.push_back(DataFileStatement(rest, line));
      datafile = &list.back();
    } else if (word == "record") {
      if (!datafile) Bad(line, "record outside a datafile");
      std::string text;
      std::string key = Unescape(FirstWord(rest, text), line);
      datafile->records.emplace_back(key, Unescape(text, line));
    } else if (block == CF) {
      tCFSpec& cf = desc.cfs.back();
      tCFOp op{tCFOp::Text};
      auto named = CFTextFields().find(word);
      if (named != CFTextFields().end()) {
        op.offset = named->second.first;
        op.text = Unescape(rest, line);
      } else if (word == "text") {
        std::string text;
        std::string at = FirstWord(rest, text);
        op.offset = Number(at, line, 2499);
        op.text = Unescape(text, line);
        bool known = false;
        for (const auto& [n, f] : CFTextFields()) known = known || f.first == op.offset;
        if (!known) Bad(line, "no text field at offset " + at);
      } else if (word == "flag" || word == "value") {
        std::string v;
        std::string at = FirstWord(rest, v);
        op.kind = word == "flag" ? tCFOp::Flag : tCFOp::Value;
        BitAddress(at, line, op.offset, op.bit);
        op.number = Number(v, line, word == "flag" ? 1 : 4);
        bool known = false;
        for (const tCFBitField& f : CFBitFields()) {
          bool oneBit = f.Rule == tCFBitRule::kSetTrue || f.Rule == tCFBitRule::kClearTrue;
          if (f.Offset == op.offset && f.Bit == op.bit && oneBit == (op.kind == tCFOp::Flag)) known = true;
        }
        if (!known) Bad(line, "the record decodes no " + word + " at " + at);
      } else if (word == "byte" || word == "word") {
        std::string v;
        std::string at = FirstWord(rest, v);
        op.kind = word == "byte" ? tCFOp::Byte : tCFOp::Word;
        op.offset = Number(at, line, word == "byte" ? 2499 : 2498);
        op.number = Number(v, line, word == "byte" ? 255 : 65535);
      } else if (word == "option") {
        std::string k, v;
        const tEngineOption& o = EngineOption(rest, line, false, k, v);
        tOptionValue value;
        std::string error;
        if (!ParseOptionValue(o, v, value, error)) Bad(line, error);
        op.kind = o.Place == tOptionPlace::ConfigurationFlag ? tCFOp::Flag : tCFOp::Bit;
        op.offset = o.Word;
        op.bit = o.Bit;
        op.number = value.On != o.OnWhenClear ? 1 : 0;
      } else {
        Bad(line, "unknown statement in a cf block: " + word);
      }
      cf.ops.push_back(op);
    } else if (block == Company) {
      tCompanySpec& c = desc.companies.back();
      if (word == "language") {
        c.language = rest;
      } else if (word == "line") {
        std::string text;
        std::string n = FirstWord(rest, text);
        uint32_t i = Number(n, line, 3);
        if (i < 1) Bad(line, "line 1 to 3");
        c.lines[i - 1] = Unescape(text, line);
      } else if (word == "setup") {
        std::string k, v;
        KeyValue(rest, line, k, v);
        c.setup.emplace_back(k, v);
      } else if (word == "nosetup") {
        c.setupFile = false;
      } else if (word == "nofolder") {
        c.folder = false;
      } else if (word == "file") {
        std::string text;
        std::string name = FirstWord(rest, text);
        if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
          Bad(line, "a file name is a plain file name");
        c.files.emplace_back(name, Unescape(text, line));
        if (!c.engine.empty() && UpperAscii(name) == "ENGINE.CNF") Bad(line, "ENGINE.CNF is both a file and options");
      } else if (word == "option") {
        for (const auto& f : c.files)
          if (UpperAscii(f.first) == "ENGINE.CNF") Bad(line, "ENGINE.CNF is both a file and options");
        std::string k, v;
        const tEngineOption& o = EngineOption(rest, line, true, k, v);
        tOptionValue value;
        std::string error;
        if (!ParseOptionValue(o, v, value, error)) Bad(line, error);
        c.engine.emplace_back(o.Key, v);
      } else {
        Bad(line, "unknown statement in a company block: " + word);
      }
    } else {
      Bad(line, "unknown statement: " + word);
    }
  }
  return desc;
}

// ---- Writing -----------------------------------------------------------------------------

struct tWriteError {
  std::string text;
};
[[noreturn]] void Fail(const std::string& text) { throw tWriteError{text}; }

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::string error;
  if (!tooling::WriteOutputFile(path.string(), bytes, error)) Fail("cannot write " + path.string() + " (" + error + ")");
}

std::string ReadBytes(const fs::path& path) {
  std::string bytes, error;
  if (!tooling::ReadInputFile(path.string(), bytes, error)) Fail("cannot read " + path.string() + " (" + error + ")");
  return bytes;
}

std::string CNFLine(const std::string& key, const std::string& value) {
  std::string k = key;
  if (k.size() < 17) k.resize(17, ' ');
  return k + value + "\r\n";
}

// The suite's source of a data file: VT_SOURCE_DIR, then the source tree
// the program was built from, then the folders above the program; never
// the working folder.
fs::path FindSource(const std::string& relative) {
  std::vector<fs::path> bases;
  if (const char* env = std::getenv("VT_SOURCE_DIR")) bases.emplace_back(env);
#ifdef VT_BUILT_FROM
  bases.emplace_back(VT_BUILT_FROM);
#endif
  for (fs::path p = fs::path(platform::ProgramDirectory()); !p.empty(); p = p.parent_path()) {
    bases.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (const fs::path& b : bases)
    if (fs::exists(b / relative)) return b / relative;
  Fail("cannot find " + relative + " (set VT_SOURCE_DIR)");
}

std::vector<std::string> SourceLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// errors.txt: the number, blanks or a tab, the text.
std::string BuildErrors(const fs::path& source) {
  std::vector<tMessageSource> messages;
  size_t n = 0;
  for (const std::string& line : SourceLines(source)) {
    ++n;
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    uint32_t number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number <= 65535)
      number = number * 10 + static_cast<uint32_t>(line[i++] - '0');
    if (i == 0 || number > 65535 || (i < line.size() && line[i] != ' ' && line[i] != '\t'))
      Fail(source.string() + ":" + std::to_string(n) + ": a line must begin with a message number");
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string text = line.substr(i);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    messages.push_back({static_cast<uint16_t>(number), text});
  }
  std::string bytes, error;
  if (!BuildErrorsFile(messages, bytes, error)) Fail(source.string() + ": " + error);
  return bytes;
}

// help.txt: "@topic NAME", "@link TEXT", "@xlink TEXT", "@@" for "@", text lines.
std::string BuildHelp(const fs::path& source) {
  std::vector<tHelpSourceTopic> topics;
  auto dropTrailingBlanks = [&]() {
    if (topics.empty()) return;
    auto& r = topics.back().records;
    while (!r.empty() && r.back().kind == tHelpSourceRecord::Text && r.back().text.empty()) r.pop_back();
  };
  for (const std::string& line : SourceLines(source)) {
    if (line.rfind("@topic ", 0) == 0) {
      dropTrailingBlanks();
      std::string name = line.substr(7);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      topics.push_back({name, {}});
    } else if (topics.empty()) {
      continue;
    } else if (line.rfind("@link ", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::ListedLink, line.substr(6)});
    } else if (line.rfind("@xlink ", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::Link, line.substr(7)});
    } else if (line.rfind("@@", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::Text, line.substr(1)});
    } else {
      topics.back().records.push_back({tHelpSourceRecord::Text, line});
    }
  }
  dropTrailingBlanks();
  std::string bytes, error;
  if (!BuildHelpFile(topics, bytes, error)) Fail(source.string() + ": " + error);
  return bytes;
}

void MakeTextDataFile(const std::string& what, const std::string& setting, const std::string& builtinSource,
                      const fs::path& target, bool errors) {
  if (setting == "none") return;
  fs::path source = setting == "builtin" ? FindSource(builtinSource) : fs::path(setting);
  if (source.extension() == ".txt") {
    WriteBytes(target, errors ? BuildErrors(source) : BuildHelp(source));
  } else {
    WriteBytes(target, ReadBytes(source));
  }
  (void)what;
}

// The system directory of the tree, relative to it ("SYS DIR").
fs::path SystemDirectoryOf(const std::vector<std::pair<std::string, std::string>>& lines) {
  for (const auto& [k, v] : lines)
    if (k == "SYS DIR") return fs::path(v);
  return fs::path(".");
}

void CopyTemplates(const fs::path& folder, const fs::path& target) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".xxx") found.push_back(it->path());
  if (ec) Fail("templates: cannot read " + folder.string() + " (" + ec.message() + ")");
  if (found.empty()) Fail("templates: no record template (*.xxx) in " + folder.string());
  fs::create_directories(target);
  for (const fs::path& f : found) WriteBytes(target / f.filename(), ReadBytes(f));
}

// The run clock the change stamps carry.
void SetStampClock(const tDescription& desc) {
  using namespace std::chrono;
  const int y = desc.stampDate / 10000, m = desc.stampDate / 100 % 100, d = desc.stampDate % 100;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) Fail("stamp: not a date: " + std::to_string(desc.stampDate));
  ProgramInfo.RunYear = static_cast<uint16_t>(y);
  ProgramInfo.RunMonth = static_cast<uint16_t>(m);
  ProgramInfo.RunDay = static_cast<uint16_t>(d);
  ProgramInfo.RunWeekday = static_cast<uint16_t>(weekday{sys_days{ymd}}.c_encoding());
  ProgramInfo.RunHour = static_cast<uint16_t>(desc.stampTime / 10000);
  ProgramInfo.RunMinute = static_cast<uint16_t>(desc.stampTime / 100 % 100);
  ProgramInfo.RunSecond = static_cast<uint16_t>(desc.stampTime % 100);
  ProgramInfo.RunMillisecond = 0;
}

// A new empty data file at `folder`/`name`, made by the new-file writer.
void CreateDataFile(const fs::path& folder, const tDataFileSpec& d) {
  const fs::path target = folder / d.name;
  // The writer names the file folder + prefix + type; other names are moved into place.
  std::string prefix;
  bool direct = d.name.size() >= d.type.size() && d.name.compare(d.name.size() - d.type.size(), d.type.size(), d.type) == 0;
  if (direct) prefix = d.name.substr(0, d.name.size() - d.type.size());
  else prefix = "T$new";
  const std::string where = "C:" + folder.string() + "/" + prefix;
  tIdxFile data, keys;
  tIndexHeader header;
  const auto key = static_cast<uint8_t>(d.keyLength);
  const auto rec = static_cast<uint16_t>(d.recordLength);
  bool ok = d.external ? CreateEmptyExternalFile(data, keys, header, d.type, where, key, rec, d.version, d.name)
                       : CreateNewFile(data, header, d.type, where, key, rec, d.version, d.name);
  // The record length goes into the header, so that the empty file tells it.
  header.RecordLength = rec;
  if (ok) ok = WriteHeader(header, data, d.external ? keys : data);
  data.Close();
  keys.Close();
  if (!ok) Fail("cannot make " + target.string());
  if (!direct) {
    const fs::path made = folder / (prefix + d.type);
    const platform::tIoResult moved = platform::RenameFile(made.string(), target.string());
    if (!moved.Ok()) Fail("cannot make " + target.string() + " (" + moved.Text() + ")");
    if (d.external) {
      const platform::tIoResult key = platform::RenameFile(made.string() + ".idx", target.string() + ".idx");
      if (!key.Ok()) Fail("cannot make " + target.string() + ".idx (" + key.Text() + ")");
    }
  }
  if (d.records.empty()) return;
  if (d.external) Fail(target.string() + ": records of files with a key file are not written here");
  tIndexFilesClass file;
  if (!file.OpenFile(d.name, "C:" + folder.string() + "/", d.name, d.version, rec, true, true))
    Fail("cannot open " + target.string());
  for (const auto& [k, text] : d.records) {
    std::string record(rec, ' ');
    if (rec >= kChangeStampSize) std::fill(record.end() - kChangeStampSize, record.end(), '\0');
    record.replace(0, std::min<size_t>(text.size(), rec), text.substr(0, rec));
    if (!file.WriteRecord(k, record)) Fail("cannot write record " + k + " of " + target.string());
  }
  file.CloseFile();
}

// A configuration record: blank texts, zero flag words and bytes, the
// defaults, then the statements of its block.
std::string MakeCFRecord(const tDescription& desc, const tCFSpec& cf) {
  std::string r(kCFRecordLength, ' ');
  auto zero = [&](size_t from, size_t to) { std::fill(r.begin() + static_cast<long>(from), r.begin() + static_cast<long>(to), '\0'); };
  zero(52, 87);
  zero(575, 576);
  zero(800, 802);
  zero(812, 827);
  zero(827, kCFRecordLength);
  auto text = [&](size_t offset, const std::string& value) {
    for (const auto& [n, f] : CFTextFields())
      if (f.first == offset) {
        if (value.size() > f.second)
          Fail("CF " + cf.key + ": text at " + std::to_string(offset) + " is longer than " + std::to_string(f.second));
        PackCFText(value, &r[offset], f.second);
      }
  };
  PackCFText(cf.key, &r[0], kCFKeyLength);
  text(87, desc.dataDir);
  text(127, "./");
  text(576, desc.systemCode);
  text(584, "USD");
  text(247, "SetUp.CNF");
  text(367, desc.dataDir + "?\?/");  // "??" becomes the company code at company set-up
  text(447, "Monthly");
  for (const tCFOp& op : cf.ops) {
    if (op.kind == tCFOp::Text) text(op.offset, op.text);
    if (op.kind == tCFOp::Byte) r[op.offset] = static_cast<char>(op.number);
    if (op.kind == tCFOp::Word) {
      r[op.offset] = static_cast<char>(op.number & 0xFF);
      r[op.offset + 1] = static_cast<char>(op.number >> 8);
    }
    if (op.kind == tCFOp::Bit) {
      char& byte = r[op.offset + static_cast<size_t>(op.bit / 8)];
      const auto mask = static_cast<char>(1 << (op.bit % 8));
      byte = static_cast<char>(op.number ? (byte | mask) : (byte & ~mask));
    }
  }
  // Flags and values through the record's own decoding and encoding.
  tCFClass record;
  record.Decode(r);
  for (const tCFOp& op : cf.ops) {
    if (op.kind != tCFOp::Flag && op.kind != tCFOp::Value) continue;
    for (const tCFBitField& f : CFBitFields()) {
      if (f.Offset != op.offset || f.Bit != op.bit) continue;
      uint8_t& target = f.Flags ? (record.Calc.*f.Flags).Bit[f.Bit] : record.Calc.*f.Value;
      target = static_cast<uint8_t>(op.number);
    }
  }
  std::vector<std::string> problems;
  std::string image;
  if (!record.Encode(image, &problems)) Fail("CF " + cf.key + ": " + (problems.empty() ? "" : problems.front()));
  return image;
}

void WriteTree(const tDescription& desc, const fs::path& root) {
  fs::create_directories(root);
  fs::create_directories(root / "T$Temp");
  fs::path dataRoot = (root / desc.dataDir).lexically_normal();
  if (!dataRoot.has_filename()) dataRoot = dataRoot.parent_path();
  fs::create_directories(dataRoot);

  // System.CNF: the defaults, each replaced by a "system" line of its key.
  std::vector<std::pair<std::string, std::string>> lines = {
      {"SYSTEMCODE", desc.systemCode}, {"CURRDIR", desc.dataDir},   {"SYS DIR", "./"},
      {"TEMPORARY DIR", "T$Temp/"},    {"HELP DIR", "./"},          {"CURRENCY", "USD0"},
  };
  for (const auto& [k, v] : desc.system) {
    bool replaced = false;
    for (auto& l : lines)
      if (l.first == k) l.second = v, replaced = true;
    if (!replaced) lines.emplace_back(k, v);
  }
  std::string cnf;
  for (const auto& [k, v] : lines) cnf += CNFLine(k, v);
  WriteBytes(root / "System.CNF", cnf);

  MakeTextDataFile("ERRORS.VTX", desc.errors, "core/data/errors.txt", root / "ERRORS.VTX", true);
  MakeTextDataFile("EKXX00.HLP", desc.help, "core/data/help.txt", root / "EKXX00.HLP", false);
  if (!desc.templates.empty()) CopyTemplates(desc.templates, root / SystemDirectoryOf(lines));

  // The writers' settings: the stamps' user and clock, no change logs.
  UserCode = desc.user;
  ProgramInfo.ProgramCode = "vtXX97  ";
  ProgramInfo.Version = "D.01a";
  ProgramInfo.VersionNumber = 1;
  ProgramInfo.VersionLetter = 0;
  ProgramInfo.RunFlags = kRunTurboMode;
  ArchiveFlags[0] = ArchiveFlags[1] = 1;
  TemporaryDirectory = (root / "T$Temp").string() + "/";
  CurrDir = dataRoot.string() + "/";
  SystemCode = desc.systemCode;
  CompanyCode.clear();
  SetStampClock(desc);

  if (!desc.cfs.empty()) {
    tIdxFile file;
    tIndexHeader header;
    if (!CreateNewFile(file, header, "CF", "C:" + root.string() + "/", kCFKeyLength, kCFRecordLength, "000a",
                       "Configuration File"))
      Fail("cannot make the CF file");
    file.Close();
    tIndexFilesClass cf;
    if (!cf.OpenFile("CF", "C:" + root.string() + "/", "Configuration File", "000a", kCFRecordLength, true, true))
      Fail("cannot open the CF file");
    for (const tCFSpec& c : desc.cfs) {
      std::string record = MakeCFRecord(desc, c);
      if (!cf.WriteRecord(record.substr(0, kCFKeyLength), record)) Fail("cannot write CF record " + c.key);
    }
    cf.CloseFile();
  }

  if (!desc.companies.empty()) {
    tIdxFile file;
    tIndexHeader header;
    if (!CreateNewFile(file, header, "CO", "C:" + dataRoot.string() + "/" + desc.systemCode, 2, kCORecordLength,
                       "0010", "Company"))
      Fail("cannot make the company file");
    file.Close();
    tCOClass co;
    if (!co.OpenCompanyFile(true, true)) Fail("cannot open the company file");
    for (const tCompanySpec& c : desc.companies) {
      std::string record = MakeCompanyRecord(c.code, c.name, c.language, c.lines);
      if (!co.WriteRecord(c.code, record)) Fail("cannot write the company record " + c.code);
    }
    co.CloseFile();
  }

  for (const tCompanySpec& c : desc.companies) {
    if (!c.folder) continue;
    const fs::path dir = dataRoot / c.code;
    fs::create_directories(dir);
    if (c.setupFile) {
      std::string setup;
      if (c.setup.empty()) setup = CNFLine("CEDING COMPANY", c.code);
      for (const auto& [k, v] : c.setup) setup += CNFLine(k, v);
      WriteBytes(dir / "SetUp.CNF", setup);
    }
    for (const auto& [name, text] : c.files) WriteBytes(dir / name, text);
    if (!c.engine.empty()) {
      std::string cnf;
      for (const auto& [k, v] : c.engine) cnf += CNFLine(k, v);
      WriteBytes(dir / "ENGINE.CNF", cnf);
    }
    for (const tDataFileSpec& d : c.datafiles) CreateDataFile(dir, d);
  }
  for (const tDataFileSpec& d : desc.rootDatafiles) CreateDataFile(dataRoot, d);
}

int Usage() {
  std::cerr << "usage: vtmkcompany <description|-> <output folder>\n";
  return 4;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  if (argc != 3) return Usage();
  const std::string source = argv[1];
  tDescription desc;
  try {
    if (source == "-") {
      desc = ReadDescription(std::cin);
    } else {
      std::string bytes, error;
      if (!tooling::ReadInputFile(source, bytes, error)) {
        std::cerr << "vtmkcompany: cannot read " << source << " (" << error << ")\n";
        return 1;
      }
      std::istringstream in(bytes);
      desc = ReadDescription(in);
    }
  } catch (const tDescriptionError& e) {
    std::cerr << "vtmkcompany: " << source << ": " << e.text << '\n';
    return 4;
  }
  try {
    std::error_code ec;
    fs::path root = fs::absolute(argv[2], ec);
    if (ec) throw tWriteError{"bad output folder " + std::string(argv[2])};
    root = root.lexically_normal();
    if (!root.has_filename()) root = root.parent_path();
    WriteTree(desc, root);
  } catch (const tWriteError& e) {
    std::cerr << "vtmkcompany: " << e.text << '\n';
    return 1;
  } catch (const fs::filesystem_error& e) {
    std::cerr << "vtmkcompany: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtmkcompany", [&] { return ToolMain(argc, argv); });
}
