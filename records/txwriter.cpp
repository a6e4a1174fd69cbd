/*
 * Fills the X2, X3 and X4 records of the transaction database from the policy in hand and writes
 * them, with their key records and the closing X9. A fill sets a record's V; the write methods
 * pack V into Raw and pass Raw to WriteRecord, which checks disk space, counts and writes. The
 * fills share N7TX, the engine view's policy and the key file's values, so order matters: the X4
 * fill reads X3's face and rider flag, and WriteKey reads X4's values. Positions noted at
 * checkpoints and policy starts let both files be cut back together.
 */
#include "records/txwriter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/cfrecord.h"
#include "files/companysetup.h"
#include "files/engineview.h"
#include "files/porecord.h"
#include "files/referenceglobals.h"
#include "files/status.h"
#include "records/soatxrecords.h"
#include "records/txlayout.h"

using namespace txlayout::literals;

bool FindTreatyInTY(const std::string& key, tTreatyImage& image) { return TY.FindAndReadRecord(key, image); }

namespace {

// Cuts or pads with blanks to exactly n characters, so that fitted codes compare directly: for n =
// 2, "A" becomes "A " and "ABC" becomes "AB".
std::string Fit(const std::string& text, size_t n) {
  std::string t = text.substr(0, std::min(text.size(), n));
  t.resize(n, ' ');
  return t;
}

// An empty text counts as blank too, since the loop finds nothing in it.
bool IsBlank(const std::string& s) {
  for (char c : s)
    if (c != ' ') return false;
  return true;
}

// The range errors are made out of line, so that the checks stay small.
[[noreturn, gnu::noinline, gnu::cold]] void ThrowNotFitting32(const char* what) {
  throw tTXRangeError(std::string(what) + " does not fit 32 bits");
}

[[noreturn, gnu::noinline, gnu::cold]] void ThrowOverflow(const char* what) {
  throw tTXRangeError(std::string("X9 ") + what + " overflows");
}

// RoundHalfEven of a finite value whose nearest integer fits 32 bits, in
// line: added to 1.5 x 2^52 the value is rounded to a whole number by the
// addition itself (the sum's last bit is worth 1), a half to the even
// neighbour as the default rounding does; taking the constant off again is
// exact.
inline int32_t NearestEven32(double x) {
  constexpr double kRounder = 6755399441055744.0;  // 1.5 x 2^52
  // The tie shows the even rule: 2.5 comes out as 2 and 3.5 as 4. The caller must have checked the
  // range first, as nothing here does.
  const double sum = x + kRounder;
  return static_cast<int32_t>(static_cast<int64_t>(sum - kRounder));
}

inline int32_t RoundTo32(double x, const char* what) {
  // The limits lie half a unit beyond the 32-bit range, so 2147483647.4 still rounds into it,
  // while 2147483647.5 would go to the even 2147483648. A NaN passes both comparisons, hence the
  // separate test for a finite value.
  if (!std::isfinite(x) || x >= 2147483647.5 || x <= -2147483648.5) ThrowNotFitting32(what);
  return NearestEven32(x);
}

// ClampDate of a date it leaves as it is (a day 1-28 of a month 1-12 inside
// the dates' range), without its work; any other date goes to ClampDate.
inline int32_t Clamped(int32_t date) {
  // 20240315 gives day 15 and month 3 and is returned at once. 20240131 is a real date as well,
  // but its day is above 28, so it takes the longer way through ClampDate.
  const int32_t day = date % 100, month = date / 100 % 100;
  if (date >= 19000101 && date <= 20991228 && day >= 1 && day <= 28 && month >= 1 && month <= 12) return date;
  return ClampDate(date);
}

// RoundedShare, for the fill's own amounts.
inline int32_t ShareOf(double shareFactor, double piece) {
  // The factor 100 stores the amount in hundredths: a share factor of 0.5 and a piece of 12.25
  // give 612.5, which the round to even stores as 612.
  return RoundTo32(100.0 * shareFactor * piece, "X4 share amount");
}

int32_t Fit32(int64_t v, const char* what) {
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) ThrowNotFitting32(what);
  return static_cast<int32_t>(v);
}

// The total changes only after the sum has passed both tests, the 64-bit overflow and the caller's
// own low and high limits. With high at 2147483647, adding 1 to a total of that size throws and
// leaves the total alone.
inline void AddChecked(int64_t& total, int64_t add, int64_t low, int64_t high, const char* what) {
  int64_t result = 0;
  if (__builtin_add_overflow(total, add, &result) || result < low || result > high) ThrowOverflow(what);
  total = result;
}

// One warning in the error file and one run-log line for each sum of the
// closing record that its 32-bit field holds only in part. The lines belong
// to the run, not to the last policy, so they carry no policy key.
void ReportSumsNotFitting(const std::vector<tX9SumNotFitting>& sums) {
  if (sums.empty()) return;
  tEngineMessageState& st = EngineMessageState;
  // The message state is global and still holds the last policy's key and reversal mode. Both are
  // kept here, blanked while the lines are written, and put back at the end.
  const std::string keyText = st.PolicyKeyText;
  const uint8_t reversal = st.ReversalMode;
  st.PolicyKeyText = std::string(keyText.size(), ' ');
  st.ReversalMode = 0;
  for (const tX9SumNotFitting& s : sums) {
    const std::string what = "number " + std::to_string(s.Field) + " (" + s.Name + ")";
    ErrorObject.WriteLine('W', 2, kX9SumNotFittingMessage, 0,
                          what + " " + std::to_string(s.Value) + " stored as " + std::to_string(s.Stored), nullptr);
    Log.WriteMessage("Closing record " + what + ": the run's sum " + std::to_string(s.Value) +
                     " does not fit 32 bits; its low 32 bits stored, " + std::to_string(s.Stored));
  }
  st.PolicyKeyText = keyText;
  st.ReversalMode = reversal;
}

// The pointer returned points into the caller's holder, which must therefore live until the
// message has been written. Without a rider in hand the holder stays untouched and the result is
// null.
const tMessageRecord* RiderRecord(tMessageRecord& holder) {
  tPolicyInHand& policy = EngineView().Policy;
  if (!policy.Rider) return nullptr;
  holder = MessageRecordOf(policy.Rider);
  return &holder;
}

// "%n": the number with thousands separators and two decimals.
std::string NumberText(double v) {
  const bool negative = v < 0;
  // Rounding is done once, on whole hundredths, so that it carries into the whole part: 1234.996
  // becomes 123500 and prints as 1,235.00. The sign is kept apart because the whole part of -0.50
  // is 0 and would lose it.
  const int64_t cents = static_cast<int64_t>(std::llround(std::fabs(v) * 100.0));
  std::string whole;
  FormatThousands(cents / 100, whole);
  const int64_t frac = cents % 100;
  return (negative ? "-" : "") + whole + "." + (frac < 10 ? "0" : "") + std::to_string(frac);
}

// The duration is the policy year of the transaction in hand, read from the engine view; the
// cession gives only the company code.
std::string DurationText(const tTXCessionView& cession) {
  return Fit(cession.CompanyCode, 2) + " Dur:" + FormatPictureText("ZZZ", EngineView().Policy.CurrentTrx.PolicyYear);
}

}  // namespace

// ---- SOA header source -------------------------------------------------------------

void FillSOATXSourceFromX1(const tX1Values& x1) {
  // Sets just the values known from the run's header. The treaty, the reinsurer and the three
  // amounts are left alone here, because FillSOATXSourceFromX4 replaces them at each X4.
  tSOATXSource& s = SOATXSource;
  s.StatementDate = x1.ReportDate;
  s.RunDate = x1.RunDate;
  s.RunTime = x1.RunTime;
  s.ProgramVersion = x1.ProgramVersion;
  s.UserCode = x1.UserCode;
  s.BusinessType = x1.BusinessType;
  s.ProcessingOffice = x1.ProcessingOffice;
  s.ProcessingRegion = x1.CFText8;
  s.CFKey = x1.CFKey;
  for (int i = 0; i < 3; ++i) s.ConfigurationValues[i] = static_cast<int32_t>(x1.CFNumber[i]);
  s.ConfigurationValues[3] = x1.Number4;
}

