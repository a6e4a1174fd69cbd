// The transaction database writer driven by a scripted engine state: one
// policy of two insureds, three transactions and two shares is written, read
// back through the reader and dumped (compared with a reviewed dump); the key
// records are checked byte by byte; a failed policy is rolled back to its
// checkpoint; then the fills' rules as tables.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <filesystem>

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/engineview.h"
#include "files/polist.h"
#include "files/status.h"
#include "platform/ui.h"
#include "records/extract.h"
#include "records/soatxrecords.h"
#include "records/txlayout.h"
#include "records/txwriter.h"
#include "support/test_util.h"

namespace {

std::vector<std::string> g_writerScreen;
void CaptureWriterScreen(const std::string& line) { g_writerScreen.push_back(line); }

bool TreatyLookup(const std::string& key, tTreatyImage& image) {
  image = tTreatyImage{};
  image.SetText(kTYImageKey, key, 9);
  if (key == "AB1000001") {
    image.SetPrefixedText(kTYImageName, "TREATY AB", 10);
    image.Bytes[kTXTreatyBasisLetter] = 'Y';
    return true;
  }
  if (key == "CD2000002") {
    image.SetPrefixedText(kTYImageName, "TREATY CD", 10);
    image.Bytes[kTXTreatyBasisLetter] = 'C';
    image.Bytes[kTXTreatyByte] = 1;
    return true;
  }
  return false;
}

tFlagGroup Status(uint8_t status, uint8_t sub = 0) {
  tFlagGroup g{};
  g[0] = status;
  g[1] = sub;
  return g;
}

tKeySuffix WriterSuffix(uint8_t a, uint8_t b) {
  tKeySuffix s;
  s.KeyByte12 = a;
  s.KeyByte13 = b;
  ClearKeySuffix(s);
  return s;
}

int CountOf(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines)
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

class TXWriter : public ::testing::Test {
 protected:
  vttest::TempDir dir;
  std::string savedTemporary;
  tRiderRecord base, rider;
  tRPRecord rpAB, rpCD;
  // The blocks of the policy in hand, as a run holds them.
  tTXBlocks blocks;
  tTXPolicyView& TXPolicy = blocks.TXPolicy;
  tTXCoverageView& TXCoverage = blocks.TXCoverage;
  tTXCessionView& TXCession = blocks.TXCession;
  tTXExtractView& TXExtract = blocks.TXExtract;
  int64_t (*savedFree)(const std::string&) = nullptr;

  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    savedTemporary = TemporaryDirectory;
    TemporaryDirectory = dir.path() + "/";  // the file trace goes there
    savedFree = TXFreeDiskBytes;
    blocks.TXTreatyLookup = TreatyLookup;
    ProgramInfo.ProgramCode = "vtRE01  ";
    ProgramInfo.Version = "D.45a";
    ProgramInfo.RunYear = 2015;
    ProgramInfo.RunMonth = 4;
    ProgramInfo.RunDay = 15;
    ProgramInfo.RunHour = 13;
    ProgramInfo.RunMinute = 7;
    ProgramInfo.RunSecond = 9;
    UserCode = "ABC";
    CFKey = "TESTCF      ";
    CF.Calc = tCFCalculatedType{};
    CF.Calc.TXDatabaseVersion = 4;
    CF.Calc.BusinessType = 2;
    CF.Used = tCFUsedType{};
    CF.Used.Text[kCFUsedDataPath] = dir.path() + "/";
    CF.Used.Text[6] = "N\xFD--MMYY.VTX";
    CF.Record.assign(kCFRecordLength, ' ');
    CF.Record.replace(480, 8, "NORTHDIR");
    CF.Record.replace(715, 10, "OFFICE 12 ");
    const int32_t pairs[6] = {3, 1, 5, 0, 7, 2};
    for (int i = 0; i < 6; ++i) std::memcpy(&CF.Record[2465 + 4 * i], &pairs[i], 4);
    CompanySetUp.CedingCompanyCode = "ZZ";
    PO.Header.Version = "015a";
    Xtr.PolicyNumberWidth = 25;
    StatusNumbers = DefaultStatusNumbers();
    TXOptions = tTXOptions{};
    ErrorObject.Close();
    ErrorObject.IsEnabled = true;
    MessageOptions.CFDataPath = dir.path() + "/";
    RunWindowMessageHook = CaptureWriterScreen;
    g_writerScreen.clear();
    EngineMessageState.ReversalMode = 0;
    EngineView().Policy.ReversalUsesRecordStatus = 0;
    EngineMessageState.ChangeMask = 0;
    EngineView().Policy.PolicyErrorLevel = 0;
    EngineView().Policy.PendingTrxCode = "  ";
    EngineView().Policy.PendingCodeSwitch = 0;
    EngineView().Policy.ShareListText.clear();
    EngineView().Policy.PolicyKeyWritten = 0;
    EngineView().Policy.KeyRecordCount = 0;
    EngineView().IsRiderExpired = nullptr;
    EngineView().Policy.PolicyState = tPolicyState{};
    EngineView().Policy.PolicyState.MonthsPerMode = 12;
    EngineView().Policy.PolicyState.ModeLetter = 'A';

    base = tRiderRecord{};
    base.RiderNumber = 0;
    base.KindByte = 0;
    base.KindCharacter = 'B';
    base.CodeByte = 0;
    base.X3Flag = 1;
    base.Amount64 = 100000.4;
    base.Value32 = 500;
    base.Number16 = 77;
    base.KeyByte = 3;
    base.Byte2 = 5;
    rider = tRiderRecord{};
    rider.RiderNumber = 1;
    rider.KindByte = 1;
    rider.KindCharacter = 'W';
    rider.WaiverCharacter = 'W';
    rider.CodeByte = 1;
    rider.X3Flag = 0;
    rider.Amount64 = 25000;
    rider.Value32 = 250;
    base.Next = &rider;
    EngineView().Policy.BasePolicy = &base;
    EngineView().Policy.Rider = &base;

    rpAB = tRPRecord{};
    rpAB.Reinsurer = "AB";
    rpAB.TreatyKey = "TREATY AB ";
    rpAB.Participation = "AB";
    rpAB.TreatyName = "TREATY AB ";
    rpAB.State = -1;
    rpCD = tRPRecord{};
    rpCD.Reinsurer = "CD";
    rpCD.TreatyKey = "TREATY CD ";
    rpCD.Participation = "CD";
    rpCD.TreatyName = "TREATY CD ";
    rpCD.State = -1;
    rpAB.Next = &rpCD;
    EngineView().Policy.RP0 = &rpAB;
    EngineView().Policy.ShareMarker = 5;

    SetPolicy("POL0000001");
  }

  void TearDown() override {
    TemporaryDirectory = savedTemporary;
    N7TX.CloseFiles();
    EngineView().Policy.BasePolicy = EngineView().Policy.Rider = nullptr;
    EngineView().Policy.RP0 = nullptr;
    ErrorObject.Close();
    ErrorObject.IsEnabled = false;
    RunWindowMessageHook = nullptr;
    TXFreeDiskBytes = savedFree;
    EngineView().Policy.CurrentTrx = tCurrentTrx{};
    for (tN7TXClass* t : {&N7TX}) t->X9.Grand = {};
  }

