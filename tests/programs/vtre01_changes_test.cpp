// A changed in-force month through vtre01 as a user runs it: a month of new
// business on the small generated company (bookgen.py scenario, without its
// joint policy), then the next month's extract edited by "bookgen.py
// changes" with one change per policy, and vtre01 again. The transaction
// database, the in-force files and the error file of the changed month are
// compared with reviewed goldens in tests/data/vtre01/changes/, whose
// transactions are listed and worked out in expected.md beside them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include "support/scenario_tree.h"
#include "support/test_util.h"

namespace {

using vttest::BinPath;
using vttest::ReadFile;
using vttest::RunResult;
using vttest::SourcePath;
using vttest::TempDir;
namespace fs = std::filesystem;

// The month-1 book: the scenario's policies but its joint one.
const char* const kMonthOne =
    R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
        "drop": ["S000000160"], "changes": []})";

// February: a face decrease after issue (blank action), a new benefit, an
// ended benefit, a sex correction and a face increase on the policy date
// (action "*"); S000000120 as it was.
const char* const kMonthTwo =
    R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
        "changes": [
          {"policy": "S000000110", "kind": "face", "value": "800000", "date": "20240215"},
          {"policy": "S000000130", "kind": "benefit", "value": "ABCADB", "face": 100000, "date": "20240215"},
          {"policy": "S000000140", "kind": "endbenefit", "date": "20240215"},
          {"policy": "S000000150", "kind": "sex", "value": "F"},
          {"policy": "S000000170", "kind": "face", "value": "500000", "date": "20240122", "action": "*"}]})";

