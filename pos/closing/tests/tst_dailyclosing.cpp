/*
 * Tests the daily closing of a point-of-sale register: closing open receipts under a shared
 * closing number, building the location text and splitting postcode from town, summing receipts,
 * closings and periods, filtering by payment type, listing closings, and filling the cash fields
 * from the cash book. Each test writes receipts through a fresh ClosingFixture and sets window
 * settings before it builds a ClosingPage on the fixture's data module. The page reads those
 * settings and the database when it is built or activated. A ScriptedPrompter is given its confirm
 * answers before closeRegister asks, and the test then checks the page's models and totals and raw
 * counts in the receipt table.
 */
#include "CashBook.h"
#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "DbHelpers.h"
#include "MainWindowSettings.h"
#include <QtTest>

namespace {
using Receipt = ClosingFixture::Receipt;
using Line = ClosingFixture::Line;

// Builds a timestamp on the given day of one fixed month, so tests can order bookings, closings
// and cash entries by day, hour and minute alone.
QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

} // namespace

// Each test slot gets its own fixture through init and cleanup, so receipts written by one test do
// not reach the next; the helpers below all work on that fixture.
class TestDailyClosing : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;

    // A deposit or withdrawal entered in the cash book at a time.
    void enter(CashEntryKind kind, double amount, const QDateTime& time) {
        // A temporary CashBook over the fixture's data module writes the entry for register 1, the
        // register the page closes and lists by default, so these entries feed the page's cash
        // fields.
        CashBook(f->dm).AddManualEntry(
            1, 20240101, ManualCashEntry{kind, QStringLiteral("B"), QStringLiteral("x"), 0, amount}, time);
    }
    // Pads the given values with zeros to the page's ten cash fields: fields({50, 24}) is 50, 24
    // and eight zeros, and fields({}) is all zeros, the state after a closing.
    static std::array<double, 10> fields(std::initializer_list<double> values) {
        std::array<double, 10> out{};
        std::copy(values.begin(), values.end(), out.begin());
        return out;
    }

    // The first row of a receipt.
    QSqlRecord receiptRow(int nummer) {
        // Ordering by the position ID makes the first row the receipt's first position, even when
        // the receipt has several rows.
        return f->firstRow(
            QStringLiteral("select * from BarverkaeufeGastro where Barverkauf_nr = %1 order by "
                           "ID_Barverkaufspositionen")
                .arg(nummer));
    }

