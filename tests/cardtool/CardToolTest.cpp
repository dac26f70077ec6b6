// The card tool, run as a program: make + show round trips, broken cards, the region database.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run of the tool. code stays -1 on a timeout or an abnormal exit, so tests
// expecting 0, 1 or 2 fail in those cases.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Starts the tool from the build directory named by IDVERA_BIN_DIR and waits up to 30 seconds. On
// timeout it returns the default Run without reading any output; otherwise stdout and stderr are
// read as UTF-8.
Run runTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(IDVERA_BIN_DIR "/idvera-card"), args);
    Run r;
    if (!p.waitForFinished(30000))
        return r;
    // A crash gives CrashExit, which maps to -1 so it is never taken for an exit code.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// key -> value of show's output; a key without value maps to an empty text.
QMap<QString, QString> parseShow(const QString& out)
{
    QMap<QString, QString> m;
    // Splits at the first colon only, so values with colons such as "11:82" stay whole. For a line
    // without a colon, indexOf gives -1, left(-1) and mid(0) both return the whole line, and it
    // becomes both key and value. A repeated key keeps the last value.
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(':');
        m.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return m;
}

using Fields = QList<QPair<QString, QString>>;

const QString Rare = QString(QChar(0xE26F)); // printed as the user-defined GBK code F8DC

} // namespace

// Runs the tool as its own process. make writes a card file from options and show prints that file
// as "key: value" lines; each test writes into a temporary directory and reads show's output.
class CardToolTest : public QObject {
    Q_OBJECT

private slots:
    // Stops the whole run at once if the tool was not built beside the tests.
    void initTestCase() { QVERIFY(QFile::exists(IDVERA_BIN_DIR "/idvera-card")); }
    // Every file goes under m_dir, so each test first checks that the directory was created.
    void init() { QVERIFY(m_dir.isValid()); }

    void roundTrip_data();
    void roundTrip();
    void brokenTextBlock();
    void regionFromDatabase();
    void badUsage_data();
    void badUsage();
    void photoFromPicture();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QMap<QString, QString> makeAndShow(const QStringList& makeArgs, const QStringList& showArgs = {});
    // One directory serves the whole run, so card.id2 is overwritten by each makeAndShow and later
    // tests read the last card made.
    QTemporaryDir m_dir;
};

// Makes card.id2 and then shows it, passing extra show options such as --db. If either step exits
// non-zero, it logs stderr and returns an empty map, which roundTrip rejects.
QMap<QString, QString> CardToolTest::makeAndShow(const QStringList& makeArgs, const QStringList& showArgs)
{
    const QString file = path("card.id2");
    const Run made = runTool(QStringList{"make"} + makeArgs + QStringList{"-o", file});
    if (made.code != 0) {
        qWarning() << "make failed" << made.code << made.err;
        return {};
    }
    const Run shown = runTool(QStringList{"show", file} + showArgs);
    if (shown.code != 0) {
        qWarning() << "show failed" << shown.code << shown.err;
        return {};
    }
    return parseShow(shown.out);
}

