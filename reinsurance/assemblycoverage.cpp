// The coverage list from the extract: base coverage and benefit riders.
#include "reinsurance/assemblycoverage.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/names.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "files/companysetup.h"
#include "files/policydates.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "records/monthlyface.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/extractstep.h"
#include "reinsurance/recordupdates.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"

namespace {

std::string Age3(uint8_t age) { return FormatPictureText("ZZZ", age); }

bool XtrInforce() { return StatusCheck.IsInforceStatus(Xtr.V.StatusRecord); }

tRiderRecord* LastNode(const tPolicyInHand& p) {
  tRiderRecord* n = p.BasePolicy;
  while (n && n->Next) n = n->Next;
  return n;
}

// The node of the insured with the plan code (none: nullptr).
tRiderRecord* FindByPlan(const tPolicyInHand& p, const tKeySuffix& keyParts, const std::string& planCode) {
  for (tRiderRecord* n = p.BasePolicy; n; n = n->Next)
    if (n->KeyParts.KeyByte12 == keyParts.KeyByte12 && n->KeyParts.KeyByte13 == keyParts.KeyByte13 &&
        n->PlanCode == planCode)
      return n;
  return nullptr;
}

// The PO node of an insured (none: nullptr).
tPORecord* InsuredNode(uint8_t insured) {
  for (tPORecord* p = PO.Head; p; p = p->Next)
    if (p->Values.Key.KeySuffix.KeyByte13 == insured) return p;
  return nullptr;
}

tRINode* RiderNodeOf(tPORecord* insured, uint8_t rider) {
  for (tRINode* c = insured ? insured->Coverages : nullptr; c; c = c->Next)
    if (c->Values.Key.RiderNumber == rider) return c;
  return nullptr;
}

// The heap trace's tags, made once: every benefit node made or dropped names them.
const std::string kTraceSetRider = "vtre01in:SetRider", kTraceTempRider = "TempRider";
const std::string kTraceDisposeRiders = "vtre01pe:DisposeRiderList", kTraceRider = "Rider";

// Nothing but blanks (TrimBlanks would leave nothing).
bool AllBlank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// A plan code blank-padded or cut to the key's ten characters, as PadRight
// gives it: a code of ten characters is that already (every benefit block
// of every extract record asks this).
std::string PlanKey(const std::string& code) {
  return code.size() == kPHKeyLength ? code : PadRight(code, static_cast<int>(kPHKeyLength));
}

int32_t ClampedInt32(double v) {
  if (!(std::fabs(v) < 2147483647.0)) return v < 0 ? INT32_MIN : INT32_MAX;
  return static_cast<int32_t>(RoundHalfEven(v));
}

// The benefit's face from the extract's base RI record for the WP block
// under the waiver option (the block has no face field).
int32_t WaiverFaceFromCessions(const tPolicyInHand& p, int32_t wpFace) {
  tRINode* base = RiderNodeOf(PO.Head, 0);
  int64_t ceded = 0, other = 0;
  for (tRENode* e = base ? base->Cessions : nullptr; e; e = e->Next) {
    const int32_t amount = CededAmount(e->Values, base->Values.Number57).value_or(0);
    ceded += amount;
    if (REReinsurer(e->Values) != CompanySetUp.CedingCompanyCode) other += amount;
  }
  if (other >= 1) return ClampedInt32(static_cast<double>(ceded) / static_cast<double>(other) * wpFace);
  return p.BasePolicy ? p.BasePolicy->Face : 0;
}

}  // namespace

tBenefitBlock BenefitBlockOf(int group) {
  tBenefitBlock b;
  const tXtrCoverageValues& v = Xtr.V.Coverage[static_cast<size_t>(group)];
  b.HasFlag = Xtr.Has(CoverageField(group, PresentI));
  b.Flag = v.CoveragePresent ? 'Y' : 'N';
  b.PlanCode = Xtr.Has(CoverageField(group, CodePL)) ? PlanKey(v.CoverageCode) : std::string(10, ' ');
  const char trailer = Xtr.Layout.TrailerCode[static_cast<size_t>(group)];
  b.TrailerCode = trailer > ' ' ? trailer : '0';
  b.Face = v.CoverageNumberF;
  b.SecondAmount = v.CoverageNumberC;
  b.Rating = Xtr.Has(CoverageField(group, RatingRA)) && v.CoverageRating >= 1.0 ? v.CoverageRating : 1.0;
  return b;
}

