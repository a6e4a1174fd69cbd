// The SOA transaction file: binary files written by the independent fixture
// writer (tools/soagen.py) are dumped and compared with reviewed texts, then
// converted to text and checked column by column and read back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/globals.h"
#include "core/valueoptions.h"
#include "platform/ui.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soatxdump.h"
#include "statementcopy.h"
#include "support/test_util.h"

namespace {

std::vector<std::string> g_txLog;

// A text field's value without the blanks that pad it to its width.
std::string Unpadded(std::string line) {
  if (line.size() >= 2 && line.back() == '"') {
    size_t end = line.size() - 1;
    while (end > 0 && line[end - 1] == ' ') --end;
    line = line.substr(0, end) + '"';
  }
  return line;
}

// Field by field, so that a difference names its field; texts compare
// without their padding blanks.
void ExpectSameTxFields(const std::vector<std::string>& binary, const std::vector<std::string>& text) {
  ASSERT_EQ(binary.size(), text.size());
  for (size_t i = 0; i < binary.size(); ++i) EXPECT_EQ(Unpadded(binary[i]), Unpadded(text[i]));
}
void CaptureTxLog(const std::string& line) { g_txLog.push_back(line); }

class SoaTx : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    SOAOptions = tSOAOptions{};
    ValueOptions = tValueOptions{};
    SOAOptions.DataPath = dir.path() + "/";
    SOALogWriter = CaptureTxLog;
    g_txLog.clear();
  }
  void TearDown() override { SOALogWriter = nullptr; }

  // Writes the three binary fixtures into the data directory.
  void Generate() {
    auto r = vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tools/soagen.py"), dir.path()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  // Binary input to text output through the record objects, the decoded
  // fields copied whole from input to output (as the conversion program does).
  void Convert(const std::string& in, const std::string& out, bool takeInputVersion = true) {
    tN7SOATXClass input;
    input.OpenTXFiles(false, true, 0, in);
    if (takeInputVersion) SOAOptions.TransactionFileVersion = static_cast<uint8_t>(input.T1->Data.FormatVersion);
    tN7SOATXClass output;
    output.OpenTXFiles(true, false, 0, out);
    statementcopy::CopyTxRecords(input, output);
  }

  // The same copy with the insured and coverage records packed straight
  // from the values the input read (the output's PackSource), as the
  // conversion program writes them; the output records' own values are
  // left as they were.
  void ConvertPackingFromTheInput(const std::string& in, const std::string& out) {
    tN7SOATXClass input;
    input.OpenTXFiles(false, true, 0, in);
    SOAOptions.TransactionFileVersion = static_cast<uint8_t>(input.T1->Data.FormatVersion);
    tN7SOATXClass output;
    output.OpenTXFiles(true, false, 0, out);
    output.T2->Data.PolicyNumber = "OWN T2";
    output.T3->Data.PolicyNumber = "OWN T3";
    const tSOAT2Fields ownT2 = output.T2->Data;
    const tSOAT3Fields ownT3 = output.T3->Data;
    input.ResetFile();
    while (!input.File->EndOfFile) {
      switch (input.ReadNextRecord()) {
        case tSOARecordKind::Header:
          output.T1->Data = input.T1->Data;
          output.WriteT1();
          break;
        case tSOARecordKind::Insured:
          output.T2->PackSource = &input.T2->Data;
          output.WriteT2();
          output.T2->PackSource = nullptr;
          break;
        case tSOARecordKind::Detail:
          output.T3->PackSource = &input.T3->Data;
          output.WriteT3();
          output.T3->PackSource = nullptr;
          break;
        case tSOARecordKind::Trailer:
          output.T9->Data = input.T9->Data;
          output.WriteT9();
          break;
        default:
          break;
      }
    }
    EXPECT_TRUE(output.T2->Data == ownT2);
    EXPECT_TRUE(output.T3->Data == ownT3);
    output.CloseFile();
    input.CloseFile();
  }

  std::string Line(const std::string& text, int record) {
    return text.substr(static_cast<size_t>(record - 1) * 500, 500);
  }
  // Characters at 1-based `pos` of a line.
  static std::string At(const std::string& line, int pos, int width) {
    return line.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(width));
  }

  vttest::TempDir dir;
};

namespace {

// The run log that a stopped run writes goes into a folder of the test,
// not into the build tree.
struct tTxLogsInTestFolder {
  vttest::TempDir dir;
  std::string saved = TemporaryDirectory;
  tTxLogsInTestFolder() { TemporaryDirectory = dir.path() + "/"; }
  ~tTxLogsInTestFolder() { TemporaryDirectory = saved; }
  tTxLogsInTestFolder(const tTxLogsInTestFolder&) = delete;
  tTxLogsInTestFolder& operator=(const tTxLogsInTestFolder&) = delete;
};

}  // namespace

