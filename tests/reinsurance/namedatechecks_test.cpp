// The name, birth date and policy date checks, the termination transaction,
// the recapture trailer, the trailer reversal (with the treaty file shut and
// opened again around it) and the reversal to the reverse-to date, on
// in-force lists read from real (empty) PO, RI and RE files.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "files/treaty.h"
#include "records/extract.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changerecording.h"
#include "reinsurance/coveragetransactions.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/namedatechecks.h"
#include "reinsurance/newpolicy.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/renewal.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailerfile.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/trxwriting.h"
#include "tools/enginehand/enginehand.h"

namespace namedatetest {

// Both insureds, the coverages, the cession and the trailer lines of these tests carry this one
// key, so a lookup under another key would find none of the nodes set up here.
constexpr const char* kPolicy = "POL0052124";

// Stands in for the writer of transactions and turns a call into one line of text. It keeps a
// reference to the test's log, not a copy, so the log has to outlive the writer; TearDown takes
// the writer out before the fixture's members go.
class RecordingWriter : public tTransactionWriter {
 public:
  explicit RecordingWriter(std::vector<std::string>& log) : log_(log) {}
  // The line reads name, policy year, code, reason, "rider" or "all" for keepRider, factor,
  // periods and date, parted by blanks. "FA1 4 SV RL rider 1.0 1 20230101" is year 4, code SV,
  // reason RL, riders kept, factor 1.0, one period. The expected strings of the tests depend on
  // this exact order.
  void WriteTransaction(const std::string& name, int policyYear, const std::string& code, const std::string& reason,
                        bool keepRider, double factor, int periods, int32_t date) override {
    char f[16];
    // One decimal gives the factor a fixed text, "1.0" for 1, which std::to_string would write as
    // "1.000000".
    std::snprintf(f, sizeof f, "%.1f", factor);
    log_.push_back(name + " " + std::to_string(policyYear) + " " + code + " " + reason + " " +
                   (keepRider ? "rider" : "all") + " " + f + " " + std::to_string(periods) + " " +
                   std::to_string(date));
  }
  // The prefix "single" sets this call apart from WriteTransaction, so a test that expects an FA1
  // line fails if the code under test takes this path instead. The other arguments are not logged.
  void WriteSingleTransaction(int, const std::string& code, const std::string&, int32_t, bool, bool, bool) override {
    log_.push_back("single " + code);
  }
  void WriteNullTransaction(tRiderRecord*, int, const std::string& code, const std::string&, int32_t,
                            bool) override {
    log_.push_back("null " + code);
  }

 private:
  std::vector<std::string>& log_;
};

// Makes the key suffix of an insured: 0 is the first, 1 the second. The byte has to be set before
// FormatKeySuffix runs on the suffix.
tKeySuffix Insured(uint8_t n) {
  tKeySuffix s;
  s.KeyByte13 = n;
  FormatKeySuffix(s, false);
  return s;
}

tNameRecord Name(const std::string& first, const std::string& last, const std::string& suffix = "") {
  tNameRecord n;
  n.FirstName = first;
  n.LastName = last;
  n.NameSuffix = suffix;
  return n;
}

// The full name is built from the parts, so the parts are filled first. A record made without this
// helper, like the "Not Set" placeholder below, has an empty full name.
tInsuredName XtrName(const std::string& first, const std::string& last, const std::string& suffix = "") {
  tInsuredName n;
  n.FirstName = first;
  n.LastName = last;
  n.NameSuffix = suffix;
  n.FullName = InsuredFullName(n);
  return n;
}

// The shared ground of the tests: one policy with a first insured, its base coverage and a
// recording writer. A test usually adds a cession or a second insured, changes node values with
// Set, calls Ready to put the first insured in hand, fills the extract and then runs the check.
// Results are read from ChangeMask, the change flags, the log, the screen lines and the error
// file.
class NameDateChecks : public basefile::BaseFileTest {
 protected:
  std::vector<std::string> log;
  // The first insured's base coverage in the RI list. It belongs to the list, so it must not be
  // used once TearDown has closed the in-force files.
  tRINode* coverage = nullptr;
  tRiderRecord base;
  // The run flags as found, put back in TearDown because ProgramInfo is global and outlives the
  // test.
  decltype(ProgramInfo.RunFlags) runFlags_{};

