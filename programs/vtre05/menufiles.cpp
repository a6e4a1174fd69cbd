/*
 * Reads menu files into one linked list of records and fills in the macros of menu texts.
 * InitializeMenus finds a file, loads its lines into Reader, then lets ReadMenuLine take the next
 * item and MenuInitialization append it to MenuList. A call while the list already holds records
 * counts as nested: its records go behind the others and MenuList.Current points at the first of
 * them, or is null when none was added. Reader, FileHasRecord and FilesRead are shared, so one
 * file must be finished before the next is begun. ExpandMenuMacros works on texts afterwards and
 * may ask the user for values.
 */
#include "programs/vtre05/menufiles.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/filechooser.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/cfrecord.h"
#include "files/companyfile.h"
#include "files/companysetup.h"
#include "files/globalfiles.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "programs/vtre05/userdata.h"
#include "records/zipcontrol.h"

#include <filesystem>

// Owned holds the records; the links and the pointers kept by menu items are borrowed from it.
tMenuList MenuList;
// One node for the first record of each nested file. The first record of the main menu gets none.
std::vector<tMenuTopNode> MenuTop;
std::string MainMenuTitle;
// The date confirmed last at a date prompt, as yyyymmdd; 0 until there was one.
int32_t PromptedReportDate = 0;

