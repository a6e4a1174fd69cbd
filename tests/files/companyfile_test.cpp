// The company file: company names by code, the record of a missing code,
// records longer than a company record, and the premium expression file's
// key check.
#include <gtest/gtest.h>

#include <filesystem>

#include "basefile_fixture.h"
#include "files/companyfile.h"
#include "files/companysetup.h"
#include "platform/halt.h"

namespace {

using basefile::BaseFileTest;

// Tests that need the company file call MakeCompanyFile themselves, so others can run with no file
// on disk.
class CompanyFileTest : public BaseFileTest {
 protected:
  // The company file CurrDir + "XXCO" with records of `recordLength` bytes.
  void MakeCompanyFile(uint16_t recordLength = kCORecordLength) {
    // The file has to exist before the writer opens it, with the same record length and "0010" in
    // both calls.
    MakeFile("XX", "CO", 2, recordLength, "0010");
    tIndexFilesClass writer;
    // A failed ASSERT leaves this helper but not the calling test, which then goes on with an
    // incomplete file.
    ASSERT_TRUE(writer.OpenFile("CO", "XX", "Company", "0010", recordLength, true, true));
    for (const auto& [code, name] : {std::pair<std::string, std::string>{"AB", "Alpha Life Insurance Company"},
                                     {"CD", "Charlie Re"}}) {
      std::string record = MakeCompanyRecord(code, name, "FRENCH", {"1 Main Street", "", "Springfield"});
      // With 2000-byte records the tail becomes '#', which would show up in a reader that took in
      // more than a company record.
      record.resize(recordLength, '#');
      ASSERT_TRUE(writer.WriteRecord(code, record));
    }
  }
};

TEST_F(CompanyFileTest, NamesByCode) {
  MakeCompanyFile();
  struct Case {
    const char* code;
    std::string name;
    bool found;
  };
  // The answer is cut to 50 characters. "ZZ Not in Company File " takes 23 of them, so at most 27
  // characters of the path remain.
  const std::string missing = "ZZ Not in Company File " + root + "XXCO";
  for (const Case& c : std::initializer_list<Case>{
           {"AB", "Alpha Life Insurance Company", true},
           {"ab", "Alpha Life Insurance Company", true},
           {"CD", "Charlie Re", true},
           {"ZZ", missing.substr(0, 50), false},
           {".", "*", true},
           {"..", "*", true},
       }) {
    // A new object for every row keeps LastFound and Values from carrying over.
    tCOClass co;
    EXPECT_EQ(co.GetCompanyName(c.code), c.name) << c.code;
    // Codes that start with a dot get "*"; LastFound and Language are not compared for them.
    if (std::string(c.code).front() == '.') continue;
    EXPECT_EQ(co.LastFound(), c.found) << c.code;
    EXPECT_EQ(co.Values.Language, c.found ? "FRENCH  " : "ENGLISH ") << c.code;
  }
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(CompanyFileTest, RecordOfAMissingCode) {
  MakeCompanyFile();
  tCOClass co;
  co.GetCompanyName("zz");
  EXPECT_EQ(co.Record.size(), kCORecordLength);
  EXPECT_EQ(co.Record.substr(0, 2), "ZZ");
  EXPECT_EQ(co.Record.substr(2, 12), std::string(12, '?'));
  EXPECT_EQ(co.Values.CodeText(), "ZZ");
  // The flag byte is zero, unlike the '?' filler around it, and the four flags decode as false.
  EXPECT_EQ(co.Record[kCOFlagOffset], '\0');
  EXPECT_FALSE(co.Values.Flag0 || co.Values.Flag1 || co.Values.Flag2 || co.Values.Flag3);
  EXPECT_EQ(co.Values.Lines[0], std::string(40, '?'));
  EXPECT_TRUE(co.DataFile().IsOpen()) << "the file stays open";
}

TEST_F(CompanyFileTest, DecodesTheFoundRecord) {
  MakeCompanyFile();
  tCOClass co;
  ASSERT_EQ(co.GetCompanyName("CD"), "Charlie Re");
  EXPECT_EQ(co.Values.CodeText(), "CD");
  // The first letter is the low byte: 'C' is 0x43 and 'D' is 0x44, which gives 0x4443.
  EXPECT_EQ(co.Values.Code, 'C' | ('D' << 8));
  EXPECT_EQ(co.Values.Name.size(), 50u);
  EXPECT_EQ(co.Values.Lines[0], "1 Main Street" + std::string(27, ' '));
  EXPECT_EQ(co.Values.Lines[2].substr(0, 11), "Springfield");
  EXPECT_EQ(co.Values.Block868, std::string(340, '\0'));
  EXPECT_EQ(co.Values.ChangeStamp.substr(0, 3), "abc");
  EXPECT_EQ(co.UpdateCounter(), 0);
}

TEST_F(CompanyFileTest, LongerRecordsAreReadAsCompanyRecords) {
  MakeCompanyFile(2000);
  tCOClass co;
  EXPECT_EQ(co.GetCompanyName("AB"), "Alpha Life Insurance Company");
  EXPECT_EQ(co.RecordLength(), kCORecordLength);
  EXPECT_EQ(co.Record.size(), kCORecordLength);
  // CD was written after AB, so this lookup also shows that the shortened record length does not
  // disturb finding later records.
  EXPECT_EQ(co.GetCompanyName("CD"), "Charlie Re");
}

TEST_F(CompanyFileTest, MissingFileForAnotherCompanyIsNotReported) {
  tCOClass co;
  CompanyCode = "AB";
  // With no file to open, the text is expected whole, not cut to 50 characters as for a code
  // missing from an open file.
  EXPECT_EQ(co.GetCompanyName("CD"), "CD Not in Company File " + root + "XXCO");
  EXPECT_EQ(co.GetCompanyName("."), "*");
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(co.Opened);
}

using CompanyFileDeathTest = CompanyFileTest;

// The code asked for, "ab", equals CompanyCode "AB" apart from case, and that turns the missing
// file into a halt.
TEST_F(CompanyFileDeathTest, MissingFileForTheCurrentCompanyIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  CompanyCode = "AB";
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        tCOClass co;
        co.GetCompanyName("ab");
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "Company");
}

// The premium expression file with a decode that takes the working record
// from the stored one.
void DecodeEPForTest(tIndexFilesClass& file) {
  // The cast holds only while this callback is set on a tEPClass, as the test below does.
  auto& ep = static_cast<tEPClass&>(file);
  // Sizing the working record first keeps it at kEPWorkingLength even when the stored record is
  // shorter than 40 bytes.
  ep.Working.assign(kEPWorkingLength, '\0');
  ep.Working.replace(0, std::min<size_t>(ep.Record.size(), 40), ep.Record.substr(0, 40));
}

TEST_F(CompanyFileDeathTest, PremiumExpressionKeyMustMatch) {
  GTEST_FLAG_SET(death_test_style, "fast");
  std::filesystem::create_directories(dir / "AB");
  MakeFile("AB/", "EP", 10, 100, "000a");
  {
    tIndexFilesClass writer;
    ASSERT_TRUE(writer.OpenFile("EP", "", "EP", "000a", 100, true, true));
    std::string record(100, ' ');
    record.replace(3, 10, "EXPR000001");
    ASSERT_TRUE(writer.WriteRecord("EXPR000001", record));
    // This record is filed under EXPR000002 but carries another key at offset 3, the mismatch that
    // must halt the program.
    record.replace(3, 10, "SOMETHING ");
    ASSERT_TRUE(writer.WriteRecord("EXPR000002", record));
  }
  tEPClass ep;
  ASSERT_TRUE(ep.OpenFile("EP", "", "EP", "000a", 100, false, true));
  // The callback has to be in place before the first read, since the key is checked on the decoded
  // record.
  ep.SetDecodeCallback(DecodeEPForTest);
  std::string out;
  ASSERT_TRUE(ep.FindAndReadRecordInto("EXPR000001", out));
  // The caller receives the decoded working record, not the 100 stored bytes.
  EXPECT_EQ(out.size(), kEPWorkingLength);
  EXPECT_EQ(out.substr(3, 10), "EXPR000001");
  // A key that is not in the file is an ordinary false, not a halt.
  EXPECT_FALSE(ep.FindAndReadRecord("EXPR000009"));
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        ep.FindAndReadRecord("EXPR000002");
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "EP");
}

}  // namespace