TEST_F(SoaTx, BinaryFilesOfEveryVersionDecodeAsReviewed) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* v : {"0", "1", "2"}) {
    const std::string name = std::string("n7TXv") + v;
    auto r = vttest::Run({vttest::BinPath("vtsoadump"), dir / (name + ".VTX")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath("tests/data/soa/" + name + ".dump"))) << name;
  }
}

TEST_F(SoaTx, TextFileColumns) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  Convert("n7TXv1.VTX", "n7TXv1.soa");
  const std::string text = vttest::ReadFile(dir / "n7TXv1.soa");
  ASSERT_EQ(text.size(), 6u * 500);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(At(Line(text, r), 499, 2), "\r\n") << r;
  const std::string t1 = Line(text, 1), t2 = Line(text, 2), t3 = Line(text, 3), t3b = Line(text, 4),
                    t9 = Line(text, 6);
  // Header.
  EXPECT_EQ(At(t1, 1, 2), "T1");
  EXPECT_EQ(At(t1, 3, 48), std::string(48, ' '));
  EXPECT_EQ(At(t1, 51, 8), "20150415");
  EXPECT_EQ(At(t1, 59, 18), "12-34567898-765432");
  EXPECT_EQ(At(t1, 77, 10), "TREATY0002");
  EXPECT_EQ(At(t1, 87, 16), "2015030120150331");
  EXPECT_EQ(At(t1, 103, 4), "CAD2");
  EXPECT_EQ(At(t1, 107, 4), "ABRE");
  EXPECT_EQ(At(t1, 111, 8), "D13gD13h");
  EXPECT_EQ(At(t1, 119, 21), "MOSHOME OFF  CENTRAL ");
  EXPECT_EQ(At(t1, 140, 1), "R");
  EXPECT_EQ(At(t1, 141, 1), "1");  // the input's version
  EXPECT_EQ(At(t1, 451, 20), "STATEMENT APRIL 2015");
  // Insured: key numbers at 48-50 when the CF version is not 0.
  EXPECT_EQ(At(t2, 1, 19), "T2POLICY00000000101");
  EXPECT_EQ(At(t2, 48, 3), "070");
  EXPECT_EQ(At(t2, 51, 1), "N");
  EXPECT_EQ(At(t2, 52, 26), "VAN DYKE" + std::string(18, ' '));
  EXPECT_EQ(At(t2, 78, 30), "MARY           ANN       III  ");
  EXPECT_EQ(At(t2, 108, 8), "19700704");
  EXPECT_EQ(At(t2, 139, 15), "CONTROL-0000123");
  EXPECT_EQ(At(t2, 162, 50), "ASSUMED01 LIFEINDEX-0001      ALIAS-XYZ           ");
  // Coverage: overpunched amounts, blank unset dates, key numbers at 48.
  EXPECT_EQ(At(t3, 1, 34), "T3POLICY00000000101UL100" + std::string(10, ' '));
  EXPECT_EQ(At(t3, 35, 12), "030220150412");
  EXPECT_EQ(At(t3, 48, 3), "070");
  EXPECT_EQ(At(t3, 63, 19), " 2000  50010  125 3");
  EXPECT_EQ(At(t3, 102, 27), "  1000000   750000   700000");
  EXPECT_EQ(At(t3, 177, 18), "      60}       7}");  // -600 and -70
  EXPECT_EQ(At(t3, 222, 7), "     1K");             // fee -12
  EXPECT_EQ(At(t3, 229, 7), "    250");
  EXPECT_EQ(At(t3, 281, 9), "      45O");  // tax reimbursement -456
  EXPECT_EQ(At(t3, 300, 16), "       020150501");  // version 1 has no beginning paid-to date
  EXPECT_EQ(At(t3, 316, 8), "        ");             // original policy date not set
  EXPECT_EQ(At(t3b, 316, 8), "20050610");
  EXPECT_EQ(At(t3, 369, 6), "    12");
  EXPECT_EQ(At(t3, 425, 12), "3AA65M240090");
  EXPECT_EQ(At(t3, 437, 7), "  95UL2");
  EXPECT_EQ(At(t3, 446, 3), "012");
  EXPECT_EQ(At(t3, 451, 15), "COVERAGE FILLER");
  // Trailer: totals in whole cents, 64-bit, above 21,474,836.
  EXPECT_EQ(At(t9, 1, 2), "T9");
  EXPECT_EQ(At(t9, 107, 7), "      6");
  EXPECT_EQ(At(t9, 114, 17), std::string(10, ' ') + "5503100");
  EXPECT_EQ(At(t9, 131, 17), std::string(13, ' ') + "105}");
  EXPECT_EQ(At(t9, 165, 17), std::string(7, ' ') + "2500000000");
  EXPECT_EQ(At(t9, 182, 17), std::string(7, ' ') + "2505502075");
}

