// A statement file reads the same in the process that wrote it as in a
// process started afresh: whatever settings the writers leave behind, the
// dump made here after the writes and the dump tool's run on the same file
// agree byte for byte, for both families, both encodings and every version.
// Right-aligned text fields read back as they were written.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/valueoptions.h"
#include "files/cfrecord.h"
#include "files/disability.h"
#include "platform/ui.h"
#include "records/soatx.h"
#include "records/soatxdump.h"
#include "records/soavl.h"
#include "records/soavldump.h"
#include "statementcopy.h"
#include "support/test_util.h"

namespace samereadtest {

// Copies a file record by record through the record objects, the decoded
// fields whole from input to output; the output takes the version `version`
// of the writer's settings (the value the settings hold is left behind).
void CopyTx(const std::string& in, const std::string& out, uint8_t version) {
  tN7SOATXClass input;
  input.OpenTXFiles(false, true, 0, in);
  SOAOptions.TransactionFileVersion = version;
  tN7SOATXClass output;
  output.OpenTXFiles(true, false, 0, out);
  statementcopy::CopyTxRecords(input, output, version);
}

// The same for a valuation file; `stored` is the settings' valuation version
// (0 for file versions 0 and 1, else the file version less 1).
void CopyVl(const std::string& in, const std::string& out, uint8_t stored) {
  tN7SOAVLClass input;
  input.OpenVLFiles(false, true, 0, in);
  SOAOptions.ValuationFileVersion = stored;
  tN7SOAVLClass output;
  output.OpenVLFiles(true, false, 0, out);
  statementcopy::CopyVlRecords(input, output);
}

std::string DumpHere(const std::string& path) {
  std::ostringstream out;
  if (IsValuationFile(path)) {
    DumpSOAVLFile(path, out);
  } else {
    DumpSOATXFile(path, out);
  }
  return out.str();
}

// The lines of a dump that name a field, e.g. "  CFKey=".
std::vector<std::string> FieldLines(const std::string& dump, const std::string& field) {
  std::vector<std::string> lines;
  std::istringstream in(dump);
  for (std::string l; std::getline(in, l);)
    if (l.rfind("  " + field + "=", 0) == 0) lines.push_back(l);
  return lines;
}

class SoaSameRead : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetUi(platform::MakeUnattendedUi());
    SOAOptions = tSOAOptions{};
    ValueOptions = tValueOptions{};
    DisabilityOptions = tDisabilityOptions{};
    CF.Calc = tCFCalculatedType{};
    SOAOptions.DataPath = dir.path() + "/";
    for (const char* tool : {"tools/soagen.py", "tools/soavlgen.py"}) {
      auto r = vttest::Run({vttest::Python(), vttest::SourcePath(tool), dir.path()});
      ASSERT_EQ(r.exitCode, 0) << r.err;
    }
  }
  vttest::TempDir dir;
};

TEST_F(SoaSameRead, WrittenThenReadInOneProcessAsAfresh) {
  // Each copy is written under its own version; the versions go down so
  // that the settings left behind differ from a fresh process's for most files.
  struct tCopy {
    const char* from;
    const char* to;
    uint8_t version;
  };
  const tCopy tx[] = {
      {"n7TXv2.VTX", "tx2.soa", 2}, {"n7TXv1.VTX", "tx1.soa", 1}, {"n7TXv2.VTX", "tx2.VTX", 2},
      {"n7TXv1.VTX", "tx1.VTX", 1}, {"n7TXv0.VTX", "tx0.VTX", 0}, {"n7TXv0.VTX", "tx0.soa", 0},
  };
  const tCopy vl[] = {
      {"n7VLv3.VTX", "vl3.soa", 2}, {"n7VLv2.VTX", "vl2.soa", 1}, {"n7VLv3.VTX", "vl3.VTX", 2},
      {"n7VLv0.VTX", "vl0.VTX", 0}, {"n7VLv1.VTX", "vl1.soa", 0}, {"n7VLv2.VTX", "vl2.VTX", 1},
  };
  for (const tCopy& c : tx) CopyTx(c.from, c.to, c.version);
  for (const tCopy& c : vl) CopyVl(c.from, c.to, c.version);
  // What the writers leave: transaction version 0, valuation version 1.
  ASSERT_EQ(SOAOptions.TransactionFileVersion, 0);
  ASSERT_EQ(SOAOptions.ValuationFileVersion, 1);
  std::vector<std::string> names;
  for (const tCopy& c : tx) names.push_back(c.to);
  for (const tCopy& c : vl) names.push_back(c.to);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string here = DumpHere(dir / name);
    const vttest::RunResult fresh = vttest::Run({vttest::BinPath("vtsoadump"), dir / name});
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err;
    EXPECT_EQ(here, fresh.out);
    EXPECT_EQ(here.find("did not fit"), std::string::npos);
  }
}

