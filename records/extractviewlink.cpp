// The extract view filled from the extract object Xtr.
#include "records/extractviewlink.h"

#include <cstring>
#include <string>

namespace {

// The character of a one-letter field as it stands in the record buffer.
char BufferLetter(const tXtrClass& x, uint16_t field) {
  const size_t position = x.Loc(field).Position;
  return position > 0 && position <= x.RecordBuffer.size() ? x.RecordBuffer[position - 1] : ' ';
}

// Equal texts, compared eight characters at a time where they stand: the
// view's texts are short, and a memcmp call costs more than their compare.
bool SameText(const std::string& a, const std::string& b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t u, w;
    std::memcpy(&u, x + i, 8);
    std::memcpy(&w, y + i, 8);
    if (u != w) return false;
  }
  for (; i < n; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

bool SameParts(const tKeySuffix& a, const tKeySuffix& b) {
  return a.KeyByte12 == b.KeyByte12 && a.KeyByte13 == b.KeyByte13 && SameText(a.Form1, b.Form1) &&
         SameText(a.Form2, b.Form2) && SameText(a.Form3, b.Form3);
}

// The view is refilled before every read of it, mostly with the texts it
// already holds: comparing costs less than copying.
void CopyIfChanged(std::string& to, const std::string& from) {
  if (!SameText(to, from)) to = from;
}
void CopyIfChanged(tKeySuffix& to, const tKeySuffix& from) {
  if (!SameParts(to, from)) to = from;
}

void RefreshFromXtr(tExtractView& view, tExtractViewPart part) {
  if (part == tExtractViewPart::Whole)
    FillExtractView(Xtr, view);
  else
    view.PolicyNumberWidth = Xtr.PolicyNumberWidth;
}
void StoreIntoXtr(int32_t date) { StoreExtractChangeDate(Xtr, date); }

}  // namespace

void FillExtractView(const tXtrClass& x, tExtractView& view) {
  const tXtrCalculatedType& v = x.V;
  view.PolicyNumberWidth = x.PolicyNumberWidth;
  CopyIfChanged(view.PolicyNumber, v.PolicyKey);
  CopyIfChanged(view.KeyParts, v.KeyParts);
  view.Status = v.StatusRecord;
  view.ChangeDate = v.CH;
  view.PaidToDate = v.PA;
  view.PolicyDate = v.POxxxxD;
  CopyIfChanged(view.PlanCode, v.PL);

  view.ActionDefined = x.Has(MANxxxxxxxxxxx_);
  view.ActionLetter = view.ActionDefined ? BufferLetter(x, MANxxxxxxxxxxx_) : ' ';
  view.SecondActionDefined = x.Has(MANxxxxxxxxxxxS);
  view.SecondActionLetter = view.SecondActionDefined ? BufferLetter(x, MANxxxxxxxxxxxS) : ' ';
  view.SecondActionDecoded = view.SecondActionDefined ? v.MANxxxxxxxxxxxS : ' ';

  view.POBlockValues = {x.ReadIssueAge, x.ReadActualIssueAge, x.ReadRatingAge};
}

void StoreExtractChangeDate(tXtrClass& x, int32_t date) { x.V.CH = date; }

void ConnectExtractView() {
  ExtractViewRefresh = &RefreshFromXtr;
  ExtractChangeDateStore = &StoreIntoXtr;
}

void DisconnectExtractView() {
  ExtractViewRefresh = nullptr;
  ExtractChangeDateStore = nullptr;
}

bool ExtractViewConnected() {
  return ExtractViewRefresh == &RefreshFromXtr && ExtractChangeDateStore == &StoreIntoXtr;
}
