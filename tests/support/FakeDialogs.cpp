/*
 * Implements the test doubles for message boxes, file dialogs and pauses. Each constructor
 * installs the object as the program's Dialogs or Pause, and each destructor installs nullptr, so
 * the fake only answers while it lives. Tests fill answers, paths and fileTypes before the code
 * under test runs. Each dialog call then records what it was shown and takes the next queued
 * answer.
 */
#include "FakeDialogs.h"

FakeDialogs::FakeDialogs()
{
    Dialogs::install(this);
}

FakeDialogs::~FakeDialogs()
{
    Dialogs::install(nullptr);
}

int FakeDialogs::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    shown.append({text, caption, icon, buttons});
    // An empty answer queue answers Ok.
    return answers.isEmpty() ? int(Ok) : answers.dequeue();
}

// All four path dialogs share one queue and one title log, so queued paths are handed out in call
// order whatever the dialog kind.
QString FakeDialogs::nextPath(const QString& title)
{
    fileDialogs.append(title);
    return paths.isEmpty() ? QString() : paths.dequeue();
}

QString FakeDialogs::openFile(const QString& title, const QString&, const QString& filter, QString* selectedFilter)
{
    fileFilters.append(filter);
    // A queued file type is consumed only when the caller asks for the selected filter; otherwise
    // it waits for the next such dialog.
    if (selectedFilter && !fileTypes.isEmpty())
        *selectedFilter = fileTypes.dequeue();
    return nextPath(title);
}

QString FakeDialogs::saveFile(const QString& title, const QString&, const QString& proposedName, const QString& filter,
                              QString* selectedFilter)
{
    fileFilters.append(filter);
    proposedNames.append(proposedName);
    if (selectedFilter && !fileTypes.isEmpty())
        *selectedFilter = fileTypes.dequeue();
    return nextPath(title);
}

QString FakeDialogs::chooseFolder(const QString& title, const QString&)
{
    return nextPath(title);
}

QString FakeDialogs::openPicture(const QString& title, const QString&)
{
    return nextPath(title);
}

QStringList FakeDialogs::texts() const
{
    QStringList t;
    for (const Shown& s : shown)
        t.append(s.text);
    return t;
}

// Empties the queues and logs but leaves the fake installed.
void FakeDialogs::clear()
{
    answers.clear();
    paths.clear();
    shown.clear();
    fileDialogs.clear();
    proposedNames.clear();
    fileTypes.clear();
    fileFilters.clear();
}

FakePause::FakePause()
{
    Pause::install(this);
}

FakePause::~FakePause()
{
    Pause::install(nullptr);
}
