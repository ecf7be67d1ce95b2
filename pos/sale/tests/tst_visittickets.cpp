// The kitchen and bar tickets of a visit, driven as the waiter drives the sale window: article
// buttons, marks, booking buttons, moves and the closing of the window.
#include "MainWindowSettings.h"
#include "PositionTransfer.h"
#include "ReceiptBooking.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "SaleFixture.h"
#include "SaleScreen.h"
#include "TicketPrinting.h"
#include "VisitTickets.h"
#include <QDir>
#include <QFile>

namespace {
// The tickets printed, each as "Kuechenbon 5: Schnitzel 3 | …" (document, table, lines below the
// header); receipts are left out.
struct TicketOutput : ReportOutput {
    // One entry per printed ticket; a document named "BON" is only counted in receipts.
    QStringList tickets;
    int receipts = 0;
    // Registering itself as the ReportOutput instance routes every print of the code under test
    // here. The destructor clears the instance so that nothing prints into a destroyed object
    // afterwards.
    TicketOutput() { ReportOutput::setInstance(this); }
    ~TicketOutput() override { ReportOutput::setInstance(nullptr); }
    void print(const ReportDocument& d, const PrintJob&) override {
        if (d.documentName() == QLatin1String("BON")) {
            ++receipts;
            return;
        }
        QStringList lines;
        // Blank lines are dropped and runs of whitespace collapsed, so the layout of the report
        // template does not change the recorded text.
        for (const QString& line : d.plainText().split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty()) lines << line.simplified();
        // Title, "Tisch Nr N", time, then the lines.
        QVERIFY2(lines.size() > 3, qPrintable(lines.join(QLatin1Char('/'))));
        // lines[1] is "Tisch Nr 5", so cutting the prefix leaves "5". From lines[3] on come the
        // item lines: a ticket with title, "Tisch Nr 5", a time and "Schnitzel 3" records as
        // "Kuechenbon 5: Schnitzel 3".
        tickets << QStringLiteral("%1 %2: %3")
                       .arg(d.documentName(), lines[1].mid(QStringLiteral("Tisch Nr ").size()),
                            lines.mid(3).join(QStringLiteral(" | ")));
    }
    // A preview is recorded like a print, so it yields a ticket entry too.
    void preview(const ReportDocument& d) override { print(d, {}); }
};

// Books every receipt; logs orders as the German mode does and records them as
// "visit 5: Schnitzel 1, Cola 2". It can be told to fail.
struct OrderLog : FiscalStep {
    QStringList calls;
    bool fail = false;
    OrderLog() { FiscalStep::setInstance(this); }
    ~OrderLog() override { FiscalStep::setInstance(nullptr); }
    // Returning true makes the code under test log orders, so the visit, cancel and move calls
    // below are reached.
    bool logsOrders() const override { return true; }
    void logVisitOrders(int table, const QList<OrderLine>& lines) override { record("visit", table, lines); }
    void logCancelledOrder(int table, const OrderLine& line) override { record("cancelled", table, {line}); }
    // The call is recorded before throwing, so a failed move still appears in the log, as the
    // "failed move" row expects.
    void logMovedOrders(int table, const QList<OrderLine>& lines) override {
        record("moved", table, lines);
        if (fail) throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!5"));
    }
    // Starting a table records nothing, so unlike RecordingFiscalStep no "start" entries reach the
    // expected logs.
    void startTable(int) override {}
    void record(const char* kind, int table, const QList<OrderLine>& lines) {
        QStringList items;
        for (const OrderLine& l : lines)
            items << l.articleName + QLatin1Char(' ') + QString::number(l.quantity);
        // An empty list gives "visit 7: " with a trailing space, which several expected logs
        // contain.
        calls << QStringLiteral("%1 %2: %3").arg(QLatin1String(kind)).arg(table).arg(items.join(", "));
    }
};

// A caption absent from kBookingButtons aborts the run, so a mistyped caption in a data row cannot
// pass by booking nothing.
const BookingButton& button(const QString& caption) {
    for (const BookingButton& b : kBookingButtons)
        if (caption == QLatin1String(b.caption)) return b;
    qFatal("no button %s", qPrintable(caption));
}

// A restaurant with a kitchen article "S" Schnitzel (favourite button 1) and a bar article "C"
// Cola (favourite button 2); the sale screen opened on table 5.
struct VisitFixture : SaleFixture {
    // Members are destroyed in reverse order, so booking and screen go while the ticket, order and
    // printing instances are still registered.
    TicketOutput output;
    OrderLog orders;
    TicketPrinting printing;
    RecordingHost host;
    // SaleFixture is constructed before any member, so db() is ready when the screen is built from
    // it.
    SaleScreen screen{db()};
    ReceiptBooking booking;

