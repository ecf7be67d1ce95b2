// Receipt printing speed: a receipt of 30 lines read from the database, filled into its template,
// laid out and written as PDF, against a receipt of 1 line through the same steps. Both run
// alternately in one process; the figures are medians.
// Usage: bench_reports [--rounds N] [--pdf FILE]  (--pdf keeps the 30-line receipt to look at)
#include "ProgramFolder.h"
#include "ReportPrinter.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {
// Writes one receipt of `lines` rows for company 1, till 1 and period 20240101, each row under the
// same receipt number `nummer`. Row ids are nummer*1000+i, so receipt 1 takes ids 1000–1029 and
// receipt 2 takes id 2000. Two receipts keep apart only while lines stays at or below 1000.
void addReceipt(Tdm_datenbank& dm, int nummer, int lines) {
    QSqlQuery q = Sql::prepare(
        dm.db(),
        QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Kassa, Periode_bv, "
                       "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Tischbezeichnung, AngNr, Artikel, "
                       "Menge, Preis, Rabatt, RabattFuerAnzeige, KuechenInfo, SatzTyp, BarBetrag, "
                       "Zahlungsart, MWSTABetrag, MWSTBBetrag, MWSTCBetrag, MWSTDBetrag, JWSSignatur) values "
                       "(:id, 1, 1, 20240101, :nr, :pos, :erf, 12, 'Tisch', -1, :art, 2, 3.5, 0, 0, :info, "
                       "0, :total, 0, 1.5, 2.5, 0, 0, 'A')"));
    for (int i = 0; i < lines; ++i) {
        q.bindValue(QStringLiteral(":id"), nummer * 1000 + i);
        q.bindValue(QStringLiteral(":nr"), nummer);
        q.bindValue(QStringLiteral(":pos"), i + 1);
        q.bindValue(QStringLiteral(":erf"), QDateTime(QDate(2024, 3, 10), QTime(19, 45)));
        // Article codes A0, A1, … match the article rows that main inserts, one per line.
        q.bindValue(QStringLiteral(":art"), QStringLiteral("A%1").arg(i));
        // Every fifth line (i = 0, 5, 10, …) carries a kitchen note and the rest carry a null
        // string, so the 30-line receipt has 6 notes.
        q.bindValue(QStringLiteral(":info"), i % 5 == 0 ? QStringLiteral("ohne Zwiebel") : QString());
        // Every row carries the same receipt total, lines*7.0: 210 for 30 lines and 7 for 1 line.
        q.bindValue(QStringLiteral(":total"), lines * 7.0);
        Sql::exec(q);
    }
}

// Takes the vector by value and sorts the copy. For an even count it picks the upper middle, so 50
// values give index 25. It is never handed an empty vector because rounds is at least 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int rounds = 50;
    QString keep;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        // Clamped to at least 1 so the medians below always have a value. The loop stops at i+1 <
        // size, so a flag given last without a value is ignored.
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--pdf")) keep = args[i + 1];
    }

    QTemporaryDir dir;
    prepareProgramFolder(dir.path(), false);
    ProgramFolder::set(dir.path());
    // The HTML templates go into Reports/ under the program folder set just above. QFile::copy
    // does not overwrite, and the folder is fresh.
    const QDir source(QStringLiteral(ZV_REPORTS_DIR));
    for (const QString& name : source.entryList({QStringLiteral("*.html")}, QDir::Files))
        QFile::copy(source.filePath(name), ProgramFolder::file(QStringLiteral("Reports/") + name));
    Tdm_datenbank dm;
    dm.openMain();
    // Thirty articles A0–A29 with alternating MWST 1/2 and IstSchankArtikel 0/1, so each code used
    // by addReceipt has a master row.
    for (int i = 0; i < 30; ++i)
        Sql::run(
            dm.db(),
            QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, MWST, IstSchankArtikel, Buttontext1, "
                           "Buttontext2) values (:a, :n, :m, :s, :n, '')"),
            {{":a", QStringLiteral("A%1").arg(i)},
             {":n", QStringLiteral("Artikel Nummer %1 mit langem Namen").arg(i)},
             {":m", 1 + i % 2},
             {":s", i % 2}});
    // Both receipts share period 20240101, which the keys {1, 20240101, nummer} passed to
    // receiptDocument repeat.
    addReceipt(dm, 1, 30);
    addReceipt(dm, 2, 1);

    ReportPrinter printer(dm.db(), ReceiptSettings{});
    // Milliseconds to read, fill and lay out the receipt, and to write it as PDF.
    struct Times {
        double layout, pdf;
    };
    // layout is the time until receiptDocument returns, and pdf is what toPdf adds after that. An
    // empty PDF aborts the run, so a failed render can never count as a fast one.
    auto render = [&](int nummer) {
        QElapsedTimer t;
        t.start();
        const std::optional<ReportDocument> document = printer.receiptDocument({1, 20240101, nummer});
        const double layout = t.nsecsElapsed() / 1e6;
        if (document->toPdf().isEmpty()) std::abort();
        return Times{layout, t.nsecsElapsed() / 1e6 - layout};
    };
    // These two results are thrown away.
    render(1); // warm up fonts and caches
    render(2);
    std::vector<double> bigAll, smallAll, bigLayout, smallLayout;
    for (int r = 0; r < rounds; ++r) {
        // The 30-line and 1-line receipts alternate within each round, so any drift in machine
        // load falls on both sides alike.
        const Times b = render(1), s = render(2);
        bigAll.push_back(b.layout + b.pdf);
        bigLayout.push_back(b.layout);
        smallAll.push_back(s.layout + s.pdf);
        smallLayout.push_back(s.layout);
    }
    const double b = median(bigAll), s = median(smallAll);
    std::printf("receipt to PDF, %d rounds (medians)\n", rounds);
    std::printf("  30 lines: %8.2f ms (read, fill and lay out %.2f ms)\n", b, median(bigLayout));
    std::printf("   1 line:  %8.2f ms (read, fill and lay out %.2f ms)\n", s, median(smallLayout));
    std::printf("  ratio 30 lines / 1 line: %.2f\n", b / s);
    // The same ratio again, as a single "ratio name value" line.
    std::printf("ratio receipt_30_vs_1_line %.2f\n", b / s);
    // Renders receipt 1 once more after timing, so writing the kept file stays out of the figures.
    if (!keep.isEmpty()) printer.receiptDocument({1, 20240101, 1})->writePdf(keep);
    return 0;
}
