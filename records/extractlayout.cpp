/*
 * Turns the text lines of a record layout into locators, each a position and a width under a field
 * index. LoadLayoutSection looks for the "*" heading with the wanted record length, resets the
 * settings and passes the lines up to the next heading to ApplyLayoutLine. That function matches
 * the name columns against a main row table and, for grouped names, against a second table; the
 * kind of the row found decides what is stored. For most kinds a later line for the same field
 * replaces the earlier one. XtrFieldName goes the other way, from an index to a readable name.
 */
#include "records/extractlayout.h"

#include <string_view>

#include "records/extractlayouttable.h"

namespace {

// Layout names of the main fields, in the order of XtrField.
const char* const kMainFieldNames[] = {
    "A?IA", "A?TA", "A?VA", "A??IT", "A??NC", "A??NT????????1", "A??NT????????2", "A??NT????????3", "A??O",
    "A??P????P", "A??UA?I", "A??UA", "A??UM??T", "A??UN", "A??X", "BA?????F", "BO??B", "B??????M",
    "B??????P??????2", "B??????P", "B", "CA???????_", "CA???????D", "CA???????T", "CC", "CE???_", "CE???AA",
    "CE???AM", "CE???O?R", "CE???O?T???_", "CH", "CL", "COL", "ConversionOrigDate", "ConversionOrigAge",
    "ConversionOrigPlan", "ConversionOrigPolicy", "COU??C", "COU??F", "COU??R", "COV", "CO?????C??E",
    "CO????????I", "CO????????T", "CU", "DB?OP", "DB?OR", "DE", "DU", "E?????_", "EL????A", "EX????A",
    "E?????C", "E?????D", "E?????I", "E?????L", "E?????R", "E?????T", "FA?EX", "FA?P", "FI", "F????????2X",
    "F????????2", "F????????X", "F????????Y", "I??????_", "I??????.D", "I??????.F", "I??????.L", "I??????.M",
    "I??????.P", "I??????B", "I??????D", "I??????I", "I??????S", "J", "L????AL", "L????N", "L????P",
    "L????R?M", "L????R?Y", "MAN???????????_", "MAN???????????S", "MAR", "MAX", "MI??A", "MI??E????????P",
    "MI??P", "MOD", "NO????D", "OC", "OR???E???????????_", "OV???????A???F????1", "OV???????A???F????2",
    "OV???????A???P", "OV???????A???ST", "OV???????A???SU", "OV???????C", "OV???????D", "OV???????P???A",
    "OV???????P???F????1", "OV???????P???F????2", "OV???????P???L", "OV???????P???P", "OV???????P???ST",
    "OV???????P???SU", "OV???????R", "O??????????C", "O??????????R", "PAY", "PA", "PL??T", "PL", "PO????_S",
    "PO????_", "PO????D", "PO????F", "PRE?????O", "PRE?????T", "PRI", "R??AB", "R??A", "R??C", "R?VE",
    "RATEPLANCODE", "R??I", "R??N???A", "R??N???E", "R??N???Q", "R??OA", "R??ORD", "R??OR", "R??R", "R??T",
    "SCA", "SET", "SEX", "SM???_", "SO", "ST??P", "ST??U??U", "ST??U", "ST", "TA???R??????_",
    "TA??????????N??????_", "TA??????????N??????5", "TR?????C", "TR?????EY", "TR?????E", "TR?????T", "TYP",
    "U????????IN", "U????????I", "OriginCodeField", "CodeField1", "CodeField2", "CodeField3", "CodeField4",
    "CodeField5", "CodeField6", "CodeField7", "CodeField8", "CodeField9", "CodeField10", "TextPart1",
    "TextPart2", "TextPart3", "TextPart4", "TextPart5", "TextPart6", "TextPart7", "TextPart8",
    "Continuation1", "Continuation2", "Continuation3", "Continuation4", "Continuation5", "Continuation6",
};
// Checks the count only. Two names in swapped order would still compile and make XtrFieldName
// report the wrong field, so a new name must go in at the place of its enumerator.
static_assert(sizeof(kMainFieldNames) / sizeof(kMainFieldNames[0]) == kXtrMainFieldCount);

// Indexed by XtrGroup. The size is fixed by the constant, so a missing name would compile as a
// null pointer.
const char* const kGroupNames[kXtrGroupCount] = {"DB", "DC", "TY", "PH", "RV", "CO", "RS", "PM", "MV", "ASR", "PY"};
// Indexed by coverage group number, the same number that ApplyLayoutLine uses for TrailerCode and
// CoverageField.
const char* const kCoverageGroupNames[kXtrCoverageGroupCount] = {"ADB",  "CI",   "G",    "W",    "USR1",
                                                                  "USR2", "USR3", "USR4", "USR5", "USR6"};
const char* const kCoverageElementNames[kXtrCoverageElementCount] = {
    "AmountLO", "FlagLT", "AmountLX", "NumberF", "FlagMT", "AmountN", "AmountO",
    "NumberC",  "PresentI", "CodePL", "FlagP",   "RatingRA", "FlagR"};

// Columns 1 to 25 of a line hold the name, 26 to 29 the number, and everything from 30 on the
// width and description.
constexpr size_t kNameColumns = 25;
constexpr uint16_t kMaxPosition = 2000;

// Column c (from 1) of the name; blank beyond its end.
char Col(const std::string& name, int c) {
  return c >= 1 && static_cast<size_t>(c) <= name.size() ? name[static_cast<size_t>(c - 1)] : ' ';
}

// The mask's tested columns, counted from column `first`.
bool MaskMatches(const char* mask, const std::string& name, int first) {
  // A "?" accepts anything, a "_" demands a blank and other characters must be equal. Columns
  // after the mask's end are not tested, so the mask "PA" also accepts a name starting with "PAY".
  for (int i = 0; mask[i] != '\0'; ++i) {
    const char m = mask[i];
    if (m == '?') continue;
    const char c = Col(name, first + i);
    if (m == '_' ? c != ' ' : c != m) return false;
  }
  return true;
}

// "2!AO 17=12345": column 2 not A or O; column 17 one of 1-5 ("_" a blank).
bool ConditionsHold(const char* conditions, const std::string& name) {
  const std::string_view text(conditions);
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    int column = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') column = column * 10 + (text[i++] - '0');
    // Reads the one operator character that must follow the column number. Anything other than "!"
    // counts as "=".
    const bool negate = text[i++] == '!';
    size_t end = text.find(' ', i);
    if (end == std::string_view::npos) end = text.size();
    const char c = Col(name, column);
    bool inSet = false;
    for (size_t k = i; k < end; ++k) inSet = inSet || (text[k] == '_' ? c == ' ' : c == text[k]);
    // Fails for a listed character under "!" and for an unlisted one under "=". For "2!AO" and an
    // A in column 2 both flags are true, so the row is refused. An empty condition text holds.
    if (negate == inSet) return false;
    i = end;
  }
  return true;
}

