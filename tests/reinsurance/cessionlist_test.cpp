// The cession list: merging and order of entries, the check that drops
// 'P' entries, in-force cessions scaled to the face, the specified
// reinsurance file in both layouts (slots, continuation, marking used),
// the walk over earlier policy numbers, and the reinsurance before a
// change (prior ceded amounts, node names, status propagation, rider bits).
#include <gtest/gtest.h>

#include <array>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "files/basefile_fixture.h"
#include "files/companysetup.h"
#include "files/newfiles.h"
#include "files/polist.h"
#include "files/ref_test_util.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/originalre.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

namespace {

// Builds cession lists from direct additions, in-force cessions, the extract and the specified
// reinsurance file, and compares them as text, so order is checked along with content. The engine
// keeps its working state in globals such as PO, RI, RE, InHand() and AllocationInHand(); SetUp
// resets what the tests rely on, and TearDown detaches the globals from fixture members before
// these are destroyed. Tests that need policies or treaties call Inforce and Treaties first, then
// the builder, then compare. A second fixture, CessionListEarlier, writes real in-force files for
// the walk over earlier suffixes, and free functions lay out the specified records byte by byte.
class CessionList : public ::testing::Test, public enginetest::tFreshRun {
 public:
  // Prints one line per entry in list order, with the identifier in brackets so that its blank
  // padding is visible to the comparison.
  std::string List() {
    std::string text;
    for (const tMORecord* m = a.MO0; m; m = m->Next)
      text += m->Key + " " + std::to_string(m->Amount) + " [" + m->Identifier + "]\n";
    return text;
  }

  // Only the key, amount, identifier and code vary; the other arguments are fixed, so a difference
  // between two entries in a test comes from these four. The letter 'O' is passed even for keys
  // that start with P.
  void Add(const std::string& key, int32_t amount, const std::string& id = "", const std::string& code = "C1") {
    AddToPointer(a, s, rns, key, 'O', code, amount, id, -32768, 0, 128, 'X', false);
  }

 protected:
  vttest::TempDir dir;
  tRiderRecord base;
  tPORecord po;
  tRINode coverage;
  // Owns the cession nodes. The coverage and the globals hold plain pointers to them, so this
  // vector must not be cleared while they are still in use.
  std::vector<std::unique_ptr<tRENode>> cessions;
  // Inforce points the global policy list at a member of this fixture; the earlier pointers are
  // kept here so that TearDown can put them back.
  tPORecord* keptHead = nullptr;
  tPORecord* keptCurrent = nullptr;

  void SetUp() override {
    // Makes ZZ the company's own code, which is what puts the OZZ entries at the head of the
    // lists.
    CompanySetUp.CedingCompanyCode = "ZZ";
    SelectionInHand().SelectionExtract = tSelectionExtract{};
    SelectionInHand().SelectionOptions = tSelectionOptions{};
    InHand().PolicyState = tPolicyState{};
    base = tRiderRecord{};
    base.Face = 1500;
    InHand().BasePolicy = InHand().Rider = &base;
    // The list and its total outlive a test, so both start from nothing here; otherwise the
    // expected total of 115 would include earlier amounts.
    AllocationInHand().MO0 = nullptr;
    AllocationInHand().MOOTotal = 0;
    keptHead = PO.Head;
    keptCurrent = PO.Current;
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$MO.ERR", true));
  }
  // The lists are freed first, while the records they were built from still exist. The two files
  // are closed before dir is destroyed, and the global pointers are reset last because gtest makes
  // a new fixture object for each test and the old addresses would dangle.
  void TearDown() override {
    DisposeMOPointers(a);
    AllocationInHand().OriginalRE.Clear(p);
    RunInputs().Rns.Close();
    TY.CloseFile();
    PO.Head = keptHead;
    PO.Current = keptCurrent;
    RI.Current = nullptr;
    RE.Current = nullptr;
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    InHand().BasePolicy = InHand().Rider = nullptr;
  }

