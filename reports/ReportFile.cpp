/*
 * Reads and writes report templates as lines: [Page] sections and object sections ([Text],
 * [Picture], [Line] or [Frame], each with an optional name), each followed by key = value lines.
 * parse decodes UTF-8, splits it into lines and feeds each to Parser. Parser appends pages and
 * objects as their sections come and applies each key to the open object, or to the last page
 * before its first object. The first bad line stops the parse and reports its line number. write
 * emits the same section and key words from the pages, and save stores that text through
 * QSaveFile.
 */
#include "ReportFile.h"

#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

struct NamedPaper {
    const char* name;
    QSizeF mm;
};
// Paper names accepted by Size, in millimetres width by height and matched ignoring case; write
// always gives numbers instead.
const NamedPaper Papers[] = {{"A3", {297, 420}}, {"A4", {210, 297}}, {"A5", {148, 210}},
                             {"A6", {105, 148}}, {"B5", {176, 250}}, {"Letter", {215.9, 279.4}}};

struct NamedSide {
    const char* name;
    int side;
};
// Frame words; sidesText skips the All entry and any entry of value 0 when naming sides.
const NamedSide Sides[] = {{"Left", ReportObject::LeftSide},   {"Top", ReportObject::TopSide},
                           {"Right", ReportObject::RightSide}, {"Bottom", ReportObject::BottomSide},
                           {"All", ReportObject::AllSides},    {"None", ReportObject::NoSides}};

struct NamedAlign {
    const char* name;
    Qt::Alignment align;
};
// The first four are horizontal and the last three vertical; objectKey defaults each axis that a
// value leaves empty.
const NamedAlign Aligns[] = {{"Left", Qt::AlignLeft},       {"Center", Qt::AlignHCenter}, {"Right", Qt::AlignRight},
                             {"Justify", Qt::AlignJustify}, {"Top", Qt::AlignTop},        {"Middle", Qt::AlignVCenter},
                             {"Bottom", Qt::AlignBottom}};

const char* kindWord(ReportObject::Kind kind)
{
    switch (kind) {
    case ReportObject::Kind::Text:
        return "Text";
    case ReportObject::Kind::Picture:
        return "Picture";
    case ReportObject::Kind::Line:
        return "Line";
    case ReportObject::Kind::Frame:
        return "Frame";
    }
    // Any kind without a case above is written as Text.
    return "Text";
}

QString num(double v)
{
    // Up to 12 significant digits with no trailing zeros: 210 prints as 210 and 215.9 as 215.9.
    return QString::number(v, 'g', 12);
}

bool parseNumbers(const QString& value, int count, QList<double>* out)
{
    // Whitespace, commas and lower-case x separate the numbers, a run counting once: 210 x 297,
    // 210x297 and 210,297 all give two numbers.
    const QStringList parts = value.split(QRegularExpression(QStringLiteral("[\\s,x]+")), Qt::SkipEmptyParts);
    if (parts.size() != count)
        return false;
    // The output is cleared only after the count matches; on a later bad number it keeps the
    // values already appended.
    out->clear();
    for (const QString& part : parts) {
        bool ok = false;
        const double v = part.toDouble(&ok);
        // Sizes of paper and objects in millimetres: 5 m covers any sheet, and keeps a hostile
        // file's numbers from overflowing the pixel arithmetic.
        if (!ok || v < 0 || v > 5000)
            return false;
        out->append(v);
    }
    return true;
}

bool parseYesNo(const QString& value, bool* out)
{
    // Compared in lower case, so Yes, TRUE and 1 all mean true.
    const QString v = value.toLower();
    if (v == u"yes" || v == u"true" || v == u"1")
        *out = true;
    else if (v == u"no" || v == u"false" || v == u"0")
        *out = false;
    else
        return false;
    return true;
}

// A double-quoted text with \" \\ \n \r \t escapes, or a bare value (trimmed).
bool unquote(const QString& value, QString* out)
{
    if (!value.startsWith(u'"')) {
        *out = value;
        return true;
    }
    // A value opening with a quote must be at least two characters long and close with one.
    if (value.size() < 2 || !value.endsWith(u'"'))
        return false;
    QString s;
    for (qsizetype i = 1; i + 1 < value.size(); ++i) {
        QChar c = value[i];
        if (c == u'\\') {
            // A value ending in backslash-quote fails, since that closing quote would be escaped.
            if (i + 2 >= value.size())
                return false;
            const QChar e = value[++i];
            // Besides n, r and t, an escaped character stands for itself: backslash-quote gives a
            // quote and backslash-x gives x.
            c = e == u'n' ? QChar(u'\n') : e == u'r' ? QChar(u'\r') : e == u't' ? QChar(u'\t') : e;
        }
        s += c;
    }
    *out = s;
    return true;
}

