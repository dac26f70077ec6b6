/*
 * Parses and applies the data sets' filter language: conditions of the form column operator
 * 'text', joined only by AND and optionally grouped in parentheses. Parser reads by recursive
 * descent and flattens every condition into one list, since with AND alone grouping changes
 * nothing. matches then requires each condition to hold. Equality compares text without case;
 * ordering compares date-times, then numbers, then text; LIKE takes * or % as wildcards.
 */
#include "RowFilter.h"

#include <QDateTime>

namespace {

class Parser {
public:
    // Only a reference to the text is kept, so a Parser must not outlive the string it reads.
    explicit Parser(const QString& text) : m_s(text) {}

    bool parseAll(QList<RowFilter::Condition>* out, QString* error)
    {
        skipBlanks();
        if (atEnd())
            return true;
        if (!parseAnd(out))
            return fail(error);
        skipBlanks();
        // OR is not part of the language, so an expression using it stops here as unexpected text.
        if (!atEnd()) {
            m_error = QStringLiteral("unexpected text at position %1").arg(m_pos + 1);
            return fail(error);
        }
        return true;
    }

private:
    bool fail(QString* error)
    {
        if (error)
            *error = QStringLiteral("Filter expression: ") + m_error;
        return false;
    }
    static constexpr int MaxDepth = 100;

    bool atEnd() const { return m_pos >= m_s.size(); }
    void skipBlanks()
    {
        while (!atEnd() && m_s.at(m_pos).isSpace())
            ++m_pos;
    }
    bool keyword(const QString& word)
    {
        skipBlanks();
        // Matching ignores case, so and and like are keywords too.
        if (m_s.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype after = m_pos + word.size();
        // A word followed by a letter, digit or underscore is part of a longer name, so ANDERSON
        // is not AND.
        if (after < m_s.size() && (m_s.at(after).isLetterOrNumber() || m_s.at(after) == u'_'))
            return false;
        m_pos = after;
        return true;
    }

    bool parseAnd(QList<RowFilter::Condition>* out)
    {
        if (!parseTerm(out))
            return false;
        while (keyword(QStringLiteral("AND"))) {
            if (!parseTerm(out))
                return false;
        }
        return true;
    }

    bool parseTerm(QList<RowFilter::Condition>* out)
    {
        skipBlanks();
        if (!atEnd() && m_s.at(m_pos) == u'(') {
            // Each level is a call: a text of thousands of '(' would overflow the stack.
            if (m_depth == MaxDepth) {
                m_error =
                    QStringLiteral("parentheses nested deeper than %1 at position %2").arg(MaxDepth).arg(m_pos + 1);
                return false;
            }
            ++m_pos;
            ++m_depth;
            const bool inner = parseAnd(out);
            --m_depth;
            if (!inner)
                return false;
            skipBlanks();
            if (atEnd() || m_s.at(m_pos) != u')') {
                m_error = QStringLiteral("missing ')' at position %1").arg(m_pos + 1);
                return false;
            }
            ++m_pos;
            return true;
        }
        return parseCondition(out);
    }

    bool parseCondition(QList<RowFilter::Condition>* out)
    {
        RowFilter::Condition c;
        skipBlanks();
        const qsizetype start = m_pos;
        // Only letters, digits, underscores and dots make up a column name, so a bracketed or
        // quoted name fails as column name expected.
        while (!atEnd() && (m_s.at(m_pos).isLetterOrNumber() || m_s.at(m_pos) == u'_' || m_s.at(m_pos) == u'.'))
            ++m_pos;
        c.column = m_s.mid(start, m_pos - start);
        // "cardtime.IDCardNum" names the same column as "IDCardNum"
        if (const qsizetype dot = c.column.lastIndexOf(u'.'); dot >= 0)
            c.column = c.column.mid(dot + 1);
        if (c.column.isEmpty()) {
            m_error = QStringLiteral("column name expected at position %1").arg(start + 1);
            return false;
        }
        if (!parseOp(&c.op))
            return false;
        skipBlanks();
        if (atEnd() || m_s.at(m_pos) != u'\'') {
            m_error = QStringLiteral("quoted text expected at position %1").arg(m_pos + 1);
            return false;
        }
        ++m_pos;
        for (;;) {
            if (atEnd()) {
                m_error = QStringLiteral("unterminated text");
                return false;
            }
            const QChar ch = m_s.at(m_pos++);
            if (ch == u'\'') {
                // A doubled apostrophe stands for one, the inverse of quoteText: 'it''s' reads as
                // it's.
                if (!atEnd() && m_s.at(m_pos) == u'\'') {
                    c.text += u'\'';
                    ++m_pos;
                    continue;
                }
                break;
            }
            c.text += ch;
        }
        out->append(c);
        return true;
    }

    bool parseOp(RowFilter::Op* op)
    {
        skipBlanks();
        static const struct {
            const char* text;
            RowFilter::Op op;
        } ops[] = {
            {"<>", RowFilter::Op::NotEqual}, {"<=", RowFilter::Op::LessOrEqual}, {">=", RowFilter::Op::GreaterOrEqual},
            {"=", RowFilter::Op::Equal},     {"<", RowFilter::Op::Less},         {">", RowFilter::Op::Greater}};
        // Two-character operators are tried first, so <= is not read as < followed by a stray =.
        for (const auto& o : ops) {
            const QString t = QString::fromLatin1(o.text);
            if (m_s.mid(m_pos, t.size()) == t) {
                m_pos += t.size();
                *op = o.op;
                return true;
            }
        }
        // LIKE is tried last and only as a whole word; the symbols need no blanks around them, so
        // Name='x' parses.
        if (keyword(QStringLiteral("LIKE"))) {
            *op = RowFilter::Op::Like;
            return true;
        }
        m_error = QStringLiteral("operator expected at position %1").arg(m_pos + 1);
        return false;
    }

    const QString& m_s;
    qsizetype m_pos = 0;
    int m_depth = 0;
    QString m_error;
};

QDateTime asDateTime(const QString& text)
{
    const QString t = text.trimmed();
    // The formats are tried in order and the first valid reading wins; text fitting none gives an
    // invalid date-time, sending compareValues on to numbers.
    for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm:ss.zzz", "yyyy-MM-dd"}) {
        const QDateTime d = QDateTime::fromString(t, QString::fromLatin1(f));
        if (d.isValid())
            return d;
    }
    return {};
}

// Date-times compare as moments (the stored form may differ from the typed one), numbers as
// numbers, everything else as text without regard to case.
int compareValues(const QString& a, const QString& b)
{
    const QDateTime da = asDateTime(a), db = asDateTime(b);
    if (da.isValid() && db.isValid())
        return da < db ? -1 : (db < da ? 1 : 0);
    bool okA = false, okB = false;
    const double na = a.toDouble(&okA), nb = b.toDouble(&okB);
    // Both sides must read as numbers: '10' sorts before '9' as text, but here 10 > 9.
    if (okA && okB)
        return na < nb ? -1 : (nb < na ? 1 : 0);
    return a.compare(b, Qt::CaseInsensitive);
}

}  // namespace

