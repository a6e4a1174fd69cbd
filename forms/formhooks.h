// Hooks through which the lower layers show the shared forms: the help
// viewer and the About box as a splash during the simple sign-on. They are
// set only when questions are put to a person at a display; scripted and
// unattended runs keep their plain behaviour.
#pragma once

class TfrmAbout;

// True when the modal questions go to a person at a display.
bool FormsShownToUser();

// The sign-on splash: show=true creates the About box and shows it,
// modeless, at the top left corner of the screen; show=false closes it.
// Does nothing when no Qt application is running and none is wanted.
void ShowSignOnSplash(bool show);
// The splash shown now, or nullptr.
TfrmAbout* SignOnSplash();

// Sets the sign-on splash hook (when forms are shown to the user).
void InstallSignOnSplash();

// Installs the help viewer and the sign-on splash; call once at start-up,
// before the program's start-up routine.
void InstallFormHooks();
