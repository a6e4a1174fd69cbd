// The file manager's "Delete Records from File" form (offscreen): chosen
// keys kept, then deleted all or nothing through the key index; the counts
// in the header, the "~Deleted" nodes beyond the key count, every other key
// still found; deleting every key; the form reached from Delete Record with
// the key list shown; the header facts on its top panel.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/picture.h"
#include "core/startup.h"
#include "files/companysetup.h"
#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "files/newfiles.h"
#include "platform/qt_text.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "programs/vtxx00/lib/recordtemplate.h"
#include "programs/vtxx00/mainform.h"
#include "programs/vtxx00/utilityforms.h"
#include "programs/vtxx00/vtxx00.h"
#include "programs/vtxx00_testui.h"
#include "support/silent_ui.h"
#include "support/test_names.h"
#include "support/test_util.h"

namespace {

using namespace vttest::names;
using vtxx00test::QueueUi;
using vtxx00test::kCompany;

// The key length 25 and the record length 392 are repeated in SetUp and OpenIndex and have to
// agree with this line. The counter at 376 lies in the last 27 bytes of the record, 11 bytes in.
const char* const kTemplate =
    "header PO 015a .IDX 25 392\n"
    "field 0 0 2 12 1 20 20 30 | Name:\n"
    "field 1 0 20 0 1 3 1 376 | Updates | Times Updated\n";

std::string KeyText(int n) { return vtxx00test::PolicyKey(n); }

// A company tree with twelve policies, POL0000001 to POL0000012, in file PO. The tests work on the
// global KeyIndex, so TearDown destroys the main form first, then closes the index and clears the
// template for the next test. `ui` belongs to the platform layer and is not valid after
// SetUi(nullptr).
class UtilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui = vtxx00test::InstallQueueUi();
    root_ = dir_.path() + "/tree";
    TemporaryDirectory = dir_.path() + "/";
    MasterDirectory = dir_.path() + "/";
    // An ASSERT inside a helper ends just the helper; this wrapper makes SetUp stop as well.
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeCompanyTree(dir_.path(), root_));
    ASSERT_NO_FATAL_FAILURE(vtxx00test::MakeTemplate(root_ + "/PO.txt", root_ + "/PO.xxx", kTemplate));
    {
      // The block ends the two file objects before `ki` opens the same files.
      tIdxFile data, keys;
      tIndexHeader h;
      ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, "PO", "C:" + root_ + "/data/01/", 25, 392, "015a", ""));
    }
    tKeyClass ki;
    ki.Template = {392, true, 25};
    ASSERT_TRUE(ki.OpenFile(DataPath()));
    for (int i = 1; i <= 12; ++i) {
      ki.Record = std::to_string(i) + " Insured";
      // Padded with blanks to the full record length of 392.
      ki.Record.resize(392, ' ');
      ASSERT_TRUE(ki.AddKey(EncodeKey(KeyText(i), ki.Header), false, false));
    }
    // The tests open the same files again through KeyIndex.
    ki.CloseFiles();
  }
  void TearDown() override {
    form.reset();
    KeyIndex.CloseFiles();
    VTT.Clear();
    platform::SetUi(nullptr);
  }
  std::string DataPath() const { return root_ + "/data/01/PO"; }
  void OpenIndex() {
    // Closing first lets a test call this again after it has looked at the file on disk. The
    // template facts and the write mode are global too and are set anew, because deleting needs an
    // index open for writing.
    KeyIndex.CloseFiles();
    KeyIndex.Template = {392, true, 25};
    KeyIndex.ReadOnlyMode = false;
    ASSERT_TRUE(KeyIndex.OpenFile(DataPath()));
  }
  // Selects the items whose text begins with one of the keys and deselects the rest. A test key
  // has ten characters, so no key is the beginning of another.
  static void Choose(TfrmDeleteRecords& f, const std::vector<std::string>& keys) {
    for (int i = 0; i < f.List()->count(); ++i) {
      const std::string text = f.List()->item(i)->text().toStdString();
      bool chosen = false;
      for (const std::string& k : keys) chosen = chosen || text.compare(0, k.size(), k) == 0;
      f.List()->item(i)->setSelected(chosen);
    }
  }
  std::string root_;
  QueueUi* ui = nullptr;
  std::unique_ptr<TfrmVtxx00> form;

 private:
  TempDir dir_;
};