class ChangesRun : public ::testing::Test {
 protected:
  void SetUp() override { Make("26", "27"); }
  // The company with the coverage and cession files' key sizes; 26 and 27
  // are the stored keys' own lengths (the policy file's is 25).
  void Make(const std::string& riKey, const std::string& reKey, const std::string& monthOne = kMonthOne) {
    const std::string root = Root();
    ASSERT_NO_FATAL_FAILURE(vttest::MakeRunCompany(root, riKey, reKey));
    RunResult r = vttest::Run({vttest::Python(), SourcePath("tools/bookgen.py"), "scenario", Data(), "--month", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Edit(monthOne);
    for (const char* ops : {"ph.ops", "rf.ops", "ty.ops", "rs.ops"}) {
      r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/" + ops});
      ASSERT_EQ(r.exitCode, 0) << ops << r.err;
    }
    fs::copy_file(Data() + "/EXTRACT.cnf", root + "/EXTRACT.cnf");
  }
  std::string Root() const { return dir / "tree"; }
  std::string Data() const { return dir / "tree/data/01"; }
  // "bookgen.py changes" with `description` on the month's extract.
  void Edit(const std::string& description) {
    vttest::WriteFile(Data() + "/changes.json", description);
    RunResult r = vttest::Run(
        {vttest::Python(), SourcePath("tools/bookgen.py"), "changes", Data() + "/changes.json", Data()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  // The next month's extract in place of this month's.
  void NextMonth(const std::string& description) {
    Edit(description);
    fs::copy_file(Data() + "/NEXT.XTR", Data() + "/EKRE01IN.XTR", fs::copy_options::overwrite_existing);
  }
  // February again from the files January left (kept in `january`), with
  // no change: its key file equals `keys` byte for byte and its transaction
  // file equals `tx` up to the closing X9 (the last 100-byte record), which
  // counts the policy rolled back. `clean` gets that transaction file.
  void ExpectTheMonthWithoutTheChange(const std::string& january, const std::string& tx, const std::string& keys,
                                      std::string& clean) {
    fs::remove_all(Data());
    fs::copy(january, Data(), fs::copy_options::recursive);
    NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected", "changes": []})");
    RunResult r = Vtre01("20240229");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(keys, ReadFile(Data() + "/T$TX.Key"));
    clean = ReadFile(Data() + "/n7TX0224.vtx");
    ASSERT_EQ(tx.size(), clean.size());
    ASSERT_GE(tx.size(), 200u);
    EXPECT_EQ(tx.substr(0, tx.size() - 100), clean.substr(0, clean.size() - 100));
  }
  RunResult Vtre01(const std::string& date) {
    const std::map<std::string, std::string> env = {{"VT_CLOCK", "20240315103000"}, {"DISPLAY", ""},
                                                    {"WAYLAND_DISPLAY", ""},        {"VT_UI_SCRIPT", ""},
                                                    {"QT_QPA_PLATFORM", "offscreen"}, {"XDG_RUNTIME_DIR", dir.path()}};
    return vttest::Run({BinPath("vtre01"), "ABC", "01", "RUN", date}, env, Root());
  }
  std::string Dump(const std::vector<std::string>& argv) {
    RunResult r = vttest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
  }
  std::string TxDump(const std::string& file) {
    return Dump({BinPath("vttxdump"), Data() + "/" + file, "--keys", Data() + "/T$TX.Key"});
  }
  std::string InforceDump(const std::string& type) {
    return Dump({BinPath("vtinforcedump"), "--type", type, Data() + "/" + type});
  }
  void ExpectGolden(const std::string& text, const std::string& golden) {
    const std::string path = SourcePath("tests/data/vtre01/changes/" + golden);
    if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, text);
    ASSERT_TRUE(vttest::Exists(path)) << path;
    EXPECT_EQ(text, ReadFile(path)) << golden;
  }
  // January's new business, then February with `description`.
  void TwoMonths(const std::string& description) {
    RunResult r = Vtre01("20240131");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
    NextMonth(description);
    r = Vtre01("20240229");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
  TempDir dir;
};

// The tests run under the name `ctest -R vtre01_changes` selects.
using vtre01_changes = ChangesRun;

TEST_F(vtre01_changes, OneChangePerPolicyEqualsTheReviewedGoldens) {
  TwoMonths(kMonthTwo);
  // What the checks record for each change, as the generator expects it.
  ExpectGolden(ReadFile(Data() + "/NEXT.expected"), "month2.expected");
  ExpectGolden(TxDump("n7TX0224.vtx"), "month2.txdump");
  ExpectGolden(InforceDump("PO"), "month2.po");
  ExpectGolden(InforceDump("RI"), "month2.ri");
  ExpectGolden(InforceDump("RE"), "month2.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "month2.err");
}

// Files whose key size is above the stored key's length (the key is filled
// with blanks) give the same changed month.
class WideKeys : public ChangesRun {
 protected:
  void SetUp() override { Make("28", "30"); }
};
using vtre01_changes_wide = WideKeys;

TEST_F(vtre01_changes_wide, KeySizesAboveTheStoredKeysGiveTheSameMonth) {
  TwoMonths(kMonthTwo);
  ExpectGolden(TxDump("n7TX0224.vtx"), "month2.txdump");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "month2.err");
  const std::string re = InforceDump("RE");
  EXPECT_NE(re.find("key size 30, 212-byte records, 20 keys\n"), std::string::npos) << re.substr(0, 200);
}

// A book whose extract carries the insured's name; S000000170 (annual,
// paid to 22 January 2025) changes its name in February: one null
// transaction for all its coverages, with the code "NC" and the reason
// "CH", no premium, and the new name in its policy record.
class NamedBook : public ChangesRun {
 protected:
  void SetUp() override {
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "fields": [["INSURED NAME", 32]],
             "changes": [{"policy": "S000000110", "kind": "name", "value": "BAKER ALICE"},
                         {"policy": "S000000170", "kind": "name", "value": "CARTER BRUNO"}]})");
  }
};
using vtre01_changes_name = NamedBook;

TEST_F(vtre01_changes_name, ANameChangeOnAPolicyPaidAheadWritesOneNullTransaction) {
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000170", "kind": "name", "value": "CARTER-LEE BRUNO"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000170 1006 NC 8 20240122\n");
  const std::string tx = TxDump("n7TX0224.vtx");
  const size_t at = tx.find("policy key \"S000000170\"");
  ASSERT_NE(at, std::string::npos) << tx;
  const std::string policy = tx.substr(at, tx.find(" X9\n") - at);
  // X2, one X3, one X4 and X5 (the one cession, ZZ 250,000).
  size_t x3 = 0, x4 = 0;
  for (size_t i = 0; (i = policy.find(" X3\n", i)) != std::string::npos; ++i) ++x3;
  for (size_t i = 0; (i = policy.find(" X4\n", i)) != std::string::npos; ++i) ++x4;
  EXPECT_EQ(x3, 1u) << policy;
  EXPECT_EQ(x4, 1u) << policy;
  EXPECT_NE(policy.find("numbers 2 3 \"CH\" \"NC\"\n"), std::string::npos) << policy;
  EXPECT_NE(policy.find("amounts 1-11 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << policy;
  EXPECT_NE(policy.find("numbers 12-17 0 250000 0 250000 0 0\n"), std::string::npos) << policy;
  const std::string po = InforceDump("PO");
  EXPECT_NE(po.find("FullName: [CARTER-LEE, BRUNO]"), std::string::npos) << po;
  EXPECT_NE(po.find("FullName: [BAKER, ALICE]"), std::string::npos) << po;
  // S000000110 kept its name: nothing written for it.
  EXPECT_EQ(tx.find("policy key \"S000000110\""), std::string::npos);
}

// A face increase after issue under a blank action: S000000110 (1,000,000:
// ZZ 250,000 retained, AA and BB 375,000 each) goes to 1,200,000: its
// retention is used up, so the 200,000 more goes to the reinsurers (AA and
// BB 100,000 more each) and the retained cession stays 250,000.
TEST_F(vtre01_changes, AFaceIncreaseAfterIssueKeepsToTheRetention) {
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000110", "kind": "face", "value": "1200000", "date": "20240215"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000110 1003 IC 9 20240215\n");
  ExpectGolden(TxDump("n7TX0224.vtx"), "increase.txdump");
  ExpectGolden(InforceDump("RI"), "increase.ri");
  ExpectGolden(InforceDump("RE"), "increase.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "increase.err");
}

// Treaties with a face-reduction rule: the company's month 1 with `rule` in
// each of its three treaties of the plan ABCWL (the retained ZZ, AA and BB),
// then face decreases after issue under a blank action; the goldens are in
// faces/, worked out in faces/expected.md.
class ReductionRule : public ChangesRun {
 protected:
  void SetUp() override {}
  void WithRule(int rule) {
    const std::string r = std::to_string(rule);
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "changes": [],
             "rules": {"ABC00ZZ01": )" + r + R"(, "ABC01AA01": )" + r + R"(, "ABC02BB01": )" + r + "}}");
  }
  void ExpectGoldens(const std::string& name) {
    ExpectGolden(TxDump("n7TX0224.vtx"), "faces/" + name + ".txdump");
    ExpectGolden(InforceDump("RI"), "faces/" + name + ".ri");
    ExpectGolden(InforceDump("RE"), "faces/" + name + ".re");
    ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "faces/" + name + ".err");
  }
  // The changed month run again on its own output writes no transaction
  // and leaves the in-force records as they are.
  void ExpectTheMonthAgainWritesNothing() {
    const std::string ri = InforceDump("RI"), re = InforceDump("RE");
    // A finished month is not run again; the engine runs again on the files it left.
    ASSERT_EQ(Vtre01("20240229").exitCode, 1);
    vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
    RunResult r = Vtre01("20240229");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string again = TxDump("n7TX0224.vtx");
    EXPECT_NE(again.find("record 1 X9\n  numbers 1-3 0 0 0\n"), std::string::npos) << again;
    EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
    EXPECT_EQ(InforceDump("RI"), ri);
    EXPECT_EQ(InforceDump("RE"), re);
  }
};
using vtre01_changes_faces = ReductionRule;

