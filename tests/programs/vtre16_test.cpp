// The statement conversion program run as a user runs it: a company tree
// made by the fixture maker, binary statement files from the independent
// generators (tests/programs/vtre16_gen.py), the program started from its
// command line with a fixed clock and no display. The text files are
// compared with reviewed goldens in tests/data/vtre16/ (VT_UPDATE_GOLDENS=1
// rewrites them).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "records/soaframework.h"
#include "records/soatx.h"
#include "records/soavl.h"
#include "support/test_util.h"
#include "vtre16_tree.h"

namespace {

using namespace vttest::names;
using vtre16test::FilesIn;
using vtre16test::SoaFilesIn;

const std::string kDescription = vtre16test::TestFamily("Conversion test") + vtre16test::kRetroFamily +
                                 R"(cf BOFASSUMED
  flag 81.0 1
  flag 54.3 1
  datapath data/??
  soa BoF
  prefix STMT
  dircode NORTHDIR
end
cf DATES
  flag 81.0 1
  flag 56.5 1
  flag 81.3 1
  byte 813 2
  datapath data/??
end
)" + vtre16test::kCompany01;

const char* const kBinaryFiles[] = {"n7TXv0.VTX", "n7TXv1.VTX", "n7TXv2.VTX", "n7VLv0.VTX",
                                    "n7VLv1.VTX", "n7VLv2.VTX", "n7VLv3.VTX"};
// Files of the generator that are no binary statement under ".vtx".
const char* const kSkippedFiles[] = {"n7TXv1junk.vtx", "n7TXv2empty.vtx", "n7VLv3text.vtx", "n7TXuvq.uvq"};

std::string SoaName(const std::string& input) { return input.substr(0, input.find('.')) + ".soa"; }

void ExpectSameAsGolden(const std::string& file, const std::string& golden) {
  const std::string path = SourcePath("tests/data/vtre16/" + golden);
  const std::string bytes = ReadFile(file);
  if (std::getenv("VT_UPDATE_GOLDENS")) vttest::WriteFile(path, bytes);
  ASSERT_TRUE(vttest::Exists(path)) << path;
  EXPECT_TRUE(bytes == ReadFile(path)) << file << " differs from " << golden;
}

// A company tree with the configurations above and company 01.
class tTree : public vtre16test::tCompanyTree {
 public:
  tTree() : tCompanyTree(kDescription) {}
  // The generator's files, made once for all tests; copied into the
  // company folder ("extract/EKRE01IN.XTR" keeps only the last part).
  static std::string Staging() { return vtre16test::GeneratedStatements(); }
  void AddFiles(const std::vector<std::string>& names) {
    for (const std::string& n : names)
      fs::copy_file(Staging() + "/" + n, Data() + "/" + fs::path(n).filename().string());
  }

  RunResult Vtre16(const std::vector<std::string>& params, std::map<std::string, std::string> env = {}) {
    std::vector<std::string> argv = {BinPath("vtre16")};
    argv.insert(argv.end(), params.begin(), params.end());
    std::map<std::string, std::string> all = {{"VT_CLOCK", "20240315103000"},
                                              {"DISPLAY", ""},
                                              {"WAYLAND_DISPLAY", ""},
                                              {"VT_UI_SCRIPT", ""},
                                              {"QT_QPA_PLATFORM", "offscreen"},
                                              {"XDG_RUNTIME_DIR", dir_.path()}};
    for (auto& [k, v] : env) all[k] = v;
    return vttest::Run(argv, all, Root());
  }
  std::string RunLog() const { return ReadFile(Data() + "/log-testcf-01.txt"); }

};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Line n (from 1) of a text statement: records of `length` bytes.
std::string Record(const std::string& text, size_t n, size_t length) {
  return text.size() >= n * length ? text.substr((n - 1) * length, length) : std::string();
}

