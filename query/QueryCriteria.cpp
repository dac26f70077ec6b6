/*
 * Turns the ticked criteria into filter texts, in the form RowFilter::parse reads. Each ticked
 * criterion becomes one parenthesised comparison against a quoted text with its apostrophes
 * doubled, and the comparisons are joined by AND.
 */
#include "QueryCriteria.h"

#include "RowFilter.h"

namespace {

// The first condition takes the bare opening and later ones take the AND-prefixed one; for
// example, name and sex ticked give (Name LIKE 'Li%') AND (Sex='M').
void addCondition(QString* filter, const QString& first, const QString& second, const QString& text)
{
    const QString quoted = RowFilter::quoteText(text) + QStringLiteral("')");
    *filter += filter->isEmpty() ? first + quoted : second + quoted;
}

}  // namespace

QString QueryCriteria::holderFilter() const
{
    QString f;
    if (byName)
        addCondition(&f, QStringLiteral("(Name LIKE '"), QStringLiteral(" AND (Name like '"), name);
    if (bySex)
        addCondition(&f, QStringLiteral("(Sex='"), QStringLiteral(" AND (Sex='"), sex);
    if (byFolk)
        addCondition(&f, QStringLiteral("(Folk='"), QStringLiteral(" AND (Folk='"), folk);
    if (byBirthday) {
        addCondition(&f, QStringLiteral("(Birthday='"), QStringLiteral(" AND (Birthday='"),
                     birthday.toString(QStringLiteral("yyyy-MM-dd")));
    }
    if (byAddress)
        addCondition(&f, QStringLiteral("(Address LIKE '"), QStringLiteral(" AND (Address LIKE '"), address);
    if (byID)
        addCondition(&f, QStringLiteral("(IDCardNum='"), QStringLiteral(" AND (IDCardNum='"), id);
    return f;
}

QString QueryCriteria::checkTimeFilter() const
{
    if (!byCheckTime)
        return {};
    const QString form = QStringLiteral("yyyy-MM-dd HH:mm:ss");
    // Both ends are inclusive, and both are written to the second in the form asDateTime reads
    // first.
    return QStringLiteral("(CardTime>='") + checkFrom.toString(form) + QStringLiteral("') AND (CardTime<='") +
           checkTo.toString(form) + QStringLiteral("')");
}
