#pragma once
#include "AuditLog.h"

#include <QDialog>

class QComboBox;
class QDateEdit;
class QTableWidget;

/// "审计日志": the audit log read-only, newest first, narrowed by days and action, and saved as a
/// CSV file for whoever checks the counter.
class AuditLogView : public QDialog {
    Q_OBJECT
public:
    static constexpr const char16_t* Title = u"审计日志";
    static constexpr int DefaultDays = 30;

    explicit AuditLogView(const AuditLog& log, QWidget* parent = nullptr);

    /// Reads the rows again for the filter shown.
    void refresh();
    AuditFilter filter() const;
    void setFilter(const AuditFilter& filter);
    /// Writes the rows shown to path (UTF-8 with BOM, so that spreadsheets read the Chinese).
    bool saveCsv(const QString& path, QString* error = nullptr) const;
    /// 导出CSV: asks for the file, then saves.
    void exportCsv();
    const QList<AuditEntry>& rows() const { return m_rows; }

private:
    AuditLog m_log;
    QDateEdit* m_from;
    QDateEdit* m_to;
    QComboBox* m_action;
    QTableWidget* m_table;
    QList<AuditEntry> m_rows;
};
