// Selection criteria of the viewer's reports and criteria search: the one
// criteria state of the run, the test of a policy group against it and the
// lines that tell the user which criteria are in force.
//
// The flags are one byte each (0 off, 1 on; the plan and transaction-code
// lists use 2 for "on and negated"). Counts, pattern slots, amounts, dates
// and ranges live for the whole run; ClearCriteria empties only the flags
// and the value lists.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/soatxrecords.h"

enum tCriterion : int {
  kIssueAge = 0,
  kSurnames = 1,
  kAutomatic = 2,
  kDirectAmount = 3,
  kCededAmount = 4,
  kIssueDate = 5,
  kBirthDate = 6,
  kFacultative = 7,
  kInsuredID = 8,
  kBothNames = 9,
  kPlanCodes = 10,
  kPolicyNumbers = 11,
  kTableRatings = 12,
  kIssueLocation = 14,
  kSubstandard = 16,
  kSummaryReport = 17,
  kTransactionCodes = 18,
  kCriterionFlags = 19
};

// A value list: values of one width, ascending by their bytes, without
// duplicates, each with its selected mark.
struct tValueNode {
  std::string Value;
  bool Selected = false;
};

constexpr size_t kValuePoolSize = 2500;
constexpr int kResidenceSlots = 60;
constexpr int kPatternSlots = 10;
constexpr size_t kPatternWidth = 15;

struct tCriteria {
  std::array<uint8_t, kCriterionFlags> Flags{};
  uint8_t LowAge = 0, HighAge = 0;
  double LowRating = 0, HighRating = 0;  // percent, 100 = standard
  int32_t DirectAmount = 0, CededAmount = 0;
  uint8_t DirectComparison = 0, CededComparison = 0;  // 0 at least, 1 less than, 2 equal
  int32_t InitialDate = 0, FinalDate = 0, BirthDate = 0;
  std::array<std::string, kResidenceSlots> ResidenceCodes{};  // two characters each
  int ResidenceCount = 0;
  std::array<std::string, kPatternSlots> SurnamePatterns{}, InsuredIDPatterns{}, PolicyPatterns{};
  int SurnameCount = 0, InsuredIDCount = 0, PolicyCount = 0;
  std::string FirstNamePattern, LastNamePattern;
  std::vector<tValueNode> PlanList, TransactionList;
  size_t PoolUsed = 0;  // bytes of the value pool taken by the lists' values
  bool NegateMode = false;
};
extern tCriteria Criteria;

// All 19 flags off, the value lists empty and the pool back to its start.
void ClearCriteria();
// Any of the 19 flags set.
bool AnyCriterion();
// Inserts a value in ascending order (no duplicate); returns its index.
// The pool is not touched for a value already listed.
size_t InsertValue(std::vector<tValueNode>& list, const std::string& value);

// '?' one character, '*' any run; upper case on both sides, trailing blanks
// of the text ignored; the pattern covers the whole text.
bool PatternMatches(const std::string& pattern, const std::string& text);
// The transaction-code list: true when empty; otherwise the first equal
// value's mark, inverted when the list is negated; false when not listed.
bool TransactionCodeListed(const std::string& code);
// The test of the policy group just read (ReadPolicyGroup): the criteria in
// their fixed order, each only while the result is still true. A passing
// policy counts in PoliciesSelected. The codec's coverage record object holds
// one of the group's coverages afterwards.
bool PolicyMatches();

// Marks in `wanted` (places set to 1) the coverage fields of a transaction
// statement that the criteria in force read.
void MarkCriteriaCoverageFields(tSOAT3Class::tRefs& wanted);

// Puts coverage node `node` of the group just read into the codec's coverage
// record object: as the criteria test decoded it when it did, otherwise
// decoded from its image (DecodeGroupNode). False for a node that is no
// coverage record.
bool DecodeCoverageNode(size_t node);

// The lines of the criteria in force, as the criteria form lists them;
// "Choose all policies" alone when none is set.
std::vector<std::string> CriteriaLines();
