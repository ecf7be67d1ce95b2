// Several tills on one PostgreSQL database. Every till is a child process of this program (it runs
// itself again with --till K) that uses the till's own core: it orders articles on its tables, marks
// them, books them with "SPEICH." (cash book on), now and then moves marked positions to another of
// its tables, cancels one of its receipts or closes its register. Each till appends one line per
// committed step to its journal, so what was confirmed before a kill is known.
//
// One invocation first times single bookings of one till on SQLite against PostgreSQL (the two take
// turns in rounds), then runs the load with 1, 2 and N tills, each on a fresh database (in the N-till
// run one till is killed with SIGKILL halfway and started again), and checks every database for lost
// or doubled receipts, numbers and positions.
//
// Usage: bench_load [--tills N] [--bookings PER_TILL] [--latency BOOKINGS] [--seed S] [--quick]
//                   [--keep DIR]
// Exit code 0 when every check passes (or no PostgreSQL server is there to run on), 1 otherwise.
#include "BenchSupport.h"
#include "ButtonGrid.h"
#include "Clock.h"
#include "DailyClosing.h"
#include "DatabaseTarget.h"
#include "DbHelpers.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "PositionTransfer.h"
#include "PostgresCluster.h"
#include "ProgramFolder.h"
#include "ReceiptActions.h"
#include "ReceiptBooking.h"
#include "SaleScreen.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <unistd.h>

