// Reader targets of the core files: CNF files, ERRORS.VTX, the help file
// and the language tables. Each entry takes the bytes of one file as it may
// come from an old installation, another program or a damaged disk.
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "core/cnf.h"
#include "core/errorobject.h"
#include "core/globals.h"
#include "core/helpfile.h"
#include "core/language.h"
#include "core/messages.h"
#include "fuzz/fuzz_support.h"

namespace vtfuzz {

// A CNF file read line by line, searched by key, and read as the suite's
// settings file (the directories it names are resolved, never used).
inline int FuzzCnf(const uint8_t* data, size_t size) {
  Prepare();
  const std::string path = WriteInput("FUZZ.CNF", data, size);
  RunGuarded([&] {
    tCFGClass cfg;
    if (cfg.Open(path, false)) {
      size_t lines = 0;
      while (!cfg.Eof() && lines++ <= size) cfg.ReadLine();
      cfg.Close();
    }
    for (const char* key : {"SYSTEMCODE", "DATA DIR", "SECURITY CIPHER", "", "X"})
      (void)tCFGClass::FindValue(path, key, "default");
    ReadCNFFile(path);
    for (std::string* dir : {&TemporaryDirectory, &DefaultDirectory, &HelpDirectory, &DataDirectory})
      (void)ResolveDirectory(*dir);
  });
  return 0;
}

// ERRORS.VTX: every number the file holds (and a few it may not) is looked
// up and framed with arguments, as the operator messages do.
inline int FuzzErrors(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput("ERRORS.VTX", data, size);
  RunGuarded([&] {
    ErrorsFile.Forget();
    std::vector<int32_t> numbers = {0, 1, 30, 31, 8002, 8100, 65535, -1, 70000};
    for (size_t at = 0; at + 1 < size && numbers.size() < 48; at += kErrorsRecordLength)
      numbers.push_back(data[at] | (data[at + 1] << 8));
    for (int32_t n : numbers) {
      (void)GetErrorText(n, "first~second~third~fourth");
      (void)GetErrorText(n, "~~~");
      (void)OperatorMessageText(static_cast<uint16_t>(n), kNoteFatal, "a~b");
    }
    for (int32_t i = 0; i < ErrorsFile.RecordCount() && i < 64; ++i) ErrorsFile.ReadRecord(i);
  }, [] { ErrorsFile.Forget(); });
  return 0;
}

namespace detail {
inline int g_helpSteps = 0;
// Follows the first listed link of each topic, a few steps at most.
inline std::string FollowFirstLink(const tHelpTopicContent& content) {
  if (++g_helpSteps > 8 || content.Links.empty()) return "";
  return content.Links.front().Text;
}
}  // namespace detail

// The help file: every topic its index names (and some it does not) is
// read and shown, links followed.
inline int FuzzHelp(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput("EKXX00.HLP", data, size);
  RunGuarded([&] {
    CloseHelpFile();
    std::vector<std::string> topics = {"vtFUZZ", "", "COMMAND", std::string(8, ' ')};
    for (size_t at = kHelpHeaderLength; at + 8 <= size && topics.size() < 40; at += kHelpIndexEntryLength)
      topics.emplace_back(reinterpret_cast<const char*>(data + at), 8);
    tHelpTopicContent content;
    for (const std::string& t : topics) (void)ReadHelpTopic(t, content);
    HelpViewerHook = detail::FollowFirstLink;
    for (size_t i = 0; i < topics.size() && i < 8; ++i) {
      detail::g_helpSteps = 0;
      ShowHelpText(topics[i] + "(2)");
    }
  }, [] {
    HelpViewerHook = nullptr;
    CloseHelpFile();
  });
  return 0;
}

// The language tables: the same bytes as Cession.LGE and Common.LGE, the
// record of several languages loaded from each.
inline int FuzzLanguage(const uint8_t* data, size_t size) {
  Prepare();
  WriteInput("Cession.LGE", data, size);
  WriteInput("Common.LGE", data, size);
  RunGuarded([&] {
    std::vector<std::string> names = {"ENGLISH ", "", "FRENCH  ", "SPANISH"};
    if (size >= 8) names.emplace_back(reinterpret_cast<const char*>(data), 8);
    if (size >= kCommonLanguageLength + 8)
      names.emplace_back(reinterpret_cast<const char*>(data + kCommonLanguageLength), 8);
    tLanguageClass language;
    for (const std::string& n : names) language.LoadLanguage(n);
    language.ClearTables();
  });
  return 0;
}

inline const tTarget kCoreTargets[] = {
    {"cnf", FuzzCnf},
    {"errors", FuzzErrors},
    {"helpfile", FuzzHelp},
    {"language", FuzzLanguage},
};

}  // namespace vtfuzz