    VisitFixture() {
        VisitTickets::setInstance(&printing);
        // The real report templates are copied, so tickets render documents whose plain text
        // TicketOutput can split into lines.
        folder.copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_a.Text"), QStringLiteral("20"));
        // With the cash book on, booking writes a Kassenbuch row, which is the write the "fail"
        // step refuses.
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        const struct {
            const char *artikel, *name;
            double preis;
        } articles[] = {{"S", "Schnitzel", 12.9}, {"C", "Cola", 3.3}};
        // Both articles are favourites in order 1 and 2, which slotOf maps to article buttons 0
        // and 1.
        for (int i = 0; i < 2; ++i) {
            TestArticle a;
            a.artikel = QString::fromUtf8(articles[i].artikel);
            a.name = QString::fromUtf8(articles[i].name);
            a.preis1 = articles[i].preis;
            a.favorit = 1;
            a.favoritenfolge = i + 1;
            addArticle(a);
        }
        // C becomes a bar-only article, which is why its lines are printed on the Schankbon and
        // S's on the Kuechenbon.
        Sql::execute(db(),
                     QStringLiteral("update Artikelstamm set IstKuechenArtikel = 0, IstSchankArtikel = 1 "
                                    "where Artikel = 'C'"));
        open(5);
    }
    ~VisitFixture() { VisitTickets::setInstance(nullptr); }

