#pragma once
#include <QString>

/// Message boxes and file dialogs. The product shows real ones owned by the main window, with
/// the program's topmost windows lowered around them; tests install a fake that answers from a
/// queue and records what was shown.
class Dialogs {
public:
    enum class Icon { None, Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    // Answers carry the Windows button numbers, which callers compare against.
    enum Answer { Ok = 1, Cancel = 2, Yes = 6, No = 7 };

    virtual ~Dialogs() = default;
    /// Modal message box; "\n\r" in the text is one line break. Returns an Answer.
    virtual int messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons = Buttons::Ok) = 0;
    /// Empty result: cancelled. selectedFilter (optional) receives the chosen file type.
    virtual QString openFile(const QString& title, const QString& dir, const QString& filter,
                             QString* selectedFilter = nullptr) = 0;
    virtual QString saveFile(const QString& title, const QString& dir, const QString& proposedName,
                             const QString& filter, QString* selectedFilter = nullptr) = 0;
    virtual QString chooseFolder(const QString& title, const QString& dir) = 0;
    virtual QString openPicture(const QString& title, const QString& dir) = 0;

    static Dialogs& current();
    static void install(Dialogs* dialogs);  // nullptr: back to the product's dialogs
};