TEST_F(SoaTx, TextSwitchesOfTheConfiguration) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  struct Case {
    const char* name;
    bool lineEnds, zeroPad, treatyKey;
    uint8_t cfVersion;
    bool takeInput;
  };
  const Case cases[] = {
      {"plain", true, false, false, 2, true},
      {"no line ends", false, false, false, 2, true},
      {"zero padded", true, true, false, 2, true},
      {"treaty key", true, false, true, 2, true},
      {"CF version 0", true, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOAOptions.LineEnds = c.lineEnds;
    SOAOptions.ZeroPaddedNumbers = c.zeroPad;
    SOAOptions.TreatyKeyInText = c.treatyKey;
    SOAOptions.TransactionFileVersion = c.cfVersion;
    Convert("n7TXv2.VTX", "out.soa", c.takeInput);
    const std::string text = vttest::ReadFile(dir / "out.soa");
    ASSERT_EQ(text.size(), 6u * 500);
    const std::string t1 = Line(text, 1), t2 = Line(text, 2), t3 = Line(text, 3);
    EXPECT_EQ(At(t1, 499, 2), c.lineEnds ? "\r\n" : "  ");
    EXPECT_EQ(text.find('\n') == std::string::npos, !c.lineEnds);
    EXPECT_EQ(At(t1, 141, 1), "2");  // the input's version digit whatever layouts are used
    EXPECT_EQ(At(t3, 222, 7), c.zeroPad ? "000001K" : "     1K");
    EXPECT_EQ(At(t3, 83, 6), c.zeroPad ? "035033" : " 35 33");
    if (c.cfVersion == 0) {
      // Version 0 layouts: no key numbers in T2, those of T3 inside the policy field.
      EXPECT_EQ(At(t2, 15, 3), "001");
      EXPECT_EQ(At(t2, 48, 3), "   ");
      EXPECT_EQ(At(t3, 15, 3), " 70");
      EXPECT_EQ(At(t3, 451, 12), "3AA65M240090");  // disability at the filler's place
      EXPECT_EQ(At(t3, 463, 5), " 95 2");
    } else {
      EXPECT_EQ(At(t2, 48, 3), "070");
      EXPECT_EQ(At(t3, 48, 3), "070");
      // Status: only the two numbers before version 4.
      EXPECT_EQ(At(t2, 212, 14), "0512          ");
    }
    if (c.cfVersion != 0) {
      EXPECT_EQ(At(t3, 451, 9), c.treatyKey ? "TRTYKEY01" : "COVERAGE ");
      // The treaty key covers the filler's first nine characters.
      EXPECT_EQ(At(t3, 460, 6), "FILLER");
    }
  }
}

