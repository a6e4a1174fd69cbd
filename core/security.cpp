/*
 * Handles the security file: takes its settings from System.CNF, converts records between 80
 * stored bytes and 100 characters of text, and makes and checks password digests.
 * ReadSignOnSettings has to run before the rest, because SignOnSettings.Cipher feeds both the
 * record codec and the digests. Locate then finds the file, and Load decodes it into lists and
 * links users to their class and history records. FindSecurityRecord and WriteSecurityRecord work
 * on the file itself, not on those lists. The free functions at the end wrap the global
 * SecurityFile and turn failures into boxes or operator messages.
 */
#include "core/security.h"


#include <cerrno>

#include "core/cnf.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/sha256.h"
#include "core/sixbit.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/file.h"
#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/sysinfo.h"
#include "platform/ui.h"

tSignOnSettings SignOnSettings;
tSecurityFile SecurityFile;

namespace {

bool ValidCodeChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$';
}

constexpr const char* kAlphabet36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

bool IsAlphabet36(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// A letter or digit drawn without bias from the 36 of the digest alphabet.
char RandomAlphabet36() {
  for (;;) {
    uint8_t b = 0;
    platform::SecureRandomBytes(&b, 1);
    // 252 is 7 x 36, so bytes 0 to 251 hit each character exactly seven times; 252 to 255 are
    // drawn again, or "0" to "3" would come up more often.
    if (b < 252) return kAlphabet36[b % 36];
  }
}

std::string CipherHex(uint32_t cipher) {
  static const char* d = "0123456789ABCDEF";
  std::string s(8, '0');
  for (int i = 7; i >= 0; --i, cipher >>= 4) s[static_cast<size_t>(i)] = d[cipher & 15];
  return s;
}

// The user code enters the salt in capitals, so its case makes no difference, while the password's
// case does. The cipher constant is part of the salt too: after a change to it, digests already
// stored no longer match.
std::string Digest8(const std::string& password, const std::string& userCode, const std::string& salt) {
  std::string pw = PadRight(password, static_cast<int>(kPasswordWidth));
  std::string s = std::string("vte.vtx:") + UpperAscii(PadRight(userCode, 3)) + ":" + salt + ":" +
                  CipherHex(SignOnSettings.Cipher);
  std::vector<uint8_t> key = Pbkdf2HmacSha256(pw, s, kPasswordDigestRounds, 8);
  // The eight derived bytes form one big-endian number, whose lowest eight base-36 digits are
  // written from right to left: 37 would give "00000011". Higher digits are dropped.
  uint64_t v = 0;
  for (uint8_t b : key) v = (v << 8) | b;
  std::string out(8, '0');
  for (int i = 7; i >= 0; --i) {
    out[static_cast<size_t>(i)] = kAlphabet36[v % 36];
    v /= 36;
  }
  return out;
}


// Errors without a case of their own, such as the EIO passed by LoadSecurityFile or the EFBIG of a
// full file, become 8029.
uint16_t SystemErrorNumber(int err) {
  switch (err) {
    case ENOENT: return 8002;
    case ENOTDIR: return 8003;
    case EMFILE: case ENFILE: return 8004;
    case EACCES: case EPERM: case EROFS: return 8005;
    case ENOSPC: case EDQUOT: return 8112;
    default: return 8029;
  }
}

}  // namespace

// ---- Settings -------------------------------------------------------------------

