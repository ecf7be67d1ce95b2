// Sale screen speed, each comparison run side by side in one process, figures are medians:
//  - a tap on an article button (row committed, list and total refreshed) on a table of 20 positions,
//    with 200,000 open positions on other tables against an empty GastroPositionen otherwise;
//  - showing the sale window for a table of 200 positions against a table of 2 positions;
//  - moving 100 marked positions to another table (one transaction).
// Usage: bench_sale [--rounds N]
#include "GlassButton.h"
#include "PositionTransfer.h"
#include "ProgramFolder.h"
#include "SaleVisit.h"
#include "Schema.h"
#include "Sql.h"
#include "TablePositions.h"
#include "Tdm_datenbank.h"
#include "Tfrm_barverkauf_g.h"
#include "WindowSettings.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {
// Each database gets GastroObjekte rows 1 to Objects.
constexpr int Objects = 1000;
constexpr int OtherPositions = 200000;
constexpr int TappedTable = 700;            // 20 positions before the taps
constexpr int LargeTable = 701;             // 200 positions
constexpr int SmallTable = 702;             // 2 positions
// Tables 700–704 lie outside 1–600, where the other positions go, and inside 1..Objects, so each
// has an object row but no foreign positions.
constexpr int MoveFrom = 703, MoveTo = 704; // 100 marked positions go back and forth

// Writes count positions on one table with Position_X from firstX upward. The price steps through
// 1.5 to 7.5 (i % 7 is 0–6) and then starts again.
void insertPositions(QSqlDatabase& db, int table, int count, int firstX) {
    QSqlQuery q = Sql::prepare(
        db, QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, "
                           "Menge, MengeAbrechnen, Preis, Rabatt, RabattFuerAnzeige, ZeitStempel, "
                           "ZeitStempelString, Markierung) values (:t, :x, '101', 'Cola 0,33l', 1, 1, "
                           ":p, 0, 0, '2024-03-15T18:00:00.000', '20240315180000000', '')"));
    for (int i = 0; i < count; ++i) {
        q.bindValue(QStringLiteral(":t"), table);
        q.bindValue(QStringLiteral(":x"), firstX + i);
        q.bindValue(QStringLiteral(":p"), 1.5 + (i % 7));
        Sql::exec(q);
    }
}

// The two databases differ only in the positions on tables 1–600, which are written only when
// others is true.
QString makeDatabase(const QTemporaryDir& dir, const QString& name, bool others) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    prepareProgramFolder(folder, false);
    Tdm_datenbank dm;
    dm.openMain(folder + QStringLiteral("/ZanqVelmora.mdb"));
    QSqlDatabase& db = dm.db();
    Transaction t(db);
    Sql::run(
        db, QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG, IstKassaGruppe, Reihenfolge) "
                           "values (10, 'Getränke', 1, 1)"));
    // 28 articles, codes 101–128, all favourites in group 10, with favourite and group order 1–28.
    for (int i = 1; i <= 28; ++i)
        Sql::run(db,
                 QStringLiteral(
                     "insert into Artikelstamm (Artikel, Name_AR, Suchbegriff, Einheit, Artikelgruppe, "
                     "MWST, Preis1, Preis2, Preis3, Rabattfaehig, IstKassaArtikel, IstFavorit, "
                     "Favoritenreihenfolge, ReihenfolgeInGruppe, Buttontext1, Buttontext2, ButtonFarbe) "
                     "values (:a, :n, :n2, 'Stk', 10, 1, 3.2, 3.2, 3.2, 1, 1, 1, :f, :r, :t1, '0,33l', "
                     "15782048)"),
                 {{":a", QString::number(100 + i)},
                  {":n", QStringLiteral("Artikel %1").arg(i)},
                  {":n2", QStringLiteral("Artikel %1").arg(i)},
                  {":f", i},
                  {":r", i},
                  {":t1", QStringLiteral("Artikel %1").arg(i)}});
    QSqlQuery obj =
        Sql::prepare(db, QStringLiteral("insert into GastroObjekte (Tischnummer, ID_TypNr, Ort, XPosition, "
                                        "YPosition, Titel, GuthabenAktiv, Guthaben, StartZeitUnix, "
                                        "Transaktionsnummer) values (:n, 1, 1, 10, 10, :t, 0, 0, 0, 0)"));
    for (int n = 1; n <= Objects; ++n) {
        obj.bindValue(QStringLiteral(":n"), n);
        obj.bindValue(QStringLiteral(":t"), QStringLiteral("Tisch %1").arg(n));
        Sql::exec(obj);
    }
    if (others) {
        // Spread over the tables 1–600, several hundred positions each.
        for (int table = 1; table <= 600; ++table)
            insertPositions(db, table, OtherPositions / 600 + (table <= OtherPositions % 600 ? 1 : 0), 1);
    }
    insertPositions(db, TappedTable, 20, 1);
    insertPositions(db, LargeTable, 200, 1);
    insertPositions(db, SmallTable, 2, 1);
    insertPositions(db, MoveFrom, 100, 1);
    t.commit();
    // Runs after the commit, so the statistics cover every inserted row.
    Sql::run(db, QStringLiteral("analyze"));
    return folder + QStringLiteral("/ZanqVelmora.mdb");
}