// Called by WriteX4 once the record is out, so the shared source describes the last X4 written.
// The amounts are taken as they stand in V, already scaled and rounded by ReinsurerSetUp.
void FillSOATXSourceFromX4(const tX4Values& x4) {
  tSOATXSource& s = SOATXSource;
  inforce::AssignText(s.TreatyCode, x4.Text10);
  inforce::AssignText(s.ReinsurerCode, x4.ShareCode);
  s.Amount8 = x4.Amount[8];
  s.Amount9 = x4.Amount[9];
  s.Amount11 = x4.Amount[11];
}

// ---- X2 fill -------------------------------------------------------------------------

std::string tX2Class::BuildCodesText(const tTXExtractView& extract) {
  // Only the first six continuation fields count. A first field of 18 characters followed by "XYZ"
  // gives 20 characters ending in "XY", and later fields then add nothing.
  std::string text;
  size_t n = 0;
  for (const std::string& field : extract.Continuation) {
    if (n++ == 6) break;
    text += field;
    if (text.size() > 20) text.resize(20);
  }
  return Fit(text, 20);
}

// Gives the same text as BuildCodesText, but in the caller's string, so a string that is already
// 20 long is filled again without a new allocation.
void tX2Class::BuildCodesTextInto(const tTXExtractView& extract, std::string& out) {
  // A text held to 20 characters after each field is the fields' first 20.
  constexpr size_t kWidth = 20;
  if (out.size() != kWidth) out.assign(kWidth, ' ');
  char* to = out.data();
  size_t at = 0, n = 0;
  for (const std::string& field : extract.Continuation) {
    if (n++ == 6 || at == kWidth) break;
    // The length taken never exceeds the room left, which keeps the copy inside the 20 characters;
    // the loop ends at the next field once the room is used up.
    const size_t take = std::min(field.size(), kWidth - at);
    if (take) std::memcpy(to + at, field.data(), take);
    at += take;
  }
  if (at < kWidth) std::memset(to + at, ' ', kWidth - at);
}

// Fills V for one insured and, at the end, three values of the key file's key. An index beyond the
// list returns with V and the key unchanged. The base policy may be null, in which case the values
// taken from it become 0. A value that does not fit its field throws tTXRangeError.
void tX2Class::FillFromInsured(const tTXBlocks& blocks, size_t index, uint8_t option) {
  tPolicyInHand& policy = EngineView().Policy;
  const tTXPolicyView& TXPolicy = blocks.TXPolicy;
  const tTXCoverageView& TXCoverage = blocks.TXCoverage;
  if (index >= TXPolicy.Insureds.size()) return;
  const tTXInsuredView& ins = TXPolicy.Insureds[index];
  V.Identifier = ins.Identifier;
  V.IdentifierText.clear();
  V.FlagA = 0;
  inforce::AssignText(V.PolicyKey, ins.PolicyNumber);
  inforce::CopyKeySuffix(V.KeySuffix, ins.KeySuffix);
  // The joint sequence of a further insured; the first insured writes 0.
  V.JointSequence = 0;
  if (ins.KeySuffix.KeyByte13 > 0) {
    // The third part counts only when the second is 0: a sequence of 2 with second 0 and third 3
    // gives 5, but with second 1 it stays 2. The sum is made in an int so that a result above 255
    // is seen and refused instead of wrapping in the byte.
    int v = ins.JointSequence;
    if (ins.JointSequenceSecond == 0) v += ins.JointSequenceThird;
    if (v > 255) throw tTXRangeError("X2 joint sequence " + std::to_string(v) + " does not fit a byte");
    V.JointSequence = static_cast<uint8_t>(v);
  }
  V.Byte2 = V.JointSequence;
  V.Byte1 = TXPolicy.CurrentNodeFlag ? ins.CoverageByte : TXCoverage.CoverageByte;
  inforce::AssignText(V.NamePrefix, ins.NamePrefix);
  inforce::AssignText(V.FirstName, ins.FirstName);
  inforce::AssignText(V.MiddleName, ins.MiddleName);
  inforce::AssignText(V.LastName, ins.LastName);
  inforce::AssignText(V.NameSuffix, ins.NameSuffix);
  V.Number1 = ins.Number16;
  V.Number2 = ins.Number32;
  V.Sex = ins.Sex;
  V.TobaccoClass = ins.TobaccoClass;
  V.Interval = policy.PolicyState.ModeLetter == '0' ? 0 : policy.PolicyState.MonthsPerMode;
  V.StatusNumber = ins.StatusByteNumber;
  V.StatusLetter = ins.StatusByteLetter;
  BuildCodesTextInto(blocks.TXExtract, V.TextA);
  // Number3 and Number4 have two uses. For a joint death status they hold the insured's two values
  // whole; otherwise they are eight bytes into which the coverage's joint fields are packed.
  if (StatusCheck.IsJointDeathStatus(ins.Status)) {
    V.Number3 = ins.JointValue1;
    V.Number4 = ins.JointValue2;
  } else {
    // Scales a ratio to hundredths for a 16-bit field: 1.25 becomes 125, and 655.35 is about the
    // largest that fits. The limits are tested after scaling and before the cast.
    auto hundredths = [](double v) {
      const double x = 100.0 * v;
      if (!std::isfinite(x) || x < -0.5 || x >= 65535.5)
        throw tTXRangeError("X2 joint ratio " + std::to_string(v) + " outside 0 to 65535");
      return static_cast<uint16_t>(NearestEven32(x));
    };
    const uint16_t r1 = hundredths(TXCoverage.JointValue1), r2 = hundredths(TXCoverage.JointValue2);
    // The bytes run low byte first, and the first ratio straddles the two numbers. With a ratio of
    // 1.25, that is 125 or 0x007D, the 0x7D becomes the top byte of Number3 and the 0x00 the
    // lowest byte of Number4. A reader has to join them again in this order.
    const uint8_t b[8] = {static_cast<uint8_t>(TXCoverage.JointNumber16), static_cast<uint8_t>(TXCoverage.JointNumber16 >> 8),
                          TXCoverage.JointByte1,                          static_cast<uint8_t>(r1),
                          static_cast<uint8_t>(r1 >> 8),                  TXCoverage.JointByte2,
                          static_cast<uint8_t>(r2),                       static_cast<uint8_t>(r2 >> 8)};
    // The bytes are widened to unsigned before the shifts, because a byte of 128 or more moved up
    // by 24 bits would not fit a signed int.
    V.Number3 = static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24);
    V.Number4 = static_cast<int32_t>(uint32_t{b[4]} | uint32_t{b[5]} << 8 | uint32_t{b[6]} << 16 | uint32_t{b[7]} << 24);
  }
  V.Pair1 = policy.BasePolicy
                ? tTXValuePair{static_cast<uint16_t>(policy.BasePolicy->Number16), policy.BasePolicy->KeyByte}
                : tTXValuePair{};
  V.Pair2 = ins.Reference;
  const bool hasNext = index + 1 < TXPolicy.Insureds.size();
  // Set when another insured follows in the list: of two insureds the first gets 1 and the last 0.
  // A single insured gets 0, which FlagFirstX2Record may later turn into 1.
  V.FirstRecordFlag = hasNext ? 1 : 0;
  V.FlagD = V.FirstRecordFlag;
  V.FlagB = index != 0 ? 1 : 0;
  V.Byte5 = policy.BasePolicy ? policy.BasePolicy->Byte2 : 0;
  V.FlagC = ins.PositiveByte > 0 ? 1 : 0;
  V.Number5 = policy.BasePolicy ? RoundTo32(policy.BasePolicy->Amount64, "X2 base amount") : 0;
  V.Group = ins.Group;
  V.Byte3 = policy.BasePolicy ? policy.BasePolicy->CodeByte : 0;
  if (option > 127) throw tTXRangeError("X2 fill option " + std::to_string(option) + " above 127");
  V.Byte4Number = option;
  V.Byte6 = ins.Byte6;
  V.Byte7 = ins.Byte7;

  // The status: the extract's when its flag is set, else the record's second.
  tFlagGroup status = ins.ExtractStatusFlag ? ins.ExtractStatus : ins.SecondStatus;
  // In a reversal that uses the record's status, an in-force extract status that is no recapture
  // gives way to the second status, even when the extract's flag chose it just above.
  if (EngineMessageState.ReversalMode && policy.ReversalUsesRecordStatus &&
      StatusCheck.IsInforceStatus(ins.ExtractStatus) &&
      !StatusCheck.IsRecaptureStatus(ins.ExtractStatus))
    status = ins.SecondStatus;
  // IsRiderExpired is a hook that may be unset. It gets the address of a local copy of the expiry
  // date, so a change made through it does not reach TXPolicy. Only the first entry of the status
  // is replaced, before V.Status and V.Code1 are set from it.
  if (EngineView().IsRiderExpired) {
    int32_t date = TXPolicy.ExpiryDate;
    if (EngineView().IsRiderExpired(policy.CurrentTrx.TransactionCode, policy.CurrentTrx.PolicyYear, &date))
      status[0] = StatusNumbers[kStatusEntryExpired];
  }
  V.Status = status;
  V.Code1 = status[0];
  V.Code2 = status[1];

  inforce::AssignText(V.Text10, ins.Text10);
  inforce::AssignText(V.TextB, ins.Text20First);
  inforce::AssignText(V.PackedText, ins.Text20Second);
  V.Byte8 = ins.LastByte;
  V.Fraction = TXPolicy.RateValue1 * TXPolicy.RateValue2;
  V.ExtractByte = blocks.TXExtract.X2Byte;
  inforce::AssignText(V.Text50, ins.Text50);

  // WriteKey writes these values later with the share's key record, so KeyFile must exist before
  // an X2 is filled. After a walk over several insureds, InsuredRef is that of the last one
  // filled.
  tTXKeyValues& key = N7TX.KeyFile->Key.V;
  key.InsuredRef = ins.Reference;
  txlayout::FitInto(key.Reason, policy.CurrentTrx.Reason, 2);
  key.BaseRef = V.Pair1;
}