const tXtrLayoutRow* FindRow(tXtrRowTable table, const std::string& name, int first) {
  // The first fitting row wins, so the order of the table is part of its meaning: a row with a
  // shorter, more general mask belongs after the longer ones, unless its conditions exclude their
  // names.
  for (size_t i = 0; i < table.Count; ++i) {
    const tXtrLayoutRow& row = table.Rows[i];
    if (MaskMatches(row.Mask, name, first) && ConditionsHold(row.Conditions, name)) return &row;
  }
  return nullptr;
}

// A whole number of digits, after leading blanks (and trailing ones when
// `trimTrailing`); nothing else may stand in the text.
bool ParseWhole(std::string_view text, bool trimTrailing, long& value) {
  size_t b = 0;
  while (b < text.size() && text[b] == ' ') ++b;
  size_t e = text.size();
  if (trimTrailing)
    while (e > b && text[e - 1] == ' ') --e;
  // Blank text is no number. The limit of nine digits keeps the value at 999999999 or less, which
  // fits a 32-bit long. On failure the value may be untouched or half built, so callers must go by
  // the result.
  if (b == e || e - b > 9) return false;
  value = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The width: the text between the last two commas before the first double
// quote (with only one comma, from the second character to that comma),
// a whole number from 0 to 255. -1 when there is none.
int ParseWidth(const std::string& rest) {
  // The search for commas stops at the first quote, so commas inside the description do not count.
  // A line without a quote has no width.
  const size_t quote = rest.find('"');
  if (quote == std::string::npos) return -1;
  size_t last = std::string::npos, before = std::string::npos;
  for (size_t i = 0; i < quote; ++i) {
    if (rest[i] == ',') {
      // Shifts the pair along, so that the last two commas remain: A,10,3,"X" gives the 3.
      before = last;
      last = i;
    }
  }
  if (last == std::string::npos) return -1;
  const size_t from = before == std::string::npos ? 1 : before + 1;
  // True when the only comma is the very first character, as there is then no text before it to
  // read.
  if (last < from) return -1;
  long value = 0;
  if (!ParseWhole(std::string_view(rest).substr(from, last - from), true, value) || value > 255) return -1;
  return static_cast<int>(value);
}

// The quoted description (empty without quotes).
std::string Description(const std::string& rest) {
  const size_t open = rest.find('"');
  if (open == std::string::npos) return {};
  // Without a closing quote the description runs to the end of the line.
  const size_t close = rest.find('"', open + 1);
  return rest.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// The trailer code of a coverage-group line: the first character that
// directly follows a double quote, is followed by "<" and has a further
// double quote after it; "?" when there is none.
char TrailerCodeOf(const std::string& rest) {
  // The bound keeps the look two characters ahead inside the text. In "T<1" with its quotes, the
  // first quote is followed by T and "<", and a closing quote comes later, so the code is T.
  for (size_t i = 0; i + 2 < rest.size(); ++i) {
    if (rest[i] == '"' && rest[i + 2] == '<' && rest.find('"', i + 3) != std::string::npos) return rest[i + 1];
  }
  return '?';
}

std::string TrimmedUpper(std::string s) {
  size_t b = s.find_first_not_of(' ');
  // Text of blanks only must leave here, because substr throws when given npos as its start.
  if (b == std::string::npos) return {};
  s = s.substr(b, s.find_last_not_of(' ') - b + 1);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Widths of several lines are added up; holding the sum at 65535 prevents it from wrapping round
// to a small width.
uint16_t Saturated(unsigned value) { return static_cast<uint16_t>(value > 0xFFFF ? 0xFFFF : value); }

}  // namespace

// The index space has three ranges in a row: main fields, numbered groups and coverage elements.
// The tests rely on that order, and an index beyond them gives "?".
std::string XtrFieldName(uint16_t index) {
  if (index < kXtrMainFieldCount) return kMainFieldNames[index];
  if (index < kXtrCoverageBase) {
    for (int g = 0; g < kXtrGroupCount; ++g) {
      const uint16_t first = GroupField(static_cast<XtrGroup>(g), 1);
      // Group elements are named by number from 1: the index three after the first of DC gives "DC
      // 4".
      if (index >= first && index < first + kXtrGroupSize[g])
        return std::string(kGroupNames[g]) + " " + std::to_string(index - first + 1);
    }
  }
  if (index < kXtrLocatorCount) {
    // The quotient is the group and the remainder the element. With the 13 elements named above,
    // rel 15 is group 1, element 2, so "CI AmountLX".
    const int rel = index - kXtrCoverageBase;
    return std::string(kCoverageGroupNames[rel / kXtrCoverageElementCount]) + " " +
           kCoverageElementNames[rel % kXtrCoverageElementCount];
  }
  return "?";
}

std::string XtrCoverageGroupName(int coverageGroup) {
  return coverageGroup >= 0 && coverageGroup < kXtrCoverageGroupCount ? kCoverageGroupNames[coverageGroup] : "?";
}

// Returns the record length from columns 26 to 29 of a "*" heading, or -1 for other lines. As a
// record length is unsigned, -1 cannot equal one and the caller may compare directly.
int SectionRecordLength(const std::string& line) {
  if (line.empty() || line[0] != '*' || line.size() <= kNameColumns) return -1;
  long value = 0;
  if (!ParseWhole(std::string_view(line).substr(kNameColumns, 4), true, value)) return -1;
  return static_cast<int>(value);
}

// Applies one line to the settings. The position is checked first, so BadPosition leaves
// everything unchanged. policyNumberWidth is changed only by a policy key line.
XtrLineResult ApplyLayoutLine(const std::string& line, tXtrLayoutSettings& s, uint8_t& policyNumberWidth) {
  std::string name = line.substr(0, kNameColumns);
  name.resize(kNameColumns, ' ');
  // Only a to z are raised, so other bytes, such as the 253 tested for continuation fields, pass
  // unchanged.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');

  long position = 0;
  const std::string number = line.size() > kNameColumns ? line.substr(kNameColumns, 4) : std::string();
  if (!ParseWhole(number, true, position) || position == 0 || position > kMaxPosition)
    return XtrLineResult::BadPosition;
  const uint16_t pos = static_cast<uint16_t>(position);
  const std::string rest = line.size() > kNameColumns + 4 ? line.substr(kNameColumns + 4) : std::string();
  // -1 is no error yet: kinds that store only a position ignore it, and the others ask needsWidth.
  const int width = ParseWidth(rest);

  // The row that decides, with the column where its mask starts.
  const tXtrLayoutRow* row = FindRow(MainLayoutRows(), name, 1);
  int coverageGroup = -1;
  if (row != nullptr && (row->Kind == kCoverageGroup || row->Kind == kUserGroup)) {
    int first = 4;
    if (row->Kind == kUserGroup) {
      // Column 10 holds the user group's digit: 3 gives the third group. This relies on
      // consecutive enumerators and on the main row having let through only valid digits.
      coverageGroup = kCovUSR1 + (Col(name, 10) - '1');
      first = 11;
    } else {
      coverageGroup = row->Target;
      if (coverageGroup == kCovW) first = 7;
    }
    // The element's mask is laid on from column first, after the group's part of the name, while
    // its conditions still count from column 1. No fit here makes the whole line NoMatch, although
    // the main table knew the group.
    row = FindRow(CoverageLayoutRows(), name, first);
  } else if (row != nullptr && row->Kind == kGroupTable) {
    row = FindRow(GroupLayoutRows(static_cast<XtrGroup>(row->Target)), name, 1);
  }

  XtrLineResult result = row != nullptr ? XtrLineResult::Matched : XtrLineResult::NoMatch;
  // Replaces position and width together, so the last line for a field wins. A width of 0 is
  // stored where the field's length does not come from the locator.
  auto set = [&](uint16_t index, uint16_t w) { s.Loc[index] = XtrLocator{pos, w}; };
  auto needsWidth = [&]() {
    if (width >= 0) return true;
    result = XtrLineResult::BadWidth;
    return false;
  };

  if (row != nullptr) {
    uint16_t target = row->Target;
    // In the coverage table Target is an element number and needs the group to become a locator
    // index.
    if (coverageGroup >= 0) target = CoverageField(coverageGroup, static_cast<XtrCoverageElement>(row->Target));
    switch (row->Kind) {
      case kPos:
        set(target, 0);
        break;
      case kPosWidth:
        if (needsWidth()) set(target, static_cast<uint16_t>(width));
        break;
      case kPosTrailer:
        set(target, 0);
        if (coverageGroup >= 0) s.TrailerCode[static_cast<size_t>(coverageGroup)] = TrailerCodeOf(rest);
        break;
      case kNameField: {
        set(Ixxxxxx_, static_cast<uint16_t>(width > 0 ? width : 0));
        const char f = Col(name, 9);
        // Column 9 selects the name format: E gives 0, U gives 2 and anything else 1.
        s.NameFormat = f == 'E' ? 0 : f == 'U' ? 2 : 1;
        break;
      }
      case kPolicyKey:
        if (needsWidth()) {
          set(POxxxx_, static_cast<uint16_t>(width));
          policyNumberWidth = static_cast<uint8_t>(width);
        }
        break;
      case kKeptE:
        if (needsWidth()) {
          if (width <= 3) {
            set(Exxxxx_, 0);
            // The locator gets width 0 and the real width is kept apart, where EncodeValues picks
            // its mask of one to three characters from it.
            s.KeptWidthE = static_cast<uint8_t>(width);
          } else {
            result = XtrLineResult::Rejected;
          }
        }
        break;
      case kKeptEL:
        if (needsWidth()) {
          set(ELxxxxA, 0);
          s.KeptWidthEL = static_cast<uint8_t>(width);
        }
        break;
      case kWidthOne:
        if (needsWidth()) {
          if (width == 1)
            set(target, 1);
          else
            result = XtrLineResult::Rejected;
        }
        break;
      case kFlatRateX:
        if (needsWidth()) {
          set(FxxxxxxxxX, 0);
          // Assigned both ways, so a later line with another width turns the four-character form
          // off again.
          s.FourCharacterRate = width == 4;
        }
        break;
      case kDateRule: {
        set(target, 0);
        const size_t quote = rest.find('"');
        // Looks at the character before the comma that precedes the quote: in 7,"DATE" it is the
        // 7. Such a line switches the setting off for the whole layout, and no line switches it
        // back on.
        if (quote != std::string::npos && quote >= 2 && rest[quote - 2] == '7') s.EightDigitDates = false;
        break;
      }
      case kCodeField: {
        const char c = Col(name, 18);
        // The tenth field is written with ":", the character that follows 9 in ASCII.
        if (c >= '1' && c <= '9')
          set(static_cast<uint16_t>(CodeField1 + (c - '1')), 0);
        else if (c == ':')
          set(CodeField10, 0);
        else
          result = XtrLineResult::Rejected;
        break;
      }
      case kTextPart: {
        const char c = Col(name, 19);
        if (c < '1' || c > '8') {
          result = XtrLineResult::Rejected;
          break;
        }
        if (!needsWidth()) break;
        XtrLocator& part = s.Loc[static_cast<size_t>(TextPart1 + (c - '1'))];
        // Several lines may describe one text part: the first sets the position and each one adds
        // its width. Lines of 10 and 5 give one part of 15 from the first line's position, so they
        // must be adjacent and in order.
        if (!part.Defined()) part.Position = pos;
        part.Width = Saturated(static_cast<unsigned>(part.Width) + static_cast<unsigned>(width));
        // Such a line also defines the age field, at this line's own position and not at the start
        // of the joined part.
        if (TrimmedUpper(Description(rest)) == "ORIGINAL AGE") set(ConversionOrigAge, static_cast<uint16_t>(width));
        break;
      }
      case kMonthlyAmount: {
        if (!needsWidth()) break;
        long month = 0;
        // Columns 10 and 11 carry the month: "12" is element 12, while "00" or a text goes to
        // element 13.
        const bool isNumber = ParseWhole(name.substr(9, 2), true, month);
        if (isNumber && month > 12) {
          result = XtrLineResult::Rejected;  // a month above 12: the line is ignored
          break;
        }
        if (!isNumber || month == 0) month = 13;
        set(GroupField(kGroupMV, static_cast<int>(month)), static_cast<uint16_t>(width));
        break;
      }
      default:
        result = XtrLineResult::NoMatch;
        break;
    }
  }

  // Continuation fields of the reinsurer text, whatever the name matched.
  if (Col(name, 21) == 'R' && static_cast<unsigned char>(Col(name, 22)) == 253) {
    // The row's own locator has already been stored by now, so BadWidth here does not mean that
    // the line changed nothing.
    if (width < 0) return XtrLineResult::BadWidth;
    for (int e = Continuation1; e <= Continuation6; ++e) {
      // Takes the first free slot, so the order of the lines is the order of the continuation.
      // When all six are taken, the line adds nothing and the result stays as it was.
      if (!s.Loc[static_cast<size_t>(e)].Defined()) {
        set(static_cast<uint16_t>(e), static_cast<uint16_t>(width));
        if (result == XtrLineResult::NoMatch) result = XtrLineResult::Matched;
        break;
      }
    }
  }
  return result;
}

// Returns whether a heading with this record length was found. If not, settings and
// policyNumberWidth keep the caller's values.
bool LoadLayoutSection(const std::string& fileText, uint16_t recordLength, tXtrLayoutSettings& settings,
                       uint8_t& policyNumberWidth) {
  size_t at = 0;
  bool inSection = false;
  while (at < fileText.size()) {
    size_t end = fileText.find('\n', at);
    if (end == std::string::npos) end = fileText.size();
    std::string line = fileText.substr(at, end - at);
    at = end + 1;
    // Removes the carriage return of a CRLF line end, which would otherwise count as a character
    // of the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inSection) {
      if (SectionRecordLength(line) == recordLength) {
        inSection = true;
        // Clears what an earlier load left, as fields missing from this section must be undefined.
        // policyNumberWidth is not part of the settings and survives unless a policy key line sets
        // it.
        settings = tXtrLayoutSettings{};
      }
      continue;
    }
    // Only the first section with the length is read.
    if (!line.empty() && line[0] == '*') break;
    // The result is dropped on purpose of the loop's flow: a line that is refused does not stop
    // the ones after it.
    ApplyLayoutLine(line, settings, policyNumberWidth);
  }
  return inSection;
}
