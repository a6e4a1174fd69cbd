// Policy assembly run as a user runs it: in-force files written by
// "vtreprobe put" from a text description, an extract written by
// tools/bookgen.py, and "vtreprobe assemble" printing each policy as the
// engine puts it together, compared with reviewed output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_util.h"
#include "probe_fixture.h"

namespace {

// Drives the probe through input files and checks its text output byte for byte. A test turns a
// JSON book into BOOK.XTR, turns a plain-text description into in-force files with "put", and then
// runs "assemble" or "compare" over both in the same folder. The large literals come in sets of
// book, description and expected transcript, so changing a number in one usually means changing
// the others. Snapshots of the in-force files are taken after "put" and compared again after the
// run, which shows that assembly works in memory.
const char* const kProbeBook = R"({"extract": "BOOK.XTR", "records": [
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "CASHVALUE": "29900000",
  "AGEXISSUE": "40", "PLAN": "BASE"},
 {"POLICY NUMBER": "P000000060", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "20000000",
  "AGEXISSUE": "40", "PLAN": "BASE"},
 {"POLICY NUMBER": "P000000070", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "20000000",
  "AGEXISSUE": "40", "PLAN": "BASE"},
 {"POLICY NUMBER": "P000000080", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "20000000",
  "AGEXISSUE": "40", "PLAN": "BASE"}
]})";

// Each policy exercises one path against kProbeBook: P000000050 agrees with its extract record,
// P000000060 carries a flagged rider, P000000070 cedes 150000 + 150000 = 300000 on a face of
// 200000, and P000000080 is in the extract only. Cessions belong to the coverage line above them
// and coverages to the policy line above them, so the order of lines matters.
const char* const kInforce = R"(# the base plan's header
plan BASE min=18 max=70 years=99
# an agreeing policy: base and one rider
policy P000000050 0 mask=1
coverage 0 BASE face=300000 aar=299000
cession AB amount=100000 aar=99000 number=C-77
cession R1 amount=100000 aar=100000 number=C-77
coverage 1 ADB face=200000
cession R1 amount=200000 number=C-77
# a rider whose coverage record is flagged
policy P000000060 0 mask=1
coverage 0 BASE face=200000
cession R1 amount=200000 number=C-1
coverage 1 ADB face=100000 flag=1
cession R1 amount=100000 number=C-1
# two cessions above the coverage face
policy P000000070 0
coverage 0 BASE face=200000
cession R1 amount=150000 number=C-5
cession R2 amount=150000 number=C-5
# P000000080 has no records: a new policy
)";

// The ceded totals are sums over the RE lines: for the base of P000000050, 100000 + 100000 =
// 200000 ceded and 99000 + 100000 = 199000 at risk. Where the description gives no aar, the amount
// or face itself is printed. The flagged rider of P000000060 is missing from its tree and its mask
// has gone from 1 to 0, with message 762 in its place. The level equals the highest number after
// "E", or 0 when there is no message.
const char* const kAssembled = R"(policy P000000050
  message E 2 P0000000500000104 [BASE]
  message E 2 P0000000500000103 ADB[RI]
  assembled: in force, level 2
  PO insured 0 status 1 mask 1 issue-age 40 mode A
    RI 0 BASE status 1 face 300000 aar 299000 rating 1000 ceded 200000 ceded-aar 199000
      RE 1 AB status 1 amount 100000 aar 99000 number C-77
      RE 2 R1 status 1 amount 100000 aar 100000 number C-77
    RI 1 ADB status 1 face 200000 aar 200000 rating 1000 ceded 200000 ceded-aar 200000
      RE 1 R1 status 1 amount 200000 aar 200000 number C-77
  coverage 0/0 BASE face 300000 aar 299000 age 40 rating 1 period 99
  coverage 0/1 ADB face 200000 aar 200000 age 40 rating 1 period 0
policy P000000060
  message E 2 P0000000600000104 [BASE]
  message E 2 P0000000600000762 Rider 1
  assembled: in force, level 2
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 200000 aar 200000 rating 1000 ceded 200000 ceded-aar 200000
      RE 1 R1 status 1 amount 200000 aar 200000 number C-1
  coverage 0/0 BASE face 200000 aar 200000 age 40 rating 1 period 99
policy P000000070
  message E 2 P0000000700000104 [BASE]
  message E 2 P0000000700000763 BASE       RI:200,000 AAR:200,000 Sum of RE Face :300,000 AAR:300,000
  assembled: in force, level 2
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 200000 aar 200000 rating 1000 ceded 300000 ceded-aar 300000
      RE 1 R1 status 1 amount 150000 aar 150000 number C-5
      RE 2 R2 status 1 amount 150000 aar 150000 number C-5
  coverage 0/0 BASE face 200000 aar 200000 age 40 rating 1 period 99
