/*
 * Turns each named RecordQuery into a statement for the connection's engine and runs it, handing
 * the rows to a RowCursor; it also answers the status-line counts, the latest-check lookup and the
 * statistics figures. Every call looks up the named connection afresh through database(). When
 * that connection is closed, open and count fail with the not-open text. Counts and figures read
 * the one-row counter tables when the file has them and otherwise count the rows. open() gives the
 * cursor its query and, when the dialect spells some column differently, a renamed field list.
 */
#include "RecordSource.h"

#include "CardStore.h"
#include "RowCursor.h"

#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <memory>

namespace {

const char* const HoldersSql =
    "SELECT IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, AvailabilityBegin, "
    "AvailabilityEnd,ControlNum,englishName,nation,CardType,PassNum,IssueCount FROM citizen";
const char* const ChecksOfSql = "select * from cardtime where cardtime.IDCardNum=:IDCardNum ORDER BY cardtime DESC";
// The card number is bound: pasted into the statement, a NUL in it would cut the statement short.
const char* const PhotoOfSql = "select IDCardNum,Photo from citizen where IDCardNum=:IDCardNum";
const char* const HolderExportSql =
    "SELECT IDCardNum, Name,englishName, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, AvailabilityBegin, "
    "AvailabilityEnd, CheckTime,nation FROM SeekOut";
// The IDCardNum here is rewritten to the dialect's order term by statementOf, and :below is bound
// by open; the placeholder itself never contains IDCardNum, so the rewrite leaves it alone.
const char* const BelowSql = " WHERE (IDCardNum < :below)";

// The fields a holder list may be sorted by: the holder grid's columns.
const char* const HolderFields[] = {"IDCardNum",
                                    "Name",
                                    "sex",
                                    "Folk",
                                    "BirthDay",
                                    "Address",
                                    "NewAddress",
                                    "IssueOrgan",
                                    "AvailabilityBegin",
                                    "AvailabilityEnd",
                                    "ControlNum",
                                    "englishName",
                                    "nation"};

// The counts of the status line, and the figures the store's counter tables keep of them.
struct CountStatements {
    // The statement that counts the rows, used when the counter table is absent or a kept figure
    // is not wanted.
    const char* counted;
    // The counter table whose presence in the file lets kept answer instead.
    const char* table;
    // Reads the kept figure; both statements name their column tNum because count() finds the
    // value by that name.
    const char* kept;
};
const CountStatements HolderCountSql = {"Select Count(citizen.IDCardNum) AS tNum FROM citizen", "CitizenCount",
                                        "SELECT idcount AS tNum FROM CitizenCount"};
const CountStatements CheckCountSql = {"SELECT COUNT(CardTime.IDCardNum) AS tNum FROM CardTime", "CardTimeCount",
                                       "SELECT tcount AS tNum FROM CardTimeCount"};

// The card number is bound, never pasted into the statement.
const char* const LatestCheckSql =
    "select citizen.IDCardNum as IDCardNum,CardTime,Name,sex,Folk,BirthDay,Address,NewAddress,IssueOrgan,"
    "AvailabilityBegin,AvailabilityEnd,ControlNum,Photo,CardType,PassNum,IssueCount from citizen,cardtime "
    "where cardtime.IDCardNum=citizen.IDCardNum and citizen.IDCardNum=:num ORDER BY cardtime DESC";

// The holders compared and passed are distinct counts that partial indexes of the store serve:
// their conditions are written as the indexes state them.
static_assert(CheckFigures::PassMark == 40, "the statements and the store's indexes carry the pass mark");
const char* const FiguresHoldersSql = "SELECT COUNT(citizen.IDCardNum) AS tNum FROM citizen";
const char* const FiguresHoldersKeptSql = "SELECT idcount FROM CitizenCount";
// Five columns in the order checkFigures reads them, matching FiguresChecksKeptSql: checks, first
// and second finger compared (score >= 0), first and second finger passed (score > 40, so 40
// itself fails and 41 passes).
const char* const FiguresChecksSql = "SELECT COUNT(IDCardNum),"
                                     " SUM(CASE WHEN IDCardNum IS NOT NULL AND Fp1>=0 THEN 1 ELSE 0 END),"
                                     " SUM(CASE WHEN IDCardNum IS NOT NULL AND Fp2>=0 THEN 1 ELSE 0 END),"
                                     " SUM(CASE WHEN IDCardNum IS NOT NULL AND Fp1>40 THEN 1 ELSE 0 END),"
                                     " SUM(CASE WHEN IDCardNum IS NOT NULL AND Fp2>40 THEN 1 ELSE 0 END) FROM CardTime";
const char* const FiguresChecksKeptSql = "SELECT tcount, fp1c, fp2c, fp1p, fp2p FROM CardTimeCount";
const char* const FiguresComparedSql =
    "SELECT COUNT(DISTINCT IDCardNum) AS tNum FROM CardTime WHERE ((Fp1>=0) OR (Fp2>=0))";
const char* const FiguresPassedSql =
    "SELECT COUNT(DISTINCT IDCardNum) AS tNum FROM CardTime WHERE ((Fp1>40) OR (Fp2>40))";

// Matched case-insensitively, so a file whose table is spelled citizencount still counts as
// keeping the figure.
bool hasTable(const QSqlDatabase& db, const char* table)
{
    return db.tables().contains(QLatin1String(table), Qt::CaseInsensitive);
}

// Only the grid's columns may reach ORDER BY, since the sort field is written into the statement
// rather than bound; "name" matches "Name" and is accepted.
bool knownHolderField(const QString& field)
{
    for (const char* known : HolderFields) {
        if (field.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The statement of a query, or empty with *error set.
QString statementOf(const RecordQuery& query, const SqlDialect& dialect, QString* error)
{
    // An empty result means failure; each failing path below fills *error.
    switch (query.kind) {
    case RecordQuery::Kind::Holders: {
        QString text = QString::fromLatin1(HoldersSql);
        if (query.sortField.isEmpty())
            return text;
        if (!knownHolderField(query.sortField)) {
            *error = QStringLiteral("Unknown field \"%1\"").arg(query.sortField);
            return {};
        }
        // Without name keys the dialect's term and a direction are appended, e.g.
        // holdersSorted("BirthDay", true, false) ends in ORDER BY followed by
        // orderTerm("BirthDay") and DESC.
        return text + QStringLiteral(" ORDER BY ") +
               (query.byNameKeys ? CardStore::holderOrder(query.sortField, query.descending, dialect)
                                 : dialect.orderTerm(query.sortField) +
                                       (query.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    }
    case RecordQuery::Kind::ChecksOf:
        return QString::fromLatin1(ChecksOfSql);
    case RecordQuery::Kind::PhotoOf:
        return QString::fromLatin1(PhotoOfSql);
    case RecordQuery::Kind::HolderExport:
        // With no cardNumBelow the whole of SeekOut is read and nothing is bound.
        return QString::fromLatin1(HolderExportSql) +
               (query.cardNumBelow.isEmpty()
                    ? QString()
                    : QString::fromLatin1(BelowSql).replace(QLatin1String("IDCardNum"),
                                                            dialect.orderTerm(QStringLiteral("IDCardNum"))));
    case RecordQuery::Kind::Statement:
        return query.statement;
    // Falls through to the shared failure below.
    case RecordQuery::Kind::None:
        break;
    }
    *error = QStringLiteral("No rows asked for");
    return {};
}

QString notOpen(const QString& connection)
{
    return QStringLiteral("Connection \"%1\" is not open").arg(connection);
}

// The first row's columns as numbers (SUM over no rows is NULL: 0).
bool firstRow(QSqlQuery& q, const QString& statement, QList<qint64>* values, QString* error, const SqlDialect& dialect)
{
    // checkFigures runs four statements through one QSqlQuery; finishing releases the previous
    // statement's result before the next prepare.
    q.finish();
    // A statement that yields no row counts as a failure too, so no figure is taken from an empty
    // result.
    if (!q.prepare(statement) || !q.exec() || !q.next()) {
        if (error)
            *error = dialect.errorText(q.lastError());
        return false;
    }
    values->clear();
    for (int i = 0; i < q.record().count(); ++i)
        values->append(q.value(i).toLongLong());
    return true;
}

}  // namespace

RecordSource RecordSource::ofConnection(const QString& connectionName, const SqlDialect& dialect)
{
    return RecordSource(connectionName, dialect);
}

bool RecordSource::isOpen() const
{
    // A default-constructed source has no connection name and answers false without a lookup.
    return !m_connection.isEmpty() && database().isOpen();
}

QSqlDatabase RecordSource::database() const
{
    // Looks the connection up without opening it; a name never added yields an invalid database
    // whose isOpen() is false, so reads then fail.
    return QSqlDatabase::database(m_connection, false);
}

bool RecordSource::open(const RecordQuery& query, int maxRows, RowCursor* cursor, QString* error) const
{
    return open(query, maxRows, cursor, error, nullptr);
}

bool RecordSource::open(const RecordQuery& query, int maxRows, RowCursor* cursor, QString* error,
                        SqlDialect::Failure* failure) const
{
    // Every failure empties the cursor's query, so a cursor reused after a failed open holds no
    // rows from an earlier one.
    auto fail = [&](const QString& text, SqlDialect::Failure why) {
        cursor->m_query.reset();
        if (error)
            *error = text;
        if (failure)
            *failure = why;
        return false;
    };
    const QSqlDatabase db = database();
    if (!db.isOpen())
        return fail(notOpen(m_connection), SqlDialect::Failure::Other);
    QString why;
    QString text = statementOf(query, *m_dialect, &why);
    if (text.isEmpty())
        return fail(why, SqlDialect::Failure::Other);
    // Asking the engine for the capped rows only lets it sort with a small heap.
    text += m_dialect->limit(maxRows);

    auto q = std::make_unique<QSqlQuery>(db);
    // Rows are read once in order, so the driver need not keep them for moving back.
    q->setForwardOnly(true);
    if (!q->prepare(text))
        return fail(m_dialect->errorText(q->lastError()), m_dialect->failureOf(q->lastError()));
    // Only placeholders the text carries are bound: ChecksOf and PhotoOf use :IDCardNum, a
    // HolderExport with a bound uses :below, and a caller's own statement gets whichever it names.
    if (text.contains(QLatin1String(":IDCardNum")))
        q->bindValue(QStringLiteral(":IDCardNum"), query.cardNum);
    if (text.contains(QLatin1String(":below")))
        q->bindValue(QStringLiteral(":below"), query.cardNumBelow);
    if (!q->exec())
        return fail(m_dialect->errorText(q->lastError()), m_dialect->failureOf(q->lastError()));
    // The cursor now owns the executed query; a failure earlier leaves it empty.
    cursor->m_query = std::move(q);
    // The columns as the program spells them, whichever engine answered.
    cursor->m_named = QSqlRecord();
    const QSqlRecord reported = cursor->m_query->record();
    bool renamed = false;
    QSqlRecord named = reported;
    for (int i = 0; i < named.count(); ++i) {
        // The dialect maps the engine's spelling of a column to the program's; only a differing
        // name marks the record renamed.
        const QString name = m_dialect->fieldName(named.fieldName(i));
        if (name != named.fieldName(i)) {
            QSqlField field = named.field(i);
            field.setName(name);
            named.replace(i, field);
            renamed = true;
        }
    }
    if (renamed)
        cursor->m_named = named;
    if (failure)
        *failure = SqlDialect::Failure::None;
    return true;
}

bool RecordSource::count(RecordCount what, qint64* value, QString* error, bool keptFigure,
                         SqlDialect::Failure* failure) const
{
    const QSqlDatabase db = database();
    if (!db.isOpen()) {
        if (error)
            *error = notOpen(m_connection);
        if (failure)
            *failure = SqlDialect::Failure::Other;
        return false;
    }
    // Holders reads citizen or its counter table; Checks reads CardTime or its counter table.
    const CountStatements& s = what == RecordCount::Holders ? HolderCountSql : CheckCountSql;
    // keptFigure is honoured only when the file has the table: on a file without CitizenCount,
    // count(Holders) runs the COUNT over citizen.
    const char* text = keptFigure && hasTable(db, s.table) ? s.kept : s.counted;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QString::fromLatin1(text))) {
        if (error)
            *error = m_dialect->errorText(q.lastError());
        if (failure)
            *failure = m_dialect->failureOf(q.lastError());
        return false;
    }
    // A result without a tNum column, or without a row, gives 0 and still succeeds.
    const int at = q.record().indexOf(QStringLiteral("tNum"));
    *value = (at >= 0 && q.next()) ? q.value(at).toLongLong() : 0;
    return true;
}

QString RecordSource::changeStamp() const
{
    const QSqlDatabase db = database();
    // A connection on another driver than the dialect's gets an empty stamp instead of the
    // dialect's query.
    if (db.driverName() != m_dialect->driverName())
        return {};
    return m_dialect->changeStamp(db);
}

bool RecordSource::latestCheck(const QString& cardNum, StoredCheck* check, QString* error) const
{
    QSqlQuery q(database());
    // The ordering puts the newest check first, so a limit of one row leaves only the latest.
    q.prepare(QString::fromLatin1(LatestCheckSql) + m_dialect->limit(1));
    q.bindValue(QStringLiteral(":num"), cardNum);
    // Cleared up front so that a false return with an empty *error means no check is stored for
    // that card number.
    if (error)
        error->clear();
    if (!q.exec()) {
        if (error)
            *error = m_dialect->errorText(q.lastError());
        return false;
    }
    // No matching check: false with *error left empty.
    if (!q.next())
        return false;
    StoredCheck r;
    // Columns are read by position in LatestCheckSql's select list; position 12 is Photo, read as
    // bytes.
    r.cardNum = q.value(0).toString();
    r.cardTime = q.value(1).toString();
    r.name = q.value(2).toString();
    r.sex = q.value(3).toString();
    r.folk = q.value(4).toString();
    r.birthDay = q.value(5).toString();
    r.address = q.value(6).toString();
    r.newAddress = q.value(7).toString();
    r.issueOrgan = q.value(8).toString();
    r.availabilityBegin = q.value(9).toString();
    r.availabilityEnd = q.value(10).toString();
    r.controlNum = q.value(11).toString();
    r.photo = q.value(12).toByteArray();
    r.cardType = q.value(13).toString();
    r.passNum = q.value(14).toString();
    r.issueCount = q.value(15).toString();
    *check = r;
    return true;
}

bool RecordSource::checkFigures(CheckFigures* figures, QString* error) const
{
    // The store keeps the holder and check figures in one-row counter tables; a file without
    // them (an older backup) is counted.
    const QSqlDatabase db = database();
    QSqlQuery q(db);
    QList<qint64> v;
    CheckFigures c;
    // Appended only to the counter-table reads; the COUNT statements return one row anyway.
    const QString one = m_dialect->limit(1);
    if (!firstRow(q,
                  hasTable(db, "CitizenCount") ? QLatin1String(FiguresHoldersKeptSql) + one
                                               : QString::fromLatin1(FiguresHoldersSql),
                  &v, error, *m_dialect))
        return false;
    // value(0) gives 0 when the row had no column.
    c.holders = v.value(0);
    if (!firstRow(q,
                  hasTable(db, "CardTimeCount") ? QLatin1String(FiguresChecksKeptSql) + one
                                                : QString::fromLatin1(FiguresChecksSql),
                  &v, error, *m_dialect))
        return false;
    c.checks = v.value(0);
    c.fp1Compared = v.value(1);
    c.fp2Compared = v.value(2);
    c.fp1Passed = v.value(3);
    c.fp2Passed = v.value(4);
    // The distinct holders compared and passed have no kept figure and are always counted.
    if (!firstRow(q, QString::fromLatin1(FiguresComparedSql), &v, error, *m_dialect))
        return false;
    c.holdersCompared = v.value(0);
    if (!firstRow(q, QString::fromLatin1(FiguresPassedSql), &v, error, *m_dialect))
        return false;
    c.holdersPassed = v.value(0);
    *figures = c;
    return true;
}

bool RecordSource::emptyRecords() const
{
    // The clearing itself, and its single transaction, belong to CardStore; this only hands it the
    // connection.
    return CardStore::EmptyRecords(database());
}