    // The floor plan opens table n: a new visit a minute after the last one.
    void open(int table) {
        // Moving the clock on by 60 s before each later open gives the new visit a later time than
        // every position already on the table, so those count as earlier visits. The first open
        // finds no valid visit time and leaves the clock alone.
        if (screen.visit().visitTime.isValid()) clock.clock().set(clock.clock().now().addSecs(60));
        screen.setTable(table, QStringLiteral("Tisch %1").arg(table));
        screen.show(host);
    }
    int slotOf(const QString& artikel) { return artikel == QLatin1String("S") ? 0 : 1; }
    // With unmarked set, only rows whose MengeAbrechnen is 0 qualify; -1 when no row does.
    int rowOf(const QString& artikel, bool unmarked) {
        const QList<Position>& rows = screen.positions().rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].Artikel == artikel && (!unmarked || rows[i].MengeAbrechnen == 0)) return i;
        return -1;
    }

    // One step of the waiter; false when it did not go as a waiter expects.
    bool step(const QString& text) {
        // Steps are "verb argument"; w.value(1) yields an empty argument for verbs without one,
        // such as "close".
        const QStringList w = text.split(QLatin1Char(' '));
        const QString what = w.at(0), arg = w.value(1);
        TablePositions& positions = screen.positions();
        if (what == QLatin1String("order") || what == QLatin1String("minus")) {
            // The quantity key is set before the click, so the article button books 1 or a minus
            // booking.
            screen.setQuantityKey(what == QLatin1String("order") ? QuantityKey::One : QuantityKey::Minus);
            screen.articleClick(slotOf(arg));
        } else if (what == QLatin1String("plus") || what == QLatin1String("less")) {
            // plus and less act on the first row of the article, marked or not.
            positions.setCurrentIndex(rowOf(arg, false));
            if (what == QLatin1String("plus")) positions.increase(screen.visit());
            else positions.decrease(screen.visit());
        } else if (what == QLatin1String("nothing")) {
            // Clears all marks, so the following "mark" steps choose exactly what is settled or
            // moved.
            positions.markNothing();
        } else if (what == QLatin1String("mark")) {
            const int row = rowOf(arg, true);
            // No unmarked row of that article left means the step did not go as expected.
            if (row < 0) return false;
            positions.setCurrentIndex(row);
            positions.markCurrent();
        } else if (what == QLatin1String("book")) {
            // As the window does: a booking that succeeded ends the visit with the booked flag.
            if (!BookVisit(booking, button(arg), screen)) return false;
            screen.setBooked();
            screen.close(host);
        } else if (what == QLatin1String("fail")) {
            // The cash book refuses its entry: the settled quantities were already removed in the
            // booking's transaction and come back with its rollback.
            RefuseWrites(db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"),
                         QStringLiteral("1 = 1"), QStringLiteral("Kassenbuch gesperrt"));
            prompter.expectMessage();
            const bool booked = BookVisit(booking, button(arg), screen);
            AllowWrites(db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"));
            // The step succeeds only when the booking was refused; an error message is expected
            // for it.
            if (booked) return false;
        } else if (what == QLatin1String("move") || what == QLatin1String("failmove")) {
            const bool fails = what == QLatin1String("failmove");
            // The order log throws only during this move and is reset right after, so later moves
            // succeed.
            orders.fail = fails;
            prompter.expectConfirm(true);
            if (fails) prompter.expectMessage();
            const auto outcome =
                PositionTransfer::run(positions, screen.visit(), arg.toInt(), QStringLiteral("Tisch"));
            orders.fail = false;
            // A plain move must report Moved and a failmove Failed; any other outcome fails the
            // step.
            if (outcome != (fails ? PositionTransfer::Outcome::Failed : PositionTransfer::Outcome::Moved))
                return false;
        } else if (what == QLatin1String("delete")) {
            // The owner deletes the article while it stands on the table.
            Sql::run(db(), QStringLiteral("delete from Artikelstamm where Artikel = :a"), {{":a", arg}});
        } else if (what == QLatin1String("close")) {
            // Closing without a booking is when the order log receives the visit's open orders, as
            // the "window closed" rows expect.
            screen.close(host);
        } else if (what == QLatin1String("open")) {
            open(arg.toInt());
        } else if (what == QLatin1String("options")) {
            // K switches on the kitchen ticket and B the bar ticket; an argument such as "-"
            // switches both off.
            host.kitchen = arg.contains(QLatin1Char('K'));
            host.bar = arg.contains(QLatin1Char('B'));
        } else {
            // An unknown verb aborts the run instead of silently skipping the step.
            qFatal("unknown step %s", qPrintable(text));
        }
        return true;
    }
};
} // namespace

