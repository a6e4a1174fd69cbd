// vtrefdump: makes and prints the reference files (treaties, plan headers,
// premium expressions, rate tables, retention schedule, plan rates).
//
//   vtrefdump make <folder> <operations file>
//       Makes <folder>/<file type> in one-file mode through the indexed-file
//       engine and adds the records of the operations file in their order
//       (the format tools/refgen.py writes: "H <type> <key size> <record
//       length> <version>", then "W <key hex> <record hex>" lines).
//   vtrefdump dump <data file> [<rate file>]
//       Every record in file order (the order the keys were added), decoded
//       by the record layout of the file's type and version. Plan headers in
//       table mode read their bands through the rate file when one is named.
//   vtrefdump rf <rate file> <name> <type letter> [<b> [<start age> [<divisor> [<default code>]]]]
//       The 121 rates of a table as the table type reads them.
//   vtrefdump rs <retention file> <date> <age> <schedule> <class> [<pattern> [<plan>]]
//       The retention amount of the first matching record.
//   vtrefdump pr <plan rates file> <plan> <date> <anniversary>
//       The rate set in force.
//   vtrefdump band <treaty file> <plan header file> <treaty key> <plan key> <amount> [<rate file>]
//       The amount band of a treaty and a plan.
//   vtrefdump script <file>
//       Runs the commands of the file, one per line (words separated by
//       blanks; "_" stands for a blank word), each after a "$" line that
//       repeats it.
// Bytes outside printable ASCII are shown as \xHH. Exit code 0, 1 when a
// file cannot be read or made, 4 for a bad command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/textutil.h"
#include "files/eprecord.h"
#include "files/idxengine.h"
#include "files/idxformat.h"
#include "files/newfiles.h"
#include "files/planheader.h"
#include "files/planrates.h"
#include "files/ratefile.h"
#include "files/retention.h"
#include "files/treaty.h"
#include "tools/toolrun.h"

namespace {

std::string Show(std::string_view bytes) {
  return EscapeBytes(bytes);
}

// Two lowercase digits per byte, high half first, so byte 0xA7 gives "a7". The loop variable is
// unsigned because a plain char from 0x80 up could be negative, and the shift would then give a
// negative index into digits.
std::string Hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += digits[c >> 4];
    s += digits[c & 15];
  }
  return s;
}

// Reads two digits per byte, so "4a00" gives the bytes 0x4A and 0x00. An odd length is refused
// before out is touched; a bad pair further on leaves the bytes decoded so far in out. An empty
// string is valid and gives no bytes.
bool FromHex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string pair = hex.substr(i, 2);
    const long v = std::strtol(pair.c_str(), &end, 16);
    // strtol leaves end at the first character it could not use, so "4g" stops at the g and is
    // refused, while a fully read pair leaves end at the terminating zero.
    if (*end) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// Folder keeps its closing slash because the name is joined straight after it: "a/b/x.dat" gives
// "a/b/" and "x.dat", and a bare "x.dat" gives "./" and "x.dat". The path is read again after
// folder has been assigned, so it must not be the same string as folder.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
  const size_t slash = path.find_last_of('/');
  folder = slash == std::string::npos ? "./" : path.substr(0, slash + 1);
  name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the exit code for a bad command line, so callers can write "return Usage()".
int Usage() {
  std::fputs(
      "usage: vtrefdump make <folder> <operations file>\n"
      "       vtrefdump dump <data file> [<rate file>]\n"
      "       vtrefdump rf <rate file> <name> <type> [<b> [<start age> [<divisor> [<default code>]]]]\n"
      "       vtrefdump rs <retention file> <date> <age> <schedule> <class> [<pattern> [<plan>]]\n"
      "       vtrefdump pr <plan rates file> <plan> <date> <anniversary>\n"
      "       vtrefdump band <treaty file> <plan header file> <treaty> <plan> <amount> [<rate file>]\n",
      stderr);
  return 4;
}

// ---- make --------------------------------------------------------------------------

