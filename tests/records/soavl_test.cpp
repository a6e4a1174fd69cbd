// The SOA valuation file: binary files of every version written by the
// independent fixture writer (tools/soavlgen.py) are dumped and compared with
// reviewed texts, converted to text and checked column by column, and read
// back; new files made by the writer carry the header of their version.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "core/valueoptions.h"
#include "files/cfrecord.h"
#include "files/disability.h"
#include "files/globalfiles.h"
#include "platform/ui.h"
#include "records/soafile.h"
#include "records/soavl.h"
#include "records/soavldump.h"
#include "statementcopy.h"
#include "support/test_util.h"

namespace {

std::vector<std::string> g_vlLog;
void CaptureVlLog(const std::string& line) { g_vlLog.push_back(line); }

// Characters at 1-based `pos` of a record.
std::string At(const std::string& record, int pos, int width) {
  return record.substr(static_cast<size_t>(pos - 1), static_cast<size_t>(width));
}

// A "Name=value" line with the blanks inside its quotes removed at both ends.
std::string Trimmed(const std::string& line) {
  const size_t open = line.find("=\"");
  if (open == std::string::npos || line.back() != '"') return line;
  std::string inner = line.substr(open + 2, line.size() - open - 3);
  const size_t b = inner.find_first_not_of(' ');
  const size_t e = inner.find_last_not_of(' ');
  inner = b == std::string::npos ? std::string() : inner.substr(b, e - b + 1);
  return line.substr(0, open + 2) + inner + '"';
}

void ExpectSameVlFields(const std::vector<std::string>& binary, const std::vector<std::string>& text) {
  ASSERT_EQ(binary.size(), text.size());
  for (size_t i = 0; i < binary.size(); ++i) EXPECT_EQ(Trimmed(binary[i]), Trimmed(text[i]));
}

class SoaVlBase : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    SOAOptions = tSOAOptions{};
    ValueOptions = tValueOptions{};
    DisabilityOptions = tDisabilityOptions{};
    SOAOptions.DataPath = dir.path() + "/";
    SOALogWriter = CaptureVlLog;
    g_vlLog.clear();
    N7VL = tN7VLClass{};
    CO.Values = tCOValues{};
    CF.Calc = tCFCalculatedType{};
    SystemCode.clear();
    CompanyCode = "AB";
    CFKey.clear();
    ProgramInfo.ProgramCode = "vtRE16  ";
    ProgramInfo.Version = "D.13g";
    ProgramInfo.RunYear = 2015;
    ProgramInfo.RunMonth = 4;
    ProgramInfo.RunDay = 20;
  }
  void TearDown() override { SOALogWriter = nullptr; }


  // Binary input to text output as the conversion program copies it: the
  // decoded fields whole from input to output, the output V1 keeping its own
  // format version. With `takeInputVersion` the CF's valuation version
  // follows the input's (0 for versions 0 and 1, else the version less 1).
  void Convert(const std::string& in, const std::string& out, bool takeInputVersion = true) {
    tN7SOAVLClass input;
    input.OpenVLFiles(false, true, 0, in);
    if (takeInputVersion) {
      const uint16_t v = input.V1->Data.FormatVersion;
      SOAOptions.ValuationFileVersion = static_cast<uint8_t>(v <= 1 ? 0 : v - 1);
    }
    tN7SOAVLClass output;
    output.OpenVLFiles(true, false, 0, out);
    statementcopy::CopyVlRecords(input, output);
  }

  static std::string Record(const std::string& text, int n) {
    return text.substr(static_cast<size_t>(n - 1) * 400, 400);
  }

  vttest::TempDir dir;
};

// Tests with the files of the independent writer.
class SoaVl : public SoaVlBase {
 protected:
  // The generator runs once per process, when a test first needs its files;
  // each test gets its own copies.
  void Generate() {
    static vttest::TempDir generated;
    static const vttest::RunResult result =
        vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tools/soavlgen.py"), generated.path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* name : {"n7VLv0.VTX", "n7VLv0d.VTX", "n7VLv1.VTX", "n7VLv2.VTX", "n7VLv3.VTX"})
      vttest::WriteFile(dir / name, vttest::ReadFile(generated / name));
  }
};

// Tests of runs that end (each runs again in a child process).
class SoaVlEnd : public SoaVlBase {};

// ---- Files of every version from the independent writer -----------------------------

namespace {

// The run log that a stopped run writes goes into a folder of the test,
// not into the build tree.
struct tVlLogsInTestFolder {
  vttest::TempDir dir;
  std::string saved = TemporaryDirectory;
  tVlLogsInTestFolder() { TemporaryDirectory = dir.path() + "/"; }
  ~tVlLogsInTestFolder() { TemporaryDirectory = saved; }
  tVlLogsInTestFolder(const tVlLogsInTestFolder&) = delete;
  tVlLogsInTestFolder& operator=(const tVlLogsInTestFolder&) = delete;
};

}  // namespace

TEST_F(SoaVl, BinaryFilesOfEveryVersionDecodeAsReviewed) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* name : {"n7VLv0", "n7VLv0d", "n7VLv1", "n7VLv2", "n7VLv3"}) {
    auto r = vttest::Run({vttest::BinPath("vtsoadump"), dir / (std::string(name) + ".VTX")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath(std::string("tests/data/soavl/") + name + ".dump")))
        << name;
  }
}

// Each file of the independent writer copied by our reader and writer to a
// binary file of its version, and that copy written as text, give the
// reviewed bytes of tests/data/soavl.
TEST_F(SoaVl, CopiesGiveTheReviewedBytes) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  for (const char* v : {"0", "0d", "1", "2", "3"}) {
    SCOPED_TRACE(v);
    const std::string name = std::string("n7VLv") + v;
    const std::string golden = vttest::SourcePath("tests/data/soavl/" + name);
    Convert(name + ".VTX", name + "a.VTX");
    Convert(name + "a.VTX", name + "a.soa");
    EXPECT_EQ(vttest::ReadFile(dir / (name + "a.VTX")), vttest::ReadFile(golden + ".copy.VTX"));
    EXPECT_EQ(vttest::ReadFile(dir / (name + "a.soa")), vttest::ReadFile(golden + ".copy.soa"));
  }
}

