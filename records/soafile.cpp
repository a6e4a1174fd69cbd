/*
 * Dispatches each file operation to one of two codecs, looked up from Kind at the time of the
 * call, so Kind must stay unchanged while a file is in use. Opening an existing file sets Kind
 * from its first byte, and the later calls follow it. Position is copied back from the codec's
 * file object after an open, read or seek.
 */
#include "records/soafile.h"

#include "platform/halt.h"
#include "platform/paths.h"
#include "platform/ui.h"
#include "records/soatx.h"

tSOAClass SOA;

namespace {
// Null until a codec registers; until then kinds 1 and 3 have no codec.
tSOACodec* g_valuationCodec = nullptr;
char g_businessLetter = '?';
uint8_t g_businessCode = 3;
}  // namespace

void RegisterValuationCodec(tSOACodec* codec) { g_valuationCodec = codec; }

tSOACodec* SOACodecOfKind(uint8_t kind) {
  switch (kind) {
    case kSOABinaryTransaction:
    case kSOATextTransaction:
      return &SOATX;
    case kSOABinaryValuation:
    case kSOATextValuation:
      return g_valuationCodec;
    default:
      return nullptr;
  }
}

bool tSOAClass::OpenFile(bool create, const std::string& fileName) {
  if (!create) {
    const std::string path = platform::FindExisting(fileName);
    if (!platform::FileExists(path)) {
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnCancel, "",
                                "File " + fileName + " not found");
      platform::Halt(platform::kExitFatal);
    }
    // ReadFileStart gives an empty string when the open or read fails, so an unreadable file ends
    // here as a short one does.
    const std::string first = ReadFileStart(path, 10);
    if (first.size() < 10) {
      platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "", "The Selected file is damaged");
      platform::Halt(platform::kExitFatal);
    }
    // Unsigned, so that a first byte of 0x81 compares as 129 even where char is signed.
    const uint8_t b = static_cast<uint8_t>(first[0]);
    if (b == 1) {
      Kind = kSOABinaryTransaction;
    } else if (b == 'T') {
      Kind = kSOATextTransaction;
    } else if (b == 'V') {
      Kind = kSOATextValuation;
    } else if (b == 0x81) {
      Kind = kSOABinaryValuation;
    } else {
      const platform::Button answer =
          platform::ui().MessageBox(platform::MsgType::Error, platform::btnAbort, "",
                                    "Illegal File Type : " + std::to_string(b) + ") " + fileName);
      if (answer == platform::btnAbort) platform::Halt(platform::kExitAborted);
    }
  }
  // With create, nothing above has set Kind: the caller must have chosen it.
  tSOACodec* codec = SOACodecOfKind(Kind);
  if (!codec) {
    platform::ui().MessageBox(platform::MsgType::Error, platform::btnOK, "",
                              "Illegal File Type : " + std::to_string(Kind) + ") " + fileName);
    return false;
  }
  codec->SetFrontEndKind(Kind);
  const bool result = codec->FrontEndOpen(create, fileName);
  Opened = true;
  FileRef = codec->FrontEndFile();
  FileName = FileRef ? FileRef->Name : std::string();
  while (!FileName.empty() && FileName.back() == ' ') FileName.pop_back();
  Position = FileRef ? FileRef->Position : 0;
  // The other codec gets the same kind.
  const uint8_t otherKind = (Kind == kSOABinaryTransaction || Kind == kSOATextTransaction) ? kSOABinaryValuation
                                                                                           : kSOABinaryTransaction;
  // otherKind only finds the codec: for Kind 2 it is 1, which gives the valuation codec, and that
  // codec is told 2. It may be unregistered, hence the test.
  if (tSOACodec* other = SOACodecOfKind(otherKind)) other->SetFrontEndKind(Kind);
  return result;
}

uint8_t tSOAClass::ReadNext() {
  tSOACodec* codec = SOACodecOfKind(Kind);
  // 4 is the index of tSOARecordKind::Other, so callers see a record of no known kind.
  if (!codec) return 4;
  const uint8_t kind = codec->FrontEndReadNext();
  if (tSOAFile* f = codec->FrontEndFile()) Position = f->Position;
  return kind;
}

