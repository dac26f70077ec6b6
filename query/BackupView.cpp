#include "BackupView.h"

#include <QFileInfo>
#include <QLabel>
#include <QStorageInfo>
#include <QToolButton>

#include "AuditTrail.h"
#include "Clock.h"
#include "CountQuery.h"
#include "DirectSettings.h"
#include "ExportNames.h"
#include "Gbk.h"
#include "ProgramFolder.h"
#include "TBakSee.h"
#include "TFreport.h"
#include "ui/AdminGate.h"
#include "ui/Dialogs.h"

namespace {

const QString Prompt = QStringLiteral("提示信息");

void warn(const QString& text)
{
    Dialogs::current().messageBox(text, Prompt, Dialogs::Icon::Warning);
}

const QString ConnectionFailed = QStringLiteral("数据库连接失败，不能查看！");

// The store's reason in words the operator can act on; the engine's own text is English and
// names statements, so it is not shown.
QString refusal(BackupFile::Refusal why)
{
    switch (why) {
    case BackupFile::Refusal::NotADatabase:
        return QStringLiteral("所选文件不是数据库文件，不能查看！");
    case BackupFile::Refusal::Damaged:
        return QStringLiteral("所选数据库文件已损坏，不能查看！");
    case BackupFile::Refusal::NotOurData:
        return QStringLiteral("所选数据库中没有身份证人员和验证记录的数据，不能查看！");
    case BackupFile::Refusal::None:
        return {};
    default:
        return ConnectionFailed;
    }
}

}  // namespace

BackupView::BackupView(TFreport* window, QWidget* dialogParent)
    : QObject(window), m_window(window), m_bakSee(new TBakSee(dialogParent)), m_backup(std::make_unique<BackupFile>())
{
}

BackupView::~BackupView() = default;

bool BackupView::showingBackup() const
{
    return m_window->IDSet()->source() == m_backup->source();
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
    // Asked once for the backup and the emptying that may follow it.
    if (!AdminGate::pass(QStringLiteral("数据备份")))
        return;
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
    AuditTrail::record(QStringLiteral("数据备份"), dest);

    if (Dialogs::current().messageBox(
            QStringLiteral("数据备份完毕，是否清除原有数据？\n\r(清除后不能恢复，只能够查看)"),
            QStringLiteral("确认信息"), Dialogs::Icon::Warning, Dialogs::Buttons::YesNo) != Dialogs::Yes)
        return;
    // Errors while clearing are swallowed, but the two tables are emptied together or not at
    // all: never holders without their checks or checks without their holders.
    AuditTrail::record(QStringLiteral("清除数据"), m_window->mainSource().emptyRecords()
                                                       ? QStringLiteral("备份到%1后清除").arg(dest)
                                                       : QStringLiteral("清除失败"));
    clearDetails();
    m_window->ToolButton8Click();
}

void BackupView::ToolButton12Click()
{
    if (!AdminGate::pass(QStringLiteral("查看备份")))
        return;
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
    // Tried first: a file that fails leaves the window on what it showed.
    const QString why = refusal(m_backup->trial(path, m_window->IDSet()->query(), TFreport::HolderRowCap));
    if (refused)
        *refused = why.isEmpty() ? ConnectionFailed : why;
    if (!why.isEmpty())
        return false;

    m_window->attachAll(m_backup->source());  // closes the data sets first
    if (!m_backup->open(path))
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
    AuditTrail::record(QStringLiteral("查看备份"), path);
    return true;
}

void BackupView::ToolButton13Click()
{
    m_window->attachAll(m_window->mainSource());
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
