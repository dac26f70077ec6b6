#include "ExitSignals.h"
#include "GeneralError.h"
#include "MainWindowLife.h"
#include "OutsideLibraries.h"
#include "OwnerOnlyFiles.h"
#include "ProgramApplication.h"
#include "ProgramWiring.h"
#include "QueryWindow.h"
#include "SingleInstance.h"
#include "TForm1.h"
#include "ui/ProductDialogs.h"
#include "ui/QtDialogs.h"

#include <QFile>

int main(int argc, char** argv)
{
    // Identity data is the operator's alone, whatever umask the desktop gives.
    OwnerOnlyFiles::restrictNewFiles();
    ProgramApplication app(argc, argv);
    OwnerOnlyFiles::tightenExisting();

    // One instance per user: a second start ends at once without a window of its own, after
    // asking the running program to bring its main window forward.
    SingleInstance instance;
    if (!instance.claim())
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
    // A log-out or shutdown ends the program as the exit button does: settings saved, port closed.
    ExitSignals exitSignals([&form] { RunGuarded([&] { form.SpeedButton4Click(); }); });
    const int code = QApplication::exec();
    // The run's working files go with it, whichever way it ended.
    for (const char* extension : {".wlt", ".bmp", ".jpg"})
        QFile::remove(form.readCycle().workFile(QLatin1String(extension)));
    rooms.query.reset();
    QtDialogs::setOwner(nullptr);
    return code;
}