// Each row gives make options and only the keys whose values must match; keys not listed in a row
// are not checked.
void CardToolTest::roundTrip_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<Fields>("expected");

    // A full resident option set; later rows copy it and append options to change one thing.
    const QStringList resident{"--name",    "张伟",
                               "--sex",     "1",
                               "--nation",  "01",
                               "--birth",   "19900307",
                               "--address", "北京市东城区景山前街4号",
                               "--id",      "11010119900307002X",
                               "--issuer",  "北京市公安局东城分局",
                               "--begin",   "20150520",
                               "--end",     "20350520"};
    QTest::newRow("resident, every field") << resident
                                           << Fields{{"kind", "resident"},
                                                     {"name", "张伟"},
                                                     {"sex", "男"},
                                                     {"sex-code", "1"},
                                                     {"nation", "汉族"},
                                                     {"nation-code", "01"},
                                                     {"birth", "1990年03月07日"},
                                                     {"birth-date", "1990-03-07"},
                                                     {"address", "北京市东城区景山前街4号"},
                                                     {"id", "11010119900307002X"},
                                                     {"issuer", "北京市公安局东城分局"},
                                                     {"begin", "2015-05-20"},
                                                     {"end", "2035-05-20"},
                                                     {"faulty", "no"},
                                                     {"check", ""},
                                                     {"photo", "none"},
                                                     {"fp-length", "0"},
                                                     {"fp1", "none"}};
    // The last character of the id does not match its check code. check carries the error text
    // while faulty stays "no", so a wrong check code is reported apart from faultiness.
    QTest::newRow("long-term, woman, wrong check")
        << QStringList{"--name",   "李娜",     "--sex",     "2",        "--nation", "97",
                       "--birth",  "19851224", "--address", "深圳",     "--id",     "440305198512241236",
                       "--issuer", "深圳",     "--begin",   "20180611", "--end",    "长期"}
        << Fields{
               {"sex", "女"}, {"nation", "其他"}, {"end", "长期"}, {"faulty", "no"}, {"check", "----身份证检验码错误"}};
    // The 15-character name survives in full and the address loses its surrounding blanks. Sex
    // code 9 shows as empty and makes the card faulty.
    QTest::newRow("15-character name, trailing blanks")
        << QStringList{"--name", "欧阳娜娜娜娜娜娜娜娜娜娜娜娜娜", "--address", "  深圳市  ", "--sex", "9"}
        << Fields{{"name", "欧阳娜娜娜娜娜娜娜娜娜娜娜娜娜"}, {"address", "深圳市"}, {"sex", ""}, {"faulty", "yes"}};
    // The text for nation 60 begins with the user-defined character, so that code survives both
    // make and show.
    QTest::newRow("rare character and nation 60")
        << QStringList{"--name", "黄" + Rare + "静", "--nation", "60"}
        << Fields{{"name", "黄" + Rare + "静"}, {"nation", Rare + "家人"}, {"nation-code", "60"}};
    // Nation 57 shows an empty text yet is not faulty, while letters in the nation code (next row)
    // are faulty.
    QTest::newRow("nation 57 is empty but sound") << (QStringList(resident) << "--nation"
                                                                            << "57")
                                                  << Fields{{"nation", ""}, {"faulty", "no"}};
    QTest::newRow("nation letters are faulty") << (QStringList(resident) << "--nation"
                                                                         << "AB")
                                               << Fields{{"nation", ""}, {"faulty", "yes"}};
    // Giving any fingerprint record makes fp-length 1024, and a record not given shows "none". The
    // next row shows that a 0x11 prefix is read as hex and printed as 17.
    QTest::newRow("fingerprints") << (QStringList(resident) << "--fp1"
                                                            << "11:82"
                                                            << "--fp2"
                                                            << "16:76")
                                  << Fields{{"fp-length", "1024"}, {"fp1", "11:82"}, {"fp2", "16:76"}};
    QTest::newRow("second record only") << QStringList{"--fp2", "0x11:5"}
                                        << Fields{{"fp-length", "1024"}, {"fp1", "none"}, {"fp2", "17:5"}};
    // With --fp-length 1, show reports fp1 as "none" even though a record was given.
    QTest::newRow("fingerprint length 1")
        << QStringList{"--fp1", "11:82", "--fp-length", "1"} << Fields{{"fp-length", "1"}, {"fp1", "none"}};
    // Setting bytes 248 and 249 in an otherwise resident block makes show report a foreigner that
    // is not faulty, so the kind is read from the block bytes.
    QTest::newRow("I at 248 with byte 249 set") << (QStringList(resident) << "--byte"
                                                                          << "248=0x49"
                                                                          << "--byte"
                                                                          << "249=1")
                                                << Fields{{"kind", "foreigner"}, {"faulty", "no"}};
    // XYZ has no entry in the nationality library, so nationality-text is only "/XYZ". The issuer
    // and card type come out without being given.
    QTest::newRow("foreigner, every field")
        << QStringList{"--foreign", "--english-name",  "SMITH, JOHN ALBERT", "--sex", "2",
                       "--id",      "CAN110083080117", "--nationality",      "XYZ",   "--chinese-name",
                       "史密斯",    "--begin",         "20150525",           "--end", "长期",
                       "--birth",   "19800817",        "--card-version",     "01",    "--issuer-code",
                       "1100"}
        << Fields{{"kind", "foreigner"},
                  {"english-name", "SMITH, JOHN ALBERT"},
                  {"chinese-name", "史密斯"},
                  {"sex", "女/F"},
                  {"sex-code", "2"},
                  {"id", "CAN110083080117"},
                  {"nationality", "XYZ"},
                  {"nationality-text", "/XYZ"},
                  {"birth", "1980.08.17"},
                  {"begin", "2015-05-25"},
                  {"end", "长期"},
                  {"validity", "2015.05.25-长期"},
                  {"issuer", "公安部/Ministry of Public Securty"},
                  {"card-version", "01"},
                  {"issuer-code", "1100"},
                  {"card-type", "I"},
                  {"faulty", "no"}};
    const QStringList permit{"--permit",   "--name",       "陈家明",   "--sex",         "1",
                             "--birth",    "19900307",     "--address", "广东省深圳市", "--id",
                             "810000199003070023",          "--issuer",  "深圳市公安局", "--begin",
                             "20190101",   "--end",        "20240101",  "--pass-number", "H12345678",
                             "--issue-count", "01"};
    // A permit shows kind "J" with its own title, and both nation fields are empty.
    QTest::newRow("permit, every field") << permit
                                         << Fields{{"kind", "J"},
                                                   {"title", "港澳台居民居住证"},
                                                   {"name", "陈家明"},
                                                   {"sex", "男"},
                                                   {"nation", ""},
                                                   {"nation-code", ""},
                                                   {"birth-date", "1990-03-07"},
                                                   {"id", "810000199003070023"},
                                                   {"end", "2024-01-01"},
                                                   {"pass_number", "H12345678"},
                                                   {"issue_count", "01"},
                                                   {"faulty", "no"},
                                                   {"check", ""}};
    // Without --pass-number the field is empty and the card is not faulty; issue count "00" is
    // kept as given.
    QTest::newRow("permit without pass number, count 00")
        << QStringList{"--permit", "--name", "林", "--sex", "2", "--birth", "19780101", "--address", "台北",
                       "--id", "830000197801010046", "--issuer", "厦门", "--begin", "20190101", "--end", "20240101",
                       "--issue-count", "00"}
        << Fields{{"kind", "J"}, {"pass_number", ""}, {"issue_count", "00"}, {"faulty", "no"}};
    QTest::newRow("permit without birth date is faulty")
        << QStringList{"--permit", "--name", "林", "--id", "820000198506120034"}
        << Fields{{"kind", "J"}, {"faulty", "yes"}};
    // An unrecognised kind byte is printed in hex along with a message, and show still succeeds.
    QTest::newRow("unknown kind byte") << (QStringList(resident) << "--byte"
                                                                 << "248=0x4B")
                                       << Fields{{"kind", "unsupported 0x4b"}, {"message", "不支持的证件类型"}};
    // the name comes from the nationality library beside the tool
    QTest::newRow("foreigner from CAN") << QStringList{"--foreign", "--nationality", "CAN", "--sex", "9"}
                                        << Fields{{"nationality-text", "加拿大/CAN"}, {"sex", "9"}};
}

