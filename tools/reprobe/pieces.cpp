// vtreprobe pieces FOLDER --cases FILE: the thirteen premium pieces of one
// cession for each line of FILE, priced by CalculateReinsurancePremiums from
// the rate file FOLDER/RF (premium, allowance and charge-back tables).
//
// The coverage is a base coverage of the RI face, unit 1,000, ceded in part
// to reinsurer XY under treaty ABC01XY01 (company ZZ), priced on the face. A
// line: a case name, then key=value words (defaults in brackets):
//   face [200000] ceded [100000] aar [ceded] age [35] year [1] rating [1000]
//   fe1 fe1years                 the coverage: RI face, ceded face, ceded amount at
//                                risk, issue age, policy year, table rating, flat extra
//   code [RN] reason [--] date [20250601] change [20250601]
//                                the transaction ("--": blank reason), the change date
//   yrt [SYRT01] sub [SSUB01] multiple [0]
//                                the treaty's band-1 scale, substandard table, table multiple
//   allowspec [DAL00*] allow [S,T,F,E,E,U]
//                                allowance kind and key, the six allowance codes ("-": none)
//   felimit [0] fee [none]       flat-extra year limit; the treaty's policy-fee table
//   cbmethod cbspec cbcodes      charge-back method letter, kind and key, the five codes
//   charge duty dutyamount dutypolicy [0]
//                                premium charge and stamp duty per premium and per
//                                amount in 1/100000, stamp duty per policy
//   net dutynet feeincl [0]      the charge, the stamp duty on net premium; fee included
//   commission [0] exempt [none] the treaty's commission rate; the exempt codes
//   annual actual [0] share [1]  the extract's premium for the coverage; the factor
//   termination [0]              the extract's status ends the coverage
// Output per case: the five premiums, the five allowances, the charge-back,
// premium charge and stamp duty; the source texts of the fifteen sources the
// engine uses (0-14); the X5 key fields; the policy's error level and the
// zero-premium list. A pricing failure prints "failed:" and its text.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "records/txrecords.h"
#include "reinsurance/cessionpricing.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/premiumrates.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/ratelookup.h"
#include "reinsurance/reinsurancepremium.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"
#include "tools/toolrun.h"

namespace reprobe {
namespace {

std::string Money(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v + 0.0);
  return b;
}

std::array<uint8_t, 6> Codes(const std::string& text, size_t count) {
  std::array<uint8_t, 6> codes{};
  codes.fill(kNoTableCode);
  std::istringstream parts(text);
  size_t i = 0;
  for (std::string c; std::getline(parts, c, ',') && i < count; ++i)
    codes[i] = c.empty() || c == "-" ? kNoTableCode : static_cast<uint8_t>(c[0]);
  return codes;
}

void Print(const std::string& name) {
  const auto& p = InHand().PremiumPieces.Pieces;
  auto group = [&](size_t first) {
    return "base=" + Money(p[first]) + " flatextra=" + Money(p[first + 1]) + " misc=" + Money(p[first + 2]) +
           " table=" + Money(p[first + 3]) + " fee=" + Money(p[first + 4]);
  };
  std::string sources;
  for (size_t i = 0; i < 15; ++i) sources += (i ? "|" : "") + tX5Class::SourceCodeText(InHand().CessionRateSources[i]);
  auto keys = [](const std::array<std::string, 5>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "|" : "") + fields[i];
    return text;
  };
  std::cout << name << "\n"
            << "  premiums   " << group(kPieceBase) << "\n"
            << "  allowances " << group(kPieceBaseAllowance) << "\n"
            << "  chargeback=" << Money(p[kPieceChargeBack]) << " charge=" << Money(p[kPiecePremiumCharge])
            << " stampduty=" << Money(p[kPieceStampDuty]) << "\n"
            << "  sources " << sources << "\n"
            << "  keys standard=" << InHand().Rider->StandardRateKey
            << " substandard=" << InHand().Rider->SubstandardRateKey
            << " premium=" << keys(PricingInHand().PricingFrame.PremiumKeyFields)
            << " allowance=" << keys(PricingInHand().PricingFrame.AllowanceKeyFields)
            << " chargeback=" << PricingInHand().PricingFrame.ChargeBackKeyField << "\n"
            << "  level=" << int(InHand().PolicyErrorLevel) << " zerolist=" << PricingInHand().ZeroPremiumList << "\n";
}

}  // namespace

