#pragma once
#include "CardStore.h"
#include "FingerprintScanner.h"
#include "OwnWindowsOverlay.h"
#include "PendingChecks.h"
#include "TargetFiller.h"
#include "TargetRecorder.h"

#include <memory>

class CentralForwarder;
class ProgramCounterRooms;
class QueryWindow;
class ReportPane;
class TForm1;

// What the main window owns besides its controls: the database connection, the fingerprint
// scanner, the desktop that target setting and filling reach, and the query window.
struct ProgramRooms {
    ProgramRooms();
    ~ProgramRooms();

    CardStore store;
    std::unique_ptr<ProgramCounterRooms> counter;  // the counter session's way to every room here
    std::unique_ptr<FingerprintScanner> scanner;   // null when the program folder has no scanner library
    QString lastCheckTime;                         // of the check row the last store wrote; empty when it wrote none
    std::unique_ptr<PendingChecks> pending;        // checks the database could not take yet; made with the store
    std::unique_ptr<CentralForwarder> central;     // sends the checks to the central database; null when off

    // Other applications' windows with ours laid over them: our own never become targets.
    std::unique_ptr<WindowSystem> platformWindows;
    std::unique_ptr<OwnWindowsOverlay> windows;
    std::unique_ptr<TargetRecorder> recorder;
    std::unique_ptr<TargetFiller> filler;

    // Created once after the main window and destroyed before the store's connection closes.
    std::unique_ptr<QueryWindow> query;
    ReportPane* reports = nullptr;  // the query window's right half, owned by it
};

// Connects the main window to the rooms around it: the alert, the nationality library, the
// database with its region table, fingerprint comparison, target setting and filling, the card
// service. Call before the main window's FormCreate.
void WireProgramRooms(TForm1& form, ProgramRooms& rooms);

// Creates the query window (with its criteria dialog and backup list) and its report side over
// the open store, and connects it to the main window: 数据查询, the refresh after a stored read,
// automatic printing, closing at exit. Call after FormCreate has opened the database.
void CreateQueryWindow(TForm1& form, ProgramRooms& rooms);
