#include "QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_owner;

// Lowers the program's visible topmost windows for the lifetime of the object.
class TopmostLowered {
public:
    TopmostLowered()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) {
                m_lowered.append(w);
                setOnTop(w, false);
            }
        }
    }
    ~TopmostLowered()
    {
        for (const QPointer<QWidget>& w : m_lowered)
            if (w)
                setOnTop(w, true);
    }
    TopmostLowered(const TopmostLowered&) = delete;
    TopmostLowered& operator=(const TopmostLowered&) = delete;

private:
    static void setOnTop(QWidget* w, bool onTop)
    {
        // Changing window flags hides the window; show it again in place.
        const QRect geometry = w->geometry();
        w->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
        w->setGeometry(geometry);
        w->show();
    }
    QList<QPointer<QWidget>> m_lowered;
};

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
    QMessageBox box(toQt(icon), caption, plainLineBreaks(text), toQt(buttons), g_owner);
    if (buttons == Buttons::OkCancel || buttons == Buttons::YesNoCancel)
        box.setEscapeButton(QMessageBox::Cancel);
    return toAnswer(box.exec());
}

QString QtDialogs::openFile(const QString& title, const QString& dir, const QString& filter, QString* selectedFilter)
{
    return QFileDialog::getOpenFileName(g_owner, title, dir, filter, selectedFilter);
}

QString QtDialogs::saveFile(const QString& title, const QString& dir, const QString& proposedName,
                            const QString& filter, QString* selectedFilter)
{
    const QString start = proposedName.isEmpty() ? dir : dir + QLatin1Char('/') + proposedName;
    return QFileDialog::getSaveFileName(g_owner, title, start, filter, selectedFilter);
}

QString QtDialogs::chooseFolder(const QString& title, const QString& dir)
{
    return QFileDialog::getExistingDirectory(g_owner, title, dir);
}

QString QtDialogs::openPicture(const QString& title, const QString& dir)
{
    return QFileDialog::getOpenFileName(g_owner, title, dir,
                                        QStringLiteral("Pictures (*.bmp *.jpg *.jpeg *.png *.gif);;All files (*)"));
}
