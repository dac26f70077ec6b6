#pragma once
#include <QObject>

/// Keeps the tray icon answering while a modal window is open. Qt's X11 tray icon is a window of
/// its own, and an application-modal dialog or message box blocks every other window of the
/// program, the icon with them: its clicks were dropped. The icon's native window is made one of
/// the kind a modal window never blocks (a popup, as a menu is), each time it is shown.
class TrayBesideModal final : public QObject {
public:
    explicit TrayBesideModal(QObject* parent);
    bool eventFilter(QObject* watched, QEvent* event) override;

    /// The tray icon's own window of this program, nullptr when none shows (no tray host, or a
    /// desktop whose tray talks over D-Bus, where nothing is blocked).
    static QWidget* iconWindow();
    static bool unblocked(const QWidget* iconWindow);

private:
    static void unblock(QWidget* iconWindow);
};