TEST(Vtre16, ConvertsEveryFileOfTheMonthUnattended) {
  tTree tree;
  std::vector<std::string> all(std::begin(kBinaryFiles), std::end(kBinaryFiles));
  all.insert(all.end(), std::begin(kSkippedFiles), std::end(kSkippedFiles));
  tree.AddFiles(all);

  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A"});
  // The version-3 valuation file holds a record of type 5: it is not
  // converted, it is named in the run log, and the run ends non-zero.
  ASSERT_EQ(r.exitCode, 1) << r.err;
  for (const char* input : kBinaryFiles) ExpectSameAsGolden(tree.Data() + "/" + SoaName(input), SoaName(input));
  // Only the binary statements were converted; the others were reported
  // and nothing of the file before them was written again.
  std::set<std::string> expected;
  for (const char* input : kBinaryFiles) expected.insert(SoaName(input));
  EXPECT_EQ(SoaFilesIn(tree.Data()), expected);
  EXPECT_EQ(Count(r.err, "Cannot convert this file, incorrect file type"), 4u) << r.err;
  // The inputs are as the generator wrote them.
  for (const std::string& input : all)
    EXPECT_TRUE(ReadFile(tree.Data() + "/" + input) == ReadFile(tree.Staging() + "/" + input)) << input;

  const std::string log = tree.RunLog();
  EXPECT_NE(log.find("vtRE16   D.13g by ABC at 10:30: 0. 0 on 15-Mar-2024"), std::string::npos) << log;
  EXPECT_NE(log.find("\xfa" "ABC" "\xfa" "01" "\xfa" "TESTCF" "\xfa" "A" "\xfa"), std::string::npos) << log;
  EXPECT_NE(log.find("incorrect file type: " + fs::path(tree.Data() + "/n7TXv1junk.vtx").string()),
            std::string::npos);
  EXPECT_NE(log.find("Run Time"), std::string::npos);
  EXPECT_EQ(log.find("Processing Incomplete"), std::string::npos);
  EXPECT_EQ(log.find("Aborted"), std::string::npos);
  EXPECT_EQ(Count(log, "Not converted: "), 1u) << log;
  EXPECT_NE(log.find("n7VLv3.VTX record 5: record type 5 is no record type of this file"), std::string::npos) << log;
  EXPECT_NE(log.find("1 record(s) not converted"), std::string::npos) << log;

  // "-X" without an in-force extract: the same texts.
  r = tree.Vtre16({"ABC", "01", "TESTCF", "all", "-X"});
  ASSERT_EQ(r.exitCode, 1) << r.err;
  for (const char* input : kBinaryFiles) ExpectSameAsGolden(tree.Data() + "/" + SoaName(input), SoaName(input));
}

TEST(Vtre16, FourthParameterChoosesTheFiles) {
  struct tCase {
    std::vector<std::string> mode;
    std::set<std::string> converted;
  };
  const std::set<std::string> tx = {"n7TXv1.soa", "n7TXv2.soa"};
  const std::set<std::string> vl = {"n7VLv1.soa"};
  const std::vector<tCase> cases = {
      {{"Transactions"}, tx},
      {{"v"}, vl},
      {{"a"}, {"n7TXv1.soa", "n7TXv2.soa", "n7VLv1.soa"}},
  };
  for (const tCase& c : cases) {
    tTree tree;
    tree.AddFiles({"n7TXv1.VTX", "n7TXv2.VTX", "n7VLv1.VTX"});
    std::vector<std::string> params = {"ABC", "01", "TESTCF"};
    params.insert(params.end(), c.mode.begin(), c.mode.end());
    RunResult r = tree.Vtre16(params);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SoaFilesIn(tree.Data()), c.converted) << c.mode[0];
  }
  // No file of the mode: the run log is written and nothing else.
  tTree tree;
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(SoaFilesIn(tree.Data()).empty());
  EXPECT_NE(tree.RunLog().find("Run Time"), std::string::npos);
}