int Make(const std::string& folder, const std::string& opsPath) {
  // An H line opens the file and sets the sizes, and the W lines after it add records with those
  // sizes, so the state below lives across the loop. A bad line ends the run at once, and the
  // records written before it are not taken back.
  std::string opsText, error;
  if (!tooling::ReadInputFile(opsPath, opsText, error)) {
    std::fprintf(stderr, "cannot read %s (%s)\n", opsPath.c_str(), error.c_str());
    return 1;
  }
  std::istringstream in(opsText);
  std::string line;
  tIdxFile data;
  tIndexHeader header;
  uint16_t length = 0;
  uint8_t keySize = 0;
  int lineNo = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in a message matches the line in the
    // operations file.
    ++lineNo;
    std::istringstream words(line);
    std::string op;
    words >> op;
    if (op.empty()) continue;
    if (op == "H") {
      std::string type, version;
      int k = 0, l = 0;
      words >> type >> k >> l >> version;
      // The ranges are checked while the numbers are still int, since the casts below would wrap
      // silently: 65536 would become a record length of 0. A missing or unreadable number arrives
      // here as 0, and a missing version as an empty string, so a short line is refused as well.
      if (type.size() != 2 || k < 1 || k > kMaxKeySize || l < 1 || l > 65535 || version.size() != 4) {
        std::fprintf(stderr, "%s:%d: bad header line\n", opsPath.c_str(), lineNo);
        return 4;
      }
      keySize = static_cast<uint8_t>(k);
      length = static_cast<uint16_t>(l);
      // The engine is given a path with a drive prefix, so the folder has to be absolute first:
      // "out" under /work becomes "C:/work/out/". The closing slash is added because the file name
      // follows directly.
      const std::string absolute = std::filesystem::absolute(folder).string();
      if (!CreateNewFile(data, header, type, "C:" + absolute + "/", keySize, length, version, "")) return 1;
      // The length is put into the header and the header is written again, so that the file states
      // its record length before the first record is added.
      header.RecordLength = length;
      if (!WriteHeader(header, data, data)) return 1;
    } else if (op == "W") {
      std::string keyHex, recordHex, key, record;
      words >> keyHex >> recordHex;
      // IsOpen is tested first, so a W line that comes before an H line is reported as a bad line
      // rather than written with a key size and length of 0.
      if (!data.IsOpen() || !FromHex(keyHex, key) || !FromHex(recordHex, record)) {
        std::fprintf(stderr, "%s:%d: bad write line\n", opsPath.c_str(), lineNo);
        return 4;
      }
      // Brings the data to the exact record length, because the write below takes length bytes:
      // with a length of 100, 80 given bytes get 20 zero bytes appended, and 120 given bytes lose
      // the last 20.
      record.resize(length, '\0');
      if (!WriteRecord(key, 0, keySize, nullptr, record, data, data, header, length)) return 1;
    } else {
      std::fprintf(stderr, "%s:%d: unknown operation %s\n", opsPath.c_str(), lineNo, op.c_str());
      return 4;
    }
  }
  // An operations file without an H line, an empty one included, has made nothing and counts as a
  // failure.
  return data.IsOpen() ? 0 : 1;
}

// ---- dump ---------------------------------------------------------------------------

struct tNodeRecord {
  // Key bytes as they stand in the index node, with the full key size of the file and no trimming.
  std::string Key;
  // Byte offset of the record from the start of the file, taken from the node.
  int32_t Position = 0;
  // Holds the file's effective record length; where the file ends early the rest is zero bytes.
  std::string Record;
};

// Walks the index nodes by number instead of following the key order, which is why a dump shows
// the order of adding. Node i starts at HeaderLength + i * nodeSize: with a header of 200 bytes
// and nodes of 30, node 2 starts at 260. Nodes are appended to out, and after a failure those
// already read stay in it.
bool ReadAll(const std::string& path, tIndexHeader& header, std::vector<tNodeRecord>& out) {
  tIdxFile f;
  // Open returns 0 on success, unlike the class methods called OpenFile in this tool, which return
  // true.
  if (f.Open(path, false) != 0) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  // ReadHeader returns true for a problem, the reverse of WriteHeader and WriteRecord in Make.
  // Turning this test round would reject good files.
  if (ReadHeader(f, header, path)) return false;
  const uint16_t length = EffectiveRecordLength(header);
  const uint16_t nodeSize = static_cast<uint16_t>(header.KeySize + kNodeOverhead);
  std::string node(nodeSize, '\0');
  for (int32_t i = 0; i < header.NumberOfKeys; ++i) {
    // The index is widened before the multiplication because the offset can pass the 32-bit range:
    // node 60,000,000 of 40 bytes lies 2,400,000,000 bytes after the header. A node that is read
    // short is an error, since its key or position would be incomplete.
    if (f.ReadAt(header.HeaderLength + static_cast<int64_t>(i) * nodeSize, node.data(), nodeSize) != nodeSize)
      return false;
    tNodeRecord r;
    r.Key = node.substr(0, header.KeySize);
    // The position follows the key directly and is stored low byte first, so where it sits in the
    // node depends on the key size.
    r.Position = GetInt32LE(reinterpret_cast<const uint8_t*>(node.data()) + header.KeySize);
    r.Record.assign(length, '\0');
    // A short read is accepted here, unlike for nodes: the buffer was filled with zero bytes
    // first, so a record cut off by the end of the file decodes as if its tail were zero. A
    // negative result is a real read error.
    if (f.ReadAt(r.Position, r.Record.data(), length) < 0) return false;
    out.push_back(std::move(r));
  }
  return true;
}

// The stamp is printed as raw hex because it is not decoded here.
void PrintStamp(std::string_view stamp) { std::printf("  stamp            %s\n", Hex(stamp).c_str()); }

