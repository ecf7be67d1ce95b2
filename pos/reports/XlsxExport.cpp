/*
 * Writes an export source's rows into a single XLSX worksheet using libxlsxwriter. WriteXlsx opens
 * the workbook through the Workbook guard, adds a sheet named after the title, optionally writes a
 * bold header row from the columns, then pulls rows with source.next() and writes each non-null
 * value as a number, a date/time or text according to ExportKindOf. All formats belong to the
 * workbook; number formats are made once for each decimals count and cached. Every libxlsxwriter
 * error becomes an ETestException through check, including the error from close, which writes the
 * file.
 */
#include "XlsxExport.h"
#include "Errors.h"
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace {
// Closes the workbook on every path; close() reports the write error.
class Workbook {
public:
    // workbook_new gives null on failure; the path is passed in the file system's encoding.
    explicit Workbook(const QString& path) : m_book(workbook_new(QFile::encodeName(path).constData())) {}
    // When close() was not reached, for example because an exception left WriteXlsx, the workbook
    // is closed here and its error is ignored.
    ~Workbook() {
        if (m_book) workbook_close(m_book);
    }
    lxw_workbook* get() const { return m_book; }
    // The pointer is cleared before closing, so the destructor does not close the workbook a
    // second time.
    lxw_error close() {
        lxw_workbook* book = m_book;
        m_book = nullptr;
        return workbook_close(book);
    }

private:
    lxw_workbook* m_book;
};

// Turns a libxlsxwriter error into an exception naming the path and the library's message.
void check(lxw_error error, const QString& path) {
    if (error != LXW_NO_ERROR)
        throw ETestException(QStringLiteral("Export nicht möglich: %1 (%2)")
                                 .arg(path, QString::fromUtf8(lxw_strerror(error))));
}

// Excel sheet names: at most 31 characters, none of []:*?/\ .
QString sheetName(QString name) {
    // Each forbidden character becomes '_', so "Umsatz 01/2024" becomes "Umsatz 01_2024".
    for (QChar c : {'[', ']', ':', '*', '?', '/', '\\'})
        name.replace(c, QLatin1Char('_'));
    // The name is cut to 31 characters before trimming; a name that ends up empty becomes
    // "Export".
    name = name.left(31).trimmed();
    return name.isEmpty() ? QStringLiteral("Export") : name;
}

// The seconds carry the milliseconds as a fraction: 12 s 500 ms gives 12.5.
lxw_datetime toLxw(const QDateTime& dt) {
    return lxw_datetime{dt.date().year(), dt.date().month(),  dt.date().day(),
                        dt.time().hour(), dt.time().minute(), dt.time().second() + dt.time().msec() / 1000.0};
}
} // namespace

