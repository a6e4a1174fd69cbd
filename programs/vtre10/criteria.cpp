/*
 * Keeps the selection criteria of the run, decides whether the policy group just read meets them,
 * and words them for display. PolicyMatches takes the insured's fields straight from the codec
 * objects and fetches the coverages through GroupCoverages the first time a criterion asks for
 * them. Each decoded coverage is also stored in gDecoded under the current GroupReads and file
 * kind, and DecodeCoverageNode hands it out again to later callers. The group must therefore be
 * read before PolicyMatches, and stored coverages lapse as soon as GroupReads changes.
 * MarkCriteriaCoverageFields and CriteriaLines read the same flags as the test.
 */
#include "programs/vtre10/criteria.h"

#include <algorithm>
#include <cstdlib>

#include "core/dates.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "records/soatx.h"
#include "records/soavl.h"

tCriteria Criteria;

// PoolUsed is one count for both value lists, so it may go back to zero only because both are
// emptied here.
void ClearCriteria() {
  Criteria.Flags.fill(0);
  Criteria.PlanList.clear();
  Criteria.TransactionList.clear();
  Criteria.PoolUsed = 0;
}

// The summary flag counts here as well, although PolicyMatches never tests it: a run with that
// flag alone has a criterion but still selects each policy.
bool AnyCriterion() {
  return std::any_of(Criteria.Flags.begin(), Criteria.Flags.end(), [](uint8_t f) { return f != 0; });
}

// The binary search relies on the list being sorted already, so values must enter through here
// only. The index is taken before the insertion because inserting invalidates the iterator.
size_t InsertValue(std::vector<tValueNode>& list, const std::string& value) {
  auto at = std::lower_bound(list.begin(), list.end(), value,
                             [](const tValueNode& n, const std::string& v) { return n.Value < v; });
  if (at != list.end() && at->Value == value) return static_cast<size_t>(at - list.begin());
  Criteria.PoolUsed += value.size();
  const size_t index = static_cast<size_t>(at - list.begin());
  list.insert(at, tValueNode{value, false});
  return index;
}

// Tracing "SM*" against "SMITH": S and M match, the star is noted at 2 with resume 2, and each
// remaining letter then fails and falls back to just after the star, with resume growing to 5. The
// text is used up, i is 3, the pattern's length, and the result is true. "SM" alone has no star to
// fall back on and fails at the I.
bool PatternMatches(const std::string& pattern, const std::string& text) {
  const std::string p = UpperAscii(pattern);
  std::string t = UpperAscii(text);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Greedy walk with one back-up point: the last '*' seen.
  size_t i = 0, j = 0, star = std::string::npos, resume = 0;
  while (j < t.size()) {
    if (i < p.size() && (p[i] == '?' || p[i] == t[j])) {
      ++i;
      ++j;
    } else if (i < p.size() && p[i] == '*') {
      // The star first stands for an empty run; a later mismatch returns here and lengthens that
      // run by one character through resume. Only the last star needs remembering, since an
      // earlier one could gain nothing by taking more.
      star = i++;
      resume = j;
    } else if (star != std::string::npos) {
      i = star + 1;
      j = ++resume;
    } else {
      return false;
    }
  }
  while (i < p.size() && p[i] == '*') ++i;
  return i == p.size();
}

bool TransactionCodeListed(const std::string& code) {
  if (Criteria.TransactionList.empty()) return true;
  // Values are stored without duplicates, so the first equal one decides. A code that is not in a
  // filled list fails even when the list is negated.
  for (const tValueNode& n : Criteria.TransactionList)
    if (n.Value == code) return Criteria.Flags[kTransactionCodes] == 2 ? !n.Selected : n.Selected;
  return false;
}

