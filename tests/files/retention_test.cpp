// Retention schedule: the record, the conditions of a match, the order of
// the scan and the second scan with a blank pattern.
#include <gtest/gtest.h>

#include <random>

#include "files/retention.h"
#include "idx_test_util.h"
#include "ref_test_util.h"
#include "support/test_util.h"

using reftest::PutI32;
using reftest::PutText;
using reftest::PutU16;

namespace {

// A retention record (150 bytes) from its fields.
struct Rule {
  // The first three characters are what the searches below compare with the schedule; the rest, as
  // in "AB0A" and "AB0B", tells records of one schedule apart. A '?' in those three stands for any
  // character.
  std::string key = "AB0";
  int32_t amount = 0;
  // The defaults are wide (dates, ages, classes, blank benefit code, pattern and plan), so a test
  // narrows just the fields it is about.
  int32_t first = 19000101, last = 29991231;
  // A highest age of 99 means no upper limit, which is why tests of an upper limit set 98 or less.
  uint8_t lowAge = 0, highAge = 99;
  char lowClass = ' ', highClass = 'Z';
  std::string benefit = "  ";
  // The lowest kind sits in the low bits and the highest from bit 4 up, with bit 7 set as well.
  // DecodeAndEncode stores 4 and 1 there and reads back 'M' and 'A'.
  uint8_t kinds = 0x80 | (2 << 4) | 2;
  uint8_t lowPeriod = 0, highPeriod = 255;
  uint16_t lowAmount = 0, highAmount = 65535;
  std::string pattern = "";
  std::string plan = "";
  std::string code = "XY";

