/*
 * Works out the presets of the reinsurance run and stores them in MenuRun.RunOptions, which is
 * shared state. LoadRunOptions layers three sources, each overriding the one before: fixed values,
 * bits of a CF record word, then the lines of a text file. RunOptionsFileName picks that file from
 * MenuRun.RunPrefix, so the prefix and the CF record must be in place before loading for them to
 * count.
 */
#include "programs/vtre05/runoptions.h"

#include "core/globals.h"
#include "core/textutil.h"
#include "core/errorobject.h"
#include "files/cfrecord.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "programs/vtre05/runstate.h"

namespace {

constexpr uint64_t kLongestOptionsFile = 1 << 20;

uint8_t Either(bool present, uint8_t yes, uint8_t no) { return present ? yes : no; }

// The name must stay a single path component, since it comes from the run prefix and is then
// looked up as a file.
bool PlainFileName(const std::string& name) {
  return !name.empty() && name.find_first_of("/\\:") == std::string::npos && name.find("..") == std::string::npos;
}

// The digit value of the value's first character; false (nothing set)
// for an empty value or any other character.
bool DigitValue(const std::string& value, uint8_t& option) {
  // Only the first character counts: "12" gives 1.
  if (value.empty() || value[0] < '0' || value[0] > '9') return false;
  option = static_cast<uint8_t>(value[0] - '0');
  return true;
}

void ApplyLine(const std::string& line, tMenuRunOptions& o) {
  // Past this test the value holds at least one character.
  if (line.size() <= 17) return;
  const std::string key = UpperAscii(line.substr(0, 17));
  const std::string value = line.substr(17);
  // Matches the start of the key only, so blanks that pad it to 17 columns need no trimming.
  auto starts = [&key](const char* word) { return key.rfind(word, 0) == 0; };
  if (starts("TRXRUN")) DigitValue(value, o.TrxMode);
  else if (starts("TRXDETAIL")) DigitValue(value, o.TrxDetail);
  else if (starts("TRXSOADISK")) DigitValue(value, o.TrxSOAFile);
  else if (starts("TRXPRINTER")) DigitValue(value, o.TrxPrinter);
  else if (starts("VALRUN")) DigitValue(value, o.ValMode);
  else if (starts("VALDETAIL")) DigitValue(value, o.ValDetail);
  else if (starts("VALSOADISK")) DigitValue(value, o.ValSOAFile);
  else if (starts("VALPRINTER")) DigitValue(value, o.ValPrinter);
  else if (starts("EKRE05 TRX") || starts("EKRE05 VAL")) {
    // Unlike the digit lines, a word line sets all four options of its half, and an absent word
    // gives its "no" value. "RUN DETAIL" for TRX gives mode 1, detail 1, SOA 2, printer 2. The
    // blanks inside the search words are part of the match.
    const std::string words = UpperAscii(value);
    auto has = [&words](const char* word) { return words.find(word) != std::string::npos; };
    if (starts("EKRE05 TRX")) {
      o.TrxMode = Either(has("RUN "), 1, 2);
      o.TrxDetail = Either(has(" DETAIL"), 1, 2);
      o.TrxSOAFile = Either(has(" SOA"), 1, 2);
      o.TrxPrinter = Either(has(" PRINT"), 1, 2);
    } else {
      // The mode numbers are the reverse of the TRX half: here 2 goes with "RUN ".
      o.ValMode = Either(has("RUN "), 2, 1);
      o.ValDetail = Either(has(" DETAIL"), 1, 2);
      o.ValSOAFile = Either(has(" SOA"), 1, 2);
      o.ValPrinter = Either(has(" PRINT"), 1, 2);
    }
  }
}

}  // namespace

std::string RunOptionsFileName() {
  const std::string fallback = ProgramInfo.ProgramCode.substr(0, 4) + "XX.CNF";
  // The third word of "user company key ".
  std::string rest = MenuRun.RunPrefix;
  std::string word;
  // Runs of blanks count as one separator: "AB  01 XY7.CNF " yields "XY7.CNF". With fewer than
  // three words the fallback is returned.
  for (int i = 0; i < 3; ++i) {
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string::npos) return fallback;
    const size_t end = rest.find(' ', start);
    word = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
    rest = end == std::string::npos ? std::string() : rest.substr(end);
    if (i < 2 && end == std::string::npos) return fallback;
  }
  if (!PlainFileName(word)) {
    TraceObject.TraceLine("Run options: the CF key [" + word + "] is not a plain file name; reading " + fallback);
    return fallback;
  }
  return word;
}

void LoadRunOptions() {
  tMenuRunOptions& o = MenuRun.RunOptions;
  o.TrxMode = 1;
  o.TrxDetail = 1;
  o.TrxSOAFile = 2;
  o.TrxPrinter = 2;
  o.ValMode = 2;
  o.ValDetail = 2;
  o.ValSOAFile = 2;
  o.ValPrinter = 2;
  // The CF word has no printer bits, so both printer options keep their fixed values here.
  if (!CF.NotOpened) {
    const uint16_t w = CF.RecordWord(58);
    o.TrxMode = Either(w & 0x80, 1, 2);
    o.TrxDetail = Either(w & 0x40, 1, 2);
    o.TrxSOAFile = Either(w & 0x20, 1, 2);
    // Bits 0x10 and 0x08 form a number 0..3, stored as 1..4: with w = 0xD0, w >> 3 is 0x1A, the
    // mask leaves 2, and ValMode becomes 3.
    o.ValMode = static_cast<uint8_t>((w >> 3 & 3) + 1);
    o.ValDetail = Either(w & 0x04, 1, 2);
    o.ValSOAFile = Either(w & 0x02, 3, 1);
  }
  const std::string path = platform::FindExisting(RunOptionsFileName());
  if (!platform::FileExists(path)) return;
  std::string text;
  if (!platform::ReadWholeFile(path, kLongestOptionsFile, text).Ok()) return;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline is still applied; start then passes the end of the text and
    // the loop stops. When a key repeats, the later valid line wins.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ApplyLine(line, o);
    start = end + 1;
  }
}
