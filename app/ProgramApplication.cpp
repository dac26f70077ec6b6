#include "ProgramApplication.h"

#include "GeneralError.h"

#include <QLibraryInfo>
#include <QTranslator>

ProgramApplication::ProgramApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    installChineseTranslations();
}

bool ProgramApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

bool ProgramApplication::installChineseTranslations()
{
    // By file name, not by the system locale: the operator reads Chinese on any machine.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    bool any = false;
    for (const char* name : {"qtbase_zh_CN", "qt_zh_CN"}) {
        auto* translator = new QTranslator(qApp);
        if (translator->load(QLatin1String(name), folder) && QCoreApplication::installTranslator(translator)) {
            any = true;
            if (qstrcmp(name, "qtbase_zh_CN") == 0)
                break;  // qt_zh_CN only gathers qtbase and the other modules
        } else {
            delete translator;
        }
    }
    return any;
}
