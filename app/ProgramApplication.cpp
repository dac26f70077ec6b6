#include "ProgramApplication.h"

#include "GeneralError.h"

#include <QHash>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// Texts of Qt's file dialogs that its Chinese translation lacks: the type column names folders and
// drives in English otherwise.
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        static const QHash<QByteArray, QString> texts{{"Folder", QStringLiteral("文件夹")},
                                                      {"Drive", QStringLiteral("驱动器")},
                                                      {"File", QStringLiteral("文件")},
                                                      {"%1 File", QStringLiteral("%1 文件")}};
        return qstrcmp(context, "QAbstractFileIconProvider") == 0 ? texts.value(QByteArray(source)) : QString();
    }
};
}  // namespace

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
    // Asked after Qt's own (the last installed is asked first): it only fills their gaps.
    QCoreApplication::installTranslator(new MissingQtTexts(qApp));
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
