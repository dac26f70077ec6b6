#pragma once
// All calls from the UI thread. The store never shows a dialog: the record-limit warning goes out
// through a callback that the main window answers with its message box, and the query window
// learns of new rows through the refresh hook.

#include "CardNumber.h"
#include "RecordSource.h"
#include "SqlDialect.h"

#include <QByteArray>
#include <QHash>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <optional>

class QIODevice;

/// What one stored read needs from the read cycle. Texts are GBK bytes as the main window shows
/// them; dates "yyyy-mm-dd" (the end date may be "长期").
struct CardRecordInput {
    QByteArray idCardNum;
    QByteArray name;
    QByteArray sex;
    QByteArray folk;
    QByteArray birthDay;
    QByteArray address;
    QByteArray newAddress;
    QByteArray issueOrgan;
    QByteArray availabilityBegin;
    QByteArray availabilityEnd;
    QByteArray englishName;  // foreigner's card only
    QByteArray nation;       // foreigner's card only: "加拿大/CAN"
    QByteArray cardType;     // "" resident card, "I" foreigner's card, "J" residence permit
    QByteArray passNum;      // residence permit only
    QByteArray issueCount;   // residence permit only
    quint32 samPart1 = 0;
    quint32 samPart2 = 0;
    int fp1 = -1;
    int fp2 = -1;
    QString photoFile;  // the read cycle's working JPEG; deleted by StoreCardRecord
    int maxRecord = 0;
    // A check kept while the database could not take it carries its photo and time along.
    QByteArray photo;   // used when photoFile is empty
    QString checkTime;  // "yyyy-MM-dd HH:mm:ss"; empty: now
};

/// The outcome of StoreCardRecord. Failures of the guarded steps are swallowed by design and only
/// show here as flags (for tests); `error` is set when the first step failed, and the caller
/// hands it to the general error handler.
struct StoreOutcome {
    bool ok = true;
    QString error;
    bool holderStored = false;
    bool photoStored = false;
    bool limitReached = false;
    bool checkStored = false;
    QString checkTime;  // the check row's time as written, "yyyy-MM-dd HH:mm:ss"
    /// Why the first step, the holder or the check row failed, when the cause passes by itself:
    /// another program holds the database, or its disk is full. Nothing after such a failure
    /// is tried; the whole record can be stored again later.
    enum class Fault { None, Busy, DiskFull };
    Fault fault = Fault::None;
};

/// The record-count warning: message box text (caption RecordLimitCaption, warning icon, OK)
/// and the status line text that follows it.
struct RecordLimitWarning {
    QString message;
    QString status;
};

class CardStore {
public:
    static constexpr const char* FileName = "qlid.mdb";
    static constexpr const char* RecordLimitCaption = "警告信息";
    /// How long a statement waits for another program's lock: the window must not freeze.
    static constexpr int BusyTimeoutMs = 100;

    CardStore();
    ~CardStore();
    CardStore(const CardStore&) = delete;
    CardStore& operator=(const CardStore&) = delete;

    /// Opens "qlid.mdb" in the program folder. A missing file is never created; the error names
    /// the file and carries the engine's text. A database without the tables citizen, CardTime
    /// and AllID and their columns is refused before anything is written into it.
    bool open(QString* error = nullptr);
    bool openFile(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    void close();
    /// The main connection.
    QSqlDatabase database() const;
    /// The open file's path; empty when none is open.
    QString filePath() const { return isOpen() ? m_path : QString(); }
    /// What the query window, the export and the reports read of the open file.
    RecordSource records() const { return RecordSource(m_connection, m_dialect); }

    /// Adds the views, the holder counter and an older file's fingerprint columns when missing.
    /// Every error inside is ignored.
    void EnsureSchema();
    static void EnsureSchema(QSqlDatabase& db);
    /// The ORDER BY terms that sort a holder list by one of citizen's fields: names in pinyin order.
    static QString holderOrder(const QString& field, bool descending, const SqlDialect& dialect = SqlDialect::sqlite());
    /// Empties the holders and their checks together: both tables or neither. False when nothing was emptied.
    static bool EmptyRecords(QSqlDatabase db);
    /// For a bulk delete inside the caller's transaction: SuspendCounters drops the counters'
    /// triggers, so that rows go without a counter update each; RecountCounters takes the counts
    /// afresh and makes the triggers anew. Counters the file lacks are left alone. On false the
    /// caller rolls its transaction back.
    static bool SuspendCounters(QSqlDatabase& db);
    static bool RecountCounters(QSqlDatabase& db);

    /// Replaces the holder row, stores the photo, warns at the record limit and writes the check row.
    StoreOutcome StoreCardRecord(const CardRecordInput& in);

    /// The table of checks still to send to the central database: the check rows' numbers.
    static constexpr const char* OutboxTable = "CentralOutbox";
    /// With the central database on, every check row also goes into the outbox, in the same
    /// transaction, so that a kill at any moment neither loses nor repeats a send. Off: no outbox rows.
    void setOutboxEnabled(bool on) { m_outbox = on; }
    bool outboxEnabled() const { return m_outbox; }

    /// Writes the log back into qlid.mdb, so that a copy of the file alone holds every stored row.
    bool checkpointForCopy(QString* error = nullptr);
    /// The backup's copy: a consistent snapshot of the open file, every stored row included, as a
    /// self-contained file at target (which must not exist). On failure nothing is left at target.
    bool copyFileTo(const QString& target, QString* error = nullptr);

    /// The number of holders (COUNT(IDCardNum) of citizen), kept by the file's counter.
    qint64 holderCount(bool* ok = nullptr) const;

    /// The stored DQ text of the first AllID row whose BM equals code, letters ignoring case.
    std::optional<QByteArray> regionDq(const QByteArray& code) const;
    /// regionDq as the lookup that CardNumber::RegionOfFirstRegistration takes; valid while the store lives.
    CardNumber::RegionLookup regionLookup() const;

    static RecordLimitWarning recordLimitWarning(int maxRecord);

    void setRecordLimitHandler(std::function<void(const RecordLimitWarning&)> handler);
    /// Called after every store with the card number; the query window refreshes when showing.
    void setRefreshHook(std::function<void(const QString& idCardNum)> hook);

private:
    bool storeHolder(const CardRecordInput& in, StoreOutcome& out);
    void warnAtRecordLimit(int maxRecord, StoreOutcome& out);
    void loadRegions();

    const SqlDialect& m_dialect = SqlDialect::sqlite();
    QString m_connection;
    QString m_path;
    QHash<QByteArray, QByteArray> m_regions;  // upper-case BM -> DQ, first row wins
    bool m_regionsLoaded = false;
    bool m_wal = false;
    bool m_outbox = false;
    std::function<void(const RecordLimitWarning&)> m_limitHandler;
    std::function<void(const QString&)> m_refreshHook;
};

/// Reads the whole stream from its start into field. False when either is missing or the read fails.
bool LoadFileIntoBlob(QIODevice* stream, QByteArray* field);
