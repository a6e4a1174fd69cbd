// Premium pieces of a cession: key positions, override pieces, the extract's
// premium shared to the cessions, the allowances read from allowance tables
// written here, the charge-back, the premium charge and stamp duty, the
// zero-premium list and the blank-table report.
#include "reinsurance/cessionpricing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "core/errorobject.h"
#include "files/ref_test_util.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "rate_fixture.h"
#include "engine_fixture.h"
#include "records/extract.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/amountatrisk.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/trailervalue.h"
#include "support/test_util.h"
#include "tools/enginehand/enginehand.h"

using reftest::Pad;
using reftest::TableNamed;

namespace cessionpricingtest {

// Both flags stay 0, which is enough for the direct OverridePiece calls. An entry meant for a
// rider's TrailerAmounts is made by Applying, which starts from this one and sets Flag2 to 1.
tTrailerAmount Override(char kind, double amount) {
  tTrailerAmount a;
  a.Kind = kind;
  a.Amount = amount;
  a.Flag1 = 0;
  a.Flag2 = 0;  // applies without a participation entry
  return a;
}

// Each test starts from a fresh run in hand.
class CessionPricing : public ::testing::Test, public enginetest::tFreshRun {
 protected:
  // Holds the error file and the rate file together, so the files of one test are not read by
  // another.
  vttest::TempDir dir;
  // The one rate file behind all four entries of RateFiles: whichever of them a lookup goes to, it
  // finds the tables given to Make.
  tRFClass company;
  tRiderRecord base;

  // The amounts are chosen for easy hand sums: 50,000 is ceded of a face and an amount at risk of
  // 100,000, so a share is one half, and a rate per unit of 1,000 is multiplied by 50. The tests
  // count on these figures in their expected values.
  void SetUp() override {
    ratetest::ResetRates();
    AllocationInHand().RiskInputs = tRiskInputs{};  // no extract reduction, no trailer amount at risk
    PricingInHand().RateCoverage.CompanyCode = "ZZ";
    PricingInHand().RateCoverage.ClassCode = 'X';
    PricingInHand().RateCoverage.Face = 100000;
    PricingInHand().RateCoverage.CededAmount = 50000;
    PricingInHand().RateCoverage.TrxFace = 50000;
    PricingInHand().RateCoverage.TrxAmountAtRisk = 50000;
    PricingInHand().TreatyPremium.PremiumBasis = 'F';
    base = tRiderRecord{};
    // Padded to ten characters; the message for a missing table prints the code with its blanks.
    base.PlanCode = "WL        ";
    base.UnitAmount = 1000;
    base.Face = 100000;
    base.AmtAtRisk = 100000;
    base.TrailerAmounts = {};  // no override applies
    // Both point into the fixture, so a change to base in a test is seen by the pricing at once. A
    // test that moves Rider to a local record has to bring it back.
    InHand().BasePolicy = InHand().Rider = &base;
    PricingInHand().TreatyTerms.Key = "ABC01XY01";
    // The allowance spec and this key work together: the spec's star marks the fifth place of the
    // table key, where the code of each allowance item is put.
    PricingInHand().TreatyTerms.AllowanceSpec = tRateSpec::FromText("DAL00*");
    // By position: standard, substandard and policy fee come first. kNoTableCode means the item
    // has no table at all, which differs from a code whose table is absent from the file: that one
    // is reported.
    PricingInHand().TreatyTerms.AllowanceCodes = {'S', 'T', 'F', kNoTableCode, kNoTableCode, 'U'};
    PricingInHand().PricingCession.CededAmountAtRisk = 50000;
    // The frame holds its own copy of the terms, so it is filled after them. Tests that call the
    // allowance functions directly work on this copy; a later change to TreatyTerms does not reach
    // it.
    PricingInHand().PricingFrame.Treaty = PricingInHand().TreatyTerms;
    InHand().CurrentTrx = tCurrentTrx{};
    InHand().CurrentTrx.TransactionCode = "RN";
    InHand().CurrentTrx.PolicyYear = 1;
    InHand().PremiumPieces = tCessionPremiums{};
    InHand().CessionRateSources.fill(0);
    PricingInHand().RateFiles = tRateFiles{&company, &company, &company, &company};
    // Opened before the tables are made, and as a fatal check, since many tests judge the result
    // by the text of this file.
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$PX.ERR"));
    // The fifth character of each name is the table code. Allowance rates are in hundredths of a
    // percent, one entry per policy year: table S gives 8000, or 80 %, in year 1 and 1000, or 10
    // %, in year 2.
    Make({TableNamed("AL00SXMN01", {8000, 1000, 1000, 1000}), TableNamed("AL00TXMN01", {5000, 500}),
          TableNamed("AL00FXMN01", {10000, 0}), TableNamed("AL00UXMN01", {2500, 2500}),
          TableNamed("AL00YXMN01", {12000, 1000, 1000, 1000}), TableNamed("AL00VXMN01", {15000, 9000}),
          TableNamed("AL00WXMN01", {10000, 10000, 10000, 10000}), TableNamed("CB00CXMN01", {5000, 5000}),
          TableNamed("CB00DXMN01", {1000, 1000})});
  }
  void TearDown() override { ratetest::CloseRates(company); }

  // Replaces the whole rate file, so a test that calls it loses the tables of SetUp. The old file
  // is closed and the cache cleared first; otherwise a rate looked up earlier could answer for a
  // table that has since changed or gone.
  void Make(const std::vector<reftest::RateTable>& tables) {
    company.CloseFile();
    ClearRateCache(PricingInHand());
    ratetest::MakeRateFile(company, dir.path() + "/co", tables);
  }

