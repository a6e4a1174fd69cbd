/*
 * Builds the sorted list of cessions at a.MO0 that says how the face of the coverage in hand is
 * split, from in-force cessions, extract amounts and the specified-reinsurance (RNS) file.
 * BuildMOList starts an empty list, takes in-force cessions as type P entries, then goes to the
 * extract, or to the RNS file when it is open. Entries pass through AddToPointer, which keeps the
 * order, merges equal ones and leaves a.MO at the entry it touched. The steps share the allocation
 * state, the selection extract and the RNS buffer and file position, so their order matters.
 * Marking RNS records as used is a separate step that writes to the file.
 */
#include "reinsurance/cessionlist.h"

#include <cstdio>
#include <new>

#include "core/errorobject.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/polist.h"
#include "files/rirelist.h"
#include "records/txlayout.h"
#include "reinsurance/allocation.h"
#include "reinsurance/allocationstate.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/changeapplication.h"
#include "reinsurance/enginemath.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/runinputs.h"
#include "reinsurance/selectionstate.h"
#include "reinsurance/treatyselection.h"

using txlayout::Fit;

namespace {


bool IsOwnEntry(const tMORecord& m) { return m.Reinsurer() == CedingCode(); }

// The comparison string of the list order.
std::string SortText(const tMORecord& m) {
  // Own entries sort first through the leading 0, then key, code and identifier decide. Code is
  // padded to four characters so that the identifier starts at the same place in each text.
  return std::string(1, IsOwnEntry(m) ? '0' : '1') + m.Key + Fit(m.Code, 4) + m.Identifier;
}

// Padding does not count: codes are compared at four characters and identifiers without their
// blanks.
bool SameEntry(const tMORecord& a, const tMORecord& b) {
  return a.Key == b.Key && Fit(a.Code, 4) == Fit(b.Code, 4) && TrimBlanks(a.Identifier) == TrimBlanks(b.Identifier);
}

// Both sums are formed in 64 bits, so they cannot wrap before ToInt32 narrows them.
void AddAmounts(tMORecord& node, int32_t amount) {
  node.Amount = ToInt32(static_cast<int64_t>(node.Amount) + amount, "cession list amount");
  node.BaseAmount = ToInt32(static_cast<int64_t>(node.BaseAmount) + amount, "cession list base amount");
}

// A text number as the extract reads integers: blanks before it, a sign,
// then digits up to the first other character.
int64_t TextInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t v = 0;
  // "  -12AB" gives -12, and a text without digits gives 0.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    v = v * 10 + (text[i] - '0');
    // Stops a long run of digits well before int64 could overflow; the value is by then far beyond
    // 32 bits, which the narrowing in the callers gets to see.
    if (v > 99999999999LL) break;
  }
  return negative ? -v : v;
}

// An amount through a nine-character text field, as stored amounts are taken.
int32_t Field9(int64_t amount) {
  const std::string text = FormatPictureText("BBBBBBBBB", static_cast<double>(amount));
  return ToInt32(TextInteger(text), "cession list amount");
}

int32_t CoverageFace(const tPolicyInHand& p, const tSelectionState& s) {
  return p.Rider ? p.Rider->Face : s.SelectionExtract.Face;
}

// The cession's code text: its code text and the rider number in digits.
std::string CessionCode(const tREDecodedValues& v) {
  // Cession number "AB123" of rider 3 gives "AB3". The const_cast is there because the accessor
  // takes a non-const reference; the record is only read.
  return TrimBlanks(RECessionNumber(const_cast<tREDecodedValues&>(v))).substr(0, 2) +
         std::to_string(v.Key.RiderNumber);
}

// Twelve characters: type letter, two for the reinsurer, nine for the treaty. RETreatyKey cuts or
// pads its part, so the places stay fixed.
std::string CessionKey(char type, const tREDecodedValues& v) {
  return std::string(1, type) + Fit(v.CedingCompanyCode, 2) + RETreatyKey(v);
}

// Slot layouts: slots per record, slot size, identifier and amount widths.
struct tSlotLayout {
  int Slots;
  size_t Size, IdWidth, AmountWidth;
  // Values adds 11 characters to a slot (4 + 5 + 2), Treaty adds 9; a slot with both has the
  // values first.
  bool Values, Treaty;
};

tSlotLayout SlotLayout(bool second, char kind) {
  const size_t id = second ? 10 : 15, amount = second ? 8 : 9;
  // Reinsurer code, identifier, amount and cession letter: 27 characters in the first layout, 21
  // in the second. An 'X' slot is thus 47 or 41 long.
  const size_t base = 2 + id + amount + 1;
  switch (kind) {
    case 'R': return {4, base + 11, id, amount, true, false};
    case 'T': return {4, base + 9, id, amount, false, true};
    case 'X': return {3, base + 20, id, amount, true, true};
    default: return {6, base, id, amount, false, false};
  }
}

