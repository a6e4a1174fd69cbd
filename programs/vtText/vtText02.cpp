// The printer list "Choose a Printer".
#include <vector>

#include "platform/halt.h"
#include "platform/ui.h"
#include "programs/vtText/vtTextPr.h"

void RunPrinterList() {
  if (Printers.empty()) {
    platform::ui().MessageBox(platform::MsgType::Confirmation, platform::btnCancel, "Confirm",
                              "No Printers are available");
    platform::Halt(platform::kExitAborted);
  }
  if (PrintSwitches.TestMode) TestMessage(static_cast<int>(Printers.size()), " Printers available");
  std::vector<std::string> lines;
  for (const auto& p : Printers) lines.push_back(PrinterNameOnly(p.Entry()));
  // With one printer the default stays selected and no list is shown.
  if (lines.size() > 1) PrinterIndex = platform::ui().PickList("Choose a Printer", lines);
}
