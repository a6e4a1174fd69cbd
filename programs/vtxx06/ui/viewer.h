// Start-up of the print-file viewer vtxx06: the identity record, the shared
// start-up, the viewer's own parameters and the run log; the one engine
// object of the process; the configuration check of the program body.
//
// Command line: 1-3 user, company, CF key (shared start-up); 4 the print
// file's name or mask ("*.*" when missing); 5 the print option (first
// letter "Y" or "y": printed pages go to the default printer). Any
// parameter from the 4th on beginning with "-", "/" or "\" whose second
// character is "O" is the scroll-bar switch: bottom and right when its third
// character is "S", top and left (the default) otherwise.
#pragma once
#include <string>

#include "programs/vtxx06/engine/printfile.h"

// The process's viewer engine.
vtxx06::PrintFileViewer& Viewer();

// The first character of parameter 5 upper-cased ("Y" prints to the
// printer), a blank when it is empty, "?" when there is none.
extern std::string PrintOptionLetter;
// Scroll bars along the top and left edges (true) or the bottom and right.
extern bool TopLeftScrollBars;

void StartViewer(int argc, char** argv);
void ReadViewerParameters();
void ResetViewState();
// True when parameter 3 names the selected configuration (blanks at both
// ends and letter case do not count).
bool ConfigurationParameterMatches();
class QWidget;
void CheckConfigurationParameter(QWidget* mainForm, QWidget* searchForm);
void OfferConfigurationChoice();
