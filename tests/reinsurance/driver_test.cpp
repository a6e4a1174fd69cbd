// The extract driver on generated books with recording policy paths: the
// order of the calls, the renewal merge, the processed markers written in
// place, and the roll-back of a failing policy in the transaction database.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/polist.h"
#include "platform/clock.h"
#include "records/txfiles.h"
#include "records/txreader.h"
#include "reinsurance/driver.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/policyreset.h"
#include "reinsurance/runinputs.h"
#include "tests/reinsurance/engine_fixture.h"
#include "tools/enginehand/enginehand.h"

namespace {

using namespace enginetest;

// Records every call with the policy key in hand; an extract policy is new
// business, a renewal-only policy finds an in-force PO record.
class tRecordingPaths : public tPolicyPaths {
 public:
  std::vector<std::string> calls;
  // Markers of the record in hand as the file holds them when the policy
  // starts (the second run checks they were blanked).
  std::vector<uint8_t> markersAtStart;
  std::string bookPath;

  // The key is trimmed so that the expected lists can name policies without padding. Every
  // override below goes through here, so a step the driver should not take shows up as an extra
  // entry, for example ReleaseLists or ProcessInforcePolicy.
  void Note(const std::string& what) { calls.push_back(what + " " + TrimBlanks(PolicyKey)); }
  // Takes the place of reading the PO file, so a fixed policy date and status are set here. An
  // empty LastRenewalKey means that the policy came from the extract: NotInforce 1 sends it to
  // ProcessNewBusiness, while a renewal-only policy gets 0.
  void GetPORecords() override {
    Note("GetPORecords");
    PO.Working.Values.Date1 = 20200101;
    PO.Working.Values.Status = tFlagGroup{1};
    InHand().PolicyState.NotInforce = RunInputs().XtrEngine.LastRenewalKey.empty() ? 1 : 0;
    // Reads the byte from the file on disk and not from the record in memory, so it shows what had
    // been written by the time the policy starts. An empty bookPath turns this off.
    if (!bookPath.empty() && Xtr.Has(PRI) && RunInputs().XtrEngine.LastRenewalKey.empty())
      markersAtStart.push_back(static_cast<uint8_t>(vttest::ReadFile(bookPath)[RecordByteOffset(Xtr.Loc(PRI).Position)]));
  }
  void ReadRIRERecords(bool renewal) override { Note(renewal ? "ReadRIRERecords(1)" : "ReadRIRERecords(0)"); }
  void ProcessNewBusiness() override { Note("ProcessNewBusiness"); }
  void ProcessInforcePolicy() override { Note("ProcessInforcePolicy"); }
  void CheckCalculatedFields(uint8_t) override { Note("CheckCalculatedFields"); }
  void CheckRenewal(uint8_t) override { Note("CheckRenewal"); }
  void WriteRecaptureTrailer() override { Note("WriteRecaptureTrailer"); }
  void ProcessTrailerReversal() override { Note("ProcessTrailerReversal"); }
  void SetPORatingsFromRI() override { Note("SetPORatingsFromRI"); }
  void XtrFromInforce() override { Note("XtrFromInforce"); }
  void MarkUsedRecords(tRiderRecord*, bool) override { Note("MarkUsedRecords"); }
  void StampLastProcessed(tPORecord&, int32_t month, int32_t year) override {
    Note("StampLastProcessed " + std::to_string(month) + "/" + std::to_string(year));
  }
  void ReleaseLists() override { Note("ReleaseLists"); }
};

// Holds the folder with the book and the error file of a run. paths points at the object handed
// over to InstallPolicyPaths, so it may be used until a test installs other paths.
class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRunInHand();
    OpenErrorFile(dir.path());
    auto p = std::make_unique<tRecordingPaths>();
    paths = p.get();
    InstallPolicyPaths(Engine(), Steps(), std::move(p));
    ProcessingDate = 20240331;
    if (!PO.Head) PO.Initialize();
  }
  void TearDown() override {
    CloseAll();
    if (N7TX.DataFile && N7TX.DataFile->IsOpen()) N7TX.CloseFiles();
  }
  // Nine records, counted from 0: header, P10, P20 with status 95, P30 dated after the processing
  // date, P40 with month 13, two joint records of P50, P60 and the trailer. The renewals fall
  // before the first policy (P5), between two (P25), on an extract policy (P50) and past the last
  // one (P70 and P80 twice), so each way of merging occurs.
  void DriverBook() {
    MakeBook(dir.path(), R"({"records": [
      {"header": true},
      {"POLICY NUMBER": "P000000010", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000020", "STATUS": "95", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000030", "STATUS": "1", "POLICYDATE": "20250101", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000040", "STATUS": "1", "POLICYDATE": "20231301", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000050", "JOINT SEQUENCE": "0", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " ", "AJOIT JOINT CODE": "J"},
      {"POLICY NUMBER": "P000000050", "JOINT SEQUENCE": "1", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " ", "AJOIT JOINT CODE": "J"},
      {"POLICY NUMBER": "P000000060", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"trailer": true}],
      "renewals": [{"number": "P000000005"}, {"number": "P000000025"}, {"number": "P000000050"},
                   {"number": "P000000070"}, {"number": "P000000080"}, {"number": "P000000080"}]})");
  }
  // Without renewals the renewal file is not opened and the extract is taken alone. A failed
  // ASSERT_TRUE leaves Run before ProcessExtract, but the calling test goes on to its own checks.
  void Run(const std::string& extract, bool renewals = true) {
    OpenBook(dir.path(), extract);
    if (renewals) {
      ASSERT_TRUE(RunInputs().Renewal.Open(dir / "BOOK.REN", 28, 10, 10, true));
    }
    ProcessExtract(Engine(), Steps());
  }
  tRecordingPaths* paths = nullptr;
  vttest::TempDir dir;
};

