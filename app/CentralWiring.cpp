#include "CentralWiring.h"

#include "CentralForwarder.h"
#include "DirectSettings.h"
#include "ProgramWiring.h"
#include "TForm1.h"

#include <QSystemTrayIcon>

namespace {
// The tray tooltip keeps its other lines; the central state is the last one.
void showInTray(TForm1& form, const QString& text)
{
    auto* tray = form.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    if (!tray)
        return;
    QStringList lines = tray->toolTip().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("中心库：")); });
    lines << text;
    tray->setToolTip(lines.join(QLatin1Char('\n')));
}
}  // namespace

void WireCentral(TForm1& form, ProgramRooms& rooms)
{
    if (rooms.central)
        return;  // the store opens once per run
    const DirectSettings::Central settings = DirectSettings::central();
    if (!settings.enabled)
        return;
    rooms.store.setOutboxEnabled(true);
    CentralForwarder::Config config;
    config.databasePath = rooms.store.filePath();
    config.connection = settings.connection;
    config.station = settings.station;
    rooms.central = std::make_unique<CentralForwarder>(config);
    QObject::connect(rooms.central.get(), &CentralForwarder::stateChanged, &form, [&form](const QString& text) {
        form.setStatusNotice(text);
        showInTray(form, text);
    });
    // Why the server is out of reach goes to the log; the operator sees the state and the backlog.
    QObject::connect(rooms.central.get(), &CentralForwarder::failed, &form,
                     [](const QString& reason) { qWarning("%s", qPrintable(reason)); });
    rooms.central->start();
}
