/*
 * Checks how names are taken apart and put together again, with tables of inputs and expected
 * results. The split functions change the texts they are given, moving a suffix, a middle name or
 * the part after a separator into a second text, so each table case works on fresh copies. The
 * format functions join the parts as last name, suffix, comma, first and middle name. Suffix
 * splitting also depends on the global TextOptions.CleanNames, which outlives a test and is
 * therefore set by the tests that need it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/names.h"

// The last word moves only if it is a known suffix, set off by a blank or a comma; blanks at the
// end are passed over. "MDX" does not count as "MD", yet a longer word beginning with "ESQUIRE" is
// taken and cut to 20 characters.
TEST(SplitNameSuffix, MovesTrailingSuffixWord) {
  // Without clean names, whatever a configuration read by an earlier test set.
  TextOptions.CleanNames = false;
  struct Case {
    std::string last, wantLast, wantSuffix;
  } cases[] = {
      {"SMITH JR", "SMITH", "JR"},
      {"SMITH", "SMITH", ""},
      {"SMITH,III", "SMITH", "III"},
      {"SMITH II   ", "SMITH", "II"},
      {"SMITH IV", "SMITH", "IV"},
      {"JONES ESQUIRE", "JONES", "ESQUIRE"},
      {"JONES JR.", "JONES JR.", ""},
      {"BROWN PHD", "BROWN", "PHD"},
      {"BROWN MD", "BROWN", "MD"},
      {"BROWN MDX", "BROWN MDX", ""},
      {"BROWN DDS", "BROWN", "DDS"},
      {"BROWN SR", "BROWN", "SR"},
      {"BROWN DR", "BROWN", "DR"},
      {"VAN DYKE", "VAN DYKE", ""},
      {"BROWN jr", "BROWN jr", ""},  // suffixes are compared in capitals exactly
      {"BROWN ESQUIREOFTHECOUNTYCOURT", "BROWN", "ESQUIREOFTHECOUNTYCO"},  // suffix field holds 20
      {"", "", ""},
  };
  for (const auto& c : cases) {
    std::string last = c.last, suffix;
    SplitNameSuffix(last, suffix);
    EXPECT_EQ(last, c.wantLast) << c.last;
    EXPECT_EQ(suffix, c.wantSuffix) << c.last;
  }
}

// The suffix has to be found before the cleaning: once the blank is removed, "JR" would no longer
// be a word of its own.
TEST(SplitNameSuffix, CleanNamesKeepsLettersAndDigits) {
  TextOptions.CleanNames = true;
  std::string last = "O'BRIEN-KAY JR", suffix;
  SplitNameSuffix(last, suffix);
  EXPECT_EQ(last, "OBRIENKAY");
  EXPECT_EQ(suffix, "JR");
  last = "de la Cruz";
  // Still holds "JR" from the first call; cleared so that this call starts with an empty suffix
  // like the table cases.
  suffix.clear();
  SplitNameSuffix(last, suffix);
  EXPECT_EQ(last, "delaCruz");  // not upper-cased
  // Needed for the check that follows, and it also leaves the option off for later tests.
  TextOptions.CleanNames = false;
  last = "O'BRIEN";
  SplitNameSuffix(last, suffix);
  EXPECT_EQ(last, "O'BRIEN");
}

// The split point is the position of the separator counted from 1, and it must be above the
// minimum. In "AL BO" it is 3, so a minimum of 3 keeps the text whole and 2 splits it. A surname
// prefix before the last word also keeps everything together.
TEST(SplitMiddleName, MovesLastWordUnlessPrefixOrTooEarly) {
  struct Case {
    std::string first;
    int minimum;
    std::string wantFirst, wantMiddle;
  } cases[] = {
      {"MARY ANN", 3, "MARY", "ANN"},
      {"AL BO", 3, "AL BO", ""},           // split point 3 is not above 3
      {"AL BO", 2, "AL", "BO"},
      {"MARY,ANN", 3, "MARY", "ANN"},
      {"MARY ANN  ", 3, "MARY", "ANN"},
      {"MARY", 3, "MARY", ""},
      {"PETER VAN BUREN", 3, "PETER VAN BUREN", ""},  // VAN starts a surname
      {"ANNA MC DONALD", 3, "ANNA MC DONALD", ""},
      {"SEAN O NEIL", 3, "SEAN O NEIL", ""},
      {"DONOVAN LEE", 3, "DONOVAN", "LEE"},           // "VAN" inside a word is no prefix
      {"peter van buren", 3, "peter van", "buren"},   // prefixes are compared in capitals
      {"JOHN ABCDEFGHIJKL", 3, "JOHN", "ABCDEFGHIJ"}, // middle name holds 10
  };
  for (const auto& c : cases) {
    std::string first = c.first, middle;
    SplitMiddleName(first, middle, c.minimum);
    EXPECT_EQ(first, c.wantFirst) << c.first;
    EXPECT_EQ(middle, c.wantMiddle) << c.first;
  }
}

// The first comma or blank divides the text and leaves a blank at the end of the first part. Each
// part is then cut to its own limit: "LONGLASTNAME " becomes "LONGLAST" at 8. A second text that
// already holds something leaves both unchanged.
TEST(SplitAtComma, SplitsWhenSecondIsBlank) {
  struct Case {
    std::string first, second;
    int firstMax, secondMax;
    std::string wantFirst, wantSecond;
  } cases[] = {
      {"SMITH,JOHN", "", 20, 20, "SMITH ", "JOHN"},
      {"SMITH JOHN A", "", 20, 20, "SMITH ", "JOHN A"},
      {"SMITH, JOHN", "", 20, 20, "SMITH ", " JOHN"},
      {"SMITH", "", 20, 20, "SMITH", ""},
      {"SMITH", "   ", 20, 20, "SMITH", ""},
      {"SMITH,JOHN", "KEPT", 20, 20, "SMITH,JOHN", "KEPT"},
      {"LONGLASTNAME,JOHNATHAN", "", 8, 4, "LONGLAST", "JOHN"},
  };
  for (const auto& c : cases) {
    std::string first = c.first, second = c.second;
    SplitAtComma(first, c.firstMax, second, c.secondMax);
    EXPECT_EQ(first, c.wantFirst) << c.first;
    EXPECT_EQ(second, c.wantSecond) << c.first;
  }
}

TEST(FormatFullName, LastSuffixCommaFirstMiddle) {
  EXPECT_EQ(FormatFullName({"JOHN", "", "SMITH", "JR"}, 0), "SMITH JR, JOHN");
  EXPECT_EQ(FormatFullName({"JOHN", "A", "SMITH", ""}, 0), "SMITH, JOHN A");
  // "SMITH, JOHN A" has 13 characters, so a width of 16 adds three blanks. A width of 8 cuts, and
  // 0 means the natural length.
  EXPECT_EQ(FormatFullName({"JOHN", "A", "SMITH", ""}, 16), "SMITH, JOHN A   ");
  EXPECT_EQ(FormatFullName({"JOHN", "A", "SMITH", ""}, 8), "SMITH, J");
  EXPECT_EQ(FormatFullName({"", "", "", ""}, 0), ", ");
}

// The form that reuses its output's storage gives the full name's first
// characters, whatever the output held before.
TEST(FormatFullName, IntoReusedTextIsTheFullNameCut) {
  const tNameRecord names[] = {
      {"JOHN", "", "SMITH", "JR"},
      {"JOHN", "A", "SMITH", ""},
      {"", "", "", ""},
      {"   ", "  ", "  ", " "},  // blank parts: only the comma and its blank are left
      {"MARY ", "ANN  ", "VAN DYKE  ", "SR  "},
      {"", "ANN", "", ""},
      {"FIRSTNAMEFIFTEE", "MIDDLENAME", "LASTNAMEOFTWENTYCHAR", "SUFFX"},  // 55 characters before the cut
      {"A\0B", "", "O'NEIL-SMITH", "III"},
  };
  // Here 0 asks for an empty text, whereas a width of 0 given to FormatFullName means no limit.
  for (const size_t maxChars : {size_t{50}, size_t{8}, size_t{2}, size_t{0}}) {
    // Declared outside the inner loop, so each name is written over the one before it and a
    // leftover tail would show.
    std::string out = "what the text held before, longer than any of the names here";
    for (const tNameRecord& n : names) {
      FormatFullNameInto(n, maxChars, out);
      const std::string whole = FormatFullName(n, 0);
      // The shorter of the two lengths is expected because this form cuts but never pads.
      EXPECT_EQ(out, whole.substr(0, std::min(maxChars, whole.size()))) << n.LastName << " / " << maxChars;
    }
  }
}