// ---- X3 fill -------------------------------------------------------------------------

void tX3Class::ProcessData(const tTXBlocks& blocks, int32_t date1, int32_t date2, const std::string& code,
                           const std::string& reason) {
  // Fills the X3 values for one transaction. The code argument chooses the effective date, and the
  // reason affects only the sign of the face. This fill must come before ReinsurerSetUp, which
  // divides by Number[1] and tests RiderFlag, and before WriteKey, which writes the key values set
  // at the end.
  tPolicyInHand& policy = EngineView().Policy;
  const tTXPolicyView& TXPolicy = blocks.TXPolicy;
  const tTXCoverageView& TXCoverage = blocks.TXCoverage;
  const tTXCessionView& TXCession = blocks.TXCession;
  const tTXExtractView& TXExtract = blocks.TXExtract;
  ShowProcedureName("D1 X3.ProcessData");
  // The code fitted to two characters, in place.
  char codeChars[2];
  txlayout::PutFit(reinterpret_cast<uint8_t*>(codeChars), code, 2);
  const std::string_view c(codeChars, 2);
  V.Group = TXCoverage.Group;
  V.Byte[3] = policy.Rider ? static_cast<uint8_t>(policy.Rider->KindCharacter) : ' ';
  V.TobaccoClass = policy.Rider ? IFLTLetter(policy.Rider->CodeByte) : 'I';
  V.Byte[9] = policy.Rider ? policy.Rider->RiderNumber : 0;

  // The effective date.
  int32_t effective;
  if (c == "RL" || c == "FO" || (c == "NT" && EngineMessageState.ChangeMask == 0)) {
    effective = CF.Calc.LapseDatedByCession() ? TXCession.Date : date2;
  } else if (c == "NB" || (c == "CA" && CF.Calc.ConversionsDatedByPolicy())) {
    effective = StatusCheck.IsStatus81to83(TXPolicy.Status) ? date1 : TXPolicy.PolicyDate;
  } else {
    effective = date1;
  }
  // Comes after the choice above and overrides it: an EX whose extract status is not yet an
  // expired one takes date2 for a rider of KindByte 2, and the cession's date otherwise.
  if (c == "EX" && !StatusCheck.IsExpiredStatus(TXExtract.Status))
    effective = (policy.Rider && policy.Rider->KindByte == 2) ? date2 : TXCession.Date;
  V.EffectiveDate = Clamped(effective);
  V.Date1 = V.EffectiveDate;
  V.CodeFlag5 = 1;

  V.Number[8] = TXPolicy.PolicyDate;
  V.Number[6] = policy.Rider ? policy.Rider->Value32 : 0;
  int64_t face = policy.CurrentTrx.Face;
  // The two conditions are joined, so the face is negated once even when both hold: 50000 becomes
  // -50000 for a reversal, for reason TR, and for a reversal with reason TR.
  if (EngineMessageState.ReversalMode || txlayout::FitEquals(reason, 2, "TR")) face = -face;
  V.Number[1] = Fit32(face, "X3 transaction face");
  V.Byte[5] = TXCoverage.Bytes[0];
  V.Byte[4] = policy.CurrentTrx.PolicyYear;
  V.Byte[6] = TXCoverage.Bytes[1];
  V.Byte[7] = TXCoverage.Bytes[2];
  V.Sex = static_cast<char>(TXCoverage.Bytes[3]);
  if (TXCoverage.Bytes[4] > 3) throw tTXRangeError("X3 class " + std::to_string(TXCoverage.Bytes[4]) + " above 3");
  V.ClassCode = static_cast<char>('0' + TXCoverage.Bytes[4]);
  V.Byte[8] = TXCoverage.CoverageByte;
  V.Number[7] = TXCoverage.Number16;

  // The coverage date and the description.
  const int32_t coverageDate =
      TXCoverage.CoverageDate != TXPolicy.PolicyDate ? TXCoverage.CoverageDate : TXExtract.Date;
  V.Date2 = coverageDate;
  // The description is made in the record's own text.
  std::string& description = V.PolicyKey;
  txlayout::FitInto(description, TXExtract.Description, 15);
  // This looks at the transaction in hand and not at the code argument, which may differ from it.
  // The literal is exactly 15 characters long, so it needs no fitting.
  if (StatusCheck.IsStatus81to83(TXPolicy.Status) && txlayout::FitEquals(policy.CurrentTrx.TransactionCode, 2, "NB"))
    description = "Preliminary Trm";
  // Applies only to a description that is still blank, so a text from the extract or the one just
  // set is kept. The coverage date must lie strictly between the two others, as 20150601 does
  // between 20100101 and 20200101.
  if (TXPolicy.SecondDate < coverageDate && coverageDate < TXPolicy.PolicyDate && IsBlank(description))
    txlayout::FitInto(description, TXPolicy.ReEntryByte > 0 ? "ReEntry" : "Conversion", 15);

  V.Number[2] = policy.Rider ? RoundTo32(policy.Rider->Amount64, "X3 rider amount") : 0;
  V.RiderFlag = policy.Rider ? policy.Rider->X3Flag : 0;
  V.Byte[1] = V.RiderFlag;
  V.CodeFlag7 = TXCoverage.CoverageDate > TXPolicy.PolicyDate ? 1 : 0;
  V.CodeFlag6 = TXExtract.Rebuild ? 1 : 0;
  V.Byte[10] = TXPolicy.ReEntryByte;
  V.Number[3] = TXCoverage.Amounts.First;
  V.CoverageAmountsThird = TXCoverage.Amounts.Third;
  V.Number[5] = TXExtract.Rebuild ? TXExtract.RebuildDate : 0;
  // Counted in an int so that going below zero is noticed: 2 less 3 is refused here, whereas in a
  // byte it would turn into 255.
  int count = TXCoverage.RiderCountByte;
  if (policy.Rider && policy.Rider->KindByte == 0) count -= TXPolicy.RiderCountByte;
  if (count < 0 || count > 255) throw tTXRangeError("X3 rider count " + std::to_string(count) + " outside 0 to 255");
  V.Count = static_cast<uint8_t>(count);
  V.KindLetter = DABLetter(policy.Rider ? policy.Rider->KindByte : 255);
  V.Disability = TXPolicy.PolicyBlock;
  // This goes into the shared X1 values, not into the X3 being filled.
  N7TX.X1.V.PolicyBlockByte = TXPolicy.PolicyBlock.Present;  // the block's first stored byte
  V.Number[4] = Fit32(EngineMessageState.ChangeMask, "X3 change mask");
  // The index is 0 again once the walk over the insureds has ended, so the suffix is then the
  // first insured's. With no insured at the index, V.KeySuffix keeps what an earlier fill left
  // there.
  if (TXPolicy.WalkIndex < TXPolicy.Insureds.size()) V.KeySuffix = TXPolicy.Insureds[TXPolicy.WalkIndex].KeySuffix;
  V.Byte[2] = TXCoverage.ByteAfterSuffix;
  V.CessionDate = TXCession.Date;
  // The codes text: the continuation fields laid one after the other.
  std::string& text = V.TransactionText;
  text.assign(28, ' ');
  size_t at = 0;
  size_t n = 0;
  for (const std::string& field : TXExtract.Continuation) {
    // The same six-field rule as for the X2 codes text, at a width of 28. Leaving the loop at 28
    // or more also keeps 28 - at from wrapping below zero.
    if (n++ == 6 || at >= 28) break;
    const size_t take = std::min(field.size(), 28 - at);
    text.replace(at, take, field, 0, take);
    // Moves on by the whole field even when it was cut: a first field of 30 characters fills all
    // 28 places and sets the position to 30, which ends the loop.
    at += field.size();
  }
  V.Text50 = TXCoverage.Text50;
  V.LastCoverageByte = TXCoverage.LastByte;

  tTXKeyValues& key = N7TX.KeyFile->Key.V;
  // The key's bytes are not in the coverage's order: the first is Bytes[2] and the third is
  // Bytes[1], with CoverageByte between them.
  key.CoverageByte1 = V.Byte[7];
  key.CoverageByte2 = TXCoverage.CoverageByte;
  key.CoverageByte3 = V.Byte[6];
  key.PolicyKey = EngineMessageState.PolicyKey;
}

