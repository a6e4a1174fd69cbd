// Menu definition files and their macros.
//
// A menu file is a fixed-column text file (Windows-1252, CR LF): line 1 a
// header, line 2 the menu title (columns 1-50), then comment lines ('!' in
// column 1), description lines ('?' in column 1, text of the item before)
// and item lines:
//   1-50 program   51-53 access levels (see, use)   54-65 image
//   69-80 flags ('Z': needs the zip control)   81-130 caption
//   131-280 parameters ("NONE": none)
// InitializeMenus reads one file into MenuList; ExpandMenuMacros fills a
// command line or file name from the settings of the run and from values
// asked from the user ("[PROMPT,label,kind,format]").
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr size_t kMenuProgramNameLength = 25;
inline constexpr int kMenuItemsPerFile = 255;
inline constexpr size_t kMacroTextLength = 255;

struct MenuRecord {
  uint8_t Kind = 1;               // 0 first record of its file, 1 other, 2 inside a '+' group
  std::string ProgramDirectory;   // up to and including the last '\', or "DOS\"
  std::string ImageName;          // 12 characters as in the file
  std::string ProgramName;        // ".EXE" appended where it has no extension
  std::string Caption;            // as in the file, first 0xFD made 0xB2
  std::string Parameters;         // as in the file; "NONE" is empty
  std::string Description;        // from the '?' line after the item
  std::string Levels;             // access level characters as read
  std::string Flags;
  bool Enabled = false;
  bool Visible = false;
  bool NeedsZip = false;
  // The controls made for the record by the main window (opaque here).
  void* MenuItem = nullptr;
  void* ToolButton = nullptr;
  void* BitmapButton = nullptr;
  MenuRecord* Previous = nullptr;
  MenuRecord* Next = nullptr;
};

// The records of the main menu file followed by those of each nested file,
// in the order read. Current marks, after a file was read, that file's
// first record (none when the file gave no record).
struct tMenuList {
  MenuRecord* First = nullptr;
  MenuRecord* Last = nullptr;
  MenuRecord* Current = nullptr;
  size_t Count = 0;
  std::vector<std::unique_ptr<MenuRecord>> Owned;
  bool Empty() const { return First == nullptr; }
};
extern tMenuList MenuList;

// One node per menu file read after the first: its first record and title.
struct tMenuTopNode {
  MenuRecord* FirstRecord = nullptr;
  std::string Title;
};
extern std::vector<tMenuTopNode> MenuTop;
// The title of the main menu file.
extern std::string MainMenuTitle;

// The date the last date PROMPT confirmed (0 when none is pending); the
// batch files of a menu item take it as their run date.
extern int32_t PromptedReportDate;

// Empties MenuList and MenuTop (a new program run in the same process).
void ClearMenus();

// Reads one menu file into MenuList. A missing nested file is traced and
// left out; a missing main file lets the user choose one ("Choose a menu
// file"), and a chosen file that does not exist ends the program. Each file
// is read once: one named again (by itself, by a circle of menus or by a
// second menu) gives a warning and no records.
void InitializeMenus(const std::string& menuFileName);

// The path InitializeMenus opens for a name from the command line or a
// nested-menu item: in the master directory (its "Menus" folder for a bare
// name when there is one), macros expanded; "[SYS]" falls back to "adm".
std::string ResolveMenuFileName(const std::string& name);

// Expands the macros of `text` in place, cut at `maxLength`. `record`
// (may be null) selects the program-dependent macros. False when a value
// asked from the user could not be had: the message has been shown and the
// menu action must end without starting anything.
bool ExpandMenuMacros(std::string& text, size_t maxLength, const MenuRecord* record);

// The level text "[JQVSE]" puts in for the record's file.
std::string SecurityCodeText(const MenuRecord& record);
// The file a menu item works on, upper-cased ("SOA " for a bare viewer).
std::string MenuItemFileArgument(const std::string& programName, const std::string& parameters);
// `text` without its first n-1 words, with a blank appended.
std::string SkipParameterWords(int n, const std::string& text);

// ---- PROMPT --------------------------------------------------------------
struct tPromptMacro {
  size_t Start = std::string::npos;  // position of "[PROMPT" (npos: none left)
  size_t Length = 0;                 // up to and including its "]"
  std::string Label, Kind, Format;   // kind and format upper-cased
};
// The first "[PROMPT...]" of `text` at or after `from` (any case).
tPromptMacro PromptMacro(const std::string& text, size_t from = 0);
// The next comma-separated field of a macro body, its quotes removed.
std::string NextPromptField(const std::string& body, size_t& pos);
// Asks for every PROMPT of `text` from the left and puts the answers in.
bool ExpandPromptMacros(std::string& text, size_t maxLength);
// Every "[MMYY]" of `text` replaced by month and two-digit year of `date`.
void ReplaceMMYYMacro(std::string& text, int32_t date);
// mmyy of a yyyymmdd number.
std::string MonthYearText(int32_t date);

// A month and day that exist (month 1..12, day 1..its month's length).
bool IsCalendarDate(int32_t date);