// Rule 1: the retained cession keeps its amount and the reinsurers' share
// the rest: S000000110 1,000,000 to 800,000 (ZZ 250,000, AA and BB 275,000
// each).
TEST_F(vtre01_changes_faces, UnderRuleOneTheRetainedCessionKeepsItsAmount) {
  WithRule(1);
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000110", "kind": "face", "value": "800000", "date": "20240215"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000110 1003 DC 9 20240215\n");
  ExpectGoldens("rule1");
  ExpectTheMonthAgainWritesNothing();
}

// Rule 2: the coverage is allocated afresh: S000000110 1,000,000 to
// 200,000 is all retained, and AA and BB, no longer there, are written off
// ("NT"/"TR") in reversal.
TEST_F(vtre01_changes_faces, UnderRuleTwoTheCoverageIsAllocatedAfresh) {
  WithRule(2);
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000110", "kind": "face", "value": "200000", "date": "20240215"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000110 1003 DC 9 20240215\n");
  ExpectGoldens("rule2");
  ExpectTheMonthAgainWritesNothing();
}

// Without a face-reduction rule every cession is reduced in proportion:
// S000000110 1,000,000 to 777,785 (factor 0.777785) rounds to ZZ 194,446,
// AA and BB 291,669 each, one short of the face; the balancing cession,
// the first retained one, takes it: ZZ 194,447 (AA and BB, though they end
// in 9, keep their amounts).
TEST_F(vtre01_changes_faces, AProportionalDecreaseGivesTheRoundingToTheBalancingCession) {
  Make("26", "27");
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000110", "kind": "face", "value": "777785", "date": "20240215"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000110 1003 DC 9 20240215\n");
  ExpectGoldens("rounding");
  ExpectTheMonthAgainWritesNothing();
}