// Binary -> text -> decoded fields equal the binary's, but for what the text
// encoding does not carry.
TEST_F(SoaTx, TextRoundTripKeepsTheDecodedFields) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* v : {"0", "1", "2"}) {
    SCOPED_TRACE(v);
    SOAOptions.TransactionFileVersion = 2;
    const std::string bin = std::string("n7TXv") + v + ".VTX", txt = std::string("n7TXv") + v + ".soa";
    const int64_t unfitBefore = SOAUnfitValueCount();
    Convert(bin, txt);
    EXPECT_EQ(SOAUnfitValueCount(), unfitBefore);
    tN7SOATXClass a, b;
    a.OpenTXFiles(false, true, 0, bin);
    b.OpenTXFiles(false, true, 0, txt);
    a.ResetFile();
    b.ResetFile();
    EXPECT_EQ(a.File->RecordCount(), b.File->RecordCount());
    while (!a.File->EndOfFile) {
      const tSOARecordKind ta = a.ReadNextRecord(), tb = b.ReadNextRecord();
      ASSERT_EQ(ta, tb);
      if (ta == tSOARecordKind::Header) {
        tSOAT1Fields x = a.T1->Data, y = b.T1->Data;
        // Not in the text header: run time, program code, configuration
        // values, CF key, record length.
        x.RunTime = y.RunTime = 0;
        x.ProgramCode = y.ProgramCode = "";
        std::memset(x.ConfigurationValues, 0, sizeof x.ConfigurationValues);
        std::memset(y.ConfigurationValues, 0, sizeof y.ConfigurationValues);
        x.CFKey = y.CFKey = "";
        x.RecordLength = y.RecordLength = 0;
        ExpectSameTxFields(DescribeT1(x), DescribeT1(y));
      } else if (ta == tSOARecordKind::Insured) {
        tSOAT2Fields x = a.T2->Data, y = b.T2->Data;
        // Version 0: the binary policy field is read with the two key
        // characters behind it, the text one at its width of 10.
        if (std::string(v) == "0") x.PolicyNumber = x.PolicyNumber.substr(0, 10);
        // Before version 4 the text keeps only the two status numbers.
        for (int i = 2; i < 10; ++i) x.StatusFlags[size_t(i)] = y.StatusFlags[size_t(i)] = 0;
        ExpectSameTxFields(DescribeT2(x), DescribeT2(y));
      } else if (ta == tSOARecordKind::Detail) {
        tSOAT3Fields x = a.T3->Data, y = b.T3->Data;
        // Not in text: the binary flag, the disability period indicator;
        // trailing blanks of the client coverage id and the filler.
        x.BinaryFlag = y.BinaryFlag = false;
        // An original policy date that is not set goes out as blanks and
        // reads back as 0; the treaty key only travels with its switch.
        if (x.OriginalPolicyDate < 19000001) x.OriginalPolicyDate = 0;
        x.TreatyKey = y.TreatyKey;
        x.Disability.PeriodIndicator = y.Disability.PeriodIndicator = 0;
        x.ClientCoverageID = TrimRightBlanks(x.ClientCoverageID);
        y.ClientCoverageID = TrimRightBlanks(y.ClientCoverageID);
        x.ReinsuranceFiller = TrimRightBlanks(x.ReinsuranceFiller);
        y.ReinsuranceFiller = TrimRightBlanks(y.ReinsuranceFiller);
        if (std::string(v) == "0") {
          // Version 0: the key numbers travel inside the policy field, the
          // reinsurance sequence only at 369 (not read), the disability
          // fields stand where the filler is.
          EXPECT_EQ(y.PolicyNumber, "AB12345678   AK");
          x.PolicyNumber = y.PolicyNumber;
          x.PolicyNumberWidth = y.PolicyNumberWidth;
          x.ReinsuranceSequence = y.ReinsuranceSequence;
          EXPECT_EQ(y.ReinsuranceFiller.substr(0, 17), "3AD24A650090 65 0");
          x.ReinsuranceFiller = y.ReinsuranceFiller;
        }
        ExpectSameTxFields(DescribeT3(x), DescribeT3(y));
      } else if (ta == tSOARecordKind::Trailer) {
        tSOAT9Fields x = a.T9->Data, y = b.T9->Data;
        // Totals go through whole cents; the text trailer carries no header
        // copies and keeps the filler's trailing blanks.
        EXPECT_NEAR(x.FinalReinsPremTotal, y.FinalReinsPremTotal, 0.005);
        EXPECT_NEAR(x.OtherTotAmts1, y.OtherTotAmts1, 0.005);
        EXPECT_NEAR(x.OtherTotAmts2, y.OtherTotAmts2, 0.005);
        EXPECT_NEAR(x.OtherTotAmts3, y.OtherTotAmts3, 0.005);
        EXPECT_NEAR(x.FinalReinsTotalAmtDue, y.FinalReinsTotalAmtDue, 0.005);
        EXPECT_EQ(x.RecordCount, y.RecordCount);
        EXPECT_EQ(TrimRightBlanks(x.ReinsuranceFiller), TrimRightBlanks(y.ReinsuranceFiller));
      }
    }
    EXPECT_TRUE(b.File->EndOfFile);
  }
}

// Each version of the binary file copied by our reader and writer to a
// binary file of its version, and that copy written as text, give the
// reviewed bytes of tests/data/soa.
TEST_F(SoaTx, CopiesGiveTheReviewedBytes) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* v : {"0", "1", "2"}) {
    SCOPED_TRACE(v);
    const std::string name = std::string("n7TXv") + v;
    const std::string golden = vttest::SourcePath("tests/data/soa/" + name);
    Convert(name + ".VTX", name + "a.VTX");
    Convert(name + "a.VTX", name + "a.soa");
    const std::string binary = vttest::ReadFile(dir / (name + "a.VTX"));
    EXPECT_EQ(binary, vttest::ReadFile(golden + ".copy.VTX"));
    EXPECT_EQ(vttest::ReadFile(dir / (name + "a.soa")), vttest::ReadFile(golden + ".copy.soa"));
  }
}

// The same copies with the insured and coverage records packed from the
// values read, not from a copy of them: the same reviewed bytes, binary and
// text.
TEST_F(SoaTx, PackingFromTheValuesReadGivesTheReviewedBytes) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* v : {"0", "1", "2"}) {
    SCOPED_TRACE(v);
    const std::string name = std::string("n7TXv") + v;
    const std::string golden = vttest::SourcePath("tests/data/soa/" + name);
    ConvertPackingFromTheInput(name + ".VTX", name + "p.VTX");
    ConvertPackingFromTheInput(name + "p.VTX", name + "p.soa");
    EXPECT_EQ(vttest::ReadFile(dir / (name + "p.VTX")), vttest::ReadFile(golden + ".copy.VTX"));
    EXPECT_EQ(vttest::ReadFile(dir / (name + "p.soa")), vttest::ReadFile(golden + ".copy.soa"));
  }
}

