// vtreprobe premiums FOLDER --cases FILE: the direct premiums of a coverage
// and the reinsurance premiums of its cession, for each line of FILE, from
// the premium rate file FOLDER/RF (and the master rate file FOLDER/master/RF
// when there is one).
//
// A line: a case name, then key=value words:
//   face unit age year rating fe1 fe1years   the coverage (RI) values
//   table index length fee                      the plan's initial table, its index code and
//                                            length in years, the policy-fee table
//   blended=B1,B2,..                         blended direct rates over these band bounds
//   annual                                   the extract's annual premium
//   rider=1 percent=1                        a rider (percent: it has a participation entry)
//   treaty sub multiple basis                the treaty's band-1 tables, table multiple and
//                                            premium basis letter: the cession is priced too
// Output per case: the direct pieces, the rate, its decimals, the key and
// source of the table, the policy's error level; then the cession's pieces.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "core/picture.h"
#include "files/referenceglobals.h"
#include "reinsurance/directpremium.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"
#include "reinsurance/reinsurancepremium.h"
#include "tools/enginehand/enginehand.h"
#include "tools/reprobe/commands.h"
#include "tools/toolrun.h"

namespace reprobe {
namespace {

std::string Money(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

std::string Rate(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", v);
  return b;
}

std::string Pieces() {
  tPricingState& pricing = PricingInHand();
  return "direct=" + Money(pricing.CoveragePremium.Direct) +
         " substandard=" + Money(pricing.CoveragePremium.Substandard) +
         " fee=" + Money(pricing.CoveragePremium.PolicyFee) + " fe1=" + Money(pricing.CoveragePremium.FlatExtra1);
}

bool OpenRates(tRFClass& rf, const std::string& folder) {
  if (!std::filesystem::exists(folder + "/RF")) return false;
  return rf.OpenFile("RF", folder + "/", "Rate File", "000a", 652, false, false);
}

}  // namespace

int Premiums(const std::string& folder, const std::string& casesPath) {
  tPricingState& pricing = PricingInHand();
  static tRFClass company;
  static tRFClass master;
  if (!OpenRates(company, folder)) {
    std::cerr << "vtreprobe: no rate file in " << folder << "\n";
    return 1;
  }
  OpenRates(master, folder + "/master");
  pricing.RateFiles = tRateFiles{&company, &master, &company, &master};
  ClearRateCache(PricingInHand());
  std::string text, error;
  if (!tooling::ReadInputFile(casesPath, text, error)) {
    std::cerr << "vtreprobe: cannot read " << casesPath << " (" << error << ")\n";
    return 1;
  }
  EnsureEngineStateConnected();
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    if (!(words >> name) || name[0] == '#') continue;
    std::map<std::string, std::string> v;
    for (std::string w; words >> w;) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos) {
        std::cerr << "vtreprobe: " << name << ": " << w << " is not key=value\n";
        return 1;
      }
      v[w.substr(0, eq)] = w.substr(eq + 1);
    }
    auto num = [&](const char* key, double fallback) { return v.count(key) ? std::stod(v[key]) : fallback; };
    auto has = [&](const char* key) { return v.count(key) != 0; };

