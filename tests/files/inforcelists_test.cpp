// The policy in hand on real files: empty PO, RI and RE file pairs made by
// the new-file routine, a policy built in the lists, written, released and
// read again; the cursors, the flags, the unused mark, the status settings
// and the status agreement check.
#include <cstdio>
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "basefile_fixture.h"
#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "files/engineview.h"
#include "files/extractview.h"
#include "files/newfiles.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "support/test_util.h"

namespace {

// All tests on the fixture share this policy number, so their record keys differ only in the
// suffix, the rider number and the cession number.
constexpr const char* kPolicy = "POL0012345";

// Sets the two numeric bytes of the suffix and lets FormatKeySuffix derive its text from them.
// Build passes the insured's index as n3 and leaves n5 at 0.
tKeySuffix ListSuffix(int n5, int n3) {
  tKeySuffix s;
  s.KeyByte12 = static_cast<uint8_t>(n5);
  s.KeyByte13 = static_cast<uint8_t>(n3);
  FormatKeySuffix(s, false);
  return s;
}

// How many records Build makes: insureds, coverages for each insured and cessions for each
// coverage. The default gives 2 policy records, 2 * 2 = 4 coverages and 2 * 2 * 2 = 8 cessions.
// insuredStatus needs at least as many entries as there are insureds, since Build indexes it
// without a check.
struct Shape {
  int insureds = 2, coverages = 2, cessions = 2;
  std::vector<uint8_t> insuredStatus{1, 1};
};

// PO, RI and RE, the extract view and the engine view are globals that outlive a test. SetUp and
// TearDown therefore both reset them, so that no list node, error level or message count passes
// from one test to the next.
class InforceLists : public basefile::BaseFileTest {
 protected:
  void SetUp() override {
    BaseFileTest::SetUp();
    // The directory has to exist before MakePair creates files in it. The quotes keep a root path
    // with blanks in one piece for the shell.
    ASSERT_EQ(std::system(("mkdir -p '" + root + "AB'").c_str()), 0);
    for (const char* type : {"PO", "RI", "RE"}) MakePair(type);
    ExtractView = tExtractView{};
    EngineView().Policy.PolicyErrorLevel = 0;
    EngineView().RunMessageCounts.fill(0);
    EngineView().Policy.PolicyState = tPolicyState{};
    OpenAll();
    // Empties the list after opening, so each test starts from a head node that holds no policy.
    PO.ReclaimMemory(PO.Head);
  }
  void TearDown() override {
    PO.ReclaimMemory(PO.Head);
    CloseAll();
    // A failed ASSERT leaves a test before its own Close call, so the trace is closed and switched
    // off here as well.
    TraceObject.Close();
    TraceObject.IsEnabled = false;
    ExtractView = tExtractView{};
    EngineView().Policy.PolicyErrorLevel = 0;
    EngineView().RunMessageCounts.fill(0);
    BaseFileTest::TearDown();
  }

  // Creates one empty data and index pair. The key grows by one byte at each level, from 25 for PO
  // to 26 for RI and 27 for RE, and wider is added on top. The record lengths 392, 258 and 212 are
  // the ones LogEntries and the image offsets in the tests count on.
  void MakePair(const std::string& type, bool withSegments = true, uint8_t wider = 0) {
    tIdxFile data, keys;
    tIndexHeader header;
    const uint8_t keyLength = static_cast<uint8_t>((type == "PO" ? 25 : type == "RI" ? 26 : 27) + wider);
    const uint16_t length = type == "PO" ? 392 : type == "RI" ? 258 : 212;
    ASSERT_TRUE(
        CreateEmptyExternalFile(data, keys, header, type, "C:" + root + "AB/", keyLength, length, "015a", ""));
    // The pair is first made with a normal header. Blanking its first two key segments and writing
    // the header back leaves a file that opens but gives no rule for building a key.
    if (!withSegments) {
      header.Segments[0] = header.Segments[1] = tKeySegment{};
      ASSERT_TRUE(WriteHeader(header, data, keys));
    }
  }

  void OpenAll() {
    ASSERT_TRUE(PO.OpenPOFile("PO", "", true, true));
    ASSERT_TRUE(RI.OpenRIFile("RI", "", true, true));
    ASSERT_TRUE(RE.OpenREFile("RE", "", true, true));
  }
  void CloseAll() {
    PO.CloseExternalFile();
    RI.CloseExternalFile();
    RE.CloseExternalFile();
  }