// Decodes the stored record into an image first. The numbers and kTYImage names below are offsets
// in that image, not in the record on disk; the stamp at the end is the exception and is cut from
// the stored record.
void DumpTreaty(const tNodeRecord& n) {
  tTreatyImage t;
  DecodeTreatyRecord(n.Record, t);
  std::printf("  key              [%s]  version word %u\n", Show(t.Key()).c_str(), t.VersionWord());
  std::printf("  name             [%s]\n", Show(t.Name()).c_str());
  std::printf("  currency         [%s]  residence [%s]\n", Show(t.PrefixedText(kTYImageCurrency, 4)).c_str(),
              Show(t.PrefixedText(kTYImageResidence, 2)).c_str());
  std::printf("  cumulative       %u  types A F O S %u %u %u %u  second pass %u\n", t.Byte(6), t.Byte(38),
              t.Byte(39), t.Byte(40), t.Byte(41), t.Byte(42));
  std::printf("  selection dates  %d to %d  ages %u to %u  codes [%s]\n", t.Int32(44), t.Int32(48), t.Byte(55),
              t.Byte(56), Show(t.Text(68, 10)).c_str());
  // A band takes 8 bytes, the limit followed by the share. Band 1 is at 94 and 98, band 5 at 126
  // and 130.
  for (int b = 1; b <= 5; ++b)
    std::printf("  capacity band %d  limit %d share %d\n", b, t.Int32(86 + 8 * b), t.Int32(90 + 8 * b));
  std::printf("  min cess %d  max auto all %d  max auto %d  reinsurer [%s] type [%s]\n", t.Int32(196),
              t.Int32(200), t.Int32(674), Show(t.Text(523, 2)).c_str(), Show(t.Text(525, 1)).c_str());
  for (int b = 1; b <= 5; ++b) {
    // A premium band takes 26 bytes: a 4-byte starting amount and two 11-byte specifications at +4
    // and +15. The bands are numbered from 1, so band 3 starts 52 bytes after the first.
    const size_t at = kTYImageBands + 26 * static_cast<size_t>(b - 1);
    std::printf("  premium band %d   from %d [%s] [%s]\n", b, t.Int32(at), Show(t.Text(at + 4, 11)).c_str(),
                Show(t.Text(at + 15, 11)).c_str());
  }
  std::printf("  band source      [%s]  fixed band [%s]\n", Show(t.Text(kTYImageBandSource, 1)).c_str(),
              Show(t.Text(kTYImageFixedBand, 1)).c_str());
  // The setback byte is turned into a signed value before printing, so a stored 254 shows as -2;
  // the other bytes are printed unsigned.
  std::printf("  premium terms    mode [%s] basis [%s] amount basis %u blended %u min age %u setback %d multiple %u "
              "merge %u prorate fee %u\n",
              Show(t.Text(kTYImagePremiumMode, 1)).c_str(), Show(t.Text(kTYImagePremiumBasis, 1)).c_str(),
              t.Byte(kTYImageAmountBasis), t.Byte(kTYImageBlendedBands), t.Byte(kTYImageMinimumAge),
              static_cast<int8_t>(t.Byte(kTYImageSetbackCode)), t.Byte(kTYImageTableMultiple),
              t.Byte(kTYImageMergeMode), t.Byte(kTYImageProrateFee));
  std::printf("  policy fee       charges %u [%s] keeps %u base only %u in charges %u\n", t.Byte(kTYImageChargesFee),
              Show(t.Text(kTYImagePolicyFeeSpec, 11)).c_str(), t.Byte(kTYImageKeepsFee), t.Byte(kTYImageFeeOnBaseOnly),
              t.Byte(kTYImageFeeInCharges));
  std::printf("  charges          premium charge %d on net %u  stamp duty per amount %d per premium %d per policy %d "
              "on net %u  commission %d\n",
              t.Int32(kTYImagePremiumChargeRate), t.Byte(kTYImagePremiumChargeOnNet),
              t.Int32(kTYImageStampDutyPerAmount), t.Int32(kTYImageStampDutyPerPremium),
              t.Int32(kTYImageStampDutyPerPolicy), t.Byte(kTYImageStampDutyOnNet), t.Int32(kTYImageCommissionRate));
  std::printf("  premiums         ignore extract %u  on non-forfeiture %u  on paid-up %u\n",
              t.Byte(kTYImageIgnoreExtractPremiums), t.Byte(kTYImagePremiumsOnNonForfeiture),
              t.Byte(kTYImagePremiumsOnPaidUp));
  std::printf("  allowances       [%s] alternative [%s] flat extra [%s] years %u codes [%s]\n",
              Show(t.Text(kTYImageAllowanceSpec, 11)).c_str(),
              Show(t.Text(kTYImageAlternativeAllowanceSpec, 11)).c_str(),
              Show(t.Text(kTYImageFlatExtraAllowanceSpec, 11)).c_str(), t.Byte(kTYImageFlatExtraYearLimit),
              Show(t.Text(kTYImageAllowanceCodes, kTYAllowanceCodeCount)).c_str());
  std::printf("  allowance rules  no paid-up %u  cession base %u  CA rule %u\n", t.Byte(kTYImageNoPaidUpAllowances),
              t.Byte(kTYImageAllowanceOnCessionBase), t.Byte(kTYImageCARule));
  // The four values after "after" are consecutive bytes starting at kTYImageChargeBackAfter.
  std::printf("  charge-back      method [%s] [%s] codes [%s] none %u fee %u after %u %u %u %u\n",
              Show(t.Text(kTYImageChargeBackMethod, 1)).c_str(), Show(t.Text(kTYImageChargeBackSpec, 11)).c_str(),
              Show(t.Text(kTYImageChargeBackCodes, kTYChargeBackCodeCount)).c_str(), t.Byte(kTYImageNoChargeBack),
              t.Byte(kTYImageChargeBackFee), t.Byte(kTYImageChargeBackAfter), t.Byte(kTYImageChargeBackAfter + 1),
              t.Byte(kTYImageChargeBackAfter + 2), t.Byte(kTYImageChargeBackAfter + 3));
  std::printf("  waiver codes     [%s] [%s] [%s]\n", Show(t.Text(kTYImageWaiverBenefit, 2)).c_str(),
              Show(t.Text(kTYImageWaiverPeriod, 3)).c_str(), Show(t.Text(kTYImageWaiverNumber, 3)).c_str());
  // The offset is in the stored record, so the record must have at least 871 bytes: substr on a
  // string_view throws when the start lies past the end.
  PrintStamp(std::string_view(n.Record).substr(871, kChangeStampSize));
}

