// What the main window pays per resident card for Label25: region of first registration plus the
// number check. Prints microseconds per card for an in-memory region table (read once from the
// database) and for one SQL statement per level, with and without an index on BM.
#include "AllIdLookup.h"
#include "CardNumber.h"
#include "CardText.h"
#include "Gbk.h"
#include "ResidentCard.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {

QString scrambled(int code, const QString& name)
{
    // The key is the code's low seven bits; for 110000 that is 110000 − 859 × 128 = 48, which is
    // 0x30.
    const char key = char(code & 0x7F);
    QByteArray out;
    for (char c : Gbk::fromUnicode(name))
        out += QByteArray(1, char(c ^ key)).toHex().toUpper();
    return QString::fromLatin1(out);
}

// About as many rows as the shipped table: 34 provinces, 10 cities each, 10 counties each.
int fillTable(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec("CREATE TABLE AllID (BM TEXT, DQ TEXT)");
    // One transaction around all the inserts, committed once at the end.
    db.transaction();
    q.prepare("INSERT INTO AllID VALUES (?, ?)");
    int rows = 0;
    auto add = [&](int code, const QString& name) {
        q.addBindValue(QString::number(code));
        q.addBindValue(scrambled(code, name));
        q.exec();
        ++rows;
    };
    // p walks 11 to 15, then jumps by 6 after each code ending in 5, giving 11–15, 21–25 up to
    // 61–65, thirty codes; each adds 1 + 10 × 11 = 111 rows, 3330 in all.
    for (int p = 11; p <= 65; p += (p % 10 == 5 ? 6 : 1)) {
        add(p * 10000, QStringLiteral("某某省"));
        for (int c = 1; c <= 10; ++c) {
            add(p * 10000 + c * 100, QStringLiteral("某某市"));
            for (int d = 1; d <= 10; ++d)
                add(p * 10000 + c * 100 + d, QStringLiteral("某某区"));
        }
    }
    db.commit();
    return rows;
}

template <typename F> double microsecondsPerCall(F&& f, int calls)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < calls; ++i)
        f(i);
    // Total nanoseconds divided by 1000 and by the number of calls; calls must not be zero.
    return double(t.nsecsElapsed()) / 1000.0 / calls;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString file = dir.filePath("regions.db");
    int rows = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(file);
        db.open();
        rows = fillTable(db);
    }

    // Six numbers taken in turn by i % 6; the last one ends in a lowercase x.
    const QList<QByteArray> numbers = {"110101199003070038", "440305198512241235", "310104197206150019",
                                       "330106198001010011", "420981198001010019", "11010119900307002x"};
    constexpr int Calls = 20000;
    std::printf("card bench on %s, %d logical CPUs, %d region rows\n", qPrintable(QSysInfo::prettyProductName()),
                QThread::idealThreadCount(), rows);

    // Each result is kept in sink, and the exit code depends on it, so the measured calls are not
    // left unused.
    QByteArray sink;
    const double check =
        microsecondsPerCall([&](int i) { sink = CardNumber::CardNumberCheckText(numbers[i % numbers.size()]); }, Calls);
    std::printf("number check alone:                        %7.2f us per card\n", check);

    AllIdLookup table;
    QElapsedTimer load;
    load.start();
    // The bench stops with 1 when the table cannot be read into memory.
    if (!table.open(file))
        return 1;
    const double loadMs = load.nsecsElapsed() / 1e6;
    const CardNumber::RegionLookup memory = [&](const QByteArray& code) { return table.find(code); };
    const double inMemory = microsecondsPerCall(
        [&](int i) { sink = CardNumber::RegionAndCheckText(numbers[i % numbers.size()], memory); }, Calls);
    std::printf("region + check, table read once (%.1f ms): %7.2f us per card\n", loadMs, inMemory);

    QSqlDatabase db = QSqlDatabase::database("bench");
    QSqlQuery q(db);
    q.prepare("SELECT DQ FROM AllID WHERE BM = ? COLLATE NOCASE LIMIT 1");
    const CardNumber::RegionLookup statement = [&](const QByteArray& code) -> std::optional<QByteArray> {
        q.addBindValue(QString::fromLatin1(code));
        if (!q.exec() || !q.next())
            return std::nullopt;
        return q.value(0).toString().toLatin1();
    };
    // This run makes Calls / 10 = 2000 calls; since the figure is an average per call, it compares
    // directly with the others.
    const double unindexed = microsecondsPerCall(
        [&](int i) { sink = CardNumber::RegionAndCheckText(numbers[i % numbers.size()], statement); }, Calls / 10);
    std::printf("region + check, a statement per level:     %7.2f us per card\n", unindexed);
    // The index uses the same NOCASE collation as the query's comparison.
    QSqlQuery(db).exec("CREATE INDEX AllID_BM_nocase ON AllID (BM COLLATE NOCASE)");
    q.prepare("SELECT DQ FROM AllID WHERE BM = ? COLLATE NOCASE LIMIT 1");
    const double indexed = microsecondsPerCall(
        [&](int i) { sink = CardNumber::RegionAndCheckText(numbers[i % numbers.size()], statement); }, Calls);
    std::printf("  the same with an index on BM NOCASE:     %7.2f us per card (goal: under 50)\n", indexed);

    // and the decoding of a whole resident text block, for comparison
    QByteArray block(CardText::TextBlockSize, '\0');
    // The rest of the block stays zero bytes; only the name and the address are filled.
    CardText::encodeField(&block, ResidentCard::Name.offset, ResidentCard::Name.chars, u"张伟");
    CardText::encodeField(&block, ResidentCard::Address.offset, ResidentCard::Address.chars,
                          u"北京市东城区景山前街4号");
    StrInfo info;
    const double decode = microsecondsPerCall([&](int) { ResidentCard::Decode(block, &info); }, Calls);
    std::printf("resident text block decoding:              %7.2f us per card\n", decode);
    // Returns 1 only when both sink is null and the decoded name is empty.
    return sink.isNull() && info.name.isEmpty() ? 1 : 0;
}
