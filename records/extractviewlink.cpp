// The extract view filled from the extract object Xtr.
#include "records/extractviewlink.h"

#include <string>

namespace {

// The character of a one-letter field as it stands in the record buffer.
char BufferLetter(const tXtrClass& x, uint16_t field) {
  const std::string c = x.GetChars(field, 1);
  return c.empty() ? ' ' : c[0];
}

void RefreshFromXtr(tExtractView& view) { FillExtractView(Xtr, view); }
void StoreIntoXtr(int32_t date) { StoreExtractChangeDate(Xtr, date); }

}  // namespace

void FillExtractView(const tXtrClass& x, tExtractView& view) {
  const tXtrCalculatedType& v = x.V;
  view.PolicyNumberWidth = x.PolicyNumberWidth;
  view.PolicyNumber = v.PolicyKey;
  view.KeyParts = v.KeyParts;
  view.Status = v.StatusRecord;
  view.ChangeDate = v.CH;
  view.PaidToDate = v.PA;
  view.PolicyDate = v.POxxxxD;
  view.PlanCode = v.PL;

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
