#pragma once
// Another program's widgets as a screen reader meets them on the accessibility bus.
#include <QList>
#include <QRect>
#include <QString>

struct ShownWidget {
    QString role;  // the bus's role name: "label", "text", "push button", ...
    QString name;  // a label's or a button's text
    QString text;  // an edit's contents, read through its text interface
    QRect box;     // relative to the window's inside, in screen pixels
    QRect screenBox;  // where it is on the screen
    bool showing = false;
};

namespace AccessibleScreen {
// Turns the session's accessibility on: Qt programs started afterwards join the bus by themselves.
bool enable(QString* error);

// Every widget inside the top-level window titled `title` of process `pid`, read fresh from it.
// Empty while the program is not (yet) on the bus.
QList<ShownWidget> widgets(qint64 pid, const QString& title);
}  // namespace AccessibleScreen
