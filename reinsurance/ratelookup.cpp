/*
 * Completes a rate key for the coverage in hand, reads the table it names and falls back to a
 * master file. GetRF fills blank key positions, lays the treaty's waiver codes over the disability
 * record and reads through ReadRateTable, which may answer from the per-run cache. After a miss
 * CheckMasterRF copies the master's result into the company file object, so the caller takes rates
 * and not-found flag from one place. The functions share tPricingState: RateCoverage must be
 * filled before a lookup, and LookupDisability must be built before the read that uses it.
 */
#include "reinsurance/ratelookup.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "core/messages.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/referenceglobals.h"
#include "files/treaty.h"
#include "records/txlayout.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/pricingstate.h"

using txlayout::Fit;

namespace {

tRFClass& Chosen(tRFClass* chosen, tRFClass& fallback) { return chosen ? *chosen : fallback; }


// The text at `at` (length-prefixed, `width` characters) of a disability record.
void PutPrefixed(tRateDescriptor& d, size_t at, const std::string& text, const tRateDescriptor& keep, size_t width) {
  // The length byte is the full width even for a short text. A blank or absent character keeps the
  // byte of `keep`: "5 " over "07" gives "57".
  d[at] = static_cast<uint8_t>(width);
  for (size_t i = 0; i < width; ++i) {
    const char c = i < text.size() ? text[i] : ' ';
    d[at + 1 + i] = c == ' ' ? keep[at + 1 + i] : static_cast<uint8_t>(c);
  }
}

}  // namespace

void ClearRateCache(tPricingState& pricing) { pricing.RateCache.clear(); }
size_t RateCacheSize(const tPricingState& pricing) { return pricing.RateCache.size(); }

