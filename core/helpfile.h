// The help text file EKXX00.HLP in the system directory (all integers
// little-endian):
//
//   header, 100 bytes:  12  u16  number of topics in the index
//                       14  u32  position of the text area
//   index from 100, 18 bytes per topic:
//                        0   8   topic name, blank padded
//                       12  u16  length of the topic's block (at most 3000)
//                       14  u32  position of the block in the text area
//   topic block: records, each beginning with its u16 length and a type
//   byte; type 0 a link (byte 6 bit 7: the link is listed; its text from
//   byte 7 to a zero byte), type 2 a line of text (from byte 11 to a zero
//   byte); other types are passed over.
//
// Help mode of the start-up shows the topic named by the program code.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr int kHelpHeaderLength = 100;
inline constexpr int kHelpIndexEntryLength = 18;
inline constexpr int kHelpIndexBlockEntries = 166;
inline constexpr int kHelpMaxBlockLength = 3000;
inline constexpr int kHelpMaxLinks = 49;

struct tHelpLink {
  uint16_t Position = 0;  // the link record's position within the block
  std::string Text;
};

// One topic as read from the file.
struct tHelpTopicContent {
  std::string Name;                 // 8 characters
  std::vector<std::string> Lines;   // the text lines in order
  std::vector<tHelpLink> Links;     // the listed links (at most 49)
};

// False when SysDir + "EKXX00.HLP" does not exist; otherwise opens it (once
// per process) and reads its header.
bool OpenHelpFile();
// Closes the help file (the next OpenHelpFile opens it again).
void CloseHelpFile();
// True when the index names `topic` (its first 8 characters, blank padded).
bool FindHelpTopic(const std::string& topic);
// Reads and walks the topic's block. False when there is no help file or no
// such topic. A record shorter than 3 bytes or reaching past the block ends
// the walk.
bool ReadHelpTopic(const std::string& topic, tHelpTopicContent& content);

// Reads a topic from the help file at `path` (any file of this layout, such
// as a file type's field help) without touching the open EKXX00.HLP; an
// empty `topic` reads the file's first topic. False when the file cannot be
// read or has no such topic.
bool ReadHelpTopicFromFile(const std::string& path, const std::string& topic, tHelpTopicContent& content);

// Shows a topic: gets the topic read from the file and gives back the next
// topic to show (a link the user followed) or an empty text to end the help.
// Without a viewer the topic's lines go to standard output and the help ends.
extern std::string (*HelpViewerHook)(const tHelpTopicContent& content);

// Reads the topic and shows it; `topic` becomes the viewer's next topic, or
// empty when there is no help file or no such topic.
void ShowHelpTopic(std::string& topic);
// Shows topics from `topic` (blank padded or cut to 8 characters; a "(" and
// a section number after the name are not used) until the viewer ends.
void ShowHelpText(const std::string& topic);
void ShowProgramHelp(const std::string& programCode);

// ---- Writing a help file -------------------------------------------------------

struct tHelpSourceRecord {
  enum Kind { Text, ListedLink, Link } kind = Text;
  std::string text;
};
struct tHelpSourceTopic {
  std::string name;  // at most 8 characters
  std::vector<tHelpSourceRecord> records;
};
// The bytes of a help file holding `topics` in the given order. False with
// `error` set when a name is longer than 8 characters, a text holds a zero
// byte, a topic's block passes 3000 bytes or there are more than 65535
// topics.
bool BuildHelpFile(const std::vector<tHelpSourceTopic>& topics, std::string& bytes, std::string& error);
