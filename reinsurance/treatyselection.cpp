/*
 * Builds the list of candidate treaties for one coverage and looks up single treaties by key.
 * SelectTreaties drives a selection: BuildTYPList walks the treaty file or the copy held in
 * memory, MatchTreaty accepts or rejects each image, and AddTYPOf sorts an accepted one into
 * s.Typ0 as a node. Retention references are then resolved to amounts before the band limits are
 * summed. Matching has memory: s.Scan records exact matches, and a closer match removes nodes
 * listed earlier, so the order of the treaties matters. Several helpers work on s.Typ, the node in
 * hand, instead of taking a node as argument.
 */
#include "reinsurance/treatyselection.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "core/dates.h"
#include "core/errorobject.h"
#include "core/fieldcodecs.h"
#include "core/globals.h"
#include "core/messages.h"
#include "core/picture.h"
#include "core/textutil.h"
#include "files/companysetup.h"
#include "files/disability.h"
#include "files/polist.h"
#include "files/referenceglobals.h"
#include "files/rirelist.h"
#include "reinsurance/allocation.h"
#include "reinsurance/assemblyroles.h"
#include "reinsurance/cessionlist.h"
#include "reinsurance/enginemessage.h"
#include "reinsurance/engineoptions.h"
#include "reinsurance/enginerun.h"
#include "reinsurance/selectionstate.h"

namespace {

// The next pointer is read before the delete. The head is passed by reference and ends as nullptr,
// so a second call on the same variable does nothing.
void FreeTYPList(tTYPRecord*& head) {
  while (head) {
    tTYPRecord* next = head->Next;
    delete head;
    head = next;
  }
}


std::string UserCodeText(const tSelectionExtract& x) { return std::string(x.UserCodes.begin(), x.UserCodes.end()); }

// The image bytes [offset, offset + width) as a view (within the image).
std::string_view ImageText(const tTreatyImage& t, size_t offset, size_t width) {
  return {reinterpret_cast<const char*>(t.Bytes.data()) + offset, width};
}

// The company's own reinsurer code (CedingCode), two characters, without a
// string made for every treaty compared with it.
struct tOwnCode {
  char Code[2];
  // A code shorter than two characters is filled up with blanks, so that Of can compare two bytes
  // without looking at a length.
  tOwnCode() {
    const std::string& c = CompanySetUp.CedingCompanyCode;
    Code[0] = c.size() > 0 ? c[0] : ' ';
    Code[1] = c.size() > 1 ? c[1] : ' ';
  }
  bool Of(const tTreatyImage& t) const { return std::memcmp(&t.Bytes[typos::kReinsurer], Code, 2) == 0; }
};

bool IsOwnTreatyImage(const tTreatyImage& t) { return tOwnCode().Of(t); }

// The first n characters of a text, trailing blanks and zeros left off.
std::string_view CutTrimmedView(std::string_view s, size_t n) {
  // The cut comes before the trimming, so blanks uncovered by the cut go as well: "USD " and "USD"
  // compare equal, and an all-blank field becomes empty, which the matching reads as not
  // specified. The result points into the caller's text and must not outlive it.
  if (s.size() > n) s = s.substr(0, n);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  return s;
}

// A length-prefixed text of the image (tTreatyImage::PrefixedText) as a view.
std::string_view PrefixedView(const tTreatyImage& t, size_t offset, size_t width) {
  // The first byte at the offset is the length. It is capped at the field's width, so a larger
  // length byte cannot make the view run into the fields behind it.
  return ImageText(t, offset + 1, std::min<size_t>(t.Byte(offset), width));
}

// Unlinks and frees every node for which `remove` holds, tracing each.
template <typename Pred>
void RemoveNodes(tSelectionState& s, uint16_t number, Pred remove) {
  // The link points at whichever pointer leads to the current node, either s.Typ0 or the Next of
  // the node before. Removing the first node therefore needs no case of its own. After a removal
  // the link stays put, because it already leads to the following node.
  tTYPRecord** link = &s.Typ0;
  while (*link) {
    tTYPRecord* node = *link;
    if (remove(*node)) {
      *link = node->Next;
      EngineTrace(number, 1, tMessageAbout::RiderSlot, " TY:" + node->Key());
      // The node in hand may be the one being removed. Clearing s.Typ keeps later helpers, which
      // test it for null, from following a freed node.
      if (s.Typ == node) s.Typ = nullptr;
      delete node;
    } else {
      link = &node->Next;
    }
  }
}

bool ExtractNamesNoReinsurer(const tSelectionExtract& x) { return x.ReinsurerCode == "  "; }

// Currency (slot 0) and residence (slot 1) share one rule.
bool MatchTextSelection(tSelectionState& s, size_t slot, std::string_view wanted, std::string_view treatyText,
                        bool own, std::string_view treatyReinsurer) {
  const bool equal = wanted == treatyText;
  if (!wanted.empty() && !treatyText.empty() && !equal) return false;
  if (s.Scan.Match[slot] && !equal) return false;
  if (s.Scan.OwnMatch[slot] && own && !equal) return false;
  // The first exact match drops every node listed so far, as those were accepted on weaker terms.
  // It counts when the treaty is the company's own, belongs to the reinsurer of the extract, or
  // the extract names none.
  if (!s.Scan.Match[slot] && equal &&
      (treatyReinsurer == s.SelectionExtract.ReinsurerCode || ExtractNamesNoReinsurer(s.SelectionExtract) || own)) {
    s.Scan.Match[slot] = true;
    RemoveNodes(s, 20204, [](const tTYPRecord&) { return true; });
  }
  // Own treaties have a flag of their own, since an exact match by another reinsurer's treaty may
  // have set the general one earlier. Here the company's own nodes are the ones to go, and the
  // others stay.
  if (!s.Scan.OwnMatch[slot] && equal && own) {
    s.Scan.OwnMatch[slot] = true;
    RemoveNodes(s, 20204, [](const tTYPRecord& n) { return IsOwnTreatyImage(n.Treaty); });
  }
  return true;
}

char ByteLetter(uint8_t b) { return static_cast<char>(b); }

std::string DateText(int32_t date) { return DateToText(date, 4); }
std::string AgeText(uint8_t age) { return FormatPictureText("BB", age); }

// The retention text of a disability record (messages 620 and 621).
std::string RetentionText(const tSelectionState& s, const std::string& label, const std::string& schedule, int32_t date,
                          const tDisabilityBytes& disability, char table, const std::string& extra) {
  const tDisabilityRecord d = tDisabilityRecord::FromBytes(disability.data());
  std::string period;
  if (d.PeriodIndicator == 1) period = d.BenefitText1;
  else if (d.PeriodIndicator == 2) period = d.BenefitText2;
  const std::string codes = UserCodeText(s.SelectionExtract);
  const std::string key = s.Typ ? s.Typ->Key() : std::string(9, ' ');
  return "[" + label + "]" + " TY:" + key + " [" + schedule + " " + DateText(date) +
         " Age=" + AgeText(s.SelectionParameters.Age) + " Tbl=" + std::string(1, table) +
         " UW=" + codes + "]" + " (DI:" + "No DI" + ") " + " (DI:" + d.OccupationClass + ":" + period + ":" +
         d.EliminationText + extra;
}

// A table rating in the extract takes precedence; without that field in the layout, the letter is
// worked out from the coverage's rating.
char SelectionTableLetter(const tSelectionState& s) {
  return s.SelectionExtract.TableRatingDefined ? s.SelectionExtract.TableRating
                                               : TableRatingLetter(s.CoverageSelectionFlags);
}

// Stops at the last entry whose code is not above the wanted one, which relies on the table
// ascending by code. The result can still be a different code, even a higher one when the head is
// returned, so callers compare the code themselves.
const tResidenceEntry* FindResidenceEntry(const tResidenceEntry* table, const std::string& code) {
  const tResidenceEntry* e = table;
  while (e && e->Next && e->Next->Code <= code) e = e->Next;
  return e;
}

// Sets the bit by OR, so marks made earlier on the node are kept. Without a node in hand nothing
// is marked.
void MarkTyp(tTYPRecord* typ, uint8_t bit) {
  if (typ) typ->Flags = static_cast<uint8_t>(typ->Flags | (1u << bit));
}

}  // namespace

