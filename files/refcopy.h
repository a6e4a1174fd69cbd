// What a reference file looked like when an in-memory copy of its records
// was taken: its size and change time (from the file system) and the
// writes made through the object. The copy is used only while these are
// unchanged, so that it gives what reading the file would give.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/idxengine.h"
#include "files/idxfile.h"
#include "files/indexfiles.h"

struct tFileSnapshot {
  int64_t Size = -1;
  int64_t ChangeTime = -1;  // nanoseconds
  uint64_t Writes = 0;
  bool Valid = false;

  // The snapshot of an open file (not valid when the file is closed).
  static tFileSnapshot Of(tIdxFile& file);
  bool operator==(const tFileSnapshot& other) const {
    return Valid && other.Valid && Size == other.Size && ChangeTime == other.ChangeTime && Writes == other.Writes;
  }
};

// The records a reference file object found by key in its data file, held
// for the run: the stored bytes with the engine's state and the data file's
// position the search left. While the data file is read from memory,
// read-only and unchanged (same path, size, change time and header, no
// write made to it by this process) a search for a held key gives all of
// that again without the index walk and the record read. The records are
// dropped when any of these changes; the owner drops them when it opens,
// reopens or closes the file. Keys not found and searches while procedure
// names are traced go to the file.
class tHeldRecords {
 public:
  static constexpr size_t kNotHeld = static_cast<size_t>(-1);

  // file.FindRecord(key, record), or its held answer. `heldAt`, when
  // given, gets the place of the held record whose bytes `record` now has
  // (the one that answered, or the one just held), else kNotHeld.
  bool Find(tIndexFilesClass& file, const std::string& key, std::string& record, size_t* heldAt = nullptr);
  // The record Find would answer `key` with from the held records now, or
  // null when Find would search the file (the key not held, searches
  // traced). Sets nothing: the caller's record, the engine's state and the
  // file's position stay; held records the file no longer matches are
  // dropped, as Find drops them. `heldAt` as for Find.
  const std::string* Peek(tIndexFilesClass& file, const std::string& key, size_t* heldAt = nullptr);
  void Drop();
  size_t Count() const { return records_.size(); }
  // Changes whenever the held records are let go: a place given by Find
  // or Peek names the same stored bytes while this stays.
  uint64_t Generation() const { return generation_; }

 private:
  struct tHeld {
    std::string Key;
    std::string Stored;
    tIndexEngineState Engine;
    int64_t Position = 0;
  };
  // Whether the held records may answer now; drops them when the file changed.
  bool Serve(tIndexFilesClass& file);
  // Serve's check made again through the file, the snapshot taken anew
  // (the held records dropped) when it differs.
  [[gnu::noinline]] bool Renew(tIndexFilesClass& file);
  // tFileSnapshot::Of(data) for a data file open and read from memory.
  static tFileSnapshot OfHeld(tIdxFile& data);
  // The record held for `key` (the same characters), or null.
  const tHeld* Held(const std::string& key);
  // The search of the file for a key not held (held when `hold` and found);
  // `heldAt` as for Find.
  [[gnu::noinline]] bool FindInFile(tIndexFilesClass& file, const std::string& key, std::string& record, bool hold,
                                    size_t* heldAt);
  // Holds a record found for a key not held yet.
  void Hold(tHeld&& held);
  void Forget();

  // The records in the order found, looked up by a table of their
  // indexes + 1 (0: none) at a hash of their key, the next entry taken on
  // a collision: a power of two entries, at most half of them used.
  std::vector<tHeld> records_;
  std::vector<uint32_t> table_;
  size_t last_ = 0;  // the record Held gave last (when below the count)
  uint64_t generation_ = 0;
  tFileSnapshot snapshot_;
  uint64_t sharedWrites_ = 0;
  std::string path_;
  int32_t numberOfKeys_ = 0;
  int32_t treeTop_ = 0;
  uint8_t keySize_ = 0;
  uint16_t recordLength_ = 0;
};

// What a file class made of a held record's bytes (its decoded form), kept
// by the record's place in a tHeldRecords: Get gives it back while the
// held records keep the place's bytes (same generation), null otherwise.
// Only a form that depends on the stored bytes alone (or that the owner
// checks again before use) may be kept.
// A copy starts with none kept (what is kept may point into its owner).
template <class T>
class tHeldDecodes {
 public:
  tHeldDecodes() = default;
  tHeldDecodes(const tHeldDecodes&) {}
  tHeldDecodes& operator=(const tHeldDecodes&) {
    items_.clear();
    return *this;
  }
  const T* Get(const tHeldRecords& held, size_t at) {
    Sync(held);
    return at < items_.size() && items_[at] ? &*items_[at] : nullptr;
  }
  // Keeps `value` for place `at` (kNotHeld: nothing kept).
  void Put(const tHeldRecords& held, size_t at, const T& value) {
    if (at == tHeldRecords::kNotHeld) return;
    Sync(held);
    if (at >= items_.size()) items_.resize(at + 1);
    items_[at] = value;
  }
  void Drop() { items_.clear(); }

 private:
  void Sync(const tHeldRecords& held) {
    if (generation_ == held.Generation()) return;
    items_.clear();
    generation_ = held.Generation();
  }
  std::vector<std::optional<T>> items_;
  uint64_t generation_ = 0;
};

// The header a reference file object read from its data file, known to be
// what reading it again gives: the data file is read from memory,
// read-only and unchanged (same path, size, change time, no write made to
// it by this process) and every field of the object's header is still as
// read. Only a header read without a fault is kept.
class tKeptHeader {
 public:
  // Whether file.Header is what reading the data file's header gives now.
  bool Holds(tIndexFilesClass& file) const;
  // Keeps file.Header as just read (a header that is not valid is not kept).
  void Keep(tIndexFilesClass& file);
  void Drop() { snapshot_ = tFileSnapshot{}; }

 private:
  tFileSnapshot snapshot_;
  uint64_t sharedWrites_ = 0;
  std::string path_;
  tIndexHeader header_;
};