bool FindBasePlan(const tPolicyInHand& p, tRiderRecord& node) {
  ShowProcedureName("IN FindBasePlan");
  // A policy not in force takes the extract's plan; one in force keeps
  // the plan its PO record holds (the extract's when that is blank).
  const std::string& held = POPlanCode(PO.Working.Values);
  std::string code = p.PolicyState.NotInforce == 0 && !AllBlank(held) ? PlanKey(held) : PlanKey(Xtr.V.PL);
  node.PlanCode = code;
  if (!PH.FindPlan(code, node.Plan, Xtr.V.IssueAge)) {
    EngineMessage('E', 3, 100, 0, tMessageAbout::Rider, "[" + TrimBlanks(code) + "]");
    return false;
  }
  node.PlanLetter = node.Plan.PlanLetter();
  return true;
}

void SetBenefitPeriod(const tPolicyInHand& p, tRiderRecord& node) {
  node.BenefitPeriod = node.Plan.BenefitYears();
  node.BenefitPeriodKind = 1;
  if (&node != p.BasePolicy && p.BasePolicy && node.BenefitPeriod > p.BasePolicy->BenefitPeriod) {
    node.BenefitPeriod = p.BasePolicy->BenefitPeriod;
    node.BenefitPeriodKind = p.BasePolicy->BenefitPeriodKind;
  }
}

void ResetRiderOverrides(tRiderRecord& node) {
  for (tTrailerAmount& t : node.TrailerAmounts) t = tTrailerAmount{};
  node.SetFlags.fill(255);
  node.PremiumPercentages = {0, 0};
}

void CheckPHVars(const tPolicyInHand& p, tRiderRecord& node) {
  ShowProcedureName("IN CheckPHVars");
  const uint8_t issueAge = POIssueAge(PO.Working.Values);
  double unit = 0;
  const char letter = node.Plan.UnitTableLetter();
  if (letter != ' ' && letter != 0 && RF2.Opened) {
    bool hasSelect = false;
    const char coverage = static_cast<char>(RI.Working.Values.Byte37 ? RI.Working.Values.Byte37 : 'M');
    RF2.VOT(node.Plan.UnitTableName(), 1.0, hasSelect, issueAge, 0, coverage, letter, nullptr, "PH Unit Amt");
    if (!RF2.NotFound) unit = RF2.Rates[std::min<size_t>(p.PolicyState.PolicyYear, kRateCount - 1)];
  }
  if (unit == 0 || letter == ' ' || letter == 0) {
    EngineMessage('E', 2, 104, 0, tMessageAbout::Rider, "[" + TrimBlanks(node.PlanCode) + "]");
    unit = 1.0;
  }
  node.UnitAmount = unit;
  ResetRiderOverrides(node);
  node.InforceAmtAtRisk = node.AmtAtRisk;
  node.InforceFace = node.Face;
  node.PremiumFactor = node.Plan.ModeFactor(POModeLetter(PO.Working.Values));
}

int32_t GetFaceForDate(const tPolicyInHand& p, int32_t face, int32_t date) {
  const tRiderRecord* coverage = p.Rider ? p.Rider : p.BasePolicy;
  if (!coverage || !coverage->Plan.HasMonthlyValues() || !MonthlyFace.IsOpen()) return face;
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  int months = MonthsBetween(policyDate, date);
  if (ReversalMode && date < p.PolicyState.REPaidToDate) ++months;
  const int32_t found = MonthlyFace.GetMonthlyFace(Xtr.V.PolicyKey, Xtr.V.KeyParts, true, months);
  tRIDecodedValues& ri = RI.Working.Values;
  if (RIMonthlyFaceFlag(ri) || found != 0) {
    RIMonthlyFaceFlag(ri) = 1;
    RIFace(ri) = found;
    if (Xtr.V.CashValue == 0) RIAmountAtRisk(ri) = found;
    if (p.Rider) {
      p.Rider->Face = RIFace(ri);
      p.Rider->AmtAtRisk = RIAmountAtRisk(ri);
    }
    if (RI.HasRecords()) RI.EncodeRecord();
  }
  if (found == 0) EngineMessage('E', 3, 501, 0, tMessageAbout::Rider, "Monthly Values for " + DateToText(date, 4));
  return found;
}

