// Booking speed, in one process:
//  1. booking a table of 5 positions with "SPEICH." (receipt rows, removal of the settled quantities,
//     cash-book rows) in a database of 1,000,000 receipt rows and 200,000 cash-book rows, against the
//     same booking with 1,000 receipt rows; the two sides alternate and the ratio of the medians is shown;
//  2. a receipt of 30 lines read, built, laid out and written as PDF;
//  3. the cash book's "Anzeigen" over a year of 100,000 entries (list and balances).
//  The booking is also compared with its floor: a bare SQLite transaction (WAL, synchronous=FULL)
//  writing the same rows (5 receipt rows, 5 positions removed, a cash-book row) in the same folder.
// Usage: bench_booking [--rounds N] [--history ROWS] [--cash ROWS]
#include "AppState.h"
#include "BenchSupport.h"
#include "CashBookPage.h"
#include "Clock.h"
#include "MainWindowSettings.h"
#include "ProgramFolder.h"
#include "Prompter.h"
#include "ReceiptBooking.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "ReportPrinter.h"
#include "SaleScreen.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

using bench::LoudPrompter;
using bench::median;
using bench::peakGrowthMb;
using bench::resetPeak;
using bench::statusKb;

namespace {
// Creates the folder, prepares it as a program folder and copies the HTML report templates from
// ZV_REPORTS_DIR into its Reports subfolder.
QString makeFolder(const QTemporaryDir& dir, const QString& name) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    prepareProgramFolder(folder, false);
    const QDir source(QStringLiteral(ZV_REPORTS_DIR));
    for (const QString& file : source.entryList({QStringLiteral("*.html")}, QDir::Files))
        QFile::copy(source.filePath(file), folder + QStringLiteral("/Reports/") + file);
    return folder;
}

// One article group, 10, and 50 articles A0 to A49 whose MWST alternates by index: A0 gets 1, A1
// gets 2, A2 gets 1 again.
void addArticles(Tdm_datenbank& dm) {
    Transaction t(dm.db());
    Sql::run(dm.db(),
             QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG) values (10, 'Speisen')"));
    for (int a = 0; a < 50; ++a)
        Sql::run(
            dm.db(),
            QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, Artikelgruppe, Einheit, MWST) values "
                           "(:a, :n, 10, 'Stk', :m)"),
            {{":a", QStringLiteral("A%1").arg(a)},
             {":n", QStringLiteral("Artikel %1").arg(a)},
             {":m", 1 + a % 2}});
    t.commit();
}

// Closed receipt rows and cash-book rows generated in SQL over the year before.
void addHistory(Tdm_datenbank& dm, qint64 rows, qint64 cashRows) {
    Transaction t(dm.db());
    // Receipt rows are dated 3,000 a day from 2023-03-01, five positions a receipt, with one
    // closing number a day: i = 6,000 falls two days on and carries TagesabrechnungNummer 3.
    Sql::run(
        dm.db(),
        QStringLiteral(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1)\n"
            "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, Kassa, Periode_bv, "
            "Barverkauf_nr, Position_X, Erfassung, Tischnummer, Artikel, Menge, Preis, Rabatt, MwStProzent, "
            "Status, SatzTyp, TagesabrechnungNummer, BarBetrag, Zahlungsart, MWSTABetrag, NettoABetrag)\n"
            "select i + 1, 1, 0, 1, 20120101, i / 5 + 1, i % 5 + 1, "
            "strftime('%Y-%m-%dT%H:%M:%f', '2023-03-01T10:00:00', '+' || (i / 3000) || ' days'), "
            "1 + (i / 5) % 40, 'A' || (i % 50), 1, 2.5, 0, 19, 1, 0, i / 3000 + 1, 12.5, 0, 2.0, 10.5\n"
            "from n")
            .arg(rows - 1));
    // Cash-book entries spread over about a year: with 200,000 rows the divisor is 201 and the
    // last entry lies 199,999 × 31,536 / 201 = 31,378,947 s, about 363 days, after the start; the
    // + 1 keeps the divisor above zero below 1,000 rows. The second arg fills %2 once %1 is gone.
    if (cashRows > 0)
        Sql::run(
            dm.db(),
            QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i < %1)\n"
                "insert into Kassenbuch (Firma, ID_Kassenbuch, Periode, Belegnummer, Datum, Vorgang, "
                "EinnahmenBrutto, Umsatzsteuer, EnthalteneUmsatzsteuer, AusgabenBrutto, EnthalteneVorsteuer, "
                "AusgabenNetto, Markierung, Sperrung, Zahlungsart, Sonstiges3)\n"
                "select 1, i + 1, 20120101, i + 1, strftime('%Y-%m-%dT%H:%M:%f', '2023-03-01T10:00:00', '+' "
                "|| "
                "((i * 31536) / %2) || ' seconds'), 'Kassenverkauf', 12.5, 19, 2.0, 0, 0, 0, 0, 0, i % 3, 0\n"
                "from n")
                .arg(cashRows - 1)
                .arg(cashRows / 1000 + 1));
    t.commit();
}