// Cessions that do not add up to the face: a company whose four
// reinsurers (AA, BB and the copies CC and DD of AA's treaty) share what
// lies above the retention a quarter each, so S000000110 (1,000,000) has
// five cessions: ZZ 250,000 and 187,500 each. After January its AA cession
// is made 187,510 in the cession file: the cessions sum to 1,000,010, ten
// units off where five cessions allow five.
class CessionsOffTheFace : public ReductionRule {
 protected:
  void SetUp() override {
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "changes": [],
             "treaties": {"ABC01AA01": {"share": 2500000}, "ABC02BB01": {"share": 2500000},
                          "ABC03CC01": {"from": "ABC01AA01"}, "ABC04DD01": {"from": "ABC01AA01"}}})");
    RunResult r = Vtre01("20240131");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The cession record: its stored key starts 3 bytes before the policy
    // number and ends with the rider and cession bytes; the ceded amount is
    // the 32-bit word at byte 51 of the record.
    std::string re = ReadFile(Data() + "/RE");
    const std::string key = std::string("S000000110        \x01\x01  \x01\x02", 24);
    const size_t at = re.find(key);
    ASSERT_NE(at, std::string::npos);
    ASSERT_EQ(re.find(key, at + 1), std::string::npos);
    const size_t word = at - 3 + 51;
    uint32_t amount = 0;
    for (int b = 3; b >= 0; --b) amount = amount << 8 | static_cast<uint8_t>(re[word + b]);
    ASSERT_EQ(amount, 187500u);
    for (int b = 0; b < 4; ++b) re[word + b] = static_cast<char>((187510u >> (8 * b)) & 0xFF);
    vttest::WriteFile(Data() + "/RE", re);
    ASSERT_NE(InforceDump("RE").find("CededAmount: 187510\n"), std::string::npos);
  }
  void February(const std::string& changes) {
    NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected", "changes": )" + changes +
              "}");
    RunResult r = Vtre01("20240229");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};
using vtre01_changes_faces_off = CessionsOffTheFace;

// February changes nothing in the extract: the checks report 1019 and
// record 1017 with bit 26 ("CC"); the cessions stay as they are.
TEST_F(vtre01_changes_faces_off, CessionsOffTheFaceAreReported) {
  February("[]");
  ExpectGoldens("verify");
}

// February's extract asks for the undoing of a recapture (action "U"): the
// coverage's cessions are checked against its face (1019, bit 26) and the
// first cession, the retained one, takes the difference (ZZ 249,990), so
// they sum to the face; then the reinstatement is written for all
// coverages.
TEST_F(vtre01_changes_faces_off, TheUndoingOfARecaptureBalancesThemThroughTheFirst) {
  February(R"([{"policy": "S000000110", "kind": "none", "action": "U"}])");
  ExpectGoldens("undo");
}

// A quarterly policy whose face goes up inside its paid quarter:
// S000000120 (quarterly from 2024-01-08, paid to 2024-04-08; ZZ 250,000,
// AA and BB 25,000 each) goes from 300,000 to 400,000 on 2024-02-15 under a
// blank action. The quarter is reversed whole and charged again whole.
TEST_F(vtre01_changes_faces, AQuarterlyIncreaseInsideThePaidQuarterChargesTheWholeQuarter) {
  Make("26", "27");
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000120", "kind": "face", "value": "400000", "date": "20240215"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000120 1003 IC 9 20240215\n");
  ExpectGoldens("quarterly");
  ExpectTheMonthAgainWritesNothing();
}

// A woman's policy (S000000150 "F" from its first month): the policy and
// coverage records take her sex at new business, so the next month finds
// no sex change and writes nothing for her.
class WomansPolicy : public ChangesRun {
 protected:
  void SetUp() override {
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "changes": [{"policy": "S000000150", "kind": "sex", "value": "F"}]})");
  }
};
using vtre01_changes_sex = WomansPolicy;