void LimitWaiver(const tPolicyInHand& p, tRiderRecord& node) {
  ShowProcedureName("IN LimitWaiver");
  if (Xtr.Has(CoverageField(kCovW, NumberC)) && Xtr.V.Coverage[kCovW].CoverageNumberC != 0) return;
  tPORecord* insured = InsuredNode(node.KeyParts.KeyByte13);
  tRINode* waiver = RiderNodeOf(insured, node.RiderNumber);
  tRINode* base = RiderNodeOf(insured, 0);
  int64_t sum = 0;
  if (waiver && base) {
    for (tRENode* w = waiver->Cessions; w; w = w->Next)
      for (tRENode* b = base->Cessions; b; b = b->Next) {
        if (TrimBlanks(RECessionNumber(w->Values)) != TrimBlanks(RECessionNumber(b->Values))) continue;
        w->Values.CededAmount = b->Values.CededAmount;
        const int32_t atRisk = CededAmount(b->Values, RIFace(waiver->Values)).value_or(0);
        REAmountAtRisk(w->Values) = atRisk;
        RE.Current = w;
        RE.Working.Values = w->Values;
        RE.EncodeRecord(false);
        sum += atRisk;
        break;
      }
  }
  const bool bit10 = waiver && tRIIndexClass::FlagBit10(*waiver);
  if (sum > 0 && !bit10 && p.PolicyState.NotInforce != 0)
    node.Face = static_cast<int32_t>(std::min<int64_t>(sum, INT32_MAX));
  node.AmtAtRisk = node.Face;
  if (waiver) {
    RI.Current = waiver;
    RI.LoadCurrent();
    RIFace(RI.Working.Values) = node.Face;
    RI.EncodeRecord();
  }
}

void SetBasePol(const tEngineRun& run, const tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs) {
  ShowProcedureName("IN Set BasePol");
  if (!p.Rider) return;
  tRiderRecord& node = *p.Rider;
  node.KeyParts = Xtr.V.KeyParts;
  node.InsuredNumber = Xtr.V.KeyParts.KeyByte13;
  if (!FindBasePlan(p, node)) return;
  if (!node.Plan.AgeWithinLimits(Xtr.V.IssueAge))
    EngineMessage('E', 1, 101, 0, tMessageAbout::Rider, " Insured:" + Age3(Xtr.V.IssueAge));
  node.IssueAge = Xtr.V.IssueAge;
  SetBenefitPeriod(p, node);
  const int32_t policyDate = POPolicyDate(PO.Working.Values);
  const int32_t initial = CompanySetUp.InitialDate;
  s.YearsBeforeInitialDate = 0;
  if (policyDate > 0 && policyDate < initial)
    s.YearsBeforeInitialDate = static_cast<uint8_t>(std::min(255, (initial - policyDate) / 10000));
  if (node.BenefitPeriod < POIssueAge(PO.Working.Values) + s.YearsBeforeInitialDate && Xtr.V.Status() < 2) {
    Xtr.V.StatusRecord[0] = s.CoverageOptions.ExpiryStatus;
    PO.Working.Values.Status[0] = s.CoverageOptions.ExpiryStatus;
    EngineMessage('E', 2, 400, 0, tMessageAbout::Rider, "[" + TrimBlanks(node.PlanCode) + "]");
  }
  if (Xtr.V.FaceAmount == 0) EngineMessage('E', 3, 401, 0, tMessageAbout::Rider, "Face=0");
  // The face and amount at risk for the month after the policy date.
  inputs.XtrEngine.CashValueWhole = static_cast<int32_t>(RoundHalfEven(inputs.XtrEngine.CashValue));
  node.Face = Xtr.V.FaceAmount;
  node.Face = GetFaceForDate(p, Xtr.V.FaceAmount, AddMonths(policyDate, 1));
  node.SecondAmount = 0;
  node.AmtAtRisk = node.Face - inputs.XtrEngine.CashValueWhole;
  CheckPHVars(p, node);
  if (node.AmtAtRisk < 0) {
    const bool lower =
        StatusCheck.SubStatusIs3(Xtr.V.StatusRecord) || StatusCheck.XtrCodeIsMNS() || run.RunOptions.Rebuild;
    EngineMessage('E', lower ? 2 : 3, 402, 0, tMessageAbout::Rider,
                  ": Face=" + TrimBlanks(FormatPictureText("B,BB-,BBB", node.Face)) +
                      "; CV=" + TrimBlanks(FormatPictureText("B,BB-,BBB", inputs.XtrEngine.CashValueWhole)));
  }
  node.RatingFactor = Xtr.V.TableRating / 1000.0;
  node.InExtract = 1;
  node.WaiverLimit = 0;
  node.Inforce = XtrInforce() ? 1 : 0;
  node.NullTransaction = 1;
  node.RiderNumber = 0;
  node.TrailerCode = '0';
  Rider_ReclaimMemory(&node.Next);
}

