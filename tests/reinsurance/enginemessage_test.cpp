// The engine's message lines: which record a line names and how it counts in
// the policy in hand.
#include "reinsurance/enginemessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errorobject.h"
#include "engine_fixture.h"
#include "reinsurance/enginerun.h"
#include "support/test_util.h"

namespace {

class EngineMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    enginetest::FreshRunInHand();
    enginetest::OpenErrorFile(dir.path());
    MessageOptions.SuppressedMessages.clear();
    EngineMessageState.PolicyKey = "POLICY0001";
    EngineMessageState.PolicyKeyText = "KEYTEXT ";
    rider.PlanCode = "RIDERPLAN ";
    rider.TrailerCode = 'R';
    base.PlanCode = "BASEPLAN  ";
    base.TrailerCode = 'B';
  }
  void TearDown() override {
    InHand().BasePolicy = InHand().Rider = nullptr;
    MessageOptions.SuppressedMessages.clear();
    EngineMessageState.PolicyKey.clear();
    enginetest::CloseAll();
  }
  std::vector<std::string> Lines() { return enginetest::ErrorLines(dir.path()); }

  vttest::TempDir dir;
  tRiderRecord rider, base;
};

TEST_F(EngineMessages, NameTheRecordTheyAreAbout) {
  struct Case {
    tMessageAbout about;
    bool withRider, withBase;
    std::string key;      // what stands before ":" on the line
    std::string bracket;  // the record's key the message names (flag 1)
  } cases[] = {
      {tMessageAbout::Policy, true, true, "KEYTEXT ", ""},
      {tMessageAbout::Rider, true, true, "POLICY0001R", "[RIDERPLAN ]"},
      {tMessageAbout::Rider, false, true, "KEYTEXT ", ""},
      {tMessageAbout::RiderOrBase, true, true, "POLICY0001R", "[RIDERPLAN ]"},
      {tMessageAbout::RiderOrBase, false, true, "POLICY0001B", "[BASEPLAN  ]"},
      {tMessageAbout::RiderOrBase, false, false, "KEYTEXT ", ""},
      // The rider's slot is named even when empty: an empty bracket.
      {tMessageAbout::RiderSlot, false, true, "KEYTEXT ", "[]"},
      {tMessageAbout::RiderSlot, true, true, "POLICY0001R", "[RIDERPLAN ]"},
  };
  size_t written = 0;
  for (const Case& c : cases) {
    InHand().Rider = c.withRider ? &rider : nullptr;
    InHand().BasePolicy = c.withBase ? &base : nullptr;
    EngineMessage('E', 2, 22, 1, c.about, "text");
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), ++written);
    const std::string& line = lines.back();
    EXPECT_EQ(line.substr(0, 4 + c.key.size() + 1), "E 2 " + c.key + ":") << line;
    EXPECT_EQ(line.find('[') != std::string::npos, !c.bracket.empty()) << line;
    if (!c.bracket.empty()) {
      EXPECT_NE(line.find(c.bracket + " text"), std::string::npos) << line;
    }
  }
  // A given record, or none.
  EngineMessage('W', 1, 22, 1, &base, "given");
  EngineMessage('W', 1, 22, 1, nullptr, "none");
  const std::vector<std::string> lines = Lines();
  ASSERT_EQ(lines.size(), written + 2);
  EXPECT_EQ(lines[written].rfind("W 1 POLICY0001B:", 0), 0u) << lines[written];
  EXPECT_EQ(lines[written + 1].rfind("W 1 KEYTEXT :", 0), 0u) << lines[written + 1];
  EXPECT_EQ(lines[written + 1].find('['), std::string::npos) << lines[written + 1];
}

TEST_F(EngineMessages, CountInThePolicyAsAsked) {
  struct Case {
    char kind;
    uint8_t ways;
    uint8_t policyLevel;  // before
    bool suppressed;
    size_t lines;         // written
    uint8_t after;        // the policy's error level after
  } cases[] = {
      {'E', 0, 0, false, 1, 2},                  // a written line raises the policy's level
      {'E', 0, 0, true, 0, 0},                   // a suppressed one does not
      {'E', kMessageCounted, 0, true, 0, 2},     // unless it is counted
      {'T', kMessageCounted, 0, true, 0, 0},     // a trace line never counts
      {'E', kMessageCounted, 3, true, 0, 3},     // nor lowers a level
      {'E', kMessageUntilFailed, 2, false, 1, 2},
      {'E', kMessageUntilFailed, 3, false, 0, 3},  // nothing once the policy has failed
  };
  for (const Case& c : cases) {
    enginetest::FreshRunInHand();
    enginetest::OpenErrorFile(dir.path());  // made anew
    InHand().PolicyErrorLevel = c.policyLevel;
    MessageOptions.SuppressedMessages = c.suppressed ? "22;" : "";
    EngineMessage(c.kind, 2, 22, 0, tMessageAbout::Policy, "counted", c.ways);
    EXPECT_EQ(Lines().size(), c.lines) << c.kind << int(c.ways) << int(c.policyLevel) << c.suppressed;
    EXPECT_EQ(InHand().PolicyErrorLevel, c.after) << c.kind << int(c.ways) << int(c.policyLevel) << c.suppressed;
  }
}

}  // namespace