TEST_F(vtre01_changes_sex, TheInsuredsSexIsKeptAtNewBusiness) {
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  const auto record = [](const std::string& dump, const std::string& key) {
    const size_t at = dump.find("key [" + key);
    return at == std::string::npos ? std::string() : dump.substr(at, dump.find("\nRecord ", at) - at);
  };
  // The coverage record's sex byte: 70 ("F") for her, 77 ("M") for the others.
  const std::string ri = InforceDump("RI");
  EXPECT_NE(record(ri, "S000000150").find("  ByteB: 70\n"), std::string::npos) << ri;
  EXPECT_NE(record(ri, "S000000110").find("  ByteB: 77\n"), std::string::npos) << ri;
  EXPECT_NE(record(InforceDump("PO"), "S000000150").find("  SexCode: F\n"), std::string::npos);
  NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected", "changes": []})");
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  EXPECT_EQ(TxDump("n7TX0224.vtx").find("policy key \"S000000150\""), std::string::npos);
}

// A book whose extract carries the currency; S000000170 (annual, paid to
// 22 January 2025, ZZ 250,000) is in "USD" from its first month and in
// "CAD" the next: the policy record holds the currency from new business,
// so the change is found (1136 "USD to CAD", bit 11), its reinsurance is
// taken back to the policy date and made again, and the record takes "CAD".
class CurrencyBook : public ChangesRun {
 protected:
  void SetUp() override {
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "fields": [["CU", 3]],
             "changes": [{"policy": "S000000170", "kind": "currency", "value": "USD"}]})");
  }
};
using vtre01_changes_currency = CurrencyBook;

TEST_F(vtre01_changes_currency, ACurrencyChangeMakesTheReinsuranceAgain) {
  TwoMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000170", "kind": "currency", "value": "CAD"}]})");
  EXPECT_EQ(ReadFile(Data() + "/NEXT.expected"), "S000000170 1136 OF 11 20240122\n");
  ExpectGolden(TxDump("n7TX0224.vtx"), "currency.txdump");
  ExpectGolden(InforceDump("PO"), "currency.po");
  ExpectGolden(InforceDump("RE"), "currency.re");
  ExpectGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "currency.err");
}

// The changed month run again on its own output: every change is in the
// in-force records already, so nothing is written and nothing changes.
TEST_F(vtre01_changes, TheChangedMonthRunAgainWritesNoTransaction) {
  TwoMonths(kMonthTwo);
  const std::string first = TxDump("n7TX0224.vtx");
  ASSERT_NE(first.find(" X4\n"), std::string::npos);
  const std::string po = InforceDump("PO"), ri = InforceDump("RI"), re = InforceDump("RE");

  // A finished month is not run again; the engine runs again on the files it left.
  ASSERT_EQ(Vtre01("20240229").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string again = TxDump("n7TX0224.vtx");
  EXPECT_NE(again.find("records 2\n"), std::string::npos) << again;
  for (const char* kind : {" X2\n", " X3\n", " X4\n", " X5\n"}) EXPECT_EQ(again.find(kind), std::string::npos) << kind;
  EXPECT_NE(again.find("record 1 X9\n  numbers 1-3 0 0 0\n"), std::string::npos) << again;
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  EXPECT_EQ(InforceDump("PO"), po);
  EXPECT_EQ(InforceDump("RI"), ri);
  EXPECT_EQ(InforceDump("RE"), re);
}

}  // namespace