TEST(Vtre16, InsuredNamesFromTheInForceExtract) {
  tTree tree;
  tree.AddFiles({"n7TXv0.VTX", "n7TXv2.VTX", "n7VLv2.VTX", "extract/EXTRACT.cnf", "extract/EKRE01IN.XTR"});
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A", "-X"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* input : {"n7TXv0.VTX", "n7TXv2.VTX", "n7VLv2.VTX"})
    ExpectSameAsGolden(tree.Data() + "/" + SoaName(input), "names-" + SoaName(input));

  // The transaction insured's filler is positions 451-500 of its line, of
  // which 499-500 hold the line end.
  const std::string v0 = ReadFile(tree.Data() + "/n7TXv0.soa");
  const std::string plain0 = ReadFile(SourcePath("tests/data/vtre16/n7TXv0.soa"));
  // The key matches record 0; the name (text part 6, then 1 to 5; part 3
  // is 13 wide and gives nothing) is longer than the filler, which takes its
  // first 50 characters.
  const std::string longName = "WORTHINGTON-SMYJOHNATHAN   QUINCEY   ALEXANDER      Z";
  EXPECT_EQ(Record(v0, 2, 500).substr(450, 48), longName.substr(0, 48));
  // An insured the extract does not hold keeps its filler.
  EXPECT_EQ(Record(v0, 5, 500).substr(450, 48), Record(plain0, 5, 500).substr(450, 48));
  const std::string v2 = ReadFile(tree.Data() + "/n7TXv2.soa");
  const std::string plain2 = ReadFile(SourcePath("tests/data/vtre16/n7TXv2.soa"));
  // Two extract records with the key: the one with the lower record number.
  const std::string name = "VAN DYKE       MARY        ANN                       ";
  EXPECT_EQ(Record(v2, 2, 500).substr(450, 48), name.substr(0, 48));
  EXPECT_EQ(Record(v2, 5, 500).substr(450, 48), Record(plain2, 5, 500).substr(450, 48));
  // Everything but the fillers is as without names.
  EXPECT_EQ(Record(v2, 3, 500), Record(plain2, 3, 500));
  // The valuation insured's filler (352-400) takes the name from its 33rd
  // character on, at most 18 characters; 399-400 hold the line end.
  const std::string vl = ReadFile(tree.Data() + "/n7VLv2.soa");
  EXPECT_EQ(Record(vl, 5, 400).substr(383, 15), "2ND            ");

  // A name part that shares its byte with a field the extract decoding
  // rewrites (the table-rating letter, raised by 65 below "A") is taken as
  // decoded.
  for (const char* f : {"EXTRACT.cnf", "EKRE01IN.XTR"}) fs::remove(tree.Data() + "/" + f);
  tree.AddFiles({"extract-overlap/EXTRACT.cnf", "extract-overlap/EKRE01IN.XTR"});
  r = tree.Vtre16({"ABC", "01", "TESTCF", "V", "-X"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(Record(ReadFile(tree.Data() + "/n7VLv2.soa"), 5, 400).substr(383, 15), "sND            ");
}

// An extract of several megabytes and a statement whose insureds come in
// the extract's order, then backwards, then in jumps over the whole extract
// (vtre16_gen.py big ... mixed): every insured gets the name of its own
// extract record, wherever the record lies, and nothing else of the
// statement changes.
TEST(Vtre16, InsuredNamesInAnyOrderFromALargeExtract) {
  tTree tree;
  constexpr int kRecords = 60002;  // 30,000 insureds; 6 MB of extract
  const RunResult made = vttest::Run(
      {vttest::Python(), SourcePath("tests/programs/vtre16_gen.py"), "big", tree.Data(), std::to_string(kRecords), "mixed"},
      {}, tree.Root());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "T"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string plain = ReadFile(tree.Data() + "/n7TXbig.soa");
  r = tree.Vtre16({"ABC", "01", "TESTCF", "T", "-X"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string named = ReadFile(tree.Data() + "/n7TXbig.soa");
  ASSERT_EQ(named.size(), size_t{kRecords} * 500);
  ASSERT_EQ(plain.size(), named.size());
  int insureds = 0, wrong = 0;
  std::set<std::string> seen;
  for (size_t n = 1; n <= kRecords; ++n) {
    const std::string line = Record(named, n, 500);
    const std::string before = Record(plain, n, 500);
    if (line.compare(0, 2, "T2") != 0) {
      if (line != before && ++wrong <= 5) ADD_FAILURE() << "line " << n << " changed";
      continue;
    }
    ++insureds;
    // The policy "P" and 9 digits is extract record n, whose name is
    // LASTNAME and 7 digits of n, FIRST, the other parts blank.
    const std::string policy = line.substr(2, 10);
    seen.insert(policy);
    char expected[64];
    std::snprintf(expected, sizeof expected, "LASTNAME%07dFIRST", std::atoi(policy.c_str() + 1));
    const std::string name = std::string(expected) + std::string(48 - std::strlen(expected), ' ');
    if ((line.substr(450, 48) != name || line.compare(0, 450, before, 0, 450) != 0 ||
         line.substr(498) != before.substr(498)) &&
        ++wrong <= 5)
      ADD_FAILURE() << "line " << n << " (" << policy << "): " << line.substr(450, 48);
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(insureds, (kRecords - 2) / 2);
  EXPECT_EQ(seen.size(), size_t((kRecords - 2) / 2));
}

TEST(Vtre16, OwnFileNamesStayInTheDataDirectory) {
  // The header's region and reinsurer code (region1 .. region3 of the
  // generator) and the configuration.
  struct tCase {
    std::string cf, region, reinsurer, expected;
  };
  const std::vector<tCase> cases = {
      {"BOFRETRO", "CENTRAL", "AB", "STMT_Retro_TX_CENTRAL_NORTHDIR_AB_01_Apr2015.soa"},
      {"BOFASSUMED", "NO/../X", "A/", "STMT_Assumed_TX_NO____X_NORTHDIR_A__01_Apr2015.soa"},
      {"BOFRETRO", "../..", "..", "STMT_Retro_TX_______NORTHDIR____01_Apr2015.soa"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const tCase& c = cases[i];
    tTree tree;
    tree.AddFiles({"region" + std::to_string(i + 1) + "/n7TXregion.VTX"});
    const std::set<std::string> rootBefore = FilesIn(tree.Root());
    const std::set<std::string> dataRootBefore = FilesIn(tree.Root() + "/data");
    RunResult r = tree.Vtre16({"ABC", "01", c.cf, "T"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(SoaFilesIn(tree.Data()), std::set<std::string>{c.expected}) << c.region;
    EXPECT_EQ(FilesIn(tree.Root()), rootBefore);
    EXPECT_EQ(FilesIn(tree.Root() + "/data"), dataRootBefore);
    ExpectSameAsGolden(tree.Data() + "/" + c.expected, "region-" + std::to_string(i + 1) + ".soa");
  }
}

TEST(Vtre16, ConfigurationClearsDatesAndKeepsTheInputVersion) {
  tTree tree;
  tree.AddFiles({"n7TXv1.VTX"});
  const std::string input = ReadFile(tree.Data() + "/n7TXv1.VTX");
  RunResult r = tree.Vtre16({"ABC", "01", "DATES", "T"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string text = ReadFile(tree.Data() + "/n7TXv1.soa");
  ASSERT_EQ(text.size(), 6u * 500);
  // Header: run date 0 in 51-58, the input's version digit in 141.
  EXPECT_EQ(Record(text, 1, 500).substr(50, 8), "00000000");
  EXPECT_EQ(Record(text, 1, 500)[140], '1');
  // Trailer: run date 0.
  EXPECT_EQ(Record(text, 6, 500).substr(50, 8), "00000000");
  // The version-1 text layout puts the key numbers at 48-50.
  EXPECT_EQ(Record(text, 2, 500).substr(47, 3), "070") << Record(text, 2, 500);
  EXPECT_TRUE(ReadFile(tree.Data() + "/n7TXv1.VTX") == input);
}

TEST(Vtre16, InteractiveRunConvertsThePickedFiles) {
  tTree tree;
  tree.AddFiles({"n7TXv1.VTX", "n7TXv1junk.vtx", "n7VLv2.VTX"});
  const std::string script = tree.Root() + "/../script.txt";
  const std::string transcript = tree.Root() + "/../transcript.txt";
  // Two files picked in the dialog, the second no statement.
  vttest::WriteFile(script, "\"n7TXv1.VTX\" \"n7TXv1junk.vtx\"\n");
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF"}, {{"VT_UI_SCRIPT", script}, {"VT_UI_TRANSCRIPT", transcript}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SoaFilesIn(tree.Data()), std::set<std::string>{"n7TXv1.soa"});
  ExpectSameAsGolden(tree.Data() + "/n7TXv1.soa", "n7TXv1.soa");
  const std::string said = ReadFile(transcript);
  EXPECT_NE(said.find("OpenFile|Open|" + tree.Data() + "/|n7*.vtx;*.uvq;*.*|"), std::string::npos) << said;
  EXPECT_NE(said.find("MessageBox|Plain||Cannot convert this file, incorrect file type|OK"), std::string::npos);

  // A file outside the data directory is read where it lies; its text
  // comes out in the data directory.
  fs::create_directories(tree.Root() + "/../elsewhere");
  fs::rename(tree.Data() + "/n7VLv2.VTX", tree.Root() + "/../elsewhere/n7VLv2.VTX");
  vttest::WriteFile(script, fs::weakly_canonical(tree.Root() + "/../elsewhere/n7VLv2.VTX").string() + "\n");
  r = tree.Vtre16({"ABC", "01", "TESTCF", "U"}, {{"VT_UI_SCRIPT", script}, {"VT_UI_TRANSCRIPT", transcript}});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ExpectSameAsGolden(tree.Data() + "/n7VLv2.soa", "n7VLv2.soa");

  // Cancelling the dialog.
  vttest::WriteFile(script, "<Cancel>\n");
  fs::remove(transcript);
  r = tree.Vtre16({"ABC", "01", "TESTCF"}, {{"VT_UI_SCRIPT", script}, {"VT_UI_TRANSCRIPT", transcript}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ReadFile(transcript).find("MessageBox|Information||There are no files to convert|OK"),
            std::string::npos);
  EXPECT_EQ(tree.RunLog().find("Processing Incomplete"), std::string::npos);
}

// The statement files' own read and write routines, driven record by record
// the way the program drives them, write the reviewed goldens, and so does
// the program.
TEST(Vtre16, TextsAreThoseOfTheStatementRecordRoutines) {
  tTree tree;
  tree.AddFiles(std::vector<std::string>(std::begin(kBinaryFiles), std::end(kBinaryFiles)));
  RunResult r = tree.Vtre16({"ABC", "01", "TESTCF", "A"});
  // (One record of another type, not converted.)
  ASSERT_EQ(r.exitCode, 1) << r.err;

  TempDir literal;
  for (const char* input : kBinaryFiles) fs::copy_file(tree.Data() + "/" + input, literal / input);
  const tSOAOptions saved = SOAOptions;
  SOAOptions = tSOAOptions{};
  SOAOptions.LineEnds = true;
  SOAOptions.TransactionFileVersion = 0;
  SOAOptions.ValuationFileVersion = 0;
  SOAOptions.DataPath = literal.path() + "/";
  for (const char* input : kBinaryFiles) {
    const std::string name = input;
    if (name.substr(0, 4) == "n7TX") {
      SOATX.OpenTXFiles(false, true, 0, name);
      SOATXOut = std::make_unique<tN7SOATXClass>();
      SOATXOut->OpenTXFiles(true, false, 0, SoaName(name));
      SOATX.ResetFile();
      while (!SOATX.File->EndOfFile) {
        switch (SOATX.ReadNextRecord()) {
          case tSOARecordKind::Header: SOATXOut->T1->Data = SOATX.T1->Data; SOATXOut->WriteT1(); break;
          case tSOARecordKind::Insured: SOATXOut->T2->Data = SOATX.T2->Data; SOATXOut->WriteT2(); break;
          case tSOARecordKind::Detail: SOATXOut->T3->Data = SOATX.T3->Data; SOATXOut->WriteT3(); break;
          case tSOARecordKind::Trailer: SOATXOut->T9->Data = SOATX.T9->Data; SOATXOut->WriteT9(); break;
          default: break;
        }
      }
      SOATXOut->CloseFile();
      SOATX.CloseFile();
    } else {
      SOAVL.OpenVLFiles(false, true, 0, name);
      SOAVLOut = std::make_unique<tN7SOAVLClass>();
      SOAVLOut->OpenVLFiles(true, false, 0, SoaName(name));
      SOAVL.ResetFile();
      while (!SOAVL.File->EndOfFile) {
        switch (SOAVL.ReadNextRecord()) {
          case tSOARecordKind::Header:
            SOAVL.V1->Data.FormatVersion = SOAVLOut->V1->Data.FormatVersion;
            SOAVLOut->V1->Data = SOAVL.V1->Data;
            SOAVLOut->WriteV1();
            break;
          case tSOARecordKind::Insured: SOAVLOut->V2->Data = SOAVL.V2->Data; SOAVLOut->WriteV2Record(); break;
          case tSOARecordKind::Detail: SOAVLOut->V3->Data = SOAVL.V3->Data; SOAVLOut->WriteV3(); break;
          case tSOARecordKind::Trailer: SOAVLOut->V9->Data = SOAVL.V9->Data; SOAVLOut->DiskTrailer(); break;
          default: break;
        }
      }
      SOAVLOut->CloseFile();
      SOAVL.CloseFile();
    }
    const std::string written = ReadFile(literal / SoaName(name));
    EXPECT_TRUE(written == ReadFile(SourcePath("tests/data/vtre16/" + SoaName(name)))) << name;
    EXPECT_TRUE(written == ReadFile(tree.Data() + "/" + SoaName(name))) << name;
  }
  SOAOptions = saved;
}

}  // namespace
