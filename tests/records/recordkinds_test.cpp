// The record kinds of the statement files and the transaction database and
// their one mapping to the stored type digit or letter.
#include <gtest/gtest.h>

#include "records/soafile.h"
#include "records/txrecords.h"

TEST(RecordKinds, StatementKindsByTypeDigit) {
  EXPECT_EQ(SOARecordKindOfType(1), tSOARecordKind::Header);
  EXPECT_EQ(SOARecordKindOfType(2), tSOARecordKind::Insured);
  EXPECT_EQ(SOARecordKindOfType(3), tSOARecordKind::Detail);
  EXPECT_EQ(SOARecordKindOfType(9), tSOARecordKind::Trailer);
  // Digits between and beyond the four known ones fall to Other, up to 15, the largest value four
  // bits can hold.
  for (uint8_t other : {0, 4, 5, 8, 10, 15}) EXPECT_EQ(SOARecordKindOfType(other), tSOARecordKind::Other);
  // Other stays out of this round trip because many digits map to it, while it gives back only 0.
  for (auto kind : {tSOARecordKind::Header, tSOARecordKind::Insured, tSOARecordKind::Detail, tSOARecordKind::Trailer})
    EXPECT_EQ(SOARecordKindOfType(SOATypeOfRecordKind(kind)), kind);
  EXPECT_EQ(SOATypeOfRecordKind(tSOARecordKind::Other), 0);
  // The index counts from 0 and isn't the type digit: Detail is index 2 but digit 3. From 4 on the
  // result is Other.
  EXPECT_EQ(SOARecordKindOfIndex(2), tSOARecordKind::Detail);
  EXPECT_EQ(SOARecordKindOfIndex(4), tSOARecordKind::Other);
  EXPECT_EQ(SOARecordKindOfIndex(200), tSOARecordKind::Other);
}

TEST(RecordKinds, TransactionDatabaseKindsByTypeLetter) {
  const struct {
    char letter;
    tTXRecordKind kind;
  } cases[] = {{'A', tTXRecordKind::X1}, {'B', tTXRecordKind::X2}, {'C', tTXRecordKind::X3},
               {'D', tTXRecordKind::X4}, {'E', tTXRecordKind::X5}, {'I', tTXRecordKind::X9}};
  for (const auto& c : cases) {
    // In ASCII 'A' is 0x41 and 'I' is 0x49, so their low four bits are 1 and 9.
    EXPECT_EQ(TXRecordKindOfByte(static_cast<uint8_t>(c.letter)), c.kind) << c.letter;
    EXPECT_EQ(TXTypeLetterOf(c.kind), c.letter);
    // Only the low four bits count.
    EXPECT_EQ(TXRecordKindOfByte(static_cast<uint8_t>(c.letter & 15)), c.kind);
  }
  // 0x46 is 'F', whose low four bits give 6, a value without a kind.
  for (uint8_t other : {0, 6, 7, 8, 10, 15, 0x46}) EXPECT_EQ(TXRecordKindOfByte(other), tTXRecordKind::None);
  EXPECT_EQ(TXTypeLetterOf(tTXRecordKind::None), '\0');
  EXPECT_EQ(TXTypeLetterOf(tTXRecordKind::Unknown), '\0');
}