  // Lays the fields out at their fixed byte positions over a NUL-filled record, so bytes not
  // written here stay NUL. The offsets must agree with DecodeRetentionRecord; tests also patch or
  // cut the result by position.
  std::string Record() const {
    std::string r(kRSRecordLength, '\0');
    PutText(r, 0, key, 10);
    PutText(r, 10, "Retention " + key, 30);
    r[40] = 1;
    PutI32(r, 41, amount);
    PutI32(r, 45, -7);
    PutI32(r, 49, first);
    PutI32(r, 53, last);
    r[57] = static_cast<char>(lowAge);
    r[58] = static_cast<char>(highAge);
    r[59] = lowClass;
    r[60] = highClass;
    PutText(r, 61, benefit, 2);
    r[63] = static_cast<char>(kinds);
    r[64] = static_cast<char>(lowPeriod);
    r[65] = static_cast<char>(highPeriod);
    PutU16(r, 66, lowAmount);
    PutU16(r, 68, highAmount);
    PutText(r, 70, pattern, 10);
    PutText(r, 80, plan, 4);
    r[84] = 3;
    // Five hundredths values of two bytes each: 25, 1025, 2025, 3025 and 4025, which decode as
    // 0.25 up to 40.25.
    for (int i = 0; i < 5; ++i) PutU16(r, 85 + 2 * i, static_cast<uint16_t>(1000 * i + 25));
    PutText(r, 95, code, 2);
    return r;
  }
};

tDisabilityBytes NoDisability() { return tDisabilityBytes{}; }

// Builds the bytes of a query that has disability terms: byte 0 switches them on, and `which`
// picks the period compared with the record's limits, 1 for elimination and 2 for benefit.
tDisabilityBytes Disabled(const std::string& code, uint8_t which, uint8_t elimination, uint8_t benefit,
                          uint16_t amount) {
  tDisabilityBytes d{};
  d[0] = 1;
  d[1] = which;
  d[2] = static_cast<uint8_t>(code.size());
  // At most two characters are stored, while byte 2 takes the full length, so codes should be
  // passed with two characters.
  for (size_t i = 0; i < code.size() && i < 2; ++i) d[3 + i] = static_cast<uint8_t>(code[i]);
  d[7] = elimination;
  d[8] = benefit;
  // The amount is stored low byte first: 2000 is 0x07D0, giving 0xD0 here and 0x07 in the next
  // byte.
  d[9] = static_cast<uint8_t>(amount & 0xFF);
  d[10] = static_cast<uint8_t>(amount >> 8);
  return d;
}

TEST(RetentionRecord, DecodeAndEncode) {
  Rule rule;
  rule.key = "AB0PLAN";
  rule.amount = 250000;
  rule.lowAge = 18, rule.highAge = 65;
  rule.lowClass = 'A', rule.highClass = 'F';
  rule.benefit = "DI";
  rule.kinds = 0x80 | (4 << 4) | 1;  // lowest "A", highest "M"
  rule.lowPeriod = 30, rule.highPeriod = 90;
  rule.pattern = "Y N\x01\xF0";
  rule.plan = "WL1 ";
  std::string r = rule.Record();
  r[20] = '\0';  // a NUL in the description reads as a blank
  tRSValues v;
  DecodeRetentionRecord(r, "000r", v);
  EXPECT_EQ(v.Key, "AB0PLAN   ");
  EXPECT_EQ(v.Amount, 250000);
  EXPECT_EQ(v.FirstDate, 19000101);
  EXPECT_EQ(v.LowAge, 18);
  EXPECT_EQ(v.HighAge, 65);
  EXPECT_EQ(v.LowClass(), 'A');
  EXPECT_EQ(v.HighClass(), 'F');
  EXPECT_EQ(v.BenefitCodeText(), "DI");
  EXPECT_EQ(v.LowKind, 'A');
  EXPECT_EQ(v.HighKind, 'M');
  EXPECT_EQ(v.LowPeriod, 30);
  EXPECT_EQ(v.HighPeriod, 90);
  EXPECT_EQ(v.Pattern, "Y N       ");  // control and high bytes read as blanks
  // Byte 20 is character 10 of the description, the 'A' of "AB0PLAN", so two blanks follow
  // "Retention".
  EXPECT_EQ(v.Description, "Retention  B0PLAN             ");
  EXPECT_EQ(v.Value45, -7);
  EXPECT_TRUE(v.Flag);
  EXPECT_EQ(v.PlanFilter, "WL1");
  EXPECT_EQ(v.Code, "XY");
  EXPECT_EQ(v.Byte84, 3);
  EXPECT_DOUBLE_EQ(v.Values[0], 0.25);
  EXPECT_DOUBLE_EQ(v.Values[4], 40.25);
  // Before version "000r" the code reads as blanks.
  DecodeRetentionRecord(r, "000q", v);
  EXPECT_EQ(v.Code, "  ");
  // The encode gives back the record (its decoded bytes).
  DecodeRetentionRecord(r, "000r", v);
  // The encode writes over a record that is already there, so it starts from a copy of the one
  // decoded.
  std::string back = r;
  EXPECT_TRUE(EncodeRetentionRecord(v, "000r", back));
  // The decode turned the pattern's control and high bytes and the description's NUL into blanks,
  // so these two places are where the written record differs from the source.
  std::string want = r;
  PutText(want, 70, "Y N", 10);
  want[20] = ' ';
  EXPECT_EQ(back, want);
  // A hundredths value that does not fit is not written.
  v.Values[2] = 700;
  std::vector<std::string> problems;
  EXPECT_FALSE(EncodeRetentionRecord(v, "000r", back, &problems));
  EXPECT_EQ(problems.size(), 1u);
  EXPECT_EQ(back.substr(89, 2), want.substr(89, 2));
}

TEST(RetentionRecord, MatchConditions) {
  Rule base;
  // With 99 here the upper limit would be lifted and the age 99 case below could not fail.
  base.highAge = 98;
  base.first = 20100101, base.last = 20201231;
  base.lowAge = 20;
  base.lowClass = 'B', base.highClass = 'D';
  tRSValues rec;
  // Refills the shared `rec` and returns the raw plan bytes 80-83 of the same rule. The matcher
  // takes both, so `plan` has to be assigned again whenever another rule is decoded.
  auto decode = [&](const Rule& r) {
    DecodeRetentionRecord(r.Record(), "000r", rec);
    return r.Record().substr(80, 4);
  };
  std::string plan = decode(base);
  auto q = [](int32_t date, uint8_t age, char cls) {
    tRetentionQuery x;
    x.Date = date;
    x.Age = age;
    x.RatingClass = cls;
    // Ten blanks equal the base rule's decoded pattern, so the pattern does not decide the date,
    // age and class cases.
    x.Pattern = std::string(10, ' ');
    return x;
  };
  struct Case {
    const char* what;
    tRetentionQuery query;
    bool match;
  } cases[] = {
      {"inside", q(20150601, 40, 'C'), true},
      {"first date", q(20100101, 40, 'C'), true},
      {"last date", q(20201231, 40, 'C'), true},
      {"before", q(20091231, 40, 'C'), false},
      {"after", q(20210101, 40, 'C'), false},
      {"lowest age", q(20150601, 20, 'C'), true},
      {"too young", q(20150601, 19, 'C'), false},
      {"highest age 98", q(20150601, 98, 'C'), true},
      {"highest age 98, age 99", q(20150601, 99, 'C'), false},
      {"lowest class", q(20150601, 40, 'B'), true},
      {"highest class", q(20150601, 40, 'D'), true},
      {"class below", q(20150601, 40, 'A'), false},
      {"class above", q(20150601, 40, 'E'), false},
  };
  for (const auto& c : cases) EXPECT_EQ(RetentionRecordMatches(rec, plan, c.query), c.match) << c.what;

  // Highest age 99 and more: no upper limit.
  for (uint8_t high : {99, 150}) {
    Rule r = base;
    r.highAge = high;
    plan = decode(r);
    // Even 255 passes against a stored 99. The lowest age of 20 still applies to these queries.
    for (uint8_t age : {99, 100, 110, 255}) EXPECT_TRUE(RetentionRecordMatches(rec, plan, q(20150601, age, 'C')));
  }
  // The plan filter: blanks trimmed at both ends.
  Rule withPlan = base;
  withPlan.plan = " WL ";
  plan = decode(withPlan);
  tRetentionQuery p = q(20150601, 40, 'C');
  // A query filter that is empty or all blanks sets no condition, so it matches the record's "WL"
  // too.
  for (const char* f : {"WL", " WL", "WL  ", "", "   "}) {
    p.PlanFilter = f;
    EXPECT_TRUE(RetentionRecordMatches(rec, plan, p)) << "[" << f << "]";
  }
  p.PlanFilter = "UL";
  EXPECT_FALSE(RetentionRecordMatches(rec, plan, p));
  // The pattern: each character equal; a blank matches only a blank.
  Rule withPattern = base;
  withPattern.pattern = "Y N";
  plan = decode(withPattern);
  p = q(20150601, 40, 'C');
  p.Pattern = "Y N       ";
  EXPECT_TRUE(RetentionRecordMatches(rec, plan, p));
  // The second character 'Y' meets a blank in the record, and that blank is no wildcard.
  p.Pattern = "YYN       ";
  EXPECT_FALSE(RetentionRecordMatches(rec, plan, p));
  p.Pattern = std::string(10, ' ');
  EXPECT_FALSE(RetentionRecordMatches(rec, plan, p));
}

TEST(RetentionRecord, DisabilityTerms) {
  Rule r;
  r.benefit = "DI";
  // Both limits are inclusive and serve whichever period the query selects: 90 passes, 29 and 91
  // do not.
  r.lowPeriod = 30, r.highPeriod = 90;
  r.lowAmount = 1000, r.highAmount = 5000;
  tRSValues rec;
  DecodeRetentionRecord(r.Record(), "000r", rec);
  const std::string plan = "    ";
  tRetentionQuery q;
  q.Date = 20200101;
  q.Age = 40;
  q.RatingClass = 'A';
  q.Pattern = std::string(10, ' ');
  struct Case {
    const char* what;
    tDisabilityBytes d;
    bool match;
  } cases[] = {
      {"no terms: the columns are not looked at", NoDisability(), true},
      {"no terms even with values", [] { auto d = Disabled("ZZ", 1, 200, 200, 9); d[0] = 0; return d; }(), true},
      {"inside", Disabled("DI", 1, 60, 0, 2000), true},
      {"blank coverage code", Disabled("  ", 1, 60, 0, 2000), true},
      {"other code", Disabled("LT", 1, 60, 0, 2000), false},
      {"elimination period too short", Disabled("DI", 1, 29, 60, 2000), false},
      {"benefit period selected", Disabled("DI", 2, 29, 60, 2000), true},
      {"benefit period too long", Disabled("DI", 2, 60, 91, 2000), false},
      {"amount low", Disabled("DI", 1, 60, 0, 999), false},
      {"amount high", Disabled("DI", 1, 60, 0, 5001), false},
      {"amount at the limits", Disabled("DI", 1, 90, 0, 5000), true},
  };
  for (const auto& c : cases) {
    // The period that is not selected is ignored: with `which` 2, an elimination period of 29 does
    // no harm while the benefit period of 60 is inside 30 to 90.
    q.Disability = c.d;
    EXPECT_EQ(RetentionRecordMatches(rec, plan, q), c.match) << c.what;
  }
  // A record with a blank benefit code takes every code.
  r.benefit = "  ";
  // `rec` must be decoded again after the rule changes; `plan` can stay, as the rule's plan is
  // still blank.
  DecodeRetentionRecord(r.Record(), "000r", rec);
  q.Disability = Disabled("LT", 1, 60, 0, 2000);
  EXPECT_TRUE(RetentionRecordMatches(rec, plan, q));
}

class RetentionFileTest : public ::testing::TestWithParam<bool> {
 protected:
  vttest::TempDir dir;
  tRSClass rs;

