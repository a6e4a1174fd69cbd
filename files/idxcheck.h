// A full check of an indexed data file, read straight from disk: the
// header, the tree (every live node reached once from the root, keys in
// order, no loops, no links outside the node slots), the ends of the node
// area and of the data, and the records (inside the data, not overlapping,
// readable). Used by the tests and by the dump tool.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/idxfile.h"
#include "files/idxformat.h"

struct tIndexCheckReport {
  bool Ok = true;
  std::vector<std::string> Problems;  // the first ones found
  int64_t ReachableNodes = 0;
  int64_t LongestPath = 0;  // nodes on the longest path from the root
  int64_t RecordsRead = 0;
};

// `recordLength` 0 takes the header's. `visit`, when given, sees every
// live key (in key order) with its record; returning false counts as a
// problem ("record of <key> differs").
tIndexCheckReport CheckIndexedFile(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header,
                                   uint16_t recordLength = 0,
                                   const std::function<bool(const std::string& key, const std::string& record)>& visit = {},
                                   size_t maxProblems = 20);

// The check a batch run makes of a data file before it changes anything:
// CheckIndexedFile without reading the records (their places are checked
// against the data file's size), and a header that holds no key size (an
// emptied or zeroed header) is damage too. Empty when the file is sound,
// else its first problem.
std::string CheckBeforeRun(tIdxFile& keyFile, tIdxFile& dataFile, const tIndexHeader& header);

// Keys in key order (an in-order walk of the tree), each with its node
// position and data position; stops at the first fault of the tree.
struct tKeyListEntry {
  std::string Key;
  int32_t NodePosition = 0;
  int32_t DataPosition = 0;
};
std::vector<tKeyListEntry> KeysInOrder(tIdxFile& keyFile, const tIndexHeader& header);