// Never gets an empty vector: rounds is at least 3 and the other loops run at least 5 times.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One database with its sale window.
struct Side {
    // The database is opened in the constructor before the window is built.
    std::unique_ptr<Tdm_datenbank> dm;
    std::unique_ptr<Tfrm_barverkauf_g> window;
    explicit Side(const QString& file) : dm(std::make_unique<Tdm_datenbank>()) {
        dm->openMain(file);
        window = std::make_unique<Tfrm_barverkauf_g>();
    }
    // Releases the window before the database, which is also the reverse order in which the
    // members are declared.
    ~Side() {
        window.reset();
        dm.reset();
    }
    // Milliseconds from the tap to the refreshed total.
    double tap() {
        // Times only what runs before click() returns; the button is looked up by name before the
        // timer starts.
        GlassButton* b = window->findChild<GlassButton*>(QStringLiteral("b_1"));
        QElapsedTimer t;
        t.start();
        b->click();
        return t.nsecsElapsed() / 1e6;
    }
    // Milliseconds of showing the window for a table.
    double open(int table) {
        // The table is set before the timer starts, so only show() is measured. processEvents runs
        // after the measurement, so work queued by show() stays out of the figure.
        window->setTable(table, QStringLiteral("Tisch %1").arg(table));
        QElapsedTimer t;
        t.start();
        window->show();
        const double ms = t.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
        window->close();
        return ms;
    }
};
} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so the run needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 31;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--rounds"))
            rounds = std::max(3, atoi(argv[i + 1]));

    QTemporaryDir dir;
    // Settings go to a file in the temporary folder and are reloaded, so both sides read the same
    // fresh settings.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
    ProgramFolder::set(dir.path());
    std::printf("preparing databases (%d objects, %d open positions on other tables)...\n", Objects,
                OtherPositions);
    std::fflush(stdout);
    const QString emptyFile = makeDatabase(dir, QStringLiteral("empty"), false);
    const QString fullFile = makeDatabase(dir, QStringLiteral("full"), true);

    // Taps, alternating between the two databases.
    std::vector<double> tapEmpty, tapFull;
    {
        Side empty(emptyFile);
        Side full(fullFile);
        // Both windows show the tapped table before any tap. The sides alternate and each tap adds
        // a row, so at every round both tables hold the same number of positions.
        empty.window->setTable(TappedTable, QStringLiteral("Tisch"));
        full.window->setTable(TappedTable, QStringLiteral("Tisch"));
        empty.window->show();
        full.window->show();
        empty.tap(); // warm
        full.tap();
        for (int r = 0; r < rounds; ++r) {
            tapEmpty.push_back(empty.tap());
            tapFull.push_back(full.tap());
        }
        empty.window->close();
        full.window->close();
    }
    const double te = median(tapEmpty), tf = median(tapFull);
    std::printf("Article tap (row committed, list and total refreshed), table of 20+ positions: empty "
                "GastroPositionen %.2f ms, %d other positions %.2f ms, ratio %.2f (limit 1.5)\n",
                te, OtherPositions, tf, tf / te);
    std::printf("ratio sale_tap_growth %.2f\n", tf / te);

    // Showing the window, alternating between the large and the small table.
    std::vector<double> openLarge, openSmall;
    {
        Side full(fullFile);
        full.open(SmallTable); // warm
        full.open(LargeTable);
        // max(5, rounds/3) rounds: the default 31 gives 10, and any value up to 17 gives 5.
        for (int r = 0; r < std::max(5, rounds / 3); ++r) {
            openSmall.push_back(full.open(SmallTable));
            openLarge.push_back(full.open(LargeTable));
        }
    }
    const double os = median(openSmall), ol = median(openLarge);
    std::printf(
        "Showing the sale window (visit start, positions, discount, button pages): table of 200 positions "
        "%.2f ms, table of 2 positions %.2f ms, ratio %.2f\n",
        ol, os, ol / os);
    std::printf("ratio sale_open_200_vs_2 %.2f\n", ol / os);

    // Moving 100 positions back and forth in one transaction each.
    std::vector<double> moves;
    {
        Tdm_datenbank dm;
        dm.openMain(fullFile);
        // One visit, begun once, serves every move.
        SaleVisit visit;
        visit.begin(QDateTime::currentDateTime());
        int from = MoveFrom, to = MoveTo;
        // One more round than timed: the default 31 gives 11 moves, of which 10 are kept. from and
        // to swap after each move, so the 100 positions go back and forth between tables 703 and
        // 704.
        for (int r = 0; r < std::max(5, rounds / 3) + 1; ++r) {
            // A fresh TablePositions is opened on the current source table each round, before the
            // timer starts.
            TablePositions source(dm.db());
            source.open(from);
            QElapsedTimer t;
            t.start();
            const int moved = PositionTransfer::move(source, visit, to);
            const double ms = t.nsecsElapsed() / 1e6;
            // A count other than 100 is reported on stderr, but its time is still kept.
            if (moved != 100) std::fprintf(stderr, "moved %d instead of 100\n", moved);
            if (r > 0) moves.push_back(ms); // the first warms the caches
            std::swap(from, to);
        }
    }
    std::printf("Moving 100 marked positions (one transaction), %d other positions: %.2f ms\n",
                OtherPositions, median(moves));
    return 0;
}
