// The indexed-file engine: plain routines over a data file, its key file
// (the same file in one-file mode, the ".idx" file in two-file mode) and a
// caller-owned working header. They open a file pair, find a key by walking
// the unbalanced binary tree of key nodes (optionally through a tree cache of
// its top levels), read the record of a key, and write a record in place or
// as a new key and record. Keys reach the engine in stored form
// (files/keyencoding.h).
//
// After the first search the nodes of a file are held in memory, ordered by
// key, so that finding a key or the parent of a new key takes a logarithm
// even when keys were added in sorted order (the tree is never rebalanced).
// The header on disk is read again only after a write to the file made in
// this process outside the engine's own (through another file object, say),
// and the nodes when it shows that the file changed; another program's
// changes are seen at the next open. The bytes written are always those of
// the walk from the root. The memory this takes is bounded
// (SetNodeIndexBudget below).
//
// The file objects may keep the engine's writes in memory
// (tIdxFile::GatherWrites): they reach the disk at FlushIndexedFile or at
// the close, and every read in this process sees them before.
//
// Failures: a missing file gives operator message 30, a short or damaged
// header message 31 (both fatal); a link or data position outside the file,
// or a tree that loops, gives the "is corrupted" box with its Abort button
// (the run ends); a failed read or write ends the run with message 8100 or
// 8101; a write to a file that is not open for writing is reported (message
// 8105) and not made; nothing is written that would pass 2 GiB.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "files/idxfile.h"
#include "files/idxformat.h"
#include "platform/heap.h"

// A key node as read.
struct tIndexNode {
  std::string Key;
  int32_t DataPosition = 0;
  int32_t LeftLink = 0;
  int32_t RightLink = 0;
};

// Engine state, one set per process, overwritten by every search: a
// caller uses a find's result before the next find of any file.
struct tIndexEngineState {
  tIndexNode CurrentNode;         // the node last read
  bool Found = false;             // set by the find-and-read routines
  int32_t LastDataPosition = 0;   // data position of the last key found, 0 when not found
  // The position of the node last read; after an unsuccessful search the
  // position of the link field (left or right) where a new node is linked.
  int32_t LastNodePosition = 0;
  uint8_t BadReads = 0;           // bad reads in the current search
  uint8_t CacheDepthReached = 0;  // by the last cached search
};
extern tIndexEngineState IndexEngine;

// The tree cache of one open file: byte 0 the depth d, then 2^d - 1 slots of
// key size + 12 bytes in heap order (slot 1 the root, slots 2i and 2i + 1
// the children of slot i; slot s at byte (s - 1) x slot size + 1). Missing
// children leave their slots zero. The block is kept within 5500 bytes.
struct tTreeCache {
  std::vector<uint8_t> Block;
  uint8_t Depth() const { return Block.empty() ? 0 : Block[0]; }
};

// Opens the key file and, when the names differ, the data file (pass the
// same object twice for one-file mode), and reads the header of each into
// `header` (the data file's last). A missing key file gives message 30
// when `reportMissing`, else false; a missing data file always gives it.
bool OpenIndexedFile(const std::string& messageName, const std::string& keyFileName,
                     const std::string& dataFileName, bool writeAccess, bool reportMissing, tIdxFile& keyFile,
                     tIdxFile& dataFile, tIndexHeader& header);

// Reads, unpacks and checks the header of an open file; a header shorter
// than its length, or one that cannot be right, gives message 31.
// Returns true when the bytes read differ from the header length (only
// reached when the message does not end the run).
bool ReadHeader(tIdxFile& file, tIndexHeader& header, const std::string& messageName);

// Packs the header and writes header-length bytes at position 0 of the key
// file when it is another file, then of the data file. A data file that is
// not open for writing is reported and nothing is written (false).
bool WriteHeader(tIndexHeader& header, tIdxFile& dataFile, tIdxFile& keyFile);

// Finds a stored key (blank-padded or cut to the key size). True when
// found; sets the current node and the last node position.
bool FindKey(const std::string& key, tIndexHeader& header, uint8_t keySize, tIdxFile& keyFile, tIdxFile& dataFile);

// Finds the key and, when found, reads the record (the header's record
// length) into `record` and copies it to `beforeImage` when one is given.
// Sets the found flag and the last data position (0 when not found).
void FindAndReadData(const std::string& key, uint8_t keySize, std::string* beforeImage, std::string& record,
                     tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header);

// FindKey through the tree cache (none: FindKey).
bool FindKeyCached(const std::string& key, tIndexHeader& header, uint8_t keySize, tTreeCache* cache,
                   tIdxFile& keyFile, tIdxFile& dataFile);

// FindAndReadData through the tree cache: with a record buffer the found
// flag is set and the record read; the last data position is set either way.
void FindCachedAndReadData(const std::string& key, uint8_t keySize, uint16_t recordLength, tTreeCache* cache,
                           std::string* record, tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header);

// (Re)builds the tree cache with the top `depth` levels of the tree.
void LoadTreeCache(tTreeCache& cache, const tIndexHeader& header, tIdxFile& keyFile, uint8_t depth,
                   uint8_t keySize);

