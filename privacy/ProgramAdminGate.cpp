/*
 * Installs the check that AdminGate runs before guarded actions. It passes at once when no hash is
 * stored; otherwise it shows AdminPasswordDialog with the program-wide try counter and passes only
 * when that dialog is accepted.
 */
#include "ProgramAdminGate.h"

#include "AdminPasswordDialog.h"
#include "AuditTrail.h"
#include "DirectSettings.h"
#include "PasswordTries.h"
#include "ui/AdminGate.h"

#include <QApplication>

void InstallProgramAdminGate()
{
    AdminGate::install([](const QString& action) {
        // Read afresh: a password set or cleared in the setup dialog counts at once.
        const QByteArray hash = DirectSettings::adminHash();
        if (hash.isEmpty())
            return true;
        // Parented to the running modal dialog when there is one, so the password dialog opens
        // over it; otherwise parented to the active window.
        QWidget* owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        AdminPasswordDialog dialog(action, hash, PasswordTries::program(), owner);
        QObject::connect(&dialog, &AdminPasswordDialog::wrongPassword, &dialog,
                         [action] { AuditTrail::record(QStringLiteral("密码错误"), action); });
        // The dialog accepts only the right password; Cancel, Escape or closing the dialog count
        // as refused.
        return dialog.exec() == QDialog::Accepted;
    });
}
