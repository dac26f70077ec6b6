/*
 * Decides whether text fits a control as that control lays it out, and shrinks the control's font
 * until it does. fitsFont measures by widget kind (label, line edit, plain text box, combo box,
 * button), with lineWidth as the common single-line width. fits uses the current font and
 * shrinkToFit steps the pixel size down. fitShownText first restores the size stored on the
 * control, so a shorter text can grow back.
 */
#include "TextFit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QVariant>

namespace {
// QLineEdit draws its text this far inside the contents rectangle on each side (its source's
// horizontalMargin and verticalMargin).
constexpr int LineEditMarginX = 2;
constexpr int LineEditMarginY = 1;

// Rebuilds the frame option as QLineEdit's painting does, so the rectangle is the one its text is
// drawn in: the style's contents rect, less the text margins and the fixed margins above.
QRect lineEditTextArea(const QLineEdit* e)
{
    QStyleOptionFrame option;
    option.initFrom(e);
    option.rect = e->contentsRect();
    option.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, e) : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &option, e);
    r = r.marginsRemoved(e->textMargins());
    return r.adjusted(LineEditMarginX, LineEditMarginY, -LineEditMarginX, -LineEditMarginY);
}

bool fitsFont(const QWidget* w, const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        QRect area = label->contentsRect();
        const int margin = label->margin();
        area.adjust(margin, margin, -margin, -margin);
        // Rich text is laid out in a QTextDocument with the candidate font; half a pixel of slack
        // absorbs fractional layout sizes.
        if (label->textFormat() == Qt::RichText || Qt::mightBeRichText(text)) {
            QTextDocument doc;
            doc.setDefaultFont(font);
            doc.setDocumentMargin(0);
            doc.setHtml(text);
            if (label->wordWrap())
                doc.setTextWidth(area.width());
            return doc.idealWidth() <= area.width() + 0.5 && doc.size().height() <= area.height() + 0.5;
        }
        if (label->wordWrap()) {
            // For word-wrapped plain text, a very tall rectangle lets the bounding box report the
            // height the wrapped text needs.
            const QRect need = fm.boundingRect(QRect(0, 0, area.width(), 100000), Qt::TextWordWrap, text);
            return need.width() <= area.width() && need.height() <= area.height();
        }
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            if (TextFit::lineWidth(font, line) > area.width())
                return false;
        // One line: its ink has to fit (the font's line box is mostly empty room above and below);
        // several lines take their line spacing each.
        if (lines.size() == 1)
            return fm.tightBoundingRect(text).height() <= area.height();
        // For example, three lines with spacing 18 and height 16 need 18*2+16 = 52 pixels, with
        // one pixel of slack.
        return fm.lineSpacing() * (lines.size() - 1) + fm.height() <= area.height() + 1;
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        const QRect area = lineEditTextArea(edit);
        return TextFit::lineWidth(font, text) <= area.width() &&
               fm.tightBoundingRect(text).height() <= area.height() + 2;
    }
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(w)) {
        const int margin = qCeil(memo->document()->documentMargin());
        const QRect area = memo->viewport()->rect().adjusted(margin, margin, -margin, -margin);
        // The box wraps at any character, as the card's address lines do.
        int lines = 0;
        // Each paragraph, even an empty one, takes one line. For example, with width 100 and
        // 12-pixel characters, the ninth character would reach 108, so eight fit per line and a
        // 20-character paragraph takes 3 lines.
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            int used = 0;
            lines += 1;
            for (const QChar c : paragraph) {
                const int advance = fm.horizontalAdvance(c);
                if (used + advance > area.width()) {
                    ++lines;
                    used = 0;
                }
                used += advance;
            }
        }
        return lines * fm.lineSpacing() <= area.height() + 1;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.editable = combo->isEditable();
        const QRect field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
        // The edit field keeps four pixels of room beyond the text.
        return TextFit::lineWidth(font, text) + 4 <= field.width();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return TextFit::lineWidth(font, text) <= button->contentsRect().width() - 4;
    // Other widgets are not measured and always count as fitting.
    return true;
}
}  // namespace

int TextFit::lineWidth(const QFont& font, const QString& text)
{
    const QFontMetrics fm(font);
    // The advance, and the ink where a glyph reaches past it (italic, some bold faces).
    return qMax(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
}

bool TextFit::fits(const QWidget* w, const QString& text)
{
    return fitsFont(w, w->font(), text);
}

bool TextFit::shrinkToFit(QWidget* w, const QStringList& texts, int minPixels)
{
    QFont font = w->font();
    // A font set in points has pixelSize -1; the metrics height is then the starting pixel size.
    int pixels = font.pixelSize() > 0 ? font.pixelSize() : QFontMetrics(font).height();
    auto allFit = [&] {
        for (const QString& t : texts)
            if (!fitsFont(w, font, t))
                return false;
        return true;
    };
    // For example, starting at 16 with minPixels 10, a text that first fits at 13 stops the loop
    // at 13. A text that never fits ends at 10, and the call returns false.
    while (!allFit() && pixels > minPixels) {
        --pixels;
        font.setPixelSize(pixels);
    }
    // The font is set only when it changed.
    if (font != w->font())
        w->setFont(font);
    return allFit();
}

void TextFit::fitShownText(QWidget* w, const QString& text, int minPixels)
{
    // The designed size is kept on the control the first time; the family may change later (a
    // rare-character font), the size is the design's.
    static const char* const Designed = "textFitDesignedPixels";
    QVariant designed = w->property(Designed);
    if (!designed.isValid()) {
        // Stored once, on the first call. A point-sized font stores -1, so later calls restore
        // nothing.
        designed = w->font().pixelSize();
        w->setProperty(Designed, designed);
    }
    if (designed.toInt() > 0 && w->font().pixelSize() != designed.toInt()) {
        QFont f = w->font();
        f.setPixelSize(designed.toInt());
        w->setFont(f);
    }
    // From the design size, the font shrinks only as far as this text needs and never below
    // minPixels.
    shrinkToFit(w, {text}, minPixels);
}