  // One coverage in memory with the cessions given (reinsurer, treaty key, amount, prior amount).
  void Inforce(const std::vector<std::tuple<std::string, std::string, int32_t, int32_t>>& list, int32_t face) {
    // Starting from a fresh node also clears Changed and the old cession link, so a test may call
    // Inforce repeatedly, as the loop over specified records does.
    coverage = tRINode{};
    RIFace(coverage.Values) = face;
    SetRIPlanCode(coverage.Values, "WL");
    // The rider record has to name the same plan as the coverage. Here the code is written out
    // with blanks to ten characters.
    base.PlanCode = "WL        ";
    cessions.clear();
    // Points at the link to fill next, first the coverage's own and then the Next of the node just
    // added, so the nodes keep the order of the argument without a special case for the first.
    tRENode** link = &coverage.Cessions;
    for (const auto& [reinsurer, treaty, amount, prior] : list) {
      auto c = std::make_unique<tRENode>();
      c->Values.CedingCompanyCode = reinsurer;
      c->Values.TreatyKey = treaty;
      c->Values.CededAmount = amount;
      // The prior amount travels in Number32. It is what GetPriorCeded hands back later and what
      // OriginalREText prints after the ceded amount.
      c->Values.Number32 = prior;
      c->Values.Status[0] = 1;
      *link = c.get();
      // The address lies inside the heap node, so it stays valid when the owning pointer is moved
      // into the vector and when the vector grows.
      link = &c->Next;
      cessions.push_back(std::move(c));
    }
    po = tPORecord{};
    po.Coverages = &coverage;
    PO.Head = PO.Current = &po;
    RI.Current = &coverage;
  }