  void SetPolicy(const std::string& number) {
    EngineMessageState.PolicyKey = number;
    TXPolicy = tTXPolicyView{};
    tTXInsuredView a;
    a.Identifier = 1001;
    a.PolicyNumber = number;
    a.KeySuffix = WriterSuffix(0, 0);
    a.FirstName = "JOHN";
    a.MiddleName = "Q";
    a.LastName = "SMITH";
    a.NameSuffix = "JR";
    a.NamePrefix = "DR";
    a.Number16 = 11;
    a.Number32 = 12;
    a.Sex = 'M';
    a.TobaccoClass = 'N';
    a.StatusByteNumber = 1;
    a.StatusByteLetter = 'N';
    a.Reference = {300, 1};
    a.PositiveByte = 1;
    a.Group = {1, 2, 3};
    a.Byte6 = 6;
    a.Byte7 = 7;
    a.Text10 = "TEXT TEN";
    a.Text20First = "FIRST TWENTY";
    a.Text20Second = "SECOND";
    a.LastByte = 8;
    a.Text50 = "INSURED ONE";
    a.Status = Status(1);
    a.SecondStatus = Status(1);
    a.ExtractStatus = Status(1, 64);
    a.ExtractStatusFlag = 1;
    tTXInsuredView b = a;
    b.Identifier = 1002;
    b.KeySuffix = WriterSuffix(0, 1);
    b.JointSequence = 2;
    b.JointSequenceSecond = 0;
    b.JointSequenceThird = 3;
    b.FirstName = "MARY";
    b.MiddleName = "";
    b.NameSuffix = "";
    b.Sex = 'F';
    b.Reference = {300, 2};
    b.PositiveByte = 0;
    b.ExtractStatusFlag = 0;
    b.SecondStatus = Status(2, 5);
    b.Text50 = "INSURED TWO";
    TXPolicy.Insureds = {a, b};
    TXPolicy.PolicyDate = 20100115;
    TXPolicy.SecondDate = 20090101;
    TXPolicy.Status = Status(1);
    TXPolicy.RateValue1 = 0.25;
    TXPolicy.RateValue2 = 0.5;

    TXCoverage = tTXCoverageView{};
    TXCoverage.Group = {10, 20, 30};
    TXCoverage.Bytes = {1, 2, 3, 'M', 2};
    TXCoverage.CoverageByte = 9;
    TXCoverage.Number16 = 1234;
    TXCoverage.ByteAfterSuffix = 4;
    TXCoverage.CoverageDate = 20100115;
    TXCoverage.Amounts = {100000, 0, 0};
    TXCoverage.Text50 = "BASE COVERAGE";
    TXCoverage.RiderCountByte = 2;
    TXCoverage.JointNumber16 = 77;
    TXCoverage.JointByte1 = 1;
    TXCoverage.JointValue1 = 1.5;
    TXCoverage.JointByte2 = 2;
    TXCoverage.JointValue2 = 2.25;
    TXCoverage.Cessions = {{"AB", Status(1)}, {"CD", Status(1)}};

    TXExtract = tTXExtractView{};
    TXExtract.Status = Status(1);
    TXExtract.Continuation = {"CODE1   ", "CODE2   ", "X"};
    TXExtract.Date = 20100201;

    EngineView().Policy.CurrentTrx = tCurrentTrx{};
    EngineView().Policy.CurrentTrx.FacCharacter = 'F';
    EngineView().Policy.CurrentTrx.ShareCode = "AB";
    EngineView().Policy.CurrentTrx.TransactionCode = "NB";
    EngineView().Policy.CurrentTrx.Reason = "NB";
    EngineView().Policy.CurrentTrx.PolicyYear = 1;
    EngineView().Policy.CurrentTrx.Face = 100000;
    EngineView().Policy.CurrentTrx.Amount1 = 100000;
    EngineView().Policy.CurrentTrx.Amount2 = 90000;
    EngineView().Policy.CurrentTrx.Amount3 = 0;
  }

  void SetCession(const std::string& company, const std::string& treaty) {
    TXCession = tTXCessionView{};
    TXCession.PolicyNumber = EngineMessageState.PolicyKey;
    TXCession.CompanyCode = company;
    TXCession.Status = Status(1);
    TXCession.TreatyKey = treaty;
    TXCession.Date = 20100115;
    TXCession.Number16 = 10;
    TXCession.RatioSwitch = 1;
    TXCession.CededRatio = 50.0;
    TXCession.CessionCode = company;
    TXCession.ShareSwitchByte = 1;
    TXCession.Byte1 = 1;
    EngineView().Policy.CurrentTrx.ShareCode = company;
  }

  void Share(const std::string& company, const std::string& treaty, double factor) {
    SetCession(company, treaty);
    EngineView().Policy.CessionPremiums.Pieces = {1.25, -0.5, 3, 4, 0.1, 5, 6, 1, 8, 9, 10, 11, 12};
    for (int i = 0; i < 11; ++i) EngineView().Policy.PremiumSourceCodes[i] = static_cast<uint8_t>(i + 1);
    N7TX.X4.ReinsurerSetUp(blocks, {1, 1, factor}, 1, 0, 0);
    N7TX.WriteX4(blocks);
    N7TX.FillX5(blocks, N7TX.X5);
    N7TX.X5.V.RateText[0] = "RKEY " + company;
    N7TX.WriteX5();
  }

  void Transaction(tRiderRecord* coverage, const std::string& code, const std::string& reason) {
    EngineView().Policy.Rider = coverage;
    EngineView().Policy.CurrentTrx.TransactionCode = code;
    EngineView().Policy.CurrentTrx.Reason = reason;
    N7TX.X3.ProcessData(blocks, 20150331, 20150301, code, reason);
    N7TX.WriteX3();
  }

  void StartPolicy() {
    N7TX.X9.ClearPolicyTotals();
    N7TX.KeyFile->Key.V.X3Sequence = 0;
    EngineView().Policy.PolicyKeyWritten = 0;
    N7TX.BeginPolicy();
    N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
  }

  // The scripted policy: two insureds, three transactions, two shares.
  void WritePolicy() {
    StartPolicy();
    N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
    Transaction(&base, "NB", "NB");
    Share("AB", "AB1000001", 1.0);
    Share("CD", "CD2000002", 0.5);
    Transaction(&base, "RL", "RL");
    Share("AB", "AB1000001", 1.0);
    Share("CD", "CD2000002", 0.5);
    Transaction(&rider, "NB", "NB");
    Share("AB", "ZZ9999999", 1.0);
    if (EngineView().Policy.PolicyKeyWritten) N7TX.X9.AddPolicyToGrandTotals();
  }

  std::string DataPath() const { return dir / "N7TX0315.VTX"; }
  std::string KeyPath() const { return dir / "T$TX.Key"; }
};

// True when `write` throws the writer's input/output failure under a
// file-size limit of `bytes` (the file system refuses what passes it).
template <class F>
bool RefusedPastSize(size_t bytes, F&& write) {
  rlimit before{};
  if (getrlimit(RLIMIT_FSIZE, &before) != 0) return false;
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit limited = before;
  limited.rlim_cur = bytes;
  bool thrown = false;
  if (setrlimit(RLIMIT_FSIZE, &limited) == 0) {
    try {
      write();
    } catch (const tTXIOError&) {
      thrown = true;
    }
  }
  setrlimit(RLIMIT_FSIZE, &before);
  sigaction(SIGXFSZ, &old, nullptr);
  return thrown;
}

