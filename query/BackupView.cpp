#include "BackupView.h"

#include <QFileInfo>
#include <QLabel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStorageInfo>
#include <QToolButton>

#include "CardStore.h"
#include "Clock.h"
#include "CountQuery.h"
#include "DirectSettings.h"
#include "ExportNames.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "TBakSee.h"
#include "TFreport.h"
#include "ui/Dialogs.h"

namespace {

const QString Prompt = QStringLiteral("提示信息");

void warn(const QString& text)
{
    Dialogs::current().messageBox(text, Prompt, Dialogs::Icon::Warning);
}

const QString ConnectionFailed = QStringLiteral("数据库连接失败，不能查看！");

// Read-only, so that viewing can never change a backup; the probe makes a file that is no
// database fail here and not at the first list.
bool openReadOnly(QSqlDatabase& db, const QString& path, QSqlError* error = nullptr)
{
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        if (error)
            *error = db.lastError();
        return false;
    }
    QSqlQuery probe(db);
    if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && probe.next())
        return true;
    if (error)
        *error = probe.lastError();
    db.close();
    return false;
}

const QString NotOurData = QStringLiteral("所选数据库中没有身份证人员和验证记录的数据，不能查看！");

// The engine's reason in words the operator can act on; its own text is English and names
// statements, so it is not shown.
QString refusal(const QSqlError& error)
{
    // the primary code, also of an extended one
    switch (error.nativeErrorCode().toInt() & 0xFF) {
    case 26: // SQLITE_NOTADB
        return QStringLiteral("所选文件不是数据库文件，不能查看！");
    case 11: // SQLITE_CORRUPT
        return QStringLiteral("所选数据库文件已损坏，不能查看！");
    case 1: // SQLITE_ERROR: here, a table or column that the lists read is missing
        return NotOurData;
    default:
        return ConnectionFailed;
    }
}

// Runs on the trial connection what the window runs once it shows the file (the holder list
// with its sort, the checks, both counts), so that a file without our tables, or damaged where
// these read, is refused before the switch. Empty when the file will do.
QString trialRefusal(TFreport* window, const QString& connection)
{
    const QSqlDatabase db = QSqlDatabase::database(connection, false);
    const QString statements[] = {window->IDSet()->statement() + QStringLiteral(" LIMIT 30"),
                                  window->TimeSet()->statement(), TFreport::CheckCount, TFreport::HolderCount};
    for (const QString& statement : statements) {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        bool ok = q.prepare(statement);
        if (ok && statement.contains(QStringLiteral(":IDCardNum")))
            q.bindValue(QStringLiteral(":IDCardNum"), QString());
        ok = ok && q.exec();
        while (ok && q.next()) {
        }
        if (!ok || q.lastError().isValid())
            return refusal(q.lastError());
    }
    // The holder count may be answered by a kept figure of the file's own instead.
    CountQuery holders(QStringLiteral("trial"));
    holders.attach(connection);
    holders.copyShortcuts(*window->ADOQuery1());
    holders.setStatement(TFreport::HolderCount);
    return holders.open() ? QString() : NotOurData;
}

} // namespace

BackupView::BackupView(TFreport* window, QWidget* dialogParent)
    : QObject(window), m_window(window), m_bakSee(new TBakSee(dialogParent)),
      m_seeConnection(QStringLiteral("SeeDcon-%1").arg(quintptr(this), 0, 16))
{
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_seeConnection);
}

BackupView::~BackupView()
{
    QSqlDatabase::database(m_seeConnection, false).close();
    QSqlDatabase::removeDatabase(m_seeConnection);
}

bool BackupView::showingBackup() const
{
    return m_window->IDSet()->connectionName() == m_seeConnection;
}

void BackupView::setButtons(bool showingBackup)
{
    m_window->findChild<QToolButton*>(QStringLiteral("ToolButton11"))->setEnabled(!showingBackup);
    m_window->findChild<QToolButton*>(QStringLiteral("ToolButton13"))->setEnabled(showingBackup);
}

void BackupView::clearDetails()
{
    for (const char* name : {"sName", "sSex", "sFolk", "sBirthday", "sAddress", "sIDNumber"}) {
        if (auto* l = m_window->findChild<QLabel*>(QString::fromLatin1(name)))
            l->clear();
    }
    if (auto* photo = m_window->findChild<QLabel*>(QStringLiteral("Image2")))
        photo->hide();
    // The preview showed a holder of the data just cleared or left.
    emit m_window->reportPreviewClearRequested();
}

