/*
 * Computes the order, box numbers and neighbour links of a template's fields by sorting 16-bit
 * index arrays over byte keys, and reports the steps in two text listings. LayoutFields drives it:
 * it fills the keys, calls SortFieldDescriptors on them and hands the sorted order to LinkRuns,
 * which turns runs of equal tabs into rings of neighbours. The Key slots of a field are shared
 * working space, first holding sort values and later the finished links, so the numbered steps
 * must keep their order. The listings are gathered in memory and written at the end.
 */
#include "programs/vtxx00/lib/fieldlayout.h"

#include <cstdio>
#include <set>

#include "core/dates.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "files/idxfile.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "programs/vtxx00/lib/outputfile.h"
#include "programs/vtxx00/lib/recordtemplate.h"

namespace {

// Blanks are dropped because the code becomes part of a file name; a code of blanks alone falls
// back to the fixed text.
std::string ProgramCodePart() {
  std::string code;
  for (char c : ProgramInfo.ProgramCode)
    if (c != ' ') code += c;
  return code.empty() ? "vtXX00" : code;
}

std::string VersionText() { return ProgramInfo.Version.empty() ? "D.05v" : ProgramInfo.Version; }

// Skips the first two characters and takes three, so "D.05v" gives "05v". A version shorter than
// three characters is used whole, which keeps substr within range.
std::string VersionPart() {
  std::string v = VersionText();
  return v.size() >= 3 ? v.substr(2, 3) : v;
}

// "code version at dd-Mon-yyyy at hh:mm:ss am"
std::string TimeLine() {
  platform::DateTime t = platform::Now();
  char clock[32];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d %s", Hour12(t.hour), t.minute, t.second,
                t.hour < 12 ? "am" : "pm");
  char day[8];
  std::snprintf(day, sizeof day, "%02d", t.day);
  std::string month = MonthName(t.month).substr(0, 3);
  return ProgramCodePart() + " " + VersionText() + " at " + day + "-" + month + "-" + std::to_string(t.year) +
         " at " + clock;
}

// Right-aligns a number with blanks. One wider than its column is printed in full, not cut, so
// that row shifts to the right.
std::string Right(long v, int width) {
  std::string s = std::to_string(v);
  if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), ' ');
  return s;
}

std::string Padded(const std::string& s, size_t n) {
  std::string t = s;
  if (t.size() < n) t.resize(n, ' ');
  return t;
}

// Appends the low byte first, and keys are compared from their first byte on. Hence 256, stored as
// 0, 1, sorts before 1, stored as 1, 0.
void Put16(std::vector<uint8_t>& k, unsigned v) {
  k.push_back(static_cast<uint8_t>(v & 0xFF));
  k.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

struct tListings {
  std::string layout;  // the field-layout listing of this load
  std::string data;    // lines appended to the data listing
};

// Prints one row per entry of the order. The four link columns show whatever the Key slots hold at
// that moment: tab, box, row and column before linking, field numbers afterwards.
void Section(tListings& out, const tVTTClass& vtt, const std::vector<uint16_t>& order, const std::string& title) {
  std::string& s = out.layout;
  s += title + "\r\n";
  s += std::string("    i ") + "  ord " + "number" + "  tab " + "  box " + "  row " + "column" + "  left" + " right" +
       "  up " + "  Down " + Padded("heading", 30) + "user line" + "\r\n";
  for (size_t i = 0; i < order.size(); ++i) {
    const tTemplateItem& f = vtt.DataFields[order[i]];
    s += Right(static_cast<long>(i), 5) + Right(order[i], 6) + Right(f.Number, 6) + Right(f.Tab, 6) +
         Right(f.BoxNumber, 6) + Right(f.Row, 6) + Right(f.Column, 6) + Right(f.Key[1], 6) + Right(f.Key[0], 6) +
         Right(f.Key[2], 6) + Right(f.Key[3], 6) + " " + Padded(f.Heading, 30) + f.Hint + "\r\n";
  }
}

// Links within runs of equal group value (in sorted order), skipping type 99
// unless every field of the run has it.
void LinkRuns(tVTTClass& vtt, const std::vector<uint16_t>& order, const std::vector<unsigned>& group, int nextKey,
              int prevKey) {
  // The order must already bring equal group values together, since a run ends at the first
  // different value. The values come in a separate vector because the Key slot they were taken
  // from may be overwritten below.
  size_t n = order.size();
  std::vector<uint16_t> nextOf(n), prevOf(n);
  for (size_t v = 0; v < n;) {
    size_t end = v;
    while (end < n && group[end] == group[v]) ++end;
    size_t len = end - v;
    auto is99 = [&](size_t place) { return vtt.DataFields[order[place]].TypeCode() == 99; };
    for (size_t c = 0; c < len; ++c) {
      // The neighbour wraps round within the run, so the last place leads back to the first. This
      // first choice stands only if the whole run is type 99.
      size_t right = v + (c + 1) % len;
      for (size_t m = 0; m < len; ++m) {
        // Looks forward from the place after c and ends at c itself. In a run of three whose
        // middle field is type 99, place 0 skips place 1 and gets place 2 as its right neighbour.
        size_t p = v + (c + m + 1) % len;
        if (!is99(p)) {
          right = p;
          break;
        }
      }
      size_t left = v + (len + c - 1) % len;
      for (size_t w = 0; w < len; ++w) {
        // The same search backwards. Adding len first keeps the unsigned sum from going below
        // zero: with len 3, c 0 and w 0 it gives place 2.
        size_t p = v + (len + c - w - 1) % len;
        if (!is99(p)) {
          left = p;
          break;
        }
      }
      // Links hold the neighbour's Number, not its index in DataFields or its place in the order.
      nextOf[v + c] = vtt.DataFields[order[right]].Number;
      prevOf[v + c] = vtt.DataFields[order[left]].Number;
    }
    v = end;
  }
  for (size_t i = 0; i < n; ++i) {
    tTemplateItem& f = vtt.DataFields[order[i]];
    f.Key[static_cast<size_t>(nextKey)] = nextOf[i];
    f.Key[static_cast<size_t>(prevKey)] = prevOf[i];
  }
}

}  // namespace

