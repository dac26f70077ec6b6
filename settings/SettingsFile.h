#pragma once
#include "FillComponent.h"

#include <QString>

// Moving the settings record between memory and "FillInfo.ini" in the program folder.
// The record is the authority while the program runs; the file catches up at the save points:
//   - main window creation:            LoadSettings
//   - entering target setting:         SaveSettings, then LoadSettings (SaveAndReloadSettings)
//   - leaving target setting:          SaveSettings
//   - exit (button or tray menu):      SaveSettings
// Failures come back as "Unable to write to <path>" for the general error handler to show.

/// Fills every field of the record from the file, with the defaults where a key is missing or
/// unusable, and writes AutoClear / nAutoClearTime back at once (a value below 1 becomes 15).
/// The record is always filled completely: when that write is refused, loading goes on with the
/// remaining keys and the result is false with the error text, for the caller to show.
bool LoadSettings(FillComponent& settings, QString* error = nullptr);

/// Writes every field but bContinueRead (written only by its checkbox), in one atomic
/// replacement of the file: when it is refused nothing of this save reaches the file.
bool SaveSettings(const FillComponent& settings, QString* error = nullptr);

/// Entering target setting: save, then load, so that the record equals the file. The load is
/// skipped when the save failed, to keep the unsaved targets in memory.
bool SaveAndReloadSettings(FillComponent& settings, QString* error = nullptr);
