#include "GeneralError.h"

#include "ProgramTitle.h"
#include "ui/Dialogs.h"

void ShowGeneralError(const QString& text)
{
    // The application's title: the same caption whichever window the failure came from.
    Dialogs::current().messageBox(text, ProgramTitle(), Dialogs::Icon::Error);
}
