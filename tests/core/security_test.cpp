// The security file: digests, the record codec (against an independent
// generator), loading, finding records by kind and writing them back.
#include <gtest/gtest.h>

#include <set>

#include "core/globals.h"
#include "core/security.h"
#include "core/sha256.h"
#include "settings_guard.h"
#include "support/test_util.h"

namespace {

using vttest::ReadFile;
using vttest::WriteFile;

// HexText takes a digest directly, but the PBKDF2 results are vectors of a chosen length, so they
// go in as pointer and size.
std::string Hex(const std::vector<uint8_t>& v) { return HexText(v.data(), v.size()); }

TEST(Sha256, KnownAnswers) {
  EXPECT_EQ(HexText(Sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(HexText(Sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // These 56 bytes plus the 0x80 mark and the 8-byte length make 65, one more than a 64-byte
  // block, so the padding runs into a second block.
  EXPECT_EQ(HexText(Sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // A million "a" fed in uneven pieces crosses every block boundary case.
  tSha256 s;
  // 997 leaves 37 over 64 and 37 is odd, so successive pieces start at each of the 64 offsets in a
  // block. 1003 full pieces give 999991 bytes and the last piece has 9.
  std::string chunk(997, 'a');
  size_t left = 1000000;
  while (left > 0) {
    size_t n = std::min(left, chunk.size());
    s.Update(chunk.data(), n);
    left -= n;
  }
  EXPECT_EQ(HexText(s.Final()), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256, HmacAndPbkdf2) {
  EXPECT_EQ(HexText(HmacSha256(std::string(20, '\x0b'), "Hi There")),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(HexText(HmacSha256("Jefe", "what do ya want for nothing?")),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  // A key of 131 bytes exceeds the 64-byte block, so HMAC must hash it first; the two shorter keys
  // above are only padded with zeros.
  EXPECT_EQ(HexText(HmacSha256(std::string(131, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First")),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  // 64 bytes need two 32-byte output blocks, which checks the block counter; the 4096 rounds of
  // the next case check the chaining instead.
  EXPECT_EQ(Hex(Pbkdf2HmacSha256("passwd", "salt", 1, 64)),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  EXPECT_EQ(Hex(Pbkdf2HmacSha256("password", "salt", 4096, 32)),
            "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
}

class SecurityFileTest : public ::testing::Test {
 protected:
  // SignOnSettings and SecurityFile are globals shared by the tests. They are reset here so that a
  // cipher or a list left by another test cannot alter the result, and FileName is set so that
  // tests which skip Locate work on the file in dir_.
  void SetUp() override {
    SignOnSettings = tSignOnSettings{};
    SysDir = dir_.path() + "/";
    SecurityPath.clear();
    SecurityFile.Clear();
    SecurityFile.FileName = dir_ / "vte.vtx";
  }
  void TearDown() override {
    SignOnSettings = tSignOnSettings{};
    SecurityFile.Clear();
    SecurityFile.FileName.clear();
  }
  // Encodes each text into one record and appends the tail as raw bytes, so a test can leave an
  // incomplete record at the end of the file.
  void Store(const std::vector<std::string>& texts, const std::string& tail = "") {
    std::string bytes;
    for (const auto& t : texts) bytes += EncodeSecurityRecord(t);
    WriteFile(dir_ / "vte.vtx", bytes + tail);
  }
  // The text is padded to full width first, so both fields are set at their fixed places in a
  // complete record.
  static std::string Usr(const std::string& code, const std::string& cls) {
    tSecurityNode n;
    n.Text = Text("USR");
    n.SetField(sec::kUserCode, 3, code);
    n.SetField(sec::kUserClass, 5, cls);
    return n.Text;
  }
  static std::string Text(const std::string& start) {
    std::string t = start;
    t.resize(kSecurityTextLength, ' ');
    return t;
  }
  vttest::SettingsGuard guard_;
  vttest::TempDir dir_;
  // Relative names such as "System.CNF" resolve in dir_ through this member. It needs dir_.path(),
  // so it must stay declared after dir_; it is then also destroyed before it.
  vttest::WorkIn in_{dir_.path()};
};

TEST_F(SecurityFileTest, CodecRoundTripsAndPermutationIsItsOwnInverse) {
  // Applying the table twice gives the index back, so one table serves both encoding and decoding.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(kSecurityBytePermutation[kSecurityBytePermutation[i]], i);
  struct Case {
    std::string text, back;
  } cases[] = {
      {"USRABC  20240101", "USRABC  20240101"},
      // punctuation in a block with lower-case letters reads back as letters
      {"vtXX99-12", "vtXX99m12"},
      {"CLSSTAFF5 YN0341000", "CLSSTAFF5 YN0341000"},
  };
  for (const auto& c : cases) {
    std::string stored = EncodeSecurityRecord(c.text);
    ASSERT_EQ(stored.size(), kSecurityRecordBytes);
    // Decoding returns the full blank-padded width, hence Text() around the expected value. In the
    // second case "-" (0x2D) comes back as "m" (0x6D), 0x40 higher, so not every text survives a
    // round trip.
    EXPECT_EQ(DecodeSecurityRecord(stored), Text(c.back)) << c.text;
  }
  // The cipher constant changes every stored byte pattern.
  EXPECT_NE(EncodeSecurityRecord("USRABC", 0x12345678), EncodeSecurityRecord("USRABC", 0x9ABCDEF0));
  EXPECT_NE(DecodeSecurityRecord(EncodeSecurityRecord("USRABC", 0x12345678), 0x9ABCDEF0), Text("USRABC"));
}

TEST_F(SecurityFileTest, SameBytesAsTheIndependentGenerator) {
  // Must come before the texts are built, because the password fields depend on the constant too.
  // The generator gets the same value as its last argument.
  SignOnSettings.Cipher = 0xA1B2C3D4;
  std::string salt = "K7";
  std::vector<std::string> texts = {
      Text("CLSSTAFF5 YN034600327ABCDEFGHIJKLMNOPQRSTUVWXYZ0"),
      Text("USRABC" + PasswordFieldWithSalt("SECRET1", "ABC", salt) + std::string(30, ' ') +
           "2024010120240401202401011234  STAFFvtXX99  d01a"),
      Text("1PWABC" + PasswordFieldWithSalt("olD pw", "ABC", "00")),
      Text("USRxyz lower case text - with punctuation!"),
  };
  // The generator gets the password and salt in a <PW:...> mark and has to work out the digest
  // itself, so the comparison covers the password field as well as the record codec. The salt is
  // fixed because a fresh one would differ between the two sides.
  std::string src = "USRABC<PW:SECRET1:K7>" + std::string(30, ' ') + "2024010120240401202401011234  STAFFvtXX99  d01a";
  WriteFile(dir_ / "texts.txt", texts[0] + "\n" + src + "\n1PWABC<PW:olD pw:00>\n" + texts[3] + "\n");
  auto gen = vttest::Run({"/usr/bin/env", "python3", vttest::SourcePath("tests/core/gen_security.py"),
                          dir_ / "texts.txt", dir_ / "py.vtx", "A1B2C3D4"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err;
  std::string ours;
  for (const auto& t : texts) ours += EncodeSecurityRecord(t);
  EXPECT_EQ(ReadFile(dir_ / "py.vtx"), ours);
}

TEST_F(SecurityFileTest, DigestFields) {
  std::string f = MakePasswordField("SECRET1", "ABC");
  ASSERT_EQ(f.size(), kPasswordWidth);
  for (char c : f) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << f;
  EXPECT_EQ(f.find("SECRET"), std::string::npos);
  EXPECT_TRUE(PasswordMatchesField("SECRET1", f, "ABC"));
  EXPECT_TRUE(PasswordMatchesField("SECRET1   ", f, "abc"));  // blank padded to 10; user code in capitals
  EXPECT_FALSE(PasswordMatchesField("SECRET2", f, "ABC"));
  EXPECT_FALSE(PasswordMatchesField("secret1", f, "ABC"));    // case is the caller's business
  EXPECT_FALSE(PasswordMatchesField("SECRET1", f, "ABD"));    // bound to the user
  EXPECT_FALSE(PasswordMatchesField("", std::string(10, ' '), "ABC"));  // a blank field matches nothing
  EXPECT_FALSE(PasswordMatchesField("SECRET1", "SECRET1   ", "ABC"));   // a clear text is no digest
  // Fresh salt: the same password gives another field.
  std::set<std::string> seen;
  // Two draws may get the same salt by chance, so only more than one distinct field among eight is
  // required.
  for (int i = 0; i < 8; ++i) seen.insert(MakePasswordField("SECRET1", "ABC"));
  EXPECT_GT(seen.size(), 1u);
  // The cipher constant takes part.
  std::string a = PasswordFieldWithSalt("X", "ABC", "00");
  // Password, user and salt stay the same, so only the constant can account for the different
  // field.
  SignOnSettings.Cipher = 1;
  EXPECT_NE(PasswordFieldWithSalt("X", "ABC", "00"), a);
  std::string caps = RandomCapitals(9);
  ASSERT_EQ(caps.size(), 9u);
  for (char c : caps) EXPECT_TRUE(c >= 'A' && c <= 'Z');
}

TEST_F(SecurityFileTest, LoadBuildsTheListsAndIgnoresAShortTail) {
  Store({Text("CLSstaf 5 YN0360000"), Usr("ABC", "staf"), Text("1PWABC"), Usr("DEF", "NONE"),
         Text("2PWABC"), Text("CLSOTHER")},
        std::string(79, 'x'));
  // The 79 tail bytes are one short of a record and must not make the load fail.
  ASSERT_EQ(SecurityFile.Load(), tSecurityLoad::Loaded);
  ASSERT_EQ(SecurityFile.Users.size(), 2u);
  EXPECT_EQ(SecurityFile.Classes[0].Field(sec::kClassKey, 5), "STAF ");  // class keys upper-cased
  EXPECT_EQ(SecurityFile.Users[0].ClassKey(), "STAF ");
  EXPECT_FALSE(SecurityFile.Users[0].ClassText.empty());
  // History1 and History2 are indexes into separate lists: the first 1PW and the first 2PW record
  // both give 0. -1 means the user has no such record.
  EXPECT_EQ(SecurityFile.Users[0].History1, 0);
  EXPECT_EQ(SecurityFile.Users[0].History2, 0);
  EXPECT_EQ(SecurityFile.Users[1].History1, -1);
  // Record numbers count from 1 over all kinds, so DEF, the fourth record in the file, has 4
  // although it is only the second user.
  EXPECT_EQ(SecurityFile.Users[1].Record.RecordNumber, 4);
  EXPECT_EQ(SecurityFile.MissingClasses, std::vector<std::string>{"NONE "});
  EXPECT_TRUE(SecurityFile.ExtendedHistory);  // history depth "6" of STAF is above "3"

  Store({Text("CLSSTAFF5 YN0330000"), Text("XYZ")});
  // One whole record of an unknown kind rejects the entire file, and the users of the earlier load
  // are gone as well.
  EXPECT_EQ(SecurityFile.Load(), tSecurityLoad::NotValid);
  EXPECT_TRUE(SecurityFile.Users.empty());
  Store({Text("CLSSTAFF5 YN0330000")});
  ASSERT_EQ(SecurityFile.Load(), tSecurityLoad::Loaded);
  // The 15th character is "3" here where the first file had "6", so the flag set by the first load
  // has to go back to false.
  EXPECT_FALSE(SecurityFile.ExtendedHistory);
}

TEST_F(SecurityFileTest, LocateTakesSecurityPathThenSysDirThenCurrentDirectory) {
  vttest::TempDir other;
  WriteFile(dir_ / "vte.vtx", "");
  WriteFile(other / "vte.vtx", "");
  // The blanks around the path must be dropped, or no file would be found there.
  SecurityPath = " " + other.path() + "/ ";
  ASSERT_TRUE(SecurityFile.Locate());
  EXPECT_EQ(SecurityFile.FileName, other / "vte.vtx");
  SecurityPath.clear();
  SysDir = other.path() + "/";
  // The current directory holds a vte.vtx too, so finding the other one shows that SysDir is tried
  // first.
  ASSERT_TRUE(SecurityFile.Locate());
  EXPECT_EQ(SecurityFile.FileName, other / "vte.vtx");
  SysDir = other.path() + "/none/";
  ASSERT_TRUE(SecurityFile.Locate());
  EXPECT_EQ(SecurityFile.FileName, "vte.vtx");
  std::remove((dir_ / "vte.vtx").c_str());
  EXPECT_FALSE(SecurityFile.Locate());
}

TEST_F(SecurityFileTest, FindSecurityRecordRequiresTheKind) {
  // The history record of ABC comes first; a user record's text at
  // characters 3-7 reads like the class key "ABCXY".
  Store({Text("1PWABC"), Text("USRABCXY"), Text("CLSABCXY"), Text("USRDEF")});
  EXPECT_EQ(SecurityFile.FindSecurityRecord(tSecurityKind::User, "abc"), 2);
  EXPECT_EQ(SecurityFile.FindSecurityRecord(tSecurityKind::Class, "abcxy"), 3);
  EXPECT_EQ(SecurityFile.FindSecurityRecord(tSecurityKind::History1, "ABC"), 1);
  // 0 means not found, which is unambiguous because record numbers start at 1.
  EXPECT_EQ(SecurityFile.FindSecurityRecord(tSecurityKind::History2, "ABC"), 0);
  EXPECT_EQ(SecurityFile.FindSecurityRecord(tSecurityKind::User, "XYZ"), 0);
}

TEST_F(SecurityFileTest, WriteOverwritesOrAppendsAfterTheLastWholeRecord) {
  Store({Text("CLSSTAFF"), Text("USRABC")}, "tail");
  uint16_t written = 0;
  int error = 0;
  ASSERT_TRUE(SecurityFile.WriteSecurityRecord(2, Text("USRABC changed"), written, error));
  EXPECT_EQ(written, 2);
  // Record number 0 asks for an append. The file has 2 * 80 + 4 = 164 bytes, and the new record
  // goes to offset 160, over the torn tail, which leaves 240 bytes and keeps later records
  // aligned.
  ASSERT_TRUE(SecurityFile.WriteSecurityRecord(0, Text("1PWABC"), written, error));
  EXPECT_EQ(written, 3);
  std::string bytes = ReadFile(dir_ / "vte.vtx");
  ASSERT_EQ(bytes.size(), 3 * kSecurityRecordBytes);
  EXPECT_EQ(DecodeSecurityRecord(bytes.substr(80, 80)), Text("USRABC changed"));
  EXPECT_EQ(DecodeSecurityRecord(bytes.substr(160, 80)), Text("1PWABC"));

  SecurityFile.FileName = dir_ / "missing/vte.vtx";
  EXPECT_FALSE(SecurityFile.WriteSecurityRecord(1, Text("USRABC"), written, error));
  EXPECT_NE(error, 0);
}

TEST_F(SecurityFileTest, SettingsFromSystemCnf) {
  struct Case {
    std::string cnf;
    bool ok;
    uint32_t cipher;
    std::string catchAll, programLine;
  } cases[] = {
      {"", true, kDefaultSecurityCipher, "", "JQV"},
      {"SECURITY CIPHER  0badF00d\r\nCATCH-ALL USER   jqv\r\n", true, 0x0BADF00D, "JQV", "JQV"},
      {"CATCH-ALL USER   MO$\r\n", true, kDefaultSecurityCipher, "MO$", "MO$"},
      {"CATCH-ALL USER   ../\r\n", false, kDefaultSecurityCipher, "", "JQV"},
      {"SECURITY CIPHER  12345678X\r\n", false, kDefaultSecurityCipher, "", "JQV"},
  };
  for (const auto& c : cases) {
    WriteFile("System.CNF", c.cnf);
    std::string problem;
    // Each read starts from the defaults: the third row no longer has the second row's cipher, and
    // a rejected value leaves the default rather than the previous one. ProgramLineCode gives the
    // catch-all user, or a fixed code when there is none.
    EXPECT_EQ(ReadSignOnSettings(&problem), c.ok) << c.cnf;
    EXPECT_EQ(SignOnSettings.Cipher, c.cipher) << c.cnf;
    EXPECT_EQ(SignOnSettings.CatchAllUser, c.catchAll) << c.cnf;
    EXPECT_EQ(ProgramLineCode(), c.programLine) << c.cnf;
  }
}

TEST(UserCodes, OnlyLettersDigitsAndDollarBecomePartOfAName) {
  // Trailing blanks pass because a code may be padded to its three characters; leading or inner
  // blanks do not. Separators and dots are refused since they could lead a file name into another
  // directory.
  for (const char* good : {"ABC", "abc", "MO$", "A  ", "AB", "7"}) EXPECT_TRUE(IsValidUserCode(good)) << good;
  for (const char* bad : {"", "../", "..", "A/B", "A\\B", " AB", "A B", "ABCD", "A.B", "?AB"})
    EXPECT_FALSE(IsValidUserCode(bad)) << bad;
}

}  // namespace
