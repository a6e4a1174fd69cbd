// The monitors of the screen. A second monitor takes the run window and the
// password prompt: they are centred on monitor 1 when there are two or more
// monitors, on monitor 0 otherwise.
#pragma once

class QWidget;

namespace platform {

// True when the screen has more than one monitor; false without a Qt
// graphical application (nothing is shown then).
bool HasSecondMonitor();

// The number of the monitor that prompts are centred on: 1 with a second
// monitor, else 0.
int PromptMonitorNumber();

// Moves `window` (at its present size) to the centre of the prompt monitor:
// left := monitor left + (monitor width - window width) div 2, top likewise.
// Does nothing without a Qt graphical application or without monitors.
void CentreOnPromptMonitor(QWidget& window);

}  // namespace platform
