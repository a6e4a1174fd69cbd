// The reference file objects: their order, the band tables' rate file and
// the premium expression decode.
#include <gtest/gtest.h>

#include "files/eprecord.h"
#include "files/referenceglobals.h"
#include "ref_test_util.h"
#include "support/test_util.h"

namespace {

TEST(ReferenceGlobals, OrderAndLinks) {
  CreateReferenceFileObjects();
  CreateReferenceFileObjects();  // once only
  std::vector<std::string> names;
  for (const auto& o : ReferenceFileObjects()) names.push_back(o.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"RF1", "RF2", "PH", "PR", "RF3", "RF4", "RS", "TY"}));
  EXPECT_EQ(ReferenceFileObjects()[1].Object, &RF2);
  EXPECT_EQ(PH.BandRateFile, &RF2);
  EXPECT_FALSE(RF1.DataFile().IsOpen());
  EXPECT_FALSE(TY.DataFile().IsOpen());
}

TEST(ReferenceGlobals, ExpressionObjectDecodesItsRecords) {
  CreateReferenceFileObjects();
  const tEPClass kept = EP;  // the shared object goes back as it was
  vttest::TempDir dir;
  reftest::FixClock();
  std::string r(kEPRecordLength, '\0');
  reftest::PutText(r, 0, "EXPR9", 10);
  reftest::PutText(r, 50, "*  ", 3);
  reftest::PutText(r, 53, "TABLE9", 10);
  ASSERT_TRUE(reftest::MakeFile(dir.path(), "EP", 10, kEPRecordLength, kEPVersion, {{"EXPR9     ", r}}));
  ASSERT_TRUE(EP.OpenFile("EP", dir.path() + "/", "Premium Expressions", kEPVersion, kEPRecordLength, false, true));
  ASSERT_TRUE(EP.FindAndReadRecord("EXPR9"));
  EXPECT_EQ(EPTable(EP.Working, 1), "TABLE9    ");
  EP.CloseFile();
  EP = kept;
}

}  // namespace