  // The in-force files are opened before the lists are filled, and the extract and the writer are
  // in place before a check can run. The fatal assertions matter: the tests use coverage without
  // testing it for null.
  void SetUp() override {
    BaseFileTest::SetUp();
    enginetest::FreshRunInHand();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    ResetAssembly(SelectionInHand());
    enginetest::OpenErrorFile(root);
    ErrorObject.IsEnabled = true;
    // The notes of level 0 go to the run window only, which shows them
    // unless it runs in turbo mode.
    runFlags_ = ProgramInfo.RunFlags;
    // The complement is computed as an int at least, so the cast brings it back to the width of
    // the flags field. Just the turbo bit is cleared; the other flags stay as they were.
    ProgramInfo.RunFlags &= static_cast<decltype(ProgramInfo.RunFlags)>(~kRunTurboMode);
    Xtr.V = tXtrCalculatedType{};
    Xtr.V.PolicyKey = kPolicy;
    MakeStatus(Xtr.V.StatusRecord, 1);
    TransactionsInHand().TrxExtract = tTrxExtract{};
    InstallTransactionWriter(TransactionsInHand(), std::make_unique<RecordingWriter>(log));
    const tKeySuffix first = Insured(0);
    PO.FindOrReadRecord(kPolicy, first, true);
    PO.LoadCurrent();
    // The status goes into the working record first and EncodeRecord then carries it into the
    // node. Status 1 stands on both the extract and the PO side, so a test begins with no
    // difference in status.
    MakeStatus(PO.Working.Values.Status, 1);
    PO.EncodeRecord(*PO.Current);
    RI.FindOrReadRecord(kPolicy, first, 0, true);
    coverage = RI.Current;
    ASSERT_NE(coverage, nullptr);
    // The coverage just read must hang from the first insured's node, since the checks reach it
    // through PO.Head and the tests reach the cessions through coverage->Cessions.
    ASSERT_EQ(PO.Head->Coverages, coverage);
    base.KeyParts = first;
    base.KeyParts.Form3 = "000";
    base.TrailerCode = '0';
    // Both pointers lead to a member of the fixture. TearDown sets them to null, or the global
    // policy state would point into a test object that is gone.
    InHand().BasePolicy = InHand().Rider = &base;
  }
  // Undoes the global state in an order that matters: the writer goes while the log still exists,
  // and the trailer, treaty and in-force files are closed before the base class has its turn.
  void TearDown() override {
    ProgramInfo.RunFlags = runFlags_;
    InstallTransactionWriter(TransactionsInHand(), nullptr);
    PricingInHand().Trailer.Close();
    TY.CloseFile();
    enginetest::CloseInforceFiles();
    ResetAssembly(SelectionInHand());
    enginetest::CloseAll();
    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().PolicyState = tPolicyState{};
    Xtr.V = tXtrCalculatedType{};
    InHand().BasePolicy = InHand().Rider = nullptr;
    TransactionsInHand().TrxExtract = tTrxExtract{};
    BaseFileTest::TearDown();
  }

