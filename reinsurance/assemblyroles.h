// The in-force record fields the policy assembly reads and writes, by role.
// The PO, RI and RE codecs (files/porecord.h, rirecord.h, rerecord.h) name
// their fields by place; which place plays which role for the engine is
// fixed here once, and every engine unit goes through these accessors.
//
// PO record (current layout offsets)
//   33  16-bit  rating factor in thousandths (1000 standard)
//   35  byte    last-processed month (low four bits)   36 byte last-processed year - 1900
//   37  16-bit  rider bitmask: bit n-1 set when rider n exists
//   43  byte    issue age              44 byte age at the original date (0-127)
//   45  signed  years since underwriting
//   52  byte    counter (the key suffix count + 1)
//   57  byte    premium mode letter (also the direct premium mode)
//  134  byte    flat extra 1 code      136 16-bit flat extra 1 amount, hundredths
//  135  byte    flat extra 2 code      109 16-bit flat extra 2 amount, hundredths
//  163  10      plan code
//  198  10      assumed treaty         208 20 life index number
//  228  20      alias identifier       263 50 user text
//  313  50      code list (";"-separated extract codes)
//   date 1 the policy date, date 2 the issue date, date 3 the paid-to date,
//   date 4 the birth date; byte 42 the further-insured flag; status byte 6
//   the no-coverage flag.
//
// RI record
//   26  10      plan code (RIPlanCode), then 36 trailer code, 37 coverage code
//   53  32-bit  amount at risk         57 32-bit face
//   67  16-bit  face in thousands (unsigned: at most 65,535)
//   73  16-bit  rating factor in thousandths
//   75  byte    cession count          78 byte monthly-face flag
//   61  amount  flat extra 1 (cents)    81 byte flat extra 1 code
//   69  amount  flat extra 2 (cents)    42 byte flat extra 2 code
//  179  50      coverage identifier
//   45  bit 3   specified-reinsurance flag (an RNS record named the coverage)
//
// RE record
//   27  2       reinsurer code         63 25 cession number
//   40  byte    duration value         47 date: the paid-to date
//   55  32-bit  amount at risk; the ceded amount is the record's fixed amount
//               or the coverage face times its ratio (CededAmount)
//   the treaty key is the decode's TreatyKey (first 9 characters).
//   29  bits 0-2 the cession type letter (TypeLetter1)
//   55  the ceded amount at risk is the stored amount at risk above
//   59  bit 3   keep flag: the cession is priced even under a not-taken status
//   the participation code is held in the reinsurer code field (27)
//
// Treaty image (files/treaty.h), the recapture terms:
//   212 byte recapture year limit   213, 214, 215 the three recapture switches
//   216 byte "no recapture by amount"   217 32-bit recapture amount limit
//   221 byte premium mode letter ("P": the premium mode follows the policy;
//       kTYImagePremiumMode)
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "files/treaty.h"

// ---- PO ------------------------------------------------------------------------------------
inline uint16_t PORiderMask(const tPODecodedValues& v) { return static_cast<uint16_t>(v.Number37); }
inline void SetPORiderMask(tPODecodedValues& v, uint16_t mask) { v.Number37 = static_cast<int16_t>(mask); }
inline bool PORiderBit(const tPODecodedValues& v, int rider) {
  return rider >= 1 && rider <= 16 && (PORiderMask(v) >> (rider - 1)) & 1u;
}
inline int16_t& PORatingFactor(tPODecodedValues& v) { return v.Number33; }
inline uint8_t& POIssueAge(tPODecodedValues& v) { return v.Byte43; }
inline uint8_t& POAgeAtOriginalDate(tPODecodedValues& v) { return v.Byte44; }
inline int8_t& POYearsSinceUW(tPODecodedValues& v) { return v.YearOffset; }
inline uint8_t& POCounter(tPODecodedValues& v) { return v.Byte52; }
inline char POModeLetter(const tPODecodedValues& v) { return v.Byte57 ? static_cast<char>(v.Byte57) : ' '; }
inline void SetPOModeLetter(tPODecodedValues& v, char c) { v.Byte57 = static_cast<uint8_t>(c); }
inline uint8_t& POFlatExtra1Code(tPODecodedValues& v) { return v.Byte134; }
inline int16_t& POFlatExtra1Amount(tPODecodedValues& v) { return v.Number136; }
inline uint8_t& POFlatExtra2Code(tPODecodedValues& v) { return v.Byte135; }
inline int16_t& POFlatExtra2Amount(tPODecodedValues& v) { return v.Number109; }
inline std::string& POPlanCode(tPODecodedValues& v) { return v.Texts[1]; }
inline std::string& POAssumedTreaty(tPODecodedValues& v) { return v.Texts[3]; }
inline std::string& POLifeIndexNumber(tPODecodedValues& v) { return v.Texts[4]; }
inline std::string& POAliasID(tPODecodedValues& v) { return v.Texts[5]; }
inline std::string& POUserText(tPODecodedValues& v) { return v.LongText; }
inline std::string& POCodeList(tPODecodedValues& v) { return v.Text313; }
inline int32_t& POIssueDate(tPODecodedValues& v) { return v.Date2; }
inline int32_t& POBirthDate(tPODecodedValues& v) { return v.Date4; }
inline constexpr size_t kPONoCoverageByte = 6;
// Underwriting: the smoker code is the code character (byte 46), the class
// the class letter of byte 51.
inline char& POSmokerCode(tPODecodedValues& v) { return v.CodeCharacter; }
inline char& POUnderwritingClass(tPODecodedValues& v) { return v.ClassLetter; }

