#pragma once
// The real program in a temporary program folder with the virtual reader, observed from outside as
// an operator's tools would: its process, its files, its window through xdotool, and its database
// through a connection of our own. Each run has its own temp and runtime folders, so the
// single-instance lock and socket are the run's own.
#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class ProgramUnderTest {
public:
    // The program folder is a temporary folder of its own unless one is given (a small disk).
    explicit ProgramUnderTest(const QString& home = {});

    static QString title();
    // A demo card of the build, by file name.
    static QString demo(const QString& name);
    // The card number of a resident's demo card.
    static QString numberOf(const QString& demo);
    // Whose a card file is, as its text says, for every kind of card: the Chinese name (a
    // foreigner's English name beside it) and the card number; empty when it cannot be read.
    struct CardHolder {
        QString name;
        QString englishName;
        QString number;
    };
    static CardHolder holderOf(const QString& cardFile);

    // Copies the built program folder (files only; the demo cards stay behind).
    bool install() const;
    /// Copies the program folder as it ships into folder to (no records, settings or working files
    /// of a run from the build folder).
    static bool copyProgramFolder(const QString& to);

    QString home(const QString& name = {}) const;
    QString sim(const QString& name = {}) const;
    QString tmp(const QString& name = {}) const;
    QString runtime(const QString& name = {}) const;

    // The program's environment: the tests add their own (HOME, a scanner script) before starting.
    QProcessEnvironment environment() const;
    void start(QProcess* program) const { start(program, environment()); }
    void start(QProcess* program, const QProcessEnvironment& environment) const;

    // Another program's standard output, trimmed; it gets ten seconds.
    static QString run(const QString& program, const QStringList& args);
    static QStringList windows(const QString& title = ProgramUnderTest::title());
    static QPoint windowOrigin(const QString& id);
    // A click at a point of the main window given in its 96-dpi layout.
    static void click(int x96, int y96);

    // A look at the program's database; callers close it and remove the connection before the next look.
    QSqlDatabase openDatabase(const QString& connection, bool readOnly = true, int busyMs = 5000) const;

    // Lays a card: written beside, then renamed, so that the reader never sees half a file.
    bool layCard(const QByteArray& bytes) const;

private:
    QTemporaryDir m_ownHome;
    QString m_home;
    QTemporaryDir m_sim;
    QTemporaryDir m_tmp;
    QTemporaryDir m_runtime;
};
