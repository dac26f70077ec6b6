// Builds the shipped qlid.mdb: make_qlid OUTPUT SCHEMA.sql ALLID.sql
// The file is made under a temporary name and renamed at the end, so that an interrupted build
// never leaves a half-filled database in the program folder.
#include "CardStore.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>

namespace {

bool fail(const QString& text)
{
    std::fprintf(stderr, "make_qlid: %s\n", qPrintable(text));
    return false;
}

// The scripts hold one statement per ';' at a line end and no ';' inside a statement.
bool runScript(QSqlDatabase& db, const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fail(path + QStringLiteral(": ") + file.errorString());
    const QString text = QString::fromUtf8(file.readAll());
    QSqlQuery q(db);
    QString statement;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.trimmed().startsWith(QLatin1String("--")))
            continue;
        statement += line + QLatin1Char('\n');
        if (!line.trimmed().endsWith(QLatin1Char(';')))
            continue;
        if (!q.exec(statement.trimmed()))
            return fail(path + QStringLiteral(": ") + q.lastError().text() + QStringLiteral("\n") + statement);
        statement.clear();
    }
    return true;
}

bool build(const QString& target, const QString& schema, const QString& regions)
{
    const QString temporary = target + QStringLiteral(".part");
    QFile::remove(temporary);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("make"));
        db.setDatabaseName(temporary);
        if (!db.open())
            return fail(db.lastError().text());
        if (!runScript(db, schema) || !runScript(db, regions))
            return false;
        CardStore::EnsureSchema(db);
        QSqlQuery q(db);
        // Pages freed by the retention purge go back to the file system in place, without a
        // rewrite of the whole file.
        if (!q.exec(QStringLiteral("PRAGMA auto_vacuum=INCREMENTAL")) || !q.exec(QStringLiteral("VACUUM")))
            return fail(q.lastError().text());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("make"));
    QFile::remove(target);
    if (!QFile::rename(temporary, target))
        return fail(QStringLiteral("cannot rename ") + temporary);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: make_qlid OUTPUT SCHEMA.sql ALLID.sql\n");
        return 2;
    }
    return build(args[1], args[2], args[3]) ? 0 : 1;
}
