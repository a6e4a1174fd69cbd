// The insured's identifier of a transaction database record survives a
// write and a read in every file version: a number stays a number when the
// second key number sets flag A (version 0), two characters stay two
// characters when flag A is stored; a record read and written again keeps
// its bytes.
#include <gtest/gtest.h>

#include <string>

#include "core/globals.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/packhelpers.h"
#include "records/txrecords.h"

namespace {

struct tCase {
  uint8_t flagA;
  uint8_t secondKeyNumber;
  int32_t identifier;
  std::string text;
};

TEST(TXIdentifier, SurvivesWriteAndReadInEveryVersion) {
  platform::SetUi(platform::MakeUnattendedUi());
  Xtr.PolicyNumberWidth = 25;
  const tCase cases[] = {
      {0, 0, 1001, ""},   // the first insured
      {0, 2, 1002, ""},   // a further insured: flag A follows from the key in version 0
      {0, 7, -5, ""},
      {1, 0, 0, "XY"},    // flag A stored: two characters
      {1, 3, 0, "AB"},
  };
  for (uint16_t version = 0; version <= 4; ++version) {
    for (const tCase& c : cases) {
      SCOPED_TRACE("version " + std::to_string(version) + " identifier " + std::to_string(c.identifier) + " [" +
                   c.text + "] key number " + std::to_string(c.secondKeyNumber));
      tX2Class w;
      w.SetLayout(version);
      w.V.FlagA = c.flagA;
      w.V.Identifier = c.identifier;
      w.V.IdentifierText = c.text;
      w.V.PolicyKey = "POLICY1";
      ClearKeySuffix(w.V.KeySuffix);
      w.V.KeySuffix.KeyByte12 = 1;
      w.V.KeySuffix.KeyByte13 = c.secondKeyNumber;
      w.Pack();
      const std::string written = w.Raw.substr(0, w.LayoutLength);

      tX2Class r;
      r.SetLayout(version);
      r.Raw = w.Raw;
      r.Unpack();
      EXPECT_EQ(r.V.Identifier, c.identifier);
      EXPECT_EQ(r.V.IdentifierText, c.text);
      // The derived flag keeps its other uses.
      EXPECT_EQ(r.V.FlagA, c.flagA || (version == 0 && c.secondKeyNumber != 0) ? 1 : 0);
      // Read and written again: the same bytes.
      r.Pack();
      EXPECT_TRUE(r.Raw.substr(0, r.LayoutLength) == written);
    }
  }
}

}  // namespace