private Q_SLOTS:
    // QtTest calls init before each test slot and cleanup after it, so every slot starts on a new
    // fixture.
    void init() { f = std::make_unique<ClosingFixture>(); }
    void cleanup() { f.reset(); }

    // Register 1 closes with the next company-wide number, register 2 keeps its open rows, then
    // closes with the number after. Every column of the closing on every row.
    void twoRegistersCloseWithConsecutiveNumbers() {
        // The company name carries a semicolon and outer spaces; the expected SteuerID below shows
        // both removed.
        mainWindowSettings().setValue(QStringLiteral("ed_firma.Text"), QStringLiteral(" Gasthof;Post "));
        mainWindowSettings().setValue(QStringLiteral("ed_strasse.Text"), QStringLiteral("Hauptstr. 1"));
        mainWindowSettings().setValue(QStringLiteral("ed_ort.Text"), QStringLiteral("12345 Dorf"));
        mainWindowSettings().setValue(QStringLiteral("ed_firmennummer.Text"), QStringLiteral("DE123"));
        mainWindowSettings().setValue(QStringLiteral("ed_steuernummer.Text"),
                                      QStringLiteral("143/123/45678"));
        // This register ID appears in the SteuerID text after the company number.
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID2.Text"), QStringLiteral("KASSE1"));
        // Receipt 2 is already closed with number 7, so the next company-wide closing number is 8.
        f->addReceipt({.nummer = 2, .status = 1, .tagesabrechnung = at(9, 23), .tagesabrechnungNummer = 7});
        // Receipt numbers out of time order: first and last go by booking time.
        f->addReceipt({.nummer = 12,
                       .erfassung = at(10, 18),
                       .lines = {Line{QStringLiteral("A1")}, Line{QStringLiteral("A2")}}});
        f->addReceipt({.nummer = 11, .erfassung = at(10, 20)});
        f->addReceipt({.nummer = 10, .erfassung = at(10, 12)});
        // A register 2 receipt booked between the others; the register 1 closing must leave it
        // open.
        f->addReceipt({.nummer = 13, .kassa = 2, .erfassung = at(10, 19)});
        // These settings become the page's opening cash, withdrawal field 3 and deposit field 10,
        // written to every closed row as Anfangsbestand, Entnahme3 and Einlage10.
        saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 100.0);
        saleWindowSettings().setValue(QStringLiteral("ed_e3.Value"), 30.0);
        saleWindowSettings().setValue(QStringLiteral("ed_ei10.Value"), 20.0);

        ScriptedPrompter prompter;
        // One confirmation is queued for each of the two closeRegister calls; after the first call
        // only one prompt has been shown.
        prompter.expectConfirm(true).expectConfirm(true);
        ClosingPage page(f->dm);
        const auto first = page.closeRegister();
        QVERIFY(first);
        // Receipts 10, 11 and 12 are open on register 1 and receipt 12 has two lines, so four rows
        // are closed.
        QCOMPARE(first->rows, 4);
        QCOMPARE(first->number, 8);
        QCOMPARE(first->firstReceipt, 10);
        QCOMPARE(first->lastReceipt, 11);
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("Tagesabrechnung starten?")});

        QCOMPARE(f->count(QStringLiteral(
                     "select count(*) from BarverkaeufeGastro where Kassa = 2 and Status = 0 and "
                     "Tagesabrechnung is null")),
                 1);
        // SeqNoTransaction holds the first receipt by booking time (10) and SteuerIDNr the last
        // (11), both on every closed row.
        QCOMPARE(f->count(QStringLiteral(
                     "select count(*) from BarverkaeufeGastro where TagesabrechnungNummer = 8 and "
                     "Status = 1 and SeqNoTransaction = 10 and SteuerIDNr = 11 and "
                     "Anfangsbestand = 100 and Entnahme3 = 30 and Einlage10 = 20")),
                 4);
        const QSqlRecord closed = receiptRow(11);
        // The closing time is the fixture's clock, not the receipts' booking times.
        QCOMPARE(closed.value(QStringLiteral("Tagesabrechnung")).toDateTime(), ClosingFixture::now());
        // Each part is trimmed and freed of semicolons, the place is split into postcode and town,
        // and every field ends with a semicolon.
        QCOMPARE(closed.value(QStringLiteral("SteuerID")).toString(),
                 QStringLiteral("GasthofPost;Hauptstr. 1;12345;Dorf;DE;DE123;KASSE1;143/123/45678;"));
        // The cash fields are back to 0 after the closing.
        QCOMPARE(page.cash().anfangsbestand, 0.0);
        QCOMPARE(page.cash().sumEinlagen(), 0.0);
        QCOMPARE(page.cash().sumEntnahmen(), 0.0);

        // Switching to register 2 closes its one open receipt with the number after the first
        // closing; its opening cash is 0 because the first closing reset the cash fields.
        page.setTill(2);
        const auto second = page.closeRegister();
        QCOMPARE(second->number, 9);
        QCOMPARE(second->firstReceipt, 13);
        // After both closings no row is open on any register.
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Status = 0")), 0);
        QCOMPARE(receiptRow(13).value(QStringLiteral("Anfangsbestand")).toDouble(), 0.0);
    }

    void answeringNoClosesNothing() {
        f->addReceipt({.nummer = 1});
        saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 100.0);
        ScriptedPrompter prompter;
        prompter.expectConfirm(false);
        ClosingPage page(f->dm);
        // Declining the prompt yields an empty result: rows stay open and the typed opening cash
        // is kept.
        QVERIFY(!page.closeRegister());
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Status = 0")), 1);
        QCOMPARE(page.cash().anfangsbestand, 100.0);
    }

    // Nothing open: nothing is written, no number is used, the cash fields go back to 0.
    void closingWithNoOpenRows() {
        // Register 1 has only a row already closed with number 3; the one open receipt is on
        // register 2.
        f->addReceipt({.nummer = 1, .status = 1, .tagesabrechnung = at(9, 23), .tagesabrechnungNummer = 3});
        f->addReceipt({.nummer = 2, .kassa = 2});
        saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 100.0);
        saleWindowSettings().setValue(QStringLiteral("ed_e1.Value"), 5.0);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        const auto r = page.closeRegister();
        // The result is still set, with zero rows, and the register 2 row stays open.
        QVERIFY(r);
        QCOMPARE(r->rows, 0);
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Status = 0")), 1);
        // Still one above the highest used number 3, so the empty closing took no number.
        QCOMPARE(f->dm.NextDailyClosingNumber(1), 4);
        QCOMPARE(page.cash().anfangsbestand, 0.0);
        QCOMPARE(page.cash().sumEntnahmen(), 0.0);
    }

    // An error on any row rolls the whole closing back; the cash fields stay for the next try.
    void failingClosingRollsBack() {
        f->addReceipt({.nummer = 1, .erfassung = at(10, 12)});
        f->addReceipt({.nummer = 2, .erfassung = at(10, 13)});
        // Makes any update of receipt 2's rows fail with a database error, so the closing fails on
        // one of its two receipts.
        RefuseWrites(f->dm.db(), QStringLiteral("update"), QStringLiteral("BarverkaeufeGastro"),
                     QStringLiteral("old.Barverkauf_nr = 2"), QStringLiteral("Platte voll"));
        saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 100.0);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, page.closeRegister());
        // Both rows keep Status 0, number 0 and opening cash 0, so the update of receipt 1 was
        // undone as well.
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Status = 0 and "
                                         "TagesabrechnungNummer = 0 and Anfangsbestand = 0")),
                 2);
        QCOMPARE(page.cash().anfangsbestand, 100.0);
    }

    void locationText_data() {
        QTest::addColumn<QString>("firma");
        QTest::addColumn<QString>("expected");
        // Every part is trimmed and loses its semicolons, so " A;B " gives AB, "N;r" gives Nr, and
        // the tax number's own semicolon is replaced by the closing one; a fixed DE field sits
        // after the town.
        QTest::newRow("trimmed, no ;") << " A;B "
                                       << "AB;Str;1234;Ort;DE;Nr;K1;St/Nr;";
        // An empty company still leaves its empty field and separator at the start.
        QTest::newRow("empty company") << ""
                                       << ";Str;1234;Ort;DE;Nr;K1;St/Nr;";
        // The whole text is cut to 254 characters, so a 300-character company fills it alone and
        // the later fields are lost.
        QTest::newRow("cut to 254") << QString(300, QLatin1Char('x')) << QString(254, QLatin1Char('x'));
    }
    void locationText() {
        QFETCH(QString, firma);
        QTEST(DailyClosing::LocationText(firma, QStringLiteral(" Str"), QStringLiteral(" 1234"),
                                         QStringLiteral("Ort "), QStringLiteral("N;r"), QStringLiteral("K1"),
                                         QStringLiteral("St/Nr;")),
              "expected");
    }

    // The place line is printed on receipts and often begins with the postcode.
    void postcodeAndTown_data() {
        QTest::addColumn<QString>("plz");
        QTest::addColumn<QString>("ort");
        QTest::addColumn<QString>("postcode");
        QTest::addColumn<QString>("town");
        // After trimming, the place begins with the given postcode and a space, so the postcode is
        // removed from the town.
        QTest::newRow("place begins with the postcode") << "80331"
                                                        << " 80331 München"
                                                        << "80331"
                                                        << "München";
        QTest::newRow("place without the postcode") << "80331"
                                                    << "München"
                                                    << "80331"
                                                    << "München";
        // A shorter postcode that is only the start of the place's first word leaves the place
        // whole.
        QTest::newRow("place begins with another number") << "8033"
                                                          << "80331 München"
                                                          << "8033"
                                                          << "80331 München";
        // With no postcode given, five leading digits followed by a space become the postcode, and
        // the extra space is dropped from the town.
        QTest::newRow("no postcode: five leading digits") << ""
                                                          << "80331  München"
                                                          << "80331"
                                                          << "München";
        // Four leading digits are not taken as a postcode, so the place stays as the town.
        QTest::newRow("no postcode: four digits are no German postcode") << ""
                                                                         << "1010 Wien"
                                                                         << ""
                                                                         << "1010 Wien";
        // Five digits with no town after them stay as the town and give no postcode.
        QTest::newRow("no postcode: digits without town") << ""
                                                          << "80331"
                                                          << ""
                                                          << "80331";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << ""
                                 << "";
    }
    void postcodeAndTown() {
        QFETCH(QString, plz);
        QFETCH(QString, ort);
        // PostcodeAndTown returns the pair that the two QTEST checks compare with the data
        // columns.
        const auto [postcode, town] = DailyClosing::PostcodeAndTown(plz, ort);
        QTEST(postcode, "postcode");
        QTEST(town, "town");
    }

    // A receipt of three rows counts once in the open-day total, the closing's totals and the
    // period totals; the lists show it once.
    void threePositionReceiptCountsOnce() {
        // Receipt 5 splits over two slots: gross 30.70 is 10.00 + 1.90 + 17.40 + 1.40. Counting it
        // once per row would give 30.70 three times.
        SlotAmounts a;
        a.gross = 30.70;
        a.vat = {1.90, 1.40, 0, 0};
        a.net = {10.00, 17.40, 0, 0};
        f->addReceipt(
            {.nummer = 5,
             .amounts = a,
             .lines = {Line{QStringLiteral("A1")}, Line{QStringLiteral("B1")}, Line{QStringLiteral("B2")}}});
        // Receipt 6 adds 11.90 to the first slot, so each total below is 42.60 = 30.70 + 11.90,
        // with VAT 3.80 = 1.90 + 1.90 and net 20.00 in the first slot.
        f->addReceipt({.nummer = 6, .amounts = ClosingFixture::slotA(11.90, 1.90)});
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ClosingPage page(f->dm);
        page.activate();
        // Two rows, one per receipt, not one per receipt line.
        QCOMPARE(page.openReceipts().rowCount(), 2);
        QCOMPARE(page.openDayTotal(), 42.60);

        page.closeRegister();
        QCOMPARE(page.openDayTotal(), 0.0);
        QCOMPARE(page.openReceipts().rowCount(), 0);
        QCOMPARE(page.closings().rowCount(), 1);
        QCOMPARE(page.closingReceipts().rowCount(), 2);
        QCOMPARE(page.selectedClosingTotal(), 42.60);
        // Recomputes the selected closing's totals straight from the database over all payment
        // types and compares them with the page.
        const SlotAmounts totals =
            ClosingTotals(f->dm.db(), 1, 1, page.selectedClosing()->closingTime, PaymentFilter::all());
        QCOMPARE(totals.gross, 42.60);
        QCOMPARE(totals.vat[0], 3.80);
        QCOMPARE(totals.vat[1], 1.40);
        QCOMPARE(totals.net[0], 20.0);
        QCOMPARE(page.periodTotals().gross, 42.60);
        QCOMPARE(page.periodTotals().vat[0], 3.80);
    }

    // The period's totals are its closings' totals: the closings of the last 30 days count, one of
    // 31 days ago and another register's do not, and a closing made on the page joins them at once.
    // They stay the sum over the period's receipts after the page was left and shown again.
    void periodTotalsAreTheSumOfTheListedClosings() {
        // Adds one closed receipt, booked an hour before its closing, which lies the given number
        // of days before the fixture's clock; the closing number equals the receipt number.
        const auto closed = [&](int nummer, int kassa, int daysAgo, double gross, double vat) {
            const QDateTime day = ClosingFixture::now().addDays(-daysAgo);
            f->addReceipt({.nummer = nummer,
                           .kassa = kassa,
                           .erfassung = day.addSecs(-3600),
                           .amounts = ClosingFixture::slotA(gross, vat),
                           .status = 1,
                           .tagesabrechnung = day,
                           .tagesabrechnungNummer = nummer});
        };
        closed(1, 1, 31, 1000.00, 159.66); // before the period
        closed(2, 1, 30, 10.29, 1.64);     // its first day
        closed(3, 1, 1, 0.29, 0.05);
        closed(4, 2, 1, 500.00, 79.83); // another register
        f->addReceipt({.nummer = 5, .amounts = ClosingFixture::slotA(10.00, 1.60)});
        ClosingPage page(f->dm);
        page.activate();
        QCOMPARE(page.closings().rowCount(), 2);
        // Only closings 2 and 3 count: 10.58 = 10.29 + 0.29 and VAT 1.69 = 1.64 + 0.05.
        QCOMPARE(page.periodTotals().gross, 10.58);
        QCOMPARE(page.periodTotals().vat[0], 1.69);

        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        page.closeRegister();
        QCOMPARE(page.closings().rowCount(), 3);
        // The new closing of receipt 5 joins at once: 20.58 = 10.58 + 10.00 and VAT 3.29 = 1.69 +
        // 1.60.
        QCOMPARE(page.periodTotals().gross, 20.58);
        QCOMPARE(page.periodTotals().vat[0], 3.29);
        // Totals summed directly over the period's receipts must match the page's sum over its
        // closings.
        const SlotAmounts direct = DailyClosing(f->dm).Totals(
            ReceiptSelection::period(1, 1, page.from(), page.to(), PaymentFilter::all()));
        QCOMPARE(page.periodTotals().gross, direct.gross);
        QCOMPARE(page.periodTotals().net[0], direct.net[0]);

        // Leaving and reopening the page reloads the totals from the database, and they stay the
        // same.
        page.deactivate();
        page.activate();
        QCOMPARE(page.periodTotals().gross, 20.58);
    }

    // Two receipts with the same time and amounts are still two receipts.
    void equalReceiptsOfTheSameSecondCountTwice() {
        f->addReceipt({.nummer = 1, .amounts = ClosingFixture::slotA(11.90, 1.90)});
        f->addReceipt({.nummer = 2, .amounts = ClosingFixture::slotA(11.90, 1.90)});
        ClosingPage page(f->dm);
        page.activate();
        // Both identical receipts count: 23.80 = 2 × 11.90.
        QCOMPARE(page.openDayTotal(), 23.80);
    }

    // Only the card box ticked: lists and totals hold card receipts only.
    void cardOnlyFilter() {
        f->addReceipt({.nummer = 1, .zahlungsart = 0, .amounts = ClosingFixture::slotA(10, 1.60)});
        f->addReceipt({.nummer = 2, .zahlungsart = 1, .amounts = ClosingFixture::slotA(20, 3.19)});
        f->addReceipt({.nummer = 3, .zahlungsart = 2, .amounts = ClosingFixture::slotA(40, 6.39)});
        ClosingPage page(f->dm);
        page.activate();
        // Before filtering, all three payment types count: 10 + 20 + 40.
        QCOMPARE(page.openDayTotal(), 70.0);
        // Hiding every type but 1 leaves only the card receipt, and the hidden state is stored in
        // the window settings.
        for (int type : {0, 2, 3, 4, 5})
            page.setPaymentTypeShown(type, false);
        QCOMPARE(saleWindowSettings().checked(QStringLiteral("cbs_bar.Checked")), false);
        QCOMPARE(page.openReceipts().rowCount(), 1);
        // Column 3 of the open receipts list shows the payment type's name.
        QCOMPARE(page.openReceipts().data(page.openReceipts().index(0, 3)).toString(),
                 QStringLiteral("EC-CARD"));
        QCOMPARE(page.openDayTotal(), 20.0);

        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        page.closeRegister(); // closes every open row, whatever the filter
        QCOMPARE(page.closingReceipts().rowCount(), 1);
        QCOMPARE(page.selectedClosingTotal(), 20.0);
        QCOMPARE(page.periodTotals().gross, 20.0);
        // Hiding type 1 as well empties the closing's receipt list and the period totals, while
        // the closing itself stays listed.
        page.setPaymentTypeShown(1, false);
        QCOMPARE(page.closingReceipts().rowCount(), 0);
        QCOMPARE(page.periodTotals().gross, 0.0);
        QCOMPARE(page.closings().rowCount(), 1); // the closings list is not filtered
        const QVariant time = page.selectedClosing()->closingTime;
        // ClosingPaymentTotal sums one payment type of a closing straight from the database; type
        // 3 has no receipts and gives 0.
        QCOMPARE(ClosingPaymentTotal(f->dm.db(), 1, 1, time, 0),
                 10.0); // the payment total ignores the filter
        QCOMPARE(ClosingPaymentTotal(f->dm.db(), 1, 1, time, 2), 40.0);
        QCOMPARE(ClosingPaymentTotal(f->dm.db(), 1, 1, time, 3), 0.0);
    }

    // The closings list: period from the start of the from-day to the end of the to-day, register
    // filter, newest first; the defaults when the page opens.
    void closingsListPeriodAndRegister() {
        // Closings on day 1 at midnight, day 5 at 23:59, day 6 at midnight, and one on register 2
        // on day 6 test the period bounds and the register filter.
        f->addReceipt({.nummer = 1, .status = 1, .tagesabrechnung = at(1, 0), .tagesabrechnungNummer = 1});
        f->addReceipt(
            {.nummer = 2, .status = 1, .tagesabrechnung = at(5, 23, 59), .tagesabrechnungNummer = 2});
        f->addReceipt(
            {.nummer = 3, .kassa = 2, .status = 1, .tagesabrechnung = at(6, 1), .tagesabrechnungNummer = 3});
        f->addReceipt({.nummer = 4, .status = 1, .tagesabrechnung = at(6, 0), .tagesabrechnungNummer = 4});
        ClosingPage page(f->dm);
        page.activate();
        // The default period spans thirty days up to the to-day, and the register filter starts at
        // 1.
        QCOMPARE(page.from(), QDate(2024, 2, 9));
        QCOMPARE(page.to(), QDate(2024, 3, 10));
        QCOMPARE(page.tillFilter(), 1);
        // The register 2 closing is left out; the newest, number 4, is first and selected.
        QCOMPARE(page.closings().rowCount(), 3);
        QCOMPARE(page.closings().field(0, QStringLiteral("TagesabrechnungNummer")).toInt(), 4);
        QCOMPARE(page.selectedClosing()->number, 4);

        // Days 1 to 5 include both the midnight closing of the from-day and the 23:59 closing of
        // the to-day, and the newest is selected after reloading.
        page.setPeriod(QDate(2024, 3, 1), QDate(2024, 3, 5));
        page.reloadClosings();
        QCOMPARE(page.closings().rowCount(), 2);
        QCOMPARE(page.selectedClosing()->number, 2);
        // Selecting row 1 selects closing 1 and loads its receipts.
        page.selectClosing(1);
        QCOMPARE(page.selectedClosing()->number, 1);
        QCOMPARE(page.closingReceipts().field(0, QStringLiteral("Barverkauf_nr")).toInt(), 1);

        // The register filter and period apply only after reloadClosings.
        page.setTillFilter(2);
        page.setPeriod(QDate(2024, 3, 6), QDate(2024, 3, 6));
        page.reloadClosings();
        QCOMPARE(page.closings().rowCount(), 1);
        QCOMPARE(page.selectedClosing()->number, 3);
        QCOMPARE(page.closings().headerData(1, Qt::Horizontal).toString(), QStringLiteral("Nummer"));

        // Titles from the text table at the grid's columns 0, 1, 2 and 5; a language load may replace them.
        QCOMPARE(page.openReceipts().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Betrag"));
        // Header titles are read from the text table when asked, so a changed text shows at once.
        Texts::set(QStringLiteral("gr_tagesbons_bonnummer"), QStringLiteral("Receipt"));
        QCOMPARE(page.openReceipts().headerData(0, Qt::Horizontal).toString(), QStringLiteral("Receipt"));
        // A title set on the model overrides the text table.
        page.openReceipts().setHeaderData(5, Qt::Horizontal, QStringLiteral("Amount"));
        QCOMPARE(page.openReceipts().headerData(5, Qt::Horizontal).toString(), QStringLiteral("Amount"));

        page.deactivate();
        // Deactivating closes the page and empties its closings list.
        QVERIFY(!page.isOpen());
        QCOMPARE(page.closings().rowCount(), 0);
    }

    // With the cash book on, the page's deposit and withdrawal fields take the cash book's deposits
    // (200) and withdrawals (50 + 24) entered since the register's last closing, one field each; the
    // opening cash stays as typed, sale entries and entries before the closing do not count. The
    // X-BON then shows them.
    void cashFieldsTakeTheCashBook() {
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        saleWindowSettings().setValue(QStringLiteral("ed_anfangsbestand.Value"), 100.0);
        f->addReceipt({.nummer = 1, .status = 1, .tagesabrechnung = at(9, 23), .tagesabrechnungNummer = 1});
        f->addReceipt({.nummer = 2, .amounts = ClosingFixture::slotA(11.90, 1.90)});
        enter(CashEntryKind::Deposit, 999, at(9, 20)); // belongs to the closing of the 9th
        enter(CashEntryKind::Deposit, 200, at(10, 9));
        enter(CashEntryKind::Withdrawal, 50, at(10, 12));
        enter(CashEntryKind::Withdrawal, 24, at(10, 15));
        // A sale entry in the cash book is written but must not reach the deposit or withdrawal
        // fields.
        CashBook(f->dm).AddCashBookSale(1, 20240101, 2, CashBook::SaleReason,
                                        ClosingFixture::slotA(11.90, 1.90), at(10, 19), 0);
        ClosingPage page(f->dm);
        page.activate();
        // The deposit of 200 fills one field, and the withdrawals of 50 and 24 fill one field
        // each.
        QCOMPARE(page.cash().einlagen, fields({200}));
        QCOMPARE(page.cash().entnahmen, fields({50, 24}));
        QCOMPARE(page.cash().anfangsbestand, 100.0);
        RecordingOutput output;
        // RecordingOutput catches the screen report, whose lines use a decimal comma and show the
        // summed withdrawals, 50 + 24 = 74.
        QVERIFY(page.printXBon(ReportDestination::Screen));
        const QStringList x = output.entries.first().text.split(QLatin1Char('\n'));
        QVERIFY(x.contains(QStringLiteral("Einlagen:  200,00")));
        QVERIFY(x.contains(QStringLiteral("Entnahmen:  74,00")));
        QVERIFY(x.contains(QStringLiteral("Kassensoll:  237,90"))); // 100 + 200 − 74 + 11,90
    }

    // Fields the owner changed stay as they are; fields left as filled follow new entries. After the
    // closing (fields back to 0) only entries made after it count.
    void ownerChangesStay() {
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        // No closing precedes these entries, so every cash book entry counts.
        f->addReceipt({.nummer = 2, .erfassung = at(10, 8)});
        enter(CashEntryKind::Withdrawal, 50, at(10, 12));
        ClosingPage page(f->dm);
        page.activate();
        QCOMPARE(page.cash().entnahmen, fields({50}));
        enter(CashEntryKind::Withdrawal, 24, at(10, 15));
        // Activating again adds the new withdrawal of 24 to the next field and keeps the first
        // field.
        page.activate();
        QCOMPARE(page.cash().entnahmen, fields({50, 24}));

        // The owner changes withdrawal field 1 from 50 to 40; after the next activate it keeps 40,
        // field 2 keeps 24, and the deposit of 5 entered after the change does not appear.
        CashFigures typed = page.cash();
        typed.entnahmen[0] = 40;
        page.setCash(typed);
        enter(CashEntryKind::Deposit, 5, at(10, 16));
        page.activate();
        QCOMPARE(page.cash().entnahmen, fields({40, 24}));
        QCOMPARE(page.cash().einlagen, fields({}));

        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        // The closing resets every field; entries made before it no longer count after the page is
        // activated again.
        page.closeRegister();
        QCOMPARE(page.cash().entnahmen, fields({}));
        page.activate();
        QCOMPARE(page.cash().entnahmen, fields({}));
        QCOMPARE(page.cash().einlagen, fields({}));
        // A deposit after the closing is taken at the next activate.
        enter(CashEntryKind::Deposit, 30, at(11, 9));
        page.activate();
        QCOMPARE(page.cash().einlagen, fields({30}));
    }

    // Eleven withdrawals: one field each, the tenth holds the rest. With the cash book off the fields
    // stay empty.
    void moreEntriesThanFields_data() {
        QTest::addColumn<bool>("cashBookOn");
        QTest::addColumn<QList<double>>("withdrawals");
        // With the cash book on, the first nine withdrawals fill one field each and the last field
        // gets 0.29 + 10.01.
        QTest::newRow("on") << true << QList<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 0.29, 10.01};
        // With the cash book off, every field stays 0 whatever the cash book holds.
        QTest::newRow("off") << false << QList<double>(10, 0.0);
    }
    void moreEntriesThanFields() {
        QFETCH(bool, cashBookOn);
        QFETCH(QList<double>, withdrawals);
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), cashBookOn);
        // The entries are one minute apart, so their order, and with it the field each one fills,
        // is fixed.
        for (int i = 1; i <= 11; ++i)
            enter(CashEntryKind::Withdrawal, i <= 9 ? i : i == 10 ? 0.29 : 10.01, at(10, 8, i));
        ClosingPage page(f->dm);
        page.activate();
        std::array<double, 10> expected{};
        for (int i = 0; i < withdrawals.size(); ++i)
            expected[std::min(i, 9)] += withdrawals[i];
        // Rounds 0.29 + 10.01 to cents, so floating-point error in the sum does not break the
        // exact comparison with the page.
        expected[9] = RoundToCents(expected[9]);
        QCOMPARE(page.cash().entnahmen, expected);
    }
};

// QTEST_MAIN provides main, which runs each private slot between init and cleanup; the moc include
// below is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDailyClosing)
#include "tst_dailyclosing.moc"
