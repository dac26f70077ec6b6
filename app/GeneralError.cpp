#include "GeneralError.h"

#include "ui/Dialogs.h"

#include <QCoreApplication>

void ShowGeneralError(const QString& text)
{
    const QString caption = QCoreApplication::applicationName().isEmpty()
                                ? QStringLiteral("Quellry第二代居民身份证验证软件")
                                : QCoreApplication::applicationName();
    Dialogs::current().messageBox(text, caption, Dialogs::Icon::Error);
}