TEST_F(SoaVl, TextFileColumns) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  Convert("n7VLv2.VTX", "n7VLv2.soa");
  const std::string text = vttest::ReadFile(dir / "n7VLv2.soa");
  ASSERT_EQ(text.size(), 6u * 400);
  for (int r = 1; r <= 6; ++r) EXPECT_EQ(At(Record(text, r), 399, 2), "\r\n") << r;
  const std::string v1 = Record(text, 1), v2 = Record(text, 2), v3 = Record(text, 3), v3b = Record(text, 4),
                    v2b = Record(text, 5), v9 = Record(text, 6);
  // Header: version 2 layout (CF valuation version 1).
  EXPECT_EQ(At(v1, 1, 3), "V1S");
  EXPECT_EQ(At(v1, 4, 47), std::string(47, ' '));
  EXPECT_EQ(At(v1, 51, 8), "20150420");
  EXPECT_EQ(At(v1, 59, 18), "123456789 98765432");  // FEINs right-aligned
  EXPECT_EQ(At(v1, 77, 10), "TREATY-VL ");
  EXPECT_EQ(At(v1, 87, 8), "20141231");
  EXPECT_EQ(At(v1, 95, 8), "USD0ABRE");
  EXPECT_EQ(At(v1, 103, 1), "2");  // the output's version
  EXPECT_EQ(At(v1, 104, 11), "D13gD14aMOS");
  EXPECT_EQ(At(v1, 115, 19), "HOME OFF  NORTHDIRA");
  EXPECT_EQ(At(v1, 134, 22), "TESTCF      NORTHDIRAB");
  EXPECT_EQ(At(v1, 156, 195), std::string(195, ' '));
  EXPECT_EQ(At(v1, 351, 48), "VALUATION HEADER END" + std::string(28, ' '));
  // Insured.
  EXPECT_EQ(At(v2, 1, 19), "V2POLICY00000000101");
  EXPECT_EQ(At(v2, 20, 28), std::string(28, ' '));
  EXPECT_EQ(At(v2, 48, 6), "07J07Y");  // suffix, count letter, status, joint
  EXPECT_EQ(At(v2, 54, 56), "VAN DYKE                  MARY           ANN       III  ");
  EXPECT_EQ(At(v2, 110, 18), "19700704FONAB12YNF");
  EXPECT_EQ(At(v2, 128, 65), "ASSUMED01 LIFEINDEX-0001      ALIAS-XYZ           CESSION-77     ");
  EXPECT_EQ(At(v2, 193, 10), "20150301NY");
  EXPECT_EQ(At(v2, 203, 148), std::string(148, ' '));
  EXPECT_EQ(At(v2, 351, 48), "SINSURED FILLER WITH CONTROLS" + std::string(19, ' '));
  EXPECT_EQ(At(v2b, 48, 3), "000");
  // Coverage.
  EXPECT_EQ(At(v3, 1, 29), "V3POLICY00000000101TERM20    ");
  EXPECT_EQ(At(v3, 30, 18), "     0101         ");
  EXPECT_EQ(At(v3, 48, 3), "07J");
  EXPECT_EQ(At(v3, 51, 22), "20050610 35 33 3610SC3");
  EXPECT_EQ(At(v3, 73, 5), " 1250");
  EXPECT_EQ(At(v3, 78, 27), "   500000   250000   240000");
  EXPECT_EQ(At(v3, 105, 28), "A   123456     234N      625");  // -2345 overpunched
  EXPECT_EQ(At(v3, 133, 14), "  250 5    0 0");
  EXPECT_EQ(At(v3, 147, 26), "    98765CSO80    45030801");
  EXPECT_EQ(At(v3, 173, 20), std::string(20, ' '));
  EXPECT_EQ(At(v3, 193, 28), "1234567    -89      0   4321");
  EXPECT_EQ(At(v3, 221, 50), "CLIENT-COV-0001" + std::string(35, ' '));
  EXPECT_EQ(At(v3, 271, 18), "LT10 2A 6520150101");
  EXPECT_EQ(At(v3, 289, 13), " 3A003A650090");
  EXPECT_EQ(At(v3, 302, 35), "TRTY01   " + std::string(15, ' ') + "       0" + "  0");
  EXPECT_EQ(At(v3, 337, 14), std::string(14, ' '));
  EXPECT_EQ(At(v3, 351, 48), "COVERAGE FILLER" + std::string(33, ' '));
  EXPECT_EQ(At(v3b, 51, 22), "20050610 35 33 3610JN0");
  EXPECT_EQ(At(v3b, 193, 7), "???????");  // -1234567 does not fit 7 characters
  EXPECT_EQ(At(v3b, 289, 13), "T  0240050007");
  // Trailer.
  EXPECT_EQ(At(v9, 1, 3), "V9S");
  EXPECT_EQ(At(v9, 51, 55), "20150420123456789 98765432 TREATY-VL20141231USD0      6");
  EXPECT_EQ(At(v9, 106, 245), std::string(245, ' '));
  EXPECT_EQ(At(v9, 351, 48), "TRAILER OF VERSION 2: FIFTY CHARACTERS 0123456  ");
  // The value that did not fit is reported with its file and record.
  ASSERT_EQ(g_vlLog.size(), 1u);
  EXPECT_EQ(g_vlLog[0], "n7VLv2.soa record 4: V3 Standard reserve -1234567 does not fit its 7-character field");
}

