#pragma once

class TForm1;

// Connects the main window to the rooms around it as they exist in this build: the alert, the
// nationality library, the region lookup, the database, fill, tray, fingerprint and reports.
// A room that is not there leaves its step doing nothing.
void WireProgramRooms(TForm1& form);
