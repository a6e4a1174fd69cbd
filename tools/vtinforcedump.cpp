// vtinforcedump: prints the decoded fields of in-force policy (PO), coverage
// (RI), cession (RE) or claim (DC) records.
//
//   vtinforcedump FILE
//       FILE is an indexed data file (with its ".idx" key file beside it);
//       its records are printed in key order. The file type and version come
//       from the file's header (--type and --version override them).
//   vtinforcedump --raw --type PO|RI|RE|DC [--version VVVV]
//                 [--record-length N] [--skip N] FILE
//       FILE holds record images one after another (each of the layout's
//       length, or N bytes), after `--skip` leading bytes.
//
// The file version chooses the layout (PO current above "014z", RI above
// "014r", RE above "014u"); it defaults to "015a" (DC: "000a").
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/dcrecord.h"
#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/idxformat.h"
#include "files/keyencoding.h"
#include "files/porecord.h"
#include "files/rerecord.h"
#include "files/rirecord.h"
#include "platform/paths.h"
#include "tools/toolrun.h"

namespace {

// Printable bytes as they are; others as \xNN.
std::string Shown(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    // The backslash is escaped too (as \x5C), so a \x in the output always stands for an escaped
    // byte.
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Makes a one-character field printable; a zero byte, for example, comes out as \x00.
std::string Chr(char c) { return Shown(std::string(1, c)); }

// Formats an amount held in cents with two decimals. The sign is written separately because the
// whole part may be 0: -5 gives a = 5 and "-0.05", and -12345 gives "-123.45".
std::string Cents(int64_t cents) {
  char buf[40];
  const int64_t a = cents < 0 ? -cents : cents;
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "", static_cast<long long>(a / 100),
                static_cast<long long>(a % 100));
  return buf;
}

// Writes n bytes as two-digit hex with blanks between them, so 0, 10, 255 gives "00 0A FF"; n = 0
// gives an empty text.
std::string Bytes(const uint8_t* b, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

// Writes one indented "name: value" line per field. It keeps a reference to the stream, which must
// outlive the printer.
class Printer {
 public:
  explicit Printer(std::ostream& os) : os_(os) {}
  // Streams the value as it is, without escaping, so text from a record goes through Chr, Shown or
  // Bytes first.
  template <class T>
  void operator()(const char* name, const T& value) {
    os_ << "  " << name << ": " << value << "\n";
  }
  // The int64_t parameter makes one-byte fields print as numbers; streamed directly, a uint8_t
  // would come out as a character.
  void Num(const char* name, int64_t v) { os_ << "  " << name << ": " << v << "\n"; }
  // The brackets make leading and trailing blanks visible.
  void Text(const char* name, const std::string& s) { os_ << "  " << name << ": [" << Shown(s) << "]\n"; }

 private:
  std::ostream& os_;
};

// The flag group is shown as raw hex bytes, with no meaning given to single flags.
void PrintStatus(Printer& p, const tFlagGroup& s) {
  p("Status", Bytes(s.data(), s.size()));
}

// Gathers the whole disability block on one line; its texts are escaped one by one because the
// call operator does not escape.
void PrintDisability(Printer& p, const tDisabilityRecord& d) {
  std::ostringstream s;
  s << "present " << int(d.Present) << ", class [" << Shown(d.OccupationClass) << "], " << Shown(d.BenefitText1)
    << " / " << Shown(d.BenefitText2) << ", elimination " << d.EliminationPeriod << " (" << Shown(d.EliminationText)
    << "/" << Shown(d.EliminationDigits) << ")";
  p("Disability", s.str());
}

void PrintStamp(Printer& p, const tChangeStampBlock& s) { p("ChangeStamp", Bytes(s.data(), s.size())); }

// The readable key comes from the key services, which a raw dump does not have; the line is left
// out when the text is empty.
void PrintKeyText(Printer& p, const tInforceKey& key) {
  if (!key.KeyText.empty()) p.Text("KeyText", key.KeyText);
}

// Prints a decoded PO record field by field. PrintRecord calls it only after a successful decode,
// so the values are complete.
void PrintPO(std::ostream& os, const tPODecodedValues& v) {
  Printer p(os);
  p.Text("StoredKey", v.Key.StoredKey);
  PrintKeyText(p, v.Key);
  p.Num("Number25", v.Number25);
  p.Num("Number29", v.Number29);
  p.Num("Number33", v.Number33);
  p.Num("Number35", v.Number35);
  p.Num("Number37", v.Number37);
  PrintStatus(p, v.Status);
  p.Num("Byte41", v.Byte41);
  p.Num("Byte42", v.Byte42);
  p.Num("Byte43", v.Byte43);
  p.Num("Byte44", v.Byte44);
  p.Num("YearOffset", v.YearOffset);
  p("CodeCharacter", Chr(v.CodeCharacter));
  p.Num("ValueV", v.ValueV);
  p("SexCode", Chr(v.SexCode));
  p("ClassLetter", Chr(v.ClassLetter));
  p.Num("Byte52", v.Byte52);
  std::ostringstream f;
  // The four flags run together as digits: 1, 0, 0, 1 with value 5 prints "1001 value 5".
  f << int(v.Flag1) << int(v.Flag2) << int(v.Flag3) << int(v.Flag4) << " value " << int(v.Value53);
  p("Flags53", f.str());
  p.Num("Flag54", v.Flag54);
  p.Num("Number55", v.Number55);
  p.Num("Byte57", v.Byte57);
  p.Text("FullName", v.FullName);
  p.Num("Number109", v.Number109);
  p.Num("Date1", v.Date1);
  p.Num("Date2", v.Date2);
  p.Num("Date3", v.Date3);
  p.Num("Date4", v.Date4);
  p.Num("Date5", v.Date5);
  std::ostringstream blk;
  // The int() casts here and in the other printers keep small fields from being printed as
  // characters.
  blk << v.Block60.Number1 << " " << int(v.Block60.Value) << " " << v.Block60.Number2 << " "
      << Bytes(v.Block60.Bytes.data(), 3) << " code " << Chr(v.Block60.Code);
  p("Block60", blk.str());
  PrintDisability(p, v.Disability);
  p.Num("DisabilityKindByte", v.DisabilityKindByte);
  p.Num("Byte134", v.Byte134);
  p.Num("Byte135", v.Byte135);
  p.Num("Number136", v.Number136);
  // Texts and kPOTextFields run in parallel: text i is labelled with the number in entry i, so the
  // two must keep the same order and length.
  for (size_t i = 0; i < v.Texts.size(); ++i) {
    const std::string name = "Text" + std::to_string(kPOTextFields[i].first);
    p.Text(name.c_str(), v.Texts[i]);
  }
  p.Text("LongText", v.LongText);
  p.Text("Text313", v.Text313);
  PrintStamp(p, v.ChangeStamp);
}

// Prints a decoded RI record. Fields passed through Cents are amounts held in cents, while those
// passed to Num are shown unscaled.
void PrintRI(std::ostream& os, const tRIDecodedValues& v) {
  Printer p(os);
  p.Text("StoredKey", v.Key.StoredKey);
  PrintKeyText(p, v.Key);
  p.Num("RiderNumber", v.Key.RiderNumber);
  p.Num("Number26", v.Number26);
  p.Num("Number30", v.Number30);
  p.Num("Number34", v.Number34);
  p.Num("Byte36", v.Byte36);
  p.Num("Byte37", v.Byte37);
  p.Num("Byte38", v.Byte38);
  PrintStatus(p, v.Status);
  p.Num("Byte41", v.Byte41);
  p.Num("Byte42", v.Byte42);
  p.Num("ByteB", v.ByteB);
  p.Num("ByteA", v.ByteA);
  std::ostringstream f;
  f << "value " << int(v.Value45) << ", flags " << int(v.Flag1) << " " << int(v.Flag2) << " " << int(v.Flag3)
    << ", letter " << Chr(v.Letter);
  p("Byte45", f.str());
  p.Num("Number46", v.Number46);
  p.Num("Date50", v.Date50);
  p.Num("Number53", v.Number53);
  p.Num("Number57", v.Number57);
  p("Amount61", Cents(v.Amount61));
  p("Amount65", Cents(v.Amount65));
  p.Num("Number67", v.Number67);
  p("Amount69", Cents(v.Amount69));
  p.Num("Number73", v.Number73);
  p.Num("Byte75", v.Byte75);
  p("Amount76", Cents(v.Amount76));
  p.Num("Byte78", v.Byte78);
  p("Amount79", Cents(v.Amount79));
  p.Num("Byte81", v.Byte81);
  std::ostringstream c;
  // The codes are indexed by their own number; 0 and 8 are not printed. The output looks like "1=0
  // 2=4 3=0".
  for (int i : {1, 2, 3, 4, 5, 6, 7, 9}) c << (i > 1 ? " " : "") << i << "=" << int(v.Codes[i]);
  p("Codes", c.str());
  p.Text("Text84", v.Text84);
  p.Text("Text134", v.Text134);
  p.Text("Text179", v.Text179);
  PrintStamp(p, v.ChangeStamp);
}

// Prints a decoded RE record; the rider and cession numbers shown are those in its key.
void PrintRE(std::ostream& os, const tREDecodedValues& v) {
  Printer p(os);
  p.Text("StoredKey", v.Key.StoredKey);
  PrintKeyText(p, v.Key);
  p.Num("RiderNumber", v.Key.RiderNumber);
  p.Num("CessionNumber", v.Key.CessionNumber);
  p.Text("CedingCompanyCode", v.CedingCompanyCode);
  p("TypeLetters", Chr(v.TypeLetter1) + Chr(v.TypeLetter2));
  PrintStatus(p, v.Status);
  p.Num("Number32", v.Number32);
  p.Num("Number36", v.Number36);
  p.Num("Byte40", v.Byte40);
  // std::to_string turns value and flag into digits even when their types are one byte wide.
  p("Value41", std::to_string(v.Value41) + " flag " + std::to_string(v.Flag41));
  p.Num("Date43", v.Date43);
  p.Num("Date47", v.Date47);
  // The ratio is printed only when its switch is set. The fixed seven decimals keep digits that a
  // stream would drop by default: 0.1234567 would be shown as 0.123457.
  if (v.RatioSwitch) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.7f", v.CededRatio);
    p("CededRatio", buf);
  }
  // Shown as the stored whole number, unlike Amount61 below, which is converted from cents.
  p.Num("CededAmount", v.CededAmount);
  p.Num("Number55", v.Number55);
  std::ostringstream f;
  f << "value " << int(v.Value59) << ", flags ";
  for (uint8_t x : v.Flags59) f << int(x);
  p("Byte59", f.str());
  p("Byte60", std::to_string(v.Value60) + " flag " + std::to_string(v.Flag60));
  p("Amount61", Cents(v.Amount61));
  p.Text("Text63", v.Text63);
  p.Num("Date88", v.Date88);
  p.Text("TreatyKey", v.TreatyKey);
  PrintStamp(p, v.ChangeStamp);
}

// Prints a decoded DC record. Its key fields are direct members, so the readable key is tested
// here and not through PrintKeyText.
void PrintDC(std::ostream& os, const tDCDecodedValues& v) {
  Printer p(os);
  p.Text("StoredKey", v.StoredKey);
  if (!v.KeyText.empty()) p.Text("KeyText", v.KeyText);
  p("ClaimNumbers", std::to_string(v.C1) + " " + std::to_string(v.C2) + " " + std::to_string(v.C3));
  p.Text("Text28", v.Text28);
  p.Text("Text48", v.Text48);
  p.Text("Text63", v.Text63);
  p.Text("Text66", v.Text66);
  p.Text("Text68", v.Text68);
  p.Text("Text70", v.Text70);
  p.Num("Number72", v.Number72);
  p.Num("Byte74", v.Byte74);
  p.Text("Text75", v.Text75);
  p.Num("Byte79", v.Byte79);
  p.Num("Number80", v.Number80);
  p.Num("Number81", v.Number81);
  p.Num("Number85", v.Number85);
  p.Num("Number89", v.Number89);
  p.Num("Number93", v.Number93);
  p.Num("Number95", v.Number95);
  p.Num("Number97", v.Number97);
  p.Text("Text99", v.Text99);
  for (size_t i = 0; i < 3; ++i) p.Text(("Comment" + std::to_string(i + 1)).c_str(), v.Comments[i]);
  // The label is built from the index in steps of four: Number429, Number433, Number437 and
  // Number441. The temporary string lives until the call ends, so c_str() stays valid for it.
  for (size_t i = 0; i < 4; ++i) p.Num(("Number" + std::to_string(429 + 4 * i)).c_str(), v.Numbers429[i]);
  p.Num("CreationDate", v.CreationDate);
  p.Num("Number449", v.Number449);
  p.Num("Number453", v.Number453);
  // Labelled in the same way: Amount457, Amount461 and Amount465.
  for (size_t i = 0; i < 3; ++i) p(("Amount" + std::to_string(457 + 4 * i)).c_str(), Cents(v.Amounts457[i]));
  p.Num("Value469", static_cast<int64_t>(v.Value469));
  p.Num("Value473", static_cast<int64_t>(v.Value473));
  for (size_t i = 0; i < 5; ++i)
    p(("Pair" + std::to_string(i + 1)).c_str(), std::to_string(v.PairNumbers[i]) + " " + Cents(v.PairAmounts[i]));
  // Three lists are built side by side, and each is printed as a single line below.
  std::ostringstream n, a, f;
  for (size_t i = 0; i < 6; ++i) n << (i ? " " : "") << v.Numbers517[i];
  for (size_t i = 0; i < 8; ++i) a << (i ? " " : "") << Cents(v.Amounts541[i]);
  for (uint8_t x : v.Flags573) f << int(x);
  f << " values";
  for (uint8_t x : v.Values573) f << " " << int(x);
  p("Numbers517", n.str());
  p("Amounts541", a.str());
  p("Flags573", f.str());
  for (size_t i = 0; i < 6; ++i) p.Text(("Name" + std::to_string(i + 1)).c_str(), v.Names577[i]);
  PrintStamp(p, v.ChangeStamp);
}

int Usage() {
  std::cerr << "usage: vtinforcedump [--type PO|RI|RE|DC] [--version VVVV] FILE\n"
               "       vtinforcedump --raw --type PO|RI|RE|DC [--version VVVV] [--record-length N] [--skip N] FILE\n";
  return 2;
}

// Gives the record length the layout needs, with the version choosing between current and old for
// PO, RI and RE; DC has one length for every version. The result 0 means an unknown type, which
// DumpIndexed relies on to refuse other files.
size_t LayoutLength(const std::string& type, const std::string& version) {
  if (type == "PO") return POLayoutForVersion(version) == tPOLayout::Current ? kPORecordLength : kPOOldRecordLength;
  if (type == "RI") return RILayoutForVersion(version) == tRILayout::Current ? kRIRecordLength : kRIOldRecordLength;
  if (type == "RE") return RELayoutForVersion(version) == tRELayout::Current ? kRERecordLength : kREOldRecordLength;
  if (type == "DC") return kDCRecordLength;
  return 0;
}

// Key services of an open file: the readable key text, and for RE files
// the rider and cession numbers at the key layout's segments (a rider
// segment stores the number + 1, a cession segment the number itself).
tKeyServices KeyServicesFor(const tIndexHeader& header, const std::string& type) {
  tKeyServices keys;
  // Header and type are captured by copy, so the function stays usable after the arguments are
  // gone.
  keys.SplitKey = [header, type](tInforceKey& key) {
    key.KeyText = DecodeKey(key.StoredKey, header);
    // The readable text is set for every type; the numbers are taken only for RE, and not when the
    // key mode is None.
    if (type != "RE" || header.KeyMode == tKeyMode::None) return;
    const tKeySegment& rider = header.Segments[2];
    const tKeySegment& cession = header.Segments[3];
    // Positions count from 1, and a position of 0 or one beyond the key leaves the number
    // untouched. The stored byte is the rider number + 1: a 1 gives rider 0 and a 3 gives rider 2.
    if (rider.Position > 0 && rider.Position <= key.StoredKey.size())
      key.RiderNumber = static_cast<uint8_t>(static_cast<uint8_t>(key.StoredKey[rider.Position - 1]) - 1);
    if (cession.Position > 0 && cession.Position <= key.StoredKey.size())
      key.CessionNumber = static_cast<uint8_t>(key.StoredKey[cession.Position - 1]);
  };
  return keys;
}

// Decodes and prints one record; false when it cannot be decoded.
bool PrintRecord(const std::string& type, const std::string& version, size_t recordLength, const std::string& image,
                 const tIndexHeader* header) {
  tCodecResult result;
  tKeyServices keys;
  if (header) keys = KeyServicesFor(*header, type);
  // Raw images come without a header, so the decoders get a null pointer for the key services.
  const tKeyServices* services = header ? &keys : nullptr;
  if (type == "PO") {
    tPODecodedValues v;
    tPOCodecContext ctx;
    ctx.Version = version;
    ctx.RecordLength = recordLength;
    ctx.Keys = services;
    result = PODecodeRecord(image, v, ctx);
    // Fields are printed only when decoding succeeded; after a failure the message below is the
    // only output.
    if (result) PrintPO(std::cout, v);
  } else if (type == "RI") {
    tRIDecodedValues v;
    tRICodecContext ctx;
    ctx.Version = version;
    ctx.RecordLength = recordLength;
    // The file's own key size replaces the context's default; without a header the default stays.
    if (header) ctx.KeyLength = header->KeySize;
    ctx.Keys = services;
    result = RIDecodeRecord(image, v, ctx);
    if (result) PrintRI(std::cout, v);
  } else if (type == "RE") {
    tREDecodedValues v;
    tRECodecContext ctx;
    ctx.Version = version;
    ctx.RecordLength = recordLength;
    if (header) ctx.KeyLength = header->KeySize;
    ctx.Keys = services;
    result = REDecodeRecord(image, v, ctx);
    if (result) PrintRE(std::cout, v);
  } else {
    // Only DC is left here: ToolMain and LayoutLength turn away any type other than the four
    // before a record is printed.
    tDCDecodedValues v;
    // The header supplies the DC settings in one call; for raw images a default context is used.
    tDCCodecContext ctx = header ? DCCodecContextFor(*header) : tDCCodecContext{};
    ctx.RecordLength = recordLength;
    result = DCDecodeValues(image, v, ctx);
    if (result) PrintDC(std::cout, v);
  }
  // A message is printed whenever there is one, also with a record that was decoded.
  if (!result.Message.empty()) std::cout << "  Message: " << result.Message << "\n";
  return result.Ok;
}

// Prints the records of a file of plain images. recordLength must be above 0, as it is used as a
// divisor; ToolMain puts the layout's length in place of 0.
int DumpRaw(const std::string& file, const std::string& type, const std::string& version, size_t recordLength,
            size_t skip) {
  std::string bytes, error;
  if (!tooling::ReadInputFile(file, bytes, error)) {
    std::cerr << "vtinforcedump: cannot open " << file << " (" << error << ")\n";
    return 1;
  }
  // Both numbers are unsigned, so a skip beyond the end would make the subtraction below wrap to a
  // huge count. Cut back to the size, it gives 0 records.
  if (skip > bytes.size()) skip = bytes.size();
  // Only whole records count: 1050 bytes with a skip of 50 and a length of 300 give 3 records and
  // a rest of 100.
  const size_t count = (bytes.size() - skip) / recordLength;
  std::cout << type << " records, version " << version << ", " << recordLength << " bytes each: " << count << "\n";
  int failures = 0;
  for (size_t r = 0; r < count; ++r) {
    std::cout << "Record " << (r + 1) << "\n";
    // A record that cannot be decoded does not stop the dump; it only turns the exit code to 1.
    if (!PrintRecord(type, version, recordLength, bytes.substr(skip + r * recordLength, recordLength), nullptr))
      ++failures;
  }
  const size_t rest = (bytes.size() - skip) % recordLength;
  if (rest) std::cout << "(" << rest << " bytes after the last whole record)\n";
  return failures ? 1 : 0;
}

// The nodes of the key tree in key order (an in-order walk from the root;
// a node met twice or a link outside the key file ends the walk).
std::vector<tIndexNode> NodesInOrder(tIdxFile& keyFile, const tIndexHeader& header, bool& damaged) {
  std::vector<tIndexNode> nodes;
  damaged = false;
  if (header.NumberOfKeys <= 0) return nodes;
  const int64_t size = keyFile.Size();
  std::vector<int32_t> stack;
  std::vector<int32_t> seen;
  int32_t at = header.TreeTop;
  // Reads the node at a byte position of the key file; false when the position lies inside the
  // header, the node would pass the end of the file or the read comes up short.
  auto read = [&](int32_t position, tIndexNode& node) {
    if (position < header.HeaderLength || position + header.NodeSize > size) return false;
    std::string b(header.NodeSize, '\0');
    if (keyFile.ReadAt(position, b.data(), b.size()) != static_cast<int64_t>(b.size())) return false;
    // The three links follow the key directly, each a 4-byte little-endian number.
    const auto* p = reinterpret_cast<const uint8_t*>(b.data()) + header.KeySize;
    node.Key = b.substr(0, header.KeySize);
    node.DataPosition = GetInt32LE(p);
    node.LeftLink = GetInt32LE(p + 4);
    node.RightLink = GetInt32LE(p + 8);
    return true;
  };
  // Holds the nodes whose left side is still being walked, each with its position; the last entry
  // is the next to be output.
  std::vector<std::pair<int32_t, tIndexNode>> path;
  // A second bound on the walk besides the seen list: with 3 keys the limit is 4, and the loop
  // ends once 5 nodes are out.
  const size_t limit = static_cast<size_t>(header.NumberOfKeys) + 1;
  // Link 0 means no child. For root B with children A and C, the walk stores B and A, outputs A at
  // its empty left link, then B, and follows B's right link to C.
  while ((at != 0 || !path.empty()) && nodes.size() <= limit) {
    if (at != 0) {
      tIndexNode node;
      // A position met before means the links form a loop or share a node. The nodes already
      // output are kept and the caller is told through damaged.
      if (!read(at, node) || std::find(seen.begin(), seen.end(), at) != seen.end()) {
        damaged = true;
        break;
      }
      seen.push_back(at);
      path.emplace_back(at, node);
      at = node.LeftLink;
    } else {
      // auto copies the entry, so position and node stay valid after pop_back.
      auto [position, node] = path.back();
      path.pop_back();
      nodes.push_back(node);
      at = node.RightLink;
    }
  }
  return nodes;
}

// Prints the records of an indexed file in key order. Type and version are taken by value, because
// empty ones are filled in from the header.
int DumpIndexed(const std::string& file, std::string type, std::string version) {
  tIdxFile dataFile, keyFile;
  tIndexHeader header;
  const std::string keyName = file + ".idx";
  // The key file counts only if it exists; without one, the data file is expected to hold the
  // nodes itself.
  const bool twoFiles = platform::FileExists(platform::FindExisting(keyName));
  // With a single file the same object is passed as key file and data file.
  if (!OpenIndexedFile(file, twoFiles ? keyName : file, file, false, true, twoFiles ? keyFile : dataFile, dataFile,
                       header)) {
    std::cerr << "vtinforcedump: cannot open " << file << "\n";
    return 1;
  }
  tIdxFile& nodes = twoFiles ? keyFile : dataFile;
  // A type or version from the command line takes precedence over the header's.
  if (type.empty()) type = header.FileType;
  if (version.empty()) version = header.Version;
  const size_t layoutLength = LayoutLength(type, version);
  if (layoutLength == 0) {
    std::cerr << "vtinforcedump: " << file << " is a \"" << header.FileType << "\" file, not PO, RI, RE or DC\n";
    return 1;
  }
  size_t recordLength = EffectiveRecordLength(header);
  // A header without a usable record length falls back on the length of the layout.
  if (recordLength == 0) recordLength = layoutLength;
  // Longer records than the layout are accepted, but shorter ones would leave the decoder without
  // all its fields, so they are refused.
  if (recordLength < layoutLength) {
    std::cerr << "vtinforcedump: records of " << recordLength << " bytes are shorter than the " << type
              << " layout of version " << version << " (" << layoutLength << " bytes)\n";
    return 1;
  }
  bool damaged = false;
  // The whole key order is collected before anything is printed, so damage is known by then,
  // though it is reported after the records.
  const std::vector<tIndexNode> inOrder = NodesInOrder(nodes, header, damaged);
  std::cout << type << " file, version " << version << ", key size " << int(header.KeySize) << ", " << recordLength
            << "-byte records, " << header.NumberOfKeys << " keys\n";
  int failures = 0;
  size_t n = 0;
  for (const tIndexNode& node : inOrder) {
    std::cout << "Record " << ++n << " key [" << Shown(DecodeKey(node.Key, header)) << "]\n";
    std::string image(recordLength, '\0');
    // The node's data position is the byte offset of the record. A short read is counted as a
    // failure and the next key is tried.
    if (dataFile.ReadAt(node.DataPosition, image.data(), recordLength) != static_cast<int64_t>(recordLength)) {
      std::cout << "  (record at " << node.DataPosition << " cannot be read)\n";
      ++failures;
      continue;
    }
    if (!PrintRecord(type, version, recordLength, image, &header)) ++failures;
  }
  // The records found before the damage have been printed by now; this makes the exit code 1 even
  // if they all decoded.
  if (damaged) {
    std::cout << "(the key tree is damaged; the walk stopped)\n";
    ++failures;
  }
  return failures ? 1 : 0;
}

}  // namespace