// ---- Residence tables ---------------------------------------------------------------

int32_t ResidenceTableValue(const tSelectionState& s, int32_t fallback, uint8_t selector, const tResidenceEntry* table,
                            uint8_t bit, bool mark) {
  if (!table) return fallback;  // the tables are empty: the default, nothing marked
  const std::string& residence = s.SelectionExtract.Residence;
  const tResidenceEntry* e = FindResidenceEntry(table, residence);
  const bool exact = e && e->Code == residence;
  int32_t value = fallback;
  // Selectors 0 and 1 take ValueA, higher ones ValueB. An exact code wins over the "**" entry,
  // which is looked for at the head of the table and nowhere else.
  if (exact) value = selector <= 1 ? e->ValueA : e->ValueB;
  else if (table->Code == "**") value = selector <= 1 ? table->ValueA : table->ValueB;
  // The mark is set for any residence without an entry of its own, even when the "**" entry
  // supplied the value. ResidenceTablePair differs: there a "**" entry counts as a hit and leaves
  // the node unmarked.
  if (!exact && mark) MarkTyp(s.Typ, bit);
  return value;
}

bool ResidenceTablePair(const tSelectionState& s, int32_t& first, int32_t& second, int32_t fallback, uint8_t bit,
                        bool mark, const tResidenceEntry* table) {
  // Both outputs are set before the first return, so a caller may use them whatever the result: 0
  // and the fallback on a miss or an empty table.
  first = 0;
  second = fallback;
  if (!table) return false;
  const std::string& residence = s.SelectionExtract.Residence;
  const tResidenceEntry* e = FindResidenceEntry(table, residence);
  const tResidenceEntry* use = (e && e->Code == residence) ? e
                               : table->Code == "**"          ? table
                                                              : nullptr;
  if (use) {
    // The values go crosswise: ValueA fills the second output and ValueB the first.
    second = use->ValueA;
    first = use->ValueB;
    return true;
  }
  if (mark) MarkTyp(s.Typ, bit);
  return false;
}

// ---- The list --------------------------------------------------------------------------

void InsertTYPSorted(tTYPRecord*& head, tTYPRecord*& node) {
  node->Next = nullptr;
  if (!head) {
    head = node;
    return;
  }
  if (node->SortKey < head->SortKey) {
    node->Next = head;
    head = node;
    return;
  }
  tTYPRecord* at = head;
  while (at->Next && at->Next->SortKey <= node->SortKey) at = at->Next;
  node->Next = at->Next;
  at->Next = node;
}

void DisposePointer(tTYPRecord*& node) {
  delete node;
  node = nullptr;
}

void DisposeTYPointers(tSelectionState& s) {
  FreeTYPList(s.Typ0);
  // s.Typ does not own its node; it may point into the list just freed, so it is cleared along
  // with it.
  s.Typ = nullptr;
}

tSelectionState::~tSelectionState() { FreeTYPList(Typ0); }

