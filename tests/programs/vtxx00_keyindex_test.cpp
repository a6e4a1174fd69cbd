// The file manager's key index on the stored bytes of indexed data files:
// display texts, the balanced rebuild and deletes against the independent
// generator (tools/idxgen.py), round trips checked by the engine's own
// search and the file checker, the node listing against a reviewed golden,
// Create New File for every kind, and the refusals of damaged files and
// failed writes as the probe (tests/helpers/keyindexprobe.cpp) shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "files/idxcheck.h"
#include "files/idxengine.h"
#include "files/keyencoding.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "files/newfiles.h"
#include "platform/ui.h"
#include "programs/vtxx00/lib/keyindex.h"
#include "support/silent_ui.h"
#include "support/test_names.h"
#include "support/test_util.h"
#include "programs/vtxx00_testui.h"

namespace {

using namespace vttest::names;
using vtxx00test::AnsweringUi;

// Looping over unsigned char keeps bytes from 0x80 up positive, so c >> 4 stays within 0 to 15 and
// indexes the digit table. The byte 0xAB becomes "ab", high digit first, which is the form the
// generator's steps and the probe's addhex argument use.
std::string Hex(const std::string& bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The tests fill this by position, as in GenFile{"PO", 25, 392, "015a", true}, so the order of the
// fields is part of its use. A default-made one describes a single file of type TY with 9-byte
// keys and 100-byte records.
struct GenFile {
  std::string type = "TY";
  int keySize = 9;
  int recordLength = 100;
  std::string version = "000a";
  // True puts the keys in a second file named like the data file plus ".idx"; false keeps nodes
  // and records together in one file.
  bool pair = false;
};

// Runs the independent generator on a list of steps.
void Generate(const TempDir& dir, const std::string& out, const GenFile& g, const std::vector<std::string>& steps) {
  // The step list lies beside the output as out + ".ops". A second call for the same output
  // overwrites both.
  std::string ops = out + ".ops";
  std::string text;
  for (const std::string& s : steps) text += s + "\n";
  WriteFile(ops, text);
  std::vector<std::string> argv = {vttest::Python(), SourcePath("tools/idxgen.py"), "--out", out, "--type", g.type,
                                   "--key-size", std::to_string(g.keySize), "--record-length",
                                   std::to_string(g.recordLength), "--version", g.version};
  if (g.pair) argv.push_back("--pair");
  argv.push_back(ops);
  RunResult r = vttest::Run(argv, {}, dir.path());
  // A failed ASSERT in a helper returns from the helper alone. The calling test runs on and then
  // fails at its own first use of the output.
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Builds one write step: key "AB" with record "a" gives "W 4142 61". A key shorter than the key
// size is passed on as it is, without padding.
std::string WriteStep(const std::string& key, const std::string& record) { return "W " + Hex(key) + " " + Hex(record); }

// Many files from one start of the generator (a start costs far more than a
// small file): each job is the generator's command line and its steps.
struct GenJob {
  std::string out;
  GenFile g;
  std::vector<std::string> steps;
};
// Gives the same result as one Generate call per job, but Python starts once. Each job becomes one
// line of jobs.txt with its arguments separated by tabs, so a path may hold blanks but neither a
// tab nor a line break.
void GenerateAll(const TempDir& dir, const std::vector<GenJob>& jobs) {
  std::string lines;
  for (const GenJob& j : jobs) {
    std::string text;
    for (const std::string& s : j.steps) text += s + "\n";
    WriteFile(j.out + ".ops", text);
    // "--pair" is a switch without a value, so it brings its own leading tab and leaves nothing
    // behind when it is off. An empty field would reach the generator as an empty argument.
    lines += "--out\t" + j.out + "\t--type\t" + j.g.type + "\t--key-size\t" + std::to_string(j.g.keySize) +
             "\t--record-length\t" + std::to_string(j.g.recordLength) + "\t--version\t" + j.g.version +
             (j.g.pair ? "\t--pair" : "") + "\t" + j.out + ".ops\n";
  }
  WriteFile(dir / "jobs.txt", lines);
  // The generator reads its arguments from sys.argv, so the driver replaces that list before each
  // call of main. The job list is opened once, before the first replacement, which is why
  // sys.argv[2] can still name it. The first job that fails ends the driver with code 1 and the
  // jobs after it are not made.
  const std::string driver =
      "import sys\n"
      "sys.dont_write_bytecode = True\n"
      "sys.path.insert(0, sys.argv[1])\n"
      "import idxgen\n"
      "for line in open(sys.argv[2]):\n"
      "    sys.argv = ['idxgen.py'] + line.rstrip('\\n').split('\\t')\n"
      "    if idxgen.main() != 0:\n"
      "        sys.exit(1)\n";
  RunResult r = vttest::Run({vttest::Python(), "-c", driver, SourcePath("tools"), dir / "jobs.txt"}, {}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
}

// Gives a test its own directory and a user interface that answers with one fixed button and
// collects the message texts. Tests count those texts, so a message nobody expected shows up as a
// wrong count.
class KeyIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cancel is the starting answer, so a question to overwrite something is declined unless the
    // test calls Answer with another button.
    Answer(platform::btnCancel);
    TemporaryDirectory = dir.path() + "/";  // the trace of opened files
  }
  void TearDown() override {
    // The installed interface holds a pointer to texts, a member of this fixture. It has to go
    // before the fixture does, or a later message would be written into a destroyed vector.
    platform::SetUi(nullptr);
    TemporaryDirectory.clear();
  }
  void Answer(platform::Button b) {
    // Starts the count afresh, so after a change of button the indexes into texts begin at 0
    // again.
    texts.clear();
    platform::SetUi(std::make_unique<AnsweringUi>(&texts, b));
  }
  std::vector<std::string> texts;
  TempDir dir;
};

// Draws from 26 capitals and 10 digits, and the callers seed the generator with constants, so a
// failing key comes back on the next run. Repeats are possible, above all with short keys; callers
// that need distinct keys filter them.
std::string RandomKey(std::mt19937& rng, size_t n) {
  static const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string k;
  for (size_t i = 0; i < n; ++i) k += chars[rng() % 36];
  return k;
}

// ---- display texts ---------------------------------------------------------------------------------

TEST_F(KeyIndexTest, KeyDisplayTextTable) {
  // No file is opened here: the display depends on Header, Template and the hooks, which the test
  // sets directly. Settings stay in force from one block to the next, so each block resets what it
  // changed.
  tKeyClass ki;
  auto header = [](uint8_t keySize, tKeyMode mode, uint8_t a, uint8_t b, const std::string& type) {
    tIndexHeader h = ClearedHeader();
    h.KeySize = keySize;
    // A node is the key followed by three 4-byte numbers, hence 12 bytes more than the key. The
    // last two of them are the prior and the next link.
    h.NodeSize = static_cast<uint16_t>(keySize + 12);
    h.KeyMode = mode;
    h.FoldedLength = a;
    h.CheckCharacters = b;
    h.TextLength = keySize;
    h.FileType = type;
    return h;
  };
  // None: the stored key as it is, upper-cased unless the keys live in an ".IDX" file.
  ki.Header = header(6, tKeyMode::None, 0, 0, "TY");
  EXPECT_EQ(ki.KeyDisplayText("ab12cd"), "AB12CD");
  ki.Template.KeyFileFlag = true;
  EXPECT_EQ(ki.KeyDisplayText("ab12cd"), "ab12cd");
  ki.Template.KeyFileFlag = false;
  // Folded and checked keys are decoded by the layout.
  ki.Header = header(12, tKeyMode::Folded, 10, 2, "SS");
  std::string folded = EncodeKey("ABCDEFGHIJKL", ki.Header);
  EXPECT_NE(folded, "ABCDEFGHIJKL");
  EXPECT_EQ(ki.KeyDisplayText(folded), DecodeKey(folded, ki.Header));
  ki.Header = header(12, tKeyMode::Checked, 10, 3, "SS");
  std::string checked = EncodeKey("ABCDEFGHIJKL", ki.Header);
  EXPECT_EQ(ki.KeyDisplayText(checked), UpperAscii(DecodeKey(checked, ki.Header)));
  // Plain keys with a key prefix: two flag characters after the prefix,
  // from bit 7 of the stored prefix read backwards.
  ki.Header = header(12, tKeyMode::Plain, 10, 0, "SS");
  // The ten prefix characters are stored in reverse, so character 1 of the readable key is
  // stored[9] and character 10 is stored[0]. Their top bits carry two 5-bit numbers: readable
  // characters 6 to 10 make the first flag, 1 to 5 the second.
  ki.Template.KeyPrefixLength = 10;
  std::string stored = "5432100000XY";  // no bit 7: '0' and a blank
  std::string shown = ki.KeyDisplayText(stored);
  EXPECT_EQ(shown.substr(10, 2), "0 ");
  stored[9] = static_cast<char>(stored[9] | 0x80);  // R char 1: 16 for the second flag
  stored[0] = static_cast<char>(stored[0] | 0x80);  // R char 10: 1 for the first flag
  stored[4] = static_cast<char>(stored[4] | 0x80);  // R char 6: 16 for the first flag
  shown = ki.KeyDisplayText(stored);
  // The first flag is '0' plus its number: 1 + 16 = 17 gives 'A'. The second is 'I' plus its
  // number: 16 gives 'Y'. A second flag of zero is shown as a blank and not as 'I', as the check
  // before these bits were set shows.
  EXPECT_EQ(shown.substr(10, 2), std::string(1, static_cast<char>('0' + 17)) + static_cast<char>('I' + 16));
  // Ten prefix characters, two flags and the two stored characters after the prefix, "XY", make
  // 14.
  EXPECT_EQ(shown.size(), 14u);
  ki.Template.KeyPrefixLength = 0;
  // An old policy file without a key layout: plain, prefix 10, in memory only.
  ki.Header = header(10, tKeyMode::None, 0, 0, "PO");
  std::string old = "0987654321";
  old[5] = static_cast<char>(old[5] | 0x80);  // R char 5: 1 for the second flag
  shown = ki.KeyDisplayText(old);
  // No top bit is set among readable characters 6 to 10, so the first flag is '0'; the second has
  // the number 1 and becomes 'J'.
  EXPECT_EQ(shown.substr(10, 2), "0J");
  // The plain layout is assumed for the display alone. Were it left in Header, a later write of
  // the header would change the file's key layout.
  EXPECT_EQ(ki.Header.KeyMode, tKeyMode::None);
  EXPECT_EQ(ki.Header.FoldedLength, 0);
  // A company key with its name; a treaty key with the special display; '~' as 'z'.
  ki.Header = header(2, tKeyMode::None, 0, 0, "CO");
  // The name comes from a hook, so this needs no company files. The code is passed in as stored,
  // and the result follows it after a colon.
  ki.CompanyNameHook = [](const std::string& code) { return code == "01" ? std::string("First Life") : std::string("?"); };
  EXPECT_EQ(ki.EntryText("01"), "01: First Life");
  ki.Header = header(9, tKeyMode::None, 0, 0, "TY");
  EXPECT_EQ(ki.EntryText("abcdefghi"), "ABCDEFGHI");
  ki.SpecialDisplay = true;
  // The special display puts the 6th and 7th key characters in front. They are taken from the
  // stored key, so they stay lower case here while the key itself is upper-cased.
  EXPECT_EQ(ki.EntryText("abcdefghi"), "fg: ABCDEFGHI");
  ki.SpecialDisplay = false;
  // The 'z' shown for '~' stays lower case although the rest of the key is upper-cased, so it can
  // be told from a real 'Z'. The text of a deleted key, checked next, keeps its lower-case letters
  // as well.
  EXPECT_EQ(ki.EntryText("~bc      "), "zBC      ");
  EXPECT_EQ(ki.EntryText(DeletedKey(9)), "zDeleted ");
}

TEST(KeyIndexKinds, NewFileKindTable) {
  EXPECT_EQ(NewFileKindOf("PO").Kind, 1);
  EXPECT_EQ(NewFileKindOf("co").Kind, 4);
  EXPECT_EQ(NewFileKindOf("CO").KeyLength, 2);
  EXPECT_EQ(NewFileKindOf("DV").KeyLength, 30);
  EXPECT_EQ(NewFileKindOf("05").Kind, 5);
  EXPECT_EQ(NewFileKindOf("05").Description, "Plan Header File");
  EXPECT_EQ(NewFileKindOf("ZZ").Kind, 0);
  EXPECT_EQ(NewFileKindOf("261").Kind, 5);  // low 8 bits of the number
  EXPECT_EQ(NewFileKindOf("TR").Refusal,
            "You cannot create a new Valuation file of type TR from this program.  Contact VeltraSystems for assistance.");
  EXPECT_EQ(NewFileKindOf("CF").Refusal,
            "You cannot create a new file of type CF from this program.  Contact VeltraSystems for assistance.");
}

// ---- the rebuild and deletes against the generator ------------------------------------------------

TEST_F(KeyIndexTest, RebalanceMatchesTheGeneratorByteForByte) {
  std::mt19937 rng(7);
  // One to four keys are few enough to work out the root by hand; a thousand compares a deep tree
  // through the bytes alone.
  for (int n : {1, 2, 3, 4, 1000}) {
    SCOPED_TRACE(n);
    std::vector<std::string> steps;
    // The set keeps the keys distinct, but it also hands them back sorted. The shuffle below gives
    // an insertion order that differs from the key order, so the rebuild has something to move.
    std::set<std::string> keys;
    while (static_cast<int>(keys.size()) < n) keys.insert(RandomKey(rng, 9));
    std::vector<std::string> order(keys.begin(), keys.end());
    std::shuffle(order.begin(), order.end(), rng);
    for (const std::string& k : order) steps.push_back(WriteStep(k, std::string(100, static_cast<char>('a' + rng() % 26))));
    std::string ours = dir / ("ours" + std::to_string(n)), theirs = dir / ("theirs" + std::to_string(n));
    Generate(dir, ours, GenFile{}, steps);
    // Added after the first file is made: both files get the same writes in the same order, and
    // the generator rebuilds just the second. The key class then has to bring the first to the
    // same bytes.
    steps.push_back("R");
    Generate(dir, theirs, GenFile{}, steps);
    tKeyClass ki;
    ASSERT_TRUE(ki.OpenFile(ours));
    ASSERT_TRUE(ki.Rebalance());
    // Taken while the file is still open, since the byte comparison has to wait for CloseFiles.
    int32_t top = ki.NodeNumberOf(ki.Header.TreeTop);
    ki.CloseFiles();
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
    // Indexed by the number of keys, with entry 0 as a filler. The root is node n / 2 + 1: one key
    // gives 1, two and three give 2, four give 3. The array ends at four, hence the test on n
    // before it is read.
    const int roots[] = {0, 1, 2, 2, 3};
    if (n <= 4) {
      EXPECT_EQ(top, roots[n]);
    }
  }
}

TEST_F(KeyIndexTest, FourKeysGiveThePartsShape) {
  std::vector<std::string> steps;
  for (std::string k : {"DD", "BB", "AA", "CC"}) steps.push_back(WriteStep(k, std::string(100, 'r')));
  std::string path = dir / "four";
  Generate(dir, path, GenFile{"TY", 2, 100}, steps);
  tKeyClass ki;
  ASSERT_TRUE(ki.OpenFile(path));
  ASSERT_TRUE(ki.Rebalance());
  // Position 3 is the root, its prior is 2 (whose prior is 1), its next 4.
  EXPECT_EQ(ki.NodeNumberOf(ki.Header.TreeTop), 3);
  // Reads a node and returns its prior and next links as node numbers, 0 for no child. SeekNode
  // must come first, because ReadKeyNode takes the node at the current position. With 2-byte keys
  // the links start at 2 + 4 = 6 and 2 + 8 = 10.
  auto node = [&](int32_t n) {
    ki.SeekNode(n);
    std::string b;
    EXPECT_TRUE(ki.ReadKeyNode(b));
    return std::make_pair(ki.NodeNumberOf(GetInt32LE(reinterpret_cast<const uint8_t*>(b.data()) + 6)),
                          ki.NodeNumberOf(GetInt32LE(reinterpret_cast<const uint8_t*>(b.data()) + 10)));
  };
  // After the rebuild the nodes stand in key order: AA is 1, BB 2, CC 3 and DD 4. CC is therefore
  // the root, with BB before it and DD after it.
  EXPECT_EQ(node(3), std::make_pair(2, 4));
  EXPECT_EQ(node(2), std::make_pair(1, 0));
  EXPECT_EQ(node(1), std::make_pair(0, 0));
  EXPECT_EQ(node(4), std::make_pair(0, 0));
}

TEST_F(KeyIndexTest, DeletesMatchTheGeneratorByteForByte) {
  // The first file holds keys and records together, the second is a pair, so the delete is checked
  // both where one file changes and where two do.
  for (const GenFile& g : {GenFile{}, GenFile{"PO", 25, 392, "015a", true}}) {
    SCOPED_TRACE(g.type);
    std::mt19937 rng(11);
    std::vector<std::string> steps, keys;
    std::set<std::string> seen;
    while (keys.size() < 40) {
      std::string k = RandomKey(rng, static_cast<size_t>(g.keySize));
      // The set just filters repeats; the vector keeps the insertion order. Indexes 3, 17 and 30
      // thus mean the same keys in the generator's steps and in the calls below.
      if (seen.insert(k).second) keys.push_back(k);
    }
    for (const std::string& k : keys) steps.push_back(WriteStep(k, std::string(static_cast<size_t>(g.recordLength), 'q')));
    std::string ours = dir / ("ours" + g.type), theirs = dir / ("theirs" + g.type);
    Generate(dir, ours, g, steps);
    for (int i : {3, 17, 30}) steps.push_back("D " + Hex(keys[static_cast<size_t>(i)]));
    // The generator needs a separate rebuild after its deletes, while DeleteNodes below is called
    // alone. The equal bytes show that it rebuilds the tree as part of the delete.
    steps.push_back("R");
    Generate(dir, theirs, g, steps);
    tKeyClass ki;
    ki.Template.KeyFileFlag = g.pair;
    ASSERT_TRUE(ki.OpenFile(ours));
    // All node numbers are gathered before anything is deleted, because the rebuild inside
    // DeleteNodes numbers the nodes anew.
    std::vector<int32_t> nodes;
    for (int i : {3, 17, 30}) {
      ASSERT_TRUE(ki.FindKey(keys[static_cast<size_t>(i)]));
      // FindKey leaves the position it found in the shared IndexEngine, where the next search
      // replaces it, so it is read at once.
      nodes.push_back(ki.NodeNumberOf(IndexEngine.LastNodePosition));
    }
    ASSERT_TRUE(ki.DeleteNodes(nodes));
    EXPECT_EQ(ki.KeyCount(), 37);
    EXPECT_EQ(ki.Header.NumberDeleted, 3);
    ki.CloseFiles();
    EXPECT_EQ(ReadFile(ours), ReadFile(theirs));
    if (g.pair) {
      EXPECT_EQ(ReadFile(ours + ".idx"), ReadFile(theirs + ".idx"));
    }
  }
}

TEST_F(KeyIndexTest, DeleteIsAllOrNothing) {
  std::vector<std::string> steps;
  for (std::string k : {"AAA", "BBB", "CCC"}) steps.push_back(WriteStep(k, std::string(100, 'r')));
  std::string path = dir / "three";
  Generate(dir, path, GenFile{"TY", 3, 100}, steps);
  std::string before = ReadFile(path);
  tKeyClass ki;
  ASSERT_TRUE(ki.OpenFile(path));
  // A node beyond the key count (or twice the same) marks nothing at all.
  EXPECT_FALSE(ki.DeleteNodes({1, 4}));
  EXPECT_FALSE(ki.DeleteNodes({2, 2}));
  ki.CloseFiles();
  EXPECT_EQ(ReadFile(path), before);
  // One message for each of the two refused calls.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "Delete operation was unsuccessful");
}

// ---- round trips --------------------------------------------------------------------------------------

struct RoundTripCase {
  // Becomes the last part of the test's name, so it has to be unique within the suite and may hold
  // just letters, digits and underscores.
  const char* name;
  std::string type;
  bool pair;
  tKeyMode mode;  // pairs only
  uint8_t keySize;
  uint16_t recordLength;
  // Goes into Template.KeyPrefixLength. With 0, AddKey writes the stored key over the start of the
  // record, which the test has to allow for when it compares.
  uint8_t prefix;
};

class KeyIndexRoundTrip : public KeyIndexTest, public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(KeyIndexRoundTrip, AddsDeletesAndRebuildsKeepEveryRecord) {
  const RoundTripCase& c = GetParam();
  std::string path = dir / c.type;
  {
    tIdxFile data, keys;
    tIndexHeader h;
    // The directory is given with a drive in front, but the file lands in the test's own
    // directory, where it is opened below under its type as the name.
    std::string where = "C:" + dir.path() + "/";
    if (c.pair) {
      ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, c.type, where, c.keySize, c.recordLength, "015a", ""));
      // Creating a pair gives its header a key layout. For the case without one the layout is
      // cleared and the header written again, with the text length equal to the key size because
      // the stored key is then the text itself.
      if (c.mode == tKeyMode::None) {
        h.KeyMode = tKeyMode::None;
        h.FoldedLength = 0;
        h.CheckCharacters = 0;
        h.Segments = {};
        h.TextLength = h.KeySize;
        ASSERT_TRUE(WriteHeader(h, data, keys));
      }
    } else {
      ASSERT_TRUE(CreateNewFile(data, h, c.type, where, c.keySize, c.recordLength, "000a", ""));
    }
  }
  tKeyClass ki;
  ki.Template = {c.recordLength, c.pair, c.prefix};
  ASSERT_TRUE(ki.OpenFile(path));
  // A tree top of 50, the place of the first node right after the header, therefore does not prove
  // that a root exists. The number of keys decides that.
  EXPECT_EQ(ki.Header.TreeTop, 50);  // a header-only file keeps its tree top
  if (c.pair) {
    EXPECT_EQ(ki.Header.KeyMode, c.mode);
  }
  ki.ShowKeyList();
  std::mt19937 rng(3);
  std::map<std::string, std::string> live;  // stored key -> record
  // The count moves on only after a successful add, so a skipped repeat does not reduce the 2000
  // keys.
  for (int added = 0; added < 2000;) {
    std::string text = RandomKey(rng, ki.Header.TextLength);
    // The encoded text can be longer or shorter than the key field. Cutting and then padding it
    // with blanks gives exactly keySize bytes, so the string kept in the map equals the key in the
    // node.
    std::string stored = EncodeKey(text, ki.Header).substr(0, c.keySize);
    stored.resize(c.keySize, ' ');
    // A key already present would raise the overwrite question, which the fixture answers with
    // Cancel, and AddKey would return false. The deleted key's own text is left out because it
    // marks a node as gone.
    if (live.count(stored) || IsDeletedKey(stored)) continue;
    std::string record(c.recordLength, '\0');
    // Random bytes include zeros and values from 0x80 up, so a record handled as text anywhere on
    // its way would come back different.
    for (char& b : record) b = static_cast<char>(rng());
    ki.Record = record;
    ASSERT_TRUE(ki.AddKey(stored, false, false)) << added;
    // Mirrors what AddKey does without a prefix length: the first keySize bytes of the stored
    // record are the key, whatever the caller put there.
    if (c.prefix == 0) record.replace(0, c.keySize, stored);
    live[stored] = record;
    ++added;
  }
  EXPECT_EQ(ki.KeyCount(), 2000);
  std::vector<std::string> gone;
  std::vector<int32_t> nodes;
  // Takes the keys at places 0, 150 and so on up to 1350 in sorted order, spread over the tree.
  // The last advance ends at 1500, still inside the 2000 entries; stepping past the end would be
  // undefined.
  for (auto it = live.begin(); gone.size() < 10; std::advance(it, 150)) gone.push_back(it->first);
  for (const std::string& k : gone) {
    ASSERT_TRUE(ki.FindKey(k));
    nodes.push_back(ki.NodeNumberOf(IndexEngine.LastNodePosition));
    live.erase(k);
  }
  ASSERT_TRUE(ki.DeleteNodes(nodes));
  // DeleteNodes has already rebuilt the tree, so this runs the rebuild on a balanced one, which
  // must lose no key: 2000 - 10 = 1990.
  ASSERT_TRUE(ki.Rebalance());
  EXPECT_EQ(ki.KeyCount(), 1990);
  ki.CloseFiles();

