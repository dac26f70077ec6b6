#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// The region table `AllID` of a database file, read once, read-only, for the card tool and the bench.
// `BM` is matched ignoring case; the first row of a code wins. The names stay scrambled (`DQ`).
class AllIdLookup {
public:
    // False (with a reason) when the file cannot be opened or has no readable `AllID`.
    bool open(const QString& databaseFile, QString* error = nullptr);
    std::optional<QByteArray> find(const QByteArray& code) const;
    int size() const { return int(m_rows.size()); }

private:
    QHash<QByteArray, QByteArray> m_rows;  // lower-case BM -> DQ
};