  // A second insured's node after the first.
  tPORecord* AddInsured() {
    PO.Current = PO.Head;
    PO.FindOrReadRecord(kPolicy, Insured(1), false);
    PO.LoadCurrent();
    MakeStatus(PO.Working.Values.Status, 1);
    PO.EncodeRecord(*PO.Current);
    // The second insured is left current. Tests therefore call Ready before a check, which expects
    // to start at the first insured.
    return PO.Current;
  }
  // Sets a node's values (and the working record while it is current).
  void Set(tPORecord* node, const std::function<void(tPODecodedValues&)>& change) {
    // The change runs twice when the node is current, once on the node and once on the working
    // record. It must therefore assign values and not add to them, or the two copies would differ.
    change(node->Values);
    if (node == PO.Current) change(PO.Working.Values);
  }
  // The first insured current, as the checks find it.
  void Ready() {
    PO.Current = PO.Head;
    PO.LoadCurrent();
  }
  tRENode* AddCession(int32_t paidTo, const std::string& reinsurer = "AA") {
    // The coverage has to be current in the RI list before the cession is looked up, so that the
    // cession is attached to it. The test reads it back through coverage->Cessions.
    RI.Current = coverage;
    RI.LoadCurrent();
    RE.FindOrReadRecord(kPolicy, Insured(0), 0, 1, true);
    MakeStatus(RE.Working.Values.Status, 1);
    REReinsurer(RE.Working.Values) = reinsurer;
    REPaidToDate(RE.Working.Values) = paidTo;
    RE.EncodeRecord(true);
    return coverage->Cessions;
  }
  std::vector<std::string> Screen(int number) {
    char n[8];
    // Message numbers are matched as four digits, so 1006 finds the name notes and 1007 the policy
    // date notes. Screen lines with other numbers do not disturb the counts.
    std::snprintf(n, sizeof n, "%04d", number);
    std::vector<std::string> out;
    for (const std::string& l : enginetest::g_screen)
      if (l.find(n) != std::string::npos) out.push_back(l);
    return out;
  }
  std::string Errors() {
    // Without the flush, text still held in memory would be missing from the file that is read
    // next.
    ErrorObject.Flush();
    return vttest::ReadFile(root + "t$TEST.ERR");
  }
};

// ---- Upper case --------------------------------------------------------------------------------

TEST(Upper1252, FixedTableWhateverTheLocale) {
  // The pairs show why a table is needed instead of one fixed offset. E9 goes to C9, a distance of
  // 20 hex, but 9A goes to 8A, a distance of 10 hex, and FF goes to 9F. F7 must stay, since taking
  // 20 hex off would turn the division sign into the multiplication sign.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"smith", "SMITH"},
      {"o'brien-jones 2", "O'BRIEN-JONES 2"},
      {"\xE9lise \xFC\xF1", "\xC9LISE \xDC\xD1"},     // e acute, u umlaut, n tilde
      {"\x9A\x9C\x9E\xFF", "\x8A\x8C\x8E\x9F"},       // s caron, oe, z caron, y umlaut
      {"\xF7\xDF\xB5\xC9", "\xF7\xDF\xB5\xC9"},       // division sign, sharp s, micro, capitals: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(Upper1252(c.in), c.out) << c.in;
}

// ---- Name --------------------------------------------------------------------------------------

TEST_F(NameDateChecks, NameChangesAreRecordedFromTheFirstInsuredThatDiffersOn) {
  // A difference in the first insured yields a note for both, even where the second is unchanged:
  // case two expects ROBERT to ROBERT. A difference in the second alone yields one note. Upper and
  // lower case, outer blanks and a suffix cut from SENIOR to SENIO do not count as differences.
  struct Case {
    const char* name;
    tNameRecord po1, po2;
    tInsuredName x1, x2;
    std::vector<std::pair<std::string, std::string>> notes;  // from, to of each note in order
  } cases[] = {
      {"the second insured alone", Name("ANN", "SMITH"), Name("ROBERT", "SMITH"), XtrName("ANN", "SMITH"),
       XtrName("BOB", "JONES"), {{"SMITH, ROBERT", "JONES, BOB"}}},
      {"the first insured: both, the second with its own names", Name("ANN", "SMITH"), Name("ROBERT", "SMITH"),
       XtrName("ANNE", "SMITH"), XtrName("ROBERT", "SMITH"),
       {{"SMITH, ANN", "SMITH, ANNE"}, {"SMITH, ROBERT", "SMITH, ROBERT"}}},
      {"case and blanks only", Name("ANN", "SMITH"), Name("\xC9LISE", "SMITH"), XtrName(" ann ", "smith"),
       XtrName("\xE9lise", "Smith"), {}},
      {"an extract suffix longer than the PO keeps", Name("ANN", "SMITH", "JR"), Name("ROBERT", "SMITH", "SENIO"),
       XtrName("ANN", "SMITH", "JR"), XtrName("ROBERT", "SMITH", "SENIOR"), {}},
  };
  tPORecord* second = AddInsured();
  // The locator tells the check that the extract layout has a name field. With an empty locator no
  // names are compared, as the next test shows.
  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{100, 62};  // the extract carries names
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(PO.Head, [&](tPODecodedValues& v) {
      v.Name = c.po1;
      v.FullName = FormatFullName(v.Name, 0);
    });
    Set(second, [&](tPODecodedValues& v) {
      v.Name = c.po2;
      v.FullName = FormatFullName(v.Name, 0);
    });
    InsuredExtract(SelectionInHand(), PO.Head).Present = true;
    InsuredExtract(SelectionInHand(), PO.Head).Name = c.x1;
    InsuredExtract(SelectionInHand(), second).Present = true;
    InsuredExtract(SelectionInHand(), second).Name = c.x2;
    // The extract's own record belongs to the first insured, so it gets the same name as the entry
    // kept for PO.Head.
    Xtr.V.InsuredName = c.x1;
    Ready();
    // The cases share one policy, so screen, mask and flags are emptied each time round. Otherwise
    // a change from one case would show up in the next.
    enginetest::g_screen.clear();
    ChangeMask = 0;
    InHand().ChangeFlags = tChangeFlags{};
    CheckName(InHand(), SelectionInHand());
    const std::vector<std::string> shown = Screen(1006);
    ASSERT_EQ(shown.size(), c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) {
      EXPECT_NE(shown[i].find("from <" + c.notes[i].first + ">"), std::string::npos) << shown[i];
      EXPECT_NE(shown[i].find("to <" + c.notes[i].second + ">"), std::string::npos) << shown[i];
    }
    const bool changed = !c.notes.empty();
    // A name change is bit 8 of the mask, value 256. One bit is expected even where two notes were
    // shown.
    EXPECT_EQ(ChangeMask, changed ? int64_t{1} << 8 : 0);
    EXPECT_EQ(InHand().ChangeFlags.Flags[kNameChangeFlag], changed ? 1 : 0);
    // An unset code is two zero characters, not blanks. It is built with a count because a literal
    // "\0\0" would give an empty string.
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), changed ? "NC" : std::string(2, '\0'));
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), changed ? "CH" : std::string(2, '\0'));
  }  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{};
}

