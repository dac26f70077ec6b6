/*
 * Serialises the rows of a QueryDataSet into the old binary worksheet record stream. SaveSheet and
 * SaveSheetWithCaptions set the header options and hand WriteSheet to ExportFile::replace, which
 * supplies the stream. WriteSheet writes BOF, an optional header row, one cell record for each
 * field of each row, and then EOF. cellHead stamps every record with m_row and m_column, and
 * nextCell wraps to the next row after m_lastColumn, so the order of the cells alone decides where
 * they land. Records gather in m_buffer and reach the stream each time 64 KiB have built up, and
 * once more at the end.
 */
#include "TDS2Excel.h"

#include "ExportFile.h"

#include <QDateTime>
#include <QIODevice>
#include <QtEndian>

#include <cstring>

#include "Gbk.h"
#include "QueryDataSet.h"

namespace {

// Record type codes, each written little-endian at the start of its record; BlankFormat is the
// format word that BLANK cells carry.
enum : quint16 {
    BofRecord = 0x0809,
    LabelRecord = 0x0204,
    NumberRecord = 0x0203,
    RkRecord = 0x027E,
    BlankRecord = 0x0201,
    EofRecord = 0x000A,
    BlankFormat = 0x0017,
};

// A LABEL's length field counts the 8 bytes before the text too.
constexpr int MaxLabelBytes = 0xFFFF - 8;
// An RK holds a 30-bit signed integer; larger ones go out as NUMBER so they keep their value.
constexpr qint64 RkMin = -(qint64(1) << 29);
// Example: 536870911 is RkMax and goes out as RK; 536870912 is one more and goes out as an 8-byte
// NUMBER.
constexpr qint64 RkMax = (qint64(1) << 29) - 1;
constexpr int FlushBytes = 1 << 16;

bool isInteger(QMetaType::Type t)
{
    switch (t) {
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloat(QMetaType::Type t)
{
    return t == QMetaType::Double || t == QMetaType::Float;
}

QString displayText(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString();
}

// Cuts a GBK text at a character boundary so that its LABEL stays a valid record.
QByteArray fitLabel(const QByteArray& gbk)
{
    if (gbk.size() <= MaxLabelBytes)
        return gbk;
    int at = 0;
    while (at < gbk.size()) {
        // A lead byte of 0x81 or above starts a two-byte GBK character, so the cut never splits a
        // pair; a lead byte in the very last position counts as one byte. Example: a pair starting
        // at 65526 would end at 65528, past MaxLabelBytes (65527), so the text stops at 65526.
        const int step = (quint8(gbk.at(at)) >= 0x81 && at + 1 < gbk.size()) ? 2 : 1;
        if (at + step > MaxLabelBytes)
            break;
        at += step;
    }
    return gbk.left(at);
}

}  // namespace

TDS2Excel::TDS2Excel(QueryDataSet* dataSet, std::function<void()> progress)
    : m_dataSet(dataSet), m_progress(std::move(progress))
{
}

bool TDS2Excel::SaveSheetWithCaptions(const QString& fileName, const QStringList& captions, QString* error)
{
    m_captions = captions;
    m_useCaptions = true;
    // m_useCaptions is never cleared, so a later SaveSheet call on the same object also uses these
    // captions.
    return SaveSheet(fileName, true, error);
}

bool TDS2Excel::SaveSheet(const QString& fileName, bool withHeader, QString* error)
{
    m_withHeader = withHeader;
    return ExportFile::replace(
        fileName, [this](QIODevice* stream, QString* why) { return WriteSheet(stream, why); }, error);
}

bool TDS2Excel::WriteSheet(QIODevice* stream, QString* error)
{
    const int rows = m_dataSet->recordCount();
    // The row count is checked before anything is written, so a refused sheet leaves the stream
    // empty.
    if (!fits(rows, m_withHeader)) {
        if (error)
            *error = QStringLiteral("%1 rows do not fit on one worksheet").arg(rows);
        return false;
    }
    m_column = 0;
    m_row = 0;
    const QStringList fields = m_dataSet->fieldNames();
    // With no fields, size() - 1 is -1; the clamp makes it 0, so the quint16 does not wrap to
    // 65535.
    m_lastColumn = quint16(std::max<qsizetype>(fields.size() - 1, 0));
    m_buffer.clear();
    m_buffer.reserve(FlushBytes * 2);
    bool written = true;
    // An unforced flush writes only once FlushBytes or more have gathered. The buffer is cleared
    // even after a short write, and the return value reports whether every byte went out.
    auto flush = [&](bool force) {
        if (!force && m_buffer.size() < FlushBytes)
            return true;
        const bool ok = stream->write(m_buffer) == m_buffer.size();
        m_buffer.clear();
        return ok;
    };

    // BOF record: the type, a length of 8, and then four 16-bit words.
    put16(BofRecord);
    put16(8);
    for (quint16 v : {quint16(0), quint16(0x0010), quint16(0), quint16(0)})
        put16(v);

    if (m_withHeader) {
        // The header labels fill row 0; nextCell moves to row 1 after m_lastColumn, so each
        // caption must line up with a field for the data rows to start at column 0.
        for (const QString& caption : m_useCaptions ? m_captions : fields)
            writeLabel(Gbk::fromUnicode(caption));
    }
    // Rows are read by index; the data set's current row is never moved, so it stays as it was.
    for (int row = 0; row < rows; ++row) {
        for (const QString& field : fields) {
            const QVariant v = m_dataSet->outputValue(row, field);
            const auto type = QMetaType::Type(v.metaType().id());
            // Chooses the record type: a null value becomes BLANK; an integer within the 30-bit RK
            // range becomes RK; any other integer or a float becomes NUMBER; everything else
            // becomes a GBK LABEL, with dates written through displayText's fixed formats.
            if (v.isNull())
                writeBlank();
            else if (isInteger(type) && v.toLongLong() >= RkMin && v.toLongLong() <= RkMax)
                writeRk(qint32(v.toLongLong()));
            else if (isInteger(type) || isFloat(type))
                writeNumber(v.toDouble());
            else
                writeLabel(Gbk::fromUnicode(displayText(v)));
        }
        if (m_progress)
            m_progress();
        // The buffer is flushed after every row. A failed write stops the rows, but EOF is still
        // appended and a final flush is tried before failure is reported.
        if (!flush(false)) {
            written = false;
            break;
        }
    }
    put16(EofRecord);
    put16(0);
    // A write failure in the loop or in the final flush both report the stream's own errorString.
    if (!flush(true) || !written) {
        if (error)
            *error = stream->errorString();
        return false;
    }
    return true;
}

void TDS2Excel::put16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_buffer.append(b, 2);
}

void TDS2Excel::cellHead(quint16 type, quint16 length, quint16 format)
{
    put16(type);
    put16(length);
    put16(m_row);
    put16(m_column);
    put16(format);
    nextCell();
}

void TDS2Excel::nextCell()
{
    if (m_column >= m_lastColumn) {
        ++m_row;
        m_column = 0;
    } else {
        ++m_column;
    }
}

void TDS2Excel::writeLabel(const QByteArray& text)
{
    const QByteArray t = fitLabel(text);
    // The length counts the text plus 8 bytes: row, column and format from cellHead, and the
    // 2-byte text length.
    cellHead(LabelRecord, quint16(t.size() + 8), 0);
    put16(quint16(t.size()));
    m_buffer.append(t);
}

void TDS2Excel::writeNumber(double value)
{
    // 14 bytes: row, column and format (6) plus the 8-byte little-endian double.
    cellHead(NumberRecord, 14, 0);
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    m_buffer.append(b, 8);
}

void TDS2Excel::writeRk(qint32 value)
{
    cellHead(RkRecord, 10, 0);
    char b[4];
    // The value is shifted up two bits, bit 1 is set to mark an integer, and bit 0 stays clear (no
    // division by 100). Example: 5 gives 20 | 2 = 0x16. A negative value keeps its sign in the top
    // bits, because it fits in 30 bits.
    qToLittleEndian(quint32(value) << 2 | 2u, b);
    m_buffer.append(b, 4);
}

void TDS2Excel::writeBlank()
{
    // A BLANK is only row, column and format, hence length 6 and no data bytes.
    cellHead(BlankRecord, 6, BlankFormat);
}
