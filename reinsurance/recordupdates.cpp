// The per-insured updates of a change (ages, birth dates, class, sex,
// names, residence, rating ages), the cession type and conversion fields,
// and the single kept cession of a recaptured policy. The policy date and
// re-entry are in policydatechanges.cpp, new and ended benefits in
// benefitchanges.cpp.
#include "reinsurance/recordupdates.h"


#include "core/dates.h"
#include "core/errorobject.h"
#include "core/picture.h"
#include "core/runlog.h"
#include "core/textutil.h"
#include "files/enginestate.h"
#include "files/status.h"
#include "records/extract.h"
#include "records/extractlayout.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assembly.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/originalre.h"
#include "reinsurance/recordupdatesteps.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/transactionstate.h"
#include "reinsurance/treatyselection.h"
#include "reinsurance/trxwriting.h"
#include "reinsurance/underwritingchecks.h"

namespace {

std::string Pic(const char* picture, int value) { return FormatPictureText(picture, static_cast<double>(value)); }

// Without a base policy the age basis falls back to 'L', so the age calculations still get a
// basis.
char BasisOfBase(const tPolicyInHand& p) { return p.BasePolicy ? p.BasePolicy->Plan.AgeBasis() : 'L'; }

}  // namespace

// ---- Shared steps ------------------------------------------------------------------------------

void ChangeInsured(tPORecord& node, const std::function<void(tPODecodedValues&)>& change) {
  // The insured in hand is changed in Working itself, so values the caller has altered but not yet
  // encoded are kept and written along with the change. For another node the cursor and Working
  // are borrowed and handed back below.
  if (PO.Current == &node) {
    change(PO.Working.Values);
    PO.EncodeRecord(node);
    return;
  }
  tPORecord* const savedCurrent = PO.Current;
  // The copy has to be taken before LoadCurrent, which fills Working from the other node. Without
  // it the caller's decoded values would be lost when Current goes back.
  tPORecord savedWorking = PO.Working;
  PO.Current = &node;
  PO.LoadCurrent();
  change(PO.Working.Values);
  PO.EncodeRecord(node);
  PO.Current = savedCurrent;
  PO.Working = std::move(savedWorking);
}

// Changes one coverage through the shared RI cursor, with PO.Current set to its owner while the
// record is encoded. PO.Working is not loaded, so a change function must not read the insured's
// values from there.
void ChangeCoverage(tPORecord& insured, tRINode& coverage, const std::function<void(tRIDecodedValues&)>& change) {
  tPORecord* const savedPO = PO.Current;
  tRINode* const savedHead = RI.Head;
  tRINode* const savedCurrent = RI.Current;
  // If the coverage is already in hand, Working is neither reloaded nor put back: the change
  // builds on the caller's decoded values and stays visible to the caller afterwards. Otherwise
  // the saved copy returns at the end.
  const bool inHand = savedCurrent == &coverage;
  tRINode savedWorking = RI.Working;
  PO.Current = &insured;
  RI.Current = &coverage;
  if (!inHand) RI.LoadCurrent();
  change(RI.Working.Values);
  RI.EncodeRecord();
  PO.Current = savedPO;
  RI.Head = savedHead;
  RI.Current = savedCurrent;
  if (!inHand) RI.Working = std::move(savedWorking);
}

// Works like ChangeCoverage one level down: insured, coverage and cession are made current for the
// encoding, then the three cursors are put back. Only RE.Working is loaded; RI.Working still holds
// whatever coverage the caller had.
void ChangeCession(const tPolicyInHand& p, tPORecord& insured, tRINode& coverage, tRENode& cession,
                   const std::function<void(tREDecodedValues&)>& change) {
  tPORecord* const savedPO = PO.Current;
  tRINode* const savedRIHead = RI.Head;
  tRINode* const savedRI = RI.Current;
  tRENode* const savedHead = RE.Head;
  tRENode* const savedCurrent = RE.Current;
  const bool inHand = savedCurrent == &cession;
  tRENode savedWorking = RE.Working;
  PO.Current = &insured;
  RI.Current = &coverage;
  RE.Current = &cession;
  if (!inHand) RE.LoadRecord(&cession);
  change(RE.Working.Values);
  // The not-in-force state of the policy is handed to the encoding, so p must be the policy that
  // owns the cession.
  RE.EncodeRecord(p.PolicyState.NotInforce != 0);
  PO.Current = savedPO;
  RI.Head = savedRIHead;
  RI.Current = savedRI;
  RE.Head = savedHead;
  RE.Current = savedCurrent;
  if (!inHand) RE.Working = std::move(savedWorking);
}

