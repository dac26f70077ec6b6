#include "GeneralError.h"
#include "MainWindowLife.h"
#include "OutsideLibraries.h"
#include "ProgramApplication.h"
#include "ProgramWiring.h"
#include "QueryWindow.h"
#include "TForm1.h"
#include "ui/ProductDialogs.h"
#include "ui/QtDialogs.h"

#include <QDir>
#include <QLockFile>

int main(int argc, char** argv)
{
    ProgramApplication app(argc, argv);

    // One instance per machine user: a second start ends at once, silently.
    QLockFile instance(QDir::temp().filePath(QStringLiteral("QL900.lock")));
    instance.setStaleLockTime(0);
    if (!instance.tryLock(0))
        return 0;

    // No application display name: window titles are the captions alone, not "caption — name".
    QtDialogs dialogs;
    InstallProductDialogs(&dialogs);

    OutsideLibraries libraries;
    QString error;
    if (!OutsideLibraries::bind(&libraries, &error))
        ShowGeneralError(error);  // the discovery then reports the missing reader as usual

    ProgramRooms rooms;
    // The windows, created once in this order and living until the program ends.
    TForm1 form(libraries.reader.get(), libraries.photoDecoder.get());
    QtDialogs::setOwner(&form);
    WireProgramRooms(form, rooms);
    // Tray, modes, automatic hide and clear, the baud-rate and setup dialogs; owned by the window.
    new MainWindowLife(form);
    RunGuarded([&] { form.FormCreate(); });
    if (form.startFailed())
        return 1;  // no database: the message has been shown
    // The query window with its criteria dialog and backup list, over the database just opened.
    RunGuarded([&] { CreateQueryWindow(form, rooms); });
    form.show();
    const int code = QApplication::exec();
    rooms.query.reset();
    QtDialogs::setOwner(nullptr);
    return code;
}
