#include "TargetRecorder.h"

#include "Gbk.h"
#include "SettingsFile.h"
#include "ui/Dialogs.h"

namespace {
constexpr int ClassNameLimit = 127;  // the class name is read into a 128-byte buffer

void showWarning(const QString& text)
{
    Dialogs::current().messageBox(text, QStringLiteral("警告信息"), Dialogs::Icon::Warning, Dialogs::Buttons::Ok);
}
}  // namespace

TargetRecorder::TargetRecorder(WindowSystem& windows, FillComponent& settings)
    : m_windows(windows), m_settings(settings)
{
}

int TargetRecorder::slotOfMarker(const QString& markerName)
{
    for (int slot = 1; slot <= SlotCount; ++slot) {
        if (markerName == QStringLiteral("S%1").arg(slot))
            return slot;
    }
    return 0;
}

bool TargetRecorder::SpeedButton3Click(const QString& caption, QString* error)
{
    if (caption == SetTargetsCaption) {
        // A refused save keeps the mode off: the caller shows the error.
        if (!SaveAndReloadSettings(m_settings, error))
            return false;
        m_windows.prepare();
        return true;
    }
    // A refused save keeps the mode on, so that the new targets can still be saved.
    return !SaveSettings(m_settings, error);
}

void TargetRecorder::refuse(FillComponentInfo& target, const QString& message)
{
    // cName keeps "OK": only the window, the class, the offsets and the switch are reset.
    target.ProgramName.clear();
    target.ClassName.clear();
    target.X = 0;
    target.Y = 0;
    target.CanFill = false;
    showWarning(message);
}

int TargetRecorder::S1MouseUp(const QString& markerName, QPoint screenPos)
{
    const int slot = slotOfMarker(markerName);
    if (slot == 0)
        return 0;

    m_windows.prepare();  // connecting, once, is not part of the bound
    WindowDeadline bound(m_windows, RecordBoundMs);
    const WindowId window = m_windows.windowAt(screenPos);
    // Nothing reachable under the pointer (the desktop, or an application that does not show itself
    // to the platform), or no answer: nothing to record, and the slot keeps its target.
    if (window == 0) {
        showWarning(m_windows.timedOut() ? NoAnswerMessage : NothingReachableMessage);
        return 0;
    }

    FillComponentInfo recorded = m_settings.Targets[slot - 1];
    recorded.ClassName = m_windows.className(window).left(ClassNameLimit);

    WindowId top = 0;
    for (WindowId p = m_windows.parent(window); p != 0; p = m_windows.parent(p))
        top = p;
    // A top-level window without a child at that point is its own top-level window: its title is
    // recorded and the offsets are 0, rather than an empty title that would match untitled windows.
    if (top == 0)
        top = window;

    recorded.ProgramName = m_windows.title(top);
    const QRect boxRect = m_windows.windowRect(window);
    const QRect topRect = m_windows.windowRect(top);
    // Half an answer would record a wrong window or place.
    if (m_windows.timedOut()) {
        showWarning(NoAnswerMessage);
        return 0;
    }
    FillComponentInfo& target = m_settings.Targets[slot - 1];
    target = recorded;
    target.X = boxRect.left() - topRect.left();
    target.Y = boxRect.top() - topRect.top();
    target.CanFill = true;
    target.cName = "OK";

    const QString mainMessage = QStringLiteral("不能够设置自己窗体！");
    if (target.ProgramName == Gbk::fromUnicode(MainWindowTitle)) {
        refuse(target, mainMessage);
    } else if (m_mainWindow != 0 && window == m_mainWindow) {
        refuse(target, mainMessage);
    } else if (m_mainWindow != 0 && top == m_mainWindow) {
        refuse(target, QStringLiteral("不能够设置自己窗体！！！"));
    } else {
        showWarning(QStringLiteral("程序：") + Gbk::toUnicode(target.ProgramName) + QStringLiteral("\r\n") +
                    QStringLiteral("类  ：") + Gbk::toUnicode(target.ClassName) + QStringLiteral("\r\n") +
                    QStringLiteral("状态：") + Gbk::toUnicode(target.cName) + QStringLiteral("\r\n") +
                    QStringLiteral("坐标：") + QString::number(target.X) + QLatin1Char(':') +
                    QString::number(target.Y));
    }
    return slot;
}