// Puts five open positions on table 7, quantity 2 at 3.5 each, all to be settled; it runs before
// each booking so every booking starts from the same table.
void addTable(Tdm_datenbank& dm) {
    Transaction t(dm.db());
    for (int x = 1; x <= 5; ++x)
        Sql::run(
            dm.db(),
            QStringLiteral(
                "insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, Preis, "
                "PreisOriginal, Menge, MengeAbrechnen, Rabatt, RabattFuerAnzeige, MWSTSatz, "
                "ZeitStempelString, Markierung) values (7, :x, :a, :n, 3.5, 3.5, 2, 2, 0, 0, 1, "
                "'20240310120000000', 'N')"),
            {{":x", x}, {":a", QStringLiteral("A%1").arg(x)}, {":n", QStringLiteral("Artikel %1").arg(x)}});
    t.commit();
}

// The floor: the rows a booking writes, in one bare transaction of a database of its own.
class Floor {
public:
    // The connection gets its own name, "floor", so it does not take the default connection name;
    // journal mode and synchronous are set before the tables are created.
    explicit Floor(const QString& file) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("floor"));
        m_db.setDatabaseName(file);
        if (!m_db.open()) std::abort();
        // The unique index and primary keys make every insert check keys, which belongs to the
        // cost being measured.
        for (const char* s :
             {"pragma journal_mode=WAL", "pragma synchronous=FULL",
              "create table r (id integer primary key, firma, filiale, kassa, periode, nr, x, erfassung, tisch, "
              "artikel, menge, preis, rabatt, mwst, status, satztyp, tagnr, bar, zahlungsart, mwstbetrag, netto)",
              "create unique index rx on r (nr, x)",
              "create table p (tisch, x, artikel, name, preis, menge, mwst, stempel, primary key (tisch, x))",
              "create table k (firma, id, periode, beleg, datum, vorgang, brutto, ust, enthalten, primary key "
              "(firma, id))"})
            Sql::run(m_db, QString::fromLatin1(s));
    }
    // The handle is released before removeDatabase, since Qt warns when a connection is removed
    // while a QSqlDatabase still refers to it.
    ~Floor() {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("floor"));
    }
    // The five positions are restored outside the timed part; they must be gone by the next call
    // because (tisch, x) is the primary key of p, and the delete inside the transaction sees to
    // that.
    double bookOnce() {
        for (int x = 1; x <= 5; ++x)
            Sql::run(m_db, QStringLiteral("insert into p values (7, :x, 'A1', 'Artikel 1', 3.5, 2, 1, '2024')"),
                     {{":x", x}});
        QElapsedTimer t;
        t.start();
        Sql::run(m_db, QStringLiteral("begin"));
        // A new receipt number each call keeps (nr, x) unique in r across rounds.
        ++m_receipt;
        for (int x = 1; x <= 5; ++x)
            Sql::run(m_db,
                     QStringLiteral("insert into r values (null, 1, 0, 1, 20240101, :nr, :x, '2024-03-10T12:00:00', "
                                    "7, 'A1', 2, 3.5, 0, 19, 1, 0, 0, 7, 0, 1.12, 5.88)"),
                     {{":nr", m_receipt}, {":x", x}});
        Sql::run(m_db, QStringLiteral("delete from p where tisch = 7"));
        // The figures match the positions: 5 × 2 × 3.5 = 35 gross, of which 19 % VAT is 35 × 19 /
        // 119 ≈ 5.59; each receipt row likewise carries 7 gross, 1.12 VAT and 5.88 net.
        Sql::run(m_db,
                 QStringLiteral("insert into k values (1, :id, 20240101, :id, '2024-03-10T12:00:00', "
                                "'Kassenverkauf', 35, 19, 5.59)"),
                 {{":id", m_receipt}});
        Sql::run(m_db, QStringLiteral("commit"));
        // Only begin to commit is timed, so the synchronous commit is included.
        return t.nsecsElapsed() / 1e6;
    }