// Context of the coverage in hand while the list is built.
struct tBuildContext {
  std::string PolicyNumber;
  tKeySuffix KeyParts;
  bool Inforce = false;
  // Set while the list of an earlier key is built; it keeps AddPriorKeyEntries from being entered
  // again.
  bool PriorKeys = false;
  char Sequence = '0';
};

// Declared here because BuildMOList calls it ahead of its definition further down.
void BuildMOFromRNSFile(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                        const tBuildContext& c);

}  // namespace

// ---- Entries -------------------------------------------------------------------------

void AddToPointer(tAllocationState& a, tSelectionState& s, const tRnsClass& rns, const std::string& key,
                  char cessionLetter, const std::string& code, int32_t amount, const std::string& identifier,
                  int16_t value1, int16_t value2, uint8_t value3, char source, bool marker) {
  // Only entries from RNS slots come with `marker` set, so the skip bit in record byte 19 never
  // holds back extract or in-force entries.
  if (marker && (static_cast<uint8_t>(rns.Buffer[19]) & 0x80)) return;
  tMORecord probe;
  // A key shorter than 12 characters keeps asterisks at its end: "OAB" becomes "OAB*********".
  probe.Key = std::string(12, '*');
  probe.Key.replace(0, std::min<size_t>(key.size(), 12), key.substr(0, 12));
  probe.Code = code.substr(0, std::min<size_t>(code.size(), 4));
  probe.Identifier = Fit(identifier, 15);
  const std::string text = SortText(probe);
  tMORecord* after = nullptr;  // the node the new one goes behind (none: in front)
  if (a.MO0) {
    if (SortText(*a.MO0) > text) {
      after = nullptr;
    } else {
      // Stops at the last entry that does not sort after the new one, so the new node goes behind
      // entries with the same sort text.
      tMORecord* at = a.MO0;
      while (at->Next && SortText(*at->Next) <= text) at = at->Next;
      // An equal entry takes the amount.
      for (tMORecord* n = a.MO0; n; n = n->Next)
        if (SameEntry(*n, probe)) {
          // Only the amounts grow; the entry keeps the letters and values it was first added with.
          AddAmounts(*n, amount);
          // a.MO must name the merged entry too, since BuildMOFromRNS goes on to work on a.MO.
          a.MO = n;
          return;
        }
      after = at;
    }
  }
  tMORecord* node = nullptr;
  try {
    node = new tMORecord(probe);
  } catch (const std::bad_alloc&) {
    // Without memory the list stays as it was and a level-3 message is given.
    EngineMessage('E', 3, 20, 1, tMessageAbout::RiderSlot, " MO:" + probe.Key, kMessageTraced);
    return;
  }
  node->CessionLetter = cessionLetter;
  char& xtrType = s.SelectionExtract.CessionType;
  // A blank cession type in the extract takes the first letter above 'A'. An RNS entry replaces
  // even a type already set, unless its letter is 'R'.
  if ((cessionLetter > 'A' && xtrType == ' ') || (marker && cessionLetter > 'A' && cessionLetter != 'R'))
    xtrType = cessionLetter;
  // A type P entry is never marked, so MOHeadMarked is false when one stands at the head.
  node->Marker = marker && node->TypeLetter() != 'P';
  node->Amount = node->BaseAmount = amount;
  node->Value1 = value1;
  node->Value2 = value2;
  node->Value3 = value3;
  node->Spare = 0;
  // RNS entries pass the record's status byte here; its high bit is the used mark and is taken off
  // to leave the letter.
  node->SourceLetter = static_cast<char>(static_cast<uint8_t>(source) & 0x7F);
  if (after) {
    node->Next = after->Next;
    after->Next = node;
  } else {
    node->Next = a.MO0;
    a.MO0 = node;
  }
  a.MO = node;
  if (node->TypeLetter() == 'O') a.MOOTotal = ToInt32(static_cast<int64_t>(a.MOOTotal) + amount, "cession total");
}

// Looks at the head alone; an empty list counts as not marked.
bool MOHeadMarked(const tAllocationState& a) { return a.MO0 && a.MO0->Marker; }

// The head comes by reference and ends as null, so the caller keeps no pointer to freed nodes.
void FreeMOList(tMORecord*& head) {
  while (head) {
    tMORecord* next = head->Next;
    delete head;
    head = next;
  }
}

void DisposeMOPointers(tAllocationState& a) {
  FreeMOList(a.MO0);
  // a.MO points into the list just freed and has to go with it.
  a.MO = nullptr;
}

void SumMOGroups(tAllocationState& a) {
  // The totals restart at zero, so a repeated call does not add to the earlier result.
  a.MOGroupTotals = tMOGroupTotals{};
  tMORecord* m = a.MO0;
  for (; m && m->TypeLetter() == 'O'; m = m->Next) (IsOwnEntry(*m) ? a.MOGroupTotals.OwnO : a.MOGroupTotals.OtherO) += m->Amount;
  for (; m && m->TypeLetter() == 'P'; m = m->Next) (IsOwnEntry(*m) ? a.MOGroupTotals.OwnP : a.MOGroupTotals.OtherP) += m->Amount;
}

