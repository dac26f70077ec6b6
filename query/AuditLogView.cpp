/*
 * Shows audit log entries between two dates, optionally for one action, and exports them as CSV.
 * refresh() reads the filter from the controls, rebuilds the action list from the log, fetches the
 * matching entries into m_rows and fills the read-only table. saveCsv() writes exactly those rows,
 * so an export holds what the last query showed, not filter edits that were never applied.
 * Exporting first passes the admin gate and ends with an audit record of its own.
 */
#include "AuditLogView.h"

#include "AuditTrail.h"
#include "Clock.h"
#include "WriteFailure.h"
#include "ui/AdminGate.h"
#include "ui/Dialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Shown as the first action choice; filter() maps it to an empty action, which means no action
// filter.
const QString AllActions = QStringLiteral("全部操作");

QByteArray csvField(const QString& text)
{
    QString t = text;
    // A field with a comma, quote or line break is quoted and its inner quotes are doubled, so a"b
    // becomes "a""b"; any other text is written as it is.
    if (t.contains(u',') || t.contains(u'"') || t.contains(u'\n') || t.contains(u'\r'))
        t = u'"' + t.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return t.toUtf8();
}
}  // namespace

AuditLogView::AuditLogView(const AuditLog& log, QWidget* parent) : QDialog(parent), m_log(log)
{
    setObjectName(QStringLiteral("AuditLogView"));
    setWindowTitle(QString::fromUtf16(Title));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(760, 480);

    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const QDate today = Clock::current().today();
    auto dateEdit = [this, bar](const char* name, const QString& caption, const QDate& date) {
        bar->addWidget(new QLabel(caption, this));
        auto* edit = new QDateEdit(date, this);
        edit->setObjectName(QLatin1String(name));
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        bar->addWidget(edit);
        return edit;
    };
    // By default the range starts DefaultDays before today and ends today.
    m_from = dateEdit("AuditFrom", QStringLiteral("从"), today.addDays(-DefaultDays));
    m_to = dateEdit("AuditTo", QStringLiteral("到"), today);
    bar->addWidget(new QLabel(QStringLiteral("操作"), this));
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("AuditAction"));
    m_action->setMinimumContentsLength(8);
    bar->addWidget(m_action);
    auto* show = new QPushButton(QStringLiteral("查 询"), this);
    show->setObjectName(QStringLiteral("AuditShow"));
    bar->addWidget(show);
    auto* csv = new QPushButton(QStringLiteral("导出CSV"), this);
    csv->setObjectName(QStringLiteral("AuditCsv"));
    bar->addWidget(csv);
    bar->addStretch();
    layout->addLayout(bar);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("AuditTable"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("时间"), QStringLiteral("计算机"), QStringLiteral("操作"), QStringLiteral("内容")});
    // The table is read-only and selects whole rows, and its last column takes the spare width.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_table);

    connect(show, &QPushButton::clicked, this, &AuditLogView::refresh);
    connect(csv, &QPushButton::clicked, this, &AuditLogView::exportCsv);
    refresh();
}

AuditFilter AuditLogView::filter() const
{
    const QString action = m_action->currentText();
    return {m_from->date(), m_to->date(), action == AllActions ? QString() : action};
}

void AuditLogView::setFilter(const AuditFilter& filter)
{
    m_from->setDate(filter.from);
    m_to->setDate(filter.to);
    const int index = m_action->findText(filter.action.isEmpty() ? AllActions : filter.action);
    // A non-editable combo box only selects an item it already has, so an action missing from the
    // list is added first.
    if (index < 0)
        m_action->addItem(filter.action);
    m_action->setCurrentText(filter.action.isEmpty() ? AllActions : filter.action);
}

void AuditLogView::refresh()
{
    const AuditFilter shown = filter();
    // The action list follows the log: an action done since the dialog opened can be chosen.
    m_action->blockSignals(true);
    m_action->clear();
    m_action->addItem(AllActions);
    m_action->addItems(m_log.actions());
    m_action->setCurrentText(shown.action.isEmpty() ? AllActions : shown.action);
    m_action->blockSignals(false);

    QString error;
    // On failure a warning is shown, and the table is still rebuilt from m_rows.
    if (!m_log.entries(shown, &m_rows, &error))
        Dialogs::current().messageBox(QStringLiteral("审计日志读不出来：") + error, QStringLiteral("警告信息"),
                                      Dialogs::Icon::Warning);
    m_table->setRowCount(int(m_rows.size()));
    for (int r = 0; r < m_rows.size(); ++r) {
        const AuditEntry& e = m_rows.at(r);
        const QString cells[] = {e.time, e.station, e.action, e.detail};
        for (int c = 0; c < 4; ++c)
            m_table->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    m_table->resizeColumnsToContents();
}

bool AuditLogView::saveCsv(const QString& path, QString* error) const
{
    // QSaveFile writes to a temporary file and replaces path only on commit(), so a failed export
    // leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray out("\xEF\xBB\xBF"
                   "Id,Time,Station,Action,Detail\r\n");
    for (const AuditEntry& e : m_rows)
        out += QByteArray::number(e.id) + ',' + csvField(e.time) + ',' + csvField(e.station) + ',' +
               csvField(e.action) + ',' + csvField(e.detail) + "\r\n";
    file.write(out);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

void AuditLogView::exportCsv()
{
    // Exporting is a guarded action: without the password, no file is asked for or written.
    if (!AdminGate::pass(QStringLiteral("导出审计日志")))
        return;
    QString path = Dialogs::current().saveFile(QStringLiteral("导出审计日志"), QString(),
                                               QStringLiteral("AuditLog") +
                                                   Clock::current().today().toString(QStringLiteral("yyMMdd")),
                                               QStringLiteral("CSV文件(*.csv)"));
    if (path.isEmpty())
        return;
    // An extension in any case is kept, so log.CSV stays as it is, while log becomes log.csv.
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    QString error;
    if (!saveCsv(path, &error)) {
        Dialogs::current().messageBox(QStringLiteral("导出失败：") + WriteFailure::reason(path, error),
                                      QStringLiteral("警告信息"), Dialogs::Icon::Warning);
        return;
    }
    // Only a successful export is recorded, together with its path and the number of rows written.
    AuditTrail::record(QStringLiteral("审计日志导出"), QStringLiteral("CSV %1，%2行").arg(path).arg(m_rows.size()));
}
