/*
 * Builds a fresh SQLite file from the shipped schema script and fills it with holders and checks
 * through prepared inserts. The constructor opens a connection under the fixed name Connection and
 * runs the script. Every other helper reaches that connection again by name through db(). The
 * destructor closes and removes the connection, so a second fixture made while one still lives
 * would take over the same name. Every failed statement ends the run with qFatal rather than
 * recording a test failure.
 */
#pragma once
// A real SQLite holder file in a temporary folder, with the shipped tables, for the query tests.
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "CardStore.h"

// Defaults describe an ordinary resident, so a test sets only the fields it checks. A blank
// englishName, nation, cardType, passNum or issueCount is bound as an empty string, not NULL.
struct Holder {
    QString number;
    QString name;
    QString sex = QStringLiteral("男");
    QString folk = QStringLiteral("汉族");
    QString birth = QStringLiteral("1980-01-01");
    QString address = QStringLiteral("北京市东城区景山前街4号");
    QString englishName;
    QString nation;
    QString begin = QStringLiteral("2010-01-01");
    QString end = QStringLiteral("2030-01-01");
    QByteArray photo;  // null: NULL
    QString cardType;  // "J": a residence permit
    QString passNum;
    QString issueCount;
};

inline Holder makeHolder(const QString& number, const QString& name)
{
    Holder h;
    h.number = number;
    h.name = name;
    return h;
}

class QueryFixture {
public:
    // Tests hand this name to the window, so the window and the fixture read the same file.
    static constexpr const char* Connection = "query-test";

    // completed: what the program's start-up adds to the shipped file (views, holder counter).
    explicit QueryFixture(bool completed = true)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(Connection));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("qlid.mdb")));
        if (!db.open())
            qFatal("cannot open the test database");
        QFile schema(QStringLiteral(IDVERA_SOURCE_DIR "/store/data/schema.sql"));
        if (!schema.open(QIODevice::ReadOnly))
            qFatal("cannot read the shipped schema");
        QStringList lines;
        // Whole-line -- comments are dropped before the text is cut at semicolons, so a semicolon
        // inside such a comment cannot split a statement; the script must keep semicolons out of
        // its literals.
        for (const QString& line : QString::fromUtf8(schema.readAll()).split(u'\n')) {
            if (!line.trimmed().startsWith(QStringLiteral("--")))
                lines.append(line);
        }
        for (const QString& statement : lines.join(u'\n').split(u';')) {
            // Trimming lets the empty piece after the last semicolon, and any blank stretch, be
            // skipped.
            if (!statement.trimmed().isEmpty())
                exec(statement.trimmed());
        }
        // With false the file stays as shipped, which the tests use to stand for an older file
        // without the start-up additions.
        if (completed)
            CardStore::EnsureSchema(db);
    }
    ~QueryFixture()
    {
        // database(name, false) fetches the connection without reopening it; it is closed before
        // removeDatabase drops the name.
        QSqlDatabase::database(QString::fromLatin1(Connection), false).close();
        QSqlDatabase::removeDatabase(QString::fromLatin1(Connection));
    }
    QSqlDatabase db() const { return QSqlDatabase::database(QString::fromLatin1(Connection), false); }

    void exec(const QString& statement)
    {
        QSqlQuery q(db());
        if (!q.exec(statement))
            qFatal("%s: %s", qPrintable(statement), qPrintable(q.lastError().text()));
    }

    void addHolder(const Holder& h)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral(
            "INSERT INTO citizen (IDCardNum, Name, sex, Folk, BirthDay, Address, NewAddress, IssueOrgan, "
            "AvailabilityBegin, AvailabilityEnd, ControlNum, englishName, nation, Photo, CardType, PassNum, "
            "IssueCount) VALUES (?, ?, ?, ?, ?, ?, '', ?, ?, ?, '1-2', ?, ?, ?, ?, ?, ?)"));
        // Values follow the fifteen placeholders in order. A null photo is bound as a typed null
        // QByteArray so the column gets NULL, while an empty non-null array is bound as a value.
        for (const QVariant& v : {QVariant(h.number), QVariant(h.name), QVariant(h.sex), QVariant(h.folk),
                                  QVariant(h.birth), QVariant(h.address), QVariant(QStringLiteral("北京市公安局")),
                                  QVariant(h.begin), QVariant(h.end), QVariant(h.englishName), QVariant(h.nation),
                                  h.photo.isNull() ? QVariant(QMetaType(QMetaType::QByteArray)) : QVariant(h.photo),
                                  QVariant(h.cardType), QVariant(h.passNum), QVariant(h.issueCount)})
            q.addBindValue(v);
        if (!q.exec())
            qFatal("holder insert: %s", qPrintable(q.lastError().text()));
    }

    void addCheck(const QString& number, const QString& when)
    {
        QSqlQuery q(db());
        q.prepare(QStringLiteral("INSERT INTO CardTime (IDCardNum, CardTime, fp1, fp2) VALUES (?, ?, -1, -1)"));
        q.addBindValue(number);
        q.addBindValue(when);
        if (!q.exec())
            qFatal("check insert: %s", qPrintable(q.lastError().text()));
    }

    // Holders numbered 110101198001010001.. with names 甲001.. in insertion order.
    void addNumbered(int count)
    {
        // One transaction wraps all inserts, and count 0 runs an empty BEGIN/COMMIT. For i = 7 the
        // number is 110101198001010007 and the name 甲007; from 100 on the number grows to 19
        // characters.
        exec(QStringLiteral("BEGIN"));
        for (int i = 1; i <= count; ++i) {
            Holder h;
            h.number = QStringLiteral("1101011980010100%1").arg(i, 2, 10, QLatin1Char('0'));
            h.name = QStringLiteral("甲%1").arg(i, 3, 10, QLatin1Char('0'));
            addHolder(h);
        }
        exec(QStringLiteral("COMMIT"));
    }

    static QByteArray picture(const char* format, QColor colour)
    {
        // A 40 by 50 picture of one colour, encoded in the given format into the returned bytes
        // through a write-only QBuffer.
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }

private:
    QTemporaryDir m_dir;
};