namespace {

constexpr int TablesPerTill = 5;
int firstTable(int till) {
    return 10 * till + 1;
}

// ---------------------------------------------------------------------------------------------
// The journal of one till. Lines, each written with one write() after the step committed (an
// upper-case line is written before the step, so a step cut off by a kill shows as unconfirmed):
//   S                      a session of the till starts
//   A qty / a qty          ordering qty units / ordered
//   B table qty / b nr amount qty ms   booking the marked qty / booked as receipt nr
//   R                      a booking the till refused (its positions stay on the table)
//   T moved                marked positions moved to another table of the till
//   C nr / c nr counter    cancelling receipt nr / cancelled by counter-receipt counter
//   Z / z rows number      closing the register / closed
//   M text, E text         a message of the till, an error of a step
class Journal {
public:
    explicit Journal(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {}
    ~Journal() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    void line(const QString& text) {
        const QByteArray bytes =
            (QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) + QLatin1Char('\n')).toUtf8();
        if (::write(m_fd, bytes.constData(), size_t(bytes.size())) != bytes.size()) std::abort();
    }

private:
    int m_fd;
};

// What a till's journal says.
struct JournalState {
    int sessions = 0;
    double ordered = 0;               // confirmed
    QList<double> unconfirmedOrders;  // ordered before a kill, not confirmed
    int unconfirmedBookings = 0;      // B without b: a receipt the journal may not know
    int unconfirmedCancellations = 0; // C without c
    int refused = 0, moves = 0, closings = 0, emptyClosings = 0, errors = 0;
    struct Receipt {
        int number;
        double amount, qty, ms;
    };
    QList<Receipt> receipts;
    QList<QPair<int, int>> cancellations; // receipt, counter-receipt
    QSet<int> cancelTried;                // every receipt a cancellation was started for
    QList<int> openReceipts;              // booked since the last closing, not cancelled
    QStringList notes;                    // messages and errors, for the report
};

JournalState readJournal(const QString& path) {
    JournalState s;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return s;
    char pending = 0;
    double pendingQty = 0;
    auto endOfSession = [&] {
        if (pending == 'A') s.unconfirmedOrders << pendingQty;
        if (pending == 'B') ++s.unconfirmedBookings;
        if (pending == 'C') ++s.unconfirmedCancellations;
        pending = 0;
    };
    for (const QByteArray& raw : f.readAll().split('\n')) {
        if (raw.isEmpty()) continue;
        const QList<QByteArray> w = raw.split(' ');
        const char kind = raw.at(0);
        switch (kind) {
        case 'S':
            endOfSession();
            ++s.sessions;
            break;
        case 'A':
        case 'B':
        case 'C':
        case 'Z':
            pending = kind;
            pendingQty = w.value(1).toDouble();
            if (kind == 'C') s.cancelTried.insert(w.value(1).toInt());
            if (kind == 'B') pendingQty = w.value(2).toDouble();
            break;
        case 'a':
            s.ordered += w.value(1).toDouble();
            pending = 0;
            break;
        case 'b':
            s.receipts.push_back(
                {w.value(1).toInt(), w.value(2).toDouble(), w.value(3).toDouble(), w.value(4).toDouble()});
            s.openReceipts << w.value(1).toInt();
            pending = 0;
            break;
        case 'c':
            s.cancellations.push_back({w.value(1).toInt(), w.value(2).toInt()});
            pending = 0;
            break;
        case 'z':
            ++s.closings;
            if (w.value(1).toInt() == 0) ++s.emptyClosings;
            s.openReceipts.clear();
            pending = 0;
            break;
        case 'R':
            ++s.refused;
            pending = 0;
            break;
        case 'T':
            ++s.moves;
            break;
        case 'E':
            ++s.errors;
            pending = 0;
            s.notes << QString::fromUtf8(raw);
            break;
        case 'M':
            s.notes << QString::fromUtf8(raw);
            break;
        default:
            break;
        }
    }
    endOfSession();
    s.openReceipts.removeIf([&](int n) { return s.cancelTried.contains(n); });
    return s;
}

// ---------------------------------------------------------------------------------------------
// One till (the child process).

// Writes every message of the till to its journal and answers every question with Yes.
class JournalPrompter : public Prompter {
public:
    explicit JournalPrompter(Journal& journal) : m_journal(journal) {}
    void message(const QString& text, const QString&) override {
        m_journal.line(QStringLiteral("M ") + text);
    }
    bool confirm(const QString&, const QString&) override { return true; }
    QString input(const QString&, const QString&, const QString&, bool* ok) override {
        if (ok) *ok = false;
        return {};
    }
    QString chooseFile(const QString&, const QString&, const QString&) override { return {}; }

private:
    Journal& m_journal;
};

struct TillOptions {
    int till = 1;
    int bookings = 100;
    unsigned seed = 1;
    QString uri, sqliteFolder, journal, settings;
};

int runTill(const TillOptions& o) {
    const JournalState before = readJournal(o.journal);
    Journal journal(o.journal);
    if (!journal.isOpen()) return 2;
    JournalPrompter prompter(journal);
    Prompter::setInstance(&prompter);
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(o.settings));
    WindowSettings::reload();
    saleWindowSettings().setValue(QStringLiteral("ed_kassanummer.Text"), QString::number(o.till));
    saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
    const int period = saleWindowSettings().text(QStringLiteral("ed_periode_bv.Text")).trimmed().toInt();

    Tdm_datenbank dm;
    if (!o.sqliteFolder.isEmpty()) {
        ProgramFolder::set(o.sqliteFolder);
        dm.openMain(o.sqliteFolder + QStringLiteral("/ZanqVelmora.mdb"));
    } else {
        dm.openMain(DatabaseTarget::fromUri(o.uri));
    }
    journal.line(QStringLiteral("S"));

    QList<TArtikelDatenX> articles;
    {
        QSqlQuery q = Sql::run(dm.db(), QStringLiteral("select * from Artikelstamm where IstKassaArtikel = 1 "
                                                       "and Preis1 > 0 order by Artikel"));
        while (q.next())
            articles << TArtikelDatenX::fromRecord(q.record());
    }
    if (articles.isEmpty()) return 3;

    // A restarted till draws other numbers than its first session, repeatably.
    std::mt19937 rng(o.seed * 7919u + unsigned(o.till) * 104729u + unsigned(before.sessions) * 15485863u);
    auto chance = [&](int n) { return int(rng() % unsigned(n)) == 0; };
    const int first = firstTable(o.till);