// XtrFromInforce comes twice, before and after the RI and RE records are read. MarkUsedRecords is
// absent, unlike in the calls of a new policy.
std::vector<std::string> RenewalOnlyCalls(const std::string& key) {
  return {"GetPORecords " + key,     "XtrFromInforce " + key, "ReadRIRERecords(1) " + key,
          "XtrFromInforce " + key,   "SetPORatingsFromRI " + key, "CheckRenewal " + key};
}

std::vector<std::string> NewBusinessCalls(const std::string& key) {
  return {"GetPORecords " + key, "ProcessNewBusiness " + key, "CheckRenewal " + key, "MarkUsedRecords " + key};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(Driver, CallsInSortOrderWithTheRenewalsMerged) {
  DriverBook();
  Run("BOOK.XTR");
  EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason;
  EXPECT_EQ(ProcessingDate, 20240332);
  // P20, P30 and P40 cause no calls, not even GetPORecords. The renewal of P50 is used up by its
  // extract policy, while P80, with two renewal records and no extract record, gets the whole
  // sequence twice.
  const std::vector<std::string> expected = Join({
      RenewalOnlyCalls("P000000005"), NewBusinessCalls("P000000010"), RenewalOnlyCalls("P000000025"),
      NewBusinessCalls("P000000050"), NewBusinessCalls("P000000060"), RenewalOnlyCalls("P000000070"),
      RenewalOnlyCalls("P000000080"), RenewalOnlyCalls("P000000080")});
  EXPECT_EQ(paths->calls, expected);
  // P10, P50 and P60: the two joint records of P50 make one policy. The five renewals are P5, P25,
  // P70 and P80 twice.
  EXPECT_EQ(Engine().Outcome.PoliciesProcessed, 3);
  EXPECT_EQ(Engine().Outcome.RenewalOnlyPolicies, 5);
  // The invalid policy date is reported, the policy skipped.
  const std::vector<std::string> lines = ErrorLines(dir.path());
  // One line in all: the policy with status 95 and the future-dated one are passed over without a
  // message.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "E 3 P000000040000:0304  Policy Date [20231301]");
  EXPECT_EQ(ProcessingComplete, 1);
}

// The PO head node is kept from one policy to the next; a policy left
// changed by the one before it (a discarded policy) starts unchanged, so
// nothing is written for it.
TEST_F(Driver, APolicyStartsWithAnUnchangedHeadNode) {
  DriverBook();
  // The flags are set after the FreshRunInHand of SetUp, so they are still there when the run
  // starts and it is up to the driver to clear them.
  PO.Head->Changed = 1;
  PO.Head->New = 1;
  PO.Head->DataPosition = 77;
  Run("BOOK.XTR");
  EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason;
  EXPECT_EQ(Engine().Outcome.StopReason, "");
  EXPECT_EQ(Engine().Outcome.PoliciesProcessed, 3);
}

TEST_F(Driver, RenewalsAfterTheLastExtractRecordAreAllTaken) {
  DriverBook();
  // This option lets in P30, dated 20250101 against a processing date of 20240331.
  RunInputs().EngineOptions.Set(tEngineRole::ProcessFutureDated, true);
  // This book has no header or trailer and replaces the renewals of DriverBook. Both renewals of
  // P50 go with its one extract policy; P70 and both of P80 lie past the last extract record and
  // are taken one by one.
  MakeBook(dir.path(), R"({"records": [
      {"POLICY NUMBER": "P000000030", "STATUS": "1", "POLICYDATE": "20250101", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000050", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "}],
      "extract": "PLAIN.XTR",
      "renewals": [{"number": "P000000005"}, {"number": "P000000050"}, {"number": "P000000050"},
                   {"number": "P000000070"}, {"number": "P000000080"}, {"number": "P000000080"}]})");
  Run("PLAIN.XTR");
  EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason;
  const std::vector<std::string> expected =
      Join({RenewalOnlyCalls("P000000005"), NewBusinessCalls("P000000030"), NewBusinessCalls("P000000050"),
            RenewalOnlyCalls("P000000070"), RenewalOnlyCalls("P000000080"), RenewalOnlyCalls("P000000080")});
  EXPECT_EQ(paths->calls, expected);
}