// ---- RI ------------------------------------------------------------------------------------
inline int32_t& RIFace(tRIDecodedValues& v) { return v.Number57; }
inline int32_t& RIAmountAtRisk(tRIDecodedValues& v) { return v.Number53; }
inline uint16_t& RIFaceThousands(tRIDecodedValues& v) { return v.Number67; }
inline constexpr uint16_t kRIFaceThousandsLimit = 65535;
inline int16_t& RIRatingFactor(tRIDecodedValues& v) { return v.Number73; }
inline uint8_t& RICessionCount(tRIDecodedValues& v) { return v.Byte75; }
inline uint8_t& RIMonthlyFaceFlag(tRIDecodedValues& v) { return v.Byte78; }
inline char RITrailerCode(const tRIDecodedValues& v) { return v.Byte36 ? static_cast<char>(v.Byte36) : '0'; }
inline void SetRITrailerCode(tRIDecodedValues& v, char c) { v.Byte36 = static_cast<uint8_t>(c); }
inline int64_t RIFlatExtra1Cents(const tRIDecodedValues& v) { return v.Amount61; }
inline int64_t RIFlatExtra2Cents(const tRIDecodedValues& v) { return v.Amount69; }
inline uint8_t RIFlatExtra1Code(const tRIDecodedValues& v) { return v.Byte81; }
inline uint8_t RIFlatExtra2Code(const tRIDecodedValues& v) { return v.Byte42; }
inline std::string& RICoverageID(tRIDecodedValues& v) { return v.Text179; }
inline uint8_t& RISpecifiedFlag(tRIDecodedValues& v) { return v.Flag2; }
// Underwriting of the coverage: rating age (byte 44), class letter (byte
// 38) and smoker code (byte 41); 0 reads as a blank letter.
inline uint8_t& RIRatingAge(tRIDecodedValues& v) { return v.ByteA; }
inline uint8_t& RIClassByte(tRIDecodedValues& v) { return v.Byte38; }
inline uint8_t& RISmokerByte(tRIDecodedValues& v) { return v.Byte41; }
// How many times the policy re-entered.
inline uint8_t& POReEntryCount(tPODecodedValues& v) { return v.Byte41; }
inline uint8_t POReEntryCountOf(const tPODecodedValues& v) { return v.Byte41; }
inline char RILetterOf(uint8_t b) { return b ? static_cast<char>(b) : ' '; }

// ---- RE ------------------------------------------------------------------------------------
inline std::string& REReinsurer(tREDecodedValues& v) { return v.CedingCompanyCode; }
inline std::string& RECessionNumber(tREDecodedValues& v) { return v.Text63; }
inline int32_t& REAmountAtRisk(tREDecodedValues& v) { return v.Number55; }
inline uint8_t REDuration(const tREDecodedValues& v) { return v.Byte40; }
inline int32_t REPaidTo(const tREDecodedValues& v) { return v.Date47; }
// The treaty key as nine characters: cut, or padded with blanks.
inline std::string RETreatyKey(const tREDecodedValues& v) {
  std::string key(v.TreatyKey, 0, std::min<size_t>(v.TreatyKey.size(), 9));
  key.resize(9, ' ');
  return key;
}
inline int32_t& RECededAmountAtRisk(tREDecodedValues& v) { return v.Number55; }
inline char RECessionType(const tREDecodedValues& v) { return v.TypeLetter1; }
inline uint8_t& REKeepFlag(tREDecodedValues& v) { return v.Flags59[1]; }
inline std::string& REParticipation(tREDecodedValues& v) { return v.CedingCompanyCode; }

// ---- Treaty recapture terms ----------------------------------------------------------------
struct tRecaptureTerms {
  uint8_t YearLimit = 0;
  uint8_t Switch1 = 0, Switch2 = 0, Switch3 = 0;
  uint8_t NoAmountRecapture = 0;
  int32_t AmountLimit = 0;
  char KindLetter = ' ';
};
inline constexpr size_t kTYImageRecaptureYear = 212;
inline constexpr size_t kTYImageRecaptureSwitches = 213;
inline constexpr size_t kTYImageNoAmountRecapture = 216;
inline constexpr size_t kTYImageRecaptureAmount = 217;
tRecaptureTerms RecaptureTermsOf(const tTreatyImage& treaty);