namespace {

// The fields of one coverage record the tests read.
struct tCoverageFields {
  int IssueAge = 0;
  int TableRating = 0;
  int FlatExtra1 = 0, FlatExtra1Years = 0, FlatExtra2 = 0, FlatExtra2Years = 0;
  int64_t Direct = 0, Ceded = 0;
  int32_t PolicyDate = 0;
  std::string Plan, Code;
};

// The coverage records the criteria test decoded, kept for the report of
// the same group (GroupReads tells which group), so that no coverage is
// decoded twice; the storage is reused from group to group.
struct tDecodedCoverages {
  uint64_t Group = 0;  // GroupReads of the group they belong to, 0: none
  bool Valuation = false;
  std::vector<tSOAT3Fields> TX;
  std::vector<tSOAV3Fields> VL;
  // Held alone tells whether TX or VL has a usable entry at a node; those vectors may still
  // contain data of an earlier group.
  std::vector<bool> Held;  // by group node
};
tDecodedCoverages gDecoded;

// Must run straight after a successful decode of the same node, because it copies whatever the
// codec's coverage object holds at that moment.
void KeepDecodedCoverage(size_t node, bool valuation) {
  tDecodedCoverages& kept = gDecoded;
  // A new group or another file kind drops the marks but not the stored records, whose memory is
  // then overwritten node by node.
  if (kept.Group != GroupReads || kept.Valuation != valuation) {
    kept.Group = GroupReads;
    kept.Valuation = valuation;
    kept.Held.assign(kept.Held.size(), false);
  }
  if (kept.Held.size() <= node) kept.Held.resize(node + 1, false);
  if (valuation) {
    if (kept.VL.size() <= node) kept.VL.resize(node + 1);
    kept.VL[node] = SOAVL.V3->Data;
  } else {
    if (kept.TX.size() <= node) kept.TX.resize(node + 1);
    kept.TX[node] = SOATX.T3->Data;
  }
  kept.Held[node] = true;
}

// The group's coverage records (type 3, at most its coverage count), in
// file order, each decoded from its image (and kept for the report).
std::vector<tCoverageFields> GroupCoverages() {
  std::vector<tCoverageFields> out;
  const bool valuation = IsValuationFile();
  // Coverages are looked for from node 1. A coverage count of 3 gives an end of 4, so nodes 1 to 3
  // are tried; a smaller Used or node count lowers that end and keeps the index within the list.
  const size_t last =
      std::min<size_t>({GroupList.Used, GroupList.Nodes.size(), static_cast<size_t>(GroupList.CoverageCount()) + 1});
  for (size_t node = 1; node < last; ++node) {
    if (NodeRecordType(node) != 3 || !DecodeCoverageNode(node)) continue;
    KeepDecodedCoverage(node, valuation);
    tCoverageFields c;
    if (valuation) {
      const tSOAV3Fields& d = SOAVL.V3->Data;
      // The values are assigned by position, so their order must follow the members of
      // tCoverageFields. Swapping two numbers of the same type would compile and quietly test the
      // wrong field. Code stays empty here, as this branch fills no transaction code.
      c = {d.IssueAge, d.TableRating, d.FlatExtra1Amount, d.FlatExtra1Years, d.FlatExtra2Amount, d.FlatExtra2Years,
           d.DirectFaceAmount, d.ReinsuredFaceAmount, d.ValuationIssueDate, d.PlanCode, ""};
    } else {
      const tSOAT3Fields& d = SOATX.T3->Data;
      c = {d.IssueAge, d.TableRating, d.FlatExtra1, d.FlatExtra1Years, d.FlatExtra2, d.FlatExtra2Years,
           d.DirectFaceAmount, d.ReinsuredFaceAmount, d.PolicyDate, d.PlanCode, d.TransactionCode.substr(0, 2)};
    }
    out.push_back(std::move(c));
  }
  return out;
}

// The sign of the record's amount is dropped first: -150000 against 100000 with comparison 0
// passes as 150000.
bool Compare(int64_t amount, int32_t against, uint8_t comparison) {
  const int64_t a = std::llabs(amount);
  if (comparison == 0) return a >= against;
  if (comparison == 1) return a < against;
  return a == against;
}

// The kPlansFromMenu preference picks the comparison. With it, a selected value without its blanks
// may stand anywhere in the plan, so "B12" finds "AB12". Without it, the value's beginning must
// equal the whole plan, so the padded "AB12      " matches the plan "AB12". With nothing selected,
// matched stays false: flag 1 then refuses the coverage and flag 2 accepts it.
bool PlanListed(const std::string& plan) {
  const bool contains = (ReportDefaults.Preferences() & kPlansFromMenu) != 0;
  bool matched = false;
  for (const tValueNode& n : Criteria.PlanList) {
    if (!n.Selected) continue;
    if (contains) {
      const std::string v = TrimBlanks(n.Value);
      matched = plan.find(v) != std::string::npos;
    } else {
      matched = n.Value.substr(0, plan.size()) == plan;
    }
    if (matched) break;
  }
  return Criteria.Flags[kPlanCodes] == 2 ? !matched : matched;
}

// The text is cut to the 15 characters a pattern can hold, so a pattern of full length can still
// match a longer name.
bool AnyPattern(const std::array<std::string, kPatternSlots>& patterns, int count, const std::string& text) {
  const std::string t = text.substr(0, std::min(text.size(), kPatternWidth));
  for (int i = 0; i < std::min(count, kPatternSlots); ++i)
    if (PatternMatches(patterns[static_cast<size_t>(i)], t)) return true;
  return false;
}

}  // namespace