// The ceding company's control number of a binary insured record reads
// without the blanks and control characters at either end, whatever the
// field held before.
TEST_F(SoaTx, BinaryCedingControlReadsTrimmed) {
  const std::string nul(1, '\0');
  const struct {
    std::string field;  // 15 bytes
    std::string read;
  } cases[] = {
      {std::string(15, ' '), ""},
      {std::string(15, '\0'), ""},
      {"CONTROL-0000123", "CONTROL-0000123"},
      {"  AB CD        ", "AB CD"},
      {"\t\x01X\x1f" + std::string(11, ' '), "X"},
      {"A" + std::string(13, '\0') + "B", "A" + std::string(13, '\0') + "B"},
      {"\x7f" + std::string(13, ' ') + "\x80", "\x7f" + std::string(13, ' ') + "\x80"},
      {" " + nul + "Z" + std::string(12, '\n'), "Z"},
  };
  for (uint16_t version : {0, 1, 2}) {
    tSOAT2Class t("T2", nullptr);
    t.Mode = kSOABinaryTransaction;
    t.SetLayout(version);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(version) + " \"" + c.field + "\"");
      ASSERT_EQ(c.field.size(), 15u);
      char* p = t.Field(t.Ref.CedingCompanyControl, 15);
      ASSERT_NE(p, nullptr);
      std::memcpy(p, c.field.data(), 15);
      t.Unpack();
      EXPECT_EQ(t.Data.CedingCompanyControl, c.read);
      EXPECT_EQ(t.Data.CedingCompanyControl, TrimBlanksAndControls(c.field));
    }
  }
}

// The binary coverage record's effective and paid-to dates read as valid
// dates, record after record: the same date again, a new one, one that is
// no date, the effective date's top bit set.
TEST_F(SoaTx, BinaryCoverageDatesReadValidRecordAfterRecord) {
  const struct {
    int32_t effective, paidTo;
  } records[] = {
      {20150401, 20150501}, {20150401, 20150501}, {20150231, 20150501}, {20150231, 20160230},
      {0, 0},               {0, 20160230},        {20150401, 0},        {static_cast<int32_t>(0x80000000u | 20150401), 21000001},
      {20991231, 21000000}, {20991231, 21000000}, {18991231, 19000001}, {20150401, 20150501},
  };
  for (uint16_t version : {0, 1, 2}) {
    tSOAT3Class t("T3", nullptr);
    t.Mode = kSOABinaryTransaction;
    t.SetLayout(version);
    for (const auto& r : records) {
      SCOPED_TRACE(std::to_string(version) + " " + std::to_string(r.effective) + " " + std::to_string(r.paidTo));
      t.PutInt32(t.Ref.TransactionEffectiveDate, r.effective, "effective");
      t.PutInt32(t.Ref.ReinsurancePaidToDate, r.paidTo, "paid to");
      t.Unpack();
      EXPECT_EQ(t.Data.TransactionEffectiveDate, AddMonths(r.effective & 0x7FFFFFFF, 0));
      EXPECT_EQ(t.Data.ReinsurancePaidToDate, AddMonths(r.paidTo, 0));
    }
  }
}

// ---- Finding the version and the record length --------------------------------

std::string Binary(std::initializer_list<int> head, size_t size) {
  std::string b(size, '\0');
  size_t i = 0;
  for (int v : head) b[i++] = static_cast<char>(v);
  return b;
}

std::string TextLine(const std::string& start, char versionDigit, size_t length = 500) {
  std::string l(length - 2, ' ');
  l.replace(0, start.size(), start);
  if (l.size() >= 141) l[140] = versionDigit;
  return l + "\r\n";
}