  // Writes the rules to a file in the order given, which the first-match tests depend on, and
  // opens it. It returns void because the ASSERT_ macros need that; a failure there leaves this
  // helper, not the calling test.
  void Make(const std::vector<Rule>& rules, const std::string& version = "000r") {
    reftest::FixClock();
    reftest::tRecords records;
    for (const auto& r : rules) records.push_back({reftest::Pad(r.key, 10), r.Record()});
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "RS", 10, kRSRecordLength, version, records));
    ASSERT_TRUE(rs.OpenFile("RS", dir.path() + "/", "Retention", "000a", kRSRecordLength, false, true));
    // The parameter picks the scan, so each test of the suite runs against both the literal scan
    // and the memory copy.
    rs.UseMemoryCopy = GetParam();
  }

  int32_t Find(const std::string& schedule, uint8_t age, const std::string& pattern = "", bool* found = nullptr) {
    // Starts at -1 so that an expected 0 proves that an unsuccessful search sets the amount
    // itself.
    int32_t amount = -1;
    const bool f = rs.FindRetention(20200601, age, amount, NoDisability(), pattern, 'A', schedule);
    if (found) *found = f;
    return amount;
  }
};

TEST_P(RetentionFileTest, FirstInNodeOrderWins) {
  Rule b;
  b.key = "AB0B";
  b.amount = 200;
  Rule a;
  a.key = "AB0A";
  a.amount = 100;
  Rule other;
  other.key = "CD0";
  other.amount = 300;
  // Both "AB0" rules match the query, so the amount 200 shows that the order of adding decides and
  // not the order of the keys.
  Make({other, b, a});  // "AB0B" added before "AB0A"
  EXPECT_EQ(Find("AB0", 40), 200);
  EXPECT_EQ(rs.Values.Key, "AB0B      ");
  EXPECT_EQ(Find("CD0", 40), 300);
  bool found = true;
  EXPECT_EQ(Find("EF0", 40, "", &found), 0);
  EXPECT_FALSE(found);
}