// Keeps the larger of the two automatic limits of the treaty. A limit still held as a reference is
// negative and so loses to any real amount; ResolveTYPCapacities calls this again once the
// references are resolved.
void SetLargestAutomaticLimit(tTYPRecord& node) {
  node.LargestAutoLimit = node.Treaty.Int32(typos::kMaxAutoAll);
  const int32_t maxAuto = node.Treaty.Int32(typos::kMaxAuto);
  if (maxAuto > node.LargestAutoLimit) node.LargestAutoLimit = maxAuto;
}

namespace {

// AddNewTYP for the treaty image `image` (TY.Image, or the scan's copy of
// the record in hand).
bool AddTYPOf(const tPolicyInHand& p, tSelectionState& s, const std::string& company, int32_t date,
              const tTreatyImage& image) {
  tTYPRecord* node = nullptr;
  try {
    // The simulated failure throws the same exception as a real one, so both take the path below:
    // message 20, no node, and s.Typ and the list left as they were.
    if (s.SimulateNodeAllocationFailure) throw std::bad_alloc();
    node = new tTYPRecord(image);
  } catch (const std::bad_alloc&) {
    EngineMessage('E', 3, 20, 1, tMessageAbout::RiderSlot, " TY:" + image.Key(), kMessageTraced);
    return false;
  }
  // The residence lookups and ResolveTYPCapacities below find their node through s.Typ, so it has
  // to be set before them.
  s.Typ = node;
  // Own treaties start at 0 and others at 100,000,000, then the limit of the first band with a
  // share is added. With a limit of 500,000 an own treaty gets 500,000 and another reinsurer's
  // 100,500,000. If no band has a share, band 5 serves.
  node->SortKey = company == ImageText(node->Treaty, typos::kReinsurer, 2) ? 0 : 100000000;
  int band = 5;
  for (int b = 1; b <= 5; ++b)
    if (node->Share(b) != 0) {
      band = b;
      break;
    }
  // A negative limit is a reference to the retention schedule, not an amount, and adds nothing.
  // The key is not worked out again after the reference has been resolved.
  if (node->Limit(band) > 0) node->SortKey += node->Limit(band);
  // This assignment replaces the whole byte, so it must stay ahead of the residence lookups, which
  // add bits 6 and 7 to it.
  node->Flags = (p.Rider && p.Rider == p.BasePolicy) ? 1 : 0;
  tTreatyImage& t = node->Treaty;
  if (t.Byte(typos::kResValueSwitch)) {
    // The stored word carries an offset of 10000, which leaves room for values below zero: 10025
    // stands for 25. The result is written back without the offset into the node's own copy of the
    // image, so the record it was made from keeps its value.
    const int32_t v =
        ResidenceTableValue(s, static_cast<int32_t>(t.Word(typos::kResValue)) - 10000, 0, s.ResidenceValueTable, 6,
                            true);
    t.SetWord(typos::kResValue, static_cast<uint16_t>(v));
  }
  if (t.Byte(typos::kResPairSwitch)) {
    int32_t first = 0, second = 0;
    ResidenceTablePair(s, first, second, t.Word(typos::kPairDefault), 7, true, s.ResidencePairTable);
    t.SetWord(typos::kPairFirst, static_cast<uint16_t>(first));
    t.SetWord(typos::kPairSecond, static_cast<uint16_t>(second));
  }
  if (TraceObject.IsEnabled) EngineTrace(20201, 1, tMessageAbout::RiderSlot, node->Key());
  SetLargestAutomaticLimit(*node);
  ResolveTYPCapacities(s, date);
  // Inserted last, once the sort key is set and the limits have been resolved as far as they can
  // be.
  InsertTYPSorted(s.Typ0, node);
  return true;
}

}  // namespace

bool AddNewTYP(const tPolicyInHand& p, tSelectionState& s, const std::string& company, int32_t date) {
  return AddTYPOf(p, s, company, date, TY.Image);
}

// ---- Matching --------------------------------------------------------------------------

