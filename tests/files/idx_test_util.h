// Small pieces shared by the indexed-file tests.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "files/idxformat.h"
#include "platform/ui.h"
#include "support/silent_ui.h"

namespace idxtest {

// A working header with a key layout, as a file would give it.
inline tIndexHeader KeyHeader(uint8_t keySize, tKeyMode mode, uint8_t a, uint8_t b,
                              std::vector<tKeySegment> segments = {}) {
  tIndexHeader h = ClearedHeader();
  h.KeySize = keySize;
  h.KeyMode = mode;
  h.FoldedLength = a;
  h.CheckCharacters = b;
  for (size_t i = 0; i < segments.size() && i < 5; ++i) h.Segments[i] = segments[i];
  h.NodeSize = static_cast<uint16_t>(keySize + 12);
  h.TextLength = TextLengthOf(h);
  return h;
}

// Records every message box; answers as an unattended run would.
class RecordingUi : public vttest::SilentUi {
 public:
  std::vector<std::string>* texts;
  explicit RecordingUi(std::vector<std::string>* t) : texts(t) {}
  platform::Button MessageBox(platform::MsgType, unsigned buttons, const std::string&,
                              const std::string& text) override {
    texts->push_back(text);
    return platform::SafeAnswer(buttons);
  }
};

// Installs a RecordingUi for the life of the object.
class MessageRecorder {
 public:
  std::vector<std::string> texts;
  MessageRecorder() { platform::SetUi(std::make_unique<RecordingUi>(&texts)); }
  ~MessageRecorder() { platform::SetUi(nullptr); }
};

inline std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s += static_cast<char>(v);
  return s;
}

}  // namespace idxtest