// ChangeMask is never reset here, so a change recorded by any earlier step would make the later
// zero checks fail too.
TEST_F(NameDateChecks, BlankOrMissingExtractNamesOrAFailedPolicySkipTheNameCheck) {
  Set(PO.Head, [](tPODecodedValues& v) {
    v.Name = Name("ANN", "SMITH");
    v.FullName = FormatFullName(v.Name, 0);
  });
  InsuredExtract(SelectionInHand(), PO.Head).Present = true;
  InsuredExtract(SelectionInHand(), PO.Head).Name = XtrName("", "");
  Ready();
  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{100, 62};
  Xtr.V.InsuredName = XtrName("   ", "  ");
  CheckName(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, 0);
  // A layout without name fields: the decoder's "Not Set" placeholder, no
  // full name. The stored name is kept month after month.
  tInsuredName placeholder;
  placeholder.LastName = "Not Set";
  // The locator is still set in this loop, so it is the placeholder itself that stops the check.
  // The blank stored name is tried as well: "Not Set" must not be recorded as a new name there
  // either.
  for (const tNameRecord& stored : {Name("ANN", "SMITH"), Name("", "")}) {
    Set(PO.Head, [&](tPODecodedValues& v) {
      v.Name = stored;
      v.FullName = FormatFullName(v.Name, 0);
    });
    InsuredExtract(SelectionInHand(), PO.Head).Name = placeholder;
    Xtr.V.InsuredName = placeholder;
    Ready();
    CheckName(InHand(), SelectionInHand());
    EXPECT_EQ(ChangeMask, 0) << stored.LastName;
    EXPECT_EQ(InHand().ChangeFlags.Flags[kNameChangeFlag], 0);
  }
  // A name that differs, but the policy failed already.
  InsuredExtract(SelectionInHand(), PO.Head).Name = XtrName("BOB", "JONES");
  Xtr.V.InsuredName = XtrName("BOB", "JONES");
  InHand().PolicyErrorLevel = 3;
  CheckName(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, 0);
  // An extract without the name field: its last name reads "Not Set" and
  // there is nothing to compare.
  InHand().PolicyErrorLevel = 0;
  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{};
  InsuredExtract(SelectionInHand(), PO.Head).Name = XtrName("", "Not Set");
  Xtr.V.InsuredName = XtrName("", "Not Set");
  CheckName(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, 0);
  InsuredExtract(SelectionInHand(), PO.Head).Name = XtrName("BOB", "JONES");
  Xtr.V.InsuredName = XtrName("BOB", "JONES");
  // The same names with the locator back do record a change. This shows that the zeros above came
  // from the conditions under test and not from a check that never fires.
  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{100, 62};
  CheckName(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, int64_t{1} << 8);
  Xtr.Layout.Loc[Ixxxxxx_] = XtrLocator{};
}

// Both names are cut to 50 characters, while the brackets and the text around them are kept whole.
TEST(NameChangeNote, TheRunningTextIsCutAsThePiecesAreAdded) {
  EXPECT_EQ(NameChangeText("SMITH, ANN", "SMITH, ANNE"), "\r\n    from <SMITH, ANN>\r\n      to <SMITH, ANNE>");
  // A PO name that fills the first cut: 12 + 50 characters, then ">" ...
  const std::string text = NameChangeText(std::string(70, 'P'), std::string(70, 'X'));
  EXPECT_EQ(text, "\r\n    from <" + std::string(50, 'P') + ">\r\n      to <" + std::string(50, 'X') + ">");
  // The first line is 12 + 50 + 1 = 63 characters with its line break, and the second is 2 + 10 +
  // 50 + 1 = 63, together 126.
  EXPECT_EQ(text.size(), 126u);
}

// ---- Birth date ----------------------------------------------------------------------------------