TEST_F(SoaVl, TextVersionOneColumns) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  Convert("n7VLv1.VTX", "n7VLv1.soa");  // CF valuation version 0: text version 1
  const std::string text = vttest::ReadFile(dir / "n7VLv1.soa");
  ASSERT_EQ(text.size(), 7u * 400);
  const std::string v1 = Record(text, 1), v2 = Record(text, 2), v3 = Record(text, 3), v2b = Record(text, 5),
                    v3c = Record(text, 6);
  EXPECT_EQ(At(v1, 95, 9), "USD0ABRE1");
  EXPECT_EQ(At(v1, 104, 246), std::string(246, ' '));
  EXPECT_EQ(At(v1, 350, 49), "VALUATION HEADER END" + std::string(29, ' '));
  // The suffix inside the policy field: its second character a base-62
  // digit, then the count letter.
  EXPECT_EQ(At(v2, 1, 22), "V2AB12345678   BL01   ");
  EXPECT_EQ(At(v2, 51, 3), "01J");
  EXPECT_EQ(At(v2, 128, 223), std::string(223, ' '));
  EXPECT_EQ(At(v2, 351, 2), "PT");
  EXPECT_EQ(At(v2b, 1, 22), "V2EF11112222   zR02   ");
  EXPECT_EQ(At(v3, 1, 19), "V3AB12345678   BL01");
  EXPECT_EQ(At(v3c, 1, 19), "V3EF11112222   zR01");
  EXPECT_EQ(At(v3, 59, 9), " 35 35 36");
  EXPECT_EQ(At(v3, 214, 7), "   4321");
  EXPECT_EQ(At(v3, 221, 130), std::string(130, ' '));
}

TEST_F(SoaVl, TextSwitchesOfTheConfiguration) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  struct Case {
    const char* name;
    bool lineEnds, zeroPad, plainMinus;
  };
  const Case cases[] = {
      {"plain", true, false, false},
      {"no line ends", false, false, false},
      {"zero padded", true, true, false},
      {"plain minus", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOAOptions.LineEnds = c.lineEnds;
    SOAOptions.ZeroPaddedNumbers = c.zeroPad;
    ValueOptions.PlainMinusSign = c.plainMinus;
    Convert("n7VLv3.VTX", "out.soa");
    const std::string text = vttest::ReadFile(dir / "out.soa");
    // The record of another type is not written.
    ASSERT_EQ(text.size(), 6u * 400);
    EXPECT_EQ(text.find('\n') == std::string::npos, !c.lineEnds);
    const std::string v1 = Record(text, 1), v3 = Record(text, 3);
    EXPECT_EQ(At(v1, 399, 2), c.lineEnds ? "\r\n" : "  ");
    EXPECT_EQ(At(v1, 103, 1), "2");  // CF version 2 makes version 2 text files
    EXPECT_EQ(At(v3, 59, 9), c.zeroPad ? "035033036" : " 35 33 36");
    EXPECT_EQ(At(v3, 73, 5), c.zeroPad ? "01250" : " 1250");
    EXPECT_EQ(At(v3, 115, 9), c.plainMinus ? (c.zeroPad ? "-00002345" : "    -2345")
                                           : (c.zeroPad ? "00000234N" : "     234N"));
    EXPECT_EQ(At(v3, 200, 7), c.zeroPad ? "-000089" : "    -89");
    EXPECT_EQ(At(v3, 311, 26), "OLD-POLICY-1   19991231  7");
    if (c.lineEnds) {
      // Every form of a negative number reads back.
      tN7SOAVLClass back;
      back.OpenVLFiles(false, true, 0, "out.soa");
      EXPECT_EQ(back.ReadNextRecord(), tSOARecordKind::Detail);
      EXPECT_EQ(back.V3->Data.GrossSubstandardPremium, -2345);
      EXPECT_EQ(back.V3->Data.SubstandardReserve, -89);
      EXPECT_EQ(back.V3->Data.IssueAge, 35);
    }
    // Without line ends the filler keeps all its characters.
    EXPECT_EQ(At(v3, 351, 50), "COVERAGE FILLER" + std::string(c.lineEnds ? 33 : 35, ' ') + (c.lineEnds ? "\r\n" : ""));
  }
}

// Binary -> text -> decoded fields equal the binary's, but for what the text
// encoding does not carry.
TEST_F(SoaVl, TextRoundTripKeepsTheDecodedFields) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  // The kind letters of the disability periods travel with writer format 2.
  SOAOptions.ValuationWriterFormat = 2;
  for (const char* v : {"0", "0d", "1", "2", "3"}) {
    SCOPED_TRACE(v);
    const std::string name = std::string("n7VLv") + v;
    const bool old = name == "n7VLv0" || name == "n7VLv0d" || name == "n7VLv1";
    Convert(name + ".VTX", name + ".soa");
    tN7SOAVLClass a, b;
    a.OpenVLFiles(false, true, 0, name + ".VTX");
    b.OpenVLFiles(false, true, 0, name + ".soa");
    EXPECT_EQ(int(b.Kind), kSOATextValuation);
    EXPECT_EQ(b.RecordLength(), 400);
    EXPECT_EQ(b.V1->Data.FormatVersion, old ? 1 : 2);
    a.ResetFile();
    b.ResetFile();
    while (!a.File->EndOfFile) {
      tSOARecordKind ta = a.ReadNextRecord();
      if (ta == tSOARecordKind::Other) continue;  // not written
      const tSOARecordKind tb = b.ReadNextRecord();
      ASSERT_EQ(ta, tb);
      if (ta == tSOARecordKind::Header) {
        tSOAV1Fields x = a.V1->Data, y = b.V1->Data;
        x.FormatVersion = y.FormatVersion;
        x.FileRecordLength = y.FileRecordLength;
        if (old) {
          // Text version 1 has no place for these.
          x.VL01Version = x.VL02Version = x.UserID = x.ProcessingOffice = x.Region = x.CFKey = "";
          x.RegionAndCompanyKey = "";
          x.ProcessingType = 3;
        }
        ExpectSameVlFields(DescribeV1(x), DescribeV1(y));
      } else if (ta == tSOARecordKind::Insured) {
        tSOAV2Fields x = a.V2->Data, y = b.V2->Data;
        if (old) {
          // The count travels as a letter in character 15 of the policy
          // field; version 1 text has no method and no smoker code.
          EXPECT_EQ(y.PolicyNumber.substr(0, 14), x.PolicyNumber.substr(0, 14));
          x.PolicyNumber = y.PolicyNumber;
          x.ReinsuranceMethod = y.ReinsuranceMethod;
          x.SmokerCode = y.SmokerCode;
        }
        ExpectSameVlFields(DescribeV2(x), DescribeV2(y));
      } else if (ta == tSOARecordKind::Detail) {
        tSOAV3Fields x = a.V3->Data, y = b.V3->Data;
        if (old) {
          x.InsuranceType = y.InsuranceType;  // "?" when a text record lacks it
          x.InsuranceSubType = y.InsuranceSubType;
        }
        // A reserve too wide for its 7 characters, an interest rate too
        // wide for its 4, were reported and read back as 0.
        if (x.StandardReserve == -1234567) x.StandardReserve = y.StandardReserve;
        if (x.StandardInterestRate == 65535) x.StandardInterestRate = y.StandardInterestRate;
        ExpectSameVlFields(DescribeV3(x), DescribeV3(y));
      } else if (ta == tSOARecordKind::Trailer) {
        ExpectSameVlFields(DescribeV9(a.V9->Data), DescribeV9(b.V9->Data));
      }
    }
    EXPECT_TRUE(b.File->EndOfFile);
  }
}

