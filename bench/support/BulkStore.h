#pragma once
// A large store for a benchmark, written fast: holders and their checks inserted straight into a
// file with the program's tables, without journal or syncs, in one transaction. What varies from
// one benchmark to the next (names, photos, check times) is given per holder.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

struct BulkPerson {
    QString name = QStringLiteral("张三");
    QString sex = QStringLiteral("男");
    QString birthDay = QStringLiteral("1980-01-01");
};

struct BulkStore {
    qint64 holders = 0;
    // Holder i's name, sex and birth date; the same person for every holder when not given.
    std::function<BulkPerson(qint64 i)> person;
    // Holder i's photo; none when not given or empty.
    std::function<QByteArray(qint64 i)> photo;
    // The times of holder i's checks, oldest first.
    std::function<QStringList(qint64 i)> checkTimes;

    // Holder i's card number: distinct, in the order of i.
    static QString cardNumber(qint64 i);
    // Writes the rows into file, which already has the tables (a copy of the shipped file).
    bool fill(const QString& file, QString* error) const;
};
