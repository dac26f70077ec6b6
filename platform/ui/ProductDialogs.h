#pragma once
#include "Dialogs.h"

// The dialogs that Dialogs::current() falls back to when no test has installed its own. The
// widget layer registers its Qt dialogs at start; rooms without widgets only see the interface.
// Before that (a tool without windows) message boxes go to the warning log and answer Ok.
void InstallProductDialogs(Dialogs* dialogs);