TEST_F(TXWriter, ScriptedPolicyReadsBackAndDumpsAsReviewed) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  EXPECT_EQ(N7TX.CurrentFileName, "N7TX0315.VTX");
  WritePolicy();
  N7TX.WriteX9();
  N7TX.CloseFiles();

  // The header source of the SOA transaction file comes from the X1.
  EXPECT_EQ(SOATXSource.StatementDate, 20150331);
  EXPECT_EQ(SOATXSource.ProcessingOffice, "OFFICE 12 ");
  SOATXSource = tSOATXSource{};

  // Read back through the reader: the sorted key file is the one written.
  vttest::WriteFile(dir / "M$TX.Key", vttest::ReadFile(KeyPath()));
  ASSERT_TRUE(N7TX.OpenTXFiles(false, true, 0));
  EXPECT_EQ(N7TX.X1.V.ReportDate, 20150331);
  EXPECT_EQ(N7TX.X1.V.RecordLength, 244);
  EXPECT_EQ(N7TX.X1.V.ProgramVersion, "D45a");
  EXPECT_EQ(N7TX.X1.V.CFNumber[0], 65536 + 3);
  EXPECT_EQ(N7TX.X1.V.CFNameText, "NORTHDIRZZ");
  EXPECT_EQ(SOATXSource.StatementDate, 20150331);
  EXPECT_EQ(SOATXSource.ProcessingRegion, "NORTHDIR");
  const std::vector<tTXRecordKind> expected = {tTXRecordKind::X2, tTXRecordKind::X2, tTXRecordKind::X3, tTXRecordKind::X4, tTXRecordKind::X5, tTXRecordKind::X4,
                                         tTXRecordKind::X5, tTXRecordKind::X3, tTXRecordKind::X4, tTXRecordKind::X5, tTXRecordKind::X4, tTXRecordKind::X5,
                                         tTXRecordKind::X3, tTXRecordKind::X4, tTXRecordKind::X5, tTXRecordKind::X9};
  std::vector<tTXRecordKind> kinds = {N7TX.RecordKind};
  std::vector<tX2Values> x2s = {N7TX.X2.V};
  std::vector<tX4Values> x4s;
  for (;;) {
    const tTXRecordKind k = N7TX.ReadNextRecord();
    if (k == tTXRecordKind::None) break;
    kinds.push_back(k);
    if (k == tTXRecordKind::X2) x2s.push_back(N7TX.X2.V);
    if (k == tTXRecordKind::X4) x4s.push_back(N7TX.X4.V);
  }
  EXPECT_EQ(kinds, expected);
  ASSERT_EQ(x2s.size(), 2u);
  EXPECT_EQ(x2s[0].Identifier, 1001);
  EXPECT_EQ(x2s[0].FlagD, 1);  // has a next insured
  EXPECT_EQ(x2s[0].Code1, 1);  // the extract's status
  EXPECT_EQ(x2s[0].Code2, 64);
  EXPECT_EQ(x2s[0].Byte2, 0);
  EXPECT_EQ(x2s[1].Byte2, 5);  // joint sequence 2 + 3
  EXPECT_EQ(x2s[1].FlagB, 1);
  EXPECT_EQ(x2s[1].Code1, 2);  // the record's second status
  EXPECT_EQ(x2s[1].ModeLetter, 'A');
  EXPECT_EQ(x2s[0].TextA, "CODE1   CODE2   X   ");
  ASSERT_EQ(x4s.size(), 5u);
  EXPECT_EQ(x4s[0].Amount[1], 125);
  EXPECT_EQ(x4s[1].Amount[1], 62);  // 0.5 x 125 = 62.5 goes to the even neighbour
  EXPECT_EQ(x4s[0].ShareAmount, -50);
  EXPECT_EQ(x4s[4].Text10, "NOT FOUND ");
  EXPECT_EQ(N7TX.X9.V.Number1, 2);
  EXPECT_EQ(N7TX.X9.V.Number2, 3);
  EXPECT_EQ(N7TX.X9.V.Number3, 5);
  EXPECT_EQ(N7TX.X9.V.Number4, 16);
  EXPECT_EQ(N7TX.X9.V.Three[4], 3);  // key records
  EXPECT_EQ(N7TX.ReadLastRecord(), tTXRecordKind::X9);

  // Key records: the definition, then one per reinsurer transaction.
  N7TX.CloseFiles();
  const std::string keys = vttest::ReadFile(KeyPath());
  ASSERT_EQ(keys.size(), 4u * 54u);
  EXPECT_EQ(keys.substr(0, 20), std::string("  20150331.\0TX6\0" "000a", 20));
  const std::string k1 = keys.substr(54, 54);
  EXPECT_EQ(k1.substr(0, 2), "AB");
  EXPECT_EQ(k1.substr(2, 10), "TREATY AB ");
  EXPECT_EQ(k1.substr(12, 3), std::string("\x2C\x01\x02", 3));  // insured reference 300, 2 (the last X2 filled)
  EXPECT_EQ(k1.substr(15, 2), "NB");
  EXPECT_EQ(k1.substr(17, 3), std::string("\x4D\x00\x03", 3));  // base reference 77, 3
  EXPECT_EQ(k1.substr(20, 3), std::string("\x03\x09\x02", 3));  // coverage bytes 3, 9, 2
  EXPECT_EQ(k1.substr(23, 25), "POL0000001               ");
  EXPECT_EQ(static_cast<uint8_t>(k1[48]), 1);                 // X3 sequence
  EXPECT_EQ(k1.substr(49, 4), std::string("\x01\0\0\0", 4));  // first X2: record 1
  EXPECT_EQ(k1[53], '\0');
  const std::string k3 = keys.substr(3 * 54, 54);
  EXPECT_EQ(k3.substr(2, 10), "NOT FOUND ");
  EXPECT_EQ(static_cast<uint8_t>(k3[48]), 3);

  // The dump of both files, as reviewed.
  const vttest::RunResult r = vttest::Run({vttest::BinPath("vttxdump"), DataPath(), "--keys", KeyPath()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::string golden = vttest::SourcePath("tests/data/txdb/writer.dump");
  if (r.out != vttest::ReadFile(golden)) {
    vttest::WriteFile(vttest::BinPath("txdb-writer.dump.actual"), r.out);
    ADD_FAILURE() << "dump differs from " << golden << "; actual output in " << vttest::BinPath("txdb-writer.dump.actual");
  }
}

TEST_F(TXWriter, RollBackRestoresBothFilesExactly) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  WritePolicy();
  const std::string data1 = vttest::ReadFile(DataPath());
  const std::string keys1 = vttest::ReadFile(KeyPath());

  // A second policy fails after its X2, X3, X4 and X5 records and a key record.
  SetPolicy("POL0000002");
  rpAB.State = rpCD.State = -1;
  StartPolicy();
  const uint8_t sequenceAtStart = N7TX.KeyFile->Key.V.X3Sequence;
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  Transaction(&base, "NB", "NB");
  Share("AB", "AB1000001", 1.0);
  ASSERT_GT(vttest::ReadFile(DataPath()).size(), data1.size());
  ASSERT_GT(vttest::ReadFile(KeyPath()).size(), keys1.size());
  ASSERT_NE(N7TX.KeyFile->Key.V.X3Sequence, sequenceAtStart);
  EXPECT_TRUE(N7TX.RollBackPolicy(N7TX.PolicyCheckpoint));
  EXPECT_TRUE(N7TX.RollBackSucceeded);
  EXPECT_EQ(vttest::ReadFile(DataPath()), data1);
  EXPECT_EQ(vttest::ReadFile(KeyPath()), keys1);
  // The cut X3 no longer counts in the key entries that follow.
  EXPECT_EQ(N7TX.KeyFile->Key.V.X3Sequence, sequenceAtStart);

  // Writing goes on at the cut.
  SetPolicy("POL0000003");
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(vttest::ReadFile(DataPath()).substr(0, data1.size()), data1);
  EXPECT_EQ(vttest::ReadFile(DataPath()).size(), data1.size() + 2 * 244);
}

// Gathering writes, a policy's records reach the files at its end, and
// the files are those written record by record (the reviewed dump).
TEST_F(TXWriter, GatheredPolicyReachesTheFilesAtItsEndAsWrittenAtOnce) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  N7TX.GatherWrites();
  const std::string data0 = vttest::ReadFile(DataPath()), keys0 = vttest::ReadFile(KeyPath());
  WritePolicy();
  EXPECT_EQ(vttest::ReadFile(DataPath()), data0);
  EXPECT_EQ(vttest::ReadFile(KeyPath()), keys0);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 16);  // X1 and the policy's 15, seen in memory
  N7TX.FlushPolicy();
  EXPECT_EQ(vttest::ReadFile(DataPath()).size(), 16u * 244u);
  N7TX.WriteX9();
  N7TX.CloseFiles();
  const vttest::RunResult r = vttest::Run({vttest::BinPath("vttxdump"), DataPath(), "--keys", KeyPath()});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, vttest::ReadFile(vttest::SourcePath("tests/data/txdb/writer.dump")));
}

// A policy's gathered records the file system refuses (a file-size limit
// inside them) are cut off both files: each ends with the last whole
// policy, and the failure is the writer's input/output failure.
TEST_F(TXWriter, ARefusedGatheredPolicyLeavesTheFilesAtTheLastWholePolicy) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  N7TX.GatherWrites();
  WritePolicy();
  N7TX.FlushPolicy();
  const std::string data1 = vttest::ReadFile(DataPath()), keys1 = vttest::ReadFile(KeyPath());
  SetPolicy("POL0000002");
  WritePolicy();
  EXPECT_TRUE(RefusedPastSize(data1.size() + 300, [] { N7TX.FlushPolicy(); }));
  EXPECT_EQ(vttest::ReadFile(DataPath()), data1);
  EXPECT_EQ(vttest::ReadFile(KeyPath()), keys1);
  // Nothing of the refused policy is written later.
  N7TX.WriteX9();
  N7TX.CloseFiles();
  const std::string whole = vttest::ReadFile(DataPath());
  ASSERT_EQ(whole.size(), data1.size() + 244);
  EXPECT_EQ(whole.substr(0, data1.size()), data1);
  EXPECT_EQ(vttest::ReadFile(KeyPath()), keys1);
}

// Policies whose records wait together (EndPolicy) reach the files in one
// write each, the same bytes as written policy by policy; a write the file
// system refuses part-way (a file-size limit inside one of them) leaves each
// file ending with the last whole policy it took, as policy by policy, and
// nothing of the policies cut off is written later.
TEST_F(TXWriter, PoliciesWrittenTogetherAreCutAtTheLastWholePolicy) {
  const int policies = 4;
  auto writePolicy = [&](int n) {
    SetPolicy("POL000000" + std::to_string(n));
    WritePolicy();
  };
  // Policy by policy: the files' bytes after each policy (the second time
  // over: the treaty look-ups of a first policy differ from later ones').
  std::vector<std::string> data, keys;
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
    N7TX.GatherWrites();
    data = {vttest::ReadFile(DataPath())};
    keys = {vttest::ReadFile(KeyPath())};
    for (int n = 1; n <= policies; ++n) {
      writePolicy(n);
      N7TX.FlushPolicy();
      data.push_back(vttest::ReadFile(DataPath()));
      keys.push_back(vttest::ReadFile(KeyPath()));
    }
    N7TX.CloseFiles();
  }

  struct Case {
    const char* what;
    size_t limit;  // bytes; 0: none
    int whole;     // the policies the files keep
  };
  const std::vector<Case> cases = {
      {"no limit", 0, policies},
      {"inside the first policy", data[0].size() + 300, 0},
      {"inside the third policy", data[2].size() + 300, 2},
      {"at the end of the third policy", data[3].size(), 3},
      {"inside the last policy", data[4].size() - 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
    N7TX.GatherWrites();
    for (int n = 1; n <= policies; ++n) {
      writePolicy(n);
      N7TX.EndPolicy();
    }
    EXPECT_EQ(N7TX.PoliciesWaiting(), static_cast<size_t>(policies));
    EXPECT_EQ(vttest::ReadFile(DataPath()), data[0]);
    if (c.limit == 0)
      N7TX.FlushPolicy();
    else
      EXPECT_TRUE(RefusedPastSize(c.limit, [] { N7TX.FlushPolicy(); }));
    EXPECT_EQ(N7TX.PoliciesWaiting(), 0u);
    EXPECT_EQ(vttest::ReadFile(DataPath()), data[static_cast<size_t>(c.whole)]);
    EXPECT_EQ(vttest::ReadFile(KeyPath()), keys[static_cast<size_t>(c.whole)]);
    N7TX.WriteX9();
    N7TX.CloseFiles();
    const std::string closed = vttest::ReadFile(DataPath());
    ASSERT_EQ(closed.size(), data[static_cast<size_t>(c.whole)].size() + 244);
    EXPECT_EQ(closed.substr(0, closed.size() - 244), data[static_cast<size_t>(c.whole)]);
  }
}