  // Reads the error file as it stands at the call, so a test with several rows opens the file
  // again per row when it must tell their messages apart.
  std::string Errors() { return ratetest::ErrorsIn(dir / "t$PX.ERR"); }
  // Looks at the pieces of the run in hand, where CalculateReinsurancePremiums and
  // CalculateChargeAndStampDuty leave their results. CessionPieces, Allowances and ShareXtrPremium
  // write to the object passed to them instead.
  const std::array<double, 13>& P() { return InHand().PremiumPieces.Pieces; }
};

// Positions count from 1, and 0 means the key has no place for a code. A star decides wherever it
// stands, as in "ABCDE    *", which gives 10 although blanks come before it; a blank counts in the
// fifth place alone. The five-character key without either gives 0.
TEST(PiecePositions, TheStarOrTheBlankFifthCharacter) {
  const std::vector<std::pair<std::string, int>> cases{
      {"AL00*     ", 5}, {"          ", 5}, {"ABCDEFGHIJ", 0}, {"*BCDEFGHIJ", 1},
      {"ABC*E     ", 4}, {"ABCD FGHIJ", 5}, {"ABCDE    *", 10}, {"ABCDE", 0},
  };
  for (const auto& [key, position] : cases) EXPECT_EQ(PiecePosition(key), position) << key;
}

// A frame reset in place for the next cession is a fresh frame: nothing of
// the cession priced before it (a key text longer than the next one's, a
// flag, a rate) is left.
TEST(PricingFrames, AFrameResetForTheNextCessionIsAFreshFrame) {
  tPricingTerms treaty;
  treaty.Key = "TREATY123";
  treaty.ChargeBackMethod = '2';
  tPricingFrame used;
  // Longer than the key that follows it, so a reset that overwrote characters in place without
  // cutting the text would leave a tail and fail the comparison.
  used.Treaty.Key = "ANOTHER KEY OF ANOTHER TREATY";
  used.Treaty.PremiumMode = 'P';
  used.PolicyYear = 7;
  used.AllowanceAge = 44;
  used.AllowanceIndex = 6;
  used.ItemCodes.fill('Q');
  used.ItemRates.fill(0.25);
  used.AllowanceKind = 'D';
  used.AllowanceKey = "ALLOWANCE KEY OF THE CESSION BEFORE";
  used.PiecePosition = 5;
  used.Block.fill(1.5);
  used.ChargeBack = 12.5;
  used.Sign = -1;
  used.NoFee = true;
  for (std::string& field : used.AllowanceKeyFields) field = "AN ALLOWANCE KEY FIELD";
  for (std::string& field : used.PremiumKeyFields) field = "A PREMIUM KEY FIELD";
  used.ChargeBackKeyField = "CB:00012.50";
  used.StampDutyPerPremium = 0.02;
  used.ExtractBase = true;
  used.ExtractBaseAllowance = true;
  ResetPricingFrame(used, treaty, 3);
  tPricingFrame fresh;
  fresh.Treaty = treaty;
  fresh.PolicyYear = 3;
  // Compares the whole frame with a newly built one. A field added to tPricingFrame is proved to
  // be reset only if it also gets a value of its own above, since an untouched field is equal
  // anyway.
  EXPECT_EQ(used, fresh);
  // The fresh key is 18 blanks and not an empty text, so its characters can be set by position;
  // the key fields for the report, checked next, do start empty.
  EXPECT_EQ(used.AllowanceKey, std::string(18, ' '));
  EXPECT_TRUE(used.AllowanceKeyFields[4].empty());
}

// The array is filled with 9 so that any entry written by mistake shows. The group given by
// kSourceAllowances begins at entry 10: entries 10, 11, 13 and 14 take the code, while entry 12
// between them and everything outside the group keep the 9.
TEST(SourceGroups, SetSourceCodesSetsBaseFlatExtraTableAndFee) {
  InHand().CessionRateSources.fill(9);
  SetSourceCodes(InHand(), kSourceAllowances, 3);
  const std::array<uint8_t, 20> expected{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 3, 3, 9, 3, 3, 9, 9, 9, 9, 9};
  EXPECT_EQ(InHand().CessionRateSources, expected);
  // The pieces and sources are the transaction writer's own objects.
  EXPECT_EQ(&InHand().PremiumPieces, &InHand().CessionPremiums);
  // Compares addresses, not values: both names must reach one object, so that what the pricing
  // stores is what the transaction writer reads, with no copying step between them.
  EXPECT_EQ(&InHand().CessionRateSources, &InHand().PremiumSourceCodes);
}

// Calls OverridePiece on its own, once per kind of override. Besides the piece it gives back two
// things through its arguments: source 3, the mark of an override, and the text for the key field,
// which is the kind, a colon and the amount in eight places with two decimals.
TEST_F(CessionPricing, OverridePiecesByKind) {
  struct Case {
    char kind;
    double amount;
    double basis;
    bool premiumOnFace;
    double piece;
    std::string keyField;
  };
  const std::vector<Case> cases{
      {'%', 10, 250.55, true, 25.06, "%:   10.00"},          // a percent of the basis, to cents
      {'1', 100.004, 0, false, 50.0, "1:  100.00"},          // the share: ceded 50,000 of face 100,000
      {'1', 100.0, 0, true, 50.0, "1:  100.00"},             // on face: ceded AAR 50,000 of AAR 100,000
      {' ', 2.5, 0, true, 125.0, " :    2.50"},              // per unit of the ceded face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.kind) + std::to_string(c.amount));
    PricingInHand().TreatyPremium.PremiumBasis = c.premiumOnFace ? 'F' : 'A';
    uint8_t source = 0;
    std::string key;
    // The pieces come back rounded to cents, which the narrow tolerance relies on: 10 % of 250.55
    // is 25.055 and gives 25.06, and half of 100.004 is 50.002 and gives 50.00. For the blank
    // kind, 2.50 times 50 units is 125.
    EXPECT_NEAR(OverridePiece(InHand(), PricingInHand(), Override(c.kind, c.amount), source, key, 12, c.basis), c.piece,
                1e-9);
    EXPECT_EQ(source, 3);
    EXPECT_EQ(key, c.keyField);
  }
  // A zero face to share by fails the cession instead of giving an infinite piece.
  PricingInHand().TreatyPremium.PremiumBasis = 'A';
  // The share of kind '1' divides by this face under basis 'A'. The error type matters: the same
  // tEngineRangeError is expected wherever an amount in this pricing cannot be worked out or
  // stored.
  PricingInHand().RateCoverage.Face = 0;
  uint8_t source = 0;
  std::string key;
  EXPECT_THROW(OverridePiece(InHand(), PricingInHand(), Override('1', 10), source, key, 12, 0), tEngineRangeError);
}

// An extract premium already includes the extra for a substandard rating, so it is divided by the
// rating factor to get the base piece and the remainder becomes the table piece: 300 at 1.5 gives
// 200 and 100. At factor 1 there is no remainder, and the table source stays 4 instead of 6.
TEST_F(CessionPricing, TheExtractsPremiumIsSplitByTheRatingFactor) {
  struct Case {
    double rating;
    double extract;
    double base;
    double table;
    uint8_t tableSource;
  };
  const std::vector<Case> cases{
      {2.0, 200, 100, 100, 6},  // half of it is the table premium
      {1.5, 300, 200, 100, 6},
      {1.0, 200, 200, 0, 4},    // standard: all base
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rating);
    base.RatingFactor = c.rating;
    // The order is actual, annual, used. With the actual amount at 0 the annual one is taken.
    base.ExtractPremium = tExtractSupplied{0, c.extract, 0};
    PricingInHand().PricingCession.ExtractParticipation = "XY";  // the whole amount is this cession's
    PricingInHand().CoveragePremium = tCoveragePremium{};
    PricingInHand().CoveragePremium.Direct = 999;  // what the rates gave; the extract replaces it
    tCessionPremiums pieces;
    // Cleared per row, because the codes live in the run and not in the local pieces; a 6 left by
    // the row before would hide a missing assignment.
    InHand().CessionRateSources.fill(0);
    CessionPieces(InHand(), PricingInHand(), pieces);
    EXPECT_NEAR(pieces.Pieces[kPieceBase], c.base, 1e-9);
    EXPECT_NEAR(pieces.Pieces[kPieceTable], c.table, 1e-9);
    EXPECT_EQ(InHand().CessionRateSources[kSourceBase], 4);
    EXPECT_EQ(InHand().CessionRateSources[kSourceTable], c.tableSource);
    // The mark is set in the rider's own record, not in a copy, and that is how the next cession
    // of the coverage learns that the amount is used up.
    EXPECT_EQ(base.ExtractPremium.Used, 1);
  }
}

// Takes ShareXtrPremium through the cases that decide whose amount it is. A blank participation
// means it is shared by the ceded part, and the amount stays open for further cessions until the
// last node. A named participation gives all of it to the matching reinsurer and leaves the others
// alone.
TEST_F(CessionPricing, AnExtractAmountIsSharedOnceAndTheActualOneWins) {
  struct Case {
    std::string participation;
    bool lastNode;
    double annual;
    double actual;
    double piece;       // of the first cession
    bool used;
    bool message346;
  };
  const std::vector<Case> cases{
      {"  ", false, 240, 0, 120, false, false},  // half of it (ceded 50,000 of 100,000), not used up yet
      {"  ", true, 240, 0, 120, true, false},    // the last cession uses it up
      {"XY", false, 240, 0, 240, true, false},   // named for this reinsurer: all of it
      {"  ", true, 240, 100, 50, true, true},    // both given: the actual one, message 346
      {"QQ", true, 240, 0, 777, false, false},   // named for another reinsurer: untouched
      {"  ", true, 0, 0, 777, false, false},     // nothing supplied: the computed piece stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.participation + std::to_string(c.annual) + "/" + std::to_string(c.actual));
    // The fourth row writes message 346 and the rows after it expect none, so each row needs an
    // error file that starts empty.
    ErrorObject.Close();
    ASSERT_TRUE(ErrorObject.OpenFile(dir / "t$PX.ERR", true));
    PricingInHand().PricingCession.ExtractParticipation = c.participation;
    PricingInHand().PricingCession.LastNode = c.lastNode;
    // ShareXtrPremium sets Used in this object when the amount has been given out, so each row
    // builds a new one.
    tExtractSupplied amounts{c.actual, c.annual, 0};
    tCessionPremiums pieces;
    // Stands for a piece the rates have already given. 777 is no share of any amount in the table,
    // so finding it afterwards proves that the piece was left alone.
    pieces.Pieces[kPieceBase] = 777;
    bool used = false;
    std::string key;
    ShareXtrPremium(InHand(), PricingInHand(), amounts, pieces, kPieceBase, kSourceBase, "Premium:Base", 12, key, used);
    EXPECT_NEAR(pieces.Pieces[kPieceBase], c.piece, 1e-9);
    EXPECT_EQ(amounts.Used != 0, c.used);
    // The message quotes both amounts, which lets the search tell it from other text. It is due in
    // the one row that supplies both; there the piece is half of the actual 100, so 50 and not
    // 120.
    EXPECT_EQ(Errors().find("Annual=240 Actual=100") != std::string::npos, c.message346);
    if (c.used) {
      // A later cession keeps what its rates gave.
      tCessionPremiums later;
      later.Pieces[kPieceBase] = 33;
      // The caller passes the used mark in and out through a flag of its own; here it starts from
      // the mark that the first cession left on the amounts.
      bool laterUsed = amounts.Used != 0;
      ShareXtrPremium(InHand(), PricingInHand(), amounts, later, kPieceBase, kSourceBase, "Premium:Base", 12, key,
                      laterUsed);
      EXPECT_EQ(later.Pieces[kPieceBase], 33);
    }
  }
}