TEST_F(UtilityTest, ThreeChosenKeysAreDeleted) {
  OpenIndex();
  TfrmDeleteRecords f(KeyIndex);
  EXPECT_EQ(f.windowTitle(), "Delete Records from File");
  ASSERT_EQ(f.List()->count(), 12);
  EXPECT_TRUE(f.List()->item(0)->text().startsWith("POL0000001"));
  EXPECT_EQ(f.Button()->text(), "Delete selected keys");
  // Nothing chosen: the button does nothing.
  f.ButtonClick();
  EXPECT_EQ(f.List()->count(), 12);
  Choose(f, {"POL0000003", "POL0000007", "POL0000011"});
  f.ButtonClick();
  // Deleting takes two clicks: the first reduces the list to the chosen keys and changes the
  // caption, the second deletes what is listed.
  EXPECT_EQ(f.List()->count(), 3);
  EXPECT_EQ(f.Button()->text(), "Delete Records");
  f.ButtonClick();
  EXPECT_EQ(f.DeletedCount(), 3);
  EXPECT_EQ(KeyIndex.KeyCount(), 9);
  EXPECT_EQ(KeyIndex.Header.NumberDeleted, 3);
  // Closed before the file is read, so the check sees what really reached the disk.
  KeyIndex.CloseFiles();
  // On disk: counts in the header, three "~Deleted" nodes beyond the key count.
  const std::string idx = ReadFile(DataPath() + ".idx");
  OpenIndex();
  // Nodes count from 1 and follow the header, so node n starts at HeaderLength + (n - 1) *
  // NodeSize. Nine keys remain and fill nodes 1 to 9; the deleted marks must stand in 10 to 12,
  // whichever nodes the three keys had before.
  const size_t header = KeyIndex.Header.HeaderLength, ns = KeyIndex.Header.NodeSize;
  for (int node = 10; node <= 12; ++node) EXPECT_EQ(idx.substr(header + (node - 1) * ns, 25), DeletedKey(25)) << node;
  for (int i = 1; i <= 12; ++i) {
    const bool gone = i == 3 || i == 7 || i == 11;
    EXPECT_EQ(KeyIndex.FindKey(EncodeKey(KeyText(i), KeyIndex.Header)), !gone) << i;
  }
  KeyIndex.CloseFiles();
  tIdxFile data, keys;
  tIndexHeader h;
  // Opened once more without the key index class, so the structure check does not depend on the
  // code that did the deleting.
  ASSERT_TRUE(OpenIndexedFile("Test", DataPath() + ".idx", DataPath(), false, true, keys, data, h));
  EXPECT_EQ(h.NumberOfKeys, 9);
  EXPECT_TRUE(CheckIndexedFile(keys, data, h, 392).Ok);
}

TEST_F(UtilityTest, DeletingEveryKeyLeavesAnEmptyIndex) {
  OpenIndex();
  TfrmDeleteRecords f(KeyIndex);
  f.List()->selectAll();
  f.ButtonClick();
  f.ButtonClick();
  EXPECT_EQ(f.DeletedCount(), 12);
  EXPECT_EQ(KeyIndex.KeyCount(), 0);
  EXPECT_EQ(KeyIndex.Header.NumberDeleted, 12);
}