// Criteria are joined by "and", and a flag of 1 or 2 switches its test on. The insured record must
// already be decoded in the codec object that belongs to the open file's kind.
bool PolicyMatches() {
  const auto& f = Criteria.Flags;
  const tCriteria& c = Criteria;
  const bool valuation = IsValuationFile();
  // The insured record of the group is the codec's insured object.
  const std::string lastName = valuation ? SOAVL.V2->Data.Name.LastName : SOATX.T2->Data.Name.LastName;
  const std::string firstName = valuation ? SOAVL.V2->Data.Name.FirstName : SOATX.T2->Data.Name.FirstName;
  const std::string policy = valuation ? SOAVL.V2->Data.PolicyNumber : SOATX.T2->Data.PolicyNumber;
  const std::string residence =
      (valuation ? SOAVL.V2->Data.PlaceOfResidence : SOATX.T2->Data.PlaceOfResidence).substr(0, 2);
  const std::string insuredID =
      valuation ? SOAVL.V2->Data.AliasID.substr(0, kPatternWidth) : SOATX.T2->Data.SocialSecurityNumber.substr(0, 9);
  const int32_t birth = valuation ? SOAVL.V2->Data.BirthDate : SOATX.T2->Data.Birthdate;
  const char autoFac = valuation ? SOAVL.V2->Data.AutoFacOblig : SOATX.T2->Data.AutoFacOblig;

  // The group's coverages, decoded once when a criterion needs them.
  bool decoded = false;
  std::vector<tCoverageFields> coverages;
  auto groupCoverages = [&]() -> const std::vector<tCoverageFields>& {
    // The flag, not an empty vector, records that the work is done, so a group without coverages
    // is not searched again for the next criterion.
    if (!decoded) {
      coverages = GroupCoverages();
      decoded = true;
    }
    return coverages;
  };
  // One suitable coverage is enough, and each criterion looks for its own: the first coverage may
  // satisfy the age range and the second the amount. A policy without coverages fails any test
  // made this way.
  auto any = [&](auto test) {
    const std::vector<tCoverageFields>& all = groupCoverages();
    return std::any_of(all.begin(), all.end(), test);
  };

  bool ok = true;
  if (ok && f[kIssueAge])
    ok = any([&](const tCoverageFields& v) { return c.LowAge <= v.IssueAge && v.IssueAge <= c.HighAge; });
  if (ok && f[kTableRatings])
    ok = any([&](const tCoverageFields& v) {
      // The record's rating is in tenths of a percent, the criterion in percent: a range of 150 to
      // 200 accepts 1500 to 2000, ends included.
      return c.LowRating * 10 <= v.TableRating && v.TableRating <= c.HighRating * 10;
    });
  if (ok && f[kSurnames]) ok = AnyPattern(c.SurnamePatterns, c.SurnameCount, lastName);
  if (ok && f[kPolicyNumbers]) ok = AnyPattern(c.PolicyPatterns, c.PolicyCount, policy);
  if (ok && f[kIssueLocation]) {
    ok = false;
    for (int i = 0; i < std::min(c.ResidenceCount, kResidenceSlots) && !ok; ++i)
      ok = c.ResidenceCodes[static_cast<size_t>(i)] == residence;
  }
  // With a negated list, one coverage whose plan is not selected is enough for the policy to pass.
  if (ok && f[kPlanCodes]) ok = any([](const tCoverageFields& v) { return PlanListed(v.Plan); });
  if (ok && f[kDirectAmount])
    ok = any([&](const tCoverageFields& v) { return Compare(v.Direct, c.DirectAmount, c.DirectComparison); });
  if (ok && f[kCededAmount])
    ok = any([&](const tCoverageFields& v) { return Compare(v.Ceded, c.CededAmount, c.CededComparison); });
  if (ok && f[kIssueDate])
    ok = any([&](const tCoverageFields& v) { return c.InitialDate <= v.PolicyDate && v.PolicyDate <= c.FinalDate; });
  if (ok && f[kAutomatic]) ok = autoFac == 'A';
  // The two file kinds differ: a valuation record must carry F or L, while a transaction record
  // passes with anything but A or R, a blank included.
  if (ok && f[kFacultative]) ok = valuation ? (autoFac == 'F' || autoFac == 'L') : (autoFac != 'A' && autoFac != 'R');
  if (ok && f[kSubstandard]) {
    // The group's last coverage; a policy without coverages is refused.
    const std::vector<tCoverageFields>& all = groupCoverages();
    ok = false;
    if (!all.empty()) {
      const tCoverageFields& v = all.back();
      // A flat extra counts only with both an amount and a number of years. A rating of exactly
      // 1000 is the standard 100 percent and does not count.
      ok = (v.FlatExtra1 != 0 && v.FlatExtra1Years != 0) || (v.FlatExtra2 != 0 && v.FlatExtra2Years != 0) ||
           v.TableRating > 1000;
    }
  }
  if (ok && f[kTransactionCodes]) ok = any([](const tCoverageFields& v) { return TransactionCodeListed(v.Code); });
  if (ok && f[kInsuredID]) ok = AnyPattern(c.InsuredIDPatterns, c.InsuredIDCount, insuredID);
  if (ok && f[kBirthDate]) ok = birth == c.BirthDate;
  if (ok && f[kBothNames])
    ok = PatternMatches(c.FirstNamePattern, firstName.substr(0, std::min(firstName.size(), kPatternWidth))) &&
         PatternMatches(c.LastNamePattern, lastName.substr(0, std::min(lastName.size(), kPatternWidth)));
  // Counting is a side effect of the test, so calling this twice for one group would count the
  // policy twice.
  if (ok) ++PoliciesSelected;
  return ok;
}