  // Builds a policy in the lists from nothing; every record is new.
  void Build(const Shape& shape) {
    for (int i = 0; i < shape.insureds; ++i) {
      const tKeySuffix s = ListSuffix(0, i);
      // The result 1 means that neither the list nor the file had the record and that a new node
      // was made; 0 means it was found.
      ASSERT_EQ(PO.FindOrReadRecord(kPolicy, s, false), 1) << "insured " << i;
      // Editing takes three steps: LoadCurrent fills the working record from the node, the test
      // changes Working.Values, and EncodeRecord turns them into the record image. Loading after
      // the changes would overwrite them.
      PO.LoadCurrent();
      tPODecodedValues& v = PO.Working.Values;
      v.Date1 = 20100316;
      v.Date2 = 20100401;
      v.Date4 = 20100316;
      v.Status[0] = shape.insuredStatus[static_cast<size_t>(i)];
      // Set on each insured that has another one after it: with two insureds the first gets 1 and
      // the second 0.
      v.Byte42 = i + 1 < shape.insureds ? 1 : 0;
      v.YearOffset = static_cast<int8_t>(i);
      v.Name.LastName = "SMITH" + std::to_string(i);
      v.Texts[0] = "PLAN" + std::to_string(i);
      PO.EncodeRecord(*PO.Current);
      ASSERT_TRUE(PO.LastEncode.Ok) << PO.LastEncode.Message;
      for (int r = 0; r < shape.coverages; ++r) {
        // The call names no parent node. The coverage goes under the insured at PO.Current, so the
        // coverages must be made before the outer loop moves on to the next insured.
        EXPECT_FALSE(RI.FindOrReadRecord(kPolicy, s, static_cast<uint8_t>(r), false));
        tRIDecodedValues& c = RI.Working.Values;
        c.Status[0] = v.Status[0];
        // The first amount is half of the second for every rider, which is where the coverage
        // ratio of 0.5 checked after reading back comes from.
        RIFirstAmount(c) = 100000 * (r + 1);
        RISecondAmount(c) = 200000 * (r + 1);
        SetRIPlanCode(c, "PLAN-" + std::to_string(r));
        c.Date50 = 20100316;
        c.Text84 = "COVERAGE " + std::to_string(i) + "/" + std::to_string(r);
        RI.EncodeRecord();
        ASSERT_TRUE(RI.LastEncode.Ok) << RI.LastEncode.Message;
        for (int e = 0; e < shape.cessions; ++e) {
          RE.FindOrReadRecord(kPolicy, s, static_cast<uint8_t>(r), static_cast<uint8_t>(e), false);
          tREDecodedValues& x = RE.Working.Values;
          x.CedingCompanyCode = "AB";
          // Coverage and cession take over the insured's status, so a policy built with equal
          // insured statuses agrees on all three levels.
          x.Status[0] = v.Status[0];
          x.RatioSwitch = 0;
          // The amount differs by cession and by rider: cession 1 of rider 1 gets 5000 * 2 + 1 =
          // 10001. Text63 also carries the insured's number, so a record filed under the wrong
          // parent shows up.
          x.CededAmount = 5000 * (e + 1) + r;
          x.Date43 = 20100316;
          x.Date47 = 20110316;
          x.Text63 = "CESSION " + std::to_string(i) + std::to_string(r) + std::to_string(e);
          RE.EncodeRecord(false);
          ASSERT_TRUE(RE.LastEncode.Ok) << RE.LastEncode.Message;
        }
      }
    }
  }

  // The images of every node of the lists, by list and key.
  std::map<std::string, std::string> Images() const {
    // The file type in front of the key keeps records of the three files apart. Two nodes with the
    // same key would fall into one entry, so the size of the map also tells whether keys are
    // unique.
    std::map<std::string, std::string> m;
    for (const tPORecord* p = PO.Head; p; p = p->Next) {
      m["PO " + p->KeyText] = p->Image;
      for (const tRINode* c = p->Coverages; c; c = c->Next) {
        m["RI " + c->KeyText] = c->Image;
        for (const tRENode* e = c->Cessions; e; e = e->Next) m["RE " + e->KeyText] = e->Image;
      }
    }
    return m;
  }

  // Reads the policy, its coverages and its cessions back into the lists.
  void ReadBack(const Shape& shape) {
    // ReadPolicy brings in the insureds only. Coverages and cessions are fetched one at a time by
    // the lookups below.
    ASSERT_EQ(PO.ReadPolicy(kPolicy, ListSuffix(0, 0)), 0);
    int insured = 0;
    for (tPORecord* p = PO.Head; p; p = p->Next, ++insured) {
      // The cursor has to stand on this insured before its coverages are looked up, or they would
      // be attached to another one.
      PO.Current = p;
      PO.LoadCurrent();
      for (int r = 0; r < shape.coverages; ++r) {
        EXPECT_TRUE(RI.FindOrReadRecord(kPolicy, p->Values.Key.KeySuffix, static_cast<uint8_t>(r), false));
        for (int e = 0; e < shape.cessions; ++e)
          RE.FindOrReadRecord(kPolicy, p->Values.Key.KeySuffix, static_cast<uint8_t>(r), static_cast<uint8_t>(e),
                              false);
      }
    }
    EXPECT_EQ(insured, shape.insureds);
    PO.FirstPointer();
  }

  // Entries in the change log of a file.
  int64_t LogEntries(const std::string& type, size_t recordLength) {
    const std::string log = vttest::ReadFile(root + "AB/Archive/" + type + ".vta");
    // An entry is 50 bytes, the record, and an eighth of the record length rounded up. For PO that
    // is 50 + 392 + 49 = 491 bytes, for RI 50 + 258 + 33 = 341 and for RE 50 + 212 + 27 = 289. A
    // remainder means a partial entry or a wrong record length.
    const size_t entry = 50 + recordLength + (recordLength + 7) / 8;
    EXPECT_EQ(log.size() % entry, 0u);
    return static_cast<int64_t>(log.size() / entry);
  }