// The file version picks the field layout, and decoding with it brings the record into one image,
// so the offsets printed below serve whichever layout was chosen. The rates pointer may be null,
// which is what Dump passes when no rate file is named.
void DumpPlan(const tNodeRecord& n, const tIndexHeader& header, tRFClass* rates) {
  const tPHLayout& layout = PHLayoutFor(header.Version);
  tPlanImage p;
  tBandTable bands;
  DecodePlanRecord(n.Record, layout.Fields, p, bands, rates);
  std::printf("  layout           %s\n", layout.Version.c_str());
  std::printf("  key              [%s]\n", Show(p.Key()).c_str());
  std::printf("  description      [%s]\n", Show(p.Text(kPHImageDescription, 40)).c_str());
  std::printf("  numbers          842 %d  846 %d  850 %d  829 %d  834 %d  362 %d  370 %u  725 %.2f\n",
              p.Int32(842), p.Int32(846), p.Int32(850), p.Int32(829), p.Int32(834), p.Int32(362), p.Word(370),
              p.Double(725));
  std::printf("  bytes 204-213    %u %u %u %u %u %u %u %u %u %u\n", p.Byte(204), p.Byte(205), p.Byte(206),
              p.Byte(207), p.Byte(208), p.Byte(209), p.Byte(210), p.Byte(211), p.Byte(212), p.Byte(213));
  std::printf("  bytes            70 %u  84 %u  202 %u  203 [%s]  252 %u  366 %u  372 %u  821 %u  833 %u\n",
              p.Byte(70), p.Byte(84), p.Byte(202), Show(p.Text(203, 1)).c_str(), p.Byte(252), p.Byte(366),
              p.Byte(372), p.Byte(821), p.Byte(833));
  // The end age is worked out by GetEndAge from the image, so it is shown for one sample age, 35.
  std::printf("  period           %u  age flag %u  end age at 35: %u\n", p.Byte(214), p.Byte(215),
              tPHClass::GetEndAge(p, 35));
  // Collected as "offset:value" pairs, so that a byte 8 holding 1 prints as "8:1" and can be found
  // by its offset in the image.
  std::string flags;
  for (size_t at : {8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 21, 22, 23, 24, 25, 820, 825, 826, 827, 828})
    flags += " " + std::to_string(at) + ":" + std::to_string(p.Byte(at));
  std::printf("  flags           %s\n", flags.c_str());
  std::printf("  factors          %.5f %.5f %.5f %.5f\n", p.Double(216), p.Double(224), p.Double(232),
              p.Double(240));
  std::printf("  periods          71 %u/%u  85 %u/%u  99 %u/%u  113 %u/%u\n", p.Byte(71), p.Byte(72), p.Byte(85),
              p.Byte(86), p.Byte(99), p.Byte(100), p.Byte(113), p.Byte(114));
  for (size_t at : {26, 37, 59, 73, 87, 101, 115, 388, 399, 410})
    std::printf("  code group %-5zu [%s]\n", at, Show(p.Text(at, 11)).c_str());
  std::printf("  raw              248 [%s] 253 [%s] 349 [%s] 350 [%s] 352 [%s] 356 [%s] 369 [%s]\n",
              Show(p.Text(248, 4)).c_str(), Show(p.Text(253, 3)).c_str(), Show(p.Text(349, 1)).c_str(),
              Show(p.Text(350, 2)).c_str(), Show(p.Text(352, 4)).c_str(), Show(p.Text(356, 6)).c_str(),
              Show(p.Text(369, 1)).c_str());
  std::printf("  bytes 383-387    [%s]  367 [%s] 368 [%s] 421 [%s]\n", Show(p.Text(383, 5)).c_str(),
              Show(p.Text(367, 1)).c_str(), Show(p.Text(368, 1)).c_str(), Show(p.Text(421, 1)).c_str());
  std::printf("  texts            373 [%s] 743 [%s] 753 [%s] 733 [%s] 783 [%s]\n", Show(p.Text(373, 10)).c_str(),
              Show(p.Text(743, 10)).c_str(), Show(p.Text(753, 10)).c_str(), Show(p.Text(733, 10)).c_str(),
              Show(p.Text(783, 10)).c_str());
  std::printf("  texts            722 [%s] 763 [%s] 48 [%s] 49 [%s]\n", Show(p.Text(722, 3)).c_str(),
              Show(p.Text(763, 20)).c_str(), Show(p.Text(48, 1)).c_str(), Show(p.Text(49, 10)).c_str());
  // Four entries of 75 bytes start at 422, 497, 572 and 647. The last one ends at 721, just before
  // the text at 722.
  for (size_t e = 0; e < 4; ++e)
    std::printf("  entry %zu          [%s]\n", e + 1, Show(p.Text(422 + 75 * e, 75)).c_str());
  // The joined "table ..." string is a temporary, but it lives until the end of the whole printf
  // statement, so the pointer from c_str stays valid while it is printed.
  std::printf("  bands            %s, %u:", bands.TableMode ? ("table " + Show(bands.Text)).c_str() : "stored",
              bands.Count);
  // The 20 bounds are printed whatever the count is, so the values behind the last counted band
  // show too.
  for (int b = 1; b <= 20; ++b) std::printf(" %d", p.BandBound(b));
  std::printf("\n");
  PrintStamp(p.Text(kPHImageStamp, kChangeStampSize));
}