TEST_F(NameDateChecks, BirthDateOfTheInsuredThatChanged) {
  // The first insured's dates agree and the second's differ by one day, so the check has to go on
  // past the first node to find the change.
  tPORecord* second = AddInsured();
  Set(PO.Head, [](tPODecodedValues& v) { POBirthDate(v) = 19700101; });
  Set(second, [](tPODecodedValues& v) { POBirthDate(v) = 19720315; });
  InsuredExtract(SelectionInHand(), PO.Head).Present = true;
  InsuredExtract(SelectionInHand(), PO.Head).BirthDate = 19700101;
  InsuredExtract(SelectionInHand(), second).Present = true;
  InsuredExtract(SelectionInHand(), second).BirthDate = 19720316;
  Ready();
  CheckBirthDate(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, int64_t{1} << 14);
  EXPECT_EQ(InHand().ChangeFlags.Flags[kBirthDateChangeFlag], 1);
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "BD");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
  // The policy key parts now name the second insured, whose suffix byte is 1, so the error is
  // filed under the person whose date changed.
  EXPECT_EQ(InHand().PolicyKeyParts.KeyByte13, 1);
  const std::string errors = Errors();
  EXPECT_NE(errors.find("From:" + DateToText(19720315, 4) + " To:" + DateToText(19720316, 4)), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("19700101"), std::string::npos);
  EXPECT_EQ(InHand().PolicyErrorLevel, 1);
}

TEST_F(NameDateChecks, BirthDateWithoutExtractValuesIsNotCompared) {
  // The two dates differ on purpose. With equal dates a mask of zero would say nothing about the
  // Present flag.
  Set(PO.Head, [](tPODecodedValues& v) { POBirthDate(v) = 19700101; });
  InsuredExtract(SelectionInHand(), PO.Head).BirthDate = 19800101;  // not present
  Ready();
  CheckBirthDate(InHand(), SelectionInHand());
  EXPECT_EQ(ChangeMask, 0);
}

// ---- Policy date ---------------------------------------------------------------------------------

TEST_F(NameDateChecks, PolicyDateMovedByWholeReEntryPeriodsIsNoChange) {
  // The extract may hold the original date while the PO date has moved on by count times period
  // years. From 2020 with two periods of 10 the original is 2000, which is no change; 2010 is just
  // one period back and counts as a change. A re-entry in hand suppresses the check even for
  // another date.
  struct Case {
    const char* name;
    int32_t po, xtr;
    uint8_t period, count, reentry;
    bool changed;
  } cases[] = {
      {"same date", 20200101, 20200101, 10, 0, 0, false},
      {"two periods of 10 years", 20200101, 20000101, 10, 2, 0, false},
      {"one period off", 20200101, 20100101, 10, 2, 0, true},
      {"a period counted as an end age", 20200101, 20100101, 0, 1, 0, true},
      {"another date", 20200101, 20200201, 10, 1, 0, true},
      {"a re-entry in hand", 20200101, 20200201, 10, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangeMask = 0;
    InHand().ChangeFlags = tChangeFlags{};
    InHand().ChangeFlags.Flags[kReEntryChangeFlag] = c.reentry;
    base.Plan = tPlanImage{};
    base.Plan.Bytes[kPHImagePeriodWord] = c.period;
    if (std::string(c.name) == "a period counted as an end age") {
      // Here the byte after the period is 1, which makes the 70 an end age and not a number of
      // years. No re-entry shift is worked out from it, so the date ten years back is a change.
      base.Plan.Bytes[kPHImagePeriodWord] = 70;
      base.Plan.Bytes[kPHImagePeriodWord + 1] = 1;
    }
    Set(PO.Head, [&](tPODecodedValues& v) {
      v.Date1 = c.po;
      POReEntryCount(v) = c.count;
    });
    Xtr.V.POxxxxD = c.xtr;
    Ready();
    enginetest::g_screen.clear();
    CheckPolicyDate(InHand());
    EXPECT_EQ(ChangeMask, c.changed ? int64_t{1} << 6 : 0);
    EXPECT_EQ(InHand().ChangeFlags.Flags[kPolicyDateChangeFlag], c.changed ? 1 : 0);
    EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), c.changed ? "PD" : std::string(2, '\0'));
    const std::vector<std::string> shown = Screen(1007);

    ASSERT_EQ(shown.size(), c.changed ? 1u : 0u);
    if (c.changed) {
      // The note gives the PO date first and the extract's date after it, so swapped arguments
      // would be caught.
      EXPECT_NE(shown[0].find(DateToText(c.po, 2) + " Reversing to " + DateToText(c.xtr, 2)), std::string::npos)
          << shown[0];
    }
  }
}

// ---- Terminations --------------------------------------------------------------------------------

