// The file manager's key index: direct access to the stored bytes of any
// indexed data file (header, key nodes, records), independent of the file's
// own class. It opens a data file with its key file, loads the keys in
// readable form into a key list in blocks, finds a key by descending the
// tree (the engine's own search), adds keys with their records, rewrites
// records and nodes, marks keys deleted, rebuilds the tree balanced in the
// order of the stored key bytes, writes the node listing and empties a file.
//
// Every open, read and write is checked: a failure is reported through the
// operator messages (8100 read, 8101 write, 8105 not open for output) and
// the run log, and the routine returns false; nothing reports success after
// a failed write. A damaged header gives message 31 and a tree that loops or
// links outside its nodes gives the corrupted-file report; both end the run.
// A file the user may not write is opened read-only, and so is a file that
// cannot be changed in place (a link, a file with other hard links) or that
// the monthly transaction run is changing (files/inforcelock.h): the reason
// is kept for the form to show. Every write holds the file's lock for its
// moment and is refused while a run holds it. A record is saved over its
// stored one only when that is still the record as it was shown: a record
// changed meanwhile (by a run, another program) is not overwritten, and the
// user is told who changed it.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/idxfile.h"
#include "files/idxformat.h"
#include "files/inforcelock.h"

// What the key index takes from the record template of the open file.
struct tTemplateFacts {
  uint16_t RecordLength = 0;    // used when the header records none
  bool KeyFileFlag = false;     // keys live in the data file's name + ".idx"
  uint8_t KeyPrefixLength = 0;  // 0: the record starts with its key
};

// Keys loaded for display: one entry per key, its display text and its own
// node number (never a base plus an offset), in node order.
struct tKeyList {
  std::vector<std::string> Texts;
  std::vector<int32_t> Nodes;
  int32_t BlocksLoaded = 0;
  bool FirstBlockSorted = true;  // the first block's texts were in order
  std::string PreviousText;      // of the sortedness test
  size_t WidestText = 0;         // in characters
  size_t Size() const { return Texts.size(); }
  void Clear();
};

// Keys per block of the key list: 20000, or 2^30 with the "-RA" switch.
int64_t KeyBlockSize();

// The stored key of a deleted node: "~Deleted" padded with blanks (or cut)
// to the key length.
std::string DeletedKey(uint8_t keyLength);
bool IsDeletedKey(const std::string& storedKey);

// The kinds of new file the file manager creates by file type.
struct tNewFileKind {
  int Kind = 0;               // 0: not in the table
  uint8_t KeyLength = 0;      // used when the index has none (0: node size - 12)
  std::string Description;
  std::string Refusal;        // not empty: the type is refused with this text
};
tNewFileKind NewFileKindOf(const std::string& fileType);

class tKeyClass {
 public:
  tKeyClass();
  ~tKeyClass();
  tKeyClass(const tKeyClass&) = delete;
  tKeyClass& operator=(const tKeyClass&) = delete;

  // Set before OpenFile.
  tTemplateFacts Template;
  bool ReadOnlyMode = false;  // open read-only whatever the rights
  // The special display of treaty files: key characters 6-7 and ": " first.
  bool SpecialDisplay = false;
  // Change stamps of a record before it is written (filled by the record
  // template; empty: nothing is stamped).
  std::function<void(std::string& record)> StampSavedHook;
  std::function<void(std::string& record)> StampNewHook;
  // Who last changed a record, from its change stamp ("ABC at ..."; empty
  // when the record has none); set by the record template.
  std::function<std::string(const std::string& record)> ChangedByHook;
  // The company name shown after a CO key (default: the company file).
  std::function<std::string(const std::string& code)> CompanyNameHook;
  // Called after the tree was rebuilt and the key list reloaded.
  std::function<void()> AfterRebuildHook;

  // Opens the data file and its key file (read-write unless READ ONLY or
  // the file cannot be written), reads and checks the header, takes the
  // record buffer and the node copy. False (reported) when a file is missing.
  bool OpenFile(const std::string& dataFileName);
  void CloseFiles();
  bool IsOpen() const { return data_.IsOpen(); }
  bool CanWrite() const;
  // Why a file the user may write was opened read-only (empty otherwise).
  const std::string& ReadOnlyReason() const { return readOnlyReason_; }

  const std::string& DataFileName() const { return dataName_; }
  const std::string& KeyFileName() const { return keyName_; }
  bool TwoFiles() const { return twoFiles_; }
  tIdxFile& DataFile() { return data_; }
  tIdxFile& KeyFile() { return twoFiles_ ? keys_ : data_; }
  // Header bytes 24-25 when set, else the last two characters of the name.
  std::string FileType() const;
  uint16_t RecordLength() const { return recordLength_; }
  int32_t KeyCount() const { return Header.NumberOfKeys; }

  tIndexHeader Header;
  std::string NodeCopy;        // the node of the selected key (node size bytes)
  int32_t NodeCopyNumber = 0;  // its node number, 0 when none
  std::string Record;          // one record of the record length
  // The stored record of the node copy as it was read (or last written):
  // a save first compares the stored record with it.
  std::string RecordAsShown;
  tKeyList List;               // the key list of the main form
  bool HasList = false;

  // Starts the key list anew and loads its first block.
  void ShowKeyList();
  // Loads the next block of keys into `list`; false on a read failure.
  bool LoadKeyList(tKeyList& list);
  // Loads blocks until the main list holds every key (only when the file
  // has fewer keys than one block, as the list is meant to show).
  bool LoadWholeKeyList();
  // Loads every key into the main list whatever the block size.
  bool LoadAllKeys();

