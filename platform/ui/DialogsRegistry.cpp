/*
 * Chooses which Dialogs serve the program. An installed one (tests) wins over the product's, and
 * the product's falls back to LogDialogs. LogDialogs logs each message box as a warning, answers
 * Ok, and returns empty names, which mean cancelled.
 */
#include "ProductDialogs.h"

#include <QtGlobal>

namespace {
class LogDialogs final : public Dialogs {
public:
    int messageBox(const QString& text, const QString& caption, Icon, Buttons) override
    {
        qWarning("%s: %s", qPrintable(caption), qPrintable(text));
        return Ok;
    }
    QString openFile(const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&, const QString&, QString*) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString openPicture(const QString&, const QString&) override { return {}; }
};

LogDialogs g_log;
Dialogs* g_product = &g_log;
Dialogs* g_installed = nullptr;
}  // namespace

Dialogs& Dialogs::current()
{
    return g_installed ? *g_installed : *g_product;
}

void Dialogs::install(Dialogs* dialogs)
{
    g_installed = dialogs;
}

void InstallProductDialogs(Dialogs* dialogs)
{
    // nullptr restores the log fallback.
    g_product = dialogs ? dialogs : &g_log;
}
