// The records of the transaction database in every file version: sample
// records written by the independent generator (tools/txgen.py) from the
// byte tables are compared byte for byte with what the record objects pack
// from the same values, and unpacked back into those values; then the
// decoding rules with their own edge cases, and the small packings.
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/valueoptions.h"
#include "files/cfrecord.h"
#include "files/disability.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/txlayout.h"
#include "records/txrecords.h"
#include "support/test_util.h"

namespace {

std::map<std::string, std::string> g_generated;

const std::string& Generated(const std::string& name) {
  if (g_generated.empty()) {
    static vttest::TempDir dir;
    const vttest::RunResult r = vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tools/txgen.py"), dir.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const char* n : {"x1_v0", "x1_v1", "x1_v2", "x1_v3", "x1_v4", "x2_v0", "x2_v1", "x2_v2", "x2_v3", "x2_v4",
                          "x3_v0", "x3_v1", "x3_v2", "x3_v3", "x3_v4", "x4_v0", "x4_v1", "x4_v2", "x4_v3", "x4_v4",
                          "x5_v0", "x5_v1", "x9", "key54", "key39", "def54"})
      g_generated[n] = vttest::ReadFile(dir / (std::string(n) + ".bin"));
  }
  return g_generated[name];
}

std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// The first `n` bytes of a raw buffer, compared with the generated record.
void ExpectBytes(const std::string& raw, const std::string& expected, const std::string& what) {
  ASSERT_GE(raw.size(), expected.size());
  const std::string got = raw.substr(0, expected.size());
  if (got != expected) {
    for (size_t i = 0; i < expected.size(); ++i)
      if (got[i] != expected[i]) {
        ADD_FAILURE() << what << ": first difference at position " << i + 1 << "\n  got      " << Hex(got)
                      << "\n  expected " << Hex(expected);
        return;
      }
  }
}

std::string Load(const std::string& name) {
  std::string raw = Generated(name);
  raw.resize(kTXRawSize, '\0');
  return raw;
}

tKeySuffix Suffix(uint8_t a, uint8_t b) {
  tKeySuffix s;
  s.KeyByte12 = a;
  s.KeyByte13 = b;
  ClearKeySuffix(s);
  return s;
}

class TXRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    TXOptions = tTXOptions{};
    ValueOptions = tValueOptions{};
    Xtr.PolicyNumberWidth = 25;
  }
};

// ---- X1 ----------------------------------------------------------------------

tX1Values X1Sample() {
  tX1Values v;
  v.ReportDate = 20150331;
  v.RunDate = 20150415;
  v.RunTime = 130709;
  v.ProgramCode = "vtRE01  ";
  v.ProgramVersion = "D45a";
  v.Reserved = "    ";
  v.CFNumber = {65537, 131075, -5};
  v.Number4 = 7;
  v.UserCode = "ABC";
  v.Flag1 = 1;
  v.BusinessType = 2;
  v.CFNameText = "NORTHDIRZZ";
  v.CFKey = "TESTCF      ";
  v.ProcessingOffice = "OFFICE 12 ";
  v.CFText8 = "NORTHDIR";
  return v;
}

TEST_F(TXRecords, X1EveryVersionPacksAsTheTableAndReadsBack) {
  for (uint16_t version = 0; version <= 4; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    tX1Class x1;
    x1.SetLayout(version);
    EXPECT_EQ(x1.LayoutLength, version == 0 ? 100 : version == 4 ? 244 : 200);
    const uint16_t length = x1.V.RecordLength;
    EXPECT_EQ(length, x1.LayoutLength);
    x1.V = X1Sample();
    x1.V.RecordLength = length;
    if (version == 0) x1.V.Number4 = 0, x1.V.ProcessingOffice = "", x1.V.CFText8 = "";
    x1.Pack();
    ExpectBytes(x1.Raw, Generated("x1_v" + std::to_string(version)), "X1");

    tX1Class back;
    back.SetLayout(version);
    back.Raw = Load("x1_v" + std::to_string(version));
    back.Unpack();
    tX1Values expected = x1.V;
    if (version == 0) expected.ProcessingOffice = expected.CFText8 = expected.Reserved = "";
    EXPECT_EQ(back.V, expected);
  }
}

TEST_F(TXRecords, X1ProgramVersionForms) {
  EXPECT_EQ(tX1Class::ProgramVersionFromStored("Dy24"), "D24y");
  EXPECT_EQ(tX1Class::ProgramVersionFromStored("D13g"), "D13g");
  EXPECT_EQ(tX1Class::ProgramVersionToStored("D.13g"), "D13g");
  EXPECT_EQ(tX1Class::ProgramVersionToStored(" D24y "), "D24y");
}

TEST_F(TXRecords, X1VersionAboveFourIsLaidOutAsFour) {
  tX1Class x1;
  x1.SetLayout(5);
  EXPECT_EQ(x1.Version, 4);
  EXPECT_EQ(x1.LayoutLength, 244);
}

// ---- X2 ----------------------------------------------------------------------

tX2Values X2Sample(uint16_t version) {
  tX2Values v;
  v.Identifier = 123456;
  v.PolicyKey = version == 0 ? "POL0000001" : "POLICY-NUMBER-0000000001 ";
  v.KeySuffix = Suffix(3, 1);
  v.FirstName = "JOHN";
  v.MiddleName = "Q";
  v.LastName = "SMITH";
  v.NameSuffix = version == 0 ? "" : "JR";
  v.Number1 = 40000;
  v.Number2 = -7;
  v.Interval = 3;
  v.Sex = 'F';
  v.FlagD = version == 0 ? 0 : 1;
  v.TobaccoClass = version == 0 ? 'S' : 'N';
  v.Byte1 = 5;
  v.FlagB = 1;
  v.StatusNumber = 2;
  v.StatusLetter = 'L';
  v.Byte2 = version == 0 ? 0 : 9;
  v.Number3 = 0x04030201;
  v.Number4 = 0x08070605;
  v.Pair1 = {300, 7};
  v.Pair2 = {500, 8};
  v.Number5 = -100000;
  v.Group = {1, -2, 65000};
  v.Byte3 = version == 0 ? 0 : 11;
  v.FlagC = 1;
  v.Byte4Number = 100;
  v.Byte5 = 21;
  v.Byte6 = 22;
  v.Byte7 = 23;
  if (version == 4) {
    v.Byte8 = 41;
    v.Code1 = 'X';
    v.Code2 = 'Y';
  } else {
    v.Code1 = 31;
  }
  v.PackedText = "ABCDEFGHIJKL";
  v.PackedTenthByte = 0x5A;
  v.TextA = version == 0 ? "" : "TEXT A 20 CHARACTERS";
  v.TextB = version == 0 ? "" : "TEXT B";
  v.Text10 = version == 0 ? "" : "TEN CHARS.";
  v.Fraction = 0.5;
  v.Text50 = version == 4 ? "FIFTY" : "";
  return v;
}