namespace {

// Menu files are small; a larger one is not a menu file.
constexpr int64_t kMenuFileLimit = 16 * 1024 * 1024;

// The fields of the item line just read.
struct tMenuLine {
  // Column text as it stands in the file, blanks included; whoever uses it trims it.
  std::string Program, Levels, Image, Flags, Caption, Parameters;
  bool Visible = false, Enabled = false, NeedsZip = false;
  // Counts from 1, for messages to the user.
  size_t LineNumber = 0;
};

// The menu file being read: its lines (CR LF or LF) and the next one.
struct tMenuReader {
  std::string Path;
  std::vector<std::string> Lines;
  size_t Next = 0;
  tMenuLine Item;
  bool AtEnd() const { return Next >= Lines.size(); }
};
tMenuReader Reader;
// The title of the file being read, for its MenuTop node.
std::string ReadingTitle;
// Whether the file being read has given a record yet (its descriptions
// belong to its own records only).
bool FileHasRecord = false;
// The menu files read so far, by their full path: each is read once, so a
// file that names itself, or a circle of files, ends.
std::set<std::string> FilesRead;

std::string FullPath(const std::string& path) {
  std::error_code ec;
  // Two spellings of one file, through "..", a link or a relative path, must give the same text,
  // or FilesRead would let it be read twice. On an error the path is used as given.
  const std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
  return ec ? path : full.string();
}

std::string Column(const std::string& line, size_t from, size_t width) {
  // A short line is allowed: columns past its end are empty. Without this test substr would throw.
  if (from >= line.size()) return "";
  return line.substr(from, width);
}

std::string TrimRightBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

bool Contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

bool LevelReached(const std::string& levels, size_t i) {
  // A missing level digit restricts nothing. With levels "58" a user of level '5' sees the item
  // and one of level '8' can use it. A blank counts as reached too, since its code is below that
  // of any digit.
  if (i >= levels.size()) return true;
  return UserLevel >= static_cast<uint8_t>(levels[i]);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::error_code ec;
  // Keeps directories out, which could otherwise pass for an existing path.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  platform::tFile f;
  if (!f.Open(path, platform::tOpenMode::ReadOnly).Ok()) return false;
  TraceFile(f.Handle(), path);
  const int64_t size = f.Size();
  std::string bytes;
  // The file is taken whole or not at all; a menu cut off in the middle would lack items without
  // anyone noticing.
  bool ok = size >= 0 && size <= kMenuFileLimit;
  if (ok && size > 0) {
    bytes.resize(static_cast<size_t>(size));
    ok = f.ReadExactAt(0, bytes.data(), bytes.size()).Ok();
  }
  if (!ok) {
    TraceObject.TraceLine("Menu file [" + path + "] could not be read whole - not including it");
    return false;
  }
  size_t start = 0;
  // "a", CR LF, "b" gives the two lines "a" and "b". A line feed at the very end adds no empty
  // line, but empty lines in between are kept so that line numbers stay right.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    std::string line = bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

// Changes only a to z and leaves other bytes alone. The length stays the same, so a position found
// is valid in the text itself.
char UpperByte(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Position of `upperMacro` in `text` at or after `from`, any case.
size_t FindNoCase(const std::string& text, const std::string& upperMacro, size_t from) {
  if (upperMacro.empty() || text.size() < upperMacro.size()) return std::string::npos;
  for (size_t i = from; i + upperMacro.size() <= text.size(); ++i) {
    if (UpperByte(text[i]) != upperMacro[0]) continue;
    size_t k = 1;
    while (k < upperMacro.size() && UpperByte(text[i + k]) == upperMacro[k]) ++k;
    if (k == upperMacro.size()) return i;
  }
  return std::string::npos;
}

// Replaces every occurrence of `macro` (any case) from the left; the text
// put in is not searched again.
void ReplaceMacro(std::string& text, const std::string& macro, const std::string& value) {
  // The search compares in capitals, so callers may write a macro in any case, such as "[DirCd]".
  const std::string upperMacro = UpperAscii(macro);
  size_t pos = 0;
  while (pos < text.size()) {
    size_t at = FindNoCase(text, upperMacro, pos);
    if (at == std::string::npos) return;
    text.replace(at, macro.size(), value);
    pos = at + value.size();
  }
}

void Cut(std::string& text, size_t maxLength) {
  if (text.size() > maxLength) text.resize(maxLength);
}

// Level digit of a two-letter file code in UserFileLevels (the first digit
// for a code that is not in the list).
char FileLevelDigit(const std::string& code) {
  // Each code takes three characters with its semicolon, so the position divided by 3 is the index
  // of its digit. In "PO;CL;RE;" the code CL is found at 3, p is 4, and 4 / 3 = 1 picks the second
  // digit. When the level text is too short the answer is '0'.
  size_t found = UserFileCodes.find(code + ";");
  size_t p = found == std::string::npos ? 0 : found + 1;  // 1-based position, 0 absent
  size_t index = p / 3;
  return index < UserFileLevels.size() ? UserFileLevels[index] : '0';
}

// The steps work one after the other on the same text, so a value put in early may hold a macro
// that a later step replaces, but not the other way round. False comes only from a prompt without
// a usable answer; the text is then partly expanded and must not be used.
bool ExpandMacros(std::string& text, size_t maxLength, const MenuRecord* record, const std::string& systemText,
                  bool askPrompts) {
  ReplaceMacro(text, "??", CompanyCode);
  ReplaceMacro(text, "###", UserCode.substr(0, 3));
  ReplaceMacro(text, "[CNF]", TrimBlanks(CF.Calc.Key));
  ReplaceMacro(text, "[CC]", CompanyCode);
  ReplaceMacro(text, "[USER]", UserCode);
  ReplaceMacro(text, "[CF]", TrimBlanks(CFKey));
  ReplaceMacro(text, "[DirCd]", TrimBlanks(CF.Calc.DirectoryCode));
  // The short form of a path is the path itself here, so the file manager's
  // programs get CurrDir too.
  if (record) ReplaceMacro(text, "[CURRDIR]", CurrDir);
  ReplaceMacro(text, "[SYSDIR]", SysDir);
  ReplaceMacro(text, "[SYS]", systemText);
  // Six characters from the third on: 20240315 would give 240315. The clock is asked only when the
  // macro is there.
  if (FindNoCase(text, "[TODAY]", 0) != std::string::npos) ReplaceMacro(text, "[TODAY]", TodayYMD().substr(2, 6));
  if (record && Contains(UpperAscii(record->Parameters), "JQVSE"))
    ReplaceMacro(text, "[JQVSE]", SecurityCodeText(*record));
  ReplaceMacro(text, "[OSWAIT]", OSPlatform == 0 ? "/Wait" : "/W");
  // Off while menu file names are resolved, so that reading a menu puts no questions to the user.
  if (askPrompts && !ExpandPromptMacros(text, maxLength)) return false;
  Cut(text, maxLength);
  return true;
}

// Takes file and line from Reader, so it makes sense only while a menu file is being read.
void ReportMenuLimit(const std::string& what) {
  TraceObject.TraceLine("Menu file [" + Reader.Path + "] line " + std::to_string(Reader.Item.LineNumber) + ": " +
                        what);
  std::fprintf(stderr, "%s: menu file %s line %zu: %s\n", TrimBlanks(ProgramInfo.ProgramCode).c_str(),
               Reader.Path.c_str(), Reader.Item.LineNumber, what.c_str());
}

}  // namespace

// ---- Reading ---------------------------------------------------------------

void ClearMenus() {
  // Must be emptied along with the list, or the next start would refuse the same menu files as
  // read already.
  FilesRead.clear();
  // Destroys the records. Menu items and buttons made from them hold bare pointers and may not be
  // used after this.
  MenuList = tMenuList();
  MenuTop.clear();
  MainMenuTitle.clear();
  PromptedReportDate = 0;
}

std::string ResolveMenuFileName(const std::string& name) {
  std::string path = MasterDirectory + name;
  // A bare name is looked for in the Menus folder when there is one; a name with a folder in it is
  // taken from MasterDirectory.
  if (name.find('\\') == std::string::npos && name.find('/') == std::string::npos) {
    std::string menus = platform::FindExisting(MasterDirectory + "Menus");
    if (platform::DirectoryExists(menus)) path = menus + "/" + name;
  }
  // Tested before the expansion, which takes the macro out of the text.
  const bool hasSystemMacro = Contains(UpperAscii(path), "[SYS]");
  std::string expanded = path;
  // Works on a copy, so `path` keeps its macros for the second try. "MENU[SYS].TXT" with the
  // system code EK is sought as MENUEK.TXT and, when that is missing, as MENUadm.TXT.
  ExpandMacros(expanded, kMacroTextLength, MenuList.Current, SystemCode, false);
  std::string found = platform::FindExisting(expanded);
  if (!platform::FileExists(found) && hasSystemMacro) {
    // The text that stood for the system code becomes "adm".
    std::string fallback = path;
    ExpandMacros(fallback, kMacroTextLength, MenuList.Current, "adm", false);
    found = platform::FindExisting(fallback);
  }
  // The path may still name no file; InitializeMenus tests that.
  return found;
}

// The next item line; true when the user may see it. Comment lines are
// skipped, description lines go to the current record.
bool ReadMenuLine() {
  // False means either a hidden item or the end of the file, so callers test AtEnd to tell them
  // apart. The item is reset first, so nothing is left over from the line before.
  tMenuLine& item = Reader.Item;
  item = tMenuLine();
  for (;;) {
    if (Reader.AtEnd()) return false;
    const std::string& line = Reader.Lines[Reader.Next++];
    const char first = line.empty() ? ' ' : line[0];
    if (first == '!') continue;
    if (first == '?') {
      if (FileHasRecord && MenuList.Last) MenuList.Last->Description = line.substr(1, 100);
      continue;
    }
    // Next has moved on already, so it equals the line's number counted from 1.
    item.LineNumber = Reader.Next;
    // Fixed columns: program 0 to 49, levels 50 to 52, image 53 to 64, flags 68 to 79, caption 80
    // to 129, parameters 130 to 279. Columns 65 to 67 are not read.
    item.Program = Column(line, 0, 50);
    item.Levels = Column(line, 50, 3);
    item.Image = Column(line, 53, 12);
    item.Flags = Column(line, 68, 12);
    item.Caption = Column(line, 80, 50);
    item.Parameters = Column(line, 130, 150);
    break;
  }
  // The first level digit decides about seeing the item, the second about using it.
  item.Visible = LevelReached(item.Levels, 0);
  item.Enabled = LevelReached(item.Levels, 1);
  item.NeedsZip = Contains(item.Flags, "Z");
  // The zip control counts as present only when it could be created.
  if (item.NeedsZip && ZipPresenceCode != 1) item.Enabled = false;
  return item.Visible;
}

// Splits the program column into folder and name for the record appended last, so that record must
// be in the list already. "TOOLS\EKXX00P" becomes the folder "TOOLS\" and the name "EKXX00P.EXE".
void NormalizeMenuProgramPath() {
  MenuRecord* r = MenuList.Last;
  const std::string column = TrimRightBlanks(Reader.Item.Program);
  if (!r || column.empty()) return;
  std::string rest;
  if (column.compare(0, 4, "DOS\\") == 0) {
    r->ProgramDirectory = "DOS\\";
    rest = column.substr(4);
  } else {
    // The search starts one character before the end, so a closing backslash stays with the name
    // and does not leave it empty. The length test keeps size() - 2 from wrapping round.
    size_t slash = column.size() > 1 ? column.find_last_of('\\', column.size() - 2) : std::string::npos;
    r->ProgramDirectory = slash == std::string::npos ? "" : column.substr(0, slash + 1);
    rest = slash == std::string::npos ? column : column.substr(slash + 1);
  }
  if (rest.size() > kMenuProgramNameLength) {
    ReportMenuLimit("program name [" + rest + "] longer than 25 characters, cut to [" +
                    rest.substr(0, kMenuProgramNameLength) + "]");
    rest.resize(kMenuProgramNameLength);
  }
  if (r->ProgramDirectory != "DOS\\" && (rest.size() < 4 || rest[rest.size() - 4] != '.')) rest += ".EXE";
  r->ProgramName = rest;
  // The word NONE in the file stands for no parameters; it must not reach the program as an
  // argument.
  if (TrimRightBlanks(r->Parameters) == "NONE") r->Parameters.clear();
}

void MenuInitialization(bool first) {
  // Appends a record made from Reader.Item and links it both ways. MenuList.Last has to be the new
  // record before NormalizeMenuProgramPath is called, because that works on Last.
  auto make = [](uint8_t kind) {
    auto owned = std::make_unique<MenuRecord>();
    MenuRecord* r = owned.get();
    MenuList.Owned.push_back(std::move(owned));
    r->Previous = MenuList.Last;
    if (MenuList.Last) MenuList.Last->Next = r;
    else MenuList.First = r;
    MenuList.Last = r;
    ++MenuList.Count;
    // 0 for the first record of a file, 1 for the others, 2 for records in a '+' chain; a '+'
    // caption overrides the other two just below.
    r->Kind = kind;
    const tMenuLine& item = Reader.Item;
    r->ImageName = item.Image;
    r->Caption = item.Caption;
    const size_t fd = r->Caption.find('\xFD');
    if (fd != std::string::npos) r->Caption[fd] = '\xB2';
    r->Parameters = item.Parameters;
    r->Levels = item.Levels;
    r->Flags = item.Flags;
    r->Visible = item.Visible;
    r->Enabled = item.Enabled;
    r->NeedsZip = item.NeedsZip;
    if (!r->Caption.empty() && r->Caption[0] == '+') r->Kind = 2;
    NormalizeMenuProgramPath();
    return r;
  };
  MenuRecord* r = make(first ? 0 : 1);
  FileHasRecord = true;
  if (first && MenuList.First != r) MenuTop.push_back({r, ReadingTitle});
  // A '+' caption ties the next visible item line to this one.
  while (!Reader.AtEnd() && !MenuList.Last->Caption.empty() && MenuList.Last->Caption[0] == '+' &&
         !TrimBlanks(MenuList.Last->ProgramName).empty()) {
    // A hidden line is passed over and the chain goes on with the next visible one. One call can
    // so append several records, while InitializeMenus counts it as one item.
    if (ReadMenuLine()) make(2);
  }
  MenuRecord* last = MenuList.Last;
  TraceObject.TraceLine("Adding Menu Item:" + last->ProgramDirectory + "; " + last->ProgramName + "; " +
                        last->Caption + "; " + last->Parameters + "; ");
  // The last record of a chain has nothing tied to it and becomes an ordinary one: "+A", "+B" and
  // "C" get the kinds 2, 2 and 1.
  if (last->Kind == 2) last->Kind = 1;
}

void InitializeMenus(const std::string& menuFileName) {
  // Whether a file is nested depends on the list alone. Without ClearMenus a second main menu
  // would be appended as a nested one.
  const bool nested = !MenuList.Empty();
  TraceObject.TraceLine("Initializing Menus...looking for file [" + menuFileName + "]");
  std::string path = ResolveMenuFileName(menuFileName);
  TraceObject.TraceLine("Initializing Menus...looking for file [" + path + "]");
  if (!platform::FileExists(path)) {
    // A missing nested file only leaves its submenu empty, while a missing main menu lets the user
    // choose a file.
    if (nested) {
      TraceObject.TraceLine("Not found : [" + path + "] - not including in menu");
      MenuList.Current = nullptr;
      return;
    }
    TraceObject.TraceLine("still not found, bringing up a dialog box to prompt user for name");
    TvtChooseAFile chooser;
    const std::string menus = platform::FindExisting(MasterDirectory + "Menus");
    chooser.InitialDir = platform::DirectoryExists(menus) ? menus + "/" : MasterDirectory;
    chooser.Title = "Choose a menu file";
    chooser.FileName.clear();
    std::string chosen;
    if (chooser.Execute()) chosen = chooser.FileName;
    TraceObject.TraceLine("Here is what User selected [" + chosen + "]");
    // Goes back to the start directory after the dialog, so that relative names are looked up from
    // there. A failure is ignored.
    if (!ProgramInfo.StartDirectory.empty()) {
      std::error_code ec;
      std::filesystem::current_path(platform::ToPosixPath(ProgramInfo.StartDirectory), ec);
    }
    // The user chose nothing: the list stays empty and the null Current tells the caller.
    if (chosen.empty()) {
      MenuList.Current = nullptr;
      return;
    }
    path = platform::FindExisting(chosen);
    // Without a main menu there is nothing to go on with, so a chosen name that does not exist
    // ends the program after the message and the log entry.
    if (!platform::FileExists(path)) {
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "",
                                ProgramInfo.ProgramCode + ":ERROR Missing the Main Menu " +
                                    " You must code name of file as fourth parameter (PM00xx)");
      Log.Open("");
      Log.Finish("No CF FIle:");
      platform::Halt(platform::kExitFatal);
    }
  }
  // The file is noted before its lines are read, so one that cannot be read is not tried again
  // either.
  if (!FilesRead.insert(FullPath(path)).second) {
    TraceObject.TraceLine("Read already : [" + path + "] - not including in menu again");
    platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "",
                              "The menu file " + path + " is named again by a menu it is part of, or by a second "
                              "menu: a menu file is read once, so that item is left empty.");
    MenuList.Current = nullptr;
    return;
  }
  Reader = tMenuReader();
  Reader.Path = path;
  if (!ReadLines(path, Reader.Lines)) {
    TraceObject.TraceLine("Not found : [" + path + "] - not including in menu");
    MenuList.Current = nullptr;
    return;
  }
  // Line 1 is the header; line 2 the title.
  Reader.Next = Reader.Lines.empty() ? 0 : 1;
  std::string title;
  if (!Reader.AtEnd()) title = TrimRightBlanks(Column(Reader.Lines[Reader.Next++], 0, 50));
  if (!nested) MainMenuTitle = title;
  ReadingTitle = title;
  FileHasRecord = false;
  // The last record of the earlier files; the first new one will be its Next.
  MenuRecord* before = MenuList.Last;
  int items = 0;
  while (!Reader.AtEnd()) {
    // A hidden item or the end of the file; the loop condition tells which.
    if (!ReadMenuLine()) continue;
    // Tested after the line was read, so the message comes only when there really is one more
    // visible item, and it names that item's line.
    if (items == kMenuItemsPerFile) {
      ReportMenuLimit("more than 255 items in one menu file - the rest is left out");
      break;
    }
    MenuInitialization(items == 0);
    ++items;
  }
  if (items > 0) {
    // With no record before it, the file's first item is the first of the whole list.
    MenuList.Current = before ? before->Next : MenuList.First;
    if (CompanyCode != "." && CompanyCode != "??") CompanyName = CO.GetCompanyName(CompanyCode);
  } else {
    MenuList.Current = nullptr;
  }
}

