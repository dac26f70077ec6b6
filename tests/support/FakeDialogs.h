#pragma once
#include "ui/Dialogs.h"
#include "ui/Pause.h"

#include <QList>
#include <QQueue>
#include <QStringList>

/// Answers message boxes and file dialogs from queues and records what was shown.
/// Installs itself on construction and restores the product's dialogs on destruction.
class FakeDialogs final : public Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        Icon icon;
        Buttons buttons;
    };

    FakeDialogs();
    ~FakeDialogs() override;
    FakeDialogs(const FakeDialogs&) = delete;
    FakeDialogs& operator=(const FakeDialogs&) = delete;

    int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons = Buttons::Ok) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString saveFile(const QString& title, const QString& dir, const QString& proposedName, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString chooseFolder(const QString& title, const QString& dir) override;
    QString openPicture(const QString& title, const QString& dir) override;

    QQueue<int> answers;      // message box answers; Ok when empty
    QQueue<QString> paths;    // file and folder dialog answers; empty (cancel) when exhausted
    QList<Shown> shown;       // every message box, in order
    QStringList fileDialogs;  // titles of the file dialogs, in order
    QStringList proposedNames;  // the names save dialogs proposed, in order
    QStringList fileFilters;    // the file types open/save dialogs offered, in order
    QQueue<QString> fileTypes;  // file types chosen in open/save dialogs; the preselected one when exhausted

    QStringList texts() const;
    void clear();

private:
    QString nextPath(const QString& title);
};

/// Records pauses instead of waiting. Installs itself like FakeDialogs.
class FakePause final : public Pause {
public:
    FakePause();
    ~FakePause() override;
    FakePause(const FakePause&) = delete;
    FakePause& operator=(const FakePause&) = delete;
    void pause(int ms) override { pauses.append(ms); }
    QList<int> pauses;
};