TEST_F(NameDateChecks, TerminationWritesFA1WithTheCodeOfItsKind) {
  // With the policy dated 20200101, the paid-to date 20230101 falls at the start of policy year 4
  // (2023 - 2020 + 1). The expected lines carry this paid-to date and not the change date
  // 20230615.
  AddCession(20230101);
  // The code depends on the extract status and, for 88, on the sub-status: 6 gives SV, 5 ME, 9 LC.
  // The last field but one, single, is set for one row and leads to FA with reason CH and no
  // riders kept.
  struct Case {
    uint8_t status, sub, poStatus;
    bool single;
    std::string want;
  } cases[] = {
      {88, 6, 1, false, "FA1 4 SV RL rider 1.0 1 20230101"},
      {86, 0, 1, false, "FA1 4 SV RL rider 1.0 1 20230101"},
      {87, 0, 2, false, "FA1 4 DA TR rider 1.0 1 20230101"},
      {88, 5, 1, false, "FA1 4 ME RL rider 1.0 1 20230101"},
      {88, 9, 1, false, "FA1 4 LC RL rider 1.0 1 20230101"},
      {88, 10, 1, false, "FA1 4 LI RL rider 1.0 1 20230101"},
      {88, 11, 1, false, "FA1 4 WC RL rider 1.0 1 20230101"},
      {88, 8, 1, false, "FA1 4 AJ RL rider 1.0 1 20230101"},
      {88, 20, 1, false, "FA1 4 FA CH all 1.0 1 20230101"},   // reason R: the riders are not kept
      {88, 3, 1, false, "FA1 4 PS CH rider 1.0 1 20230101"},   // sub-status 3 whatever the reason
      {85, 0, 1, true, "FA1 4 FA CH all 1.0 1 20230101"},      // single transaction
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.sub));
    log.clear();
    Set(PO.Head, [&](tPODecodedValues& v) {
      v.Date1 = 20200101;
      POYearsSinceUW(v) = 0;
      MakeStatus(v.Status, c.poStatus);
    });
    MakeStatus(Xtr.V.StatusRecord, c.status);
    Xtr.V.StatusRecord[1] = c.sub;
    Xtr.V.CH = 20230615;
    TransactionsInHand().TrxExtract.SingleTransaction = c.single;
    Ready();
    StatusCheck8_FA(InHand(), TransactionsInHand());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], c.want);
    EXPECT_EQ(Xtr.V.StatusRecord[0], c.poStatus);  // the extract takes the PO status
  }
}

// A coverage is passed over when the ceding company's own cession, with no amount at risk and the
// ratio switch off, equals the face. 100000 of 100000 moves on to the rider; 60000 of 100000 stops
// at the base coverage. RI.Current shows where the search ended.
TEST_F(NameDateChecks, TerminationPassesOverCoveragesTheCompanyKeepsWhole) {
  CompanySetUp.CedingCompanyCode = "ZZ";
  AddCession(20230101, "ZZ");
  REAmountAtRisk(coverage->Cessions->Values) = 0;
  coverage->Cessions->Values.RatioSwitch = 0;
  coverage->Cessions->Values.CededAmount = 100000;
  RIFace(coverage->Values) = 100000;
  RI.FindOrReadRecord(kPolicy, Insured(0), 1, true);
  tRINode* rider = RI.Current;
  ASSERT_NE(rider, nullptr);
  // The rider must directly follow the base coverage, since moving on to the next node is what the
  // first call is expected to do.
  ASSERT_EQ(coverage->Next, rider);
  Set(PO.Head, [](tPODecodedValues& v) { v.Date1 = 20200101; });
  MakeStatus(Xtr.V.StatusRecord, 88);
  Xtr.V.StatusRecord[1] = 6;
  Xtr.V.CH = 20230615;
  Ready();
  StatusCheck8_FA(InHand(), TransactionsInHand());
  EXPECT_EQ(RI.Current, rider);
  // A cession of the company's that does not take the whole face stops there.
  coverage->Cessions->Values.CededAmount = 60000;
  StatusCheck8_FA(InHand(), TransactionsInHand());
  EXPECT_EQ(RI.Current, coverage);
  // Both calls wrote one line. The first still has the date 20230101, although the test gave a
  // cession to the base coverage and none to the rider.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "FA1 4 SV RL rider 1.0 1 20230101");
}