// Works on the decoded form w; the accessors and the stamp offset 84 refer to it and not to the
// stored record. Terms are numbered from 1 to 3.
void DumpExpression(const tNodeRecord& n) {
  std::string w;
  DecodeEPRecord(n.Record, w);
  std::printf("  key              [%s]\n", Show(EPKey(w)).c_str());
  std::printf("  description      [%s]\n", Show(EPDescription(w)).c_str());
  for (int i = 1; i <= 3; ++i)
    std::printf("  term %d           [%s] [%s]\n", i, Show(std::string(1, EPOperator(w, i))).c_str(),
                Show(EPTable(w, i)).c_str());
  std::printf("  decimals         %u\n", EPDecimals(w));
  PrintStamp(std::string_view(w).substr(84, kChangeStampSize));
}

void DumpRateTable(const tNodeRecord& n) {
  tRateRecord r{};
  // Copies no more than the shorter of the two sizes. What the record does not fill stays zero
  // from the initialisation above, so a short record cannot be read past its end.
  for (size_t i = 0; i < r.size() && i < n.Record.size(); ++i) r[i] = static_cast<uint8_t>(n.Record[i]);
  tRateRecordView v{r};
  std::printf("  key              [%s]\n", Show(std::string_view(n.Record).substr(0, 24)).c_str());
  std::printf("  ages %u  decimals %u (author %u)  select period %u ages %u-%u at %d\n", v.AgeCount(),
              v.DecimalsByte(), v.AuthorDecimals(), v.SelectPeriod(), v.FirstSelectAge(), v.LastSelectAge(),
              v.SelectDistance());
  std::printf("  stored          ");
  // The age count comes from the file, so it is capped at kRateCount to keep the loop within the
  // stored rates.
  for (int a = 0; a < std::min<int>(v.AgeCount(), kRateCount); ++a) std::printf(" %d", v.Stored(a));
  std::printf("\n");
  // No select rows are shown when the period is 0 or the last select age is below the first.
  if (v.SelectPeriod() && v.LastSelectAge() >= v.FirstSelectAge()) {
    for (int row = 0; row <= v.LastSelectAge() - v.FirstSelectAge(); ++row) {
      std::printf("  select row %-2d   ", row);
      for (int k = 0; k <= v.SelectPeriod(); ++k) {
        // A row has one value more than the select period, at 4 bytes a value. With a period of 2
        // a row has 3 values, so row 1, k 2 lies (1 * 3 + 2) * 4 = 20 bytes after the select
        // distance.
        const size_t at = static_cast<size_t>(v.SelectDistance()) + static_cast<size_t>(row * (v.SelectPeriod() + 1) + k) * 4;
        // The distance, period and ages come from the file and may point past the record. The
        // break leaves this row only; a later row still prints its label, with no values.
        if (at + 4 > n.Record.size()) break;
        // Read from the record itself and not from r, whose size is fixed and need not cover the
        // select rows.
        std::printf(" %d", GetInt32LE(reinterpret_cast<const uint8_t*>(n.Record.data()) + at));
      }
      std::printf("\n");
    }
  }
  // The stamp is the last part of the record, whatever its length. Without the size test the
  // unsigned subtraction would wrap for a record shorter than a stamp.
  if (n.Record.size() >= kChangeStampSize) PrintStamp(std::string_view(n.Record).substr(n.Record.size() - kChangeStampSize));
}

