// The field layout of a loaded record template: box numbers of the screen
// items, the box enclosing each data field, the left/right and up/down
// neighbours of every editable data field within its tab, the page count,
// and the two listing files in the temporary directory
// ("T$vtXX00-field layouts-05v.txt", rewritten on every load, and
// "T$vtXX00--field layouts-05v-Data.txt", appended to).
// The sorts permute a 16-bit order array by keys compared byte by byte as
// unsigned bytes (16-bit fields low byte first); the quicksort is not
// stable, so equal keys end where its partitioning leaves them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class tVTTClass;

// Sorts order[s..e] by the key bytes of each entry (keys[order[i]]).
void SortFieldDescriptors(int s, int e, std::vector<uint16_t>& order, const std::vector<std::vector<uint8_t>>& keys);

// The whole layout of the template's editable data fields; sets its page
// count (the number of distinct tabs 0-127 in use, at least 1) and writes
// the listings.
void LayoutFields(tVTTClass& vtt);

// The listing names (in TemporaryDirectory).
std::string FieldLayoutListingName();
std::string FieldLayoutDataListingName();