    int booked = int(before.receipts.size());
    QList<int> open = before.openReceipts; // receipts that may still be cancelled
    SaleScreen screen(dm.db());
    TablePositions& positions = screen.positions();
    ReceiptBooking booking;
    ReceiptActions actions(dm, FiscalStep::instance());
    DailyClosing closing(dm);
    int attempts = 0;
    while (booked < o.bookings && attempts++ < 3 * o.bookings + 100) {
        const int table = first + int(rng() % TablesPerTill);
        screen.setTable(table, QStringLiteral("Tisch %1").arg(table));
        screen.visit().begin(Clock::instance().now());
        positions.open(table);

        // Orders: one to three taps, now and then with the quantity key "5".
        const int taps = 1 + int(rng() % 3);
        for (int i = 0; i < taps; ++i) {
            const TArtikelDatenX& article = articles[int(rng() % unsigned(articles.size()))];
            const QuantityKey key = chance(8) ? QuantityKey::Five : QuantityKey::One;
            const double qty = rowsFor(key) * quantityFor(key);
            journal.line(QStringLiteral("A %1").arg(qty));
            positions.addArticle(article, key, 1 + int(rng() % 3), screen.visit());
            journal.line(QStringLiteral("a %1").arg(qty));
        }

        // Marks: everything, then up to two positions taken off again.
        positions.markAll();
        for (int n = int(rng() % 3); n > 0 && positions.rows().size() > 1; --n) {
            positions.setCurrentIndex(int(rng() % unsigned(positions.rows().size())));
            positions.unmarkCurrent();
        }
        double marked = 0;
        for (const Position& p : positions.rows())
            marked += p.MengeAbrechnen;
        if (marked == 0) {
            positions.markAll();
            for (const Position& p : positions.rows())
                marked += p.MengeAbrechnen;
        }

        // Now and then the marked positions go to another table of this till instead.
        if (chance(12)) {
            const int target = first + (table - first + 1 + int(rng() % (TablesPerTill - 1))) % TablesPerTill;
            try {
                const int moved = PositionTransfer::move(positions, screen.visit(), target);
                journal.line(QStringLiteral("T %1").arg(moved));
            } catch (const std::exception& e) {
                journal.line(QStringLiteral("E move: ") + QString::fromUtf8(e.what()));
            }
            positions.reopen();
            continue;
        }

        const double amount = RoundToCents(positions.total());
        journal.line(QStringLiteral("B %1 %2").arg(table).arg(marked));
        QElapsedTimer timer;
        timer.start();
        const bool ok = booking.book(kBookingButtons[1], screen);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!ok) {
            journal.line(QStringLiteral("R"));
            continue;
        }
        journal.line(QStringLiteral("b %1 %2 %3 %4")
                         .arg(booking.lastReceiptNumber())
                         .arg(amount, 0, 'f', 2)
                         .arg(marked)
                         .arg(ms, 0, 'f', 3));
        ++booked;
        open << booking.lastReceiptNumber();