// The file version goes to the decoder along with the record, so the values below are read from
// the decoded form without regard to the version. The class limits are numbers there and are
// turned back into characters for printing.
void DumpRetention(const tNodeRecord& n, const tIndexHeader& header) {
  tRSValues v;
  DecodeRetentionRecord(n.Record, header.Version, v);
  std::printf("  key              [%s]  amount %d  value %d  flag %d\n", Show(v.Key).c_str(), v.Amount, v.Value45,
              v.Flag);
  std::printf("  description      [%s]\n", Show(v.Description).c_str());
  std::printf("  dates            %d to %d  ages %u to %u  classes [%s] to [%s]\n", v.FirstDate, v.LastDate,
              v.LowAge, v.HighAge, Show(std::string(1, static_cast<char>(v.LowClass()))).c_str(),
              Show(std::string(1, static_cast<char>(v.HighClass()))).c_str());
  std::printf("  benefit          [%s]  periods %c%u to %c%u  amounts %u to %u\n", Show(v.BenefitCodeText()).c_str(),
              v.LowKind, v.LowPeriod, v.HighKind, v.HighPeriod, v.LowAmount, v.HighAmount);
  std::printf("  pattern          [%s]  plan [%s]  code [%s]  byte 84 %u\n", Show(v.Pattern).c_str(),
              Show(v.PlanFilter).c_str(), Show(v.Code).c_str(), v.Byte84);
  std::printf("  values           %.2f %.2f %.2f %.2f %.2f\n", v.Values[0], v.Values[1], v.Values[2], v.Values[3],
              v.Values[4]);
  PrintStamp(std::string_view(reinterpret_cast<const char*>(v.ChangeStamp.data()), v.ChangeStamp.size()));
}

// Decodes the record into a block, and the numbers below are offsets in that block. They double as
// labels in the output, so a changed offset needs its label changed as well.
void DumpPlanRates(const tNodeRecord& n) {
  tPRBlock b;
  DecodePlanRatesRecord(n.Record, b);
  // Escapes w bytes of the block starting at offset at. It does no range check, so at + w must
  // stay within the block.
  auto text = [&](size_t at, size_t w) { return Show(std::string_view(reinterpret_cast<const char*>(&b[at]), w)); };
  std::printf("  key              [%s]\n", Show(PRBlockKey(b)).c_str());
  std::printf("  description      [%s]\n", Show(PRBlockDescription(b)).c_str());
  std::printf("  dates            %d to %d  anniversary %u\n", PRBlockEffectiveDate(b), PRBlockEndDate(b),
              b[kPRBlockAnniversary]);
  std::printf("  flags            67:%u 273:%u 274:%u 275:%c 276:%u 277:%u 278:%u 279:%u 280:%u 281:%u\n", b[67],
              b[273], b[274], b[275], b[276], b[277], b[278], b[279], b[280], b[281]);
  std::printf("  bytes            180:%u 181:%u 222:%u 294:%u 295:%u 120:%u 134:%u 98:%u 282:%u\n", b[180], b[181],
              b[222], b[294], b[295], b[120], b[134], b[98], b[282]);
  std::printf("  rates            %.5f %.5f %.5f %.5f  %.5f\n", PRBlockDouble(b, 182), PRBlockDouble(b, 190),
              PRBlockDouble(b, 198), PRBlockDouble(b, 206), PRBlockDouble(b, 214));
  std::printf("  numbers          121:%u/%u 135:%u/%u 149:%u/%u 163:%u/%u\n", b[121], b[122], b[135], b[136], b[149],
              b[150], b[163], b[164]);
  std::printf("  values           %d %d %d %d %d\n", PRBlockInt32(b, 241), PRBlockInt32(b, 245),
              PRBlockInt32(b, 249), PRBlockInt32(b, 253), PRBlockInt32(b, 257));
  std::printf("  groups           76 [%s] 87 [%s] 283 [%s]\n", text(76, 11).c_str(), text(87, 11).c_str(),
              text(283, 11).c_str());
  std::printf("  groups           109 [%s] 123 [%s] 137 [%s] 151 [%s] 165 [%s]\n", text(109, 11).c_str(),
              text(123, 11).c_str(), text(137, 11).c_str(), text(151, 11).c_str(), text(165, 11).c_str());
  std::printf("  packed text      [%s]\n", text(99, 10).c_str());
  for (size_t e = 0; e < 5; ++e) {
    // Same 26-byte shape as the treaty's premium bands, but counted from 0: the fifth band starts
    // 104 bytes after kPRBlockBands, and the label adds 1.
    const size_t at = kPRBlockBands + 26 * e;
    std::printf("  band %zu           from %d [%s] [%s]\n", e + 1, PRBlockInt32(b, at), text(at + 4, 11).c_str(),
                text(at + 15, 11).c_str());
  }
  PrintStamp(std::string_view(reinterpret_cast<const char*>(&b[kPRBlockStamp]), kChangeStampSize));
}

