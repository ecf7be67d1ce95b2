/*
 * Writes the rows of an ExportSource as delimited text, HTML, XLSX, XML, PDF or to the clipboard.
 * ExportData checks for a file name and dispatches by format; each writer reads the column list
 * once, walks the source with next() and turns every value into text through ExportText, whose
 * kind comes from ExportKindOf. The file formats build the whole output in memory and write it
 * through QSaveFile, so a failed write leaves an existing file as it was; XLSX goes through a
 * temporary file renamed onto the target. Failures throw ETestException naming the file and the
 * reason, and every writer returns the number of rows written.
 */
#include "DataExport.h"
#include "Errors.h"
#include "Money.h"
#include "XlsxExport.h"
#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QXmlStreamWriter>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {
// Matches a four-digit year, month and day alone, or followed by 'T' or a space, hh:mm, optional
// :ss and one to three fraction digits; four fraction digits or a trailing zone do not match.
const QRegularExpression& isoDate() {
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}([T ]\\d{2}:\\d{2}(:\\d{2}(\\.\\d{1,3})?)?)?$"));
    return re;
}

// A QDateTime is returned as it is and a QDate gets midnight. Text has its eleventh character
// turned into 'T', so "dddd-dd-dd hh:mm" parses as ISO; if that fails, the first ten characters
// are read as a date at midnight, and if those fail too the result is invalid.
QDateTime toDateTime(const QVariant& value) {
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    if (value.typeId() == QMetaType::QDate) return QDateTime(value.toDate(), QTime(0, 0));
    QString text = value.toString();
    if (text.size() > 10) text[10] = QLatin1Char('T');
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime(QDate::fromString(text.left(10), Qt::ISODate), QTime(0, 0));
    return dt;
}

// Every part has two digits and seconds are always written: 9:05 with ':' gives "09:05:00".
QString timeText(const QTime& t, QChar separator) {
    auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(t.hour()) + separator + two(t.minute()) + separator + two(t.second());
}

// Only numeric kinds are right-aligned in the HTML and PDF table; dates, booleans and text stay
// left.
bool rightAligned(ExportKind kind) {
    return kind == ExportKind::Integer || kind == ExportKind::Number || kind == ExportKind::Currency;
}

// One row of texts (and their kinds) at a time.
struct Row {
    QStringList texts;
    QList<ExportKind> kinds;
};

// Reads the row the source stands on, column c from source.value(c). A null value gets kind Auto,
// so writeText leaves its empty text unquoted.
Row readRow(const ExportSource& source, const QList<ExportColumn>& columns, const ExportFormats& formats) {
    Row row;
    for (int c = 0; c < columns.size(); ++c) {
        const QVariant v = source.value(c);
        row.texts << ExportText(v, columns[c], formats);
        row.kinds << (v.isNull() ? ExportKind::Auto : ExportKindOf(v, columns[c]));
    }
    return row;
}

QStringList titles(const QList<ExportColumn>& columns) {
    QStringList out;
    for (const ExportColumn& c : columns)
        out << c.title;
    return out;
}

// completeBaseName strips only the last suffix: "umsatz.kasse.csv" gives "umsatz.kasse".
QString titleOf(const ExportOptions& options) {
    return options.title.isEmpty() ? QFileInfo(options.fileName).completeBaseName() : options.title;
}

// QSaveFile writes beside the target and replaces it only on commit; a failed open, a short write
// or a failed commit throws with the file's error text.
void writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ETestException(QStringLiteral("Export nicht möglich: %1 (%2)").arg(path, file.errorString()));
}

// A null quote character turns quoting off. Quotes inside are doubled: with '"' the text a"b
// becomes "a""b".
QString quoted(const QString& text, QChar quote) {
    if (quote.isNull()) return text;
    QString out = text;
    out.replace(quote, QString(quote) + quote);
    return quote + out + quote;
}

// Title fields are always quoted, data fields only when their kind is Text; numbers, dates and
// booleans are written bare. The whole file is built in memory, and an empty source still writes
// the title line, or an empty file that in UTF-8 holds only the byte order mark.
int writeText(ExportSource& source, const ExportOptions& o) {
    const QList<ExportColumn> columns = source.columns();
    QString text;
    if (o.titleLine) {
        QStringList t;
        for (const QString& title : titles(columns))
            t << quoted(title, o.quote);
        text += t.join(o.separator) + o.lineEnd;
    }
    int rows = 0;
    while (source.next()) {
        const Row row = readRow(source, columns, o.formats);
        QStringList fields;
        for (int c = 0; c < row.texts.size(); ++c)
            fields << (row.kinds[c] == ExportKind::Text ? quoted(row.texts[c], o.quote) : row.texts[c]);
        text += fields.join(o.separator) + o.lineEnd;
        ++rows;
    }
    QByteArray bytes;
    if (o.encoding == ExportEncoding::Windows1252) {
        QStringEncoder cp1252("Windows-1252");
        // When no Windows-1252 encoder is available, the text falls back to Latin-1.
        bytes = cp1252.isValid() ? QByteArray(cp1252.encode(text)) : text.toLatin1();
    } else {
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8(); // the mark lets spreadsheets read UTF-8
    }
    writeAtomically(o.fileName, bytes);
    return rows;
}