// S000000170's currency change is worked to the end of its rebuild, where
// the new cessions find no male rate table (taken out of the rate file after
// January) and the policy fails. Its work is rolled back: the same month in
// which it did not change gives the same key file, the same transactions and
// the same in-force records.
TEST_F(vtre01_changes_currency, APolicyFailingAfterItsRebuildIsRolledBack) {
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  std::string rates;
  std::istringstream lines(ReadFile(Data() + "/rf.ops"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("W 5952543031204d4e3031 ") != 0) rates += line + "\n";
  vttest::WriteFile(Data() + "/rf.ops", rates);
  r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/rf.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string january = dir / "january";
  fs::copy(Data(), january, fs::copy_options::recursive);
  const std::string po = InforceDump("PO"), ri = InforceDump("RI"), re = InforceDump("RE");

  NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000170", "kind": "currency", "value": "CAD"}]})");
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string failed = ReadFile(Data() + "/t$vtRE01.ERR");
  const std::string tx = ReadFile(Data() + "/n7TX0224.vtx"), keys = ReadFile(Data() + "/T$TX.Key");
  const std::string txDump = TxDump("n7TX0224.vtx");
  const std::string poAfter = InforceDump("PO"), riAfter = InforceDump("RI"), reAfter = InforceDump("RE");

  std::string clean;
  ASSERT_NO_FATAL_FAILURE(ExpectTheMonthWithoutTheChange(january, tx, keys, clean));
  // The policy failed at level 3 in the cessions its rebuild made, in the
  // reversal to the policy date ("-"): the changes are applied all the same,
  // so the rebuild marks the records unused and places the policy again
  // before the policy is discarded.
  EXPECT_NE(failed.find("E 3 S0000001700"), std::string::npos) << failed;
  EXPECT_NE(failed.find("E 3 S0000001700-"), std::string::npos) << failed;
  EXPECT_NE(tx.substr(tx.size() - 100), clean.substr(clean.size() - 100));
  // The in-force records as January left them, but for the update count
  // of their change stamp (written as unused, then written back).
  const auto withoutStamps = [](const std::string& dump) {
    std::istringstream in(dump);
    std::string out;
    for (std::string line; std::getline(in, line);)
      if (line.find("  ChangeStamp: ") != 0) out += line + "\n";
    return out;
  };
  EXPECT_EQ(withoutStamps(poAfter), withoutStamps(po));
  EXPECT_EQ(withoutStamps(riAfter), withoutStamps(ri));
  EXPECT_EQ(withoutStamps(reAfter), withoutStamps(re));
  EXPECT_NE(poAfter.find("Text248: [USD]"), std::string::npos);
  // Record for record, one dump line differs: the closing record's counts
  // (policies, shares set up, shares ceded elsewhere, key records, rolled
  // back). February writes no policy of this book (S000000130's renewal
  // fails for the same missing table, the others are paid ahead), and
  // S000000170 failed in its reversal before it wrote a share.
  const std::vector<std::string> failedLines = vttest::Lines(txDump);
  const std::vector<std::string> cleanLines = vttest::Lines(TxDump("n7TX0224.vtx"));
  ASSERT_EQ(failedLines.size(), cleanLines.size());
  std::vector<std::string> differing;
  for (size_t i = 0; i < failedLines.size(); ++i)
    if (failedLines[i] != cleanLines[i]) differing.push_back(failedLines[i] + " | " + cleanLines[i]);
  ASSERT_EQ(differing.size(), 1u) << ::testing::PrintToString(differing);
  EXPECT_EQ(differing[0], "  three-byte numbers 0 0 0 0 2 |   three-byte numbers 0 0 0 0 1");
}

// Plan changes. The company gets a second whole-life plan, "ABCTL" (a copy
// of ABCWL's header: the same treaties, unit table and rates), and in
// February S000000110 (annual, 1,000,000: ZZ 250,000, AA and BB 375,000)
// changes to it from its policy date under a blank action, and S000000150
// (quarterly, 2,000,000: ZZ 250,000, AA and BB 875,000) and S000000170
// (annual, ZZ 250,000) from 15 February under the action "M". The transactions are worked out in plan/expected.md.
class PlanChanges : public ChangesRun {
 protected:
  void ExpectPlanGolden(const std::string& text, const std::string& golden) {
    ExpectGolden(text, "plan/" + golden);
  }
  // January's new business, then February with `description`; the plan
  // header the edit adds is made into the plan file before the run.
  void PlanMonths(const std::string& description) {
    RunResult r = Vtre01("20240131");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
    NextMonth(description);
    r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/ph.ops"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = Vtre01("20240229");
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }
};
using vtre01_changes_plan = PlanChanges;

const char* const kPlanMonth =
    R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
        "changes": [
          {"policy": "S000000110", "kind": "plan", "value": "ABCTL", "date": "20240105"},
          {"policy": "S000000150", "kind": "plan", "value": "ABCTL", "date": "20240215", "action": "M"},
          {"policy": "S000000170", "kind": "plan", "value": "ABCTL", "date": "20240215", "action": "M"}]})";

TEST_F(vtre01_changes_plan, PlanChangesEqualTheReviewedGoldens) {
  PlanMonths(kPlanMonth);
  ExpectPlanGolden(ReadFile(Data() + "/NEXT.expected"), "month2.expected");
  ExpectPlanGolden(TxDump("n7TX0224.vtx"), "month2.txdump");
  ExpectPlanGolden(InforceDump("PO"), "month2.po");
  ExpectPlanGolden(InforceDump("RI"), "month2.ri");
  ExpectPlanGolden(InforceDump("RE"), "month2.re");
  ExpectPlanGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "month2.err");
}

