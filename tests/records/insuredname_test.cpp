// The insured's name in the combined name field and in separate fields.
#include "records/insuredname.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A record with the combined field at position 5.
std::string WithField(const std::string& field) {
  std::string r(200, '.');
  // Positions count from 1, so position 5 is index 4. As many dots go out as characters come in,
  // which keeps the record 200 long.
  r.replace(4, field.size(), field);
  return r;
}

// The blanks added before the cut fill a short text, and a long one is truncated to n.
std::string Pad(const std::string& s, size_t n) { return (s + std::string(n, ' ')).substr(0, n); }

// Start and length: 62 is 6 + 20 + 20 + 10 + 6, the format 0 layout; format 1 uses the first 32.
const XtrLocator kField{5, 62};

}  // namespace

TEST(InsuredName, FormatOneSplitsAtTheFirstBlank) {
  struct Case {
    const char* last20;
    const char* first12;
    bool split;
    std::string last, suffix, first, middle;
  } cases[] = {
      {"SMITH JR", "JOHN Q", true, "SMITH ", "JR" + std::string(12, ' '), "JOHN ", "Q" + std::string(6, ' ')},
      {"VAN DYKE", "MARY", true, "VANDYKE" + std::string(12, ' '), "", "MARY ", std::string(7, ' ')},
      {"SMITH JR", "JOHNATHANLEE", false, Pad("SMITH JR", 20), "", "JOHNATHANLEE", ""},
      {"LONGNAMEWITHOUTBLANK", "A B C", true, "LONGNAMEWITHOUTBLANK", "", "A ", "B C" + std::string(7, ' ')},
  };
  for (const auto& c : cases) {
    tInsuredName n;
    // The split cuts after the first blank, which stays with the front part: the 20 characters of
    // SMITH JR give a last name of 6 and a suffix of 14. VAN DYKE isn't split but loses its inner
    // blank, leaving 19.
    CalculateName(1, kField, WithField(Pad(c.last20, 20) + Pad(c.first12, 12)), c.split, n);
    EXPECT_EQ(n.LastName, c.last) << c.last20;
    EXPECT_EQ(n.NameSuffix, c.suffix) << c.last20;
    EXPECT_EQ(n.FirstName, c.first) << c.first12;
    EXPECT_EQ(n.MiddleName, c.middle) << c.first12;
  }
  tInsuredName n;
  CalculateName(1, kField, WithField(Pad("SMITH JR", 20) + Pad("JOHN Q", 12)), true, n);
  // The blank kept in the last name meets the joining blank, hence two before JR; the padding
  // after JR and Q is gone.
  EXPECT_EQ(n.FullName, "SMITH  JR, JOHN  Q") << "a blank that ends a part stays inside";
}

TEST(InsuredName, FormatZeroAndNoField) {
  tInsuredName n;
  const std::string field = "123456" + Pad("BROWN", 20) + Pad("ELIZABETHANNEMARIE", 20) + Pad("Q", 10) + Pad("III", 6);
  CalculateName(0, kField, WithField(field), false, n);
  EXPECT_EQ(n.LastName, Pad("BROWN", 20));
  // The field is 20 wide but the first name takes 15 characters, so the 18-letter name loses RIE.
  EXPECT_EQ(n.FirstName, "ELIZABETHANNEMA");
  EXPECT_EQ(n.MiddleName, Pad("Q", 10));
  EXPECT_EQ(n.NameSuffix, "III   ");

  tInsuredName none;
  none.FirstName = "KEPT";
  // An empty locator means no field, and a first name already in the object survives the call.
  CalculateName(1, XtrLocator{}, WithField(field), true, none);
  EXPECT_EQ(none.LastName, "Not Set");
  EXPECT_EQ(none.FirstName, "KEPT");
  EXPECT_EQ(none.FullName, "") << "not built";

  tInsuredName two;
  CalculateName(2, kField, WithField(field), true, two);
  EXPECT_EQ(two.LastName, "") << "format 2 reads no parts from the combined field";
}

TEST(InsuredName, EncodingJoinsAndPads) {
  tInsuredName n;
  n.LastName = "SMITH";
  n.NameSuffix = "JR";
  n.FirstName = "JOHN";
  n.MiddleName = "Q";
  std::string r = WithField("");
  EncodeName(1, kField, false, false, n, r);
  EXPECT_EQ(r.substr(4, 32), Pad("SMITH JR", 20) + Pad("JOHN Q", 12));
  // Encoding changes the name passed in: the joined text stays in LastName.
  EXPECT_EQ(n.LastName, "SMITH JR");
  EXPECT_EQ(n.NameSuffix, "") << "the suffix is emptied in memory";
  EXPECT_EQ(n.MiddleName, "");

  tInsuredName k;
  k.LastName = "SMITH";
  k.NameSuffix = "JR";
  k.FirstName = "JOHN";
  k.MiddleName = "Q";
  r = WithField("");
  EncodeName(1, kField, true, true, k, r);
  EXPECT_EQ(r.substr(4, 32), Pad("SMITH", 20) + Pad("JOHN", 12)) << "separate suffix and middle fields";
  EXPECT_EQ(k.NameSuffix, "JR");

  tInsuredName z;
  z.LastName = "BROWN";
  z.FirstName = "ELIZABETHANNEMA";
  z.MiddleName = "Q";
  z.NameSuffix = "III";
  r = WithField("######");
  // Format 0 has its own middle and suffix fields, so nothing is joined although both switches are
  // false. The last name starts at index 10, after the six marks.
  EncodeName(0, kField, false, false, z, r);
  EXPECT_EQ(r.substr(4, 62), "######" + Pad("BROWN", 20) + Pad("ELIZABETHANNEMA", 20) + Pad("Q", 10) + Pad("III", 6));

  r = WithField("unchanged");
  EncodeName(2, kField, false, false, z, r);
  EXPECT_EQ(r, WithField("unchanged"));
  // A combined field that ends past the record buffer is cut at its end.
  std::string small(30, ' ');
  // Position 20 is index 19, so 11 of the 62 characters fit; the buffer must not grow.
  EncodeName(0, XtrLocator{20, 62}, false, false, z, small);
  EXPECT_EQ(small.size(), 30u);
}

TEST(InsuredName, SeparateFields) {
  tXtrLocators loc{};
  loc[IxxxxxxDotP] = {1, 6};
  loc[IxxxxxxDotF] = {7, 15};
  loc[IxxxxxxDotL] = {22, 20};
  const std::string r = Pad("DR", 6) + Pad("MARY ANN", 15) + Pad("SMITH JR", 20);
  tInsuredName n;
  // Unlike the combined field, these parts come back without trailing blanks, so the full name has
  // single ones.
  ReadSeparateNameParts(loc, r, true, n);
  EXPECT_EQ(n.NamePrefix, "DR");
  EXPECT_EQ(n.FirstName, "MARY");
  EXPECT_EQ(n.MiddleName, "ANN");
  EXPECT_EQ(n.LastName, "SMITH");
  EXPECT_EQ(n.NameSuffix, "JR");
  EXPECT_EQ(n.FullName, "SMITH JR, MARY ANN");

  tInsuredName keep;
  ReadSeparateNameParts(loc, r, false, keep);
  EXPECT_EQ(keep.LastName, "SMITH JR") << "suffix kept without the switch";

  loc[IxxxxxxDotL] = {};
  tInsuredName none;
  none.LastName = "Not Set";
  // The first-name locator is still set; clearing the last name's is enough to stop the read.
  ReadSeparateNameParts(loc, r, true, none);
  EXPECT_EQ(none.LastName, "Not Set") << "nothing without the last-name field";
}