// ---- Macros ----------------------------------------------------------------

bool ExpandMenuMacros(std::string& text, size_t maxLength, const MenuRecord* record) {
  // False means a prompt was not answered, and the caller should start nothing with the text.
  return ExpandMacros(text, maxLength, record, SystemCode, true);
}

std::string SecurityCodeText(const MenuRecord& record) {
  const std::string argument = MenuItemFileArgument(record.ProgramName, record.Parameters);
  // The last two characters of the file argument are the file code: an argument MAPO gives PO.
  // FileLevelDigit turns the code into the user's digit for that file.
  const std::string code = argument.size() >= 2 ? argument.substr(argument.size() - 2) : argument;
  const char digit = FileLevelDigit(code);
  const std::string name = UpperAscii(record.ProgramName);
  // Two programs want the digit in a form of their own: 2 becomes "-R" for the first and "4" for
  // the second, anything else " " and "3". Other programs get the digit itself.
  if (Contains(name, "VTRF01P")) return digit == '2' ? "-R" : " ";
  if (Contains(name, "EKMF01")) return digit == '2' ? "4" : "3";
  return std::string(1, digit);
}

// Finds the file name among the parameters. For EKXX00P.EXE with "A B C data\EKRE01IN.JAN /x"
// three words are dropped, the next is taken and its folder cut off, which leaves EKRE01IN.JAN.
// Each blank ends a word, so two in a row count as an empty word between them.
std::string MenuItemFileArgument(const std::string& programName, const std::string& parameters) {
  std::string text = TrimBlanks(parameters);
  const std::string name = UpperAscii(programName);
  const int skip = Contains(name, "P.EXE") || Contains(name, "XX03.EXE") ? 3 : 1;
  for (int i = 0; i < skip; ++i) {
    size_t blank = text.find(' ');
    // With too few words the last one stays and is taken as the argument.
    if (blank == std::string::npos) break;
    text.erase(0, blank + 1);
  }
  std::string word = text.substr(0, text.find(' '));
  // A ']' ends a folder as well, because a macro may stand for one: "[SYSDIR]PO.XTR" gives PO.XTR.
  size_t cut = word.find_last_of("\\]/");
  if (cut != std::string::npos) word.erase(0, cut + 1);
  if (word.empty() && Contains(name, "RE10P.EXE")) return "SOA ";
  return UpperAscii(word);
}