TEST_F(NameDateChecks, TerminationYearFromThePaidToDateOrTheChangeDate) {
  AddCession(20250101);
  Set(PO.Head, [](tPODecodedValues& v) {
    v.Date1 = 20200101;
    POYearsSinceUW(v) = 2;
  });
  Ready();
  // The paid-to date is taken from the cession in hand, so the cession is loaded before the year
  // is asked for.
  RE.LoadRecord(coverage->Cessions);
  Xtr.V.CH = 20191231;  // before the policy date: the paid-to date counts
  // Years from the policy date, plus 1, plus the years since UW: 2025 - 2020 + 1 + 2 = 8. With the
  // change date 20220101 the sum is 2022 - 2020 + 1 + 2 = 5.
  EXPECT_EQ(TerminationPolicyYear(), 8);
  Xtr.V.CH = 20220101;
  EXPECT_EQ(TerminationPolicyYear(), 5);
  // A year beyond its byte fails the policy with the value.
  Xtr.V.CH = 22800101;
  try {
    // 2280 - 2020 + 1 + 2 = 263, which is above 255. The call has to throw instead of wrapping
    // round to 7, and the text must name the full value.
    TerminationPolicyYear();
    FAIL() << "no range error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("263"), std::string::npos) << e.what();
  }
}

TEST_F(NameDateChecks, RecaptureTrailerClosesWithPR3) {
  AddCession(20240701);
  Set(PO.Head, [](tPODecodedValues& v) {
    v.Date1 = 20200701;
    POYearsSinceUW(v) = 1;
  });
  Ready();
  RE.LoadRecord(coverage->Cessions);
  WriteRecaptureTrailer(TransactionsInHand());
  ASSERT_EQ(log.size(), 1u);
  // The four years from 20200701 to 20240701 and the one year since UW give 5. No further 1 is
  // added as for a termination, so the transaction closes the year that ends on the paid-to date.
  EXPECT_EQ(log[0], "PR3 5 rl rl all 1.0 0 20240701");
  // From 1700 to 2024 is 324 years, more than a byte holds, so the same call now throws.
  Set(PO.Head, [](tPODecodedValues& v) { v.Date1 = 17000701; });
  Ready();
  EXPECT_THROW(WriteRecaptureTrailer(TransactionsInHand()), tEngineRangeError);
}

// ---- Trailer reversal ------------------------------------------------------------------------------

class TrailerReversalRun : public NameDateChecks {
 protected:
  // Builds a real trailer file with the Python tool. The two lines of the policy differ in the
  // fifth value alone, 50 against 51, and the first is marked taken, so the scan has one change to
  // find, at duration 5.
  void OpenTrailerBook() {
    const std::string json = std::string(R"({"K": 15, "C": 2, "lines": [
 {"policy": ")") + kPolicy + R"(", "type": "A", "decade": "1", "kind": "V", "status": "taken", "values": [10, 20, 30, 40, 50, 60, 70]},
 {"policy": ")" + kPolicy + R"(", "type": "A", "decade": "1", "kind": "V", "values": [10, 20, 30, 40, 51, 60, 70]}
]})";
    vttest::WriteFile(root + "t.json", json);
    vttest::RunResult r = vttest::Run(
        {vttest::Python(), vttest::SourcePath("tools/bookgen.py"), "trailer", root + "t.json", root + "T.TRL"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string problem;
    bool partial = false;
    // The 15 and 2 repeat K and C of the JSON above. Change them together, as the file is written
    // with one pair and opened with the other.
    ASSERT_TRUE(PricingInHand().Trailer.Open(PricingInHand().TrailerLine, root + "T.TRL", 15, 2, problem, partial))
        << problem;
  }
  // A treaty file with a single record, enough for TreatyFound to prove by a real lookup that the
  // file works after the reversal has shut and opened it.
  void OpenTreaties() {
    tTreatyImage t;
    t.SetText(kTYImageKey, "TRTY00001", kTreatyKeyLength);
    std::string s;
    EncodeTreatyRecord(t, s);
    ASSERT_TRUE(reftest::MakeFile(root, "TY", 9, kTreatyRecordLength, kTreatyVersion, {{"TRTY00001", s}}));
    ASSERT_TRUE(TY.OpenFile("TY", root, "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }
  bool TreatyFound() {
    tTreatyImage image;
    return TY.FindAndReadRecord("TRTY00001", image);
  }
  // Policy dated 1 January 2020, nothing before the initial date.
  void Policy(int32_t changeDate, int32_t paidTo, int32_t processing) {
    // AddCession works on the coverage and loads other records, so Ready comes after it and after
    // the policy date is set, to leave the first insured in hand with that date.
    AddCession(paidTo);
    Set(PO.Head, [](tPODecodedValues& v) { v.Date1 = 20200101; });
    Ready();
    Xtr.V.CH = changeDate;
    ProcessingDate = processing;
  }
};

TEST_F(TrailerReversalRun, AChangedTrailerIsRecordedWithItsCodeAndDuration) {
  OpenTrailerBook();
  OpenTreaties();
  Policy(20230101, 20250101, 20250601);
  ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs());
  // A changed trailer line sets bit 17 and code AR. When no lines are found it is bit 19 and code
  // TC, so the two outcomes can be told apart.
  EXPECT_EQ(ChangeMask, int64_t{1} << 17);
  EXPECT_EQ(InHand().ChangeFlags.Flags[kTrailerChangeFlag], 1);
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "AR");
  EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), "AR");
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingReason), "CH");
  EXPECT_EQ(PricingInHand().TrailerChangeDuration, 5);
  EXPECT_EQ(InHand().Rider, InHand().BasePolicy);
  // The treaty file is open again for the lookups that follow.
  EXPECT_TRUE(TY.DataFile().IsOpen());
  EXPECT_TRUE(TreatyFound());
}

