// The statement conversion program run unattended on damaged or doubtful
// input: nothing is dropped or added without a word in the run log and on
// standard error, and such a run ends with a non-zero code. Company trees
// come from the fixture maker, the binary statements from the independent
// generators (tests/programs/vtre16_gen.py); the damage is done here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_util.h"
#include "vtre16_tree.h"

namespace {

using namespace vttest::names;
using vtre16test::FilesIn;
using vtre16test::SoaFilesIn;

const std::string kDescription =
    vtre16test::TestFamily("Conversion test") + vtre16test::kRetroFamily + vtre16test::kCompany01;

// The record length of a binary statement of version 1 or higher (header
// bytes 4-5).
size_t RecordLength(const std::string& file) {
  return static_cast<uint8_t>(file[3]) | (static_cast<size_t>(static_cast<uint8_t>(file[4])) << 8);
}

class tTree : public vtre16test::tCompanyTree {
 public:
  tTree() : tCompanyTree(kDescription) {}
  static std::string Staging() { return vtre16test::GeneratedStatements(); }
  static std::string Generated(const std::string& name) { return ReadFile(Staging() + "/" + name); }
  void Put(const std::string& name, const std::string& bytes) { vttest::WriteFile(Data() + "/" + name, bytes); }
  std::string Get(const std::string& name) const { return ReadFile(Data() + "/" + name); }

  RunResult Vtre16(const std::vector<std::string>& params, std::map<std::string, std::string> env = {},
                   const std::string& workDir = "") {
    std::vector<std::string> argv = {BinPath("vtre16")};
    argv.insert(argv.end(), params.begin(), params.end());
    std::map<std::string, std::string> all = {{"VT_CLOCK", "20240315103000"},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"VT_UI_SCRIPT", ""},
                                              {"VT_UI_TRANSCRIPT", ""},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", dir_.path()}};
    for (auto& [k, v] : env) all[k] = v;
    return vttest::Run(argv, all, workDir.empty() ? Root() : workDir);
  }
  std::string RunLog(const std::string& cf = "testcf") const { return ReadFile(Data() + "/log-" + cf + "-01.txt"); }
  std::string Dir() const { return dir_.path(); }

};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- Records dropped, cut or added ------------------------------------------------------

TEST(Vtre16Unattended, EveryRecordNotConvertedIsNamedCountedAndFailsTheRun) {
  const std::string good = tTree::Generated("n7TXv2.VTX");
  const size_t length = RecordLength(good);
  ASSERT_GT(length, 0u);
  ASSERT_EQ(good.size() % length, 0u);
  const size_t records = good.size() / length;
  ASSERT_GE(records, 4u);
  // The text of the undamaged file: every record, one 500-byte line each.
  std::string goodText;
  {
    tTree tree;
    tree.Put("n7TXgood.VTX", good);
    RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    goodText = tree.Get("n7TXgood.soa");
    ASSERT_EQ(goodText.size(), records * 500);
    EXPECT_EQ(tree.RunLog().find("not converted"), std::string::npos);
  }

  struct tCase {
    const char* what;
    std::string bytes;
    std::string logged;     // the run log's line for the record
    size_t linesWritten;    // text lines of the output
    bool sameStartAsGood;   // the output is the good text up to its length
  };
  std::string retyped = good;
  retyped[2 * length] = 7;  // record 3: type 3 becomes 7
  std::string cut = good.substr(0, good.size() - 1);
  std::string extra = good + good.substr(length, length) + std::string(10, 'X');
  const std::vector<tCase> cases = {
      {"another record type", retyped, "n7TXbad.VTX record 3: record type 7 is no record type of this file",
       records - 1, false},
      {"cut last record", cut,
       "n7TXbad.VTX record " + std::to_string(records) + ": cut short: " + std::to_string(length - 1) + " of " +
           std::to_string(length) + " bytes",
       records - 1, true},
      {"record after the trailer", extra,
       "n7TXbad.VTX record " + std::to_string(records + 1) + ": after the trailer", records, true},
  };
  for (const tCase& c : cases) {
    tTree tree;
    tree.Put("n7TXbad.VTX", c.bytes);
    RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
    EXPECT_NE(r.exitCode, 0) << c.what;
    const std::string log = tree.RunLog();
    EXPECT_NE(log.find("Not converted: " + tree.Data() + "/" + c.logged), std::string::npos) << c.what << "\n" << log;
    const std::string text = tree.Get("n7TXbad.soa");
    EXPECT_EQ(text.size(), c.linesWritten * 500) << c.what;
    if (c.sameStartAsGood) {
      EXPECT_TRUE(text == goodText.substr(0, text.size())) << c.what;
    }
    // Counted on the closing line, and said on standard error.
    EXPECT_NE(log.find("record(s) not converted"), std::string::npos) << log;
    EXPECT_NE(r.err.find("record(s) not converted"), std::string::npos) << c.what << ": " << r.err;
  }
  // Bytes after the trailer: the extra record and the cut one after it are
  // both named, none of them is converted.
  {
    tTree tree;
    tree.Put("n7TXbad.VTX", extra);
    tree.Vtre16({"ABC", "01", "TESTCF", "T"});
    const std::string log = tree.RunLog();
    EXPECT_NE(log.find("record " + std::to_string(records + 2) + ": cut short: 10 of"), std::string::npos) << log;
    EXPECT_NE(log.find("2 record(s) not converted"), std::string::npos) << log;
    EXPECT_TRUE(tree.Get("n7TXbad.soa") == goodText);
  }
}

TEST(Vtre16Unattended, ValuationRecordsAfterTheTrailerAreNotConverted) {
  const std::string good = tTree::Generated("n7VLv2.VTX");
  const size_t length = RecordLength(good);
  ASSERT_GT(length, 0u);
  tTree tree;
  tree.Put("n7VLgood.VTX", good);
  tree.Put("n7VLmore.VTX", good + good.substr(length, length));
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "V"});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(tree.Get("n7VLmore.soa") == tree.Get("n7VLgood.soa"));
  const std::string log = tree.RunLog();
  EXPECT_NE(log.find("n7VLmore.VTX record " + std::to_string(good.size() / length + 1) + ": after the trailer"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("n7VLgood.VTX record"), std::string::npos) << log;
  EXPECT_NE(log.find("1 record(s) not converted"), std::string::npos) << log;
}

