#pragma once
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// The files of the DSFinV-K export (taxonomy 2.0), their columns and the index.xml that describes
// them for the auditor's import (GDPdU description standard, DTD of 1 September 2004).
namespace Dsfinvk {

inline const QString TaxonomyVersion = QStringLiteral("2.0");
inline const QString IndexFileName = QStringLiteral("index.xml");
inline const QString DtdFileName = QStringLiteral("gdpdu-01-09-2004.dtd");

struct Column {
    enum class Kind { Text, Number, Date };
    QString name;
    Kind kind = Kind::Text;
    int accuracy = 0;  // Number: decimals
    int maxLength = 0; // Text: 0 when the taxonomy gives none
    QString format;    // Date
    QString description;
};

struct FileLayout {
    QString file;             // "lines.csv"
    QString header;           // the header line
    QString table;            // the taxonomy's table name ("Bonpos")
    int keyColumns = 0;       // the leading columns that form the table's key
    QString references;       // the table the leading columns refer to (empty: none)
    int referenceColumns = 0; // how many leading columns refer to it
    QStringList columns() const { return header.split(QLatin1Char(';')); }
};

// The export files in the order they are written.
const QList<FileLayout>& Files();
// The columns of a file in header order, typed from the taxonomy's column table. Raises
// ETestException for a header column the taxonomy does not know.
QList<Column> Columns(const FileLayout& file);

// The index.xml of a complete export of the period, UTF-8.
QByteArray IndexXml(const QDate& from, const QDate& to, const QString& supplierName,
                    const QString& supplierLocation);
// The DTD the index.xml names; written beside it.
QByteArray Dtd();

} // namespace Dsfinvk
