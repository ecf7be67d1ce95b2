/*
 * Writes two export files from the stored sales. buildExport turns the receipts of a company, a
 * register range and a date range into the DEP JSON text, grouping consecutive receipts under
 * their signature certificate and certification authorities. exportForTaxOffice writes that text
 * to a file or tells the user there is nothing to export. dumpSaleRows writes the rows of
 * qry_dep_export as a semicolon-separated file in Windows-1252, formatting each value with
 * fieldText and recognising date-time columns on SQLite by their declared types.
 */
#include "RksvDepExport.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "RksvFiles.h"
#include "RksvMessages.h"
#include "Schema.h"
#include "SigningTool.h"
#include "Sql.h"
#include "Tdm_rksv.h"
#include <QHash>
#include <QSet>
#include <QSqlDriver>
#include <QSqlRecord>
#include <nlohmann/json.hpp>

namespace {
// A JSON string: quotes, backslashes and control characters escaped, non-ASCII as \u escapes.
QByteArray jsonString(const QString& text) {
    // dump with ensure_ascii set escapes everything outside ASCII; toStdString supplies the text
    // as UTF-8.
    return QByteArray::fromStdString(nlohmann::json(text.toStdString()).dump(-1, ' ', true));
}

// The stored certificate memos are written without their line breaks.
QString withoutLineBreaks(QString text) {
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QByteArray blanks(int n) {
    return QByteArray(n, ' ');
}

constexpr char kCrLf[] = "\r\n";
} // namespace

namespace RksvDep {

QString exportPath(const RksvDepPeriod& period) {
    const QString format = QStringLiteral("dd.MM.yyyy");
    // The file name holds both period dates as day.month.year, joined by "-", inside the path
    // SigningTool::exchangeFile gives for that name.
    return SigningTool::exchangeFile(QStringLiteral("DEPExport") + period.from.toString(format) +
                                     QLatin1Char('-') + period.to.toString(format) + QStringLiteral(".json"));
}

std::optional<QByteArray> buildExport(const QSqlDatabase& db, const RksvDepPeriod& period) {
    // The upper bound is the start of the day after period.to, so the whole of the last day is
    // passed in.
    QSqlQuery q = Sql::run(db, Tdm_rksv::qry_tagesabrechnung_details_dep,
                           {{":pfirma", period.firma},
                            {":pvonkassa", period.kassaFrom},
                            {":pbiskassa", period.kassaTo},
                            {":pvondatum", period.from.startOfDay()},
                            {":pbisdatum", period.to.addDays(1).startOfDay()},
                            {":pz1", 0},
                            {":pz2", 1},
                            {":pz3", 2},
                            {":pz4", 3},
                            {":pz5", 4},
                            {":pz6", 5}});
    QByteArray out = QByteArrayLiteral("{ \"Belege-Gruppe\": [") + kCrLf;
    bool any = false;
    QString certificate;
    QByteArray pendingReceipt; // the previous receipt's line: its comma depends on what follows
    while (q.next()) {
        const QString cert = q.value(0).toString();
        // A group starts with the first row and whenever the certificate differs from the previous
        // row's, so the same certificate coming back later opens a second group.
        const bool newGroup = !any || cert != certificate;
        // The previous receipt is written only now: with a comma if this row stays in its group,
        // without one if this row opens a new group. Certificates X, X, Y give two entries under X
        // with one comma between them, then one entry under Y.
        if (!pendingReceipt.isEmpty()) out += pendingReceipt + (newGroup ? "" : ",") + kCrLf;
        if (newGroup) {
            // Closes the previous group's receipt list and object before the next group opens.
            if (any) out += blanks(23) + ']' + kCrLf + blanks(6) + "}," + kCrLf;
            out += blanks(5) + '{' + kCrLf;
            // The certificate and authorities are written on one line each, without their stored
            // CR LF breaks.
            out += blanks(6) + "\"Signaturzertifikat\":" + jsonString(withoutLineBreaks(cert)) + ',' + kCrLf;
            out += blanks(6) + "\"Zertifizierungsstellen\":[" +
                   jsonString(withoutLineBreaks(q.value(1).toString())) + "]," + kCrLf;
            out += blanks(6) + "\"Belege-kompakt\":[" + kCrLf;
            certificate = cert;
            any = true;
        }
        // Column 4 holds the receipt's compact text, which is trimmed and JSON-escaped.
        pendingReceipt = blanks(23) + jsonString(q.value(4).toString().trimmed());
    }
    // When there are no rows the result is nullopt, and no file is written.
    if (!any) return std::nullopt;
    // The last receipt never gets a comma; the closing brackets end the last group and the array.
    out += pendingReceipt + kCrLf;
    out += blanks(23) + ']' + kCrLf + blanks(6) + '}' + kCrLf + blanks(19) + ']' + kCrLf + '}' + kCrLf;
    return out;
}

QString exportForTaxOffice(const QSqlDatabase& db, const RksvDepPeriod& period) {
    const std::optional<QByteArray> text = buildExport(db, period);
    if (!text) {
        // Nothing is written, and the empty path tells the caller that no file exists.
        Prompter::instance().message(RksvText::noExportData);
        return {};
    }
    const QString path = exportPath(period);
    RksvFiles::writeFile(path, *text, RksvFiles::kOrdinary);
    Prompter::instance().message(QStringLiteral("Exportdatei DEPExport befindet sich im Ordner ") +
                                 ProgramFolder::path() + QStringLiteral("Sicherungen!"));
    return path;
}

QString saleRowDumpPath() {
    return SigningTool::exchangeFile(QStringLiteral("DEP_131.csv"));
}

namespace {
// Columns of BarverkaeufeGastro declared as date-times. SQLite hands them back as text, so they are
// told apart by their declared type; other engines return date-time values.
QSet<QString> dateColumns(const QSqlDatabase& db) {
    QSet<QString> columns;
    // Other drivers return typed date-time values, so no column needs to be marked for them.
    if (db.driverName() != QLatin1String("QSQLITE")) return columns;
    QSqlQuery q = Sql::run(db, QStringLiteral("PRAGMA table_info(BarverkaeufeGastro)"));
    while (q.next()) {
        const QString type = q.value(2).toString().toUpper();
        if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
            columns.insert(q.value(1).toString().toLower());
    }
    return columns;
}

// Shortest text that reads back as the same double, with "," for the decimal point and "." between
// groups of thousands.
QString numberText(double v) {
    // For example, 1234567.5 gives "1.234.567,5", a whole number gets no comma, and "-0" becomes
    // "0".
    QString t = QString::number(v, 'f', QLocale::FloatingPointShortest);
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative) t.remove(0, 1);
    const qsizetype point = t.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? t : t.left(point);
    const QString fraction = point < 0 ? QString() : t.mid(point + 1);
    // Dots go in from the right every three digits: "1234567" becomes "1234.567" and then
    // "1.234.567".
    for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
        whole.insert(i, QLatin1Char('.'));
    QString out = (negative ? QStringLiteral("-") : QString()) + whole;
    if (!fraction.isEmpty()) out += QLatin1Char(',') + fraction;
    return out == QLatin1String("-0") ? QStringLiteral("0") : out;
}

QString quoted(const QString& text) {
    QString t = text;
    // Quotes inside the text are doubled: a"b becomes "a""b".
    t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

QString fieldText(const QVariant& value, bool dateColumn) {
    // NULL gives an empty, unquoted field, unlike an empty string, which gives "".
    if (value.isNull()) return {};
    const QString dateFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return numberText(value.toDouble());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString();
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDateTime:
        return value.toDateTime().toString(dateFormat);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    default:
        break;
    }
    // For values the driver hands back as text, an ISO text with optional milliseconds in a
    // date-time column is reformatted. Anything else, including text that does not parse, is
    // quoted.
    if (dateColumn) {
        const QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
        if (t.isValid()) return t.toString(dateFormat);
    }
    return quoted(value.toString());
}
} // namespace

QString dumpSaleRows(const QSqlDatabase& db) {
    const QSet<QString> dates = dateColumns(db);
    QSqlQuery q = Sql::run(db, Tdm_rksv::qry_dep_export);
    const QSqlRecord record = q.record();
    QList<bool> isDate;
    QStringList titles;
    // Titles as the schema spells them on either engine.
    QHash<QString, QString> spelling;
    for (const QString& column : Schema::columnNames(QStringLiteral("BarverkaeufeGastro")))
        spelling.insert(column.toLower(), column);
    for (int i = 0; i < record.count(); ++i) {
        // Falls back to the driver's field name when the schema does not know the column.
        titles << spelling.value(record.fieldName(i).toLower(), record.fieldName(i));
        isDate << dates.contains(record.fieldName(i).toLower());
    }
    QString text = titles.join(QLatin1Char(';')) + QLatin1String(kCrLf);
    bool any = false;
    while (q.next()) {
        any = true;
        QStringList fields;
        for (int i = 0; i < record.count(); ++i)
            fields << fieldText(q.value(i), isDate[i]);
        text += fields.join(QLatin1Char(';')) + QLatin1String(kCrLf);
    }
    // When there are no rows, no file is written and the path is empty.
    if (!any) return {};
    const QString path = saleRowDumpPath();
    // The text is converted to Windows-1252 before it is written.
    RksvFiles::writeFile(path, RksvFiles::toWindows1252(text), RksvFiles::kOrdinary);
    return path;
}

} // namespace RksvDep
