#pragma once
// The real program in a temporary program folder with the virtual reader, observed from outside:
// its process, its files, and its database through a read-only connection of our own.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>

class ProgramHarness {
public:
    static QString title() { return QStringLiteral("Quellry第二代居民身份证验证软件"); }

    // Copies the built program folder (files only; the demo cards stay behind).
    bool prepare()
    {
        if (!m_home.isValid() || !m_sim.isValid() || !m_tmp.isValid() || !m_runtime.isValid())
            return false;
        const QDir bin(QStringLiteral(IDVERA_BIN_DIR));
        for (const QString& f : bin.entryList(QDir::Files)) {
            if (!QFile::copy(bin.filePath(f), home(f)))
                return false;
            QFile::setPermissions(home(f), QFile::permissions(bin.filePath(f)));
        }
        return QFile::exists(home(QStringLiteral("idvera")));
    }

    QString home(const QString& name = {}) const { return name.isEmpty() ? m_home.path() : m_home.filePath(name); }
    QString sim(const QString& name = {}) const { return name.isEmpty() ? m_sim.path() : m_sim.filePath(name); }
    QString tmp() const { return m_tmp.path(); }

    void start(QProcess* p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("IDVERA_HOME"), m_home.path());
        env.insert(QStringLiteral("IDVERA_SIM_DIR"), m_sim.path());
        // Temp and runtime folders of this run only: the single-instance lock and socket are the run's own.
        env.insert(QStringLiteral("TMPDIR"), m_tmp.path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        p->setProcessEnvironment(env);
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(home(QStringLiteral("idvera")), {});
    }

    static QString run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    static QStringList windows()
    {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), title()})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // A click at a point of the main window given in its 96-dpi layout.
    static void click(int x96, int y96)
    {
        const QString id = windows().value(0);
        if (id.isEmpty())
            return;
        const QString geometry = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                                                 QStringLiteral("--shell"), id});
        int x = 0;
        int y = 0;
        for (const QString& line : geometry.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("X=")))
                x = line.mid(2).toInt();
            if (line.startsWith(QLatin1String("Y=")))
                y = line.mid(2).toInt();
        }
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(x + x96),
                                        QString::number(y + y96), QStringLiteral("click"), QStringLiteral("1")});
    }

    // A read-only look at the program's database; callers close it before the next look.
    QSqlDatabase openDatabase(const QString& name, bool readOnly = true) const
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(home(QStringLiteral("qlid.mdb")));
        db.setConnectOptions(readOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                      : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        db.open();
        return db;
    }

    // Lays a card: written beside, then renamed, so that the reader never sees half a file.
    bool layCard(const QByteArray& bytes) const
    {
        const QString part = sim(QStringLiteral("card.part"));
        QFile f(part);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            return false;
        f.close();
        return ::rename(QFile::encodeName(part).constData(), QFile::encodeName(sim(QStringLiteral("card.id2"))).constData()) == 0;
    }

private:
    QTemporaryDir m_home;
    QTemporaryDir m_sim;
    QTemporaryDir m_tmp;
    QTemporaryDir m_runtime;
};
