// The viewer's selection criteria: the pattern rule, the test of each policy
// group of the fixture statements, the criteria form and its questions
// answered through a scripted UI, the value lists, the criteria search.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/textutil.h"
#include "forms/snapshot.h"
#include "platform/ui.h"
#include "programs/vtre10/criteria.h"
#include "programs/vtre10/criteriaform.h"
#include "programs/vtre10/groups.h"
#include "programs/vtre10/layouts.h"
#include "programs/vtre10/mainwindow.h"
#include "programs/vtre10/pages.h"
#include "programs/vtre10/viewer.h"
#include "records/soafile.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "support/scripted_answers.h"
#include "support/test_util.h"
#include "vtre10_fixture.h"

namespace {

using vttest::ReadFile;
using vttest::TempDir;
using tNames = std::vector<std::string>;

const std::string& FixtureFolder() { return vtre10fixture::ViewerSetFolder(); }

using tScript = vttest::ScriptedAnswers;

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Points the shared SOA object and its companion globals at one file. The previous file is closed
// first, and the group list and browse position start afresh, so nothing carries over from an
// earlier test. ASSERT_TRUE returns from this helper only: on a failed open the caller goes on,
// with Opened and SOAFileName not set here.
void Open(const std::string& folder, const std::string& name) {
  platform::EnsureApplication();
  RegisterValuationCodec(&SOAVL);
  SOA.CloseFile();
  SOAOptions.DataPath = folder + "/";
  SOAOptions.LineEnds = true;
  ASSERT_TRUE(SOA.OpenFile(false, folder + "/" + name));
  SOA.Opened = true;
  SOAFileName = folder + "/" + name;
  InitialiseGroupList();
  BrowsePosition = 0;
}

// Policy numbers of the groups that pass, walking the file group by group.
tNames Passing() {
  tNames out;
  const int64_t count = SOA.RecordCount();
  // The loop has no step of its own; the advance depends on what ReadPolicyGroup found at record
  // n.
  for (int64_t n = 0; n < count;) {
    ReadPolicyGroup(n);
    // The type test comes first, so PolicyMatches is asked about policy records (type 2) only and
    // header or trailer records are passed over. Policy numbers are trimmed so that they compare
    // with plain literals.
    if (NodeRecordType(0) == 2 && PolicyMatches())
      out.push_back(TrimBlanks(IsValuationFile() ? SOAVL.V2->Data.PolicyNumber : SOATX.T2->Data.PolicyNumber));
    // A group takes one record plus one for each coverage: a policy at record 1 with one coverage
    // moves n on by 2, to 3. Without coverages n still moves by 1, so the walk ends.
    n += GroupList.CoverageCount() + 1;
  }
  return out;
}

// Criteria, counter and preferences are globals shared by all the tests here, so each case has to
// start from this state. Preferences 0 also switches off Plans From Menu, which changes how plan
// codes are compared.
void Reset() {
  ClearCriteria();
  Criteria = tCriteria{};
  PoliciesSelected = 0;
  ReportDefaults.SetPreferences(0);
}

// The table fixes the rule: the whole text must match, "*" stands for any run including an empty
// one, "?" for exactly one character, and case and trailing blanks of the text don't count. In
// "S*H*" against SMITH the first star takes MIT and the second takes nothing.
TEST(Vtre10Criteria, PatternMatches) {
  const struct {
    const char* pattern;
    const char* text;
    bool matches;
  } cases[] = {
      {"SM*", "SMITH", true},   {"SM", "SMITH", false}, {"SM", "SM", true},      {"SM?TH", "SMITH", true},
      {"*TH", "SMITH", true},   {"*TH", "SMITHS", false}, {"", "", true},        {"", "A", false},
      {"sm*", "Smith", true},   {"SMITH", "SMITH   ", true}, {"S*H*", "SMITH", true}, {"?", "", false},
      {"*", "", true},          {"SM?TH", "SMTH", false}, {"A*B*C", "AXXBYYC", true}, {"A*B*C", "AXXBYY", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PatternMatches(c.pattern, c.text), c.matches) << c.pattern << " " << c.text;
}

// Each case sets some criteria and names the policies that pass.
TEST(Vtre10Criteria, PolicyMatchesTransactionFile) {
  Open(FixtureFolder(), "TXAB0114.SOA");
  // The setters are lambdas without captures, so they convert to plain function pointers and can
  // reach nothing but the global Criteria. Flags holds 1 for a criterion in use and 2 for a
  // negated one.
  const struct {
    const char* name;
    void (*set)();
    tNames pass;
  } cases[] = {
      {"none", [] {}, {"A1234", "B77", "C300", "D400"}},
      {"ages 40-50", [] { Criteria.Flags[kIssueAge] = 1, Criteria.LowAge = 40, Criteria.HighAge = 50; },
       {"A1234", "B77", "C300"}},
      {"ages 61-70", [] { Criteria.Flags[kIssueAge] = 1, Criteria.LowAge = 61, Criteria.HighAge = 70; }, {}},
      {"ratings 100-150",
       [] { Criteria.Flags[kTableRatings] = 1, Criteria.LowRating = 100, Criteria.HighRating = 150; },
       {"A1234", "B77", "D400"}},
      {"direct G 100000",
       [] { Criteria.Flags[kDirectAmount] = 1, Criteria.DirectAmount = 100000, Criteria.DirectComparison = 0; },
       {"A1234", "B77", "D400"}},
      {"direct E 99999",
       [] { Criteria.Flags[kDirectAmount] = 1, Criteria.DirectAmount = 99999, Criteria.DirectComparison = 2; },
       {"C300"}},
      {"ceded L 50000",
       [] { Criteria.Flags[kCededAmount] = 1, Criteria.CededAmount = 50000, Criteria.CededComparison = 1; },
       {"A1234", "C300"}},
      {"negated PLANA",
       [] {
         // Negation is not the complement over policies: A1234 passes both this case and the plain
         // PLANA case below, and only C300 drops out.
         Criteria.Flags[kPlanCodes] = 2;
         Criteria.PlanList = {{"PLANA     ", true}};
       },
       {"A1234", "B77", "D400"}},
      {"PLANA",
       [] {
         Criteria.Flags[kPlanCodes] = 1;
         Criteria.PlanList = {{"PLANA     ", true}};
       },
       {"A1234", "C300"}},
      {"empty code list", [] { Criteria.Flags[kTransactionCodes] = 1; }, {"A1234", "B77", "C300", "D400"}},
      {"code RV",
       [] {
         Criteria.Flags[kTransactionCodes] = 1;
         // Only the entry marked true is looked for; NB is in the list but does not widen the
         // choice.
         Criteria.TransactionList = {{"NB", false}, {"RV", true}};
       },
       {"A1234", "D400"}},
      {"code NB listed, not picked, negated",
       [] {
         // Though nothing is picked, the negated criterion is not idle: B77 and D400 are refused.
         // Compare the empty list above, which lets all four policies pass.
         Criteria.Flags[kTransactionCodes] = 2;
         Criteria.TransactionList = {{"NB", false}};
       },
       {"A1234", "C300"}},
      {"facultative", [] { Criteria.Flags[kFacultative] = 1; }, {"A1234", "B77"}},
      {"automatic", [] { Criteria.Flags[kAutomatic] = 1; }, {"C300"}},
      {"residence ny",
       [] {
         // Residence codes are compared by case, unlike the name patterns: "ny" finds nobody,
         // while the criteria search further down finds B77 in this same file with "NY".
         Criteria.Flags[kIssueLocation] = 1;
         Criteria.ResidenceCount = 1;
         Criteria.ResidenceCodes[0] = "ny";
       },
       {}},
      {"residence CA TX",
       [] {
         Criteria.Flags[kIssueLocation] = 1;
         // ResidenceCount tells how many slots are in use, so it must be set along with the codes.
         // The codes are alternatives; a policy needs to match just one of them.
         Criteria.ResidenceCount = 2;
         Criteria.ResidenceCodes[0] = "CA";
         Criteria.ResidenceCodes[1] = "TX";
       },
       {"C300", "D400"}},
      {"surname SM*",
       [] { Criteria.Flags[kSurnames] = 1, Criteria.SurnameCount = 1, Criteria.SurnamePatterns[0] = "SM*"; },
       {"B77"}},
      {"policy ?300 and D*",
       [] {
         // Patterns are alternatives too: "?300" takes C300, its "?" standing for the C, and "D*"
         // takes D400.
         Criteria.Flags[kPolicyNumbers] = 1, Criteria.PolicyCount = 2;
         Criteria.PolicyPatterns[0] = "?300", Criteria.PolicyPatterns[1] = "D*";
       },
       {"C300", "D400"}},
      {"insured ID", [] {
         Criteria.Flags[kInsuredID] = 1, Criteria.InsuredIDCount = 1, Criteria.InsuredIDPatterns[0] = "111*";
       }, {"A1234", "B77", "C300", "D400"}},
      {"birth date", [] { Criteria.Flags[kBirthDate] = 1, Criteria.BirthDate = 19600229; },
       {"A1234", "B77", "C300", "D400"}},
      {"issue date 2010", [] {
         Criteria.Flags[kIssueDate] = 1, Criteria.InitialDate = 20100101, Criteria.FinalDate = 20101231;
       }, {"A1234", "B77", "C300", "D400"}},
      {"issue date 2011", [] {
         Criteria.Flags[kIssueDate] = 1, Criteria.InitialDate = 20110101, Criteria.FinalDate = 20111231;
       }, {}},
      {"both names", [] {
         // Both patterns must hold for the policy. The lower-case "jo*" shows that case is ignored
         // here as well.
         Criteria.Flags[kBothNames] = 1, Criteria.FirstNamePattern = "jo*", Criteria.LastNamePattern = "SMITH";
       }, {"B77"}},
      {"substandard (last coverage)", [] { Criteria.Flags[kSubstandard] = 1; }, {"C300"}},
      {"ages and facultative", [] {
         // Different criteria are joined by "and": the ages alone pass A1234, B77 and C300,
         // facultative alone passes A1234 and B77, and together they leave the policies common to
         // both.
         Criteria.Flags[kIssueAge] = 1, Criteria.LowAge = 40, Criteria.HighAge = 50;
         Criteria.Flags[kFacultative] = 1;
       }, {"A1234", "B77"}},
  };
  for (const auto& c : cases) {
    // Clearing before each setter keeps the criteria of one case from narrowing the next.
    Reset();
    c.set();
    EXPECT_EQ(Passing(), c.pass) << c.name;
    // Passing never touches this counter itself; it is raised within the calls made for each
    // group. It agrees with the list only because Reset put it back to 0 before the walk.
    EXPECT_EQ(PoliciesSelected, static_cast<int64_t>(c.pass.size())) << c.name;
  }
  // Plans From Menu: a value occurring anywhere in the plan code.
  Reset();
  ReportDefaults.SetPreferences(kPlansFromMenu);
  Criteria.Flags[kPlanCodes] = 1;
  // "ANB" is found inside PLANB. Its seven trailing blanks are more than the five that follow
  // PLANB in the file's own plan list, so they cannot be part of the comparison.
  Criteria.PlanList = {{"ANB       ", true}};
  EXPECT_EQ(Passing(), (tNames{"A1234", "B77", "D400"}));
  Reset();
  SOA.CloseFile();
}

// The same criteria on a valuation file, where Passing takes the policy number from SOAVL instead
// of SOATX.
TEST(Vtre10Criteria, PolicyMatchesValuationFile) {
  Open(FixtureFolder(), "VLAB0114.VTX");
  Reset();
  Criteria.Flags[kFacultative] = 1;
  EXPECT_EQ(Passing(), (tNames{"A1234", "B77"}));  // F and L
  Reset();
  Criteria.Flags[kAutomatic] = 1;
  EXPECT_EQ(Passing(), tNames{});
  Reset();
  Criteria.Flags[kIssueLocation] = 1;
  Criteria.ResidenceCount = 1;
  Criteria.ResidenceCodes[0] = "NY";
  EXPECT_EQ(Passing(), (tNames{"A1234", "B77"}));
  Reset();
  Criteria.Flags[kTableRatings] = 1;
  Criteria.LowRating = 120;
  Criteria.HighRating = 130;
  EXPECT_EQ(Passing(), tNames{"A1234"});
  Reset();
  SOA.CloseFile();
}

// A policy without coverage records is refused by the substandard test,
// never judged by another policy's coverage.
TEST(Vtre10Criteria, SubstandardWithoutCoverages) {
  TempDir dir;
  {
    // The writer needs its own path and file version in the global options. They are saved here
    // and put back at the end of the block, before Open sets the options for reading.
    const tSOAOptions kept = SOAOptions;
    SOAOptions.DataPath = dir.path() + "/";
    SOAOptions.TransactionFileVersion = 2;
    tN7SOATXClass tx;
    ASSERT_TRUE(tx.OpenTXFiles(true, false, 0, "TXNC0114.VTX"));
    tx.WriteT1();
    // Write order makes the groups: a coverage record belongs to the policy record written before
    // it. RATED gets one coverage; NOCOV is followed directly by the T9 record and so has none.
    tx.T2->Data.PolicyNumber = "RATED";
    tx.WriteT2();
    tx.T3->Data.PolicyNumber = "RATED";
    tx.T3->Data.TableRating = 1750;
    tx.WriteT3();
    // NOCOV is written straight after RATED on purpose of the check: if the coverage of the group
    // before were still looked at, NOCOV would pass the substandard test too.
    tx.T2->Data.PolicyNumber = "NOCOV";
    tx.WriteT2();
    tx.WriteT9();
    // The file must be closed before Open reads it through the other object, SOA.
    tx.CloseFile();
    SOAOptions = kept;
  }
  Open(dir.path(), "TXNC0114.VTX");
  Reset();
  Criteria.Flags[kSubstandard] = 1;
  EXPECT_EQ(Passing(), tNames{"RATED"});
  Reset();
  Criteria.Flags[kIssueAge] = 1;
  // LowAge is 0 after Reset, so the range is 0 to 100. RATED falls within it, while NOCOV has no
  // coverage whose age could be tested.
  Criteria.HighAge = 100;
  EXPECT_EQ(Passing(), tNames{"RATED"});  // every coverage criterion fails without coverages
  Reset();
  // With no criterion set NOCOV passes, which shows that it was refused above by the criteria and
  // not missed by the walk.
  EXPECT_EQ(Passing(), (tNames{"RATED", "NOCOV"}));
  SOA.CloseFile();
}

// The list lines of every kind, against a reviewed golden.
TEST(Vtre10Criteria, ListLinesGolden) {
  Reset();
  // With no flag set the list is not empty but holds this one line.
  EXPECT_EQ(CriteriaLines(), tNames{"Choose all policies"});
  for (int f : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 16, 17, 18}) Criteria.Flags[static_cast<size_t>(f)] = 1;
  Criteria.LowAge = 20, Criteria.HighAge = 65;
  Criteria.LowRating = 100, Criteria.HighRating = 150;
  Criteria.DirectAmount = 100000, Criteria.DirectComparison = 0;
  Criteria.CededAmount = 2500000, Criteria.CededComparison = 1;
  Criteria.InitialDate = 20100101, Criteria.FinalDate = 20141231, Criteria.BirthDate = 19600229;
  Criteria.ResidenceCount = 2, Criteria.ResidenceCodes[0] = "NY", Criteria.ResidenceCodes[1] = "n ";
  Criteria.SurnameCount = 2, Criteria.SurnamePatterns[0] = "SM*", Criteria.SurnamePatterns[1] = "JO";
  Criteria.PolicyCount = 1, Criteria.PolicyPatterns[0] = "A12*";
  Criteria.InsuredIDCount = 1, Criteria.InsuredIDPatterns[0] = "111*";
  Criteria.FirstNamePattern = "MARY  ", Criteria.LastNamePattern = "JONES";
  // PLANB is listed without being picked, so the golden also covers how an unpicked value between
  // two picked ones is treated.
  Criteria.PlanList = {{"PLANA     ", true}, {"PLANB     ", false}, {"PLANC     ", true}};
  Criteria.TransactionList = {{"NB", true}, {"RV", true}};
  std::string text;
  for (const std::string& line : CriteriaLines()) text += line + "\n";
  const std::string path = vttest::SourcePath("tests/data/vtre10/criteria_lines.txt");
  // With VT_UPDATE_GOLDENS set the golden is rewritten just before it is read, so the comparison
  // below cannot fail on content. The changed file has to be checked by eye before it is kept.
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
  EXPECT_EQ(text, ReadFile(path));
  Reset();
}

// The criteria form on a file, offered through the scripted pick list.
class tForm {
 public:
  // The file is opened before the form is built because the boxes offered depend on the kind of
  // file. The global CriteriaForm must point to the form before SelectCriteria runs and for as
  // long as the form lives.
  explicit tForm(const std::string& file) {
    Open(FixtureFolder(), file);
    Reset();
    form = new TfrmCriteriaForm();
    form->setWindowTitle("Criteria");
    CriteriaForm = form;
    form->SelectCriteria();
  }
  ~tForm() {
    // The global is cleared before the delete, so it never points to a destroyed form.
    CriteriaForm = nullptr;
    delete form;
    SOA.CloseFile();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const auto& b : form->Boxes) out.push_back(b.Box->text().toStdString());
    return out;
  }
  std::vector<std::string> List() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->lbCriteriaCheckListBox->count(); ++i)
      out.push_back(form->lbCriteriaCheckListBox->item(i)->text().toStdString());
    return out;
  }
  // Clicks the box whose caption is `caption`.
  void Click(const std::string& caption) {
    // Looks up the plain Caption, not the text on the box, which may carry an "&". A click on a
    // checked box switches the criterion off without questions; on an unchecked one it asks, so a
    // tScript with the answers must already exist.
    for (size_t i = 0; i < form->Boxes.size(); ++i)
      if (form->Boxes[i].Caption == caption) return form->ClickBox(i);
    ADD_FAILURE() << caption;
  }
  bool Checked(const std::string& caption) const {
    for (const auto& b : form->Boxes)
      if (b.Caption == caption) return b.Box->isChecked();
    // An unknown caption reads as unchecked and adds no failure, unlike Click, so a caption used
    // with EXPECT_FALSE must be spelled exactly.
    return false;
  }
  TfrmCriteriaForm* form;
};