void tSOAClass::Seek(int64_t recordNumber) {
  tSOACodec* codec = SOACodecOfKind(Kind);
  if (!codec) return;
  codec->FrontEndSeek(recordNumber);
  if (tSOAFile* f = codec->FrontEndFile()) Position = f->Position;
}

uint8_t tSOAClass::SeekAndRead(int64_t recordNumber) {
  Seek(recordNumber);
  return ReadNext();
}

int64_t tSOAClass::RecordCount() const {
  tSOACodec* codec = SOACodecOfKind(Kind);
  tSOAFile* f = codec ? codec->FrontEndFile() : nullptr;
  return f && f->IsOpen() ? f->RecordCount() : 0;
}

int64_t tSOAClass::CurrentRecord() const {
  tSOACodec* codec = SOACodecOfKind(Kind);
  tSOAFile* f = codec ? codec->FrontEndFile() : nullptr;
  // Asks the file object itself, not the Position member, which this class refreshes only in its
  // own open, read and seek.
  return f ? f->Position : 0;
}

bool tSOAClass::AtEnd() const {
  tSOACodec* codec = SOACodecOfKind(Kind);
  tSOAFile* f = codec ? codec->FrontEndFile() : nullptr;
  return f ? f->EndOfFile : true;
}

void tSOAClass::CloseFile() {
  if (tSOACodec* codec = SOACodecOfKind(Kind)) codec->CloseFile();
}

tSOARecordKind SOARecordKindOfType(uint8_t typeDigit) {
  switch (typeDigit) {
    case 1: return tSOARecordKind::Header;
    case 2: return tSOARecordKind::Insured;
    case 3: return tSOARecordKind::Detail;
    case 9: return tSOARecordKind::Trailer;
    default: return tSOARecordKind::Other;
  }
}

uint8_t SOATypeOfRecordKind(tSOARecordKind kind) {
  switch (kind) {
    case tSOARecordKind::Header: return 1;
    case tSOARecordKind::Insured: return 2;
    case tSOARecordKind::Detail: return 3;
    case tSOARecordKind::Trailer: return 9;
    case tSOARecordKind::Other: break;
  }
  return 0;
}

// The letters are tested first, since the low four bits of 'T' (0x54) would give 4. Otherwise 0x81
// and 1 both give 1, a header.
uint8_t tSOAClass::RecordTypeOf(const char* image, size_t size) {
  if (size == 0) return 0;
  if (image[0] == 'T' || image[0] == 'V') {
    const char c = size > 1 ? image[1] : '\0';
    return c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0;
  }
  return static_cast<uint8_t>(image[0] & 0x0F);
}

// A code above 3 leaves g_businessLetter alone: after code 1, code 7 gives 'A'; before any valid
// code it gives '?'.
char BusinessTypeLetter(uint8_t code) {
  switch (code) {
    case 0:
      g_businessLetter = 'D';
      break;
    case 1:
      g_businessLetter = 'A';
      break;
    case 2:
      g_businessLetter = 'R';
      break;
    case 3:
      g_businessLetter = '?';
      break;
    default:
      break;  // the letter of the previous call
  }
  return g_businessLetter;
}

// Each branch sets g_businessCode, so unlike BusinessTypeLetter the result depends on the argument
// alone; lower-case letters give 3.
uint8_t BusinessTypeCode(char letter) {
  switch (letter) {
    case 'A':
      g_businessCode = 1;
      break;
    case 'D':
      g_businessCode = 0;
      break;
    case 'R':
      g_businessCode = 2;
      break;
    default:
      g_businessCode = 3;
      break;
  }
  return g_businessCode;
}

// The mask keeps the result in 0..3, the codes BusinessTypeLetter knows: 0x86 gives 2, retro.
uint8_t BusinessTypeOfBits(uint8_t value) { return value & 3; }
