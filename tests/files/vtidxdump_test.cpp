// The dump tool shows a file's header, its keys in node and in key order,
// and what the check finds.
#include <gtest/gtest.h>

#include "files/keyencoding.h"
#include "idx_pair.h"
#include "support/test_util.h"

using idxtest::MakeRecord;
using idxtest::tPair;

TEST(IndexDump, HeaderKeysAndCheck) {
  vttest::TempDir dir;
  {
    tPair f;
    ASSERT_TRUE(f.Create(dir.path(), "PO", 25, 392, true));
    // Policy number in 20 characters, a blank, the two-digit and the letter segment.
    for (std::string text : {std::string("P200") + std::string(17, ' ') + "12J  ",
                             std::string("P100") + std::string(17, ' ') + " 1   "}) {
      std::string key = EncodeKey(text, f.header);
      ASSERT_TRUE(f.Write(key, MakeRecord(key, 392)));
    }
  }
  auto r = vttest::Run({vttest::BinPath("vtidxdump"), "--decode", "--check", dir / "PO"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  for (const char* line : {"Number of Keys        2", "Binary Tree Top       50", "Key Size              25",
                           "Last Key Location     124", "Key File Marker       [.IDX] external key file",
                           "Key Mode              checked (byte 43 = 3)", "Record Size           392",
                           "Key Segments          (1,2,22) (0,1,23)", "Check                 sound"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  EXPECT_NE(r.out.find("     0         50 ["), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("= [P200" + std::string(17, ' ') + "12J  ]"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("= [P100" + std::string(17, ' ') + " 1   ]"), std::string::npos) << r.out;

  r = vttest::Run({vttest::BinPath("vtidxdump"), "--sorted", dir / "PO"});
  EXPECT_NE(r.out.find("Keys in key order     2"), std::string::npos) << r.out;

  // A node linked past the end: the check names it and the tool fails.
  std::string idx = vttest::ReadFile(dir / "PO.idx");
  uint8_t far[4];
  PutInt32LE(far, 100000);
  idx.replace(50 + 29, 4, reinterpret_cast<const char*>(far), 4);
  idx.replace(50 + 33, 4, reinterpret_cast<const char*>(far), 4);
  vttest::WriteFile(dir / "PO.idx", idx);
  r = vttest::Run({vttest::BinPath("vtidxdump"), "--check", dir / "PO"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.out.find("PROBLEMS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("link 100000 is not a node slot"), std::string::npos) << r.out;
}