void ReadRateTable(tPricingState& pricing, tRFClass& file, const std::string& key, double scale, uint8_t age,
                   uint8_t setback, char sex, char kind, const tRateDescriptor* disability,
                   const std::string& description) {
  // The first ten characters of the key, blank-padded.
  std::array<char, 10> key10{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  // A short key keeps its trailing blanks, so "AB" and "AB" padded to ten make the same request.
  // Characters after the tenth do not reach the read.
  std::memcpy(key10.data(), key.data(), std::min(key.size(), key10.size()));
  const auto keyText = [&key10] { return std::string(key10.data(), key10.size()); };
  bool hasSelect = false;
  // The bytes the file reads: the cache answers only for a file read from
  // memory, not open for writing (reading the disk would see another
  // program's write).
  tIdxFile& data = file.DataFile();
  const std::shared_ptr<tHeldFile>& bytes = data.HeldBytes();
  if (!pricing.RateCacheEnabled || !bytes || data.CanWrite() || ProcedureNamesShown() ||
      !RateReadStandsAlone(kind, std::string_view(key10.data(), key10.size()))) {
    file.ReadVOT(keyText(), scale, hasSelect, age, setback, sex, kind, disability, description);
    return;
  }
  // The file's reads, started afresh when it reads other bytes than they
  // were made from (reopened, or another object at its address) or a
  // write of this process reached them.
  tRateReads& reads = pricing.RateCache.For(&file);
  // Must come before Find, or a read made from earlier bytes could answer for the present ones.
  reads.Follow(bytes, data.SharedWriteCount());
  // The request, laid out in one piece.
  const size_t size = key10.size() + 4 + sizeof scale + (disability ? disability->size() : 0);
  // Made in the file object's room kept for it: no allocation per read.
  std::string& id = file.ReadName;
  // Sized first because `put` copies without a bounds check: a field added below must also be
  // added to `size`. Fixed widths need no separators, and a request without a disability record is
  // shorter than one with it, so the two cannot be confused.
  id.assign(size, '\0');
  char* at = id.data();
  const auto put = [&at](const void* from, size_t n) {
    std::memcpy(at, from, n);
    at += n;
  };
  put(key10.data(), key10.size());
  *at++ = kind;
  *at++ = static_cast<char>(age);
  *at++ = static_cast<char>(setback);
  *at++ = sex;
  put(&scale, sizeof scale);
  if (disability) put(disability->data(), disability->size());
  if (const tRateReads::tRead* kept = reads.Find(id)) {
    // The kept result goes back into the file object, so callers read Rates and NotFound there
    // just as after ReadVOT.
    tRateReads::Give(*kept, file);
    return;
  }
  file.ReadVOT(keyText(), scale, hasSelect, age, setback, sex, kind, disability, description);
  reads.Keep(id, file);
}

tRFClass& AllowanceRateFile(const tPricingState& pricing) { return Chosen(pricing.RateFiles.Allowance, RF3); }
tRFClass& MasterAllowanceRateFile(const tPricingState& pricing) {
  return Chosen(pricing.RateFiles.MasterAllowance, RF4);
}
tRFClass& PremiumRateFile(const tPricingState& pricing) { return Chosen(pricing.RateFiles.Premium, RF1); }
tRFClass& MasterPremiumRateFile(const tPricingState& pricing) { return Chosen(pricing.RateFiles.MasterPremium, RF4); }

bool RateFileOpen(tRFClass& file) { return file.Opened && file.DataFile().IsOpen(); }
uint8_t RateKeyLength(tRFClass& file) { return file.Header.KeySize; }

std::string RateSourceText(uint8_t code) {
  static const std::array<const char*, 16> kTexts{"  ", "PH", "TY", "Tr", "XT", "RI", "%B", "??",
                                                  "mF", "f1", "ph", "ty", "f2", "f3", "f4", "f5"};
  // The mask drops the high bit and keeps the index inside the 16 texts: 0x88 gives "mF" just as 8
  // does.
  return kTexts[code & 0x0F];
}

void SetWaiverRateCodes(tPricingState& pricing, bool& waiverMark) {
  const tRateDescriptor& po = pricing.RateCoverage.Disability;
  // Copied before the early returns, so each way out without an overlay leaves the PO's plain
  // record for the read.
  pricing.LookupDisability = po;
  waiverMark = false;
  if (RateKeyLength(AllowanceRateFile(pricing)) <= 12) return;
  // The first character alone decides: "0A" counts as no benefit.
  if (pricing.RateCoverage.TreatyWaiverBenefit.empty() || pricing.RateCoverage.TreatyWaiverBenefit[0] == '0' ||
      pricing.RateCoverage.TreatyWaiverBenefit[0] == ' ')
    return;
  if (pricing.RateCoverage.ExtractWaiver == 0) return;
  const uint8_t kind = po[1];
  // Checked before the first overlay because `kind` goes into an offset below. On the throw
  // LookupDisability is still the plain copy.
  if (kind < 1 || kind > 2)
    throw tEngineRangeError("waiver rate codes: period kind " + std::to_string(kind) + " outside 1 to 2");
  // Class at 2 (length byte) 3-4, the period texts at 11 and 15, the number text at 19.
  PutPrefixed(pricing.LookupDisability, 2, pricing.RateCoverage.TreatyWaiverBenefit, po, 2);
  // Kind 1 writes at 11 and kind 2 at 15, a length byte and three characters each. The period text
  // of the other kind stays the PO's.
  PutPrefixed(pricing.LookupDisability, 7 + 4 * kind, pricing.RateCoverage.TreatyWaiverPeriod, po, 3);
  PutPrefixed(pricing.LookupDisability, 19, pricing.RateCoverage.TreatyWaiverNumber, po, 3);
  waiverMark = true;
}

void ReportMissingRate(const tPolicyInHand& inHand, const tPricingState& pricing, const std::string& key,
                       const std::string& tableName, uint8_t code) {
  // The table is what the treaty names: the item it prices is 0 and the
  // policy goes on (the treaty is corrected for the next run).
  const std::string plan = inHand.Rider ? Fit(inHand.Rider->PlanCode, 10) : std::string(10, ' ');
  const std::string what = Fit(key, RateKeyLength(AllowanceRateFile(pricing))) + " plan=" + plan;
  const tMessageRecord record = MessageRecordOf(inHand.Rider);
  WriteErrorAndTrace('E', 2, 10, 1,
                     "<" + what + "> for " + tableName + " code " + TableCodeText(code) + ". Correct ..\\veltra\\" +
                         pricing.RateCoverage.CompanyCode + "\\TY; priced at 0",
                     &record);
}

std::string TableCodeText(uint8_t code) {
  return code == kTYNoTable ? std::string("none") : std::string(1, static_cast<char>(code));
}

void CheckMasterRF(const tPolicyInHand& inHand, tPricingState& pricing, char kind, const std::string& key,
                   uint8_t value, const std::string& tableName, uint8_t code, uint8_t& source) {
  tRFClass& company = AllowanceRateFile(pricing);
  tRFClass& master = MasterAllowanceRateFile(pricing);
  // When both names lead to the same object, a second read would only repeat the miss.
  if (RateFileOpen(master) && &master != &company) {
    ShowProcedureName("FA CheckMasterRF " + Fit(key, 18));
    ReadRateTable(pricing, master, key, 100.0, value, 0, pricing.RateCoverage.Sex, kind, &pricing.LookupDisability,
                  tableName);
    // GetRF takes its result from the company file object, so the master's answer is copied there.
    // If no master was read, NotFound is still set from the company's miss and the report below
    // runs.
    company.Rates = master.Rates;
    company.RateRecord = master.RateRecord;
    company.NotFound = master.NotFound;
    source = kSourceMaster;
  }
  if (company.NotFound) ReportMissingRate(inHand, pricing, key, tableName, code);
}

void GetRF(tPolicyInHand& inHand, tPricingState& pricing, char kind, std::string& key, uint8_t value, tRateArray& rates,
           const std::string& tableName, uint8_t code, uint8_t& source, std::string& keyOut, size_t keyOutLength) {
  // Fitted first, because positions 6 to 9 are read and written by index below.
  key = Fit(key, 18);
  ShowProcedureName("FA GetRF " + key.substr(0, 10));
  tRFClass& file = AllowanceRateFile(pricing);
  file.NotFound = false;
  if (kind == ' ' || kind == '\0') kind = 'D';
  // Only blank positions are filled; a character already in the key stays. "ABCDEF" with sex M,
  // smoker N and band 3 becomes "ABCDEFMN03". Kind C keeps its blanks.
  if (kind != 'C') {
    if (key[6] == ' ') key[6] = pricing.RateCoverage.Sex;
    if (key[7] == ' ') key[7] = pricing.RateCoverage.Smoker;
    if (key[8] == ' ') key[8] = '0';
    if (key[9] == ' ') {
      const tTreatyImage& treaty = inHand.TreatyInHand ? *inHand.TreatyInHand : TY.Image;
      static const tPlanImage kNoPlan{};
      const int band = FindTreatyBand(treaty, pricing.RateCoverage.Face, inHand.Rider ? inHand.Rider->Plan : kNoPlan);
      // A band outside 1 to 5 is read as band 1, so the key gets a digit in any case.
      key[9] = static_cast<char>('0' + (band >= 1 && band <= 5 ? band : 1));
    }
  }
  bool waiverMark = false;
  SetWaiverRateCodes(pricing, waiverMark);
  const size_t pair = key.find("??");
  if (pair != std::string::npos) key.replace(pair, 2, Fit(pricing.RateCoverage.Reinsurer, 2));
  ReadRateTable(pricing, file, key, 100.0, value, 0, pricing.RateCoverage.Sex, kind, &pricing.LookupDisability,
                tableName);
  if (file.NotFound) CheckMasterRF(inHand, pricing, kind, key, value, tableName, code, source);
  keyOut = key.substr(0, std::min(keyOutLength, key.size()));
  // Tested after the master lookup, which may have cleared NotFound. The zeros replace what the
  // caller's array held from an earlier item.
  rates = file.NotFound ? tRateArray{} : file.Rates;
}
