#include "CrashRecords.h"
#include "DirectSettings.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace K = SettingKeys;

class TestSettings : public QObject {
    Q_OBJECT

private:
    QTemporaryDir* m_dir = nullptr;

    QString iniPath() const { return ProgramFolder::file("FillInfo.ini"); }
    void writeIni(const QByteArray& bytes)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray readIni() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString errorText(const QString& path) { return QStringLiteral("Unable to write to ") + path; }

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        ProgramFolder::setPath(m_dir->path());
    }
    void cleanup()
    {
        QFile::setPermissions(m_dir->path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        delete m_dir;
        m_dir = nullptr;
        ProgramFolder::setPath(QString());
    }

    // [Central]: off by default, the station the host name until one is written; a write keeps
    // the other sections and the Chinese station name (GBK in the file).
    void centralSectionRoundTrip()
    {
        writeIni("[COMM]\r\nBEEP=3\r\n");
        DirectSettings::Central c = DirectSettings::central();
        QCOMPARE(c.enabled, false);
        QCOMPARE(c.connection, QString());
        QCOMPARE(c.station, QSysInfo::machineHostName());
        c.enabled = true;
        c.connection = QStringLiteral(" host=10.0.0.5 dbname=central user=counter ");
        c.station = QStringLiteral("前台一号");
        QString error;
        QVERIFY2(DirectSettings::setCentral(c, &error), qPrintable(error));
        const QByteArray file = readIni();
        QVERIFY(file.contains("[COMM]\r\nBEEP=3\r\n"));
        QVERIFY(file.contains("[Central]\r\nbEnabled=1\r\nConnection=host=10.0.0.5 dbname=central user=counter\r\n"
                              "Station=\xc7\xb0\xcc\xa8\xd2\xbb\xba\xc5\r\n"));
        const DirectSettings::Central back = DirectSettings::central();
        QCOMPARE(back.enabled, true);
        QCOMPARE(back.connection, QStringLiteral("host=10.0.0.5 dbname=central user=counter"));
        QCOMPARE(back.station, QStringLiteral("前台一号"));
    }

    void freshStartGivesDefaultsAndOnlyTheClearTime()
    {
        FillComponent s;
        s.AutoFill = true;  // every field must be overwritten by loading
        s.BEEP = 7;
        s.Targets[3].CanFill = true;
        QString error;
        QVERIFY(LoadSettings(s, &error));
        QCOMPARE(s.AutoFill, false);
        QCOMPARE(s.AutoPushDatabase, true);
        QCOMPARE(s.ProgramName, QByteArray());
        for (const FillComponentInfo& t : s.Targets) {
            QCOMPARE(t.ProgramName, QByteArray("sErr"));
            QCOMPARE(t.ClassName, QByteArray("sErr"));
            QCOMPARE(t.cName, QByteArray("sErr"));
            QCOMPARE(t.CanFill, false);
            QCOMPARE(t.X, 0);
            QCOMPARE(t.Y, 0);
        }
        QCOMPARE(s.bAutoHide, false);
        QCOMPARE(s.nAutoHideTime, 5);
        QCOMPARE(s.bAutoClear, false);
        QCOMPARE(s.nAutoClearTime, 15);
        QCOMPARE(s.bReadNewAddr, false);
        QCOMPARE(s.bReadFP, true);
        QCOMPARE(s.nFPLevel, 40);
        QCOMPARE(s.CurBAUD, 115200);
        QCOMPARE(s.BEEP, 1);
        QCOMPARE(s.MaxRecord, 10000);
        QCOMPARE(s.bContinueRead, true);
        QCOMPARE(readIni(), QByteArray("[AutoClear]\r\nnAutoClearTime=15\r\n"));
    }

    void loadingTakesTimesAsStated_data()
    {
        QTest::addColumn<QByteArray>("clear");
        QTest::addColumn<QByteArray>("hide");
        QTest::addColumn<int>("clearLoaded");
        QTest::addColumn<int>("hideLoaded");
        QTest::addColumn<QByteArray>("clearInFile");
        QTest::newRow("zero clear becomes 15, zero hide stays") << QByteArray("0") << QByteArray("0") << 15 << 0
                                                               << QByteArray("15");
        QTest::newRow("negative") << QByteArray("-4") << QByteArray("-2") << 15 << -2 << QByteArray("15");
        QTest::newRow("kept") << QByteArray("30") << QByteArray("9") << 30 << 9 << QByteArray("30");
        QTest::newRow("no number") << QByteArray("soon") << QByteArray("x") << 15 << 5 << QByteArray("15");
        QTest::newRow("hex") << QByteArray("0x1E") << QByteArray("0x0") << 30 << 0 << QByteArray("30");
    }
    void loadingTakesTimesAsStated()
    {
        QFETCH(QByteArray, clear);
        QFETCH(QByteArray, hide);
        QFETCH(int, clearLoaded);
        QFETCH(int, hideLoaded);
        QFETCH(QByteArray, clearInFile);
        writeIni("[AutoHide]\r\nnAutoHideTime=" + hide + "\r\n[AutoClear]\r\nnAutoClearTime=" + clear + "\r\n");
        FillComponent s;
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.nAutoClearTime, clearLoaded);
        QCOMPARE(s.nAutoHideTime, hideLoaded);
        QCOMPARE(IniFile(iniPath()).readString("AutoClear", "nAutoClearTime", "missing"), clearInFile);
        QCOMPARE(IniFile(iniPath()).readString("AutoHide", "nAutoHideTime", "missing"), hide);
    }

    // One key line in a section, read back through each type.
    void valueRules_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("text");  // readString with default "dflt"
        QTest::addColumn<int>("number");       // readInteger with default -7
        QTest::addColumn<bool>("flag");        // readBool with default true

        QTest::newRow("plain") << QByteArray("k=12") << QByteArray("12") << 12 << true;
        QTest::newRow("blanks trimmed") << QByteArray("  k \t=  34 \t") << QByteArray("34") << 34 << true;
        QTest::newRow("hex") << QByteArray("k=0x10") << QByteArray("0x10") << 16 << true;
        QTest::newRow("hex upper") << QByteArray("k=0XfF") << QByteArray("0XfF") << 255 << true;
        QTest::newRow("hex all ones") << QByteArray("k=0xFFFFFFFF") << QByteArray("0xFFFFFFFF") << -1 << true;
        QTest::newRow("hex too long") << QByteArray("k=0x100000000") << QByteArray("0x100000000") << -7 << true;
        QTest::newRow("negative hex") << QByteArray("k=-0x10") << QByteArray("-0x10") << -16 << true;
        QTest::newRow("no digits after 0x") << QByteArray("k=0x") << QByteArray("0x") << -7 << true;
        QTest::newRow("zero is false") << QByteArray("k=0") << QByteArray("0") << 0 << false;
        QTest::newRow("any non-zero is true") << QByteArray("k=2") << QByteArray("2") << 2 << true;
        QTest::newRow("letters") << QByteArray("k=abc") << QByteArray("abc") << -7 << true;
        QTest::newRow("trailing letters") << QByteArray("k=12abc") << QByteArray("12abc") << -7 << true;
        QTest::newRow("largest") << QByteArray("k=2147483647") << QByteArray("2147483647") << 2147483647 << true;
        QTest::newRow("smallest") << QByteArray("k=-2147483648") << QByteArray("-2147483648") << int(-2147483648LL)
                                  << true;
        QTest::newRow("overflow") << QByteArray("k=2147483648") << QByteArray("2147483648") << -7 << true;
        QTest::newRow("huge") << QByteArray("k=99999999999999999999") << QByteArray("99999999999999999999") << -7
                              << true;
        QTest::newRow("empty value") << QByteArray("k=") << QByteArray() << -7 << true;
        QTest::newRow("double quotes") << QByteArray("k=\" 5 \"") << QByteArray(" 5 ") << -7 << true;
        QTest::newRow("single quotes") << QByteArray("k='0'") << QByteArray("0") << 0 << false;
        QTest::newRow("one quote only") << QByteArray("k=\"5") << QByteArray("\"5") << -7 << true;
        QTest::newRow("mixed quotes stay") << QByteArray("k='5\"") << QByteArray("'5\"") << -7 << true;
        QTest::newRow("one pair only") << QByteArray("k=\"\"x\"\"") << QByteArray("\"x\"") << -7 << true;
        QTest::newRow("equals in value") << QByteArray("k=a=b") << QByteArray("a=b") << -7 << true;
        QTest::newRow("key case") << QByteArray("K=3") << QByteArray("3") << 3 << true;
        QTest::newRow("missing key") << QByteArray("other=3") << QByteArray("dflt") << -7 << true;
        QTest::newRow("commented key") << QByteArray(";k=3") << QByteArray("dflt") << -7 << true;
        QTest::newRow("nul cuts") << QByteArray("k=4\0xyz", 7) << QByteArray("4") << 4 << true;
        QTest::newRow("GBK kept") << QByteArray("k=\xC4\xFA\xBA\xC3") << QByteArray("\xC4\xFA\xBA\xC3") << -7 << true;
    }
    void valueRules()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, text);
        QFETCH(int, number);
        QFETCH(bool, flag);
        writeIni("[Sec]\r\n" + line + "\r\n");
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString("sEC", "k", "dflt"), text);
        QCOMPARE(ini.readInteger("SEC", "k", -7), number);
        QCOMPARE(ini.readBool("sec", "k", true), flag);
    }

    void recordFieldsFromFile()
    {
        writeIni("[program]\nautofill=1\nAutoPushDatabase=abc\n[Sex]\nCanFill=abc\nX=0x10\nY=-3\nProgramName=Win\n"
                 "[NewAddr]\nbReadNewAddr=1\nClassName=Edit\n[comm]\nBEEP=2\nbReadFP=0\n");
        FillComponent s;
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.AutoFill, true);
        QCOMPARE(s.AutoPushDatabase, true);  // unreadable Boolean: its default
        QCOMPARE(s.Targets[1].CanFill, false);
        QCOMPARE(s.Targets[1].X, 16);
        QCOMPARE(s.Targets[1].Y, -3);
        QCOMPARE(s.Targets[1].ProgramName, QByteArray("Win"));
        QCOMPARE(s.bReadNewAddr, true);  // shares its section with the NewAddr target
        QCOMPARE(s.Targets[9].ClassName, QByteArray("Edit"));
        QCOMPARE(s.Targets[9].ProgramName, QByteArray("sErr"));
        QCOMPARE(s.BEEP, 2);
        QCOMPARE(s.bReadFP, false);
    }

    void longValuesAreCut()
    {
        // 2046 ASCII bytes then a GBK character: cutting at 2047 would split it.
        const QByteArray gbkTail = QByteArray(2046, 'a') + "\xD6\xD0" + QByteArray(10, 'z');
        writeIni("[S]\r\nlong=" + QByteArray(10000, 'x') + "\r\ngbk=" + gbkTail + "\r\nafter=ok\r\n");
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString("S", "long", ""), QByteArray(IniFile::MaxValueLength, 'x'));
        QCOMPARE(ini.readString("S", "gbk", ""), QByteArray(2046, 'a'));
        QCOMPARE(ini.readString("S", "after", ""), QByteArray("ok"));
    }

    void gbkTrailBytesAreNotCaseFolded()
    {
        // 0xB0 0x61 and 0xB0 0x41 are different characters: 'a' and 'A' are trail bytes here.
        writeIni("[S]\r\n\xB0\x61=first\r\n\xB0\x41=second\r\n");
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString("S", "\xB0\x41", ""), QByteArray("second"));
        QCOMPARE(ini.readString("s", "\xB0\x61", ""), QByteArray("first"));
    }

    void savedFileHoldsEveryFieldButContinueRead()
    {
        FillComponent s;
        s.AutoFill = true;
        s.AutoPushDatabase = false;
        s.ProgramName = "\xB9\xF1\xCC\xA8";  // GBK text
        for (int i = 0; i < FillComponent::TargetCount; ++i) {
            s.Targets[size_t(i)] = {"App " + QByteArray::number(i), "Edit", "OK", i % 2 == 0, i * 10, -i};
        }
        s.bAutoHide = true;
        s.nAutoHideTime = 0;
        s.bAutoClear = true;
        s.nAutoClearTime = 9;
        s.bReadNewAddr = true;
        s.bReadFP = false;
        s.nFPLevel = 55;
        s.CurBAUD = 9600;
        s.BEEP = 2;
        s.MaxRecord = 123;
        s.bContinueRead = false;
        QVERIFY(SaveSettings(s));

        const IniFile ini(iniPath());
        QVERIFY(ini.keys("COMM").contains("BEEP"));
        QVERIFY(!ini.keys("COMM").contains("bContinueRead"));
        for (const char* section : K::TargetSections)
            QCOMPARE(ini.keys(section).mid(0, 6),
                     QList<QByteArray>({"ProgramName", "ClassName", "cName", "CanFill", "X", "Y"}));
        FillComponent back;
        back.bContinueRead = false;
        QVERIFY(LoadSettings(back));
        QCOMPARE(back.bContinueRead, true);  // not in the file: its default
        back.bContinueRead = false;
        QVERIFY(back == s);
    }

    void freshSaveWritesTheDefaultTargets()
    {
        QVERIFY(SaveSettings(FillComponent()));
        const IniFile ini(iniPath());
        QCOMPARE(ini.readString("CardDN", "ProgramName", ""), QByteArray("sErr"));
        QCOMPARE(ini.readString("Name", "cName", ""), QByteArray("sErr"));
        QCOMPARE(ini.readString("ID", "CanFill", ""), QByteArray("0"));
        QCOMPARE(ini.readString("ID", "X", ""), QByteArray("0"));
        QCOMPARE(ini.readString("Program", "ProgramName", "missing"), QByteArray());
        // Sections appear in the order they were first written.
        const QByteArray text = readIni();
        qsizetype last = -1;
        for (const char* section : {"[Program]", "[Name]", "[CardDN]", "[AutoHide]", "[AutoClear]", "[COMM]",
                                    "[DateBase]"}) {
            const qsizetype at = text.indexOf(section);
            QVERIFY2(at > last, section);
            last = at;
        }
        QCOMPARE(text.count("[NewAddr]"), 1);
    }

    void programNameBlanksAreSavedButNotReadBack()
    {
        FillComponent s;
        s.Targets[0].ProgramName = "  Notepad  ";
        QVERIFY(SaveSettings(s));
        QVERIFY(readIni().contains("\r\nProgramName=  Notepad  \r\n"));
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.Targets[0].ProgramName, QByteArray("Notepad"));
    }

    void lineBreaksInValuesCannotInjectKeys()
    {
        FillComponent s;
        s.Targets[0].ProgramName = "Title\r\n[COMM]\r\nBEEP=0";
        QVERIFY(SaveSettings(s));
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.BEEP, 1);
        QCOMPARE(s.Targets[0].ProgramName, QByteArray("Title  [COMM]  BEEP=0"));
    }

    void damagedFileLoadsAndIsLeftAsItWas()
    {
        QByteArray garbage;
        for (int i = 0; i < 512; ++i)
            garbage += char((i * 73 + 11) % 256);
        const QByteArray original = "; kept comment\r\n"
                                    "stray=before any section\r\n"
                                    "[Program]\r\n"
                                    "AutoFill=1\r\n"
                                    "AutoFill=0\r\n"  // duplicate key: the first wins
                                    "ProgramName=" +
                                    QByteArray(10000, 'p') +
                                    "\r\n" +
                                    QByteArray("\x01\x02\x00\xff binary line\n", 17) + garbage +
                                    "\r\n"
                                    "[COMM\r\n"  // header without its closing bracket
                                    "BEEP=0\r\n"
                                    "[comm]\r\n"
                                    "nFPLevel=lots\r\n"
                                    "[Program]\r\n"  // duplicate section
                                    "AutoPushDatabase=0\r\n"
                                    "AutoFill=0\r\n"
                                    "[AutoClear]\n"
                                    "nAutoClearTime=20\n"
                                    "odd line without equals";
        writeIni(original);
        FillComponent s;
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.AutoFill, true);
        QCOMPARE(s.AutoPushDatabase, false);  // found in the second Program section
        QCOMPARE(s.ProgramName, QByteArray(IniFile::MaxValueLength, 'p'));
        QCOMPARE(s.BEEP, 1);  // only under the broken header
        QCOMPARE(s.nFPLevel, 40);
        QCOMPARE(s.nAutoClearTime, 20);
        QCOMPARE(readIni(), original);  // the rewrite of an unchanged value leaves every byte

        // Saving changes only the keys the program writes; everything else stays.
        s.BEEP = 2;
        QVERIFY(SaveSettings(s));
        const QByteArray saved = readIni();
        for (const QByteArray& kept : {QByteArray("; kept comment\r\n"), QByteArray("stray=before any section\r\n"),
                                       QByteArray("\x01\x02\x00\xff binary line\n", 17), garbage,
                                       QByteArray("[COMM\r\nBEEP=0\r\n"), QByteArray("AutoFill=0\r\n[AutoClear]\n"),
                                       QByteArray("odd line without equals")})
            QVERIFY(saved.contains(kept));
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.BEEP, 2);
        QCOMPARE(s.ProgramName, QByteArray(IniFile::MaxValueLength, 'p'));
    }

    void newKeysGoToTheEndOfTheirSection()
    {
        writeIni("[A]\nx=1\n; about A\n\n[B]\ny=2");  // no line end at the end
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(iniPath(), ownerOnly));
        IniFile ini(iniPath());
        ini.setString("a", "z", "3");
        ini.setString("B", "w", "4");
        ini.setString("C", "v", "5");
        QVERIFY(ini.save());
        QCOMPARE(readIni(), QByteArray("[A]\nx=1\nz=3\n; about A\n\n[B]\ny=2\nw=4\n[C]\nv=5\n"));
        QCOMPARE(QFile::permissions(iniPath()) & 0x7077, ownerOnly);  // the replacement keeps the file's mode
    }

    void refusedWritesReportThePath_data()
    {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("read-only folder") << true;
    }
    void refusedWritesReportThePath()
    {
        QFETCH(bool, readOnlyFolder);
        const QByteArray original = "[AutoClear]\r\nnAutoClearTime=0\r\n[COMM]\r\nBEEP=2\r\n";
        writeIni(original);
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        QVERIFY(QFile::setPermissions(readOnlyFolder ? m_dir->path() : iniPath(), readOnly));

        FillComponent s;
        QString error;
        QVERIFY(!LoadSettings(s, &error));
        QCOMPARE(error, errorText(iniPath()));
        QCOMPARE(s.nAutoClearTime, 15);
        QCOMPARE(s.BEEP, 2);  // keys after the refused rewrite are still read

        error.clear();
        s.BEEP = 0;
        QVERIFY(!SaveSettings(s, &error));
        QCOMPARE(error, errorText(iniPath()));
        error.clear();
        QVERIFY(!SaveAndReloadSettings(s, &error));
        QCOMPARE(s.BEEP, 0);  // the record keeps what could not be saved
        QCOMPARE(error, errorText(iniPath()));
        error.clear();
        QVERIFY(!DirectSettings::setContinueRead(false, &error));
        QCOMPARE(error, errorText(iniPath()));
        QCOMPARE(DirectSettings::appendBackup("2026-01-02 03:04:05", "X.MDB", &error), 0);
        QCOMPARE(readIni(), original);
    }

    void unreadableFileIsNeverReplaced()
    {
        QVERIFY(QDir(m_dir->path()).mkdir("FillInfo.ini"));  // a folder where the file should be
        FillComponent s;
        QString error;
        QVERIFY(!LoadSettings(s, &error));
        QCOMPARE(error, errorText(iniPath()));
        QCOMPARE(s, FillComponent());
        QVERIFY(QFileInfo(iniPath()).isDir());
    }

    // Something other than a settings file in its place is neither read nor replaced: the
    // defaults, the unwritable-file error, and the thing left as it was.
    void strangeFileIsLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to /dev/zero") << "zero";
        QTest::newRow("100 MB file") << "huge";
        QTest::newRow("named pipe") << "fifo";
    }
    void strangeFileIsLeftAlone()
    {
        QFETCH(QString, kind);
        const QByteArray head = "[AutoClear]\r\nnAutoClearTime=7\r\n[COMM]\r\nBEEP=3\r\n";
        const qint64 hugeSize = 100ll * 1024 * 1024;
        if (kind == "zero") {
            QVERIFY(QFile::link("/dev/zero", iniPath()));
        } else if (kind == "huge") {
            writeIni(head);
            QFile f(iniPath());
            QVERIFY(f.resize(hugeSize));  // sparse: the test costs no real space
        } else {
            QCOMPARE(QProcess::execute("mkfifo", {iniPath()}), 0);
        }

        FillComponent s;
        QString error;
        QVERIFY(!LoadSettings(s, &error));
        QCOMPARE(error, errorText(iniPath()));
        QCOMPARE(s, FillComponent());
        error.clear();
        QVERIFY(!SaveSettings(s, &error));
        QCOMPARE(error, errorText(iniPath()));
        QVERIFY(!DirectSettings::setContinueRead(false));
        QCOMPARE(DirectSettings::bSaveSrv(), true);  // the default

        const QFileInfo after(iniPath());
        if (kind == "zero") {
            QCOMPARE(after.symLinkTarget(), QString("/dev/zero"));
        } else if (kind == "huge") {
            QCOMPARE(after.size(), hugeSize);
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.read(head.size()), head);
        } else {
            QVERIFY(!after.isFile() && after.exists());
        }
    }

    // A full disk refuses every save point, the write-back at loading included, and leaves the
    // file byte for byte; once space is back the next save goes through.
    void fullDiskLeavesTheFileWhole()
    {
        SmallDisk disk(512);
        if (!disk.mounted())
            QSKIP(qPrintable(disk.reason()));
        ProgramFolder::setPath(disk.path());
        FillComponent s;
        for (int i = 0; i < FillComponent::TargetCount; ++i) {
            s.Targets[size_t(i)].cName = "Edit" + QByteArray::number(i);
            s.Targets[size_t(i)].CanFill = true;
        }
        s.nAutoClearTime = 0;  // loading rewrites it
        QVERIFY(SaveSettings(s));
        const QByteArray before = readIni();
        QVERIFY(before.size() > 1000);
        QVERIFY(disk.fill());

        QString error;
        FillComponent loaded;
        QVERIFY(!LoadSettings(loaded, &error));
        QCOMPARE(error, errorText(iniPath()));
        QCOMPARE(loaded.Targets[12].cName, QByteArray("Edit12"));  // the file's settings are in use
        QCOMPARE(readIni(), before);
        error.clear();
        loaded.BEEP = 4;
        QVERIFY(!SaveSettings(loaded, &error));
        QCOMPARE(error, errorText(iniPath()));
        QVERIFY(!SaveAndReloadSettings(loaded));
        QVERIFY(!DirectSettings::setContinueRead(false));
        QCOMPARE(DirectSettings::appendBackup("2026-01-02 03:04:05", "X.MDB"), 0);
        QCOMPARE(readIni(), before);
        QCOMPARE(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);  // no temporary left

        disk.release();
        QVERIFY(SaveSettings(loaded));
        FillComponent again;
        QVERIFY(LoadSettings(again));
        QCOMPARE(again.BEEP, 4);
        QCOMPARE(again.Targets[0].cName, QByteArray("Edit0"));
        ProgramFolder::setPath(m_dir->path());
    }

    void saveAndReloadCorrectsTheRecord()
    {
        FillComponent s;
        s.nAutoClearTime = -1;
        s.Targets[5].cName = "OK";
        QVERIFY(SaveAndReloadSettings(s));
        QCOMPARE(s.nAutoClearTime, 15);
        QCOMPARE(s.Targets[5].cName, QByteArray("OK"));
    }

    // A save killed at any moment leaves one whole file: the old or the new one.
    void crashDuringSaveLeavesAWholeFile()
    {
        // A large comment block makes each save take long enough to be hit in the middle.
        QByteArray seed;
        for (int i = 0; i < 40000; ++i)
            seed += "; filler line " + QByteArray::number(i) + " of the kept comments\r\n";
        const FillComponent a = crashRecordA();
        const FillComponent b = crashRecordB();
        writeIni(seed);
        QVERIFY(SaveSettings(a));
        const QByteArray fileA = readIni();
        QVERIFY(SaveSettings(b));
        const QByteArray fileB = readIni();
        QVERIFY(fileA != fileB);

        const QString writer = QCoreApplication::applicationDirPath() + "/settings_crash_writer";
        QVERIFY(QFile::exists(writer));
        for (int round = 0; round < 12; ++round) {
            writeIni(seed);
            QProcess p;
            p.start(writer, {m_dir->path()});
            QVERIFY(p.waitForStarted());
            QVERIFY(p.waitForReadyRead(20000));
            QTest::qWait(3 + round * 7 % 40);
            p.kill();
            QVERIFY(p.waitForFinished());
            const QByteArray after = readIni();
            QVERIFY2(after == fileA || after == fileB, qPrintable(QString("round %1: %2 bytes").arg(round).arg(after.size())));
        }
    }

    void directKeysDefaults()
    {
        writeIni("[COMM]\r\nbSaveSrv=abc\r\n");
        const IniFile ini(iniPath());
        QCOMPARE(DirectSettings::bkPic(ini), QByteArray());
        QCOMPARE(DirectSettings::LogoPic(ini), QByteArray());
        QCOMPARE(DirectSettings::RarelyFont(ini), QByteArray("\xCB\xCE\xCC\xE5"));
        QCOMPARE(DirectSettings::bSaveSrv(ini), true);
        QCOMPARE(DirectSettings::bAutoPrint(ini), false);
        QCOMPARE(DirectSettings::bContinueRead(ini), true);
        QCOMPARE(DirectSettings::reportMenu(ini), QByteArray("N6"));
        QCOMPARE(DirectSettings::backupNum(ini), 0);
        QVERIFY(DirectSettings::backups(ini).isEmpty());
    }

    void directKeysAreWrittenAtOnce()
    {
        QVERIFY(DirectSettings::setBkPic("/pics/\xB1\xB3\xBE\xB0.jpg"));
        QVERIFY(DirectSettings::setLogoPic(""));
        QVERIFY(DirectSettings::setSaveSrv(false));
        QVERIFY(DirectSettings::setAutoPrint(true));
        QVERIFY(DirectSettings::setReportMenu("N3"));
        QVERIFY(DirectSettings::setContinueRead(false));
        QCOMPARE(DirectSettings::bkPic(), QByteArray("/pics/\xB1\xB3\xBE\xB0.jpg"));
        QCOMPARE(DirectSettings::LogoPic(), QByteArray());
        QCOMPARE(DirectSettings::bSaveSrv(), false);
        QCOMPARE(DirectSettings::bAutoPrint(), true);
        QCOMPARE(DirectSettings::reportMenu(), QByteArray("N3"));

        // bContinueRead comes into the record by loading and is left alone by saving.
        FillComponent s;
        QVERIFY(LoadSettings(s));
        QCOMPARE(s.bContinueRead, false);
        s.bContinueRead = true;
        QVERIFY(SaveSettings(s));
        QCOMPARE(DirectSettings::bContinueRead(), false);
    }

    void backupList()
    {
        QCOMPARE(DirectSettings::appendBackup("2026-12-01 10:00:00", "/B/20261201100000.MDB"), 1);
        QCOMPARE(DirectSettings::appendBackup("2026-12-02 11:00:00", "/B/20261202110000.MDB"), 2);
        QCOMPARE(DirectSettings::backupNum(), 2);
        const QList<DirectSettings::Backup> list = DirectSettings::backups();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[1].number, 2);
        QCOMPARE(list[1].date, QByteArray("2026-12-02 11:00:00"));
        QCOMPARE(list[1].mdb, QByteArray("/B/20261202110000.MDB"));
        QVERIFY(readIni().contains("[BackupMdb]\r\nNum=2\r\ndate1=2026-12-01 10:00:00\r\nmdb1=/B/20261201100000.MDB"
                                   "\r\ndate2=2026-12-02 11:00:00\r\nmdb2=/B/20261202110000.MDB\r\n"));
    }

    void damagedBackupListStaysUsable()
    {
        // A Num of two billion and stray numbered keys: only real entries up to Num are listed.
        writeIni("[BackupMdb]\nNum=2000000000\nmdb3=/c.MDB\ndate3=d3\nmdb1=/a.MDB\nmdb01=/x\nmdb0x2=/y\nmdb-1=/z\n");
        const QList<DirectSettings::Backup> list = DirectSettings::backups();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].number, 1);
        QCOMPARE(list[0].date, QByteArray());
        QCOMPARE(list[1].mdb, QByteArray("/c.MDB"));
        writeIni("[BackupMdb]\nNum=1\nmdb1=/a\nmdb2=/beyond-num\n");
        QCOMPARE(DirectSettings::backups().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