void SetRiders(const tPolicyInHand& p, const std::string& name, tRiderRecord& node, const std::string& planCode,
               const tKeySuffix& keyParts, uint8_t riderNumber, char trailerCode, double rating, int32_t secondAmount,
               int32_t face) {
  ShowProcedureName("IN Set Riders");
  node.PlanCode = PlanKey(planCode);
  node.IssueAge = Xtr.V.IssueAge;
  if (!PH.FindPlan(node.PlanCode, node.Plan, node.IssueAge)) {
    node.Plan = tPlanImage{};
    EngineMessage('E', 2, 103, 0, tMessageAbout::Rider, TrimBlanks(node.PlanCode) + "[" + name + "]");
  }
  node.PlanLetter = node.Plan.PlanLetter();
  node.WaiverCharacter = node.PlanLetter == 'W' ? 'W' : ' ';
  SetBenefitPeriod(p, node);
  node.SecondAmount = secondAmount;
  node.Face = face;
  node.AmtAtRisk = face;
  CheckPHVars(p, node);
  node.AmtAtRisk = face;
  if (IsBaseRider(&node) && p.BasePolicy && face == p.BasePolicy->Face) node.AmtAtRisk = p.BasePolicy->AmtAtRisk;
  if (rating < 1.0) {
    EngineMessage('E', 1, 300, 0, tMessageAbout::Rider, "Setting to 100");
    rating = 1.0;
  }
  node.RatingFactor = rating;
  node.Inforce = XtrInforce() ? 1 : 0;
  node.RiderNumber = riderNumber;
  node.TrailerCode = trailerCode;
  node.KeyParts = keyParts;
  node.InsuredNumber = keyParts.KeyByte13;
  node.ReinsuranceFlags.fill(0);
  node.InExtract = 1;
  node.WaiverLimit = 0;
  node.NullTransaction = 1;
  node.Next = nullptr;
}

void SetRider(tPolicyInHand& p, tSelectionState& s, const std::string& name, const tBenefitBlock& block,
              const std::string& planCode, const tKeySuffix& keyParts) {
  ShowProcedureName("IN Set Rider");
  if (!block.HasFlag) return;
  std::string padded;
  const std::string& code = planCode.size() == kPHKeyLength ? planCode : (padded = PadRight(planCode, 10));
  tRiderRecord* found = FindByPlan(p, keyParts, code);
  if (block.Flag != 'Y') {
    if (found) found->InExtract = 0;
    return;
  }
  if (block.Face == 0) EngineMessage('E', 3, 338, 0, tMessageAbout::Rider, name);
  if (!found) {
    auto* node = new tRiderRecord;
    TraceAllocation(kTraceSetRider, kTraceTempRider, node, 0, 0, 'N');
    SetRiders(p, name, *node, code, keyParts, static_cast<uint8_t>(s.NextFreeRider + 1), block.TrailerCode,
              block.Rating, block.SecondAmount, block.Face);
    bool keep = true;
    if (PH.NotFound) {
      EngineMessage('E', 2, 100, 0, tMessageAbout::Rider, "[" + name + "]");
      keep = false;
    } else if (!node->Plan.AgeWithinLimits(node->IssueAge)) {
      s.BenefitAgeOutOfRange = 1;
      EngineMessage('E', 2, 101, 0, tMessageAbout::Rider, "Insured:" + Age3(node->IssueAge) + "...Skipping benefit.");
      keep = false;
    }
    if (!keep) {
      TraceAllocation(kTraceDisposeRiders, kTraceRider, node, 0, 0, 'D');
      delete node;
      return;
    }
    if (!p.Rider) p.Rider = LastNode(p);
    if (!p.Rider) {
      p.BasePolicy = p.Rider = node;
    } else {
      node->Next = p.Rider->Next;
      p.Rider->Next = node;
      p.Rider = node;
    }
    return;
  }
  found->InExtract = 1;
  found->WaiverLimit = 0;
  found->NullTransaction = 1;
  found->Inforce = 1;
  found->RatingFactor = std::max(1.0, block.Rating);
  found->Face = found->AmtAtRisk = block.Face;
  if (IsBaseRider(found) && p.BasePolicy) found->AmtAtRisk = p.BasePolicy->AmtAtRisk;
  if (found->Plan.PlanLetter() == 'W' && Xtr.V.Coverage[kCovW].CoveragePresent) {
    if (s.NextFreeRider > 1) --s.NextFreeRider;
    if (s.CoverageOptions.WaiverLimit && p.PolicyState.NotInforce) LimitWaiver(p, *found);
    p.Rider = found;
  }
  if (RI.FindByRider(found->RiderNumber) && RITrailerCode(RI.Working.Values) == '?' &&
      block.TrailerCode != '?') {
    SetRITrailerCode(RI.Working.Values, block.TrailerCode);
    found->TrailerCode = block.TrailerCode;
    RI.EncodeRecord();
    EngineMessage('E', 2, 540, 0, tMessageAbout::Rider,
                  std::string(" Trailer Code set to ") + block.TrailerCode + " from " + Xtr.FileName());
  }
}