TEST_P(RetentionFileTest, WildcardSchedule) {
  Rule any;
  any.key = "???";
  any.amount = 50;
  Rule half;
  half.key = "A?0";
  half.amount = 70;
  Make({half, any});
  EXPECT_EQ(Find("AB0", 40), 70);
  EXPECT_EQ(Find("AC0", 40), 70);
  EXPECT_EQ(Find("XY1", 40), 50);
  EXPECT_EQ(Find("AB1", 40), 50);
}

TEST_P(RetentionFileTest, AgeLimits) {
  Rule young;
  young.key = "AB01";
  young.highAge = 98;
  young.amount = 1;
  Rule old;
  old.key = "AB02";
  old.lowAge = 99;
  old.highAge = 99;
  old.amount = 2;
  Make({young, old});
  EXPECT_EQ(Find("AB0", 98), 1);
  EXPECT_EQ(Find("AB0", 99), 2);
  // The second rule's highest age of 99 is open-ended, so 100 and 110 find it too.
  EXPECT_EQ(Find("AB0", 100), 2);
  EXPECT_EQ(Find("AB0", 110), 2);
}

TEST_P(RetentionFileTest, PatternRetry) {
  Rule blank;
  blank.key = "AB01";
  blank.amount = 10;
  Rule special;
  special.key = "AB02";
  special.pattern = "Y";
  special.amount = 20;
  Make({blank, special});
  // The pattern's own record first.
  EXPECT_EQ(Find("AB0", 40, "Y"), 20);
  // A pattern no record holds: the second scan finds the blank one.
  EXPECT_EQ(Find("AB0", 40, "N"), 10);
  // A blank pattern is scanned once.
  rs.UseMemoryCopy = false;
  const uint64_t before = rs.DataFile().ReadCount();
  bool found = true;
  EXPECT_EQ(Find("ZZ0", 40, "", &found), 0);
  EXPECT_FALSE(found);
  const uint64_t once = rs.DataFile().ReadCount() - before;
  EXPECT_EQ(Find("ZZ0", 40, "N", &found), 0);
  // Taking off `before` and `once` leaves the reads of the second search. No record has schedule
  // "ZZ0", so its pattern scan and its blank scan both run to the end, at twice the cost.
  EXPECT_EQ(rs.DataFile().ReadCount() - before - once, 2 * once);
}

