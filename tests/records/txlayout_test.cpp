// The fitted-text helpers of the transaction records (records/txlayout.h):
// the in-place forms give the very bytes of the text-making form, which is
// kept here as it was first written and serves as the oracle over a table
// of texts, widths and fills.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "records/txlayout.h"

namespace {

// The first form: a new text cut to `n` characters and padded with `fill`.
std::string FitOracle(const std::string& text, size_t n, char fill) {
  std::string t = text.substr(0, std::min(text.size(), n));
  t.resize(n, fill);
  return t;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> texts = {
      "",          "A",           "AB",          "ABC",         "  ",          " A",
      "A ",        "NOT FOUND",   "NOT FOUND ",  "ABCDEFGHIJ",  "ABCDEFGHIJK", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
      std::string("A\0B", 3),     std::string("\0\0", 2),       "ab c",        "\xff\x80"};
  return texts;
}

constexpr size_t kWidths[] = {0, 1, 2, 3, 9, 10, 12, 25};
constexpr char kFills[] = {' ', '\0', '0'};

TEST(TXLayout, FitAndItsInPlaceFormsGiveTheOraclesBytes) {
  for (const std::string& text : Texts())
    for (size_t n : kWidths)
      for (char fill : kFills) {
        SCOPED_TRACE("text [" + text + "] width " + std::to_string(n) + " fill " + std::to_string(int{fill}));
        const std::string want = FitOracle(text, n, fill);
        EXPECT_EQ(txlayout::Fit(text, n, fill), want);
        // Into a buffer that held a longer, a shorter and an equal text.
        for (const std::string& before : {std::string(40, 'x'), std::string("y"), want, std::string(n, 'q')}) {
          std::string out = before;
          txlayout::FitInto(out, text, n, fill);
          EXPECT_EQ(out, want);
        }
        // From a part of the field itself.
        for (size_t from : {size_t{0}, size_t{1}, size_t{2}, size_t{5}}) {
          std::string out = text;
          if (from > out.size()) continue;
          const std::string expected = FitOracle(out.substr(from), n, fill);
          txlayout::FitInto(out, std::string_view(out).substr(from), n, fill);
          EXPECT_EQ(out, expected) << "from " << from;
        }
        // Appended after what is there.
        std::string appended = "head;";
        txlayout::AppendFit(appended, text, n, fill);
        EXPECT_EQ(appended, "head;" + want);
        // Written into record bytes: the bytes around stay as they were.
        std::array<uint8_t, 40> bytes;
        bytes.fill(0xEE);
        txlayout::PutFit(bytes.data() + 3, text, n, fill);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 3, n), want);
        for (size_t i = 0; i < bytes.size(); ++i)
          if (i < 3 || i >= 3 + n) {
            EXPECT_EQ(bytes[i], 0xEE) << "byte " << i;
          }
      }
}

TEST(TXLayout, FitEqualsAnswersAsTheComparisonOfTheFittedText) {
  for (const std::string& text : Texts())
    for (size_t n : kWidths) {
      SCOPED_TRACE("text [" + text + "] width " + std::to_string(n));
      const std::string fitted = FitOracle(text, n, ' ');
      std::vector<std::string> candidates = {fitted, fitted + " ", fitted.substr(0, n ? n - 1 : 0), std::string(n, ' '),
                                             text};
      if (n > 0) {
        std::string last = fitted;
        last.back() = last.back() == 'Z' ? 'Y' : 'Z';
        candidates.push_back(last);
        std::string first = fitted;
        first.front() = first.front() == 'Z' ? 'Y' : 'Z';
        candidates.push_back(first);
        std::string nul = fitted;
        nul.back() = '\0';
        candidates.push_back(nul);
      }
      for (const std::string& want : candidates)
        EXPECT_EQ(txlayout::FitEquals(text, n, want), fitted == want) << "against [" << want << "]";
    }
}

// A text against a literal code answers as the comparison of the two texts:
// the same bytes and the same length, whatever the bytes (a blank, a zero).
TEST(TXLayout, ALiteralCodeComparesAsItsText) {
  using namespace txlayout::literals;
  struct Case {
    std::string text;
    bool nb, blank2, noKey;
  };
  const std::vector<Case> cases = {
      {"NB", true, false, false},          {"NB ", false, false, false},
      {"N", false, false, false},          {"", false, false, false},
      {"nb", false, false, false},         {"BN", false, false, false},
      {"  ", false, true, false},          {std::string("N\0", 2), false, false, false},
      {"No TY Key", false, false, true},   {"No TY Ke", false, false, false},
      {"No TY Key ", false, false, false}, {"No TY KeY", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("[" + c.text + "]");
    EXPECT_EQ(c.text == "NB"_code, c.nb);
    EXPECT_EQ(c.text != "NB"_code, !c.nb);
    EXPECT_EQ(c.text == "  "_code, c.blank2);
    EXPECT_EQ(c.text == "No TY Key"_code, c.noKey);
    EXPECT_EQ(c.text == "NB"_code, c.text == "NB");
  }
}

}  // namespace