// Under basis 'A' the share is taken of the amount at risk, which is 0 here. The error has to come
// before anything is stored: the piece is still 0 afterwards and no piece holds an infinity or a
// value that is not a number.
TEST_F(CessionPricing, AZeroShareTotalOrFactorFailsTheCession) {
  PricingInHand().TreatyPremium.PremiumBasis = 'A';
  base.AmtAtRisk = 0;
  tExtractSupplied amounts{0, 240, 0};
  tCessionPremiums pieces;
  bool used = false;
  std::string key;
  EXPECT_THROW(ShareXtrPremium(InHand(), PricingInHand(), amounts, pieces, kPieceBase, kSourceBase, "Premium:Base", 12,
                               key, used),
               tEngineRangeError);
  EXPECT_EQ(pieces.Pieces[kPieceBase], 0);
  for (double p : pieces.Pieces) EXPECT_TRUE(std::isfinite(p));
}

// Follows the allowance steps in the order they need: SetUpAllowanceKey builds the key with its
// star, AllowanceTables puts each code in that place and reads the rates, and Allowances
// multiplies the rates by the premium pieces. Calling them out of this order would price with an
// empty key or with no rates.
TEST_F(CessionPricing, AllowancesFromTheTreatysTablesSharingLookupsOfTheSameCode) {
  PricingInHand().CoveragePremium.Direct = 200;
  PricingInHand().CoveragePremium.Substandard = 50;
  PricingInHand().CoveragePremium.PolicyFee = 30;
  struct Case {
    int year;
    std::array<uint8_t, 6> codes;
    double baseAllowance, tableAllowance, feeAllowance;
  };
  const std::vector<Case> cases{
      {1, {'S', 'T', 'F', kNoTableCode, kNoTableCode, 'U'}, 160, 25, 30},
      {2, {'S', 'T', 'F', kNoTableCode, kNoTableCode, 'U'}, 20, 2.5, 0},
      {1, {'S', 'S', kNoTableCode, kNoTableCode, kNoTableCode, 'U'}, 160, 40, 0},  // one lookup for S
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.year);
    // A new frame per row drops the rates and key texts of the row before; the third row expects
    // an empty key field, which a leftover text would spoil.
    PricingInHand().PricingFrame = tPricingFrame{};
    PricingInHand().PricingFrame.Treaty = PricingInHand().TreatyTerms;
    // Set in the frame's copy, since the steps below read the codes from there and TreatyTerms is
    // not looked at again.
    PricingInHand().PricingFrame.Treaty.AllowanceCodes = c.codes;
    PricingInHand().PricingFrame.PolicyYear = c.year;
    SetUpAllowanceKey(InHand(), PricingInHand());
    EXPECT_EQ(PricingInHand().PricingFrame.PiecePosition, 5);
    // The leading D of the spec is not part of the key. The star is still in place at this point
    // because one key serves several codes, each put in when its table is read.
    EXPECT_EQ(PricingInHand().PricingFrame.AllowanceKey.substr(0, 10), "AL00*XMN01");
    AllowanceTables(InHand(), PricingInHand());
    tCessionPremiums pieces;
    // The allowances are percentages of these pieces: in year 1, 80 % of 200 is 160, 50 % of 50 is
    // 25 and 100 % of 30 is 30. In year 2 the same codes give 10 %, 5 % and 0 %.
    pieces.Pieces[kPieceBase] = 200;
    pieces.Pieces[kPieceTable] = 50;
    pieces.Pieces[kPieceFee] = 30;
    Allowances(InHand(), PricingInHand(), pieces);
    EXPECT_NEAR(pieces.Pieces[kPieceBaseAllowance], c.baseAllowance, 1e-9);
    EXPECT_NEAR(pieces.Pieces[kPieceTableAllowance], c.tableAllowance, 1e-9);
    EXPECT_NEAR(pieces.Pieces[kPieceFeeAllowance], c.feeAllowance, 1e-9);
    // When the substandard code equals the standard one, the rate already read is used again, here
    // 80 % of 50, or 40, and no key is noted for it. A reader of the report thus sees the table
    // once.
    if (c.codes[1] == c.codes[0]) {
      EXPECT_EQ(PricingInHand().PricingFrame.AllowanceKeyFields[3], "");  // no lookup of its own
    }
    // An item without a code still gets a text, which tells it from an item that shares another's
    // lookup.
    if (c.codes[2] == kNoTableCode) {
      EXPECT_EQ(PricingInHand().PricingFrame.AllowanceKeyFields[4], "No TY Key");
    }
  }
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
}

// Works out both charges from pieces already in the run. Gross is the base and table premium, 200
// + 50; net takes off the allowances of 160 and 25 and leaves 65. Which of the two is used is
// chosen separately for the charge and for the duty.
TEST_F(CessionPricing, PremiumChargeAndStampDuty) {
  struct Case {
    std::string code;
    std::string exempt;
    bool chargeOnNet, dutyOnNet;
    double charge, duty;
  };
  // Base 200 (allowance 160), table 50 (allowance 25): gross 250, net 65.
  const std::vector<Case> cases{
      {"RN", "", false, false, 5.00, 1.25 + 5.00 + 2.00},
      {"RN", "", true, true, 1.30, 0.33 + 5.00 + 2.00},      // 0.325 rounds up
      {"NB", "NB;RL", false, false, 0, 8.25},                // exempt codes
      {"RL", "NB;RL", false, false, 0, 8.25},
      {"RN", "NB;RL", false, false, 5.00, 8.25},             // only those two codes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + "/" + c.exempt);
    // These rates are in thousandths of a percent, ten times finer than the allowance tables: 2000
    // is 2 % here, while 2000 in an allowance table would be 20 %.
    PricingInHand().PricingFrame.Treaty.PremiumChargeRate = 2000;   // 2 %
    PricingInHand().PricingFrame.Treaty.StampDutyPerPremium = 500;  // 0.5 %
    PricingInHand().PricingFrame.Treaty.StampDutyPerAmount = 100;   // 0.1 % of a tenth of the amount
    PricingInHand().PricingFrame.Treaty.StampDutyPerPolicy = 2;
    PricingInHand().PricingFrame.Treaty.PremiumChargeOnNet = c.chargeOnNet;
    PricingInHand().PricingFrame.Treaty.StampDutyOnNet = c.dutyOnNet;
    // A list of transaction codes parted by semicolons. An exempt code drops the premium charge
    // but not the stamp duty, which is why the NB and RL rows still expect 8.25.
    PricingInHand().PricingOptions.ExemptCodes = c.exempt;
    InHand().CurrentTrx.TransactionCode = c.code;
    // The routine reads its premiums and stores its results in the same array, so it is cleared
    // before the pieces of the row are set.
    InHand().PremiumPieces = tCessionPremiums{};
    InHand().PremiumPieces.Pieces[kPieceBase] = 200;
    InHand().PremiumPieces.Pieces[kPieceBaseAllowance] = 160;
    InHand().PremiumPieces.Pieces[kPieceTable] = 50;
    InHand().PremiumPieces.Pieces[kPieceTableAllowance] = 25;
    CalculateChargeAndStampDuty(InHand(), PricingInHand(), 20260101);
    EXPECT_NEAR(P()[kPiecePremiumCharge], c.charge, 1e-9);
    // Three parts are added: the part on the premium is rounded to cents, so 0.5 % of the net 65,
    // or 0.325, becomes 0.33; the part on the amount is 5.00 and the part per policy is 2.00.
    EXPECT_NEAR(P()[kPieceStampDuty], c.duty, 1e-9);  // 50,000 / 10 x 0.1 % = 5.00
  }
}