    InHand().PolicyErrorBlock = tPolicyErrorBlock{};
    InHand().OverrideAmounts = {1, 1, 0};
    pricing.RateSources = tRateSources{};
    ClearRateBlocks(PricingInHand());
    pricing.DirectRates = tRateBlock{};
    tRiderRecord base, rider;
    tRPRecord participation;
    const int32_t face = static_cast<int32_t>(num("face", 100000));
    base.PlanCode = "BASE      ";
    base.UnitAmount = num("unit", 1000);
    base.Face = base.AmtAtRisk = face;
    base.BenefitPeriod = 100;
    rider = base;
    rider.PlanCode = "RIDER     ";
    base.Next = &rider;
    InHand().BasePolicy = &base;
    InHand().Rider = has("rider") ? &rider : &base;
    InHand().RPCursor = has("percent") ? &participation : nullptr;
    pricing.RateCoverage = tRateCoverage{};
    pricing.RateCoverage.Reinsurer = "XY";
    pricing.RateCoverage.TreatyKey = "ABC01XY01";
    pricing.RateCoverage.Face = pricing.RateCoverage.TrxFace = pricing.RateCoverage.TrxAmountAtRisk = face;
    pricing.RateCoverage.IssueAge = pricing.RateCoverage.POIssueAge = static_cast<uint8_t>(num("age", 35));
    pricing.RateCoverage.Rating = static_cast<int16_t>(num("rating", 1000));
    pricing.RateCoverage.FlatExtra1 = num("fe1", 0);
    pricing.RateCoverage.FlatExtra1Years = static_cast<uint8_t>(num("fe1years", 0));
    pricing.RateCoverage.PolicyFee = num("ripolicyfee", 0);
    InHand().Rider->ExtractPremium.Annual = num("annual", 0);
    pricing.PremiumPlan = tPlanPremiumTerms{};
    pricing.PremiumPlan.Periods[0].RateRef = tRateSpec::FromText(has("table") ? v["table"] : "");
    pricing.PremiumPlan.Periods[0].Length = static_cast<uint8_t>(num("length", 100));
    pricing.PremiumPlan.Periods[0].IndexCode = static_cast<uint8_t>(num("index", 1));
    pricing.PremiumPlan.PolicyFeeSpec = tRateSpec::FromText(has("fee") ? v["fee"] : "");
    if (has("blended")) {
      pricing.PremiumPlan.Blended = pricing.PremiumPlan.PremiumOnFace = true;
      std::istringstream bounds(v["blended"]);
      size_t i = 0;
      for (std::string b; std::getline(bounds, b, ',') && i < pricing.PremiumPlan.BandBounds.size();)
        pricing.PremiumPlan.BandBounds[i++] = std::stoi(b);
    }
    pricing.BasePremiumPlan = pricing.PremiumPlan;
    pricing.BasePremiumPlan.TableEndAge = 120;
    pricing.TreatyPremium = tTreatyPremiumTerms{};
    pricing.TreatyPremium.Bands[0].Standard = tRateSpec::FromText(has("treaty") ? v["treaty"] : "");
    pricing.TreatyPremium.Bands[0].Substandard = tRateSpec::FromText(has("sub") ? v["sub"] : "");
    pricing.TreatyPremium.TableMultiple = static_cast<uint8_t>(num("multiple", 0));
    pricing.TreatyPremium.PremiumBasis = has("basis") ? v["basis"][0] : ' ';
    if (has("percent")) InHand().Rider->PercentOfPremium = 1;

    const int year = static_cast<int>(num("year", 1));
    std::cout << name << "\n";
    CalculateDirectPremiums(InHand(), PricingInHand(), pricing.RateCoverage.IssueAge, year);
    std::cout << "  direct  " << Pieces() << " rate=" << Rate(InHand().Rider->DirectRate)
              << " decimals=" << int(pricing.DirectRates.Decimals) << " key=" << InHand().Rider->PremiumKey
              << " source=" << int(pricing.RateSources.Base) << " level=" << int(InHand().PolicyErrorLevel) << "\n";
    if (has("treaty") || has("percent")) {
      if (has("percent")) InHand().Rider->PercentOfPremium = 1;
      GetReinsurancePremiums(InHand(), PricingInHand(), pricing.RateCoverage.IssueAge, year);
      std::cout << "  cession " << Pieces() << " key=" << InHand().Rider->StandardRateKey
                << " level=" << int(InHand().PolicyErrorLevel) << "\n";
    }
  }
  InHand().BasePolicy = InHand().Rider = nullptr;
  InHand().RPCursor = nullptr;
  pricing.RateFiles = tRateFiles{};
  company.CloseFile();
  master.CloseFile();
  return 0;
}

}  // namespace reprobe