policy P000000080
  assembled: not in force, level 0
  coverage 0/0  face 0 aar 0 age 0 rating 1 period 0
)";

class AssemblyProbe : public probetest::ProbeTest {
 protected:
  // Must run before Files() or "assemble", since it creates both the extract and the in-force
  // files. It returns void because the fatal ASSERT_ macros of gtest need a void function.
  void Make() {
    // A fatal failure inside MakeBook only returns from MakeBook; this wrapper makes it end Make
    // as well, before "put" is run.
    ASSERT_NO_FATAL_FAILURE(MakeBook(kProbeBook));
    vttest::WriteFile(folder() + "/inforce.txt", kInforce);
    vttest::RunResult r = Probe({"put", folder() + "/inforce.txt", "--out", folder()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Counted from kInforce: three policy lines, 2 + 2 + 1 = 5 coverages and 3 + 2 + 2 = 7
    // cessions. The flagged coverage and its cession are stored and counted too; they drop out
    // only during assembly.
    EXPECT_EQ(r.out, "put 3 insured records, 5 coverages, 7 cessions\n");
  }
  // Joins the data files and their indexes in a fixed order, so one string comparison detects a
  // changed byte in a record or an index entry.
  std::string Files() const {
    std::string all;
    for (const char* f : {"PO", "PO.idx", "RI", "RI.idx", "RE", "RE.idx"}) all += vttest::ReadFile(folder() + "/" + f);
    return all;
  }
};

TEST_F(AssemblyProbe, PoliciesAreAssembledAsReviewedAndTheFilesAreNotTouched) {
  Make();
  // The snapshot has to follow Make, because "put" is what writes these files.
  const std::string before = Files();
  vttest::RunResult r = Probe({"assemble", folder(), "--extract", folder() + "/BOOK.XTR"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kAssembled);
  EXPECT_EQ(Files(), before);
}

// With --correct each cession is reduced in proportion to the face: 150000 * 200000 / 300000 =
// 100000. Only the amounts change; each aar stays at 150000, so the total ceded-aar remains 300000
// while the ceded total falls to 200000.
TEST_F(AssemblyProbe, CessionsAboveTheFaceAreScaledUnderTheCorrectionOption) {
  Make();
  const std::string before = Files();
  vttest::RunResult r = Probe({"assemble", folder(), "--extract", folder() + "/BOOK.XTR", "--correct"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Only the block of P000000070 is compared, as it is the policy ceded above its face. Compared
  // with kAssembled it gains one "Reset to" message for each cession and the word "changed" at the
  // end of both RE lines.
  const std::string want = R"(policy P000000070
  message E 2 P0000000700000104 [BASE]
  message E 2 P0000000700000763 BASE       RI:200,000 AAR:200,000 Sum of RE Face :300,000 AAR:300,000
  message E 2 P0000000700000763 R1 No TY Key RE Face:150,000 Reset to:100,000
  message E 2 P0000000700000763 R2 No TY Key RE Face:150,000 Reset to:100,000
  assembled: in force, level 2
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 200000 aar 200000 rating 1000 ceded 200000 ceded-aar 300000
      RE 1 R1 status 1 amount 100000 aar 150000 number C-5 changed
      RE 2 R2 status 1 amount 100000 aar 150000 number C-5 changed
  coverage 0/0 BASE face 200000 aar 200000 age 40 rating 1 period 99
)";
  // The block runs from this policy's heading up to the heading of the next one. The message lines
  // hold the policy number without the word "policy" before it, so they cannot match the search.
  const size_t at = r.out.find("policy P000000070");
  const size_t end = r.out.find("policy P000000080");
  // substr throws when its start is npos, so a missing heading has to stop the test here. A
  // missing end is harmless to the call: the length is then cut at the end of the output and the
  // comparison shows the difference.
  ASSERT_NE(at, std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(at, end - at), want);
  // The corrections stay in memory: the probe writes nothing back.
  EXPECT_EQ(Files(), before);
}

// P000000050 has a record for joint sequence 0 and one for 1. P000000060 has the joint code J but
// only sequence 0, so a search for its second insured runs into the record of P000000070, the
// fourth in the book.
const char* const kJointBook = R"({"extract": "BOOK.XTR", "records": [
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "CASHVALUE": "30000000",
  "AGEXISSUE": "40", "PLAN": "BASE", "AJOIT JOINT CODE": "J"},
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "1", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19720101", "FACEX": "250000", "CASHVALUE": "25000000",
  "AGEXISSUE": "38", "PLAN": "BASE", "AJOIT JOINT CODE": "J"},
 {"POLICY NUMBER": "P000000060", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "20000000",
  "AGEXISSUE": "40", "PLAN": "BASE", "AJOIT JOINT CODE": "J"},
 {"POLICY NUMBER": "P000000070", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "100000", "CASHVALUE": "10000000",
  "AGEXISSUE": "40", "PLAN": "BASE"}
]})";

