#pragma once
// The operator's hands and eyes on a desktop test's X server: the program's windows found by title
// through xdotool, clicks and keys sent with it, texts read from the accessibility bus, pictures of
// the screen kept in a folder of the test. One driver per started program.
#include <QDir>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

class DesktopDriver {
public:
    // program: the started program whose windows are looked for; shots: where pictures go.
    DesktopDriver(const QProcess& program, const QString& shotFolder);

    // A window manager on the test's display, ready once it has announced itself.
    static bool startWindowManager(QProcess* windowManager);
    static QString xdotool(const QStringList& args);
    // The inside of a window on the screen, as X has it.
    static QRect insideOf(const QString& id);
    static QString activeWindow();

    // Visible windows of the program whose title is exactly title.
    QStringList windows(const QString& title) const;
    QString window(const QString& title) const { return windows(title).value(0); }
    bool waitForWindow(const QString& title, int ms = 15000) const;
    bool waitForNoWindow(const QString& title, int ms = 15000) const;

    // A click at x, y inside the window (its own coordinates).
    void click(const QString& id, int x, int y, int button = 1) const;
    // A click in the middle of a box given in screen coordinates.
    void clickOnScreen(const QRect& box) const;
    void keys(const QStringList& names) const;
    void type(const QString& text) const;
    // Makes the window active and waits until it is: keys sent before that go elsewhere.
    bool activate(const QString& id, int ms = 5000) const;
    // Escape on the window once it is the active one (focus comes back a moment after a dialog above
    // it closes); sent again only if the window is still open, with bounds for a loaded sanitizer build.
    bool closeWithEscape(const QString& title) const;

    // The showing buttons of a window, by their texts.
    QStringList buttonsOf(const QString& title) const;
    // Where a showing widget named name of the window is on the screen; empty while there is none.
    QRect widgetOnScreen(const QString& title, const QString& name) const;
    // A picture of the whole screen, name.png in the shot folder.
    void shot(const QString& name) const;

private:
    const QProcess& m_program;
    QDir m_shots;
};
