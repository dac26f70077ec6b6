#pragma once
#include <QString>

class QIODevice;
class QueryDataSet;

// Saves the rows of an open data set as an XML record set in the persistence layout that
// database tools read back: a schema section naming each column with its number and type, then
// one z:row element per record whose attributes are the columns (a NULL column is left out).
// UTF-8.
namespace RecordSetXml {
// Replaces fileName; nothing is left there when the file cannot be written whole.
bool save(QueryDataSet* dataSet, const QString& fileName, QString* error = nullptr);
bool write(QueryDataSet* dataSet, QIODevice* stream, QString* error = nullptr);
}  // namespace RecordSetXml
