// The security file "vte.vtx": the users who may sign on, the access classes
// that give them their level, rights and password rules, and the histories
// of their earlier passwords.
//
// File: records of 80 bytes without a header; record n (from 1) starts at
// byte 80 x (n - 1); the record count is the file size div 80 (a shorter
// tail is ignored). A stored record is 10 blocks of 8 bytes, block k holding
// characters 10k+1 .. 10k+10 of the 100-character record text:
//   1. PackText10 (six-bit codes with the block's lower-case flag);
//   2. the bytes reordered by kSecurityBytePermutation (its own inverse);
//   3. bytes 0-3 and 4-7, each a little-endian 32-bit word, XORed with the
//      cipher constant (System.CNF "SECURITY CIPHER", default below).
//
// Record texts (offsets from 0):
//   "USR"  3 user code, 6 current password, 16/26/36 previous passwords 1-3,
//          46 date of the last change, 54 expiry date ("29990101": none),
//          62 date of the last update (all yyyymmdd), 70 change count (6,
//          right-aligned), 76 class key (5), 81 program code (8), 89 version
//          without its dot (4), 93-99 blank.
//   "CLS"  3 class key (5), 8 level character, 10 "Y" letters and digits,
//          11 "Y" case-sensitive, 12 months valid (2 digits), 14 history
//          depth ("T" 10, "W" 20, else its base-62 value), 15 minimum length,
//          16-17 unused digits, 18 tries (0: 3 tries without lock-out),
//          19 rights list (27).
//   "1PW", "2PW"  3 user code, 6 nine earlier passwords of 10 characters
//          (most recent first), 96 version of the writing program (4).
//
// A password field (10 characters) is either blank (no password: it never
// signs anybody on) or the one-way digest of the password: two salt
// characters and eight digest characters, all from "0".."9" and "A".."Z"
// (PBKDF2-HMAC-SHA-256 of the password, blank padded to 10, salted with the
// user code, the salt characters and the cipher constant). No password is
// ever kept in the clear.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr const char* kSecurityFileName = "vte.vtx";
inline constexpr size_t kSecurityRecordBytes = 80;
inline constexpr size_t kSecurityTextLength = 100;
inline constexpr size_t kPasswordWidth = 10;
inline constexpr std::array<uint8_t, 8> kSecurityBytePermutation = {3, 5, 7, 0, 6, 1, 4, 2};

// ---- Sign-on settings (System.CNF in the current directory) ----------------
//   SECURITY CIPHER  the 32-bit cipher constant of the security file, 1 to 8
//                    hexadecimal digits (default 6B8E3D27)
//   CATCH-ALL USER   a user code whose security-file record admits users that
//                    have no record of their own, without a password; it is
//                    also the default answer of the user-code prompt and the
//                    code of SE.vtx's program line. Default: none (no
//                    catch-all; SE.vtx's program line is "JQV").
inline constexpr const char* kSecurityCipherSetting = "SECURITY CIPHER";
inline constexpr const char* kCatchAllUserSetting = "CATCH-ALL USER";
inline constexpr uint32_t kDefaultSecurityCipher = 0x6B8E3D27;
inline constexpr const char* kDefaultProgramLineCode = "JQV";

struct tSignOnSettings {
  uint32_t Cipher = kDefaultSecurityCipher;
  std::string CatchAllUser;  // 3 characters, upper case; empty: none
};
extern tSignOnSettings SignOnSettings;

// Reads both settings from System.CNF (missing file or keys: the defaults).
// False, with `problem` set, when a value is not usable; the default is
// kept for that value then.
bool ReadSignOnSettings(std::string* problem = nullptr);
// The code that marks SE.vtx's program line: the catch-all code, or "JQV".
std::string ProgramLineCode();

// A user code that may become part of a file name: one to three of "A".."Z",
// "a".."z", "0".."9" and "$", blank padded to three characters.
bool IsValidUserCode(const std::string& code);

// ---- Record codec ------------------------------------------------------------
enum class tSecurityKind { User, Class, History1, History2 };
const char* SecurityKindText(tSecurityKind kind);  // "USR", "CLS", "1PW", "2PW"

// 100 characters (the text blank padded or cut) into 80 stored bytes.
std::string EncodeSecurityRecord(const std::string& text, uint32_t cipher = SignOnSettings.Cipher);
// 80 stored bytes into the 100-character text (fewer bytes read as zeros).
std::string DecodeSecurityRecord(const std::string& bytes, uint32_t cipher = SignOnSettings.Cipher);