// ---- Finding the version and the record length --------------------------------------

std::string Bytes(std::initializer_list<int> head, size_t recordLength, size_t records = 2) {
  std::string b(recordLength * records, '\0');
  size_t i = 0;
  for (int v : head) b[i++] = static_cast<char>(v);
  for (size_t r = 1; r < records; ++r) b[r * recordLength] = static_cast<char>(0x82);
  return b;
}

std::string TextRecord(const std::string& start, size_t length = 400) {
  std::string l(length - 2, ' ');
  l.replace(0, start.size(), start);
  return l + "\r\n";
}

// A text header with its version digit in position 103.
std::string V1Digit(char digit) {
  std::string start = "V1" + std::string(100, ' ');
  start += digit;
  return start;
}

TEST_F(SoaVl, VersionAndRecordLengthOfAFile) {
  // 20150415 = 0x0133788F
  struct Case {
    const char* name;
    std::string bytes;
    int version;
    int length;
    int kind;
    int layoutLengthOfV3;
  };
  const Case cases[] = {
      {"dated36.VTX", Bytes({0x81, 'X', 0x8F, 0x78, 0x33, 0x01}, 100), 0, 100, kSOABinaryValuation, 148},
      {"typeT.VTX", Bytes({0x81, 'T', 0, 0, 0, 0}, 100), 0, 100, kSOABinaryValuation, 148},
      {"typeS.VTX", Bytes({0x81, 'S', 0, 0, 0, 0}, 100), 0, 100, kSOABinaryValuation, 148},
      {"dated25.VTX", Bytes({0x81, 0x8F, 0x78, 0x33, 0x01, 0}, 101), 0, 101, kSOABinaryValuation, 148},
      {"v1.VTX", Bytes({0x81, 1, 0, 155, 0}, 155), 1, 155, kSOABinaryValuation, 155},
      {"v2.vtx", Bytes({0x81, 2, 0, 244, 0}, 244), 2, 244, kSOABinaryValuation, 244},
      {"v7.VTX", Bytes({0x81, 7, 0, 0x08, 0x01}, 264), 7, 264, kSOABinaryValuation, 264},
      // Without the header's version digit: blanks in 16-17 of the second record mark version 2.
      {"t2.soa", TextRecord("V1") + TextRecord("V2POLICY"), 2, 400, kSOATextValuation, 400},
      {"t1.soa", TextRecord("V1") + TextRecord("V2AB12345678 BL01"), 1, 400, kSOATextValuation, 400},
      {"t2.txt", TextRecord("V1", 398) + TextRecord("V2", 398), 2, 398, kSOATextValuation, 400},
      // The header's version digit holds over the second record.
      {"t2long.soa", TextRecord(V1Digit('2')) + TextRecord("V2POLICY000000123"), 2, 400, kSOATextValuation, 400},
      {"t1digit.soa", TextRecord(V1Digit('1')) + TextRecord("V2POLICY"), 1, 400, kSOATextValuation, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vttest::WriteFile(dir / c.name, c.bytes);
    tN7SOAVLClass soa;
    // A directory in the name is dropped: files are opened in the data directory.
    soa.OpenVLFiles(false, true, 0, std::string("/elsewhere/") + c.name);
    EXPECT_EQ(soa.File->Name, dir / c.name);
    EXPECT_EQ(soa.V1->Data.FormatVersion, c.version);
    EXPECT_EQ(soa.RecordLength(), c.length);
    EXPECT_EQ(soa.File->RecordSize, size_t(c.length));
    EXPECT_EQ(int(soa.Kind), c.kind);
    EXPECT_EQ(soa.V3->LayoutLength, c.layoutLengthOfV3);
    EXPECT_EQ(SOAOptions.CurrentSOAFileName, c.name);
    // The second record was read last; the reset starts again with V1.
    EXPECT_EQ(soa.LastRecordType, 1);
    EXPECT_EQ(soa.File->Position, 2);
    EXPECT_EQ(soa.ResetFile(), 2);
    EXPECT_EQ(soa.ReadNextRecord(), tSOARecordKind::Header);
  }
}

TEST_F(SoaVl, RecordTypes) {
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf("V1"), 0);
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf("V9"), 3);
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf("VA"), 4);  // "V" and a letter
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf("V5"), 4);
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf(std::string(1, '\x83')), 2);
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf(std::string(1, '\x89')), 3);
  EXPECT_EQ(tN7SOAVLClass::RecordTypeOf(std::string(1, '\x85')), 4);
}

