// The configuration file: opening it, finding and walking its records, and
// the switches of the record chosen.
#include <gtest/gtest.h>

#include "basefile_fixture.h"
#include "core/errorobject.h"
#include "files/cfrecord.h"
#include "platform/halt.h"

namespace {

using basefile::BaseFileTest;

// A configuration record: key, description, the word at 825 and the
// suppressed message list.
std::string CFImage(const std::string& key, const std::string& description, uint16_t word825) {
  std::string r(kCFRecordLength, '\0');
  PackCFText(key, &r[0], 12);
  PackCFText(description, &r[12], 40);
  // Blanks go in first because the string starts as NUL bytes. The 40 written at 167 cover half of
  // that field; the message list packed next fills its whole 80.
  for (size_t offset : {87u, 127u, 167u, 247u, 287u, 327u, 367u, 407u, 447u, 487u, 527u, 600u, 640u, 680u, 720u, 760u})
    PackCFText("", &r[offset], 40);
  PackCFText("122;", &r[167], 80);
  // Low byte first: 0x0002 puts 2 at 825 and 0 at 826.
  r[825] = static_cast<char>(word825 & 0xFF);
  r[826] = static_cast<char>(word825 >> 8);
  return r;
}

// Each test starts from a new file holding PROD and TEST. CF and the options it hands on are
// globals, so they are saved before and put back after; otherwise the switches of one test would
// reach the next.
class CFFileTest : public BaseFileTest {
 protected:
  void SetUp() override {
    // This must come first: it sets the root that MakeFile and Folder build their paths from.
    BaseFileTest::SetUp();
    saved_ = CF;
    savedRate_ = CFRateOptions;
    savedMessages_ = MessageOptions;
    CF = tCFClass();
    MakeFile("", "CF", 12, kCFRecordLength, "000a");
    tIndexFilesClass writer;
    ASSERT_TRUE(writer.OpenFile("CF", Folder(), "Configuration File", "000a", kCFRecordLength, true, true));
    // PROD keeps the rate decimals (825.1 set); TEST clears them.
    for (const auto& [key, word] : {std::pair<std::string, uint16_t>{"PROD", 0x0002}, {"TEST", 0x0000}}) {
      std::string image = CFImage(key, key + " configuration", word);
      // The key is cut from the image, so it is stored padded with blanks to 12 characters, the
      // form the tests expect back.
      ASSERT_TRUE(writer.WriteRecord(image.substr(0, 12), image));
    }
  }
  void TearDown() override {
    CF = saved_;
    CFRateOptions = savedRate_;
    MessageOptions = savedMessages_;
    BaseFileTest::TearDown();
  }
  tCFClass saved_;
  tCFRateOptions savedRate_;
  tMessageOptions savedMessages_;
};

TEST_F(CFFileTest, FindsTheChosenRecordAndAppliesItsSwitches) {
  ASSERT_TRUE(CF.OpenFile(Folder()));
  EXPECT_FALSE(CF.IsOpenForWriting());
  // Neither record gives 7, so the 0 expected below can only come from applying TEST.
  CFRateOptions.MinimumDecimals = 7;
  tCFCalculatedType copy;
  ASSERT_TRUE(CF.FindAndReadRecord("TEST", &copy));
  EXPECT_FALSE(CF.NotFound);
  EXPECT_EQ(CF.Calc.Key, "TEST        ");
  EXPECT_EQ(copy, CF.Calc);
  EXPECT_EQ(CF.Calc.Description.substr(0, 18), "TEST configuration");
  EXPECT_EQ(CFKey, "TEST        ");
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 0) << "825.1 clear in the record chosen";
  EXPECT_EQ(MessageOptions.SuppressedMessages, "122;");
  // CFImage writes nothing behind byte 826, so the user comes from the writing of the record: the
  // fixture's UserCode ABC, expected here in lower case.
  EXPECT_EQ(CF.CreatedByUser(), "abc") << "the change stamp of the record read";

  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2);
  CF.CloseFile();
}

TEST_F(CFFileTest, WalkingTheRecordsAppliesNothing) {
  ASSERT_TRUE(CF.OpenFile(Folder()));
  ASSERT_TRUE(CF.FindAndReadRecord("PROD"));
  ASSERT_EQ(CFRateOptions.MinimumDecimals, 2);
  // The records in key-node order, as the configuration box lists them.
  std::vector<std::string> keys;
  for (int32_t i = 0; i < CF.Header.NumberOfKeys; ++i) {
    // Node i starts at HeaderLength + i * NodeSize. The position is set anew on each pass because
    // the seek to the record has moved it away.
    CF.SeekPosition(CF.Header.HeaderLength + static_cast<int64_t>(i) * CF.NodeSize);
    std::string node;
    ASSERT_TRUE(CF.ReadNextKey(node));
    // Behind the 12 key characters the node holds the file position of its record, a 32-bit number
    // with the low byte first.
    CF.SeekPosition(GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + 12));
    ASSERT_TRUE(CF.ReadRecord());
    keys.push_back(CF.Calc.Key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"PROD        ", "TEST        "}));
  EXPECT_EQ(CF.Calc.Key, "TEST        ") << "the working values hold the last record read";
  EXPECT_EQ(CFRateOptions.MinimumDecimals, 2) << "the decimals still follow the record chosen";
  EXPECT_EQ(CFKey, "PROD        ");
}

TEST_F(CFFileTest, KeyNotInTheFileIsNotFoundWithoutAMessage) {
  ASSERT_TRUE(CF.OpenFile(Folder()));
  EXPECT_FALSE(CF.FindAndReadRecord("NOSUCHKEY"));
  EXPECT_TRUE(CF.NotFound);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(CFFileTest, OpensInTheCurrentDirectory) {
  vttest::WorkIn here(dir.path());
  ASSERT_TRUE(CF.OpenFile(".\\"));
  EXPECT_TRUE(CF.FindAndReadRecord("PROD"));
}

using CFFileDeathTest = CFFileTest;

TEST_F(CFFileDeathTest, FoundKeyThatDiffersFromTheOneAskedForIsFatal) {
  // In the fast style the child is forked and runs the statement at once, so it finds the file and
  // globals SetUp prepared.
  GTEST_FLAG_SET(death_test_style, "fast");
  // A key longer than the stored 12 characters finds "PROD" by its first 12.
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        CF.OpenFile(Folder());
        CF.FindAndReadRecord("PROD        X");
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "PROD        X");
}

TEST_F(CFFileDeathTest, MissingFileIsFatal) {
  GTEST_FLAG_SET(death_test_style, "fast");
  EXPECT_EXIT(
      {
        platform::SetUi(platform::MakeUnattendedUi());
        CF.OpenFile(Folder("nowhere/"));
      },
      ::testing::ExitedWithCode(platform::kExitFatal), "Configuration File");
}

}  // namespace