// Offsets of the record texts.
namespace sec {
inline constexpr size_t kKind = 0;
inline constexpr size_t kUserCode = 3;
inline constexpr size_t kCurrent = 6;
inline constexpr size_t kPrevious1 = 16;
inline constexpr size_t kPrevious2 = 26;
inline constexpr size_t kPrevious3 = 36;
inline constexpr size_t kChangeDate = 46;
inline constexpr size_t kExpiryDate = 54;
inline constexpr size_t kUpdateDate = 62;
inline constexpr size_t kChangeCount = 70;
inline constexpr size_t kUserClass = 76;
inline constexpr size_t kProgramCode = 81;
inline constexpr size_t kVersion = 89;
inline constexpr size_t kUserEnd = 93;
inline constexpr size_t kClassKey = 3;
inline constexpr size_t kLevel = 8;
inline constexpr size_t kLettersAndDigits = 10;
inline constexpr size_t kCaseSensitive = 11;
inline constexpr size_t kMonthsValid = 12;
inline constexpr size_t kHistoryDepth = 14;
inline constexpr size_t kMinimumLength = 15;
inline constexpr size_t kUnusedDigits = 16;
inline constexpr size_t kTries = 18;
inline constexpr size_t kRights = 19;
inline constexpr size_t kRightsWidth = 27;
inline constexpr size_t kHistoryEntries = 6;  // nine entries of 10
inline constexpr size_t kHistoryVersion = 96;
inline constexpr const char* kNoExpiry = "29990101";
}  // namespace sec

// ---- Password digests ----------------------------------------------------------
inline constexpr uint32_t kPasswordDigestRounds = 10000;

// True when the field holds no password (blanks only).
bool PasswordFieldIsBlank(const std::string& field);
// The field for `password` (blank padded or cut to 10 characters) of
// `userCode` with the two given salt characters.
std::string PasswordFieldWithSalt(const std::string& password, const std::string& userCode,
                                  const std::string& salt);
// The same with fresh random salt characters.
std::string MakePasswordField(const std::string& password, const std::string& userCode);
// True when the field holds the digest of `password` for `userCode`; a blank
// field matches nothing.
bool PasswordMatchesField(const std::string& password, const std::string& field, const std::string& userCode);

// `n` random capital letters from the system's secure random source.
std::string RandomCapitals(size_t n);

// ---- The file in memory -----------------------------------------------------------
struct tSecurityNode {
  std::string Text;           // 100 characters
  uint16_t RecordNumber = 0;  // from 1; 0: not yet in the file
  std::string Field(size_t offset, size_t width) const { return Text.substr(offset, width); }
  void SetField(size_t offset, size_t width, const std::string& value);
};

struct tSecurityUser {
  tSecurityNode Record;
  std::string ClassText;  // copy of the class record; empty when it is missing
  int History1 = -1;      // index into tSecurityFile::History1, -1 when none
  int History2 = -1;
  std::string Code() const { return Record.Field(sec::kUserCode, 3); }
  std::string ClassKey() const { return Record.Field(sec::kUserClass, 5); }
};

enum class tSecurityLoad { Loaded, Missing, NotValid, ReadFailed };

class tSecurityFile {
 public:
  std::string FileName;  // the file found by Locate
  std::vector<tSecurityUser> Users;
  std::vector<tSecurityNode> Classes;
  std::vector<tSecurityNode> History1;
  std::vector<tSecurityNode> History2;
  // Some class has a history depth above 3: every change keeps "1PW" and "2PW".
  bool ExtendedHistory = false;
  // Class keys of users whose class record is missing, in file order.
  std::vector<std::string> MissingClasses;

  // SecurityPath + "vte.vtx", SysDir + "vte.vtx" or "vte.vtx" in the current
  // directory, the first that exists; false when none does.
  bool Locate();
  // Reads and decodes every record and builds the lists (an earlier load is
  // discarded). NotValid when a record is of no known kind.
  tSecurityLoad Load();
  void Clear();

  // The class record of a class key (compared in capitals); empty when none.
  std::string FindClassRecord(const std::string& classKey) const;
  // The first user whose code equals `code` in capitals; null when none.
  tSecurityUser* FindUser(const std::string& code);

  // The number (from 1) of the first record of `kind` whose key (user code,
  // or class key) equals `key` in capitals, read from the file; 0 when none
  // or when the file cannot be read.
  uint16_t FindSecurityRecord(tSecurityKind kind, const std::string& key) const;
  // Writes the encoded text as record n (0 appends after the last whole
  // record). `written` gets the record number used. False with the system's
  // error number in `error` when the file cannot be opened or written.
  bool WriteSecurityRecord(uint16_t n, const std::string& text, uint16_t& written, int& error) const;
};
extern tSecurityFile SecurityFile;

// Locate; when the file is in none of the three places, the box "Security
// File vte.vtx is missing; Rebuild from XLS file" and false (the sign-on
// then ends the program).
bool LocateSecurityFile();
// Load; a record of another kind gives the box "Not a valid Security File,
// contact VeltraSystems" and false (the sign-on ends the program); a file
// that cannot be read is reported the same way. Each missing class record
// gives its box and loading goes on.
bool LoadSecurityFile();

// The caption of the sign-on boxes: the program code without blanks.
std::string SignOnBoxCaption();

// Reports a failed write of the security file (an operator message with the
// system's error) and halts.
[[noreturn]] void ReportSecurityWriteFailure(int error);
