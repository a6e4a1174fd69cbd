// The end of a policy: the last-processed stamp, the lists released, and
// the extract values a renewal-only policy is rebuilt from.
#include <gtest/gtest.h>

#include "core/textutil.h"
#include "engine_fixture.h"
#include "files/rirelist.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/originalre.h"
#include "reinsurance/participation.h"
#include "reinsurance/policyend.h"
#include "reinsurance/runinputs.h"
#include "tools/enginehand/enginehand.h"

namespace {

class PolicyEnd : public ::testing::Test {
 protected:
  // The tests work on run-wide objects (InHand(), RunInputs(), Xtr, PO, RI, RE) rather than on
  // fixture members, so a fresh run is put in hand before each test.
  void SetUp() override { enginetest::FreshRunInHand(); }
};

TEST_F(PolicyEnd, LastProcessedStampKeepsTheHighBitsOfTheMonthByte) {
  // The stamp is a 16-bit pattern: the year, counted from 1900, in the high byte and the month in
  // the low four bits. Bits 4 to 7 belong to something else and must survive. For 0x12A3 with
  // month 6 and year 0, the high byte 12 becomes 00 and the low byte A3 keeps its A and takes the
  // 6, giving 0x00A6.
  struct tCase {
    uint16_t before;
    int32_t month, year;
    uint16_t after;
  };
  const tCase cases[] = {
      {0x0000, 1, 126, 0x7E01},  // January 2026
      {0x00F7, 12, 99, 0x63FC},  // the high four bits of the month byte stay
      {0x12A3, 6, 0, 0x00A6},    // the year byte is replaced whole
  };
  for (const tCase& c : cases) {
    tPORecord node;
    node.Values.Number35 = static_cast<int16_t>(c.before);
    StampLastProcessed(node, c.month, c.year);
    EXPECT_EQ(static_cast<uint16_t>(node.Values.Number35), c.after) << c.month << "/" << c.year;
    EXPECT_EQ(node.Changed, 1);
  }
  tPORecord node;
  // Month 13 would still fit in four bits, so the limit is the calendar and not the bit width;
  // year 256 is the first that no longer fits in a byte. Both are refused before anything is
  // stored, which the untouched zero below shows.
  EXPECT_THROW(StampLastProcessed(node, 13, 126), tEngineRangeError);
  EXPECT_THROW(StampLastProcessed(node, 1, 256), tEngineRangeError);
  EXPECT_EQ(node.Values.Number35, 0);
}

TEST_F(PolicyEnd, ReleaseListsLeavesNoParticipationOrPriorCessions) {
  auto& allocation = AllocationInHand();
  auto& policy = InHand();
  InHand().RP0 = new tRPRecord;
  InHand().RP0->Next = new tRPRecord;
  InHand().FutureRP0 = new tRPRecord;
  tRiderRecord base;
  InHand().BasePolicy = &base;
  AllocationInHand().OriginalRE.AddNode(policy, base);
  ReleaseLists(policy, allocation);
  EXPECT_EQ(InHand().RP0, nullptr);
  EXPECT_EQ(InHand().FutureRP0, nullptr);
  EXPECT_EQ(InHand().OriginalREList, nullptr);
  ReleaseLists(policy, allocation);  // nothing left: no second free
  // The base is a local of this test, so the run must not keep its address after the test returns.
  InHand().BasePolicy = nullptr;
}

TEST_F(PolicyEnd, RenewalExtractComesFromTheInforceRecords) {
  auto& policy = InHand();
  auto& inputs = RunInputs();
  Xtr.V = tXtrCalculatedType{};
  Xtr.V.PolicyKey = "P000000042";
  Xtr.V.KeyParts.KeyByte12 = 0;
  Xtr.V.PL = "OLDPLAN";
  Xtr.V.CededAmount = 123;  // cleared: the in-force records do not carry it
  tPODecodedValues& po = PO.Working.Values;
  po = tPODecodedValues{};
  po.Date1 = 20100316;
  POBirthDate(po) = 19700101;
  POIssueAge(po) = 40;
  po.ClassLetter = 'S';
  po.SexCode = 'F';
  po.Status[0] = 1;
  po.Name.LastName = "SMITH";
  SetPOModeLetter(po, 'Q');
  tRIDecodedValues& ri = RI.Working.Values;
  ri = tRIDecodedValues{};
  SetRIPlanCode(ri, "TERM20");
  RIFace(ri) = 300000;
  RIRatingFactor(ri) = 1250;
  ri.Byte81 = 5;
  ri.Amount61 = 250;
  RE.Working.Values = tREDecodedValues{};
  RE.Working.Values.TypeLetter1 = 'Y';

  // The key is the one preset value expected to survive: the old plan has to give way to the RI
  // record's, and the ceded amount has to fall back to zero.
  XtrFromInforce(Engine(), policy, inputs);
  EXPECT_EQ(Xtr.V.PolicyKey, "P000000042");
  EXPECT_EQ(TrimBlanks(Xtr.V.PL), "TERM20");
  EXPECT_EQ(Xtr.V.FaceAmount, 300000);
  EXPECT_EQ(Xtr.V.TableRating, 1250);
  EXPECT_EQ(Xtr.V.FlatExtra1Years, 5);
  EXPECT_EQ(Xtr.V.FlatExtra1Rate, 250);
  EXPECT_EQ(Xtr.V.IssueAge, 40);
  EXPECT_EQ(Xtr.V.CL, 'S');
  EXPECT_EQ(Xtr.V.SEX, 'F');
  EXPECT_EQ(Xtr.V.PremiumMode, "Q");
  EXPECT_EQ(Xtr.V.TYP, 'Y');
  EXPECT_EQ(Xtr.V.Status(), 1);
  EXPECT_EQ(Xtr.V.POxxxxD, 20100316);
  EXPECT_EQ(Xtr.V.InsuredName.LastName, "SMITH");
  EXPECT_EQ(Xtr.V.CededAmount, 0);
  EXPECT_FALSE(RunInputs().XtrEngine.ActionCodeFlag);

  // The reference still points into the RI working record, so this changes the input of the second
  // call. 65535 is the largest value a 16-bit field holds; 65536 must throw instead of wrapping to
  // 0.
  ri.Amount61 = 65536;  // 655.36 does not fit the extract's flat extra
  EXPECT_THROW(XtrFromInforce(Engine(), policy, inputs), tEngineRangeError);
}

}  // namespace