TEST(Vtre10CriteriaForm, BoxesOfEachKind) {
  const std::vector<std::string> tx = {"&Facultative Policies", "&Automatic Policies", "&Issue Location",
                                       "&Table Ratings",        "I&ssue Age",          "Iss&ue Date",
                                       "&Birth Date",           "&Direct Amounts",     "&Ceded Face Amounts",
                                       "&Last Name",            "&Match Both Names",   "I&nsuredID",
                                       "&Plan Codes",           "P&olicy Number",      "Substanda&rd",
                                       // the first free character is the blank: no accelerator
                                       "Transaction Codes",     "Summar&y Report"};
  {
    tForm f("TXAB0114.SOA");
    EXPECT_EQ(f.Texts(), tx);
    EXPECT_EQ(f.form->Boxes[4].Hint, "Select Policies in a range of Issue Ages");
    RefreshCriteriaList();
    EXPECT_EQ(f.List(), tNames{"Choose all policies"});
  }
  {
    tForm f("VLAB0114.SOA");
    // A valuation file gets the same boxes without the last two, "Transaction Codes" and "Summary
    // Report".
    EXPECT_EQ(f.Texts(), std::vector<std::string>(tx.begin(), tx.begin() + 15));
  }
}

TEST(Vtre10CriteriaForm, AgesAndRatings) {
  tForm f("TXAB0114.SOA");
  {
    // Equal ages are accepted as a range of one year.
    tScript s("20\n20\n");
    f.Click("Issue Age");
    EXPECT_EQ(Criteria.LowAge, 20);
    EXPECT_EQ(Criteria.HighAge, 20);
    EXPECT_EQ(Criteria.Flags[kIssueAge], 1);
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Enter Lowest Age:||20\nInputBox|Enter Highest Age:||20\n"))
        << s.Transcript();
    EXPECT_TRUE(Has(f.List()[0], "Ages from 20 to 20"));
  }
  f.Click("Issue Age");  // off
  {
    // 19 lies below the low age 20, so the high age is asked again and takes 25; the low age is
    // not asked a second time.
    tScript s("20\n19\n25\n");
    f.Click("Issue Age");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|High Age must exceed Low| 20|25")) << s.Transcript();
    EXPECT_EQ(Criteria.HighAge, 25);
  }
  {
    // Each bound is tried once: 99 is under the minimum of 100 and gives way to 150, then 1001 is
    // over the maximum of 1000 and gives way to 200.
    tScript s("99\n150\n1001\n200\n");
    f.Click("Table Ratings");
    const std::string t = s.Transcript();
    EXPECT_TRUE(Has(t, "InputBox|Low Rating must be at least|100|150")) << t;
    EXPECT_TRUE(Has(t, "InputBox|Enter Highest Rating in Range|Rating must be at least 150.0|1001")) << t;
    EXPECT_TRUE(Has(t, "InputBox|Rating must not exceed|1000|200")) << t;
    EXPECT_EQ(Criteria.LowRating, 150);
    EXPECT_EQ(Criteria.HighRating, 200);
    EXPECT_EQ(Criteria.Flags[kTableRatings], 1);
  }
  f.Click("Table Ratings");  // off
  {
    // The answers run out: the high rating's proposal 100 lies below the
    // low rating 150; the entry ends with the criterion off.
    tScript s("150\n");
    f.Click("Table Ratings");
    EXPECT_EQ(Criteria.Flags[kTableRatings], 0);
    EXPECT_FALSE(f.Checked("Table Ratings"));
  }
  {
    tScript s("abc\n30\n30\n");
    // The box is still on from the block above, and switching it off uses no answer. The second
    // click gets "abc", which is refused, then 30 as the low age and 30 as the high age.
    f.Click("Issue Age");  // off
    f.Click("Issue Age");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Invalid Entry|Try Again|30")) << s.Transcript();
  }
}