// The plan change on the policy date run again on its own output: the
// policy holds the new plan already, so no change is found and nothing is
// written. (A policy whose extract keeps the action "M" is rebuilt again on
// every run: the action asks for it whatever the records hold.)
TEST_F(vtre01_changes_plan, ThePlanChangeMonthRunAgainWritesNoTransaction) {
  PlanMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                 "changes": [{"policy": "S000000110", "kind": "plan", "value": "ABCTL", "date": "20240105"}]})");
  ASSERT_NE(TxDump("n7TX0224.vtx").find("policy key \"S000000110\""), std::string::npos);
  const std::string po = InforceDump("PO"), ri = InforceDump("RI"), re = InforceDump("RE");
  // A finished month is not run again; the engine runs again on the files it left.
  ASSERT_EQ(Vtre01("20240229").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string again = TxDump("n7TX0224.vtx");
  for (const char* kind : {" X2\n", " X3\n", " X4\n", " X5\n"}) EXPECT_EQ(again.find(kind), std::string::npos) << kind;
  EXPECT_NE(again.find("record 1 X9\n  numbers 1-3 0 0 0\n"), std::string::npos) << again;
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  EXPECT_EQ(InforceDump("PO"), po);
  EXPECT_EQ(InforceDump("RI"), ri);
  EXPECT_EQ(InforceDump("RE"), re);
}

// S000000170's currency change failing after its rebuild (no male rate
// table after January, as above): its in-force records are written back
// byte for byte as January left them, change stamps and their update
// counters included, though the rebuild had written them unused.
TEST_F(vtre01_changes_currency, ADiscardedRebuildLeavesTheChangeStampsAsRead) {
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::string rates;
  std::istringstream lines(ReadFile(Data() + "/rf.ops"));
  for (std::string line; std::getline(lines, line);)
    if (line.find("W 5952543031204d4e3031 ") != 0) rates += line + "\n";
  vttest::WriteFile(Data() + "/rf.ops", rates);
  r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/rf.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const auto policy = [](const std::string& dump) {
    std::string out;
    for (size_t at = dump.find("key [S000000170"); at != std::string::npos; at = dump.find("key [S000000170", at + 1))
      out += dump.substr(at, dump.find("\nRecord ", at) - at) + "\n";
    return out;
  };
  const std::string po = policy(InforceDump("PO")), ri = policy(InforceDump("RI")), re = policy(InforceDump("RE"));
  ASSERT_NE(re.find("ChangeStamp: "), std::string::npos) << re;

  NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000170", "kind": "currency", "value": "CAD"}]})");
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_NE(ReadFile(Data() + "/t$vtRE01.ERR").find("E 3 S0000001700"), std::string::npos);
  EXPECT_EQ(policy(InforceDump("PO")), po);
  EXPECT_EQ(policy(InforceDump("RI")), ri);
  EXPECT_EQ(policy(InforceDump("RE")), re);
}

// A book whose extract carries the cession type letter: S000000110's
// cessions are placed facultatively ("F") in January and are automatic
// ("A") in February under the rebuild action "R". The transactions are
// worked out in plan/expected.md.
class FacultativeBook : public PlanChanges {
 protected:
  void SetUp() override {
    Make("26", "27",
         R"({"extract": "EKRE01IN.XTR", "out": "EKRE01IN.XTR", "expected": "month1.expected",
             "drop": ["S000000160"], "fields": [["CE---O-R", 1]],
             "changes": [{"policy": "S000000110", "kind": "cessiontype", "value": "F"}]})");
  }
};
using vtre01_changes_facultative = FacultativeBook;

TEST_F(vtre01_changes_facultative, AFacultativeCessionMadeAutomaticIsRecordedAndPlacedAgain) {
  PlanMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                 "changes": [{"policy": "S000000110", "kind": "cessiontype", "value": "A", "date": "20240215",
                              "action": "R"}]})");
  ExpectPlanGolden(ReadFile(Data() + "/NEXT.expected"), "automatic.expected");
  ExpectPlanGolden(TxDump("n7TX0224.vtx"), "automatic.txdump");
  ExpectPlanGolden(InforceDump("RE"), "automatic.re");
  ExpectPlanGolden(ReadFile(Data() + "/t$vtRE01.ERR"), "automatic.err");
}