TEST_F(TrailerReversalRun, PaidToTheStartYearAlreadyDoesNothing) {
  OpenTrailerBook();
  OpenTreaties();
  // A change in the third policy year; the first cession is paid to the end
  // of the second.
  Policy(20220315, 20220101, 20250601);
  ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs());
  EXPECT_EQ(ChangeMask, 0);
  EXPECT_EQ(InHand().ChangeFlags.Flags[kTrailerChangeFlag], 0);
  // Two dots are the working code at rest, unlike the pending code, which is two zero characters
  // when unset.
  EXPECT_EQ(CodeText(InHand().PolicyState.WorkingTrxCode), "..");
  EXPECT_TRUE(TreatyFound());
}

TEST_F(TrailerReversalRun, NoTrailerLinesRecordTheGeneralTrailerChange) {
  OpenTreaties();  // no trailer file open: the scan finds nothing
  Policy(20230101, 20250101, 20250601);
  ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs());
  EXPECT_EQ(ChangeMask, int64_t{1} << 19);
  EXPECT_EQ(CodeText(InHand().ChangeFlags.PendingTrxCode), "TC");
  EXPECT_TRUE(TreatyFound());
}

TEST_F(TrailerReversalRun, ATreatyFileThatDoesNotOpenAgainStopsTheRun) {
  OpenTrailerBook();
  OpenTreaties();
  Policy(20230101, 20250101, 20250601);
  // The file is deleted after it was opened, so the first opening succeeds and the failure comes
  // when the reversal tries to open it again.
  ASSERT_EQ(std::remove(TY.Path().c_str()), 0) << TY.Path();
  EXPECT_THROW(ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs()), tEngineIOError);
  EXPECT_EQ(ChangeMask, 0);  // nothing recorded for a scan whose files are lost
  EXPECT_FALSE(TY.DataFile().IsOpen());
}

TEST_F(TrailerReversalRun, YearsBeyondAByteFailThePolicyWithTheValue) {
  OpenTreaties();
  // 2300 - 2020 + 1 = 281 does not fit a byte. The paid-to and processing dates lie later still,
  // so the run does not end early as already paid to the start year.
  Policy(23000101, 23500101, 23500601);
  try {
    ProcessTrailerReversal(InHand(), PricingInHand(), RunInputs());
    FAIL() << "no range error";
  } catch (const tEngineRangeError& e) {
    EXPECT_NE(std::string(e.what()).find("281"), std::string::npos) << e.what();
  }
  // The treaty file has to be usable even after the range error, because other policies of the run
  // may still need their lookups.
  EXPECT_TRUE(TreatyFound());
}

// ---- Reverse-to date -------------------------------------------------------------------------------

TEST_F(NameDateChecks, ReverseToDateIsNotedAtLevelTwo) {
  AddCession(20250101);
  Set(PO.Head, [](tPODecodedValues& v) { v.Date1 = 20200101; });
  Ready();
  Xtr.V.RxxOR = 20240101;
  // An action letter "I" leaves the paid premiums as they are.
  Xtr.V.MANxxxxxxxxxxx_ = 'I';
  // Set to true beforehand so that the expectation below shows the flag being worked out again
  // from the extract's code and not simply left alone.
  RunInputs().XtrEngine.ActionCodeFlag = true;
  ReverseToXtrDate(Engine(), InHand(), TransactionsInHand(), AllocationInHand(), PricingInHand(), SelectionInHand(),
                   RunInputs());
  EXPECT_EQ(RunInputs().XtrEngine.ActionCodeFlag, StatusCheck.XtrCodeIsNZ());
  EXPECT_EQ(RI.Current, coverage);
  // The note raises the policy to level 2, and the error file has to show the reverse-to date
  // itself.
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  const std::string errors = Errors();
  EXPECT_NE(errors.find(DateToText(20240101, 2)), std::string::npos) << errors;
}

}  // namespace namedatetest
