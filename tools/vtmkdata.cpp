// Makes the suite's data files from their reviewable text sources:
//
//   vtmkdata errors <errors.txt> <ERRORS.VTX>
//   vtmkdata help   <help.txt>   <EKXX00.HLP>
//
// errors.txt: one message per line, the number, blanks or a tab, the text;
// lines beginning with "#" and empty lines are skipped.
//
// help.txt: "@topic NAME" starts a topic (name of at most 8 characters);
// "@link TEXT" adds a listed link, "@xlink TEXT" a link that is not listed;
// "@@" at the start of a line stands for one "@"; every other line is a line
// of help text. Lines beginning with "#" before the first topic are comments;
// empty lines at the end of a topic are dropped.
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/errorobject.h"
#include "core/helpfile.h"
#include "tools/toolrun.h"

namespace {

bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string& error) {
  std::string bytes;
  if (!tooling::ReadInputFile(path, bytes, error)) return false;
  std::istringstream in(bytes);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

int Fail(const std::string& text) {
  std::cerr << "vtmkdata: " << text << '\n';
  return 1;
}

int MakeErrors(const std::string& source, const std::string& target) {
  std::vector<std::string> lines;
  std::string error;
  if (!ReadLines(source, lines, error)) return Fail("cannot read " + source + " (" + error + ")");
  std::vector<tMessageSource> messages;
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (line.empty() || line[0] == '#') continue;
    size_t i = 0;
    uint32_t number = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9' && number <= 65535)
      number = number * 10 + static_cast<uint32_t>(line[i++] - '0');
    if (i == 0 || number > 65535 || (i < line.size() && line[i] != ' ' && line[i] != '\t'))
      return Fail(source + ":" + std::to_string(n + 1) + ": a line must begin with a message number (0 to 65535)");
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::string text = line.substr(i);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
    messages.push_back({static_cast<uint16_t>(number), text});
  }
  std::string bytes;
  if (!BuildErrorsFile(messages, bytes, error)) return Fail(source + ": " + error);
  if (!tooling::WriteOutputFile(target, bytes, error)) return Fail("cannot write " + target + " (" + error + ")");
  return 0;
}

int MakeHelp(const std::string& source, const std::string& target) {
  std::vector<std::string> lines;
  std::string error;
  if (!ReadLines(source, lines, error)) return Fail("cannot read " + source + " (" + error + ")");
  std::vector<tHelpSourceTopic> topics;
  auto dropTrailingBlanks = [&]() {
    if (topics.empty()) return;
    auto& r = topics.back().records;
    while (!r.empty() && r.back().kind == tHelpSourceRecord::Text && r.back().text.empty()) r.pop_back();
  };
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    std::string where = source + ":" + std::to_string(n + 1) + ": ";
    if (line.rfind("@topic ", 0) == 0) {
      dropTrailingBlanks();
      std::string name = line.substr(7);
      while (!name.empty() && name.back() == ' ') name.pop_back();
      topics.push_back({name, {}});
      continue;
    }
    if (topics.empty()) {
      if (line.empty() || line[0] == '#') continue;
      return Fail(where + "text before the first @topic");
    }
    if (line.rfind("@link ", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::ListedLink, line.substr(6)});
    } else if (line.rfind("@xlink ", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::Link, line.substr(7)});
    } else if (line.rfind("@@", 0) == 0) {
      topics.back().records.push_back({tHelpSourceRecord::Text, line.substr(1)});
    } else if (!line.empty() && line[0] == '@') {
      return Fail(where + "unknown command " + line);
    } else {
      topics.back().records.push_back({tHelpSourceRecord::Text, line});
    }
  }
  dropTrailingBlanks();
  std::string bytes;
  if (!BuildHelpFile(topics, bytes, error)) return Fail(source + ": " + error);
  if (!tooling::WriteOutputFile(target, bytes, error)) return Fail("cannot write " + target + " (" + error + ")");
  return 0;
}

}  // namespace

static int ToolMain(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "errors") return MakeErrors(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "help") return MakeHelp(argv[2], argv[3]);
  std::cerr << "usage: vtmkdata errors <errors.txt> <ERRORS.VTX>\n"
               "       vtmkdata help <help.txt> <EKXX00.HLP>\n";
  return 4;
}

int main(int argc, char** argv) {
  return tooling::RunTool("vtmkdata", [&] { return ToolMain(argc, argv); });
}