bool RowFilter::parse(const QString& expression, RowFilter* out, QString* error)
{
    QList<Condition> conditions;
    Parser p(expression);
    if (!p.parseAll(&conditions, error))
        return false;
    // out is written only when the whole expression parses, so a failure leaves its earlier
    // conditions.
    out->m_conditions = conditions;
    return true;
}

bool RowFilter::likeMatches(const QString& value, const QString& pattern)
{
    // Split at the wildcards; the pieces must appear in order, the first at the start unless
    // the pattern starts with a wildcard, the last at the end unless it ends with one.
    QList<QString> pieces;
    QString piece;
    for (const QChar ch : pattern) {
        // There is no escape, so neither * nor % can be matched literally.
        if (ch == u'*' || ch == u'%') {
            pieces.append(piece);
            piece.clear();
        } else {
            piece += ch;
        }
    }
    pieces.append(piece);
    // With no wildcard, the whole value must equal the pattern, ignoring case.
    if (pieces.size() == 1)
        return value.compare(pattern, Qt::CaseInsensitive) == 0;

    const QString& first = pieces.first();
    const QString& last = pieces.last();
    if (!value.startsWith(first, Qt::CaseInsensitive))
        return false;
    qsizetype pos = first.size();
    const qsizetype endLimit = value.size() - last.size();
    // endLimit is where the last piece has to start; pos past it means first and last would
    // overlap. Example: value ab with pattern ab*b gives pos 2 and endLimit 1, so it fails.
    if (endLimit < pos || !value.endsWith(last, Qt::CaseInsensitive))
        return false;
    // Middle pieces are searched left to right, each after the previous one and ending by
    // endLimit. Example: a*b*c on aXbYc gives pos 1 and endLimit 4, and b is found at 2, so it
    // matches. A pattern of only % gives two empty pieces and matches any value.
    for (qsizetype i = 1; i + 1 < pieces.size(); ++i) {
        const qsizetype at = value.indexOf(pieces.at(i), pos, Qt::CaseInsensitive);
        if (at < 0 || at + pieces.at(i).size() > endLimit)
            return false;
        pos = at + pieces.at(i).size();
    }
    return true;
}

bool RowFilter::matches(const ValueOf& valueOf) const
{
    // The first failing condition ends the check; an empty filter matches every row.
    for (const Condition& c : m_conditions) {
        bool ok = false;
        const QString value = valueOf(c.column, &ok);
        if (!ok)
            return false;
        bool hit = false;
        switch (c.op) {
        case Op::Like:
            hit = likeMatches(value, c.text);
            break;
        case Op::Equal:
            // Equal and NotEqual compare text only, so '1.0' does not equal '1'.
            hit = value.compare(c.text, Qt::CaseInsensitive) == 0;
            break;
        case Op::NotEqual:
            hit = value.compare(c.text, Qt::CaseInsensitive) != 0;
            break;
        case Op::Less:
            hit = compareValues(value, c.text) < 0;
            break;
        case Op::Greater:
            hit = compareValues(value, c.text) > 0;
            break;
        case Op::LessOrEqual:
            hit = compareValues(value, c.text) <= 0;
            break;
        case Op::GreaterOrEqual:
            hit = compareValues(value, c.text) >= 0;
            break;
        }
        if (!hit)
            return false;
    }
    return true;
}

QString RowFilter::quoteText(const QString& text)
{
    QString t = text;
    // Only apostrophes are doubled, because the parser's quoted text knows no other escape.
    return t.replace(u'\'', QStringLiteral("''"));
}
