/*
 * Reads topics from a help file, shows them, and builds such a file from source topics. The file
 * holds a header with the topic count and the start of the text area, an index of fixed-length
 * entries, then the topic blocks. ReadHelpTopic works through the shared g_help: OpenHelpFile sets
 * the count and text area, FindHelpTopic leaves the matching entry there, and that entry locates
 * the block. ReadHelpTopicFromFile does the same on a file of its own and leaves g_help alone.
 */
#include "core/helpfile.h"

#include <algorithm>
#include <iostream>
#include <iterator>

#include "core/bytecodec.h"
#include "core/globals.h"
#include "core/textutil.h"
#include "core/trace.h"
#include "platform/file.h"
#include "platform/paths.h"

// When set, it replaces DefaultViewer. The returned string names the topic to show next; an empty
// one ends the display.
std::string (*HelpViewerHook)(const tHelpTopicContent& content) = nullptr;

namespace {

// The entry field is meaningful only after FindHelpTopic has returned true, and the next
// successful search overwrites it.
struct tHelpReader {
  platform::tFile file;
  bool tried = false;
  uint16_t topicCount = 0;
  uint32_t textArea = 0;
  unsigned char entry[kHelpIndexEntryLength] = {};
} g_help;

// A closed file and a failed read both give 0, so callers handle them like a short read.
size_t ReadAt(uint64_t position, void* buffer, size_t count) {
  size_t got = 0;
  if (!g_help.file.IsOpen() || !g_help.file.ReadAt(static_cast<int64_t>(position), buffer, count, got).Ok()) return 0;
  return got;
}

// Text from `from` up to a zero byte or `end`.
std::string ZeroText(const unsigned char* block, size_t from, size_t end) {
  std::string s;
  for (size_t i = from; i < end && block[i] != 0; ++i) s += static_cast<char>(block[i]);
  return s;
}

// The records of a topic block: its text lines and listed links.
void WalkTopicBlock(const unsigned char* block, size_t got, tHelpTopicContent& content) {
  size_t pos = 0;
  while (pos < got) {
    // Two length bytes and the type byte are the least a record can have.
    if (got - pos < 3) break;
    size_t recLength = GetUInt16LE(block + pos);
    // The length counts its own bytes, so a value of 0 would keep the loop on the same spot for
    // ever, and one beyond the bytes read would run past the block.
    if (recLength < 3 || recLength > got - pos) break;  // a damaged record ends the topic
    size_t end = pos + recLength;
    uint8_t type = block[pos + 2];
    if (type == 0) {
      // Bit 7 of byte 6 marks a link as listed; links without it are passed over. The length test
      // makes sure that byte 6 belongs to this record.
      if (recLength > 6 && (block[pos + 6] & 0x80) && content.Links.size() < kHelpMaxLinks)
        content.Links.push_back({static_cast<uint16_t>(pos), ZeroText(block, pos + 7, end)});
    } else if (type == 2) {
      // A text record shorter than 11 bytes starts its text beyond its end and so gives an empty
      // line.
      content.Lines.push_back(ZeroText(block, pos + 11, end));
    }
    pos = end;
  }
}

std::string DefaultViewer(const tHelpTopicContent& content) {
  for (const auto& line : content.Lines) std::cout << line << '\n';
  if (!content.Links.empty()) {
    std::cout << "See also:";
    for (const auto& link : content.Links) std::cout << ' ' << link.Text;
    std::cout << '\n';
  }
  std::cout.flush();
  return "";
}

}  // namespace

bool OpenHelpFile() {
  // An open file keeps its header values, so a changed SysDir takes effect only after
  // CloseHelpFile.
  if (g_help.file.IsOpen()) return true;
  std::string path = platform::FindExisting(SysDir + "EKXX00.HLP");
  if (!platform::FileExists(path)) return false;
  if (!g_help.file.Open(path, platform::tOpenMode::ReadOnly).Ok()) return false;
  TraceFile(g_help.file.Handle(), path);
  unsigned char header[kHelpHeaderLength] = {};
  if (ReadAt(0, header, sizeof header) == sizeof header) {
    g_help.topicCount = GetUInt16LE(header + 12);
    g_help.textArea = GetUInt32LE(header + 14);
  } else {
    g_help.topicCount = 0;  // a file shorter than its header holds no topics
    g_help.textArea = 0;
  }
  return true;
}