std::string FieldLayoutListingName() {
  return TemporaryDirectory + "T$" + ProgramCodePart() + "-field layouts-" + VersionPart() + ".txt";
}

std::string FieldLayoutDataListingName() {
  return TemporaryDirectory + "T$" + ProgramCodePart() + "-" + "-field layouts" + "-" + VersionPart() + "-Data.txt";
}

void SortFieldDescriptors(int s, int e, std::vector<uint16_t>& order, const std::vector<std::vector<uint8_t>>& keys) {
  // Both bounds are inclusive. The keys must be at least as long as that of the first entry, as
  // the compare reads that many bytes from each.
  if (s >= e) return;
  const std::vector<uint8_t>& first = keys[order[static_cast<size_t>(s)]];
  const std::vector<uint8_t>& last = keys[order[static_cast<size_t>(e)]];
  std::vector<int> pivot(first.size());
  // The pivot is the sum of the first and last key, byte by byte, and items are doubled before the
  // compare, which avoids halving. With bytes 3 and 6 the pivot is 9: a 4 counts as 8 and goes
  // before it, a 5 as 10 and goes after it.
  for (size_t k = 0; k < pivot.size(); ++k) pivot[k] = first[k] + last[k];
  auto compare = [&](uint16_t item) {
    const std::vector<uint8_t>& x = keys[item];
    for (size_t k = 0; k < pivot.size(); ++k) {
      int a = 2 * x[k];
      if (a != pivot[k]) return a < pivot[k] ? -1 : 1;
    }
    return 0;
  };
  // The pivot need not equal an entry, so the scans cannot rely on meeting it and are held by the
  // range ends.
  int i = s, j = e;
  do {
    while (i < e && compare(order[static_cast<size_t>(i)]) < 0) ++i;
    while (s < j && compare(order[static_cast<size_t>(j)]) > 0) --j;
    if (i < j) {
      std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
      ++i;
      --j;
    }
  } while (i < j);
  // A part that is still the whole range is not entered again, so each call works on a smaller
  // range and the recursion ends.
  if (s < j && j < e) SortFieldDescriptors(s, j, order, keys);
  if (s < i && i < e) SortFieldDescriptors(i, e, order, keys);
}