private:
    QSqlDatabase m_db;
    int m_receipt = 0;
};

struct Side {
    QString name, folder;
    std::unique_ptr<Tdm_datenbank> dm;
    std::vector<double> ms;
};

// Each call opens a fresh data module on the side's database after making its folder the program
// folder; dm is declared before screen, so the screen and booking are destroyed while the database
// is still open. Only book() is timed, a failed booking aborts, and keep false drops the warm-up
// sample.
void bookOnce(Side& s, bool keep) {
    // Each side has its own connection; the data module of the side in use is the till's.
    ProgramFolder::set(s.folder);
    auto dm = std::make_unique<Tdm_datenbank>();
    dm->openMain(s.folder + QStringLiteral("/ZanqVelmora.mdb"));
    addTable(*dm);
    SaleScreen screen(dm->db());
    screen.setTable(7, QStringLiteral("Tisch 7"));
    screen.positions().open(7);
    ReceiptBooking booking;
    const BookingButton& speich = kBookingButtons[1];
    QElapsedTimer t;
    t.start();
    const bool ok = booking.book(speich, screen);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!ok) std::abort();
    if (keep) s.ms.push_back(ms);
}
} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    int rounds = 21;
    qint64 history = 1000000, cash = 200000;
    const QStringList args = app.arguments();
    // A flag counts only with a value after it; rounds stays at least 1, history at least 2,000
    // and cash at least 0.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds")) rounds = std::max(1, args[i + 1].toInt());
        if (args[i] == QLatin1String("--history")) history = std::max(2000LL, args[i + 1].toLongLong());
        if (args[i] == QLatin1String("--cash")) cash = std::max(0LL, args[i + 1].toLongLong());
    }
    LoudPrompter prompter;
    // Every dialog goes to the printing prompter, which is unregistered at the end before it goes
    // out of scope.
    Prompter::setInstance(&prompter);
    QTemporaryDir dir;
    // Set before WindowSettings::reload is called, so the reload comes after the variable points
    // into the temporary folder.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    WindowSettings::reload();
    // Switches the cash book on, so bookings also write cash-book rows.
    saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);

    Side small{QStringLiteral("1,000 rows"), makeFolder(dir, QStringLiteral("small")), nullptr, {}};
    Side big{QStringLiteral("%1 rows").arg(history), makeFolder(dir, QStringLiteral("big")), nullptr, {}};
    // Seeds both sides through a short-lived data module: the small side gets 1,000 receipt rows
    // and no cash book, the big side the history and the cash rows.
    for (Side* s : {&small, &big}) {
        ProgramFolder::set(s->folder);
        Tdm_datenbank dm;
        dm.openMain(s->folder + QStringLiteral("/ZanqVelmora.mdb"));
        addArticles(dm);
        addHistory(dm, s == &small ? 1000 : history, s == &small ? 0 : cash);
    }
    std::printf("booking a table of 5 positions (\"SPEICH.\", cash book on), %d rounds each side\n", rounds);
    std::vector<double> floorMs;
    {
        // The floor database sits in the big side's folder, on the same disk; the enclosing block
        // destroys it before the later parts.
        Floor floor(big.folder + QStringLiteral("/floor.db"));
        // Round 0 warms up and is discarded, so rounds + 1 runs give rounds samples a side; small,
        // big and floor alternate within each round.
        for (int r = 0; r < rounds + 1; ++r) {
            bookOnce(small, r > 0);
            bookOnce(big, r > 0);
            const double f = floor.bookOnce();
            if (r > 0) floorMs.push_back(f);
        }
    }
    // booking_vs_floor divides big by floor and booking_growth big by small: 12 ms against 4 ms
    // prints 3.00.
    const double ms = median(small.ms), mb = median(big.ms), mf = median(floorMs);
    std::printf("  median with %s: %.2f ms\n", qPrintable(small.name), ms);
    std::printf("  median with %s and %lld cash-book rows: %.2f ms\n", qPrintable(big.name), cash, mb);
    std::printf("  floor, the same rows in a bare transaction: %.2f ms\n", mf);
    std::printf("median booking_small %.3f ms\nmedian booking_big %.3f ms\nmedian booking_floor %.3f ms\n", ms, mb,
                mf);
    std::printf("ratio booking_vs_floor %.2f\nratio booking_growth %.2f\n", mb / mf, mb / ms);

    // A receipt of 30 lines to PDF.
    {
        ProgramFolder::set(small.folder);
        Tdm_datenbank dm;
        dm.openMain(small.folder + QStringLiteral("/ZanqVelmora.mdb"));
        // Turns the first 30 history rows into one receipt, number 9999 in period 1, with
        // Position_X 1 to 30 taken from their IDs, which keeps the positions distinct.
        Sql::run(dm.db(), QStringLiteral("update BarverkaeufeGastro set Barverkauf_nr = 9999, Periode_bv = 1, "
                                         "Position_X = ID_Barverkaufspositionen where ID_Barverkaufspositionen <= 30"));
        ReportPrinter printer(dm.db(), ReceiptSettings{});
        std::vector<double> v;
        // Eleven runs, none discarded; each time covers reading, building, layout and PDF output.
        for (int r = 0; r < 11; ++r) {
            QElapsedTimer t;
            t.start();
            const auto doc = printer.receiptDocument(ReceiptKey{1, 1, 9999});
            if (!doc) std::abort();
            const QByteArray pdf = doc->toPdf();
            v.push_back(t.nsecsElapsed() / 1e6);
            if (pdf.isEmpty()) std::abort();
        }
        std::printf("30-line receipt read, built, laid out and written as PDF: median %.1f ms\n", median(v));
    }
    // The cash book of a year.
    {
        ProgramFolder::set(big.folder);
        Tdm_datenbank dm;
        dm.openMain(big.folder + QStringLiteral("/ZanqVelmora.mdb"));
        // Keeps IDs up to 100,000; with the default 200,000 entries these end about 15,689,395 s,
        // some 182 days, after 2023-03-01.
        Sql::run(dm.db(), QStringLiteral("delete from Kassenbuch where ID_Kassenbuch > 100000"));
        CashBookPage page(dm);
        page.setPeriod(QDate(2023, 3, 1), QDate(2024, 2, 29));
        std::vector<double> shown, all;
        int rows = 0;
        // Both times run from the same start, so all covers shown plus fetching every row; rows
        // keeps the count of the last round.
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer t;
            t.start();
            page.show(); // the list with its first rows and the balances: what the page waits for
            shown.push_back(t.nsecsElapsed() / 1e6);
            page.list().fetchAll(); // scrolling to the end
            rows = page.list().rowCount();
            all.push_back(t.nsecsElapsed() / 1e6);
        }
        std::printf(
            "cash book \"Anzeigen\" over a year: median %.1f ms; with all %d entries fetched %.1f ms\n",
            median(shown), rows, median(all));
    }
    Prompter::setInstance(nullptr);
    return 0;
}
