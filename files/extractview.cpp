// The view of the extract record in hand.
#include "files/extractview.h"

tExtractView ExtractView;
void (*ExtractViewRefresh)(tExtractView& view) = nullptr;
void (*ExtractChangeDateStore)(int32_t date) = nullptr;

const tExtractView& CurrentExtract() {
  if (ExtractViewRefresh) ExtractViewRefresh(ExtractView);
  return ExtractView;
}
