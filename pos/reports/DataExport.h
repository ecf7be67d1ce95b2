#pragma once
#include "ExportSource.h"
#include <QString>

// The data formats of exported values; the defaults are the till's (regional settings of the
// computer are not used).
struct ExportFormats {
    QString dateFormat = QStringLiteral("dd.MM.yyyy");
    QChar timeSeparator = QLatin1Char(':');
    QChar decimalSeparator = QLatin1Char(',');
    QChar thousandsSeparator = QLatin1Char('.');
    QString currency = QStringLiteral("€");
    QString trueText = QStringLiteral("Wahr");
    QString falseText = QStringLiteral("Falsch");
};

enum class ExportFormat { Text, Html, Xlsx, Xml, Pdf, Clipboard };
enum class ExportEncoding { Utf8, Windows1252 };

struct ExportOptions {
    ExportFormat format = ExportFormat::Text;
    QString fileName;       // the file written (not used for the clipboard)
    bool titleLine = false; // the column titles as the first line
    QString title;          // caption of HTML, PDF and the XLSX sheet; the file's base name when empty
    ExportFormats formats;
    // Text files:
    QString separator = QStringLiteral(";");
    QChar quote = QLatin1Char('"'); // around text fields only; QChar() for none
    QString lineEnd = QStringLiteral("\r\n");
    ExportEncoding encoding = ExportEncoding::Utf8;
};

// A value as the export writes it: dates dd.MM.yyyy (with the time when it is not midnight), times
// with the time separator, numbers with the decimal and thousands separators, currency values with
// the currency text, Booleans as "Wahr"/"Falsch"; whole numbers without grouping; empty for null.
QString ExportText(const QVariant& value, const ExportColumn& column, const ExportFormats& formats);

// The kind a value is written as: the column's, or for Auto the value's own.
ExportKind ExportKindOf(const QVariant& value, const ExportColumn& column);

// The file extension and the file-dialog filter of a format.
QString ExportSuffix(ExportFormat format);
QString ExportFilter(ExportFormat format);

// Writes all rows of the source in the chosen format and returns the number of rows. Files are
// written through a temporary file beside the target and renamed at the end: a failure throws
// ETestException with the reason and leaves no partial file (an older file of that name stays).
int ExportData(ExportSource& source, const ExportOptions& options);