// Drops the first n - 1 words and returns all the rest, not just word n. "a  b c d e" with n = 4
// gives "d e " with a blank at the end. Runs of blanks count as one here, unlike in
// MenuItemFileArgument.
std::string SkipParameterWords(int n, const std::string& text) {
  std::string t = text;
  for (int i = 1; i < n; ++i) {
    size_t start = t.find_first_not_of(' ');
    t.erase(0, start == std::string::npos ? t.size() : start);
    size_t blank = t.find(' ');
    t.erase(0, blank == std::string::npos ? t.size() : blank + 1);
  }
  return t + " ";
}

// ---- PROMPT ----------------------------------------------------------------

tPromptMacro PromptMacro(const std::string& text, size_t from) {
  // For [PROMPT,"Report date",D,MMYY] the label is Report date, the kind D and the format MMYY.
  // Start and Length cover the brackets too, so the caller can replace the whole macro.
  tPromptMacro m;
  const size_t start = FindNoCase(text, "[PROMPT", from);
  if (start == std::string::npos) return m;
  // The first ']' ends the macro, so a label cannot contain one.
  const size_t end = text.find(']', start);
  if (end == std::string::npos) return m;
  m.Start = start;
  m.Length = end - start + 1;
  const std::string body = text.substr(start + 7, end - start - 7);
  size_t pos = body.find(',');
  // A macro without a comma is still found and replaced; its fields are just empty.
  if (pos == std::string::npos) return m;
  ++pos;
  m.Label = NextPromptField(body, pos);
  m.Kind = UpperAscii(NextPromptField(body, pos));
  m.Format = UpperAscii(NextPromptField(body, pos));
  return m;
}