// The list as an HTML table; also the body of the PDF.
QString htmlTable(ExportSource& source, const ExportOptions& o, int* rows) {
    const QList<ExportColumn> columns = source.columns();
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\n");
    if (o.titleLine) {
        html += QStringLiteral("<thead><tr>");
        for (const QString& t : titles(columns))
            html += QStringLiteral("<th>") + t.toHtmlEscaped() + QStringLiteral("</th>");
        html += QStringLiteral("</tr></thead>\n");
    }
    html += QStringLiteral("<tbody>\n");
    *rows = 0;
    while (source.next()) {
        const Row row = readRow(source, columns, o.formats);
        html += QStringLiteral("<tr>");
        for (int c = 0; c < row.texts.size(); ++c)
            html += (rightAligned(row.kinds[c]) ? QStringLiteral("<td align=\"right\">")
                                                : QStringLiteral("<td>")) +
                    row.texts[c].toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>\n");
        ++*rows;
    }
    return html + QStringLiteral("</tbody></table>\n");
}

// The page declares UTF-8, matching the bytes written, and its title falls back to the file's base
// name.
int writeHtml(ExportSource& source, const ExportOptions& o) {
    int rows = 0;
    const QString table = htmlTable(source, o, &rows);
    const QString html =
        QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>") +
        titleOf(o).toHtmlEscaped() +
        QStringLiteral("</title>\n<style>table { border-collapse: collapse; } td, th { padding: "
                       "2px 6px; }</style>\n</head>\n<body>\n") +
        table + QStringLiteral("</body>\n</html>\n");
    writeAtomically(o.fileName, html.toUtf8());
    return rows;
}

// One Datensatz element per row and one Feld per column, named by the column title; titleLine has
// no effect here, and QXmlStreamWriter escapes the texts.
int writeXml(ExportSource& source, const ExportOptions& o) {
    const QList<ExportColumn> columns = source.columns();
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Export"));
    xml.writeAttribute(QStringLiteral("Titel"), titleOf(o));
    int rows = 0;
    while (source.next()) {
        const Row row = readRow(source, columns, o.formats);
        xml.writeStartElement(QStringLiteral("Datensatz"));
        for (int c = 0; c < row.texts.size(); ++c) {
            xml.writeStartElement(QStringLiteral("Feld"));
            xml.writeAttribute(QStringLiteral("Name"), columns[c].title);
            xml.writeCharacters(row.texts[c]);
            xml.writeEndElement();
        }
        xml.writeEndElement();
        ++rows;
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    writeAtomically(o.fileName, bytes);
    return rows;
}

// The bold heading appears only for an explicit title, while the PDF metadata title falls back to
// the file name. More than six columns switch to landscape: seven columns print landscape, six
// portrait. The inner scope ends the writer and the buffer before the bytes are saved.
int writePdf(ExportSource& source, const ExportOptions& o) {
    const int columnCount = int(source.columns().size());
    int rows = 0;
    QString html = QStringLiteral("<html><body style=\"font-size: 8pt\">");
    if (!o.title.isEmpty())
        html += QStringLiteral("<p><b>") + o.title.toHtmlEscaped() + QStringLiteral("</b></p>");
    html += htmlTable(source, o, &rows) + QStringLiteral("</body></html>");
    QTextDocument doc;
    doc.setHtml(html);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(titleOf(o));
        writer.setCreator(QStringLiteral("ZanqVelmora"));
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4),
                                         columnCount > 6 ? QPageLayout::Landscape : QPageLayout::Portrait,
                                         QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
        doc.print(&writer);
    }
    writeAtomically(o.fileName, bytes);
    return rows;
}

// Tab-separated with '\n' line ends and no quoting; the separator, quote, encoding and file name
// options are not used. A missing clipboard throws before the source is read.
int writeClipboard(ExportSource& source, const ExportOptions& o) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) throw ETestException(QStringLiteral("Zwischenablage nicht verfügbar"));
    const QList<ExportColumn> columns = source.columns();
    QString text;
    if (o.titleLine) text += titles(columns).join(QLatin1Char('\t')) + QLatin1Char('\n');
    int rows = 0;
    while (source.next()) {
        text += readRow(source, columns, o.formats).texts.join(QLatin1Char('\t')) + QLatin1Char('\n');
        ++rows;
    }
    clipboard->setText(text);
    return rows;
}

