// The engine in the Qt run window (offscreen): after a run the counters
// stand in their labels; the window is saved as a picture for a look.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "core/runwindow_iface.h"
#include "forms/runwindow.h"
#include "platform/ui.h"
#include "reinsurance/driver.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/runinputs.h"
#include "tests/reinsurance/engine_fixture.h"
#include "tools/enginehand/enginehand.h"

namespace {

using namespace enginetest;

// Runs the engine behind the real run window with the policy work replaced by stubs, so that only
// the counting and its display are tested. The stubs for new business and renewals add to the
// engine's run counters, the one for reading a policy fills in a fixed date and status, and the
// others do nothing. The test writes a small book, installs the stubs, and connects the window to
// the engine through ProcessExtractHook before it starts the run. The counters then come back
// through the window's labels.
class tQuietPaths : public tPolicyPaths {
 public:
  void GetPORecords() override {
    PO.Working.Values.Date1 = 20200101;
    PO.Working.Values.Status = tFlagGroup{1};
    // This is the one value here that can differ between policies: 1 when the last renewal key is
    // empty, 0 when there is one.
    InHand().PolicyState.NotInforce = RunInputs().XtrEngine.LastRenewalKey.empty() ? 1 : 0;
  }
  void ReadRIRERecords(bool) override {}
  void ProcessNewBusiness() override { ++Engine().RunCounters.NewBusiness; }
  void ProcessInforcePolicy() override {}
  void CheckCalculatedFields(uint8_t) override {}
  void CheckRenewal(uint8_t) override { ++Engine().RunCounters.Renewals; }
  void WriteRecaptureTrailer() override {}
  void ProcessTrailerReversal() override {}
  void SetPORatingsFromRI() override {}
  void XtrFromInforce() override {}
  void MarkUsedRecords(tRiderRecord*, bool) override {}
  void StampLastProcessed(tPORecord&, int32_t, int32_t) override {}
  void ReleaseLists() override {}
};

TEST(EngineRunWindow, CountersAfterARun) {
  vttest::TempDir dir;
  platform::EnsureApplication();
  FreshRunInHand();
  OpenErrorFile(dir.path());
  // The third policy's date, 20231301, has month 13 and is the one invalid date. The two renewal
  // numbers sort before the first policy and after the last, so neither matches a policy of the
  // extract.
  MakeBook(dir.path(), R"({"records": [
      {"header": true},
      {"POLICY NUMBER": "P000000010", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000020", "STATUS": "95", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000040", "STATUS": "1", "POLICYDATE": "20231301", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"POLICY NUMBER": "P000000060", "STATUS": "1", "POLICYDATE": "20200115", "INSUREDBIRTH": "19700101", "TABLERATING": " "},
      {"trailer": true}],
      "renewals": [{"number": "P000000005"}, {"number": "P000000070"}]})");
  OpenBook(dir.path());
  ASSERT_TRUE(RunInputs().Renewal.Open(dir / "BOOK.REN", 28, 10, 10, true));
  InstallPolicyPaths(Engine(), Steps(), std::make_unique<tQuietPaths>());
  // The PO list is shared by the whole process and may already have its head from an earlier test,
  // so it is initialized only when empty.
  if (!PO.Head) PO.Initialize();
  ProcessingDate = 20240331;
  TVTXForm* form = CreateVTXForm();
  ASSERT_NE(form, nullptr);
  form->resize(900, 600);
  // The stop flag is process-wide too; one left set by an earlier test would carry over into this
  // run.
  StopRequested = 0;
  SetRunWindowHeadings();
  // The hook has to be in place before RunTransactions, as it is what leads from the window to
  // this engine.
  ProcessExtractHook = [] { ProcessExtract(Engine(), Steps()); };
  ASSERT_TRUE(form->RunTransactions(20240331));
  EXPECT_TRUE(Engine().Outcome.Completed) << Engine().Outcome.StopReason;
  QApplication::processEvents();
  form->SyncRows();
  using L = tRunLabel;
  // Four policies and the trailer make 5.
  EXPECT_EQ(form->LabelText(L::TotalsSpecial1b), "5");  // the header is not shown, the trailer is read last
  EXPECT_EQ(form->LabelText(L::TotalsData3), "1");      // the invalid policy date
  EXPECT_EQ(form->LabelText(L::TotalsSpecial4b), "2");
  EXPECT_EQ(form->LabelText(L::RunOptionsData1), "2");
  // Each policy shows the counters as they stood before it; the end of the
  // run shows them once more, the last renewal-only policy's renewal
  // counted.
  EXPECT_EQ(Engine().RunCounters.Renewals, 4);
  EXPECT_EQ(form->LabelText(L::RunOptionsData2), "4");
  // LabelText and the Qt label are read separately, so a count that the form holds but the widget
  // does not show would fail here.
  EXPECT_EQ(form->Label(L::TotalsSpecial1b)->text().toStdString(), "5");
  EXPECT_EQ(form->Label(L::RunOptionsData2)->text().toStdString(), "4");
  EXPECT_EQ(form->LabelText(L::ReportDate), "31-Mar-2024");
  for (L id : {L::TotalsSpecial1b, L::TotalsSpecial3a, L::TotalsSpecial3b, L::TotalsSpecial4b, L::TotalsData3})
    EXPECT_TRUE(form->Label(id)->isVisible()) << RunLabelName(id);
  // The picture goes to the build directory, not the temporary one, so that it is still there
  // after the test.
  const std::string png = std::string(VT_BINARY_DIR) + "/engine_runwindow.png";
  EXPECT_TRUE(form->grab().save(QString::fromStdString(png)));
  ProcessingComplete = 1;
  form->Close();
  CloseAll();
}

}  // namespace