// A run killed outright leaves its temporary text file and the lock file
// beside the output; the next run that writes that output takes them away.
TEST(Vtre16Unattended, WhatAKilledRunLeftBesideAnOutputGoesWithTheNextRun) {
  tTree tree;
  tree.Put("n7TXv2.VTX", tTree::Generated("n7TXv2.VTX"));
  tree.Put(".n7TXv2.soa.424242.3.tmp", "half a statement");
  tree.Put(".n7TXv2.soa.lock", "");
  tree.Put(".n7TXother.soa.424242.3.tmp", "another output's");
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::set<std::string> files = FilesIn(tree.Data());
  EXPECT_EQ(files.count(".n7TXv2.soa.424242.3.tmp"), 0u);
  EXPECT_EQ(files.count(".n7TXv2.soa.lock"), 0u);
  EXPECT_EQ(files.count(".n7TXother.soa.424242.3.tmp"), 1u);
  EXPECT_EQ(files.count("n7TXv2.soa"), 1u);
}

// ---- Output names from the header -------------------------------------------------------

TEST(Vtre16Unattended, AnOutputNameOfAnEarlierFileIsRefused) {
  tTree tree;
  const std::string first = tTree::Generated("region1/n7TXregion.VTX");
  // A second file of the same month with the same header, other records.
  std::string second = first;
  const size_t length = RecordLength(first);
  second[length + 20] = static_cast<char>(second[length + 20] ^ 0x01);
  ASSERT_FALSE(second == first);
  tree.Put("n7TXa.VTX", first);
  tree.Put("n7TXb.VTX", second);
  RunResult r = tree.Vtre16({"ABC", "01", "BOFRETRO", "T"});
  EXPECT_NE(r.exitCode, 0);
  const std::string name = "STMT_Retro_TX_CENTRAL_NORTHDIR_AB_01_Apr2015.soa";
  EXPECT_EQ(SoaFilesIn(tree.Data()), std::set<std::string>{name});
  // The first file's text is kept.
  EXPECT_TRUE(tree.Get(name) == ReadFile(SourcePath("tests/data/vtre16/region-1.soa")));
  const std::string said = "was written from an earlier file of this run): " + tree.Data() + "/n7TXb.VTX";
  EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
  const std::string log = tree.RunLog("bofretro");
  EXPECT_NE(log.find(said), std::string::npos) << log;
  EXPECT_NE(log.find("1 file(s) skipped"), std::string::npos) << log;
}

