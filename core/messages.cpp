// Minimal operator messages until the message file reader lands.
#include "core/messages.h"

#include "platform/halt.h"
#include "platform/ui.h"

std::string GetErrorText(int32_t number, const std::string& arguments) {
  return std::to_string(number) + ":" + arguments;
}

void ReportError(bool abort, uint16_t number, uint32_t, const std::string& arguments) {
  platform::ui().MessageBox(platform::MsgType::Error, abort ? platform::btnAbort : platform::btnOK, "",
                            GetErrorText(number, arguments));
  if (abort) platform::Halt(platform::kExitFatal);
}

bool CheckDiskSpace(int64_t) { return false; }
