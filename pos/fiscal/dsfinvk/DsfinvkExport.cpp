/*
 * Writes the DSFinV-K export of a period into a folder. Run checks the German mode switch, open
 * receipts of the booking register, and whether the folder exists and can be written to, and it
 * deletes files of an earlier export. Then, for each entry of Dsfinvk::Files(), it runs the
 * fileRuns entry at the same index through TExportSqlAnAscii, and one shared DsfinvkWriter builds
 * every line. Progress maximums for later files come from the writer's receiptsSeen and
 * closingsSeen, filled while earlier files are written, so lines.csv must come first. The DTD and
 * index XML are written only when every file succeeded.
 */
#include "DsfinvkExport.h"
#include "DailyClosing.h"
#include "DbHelpers.h"
#include "DsfinvkFormat.h"
#include "DsfinvkLayout.h"
#include "DsfinvkWriter.h"
#include "Errors.h"
#include "Prompter.h"
#include "ReceiptLineName.h"
#include "Sql.h"
#include <QDir>
#include <QHash>
#include <QSaveFile>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <array>
#include <functional>

namespace {
// The end date is exclusive. Run binds :pbisdatum to midnight of the day after the chosen end, so
// an export from 1 to 31 March takes rows before 1 April 00:00.
const QString Period = QStringLiteral("Firma = :pfirma and Status >= 1 and\n"
                                      "Tagesabrechnung >= :pvondatum and Tagesabrechnung < :pbisdatum");
// Both register bounds get the same registerFilter, so the per-register files cover one register
// only.
const QString RegisterPeriod = Period + QStringLiteral(" and\nKassa >= :pvonkassa and Kassa <= :pbiskassa");

// One line per receipt: the closing, the receipt number and the receipt-level columns.
QString receipts(const QString& columns) {
    // The distinct collapses a receipt's line rows into one row, which works because the added
    // columns hold receipt-level values.
    return QStringLiteral("select distinct Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr, %1\n"
                          "from BarverkaeufeGastro\nwhere\n%2\n"
                          "order by Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr")
        .arg(columns, Period);
}

// One line per closing (and the extra grouping columns).
QString closings(const QString& condition, const QString& extra, const QString& order) {
    // The extra columns go into both the select list and the group by, so each distinct value of
    // them yields its own row per closing.
    return QStringLiteral("select Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer%1\n"
                          "from BarverkaeufeGastro\nwhere\n%2\n"
                          "group by Firma, Kassa, Tagesabrechnung, TagesabrechnungNummer%1\norder by %3")
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra, condition, order);
}

using Builder = void (DsfinvkWriter::*)(const QSqlQuery&, QString&);

// What a file's records are, for the progress maximum: the period's rows, its receipts or its
// closings as met while writing lines.csv, or not known in advance (the bar shows "busy").
enum class Count { Unknown, Rows, Receipts, Closings };

// sql is the query run for the file; perRegister chooses whether the register bounds are bound;
// builder is the writer method that fills one line per record.
struct FileRun {
    const QString* sql; // nullptr: the file stays empty
    bool perRegister;
    Builder builder;
    Count count = Count::Unknown;
};

