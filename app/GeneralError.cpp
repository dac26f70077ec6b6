#include "GeneralError.h"

#include "ui/Dialogs.h"

void ShowGeneralError(const QString& text)
{
    // The application's title: the same caption whichever window the failure came from.
    Dialogs::current().messageBox(text, QStringLiteral("Quellry第二代居民身份证验证软件"), Dialogs::Icon::Error);
}
