// The in-force files (policy PO, coverage RI, reinsurance RE) and their
// keys. They are indexed data files in two-file mode: the records in the
// data file, the key nodes in a key file named like it with ".idx" added.
// tExternalIndexFilesClass adds that key file to the data file object and
// finds, reads and writes records by stored key.
//
// Stored keys by file version (versions compare as 4-character texts):
//   PO  above "014z"  the policy number, "%*d" policy sequence at key
//                     segment 1, the insured's count letter at segment 2,
//                     through the header's key encoding (25 bytes);
//       "014z" and below  the old 10-character key, two numbers in bit 7
//   RI  above "014s"  as PO plus the rider number "%*d" at segment 3,
//                     through the key encoding (26 bytes);
//       "014p" to "014s"  the raw segment bytes, no key encoding;
//       "014o" and below, and keys shorter than 15 bytes  the old key and
//                     one rider digit
//   RE  above "014s"  as RI plus the cession number "%.*d" at segment 4
//                     (27 bytes); "010o" to "014s" raw; "010n" and below
//                     the old key and two base-62 digits (rider, cession)
// The key text is blanked from two characters past the extract's
// policy-number width on.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/fieldcodecs.h"
#include "files/idxengine.h"
#include "files/idxformat.h"
#include "files/indexfiles.h"
#include "files/keyencoding.h"

// ---- Key builders of a key layout (the file's header) ----------------------------------

// The 5-bit (policy sequence) and the 3-bit (insured) number a stored key
// carries: keys of 15 characters or more at their key segments (a segment
// holds the number + 1; the last segment of the kind wins; none gives 0);
// shorter keys in bit 7 of the old 10-character form.
uint8_t KeyByte12Of(const std::string& storedKey, const tIndexHeader& header);
uint8_t KeyByte13Of(const std::string& storedKey, const tIndexHeader& header);

// The stored PO key (25 bytes, zero-filled behind the header's key size).
// False, with 25 zero bytes, for a current-version file whose key layout
// lacks segment 1 or 2: such a file has no key form.
bool MakePOKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
               const tKeySuffix& suffix, std::string& out25);
// The stored RI key (26 bytes, blank-filled).
std::string MakeRIKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
                      const tKeySuffix& suffix, uint8_t rider);
// The stored RE key (27 bytes, blank-filled).
std::string MakeREKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
                      const tKeySuffix& suffix, uint8_t rider, uint8_t cession);
// The same keys made over `out` (its room kept): a key is built in a kept
// work text, and nothing is allocated for it but its encoding.
void MakeRIKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
               const tKeySuffix& suffix, uint8_t rider, std::string& out);
void MakeREKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
               const tKeySuffix& suffix, uint8_t rider, uint8_t cession, std::string& out);

// What a stored key gives back: the key-suffix record (numbers and texts;
// the texts compacted for keys shorter than 15), the readable key text, the
// policy number (the key text cut to the folded length A), and from RE keys
// with a key mode the rider and cession numbers at segments 3 and 4.
struct tSplitKey {
  tKeySuffix Suffix;
  std::string KeyText;
  std::string PolicyNumber;
  bool HasRider = false;
  uint8_t Rider = 0;
  bool HasCession = false;
  uint8_t Cession = 0;
};
enum class tInforceKind { PO, RI, RE };
tSplitKey SplitInforceKey(tInforceKind kind, const tIndexHeader& header, const std::string& storedKey);
// The same over `split` (its strings' room kept); the key text decoded
// through `shapes` when given (the same text).
void SplitInforceKey(tInforceKind kind, const tIndexHeader& header, const std::string& storedKey, tSplitKey& split,
                     tKeyDecodeShapes* shapes = nullptr);

struct tInforceKey;
// The key takes what its stored key gives back (`split`, made from it);
// texts that already hold the same characters are left as they are.
void TakeSplit(tInforceKey& key, const tSplitKey& split);