// ---- X4 fill -------------------------------------------------------------------------

int32_t RoundedShare(const tTXBlocks& blocks, double piece) { return ShareOf(blocks.TXShareFactor, piece); }

// Returns the transaction's own character unless it is 'F' and the setup does not ask for it as
// given. Such an 'F' becomes 'L' when the in-force cessions of the coverage name at least two
// different companies besides the ceding one.
char GetFacCode(const tTXBlocks& blocks) {
  ShowProcedureName("TX GetFacCode");
  const char c = EngineView().Policy.CurrentTrx.FacCharacter;
  if (c != 'F' || CF.Calc.FacCodeAsGiven()) return c;
  // Holds blanks while no company is known, then the first code found, then "**" once a second one
  // differs. Cessions to AA and AA leave "AA" and give 'F'; AA and BB give "**" and so 'L'. Blank
  // codes count as no company.
  std::string k = "  ";
  const std::string ceding = Fit(CompanySetUp.CedingCompanyCode, 2);
  for (const tTXCessionOfCoverage& cession : blocks.TXCoverage.Cessions) {
    const std::string code = Fit(cession.CompanyCode, 2);
    if (!StatusCheck.IsInforceStatus(cession.Status) || code == ceding) continue;
    if (k == "  "_code)
      k = code;
    else if (k != code && code != "  "_code)
      k = "**";
  }
  return k == "**"_code ? 'L' : 'F';
}

// Returns true when the share falls under a waiver, on which ReinsurerSetUp zeroes the share
// factor or reports message 391. It also keeps WaiverFlag from one call to the next: a first
// waived duration sets it, and extract transaction 28 with a status 1 clears it with message 1028.
bool CheckWaiverDuration(tTXBlocks& blocks) {
  tPolicyInHand& policy = EngineView().Policy;
  tTXPolicyView& TXPolicy = blocks.TXPolicy;
  const tTXExtractView& TXExtract = blocks.TXExtract;
  tMessageRecord holder;
  if (TXPolicy.WaiverFlag && TXExtract.TransactionCode() == 28 && StatusCheck.IsStatus1(TXExtract.Status)) {
    TXPolicy.WaiverFlag = 0;
    ErrorObject.WriteLine('E', 2, 1028, 0, DurationText(blocks.TXCession), RiderRecord(holder));
    return false;
  }
  // Any one of three signs is enough to go on: a waiver status of the policy, extract transaction
  // 29 outside a reversal, or a flag still set from an earlier duration.
  if (!StatusCheck.IsWaiverStatus(TXPolicy.Status) &&
      (TXExtract.TransactionCode() != 29 || EngineMessageState.ReversalMode) &&
      !TXPolicy.WaiverFlag)
    return false;
  if (StatusCheck.IsTerminationStatus(TXExtract.Status)) return false;
  // The basis letter comes from the treaty image, so the treaty must have been looked up before
  // this call, as ReinsurerSetUp does.
  const char basis = static_cast<char>(blocks.TXTreatyImage.Byte(kTXTreatyBasisLetter));
  // Code800 narrows the waiver to certain riders. At 2 it asks for WaiverCharacter 'W', but only
  // under a treaty of basis 'Y'; at 1 it asks for KindCharacter 'W' whatever the basis. A policy
  // without a rider fails either test.
  if (CF.Calc.Code800 == 2 && basis == 'Y' && (!policy.Rider || policy.Rider->WaiverCharacter != 'W')) return false;
  if (CF.Calc.Code800 == 1 && (!policy.Rider || policy.Rider->KindCharacter != 'W')) return false;
  // The error file gets message 1027 only for the duration that starts the waiver. Later durations
  // find the flag set and go to the trace alone.
  if (!TXPolicy.WaiverFlag) {
    ErrorObject.WriteLine('E', 2, 1027, 0, DurationText(blocks.TXCession), RiderRecord(holder));
    TXPolicy.WaiverFlag = 1;
  } else {
    TraceObject.WriteLine('E', 2, 1027, 0, DurationText(blocks.TXCession), RiderRecord(holder));
  }
  return true;
}

