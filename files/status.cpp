// Status tests of the in-force records and of the extract record in hand.
#include "files/status.h"

#include "files/engineview.h"
#include "files/polist.h"
#include "files/porecord.h"
#include "files/rirelist.h"

// The position in this list is what counts: the kStatusEntry constants index it. The entry
// kStatusEntryRecapture31 and the three behind it are read as a run and must stay adjacent.
std::array<uint8_t, kStatusNumberCount> DefaultStatusNumbers() {
  return {1, 4, 2, 3, 7, 21, 8, 28, 18, 11, 12, 13, 31, 32, 33, 34, 17, 66, 71, 255};
}
// Read at the moment of each test, so a changed entry takes effect at once. This holds only for
// tests that go through Entry; those comparing with a literal number, such as IsExpiredStatus, do
// not follow the table.
std::array<uint8_t, kStatusNumberCount> StatusNumbers = DefaultStatusNumbers();

const tStatusCheckClass StatusCheck;
const tStatusSubCheck StatusSubCheck;

namespace {

uint8_t St(const tStatusRecord& s) { return s[0]; }
uint8_t Sub(const tStatusRecord& s) { return s[1]; }
uint8_t Entry(size_t i) { return StatusNumbers[i]; }
// For these two statuses the sub-status carries the reason, which the IsTermination tests below
// tell apart.
bool IsTerminating(const tStatusRecord& s) { return St(s) == 88 || St(s) == 89; }

std::string TrimBoth(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// Two characters read as a whole number (leading blanks skipped; what does
// not read as a number gives 0).
uint8_t TwoCharStatus(const std::string& two) {
  // " 7" and "07" give 7, while "7 " gives 0, because only leading blanks are skipped. Two digits
  // reach 99 at most, so the value fits a byte.
  std::string t = two.substr(0, 2);
  size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;
  int v = 0;
  bool any = false;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return 0;
    v = v * 10 + (t[i] - '0');
    any = true;
  }
  return any ? static_cast<uint8_t>(v) : 0;
}

// The sub-status and all other bytes are zero, so tests that need a sub-status cannot succeed
// through it on a text status.
tStatusRecord StatusOf(uint8_t status) {
  tStatusRecord s{};
  s[0] = status;
  return s;
}

// An undefined action gives the zero character, which equals none of the letters tested below, not
// even the blank of XtrCodeIsBlank.
char Action(const tExtractView& x) { return x.ActionDefined ? x.ActionLetter : '\0'; }
char Action2(const tExtractView& x) { return x.SecondActionDefined ? x.SecondActionLetter : '\0'; }

bool InforceHook(const tFlagGroup& s) { return StatusCheck.IsInforceStatus(s); }
// Uses the overload without a view, so the answer also depends on the reinsurance node and the
// extract in hand at the time of the call.
bool Status51Hook(const tFlagGroup& s) { return StatusCheck.IsStatus51OrRIChanged(s); }

// The initializer exists for its side effect: it connects the services during static
// initialization, and the comma expression supplies the value true.
[[maybe_unused]] const bool g_statusConnected = (ConnectStatusServices(), true);

}  // namespace

void ConnectStatusServices() {
  InforceServices.IsInforceStatus = InforceHook;
  InforceServices.IsStatus51OrRIChanged = Status51Hook;
}

// ---- Status records ----------------------------------------------------------------

