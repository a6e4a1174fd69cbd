// The quip file of the main menu (read only): SysDir + "Quips.vtx", else
// "Quips.UVQ". A 426-byte header (version text at 8, quip count at 24, the
// first block of 100 quip offsets at 26; block b at b x 400 - 374), then
// quip records: text length (16-bit), initials, stamp, 12 blanks and the
// text in lines of 60 characters.
#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"

inline constexpr int kQuipHeaderLength = 426;
inline constexpr int kQuipRecordHead = 25;
inline constexpr int kQuipMaxLength = 1199;

class tQuipFile {
 public:
  uint16_t Count = 0;
  std::string Version;
  // Opens the file read-only and reads its header; false when it is missing
  // or shorter than its header.
  bool Open(const std::string& path);
  void Close();
  // Reads quip n (1 .. Count) into `text` (its length kept below 1200);
  // false when n or its offset lies outside the file (nothing read).
  bool ReadQuip(int n, std::string& text);
  // The quip's text as the memo shows it: lines of 60 characters, trimmed,
  // empty ones left out.
  static std::vector<std::string> Lines(const std::string& text);

 private:
  bool LoadBlock(int block);
  tUntypedFile file_;
  int64_t size_ = 0;
  int loadedBlock_ = 0;
  std::vector<uint32_t> offsets_;
};

// The name of the quip file in the system directory; empty when neither
// exists.
std::string QuipFileName();

// Picks the quip to show: one quip always gives 1; otherwise random numbers
// until one has text, at most Count x 3 tries and then every quip once in
// order. `text` gets the chosen quip's text (empty when none has any).
int PickQuip(tQuipFile& file, std::mt19937& random, std::string& text);