  // The engine and the checker read the file as every other program does.
  tIdxFile data, keys;
  tIndexHeader h;
  // In a single file keys and records share one file object, so keyFile then refers to data and
  // the same object is passed for both.
  tIdxFile& keyFile = c.pair ? keys : data;
  ASSERT_TRUE(OpenIndexedFile("Test", c.pair ? path + ".idx" : path, path, false, true, keyFile, data, h));
  EXPECT_EQ(h.NumberOfKeys, 1990);
  EXPECT_EQ(h.NumberDeleted, 10);
  tIndexCheckReport report = CheckIndexedFile(keyFile, data, h, c.recordLength);
  EXPECT_TRUE(report.Ok) << (report.Problems.empty() ? "" : report.Problems[0]);
  EXPECT_EQ(report.ReachableNodes, 1990);
  for (const auto& [key, record] : live) {
    std::string got;
    FindAndReadData(key, h.KeySize, nullptr, got, keyFile, data, h);
    // The search reports through IndexEngine and not by a return value: Found tells whether the
    // key is there, and LastDataPosition, used below, where its record starts.
    ASSERT_TRUE(IndexEngine.Found) << Hex(key);
    std::string read(c.recordLength, '\0');
    ASSERT_EQ(data.ReadAt(IndexEngine.LastDataPosition, read.data(), read.size()), c.recordLength);
    ASSERT_EQ(read, record) << Hex(key);
  }
  for (const std::string& k : gone) EXPECT_FALSE(FindKey(k, h, h.KeySize, keyFile, data)) << Hex(k);
}