TEST_F(TXWriter, AStaleCheckpointNeverCutsAnEarlierPolicy) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  WritePolicy();
  const tTXCheckpoint first = N7TX.PolicyCheckpoint;
  const std::string data1 = vttest::ReadFile(DataPath());
  const std::string keys1 = vttest::ReadFile(KeyPath());

  // The next policy starts at error level 3: its checkpoint is not taken and
  // the previous one stays, but the policy start is still known.
  SetPolicy("POL0000002");
  rpAB.State = rpCD.State = -1;
  EngineView().Policy.PolicyErrorLevel = 3;
  N7TX.X9.ClearPolicyTotals();
  N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
  EXPECT_EQ(N7TX.PolicyCheckpoint.DataRecord, first.DataRecord);
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  Transaction(&base, "NB", "NB");
  Share("AB", "AB1000001", 1.0);
  N7TX.RollBackPolicy(N7TX.PolicyCheckpoint);
  EXPECT_EQ(vttest::ReadFile(DataPath()), data1);
  EXPECT_EQ(vttest::ReadFile(KeyPath()), keys1);
}

TEST_F(TXWriter, SecondCheckpointCutsInsideThePolicy) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  Transaction(&base, "NB", "NB");
  N7TX.SavePolicyCheckpoint(N7TX.SecondCheckpoint);
  const std::string data = vttest::ReadFile(DataPath());
  Share("AB", "AB1000001", 1.0);
  N7TX.RollBackPolicy(N7TX.SecondCheckpoint);
  EXPECT_EQ(vttest::ReadFile(DataPath()), data);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 4);
}

TEST_F(TXWriter, FirstX2FlagIsSetOnce) {
  TXPolicy.Insureds.resize(1);
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 0);
  Transaction(&base, "NB", "NB");
  EXPECT_EQ(N7TX.X2.V.FirstRecordFlag, 0);
  const std::string before = vttest::ReadFile(DataPath());
  N7TX.FlagFirstX2Record();
  std::string after = vttest::ReadFile(DataPath());
  ASSERT_EQ(after.size(), before.size());
  const size_t flags = 244 + N7TX.X2.Ref.Flags - 1;
  EXPECT_EQ(static_cast<uint8_t>(after[flags]), static_cast<uint8_t>(before[flags]) | 0x80);
  after[flags] = before[flags];
  EXPECT_EQ(after, before);
  // Writing goes on where it was.
  Transaction(&base, "NB", "NB");
  EXPECT_EQ(vttest::ReadFile(DataPath()).size(), before.size() + 244);
  const std::string twice = vttest::ReadFile(DataPath());
  N7TX.FlagFirstX2Record();
  EXPECT_EQ(vttest::ReadFile(DataPath()), twice);
}

// During a reversal an insured already in the in-force files takes no
// second X2; but a reversal that is the policy's first transaction in this
// file writes the policy's X2 records, so its key records point at them.
TEST_F(TXWriter, AReversalWritesTheX2OnlyWhenThePolicyHasNone) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  for (tTXInsuredView& ins : TXPolicy.Insureds) ins.FoundInFile = 1;
  EngineMessageState.ReversalMode = 1;
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 3);  // X1, X2, X2
  EXPECT_EQ(N7TX.KeyFile->Key.V.FirstX2Record, 1);
  // A further reversal of the same policy repeats nothing.
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 3);
  // Out of reversal every transaction writes them.
  EngineMessageState.ReversalMode = 0;
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 5);
  EXPECT_EQ(N7TX.KeyFile->Key.V.FirstX2Record, 3);
  // The next policy's first reversal writes its own.
  EngineMessageState.ReversalMode = 1;
  SetPolicy("POL0000002");
  for (tTXInsuredView& ins : TXPolicy.Insureds) ins.FoundInFile = 1;
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 7);
  EXPECT_EQ(N7TX.KeyFile->Key.V.FirstX2Record, 5);
  // An insured new to the files is written during a reversal as before.
  TXPolicy.Insureds[1].FoundInFile = 0;
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 8);
  EngineMessageState.ReversalMode = 0;
}

TEST_F(TXWriter, ANewDatabaseStartsWithAFreshKeyRecord) {
  // The database written first ends with the policy's X2 in its key record.
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  N7TX.WriteX9();
  N7TX.CloseFiles();
  ASSERT_GT(N7TX.KeyFile->Key.V.FirstX2Record, 0);
  // The next one (a second run in the process) takes nothing of it: the
  // same policy's first transaction, a reversal, writes its own X2.
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150430));
  EXPECT_TRUE(N7TX.KeyFile->Key.V == tTXKeyValues{});
  for (tTXInsuredView& ins : TXPolicy.Insureds) ins.FoundInFile = 1;
  EngineMessageState.ReversalMode = 1;
  StartPolicy();
  N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 1);
  EXPECT_EQ(N7TX.DataFile->RecordCount(), 3);  // X1, X2, X2
  EngineMessageState.ReversalMode = 0;
}

TEST_F(TXWriter, X3SequenceWrapsFrom255To1) {
  EXPECT_EQ(NextX3Sequence(0), 1);
  EXPECT_EQ(NextX3Sequence(1), 2);
  EXPECT_EQ(NextX3Sequence(254), 255);
  EXPECT_EQ(NextX3Sequence(255), 1);
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  for (int i = 0; i < 255; ++i) Transaction(&base, "NB", "NB");
  EXPECT_EQ(N7TX.KeyFile->Key.V.X3Sequence, 255);
  Transaction(&base, "NB", "NB");
  EXPECT_EQ(N7TX.KeyFile->Key.V.X3Sequence, 1);
}

// The key entries count a policy's own X3 records: the start of a policy
// whose key differs from the last policy's sets the sequence to 0; a
// policy started again under the same key (its renewals after its extract
// record) goes on counting.
TEST_F(TXWriter, TheX3SequenceStartsAgainForEachPolicyKey) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  struct Step {
    const char* policy;
    int transactions;
    int sequence;  // after the policy's transactions
  };
  for (const Step& s : {Step{"POL0000001", 3, 3}, Step{"POL0000001", 1, 4}, Step{"POL0000002", 2, 2},
                        Step{"POL0000003", 0, 0}, Step{"POL0000001", 1, 1}}) {
    SCOPED_TRACE(std::string(s.policy) + " " + std::to_string(s.transactions));
    SetPolicy(s.policy);
    N7TX.X9.ClearPolicyTotals();
    N7TX.BeginPolicy();
    N7TX.SavePolicyCheckpoint(N7TX.PolicyCheckpoint);
    for (int i = 0; i < s.transactions; ++i) Transaction(&base, "RL", "RL");
    EXPECT_EQ(N7TX.KeyFile->Key.V.X3Sequence, s.sequence);
  }
}

TEST_F(TXWriter, KeyRecordsFollowTheParticipationList) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  const int64_t keys = N7TX.KeyFile->RecordCount();
  // A blank share code writes no key record.
  SetCession("  ", "AB1000001");
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  N7TX.WriteX4(blocks);
  EXPECT_EQ(N7TX.KeyFile->RecordCount(), keys);
  EXPECT_EQ(EngineView().Policy.PolicyKeyWritten, 0);
  // An entry with a state of 0 or more is counted and writes nothing.
  rpAB.State = 0;
  Share("AB", "AB1000001", 1);
  EXPECT_EQ(N7TX.KeyFile->RecordCount(), keys);
  EXPECT_EQ(rpAB.Count, 1);
  EXPECT_EQ(rpAB.State, 5);
  // A negative state writes the key record and takes the marker.
  rpCD.State = -1;
  Share("CD", "CD2000002", 1);
  EXPECT_EQ(N7TX.KeyFile->RecordCount(), keys + 1);
  EXPECT_EQ(rpCD.State, 5);
  EXPECT_EQ(EngineView().Policy.PolicyKeyWritten, 1);
  EXPECT_EQ(EngineView().Policy.KeyRecordCount, 1);
  // A share code below a blank is still written, after "Bad RE".
  rpCD.State = -1;
  SetCession(std::string("\x01", 1) + "D", "CD2000002");
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  N7TX.WriteX4(blocks);
  EXPECT_EQ(N7TX.KeyFile->RecordCount(), keys + 2);
  EXPECT_EQ(CountOf(g_writerScreen, "1999"), 1);
  EXPECT_EQ(CountOf(g_writerScreen, "Bad RE"), 1);
}

TEST_F(TXWriter, FailedTreatyLookupWritesNotFound) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  Share("AB", "XX0000000", 1);
  EXPECT_EQ(N7TX.X4.V.Text10, "NOT FOUND ");
  EXPECT_EQ(N7TX.X5.V.TreatyKey, "NOT FOUND");
  EXPECT_EQ(N7TX.KeyFile->Key.V.TreatyCode, "NOT FOUND ");
  EXPECT_EQ(N7TX.X4.V.TreatyBasis, 3);
}

