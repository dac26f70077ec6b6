#pragma once
#include <functional>

#include "BackupView.h"
#include "CentralSwitch.h"
#include "TFreport.h"

// The query window as the program creates it: TFreport with its export, photo and backup
// commands behind the toolbar.
class QueryWindow : public TFreport {
    Q_OBJECT
public:
    explicit QueryWindow(const RecordSource& main, QWidget* parent = nullptr);

    BackupView* backupView() const { return m_backupView; }
    /// 本机 / 中心库; present once the central database's connection is set.
    CentralSwitch* centralSwitch() const { return m_centralSwitch; }
    // Puts the program's always-on-top windows back on top; the main window sets it.
    void setTopmostRestorer(std::function<void()> restore) { m_restoreTopmost = std::move(restore); }

    void ToolButton10Click() override;
    void ToolButton11Click() override;
    void ToolButton12Click() override;
    void ToolButton13Click() override;
    void ToolButton14Click() override;
    /// 审计日志: the audit log, read-only.
    void ShowAuditLog();

private:
    BackupView* m_backupView;
    CentralSwitch* m_centralSwitch;
    std::function<void()> m_restoreTopmost;
    RecordSource m_main;
};
