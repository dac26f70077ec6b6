#pragma once
// Which rows a reader of the store wants, named rather than written as a statement: the store
// turns it into its engine's statement.

#include <QString>

struct RecordQuery {
    enum class Kind {
        None,
        Holders,       // the holder list: citizen's fields, no photo
        ChecksOf,      // the checks of cardNum, latest first
        PhotoOf,       // the card number and photo of cardNum
        HolderExport,  // the holders with their latest check time, as exported
        Statement,     // a statement of the caller's own: tests and benchmarks over tables of their own
    };
    Kind kind = Kind::None;
    QString cardNum;
    // Holders: the citizen field sorted by; empty for the stored order.
    QString sortField;
    bool descending = false;
    // Names sort in pinyin order through the stored name keys; a file without them sorts by the field.
    bool byNameKeys = true;
    // HolderExport: only the holders whose card number sorts before this one (empty: all).
    QString cardNumBelow;
    QString statement;

    static RecordQuery of(Kind kind)
    {
        RecordQuery q;
        q.kind = kind;
        return q;
    }
    static RecordQuery holders() { return of(Kind::Holders); }
    static RecordQuery holdersSorted(const QString& field, bool descending, bool byNameKeys = true)
    {
        RecordQuery q = of(Kind::Holders);
        q.sortField = field;
        q.descending = descending;
        q.byNameKeys = byNameKeys;
        return q;
    }
    static RecordQuery checksOf(const QString& cardNum)
    {
        RecordQuery q = of(Kind::ChecksOf);
        q.cardNum = cardNum;
        return q;
    }
    static RecordQuery photoOf(const QString& cardNum)
    {
        RecordQuery q = of(Kind::PhotoOf);
        q.cardNum = cardNum;
        return q;
    }
    static RecordQuery holderExport(const QString& cardNumBelow = QString())
    {
        RecordQuery q = of(Kind::HolderExport);
        q.cardNumBelow = cardNumBelow;
        return q;
    }
    static RecordQuery ofStatement(const QString& statement)
    {
        RecordQuery q = of(Kind::Statement);
        q.statement = statement;
        return q;
    }

    bool operator==(const RecordQuery&) const = default;
};

/// The two figures of the query window's status line.
enum class RecordCount { Holders, Checks };