// The treaty image the look-up of the next test gives for every key.
tTreatyImage g_givenTreaty;
bool GivenTreaty(const std::string&, tTreatyImage& image) {
  image = g_givenTreaty;
  return true;
}

TEST_F(TXWriter, TreatyNameIsTheImagesNameFittedToTenCharacters) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  // The stored length byte and the bytes after it: a length past ten reads
  // as ten, and the bytes past the length are not the name's.
  struct Case {
    uint8_t length;
    std::string bytes, expected;
  };
  const std::string zeros("A\0B\0C", 5);
  for (const Case& c : std::vector<Case>{{0, "XXXXXXXXXXXX", "          "},
                                         {3, "ABCDEFGHIJKL", "ABC       "},
                                         {10, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
                                         {11, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
                                         {255, "ABCDEFGHIJKL", "ABCDEFGHIJ"},
                                         {5, zeros + "ZZ", zeros + "     "}}) {
    SCOPED_TRACE(int{c.length});
    g_givenTreaty = tTreatyImage{};
    g_givenTreaty.Bytes[kTYImageName] = c.length;
    std::memcpy(&g_givenTreaty.Bytes[kTYImageName + 1], c.bytes.data(), c.bytes.size());
    blocks.TXTreatyLookup = GivenTreaty;
    SetCession("AB", "AB1000001");
    N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
    EXPECT_EQ(N7TX.X4.V.Text10, c.expected);
    EXPECT_EQ(N7TX.X4.V.Text10, txlayout::Fit(g_givenTreaty.Name(), 10));
  }
  blocks.TXTreatyLookup = TreatyLookup;
}

TEST_F(TXWriter, ShareAndRatioRoundingIsHalfToEvenOverTheWholeRange) {
  // Halves of either sign, the values beside them and the ends of 32 bits:
  // each share is RoundHalfEven of 100 x factor x piece, or a range error.
  const std::vector<double> factors = {1, 0.5, 2, 1.0 / 3};
  const std::vector<double> pieces = {0,         0.005,        -0.005,       0.015,        -0.015,     0.025,
                                      -0.025,    0.125,        -0.125,       0.375,        -0.375,     1e-9,
                                      -1e-9,     0.0049999,    -0.0050001,   12345.675,    -12345.675, 4503.5,
                                      -4503.5,   10737418.235, -10737418.245, 21474836.47, -21474836.48,
                                      21474836.474, -21474836.484, 21474836.475, -21474836.485, 3e7, -3e7};
  for (double f : factors)
    for (double piece : pieces) {
      SCOPED_TRACE(std::to_string(f) + " x " + std::to_string(piece));
      blocks.TXShareFactor = f;
      const double x = 100.0 * f * piece;
      if (x < 2147483647.5 && x > -2147483648.5)
        EXPECT_EQ(RoundedShare(blocks, piece), RoundHalfEven(x));
      else
        EXPECT_THROW(RoundedShare(blocks, piece), tTXRangeError);
    }
  // The ceded ratio of the X4: the same rounding, 0 to 65535.
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  for (double ratio : {-0.5, 0.0, 0.5, 1.5, 2.5, 49.5, 50.49, 65534.5, 65535.49}) {
    SCOPED_TRACE(ratio);
    SetCession("AB", "AB1000001");
    TXCession.CededRatio = ratio;
    N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
    EXPECT_EQ(static_cast<int64_t>(N7TX.X4.V.Ratio), RoundHalfEven(ratio));
  }
  SetCession("AB", "AB1000001");
  TXCession.CededRatio = 65535.5;
  EXPECT_THROW(N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0), tTXRangeError);
}

TEST_F(TXWriter, ShareArithmetic) {
  struct Case {
    double factor, piece;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{0.5, 1.25, 62}, {0.5, 1.75, 88}, {1, -0.125, -12}, {1, 0.375, 38},
                                         {0.25, 2.5, 62}, {1, 0, 0}, {0, 99, 0}, {1, 123.45, 12345}}) {
    blocks.TXShareFactor = c.factor;
    EXPECT_EQ(RoundedShare(blocks, c.piece), c.expected) << c.factor << " x " << c.piece;
  }
  blocks.TXShareFactor = 1;
  EXPECT_THROW(RoundedShare(blocks, 3e7), tTXRangeError);

  // The X4 amounts and the X9 policy sums of one share.
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  SetCession("AB", "AB1000001");
  EngineView().Policy.CessionPremiums.Pieces = {1, -2, 3, 4, 5, 6, 7, 8, 9, 10, 11.5, 12, 13};
  N7TX.X4.ReinsurerSetUp(blocks, {2, 3, 0.5}, 1, 0, 0);
  const auto& a = N7TX.X4.V.FillAmount;
  EXPECT_EQ(a[1], 50);
  EXPECT_EQ(a[2], 200);
  EXPECT_EQ(a[3], 100);
  EXPECT_EQ(N7TX.X4.V.SignFlag, 1);
  EXPECT_EQ(N7TX.X4.V.ShareAmount, -100);
  EXPECT_EQ(a[4], 300);
  EXPECT_EQ(a[5], 450);
  EXPECT_EQ(a[6], 350);
  EXPECT_EQ(a[7], (3 - 8) * 50);
  EXPECT_EQ(a[8], 600);
  EXPECT_EQ(a[9], 250);
  EXPECT_EQ(a[10], 500);
  EXPECT_EQ(a[11], 650);
  EXPECT_EQ(a[12], 1150);  // not shared
  N7TX.FillX5(blocks, N7TX.X5);
  EXPECT_EQ(N7TX.X9.Policy.Sum32[0], 50);
  EXPECT_EQ(N7TX.X9.Policy.Sum32[2], 100);
  EXPECT_EQ(N7TX.X9.Policy.Sum32[6], -250 + 1150);
  EXPECT_EQ(N7TX.X9.Policy.Sum64[0], 100000);
  for (int i = 0; i < 11; ++i) EXPECT_EQ(N7TX.X5.V.SourceCode[i + 1], EngineView().Policy.PremiumSourceCodes[i]);
}

// Where each share amount and transaction amount of an X4 goes: the policy
// sum it is added to, and the closing record's field that carries the grand
// sum (1-based positions of the 100-byte X9).
TEST_F(TXWriter, X4AmountsGoToTheirX9SumsAndFields) {
  auto le32 = [](const std::string& raw, int pos) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(raw[static_cast<size_t>(pos - 1 + k)]);
    return static_cast<int32_t>(v);
  };
  struct Case {
    int amount;    // 1-12 a share amount, 13-15 transaction amounts 1-3
    bool wide;     // a 64-bit sum
    int sum;       // index into that sum array
    int position;  // first byte of the closing record's field
  };
  const std::vector<Case> cases = {
      {1, false, 0, 54},   {2, false, 1, 58},   {3, false, 2, 62},   {4, false, 3, 66},  {5, false, 4, 70},
      {6, false, 5, 74},   {7, false, 6, 78},   {8, false, 7, 82},   {9, false, 8, 86},  {10, false, 9, 90},
      {11, false, 10, 97}, {12, false, 6, 78},  {13, true, 0, 42},   {14, true, 1, 46},  {15, true, 2, 50}};
  for (const Case& c : cases) {
    N7TX.X9.ClearPolicyTotals();
    N7TX.X9.Grand = {};
    N7TX.X4.V.FillAmount = {};
    N7TX.X4.V.TrxAmount = {};
    const int32_t value = -(1000 + c.amount);
    if (c.amount <= 12)
      N7TX.X4.V.FillAmount[static_cast<size_t>(c.amount)] = value;
    else
      N7TX.X4.V.TrxAmount[static_cast<size_t>(c.amount - 12)] = value;
    N7TX.AddToPolicyTotals();
    N7TX.AddToPolicyTotals();  // a second share of the same policy adds again
    tX9Totals expected;
    if (c.wide)
      expected.Sum64[static_cast<size_t>(c.sum)] = 2 * value;
    else
      expected.Sum32[static_cast<size_t>(c.sum)] = 2 * value;
    EXPECT_EQ(N7TX.X9.Policy, expected) << "amount " << c.amount;
    N7TX.X9.AddPolicyToGrandTotals();
    N7TX.X9.FillFromTotals(0, "2.10", "ABC");
    N7TX.X9.SetLayout(4);
    N7TX.X9.Pack();
    EXPECT_EQ(le32(N7TX.X9.Raw, c.position), 2 * value) << "amount " << c.amount;
    // Every other sum field of the record stays 0.
    for (int pos : {42, 46, 50, 54, 58, 62, 66, 70, 74, 78, 82, 86, 90, 97}) {
      if (pos != c.position) {
        EXPECT_EQ(le32(N7TX.X9.Raw, pos), 0) << "amount " << c.amount << " at " << pos;
      }
    }
  }
}