TEST_F(Driver, FinishedPoliciesCarryTheMarkerAndASecondRunBlanksItFirst) {
  DriverBook();
  const std::string before = vttest::ReadFile(dir / "BOOK.XTR");
  paths->bookPath = dir / "BOOK.XTR";
  Run("BOOK.XTR", false);
  std::string after = vttest::ReadFile(dir / "BOOK.XTR");
  ASSERT_EQ(after.size(), before.size());
  for (int record = 0; record < 9; ++record) {
    // Records are 120 bytes long with the marker at offset 55. Records 1, 5 and 7 are P10, the
    // first joint record of P50, and P60; record 6, the second of P50, stays unmarked.
    const size_t at = static_cast<size_t>(record) * 120 + 55;
    const bool marked = record == 1 || record == 5 || record == 7;
    EXPECT_EQ(static_cast<uint8_t>(after[at]), marked ? 0xA0 : 0x20) << "record " << record;
    // Puts the old byte back, so that the comparison after the loop covers the rest of the file.
    after[at] = before[at];
  }
  EXPECT_EQ(after, before);  // no other byte changed
  EXPECT_EQ(paths->markersAtStart, (std::vector<uint8_t>{' ', ' ', ' '}));

  // The second run finds the markers, blanks them before the policies
  // start, and sets them again at their end.
  Xtr.CloseFile();
  // Run state and paths are made anew as in SetUp, but the book stays as the first run left it.
  // paths must point at the new recorder before bookPath is set, and ProcessingDate is set again
  // because a run moves it on.
  FreshRunInHand();
  OpenErrorFile(dir.path());
  auto p = std::make_unique<tRecordingPaths>();
  paths = p.get();
  paths->bookPath = dir / "BOOK.XTR";
  InstallPolicyPaths(Engine(), Steps(), std::move(p));
  ProcessingDate = 20240331;
  Run("BOOK.XTR", false);
  EXPECT_EQ(paths->markersAtStart, (std::vector<uint8_t>{' ', ' ', ' '}));
  EXPECT_EQ(vttest::ReadFile(dir / "BOOK.XTR")[5 * 120 + 55], '\xA0');
}

