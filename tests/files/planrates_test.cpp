// Plan rates: the rate block, the anniversary rule and the search for the
// rates in force.
#include <gtest/gtest.h>

#include <random>

#include "core/sixbit.h"
#include "files/planrates.h"
#include "ref_test_util.h"
#include "support/test_util.h"

using reftest::Pad;
using reftest::PutI32;
using reftest::PutText;

namespace {

// Builds a zero-filled record and sets just the fields the searches need, so a test can add single
// bytes on top. The rate goes in as a whole number of hundred-thousandths: 123456 is read back as
// 1.23456.
std::string RatesRecord(const std::string& key, int32_t effective, int32_t end, bool anniversary,
                        int32_t rate = 0) {
  std::string r(kPRRecordLength, '\0');
  PutText(r, 0, key, kPRKeyLength);
  PutText(r, 18, "Rates of " + key, 40);
  // The stored flag is inverted: 0 means the plan follows the anniversary, 1 means it does not. A
  // record left all zero would therefore follow it.
  r[58] = anniversary ? 0 : 1;
  PutI32(r, 64, effective);
  PutI32(r, 68, end);
  PutI32(r, 90, rate);
  return r;
}

TEST(PlanRatesRecord, Block) {
  std::string r = RatesRecord("WL100", 20100101, 0, true, 123456);
  r[59] = 0x02;
  // In binary 00111010 the bits 1, 3, 4 and 5 are set. The two-bit field in bits 3-4 comes back as
  // the number 3 at block position 274, the others as single flags.
  r[60] = static_cast<char>(0b00111010);  // bit 0 clear, bit 1, bits 3-4 = 3, bit 5, bit 6 clear
  r[61] = static_cast<char>(0x80);
  r[62] = 0x06;
  r[63] = static_cast<char>(0x80);  // "A"
  // This byte comes back as 127, not 255, at block positions 180 and 295.
  r[72] = static_cast<char>(0xFF);
  r[73] = 9;
  PutI32(r, 74, 250000);
  PutI32(r, 86, -100000);
  r[94] = 4, r[95] = 5, r[96] = 6;
  // One stored number carries two values: the low seven bits give 21 at block position 121, and
  // bit 7 gives the flag 1 at position 122.
  PutI32(r, 98, 0x80 | 21);
  PutI32(r, 110, 5);
  for (int i = 0; i < 5; ++i) PutI32(r, 114 + 4 * i, 1000 + i);
  PutText(r, 134, "GROUP-ONE-1", 11);
  PutText(r, 145, "GROUP-TWO-2", 11);
  PutText(r, 200, "GROUP-LAST1", 11);
  r[244] = 7;
  // Ten characters of six bits need 60 bits, so the packed text fills the 8 bytes 245 to 252 and
  // ends just before byte 253. The nine letters come back padded to ten.
  PackText10("Rate Plan", reinterpret_cast<uint8_t*>(r.data()) + 245);
  r[253] = 8;
  // Running values make a shift by one byte visible. Only the ends are checked: 1 at block
  // position 296 and 130 at 425, the latter also showing that bytes above 127 are not read as
  // negative.
  for (int i = 0; i < 130; ++i) r[254 + i] = static_cast<char>(i + 1);
  // The 27th letter wraps round to "a", so the first and last bytes of the stamp, block positions
  // 426 and 452, are both expected to be "a".
  for (int i = 0; i < 27; ++i) r[473 + i] = static_cast<char>('a' + i % 26);

  tPRBlock b;
  DecodePlanRatesRecord(r, b);
  EXPECT_EQ(PRBlockKey(b), Pad("WL100", 18));
  EXPECT_EQ(PRBlockDescription(b), Pad("Rates of WL100", 40));
  EXPECT_EQ(PRBlockEffectiveDate(b), 20100101);
  EXPECT_EQ(PRBlockEndDate(b), 0);
  EXPECT_TRUE(PRBlockFollowsAnniversary(b));
  // Pairs of block position and expected value. The block does not keep the record's order, and
  // some record bytes appear twice, such as byte 94 at positions 222 and 294.
  const std::pair<size_t, int> bytes[] = {{67, 1},   {276, 1}, {277, 1}, {274, 3}, {280, 1}, {281, 1},
                                          {273, 1},  {278, 1}, {279, 1}, {275, 'A'}, {180, 127}, {295, 127},
                                          {181, 9},  {222, 4}, {294, 4}, {120, 5}, {134, 6}, {121, 21},
                                          {122, 1},  {163, 5}, {164, 0}, {98, 7},  {282, 8}, {296, 1},
                                          {425, 130}, {426, 'a'}, {452, 'a'}};
  for (const auto& [pos, v] : bytes) EXPECT_EQ(b[pos], v) << pos;
  EXPECT_DOUBLE_EQ(PRBlockDouble(b, 182), 2.5);
  EXPECT_DOUBLE_EQ(PRBlockDouble(b, 206), -1);
  EXPECT_DOUBLE_EQ(PRBlockDouble(b, 214), 1.23456);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(PRBlockInt32(b, 241 + 4 * i), 1000 + i);
  auto text = [&](size_t at, size_t n) { return std::string(reinterpret_cast<const char*>(&b[at]), n); };
  EXPECT_EQ(text(76, 11), "GROUP-ONE-1");
  EXPECT_EQ(text(87, 11), "GROUP-TWO-2");
  EXPECT_EQ(text(283, 11), "GROUP-TWO-2");
  EXPECT_EQ(text(165, 11), "GROUP-LAST1");
  EXPECT_EQ(text(99, 10), "Rate Plan ");
  // Letters of byte 63.
  for (auto [bits, letter] : {std::pair{0x00, 'P'}, {0x40, 'F'}, {0xC0, '?'}}) {
    // The top two bits of the byte choose the letter. Together with the 0x80 decoded above as "A",
    // the loop covers all four combinations.
    r[63] = static_cast<char>(bits);
    DecodePlanRatesRecord(r, b);
    EXPECT_EQ(b[275], letter);
  }
  // The encode writes back the key and the change stamp only.
  b[kPRBlockKey] = 'X';
  b[kPRBlockStamp] = 'Z';
  // The description is changed in the block as well, to show that it does not reach the record:
  // back starts as a copy of r and must still hold r's byte 18.
  b[kPRBlockDescription] = 'Q';
  std::string back = r;
  EncodePlanRatesRecord(b, back);
  EXPECT_EQ(back[0], 'X');
  EXPECT_EQ(back[473], 'Z');
  EXPECT_EQ(back[18], r[18]);
}

TEST(PlanRatesRecord, AnniversaryAndDates) {
  // The rates start on the first anniversary day on or after the effective date. From 1 March
  // 2012, 15 June is still ahead in 2012, 15 January has passed and moves to 2013, and 1 March
  // itself stays.
  EXPECT_EQ(AnniversaryEffectiveDate(20120301, 19900615), 20120615);
  EXPECT_EQ(AnniversaryEffectiveDate(20120301, 19900115), 20130115);
  EXPECT_EQ(AnniversaryEffectiveDate(20120301, 19900301), 20120301);
  tPRBlock b;
  DecodePlanRatesRecord(RatesRecord("P", 20120301, 0, true), b);
  EXPECT_FALSE(PlanRatesDateMatches(b, 20120401, 19900615));
  EXPECT_TRUE(PlanRatesDateMatches(b, 20120615, 19900615));
  EXPECT_FALSE(PlanRatesDateMatches(b, 20121231, 19900115));
  EXPECT_TRUE(PlanRatesDateMatches(b, 20130115, 19900115));
  // Without the anniversary flag the effective date stays.
  DecodePlanRatesRecord(RatesRecord("P", 20120301, 0, false), b);
  EXPECT_TRUE(PlanRatesDateMatches(b, 20120401, 19900615));
  // An end date of 0 or below never limits; a positive one does.
  for (int32_t end : {0, -1}) {
    DecodePlanRatesRecord(RatesRecord("P", 20100101, end, false), b);
    EXPECT_TRUE(PlanRatesDateMatches(b, 29991231, 0));
  }
  DecodePlanRatesRecord(RatesRecord("P", 20100101, 20111231, false), b);
  // The end date is inclusive: the last day still matches and the day after does not.
  EXPECT_TRUE(PlanRatesDateMatches(b, 20111231, 0));
  EXPECT_FALSE(PlanRatesDateMatches(b, 20120101, 0));
  // Keys: the first 10 characters, "?" in the stored key.
  EXPECT_TRUE(PlanRatesKeyMatches("WL100     RATES", "WL100"));
  // Ten question marks also cover the blanks that pad "ANYPLAN" to ten characters. In the next two
  // checks a blank in the stored key matches only a blank, so "WL1234" fails on its sixth
  // character.
  EXPECT_TRUE(PlanRatesKeyMatches("??????????", "ANYPLAN"));
  EXPECT_TRUE(PlanRatesKeyMatches("WL1??     ", "WL123"));
  EXPECT_FALSE(PlanRatesKeyMatches("WL1??     ", "WL1234"));
  EXPECT_FALSE(PlanRatesKeyMatches("WL100", "wl100"));
  EXPECT_TRUE(PlanRatesKeyMatches("WL100     A", "WL100     B"));  // characters 11-18 do not count
}

// The parameter sets UseMemoryCopy, so each test of this suite runs once as the literal scan and
// once on the memory copy, with the same expectations for both.
class PlanRatesFileTest : public ::testing::TestWithParam<bool> {
 protected:
  vttest::TempDir dir;
  tPRClass pr;