// Type P entries count only as long as there is no type O entry; once both are present the P
// entries are deleted. With LateRemainder set, the part of the face still open is then added.
void VerifyMO(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns) {
  bool hasP = false, hasO = false;
  for (const tMORecord* m = a.MO0; m; m = m->Next) {
    if (TraceObject.IsEnabled)
      EngineTrace(m->TypeLetter() == 'O' ? 20701 : 20700, 1, tMessageAbout::RiderSlot,
                  m->Key + ":" + FormatPictureText("ZZZ,ZZZ,ZZZ", m->Amount));
    hasP = hasP || m->TypeLetter() == 'P';
    hasO = hasO || m->TypeLetter() == 'O';
  }
  if (hasP && hasO) {
    // The group totals need the P entries, so they are taken before the loop below deletes them.
    if (a.MO0->SourceLetter == 'I') SumMOGroups(a);
    // Walking by the address of the link lets the head be removed in the same way as a later node.
    tMORecord** link = &a.MO0;
    while (*link) {
      tMORecord* m = *link;
      if (m->TypeLetter() == 'P') {
        if (TraceObject.IsEnabled)
          EngineTrace(20702, 1, tMessageAbout::RiderSlot, m->Key + ":" + FormatPictureText("ZZZ,ZZZ,ZZZ", m->Amount));
        *link = m->Next;
        // Keeps a.MO from pointing at the node about to be deleted.
        if (a.MO == m) a.MO = nullptr;
        delete m;
      } else {
        link = &m->Next;
      }
    }
  }
  if (s.SelectionOptions.LateRemainder) {
    int64_t sum = 0;
    for (const tMORecord* m = a.MO0; m; m = m->Next)
      if (m->TypeLetter() == 'O') sum += m->Amount;
    // A sum of 0 means that nothing was specified, so no remainder is made. With 60,000 specified
    // on a face of 100,000, the remainder is 40,000.
    if (sum != 0 && sum < CoverageFace(p, s)) AddMORemainder(p, a, s, rns, static_cast<int32_t>(sum));
  }
}

// `amount` is the part already placed, not the amount to add: the new entry takes the coverage
// face less `amount`.
void AddMORemainder(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns,
                    int32_t amount) {
  const tSelectionExtract& x = s.SelectionExtract;
  const std::string code = x.CodeText + std::string(1, x.CodeCharacter);
  AddToPointer(a, s, rns, "O00" + kNoTreatyKey, x.CessionType, code,
               Field9(static_cast<int64_t>(CoverageFace(p, s)) - amount), "", -32768, 0, 128, 'X', false);
  if (a.MO0) a.MO0->Key.replace(1, 2, CedingCode());
}

// Adds the cessions of the first coverage as entries of the given type. Type O entries have to
// make up the whole face, so they are scaled to it when their sum differs; type P entries keep
// their amounts.
void BuildMOFromInforce(tAllocationState& a, tSelectionState& s, const tRnsClass& rns, char typeLetter,
                        char sourceLetter) {
  tRINode* coverage = FirstCoverageNode();
  if (!coverage) return;
  const int32_t face = RIFace(coverage->Values);
  int64_t sum = 0;
  for (tRENode* c = coverage->Cessions; c; c = c->Next) {
    // RE.Current moves along with the walk and is left at the last cession.
    RE.Current = c;
    const std::optional<int32_t> ceded = CededAmount(c->Values, face);
    // A cession without a ceded amount enters with 0.
    const int32_t amount = Field9(ceded.value_or(0));
    AddToPointer(a, s, rns, CessionKey(typeLetter, c->Values), c->Values.TypeLetter1, CessionCode(c->Values), amount,
                 "", -32768, 0, 128, sourceLetter, false);
    sum += amount;
  }
  if (typeLetter != 'O' || sum == face) return;
  // A sum of 0 gives factor 0 instead of a division by zero; the head entry then receives the
  // whole face below.
  const double factor = sum == 0 ? 0.0 : static_cast<double>(face) / static_cast<double>(sum);
  int64_t total = 0;
  for (tMORecord* m = a.MO0; m && m->TypeLetter() < 'P'; m = m->Next) {
    m->Amount = m->BaseAmount = ToInt32(static_cast<double>(m->Amount) * factor, "cession list amount");
    total += m->Amount;
  }
  // The head takes what rounding leaves over. Face 100,000 with three cessions of 30,000: each
  // becomes 33,333, the total is 99,999, and the head ends at 33,334.
  if (a.MO0) a.MO0->Amount = ToInt32(static_cast<int64_t>(a.MO0->Amount) + face - total, "cession list amount");
}