TEST_F(CessionPricing, ZeroPremiumListAndBlankTableReport) {
  // The company's own cession never enters the list nor gets 109; the list stops at 24 characters.
  struct Case {
    std::string reinsurer;
    bool renewal;
    std::string list;
    std::string message;
  };
  // The rows build on one another: the list is not cleared between them, so BB is added behind AA
  // and the expected text grows. Changing the order of the rows changes the expected lists.
  const std::vector<Case> cases{
      {"ZZ", false, "", ""},
      {"AA", false, ",AA", "109"},
      {"BB", true, ",AA,BB", "109"},
  };
  std::string expectedList;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reinsurer);
    PricingInHand().RateCoverage.Reinsurer = c.reinsurer;
    PricingInHand().PricingCession.RenewalRun = c.renewal;
    InHand().CurrentTrx.TransactionCode = "NB";
    InHand().PolicyErrorLevel = 0;
    // No direct rates, so the premium comes out at zero; together with the marked source below
    // this is the case that puts a reinsurer on the list.
    PricingInHand().DirectRates = tRateBlock{};
    PricingInHand().SavedRateSources.fill(0);
    // The high bit marks a blank table and the low bits keep the source code itself. The routine
    // takes its sources from these saved ones, so 2 is expected in the run's sources once the mark
    // is off.
    PricingInHand().SavedRateSources[kSourceBase] = 0x80 | 2;  // blank premium table
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20260101);
    EXPECT_EQ(PricingInHand().ZeroPremiumList, c.list);
    EXPECT_EQ(InHand().CessionRateSources[kSourceBase], 2);
    // A blank table is level 3 in an ordinary run and level 2 in a renewal run; the company's own
    // cession leaves the level at 0.
    EXPECT_EQ(InHand().PolicyErrorLevel, c.reinsurer == "ZZ" ? 0 : (c.renewal ? 2 : 3));
  }
  const std::string errors = Errors();
  EXPECT_NE(errors.find("BB:ABC01XY01:TY:Premium:Base"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("ZZ:ABC01XY01"), std::string::npos) << errors;
  // Each entry takes three characters with its comma. ",AA,BB" already fills six of the 24, so six
  // more entries, Q0 to Q5, fill the list exactly, and the calls after that must leave it at its
  // limit instead of running over.
  for (int i = 0; i < 20; ++i) {
    PricingInHand().RateCoverage.Reinsurer = "Q" + std::to_string(i % 10);
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20260101);
    EXPECT_LE(PricingInHand().ZeroPremiumList.size(), kZeroPremiumListMax);
  }
  EXPECT_EQ(PricingInHand().ZeroPremiumList.size(), kZeroPremiumListMax);
}

// The premium group covers entries 0 to 9, and leaving out the charge-back makes nine. The test
// goes through every entry of the array, so a mark taken off outside the group would show as well.
TEST_F(CessionPricing, TheBlankTableMarkIsTakenOffTheNineSourcesOnly) {
  // One marked source at a time, and none: the mark comes off the premium
  // group's sources but the charge-back's, whatever the others hold.
  PricingInHand().RateCoverage.Reinsurer = PricingInHand().RateCoverage.CompanyCode;  // no message
  // -1 stands for the pass in which no source is marked; there the array must come back exactly as
  // it was.
  for (int marked = -1; marked < static_cast<int>(InHand().CessionRateSources.size()); ++marked)
    for (uint8_t others : {uint8_t{0}, uint8_t{2}, uint8_t{0x7F}}) {
      SCOPED_TRACE(std::to_string(marked) + " " + std::to_string(others));
      InHand().CessionRateSources.fill(others);
      if (marked >= 0) InHand().CessionRateSources[static_cast<size_t>(marked)] |= kBlankTableMark;
      // A copy taken after marking. The next lines change one entry of it at most, so the
      // comparison also proves that the unmarked entries are not touched.
      auto expected = InHand().CessionRateSources;
      if (marked >= 0 && marked <= 9 && marked != static_cast<int>(kSourceChargeBack))
        expected[static_cast<size_t>(marked)] = others;
      ReportPremiumSource(InHand(), PricingInHand());
      EXPECT_EQ(InHand().CessionRateSources, expected);
    }
  EXPECT_EQ(InHand().PolicyErrorLevel, 0);
}

// Makes an override for a slot of TrailerAmounts, in a rider or in a participation entry. In these
// tests slot 2 is the premium override and slot 3 the extra-premium override; the type letter
// matters for the latter, where 'T' makes the amount a table multiple.
tTrailerAmount Applying(char kind, double amount, char typeLetter = ' ') {
  tTrailerAmount a = Override(kind, amount);
  a.Flag2 = 1;  // no participation entry: the override applies
  a.TypeLetter = typeLetter;
  return a;
}

// Shows where the table piece comes from once a premium override sets the base. Without an
// extra-premium override the substandard premium of 40 stays and its source is not touched; with
// one, 1.00 times 50 units gives 50 from source 3, and with letter 'T' that amount is doubled at
// rating 1500.
TEST_F(CessionPricing, PremiumAndExtraPremiumOverrides) {
  struct Case {
    bool extraOverride;
    char typeLetter;
    double base;
    double table;
    uint8_t tableSource;
  };
  // Premium override 2.50 per 1,000 of the ceded 50,000: 125. The RI rating gave a substandard premium of 40.
  const std::vector<Case> cases{
      {false, ' ', 125, 40, 0},    // the table premium from the RI rating
      {true, ' ', 125, 50, 3},     // 1.00 per 1,000 from the extra-premium override
      {true, 'T', 125, 100, 3},    // a table multiple: rating 1500 is twice the override
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.extraOverride) + c.typeLetter);
    base.TrailerAmounts = {};
    base.TrailerAmounts[2] = Applying(' ', 2.5);
    if (c.extraOverride) base.TrailerAmounts[3] = Applying(' ', 1.0, c.typeLetter);
    PricingInHand().RateCoverage.Rating = 1500;
    PricingInHand().CoveragePremium = tCoveragePremium{};
    PricingInHand().CoveragePremium.Substandard = 40;
    InHand().PremiumPieces = tCessionPremiums{};
    InHand().CessionRateSources.fill(0);
    std::string key;
    PricingInHand().PricingFrame.PremiumKeyFields = {};
    // The override premiums, then the pieces.
    tCessionPremiums pieces;
    // CessionPieces takes the direct premium as the base piece, so the override has to be applied
    // to it beforehand: 2.50 times the 50 units of the ceded amount is 125.
    PricingInHand().CoveragePremium.Direct =
        ApplyRatePerUnit(base.TrailerAmounts[2], OverrideCededAmount(InHand(), PricingInHand()), base, 1);
    CessionPieces(InHand(), PricingInHand(), pieces);
    EXPECT_NEAR(pieces.Pieces[kPieceBase], c.base, 1e-9);
    EXPECT_NEAR(pieces.Pieces[kPieceTable], c.table, 1e-9);
    EXPECT_EQ(InHand().CessionRateSources[kSourceTable], c.tableSource);
  }
}

// The frame of a terminated or reissued cession under a premium override of
// 125 a year (2.50 per 1,000 of 50,000), priced through the whole routine.
class ChargeBackPricing : public CessionPricing {
 protected:
  // Fills the transaction, the dates and the charge-back spec, but neither the method nor the
  // codes, which the tests add. It changes TreatyTerms and not the frame, since
  // CalculateReinsurancePremiums prices from TreatyTerms. A share factor of 0 counts the last year
  // in full, and -0.5 counts half of it.
  void Terminate(const std::string& code, int policyYear, double shareFactor) {
    base.TrailerAmounts = {};
    base.TrailerAmounts[2] = Applying(' ', 2.5);
    InHand().CurrentTrx.TransactionCode = code;
    InHand().CurrentTrx.Reason = code == "RS" ? "  " : "TR";
    InHand().CurrentTrx.PolicyYear = static_cast<uint8_t>(policyYear);
    PricingInHand().PricingCession.PolicyDate = 20200101;
    PricingInHand().PricingCession.ChangeDate = PricingInHand().PricingCession.REDate = 20250601;
    PricingInHand().TrxFactors.ShareFactor = shareFactor;
    PricingInHand().TreatyTerms.ChargeBackSpec = tRateSpec::FromText("DCB00*X");
  }
};

// With a digit as the method, the charge-back is what the allowances exceed the premiums by,
// summed over the years. For code V: 150 % and 90 % of 125 are 187.50 and 112.50, or 300 in all;
// two years of premium are 250, so 50 comes back.
TEST_F(ChargeBackPricing, ByYearsUntilThePremiumsExceedTheAllowances) {
  struct Case {
    uint8_t allowanceCode;  // Y: 120 %, then 10 %; V: 150 %, 90 %; W: 100 % every year
    int policyYear;
    double shareFactor;
    double chargeBack;
  };
  const std::vector<Case> cases{
      {'Y', 1, -0.5, 12.5},  // year 1 weighs 0.5: 75 allowed on 62.50 of premium
      {'Y', 3, 0, 0},        // premiums exceed the allowances after year 2: the sum stops, nothing back
      {'V', 2, 0, 50},       // 187.50 + 112.50 allowed on 250 of premium
      {'W', 3, 0, 0},        // allowances equal to the premiums: nothing back
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, static_cast<char>(c.allowanceCode)) + std::to_string(c.policyYear));
    Terminate("TM", c.policyYear, c.shareFactor);
    PricingInHand().TreatyTerms.ChargeBackMethod = '3';  // any digit: years 1 up to the policy year
    PricingInHand().TreatyTerms.AllowanceCodes = {c.allowanceCode, 'T', 'F', kNoTableCode, kNoTableCode, 'U'};
    InHand().PremiumPieces = tCessionPremiums{};  // as the transaction writer does before each cession
    CalculateReinsurancePremiums(InHand(), PricingInHand(), c.policyYear, false, 20250601);
    EXPECT_NEAR(P()[kPieceBase], 125, 1e-9);
    EXPECT_NEAR(P()[kPieceChargeBack], c.chargeBack, 1e-9);
    // Allowances of several years are needed for the sum, while the transaction must keep the year
    // it was made for.
    EXPECT_EQ(InHand().CurrentTrx.PolicyYear, c.policyYear);
  }
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
}

