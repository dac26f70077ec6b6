// The filter layer and the criteria texts, without windows.
#include <QTest>

#include "QueryCriteria.h"
#include "QueryTests.h"
#include "RowFilter.h"

// Each row pairs one filter text with the one column and value that a row holds, and says whether
// that row is kept; matches() answers every other column as missing.
void FilterTest::matches_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");

    // Equality compares the whole text, so the next row's "男/M", the sex stored for foreigners, is
    // not kept by '男' even though it starts with it.
    QTest::newRow("equal whole text") << "(Sex='男')"
                                      << "sex"
                                      << "男" << true;
    QTest::newRow("equal is not a prefix") << "(Sex='男')"
                                           << "sex"
                                           << "男/M" << false;
    // The texts differ only in the case of the trailing x, and equality still holds.
    QTest::newRow("equal ignores letter case") << "(IDCardNum='11010119800101001x')"
                                               << "IDCardNum"
                                               << "11010119800101001X" << true;
    // A star only at the end anchors the pattern at the start: "张三" is kept, while "李张" in the
    // next row has 张 in the wrong place.
    QTest::newRow("like star at end") << "(Name LIKE '张*')"
                                      << "Name"
                                      << "张三" << true;
    QTest::newRow("like star at end, other start") << "(Name LIKE '张*')"
                                                   << "Name"
                                                   << "李张" << false;
    // Percent works as the wildcard just as the star does, and at both ends it finds the piece
    // anywhere: 东城 sits inside 北京市东城区.
    QTest::newRow("like percent at both ends") << "(Address LIKE '%东城%')"
                                               << "Address"
                                               << "北京市东城区" << true;
    QTest::newRow("like both ends, absent") << "(Address LIKE '%西城%')"
                                            << "Address"
                                            << "北京市东城区" << false;
    // Without a wildcard, LIKE must match the whole text, so "张三丰" fails against '张三' although it
    // begins with it.
    QTest::newRow("like without wildcard is whole text") << "(Name like '张三')"
                                                         << "Name"
                                                         << "张三丰" << false;
    QTest::newRow("like without wildcard, same text") << "(Name like '张三')"
                                                      << "Name"
                                                      << "张三" << true;
    // A lone star also matches the empty text.
    QTest::newRow("like star alone") << "(Name LIKE '*')"
                                     << "Name"
                                     << "" << true;
    // 'ab*ba' needs the prefix ab and the suffix ba as separate pieces, so at least four
    // characters; "aba" would only fit by sharing its middle b.
    QTest::newRow("like pieces must not overlap") << "(Name LIKE 'ab*ba')"
                                                  << "Name"
                                                  << "aba" << false;
    // Inside a quoted value, two apostrophes stand for one, so the pattern reads O'Neil* and keeps
    // "O'Neill".
    QTest::newRow("doubled apostrophe") << "(Name LIKE 'O''Neil*')"
                                        << "Name"
                                        << "O'Neill" << true;
    // Both bounds are inclusive: the next two rows sit exactly on 00:00:00 and 23:59:59 and are
    // kept, while the first second of the following day is not.
    QTest::newRow("time range, inside") << "(CardTime>='2026-12-11 00:00:00') AND (CardTime<='2026-12-11 23:59:59')"
                                        << "CardTime"
                                        << "2026-12-11 12:00:00" << true;
    QTest::newRow("time range, lower end included")
        << "(CardTime>='2026-12-11 00:00:00') AND (CardTime<='2026-12-11 23:59:59')"
        << "CardTime"
        << "2026-12-11 00:00:00" << true;
    QTest::newRow("time range, upper end included")
        << "(CardTime>='2026-12-11 00:00:00') AND (CardTime<='2026-12-11 23:59:59')"
        << "CardTime"
        << "2026-12-11 23:59:59" << true;
    QTest::newRow("time range, day after") << "(CardTime>='2026-12-11 00:00:00') AND (CardTime<='2026-12-11 23:59:59')"
                                           << "CardTime"
                                           << "2026-12-12 00:00:00" << false;
    // A stored value with a T between date and time still compares as a time: 09:00 on the same
    // day is at or after 08:00.
    QTest::newRow("time stored with T") << "(CardTime>='2026-12-11 08:00:00')"
                                        << "CardTime"
                                        << "2026-12-11T09:00:00" << true;
    // A table prefix on the column is dropped, so "cardtime.IDCardNum" asks for IDCardNum.
    QTest::newRow("qualified column") << "(cardtime.IDCardNum='1')"
                                      << "IDCardNum"
                                      << "1" << true;
    // A hundred nested parentheses must still parse; rejects_data shows that far deeper nesting is
    // refused with an error.
    QTest::newRow("parentheses nested 100 deep")
        << QString(100, u'(') + QStringLiteral("Name='a'") + QString(100, u')') << "Name"
        << "a" << true;
    // An empty filter text parses and keeps every row.
    QTest::newRow("empty keeps all") << ""
                                     << "Name"
                                     << "x" << true;
    // The lookup reports nation as missing, and a missing column fails the clause instead of
    // comparing as empty text.
    QTest::newRow("missing column never matches") << "(nation='x')"
                                                  << "Name"
                                                  << "x" << false;
}