// Turns the extract's P amounts, retained amount and ceded amount into entries, skipping those
// that are not positive. It is also the fallback when the RNS file gave no usable entries.
void BuildMOFromExtract(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns) {
  tSelectionExtract& x = s.SelectionExtract;
  // Used is set here when the RNS file did hold a record for the policy and the extract is read
  // all the same, hence the message.
  if (rns.Used && !a.SuppressRnsWarning) {
    EngineMessage('E', 2, 507, 1, tMessageAbout::RiderSlot, "");
  }
  // The extract amounts are not used for a coverage with a trailer code above '0'. It takes its
  // in-force cessions if an in-force RNS record was read, and nothing otherwise.
  if (p.Rider && p.Rider->TrailerCode > '0' && !MOHeadMarked(a)) {
    if (rns.InforceRecord) BuildMOFromInforce(a, s, rns, 'O', 'R');
    return;
  }
  const std::string code = x.CodeText + std::string(1, x.CodeCharacter);
  const std::string blanks(9, ' ');
  const auto add = [&](const std::string& key, int32_t amount, char letter) {
    AddToPointer(a, s, rns, key, letter, code, amount, "", -32768, 0, 128, 'X', false);
  };
  if (x.FirstPAmount > 0) add("P" + CedingCode() + blanks, x.FirstPAmount, x.CessionType);
  if (x.SecondPAmount > 0) add("P" + Fit(x.ReinsurerCode, 2) + blanks, x.SecondPAmount, x.CessionType);
  // x refers to the selection extract itself, so the reduced retained amount is what the checks
  // below and later readers see.
  if (p.PolicyState.WriterFlag2 && RI.Current && x.RetainedAmount > 0 && x.CededAmount == 0)
    x.RetainedAmount -= p.PolicyState.RecaptureSum;
  std::string retainedTreaty = blanks;
  const int64_t sum = static_cast<int64_t>(x.RetainedAmount) + x.CededAmount;
  // Both amounts at 0 means the extract gives no split, which is no mismatch. Retained 30,000 and
  // ceded 60,000 on a face of 100,000 gives message 332, and the retained entry then takes the
  // no-treaty key.
  if (sum != x.Face && s.SelectionOptions.CheckAmounts && sum != 0) {
    EngineMessage('E', 2, 332, 1, tMessageAbout::RiderSlot,
                  FormatPictureText("ZZZ,ZZZ,ZZZ", x.CededAmount) + "+" +
                      FormatPictureText("ZZZ,ZZZ,ZZZ", x.RetainedAmount) + "<>" +
                      FormatPictureText("ZZZ,ZZZ,ZZZ", x.Face));
    retainedTreaty = kNoTreatyKey;
  }
  const int32_t riFace = CoverageFace(p, s);
  if (x.RetainedAmount > 0) {
    add("O" + CedingCode() + retainedTreaty, x.RetainedAmount, x.CessionType);
    // With 30,000 retained of 100,000 and nothing ceded, an entry of 70,000 with a blank reinsurer
    // and letter 'R' takes the rest. Under LateRemainder this is left to VerifyMO.
    if (x.RetainedAmount < riFace && !s.SelectionOptions.LateRemainder && x.CededAmount == 0)
      add("O  " + blanks, riFace - x.RetainedAmount, 'R');
  }
  if (x.CededAmount > 0) {
    // Nothing retained and only part of the face ceded: the rest becomes an entry of its own.
    if (x.CededAmount < riFace && x.RetainedAmount == 0) AddMORemainder(p, a, s, rns, x.CededAmount);
    // No treaty is given, so AddToPointer fills the last nine places of the key with asterisks.
    add("O" + Fit(x.ReinsurerCode, 2), x.CededAmount, x.CessionType);
  }
}

void BuildMOList(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                 const std::string& policyNumber, const tKeySuffix& keyParts, bool inforce, bool priorKeys,
                 char sequence) {
  // The old list is let go, not freed. AddPriorKeyEntries relies on this while it holds the
  // current list in a local; another caller has to run DisposeMOPointers first if the old nodes
  // are no longer needed.
  a.MO0 = nullptr;
  a.MO = nullptr;
  rns.Used = false;
  a.MOOTotal = 0;
  tBuildContext c{policyNumber, keyParts, inforce, priorKeys, sequence};
  // An in-force policy starts with its present cessions as type P entries, which VerifyMO deletes
  // again if type O entries turn up on the RNS path.
  if (!p.PolicyState.NotInforce && inforce) {
    BuildMOFromInforce(a, s, rns, 'P', 'R');
    // A policy not in force gets its earlier keys at the end of BuildMOFromRNSFile instead, and
    // only if its list is still empty.
    if (s.SelectionOptions.EarlierPolicyNumbers && !priorKeys)
      AddPriorKeyEntries(p, a, s, rns, policyNumber, keyParts, sequence);
  }
  if (!rns.IsOpen)
    BuildMOFromExtract(p, a, s, rns);
  else
    BuildMOFromRNSFile(p, a, s, rns, c);
}