  void Make(const reftest::tRecords& records) {
    reftest::FixClock();
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "PR", kPRKeyLength, kPRRecordLength, "000a", records));
    ASSERT_TRUE(pr.OpenFile("PR", dir.path() + "/", "Plan Rates", "000a", kPRRecordLength, false, true));
    pr.UseMemoryCopy = GetParam();
  }
  // Turns the decoded rate back into the whole number given to RatesRecord, which the tests use to
  // tell records apart. Rounding is needed because a value such as 0.02012 has no exact binary
  // form and truncation could lose one.
  int32_t RateOf() const { return static_cast<int32_t>(std::lround(PRBlockDouble(pr.RateBlock, 214) * 100000)); }
};

TEST_P(PlanRatesFileTest, LastApplyingRecordInFileOrderWins) {
  // Keys sorted after, before and between the plan's: every record of the plan is seen.
  Make({{Pad("WL100     2012", 18), RatesRecord("WL100     2012", 20120101, 0, false, 2012)},
        {Pad("AAA", 18), RatesRecord("AAA", 20000101, 0, false, 1)},
        {Pad("WL100     2010", 18), RatesRecord("WL100     2010", 20100101, 0, false, 2010)},
        {Pad("ZZZ", 18), RatesRecord("ZZZ", 20000101, 0, false, 2)}});
  // Both WL100 records apply in 2013. In key order the 2012 record would come last and win; 2010
  // is expected because the scan follows the order in which the records were written.
  ASSERT_TRUE(pr.FindCurrentRates("WL100", 20130601, 19900101));
  EXPECT_EQ(RateOf(), 2010);  // met later in the scan
  ASSERT_TRUE(pr.FindCurrentRates("WL100", 20110601, 19900101));
  EXPECT_EQ(RateOf(), 2010);
  // This search comes straight after a successful one, so the zero check that follows proves that
  // a failed search clears the earlier rates and does not leave them in the block.
  EXPECT_FALSE(pr.FindCurrentRates("WL100", 20090601, 19900101));
  for (uint8_t byte : pr.RateBlock) ASSERT_EQ(byte, 0);  // cleared
  ASSERT_TRUE(pr.FindCurrentRates("ZZZ", 20090601, 19900101));
  EXPECT_EQ(RateOf(), 2);
  EXPECT_FALSE(pr.FindCurrentRates("MMM", 20090601, 19900101));
}

