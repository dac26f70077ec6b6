#include "GeneralError.h"
#include "MainWindowLife.h"
#include "OutsideLibraries.h"
#include "ProgramApplication.h"
#include "ProgramWiring.h"
#include "QueryWindow.h"
#include "SingleInstance.h"
#include "TForm1.h"
#include "ui/ProductDialogs.h"
#include "ui/QtDialogs.h"

int main(int argc, char** argv)
{
    ProgramApplication app(argc, argv);

    // One instance per user: a second start ends at once without a window of its own, after
    // asking the running program to bring its main window forward.
    SingleInstance instance;
    if (!instance.claim())
        return 0;

    QApplication::setApplicationDisplayName(QStringLiteral("Quellry第二代居民身份证验证软件"));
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
    auto* life = new MainWindowLife(form);
    // A later start: as a click on the tray icon.
    QObject::connect(&instance, &SingleInstance::activationRequested, life,
                     [life] { RunGuarded([life] { life->WM_TRAYNOTIFY(MainWindowLife::LeftButtonDown); }); });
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