void CloseHelpFile() {
  g_help.file.Close();
  g_help.tried = false;
  g_help.topicCount = 0;
  g_help.textArea = 0;
  std::fill(std::begin(g_help.entry), std::end(g_help.entry), 0);
}

bool FindHelpTopic(const std::string& topic) {
  // Index names are compared as exactly 8 bytes with case significant, so the name is cut or blank
  // padded to that length first.
  std::string name = topic.substr(0, std::min<size_t>(8, topic.size()));
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  unsigned char block[kHelpIndexBlockEntries * kHelpIndexEntryLength];
  // Rounds up, so that a partly filled last block is read too.
  int blocks = (g_help.topicCount + kHelpIndexBlockEntries - 1) / kHelpIndexBlockEntries;
  int seen = 0;
  for (int b = 0; b < blocks; ++b) {
    size_t got = ReadAt(kHelpHeaderLength + static_cast<uint64_t>(b) * sizeof block, block, sizeof block);
    int entries = static_cast<int>(got / kHelpIndexEntryLength);
    // The last read can run on into the text area; the seen count keeps those bytes from being
    // taken for index entries.
    for (int i = 0; i < entries && seen < g_help.topicCount; ++i, ++seen) {
      const unsigned char* e = block + i * kHelpIndexEntryLength;
      if (name.compare(0, 8, reinterpret_cast<const char*>(e), 8) == 0) {
        std::copy(e, e + kHelpIndexEntryLength, g_help.entry);
        return true;
      }
    }
    if (entries < kHelpIndexBlockEntries) break;  // the index ends early
  }
  return false;
}

bool ReadHelpTopic(const std::string& topic, tHelpTopicContent& content) {
  content = tHelpTopicContent{};
  if (!OpenHelpFile() || !FindHelpTopic(topic)) return false;
  content.Name.assign(reinterpret_cast<const char*>(g_help.entry), 8);
  // The stored length is capped at the buffer size, so a damaged entry cannot make the read
  // overrun the block.
  size_t length = std::min<size_t>(GetUInt16LE(g_help.entry + 12), kHelpMaxBlockLength);
  unsigned char block[kHelpMaxBlockLength];
  size_t got = ReadAt(static_cast<uint64_t>(g_help.textArea) + GetUInt32LE(g_help.entry + 14), block, length);
  // Walking got bytes instead of length means a file cut short yields just the records that are
  // whole, and the call still succeeds.
  WalkTopicBlock(block, got, content);
  return true;
}

// Reads the index one entry at a time and stops with false at the first incomplete one.
bool ReadHelpTopicFromFile(const std::string& path, const std::string& topic, tHelpTopicContent& content) {
  content = tHelpTopicContent{};
  platform::tFile file;
  if (!file.Open(platform::FindExisting(path), platform::tOpenMode::ReadOnly).Ok()) return false;
  auto readAt = [&file](uint64_t position, void* buffer, size_t count) {
    size_t got = 0;
    if (!file.ReadAt(static_cast<int64_t>(position), buffer, count, got).Ok()) return size_t{0};
    return got;
  };
  unsigned char header[kHelpHeaderLength] = {};
  if (readAt(0, header, sizeof header) != sizeof header) return false;
  const uint16_t topics = GetUInt16LE(header + 12);
  const uint32_t textArea = GetUInt32LE(header + 14);
  std::string name = topic.substr(0, std::min<size_t>(8, topic.size()));
  if (name.size() < 8) name.append(8 - name.size(), ' ');
  unsigned char entry[kHelpIndexEntryLength] = {};
  bool found = false;
  for (uint32_t i = 0; i < topics && !found; ++i) {
    if (readAt(kHelpHeaderLength + static_cast<uint64_t>(i) * kHelpIndexEntryLength, entry, sizeof entry) != sizeof entry)
      return false;
    // An empty topic name accepts the first entry of the index.
    found = topic.empty() || name.compare(0, 8, reinterpret_cast<const char*>(entry), 8) == 0;
  }
  if (!found) return false;
  content.Name.assign(reinterpret_cast<const char*>(entry), 8);
  size_t length = std::min<size_t>(GetUInt16LE(entry + 12), kHelpMaxBlockLength);
  unsigned char block[kHelpMaxBlockLength];
  size_t got = readAt(static_cast<uint64_t>(textArea) + GetUInt32LE(entry + 14), block, length);
  WalkTopicBlock(block, got, content);
  return true;
}

