// DSFinV-K export speed, in one run: a year of closed receipts (600,000 lines, 4 a receipt, one
// closing a day) exported as the export page does it (progress display included), against the
// sqlite3 command-line tool dumping the same statements' rows as CSV (a child process).
// Figures are medians of the rounds; peak memory: the growth of this process's high-water mark
// during one export, and the high-water mark of the sqlite3 child.
// Usage: bench_dsfinvk [--rows N] [--rounds N] [--sqlite3 PATH] [--keep]
#include "BenchSupport.h"
#include "DsfinvkExport.h"
#include "DsfinvkLayout.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

using bench::LoudPrompter;
using bench::median;
using bench::peakGrowthMb;
using bench::resetPeak;
using bench::statusKb;

namespace {
constexpr int LinesPerReceipt = 4;
constexpr int Days = 365;
const QDate FirstDay(2024, 1, 1);

class PrintingPrompter : public Prompter {
public:
    void message(const QString& text, const QString&) override { last = text; }
    bool confirm(const QString&, const QString&) override { return false; }
    QString input(const QString&, const QString&, const QString&, bool* ok) override {
        if (ok) *ok = false;
        return {};
    }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }
    QString last;
};

// What the page's progress bar gets; counted so the work is not optimised away.
class CountingProgress : public ExportProgress {
public:
    void setStatus(const QString&) override {}
    void setTotal(qint64 records) override { total += records; }
    void setCurrent(qint64) override { ++steps; }
    qint64 total = 0, steps = 0;
};

// A year of closed receipts generated in SQL: slots A and B, three payment types, a signed QR text,
// TSE times, the closing's location text and first and last receipt number.
void addYear(Tdm_datenbank& dm, qint64 rows) {
    Transaction t(dm.db());
    for (int g = 0; g < 5; ++g)
        Sql::run(dm.db(),
                 QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG) values (:g, :n)"),
                 {{":g", 10 + g}, {":n", QStringLiteral("Gruppe %1").arg(g)}});
    for (int a = 0; a < 50; ++a)
        Sql::run(dm.db(),
                 QStringLiteral(
                     "insert into Artikelstamm (Artikel, Name_AR, Artikelgruppe, Einheit) values (:a, :n, "
                     ":g, 'Stk')"),
                 {{":a", QStringLiteral("A%1").arg(a)},
                  {":n", QStringLiteral("Artikel %1; groß").arg(a)},
                  {":g", 10 + a % 5}});
    // Receipts are spread evenly over the year, rounded down and at least one a day. With 600,000
    // lines this gives 600000 / 4 / 365 = 410 receipts a day for 150,000 receipts. The last
    // receipt, r = 149999, gets d = 149999 / 410 = 365, so day indexes run 0 to 365.
    const qint64 receiptsPerDay = std::max<qint64>(1, rows / LinesPerReceipt / Days);
    const QString signature(96, QLatin1Char('S'));
    const QString publicKey(132, QLatin1Char('K'));
    // i: line; r = i / 4: receipt; d = r / receiptsPerDay: day.
    Sql::run(
        dm.db(),
        QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1),\n"
            "x as (select i, i / 4 as r, (i / 4) / %2 as d from n)\n"
            "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, Periode_bv, "
            "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Artikel, Menge, Preis, Rabatt, MwStProzent, "
            "Status, SatzTyp, Tagesabrechnung, TagesabrechnungNummer, BarBetrag, Zahlungsart, MWSTABetrag, "
            "MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag, "
            "JWSString, hashTransactionItems, sig, SeqNoTransaction, SteuerID, SteuerIDNr)\n"
            "select i + 1, 1, 0, 1, 20240101, r + 1, i % 4 + 1,\n"
            "strftime('%Y-%m-%dT%H:%M:%f', '%3', '+' || d || ' days', '+' || (r % %2) * 60 || ' seconds'),\n"
            "1 + r % 40, 'A' || (i % 50), 1 + i % 3, 2.5 + (i % 7), 0, case when i % 2 = 0 then 19 else 7 "
            "end,\n"
            "1, 0, strftime('%Y-%m-%dT23:59:00.000', '%3', '+' || d || ' days'), d + 1, 42.5, r % 3,\n"
            "4.79, 1.31, 0, 0, 25.21, 11.19, 0, 0,\n"
            "'V0;KASSE1;Kassenbeleg-V1;Beleg^30.00_12.50_0.00_0.00_0.00^42.50:Bar;' || (r + 1) || ';' || "
            "(2 * r + 2) || ';' || strftime('%Y-%m-%dT%H:%M:%S.000Z', '%3', '+' || d || ' days') || ';' || "
            "strftime('%Y-%m-%dT%H:%M:%S.000Z', '%3', '+' || d || ' days', '+1 seconds') || "
            "';ecdsa-plain-SHA384;unixTime;%4;%5',\n"
            "strftime('%Y-%m-%dT%H:%M:%S.000Z', '%3', '+' || d || ' days'),\n"
            "strftime('%Y-%m-%dT%H:%M:%S.000Z', '%3', '+' || d || ' days', '+1 seconds'),\n"
            "d * %2 + 1, 'Gasthof Zur Post;Hauptstr. 1;;80331 München;DE;143/123/45678;KASSE1;', (d + 1) * "
            "%2\n"
            "from x")
            .arg(rows - 1)
            .arg(receiptsPerDay)
            .arg(FirstDay.toString(Qt::ISODate) + QStringLiteral("T10:00:00"), signature, publicKey));
    // All generated rows become visible in a single commit.
    t.commit();
}