TEST_F(SoaVlEnd, FilesThatCannotBeReadEndTheRun) {
  const tVlLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(SOAVL.OpenVLFiles(false, true, 0, "missing.VTX"), ::testing::ExitedWithCode(1),
              "0030.*missing.VTX~Valuation SOA File");
  // A binary record length the record image cannot hold, or none at all.
  vttest::WriteFile(dir / "long.VTX", Bytes({0x81, 1, 0, 0xD0, 0x07}, 2000));
  EXPECT_EXIT(SOAVL.OpenVLFiles(false, true, 0, "long.VTX"), ::testing::ExitedWithCode(1), "0031.*long.VTX");
  vttest::WriteFile(dir / "zero.VTX", Bytes({0x81, 5, 0, 0, 0}, 100));
  EXPECT_EXIT(SOAVL.OpenVLFiles(false, true, 0, "zero.VTX"), ::testing::ExitedWithCode(1), "0031.*zero.VTX");
  // A text file without CR LF has record length 1; its first record is no V1.
  vttest::WriteFile(dir / "flat.soa", "V1" + std::string(798, ' '));
  EXPECT_EXIT(SOAVL.OpenVLFiles(false, true, 0, "flat.soa"), ::testing::ExitedWithCode(1), "0031.*flat.soa");
  // A first record of another type.
  vttest::WriteFile(dir / "v2first.VTX", Bytes({0x82, 1, 0, 155, 0}, 155));
  EXPECT_EXIT(SOAVL.OpenVLFiles(false, true, 0, "v2first.VTX"), ::testing::ExitedWithCode(1),
              "0031.*v2first.VTX");
}

TEST_F(SoaVlEnd, NoRecordIsDroppedWithoutAFile) {
  const tVlLogsInTestFolder logs;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SOAOptions.ValuationFileVersion = 1;
  tN7SOAVLClass soa;
  soa.OpenVLFiles(true, false, 0, "closed.VTX");
  soa.CloseFile();
  EXPECT_EXIT(soa.WriteV2Record(), ::testing::ExitedWithCode(1), "closed.VTX");
  EXPECT_EXIT(soa.WriteV3(), ::testing::ExitedWithCode(1), "closed.VTX");
  EXPECT_EXIT(soa.DiskTrailer(), ::testing::ExitedWithCode(1), "closed.VTX");
}

// ---- New files -------------------------------------------------------------------------

TEST_F(SoaVl, CreatedFilesCarryTheHeaderOfTheirVersion) {
  struct Case {
    const char* name;
    uint8_t cfVersion;
    int version;
    int kind;
    int length;
  };
  const Case cases[] = {
      {"new1.VTX", 0, 1, kSOABinaryValuation, 155}, {"new2.VTX", 1, 2, kSOABinaryValuation, 244},
      {"new2b.dat", 2, 2, kSOABinaryValuation, 244}, {"new3", 3, 3, kSOABinaryValuation, 264},
      {"new5.VTX", 5, 5, kSOABinaryValuation, 264},  {"new1.soa", 0, 1, kSOATextValuation, 400},
      {"new2.SOA", 1, 2, kSOATextValuation, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SOAOptions.ValuationFileVersion = c.cfVersion;
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, c.name);
    EXPECT_EQ(int(soa.Kind), c.kind);
    EXPECT_EQ(soa.V1->Data.FormatVersion, c.version);
    EXPECT_EQ(soa.RecordLength(), c.length);
    EXPECT_EQ(soa.File->RecordSize, size_t(c.length));
    soa.WriteV1();
    soa.V2->Data.PolicyNumber = "POL1";
    soa.WriteV2Record();
    soa.V3->Data.PolicyNumber = "POL1";
    soa.V3->Data.IssueAge = 7;
    soa.WriteV3();
    soa.V9->Data.RecordCount = 4;
    soa.DiskTrailer();
    EXPECT_EQ(soa.V9->Data.RecordCount, 0);  // the next trailer counts afresh
    soa.CloseFile();
    const std::string bytes = vttest::ReadFile(dir / c.name);
    ASSERT_EQ(bytes.size(), size_t(4 * c.length));
    if (c.kind == kSOABinaryValuation) {
      const std::string head{'\x81', char(c.version), 0, char(c.length & 0xFF), char(c.length >> 8)};
      EXPECT_EQ(bytes.substr(0, 5), head);
      for (int r = 1; r < 4; ++r)
        EXPECT_EQ(uint8_t(bytes[size_t(r * c.length)]), std::vector<int>({0x82, 0x83, 0x89})[size_t(r - 1)]);
    } else {
      EXPECT_EQ(bytes.substr(0, 3), "V1S");
      EXPECT_EQ(bytes.substr(102, 1), std::to_string(c.version));
    }
    // What was written reads back. A name without ".VTX" is read as text,
    // whatever it was written as.
    tN7SOAVLClass back;
    back.OpenVLFiles(false, true, 0, c.name);
    const std::string ext = UpperExtension(c.name);
    if (ext != ".VTX" && ext != ".SOA") {
      EXPECT_EQ(int(back.Kind), kSOATextValuation);
      continue;
    }
    EXPECT_EQ(back.V1->Data.RunDate, 20150420);
    EXPECT_EQ(back.V1->Data.FormatVersion, c.version);
    EXPECT_EQ(back.V2->Data.PolicyNumber.substr(0, 4), "POL1");
    EXPECT_EQ(back.ReadNextRecord(), tSOARecordKind::Detail);
    EXPECT_EQ(back.V3->Data.IssueAge, 7);
    EXPECT_EQ(back.ReadNextRecord(), tSOARecordKind::Trailer);
    EXPECT_EQ(back.V9->Data.RecordCount, 4);
  }
}