  // Writes a treaty file with one record per key and opens it as TY. The keys follow a pattern:
  // ABC01AA01 gives the name N-ABC01 from its first five characters and reinsurer AA from the next
  // two, so a key needs at least seven characters.
  void Treaties(const std::vector<std::string>& keys) {
    reftest::tRecords records;
    for (const std::string& key : keys) {
      tTreatyImage t;
      t.SetText(kTYImageKey, key, kTreatyKeyLength);
      t.SetPrefixedText(kTYImageName, "N-" + key.substr(0, 5), 10);
      t.SetText(typos::kReinsurer, key.substr(5, 2), 2);
      t.Bytes[typos::kCessionLetter] = 'O';
      std::string s;
      EncodeTreatyRecord(t, s);
      records.push_back({key, s});
    }
    ASSERT_TRUE(reftest::MakeFile(dir.path(), "TY", 9, kTreatyRecordLength, kTreatyVersion, records));
    ASSERT_TRUE(TY.OpenFile("TY", dir.path() + "/", "TY", kTreatyVersion, kTreatyRecordLength, false, true));
  }
};

// ---- Entries --------------------------------------------------------------------------

TEST_F(CessionList, EqualEntriesMergeAndOwnEntriesComeFirst) {
  // A short key is filled with stars to twelve characters. Identifiers are compared without their
  // outer blanks, so "  ID7 " and "ID7" are one entry, 100 + 50 = 150, and the spelling that came
  // first is kept.
  Add("OAA", 100, "  ID7 ");
  Add("OAA", 50, "ID7");
  Add("OZZ", 10);
  Add("OAA", 5, "ID8");
  EXPECT_EQ(List(),
            "OZZ********* 10 [               ]\n"
            "OAA********* 150 [  ID7          ]\n"
            "OAA********* 5 [ID8            ]\n");
  // 100 + 10 + 5 = 115; counting the merged 50 as well would give 165.
  EXPECT_EQ(AllocationInHand().MOOTotal, 115);  // amounts added to a node do not count
}

// Apart from key, amount and the point at which they are added, these entries get the same
// arguments, so the first letter of the key is what decides which are dropped. With P entries
// alone the check must leave the list as it is.
TEST_F(CessionList, VerifyDropsPEntriesOnlyWhenOEntriesExist) {
  Add("PAA", 10);
  Add("PBB", 20);
  VerifyMO(p, a, s, rns);
  EXPECT_EQ(List(), "PAA********* 10 [               ]\nPBB********* 20 [               ]\n");
  Add("OCC", 30);
  VerifyMO(p, a, s, rns);
  EXPECT_EQ(List(), "OCC********* 30 [               ]\n");
}

// The cessions add up to 1000 on a face of 1500, so each O entry grows by half: 300 becomes 450
// and 700 becomes 1050. The entry key is the type letter, the reinsurer and the treaty key, as in
// O + AA + ABC01AA01.
TEST_F(CessionList, InforceCessionsOfTypeOAreScaledToTheFace) {
  Inforce({{"AA", "ABC01AA01", 300, 0}, {"BB", "ABC02BB01", 700, 0}}, 1500);
  BuildMOFromInforce(a, s, rns, 'O', 'R');
  EXPECT_EQ(List(), "OAAABC01AA01 450 [               ]\nOBBABC02BB01 1050 [               ]\n");
  // The next build adds to whatever list is present, so the O entries have to go first.
  DisposeMOPointers(a);
  BuildMOFromInforce(a, s, rns, 'P', 'R');  // 'P' entries keep their amounts
  EXPECT_EQ(List(), "PAAABC01AA01 300 [               ]\nPBBABC02BB01 700 [               ]\n");
}

// Of the face of 1500 the extract cedes 1000 to AA; the remaining 500 becomes an entry of the own
// company ZZ, with "No TY Key" in place of a treaty key.
TEST_F(CessionList, ExtractEntriesAndTheRemainder) {
  SelectionInHand().SelectionExtract.Face = 1500;
  SelectionInHand().SelectionExtract.ReinsurerCode = "AA";
  SelectionInHand().SelectionExtract.CededAmount = 1000;
  SelectionInHand().SelectionExtract.CessionType = 'O';
  BuildMOList(p, a, s, rns, "POL1", tKeySuffix{}, false, false, '0');
  EXPECT_EQ(List(), "OZZNo TY Key 500 [               ]\nOAA********* 1000 [               ]\n");
}

// The walk counts down from the suffix below the current one to 0, so suffix 0 visits nothing. The
// high bit is not part of the number: 0x83 is walked as 3 and gives 2,1,0.
TEST_F(CessionList, EarlierSuffixesAreVisitedOnceEachAndTheWalkEnds) {
  const struct {
    uint8_t suffix;
    const char* trail;
  } cases[] = {{0, ""}, {1, "0"}, {2, "1,0"}, {0x83, "2,1,0"}};
  for (const auto& c : cases) {
    tKeySuffix parts;
    parts.KeyByte12 = c.suffix;
    AddPriorKeyEntries(p, a, s, rns, "POL1", parts, '0');
    EXPECT_EQ(PriorSuffixTrail(a), c.trail) << int(c.suffix);
  }
}

// ---- Earlier policy numbers in the in-force files ------------------------------------------

// The insured's earlier policy numbers as the in-force files hold them.
class CessionListEarlier : public basefile::BaseFileTest, public enginetest::tFreshRun {
 protected:
  // The position in the list becomes the cession number when the coverage is written, starting at
  // 1.
  struct Cover {
    uint8_t rider;
    std::vector<std::pair<std::string, int32_t>> cessions;  // reinsurer, amount
  };
  void SetUp() override {
    BaseFileTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(enginetest::OpenCompanyInforce(root));
    CompanySetUp.CedingCompanyCode = "ZZ";
    SelectionInHand().SelectionExtract = tSelectionExtract{};
    // An earlier policy counts as the same insured's when it agrees with these values. Write
    // stores the same birth date, 19700101, in each policy and lets only the life number differ.
    SelectionInHand().SelectionExtract.Identity1 = "LIFE-1";
    SelectionInHand().SelectionExtract.Identity2 = "19700101";
    SelectionInHand().SelectionOptions = tSelectionOptions{};
    InHand().PolicyState = tPolicyState{};
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(root + "t$MO.ERR", true));
    AllocationInHand().MO0 = nullptr;
  }
  // The in-force files are closed before the base fixture takes down the folder it set up. The
  // company code goes back to blanks because CompanySetUp is shared with other tests, and the
  // rider pointers are cleared because they refer to nodes local to the test body.
  void TearDown() override {
    DisposeMOPointers(a);
    enginetest::CloseInforceFiles();
    ErrorObject.Close();
    ErrorObject.IsEnabled = ErrorObject.IsOpen = false;
    InHand().BasePolicy = InHand().Rider = nullptr;
    CompanySetUp.CedingCompanyCode = "  ";
    BaseFileTest::TearDown();
  }
  // Both writing and walking take their suffix from here, so the keys they use are formatted in
  // the same way.
  static tKeySuffix Parts(int suffix) {
    tKeySuffix s;
    s.KeyByte12 = static_cast<uint8_t>(suffix);
    FormatKeySuffix(s, true);
    return s;
  }
  // One earlier policy of the insured (`life`) with its coverages.
  void Write(int suffix, const std::string& life, const std::vector<Cover>& covers) {
    const tKeySuffix s = Parts(suffix);
    ASSERT_EQ(PO.FindOrReadRecord("POL1", s, false), 1);
    PO.LoadCurrent();
    tPODecodedValues& v = PO.Working.Values;
    v.Date1 = v.Date2 = 20100316;
    v.Date4 = 19700101;
    v.Status[0] = 1;
    POLifeIndexNumber(v) = life;
    PO.EncodeRecord(*PO.Current);
    ASSERT_TRUE(PO.LastEncode.Ok) << PO.LastEncode.Message;
    for (const Cover& c : covers) {
      RI.FindOrReadRecord("POL1", s, c.rider, false);
      tRIDecodedValues& r = RI.Working.Values;
      r.Status[0] = 1;
      SetRIPlanCode(r, "WL");
      RIFace(r) = 100000;
      // Must equal the number of cession records written in the loop below, since it is stored
      // with the coverage and not derived from them.
      RICessionCount(r) = static_cast<uint8_t>(c.cessions.size());
      RI.EncodeRecord();
      for (size_t e = 0; e < c.cessions.size(); ++e) {
        RE.FindOrReadRecord("POL1", s, c.rider, static_cast<uint8_t>(e + 1), false);
        tREDecodedValues& w = RE.Working.Values;
        REReinsurer(w) = c.cessions[e].first;
        w.Status[0] = 1;
        w.RatioSwitch = 0;
        w.CededAmount = c.cessions[e].second;
        RE.EncodeRecord(false);
      }
    }
    PO.Current = PO.Head;
    ASSERT_TRUE(PO.WriteChanged(false, true));
    // The nodes are released once they are written, so the walk under test has to get the earlier
    // policies from the files.
    PO.ReclaimMemory(PO.Head);
  }
  // The last column is the entry's code, which here is the number of the rider the cession was
  // taken from. It shows whether PAA came from the base or from a later coverage.
  std::string Entries() const {
    std::string text;
    for (const tMORecord* m = AllocationInHand().MO0; m; m = m->Next)
      text += m->Key.substr(0, 3) + " " + std::to_string(m->Amount) + " " + m->Code + "\n";
    return text;
  }
};