// Rewrites the record of an existing key (dataPosition > 0 names it;
// otherwise the key is looked up), raising the update counter of its change
// stamp, or adds the key and the record. `record` is brought to
// `recordLength` bytes and carries the change stamp as written. Returns
// true when the record was written.
bool WriteRecord(const std::string& key, int32_t dataPosition, uint8_t keySize, tTreeCache* cache,
                 std::string& record, tIdxFile& keyFile, tIdxFile& dataFile, tIndexHeader& header,
                 uint16_t recordLength);

// Writes what the key file and the data file gathered (tIdxFile::
// GatherWrites), the key file first, so that the data file's header, the
// last written, shows the counts of a whole pair. A failure is a failed
// write (message 8101, or the failure handler).
void FlushIndexedFile(tIdxFile& keyFile, tIdxFile& dataFile);

// Copies the record (the header's record length) to the before-image
// buffer when one is given.
void SaveBeforeImage(const std::string& record, std::string* beforeImage, const tIndexHeader& header);

// A bad read at `position` of `file` during the search for `keyText`: the
// bad-read counter goes up; a position below 0 or beyond the file's end
// shows "File : <name> is corrupted + [<key>]" with an Abort button, and
// Abort ends the run. The file is then closed and opened again.
void ReportCorruptFile(const std::string& keyText, int64_t position, tIdxFile& file);

// One-file mode: moves the record with the lowest position to the end of
// the data and gives its space to the node area (header written). Without
// keys the node area is laid out anew for 100 nodes. False (reported) when
// no move can be made.
bool MoveFirstDataRecord(tIdxFile& file, tIndexHeader& header, uint16_t recordLength);

// One-file mode: moves records as above until a node fits at slot
// `header.NumberOfKeys`. False (reported) when no room can be made.
bool MakeNodeRoom(tIdxFile& file, tIndexHeader& header, uint16_t recordLength);

// A key file's node area read whole, in large pages (platform/heap.h):
// the engine holds it as its nodes without copying it. The engine keeps
// nodes in pages of kNodePageSlots slots: an area with room up to whole
// pages (its capacity) is taken as it is.
using tNodeArea = platform::tLargeVector<uint8_t>;
inline constexpr uint32_t kNodePageSlots = 1024;
// The whole pages that hold `count` nodes, and their bytes for nodes of
// `nodeSize`: the room to reserve in a node area read whole.
inline size_t NodePagesFor(int64_t count) {
  return (static_cast<size_t>(count) + kNodePageSlots - 1) / kNodePageSlots;
}
inline size_t NodeAreaRoom(int64_t count, uint16_t nodeSize) {
  return NodePagesFor(count) * kNodePageSlots * nodeSize;
}

// The nodes of a key file of two-file mode as a whole check of the file
// has just read them from disk under `header` (`nodes`: `slots` slots of
// its node size, the live ones and the deleted ones), the slots the root
// reaches in key order (`inOrder`, a sound tree) and each slot's level below
// the root (1 the root, 255 any deeper, 0 not reached): the held nodes of
// the file's first search, which then neither reads nor walks them again
// (`nodes` and `levels` are taken when they are used, left as they are when not).
// Nothing is taken when nodes are not held (switched off, past the budget),
// the file holds nodes already, or the header on disk or the file's size is
// no longer the one the nodes were read under.
void AdoptCheckedNodes(tIdxFile& keyFile, const tIndexHeader& header, tNodeArea&& nodes, int64_t slots,
                       const std::vector<uint32_t>& inOrder, std::vector<uint8_t>&& levels);

// Nodes held in memory after the first search (on by default); the
// engine's tests and benchmarks compare both ways.
void SetNodeIndexEnabled(bool enabled);
bool NodeIndexEnabled();

// The memory the held nodes of all open files may take (bytes). A file
// whose nodes would pass it is searched by the walk on disk through a
// bounded cache of 65,536 nodes (about 3 MiB a file), with the same results
// and the same bytes written; a file that grows past it changes over at its
// next search. The walk takes as many steps as the tree is deep: as fast as
// the held nodes on a tree of keys added in no order, slow on a tree grown
// from sorted keys (a chain). The default holds some 20 million keys.
// VT_NODE_INDEX_MIB (whole MiB) sets it for a program unless it sets its own.
inline constexpr size_t kDefaultNodeIndexBudget = size_t{1} << 30;
void SetNodeIndexBudget(size_t bytes);
size_t NodeIndexBudget();
// The bytes held now.
size_t NodeIndexMemory();

// What a failed read or write of an indexed file does (the disk is full, a
// write error, a file that would pass 2 GiB): by default operator message
// 8100 or 8101, fatal, and the program ends (exit 1). A program that must
// end otherwise sets a handler, which gets the file's name and the failure
// and must not return (it throws); when it returns the default follows.
using tIndexIoFailureHandler = void (*)(bool writing, const std::string& fileName, const std::string& failure);
void SetIndexIoFailureHandler(tIndexIoFailureHandler handler);

// The message numbers of the failures above that have no number of their own.
inline constexpr uint16_t kMsgReadFailed = 8100;    // "DOSERROR: 0100" disk read error
inline constexpr uint16_t kMsgWriteFailed = 8101;   // "DOSERROR: 0101" disk write error
inline constexpr uint16_t kMsgNotOpenForOutput = 8105;  // "DOSERROR: 0105" file not open for output
