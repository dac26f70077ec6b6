#include "RecordSetXml.h"

#include "ExportFile.h"

#include <QDateTime>
#include <QXmlStreamWriter>

#include "QueryDataSet.h"

namespace {

const QString SchemaNs = QStringLiteral("uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882");
const QString TypeNs = QStringLiteral("uuid:C2F41010-65B3-11d1-A29F-00AA00C14882");
const QString RowsetNs = QStringLiteral("urn:schemas-microsoft-com:rowset");
const QString RowNs = QStringLiteral("#RowsetSchema");

// The column's type from its first non-NULL value: SQLite types values, not columns.
QString columnType(QueryDataSet* dataSet, const QString& field)
{
    for (int row = 0; row < dataSet->recordCount(); ++row) {
        const QVariant v = dataSet->value(row, field);
        if (v.isNull())
            continue;
        switch (v.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
            return QStringLiteral("int");
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
            return QStringLiteral("i8");
        case QMetaType::Double:
        case QMetaType::Float:
            return QStringLiteral("float");
        case QMetaType::QDateTime:
            return QStringLiteral("dateTime");
        case QMetaType::QByteArray:
            return QStringLiteral("bin.hex");
        default:
            return QStringLiteral("string");
        }
    }
    return QStringLiteral("string");
}

bool isSurrogate(char16_t c, char16_t first)
{
    return c >= first && c <= first + 0x3FF;
}

// XML 1.0 cannot carry the control characters other than tab, line feed and carriage return,
// lone surrogates, U+FFFE and U+FFFF; the writer drops them and fails the whole file. Stored
// texts may hold them all the same (a NUL from a card, bytes that were no UTF-8), so each
// becomes U+FFFD, the mark SQLite leaves for undecodable bytes too. Texts without any are
// returned as they are: this runs for every cell of large exports.
QString xmlSafe(const QString& text)
{
    const char16_t* const begin = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    auto badAt = [&](qsizetype i) -> int {  // 0: fine, 1: this unit is bad, 2: a proper pair
        const char16_t c = begin[i];
        if (c < 0x20)
            return c == u'\t' || c == u'\n' || c == u'\r' ? 0 : 1;
        if (c < 0xD800)
            return 0;
        if (isSurrogate(c, 0xD800))
            return i + 1 < size && isSurrogate(begin[i + 1], 0xDC00) ? 2 : 1;
        if (isSurrogate(c, 0xDC00) || c == 0xFFFE || c == 0xFFFF)
            return 1;
        return 0;
    };
    QString safe;  // stays null until the first character that has to go
    for (qsizetype i = 0; i < size; ++i) {
        const int kind = badAt(i);
        if (kind == 2) {
            ++i;
        } else if (kind == 1) {
            if (safe.isNull())
                safe = text;
            safe[i] = QChar(QChar::ReplacementCharacter);
        }
    }
    return safe.isNull() ? text : safe;
}

QString attributeText(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromLatin1(v.toByteArray().toHex());
    default:
        return xmlSafe(v.toString());
    }
}

}  // namespace

namespace RecordSetXml {

bool write(QueryDataSet* dataSet, QIODevice* stream, QString* error)
{
    const QStringList fields = dataSet->fieldNames();
    QXmlStreamWriter xml(stream);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("xml"));
    xml.writeNamespace(SchemaNs, QStringLiteral("s"));
    xml.writeNamespace(TypeNs, QStringLiteral("dt"));
    xml.writeNamespace(RowsetNs, QStringLiteral("rs"));
    xml.writeNamespace(RowNs, QStringLiteral("z"));

    xml.writeStartElement(SchemaNs, QStringLiteral("Schema"));
    xml.writeAttribute(QStringLiteral("id"), QStringLiteral("RowsetSchema"));
    xml.writeStartElement(SchemaNs, QStringLiteral("ElementType"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("row"));
    xml.writeAttribute(QStringLiteral("content"), QStringLiteral("eltOnly"));
    for (int i = 0; i < fields.size(); ++i) {
        xml.writeStartElement(SchemaNs, QStringLiteral("AttributeType"));
        xml.writeAttribute(QStringLiteral("name"), fields.at(i));
        xml.writeAttribute(RowsetNs, QStringLiteral("number"), QString::number(i + 1));
        xml.writeAttribute(RowsetNs, QStringLiteral("nullable"), QStringLiteral("true"));
        xml.writeEmptyElement(SchemaNs, QStringLiteral("datatype"));
        xml.writeAttribute(TypeNs, QStringLiteral("type"), columnType(dataSet, fields.at(i)));
        xml.writeEndElement();
    }
    xml.writeEmptyElement(SchemaNs, QStringLiteral("extends"));
    xml.writeAttribute(QStringLiteral("type"), QStringLiteral("rs:rowbase"));
    xml.writeEndElement();  // ElementType
    xml.writeEndElement();  // Schema

    xml.writeStartElement(RowsetNs, QStringLiteral("data"));
    for (int row = 0; row < dataSet->recordCount(); ++row) {
        xml.writeEmptyElement(RowNs, QStringLiteral("row"));
        for (const QString& field : fields) {
            const QVariant v = dataSet->outputValue(row, field);
            if (!v.isNull())
                xml.writeAttribute(field, attributeText(v));
        }
    }
    xml.writeEndElement();  // data
    xml.writeEndElement();  // xml
    xml.writeEndDocument();
    if (xml.hasError()) {
        if (error)
            *error = stream->errorString();
        return false;
    }
    return true;
}

bool save(QueryDataSet* dataSet, const QString& fileName, QString* error)
{
    return ExportFile::replace(
        fileName, [dataSet](QIODevice* stream, QString* why) { return write(dataSet, stream, why); }, error);
}

}  // namespace RecordSetXml