// The keys of the policy in hand, kept by their numbers: a policy's RI and
// RE keys are made again for each find, write and walk of its lists, and
// making one (segments moved, numbers formatted, the key encoded) costs far
// more than finding it here. Holds one policy number under one key layout
// of the header at a time: a key of another policy, or a header whose key
// layout differs, starts it afresh. The shapes of the keys it makes and
// splits (MakeREKey, MakeRIKey, Split) stay from one policy to the next.
class tPolicyKeyMemo {
 public:
  struct tKeys {
    std::string Stored;  // the stored key ("" until made)
    std::string Text;    // the readable key ("" until made)
  };
  // The keys kept for these numbers: empty texts when none are kept yet.
  // A key is made of the policy number and the suffix's two numbers (with
  // the rider and cession numbers): the suffix's texts are not compared.
  tKeys& For(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
             const tKeySuffix& suffix, uint8_t rider, uint8_t cession);
  // What a stored key gives back (SplitInforceKey), kept alike for the
  // last keys split under one key layout.
  const tSplitKey& Split(tInforceKind kind, const tIndexHeader& header, const std::string& storedKey);
  // MakeREKey(header, policyNumberWidth, policyNumber, suffix, rider,
  // cession, out): the same key. Making one keeps its shape (where each
  // character of its text came from: the policy number or the building);
  // the keys of other policies with the same numbers under the same key
  // layout take their text from it, their characters moved as it says.
  void MakeREKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
                 const tKeySuffix& suffix, uint8_t rider, uint8_t cession, std::string& out);
  // MakeRIKey(header, policyNumberWidth, policyNumber, suffix, rider, out),
  // the same key, alike from kept shapes.
  void MakeRIKey(const tIndexHeader& header, uint8_t policyNumberWidth, const std::string& policyNumber,
                 const tKeySuffix& suffix, uint8_t rider, std::string& out);

 private:
  struct tEntry {
    tKeys Keys;
    // What Keys.Stored gives back when split (made on the first ask):
    // a key just made is split again at once by the encoders.
    bool HasSplit = false;
    tInforceKind SplitKind = tInforceKind::PO;
    std::string SplitOf;  // the stored key it was made from
    tSplitKey Split;
  };
  // What of the header shapes a key: the version, the key size and mode,
  // the folding counts, the text length and the segments (with the node
  // overhead beside them: the run of 19 bytes from the folded length on,
  // as three words), and the extract's policy-number width.
  struct tLayout {
    uint64_t Run[3] = {0, 0, 0};
    uint32_t Version = 0;
    uint8_t KeySize = 0;
    uint8_t KeyMode = 0;
    uint8_t Width = 0;
  };
  static tLayout LayoutOf(const tIndexHeader& header, uint8_t policyNumberWidth);
  // True when `layout` is LayoutOf(header, policyNumberWidth).
  static bool SameLayout(const tLayout& layout, const tIndexHeader& header, uint8_t policyNumberWidth);
  tLayout layout_{};
  std::string policyNumber_;
  std::vector<tEntry> entries_;  // the first used_ are the policy's; the rest kept for their room
  std::vector<uint32_t> numbers_;  // per entry: its rider, cession and key numbers in one word
  size_t used_ = 0;
  size_t last_ = 0;  // the entry For gave last (in use when below used_)
  struct tSplitEntry {
    uint64_t Sum = 0;  // of the stored key's bytes
    tInforceKind Kind = tInforceKind::PO;
    std::string StoredKey;
    tSplitKey Split;
  };
  tLayout splitLayout_{};
  // A ring of the last splits: splitsUsed_ of them kept, the next made at nextSplit_.
  std::vector<tSplitEntry> splits_;
  size_t splitsUsed_ = 0;
  size_t nextSplit_ = 0;
  // The ring entry last made for the keys of each bucket (by the sum of
  // the key's bytes and its kind), kNoSplit for none: a split is looked
  // for in its bucket's entry only.
  static constexpr uint8_t kNoSplit = 0xFF;
  static constexpr size_t kSplitBuckets = 256;  // the top byte of a 64-bit hash
  static size_t SplitBucketOf(uint64_t sum, tInforceKind kind) {
    return static_cast<size_t>(((sum + static_cast<uint64_t>(kind)) * 0x9E3779B97F4A7C15ULL) >> 56);
  }
  // The shapes of the RI and RE keys made (by kind and numbers) under one
  // key layout and version, kept from one policy to the next.
  struct tKeyShape {
    uint32_t Numbers = 0;
    uint8_t Kind = 0;      // 1 RI, 2 RE
    bool Encoded = false;  // the text is encoded into the key (else it is the key)
    std::string Chars;     // the text of the key the shape was taken from
    std::vector<tTextRun> Runs;  // the runs of the text taken from the fitted policy number
  };
  tLayout shapeLayout_{};
  std::string shapeVersion_;
  // The key of `kind` and `numbers` (`width` characters) made from its kept
  // shape into `out`: false (nothing done) when none is kept. A layout or
  // version other than the shapes' drops them.
  bool FromShape(const tIndexHeader& header, uint8_t policyNumberWidth, uint8_t kind, uint32_t numbers,
                 const std::string& policyNumber, size_t width, std::string& out);
  void KeepShape(uint8_t kind, uint32_t numbers, bool encoded, const char* chars, const int16_t* source, size_t size);
  // The shapes of the decodes of the keys split, kept from one policy to
  // the next.
  tKeyDecodeShapes decodeShapes_;
  std::vector<tKeyShape> shapes_;
  std::array<uint8_t, kSplitBuckets> splitBuckets_ = MakeNoSplits();
  static std::array<uint8_t, kSplitBuckets> MakeNoSplits() {
    std::array<uint8_t, kSplitBuckets> b{};
    b.fill(kNoSplit);
    return b;
  }
};