  // The change counter stands 16 bytes before the end of a record of any of the three types. It is
  // 0 when the record is first written and goes up by one with each rewrite, up to 255.
  static uint8_t Counter(const std::string& image) { return static_cast<uint8_t>(image[image.size() - 16]); }
};

}  // namespace

TEST_F(InforceLists, BuildWriteReleaseAndReadAgain) {
  const Shape shape;
  Build(shape);
  PO.FirstPointer();
  // The second argument admits new records. Without it the coverages and cessions made by Build
  // would stay unwritten.
  ASSERT_TRUE(PO.WriteChanged(true, true));
  EXPECT_EQ(PO.Header.NumberOfKeys, 2);
  EXPECT_EQ(RI.Header.NumberOfKeys, 4);
  EXPECT_EQ(RE.Header.NumberOfKeys, 8);
  const std::map<std::string, std::string> written = Images();
  ASSERT_EQ(written.size(), 14u);
  for (const auto& [key, image] : written) {
    EXPECT_EQ(Counter(image), 0) << key;
    // The last 27 bytes start with three characters for the creator and eight for the time of
    // creation. The counter follows at offset 11, then three characters for the last change at 12
    // and its time at 15. In a PO record the block starts at 392 - 27 = 365.
    const uint8_t* stamp = reinterpret_cast<const uint8_t*>(image.data()) + image.size() - 27;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp), 3), "abc") << key;       // created by
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stamp + 12), 3), "abc") << key;  // changed by
    EXPECT_EQ(0, std::memcmp(stamp + 15, basefile::kStamp, 8)) << key;
    EXPECT_EQ(0, std::memcmp(stamp + 3, basefile::kStamp, 8)) << key;
  }

  // With the lists emptied and the files closed, whatever ReadBack finds must come from disk.
  PO.ReclaimMemory(PO.Head);
  EXPECT_FALSE(PO.HasPolicy());
  CloseAll();
  EXPECT_EQ(LogEntries("PO", 392), 2);
  EXPECT_EQ(LogEntries("RI", 258), 4);
  EXPECT_EQ(LogEntries("RE", 212), 8);

  OpenAll();
  ReadBack(shape);
  EXPECT_EQ(Images(), written);
  const tPORecord* second = PO.Head->Next;
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Values.Name.LastName, "SMITH1");
  EXPECT_EQ(second->Values.Key.KeySuffix.KeyByte13, 1);
  EXPECT_EQ(second->Values.YearOffset, 1);
  EXPECT_EQ(POPolicyDate(second->Values), 20100316);
  const tRINode* coverage = second->Coverages->Next;
  // The plan code comes back filled with blanks to ten characters.
  EXPECT_EQ(RIPlanCode(coverage->Values), "PLAN-1    ");
  EXPECT_EQ(RIFirstAmount(const_cast<tRINode*>(coverage)->Values), 200000);
  // Rider 1 has 200000 against 400000, hence 0.5. The ratio is worked out again for a coverage
  // that was read.
  EXPECT_DOUBLE_EQ(coverage->CoverageRatio, 0.5);
  EXPECT_EQ(coverage->New, 0);
  const tRENode* cession = coverage->Cessions->Next;
  EXPECT_EQ(cession->Values.CededAmount, 10001);
  // Only the first 11 characters are compared, so the test does not depend on how the rest of the
  // field is filled.
  EXPECT_EQ(cession->Values.Text63.substr(0, 11), "CESSION 111");
  EXPECT_EQ(cession->New, 0);

  // A change to one cession rewrites that record alone: its counter goes
  // to 1 and its change log gets one more entry.
  PO.Current = PO.Head;
  RI.Current = PO.Head->Coverages;
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, 1, false);
  RE.Working.Values.CededAmount = 7777;
  RE.EncodeRecord(false);
  PO.FirstPointer();
  // New records may stay excluded here, since the changed cession was read from the file and is
  // not new.
  ASSERT_TRUE(PO.WriteChanged(true, false));
  // The lookup by at() throws for a key that was not there before, so an added record fails the
  // test as well as a changed one.
  const std::map<std::string, std::string> after = Images();
  int changed = 0;
  for (const auto& [key, image] : after)
    if (image != written.at(key)) {
      ++changed;
      EXPECT_EQ(key.substr(0, 2), "RE");
      EXPECT_EQ(Counter(image), 1);
    }
  EXPECT_EQ(changed, 1);
  CloseAll();
  EXPECT_EQ(LogEntries("PO", 392), 2);
  // Eight entries from the first write and one for the single rewrite.
  EXPECT_EQ(LogEntries("RE", 212), 9);
  OpenAll();
}