  // The readable form of a stored key (decoded, flag characters of old
  // policy keys, upper case unless the template names a key file).
  std::string KeyDisplayText(const std::string& storedKey) const;
  // The list text of a stored key: the display text, the company name of a
  // CO key, the treaty special display, a leading '~' shown as 'z'.
  std::string EntryText(const std::string& storedKey) const;

  // Finds a stored key (padded or cut to the key length) from the tree top.
  bool FindKey(const std::string& storedKey);
  // Adds a stored key with the record buffer as its record. An existing key
  // asks whether to overwrite (OK rewrites its record) and is not added.
  bool AddKey(const std::string& storedKey, bool stamp, bool sortAfter);
  bool AddKeyAndSort(const std::string& storedKey, bool stamp) { return AddKey(storedKey, stamp, true); }
  // Stamps the record buffer as saved and writes it over the record of the
  // selected key (the node copy). Refused, with a message naming who
  // changed it, when the stored record is no longer the record as shown.
  bool OverwriteRecord();
  // Writes a record at the data position of the node copy.
  bool RewriteRecord(const std::string& record);
  // Writes a record at the data file's current position.
  bool WriteDataRecord(const std::string& record);
  // Writes a node at the key file's current position.
  bool WriteKeyRecord(const std::string& node);
  // Writes the node copy at the node of a list entry; index -1 does nothing.
  bool WriteNodeOfEntry(const tKeyList& list, int64_t index);
  // Reads node-size bytes at the key file's position (when the key file is
  // longer than its header; otherwise the buffer stays as it was).
  bool ReadKeyNode(std::string& buffer);
  // Reads one record at the data file's position.
  bool ReadDataRecord(std::string& buffer);
  void SeekNode(int32_t node);
  // Reads node `node` into the node copy and its record into the record buffer.
  bool SelectNode(int32_t node);
  bool SelectEntry(const tKeyList& list, int64_t index);

  // Rebuilds the tree balanced over the stored keys in byte order; nodes
  // whose key is "~Deleted" go last, beyond the key count (the deleted count
  // grows by their number). The new node area is complete in memory before
  // it is written; the header is written last. The key list starts again
  // with its first block and the node copy follows its key.
  bool Rebalance();
  // The "Sort Records" command: the whole key list, then the rebuild.
  bool SortRecords();
  // Marks the keys of the list entries deleted and rebuilds the tree: the
  // whole list is loaded and every entry checked before any node is marked.
  bool DeleteEntries(std::vector<int64_t> indices);
  bool DeleteNodes(std::vector<int32_t> nodes);
  // Marks the selected key (the node copy) deleted and rebuilds.
  bool DeleteSelectedRecord();
  // The node of a key text (stored through the key layout): 0 when absent.
  int32_t ReFindKey(const std::string& keyText);

  // The node listing (first line, then one line per node) and its file, the
  // key file's name + ".TXT".
  std::string NodeListing();
  bool WriteTechnicalInformation();
  std::string TechnicalInformationFileName() const { return keyName_ + ".TXT"; }
  // The header facts as caption and value.
  std::vector<std::pair<std::string, std::string>> HeaderFacts();

  // Overwrites the open file (and its key file) with an empty file of its
  // type, then opens it again. Refused types show their message; the
  // valuation and system types return with `endProgram` set. Nothing
  // changes when false is returned.
  bool CreateNewFile(bool& endProgram);

  // The node number of a link position (0 for none).
  int32_t NodeNumberOf(int32_t position) const;

 private:
  struct tDisplayRule {
    tIndexHeader header;
    int prefix = 0;
    std::string type;
  };
  tDisplayRule DisplayRule() const;
  std::string DisplayText(const tDisplayRule& rule, const std::string& storedKey) const;
  std::string EntryText(const tDisplayRule& rule, const std::string& storedKey) const;
  bool ReadExact(tIdxFile& f, int64_t position, void* buffer, size_t n);
  bool WriteTraced(tIdxFile& f, int64_t position, const std::string& bytes, const char* tag);
  bool WriteHeaderChecked();
  bool RewriteRecordAt(int64_t position);
  void ReportWriteFailure(const tIdxFile& f, int error);
  // The write lock of the open file for the moment of a write (nested
  // holds share it); false, with the message shown, while a run holds it.
  class tWriteHold {
   public:
    explicit tWriteHold(tKeyClass& index);
    ~tWriteHold();
    tWriteHold(const tWriteHold&) = delete;
    tWriteHold& operator=(const tWriteHold&) = delete;
    bool Held() const { return held_; }

   private:
    tKeyClass& index_;
    bool held_ = false;
  };
  bool StoredRecordAsShown();
  void ReportReadFailure(const tIdxFile& f, int error);
  bool AfterTreeRebuilt(size_t entriesBefore);
  std::string ReadNodeKey(int32_t node, bool& ok);

  tIdxFile data_, keys_;
  std::unique_ptr<tDataFileHold> hold_;
  int holdDepth_ = 0;
  std::string readOnlyReason_;
  bool twoFiles_ = false;
  std::string dataName_, keyName_;
  uint16_t recordLength_ = 0;
};

// The key index of the open file.
extern tKeyClass KeyIndex;
