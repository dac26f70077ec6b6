// The real program started under the usual umask 022: every file and folder it makes, and the
// identity files an older run left readable, end up for the owner only.
#include "CardFile.h"
#include "DirectSettings.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "ProgramUnderTest.h"
#include "SettingKey.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSqlQuery>
#include <QtTest>

#include <sys/stat.h>

namespace {
int modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
}  // namespace

class FileModesTest : public QObject {
    Q_OBJECT

private slots:
    void ownerOnlyWhateverTheUmask();
};

void FileModesTest::ownerOnlyWhateverTheUmask()
{
    ProgramUnderTest h;
    QVERIFY(h.install());
    QTemporaryDir runtime;  // the program's runtime folder, its own
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    const QStringList shipped = QDir(h.home()).entryList(QDir::Files);
    const mode_t old = ::umask(022);

    // Left by an older run, readable by all: the settings, raw card data, a backup.
    ProgramFolder::setPath(h.home());
    {
        IniFile ini = IniFile::programSettings();
        ini.set(SettingKeys::bSaveSrv, true);
        ini.set(SettingKeys::bReadFP, true);
        QString error;
        QVERIFY2(ini.save(&error), qPrintable(error));
    }
    QVERIFY(QDir(h.home()).mkpath(QStringLiteral("Data/old")));
    QVERIFY(writeFile(h.home(QStringLiteral("Data/110101199001011234.id2")), "raw"));
    QVERIFY(writeFile(h.home(QStringLiteral("Data/old/x_1.fg")), "fp"));
    QVERIFY(QDir(h.home()).mkpath(QStringLiteral("backups")));
    QVERIFY(QFile::copy(h.home(QStringLiteral("qlid.mdb")), h.home(QStringLiteral("backups/2026.mdb"))));
    QVERIFY(DirectSettings::appendBackup("2026-01-01 10:00:00", QFile::encodeName(h.home(QStringLiteral("backups/2026.mdb")))) > 0);
    ProgramFolder::setPath(QString());
    QCOMPARE(modeOf(h.home(QStringLiteral("FillInfo.ini"))), 0644);
    QCOMPARE(modeOf(h.home(QStringLiteral("Data"))), 0755);
    QCOMPARE(modeOf(h.home(QStringLiteral("qlid.mdb"))), 0644);

    // A card with fingerprints, so that every file of a read appears.
    CardFile::Contents card;
    QVERIFY(CardFile::read(QStringLiteral(IDVERA_BIN_DIR "/demo/fingerprints-zhou-min.id2"), &card));
    QProcess program;
    h.start(&program);
    ::umask(old);
    QVERIFY(program.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(!ProgramUnderTest::windows().isEmpty(), 30000);
    QVERIFY(h.layCard(CardFile::compose(card)));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(h.home(QStringLiteral("b.bmp"))), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!QDir(h.home(QStringLiteral("Data"))).entryList({QStringLiteral("*_2.fg")}).isEmpty(), 20000);
    QTest::qWait(1500);  // the follow-up stores the check

    QStringList seen;
    QStringList wrong;
    QDirIterator it(h.home(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = QDir(h.home()).relativeFilePath(path);
        const bool identity = name.startsWith(QLatin1String("qlid.mdb")) || name == QLatin1String("FillInfo.ini");
        if ((shipped.contains(name) && !identity) || name == QLatin1String("backups"))
            continue;  // the program's own files, as installed; a folder the operator chose
        seen.append(name);
        const int expected = it.fileInfo().isDir() ? 0700 : 0600;
        if (modeOf(path) != expected)
            wrong.append(QStringLiteral("%1 %2").arg(name).arg(modeOf(path), 4, 8, QLatin1Char('0')));
    }
    program.kill();
    program.waitForFinished();
    qInfo("checked: %s", qPrintable(seen.join(QStringLiteral(", "))));
    for (const char* must : {"qlid.mdb", "qlid.mdb-wal", "FillInfo.ini", "Data", "a.wlt", "b.bmp", "backups/2026.mdb",
                             "Data/old/x_1.fg"})
        QVERIFY2(seen.contains(QLatin1String(must)), must);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(", "))));
    // The single-instance lock in the run's own temporary folder too.
    for (const QFileInfo& f : QDir(h.tmp()).entryInfoList(QDir::Files | QDir::Hidden))
        QCOMPARE(modeOf(f.filePath()) & 077, 0);
}

QTEST_GUILESS_MAIN(FileModesTest)
#include "FileModesTest.moc"