// ---- Fatal stops ------------------------------------------------------------------------

TEST(Vtre16Unattended, EveryFatalStopSaysWhyOnStandardError) {
  struct tCase {
    const char* what;
    std::vector<std::string> params;
    bool zeroCF;
    std::string said;
  };
  const std::vector<tCase> cases = {
      {"unknown company folder", {"ABC", "07", "TESTCF", "A"}, false, "Company directory not found, program will HALT"},
      {"unknown configuration key", {"ABC", "01", "NOSUCH", "A"}, false, "CF Key not found: NOSUCH (in @/CF)"},
      {"zeroed configuration file", {"ABC", "01", "TESTCF", "A"}, true, "CF Key not found: TESTCF (in @/CF)"},
  };
  for (const tCase& c : cases) {
    tTree tree;
    if (c.zeroCF) {
      const std::string cf = tree.Root() + "/CF";
      tree.Put("../../CF", std::string(fs::file_size(cf), '\0'));
    }
    RunResult r = tree.Vtre16(c.params);
    EXPECT_EQ(r.exitCode, 1) << c.what;
    std::string said = c.said;
    if (const size_t at = said.find('@'); at != std::string::npos)
      said.replace(at, 1, fs::weakly_canonical(tree.Root()).string());
    EXPECT_NE(r.err.find(said), std::string::npos) << c.what << ": " << r.err;
    if (c.params[1] != "07") {
      EXPECT_EQ(r.err.find("Company directory not found"), std::string::npos) << c.what << ": " << r.err;
    }
  }
}

// ---- Names from the in-force extract ---------------------------------------------------

// "-X" asks for the insured names: when none can be put in (no in-force
// extract, an empty one, no layout for it) the files are still converted
// without names, the reason is said once, and the run ends non-zero.
TEST(Vtre16Unattended, NamesMissingFromTheExtractAreExplainedOnceAndFailTheRun) {
  const std::string cnf = tTree::Generated("extract/EXTRACT.cnf");
  const std::string xtr = tTree::Generated("extract/EKRE01IN.XTR");
  struct tCase {
    const char* what;
    bool withExtract;
    std::string cnf, xtr;
    std::string said;
  };
  const std::vector<tCase> cases = {
      {"no extract (deleted)", false, cnf, "", "EKRE01IN.XTR does not exist"},
      {"empty extract", true, cnf, "", "holds no record or cannot be read"},
      {"empty layout file", true, "", xtr, "has no usable section for the record length"},
      {"damaged layout file", true, "[garbage\r\n\x01\x02 no layout here\r\n", xtr,
       "has no usable section for the record length"},
  };
  std::string withoutNames;
  {
    tTree tree;
    tree.Put("n7TXv0.VTX", tTree::Generated("n7TXv0.VTX"));
    ASSERT_EQ(tree.Vtre16({"ABC", "01", "TESTCF", "T"}).exitCode, 0);
    withoutNames = tree.Get("n7TXv0.soa");
  }
  for (const tCase& c : cases) {
    tTree tree;
    tree.Put("n7TXv0.VTX", tTree::Generated("n7TXv0.VTX"));
    tree.Put("n7TXv2.VTX", tTree::Generated("n7TXv2.VTX"));
    tree.Put("EXTRACT.cnf", c.cnf);
    if (c.withExtract) tree.Put("EKRE01IN.XTR", c.xtr);
    RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T", "-X"});
    EXPECT_EQ(r.exitCode, 1) << c.what << ": " << r.err;
    const std::string head = "No insured names from the in-force extract: ";
    EXPECT_EQ(Count(r.err, head), 1u) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
    EXPECT_NE(r.err.find("no insured names (\"-X\"); see the run log"), std::string::npos) << c.what << ": " << r.err;
    const std::string log = tree.RunLog();
    EXPECT_EQ(Count(log, head), 1u) << c.what << ": " << log;
    EXPECT_NE(log.find(c.said), std::string::npos) << c.what;
    // Converted all the same, without names.
    EXPECT_TRUE(tree.Get("n7TXv0.soa") == withoutNames) << c.what;
    EXPECT_EQ(SoaFilesIn(tree.Data()), (std::set<std::string>{"n7TXv0.soa", "n7TXv2.soa"})) << c.what;
  }
  // With a sound extract nothing is said.
  tTree tree;
  tree.Put("n7TXv0.VTX", tTree::Generated("n7TXv0.VTX"));
  tree.Put("EXTRACT.cnf", cnf);
  tree.Put("EKRE01IN.XTR", xtr);
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T", "-X"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("No insured names"), std::string::npos) << r.err;
}