bool ReadSignOnSettings(std::string* problem) {
  // Starting from the defaults makes a repeated call forget earlier values and leaves the default
  // standing for a value refused below.
  SignOnSettings = tSignOnSettings{};
  if (!platform::FileExists(platform::FindExisting("System.CNF"))) return true;
  bool ok = true;
  std::string cipher = TrimBlanks(tCFGClass::FindValue("System.CNF", kSecurityCipherSetting, ""));
  if (!cipher.empty()) {
    bool hex = cipher.size() <= 8;
    uint32_t v = 0;
    for (char c : cipher) {
      // A bad character counts as 0 just to let the loop go on; the cleared flag discards the sum.
      // "1F" gives 1 x 16 + 15 = 31.
      int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (d < 0) hex = false;
      v = (v << 4) | static_cast<uint32_t>(d < 0 ? 0 : d);
    }
    if (hex) {
      SignOnSettings.Cipher = v;
    } else {
      ok = false;
      if (problem) *problem = std::string(kSecurityCipherSetting) + " in System.CNF is not 1 to 8 hexadecimal digits";
    }
  }
  std::string catchAll = UpperAscii(TrimBlanks(tCFGClass::FindValue("System.CNF", kCatchAllUserSetting, "")));
  if (!catchAll.empty()) {
    if (catchAll.size() <= 3 && IsValidUserCode(catchAll)) {
      SignOnSettings.CatchAllUser = PadRight(catchAll, 3);
    } else {
      ok = false;
      if (problem) *problem = std::string(kCatchAllUserSetting) + " in System.CNF is not a valid user code";
    }
  }
  return ok;
}

std::string ProgramLineCode() {
  return SignOnSettings.CatchAllUser.empty() ? std::string(kDefaultProgramLineCode) : SignOnSettings.CatchAllUser;
}

// Blanks may only follow the code: "AB " passes, while "A B" fails because the first blank sets
// the flag and "B" comes after it.
bool IsValidUserCode(const std::string& code) {
  if (code.empty() || code.size() > 3 || !ValidCodeChar(code[0])) return false;
  bool blanks = false;
  for (char c : code) {
    if (c == ' ') {
      blanks = true;
    } else if (blanks || !ValidCodeChar(c)) {
      return false;
    }
  }
  return true;
}

// ---- Record codec ------------------------------------------------------------------

const char* SecurityKindText(tSecurityKind kind) {
  // These letters open each record text. Load compares with its own copies of them, so both places
  // have to change together.
  switch (kind) {
    case tSecurityKind::User: return "USR";
    case tSecurityKind::Class: return "CLS";
    case tSecurityKind::History1: return "1PW";
    default: return "2PW";
  }
}

// Each ten characters become eight bytes: k = 2 takes characters 20-29 into bytes 16-23.
// DecodeSecurityRecord undoes the XOR, the reordering and the packing in reverse order, so a
// change here needs its counterpart there.
std::string EncodeSecurityRecord(const std::string& text, uint32_t cipher) {
  std::string t = text.substr(0, kSecurityTextLength);
  t.resize(kSecurityTextLength, ' ');
  std::string out(kSecurityRecordBytes, '\0');
  for (size_t k = 0; k < 10; ++k) {
    uint8_t packed[8];
    PackText10(std::string_view(t).substr(10 * k, 10), packed);
    uint8_t block[8];
    for (size_t i = 0; i < 8; ++i) block[i] = packed[kSecurityBytePermutation[i]];
    // Byte i is XORed with cipher byte i mod 4, lowest first: for 0x11223344, bytes 0 and 4 take
    // 0x44, bytes 3 and 7 take 0x11.
    for (size_t i = 0; i < 8; ++i) block[i] ^= static_cast<uint8_t>(cipher >> (8 * (i % 4)));
    for (size_t i = 0; i < 8; ++i) out[8 * k + i] = static_cast<char>(block[i]);
  }
  return out;
}

std::string DecodeSecurityRecord(const std::string& bytes, uint32_t cipher) {
  std::string text;
  text.reserve(kSecurityTextLength);
  for (size_t k = 0; k < 10; ++k) {
    uint8_t block[8];
    for (size_t i = 0; i < 8; ++i) {
      size_t at = 8 * k + i;
      block[i] = at < bytes.size() ? static_cast<uint8_t>(bytes[at]) : 0;
      block[i] ^= static_cast<uint8_t>(cipher >> (8 * (i % 4)));
    }
    uint8_t packed[8];
    // The table serves both directions because it swaps positions in pairs: 0 with 3, 1 with 5, 2
    // with 7, 4 with 6.
    for (size_t i = 0; i < 8; ++i) packed[i] = block[kSecurityBytePermutation[i]];
    text += UnpackText10(packed);
  }
  return text;
}

