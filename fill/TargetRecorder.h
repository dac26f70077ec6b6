#pragma once
#include "FillComponent.h"
#include "ProgramTitle.h"
#include "WindowSystem.h"

#include <QPoint>
#include <QString>

/// Target setting without widgets: the mode switch of the button "设置目标" / "保存设置" and the
/// recording of a marker dropped on an input box. The main window feeds it the marker's name and
/// the pointer position; messages go through Dialogs. The main window's side, in short:
///   platform = createPlatformWindowSystem(); windows = OwnWindowsOverlay(*platform);
///   recorder = TargetRecorder(windows, settings); recorder.setMainWindow(windows.idOf(this));
///   each TargetMarker's dropped(name, pos) -> recorder.S1MouseUp(name, pos);
///   filling through TargetFiller(windows, settings).
class TargetRecorder {
public:
    static constexpr int SlotCount = 13;
    /// Milliseconds one drop may wait for the application under the pointer, all calls together.
    static constexpr int RecordBoundMs = 2000;
    static inline const QString NothingReachableMessage =
        QStringLiteral("鼠标处没有找到可以填充的窗口（桌面，或者不支持辅助功能的程序），目标未设置！");
    static inline const QString NoAnswerMessage = QStringLiteral("目标程序没有响应，目标未设置！");
    static inline const QString SetTargetsCaption = QStringLiteral("设置目标");
    static inline const QString SaveTargetsCaption = QStringLiteral("保存设置");
    static inline const QString MainWindowTitle = ProgramTitle();

    TargetRecorder(WindowSystem& windows, FillComponent& settings);

    /// The program's own main window as the window system knows it (0: unknown).
    void setMainWindow(WindowId mainWindow) { m_mainWindow = mainWindow; }

    /// The button with the given caption was pressed. Entering target setting saves and reloads the
    /// settings; leaving it saves them. Returns whether target setting is now on; the caller shows
    /// or hides the markers and sets the caption (SaveTargetsCaption when on). When the file refuses
    /// the save the mode stays as it was and error tells why, for the general error message.
    bool SpeedButton3Click(const QString& caption, QString* error = nullptr);

    /// A mouse button released after pressing on the marker of that name, the pointer at screenPos.
    /// Records the target of the marker's slot or refuses the drop, and tells the operator. A drop
    /// where nothing is reachable, or on an application that does not answer in time, keeps the
    /// slot's target and says so. Returns the slot handled, 0 when nothing was recorded.
    int S1MouseUp(const QString& markerName, QPoint screenPos);

    /// 1..13 for "S1".."S13", 0 for any other name.
    static int slotOfMarker(const QString& markerName);

private:
    void refuse(FillComponentInfo& target, const QString& message);

    WindowSystem& m_windows;
    FillComponent& m_settings;
    WindowId m_mainWindow = 0;
};