// How each file of Dsfinvk::Files() is filled, in the same order.
const std::array<FileRun, 19>& fileRuns() {
    // Entries pair with Dsfinvk::Files() by index, so both lists must keep the same length and
    // order. The locations query feeds two files, location and cashregister, through different
    // builders. An entry without a query gets the empty query and writes no records.
    static const std::array<FileRun, 19> runs{{
        {&DsfinvkExport::qry_dsfinv_export_lines, false, &DsfinvkWriter::lines, Count::Rows},
        {nullptr, false, nullptr}, // itemamounts
        {nullptr, false, nullptr}, // subitems
        {&DsfinvkExport::qry_dsfinv_export_transactions, false, &DsfinvkWriter::transactions,
         Count::Receipts},
        {&DsfinvkExport::qry_dsfinv_export_transactions_vat, false, &DsfinvkWriter::transactionsVat,
         Count::Receipts},
        {nullptr, false, nullptr}, // allocation_groups
        {&DsfinvkExport::qry_dsfinv_export_datapayment, false, &DsfinvkWriter::datapayment, Count::Receipts},
        {&DsfinvkExport::qry_dsfinv_export_references, false, &DsfinvkWriter::references, Count::Unknown},
        {&DsfinvkExport::qry_dsfinv_export_transactions_tse, false, &DsfinvkWriter::transactionsTse,
         Count::Receipts},
        {&DsfinvkExport::qry_dsfinv_export_cashpointclosing, true, &DsfinvkWriter::cashpointclosing},
        {&DsfinvkExport::qry_dsfinv_export_locations, true, &DsfinvkWriter::location},
        {&DsfinvkExport::qry_dsfinv_export_locations, true, &DsfinvkWriter::cashregister},
        {nullptr, false, nullptr}, // slaves
        {nullptr, false, nullptr}, // pa
        {&DsfinvkExport::qry_dsfinv_export_vat, true, &DsfinvkWriter::vat},
        {&DsfinvkExport::qry_dsfinv_export_tse, true, &DsfinvkWriter::tse},
        {&DsfinvkExport::qry_dsfinv_export_businesscases, false, &DsfinvkWriter::businesscases,
         Count::Closings},
        {&DsfinvkExport::qry_dsfinv_export_payment, false, &DsfinvkWriter::payment},
        {&DsfinvkExport::qry_dsfinv_export_cash_per_currency, false, &DsfinvkWriter::cashPerCurrency,
         Count::Closings},
    }};
    return runs;
}

// Name and place of the company from the location text of the register's newest closing of the period.
std::pair<QString, QString> supplier(const QSqlDatabase& db, const DsfinvkExportSettings& s) {
    // The company is bound as 1, like every other query of the export; the newest closing of the
    // period is taken through the descending order and limit 1.
    QSqlQuery q = Sql::run(db,
                           QStringLiteral("select SteuerID from BarverkaeufeGastro\nwhere\n") +
                               RegisterPeriod + QStringLiteral("\norder by Tagesabrechnung desc\nlimit 1"),
                           {{":pfirma", 1},
                            {":pvondatum", QDateTime(s.from, QTime(0, 0))},
                            {":pbisdatum", QDateTime(s.to.addDays(1), QTime(0, 0))},
                            {":pvonkassa", s.registerFilter},
                            {":pbiskassa", s.registerFilter}});
    const QString location = q.next() ? q.value(0).toString() : QString();
    const Dsfinvk::Items items(location);
    // When the location text is shorter than six characters or has fewer than four items, the name
    // becomes the trimmed client id and the place stays empty.
    if (location.size() < 6 || items.count() < 4) return {s.clientId.trimmed(), QString()};
    return {items.at(0), items.at(3)};
}

// QSaveFile writes to a temporary file and replaces the target only on commit; a short write is
// cancelled, so no partial DTD or index is left behind.
bool writeWhole(const QString& path, const QByteArray& data) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    if (f.write(data) != data.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}
} // namespace

// Selects no rows; used for the files that have no data.
const QString DsfinvkExport::qry_dsfinv_export_leer =
    QStringLiteral("select * from BarverkaeufeGastro where 1=0");
// Every booked line is exported, under the text it was booked with; a line whose article or group
// no longer exists has empty group and unit fields.
const QString DsfinvkExport::qry_dsfinv_export_lines =
    QStringLiteral("select b.Tagesabrechnung, b.TagesabrechnungNummer, b.Barverkauf_nr, b.Position_X, "
                   "b.Artikel,\nb.Menge, b.Preis, ") +
    ReceiptLineName(QStringLiteral("b"), QStringLiteral("a")) +
    QStringLiteral(" As Name_AR, a.Einheit, g.Artikelgruppe, g.Name_AG\n"
                   "from BarverkaeufeGastro b\n"
                   "left join Artikelstamm a on a.Artikel = b.Artikel\n"
                   "left join Artikelgruppen g on g.Artikelgruppe = a.Artikelgruppe\n"
                   "where\nb.Firma = :pfirma and b.Status >= 1 and\n"
                   "b.Tagesabrechnung >= :pvondatum and b.Tagesabrechnung < :pbisdatum\n"
                   "order by b.Firma, b.Tagesabrechnung, b.Periode_bv, b.Barverkauf_nr, b.Position_X");