// Three of the cases make a file named PO, which cannot clash because each test has its own
// directory. OneFileTY alone has prefix 0 and so covers the key written over the record; its mode
// is not looked at.
INSTANTIATE_TEST_SUITE_P(
    Files, KeyIndexRoundTrip,
    ::testing::Values(RoundTripCase{"OneFileTY", "TY", false, tKeyMode::None, 9, 898, 0},
                      RoundTripCase{"PairNone", "PO", true, tKeyMode::None, 25, 392, 25},
                      RoundTripCase{"PairPlain", "PO", true, tKeyMode::Plain, 10, 120, 10},
                      RoundTripCase{"PairChecked", "PO", true, tKeyMode::Checked, 25, 392, 25}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- adds --------------------------------------------------------------------------------------------

TEST_F(KeyIndexTest, AnAddToAnEmptiedFileBecomesTheRoot) {
  std::string path = dir / "TY";
  {
    tIdxFile data;
    tIndexHeader h;
    ASSERT_TRUE(CreateNewFile(data, h, "TY", "C:" + dir.path() + "/", 3, 60, "000a", ""));
  }
  tKeyClass ki;
  ki.Template.RecordLength = 60;
  ki.Template.KeyPrefixLength = 3;
  ASSERT_TRUE(ki.OpenFile(path));
  // BBB comes first and is the root, with AAA and CCC on its two sides. The nodes are numbered in
  // this order, so 1, 2 and 3 below are all the keys there are.
  for (std::string k : {"BBB", "AAA", "CCC"}) {
    ki.Record.assign(60, 'x');
    ASSERT_TRUE(ki.AddKey(k, false, false));
  }
  ASSERT_TRUE(ki.DeleteNodes({1, 2, 3}));
  EXPECT_EQ(ki.KeyCount(), 0);
  EXPECT_EQ(ki.Header.NumberDeleted, 3);
  ki.Record.assign(60, 'y');
  ASSERT_TRUE(ki.AddKey("ZZZ", false, false));
  // With no live key left, the new node has to start a tree at the first node's place. Hung below
  // the old root, ZZZ would depend on a deleted node.
  EXPECT_EQ(ki.Header.TreeTop, 50);
  ki.CloseFiles();
  tIdxFile data;
  tIndexHeader h;
  ASSERT_TRUE(OpenIndexedFile("Test", path, path, false, true, data, data, h));
  EXPECT_TRUE(FindKey("ZZZ", h, 3, data, data));
  EXPECT_FALSE(FindKey("AAA", h, 3, data, data));
}

TEST_F(KeyIndexTest, AnExistingKeyAsksToOverwrite) {
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{"TY", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  std::string before = ReadFile(path);
  tKeyClass ki;
  ki.Template.KeyPrefixLength = 4;
  ASSERT_TRUE(ki.OpenFile(path));
  ki.Record.assign(40, 'b');
  // AddKey returns true for a new key. It is false here, where the user declines, and also below,
  // where the record is replaced, so false alone does not mean that nothing was written.
  EXPECT_FALSE(ki.AddKey("KEY1", false, false));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Key [KEY1] already exists, overwrite");
  EXPECT_EQ(ReadFile(path), before);  // Cancel
  Answer(platform::btnOK);
  ki.Record.assign(40, 'b');
  EXPECT_FALSE(ki.AddKey("KEY1", false, false));
  EXPECT_EQ(ki.KeyCount(), 1);
  ki.CloseFiles();
  std::string after = ReadFile(path);
  // The file has a single record and it lies at the end, so the last 40 bytes are that record. It
  // was replaced in place, and the key count stayed at 1.
  EXPECT_EQ(after.substr(after.size() - 40), std::string(40, 'b'));
}

TEST_F(KeyIndexTest, StampsComeOnlyFromTheHooks) {
  std::string path = dir / "TY";
  {
    tIdxFile data;
    tIndexHeader h;
    ASSERT_TRUE(CreateNewFile(data, h, "TY", "C:" + dir.path() + "/", 4, 64, "000a", ""));
  }
  tKeyClass ki;
  ki.Template = {64, false, 4};
  std::string calls;
  ASSERT_TRUE(ki.OpenFile(path));
  std::string record;
  // The bytes 1 to 64 all differ, so a stamp or a shift at any place in the record would be seen.
  for (int i = 0; i < 64; ++i) record += static_cast<char>(i + 1);
  ki.Record = record;
  ASSERT_TRUE(ki.AddKey("NOST", false, false));  // no stamp: the bytes as given
  ki.StampSavedHook = [&](std::string& r) { calls += "S"; r[0] = 'S'; };
  ki.StampNewHook = [&](std::string& r) { calls += "N"; r[1] = 'N'; };
  ki.Record = record;
  ASSERT_TRUE(ki.AddKey("STMP", true, false));
  // Both hooks run for this add, the saved stamp before the new one. A hook for new records can
  // therefore rely on the saved stamp being there already.
  EXPECT_EQ(calls, "SN");
  ki.CloseFiles();
  std::string bytes = ReadFile(path);
  // Records are appended in the order of the adds, so the unstamped one takes the first 64 of the
  // last 128 bytes and the stamped one the rest.
  EXPECT_EQ(bytes.substr(bytes.size() - 128, 64), record);
  std::string stamped = record;
  stamped[0] = 'S';
  stamped[1] = 'N';
  EXPECT_EQ(bytes.substr(bytes.size() - 64), stamped);
}

TEST_F(KeyIndexTest, EveryWriteIsTraced) {
  std::string path = dir / "TY";
  {
    tIdxFile data;
    tIndexHeader h;
    ASSERT_TRUE(CreateNewFile(data, h, "TY", "C:" + dir.path() + "/", 4, 40, "000a", ""));
  }
  ASSERT_TRUE(ErrorObject.OpenFile(dir / "trace.txt", true));
  tKeyClass ki;
  ki.Template = {40, false, 4};
  ASSERT_TRUE(ki.OpenFile(path));
  ki.Record.assign(40, 'r');
  ASSERT_TRUE(ki.AddKey("KEY1", false, false));
  // Works straight after the add, without selecting the node, because AddKey leaves the added
  // record as the current one.
  ASSERT_TRUE(ki.OverwriteRecord());
  ki.CloseFiles();
  ErrorObject.Close();
  std::string trace = ReadFile(dir / "trace.txt");
  // The record lands after the 100 reserved nodes: 50 + 100 x 16 = 1650.
  EXPECT_NE(trace.find("Ky: RewriteRecord      KEY1 rec# 40 at 1650"), std::string::npos) << trace;
  EXPECT_NE(trace.find("Ky: WriteKeyRecord     KEY1 rec# 0 at 50"), std::string::npos) << trace;
  // The first rewrite in the trace has to be the one that names KEY1; a line without the key
  // before it would move the first match forward.
  EXPECT_EQ(trace.find("Ky: RewriteRecord"), trace.find("Ky: RewriteRecord      KEY1"));
}

TEST_F(KeyIndexTest, ReadOnlyWritesNothing) {
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{"TY", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  std::string before = ReadFile(path);
  tKeyClass ki;
  // Set before the file is opened. From then on each call that would write returns false, the
  // creation of a new file included.
  ki.ReadOnlyMode = true;
  ASSERT_TRUE(ki.OpenFile(path));
  EXPECT_FALSE(ki.CanWrite());
  EXPECT_FALSE(ki.AddKey("KEY2", false, false));
  EXPECT_FALSE(ki.Rebalance());
  bool end = false;
  EXPECT_FALSE(ki.CreateNewFile(end));
  ki.CloseFiles();
  EXPECT_EQ(ReadFile(path), before);
}

// ---- changes made elsewhere ------------------------------------------------------------------------

// A record saved over its stored one only while that is the record as it
// was shown: a record another program changed meanwhile is not overwritten,
// and the user is told who changed it; shown again, it saves.
TEST_F(KeyIndexTest, ARecordChangedSinceItWasShownIsNotOverwritten) {
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{"TY", 4, 40},
           {WriteStep("KEY1", std::string(40, 'a')), WriteStep("KEY2", std::string(40, 'b'))});
  // Two objects hold the same file open at once and stand for two programs. Each has its own copy
  // of the shown record, and the check compares that copy with the stored bytes.
  tKeyClass shown, other;
  shown.Template.KeyPrefixLength = other.Template.KeyPrefixLength = 4;
  // Gets a record and returns who changed it, from its stamp. It knows the other program's record
  // by the "new" at its start.
  shown.ChangedByHook = [](const std::string& r) { return r.substr(0, 3) == "new" ? "XYZ on Fri" : ""; };
  ASSERT_TRUE(shown.OpenFile(path));
  ASSERT_TRUE(other.OpenFile(path));
  ASSERT_TRUE(shown.SelectNode(2));
  // The edits lie at separate offsets, 0, 10, 20 and 30, so the final record shows which saves
  // arrived and which did not.
  shown.Record.replace(10, 4, "mine");
  // Saved twice by the same user: the second save knows the first.
  ASSERT_TRUE(shown.OverwriteRecord());
  shown.Record.replace(20, 4, "more");
  ASSERT_TRUE(shown.OverwriteRecord());
  const std::string saved = ReadFile(path);
  // Another program changes the record; then the shown one is saved.
  ASSERT_TRUE(other.SelectNode(2));
  other.Record.replace(0, 3, "new");
  ASSERT_TRUE(other.OverwriteRecord());
  const std::string changed = ReadFile(path);
  ASSERT_NE(changed, saved);
  shown.Record.replace(30, 4, "lost");
  texts.clear();
  EXPECT_FALSE(shown.OverwriteRecord());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "Record [KEY2] was changed by XYZ on Fri since it was shown; your changes were not saved. "
                      "Show the record again to see it as it is now.");
  EXPECT_EQ(ReadFile(path), changed);
  // Without a stamp to name, "another program" changed it.
  shown.ChangedByHook = nullptr;
  texts.clear();
  // The refusal before this did not take over the changed record as the shown one, so saving again
  // is refused too. Without that a second try would overwrite the other program's change.
  EXPECT_FALSE(shown.OverwriteRecord());
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("was changed by another program since it was shown"), std::string::npos) << texts[0];
  // Shown again, the change is there and the save goes through.
  ASSERT_TRUE(shown.SelectNode(2));
  // Selecting the node replaces Record with the stored bytes. The edit "lost" is gone with it,
  // which is why the expected record below has "kept" at offset 30.
  EXPECT_EQ(shown.Record.substr(0, 3), "new");
  shown.Record.replace(30, 4, "kept");
  EXPECT_TRUE(shown.OverwriteRecord());
  shown.CloseFiles();
  other.CloseFiles();
  // The other program's change and both users' saves, each in its place.
  std::string expected = changed.substr(changed.size() - 40);
  expected.replace(30, 4, "kept");
  const std::string after = ReadFile(path);
  EXPECT_EQ(after.substr(after.size() - 40), expected);
  EXPECT_EQ(expected.substr(0, 3) + expected.substr(10, 4) + expected.substr(20, 4), "newminemore");
}

// While a run holds a data file's lock, the file opens read-only with the
// reason kept for the form; a file opened before the run is not written
// while the run holds it (the user is told), and is once the run has ended.
// A link or a hard-linked file under the name opens read-only too.
TEST_F(KeyIndexTest, ARunsLockOrALinkMakesTheFileReadOnlyAndStopsWrites) {
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{"TY", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  const std::string before = ReadFile(path);
  {
    // The lock lasts as long as this object, so the braces set how long the run goes on. The file
    // opened after the block is writable again.
    tDataFileHold run(path);
    ASSERT_TRUE(run.Held());
    tKeyClass ki;
    ASSERT_TRUE(ki.OpenFile(path));
    EXPECT_FALSE(ki.CanWrite());
    EXPECT_EQ(ki.ReadOnlyReason(), "The file " + path +
                                       " is being changed by another program (the monthly transaction run holds it "
                                       "while it runs); it is opened READ ONLY");
  }
  tKeyClass ki;
  ki.Template.KeyPrefixLength = 4;
  ASSERT_TRUE(ki.OpenFile(path));
  EXPECT_TRUE(ki.CanWrite());
  EXPECT_EQ(ki.ReadOnlyReason(), "");
  ASSERT_TRUE(ki.SelectNode(1));
  // This edit waits in Record through the refused calls and is saved once the lock has gone.
  ki.Record.replace(0, 4, "edit");
  {
    // Taken when ki already has the file open for writing, so the lock must be looked at before
    // each write and not just when the file is opened.
    tDataFileHold run(path);
    ASSERT_TRUE(run.Held());
    texts.clear();
    EXPECT_FALSE(ki.OverwriteRecord());
    EXPECT_FALSE(ki.AddKey("KEY2", false, false));
    EXPECT_FALSE(ki.Rebalance());
    EXPECT_FALSE(ki.DeleteNodes({1}));
    // Four refused calls give four messages, one each, all with the same text.
    ASSERT_EQ(texts.size(), 4u);
    for (const std::string& t : texts)
      EXPECT_EQ(t, "The file " + path +
                       " is being changed by another program (the monthly transaction run holds it while it runs); "
                       "nothing was written. Try again when it has ended.");
    EXPECT_EQ(ReadFile(path), before);
  }
  EXPECT_TRUE(ki.OverwriteRecord());
  ki.CloseFiles();
  EXPECT_NE(ReadFile(path), before);

  struct tCase {
    const char* what;
    std::function<void(const std::string&)> make;
    const char* says;
  };
  const std::vector<tCase> cases = {
      {"a symbolic link", [&](const std::string& n) { std::filesystem::create_symlink(path, n); }, "symbolic link"},
      {"a hard link", [&](const std::string& n) { std::filesystem::create_hard_link(path, n); }, "other (hard) links"},
  };
  for (const tCase& c : cases) {
    // Four characters from the third on make the names "LINKEDsymb" and "LINKEDhard", which keeps
    // the two links apart in one directory.
    const std::string name = dir / ("LINKED" + std::string(c.what).substr(2, 4));
    // Made just before it is opened. The hard link comes last because it raises the link count of
    // the file at path itself, and a case after it would meet that as well.
    c.make(name);
    const std::string bytes = ReadFile(path);
    tKeyClass linked;
    ASSERT_TRUE(linked.OpenFile(name)) << c.what;
    EXPECT_FALSE(linked.CanWrite()) << c.what;
    EXPECT_NE(linked.ReadOnlyReason().find(c.says), std::string::npos) << linked.ReadOnlyReason();
    EXPECT_NE(linked.ReadOnlyReason().find("it is opened READ ONLY"), std::string::npos) << linked.ReadOnlyReason();
    EXPECT_EQ(linked.KeyCount(), 1) << c.what;
    EXPECT_FALSE(linked.AddKey("KEY3", false, false));
    linked.CloseFiles();
    EXPECT_EQ(ReadFile(path), bytes) << c.what;
  }
}

// ---- the key list -------------------------------------------------------------------------------------

TEST_F(KeyIndexTest, EveryEntryKeepsItsOwnNodeAbove32768) {
  std::string path = dir / "PO";
  {
    tIdxFile data, keys;
    tIndexHeader h;
    ASSERT_TRUE(CreateEmptyExternalFile(data, keys, h, "PO", "C:" + dir.path() + "/", 25, 392, "015a", ""));
  }
  tKeyClass ki;
  ki.Template = {392, true, 25};
  ASSERT_TRUE(ki.OpenFile(path));
  std::mt19937 rng(5);
  std::map<int32_t, std::string> recordOfNode;
  std::set<std::string> seen;
  // Repeats do not raise the key count, so the loop ends with exactly 40000 keys. That is beyond
  // 32767, the largest number a signed 16-bit index can hold.
  while (ki.KeyCount() < 40000) {
    std::string stored = EncodeKey(RandomKey(rng, 26), ki.Header).substr(0, 25);
    if (!seen.insert(stored).second) continue;
    ki.Record.assign(392, ' ');
    // Each record starts with the number its node is about to get, so a record read through the
    // list tells which node it belongs to.
    std::string id = std::to_string(ki.KeyCount() + 1);
    ki.Record.replace(0, id.size(), id);
    ASSERT_TRUE(ki.AddKey(stored, false, false));
  }
  ki.ShowKeyList();
  // The first block of the list stops at 20000 entries, and LoadKeyList fetches the rest. The keys
  // went in at random, so the block does not count as sorted.
  EXPECT_EQ(ki.List.Size(), 20000u);
  EXPECT_FALSE(ki.List.FirstBlockSorted);
  ASSERT_TRUE(ki.LoadKeyList(ki.List));
  ASSERT_EQ(ki.List.Size(), 40000u);
  // List entries count from 0 and nodes from 1, so entry 34999 has to lead to node 35000.
  ASSERT_TRUE(ki.SelectEntry(ki.List, 34999));
  EXPECT_EQ(ki.NodeCopyNumber, 35000);
  // The blank after the number matters: it rules out a longer number that merely begins with these
  // digits.
  EXPECT_EQ(ki.Record.substr(0, 6), "35000 ");
  EXPECT_EQ(ki.List.Texts[34999], ki.EntryText(ki.NodeCopy.substr(0, 25)));
  // After the rebuild the list is in stored order and each entry still
  // names the node of its own key.
  ASSERT_TRUE(ki.SortRecords());
  // The rebuild fills the list anew, again with the first block alone, so the rest has to be
  // loaded before entry 34999 can be chosen. The record's number is not compared this time because
  // the nodes have been renumbered.
  ASSERT_EQ(ki.List.Size(), 20000u);
  ASSERT_TRUE(ki.LoadKeyList(ki.List));
  ASSERT_EQ(ki.List.Size(), 40000u);
  ASSERT_TRUE(ki.SelectEntry(ki.List, 34999));
  EXPECT_EQ(ki.NodeCopyNumber, 35000);
  EXPECT_EQ(ki.List.Texts[34999], ki.EntryText(ki.NodeCopy.substr(0, 25)));
  std::string key = ki.NodeCopy.substr(0, 25);
  // ReFindKey takes the readable text, so the stored key is decoded first. Coming back to the same
  // node shows that decoding and encoding again lose nothing the search needs.
  EXPECT_EQ(ki.ReFindKey(DecodeKey(key, ki.Header)), 35000);
}

TEST_F(KeyIndexTest, OldPolicyKeysAreShownWithoutChangingTheHeader) {
  std::string path = dir / "PO";
  std::string key = "0987654321";
  // The first stored character is the tenth readable one, whose top bit adds 1 to the first flag.
  // The key is shown as "1234567890" and then "1 ", the blank standing for a second flag of zero.
  key[0] = static_cast<char>(key[0] | 0x80);
  Generate(dir, path, GenFile{"PO", 10, 120}, {WriteStep(key, std::string(120, 'p'))});
  std::string before = ReadFile(path);
  tKeyClass ki;
  ASSERT_TRUE(ki.OpenFile(path));
  ASSERT_EQ(ki.Header.KeyMode, tKeyMode::None);
  ki.ShowKeyList();
  ASSERT_EQ(ki.List.Size(), 1u);
  EXPECT_EQ(ki.List.Texts[0], "1234567890" + std::string("1 "));
  ki.CloseFiles();
  EXPECT_EQ(ReadFile(path), before);
}

// ---- listing and new files ----------------------------------------------------------------------------

TEST_F(KeyIndexTest, NodeListingOfFourKeysMatchesTheGolden) {
  std::vector<std::string> steps;
  for (std::string k : {"DELTA", "ALPHA", "CHARLIE", "BRAVO"}) steps.push_back(WriteStep(k, std::string(100, 'r')));
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{}, steps);
  tKeyClass ki;
  ASSERT_TRUE(ki.OpenFile(path));
  ASSERT_TRUE(ki.WriteTechnicalInformation());  // insertion order: DELTA is the root
  ki.CloseFiles();
  std::string got = ReadFile(path + ".TXT");
  std::string golden = SourcePath("tests/data/vtxx00/listing4.txt");
  // With the variable set, the golden is replaced by the new listing and the comparison below
  // cannot fail. Such a run updates the golden; it does not test the listing.
  if (std::getenv("VT_UPDATE_GOLDENS")) WriteFile(golden, got);
  EXPECT_EQ(got, ReadFile(golden));
}

// Here pair comes before version, the reverse of GenFile, so the test passes the values on one by
// one.
struct NewFileCase {
  std::string type;
  int keySize;
  int recordLength;
  bool pair;
  std::string version;
};

TEST_F(KeyIndexTest, CreateNewFileForEveryKind) {
  const NewFileCase cases[] = {
      {"PO", 25, 392, true, "015a"}, {"RI", 26, 258, true, "015a"}, {"RE", 27, 212, true, "015a"},
      {"DC", 28, 700, true, "000a"}, {"CO", 2, 1271, false, "0010"}, {"PH", 10, 300, false, "000a"},
      {"TY", 9, 898, false, "000b"}, {"RS", 10, 200, false, "000a"}, {"SS", 25, 120, false, "000a"},
      {"PM", 9, 80, false, "000a"},  {"DV", 30, 500, false, "000a"}, {"05", 10, 300, false, "000a"},
  };
  std::vector<GenJob> jobs;
  for (const NewFileCase& c : cases) {
    GenFile g{c.type, c.keySize, c.recordLength, c.version, c.pair};
    std::vector<std::string> steps;
    // The keys "K0" to "K4" have two characters, which fits even the smallest key size in the
    // table, the 2 bytes of CO.
    for (int i = 0; i < 5; ++i) steps.push_back(WriteStep("K" + std::to_string(i), std::string(c.recordLength, 'd')));
    jobs.push_back({dir / ("x" + c.type), g, steps});
    // A job without steps gives a file that holds no keys. It is the expected result after the
    // filled file beside it has been created anew.
    jobs.push_back({dir / ("e" + c.type), g, {}});
  }
  GenerateAll(dir, jobs);
  for (const NewFileCase& c : cases) {
    SCOPED_TRACE(c.type);
    std::string path = dir / ("x" + c.type), expected = dir / ("e" + c.type);
    tKeyClass ki;
    ki.Template = {static_cast<uint16_t>(c.recordLength), c.pair, 0};
    ASSERT_TRUE(ki.OpenFile(path));
    ASSERT_EQ(ki.KeyCount(), 5);
    // Starts out true so that the later false proves CreateNewFile set it.
    bool end = true;
    ASSERT_TRUE(ki.CreateNewFile(end));
    EXPECT_FALSE(end);
    EXPECT_EQ(ki.KeyCount(), 0);
    EXPECT_EQ(ki.Header.TreeTop, 50);
    ki.CloseFiles();
    // Compared as hex so that a difference in these binary files can be read in the failure
    // message.
    EXPECT_EQ(Hex(ReadFile(path)), Hex(ReadFile(expected)));
    if (c.pair) {
      EXPECT_EQ(Hex(ReadFile(path + ".idx")), Hex(ReadFile(expected + ".idx")));
    }
  }
}

TEST_F(KeyIndexTest, AnUnknownTypeIsRefusedAndNothingChanges) {
  std::string path = dir / "xZZ";
  Generate(dir, path, GenFile{"ZZ", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  std::string before = ReadFile(path);
  tKeyClass ki;
  ASSERT_TRUE(ki.OpenFile(path));
  bool end = true;
  EXPECT_FALSE(ki.CreateNewFile(end));
  // The creation is refused but end is false: the program goes on with the file it had, and the
  // search below finds its key still there.
  EXPECT_FALSE(end);
  EXPECT_EQ(ki.KeyCount(), 1);
  EXPECT_TRUE(ki.FindKey("KEY1"));
  ki.CloseFiles();
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("type ZZ"), std::string::npos);
}

// ---- the probe: refusals and failures as a user meets them ---------------------------------------------

class KeyIndexProbe : public ::testing::Test {
 protected:
  // Runs the probe as a process of its own and keeps what its user interface wrote in the member
  // transcript. Both interface files are emptied first, so a transcript covers just one run. The
  // exit code and output go back to the caller unchecked, because many of these runs are meant to
  // fail.
  RunResult Probe(const std::vector<std::string>& args, const std::string& wrapper = "") {
    std::string script = dir / "script.txt", transcript = dir / "transcript.txt";
    WriteFile(script, "");
    WriteFile(transcript, "");
    std::vector<std::string> argv;
    // The shell takes the word after the script as $0, so the extra "sh" fills that place and "$@"
    // in the wrapper is exactly the probe and its arguments.
    if (!wrapper.empty()) argv = {"/bin/sh", "-c", wrapper, "sh"};
    argv.push_back(BinPath("keyindexprobe"));
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r = vttest::Run(argv, {{"VT_UI_SCRIPT", script}, {"VT_UI_TRANSCRIPT", transcript}}, dir.path());
    // The local variable of the same name holds the path, hence this-> to reach the member that
    // takes the contents.
    this->transcript = ReadFile(transcript);
    return r;
  }
  std::string transcript;
  TempDir dir;
};

TEST_F(KeyIndexProbe, ATruncatedHeaderGivesMessage31) {
  std::string path = dir / "TY";
  Generate(dir, path, GenFile{"TY", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  // The header takes 50 bytes, so 40 leave it incomplete and the open fails before any node is
  // looked at.
  WriteFile(path, ReadFile(path).substr(0, 40));
  RunResult r = Probe({"open", path});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(transcript.find("MessageBox|Error"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("31"), std::string::npos) << transcript;
}

TEST_F(KeyIndexProbe, DamagedTreesAreReportedAndNothingIsWritten) {
  for (const char* damage : {"past the end", "loop"}) {
    SCOPED_TRACE(damage);
    std::string path = dir / "TY";
    std::vector<std::string> steps;
    for (std::string k : {"MMMM", "FFFF", "TTTT"}) steps.push_back(WriteStep(k, std::string(40, 'a')));
    Generate(dir, path, GenFile{"TY", 4, 40}, steps);
    std::string bytes = ReadFile(path);
    // Node 2 (FFFF) hangs under the root's prior link; its own prior link is
    // now a node far past the file's end, or the root again.
    int32_t link = std::string(damage) == "loop" ? 50 : 50 + 16 * 100000;
    // The prior link of node 2 starts at 50 for the header, plus 16 for node 1, plus 8 for the key
    // and the number after it: byte 74. It is stored low byte first, so 50 + 16 x 100000 = 1600050
    // becomes 32 6a 18 00 in hex.
    for (int i = 0; i < 4; ++i) bytes[static_cast<size_t>(50 + 16 + 8 + i)] = static_cast<char>((link >> (8 * i)) & 0xFF);
    WriteFile(path, bytes);
    // AAAA sorts before both MMMM and FFFF, so the search goes to the prior side twice and has to
    // follow the damaged link.
    RunResult r = Probe({"add", path, "AAAA", "41"});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(transcript.find("is corrupted"), std::string::npos) << transcript;
    EXPECT_EQ(ReadFile(path), bytes);
  }
}

TEST_F(KeyIndexProbe, AFailedWriteReports8101AndKeepsTheOldTree) {
  std::string path = dir / "PO";
  std::vector<std::string> steps;
  std::vector<std::string> keys;
  std::mt19937 rng(9);
  for (int i = 0; i < 30; ++i) {
    keys.push_back(RandomKey(rng, 25));
    steps.push_back(WriteStep(keys.back(), std::string(392, 'z')));
  }
  Generate(dir, path, GenFile{"PO", 25, 392, "015a", true}, steps);
  size_t size = ReadFile(path).size();
  // The limit is the present size of the data file, so appending one more record cannot succeed.
  // Ignoring the signal is needed because it would otherwise end the probe; this way the write
  // returns an error that the program can report.
  std::string wrapper = "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(size) + " \"$@\"";
  RunResult r = Probe({"--idx", "addhex", path, Hex(std::string(25, 'A')), "41"}, wrapper);
  EXPECT_EQ(r.exitCode, 5) << r.out << r.err;
  EXPECT_NE(r.out.find("not added"), std::string::npos);
  EXPECT_NE(transcript.find("DOSERROR: 0101"), std::string::npos) << transcript;
  tIdxFile data, keyFile;
  tIndexHeader h;
  ASSERT_TRUE(OpenIndexedFile("Test", path + ".idx", path, false, true, keyFile, data, h));
  // Still 30 keys, each of which is found below: the header and the tree do not know of the record
  // that could not be written.
  EXPECT_EQ(h.NumberOfKeys, 30);
  for (const std::string& k : keys) EXPECT_TRUE(FindKey(k, h, h.KeySize, keyFile, data));
  EXPECT_TRUE(CheckIndexedFile(keyFile, data, h).Ok);
}

// Unlike an unknown type, which leaves the program running with its file, this refusal ends the
// probe with a code other than 0. The data file is the same afterwards in both cases.
TEST_F(KeyIndexProbe, ValuationTypesAreRefusedAndTheProgramEnds) {
  std::string path = dir / "TR";
  Generate(dir, path, GenFile{"TR", 4, 40}, {WriteStep("KEY1", std::string(40, 'a'))});
  std::string before = ReadFile(path);
  RunResult r = Probe({"create", path});
  EXPECT_NE(r.exitCode, 0);
  EXPECT_NE(transcript.find("MessageBox|Error||You cannot create a new Valuation file of type TR from this program.  "
                            "Contact VeltraSystems for assistance.|Cancel"),
            std::string::npos)
      << transcript;
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(KeyIndexProbe, TheProbeRunsOnACompanyTree) {
  std::string description =
      "systemcode XX\ncf TESTCF\n  description Key index\nend\ncompany 01 First Life\nend\ncompany 02 Second Re\nend\n"
      "company 03 Third Mutual\n  datafile XXTY TY 9 898 000a\n    record TREATY001 first treaty\n"
      "    record TREATY002 second treaty\nend\n";
  WriteFile(dir / "company.txt", description);
  RunResult made = vttest::Run({BinPath("vtmkcompany"), dir / "company.txt", dir / "tree"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::string co = dir / "tree/data/XXCO";
  RunResult r = Probe({"--currdir", dir / "tree/data/", "--system", "XX", "list", co});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("01: First Life"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("03: Third Mutual"), std::string::npos) << r.out;
  std::string ty = dir / "tree/data/03/XXTY";
  r = Probe({"--reclen", "898", "add", ty, "TREATY000", "41"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The added key has the last node, number 3, although it sorts first. After the rebuild the node
  // numbers follow the keys, which the listing below relies on.
  r = Probe({"rebalance", ty});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  r = Probe({"--special", "list", ty});
  // "Y0" is the 6th and 7th character of each of these keys, put in front by the special display.
  EXPECT_EQ(r.out, "1 Y0: TREATY000\n2 Y0: TREATY001\n3 Y0: TREATY002\n");
  r = Probe({"delete", ty, "TREATY001"});
  EXPECT_EQ(r.out, "deleted; keys 2, deleted 1\n");
  r = Probe({"find", ty, "TREATY000", "TREATY001", "treaty002"});
  // The delete rebuilt the tree and closed the gap, so TREATY002 moved from node 3 to node 2. It
  // is also found when typed in lower case.
  EXPECT_EQ(r.out, "TREATY000: node 1\nTREATY001: not found\ntreaty002: node 2\n");
  r = Probe({"listing", ty});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(vttest::Exists(ty + ".TXT"));
}

}  // namespace