TEST_F(Driver, RefusesToRunWithoutTheErrorFile) {
  DriverBook();
  // SetUp opened the error file, so it is closed again here. The driver refuses before the first
  // policy, which is why no call is recorded.
  ErrorObject.Close();
  ErrorObject.IsEnabled = false;
  Run("BOOK.XTR");
  EXPECT_FALSE(Engine().Outcome.Started);
  EXPECT_FALSE(Engine().Outcome.Completed);
  EXPECT_TRUE(paths->calls.empty());
  EXPECT_NE(Engine().Outcome.StopReason.find("error file"), std::string::npos);
}

TEST_F(Driver, RunLevelAboveThreeDoesNotStart) {
  DriverBook();
  // A run with discarded policies ends at level 3 and still completes; one that is already at 4 is
  // not begun, so ProcessingComplete stays 0.
  RunErrorLevel = 4;
  Run("BOOK.XTR");
  EXPECT_FALSE(Engine().Outcome.Started);
  EXPECT_EQ(ProcessingComplete, 0);
  EXPECT_TRUE(paths->calls.empty());
}

TEST_F(Driver, MissingRoutineEndsTheRunNamingIt) {
  DriverBook();
  // A path that reaches a routine the engine does not have.
  struct tMissingPaths : tPolicyPaths {
    void ProcessNewBusiness() override { MissingRoutine("NotInThisEngine"); }
  };
  InstallPolicyPaths(Engine(), Steps(), std::make_unique<tMissingPaths>());
  Run("BOOK.XTR");
  // Unlike a refusal, the run has begun before it stops, so Started is true, Completed is false
  // and the level goes to 5.
  EXPECT_TRUE(Engine().Outcome.Started);
  EXPECT_FALSE(Engine().Outcome.Completed);
  EXPECT_NE(Engine().Outcome.StopReason.find("NotInThisEngine"), std::string::npos) << Engine().Outcome.StopReason;
  EXPECT_EQ(RunErrorLevel, 5);
}

TEST_F(Driver, NewPoliciesWithoutTheirPlanAreDiscardedAndTheRunGoesOn) {
  DriverBook();
  // With nullptr no recorder is in place, so the new policies do look for their plan. Their level
  // 3 errors end the policy and not the run.
  InstallPolicyPaths(Engine(), Steps(), nullptr);
  Run("BOOK.XTR");
  EXPECT_TRUE(Engine().Outcome.Started);
  EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason;
  EXPECT_EQ(RunErrorLevel, 3);
  // Each new policy fails at level 3 on its missing plan (message 100) and
  // the next one is taken.
  std::string errors;
  for (const std::string& line : ErrorLines(dir.path())) errors += line + "\n";
  for (const char* policy : {"P000000010", "P000000060"}) {
    const size_t at = errors.find(policy);
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_NE(errors.find("100", at), std::string::npos) << errors;
  }
}

TEST_F(Driver, StopRequestEndsTheLoopAndTheRenewalsAfterIt) {
  DriverBook();
  struct tStopping : tRecordingPaths {
    void ProcessNewBusiness() override {
      Note("ProcessNewBusiness");
      // The stop is asked for in the middle of P10. That policy still gets its CheckRenewal and
      // MarkUsedRecords; the renewal P25, next in order, and everything after it are left out.
      StopRequested = 1;
    }
  };
  auto p = std::make_unique<tStopping>();
  tStopping* stopping = p.get();
  InstallPolicyPaths(Engine(), Steps(), std::move(p));
  Run("BOOK.XTR");
  EXPECT_FALSE(Engine().Outcome.Completed);
  EXPECT_EQ(stopping->calls, Join({RenewalOnlyCalls("P000000005"), NewBusinessCalls("P000000010")}));
  // The flag is global, so it is put back for the tests that follow.
  StopRequested = 0;
}

// ---- Roll-back -------------------------------------------------------------------------------------------