void tRnsClass::LoadMOList(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s,
                           const std::string& policyNumber, const tKeySuffix& keyParts, bool inforce, bool priorKeys,
                           char sequence) {
  BuildMOList(p, a, s, *this, policyNumber, keyParts, inforce, priorKeys, sequence);
}

// ---- Earlier policy numbers ---------------------------------------------------------------

std::string PriorSuffixTrail(const tAllocationState& a) { return a.PriorTrail; }

namespace {

// The cessions of one coverage of an earlier key, as 'P' entries.
void AddFollowedCessions(tAllocationState& a, tSelectionState& s, const tRnsClass& rns, const std::string& policyNumber,
                         const tKeySuffix& suffix, uint8_t rider) {
  tRINode coverage;
  // The coverage is read into a local node, so the RI list is not extended; a coverage not on file
  // adds nothing.
  if (!RI.Opened || !RI.FindReadAndDecodeRecordInto(policyNumber, suffix, coverage, rider)) return;
  const int count = RICessionCount(coverage.Values);
  for (int i = 1; i <= count; ++i) {
    tRENode cession;
    // Cessions are numbered from 1 to the coverage's count; a number without a record is passed
    // over.
    if (!RE.FindReadAndDecodeRecord(policyNumber, suffix, cession, rider, static_cast<uint8_t>(i))) continue;
    const int32_t amount = Field9(CededAmount(cession.Values, RIFace(coverage.Values)).value_or(0));
    AddToPointer(a, s, rns, CessionKey('P', cession.Values), cession.Values.TypeLetter1, CessionCode(cession.Values),
                 amount, "", -32768, 0, 128, 'R', false);
  }
}

// A rider that follows the earlier coverages takes, for the earlier key,
// the cessions of every coverage before it in the list that follows them
// too.
void AddFollowedCoverages(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, const tRnsClass& rns,
                          const std::string& policyNumber, const tKeySuffix& suffix) {
  // The base coverage and riders that do not follow the earlier ones have nothing to add here.
  if (!p.Rider || p.Rider == p.BasePolicy || !p.Rider->FollowsEarlier) return;
  for (const tRiderRecord* n = p.BasePolicy; n && n != p.Rider; n = n->Next)
    if (n->FollowsEarlier && n->KeyParts.KeyByte13 == p.Rider->KeyParts.KeyByte13)
      AddFollowedCessions(a, s, rns, policyNumber, suffix, n->RiderNumber);
}

}  // namespace

// Goes back through the lower key suffixes of the policy number and merges in what was specified
// or ceded under each, provided the same person was insured.
void AddPriorKeyEntries(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                        const std::string& policyNumber, const tKeySuffix& keyParts, char sequence) {
  a.PriorTrail.clear();
  // The high bit of the suffix byte is not part of the number. Suffix 3 leads to 2, 1 and 0, and
  // suffix 0 has no earlier key.
  const uint8_t own = static_cast<uint8_t>(keyParts.KeyByte12 & 0x7F);
  const uint8_t rider = p.Rider ? p.Rider->RiderNumber : 0;
  const tSelectionExtract& x = s.SelectionExtract;
  // Each earlier suffix once, the policy's own minus one down to 0.
  for (int earlier = static_cast<int>(own) - 1; earlier >= 0; --earlier) {
    // The trail notes each suffix tried, also one without a policy on file: "2,1,0" for suffix 3.
    a.PriorTrail += (a.PriorTrail.empty() ? "" : ",") + std::to_string(earlier);
    tKeySuffix suffix = keyParts;
    suffix.KeyByte12 = static_cast<uint8_t>(earlier);
    FormatKeySuffix(suffix, true);
    tPORecord earlierPolicy;
    if (!PO.Opened || !PO.FindReadAndDecodeRecordInto(policyNumber, suffix, earlierPolicy)) continue;
    // Life index number and birth date must both match the extract; otherwise the earlier key
    // belongs to somebody else and is skipped.
    if (POLifeIndexNumber(earlierPolicy.Values) != x.Identity1 ||
        std::to_string(POBirthDate(earlierPolicy.Values)) != x.Identity2)
      continue;
    // The earlier key's own specified entries (no further recursion); the
    // list of this key is kept aside meanwhile.
    tMORecord* keptHead = a.MO0;
    const bool keptUsed = rns.Used;
    // BuildMOList resets the head, the Used flag and the O total, so all three are saved and put
    // back around the call.
    const int32_t keptTotal = a.MOOTotal;
    BuildMOList(p, a, s, rns, policyNumber, suffix, false, true, sequence);
    tMORecord* earlierList = a.MO0;
    a.MO0 = keptHead;
    rns.Used = keptUsed;
    a.MOOTotal = keptTotal;
    // The entries go through AddToPointer again to be sorted in and merged with equal ones. It
    // makes its own nodes, so each old node is deleted after its next pointer is saved.
    for (tMORecord* m = earlierList; m;) {
      tMORecord* next = m->Next;
      m->Next = nullptr;
      AddToPointer(a, s, rns, m->Key, m->CessionLetter, m->Code, m->Amount, m->Identifier, m->Value1, m->Value2,
                   m->Value3, m->SourceLetter, false);
      delete m;
      m = next;
    }
    AddFollowedCessions(a, s, rns, policyNumber, suffix, rider);
    AddFollowedCoverages(p, a, s, rns, policyNumber, suffix);
  }
}