namespace {

// MatchSelections on a treaty image of the caller's.
bool MatchTreaty(const tPolicyInHand& p, tSelectionState& s, const tTreatyImage& t, int32_t date, uint8_t age,
                 char alpha, char tableLetter, char cessionType, const std::string& currency,
                 const std::string& residence) {
  const std::string_view reinsurer = ImageText(t, typos::kReinsurer, 2);
  const auto key = [&t] { return t.Key(); };
  const bool own = tOwnCode().Of(t);
  const tSelectionExtract& x = s.SelectionExtract;
  // With this option a treaty must belong to the reinsurer the extract names or to the company
  // itself. A blank name in the extract switches the restriction off.
  if (s.SelectionOptions.OnlyExtractReinsurer && !x.ReinsurerCode.empty() &&
      x.ReinsurerCode[0] != ' ' && reinsurer != x.ReinsurerCode && !own)
    return false;
  // Characters are compared as unsigned bytes, because a plain char may be signed and codes above
  // 127 would then sort below the lower bound.
  const auto u = [](char c) { return static_cast<uint8_t>(c); };
  if (u(alpha) < t.Byte(typos::kLowAlpha) || u(alpha) > t.Byte(typos::kHighAlpha)) return false;
  if (date < t.Int32(typos::kFirstDate) || date > t.Int32(typos::kLastDate)) return false;
  if (age < t.Byte(typos::kLowAge) || age > t.Byte(typos::kHighAge)) return false;
  if (u(tableLetter) < t.Byte(typos::kLowTable) || u(tableLetter) > t.Byte(typos::kHighTable)) return false;
  constexpr std::string_view allowed = "AFOS";
  // The place of the letter in the text is also the offset of its permission byte: 'O' is at 2 and
  // reads kAllowA + 2, which is kAllowO. A type outside these four letters is not restricted.
  const size_t at = allowed.find(cessionType);
  if (cessionType != '\0' && at != std::string_view::npos && t.Byte(typos::kAllowA + at) == 0) return false;
  if (!MatchTextSelection(s, 0, CutTrimmedView(currency, 4), CutTrimmedView(PrefixedView(t, kTYImageCurrency, 4), 4),
                          own, reinsurer))
    return false;
  if (!MatchTextSelection(s, 1, CutTrimmedView(residence, 2),
                          CutTrimmedView(PrefixedView(t, kTYImageResidence, 2), 2), own, reinsurer))
    return false;
  // Same idea as for the texts, one slot per user code starting at slot 2: a blank on one side is
  // a provisional match that an equal, filled code supersedes. Codes the layout does not define
  // are skipped and restrict nothing.
  for (int i = 0; i < 10; ++i) {
    if (!x.UserCodeDefined[static_cast<size_t>(i)]) continue;
    const size_t slot = 2 + static_cast<size_t>(i);
    const char X = x.UserCodes[static_cast<size_t>(i)];
    const char T = ByteLetter(t.Byte(typos::kSelectionCodes + static_cast<size_t>(i)));
    const bool xb = X == ' ', tb = T == ' ';
    if (!xb && !tb && X != T) return false;
    if (s.Scan.Match[slot] && X != T) return false;
    if (s.Scan.OwnMatch[slot] && own && X != T) return false;
    // When the extract's code is blank, a treaty with a blank code is preferred to one with a
    // filled code. Looking at the head is enough, since the last step of this loop removes nodes
    // with filled codes as soon as a blank one comes along.
    if (X != T && xb && s.Typ0 &&
        ByteLetter(s.Typ0->Treaty.Byte(typos::kSelectionCodes + static_cast<size_t>(i))) == ' ')
      return false;
    if (!s.Scan.Match[slot] && !xb && !tb && X == T &&
        (reinsurer == x.ReinsurerCode || ExtractNamesNoReinsurer(x))) {
      s.Scan.Match[slot] = true;
      // If an own treaty has already matched this code exactly, the own nodes are kept and just
      // the others are dropped. Without such a match the whole list goes.
      const bool keepOwn = s.Scan.OwnMatch[slot];
      RemoveNodes(s, 20203, [keepOwn](const tTYPRecord& n) { return !(keepOwn && IsOwnTreatyImage(n.Treaty)); });
    }
    // Two blanks count as equal here, unlike in the step above, which asks for a filled code.
    if (!s.Scan.OwnMatch[slot] && T == X && own) {
      s.Scan.OwnMatch[slot] = true;
      RemoveNodes(s, 20203, [](const tTYPRecord& n) { return IsOwnTreatyImage(n.Treaty); });
    }
    if (tb && xb) {
      const size_t pos = typos::kSelectionCodes + static_cast<size_t>(i);
      RemoveNodes(s, 20203, [pos](const tTYPRecord& n) { return ByteLetter(n.Treaty.Byte(pos)) != ' '; });
    }
  }
  const uint8_t second = t.Byte(typos::kSecondPass);
  // Parameter 0 admits ordinary treaties alone and 1 admits second-pass treaties alone; any higher
  // value lets both through.
  if ((second != 0 && s.SelectionParameters.SecondPass == 0) ||
      (second == 0 && s.SelectionParameters.SecondPass == 1))
    return false;
  if (x.ExcludedReinsurer == reinsurer && t.Byte(typos::kClosed)) {
    EngineTrace(20207, 1, tMessageAbout::RiderSlot, " TY:" + key() + ":" + std::string(reinsurer));
    return false;
  }
  if (own && x.ActionLetter == 'C') {
    EngineTrace(20209, 1, tMessageAbout::RiderSlot,
                std::string(1, x.ActionLetter) + " TY:" + key() + ":" + std::string(reinsurer));
    return false;
  }
  // The base coverage itself, and riders that do not follow it, are done here. SelectTreaties sets
  // BaseCededExternally under the same condition, so the two tests must be changed together.
  if (p.Rider == p.BasePolicy || !s.CoverageSelectionFlags.FollowsBase) return true;
  // A following rider goes where its base went: if the base has a cession to another reinsurer,
  // own treaties are refused; if not, the treaties of others are.
  if ((s.BaseCededExternally && own) || (!s.BaseCededExternally && !own)) {
    EngineTrace(20208, 1, tMessageAbout::RiderSlot, " TY:" + key() + ":" + std::string(reinsurer));
    return false;
  }
  return true;
}

}  // namespace

bool MatchSelections(const tPolicyInHand& p, tSelectionState& s, int32_t date, uint8_t age, char alpha,
                     char tableLetter, char cessionType, const std::string& currency, const std::string& residence) {
  return MatchTreaty(p, s, TY.Image, date, age, alpha, tableLetter, cessionType, currency, residence);
}

// ---- The scan -----------------------------------------------------------------------------