TEST(Vtre10CriteriaForm, AmountsAndComparisons) {
  tForm f("TXAB0114.SOA");
  const struct {
    const char* answer;
    int comparison;
  } cases[] = {{"g", 0}, {"x", 2}, {"", 2}, {"L", 1}};
  for (const auto& c : cases) {
    // "x1" is not a number, so the amount is asked again and takes 250000. The letter then gives 0
    // for G and 1 for L in either case; anything else, the empty answer included, gives 2 for
    // "equal to".
    tScript s(std::string("x1\n250000\n") + c.answer + "\n");
    // 9 is none of the three results, so a comparison left over from the case before cannot pass
    // for a new one.
    Criteria.DirectComparison = 9;
    // From the second case on the box is already checked; it has to go off first, or the next
    // click would ask nothing.
    if (f.Checked("Direct Amounts")) f.Click("Direct Amounts");
    f.Click("Direct Amounts");
    EXPECT_EQ(Criteria.DirectComparison, c.comparison) << c.answer;
    EXPECT_EQ(Criteria.DirectAmount, 250000);
    EXPECT_TRUE(Has(s.Transcript(),
                    "InputBox|Compared to 250,000|\"E\"=\"Equal to\"; \"L\"=\"Less than\"; \"G\"=\"Greater than\"|"))
        << s.Transcript();
  }
  {
    tScript s("<Cancel>\n");
    f.Click("Ceded Face Amounts");
    EXPECT_EQ(Criteria.Flags[kCededAmount], 0);
    EXPECT_FALSE(f.Checked("Ceded Face Amounts"));
  }
}

