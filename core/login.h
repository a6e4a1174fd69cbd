// Sign-on through the security file: the user types initials and a
// password; the access class of the user's record decides how many tries
// are allowed, whether failing them locks the user out, when a password
// expires and which new passwords are acceptable. A successful sign-on sets
// UserCode, UserLevel and UserRights; a refused or cancelled one ends the
// program (exit code kExitSignOnRefused).
//
// Only a user's own record signs that user on. The catch-all record (the
// code that System.CNF's "CATCH-ALL USER" names; none by default) admits a
// user without a record of its own, without a password. A blank stored
// password never signs anybody on. Typed passwords are compared as one-way
// digests (core/security.h) and never written anywhere.
#pragma once
#include <cstdint>
#include <string>

#include "core/security.h"

// Set when the user presses Cancel in the password form; never cleared by
// the sign-on.
extern uint8_t PasswordCancelled;

struct tPasswordRules {
  bool LettersAndDigits = false;  // a new password needs a letter and a digit
  bool CaseSensitive = false;     // otherwise passwords count in capitals
  uint8_t MonthsValid = 0;        // 0: a new password does not expire
  uint8_t HistoryDepth = 0;       // recent passwords a new one must differ from
  uint8_t MinimumLength = 0;
  uint8_t Tries = 3;              // password prompts allowed
  bool LockOut = false;           // failing all tries locks the user out
  uint8_t UnusedDigits = 0;       // class characters 16-17, read, not used
};
extern tPasswordRules PasswordRules;

// PasswordRules from a class record text.
void LoadClassRules(const std::string& classText);

enum class tSignOnResult {
  SignedOn,
  NoSecurityFile,  // the file is missing or could not be read
  NotValid,        // a record of no known kind
  UnknownUser,     // no record of the user (and no catch-all that admits)
  NoClass,         // the user's class record is missing
  Cancelled,       // Cancel in the password form or the new-password prompt
  WrongPassword,   // all tries used, no lock-out
  LockedOut,       // all tries used; the password was replaced and expired
  WriteFailed,     // the security file could not be written (LastSecurityError)
};
// The system's error number of the last failed write of the security file.
extern int LastSecurityError;

// Shows the password form ("Enter Password", masked). False when the user
// pressed Cancel (PasswordCancelled is then set).
bool AskPassword(std::string& typed);

// True when `entered` (blank padded to 10; in capitals unless the class is
// case-sensitive) is the user's current password. A match clears the
// lock-out flag; when today is past the expiry date a new password is asked
// for and written back first (`result` tells how that went: SignedOn,
// Cancelled or WriteFailed).
bool CheckPassword(const std::string& entered, tSecurityUser& user, tSignOnResult& result);

// Asks for a new password ("New Password") until one passes the rules, then
// moves it into the user's record (ShiftPasswords). False on Cancel.
bool ChangePassword(tSecurityUser& user);
// The prompt of the new-password box; `broken` holds the rules the previous
// answer broke, in the order length, reuse, letter, digit, character.
struct tPasswordProblems {
  bool Length = false, Reuse = false, Letter = false, Digit = false, Character = false;
  bool Any() const { return Length || Reuse || Letter || Digit || Character; }
};
std::string NewPasswordPrompt(const tPasswordProblems& broken);
// The rules a candidate breaks for this user (PasswordRules must be loaded).
tPasswordProblems CheckNewPassword(const std::string& candidate, const tSecurityUser& user);

// The current password becomes previous 1, and so on down the history
// records when ExtendedHistory is on (missing history records are made);
// `newField` becomes the current password field.
void ShiftPasswords(tSecurityUser& user, const std::string& newField);
// Change and update dates, change counter, expiry date, program and version.
void SetPasswordDates(tSecurityUser& user);

// Normal mode: ChangePassword, SetPasswordDates. Lock-out mode: the box
// "LOGIN Failed", a random password nobody knows, expired a month ago. Then
// the user record (and with ExtendedHistory its history records) is written.
tSignOnResult UpdateUserRecord(tSecurityUser& user, bool lockOut);
// Writes the user record over the file's record of that user (characters
// 93-99 blank) and, with ExtendedHistory, its history records (new ones
// appended). SignedOn when all was written, else WriteFailed.
tSignOnResult WriteUserRecord(tSecurityUser& user);

// The security-file part of the sign-on for UserCode: locates and loads the
// file, finds the user, asks for the password. Shows the boxes of the
// failures; ends nothing itself.
tSignOnResult LoginUser();

// The user-code prompt of every sign-on: "User Code" / "Enter your initials"
// with `offered` as the answer shown, asked again while the answer is blank.
// Cancel, or a code that is not a valid user code ("The UserID you entered is
// not Valid"), ends the program (kExitSignOnRefused). Sets UserCode and
// ProgramInfo.UserCode to the first three characters in capitals.
void AskUserCode(const std::string& offered);

// The whole sign-on: asks the user code (default answer: the catch-all code
// when one is configured), then LoginUser. Returns only on success.
void Login();