TEST_F(SoaVl, NewHeaderFromTheValuationRunTheCompanyAndTheConfiguration) {
  struct Case {
    const char* name;
    std::string header;
    std::string programCode;
    std::string filler;
    std::string vl02;
  };
  const Case cases[] = {
      {"with marks", "STATEMENT ?? APRIL", "vtRE16  ", "STATEMENT AB APRIL", "D.14a"},
      {"without marks", "PLAIN HEADER", " vtvl02 ", "PLAIN HEADER", "D.13g"},
      {"blank", "   ", "EKVL02X ", "", "D.13g"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CF.Calc.StatementHeader = c.header;
    CF.Calc.ConvertedPrefix = "OFFICE";
    CF.Calc.DirectoryCode = "NORTH";
    CF.Calc.BusinessType = 2;
    CFKey = "TESTCF";
    ProgramInfo.ProgramCode = c.programCode;
    CO.Values.Text1208 = " 12-3456789";
    CO.Values.Code = 'R' | ('E' << 8);
    N7VL.R1 = {20141231, " 98-765432 ", '3', "D.13f", "D.14a", "MOS"};
    N7VL.R2.CurrencyIdentifier = "CADX";
    N7VL.R4.TreatyCode = "TREATY-01";
    SOAOptions.ValuationFileVersion = 1;
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, "hdr.VTX");
    const tSOAV1Fields& d = soa.V1->Data;
    EXPECT_EQ(d.RecordType, 0x81);
    EXPECT_EQ(d.RunType, 'S');
    EXPECT_EQ(d.RunDate, 20150420);
    EXPECT_EQ(d.ValuationDate, 20141231);
    EXPECT_EQ(d.CompanyFEIN, "98-765432");
    EXPECT_EQ(d.ReinsurerFEIN, "123456789");
    EXPECT_EQ(CO.Values.Text1208, " 123456789");  // the working copy lost its "-"
    EXPECT_EQ(d.TreatyCode, "TREATY-01");
    EXPECT_EQ(d.CurrencyIdentifier, "CAD");
    EXPECT_EQ(d.CurrencyScale, '3');
    EXPECT_EQ(d.CedingCompanyCode, "AB");
    EXPECT_EQ(d.ReinsurerCode, "RE");
    EXPECT_EQ(d.VL01Version, "D.13f");
    EXPECT_EQ(d.UserID, "MOS");
    EXPECT_EQ(d.ProcessingOffice, "OFFICE");
    EXPECT_EQ(d.Region, "NORTH   ");
    EXPECT_EQ(d.ProcessingType, 2);
    EXPECT_EQ(d.CFKey, "TESTCF      ");
    EXPECT_EQ(d.RegionAndCompanyKey, "NORTH   AB");
    EXPECT_EQ(d.Filler, c.filler);
    EXPECT_EQ(CF.Used.Text[kCFUsedStatementHeader], c.filler.empty() ? c.header : c.filler);
    // The writer of the VL02 program puts its own version in.
    soa.WriteV1();
    EXPECT_EQ(d.VL02Version, c.vl02);
    soa.CloseFile();
    const std::string bytes = vttest::ReadFile(dir / "hdr.VTX");
    EXPECT_EQ(At(bytes, 51, 8), "D13f" + VersionWithoutDot(c.vl02));
    EXPECT_EQ(uint8_t(bytes[79]), 2);  // business type at 80
  }
}

// ---- Rules of the record codecs ------------------------------------------------------

TEST_F(SoaVl, StatusByteAndBasisTexts) {
  EXPECT_EQ(V3StatusByte('S', 'C', 3), 0x4B);
  char smoker, method;
  uint8_t band;
  V3FromStatusByte(0x4B, smoker, method, band);
  EXPECT_EQ(smoker, 'S');
  EXPECT_EQ(method, 'C');
  EXPECT_EQ(band, 3);
  V3FromStatusByte(0xFF, smoker, method, band);
  EXPECT_EQ(smoker, '?');
  EXPECT_EQ(method, 'N');
  EXPECT_EQ(V3StatusByte('?', 'N', 7), 0xDF);
  EXPECT_EQ(V3StatusByte('J', 'Y', 0), 0xA0);
  const std::vector<std::vector<std::string>> table = {
      {"NotApplicble", "00", "00"},  {"Curtate", "NL", "Pct Base"}, {"Continous", "CRVM", "Mult qx"},
      {"IPC", "FPT", "03"},          {"Full Disc", "NJSTD", "04"},  {"05", "GR 15NL", "05"},
      {"06", "GR 10NL", "06"},       {"07", "UP", "07"},           {"08", "Other", "08"},
      {"09", "09", "09"},
  };
  for (uint8_t code = 0; code < table.size(); ++code) {
    EXPECT_EQ(FunctionBasisText(code), table[code][0]) << int(code);
    EXPECT_EQ(StandardMethodBasisText(code), table[code][1]) << int(code);
    EXPECT_EQ(SubstandardMethodBasisText(code), table[code][2]) << int(code);
  }
}

TEST_F(SoaVl, BlankSpecialChars) {
  std::string s = std::string("A\0B\nC\rD\xA0" "E\xA1", 10);
  BlankSpecialChars(s, 50);
  EXPECT_EQ(s, "A B C D E\xA1");
  s = std::string("\0\0\0", 3);
  BlankSpecialChars(s, 2);
  EXPECT_EQ(s, std::string("  \0", 3));
}

