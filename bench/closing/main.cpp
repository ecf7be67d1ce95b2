// Closing speed, in one process:
//  1. closing a day of 1,000 receipts (5 rows each) over 1,000,000 closed rows against the same closing
//     over an empty history, alternately, as the page does it (confirm, close, refresh the lists);
//  2. the X-BON of that day: read, built, laid out and written as PDF;
//  3. the article journal of a year (600,000 rows) filled and totalled, and its printout built;
//  4. TExportSqlAnAscii writing 100,000 and 1,000,000 rows: rows per second and peak memory.
// Figures are medians; peak memory is the growth of the process's high-water mark during one run.
// Usage: bench_closing [--rounds N] [--history ROWS] [--journal ROWS] [--export ROWS] [--pdf DIR] [--keep]
// (--pdf keeps the X-BON and the journal's printout there to look at; --keep the databases)
#include "AppState.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "ClosingPage.h"
#include "JournalPage.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "Schema.h"
#include "Sql.h"
#include "TExportSqlAnAscii.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/resource.h>

using bench::LoudPrompter;
using bench::median;
using bench::peakGrowthMb;
using bench::resetPeak;
using bench::statusKb;

namespace {
// A day holds 1,000 receipts of 5 rows, 5,000 rows; closeOnce aborts unless the closing reports
// exactly that many.
constexpr int ReceiptsPerDay = 1000;
constexpr int RowsPerReceipt = 5;

// CPU time of the process in ms (the machine may be shared: wall time then says less).
double cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Creates and prepares the folder and copies the HTML report templates from ZV_REPORTS_DIR into
// its Reports subfolder.
QString makeFolder(const QTemporaryDir& dir, const QString& name) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    prepareProgramFolder(folder, false);
    const QDir source(QStringLiteral(ZV_REPORTS_DIR));
    for (const QString& file : source.entryList({QStringLiteral("*.html")}, QDir::Files))
        QFile::copy(source.filePath(file), folder + QStringLiteral("/Reports/") + file);
    return folder;
}

// Five groups 10 to 14 and 50 articles spread over them by index modulo 5: A7 goes to group 12.
void addArticles(Tdm_datenbank& dm) {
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
                  {":n", QStringLiteral("Artikel %1").arg(a)},
                  {":g", 10 + a % 5}});
    t.commit();
}

// rows receipt rows generated in SQL: 5 rows a receipt, rowsPerDay rows a day from the start day on,
// the receipts of a day secondsApart seconds apart from the start time; articles A0 … A49, two VAT
// rates, three payment types; closed ones closed at the end of their day, one closing a day.
void addRows(Tdm_datenbank& dm, qint64 rows, qint64 firstId, const QString& start, qint64 rowsPerDay,
             int secondsApart, bool closed) {
    // IDs run from firstId up; a row's day is i / rowsPerDay days after start, and within the day
    // receipt i / 5 lies (i / 5 × secondsApart) modulo (rowsPerDay / 5 × secondsApart) seconds
    // after the start time: with 5,000 rows a day and 40 s, i = 5,005 is receipt 1,001, 40,040 mod
    // 40,000 = 40 s past the start time on the next day.
    Transaction t(dm.db());
    const QString day = QStringLiteral("'+' || (i / %1) || ' days'").arg(rowsPerDay);
    // The arg chain fills %1 to %9 in order, each arg replacing the lowest marker left. Closed
    // rows get Status 1, a closing time of 23:59 on their own day and TagesabrechnungNummer i /
    // rowsPerDay + 1, so with 5,000 rows a day i = 12,000 is closing 3; open rows get Status 0,
    // null and 0.
    Sql::run(
        dm.db(),
        QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1)\n"
            "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, Periode_bv, "
            "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Artikel, Menge, Preis, Rabatt, MwStProzent, "
            "Status, SatzTyp, Tagesabrechnung, TagesabrechnungNummer, BarBetrag, Zahlungsart, MWSTABetrag, "
            "MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, NettoABetrag, NettoBBetrag, NettoCBetrag, NettoDBetrag, "
            "Anfangsbestand)\n"
            "select %2 + i, 1, 0, 1, 20240101, (%2 + i) / 5 + 1, i % 5 + 1,\n"
            "strftime('%Y-%m-%dT%H:%M:%f', '%3', %4, '+' || (((i / 5) * %5) % (%6 / 5 * %5)) || ' "
            "seconds'),\n"
            "1 + (i / 5) % 40, 'A' || (i % 50), 1 + i % 3, 2.5 + (i % 7), 0, case when i % 2 = 0 then 19 "
            "else 7 end,\n"
            "%7, 0, %8, %9, 42.5, (i / 5) % 3, 4.79, 1.31, 0, 0, 25.21, 11.19, 0, 0, 0\n"
            "from n")
            .arg(rows - 1)
            .arg(firstId)
            .arg(start)
            .arg(day)
            .arg(secondsApart)
            .arg(rowsPerDay)
            .arg(closed ? 1 : 0)
            .arg(closed ? QStringLiteral("strftime('%Y-%m-%dT23:59:00.000', '%1', %2)").arg(start, day)
                        : QStringLiteral("null"))
            .arg(closed ? QStringLiteral("i / %1 + 1").arg(rowsPerDay) : QStringLiteral("0")));
    t.commit();
}