bool tStatusCheckClass::IsStatus0(const tStatusRecord& s) const { return St(s) == 0; }
bool tStatusCheckClass::IsStatus1(const tStatusRecord& s) const { return St(s) == 1; }
bool tStatusCheckClass::IsLapsedStatus(const tStatusRecord& s) const { return St(s) == Entry(kStatusEntryLapsed); }
bool tStatusCheckClass::IsSurrenderedStatus(const tStatusRecord& s) const {
  return St(s) == Entry(kStatusEntrySurrendered);
}
bool tStatusCheckClass::IsExpiredStatus(const tStatusRecord& s) const { return St(s) == 4; }
bool tStatusCheckClass::IsConvertedStatus(const tStatusRecord& s) const {
  return St(s) == Entry(kStatusEntryConverted);
}
bool tStatusCheckClass::IsNotTakenStatus(const tStatusRecord& s) const { return St(s) == Entry(kStatusEntryNotTaken); }
bool tStatusCheckClass::IsNonForfeitureStatus(const tStatusRecord& s) const { return St(s) == 9 || St(s) == 10; }
bool tStatusCheckClass::IsPaidUpStatus(const tStatusRecord& s) const { return St(s) == 19 || IsNonForfeitureStatus(s); }
// Covers the plain recapture number with any sub-status as well as the four separate numbers 31 to
// 34 of the table.
bool tStatusCheckClass::IsRecaptureStatus(const tStatusRecord& s) const {
  return St(s) == Entry(kStatusEntryRecapture) || IsRecapture31to34(s);
}
bool tStatusCheckClass::IsStatus12(const tStatusRecord& s) const { return St(s) == Entry(kStatusEntry12); }
bool tStatusCheckClass::IsStatus13(const tStatusRecord& s) const { return St(s) == Entry(kStatusEntry13); }
bool tStatusCheckClass::IsStatus17(const tStatusRecord& s) const { return St(s) == Entry(kStatusEntry17); }
// Two forms are accepted: the table's own number, or a not-taken status with sub-status 2.
// IsStatus28 works the same way with sub-status 3.
bool tStatusCheckClass::IsStatus18(const tStatusRecord& s) const {
  return St(s) == Entry(kStatusEntry18) || (St(s) == Entry(kStatusEntryNotTaken) && Sub(s) == 2);
}
// Accepts 21 itself and status 1 with sub-status 21; both numbers are fixed and do not come from
// the table.
bool tStatusCheckClass::IsStatus21(const tStatusRecord& s) const {
  return St(s) == 21 || (St(s) == 1 && Sub(s) == 21);
}
bool tStatusCheckClass::IsStatus28(const tStatusRecord& s) const {
  return St(s) == Entry(kStatusEntry28) || (St(s) == Entry(kStatusEntryNotTaken) && Sub(s) == 3);
}
bool tStatusCheckClass::IsWaiverStatus(const tStatusRecord& s) const { return St(s) == 29; }

bool tStatusCheckClass::IsRecapture31or32(const tStatusRecord& s) const {
  return IsRecapture31or32(s, CurrentExtractValues());
}
// The first two table entries of the run answer yes by themselves. Any other recapture status
// needs transaction code 1 or 2 in the extract; its sub-status is not consulted, so recapture with
// sub-status 1 and transaction code 5 gives false.
bool tStatusCheckClass::IsRecapture31or32(const tStatusRecord& s, const tExtractView& x) const {
  if (St(s) == Entry(kStatusEntryRecapture31) || St(s) == Entry(kStatusEntryRecapture31 + 1)) return true;
  return IsRecaptureStatus(s) && (x.TransactionCode() == 1 || x.TransactionCode() == 2);
}

// The same four cases can be stored in two ways: as a status number of their own, or as the
// general recapture status with sub-status 1 to 4. Recapture with sub-status 0 or 5 is therefore
// not one of them.
bool tStatusCheckClass::IsRecapture31to34(const tStatusRecord& s) const {
  for (size_t i = 0; i < 4; ++i)
    if (St(s) == Entry(kStatusEntryRecapture31 + i)) return true;
  return St(s) == Entry(kStatusEntryRecapture) && Sub(s) >= 1 && Sub(s) <= 4;
}

bool tStatusCheckClass::IsRecaptureKindStatus(const tStatusRecord& s) const {
  return IsRecaptureStatus(s) || IsStatus13(s) || IsStatus12(s) || IsRecapture31to34(s);
}

bool tStatusCheckClass::IsStatus41(const tStatusRecord& s) const { return St(s) == 41; }