TEST_F(SoaVl, InsuredFillerAndNameOfABinaryRecord) {
  struct Case {
    const char* name;
    std::string systemCode, company;
    uint8_t cfVersion;  // 0: binary version 1, 1: binary version 2
    int32_t paidTo;
    std::string filler;
    std::string expected;
  };
  const std::string r4 = "R4 TEXT OF TWENTYFIVE CHR";
  const Case cases[] = {
      {"HOV ZP v2", "HOV", "ZP", 1, 20150301, "", " ZPA1        R4 TEXT OF"},
      {"HOV EK v2", "HOV", "EK", 1, 20150301, "", " EKC1        R4 TEXT OF"},
      {"HOV other v2", "HOV", "XY", 1, 20150301, "", "             R4 TEXT OF"},
      {"not HOV", "HOVX", "ZP", 1, 20150301, "", "             R4 TEXT OF"},
      {"HOV ZP v1", "HOV", "ZP", 0, 20150301, "", " ZPA120150301R4 TEXT OFR5 NINE!"},
      {"v1 early date", "", "ZP", 0, 19000101, "", "             R4 TEXT OFR5 NINE!"},
      {"kept", "HOV", "ZP", 1, 20150301, "KEEP ME", "KEEP ME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemCode = c.systemCode;
    CompanyCode = c.company;
    N7VL.R4.Text25 = r4;
    N7VL.R5.Text9 = "R5 NINE!";
    SOAOptions.ValuationFileVersion = c.cfVersion;
    // The version held by SOAVL's header decides whether the R5 text follows.
    SOAVL.V1->Data.FormatVersion = static_cast<uint16_t>(c.cfVersion + 1);
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, "ins.VTX");
    auto& d = soa.V2->Data;
    d.ReinsurancePaidToDate = c.paidTo;
    d.Filler = c.filler;
    d.Name.FirstName = "MARY,ANN";
    d.Name.MiddleName = " ";
    d.Name.LastName = "DOE";
    soa.WriteV2Record();
    soa.CloseFile();
    EXPECT_EQ(TrimRightBlanks(d.Filler), c.expected);
    // The first name held a comma and no middle name: split at the comma.
    EXPECT_EQ(d.Name.FirstName, "MARY ");
    EXPECT_EQ(d.Name.MiddleName, "ANN");
    const std::string bytes = vttest::ReadFile(dir / "ins.VTX");
    const std::string v2 = bytes.substr(0, size_t(soa.RecordLength()));
    if (c.cfVersion == 0) {
      EXPECT_EQ(At(v2, 21, 56), PadRight("DOE", 26) + PadRight("MARY", 15) + PadRight("ANN", 10) + "     ");
      EXPECT_EQ(At(v2, 88, 50), PadRight(d.Filler, 50));
    } else {
      EXPECT_EQ(At(v2, 24, 51), std::string(1, '\0') + PadRight("MARY", 15) + PadRight("ANN", 10) +
                                    PadRight("DOE", 20) + "     ");
      EXPECT_EQ(At(v2, 160, 50), PadRight(d.Filler, 50));
    }
  }
}

TEST_F(SoaVl, SuffixOfTextRecordsFollowsTheValuationVersion) {
  for (uint8_t cfVersion : {0, 1, 2}) {
    SCOPED_TRACE(int(cfVersion));
    SOAOptions.ValuationFileVersion = cfVersion;
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, "suffix.soa");
    soa.WriteV1();
    soa.V2->Data.PolicyNumber = "POLICY000000123";
    soa.V2->Data.KeySuffix.KeyByte12 = 11;
    soa.V2->Data.KeySuffix.KeyByte13 = 2;
    soa.WriteV2Record();
    soa.V3->Data.PolicyNumber = "POLICY000000123";
    soa.V3->Data.KeySuffix = soa.V2->Data.KeySuffix;
    soa.WriteV3();
    soa.CloseFile();
    const std::string text = vttest::ReadFile(dir / "suffix.soa");
    const std::string v2 = Record(text, 2), v3 = Record(text, 3);
    if (cfVersion == 0) {
      // Version 1: ten characters of the policy in V3; the suffix's second
      // character a base-62 digit behind the policy field.
      EXPECT_EQ(At(v2, 1, 19), "V2POLICY0000001BK00");
      EXPECT_EQ(At(v3, 1, 17), "V3POLICY0000   BK");
    } else {
      EXPECT_EQ(At(v2, 3, 15), "POLICY000000123");
      EXPECT_EQ(At(v2, 48, 3), "11K");
      EXPECT_EQ(At(v3, 48, 3), "11K");
    }
    tN7SOAVLClass back;
    back.OpenVLFiles(false, true, 0, "suffix.soa");
    EXPECT_EQ(back.V2->Data.KeySuffix.KeyByte12, 11);
    EXPECT_EQ(back.V2->Data.KeySuffix.KeyByte13, 2);
    EXPECT_EQ(back.ReadNextRecord(), tSOARecordKind::Detail);
    EXPECT_EQ(back.V3->Data.KeySuffix.KeyByte12, 11);
    EXPECT_EQ(back.V3->Data.KeySuffix.KeyByte13, 2);
  }
}

TEST_F(SoaVl, SuffixOfAVersionTwoRecordWrittenUnderValuationVersionZero) {
  SOAOptions.ValuationFileVersion = 1;
  tN7SOAVLClass soa;
  soa.OpenVLFiles(true, false, 0, "late.soa");
  soa.WriteV1();
  SOAOptions.ValuationFileVersion = 0;  // changed after the file was laid out
  soa.V2->Data.KeySuffix.KeyByte12 = 11;
  soa.V2->Data.KeySuffix.KeyByte13 = 2;
  soa.WriteV2Record();
  soa.CloseFile();
  EXPECT_EQ(At(Record(vttest::ReadFile(dir / "late.soa"), 2), 48, 3), " BK");
}

TEST_F(SoaVl, NameOfANewFileFromTheTemplate) {
  SOAOptions.ValuationFileVersion = 1;
  SOAOptions.SOAFileTemplate = " N7--*.MMYY ";
  N7VL.R4.FileNameCode = "A/";  // a code from the run never changes the directory
  tN7SOAVLClass soa;
  soa.OpenVLFiles(true, false, 20150415, "");
  EXPECT_EQ(soa.File->Name, dir / "N7VLA_.0415");
  EXPECT_EQ(SOAOptions.CurrentSOAFileName, "N7VLA_.0415");
  soa.CloseFile();
  EXPECT_TRUE(vttest::Exists(dir / "N7VLA_.0415"));
}

TEST_F(SoaVl, BinaryPackLeavesTheYearsOptionAlone) {
  struct Case {
    uint8_t writerFormat;
    std::string benefit;
  };
  // Period byte 69 (bit 6 set): with the years option 5 x 12 = 60 months.
  const Case cases[] = {{0, "060"}, {2, "M60"}, {3, "M69"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.writerFormat));
    DisabilityOptions.PeriodsInYears = true;
    SOAOptions.ValuationWriterFormat = c.writerFormat;
    SOAOptions.ValuationFileVersion = 2;
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, "years.VTX");
    soa.V3->Data.BenefitPeriod = 69;
    soa.V3->Data.BenefitKindLetter = 'M';
    soa.WriteV3();
    soa.CloseFile();
    EXPECT_TRUE(DisabilityOptions.PeriodsInYears);
    const std::string v3 = vttest::ReadFile(dir / "years.VTX").substr(0, 244);
    EXPECT_EQ(At(v3, 179, 3), c.benefit);
  }
}