TEST_F(SoaTx, VersionAndRecordLengthOfAFile) {
  // 20150415 = 0x0133_7A5F
  const std::string dated = Binary({1, 0x5F, 0x7A, 0x33, 0x01}, 300);
  const std::string lengthZero = Binary({1, 5, 0, 0, 0}, 300);
  std::string v1 = Binary({1, 1, 0, 200, 0}, 400);
  v1[200] = 2;  // a T2 as the second record
  const std::string text0 = TextLine("T1", '0') + TextLine("T2POLICY000000001", ' ');
  const std::string text0AsV1 = TextLine("T1", '0') + TextLine("T2", ' ');
  const std::string text498 = TextLine("T1", '2', 500) + TextLine("T2", ' ', 500);
  struct Case {
    const char* name;
    std::string bytes;
    int layoutVersion;  // of T2
    int length;
    int kind;
  };
  const Case cases[] = {
      {"dated.VTX", dated, 0, 150, kSOABinaryTransaction},
      {"zero.VTX", lengthZero, 0, 150, kSOABinaryTransaction},
      {"v1.vtx", v1, 1, 200, kSOABinaryTransaction},
      {"t0.soa", text0, 0, 500, kSOATextTransaction},
      {"t0v1.soa", text0AsV1, 1, 500, kSOATextTransaction},
      {"t2.txt", text498, 2, 500, kSOATextTransaction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vttest::WriteFile(dir / c.name, c.bytes);
    tN7SOATXClass soa;
    // A directory in the name is dropped: files are opened in the data directory.
    soa.OpenTXFiles(false, true, 0, std::string("/somewhere/else/") + c.name);
    EXPECT_EQ(soa.File->Name, dir / c.name);
    EXPECT_EQ(soa.T2->LayoutVersion, c.layoutVersion);
    EXPECT_EQ(soa.RecordLength(), c.length);
    EXPECT_EQ(soa.File->RecordSize, size_t(c.length));
    EXPECT_EQ(int(soa.Kind), c.kind);
    EXPECT_EQ(soa.T1->Data.RecordType, 1);
    EXPECT_EQ(SOAOptions.CurrentSOAFileName, c.name);
  }
}

TEST_F(SoaTx, RecordTypes) {
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf("T1"), 0);
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf("T9"), 3);
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf("TA"), 4);  // "T" and a letter
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf("V1"), 4);
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf(std::string(1, '\x03')), 2);
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf(std::string(1, '\x89')), 3);
  EXPECT_EQ(tN7SOATXClass::RecordTypeOf(std::string(1, '\x05')), 4);
  EXPECT_EQ(tSOAClass::RecordTypeOf("TA"), 0);
  EXPECT_EQ(tSOAClass::RecordTypeOf("V3"), 3);
  EXPECT_EQ(tSOAClass::RecordTypeOf(std::string(1, '\x89')), 9);
  EXPECT_EQ(BusinessTypeCode('a'), 3);
  EXPECT_EQ(BusinessTypeCode('R'), 2);
  EXPECT_EQ(BusinessTypeLetter(1), 'A');
  EXPECT_EQ(BusinessTypeLetter(7), 'A');  // another code: the previous letter
  EXPECT_EQ(BusinessTypeOfBits(0xFE), 2);
}

TEST_F(SoaTx, FilesThatCannotBeReadEndTheRun) {
  const tTxLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Missing file: message 30.
  EXPECT_EXIT(SOATX.OpenTXFiles(false, true, 0, "missing.VTX"), ::testing::ExitedWithCode(1),
              "0030.*missing.VTX");
  // A binary record length the record image cannot hold: message 31, never
  // a read past the buffer.
  vttest::WriteFile(dir / "long.VTX", Binary({1, 1, 0, 0xD0, 0x07}, 4000));
  EXPECT_EXIT(SOATX.OpenTXFiles(false, true, 0, "long.VTX"), ::testing::ExitedWithCode(1), "0031.*long.VTX");
  // A text file without CR LF has record length 1; its first record is no T1.
  vttest::WriteFile(dir / "flat.soa", std::string(600, 'T'));
  EXPECT_EXIT(SOATX.OpenTXFiles(false, true, 0, "flat.soa"), ::testing::ExitedWithCode(1), "0031.*flat.soa");
}

TEST_F(SoaTx, NothingOfAnEarlierRecordShowsPastTheRecordLength) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  // The version 1 file cut to 170-byte records, its header saying so.
  const std::string full = vttest::ReadFile(dir / "n7TXv1.VTX");
  std::string cut;
  for (size_t r = 0; r < full.size() / 272; ++r) cut += full.substr(r * 272, 170);
  cut[3] = static_cast<char>(170);
  cut[4] = 0;
  vttest::WriteFile(dir / "short.VTX", cut);
  tN7SOATXClass soa;
  soa.OpenTXFiles(false, true, 0, "n7TXv1.VTX");
  while (soa.ReadNextRecord() != tSOARecordKind::Detail) {
  }
  EXPECT_EQ(soa.T3->Data.TreatyKey, "TRTYKEY01");
  soa.OpenTXFiles(false, true, 0, "short.VTX");
  while (soa.ReadNextRecord() != tSOARecordKind::Detail) {
  }
  EXPECT_EQ(soa.T3->Data.ReinsuranceFiller, std::string(50, ' '));
  EXPECT_EQ(soa.T3->Data.TreatyKey, std::string(9, '\0'));
  EXPECT_EQ(soa.T3->Data.ClientCoverageID, "CLIENT-COV" + std::string(40, '\0'));  // positions 161-170 only
}

TEST_F(SoaTx, UnsupportedVersionIsLoggedAndReadWithTheNewestLayout) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  std::string bytes = vttest::ReadFile(dir / "n7TXv2.VTX");
  bytes[1] = 3;
  vttest::WriteFile(dir / "n7TXv3.VTX", bytes);
  ProgramInfo.ProgramCode = "vtRE16  ";
  tN7SOATXClass soa;
  soa.OpenTXFiles(false, true, 0, "n7TXv3.VTX");
  ASSERT_FALSE(g_txLog.empty());
  EXPECT_EQ(g_txLog[0],
            "Invalid filetype or version for Electronic files.  FileType:vtx-tx  Version:3 Please consult your "
            "Veltra liaison for an updated version of vtRE16  ,  or change the value in \"Output\" box CF:Tab 2 "
            "under column \"ef\" (electronic files)");
  while (soa.ReadNextRecord() != tSOARecordKind::Detail) {
  }
  EXPECT_EQ(soa.T3->Data.BeginningReinsurancePaidToDate, 20150115);
}