void BuildTYPList(const tPolicyInHand& p, tSelectionState& s, const tMORecord* mo0, int32_t date, uint8_t age,
                  char alpha, tTYPRecord*& head, const std::string& residence, const std::string& currency,
                  const std::string& company, char /*spare*/, char cessionType, char tableLetter,
                  const std::string& prefix) {
  // Matches remembered from an earlier coverage would reject treaties of this one, so each scan
  // starts with clear flags.
  s.Scan = tScanFlags{};
  int64_t given = 0;
  bool blankKey = false;
  // Adds up the positive amounts of the 'O' entries. If they come to exactly the face and each
  // names a treaty, there is nothing left to select. One entry with a blank key is enough to make
  // the scan necessary, whatever the total.
  for (const tMORecord* m = mo0; m; m = m->Next) {
    if (m->TypeLetter() != 'O' || m->Amount <= 0) continue;
    if (m->TreatyKey() == std::string(9, ' ')) blankKey = true;
    else given += m->Amount;
  }
  head = nullptr;
  if (given == s.SelectionExtract.Face && !blankKey) return;
  if (!TY.Opened) return;
  // Filled up with blanks to exactly three characters, since it is compared with the first three
  // characters of each node key.
  const std::string want = (prefix + "   ").substr(0, 3);
  // One treaty read: the key-and-reinsurer check, the selections, the node.
  const auto consider = [&](const tTreatyImage& t) {
    // The two characters at offset 5 of the key should repeat the reinsurer field. A difference is
    // reported as message 113, but the treaty is still considered.
    if (std::memcmp(&t.Bytes[kTYImageKey + 5], &t.Bytes[typos::kReinsurer], 2) != 0) {
      EngineMessage('E', 2, 113, 1, tMessageAbout::RiderSlot,
                    "TY:" + t.Key() + "; " + "TY.Reinsurer:" + t.Text(typos::kReinsurer, 2));
    }
    if (!MatchTreaty(p, s, t, date, age, alpha, tableLetter, cessionType, currency, residence)) return;
    // The node is made straight from the record read (the copy's image or
    // TY.Image): the scan leaves TY.Image as its last record sets it below.
    AddTYPOf(p, s, company, date, t);
  };
  if (s.TreatyCopy.Enabled && s.TreatyCopy.Load()) {
    const tTreatyImage* last = nullptr;
    // The treaties whose node key starts with the prefix, in file order.
    for (size_t i : s.TreatyCopy.PlacesOf(want)) {
      last = &s.TreatyCopy.Images[i];
      consider(*last);
    }
    // TY holds what the scan of the file leaves in it: the last record of
    // the prefix read, under the key of the last node read.
    if (last) TY.Image = *last;
    if (!s.TreatyCopy.Images.empty())
      TY.Image.SetText(kTYImageKey, s.TreatyCopy.LastNodeKey, kTreatyKeyLength);
    head = s.Typ0;
    return;
  }
  for (int32_t i = 0; i < TY.Header.NumberOfKeys; ++i) {
    TY.SeekPosition(TY.Header.HeaderLength + static_cast<int64_t>(i) * TY.NodeSize);
    if (!TY.ReadNextKey()) break;
    const std::string key = TY.Image.Key();
    // The prefix is tested on the key node, so records of other prefixes are not read at all. By
    // then the key is already in TY.Image, which is why the copy has to restore the last node's
    // key there.
    if (key.compare(0, 3, want) != 0) continue;
    TY.SeekKeyPosition();
    if (!TY.ReadRecord()) continue;
    consider(TY.Image);
  }
  head = s.Typ0;
}

// ---- The treaty copy ----------------------------------------------------------------------

bool tTreatyCopy::Load() {
  if (!TY.Opened) return false;
  // The header as it stands in the file now, whoever changed it.
  std::string& header = HeaderRead;
  // The buffer is a member and keeps its storage from scan to scan. A short read counts as
  // failure, and the caller then scans the file directly.
  header.assign(TY.Header.HeaderLength, '\0');
  if (header.empty() ||
      TY.DataFile().ReadAt(0, header.data(), header.size()) != static_cast<int64_t>(header.size()))
    return false;
  // Path, size, change time and header: a file written or replaced since
  // the copy was made gives another mark.
  const int64_t size = TY.DataFile().Size();
  const int64_t time = TY.DataFile().ChangeTimeNs();
  if (Loaded && MarkSize == size && MarkTime == time && MarkPath == TY.Path() && MarkHeader == header) return true;
  const std::string mark = TY.Path() + "|" + std::to_string(size) + "|" + std::to_string(time) + "|" + header;
  // Reached when something differs or nothing is loaded. Clearing invalidates any reference
  // obtained from PlacesOf and resets Loaded, which is set again once the new copy is complete.
  Clear();
  std::vector<tTreatyImage> images;
  std::vector<std::string> prefixes;
  // Reading nodes and records overwrites TY.Image, so it is saved here and put back after the
  // loop.
  const tTreatyImage keep = TY.Image;
  for (int32_t i = 0; i < TY.Header.NumberOfKeys; ++i) {
    TY.SeekPosition(TY.Header.HeaderLength + static_cast<int64_t>(i) * TY.NodeSize);
    if (!TY.ReadNextKey()) break;
    const std::string prefix = TY.Image.Key().substr(0, 3);  // of the node's key, as the scan tests it
    TY.SeekKeyPosition();
    // A record that cannot be read is left out, as the scan leaves it out.
    if (!TY.ReadRecord()) continue;
    images.push_back(TY.Image);
    prefixes.push_back(prefix);
  }
  LastNodeKey = TY.LastNode.Key;
  TY.Image = keep;
  Images = std::move(images);
  Prefixes = std::move(prefixes);
  // Images and Prefixes run in parallel, so one index serves both. Places are appended in
  // ascending order, which keeps the file order within a prefix and with it the order of nodes
  // with equal sort keys.
  for (size_t i = 0; i < Prefixes.size(); ++i) {
    auto at = std::find_if(PlacesByPrefix.begin(), PlacesByPrefix.end(),
                           [&](const auto& places) { return places.first == Prefixes[i]; });
    if (at == PlacesByPrefix.end()) at = PlacesByPrefix.insert(PlacesByPrefix.end(), {Prefixes[i], {}});
    at->second.push_back(i);
  }
  Mark = mark;
  MarkPath = TY.Path();
  MarkHeader = header;
  MarkSize = size;
  MarkTime = time;
  Loaded = true;
  return true;
}

