#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QIODevice;
class QueryDataSet;

// Writes the rows of an open data set as one worksheet in the old binary worksheet format that
// spreadsheet programs still read: BOF, LABEL/NUMBER/RK/BLANK cells, EOF, little-endian, texts
// as GBK bytes with no code-page record. Lives for one export; the data set is not owned.
class TDS2Excel {
public:
    // The 16-bit row counter addresses rows 0 to 65535; the header takes row 0 when written.
    static constexpr int MaxRows = 65536;

    explicit TDS2Excel(QueryDataSet* dataSet, std::function<void()> progress = {});

    // The header row takes these captions instead of the field names.
    bool SaveSheetWithCaptions(const QString& fileName, const QStringList& captions, QString* error = nullptr);
    // Replaces fileName. Nothing is left at fileName when the sheet cannot be written whole.
    bool SaveSheet(const QString& fileName, bool withHeader, QString* error = nullptr);
    // Writes the sheet to the stream. Refuses, writing nothing, rows the row counter cannot address.
    bool WriteSheet(QIODevice* stream, QString* error = nullptr);

    // Whether rowCount data rows fit on one sheet, with a header row when asked.
    static bool fits(int rowCount, bool withHeader) { return rowCount + (withHeader ? 1 : 0) <= MaxRows; }

private:
    void writeLabel(const QByteArray& text);
    void writeNumber(double value);
    void writeRk(qint32 value);
    void writeBlank();
    void cellHead(quint16 type, quint16 length, quint16 format);
    void nextCell();
    void put16(quint16 v);

    QueryDataSet* m_dataSet;
    std::function<void()> m_progress;
    bool m_withHeader = false;
    bool m_useCaptions = false;
    QStringList m_captions;
    quint16 m_column = 0;
    quint16 m_row = 0;
    quint16 m_lastColumn = 0;
    QByteArray m_buffer;  // records gathered before they go to the stream in large pieces
};