std::string NextPromptField(const std::string& body, size_t& pos) {
  if (pos > body.size()) return "";
  // Quotes are not looked at here, so a comma inside a quoted label ends the field as well.
  size_t comma = body.find(',', pos);
  std::string field = body.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
  // One past the end means no field is left, whereas exactly the end still gives an empty last
  // field, as after a closing comma.
  pos = comma == std::string::npos ? body.size() + 1 : comma + 1;
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
  return field;
}

std::string MonthYearText(int32_t date) {
  char buffer[16];
  // 20240315 gives month 3 and year 24, so "0324"; 0 gives "0000". The remainder of a negative
  // number is negative, hence the change of sign below.
  const int32_t month = date / 100 % 100, year = date / 10000 % 100;
  std::snprintf(buffer, sizeof buffer, "%02d%02d", static_cast<int>(month < 0 ? -month : month),
                static_cast<int>(year < 0 ? -year : year));
  return buffer;
}

void ReplaceMMYYMacro(std::string& text, int32_t date) { ReplaceMacro(text, "[MMYY]", MonthYearText(date)); }

bool IsCalendarDate(int32_t date) {
  const int32_t year = date / 10000, month = date / 100 % 100, day = date % 100;
  // The month is checked before DaysInMonth is called with it. 20240230 gets past this line and
  // fails on the next, as February 2024 has 29 days.
  if (date <= 0 || month < 1 || month > 12 || day < 1) return false;
  return day <= DaysInMonth(static_cast<uint8_t>(month), year);
}

