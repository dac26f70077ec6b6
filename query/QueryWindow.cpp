/*
 * Wires the query window's toolbar. Backup commands go to the BackupView, both export commands run
 * only after the admin gate passes, and the audit log is always read from the database the window
 * was created with.
 */
#include "QueryWindow.h"

#include <QScopeGuard>

#include "AuditLogView.h"

#include "HolderExport.h"
#include "ui/AdminGate.h"

QueryWindow::QueryWindow(const RecordSource& main, QWidget* parent)
    : TFreport(main, parent), m_backupView(new BackupView(this, parent ? parent : this)),
      m_centralSwitch(new CentralSwitch(this)), m_main(main)
{
}

// m_main is the source given at construction.
void QueryWindow::ShowAuditLog()
{
    // Always the current database's log, also while a backup shows.
    AuditLogView(AuditLog(m_main), this).exec();
}

void QueryWindow::ToolButton10Click()
{
    if (!AdminGate::pass(QStringLiteral("数据导出")))
        return;
    // The guard calls the restorer on every way out of the export, once its dialogs have closed;
    // nothing happens when no restorer is set.
    auto restore = qScopeGuard([this] {
        if (m_restoreTopmost)
            m_restoreTopmost();
    });
    HolderExport::ToolButton10Click(*this);
}

void QueryWindow::ToolButton11Click()
{
    m_backupView->ToolButton11Click();
}

void QueryWindow::ToolButton12Click()
{
    m_backupView->ToolButton12Click();
}

void QueryWindow::ToolButton13Click()
{
    m_backupView->ToolButton13Click();
}

void QueryWindow::ToolButton14Click()
{
    if (!AdminGate::pass(QStringLiteral("照片导出")))
        return;
    HolderExport::ToolButton14Click(*this);
}