QString quote(const QString& text)
{
    // The inverse of unquote: quote and backslash are escaped, and newline, carriage return and
    // tab become \n, \r and \t, so every text fits on one line of the file.
    QString s = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            s += u'\\', s += c;
        else if (c == u'\n')
            s += QStringLiteral("\\n");
        else if (c == u'\r')
            s += QStringLiteral("\\r");
        else if (c == u'\t')
            s += QStringLiteral("\\t");
        else
            s += c;
    }
    return s + u'"';
}

// Keeps its place between lines: m_object is the open object section that takes the keys, null
// until the first object and again after each [Page].
class Parser {
public:
    explicit Parser(QList<ReportPage>* pages) : m_pages(pages) {}

    bool line(const QString& raw, QString* why)
    {
        const QString text = raw.trimmed();
        // Blank lines and lines starting with # or ; are skipped.
        if (text.isEmpty() || text.startsWith(u'#') || text.startsWith(u';'))
            return true;
        if (text.startsWith(u'['))
            return section(text, why);
        const qsizetype eq = text.indexOf(u'=');
        // A missing = or an empty key is an error.
        if (eq <= 0) {
            *why = QStringLiteral("expected key = value");
            return false;
        }
        // Keys are lower-cased so they match without case; values keep theirs.
        const QString key = text.left(eq).trimmed().toLower();
        const QString value = text.mid(eq + 1).trimmed();
        // Once an object section is open, every key goes to it until the next [Page], so page keys
        // must come before a page's objects.
        return m_object ? objectKey(key, value, why) : pageKey(key, value, why);
    }

private:
    bool section(const QString& text, QString* why)
    {
        if (!text.endsWith(u']')) {
            *why = QStringLiteral("unclosed section");
            return false;
        }
        const QString inner = text.mid(1, text.size() - 2).trimmed();
        // The first space-separated word picks the kind and the trimmed rest is the name: [Text
        // Holder] gives text and Holder.
        const QString word = inner.section(u' ', 0, 0).toLower();
        const QString name = inner.section(u' ', 1).trimmed();
        if (word == u"page") {
            m_pages->append(ReportPage());
            // Keys after a [Page] belong to that page, not to the previous page's last object.
            m_object = nullptr;
            return true;
        }
        if (m_pages->isEmpty()) {
            *why = QStringLiteral("an object before the first [Page]");
            return false;
        }
        ReportObject o;
        if (word == u"text")
            o.kind = ReportObject::Kind::Text;
        else if (word == u"picture")
            o.kind = ReportObject::Kind::Picture;
        else if (word == u"line")
            o.kind = ReportObject::Kind::Line;
        else if (word == u"frame")
            o.kind = ReportObject::Kind::Frame, o.frameSides = ReportObject::AllSides;
        else {
            *why = QStringLiteral("unknown section [%1]").arg(inner);
            return false;
        }
        o.name = name;
        m_pages->last().objects.append(o);
        // Following keys fill this object until the next section.
        m_object = &m_pages->last().objects.last();
        return true;
    }

    bool pageKey(const QString& key, const QString& value, QString* why)
    {
        if (m_pages->isEmpty()) {
            *why = QStringLiteral("a key before the first [Page]");
            return false;
        }
        ReportPage& page = m_pages->last();
        QList<double> n;
        if (key == u"size") {
            // A paper name is tried first, ignoring case; otherwise two numbers above zero are
            // needed, because parseNumbers lets 0 through.
            for (const NamedPaper& paper : Papers) {
                if (value.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0) {
                    page.paperMm = paper.mm;
                    return true;
                }
            }
            if (!parseNumbers(value, 2, &n) || n[0] <= 0 || n[1] <= 0)
                return fail(why, QStringLiteral("size is a paper name or width x height in mm"));
            page.paperMm = {n[0], n[1]};
        } else if (key == u"orientation") {
            if (value.compare(u"portrait", Qt::CaseInsensitive) == 0)
                page.orientation = QPageLayout::Portrait;
            else if (value.compare(u"landscape", Qt::CaseInsensitive) == 0)
                page.orientation = QPageLayout::Landscape;
            else
                return fail(why, QStringLiteral("orientation is Portrait or Landscape"));
        } else if (key == u"margins") {
            if (!parseNumbers(value, 4, &n))
                return fail(why, QStringLiteral("margins are left top right bottom in mm"));
            // Each margin is 0 to 5000 mm, as parseNumbers allows.
            page.marginsMm = QMarginsF(n[0], n[1], n[2], n[3]);
        } else {
            return fail(why, QStringLiteral("unknown page key %1").arg(key));
        }
        return true;
    }