bool tStatusCheckClass::IsStatus51OrRIChanged(const tStatusRecord& s) const {
  if (St(s) == 51) return true;
  // The view (its plan code) is read only for a coverage whose code is the zero character.
  if (!tRIIndexClass::CodeIsZeroChar(RI.Working)) return false;
  return IsStatus51OrRIChanged(s, CurrentExtract());
}
bool tStatusCheckClass::IsStatus51OrRIChanged(const tStatusRecord& s, const tExtractView& x) const {
  if (St(s) == 51) return true;
  const tRINode& working = RI.Working;
  if (!tRIIndexClass::CodeIsZeroChar(working)) return false;
  // Blanks at both ends do not count as a difference: "ABC  " and "ABC" are the same plan, which
  // means no change. Only the first 10 characters of the extract's plan code take part.
  if (TrimBoth(x.PlanCode.substr(0, 10)) == TrimBoth(RIPlanCode(working.Values))) return false;
  return XtrCodeIsMNS(x);
}

bool tStatusCheckClass::IsJointDeathStatus(const tStatusRecord& s) const { return St(s) >= 61 && St(s) <= 69; }
bool tStatusCheckClass::IsStatus71or83(const tStatusRecord& s) const { return St(s) == 71 || St(s) == 83; }
bool tStatusCheckClass::IsStatus72or82(const tStatusRecord& s) const { return St(s) == 72 || St(s) == 82; }
bool tStatusCheckClass::IsStatus71to72or82to83(const tStatusRecord& s) const {
  return St(s) == 71 || St(s) == 72 || St(s) == 82 || St(s) == 83;
}
bool tStatusCheckClass::IsStatus81to83(const tStatusRecord& s) const { return St(s) >= 81 && St(s) <= 83; }
// Together these are 71, 72, 81, 82 and 83; the second test adds only 71 and 72 to the first.
bool tStatusCheckClass::IsStatus71to72or81to83(const tStatusRecord& s) const {
  return IsStatus81to83(s) || IsStatus71to72or82to83(s);
}
bool tStatusCheckClass::IsStatus85(const tStatusRecord& s) const { return St(s) == 85; }
bool tStatusCheckClass::IsStatus89(const tStatusRecord& s) const { return St(s) == 89; }
// The reason has a status number of its own, 86, or is sub-status 6 under 88 or 89.
// IsTerminationDA follows the same pattern with 87 and sub-status 7.
bool tStatusCheckClass::IsTerminationSV(const tStatusRecord& s) const {
  return St(s) == 86 || (IsTerminating(s) && Sub(s) == 6);
}
bool tStatusCheckClass::IsTerminationDA(const tStatusRecord& s) const {
  return St(s) == 87 || (IsTerminating(s) && Sub(s) == 7);
}
// This reason and the four below have no status number of their own: {88, 5} and {89, 5} match,
// {86, 5} does not.
bool tStatusCheckClass::IsTerminationME(const tStatusRecord& s) const { return IsTerminating(s) && Sub(s) == 5; }
bool tStatusCheckClass::IsTerminationAJ(const tStatusRecord& s) const { return IsTerminating(s) && Sub(s) == 8; }
bool tStatusCheckClass::IsTerminationLC(const tStatusRecord& s) const { return IsTerminating(s) && Sub(s) == 9; }
bool tStatusCheckClass::IsTerminationLI(const tStatusRecord& s) const { return IsTerminating(s) && Sub(s) == 10; }
bool tStatusCheckClass::IsTerminationWC(const tStatusRecord& s) const { return IsTerminating(s) && Sub(s) == 11; }
// Comes down to the statuses 85 to 89 with any sub-status, since 86 and 87 pass through the SV and
// DA tests.
bool tStatusCheckClass::IsTerminationStatus(const tStatusRecord& s) const {
  return IsTerminating(s) || IsTerminationSV(s) || IsTerminationDA(s) || IsStatus85(s);
}
bool tStatusCheckClass::IsTerminationR(const tStatusRecord& s) const { return IsTerminationStatus(s) && Sub(s) == 20; }
bool tStatusCheckClass::SubStatusIs3(const tStatusRecord& s) const { return Sub(s) == 3; }
// Leaves a gap: 100 to 127 belong to neither part.
bool tStatusCheckClass::IsStatus90to99OrProcessed(const tStatusRecord& s) const {
  return (St(s) >= 90 && St(s) <= 99) || IsProcessedStatus(s);
}
// Equivalent to testing bit 7 of the status byte.
bool tStatusCheckClass::IsProcessedStatus(const tStatusRecord& s) const { return St(s) >= 128; }