TEST_F(TXRecords, X2EveryVersionPacksAsTheTableAndReadsBack) {
  for (uint16_t version = 0; version <= 4; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string name = "x2_v" + std::to_string(version);
    tX2Class x2;
    x2.SetLayout(version);
    EXPECT_EQ(x2.LayoutLength, Generated(name).size());
    x2.V = X2Sample(version);
    x2.Pack();
    ExpectBytes(x2.Raw, Generated(name), "X2");

    tX2Class back;
    back.SetLayout(version);
    back.Raw = Load(name);
    back.Unpack();
    const tX2Values& s = x2.V;
    const tX2Values& b = back.V;
    // Flag A set by the second key number (version 0) leaves the identifier
    // a number: its form follows the stored bit.
    EXPECT_EQ(b.Identifier, s.Identifier);
    EXPECT_EQ(b.IdentifierText, "");
    EXPECT_EQ(b.FlagAFromKey, version == 0 ? 1 : 0);
    EXPECT_EQ(b.PolicyKey, s.PolicyKey.substr(0, version == 0 ? 10 : 25));
    EXPECT_EQ(b.KeySuffix.KeyByte12, 3);
    EXPECT_EQ(b.KeySuffix.KeyByte13, 1);
    EXPECT_EQ(b.FirstName, "JOHN");
    EXPECT_EQ(b.MiddleName, "Q");
    EXPECT_EQ(b.LastName, "SMITH");
    EXPECT_EQ(b.NameSuffix, s.NameSuffix);
    EXPECT_EQ(b.FullName.substr(0, 17), version == 0 ? "SMITH, JOHN Q    " : "SMITH JR, JOHN Q ");
    EXPECT_EQ(b.Number1, 40000);
    EXPECT_EQ(b.Number2, -7);
    // The interval reads as the whole flags byte modulo 7.
    const uint8_t flags = static_cast<uint8_t>(Generated(name)[version == 0 ? 54 : version == 1 ? 91 : 92]);
    EXPECT_EQ(b.Interval, flags % 7);
    EXPECT_EQ(b.Sex, 'F');
    EXPECT_EQ(b.ModeLetter, 'Q');
    EXPECT_EQ(b.TobaccoClass, s.TobaccoClass);
    EXPECT_EQ(b.FlagA, version == 0 ? 1 : 0);  // version 0: set by the second key number
    EXPECT_EQ(b.FlagD, version == 0 ? b.FlagA : 1);
    EXPECT_EQ(b.FlagB, 1);
    EXPECT_EQ(b.StatusNumber, 2);
    EXPECT_EQ(b.StatusLetter, 'L');
    EXPECT_EQ(b.Byte1, 5);
    EXPECT_EQ(b.Byte2, s.Byte2);
    EXPECT_EQ(b.Number3, s.Number3);
    EXPECT_EQ(b.Number4, s.Number4);
    EXPECT_EQ(b.Pair1, s.Pair1);
    EXPECT_EQ(b.Pair2, s.Pair2);
    EXPECT_EQ(b.Number5, s.Number5);
    EXPECT_EQ(b.Group, s.Group);
    EXPECT_EQ(b.Byte3, s.Byte3);
    EXPECT_EQ(b.FlagC, 1);
    EXPECT_EQ(b.Byte4Number, 100);
    EXPECT_EQ(b.Byte5, 21);
    EXPECT_EQ(b.Byte6, 22);
    EXPECT_EQ(b.Byte7, 23);
    EXPECT_EQ(b.Byte8, s.Byte8);
    EXPECT_EQ(b.Code1, s.Code1);
    EXPECT_EQ(b.Code2, s.Code2);
    EXPECT_EQ(b.PackedText, version == 0 ? "ABCDEFGHIJ" : "ABCDEFGHIJKL");
    if (version != 0) {
      EXPECT_EQ(b.PackedTenthByte, 0x5A);
    }
    EXPECT_EQ(b.TextA, s.TextA);
    EXPECT_EQ(b.TextB, s.TextB);
    EXPECT_EQ(b.Text10, s.Text10);
    EXPECT_NEAR(b.Fraction, 16384.0 / 32767.0, 1e-12);
    EXPECT_EQ(b.Text50.substr(0, 5), version == 4 ? "FIFTY" : "");
  }
}