TEST_P(RetentionFileTest, WorkingValuesAfterASearch) {
  Rule a;
  a.key = "AB01";
  a.highAge = 30;
  a.amount = 1;
  Rule b;
  b.key = "AB02";
  b.highAge = 40;
  b.amount = 2;
  Make({a, b});
  EXPECT_EQ(Find("AB0", 35), 2);
  EXPECT_EQ(rs.Values.Key, "AB02      ");
  // None matches: the last record examined.
  EXPECT_EQ(Find("AB0", 50), 0);
  EXPECT_EQ(rs.Values.Key, "AB02      ");
}

TEST_P(RetentionFileTest, OlderVersionAndClosedFile) {
  Rule a;
  a.key = "AB0";
  a.amount = 9;
  Make({a}, "000q");
  EXPECT_EQ(Find("AB0", 30), 9);
  // The record's bytes hold "XY", but the file's version "000q" makes the decode give blanks.
  EXPECT_EQ(rs.Values.Code, "  ");
  rs.CloseFile();
  bool found = true;
  EXPECT_EQ(Find("AB0", 30, "", &found), 0);
  EXPECT_FALSE(found);
}

TEST_P(RetentionFileTest, RecordWhoseKeyDiffersIsReportedAndPassedOver) {
  // Created ahead of the search so that it catches the message about the differing key.
  idxtest::MessageRecorder messages;
  Rule good;
  good.key = "AB02";
  good.amount = 2;
  Rule bad;
  bad.key = "AB01";
  bad.amount = 1;
  reftest::FixClock();
  std::string badRecord = bad.Record();
  // The index says "AB01" while the record says "ZZ99". This record comes first and would give 1,
  // so finding 2 shows that it was passed over. Make cannot build this, as it takes both keys from
  // one rule.
  PutText(badRecord, 0, "ZZ99", 10);  // stored under "AB01"
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "RS", 10, kRSRecordLength, "000r",
                                {{"AB01      ", badRecord}, {"AB02      ", good.Record()}}));
  ASSERT_TRUE(rs.OpenFile("RS", dir.path() + "/", "Retention", "000a", kRSRecordLength, false, true));
  rs.UseMemoryCopy = GetParam();
  EXPECT_EQ(Find("AB0", 40), 2);
  ASSERT_FALSE(messages.texts.empty());
  EXPECT_NE(messages.texts[0].find("RS"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(LiteralAndCopy, RetentionFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MemoryCopy" : "Literal"; });

// The in-memory copy gives the literal scan's first match over random schedules.
TEST(RetentionCopy, SameFirstMatchAsTheLiteralScan) {
  vttest::TempDir dir;
  reftest::FixClock();
  // A fixed seed gives the same rules and queries on every run, so a failing index can be
  // reproduced.
  std::mt19937 rng(7);
  std::vector<Rule> rules;
  reftest::tRecords records;
  for (int i = 0; i < 300; ++i) {
    Rule r;
    // Schedules are "AB0", "BB0" or the wildcard "?B0"; the number after them keeps the keys
    // unique.
    r.key = std::string(1, "AB?"[rng() % 3]) + "B0" + std::to_string(1000 + i);
    // Each rule has its own amount, so equal amounts mean that both scans chose the same rule.
    r.amount = i + 1;
    r.lowAge = static_cast<uint8_t>(rng() % 60);
    r.highAge = static_cast<uint8_t>(r.lowAge + rng() % 50);
    // Adding 10000 moves the date by one year, so rules begin on 1 January of 2000 to 2019 and end
    // up to nine years later.
    r.first = 20000101 + static_cast<int32_t>(rng() % 20) * 10000;
    r.last = r.first + static_cast<int32_t>(rng() % 10) * 10000;
    r.lowClass = static_cast<char>('A' + rng() % 3);
    r.highClass = static_cast<char>(r.lowClass + rng() % 4);
    r.pattern = (rng() % 4 == 0) ? "Y" : "";
    records.push_back({reftest::Pad(r.key, 10), r.Record()});
  }
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "RS", 10, kRSRecordLength, "000r", records));
  tRSClass literal, copy;
  ASSERT_TRUE(literal.OpenFile("RS", dir.path() + "/", "Retention", "000a", kRSRecordLength, false, true));
  ASSERT_TRUE(copy.OpenFile("RS", dir.path() + "/", "Retention", "000a", kRSRecordLength, false, true));
  // `copy` keeps the setting it has after opening; only this object is switched to the literal
  // scan.
  literal.UseMemoryCopy = false;
  for (int i = 0; i < 500; ++i) {
    // 20000101 + 601 is 20000702, so queries fall on 2 July. A rule from 20050101 to 20080101
    // takes those of 2005 to 2007, and one with equal dates takes none.
    const int32_t date = 20000101 + static_cast<int32_t>(rng() % 30) * 10000 + 601;
    const auto age = static_cast<uint8_t>(rng() % 110);
    const char cls = static_cast<char>('A' + rng() % 7);
    // "CB0" has no rules of its own, so it can be met just by the wildcard ones.
    const std::string schedule = std::string(1, "ABC"[rng() % 3]) + "B0";
    const std::string pattern = rng() % 2 ? "Y" : "";
    int32_t a1 = -1, a2 = -1;
    const bool f1 = literal.FindRetention(date, age, a1, NoDisability(), pattern, cls, schedule);
    const bool f2 = copy.FindRetention(date, age, a2, NoDisability(), pattern, cls, schedule);
    ASSERT_EQ(f1, f2) << i;
    ASSERT_EQ(a1, a2) << i;
    // Compared after unsuccessful searches too, so both scans must also leave the same working
    // record when nothing matches.
    ASSERT_EQ(literal.Values.Key, copy.Values.Key) << i;
  }
}

}  // namespace
