#include "QtDialogs.h"

#include "WindowStacking.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace {
QPointer<QWidget> g_owner;
QString g_lastFolder;  // the folder of the last file or folder chosen in this run

// Lowers the program's visible topmost windows for the lifetime of the object.
class TopmostLowered {
public:
    TopmostLowered()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
                m_lowered.append(w);
                WindowStacking::setTopmost(w, false);
            }
        }
    }
    ~TopmostLowered()
    {
        for (const QPointer<QWidget>& w : m_lowered)
            if (w)
                WindowStacking::setTopmost(w, true);
    }
    TopmostLowered(const TopmostLowered&) = delete;
    TopmostLowered& operator=(const TopmostLowered&) = delete;

private:
    QList<QPointer<QWidget>> m_lowered;
};

// A box shown from a dialog belongs to that dialog: the window manager keeps it over the dialog,
// and the dialog's own run goes on beneath it.
QWidget* boxParent()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->isVisible())
        return modal;
    return g_owner;
}

QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Error:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons toQt(Dialogs::Buttons buttons)
{
    switch (buttons) {
    case Dialogs::Buttons::Ok:
        return QMessageBox::Ok;
    case Dialogs::Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Dialogs::Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Dialogs::Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The window manager writes the caption in the box's title bar, beside its icon and three
// buttons. A box sized for a short message alone is narrower than that and showed "中心…库":
// a spacer row below the message widens it to hold the caption.
void makeRoomForCaption(QMessageBox& box)
{
    QFont bold = box.font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + QtDialogs::TitleBarRoomLines * metrics.height();
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

int toAnswer(int qtButton)
{
    switch (qtButton) {
    case QMessageBox::Cancel:
        return Dialogs::Cancel;
    case QMessageBox::Yes:
        return Dialogs::Yes;
    case QMessageBox::No:
        return Dialogs::No;
    default:
        return Dialogs::Ok;
    }
}
}  // namespace

void QtDialogs::setOwner(QWidget* owner)
{
    g_owner = owner;
}

QWidget* QtDialogs::owner()
{
    return g_owner;
}

QString QtDialogs::plainLineBreaks(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\n\r"), QLatin1String("\n"));
    return t;
}

int QtDialogs::messageBox(const QString& text, const QString& caption, Icon icon, Buttons buttons)
{
    TopmostLowered lowered;
    QMessageBox box(toQt(icon), caption, plainLineBreaks(text), toQt(buttons), boxParent());
    if (buttons == Buttons::OkCancel || buttons == Buttons::YesNoCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    makeRoomForCaption(box);
    return toAnswer(box.exec());
}

void QtDialogs::rememberFolder(const QString& folder)
{
    g_lastFolder = folder;
}

QString QtDialogs::startFolder(const QString& dir)
{
    // A folder the caller names; else the last folder used; else the user's documents. Never the
    // file system's root, where the operator has nothing to find and nothing to write.
    if (!dir.isEmpty() && dir != QLatin1String("/") && QFileInfo(dir).isDir())
        return dir;
    if (!g_lastFolder.isEmpty() && QFileInfo(g_lastFolder).isDir())
        return g_lastFolder;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QFileInfo(documents).isDir())
        return documents;
    return QDir::homePath();
}

namespace {
QString remembered(const QString& chosen, bool isFolder)
{
    if (!chosen.isEmpty())
        g_lastFolder = isFolder ? chosen : QFileInfo(chosen).absolutePath();
    return chosen;
}

// Save dialogs whose callers ask their own overwrite question (or refuse an existing file): the
// dialog does not ask one first.
bool callerAsksOverwrite(const QString& title)
{
    static const QStringList titles{QStringLiteral("导出文件"), QStringLiteral("导出照片"),
                                    QStringLiteral("数据库备份")};
    return titles.contains(title);
}
}  // namespace

QString QtDialogs::openFile(const QString& title, const QString& dir, const QString& filter, QString* selectedFilter)
{
    return remembered(QFileDialog::getOpenFileName(boxParent(), title, startFolder(dir), filter, selectedFilter),
                      false);
}

QString QtDialogs::saveFile(const QString& title, const QString& dir, const QString& proposedName,
                            const QString& filter, QString* selectedFilter)
{
    const QString folder = startFolder(dir);
    const QString start = proposedName.isEmpty() ? folder : folder + QLatin1Char('/') + proposedName;
    QFileDialog::Options options;
    if (callerAsksOverwrite(title))
        options |= QFileDialog::DontConfirmOverwrite;
    return remembered(QFileDialog::getSaveFileName(boxParent(), title, start, filter, selectedFilter, options), false);
}

QString QtDialogs::chooseFolder(const QString& title, const QString& dir)
{
    return remembered(QFileDialog::getExistingDirectory(boxParent(), title, startFolder(dir)), true);
}

QString QtDialogs::openPicture(const QString& title, const QString& dir)
{
    return remembered(
        QFileDialog::getOpenFileName(boxParent(), title, startFolder(dir),
                                     QStringLiteral("图片文件 (*.bmp *.jpg *.jpeg *.png *.gif);;所有文件 (*)")),
        false);
}