// Every sum is 64-bit while the run adds it up: a run whose sums pass 2^31
// adds on without an error, and the closing record keeps each sum's low 32
// bits. Only a sum that passes 64 bits stops the run.
TEST_F(TXWriter, SumsPass32BitsInTheRunAndTheClosingRecordKeepsTheirLow32Bits) {
  N7TX.X9.ClearPolicyTotals();
  N7TX.X9.Grand = {};
  N7TX.X4.V.FillAmount = {};
  N7TX.X4.V.TrxAmount = {0, 2000000000, 0, 0};
  N7TX.X4.V.FillAmount[4] = 2000000000;
  for (int policy = 0; policy < 3; ++policy) {
    N7TX.X9.ClearPolicyTotals();
    N7TX.AddToPolicyTotals();
    N7TX.AddToPolicyTotals();
    N7TX.X9.AddPolicyToGrandTotals();
  }
  EXPECT_EQ(N7TX.X9.Policy.Sum32[3], int64_t{4000000000});
  EXPECT_EQ(N7TX.X9.Grand.Sum64[0], int64_t{12000000000});
  EXPECT_EQ(N7TX.X9.Grand.Sum32[3], int64_t{12000000000});
  N7TX.X9.FillFromTotals(0, "2.10", "ABC");
  EXPECT_EQ(N7TX.X9.V.Wide[1], int64_t{12000000000} - 3 * (int64_t{1} << 32));
  EXPECT_EQ(N7TX.X9.V.Number[11], int64_t{12000000000} - 3 * (int64_t{1} << 32));
  N7TX.X9.SetLayout(4);
  EXPECT_NO_THROW(N7TX.X9.Pack());
  // A sum that passes 64 bits adds nothing and stops the run.
  N7TX.X9.Policy.Sum32[3] = std::numeric_limits<int64_t>::max() - 1;
  const tX9Totals held = N7TX.X9.Policy;
  EXPECT_THROW(N7TX.AddToPolicyTotals(), tTXRangeError);
  EXPECT_EQ(N7TX.X9.Policy, held);
}

// What a closing-record field holds for a grand sum: the sum itself while it
// fits 32 bits, else its low 32 bits (the sum modulo 2^32, two's
// complement), with the sum listed for the run's warning.
TEST_F(TXWriter, ClosingRecordSumsWiderThan32BitsKeepTheirLow32Bits) {
  constexpr int64_t k32 = int64_t{1} << 32;
  struct Case {
    const char* what;
    int64_t sum;
    int32_t stored;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"fits, highest", 2147483647, 2147483647, true},
      {"fits, lowest", -2147483648LL, std::numeric_limits<int32_t>::min(), true},
      {"just over 2^31 - 1", 2147483648LL, std::numeric_limits<int32_t>::min(), false},
      {"just below -2^31", -2147483649LL, 2147483647, false},
      {"over 2^32", k32 + 5, 5, false},
      {"12 billion", 12000000000LL, static_cast<int32_t>(12000000000LL - 3 * k32), false},
      {"below -2^32", -k32 - 7, -7, false},
  };
  struct Field {
    int number;        // X9 number
    bool wide;         // a transaction-amount sum
    size_t sum;        // index into that sum array
    int position;      // first byte of the field
    const char* name;  // as the warning names it
  };
  const std::vector<Field> fields = {{5, true, 0, 42, "X4 transaction amount 1"},
                                     {7, true, 2, 50, "X4 transaction amount 3"},
                                     {8, false, 0, 54, "X4 amount 1"},
                                     {14, false, 6, 78, "X4 amounts 7 and 12"},
                                     {18, false, 10, 97, "X4 amount 11"}};
  auto le32 = [](const std::string& raw, int pos) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(raw[static_cast<size_t>(pos - 1 + k)]);
    return static_cast<int32_t>(v);
  };
  N7TX.X9.SetLayout(4);
  for (const Case& c : cases) {
    for (const Field& f : fields) {
      N7TX.X9.Grand = {};
      if (f.wide)
        N7TX.X9.Grand.Sum64[f.sum] = c.sum;
      else
        N7TX.X9.Grand.Sum32[f.sum] = c.sum;
      ASSERT_NO_THROW(N7TX.X9.FillFromTotals(0, "2.10", "ABC")) << c.what;
      ASSERT_NO_THROW(N7TX.X9.Pack()) << c.what;
      EXPECT_EQ(le32(N7TX.X9.Raw, f.position), c.stored) << c.what << ", number " << f.number;
      std::vector<tX9SumNotFitting> expected;
      if (!c.fits) expected.push_back({f.number, f.name, c.sum, c.stored});
      EXPECT_EQ(N7TX.X9.SumsNotFitting, expected) << c.what << ", number " << f.number;
    }
  }
  // The counts stay checked: one too wide for its field is refused.
  N7TX.X9.Grand = {};
  N7TX.X9.KeyRecords = 16777216;
  N7TX.X9.FillFromTotals(0, "2.10", "ABC");
  EXPECT_THROW(N7TX.X9.Pack(), tTXRangeError);
  N7TX.X9.KeyRecords = 0;
  N7TX.X9.Grand.CountX3 = int64_t{1} << 31;
  EXPECT_THROW(N7TX.X9.FillFromTotals(0, "2.10", "ABC"), tTXRangeError);
}

// A run whose sums do not fit still ends with its closing record; each such
// sum leaves one warning in the error file, not tied to a policy, and one
// run-log line with its full value.
TEST_F(TXWriter, ClosingRecordWarnsOfEachSumStoredInPart) {
  const std::string log = dir / "run.txt";
  Log.Open(log);
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  WritePolicy();
  N7TX.X9.Grand.Sum64[0] = 3000000000;
  N7TX.X9.Grand.Sum32[6] = -5000000000;
  // The last policy's key stays the engine's; the warnings do not carry it.
  const std::string keyText = "POL0000001                  ";
  EngineMessageState.PolicyKeyText = keyText;
  ASSERT_NO_THROW(N7TX.WriteX9());
  EXPECT_EQ(EngineMessageState.PolicyKeyText, keyText);
  EngineMessageState.PolicyKeyText.clear();
  N7TX.CloseFiles();
  const std::string data = vttest::ReadFile(DataPath());
  ASSERT_EQ(data.size() % 244, 0u);
  const std::string x9 = data.substr(data.size() - 244);
  EXPECT_EQ(x9[0], 'I');
  auto le32 = [&](int pos) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(x9[static_cast<size_t>(pos - 1 + k)]);
    return static_cast<int32_t>(v);
  };
  EXPECT_EQ(le32(42), -1294967296);  // 3,000,000,000 - 2^32
  EXPECT_EQ(le32(78), -705032704);   // -5,000,000,000 + 2 x 2^32

  ErrorObject.Close();
  const std::string errors = vttest::ReadFile(dir / "t$vtRE01.ERR");
  std::vector<std::string> warnings;
  for (size_t at = 0, end; at < errors.size(); at = end + 1) {
    end = errors.find('\n', at);
    if (end == std::string::npos) end = errors.size();
    const std::string line = errors.substr(at, end - at);
    if (line.find("1998") != std::string::npos) warnings.push_back(line);
  }
  ASSERT_EQ(warnings.size(), 2u) << errors;
  EXPECT_EQ(warnings[0].substr(0, 4), "W 2 ");
  EXPECT_EQ(warnings[0].find("POL0000001"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("number 5 (X4 transaction amount 1) 3000000000 stored as -1294967296"),
            std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("number 14 (X4 amounts 7 and 12) -5000000000 stored as -705032704"), std::string::npos)
      << warnings[1];

  const std::string logText = vttest::ReadFile(log);
  EXPECT_NE(logText.find("Closing record number 5 (X4 transaction amount 1): the run's sum 3000000000 does not fit "
                         "32 bits; its low 32 bits stored, -1294967296"),
            std::string::npos)
      << logText;
  EXPECT_NE(logText.find("Closing record number 14 (X4 amounts 7 and 12): the run's sum -5000000000"),
            std::string::npos)
      << logText;
  Log.Opened = 0;
}

TEST_F(TXWriter, FacCodes) {
  struct Case {
    char fac;
    std::vector<tTXCessionOfCoverage> cessions;
    bool flag52_2;
    char expected;
  };
  const std::vector<Case> cases = {
      {'F', {{"AB", Status(1)}, {"CD", Status(1)}}, false, 'L'},
      {'F', {{"AB", Status(1)}, {"AB", Status(1)}}, false, 'F'},
      {'F', {{"AB", Status(1)}, {"CD", Status(1)}}, true, 'F'},
      {'F', {{"AB", Status(1)}, {"ZZ", Status(1)}}, false, 'F'},   // the ceding company does not count
      {'F', {{"AB", Status(1)}, {"CD", Status(88, 5)}}, false, 'F'},  // not in force
      {'F', {{"AB", Status(1)}, {"  ", Status(1)}}, false, 'F'},
      {'A', {{"AB", Status(1)}, {"CD", Status(1)}}, false, 'A'},
  };
  for (const Case& c : cases) {
    EngineView().Policy.CurrentTrx.FacCharacter = c.fac;
    TXCoverage.Cessions = c.cessions;
    CF.Calc.F52.Bit[2] = c.flag52_2 ? 1 : 0;
    EXPECT_EQ(GetFacCode(blocks), c.expected) << c.cessions[1].CompanyCode;
  }
}