// A stored full name wins; the name parts are formatted only when it is blank.
std::string InsuredName(const tPODecodedValues& v) {
  const std::string full = TrimBlanks(v.FullName);
  return full.empty() ? TrimBlanks(FormatFullName(v.Name, 0)) : full;
}

// Finds the ages and birth date the extract gives for one insured. Values kept for the node itself
// come first; the general extract fields serve only the first insured. For a later insured without
// values of its own the result is false and the output arguments are left as they were, so callers
// must test it.
bool NodeExtractAges(tSelectionState& selection, const tPORecord& node, uint8_t& issueAge, uint8_t& ratingAge,
                     int32_t& birthDate) {
  const tInsuredExtractValues& x = InsuredExtract(selection, &node);
  if (x.Present) {
    issueAge = x.IssueAge;
    ratingAge = x.RatingAge;
    birthDate = x.BirthDate;
    return true;
  }
  if (&node != PO.Head) return false;
  issueAge = Xtr.V.IssueAge;
  ratingAge = Xtr.V.RatingAge;
  birthDate = Xtr.V.Birthdate;
  return true;
}

// ---- Roles -------------------------------------------------------------------------------------

std::string POResidenceCode(const tPODecodedValues& v) { return PadRight(v.Texts[7], 2).substr(0, 2); }

void SetPOResidenceCode(tPODecodedValues& v, const std::string& code) {
  // The field keeps ten characters; the code takes the first two.
  const std::string rest = v.Texts[7].size() > 2 ? v.Texts[7].substr(2) : std::string();
  // The code is padded to two characters so that the rest stays in place from the third on:
  // "CAxyz" with code "NY" becomes "NYxyz".
  v.Texts[7] = TrimBlanks(PadRight(code, 2).substr(0, 2) + rest);
}

// Returns a reference because the field is used both ways: UpdateAge reads it as the new start
// date, SetConversionFields writes it.
int32_t& XtrSecondDate() { return Xtr.V.ConversionOrigDate; }
int32_t XtrEffectiveDate() { return Xtr.V.ExxxxxC; }
char XtrCessionType() { return Xtr.V.OriginCode; }
std::string XtrResidenceCode(const tSelectionState& selection) { return PadRight(selection.SelectionExtract.Residence,
                             2).substr(0, 2); }

uint8_t ReEntryCountFor(const tPolicyInHand& p, int32_t changeDate, int32_t from, uint8_t termYears,
                        const std::string& coverage) {
  // A term of 0 would divide by zero below; it is reported as message 1119 and counts as no
  // re-entry.
  if (termYears == 0) {
    EngineMessage('E', 2, 1119, 1, p.BasePolicy,
                  "Renewal term 0 in the plan of " + coverage + ": re-entry count set to 0");
    return 0;
  }
  // Dates are yyyymmdd numbers, so dividing the difference by 10000 gives whole years. From
  // 20140316 to 20240315 the difference is 99999, which is 9 years; one day later it is 100000,
  // which is 10. With a term of 5 that makes 1 and 2 re-entries. A change date before the start
  // gives 0.
  const int64_t years = (int64_t{changeDate} - from) / 10000;
  return ToByte(std::max<int64_t>(0, years / termYears), "Re-entry count of " + coverage);
}

// ---- Extract values kept per insured -----------------------------------------------------------

void NoteInsuredUpdateValues(tTransactionState& t, const tSelectionState& selection, const tPORecord& node) {
  // Copies the general extract fields under this node, so the call must come while they hold this
  // insured's values. A second call for the same node replaces the first.
  tInsuredUpdateValues& v = t.UpdateValuesByInsured[&node];
  v.Present = true;
  v.KeyText = node.KeyText;
  v.Sex = Xtr.V.SEX;
  v.ClassLetter = Xtr.V.CL;
  v.Residence = XtrResidenceCode(selection);
  v.Name = {Xtr.V.InsuredName.FirstName, Xtr.V.InsuredName.MiddleName, Xtr.V.InsuredName.LastName,
            Xtr.V.InsuredName.NameSuffix};
}