// A status counts as in force as soon as one group accepts it. The numbers in the switch are
// fixed, whereas the recapture tests follow StatusNumbers, so a changed table moves only that part
// of the answer.
bool tStatusCheckClass::IsInforceStatus(const tStatusRecord& s) const {
  const uint8_t st = St(s);
  if (st <= 55) {
    switch (st) {
      case 0: case 1: case 9: case 10: case 11: case 17: case 19: case 29: case 41: case 51:
        return true;
      default:
        break;
    }
  }
  if (IsStatus71to72or82to83(s)) return true;
  if (IsStatus81to83(s)) return true;
  if (IsJointDeathStatus(s)) return true;
  if (IsRecapture31to34(s)) return true;
  if (IsStatus21(s)) return true;
  // The statuses 31 to 34 have already returned true, so only the general recapture number arrives
  // here as a recapture. Excluding status 12 matters when the table gives both entries the same
  // number.
  return IsRecaptureStatus(s) && !IsStatus12(s);
}

// ---- Statuses given as text --------------------------------------------------------

bool tStatusCheckClass::IsJointDeathStatusText(const std::string& two) const {
  // The range test needs only the status byte, so "65" gives true and unreadable text, taken as
  // status 0, gives false.
  return IsJointDeathStatus(StatusOf(TwoCharStatus(two)));
}
bool tStatusCheckClass::IsStatus51OrRIChangedText(const std::string& two) const {
  // Text other than "51" can still give true, because the test then goes on to the reinsurance
  // node and the extract in hand.
  return IsStatus51OrRIChanged(StatusOf(TwoCharStatus(two)));
}

// ---- Codes -------------------------------------------------------------------------------

bool tStatusCheckClass::IsCodeDC(const std::string& code) const { return code == "DC"; }

// Compares the whole text, so a code with a trailing blank does not match; IsRecaptureCode, by
// contrast, looks at the first two characters only.
bool tStatusCheckClass::IsTerminationReasonCode(const std::string& code) const {
  for (const char* c : {"AJ", "DA", "FA", "LC", "LI", "ME", "MF", "SV", "WC"})
    if (code == c) return true;
  return false;
}

bool tStatusCheckClass::IsNotTakenKindCode(const std::string& code) const {
  return code == "NT" || code == "PR" || code == "PN";
}

bool tStatusCheckClass::IsRecaptureCode(const std::string& code, const tStatusRecord& s) const {
  const std::string two = code.substr(0, 2);
  for (const char* c : {"R1", "R2", "R3", "R4", "RC", "RT", "RN"})
    if (two == c) return true;
  // "CC" is ambiguous by itself and counts only when the status record is a recapture too.
  return two == "CC" && IsRecaptureStatus(s);
}

// ---- Action letters --------------------------------------------------------------------------

