#pragma once
#include <QStringList>

class QWidget;

/// The longest texts each of the main window's controls has to show whole (18-character numbers,
/// 15-character names, 35-character addresses, 42-byte nationality names with their code,
/// 40-character English names, the longest region with a check message), and the fitting of the
/// controls' fonts to them once the controls are built, from the fonts this machine has.
namespace LongestTexts {
/// Empty: the control shows only fixed texts of its own.
QStringList of(const QString& objectName);
/// Shrinks the font of each control of window named in the table until its longest texts fit.
void fitMainWindow(QWidget& window);
}  // namespace LongestTexts