// Fills the X4 values for one share, in an order that matters: the treaty first, since the waiver
// check reads its image, then the share factor, since the amounts are multiplied by it. It leaves
// the treaty image and the factor in the blocks for FillX5 and RoundedShare, adds the share to the
// policy's list and counts it in X9.
void tX4Class::ReinsurerSetUp(tTXBlocks& blocks, const tTXFactorBlock& factors, uint8_t premiumFlag, uint8_t option1,
                              uint8_t option2) {
  tPolicyInHand& policy = EngineView().Policy;
  const tTXCessionView& TXCession = blocks.TXCession;
  const tTXExtractView& TXExtract = blocks.TXExtract;
  tTreatyImage& TXTreatyImage = blocks.TXTreatyImage;
  double& TXShareFactor = blocks.TXShareFactor;
  ShowProcedureName("TX ReinsurerSetUp");
  // Kept in N7TX as well as in V, because WriteKey finds the share's participation entry by this
  // code.
  txlayout::FitInto(N7TX.CessionCode, TXCession.CessionCode, 2);
  inforce::AssignText(V.CodeText, N7TX.CessionCode);
  txlayout::FitInto(V.ShareCode, policy.CurrentTrx.ShareCode, 2);

  // The treaty.
  // The cession view's key is fitted to its nine characters already (a
  // key of another width is fitted here).
  std::string fitted;
  const std::string* treatyKey = &TXCession.TreatyKey;
  if (treatyKey->size() != 9) {
    txlayout::FitInto(fitted, *treatyKey, 9);
    treatyKey = &fitted;
  }
  if (blocks.TXTreatyLookup && blocks.TXTreatyLookup(*treatyKey, TXTreatyImage)) {
    // The name (Name()) read in place: its length byte, at most 10 characters.
    const size_t nameLength = std::min<size_t>(TXTreatyImage.Byte(kTYImageName), 10);
    txlayout::FitInto(V.Text10,
                      std::string_view(reinterpret_cast<const char*>(&TXTreatyImage.Bytes[kTYImageName + 1]), nameLength),
                      10);
  } else {
    // An unset lookup and a treaty that is not found end up the same. The image's key is
    // overwritten too, so the treaty key that FillX5 copies from it also reads NOT FOUND.
    V.Text10 = "NOT FOUND ";
    TXTreatyImage.SetText(kTYImageKey, "NOT FOUND", 9);
  }

  // The nine flag bytes start cleared.
  V.SignFlag = V.REFlag = V.FlagE = V.FlagF = V.FlagG = V.FlagH = V.FlagJ = 0;
  V.CededElsewhere = 0;
  V.TreatyByte = 0;
  V.TreatyBasis = 0;
  V.SplitCode = 0;
  V.LastByte = 0;

  inforce::AssignText(V.PolicyKey, TXCession.PolicyNumber);
  V.FacCode = GetFacCode(blocks);
  V.ShareCodeChar = V.FacCode;
  txlayout::FitInto(V.Reason, policy.CurrentTrx.Reason, 2);
  inforce::AssignText(V.Number2Text, V.Reason);

  // The transaction code and the share factor.
  TXShareFactor = factors.ShareFactor;
  // A reference into V, so the replacements below change the record itself. The code of the
  // transaction in hand stays as it was and is used again for the share list at the end.
  std::string& code = V.TransactionCode;
  txlayout::FitInto(code, policy.CurrentTrx.TransactionCode, 2);
  if (code == "BT"_code && policy.Rider && policy.Rider->BTFlag) code = "CC";
  if (code == "AF"_code && EngineMessageState.ReversalMode) code = "CC";
  if (CheckWaiverDuration(blocks)) {
    // With a ValueKind other than 1 the factor drops to 0, and with it the amounts that are
    // multiplied by it. With ValueKind 1 the factor is kept, and message 391 reports one that is
    // not 0.
    if (TXExtract.ValueKind != 1) {
      TXShareFactor = 0;
    } else if (TXShareFactor != 0) {
      tMessageRecord holder;
      ErrorObject.WriteLine('E', 2, 391, 0, DurationText(blocks.TXCession), RiderRecord(holder));
    }
    // From here on the code is no longer RL, so the test on RL near the end, which sets the
    // pending code, does not match for a waived share.
    if (code == "RL"_code) code = "WP";
  }
  inforce::AssignText(V.Number3Text, code);

  // Place 0 is a filler, so that the three amounts are reached by their numbers 1 to 3, as
  // AddToPolicyTotals does.
  V.TrxAmount = {0, policy.CurrentTrx.Amount1, policy.CurrentTrx.Amount2, policy.CurrentTrx.Amount3};
  V.Number[13] = policy.CurrentTrx.Amount1;
  V.Number[15] = policy.CurrentTrx.Amount2;
  V.Number[16] = policy.CurrentTrx.Amount3;
  V.CessionDate = Clamped(TXCession.Date);
  V.Number[17] = V.CessionDate;

  // The amounts.
  const auto& P = policy.CessionPremiums.Pieces;
  const double f = TXShareFactor;
  // Has 13 places so that amounts 1 to 12 are indexed by their own numbers; place 0 stays 0.
  std::array<int32_t, 13> a{};
  a[1] = ShareOf(f, P[0]);
  a[2] = ShareOf(f, P[3]);
  // Amount 3 is stored without its sign, which SignFlag takes from the piece. A piece of -12.25 at
  // a factor of 0.5 gives -612, stored as 612 with SignFlag 1; ShareAmount below joins the two
  // again as -612.
  const int32_t share3 = ShareOf(f, P[1]);
  a[3] = share3 < 0 ? -share3 : share3;
  V.SignFlag = P[1] < 0 ? 1 : 0;
  a[4] = ShareOf(f, P[5]);
  a[5] = ShareOf(f, P[8]);
  a[6] = ShareOf(f, P[6]);
  // The difference is taken before scaling, so the result is rounded once and not once for each
  // piece.
  a[7] = ShareOf(f, P[2] - P[7]);
  a[8] = ShareOf(f, P[11]);
  a[9] = ShareOf(f, P[4]);
  a[10] = ShareOf(f, P[9]);
  a[11] = ShareOf(f, P[12]);
  // The one amount that leaves out the share factor, so a waived share still carries it.
  a[12] = RoundTo32(P[10] * 100.0, "X4 amount 12");
  // Keeps the amounts as calculated. V.Amount[3] is replaced below by the extract amount, and
  // AddToPolicyTotals must still find the share's own amount 3 here.
  V.FillAmount = a;
  for (int i = 1; i <= 11; ++i) V.Amount[i] = a[i];
  V.ShareAmount = V.SignFlag ? -int64_t{a[3]} : int64_t{a[3]};
  V.Number[14] = a[12];

  // The extract amount.
  int64_t extract = 0;
  if ((V.Reason == "TR"_code && TXTreatyImage.Byte(kTXTreatyByte) != 0) || StatusCheck.SubStatusIs3(TXExtract.Status))
    extract = RoundTo32(100.0 * TXExtract.Amount, "X4 extract amount");
  // Scales the extract amount by this share's part of the X3 face: an Amount1 of 25000 on a face
  // of 100000 turns 8000 into 2000. The test for 0 avoids the division by zero and leaves the
  // amount unscaled. X3 has already given its face a sign, which enters the quotient.
  if (!CF.Calc.ExtractAmountUnscaled() && N7TX.X3.V.Number[1] != 0)
    extract =
        RoundTo32(static_cast<double>(policy.CurrentTrx.Amount1) / N7TX.X3.V.Number[1] * static_cast<double>(extract),
                  "X4 extract amount");
  V.ExtractAmount = static_cast<int32_t>(extract);
  V.Amount[3] = V.ExtractAmount;

  // Switches and codes.
  V.CededElsewhere = txlayout::FitEquals(CompanySetUp.CedingCompanyCode, 2, V.ShareCode) ? 0 : 1;
  V.FlagJ = V.CededElsewhere;
  uint8_t s1 = (premiumFlag && TXCession.ShareSwitchByte != 0 && policy.CurrentTrx.Amount1 != 0) ? 1 : 0;
  uint8_t s2 = option1 ? 1 : 0, s3 = option2 ? 1 : 0;
  // An X3 rider flag of 0 sets all three switches, whatever the arguments and the cession say.
  if (N7TX.X3.V.RiderFlag == 0) s1 = s2 = s3 = 1;
  V.FlagF = s1;
  V.FlagG = s2;
  V.FlagH = s3;
  switch (static_cast<char>(TXTreatyImage.Byte(kTXTreatyBasisLetter))) {
    case 'C': V.TreatyBasis = 1; break;
    case 'M': V.TreatyBasis = 2; break;
    case 'Y': V.TreatyBasis = 0; break;
    default: V.TreatyBasis = 3; break;
  }
  V.SplitCode = V.TreatyBasis;
  V.TreatyByte = TXTreatyImage.Byte(kTXTreatyByte);
  V.LastByte = V.TreatyByte;
  V.Byte1 = TXCession.Byte1;
  // The 16-bit number is split low byte first: 300 is stored as 44 and then 1.
  V.REValues = {TXCession.Byte1, static_cast<uint8_t>(TXCession.Number16), static_cast<uint8_t>(TXCession.Number16 >> 8),
                TXCession.Byte2};
  if (TXCession.REFlagByte != 0) V.REFlag = 1;
  V.FlagE = V.REFlag;
  V.RatioSwitch = TXCession.RatioSwitch;
  {
    const double r = TXCession.CededRatio;
    // Unlike X2's joint ratios, this one is not multiplied by 100: 49.5 is stored as 50. The test
    // comes before the cast, as a value outside the 16 bits must not be cut silently.
    if (!std::isfinite(r) || r < -0.5 || r >= 65535.5)
      throw tTXRangeError("X4 ceded ratio " + std::to_string(r) + " outside 0 to 65535");
    V.Ratio = static_cast<uint16_t>(NearestEven32(r));
  }
  V.RateClass = V.RatioSwitch ? 1 : 0;
  V.Rate = V.RatioSwitch ? V.Ratio : 0;
  V.Sign = V.Rate > 0 ? 1 : 0;
  V.Direction = 0;
  V.Status = TXCession.Status;
  V.FlagP = 1;
  V.FlagQ = 0;
  V.WorkingValue1 = policy.CurrentTrx.PolicyYear;
  V.WorkingValue2 = 0;

  // The partial-share trace, made and written only for a trace that is on
  // (a trace object not enabled writes nothing).
  if (TXShareFactor != 1 && TraceObject.IsEnabled) {
    std::string where = Fit(TXCession.CompanyCode, 2) + " " + V.Text10;
    if (where.size() > 13) where.resize(13);
    const std::string text = where + NumberText(factors.ModeFactor) + " * " + NumberText(factors.PeriodFactor) + "*" +
                             FormatPictureText("ZZ,ZZZ.ZZZZZ", P[0]) + "=" +
                             FormatPictureText("ZZZ,ZZZ.ZZ", a[1] / 100.0);
    tMessageRecord holder;
    TraceObject.WriteLine('T', 1, 20005, 0, text, RiderRecord(holder));
  }

  // The end of the share.
  if (code == "RL"_code || policy.PendingTrxCode == "  "_code)
    policy.PendingTrxCode = policy.PendingCodeSwitch < ' ' ? code : Fit(policy.CurrentTrx.TransactionCode, 2);
  // Each share adds 15 characters: two of company code, ten of treaty name, two of transaction
  // code and a semicolon. The limit of 255 therefore holds exactly 17 whole shares, and further
  // ones are cut off.
  std::string& shares = policy.ShareListText;
  txlayout::AppendFit(shares, TXCession.CompanyCode, 2);
  shares += V.Text10;
  txlayout::AppendFit(shares, policy.CurrentTrx.TransactionCode, 2);
  shares += ';';
  if (policy.ShareListText.size() > 255) policy.ShareListText.resize(255);
  policy.PolicyState.TransactionsWritten = 1;
  // The counters have 64 bits, but a count above 2147483647 is refused here.
  AddChecked(N7TX.X9.SharesSetUp, 1, 0, std::numeric_limits<int32_t>::max(), "count of shares");
  if (V.CededElsewhere)
    AddChecked(N7TX.X9.SharesCededElsewhere, 1, 0, std::numeric_limits<int32_t>::max(), "count of shares");
}

