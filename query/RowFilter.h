#pragma once
#include <QList>
#include <QString>
#include <functional>

// The filter expressions of the query window's lists, evaluated over the rows a list already
// holds (no statement goes to the database). Accepted form: conditions "(Column op 'text')"
// joined by AND, op one of = <> < > <= >= LIKE. Inside the quotes an apostrophe is written
// twice, as in SQL, so that the same text also serves as the export's WHERE condition.
// Widget-free; all calls from the UI thread.
class RowFilter {
public:
    enum class Op { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual, Like };
    struct Condition {
        QString column;
        Op op = Op::Equal;
        QString text;
    };
    // Gives a column's value of the row being tested; ok=false when the row lacks the column.
    using ValueOf = std::function<QString(const QString& column, bool* ok)>;

    // An empty or blank expression parses to a filter that keeps every row.
    static bool parse(const QString& expression, RowFilter* out, QString* error = nullptr);

    bool isEmpty() const { return m_conditions.isEmpty(); }
    const QList<Condition>& conditions() const { return m_conditions; }
    // A row whose value for a condition's column is missing does not match.
    bool matches(const ValueOf& valueOf) const;

    // "*" or "%" stand for any run of characters; letters compare without regard to case.
    static bool likeMatches(const QString& value, const QString& pattern);
    // Doubles apostrophes so that a typed value can sit between the quotes of a condition.
    static QString quoteText(const QString& text);

private:
    QList<Condition> m_conditions;
};