const std::vector<size_t>& tTreatyCopy::PlacesOf(std::string_view prefix) const {
  // Tries the place found last time first. The bounds test also covers a table that has been
  // cleared. The returned reference holds until the next Clear or reload.
  if (lastPlaces_ < PlacesByPrefix.size() && PlacesByPrefix[lastPlaces_].first == prefix)
    return PlacesByPrefix[lastPlaces_].second;
  for (size_t i = 0; i < PlacesByPrefix.size(); ++i)
    if (PlacesByPrefix[i].first == prefix) {
      lastPlaces_ = i;
      return PlacesByPrefix[i].second;
    }
  return noPlaces_;
}

void tTreatyCopy::Clear() {
  Images.clear();
  lastPlaces_ = 0;
  Prefixes.clear();
  PlacesByPrefix.clear();
  LastNodeKey.clear();
  Loaded = false;
  Mark.clear();
  MarkPath.clear();
  MarkHeader.clear();
  MarkSize = MarkTime = -1;
}

void SelectTreaties(const tPolicyInHand& p, tSelectionState& s, const tMORecord* mo0, int32_t date, uint8_t age,
                    char alpha, const std::string& prefix, char tableLetter, char cessionType, char spare,
                    const std::string& currency, const std::string& residence, tTYPRecord*& head) {
  // Looks through the cessions of the first coverage in PO; a single one with a reinsurer other
  // than the company is enough. For other coverages the flag keeps its old value, which
  // MatchTreaty does not read for them.
  if (p.Rider != p.BasePolicy && s.CoverageSelectionFlags.FollowsBase) {
    s.BaseCededExternally = false;
    tPORecord* po = PO.Head;
    if (po && po->Coverages)
      for (tRENode* c = po->Coverages->Cessions; c; c = c->Next)
        if (REReinsurer(c->Values) != CedingCode()) s.BaseCededExternally = true;
  }
  s.NoTreatyFlag = false;
  // The selection's text, made for the trace and for message 110 only.
  const auto selection = [&] {
    return prefix + " " + DateText(date) + " Age=" + AgeText(age) + " Alpha=" + std::string(1, alpha) +
           " Tbl=" + std::string(1, tableLetter) + std::string(1, cessionType) + std::string(1, spare) +
           " Cur=" + currency;
  };
  if (TraceObject.IsEnabled)
    EngineTrace(20200, 1, tMessageAbout::RiderSlot,
                "[" + selection() + "]" + " Residence=" + residence + "]" + " User=[" +
                    UserCodeText(s.SelectionExtract) + "]");
  // The scan fills the list through Typ0: it starts empty, the old list is the caller's.
  s.Typ0 = nullptr;
  BuildTYPList(p, s, mo0, date, age, alpha, head, residence, currency, CedingCode(), spare, cessionType, tableLetter,
               prefix);
  s.Typ0 = head;
  // No candidate is an error just when the cession list is empty or begins with a 'P' entry. With
  // another first entry an empty result is accepted, for example when the list already gives away
  // the whole face.
  if (!head && (!mo0 || mo0->TypeLetter() == 'P')) {
    EngineMessage('E', 3, 110, 1, tMessageAbout::RiderSlot, "[" + selection() + " Residence=" + residence + "]",
                  kMessageTraced);
    s.NoTreatyFlag = true;
  }
  // Nodes were resolved when they were made; this pass tries again those limits that are still
  // negative. It has to come before the summing, which would otherwise add references as if they
  // were amounts.
  if (!RS.NotOpened && RS.Opened) ResolveTYPListCapacities(s, date);
  SumTYPBands(s);
}

// ---- Capacities ---------------------------------------------------------------------------

void ResolveRetentionReference(const tSelectionState& s, int32_t& limit, const std::string& label, int32_t date) {
  if (limit >= 0) return;
  // Taken as unsigned so that the shift brings in no sign bits. With a high word of 0x81F4, bit 15
  // marks the reference and the remaining 500 gives a factor of 0.5; a schedule amount of 250,000
  // then resolves to 125,000.
  const uint32_t raw = static_cast<uint32_t>(limit);
  const std::string schedule = NumberToLetters(static_cast<uint16_t>(raw & 0xFFFF));
  const double factor = static_cast<double>((raw >> 16) & 0x7FFF) / 1000.0;
  const char table = SelectionTableLetter(s);
  const std::string codes = UserCodeText(s.SelectionExtract);
  const tDisabilityBytes& own = s.SelectionExtract.Disability;
  int32_t amount = 0;
  if (RS.FindRetention(date, s.SelectionParameters.Age, amount, own, codes, table, schedule)) {
    const int64_t resolved = RoundHalfEven(static_cast<double>(amount) * factor);
    limit = static_cast<int32_t>(resolved);
    const std::string key = s.Typ ? s.Typ->Key() : std::string(9, ' ');
    if (TraceObject.IsEnabled)
      TraceObject.WriteLine('T', 1, 20202, 0,
                            label + " RS:" + RS.Values.Key.substr(0, 10) + " TY:" + key + " " +
                                FormatPictureText("ZZZ.ZZZ", factor) + " * " + FormatPictureText("ZZ,ZZZ,ZZZ", amount) +
                                " = " + FormatPictureText("ZZ,ZZZ,ZZZ", static_cast<double>(resolved)),
                            nullptr);
    return;
  }
  // Second attempt for a coverage whose disability record has a non-zero first byte: the same
  // lookup with a neutral record. Success shows that the schedule exists but not for this record,
  // which message 621 reports. Either way 620 follows and the limit stays negative.
  if (own[0] != 0) {
    tDisabilityRecord standard;
    standard.Present = 0;
    standard.PeriodIndicator = 1;
    standard.OccupationClass = "  ";
    standard.BenefitText1 = "D00";
    standard.BenefitText2 = "D00";
    standard.EliminationText = "   ";
    standard.EliminationDigits = "    ";
    const tDisabilityBytes standardBytes = standard.ToBytes();
    int32_t found = 0;
    if (RS.FindRetention(date, s.SelectionParameters.Age, found, standardBytes, codes, table, schedule)) {
      // The amount found with the standard record is reported, not applied.
      WriteErrorAndTrace('E', 2, 621, 0,
                         RetentionText(s, label, schedule, date, standardBytes, table, RS.Values.Key.substr(0, 10)),
                         nullptr);
      tDisabilityBytes blank{};
      WriteErrorAndTrace('E', 3, 620, 0, RetentionText(s, label, schedule, date, blank, table, ""), nullptr);
    } else {
      WriteErrorAndTrace('E', 3, 620, 0, RetentionText(s, label, schedule, date, own, table, ""), nullptr);
    }
    return;
  }
  tDisabilityBytes blank{};
  WriteErrorAndTrace('E', 3, 620, 0, RetentionText(s, label, schedule, date, blank, table, ""), nullptr);
}