// The same two WL100 records written the other way round. Now 2012 wins, so position in the file
// decides, not the later effective date.
TEST_P(PlanRatesFileTest, OtherOrder) {
  Make({{Pad("WL100     2010", 18), RatesRecord("WL100     2010", 20100101, 0, false, 2010)},
        {Pad("WL100     2012", 18), RatesRecord("WL100     2012", 20120101, 0, false, 2012)}});
  ASSERT_TRUE(pr.FindCurrentRates("WL100", 20130601, 19900101));
  EXPECT_EQ(RateOf(), 2012);
}

TEST_P(PlanRatesFileTest, WildcardAndAnniversary) {
  Make({{Pad("??????????", 18), RatesRecord("??????????", 20000101, 0, false, 7)},
        {Pad("UL200     A", 18), RatesRecord("UL200     A", 20120301, 0, true, 8)}});
  ASSERT_TRUE(pr.FindCurrentRates("ANYTHING", 20050101, 0));
  EXPECT_EQ(RateOf(), 7);
  // Anniversary 15 June: the UL200 record starts 15 June 2012.
  ASSERT_TRUE(pr.FindCurrentRates("UL200", 20120401, 19900615));
  EXPECT_EQ(RateOf(), 7);
  ASSERT_TRUE(pr.FindCurrentRates("UL200", 20120615, 19900615));
  EXPECT_EQ(RateOf(), 8);
}