// With method 'T' the charge-back is a table percentage of the first-year premium: 50 % of 125 is
// 62.50. The base allowance of 100 is reduced by the same amount to 37.50. For the reissue code RS
// the charge-back changes its sign, but the remaining allowance is the same.
TEST_F(ChargeBackPricing, ByTablesAReissueGivesANegativeChargeBack) {
  struct Case {
    std::string code;
    double chargeBack;
    double baseAllowance;
  };
  // Std charge-back table C: 50 % of the first-year premium of 125; base allowance 80 % = 100.
  const std::vector<Case> cases{{"TM", 62.5, 37.5}, {"RS", -62.5, 37.5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Terminate(c.code, 1, 1);
    PricingInHand().TreatyTerms.ChargeBackMethod = 'T';
    PricingInHand().TreatyTerms.ChargeBackCodes = {'C', kNoTableCode, kNoTableCode, kNoTableCode, kNoTableCode};
    InHand().PremiumPieces = tCessionPremiums{};
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    EXPECT_NEAR(P()[kPieceChargeBack], c.chargeBack, 1e-9);
    EXPECT_NEAR(P()[kPieceBaseAllowance], c.baseAllowance, 1e-9);
    // Source 2 stands for a rate read from a table, as with the treaty's fee table below.
    EXPECT_EQ(InHand().CessionRateSources[kSourceChargeBack], 2);
  }
}

// The letters C and D replace the star of the spec while a cession is priced. If they went into
// TreatyTerms itself, the next cession under the same treaty would start with a letter in place of
// the star and read the wrong table.
TEST_F(ChargeBackPricing, TheSameCessionsInEitherOrderGiveTheSamePieces) {
  // Two charge-back letters are put into the key; neither may reach the other cession.
  Terminate("RS", 1, 1);
  PricingInHand().TreatyTerms.ChargeBackMethod = 'T';
  PricingInHand().TreatyTerms.ChargeBackCodes = {'C', kNoTableCode, 'D', kNoTableCode, kNoTableCode};
  PricingInHand().TreatyTerms.FlatExtraAllowanceSpec = tRateSpec::FromText("DFE");
  // A full copy of the terms before any pricing, to compare the specs with at the end.
  const tPricingTerms asRead = PricingInHand().TreatyTerms;
  // Gives back a copy of the pieces, because the next call clears the array they stand in.
  auto price = [&](const std::string& reinsurer) {
    PricingInHand().RateCoverage.Reinsurer = reinsurer;
    InHand().PremiumPieces = tCessionPremiums{};
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    return InHand().PremiumPieces.Pieces;
  };
  // AB is priced first and last with XY twice between, so a trace left by the other reinsurer or
  // by the same one changes one of the repeated results.
  const auto ab1 = price("AB");
  const auto xy1 = price("XY");
  const auto xy2 = price("XY");
  const auto ab2 = price("AB");
  EXPECT_EQ(ab1, ab2);
  EXPECT_EQ(xy1, xy2);
  EXPECT_NEAR(ab1[kPieceChargeBack], -62.5, 1e-9);
  EXPECT_EQ(PricingInHand().TreatyTerms.ChargeBackSpec, asRead.ChargeBackSpec);
  EXPECT_EQ(PricingInHand().TreatyTerms.FlatExtraAllowanceSpec, asRead.FlatExtraAllowanceSpec);
}

// A code whose table the rate file lacks prices its item at 0 and the
// policy goes on; the message names the table (with its treaty), the code
// and the key; the other items keep their tables.
TEST_F(CessionPricing, AMissingAllowanceTablePricesItsItemAtZero) {
  struct Case {
    std::array<uint8_t, 6> codes;
    std::string table;
    double baseAllowance, tableAllowance;
  };
  const std::vector<Case> cases{
      {{'Q', 'T', 'F', kNoTableCode, kNoTableCode, 'U'}, "[ABC01XY01] Standard Allowance Table code Q", 0, 25},
      {{'S', 'Q', 'F', kNoTableCode, kNoTableCode, 'U'}, "[ABC01XY01] Substandard Allowance Table code Q", 160, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    // A new error file and level per row, so the message found is the one for this row's item.
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$PX.ERR"));
    InHand().PolicyErrorLevel = 0;
    PricingInHand().PricingFrame = tPricingFrame{};
    PricingInHand().PricingFrame.Treaty = PricingInHand().TreatyTerms;
    PricingInHand().PricingFrame.Treaty.AllowanceCodes = c.codes;
    PricingInHand().CoveragePremium.Direct = 200;
    PricingInHand().CoveragePremium.Substandard = 50;
    SetUpAllowanceKey(InHand(), PricingInHand());
    AllowanceTables(InHand(), PricingInHand());
    tCessionPremiums pieces;
    pieces.Pieces[kPieceBase] = 200;
    pieces.Pieces[kPieceTable] = 50;
    Allowances(InHand(), PricingInHand(), pieces);
    EXPECT_NEAR(pieces.Pieces[kPieceBaseAllowance], c.baseAllowance, 1e-9);
    EXPECT_NEAR(pieces.Pieces[kPieceTableAllowance], c.tableAllowance, 1e-9);
    EXPECT_EQ(InHand().PolicyErrorLevel, 2);
    const std::string errors = Errors();
    // The key is shown with the code already in the star's place, and the plan with its padding,
    // so the search text depends on the ten characters of PlanCode.
    EXPECT_NE(errors.find("<AL00QXMN01 plan=WL        > for " + c.table + ". Correct"), std::string::npos) << errors;
    EXPECT_NE(errors.find("; priced at 0"), std::string::npos) << errors;
  }
  // Through the whole routine the cession is priced and written.
  PricingInHand().TreatyTerms.AllowanceCodes = {'Q', 'T', 'F', kNoTableCode, kNoTableCode, 'U'};
  // Takes the same missing code from TreatyTerms through the complete pricing, where an error
  // thrown at any step would lose the cession.
  EXPECT_NO_THROW(CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601));
  EXPECT_EQ(InHand().PolicyErrorLevel, 2);
  EXPECT_EQ(P()[kPieceBaseAllowance], 0);
}

// A negative table rate, or a premium charge, stamp duty or commission above
// 100 % of the premium, is reported (message 123, level 2) and priced at 0;
// an allowance above the premium (a first-year allowance the charge-back by
// years recovers) is kept.
TEST_F(CessionPricing, RatesOutsideTheirScaleArePricedAtZero) {
  // Takes the place of the fixture's tables. S is now -10 % and T 150 %; just these two exist, so
  // the rows set every other code to kNoTableCode to keep missing-table messages out of the way.
  Make({TableNamed("AL00SXMN01", {-1000}), TableNamed("AL00TXMN01", {15000})});
  struct Case {
    const char* name;
    uint8_t standardCode;
    int32_t charge, dutyPerPremium;
    double commission;
    double baseAllowance, premiumCharge, stampDuty, commissionAllowance;
    std::vector<std::string> said;
  };
  // The premium override prices the base premium: 2.50 per 1,000 of 50,000 = 125.
  // Stamp duty on the amount: 50,000 / 10 x 0.1 % = 5.00.
  const std::vector<Case> cases{
      {"negative allowance", 'S', 2000, 500, 0.1, 0, 2.50, 5.00 + 0.63, 12.50,
       {"[ABC01XY01] Standard Allowance Table code S <AL00SXMN01> rate -10.000%; priced at 0"}},
      {"allowance above the premium", 'T', 2000, 500, 0.1, 187.50, 2.50, 5.00 + 0.63, -6.25, {}},
      {"charges above 100 %", 'T', 100001, 100001, 1.5, 187.50, 0, 5.00, 0,
       {"[ABC01XY01] Premium Charge rate 100.001%", "[ABC01XY01] Stamp Duty per Premium rate 100.001%",
        "[ABC01XY01] Commission rate 150.000%"}},
      {"negative charges", 'T', -1, -2000, -0.1, 187.50, 0, 5.00, 0,
       {"[ABC01XY01] Premium Charge rate -0.001%", "[ABC01XY01] Stamp Duty per Premium rate -2.000%",
        "[ABC01XY01] Commission rate -10.000%"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(ratetest::OpenErrors(dir / "t$PX.ERR"));
    InHand().PolicyErrorLevel = 0;
    base.TrailerAmounts = {};
    base.TrailerAmounts[2] = Applying(' ', 2.5);
    PricingInHand().TreatyTerms.AllowanceCodes = {c.standardCode, kNoTableCode, kNoTableCode,
                                                  kNoTableCode,   kNoTableCode, kNoTableCode};
    PricingInHand().TreatyTerms.PremiumChargeRate = c.charge;
    PricingInHand().TreatyTerms.StampDutyPerPremium = c.dutyPerPremium;
    PricingInHand().TreatyTerms.StampDutyPerAmount = 100;
    PricingInHand().TreatyTerms.CommissionRate = c.commission;
    InHand().PremiumPieces = tCessionPremiums{};
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    EXPECT_NEAR(P()[kPieceBase], 125, 1e-9);
    EXPECT_NEAR(P()[kPieceBaseAllowance], c.baseAllowance, 1e-9);
    EXPECT_NEAR(P()[kPiecePremiumCharge], c.premiumCharge, 1e-9);
    // When the rate per premium is refused, only that part of the duty goes to 0 and the 5.00 on
    // the amount remains. With a valid rate, 0.5 % of 125 is 0.625 and is rounded to 0.63.
    EXPECT_NEAR(P()[kPieceStampDuty], c.stampDuty, 1e-9);
    EXPECT_NEAR(P()[kPieceMiscellaneousAllowance], c.commissionAllowance, 1e-9);
    // However many rates of one cession are refused, the level is 2; it does not add up with the
    // number of messages.
    EXPECT_EQ(InHand().PolicyErrorLevel, c.said.empty() ? 0 : 2);
    const std::string errors = Errors();
    for (const std::string& s : c.said) EXPECT_NE(errors.find(s), std::string::npos) << s << "\n" << errors;
  }
}

// Amounts are kept as whole cents in a signed 32-bit number, which ends at 21,474,836.47. The
// override gives 1e9 times 50 units, far above it, and an error is wanted here rather than a
// cut-off amount.
TEST_F(CessionPricing, APieceBeyondThirtyTwoBitCentsFailsThePolicy) {
  base.TrailerAmounts = {};
  base.TrailerAmounts[2] = Applying(' ', 1e9);  // 50 billion a year
  EXPECT_THROW(CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601), tEngineRangeError);
}

// The face for the date is multiplied by the ceded share of one half. The share applies only when
// there is a monthly record and the plan does not keep a monthly face of its own; then the result
// also replaces the ceded amount at risk.
TEST_F(CessionPricing, TheCededFaceFromTheMonthlyFaceTrailer) {
  struct Case {
    bool planMonthlyFace;
    bool record;
    int32_t faceForDate;
    int32_t cededFace;
    int32_t cededAmountAtRisk;
  };
  // Ceded 50,000 of the RI face 100,000.
  const std::vector<Case> cases{
      {false, false, 80001, 50000, 7},  // no record: exactly CededAmount, nothing else changes
      {true, true, 80001, 50000, 7},    // the plan keeps its own monthly face
      {false, true, 80001, 40001, 40001},  // half of 80,001 is 40,000.5: the half goes up
      {false, true, 80003, 40002, 40002},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faceForDate);
    PricingInHand().PremiumPlan.MonthlyFace = c.planMonthlyFace;
    PricingInHand().PricingCession.MonthlyFaceRecord = c.record;
    PricingInHand().PricingCession.CoverageFaceForDate = c.faceForDate;
    // 7 is a value no share can give here, so it shows whether the amount at risk was replaced or
    // left alone.
    PricingInHand().PricingCession.CededAmountAtRisk = 7;
    EXPECT_EQ(ReinsuredFaceFromTrailer(InHand(), PricingInHand()), c.cededFace);
    EXPECT_EQ(PricingInHand().PricingCession.CededAmountAtRisk, c.cededAmountAtRisk);
  }
}

// The name has ten characters with its blank at the end. "No TY Key", the text used for an item
// without a table, is treated like any key that is not on file and raises no error.
TEST_F(CessionPricing, ATreatyNotFoundIsNamedNotFound) {
  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "No TY Key"), "NOT FOUND ");
  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "QQQ01QQ01"),
            "NOT FOUND ");  // no treaty file holds it
}