int WriteXlsx(ExportSource& source, const ExportOptions& o, const QString& path) {
    Workbook book(path);
    if (!book.get()) throw ETestException(QStringLiteral("Export nicht möglich: %1").arg(o.fileName));
    // Without a title, the file name without its last suffix is used: "Umsatz.2024.xlsx" gives
    // "Umsatz.2024".
    const QString title = o.title.isEmpty() ? QFileInfo(o.fileName).completeBaseName() : o.title;
    lxw_worksheet* sheet = workbook_add_worksheet(book.get(), sheetName(title).toUtf8().constData());
    if (!sheet) throw ETestException(QStringLiteral("Export nicht möglich: %1").arg(o.fileName));

    lxw_format* bold = workbook_add_format(book.get());
    format_set_bold(bold);
    // Numbers stay numbers in the sheet; the formats show them with the till's separators and currency.
    std::map<int, lxw_format*> numberFormats, currencyFormats;
    // Separate caches for plain and currency formats, keyed by decimals, so each pattern is added
    // to the workbook only once.
    auto numberFormat = [&](int decimals, bool currency) {
        auto& cache = currency ? currencyFormats : numberFormats;
        auto it = cache.find(decimals);
        if (it != cache.end()) return it->second;
        // Two decimals with currency "EUR" give #,##0.00 "EUR"; zero or fewer decimals give #,##0.
        QString pattern = decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0'))
                                       : QStringLiteral("#,##0");
        if (currency) pattern += QStringLiteral(" \"") + o.formats.currency + QLatin1Char('"');
        lxw_format* f = workbook_add_format(book.get());
        format_set_num_format(f, pattern.toUtf8().constData());
        return cache[decimals] = f;
    };
    lxw_format* date = workbook_add_format(book.get());
    format_set_num_format(date, "dd.mm.yyyy");
    lxw_format* dateTime = workbook_add_format(book.get());
    format_set_num_format(dateTime, "dd.mm.yyyy hh:mm:ss");
    lxw_format* time = workbook_add_format(book.get());
    format_set_num_format(time, "hh:mm:ss");

    const QList<ExportColumn> columns = source.columns();
    lxw_row_t row = 0;
    // With a header row, data starts in the sheet's second row.
    if (o.titleLine) {
        for (int c = 0; c < columns.size(); ++c)
            check(
                worksheet_write_string(sheet, row, lxw_col_t(c), columns[c].title.toUtf8().constData(), bold),
                o.fileName);
        ++row;
    }
    // row is the sheet's row index, while rows counts only data rows for the return value.
    int rows = 0;
    while (source.next()) {
        for (int c = 0; c < columns.size(); ++c) {
            const QVariant v = source.value(c);
            // Null and invalid values leave the cell empty.
            if (v.isNull() || !v.isValid()) continue;
            const lxw_col_t col = lxw_col_t(c);
            lxw_error error = LXW_NO_ERROR;
            const ExportKind kind = ExportKindOf(v, columns[c]);
            switch (kind) {
            case ExportKind::Integer:
            case ExportKind::Number:
            case ExportKind::Currency: {
                bool ok = false;
                const double x = v.toDouble(&ok);
                // A value that does not convert to a number is written as unformatted text.
                if (!ok)
                    error =
                        worksheet_write_string(sheet, row, col, v.toString().toUtf8().constData(), nullptr);
                else if (kind == ExportKind::Integer)
                    error = worksheet_write_number(sheet, row, col, x, nullptr);
                else
                    error = worksheet_write_number(
                        sheet, row, col, x, numberFormat(columns[c].decimals, kind == ExportKind::Currency));
                break;
            }
            case ExportKind::Date:
            case ExportKind::DateTime:
            case ExportKind::Time: {
                const QString text = ExportText(v, columns[c], o.formats);
                QDateTime dt;
                // A bare time gets the date 1899-12-31 and a bare date gets midnight, so all three
                // types become one QDateTime.
                if (v.typeId() == QMetaType::QTime)
                    dt = QDateTime(QDate(1899, 12, 31), v.toTime());
                else if (v.typeId() == QMetaType::QDate)
                    dt = QDateTime(v.toDate(), QTime(0, 0));
                else if (v.typeId() == QMetaType::QDateTime)
                    dt = v.toDateTime();
                else
                    dt = QDateTime::fromString(
                        QString(v.toString()).replace(QLatin1Char(' '), QLatin1Char('T')), Qt::ISODateWithMs);
                // If that fails, a string whose first ten characters are an ISO date becomes that
                // date at midnight.
                if (!dt.isValid() && v.typeId() == QMetaType::QString)
                    dt = QDateTime(QDate::fromString(v.toString().left(10), Qt::ISODate), QTime(0, 0));
                // Unparsable values, and dates before 1900 unless the kind is Time, are written as
                // the text ExportText makes.
                if (!dt.isValid() || (kind != ExportKind::Time && dt.date().year() < 1900)) {
                    error = worksheet_write_string(sheet, row, col, text.toUtf8().constData(), nullptr);
                } else {
                    lxw_datetime when = toLxw(dt);
                    // Time kind shows hh:mm:ss; Date kind or a value at midnight shows only the
                    // date; a DateTime value at 00:00 therefore shows just dd.mm.yyyy.
                    lxw_format* f = kind == ExportKind::Time                                 ? time
                                    : (kind == ExportKind::Date || dt.time() == QTime(0, 0)) ? date
                                                                                             : dateTime;
                    error = worksheet_write_datetime(sheet, row, col, &when, f);
                }
                break;
            }
            // Any other kind is written as the text ExportText makes.
            default:
                error = worksheet_write_string(
                    sheet, row, col, ExportText(v, columns[c], o.formats).toUtf8().constData(), nullptr);
            }
            // Each cell's write is checked, so the first failure ends the export.
            check(error, o.fileName);
        }
        ++row;
        ++rows;
    }
    // The file is written on close, so failures to create or write it surface here.
    check(book.close(), o.fileName);
    // The number of data rows, header row excluded.
    return rows;
}