// Each insured of a joint policy has a policy line of its own, with the sequence after the policy
// number and further=1 on the first. The second insured of P000000050 needs age=38 to agree with
// its extract record; a line without an age is printed with issue age 40.
const char* const kJointInforce = R"(plan BASE
# a joint policy: both insureds in force and in the extract
policy P000000050 0 further=1
coverage 0 BASE face=300000
cession R1 amount=300000 number=C-50
policy P000000050 1 age=38
coverage 0 BASE face=250000
cession R1 amount=250000 number=C-50
# a joint policy whose second insured has no extract record
policy P000000060 0 further=1
coverage 0 BASE face=200000
cession R1 amount=200000 number=C-60
policy P000000060 1
coverage 0 BASE face=150000
cession R1 amount=150000 number=C-60
policy P000000070 0
coverage 0 BASE face=100000
cession R1 amount=100000 number=C-70
)";

// Message 316 names the record found instead, P000000070 at location 4, and raises P000000060 to
// level 3. Both of its insureds are still printed from the in-force files, and P000000070 ends at
// level 2 like a policy read on its own, so the failed search did not use up its record.
const char* const kJointAssembled = R"(policy P000000050
  message E 2 P0000000500000104 [BASE]
  assembled: in force, level 2
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 300000 aar 300000 rating 1000 ceded 300000 ceded-aar 300000
      RE 1 R1 status 1 amount 300000 aar 300000 number C-50
  PO insured 1 status 1 mask 0 issue-age 38 mode A
    RI 0 BASE status 1 face 250000 aar 250000 rating 1000 ceded 250000 ceded-aar 250000
      RE 1 R1 status 1 amount 250000 aar 250000 number C-50
  coverage 0/0 BASE face 300000 aar 300000 age 40 rating 1 period 99
  coverage 1/0 BASE face 250000 aar 250000 age 38 rating 1 period 99
policy P000000060
  message E 2 P0000000600000104 [BASE]
  message E 3 P0000000600000316 Xtr:P000000070:    PO:P000000060:0J Xtr location:4
  assembled: in force, level 3
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 200000 aar 200000 rating 1000 ceded 200000 ceded-aar 200000
      RE 1 R1 status 1 amount 200000 aar 200000 number C-60
  PO insured 1 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 150000 aar 150000 rating 1000 ceded 150000 ceded-aar 150000
      RE 1 R1 status 1 amount 150000 aar 150000 number C-60
  coverage 0/0 BASE face 200000 aar 200000 age 40 rating 1 period 99
  coverage 1/0 BASE face 150000 aar 150000 age 40 rating 1 period 99
policy P000000070
  message E 2 P0000000700000104 [BASE]
  assembled: in force, level 2
  PO insured 0 status 1 mask 0 issue-age 40 mode A
    RI 0 BASE status 1 face 100000 aar 100000 rating 1000 ceded 100000 ceded-aar 100000
      RE 1 R1 status 1 amount 100000 aar 100000 number C-70
  coverage 0/0 BASE face 100000 aar 100000 age 40 rating 1 period 99
)";