// Has to stay in step with PolicyMatches: a coverage field that a criterion reads but that is not
// marked here would be missing from the wanted set. Marks are only added, so those the caller has
// already set remain. Criteria on the insured record need no mark.
void MarkCriteriaCoverageFields(tSOAT3Class::tRefs& wanted) {
  const auto& f = Criteria.Flags;
  if (f[kIssueAge]) wanted.IssueAge = 1;
  if (f[kTableRatings] || f[kSubstandard]) wanted.TableRating = 1;
  if (f[kSubstandard]) wanted.FlatExtra1 = wanted.FlatExtra1Years = wanted.FlatExtra2 = wanted.FlatExtra2Years = 1;
  if (f[kPlanCodes]) wanted.PlanCode = 1;
  if (f[kDirectAmount]) wanted.DirectFaceAmount = 1;
  if (f[kCededAmount]) wanted.ReinsuredFaceAmount = 1;
  if (f[kIssueDate]) wanted.PolicyDate = 1;
  if (f[kTransactionCodes]) wanted.TransactionCode = 1;
}

bool DecodeCoverageNode(size_t node) {
  const tDecodedCoverages& kept = gDecoded;
  const bool valuation = IsValuationFile();
  // The stored copy is used only when group, file kind and node all agree; otherwise the node is
  // decoded from its image. The copy is assigned into the codec's object, so callers read the same
  // place either way.
  if (kept.Group != GroupReads || kept.Valuation != valuation || node >= kept.Held.size() || !kept.Held[node])
    return DecodeGroupNode(node);
  if (valuation)
    SOAVL.V3->Data = kept.VL[node];
  else
    SOATX.T3->Data = kept.TX[node];
  return true;
}

