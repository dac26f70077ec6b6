/*
 * Builds the status-bar switch between the counter's own database and the central one, and moves
 * the window's data sets between the two sources. showCentral opens the CentralView with the
 * connection string and timeout, attaches the window to its source, refreshes lists, counts and
 * reports, and turns the file buttons off. showLocal does the reverse and closes the view.
 * m_central records which source is attached, and each new showing of the window sets it back to
 * local.
 */
#include "CentralSwitch.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>
#include <QTableView>
#include <QToolButton>

#include "AuditTrail.h"
#include "CentralView.h"
#include "TFreport.h"
#include "ui/Dialogs.h"

CentralSwitch::CentralSwitch(TFreport* window)
    : QObject(window), m_window(window), m_view(std::make_unique<CentralView>())
{
    // Every showing starts on the counter's own database.
    connect(window, &TFreport::shownAnew, this, [this] {
        // Only the flag and the view are reset here. The buttons below are set back to local
        // whether or not the central view was on.
        if (m_central) {
            m_central = false;
            m_view->close();
        }
        setChecked(false);
        setFileButtons(false);
    });
}

CentralSwitch::~CentralSwitch() = default;

void CentralSwitch::setConnection(const QString& connection)
{
    // Trimmed, so a string of spaces alone leaves isPresent false and the switch hidden.
    m_connection = connection.trimmed();
    // The box is built on the first call only; later calls just change the string and the
    // visibility.
    if (!m_box)
        build();
    m_box->setVisible(isPresent());
}

void CentralSwitch::build()
{
    auto* bar = m_window->findChild<QStatusBar*>(QStringLiteral("StatusBar1"));
    m_box = new QWidget(bar);
    m_box->setObjectName(QStringLiteral("CentralSwitch"));
    auto* layout = new QHBoxLayout(m_box);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(2);
    layout->addWidget(new QLabel(QStringLiteral("数据来源："), m_box));
    // The group is exclusive, so checking one button unchecks the other, and setChecked only needs
    // to check the wanted one.
    auto* group = new QButtonGroup(m_box);
    group->setExclusive(true);
    auto button = [&](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(m_box);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setAutoRaise(false);
        group->addButton(b);
        layout->addWidget(b);
        return b;
    };
    m_local = button("LocalViewButton", QStringLiteral("本机"), QStringLiteral("查看本机的数据"));
    m_centralButton = button("CentralViewButton", QStringLiteral("中心库"),
                             QStringLiteral("只读查看中心库中各柜台的数据（不能备份、清空）"));
    // Starts on 本机 to match m_central being false.
    m_local->setChecked(true);
    // clicked is emitted by user clicks and not by setChecked, so setChecked does not call back
    // into showLocal or showCentral.
    connect(m_local, &QToolButton::clicked, this, [this] { showLocal(); });
    connect(m_centralButton, &QToolButton::clicked, this, [this] { showCentral(); });
    if (bar)
        bar->addPermanentWidget(m_box);
}

void CentralSwitch::setChecked(bool central)
{
    // Before build (no connection set yet) there are no buttons to check.
    if (!m_box)
        return;
    (central ? m_centralButton : m_local)->setChecked(true);
}

void CentralSwitch::setFileButtons(bool central)
{
    // 备份 and 查看 act on this counter's file only; 缺省 leaves a backup, which the central view is not.
    for (const char* name : {"ToolButton11", "ToolButton12"}) {
        if (auto* b = m_window->findChild<QToolButton*>(QString::fromLatin1(name)))
            b->setEnabled(!central);
    }
    // 缺省 is only forced off here. Returning to local leaves it as it is and does not enable it.
    if (central) {
        if (auto* b = m_window->findChild<QToolButton*>(QStringLiteral("ToolButton13")))
            b->setEnabled(false);
    }
    // Over several counters each check names its counter; the card number, the same in every row
    // (the holder's above), gives way so that the counter's name shows without scrolling.
    if (auto* checks = m_window->findChild<QTableView*>(QStringLiteral("DBGrid2"))) {
        // With central true, the station column is shown and column 0 (the card number) is hidden;
        // with false it is the other way round.
        checks->setColumnHidden(TFreport::StationColumn, !central);
        checks->setColumnHidden(0, central);
    }
}

bool CentralSwitch::showCentral()
{
    if (!isPresent())
        return false;
    // Already central: only the button state is restored, with no new connection.
    if (m_central) {
        setChecked(true);
        return true;
    }
    QString error;
    bool opened = false;
    {
        // Connecting waits for the server up to the timeout: the operator sees why.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Waits at most m_timeoutSeconds, which is 5 unless setConnectTimeout changed it.
        opened = m_view->open(m_connection, &error, m_timeoutSeconds);
        QApplication::restoreOverrideCursor();
    }
    if (!opened) {
        // The click has already checked 中心库, so it is set back to 本机.
        setChecked(false);
        Dialogs::current().messageBox(QStringLiteral("无法查看中心库，仍显示本机数据。\n\r") + error,
                                      QStringLiteral("提示信息"), Dialogs::Icon::Warning);
        return false;
    }
    // Set before attachAll. The refresh, counts, button states, preview clearing and report
    // refresh follow, and the audit record is written only on this successful path.
    m_central = true;
    m_window->attachAll(m_view->source());
    m_window->ToolButton8Click();
    m_window->ShowCounts();
    setChecked(true);
    setFileButtons(true);
    emit m_window->reportPreviewClearRequested();
    m_window->RequestReportRefresh();
    AuditTrail::record(QStringLiteral("查看中心库"));
    return true;
}

void CentralSwitch::showLocal()
{
    // Re-checks 本机 even when the window is already local.
    setChecked(false);
    if (!m_central)
        return;
    m_central = false;
    m_window->attachAll(m_window->mainSource());
    m_window->ToolButton8Click();
    m_window->ShowCounts();
    setFileButtons(false);
    // The window is moved to its own database before the central connection is closed.
    m_view->close();
    emit m_window->reportPreviewClearRequested();
    m_window->RequestReportRefresh();
}
