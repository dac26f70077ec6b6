#pragma once
#include <QLabel>
#include <QList>

/// One of the thirteen numbered markers (`S1`..`S13`) of target setting. The operator presses the
/// left button on it, moves to an input box of another application and releases there; the marker
/// keeps the mouse meanwhile, so the release is reported wherever the pointer is.
class TargetMarker final : public QLabel {
    Q_OBJECT
public:
    static constexpr int Width = 22;
    static constexpr int Height = 18;

    /// slot 1..13: object name "S<slot>", caption "<slot>"; hidden until target setting is on.
    TargetMarker(int slot, QWidget* parent = nullptr);

    int slot() const { return m_slot; }

    /// Shows the markers for target setting: 1 to 10 always, 11 to 13 only with the card-number
    /// panel shown; hides them all when target setting is off.
    static void showForTargetSetting(const QList<TargetMarker*>& markers, bool targetSetting,
                                     bool cardNumberPanelShown);

signals:
    /// A mouse button was released after pressing on this marker (the handler S1MouseUp).
    void dropped(const QString& markerName, QPoint screenPos);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_slot;
    Qt::MouseButton m_pressed = Qt::NoButton;
    bool m_dragCursor = false;
};