// ---- The RNS file -----------------------------------------------------------------------------

bool tRnsClass::Open(const std::string& path, uint8_t keyLength, uint8_t suffixWidth, bool secondLayout,
                     std::string& problem) {
  Close();
  problem.clear();
  SecondLayout = secondLayout;
  KeyLength = keyLength;
  SuffixWidth = suffixWidth;
  // On failure IsOpen stays false, so BuildMOList works from the extract.
  if (!File.Open(path, RecordLength(), true)) {
    problem = "the specified-reinsurance file " + path + " cannot be opened";
    return false;
  }
  // A file of odd size is still opened: the result is true while `problem` holds a text, so a
  // caller has to look at both.
  const int64_t size = File.ByteSize();
  if (size < RecordLength())
    problem = "The specified-reinsurance file " + path + " is shorter than one record of " +
              std::to_string(RecordLength()) + " bytes; it holds no record";
  else if (size % RecordLength() != 0)
    problem = "The specified-reinsurance file " + path + " does not hold a whole number of " +
              std::to_string(RecordLength()) + "-byte records; it is read up to its last whole record";
  // Counts whole records only, which keeps searches and reads off a broken last one.
  SearchEnd = static_cast<int32_t>(File.RecordCount());
  SecondLimit = SearchEnd;
  IsOpen = true;
  return true;
}

void tRnsClass::Close() {
  File.Close();
  IsOpen = false;
  SearchEnd = SecondLimit = 0;
}

// Policy "AB12", suffix 3 and sequence '0', with key length 10 and suffix width 2, give "AB12",
// six blanks, then "0300".
std::string tRnsClass::MakeRnsKey(const std::string& policyNumber, uint8_t suffixNumber, char sequence) const {
  std::string digits = std::to_string(suffixNumber);
  if (digits.size() < SuffixWidth) digits.insert(0, SuffixWidth - digits.size(), '0');
  return Fit(policyNumber, KeyLength) + digits + "0" + std::string(1, sequence);
}

// `area` is the place in Buffer where the record goes. At the end of the file or on a failed read,
// Buffer keeps its old content.
bool tRnsClass::ReadInto(size_t area) {
  if (File.Position() >= SearchEnd) return false;
  std::string record;
  if (!File.Read(record)) return false;
  Buffer.replace(area, record.size(), record);
  return true;
}

bool tRnsClass::FindInto(const std::string& key, size_t area) {
  std::string record;
  const bool found = FindInSortedFile(key, File, true, SearchEnd, SearchEnd, key.size(), true, record);
  // Buffer changes only on a hit, so a failed search leaves the record in hand intact.
  if (found) Buffer.replace(area, record.size(), record);
  return found;
}

