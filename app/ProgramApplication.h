#pragma once
#include <QApplication>

class QTranslator;

/// The program's application object: a failure that escapes any event handler ends that handler
/// and is shown by the general error handling instead of ending the program. Qt's own texts
/// (message-box buttons, file and print dialogs) are Chinese whatever the machine's locale.
class ProgramApplication final : public QApplication {
public:
    ProgramApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;

    /// Installs Qt's Chinese translations into the running application; false: none found.
    static bool installChineseTranslations();
};
