#include "reinsurance/ratelookup.h"

#include <array>
#include <cstring>

#include "core/messages.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/referenceglobals.h"
#include "files/treaty.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"

namespace {

tRFClass& Chosen(tRFClass* chosen, tRFClass& fallback) { return chosen ? *chosen : fallback; }

std::string Fit(const std::string& text, size_t n) { return PadRight(text, static_cast<int>(n)); }

// The text at `at` (length-prefixed, `width` characters) of a disability record.
void PutPrefixed(tRateDescriptor& d, size_t at, const std::string& text, const tRateDescriptor& keep, size_t width) {
  d[at] = static_cast<uint8_t>(width);
  for (size_t i = 0; i < width; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    d[at + 1 + i] = c == ' ' ? keep[at + 1 + i] : static_cast<uint8_t>(c);
  }
}

}  // namespace

void ClearRateCache() { PricingInHand().RateCache.clear(); }
size_t RateCacheSize() { return PricingInHand().RateCache.size(); }

void ReadRateTable(tRFClass& file, const std::string& key, double scale, uint8_t age, uint8_t setback, char sex,
                   char kind, const tRateDescriptor* disability, const std::string& description) {
  const std::string key10 = Fit(key.substr(0, std::min<size_t>(10, key.size())), 10);
  bool hasSelect = false;
  if (!PricingInHand().RateCacheEnabled) {
    file.VOT(key10, scale, hasSelect, age, setback, sex, kind, disability, description);
    return;
  }
  std::string id;
  id.reserve(96);
  const tRFClass* address = &file;
  id.append(reinterpret_cast<const char*>(&address), sizeof address);
  id += file.Path();
  id += '|';
  id += key10;
  id += kind;
  id += static_cast<char>(age);
  id += static_cast<char>(setback);
  id += sex;
  id.append(reinterpret_cast<const char*>(&scale), sizeof scale);
  if (disability) id.append(reinterpret_cast<const char*>(disability->data()), disability->size());
  auto& cache = PricingInHand().RateCache;
  const auto found = cache.find(id);
  if (found != cache.end()) {
    const tCachedRead& c = found->second;
    file.Rates = c.Rates;
    file.RateRecord = c.Record;
    file.NotFound = c.NotFound;
    file.LastKey = c.LastKey;
    file.TableText = c.TableText;
    return;
  }
  file.VOT(key10, scale, hasSelect, age, setback, sex, kind, disability, description);
  cache.emplace(std::move(id), tCachedRead{file.Rates, file.RateRecord, file.NotFound, file.LastKey, file.TableText});
}

tRFClass& AllowanceRateFile() { return Chosen(PricingInHand().RateFiles.Allowance, RF3); }
tRFClass& MasterAllowanceRateFile() { return Chosen(PricingInHand().RateFiles.MasterAllowance, RF4); }
tRFClass& PremiumRateFile() { return Chosen(PricingInHand().RateFiles.Premium, RF1); }
tRFClass& MasterPremiumRateFile() { return Chosen(PricingInHand().RateFiles.MasterPremium, RF4); }

bool RateFileOpen(tRFClass& file) { return file.Opened && file.DataFile().IsOpen(); }
uint8_t RateKeyLength(tRFClass& file) { return file.Header.KeySize; }

std::string RateSourceText(uint8_t code) {
  static const std::array<const char*, 16> kTexts{"  ", "PH", "TY", "Tr", "XT", "RI", "%B", "??",
                                                  "mF", "f1", "ph", "ty", "f2", "f3", "f4", "f5"};
  return kTexts[code & 0x0F];
}

void SetWaiverRateCodes(bool& waiverMark) {
  const tRateDescriptor& po = PricingInHand().RateCoverage.Disability;
  PricingInHand().LookupDisability = po;
  waiverMark = false;
  if (RateKeyLength(AllowanceRateFile()) <= 12) return;
  if (PricingInHand().RateCoverage.TreatyWaiverBenefit.empty() ||
      PricingInHand().RateCoverage.TreatyWaiverBenefit[0] == '0' ||
      PricingInHand().RateCoverage.TreatyWaiverBenefit[0] == ' ')
    return;
  if (PricingInHand().RateCoverage.ExtractWaiver == 0) return;
  const uint8_t kind = po[1];
  if (kind < 1 || kind > 2)
    throw tEngineRangeError("waiver rate codes: period kind " + std::to_string(kind) + " outside 1 to 2");
  // Class at 2 (length byte) 3-4, the period texts at 11 and 15, the number text at 19.
  PutPrefixed(PricingInHand().LookupDisability, 2, PricingInHand().RateCoverage.TreatyWaiverBenefit, po, 2);
  PutPrefixed(PricingInHand().LookupDisability, 7 + 4 * kind, PricingInHand().RateCoverage.TreatyWaiverPeriod, po, 3);
  PutPrefixed(PricingInHand().LookupDisability, 19, PricingInHand().RateCoverage.TreatyWaiverNumber, po, 3);
  waiverMark = true;
}