TEST(Vtre10CriteriaForm, PatternsNamesAndDates) {
  tForm f("TXAB0114.SOA");
  {
    // Cancel ends the entry and keeps the patterns given so far. Surnames are stored in upper
    // case.
    tScript s("sm*\nJO\n<Cancel>\n");
    f.Click("Last Name");
    EXPECT_EQ(Criteria.SurnameCount, 2);
    EXPECT_EQ(Criteria.SurnamePatterns[0], "SM*");
    EXPECT_EQ(f.List(), tNames{"Alpha  SM*; JO;"});
  }
  {
    std::string ten;
    // Eleven answers, P0 to P10, for ten slots: the entry stops by itself after P9, so P10 never
    // shows up in the transcript.
    for (int i = 0; i < 11; ++i) ten += "P" + std::to_string(i) + "\n";
    tScript s(ten);
    f.Click("Policy Number");
    EXPECT_EQ(Criteria.PolicyCount, 10);
    EXPECT_EQ(Criteria.Flags[kPolicyNumbers], 1);
    EXPECT_FALSE(Has(s.Transcript(), "|P10"));
  }
  {
    tScript s("<Cancel>\n");
    // The box is on from the block above, so this click turns it off, and the count goes back to 0
    // with the flag.
    f.Click("Policy Number");
    EXPECT_EQ(Criteria.PolicyCount, 0);
    EXPECT_EQ(Criteria.Flags[kPolicyNumbers], 0);
  }
  {
    tScript s("20100101\n20141231\n");
    f.Click("Issue Date");
    EXPECT_EQ(Criteria.InitialDate, 20100101);
    EXPECT_EQ(Criteria.FinalDate, 20141231);
    EXPECT_EQ(Criteria.Flags[kIssueDate], 1);
  }
  {
    // An invalid birth date: only that criterion goes off.
    tScript s("19601399\n<Cancel>\n");
    f.Click("Birth Date");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Date of Birth|Invalid Date format. Use YYYYMMDD|<Cancel>"));
    EXPECT_EQ(Criteria.Flags[kBirthDate], 0);
    EXPECT_FALSE(f.Checked("Birth Date"));
    EXPECT_EQ(Criteria.Flags[kIssueDate], 1);
  }
  f.Click("Issue Date");  // off
  {
    // Cancel on the first date question: the criterion stays off.
    tScript s("<Cancel>\n");
    f.Click("Issue Date");
    EXPECT_EQ(Criteria.Flags[kIssueDate], 0);
    EXPECT_FALSE(f.Checked("Issue Date"));
  }
  {
    // The OK answers the message box, not a date question. Only the final date is then asked
    // again.
    tScript s("20100101\n20090101\nOK\n20100102\n");
    f.Click("Issue Date");
    EXPECT_TRUE(Has(s.Transcript(), "MessageBox|Error||Final Date before Initial Date - Try Again|OK"));
    EXPECT_EQ(Criteria.FinalDate, 20100102);
  }
  {
    tScript s("jo*\nsmith\n");
    f.Click("Match Both Names");
    EXPECT_EQ(Criteria.FirstNamePattern, "jo*");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Last Name||smith"));
  }
}