// Opens the file on the caller's object, which has to stay alive for as long as the rates are read
// through it.
bool OpenRates(const std::string& path, tRFClass& rf) {
  std::string folder, name;
  SplitPath(path, folder, name);
  return rf.OpenFile(name, folder, "Rate File", "0000", kRateRecordLength, false, false);
}

// Reads the whole file before the first line is printed, and opens the rate file before that line
// too, so a file that cannot be read gives exit code 1 and no partial dump.
int Dump(const std::string& path, const std::string& ratePath) {
  tIndexHeader header;
  std::vector<tNodeRecord> records;
  if (!ReadAll(path, header, records)) return 1;
  tRFClass rates;
  // Stays null without a rate file, and DumpPlan passes the null on to the decoder.
  tRFClass* bandFile = nullptr;
  if (!ratePath.empty()) {
    if (!OpenRates(ratePath, rates)) return 1;
    bandFile = &rates;
  }
  const std::string type = header.FileType;
  std::printf("file type [%s] version [%s] key size %u record length %u keys %d\n", Show(type).c_str(),
              Show(header.Version).c_str(), header.KeySize, EffectiveRecordLength(header), header.NumberOfKeys);
  for (size_t i = 0; i < records.size(); ++i) {
    const tNodeRecord& n = records[i];
    std::printf("node %zu [%s] at %d\n", i, Show(n.Key).c_str(), n.Position);
    // The two-letter type in the header selects the layout and must match exactly. A record of
    // another type is shown as plain hex.
    if (type == "TY")
      DumpTreaty(n);
    else if (type == "PH")
      DumpPlan(n, header, bandFile);
    else if (type == "EP")
      DumpExpression(n);
    else if (type == "RF")
      DumpRateTable(n);
    else if (type == "RS")
      DumpRetention(n, header);
    else if (type == "PR")
      DumpPlanRates(n);
    else
      std::printf("  record           %s\n", Hex(n.Record).c_str());
  }
  return 0;
}

// ---- queries --------------------------------------------------------------------------

int QueryRates(const std::vector<std::string>& a) {
  // The arguments are file, name and type letter, then the optional ones. Command has already
  // checked that there are 3 to 7 of them, so a[0] to a[2] exist.
  tRFClass rf;
  if (!OpenRates(a[0], rf)) return 1;
  // The number is cut to 8 bits, so 300 would arrive as 44, and text that is not a number counts
  // as 0.
  const uint8_t b = a.size() > 3 ? static_cast<uint8_t>(std::atoi(a[3].c_str())) : 0;
  const uint8_t start = a.size() > 4 ? static_cast<uint8_t>(std::atoi(a[4].c_str())) : 0;
  const double divisor = a.size() > 5 ? std::atof(a[5].c_str()) : 1.0;
  // The empty test comes before a[6][0], so an empty argument falls back to 'M' just like a
  // missing one.
  const char code = a.size() > 6 && !a[6].empty() ? a[6][0] : 'M';
  bool hasSelect = false;
  // The rates and the table's state are left in the members of rf, so the lines below are valid
  // only after this call.
  rf.VOT(a[1], divisor, hasSelect, b, start, code, a[2].empty() ? ' ' : a[2][0], nullptr, "vtrefdump");
  std::printf("table [%s] found %d select %d decimals %d author %d ages %d\n", Show(rf.TableText).c_str(),
              !rf.NotFound, hasSelect, rf.Decimals(), rf.RateRecord[31], rf.RateRecord[26]);
  for (int i = 0; i < kRateCount; ++i) std::printf("%3d %.6f\n", i, rf.Rates[static_cast<size_t>(i)]);
  return 0;
}

// A search without a match still ends with exit code 0; the printed found flag tells the
// difference.
int QueryRetention(const std::vector<std::string>& a) {
  std::string folder, name;
  SplitPath(a[0], folder, name);
  tRSClass rs;
  if (!rs.OpenFile(name, folder, "Retention", "0000", kRSRecordLength, false, false)) return 1;
  int32_t amount = 0;
  // The command line names the pattern before the plan, but the search takes them the other way
  // round, so a[6] is passed ahead of a[5]. An omitted one is passed as an empty string.
  const bool found = rs.SearchRetention(std::atoi(a[1].c_str()), static_cast<uint8_t>(std::atoi(a[2].c_str())), a[3],
                                        a[4].empty() ? ' ' : a[4][0], a.size() > 6 ? a[6] : "",
                                        a.size() > 5 ? a[5] : "", tDisabilityBytes{}, amount);
  std::printf("found %d amount %d record [%s]\n", found, amount, Show(rs.Values.Key).c_str());
  return 0;
}