DsfinvkExportSettings settingsFor(const QString& folder) {
    DsfinvkExportSettings s;
    // Only the fields set below differ from the type's defaults. registerFilter keeps its default,
    // and sqliteScript writes that default in as both register bounds.
    s.kassenSichVOn = true;
    s.folder = folder;
    s.from = FirstDay;
    s.to = FirstDay.addDays(Days); // the rows of a 2024 year: 366 days
    s.clientId = QStringLiteral("KASSE1");
    s.tseSerial = QString(64, QLatin1Char('a'));
    s.tseAlgorithm = QStringLiteral("ecdsa-plain-SHA384");
    s.tsePublicKey = QString(132, QLatin1Char('K'));
    s.tseCertificate = QString(1400, QLatin1Char('C'));
    return s;
}

// The export's statements with their parameters written in, each into its file, for sqlite3.
QString sqliteScript(const DsfinvkExportSettings& s, const QString& folder) {
    // Each output file is paired with a pointer to the query text, and the text is copied before
    // substitution. location.csv and cashregister.csv both point at the locations query.
    const QList<std::pair<QString, const QString*>> statements{
        {QStringLiteral("lines.csv"), &DsfinvkExport::qry_dsfinv_export_lines},
        {QStringLiteral("transactions.csv"), &DsfinvkExport::qry_dsfinv_export_transactions},
        {QStringLiteral("transactions_vat.csv"), &DsfinvkExport::qry_dsfinv_export_transactions_vat},
        {QStringLiteral("datapayment.csv"), &DsfinvkExport::qry_dsfinv_export_datapayment},
        {QStringLiteral("transactions_tse.csv"), &DsfinvkExport::qry_dsfinv_export_transactions_tse},
        {QStringLiteral("cashpointclosing.csv"), &DsfinvkExport::qry_dsfinv_export_cashpointclosing},
        {QStringLiteral("location.csv"), &DsfinvkExport::qry_dsfinv_export_locations},
        {QStringLiteral("cashregister.csv"), &DsfinvkExport::qry_dsfinv_export_locations},
        {QStringLiteral("vat.csv"), &DsfinvkExport::qry_dsfinv_export_vat},
        {QStringLiteral("tse.csv"), &DsfinvkExport::qry_dsfinv_export_tse},
        {QStringLiteral("businesscases.csv"), &DsfinvkExport::qry_dsfinv_export_businesscases},
        {QStringLiteral("payment.csv"), &DsfinvkExport::qry_dsfinv_export_payment},
        {QStringLiteral("cash_per_currency.csv"), &DsfinvkExport::qry_dsfinv_export_cash_per_currency},
    };
    // The dates are substituted as text, so they need SQL quotes. The upper bound is midnight of
    // the day after s.to. With s.to = 2024-12-31, that is '2025-01-01T00:00:00.000'.
    const QString from = QStringLiteral("'%1T00:00:00.000'").arg(s.from.toString(Qt::ISODate));
    const QString to = QStringLiteral("'%1T00:00:00.000'").arg(s.to.addDays(1).toString(Qt::ISODate));
    QString script = QStringLiteral(".headers on\n.mode csv\n");
    for (const auto& [file, sql] : statements) {
        // The replacement is textual, so the names are replaced wherever they occur, including
        // inside longer names that begin with them. ":pvondatum" becomes the quoted from-literal
        // and ":pfirma" becomes 1.
        QString q = *sql;
        q.replace(QStringLiteral(":pfirma"), QStringLiteral("1"))
            .replace(QStringLiteral(":pvondatum"), from)
            .replace(QStringLiteral(":pbisdatum"), to)
            .replace(QStringLiteral(":pvonkassa"), QString::number(s.registerFilter))
            .replace(QStringLiteral(":pbiskassa"), QString::number(s.registerFilter));
        // Each .output redirects the rows of the statement that follows into that file. In csv
        // mode with headers on, each file starts with a header row.
        script += QStringLiteral(".output %1\n%2;\n").arg(QDir(folder).filePath(file), q);
    }
    // Switching back to stdout closes the last file before sqlite3 exits.
    return script + QStringLiteral(".output stdout\n");
}