        if (chance(40) && !open.isEmpty()) {
            const int receipt = open.takeAt(int(rng() % unsigned(open.size())));
            journal.line(QStringLiteral("C %1").arg(receipt));
            try {
                const int counter = actions.WriteCounterReceipt(
                    ReceiptRef{1, period, receipt}, ReceiptActions::Origin::OpenDay, Clock::instance().now());
                journal.line(QStringLiteral("c %1 %2").arg(receipt).arg(counter));
            } catch (const std::exception& e) {
                journal.line(QStringLiteral("E cancel %1: ").arg(receipt) + QString::fromUtf8(e.what()));
            }
        }
        if (chance(250)) {
            journal.line(QStringLiteral("Z"));
            try {
                const DailyClosing::Result r = closing.CloseRegister(
                    1, o.till, CashFigures{},
                    DailyClosing::LocationText(mainWindowSettings(), saleWindowSettings()),
                    Clock::instance().now());
                journal.line(QStringLiteral("z %1 %2").arg(r.rows).arg(r.number));
                open.clear();
            } catch (const std::exception& e) {
                journal.line(QStringLiteral("E closing: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    Prompter::setInstance(nullptr);
    return booked >= o.bookings ? 0 : 4;
}

// ---------------------------------------------------------------------------------------------
// The parent: runs, checks, figures.

struct Check {
    QString name;
    qint64 count;
    QString detail;
    bool pass() const { return count == 0; }
};

struct Run {
    QString label;
    int tills = 0;
    bool kill = false;
    double seconds = 0;
    int bookings = 0;
    std::vector<double> ms;
    QList<Check> checks;
    bool childrenOk = true;
    bool inRounds = false; // started again for every round: no throughput figure
};

qint64 count(const QSqlDatabase& db, const QString& sql) {
    return Sql::scalar(db, sql).toLongLong();
}

// Every check on the database of a finished run, with the tills' journals.
QList<Check> checkDatabase(const QSqlDatabase& db, const std::map<int, JournalState>& journals) {
    QList<Check> checks;
    // A receipt is the rows sharing Barverkauf_nr, Kassa and Erfassung; its table tells the till apart
    // as well, as every till books only its own tables.
    qint64 dupNumbers = count(
        db, QStringLiteral("select count(*) from (select Barverkauf_nr from (select distinct Barverkauf_nr, "
                           "Kassa, Erfassung, Tischnummer from BarverkaeufeGastro where Barverkauf_nr > 0) r "
                           "group by Barverkauf_nr having count(*) > 1) d"));
    QHash<int, int> confirmed; // receipt number → times a till confirmed it
    for (const auto& [till, j] : journals) {
        for (const auto& r : j.receipts)
            ++confirmed[r.number];
        for (const auto& c : j.cancellations)
            ++confirmed[c.second];
    }
    qint64 dupConfirmed = 0;
    for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it)
        if (it.value() > 1) ++dupConfirmed;
    checks << Check{QStringLiteral("duplicate receipt numbers"), dupNumbers + dupConfirmed,
                    QStringLiteral("%1 in the database, %2 confirmed by two tills or twice")
                        .arg(dupNumbers)
                        .arg(dupConfirmed)};

    checks << Check{QStringLiteral("duplicate receipt-line ids"),
                    count(db, QStringLiteral("select count(*) from (select ID_Barverkaufspositionen from "
                                             "BarverkaeufeGastro group by ID_Barverkaufspositionen having "
                                             "count(*) > 1) d")),
                    {}};

    // Receipts as stored: amount, quantity, tables, and their cash-book amount.
    struct Stored {
        double amount = 0, qty = 0, lines = 0;
        int minTable = 0, maxTable = 0;
    };
    QHash<int, Stored> stored;
    {
        QSqlQuery q = Sql::run(db, QStringLiteral("select Barverkauf_nr, max(BarBetrag), min(BarBetrag), "
                                                  "sum(Menge), sum(Menge * Preis), min(Tischnummer), "
                                                  "max(Tischnummer) from BarverkaeufeGastro where "
                                                  "Barverkauf_nr > 0 group by Barverkauf_nr"));
        while (q.next()) {
            Stored s{q.value(1).toDouble(), q.value(3).toDouble(), q.value(4).toDouble(), q.value(5).toInt(),
                     q.value(6).toInt()};
            if (std::fabs(q.value(1).toDouble() - q.value(2).toDouble()) > 0.005) s.amount = NAN;
            stored.insert(q.value(0).toInt(), s);
        }
    }
    qint64 unbalanced = 0, missing = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!(std::fabs(it->lines - it->amount) <= 0.005)) ++unbalanced;
    int unconfirmedBookings = 0;
    for (const auto& [till, j] : journals) {
        unconfirmedBookings += j.unconfirmedBookings + j.unconfirmedCancellations;
        for (const auto& r : j.receipts) {
            const auto it = stored.constFind(r.number);
            if (it == stored.cend() || std::fabs(it->amount - r.amount) > 0.005 ||
                std::fabs(it->qty - r.qty) > 1e-9 || it->minTable < firstTable(till) ||
                it->maxTable >= firstTable(till) + TablesPerTill)
                ++missing;
        }
        for (const auto& c : j.cancellations) {
            const auto original = stored.constFind(c.first), counter = stored.constFind(c.second);
            if (original == stored.cend() || counter == stored.cend() ||
                std::fabs(original->amount + counter->amount) > 0.005)
                ++missing;
        }
    }
    qint64 unknown = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!confirmed.contains(it.key())) ++unknown;
    checks << Check{
        QStringLiteral("incomplete receipts"),
        unbalanced + missing + std::max<qint64>(0, unknown - unconfirmedBookings),
        QStringLiteral("%1 whose lines differ from BarBetrag, %2 confirmed but missing or different, "
                       "%3 not in any journal (%4 cut off by a kill)")
            .arg(unbalanced)
            .arg(missing)
            .arg(unknown)
            .arg(unconfirmedBookings)};

    // Positions: what a till ordered is on its receipts or still open on its tables.
    qint64 badTills = 0;
    QStringList perTill;
    for (const auto& [till, j] : journals) {
        const QString range = QStringLiteral("Tischnummer between %1 and %2")
                                  .arg(firstTable(till))
                                  .arg(firstTable(till) + TablesPerTill - 1);
        const double onReceipts =
            Sql::scalar(db, QStringLiteral("select coalesce(sum(Menge), 0) from BarverkaeufeGastro where "
                                           "Barverkauf_nr > 0 and Menge > 0 and ") +
                                range)
                .toDouble();
        const double stillOpen =
            Sql::scalar(db,
                        QStringLiteral("select coalesce(sum(Menge), 0) from GastroPositionen where ") + range)
                .toDouble();
        const double found = onReceipts + stillOpen;
        // An order cut off by a kill may or may not have committed: each one counts either way.
        bool matches = false;
        const int cut = int(j.unconfirmedOrders.size());
        for (int mask = 0; mask < (1 << cut) && !matches; ++mask) {
            double expected = j.ordered;
            for (int i = 0; i < cut; ++i)
                if (mask & (1 << i)) expected += j.unconfirmedOrders[i];
            matches = std::fabs(expected - found) < 1e-6;
        }
        if (!matches) ++badTills;
        perTill << QStringLiteral("till %1: ordered %2%3, on receipts %4, open %5")
                       .arg(till)
                       .arg(j.ordered)
                       .arg(cut ? QStringLiteral(" (+%1 unconfirmed)").arg(cut) : QString())
                       .arg(onReceipts)
                       .arg(stillOpen);
    }
    checks << Check{QStringLiteral("tills with lost or doubly settled positions"), badTills,
                    perTill.join(QStringLiteral("; "))};
    checks << Check{
        QStringLiteral("receipts cancelled twice"),
        count(db, QStringLiteral("select count(*) from (select Hinweis from BarverkaeufeGastro "
                                 "where Barverkauf_nr > 0 and Hinweis like 'Storno von%' group by "
                                 "Hinweis having count(distinct Barverkauf_nr) > 1) d")),
        {}};

    checks << Check{
        QStringLiteral("duplicate cash-book ids"),
        count(db, QStringLiteral("select count(*) from (select Firma, ID_Kassenbuch from Kassenbuch "
                                 "group by Firma, ID_Kassenbuch having count(*) > 1) d")),
        {}};
    QHash<int, double> cash;
    {
        QSqlQuery q = Sql::run(db, QStringLiteral("select Belegnummer, sum(EinnahmenBrutto) from Kassenbuch "
                                                  "where Firma = 1 group by Belegnummer"));
        while (q.next())
            cash.insert(q.value(0).toString().trimmed().toInt(), q.value(1).toDouble());
    }
    qint64 cashMissing = 0;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (!cash.contains(it.key()) || std::fabs(cash.value(it.key()) - it->amount) > 0.005) ++cashMissing;
    checks << Check{QStringLiteral("receipts without their cash-book entries"), cashMissing, {}};

    checks << Check{
        QStringLiteral("duplicate daily-closing numbers"),
        count(db, QStringLiteral("select count(*) from (select TagesabrechnungNummer from (select "
                                 "distinct TagesabrechnungNummer, Kassa, Tagesabrechnung from "
                                 "BarverkaeufeGastro where TagesabrechnungNummer > 0) r group by "
                                 "TagesabrechnungNummer having count(*) > 1) d")),
        {}};
    return checks;
}

struct Options {
    int tills = 4;
    int bookings = 2500;
    int latency = 300;
    unsigned seed = 1;
    QString keep;
};

class Parent {
public:
    Parent(const Options& o, const QString& work) : m_o(o), m_work(work) {}

