#pragma once

/// Identity data (database, settings, raw card files, photos, backups, exports) is for the
/// operator's account only: every file the program makes is created 0600 and every folder 0700,
/// whatever the umask it was started with, and the ones an older run left readable are
/// tightened at start.
namespace OwnerOnlyFiles {
/// Before anything is created: the process's umask becomes 077.
void restrictNewFiles();
/// Once the program folder is known: its identity files, Data/ with everything in it, the
/// working photo files and the recorded backups lose every right of group and others.
void tightenExisting();
}  // namespace OwnerOnlyFiles
