#pragma once
class TForm1;
struct ProgramRooms;

// The central database, when the settings switch it on: every check also goes into qlid.mdb's
// outbox, and the forwarder sends it in the background; its state shows on the status line and
// in the tray tooltip, never in a message box. Off, nothing of this exists. Call once the store is open.
void WireCentral(TForm1& form, ProgramRooms& rooms);
