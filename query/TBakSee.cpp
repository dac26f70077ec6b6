/*
 * Builds the backup-choice dialog: a fixed-size list of recorded backups whose database file still
 * exists, a blue label holding the chosen path, and buttons to browse by hand, view or cancel.
 * Each programmatic show recentres the dialog on its parent's window and refills the list through
 * FormShow. Selecting a row writes that row's path, passed through entryPath, into Label2, and the
 * browse button writes a picked file there instead. chosenPath reads Label2 back after the dialog
 * closes, so the label, not the list selection, carries the result, and it survives from one
 * showing to the next.
 */
#include "TBakSee.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeWidget>

#include "DirectSettings.h"
#include "ExportNames.h"
#include "Gbk.h"
#include "ui/Dialogs.h"

TBakSee::TBakSee(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TBakSee"));
    setWindowTitle(QStringLiteral("备份查看"));
    setFixedSize(445, 248);
    const QString blue = QStringLiteral("color: blue;");
    QFont font14 = font();
    font14.setPixelSize(14);

    auto* label1 = new QLabel(QStringLiteral("请选择要查看的数据"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    label1->setStyleSheet(blue);
    label1->setFont(font14);
    label1->setGeometry(8, 6, 429, 18);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("mlist"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));  // grid lines
    m_list->setHeaderLabels({QStringLiteral("备份日期"), QStringLiteral("数据库文件")});
    m_list->setColumnWidth(0, 125);
    m_list->setColumnWidth(1, 200);
    m_list->setGeometry(8, 28, 429, 150);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TBakSee::mlistSelectItem);

    m_label2 = new QLabel(this);
    m_label2->setObjectName(QStringLiteral("Label2"));
    m_label2->setStyleSheet(blue);
    m_label2->setFont(font14);
    m_label2->setGeometry(8, 184, 429, 18);

    auto button = [this](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(x, 212, 100, 28);
        return b;
    };
    connect(button("BitBtn3", QStringLiteral("手动浏览"), 8), &QPushButton::clicked, this, &TBakSee::BitBtn3Click);
    QPushButton* ok = button("OKBtn", QStringLiteral("查  看"), 229);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(button("CancelBtn", QStringLiteral("取  消"), 337), &QPushButton::clicked, this, &QDialog::reject);
}

QString TBakSee::chosenPath() const
{
    return m_label2->text();
}

void TBakSee::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows started by the program (show or exec) recentre and refill the list; spontaneous
    // ones from the window system, such as restoring a minimised window, leave the list and
    // position alone.
    if (!event->spontaneous()) {
        if (parentWidget())
            move(parentWidget()->window()->geometry().center() - rect().center());
        FormShow();
    }
}

void TBakSee::FormShow()
{
    // Without the blocker, clear() would emit itemSelectionChanged, and mlistSelectItem would then
    // blank Label2 with the empty selection.
    const QSignalBlocker quiet(m_list);  // emptying the list keeps the remembered Label2
    m_list->clear();
    for (const DirectSettings::Backup& b : DirectSettings::backups()) {
        const QString mdb = Gbk::toUnicode(b.mdb);
        // A backup whose database file is gone from disk gets no row, so every listed entry can be
        // opened.
        if (!QFileInfo::exists(mdb))
            continue;
        m_list->addTopLevelItem(new QTreeWidgetItem({Gbk::toUnicode(b.date), mdb}));
    }
}

QString TBakSee::entryPath(const QString& mdb)
{
    // Example: "D:\BAK\A.MDB.OLD" has ".MDB" at index 8, so left(12) gives "D:\BAK\A.MDB";
    // "D:\BAK\A" has no ".MDB" and becomes "D:\BAK\A.MDB". The search is case-sensitive.
    const qsizetype at = mdb.indexOf(QStringLiteral(".MDB"));
    return at >= 0 ? mdb.left(at + 4) : mdb + QStringLiteral(".MDB");
}

void TBakSee::mlistSelectItem()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    // An empty selection clears Label2, so chosenPath then returns an empty string.
    m_label2->setText(selected.isEmpty() ? QString() : entryPath(selected.first()->text(1)));
}

void TBakSee::BitBtn3Click()
{
    const QString path =
        Dialogs::current().openFile(QStringLiteral("手动浏览"), QString(), QStringLiteral("数据库文件(*.mdb)"));
    // A cancelled browse returns an empty path and keeps the previous choice. Otherwise the picked
    // path replaces Label2 after it goes through ExportNames' asciiUpper and withExtension with
    // ".MDB".
    if (!path.isEmpty())
        m_label2->setText(ExportNames::withExtension(ExportNames::asciiUpper(path), QStringLiteral(".MDB")));
}