// A text file decodes to the values the binary file it was copied from
// decodes to, read under settings other than the writer's: the key numbers
// of the insured and coverage records, the valuation header's CF key, FEINs
// and currency. The valuation fields the text form stores right-aligned and
// reads as stored (the trailer's company FEIN and treaty code, the header's
// company FEIN when shorter than its field) keep the blanks that pad them
// on the left: the binary value right-aligned in the field's width, one
// width per record that has the field (0: read alike).
TEST_F(SoaSameRead, TextDecodesLikeItsBinarySource) {
  struct tPadded {
    std::string field;
    std::vector<size_t> widths;
  };
  struct tCase {
    const char* binary;
    const char* text;
    uint8_t version;
    bool valuation;
    std::vector<std::string> fields;
    std::vector<tPadded> padded;
  };
  const tCase cases[] = {
      {"n7TXv2.VTX", "t2.soa", 2, false, {"KeyNumber5", "KeyNumber3"}, {}},
      {"n7TXv1.VTX", "t1.soa", 1, false, {"KeyNumber5", "KeyNumber3"}, {}},
      {"n7TXv0.VTX", "t0.soa", 0, false, {"KeyNumber5", "KeyNumber3"}, {}},
      {"n7VLv3.VTX", "v3.soa", 2, true, {"CFKey", "ReinsurerFEIN", "CurrencyIdentifier"},
       {{"TreatyCode", {0, 10}}, {"CompanyFEIN", {9, 9}}}},
      {"n7VLv2.VTX", "v2.soa", 1, true, {"CFKey"}, {{"TreatyCode", {0, 10}}, {"CompanyFEIN", {9, 9}}}},
  };
  // "  Field=\"value\"" with the value right-aligned in `width`.
  auto padded = [](const std::string& line, size_t width) {
    const size_t open = line.find('"');
    const std::string value = line.substr(open + 1, line.size() - open - 2);
    return width <= value.size() ? line : line.substr(0, open + 1) + std::string(width - value.size(), ' ') + value + "\"";
  };
  for (const tCase& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.valuation) {
      CopyVl(c.binary, c.text, c.version);
    } else {
      CopyTx(c.binary, c.text, c.version);
    }
    // Read under settings other than the writer's.
    SOAOptions.TransactionFileVersion = c.version == 0 ? 2 : 0;
    SOAOptions.ValuationFileVersion = c.version == 0 ? 2 : 0;
    const std::string binary = DumpHere(dir / c.binary), text = DumpHere(dir / c.text);
    for (const std::string& field : c.fields) {
      SCOPED_TRACE(field);
      const std::vector<std::string> b = FieldLines(binary, field), t = FieldLines(text, field);
      ASSERT_FALSE(b.empty());
      EXPECT_EQ(b, t);
    }
    for (const tPadded& p : c.padded) {
      SCOPED_TRACE(p.field);
      std::vector<std::string> b = FieldLines(binary, p.field);
      ASSERT_EQ(b.size(), p.widths.size());
      for (size_t i = 0; i < b.size(); ++i) b[i] = padded(b[i], p.widths[i]);
      EXPECT_EQ(FieldLines(text, p.field), b);
    }
  }
}

// Short values in the right-aligned text fields: the transaction header's
// come back as they were written, without the blanks that pad them on the
// left; the valuation header's and trailer's are read as the file stores
// them (the header's FEINs without trailing blanks).
TEST_F(SoaSameRead, RightAlignedTextsReadBackAsWritten) {
  SOAOptions.ValuationFileVersion = 2;
  {
    tN7SOAVLClass out;
    out.OpenVLFiles(true, false, 0, "short.soa");
    out.V1->Data.CFKey = "TESTCF";
    out.V1->Data.ReinsurerFEIN = "1234";
    out.V1->Data.CompanyFEIN = "98765";
    out.V1->Data.CurrencyIdentifier = "C";
    out.WriteV1();
    out.V9->Data.TreatyCode = "TREATY-01";
    out.V9->Data.CompanyFEIN = "555";
    out.V9->Data.RecordCount = 2;
    out.DiskTrailer();
    out.CloseFile();
  }
  SOATXSource = tSOATXSource{};
  SOAOptions.TransactionFileVersion = 2;
  {
    tN7SOATXClass out;
    out.OpenTXFiles(true, false, 0, "short2.soa");
    out.T1->Data.ReinsFEIN = "12";
    out.T1->Data.CompanyFEIN = "3456";
    out.T1->Data.CurrencyIdentifier = "$";
    out.WriteT1();
    out.WriteT9();
    out.CloseFile();
  }
  const std::string vl = vttest::ReadFile(dir / "short.soa");
  ASSERT_FALSE(vl.empty());
  EXPECT_NE(vl.find("      TESTCF"), std::string::npos);  // as the file holds it
  EXPECT_NE(vl.find(" TREATY-01"), std::string::npos);
  struct {
    const char* file;
    const char* line;
  } cases[] = {
      {"short.soa", "  CFKey=\"      TESTCF\""},
      {"short.soa", "  ReinsurerFEIN=\"     1234\""},
      {"short.soa", "  CompanyFEIN=\"    98765\""},
      {"short.soa", "  CurrencyIdentifier=\"  C\""},
      {"short.soa", "  TreatyCode=\" TREATY-01\""},
      {"short.soa", "  CompanyFEIN=\"      555\""},
      {"short2.soa", "  ReinsFEIN=\"12\""},
      {"short2.soa", "  CompanyFEIN=\"3456\""},
      {"short2.soa", "  CurrencyIdentifier=\"$\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string dump = DumpHere(dir / c.file);
    EXPECT_NE(dump.find(std::string(c.line) + "\n"), std::string::npos) << dump;
  }
}

}  // namespace samereadtest
