#pragma once
#include "RecordSource.h"

#include <QDate>
#include <QString>

/// What one purge removed.
struct PurgeOutcome {
    bool ok = false;
    QString error;
    qint64 checksRemoved = 0;
    qint64 holdersRemoved = 0;  // with their photos
    int filesRemoved = 0;
};

/// Keeping records only as long as the counter needs them: checks older than the kept days go,
/// then the holders left without any check, in one transaction, so that a purge cut short leaves
/// the file as it was before. freePages() then gives the freed pages back to the file system.
namespace Retention {
/// Freed pages given back per transaction: about 8 MiB (4 KiB pages), well under a tenth of a
/// second on a large store. Other connections take the lock between steps, and a kill loses at
/// most one step.
constexpr qint64 PagesPerStep = 2048;
/// The first day whose checks are kept: today minus keepDays. A check exactly keepDays old
/// stays, one a day older goes.
QDate firstKeptDay(const QDate& today, int keepDays);
/// Purges the database; keepDays <= 0 keeps everything and does nothing.
PurgeOutcome purge(const RecordSource& source, int keepDays, const QDate& today);
/// Returns the pages a purge freed to the file system; run after a purge that removed rows. A file
/// made with incremental auto-vacuum gives them back in place, in short transactions; any other
/// file is rewritten once (VACUUM) and made incremental on the way.
bool freePages(const RecordSource& source);
/// Whether the file gives freed pages back in place (incremental auto-vacuum).
bool freesInPlace(const RecordSource& source);
/// Gives back up to maxPages freed pages in place, in one short transaction, so that a large
/// purge's pages can go in steps between which the program stays usable; once none are left,
/// the file is made shorter. Returns the free pages left, -1 on failure.
qint64 givePagesBack(const RecordSource& source, qint64 maxPages);
/// Removes the files of folder (the raw card files and fingerprint pictures of "Data") last
/// written before the first kept day. Returns how many went.
int removeOldFiles(const QString& folder, int keepDays, const QDate& today);
}  // namespace Retention