// Files whose key size is above the stored key's length: the records are
// keyed by their stored keys filled with blanks, as a search fills the key
// it looks for, so that a policy written is found again.
TEST_F(InforceLists, KeySizesAboveTheStoredKeysFindTheRecordsWritten) {
  CloseAll();
  for (const char* type : {"PO", "RI", "RE"}) {
    ASSERT_EQ(std::remove((root + "AB/" + type).c_str()), 0);
    // The index extension may be in either case, so both names are tried and the results ignored.
    // The data file above has to exist.
    for (const char* keys : {".IDX", ".idx"}) std::remove((root + "AB/" + type + keys).c_str());
    // The key sizes become 28, 29 and 30 while the stored keys keep 25, 26 and 27 bytes.
    MakePair(type, true, 3);
  }
  OpenAll();
  Build(Shape{});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  PO.ReclaimMemory(PO.Head);
  ReadBack(Shape{});
  int cessions = 0;
  for (tPORecord* p = PO.Head; p; p = p->Next)
    for (tRINode* c = p->Coverages; c; c = c->Next) {
      // A lookup that misses also leaves a node in the list, but one marked New. A zero here is
      // what proves that the record was found in the file.
      EXPECT_EQ(c->New, 0) << c->KeyText;
      for (tRENode* e = c->Cessions; e; e = e->Next, ++cessions) EXPECT_EQ(e->New, 0) << e->KeyText;
    }
  EXPECT_EQ(cessions, 8);
}

TEST_F(InforceLists, ARecordInTheListIsNotReadAgain) {
  Build(Shape{});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  PO.ReclaimMemory(PO.Head);

  PO.ReadPolicy(kPolicy, ListSuffix(0, 0));
  // FileReads counts the reads of the file, so an unchanged value shows that the lookups were
  // answered from the list.
  const uint64_t reads = PO.FileReads;
  const tPORecord* head = PO.Head;
  const tPORecord* second = PO.Head->Next;
  EXPECT_EQ(PO.FindOrReadRecord(kPolicy, ListSuffix(0, 1), false), 0);
  EXPECT_EQ(PO.FindOrReadRecord(kPolicy, ListSuffix(0, 1), false), 0);
  EXPECT_EQ(PO.FileReads, reads);
  EXPECT_EQ(PO.Head, head);
  EXPECT_EQ(PO.Head->Next, second);
  EXPECT_EQ(second->Next, nullptr);

  // Cessions: a cession found in the list is not read again, whatever
  // cession was handled last.
  PO.Current = PO.Head;
  RI.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, false);
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, 0, false);
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, 1, false);
  // By now both cessions are in the list. The next two calls go back to the first and then on to
  // the second, so neither can lean on being the last one handled.
  const uint64_t cessionReads = RE.FileReads;
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, 0, false);
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, 1, false);
  EXPECT_EQ(RE.FileReads, cessionReads);
}

// A coverage that the files do not hold yet (a benefit added to a policy in
// force), made in the list after the others were read: its record carries
// its own key, found again it keeps it, and its cessions go under it.
TEST_F(InforceLists, ACoverageMadeAfterOthersWereReadKeepsItsOwnKey) {
  // The files hold riders 0 and 1, so riders 2 and 3 below are the ones not yet stored.
  const Shape shape{1, 2, 2, {1}};
  Build(shape);
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  PO.ReclaimMemory(PO.Head);
  ReadBack(shape);
  ASSERT_NE(PO.Head, nullptr);
  const tKeySuffix suffix = PO.Head->Values.Key.KeySuffix;
  PO.Current = PO.Head;
  PO.LoadCurrent();
  // Both values of the last argument must give a coverage with its own key: rider 2 is made with
  // false and rider 3 with true.
  for (const bool create : {false, true}) {
    SCOPED_TRACE(create);
    const uint8_t rider = create ? 3 : 2;
    EXPECT_FALSE(RI.FindOrReadRecord(kPolicy, suffix, rider, create));
    EXPECT_EQ(RI.Working.Values.Key.RiderNumber, rider);
    EXPECT_EQ(RI.Working.KeyText, RI.KeyText(kPolicy, suffix, rider));
    // Found again in the list before anything was encoded: still this
    // coverage.
    EXPECT_FALSE(RI.FindOrReadRecord(kPolicy, suffix, rider, true));
    EXPECT_EQ(RI.Working.Values.Key.RiderNumber, rider);
    tRINode* made = RI.Current;
    // The rider is taken from the working record, so a wrong number left there would send the
    // cession to another coverage. The lookup must not move RI.Current either.
    RE.FindOrReadRecord(kPolicy, suffix, RI.Working.Values.Key.RiderNumber, 1, true);
    EXPECT_EQ(RI.Current, made);
    ASSERT_NE(made->Cessions, nullptr);
    EXPECT_EQ(made->Cessions->Next, nullptr);
  }
  // The coverages read from the files keep their two cessions each.
  int coverages = 0;
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next, ++coverages) {
    int cessions = 0;
    for (tRENode* e = c->Cessions; e; e = e->Next) ++cessions;
    // coverages serves as the position in the list: 0 and 1 were read with two cessions each, 2
    // and 3 were made above with one.
    EXPECT_EQ(cessions, coverages < 2 ? 2 : 1) << c->KeyText;
  }
  EXPECT_EQ(coverages, 4);
}

