// The extract view filled from the extract object Xtr.
#include "records/extractviewlink.h"

#include <string>

namespace {

// The character of a one-letter field as it stands in the record buffer.
char BufferLetter(const tXtrClass& x, uint16_t field) {
  const size_t position = x.Loc(field).Position;
  return position > 0 && position <= x.RecordBuffer.size() ? x.RecordBuffer[position - 1] : ' ';
}

// The view is refilled before every read of it, mostly with the texts it
// already holds: comparing costs less than copying.
template <typename T>
void CopyIfChanged(T& to, const T& from) {
  if (to != from) to = from;
}

// The values of the view besides its texts.
inline void FillValues(const tXtrClass& x, tExtractView& view) {
  const tXtrCalculatedType& v = x.V;
  view.PolicyNumberWidth = x.PolicyNumberWidth;
  view.Status = v.StatusRecord;
  view.ChangeDate = v.CH;
  view.PaidToDate = v.PA;
  view.PolicyDate = v.POxxxxD;

  view.ActionDefined = x.Has(MANxxxxxxxxxxx_);
  view.ActionLetter = view.ActionDefined ? BufferLetter(x, MANxxxxxxxxxxx_) : ' ';
  view.SecondActionDefined = x.Has(MANxxxxxxxxxxxS);
  view.SecondActionLetter = view.SecondActionDefined ? BufferLetter(x, MANxxxxxxxxxxxS) : ' ';
  view.SecondActionDecoded = view.SecondActionDefined ? v.MANxxxxxxxxxxxS : ' ';

  view.POBlockValues = {x.ReadIssueAge, x.ReadActualIssueAge, x.ReadRatingAge};
}

// The width first: it is asked for most often, and costs one store.
void RefreshFromXtr(tExtractView& view, tExtractViewPart part) {
  if (part == tExtractViewPart::PolicyNumberWidth)
    view.PolicyNumberWidth = Xtr.PolicyNumberWidth;
  else if (part == tExtractViewPart::Values)
    FillExtractValues(Xtr, view);
  else
    FillExtractView(Xtr, view);
}
void StoreIntoXtr(int32_t date) { StoreExtractChangeDate(Xtr, date); }

}  // namespace

void FillExtractView(const tXtrClass& x, tExtractView& view) {
  const tXtrCalculatedType& v = x.V;
  CopyIfChanged(view.PolicyNumber, v.PolicyKey);
  CopyIfChanged(view.KeyParts, v.KeyParts);
  CopyIfChanged(view.PlanCode, v.PL);
  FillValues(x, view);
}

void FillExtractValues(const tXtrClass& x, tExtractView& view) { FillValues(x, view); }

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