TEST_P(PlanRatesFileTest, ClosedFileAndNotFoundFlag) {
  Make({{Pad("WL100", 18), RatesRecord("WL100", 20000101, 0, false, 1)}});
  // A NotFound flag already set when the search is called makes it fail even though a record
  // applies, so a caller must clear the flag first.
  pr.NotFound = true;
  EXPECT_FALSE(pr.FindCurrentRates("WL100", 20050101, 0));
  pr.NotFound = false;
  EXPECT_TRUE(pr.FindCurrentRates("WL100", 20050101, 0));
  pr.CloseFile();
  // Closing the file ends the searches in the memory copy run too, although the same search has
  // just succeeded.
  EXPECT_FALSE(pr.FindCurrentRates("WL100", 20050101, 0));
}

INSTANTIATE_TEST_SUITE_P(LiteralAndCopy, PlanRatesFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MemoryCopy" : "Literal"; });

TEST(PlanRatesCopy, SameLastMatchAsTheLiteralScanAndFollowsWrites) {
  vttest::TempDir dir;
  reftest::FixClock();
  // The fixed seed gives the same sequence of random numbers on each run, so a difference found
  // here can be repeated.
  std::mt19937 rng(11);
  reftest::tRecords records;
  for (int i = 0; i < 200; ++i) {
    const std::string plan = std::string("PLAN") + static_cast<char>('A' + rng() % 8);
    // The plan fills the ten characters that are compared and the running number follows them.
    // Keys stay unique while about 25 records share each of the eight plans, which gives the
    // last-match rule real work.
    const std::string key = Pad(plan, 10) + std::to_string(1000 + i);
    const int32_t eff = 20000101 + static_cast<int32_t>(rng() % 20) * 10000 + static_cast<int32_t>(rng() % 12) * 100;
    // About a third of the records end five years after their start (eff + 50000) and the rest
    // have no end. The rate i identifies the record that was found.
    records.push_back({Pad(key, 18), RatesRecord(key, eff, rng() % 3 ? 0 : eff + 50000, rng() % 2, i)});
  }
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "PR", kPRKeyLength, kPRRecordLength, "000a", records));
  tPRClass literal, copy;
  ASSERT_TRUE(literal.OpenFile("PR", dir.path() + "/", "Plan Rates", "000a", kPRRecordLength, false, true));
  ASSERT_TRUE(copy.OpenFile("PR", dir.path() + "/", "Plan Rates", "000a", kPRRecordLength, true, true));
  literal.UseMemoryCopy = false;
  // The compare lambda captures this pointer by reference, so pointing it at another object later
  // redirects the comparison without a second lambda.
  tPRClass* scan = &literal;
  auto compare = [&](int rounds) {
    for (int i = 0; i < rounds; ++i) {
      // Nine letters are drawn but only eight plans have records, so PLANI makes both searches
      // fail, and their cleared blocks are compared as well.
      const std::string plan = std::string("PLAN") + static_cast<char>('A' + rng() % 9);
      const int32_t date = 20000101 + static_cast<int32_t>(rng() % 30) * 10000;
      const int32_t anniversary = 19700101 + static_cast<int32_t>(rng() % 12) * 100 + static_cast<int32_t>(rng() % 28);
      ASSERT_EQ(scan->FindCurrentRates(plan, date, anniversary), copy.FindCurrentRates(plan, date, anniversary));
      ASSERT_EQ(scan->RateBlock, copy.RateBlock);
    }
  };
  compare(1000);
  // A record written through the object: the copy is taken again.
  std::string r = RatesRecord("PLANA     NEW", 20000101, 0, false, 999);
  ASSERT_TRUE(copy.WriteRecord(Pad("PLANA     NEW", 18), r, false));
  // At this date only records without an end still apply. The new record was written last, so it
  // must win over any older PLANA record; a stale copy would return one of those or nothing.
  ASSERT_TRUE(copy.FindCurrentRates("PLANA", 29990101, 0));
  EXPECT_EQ(PRBlockKey(copy.RateBlock), Pad("PLANA     NEW", 18));
  tPRClass again;
  // Opened after the write, so this literal scan starts on a file that already holds the new
  // record.
  ASSERT_TRUE(again.OpenFile("PR", dir.path() + "/", "Plan Rates", "000a", kPRRecordLength, false, true));
  again.UseMemoryCopy = false;
  scan = &again;
  compare(200);
}

}  // namespace