tInsuredUpdateValues InsuredUpdateValues(const tTransactionState& t, const tSelectionState& selection,
                                         const tPORecord* node) {
  if (!node) return {};
  const auto& noted = t.UpdateValuesByInsured;
  const auto it = noted.find(node);
  // The map is keyed by node address, so the key text is compared as well: an entry noted for
  // another record at the same address is not taken for this insured.
  if (it != noted.end() && it->second.Present && it->second.KeyText == node->KeyText) return it->second;
  // Nothing usable was noted: the first insured can still be served from the general extract
  // fields, while others get an empty result that callers skip by testing Present.
  if (node != PO.Head) return {};
  tInsuredUpdateValues v;
  v.Present = true;
  v.KeyText = node->KeyText;
  v.Sex = Xtr.V.SEX;
  v.ClassLetter = Xtr.V.CL;
  v.Residence = XtrResidenceCode(selection);
  v.Name = {Xtr.V.InsuredName.FirstName, Xtr.V.InsuredName.MiddleName, Xtr.V.InsuredName.LastName,
            Xtr.V.InsuredName.NameSuffix};
  return v;
}

// The keys are node pointers, so entries mean nothing once the insured list they were noted for is
// gone.
void ResetInsuredUpdateValues(tTransactionState& t) { t.UpdateValuesByInsured.clear(); }

// ---- Ages --------------------------------------------------------------------------------------

void UpdateAge(tPolicyInHand& p, tSelectionState& selection) {
  ShowProcedureName("CH UpdateAge");
  p.PolicyState.MorePremiumPieces = 1;
  tPODecodedValues& po = PO.Working.Values;
  bool poChanged = false;
  // More years since underwriting than the extract's issue age do not fit together. With 35 years
  // stored and an extract age of 30, message 740 is written at level 3, the issue age becomes 30
  // and the years 0. Otherwise the stored pair stays as it is here.
  if (Xtr.V.IssueAge < POYearsSinceUW(po)) {
    EngineMessage('E', 3, 740, 0, p.BasePolicy,
                  " PO.ActualIssueAge=" + Pic("BBB", POIssueAge(po)) + " PO.ysu=" + Pic("BBB", POYearsSinceUW(po)) +
                      " Xtr.Age=" + Pic("BBB", Xtr.V.IssueAge));
    POIssueAge(po) = Xtr.V.IssueAge;
    POYearsSinceUW(po) = 0;
    poChanged = true;
  }
  tRIDecodedValues& ri = RI.Working.Values;
  // For these statuses the coverage starts at the extract's second date. The date is set before
  // CalculateAges runs, and the cessions of the first insured's first coverage then receive the
  // same start date.
  if (StatusCheck.IsStatus71to72or82to83(Xtr.V.StatusRecord)) {
    RIStartDate(ri) = XtrSecondDate();
    CalculateAges(p, selection, true, BasisOfBase(p));
    poChanged = true;
    tPORecord* first = PO.Head;
    tRINode* coverage = first ? first->Coverages : nullptr;
    if (coverage) {
      const int32_t start = RIStartDate(ri);
      for (tRENode* c = coverage->Cessions; c; c = c->Next)
        ChangeCession(p, *first, *coverage, *c, [start](tREDecodedValues& v) { REStartDate(v) = start; });
      // Leaves the cession cursor on the first cession with Working freshly loaded, so that the
      // new start date is also seen there.
      RE.Head = RE.Current = coverage->Cessions;
      if (RE.Current) RE.LoadRecord(RE.Current);
    }
  }
  // Up to here the insured's changes exist only in Working; encoding writes them to the record.
  if (poChanged && PO.Current) PO.EncodeRecord(*PO.Current);
  // The rating age is taken over for other statuses too. The encoding that follows also stores the
  // start date set above.
  RIRatingAge(ri) = Xtr.V.RatingAge;
  if (RI.Current) RI.EncodeRecord();
}

// Brings the issue ages of the insureds in line with the extract and leaves the years since
// underwriting alone, unlike UpdateAge. Insureds without extract values are skipped.
void ApplyActualIssueAges(const tPolicyInHand& p, tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    uint8_t issueAge = 0, ratingAge = 0;
    int32_t birth = 0;
    if (!NodeExtractAges(selection, *node, issueAge, ratingAge, birth)) continue;
    // For the insured in hand the latest values are in Working, and the node may lag behind until
    // it is encoded. The other update loops choose their source in the same way.
    tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    const uint8_t old = POIssueAge(stored);
    if (old == issueAge) continue;
    const int8_t ysu = POYearsSinceUW(stored);
    EngineMessage('E', 2, 740, 0, p.BasePolicy,
                  " PO.ActualIssueAge=" + Pic("BBB", old) + " PO.ysu=" + Pic("BBB", ysu) +
                      " Xtr.ActualIssueAge=" + Pic("BBB", issueAge));
    ChangeInsured(*node, [issueAge](tPODecodedValues& v) { POIssueAge(v) = issueAge; });
  }
}