TEST_F(UtilityTest, AFailedCheckMarksNothing) {
  OpenIndex();
  const std::string before = ReadFile(DataPath() + ".idx");
  TfrmDeleteRecords f(KeyIndex);
  Choose(f, {"POL0000002", "POL0000004"});
  // Item data holds the node number. The first key stays valid and just the second gets node 99,
  // so an unchanged file proves that the keys are checked before any of them is marked.
  f.ButtonClick();
  // A node beyond the key count cannot be deleted: nothing is marked.
  f.List()->item(1)->setData(Qt::UserRole, 99);
  f.ButtonClick();
  EXPECT_EQ(f.DeletedCount(), 0);
  EXPECT_EQ(ui->asked.back(), "Warning|Delete operation was unsuccessful");
  KeyIndex.CloseFiles();
  EXPECT_EQ(ReadFile(DataPath() + ".idx"), before);
}

TEST_F(UtilityTest, HeaderFactsStandOnTheTopPanel) {
  OpenIndex();
  TfrmDeleteRecords f(KeyIndex);
  // Caption and value of a fact share a number in their object names.
  auto value = [&](int i) { return f.FactsPanel()->findChild<QLabel*>("lblValue" + QString::number(i))->text(); };
  auto caption = [&](int i) { return f.FactsPanel()->findChild<QLabel*>("lblCaption" + QString::number(i))->text(); };
  EXPECT_EQ(caption(0), "File");
  EXPECT_EQ(value(0), "PO.idx");
  EXPECT_EQ(caption(4), "Number of Keys");
  EXPECT_EQ(value(4).trimmed(), "12");
  EXPECT_EQ(caption(7), "Record Size");
  EXPECT_EQ(value(7).trimmed(), "392");
  EXPECT_EQ(f.StatusLabel()->text().toStdString(), KeyIndex.DataFileName());
}

TEST_F(UtilityTest, TechnicalInformationPages) {
  OpenIndex();
  TfrmTechnicalInformation f(KeyIndex);
  // The low window holds fewer than the twelve keys, which is what makes a second page. The events
  // must be processed before LinesPerPage is asked, since the layout follows from the shown size.
  f.resize(696, 200);
  f.show();
  QApplication::processEvents();
  const int lines = f.LinesPerPage();
  ASSERT_GT(lines, 1);
  ASSERT_LT(lines, 12) << "more than one page";
  f.DisplayPage(0);
  ASSERT_EQ(f.Rows().size(), static_cast<size_t>(lines));
  EXPECT_EQ(f.Rows().front().Node, 1);
  EXPECT_EQ(f.Rows().back().Node, lines);
  f.NextPage();
  EXPECT_EQ(f.Page(), 1);
  ASSERT_FALSE(f.Rows().empty());
  EXPECT_EQ(f.Rows().front().Node, lines + 1);
  // Whole-number division: 5 lines give 12 / 5 + 1 = 3 pages. With 6 lines the result is also 3,
  // and the last page is empty.
  EXPECT_EQ(f.PageCount(), 12 / lines + 1);
  // Every row as the node holds it; an empty link shows "-".
  const std::string idx = ReadFile(DataPath() + ".idx");
  const size_t header = KeyIndex.Header.HeaderLength, ns = KeyIndex.Header.NodeSize;
  int dashes = 0;
  for (int p = 0; p < f.PageCount(); ++p) {
    f.DisplayPage(p);
    for (const tNodeRow& r : f.Rows()) {
      const std::string node = idx.substr(header + static_cast<size_t>(r.Node - 1) * ns, ns);
      EXPECT_EQ(r.Key, node.substr(0, 25));
      // Reads a link from the raw node: four bytes, low byte first, holding a file offset. The
      // offset of the header's end is node 1, and one node size further is node 2; zero or less
      // means no link. The highest byte is made unsigned before the shift, as it could otherwise
      // run into the sign bit.
      auto link = [&](size_t at) {
        const auto* b = reinterpret_cast<const unsigned char*>(node.data()) + at;
        int32_t v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
        return v <= 0 ? std::string("-") : std::to_string((v - static_cast<int32_t>(header)) / static_cast<int32_t>(ns) + 1);
      };
      // The key takes bytes 0 to 24 and four more bytes follow, so the links stand at 29 and 33.
      EXPECT_EQ(r.Prior, link(29));
      EXPECT_EQ(r.Next, link(33));
      dashes += (r.Prior == "-") + (r.Next == "-");
    }
  }
  // Makes sure the walk met at least one empty link, so the "-" case was really compared.
  EXPECT_GT(dashes, 0);
  EXPECT_EQ(f.StatusLabel()->text().toStdString(), KeyIndex.DataFileName());
  // A picture of page 0 (build/screenshots).
  f.DisplayPage(0);
  const std::string shots = std::string(VT_BINARY_DIR) + "/screenshots";
  fs::create_directories(shots);
  QImage picture = f.grab().toImage();
  EXPECT_TRUE(picture.save(QString::fromStdString(shots + "/vtxx00_techinfo.png")));
  int teal = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      QColor c = picture.pixelColor(x, y);
      // Little red, with green and blue both strong and close together. The loose limits leave
      // room for the blended edges of the letters.
      if (c.red() < 60 && c.green() > 90 && c.blue() > 90 && std::abs(c.green() - c.blue()) < 30) ++teal;
    }
  EXPECT_GT(teal, 10) << "the teal node numbers";
  // The facts match the header.
  auto value = [&](int i) { return f.FactsPanel()->findChild<QLabel*>("lblValue" + QString::number(i))->text().trimmed(); };
  EXPECT_EQ(value(4), "12");
  EXPECT_EQ(value(7), "392");
  EXPECT_EQ(value(11), QString::fromStdString(FormatPictureText("ZZZ,ZZZ,ZZZ", static_cast<double>(fs::file_size(DataPath())))).trimmed());
  // The trace's numbers: "%5.0n" and "%10.0n".
  EXPECT_EQ(TraceNumber(7, 5), "    7");
  // The width is a minimum: six characters are not cut to five, while the nine of 1,234,567 get
  // one blank in front.
  EXPECT_EQ(TraceNumber(12345, 5), "12,345");
  EXPECT_EQ(TraceNumber(1234567, 10), " 1,234,567");
}

