// The pricing terms of a treaty and the premium terms of a plan as the file
// manager shows and edits them: the suite's TY and PH templates (the build's
// data folder) name every field; a value typed into a field by its label is
// stored where the engine reads that term. The records are the independent
// generators' (tools/refgen.py, tools/bookgen_plans.py).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "files/planheader.h"
#include "files/treaty.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/recordeditor.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00_testui.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/premiumrates.h"
#include "support/test_util.h"

namespace {

using vttest::SourcePath;
using vtxx00test::QueueUi;

// The record the generator prints for `key` ("key hex" lines).
std::string GeneratedRecord(const std::string& script, const std::string& key) {
  // The script runs with the tools folder on the import path, so it can import a generator by
  // name; the second variable keeps Python from writing bytecode folders into the source tree.
  const auto r = vttest::Run({vttest::Python(), "-c", script},
                             {{"PYTHONPATH", SourcePath("tools")}, {"PYTHONDONTWRITEBYTECODE", "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::istringstream in(r.out);
  // Each line is read as two blank-separated words, so a key with a blank inside would put the
  // pairs out of step; the scripts strip the key before printing it.
  for (std::string k, hex; in >> k >> hex;) {
    if (k != key) continue;
    std::string record;
    // Two hex digits make one byte: "4142" becomes "AB". An odd last digit is dropped.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
      record += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return record;
  }
  // This marks the test failed but does not stop it; the caller goes on with an empty record.
  ADD_FAILURE() << key << " not written";
  return {};
}

// Each test gets a fresh fixture, but the template VTT, the folders and the UI are globals.
// TearDown clears the template and removes the UI, while SysDir and CurrDir keep the values Load
// gave them.
class PricingFields : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::EnsureApplication();
    auto q = std::make_unique<QueueUi>();
    // The pointer is taken before the move leaves q empty. The platform then owns the object, so
    // ui is good only until TearDown replaces it.
    ui = q.get();
    platform::SetUi(std::move(q));
  }
  void TearDown() override {
    VTT.Clear();
    platform::SetUi(nullptr);
  }
  // The suite's template of `type`, from the build's data folder only.
  void Load(const std::string& type) {
    SysDir = std::string(VT_BINARY_DIR) + "/data/";
    // Nothing here creates this folder, so no template can be picked up from it.
    CurrDir = dir / "none/";
    // A failed ASSERT leaves only this helper, which is why the tests wrap Load in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(VTT.LoadTemplate("/any/where/" + type));
    ASSERT_TRUE(ui->asked.empty());
  }
  // `record` with each labelled field given the text typed into it.
  std::string Typed(const std::string& record, const std::vector<std::pair<std::string, std::string>>& typed) {
    tRecordEditor editor(VTT);
    editor.Build(record);
    // The edits gather in a copy, so the caller can still decode the untouched record and compare
    // the two.
    std::string out = record;
    for (const auto& [label, text] : typed) {
      bool found = false;
      for (tFieldEntry& f : editor.Fields) {
        // The label must match exactly, colon included, and the first field that bears it takes
        // the text.
        if (f.Label != label) continue;
        found = true;
        EXPECT_FALSE(f.ReadOnly) << label;
        f.Text = text;
        editor.StoreFieldValue(f, out);
        break;
      }
      // A label missing from the template fails the test by name instead of being passed over.
      EXPECT_TRUE(found) << "no field " << label;
    }
    return out;
  }
  vttest::TempDir dir;
  QueueUi* ui = nullptr;
};

TEST_F(PricingFields, TreatyTermsTypedByNameAreTheTermsTheEngineReads) {
  ASSERT_NO_FATAL_FAILURE(Load("TY"));
  const std::string record = GeneratedRecord(
      "import refgen\nfor k, r in refgen.ty_records(): print(k.decode().strip(), r.hex())\n", "ABC03AL01");
  const std::string typed = Typed(record, {{"Premium mode:", "M"},
                                           {"Setback code:", "255"},
                                           {"Premium charge:", "3"},
                                           {"Duty per policy:", "3.75"},
                                           {"Commission:", "12.5"},
                                           {"Allowance codes:", "ST F"},
                                           {"Flat extra table:", "DFX01*"},
                                           {"Charge-back:", "4"},
                                           {"After conversion:", "1"},
                                           {"Fee in charges:", "0"},
                                           {"Waiver benefit:", "DI"}});
  tTreatyImage before, after;
  DecodeTreatyRecord(record, before);
  DecodeTreatyRecord(typed, after);
  // The expected terms start from the untouched record, so a typed value that spills into another
  // term shows up as a difference too.
  tPricingTerms want = TreatyTermsOf(before);
  want.PremiumMode = 'M';
  // The charge is held in thousandths: 3 typed is 3000. The commission below is typed as a
  // percentage and held as a fraction, 12.5 as 0.125.
  want.PremiumChargeRate = 3000;
  want.StampDutyPerPolicy = 3.75;
  want.CommissionRate = 0.125;
  want.AllowanceCodes = {'S', 'T', kNoTableCode, 'F', kNoTableCode, kNoTableCode};  // a blank: no table
  want.FlatExtraAllowanceSpec = tRateSpec::FromText("DFX01*");
  want.ChargeBackMethod = '4';
  want.ChargeBackOnConversion = true;
  want.FeeInCharges = false;
  EXPECT_EQ(TreatyTermsOf(after), want);
  // The setback code is not among the pricing terms compared above, so it is checked by itself:
  // 255 typed reads back as -1.
  EXPECT_EQ(TreatyPremiumTermsOf(after).SetbackCode, -1);
  EXPECT_EQ(after.Text(kTYImageWaiverBenefit, 2), "DI");
  // The rest of the record is as it was: its name, key and bands.
  EXPECT_EQ(after.Name(), before.Name());
  EXPECT_EQ(after.Key(), before.Key());
  EXPECT_EQ(TreatyBandsOf(after), TreatyBandsOf(before));
}

TEST_F(PricingFields, PlanTermsTypedByNameAreTheTermsTheEngineReads) {
  ASSERT_NO_FATAL_FAILURE(Load("PH"));
  const std::string record = GeneratedRecord(
      "import bookgen_plans\n"
      "p = {'code': 'TERMS', 'benefits': {'ADB': 'ADBPLAN', 'USER2': 'U2PLAN'}, 'minimum_age': 20,\n"
      "     'periods': [{'table': 'SINIT', 'length': 10, 'index': 1}]}\n"
      "k, r = bookgen_plans.plan_header(p)\n"
      "print(k.decode().strip(), r.hex())\n",
      "TERMS");
  const std::string typed = Typed(record, {{"Initial table:", "SNEWINI"},
                                           {"Initial years:", "7"},
                                           {"Initial flag:", "Y"},
                                           {"Ultimate table:", "DULT"},
                                           {"Ultimate index:", "3"},
                                           {"Fee table:", "MFEE"},
                                           {"Rate note:", "N/A"},
                                           {"Setback years:", "2"},
                                           {"Reset:", "Y"},
                                           {"On face:", "Y"},
                                           {"Blended:", "Y"},
                                           {"ADB plan:", "NEWADB"},
                                           {"User 4 plan:", "U4PLAN"}});
  const tPHLayout& layout = PHLayoutCurrent();
  // Returns the premium terms and also fills the caller's image, which the benefit plan checks
  // need; the bands are thrown away.
  auto decode = [&](const std::string& stored, tPlanImage& image) {
    tBandTable bands;
    DecodePlanRecord(stored, layout.Fields, image, bands, nullptr);
    return PlanPremiumTermsOf(image);
  };
  tPlanImage before, after;
  tPlanPremiumTerms want = decode(record, before);
  // Table and years are the typed ones (7 in place of 10); the index was not typed and stays at
  // the generated 1.
  want.Periods[0] = {tRateSpec::FromText("SNEWINI"), 7, 1, 1};
  // The ultimate table and index belong to the third period; the second must stay as generated.
  want.Periods[2].RateRef = tRateSpec::FromText("DULT");
  want.Periods[2].IndexCode = 3;
  want.PolicyFeeSpec = tRateSpec::FromText("MFEE");
  // Text terms come back padded with blanks to ten characters: "N/A" and seven blanks.
  want.RateNote = "N/A       ";
  want.SetbackYears = 2;
  want.ResetAtSecondary = want.PremiumOnFace = want.Blended = true;
  // This call also fills after, so it has to come before the benefit plan checks.
  EXPECT_EQ(decode(typed, after), want);
  // No typed field touches the minimum age; with the comparison above, this shows that the
  // generated 20 survived the edits.
  EXPECT_EQ(want.MinimumAge, 20);
  EXPECT_EQ(after.BenefitPlan(tPlanBenefit::ADB), "NEWADB    ");
  // The generated plan that nobody retyped is kept between two that were.
  EXPECT_EQ(after.BenefitPlan(tPlanBenefit::User2), "U2PLAN    ");
  EXPECT_EQ(after.BenefitPlan(tPlanBenefit::User4), "U4PLAN    ");
}

}  // namespace