// ---- Password digests -----------------------------------------------------------------

bool PasswordFieldIsBlank(const std::string& field) { return TrimBlanks(field).empty(); }

// The salt needs at least two characters; with fewer the result is shorter than the ten that
// PasswordMatchesField indexes.
std::string PasswordFieldWithSalt(const std::string& password, const std::string& userCode,
                                  const std::string& salt) {
  return salt.substr(0, 2) + Digest8(password, userCode, salt.substr(0, 2));
}

// Since the salt is drawn anew, the same password normally gives a different field each time.
// Fields therefore cannot be compared with each other, only checked through PasswordMatchesField.
std::string MakePasswordField(const std::string& password, const std::string& userCode) {
  std::string salt;
  salt += RandomAlphabet36();
  salt += RandomAlphabet36();
  return PasswordFieldWithSalt(password, userCode, salt);
}

// Takes the salt from the first two characters of the field and derives the digest again. A short
// field, or one with a character outside the digest alphabet, is refused before that costly step.
bool PasswordMatchesField(const std::string& password, const std::string& field, const std::string& userCode) {
  if (field.size() < kPasswordWidth || PasswordFieldIsBlank(field)) return false;
  for (size_t i = 0; i < kPasswordWidth; ++i)
    if (!IsAlphabet36(field[i])) return false;
  std::string want = PasswordFieldWithSalt(password, userCode, field.substr(0, 2));
  // Every character is compared, whatever the first difference.
  unsigned diff = 0;
  for (size_t i = 0; i < kPasswordWidth; ++i) diff |= static_cast<unsigned>(want[i] ^ field[i]);
  return diff == 0;
}

std::string RandomCapitals(size_t n) {
  std::string s;
  while (s.size() < n) {
    uint8_t b = 0;
    platform::SecureRandomBytes(&b, 1);
    // 234 is 9 x 26; higher bytes are drawn again to keep the letters equally likely. 233 gives
    // 233 % 26 = 25, "Z".
    if (b < 234) s += static_cast<char>('A' + b % 26);
  }
  return s;
}

// ---- The file in memory ---------------------------------------------------------------

void tSecurityNode::SetField(size_t offset, size_t width, const std::string& value) {
  if (Text.size() < kSecurityTextLength) Text.resize(kSecurityTextLength, ' ');
  // Cutting or padding the value to the exact width keeps the text's length, so later fields stay
  // at their offsets. The field has to end within the 100 characters.
  std::string v = value.substr(0, width);
  v.resize(width, ' ');
  Text.replace(offset, width, v);
}

// FileName is kept, so Load, which begins with this call, can be repeated on the located file.
void tSecurityFile::Clear() {
  Users.clear();
  Classes.clear();
  History1.clear();
  History2.clear();
  MissingClasses.clear();
  ExtendedHistory = false;
}

bool tSecurityFile::Locate() {
  std::string sp = TrimBlanks(SecurityPath);
  std::vector<std::string> candidates;
  // No separator is inserted, so the path has to bring its own.
  if (!sp.empty()) candidates.push_back(sp + kSecurityFileName);
  candidates.push_back(SysDir + kSecurityFileName);
  candidates.push_back(kSecurityFileName);
  for (const auto& c : candidates) {
    std::string p = platform::FindExisting(c);
    if (platform::FileExists(p)) {
      FileName = p;
      return true;
    }
  }
  // With an empty name a later Load answers Missing instead of reading a file found earlier.
  FileName.clear();
  return false;
}

