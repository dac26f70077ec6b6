#include "GeneralError.h"
#include "MainWindowLife.h"
#include "OutsideLibraries.h"
#include "ProgramApplication.h"
#include "ProgramWiring.h"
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
    // Tray, modes, automatic hide and clear, the setup and baud-rate dialogs; owned by the window.
    new MainWindowLife(form);
    // Query window TFreport, criteria TFDlgSee, baud rate TFComSet, setup TFSetup and backup
    // list TBakSee are created here, in this order, when their rooms are built.
    RunGuarded([&] { form.FormCreate(); });
    form.show();
    const int code = QApplication::exec();
    QtDialogs::setOwner(nullptr);
    return code;
}