// The loop moves through the insureds and their extract values, so extract and pointers are saved
// before it and restored after it.
void UpdateActuallIssueAge(tPolicyInHand& p, tTransactionState& t, tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH UpdateActuallIssueAge");
  SaveExtractAndPointers(p, t, inputs);
  ApplyActualIssueAges(p, selection);
  RestoreExtractAndPointers(p, t, inputs);
}

// Covers the insureds after the first, issue age as well as rating age. Only values kept for the
// insured itself count; there is no fallback to the general extract fields, which belong to the
// first insured.
void UpdateRatingAges(tPolicyInHand& p, tSelectionState& selection) {
  ShowProcedureName("CH UpdateAge");
  if (!PO.Head) return;
  const tKeySuffix savedParts = p.PolicyKeyParts;
  for (tPORecord* node = PO.Head->Next; node; node = node->Next) {
    const tInsuredExtractValues& x = InsuredExtract(selection, node);
    if (!x.Present) continue;
    tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    // The policy's key parts follow the insured being handled and are put back after the loop; an
    // early return added inside the loop would leave them on a later insured.
    p.PolicyKeyParts = stored.Key.KeySuffix;
    const std::string name = InsuredName(stored);
    const uint8_t newAge = x.IssueAge;
    if (POIssueAge(stored) != newAge) {
      // Set only when a value really differs, so a run without differences leaves the flag
      // untouched.
      p.PolicyState.InforceFieldsChanged = 1;
      EngineMessage('E', 2, 1080, 1, p.Rider,
                    name + " from " + std::to_string(POIssueAge(stored)) + " to " + std::to_string(newAge));
      ChangeInsured(*node, [newAge](tPODecodedValues& v) { POIssueAge(v) = newAge; });
    }
    const uint8_t newRating = x.RatingAge;
    // The insured's one rating age goes to each of its coverages, compared one by one so that only
    // differing coverages are reported and encoded.
    for (tRINode* c = node->Coverages; c; c = c->Next) {
      tRIDecodedValues& values = RI.Current == c ? RI.Working.Values : c->Values;
      if (RIRatingAge(values) == newRating) continue;
      p.PolicyState.InforceFieldsChanged = 1;
      EngineMessage('E', 2, 1080, 1, p.Rider,
                    name + " RatingAge " + name + " from " + std::to_string(RIRatingAge(values)) + " to " +
                        std::to_string(newRating));
      ChangeCoverage(*node, *c, [newRating](tRIDecodedValues& v) { RIRatingAge(v) = newRating; });
    }
  }
  p.PolicyKeyParts = savedParts;
}

// ---- Birth dates, class, residence, sex, names ---------------------------------------------------

void UpdateBirthDates(const tPolicyInHand& p, tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    uint8_t issueAge = 0, ratingAge = 0;
    int32_t birth = 0;
    if (!NodeExtractAges(selection, *node, issueAge, ratingAge, birth)) continue;
    tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    if (POBirthDate(stored) == birth) continue;
    const bool first = node == PO.Head;
    ChangeInsured(*node, [&p, birth, first](tPODecodedValues& v) {
      POBirthDate(v) = birth;
      // The check below compares with the general extract's issue age, which is the first
      // insured's, so later insureds only get their birth date.
      if (!first) return;
      // The first insured's age from the new birth date against the extract's.
      const char basis = BasisOfBase(p);
      // Taking years times 10000 from a yyyymmdd date moves it back by whole years: policy date
      // 20200615 with 3 years since underwriting gives 20170615, the day the issue age refers to.
      const int32_t asOf = POPolicyDate(v) - POYearsSinceUW(v) * 10000;
      const uint8_t age = CalculateAge(birth, asOf, basis);
      // A mismatch is only a warning; the new birth date is already in the values and is stored
      // either way.
      if (age != Xtr.V.IssueAge)
        EngineMessage('W', 1, 403, 0, nullptr,
                      "Age " + Pic("BB", Xtr.V.IssueAge) + " inconsistent" + " Birth " + DateToText(birth, 2) +
                          " Policy " + DateToText(POPolicyDate(v), 2) + " (" + std::string(1, basis) + "=" +
                          Pic("ZZZ", age) + ")");
    });
  }
  PO.FirstPointer();
}