void ReportMissingRate(const std::string& key, const std::string& tableName, uint8_t code) {
  // The table is what the treaty names: the item it prices is 0 and the
  // policy goes on (the treaty is corrected for the next run).
  const std::string plan = InHand().Rider ? Fit(InHand().Rider->PlanCode, 10) : std::string(10, ' ');
  const std::string what = Fit(key, RateKeyLength(AllowanceRateFile())) + " plan=" + plan;
  const tMessageRecord record = MessageRecordOf(InHand().Rider);
  WriteErrorAndTrace('E', 2, 10, 1,
                     "<" + what + "> for " + tableName + " code " + TableCodeText(code) + ". Correct ..\\veltra\\" +
                         PricingInHand().RateCoverage.CompanyCode + "\\TY; priced at 0",
                     &record);
}

std::string TableCodeText(uint8_t code) {
  return code == kTYNoTable ? std::string("none") : std::string(1, static_cast<char>(code));
}

void CheckMasterRF(char kind, const std::string& key, uint8_t value, const std::string& tableName, uint8_t code,
                   uint8_t& source) {
  tRFClass& company = AllowanceRateFile();
  tRFClass& master = MasterAllowanceRateFile();
  if (RateFileOpen(master) && &master != &company) {
    ShowProcedureName("FA CheckMasterRF " + Fit(key, 18));
    ReadRateTable(master, key, 100.0, value, 0, PricingInHand().RateCoverage.Sex, kind,
                  &PricingInHand().LookupDisability, tableName);
    company.Rates = master.Rates;
    company.RateRecord = master.RateRecord;
    company.NotFound = master.NotFound;
    source = kSourceMaster;
  }
  if (company.NotFound) ReportMissingRate(key, tableName, code);
}

void GetRF(char kind, std::string& key, uint8_t value, tRateArray& rates, const std::string& tableName,
           uint8_t code, uint8_t& source, std::string& keyOut, size_t keyOutLength) {
  tPricingState& pricing = PricingInHand();
  key = Fit(key, 18);
  ShowProcedureName("FA GetRF " + key.substr(0, 10));
  tRFClass& file = AllowanceRateFile();
  file.NotFound = false;
  if (kind == ' ' || kind == '\0') kind = 'D';
  if (kind != 'C') {
    if (key[6] == ' ') key[6] = pricing.RateCoverage.Sex;
    if (key[7] == ' ') key[7] = pricing.RateCoverage.Smoker;
    if (key[8] == ' ') key[8] = '0';
    if (key[9] == ' ') {
      const tTreatyImage& treaty = InHand().TreatyInHand ? *InHand().TreatyInHand : TY.Image;
      static const tPlanImage kNoPlan{};
      const int band =
          FindTreatyBand(treaty, pricing.RateCoverage.Face, InHand().Rider ? InHand().Rider->Plan : kNoPlan);
      key[9] = static_cast<char>('0' + (band >= 1 && band <= 5 ? band : 1));
    }
  }
  bool waiverMark = false;
  SetWaiverRateCodes(waiverMark);
  const size_t pair = key.find("??");
  if (pair != std::string::npos) key.replace(pair, 2, Fit(pricing.RateCoverage.Reinsurer, 2));
  ReadRateTable(file, key, 100.0, value, 0, pricing.RateCoverage.Sex, kind, &pricing.LookupDisability, tableName);
  if (file.NotFound) CheckMasterRF(kind, key, value, tableName, code, source);
  keyOut = key.substr(0, std::min(keyOutLength, key.size()));
  rates = file.NotFound ? tRateArray{} : file.Rates;
}