TEST_F(InforceLists, PendingChangesAreNeverDropped) {
  Build(Shape{});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  PO.ReclaimMemory(PO.Head);
  PO.ReadPolicy(kPolicy, ListSuffix(0, 0));

  // A changed last node keeps its change when another key is looked up
  // from it.
  tPORecord* second = PO.Head->Next;
  // The cursor stands on the last node, so the lookup of insured 2 starts from a node with an
  // unsaved change and runs off the end of the list.
  PO.Current = second;
  PO.LoadCurrent();
  PO.Working.Values.Date4 = 20200101;
  PO.EncodeRecord(*second);
  ASSERT_EQ(second->Changed, 1);
  EXPECT_EQ(PO.FindOrReadRecord(kPolicy, ListSuffix(0, 2), false), 1);
  EXPECT_EQ(second->Changed, 1);
  EXPECT_EQ(second->Values.Date4, 20200101);

  // A new node asked for in the middle of the list keeps the changed nodes
  // behind the cursor.
  PO.Current = PO.Head;
  PO.NewPointer();
  EXPECT_EQ(second->Changed, 1);
  int nodes = 0;
  for (tPORecord* p = PO.Head; p; p = p->Next) ++nodes;
  // Two insureds read, one made by the lookup of insured 2 and one by NewPointer.
  EXPECT_EQ(nodes, 4);

  // A changed cession found again keeps its unsaved change.
  PO.Current = PO.Head;
  RI.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 1, false);
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 1, 0, false);
  RE.Working.Values.CededAmount = 4242;
  RE.EncodeRecord(false);
  // Going to the other cession replaces the working record. The 4242 seen after coming back must
  // therefore come from the node.
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 1, 1, false);
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 1, 0, false);
  EXPECT_EQ(RE.Working.Values.CededAmount, 4242);
  EXPECT_EQ(RE.Current->Changed, 1);

  // All of it reaches the files.
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, false));
  PO.ReclaimMemory(PO.Head);
  PO.ReadPolicy(kPolicy, ListSuffix(0, 0));
  EXPECT_EQ(PO.Head->Next->Values.Date4, 20200101);
  PO.Current = PO.Head;
  RE.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 1, 0, false);
  EXPECT_EQ(RE.Working.Values.CededAmount, 4242);
}

TEST_F(InforceLists, WriteChangedWithoutAllSkipsNewRecords) {
  Build(Shape{1, 2, 2, {1}});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, false));
  EXPECT_EQ(PO.Header.NumberOfKeys, 1);  // the changed policy record itself is written
  EXPECT_EQ(RI.Header.NumberOfKeys, 0);
  EXPECT_EQ(RE.Header.NumberOfKeys, 0);
  // The records skipped by the first call are still pending, so a second call that admits new ones
  // writes the 2 coverages and 4 cessions.
  ASSERT_TRUE(PO.WriteChanged(true, true));
  EXPECT_EQ(RI.Header.NumberOfKeys, 2);
  EXPECT_EQ(RE.Header.NumberOfKeys, 4);
}

TEST_F(InforceLists, MarkAsUnusedMarksEveryRecord) {
  Build(Shape{});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  PO.MarkAsUnused(true);
  for (const auto& [key, image] : Images()) {
    const size_t at = key[1] == 'O' ? 39 : key[1] == 'I' ? 39 : 30;
    EXPECT_EQ(static_cast<uint8_t>(image[at]) & 0x80, 0x80) << key;
    EXPECT_EQ(Counter(image), 1) << key;
  }
  PO.ReclaimMemory(PO.Head);
  // Marked records are still in the file, but ReadPolicy answers 1 as it would for a policy it
  // does not find.
  EXPECT_EQ(PO.ReadPolicy(kPolicy, ListSuffix(0, 0)), 1);
  EXPECT_EQ(PO.Head->Next, nullptr);  // no further insured read
}

TEST_F(InforceLists, SetStatusLeavesJointDeathInsuredsAlone) {
  // Status 61 on the second insured is the value that SetStatus must pass over, together with the
  // coverage and cessions below it.
  Build(Shape{2, 1, 2, {1, 61}});
  tFlagGroup status{};
  MakeStatus(status, 3);
  PO.SetStatus(status);
  const tPORecord* first = PO.Head;
  const tPORecord* second = PO.Head->Next;
  EXPECT_EQ(first->Values.Status, status);
  EXPECT_EQ(first->Coverages->Values.Status, status);
  // The second cession is checked because it shows that the walk goes past the first one.
  EXPECT_EQ(first->Coverages->Cessions->Next->Values.Status, status);
  EXPECT_EQ(second->Values.Status[0], 61);
  EXPECT_EQ(second->Coverages->Values.Status[0], 61);
  EXPECT_EQ(second->Coverages->Cessions->Values.Status[0], 61);
}