// Writes the class letter without comparing it first: to the insureds with values of their own,
// then to the coverages of the first insured.
void ApplyClassCodes(const tTransactionState& t, const tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredUpdateValues x = InsuredUpdateValues(t, selection, node);
    if (!x.Present) continue;
    const char letter = x.ClassLetter;
    ChangeInsured(*node, [letter](tPODecodedValues& v) { v.ClassLetter = letter; });
  }
  if (!PO.Head) return;
  // Coverages take the letter from the general extract, not from the noted values, and only those
  // of the first insured are changed.
  const char letter = Xtr.V.CL;
  for (tRINode* c = PO.Head->Coverages; c; c = c->Next)
    ChangeCoverage(*PO.Head, *c, [letter](tRIDecodedValues& v) { SetRIClassLetter(v, letter); });
}

void UpdateClassCode(tPolicyInHand& p, tTransactionState& t, const tSelectionState& selection, tRunInputs& inputs) {
  ShowProcedureName("CH UpdateClassCode");
  SaveExtractAndPointers(p, t, inputs);
  ApplyClassCodes(t, selection);
  RestoreExtractAndPointers(p, t, inputs);
}

void UpdateResidenceCode(const tTransactionState& t, const tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredUpdateValues x = InsuredUpdateValues(t, selection, node);
    if (!x.Present) continue;
    const tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    // Both sides are brought to exactly two characters, so a one-letter code equals its
    // blank-padded form and causes no rewrite.
    if (POResidenceCode(stored) == PadRight(x.Residence, 2).substr(0, 2)) continue;
    const std::string code = x.Residence;
    ChangeInsured(*node, [&code](tPODecodedValues& v) { SetPOResidenceCode(v, code); });
  }
  PO.FirstPointer();
}

void UpdateSexCodes(const tTransactionState& t, const tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredUpdateValues x = InsuredUpdateValues(t, selection, node);
    // A zero or blank sex means the extract gives none, and the stored code stays.
    if (!x.Present || x.Sex == 0 || x.Sex == ' ') continue;
    const tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    if (stored.SexCode == x.Sex) continue;
    const char sex = x.Sex;
    ChangeInsured(*node, [sex](tPODecodedValues& v) { v.SexCode = sex; });
    // The sex goes to the insured's first coverage only, and only when the insured's own code has
    // just changed.
    if (node->Coverages)
      ChangeCoverage(*node, *node->Coverages, [sex](tRIDecodedValues& v) { SetRISexCode(v, sex); });
  }
  PO.FirstPointer();
}

void UpdateNameText(const tTransactionState& t, const tSelectionState& selection) {
  for (tPORecord* node = PO.Head; node; node = node->Next) {
    const tInsuredUpdateValues x = InsuredUpdateValues(t, selection, node);
    if (!x.Present) continue;
    const tPODecodedValues& stored = PO.Current == node ? PO.Working.Values : node->Values;
    tNameRecord name = x.Name;
    if (TrimBlanks(FormatFullName(name, 0)).empty()) continue;  // the extract gives no name
    // The formatted names are compared, not the parts, so a different split between the parts that
    // reads the same is no change.
    if (TrimBlanks(FormatFullName(stored.Name, 0)) == TrimBlanks(FormatFullName(name, 0))) continue;
    ChangeInsured(*node, [&name](tPODecodedValues& v) {
      v.Name = name;
      // The full name must follow the parts, because InsuredName prefers it and would otherwise go
      // on returning the old name.
      v.FullName = FormatFullName(name, 0);
    });
  }
  PO.FirstPointer();
}

// ---- Cessions ----------------------------------------------------------------------------------

void SetCessionTypes(const tPolicyInHand& p) {
  tPORecord* first = PO.Head;
  tRINode* coverage = first ? first->Coverages : nullptr;
  if (!coverage) return;
  const char letter = XtrCessionType();
  // Without a letter in the extract the cessions keep their type.
  if (letter == 0 || letter == ' ') return;
  for (tRENode* c = coverage->Cessions; c; c = c->Next)
    ChangeCession(p, *first, *coverage, *c, [letter](tREDecodedValues& v) { v.TypeLetter1 = letter; });
}