// transactions, transactions_vat, datapayment and transactions_tse each take one row per receipt,
// differing only in their receipt-level columns.
const QString DsfinvkExport::qry_dsfinv_export_transactions =
    receipts(QStringLiteral("BarBetrag, hashTransactionItems, sig, Hinweis, Training"));
const QString DsfinvkExport::qry_dsfinv_export_transactions_vat =
    receipts(QStringLiteral("NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag,\n"
                            "MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag"));
const QString DsfinvkExport::qry_dsfinv_export_datapayment =
    receipts(QStringLiteral("Zahlungsart, BarBetrag"));
const QString DsfinvkExport::qry_dsfinv_export_transactions_tse = receipts(QStringLiteral("JWSString"));
// Receipts with a note: a counter-receipt's names the receipt it cancels.
const QString DsfinvkExport::qry_dsfinv_export_references =
    QStringLiteral(
        "select distinct Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr, Periode_bv, Hinweis\n"
        "from BarverkaeufeGastro\nwhere\n") +
    Period +
    QStringLiteral(" and Hinweis <> ''\norder by Tagesabrechnung, TagesabrechnungNummer, Barverkauf_nr");
// The closing a receipt belongs to (the original of a counter-receipt).
const QString DsfinvkExport::qry_dsfinv_export_beleg_abschluss = QStringLiteral(
    "select Tagesabrechnung, TagesabrechnungNummer\nfrom BarverkaeufeGastro\nwhere\n"
    "Firma = :pfirma and Periode_bv = :pperiode and Barverkauf_nr = :pnummer and Status >= 1\nlimit 1");
