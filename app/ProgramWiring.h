#pragma once
#include "CardStore.h"
#include "FingerprintScanner.h"

#include <memory>

class TForm1;

// What the main window owns besides its controls: the database connection and the fingerprint scanner.
struct ProgramRooms {
    CardStore store;
    std::unique_ptr<FingerprintScanner> scanner;  // null when the program folder has no scanner library
};

// Connects the main window to the rooms around it as they exist in this build: the alert, the
// nationality library, the database with its region table. Rooms that are not wired leave their
// step doing nothing (see TForm1::Hooks).
void WireProgramRooms(TForm1& form, ProgramRooms& rooms);
