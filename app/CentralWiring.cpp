#include "CentralWiring.h"

#include "CentralForwarder.h"
#include "DirectSettings.h"
#include "ProgramWiring.h"
#include "TForm1.h"

#include <QSystemTrayIcon>

#include <memory>

namespace {
// The tray tooltip keeps its other lines; the central state and, while out of reach, the reason
// come last.
void showInTray(TForm1& form, const QString& state, const QString& reason)
{
    auto* tray = form.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon"));
    if (!tray)
        return;
    QStringList lines = tray->toolTip().split(QLatin1Char('\n'));
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("中心库")); });
    lines << state;
    if (!reason.isEmpty())
        lines << reason;
    tray->setToolTip(lines.join(QLatin1Char('\n')));
}

struct CentralState {
    QString state;
    QString reason;
};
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
    auto shown = std::make_shared<CentralState>();
    QObject::connect(rooms.central.get(), &CentralForwarder::stateChanged, &form, [&form, shown](const QString& text) {
        shown->state = text;
        if (text == CentralForwarder::connectedText())
            shown->reason.clear();
        form.setStatusNotice(text);
        showInTray(form, shown->state, shown->reason);
    });
    // Why the server is out of reach: in the tooltip and the log; the status line keeps the backlog.
    QObject::connect(rooms.central.get(), &CentralForwarder::failed, &form, [&form, shown](const QString& reason) {
        qWarning("%s", qPrintable(reason));
        shown->reason = reason;
        showInTray(form, shown->state, shown->reason);
    });
    rooms.central->start();
}