// cashpointclosing, locations, vat and tse take one row per closing and register. businesscases,
// payment and cash_per_currency below use the period without the register bounds.
const QString DsfinvkExport::qry_dsfinv_export_cashpointclosing =
    closings(RegisterPeriod, QStringLiteral("SeqNoTransaction, SteuerID, SteuerIDNr"),
             QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_locations =
    closings(RegisterPeriod, QStringLiteral("SteuerID"), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_vat =
    closings(RegisterPeriod, QStringLiteral("MwStProzent"), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_tse =
    closings(RegisterPeriod, QString(), QStringLiteral("Tagesabrechnung, Kassa"));
const QString DsfinvkExport::qry_dsfinv_export_businesscases =
    closings(Period, QString(), QStringLiteral("Tagesabrechnung"));
const QString DsfinvkExport::qry_dsfinv_export_payment =
    closings(Period, QStringLiteral("Zahlungsart"), QStringLiteral("Tagesabrechnung, Zahlungsart"));
const QString DsfinvkExport::qry_dsfinv_export_cash_per_currency =
    closings(Period, QString(), QStringLiteral("Tagesabrechnung"));

namespace {
// The closing's revenue: receipts booked in training are exported one by one, never summed.
QString closingSums(const QString& extra) {
    // The inner select distinct keeps one row per receipt, so the amounts that every line row
    // repeats are summed once. For example, a receipt of three lines with BarBetrag 10 adds 10,
    // not 30. Training receipts are left out through coalesce(Training, 0) = 0.
    const QString amounts =
        QStringLiteral("MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, "
                       "NettoBBetrag, NettoCBetrag, NettoDBetrag");
    QString sums = QStringLiteral("sum(BarBetrag)");
    for (const QString& c : amounts.split(QStringLiteral(", ")))
        sums += QStringLiteral(", sum(%1)").arg(c);
    return QStringLiteral("select Firma, Kassa, Tagesabrechnung%1, %2\nfrom (select distinct Firma, Kassa, "
                          "Tagesabrechnung%1, Periode_bv, Barverkauf_nr, Erfassung, BarBetrag,\n%3\n"
                          "from BarverkaeufeGastro\nwhere\n%4 and coalesce(Training, 0) = 0) zv_belege\n"
                          "group by Firma, Kassa, Tagesabrechnung%1")
        .arg(extra.isEmpty() ? QString() : QStringLiteral(", ") + extra, sums, amounts, Period);
}
} // namespace

const QString DsfinvkExport::qry_dsfinv_export_closing_totals = closingSums(QString());
// Like the closing totals, but with one row per closing and payment type.
const QString DsfinvkExport::qry_dsfinv_export_payment_totals = closingSums(QStringLiteral("Zahlungsart"));
// Counts the period's booked rows; Run uses the count only as the progress maximum of lines.csv.
const QString DsfinvkExport::qry_dsfinv_export_rows =
    QStringLiteral("select count(*) from BarverkaeufeGastro\nwhere\n"
                   "Tagesabrechnung >= :pvondatum and Tagesabrechnung < :pbisdatum and Status >= 1");

const QString DsfinvkExport::MsgKassenSichVOff = QStringLiteral("TSE muß zuerst aktiviert werden!");
const QString DsfinvkExport::MsgOpenReceipts = QStringLiteral("Bitte zuerst die Tagesabrechnung machen!");
const QString DsfinvkExport::MsgNoFolder = QStringLiteral("Ordner für Exportablage existiert nicht!");
const QString DsfinvkExport::MsgReadOnlyFolder =
    QStringLiteral("In den Ordner für Exportablage kann nicht geschrieben werden!");
const QString DsfinvkExport::MsgDone =
    QStringLiteral("Die Exportdateien für den DSFinV-K Export finden Sie im Ordner: ");
const QString DsfinvkExport::MsgIncomplete =
    QStringLiteral("DSFinV-K Export unvollständig! Fehlerhafte Dateien: ");

bool DsfinvkExport::Run(const QSqlDatabase& db, const DsfinvkExportSettings& settings,
                        ExportProgress* progress) {
    // The switch check and the open-receipt check end with a message and false; folder problems
    // below throw ETestException instead.
    if (!settings.kassenSichVOn) {
        Prompter::instance().message(MsgKassenSichVOff);
        return false;
    }
    {
        // Any row returned by the daily-closing query for the booking register means receipts that
        // no closing has settled yet, so the export would lack them.
        QSqlQuery open = Sql::run(db, DailyClosing::qry_tagesbons_abrechnen,
                                  {{":pfirma", 1}, {":pkassa", settings.bookingRegister}});
        if (open.next()) {
            Prompter::instance().message(MsgOpenReceipts);
            return false;
        }
    }
    const QString folder = StripQuotes(settings.folder);
    QDir dir(folder);
    // Quotes around the stored folder are stripped before it is checked.
    if (folder.trimmed().isEmpty() || !dir.exists()) throw ETestException(MsgNoFolder);
    {
        // The probe file proves the folder can be written to; QTemporaryFile removes it again when
        // it goes out of scope.
        QTemporaryFile probe(dir.filePath(QStringLiteral("dsfinvk_XXXXXX")));
        if (!probe.open()) throw ETestException(MsgReadOnlyFolder);
    }

    // An export of earlier days must not mix with this one.
    QStringList old{QStringLiteral("lines_vat.csv"), Dsfinvk::IndexFileName, Dsfinvk::DtdFileName};
    // Every file of the export, plus the DTD, the index and lines_vat.csv, is deleted first; one
    // that cannot be deleted stops the export.
    for (const Dsfinvk::FileLayout& f : Dsfinvk::Files())
        old << f.file;
    for (const QString& name : old)
        if (dir.exists(name) && !dir.remove(name))
            throw ETestException(MsgReadOnlyFolder + QLatin1Char(' ') + name);

    DsfinvkWriter writer(db, settings);
    // The same date bounds as Period expects, with the company fixed at 1; registerPeriod adds the
    // register bounds for the per-register files.
    const QList<std::pair<QString, QVariant>> period{
        {QStringLiteral(":pfirma"), 1},
        {QStringLiteral(":pvondatum"), QDateTime(settings.from, QTime(0, 0))},
        {QStringLiteral(":pbisdatum"), QDateTime(settings.to.addDays(1), QTime(0, 0))}};
    QList<std::pair<QString, QVariant>> registerPeriod = period;
    registerPeriod << std::pair<QString, QVariant>{QStringLiteral(":pvonkassa"), settings.registerFilter}
                   << std::pair<QString, QVariant>{QStringLiteral(":pbiskassa"), settings.registerFilter};

    // Each file's progress is shown here rather than by the export object, which would count the
    // records of every file in a pass of its own: that doubled the reading of the receipt rows.
    qint64 rows = 0;
    // The row count is read only when a progress display is given.
    if (progress)
        rows = Sql::scalar(db, qry_dsfinv_export_rows,
                           {{":pvondatum", period.at(1).second}, {":pbisdatum", period.at(2).second}})
                   .toLongLong();

    QStringList failed;
    for (qsizetype i = 0; i < Dsfinvk::Files().size(); ++i) {
        const Dsfinvk::FileLayout& file = Dsfinvk::Files().at(i);
        const FileRun& run = fileRuns().at(i);
        TExportSqlAnAscii x;
        writer.startFile();
        x.setHeaderLine(file.header);
        x.SetExportFile(dir.filePath(file.file)); // a vanished folder ends the export here
        x.setConnection(db);
        if (progress) {
            // A receipt or closing count is the writer's tally from the files written so far,
            // which is why lines.csv comes first in fileRuns.
            const qint64 total = run.count == Count::Rows       ? rows
                                 : run.count == Count::Receipts ? writer.receiptsSeen
                                 : run.count == Count::Closings ? writer.closingsSeen
                                                                : 0;
            // A file without a query shows a total of 0.
            progress->setTotal(run.sql ? total : 0);
            progress->setCurrent(0);
            progress->setStatus(TExportSqlAnAscii::StatusStarted);
        }
        if (run.sql) {
            x.setDataSet(db, *run.sql, run.perRegister ? registerPeriod : period);
            const Builder builder = run.builder;
            // The callback captures the writer by reference, so counts and state carry over from
            // file to file; the builder is called as a member pointer on it.
            x.setLineCallback(
                [&writer, builder, progress](QObject*, const QSqlQuery& q, qint64 record, QString& line) {
                    (writer.*builder)(q, line);
                    if (progress) progress->setCurrent(record);
                });
        } else {
            x.setDataSet(db, qry_dsfinv_export_leer);
        }
        // CRLF line ends and Windows-1252 text for every file; lines that a builder leaves empty
        // are skipped.
        x.setLineBreak(QByteArrayLiteral("\r\n"));
        x.setEncoding(TExportSqlAnAscii::Encoding::Windows1252);
        x.setSkipEmptyLines(true);
        bool written = false;
        try {
            // An EDatencheck ends the whole export. A PosError is shown, and that file is listed
            // as failed while the loop goes on with the next file.
            written = x.Run();
        } catch (const EDatencheck&) {
            throw;
        } catch (const PosError& e) { // the file itself could not be written (disk full)
            Prompter::instance().message(e.message());
        }
        if (!written) failed << file.file;
        if (progress) progress->setStatus(TExportSqlAnAscii::StatusFinished);
    }

    // The DTD and index XML are written only when all data files were written; the index is tried
    // only after the DTD succeeded.
    if (failed.isEmpty()) {
        const auto [name, place] = supplier(db, settings);
        if (!writeWhole(dir.filePath(Dsfinvk::DtdFileName), Dsfinvk::Dtd()))
            failed << Dsfinvk::DtdFileName;
        else if (!writeWhole(dir.filePath(Dsfinvk::IndexFileName),
                             Dsfinvk::IndexXml(settings.from, settings.to, name, place)))
            failed << Dsfinvk::IndexFileName;
    }
    // Any failed file makes the export return false, with a message that lists the failed names.
    if (!failed.isEmpty()) {
        Prompter::instance().message(MsgIncomplete + failed.join(QStringLiteral(", ")));
        return false;
    }
    Prompter::instance().message(MsgDone + folder);
    return true;
}