// The list of policy suffix 2 takes the cessions of suffixes 1 and 0 whose
// policy is the same insured's. A rider that follows the earlier coverages
// also takes the earlier cessions of the coverages before it that follow
// them too, and no others.
TEST_F(CessionListEarlier, EarlierCessionsOfTheCoverageAndOfTheCoveragesItFollows) {
  // No amount and no reinsurer occurs twice, so each entry in a result can be traced to one
  // cession of one suffix and rider.
  Write(0, "LIFE-1", {{0, {{"AA", 1000}}}, {1, {{"BB", 2000}}}, {2, {{"CC", 3000}}}});
  Write(1, "LIFE-1", {{0, {{"DD", 4000}}}, {2, {{"EE", 5000}, {"FF", 6000}}}});
  Write(3, "LIFE-1", {{2, {{"GG", 7000}}}});  // a later suffix is not read
  Write(4, "OTHER", {{2, {{"HH", 8000}}}});
  std::vector<tRiderRecord> nodes(3);
  for (uint8_t r = 0; r < 3; ++r) {
    nodes[r].RiderNumber = r;
    if (r) nodes[r - 1].Next = &nodes[r];
  }
  InHand().BasePolicy = &nodes[0];
  // The three flags belong to riders 0, 1 and 2. With {1, 0, 1} rider 2 takes its own CC, EE and
  // FF plus AA and DD from the base, while BB stays out because rider 1 does not follow. With {1,
  // 1, 0} the rider does not follow, so it takes only its own. Suffix 1 is read before 0, but the
  // entries come out in key order.
  const struct {
    const char* name;
    uint8_t rider;
    std::array<uint8_t, 3> follows;
    const char* entries;
  } cases[] = {
      {"rider 2 alone", 2, {0, 0, 0}, "PCC 3000 2\nPEE 5000 2\nPFF 6000 2\n"},
      {"rider 2 following the base, rider 1 not", 2, {1, 0, 1},
       "PAA 1000 0\nPCC 3000 2\nPDD 4000 0\nPEE 5000 2\nPFF 6000 2\n"},
      {"a rider that does not follow itself", 2, {1, 1, 0}, "PCC 3000 2\nPEE 5000 2\nPFF 6000 2\n"},
      {"every coverage before it following", 2, {1, 1, 1},
       "PAA 1000 0\nPBB 2000 1\nPCC 3000 2\nPDD 4000 0\nPEE 5000 2\nPFF 6000 2\n"},
      {"the base coverage follows nothing", 0, {1, 1, 1}, "PAA 1000 0\nPDD 4000 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint8_t r = 0; r < 3; ++r) nodes[r].FollowsEarlier = c.follows[r];
    InHand().Rider = &nodes[c.rider];
    AddPriorKeyEntries(p, a, s, rns, "POL1", Parts(2), '0');
    EXPECT_EQ(PriorSuffixTrail(a), "1,0");
    EXPECT_EQ(Entries(), c.entries);
    // Without this the next case would add its entries to those of the one before.
    DisposeMOPointers(a);
  }
  // Another insured's policy under the same number adds nothing.
  SelectionInHand().SelectionExtract.Identity1 = "LIFE-2";
  // The flags still stand at {1, 1, 1} from the last case, under which this rider collected six
  // entries, so the empty result is due to the identity alone.
  InHand().Rider = &nodes[2];
  AddPriorKeyEntries(p, a, s, rns, "POL1", Parts(2), '0');
  EXPECT_EQ(Entries(), "");
}

// ---- The specified reinsurance file -----------------------------------------------------

// A first-layout record (186 bytes): key, code, type, kind, continuation, status, slots.
std::string First(const std::string& key, char type, char kind, char more, char status,
                  const std::vector<std::string>& slotTexts) {
  std::string r(kRnsFirstRecordLength, ' ');
  r.replace(0, key.size(), key);
  r.replace(15, 4, "C123");
  r[19] = 0;
  r[20] = type;
  r[21] = kind;
  r[22] = more;
  r[23] = status;
  // The slots begin at byte 24 and an A slot is 27 bytes long, so 24 + 6 * 27 = 186 leaves room
  // for six. A seventh would make the string longer than a record and shift whatever follows it in
  // the file.
  size_t at = 24;
  for (const std::string& s : slotTexts) {
    r.replace(at, s.size(), s);
    at += s.size();
  }
  return r;
}

// An 'A' slot of the first layout: reinsurer, identifier (15), amount (9), letter.
std::string SlotA(const std::string& reinsurer, const std::string& id, int amount) {
  // Nine right-aligned digits and the terminator. The reinsurer and identifier are filled to 2 +
  // 15 = 17 bytes, and with the amount and the final letter the slot comes to 27.
  char text[10];
  std::snprintf(text, sizeof text, "%9d", amount);
  std::string s = reinsurer + id;
  s.resize(17, ' ');
  return s + text + "O";
}

// A second-layout record (149 bytes).
std::string Second(const std::string& key, char type, char status) {
  // The status sits at byte 17 and the slots start at byte 18, unlike bytes 23 and 24 in the first
  // layout. The marking test computes its expected offsets from that 17.
  std::string r(kRnsSecondRecordLength, ' ');
  r.replace(0, key.size(), key);
  r[14] = type;
  r[15] = 'A';
  r[16] = ' ';
  r[17] = status;
  const std::string slot = std::string("AA") + "ID1       " + "00000100" + "O";  // 2 + 10 + 8 + 1
  r.replace(18, slot.size(), slot);
  return r;
}

// The blank third slot ends the first record, so CC behind it is not read. The Y in that record
// carries the reading on to the next record of the same key, which adds DD; the record of POL2 has
// another key and adds nothing.
TEST_F(CessionList, FirstLayoutSlotsStopAtABlankReinsurerAndContinue) {
  const std::string key = "POL1      000" "0";
  const std::string other = "POL2      000" "0";
  const std::string blank(27, ' ');
  vttest::WriteFile(dir / "RNS.DAT",
                    First(key, 'O', 'A', 'Y', ' ', {SlotA("AA", "ID1", 100), SlotA("BB", "ID2", 200), blank,
                                                    SlotA("CC", "ID3", 300)}) +
                        First(key, 'O', 'A', ' ', ' ', {SlotA("DD", "ID4", 400)}) +
                        First(other, 'O', 'A', ' ', ' ', {SlotA("EE", "ID5", 500)}));
  std::string problem;
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "RNS.DAT", 10, 2, false, problem));
  EXPECT_EQ(problem, "");
  // The key laid out by hand has to be the one the reader builds, otherwise the load below would
  // find no records at all.
  EXPECT_EQ(RunInputs().Rns.MakeRnsKey("POL1", 0, '0'), key);
  SelectionInHand().SelectionExtract.Face = 1000;
  InHand().PolicyState.NotInforce = 1;
  RunInputs().Rns.LoadMOList(p, a, s, "POL1", tKeySuffix{}, false, true, '0');
  EXPECT_TRUE(RunInputs().Rns.Used);
  // Entries from these slots have nine blanks where a treaty key would be, unlike the stars of
  // entries made by Add.
  EXPECT_EQ(List(),
            "OAA          100 [ID1            ]\n"
            "OBB          200 [ID2            ]\n"
            "ODD          400 [ID4            ]\n");
  ASSERT_TRUE(AllocationInHand().MO0);
  EXPECT_TRUE(AllocationInHand().MO0->Marker);
  EXPECT_EQ(AllocationInHand().MO0->SourceLetter, ' ');
}