// ---- The file object -----------------------------------------------------------------

class tExternalIndexFilesClass : public tIndexFilesClass {
 public:
  tExternalIndexFilesClass();
  tExternalIndexFilesClass(const tExternalIndexFilesClass&) = delete;
  tExternalIndexFilesClass& operator=(const tExternalIndexFilesClass&) = delete;

  std::string LastKey;  // the key last searched (27 characters at most)

  tIdxFile& KeyFile() { return *keyFile_; }
  bool KeyFileOpen() const { return keyFile_->IsOpen(); }

  // Opens the data file (the data file object's rules) and its ".idx" key
  // file. A header that does not record the record length takes
  // `layoutLength(version)` (the stored layout of the file's version).
  bool OpenExternalFile(const std::string& name, const std::string& folder, const std::string& messageName,
                        const std::string& requiredVersion, uint16_t (*layoutLength)(const std::string& version),
                        bool writeAccess, bool reportMissing);
  void CloseExternalFile();
  // Keeps the writes to the key file and the data file in memory until
  // FlushWrites (tIdxFile::GatherWrites): a run writes each policy's
  // records, nodes and headers at the policy's end.
  void GatherWrites();
  // Writes what was kept; a failure is a failed write (FlushIndexedFile).
  void FlushWrites() { FlushIndexedFile(*keyFile_, DataFile()); }
  // Drops what was kept, unwritten: the files stay as the disk holds them.
  void DropWrites() {
    keyFile_->DropGathered();
    DataFile().DropGathered();
  }

  // Searches the key file for the stored key and reads its record into
  // `buffer` (the before-image keeps a copy); remembers the key and sets
  // the not-found flag.
  bool FindRecord(const std::string& key, std::string& buffer);
  // The same through the tree cache; the record also goes to `copy` when
  // one is given; the record's change stamp is decoded.
  bool FindRecordCached(const std::string& key, std::string& buffer, std::string* copy);
  // Writes the record under the stored key: in place when the key exists
  // or `dataPosition` names the record, otherwise a new key and record;
  // `dataPosition` comes back as the record's position. The change log
  // gets its entry. The record's change stamp is left as the caller made it.
  bool WriteRecord(const std::string& key, int32_t& dataPosition, std::string& record);

  uint8_t KeyByte12(const std::string& storedKey) const { return KeyByte12Of(storedKey, Header); }
  uint8_t KeyByte13(const std::string& storedKey) const { return KeyByte13Of(storedKey, Header); }

  // The policy-number width of the extract in hand.
  static uint8_t PolicyNumberWidth();

 private:
  std::unique_ptr<tIdxFile> keyFile_;
  tTreeCache cache_;
};

// Stored layouts' record lengths by file version.
uint16_t POLayoutLength(const std::string& version);
uint16_t RILayoutLength(const std::string& version);
uint16_t RELayoutLength(const std::string& version);