// ---- The writer ------------------------------------------------------------------------

namespace {

// Serves twice in CheckSpace: as the number of bytes written before the free space is read again,
// and as the margin that must remain beyond what is needed.
constexpr int64_t kDiskRecheckBytes = int64_t{1} << 20;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // The slash stays in the result, so "/x" gives the root "/" and "data/x" gives "data/". A bare
  // name stands for the current folder.
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Message 21, then a failure of the write: the run stops incomplete at the
// policy in hand (exit 2, "ABORT,INCOMPLETE"), as with any refused write.
[[noreturn]] void DiskFull(int64_t needed) {
  const std::string bytes = FormatPictureText("Z,ZZZ,ZZZ", static_cast<double>(needed));
  ReportError(false, 21, kNoteFatal, bytes);
  throw tTXIOError("not enough disk space: " + TrimBlanks(bytes) + " bytes needed");
}

// Writes what the file kept in memory (before record `records`: all of it
// by default); a full disk is message 21, as for a record written at once.
void FlushFile(tN7TXFileClass* file, int64_t records = std::numeric_limits<int64_t>::max()) {
  if (!file || !file->IsOpen()) return;
  try {
    file->FlushTo(records);
  } catch (const tTXIOError&) {
    // Only a full disk becomes message 21; other failures go on unchanged. The size reported is
    // four records, the same room that WriteRecord asks for.
    if (file->LastError == ENOSPC) DiskFull(4 * int64_t{file->RecordSize});
    throw;
  }
}

}  // namespace

// Raises DiskFull only on a fresh reading, never on the estimate. With 1500000 bytes read, 500000
// written since and 2000 needed, the 1000000 left are below 2000 plus the margin of 1048576, so
// the space is read again. A negative reading means unknown: it sets no limit and is tried again
// at the next call.
void tN7TXClass::CheckSpace(int64_t needed) {
  // The free space is read again after every megabyte written, or when what
  // was written since the last reading could have used it up.
  if (freeKnown_ < 0 || writtenSinceCheck_ >= kDiskRecheckBytes || freeKnown_ - writtenSinceCheck_ < needed + kDiskRecheckBytes) {
    freeKnown_ = TXFreeDiskBytes ? TXFreeDiskBytes(FolderOf(FileName)) : -1;
    writtenSinceCheck_ = 0;
    if (freeKnown_ >= 0 && freeKnown_ < needed) DiskFull(needed);
  }
}

// Writes one packed data record and counts it. The first byte gives the kind, whose counter is
// stepped before the write, while CountAll follows a write that succeeded. FlagFirstX2Record goes
// straight to the file instead, so its rewrite is not counted a second time.
void tN7TXClass::WriteRecord(const std::string& raw) {
  if (!DataFile || !DataFile->IsOpen()) throw tTXIOError("the transaction database is not open");
  const int64_t length = DataFile->RecordSize;
  CheckSpace(4 * length);
  // A record holding the file's whole record length is written from its own
  // bytes; a shorter one is filled out with zeros in Raw first.
  const char* bytes = raw.data();
  if (raw.size() < static_cast<size_t>(length) || length > static_cast<int64_t>(kTXRawSize)) {
    Raw = raw;
    Raw.resize(kTXRawSize, '\0');
    bytes = Raw.data();
  }
  RecordKind = TXRecordKindOfByte(static_cast<uint8_t>(bytes[0]));
  switch (RecordKind) {
    case tTXRecordKind::X2:
      ++X9.Policy.CountX2;
      break;
    case tTXRecordKind::X3:
      ++X9.Policy.CountX3;
      break;
    case tTXRecordKind::X4:
      ++X9.Policy.CountX4;
      X4.V.WrittenFlag = 1;
      break;
    default:
      break;
  }
  try {
    DataFile->WriteTypedRecord(bytes);
  } catch (const tTXIOError&) {
    if (DataFile->LastError == ENOSPC) DiskFull(4 * length);
    throw;
  }
  writtenSinceCheck_ += length;
  ++X9.Policy.CountAll;
}

void tN7TXClass::WriteX2(const tTXBlocks& blocks) {
  X2.Pack();
  // Read before the write, which moves the position on; afterwards it would point behind this
  // record.
  const int64_t at = DataFile && DataFile->IsOpen() ? DataFile->Position() : X2Position;
  WriteRecord(X2.Raw);
  // The X2 FlagFirstX2Record rewrites: this one, unless the extract says
  // the policy's first X2 was written before.
  if (blocks.TXExtract.FirstX2Byte == 0) X2Position = at;
}

