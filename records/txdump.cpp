/*
 * Turns decoded transaction records into lines of text, and walks a database file and its key file
 * to print them. The Describe functions take values that are already unpacked and return their
 * lines without reading anything; DumpTXDatabase does the reading, lets the record objects unpack,
 * and passes their values on. The data file goes through the shared object N7TX, which is closed
 * before and after use, while the key file has an object of its own. The key file's first record
 * gives the length of the others, so it has to be read before them.
 */
#include "records/txdump.h"

#include <cstdio>

#include "platform/file.h"
#include "records/dumpforms.h"
#include "records/extract.h"
#include "records/txreader.h"
#include "records/txwriter.h"

namespace {

// Widens every integer to 64 bits first, so that a one-byte field comes out as a number; streamed
// as it is, a uint8_t of 65 would print as "A".
std::string N(int64_t v) { return std::to_string(v); }

std::string Ch(char c) { return QuoteChar(c); }

std::string Suffix(const tKeySuffix& s) { return KeySuffixText(s); }

std::string Pair(const tTXValuePair& p) { return N(p.Number) + " " + N(p.Byte); }

std::string Group(const tTXNumberGroup& g) { return N(g.First) + " " + N(g.Second) + " " + N(g.Third); }

std::string DisabilityText(const tDisabilityRecord& r) {
  return "present " + N(r.Present) + " class " + TXQuoted(r.OccupationClass) + " kinds " + Ch(r.BenefitKind1) +
         Ch(r.BenefitKind2) + " periods " + N(r.BenefitPeriod1) + " " + N(r.BenefitPeriod2) + " elimination " +
         N(r.EliminationPeriod);
}

std::string Fraction(double v) { return FixedDecimals(v, 6); }

}  // namespace

std::string TXQuoted(const std::string& text) { return QuoteBytes(text); }