// The cession amounts of a transaction from the RE list of the coverage:
// a fixed cession of 50,000 or a quarter of the RI face of 100,000, with a
// stored amount at risk of 40,000.
class CessionPricingAmounts : public CessionPricing {
 protected:
  // The one cession in the RE list. The list points into the fixture, so the node has to stay in
  // place until TearDown has cleared the pointers.
  tRENode node;
  tRiderRecord rider;

  // Starts from the fixture above and adds the coverage's cession list. Some of the records set
  // here, such as RI and RE, are shared by the whole program, so they are filled again from new
  // values and not just adjusted.
  void SetUp() override {
    CessionPricing::SetUp();
    Xtr.V.StatusRecord = {};  // the extract record in hand terminates nothing
    RI.Working = tRINode{};
    RIFace(RI.Working.Values) = 100000;
    RE.Working = tRENode{};
    node = tRENode{};
    REReinsurer(node.Values) = "XY";
    node.Values.TreatyKey = "ABC01XY01";
    node.Values.TypeLetter1 = 'A';
    node.Values.Status[0] = 1;
    node.Values.CededAmount = 50000;
    // Differs from the ceded 50,000 on purpose, so that a result tells which of the two amounts
    // was taken.
    RECededAmountAtRisk(node.Values) = 40000;
    RE.Head = RE.Current = &node;
    rider = tRiderRecord{};
    rider.RiderNumber = 1;
    rider.Face = 100000;
    base.Next = &rider;
    InHand().MissingTrailerValues = false;
    ChangeMask = 0;
    ReversalMode = 0;
    // -1 cannot come out of the valid cases, so it shows that GetREAmounts gave up before it set
    // the amounts.
    InHand().CurrentTrx.Amount1 = InHand().CurrentTrx.Amount2 = -1;
    InHand().CurrentTrx.FacCharacter = ' ';
  }
  // Takes down the pointers into this fixture first: RE outlives the test and would otherwise go
  // on pointing at a destroyed node.
  void TearDown() override {
    RE.Head = RE.Current = nullptr;
    base.Next = nullptr;
    CessionPricing::TearDown();
  }
};