void SetUserBenefit(tPolicyInHand& p, tSelectionState& s, int n, const tKeySuffix& keyParts) {
  ShowProcedureName("IN Set User Benefit");
  if (n < 1 || n > 4) return;
  const int group = kCovUSR1 + n - 1;
  // A block without a face adds and marks nothing (the block's face is the
  // extract's, read here before the block is made).
  if (Xtr.V.Coverage[static_cast<size_t>(group)].CoverageNumberF == 0) return;
  tBenefitBlock block = BenefitBlockOf(group);
  // The block's own code, else the base plan's benefit plan.
  std::string fromBase;
  const bool own = !AllBlank(block.PlanCode);
  if (!own && p.BasePolicy)
    fromBase = p.BasePolicy->Plan.BenefitPlan(static_cast<tPlanBenefit>(static_cast<int>(tPlanBenefit::User1) + n - 1));
  const std::string& code = own || !p.BasePolicy ? block.PlanCode : fromBase;
  const bool hasFace = Xtr.Has(CoverageField(group, NumberF));
  block.HasFlag = true;
  block.Flag = !AllBlank(code) && hasFace ? 'Y' : 'N';
  // The benefit's name is read only for a block that is present.
  SetRider(p, s, block.Flag == 'Y' ? "User " + std::to_string(n) : std::string(), block, code, keyParts);
}

void SetBenefits(tPolicyInHand& p, tSelectionState& s, uint8_t /*firstRider*/, const tKeySuffix& keyParts) {
  p.Rider = LastNode(p);
  tPODecodedValues& po = PO.Working.Values;
  int position = 0;
  // The base coverage's plan as it stands now: the benefits below neither
  // replace the base node nor read another plan into it.
  const tRiderRecord* const baseNode = p.BasePolicy;
  auto ownOr = [&](const tBenefitBlock& b, tPlanBenefit which) {
    if (!AllBlank(b.PlanCode)) return b.PlanCode;
    return baseNode ? baseNode->Plan.BenefitPlan(which) : tPlanImage{}.BenefitPlan(which);
  };
  for (int i = 0; i < 8; ++i) {
    while (position < 16 && (PORiderMask(po) >> position) & 1u) ++position;
    if (position >= 16) break;
    s.NextFreeRider = static_cast<uint8_t>(position);
    const size_t countBefore = [&p] {
      size_t k = 0;
      for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next) ++k;
      return k;
    }();
    switch (i) {
      case 0: {
        const tBenefitBlock b = BenefitBlockOf(kCovADB);
        SetRider(p, s, "ADB", b, ownOr(b, tPlanBenefit::ADB), keyParts);
        break;
      }
      case 1:
        break;
      case 2: {
        const tBenefitBlock b = BenefitBlockOf(kCovCI);
        SetRider(p, s, "CIR", b, ownOr(b, tPlanBenefit::CIR), keyParts);
        break;
      }
      case 3: {
        tBenefitBlock b = BenefitBlockOf(kCovW);
        if (s.CoverageOptions.Waiver) {
          if (!Xtr.Has(CoverageField(kCovW, NumberC))) b.SecondAmount = b.Face;
          if (!Xtr.Has(CoverageField(kCovW, NumberF))) {
            b.Face = WaiverFaceFromCessions(p, b.Face);
            if (s.CoverageOptions.WaiverLimit && Xtr.V.CededAmount > 0) b.Face = Xtr.V.CededAmount;
          }
        }
        SetRider(p, s, "WP", b, ownOr(b, tPlanBenefit::WP), keyParts);
        break;
      }
      default:
        SetUserBenefit(p, s, i - 3, keyParts);
        break;
    }
    size_t countAfter = 0;
    for (const tRiderRecord* n = p.BasePolicy; n; n = n->Next) ++countAfter;
    if (countAfter > countBefore) SetPORiderMask(po, static_cast<uint16_t>(PORiderMask(po) | (1u << position)));
  }
}

