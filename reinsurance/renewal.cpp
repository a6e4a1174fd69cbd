// The renewal file reader.
#include "reinsurance/renewal.h"

#include <cstring>

#include "core/textutil.h"
#include "platform/paths.h"

// A failed open leaves the reader closed with the settings it had before. RecordLimit takes no
// account of extension bytes, so it is an upper bound: ten records of 28 + 5 bytes give 330 / 28 =
// 11, and the position test in ReadNext ends the reading.
bool tRenewalClass::Open(const std::string& path, uint8_t recordLength, uint8_t keyLength,
                         uint8_t policyNumberLength, bool textKey) {
  Close();
  int32_t attributes = 0;
  if (recordLength == 0 || recordLength > 28) return false;
  if (OpenUntypedFile(file_, attributes, path, false) != tOpenOutcome::Opened) return false;
  FileName = path;
  RecordLength = recordLength;
  KeyLength = keyLength;
  PolicyNumberLength = policyNumberLength;
  TextKey = textKey;
  const int64_t size = file_.Size();
  RecordLimit = static_cast<int32_t>(size < 0 ? 0 : size / recordLength);
  RecordsRead = 0;
  EndOfFile = false;
  OpenFlag = true;
  return true;
}

void tRenewalClass::Close() {
  file_.Close();
  OpenFlag = false;
  // The record in hand goes with the file: a later run without renewals
  // finds no renewal, and no trailer reversal, left by this one.
  Buffer.fill(0);
  SortKey.clear();
  PolicyNumber.clear();
  KeyParts = tKeySuffix{};
  UnpackedKey = tKeySuffix{};
  Extension.fill(0);
  RecordsRead = 0;
  EndOfFile = false;
  BadKey = false;
}

void tRenewalClass::Read(void* into, size_t n) {
  if (file_.Read(into, n) != n) throw tEngineIOError("Error reading the renewal file " + FileName);
}

void tRenewalClass::ReadNext() {
  if (!EndOfFile && OpenFlag) EndOfFile = file_.Position() >= file_.Size();
  if (!OpenFlag || RecordsRead >= RecordLimit || EndOfFile) return;

  Read(Buffer.data(), RecordLength);
  if (RecordLength < 28) {
    // Bytes are counted from 1 here, as the record's layout counts them.
    auto byte = [&](int n) -> uint8_t& { return Buffer[static_cast<size_t>(n - 1)]; };
    // A short record ends in its flag bytes, while TrailerReversalPending and the extension test
    // look at bytes 26 to 28: of 23 bytes, 21 to 23 are copied there.
    const int l = RecordLength;
    byte(26) = byte(l - 2);
    byte(27) = byte(l - 1);
    byte(28) = byte(l);
    byte(l - 1) = ' ';
    byte(l) = ' ';
  }
  ++RecordsRead;
  // The extension has to be consumed here, or the next record would be read from five bytes too
  // early. Without one, Extension keeps its previous contents.
  if (Buffer[27] != 0) Read(Extension.data(), Extension.size());

  const std::string key = KeyText();
  BadKey = false;
  if (TextKey) {
    const std::string digits = TrimBlanks(key.substr(21, 2));
    bool number = !digits.empty();
    for (char c : digits) number = number && c >= '0' && c <= '9';
    KeyParts.KeyByte12 = number ? static_cast<uint8_t>(std::stoi(digits)) : 0;
    BadKey = !number;
    KeyParts.KeyByte13 = LetterToCount(key[23]);
    PolicyNumber = PadRight(key, KeyLength);
  } else {
    // The packed key in the buffer gives way to the plain number, so KeyText returns that number
    // from here on. The key's own numbers go to UnpackedKey, not to KeyParts.
    std::string number = UnpackKeyFlags(key, UnpackedKey);
    number = number.substr(0, PolicyNumberLength);
    PolicyNumber = number;
    const std::string filled = PadRight(number, 25);
    std::memcpy(Buffer.data(), filled.data(), 25);
  }
  ClearKeySuffix(KeyParts);
  SortKey = (PolicyNumber + KeyParts.Form2).substr(0, 25);
}