// A coverage named by a specified record is flagged in its coverage record
// (byte 45, bit 3); a coverage without one is not.
TEST_F(CessionList, SpecifiedRecordsFlagTheCoverageRecord) {
  const std::string key = "POL1      000" "0";
  vttest::WriteFile(dir / "RNS.DAT", First(key, 'O', 'A', ' ', ' ', {SlotA("AA", "ID1", 100)}));
  std::string problem;
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "RNS.DAT", 10, 2, false, problem));
  const struct {
    const char* policy;
    uint8_t flag;
  } cases[] = {{"POL1", 1}, {"POL9", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.policy);
    Inforce({}, 1000);
    coverage.KeyText = "POL1 coverage 0";
    // The flag is looked for in the working copy and the change mark in the coverage node itself,
    // so both must start from the same freshly built coverage.
    RI.Working = coverage;
    SelectionInHand().SelectionExtract.Face = 1000;
    InHand().PolicyState.NotInforce = 1;
    RunInputs().Rns.LoadMOList(p, a, s, c.policy, tKeySuffix{}, false, true, '0');
    EXPECT_EQ(RISpecifiedFlag(RI.Working.Values), c.flag);
    EXPECT_EQ(coverage.Changed, c.flag);
    DisposeMOPointers(a);
  }
  // The flag is stored in bit 3 of byte 45 and read back from there.
  tRIDecodedValues values;
  // Encoding and decoding are checked separately from the loading: bit 3 is the mask 0x08, and the
  // value must survive a round trip through the record image.
  RISpecifiedFlag(values) = 1;
  tRICodecContext context;
  std::string image;
  ASSERT_TRUE(RIEncodeValues(values, image, context).Ok);
  EXPECT_EQ(static_cast<uint8_t>(image[45]) & 0x08, 0x08);
  tRIDecodedValues back;
  ASSERT_TRUE(RIDecodeValues(image, back, context).Ok);
  EXPECT_EQ(RISpecifiedFlag(back), 1);
}