TEST_F(TXWriter, TransactionCodeChanges) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&rider, "BT", "NB");
  SetCession("AB", "AB1000001");
  EngineView().Policy.CurrentTrx.TransactionCode = "BT";
  rider.BTFlag = 0;
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "BT");
  rider.BTFlag = 1;
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "CC");
  EngineView().Policy.CurrentTrx.TransactionCode = "AF";
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "AF");
  EngineMessageState.ReversalMode = 1;
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "CC");
  EngineMessageState.ReversalMode = 0;
  // The waiver duration: on a waiver status "RL" becomes "WP" and the share
  // is 0 unless the extract's value kind is 1.
  TXPolicy.Status = Status(29);
  EngineView().Policy.CurrentTrx.TransactionCode = "RL";
  EngineView().Policy.CessionPremiums.Pieces.fill(10);
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "WP");
  EXPECT_EQ(N7TX.X4.V.Amount[1], 0);
  EXPECT_EQ(TXPolicy.WaiverFlag, 1);
  EXPECT_EQ(CountOf(g_writerScreen, "1027"), 1);
  TXExtract.ValueKind = 1;
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(N7TX.X4.V.Amount[1], 1000);
  EXPECT_EQ(CountOf(g_writerScreen, "0391"), 1);
  // With the waiver flag set, transaction code 28 and status 1 clear it.
  TXExtract.Status = Status(1, 28);
  N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
  EXPECT_EQ(TXPolicy.WaiverFlag, 0);
  EXPECT_EQ(N7TX.X4.V.TransactionCode, "RL");
  EXPECT_EQ(CountOf(g_writerScreen, "1028"), 1);
  // The pending code follows an "RL" share.
  EXPECT_EQ(EngineView().Policy.PendingTrxCode, "RL");
  EXPECT_EQ(EngineView().Policy.PolicyState.TransactionsWritten, 1);
  EXPECT_NE(EngineView().Policy.ShareListText.find("ABTREATY AB RL;"), std::string::npos);
}

TEST_F(TXWriter, X3EffectiveDatesAndDescriptions) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  struct Case {
    std::string code;
    int64_t mask;
    uint8_t poStatus;
    uint8_t riderKind;
    bool flag54_1;
    int32_t expected;
  };
  TXCession.Date = 20140101;
  const int32_t d1 = 20150331, d2 = 20150301, policy = 20100115;
  for (const Case& c : std::vector<Case>{{"RL", 0, 1, 0, false, d2},
                                         {"RL", 0, 1, 0, true, 20140101},
                                         {"FO", 0, 1, 0, false, d2},
                                         {"NT", 0, 1, 0, false, d2},
                                         {"NT", 4, 1, 0, false, d1},
                                         {"NB", 0, 1, 0, false, policy},
                                         {"NB", 0, 82, 0, false, d1},
                                         {"CA", 0, 1, 0, false, policy},
                                         {"TR", 0, 1, 0, false, d1},
                                         {"EX", 0, 1, 2, false, d2},
                                         {"EX", 0, 1, 1, false, 20140101}}) {
    EngineMessageState.ChangeMask = c.mask;
    TXPolicy.Status = Status(c.poStatus);
    rider.KindByte = c.riderKind;
    CF.Calc.F54.Bit[1] = c.flag54_1 ? 1 : 0;
    EngineView().Policy.Rider = &rider;
    EngineView().Policy.CurrentTrx.TransactionCode = c.code;
    N7TX.X3.ProcessData(blocks, d1, d2, c.code, "NB");
    EXPECT_EQ(N7TX.X3.V.Date1, c.expected) << c.code << " " << int(c.poStatus);
  }
  EngineMessageState.ChangeMask = 0;
  // "Preliminary Trm" for "NB" on statuses 81-83.
  TXPolicy.Status = Status(82);
  EngineView().Policy.CurrentTrx.TransactionCode = "NB";
  N7TX.X3.ProcessData(blocks, d1, d2, "NB", "NB");
  EXPECT_EQ(N7TX.X3.V.PolicyKey, "Preliminary Trm");
  // A coverage dated like the policy takes the extract's date; the re-entry
  // test runs on it.
  TXPolicy.Status = Status(1);
  TXExtract.Description = "";
  TXCoverage.CoverageDate = policy;
  TXExtract.Date = 20091201;
  N7TX.X3.ProcessData(blocks, d1, d2, "RL", "RL");
  EXPECT_EQ(N7TX.X3.V.Date2, 20091201);
  EXPECT_EQ(N7TX.X3.V.PolicyKey, "Conversion     ");
  TXPolicy.ReEntryByte = 1;
  N7TX.X3.ProcessData(blocks, d1, d2, "RL", "RL");
  EXPECT_EQ(N7TX.X3.V.PolicyKey, "ReEntry        ");
  TXExtract.Description = "FROM THE EXTRACT TEXT";
  N7TX.X3.ProcessData(blocks, d1, d2, "RL", "RL");
  EXPECT_EQ(N7TX.X3.V.PolicyKey, "FROM THE EXTRAC");
  // The face is negated once for reason "TR", also in reversal mode.
  N7TX.X3.ProcessData(blocks, d1, d2, "NT", "TR");
  EXPECT_EQ(N7TX.X3.V.Number[1], -100000);
  EngineMessageState.ReversalMode = 1;
  N7TX.X3.ProcessData(blocks, d1, d2, "NT", "TR");
  EXPECT_EQ(N7TX.X3.V.Number[1], -100000);
  EngineMessageState.ReversalMode = 0;
}

// The X4 cession date and the X3 effective date are the dates clamped as
// ClampDate clamps them, over dates left as they are and dates it changes;
// the X1 keeps the first stored byte of the X3's policy block.
TEST_F(TXWriter, X3AndX4DatesAreClampedAsClampDateClampsThem) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  const int32_t dates[] = {20150101, 20150128, 20150129, 20150131, 20150228, 20150229, 20160229, 20150230,
                           20150100, 20150001, 20151301, 20151231, 19000101, 19000001, 19000100, 18991231,
                           20991228, 20991229, 20991231, 21000000, 21000001, 21000101, 0,        -20150101,
                           99999999, 20150431, 20150432, 20159999, 19991228, 20001229};
  for (const int32_t date : dates) {
    SetCession("AB", "AB1000001");
    TXCession.Date = date;
    N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
    EXPECT_EQ(N7TX.X4.V.CessionDate, ClampDate(date)) << date;
    EXPECT_EQ(N7TX.X4.V.Number[17], ClampDate(date)) << date;
    EngineView().Policy.Rider = &rider;
    EngineView().Policy.CurrentTrx.TransactionCode = "CH";
    N7TX.X3.ProcessData(blocks, date, 20150301, "CH", "CH");
    EXPECT_EQ(N7TX.X3.V.EffectiveDate, ClampDate(date)) << date;
    EXPECT_EQ(N7TX.X3.V.Date1, ClampDate(date)) << date;
  }
  for (const uint8_t present : {0, 1, 2, 255}) {
    TXPolicy.PolicyBlock.Present = present;
    N7TX.X3.ProcessData(blocks, 20150301, 20150301, "CH", "CH");
    EXPECT_EQ(N7TX.X1.V.PolicyBlockByte, TXPolicy.PolicyBlock.ToBytes()[0]);
    EXPECT_EQ(N7TX.X1.V.PolicyBlockByte, present);
  }
}