TEST(Vtre10CriteriaForm, ResidencesAndValueLists) {
  tForm f("TXAB0114.SOA");
  {
    tScript s("ny\nC\n<Cancel>\n");
    f.Click("Issue Location");
    EXPECT_EQ(Criteria.ResidenceCount, 2);
    EXPECT_EQ(Criteria.ResidenceCodes[0], "ny");
    // A single letter is filled up with a blank to two characters, and the case is kept as typed.
    EXPECT_EQ(Criteria.ResidenceCodes[1], "C ");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Enter a Residence Code|e.g. NY for New York (CANCEL when done)|ny\n"
                                    "InputBox|Enter a Residence Code|e.g. NY for New York (CANCEL when done)|C\n"));
  }
  {
    // A 61st code is refused: nothing is written past the 60 slots.
    std::string answers;
    // Only ten different codes occur among the 60 answers, yet the count reaches 60: repeated
    // codes each take a slot.
    for (int i = 0; i < 60; ++i) answers += "Z" + std::to_string(i % 10) + "\n";
    tScript s(answers);
    f.Click("Issue Location");  // off
    f.Click("Issue Location");
    EXPECT_EQ(Criteria.ResidenceCount, 60);
    EXPECT_TRUE(Has(s.Transcript(), "No more than 60 Residence Codes can be chosen"));
  }
  {
    // Typed plan codes, "~" negates.
    tScript s("plana\n~\nplanb\nplanb\n");
    f.Click("Plan Codes");
    EXPECT_EQ(Criteria.Flags[kPlanCodes], 2);
    // Four answers leave two values: "~" only switches the negation, and the second "planb" adds
    // no new entry. Values are stored in upper case, filled with blanks to 10 characters.
    ASSERT_EQ(Criteria.PlanList.size(), 2u);
    EXPECT_EQ(Criteria.PlanList[0].Value, "PLANA     ");
    EXPECT_TRUE(Has(s.Transcript(), "InputBox|Things that DO NOT Match|Enter selected values |planb"));
  }
  f.Click("Plan Codes");  // off
  {
    // Plans From Menu: the plan codes of the file, "&Negate".
    ReportDefaults.SetPreferences(kPlansFromMenu);
    // Collecting the plan codes reads through the file; the position set here must be the current
    // record again afterwards.
    SOA.Seek(5);
    tScript s("1\n3\n0\n");
    // The numbers pick lines of the list: 1 marks PLANA, 3 is the Negate line after the two plans,
    // and 0 ends the choice.
    f.Click("Plan Codes");
    EXPECT_TRUE(Has(s.Transcript(), "PickList|Plans|[ ] PLANA     \\n[ ] PLANB     \\n&Negate\\n&Invert|1\n"))
        << s.Transcript();
    EXPECT_TRUE(Has(s.Transcript(), "PickList|Negate Plans|[x] PLANA"));
    EXPECT_EQ(Criteria.Flags[kPlanCodes], 2);
    EXPECT_TRUE(Criteria.PlanList[0].Selected);
    EXPECT_FALSE(Criteria.PlanList[1].Selected);
    EXPECT_EQ(SOA.CurrentRecord(), 5);
    ReportDefaults.SetPreferences(0);
  }
  {
    tScript s("1\n3\n0\n");
    // The same answers mean something else here: with three codes in the list, 3 is RV and not
    // Negate, so the flag stays 1.
    f.Click("Transaction Codes");
    EXPECT_TRUE(Has(s.Transcript(), "PickList|Transactions |[ ] NB\\n[ ] RN\\n[ ] RV\\n&Negate\\n&Invert|1"))
        << s.Transcript();
    EXPECT_EQ(Criteria.Flags[kTransactionCodes], 1);
    EXPECT_EQ(f.List().back(), "Transactions  NB;RV;");
  }
}