// Fails first on a missing key, naming it, and only then on a differing value.
void CardToolTest::roundTrip()
{
    QFETCH(QStringList, args);
    QFETCH(Fields, expected);
    const QMap<QString, QString> shown = makeAndShow(args);
    QVERIFY(!shown.isEmpty());
    for (const auto& [key, value] : expected) {
        QVERIFY2(shown.contains(key), qPrintable("no " + key));
        QCOMPARE(shown.value(key), value);
    }
}

// Three broken inputs: an all-zero text block, a short text block, and a truncated card file.
void CardToolTest::brokenTextBlock()
{
    // a block of zeros: every field empty
    QFile zeros(path("zeros.bin"));
    QVERIFY(zeros.open(QIODevice::WriteOnly));
    // 256 bytes is the block size make expects; the next case writes fewer and gets a "not 256"
    // warning.
    zeros.write(QByteArray(256, '\0'));
    zeros.close();
    QMap<QString, QString> shown = makeAndShow({"--text-block", zeros.fileName()});
    QCOMPARE(shown.value("kind"), QString("resident"));
    QCOMPARE(shown.value("name"), QString());
    // Empty dates show as "--", and no check line is printed at all.
    QCOMPARE(shown.value("birth-date"), QString("--"));
    QCOMPARE(shown.value("end"), QString("--"));
    QCOMPARE(shown.value("faulty"), QString("yes"));
    QVERIFY(!shown.contains("check"));

    // given fields are written over the block; a short block is padded and reported
    QFile shortBlock(path("short.bin"));
    QVERIFY(shortBlock.open(QIODevice::WriteOnly));
    shortBlock.write(QByteArray("\x3F\x26\x3F\x26", 4)); // two unmappable code units U+263F
    shortBlock.close();
    // The short block is padded and make still exits 0, warning on stderr. The given --nation
    // writes over the block, so nation shows 汉族 as code 01 does elsewhere.
    const Run made = runTool({"make", "--text-block", shortBlock.fileName(), "--nation", "01", "-o", path("s.id2")});
    QCOMPARE(made.code, 0);
    QVERIFY(made.err.contains("not 256"));
    shown = parseShow(runTool({"show", path("s.id2")}).out);
    // Each of the two unmappable units is shown as one '?'.
    QCOMPARE(shown.value("name"), QString("??"));
    QCOMPARE(shown.value("nation"), QString("汉族"));

    // a truncated card file is refused, not read past its end
    QFile truncated(path("truncated.id2"));
    QVERIFY(truncated.open(QIODevice::WriteOnly));
    truncated.write(QByteArray(300, ' '));
    truncated.close();
    // A 300-byte file is refused with exit 1 and "too short" rather than read.
    const Run r = runTool({"show", truncated.fileName()});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("too short"));
}