tSecurityLoad tSecurityFile::Load() {
  Clear();
  if (FileName.empty() || !platform::FileExists(FileName)) return tSecurityLoad::Missing;
  // The file is sized against its record limit before it is read.
  std::string bytes;
  // Record numbers have 16 bits, so the limit is 65535 whole records plus a tail of up to 79
  // bytes, 5242879 bytes in all. The division below drops the tail.
  platform::tIoResult r = platform::ReadWholeFile(FileName, uint64_t{65535} * kSecurityRecordBytes + (kSecurityRecordBytes - 1), bytes);
  if (r.Error == EFBIG || r.Error == ENOMEM) return tSecurityLoad::NotValid;
  if (!r.Ok()) return tSecurityLoad::ReadFailed;
  TraceFile(0, FileName);
  size_t count = bytes.size() / kSecurityRecordBytes;
  if (count > 65535) return tSecurityLoad::NotValid;
  for (size_t i = 0; i < count; ++i) {
    tSecurityNode node;
    node.Text = DecodeSecurityRecord(bytes.substr(i * kSecurityRecordBytes, kSecurityRecordBytes));
    node.RecordNumber = static_cast<uint16_t>(i + 1);
    std::string kind = node.Text.substr(0, 3);
    if (kind == "USR") {
      // The capitals are set in memory; the stored record is not touched here.
      node.SetField(sec::kUserClass, 5, UpperAscii(node.Field(sec::kUserClass, 5)));
      tSecurityUser u;
      u.Record = node;
      Users.push_back(u);
    } else if (kind == "CLS") {
      node.SetField(sec::kClassKey, 5, UpperAscii(node.Field(sec::kClassKey, 5)));
      // In ASCII the digits sort before the letters, so "4" to "9" and the letter codes all count
      // as deeper than 3.
      if (node.Text[sec::kHistoryDepth] > '3') ExtendedHistory = true;
      Classes.push_back(node);
    } else if (kind == "1PW") {
      History1.push_back(node);
    } else if (kind == "2PW") {
      History2.push_back(node);
    } else {
      // One unknown kind discards everything read so far, so no half-filled lists remain. Decoding
      // with a different cipher constant can end here too.
      Clear();
      return tSecurityLoad::NotValid;
    }
  }
  // Linking waits until all records are read, because a user's class or history record may stand
  // later in the file.
  for (auto& u : Users) {
    u.ClassText = FindClassRecord(u.ClassKey());
    // Added per user: two users sharing a missing class enter its key twice.
    if (u.ClassText.empty()) MissingClasses.push_back(u.ClassKey());
    std::string code = UpperAscii(u.Code());
    for (size_t i = 0; i < History1.size() && u.History1 < 0; ++i)
      if (UpperAscii(History1[i].Field(sec::kUserCode, 3)) == code) u.History1 = static_cast<int>(i);
    for (size_t i = 0; i < History2.size() && u.History2 < 0; ++i)
      if (UpperAscii(History2[i].Field(sec::kUserCode, 3)) == code) u.History2 = static_cast<int>(i);
  }
  return tSecurityLoad::Loaded;
}

std::string tSecurityFile::FindClassRecord(const std::string& classKey) const {
  std::string key = UpperAscii(PadRight(classKey, 5));
  for (const auto& c : Classes)
    if (UpperAscii(c.Field(sec::kClassKey, 5)) == key) return c.Text;
  return {};
}

tSecurityUser* tSecurityFile::FindUser(const std::string& code) {
  std::string key = UpperAscii(PadRight(code, 3));
  // The pointer leads into Users, so it must not be kept across a Load or Clear.
  for (auto& u : Users)
    if (UpperAscii(u.Code()) == key) return &u;
  return nullptr;
}