// The search by criteria from the main window.
TEST(Vtre10CriteriaForm, CriteriaSearch) {
  Open(FixtureFolder(), "TXAB0114.SOA");
  Reset();
  auto* window = new Tfrmvtre10f3();
  window->resize(1000, 700);
  window->show();
  window->RefreshMainWindow();
  {
    // 3 opens Issue Location, the third line of the list, NY and Cancel give its codes, and 0
    // closes the list and starts the search.
    tScript s("3\nNY\n<Cancel>\n0\n");
    SearchText.clear();
    window->mnuCriteriaSearchClick();
    const std::string t = s.Transcript();
    EXPECT_TRUE(Has(t, "PickList|Criteria|[ ] Facultative Policies\\n")) << t;
    EXPECT_TRUE(Has(t, "MessageBox|Information||CRITERIA FOUND|OK")) << t;
    // The search stops at the first policy that matches, so the count is 1.
    EXPECT_EQ(PoliciesSelected, 1);
    // The page of B77: its insured and coverage records.
    EXPECT_EQ(window->StatusBar_RecordNumber->text().toStdString(), "6 to 7");
  }
  {
    // N repeats the search from the page shown: round the file to the
    // same policy.
    tScript s("");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier);
    // sendEvent returns only when the key has been handled, so the transcript can be checked at
    // once. The empty script shows that the repeated search asks for no criteria and that a
    // message box without an answer takes OK.
    QApplication::sendEvent(window, &press);
    EXPECT_TRUE(Has(s.Transcript(), "MessageBox|Information||CRITERIA FOUND|OK")) << s.Transcript();
    EXPECT_EQ(PageBuilder.Titles(), (std::vector<std::string>{"T2", "T3"}));
  }
  {
    // N with no search set up: criteria? No; by policy number? No.
    CriteriaMode = false;
    SearchText.clear();
    tScript s("No\nNo\nbrown\n");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_N, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
    const std::string t = s.Transcript();
    EXPECT_TRUE(Has(t, "MessageBox|Information||Do you wish to do a Criteria Search|No\n"
                       "MessageBox|Information||Do you wish to search by Policy Number?|No\n"
                       "InputBox|Enter the Last Name to Search for||brown\n"
                       "MessageBox|Information||BROWN FOUND|OK"))
        << t;
    // The search by name leaves this global mode on; it is cleared so that later tests start
    // without a search set up.
    LastNameMode = false;
  }
  delete window;
  SearchText.clear();
  Reset();
  SOA.CloseFile();
}

