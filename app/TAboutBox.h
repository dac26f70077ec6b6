#pragma once
#include <QDialog>

class QLabel;
class QTimer;

/// The about box "关于Quellry": the program's name, version and maker, with a text about the
/// maker that scrolls upwards and stands still while the pointer rests on it.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    /// One step of the scrolling: one pixel up, from the bottom again once it has left the top.
    void Timer1Timer();
    QLabel* scrollingText() const { return m_text; }
    QTimer* timer() const { return m_timer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_panel = nullptr;
    QLabel* m_text = nullptr;
    QTimer* m_timer = nullptr;
};
