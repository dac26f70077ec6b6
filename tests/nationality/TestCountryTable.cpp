// The country table's shape and columns against outside references: Debian's iso-codes data for the
// codes, glibc's iconv for the GBK bytes of the readable UTF-8 names.
#include "CountryTable.h"
#include "Nationality.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QtTest>

#include <cstring>
#include <iconv.h>

namespace {

// Converts UTF-8 to GBK with iconv and returns an empty array when the converter cannot be opened,
// a byte is invalid, or input is left over, so callers treat empty as failure. The output buffer
// of twice the input plus four is ample because a GBK character takes at most two bytes; for
// example the six UTF-8 bytes of 中国 come out as four.
QByteArray toGbk(const QByteArray& utf8)
{
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == iconv_t(-1))
        return {};
    QByteArray out(utf8.size() * 2 + 4, '\0');
    // iconv takes a non-const char** for its input but only reads through it.
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* outAt = out.data();
    size_t outLeft = size_t(out.size());
    const size_t done = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (done == size_t(-1) || inLeft != 0)
        return {};
    // outLeft is the unused tail, so this keeps just the bytes written: 16 - 12 = 4 in the example
    // above.
    out.truncate(out.size() - int(outLeft));
    return out;
}

// Every byte after the terminator is zero, and there is a terminator.
bool zeroFilled(const char* field, size_t width)
{
    // strnlen stops at width, so a length equal to width means the field holds no terminator at
    // all.
    const size_t length = strnlen(field, width);
    if (length == width)
        return false;
    for (size_t at = length; at < width; ++at)
        if (field[at] != '\0')
            return false;
    return true;
}

bool capitals(const char* code, size_t length)
{
    // The exact length is required, so a two-letter code fails the three-letter check and vice
    // versa; only A to Z pass.
    if (strlen(code) != length)
        return false;
    for (size_t at = 0; at < length; ++at)
        if (code[at] < 'A' || code[at] > 'Z')
            return false;
    return true;
}

} // namespace

class TestCountryTable : public QObject {
    Q_OBJECT

private slots:
    void shape();
    void codesAgainstIsoCodes();
    void namesAgainstReadableSource();
    void tellingRows_data();
    void tellingRows();
};

void TestCountryTable::shape()
{
    QCOMPARE(sizeof CountryTable / sizeof CountryTable[0], size_t(256));
    QSet<QByteArray> keys;
    // shortest starts at the field width, which every name is below once zeroFilled has passed.
    size_t longest = 0, shortest = COUNTRY_NAME_WIDTH;
    QByteArray longestKey;
    for (const CountryRecord& row : CountryTable) {
        const QByteArray key(row.alpha3);
        QVERIFY2(zeroFilled(row.name, COUNTRY_NAME_WIDTH) && zeroFilled(row.alpha2, COUNTRY_CODE_WIDTH) &&
                     zeroFilled(row.alpha3, COUNTRY_CODE_WIDTH),
                 key.constData());
        QVERIFY2(capitals(row.alpha3, 3) && capitals(row.alpha2, 2), key.constData());
        QVERIFY2(!keys.contains(key), key.constData());
        keys.insert(key);
        // Chinese names only: whole double-byte GBK characters, no stray ASCII
        const size_t length = strlen(row.name);
        // Steps two bytes at a time: each lead byte must be at least 0x81 and have its trail byte
        // inside the string, so an odd length fails on the last lead. Trail bytes themselves are
        // not checked.
        for (size_t at = 0; at < length; at += 2)
            QVERIFY2(uchar(row.name[at]) >= 0x81 && at + 1 < length, key.constData());
        if (length > longest) {
            longest = length;
            longestKey = key;
        }
        shortest = std::min(shortest, length);
    }
    // 42 bytes is 21 two-byte characters; the shortest name, 4 bytes, is two characters.
    QCOMPARE(longest, size_t(42));
    QCOMPARE(longestKey, QByteArray("SHN"));
    QCOMPARE(shortest, size_t(4));
}

void TestCountryTable::codesAgainstIsoCodes()
{
    QFile file("/usr/share/iso-codes/json/iso_3166-1.json");
    QVERIFY2(file.open(QIODevice::ReadOnly), "install the iso-codes package");
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value("3166-1").toArray();
    // The iso-codes list has 249 entries; with 256 table rows that leaves exactly the seven
    // outside rows compared below.
    QCOMPARE(entries.size(), 249);

    QHash<QByteArray, QByteArray> alpha2Of;
    for (const CountryRecord& row : CountryTable)
        alpha2Of.insert(row.alpha3, row.alpha2);
    for (const QJsonValue& entry : entries) {
        const QByteArray alpha3 = entry["alpha_3"].toString().toLatin1();
        QVERIFY2(alpha2Of.contains(alpha3), alpha3.constData());
        // take removes each matched row, so alpha2Of ends up holding only the rows the standard
        // does not list.
        QCOMPARE(alpha2Of.take(alpha3), entry["alpha_2"].toString().toLatin1());
    }
    // what is left is the rows outside the standard
    const QHash<QByteArray, QByteArray> others{{"ANT", "AN"}, {"NTZ", "NT"}, {"GBD", "GB"}, {"GBN", "GB"},
                                               {"GBO", "GB"}, {"GBP", "GB"}, {"GBS", "GB"}};
    QCOMPARE(alpha2Of, others);

    int gb = 0;
    for (const CountryRecord& row : CountryTable)
        gb += std::strcmp(row.alpha2, "GB") == 0;
    // GBR maps to GB in the standard and five outside rows share it, giving six.
    QCOMPARE(gb, 6);
}