void BackupView::ToolButton11Click()
{
    const QDateTime now = Clock::current().now();
    const QString chosen = Dialogs::current().saveFile(QStringLiteral("数据库备份"), QString(),
                                                       now.toString(QStringLiteral("yyyyMMddhhmmss")),
                                                       QStringLiteral("数据库文件(*.mdb)"));
    if (chosen.isEmpty())
        return;
    const QString dest = ExportNames::withExtension(ExportNames::asciiUpper(chosen), QStringLiteral(".MDB"));
    if (QFileInfo::exists(dest)) {
        warn(QStringLiteral("文件已存在，请重新操作，存储为其他文件！"));
        return;
    }
    const QString src = ProgramFolder::file(QString::fromLatin1("qlid.mdb"));
    if (ExportNames::asciiUpper(src) == dest) {
        warn(QStringLiteral("不能够自身拷贝！"));
        return;
    }
    // A folder whose file system cannot be asked (it does not exist) is left to the copy, which
    // then fails with the engine's own reason.
    const QStorageInfo volume(QFileInfo(dest).absolutePath());
    if (volume.isValid() && QFileInfo(src).size() >= volume.bytesAvailable()) {
        warn(QStringLiteral("目标磁盘空间不足，不能备份！"));
        return;
    }

    // A failed copy is told and neither recorded nor followed by the clearing question.
    QString error = QStringLiteral("no copy function");
    if (!m_copier || !m_copier(dest, &error)) {
        warn(QStringLiteral("数据备份失败！\n\r") + error);
        return;
    }
    if (DirectSettings::appendBackup(Gbk::fromUnicode(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
                                     Gbk::fromUnicode(dest), &error) == 0) {
        warn(QStringLiteral("数据已备份到") + dest + QStringLiteral("，但备份记录写不进FillInfo.ini！\n\r") + error);
        return;
    }

    if (Dialogs::current().messageBox(
            QStringLiteral("数据备份完毕，是否清除原有数据？\n\r(清除后不能恢复，只能够查看)"),
            QStringLiteral("确认信息"), Dialogs::Icon::Warning, Dialogs::Buttons::YesNo) != Dialogs::Yes)
        return;
    // Errors while clearing are swallowed, but the two tables are emptied together or not at
    // all: never holders without their checks or checks without their holders.
    CardStore::EmptyRecords(QSqlDatabase::database(m_window->mainConnection(), false));
    clearDetails();
    m_window->ToolButton8Click();
}

void BackupView::ToolButton12Click()
{
    if (m_bakSee->exec() != QDialog::Accepted)
        return;
    const QString path = m_bakSee->chosenPath();
    if (path.isEmpty()) {
        warn(QStringLiteral("没有选择数据库文件，不能查看！"));
        return;
    }
    if (!QFileInfo::exists(path)) {
        warn(QStringLiteral("文件不存在，不能查看！"));
        return;
    }
    QString refused;
    if (!viewBackup(path, &refused))
        warn(refused);
}

bool BackupView::viewBackup(const QString& path, QString* refused)
{
    // Tried on a connection of its own first: a file that fails leaves the window on what it showed.
    const QString trialName = m_seeConnection + QStringLiteral("-trial");
    QString why;
    {
        QSqlDatabase trial = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), trialName);
        QSqlError error;
        if (!openReadOnly(trial, path, &error))
            why = refusal(error);
        else
            why = trialRefusal(m_window, trialName);
        trial.close();
    }
    QSqlDatabase::removeDatabase(trialName);
    if (refused)
        *refused = why.isEmpty() ? ConnectionFailed : why;
    if (!why.isEmpty())
        return false;

    m_window->attachAll(m_seeConnection); // closes the data sets first
    QSqlDatabase see = QSqlDatabase::database(m_seeConnection, false);
    see.close();
    if (!openReadOnly(see, path))
        return false;

    QString error;
    QueryDataSet* holders = m_window->IDSet();
    holders->setFilterText(QString());
    holders->setFiltered(false);
    if (!holders->open(&error))
        emit m_window->generalError(error);
    QueryDataSet* checks = m_window->TimeSet();
    checks->setFilterText(QString());
    checks->setFiltered(false);
    if (!m_window->ADOQuery1()->open(&error))
        emit m_window->generalError(error);
    checks->close();
    if (!checks->open(&error))
        emit m_window->generalError(error);
    // The counts are the backup's at once, whether or not the window was active when the rows came.
    m_window->ShowCounts();
    setButtons(true);
    return true;
}

void BackupView::ToolButton13Click()
{
    m_window->attachAll(m_window->mainConnection());
    QString error;
    if (!m_window->ADOQuery1()->open(&error))
        emit m_window->generalError(error);
    if (!m_window->TimeSet()->open(&error))
        emit m_window->generalError(error);
    if (!m_window->IDSet()->open(&error))
        emit m_window->generalError(error);
    clearDetails();
    m_window->ToolButton8Click();
    m_window->ShowCounts();
    setButtons(false);
}
