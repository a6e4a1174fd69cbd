// The About box: the identity record, the test-build picture, the notice
// with the run year, closing by key, and a picture for people to look at.
#include <QKeyEvent>
#include <QPointer>
#include <filesystem>

#include "forms/about.h"
#include "forms_fixture.h"
#include "platform/qt_text.h"

namespace {

using vttest::FormsTest;

// The blanks sit at the end, at the front or on both sides of the three fields, so the labels
// match only if both ends are trimmed. Author, dates and run time are not set here; they come from
// the FormsTest fixture.
TEST_F(FormsTest, AboutShowsTheIdentityRecordTrimmed) {
  ProgramInfo.ProgramCode = "vtRE16  ";
  ProgramInfo.Version = " D.13g ";
  ProgramInfo.Title = "  SOA Conversion  ";
  auto* box = new TfrmAbout;
  EXPECT_EQ(platform::ToCp1252(box->windowTitle()), "About this program");
  EXPECT_EQ(box->Text("lblProgramName"), "vtRE16");
  EXPECT_EQ(box->Text("lblVersion"), "D.13g");
  EXPECT_EQ(box->Text("lblTitle"), "SOA Conversion");
  EXPECT_EQ(box->Text("lblAuthor"), "A. Tester");
  EXPECT_EQ(box->Text("lblDateWritten"), "01 Mar 2024");
  EXPECT_EQ(box->Text("lblDateRevised"), "05 Mar 2024");
  EXPECT_EQ(box->Text("lblDateRun"), "05-Mar-2024 at  1:05:09 pm");
  EXPECT_EQ(box->Text("lblProgramCaption"), "Program");
  EXPECT_EQ(box->Text("lblDateRevisedCaption"), "Date Revised");
  EXPECT_EQ(box->Text("btnExit"), "&okay");
  // The first 34 characters of the design text run up to and including the blank after the dash,
  // "Programs and documents (c) 1996 - "; the four after them are the year of the run.
  EXPECT_EQ(box->Notice(), std::string(kAboutNoticeDesign).substr(0, 34) + "2024");
  EXPECT_EQ(box->Notice(), "Programs and documents (c) 1996 - 2024");
  EXPECT_FALSE(box->isVisible()) << "hidden until its owner shows it";
  EXPECT_TRUE(box->testAttribute(Qt::WA_DeleteOnClose));
  delete box;
}

struct VersionCase {
  const char* version;
  bool testBuild;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter; without
// it a failure would show the raw bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << "version \"" << c.version << "\""; }

class AboutTestBuild : public FormsTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(AboutTestBuild, PictureOnlyForALowerCaseFirstLetter) {
  ProgramInfo.Version = GetParam().version;
  TfrmAbout* box = new TfrmAbout;
  EXPECT_EQ(box->TestBuildPictureShown(), GetParam().testBuild) << GetParam().version;
  delete box;
}

// '[' comes directly after 'Z' in ASCII, so "[.01" pins the border: any first character tried past
// 'Z' shows the picture, not just a letter from a to z. The empty version has no first character
// and shows none.
INSTANTIATE_TEST_SUITE_P(Versions, AboutTestBuild,
                         ::testing::Values(VersionCase{"d.01a", true}, VersionCase{"D.13g", false},
                                           VersionCase{"z.99z", true}, VersionCase{"Z.01a", false},
                                           VersionCase{"[.01", true}, VersionCase{"", false}),
                         [](const ::testing::TestParamInfo<VersionCase>& info) {
                           // The index names the case because test names may hold only letters,
                           // digits and underscores, and the versions contain dots and a bracket.
                           return "Case" + std::to_string(info.index);
                         });

// The box must be on the heap, since closing it deletes it. That deletion is only posted, and no
// event loop runs here, so the test delivers the DeferredDelete events itself before it looks at
// the guard.
TEST_F(FormsTest, AnyKeyClosesAndFreesTheAboutBox) {
  auto* box = new TfrmAbout;
  QPointer<TfrmAbout> guard(box);
  box->show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier, "q");
  QCoreApplication::sendEvent(box, &key);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(guard.isNull());
}

TEST_F(FormsTest, ShowAboutBoxPassesByWithoutAPerson) {
  Script("");
  ShowAboutBox();  // would wait for a person in an interactive run
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SUCCEED();
}

TEST_F(FormsTest, SavesAPictureOfTheAboutBox) {
  auto* box = new TfrmAbout;
  box->show();
  std::string dir = std::string(VT_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(dir);
  std::string path = dir + "/about_box.png";
  ASSERT_TRUE(box->grab().save(QString::fromStdString(path)));
  EXPECT_GT(std::filesystem::file_size(path), 1000u);
  delete box;
}

}  // namespace