namespace {
// Whether any limit ResolveTYPCapacities resolves is negative: the sign bits,
// the high byte of each little-endian field. Most treaties have none, and
// every node is asked when it is made and again for the list.
bool HasRetentionReference(const tTreatyImage& t) {
  constexpr size_t kFields[] = {typos::kMinCess,     typos::kMaxAuto,      typos::kMaxAutoAll,   typos::BandLimit(1),
                                typos::BandLimit(2), typos::BandLimit(3), typos::BandLimit(4), typos::BandLimit(5)};
  // kMaxAuto has the highest position of the listed fields, so this one check keeps all the byte
  // reads below inside the image.
  static_assert(typos::kMaxAuto + 4 <= kTreatyImageSize);
  uint8_t signs = 0;
  for (size_t pos : kFields) signs |= t.Bytes[pos + 3];
  return (signs & 0x80) != 0;
}
}  // namespace

// Works on s.Typ and changes its treaty image although the state is const, as the constness does
// not extend to the node pointed at. Running it again is harmless: resolved limits are no longer
// negative and are skipped.
void ResolveTYPCapacities(const tSelectionState& s, int32_t date) {
  if (!s.Typ) return;
  tTreatyImage& t = s.Typ->Treaty;
  if (!HasRetentionReference(t)) {
    SetLargestAutomaticLimit(*s.Typ);
    return;
  }
  const struct {
    size_t Pos;
    const char* Label;
  } singles[] = {{typos::kMinCess, "Min Cess"}, {typos::kMaxAuto, "Max Auto"}, {typos::kMaxAutoAll, "Max Auto All TY"}};
  // Only a negative limit refers to the schedule: the others stay as they are.
  for (const auto& single : singles) {
    int32_t v = t.Int32(single.Pos);
    if (v >= 0) continue;
    ResolveRetentionReference(s, v, single.Label, date);
    t.SetInt32(single.Pos, v);
  }
  // Placed after the two automatic limits are resolved, so that it compares amounts. The bands
  // play no part in it.
  SetLargestAutomaticLimit(*s.Typ);
  for (int b = 1; b <= 5; ++b) {
    int32_t v = t.Int32(typos::BandLimit(b));
    if (v >= 0) continue;
    ResolveRetentionReference(s, v, "Band " + std::to_string(b) + "  ", date);
    t.SetInt32(typos::BandLimit(b), v);
  }
}

void ResolveTYPListCapacities(tSelectionState& s, int32_t date) {
  tTYPRecord* keep = s.Typ;
  // s.Typ itself serves as the loop variable, because ResolveTYPCapacities takes its node from
  // there. The former node in hand is put back afterwards.
  for (s.Typ = s.Typ0; s.Typ; s.Typ = s.Typ->Next) ResolveTYPCapacities(s, date);
  s.Typ = keep;
}

void SumTYPBands(const tSelectionState& s) {
  for (tTYPRecord* n = s.Typ0; n; n = n->Next) {
    tTreatyImage& t = n->Treaty;
    // Treaties with this byte set are left as they are. For the rest each band takes on the total
    // below it: 100, 50, 25, 0, 0 becomes 100, 150, 175, 175, 175. A second run over the same list
    // would add the bands again, so call it once per list.
    if (!t.Byte(typos::kCumulative))
      for (int b = 2; b <= 5; ++b) {
        const int64_t sum = static_cast<int64_t>(t.Int32(typos::BandLimit(b))) + t.Int32(typos::BandLimit(b - 1));
        t.SetInt32(typos::BandLimit(b), static_cast<int32_t>(sum));
      }
    if (TraceObject.IsEnabled)
      for (int b = 1; b <= 5; ++b)
        TraceObject.WriteLine('T', 1, 20202, 0,
                              "[" + n->Key() + "] " + FormatPictureText("B", b) +
                                  FormatPictureText("BBB,BBB,BBB", t.Int32(typos::BandLimit(b))) +
                                  FormatPictureText("BBBB.BB", t.Int32(typos::BandShare(b)) / 100000.0) + "%",
                              nullptr);
  }
  // The bands of the placeholder do not matter here; the list is done.
}

// ---- Lookups ----------------------------------------------------------------------------------