// Joint policies in force: each insured found with its own extract record
// and nothing built again; a missing insured record fails that policy only,
// and the next policy is read as usual.
TEST_F(AssemblyProbe, JointPoliciesAreAssembledWithTheirInsuredsAndTheNextPolicyReadNormally) {
  ASSERT_NO_FATAL_FAILURE(MakeBook(kJointBook));
  vttest::WriteFile(folder() + "/inforce.txt", kJointInforce);
  vttest::RunResult r = Probe({"put", folder() + "/inforce.txt", "--out", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string before = Files();
  // The extract is kept as well as the in-force files, because this test also proves that the
  // search for joint insureds leaves BOOK.XTR as it was.
  const std::string extract = vttest::ReadFile(folder() + "/BOOK.XTR");
  r = Probe({"assemble", folder(), "--extract", folder() + "/BOOK.XTR"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kJointAssembled);
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(vttest::ReadFile(folder() + "/BOOK.XTR"), extract);
}

// A coverage line attaches to the policy line before it, so a description that begins with one has
// no owner. The probe must end with exit code 1 and say why on its error stream.
TEST_F(AssemblyProbe, BadDescriptionIsRefused) {
  vttest::WriteFile(folder() + "/bad.txt", "coverage 0 BASE\n");
  vttest::RunResult r = Probe({"put", folder() + "/bad.txt", "--out", folder()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("coverage needs a policy"), std::string::npos) << r.err;
  r = Probe({"put", folder() + "/bad.txt", "--out", folder() + "/no/such/folder"});
  EXPECT_EQ(r.exitCode, 1);
}

// Identification fields: extract fields added to the book's layout,
// compared with the stored policy. A blank new value never counts, "?" as
// premium mode is not compared; without the update switch the flag is set
// and the stored values stay; with it each field gets message 748 and its
// new value. The files stay as they were either way.
const char* const kCompareBook = R"({"extract": "BOOK.XTR",
 "fields": [["LIFE NUMBER", 20], ["ALIAS ID", 20], ["ASSNC TREATY", 10], ["MOD", 1], ["COV", 10]],
 "records": [
 {"POLICY NUMBER": "P000000050", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "300000", "CASHVALUE": "29900000",
  "AGEXISSUE": "40", "PLAN": "BASE", "LIFE NUMBER": "L-1234", "ALIAS ID": "", "ASSNC TREATY": "AT-9",
  "MOD": "?", "COV": "CV-50"},
 {"POLICY NUMBER": "P000000070", "POLICY SEQ": "0", "JOINT SEQUENCE": "0", "STATUS": "1",
  "POLICYDATE": "20100316", "INSUREDBIRTH": "19700101", "FACEX": "200000", "CASHVALUE": "20000000",
  "AGEXISSUE": "40", "PLAN": "BASE", "MOD": "A"}
]})";

// Neither policy stores a life number, assumed treaty or coverage id, so the values in the book
// for P000000050 count as new. Both store mode A: for P000000050 the book has "?", which is
// skipped, and for P000000070 it has A, which is equal, so the mode changes in neither.
const char* const kCompareInforce = R"(plan BASE min=18 max=70 years=99
policy P000000050 0 mode=A
coverage 0 BASE face=300000 aar=300000
cession R1 amount=300000 number=C-1
policy P000000070 0 mode=A
coverage 0 BASE face=200000 aar=200000
cession R1 amount=200000 number=C-3
)";

TEST_F(AssemblyProbe, IdentificationFieldsAreComparedAndOnlyTheUpdateSwitchTakesThem) {
  ASSERT_NO_FATAL_FAILURE(MakeBook(kCompareBook));
  // Confirms that the added fields reached the layout file before the comparison relies on them.
  // COV is the last one added and must keep its requested width of 10.
  EXPECT_NE(vttest::ReadFile(folder() + "/EXTRACT.cnf").find("COV                      170 ,10,\"cov\""),
            std::string::npos);
  vttest::WriteFile(folder() + "/inforce.txt", kCompareInforce);
  vttest::RunResult r = Probe({"put", folder() + "/inforce.txt", "--out", folder()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string before = Files();
  // P000000070 has no new values, so its lines are the same with and without the switch and are
  // appended to both expected texts.
  const std::string unchanged = R"(policy P000000070
  message E 2 P0000000700000104 [BASE]
  in-force fields changed: by the assembly 0, by the comparison 0
  PO insured 0 life '' alias '' assumed '' mode A user ''
    RI 0 coverage-id ''
)";
  struct Case {
    bool update;
    std::string first;  // the first policy's lines
  };
  // The count "by the comparison" is 1 in both cases although three fields differ, so it does not
  // count fields. ALIAS ID is blank in the book and therefore gets no message even with the
  // switch. The old coverage id is printed as its full 50 blanks, which is why that line is built
  // from pieces.
  const Case cases[] = {
      {false, R"(policy P000000050
  message E 2 P0000000500000104 [BASE]
  in-force fields changed: by the assembly 0, by the comparison 1
  PO insured 0 life '' alias '' assumed '' mode A user ''
    RI 0 coverage-id ''
)"},
      {true, "policy P000000050\n"
             "  message E 2 P0000000500000104 [BASE]\n"
             "  message E 1 P0000000500000748 PO.LifeIndexNumber: to:L-1234\n"
             "  message E 1 P0000000500000748 PO.AssumedTreaty: to:AT-9\n"
             "  message E 1 P0000000500000748 RI.CoverageID:" + std::string(50, ' ') + " to:CV-50\n"
             "  in-force fields changed: by the assembly 0, by the comparison 1\n"
             "  PO insured 0 life 'L-1234' alias '' assumed 'AT-9' mode A user ''\n"
             "    RI 0 coverage-id 'CV-50'\n"},
  };
  // Both cases run over the same files. That works because neither run writes to them, which the
  // last check in the loop confirms each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.update);
    std::vector<std::string> args = {"compare", folder(), "--extract", folder() + "/BOOK.XTR"};
    if (c.update) args.push_back("--update");
    r = Probe(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, c.first + unchanged);
    EXPECT_EQ(Files(), before);
  }
  // A folder without in-force files must end in exit code 1 rather than in an empty report.
  r = Probe({"compare", folder() + "/none", "--extract", folder() + "/BOOK.XTR"});
  EXPECT_EQ(r.exitCode, 1);
}

}  // namespace