int QueryPlanRates(const std::vector<std::string>& a) {
  std::string folder, name;
  SplitPath(a[0], folder, name);
  tPRClass pr;
  if (!pr.OpenFile(name, folder, "Plan Rates", "0000", kPRRecordLength, false, false)) return 1;
  // The search leaves its record in pr.RateBlock, from which the line below prints the key and the
  // rate at offset 214.
  const bool found = pr.FindCurrentRates(a[1], std::atoi(a[2].c_str()), std::atoi(a[3].c_str()));
  std::printf("found %d record [%s] rate %.5f\n", found, Show(PRBlockKey(pr.RateBlock)).c_str(),
              PRBlockDouble(pr.RateBlock, 214));
  return 0;
}

int QueryBand(const std::vector<std::string>& a) {
  std::string folder, name;
  SplitPath(a[0], folder, name);
  tTYClass ty;
  if (!ty.OpenFile(name, folder, "Treaty", "0000", kTreatyRecordLength, false, false)) return 1;
  // The same two strings are used again for the second path; the treaty file is already open, so
  // its folder and name are no longer needed.
  SplitPath(a[1], folder, name);
  tPHClass ph;
  tRFClass rates;
  if (a.size() > 5) {
    if (!OpenRates(a[5], rates)) return 1;
    // The plan header object keeps a pointer to rates, which must therefore outlive the plan read
    // below. It is set before the plan file is opened, so the rate file is in place for the first
    // record.
    ph.BandRateFile = &rates;
  }
  if (!ph.OpenPlanFile(name, folder, false, false)) return 1;
  tTreatyImage treaty;
  tPlanImage plan;
  const bool t = ty.FindAndReadRecord(a[2], treaty);
  const bool p = ph.FindAndReadRecord(a[3], plan);
  // The band is worked out even when a key was not found, so it means something only when both
  // flags print 1.
  std::printf("treaty %d plan %d band %d\n", t, p, FindTreatyBand(treaty, std::atoi(a[4].c_str()), plan));
  return 0;
}

// Declared ahead because Script and Command call each other.
int Command(const std::vector<std::string>& args);

// Runs on after a failing command and returns the highest exit code: results of 0, 4 and 1 give 4.
// Unlike a failed command, an unreadable script ends at once with 1.
int Script(const std::string& path) {
  std::string scriptText, error;
  if (!tooling::ReadInputFile(path, scriptText, error)) {
    std::fprintf(stderr, "cannot read %s (%s)\n", path.c_str(), error.c_str());
    return 1;
  }
  std::istringstream in(scriptText);
  std::string line;
  int worst = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> args;
    // Words are split at blanks, so a blank argument, such as a blank class or type letter, can
    // only be given as "_".
    for (std::string w; words >> w;) args.push_back(w == "_" ? " " : w);
    // Skips blank lines and nested script commands before the "$" line is printed. Without the
    // second test a script naming itself would never end.
    if (args.empty() || args[0] == "script") continue;
    std::printf("$ %s\n", line.c_str());
    // Flushed before and after the command, so that messages on the unbuffered error stream fall
    // under the right "$" line when both streams go to one place.
    std::fflush(stdout);
    worst = std::max(worst, Command(args));
    std::fflush(stdout);
  }
  return worst;
}

// The argument counts are checked here and nowhere else: the query functions index their arguments
// directly, so a new optional argument needs its limit raised here. A known command with a wrong
// count falls through to the usage text and code 4.
int Command(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "make" && rest.size() == 2) return Make(rest[0], rest[1]);
  if (cmd == "dump" && (rest.size() == 1 || rest.size() == 2)) return Dump(rest[0], rest.size() > 1 ? rest[1] : "");
  if (cmd == "rf" && rest.size() >= 3 && rest.size() <= 7) return QueryRates(rest);
  if (cmd == "rs" && rest.size() >= 5 && rest.size() <= 7) return QueryRetention(rest);
  if (cmd == "pr" && rest.size() == 4) return QueryPlanRates(rest);
  if (cmd == "band" && (rest.size() == 5 || rest.size() == 6)) return QueryBand(rest);
  if (cmd == "script" && rest.size() == 1) return Script(rest[0]);
  return Usage();
}

}  // namespace

// Leaves out argv[0], so the first element is the command name; without arguments the list is
// empty and Command prints the usage.
static int ToolMain(int argc, char** argv) { return Command(std::vector<std::string>(argv + 1, argv + argc)); }

int main(int argc, char** argv) {
  return tooling::RunTool("vtrefdump", [&] { return ToolMain(argc, argv); });
}