    // A run of `tills` tills on one database (a PostgreSQL uri, or an SQLite program folder): the
    // tills run until each has booked `bookings`, then the database is checked.
    Run run(const QString& label, int tills, int bookings, bool kill, const QString& uri,
            const QString& folder) {
        Run r = prepare(label, tills, kill);
        launch(r, bookings, uri, folder);
        report(r, uri, folder);
        return r;
    }

    Run prepare(const QString& label, int tills, bool kill) {
        Run r;
        r.label = label;
        r.tills = tills;
        r.kill = kill;
        QDir().mkpath(dirOf(r));
        return r;
    }

    // Runs the tills of r until each has booked `bookings` in all (a till continues its journal).
    void launch(Run& r, int bookings, const QString& uri, const QString& folder) {
        const QString dir = dirOf(r);
        const int tills = r.tills;
        const bool kill = r.kill;
        auto args = [&](int till) {
            QStringList a{QStringLiteral("--till"),     QString::number(till),
                          QStringLiteral("--bookings"), QString::number(bookings),
                          QStringLiteral("--seed"),     QString::number(m_o.seed),
                          QStringLiteral("--journal"),  journalPath(dir, till),
                          QStringLiteral("--settings"), dir + QStringLiteral("/till-%1.ini").arg(till)};
            if (folder.isEmpty())
                a << QStringLiteral("--db") << uri;
            else
                a << QStringLiteral("--sqlite") << folder;
            return a;
        };
        std::vector<std::unique_ptr<QProcess>> children;
        auto start = [&](int till) {
            auto p = std::make_unique<QProcess>();
            p->setProgram(QCoreApplication::applicationFilePath());
            p->setArguments(args(till));
            p->setStandardOutputFile(dir + QStringLiteral("/till-%1.log").arg(till), QIODevice::Append);
            p->setStandardErrorFile(dir + QStringLiteral("/till-%1.log").arg(till), QIODevice::Append);
            p->start();
            if (!p->waitForStarted()) {
                std::printf("  till %d did not start: %s\n", till, qPrintable(p->errorString()));
                r.childrenOk = false;
            }
            return p;
        };
        QElapsedTimer clock;
        clock.start();
        for (int t = 1; t <= tills; ++t)
            children.push_back(start(t));
        const int victim = tills >= 2 ? 2 : 1;
        bool killed = !kill;
        for (;;) {
            bool running = false;
            for (auto& p : children)
                if (p->state() != QProcess::NotRunning && !p->waitForFinished(20)) running = true;
            if (!killed && readJournal(journalPath(dir, victim)).receipts.size() >= size_t(bookings / 2)) {
                QProcess& p = *children[victim - 1];
                if (p.state() != QProcess::NotRunning) {
                    p.kill(); // SIGKILL
                    p.waitForFinished(-1);
                    std::printf("  till %d killed after %d bookings, started again\n", victim,
                                int(readJournal(journalPath(dir, victim)).receipts.size()));
                    children[victim - 1] = start(victim);
                    running = true;
                }
                killed = true;
            }
            if (!running) break;
            QThread::msleep(20);
        }
        r.seconds += clock.nsecsElapsed() / 1e9;
        for (int t = 1; t <= tills; ++t) {
            QProcess& p = *children[t - 1];
            if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
                r.childrenOk = false;
                std::printf("  till %d ended with code %d; its log: %s/till-%d.log\n", t, p.exitCode(),
                            qPrintable(dir), t);
            }
        }
    }

