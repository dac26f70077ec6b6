#pragma once
#include <QStringList>

class QFont;
class QWidget;

/// Whether a text shows whole in a control with the fonts this machine has, and the font size
/// that makes the longest realistic texts fit a control whose place and size are fixed.
/// Labels (word-wrapped ones over several lines), line edits, plain-text boxes and buttons.
class TextFit {
public:
    /// True when every line of text shows whole inside the control's text area.
    static bool fits(const QWidget* w, const QString& text);
    /// Makes the control's font smaller, a pixel at a time and down to minPixels, until each of
    /// texts fits; the control keeps its place and size. False: even minPixels does not do.
    static bool shrinkToFit(QWidget* w, const QStringList& texts, int minPixels = 8);
    /// For a text just put into the control: its font at the size it was designed with, made
    /// smaller only as far as this text needs (a long name shrinks, a short one keeps the size).
    static void fitShownText(QWidget* w, const QString& text, int minPixels = 8);
    /// The width a single line of text takes in font, as drawn (with the glyphs' overhang).
    static int lineWidth(const QFont& font, const QString& text);
};