// The topic parameter goes both ways: it brings the name to show and returns the next one. A topic
// that cannot be read clears it, which ends the loop in ShowHelpText.
void ShowHelpTopic(std::string& topic) {
  tHelpTopicContent content;
  if (!ReadHelpTopic(topic, content)) {
    topic.clear();
    return;
  }
  topic = HelpViewerHook ? HelpViewerHook(content) : DefaultViewer(content);
}

void ShowHelpText(const std::string& text) {
  std::string topic = text;
  // Cuts at the first "(" that a digit follows: "ABC(X)(2)" passes the one before X and becomes
  // "ABC(X)".
  for (size_t p = topic.find('('); p != std::string::npos; p = topic.find('(', p + 1)) {
    if (p + 1 < topic.size() && topic[p + 1] >= '0' && topic[p + 1] <= '9') {
      topic.resize(p);
      break;
    }
  }
  topic = PadRight(topic, 8);
  while (!topic.empty()) {
    ShowHelpTopic(topic);
    if (!topic.empty()) topic = PadRight(topic, 8);
  }
}

void ShowProgramHelp(const std::string& programCode) { ShowHelpText(programCode); }

// Works in two passes, since the offsets in the index need the size of each block. The bytes are
// not touched until all checks have passed, so a failure leaves the caller's old content in place
// and sets error.
bool BuildHelpFile(const std::vector<tHelpSourceTopic>& topics, std::string& bytes, std::string& error) {
  if (topics.size() > 65535) {
    error = "more than 65535 topics";
    return false;
  }
  std::vector<std::string> blocks;
  for (const auto& t : topics) {
    if (t.name.size() > 8 || t.name.empty()) {
      error = "topic name \"" + t.name + "\" is empty or longer than 8 characters";
      return false;
    }
    std::string block;
    for (const auto& r : t.records) {
      // The reader ends a text at its first zero byte, so a zero inside would hide the rest.
      if (r.text.find('\0') != std::string::npos) {
        error = "topic " + t.name + ": a text holds a zero byte";
        return false;
      }
      std::string rec;
      if (r.kind == tHelpSourceRecord::Text) {
        // Text starts at byte 11, where WalkTopicBlock looks for it. The line "Hi" makes a record
        // of 11 + 2 + 1 = 14 bytes, the last being the closing zero.
        rec.assign(11, '\0');
        rec[2] = 2;
      } else {
        rec.assign(7, '\0');
        rec[2] = 0;
        rec[6] = r.kind == tHelpSourceRecord::ListedLink ? static_cast<char>(0x80) : 0;
      }
      rec += r.text;
      rec += '\0';
      // The record length is stored in 16 bits.
      if (rec.size() > 0xFFFF) {
        error = "topic " + t.name + ": a line is too long";
        return false;
      }
      PutUInt16LE(&rec[0], static_cast<uint16_t>(rec.size()));
      block += rec;
    }
    // ReadHelpTopic reads no more than this from a block, so a longer one would lose its end.
    if (block.size() > static_cast<size_t>(kHelpMaxBlockLength)) {
      error = "topic " + t.name + " needs " + std::to_string(block.size()) + " bytes; a topic holds at most 3000";
      return false;
    }
    blocks.push_back(block);
  }
  size_t textArea = kHelpHeaderLength + topics.size() * kHelpIndexEntryLength;
  // Header and index are laid out as zeros first; the later replacements keep the size, so the
  // positions worked out here stay valid.
  bytes.assign(textArea, '\0');
  std::string tag = "EKXX00.HLP";
  bytes.replace(0, tag.size(), tag);
  PutUInt16LE(&bytes[12], static_cast<uint16_t>(topics.size()));
  PutUInt32LE(&bytes[14], static_cast<uint32_t>(textArea));
  size_t offset = 0;
  for (size_t i = 0; i < topics.size(); ++i) {
    size_t e = kHelpHeaderLength + i * kHelpIndexEntryLength;
    std::string name = topics[i].name + std::string(8 - topics[i].name.size(), ' ');
    bytes.replace(e, 8, name);
    PutUInt16LE(&bytes[e + 12], static_cast<uint16_t>(blocks[i].size()));
    // Offsets count from the text area, not from the start of the file: blocks of 14 and 20 bytes
    // get offsets 0 and 14.
    PutUInt32LE(&bytes[e + 14], static_cast<uint32_t>(offset));
    offset += blocks[i].size();
  }
  // The blocks must follow in topic order, as the offsets were summed in that order.
  for (const auto& b : blocks) bytes += b;
  return true;
}