void FilterTest::matches()
{
    QFETCH(QString, expression);
    QFETCH(QString, column);
    QFETCH(QString, value);
    QFETCH(bool, expected);
    RowFilter f;
    QString error;
    // Parsing must succeed for every row here; if it does not, the parser's own message is shown.
    QVERIFY2(RowFilter::parse(expression, &f, &error), qPrintable(error));
    // The lookup names the row's column ignoring letter case, so "sex" answers a clause on Sex; it
    // sets *ok to false and returns empty text for any other column.
    const bool hit = f.matches([&](const QString& c, bool* ok) {
        *ok = c.compare(column, Qt::CaseInsensitive) == 0;
        return *ok ? value : QString();
    });
    QCOMPARE(hit, expected);
}

// Each text is malformed, and parse must return false and fill in a message instead of failing
// silently.
void FilterTest::rejects_data()
{
    QTest::addColumn<QString>("expression");
    // The single apostrophe ends the value after O, which leaves Neil*' as stray text.
    QTest::newRow("unescaped apostrophe") << "(Name LIKE 'O'Neil*')";
    QTest::newRow("unterminated text") << "(Name='abc)";
    QTest::newRow("missing parenthesis") << "(Name='a'";
    QTest::newRow("no operator") << "(Name 'a')";
    QTest::newRow("no column") << "(='a')";
    // Clauses may only be joined by AND.
    QTest::newRow("OR is not supported") << "(Name='a') OR (Name='b')";
    // A value must be in quotes; a bare word is refused.
    QTest::newRow("bare value") << "(Name=a)";
    // Deeper than any criteria the window builds: told, not a stack overflow.
    QTest::newRow("parentheses nested 100000 deep")
        << QString(100000, u'(') + QStringLiteral("Name='a'") + QString(100000, u')');
}

void FilterTest::rejects()
{
    QFETCH(QString, expression);
    RowFilter f;
    QString error;
    QVERIFY(!RowFilter::parse(expression, &f, &error));
    QVERIFY(!error.isEmpty());
}

// holderFilter joins the ticked holder criteria with AND in a fixed order, and checkTimeFilter
// builds only the CardTime range; each row gives both expected texts.
void FilterTest::criteriaTexts_data()
{
    QTest::addColumn<QueryCriteria>("criteria");
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("checks");

    QueryCriteria none;
    QTest::newRow("nothing ticked") << none << ""
                                    << "";

    QueryCriteria nameSex;
    nameSex.byName = true;
    nameSex.name = QStringLiteral("张*");
    nameSex.bySex = true;
    nameSex.sex = QStringLiteral("男");
    QTest::newRow("name and sex") << nameSex << "(Name LIKE '张*') AND (Sex='男')"
                                  << "";

    QueryCriteria sexOnly;
    sexOnly.bySex = true;
    sexOnly.sex = QStringLiteral("女");
    // Name holds text, but byName is not ticked, so no Name clause is written; only ticked fields
    // count.
    sexOnly.name = QStringLiteral("unticked");
    QTest::newRow("sex first") << sexOnly << "(Sex='女')"
                               << "";

    QueryCriteria all;
    // With every holder criterion ticked, the order is Name, Sex, Folk, Birthday, Address,
    // IDCardNum, whatever order the fields were set in; Name and Address use LIKE, the others use
    // equality.
    all.byName = all.bySex = all.byFolk = all.byBirthday = all.byAddress = all.byID = true;
    all.name = QStringLiteral("a");
    all.sex = QStringLiteral("男");
    all.folk = QStringLiteral("回族");
    // The birthday is written as yyyy-MM-dd, so QDate(1980, 2, 3) becomes '1980-02-03'.
    all.birthday = QDate(1980, 2, 3);
    all.address = QStringLiteral("%x%");
    all.id = QStringLiteral("1");
    QTest::newRow("all holder criteria in order")
        << all
        << "(Name LIKE 'a') AND (Sex='男') AND (Folk='回族') AND (Birthday='1980-02-03') AND (Address LIKE '%x%') "
           "AND (IDCardNum='1')"
        << "";

    QueryCriteria time;
    time.byCheckTime = true;
    // The check-time range goes only into checkTimeFilter, with both ends as yyyy-MM-dd hh:mm:ss,
    // and the holder text stays empty.
    time.checkFrom = QDateTime(QDate(2026, 12, 11), QTime(0, 0, 0));
    time.checkTo = QDateTime(QDate(2026, 12, 11), QTime(23, 59, 59));
    QTest::newRow("check time only") << time << ""
                                     << "(CardTime>='2026-12-11 00:00:00') AND (CardTime<='2026-12-11 23:59:59')";

    QueryCriteria quote;
    quote.byName = true;
    // A single apostrophe in the criterion is doubled in the text, which is the form that
    // matches() reads back as one apostrophe.
    quote.name = QStringLiteral("O'Neil*");
    QTest::newRow("apostrophe doubled") << quote << "(Name LIKE 'O''Neil*')"
                                        << "";
}

void FilterTest::criteriaTexts()
{
    QFETCH(QueryCriteria, criteria);
    QFETCH(QString, holder);
    QFETCH(QString, checks);
    QCOMPARE(criteria.holderFilter(), holder);
    QCOMPARE(criteria.checkTimeFilter(), checks);
    RowFilter f;
    // Each built holder text, the empty one included, must parse again, so the builder and
    // RowFilter agree on the syntax.
    QVERIFY(RowFilter::parse(criteria.holderFilter(), &f));
}