// Opening succeeds in both cases and the trouble is reported in the text only. SearchEnd counts
// whole records: 20 bytes hold none, and 149 + 3 bytes hold one, with the last three bytes left
// out.
TEST_F(CessionList, CutFilesAreReportedWhenOpened) {
  vttest::WriteFile(dir / "SHORT.DAT", std::string(20, ' '));
  vttest::WriteFile(dir / "CUT.DAT", Second("POL1      0000", 'O', ' ') + "abc");
  std::string problem;
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "SHORT.DAT", 10, 2, true, problem));
  EXPECT_NE(problem.find("shorter than one record"), std::string::npos) << problem;
  EXPECT_EQ(RunInputs().Rns.SearchEnd, 0);
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "CUT.DAT", 10, 2, true, problem));
  EXPECT_NE(problem.find("whole number"), std::string::npos) << problem;
  EXPECT_EQ(RunInputs().Rns.SearchEnd, 1);
}

// Of five records, the second and fourth match the key without being of type P. Their status bytes
// lie at 149 + 17 = 166 and 3 * 149 + 17 = 464, and a blank, 0x20, becomes 0xA0 when the top bit
// is set.
TEST_F(CessionList, MarkingSetsOnlyTheUsedBitOfMatchingNonPRecords) {
  const std::string key = "POL1      0000";
  const std::string file = Second("POL0      0000", 'O', ' ') + Second(key, 'O', ' ') + Second(key, 'P', ' ') +
                           Second(key, 'O', ' ') + Second("POL2      0000", 'O', ' ');
  vttest::WriteFile(dir / "RNS2.DAT", file);
  std::string problem;
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "RNS2.DAT", 10, 2, true, problem));
  EXPECT_TRUE(RunInputs().Rns.MarkPolicyRecords(key));
  RunInputs().Rns.Close();
  const std::string after = vttest::ReadFile(dir / "RNS2.DAT");
  // The loop below reads both strings by the same index, so a changed length has to stop the test
  // first.
  ASSERT_EQ(after.size(), file.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < file.size(); ++i)
    if (file[i] != after[i]) {
      changed.push_back(i);
      EXPECT_EQ(static_cast<uint8_t>(after[i]), static_cast<uint8_t>(file[i]) | 0x80);
    }
  EXPECT_EQ(changed, (std::vector<size_t>{149 + 17, 3 * 149 + 17}));

  // First layout (the flag clear): the file is left as it is.
  vttest::WriteFile(dir / "RNS1.DAT", file);
  // Marking reports success here although it writes nothing, so the return value alone does not
  // say that records were marked.
  ASSERT_TRUE(RunInputs().Rns.Open(dir / "RNS1.DAT", 10, 2, false, problem));
  EXPECT_TRUE(RunInputs().Rns.MarkPolicyRecords(key));
  RunInputs().Rns.Close();
  EXPECT_EQ(vttest::ReadFile(dir / "RNS1.DAT"), file);
}