// Writes an X3 and a key record for every policy; the policy "P2" moves
// the checkpoint after its first X3, writes more and then fails.
class tWritingPaths : public tRecordingPaths {
 public:
  // Builds a zero-filled record with the type in byte 0 and the policy key from byte 4, cut to the
  // record size. A record left behind by P2 would therefore show in the byte comparison.
  void Write(char type) {
    std::string raw(kTXRawSize, '\0');
    raw[0] = static_cast<char>(type);
    for (size_t i = 0; i < PolicyKey.size() && i + 4 < raw.size(); ++i) raw[i + 4] = PolicyKey[i];
    N7TX.WriteRecord(raw);
  }
  // The X9 count and PolicyKeyWritten are set by hand here, next to the direct call of
  // PutKeyRecord.
  void Key() {
    N7TX.KeyFile->Key.V = {};
    N7TX.KeyFile->PutKeyRecord();
    ++N7TX.X9.KeyRecords;
    InHand().PolicyKeyWritten = 1;
  }
  void ProcessNewBusiness() override {
    Note("ProcessNewBusiness");
    Write('C');
    Key();
    if (TrimBlanks(PolicyKey) == "P2") {
      // The first X3 and the first key record of P2 lie before this checkpoint. A roll-back to it
      // would leave them in the files, so the test passes just when the driver goes back to the
      // start of the policy.
      N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);  // a checkpoint moved inside the policy
      Write('C');
      Write('D');
      Key();
      ErrorObject.WriteLine('E', 3, 999, 0, "fails", nullptr);
    }
  }
  void CheckRenewal(uint8_t) override {}
  void MarkUsedRecords(tRiderRecord*, bool) override {}
  // No PO record was read here: nothing is to be written back.
  void StampLastProcessed(tPORecord& node, int32_t, int32_t) override { node.Changed = 0; }
};

class RollBack : public Driver {
 protected:
  // Runs a book of the given policies into a fresh transaction database;
  // returns the data and key file bytes.
  std::pair<std::string, std::string> RunPolicies(const std::vector<std::string>& numbers, const std::string& sub) {
    const std::string folder = dir / sub;
    std::filesystem::create_directories(folder);
    std::string json = R"({"records": [)";
    for (size_t i = 0; i < numbers.size(); ++i)
      json += std::string(i ? "," : "") + R"({"POLICY NUMBER": ")" + numbers[i] +
              R"(", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "})";
    json += "]}";
    MakeBook(folder, json);
    FreshRunInHand();
    OpenErrorFile(folder);
    InstallPolicyPaths(Engine(), Steps(), std::make_unique<tWritingPaths>());
    // With the clock fixed, a time written to the files is the same in both runs and cannot upset
    // the byte comparison.
    platform::SetFixedClock({2024, 3, 15, 10, 30, 0, 0, 0});
    CF.Used.Text[kCFUsedDataPath] = folder + "/";
    CF.Used.Text[kCFUsedTXDatabaseName] = "n7--MMYY.vtx";
    ProcessingDate = 20240331;
    // The database is opened before ProcessExtract because the policies write to it. Its name
    // takes month and year from the date: n7--MMYY.vtx with 20240331 becomes n7TX0324.vtx.
    EXPECT_TRUE(N7TX.OpenTXFiles(true, false, 20240331));
    OpenBook(folder);
    ProcessExtract(Engine(), Steps());
    EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason << " level " << int(RunErrorLevel)
                                            << " read " << Xtr.CurrentRecord << "/" << Xtr.RecordCount;
    // The X9 is written after the policies it counts, and the files are closed before their bytes
    // are read below.
    N7TX.WriteX9();
    N7TX.CloseFiles();
    Xtr.CloseFile();
    platform::ClearFixedClock();
    return {vttest::ReadFile(folder + "/n7TX0324.vtx"), vttest::ReadFile(folder + "/T$TX.Key")};
  }
};