void SetConversionFields() {
  ShowProcedureName("CH SetConversionFields");
  // Here the data runs from the records into the extract: status 71, the coverage's start date and
  // the age at conversion. An UpdateAge that follows finds status 71 and takes the same date back
  // as start date.
  MakeStatus(Xtr.V.StatusRecord, 71);
  XtrSecondDate() = RIStartDate(RI.Working.Values);
  if (Xtr.Has(ConversionOrigAge)) {
    tPODecodedValues& po = PO.Working.Values;
    // The age reached is issue age plus years since underwriting, such as 40 + 5 = 45. The years
    // are signed, so a negative sum is raised to 0 before it goes into a byte.
    const int age = POIssueAge(po) + POYearsSinceUW(po);
    Xtr.V.ConversionOrigAge = ToByte(int64_t{std::max(0, age)}, "Conversion age");
    Xtr.PutTwoBlankFilled(ConversionOrigAge, Xtr.V.ConversionOrigAge);
  }
}

// Leaves one effective cession per coverage of the first insured: the first takes the whole face,
// the later ones are marked and, if the list of original cessions knows them, get a transaction.
void KeepFirstCessionOnly(tPolicyInHand& p, tTransactionState& t, tAllocationState& a, const tRunInputs& inputs) {
  // The cession in hand decides for the whole policy, so RE.Working must hold the recaptured
  // cession on entry.
  if (inputs.EngineOptions[tEngineRole::CededTotal] || !StatusCheck.IsRecaptureStatus(RE.Working.Values.Status))
    return;
  tPORecord* first = PO.Head;
  if (!first) return;
  p.Rider = p.BasePolicy;
  // The list has to be built before the loop rewrites amounts and statuses, since FindRE looks the
  // later cessions up in it.
  a.OriginalRE.BuildFromInforce(p);
  const bool create = p.PolicyState.NotInforce != 0;
  PO.Current = first;
  for (tRINode* coverage = first->Coverages; coverage; coverage = coverage->Next) {
    RI.Head = first->Coverages;
    RI.Current = coverage;
    RI.LoadCurrent();
    // Counts only the kept cession; the others stay in the linked list with their status marked.
    RICessionCount(RI.Working.Values) = 1;
    RI.EncodeRecord();
    const int32_t face = RIFace(RI.Working.Values);
    for (tRiderRecord* r = p.BasePolicy; r; r = r->Next)
      if (r->RiderNumber == coverage->Values.Key.RiderNumber) {
        p.Rider = r;
        break;
      }
    tRENode* cession = coverage->Cessions;
    if (!cession) continue;
    RE.Head = RE.Current = cession;
    RE.LoadRecord(cession);
    // Switch and ratio are cleared so that the amount alone says what is ceded: a face of 500000
    // gives a ceded amount of 500000, whatever share the cession had before.
    RE.Working.Values.RatioSwitch = 0;
    RE.Working.Values.CededRatio = 0;
    RE.Working.Values.CededAmount = face;
    RE.EncodeRecord(create);
    for (tRENode* later = cession->Next; later; later = later->Next) {
      RE.Current = later;
      RE.LoadRecord(later);
      tREDecodedValues& v = RE.Working.Values;
      // A cession that is not in the list gets no transaction but is still marked below.
      if (a.OriginalRE.FindRE(p, v)) {
        // The amount comes from the cession's own values and the coverage's face, before its
        // status is touched. No result means it does not fit, and the exception ends the run with
        // earlier cessions already changed.
        const std::optional<int32_t> amount = CededAmount(v, face);
        if (!amount) throw tEngineRangeError("Ceded amount of a cession of " + TrimBlanks(RIPlanCode(RI.Working.Values)) +
                                             " does not fit");
        const bool firstOfKind = a.OriginalRE.Tail && a.OriginalRE.Tail->FirstOfItsKind != 0;
        WriteSingleTransaction(t, p.PolicyState.PolicyYear, "NT", "TR", *amount, firstOfKind, true, true);
      }
      // Sets the high bit and keeps the status number in the lower seven: 71 becomes 199. Marking
      // twice changes nothing.
      MakeStatus(RE.Working.Values.Status, static_cast<uint8_t>(RE.Working.Values.Status[0] | 0x80));
      RE.EncodeRecord(create);
    }
  }
  // Rider and coverage go back to the base policy and the first coverage, which is reloaded. The
  // cession cursor is not reset and stays on the last cession handled.
  p.Rider = p.BasePolicy;
  RI.Head = RI.Current = first->Coverages;
  if (RI.Current) RI.LoadCurrent();
}