    bool objectKey(const QString& key, const QString& value, QString* why)
    {
        ReportObject& o = *m_object;
        QList<double> n;
        if (key == u"rect") {
            if (!parseNumbers(value, 4, &n))
                return fail(why, QStringLiteral("rect is left top width height in mm"));
            // Width and height may be 0 here; only the 0 to 5000 range is checked.
            o.rect = QRectF(n[0], n[1], n[2], n[3]);
        } else if (key == u"text") {
            QString line;
            if (!unquote(value, &line))
                return fail(why, QStringLiteral("unclosed quoted text"));
            // Each Text key adds one line, so repeated keys build the text in file order.
            o.lines.append(line);
        } else if (key == u"font") {
            if (!unquote(value, &o.fontName))
                return fail(why, QStringLiteral("unclosed quoted font"));
        } else if (key == u"fontsize") {
            if (!parseNumbers(value, 1, &n) || n[0] <= 0 || n[0] > 1000)
                return fail(why, QStringLiteral("font size is points above 0, at most 1000"));
            o.fontSize = n[0];
        } else if (key == u"style") {
            // Both flags are reset first, so a later Style replaces an earlier one and Regular
            // alone clears them.
            o.bold = o.italic = false;
            for (const QString& w : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                if (w.compare(u"bold", Qt::CaseInsensitive) == 0)
                    o.bold = true;
                else if (w.compare(u"italic", Qt::CaseInsensitive) == 0)
                    o.italic = true;
                else if (w.compare(u"regular", Qt::CaseInsensitive) != 0)
                    return fail(why, QStringLiteral("style words are Bold, Italic, Regular"));
            }
        } else if (key == u"align") {
            Qt::Alignment a;
            for (const QString& w : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool known = false;
                for (const NamedAlign& na : Aligns) {
                    if (w.compare(QLatin1String(na.name), Qt::CaseInsensitive) == 0)
                        a |= na.align, known = true;
                }
                if (!known)
                    return fail(why, QStringLiteral("unknown alignment %1").arg(w));
            }
            // An axis left unnamed defaults to Left or Top: Center gives centred at the top, and
            // an empty value gives Left Top.
            if (!(a & Qt::AlignHorizontal_Mask))
                a |= Qt::AlignLeft;
            if (!(a & Qt::AlignVertical_Mask))
                a |= Qt::AlignTop;
            o.alignment = a;
        } else if (key == u"wordwrap") {
            if (!parseYesNo(value, &o.wordWrap))
                return fail(why, QStringLiteral("wordwrap is yes or no"));
        } else if (key == u"keepaspect") {
            if (!parseYesNo(value, &o.keepAspect))
                return fail(why, QStringLiteral("keepaspect is yes or no"));
        } else if (key == u"color" || key == u"fill") {
            // Any form QColor::fromString accepts is taken, not only the two named in the message.
            const QColor c = QColor::fromString(value);
            if (!c.isValid())
                return fail(why, QStringLiteral("colour is #rrggbb or #aarrggbb"));
            (key == u"color" ? o.color : o.fill) = c;
        } else if (key == u"frame") {
            int sides = 0;
            for (const QString& w : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                bool known = false;
                for (const NamedSide& s : Sides) {
                    if (w.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
                        sides |= s.side, known = true;
                }
                if (!known)
                    return fail(why, QStringLiteral("unknown frame side %1").arg(w));
            }
            // The named sides are OR-ed together; an empty value gives 0.
            o.frameSides = sides;
        } else if (key == u"framewidth" || key == u"width") {
            // Width is a second name for FrameWidth; write uses FrameWidth.
            if (!parseNumbers(value, 1, &n))
                return fail(why, QStringLiteral("width is mm"));
            o.frameWidth = n[0];
        } else if (key == u"picture") {
            // The base64 text is decoded and loaded with the image format guessed from its bytes.
            const QByteArray png = QByteArray::fromBase64(value.toLatin1());
            if (!o.picture.loadFromData(png))
                return fail(why, QStringLiteral("picture is a base64 PNG"));
        } else {
            return fail(why, QStringLiteral("unknown key %1").arg(key));
        }
        return true;
    }

    static bool fail(QString* why, const QString& text)
    {
        *why = text;
        return false;
    }

    QList<ReportPage>* m_pages;
    ReportObject* m_object = nullptr;
};

QString sidesText(int sides)
{
    // All is written as one word; otherwise each of Left, Top, Right and Bottom whose bits meet
    // the value is named, and an empty list gives None.
    if (sides == ReportObject::AllSides)
        return QStringLiteral("All");
    QStringList words;
    for (const NamedSide& s : Sides) {
        if (s.side != ReportObject::AllSides && s.side != 0 && (sides & s.side))
            words.append(QLatin1String(s.name));
    }
    return words.isEmpty() ? QStringLiteral("None") : words.join(u' ');
}

QString alignText(Qt::Alignment a)
{
    QStringList words;
    for (const NamedAlign& na : Aligns) {
        // Every entry whose bits are all set is named: AlignLeft | AlignTop gives Left Top.
        if ((a & na.align) == na.align)
            words.append(QLatin1String(na.name));
    }
    return words.join(u' ');
}

}  // namespace