namespace {

std::string Pic(const char* mask, double value) { return FormatPictureText(mask, value); }

const char* ComparisonText(uint8_t comparison) {
  if (comparison == 0) return ">= ";
  if (comparison == 1) return "< ";
  return "= ";
}

// Each pattern gets a blank before and a semicolon after it, so SM* and JO* read " SM*; JO*;".
// Slots past the count may hold older text and are left out.
std::string Patterns(const std::array<std::string, kPatternSlots>& patterns, int count) {
  std::string out;
  for (int i = 0; i < std::min(count, kPatternSlots); ++i) out += " " + patterns[static_cast<size_t>(i)] + ";";
  return out;
}

std::string Selected(const std::vector<tValueNode>& list) {
  std::string out;
  for (const tValueNode& n : list)
    if (n.Selected) out += n.Value + ";";
  return out;
}

}  // namespace

// The lines follow the fixed order below, not the order in which the user chose the criteria.
std::vector<std::string> CriteriaLines() {
  const tCriteria& c = Criteria;
  const auto& f = c.Flags;
  std::vector<std::string> lines;
  if (f[kFacultative]) lines.push_back("Facultative Policies Only");
  if (f[kAutomatic]) lines.push_back("Automatic Policies Only");
  if (f[kTableRatings])
    lines.push_back("Rating Range from " + Pic("BBB.B", c.LowRating) + " to " + Pic("BBB.B", c.HighRating));
  if (f[kIssueAge]) lines.push_back("Ages from " + Pic("BB", c.LowAge) + " to " + Pic("BB", c.HighAge));
  if (f[kCededAmount])
    lines.push_back(std::string("Ceded Amounts ") + ComparisonText(c.CededComparison) +
                    Pic("BB,BBB,BBB", c.CededAmount));
  if (f[kDirectAmount])
    lines.push_back(std::string("Face Amounts ") + ComparisonText(c.DirectComparison) +
                    Pic("BB,BBB,BBB", c.DirectAmount));
  if (f[kIssueDate]) {
    // A date of zero or less means that end was not given, so its line is dropped.
    if (c.InitialDate > 0) lines.push_back("Issued on or After " + DateToText(c.InitialDate, 4));
    if (c.FinalDate > 0) lines.push_back("  and on or Before " + DateToText(c.FinalDate, 4));
  }
  if (f[kInsuredID]) lines.push_back("Insured ID Equal to ");
  if (f[kBirthDate]) lines.push_back("Date of Birth Equal to " + DateToText(c.BirthDate, 4));
  if (f[kBothNames])
    lines.push_back("Insured name Equal to " + TrimBlanks(c.FirstNamePattern) + " " + TrimBlanks(c.LastNamePattern));
  if (f[kIssueLocation]) {
    std::string line = "Residence   ";
    for (int i = 0; i < std::min(c.ResidenceCount, kResidenceSlots); ++i)
      line += c.ResidenceCodes[static_cast<size_t>(i)] + ";";
    lines.push_back(line);
  }
  if (f[kSubstandard]) lines.push_back("Substandard Policies");
  if (f[kPlanCodes]) lines.push_back("Plans " + Selected(c.PlanList));
  if (f[kTransactionCodes]) lines.push_back("Transactions  " + Selected(c.TransactionList));
  if (f[kSurnames]) lines.push_back("Alpha " + Patterns(c.SurnamePatterns, c.SurnameCount));
  if (f[kPolicyNumbers]) lines.push_back("Policy " + Patterns(c.PolicyPatterns, c.PolicyCount));
  if (f[kInsuredID]) lines.push_back("ID " + Patterns(c.InsuredIDPatterns, c.InsuredIDCount));
  if (f[kSummaryReport]) lines.push_back("Summary of Totals for each Ceding Company ");
  if (lines.empty()) lines.push_back("Choose all policies");
  return lines;
}