// coalesce makes an empty table give 0, so the next first ID is 1.
qint64 maxId(Tdm_datenbank& dm) {
    return Sql::scalar(dm.db(), QStringLiteral("select coalesce(max(ID_Barverkaufspositionen), 0) from "
                                               "BarverkaeufeGastro"))
        .toLongLong();
}

// The open day is dated on it and the fixed clock stands on it at 23:30.
const QDate Today(2024, 3, 10);

// Adds 5,000 open rows on Today from 10:00, 40 s apart per receipt; rowsPerDay equals rows, so
// nothing wraps and the last receipt, 999, starts at 10:00 + 39,960 s = 21:06, before the clock's
// 23:30.
void addOpenDay(Tdm_datenbank& dm) {
    const qint64 rows = qint64(ReceiptsPerDay) * RowsPerReceipt;
    addRows(dm, rows, maxId(dm) + 1, QStringLiteral("2024-03-10T10:00:00"), rows, 40, false);
}

// Each side keeps its data module and page for the whole run; close and refresh collect the kept
// samples.
struct Side {
    QString folder;
    std::unique_ptr<Tdm_datenbank> dm;
    std::unique_ptr<ClosingPage> page;
    std::vector<double> close, refresh;
};

// The closing as the page runs it: the closing in its transaction, then the page's lists and totals.
void closeOnce(Side& s, bool keep) {
    ProgramFolder::set(s.folder);
    addOpenDay(*s.dm);
    QElapsedTimer t;
    t.start();
    const DailyClosing::Result result = DailyClosing(*s.dm).CloseRegister(
        1, 1, CashFigures{}, QStringLiteral("Gasthof;"), Clock::instance().now());
    const double close = t.nsecsElapsed() / 1e6;
    t.restart();
    s.page->activate();
    const double refresh = t.nsecsElapsed() / 1e6;
    if (result.rows != ReceiptsPerDay * RowsPerReceipt) std::abort();
    if (keep) {
        s.close.push_back(close);
        s.refresh.push_back(refresh);
    }
    // Back to the same history for the next round.
    Sql::run(s.dm->db(), QStringLiteral("delete from BarverkaeufeGastro where TagesabrechnungNummer = :n"),
             {{":n", result.number}});
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int rounds = 5;
    qint64 history = 1000000, journalRows = 600000, exportRows = 1000000;
    QString keep;
    const QStringList args = app.arguments();
    // A flag counts only with a value after it, and --keep, which takes none, is looked up on its
    // own; the minimums keep the history at one day's 5,000 rows and the others at one receipt.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--history")) history = std::max(5000LL, args[i + 1].toLongLong());
        if (args[i] == QLatin1String("--journal")) journalRows = std::max(5LL, args[i + 1].toLongLong());
        if (args[i] == QLatin1String("--export")) exportRows = std::max(5LL, args[i + 1].toLongLong());
        if (args[i] == QLatin1String("--pdf")) keep = args[i + 1];
    }
    QTemporaryDir dir;
    if (args.contains(QLatin1String("--keep"))) {
        dir.setAutoRemove(false);
        std::printf("databases kept in %s\n", qPrintable(dir.path()));
    }
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
    LoudPrompter prompter;
    Prompter::setInstance(&prompter);
    // Every closing and the X-BON see 2024-03-10 23:30 as now; the clock is unregistered at the
    // end before it goes out of scope.
    FixedClock clock(QDateTime(Today, QTime(23, 30)));
    Clock::setInstance(&clock);

    // 1. Closing over a long history against an empty one.
    QElapsedTimer build;
    build.start();
    Side full{makeFolder(dir, QStringLiteral("full")), std::make_unique<Tdm_datenbank>(), nullptr, {}, {}};
    Side empty{makeFolder(dir, QStringLiteral("empty")), std::make_unique<Tdm_datenbank>(), nullptr, {}, {}};
    full.dm->openMain(full.folder + QStringLiteral("/ZanqVelmora.mdb"));
    empty.dm->openMain(empty.folder + QStringLiteral("/ZanqVelmora.mdb"));
    addArticles(*full.dm);
    addArticles(*empty.dm);
    // One closing a day up to yesterday.
    const qint64 dayRows = qint64(ReceiptsPerDay) * RowsPerReceipt;
    // Days back are rounded up: the default 1,000,000 rows fill 200 days of 5,000, so the history
    // starts 2023-08-23 at 08:00 and its last closed day is 2024-03-09.
    const QDate first = Today.addDays(-((history + dayRows - 1) / dayRows));
    addRows(*full.dm, history, 1, first.toString(Qt::ISODate) + QStringLiteral("T08:00:00"), dayRows, 40,
            true);
    std::printf("history of %lld closed rows built in %.1f s\n", history, build.nsecsElapsed() / 1e9);
    // Pages are built only once the history exists and are activated once before any closing.
    for (Side* s : {&full, &empty}) {
        s->page = std::make_unique<ClosingPage>(*s->dm);
        s->page->activate();
    }
    // Warm-up closings, whose samples are not kept; the two sides then alternate in each round.
    closeOnce(full, false); // warm up
    closeOnce(empty, false);
    for (int r = 0; r < rounds; ++r) {
        closeOnce(full, true);
        closeOnce(empty, true);
    }
    // The ratio divides full by empty: 30 ms against 20 ms prints 1.50.
    const double f = median(full.close), e = median(empty.close);
    std::printf("closing a day of %d receipts (%d rows), %d rounds (medians)\n", ReceiptsPerDay,
                ReceiptsPerDay * RowsPerReceipt, rounds);
    std::printf("  over %lld closed rows: %8.1f ms\n", history, f);
    std::printf("  over an empty history:   %8.1f ms\n", e);
    std::printf("  ratio: %.2f\n", f / e);
    std::printf("page refreshed after the closing (lists, totals of the last 30 days' closings)\n");
    std::printf("  over %lld closed rows: %8.1f ms\n", history, median(full.refresh));
    std::printf("  over an empty history:   %8.1f ms\n", median(empty.refresh));
    std::printf("median closing_full %.1f ms\nmedian closing_empty %.1f ms\nratio closing_growth %.2f\n", f, e, f / e);
    std::printf("median closing_page_full %.1f ms\nmedian closing_page_empty %.1f ms\nratio closing_page_growth %.2f\n",
                median(full.refresh), median(empty.refresh), median(full.refresh) / median(empty.refresh));

    // 2. The X-BON of the open day over the long history.
    ProgramFolder::set(full.folder);
    // The last closing's rows were deleted, so a new open day is added and the page is activated
    // again before xBonData is read.
    addOpenDay(*full.dm);
    full.page->activate();
    std::vector<double> xbon, xbonBuild;
    // Round 0 is discarded; built is read right after xBonData, while the total also covers layout
    // and PDF output.
    for (int r = 0; r < rounds + 1; ++r) {
        QElapsedTimer t;
        t.start();
        const ClosingReportData data = full.page->xBonData();
        const double built = t.nsecsElapsed() / 1e6;
        const ReportDocument document = ClosingReport::layout(data);
        if (document.toPdf().isEmpty()) std::abort();
        if (r == 0) continue; // warm up fonts and caches
        xbon.push_back(t.nsecsElapsed() / 1e6);
        xbonBuild.push_back(built);
    }
    std::printf("X-BON of %d receipts to PDF: %.1f ms (read and built %.1f ms)\n", ReceiptsPerDay,
                median(xbon), median(xbonBuild));
    // The kept PDF is produced outside the timings.
    if (!keep.isEmpty()) {
        QDir().mkpath(keep);
        ClosingReport::layout(full.page->xBonData()).writePdf(keep + QStringLiteral("/xbon.pdf"));
    }
    // The pages go before the data modules they were built on; full.dm stays for the export in
    // part 4.
    full.page.reset();
    empty.page.reset();
    empty.dm.reset();

    // 3. The article journal of a year.
    const QString journalFolder = makeFolder(dir, QStringLiteral("journal"));
    ProgramFolder::set(journalFolder);
    {
        Tdm_datenbank dm;
        dm.openMain(journalFolder + QStringLiteral("/ZanqVelmora.mdb"));
        addArticles(dm);
        // Rows a day are rounded up to whole receipts: (600,000 + 364) / 365 = 1,644, + 4 gives
        // 1,648, / 5 × 5 gives 1,645, and 1,645 × 365 = 600,425 covers every row within a year.
        const qint64 perDay = ((journalRows + 364) / 365 + 4) / 5 * 5;
        addRows(dm, journalRows, 1, QStringLiteral("2023-01-01T08:00:00"), perDay, 40, true);
        JournalPage page(dm);
        page.setDays(QDate(2023, 1, 1), QDate(2024, 1, 1));
        std::vector<double> fill, fillCpu, report, reportCpu;
        double fillPeak = 0, reportPeak = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            double cpu = cpuMs();
            // peakGrowthMb wraps only the refresh; the largest growth over the rounds is kept, and
            // a -1 from a failed reset disappears in the max with 0.
            const double peak = peakGrowthMb([&] { page.refresh(); });
            fill.push_back(t.nsecsElapsed() / 1e6);
            fillCpu.push_back(cpuMs() - cpu);
            fillPeak = std::max(fillPeak, peak);
            t.restart();
            cpu = cpuMs();
            const double rpeak = peakGrowthMb([&] {
                // The printout data must carry one line per generated row, else the program
                // aborts.
                if (page.reportData().lines != journalRows) std::abort();
            });
            report.push_back(t.nsecsElapsed() / 1e6);
            reportCpu.push_back(cpuMs() - cpu);
            reportPeak = std::max(reportPeak, rpeak);
        }
        std::printf("article journal of %lld rows (total %.2f)\n", journalRows, page.total());
        if (!keep.isEmpty()) {
            // Turned off only for the kept PDF, after all timings.
            page.setGroupSumsOnly(false);
            ArticleJournal::layout(page.reportData()).writePdf(keep + QStringLiteral("/journal.pdf"));
        }
        std::printf("  filled and totalled: %8.1f ms (CPU %.1f ms), peak memory +%.1f MB\n", median(fill),
                    median(fillCpu), fillPeak);
        std::printf("  printout built:      %8.1f ms (CPU %.1f ms), peak memory +%.1f MB\n", median(report),
                    median(reportCpu), reportPeak);
    }

    // 4. Query export to a text file.
    ProgramFolder::set(full.folder);
    // Tops the database up to exportRows IDs, continuing after the highest; by default the
    // history's 1,000,000 plus the open day's 5,000 give 1,005,000, so nothing is added.
    const qint64 have = maxId(*full.dm);
    if (have < exportRows)
        addRows(*full.dm, exportRows - have, have + 1, QStringLiteral("2024-06-01T08:00:00"), dayRows, 40,
                true);
    // A tenth and then all of exportRows: 100,000 and 1,000,000 by default.
    for (qint64 n : {exportRows / 10, exportRows}) {
        TExportSqlAnAscii e;
        e.SetExportFile(dir.filePath(QStringLiteral("export.csv")));
        e.setHeaderLine(QStringLiteral("ID;NR;ERFASSUNG;ARTIKEL;MENGE;PREIS"));
        e.setConnection(full.dm->db());
        // IDs run without gaps from 1, so those up to :pbis are exactly n rows, which
        // recordsWritten must match.
        e.setDataSet(
            full.dm->db(),
            QStringLiteral("select ID_Barverkaufspositionen, Barverkauf_nr, Erfassung, Artikel, Menge, Preis "
                           "from BarverkaeufeGastro where ID_Barverkaufspositionen <= :pbis"),
            {{QStringLiteral(":pbis"), n}});
        // One semicolon line per row in the header's column order, quantity and price with two
        // decimals: 2.5 becomes 2.50.
        e.setLineCallback([](QObject*, const QSqlQuery& q, qint64, QString& line) {
            line = q.value(0).toString() + ';' + q.value(1).toString() + ';' + q.value(2).toString() + ';' +
                   q.value(3).toString() + ';' + QString::number(q.value(4).toDouble(), 'f', 2) + ';' +
                   QString::number(q.value(5).toDouble(), 'f', 2);
        });
        QElapsedTimer t;
        t.start();
        const double cpu = cpuMs();
        bool ok = false;
        // Only Run is inside the peak measurement; its result is carried out in ok.
        const double peak = peakGrowthMb([&] { ok = e.Run(); });
        const double s = t.nsecsElapsed() / 1e9;
        const double cpuS = (cpuMs() - cpu) / 1e3;
        if (!ok || e.recordsWritten() != n) std::abort();
        // Rows per second by wall time and by CPU time; the two differ when the export waits on
        // the disk or the machine is shared.
        std::printf("TExportSqlAnAscii %lld rows: %.0f rows/s (%.2f s; by CPU time %.0f rows/s), peak memory "
                    "+%.1f MB, "
                    "file %.1f MB\n",
                    n, n / s, s, n / cpuS, peak,
                    QFileInfo(dir.filePath(QStringLiteral("export.csv"))).size() / 1048576.0);
    }
    // Both singletons are unregistered before the objects they point to go out of scope.
    Prompter::setInstance(nullptr);
    Clock::setInstance(nullptr);
    return 0;
}
