#pragma once
#include "CardStore.h"

class TForm1;

// What the main window owns besides its controls: the database connection.
struct ProgramRooms {
    CardStore store;
};

// Connects the main window to the rooms around it as they exist in this build: the alert, the
// nationality library, the database with its region table. Rooms that are not wired leave their
// step doing nothing (see TForm1::Hooks).
void WireProgramRooms(TForm1& form, ProgramRooms& rooms);