// GetREAmounts returns true when the cession is to be skipped. The base coverage takes the stored
// amount at risk, a rider takes the ceded amount, and with a ratio 0.25 of 100,000 gives 25,000
// for both. A cession not taken is skipped unless its keep flag is set.
TEST_F(CessionPricingAmounts, TheCededFaceAndAmountAtRiskOfTheCession) {
  struct Case {
    const char* name;
    bool onRider;
    bool ratio;            // a quarter of the RI face instead of the fixed 50,000
    uint8_t status;        // 8: not taken
    bool keep;
    bool missingTrailers;
    std::string reason;
    bool skipped;
    char typeLetter;       // what CurrentTrx takes
    int32_t face, aar;     // -1: not set
  };
  const std::vector<Case> cases{
      {"base: the stored amount at risk", false, false, 1, false, false, "RN", false, 'A', 50000, 40000},
      {"rider: the ceded amount", true, false, 1, false, false, "RN", false, 'A', 50000, 50000},
      {"ratio: exactly CededAmount", true, true, 1, false, false, "RN", false, 'A', 25000, 25000},
      {"not taken", false, false, 8, false, false, "RN", true, 'A', -1, -1},
      {"not taken but kept", false, false, 8, true, false, "RN", false, 'A', 50000, 40000},
      {"trailer values missing", false, false, 1, false, true, "RN", true, ' ', -1, -1},
      {"trailer values missing on NB", false, false, 1, false, true, "NB", false, 'A', 50000, 40000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row runs on a complete new set of records, because GetREAmounts writes to the working
    // record and to the run. Each SetUp in the loop is paired with a TearDown, and the one after
    // the loop serves the TearDown that GoogleTest calls itself.
    SetUp();
    InHand().Rider = c.onRider ? &rider : &base;
    node.Values.Status[0] = c.status;
    REKeepFlag(node.Values) = c.keep ? 1 : 0;
    if (c.ratio) {
      node.Values.RatioSwitch = 1;
      node.Values.CededRatio = 0.25;
    }
    InHand().MissingTrailerValues = c.missingTrailers;
    EXPECT_EQ(GetREAmounts(InHand(), PricingInHand(), AllocationInHand(), SelectionInHand(), RunInputs(),
                           InHand().Rider, true, "RN", 20250601, c.reason),
              c.skipped);
    EXPECT_TRUE(PricingInHand().CessionRecordLoaded);
    // Keeps the stored amount as found, even for a rider or a skipped cession, where the priced
    // amount is another one or is not set.
    EXPECT_EQ(PricingInHand().FoundCessionAmountAtRisk, 40000);
    // Shows how far a skipped cession came: one not taken has already passed on its type letter,
    // while one with missing trailer values stops before that and leaves the blank from SetUp.
    EXPECT_EQ(InHand().CurrentTrx.FacCharacter, c.typeLetter);
    EXPECT_EQ(InHand().CurrentTrx.Amount1, c.face);
    EXPECT_EQ(InHand().CurrentTrx.Amount2, c.aar);
    if (!c.skipped) {
      EXPECT_EQ(PricingInHand().RateCoverage.TrxFace, c.face);
      EXPECT_EQ(PricingInHand().RateCoverage.TrxAmountAtRisk, c.aar);
      // The amount is written to the working record, the rate coverage and the pricing cession
      // alike; later steps read different ones of these, so they have to agree.
      EXPECT_EQ(RECededAmountAtRisk(RE.Working.Values), c.aar);
      EXPECT_EQ(PricingInHand().PricingCession.CededAmountAtRisk, c.aar);
      EXPECT_EQ(InHand().CurrentTrx.ShareCode, "XY");
    }
    EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
    TearDown();
  }
  SetUp();
}

// The checks report but do not correct: the cession is still priced and its amount stays as
// stored. An amount above the face counts only under FaceCheck and for other reinsurers. Zero is
// accepted for the claim code DC, while a negative amount is reported there too.
TEST_F(CessionPricingAmounts, AnAmountAtRiskAboveTheFaceOrBelowOneIsReported) {
  struct Case {
    const char* name;
    int32_t storedAAR;
    bool faceCheck;
    std::string reinsurer;
    std::string code;
    uint8_t level;
    const char* message;  // nullptr: none
  };
  const std::vector<Case> cases{
      {"above the face under the check", 60000, true, "XY", "RN", 3,
       "XY:ABC01XY01 Dur: 3 Ceded AAR=60,000 Ceded Face=50,000"},
      {"above the face without the check", 60000, false, "XY", "RN", 0, nullptr},
      {"above the face, the company's own", 60000, true, "ZZ", "RN", 0, nullptr},
      {"zero on the base coverage", 0, false, "XY", "RN", 2, "XY:ABC01XY01 Dur: 3"},
      {"zero for a claim", 0, false, "XY", "DC", 0, nullptr},
      {"negative for a claim", -5, false, "XY", "DC", 2, "XY:ABC01XY01 Dur: 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    // The message gives the policy year as its duration, hence "Dur: 3" in the expected texts.
    InHand().CurrentTrx.PolicyYear = 3;
    REReinsurer(node.Values) = c.reinsurer;
    RECededAmountAtRisk(node.Values) = c.storedAAR;
    PricingInHand().PricingOptions.FaceCheck = c.faceCheck;
    EXPECT_FALSE(GetREAmounts(InHand(), PricingInHand(), AllocationInHand(), SelectionInHand(), RunInputs(), &base,
                              true, c.code, 20250601, "  "));
    EXPECT_EQ(InHand().CurrentTrx.Amount2, c.storedAAR);
    EXPECT_EQ(InHand().PolicyErrorLevel, c.level);
    const std::string errors = Errors();
    if (c.message)
      EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    else
      EXPECT_EQ(errors.find("Ceded AAR"), std::string::npos) << errors;
    TearDown();
  }
  SetUp();
}

// With no list at all the record already in RE.Working is used, and no loaded record is noted.
// Such a cession counts as the last node, so a shared extract amount is used up by it.
TEST_F(CessionPricingAmounts, WithoutACurrentCessionTheWorkingRecordIsPriced) {
  RE.Working = node;
  RE.Head = RE.Current = nullptr;
  EXPECT_FALSE(GetREAmounts(InHand(), PricingInHand(), AllocationInHand(), SelectionInHand(), RunInputs(), &base, true,
                            "RN", 20250601, "  "));
  EXPECT_FALSE(PricingInHand().CessionRecordLoaded);
  EXPECT_EQ(InHand().CurrentTrx.Amount1, 50000);
  EXPECT_TRUE(PricingInHand().PricingCession.LastNode);
}

// The extract's action code prices a cession at no premium (1050); so does
// the reversal to the extract's reverse-to date, which raises the flag while
// it runs (1051 when that date is not before the policy date).
TEST_F(CessionPricingAmounts, TheActionCodeAndTheReverseToDatePriceNoPieces) {
  struct Case {
    const char* name;
    bool actionCode;
    bool reverseToField;  // the layout defines the reverse-to date
    int32_t reverseTo;
    double basePiece;
    const char* message;  // nullptr: neither 1050 nor 1051
  };
  // The first row shows that the reverse-to date does nothing without the action code. The others
  // go through the date boundary: after or equal to the policy date of 20240105 gives 1051, an
  // earlier date or an undefined field gives 1050.
  const std::vector<Case> cases{
      {"no action code", false, true, 20240201, 125, nullptr},
      {"action code", true, false, 0, 0, "1050"},
      {"reverse-to date after the policy date", true, true, 20240201, 0, "1051"},
      {"reverse-to date on the policy date", true, true, 20240105, 0, "1051"},
      {"reverse-to date before the policy date", true, true, 20231201, 0, "1050"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    base.TrailerAmounts[2] = Applying(' ', 2.5);  // a base premium of 125
    // Set before GetREAmounts, which carries the flag into the pricing cession;
    // CalculateReinsurancePremiums then acts on what it finds there.
    RunInputs().XtrEngine.ActionCodeFlag = c.actionCode;
    Xtr.Layout.Loc[RxxOR] = c.reverseToField ? XtrLocator{120, 8} : XtrLocator{};
    Xtr.V.RxxOR = c.reverseTo;
    Xtr.V.POxxxxD = 20240105;
    ASSERT_FALSE(GetREAmounts(InHand(), PricingInHand(), AllocationInHand(), SelectionInHand(), RunInputs(), &base,
                              true, "RN", 20250601, "  "));
    EXPECT_EQ(PricingInHand().PricingCession.ActionCodeSet, c.actionCode);
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    EXPECT_NEAR(P()[kPieceBase], c.basePiece, 1e-9);
    const std::string errors = Errors();
    // Looks for both numbers in every row, so a row fails if the other message appears as well as
    // when its own is absent.
    for (const char* number : {"1050", "1051"})
      EXPECT_EQ(errors.find(number) != std::string::npos, c.message && std::string(c.message) == number)
          << number << "\n" << errors;
    TearDown();
  }
  // The flag, the locator and both dates belong to the run's inputs and the extract, outside the
  // fixture's own members, so they are put back by hand and not left for a later test.
  RunInputs().XtrEngine.ActionCodeFlag = false;
  Xtr.Layout.Loc[RxxOR] = XtrLocator{};
  Xtr.V.RxxOR = Xtr.V.POxxxxD = 0;
  SetUp();
}

// A fixed band in the treaty wins over the face. Otherwise the band is the last one whose lower
// bound the face reaches, the bound included: 59,999 gives band 1 and exactly 150,000 gives band
// 3. Treaty mode 'P' takes the policy's premium mode.
TEST_F(CessionPricing, TheCessionsBandAndPremiumMode) {
  struct Case {
    char fixedBand;         // blank: by the treaty's bounds 0, 60,000, 150,000
    int32_t face;
    uint8_t band;
    char treatyMode;
    char cessionMode;
  };
  const std::vector<Case> cases{
      {'3', 100000, 3, 'P', 'Q'},  // the treaty's fixed band; mode 'P' follows the policy
      {' ', 100000, 2, 'A', 'A'},
      {' ', 59999, 1, ' ', 'A'},
      {' ', 150000, 3, 'P', 'Q'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    tTreatyImage treaty;
    treaty.Bytes[kTYImageFixedBand] = static_cast<uint8_t>(c.fixedBand);
    // The bounds of the bands lie 26 bytes apart in the treaty image; these are the second and the
    // third, and the first stays at 0.
    treaty.SetInt32(kTYImageBands + 26, 60000);
    treaty.SetInt32(kTYImageBands + 52, 150000);
    treaty.Bytes[kTYImageBandSource] = 'T';
    InHand().TreatyInHand = &treaty;
    PricingInHand().RateCoverage.Face = c.face;
    PricingInHand().TreatyTerms.PremiumMode = c.treatyMode;
    // The routine overwrites this mode, so both modes are set again for each row.
    PricingInHand().PricingCession.PremiumMode = 'A';
    PricingInHand().PricingCession.POPremiumMode = 'Q';
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    // The image is local to the loop, so the pointer is cleared before the image ends.
    InHand().TreatyInHand = nullptr;
    EXPECT_EQ(PricingInHand().RateCoverage.Band, c.band);
    // The band is the last digit of the ten-character table key, so it decides which allowance
    // table is read: a face of 100,000 with fixed band 3 asks for a key ending in 03.
    EXPECT_EQ(PricingInHand().PricingFrame.AllowanceKey[9], static_cast<char>('0' + c.band));
    EXPECT_EQ(PricingInHand().PricingCession.PremiumMode, c.cessionMode);
  }
}

// XY's entry applies while XY is priced: 5.00 times 50 units is 250, with a fee of 7. The
// coverage's own values have to be back for the next cession, so AB is priced before and after and
// must get 125 and 3 both times.
TEST_F(CessionPricing, AReinsurersOwnOverridesHoldForItsCessionOnly) {
  // The coverage's premium override is 2.50 per 1,000; reinsurer XY's entry
  // in the participation list carries 5.00 per 1,000 and a renewal fee of 7.
  base.TrailerAmounts = {};
  base.TrailerAmounts[2] = Applying(' ', 2.5);
  // The second entry is the renewal fee, which the RN transaction of the fixture uses.
  base.PremiumPercentages = {0, 3};
  tRPRecord xy;
  xy.Reinsurer = "XY";
  xy.Premium = 1;
  xy.TrailerAmounts[2] = Applying(' ', 5.0);
  xy.PremiumPercentages = {0, 7};
  InHand().RP0 = &xy;
  const auto coverageOwn = base.TrailerAmounts;
  // Clears the pieces before each call and returns the two values as a copy, so the next call
  // cannot change a result already taken.
  auto price = [&](const std::string& reinsurer) {
    PricingInHand().RateCoverage.Reinsurer = reinsurer;
    InHand().PremiumPieces = tCessionPremiums{};
    CalculateReinsurancePremiums(InHand(), PricingInHand(), 1, false, 20250601);
    return std::make_pair(P()[kPieceBase], P()[kPieceFee]);
  };
  const auto ab1 = price("AB");
  const auto xy1 = price("XY");
  const auto ab2 = price("AB");
  // The cursor is cleared with the list head, since the search for a reinsurer's entry may have
  // left it on the local record xy.
  InHand().RP0 = InHand().RPCursor = nullptr;
  EXPECT_NEAR(ab1.first, 125, 1e-9);
  EXPECT_NEAR(ab1.second, 3, 1e-9);
  EXPECT_NEAR(xy1.first, 250, 1e-9);
  EXPECT_NEAR(xy1.second, 7, 1e-9);
  EXPECT_EQ(ab1, ab2);
  EXPECT_EQ(base.TrailerAmounts[2].Amount, coverageOwn[2].Amount);
  EXPECT_EQ(base.PremiumPercentages[1], 3);
}

// Sorts out which fee wins. The treaty's table fee replaces the coverage's 12 if the treaty
// charges one. Under a premium override the trailer's own fee stays, unless the fee option asks
// for the treaty's. Marks for no fee and the rule for riders then bring it to 0.
TEST_F(CessionPricing, TheTreatysPolicyFee) {
  struct Case {
    const char* name;
    bool chargesFee;
    bool premiumOverride;
    bool trailerFee;
    bool feeOption;
    bool noFee;
    bool extractNoFee;
    bool keepsFee;
    bool onRider;
    int allowanceIndex;
    double fee;
    uint8_t source;
  };
  // The treaty's fee table: 50 in the first year, 30 after; the coverage's own fee is 12.
  const std::vector<Case> cases{
      {"the treaty's fee", true, false, false, false, false, false, false, false, 0, 50, 2},
      {"second year", true, false, false, false, false, false, false, false, 1, 30, 2},
      {"no treaty fee", false, false, false, false, false, false, false, false, 0, 12, 0},
      {"override with the trailer's fee", true, true, true, false, false, false, false, false, 0, 12, 0},
      {"override without a trailer fee", true, true, false, false, false, false, false, false, 0, 50, 2},
      {"override, fee option, no percentages", true, true, true, true, false, false, false, false, 0, 50, 2},
      {"no-fee mark", true, false, false, false, true, false, false, false, 0, 0, 0},
      {"extract without fee", true, false, false, false, false, true, false, false, 0, 0, 2},
      {"extract without fee, treaty keeps it", true, false, false, false, false, true, true, false, 0, 50, 2},
      {"rider, fees on the base only", true, false, false, false, false, false, false, true, 0, 0, 2},
  };
  // The fifth character of the name is blank and stays so, as the fee table has no code to put
  // there. 5000 is a fee of 50.00, since amounts in this table are in cents.
  Make({TableNamed("FE00 XMN01", {5000, 3000})});
  // Copied from base so that it differs in its rider number alone; with FeeOnBaseOnly set in all
  // rows, that number is what removes its fee.
  tRiderRecord rider = base;
  rider.RiderNumber = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InHand().Rider = c.onRider ? &rider : &base;
    // Set through the Rider pointer, so the row's overrides reach the record that is priced, be it
    // the base or the local rider.
    InHand().Rider->TrailerAmounts = {};
    if (c.premiumOverride) InHand().Rider->TrailerAmounts[2] = Applying(' ', 2.5);
    PricingInHand().PricingFrame = tPricingFrame{};
    PricingInHand().PricingFrame.Treaty = PricingInHand().TreatyTerms;
    PricingInHand().PricingFrame.Treaty.ChargesFee = c.chargesFee;
    PricingInHand().PricingFrame.Treaty.PolicyFeeSpec = tRateSpec::FromText("DFE00");
    PricingInHand().PricingFrame.Treaty.KeepsFee = c.keepsFee;
    PricingInHand().PricingFrame.Treaty.FeeOnBaseOnly = true;
    // Counts from 0, so 1 picks the second entry of the fee table, 30.
    PricingInHand().PricingFrame.AllowanceIndex = c.allowanceIndex;
    PricingInHand().PricingFrame.NoFee = c.noFee;
    PricingInHand().PricingCession.TrailerFoundFee = c.trailerFee;
    PricingInHand().PricingCession.ExtractNoFee = c.extractNoFee;
    PricingInHand().PricingCession.FeeBit = false;
    PricingInHand().PricingOptions.TreatyFeeOption = c.feeOption;
    PricingInHand().CoveragePremium = tCoveragePremium{};
    // The coverage's own fee has an amount unlike both table entries, so the result shows where
    // the fee came from.
    PricingInHand().CoveragePremium.PolicyFee = 12;
    InHand().CessionRateSources.fill(0);
    tCessionPremiums pieces;
    CessionPieces(InHand(), PricingInHand(), pieces);
    EXPECT_NEAR(pieces.Pieces[kPieceFee], c.fee, 1e-9);
    EXPECT_EQ(InHand().CessionRateSources[kSourceFee], c.source);
    if (c.source == 2) {
      EXPECT_EQ(PricingInHand().PricingFrame.PremiumKeyFields[4], "FE00 XMN01  ");
    }
  }
  // The rider is local to this test, so the run must not be left pointing at it.
  InHand().Rider = &base;
  EXPECT_EQ(InHand().PolicyErrorLevel, 0) << Errors();
}

// The name is the same as for any treaty not found, but the treaty image is given the rule of the
// participation list's head, so the steps that read the risk method from the image still have one
// to work with.
TEST_F(CessionPricing, ATreatyNotFoundTakesTheParticipationListsMethod) {
  tRPRecord head;
  head.TreatyRule = 2;
  InHand().RP0 = &head;
  EXPECT_EQ(GetTYName(InHand(), PricingInHand(), SelectionInHand(), "QQQ01QQ01"), "NOT FOUND ");
  // The head is a local record, so the list is detached once GetTYName has read it; the check that
  // follows looks at the image alone.
  InHand().RP0 = nullptr;
  EXPECT_EQ(TY.Image.Byte(kTYImageRiskMethod), 2);
}

}  // namespace cessionpricingtest
