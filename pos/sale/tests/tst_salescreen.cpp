/*
 * Checks the sale screen's rules against a SaleFixture database, with recording objects in place
 * of the host window, the fiscal log and the ticket printer. Each case adds articles and
 * positions, builds SaleScreen over the fixture's database, calls show() before anything else, and
 * then reads back what the screen, the host calls and the prompter recorded. The prompter is armed
 * with expectMessage() before each call that should show a message. allAnswered() then checks that
 * every armed expectation was used. Data-driven cases pair a _data function that adds the rows
 * with a body that fetches them by column name.
 */
#include "MainWindowSettings.h"
#include "SaleFixture.h"
#include "SaleScreen.h"
#include "VisitTickets.h"

namespace {
// Registers itself as the VisitTickets instance for its whole lifetime, so tickets asked for while
// it lives land in printed as "kitchen|bar table stamp" lines. The destructor unregisters it, so
// nothing is printed into an object that is gone.
struct RecordingTickets : VisitTickets {
    QStringList printed;
    RecordingTickets() { VisitTickets::setInstance(this); }
    ~RecordingTickets() override { VisitTickets::setInstance(nullptr); }
    void printKitchenTicket(int table, const SaleVisit& visit) override {
        printed << QStringLiteral("kitchen %1 %2").arg(table).arg(visit.visitStamp);
    }
    void printBarTicket(int table, const SaleVisit& visit) override {
        printed << QStringLiteral("bar %1 %2").arg(table).arg(visit.visitStamp);
    }
};
} // namespace

class TestSaleScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The stamp is year, month, day, hour, minute and second, each zero-padded, followed by three
    // millisecond digits: 4 + 2 + 2 + 2 + 2 + 2 + 3 = 17. So the millisecond 6 in the first case
    // becomes 006.
    void visitStampHasSeventeenDigits() {
        QCOMPARE(SaleVisit::stampOf(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6))),
                 QStringLiteral("20240102030405006"));
        QCOMPARE(SaleVisit::stampOf(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59, 999))),
                 QStringLiteral("20241231235959999"));
    }

    // Table numbers run from 1 to 1000 after surrounding blanks are trimmed. Anything else gives
    // no table, which value_or reads as 0: zero, 1001, a sign, an empty text or trailing letters.
    void tableNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("table"); // 0: serves no table
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "1000" << 1000;
        QTest::newRow("blanks around") << " 7 " << 7;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("above") << "1001" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("blank") << "" << 0;
        QTest::newRow("letters") << "7a" << 0;
    }
    void tableNumbers() {
        QFETCH(QString, text);
        QFETCH(int, table);
        SaleVisit visit;
        visit.tableNumberText = text;
        QCOMPARE(visit.table().value_or(0), table);
    }

    // Showing resets the visit. booked is cleared, the rounding mode goes to 0, the quantity key
    // to One and the price level to 1. Every position's MengeAbrechnen is set to its Menge. The
    // first position's 10 % becomes the screen's discount and is written to F only, so the total
    // is 10 × 2 × 0.9 + 5 × 1 = 18 + 5 = 23.
    void showingStartsAVisitOnTheFullyMarkedTable() {
        SaleFixture f;
        f.addGroup(10, QStringLiteral("Speisen"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("F");
        a.favorit = 1;
        a.favoritenfolge = 2;
        f.addArticle(a);
        // The first position in list order carries the table's discount of 10 %.
        f.addPosition(3, 1, QStringLiteral("F"), 10.0, 2, 0, QDateTime(QDate(2024, 3, 15), QTime(18, 0)), 10);
        f.addPosition(3, 2, QStringLiteral("G"), 5.0, 1, 0);
        AppState::instance().RoundingMode = 2;
        AppState::instance().CurrencySymbol = QStringLiteral("CHF");

        SaleScreen screen(f.db());
        screen.setTable(3, QStringLiteral("Tisch 3"));
        screen.visit().booked = true;
        screen.setQuantityKey(QuantityKey::Twenty);
        screen.setPriceLevel(3);
        RecordingHost host;
        screen.show(host);

        // The host is driven in a fixed order: till id, RKSV button state, controls, page, focus,
        // and last the currency symbol.
        QCOMPARE(host.calls,
                 (QStringList{"till id", "no rksv buttons", "controls", "page", "focus", "currency"}));
        QCOMPARE(host.currency, QStringLiteral("CHF"));
        QVERIFY(!screen.visit().booked);
        QCOMPARE(screen.visit().visitStamp, QStringLiteral("20240315193005123"));
        QCOMPARE(AppState::instance().RoundingMode, 0);
        QCOMPARE(screen.quantityKey(), QuantityKey::One);
        QCOMPARE(screen.priceLevel(), 1);
        QCOMPARE(f.count(QStringLiteral("MengeAbrechnen = Menge")), 2);
        QCOMPARE(screen.discount(), 10.0);
        QCOMPARE(screen.discountText(), QStringLiteral("10"));
        QCOMPARE(f.count(QStringLiteral("Rabatt = 10")),
                 1); // G is no article of the master: not discountable
        QCOMPARE(screen.positions().total(), 23.0);
        QVERIFY(screen.grid().showsFavourites());
        QCOMPARE(screen.grid().activeButton(), int(ButtonGrid::FavouritesButton));
        QCOMPARE(screen.grid().groups()[0].caption, QStringLiteral("Speisen"));
        QCOMPARE(screen.grid().article(1).hint, QStringLiteral("F"));
        QVERIFY(f.prompter.shown().isEmpty());
    }

    // RKSV = 1 in the settings row switches the mode on and supplies the till id. With the host
    // also in KassenSichV mode, the conflict is shown once to the user and written once to the
    // audit entries of the fixture folder.
    void settingsRowSwitchesRksvOnAndBothModesAreReported() {
        SaleFixture f;
        Sql::run(f.db(), QStringLiteral("update Einstellungen set RKSV = 1, KassenID = 'KASSE-7'"));
        SaleScreen screen(f.db());
        RecordingHost host;
        host.kassenSichV = true;
        f.prompter.expectMessage();
        screen.show(host);
        QCOMPARE(host.calls.mid(0, 3), (QStringList{"rksv on", "till id", "rksv buttons"}));
        QCOMPARE(host.tillId, QStringLiteral("KASSE-7"));
        QCOMPARE(f.prompter.shown(), QStringList{SaleScreen::kBothModes});
        QCOMPARE(f.folder.auditEntries(), QStringList{SaleScreen::kBothModes});

        // With the mode already on the row is not read again.
        host.calls.clear();
        f.prompter.expectMessage();
        screen.show(host);
        QCOMPARE(host.calls.first(), QStringLiteral("rksv buttons"));
    }

    // Orders are this visit's positions with a positive quantity. OLD predates the show and M is a
    // minus booking, so only A and B reach the fiscal log, sorted by position number (A is 2, B is
    // 3). With host.bar false the only ticket printed is a kitchen ticket.
    void closingLogsThisVisitsOrdersAndPrintsTickets() {
        SaleFixture f;
        RecordingFiscalStep fiscal;
        RecordingTickets tickets;
        f.addPosition(4, 1, QStringLiteral("OLD"), 1.0, 1, 1);
        SaleScreen screen(f.db());
        screen.setTable(4, QStringLiteral("Tisch 4"));
        RecordingHost host;
        host.bar = false;
        screen.show(host);
        const QDateTime now = screen.visit().visitTime;
        f.addPosition(4, 3, QStringLiteral("B"), 2.0, 1, 1, now);
        f.addPosition(4, 2, QStringLiteral("A"), 3.0, 2, 2, now);
        f.addPosition(4, 4, QStringLiteral("M"), 4.0, -1, -1, now); // a minus booking is no order

        host.calls.clear();
        screen.close(host);
        QCOMPARE(fiscal.calls, QStringList{"visit 4"});
        QCOMPARE(fiscal.lines.size(), 2);
        QCOMPARE(fiscal.lines[0].articleName, QStringLiteral("Artikel A")); // by position number
        QCOMPARE(fiscal.lines[0].quantity, 2.0);
        QCOMPARE(fiscal.lines[1].articleName, QStringLiteral("Artikel B"));
        QCOMPARE(host.calls, (QStringList{"datasets", "refresh 4"}));
        QCOMPARE(tickets.printed, QStringList{"kitchen 4 20240315193005123"});

        // After a booking no order is logged; a failing log ends the closing before the floor plan.
        fiscal.calls.clear();
        screen.show(host);
        screen.setBooked();
        screen.close(host);
        QVERIFY(fiscal.calls.isEmpty());
        screen.show(host);
        fiscal.fail = true;
        host.calls.clear();
        tickets.printed.clear();
        // The exception from the fiscal log leaves close() before any host call or ticket, so the
        // log is written before both.
        QVERIFY_THROWS_EXCEPTION(ETestException, screen.close(host));
        QVERIFY(host.calls.isEmpty());
        QVERIFY(tickets.printed.isEmpty());
    }

    void discountField_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<double>("inForce");
        QTest::newRow("lowest") << "0" << int(SaleScreen::DiscountInput::Applied) << 0.0;
        QTest::newRow("highest") << "100" << int(SaleScreen::DiscountInput::Applied) << 100.0;
        QTest::newRow("decimal comma") << "12,5" << int(SaleScreen::DiscountInput::Applied) << 12.5;
        QTest::newRow("above 100") << "150" << int(SaleScreen::DiscountInput::Refused) << 5.0;
        QTest::newRow("negative") << "-5" << int(SaleScreen::DiscountInput::Refused) << 5.0;
        QTest::newRow("letters") << "abc" << int(SaleScreen::DiscountInput::NotANumber) << 5.0;
        QTest::newRow("empty") << "" << int(SaleScreen::DiscountInput::NotANumber) << 5.0;
    }
    // Typing 5 first puts a discount in force, so refused and unreadable input can be seen to
    // leave it unchanged. With price 10 and quantity 1 the total is 10 − inForce / 10; for example
    // 12.5 gives 8.75. A value outside 0 to 100 is refused with a message, while text that is no
    // number shows none.
    void discountField() {
        QFETCH(QString, typed);
        QFETCH(int, outcome);
        QFETCH(double, inForce);
        SaleFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("R");
        f.addArticle(a);
        f.addPosition(6, 1, QStringLiteral("R"), 10.0, 1, 1);
        SaleScreen screen(f.db());
        screen.setTable(6, QString());
        RecordingHost host;
        screen.show(host);
        QCOMPARE(int(screen.discountEdited(QStringLiteral("5"))), int(SaleScreen::DiscountInput::Applied));
        // Only a refusal shows a message, so only then is one expected.
        if (outcome == int(SaleScreen::DiscountInput::Refused)) f.prompter.expectMessage();
        QCOMPARE(int(screen.discountEdited(typed)), outcome);
        QCOMPARE(screen.discount(), inForce);
        QCOMPARE(f.scalar(QStringLiteral("select Rabatt from GastroPositionen")).toDouble(), inForce);
        QCOMPARE(screen.positions().total(), 10.0 - inForce / 10);
        if (outcome == int(SaleScreen::DiscountInput::Refused))
            QCOMPARE(f.prompter.shown().last(), QStringLiteral("überprüfen sie den Rabatt auf Korrektheit!"));
        QVERIFY(f.prompter.allAnswered());
    }

    // Whether the screen shows a service charge: only with a tip article set and found, a table with
    // positions, and no tip on it yet (the booking refuses that one).
    void tipCharge_data() {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("positions");
        QTest::addColumn<bool>("tipOnTable");
        QTest::addColumn<int>("state");
        QTest::addColumn<double>("toCollect");
        const int none = int(TipCharge::State::None), there = int(TipCharge::State::AlreadyOnTable),
                  due = int(TipCharge::State::Due);
        QTest::newRow("no tip article set") << "" << true << false << none << 8.0;
        QTest::newRow("a blank setting") << "  " << true << false << none << 8.0;
        QTest::newRow("no article of that name") << "Bedienung" << true << false << none << 8.0;
        QTest::newRow("an empty table") << "Trink" << false << false << none << 0.0;
        QTest::newRow("tip already on the table") << "Trink" << true << true << there << 8.0;
        QTest::newRow("due") << "Trink" << true << false << due << 8.8;
    }
    // The tip is sp_tip percent of the marked amount: 10 % of 8.0 is 0.8, so 8.8 is to be
    // collected when it is due. The setting Trink finds the article named Trinkgeld. That
    // article's number and VAT rate, together with the visit's stamp, go into the prepared tip
    // position.
    void tipCharge() {
        QFETCH(QString, setting);
        QFETCH(bool, positions);
        QFETCH(bool, tipOnTable);
        QFETCH(int, state);
        QFETCH(double, toCollect);
        SaleFixture f;
        TestArticle tip;
        tip.artikel = QStringLiteral("900");
        tip.name = QStringLiteral("Trinkgeld");
        tip.mwst = 4;
        f.addArticle(tip);
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), setting);
        mainWindowSettings().setValue(QStringLiteral("sp_tip.Value"), 10);
        if (positions) f.addPosition(3, 1, QStringLiteral("A"), 8.0, 1, 1);
        if (tipOnTable) f.addPosition(3, 2, QStringLiteral("900"), 0.0, 1, 1);
        SaleScreen screen(f.db());
        screen.setTable(3, QStringLiteral("Tisch 3"));
        RecordingHost host;
        screen.show(host);
        QCOMPARE(int(screen.totals().tip.state), state);
        QCOMPARE(screen.totals().marked, positions ? 8.0 : 0.0);
        QCOMPARE(screen.totals().toCollect, toCollect);
        if (state == int(TipCharge::State::Due)) {
            const Position& p = screen.totals().tip.position;
            QCOMPARE(p.Artikel, QStringLiteral("900"));
            QCOMPARE(p.Menge, 1.0);
            QCOMPARE(p.MengeAbrechnen, 1.0);
            QCOMPARE(p.MWSTSatz, 4);
            QCOMPARE(p.ZeitStempelString, screen.visit().visitStamp);
            QCOMPARE(screen.totals().tip.amount, 0.8);
        }
        // Leaving the table clears what is shown.
        screen.positions().close();
        QCOMPARE(int(screen.totals().tip.state), int(TipCharge::State::None));
        QCOMPARE(screen.totals().toCollect, 0.0);
    }

    void articleTapsNeedATable_data() {
        QTest::addColumn<QString>("table");
        QTest::newRow("blank") << "";
        QTest::newRow("above 1000") << "1001";
        QTest::newRow("zero") << "0";
        QTest::newRow("text") << "drei";
    }
    // Without a valid table text, a tap on an article and a tap on an empty button both book
    // nothing. The kitchen note and the transfer are each refused with their own message.
    void articleTapsNeedATable() {
        QFETCH(QString, table);
        SaleFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("F");
        a.favorit = 1;
        a.favoritenfolge = 1;
        f.addArticle(a);
        SaleScreen screen(f.db());
        screen.visit().tableNumberText = table;
        RecordingHost host;
        screen.show(host);
        screen.articleClick(0);
        screen.articleClick(5); // an empty button
        QCOMPARE(f.count(), 0);
        // Two messages are expected, one for each of the two checks below, in that order.
        f.prompter.expectMessage().expectMessage();
        QVERIFY(!screen.kitchenNotePossible());
        QVERIFY(!screen.transferPossible());
        QCOMPARE(f.prompter.shown(),
                 (QStringList{"keine Daten für Barverkauf gefunden", "keine Daten zum Transferieren!"}));
    }

    // Without a table, closing only closes the datasets: there is no floor-plan refresh and no
    // ticket.
    void closingWithoutTableOnlyClosesThePages() {
        SaleFixture f;
        RecordingTickets tickets;
        SaleScreen screen(f.db());
        RecordingHost host;
        screen.show(host);
        host.calls.clear();
        screen.close(host);
        QCOMPARE(host.calls, QStringList{"datasets"});
        QVERIFY(tickets.printed.isEmpty());
    }
};

QTEST_MAIN(TestSaleScreen)
#include "tst_salescreen.moc"
