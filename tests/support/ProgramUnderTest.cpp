/*
 * Runs the built program in throwaway folders and observes it from outside. install copies the
 * build folder, minus what earlier runs left there, and adds the shipped database. environment
 * points the program at its home, card and temp folders, and start launches it with that
 * environment, so install must come first. The static helpers drive xdotool to find the visible
 * window and click in it. openDatabase opens a separate SQLite connection on the same qlid.mdb,
 * and layCard drops a card file into the simulator folder for the virtual reader.
 */
#include "ProgramUnderTest.h"

#include "CardFile.h"
#include "CardText.h"
#include "ForeignerCard.h"
#include "Gbk.h"
#include "PermitCard.h"
#include "ProgramTitle.h"
#include "ResidentCard.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cstdio>

// m_ownHome is declared before m_home, so its path already exists here; reordering the members
// would read a QTemporaryDir that is not yet constructed. When a home is given, the own folder is
// still made but goes unused.
ProgramUnderTest::ProgramUnderTest(const QString& home) : m_home(home.isEmpty() ? m_ownHome.path() : home) {}

QString ProgramUnderTest::title()
{
    return ProgramTitle();
}

QString ProgramUnderTest::demo(const QString& name)
{
    // The build folder is a compile-time literal joined to the name, so demo("a.id2") gives
    // "<build bin>/demo/a.id2".
    return QStringLiteral(IDVERA_BIN_DIR "/demo/") + name;
}

QString ProgramUnderTest::numberOf(const QString& demoName)
{
    // An unreadable file gives a default CardHolder, so the number is empty.
    return holderOf(demo(demoName)).number;
}

ProgramUnderTest::CardHolder ProgramUnderTest::holderOf(const QString& cardFile)
{
    CardFile::Contents c;
    if (!CardFile::read(cardFile, &c))
        return {};
    // Any kind other than Foreigner or Permit is decoded as a resident card.
    switch (CardText::kindOf(c.text)) {
    case CardText::Kind::Foreigner: {
        const ForeignerInfo info = ForeignerCard::Decode(c.text);
        // Names are GBK bytes and the foreigner number is Latin-1, each trimmed of padding; the
        // permit and resident ids below are not trimmed.
        return {Gbk::toUnicode(info.chineseName).trimmed(), Gbk::toUnicode(info.englishName).trimmed(),
                QString::fromLatin1(info.cardNumber).trimmed()};
    }
    case CardText::Kind::Permit: {
        StrInfo info;
        PermitCard::Decode(c.text, &info);
        return {Gbk::toUnicode(info.name).trimmed(), {}, QString::fromLatin1(info.id)};
    }
    default: {
        StrInfo info;
        ResidentCard::Decode(c.text, &info);
        return {Gbk::toUnicode(info.name).trimmed(), {}, QString::fromLatin1(info.id)};
    }
    }
}

bool ProgramUnderTest::install() const
{
    // Every temporary folder is checked, including m_ownHome when a home was given, so a failure
    // in any of them fails the install.
    if (!m_ownHome.isValid() || !m_sim.isValid() || !m_tmp.isValid() || !m_runtime.isValid())
        return false;
    // Success also needs the executable idvera to have arrived in the home folder.
    return copyProgramFolder(m_home) && QFile::exists(home(QStringLiteral("idvera")));
}

bool ProgramUnderTest::copyProgramFolder(const QString& to)
{
    // The program and what ships with it; not what a run from the build's own folder left there
    // (its records, settings and working files), and the database as shipped.
    static const QRegularExpression runState(
        QStringLiteral("^(qlid\\.mdb.*|FillInfo\\.ini.*|.*\\.(wlt|bmp|jpg|lock|tmp))$"),
        QRegularExpression::CaseInsensitiveOption);
    // Skipped case-insensitively: qlid.mdb and FillInfo.ini with any suffix (for example
    // "QLID.MDB-journal") and any .wlt, .bmp, .jpg, .lock or .tmp file.
    const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
    const QDir home(to);
    // QDir::Files lists only the top level, so subfolders such as demo are not copied.
    for (const QString& f : bin.entryList(QDir::Files)) {
        if (runState.match(f).hasMatch())
            continue;
        // QFile::copy does not overwrite, so installing twice into the same folder fails at the
        // first existing file.
        if (!QFile::copy(bin.filePath(f), home.filePath(f)))
            return false;
        // Copying the permissions keeps the executable bit; the result of this call is not
        // checked.
        QFile::setPermissions(home.filePath(f), QFile::permissions(bin.filePath(f)));
    }
    const QString shipped = QStringLiteral(IDVERA_SHIPPED_DB);
    const QString database = home.filePath(QStringLiteral("qlid.mdb"));
    // qlid.mdb was skipped above, so the database always comes from the shipped file, with that
    // file's permissions.
    return QFile::copy(shipped, database) && QFile::setPermissions(database, QFile::permissions(shipped));
}