TEST_F(SoaVl, ValuesThatDoNotFitAreReported) {
  SOAOptions.ValuationFileVersion = 1;
  const int64_t before = SOAUnfitValueCount();
  tN7SOAVLClass soa;
  soa.OpenVLFiles(true, false, 0, "wide.soa");
  soa.WriteV1();
  soa.V3->Data.DeficiencyReserve = 12345678.4;
  soa.V3->Data.StandardReserve = 2.5;  // halves go to the even neighbour
  soa.V3->Data.TableRating = 65535;
  soa.WriteV3();
  soa.CloseFile();
  const std::string v3 = Record(vttest::ReadFile(dir / "wide.soa"), 2);
  EXPECT_EQ(At(v3, 193, 21), "      2      0???????");
  EXPECT_EQ(At(v3, 73, 5), "65535");
  EXPECT_EQ(SOAUnfitValueCount(), before + 1);
  // Binary version 1: a rate band wider than its three bits and a method
  // the status byte cannot hold.
  SOAOptions.ValuationFileVersion = 0;
  tN7SOAVLClass bin;
  bin.OpenVLFiles(true, false, 0, "wide.VTX");
  bin.V3->Data.SmokerRateIndicator = 'S';
  bin.V3->Data.ReinsuranceMethod = 'X';
  bin.V3->Data.RateBand = 9;
  bin.WriteV3();
  bin.CloseFile();
  EXPECT_EQ(uint8_t(vttest::ReadFile(dir / "wide.VTX")[36]), 0x40);
  EXPECT_EQ(SOAUnfitValueCount(), before + 3);
}

// The two-digit and date fields of the insured and the coverage take a value
// from 0 that fits, zero-padded; any other value is reported and its field
// filled with "?".
TEST_F(SoaVl, ZeroPaddedDigitFieldsTakeOnlyValuesThatFit) {
  struct Case {
    const char* name;
    int record;  // 2 the insured, 3 the coverage
    void (*set)(tN7SOAVLClass&);
    int column, width;
    const char* expected;
    const char* report;  // "" when the value fits
  };
  const Case cases[] = {
      {"sequence 7", 2, [](tN7SOAVLClass& s) { s.V2->Data.InsuredSequence = 7; }, 18, 2, "07", ""},
      {"sequence 100", 2, [](tN7SOAVLClass& s) { s.V2->Data.InsuredSequence = 100; }, 18, 2, "??",
       "V2 Insured sequence 100 does not fit its 2-character field"},
      {"status 99", 2, [](tN7SOAVLClass& s) { s.V2->Data.ReinsuranceStatus = 99; }, 51, 2, "99", ""},
      {"birth date 0", 2, [](tN7SOAVLClass& s) { s.V2->Data.BirthDate = 0; }, 110, 8, "00000000", ""},
      {"birth date -1", 2, [](tN7SOAVLClass& s) { s.V2->Data.BirthDate = -1; }, 110, 8, "????????",
       "V2 Birth date -1 does not fit its 8-character field"},
      {"paid-to 100000000", 2, [](tN7SOAVLClass& s) { s.V2->Data.ReinsurancePaidToDate = 100000000; }, 193, 8,
       "????????", "V2 Reinsurance paid-to date 100000000 does not fit its 8-character field"},
      {"coverage sequence 123", 3, [](tN7SOAVLClass& s) { s.V3->Data.CoverageSequence = 123; }, 35, 2, "??",
       "V3 Coverage sequence 123 does not fit its 2-character field"},
      {"method 7", 3, [](tN7SOAVLClass& s) { s.V3->Data.StandardMethodCode = 7; }, 169, 2, "07", ""},
      {"disability 42", 3, [](tN7SOAVLClass& s) { s.V3->Data.DisabilityNumber = 42; }, 298, 4, "0042", ""},
      {"disability 10000", 3, [](tN7SOAVLClass& s) { s.V3->Data.DisabilityNumber = 10000; }, 298, 4, "????",
       "V3 Disability number 10000 does not fit its 4-character field"},
  };
  SOAOptions.ValuationFileVersion = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_vlLog.clear();
    tN7SOAVLClass soa;
    soa.OpenVLFiles(true, false, 0, "checked.soa");
    soa.WriteV1();
    soa.V2->Data = tSOAV2Fields{};
    soa.V3->Data = tSOAV3Fields{};
    c.set(soa);
    if (c.record == 2) soa.WriteV2Record();
    else soa.WriteV3();
    soa.CloseFile();
    const std::string record = Record(vttest::ReadFile(dir / "checked.soa"), 2);
    EXPECT_EQ(At(record, c.column, c.width), c.expected);
    if (*c.report) {
      ASSERT_EQ(g_vlLog.size(), 1u);
      EXPECT_EQ(g_vlLog[0], std::string("checked.soa record 2: ") + c.report);
    } else {
      EXPECT_TRUE(g_vlLog.empty());
    }
  }
}

// ---- The front end ----------------------------------------------------------------------

TEST_F(SoaVl, FrontEndOpensValuationFilesByTheFirstByte) {
  ASSERT_NO_FATAL_FAILURE(Generate());
  Convert("n7VLv1.VTX", "n7VLv1.soa");
  for (const char* name : {"n7VLv1.VTX", "n7VLv1.soa"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(SOA.OpenFile(false, dir / name));
    EXPECT_EQ(int(SOA.Kind), std::string(name).find(".soa") != std::string::npos ? 3 : 1);
    EXPECT_EQ(SOA.RecordCount(), 7);
    EXPECT_EQ(SOA.CurrentRecord(), 2);
    EXPECT_EQ(SOA.SeekAndRead(6), 3);
    EXPECT_EQ(SOAVL.V9->Data.RecordCount, 7);
    EXPECT_TRUE(SOA.AtEnd());
    SOA.CloseFile();
    SOA.Clear();
  }
}

}  // namespace
