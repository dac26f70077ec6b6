#include "ProgramApplication.h"

#include "GeneralError.h"

bool ProgramApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    RunGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}