    // The tills' journals and the checks of the database.
    void report(Run& r, const QString& uri, const QString& folder) {
        const QString dir = dirOf(r);
        const QString label = r.label;
        std::map<int, JournalState> journals;
        for (int t = 1; t <= r.tills; ++t) {
            journals[t] = readJournal(journalPath(dir, t));
            const JournalState& j = journals[t];
            r.bookings += int(j.receipts.size());
            for (const auto& b : j.receipts)
                r.ms.push_back(b.ms);
            std::printf("  till %d: %d bookings, %d refused, %d moves, %zu cancellations, %d closings (%d "
                        "with nothing to close), %d errors, %d sessions\n",
                        t, int(j.receipts.size()), j.refused, j.moves, size_t(j.cancellations.size()),
                        j.closings, j.emptyClosings, j.errors, j.sessions);
            for (const QString& n : j.notes.mid(0, 5))
                std::printf("    %s\n", qPrintable(n));
            if (j.notes.size() > 5) std::printf("    … %d more\n", int(j.notes.size()) - 5);
        }

        const QString connection = QStringLiteral("check-") + label;
        {
            QSqlDatabase db;
            if (folder.isEmpty()) {
                db = DatabaseTarget::fromUri(uri).openPostgres(connection);
            } else {
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
                db.setDatabaseName(folder + QStringLiteral("/ZanqVelmora.mdb"));
                db.open();
            }
            r.checks = checkDatabase(db, journals);
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (!r.childrenOk) r.checks << Check{QStringLiteral("tills that did not finish"), 1, {}};
        for (const Check& c : r.checks) {
            std::printf("  %-44s %6lld  %s\n", qPrintable(c.name), c.count, c.pass() ? "PASS" : "FAIL");
            if (!c.pass() && !c.detail.isEmpty()) std::printf("      %s\n", qPrintable(c.detail));
        }
        std::fflush(stdout);
    }

private:
    QString dirOf(const Run& r) const { return m_work + QLatin1Char('/') + r.label; }
    static QString journalPath(const QString& dir, int till) {
        return dir + QStringLiteral("/till-%1.journal").arg(till);
    }
    Options m_o;
    QString m_work;
};

int runParent(const Options& o) {
    PostgresCluster pg;
    const QString missing = pg.start();
    if (!missing.isEmpty()) {
        std::printf("skipped: no PostgreSQL server to run on (%s)\n", qPrintable(missing));
        return 0;
    }
    QTemporaryDir temp;
    const QString work = o.keep.isEmpty() ? temp.path() : o.keep;
    QDir().mkpath(work);
    Parent parent(o, work);
    auto freshDatabase = [&] {
        const QString name = pg.createDatabase();
        Schema::createMainDatabase(pg.target(name), true);
        return pg.uri(name);
    };

    std::vector<Run> runs;
    // Single bookings first, on a quiet server: one till on SQLite and one on PostgreSQL take turns
    // in rounds (each round continues its till), so a disturbance of the machine hits both sides.
    {
        const int rounds = std::min(6, o.latency);
        std::printf("one till, %d bookings each on SQLite and PostgreSQL, alternating in %d rounds\n",
                    o.latency, rounds);
        std::fflush(stdout);
        const QString folder = work + QStringLiteral("/sqlite-folder");
        QDir().mkpath(folder);
        prepareProgramFolder(folder, true);
        const QString uri = freshDatabase();
        Run sqlite = parent.prepare(QStringLiteral("sqlite-1"), 1, false);
        Run postgres = parent.prepare(QStringLiteral("pg-single"), 1, false);
        for (int round = 1; round <= rounds; ++round) {
            parent.launch(sqlite, o.latency * round / rounds, {}, folder);
            parent.launch(postgres, o.latency * round / rounds, uri, {});
        }
        std::printf("SQLite:\n");
        parent.report(sqlite, {}, folder);
        std::printf("PostgreSQL:\n");
        parent.report(postgres, uri, {});
        sqlite.inRounds = postgres.inRounds = true;
        runs.push_back(sqlite);
        runs.push_back(postgres);
    }

    QList<int> counts{1, 2, o.tills};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    for (int n : counts) {
        const bool kill = n == o.tills;
        std::printf("PostgreSQL, %d till%s × %d bookings%s\n", n, n == 1 ? "" : "s", o.bookings,
                    kill ? ", one till killed halfway" : "");
        std::fflush(stdout);
        runs.push_back(parent.run(QStringLiteral("pg-%1").arg(n), n, o.bookings, kill, freshDatabase(), {}));
    }

    bool allPass = true;
    std::printf("\n%-12s %6s %9s %9s %12s %10s  %s\n", "database", "tills", "bookings", "seconds",
                "bookings/s", "median ms", "checks");
    for (const Run& r : runs) {
        bool pass = true;
        for (const Check& c : r.checks)
            pass = pass && c.pass();
        allPass = allPass && pass;
        const QString rate =
            r.inRounds ? QStringLiteral("-") : QString::number(r.bookings / r.seconds, 'f', 1);
        std::printf("%-12s %6d %9d %9.1f %12s %10.2f  %s%s\n",
                    r.label.startsWith(QLatin1String("sqlite")) ? "SQLite" : "PostgreSQL", r.tills,
                    r.bookings, r.seconds, qPrintable(rate), bench::median(r.ms), pass ? "PASS" : "FAIL",
                    r.inRounds ? " (single bookings, in rounds)" : (r.kill ? " (one till killed)" : ""));
    }
    const double sqliteMs = bench::median(runs[0].ms);
    const double pgMs = bench::median(runs[1].ms);
    std::printf(
        "\nmedian booking, one till: PostgreSQL %.2f ms, SQLite %.2f ms, ratio %.2f (target at most 2)\n",
        pgMs, sqliteMs, pgMs / sqliteMs);
    std::printf("%s\n", allPass ? "all checks PASS" : "some checks FAIL");
    if (!o.keep.isEmpty()) std::printf("journals and logs kept in %s\n", qPrintable(work));
    return allPass ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto value = [&](const QString& name) {
        const qsizetype i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : QString();
    };
    try {
        if (args.contains(QStringLiteral("--till"))) {
            TillOptions t;
            t.till = value(QStringLiteral("--till")).toInt();
            t.bookings = value(QStringLiteral("--bookings")).toInt();
            t.seed = value(QStringLiteral("--seed")).toUInt();
            t.uri = value(QStringLiteral("--db"));
            t.sqliteFolder = value(QStringLiteral("--sqlite"));
            t.journal = value(QStringLiteral("--journal"));
            t.settings = value(QStringLiteral("--settings"));
            if (t.till < 1 || t.journal.isEmpty() || t.settings.isEmpty()) return 2;
            return runTill(t);
        }
        Options o;
        if (args.contains(QStringLiteral("--quick"))) {
            o.bookings = 60;
            o.latency = 60;
        }
        if (!value(QStringLiteral("--tills")).isEmpty())
            o.tills = std::max(1, value(QStringLiteral("--tills")).toInt());
        if (!value(QStringLiteral("--bookings")).isEmpty())
            o.bookings = std::max(2, value(QStringLiteral("--bookings")).toInt());
        if (!value(QStringLiteral("--latency")).isEmpty())
            o.latency = std::max(1, value(QStringLiteral("--latency")).toInt());
        if (!value(QStringLiteral("--seed")).isEmpty()) o.seed = value(QStringLiteral("--seed")).toUInt();
        o.keep = value(QStringLiteral("--keep"));
        return runParent(o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