// ---- A new policy's records from the extract ------------------------------------------------

void SetPOValues(const tEngineRun& run, tPolicyInHand& p, tSelectionState& s, tRunInputs& inputs, bool withCoverages) {
  ShowProcedureName("IN SetPOValues");
  if (!PO.Current) return;
  tPODecodedValues& po = PO.Working.Values;
  po.Key.PolicyNumber = Xtr.V.PolicyKey;
  po.Key.KeySuffix = Xtr.V.KeyParts;
  std::copy(Xtr.V.StatusRecord.begin(), Xtr.V.StatusRecord.end(), po.Status.begin());
  po.Date1 = Xtr.V.POxxxxD;
  POIssueDate(po) = StatusCheck.IsStatus81to83(Xtr.V.StatusRecord) ? Xtr.V.CH : Xtr.V.POxxxxD;
  if (Xtr.Has(IxxxxxxD) && Xtr.V.IxxxxxxD > 19000000) POIssueDate(po) = Xtr.V.IxxxxxxD;
  SetPOModeLetter(po, Xtr.V.PremiumMode.empty() ? ' ' : Xtr.V.PremiumMode[0]);
  // A further insured's plan may differ from the first insured's: it is
  // read into a copy of its own, so the base node keeps its plan. The copy
  // starts as the base plan, whose age basis serves an insured whose plan
  // is not read (joint death). The first insured's plan is read into the
  // base node itself, with no copy made.
  std::optional<tRiderRecord> scratch;
  const bool firstInsured = !PO.Head || PO.Current == PO.Head;
  if (!p.BasePolicy || !firstInsured) {
    scratch.emplace();
    if (p.BasePolicy) scratch->Plan = p.BasePolicy->Plan;
  }
  tRiderRecord& base = scratch ? *scratch : *p.BasePolicy;
  if (!StatusCheck.IsJointDeathStatus(Xtr.V.StatusRecord) && !FindBasePlan(p, base)) return;
  CalculateAges(p, s, true, base.Plan.AgeBasis());
  POPlanCode(po) = TrimBlanks(PadRight(Xtr.V.PL, 10));
  POBirthDate(po) = Xtr.V.Birthdate;
  // The insured's sex as the extract gives it (a letter the record can hold),
  // so that the sex check of later months compares like with like.
  if (POSexCode(Xtr.V.SEX)) po.SexCode = Xtr.V.SEX;
  // The insured's name as the record stores it (first 15, middle 10, last
  // 20, suffix 5 characters): the name check of later months compares the
  // extract's name with it.
  const tInsuredName& name = Xtr.V.InsuredName;
  po.Name.FirstName = TrimBlanks(name.FirstName).substr(0, 15);
  po.Name.MiddleName = TrimBlanks(name.MiddleName).substr(0, 10);
  po.Name.LastName = TrimBlanks(name.LastName).substr(0, 20);
  po.Name.NameSuffix = TrimBlanks(name.NameSuffix).substr(0, 5);
  FormatFullNameInto(po.Name, std::string::npos, po.FullName);
  SetPORiderMask(po, 0);
  if (withCoverages && p.BasePolicy) {
    p.Rider = p.BasePolicy;
    SetBasePol(run, p, s, inputs);
    SetBenefits(p, s, 0, Xtr.V.KeyParts);
  }
  // The policy's currency (its first three characters): the currency check
  // of later months compares the extract's with it.
  if (Xtr.Has(CU)) POCurrencyText(po) = TrimBlanks(Xtr.V.CU.substr(0, std::min<size_t>(Xtr.V.CU.size(), 3)));
  if (Xtr.Has(SMxxx_)) POSmokerCode(po) = Xtr.V.SMxxx_;
  if (Xtr.Has(CL)) POUnderwritingClass(po) = Xtr.V.CL;
  // The insured's ratings as its extract record gives them: the joint rating
  // check of later months compares an insured's next record with them, also
  // for an insured whose coverage is not read (joint death).
  SetPORatingsFromXtr(*PO.Current);
  POCodeList(po) = TrimBlanks(BuildPOCodeList());
  POCounter(po) = NextPOCounter(Xtr.V.KeyParts.KeyByte12);
  PO.EncodeRecord(*PO.Current);
  p.Rider = p.BasePolicy;
}

