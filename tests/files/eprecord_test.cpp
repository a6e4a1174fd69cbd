// Premium expression records: stored and working layouts, and the EP
// object reading through them.
#include <gtest/gtest.h>

#include "files/eprecord.h"
#include "ref_test_util.h"
#include "support/test_util.h"

using reftest::PutText;

namespace {

// Builds a stored record: key at 0, description at 10, operators at 50-52, three ten-character
// table names from 53, decimals at 83 and the stamp from 93. Bytes not set here stay zero.
std::string Expression(const std::string& key) {
  std::string r(kEPRecordLength, '\0');
  PutText(r, 0, key, 10);
  PutText(r, 10, "Base times factor", 40);
  PutText(r, 50, "*+-", 3);
  PutText(r, 53, "BASE01", 10);
  PutText(r, 63, "FACTOR01", 10);
  PutText(r, 73, "FEE01", 10);
  r[83] = 4;
  // Consecutive letters from 'A' make a stamp copied to the wrong place show up.
  for (size_t i = 0; i < kChangeStampSize; ++i) r[93 + i] = static_cast<char>('A' + i);
  return r;
}

TEST(ExpressionRecord, Layouts) {
  const std::string r = Expression("EXPR1");
  std::string w;
  DecodeEPRecord(r, w);
  ASSERT_EQ(w.size(), kEPWorkingLength);
  EXPECT_EQ(w.substr(3, 10), "EXPR1     ");  // the key at working bytes 3-12
  EXPECT_EQ(EPKey(w), "EXPR1     ");
  EXPECT_EQ(EPOperator(w, 1), '*');
  EXPECT_EQ(EPOperator(w, 2), '+');
  EXPECT_EQ(EPOperator(w, 3), '-');
  // A number past the third operator gives a blank, not NUL.
  EXPECT_EQ(EPOperator(w, 4), ' ');
  EXPECT_EQ(EPTable(w, 1), "BASE01    ");
  EXPECT_EQ(EPTable(w, 2), "FACTOR01  ");
  EXPECT_EQ(EPTable(w, 3), "FEE01     ");
  EXPECT_EQ(EPDecimals(w), 4);
  EXPECT_EQ(EPDescription(w), reftest::Pad("Base times factor", 40));
  // The stamp moves from stored byte 93 to working byte 84.
  EXPECT_EQ(w.substr(84, 3), "ABC");
  for (size_t i = 111; i < w.size(); ++i) ASSERT_EQ(w[i], '\0') << i;
  std::string back;
  // Encoding must restore the whole stored record, zero gaps included.
  EncodeEPRecord(w, back);
  EXPECT_EQ(back, r);
  // A short stored record reads zeros past its end.
  DecodeEPRecord(std::string_view(r).substr(0, 12), w);
  EXPECT_EQ(EPKey(w), "EXPR1     ");
  // Twelve bytes end before the operators at 50, so NUL replaces the '*' that w held from the
  // first decoding.
  EXPECT_EQ(EPOperator(w, 1), '\0');
}

TEST(ExpressionRecord, ThroughTheFileObject) {
  vttest::TempDir dir;
  reftest::FixClock();
  // EXPR2 is handed over before EXPR1, so the finds below cannot rely on the order of insertion.
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "EP", 10, kEPRecordLength, kEPVersion,
                                {{"EXPR2     ", Expression("EXPR2")}, {"EXPR1     ", Expression("EXPR1")}}));
  tEPClass ep;
  RegisterEPCodec(ep);
  ASSERT_TRUE(ep.OpenFile("EP", dir.path() + "/", "Premium Expressions", kEPVersion, kEPRecordLength, false, true));
  ASSERT_TRUE(ep.FindAndReadRecord("EXPR1"));
  EXPECT_EQ(EPKey(ep.Working), "EXPR1     ");
  EXPECT_EQ(EPTable(ep.Working, 2), "FACTOR01  ");
  std::string other;
  ASSERT_TRUE(ep.FindAndReadRecordInto("EXPR2", other));
  EXPECT_EQ(EPKey(other), "EXPR2     ");
  EXPECT_FALSE(ep.FindRecord("NOPE"));
}

}  // namespace