// Two upper-case digits per byte with a blank between them: "A" followed by a line feed gives "41
// 0A", and an empty string gives an empty one.
std::string TXHex(const std::string& bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    // Room for two digits and the closing zero. The cast to unsigned char keeps it at two: where
    // char is signed, byte E9 would otherwise be widened to FFFFFFE9 and cut to "FFF".
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", static_cast<unsigned char>(bytes[i]));
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

std::vector<std::string> DescribeX1(const tX1Values& v) {
  return {"record length " + N(v.RecordLength),
          "report date " + N(v.ReportDate),
          "run date " + N(v.RunDate),
          "run time " + N(v.RunTime),
          "program code " + TXQuoted(v.ProgramCode),
          "program version " + TXQuoted(v.ProgramVersion),
          "reserved " + TXQuoted(v.Reserved),
          "CF numbers " + N(v.CFNumber[0]) + " " + N(v.CFNumber[1]) + " " + N(v.CFNumber[2]),
          "number 4 " + N(v.Number4),
          "user " + TXQuoted(v.UserCode),
          "flags " + N(v.Flag1) + " " + N(v.Flag2) + " business type " + N(v.BusinessType),
          "CF name text " + TXQuoted(v.CFNameText),
          "CF key " + TXQuoted(v.CFKey),
          "processing office " + TXQuoted(v.ProcessingOffice),
          "CF text " + TXQuoted(v.CFText8)};
}

std::vector<std::string> DescribeX2(const tX2Values& v) {
  return {"identifier " + N(v.Identifier) + " " + TXQuoted(v.IdentifierText),
          "policy key " + TXQuoted(v.PolicyKey),
          "key suffix " + Suffix(v.KeySuffix),
          "name " + TXQuoted(v.FirstName) + " " + TXQuoted(v.MiddleName) + " " + TXQuoted(v.LastName) + " " +
              TXQuoted(v.NameSuffix),
          "full name " + TXQuoted(v.FullName),
          "combined key " + TXQuoted(v.CombinedKeyText),
          "numbers 1 2 " + N(v.Number1) + " " + N(v.Number2),
          "flags byte interval " + N(v.Interval) + " sex " + Ch(v.Sex) + " mode " + Ch(v.ModeLetter) + " D " +
              N(v.FlagD) + " tobacco " + Ch(v.TobaccoClass),
          "status byte A " + N(v.FlagA) + " B " + N(v.FlagB) + " number " + N(v.StatusNumber) + " letter " +
              Ch(v.StatusLetter),
          "bytes 1 2 3 " + N(v.Byte1) + " " + N(v.Byte2) + " " + N(v.Byte3),
          "numbers 3 4 5 " + N(v.Number3) + " " + N(v.Number4) + " " + N(v.Number5),
          "value pairs " + Pair(v.Pair1) + " / " + Pair(v.Pair2),
          "group " + Group(v.Group),
          "byte 4 C " + N(v.FlagC) + " number " + N(v.Byte4Number),
          "bytes 5 6 7 8 " + N(v.Byte5) + " " + N(v.Byte6) + " " + N(v.Byte7) + " " + N(v.Byte8),
          "codes " + N(v.Code1) + " " + N(v.Code2),
          "packed text " + TXQuoted(v.PackedText) + " tenth byte " + N(v.PackedTenthByte),
          "text A " + TXQuoted(v.TextA),
          "text B " + TXQuoted(v.TextB),
          "text 10 " + TXQuoted(v.Text10),
          "fraction " + Fraction(v.Fraction),
          "text 50 " + TXQuoted(v.Text50)};
}

std::vector<std::string> DescribeX3(const tX3Values& v) {
  std::string bytes, numbers;
  // The arrays are read from index 1, so that an index equals the field's number in the label;
  // element 0 is not shown. The blank goes before each entry but the first, which leaves none at
  // the end.
  for (int i = 1; i <= 10; ++i) bytes += (i > 1 ? " " : "") + N(v.Byte[i]);
  for (int i = 1; i <= 8; ++i) numbers += (i > 1 ? " " : "") + N(v.Number[i]);
  return {"key suffix " + Suffix(v.KeySuffix),
          "bytes 1-10 " + bytes,
          "group " + Group(v.Group),
          "code byte flags " + N(v.CodeFlag7) + N(v.CodeFlag6) + N(v.CodeFlag5) + " number " + N(v.CodeNumber) +
              " kind " + Ch(v.KindLetter),
          "insured byte sex " + Ch(v.Sex) + " class " + Ch(v.ClassCode) + " tobacco " + Ch(v.TobaccoClass),
          "numbers 1-8 " + numbers,
          "dates " + N(v.Date1) + " " + N(v.Date2),
          "count " + N(v.Count),
          "policy key " + TXQuoted(v.PolicyKey),
          "disability " + DisabilityText(v.Disability),
          "period type " + N(v.PeriodType),
          "transaction text " + TXQuoted(v.TransactionText),
          "text 50 " + TXQuoted(v.Text50)};
}

std::vector<std::string> DescribeX4(const tX4Values& v) {
  std::string amounts, numbers;
  for (int i = 1; i <= 11; ++i) amounts += (i > 1 ? " " : "") + N(v.Amount[i]);
  // The index carries on the field numbers of the amounts, so this loop starts at 12, and the test
  // for the separator has to name the same start.
  for (int i = 12; i <= 17; ++i) numbers += (i > 12 ? " " : "") + N(v.Number[i]);
  return {"code text " + TXQuoted(v.CodeText),
          "number 1 " + TXQuoted(v.ShareCode),
          "text 10 " + TXQuoted(v.Text10),
          "policy key " + TXQuoted(v.PolicyKey),
          "byte 1 " + N(v.Byte1),
          "numbers 2 3 " + TXQuoted(v.Number2Text) + " " + TXQuoted(v.Number3Text),
          "flags E " + N(v.FlagE) + " F " + N(v.FlagF) + " G " + N(v.FlagG) + " H " + N(v.FlagH) + " J " +
              N(v.FlagJ) + " split " + N(v.SplitCode) + " multiplicity " + N(v.Multiplicity) + " sign " +
              N(v.SignFlag),
          "amounts 1-11 " + amounts,
          "share byte P " + N(v.FlagP) + " Q " + N(v.FlagQ) + " code " + Ch(v.ShareCodeChar),
          "share amount " + N(v.ShareAmount),
          "status direction " + N(v.Direction) + " rate class " + N(v.RateClass) + " sign " + N(v.Sign) +
              " rate " + N(v.Rate),
          "numbers 12-17 " + numbers,
          "last byte " + N(v.LastByte) + " duration " + N(v.Duration),
          "working values " + N(v.WorkingValue1) + " " + N(v.WorkingValue2),
          "totals " + N(v.TotalA) + " " + N(v.TotalB) + " " + N(v.TotalC) + " " + N(v.TotalD) + " " + N(v.TotalE) +
              " net " + N(v.Net)};
}

// The treaty key is shown twice, as its text and as the three numbers decoded with it, so that a
// key that does not read as numbers can still be recognised. The source codes likewise appear as
// numbers and then as texts.
std::vector<std::string> DescribeX5(const tX5Values& v) {
  std::string codes, texts;
  for (int i = 1; i <= 11; ++i) codes += (i > 1 ? " " : "") + N(v.SourceCode[i]);
  std::vector<std::string> out = {"numbers field " + TXQuoted(v.TreatyKey) + " as numbers " + N(v.Number1) + " " +
                                      N(v.Number2) + " " + N(v.Number3),
                                  "source codes " + codes};
  std::string sources;
  for (int i = 1; i <= 11; ++i) sources += (i > 1 ? " " : "") + tX5Class::SourceCodeText(v.SourceCode[i]);
  // The eleven texts are joined first and quoted as one string, so there is a single pair of
  // quotes around them all.
  out.push_back("source texts " + TXQuoted(sources));
  // The rate texts count from 0, unlike the source codes above, and take a line each: "rate text
  // 0" to "rate text 9".
  for (int k = 0; k < 10; ++k) out.push_back("rate text " + N(k) + " " + TXQuoted(v.RateText[k]));
  return out;
}

std::vector<std::string> DescribeX9(const tX9Values& v) {
  std::string three, numbers;
  for (int i = 1; i <= 5; ++i) three += (i > 1 ? " " : "") + N(v.Three[i]);
  // Number is indexed by field number from 8 to 18. Fields 5 to 7 are held apart, in Wide[1] to
  // Wide[3], and are printed under their field numbers.
  for (int i = 8; i <= 18; ++i) numbers += (i > 8 ? " " : "") + N(v.Number[i]);
  return {"numbers 1-3 " + N(v.Number1) + " " + N(v.Number2) + " " + N(v.Number3),
          "number 4 " + N(v.Number4),
          "text " + TXQuoted(v.Text7),
          "three-byte numbers " + three,
          "numbers 5-7 " + N(v.Wide[1]) + " " + N(v.Wide[2]) + " " + N(v.Wide[3]),
          "numbers 8-18 " + numbers};
}

std::vector<std::string> DescribeFileDef(const tTXFileDefValues& v) {
  return {"blanks " + TXQuoted(v.Blanks) + " date " + N(v.ReportDate) + " length less 8 " + N(v.LengthLess8) +
              " byte 11 " + N(v.Byte11),
          "file code " + TXQuoted(v.FileCode) + " key record length " + N(v.KeyRecordLength) + " byte 15 " +
              N(v.Byte15) + " version " + TXQuoted(v.Version)};
}

std::vector<std::string> DescribeKey(const tTXKeyValues& v) {
  return {"share code " + TXQuoted(v.ShareCode) + " treaty " + TXQuoted(v.TreatyCode) + " reason " +
              TXQuoted(v.Reason),
          "insured " + Pair(v.InsuredRef) + " base " + Pair(v.BaseRef) + " coverage bytes " + N(v.CoverageByte1) +
              " " + N(v.CoverageByte2) + " " + N(v.CoverageByte3),
          "policy key " + TXQuoted(v.PolicyKey) + " flag " + N(v.OldFlag) + " X3 sequence " + N(v.X3Sequence) +
              " first X2 " + N(v.FirstX2Record)};
}

namespace {

void Print(std::ostream& out, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) out << "  " << l << '\n';
}

// Keeps the directory out of the dump, so that the same file gives the same text wherever it lies:
// "/data/run/tx.dat" gives "tx.dat". A path without a slash is returned whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Either name may be empty, and its part is then skipped. A data file that cannot be opened ends
// the dump at once, before the key file; one that opens but that N7TX does not accept sets the
// result to 1 and the key file is still dumped.
int DumpTXDatabase(const std::string& dataFile, const std::string& keyFile, std::ostream& out) {
  int rc = 0;
  if (!dataFile.empty()) {
    // Tries the file by itself first, so that a wrong path is reported while N7TX still has
    // whatever files it had open.
    platform::tFile probe;
    if (const platform::tIoResult r = probe.Open(dataFile, platform::tOpenMode::ReadOnly); !r.Ok()) {
      out << "cannot open " << dataFile << '\n';
      return 1;
    }
    probe.Close();
    tN7TXClass& tx = N7TX;
    tx.CloseFiles();
    tx.OpenExisting(dataFile, true);
    out << "file " << BaseName(dataFile) << " version " << tx.X1.Version << " record length "
        << tx.DataFile->RecordSize << " records " << tx.DataFile->RecordCount() << '\n';
    if (tx.Opened) {
      // Starts at the first record, so that the n printed below is the record's place in the file,
      // counted from 0.
      tx.SeekRecord(0);
      // Indexed by the value of tTXRecordKind, so the names have to stay in the order of that
      // enumeration and a new kind needs an entry here.
      static const char* const kNames[] = {"X1", "X2", "X3", "X4", "X5", "X9", "none", "unknown"};
      for (int64_t n = 0;; ++n) {
        const tTXRecordKind kind = tx.ReadNextRecord();
        // The loop has no count of its own; a kind of None is what ends it.
        if (kind == tTXRecordKind::None) break;
        out << "record " << n << ' ' << kNames[static_cast<size_t>(kind)] << '\n';
        switch (kind) {
          case tTXRecordKind::X1: Print(out, DescribeX1(tx.X1.V)); break;
          case tTXRecordKind::X2: Print(out, DescribeX2(tx.X2.V)); break;
          case tTXRecordKind::X3: Print(out, DescribeX3(tx.X3.V)); break;
          case tTXRecordKind::X4: Print(out, DescribeX4(tx.X4.V)); break;
          case tTXRecordKind::X5: Print(out, DescribeX5(tx.X5.V)); break;
          case tTXRecordKind::X9: Print(out, DescribeX9(tx.X9.V)); break;
          // A kind without a description is shown by its bytes, cut to the record size because Raw
          // may hold more than one record's length.
          default: out << "  bytes " << TXHex(tx.Raw.substr(0, tx.DataFile->RecordSize)) << '\n'; break;
        }
      }
    } else {
      out << "not opened\n";
      rc = 1;
    }
    // Runs whether or not the file was accepted, so that N7TX does not keep the dumped file open
    // for the next user.
    tx.CloseFiles();
  }
  if (!keyFile.empty()) {
    tN7TXKeyClass file;
    // The length of the key records is not known yet, so the file is opened with the definition
    // record's own 20 bytes as the record size.
    if (!file.Open(keyFile, 20, true)) {
      out << "cannot open " << keyFile << '\n';
      return 1;
    }
    tN7TXFileDefClass def;
    // ReadRecord copies into the caller's buffer without sizing it, so the 20 bytes must be there
    // before the call.
    def.Raw.assign(20, '\0');
    try {
      file.ReadRecord(def.Raw.data());
    } catch (const tTXIOError&) {
      out << "definition record cut short\n";
      return 1;
    }
    def.Unpack();
    const uint16_t length = def.V.KeyRecordLength;
    // Goes back to the start and counts again with the real length. For a file of 600 bytes and a
    // length of 60, the count changes from 30 to 10.
    file.Reset(length);
    out << "key file " << BaseName(keyFile) << " record length " << length << " records " << file.RecordCount()
        << '\n';
    out << "definition\n";
    Print(out, DescribeFileDef(def.V));
    // The layout depends on the record length, so it is set before the first key is unpacked.
    file.Key.SetLayout(length);
    std::string record(length, '\0');
    int64_t n = 0;
    try {
      while (file.ReadRecord(record.data())) {
        // After the reset the definition record comes round again as record 0 and is passed over,
        // being printed already. It still counts: n is 1 after it and 2 at the first key, which is
        // printed as "key 1".
        if (n++ == 0) continue;
        file.Key.Raw = record;
        // The width of the policy number is taken from Xtr as it stands during the dump, not from
        // the definition record.
        file.Key.Unpack(Xtr.PolicyNumberWidth);
        out << "key " << n - 1 << '\n';
        Print(out, DescribeKey(file.Key.V));
        out << "  bytes " << TXHex(record) << '\n';
      }
    } catch (const tTXIOError& e) {
      // Keys printed before the failure stay in the output. A last record cut short arrives here
      // too, with the reader's own message, and the result becomes 1.
      out << "key file: " << e.what() << '\n';
      rc = 1;
    }
  }
  return rc;
}