TEST_F(InforceLists, StatusAgreement) {
  ASSERT_TRUE(TraceObject.OpenFile(root + "trace.txt", true));
  Build(Shape{1, 1, 2, {1}});
  // Starts as the opposite of the expected answer, so the call has to set it. The disagreement
  // test does the same with true.
  bool agree = false;
  EXPECT_EQ(PO.StatusAgreementText(agree), "PO:1/0;RI:1/0;RE:1/0;RE:1/0;");
  EXPECT_TRUE(agree);
  PO.FirstPointer();
  PO.CheckStatusAgreement();
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 0);
  EXPECT_EQ(PO.Header.NumberOfKeys, 1);  // the working record is written

  // A recapture cession and an RT cession stay out of the test.
  PO.Head->Coverages->Cessions->Values.Status[0] = 11;
  PO.Head->Coverages->Cessions->Next->Values.Status[0] = 12;
  EXPECT_EQ(PO.StatusAgreementText(agree), "PO:1/0;RI:1/0;RE:11/0;RE:12/0;");
  EXPECT_TRUE(agree);
  TraceObject.Close();
  EXPECT_EQ(vttest::ReadFile(root + "trace.txt").find("701"), std::string::npos);
}

TEST_F(InforceLists, StatusDisagreementIsReported) {
  ASSERT_TRUE(TraceObject.OpenFile(root + "trace.txt", true));
  // Build hands each insured's status down, so the 2 appears in the RI and RE parts of the second
  // insured and differs from the 1 of the first.
  Build(Shape{2, 1, 1, {1, 2}});
  bool agree = true;
  const std::string text = PO.StatusAgreementText(agree);
  EXPECT_EQ(text, "PO:1/0;RI:1/0;RE:1/0;PO:1/0;RI:2/0;RE:2/0;");
  EXPECT_FALSE(agree);
  PO.FirstPointer();
  PO.CheckStatusAgreement();
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 2);
  TraceObject.Close();
  const std::string trace = vttest::ReadFile(root + "trace.txt");
  // The message number is written with four digits in the trace, and the message carries the whole
  // agreement text.
  EXPECT_NE(trace.find(":0701"), std::string::npos) << trace;
  EXPECT_NE(trace.find(text), std::string::npos) << trace;
}

TEST_F(InforceLists, MarkExtractPolicy) {
  Build(Shape{1, 0, 0, {1}});
  PO.FirstPointer();
  ASSERT_TRUE(PO.WriteChanged(true, true));
  // The working record carries the key of the next policy sequence; the
  // extract's policy of the sequence before is marked.
  std::string next;
  ASSERT_TRUE(PO.MakeKey(kPolicy, ListSuffix(1, 0), next));
  // The key is placed in the working image itself, not in the decoded values. The first 25 bytes
  // are the stored key.
  PO.Working.Image.replace(0, 25, next);
  ExtractView.PolicyNumber = kPolicy;
  ASSERT_TRUE(PO.MarkExtractPolicy(true));
  std::string stored;
  ASSERT_TRUE(PO.FindRecord(PO.Head->KeyText.substr(0, 25), stored));
  EXPECT_EQ(static_cast<uint8_t>(stored[53]) & 0x02, 0x02);
  EXPECT_EQ(Counter(stored), 1);
  // One call before and 300 here make 301 rewrites. A byte that wrapped round would show 301 - 256
  // = 45, but the counter stays at 255.
  for (int i = 0; i < 300; ++i) ASSERT_TRUE(PO.MarkExtractPolicy(true));
  ASSERT_TRUE(PO.FindRecord(PO.Head->KeyText.substr(0, 25), stored));
  EXPECT_EQ(Counter(stored), 255);
  // The marking rewrote the existing record and added none under the key of the next sequence.
  EXPECT_EQ(PO.Header.NumberOfKeys, 1);
}

TEST_F(InforceLists, ClearedListReusesTheHead) {
  EXPECT_FALSE(PO.HasPolicy());
  tPORecord* head = PO.Head;
  PO.NewPointer();
  // A cleared list keeps its head node, and the first new record takes that node over instead of
  // adding a second one.
  EXPECT_EQ(PO.Current, head);
  EXPECT_EQ(PO.Head->Next, nullptr);
  EXPECT_EQ(PO.Head->KeyText.substr(0, 7), "NOT SET");
  EXPECT_EQ(PO.FindOrReadRecord(kPolicy, ListSuffix(0, 0), true), 1);
  EXPECT_EQ(PO.Head, head);
  EXPECT_TRUE(PO.HasPolicy());
}

TEST_F(InforceLists, RiderSearchOffTheEndFindsNothing) {
  Build(Shape{1, 2, 0, {1}});
  RI.Head = RI.Current = PO.Head->Coverages;
  // A value no coverage from Build has. If a failed search reloaded the working record, the -1
  // would be gone.
  RI.Working.Values.Number57 = -1;
  EXPECT_FALSE(RI.FindByRider(9));
  EXPECT_EQ(RI.Current, PO.Head->Coverages);
  EXPECT_EQ(RI.Working.Values.Number57, -1);
  EXPECT_TRUE(RI.FindByRider(1));
  EXPECT_EQ(RI.Current, PO.Head->Coverages->Next);
  // With no list at all the search and the rider test must both answer false without following the
  // null cursor.
  RI.Head = RI.Current = nullptr;
  EXPECT_FALSE(RI.FindByRider(0));
  EXPECT_TRUE(RICurrentIsRider(0) == false);
}