// ---- Reinsurance before a change ---------------------------------------------------------

TEST_F(CessionList, PriorCededAmountsPairUpAndMissingTreatiesAreNamed) {
  // The third cession's key, GONE01CC0, is deliberately left out of the treaty file. Its node must
  // still be built, with "No TY Key" as its name. Each printed line ends with the ceded amount,
  // the prior amount and the mark for the first node of its kind.
  Treaties({"ABC01AA01", "ABC02BB01"});
  Inforce({{"AA", "ABC01AA01", 100, 11}, {"BB", "ABC02BB01", 200, 22}, {"CC", "GONE01CC0", 300, 33}}, 600);
  AllocationInHand().OriginalRE.BuildFromInforce(p);
  EXPECT_EQ(OriginalREText(p),
            "0:AA:N-ABC01:ABC01AA01:100:11:1\n"
            "0:BB:N-ABC02:ABC02BB01:200:22:1\n"
            "0:CC:No TY Key :GONE01CC0:300:33:1\n");
  // The first two cessions take their nodes' amounts once each.
  for (int i = 0; i < 2; ++i) {
    // The lookup takes its cession from the global RE, so the node and the working copy are both
    // set before each call. The expected results are the prior amounts given above, 11 and 22.
    RE.Current = cessions[static_cast<size_t>(i)].get();
    RE.Working = *RE.Current;
    EXPECT_EQ(AllocationInHand().OriginalRE.GetPriorCeded(p, SelectionInHand(), 0, -1), (i + 1) * 11) << i;
  }
  // Taken marks a node whose prior amount has been handed out. Two calls were made for three
  // nodes, so the node of CC must remain free.
  int taken = 0;
  for (const tOriginalRE* n = InHand().OriginalREList; n; n = n->Next) taken += n->Taken;
  EXPECT_EQ(taken, 2);
}