namespace ReportFile {

bool parse(const QByteArray& text, QList<ReportPage>* pages, QString* error)
{
    // Parsed into a local list, so the caller's pages change only when every line parses.
    QList<ReportPage> result;
    Parser parser(&result);
    // Split on newline only; line() trims each line, which also drops the CR of CRLF files.
    const QStringList lines = QString::fromUtf8(text).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString why;
        if (!parser.line(lines[i], &why)) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(i + 1).arg(why);
            return false;
        }
    }
    *pages = result;
    return true;
}

bool read(const QString& path, QList<ReportPage>* pages, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // The whole file is read at once and parsed as one text.
    return parse(file.readAll(), pages, error);
}

QByteArray write(const QList<ReportPage>& pages, const char* header)
{
    // A default object, so Color is written only when it differs from the default.
    const ReportObject plain;
    // The header text is written first, as given.
    QString out = QString::fromUtf8(header) + u'\n';
    for (const ReportPage& page : pages) {
        // Size is always written as numbers, with orientation and margins, for every page.
        out += QStringLiteral("\n[Page]\nSize = %1 x %2\nOrientation = %3\nMargins = %4 %5 %6 %7\n")
                   .arg(num(page.paperMm.width()), num(page.paperMm.height()),
                        page.orientation == QPageLayout::Landscape ? QStringLiteral("Landscape")
                                                                   : QStringLiteral("Portrait"),
                        num(page.marginsMm.left()), num(page.marginsMm.top()), num(page.marginsMm.right()),
                        num(page.marginsMm.bottom()));
        for (const ReportObject& o : page.objects) {
            out += QStringLiteral("\n[%1%2]\n")
                       .arg(QLatin1String(kindWord(o.kind)), o.name.isEmpty() ? QString() : u' ' + o.name);
            out += QStringLiteral("Rect = %1 %2 %3 %4\n")
                       .arg(num(o.rect.x()), num(o.rect.y()), num(o.rect.width()), num(o.rect.height()));
            if (o.isText()) {
                out += QStringLiteral("Font = %1\nFontSize = %2\n").arg(quote(o.fontName), num(o.fontSize));
                // Bold and Italic join as words, and an empty result becomes Regular through the
                // ^$ pattern.
                out += QStringLiteral("Style = %1\n")
                           .arg(QStringList{o.bold ? QStringLiteral("Bold") : QString(),
                                            o.italic ? QStringLiteral("Italic") : QString()}
                                    .join(u' ')
                                    .trimmed()
                                    .replace(QRegularExpression(QStringLiteral("^$")), QStringLiteral("Regular")));
                out += QStringLiteral("Align = %1\nWordWrap = %2\n")
                           .arg(alignText(o.alignment), o.wordWrap ? QStringLiteral("yes") : QStringLiteral("no"));
            }
            if (o.color != plain.color)
                out += QStringLiteral("Color = %1\n").arg(o.color.name(QColor::HexArgb));
            // Fill is written only when set, Frame for every kind but Line, and FrameWidth always.
            if (o.fill.isValid())
                out += QStringLiteral("Fill = %1\n").arg(o.fill.name(QColor::HexArgb));
            if (o.kind != ReportObject::Kind::Line)
                out += QStringLiteral("Frame = %1\n").arg(sidesText(o.frameSides));
            out += QStringLiteral("FrameWidth = %1\n").arg(num(o.frameWidth));
            if (o.isPicture())
                out += QStringLiteral("KeepAspect = %1\n").arg(o.keepAspect ? u"yes" : u"no");
            // Each text line gets its own quoted Text key, matching how parse appends lines.
            for (const QString& line : o.lines)
                out += QStringLiteral("Text = %1\n").arg(quote(line));
            // The picture is stored as base64 PNG on a single line.
            if (!o.picture.isNull()) {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                o.picture.save(&buffer, "PNG");
                out += QStringLiteral("Picture = %1\n").arg(QString::fromLatin1(png.toBase64()));
            }
        }
    }
    return out.toUtf8();
}

bool save(const QString& path, const QList<ReportPage>& pages, const char* header, QString* error)
{
    QSaveFile file(path);
    // QSaveFile keeps any existing file until commit, so a failed write leaves it as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(write(pages, header)) < 0 || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace ReportFile