TEST_F(SoaTx, CreatedFilesAndTheirRecordLength) {
  struct Case {
    const char* name;
    uint8_t version;
    int kind;
    int length;
  };
  const Case cases[] = {{"new0.VTX", 0, kSOABinaryTransaction, 150}, {"new1.dat", 1, kSOABinaryTransaction, 272},
                        {"new1", 1, kSOABinaryTransaction, 272},
                        {"new2.VTX", 2, kSOABinaryTransaction, 275}, {"new2.soa", 2, kSOATextTransaction, 500},
                        {"new0.SOA", 0, kSOATextTransaction, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOAOptions.TransactionFileVersion = c.version;
    tN7SOATXClass soa;
    soa.OpenTXFiles(true, false, 0, c.name);
    EXPECT_EQ(int(soa.Kind), c.kind);
    EXPECT_EQ(soa.RecordLength(), c.length);
    soa.T1->Data.RunDate = 20150415;
    soa.WriteT1();
    soa.WriteT9();
    soa.CloseFile();
    const std::string bytes = vttest::ReadFile(dir / c.name);
    ASSERT_EQ(bytes.size(), size_t(2 * c.length));
    if (c.kind == kSOABinaryTransaction && c.version > 0) {
      const std::string head{1, char(c.version), 0, char(c.length & 0xFF), char(c.length >> 8)};
      EXPECT_EQ(bytes.substr(0, 5), head);
    }
    // What was written reads back (a binary file only under ".VTX": other
    // names are read as text).
    const std::string ext = UpperExtension(c.name);
    if (ext != ".VTX" && ext != ".SOA") continue;
    tN7SOATXClass back;
    back.OpenTXFiles(false, true, 0, c.name);
    EXPECT_EQ(back.T1->Data.RunDate, 20150415);
    EXPECT_EQ(back.LastRecordType, 3);
  }
}

TEST_F(SoaTx, TrailerTotalsAre64Bit) {
  SOAOptions.TransactionFileVersion = 2;
  tN7SOATXClass soa;
  soa.OpenTXFiles(true, false, 0, "big.soa");
  soa.WriteT1();
  soa.WriteT2();
  for (int i = 0; i < 4; ++i) {
    soa.T3->Data.ModalGrossStandardPremium = INT32_MAX;
    soa.T3->Data.ModalGrossSubstandardPremium = INT32_MAX;
    soa.T3->Data.ReinsurancePolicyFee = 0;
    soa.WriteT3();
  }
  const double expected = 4.0 * 2.0 * INT32_MAX / 100.0;
  EXPECT_DOUBLE_EQ(soa.T9->Data.FinalReinsPremTotal, expected);
  EXPECT_EQ(soa.T9->Data.RecordCount, 6);
  soa.WriteT9();
  soa.CloseFile();
  tN7SOATXClass back;
  back.OpenTXFiles(false, true, 0, "big.soa");
  while (back.ReadNextRecord() != tSOARecordKind::Trailer) {
  }
  EXPECT_DOUBLE_EQ(back.T9->Data.FinalReinsPremTotal, expected);  // 171798691.76, above 21,474,836
}

TEST_F(SoaTx, NumbersTooWideForTheTextAreReported) {
  SOAOptions.TransactionFileVersion = 2;
  const int64_t before = SOAUnfitValueCount();
  tN7SOATXClass soa;
  soa.OpenTXFiles(true, false, 0, "wide.soa");
  soa.WriteT1();
  soa.T3->Data.DirectFaceAmount = 1500000000;
  soa.T3->Data.InsuredSequenceNumber = 120;
  soa.WriteT3();
  soa.CloseFile();
  const std::string t3 = Line(vttest::ReadFile(dir / "wide.soa"), 2);
  EXPECT_EQ(At(t3, 102, 9), "?????????");
  EXPECT_EQ(At(t3, 18, 2), "??");
  EXPECT_EQ(SOAUnfitValueCount(), before + 2);
  ASSERT_EQ(g_txLog.size(), 2u);
  EXPECT_EQ(g_txLog[0], "wide.soa record 2: T3 Insured Sequence Number 120 does not fit its 2-character field");
  EXPECT_EQ(g_txLog[1], "wide.soa record 2: T3 Direct Face Amount 1500000000 does not fit its 9-character field");
}

// The policy fee of a first-version binary coverage: 23 bits of magnitude,
// the low 16 at the fee field and the high part with the sign in the byte at
// position 16; the later versions hold a signed 16-bit fee.
TEST_F(SoaTx, BinaryPolicyFeeOfEveryVersion) {
  struct Case {
    uint8_t version;
    int32_t fee;
    int32_t readBack;
    int reports;
  };
  const Case cases[] = {
      {0, 0, 0, 0},          {0, 65535, 65535, 0},   {0, 65536, 65536, 0},        {0, -70000, -70000, 0},
      {0, 0x7FFFFF, 0x7FFFFF, 0}, {0, -0x7FFFFF, -0x7FFFFF, 0}, {0, 0x800000, 0, 1}, {2, -1234, -1234, 0},
      {2, 32767, 32767, 0},  {2, 40000, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.fee));
    SOAOptions.TransactionFileVersion = c.version;
    const int64_t before = SOAUnfitValueCount();
    tN7SOATXClass soa;
    soa.OpenTXFiles(true, false, 0, "fee.VTX");
    soa.WriteT1();
    soa.WriteT2();
    soa.T3->Data.ReinsurancePolicyFee = c.fee;
    soa.T3->Data.ModalGrossStandardPremium = 12345;
    soa.WriteT3();
    soa.WriteT9();
    soa.CloseFile();
    EXPECT_EQ(SOAUnfitValueCount(), before + c.reports);
    if (c.version == 0) {
      const std::string bytes = vttest::ReadFile(dir / "fee.VTX");
      const uint8_t high = uint8_t(bytes[size_t(2 * 150 + 15)]);  // after the header and the insured
      const int32_t magnitude = c.readBack < 0 ? -c.readBack : c.readBack;
      EXPECT_EQ(high, ((magnitude >> 16) & 0x7F) | (c.readBack < 0 ? 0x80 : 0));
    }
    tN7SOATXClass back;
    back.OpenTXFiles(false, true, 0, "fee.VTX");
    tSOARecordKind kind = back.ReadNextRecord();
    while (kind == tSOARecordKind::Header || kind == tSOARecordKind::Insured) kind = back.ReadNextRecord();
    ASSERT_EQ(kind, tSOARecordKind::Detail);
    EXPECT_EQ(back.T3->Data.ReinsurancePolicyFee, c.readBack);
    EXPECT_EQ(back.T3->Data.ModalGrossStandardPremium, 12345);
    back.CloseFile();
  }
}