TEST_F(TXWriter, CodesTexts) {
  TXExtract.Continuation = {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DD", "E"};
  EXPECT_EQ(tX2Class::BuildCodesText(TXExtract), "AAAAAAAABBBBBBBBCCCC");
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  N7TX.X3.ProcessData(blocks, 20150331, 20150301, "NB", "NB");
  EXPECT_EQ(N7TX.X3.V.TransactionText, "AAAAAAAABBBBBBBBCCCCCCCCDDE ");
  TXExtract.Continuation.clear();
  EXPECT_EQ(tX2Class::BuildCodesText(TXExtract), std::string(20, ' '));
  N7TX.X3.ProcessData(blocks, 20150331, 20150301, "NB", "NB");
  EXPECT_EQ(N7TX.X3.V.TransactionText, std::string(28, ' '));
}

TEST_F(TXWriter, CodesTextPutInPlaceIsTheBuiltText) {
  // The text made into a kept buffer against the one built field by field:
  // fields short and long, more than six, empty ones, and buffers of every
  // state (empty, of the width with other characters, longer, shorter).
  const std::vector<std::vector<std::string>> fieldSets = {
      {},
      {""},
      {"A"},
      {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DD", "E"},
      {"12345678901234567890"},
      {"123456789012345678901234567890"},
      {"", "", "X", "", "Y"},
      {"1", "2", "3", "4", "5", "6", "7", "8"},
      {"ABCDEFGHIJKLMNOPQRS", "TU"},
      {"ABCDEFGHIJKLMNOPQRST", "UV"},
      {std::string("A\0B", 3), "  ", "C "}};
  const std::vector<std::string> buffers = {"", std::string(20, '#'), std::string(35, '#'), "#####"};
  for (const auto& fields : fieldSets)
    for (const std::string& buffer : buffers) {
      TXExtract.Continuation = fields;
      std::string out = buffer;
      tX2Class::BuildCodesTextInto(TXExtract, out);
      const std::string built = tX2Class::BuildCodesText(TXExtract);
      EXPECT_EQ(out, built) << fields.size() << " fields, buffer of " << buffer.size();
      EXPECT_EQ(out.size(), 20u);
    }
}

TEST_F(TXWriter, TreatyKeyOfTheX5AndTheLookupKeyAreFittedToNineCharacters) {
  // The X5's key is read from the image's bytes: the same as the image's
  // Key() fitted to nine characters, whatever the key bytes hold.
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  Transaction(&base, "NB", "NB");
  for (const std::string& key : {std::string("AB1000001"), std::string("AB1"), std::string(""),
                                 std::string("NOT FOUND"), std::string("K\0Y\0\0ABCD", 10)}) {
    SCOPED_TRACE(key);
    blocks.TXTreatyImage = tTreatyImage{};
    blocks.TXTreatyImage.SetText(kTYImageKey, key, 9);
    N7TX.FillX5(blocks, N7TX.X5);
    EXPECT_EQ(N7TX.X5.V.TreatyKey, txlayout::Fit(blocks.TXTreatyImage.Key(), 9));
  }
  // The cession's key as the lookup is asked for it: nine characters, a
  // longer key cut and a shorter one padded, found or not as the fitted key.
  struct Case {
    std::string cessionKey;
    std::string text10;
  };
  for (const Case& c : std::vector<Case>{{"AB1000001", "TREATY AB "},
                                         {"AB1000001XYZ", "TREATY AB "},
                                         {"CD2000002 ", "TREATY CD "},
                                         {"AB10", "NOT FOUND "},
                                         {"", "NOT FOUND "}}) {
    SCOPED_TRACE(c.cessionKey);
    SetCession("AB", c.cessionKey);
    N7TX.X4.ReinsurerSetUp(blocks, {1, 1, 1}, 1, 0, 0);
    EXPECT_EQ(N7TX.X4.V.Text10, c.text10);
    EXPECT_EQ(TXCession.TreatyKey, c.cessionKey);  // the view itself is not changed
  }
}

TEST_F(TXWriter, X2StatusRules) {
  N7TX.Create();
  tTXInsuredView& ins = TXPolicy.Insureds[0];
  ins.ExtractStatus = Status(1, 64);
  ins.ExtractStatusFlag = 1;
  ins.SecondStatus = Status(2, 5);
  N7TX.X2.FillFromInsured(blocks, 0, 0);
  EXPECT_EQ(N7TX.X2.V.Status[0], 1);
  // Reversal with the record status: an in-force extract status gives the second.
  EngineMessageState.ReversalMode = 1;
  EngineView().Policy.ReversalUsesRecordStatus = 1;
  N7TX.X2.FillFromInsured(blocks, 0, 0);
  EXPECT_EQ(N7TX.X2.V.Status[0], 2);
  EngineMessageState.ReversalMode = 0;
  EngineView().Policy.ReversalUsesRecordStatus = 0;
  // An expired rider takes entry 1 of the status numbers.
  EngineView().IsRiderExpired = [](const std::string&, uint8_t, int32_t*) { return true; };
  N7TX.X2.FillFromInsured(blocks, 0, 0);
  EXPECT_EQ(N7TX.X2.V.Status[0], 4);
  EngineView().IsRiderExpired = nullptr;
  // Joint values from the coverage unless the status is a joint death.
  EXPECT_EQ(N7TX.X2.V.Number3 & 0xFFFF, 77);
  EXPECT_EQ((N7TX.X2.V.Number3 >> 24) & 0xFF, 150 & 0xFF);
  ins.Status = Status(61);
  ins.JointValue1 = 11;
  N7TX.X2.FillFromInsured(blocks, 0, 0);
  EXPECT_EQ(N7TX.X2.V.Number3, 11);
  // Mode months: 0 when the mode letter is "0".
  EngineView().Policy.PolicyState.ModeLetter = '0';
  N7TX.X2.FillFromInsured(blocks, 0, 0);
  EXPECT_EQ(N7TX.X2.V.Interval, 0);
}

// Too little disk space: message 21, and the write fails (tTXIOError), so
// that the run stops incomplete at the policy in hand; nothing is written.
TEST_F(TXWriter, FullDiskGivesMessage21AndFailsTheWrite) {
  TXFreeDiskBytes = [](const std::string&) -> int64_t { return 100; };
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  const std::string before = vttest::ReadFile(DataPath());
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(N7TX.WriteX2RecordsForAllInsuredsOnPolicy(blocks, 0), tTXIOError);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(":ERROR 0021"), std::string::npos) << err;
  EXPECT_EQ(vttest::ReadFile(DataPath()), before);
}

// A record is written from its own bytes when it holds the whole record
// length, and filled out with zeros when shorter: the file gets the same
// bytes either way, counted by the record's type.
TEST_F(TXWriter, RecordsWrittenWholeOrShortGiveTheSameBytes) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  const size_t length = N7TX.DataFile->RecordSize;
  ASSERT_GT(length, 4u);
  ASSERT_LE(length, kTXRawSize);
  const int64_t x4Before = N7TX.X9.Policy.CountX4, allBefore = N7TX.X9.Policy.CountAll;
  std::string x4(kTXRawSize, '\0');
  x4[0] = static_cast<char>(TXTypeLetterOf(tTXRecordKind::X4));
  for (size_t i = 1; i < length; ++i) x4[i] = static_cast<char>(i * 7 + 1);
  std::string tail = x4;
  for (size_t i = length; i < tail.size(); ++i) tail[i] = 'Z';  // bytes past the record length are not written
  const struct {
    std::string raw;
    size_t zerosFrom;  // where the written record turns to zeros
  } cases[] = {
      {x4, length},                     // whole, the records' own size
      {tail, length},                   // longer than the record length
      {x4.substr(0, length), length},   // exactly the record length
      {x4.substr(0, length - 3), length - 3},  // short: filled out with zeros
      {x4.substr(0, 1), 1},             // the type byte alone
  };
  const std::string before = vttest::ReadFile(DataPath());
  std::string expected;
  for (const auto& c : cases) {
    std::string record = x4.substr(0, length);
    for (size_t i = c.zerosFrom; i < length; ++i) record[i] = '\0';
    expected += record;
    N7TX.WriteRecord(c.raw);
    EXPECT_EQ(N7TX.RecordKind, tTXRecordKind::X4);
  }
  N7TX.FlushPolicy();
  const std::string after = vttest::ReadFile(DataPath());
  ASSERT_EQ(after.size(), before.size() + expected.size());
  EXPECT_EQ(after.substr(before.size()), expected);
  EXPECT_EQ(N7TX.X9.Policy.CountX4 - x4Before, 5);
  EXPECT_EQ(N7TX.X9.Policy.CountAll - allBefore, 5);
}

TEST_F(TXWriter, DiskSpaceIsReadOncePerMegabyte) {
  static int calls = 0;
  calls = 0;
  TXFreeDiskBytes = [](const std::string&) -> int64_t {
    ++calls;
    return int64_t{1} << 40;
  };
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  StartPolicy();
  for (int i = 0; i < 1000; ++i) Transaction(&base, "NB", "NB");
  EXPECT_LE(calls, 2);
  EXPECT_GE(calls, 1);
}

// The dump tool on a database whose last record is cut short: what it read
// is printed, the error is said on standard error and the tool ends with 1;
// it leaves nothing in its working folder.
TEST_F(TXWriter, DumpToolStopsWithAMessageOnACutLastRecord) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  WritePolicy();
  N7TX.WriteX9();
  N7TX.CloseFiles();
  const std::string whole = vttest::ReadFile(DataPath());
  vttest::WriteFile(dir / "cut.VTX", whole.substr(0, whole.size() - 1));
  vttest::TempDir work;
  const vttest::RunResult r = vttest::Run({vttest::BinPath("vttxdump"), dir / "cut.VTX"}, {}, work.path());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("vttxdump: the last record of"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("record 1 X2"), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::is_empty(work.path()));
}

// A closing record the file system refuses part-way (a file-size limit
// that leaves room for half of it) throws and leaves the database ending
// with the last policy, no piece of the X9 after it.
TEST_F(TXWriter, ARefusedClosingRecordLeavesNoPartOfIt) {
  ASSERT_TRUE(N7TX.OpenTXFiles(true, false, 20150331));
  WritePolicy();
  const std::string data1 = vttest::ReadFile(DataPath());
  ASSERT_EQ(data1.size() % 244, 0u);
  EXPECT_TRUE(RefusedPastSize(data1.size() + 100, [] { N7TX.WriteX9(); }));
  EXPECT_EQ(vttest::ReadFile(DataPath()), data1);
  // With room again the closing record follows the last policy.
  N7TX.WriteX9();
  N7TX.CloseFiles();
  const std::string whole = vttest::ReadFile(DataPath());
  ASSERT_EQ(whole.size(), data1.size() + 244);
  EXPECT_EQ(whole.substr(0, data1.size()), data1);
  EXPECT_EQ(whole[data1.size()], 'I');
}

}  // namespace
