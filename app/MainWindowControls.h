#pragma once
#include "DpiScale.h"

#include <QList>

class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TargetMarker;

/// Builds the main window's controls in their places: the desk and its titles, the card with its
/// fields, the foreigner's view, the target markers, the card-number panel, the buttons and the
/// tray menu. The controls belong to the window; the ones it keeps working with are handed back.
class MainWindowControls {
public:
    MainWindowControls(QWidget& window, const DpiScale& scale);

    QList<TargetMarker*> markers;  // S1 to S13
    QList<QWidget*> residentView;  // shown for a resident card only
    QList<QLabel*> foreignerLabels;
    QList<QWidget*> permitView;  // the residence permit's own fields, shown for a permit only
    QPushButton* startButton = nullptr;
    QPushButton* exitButton = nullptr;
    QMenu* pop1 = nullptr;

private:
    template <class Control> Control* place(const char* name, int left, int top, int width, int height);
    QLabel* label(const char* name, const QString& text, int left, int top, int width, int height);
    QLineEdit* edit(const char* name, int left, int top, int width, int height);
    QPlainTextEdit* memo(const char* name, int left, int top, int width, int height);
    QPushButton* button(const char* name, const QString& text, int left);

    QWidget& m_window;
    const DpiScale& m_scale;
};