// ---- The front end --------------------------------------------------------------

TEST_F(SoaTx, FrontEndOpensByTheFirstByte) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  Convert("n7TXv1.VTX", "n7TXv1.soa");
  // Only the first byte decides the kind, whatever the name says.
  vttest::WriteFile(dir / "statement.dat", vttest::ReadFile(dir / "n7TXv1.soa"));
  for (const char* name : {"n7TXv1.VTX", "n7TXv1.soa", "statement.dat"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SOA.OpenFile(false, dir / name));
    EXPECT_EQ(int(SOA.Kind), std::string(name).find(".VTX") == std::string::npos ? 2 : 0);
    EXPECT_TRUE(SOA.Opened);
    EXPECT_EQ(SOA.FileName, dir / name);
    EXPECT_EQ(SOA.RecordCount(), 6);
    EXPECT_EQ(SOA.CurrentRecord(), 2);  // T1 and the second record were read
    EXPECT_EQ(SOA.SeekAndRead(0), 0);
    EXPECT_EQ(SOA.CurrentRecord(), 1);
    EXPECT_EQ(SOA.SeekAndRead(5), 3);
    EXPECT_TRUE(SOA.AtEnd());
    g_txLog.clear();
    SOA.Seek(-1);
    EXPECT_TRUE(SOA.AtEnd());
    EXPECT_EQ(SOA.Position, 6);
    ASSERT_EQ(g_txLog.size(), 1u);
    EXPECT_EQ(g_txLog[0].substr(0, 16), "W 2 22 Seeking:-");
    SOA.CloseFile();
    SOA.Clear();
    EXPECT_FALSE(SOA.Opened);
  }
}

TEST_F(SoaTx, FrontEndRefusesWhatIsNoSOAFile) {
  const tTxLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  vttest::WriteFile(dir / "nine.VTX", Binary({1}, 9));
  vttest::WriteFile(dir / "ten.VTX", Binary({1}, 10));
  vttest::WriteFile(dir / "odd.VTX", Binary({'A'}, 20));
  EXPECT_EXIT(SOA.OpenFile(false, dir / "absent.VTX"), ::testing::ExitedWithCode(1), "not found");
  EXPECT_EXIT(SOA.OpenFile(false, dir / "nine.VTX"), ::testing::ExitedWithCode(1), "damaged");
  // Ten bytes pass the front end; the codec finds no T1 in them.
  EXPECT_EXIT(SOA.OpenFile(false, dir / "ten.VTX"), ::testing::ExitedWithCode(1), "0031");
  EXPECT_EXIT(SOA.OpenFile(false, dir / "odd.VTX"), ::testing::ExitedWithCode(2), "Illegal File Type : 65\\) ");
}

}  // namespace
