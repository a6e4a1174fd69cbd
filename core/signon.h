// The simple sign-on: the initials and a password checked against the
// plain-text file SE.vtx in the system directory (lines ending in CR LF):
//   program line  columns 1-3 the program-line code (ProgramLineCode(), any
//                 case), 4-66 the access list (kept upper-cased)
//   default line  "***", 4-13 password, 14-16 level (the first character is
//                 used), 17-46 rights text
//   user line     initials, then as the default line
// A shorter line ends its fields early; later columns are ignored. The file
// is written by administrators and its passwords are never logged or shown.
// A blank password never signs anybody on, and the program-line code is
// never a user.
#pragma once
#include <string>

inline constexpr const char* kSEFileName = "SE.vtx";

// Columns 4-66 of the program line; nothing reads it.
extern std::string SEAccessList;

struct tSEEntry {
  std::string Initials;  // 3 characters
  std::string Password;  // 10
  std::string Level;     // 3
  std::string Rights;    // 30
};

// Shows (true) or closes (false) the About box as a splash at the top left
// corner of the screen; set by the code that owns the forms.
extern void (*SignOnSplashHook)(bool show);

// True when UserCode and the password typed match SE.vtx: the user's own
// line, or, for a user without one, the default line's password. Sets
// UserLevel and UserRights from the entry used. A missing file finishes the
// run log with "cannot find : <file> ignoring the security file".
bool CheckSEFile();

// Asks the initials ("User Code", "Enter your initials") until an answer is
// given, then CheckSEFile. Cancel, an unusable code or a refused password
// ends the program (kExitSignOnRefused).
void AskInitials();