namespace {

// Status byte of the record in hand (both layouts keep it at buffer 23 for
// the in-force test; the used bit is read where each layout keeps it).
bool RecordMarkedUsed(const tRnsClass& rns) {
  const auto b = [&rns](size_t at) { return static_cast<uint8_t>(rns.Buffer[at]); };
  return (b(23) & 0x80) || (rns.SecondLayout && (b(kRnsSecondArea + 17) & 0x80));
}

// A record already marked used is taken again when the change date is the issue or policy date,
// for an 'S' action on the initial date, or when the options allow it.
bool TakeUsedRecord(const tPolicyInHand& p, const tSelectionState& s) {
  const tSelectionExtract& x = s.SelectionExtract;
  tPORecord* po = PO.Head;
  // Despite its name this holds the issue date, or 0 without a PO node.
  const int32_t policyDate = po ? POIssueDate(po->Values) : 0;
  return p.ChangeDate == policyDate || p.ChangeDate == p.PolicyState.PolicyDate ||
         (x.TransactionDate == CompanySetUp.InitialDate && x.ActionLetter == 'S') || s.SelectionOptions.ReuseUsedRns;
}

// One record's slots.
void AddSlots(tAllocationState& a, tSelectionState& s, const tRnsClass& rns) {
  const bool second = rns.SecondLayout;
  const size_t base = second ? kRnsSecondArea : 0;
  const auto at = [&rns, base](size_t q) { return rns.Buffer[base + q]; };
  const char type = second ? at(14) : at(20);
  const char kind = second ? at(15) : at(21);
  const char status = second ? at(17) : at(23);
  const tSlotLayout layout = SlotLayout(second, kind);
  // The second layout stores three code characters; the leading "0" brings the code to the four
  // that entries are compared by.
  const std::string code = second ? std::string("0") + at(10) + at(11) + at(12)
                                  : std::string() + at(15) + at(16) + at(17) + at(18);
  // Declared outside the loop on purpose of effect: a slot whose value fields are blank carries on
  // with the values of the slot before it.
  int16_t v1 = -32768, v2 = 0;
  uint8_t v3 = 128;
  size_t p = base + (second ? 18 : 24);
  // The length test keeps a slot from being read past the end of the buffer.
  for (int k = 0; k < layout.Slots && p + layout.Size <= rns.Buffer.size(); ++k, p += layout.Size) {
    const std::string slot = rns.Buffer.substr(p, layout.Size);
    const std::string reinsurer = slot.substr(0, 2);
    // The first slot with a blank reinsurer ends the record, even if filled slots follow.
    if (reinsurer == "  ") break;
    const std::string id = slot.substr(2, layout.IdWidth);
    size_t q = 2 + layout.IdWidth;
    const std::string amountText = slot.substr(q, layout.AmountWidth);
    q += layout.AmountWidth;
    const char letter = slot[q++];
    if (layout.Values) {
      const std::string t1 = slot.substr(q, 4), t2 = slot.substr(q + 4, 5), t3 = slot.substr(q + 9, 2);
      if (TrimBlanks(t1) != "") v1 = static_cast<int16_t>(TextInteger(t1));
      // The third value is read only together with the second; on its own it is ignored.
      if (TrimBlanks(t2) != "") {
        v2 = static_cast<int16_t>(TextInteger(t2));
        v3 = static_cast<uint8_t>(TextInteger(t3));
      }
      q += 11;
    }
    const std::string treaty = layout.Treaty ? slot.substr(q, 9) : std::string(9, ' ');
    // The skip rule is tested before the amount is read.
    if (static_cast<uint8_t>(rns.Buffer[19]) & 0x80) continue;
    AddToPointer(a, s, rns, std::string(1, type) + reinsurer + treaty, letter, code,
                 ToInt32(TextInteger(amountText), "specified amount"), id, v1, v2, v3, status, true);
  }
}

// Takes the slots of the record in hand and of the records that continue it, as long as each says
// 'Y' for more.
void BuildMOFromRNS(tAllocationState& a, tSelectionState& s, tRnsClass& rns) {
  const bool second = rns.SecondLayout;
  const size_t base = second ? kRnsSecondArea : 0;
  char noted = second ? rns.Buffer[base + 14] : rns.Buffer[20];
  // The count only bounds the loop; the normal ends are the breaks inside.
  for (int guard = 0; guard < 1000000; ++guard) {
    AddSlots(a, s, rns);
    // a.MO is null when no entry has been added yet, and the code text below needs an entry to go
    // to.
    if (!a.MO) break;
    if (second)
      a.MO->Code = std::string("0") + rns.Buffer[base + 10] + rns.Buffer[base + 11] + rns.Buffer[base + 12];
    else
      a.MO->Code = std::string() + rns.Buffer[15] + rns.Buffer[16] + rns.Buffer[17] + rns.Buffer[212];
    const char more = second ? rns.Buffer[base + 16] : rns.Buffer[22];
    if (more != 'Y') break;
    if (rns.File.Position() >= rns.SearchEnd) break;
    rns.ReadInto(base);
    const char type = second ? rns.Buffer[base + 14] : rns.Buffer[20];
    // A record of another type is passed over and the one behind it is taken without a further
    // type test.
    if (type != noted) {
      if (rns.File.Position() >= rns.SearchEnd) break;
      rns.ReadInto(base);
    }
    noted = second ? rns.Buffer[base + 14] : rns.Buffer[20];
  }
}

void ProcessRnsRecord(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns, bool inforce) {
  // The second layout is read from its own buffer area, so the record is copied there before any
  // test looks at it.
  rns.Buffer.replace(kRnsSecondArea, 149, rns.Buffer.substr(0, 149));
  if (RecordMarkedUsed(rns) && !TakeUsedRecord(p, s)) return;
  // Status 'I', with or without the used bit, means that the in-force cessions stand: they are
  // loaded as type O entries instead of reading slots.
  if ((static_cast<uint8_t>(rns.Buffer[23]) & 0x7F) == 'I') {
    // Set even if the policy is not in force; BuildMOFromExtract asks for it when it handles
    // coverages with a trailer code.
    rns.InforceRecord = true;
    if (inforce) BuildMOFromInforce(a, s, rns, 'O', 'I');
  } else {
    BuildMOFromRNS(a, s, rns);
  }
  // The coverage in hand has specified reinsurance.
  RISpecifiedFlag(RI.Working.Values) = 1;
  if (PO.Current || PO.Head) RI.EncodeRecord();
}

void BuildMOFromRNSFile(const tPolicyInHand& p, tAllocationState& a, tSelectionState& s, tRnsClass& rns,
                        const tBuildContext& c) {
  const std::string key = rns.MakeRnsKey(c.PolicyNumber, c.KeyParts.KeyByte12, c.Sequence);
  const bool inforce = !p.PolicyState.NotInforce;
  if (rns.FindInto(key, 0)) {
    rns.Used = true;
    ProcessRnsRecord(p, a, s, rns, inforce);
    // Reading goes on from where ProcessRnsRecord left the file, so continuation records it has
    // consumed are not taken twice.
    while (rns.File.Position() < rns.SearchEnd) {
      std::string record;
      ReadSortedRecord(record, rns.File, rns.SearchEnd);
      std::string head = record.substr(0, key.size());
      // High bits in the key bytes are flags; without taking them off, a flagged record would look
      // like another policy and end the loop.
      for (char& ch : head) ch = static_cast<char>(static_cast<uint8_t>(ch) & 0x7F);
      if (head != key) break;
      rns.Buffer.replace(0, record.size(), record);
      ProcessRnsRecord(p, a, s, rns, inforce);
    }
  }
  const tSelectionExtract& x = s.SelectionExtract;
  // The extract steps in when the list is empty, or when only P entries lead it while the extract
  // names a reinsurer with a ceded amount.
  if (!a.MO0 || (a.MO0->TypeLetter() == 'P' && x.ReinsurerCode != "  " && x.CededAmount > 0))
    BuildMOFromExtract(p, a, s, rns);
  if (p.PolicyState.NotInforce && s.SelectionOptions.EarlierPolicyNumbers && !a.MO0 && !c.PriorKeys)
    AddPriorKeyEntries(p, a, s, rns, c.PolicyNumber, c.KeyParts, c.Sequence);
  // Runs last, so that the choice between O and P entries sees those of all sources.
  VerifyMO(p, a, s, rns);
}

}  // namespace