TEST_F(UtilityTest, TechnicalInformationOfAnEmptyFile) {
  // A second company folder keeps the empty file apart from the filled one made by SetUp.
  fs::create_directories(root_ + "/data/02");
  {
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, "PO", "C:" + root_ + "/data/02/", 25, 392, "015a", ""));
  }
  KeyIndex.Template = {392, true, 25};
  ASSERT_TRUE(KeyIndex.OpenFile(root_ + "/data/02/PO"));
  TfrmTechnicalInformation f(KeyIndex);
  f.resize(696, 300);
  f.show();
  QApplication::processEvents();
  f.DisplayPage(0);
  EXPECT_TRUE(f.Rows().empty());
  EXPECT_EQ(f.FactsPanel()->findChild<QLabel*>("lblValue4")->text().trimmed(), "0");
  EXPECT_NE(f.PagePanel()->findChild<QLabel*>("lblHeadKey"), nullptr) << "the headings stand on the empty page";
}

TEST_F(UtilityTest, DeleteRecordWithTheKeyListOpensTheForm) {
  // The settings come before the form is made, and the PO parameter is what brings up its key list
  // on activation.
  vtxx00test::StartSettings(root_, {"USR", "01", "TESTCF", "PO"});
  form = std::make_unique<TfrmVtxx00>();
  CheckConfigurationParameter();
  form->FormActivate();
  ASSERT_TRUE(form->PickListVisible());
  EXPECT_TRUE(form->Action("mnuDeleteRecord")->isEnabled());
  bool shown = false;
  // The hook plays the user while the menu action runs: it chooses a key and clicks twice, once to
  // narrow the list and once to delete. `shown` proves that the form was really opened.
  form->DeleteFormHook = [&](TfrmDeleteRecords& f) {
    shown = true;
    Choose(f, {"POL0000005"});
    f.ButtonClick();
    f.ButtonClick();
  };
  form->Action("mnuDeleteRecord")->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(KeyIndex.KeyCount(), 11);
  // The key list of the main form must follow the index, without the deleted key.
  EXPECT_EQ(form->PickList()->model()->rowCount(), 11);
}

}  // namespace