TEST_F(InforceLists, CoverageRatioStaysOneWithoutSecondAmount) {
  PO.FindOrReadRecord(kPolicy, ListSuffix(0, 0), false);
  // The amounts are put into the working record before the lookup, since the ratio of a new
  // coverage is worked out during that call. With a second amount of 0 there is nothing to divide
  // by, so the ratio keeps its value of 1.
  RI.Working.Values = tRIDecodedValues{};
  RIFirstAmount(RI.Working.Values) = 5000;
  RISecondAmount(RI.Working.Values) = 0;
  RI.FindOrReadRecord(kPolicy, ListSuffix(0, 0), 0, false);
  EXPECT_DOUBLE_EQ(RI.Current->CoverageRatio, 1.0);
}

TEST_F(InforceLists, PolicyFileWithoutKeyFormWritesNothing) {
  CloseAll();
  MakePair("PO", false);
  OpenAll();
  EXPECT_EQ(PO.FindOrReadRecord(kPolicy, ListSuffix(0, 0), false), 1);
  EXPECT_EQ(EngineView().Policy.PolicyErrorLevel, 3);  // reported; the policy fails
  // The key gets a policy number, so the refused write below is not due to an empty one.
  PO.Working.Values.Key.PolicyNumber = kPolicy;
  EXPECT_FALSE(PO.WriteNewRecord(true, true));
  EXPECT_EQ(PO.Header.NumberOfKeys, 0);
}

TEST(CessionCalculations, CededAmountAndCedingList) {
  tREDecodedValues c;
  c.RatioSwitch = 0;
  c.CededAmount = 12345;
  // With RatioSwitch 0 the stored amount counts and the second argument has no effect. With 1 the
  // result is that argument times the ratio.
  EXPECT_EQ(CededAmount(c, 999999), 12345);
  EXPECT_DOUBLE_EQ(CededRatio(c), 0.0);
  c.RatioSwitch = 1;
  c.CededRatio = 0.5;
  // 1000001 * 0.5 is 500000.5 and goes down to 500000; 1000003 * 0.5 is 500001.5 and goes up to
  // 500002.
  EXPECT_EQ(CededAmount(c, 1000001), 500000);  // half to even
  EXPECT_EQ(CededAmount(c, 1000003), 500002);
  c.CededRatio = 3.0;
  // 2000000000 * 3 is 6000000000, above the 32-bit limit of 2147483647, so no value is returned
  // instead of a wrapped one.
  EXPECT_EQ(CededAmount(c, 2000000000), std::nullopt);  // beyond 32 bits: refused

  tREDecodedValues r;
  r.CedingCompanyCode = "ZZ";
  r.Status[0] = 32;
  EXPECT_TRUE(IsOutsideCedingList(r, "AB;CD"));
  r.Status[0] = 1;
  EXPECT_TRUE(IsOutsideCedingList(r, "AB;CD"));
  r.CedingCompanyCode = "CD";
  EXPECT_FALSE(IsOutsideCedingList(r, "AB;CD"));
  // Status 13 puts the cession outside the list even though its company code CD is in it.
  r.Status[0] = 13;
  EXPECT_TRUE(IsOutsideCedingList(r, "AB;CD"));
}

TEST_F(InforceLists, StoredFlagsAndTheEmptyCursor) {
  tRINode coverage;
  coverage.Image.assign(258, '\0');
  EXPECT_FALSE(tRIIndexClass::FlagBit10(coverage));
  coverage.Image[45] = 0x04;
  EXPECT_TRUE(tRIIndexClass::FlagBit10(coverage));
  // 0xFB has every bit set except 0x04, so the test fails if any other bit of the byte is looked
  // at.
  coverage.Image[45] = static_cast<char>(0xFB);
  EXPECT_FALSE(tRIIndexClass::FlagBit10(coverage));
  // The character '0' is meant, not a zero byte, which the image was filled with.
  coverage.Image[25] = '0';
  EXPECT_TRUE(tRIIndexClass::CodeIsZeroChar(coverage));
  tRENode cession;
  cession.Image.assign(212, '\0');
  cession.Image[59] = 0x04;
  EXPECT_TRUE(tREIndexClass::FlagBit26(cession));
  cession.Image[59] = 0x03;
  EXPECT_FALSE(tREIndexClass::FlagBit26(cession));

  // Loading from an empty cursor reports through a message box and leaves the working record as it
  // was, here with 77.
  RI.Current = nullptr;
  RI.Working.Values.Number57 = 77;
  RI.LoadCurrent();
  ASSERT_FALSE(boxes.boxes.empty());
  EXPECT_EQ(boxes.boxes.back().text, "fx3866:srb108");
  EXPECT_EQ(RI.Working.Values.Number57, 77);

  // Unlike the failed load, this does reset the working record: the date goes to the largest
  // 32-bit value, the flag to a blank and the values to their defaults.
  RI.ClearCalculated();
  EXPECT_EQ(RI.Working.Date, 2147483647);
  EXPECT_EQ(RI.Working.FlagChar, ' ');
  EXPECT_EQ(RI.Working.Values.Number57, 0);
}