// Reads the file rather than the lists, so it also finds records written since the last Load. The
// key starts at offset 3 in each kind.
uint16_t tSecurityFile::FindSecurityRecord(tSecurityKind kind, const std::string& key) const {
  std::string k = UpperAscii(key);
  size_t width = kind == tSecurityKind::Class ? 5 : 3;
  k = PadRight(k, static_cast<int>(width));
  platform::tFile file;
  if (!file.Open(FileName, platform::tOpenMode::ReadOnly).Ok()) return 0;
  uint16_t found = 0;
  char buf[kSecurityRecordBytes];
  for (uint32_t n = 1; n <= 65535 && found == 0; ++n) {
    // The end of the file or a short tail makes this read fail, which ends the search with 0.
    if (!file.ReadExactAt(static_cast<int64_t>(n - 1) * static_cast<int64_t>(kSecurityRecordBytes), buf, sizeof buf).Ok())
      break;
    std::string text = DecodeSecurityRecord(std::string(buf, sizeof buf));
    if (text.compare(0, 3, SecurityKindText(kind)) == 0 && UpperAscii(text.substr(3, width)) == k)
      found = static_cast<uint16_t>(n);
  }
  return found;
}

// Only the file changes; the lists in memory keep the old text until the caller updates them or
// loads again.
bool tSecurityFile::WriteSecurityRecord(uint16_t n, const std::string& text, uint16_t& written, int& error) const {
  written = 0;
  error = 0;
  platform::tFile file;
  platform::tIoResult r = file.Open(FileName, platform::tOpenMode::ReadWrite);
  if (!r.Ok()) {
    error = r.Error;
    return false;
  }
  const int64_t size = file.Size();
  if (size < 0) {
    error = file.LastResult().Error;
    return false;
  }
  // A short tail is not counted, so an append overwrites it: 165 bytes hold 2 records, and the new
  // one becomes number 3 at byte 160.
  const int64_t count = size / static_cast<int64_t>(kSecurityRecordBytes);
  const int64_t number = n == 0 ? count + 1 : n;
  if (number > 65535) {
    error = EFBIG;
    return false;
  }
  std::string bytes = EncodeSecurityRecord(text);
  r = file.WriteAt((number - 1) * static_cast<int64_t>(kSecurityRecordBytes), bytes.data(), bytes.size());
  // Closing can report a write error too, so `written` stays 0 until both steps have succeeded.
  if (r.Ok()) r = file.Close();
  if (!r.Ok()) {
    error = r.Error;
    return false;
  }
  written = static_cast<uint16_t>(number);
  return true;
}

// ---- Sign-on forms ------------------------------------------------------------------------

std::string SignOnBoxCaption() {
  std::string c;
  for (char ch : ProgramInfo.ProgramCode)
    if (ch != ' ') c += ch;
  return c;
}

bool LocateSecurityFile() {
  if (SecurityFile.Locate()) return true;
  platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, SignOnBoxCaption(),
                            std::string("Security File ") + kSecurityFileName + " is missing; " +
                                "Rebuild from XLS file");
  return false;
}

bool LoadSecurityFile() {
  tSecurityLoad r = SecurityFile.Load();
  if (r == tSecurityLoad::NotValid) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, SignOnBoxCaption(),
                              "Not a valid Security File, contact VeltraSystems");
    return false;
  }
  if (r != tSecurityLoad::Loaded) {
    ReportError(false, SystemErrorNumber(r == tSecurityLoad::Missing ? ENOENT : EIO), 0, SecurityFile.FileName);
    return false;
  }
  // A missing class does not fail the load: its users stay in the list with an empty ClassText,
  // which code using it has to expect.
  for (const auto& key : SecurityFile.MissingClasses)
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, SignOnBoxCaption(),
                              "Missing Class record for " + key + " you must add a Class Record for this key");
  return true;
}

void ReportSecurityWriteFailure(int error) {
  ReportError(true, SystemErrorNumber(error), 0, SecurityFile.FileName);
  // The function is declared noreturn, so it relies on Halt not coming back.
  platform::Halt(platform::kExitFatal);
}
