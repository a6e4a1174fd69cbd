// The record screens of the viewer: one tab page per record of a statement
// file (T1 T2 T3 T9 of a transaction file, V1 V2 V3 V9 of a valuation
// file), built on the page builder (pages.h) from one table per screen:
// the first pass adds the page, the boxes and the captions, the second the
// values, both from the same rows.
#pragma once
#include <cstdint>

// Reads the record at BrowsePosition and adds its screen to the page set.
// With a coverage shown, an insured record or a trailer starts the next
// page: the file goes back one record and nothing is added. A record of
// codec kind 4 adds nothing.
void ShowRecord();

// The screens by the codec's record kind (0 header ... 3 trailer), for the
// record the codec decoded last.
void AddTransactionScreen(uint8_t kind);
void AddValuationScreen(uint8_t kind);
