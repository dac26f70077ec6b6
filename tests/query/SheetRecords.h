#pragma once
// Reads a worksheet file back record by record, for checking what the writer put where.
#include <QByteArray>
#include <QList>
#include <QtEndian>

struct SheetRecord {
    quint16 type = 0;
    int row = -1;
    int column = -1;
    QByteArray payload; // after row, column and format (LABEL: the text; NUMBER: 8 bytes; RK: 4 bytes)
    quint16 format = 0;
};

// Empty when a record runs past the end of the bytes.
inline QList<SheetRecord> sheetRecords(const QByteArray& bytes)
{
    QList<SheetRecord> out;
    qsizetype at = 0;
    auto u16 = [&](qsizetype p) { return qFromLittleEndian<quint16>(bytes.constData() + p); };
    while (at + 4 <= bytes.size()) {
        SheetRecord r;
        r.type = u16(at);
        const quint16 length = u16(at + 2);
        if (at + 4 + length > bytes.size())
            return {};
        if (length >= 6 && r.type != 0x0809) {
            r.row = u16(at + 4);
            r.column = u16(at + 6);
            r.format = u16(at + 8);
            r.payload = bytes.mid(at + 10, length - 6);
            if (r.type == 0x0204)
                r.payload = r.payload.mid(2, u16(at + 10));
        } else {
            r.payload = bytes.mid(at + 4, length);
        }
        out.append(r);
        at += 4 + length;
    }
    return at == bytes.size() ? out : QList<SheetRecord>();
}