// Only regular files directly in the folder are summed. This matches the flat layout both the
// export and the dump write.
qint64 folderBytes(const QString& folder) {
    qint64 n = 0;
    for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files))
        n += f.size();
    return n;
}
} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qint64 rows = 600000;
    int rounds = 3;
    QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    const QStringList args = app.arguments();
    // A flag is read only when a value follows it, so a trailing "--rows" with nothing after it is
    // ignored.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rows"))
            rows = std::max<qint64>(Days * LinesPerReceipt, args[i + 1].toLongLong());
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--sqlite3")) sqlite3 = args[i + 1];
    }
    if (sqlite3.isEmpty()) {
        std::fprintf(stderr, "sqlite3 not found (package sqlite3)\n");
        return 1;
    }
    QTemporaryDir dir;
    // --keep is looked for anywhere in the arguments because it takes no value.
    if (args.contains(QLatin1String("--keep"))) {
        dir.setAutoRemove(false);
        std::printf("files kept in %s\n", qPrintable(dir.path()));
    }
    // The settings file is placed inside the temporary folder before WindowSettings::reload() and
    // before anything reads settings.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
    PrintingPrompter prompter;
    // Prompter::setInstance receives a pointer to this local, so the prompter must outlive every
    // call that may prompt, including the export.
    Prompter::setInstance(&prompter);

    const QString home = dir.filePath(QStringLiteral("till"));
    QDir().mkpath(home);
    // The program folder is prepared before the database is opened in it.
    prepareProgramFolder(home, false);
    ProgramFolder::set(home);
    const QString database = home + QStringLiteral("/ZanqVelmora.mdb");
    Tdm_datenbank dm;
    dm.openMain(database);
    QElapsedTimer build;
    build.start();
    addYear(dm, rows);
    // The truncate checkpoint copies the write-ahead log into the database file and empties the
    // log. The sqlite3 child, opened read-only, and the export then start from the same file
    // state.
    Sql::run(dm.db(), QStringLiteral("pragma wal_checkpoint(truncate)"));
    std::printf("a year of %lld closed receipt lines built in %.1f s\n", rows, build.nsecsElapsed() / 1e9);

    const QString exportFolder = dir.filePath(QStringLiteral("export"));
    const QString dumpFolder = dir.filePath(QStringLiteral("dump"));
    QDir().mkpath(exportFolder);
    QDir().mkpath(dumpFolder);
    const DsfinvkExportSettings settings = settingsFor(exportFolder);
    const QString script = sqliteScript(settings, dumpFolder);

    std::vector<double> exportMs, dumpMs;
    double exportPeakMb = -1;
    long childPeakKb = 0;
    CountingProgress progress;
    // Each round runs the dump first and then the export, and both run against the same unchanged
    // database.
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        // The script is fed on stdin. Closing the write channel ends sqlite3's input so that it
        // finishes.
        p.start(sqlite3, {QStringLiteral("-readonly"), database});
        p.write(script.toUtf8());
        p.closeWriteChannel();
        // waitForFinished(-1) waits without a timeout. A crash or a nonzero exit stops the whole
        // run with sqlite3's stderr.
        if (!p.waitForFinished(-1) || p.exitCode() != 0) {
            std::fprintf(stderr, "sqlite3 failed: %s\n", p.readAllStandardError().constData());
            return 1;
        }
        dumpMs.push_back(t.nsecsElapsed() / 1e6);
        rusage children{};
        // RUSAGE_CHILDREN reports the largest maximum resident size among the terminated children,
        // in kilobytes on Linux. Over several rounds, childPeakKb therefore ends as the highest
        // peak of any round.
        getrusage(RUSAGE_CHILDREN, &children);
        childPeakKb = children.ru_maxrss;

        // The current resident size is taken before the high-water mark is reset. The growth is
        // the later VmHWM minus this value, divided by 1024 to give MB.
        const long before = statusKb("VmRSS:");
        const bool reset = resetPeak();
        t.restart();
        const bool ok = DsfinvkExport::Run(dm.db(), settings, &progress);
        exportMs.push_back(t.nsecsElapsed() / 1e6);
        if (!ok) {
            // The export reports its failure through the prompter. PrintingPrompter keeps only the
            // last message text, which is printed here.
            std::fprintf(stderr, "export failed: %s\n", qPrintable(prompter.last));
            return 1;
        }
        // If resetting the peak never succeeds, exportPeakMb stays -1 and is printed as such.
        if (reset) exportPeakMb = std::max(exportPeakMb, (statusKb("VmHWM:") - before) / 1024.0);
    }
    const double e = median(exportMs), d = median(dumpMs);
    QFile lines(QDir(exportFolder).filePath(QStringLiteral("lines.csv")));
    qint64 lineCount = 0;
    // Lines are counted until readLine returns nothing. If the file does not open, the count stays
    // 0.
    if (lines.open(QIODevice::ReadOnly))
        while (!lines.readLine().isEmpty())
            ++lineCount;
    // One is subtracted for the header row.
    std::printf("DSFinV-K export of %lld receipt lines (%lld lines in lines.csv), %d rounds (medians)\n",
                rows, lineCount - 1, rounds);
    std::printf("  export (19 files + index.xml):  %8.0f ms, %6.1f MB written, peak memory +%.1f MB\n", e,
                folderBytes(exportFolder) / 1048576.0, exportPeakMb);
    std::printf("  sqlite3 -csv of the same rows:  %8.0f ms, %6.1f MB written, peak memory %.1f MB (child)\n",
                d, folderBytes(dumpFolder) / 1048576.0, childPeakKb / 1024.0);
    std::printf("  ratio export / sqlite3: %.2f\n", e / d);
    std::printf("median dsfinvk_export %.0f ms\nmedian dsfinvk_sqlite3 %.0f ms\nratio dsfinvk_vs_sqlite3 %.2f\n", e, d,
                e / d);
    return 0;
}