void SetNoTYKeyRecord(tTreatyImage& record) {
  record.Bytes.fill(0);
  // The blank ranges come first, because the steps below write into them: the number at 539 and
  // the two digits at 767 and 768 would otherwise be blanked out.
  for (size_t p = 539; p <= 668; ++p) record.Bytes[p] = ' ';
  for (size_t p = 758; p <= 768; ++p) record.Bytes[p] = ' ';
  record.SetText(kTYImageKey, kNoTreatyKey, kTreatyKeyLength);
  record.SetInt32(539, 99999999);
  record.Bytes[767] = '0';
  record.Bytes[768] = '1';
  record.SetText(typos::kReinsurer, CedingCode(), 2);
  for (size_t p : {532u, 533u, 534u, 536u, 537u}) record.Bytes[p] = 237;
  record.Bytes[723] = 'c';
  record.Bytes[typos::kQuestion] = '?';
}

namespace {

// Whether the treaty lookups of the extract in hand read the ".off" companion.
bool LooksInCompanion(const tSelectionState& s) {
  const tSelectionExtract& x = s.SelectionExtract;
  return ReversalMode && (x.ActionLetter == 'F' || x.SecondActionLetter == 'F');
}

// The residence values of a treaty read by key into its image.
void SetResidenceValues(const tSelectionState& s, tTreatyImage& t, uint8_t selector, bool markMisses) {
  if (t.Byte(typos::kResValueSwitch)) {
    const int32_t v = ResidenceTableValue(s, t.Word(typos::kResValue) & 0x7FFF, selector, s.ResidenceValueTable, 6,
                                          markMisses);
    t.SetWord(typos::kResValue, static_cast<uint16_t>(v));
  }
  // The pair is worked out as in AddTYPOf, but a miss is marked on whatever node s.Typ holds, not
  // on the image passed in. Callers without a related node in hand should pass false for
  // markMisses.
  if (t.Byte(typos::kResPairSwitch)) {
    int32_t first = 0, second = t.Word(typos::kPairDefault);
    ResidenceTablePair(s, first, second, t.Word(typos::kPairDefault), 7, markMisses, s.ResidencePairTable);
    t.SetWord(typos::kPairFirst, static_cast<uint16_t>(first));
    t.SetWord(typos::kPairSecond, static_cast<uint16_t>(second));
  }
}

}  // namespace

bool FindTreaty(const tSelectionState& s, const std::string& key, uint8_t selector, bool markMisses) {
  std::string trace;
  const bool found = TY.FindAndReadRecordOrOff(key, trace, LooksInCompanion(s));
  const bool missing = !found;
  // The placeholder overwrites whatever the lookup left in TY.Image, while the result still tells
  // whether the file had the key. Comparing the leading characters lets a longer key pass as the
  // placeholder too.
  if (key.compare(0, kNoTreatyKey.size(), kNoTreatyKey) == 0) SetNoTYKeyRecord(TY.Image);
  SetResidenceValues(s, TY.Image, selector, markMisses);
  return missing;
}

bool PeekTreaty(const tSelectionState& s, const std::string& key, uint8_t selector, tTreatyImage& image) {
  if (key.compare(0, kNoTreatyKey.size(), kNoTreatyKey) == 0) return false;
  // With the companion open, FindTreaty may take its answer from there, so a record held from the
  // main file could be the wrong one. The caller has to use FindTreaty in that case.
  if (LooksInCompanion(s) && TY.CompanionOpened && TY.CompanionFile().IsOpen()) return false;
  if (!TY.PeekHeld(key, image)) return false;
  // No miss is marked (markMisses false): the image is all that changes.
  SetResidenceValues(s, image, selector, false);
  return true;
}

char TableRatingLetterOf(uint16_t rating) {
  // 1000 is the standard rating and gives a blank; above it each full 250 moves one letter on.
  // 1500 gives 2 + 32 + 32 = 66, which is 'B'. From 7500 upward the letter stays at 'Z'.
  int32_t letter = (static_cast<int32_t>(rating) - 1000) / 250 + 32;
  if (rating > 1000) letter += 32;
  if (letter > 'Z') letter = 'Z';
  return static_cast<char>(letter);
}

char TableRatingLetter(const tCoverageSelectionFlags& flags) {
  uint16_t rating = static_cast<uint16_t>(RIRatingFactor(RI.Working.Values));
  // The base coverage is the first one in PO. If there is none, the rating of the coverage in hand
  // stands.
  if (flags.UsesBaseRating) {
    tPORecord* po = PO.Head;
    if (po && po->Coverages) rating = static_cast<uint16_t>(RIRatingFactor(po->Coverages->Values));
  }
  return TableRatingLetterOf(rating);
}

int32_t GetRetentionLimit(const tPolicyInHand& p, const tSelectionState& s, uint8_t years) {
  const int age = (p.Rider ? p.Rider->IssueAge : 0) + years;
  // Checked while the age is still an int: as a byte, 256 would turn into 0 and find the retention
  // of a newborn.
  if (age > 255) {
    EngineMessage('E', 3, 620, 1, tMessageAbout::RiderSlot,
                  "[Retention] Age=" + std::to_string(age) + " Years=" + std::to_string(years) + " above 255",
                  kMessageTraced);
    return 0;
  }
  const std::string schedule = (CompanyCode + "  ").substr(0, 2) + "0";
  int32_t amount = 0;
  const tSelectionExtract& x = s.SelectionExtract;
  // The date moves forward by whole years, since the year sits above the four digits of month and
  // day: 20200315 with 3 years becomes 20230315. Age and date advance together, so the lookup is
  // made as of that policy year.
  if (!RS.FindRetention(x.PolicyDate + years * 10000, static_cast<uint8_t>(age), amount, x.Disability,
                        UserCodeText(x), SelectionTableLetter(s), schedule))
    return 0;
  return amount;
}