// Builds an SQLite table AllID of code and text, then shows cards with --db. Id 440305… finds rows
// 440000, 440300 and 440305 and joins their three texts. Id 440306… has no row at the last level,
// so the region stops after two texts.
void CardToolTest::regionFromDatabase()
{
    const QString dbFile = path("regions.db");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(dbFile);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE AllID (BM TEXT, DQ TEXT)"));
        // scrambled 广东省, 深圳市, 南山区; a later duplicate of a code is never used
        QVERIFY(q.exec("INSERT INTO AllID VALUES ('440000','F9A3F6EB8AE1'), ('440300',' A582B7B6A6BC '),"
                       "('440305','B5BEB8CCB689'), ('440305','00')"));
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");

    // This id also has a correct check code, so check stays empty; the 440306 id changes one digit
    // and gets the check error.
    const QStringList card{"--id", "440305198512241235"};
    QMap<QString, QString> shown = makeAndShow(card, {"--db", dbFile});
    QCOMPARE(shown.value("region"), QString("广东省深圳市南山区"));
    QCOMPARE(shown.value("check"), QString());
    shown = makeAndShow({"--id", "440306198512241235"}, {"--db", dbFile});
    QCOMPARE(shown.value("region"), QString("广东省深圳市"));
    QCOMPARE(shown.value("check"), QString("----身份证检验码错误"));

    // A database path that does not exist makes show exit 1. An empty file, which lacks the AllID
    // table, also exits 1 and names the table on stderr.
    Run r = runTool({"show", path("card.id2"), "--db", path("missing.db")});
    QCOMPARE(r.code, 1);
    QVERIFY(!QFile::exists(path("missing.db"))); // never created by the look-up
    QFile empty(path("empty.db"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    r = runTool({"show", path("card.id2"), "--db", empty.fileName()});
    QCOMPARE(r.code, 1);
    QVERIFY(r.err.contains("AllID"));
}

// Option misuse exits with 2 and an unreadable file with 1; in every case stderr is not empty.
void CardToolTest::badUsage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::newRow("no command") << QStringList{} << 2;
    QTest::newRow("no output") << QStringList{"make", "--name", "x"} << 2;
    QTest::newRow("resident field on a foreigner's card")
        << QStringList{"make", "--foreign", "--nation", "01", "-o", "x.id2"} << 2;
    QTest::newRow("nation on a permit") << QStringList{"make", "--permit", "--nation", "01", "-o", "x.id2"} << 2;
    QTest::newRow("pass number on a resident card")
        << QStringList{"make", "--pass-number", "H12345678", "-o", "x.id2"} << 2;
    QTest::newRow("both layouts") << QStringList{"make", "--permit", "--foreign", "-o", "x.id2"} << 2;
    QTest::newRow("bad fingerprint") << QStringList{"make", "--fp1", "11", "-o", "x.id2"} << 2;
    QTest::newRow("byte past the block") << QStringList{"make", "--byte", "256=1", "-o", "x.id2"} << 2;
    QTest::newRow("missing picture") << QStringList{"make", "--photo", "/nonexistent.png", "-o", "x.id2"} << 1;
    QTest::newRow("missing card file") << QStringList{"show", "/nonexistent.id2"} << 1;
}

void CardToolTest::badUsage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    // The relative "x.id2" lands in the temporary directory, so the last check proves that no
    // failing run left a file.
    QDir::setCurrent(m_dir.path());
    const Run r = runTool(args);
    QCOMPARE(r.code, code);
    QVERIFY(!r.err.isEmpty());
    QVERIFY(!QFile::exists(path("x.id2")));
}

// The face command writes a picture that make takes as the photo. A "synthetic:" argument gives a
// photo without a file, and both show "ok".
void CardToolTest::photoFromPicture()
{
    const QString png = path("face.png");
    QCOMPARE(runTool({"face", "7", "-o", png}).code, 0);
    QMap<QString, QString> shown = makeAndShow({"--photo", png});
    QCOMPARE(shown.value("photo"), QString("ok"));
    shown = makeAndShow({"--photo", "synthetic:7"});
    QCOMPARE(shown.value("photo"), QString("ok"));
    // A card made with a photo takes 1280 bytes on disk.
    QCOMPARE(QFileInfo(path("card.id2")).size(), 1280);
}

// Runs under QCoreApplication, since the tests only start processes and use SQL.
QTEST_GUILESS_MAIN(CardToolTest)
#include "CardToolTest.moc"