namespace {

void EndAction(const std::string& text) {
  platform::ui().MessageBox(platform::MsgType::Warning, platform::btnOK, "", text);
}

// A confirmed date of 1980 or later; false when nobody can answer.
bool AskConfirmedDate(const tPromptMacro& m, int32_t& date) {
  // Asks again after a No or an invalid date. `date` is written only when the user has confirmed
  // it.
  for (;;) {
    int32_t value = 0;
    // DATE0 must match as a whole; other kinds starting with D take the other question.
    const tAskResult r = m.Kind == "DATE0" ? AskUserData(m.Label, 'D', true, value)
                                           : AskUserDataNextMonth(m.Label, 'D', value);
    if (r != tAskResult::Answered) return false;
    if (value > 19800000 && IsCalendarDate(value)) {
      if (platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnYes | platform::btnNo, "Confirm",
                                    "Is this date correct? " + DateToText(value, 4)) == platform::btnYes) {
        date = value;
        return true;
      }
    } else {
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", "You must enter a valid date dd-mmm-yy");
    }
  }
}

}  // namespace

bool ExpandPromptMacros(std::string& text, size_t maxLength) {
  size_t from = 0;
  for (;;) {
    const tPromptMacro m = PromptMacro(text, from);
    if (m.Start == std::string::npos) return true;
    int32_t number = 0;
    std::string textValue;
    const char kind = m.Kind.empty() ? ' ' : m.Kind[0];
    if (kind == 'D') {
      if (!AskConfirmedDate(m, number)) {
        EndAction("No date was given for \"" + m.Label + "\": nothing was started.");
        return false;
      }
      // Kept beyond this text for other code; a later date prompt overwrites it.
      PromptedReportDate = number;
    } else if (kind == 'I') {
      std::string answer;
      const tAskResult r = AskUserDataNextMonth(m.Label, 'I', number, &answer);
      if (r == tAskResult::NoAnswer) {
        EndAction("No value was given for \"" + m.Label + "\": nothing was started.");
        return false;
      }
      if (r == tAskResult::NotANumber) {
        EndAction("'" + answer + "' is not a valid integer value: nothing was started.");
        return false;
      }
    } else {
      const tAskResult r = AskUserText(m.Label, kind, textValue);
      if (r == tAskResult::NoAnswer) {
        EndAction("No value was given for \"" + m.Label + "\": nothing was started.");
        return false;
      }
    }
    std::string value;
    // The format decides first: 20240315 becomes "0324" or "20240315". Typed text is used for kind
    // S when neither format is given.
    if (m.Format == "MMYY") {
      value = MonthYearText(number);
    } else if (m.Format == "YYYYMMDD") {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, "%08d", static_cast<int>(number));
      value = buffer;
    } else if (kind == 'S') {
      value = textValue;
    }
    text.replace(m.Start, m.Length, value);
    Cut(text, maxLength);
    // The cut may have shortened the text to before the end of the value. Going on behind the
    // value also keeps typed text that looks like a prompt from being asked for again.
    from = std::min(m.Start + value.size(), text.size());
    // "[MMYY]" (6 characters) becomes 4: the search goes on after the value.
    const std::string before = UpperAscii(text.substr(0, from));
    // In "[MMYY] [PROMPT,X,D,MMYY] Z" the value 0324 ends at 11. The earlier [MMYY] loses two
    // characters, so 9 is the right place in "0324 0324 Z".
    for (size_t at = before.find("[MMYY]"); at != std::string::npos; at = before.find("[MMYY]", at + 6)) from -= 2;
    // Fills each [MMYY] in the text from the answer just given, wherever it stands, before or
    // after the prompt.
    ReplaceMMYYMacro(text, number);
    if (from > text.size()) return true;
  }
}
