#include "TargetMarker.h"

#include <QApplication>
#include <QMouseEvent>

TargetMarker::TargetMarker(int slot, QWidget* parent) : QLabel(parent), m_slot(slot)
{
    setObjectName(QStringLiteral("S%1").arg(slot));
    setText(QString::number(slot));
    setFixedSize(Width, Height);
    setAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("宋体"));
    font.setPixelSize(13);
    font.setBold(true);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    setPalette(palette);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    hide();
}

void TargetMarker::showForTargetSetting(const QList<TargetMarker*>& markers, bool targetSetting,
                                        bool cardNumberPanelShown)
{
    for (TargetMarker* marker : markers)
        marker->setVisible(targetSetting && (marker->slot() <= 10 || cardNumberPanelShown));
}

void TargetMarker::mousePressEvent(QMouseEvent* event)
{
    // Qt holds the mouse for the pressed widget until release, for any button; only the left
    // button starts a drag.
    m_pressed = event->button();
    if (event->button() == Qt::LeftButton && !m_dragCursor) {
        QApplication::setOverrideCursor(Qt::DragMoveCursor);
        m_dragCursor = true;
    }
    event->accept();
}

void TargetMarker::mouseReleaseEvent(QMouseEvent* event)
{
    const Qt::MouseButton pressed = m_pressed;
    m_pressed = Qt::NoButton;
    if (m_dragCursor) {
        QApplication::restoreOverrideCursor();
        m_dragCursor = false;
    }
    event->accept();
    if (pressed == Qt::NoButton)
        return;
    // Without the left button nothing holds the mouse for the marker: a release elsewhere belongs to
    // whatever window is there, and only a release on the marker itself reaches it.
    if (pressed != Qt::LeftButton && !rect().contains(event->position().toPoint()))
        return;
    emit dropped(objectName(), event->globalPosition().toPoint());
}