TEST_F(TXRecords, X2PackedAgainGivesTheBytesOfAFreshRecord) {
  // One record object packs insured after insured; each time its bytes are
  // those a new object packs from the same values: the packed text the
  // same as the last, one character apart, shorter, empty, or the same
  // again over a buffer read in between.
  const std::vector<std::string> texts = {"ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKX", "XBCDEFGHIJKL", "ABC", "",
                                          "",             "ABCDEFGHIJKL", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKL"};
  for (uint16_t version = 0; version <= 4; ++version) {
    tX2Class reused;
    reused.SetLayout(version);
    for (size_t step = 0; step < texts.size(); ++step) {
      SCOPED_TRACE("version " + std::to_string(version) + " step " + std::to_string(step));
      tX2Class fresh;
      fresh.SetLayout(version);
      if (step == texts.size() - 1)
        for (tX2Class* x2 : {&reused, &fresh}) x2->Raw.assign(kTXRawSize, '\x7F');
      for (tX2Class* x2 : {&reused, &fresh}) {
        x2->V = X2Sample(version);
        x2->V.PackedText = texts[step];
        x2->Pack();
      }
      ExpectBytes(reused.Raw, fresh.Raw.substr(0, fresh.LayoutLength), "X2");
    }
  }
}

TEST_F(TXRecords, X2OldNameFieldIsTheLastNameThenTheFirstAndMiddleNames) {
  // Version 0 keeps the names in one 32-character field: the last name in
  // 20, then the first name and the middle name after a blank in 12. The
  // field laid in place against the texts made the long way, over names
  // empty, short, exactly filling and too long.
  auto expected = [](const tX2Values& v) {
    std::string first = v.FirstName;
    if (!v.MiddleName.empty()) first += " " + v.MiddleName;
    return txlayout::Fit(v.LastName, 20) + txlayout::Fit(first, 12);
  };
  struct Case {
    std::string last, first, middle;
  };
  for (const Case& c : std::vector<Case>{{"SMITH", "JOHN", "Q"},
                                         {"", "", ""},
                                         {"", "", "MIDDLE"},
                                         {"LAST", "", ""},
                                         {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKL", ""},
                                         {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJK", "Z"},
                                         {"X", "ABCDEFGHIJKLMNOP", "MIDDLE"},
                                         {"X", "ABCDEFGHIJ", "MIDDLE"},
                                         {"X", "ABCDEFGHIJKL", "M"},
                                         {"X", "", "ABCDEFGHIJKLMNOP"},
                                         {std::string("A\0B", 3), "C D", " "}}) {
    SCOPED_TRACE(c.last + "/" + c.first + "/" + c.middle);
    tX2Class x2;
    x2.SetLayout(0);
    ASSERT_NE(x2.Ref.OldName, 0);
    x2.V = X2Sample(0);
    x2.V.LastName = c.last;
    x2.V.FirstName = c.first;
    x2.V.MiddleName = c.middle;
    x2.Raw.assign(kTXRawSize, '#');
    x2.Pack();
    EXPECT_EQ(x2.Raw.substr(x2.Ref.OldName - 1, 32), expected(x2.V));
  }
}

TEST_F(TXRecords, X2FlagsByteAndStatusByteRules) {
  // Flags byte 19: sex "F", mode "Q", interval 19 mod 7.
  tX2Class x2;
  x2.SetLayout(4);
  x2.Raw[x2.Ref.Flags - 1] = 19;
  x2.Unpack();
  EXPECT_EQ(x2.V.Interval, 5);
  EXPECT_EQ(x2.V.ModeLetter, 'Q');
  EXPECT_EQ(x2.V.Sex, 'F');
  // Months per mode: 12 is stored as 5 and reads as "A"; 6 "S"; 1 "M"; 0 "0".
  for (auto [months, letter] : std::initializer_list<std::pair<int, char>>{{12, 'A'}, {6, 'S'}, {1, 'M'}, {0, '0'}}) {
    tX2Class w;
    w.SetLayout(4);
    w.V.Interval = static_cast<uint8_t>(months);
    w.Pack();
    w.Unpack();
    EXPECT_EQ(w.V.ModeLetter, letter) << months;
  }
  // Version-0 tobacco classes from bits 3, 6 and 7.
  for (auto [bits, letter] : std::initializer_list<std::pair<int, char>>{
           {0, 'A'}, {8, '0'}, {64, 'S'}, {72, '1'}, {128, 'N'}, {136, '2'}, {192, 'T'}, {200, 'C'}}) {
    EXPECT_EQ(tX2Class::OldTobaccoClass(static_cast<uint8_t>(bits)), letter);
    EXPECT_EQ(tX2Class::OldTobaccoBits(letter), bits);
  }
  // Flag A set: the identifier is two characters.
  tX2Class a;
  a.SetLayout(2);
  a.V.FlagA = 1;
  a.V.IdentifierText = "XY";
  a.Pack();
  EXPECT_EQ(a.Raw.substr(1, 4), std::string("XY\0\0", 4));
  a.Unpack();
  EXPECT_EQ(a.V.IdentifierText, "XY");
}

TEST_F(TXRecords, X2PolicyKeyKeepsTheExtractKeyLength) {
  tX2Class x2;
  x2.SetLayout(4);
  x2.V.PolicyKey = "POLICY-NUMBER-0000000001";
  x2.Pack();
  Xtr.PolicyNumberWidth = 20;
  x2.Unpack();
  EXPECT_EQ(x2.V.PolicyKey, "POLICY-NUMBER-000000");
}

TEST_F(TXRecords, X2ValuesThatDoNotFitAreRefused) {
  tX2Class x2;
  x2.SetLayout(4);
  x2.V.Fraction = 70000.0;  // x 32767 is beyond 32 bits
  EXPECT_THROW(x2.Pack(), tTXRangeError);
  x2.V.Fraction = 0;
  x2.V.StatusNumber = 4;
  EXPECT_THROW(x2.Pack(), tTXRangeError);
}

// ---- X3 ----------------------------------------------------------------------

tX3Values X3Sample(uint16_t version) {
  tX3Values v;
  v.KeySuffix = Suffix(3, 1);
  for (int i = 1; i <= 10; ++i) v.Byte[i] = static_cast<uint8_t>(50 + i);
  v.Byte[3] = version == 0 ? ' ' : 'W';
  v.Group = {11, 12, 13};
  v.CodeFlag7 = 1;
  v.CodeFlag5 = 1;
  v.CodeNumber = version == 0 ? 9 : 5;
  v.KindLetter = version == 0 ? 'D' : 'B';
  v.Sex = 'M';
  v.ClassCode = 'B';
  v.TobaccoClass = version == 0 ? 'T' : 'S';
  for (int i = 1; i <= 8; ++i) v.Number[i] = 1000 + i;
  v.Number[7] = 65000;
  v.Date1 = 20150331;
  v.Date2 = 20150401;
  v.Count = version == 0 ? 0 : 7;
  v.PolicyKey = version == 0 ? "Preliminar" : "Preliminary Trm";
  tDisabilityPacked p;
  p.OccupationClass = {'A', '1'};
  p.BenefitKind1 = 'A';
  p.BenefitPeriod1 = 5;
  p.BenefitKind2 = 'D';
  p.BenefitPeriod2 = 10;
  p.EliminationPeriod = 90;
  Disability.FromPacked(v.Disability, p, 1, std::nullopt);
  v.PeriodType = version == 0 ? 3 : 0;
  v.TransactionText = "CODES TEXT OF TWENTY-EIGHT!!";
  v.Text50 = version == 0 ? "" : "COVERAGE TEXT";
  return v;
}

TEST_F(TXRecords, X3EveryVersionPacksAsTheTableAndReadsBack) {
  for (uint16_t version = 0; version <= 4; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string name = "x3_v" + std::to_string(version);
    tX3Class x3;
    x3.SetLayout(version, version == 0 ? 10 : 25);
    EXPECT_EQ(x3.LayoutLength, Generated(name).size());
    x3.V = X3Sample(version);
    x3.Pack();
    ExpectBytes(x3.Raw, Generated(name), "X3");

    tX3Class back;
    back.SetLayout(version, version == 0 ? 10 : 25);
    back.Raw = Load(name);
    back.Unpack();
    const tX3Values& s = x3.V;
    const tX3Values& b = back.V;
    EXPECT_EQ(b.KeySuffix.KeyByte12, 3);
    EXPECT_EQ(b.KeySuffix.KeyByte13, 1);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(b.Byte[i], s.Byte[i]) << "byte " << i;
    EXPECT_EQ(b.Group, s.Group);
    EXPECT_EQ(b.CodeFlag7, 1);
    EXPECT_EQ(b.CodeFlag6, 0);
    EXPECT_EQ(b.CodeFlag5, 1);
    EXPECT_EQ(b.CodeNumber, s.CodeNumber);
    EXPECT_EQ(b.KindLetter, s.KindLetter);
    EXPECT_EQ(b.Sex, 'M');
    EXPECT_EQ(b.ClassCode, 'B');
    EXPECT_EQ(b.TobaccoClass, s.TobaccoClass);
    for (int i = 1; i <= 8; ++i) {
      if (version == 2 && i == 1) continue;  // byte 1 lies on its last byte
      EXPECT_EQ(b.Number[i], s.Number[i]) << "number " << i;
    }
    EXPECT_EQ(b.Date1, 20150331);
    EXPECT_EQ(b.Date2, version == 1 || version == 2 ? 0 : 20150401);  // no date 2 in versions 1 and 2
    EXPECT_EQ(b.Count, s.Count);
    EXPECT_EQ(b.PolicyKey, s.PolicyKey);
    EXPECT_EQ(b.Disability.OccupationClass, "A1");
    EXPECT_EQ(b.Disability.BenefitPeriod1, 5);
    EXPECT_EQ(b.Disability.BenefitPeriod2, 10);
    EXPECT_EQ(b.Disability.EliminationPeriod, 90);
    EXPECT_EQ(b.TransactionText, version == 0 ? "CODES TEXT OF TWENTY-EIG    " : s.TransactionText);
    EXPECT_EQ(b.Text50, s.Text50);
  }
}

TEST_F(TXRecords, X3DecodingRules) {
  // Version 0, class bits 2: "B", or "2" with four-way codes as digits.
  tX3Class x3;
  x3.SetLayout(0, 10);
  x3.Raw[x3.Ref.InsuredByte - 1] = 2 << 1;
  x3.Unpack();
  EXPECT_EQ(x3.V.ClassCode, 'B');
  TXOptions.FourWayCodesAsDigits = true;
  x3.Unpack();
  EXPECT_EQ(x3.V.ClassCode, '2');
  TXOptions.FourWayCodesAsDigits = false;
  // Date 1 is written only with the code byte's flag 5.
  tX3Class d;
  d.SetLayout(4, 25);
  d.V.Date1 = 20150331;
  d.V.CodeFlag5 = 0;
  d.Pack();
  d.Unpack();
  EXPECT_EQ(d.V.Date1, 0);
  // The text of 50 is written with 35 characters and nothing of an earlier
  // record stays in its last 15.
  d.Raw.replace(d.Ref.Text50 - 1, 50, std::string(50, 'Z'));
  d.V.Text50 = std::string(40, 'T');
  d.Pack();
  EXPECT_EQ(d.Raw.substr(d.Ref.Text50 - 1, 50), std::string(35, 'T') + std::string(15, ' '));
  // Without a stored count the count comes from the X2: its first key
  // number + 1, plus that number; 0 plus it when the second number is 0.
  tX2Class x2;
  x2.V.KeySuffix = Suffix(4, 2);
  tX3Class c;
  c.SetLayout(0, 10);
  c.CurrentX2 = &x2;
  c.Unpack();
  EXPECT_EQ(c.V.Count, 9);
  x2.V.KeySuffix = Suffix(4, 0);
  c.Unpack();
  EXPECT_EQ(c.V.Count, 4);
  TXOptions.X3CountFromOne = true;
  x2.V.KeySuffix = Suffix(4, 2);
  c.Unpack();
  EXPECT_EQ(c.V.Count, 5);
}

// ---- X4 ----------------------------------------------------------------------

tX4Values X4Sample(uint16_t version) {
  tX4Values v;
  v.ShareCode = "AB";
  v.Text10 = "TREATY AB ";
  v.PolicyKey = version == 0 ? "POL0000001" : "POLICY-NUMBER-0000000001";
  v.Byte1 = 3;
  v.Number2Text = "NB";
  v.Number3Text = "RL";
  v.FlagE = version == 0 ? 0 : 1;
  v.FlagF = 1;
  v.FlagH = 1;
  v.FlagJ = 1;
  v.SplitCode = 2;
  v.SignFlag = 1;
  for (int i = 1; i <= 11; ++i) v.Amount[i] = 100 + i;
  v.FlagP = 1;
  v.ShareCodeChar = 'F';
  v.ShareAmount = -1000;
  v.Direction = 1;
  v.RateClass = 3;
  v.Sign = 1;
  v.Rate = 5000;
  for (int i = 13; i <= 16; ++i) v.Number[i] = 1300 + (i - 12);
  v.Number[17] = version == 0 ? 0 : 1700;
  v.LastByte = 0x42;
  v.WorkingValue1 = version == 3 ? 12 : version == 4 ? 1234 : 0;
  return v;
}

TEST_F(TXRecords, X4EveryVersionPacksAsTheTableAndReadsBack) {
  for (uint16_t version = 0; version <= 4; ++version) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string name = "x4_v" + std::to_string(version);
    tX4Class x4;
    x4.ProgramVersion = "D45a";
    x4.SetLayout(version, 10);
    EXPECT_EQ(x4.LayoutLength, Generated(name).size());
    x4.V = X4Sample(version);
    x4.Pack();
    ExpectBytes(x4.Raw, Generated(name), "X4");

    tX4Class back;
    back.ProgramVersion = "D45a";
    back.SetLayout(version, 10);
    back.Raw = Load(name);
    back.Unpack();
    const tX4Values& s = x4.V;
    const tX4Values& b = back.V;
    EXPECT_EQ(b.CodeText, "..");
    EXPECT_EQ(b.ShareCode, "AB");
    EXPECT_EQ(b.Text10, "TREATY AB ");
    EXPECT_EQ(b.PolicyKey, s.PolicyKey);
    EXPECT_EQ(b.Byte1, 3);
    EXPECT_EQ(b.Number2Text, "NB");
    EXPECT_EQ(b.Number3Text, "RL");
    EXPECT_EQ(b.FlagE, s.FlagE);
    EXPECT_EQ(b.FlagF, 1);
    EXPECT_EQ(b.FlagG, 0);
    EXPECT_EQ(b.FlagH, 1);
    EXPECT_EQ(b.FlagJ, 1);
    EXPECT_EQ(b.SplitCode, 2);
    EXPECT_EQ(b.SignFlag, 1);
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(b.Amount[i], s.Amount[i]) << "amount " << i;
    EXPECT_EQ(b.FlagP, 1);
    EXPECT_EQ(b.FlagQ, 0);
    EXPECT_EQ(b.ShareCodeChar, 'F');
    EXPECT_EQ(b.ShareAmount, -1000);
    EXPECT_EQ(b.Direction, 1);
    EXPECT_EQ(b.RateClass, 3);
    EXPECT_EQ(b.Sign, 1);
    EXPECT_EQ(b.Rate, 5000);
    for (int i = 13; i <= 17; ++i) EXPECT_EQ(b.Number[i], s.Number[i]) << "number " << i;
    EXPECT_EQ(b.LastByte, 0x42);
    if (version >= 3) {
      EXPECT_EQ(b.WorkingValue1 & 0xFFFF, s.WorkingValue1);
    }
    // The derived totals.
    EXPECT_EQ(b.TotalA, 105 + 1301);
    EXPECT_EQ(b.TotalB, 106 - 1000);
    EXPECT_EQ(b.TotalC, 107 + 1302);
    EXPECT_EQ(b.TotalD, 108 + 109);
    EXPECT_EQ(b.TotalE, 110 - 1303 + 1304);
    EXPECT_EQ(b.Net, b.TotalA + b.TotalB - b.TotalC - b.TotalD + b.TotalE);
  }
}

TEST_F(TXRecords, X4ShareAmountForms) {
  // Flags bit 0 with a share of 1000 reads as -1000 with the sign flag.
  tX4Class x4;
  x4.ProgramVersion = "D45a";
  x4.SetLayout(4, 25);
  x4.V.ShareAmount = -1000;
  x4.V.SignFlag = 1;
  x4.Pack();
  x4.Unpack();
  EXPECT_EQ(x4.V.ShareAmount, -1000);
  EXPECT_EQ(x4.V.SignFlag, 1);
  // A share above 16777215 carries bit 1 of the flags.
  x4.V.ShareAmount = 16777216 + 5;
  x4.V.SignFlag = 0;
  x4.Pack();
  EXPECT_EQ(static_cast<uint8_t>(x4.Raw[x4.Ref.Flags - 1]) & 2, 2);
  x4.Unpack();
  EXPECT_EQ(x4.V.ShareAmount, 16777221);
  x4.V.ShareAmount = 33554432;
  EXPECT_THROW(x4.Pack(), tTXRangeError);
  // Program versions "36" and below keep the share as 32 bits over the share byte.
  tX4Class old;
  old.ProgramVersion = "D36x";
  old.SetLayout(1, 25);
  old.Raw[old.Ref.ShareByte - 1] = 0x10;
  old.Raw[old.Ref.ShareByte] = 0x27;
  old.Unpack();
  EXPECT_EQ(old.V.ShareAmount, 0x2710);
  old.V.ShareAmount = 70000;
  old.Pack();
  old.Unpack();
  EXPECT_EQ(old.V.ShareAmount, 70000);
  // Amount 2 negative makes the share negative.
  tX4Class n;
  n.ProgramVersion = "D45a";
  n.SetLayout(4, 25);
  n.V.ShareAmount = 50;
  n.V.Amount[2] = -1;
  n.Pack();
  n.Unpack();
  EXPECT_EQ(n.V.ShareAmount, -50);
}

TEST_F(TXRecords, X4StatusByteAndWorkingValues) {
  tX4Class x4;
  x4.ProgramVersion = "D45a";
  x4.SetLayout(2, 25);
  // A zero status byte: direction 2.
  x4.Unpack();
  EXPECT_EQ(x4.V.Direction, 2);
  // Rate class 0 reads no rate; sign and rate both 0 read as direction 2.
  x4.Raw[x4.Ref.Status - 1] = static_cast<char>(0x80);
  x4.Unpack();
  EXPECT_EQ(x4.V.Direction, 2);
  EXPECT_EQ(x4.V.RateClass, 0);
  // Version 0 inverts the direction bit.
  tX4Class v0;
  v0.ProgramVersion = "D45a";
  v0.SetLayout(0, 10);
  v0.V.Direction = 0;
  v0.V.RateClass = 1;
  v0.V.Sign = -1;
  v0.V.Rate = 7;
  v0.Pack();
  EXPECT_EQ(static_cast<uint8_t>(v0.Raw[v0.Ref.Status - 1]), 0x80 | 4 | 2);
  v0.Unpack();
  EXPECT_EQ(v0.V.Direction, 0);
  EXPECT_EQ(v0.V.Sign, -1);
  // Flag P clear: number 12's top byte carries (duration - 1000) / 50 and
  // the duration comes from the X3's number 7 on reading.
  tX3Class x3;
  x3.V.Number[7] = 1500;
  tX4Class p;
  p.ProgramVersion = "D45a";
  p.SetLayout(2, 25);
  p.CurrentX3 = &x3;
  p.V.FlagP = 0;
  p.V.Rate = 5;
  p.V.RateClass = 1;
  p.V.Sign = 1;
  p.V.WorkingValue1 = 1500;
  p.Pack();
  p.Unpack();
  EXPECT_EQ(p.V.Number[12], 10 << 24 | 5);
  EXPECT_EQ(p.V.WorkingValue1 & 0xFFFF, 1500);
  // Flag Q: the share code and the per-thousand ratio go into the working values.
  p.V.FlagQ = 1;
  p.V.ShareCodeChar = 'c';
  p.V.ShareAmount = 500;
  p.V.Amount[1] = 10000;
  p.Pack();
  EXPECT_EQ(static_cast<uint8_t>(p.Raw[p.Ref.ShareByte - 1]) & 63, '?' - 32);
  p.Unpack();
  EXPECT_EQ(p.V.ShareCodeChar, 'c');
  EXPECT_EQ((p.V.WorkingValue1 >> 16) & 0xFF, 'c');
  EXPECT_EQ((p.V.WorkingValue1 >> 24) & 0xFF, 50);  // 500 / (10000 / 1000)
}

TEST_F(TXRecords, X4FlagEAdjustsTheCopy) {
  tX4Class x4;
  x4.ProgramVersion = "D45a";
  x4.SetLayout(4, 25);
  x4.V.FlagE = 1;
  x4.V.Amount[5] = 500;
  x4.V.Amount[7] = 70;
  x4.V.Amount[8] = 8;
  x4.V.Amount[9] = 9;
  x4.Pack();
  x4.Unpack();
  EXPECT_EQ(x4.Adjusted.TotalA, x4.V.TotalA - x4.V.TotalC);
  EXPECT_EQ(x4.Adjusted.TotalB, x4.V.TotalB - x4.V.TotalD);
  EXPECT_EQ(x4.Adjusted.TotalC, 0);
  EXPECT_EQ(x4.Adjusted.Amount[5], 430);
  EXPECT_EQ(x4.Adjusted.Amount[7], 0);
}

// ---- X5 ----------------------------------------------------------------------

TEST_F(TXRecords, X5BothLayoutsPackAsTheTableAndReadBack) {
  for (uint16_t version : {0, 1}) {
    SCOPED_TRACE("version " + std::to_string(version));
    const std::string name = "x5_v" + std::to_string(version);
    tX5Class x5;
    x5.ProgramVersion = "45a";
    x5.SetLayout(version);
    EXPECT_EQ(x5.LayoutLength, Generated(name).size());
    x5.V.TreatyKey = "AB1000001";
    for (int i = 1; i <= 11; ++i) x5.V.SourceCode[i] = static_cast<uint8_t>(i);
    for (int k = 0; k < 9; ++k) x5.V.RateText[k] = "RKEY " + std::to_string(k + 1);
    x5.V.RateText[9] = "RKEY ABC";
    x5.Pack();
    ExpectBytes(x5.Raw, Generated(name), "X5");

    tX5Class back;
    back.ProgramVersion = "45a";
    back.SetLayout(version);
    back.Raw = Load(name);
    back.Unpack();
    EXPECT_EQ(back.V.TreatyKey, "AB1000001");
    for (int i = 1; i <= 11; ++i) EXPECT_EQ(back.V.SourceCode[i], i);
    EXPECT_EQ(back.V.RateText[0], "RKEY 1      ");
    EXPECT_EQ(back.V.RateText[9], "RKEY ABC    ");
  }
  // The version-0 layout also for program versions "..55p".
  tX5Class old;
  old.ProgramVersion = "55p";
  old.SetLayout(3);
  EXPECT_EQ(old.LayoutLength, 100);
}

TEST_F(TXRecords, X5SourceCodesAndRateTexts) {
  EXPECT_EQ(tX5Class::CodeOfNibble(11), 9);
  EXPECT_EQ(tX5Class::CodeOfNibble(9), 10);
  EXPECT_EQ(tX5Class::CodeOfNibble(10), 11);
  EXPECT_EQ(tX5Class::CodeOfNibble(12), 12);
  for (int code = 0; code < 16; ++code) EXPECT_EQ(tX5Class::CodeOfNibble(tX5Class::NibbleOfCode(code)), code);
  const std::map<int, std::string> texts = {{0, "  "}, {1, "PH"}, {7, "??"}, {9, "f1"}, {11, "ty"}, {15, "f5"}, {16, ".."}};
  for (const auto& [code, text] : texts) EXPECT_EQ(tX5Class::SourceCodeText(code), text);
  // A rate text of "0"s keeps them; otherwise every "0" reads as a blank.
  tX5Class x5;
  x5.ProgramVersion = "45a";
  x5.SetLayout(1);
  x5.V.RateText[0] = "0000000000";
  x5.V.RateText[1] = "A10B";
  x5.Pack();
  x5.Unpack();
  EXPECT_EQ(x5.V.RateText[0], "0000000000  ");
  EXPECT_EQ(x5.V.RateText[1], "A1 B        ");
}

TEST_F(TXRecords, X5PackedAgainGivesTheBytesOfAFreshRecord) {
  // One record object packs share after share; each time its bytes are
  // those a new object packs from the same values, whatever it packed before.
  const std::vector<std::array<std::string, 10>> steps = {
      {},
      {"RKEY 1", "RKEY 2", "abc", "", "0000000000", "A10B", "RKEY ABCDEFGH", "Z", "  ", "9"},
      {"RKEY 1", "RKEY 2", "abc", "", "0000000000", "A10B", "RKEY ABCDEFGH", "Z", "  ", "9"},
      {"RKEY 1", "RKEY 3", "abc", "", "0000000000", "A10B", "RKEY ABCDEFGX", "Z", "  ", "9"},
      {},
      {"RKEY 1", "RKEY 2", "ABC", "", "0000000000", "A10B", "RKEY ABCDEFGH", "Z", "  ", "9"},
      // Rate texts of 12 characters as the engine fits them, one character
      // apart: in the first eight, in the ninth and tenth, in the last two.
      {"RKEY 1      ", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "000000000000", "", "", "", "", ""},
      {"RKEY 1      ", "XBCDEFGHIJKL", "ABCDEFGHIXKL", "ABCDEFGHIJKX", "000000000000", "", "", "", "", ""},
      {"RKEY 1      ", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL", "000000000000", "", "", "", "", ""},
      {"RKEY 1      ", "ABCDEFGXIJKL", "ABCDEFGHIJXL", "ABCDEFGHXJKL", "000000001000", "", "", "", "", ""},
  };
  for (uint16_t version : {0, 1}) {
    tX5Class reused;
    reused.ProgramVersion = "45a";
    reused.SetLayout(version);
    for (size_t step = 0; step < steps.size(); ++step) {
      SCOPED_TRACE("version " + std::to_string(version) + " step " + std::to_string(step));
      tX5Class fresh;
      fresh.ProgramVersion = "45a";
      fresh.SetLayout(version);
      for (tX5Class* x5 : {&reused, &fresh}) {
        x5->V.TreatyKey = step % 2 ? "AB1000001" : "X";
        x5->V.RateText = steps[step];
        x5->Pack();
      }
      ExpectBytes(reused.Raw, fresh.Raw, "X5");
    }
  }
}

TEST_F(TXRecords, X4ShortTextsArePaddedWithBlanksAndTheShareFormFollowsTheVersion) {
  // The two-character numbers take a short text padded with blanks.
  tX4Class x4;
  x4.ProgramVersion = "D45a";
  x4.SetLayout(4, 25);
  const std::vector<std::array<std::string, 4>> texts = {
      {"", "  ", "", "  "}, {"A", "A ", "B", "B "}, {"ABC", "AB", "XYZ", "XY"}, {std::string("\0", 1), std::string("\0 ", 2), "1", "1 "}};
  for (const auto& [code, codeBytes, reason, reasonBytes] : texts) {
    x4.V.ShareCode = code;
    x4.V.Number2Text = reason;
    x4.V.Number3Text = code;
    x4.V.Text10 = reason;
    x4.Pack();
    EXPECT_EQ(x4.Raw.substr(x4.Ref.Number1 - 1, 2), codeBytes);
    EXPECT_EQ(x4.Raw.substr(x4.Ref.Number2 - 1, 2), reasonBytes);
    EXPECT_EQ(x4.Raw.substr(x4.Ref.Number3 - 1, 2), codeBytes);
    EXPECT_EQ(x4.Raw.substr(x4.Ref.Text10 - 1, 10), (reason + std::string(10, ' ')).substr(0, 10));
  }
  // Characters 2-3 of the program version below "37": the share over the
  // share byte as 32 bits; else the share byte holds the share code.
  const std::vector<std::pair<std::string, bool>> versions = {
      {"", true}, {"D", true}, {"D3", true}, {"D36x", true}, {"D36", true}, {"D0", true},
      {"D37", false}, {"D37a", false}, {"D4", false}, {"D45a", false}, {"X99", false}};
  for (const auto& [version, old] : versions) {
    SCOPED_TRACE("program version [" + version + "]");
    tX4Class v;
    v.ProgramVersion = version;
    v.SetLayout(4, 25);
    v.V.ShareAmount = 5;
    v.V.ShareCodeChar = 'A';
    v.Pack();
    EXPECT_EQ(static_cast<uint8_t>(v.Raw[v.Ref.ShareByte - 1]), old ? 5 : 'A' - 32);
  }
}

TEST_F(TXRecords, X5OldSourceCodesComeFromTheX4) {
  tX4Class x4;
  // W: codes 1-10 (three low bits each) from bits 2-31; bit 3 of code 2 from B bit 4.
  x4.V.Number[16] = static_cast<int32_t>((5u << 29) | (3u << 14));
  x4.V.OldSourceFlags = 0x10;
  x4.V.Amount[10] = 777;
  tX5Class x5;
  x5.ProgramVersion = "40a";
  x5.CurrentX4 = &x4;
  x5.SetLayout(1);
  x5.Unpack();
  EXPECT_EQ(x5.V.SourceCode[1], 5);       // high half of byte 0
  EXPECT_EQ(x5.V.SourceCode[2], 9);       // low half of byte 0 with B bit 4: nibble 11 reads as 9
  EXPECT_EQ(x4.V.Number[16], 777);
  EXPECT_EQ(x4.V.Amount[10], 0);
}

// This program's versions ("D.13g") restart the numbering: "13g" is below
// "41l", yet the codes are in the X5 itself and the X4 keeps its own values.
TEST_F(TXRecords, X5SourceCodesOfThisProgramsSeriesReadBackAsWritten) {
  struct Case {
    char series;
    bool fromX4;
  };
  for (const Case& c : {Case{'D', false}, Case{'E', false}, Case{'C', true}, Case{' ', true}}) {
    tX4Class x4;
    x4.V.Number[16] = static_cast<int32_t>(5u << 29);
    x4.V.Amount[10] = 777;
    tX5Class x5;
    x5.ProgramVersion = "13g";
    x5.Series = c.series;
    x5.CurrentX4 = &x4;
    x5.SetLayout(0);
    x5.V.SourceCode = {0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 2};
    const auto written = x5.V.SourceCode;
    x5.Pack();
    x5.Unpack();
    EXPECT_EQ(x5.V.SourceCode[11], 2) << c.series;
    if (c.fromX4) {
      EXPECT_EQ(x5.V.SourceCode[1], 5) << c.series;
      EXPECT_EQ(x4.V.Number[16], 777) << c.series;
    } else {
      EXPECT_EQ(x5.V.SourceCode, written) << c.series;
      EXPECT_EQ(x4.V.Number[16], static_cast<int32_t>(5u << 29)) << c.series;
      EXPECT_EQ(x4.V.Amount[10], 777) << c.series;
    }
  }
}

// ---- X9 ----------------------------------------------------------------------

TEST_F(TXRecords, X9PacksAsTheTableAndReadsBack) {
  tX9Class x9;
  x9.SetLayout(4);
  EXPECT_EQ(x9.LayoutLength, 100);
  x9.V.Number1 = 10;
  x9.V.Number2 = 20;
  x9.V.Number3 = 30;
  x9.V.Number4 = 5000000000;
  x9.V.Text7 = "D45aABC";
  x9.V.Three = {0, 1, 2, 3, 4, 16777215};
  x9.V.Wide = {0, -5, 6, 7};
  for (int i = 8; i <= 18; ++i) x9.V.Number[i] = 793 + i;
  x9.Pack();
  ExpectBytes(x9.Raw, Generated("x9"), "X9");
  tX9Class back;
  back.SetLayout(0);
  back.Raw = Load("x9");
  back.Unpack();
  EXPECT_EQ(back.V, x9.V);  // numbers 5-7 included: a dump shows what the file holds
  x9.V.Wide[1] = int64_t{1} << 32;
  EXPECT_THROW(x9.Pack(), tTXRangeError);
  x9.V.Wide[1] = 0;
  x9.V.Three[1] = 16777216;
  EXPECT_THROW(x9.Pack(), tTXRangeError);
}

TEST_F(TXRecords, X9TotalsAreCheckedForOverflow) {
  tX9Class x9;
  x9.Policy.CountX2 = 2;
  x9.Policy.Sum32[0] = 100;
  x9.Policy.Sum64[0] = 5;
  x9.Policy.CountAll = 9;
  x9.AddPolicyToGrandTotals();
  x9.AddPolicyToGrandTotals();
  EXPECT_EQ(x9.Grand.CountX2, 4);
  EXPECT_EQ(x9.Grand.Sum32[0], 200);
  EXPECT_EQ(x9.Grand.Sum64[0], 10);
  EXPECT_EQ(x9.Grand.Policies, 2);
  EXPECT_EQ(x9.Grand.CountAll, 0);  // the count of all records is not carried
  // A share sum passes 32 bits in the run; the closing record decides what
  // its field holds.
  x9.Policy.Sum32[0] = 2147483647;
  x9.AddPolicyToGrandTotals();
  EXPECT_EQ(x9.Grand.Sum32[0], int64_t{2147483647} + 200);
  // A count that passes 2^31 - 1, or a sum that passes 64 bits, changes nothing.
  const tX9Totals before = x9.Grand;
  x9.Policy.CountX2 = 2147483647;
  EXPECT_THROW(x9.AddPolicyToGrandTotals(), tTXRangeError);
  EXPECT_EQ(x9.Grand, before);
  x9.Policy.CountX2 = 0;
  x9.Policy.Sum64[2] = std::numeric_limits<int64_t>::max();
  x9.Grand.Sum64[2] = 1;
  const tX9Totals before64 = x9.Grand;
  EXPECT_THROW(x9.AddPolicyToGrandTotals(), tTXRangeError);
  EXPECT_EQ(x9.Grand, before64);
  x9.ClearPolicyTotals();
  EXPECT_EQ(x9.Policy, tX9Totals{});
}

// ---- Key file ----------------------------------------------------------------

tTXKeyValues KeySample(bool old) {
  tTXKeyValues v;
  v.ShareCode = "AB";
  v.TreatyCode = "TREATY AB ";
  v.InsuredRef = {300, 7};
  v.Reason = "NB";
  v.BaseRef = {77, 3};
  v.CoverageByte1 = 4;
  v.CoverageByte2 = 5;
  v.CoverageByte3 = 6;
  v.PolicyKey = old ? "POL0000001" : "POLICY-NUMBER-0000000001";
  v.OldFlag = old ? 1 : 0;
  v.X3Sequence = 255;
  v.FirstX2Record = 70000;
  return v;
}

TEST_F(TXRecords, KeyRecordsOfBothLayouts) {
  for (uint16_t length : {54, 39}) {
    SCOPED_TRACE("length " + std::to_string(length));
    tTXKeyRecord key;
    key.SetLayout(length);
    key.V = KeySample(length == 39);
    key.Pack();
    EXPECT_EQ(key.Raw, Generated("key" + std::to_string(length)));
    tTXKeyRecord back;
    back.SetLayout(length);
    back.Raw = Generated("key" + std::to_string(length));
    back.Unpack(25);
    EXPECT_EQ(back.V, key.V);
  }
  // The old layout cuts the policy key to the extract's key length.
  tTXKeyRecord old;
  old.SetLayout(39);
  old.Raw = Generated("key39");
  old.Unpack(6);
  EXPECT_EQ(old.V.PolicyKey, "POL000");
  tTXKeyRecord big;
  big.SetLayout(54);
  big.V.FirstX2Record = int64_t{1} << 32;
  EXPECT_THROW(big.Pack(), tTXRangeError);
}

TEST_F(TXRecords, DefinitionRecord) {
  tN7TXFileDefClass def;
  def.Make(20150331, 54);
  def.Pack();
  EXPECT_EQ(def.Raw, Generated("def54"));
  tN7TXFileDefClass back;
  back.Raw = Generated("def54");
  back.Unpack();
  EXPECT_EQ(back.V, def.V);
  // A stored key record length of 0 or 32 reads as 39.
  for (char length : {'\0', ' '}) {
    back.Raw[14] = length;
    back.Unpack();
    EXPECT_EQ(back.V.KeyRecordLength, 39);
  }
}

TEST_F(TXRecords, LayoutPositionsBeyond255AreRangeErrors) {
  tTXLayoutCounter c;
  c.Start();
  c.JumpTo(250);
  EXPECT_EQ(c.Next(6), 250);
  EXPECT_THROW(c.Next(1), tTXRangeError);
}

// ---- Small packings ------------------------------------------------------------

TEST(TXPackHelpers, KeySuffixByteAndThreeByteNumbers) {
  EXPECT_EQ(KeySuffixToByte(Suffix(17, 2)), 81);
  EXPECT_EQ(KeySuffixToByte(Suffix(5, 8)), 0);
  tKeySuffix s;
  KeySuffixFromByte(81, s);
  EXPECT_EQ(s.KeyByte12, 17);
  EXPECT_EQ(s.KeyByte13, 2);
  EXPECT_EQ(s.Form2, "17K");
  const unsigned char ff[3] = {0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Get3ByteInteger(ff, true), -1);
  EXPECT_EQ(Get3ByteInteger(ff, false), 16777215);
  unsigned char out[3];
  Put3ByteInteger(out, 0x12345678);
  EXPECT_EQ(out[0], 0x78);
  EXPECT_EQ(out[2], 0x34);
  unsigned char nine[9];
  PackText12("TESTCF", nine);
  EXPECT_EQ(UnpackText12(nine, false), "TESTCF      ");
  nine[7] |= 8;
  EXPECT_EQ(UnpackText12Flagged(nine).substr(0, 6), "TESTCF");
}

}  // namespace

// ---- Options from the configuration record -----------------------------------

// The two options the record texts follow come from the configuration record's
// stored switches: word 79 bit 14 clear asks for clean names, word 800 bit 9
// set for four-way codes as digits.
TEST_F(TXRecords, OptionsComeFromTheConfigurationSwitches) {
  struct Case {
    bool word79Bit14;
    bool word800Bit9;
    bool cleanNames;
    bool codesAsDigits;
  };
  const Case cases[] = {
      {false, false, true, false},
      {true, false, false, false},
      {false, true, true, true},
      {true, true, false, true},
  };
  std::string image;
  ASSERT_TRUE(CF.Encode(image));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.word79Bit14) + std::to_string(c.word800Bit9));
    std::string cfImage = image;
    auto setBit = [&](size_t word, int bit, bool on) {
      const size_t at = word + static_cast<size_t>(bit / 8);
      const auto mask = static_cast<unsigned char>(1u << (bit % 8));
      auto byte = static_cast<unsigned char>(cfImage[at]);
      cfImage[at] = static_cast<char>(on ? byte | mask : byte & ~mask);
    };
    setBit(79, 14, c.word79Bit14);
    setBit(800, 9, c.word800Bit9);
    ASSERT_TRUE(CF.Decode(cfImage));
    TXOptions = tTXOptions{};
    LoadTXOptionsFromCF();
    EXPECT_EQ(TXOptions.CleanNames, c.cleanNames);
    EXPECT_EQ(TXOptions.FourWayCodesAsDigits, c.codesAsDigits);
  }
  CF.Decode(image);
}
