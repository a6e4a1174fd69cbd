// Rate tables by completed key: the allowance, flat-extra allowance and
// charge-back tables of a cession (GetRF), read from the company's rate file
// and, for a key the company file lacks, from the master rate file.
//
// The lookups read the coverage and cession in hand through RateCoverage,
// which the engine fills from its working RI, RE, PO, treaty and extract
// records before it prices a cession; the tests fill it directly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "files/ratefile.h"

struct tPolicyInHand;
struct tPricingState;

// The coverage and cession in hand as the rate lookups and premium
// calculations read them.
struct tRateCoverage {
  // Coverage (RI record).
  char Sex = 'M';
  char Smoker = 'N';
  char ClassCode = ' ';
  uint8_t Band = 1;           // the coverage's amount band (1-5)
  uint8_t IssueAge = 0;
  int32_t Face = 0;
  int16_t Rating = 1000;      // table rating in thousandths, 1000 standard
  double FlatExtra1 = 0;      // amount per unit
  uint8_t FlatExtra1Years = 0;
  double FlatExtra2 = 0;
  uint8_t FlatExtra2Years = 0;
  // What the premium calculation stores back on the RI record.
  double AnnualPremium = 0;
  double ModalPremium = 0;
  double PolicyFee = 0;       // kept in whole cents in 16 bits on the record
  bool PremiumFound = false;  // the trailer search found a premium value for the coverage
  // Cession (RE record).
  std::string Reinsurer = "  ";
  std::string TreatyKey = std::string(9, ' ');
  bool OwnRating = false;
  int16_t OwnRatingValue = 1000;
  bool OwnFlatExtra = false;
  double OwnFlatExtraPercent = 0;
  uint8_t OwnFlatExtraYears = 0;
  int32_t CededAmount = 0;        // the cession's ceded amount
  int32_t TrxFace = 0;            // the transaction's ceded face and amount at risk
  int32_t TrxAmountAtRisk = 0;
  int32_t CededToReinsurers = 0;  // ceded amounts of the coverage's cessions to other reinsurers
  int32_t RateDate = 0;           // the cession's rate date
  int32_t PolicyDate = 0;         // the policy date
  // Policy (PO record) and extract.
  uint8_t POIssueAge = 0;
  bool Status41 = false;              // the PO status is 41
  bool TerminationStatus = false;     // the extract's status ends the coverage
  tRateDescriptor Disability{};       // the PO record's disability record
  int32_t ExtractWaiver = 0;          // the extract's waiver value
  std::string CompanyCode = "  ";
  // Treaty waiver codes (benefit 2, period 3, number 3 characters).
  std::string TreatyWaiverBenefit = "  ";
  std::string TreatyWaiverPeriod = "   ";
  std::string TreatyWaiverNumber = "   ";
};

// The rate files of the lookups. Unset entries are the global objects:
// allowance RF3, master allowance RF4, premium RF1, master premium RF4.
// The master files are consulted only when open; they stay open beside the
// company files (nothing is closed or reopened for a missing key).
struct tRateFiles {
  tRFClass* Allowance = nullptr;
  tRFClass* MasterAllowance = nullptr;
  tRFClass* Premium = nullptr;
  tRFClass* MasterPremium = nullptr;
};
tRFClass& AllowanceRateFile(const tPricingState& pricing);
tRFClass& MasterAllowanceRateFile(const tPricingState& pricing);
tRFClass& PremiumRateFile(const tPricingState& pricing);
tRFClass& MasterPremiumRateFile(const tPricingState& pricing);
// Whether a rate file is open (the company files are expected to be).
bool RateFileOpen(tRFClass& file);
// The file's key length in characters.
uint8_t RateKeyLength(tRFClass& file);

