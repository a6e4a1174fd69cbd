// vtxtrdump: shows an extract file as the suite reads it: the layout file
// and section used, the record length and count, every field the layout
// defines, and the decoded values of every record (values that differ from
// their empty default).
//
//   vtxtrdump [options] FILE
//     --info                 layout and locators only
//     --rewrite              rewrite every record with its values encoded
//                            (the file must not be in use)
//     --monthly-face POLICY SEQ INSURED MONTH [Y]
//                            the face of a month of a monthly-face trailer file
//     --mark-used POLICY SEQ INSURED MONTH
//                            looks the month up in the "Y" form, then marks the
//                            policy's available trailers used
//     --user ABC             the user code of update stamps
//     --clock YYYYMMDDHHMM   the run clock of update stamps
//     --system CODE --currdir DIR --sysdir DIR --company CC
//                            the settings the layout file search uses
//     --split-combined-last-name --split-suffix --retained-from-face
//                            the configuration switches of the decoding
// Exit code 0, or 2 for a bad command line, 1 when the file cannot be opened.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/globals.h"
#include "records/extract.h"
#include "records/monthlyface.h"
#include "tools/toolrun.h"

namespace {

// Quotes a string so that its bytes can be read back from one printed line. Control bytes, bytes
// from 127 up, the quote and the backslash become \x and two hex digits, so the bytes 41 0A 22
// print as "A\x0A\x22". Escaping the quote and backslash keeps the closing quote and the escapes
// unambiguous.
std::string Show(const std::string& s) {
  std::string out = "\"";
  // The unsigned type matters: where plain char is signed, byte 0x81 would widen to a negative int
  // and print as FFFFFF81 instead of 81.
  for (unsigned char c : s) {
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// A zero character prints as #0 without quotes, which sets it apart from a blank, printed as " ".
std::string ShowChar(char c) { return c == 0 ? std::string("#0") : Show(std::string(1, c)); }

std::string ShowAmount(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.4f", d);
  return buf;
}

void Line(const std::string& name, const std::string& value) { std::printf("  %s: %s\n", name.c_str(), value.c_str()); }

// The P overloads print a value only when it differs from the default d, and the argument type
// picks the format. On an equal match a plain overload wins over a template, so strings, bool,
// char and double never reach the integer template.
void P(const char* name, const std::string& v, const std::string& d) {
  if (v != d) Line(name, Show(v));
}
void P(const char* name, bool v, bool d) {
  if (v != d) Line(name, v ? "yes" : "no");
}
void P(const char* name, char v, char d) {
  if (v != d) Line(name, ShowChar(v));
}
void P(const char* name, double v, double d) {
  if (v != d) Line(name, ShowAmount(v));
}
// Takes the remaining scalar types. The cast to int64_t makes small integers print as numbers and
// also accepts enumerations. A float would match here rather than the double overload and lose its
// fraction, so fields holding fractions need to be double.
template <typename T>
void P(const char* name, T v, T d) {
  if (v != d) Line(name, std::to_string(static_cast<int64_t>(v)));
}
// Compares element by element and prints just the elements that differ, with a zero-based index:
// if only the third one changed, the single line is name[2]. The built name is a temporary that
// lives until the inner P call returns, which is long enough for c_str().
template <typename T, size_t N>
void P(const char* name, const std::array<T, N>& v, const std::array<T, N>& d) {
  for (size_t i = 0; i < N; ++i) P((std::string(name) + "[" + std::to_string(i) + "]").c_str(), v[i], d[i]);
}
// Shows the whole status record on one line as decimal byte values, even if a single byte differs.
// Bytes 65, 32 and 0 print as "65 32 0".
void P(const char* name, const tXtrStatusRecord& v, const tXtrStatusRecord& d) {
  if (v == d) return;
  std::string s;
  for (uint8_t b : v) s += (s.empty() ? "" : " ") + std::to_string(b);
  Line(name, s);
}

// Uses the member name both as label and as access path, so it works only where v and d are in
// scope as the values and their defaults. Members whose label differs from the name, or which sit
// in a nested struct, call P directly.
#define F(x) P(#x, v.x, d.x)

// Prints the decoded values of the record last read into x. A missing line means that the value
// equals its default, not that the layout lacks the field. The policy key and the four Read...
// values at the end are printed for every record, so even an otherwise empty record gives output.
void DumpValues(const tXtrClass& x) {
  const tXtrCalculatedType& v = x.V;
  // Value-initialised once per call and never changed; it is the reference for every comparison
  // below.
  const tXtrCalculatedType d{};
  Line("PolicyKey", Show(v.PolicyKey));
  P("KeyCodeText", v.KeyParts.Form2, d.KeyParts.Form2);
  P("CoverageDigits", v.KeyParts.Form3, d.KeyParts.Form3);
  P("PolicySequence", v.KeyParts.KeyByte12, d.KeyParts.KeyByte12);
  P("InsuredNumber", v.KeyParts.KeyByte13, d.KeyParts.KeyByte13);
  F(CodeSO); F(ExtendedKey);
  F(AxTA); F(CAxxxxxxxT); F(LxxxxAL); F(LxxxxP); F(ExxxxxL); F(ExxxxxR); F(MIxxA); F(MIxxP); F(POxxxxF);
  F(RxxT); F(COxxxxxxxxI); F(COL); F(UsedFlag); F(RxxNxxxE); F(COxxxxxCxxE); F(PackedFlag1); F(PackedFlag2);
  F(TableRating); F(FlatExtra1Years); F(FlatExtra1Rate); F(FlatExtra2Years); F(FlatExtra2Rate);
  P("NamePrefix", v.InsuredName.NamePrefix, d.InsuredName.NamePrefix);
  P("FirstName", v.InsuredName.FirstName, d.InsuredName.FirstName);
  P("MiddleName", v.InsuredName.MiddleName, d.InsuredName.MiddleName);
  P("LastName", v.InsuredName.LastName, d.InsuredName.LastName);
  P("NameSuffix", v.InsuredName.NameSuffix, d.InsuredName.NameSuffix);
  P("FullName", v.InsuredName.FullName, d.InsuredName.FullName);
  F(Birthdate); F(MAX); F(FaceAmount); F(AxxUN); F(BAxxxxxF); F(CashValue); F(ActualIssueAge); F(LxxxxRxM);
  F(LxxxxRxY); F(CAxxxxxxxD); F(OriginCode); F(FAxP);
  F(ConversionOrigDate); F(IxxxxxxD); F(POxxxxD); F(CH); F(SET); F(ExxxxxC); F(NOxxxxD); F(RxxOR); F(PA);
  F(ExxxxxD); F(COUxxR); F(COUxxF); F(COUxxC); F(AxVA); F(SEX); F(CU); F(BxxxxxxM);
  F(PRExxxxxO); F(AxxO); F(OVxxxxxxxPxxxST); F(OVxxxxxxxPxxxSU); F(OVxxxxxxxAxxxST); F(OVxxxxxxxAxxxSU);
  F(OVxxxxxxxPxxxP); F(OVxxxxxxxPxxxA); F(OVxxxxxxxD); F(OVxxxxxxxC); F(OVxxxxxxxR); F(OVxxxxxxxPxxxL);
  F(OVxxxxxxxAxxxP); F(OVxxxxxxxAxxxFxxxx1); F(OVxxxxxxxAxxxFxxxx2); F(OVxxxxxxxPxxxFxxxx1);
  F(OVxxxxxxxPxxxFxxxx2);
  F(CodeCharacters); F(RxxR); F(MANxxxxxxxxxxx_); F(MANxxxxxxxxxxxS); F(CL); F(SMxxx_);
  F(StatusRecord); F(PreviousStatus); F(StatusNinety); F(Duration); F(DBxOR);
  F(B); F(RxxOA); F(IssueAge); F(ConversionOrigAge); F(RatingAge); F(PAY); F(Exxxxx_); F(PremiumBasis);
  F(TRxxxxxEY); F(TRxxxxxC); F(ST); F(PremiumMode); F(PL); F(IxxxxxxI); F(CC); F(FourWayCode); F(EXxxxxA);
  F(SCA); F(RxxNxxxQ); F(ConversionOrigPolicy); F(ConversionOrigPlan); F(AxIA); F(AxxNC); F(LxxxxN); F(COV);
  F(AxxUMxxT); F(AxxPxxxxP); F(BOxxB); F(ORxxxExxxxxxxxxxx_);
  for (int g = 0; g < kXtrCoverageGroupCount; ++g) {
    const tXtrCoverageValues& c = v.Coverage[static_cast<size_t>(g)];
    const tXtrCoverageValues& e = d.Coverage[static_cast<size_t>(g)];
    // Becomes true as soon as the layout has a field for at least one element of the group. A
    // group without one is skipped even if its values differ from the defaults.
    bool used = false;
    for (int el = 0; el < kXtrCoverageElementCount; ++el)
      used = used || x.Has(CoverageField(g, static_cast<XtrCoverageElement>(el)));
    if (c == e || !used) continue;  // a group the layout does not describe
    // The group name is put in front of each label, because the same element names recur in every
    // group.
    const std::string n = XtrCoverageGroupName(g) + ".";
    P((n + "CoverageCode").c_str(), c.CoverageCode, e.CoverageCode);
    P((n + "CoverageNumberC").c_str(), c.CoverageNumberC, e.CoverageNumberC);
    P((n + "CoverageNumberF").c_str(), c.CoverageNumberF, e.CoverageNumberF);
    P((n + "CoverageAmountLO").c_str(), c.CoverageAmountLO, e.CoverageAmountLO);
    P((n + "CoverageAmountLX").c_str(), c.CoverageAmountLX, e.CoverageAmountLX);
    P((n + "CoverageAmountO").c_str(), c.CoverageAmountO, e.CoverageAmountO);
    P((n + "CoverageAmountN").c_str(), c.CoverageAmountN, e.CoverageAmountN);
    P((n + "CoverageRating").c_str(), c.CoverageRating, e.CoverageRating);
    P((n + "CoveragePresent").c_str(), c.CoveragePresent, e.CoveragePresent);
    P((n + "CoverageFlagP").c_str(), c.CoverageFlagP, e.CoverageFlagP);
    P((n + "CoverageFlagLT").c_str(), c.CoverageFlagLT, e.CoverageFlagLT);
    P((n + "CoverageFlagR").c_str(), c.CoverageFlagR, e.CoverageFlagR);
    P((n + "CoverageFlagMT").c_str(), c.CoverageFlagMT, e.CoverageFlagMT);
  }
  F(MAR); F(UxxxxxxxxIN); F(RxxORD); F(TYP); F(TRxxxxxT); F(RxxAB); F(TRxxxxxE); F(RatePlanCode);
  F(StampUser); F(StampDateTime); F(TextPart); F(TextParts);
  F(CededAmount); F(CExxxAA); F(OxxxxxxxxxxC); F(OxxxxxxxxxxR); F(RetainedAmount); F(AxxUA); F(PRExxxxxT);
  F(STxxP); F(MIxxExxxxxxxxP);
  F(DisabilityPresent); F(OccupationText); F(PeriodText); F(PeriodNumber); F(PeriodLetter); F(PeriodChoice);
  F(EliminationNumber); F(EliminationText); F(ValueKind); F(ReinsurerText);
  F(MonthlyAmount); F(MonthlyNumber13); F(MonthlyCode); F(MonthlyByte); F(MonthlyValue16); F(MonthlyValue17);
  F(MonthlyValue18); F(DCAmount); F(DCNumber); F(DCText); F(DCFlag); F(PYNumber1); F(PYAmount2); F(PYAmount3);
  // These four are members of the extract object itself, not of its value record, so they have no
  // default to compare with.
  Line("ReadIssueAge", std::to_string(x.ReadIssueAge));
  Line("ReadActualIssueAge", std::to_string(x.ReadActualIssueAge));
  Line("ReadRatingAge", std::to_string(x.ReadRatingAge));
  Line("ReadRetainedAmount", std::to_string(x.ReadRetainedAmount));
}

#undef F

// Reports what the object holds after a successful open, so it must run after OpenFile. It reads
// no records.
void DumpLayout(const tXtrClass& x, const std::string& file) {
  std::printf("file: %s\n", file.c_str());
  std::printf("layout: %s\n", x.LayoutFileName.empty() ? "(none)" : x.LayoutFileName.c_str());
  std::printf("record length: %u\n", x.RecordLength);
  std::printf("record count: %d\n", x.RecordCount);
  std::printf("eight-digit dates: %s\n", x.EightDigitDates ? "yes" : "no");
  std::printf("policy-number width: %u\n", x.PolicyNumberWidth);
  std::printf("name format: %u\n", x.NameFormat);
  std::printf("four-character rate: %s\n", x.Layout.FourCharacterRate ? "yes" : "no");
  std::printf("kept widths: E %u, EL %u\n", x.Layout.KeptWidthE, x.Layout.KeptWidthEL);
  // The codes of all groups go on this one line; the line break comes from the start of the
  // "locators" text below. Groups with a zero code are left out.
  std::printf("trailer codes:");
  for (int g = 0; g < kXtrCoverageGroupCount; ++g) {
    const char c = x.Layout.TrailerCode[static_cast<size_t>(g)];
    if (c != 0) std::printf(" %s %s", XtrCoverageGroupName(g).c_str(), ShowChar(c).c_str());
  }
  std::printf("\nlocators:\n");
  for (uint16_t i = 0; i < kXtrLocatorCount; ++i) {
    const XtrLocator& l = x.Loc(i);
    // Undefined locators are skipped, so the list holds just the fields this layout supplies, in
    // locator index order.
    if (l.Defined()) std::printf("  %-22s %4u %3u\n", XtrFieldName(i).c_str(), l.Position, l.Width);
  }
}

// Writes to stderr to keep stdout for the dump, and returns the exit code so that callers can
// write "return Usage()".
int Usage() {
  std::fprintf(stderr,
               "usage: vtxtrdump [--info|--rewrite|--monthly-face P S I M [Y]|--mark-used P S I M] [--user U]\n"
               "                 [--clock YYYYMMDDHHMM] [--system C] [--currdir D] [--sysdir D] [--company C]\n"
               "                 [--split-combined-last-name] [--split-suffix] [--retained-from-face] FILE\n");
  return 2;
}

}  // namespace

// Parses the whole command line into globals and locals first, because the settings must be in
// place before a file is opened. Then one of three paths runs: the monthly-face lookup, the
// rewrite, or the dump, which "info" cuts short after the layout.
static int ToolMain(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string mode = "dump";
  std::vector<std::string> lookup;
  std::string file;
  // Fixed defaults instead of the real user and time: two runs with the same options work with the
  // same stamp values. The options --user and --clock replace them.
  UserCode = "ABC";
  ProgramInfo.RunYear = 2015;
  ProgramInfo.RunMonth = 4;
  ProgramInfo.RunDay = 15;
  ProgramInfo.RunHour = 13;
  ProgramInfo.RunMinute = 7;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the value of an option and moves i past it, so the loop does not see the value as an
    // argument of its own. When nothing follows, the result is an empty string.
    auto next = [&]() -> std::string { return i + 1 < args.size() ? args[++i] : std::string(); };
    if (a == "--info" || a == "--rewrite") {
      // Dropping the two dashes gives the mode name, "--info" becoming "info". If several mode
      // options are given, the last one decides.
      mode = a.substr(2);
    } else if (a == "--monthly-face" || a == "--mark-used") {
      mode = a.substr(2);
      // Takes the next four arguments whatever they look like, in the order policy, sequence,
      // insured, month. FILE must therefore not stand between them.
      for (int k = 0; k < 4; ++k) lookup.push_back(next());
      // Looks at the following argument before taking it, since it may already be FILE. Only an
      // exact "Y" is consumed, as a fifth entry that is tested further down.
      if (mode == "monthly-face" && i + 1 < args.size() && args[i + 1] == "Y") lookup.push_back(next());
    } else if (a == "--user") {
      UserCode = next();
    } else if (a == "--clock") {
      const std::string c = next();
      // The length check protects the substr calls below, which throw when they start beyond the
      // end of the string. For 202401311545 the parts are 2024, 1, 31, 15 and 45.
      if (c.size() != 12) return Usage();
      ProgramInfo.RunYear = static_cast<uint16_t>(std::atoi(c.substr(0, 4).c_str()));
      ProgramInfo.RunMonth = static_cast<uint16_t>(std::atoi(c.substr(4, 2).c_str()));
      ProgramInfo.RunDay = static_cast<uint16_t>(std::atoi(c.substr(6, 2).c_str()));
      ProgramInfo.RunHour = static_cast<uint16_t>(std::atoi(c.substr(8, 2).c_str()));
      ProgramInfo.RunMinute = static_cast<uint16_t>(std::atoi(c.substr(10, 2).c_str()));
    } else if (a == "--system") {
      SystemCode = next();
    } else if (a == "--currdir") {
      CurrDir = next();
    } else if (a == "--sysdir") {
      SysDir = next();
    } else if (a == "--company") {
      CompanyCode = next();
    } else if (a == "--split-combined-last-name") {
      XtrOptions.SplitCombinedLastName = true;
    } else if (a == "--split-suffix") {
      XtrOptions.SplitSeparateSuffix = true;
    } else if (a == "--retained-from-face") {
      XtrOptions.RetainedFromFace = true;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else if (file.empty()) {
      // Exactly one file name is accepted; a second one ends in the usage text.
      file = a;
    } else {
      return Usage();
    }
  }
  if (file.empty() || (!lookup.empty() && lookup.size() < 4)) return Usage();

  if (mode == "monthly-face" || mode == "mark-used") {
    tTrailer_MonthlyFace& t = MonthlyFace;
    // The second argument is true only for the mode that goes on to change the file, so a plain
    // lookup does not ask for that.
    if (!t.OpenFile(file, mode == "mark-used", false)) return 1;
    tKeySuffix parts;
    // The number is narrowed to one byte, so sequence and insured number have to lie between 0 and
    // 255; 256 would become 0.
    parts.KeyByte12 = static_cast<uint8_t>(std::atoi(lookup[1].c_str()));
    parts.KeyByte13 = static_cast<uint8_t>(std::atoi(lookup[2].c_str()));
    const int month = std::atoi(lookup[3].c_str());
    t.ResetLastKey();
    // Marking always looks up in the "Y" form; a plain lookup does so only when the fifth entry
    // was given.
    const bool yForm = mode == "mark-used" || lookup.size() > 4;
    const int32_t face = t.GetMonthlyFace(lookup[0], parts, yForm, month);
    std::printf("face: %d\n", face);
    // Printed before any marking, so these lines show the state the lookup left behind.
    std::printf("last key: %s\n", Show(t.LastKey).c_str());
    std::printf("year to mark: %u, last year: %u\n", t.YearToMark, t.LastYear);
    // Takes no key of its own and relies on what the lookup left in the object, so it must come
    // after GetMonthlyFace and before CloseFile.
    if (mode == "mark-used") t.MarkUsedTrailers();
    t.CloseFile();
    return 0;
  }

  tXtrClass& x = Xtr;
  if (!x.OpenFile(file, mode == "rewrite", false)) {
    std::fprintf(stderr, "vtxtrdump: %s cannot be opened as an extract file\n", file.c_str());
    return 1;
  }
  if (mode == "rewrite") {
    // An open can succeed and still leave the file read-only; this stops the run before the first
    // record is handled.
    if (x.ReadOnly()) return 1;
    int32_t n = 0;
    while (x.CurrentRecord < x.RecordCount) {
      // Decodes a record and writes it back before the next one is read. The first failure ends
      // the run with code 1 and no count, although the records before it have already been through
      // UpdateRecord.
      if (!x.ReadRecord() || !x.UpdateRecord()) return 1;
      ++n;
    }
    std::printf("rewritten: %d records\n", n);
    return 0;
  }
  DumpLayout(x, file);
  if (mode == "info") return 0;
  std::printf("records:\n");
  while (x.CurrentRecord < x.RecordCount) {
    // The number is saved before the read, because ReadRecord moves CurrentRecord on; that step is
    // also what ends the loop.
    const int32_t n = x.CurrentRecord;
    if (!x.ReadRecord()) return 1;
    std::printf("record %d%s\n", n, x.IsHeaderOrTrailer() ? " (header or trailer)" : "");
    // Header and trailer records are dumped like the others and differ only in the note on their
    // heading line.
    DumpValues(x);
  }
  return 0;
}

int main(int argc, char** argv) {
  // The result of RunTool, not that of ToolMain directly, becomes the exit code of the process.
  return tooling::RunTool("vtxtrdump", [&] { return ToolMain(argc, argv); });
}