int Pieces(const std::string& folder, const std::string& casesPath) {
  static tRFClass company;
  if (!std::filesystem::exists(folder + "/RF") ||
      !company.OpenFile("RF", folder + "/", "Rate File", "000a", 652, false, false)) {
    std::cerr << "vtreprobe: no rate file in " << folder << "\n";
    return 1;
  }
  PricingInHand().RateFiles = tRateFiles{&company, &company, &company, &company};
  ClearRateCache(PricingInHand());
  std::string text, error;
  if (!tooling::ReadInputFile(casesPath, text, error)) {
    std::cerr << "vtreprobe: cannot read " << casesPath << " (" << error << ")\n";
    company.CloseFile();
    return 1;
  }
  EnsureEngineStateConnected();
  std::istringstream lines(text);
  int result = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#') continue;
    std::map<std::string, std::string> v;
    for (std::string w; words >> w;) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) {
        std::cerr << "vtreprobe: " << name << ": " << w << " is not key=value\n";
        result = 1;
        break;
      }
      v[w.substr(0, eq)] = w.substr(eq + 1);
    }
    if (result) break;
    auto num = [&](const char* key, double fallback) { return v.count(key) ? std::stod(v[key]) : fallback; };
    auto word = [&](const char* key, const std::string& fallback) { return v.count(key) ? v[key] : fallback; };
    auto blank = [](std::string s) {
      for (char& c : s)
        if (c == '-') c = ' ';
      return s;
    };

    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().OverrideAmounts = {1, 1, 0};
    PricingInHand().RateSources = tRateSources{};
    ClearRateBlocks(PricingInHand());
    PricingInHand().DirectRates = PricingInHand().CurrentRates = tRateBlock{};
    PricingInHand().CoveragePremium = tCoveragePremium{};
    PricingInHand().PremiumOptions = tPremiumOptions{};
    const int32_t face = static_cast<int32_t>(num("face", 200000));
    const int32_t ceded = static_cast<int32_t>(num("ceded", 100000));
    const int32_t aar = static_cast<int32_t>(num("aar", ceded));
    const int year = static_cast<int>(num("year", 1));
    tRiderRecord base;
    base.PlanCode = "BASE      ";
    base.UnitAmount = 1000;
    base.Face = base.AmtAtRisk = face;
    base.BenefitPeriod = 100;
    base.ExtractPremium.Annual = num("annual", 0);
    base.ExtractPremium.Actual = num("actual", 0);
    InHand().BasePolicy = InHand().Rider = &base;
    InHand().RP0 = InHand().RPCursor = nullptr;

    PricingInHand().RateCoverage = tRateCoverage{};
    PricingInHand().RateCoverage.Reinsurer = "XY";
    PricingInHand().RateCoverage.CompanyCode = "ZZ";
    PricingInHand().RateCoverage.TreatyKey = "ABC01XY01";
    PricingInHand().RateCoverage.Face = face;
    PricingInHand().RateCoverage.CededAmount = PricingInHand().RateCoverage.TrxFace = ceded;
    PricingInHand().RateCoverage.TrxAmountAtRisk = aar;
    PricingInHand().RateCoverage.IssueAge = PricingInHand().RateCoverage.POIssueAge =
        static_cast<uint8_t>(num("age", 35));
    PricingInHand().RateCoverage.Rating = static_cast<int16_t>(num("rating", 1000));
    PricingInHand().RateCoverage.FlatExtra1 = num("fe1", 0);
    PricingInHand().RateCoverage.FlatExtra1Years = static_cast<uint8_t>(num("fe1years", 0));

    PricingInHand().PremiumPlan = tPlanPremiumTerms{};
    PricingInHand().PremiumPlan.Periods[0].Length = 100;
    PricingInHand().PremiumPlan.Periods[0].IndexCode = 1;
    PricingInHand().BasePremiumPlan = PricingInHand().PremiumPlan;
    PricingInHand().BasePremiumPlan.TableEndAge = 120;
    PricingInHand().TreatyPremium = tTreatyPremiumTerms{};
    PricingInHand().TreatyPremium.PremiumBasis = 'F';
    PricingInHand().TreatyPremium.Bands[0].Standard = tRateSpec::FromText(word("yrt", "SYRT01"));
    PricingInHand().TreatyPremium.Bands[0].Substandard = tRateSpec::FromText(word("sub", "SSUB01"));
    PricingInHand().TreatyPremium.TableMultiple = static_cast<uint8_t>(num("multiple", 0));

    PricingInHand().TreatyTerms = tPricingTerms{};
    tPricingTerms& t = PricingInHand().TreatyTerms;
    t.Key = "ABC01XY01";
    t.AllowanceSpec = tRateSpec::FromText(word("allowspec", "DAL00*"));
    t.AllowanceCodes = Codes(word("allow", "S,T,F,E,E,U"), 6);
    t.FlatExtraYearLimit = static_cast<uint8_t>(num("felimit", 0));
    t.ChargesFee = v.count("fee") != 0;
    t.PolicyFeeSpec = tRateSpec::FromText(word("fee", ""));
    t.ChargeBackMethod = word("cbmethod", "-")[0] == '-' ? ' ' : word("cbmethod", "-")[0];
    t.ChargeBackSpec = tRateSpec::FromText(word("cbspec", ""));
    const auto cb = Codes(word("cbcodes", ""), 5);
    std::copy(cb.begin(), cb.begin() + 5, t.ChargeBackCodes.begin());
    t.PremiumChargeRate = static_cast<int32_t>(num("charge", 0));
    t.StampDutyPerPremium = static_cast<int32_t>(num("duty", 0));
    t.StampDutyPerAmount = static_cast<int32_t>(num("dutyamount", 0));
    t.StampDutyPerPolicy = num("dutypolicy", 0);
    t.PremiumChargeOnNet = num("net", 0) != 0;
    t.StampDutyOnNet = num("dutynet", 0) != 0;
    t.FeeInCharges = num("feeincl", 0) != 0;
    t.CommissionRate = num("commission", 0);

    PricingInHand().PricingOptions = tPricingOptions{};
    PricingInHand().PricingOptions.ExemptCodes = word("exempt", "");
    PricingInHand().PricingCession = tPricingCession{};
    PricingInHand().PricingCession.CededAmountAtRisk = aar;
    PricingInHand().PricingCession.PolicyDate = 20200101;
    PricingInHand().PricingCession.ChangeDate = PricingInHand().PricingCession.REDate =
        static_cast<int32_t>(num("change", 20250601));
    PricingInHand().PricingCession.Termination = num("termination", 0) != 0;
    PricingInHand().TrxFactors = tTXFactorBlock{};
    PricingInHand().TrxFactors.ModeFactor = PricingInHand().TrxFactors.PeriodFactor = 1;
    PricingInHand().TrxFactors.ShareFactor = num("share", 1);
    InHand().CurrentTrx = tCurrentTrx{};
    InHand().CurrentTrx.TransactionCode = word("code", "RN");
    InHand().CurrentTrx.Reason = blank(word("reason", "--"));
    InHand().CurrentTrx.PolicyYear = static_cast<uint8_t>(year);
    InHand().PremiumPieces = tCessionPremiums{};
    InHand().CessionRateSources.fill(0);
    PricingInHand().SavedRateSources.fill(0);
    PricingInHand().ZeroPremiumList.clear();
    try {
      CalculateReinsurancePremiums(InHand(), PricingInHand(), year, false, static_cast<int32_t>(num("date", 20250601)));
      Print(name);
    } catch (const tEngineRangeError& e) {
      std::cout << name << "\n  failed: " << e.what() << "\n";
    }
  }
  InHand().BasePolicy = InHand().Rider = nullptr;
  PricingInHand().RateFiles = tRateFiles{};
  company.CloseFile();
  return result;
}

}  // namespace reprobe