bool tStatusCheckClass::XtrCodeIsBlank(const tExtractView& x) const { return Action(x) == ' '; }
bool tStatusCheckClass::XtrCodeIsStar(const tExtractView& x) const { return Action(x) == '*'; }
bool tStatusCheckClass::XtrCodeIsC(const tExtractView& x) const { return Action(x) == 'C'; }
bool tStatusCheckClass::XtrCodeIsE(const tExtractView& x) const { return Action(x) == 'E'; }
bool tStatusCheckClass::XtrCodeIsI(const tExtractView& x) const { return Action(x) == 'I'; }
bool tStatusCheckClass::XtrCodeIsS(const tExtractView& x) const { return Action(x) == 'S'; }
bool tStatusCheckClass::XtrCodeIsU(const tExtractView& x) const { return Action(x) == 'U'; }
bool tStatusCheckClass::XtrCodeIsX(const tExtractView& x) const { return Action(x) == 'X'; }
bool tStatusCheckClass::XtrCodeIsMNS(const tExtractView& x) const {
  const char a = Action(x);
  return a == 'M' || a == 'N' || a == 'S';
}
bool tStatusCheckClass::XtrCodeIsMNSOrStar(const tExtractView& x) const { return XtrCodeIsMNS(x) || XtrCodeIsStar(x); }
bool tStatusCheckClass::XtrCodeIsMNSOrRebuild(const tExtractView& x) const {
  return XtrCodeIsMNS(x) || XtrCodeIsRebuild(x);
}
bool tStatusCheckClass::XtrCodeIsMNSStarOrRebuild(const tExtractView& x) const {
  return XtrCodeIsMNS(x) || XtrCodeIsRebuild(x) || XtrCodeIsStar(x);
}
// Three ways lead to true: action R; action M, N or S with the policy date equal to the extract's
// change date; or action S with the policy date equal to the engine's extract date. An action N
// whose policy date matches only the extract date gives false. PO.Working and the engine view must
// be those of the same policy as `x`.
bool tStatusCheckClass::XtrCodeIsRebuild(const tExtractView& x) const {
  if (Action(x) == 'R') return true;
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  if (XtrCodeIsMNS(x) && policyDate == x.ChangeDate) return true;
  return XtrCodeIsS(x) && policyDate == EngineView().Policy.ExtractDate;
}
bool tStatusCheckClass::XtrCode2IsU(const tExtractView& x) const { return Action2(x) == 'U'; }
// Either of the two action letters is enough here and in XtrCodeIsO.
bool tStatusCheckClass::XtrCodeIsF(const tExtractView& x) const { return Action(x) == 'F' || Action2(x) == 'F'; }
bool tStatusCheckClass::XtrCodeIsO(const tExtractView& x) const { return Action(x) == 'O' || Action2(x) == 'O'; }
bool tStatusCheckClass::XtrCodeIsNZ(const tExtractView& x) const {
  const char a = Action(x);
  if (a == 'N' || a == 'Z') return true;
  // Looks at the decoded form of the second action, not at its raw letter as XtrCode2IsU does.
  return x.SecondActionDefined && x.SecondActionDecoded == 'Z';
}
bool tStatusCheckClass::XtrCodeIsT(char letter, const tExtractView& x) const {
  if (Action(x) != 'T') return false;
  // An undefined second action matches every letter, and "*" is a wildcard on either side. Asked
  // for 'A', T with A, T with "*" and T alone pass, while T with B fails.
  const bool second = !x.SecondActionDefined || x.SecondActionLetter == letter || letter == '*' ||
                      x.SecondActionLetter == '*';
  // Even a matching pair gives false while a reversal mode other than 0 is set.
  return second && EngineMessageState.ReversalMode == 0;
}

bool tStatusSubCheck::IsSubStatusPT(const tExtractView& x) const { return x.TransactionCode() == 30; }
bool tStatusSubCheck::IsSubStatusP(const tExtractView& x) const { return x.TransactionCode() == 64; }

// ---- Others -----------------------------------------------------------------------------------

bool IsTypeFLORS(char letter) {
  return letter == 'F' || letter == 'L' || letter == 'O' || letter == 'R' || letter == 'S';
}

// Rewrites the whole record, so an earlier sub-status is lost. Byte 4 is 1 except for 2, 3, 7, 8
// and 12; byte 7 is 1 for 11 and 2 for 12, otherwise 0. The cases are fixed numbers and do not
// follow StatusNumbers.
void MakeStatus(tStatusRecord& out, uint8_t status) {
  out.fill(0);
  out[0] = status;
  out[4] = 1;
  switch (status) {
    case 2: case 3: case 7: case 8:
      out[4] = 0;
      break;
    case 11:
      out[7] = 1;
      break;
    case 12:
      out[7] = 2;
      out[4] = 0;
      break;
    default:
      break;
  }
}