// One table read through a rate file (tRFClass::ReadVOT with the key's first 10
// characters), answered from the per-run cache when the same key, kind,
// age, setback, sex code, disability record and scale were read before
// from the same bytes: the file's rates, table record, not-found flag, last
// key and table text are then exactly what the read left the first time.
// Only a file read from memory and not open for writing is answered from
// the cache (a file read from the disk may change under the run), and only
// while it holds the same bytes: a write made by this process, a reopen on
// other data or another object in its place starts its reads afresh. A
// read whose result depends on the read before it (a table named "N/A" or
// "0", an in-line table, an unknown kind) and any read while procedure
// names are traced go to the file. ClearRateCache forgets everything.
void ReadRateTable(tPricingState& pricing, tRFClass& file, const std::string& key, double scale, uint8_t age,
                   uint8_t setback, char sex, char kind, const tRateDescriptor* disability,
                   const std::string& description);
void ClearRateCache(tPricingState& pricing);
size_t RateCacheSize(const tPricingState& pricing);
// The reads kept for the run, by file object and then by request
// (tRateReads: they hold while the file reads the same held bytes).
struct tRateReadCache {
  using tFileReads = tRateReads;
  std::unordered_map<const tRFClass*, tFileReads> Files;

  tRateReadCache() = default;
  // A copy keeps the reads; the file last asked for is asked again.
  tRateReadCache(const tRateReadCache& other) : Files(other.Files) {}
  tRateReadCache& operator=(const tRateReadCache& other) {
    Files = other.Files;
    last_ = nullptr;
    lastReads_ = nullptr;
    return *this;
  }
  // The reads of `file` (a run reads through one or two files: the one
  // asked for last is answered without a look-up).
  tFileReads& For(const tRFClass* file) {
    if (file != last_ || !lastReads_) {
      lastReads_ = &Files[file];
      last_ = file;
    }
    return *lastReads_;
  }
  void clear() {
    Files.clear();
    last_ = nullptr;
    lastReads_ = nullptr;
  }
  size_t size() const {
    size_t n = 0;
    for (const auto& [file, reads] : Files) n += reads.size();
    return n;
  }

 private:
  const tRFClass* last_ = nullptr;
  tFileReads* lastReads_ = nullptr;
};

// Rate source codes and their two-letter texts (0 blank, 1 "PH", 2 "TY",
// 3 "Tr", 4 "XT", 5 "RI", 6 "%B", 7 "??", 8 "mF", 9 "f1", 10 "ph", 11 "ty",
// 12 "f2" .. 15 "f5"); the high bit marks a blank table key.
inline constexpr uint8_t kSourceMaster = 8;
std::string RateSourceText(uint8_t code);

// Completes `key` (18 characters; changed in place) for the coverage in
// hand and reads the table of kind `kind` (blank: D) at `value` from the
// allowance rate file, scaled by 100. A key the company file lacks is
// looked up in the master file when that is open (`source` := 8 whether the
// master holds it or not). A key neither file holds: message 10 at level 2
// naming the key, the table (its name carries the treaty) and the table
// code `code`, and a block of zeros: the item is priced at 0 and the policy
// goes on. `keyOut` receives the final key cut to `keyOutLength`. A waiver
// kind byte outside 1-2 throws tEngineRangeError (the driver fails the
// policy at level 3).
void GetRF(tPolicyInHand& inHand, tPricingState& pricing, char kind, std::string& key, uint8_t value, tRateArray& rates,
           const std::string& tableName, uint8_t code, uint8_t& source, std::string& keyOut, size_t keyOutLength = 12);

// LookupDisability := the PO's disability record, then, when the allowance
// file's keys are longer than 12, the treaty names a waiver benefit and the
// extract's waiver value is not 0, the treaty's waiver codes over it (a
// blank character keeps the PO's); `waiverMark` tells whether they were.
void SetWaiverRateCodes(tPricingState& pricing, bool& waiverMark);

// The master allowance file for the key of the last lookup (see GetRF).
void CheckMasterRF(const tPolicyInHand& inHand, tPricingState& pricing, char kind, const std::string& key,
                   uint8_t value, const std::string& tableName, uint8_t code, uint8_t& source);

// A table code as messages show it ("none" for 237).
std::string TableCodeText(uint8_t code);
// Message 10 (level 2) for a key neither rate file holds.
void ReportMissingRate(const tPolicyInHand& inHand, const tPricingState& pricing, const std::string& key,
                       const std::string& tableName, uint8_t code);
