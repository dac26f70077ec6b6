/*
 * Builds the central database group with fixed child geometry and writes its settings the moment
 * the user changes them. The checkbox's click and each line edit's editingFinished call save,
 * which writes only when the shown values differ from the file and reloads the file after a
 * refused write. showEvent reloads the file each time the group appears. The connection test runs
 * CentralDatabase::test on its own thread with a shared result, and the GUI-thread handler
 * restores the button, shows the message and emits tested.
 */
#include "CentralSetupGroup.h"

#include "CentralDatabase.h"
#include "DirectSettings.h"
#include "GeneralError.h"
#include "ui/Dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QThread>

#include <memory>

CentralSetupGroup::CentralSetupGroup(QWidget* parent) : QGroupBox(QStringLiteral("中心数据库"), parent)
{
    setObjectName(QStringLiteral("CentralGroup"));
    // Appended to each tooltip, since none of these settings applies before the next start.
    const QString atStart = QStringLiteral("更改在下次启动程序时生效。");
    m_enabled = new QCheckBox(QStringLiteral("上传"), this);
    m_enabled->setObjectName(QStringLiteral("CentralCheckBox"));
    m_enabled->setGeometry(8, 20, 52, 18);
    m_enabled->setToolTip(QStringLiteral("每次验证都上传到中心数据库，供各柜台共同查询。\n") + atStart);
    auto* stationLabel = new QLabel(QStringLiteral("站名"), this);
    stationLabel->setGeometry(62, 21, 30, 18);
    m_station = new QLineEdit(this);
    m_station->setObjectName(QStringLiteral("CentralStation"));
    m_station->setGeometry(92, 18, 100, 22);
    m_station->setToolTip(QStringLiteral("本柜台在中心库中的名称；不填则用本机名。\n") + atStart);
    m_test = new QPushButton(QStringLiteral("测试连接"), this);
    m_test->setObjectName(QStringLiteral("CentralTestButton"));
    m_test->setGeometry(198, 18, 84, 22);
    auto* connectionLabel = new QLabel(QStringLiteral("连接"), this);
    connectionLabel->setGeometry(8, 47, 30, 18);
    m_connection = new QLineEdit(this);
    m_connection->setObjectName(QStringLiteral("CentralConnection"));
    m_connection->setGeometry(40, 44, 242, 22);
    m_connection->setPlaceholderText(QStringLiteral("host=服务器 dbname=库名 user=用户名"));
    m_connection->setToolTip(QStringLiteral("PostgreSQL 连接字符串；密码写在 ~/.pgpass 中，不写在这里。\n") + atStart);

    // clicked and editingFinished are user signals: setChecked and setText in load() emit neither,
    // so loading never triggers a save.
    connect(m_enabled, &QCheckBox::clicked, this, &CentralSetupGroup::save);
    connect(m_station, &QLineEdit::editingFinished, this, &CentralSetupGroup::save);
    connect(m_connection, &QLineEdit::editingFinished, this, &CentralSetupGroup::save);
    connect(m_test, &QPushButton::clicked, this, &CentralSetupGroup::testConnection);
}

void CentralSetupGroup::showEvent(QShowEvent* event)
{
    // Loading before the base event means every showing starts from the file, discarding text that
    // was never saved.
    load();
    QGroupBox::showEvent(event);
}

void CentralSetupGroup::load()
{
    const DirectSettings::Central c = DirectSettings::central();
    m_enabled->setChecked(c.enabled);
    m_station->setText(c.station);
    m_connection->setText(c.connection);
    // Shows the start of a long connection text instead of its end.
    m_connection->setCursorPosition(0);
}

void CentralSetupGroup::save()
{
    const DirectSettings::Central shown{m_enabled->isChecked(), m_connection->text(), m_station->text()};
    const DirectSettings::Central stored = DirectSettings::central();
    // The shown texts are trimmed before comparing, so an edit that only adds surrounding spaces
    // to the stored value writes nothing.
    if (shown.enabled == stored.enabled && shown.connection.trimmed() == stored.connection &&
        shown.station.trimmed() == stored.station)
        return;
    QString error;
    if (DirectSettings::setCentral(shown, &error))
        return;
    ShowGeneralError(error);
    // After a refused write the controls show the file again instead of the rejected values.
    load();  // what the next start will find
}

void CentralSetupGroup::testConnection()
{
    // Up to the connection timeout on an unreachable server: beside the dialog, not in it.
    const QString connection = m_connection->text();
    // Shared ownership lets the result outlive both the thread's lambda and the finished handler,
    // whichever ends last.
    auto result = std::make_shared<std::pair<bool, QString>>();
    QThread* worker = QThread::create([connection, result] {
        QString message;
        result->first = CentralDatabase::test(connection, &message);
        result->second = message;
    });
    m_test->setEnabled(false);
    m_test->setText(QStringLiteral("正在连接…"));
    // The group can be destroyed while a slow test runs; the QPointer lets the handler notice
    // that.
    QPointer<CentralSetupGroup> self(this);
    connect(worker, &QThread::finished, this, [self, worker, result] {
        // The thread object is released before the check, so it is freed even when the group is
        // gone.
        worker->deleteLater();
        if (!self)
            return;
        self->m_test->setEnabled(true);
        self->m_test->setText(QStringLiteral("测试连接"));
        Dialogs::current().messageBox(result->second, QStringLiteral("中心数据库"),
                                      result->first ? Dialogs::Icon::Information : Dialogs::Icon::Warning);
        // Emitted only after messageBox returns.
        emit self->tested(result->first, result->second);
    });
    worker->start();
}