// S000000170 changes its plan to "RATTL" from 15 February under the action
// "M", in a month whose "RAT" treaties name a premium table the rate file
// does not have: its real rebuild reverses it under the old plan, marks its
// records unused and places it again with the "RAT" treaties, whose
// cessions find no rate, so the policy fails at level 3 and is discarded. The same month without the change gives the same key
// file and transactions (but the closing record's counts), and the
// policy's in-force records are January's, byte for byte.
TEST_F(vtre01_changes_plan, APolicyFailingAfterItsRealRebuildIsRolledBack) {
  RunResult r = Vtre01("20240131");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string january = dir / "january";
  fs::copy(Data(), january, fs::copy_options::recursive);
  const auto policy = [](const std::string& dump) {
    std::string out;
    for (size_t at = dump.find("key [S000000170"); at != std::string::npos; at = dump.find("key [S000000170", at + 1))
      out += dump.substr(at, dump.find("\nRecord ", at) - at) + "\n";
    return out;
  };
  const std::string po = policy(InforceDump("PO")), ri = policy(InforceDump("RI")), re = policy(InforceDump("RE"));

  NextMonth(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                "changes": [{"policy": "S000000170", "kind": "plan", "value": "RATTL", "date": "20240215",
                             "action": "M"}]})");
  // The "RAT" treaties the new plan is placed with price from a premium
  // table the rate file does not have (YRT09).
  std::string treaties;
  std::istringstream tyLines(ReadFile(Data() + "/ty.ops"));
  for (std::string line; std::getline(tyLines, line);) {
    const size_t table = line.find("535952543031");
    if (line.find("W 524154") == 0 && table != std::string::npos) line.replace(table, 12, "535952543039");
    treaties += line + "\n";
  }
  vttest::WriteFile(Data() + "/ty.ops", treaties);
  r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/ty.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = vttest::Run({BinPath("vtrefdump"), "make", Data(), Data() + "/ph.ops"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string failed = ReadFile(Data() + "/t$vtRE01.ERR");
  const std::string tx = ReadFile(Data() + "/n7TX0224.vtx"), keys = ReadFile(Data() + "/T$TX.Key");
  const std::string poAfter = policy(InforceDump("PO")), riAfter = policy(InforceDump("RI")),
                    reAfter = policy(InforceDump("RE"));

  std::string clean;
  ASSERT_NO_FATAL_FAILURE(ExpectTheMonthWithoutTheChange(january, tx, keys, clean));
  EXPECT_NE(failed.find("E 3 S0000001700"), std::string::npos) << failed;
  EXPECT_EQ(poAfter, po);
  EXPECT_EQ(riAfter, ri);
  EXPECT_EQ(reAfter, re);
  EXPECT_NE(reAfter.find("Status: 01 "), std::string::npos) << reAfter;
}

// S000000150 (quarterly, paid to 15 April) changes its plan from 15
// February under the action "M": the real rebuild takes the quarter back
// from 15 January, and the new placement charges it again from there, once
// (plan/expected.md, "One quarter"). The extract keeps the action, so the
// month run again rebuilds the policy again: the quarter is reversed and
// charged again, nothing is lost and the paid-to dates stay where they were.
TEST_F(vtre01_changes_plan, ARealRebuildInsideAQuarterChargesTheReversedQuarterAgainOnce) {
  PlanMonths(R"({"extract": "EKRE01IN.XTR", "out": "NEXT.XTR", "expected": "NEXT.expected",
                 "changes": [{"policy": "S000000150", "kind": "plan", "value": "ABCTL", "date": "20240215",
                              "action": "M"}]})");
  ExpectPlanGolden(TxDump("n7TX0224.vtx"), "quarter.txdump");
  EXPECT_EQ(ReadFile(Data() + "/t$vtRE01.ERR"), "");
  const auto paidTo = [this] {
    const std::string re = InforceDump("RE");
    std::string out;
    for (size_t at = re.find("key [S000000150"); at != std::string::npos; at = re.find("key [S000000150", at + 1)) {
      const size_t date = re.find("  Date47: ", at);
      out += re.substr(date, re.find('\n', date) - date) + "\n";
    }
    return out;
  };
  const std::string before = paidTo();
  EXPECT_EQ(before, "  Date47: 20240415\n  Date47: 20240415\n  Date47: 20240415\n");

  // A finished month is not run again; the engine runs again on the files it left.
  ASSERT_EQ(Vtre01("20240229").exitCode, 1);
  vttest::ForgetTheMonthsRun(Data(), "n7TX0224.vtx");
  RunResult r = Vtre01("20240229");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string again = TxDump("n7TX0224.vtx");
  for (const char* amount : {"amounts 1-11 -15600 ", "amounts 1-11 15600 ", "amounts 1-11 -54600 ",
                             "amounts 1-11 54600 "})
    EXPECT_NE(again.find(amount), std::string::npos) << amount;
  EXPECT_NE(again.find("numbers 8-18 0 0 0 0 0 0 0 0 0 0 0\n"), std::string::npos) << again;
  EXPECT_EQ(paidTo(), before);
}