// The temporary file sits in the target's directory so the rename stays on one file system. It is
// closed before WriteXlsx opens it by name; if WriteXlsx or the rename throws, the QTemporaryFile
// still deletes it, and only after a successful rename is auto-removal switched off.
int writeXlsxFile(ExportSource& source, const ExportOptions& o) {
    // libxlsxwriter writes to a file name: a temporary file beside the target, renamed at the end.
    const QFileInfo target(o.fileName);
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.export-XXXXXX.xlsx"));
    if (!temp.open())
        throw ETestException(
            QStringLiteral("Export nicht möglich: %1 (%2)").arg(o.fileName, temp.errorString()));
    temp.close();
    const int rows = WriteXlsx(source, o, temp.fileName());
    // rename() replaces an older file of that name in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(o.fileName).constData()) != 0)
        throw ETestException(QStringLiteral("Export nicht möglich: %1 (%2)")
                                 .arg(o.fileName, QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return rows;
}
} // namespace

// A column kind other than Auto always wins. Otherwise the value's type decides, and a string
// matching isoDate is a DateTime when longer than ten characters, else a Date; any other type
// counts as Text. Auto never yields Currency.
ExportKind ExportKindOf(const QVariant& value, const ExportColumn& column) {
    if (column.kind != ExportKind::Auto) return column.kind;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ExportKind::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
        return ExportKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return ExportKind::Number;
    case QMetaType::QDate:
        return ExportKind::Date;
    case QMetaType::QDateTime:
        return ExportKind::DateTime;
    case QMetaType::QTime:
        return ExportKind::Time;
    case QMetaType::QString:
        if (isoDate().match(value.toString()).hasMatch())
            return value.toString().size() > 10 ? ExportKind::DateTime : ExportKind::Date;
        return ExportKind::Text;
    default:
        return ExportKind::Text;
    }
}

// Invalid and null values give an empty text. Where a number or date cannot be read, the value's
// own text is returned. The currency symbol is appended only when the column itself is Currency. A
// date or date-time gets its time only when it is not midnight, so 00:00:00 prints as the bare
// date.
QString ExportText(const QVariant& value, const ExportColumn& column, const ExportFormats& f) {
    if (!value.isValid() || value.isNull()) return {};
    switch (ExportKindOf(value, column)) {
    case ExportKind::Integer: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        return ok ? QString::number(n) : value.toString();
    }
    case ExportKind::Number:
    case ExportKind::Currency: {
        bool ok = false;
        const double x = value.toDouble(&ok);
        if (!ok) return value.toString();
        const QString text = FormatNumber(x, column.decimals, true, f.decimalSeparator, f.thousandsSeparator);
        return column.kind == ExportKind::Currency ? text + QLatin1Char(' ') + f.currency : text;
    }
    case ExportKind::Date:
    case ExportKind::DateTime: {
        const QDateTime dt = toDateTime(value);
        if (!dt.isValid()) return value.toString();
        QString text = dt.date().toString(f.dateFormat);
        if (dt.time() != QTime(0, 0)) text += QLatin1Char(' ') + timeText(dt.time(), f.timeSeparator);
        return text;
    }
    case ExportKind::Time: {
        const QTime t = value.typeId() == QMetaType::QTime ? value.toTime() : toDateTime(value).time();
        return t.isValid() ? timeText(t, f.timeSeparator) : value.toString();
    }
    case ExportKind::Boolean:
        return value.toBool() ? f.trueText : f.falseText;
    case ExportKind::Text:
    case ExportKind::Auto:
        break;
    }
    return value.toString();
}

// The clipboard has no file, so it gets an empty suffix; ExportFilter does the same.
QString ExportSuffix(ExportFormat format) {
    switch (format) {
    case ExportFormat::Text:
        return QStringLiteral("csv");
    case ExportFormat::Html:
        return QStringLiteral("html");
    case ExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case ExportFormat::Xml:
        return QStringLiteral("xml");
    case ExportFormat::Pdf:
        return QStringLiteral("pdf");
    case ExportFormat::Clipboard:
        break;
    }
    return {};
}

QString ExportFilter(ExportFormat format) {
    switch (format) {
    case ExportFormat::Text:
        return QStringLiteral("Text (*.csv *.txt)");
    case ExportFormat::Html:
        return QStringLiteral("HTML (*.html *.htm)");
    case ExportFormat::Xlsx:
        return QStringLiteral("Excel (*.xlsx)");
    case ExportFormat::Xml:
        return QStringLiteral("XML (*.xml)");
    case ExportFormat::Pdf:
        return QStringLiteral("PDF (*.pdf)");
    case ExportFormat::Clipboard:
        break;
    }
    return {};
}

// A blank or whitespace-only file name is rejected, except for the clipboard, before the source is
// read. The closing return 0 covers a format value outside the enum.
int ExportData(ExportSource& source, const ExportOptions& options) {
    if (options.format != ExportFormat::Clipboard && options.fileName.trimmed().isEmpty())
        throw ETestException(QStringLiteral("Export nicht möglich: keine Datei angegeben"));
    switch (options.format) {
    case ExportFormat::Text:
        return writeText(source, options);
    case ExportFormat::Html:
        return writeHtml(source, options);
    case ExportFormat::Xlsx:
        return writeXlsxFile(source, options);
    case ExportFormat::Xml:
        return writeXml(source, options);
    case ExportFormat::Pdf:
        return writePdf(source, options);
    case ExportFormat::Clipboard:
        return writeClipboard(source, options);
    }
    return 0;
}
