#pragma once
#include "Dialogs.h"

class QWidget;

/// The product's dialogs: Qt message boxes and file dialogs owned by the registered main
/// window. The program's topmost windows are lowered while a message box is up, so that the
/// box is never hidden behind them.
class QtDialogs final : public Dialogs {
public:
    int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons = Buttons::Ok) override;
    QString openFile(const QString& title, const QString& dir, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString saveFile(const QString& title, const QString& dir, const QString& proposedName, const QString& filter,
                     QString* selectedFilter = nullptr) override;
    QString chooseFolder(const QString& title, const QString& dir) override;
    QString openPicture(const QString& title, const QString& dir) override;

    /// Room a message box keeps beside its caption for the title bar's icon and three buttons, in
    /// text lines (each button is about two lines of text wide).
    static constexpr int TitleBarRoomLines = 8;

    /// The owner of every box and dialog (the main window); nullptr: none.
    static void setOwner(QWidget* owner);
    static QWidget* owner();
    /// "\n\r" (the program's line break in message texts) becomes one "\n".
    static QString plainLineBreaks(const QString& text);
    /// Where a file dialog opens: dir when it names a folder (not "/"), else the last folder
    /// chosen in this run, else the user's documents folder.
    static QString startFolder(const QString& dir);
    /// The folder the next dialog without a folder of its own opens in; empty: none yet.
    static void rememberFolder(const QString& folder);
};
