// Splitting and joining personal names as the extract keeps them.
#pragma once
#include <cstdint>
#include <string>

// The insured's name as the extract decoding keeps it.
struct tNameRecord {
  std::string FirstName;   // up to 15 characters
  std::string MiddleName;  // up to 10
  std::string LastName;    // up to 20
  std::string NameSuffix;  // up to 20 (JR, SR, III ...)
  bool operator==(const tNameRecord&) const = default;
};

// Options of the configuration record that the name routines read; the
// configuration record's decoding fills them.
struct tTextOptions {
  bool CleanNames = false;  // last names keep only letters and digits
};
extern tTextOptions TextOptions;

// Moves a trailing suffix word (II, III, IV, ESQ, JR, SR, DDS, DR, MD, PHD,
// or a longer word starting with a three-letter one) of the last name into
// `suffix` (cut to 20). With TextOptions.CleanNames the last name is then
// reduced to letters and digits.
void SplitNameSuffix(std::string& lastName, std::string& suffix);

// Moves the last word of the first name into `middleName` (cut to 10) when
// the split point lies beyond `minimum` and the word before it is not a
// surname prefix (O, D, MC, DE, VAN, ...). The extract passes 3.
void SplitMiddleName(std::string& firstName, std::string& middleName, int minimum);

// When `second` is empty or blank: splits `first` at its first comma (which
// becomes a blank) or, without a comma, at its first blank; what follows the
// split point goes to `second`. Without comma and blank `second` becomes
// empty. Each text is cut to its maximum length.
void SplitAtComma(std::string& first, int firstMax, std::string& second, int secondMax);

// "LAST SUFFIX, FIRST MIDDLE", trailing blanks removed from each pair; with a
// width other than 0 the result is PadRight(result, width).
std::string FormatFullName(const tNameRecord& name, uint8_t width);