// Reads the options and hands over to DumpIndexed or DumpRaw. A wrong command line gives exit code
// 2.
static int ToolMain(int argc, char** argv) {
  std::string type, version, file;
  size_t recordLength = 0, skip = 0;
  bool raw = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Takes the following argument as the option's value and moves i past it. At the end of the
    // line it gives an empty text, which counts as an option not given.
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (a == "--type") {
      type = next();
    } else if (a == "--version") {
      version = next();
    } else if (a == "--record-length") {
      // An empty or non-numeric text gives 0, which stands for the layout's length. This value and
      // --skip are passed on to DumpRaw only.
      recordLength = std::strtoul(next().c_str(), nullptr, 10);
    } else if (a == "--skip") {
      skip = std::strtoul(next().c_str(), nullptr, 10);
    } else if (a == "--raw") {
      raw = true;
    } else if (!a.empty() && a[0] != '-' && file.empty()) {
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty()) return Usage();
  // An empty type passes here, because an indexed file can supply it from its header.
  if (!type.empty() && type != "PO" && type != "RI" && type != "RE" && type != "DC") return Usage();
  if (!raw) return DumpIndexed(file, type, version);
  // Raw images have no header to tell their type, so it must be given.
  if (type.empty()) return Usage();
  // These defaults serve raw images only; DumpIndexed uses the version in the header.
  if (version.empty()) version = type == "DC" ? "000a" : "015a";
  const size_t layoutLength = LayoutLength(type, version);
  if (recordLength == 0) recordLength = layoutLength;
  // As for indexed files, a length above the layout's is allowed: the decoder then gets the longer
  // image.
  if (recordLength < layoutLength) {
    std::cerr << "vtinforcedump: records of " << recordLength << " bytes are shorter than the " << type
              << " layout of version " << version << " (" << layoutLength << " bytes)\n";
    return 1;
  }
  return DumpRaw(file, type, version, recordLength, skip);
}

// RunTool turns an exception from the body into a message and exit code 1.
int main(int argc, char** argv) {
  return tooling::RunTool("vtinforcedump", [&] { return ToolMain(argc, argv); });
}
