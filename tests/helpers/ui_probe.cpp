// Asks one Yes/No question and halts: with exit code 0 for Yes, 2 otherwise.
#include "platform/halt.h"
#include "platform/ui.h"

int main() {
  auto answer = platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnYes | platform::btnNo,
                                          "vtProbe", "Go on with the run?");
  platform::Halt(answer == platform::btnYes ? platform::kExitOk : platform::kExitAborted);
}
