// The view of the extract record in hand.
#include "files/extractview.h"

tExtractView ExtractView;
void (*ExtractViewRefresh)(tExtractView& view, tExtractViewPart part) = nullptr;
void (*ExtractChangeDateStore)(int32_t date) = nullptr;

// Hands out the one shared view, so a later refresh changes what an earlier caller still refers
// to. With no hook set, the view stays as it was last filled.
const tExtractView& CurrentExtract() {
  if (ExtractViewRefresh) ExtractViewRefresh(ExtractView, tExtractViewPart::Whole);
  return ExtractView;
}

const tExtractView& CurrentExtractValues() {
  if (ExtractViewRefresh) ExtractViewRefresh(ExtractView, tExtractViewPart::Values);
  return ExtractView;
}

uint8_t CurrentPolicyNumberWidth() {
  // Asks for the width alone, sparing a whole refresh.
  if (ExtractViewRefresh) ExtractViewRefresh(ExtractView, tExtractViewPart::PolicyNumberWidth);
  return ExtractView.PolicyNumberWidth;
}