// The committed table must be what the readable list says, row by row, in the same order.
void TestCountryTable::namesAgainstReadableSource()
{
    QFile file(IDVERA_SOURCE_DIR "/nationality/countries.txt");
    QVERIFY(file.open(QIODevice::ReadOnly));
    int row = 0;
    while (!file.atEnd()) {
        // Drops the line ending before the fields are split.
        const QByteArray line = file.readLine().chopped(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QVERIFY2(row < COUNTRY_TABLE_ROWS, "more rows in countries.txt than in the table");
        // Fields are split on single spaces, so a name containing a space would give more than
        // three fields and fail.
        const QList<QByteArray> fields = line.split(' ');
        QVERIFY2(fields.size() == 3, line.constData());
        // Rows are compared by position, so a reordered file fails even when the same rows are
        // present.
        const CountryRecord& stored = CountryTable[row++];
        QCOMPARE(QByteArray(stored.alpha3), fields[0]);
        QCOMPARE(QByteArray(stored.alpha2), fields[1]);
        const QByteArray gbk = toGbk(fields[2]);
        QVERIFY2(!gbk.isEmpty(), line.constData());
        QVERIFY2(QByteArray(stored.name) == gbk, line.constData());
    }
    // Equal counts also catch table rows that the file no longer lists.
    QCOMPARE(row, COUNTRY_TABLE_ROWS);
}

// Rows whose names show a special case: citizen categories, withdrawn codes, the table's own
// spellings, and full-width punctuation that must survive the GBK conversion.
void TestCountryTable::tellingRows_data()
{
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("CAN") << QByteArray("CAN") << QStringLiteral("加拿大");
    QTest::newRow("citizen category, not the country") << QByteArray("GBR") << QStringLiteral("英国公民");
    QTest::newRow("GBD") << QByteArray("GBD") << QStringLiteral("英国海外领土公民");
    QTest::newRow("GBN") << QByteArray("GBN") << QStringLiteral("英国国民（海外）");
    QTest::newRow("GBO") << QByteArray("GBO") << QStringLiteral("英国海外公民");
    QTest::newRow("GBP") << QByteArray("GBP") << QStringLiteral("英国被保护人");
    QTest::newRow("GBS") << QByteArray("GBS") << QStringLiteral("英国臣民");
    QTest::newRow("withdrawn ANT") << QByteArray("ANT") << QStringLiteral("荷属安的列斯");
    QTest::newRow("withdrawn NTZ") << QByteArray("NTZ") << QStringLiteral("中立区");
    QTest::newRow("HKG") << QByteArray("HKG") << QStringLiteral("中国香港特别行政区");
    QTest::newRow("MAC") << QByteArray("MAC") << QStringLiteral("中国澳门特别行政区");
    QTest::newRow("TWN") << QByteArray("TWN") << QStringLiteral("中国台湾省");
    QTest::newRow("own wording NAM") << QByteArray("NAM") << QStringLiteral("纳米尼亚");
    QTest::newRow("own wording TLS") << QByteArray("TLS") << QStringLiteral("东蒂汶");
    QTest::newRow("own wording VUT") << QByteArray("VUT") << QStringLiteral("瓦奴阿图");
    QTest::newRow("own wording PYF") << QByteArray("PYF") << QStringLiteral("法属玻利尼西亚");
    QTest::newRow("dash") << QByteArray("GNB") << QStringLiteral("几内亚—比绍");
    QTest::newRow("full-width brackets") << QByteArray("VAT") << QStringLiteral("教廷（梵蒂冈城国）");
    QTest::newRow("enumeration comma") << QByteArray("BES") << QStringLiteral("博内尔岛、圣尤斯特歇斯岛和萨巴岛");
}

void TestCountryTable::tellingRows()
{
    QFETCH(QByteArray, code);
    QFETCH(QString, name);
    // The zeroed buffer gives the name a terminator even if the call wrote none, so the comparison
    // below stops within the buffer.
    char buffer[256] = {};
    // 0 is the found result; the name is compared up to its terminator against the GBK form of the
    // expected UTF-8 text.
    QCOMPARE(GetChineseSName(code.constData(), buffer), 0);
    QCOMPARE(QByteArray(buffer), toGbk(name.toUtf8()));
}

QTEST_GUILESS_MAIN(TestCountryTable)
#include "TestCountryTable.moc"