void SetRIStartDate() {
  RI.Working.Values.Date50 = StatusCheck.IsStatus71to72or82to83(Xtr.V.StatusRecord) ? Xtr.V.ConversionOrigDate
                                                                                      : POPolicyDate(PO.Working.Values);
}

void SetRIValues(const tEngineRun& run, const tPolicyInHand& p, const tSelectionState& s) {
  ShowProcedureName("IN SetRIValues");
  if (!p.Rider || !PO.Current) return;
  tPODecodedValues& po = PO.Working.Values;
  RI.FindOrReadRecord(po.Key.PolicyNumber, po.Key.KeySuffix, p.Rider->RiderNumber, true);
  tRIDecodedValues& ri = RI.Working.Values;
  ri.Status = po.Status;
  SetRIStartDate();
  int32_t date = POPolicyDate(po) + s.YearsBeforeInitialDate * 10000;
  if (run.IsRiderExpired && run.IsRiderExpired("NB", s.YearsBeforeInitialDate, &date)) {
    ri.Status[0] = 4;
    if (p.Rider == p.BasePolicy) {
      po.Status[0] = ri.Status[0];
      PO.EncodeRecord(*PO.Current);
    }
  }
  if (p.Rider == p.BasePolicy) {
    // The extract's flat extras: hundredths into the record's cents.
    ri.Byte81 = Xtr.V.FlatExtra1Years;
    ri.Amount61 = Xtr.V.FlatExtra1Rate;
    ri.Byte42 = Xtr.V.FlatExtra2Years;
    ri.Amount69 = Xtr.V.FlatExtra2Rate;
  } else {
    ri.Byte81 = ri.Byte42 = 0;
    ri.Amount61 = ri.Amount69 = 0;
  }
  SetRIPlanCode(ri, p.Rider->PlanCode);
  RIFace(ri) = p.Rider->Face;
  RIAmountAtRisk(ri) = p.Rider->AmtAtRisk;
  SetRIFaceThousands(true, p.Rider->Plan);
  const double rating = RoundHalfEven(p.Rider->RatingFactor * 1000.0);
  if (rating > 32767 || rating < 0)
    throw tEngineRangeError("Rating factor of " + TrimBlanks(p.Rider->PlanCode) + " " + std::to_string(rating) +
                            " does not fit the coverage record");
  RIRatingFactor(ri) = static_cast<int16_t>(rating);
  SetRITrailerCode(ri, p.Rider->TrailerCode);
  // The coverage carries its insured's sex, as a sex change later rewrites it.
  SetRISexCode(ri, po.SexCode);
  // The underwriting the change checks compare with the next extracts.
  // A joint policy's further insured is rated at its own age: the values its
  // own extract record gave, not the record in hand.
  const tInsuredExtractValues* own = PO.Current ? KeptInsuredExtract(s, PO.Current) : nullptr;
  RIRatingAge(ri) = own && own->Present && PO.Current != PO.Head ? own->RatingAge : Xtr.V.RatingAge;
  if (Xtr.Has(CL)) RIClassByte(ri) = static_cast<uint8_t>(Xtr.V.CL);
  if (Xtr.Has(SMxxx_)) RISmokerByte(ri) = static_cast<uint8_t>(Xtr.V.SMxxx_);
  RI.EncodeRecord();
}