// The node copies the RI and RE working records are loaded with give every
// field of their source, over a new node, over another one and over itself.
TEST(InforceListNodes, CopiesGiveEveryField) {
  // Derives every field from the seed, so nodes with different seeds differ in contents and string
  // lengths. The pointers are made-up numbers that are only compared, never followed. A field
  // added to the node needs a line here and in sameRI, or a copy that misses it goes unnoticed.
  auto fillRI = [](tRINode& n, int seed) {
    n.Image = std::string(258, static_cast<char>('A' + seed % 26));
    n.BeforeImage = std::string(static_cast<size_t>(seed % 300), 'B');
    n.Cessions = reinterpret_cast<tRENode*>(static_cast<uintptr_t>(8 * (seed + 1)));
    n.Values.Key.KeyText = "COVERAGE " + std::to_string(seed);
    n.Values.Text84 = std::string(static_cast<size_t>(seed % 50), 'T');
    n.Values.Amount69 = seed * 100;
    n.KeyText = std::to_string(seed);
    n.CoverageRatio = seed / 7.0;
    n.RecaptureFlag = static_cast<uint8_t>(seed & 1);
    n.AmountCopy = seed + 3;
    n.Date = 20000101 + seed;
    n.FlagChar = static_cast<char>('a' + seed % 26);
    n.New = static_cast<uint8_t>((seed >> 1) & 1);
    n.Changed = static_cast<uint8_t>((seed >> 2) & 1);
    n.DataPosition = seed * 258;
    n.Next = reinterpret_cast<tRINode*>(static_cast<uintptr_t>(16 * (seed + 1)));
  };
  auto sameRI = [](const tRINode& a, const tRINode& b) {
    EXPECT_EQ(a.Image, b.Image);
    EXPECT_EQ(a.BeforeImage, b.BeforeImage);
    EXPECT_EQ(a.Cessions, b.Cessions);
    EXPECT_TRUE(a.Values == b.Values);
    EXPECT_EQ(a.KeyText, b.KeyText);
    EXPECT_EQ(a.CoverageRatio, b.CoverageRatio);
    EXPECT_EQ(a.RecaptureFlag, b.RecaptureFlag);
    EXPECT_EQ(a.AmountCopy, b.AmountCopy);
    EXPECT_EQ(a.Date, b.Date);
    EXPECT_EQ(a.FlagChar, b.FlagChar);
    EXPECT_EQ(a.New, b.New);
    EXPECT_EQ(a.Changed, b.Changed);
    EXPECT_EQ(a.DataPosition, b.DataPosition);
    EXPECT_EQ(a.Next, b.Next);
  };
  auto fillRE = [](tRENode& n, int seed) {
    n.Image = std::string(212, static_cast<char>('A' + seed % 26));
    n.Values.Key.StoredKey = std::string(27, static_cast<char>('0' + seed % 10));
    n.Values.Text63 = std::string(static_cast<size_t>(seed % 25), 'T');
    n.Values.CededRatio = seed / 9.0;
    n.KeyText = "CESSION " + std::to_string(seed);
    n.ExtraByte = static_cast<uint8_t>(seed);
    n.New = static_cast<uint8_t>(seed & 1);
    n.Changed = static_cast<uint8_t>((seed >> 1) & 1);
    n.DataPosition = seed * 212;
    n.BeforeImage = std::string(static_cast<size_t>(seed % 300), 'B');
    n.Next = reinterpret_cast<tRENode*>(static_cast<uintptr_t>(16 * (seed + 1)));
  };
  auto sameRE = [](const tRENode& a, const tRENode& b) {
    EXPECT_EQ(a.Image, b.Image);
    EXPECT_TRUE(a.Values == b.Values);
    EXPECT_EQ(a.KeyText, b.KeyText);
    EXPECT_EQ(a.ExtraByte, b.ExtraByte);
    EXPECT_EQ(a.New, b.New);
    EXPECT_EQ(a.Changed, b.Changed);
    EXPECT_EQ(a.DataPosition, b.DataPosition);
    EXPECT_EQ(a.BeforeImage, b.BeforeImage);
    EXPECT_EQ(a.Next, b.Next);
  };
  struct Case {
    int from, over;
  } cases[] = {{1, -1}, {2, 1}, {3, 3}, {27, 4}, {299, 5}};
  // A negative over means a new target node. The others cover a target with other contents, one
  // with equal contents, and short strings replaced by long ones: seed 299 puts a before image of
  // 299 characters over one of 5. Targets 4 and 5 have Changed set and their sources do not, so
  // the copy must also clear flags.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    tRINode ri, riTo;
    fillRI(ri, c.from);
    if (c.over >= 0) fillRI(riTo, c.over);
    CopyRINode(riTo, ri);
    sameRI(riTo, ri);
    // After the copy onto itself the node is compared with riTo, which still holds the contents
    // from before.
    CopyRINode(ri, ri);
    sameRI(ri, riTo);
    tRENode re, reTo;
    fillRE(re, c.from);
    if (c.over >= 0) fillRE(reTo, c.over);
    CopyRENode(reTo, re);
    sameRE(reTo, re);
    CopyRENode(re, re);
    sameRE(re, reTo);
  }
}