class TestVisitTickets : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each visit's tickets list what was ordered in it once, whether it is still on the table, was
    // settled in the visit or moved away in it; minus bookings reduce the line. The order log holds
    // what a visit left open: at the closing of the window without a booking, and after a receipt
    // that left positions of the visit on the table (a partial settlement, a pro-forma note).
    void visits_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<QStringList>("orderLog");

        QTest::newRow("ordered, window closed")
            << QStringList{"order S", "order C", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Schankbon 5: Cola 1"}
            << QStringList{"visit 5: Schnitzel 1, Cola 1"};
        QTest::newRow("ordered and paid in one visit")
            << QStringList{"order S", "order S", "order C", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 2", "Schankbon 5: Cola 1"} << QStringList{};
        QTest::newRow("paid by card") << QStringList{"order S", "book KREDIT"}
                                      << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{};
        QTest::newRow("stored without receipt")
            << QStringList{"order C", "book SPEICH."} << QStringList{"Schankbon 5: Cola 1"} << QStringList{};
        // Three orders show as one ticket line of 3; after one is marked and paid, the two left
        // are logged as two lines of 1.
        QTest::newRow("three ordered, one paid")
            << QStringList{"order S", "order S", "order S", "nothing", "mark S", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 3"} << QStringList{"visit 5: Schnitzel 1, Schnitzel 1"};
        QTest::newRow("raised to three, one paid")
            << QStringList{"order S", "plus S", "plus S", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 3"} << QStringList{};
        QTest::newRow("the rest paid in the next visit")
            << QStringList{"order S", "order S",  "order S", "nothing",
                           "mark S",  "book BAR", "open 5",  "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 3"} << QStringList{"visit 5: Schnitzel 1, Schnitzel 1"};
        QTest::newRow("ordered in one visit, paid in the next")
            << QStringList{"order S", "close", "open 5", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{"visit 5: Schnitzel 1"};
        QTest::newRow("ordered in one visit, the next orders more and pays")
            << QStringList{"order S", "close", "open 5", "order S", "order C", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Kuechenbon 5: Schnitzel 1", "Schankbon 5: Cola 1"}
            << QStringList{"visit 5: Schnitzel 1"};
        QTest::newRow("raised in the next visit")
            << QStringList{"order S", "close", "open 5", "plus S", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Kuechenbon 5: Schnitzel 1"}
            << QStringList{"visit 5: Schnitzel 1", "visit 5: Schnitzel 1"};
        QTest::newRow("raised in the next visit and paid")
            << QStringList{"order S", "close", "open 5", "plus S", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Kuechenbon 5: Schnitzel 1"}
            << QStringList{"visit 5: Schnitzel 1"};
        // The kitchen ticket says 2 once. Lowering in the next visit logs a cancelled -1, and the
        // close of that visit logs an empty visit.
        QTest::newRow("lowered in the next visit")
            << QStringList{"order S", "plus S", "close", "open 5", "less S", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 2"}
            << QStringList{"visit 5: Schnitzel 2", "cancelled 5: Schnitzel -1", "visit 5: "};
        // The ticket shows 3 − 1 = 2, while the log keeps the three orders of 1 each.
        QTest::newRow("minus booking reduces the line")
            << QStringList{"order C", "order C", "order C", "minus C", "close"}
            << QStringList{"Schankbon 5: Cola 2"} << QStringList{"visit 5: Cola 1, Cola 1, Cola 1"};
        QTest::newRow("minus booking, then paid")
            << QStringList{"order C", "order C", "order C", "minus C", "book BAR"}
            << QStringList{"Schankbon 5: Cola 2"} << QStringList{};
        QTest::newRow("minus booking to nothing is not made")
            << QStringList{"order S", "order C", "minus S", "book BAR"} << QStringList{"Schankbon 5: Cola 1"}
            << QStringList{};
        QTest::newRow("minus booking of an earlier visit's order")
            << QStringList{"order S", "close", "open 5", "minus S", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{"visit 5: Schnitzel 1", "visit 5: "};
        QTest::newRow("failed booking, then paid")
            << QStringList{"order S", "order C", "fail BAR", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Schankbon 5: Cola 1"} << QStringList{};
        QTest::newRow("failed booking, window closed")
            << QStringList{"order S", "fail BAR", "close"} << QStringList{"Kuechenbon 5: Schnitzel 1"}
            << QStringList{"visit 5: Schnitzel 1"};
        QTest::newRow("pro-forma note, then closed and opened again")
            << QStringList{"order S", "book Hilfszettel", "open 5", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{"visit 5: Schnitzel 1", "visit 5: "};
        QTest::newRow("pro-forma note, then paid in the next visit")
            << QStringList{"order S", "book Hilfszettel", "open 5", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{"visit 5: Schnitzel 1"};
        // The tickets print under the target table 7; the move logs Cola before Schnitzel.
        QTest::newRow("everything moved")
            << QStringList{"order S", "order C", "move 7", "close", "open 7", "close"}
            << QStringList{"Kuechenbon 7: Schnitzel 1", "Schankbon 7: Cola 1"}
            << QStringList{"moved 7: Cola 1, Schnitzel 1", "visit 7: "};
        QTest::newRow("one of two moved")
            << QStringList{"order S", "order S", "nothing", "mark S", "move 7", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Kuechenbon 7: Schnitzel 1"}
            << QStringList{"moved 7: Schnitzel 1", "visit 5: Schnitzel 1"};
        QTest::newRow("drink moved, food paid")
            << QStringList{"order S", "order C", "nothing", "mark C", "move 7", "book BAR"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Schankbon 7: Cola 1"}
            << QStringList{"moved 7: Cola 1"};
        QTest::newRow("moved to two tables")
            << QStringList{"order C", "order C", "order S", "nothing", "mark C",
                           "move 9",  "nothing", "mark C",  "move 7",  "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Schankbon 7: Cola 1", "Schankbon 9: Cola 1"}
            << QStringList{"moved 9: Cola 1", "moved 7: Cola 1", "visit 5: Schnitzel 1"};
        QTest::newRow("an earlier visit's order moved")
            << QStringList{"order S", "close", "open 5", "move 7", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1"} << QStringList{"visit 5: Schnitzel 1"};
        // OrderLog records the move before it throws, so the log holds the attempt, and the
        // Schnitzel that stayed on table 5 is logged at the close.
        QTest::newRow("failed move") << QStringList{"order S", "failmove 7", "close"}
                                     << QStringList{"Kuechenbon 5: Schnitzel 1"}
                                     << QStringList{"moved 7: Schnitzel 1", "visit 5: Schnitzel 1"};
        QTest::newRow("article deleted while on the table")
            << QStringList{"order S", "order C", "delete S", "delete C", "close"}
            << QStringList{"Kuechenbon 5: Schnitzel 1", "Schankbon 5: Cola 1"}
            << QStringList{"visit 5: Schnitzel 1, Cola 1"};
        QTest::newRow("kitchen ticket switched off")
            << QStringList{"options B", "order S", "order C", "book BAR"}
            << QStringList{"Schankbon 5: Cola 1"} << QStringList{};
        // With both tickets off, nothing prints, but the move is still logged.
        QTest::newRow("both tickets switched off")
            << QStringList{"options -", "order S", "order C", "move 7", "close"} << QStringList{}
            << QStringList{"moved 7: Cola 1, Schnitzel 1"};
    }
    // Each step must succeed; then the tickets, the order log and the use of every scripted answer
    // are checked.
    void visits() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, tickets);
        QFETCH(QStringList, orderLog);
        VisitFixture f;
        for (const QString& s : steps)
            QVERIFY2(f.step(s), qPrintable(s));
        QCOMPARE(f.output.tickets, tickets);
        QCOMPARE(f.orders.calls, orderLog);
        QVERIFY(f.prompter.allAnswered());
    }

    // A booking that rolled back leaves nothing of the visit behind; one that succeeded keeps what it
    // settled, with the quantity that left the table.
    void onlyACommittedStepIsKept() {
        VisitFixture f;
        QVERIFY(f.step("order S"));
        QVERIFY(f.step("order S"));
        QVERIFY(f.step("fail BAR"));
        // The rolled-back booking leaves no orders behind, and the two orders still stand on table
        // 5 as two rows.
        QVERIFY(f.screen.visit().leftOrders.isEmpty());
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 5")), 2);
        QVERIFY(f.step("nothing"));
        QVERIFY(f.step("mark S"));
        // Only the one marked Schnitzel is settled, so exactly one left order with quantity 1 is
        // kept: a kitchen order, not a bar one.
        QVERIFY(BookVisit(f.booking, button(QStringLiteral("BAR")), f.screen));
        const QList<TicketOrder> left = f.screen.visit().leftOrders;
        QCOMPARE(left.size(), 1);
        QCOMPARE(left[0].row.Menge, 1.0);
        QCOMPARE(left[0].row.Tischnummer, 5);
        QVERIFY(left[0].kitchen);
        QVERIFY(!left[0].bar);
        // A new visit starts with nothing left over.
        f.open(5);
        // Opening table 5 again begins a new visit and clears what the previous one left.
        QVERIFY(f.screen.visit().leftOrders.isEmpty());
    }
};

QTEST_MAIN(TestVisitTickets)
#include "tst_visittickets.moc"
