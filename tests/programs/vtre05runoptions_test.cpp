// The presets of the reinsurance run: defaults, the CF record's run-option
// word and the run-options file, over generated CNF files.
#include <filesystem>

#include "core/errorobject.h"
#include "programs/vtre05/runoptions.h"
#include "programs/vtre05/runstate.h"
#include "programs/vtre05_fixture.h"

namespace {

namespace fs = std::filesystem;
using vtre05test::MenuFixture;

// One CNF line: the key in 17 columns, then the value.
std::string Line(const std::string& key, const std::string& value) {
  std::string k = key;
  // Short keys are padded and a key over 17 characters would be cut, so the value starts at column
  // 18 in each case: "TRXRUN" gets 11 blanks before its "3".
  k.resize(17, ' ');
  return k + value + "\r\n";
}

// The eight options as digits: TrxMode TrxDetail TrxSOAFile TrxPrinter
// ValMode ValDetail ValSOAFile ValPrinter.
std::string Digits(const tMenuRunOptions& o) {
  std::string s;
  // Going through std::to_string prints each byte as a number, not as a character code. The result
  // has eight characters as long as each option is below 10, which the expected strings rely on.
  for (uint8_t v : {o.TrxMode, o.TrxDetail, o.TrxSOAFile, o.TrxPrinter, o.ValMode, o.ValDetail, o.ValSOAFile,
                    o.ValPrinter})
    s += std::to_string(v);
  return s;
}

// Each test works inside its own "work" folder, because the run-options file is written and read
// by a relative name. The run state and the CF record are reset here too, so no option survives
// from an earlier test.
class RunOptions : public MenuFixture {
 protected:
  std::string oldCwd;
  void SetUp() override {
    MenuFixture::SetUp();
    fs::create_directories(dir / "work");
    oldCwd = fs::current_path().string();
    fs::current_path(dir / "work");
    MenuRun = tMenuRunState();
    CF.Record.assign(kCFRecordLength, ' ');
    CF.NotOpened = true;
  }
  void TearDown() override {
    // The old directory is restored before the base class tears down, the reverse of the order in
    // SetUp.
    fs::current_path(oldCwd);
    MenuFixture::TearDown();
  }
  // Stores the word low byte first at offsets 58 and 59, so 0x100 gives the bytes 0 and 1, and
  // marks the CF record as open.
  void SetWord58(uint16_t w) {
    CF.Record[58] = static_cast<char>(w & 0xFF);
    CF.Record[59] = static_cast<char>(w >> 8);
    CF.NotOpened = false;
  }
};

TEST_F(RunOptions, PresetsFromTheCFWordAndTheFile) {
  struct Case {
    std::string title;
    int word;  // -1: the CF file is not open
    std::string file;
    std::string expected;
  };
  // With an open CF record the valuation mode is 1 plus bits 3 and 4: none gives 1, 0x08 gives 2,
  // 0x10 gives 3, both give 4. In the word form, DETAIL in the first value column and RUN as the
  // last characters are not recognised. TRXRUNX still acts as TRXRUN, hence the leading 3 of its
  // expected string.
  const std::vector<Case> cases = {
      {"defaults", -1, "", "11222222"},
      {"every CF bit", 0x80 | 0x40 | 0x20 | 0x08 | 0x04 | 0x02, "", "11122132"},
      {"no CF bit", 0, "", "22221212"},
      {"both valuation bits", 0x18, "", "22224212"},
      {"valuation bit 4", 0x10, "", "22223212"},
      {"printer bits are not taken", 0x01 | 0x100 | 0x200, "", "22221212"},
      {"TRXRUN 3", -1, Line("TRXRUN", "3"), "31222222"},
      {"each digit key", -1,
       Line("TrxDetail", "2") + Line("TRXSOADISK", "1") + Line("TRXPRINTER", "1") + Line("VALRUN", "3") +
           Line("VALDETAIL", "1") + Line("VALSOADISK", "3") + Line("VALPRINTER", "1"),
       "12113131"},
      {"EKRE05 VAL run, detail, SOA", -1, Line("EKRE05 VAL", "RUN  DETAIL SOA"), "11222112"},
      {"EKRE05 VAL print only", -1, Line("EKRE05 VAL", "X PRINT"), "11221221"},
      {"DETAIL at column 18", -1, Line("EKRE05 VAL", "DETAIL RUN "), "11222222"},
      {"RUN at the end", -1, Line("EKRE05 TRX", "X DETAIL RUN"), "21222222"},
      {"EKRE05 TRX all words", -1, Line("ekre05 trx", "run  detail soa print"), "11112222"},
      {"later lines override", -1, Line("TRXRUN", "3") + Line("TRXRUN", "2"), "21222222"},
      {"empty, short and non-digit values", -1,
       Line("TRXRUN", "") + "TRXRUN\r\n" + Line("VALRUN", "x") + Line("VALDETAIL", "/") + Line("TRXDETAIL", " 2"),
       "11222222"},
      {"other keys ignored", -1, Line("TRXRUNX", "3") + Line("OTHER", "1") + "\r\n", "31222222"},
      {"file over the CF word", 0xFE, Line("VALRUN", "1"), "11121132"},
  };
  // The run options are not reset between cases, so LoadRunOptions has to start from the defaults
  // itself: "TRXRUN 3" expects 2222 for the valuation although the case before left 1212.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CF.NotOpened = true;
    if (c.word >= 0) SetWord58(static_cast<uint16_t>(c.word));
    fs::remove("vtREXX.CNF");
    if (!c.file.empty()) vttest::WriteFile("vtREXX.CNF", c.file);
    LoadRunOptions();
    EXPECT_EQ(Digits(MenuRun.RunOptions), c.expected);
  }
}

TEST_F(RunOptions, TheFileIsTheCFKeyOnceARunHasStarted) {
  struct Case {
    std::string prefix;
    std::string name;
  };
  // The third word of the run prefix is the key, with or without a blank after it. A prefix
  // without a third word, or a key holding a slash, a backslash or a colon, falls back to
  // vtREXX.CNF.
  for (const Case& c : std::vector<Case>{{"", "vtREXX.CNF"},
                                         {"ABC 01 ", "vtREXX.CNF"},
                                         {"ABC 01 CF1 ", "CF1"},
                                         {"ABC 01 CF1", "CF1"},
                                         {"ABC 01 ../etc/x ", "vtREXX.CNF"},
                                         {"ABC 01 a/b ", "vtREXX.CNF"},
                                         {"ABC 01 C:X ", "vtREXX.CNF"},
                                         {"ABC 01 a\\b ", "vtREXX.CNF"}}) {
    SCOPED_TRACE(c.prefix);
    MenuRun.RunPrefix = c.prefix;
    EXPECT_EQ(RunOptionsFileName(), c.name);
  }
  EXPECT_NE(Trace().find("Run options: the CF key [../etc/x] is not a plain file name; reading vtREXX.CNF"),
            std::string::npos);
  // The key's file is read (any case of its name); the fallback file is not.
  vttest::WriteFile("vtREXX.CNF", Line("TRXRUN", "3"));
  vttest::WriteFile("cf1", Line("VALRUN", "3"));
  MenuRun.RunPrefix = "ABC 01 CF1 ";
  LoadRunOptions();
  // The fifth digit is 3 from VALRUN in cf1, while the first stays at its default 1, which shows
  // that TRXRUN 3 in vtREXX.CNF was not applied.
  EXPECT_EQ(Digits(MenuRun.RunOptions), "11223222");
}

}  // namespace