// Sets the used bit of the record last read, in the file and in Buffer. A type P record is left
// unmarked and counts as done.
bool tRnsClass::MarkRecordUsed(size_t area) {
  const size_t typeAt = area + (area == kRnsSecondArea ? 14 : 20);
  const size_t statusAt = area + (area == kRnsSecondArea ? 17 : 23);
  if (Buffer[typeAt] == 'P') return true;
  // After a read the file stands one past the record, so the record itself is at the position
  // before.
  const int64_t at = File.Position() - 1;
  if (at < 0) return false;
  // Only the record just read is written, and only its status byte changes.
  std::string record = Buffer.substr(area, File.RecordSize());
  // Only the high bit is added; the status letter stays readable under a 0x7F mask.
  record[statusAt - area] = static_cast<char>(static_cast<uint8_t>(record[statusAt - area]) | 0x80);
  File.Seek(at);
  if (!File.Write(record)) {
    EngineMessage('E', 4, 8101, 1, tMessageAbout::RiderSlot, "specified-reinsurance record " + std::to_string(at),
                  kMessageTraced);
    return false;
  }
  // Buffer follows only after the write has worked, so it never shows a mark that the file lacks.
  Buffer[statusAt] = record[statusAt - area];
  return true;
}

// Marks the policy's records in the second layout; a closed file or the first layout needs nothing
// and returns true. False means that a record could not be marked.
bool tRnsClass::MarkPolicyRecords(const std::string& key) {
  if (!IsOpen || !SecondLayout) return true;
  const auto keyOf = [this](size_t area, size_t n) {
    std::string k = Buffer.substr(area, n);
    for (char& ch : k) ch = static_cast<char>(static_cast<uint8_t>(ch) & 0x7F);
    return k;
  };
  // The second area is tried first, and the first area only if the search there finds nothing.
  for (const size_t area : {kRnsSecondArea, size_t{0}}) {
    const size_t whole = area == kRnsSecondArea ? 14 : 20;
    const size_t usedAt = area + (area == kRnsSecondArea ? 17 : 23);
    if (!FindInto(key, area)) continue;
    if (!MarkRecordUsed(area)) return false;
    // The records behind it while their whole key is the key.
    while (ReadInto(area)) {
      // The whole key is compared here, 14 or 20 characters with `key` padded to that length,
      // whereas the search went by the length of `key` alone.
      if (keyOf(area, whole) != Fit(key, whole)) break;
      // A record that already has its mark is not written again.
      if (!(static_cast<uint8_t>(Buffer[usedAt]) & 0x80) && !MarkRecordUsed(area)) return false;
    }
    return true;
  }
  return true;
}