void tN7TXClass::WriteX3() {
  X3.Pack();
  WriteRecord(X3.Raw);
  // Stepped only once the X3 is written, so the key records that follow carry the number that
  // belongs to it. An X3 must therefore be written before the X4 records that go with it.
  KeyFile->Key.V.X3Sequence = NextX3Sequence(KeyFile->Key.V.X3Sequence);
}

void tN7TXClass::WriteX4(const tTXBlocks& blocks) {
  X4.Pack();
  WriteRecord(X4.Raw);
  FillSOATXSourceFromX4(X4.V);
  // The key comes last, after the X4 it belongs to has been accepted, and takes its share code,
  // treaty name and reason from X4.V.
  WriteKey(blocks);
}

void tN7TXClass::WriteX5() {
  X5.Pack();
  WriteRecord(X5.Raw);
}

void tN7TXClass::WriteX9() {
  // The record count is read before the closing record is written, so the number passed does not
  // include that record.
  X9.FillFromTotals(DataFile ? DataFile->RecordCount() : 0, X1.V.ProgramVersion, X1.V.UserCode);
  X9.Pack();
  // A closing record refused part-way (a full disk, a file-size limit) is
  // cut off again: the database then ends with the last policy written, and
  // without its closing record the run counts as incomplete.
  const int64_t before = DataFile && DataFile->IsOpen() ? DataFile->Position() : 0;
  try {
    WriteRecord(X9.Raw);
    // Both files are flushed inside the try, because records may still wait in memory and a
    // refusal must show while the closing record can still be cut off.
    FlushFile(DataFile.get());
    FlushFile(KeyFile.get());
  } catch (const tTXIOError&) {
    if (DataFile && DataFile->IsOpen()) DataFile->Truncate(before);
    throw;
  }
  ReportSumsNotFitting(X9.SumsNotFitting);
}

void tN7TXClass::WriteX2RecordsForAllInsuredsOnPolicy(tTXBlocks& blocks, uint8_t option) {
  ShowProcedureName("TX WriteX2RecordsForAllInsuredsOnPolicy");
  // A reversal repeats no X2 the policy already has in this file; when it is
  // the policy's first transaction here, its insureds are written as for any
  // other, so its key records point at the policy's own X2.
  const int64_t firstX2 = KeyFile ? KeyFile->Key.V.FirstX2Record : 0;
  // A first X2 numbered below the policy's start was written for an earlier policy and does not
  // count. With the policy starting at record 150, 152 is its own X2 and 90 is not.
  const bool policyHasX2 =
      PolicyStart.Taken && PolicyStartKey == EngineMessageState.PolicyKey && firstX2 > 0 &&
      firstX2 >= PolicyStart.DataRecord;
  tTXPolicyView& TXPolicy = blocks.TXPolicy;
  for (size_t i = 0; i < TXPolicy.Insureds.size(); ++i) {
    const tTXInsuredView& ins = TXPolicy.Insureds[i];
    if (StatusCheck.IsProcessedStatus(ins.Status)) continue;
    if (EngineMessageState.ReversalMode && ins.FoundInFile && policyHasX2) continue;
    // The index and the loaded insured move together, and both return to the first insured after
    // the loop, because the X3 fill takes its key suffix by this index.
    TXPolicy.WalkIndex = i;
    if (TXPolicy.LoadInsured) TXPolicy.LoadInsured(i);
    X2.FillFromInsured(blocks, i, option);
    // The position before the write is the number this X2 will get. When the first insured is
    // skipped, the key keeps the number it had, so a reversal goes on pointing at the X2 already
    // there.
    if (i == 0) KeyFile->Key.V.FirstX2Record = DataFile->Position();
    WriteX2(blocks);
  }
  TXPolicy.WalkIndex = 0;
  if (TXPolicy.LoadInsured && !TXPolicy.Insureds.empty()) TXPolicy.LoadInsured(0);
}

void tN7TXClass::FlagFirstX2Record() {
  // A flag that is already set ends the call, so the record in the file is not rewritten again.
  if (X2.V.FirstRecordFlag) return;
  X2.V.FirstRecordFlag = 1;
  X2.V.FlagD = 1;
  if (!DataFile || !DataFile->IsOpen()) return;
  // The X2 at the remembered position is rewritten with its flag bit set;
  // the rest of the record stays byte for byte as it was written.
  const int64_t back = DataFile->Position();
  DataFile->SeekRecord(X2Position);
  std::string record(kTXRawSize, '\0');
  const bool read = DataFile->ReadRecord(record.data());
  // The kind is checked before anything is changed, so a position that holds no X2 is left as it
  // is.
  if (read && TXRecordKindOfByte(static_cast<uint8_t>(record[0])) == tTXRecordKind::X2) {
    // Ref.Flags counts from 1 and is 0 when absent, hence the test and the minus 1. Setting the
    // bit with an or keeps the other seven: 0x05 becomes 0x85.
    if (X2.Ref.Tobacco && X2.Ref.Flags) record[X2.Ref.Flags - 1] = static_cast<char>(record[X2.Ref.Flags - 1] | 0x80);
    DataFile->SeekRecord(X2Position);
    DataFile->WriteTypedRecord(record.data());
  }
  // Back to where writing stood, or the next record would overwrite the one after this X2.
  DataFile->SeekRecord(back);
}

// Writes a key record for the X4 just filled, unless its share code is blank or its participation
// entry shows that the share was met before. Without a matching entry nothing remembers the share,
// and a key record is written each time.
void tN7TXClass::WriteKey(const tTXBlocks& blocks) {
  tPolicyInHand& policy = EngineView().Policy;
  tTXKeyValues& key = KeyFile->Key.V;
  txlayout::FitInto(key.ShareCode, X4.V.ShareCode, 2);
  txlayout::FitInto(key.TreatyCode, X4.V.Text10, 10);
  txlayout::FitInto(key.Reason, X4.V.Reason, 2);
  ShowProcedureName("TX WriteKey");
  if (key.ShareCode == "  "_code) return;
  // The share's participation entry: its cession code and treaty name.
  char code[2];
  txlayout::PutFit(reinterpret_cast<uint8_t*>(code), CessionCode, 2);
  const std::string_view wantedCode(code, 2);
  tRPRecord* found = nullptr;
  for (tRPRecord* rp = policy.RP0; rp; rp = rp->Next)
    if (txlayout::FitEquals(rp->Participation, 2, wantedCode) && txlayout::FitEquals(rp->TreatyName, 10, key.TreatyCode)) {
      found = rp;
      break;
    }
  if (found && found->State >= 0) {
    // The mask keeps the state at 0 or above in its signed byte, as the test just before relies
    // on: a marker of 200 is stored as 72. The count stops at 255 instead of wrapping to 0.
    found->State = static_cast<int8_t>(policy.ShareMarker & 0x7F);
    if (found->Count < 255) ++found->Count;
    return;
  }
  if (blocks.TXPolicy.KeyCount > 0 && found && found->State > 0) return;
  // Marks the entry, so the next X4 with the same cession code and treaty name takes the branch
  // above and writes no second key record.
  if (found) found->State = static_cast<int8_t>(policy.ShareMarker & 0x7F);
  // A control character in the share code is reported, but the key record is still written.
  if (static_cast<uint8_t>(key.ShareCode[0]) < ' ' || static_cast<uint8_t>(key.ShareCode[1]) < ' ') {
    tMessageRecord holder;
    ErrorObject.WriteLine('E', 4, 1999, 0, "Bad RE", RiderRecord(holder));
  }
  try {
    KeyFile->PutKeyRecord();
  } catch (const tTXIOError&) {
    if (KeyFile->LastError == ENOSPC) DiskFull(4 * int64_t{KeyFile->RecordSize});
    throw;
  }
  policy.PolicyKeyWritten = 1;
  ++policy.KeyRecordCount;
  ++X9.KeyRecords;
}

