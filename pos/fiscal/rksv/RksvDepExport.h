#pragma once
#include <QByteArray>
#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <optional>

// The period and registers of the closings list the DEP export takes.
struct RksvDepPeriod {
    int firma = 1;
    int kassaFrom = 1; // register range (the closings list's register as both bounds)
    int kassaTo = 1;
    QDate from; // ed_vondatum: from its start
    QDate to;   // ed_bisdatum: up to the start of the next day
};

namespace RksvDep {
// Sicherungen/DEPExport<from>-<to>.json with the dates as the period fields show them (dd.MM.yyyy).
QString exportPath(const RksvDepPeriod& period);
// The DEP of every receipt signed in the period (cancellations and zero receipts included), grouped
// by signing certificate in the order the receipts were booked; nothing when no receipt is signed.
// Strings are JSON-escaped and non-ASCII is written as \u escapes, so the text is plain ASCII.
std::optional<QByteArray> buildExport(const QSqlDatabase& db, const RksvDepPeriod& period);
// "FA" of the closings page: writes the export and tells where it is, or shows
// "keine Daten für Export!" and writes nothing. Returns the file written, or empty.
QString exportForTaxOffice(const QSqlDatabase& db, const RksvDepPeriod& period);

// Full path of Sicherungen/DEP_131.csv.
QString saleRowDumpPath();
// The sale-row dump: every row of BarverkaeufeGastro, newest first, as Windows-1252 text with ";"
// between fields, CR LF after each record, column titles first, text fields in double quotes
// (a quote inside doubled), dates as dd.MM.yyyy hh:mm:ss, numbers with "," and "." grouping.
// Returns the file written, or empty when the table has no rows (then nothing is written).
// Failing SQL throws EDatabaseError.
QString dumpSaleRows(const QSqlDatabase& db);
} // namespace RksvDep