// A statement cut at a record boundary before its trailer is converted up
// to its end, said to be cut short, and fails the run; so is one whose
// trailer itself is cut. A whole statement beside them is converted as usual.
// The insured names whatever the order of the statement's insureds and of
// the extract's records: an extract whose keys ascend names every insured
// it holds, in any order of the insureds, from the first record of the key;
// one whose records stand out of order is searched by halving over the
// records as they stand, and an insured the halving passes over keeps its
// filler.
TEST(Vtre16Unattended, InsuredNamesInAnyOrderOfTheInsuredsAndOfTheExtract) {
  // T1, the insureds P0, P2 and P4 each followed by a coverage, T9; an
  // extract of P0 to P7 sorted, the name of Pn "LASTNAME000000n" "FIRST".
  vttest::TempDir big;
  const RunResult made =
      vttest::Run({vttest::Python(), SourcePath("tests/programs/vtre16_gen.py"), "big", big.path(), "8"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string statement = ReadFile(big.path() + "/n7TXbig.VTX");
  const std::string extract = ReadFile(big.path() + "/EKRE01IN.XTR");
  const size_t length = RecordLength(statement);
  ASSERT_EQ(statement.size(), 8 * length);
  ASSERT_EQ(extract.size(), 8u * 100);
  auto record = [](const std::string& file, size_t n, size_t size) { return file.substr(n * size, size); };
  auto pairOf = [&](size_t insured) {
    return record(statement, 1 + 2 * insured, length) + record(statement, 2 + 2 * insured, length);
  };
  auto extractOf = [&](std::initializer_list<size_t> order) {
    std::string bytes;
    for (size_t n : order) bytes += record(extract, n, 100);
    return bytes;
  };
  // A second record of a key with another last name (positions 14-28).
  auto second = [&](size_t n) { return record(extract, n, 100).replace(13, 15, "SECOND OF KEY  "); };
  const std::string duplicates = extractOf({0, 1, 2}) + second(2) + extractOf({3, 4}) + second(4) + extractOf({5});
  const std::string backwards =
      record(statement, 0, length) + pairOf(2) + pairOf(0) + pairOf(1) + record(statement, 7, length);
  struct tCase {
    const char* what;
    std::string statement, extract;
    std::vector<int> insureds;  // the policy number of each insured, in the statement's order
    std::set<int> named;        // those that get their name
  };
  const std::vector<tCase> cases = {
      {"in order", statement, extract, {0, 2, 4}, {0, 2, 4}},
      {"insureds out of order", backwards, extract, {4, 0, 2}, {0, 2, 4}},
      {"two records of a key, the insureds out of order", backwards, duplicates, {4, 0, 2}, {0, 2, 4}},
      // Halving over P2, P0, P4: P0 is met at the middle, P4 past it; P2
      // lies before a smaller key and is never reached.
      {"extract out of order", statement, extractOf({2, 0, 4}), {0, 2, 4}, {0, 4}},
  };
  for (const tCase& c : cases) {
    std::string plain;
    for (const bool names : {false, true}) {
      tTree tree;
      tree.Put("n7TXbig.VTX", c.statement);
      tree.Put("EXTRACT.cnf", ReadFile(big.path() + "/EXTRACT.cnf"));
      tree.Put("EKRE01IN.XTR", c.extract);
      std::vector<std::string> params = {"ABC", "01", "TESTCF", "T"};
      if (names) params.push_back("-X");
      const RunResult r = tree.Vtre16(params);
      ASSERT_EQ(r.exitCode, 0) << c.what << ": " << r.err;
      const std::string out = tree.Get("n7TXbig.soa");
      ASSERT_EQ(out.size(), 8u * 500) << c.what;
      if (!names) {
        plain = out;
        continue;
      }
      for (size_t i = 0; i < c.insureds.size(); ++i) {
        const size_t line = 1 + 2 * i;
        const int policy = c.insureds[i];
        const std::string filler = record(out, line, 500).substr(450, 48);
        if (c.named.count(policy)) {
          EXPECT_EQ(filler, "LASTNAME000000" + std::to_string(policy) + "FIRST" + std::string(28, ' '))
              << c.what << ": P" << policy;
        } else {
          EXPECT_EQ(filler, record(plain, line, 500).substr(450, 48)) << c.what << ": P" << policy;
        }
        // Nothing but the filler changes.
        EXPECT_EQ(record(out, line, 500).substr(0, 450), record(plain, line, 500).substr(0, 450)) << c.what;
        EXPECT_EQ(record(out, line + 1, 500), record(plain, line + 1, 500)) << c.what;
      }
    }
  }
}

TEST(Vtre16Unattended, AStatementWithoutItsTrailerIsSaidAndFailsTheRun) {
  struct tCase {
    const char* input;
    const char* trailer;
    const char* mode;
  };
  for (const tCase& c : {tCase{"n7TXv2.VTX", "T9", "T"}, tCase{"n7VLv2.VTX", "V9", "V"}}) {
    SCOPED_TRACE(c.input);
    const std::string good = tTree::Generated(c.input);
    const size_t length = RecordLength(good);
    ASSERT_GT(length, 0u);
    const size_t records = good.size() / length;
    ASSERT_GE(records, 3u);
    std::string goodText;
    {
      tTree tree;
      tree.Put("n7XXgood.VTX", good);
      ASSERT_EQ(tree.Vtre16({"ABC", "01", "TESTCF", "A"}).exitCode, 0);
      goodText = tree.Get("n7XXgood.soa");
    }
    const size_t line = goodText.size() / records;
    for (size_t keep : {records - 1, size_t{1}}) {
      tTree tree;
      tree.Put("n7XXgood.VTX", good);
      tree.Put("n7XXcut.VTX", good.substr(0, keep * length));
      RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A"});
      EXPECT_EQ(r.exitCode, 1) << keep << ": " << r.err;
      const std::string said = "Incomplete: " + tree.Data() + "/n7XXcut.VTX ends after " + std::to_string(keep) +
                               " record(s) without its trailer (" + c.trailer + "); the statement is cut short";
      const std::string log = tree.RunLog();
      EXPECT_NE(log.find(said), std::string::npos) << log;
      EXPECT_EQ(Count(log, "Incomplete: "), 1u) << log;
      EXPECT_NE(r.err.find("1 statement(s) without their trailer; see the run log"), std::string::npos) << r.err;
      EXPECT_NE(log.find("0 record(s) not converted, 0 file(s) skipped for their output name, 1 statement(s) "
                         "without their trailer"),
                std::string::npos)
          << log;
      // The records before the cut, as in the whole file's text; the whole one unchanged.
      EXPECT_TRUE(tree.Get("n7XXcut.soa") == goodText.substr(0, keep * line)) << keep;
      EXPECT_TRUE(tree.Get("n7XXgood.soa") == goodText);
    }
    // Cut inside the trailer: the cut record and the missing trailer are both said.
    tTree tree;
    tree.Put("n7XXcut.VTX", good.substr(0, good.size() - 1));
    RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A"});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string log = tree.RunLog();
    EXPECT_NE(log.find("record " + std::to_string(records) + ": cut short"), std::string::npos) << log;
    EXPECT_NE(log.find("1 record(s) not converted, 0 file(s) skipped for their output name, 1 statement(s) without "
                       "their trailer"),
              std::string::npos)
        << log;
  }
}

// ---- Help mode --------------------------------------------------------------------------

std::set<std::string> TreeListing(const std::string& root) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(root)) names.insert(e.path().string());
  return names;
}

TEST(Vtre16Unattended, HelpModeWritesNothingAndAsksNothing) {
  for (const char* h : {"H", "h"}) {
    tTree tree;
    const std::set<std::string> before = TreeListing(tree.Root());
    RunResult r = tree.Vtre16({h});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("DOSERROR"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("no answer"), std::string::npos) << r.err;
    EXPECT_EQ(TreeListing(tree.Root()), before);
  }
}

}  // namespace