void LayoutFields(tVTTClass& vtt) {
  tListings out;
  out.layout = TimeLine() + "\r\n\r\n";
  auto sortBy = [&](std::vector<uint16_t>& order, const std::vector<std::vector<uint8_t>>& keys) {
    out.data += TimeLine() + "\r\n";
    // Each sort starts again from the natural order 0, 1, 2 and so on. Equal keys therefore do not
    // depend on the sort before, and the array's old contents are lost.
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint16_t>(i);
    if (!order.empty()) SortFieldDescriptors(0, static_cast<int>(order.size()) - 1, order, keys);
  };

  // 1. Screen items by (tab, row, column).
  std::vector<tTemplateItem>& screen = vtt.ScreenItems;
  std::vector<std::vector<uint8_t>> keys(screen.size());
  for (size_t i = 0; i < screen.size(); ++i) {
    Put16(keys[i], screen[i].Tab);
    Put16(keys[i], screen[i].Row);
    Put16(keys[i], screen[i].Column);
  }
  std::vector<uint16_t> screenOrder(screen.size());
  sortBy(screenOrder, keys);
  // 2. Box numbers.
  unsigned counter = 0;
  for (size_t p = 0; p < screenOrder.size(); ++p) {
    tTemplateItem& it = screen[screenOrder[p]];
    if (it.TypeCode() != 5 && it.TypeCode() != 6) continue;
    if (p > 0 && screen[screenOrder[p - 1]].Tab % 255 != it.Tab % 255) counter = 0;
    it.BoxNumber = static_cast<uint16_t>(counter++);
  }
  // 3. The box of each editable data field.
  size_t editable = static_cast<size_t>(std::max(0, vtt.EditableCount));
  // The editable fields are the first ones in DataFields. EditableCount must not exceed the size
  // of that vector, which is indexed up to it without a check.
  std::vector<tTemplateItem>& fields = vtt.DataFields;
  for (size_t i = 0; i < editable; ++i) {
    tTemplateItem& f = fields[i];
    f.BoxNumber = 0;
    for (uint16_t s : screenOrder) {
      const tTemplateItem& b = screen[s];
      if (b.Tab % 255 > f.Tab % 255) break;
      // Both edges belong to the box: one at row 2 with height 3 takes rows 2 to 5. The first
      // match in screen order wins, and a field that matches none keeps 0.
      if ((b.TypeCode() == 5 || b.TypeCode() == 6) && b.Tab % 255 == f.Tab % 255 && !b.Bad && b.Row <= f.Row &&
          f.Row <= b.Row + b.Height && b.Column <= f.Column && f.Column <= b.Column + b.Width) {
        f.BoxNumber = b.BoxNumber;
        break;
      }
    }
  }
  // 4. First keys.
  std::vector<uint16_t> order(editable);
  for (size_t i = 0; i < editable; ++i) {
    tTemplateItem& f = fields[i];
    // Tab 255 is put with tab 0, and other tabs lose their high bit, so 130 falls into the run of
    // tab 2.
    f.Key[0] = f.Tab == 255 ? 0 : (f.Tab & 127);
    f.Key[1] = f.BoxNumber;
    f.Key[2] = f.Row;
    f.Key[3] = f.Column;
    order[i] = static_cast<uint16_t>(i);
  }
  Section(out, vtt, order, "(Before any sorts)");
  // 5. Sort by (key 1, key 2, key 3, key 4).
  keys.assign(editable, {});
  for (size_t i = 0; i < editable; ++i)
    for (int k = 0; k < 4; ++k) Put16(keys[i], fields[i].Key[static_cast<size_t>(k)]);
  sortBy(order, keys);
  Section(out, vtt, order, "Preliminary Sort:Tab, BoxNumber, Row, Column (which are in Right/Left/Up/Down columns)");
  // 6. Left and right links within each tab's run.
  std::vector<unsigned> group(editable);
  for (size_t i = 0; i < editable; ++i) group[i] = fields[order[i]].Key[0];
  // Next goes to slot 0 (right) and previous to slot 1 (left). The tab and box values there are
  // gone after this.
  LinkRuns(vtt, order, group, 0, 1);
  // 7. Pages: the distinct tabs 0-127 in use.
  std::set<unsigned> tabs;
  for (size_t i = 0; i < editable; ++i)
    if (fields[i].Tab != 255) tabs.insert(fields[i].Tab & 127u);
  // 8. Second keys, sorted by (tab mod 255, box, column, row).
  for (size_t i = 0; i < editable; ++i) {
    tTemplateItem& f = fields[i];
    // Slots 0 and 1 now hold finished links, so the second keys use 2 to 5. Here tab 130 stays
    // 130, unlike in the first keys, and only 255 becomes 0.
    f.Key[2] = f.Tab % 255;
    f.Key[3] = f.BoxNumber;
    f.Key[4] = f.Column;
    f.Key[5] = f.Row;
  }
  keys.assign(editable, {});
  for (size_t i = 0; i < editable; ++i)
    for (int k = 2; k < 6; ++k) Put16(keys[i], fields[i].Key[static_cast<size_t>(k)]);
  sortBy(order, keys);
  // 9. Up and down links within runs of equal tab (mod 255).
  for (size_t i = 0; i < editable; ++i) group[i] = fields[order[i]].Key[2];
  // Next overwrites slot 3 (down) and previous slot 2 (up); slots 4 and 5 keep the column and row.
  LinkRuns(vtt, order, group, 3, 2);
  // 10. By tab alone.
  keys.assign(editable, {});
  for (size_t i = 0; i < editable; ++i) Put16(keys[i], fields[i].Tab);
  sortBy(order, keys);
  Section(out, vtt, order, "Final Sort:Tab, BoxNumber, Row, Column (which are in proper columns)");
  // 11.
  vtt.PageCount = static_cast<uint8_t>(std::max<size_t>(1, std::min<size_t>(tabs.size(), 255)));
  vtt.Order = order;
  // Fields past the editable ones take no part in the sorts and follow in their own order, so
  // Order names each field once.
  for (size_t i = editable; i < fields.size(); ++i) vtt.Order.push_back(static_cast<uint16_t>(i));

  // The listings: a file that cannot be written leaves the layout as it is.
  WriteOutputFile(platform::ToPosixPath(FieldLayoutListingName()), out.layout);
  std::string dataName = platform::ToPosixPath(FieldLayoutDataListingName());
  std::string old;
  tIdxFile f;
  if (f.Open(dataName, false) == 0) {
    int64_t size = f.Size();
    // The earlier text is read whole and written back with the new lines behind it. If it cannot
    // be read in full, it is dropped and the listing starts again.
    old.assign(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
    if (f.ReadAt(0, old.data(), old.size()) != size) old.clear();
    f.Close();
  }
  WriteOutputFile(dataName, old + out.data);
}