void tN7TXClass::BeginPolicy() {
  // The key entries of a policy count its own X3 records: a policy key other
  // than the last policy's starts the sequence again.
  if (KeyFile && (!PolicyStart.Taken || PolicyStartKey != EngineMessageState.PolicyKey)) KeyFile->Key.V.X3Sequence = 0;
  // Sets the floor for roll-backs. The sequence is noted after its reset above, and the key is
  // replaced last, as the test above still needs the former policy's key. A file that is missing
  // or closed counts as position 0.
  PolicyStart.DataRecord = DataFile && DataFile->IsOpen() ? DataFile->Position() : 0;
  PolicyStart.KeyRecord = KeyFile && KeyFile->IsOpen() ? KeyFile->Position() : 0;
  PolicyStart.X3Sequence = KeyFile ? KeyFile->Key.V.X3Sequence : 0;
  PolicyStart.Taken = true;
  PolicyStartKey = EngineMessageState.PolicyKey;
}

void tN7TXClass::SavePolicyCheckpoint(tTXCheckpoint& checkpoint) {
  // A new policy (its key differs from the one the floor was set for) moves
  // the floor of roll-backs, whatever the policy's error level.
  if (&checkpoint == &PolicyCheckpoint && (!PolicyStart.Taken || PolicyStartKey != EngineMessageState.PolicyKey))
    BeginPolicy();
  // Above error level 2 the former checkpoint stays, so a roll-back returns to the last point
  // noted at a lower level.
  if (EngineView().Policy.PolicyErrorLevel > 2) return;
  checkpoint.DataRecord = DataFile && DataFile->IsOpen() ? DataFile->Position() : 0;
  checkpoint.KeyRecord = KeyFile && KeyFile->IsOpen() ? KeyFile->Position() : 0;
  checkpoint.X3Sequence = KeyFile ? KeyFile->Key.V.X3Sequence : 0;
  checkpoint.Taken = true;
  if (DataFile) DataFile->ForgetLastType();
  if (KeyFile) KeyFile->ForgetLastType();
}

bool tN7TXClass::RollBackPolicy(const tTXCheckpoint& checkpoint) {
  // Never back past the start of the policy in hand.
  const tTXCheckpoint& cut =
      PolicyStart.Taken && PolicyStart.DataRecord > checkpoint.DataRecord ? PolicyStart : checkpoint;
  // Each file gets its own floor: with the checkpoint at record 120 and the policy starting at
  // 150, the file is cut at 150.
  int64_t data = checkpoint.DataRecord, key = checkpoint.KeyRecord;
  if (PolicyStart.Taken) {
    data = std::max(data, PolicyStart.DataRecord);
    key = std::max(key, PolicyStart.KeyRecord);
  }
  bool ok = true;
  // Truncate stands to the left of the && here and in the next line, so the key file is cut even
  // when cutting the data file failed.
  if (DataFile && DataFile->IsOpen()) ok = DataFile->Truncate(data) && ok;
  if (KeyFile && KeyFile->IsOpen()) ok = KeyFile->Truncate(key) && ok;
  // The X3 records cut off no longer count in the key entries written after.
  if (KeyFile && cut.Taken) KeyFile->Key.V.X3Sequence = cut.X3Sequence;
  RollBackSucceeded = ok;
  ++X9.PoliciesRolledBack;
  return ok;
}

void tN7TXClass::GatherWrites() {
  if (DataFile) DataFile->GatherWrites();
  if (KeyFile) KeyFile->GatherWrites();
}

tN7TXClass::tPolicyEnd tN7TXClass::PolicyEndHere() const {
  auto count = [](const auto& f) { return f && f->IsOpen() ? f->RecordCount() : int64_t{0}; };
  // PolicyStart is copied, so a policy that waits to be written keeps its own start when
  // BeginPolicy moves on to the next one.
  return {count(DataFile), count(KeyFile), PolicyStart};
}

// Writes nothing itself: it only notes where the policy ends in both files, for FlushPolicy to use
// later.
void tN7TXClass::EndPolicy() { WaitingPolicies.push_back(PolicyEndHere()); }

void tN7TXClass::FlushPolicy() {
  std::vector<tPolicyEnd> policies;
  // The waiting list is emptied before any write, so a failure does not leave policies on it whose
  // records have been cut off. The policy in hand is added last, which keeps file order.
  policies.swap(WaitingPolicies);
  policies.push_back(PolicyEndHere());
  // Several policies: written together when the files take them.
  if (policies.size() > 1) {
    try {
      if (DataFile && DataFile->IsOpen()) DataFile->Flush();
      if (KeyFile && KeyFile->IsOpen()) KeyFile->Flush();
      return;
    } catch (const tTXIOError&) {
      // Refused: written again policy by policy below, where the refusal
      // is reported and cuts its policy off.
    }
  }
  // Goes in file order, each policy up to its own end. If policies end at records 10, 25 and 40
  // and the second is refused, the records before 10 stay, both files are cut at the second
  // policy's start, and the exception keeps the third from being tried.
  for (const tPolicyEnd& policy : policies) {
    try {
      FlushFile(DataFile.get(), policy.DataRecord);
      FlushFile(KeyFile.get(), policy.KeyRecord);
    } catch (const tTXIOError&) {
      // The policy and every one after it: cut off both files.
      if (policy.Start.Taken) {
        if (DataFile && DataFile->IsOpen()) DataFile->Truncate(policy.Start.DataRecord);
        if (KeyFile && KeyFile->IsOpen()) KeyFile->Truncate(policy.Start.KeyRecord);
      }
      throw;
    }
  }
}

void tN7TXClass::AddToPolicyTotals() {
  ShowProcedureName("TX AddToPolicyTotals");
  const auto& a = X4.V.FillAmount;
  // The sums are made in a copy that replaces the totals only at the end, so an overflow part-way
  // leaves the policy's totals as they were.
  tX9Totals p = X9.Policy;
  constexpr int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  // Every sum is held in 64 bits; the closing record decides what its
  // 32-bit fields hold.
  for (int i = 1; i <= 11; ++i) AddChecked(p.Sum32[i - 1], a[i], lo, hi, "policy sum");
  // Amount 12 has no sum of its own: it joins amount 7, which the loop has just added to the same
  // place 6.
  AddChecked(p.Sum32[6], a[12], lo, hi, "policy sum");
  for (int i = 1; i <= 3; ++i) AddChecked(p.Sum64[i - 1], X4.V.TrxAmount[i], lo, hi, "policy sum");
  X9.Policy = p;
}

// Adds the X4 amounts to the policy totals as well as filling the X5, so it must run once for each
// X4 filled; a second call would count the same amounts twice.
void tN7TXClass::FillX5(const tTXBlocks& blocks, tX5Class& x5) {
  AddToPolicyTotals();
  // The codes are numbered from 0 in the policy and from 1 in the X5: code 0 goes to place 1 and
  // code 10 to place 11.
  for (int i = 0; i < 11; ++i) x5.V.SourceCode[i + 1] = EngineView().Policy.PremiumSourceCodes[i];
  // The image's key read in place (as Key() gives it).
  const tTreatyImage& treaty = blocks.TXTreatyImage;
  static_assert(kTYImageKey + kTreatyKeyLength <= std::tuple_size_v<decltype(treaty.Bytes)>);
  // The view points into the image without a copy. The assertion above proves at compile time that
  // the key's whole length lies inside the image's bytes.
  const std::string_view key(reinterpret_cast<const char*>(treaty.Bytes.data()) + kTYImageKey, kTreatyKeyLength);
  txlayout::FitInto(x5.V.TreatyKey, key, 9);
}