QString ProgramUnderTest::home(const QString& name) const
{
    // An empty name gives the folder itself.
    return name.isEmpty() ? m_home : QDir(m_home).filePath(name);
}

QString ProgramUnderTest::sim(const QString& name) const
{
    return name.isEmpty() ? m_sim.path() : m_sim.filePath(name);
}

QString ProgramUnderTest::tmp(const QString& name) const
{
    return name.isEmpty() ? m_tmp.path() : m_tmp.filePath(name);
}

QString ProgramUnderTest::runtime(const QString& name) const
{
    return name.isEmpty() ? m_runtime.path() : m_runtime.filePath(name);
}

QProcessEnvironment ProgramUnderTest::environment() const
{
    // Starting from the system environment keeps the test's own variables; only these four are
    // overridden.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("IDVERA_HOME"), m_home);
    env.insert(QStringLiteral("IDVERA_SIM_DIR"), m_sim.path());
    env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    // Dropping it keeps a platform chosen for the test process from carrying over, since windows()
    // only finds visible windows.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return env;
}

void ProgramUnderTest::start(QProcess* program, const QProcessEnvironment& environment) const
{
    program->setProcessEnvironment(environment);
    program->setProcessChannelMode(QProcess::ForwardedErrorChannel);  // its complaints in the test's log
    // Started with no arguments; waiting for it to start is up to the caller.
    program->start(home(QStringLiteral("idvera")), {});
}

QString ProgramUnderTest::run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // Waits at most 10 seconds, then reads whatever was printed; a program that cannot start
    // yields an empty string.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList ProgramUnderTest::windows(const QString& title)
{
    // xdotool prints one window id per line; no match gives an empty list.
    return run(QStringLiteral("xdotool"),
               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QPoint ProgramUnderTest::windowOrigin(const QString& id)
{
    const QString geometry =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
    QPoint p;
    // --shell prints lines like "X=120" and "Y=45"; other lines are ignored, and a missing value
    // stays 0.
    for (const QString& line : geometry.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("X=")))
            p.setX(line.mid(2).toInt());
        if (line.startsWith(QLatin1String("Y=")))
            p.setY(line.mid(2).toInt());
    }
    return p;
}

void ProgramUnderTest::click(int x96, int y96)
{
    // Only the first visible window with the program's title is used; with none, nothing is
    // clicked.
    const QString id = windows().value(0);
    if (id.isEmpty())
        return;
    const QPoint o = windowOrigin(id);
    // The offsets are added unscaled, e.g. origin (100, 50) and point (20, 30) click at (120, 80).
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(o.x() + x96),
                                    QString::number(o.y() + y96), QStringLiteral("click"), QStringLiteral("1")});
}

QSqlDatabase ProgramUnderTest::openDatabase(const QString& connection, bool readOnly, int busyMs) const
{
    // Qt replaces a connection that already has this name, hence the rule in the header that
    // callers remove it first.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(home(QStringLiteral("qlid.mdb")));
    const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyMs);
    // With the defaults this gives "QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000", so a read
    // waits up to 5 s while the program holds a lock.
    db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;") + busy : busy);
    // The result of open is not checked; callers test isOpen on what they get back.
    db.open();
    return db;
}

bool ProgramUnderTest::layCard(const QByteArray& bytes) const
{
    const QString part = sim(QStringLiteral("card.part"));
    QFile f(part);
    // A short write counts as failure, and the partial file stays as card.part.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    // Both names are in the sim folder, so rename replaces card.id2 in one step and the reader
    // sees either the old file or the whole new one.
    return ::rename(QFile::encodeName(part).constData(),
                    QFile::encodeName(sim(QStringLiteral("card.id2"))).constData()) == 0;
}