// Both cessions share reinsurer and treaty key, so only the first node ends in 1. They stay
// separate nodes because their prior amounts, 1 and 2, have to be paired up individually.
TEST_F(CessionList, SecondNodeOfTheSameKindIsNotFirst) {
  Treaties({"ABC01AA01"});
  Inforce({{"AA", "ABC01AA01", 100, 1}, {"AA", "ABC01AA01", 100, 2}}, 200);
  AllocationInHand().OriginalRE.BuildFromInforce(p);
  EXPECT_EQ(OriginalREText(p),
            "0:AA:N-ABC01:ABC01AA01:100:1:1\n"
            "0:AA:N-ABC01:ABC01AA01:100:2:0\n");
}

TEST_F(CessionList, RebuildGivesOneNodePerCessionWithOrWithoutClear) {
  Treaties({"ABC01AA01", "ABC02BB01"});
  Inforce({{"AA", "ABC01AA01", 100, 1}, {"BB", "ABC02BB01", 200, 2}}, 300);
  // Adds a second coverage by hand. The rider record and the coverage node must agree on number 1
  // and plan RT, and each is linked behind its base counterpart, which gives 2 + 1 = 3 cessions in
  // all.
  tRiderRecord rider = base;
  rider.RiderNumber = 1;
  rider.PlanCode = "RT        ";
  base.Next = &rider;
  tRINode second;
  SetRIPlanCode(second.Values, "RT");
  second.Values.Key.RiderNumber = 1;
  RIFace(second.Values) = 50;
  tRENode c3;
  c3.Values.CedingCompanyCode = "AA";
  c3.Values.TreatyKey = "ABC01AA01";
  c3.Values.CededAmount = 50;
  c3.Values.Status[0] = 1;
  second.Cessions = &c3;
  coverage.Next = &second;
  const auto count = [] {
    int n = 0;
    for (const tOriginalRE* m = InHand().OriginalREList; m; m = m->Next) ++n;
    return n;
  };
  AllocationInHand().OriginalRE.BuildFromInforce(p);
  EXPECT_EQ(count(), 3);
  AllocationInHand().OriginalRE.RebuildRider(p, rider);  // the list in place: no second copy of the base coverage
  EXPECT_EQ(count(), 3);
  AllocationInHand().OriginalRE.Clear(p);
  AllocationInHand().OriginalRE.RebuildRider(p, base);  // after Clear: every coverage
  EXPECT_EQ(count(), 3);
  // The linked rider and coverage are locals of this test, while base and coverage live on into
  // TearDown, so the links are cut before the locals disappear.
  base.Next = nullptr;
  coverage.Next = nullptr;
}

// Status 62 leaves the cession as it is and the coverage unmarked. Status 2 is the contrast: it
// reaches the cession and the coverage and sets Changed.
TEST_F(CessionList, JointDeathStatusChangesNothing) {
  Inforce({{"AA", "ABC01AA01", 100, 1}}, 100);
  tStatusRecord joint{};
  joint[0] = 62;
  SetRIREStatus(s, joint);
  EXPECT_EQ(cessions[0]->Values.Status[0], 1);
  EXPECT_EQ(coverage.Changed, 0);
  tStatusRecord lapsed{};
  lapsed[0] = 2;
  SetRIREStatus(s, lapsed);
  EXPECT_EQ(cessions[0]->Values.Status[0], 2);
  EXPECT_EQ(coverage.Values.Status[0], 2);
  EXPECT_EQ(coverage.Changed, 1);
}

// Rider n is tested by bit n - 1: rider 3 needs 0x0004, while 0x0003 holds only riders 1 and 2,
// and rider 16 uses the top bit, 0x8000. The base, rider 0, counts as set even in an empty word,
// and rider 17 has no bit in 16 and is never set.
TEST(RiderBits, Table) {
  const struct {
    uint8_t rider;
    uint16_t word;
    bool set;
  } cases[] = {{0, 0, true}, {3, 0x0004, true}, {3, 0x0003, false}, {1, 0x0001, true}, {16, 0x8000, true},
               {17, 0xFFFF, false}};
  for (const auto& c : cases) EXPECT_EQ(RiderBitSet(c.rider, c.word), c.set) << int(c.rider);
}

}  // namespace
