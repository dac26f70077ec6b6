#include "QueryWindow.h"

#include <QScopeGuard>

#include "HolderExport.h"

QueryWindow::QueryWindow(const RecordSource& main, QWidget* parent)
    : TFreport(main, parent), m_backupView(new BackupView(this, parent ? parent : this))
{
}

void QueryWindow::ToolButton10Click()
{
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
    HolderExport::ToolButton14Click(*this);
}