TEST_F(RollBack, FailingPolicyLeavesNothingBehind) {
  const auto with = RunPolicies({"P1", "P2", "P3"}, "with");
  const auto without = RunPolicies({"P1", "P3"}, "without");
  EXPECT_EQ(with.second, without.second);  // the key files are byte-equal
  ASSERT_EQ(with.first.size(), without.first.size());
  // The X9 is the last 100 bytes. Some of its counts differ between the runs, so the records
  // before it are compared as bytes and the X9 field by field.
  const size_t x9 = with.first.size() - 100;
  EXPECT_EQ(with.first.substr(0, x9), without.first.substr(0, x9));
  // The X9s differ only in what a roll-back keeps counting.
  N7TX.X9.SetLayout(0);
  tX9Class a, b;
  a.SetLayout(0);
  b.SetLayout(0);
  a.Raw = with.first.substr(x9);
  b.Raw = without.first.substr(x9);
  a.Raw.resize(kTXRawSize, '\0');
  b.Raw.resize(kTXRawSize, '\0');
  a.Unpack();
  b.Unpack();
  EXPECT_EQ(a.V.Number1, b.V.Number1);
  EXPECT_EQ(a.V.Number2, b.V.Number2);
  EXPECT_EQ(a.V.Number3, b.V.Number3);
  EXPECT_EQ(a.V.Number4, b.V.Number4);
  EXPECT_EQ(a.V.Three[5], 1);  // policies rolled back
  EXPECT_EQ(b.V.Three[5], 0);
  // P1 and P3 write one key record each and P2 writes two, 1 + 2 + 1 = 4. The roll-back does not
  // lower this count, although the key files end up equal.
  EXPECT_EQ(a.V.Three[4], 4);  // key records written, the rolled-back ones counted
  EXPECT_EQ(b.V.Three[4], 2);
}

}  // namespace

namespace {

using namespace enginetest;

// A value that does not fit fails its policy only; an overflow of the run's
// totals stops the run.
class tFailingPaths : public tRecordingPaths {
 public:
  void ProcessNewBusiness() override {
    Note("ProcessNewBusiness");
    // 256 is one more than a byte can hold, so the conversion fails and takes P10 with it.
    if (TrimBlanks(PolicyKey) == "P000000010") ToByte(int64_t{256}, "policy year");
    if (TrimBlanks(PolicyKey) == "P000000060") throw tTXRangeError("X9 count of key records overflows");
  }
};

TEST_F(Driver, RangeErrorFailsThePolicyAndOverflowStopsTheRun) {
  DriverBook();
  auto p = std::make_unique<tFailingPaths>();
  tFailingPaths* failing = p.get();
  InstallPolicyPaths(Engine(), Steps(), std::move(p));
  Run("BOOK.XTR", false);
  EXPECT_FALSE(Engine().Outcome.Completed);
  EXPECT_EQ(RunErrorLevel, 5);
  EXPECT_NE(Engine().Outcome.StopReason.find("X9 count of key records overflows"), std::string::npos);
  // P10 failed without its finish; P50 was processed after it; P60 stopped the run.
  EXPECT_EQ(failing->calls, (std::vector<std::string>{"GetPORecords P000000010", "ProcessNewBusiness P000000010",
                                                      "GetPORecords P000000050", "ProcessNewBusiness P000000050",
                                                      "CheckRenewal P000000050", "MarkUsedRecords P000000050",
                                                      "GetPORecords P000000060", "ProcessNewBusiness P000000060"}));
  const std::vector<std::string> lines = ErrorLines(dir.path());
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 4), "E 3 ");
  EXPECT_NE(lines[0].find("policy year = 256 does not fit a byte"), std::string::npos) << lines[0];
}

}  // namespace

namespace {

using namespace enginetest;

TEST_F(Driver, MarkProcessedWritesNineIntoTheStatusOfPoliciesWithoutTransactions) {
  DriverBook();
  Engine().RunOptions.MarkProcessed = 1;
  const std::string before = vttest::ReadFile(dir / "BOOK.XTR");
  Run("BOOK.XTR", false);
  const std::string after = vttest::ReadFile(dir / "BOOK.XTR");
  for (int record = 0; record < 9; ++record) {
    // The status is two bytes at offset 13. The recorder writes no transactions, so P10, the first
    // record of P50, and P60 go from "1 " to "9 "; the others, such as P20 with 95 and the second
    // record of P50, keep what they had.
    const size_t at = static_cast<size_t>(record) * 120 + 13;
    const bool finished = record == 1 || record == 5 || record == 7;
    EXPECT_EQ(after.substr(at, 2), finished ? "9 " : before.substr(at, 2)) << "record " << record;
  }
}

}  // namespace