// Pictures of the criteria form and the value dialog for review.
TEST(Vtre10CriteriaForm, Pictures) {
  tForm f("TXAB0114.SOA");
  // The prefix keeps the pictures of a run on a virtual display apart from those of an offscreen
  // run, as both go to the same folder.
  const bool x = QGuiApplication::platformName() == "xcb";
  const std::string folder = std::string(VT_BINARY_DIR) + "/vtre10-screens/";
  std::filesystem::create_directories(folder);
  {
    tScript s("ny\n<Cancel>\n");
    f.Click("Issue Location");
  }
  {
    tScript s("40\n50\n");
    f.Click("Issue Age");
  }
  f.form->show();
  // The window needs its pending layout and paint events handled before the picture is taken.
  QApplication::processEvents();
  EXPECT_TRUE(SaveWindowPicture(f.form, folder + (x ? "xvfb_" : "") + "criteria_form.png"));
  // Declared after f, the dialog is destroyed before f deletes the form that was handed to it.
  TfrmCriteriaForm dialog(f.form);
  dialog.MakeValueDialog("Plans");
  for (const char* v : {"PLANA     ", "PLANB     ", "TERM10    "}) dialog.AddBox(v, v, nullptr);
  dialog.Boxes[1].Box->setChecked(true);
  // The layout comes after the last box is added, since it has to place all of them, and before
  // the dialog is shown.
  dialog.LayOutValueDialog();
  dialog.show();
  QApplication::processEvents();
  EXPECT_TRUE(SaveWindowPicture(&dialog, folder + (x ? "xvfb_" : "") + "criteria_values.png"));
}

}  // namespace
