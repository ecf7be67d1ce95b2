/*
 * Tests booking a table's positions into receipts. Each test builds a restaurant with articles 101
 * to 104 in the VAT slots A to D (20, 10, 13 and 0 %), writes positions for table 5 and presses a
 * booking button through ReceiptBooking. TextOutput captures every printout as plain text and
 * ReceiptFiscal records the receipts handed to the fiscal step; both are installed for the
 * fixture's lifetime. The tests then read BarverkaeufeGastro, Kassenbuch and GastroPositionen back
 * to see the receipt rows, the cash-book rows and what stayed on the table. Failure tests make a
 * step inside the booking fail and check the rollback, and one test kills the bookingwriter
 * program in the middle of its bookings.
 */
#include "DbHelpers.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "Money.h"
#include "PrinterReportOutput.h"
#include "ReceiptBooking.h"
#include "ReportDocument.h"
#include "ReportOutput.h"
#include "SaleFixture.h"
#include "SaleScreen.h"
#include "Tdm_tischeverwaltung.h"
#include "TicketPrinting.h"
#include "TrainingMode.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlRecord>

namespace {
// Every printout as its document name and text.
struct TextOutput : ReportOutput {
    // copies is the print job's copy count; a preview is recorded with 0.
    struct Entry {
        QString name, text;
        int copies;
    };
    QList<Entry> printed;
    TextOutput() { ReportOutput::setInstance(this); }
    ~TextOutput() override { ReportOutput::setInstance(nullptr); }
    void print(const ReportDocument& d, const PrintJob& job) override {
        printed.append({d.documentName(), d.plainText(), job.copies});
    }
    void preview(const ReportDocument& d) override { printed.append({d.documentName(), d.plainText(), 0}); }
};

// A fiscal step that records the receipts it was given; it can refuse or fail.
struct ReceiptFiscal : FiscalStep {
    // Answer to readyForReceipt; false stops every button before anything is numbered, printed or
    // kept.
    bool ready = true;
    bool fail = false;
    QList<FiscalReceipt> receipts;
    ReceiptFiscal() { FiscalStep::setInstance(this); }
    ~ReceiptFiscal() override { FiscalStep::setInstance(nullptr); }
    bool readyForReceipt(bool) override { return ready; }
    // The receipt is recorded before the throw, so a failing test can still see what was handed
    // over.
    void recordReceipt(const FiscalReceipt& r) override {
        receipts << r;
        if (fail) throw ETestException(QStringLiteral("Signierung fehlgeschlagen"));
    }
};

// Finds a button in kBookingButtons by objectName; an unknown name ends the run through qFatal
// rather than letting the test go on.
const BookingButton& button(const char* name) {
    for (const BookingButton& b : kBookingButtons)
        if (qstrcmp(b.objectName, name) == 0) return b;
    qFatal("no button %s", name);
}

// A restaurant with articles in the four slots and the rates 20/10/13/0.
struct BookingFixture : SaleFixture {
    // Output and fiscal step are declared first, so they are installed before the screen and
    // booking and destroyed after them.
    TextOutput output;
    ReceiptFiscal fiscal;
    RecordingHost host;
    // db() can be used here because the base fixture is fully built before these members.
    SaleScreen screen{db()};
    ReceiptBooking booking;

    BookingFixture() {
        // Copies the report templates from ZV_REPORTS_DIR into the program folder.
        folder.copyReportTemplates(QStringLiteral(ZV_REPORTS_DIR));
        WindowSettings& m = mainWindowSettings();
        // Rates of slots A to D; a position with MWSTSatz n is taxed at slot n's rate, e.g. slot 3
        // at 13 %.
        m.setValue(QStringLiteral("ed_mwst_a.Text"), QStringLiteral("20"));
        m.setValue(QStringLiteral("ed_mwst_b.Text"), QStringLiteral("10"));
        m.setValue(QStringLiteral("ed_mwst_c.Text"), QStringLiteral("13"));
        m.setValue(QStringLiteral("ed_mwst_d.Text"), QStringLiteral("0"));
        // With the cash book on, a booked receipt writes a Kassenbuch row, which cashRows()
        // counts.
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        addGroup(10, QStringLiteral("Speisen"), 1);
        // Article 100 + n sits in slot n, so articles 101 to 104.
        for (int slot = 1; slot <= 4; ++slot) {
            TestArticle a;
            a.artikel = QString::number(100 + slot);
            a.mwst = slot;
            addArticle(a);
        }
        // Table 5, the table every test here books.
        addObject(5);
    }
    // A position in the article's slot.
    void position(int x, int slot, double preis, double menge, double marked) {
        // addPosition writes no VAT slot, so it is set afterwards; the update matches Position_X
        // alone, which is enough because these positions are all on table 5.
        addPosition(5, x, QString::number(100 + slot), preis, menge, marked);
        Sql::run(db(), QStringLiteral("update GastroPositionen set MWSTSatz = :s where Position_X = :x"),
                 {{":s", slot}, {":x", x}});
    }
    bool book(const char* name) {
        // The title has spaces on both sides; the receipt row keeps it trimmed as "Tisch 5".
        screen.setTable(5, QStringLiteral(" Tisch 5 "));
        screen.show(host);
        return booking.book(button(name), screen);
    }
    // The where clause is pasted in as raw SQL.
    int receiptRows(const QString& where = QStringLiteral("1=1")) {
        return scalar(QStringLiteral("select count(*) from BarverkaeufeGastro where ") + where).toInt();
    }
    int cashRows() { return scalar(QStringLiteral("select count(*) from Kassenbuch")).toInt(); }
    // The first receipt row with this position number, or an empty record when there is none.
    QSqlRecord row(int positionX) {
        QSqlQuery q = Sql::run(db(), QStringLiteral("select * from BarverkaeufeGastro where Position_X = :x"),
                               {{":x", positionX}});
        return q.next() ? q.record() : QSqlRecord();
    }
    // Quantity of a position still on table 5; a position that is gone gives 0, since the null
    // result converts to 0.0.
    double onTable(int x) {
        return scalar(QStringLiteral(
                          "select Menge from GastroPositionen where Tischnummer = 5 and Position_X = %1")
                          .arg(x))
            .toDouble();
    }
};
} // namespace

class TestBooking : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The showing of the window marks every position fully; these tests unmark afterwards where needed.
    void unmarkedPositionIsNotBookedButCounted() {
        // Position 3 is three of article 102, of which only one is settled below.
        BookingFixture f;
        f.position(1, 1, 3.0, 1, 1);
        f.position(2, 1, 4.0, 1, 1);
        f.position(3, 2, 5.0, 3, 3);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        // Grid order is by article name: 101 (x1), 101 (x2), 102 (x3); unmark the second row.
        f.screen.positions().setCurrentIndex(1);
        // The number is read back rather than assumed, since both rows of article 101 have the
        // same name.
        const int unmarkedX = f.screen.positions().current()->Position_X;
        f.screen.positions().unmarkCurrent();
        f.screen.positions().setCurrentIndex(2);
        f.screen.positions().markCurrent();
        // Only 1 of the 3 of position 3 is to be settled; reopen() loads this into the grid before
        // the booking.
        f.db().exec(QStringLiteral("update GastroPositionen set MengeAbrechnen = 1 where Position_X = 3"));
        f.screen.positions().reopen();
        QVERIFY(f.booking.book(button("btn_nurspeichern"), f.screen));
        QSqlQuery q = Sql::run(f.db(), QStringLiteral("select Position_X, Menge, Barverkauf_nr from "
                                                      "BarverkaeufeGastro order by Position_X"));
        QList<int> xs;
        while (q.next()) {
            xs << q.value(0).toInt();
            QCOMPARE(q.value(2).toInt(), 1); // the first receipt of an empty table is number 1
        }
        // Positions 1 and 3 are booked; the unmarked one is not.
        QCOMPARE(xs, (QList<int>{1, 3}));
        QCOMPARE(f.onTable(unmarkedX), 1.0); // the unmarked position stays whole
        QCOMPARE(f.onTable(3), 2.0);         // 3 ordered, 1 settled: 2 stay
        QCOMPARE(f.row(3).value(QStringLiteral("Menge")).toDouble(), 1.0);
        QVERIFY(f.output.printed.isEmpty()); // "SPEICH." prints nothing
    }

    void receiptRowCarriesEveryColumn() {
        BookingFixture f;
        f.position(1, 1, 12.0, 1, 1);
        // Set with spaces; the row keeps it trimmed as KASSE-AT.
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral(" KASSE-AT "));
        QVERIFY(f.book("btn_speichern_bon"));
        const QSqlRecord r = f.row(1);
        auto v = [&r](const char* c) { return r.value(QLatin1String(c)); };
        // 12,00 gross at 20 %: net 12 / 1.2 = 10,00, VAT 2,00.
        QCOMPARE(v("MWSTABetrag").toDouble(), 2.0);
        QCOMPARE(v("NettoABetrag").toDouble(), 10.0);
        QCOMPARE(v("BarBetrag").toDouble(), 12.0);
        QCOMPARE(v("Barbetrag2").toDouble(), 12.0);
        QCOMPARE(v("MwStProzent").toDouble(), 20.0);
        QCOMPARE(v("ArtikelMwSt").toDouble(), 20.0);
        QCOMPARE(v("Zahlungsart").toInt(), 0);
        QCOMPARE(v("SatzTyp").toInt(), 0);
        QCOMPARE(v("Status").toInt(), 0);
        QCOMPARE(v("Periode_bv").toInt(), 20120101);
        QCOMPARE(v("Kassa").toInt(), 1);
        QCOMPARE(v("KassenID").toString(), QStringLiteral("KASSE-AT"));
        QCOMPARE(v("Tischbezeichnung").toString(), QStringLiteral("Tisch 5"));
        QCOMPARE(v("Angestellte").toString(), QStringLiteral("ZanqPro"));
        QCOMPARE(v("Erfassung").toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(19, 30, 5, 123)));
        QVERIFY(v("Tagesabrechnung").isNull());
        QCOMPARE(v("KuechenInfo").toString(), QStringLiteral("ohne Zwiebel"));
        QCOMPARE(f.receiptRows(), 1);
        // The whole table was settled, so no positions are left.
        QCOMPARE(f.scalar(QStringLiteral("select count(*) from GastroPositionen")).toInt(), 0);
        // One cash-book row for slot A; the receipt printed once on printer 1.
        QCOMPARE(f.cashRows(), 1);
        QCOMPARE(f.output.printed.size(), 1);
        QVERIFY(f.output.printed[0].text.contains(QStringLiteral("12,00")));
        // The fiscal step got the receipt inside the booking.
        QCOMPARE(f.fiscal.receipts.size(), 1);
        QCOMPARE(f.fiscal.receipts[0].total, 12.0);
        QCOMPARE(f.fiscal.receipts[0].gross[0], 12.0);
        QVERIFY(f.fiscal.receipts[0].allSettled);
    }

    void buttonsSetPaymentTypeAndRecordKind_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("zahlungsart");
        QTest::addColumn<double>("barbetrag2");
        QTest::addColumn<int>("satzTyp");
        QTest::addColumn<int>("printed");
        // Zahlungsart is 0, 1 or 2 by button; Barbetrag2 holds the amount only for the buttons
        // with Zahlungsart 0; SatzTyp is 1 only for "Beleg"; "SPEICH." prints nothing.
        QTest::newRow("BAR") << "btn_speichern_bon" << 0 << 7.5 << 0 << 1;
        QTest::newRow("BANKOM.") << "btn_bankomat" << 1 << 0.0 << 0 << 1;
        QTest::newRow("KREDIT") << "btn_kreditkarte" << 2 << 0.0 << 0 << 1;
        QTest::newRow("Beleg") << "btn_speichern_beleg" << 0 << 7.5 << 1 << 1;
        QTest::newRow("SPEICH.") << "btn_nurspeichern" << 0 << 7.5 << 0 << 0;
    }
    void buttonsSetPaymentTypeAndRecordKind() {
        QFETCH(QString, name);
        QFETCH(int, zahlungsart);
        QFETCH(double, barbetrag2);
        QFETCH(int, satzTyp);
        QFETCH(int, printed);
        BookingFixture f;
        f.position(1, 2, 7.5, 1, 1);
        QVERIFY(f.book(name.toLatin1().constData()));
        const QSqlRecord r = f.row(1);
        QCOMPARE(r.value(QStringLiteral("Zahlungsart")).toInt(), zahlungsart);
        QCOMPARE(r.value(QStringLiteral("Barbetrag2")).toDouble(), barbetrag2);
        QCOMPARE(r.value(QStringLiteral("SatzTyp")).toInt(), satzTyp);
        QCOMPARE(f.output.printed.size(), printed);
        // "Beleg" prints no VAT lines.
        if (printed) QCOMPARE(f.output.printed[0].text.contains(QStringLiteral("10,00%")), satzTyp == 0);
    }

    void minusBookingReducesTheReceipt() {
        BookingFixture f;
        // 2 × 6,00 and a minus row of 1 × 6,00: the receipt total is 6,00 and the minus row keeps
        // its −1.
        f.position(1, 1, 6.0, 2, 2);
        f.position(2, 1, 6.0, -1, -1);
        QVERIFY(f.book("btn_nurspeichern"));
        QCOMPARE(f.row(2).value(QStringLiteral("Menge")).toDouble(), -1.0);
        QCOMPARE(f.row(1).value(QStringLiteral("BarBetrag")).toDouble(), 6.0);
    }

    void copiesOfPrinterOne_data() {
        QTest::addColumn<int>("copies");
        QTest::addColumn<int>("jobs");
        // A count of 0 or below prints nothing, but the receipt is booked all the same.
        QTest::newRow("none for 0") << 0 << 0;
        QTest::newRow("none below 0") << -1 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two copies in one job") << 2 << 1;
    }
    void copiesOfPrinterOne() {
        QFETCH(int, copies);
        QFETCH(int, jobs);
        BookingFixture f;
        mainWindowSettings().setValue(QStringLiteral("ed_anzahl_1.Value"), copies);
        f.position(1, 1, 3.0, 1, 1);
        QVERIFY(f.book("btn_speichern_bon"));
        QCOMPARE(f.output.printed.size(), jobs);
        if (jobs) QCOMPARE(f.output.printed[0].copies, copies);
        QCOMPARE(f.receiptRows(), 1);
    }

    void proFormaNotePrintsAndKeepsNothing() {
        BookingFixture f;
        f.position(1, 1, 3.0, 2, 2);
        f.position(2, 2, 4.0, 1, 1);
        // The note prints the table's positions but writes no receipt row or cash-book row and
        // leaves every position in place.
        QVERIFY(f.book("btn_kellnerzettel"));
        QCOMPARE(f.output.printed.size(), 1);
        QVERIFY(f.output.printed[0].text.contains(QStringLiteral("Artikel 102")));
        QVERIFY(!f.output.printed[0].text.contains(QStringLiteral("Beleg Nr.")));
        // Said large on it, so it cannot pass as a receipt.
        QVERIFY(f.output.printed[0].text.split('\n').contains(QStringLiteral("Hilfszettel – kein Beleg")));
        QVERIFY(!f.output.printed[0].text.contains(QStringLiteral("20,00%")));
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.cashRows(), 0);
        QCOMPARE(f.onTable(1), 2.0);
        QCOMPARE(f.onTable(2), 1.0);
        QVERIFY(f.fiscal.receipts.isEmpty());
        QVERIFY(f.folder.auditEntries().contains(QStringLiteral("Hilfszettel wurde gedruckt.Tisch 5")));
        // The next receipt still gets number 1.
        QVERIFY(f.book("btn_nurspeichern"));
        // The note took no receipt number, so the first real receipt is still number 1.
        QCOMPARE(f.scalar(QStringLiteral("select max(Barverkauf_nr) from BarverkaeufeGastro")).toInt(), 1);
    }

    // The print of the booking is the original: no copy, pro-forma or cancellation mark; the table
    // is named once. Every rate used has its VAT line, 0 % too, and the lines add up to the total.
    void bookedReceiptPrintsEveryRateAndNoMark() {
        BookingFixture f;
        f.position(1, 1, 10.00, 1, 1); // 20 %: VAT 1,67, net 8,33
        f.position(2, 2, 0.29, 1, 1);  // 10 %: VAT 0,03, net 0,26
        f.position(3, 4, 6.55, 1, 1);  // 0 %, like the tip article
        QVERIFY(f.book("btn_speichern_bon"));
        QCOMPARE(f.output.printed.size(), 1);
        const QStringList text = f.output.printed[0].text.split('\n');
        QVERIFY2(text.contains(QStringLiteral("20,00%  8,33  1,67")), qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("10,00%  0,26  0,03")));
        QVERIFY(text.contains(QStringLiteral("0,00%  6,55  0,00")));
        // 10,00 + 0,29 + 6,55 = 16,84.
        QVERIFY(text.contains(QStringLiteral("Gesamt:  € 16,84")));
        QVERIFY(text.contains(QStringLiteral("Beleg Nr.: 1  Tisch 5")));
        for (const char* word : {"Kopie", "Hilfszettel", "Storno"})
            QVERIFY2(!f.output.printed[0].text.contains(QLatin1String(word)), word);
    }

    // Only the owner switches training, with the owner's PIN; every switch is audited, a wrong or
    // cancelled PIN changes nothing.
    void trainingSwitchNeedsTheOwnersPin_data() {
        QTest::addColumn<bool>("startsOn");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("endsOn");
        QTest::newRow("owner's PIN switches on") << false << QStringLiteral("2580") << false << true;
        QTest::newRow("owner's PIN switches off") << true << QStringLiteral("2580") << false << false;
        QTest::newRow("wrong PIN") << false << QStringLiteral("1111") << false << false;
        QTest::newRow("wrong PIN while on") << true << QStringLiteral("1111") << false << true;
        QTest::newRow("nothing entered") << false << QString() << false << false;
        QTest::newRow("cancelled") << false << QStringLiteral("2580") << true << false;
    }
    void trainingSwitchNeedsTheOwnersPin() {
        QFETCH(bool, startsOn);
        QFETCH(QString, entered);
        QFETCH(bool, cancelled);
        QFETCH(bool, endsOn);
        BookingFixture f;
        // The owner's PIN is 2580, the value the data rows treat as right.
        QVERIFY(SetConfiguredPin(QStringLiteral("2580")));
        TrainingMode::set(startsOn);
        // An empty entry also counts as wrong here, so "nothing entered" expects the message too;
        // only a cancelled entry shows none.
        const bool wrong = !cancelled && entered != QLatin1String("2580");
        f.prompter.expectInput(entered, !cancelled);
        if (wrong) f.prompter.expectMessage();
        QCOMPARE(TrainingMode::toggle(), endsOn);
        QCOMPARE(TrainingMode::on(), endsOn);
        QVERIFY(f.prompter.allAnswered());
        QVERIFY(f.prompter.unexpected().isEmpty());
        if (wrong) QCOMPARE(f.prompter.shown().last(), QStringLiteral("Wrong PIN!"));
        const QStringList audit = f.folder.auditEntries();
        // The on-entry is audited only for a switch from off to on and the off-entry only for one
        // from on to off; a refused switch audits neither.
        QCOMPARE(audit.contains(TrainingMode::kOnAudit), !startsOn && endsOn);
        QCOMPARE(audit.contains(TrainingMode::kOffAudit), startsOn && !endsOn);
        // Training is switched off again so later tests start outside it.
        TrainingMode::set(false);
    }

    // In training every receipt is marked on its rows, printed "Trainingsbuchung", handed to the
    // fiscal step as training and kept out of the cash book; a pro-forma note is no receipt and is
    // never marked. Switched off, the next receipt is a sale again.
    void trainingReceiptsAreMarkedAndMoveNoMoney_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("BAR") << QStringLiteral("btn_speichern_bon") << true;
        QTest::newRow("BANKOM.") << QStringLiteral("btn_bankomat") << true;
        QTest::newRow("SPEICH.") << QStringLiteral("btn_nurspeichern") << true;
        QTest::newRow("Hilfszettel") << QStringLiteral("btn_kellnerzettel") << false;
    }
    void trainingReceiptsAreMarkedAndMoveNoMoney() {
        QFETCH(QString, name);
        QFETCH(bool, receipt);
        BookingFixture f;
        f.position(1, 1, 10.00, 1, 1);
        f.position(2, 2, 0.29, 1, 1);
        TrainingMode::set(true);
        // The guard switches training off even when a failing check returns from the test early.
        const auto off = qScopeGuard([] { TrainingMode::set(false); });
        QVERIFY(f.book(name.toLatin1().constData()));
        // "SPEICH." prints nothing; the empty text is not expected to carry "Trainingsbuchung".
        const QString printed = f.output.printed.isEmpty() ? QString() : f.output.printed[0].text;
        QCOMPARE(printed.split('\n').contains(QStringLiteral("Trainingsbuchung")),
                 receipt && !printed.isEmpty());
        QCOMPARE(f.cashRows(), 0);
        if (!receipt) {
            QCOMPARE(f.receiptRows(), 0);
            QVERIFY(f.fiscal.receipts.isEmpty());
            return;
        }
        // One row for each of the two positions, both marked as training.
        QCOMPARE(f.receiptRows(), 2);
        QCOMPARE(f.receiptRows(QStringLiteral("Training = 1")), 2);
        QCOMPARE(f.fiscal.receipts.size(), 1);
        QVERIFY(f.fiscal.receipts[0].training);
        // 10,00 + 0,29.
        QCOMPARE(f.fiscal.receipts[0].total, 10.29);

        TrainingMode::set(false);
        f.position(3, 1, 4.00, 1, 1);
        QVERIFY(f.book("btn_speichern_bon"));
        // The training receipt took number 1, so the first real sale after it is number 2.
        QCOMPARE(f.receiptRows(QStringLiteral("Training = 0 and Barverkauf_nr = 2")), 1);
        QVERIFY(!f.fiscal.receipts.constLast().training);
        // Only the real sale has a cash-book row.
        QCOMPARE(f.cashRows(), 1);
        QVERIFY(!f.output.printed.constLast().text.contains(QStringLiteral("Trainingsbuchung")));
    }

    void tipIsAddedOnceBeforeTheReceipt() {
        BookingFixture f;
        TestArticle tip;
        tip.artikel = QStringLiteral("900");
        tip.name = QStringLiteral("Trinkgeld");
        tip.mwst = 4;
        f.addArticle(tip);
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), QStringLiteral("Trink"));
        // The tip is set by the text Trink (the tip article is named Trinkgeld) and a rate of 10
        // %.
        mainWindowSettings().setValue(QStringLiteral("sp_tip.Value"), 10);
        // 2 × 10,00 = 20,00 on the table.
        f.position(1, 1, 10.0, 2, 2);
        // The tip on the table already: stopped with the message, nothing booked.
        f.addPosition(5, 9, QStringLiteral("900"), 1.0, 1, 0);
        f.prompter.expectMessage();
        QVERIFY(!f.book("btn_speichern_bon"));
        QCOMPARE(f.prompter.shown().last(), ReceiptBooking::kTipAlreadyThere);
        QCOMPARE(f.receiptRows(), 0);
        // Without it: 10 % of 20.00 is added, the receipt is 22.00.
        f.db().exec(QStringLiteral("delete from GastroPositionen where Artikel = '900'"));
        // 10 % of 20,00 = 2,00, booked as article 900 at price 2 in slot D, so the receipt is
        // 22,00.
        QVERIFY(f.book("btn_speichern_bon"));
        QCOMPARE(f.scalar(QStringLiteral("select max(BarBetrag) from BarverkaeufeGastro")).toDouble(), 22.0);
        QCOMPARE(f.receiptRows(QStringLiteral("Artikel = '900' and Preis = 2")), 1);
        // Slot D's net of 2 is on both rows, since each row of a receipt carries the receipt's
        // slot amounts.
        QCOMPARE(f.receiptRows(QStringLiteral("NettoDBetrag = 2")), 2);
    }

    void checksBeforeTheTransactionStopWithTheirMessage_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // These checks stop the booking before its transaction begins, with one message and
        // nothing written.
        QTest::newRow("no positions") << "empty"
                                      << "keine Artikelpositionen zu speichern!";
        QTest::newRow("period not a number") << "period"
                                             << "Periode must be a number!";
        QTest::newRow("both fiscal modes")
            << "modes"
            << "Es kann nicht RKSV und KassenSichV (Österreich und Deutschland) gemeinsam betrieben werde!";
    }
    void checksBeforeTheTransactionStopWithTheirMessage() {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        BookingFixture f;
        // Every case but "empty" has one position on the table.
        if (setup != QLatin1String("empty")) f.position(1, 1, 3.0, 1, 1);
        // A period containing a letter fails the number check.
        if (setup == QLatin1String("period"))
            saleWindowSettings().setValue(QStringLiteral("ed_periode_bv.Text"), QStringLiteral("2012a"));
        if (setup == QLatin1String("modes")) {
            saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
            saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), true);
        }
        f.prompter.expectMessage();
        QVERIFY(!f.book("btn_speichern_bon"));
        QCOMPARE(f.prompter.shown(), QStringList{message});
        QCOMPARE(f.receiptRows(), 0);
        QVERIFY(f.output.printed.isEmpty());
    }

    void vatRateThatIsNoNumberBooksNothing() {
        BookingFixture f;
        f.position(1, 1, 3.0, 1, 1);
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_b.Text"), QStringLiteral("zehn"));
        // The bad rate throws EConvertError out of book() instead of showing a message, and the
        // position stays on the table.
        QVERIFY_THROWS_EXCEPTION(EConvertError, f.book("btn_speichern_bon"));
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.onTable(1), 1.0);
    }

    // Every booking button asks the fiscal device first, the pro-forma note too: a device that is
    // not ready lets nothing be numbered, printed or kept.
    void deviceNotReadyBooksNothing_data() {
        QTest::addColumn<QString>("name");
        // One row per booking button, named after its objectName.
        for (const BookingButton& b : kBookingButtons)
            QTest::newRow(b.objectName) << QString::fromLatin1(b.objectName);
    }
    void deviceNotReadyBooksNothing() {
        QFETCH(QString, name);
        BookingFixture f;
        f.position(1, 1, 3.0, 1, 1);
        f.fiscal.ready = false;
        QVERIFY(!f.book(name.toLatin1().constData()));
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.cashRows(), 0);
        QCOMPARE(f.onTable(1), 1.0);
        QVERIFY(f.output.printed.isEmpty());
        QVERIFY(!f.folder.auditEntries().contains(QStringLiteral("Hilfszettel wurde gedruckt.Tisch 5")));
    }

    // No printer installed: a booking that prints is refused with the message and rolled back;
    // printing switched off on purpose (copy count 0) books without a print; "SPEICH." never prints.
    void missingPrinter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("booked");
        QTest::newRow("BAR") << "btn_speichern_bon" << 1 << false;
        QTest::newRow("KREDIT, two copies") << "btn_kreditkarte" << 2 << false;
        QTest::newRow("pro-forma note") << "btn_kellnerzettel" << 1 << false;
        QTest::newRow("BAR, printing switched off") << "btn_speichern_bon" << 0 << true;
        QTest::newRow("SPEICH.") << "btn_nurspeichern" << 1 << true;
    }
    void missingPrinter() {
        QFETCH(QString, name);
        QFETCH(int, copies);
        QFETCH(bool, booked);
        BookingFixture f;
        // Reports no installed printer and no default; constructed after the fixture, it takes
        // over from the fixture's TextOutput as the installed output and clears the instance when
        // it is destroyed.
        struct NoPrinters : PrinterReportOutput {
            NoPrinters() { ReportOutput::setInstance(this); }
            ~NoPrinters() override { ReportOutput::setInstance(nullptr); }
            QStringList installedPrinters() const override { return {}; }
            QString defaultPrinter() const override { return {}; }
        } none;
        mainWindowSettings().setValue(QStringLiteral("ed_anzahl_1.Value"), copies);
        f.position(1, 1, 3.0, 2, 2);
        if (!booked) f.prompter.expectMessage();
        QCOMPARE(f.book(name.toLatin1().constData()), booked);
        if (booked) {
            QVERIFY(f.prompter.shown().isEmpty());
            QCOMPARE(f.receiptRows(), 1);
            QCOMPARE(f.onTable(1), 0.0);
            return;
        }
        // The message is text sm_13 followed by NoPrinterInstalled.
        QCOMPARE(f.prompter.shown(), QStringList{Texts::get(QStringLiteral("sm_13")) + NoPrinterInstalled});
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.cashRows(), 0);
        QCOMPARE(f.onTable(1), 2.0);
        // The audit entry holds the error prefix and message cut to 150 characters, so the
        // expected text is cut the same way.
        QVERIFY(
            f.folder.auditEntries().contains((ReceiptBooking::kErrorAudit + NoPrinterInstalled).left(150)));
    }

    // A failure anywhere inside the transaction leaves positions, receipts and cash book as they were.
    void failureInsideRollsEverythingBack_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("error");
        // An empty error means only the common prefix of the message is compared.
        QTest::newRow("cash book insert") << "cashbook"
                                          << "";
        QTest::newRow("fiscal step") << "fiscal"
                                     << "Signierung fehlgeschlagen";
        QTest::newRow("duplicate row id") << "duplicate"
                                          << "";
    }
    void failureInsideRollsEverythingBack() {
        QFETCH(QString, failure);
        QFETCH(QString, error);
        BookingFixture f;
        f.position(1, 1, 3.0, 2, 2);
        f.position(2, 2, 4.0, 1, 1);
        // Every cash-book insert is refused.
        if (failure == QLatin1String("cashbook"))
            f.refuseInsert(QStringLiteral("Kassenbuch"), QStringLiteral("1 = 1"),
                           QStringLiteral("Kassenbuch gesperrt"));
        if (failure == QLatin1String("fiscal")) f.fiscal.fail = true;
        if (failure == QLatin1String("duplicate"))
            // Another till drew the same row identifier a moment ago.
            f.duplicateReceiptRowId(QStringLiteral("new.Position_X = 2"));
        f.prompter.expectMessage();
        QVERIFY(!f.book("btn_speichern_bon"));
        const QString shown = f.prompter.shown().value(0);
        QVERIFY2(shown.startsWith(
                     QStringLiteral("Ein Fehler ist aufgetreten! Transaktion wurde zurückgesetzt. Fehler: ")),
                 qPrintable(shown));
        if (!error.isEmpty()) QVERIFY(shown.endsWith(error));
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.cashRows(), 0);
        QCOMPARE(f.onTable(1), 2.0);
        QCOMPARE(f.onTable(2), 1.0);
        // At least one audit entry must start with the error prefix.
        bool audited = false;
        for (const QString& e : f.folder.auditEntries())
            audited |= e.startsWith(ReceiptBooking::kErrorAudit);
        QVERIFY(audited);
    }

    void printerThatFailsRollsBack() {
        BookingFixture f;
        // Derives from TextOutput, so it installs itself too and takes over as the output; its
        // print throws instead of recording.
        struct FailingOutput : TextOutput {
            void print(const ReportDocument&, const PrintJob&) override {
                throw ETestException(QStringLiteral("Drucker nicht gefunden"));
            }
        } failing;
        f.position(1, 1, 3.0, 1, 1);
        f.prompter.expectMessage();
        QVERIFY(!f.book("btn_speichern_bon"));
        QVERIFY(f.prompter.shown().value(0).endsWith(QStringLiteral("Drucker nicht gefunden")));
        QCOMPARE(f.receiptRows(), 0);
        QCOMPARE(f.onTable(1), 1.0);
    }

    void slotTotalsAddUpPerSlot_data() {
        QTest::addColumn<int>("slot");
        QTest::addColumn<double>("gross");
        QTest::addColumn<double>("vat");
        // Each gross amount is chosen so the net is 10,00: 12 / 1.2, 11 / 1.1 and 11.3 / 1.13.
        QTest::newRow("A 20 %") << 1 << 12.0 << 2.0;
        QTest::newRow("B 10 %") << 2 << 11.0 << 1.0;
        QTest::newRow("C 13 %") << 3 << 11.3 << 1.3;
        QTest::newRow("D 0 %") << 4 << 5.0 << 0.0;
    }
    void slotTotalsAddUpPerSlot() {
        QFETCH(int, slot);
        QFETCH(double, gross);
        QFETCH(double, vat);
        BookingFixture f;
        f.position(1, slot, gross, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        // Totals of the shown rows with the rates 20, 10, 13 and 0; the tested slot holds all of
        // it and the other slots stay 0.
        const SlotAmounts t = TableSlotTotals(f.screen.positions().rows(), {20, 10, 13, 0}, 0);
        QCOMPARE(t.gross, gross);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(t.vat[i], i == slot - 1 ? vat : 0.0);
            QCOMPARE(t.net[i], i == slot - 1 ? gross - vat : 0.0);
        }
    }

    // Each receipt row keeps the text its position was ordered under (none when the position had
    // none: the receipt then names the article as the master does). A position whose article was
    // deleted since it was ordered is booked all the same, its VAT in the slot it was ordered in.
    void receiptRowsKeepTheirArticleText_data() {
        QTest::addColumn<QString>("ordered"); // the position's ArtikelName
        QTest::addColumn<bool>("deleted");    // article 102 deleted before settling
        QTest::addColumn<QVariant>("stored"); // ArtikelName of the receipt row
        QTest::addColumn<QString>("printed"); // the receipt line
        QTest::newRow("named position")
            << "Limonade" << false << QVariant(QStringLiteral("Limonade")) << "1  Limonade  11,00  11,00";
        QTest::newRow("named position, article deleted since")
            << "Limonade" << true << QVariant(QStringLiteral("Limonade")) << "1  Limonade  11,00  11,00";
        // An empty ordered name is stored as null and printed with the master's current name,
        // Limo.
        QTest::newRow("position without a name") << "" << false << QVariant() << "1  Limo  11,00  11,00";
    }
    void receiptRowsKeepTheirArticleText() {
        QFETCH(QString, ordered);
        QFETCH(bool, deleted);
        QFETCH(QVariant, stored);
        QFETCH(QString, printed);
        BookingFixture f;
        f.position(1, 1, 10.0, 1, 1);
        f.position(2, 2, 11.0, 1, 1);
        Sql::run(f.db(), QStringLiteral("update GastroPositionen set ArtikelName = :n where Position_X = 2"),
                 {{":n", ordered}});
        // The master's name is changed after ordering, so a named position must keep its own text
        // on the receipt.
        Sql::run(f.db(), QStringLiteral("update Artikelstamm set Name_AR = 'Limo' where Artikel = '102'"));
        if (deleted) Sql::run(f.db(), QStringLiteral("delete from Artikelstamm where Artikel = '102'"));
        QVERIFY2(f.book("btn_speichern_bon"), qPrintable(f.prompter.shown().join('\n')));
        // Receipt rows are numbered in the grid's order (by name): found by article instead.
        auto rowOf = [&f](const char* artikel) {
            QSqlQuery q =
                Sql::run(f.db(), QStringLiteral("select * from BarverkaeufeGastro where Artikel = :a"),
                         {{":a", QLatin1String(artikel)}});
            return q.next() ? q.record() : QSqlRecord();
        };
        const QSqlRecord r = rowOf("102");
        QCOMPARE(r.value(QStringLiteral("ArtikelName")).isNull(), stored.isNull());
        if (!stored.isNull()) QCOMPARE(r.value(QStringLiteral("ArtikelName")).toString(), stored.toString());
        QCOMPARE(rowOf("101").value(QStringLiteral("ArtikelName")).toString(), QStringLiteral("Artikel 101"));
        // 10,00 at 20 % and 11,00 at 10 %.
        QCOMPARE(r.value(QStringLiteral("BarBetrag")).toDouble(), 21.0);
        // 10,00 / 1.2 gives net 8,33 and VAT 1,67; 11,00 / 1.1 gives net 10,00 and VAT 1,00.
        QCOMPARE(r.value(QStringLiteral("MWSTABetrag")).toDouble(), 1.67);
        QCOMPARE(r.value(QStringLiteral("NettoABetrag")).toDouble(), 8.33);
        QCOMPARE(r.value(QStringLiteral("MWSTBBetrag")).toDouble(), 1.0);
        QCOMPARE(r.value(QStringLiteral("NettoBBetrag")).toDouble(), 10.0);
        QCOMPARE(f.output.printed.size(), 1);
        const QStringList text = f.output.printed[0].text.split(QLatin1Char('\n'));
        QVERIFY2(text.contains(printed), qPrintable(f.output.printed[0].text));
    }

    // A booking killed at any moment leaves its whole receipt (rows, settled quantities removed, cash
    // book) or none of it.
    void killedBookingLeavesAllOrNothing() {
        if (TestsOnServer()) QSKIP("a till killed on a database server: bench/load");
        BookingFixture f;
        // Article K1 for the positions the writer inserts, in slot 1.
        Sql::run(f.db(), QStringLiteral(
                             "insert into Artikelstamm (Artikel, Name_AR, MWST) values ('K1', 'Kill', 1)"));
        // A fixed seed makes the kill delays repeat from run to run.
        QRandomGenerator rng(20240315);
        int reported = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            // Table 9, apart from the fixture's table 5.
            writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bookingwriter"),
                         {f.folder.path(), QStringLiteral("9")});
            QVERIFY(writer.waitForStarted());
            // Waits for the first printed number, so at least one receipt is done before the kill.
            QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 20000);
            // Then kills after 5 to 149 ms, at some point inside a later booking.
            QTest::qWait(int(rng.bounded(5, 150)));
            writer.kill();
            QVERIFY(writer.waitForFinished());
            // Keeps the highest number printed; every printed receipt was booked, so the database
            // must hold at least that many.
            for (const QByteArray& l : writer.readAllStandardOutput().split('\n'))
                if (!l.trimmed().isEmpty()) reported = std::max(reported, l.trimmed().toInt());
            const int receipts =
                f.scalar(QStringLiteral("select count(distinct Barverkauf_nr) from BarverkaeufeGastro"))
                    .toInt();
            QVERIFY(receipts >= reported);
            // Every receipt is whole: three rows and its one cash-book row.
            QCOMPARE(f.receiptRows(), 3 * receipts);
            QCOMPARE(f.cashRows(), receipts);
            // A table holds at most the positions of the one booking that did not commit.
            const int left =
                f.scalar(QStringLiteral("select count(*) from GastroPositionen where Tischnummer = 9"))
                    .toInt();
            QVERIFY2(left == 0 || left == 3, qPrintable(QString::number(left)));
            // Leftovers are removed so the next writer starts on an empty table.
            f.db().exec(QStringLiteral("delete from GastroPositionen where Tischnummer = 9"));
        }
        QVERIFY(reported > 0);
    }

    // An article and "+" twice: screen, VAT split and receipt all count three.
    void raisedQuantityIsBilledWhole() {
        BookingFixture f;
        f.position(1, 1, 4.2, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        // ordered in this visit: "+" raises its quantity
        Sql::run(f.db(), QStringLiteral("update GastroPositionen set ZeitStempelString = :s"),
                 {{":s", f.screen.visit().visitStamp}});
        f.screen.positions().reopen();
        // 4,20 at 20 % has VAT 0,70; after two "+" it is 3 × 4,20 = 12,60 with VAT 2,10.
        QCOMPARE(f.screen.totals().slots.vat[0], 0.7);
        QVERIFY(f.screen.positions().increase(f.screen.visit()));
        QCOMPARE(f.screen.totals().slots.vat[0], 1.4); // the split follows every change
        QVERIFY(f.screen.positions().increase(f.screen.visit()));
        QCOMPARE(f.screen.totals().toCollect, 12.6);
        QCOMPARE(f.screen.totals().slots.vat[0], 2.1);
        QVERIFY(f.booking.book(button("btn_speichern_bon"), f.screen));
        const QSqlRecord r = f.row(1);
        QCOMPARE(r.value(QStringLiteral("Menge")).toDouble(), 3.0);
        QCOMPARE(r.value(QStringLiteral("Preis")).toDouble(), 4.2);
        QCOMPARE(r.value(QStringLiteral("BarBetrag")).toDouble(), 12.6);
        QCOMPARE(r.value(QStringLiteral("MWSTABetrag")).toDouble(), 2.1);
        QCOMPARE(f.receiptRows(), 1);
        QCOMPARE(f.count(), 0); // nothing is left on the table
        QVERIFY(f.output.printed.value(0).text.contains(QStringLiteral("12,60")));
    }

    // 10,00 at 20 %: VAT 1,67 shown and booked, net exactly 8,33.
    void slotTotalThatDoesNotDivideIntoCents() {
        BookingFixture f;
        f.position(1, 1, 10.0, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        // Exact comparisons rather than QCOMPARE's fuzzy one for doubles, so only amounts rounded
        // exactly to the cent pass.
        QVERIFY(f.screen.totals().slots.vat[0] == 1.67);
        QVERIFY(f.screen.totals().slots.net[0] == 8.33);
        QVERIFY(f.booking.book(button("btn_speichern_bon"), f.screen));
        const QSqlRecord r = f.row(1);
        QVERIFY(r.value(QStringLiteral("MWSTABetrag")).toDouble() == 1.67);
        QVERIFY2(r.value(QStringLiteral("NettoABetrag")).toDouble() == 8.33,
                 qPrintable(QString::number(r.value(QStringLiteral("NettoABetrag")).toDouble(), 'g', 17)));
        QVERIFY(r.value(QStringLiteral("BarBetrag")).toDouble() == 10.0);
        for (const char* other : {"MWSTBBetrag", "MWSTCBetrag", "MWSTDBetrag", "NettoBBetrag"})
            QCOMPARE(r.value(QLatin1String(other)).toDouble(), 0.0);
    }

    // 10 % on a table of a discountable and a non-discountable article: the discount is in force on
    // the first only, shown on both.
    void discountOnADiscountableAndAnotherArticle() {
        BookingFixture f;
        TestArticle plain;
        plain.artikel = QStringLiteral("105");
        plain.mwst = 2;
        plain.rabattfaehig = 0;
        f.addArticle(plain);
        f.position(1, 1, 10.0, 1, 1); // 101, discountable, slot A
        // Article 105 is not discountable.
        f.addPosition(5, 2, QStringLiteral("105"), 5.0, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        QCOMPARE(f.screen.discountEdited(QStringLiteral("10")), SaleScreen::DiscountInput::Applied);
        // 10,00 less 10 % is 9,00, plus 5,00 undiscounted, 14,00.
        QCOMPARE(f.screen.totals().toCollect, 14.0);
        QVERIFY(f.booking.book(button("btn_speichern_bon"), f.screen));
        const QSqlRecord discounted = f.row(1), plainRow = f.row(2);
        QCOMPARE(discounted.value(QStringLiteral("Artikel")).toString(), QStringLiteral("101"));
        QCOMPARE(discounted.value(QStringLiteral("Rabatt")).toDouble(), 10.0);
        QCOMPARE(discounted.value(QStringLiteral("RabattFuerAnzeige")).toDouble(), 10.0);
        QCOMPARE(discounted.value(QStringLiteral("Preis")).toDouble(), 10.0);
        QCOMPARE(plainRow.value(QStringLiteral("Artikel")).toString(), QStringLiteral("105"));
        QCOMPARE(plainRow.value(QStringLiteral("Rabatt")).toDouble(), 0.0);
        QCOMPARE(plainRow.value(QStringLiteral("RabattFuerAnzeige")).toDouble(), 10.0);
        QCOMPARE(plainRow.value(QStringLiteral("Preis")).toDouble(), 5.0);
        // 9,00 in slot A, 5,00 in slot B.
        QCOMPARE(discounted.value(QStringLiteral("BarBetrag")).toDouble(), 14.0);
        // Slot A: 9,00 / 1.2 gives net 7,50 and VAT 1,50; slot B: 5,00 / 1.1 gives net 4,55 and
        // VAT 0,45.
        QCOMPARE(discounted.value(QStringLiteral("MWSTABetrag")).toDouble(), 1.5);
        QCOMPARE(discounted.value(QStringLiteral("NettoABetrag")).toDouble(), 7.5);
        QCOMPARE(discounted.value(QStringLiteral("MWSTBBetrag")).toDouble(), 0.45);
        QCOMPARE(discounted.value(QStringLiteral("NettoBBetrag")).toDouble(), 4.55);
    }

    // The tip and the amount to collect are on screen before the booking; the receipt books exactly
    // them.
    void tipShownIsTipBooked_data() {
        QTest::addColumn<double>("preis");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<int>("tipDiscountable");
        QTest::addColumn<double>("tip");
        QTest::addColumn<double>("toCollect");
        QTest::addColumn<QString>("printed");
        // 65,50 × 10 % = 6,55; 0,25 × 10 % = 0,025 goes to 0,02; 20,00 less 10 % is 18,00 with a
        // tip of 1,80, which a discountable tip loses 10 % of again to 1,62 (19,62), while a
        // non-discountable tip stays 1,80 (19,80).
        QTest::newRow("65,50 at 10 %") << 65.5 << "0" << 1 << 6.55 << 72.05 << "72,05";
        QTest::newRow("half a cent goes to the even cent") << 0.25 << "0" << 1 << 0.02 << 0.27 << "0,27";
        QTest::newRow("the discount reaches a discountable tip")
            << 20.0 << "10" << 1 << 1.62 << 19.62 << "19,62";
        QTest::newRow("a tip that is not discountable") << 20.0 << "10" << 0 << 1.8 << 19.8 << "19,80";
    }
    void tipShownIsTipBooked() {
        QFETCH(double, preis);
        QFETCH(QString, discount);
        QFETCH(int, tipDiscountable);
        QFETCH(double, tip);
        QFETCH(double, toCollect);
        QFETCH(QString, printed);
        BookingFixture f;
        TestArticle tipArticle;
        tipArticle.artikel = QStringLiteral("900");
        tipArticle.name = QStringLiteral("Trinkgeld");
        tipArticle.mwst = 1;
        tipArticle.rabattfaehig = tipDiscountable;
        f.addArticle(tipArticle);
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), QStringLiteral("Trink"));
        mainWindowSettings().setValue(QStringLiteral("sp_tip.Value"), 10);
        f.position(1, 1, preis, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        QCOMPARE(f.screen.discountEdited(discount), SaleScreen::DiscountInput::Applied);
        const SaleTotals shown = f.screen.totals();
        QCOMPARE(shown.tip.state, TipCharge::State::Due);
        QCOMPARE(shown.tip.percent, 10.0);
        QCOMPARE(shown.tip.position.ArtikelName, QStringLiteral("Trinkgeld"));
        QCOMPARE(shown.tip.amount, tip);
        QCOMPARE(shown.toCollect, toCollect);
        QVERIFY(f.booking.book(button("btn_speichern_bon"), f.screen));
        QSqlQuery q = Sql::run(f.db(), QStringLiteral("select Preis, Menge, Rabatt, BarBetrag, MWSTABetrag "
                                                      "from BarverkaeufeGastro where Artikel = '900'"));
        QVERIFY(q.next());
        // The booked tip is recomputed from its row's price, quantity and discount with
        // PositionAmount and must equal the tip shown exactly.
        const double bookedTip =
            PositionAmount(q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), 0);
        QVERIFY2(bookedTip == shown.tip.amount, qPrintable(QString::number(bookedTip, 'g', 17)));
        QVERIFY(q.value(3).toDouble() == RoundToCents(shown.toCollect));
        QVERIFY(q.value(4).toDouble() == shown.slots.vat[0]); // the VAT shown is the VAT booked
        QVERIFY(f.output.printed.value(0).text.contains(printed));
    }

    // A booking that fails takes the tip it added off the table again, so the next try books.
    void aFailedBookingWithdrawsItsTip() {
        BookingFixture f;
        TestArticle tipArticle;
        tipArticle.artikel = QStringLiteral("900");
        tipArticle.name = QStringLiteral("Trinkgeld");
        tipArticle.mwst = 4;
        f.addArticle(tipArticle);
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), QStringLiteral("Trink"));
        mainWindowSettings().setValue(QStringLiteral("sp_tip.Value"), 10);
        f.position(1, 1, 20.0, 1, 1);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        f.fiscal.fail = true;
        f.prompter.expectMessage();
        QVERIFY(!f.booking.book(button("btn_speichern_bon"), f.screen));
        QCOMPARE(f.count(QStringLiteral("Artikel = '900'")), 0);
        QCOMPARE(f.screen.positions().rows().size(), 1);
        // 20,00 plus the 10 % tip that is still due.
        QCOMPARE(f.screen.totals().toCollect, 22.0); // shown as before
        f.fiscal.fail = false;
        QVERIFY(f.booking.book(button("btn_speichern_bon"), f.screen));
        QCOMPARE(f.scalar(QStringLiteral("select max(BarBetrag) from BarverkaeufeGastro")).toDouble(), 22.0);
        QVERIFY(f.prompter.allAnswered());
    }

    void ticketsGoToTheirPrinters() {
        BookingFixture f;
        TicketPrinting tickets;
        // The kitchen ticket is printed with printer 2's copy count, the bar ticket with one copy.
        mainWindowSettings().setValue(QStringLiteral("ed_anzahl_2.Value"), 2);
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        // Stamped with the visit's time, so the position belongs to this visit.
        f.addPosition(5, 1, QStringLiteral("101"), 3.0, 1, 1, f.screen.visit().visitTime);
        Sql::run(f.db(),
                 QStringLiteral("update Artikelstamm set IstKuechenArtikel = 1, IstSchankArtikel = 1"));
        Sql::run(f.db(),
                 QStringLiteral("update GastroPositionen set IstKuechenArtikel = 1, IstSchankArtikel = 1"));
        tickets.printKitchenTicket(5, f.screen.visit());
        tickets.printBarTicket(5, f.screen.visit());
        QCOMPARE(f.output.printed.size(), 2);
        QCOMPARE(f.output.printed[0].copies, 2);
        QCOMPARE(f.output.printed[1].copies, 1);
        // A copy count of 0 prints no kitchen ticket.
        mainWindowSettings().setValue(QStringLiteral("ed_anzahl_2.Value"), 0);
        tickets.printKitchenTicket(5, f.screen.visit());
        QCOMPARE(f.output.printed.size(), 2);
    }

    // What this visit leaves open after a receipt (a partial settlement, a pro-forma note) is logged
    // as an order like any other; positions of earlier visits were logged then, a fully settled visit
    // leaves nothing to log.
    void openPositionsLeftByAReceiptAreLoggedAsAnOrder_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("settleAll");
        QTest::addColumn<QStringList>("logged"); // quantity and article name
        QTest::newRow("partial settlement") << "btn_nurspeichern" << false << QStringList{"2 Artikel 101"};
        QTest::newRow("pro-forma note")
            << "btn_kellnerzettel" << false << QStringList{"3 Artikel 101", "1 Artikel 102"};
        QTest::newRow("everything settled") << "btn_nurspeichern" << true << QStringList{};
    }
    void openPositionsLeftByAReceiptAreLoggedAsAnOrder() {
        QFETCH(QString, button);
        QFETCH(bool, settleAll);
        QFETCH(QStringList, logged);
        BookingFixture f;
        // Derives from ReceiptFiscal, so it takes over as the installed step and keeps its receipt
        // handling; it collects each logged line as quantity and name.
        struct OrderLog : ReceiptFiscal {
            QStringList orders;
            bool logsOrders() const override { return true; }
            void logVisitOrders(int table, const QList<OrderLine>& lines) override {
                QCOMPARE(table, 5);
                for (const OrderLine& l : lines)
                    orders << QString::number(l.quantity) + QLatin1Char(' ') + l.articleName;
            }
        } fiscal;
        f.screen.setTable(5, QStringLiteral("Tisch 5"));
        f.screen.show(f.host);
        const QDateTime now = f.screen.visit().visitTime;
        // Positions 1 and 2 are this visit's (3 of article 101, 1 of 102); position 3 keeps the
        // default stamp and is an earlier visit's.
        f.addPosition(5, 1, QStringLiteral("101"), 3.0, 3, 3, now);
        f.addPosition(5, 2, QStringLiteral("102"), 4.0, 1, 1, now);
        f.addPosition(5, 3, QStringLiteral("103"), 5.0, 1, settleAll ? 1 : 0); // an earlier visit's
        Sql::run(f.db(),
                 QStringLiteral("update GastroPositionen set ZeitStempelString = :s where Position_X < 3"),
                 {{":s", f.screen.visit().visitStamp}});
        // Only 1 of 3 of position 1 is settled, so 2 of article 101 stay open and are logged;
        // position 2 is settled whole.
        if (!settleAll)
            Sql::run(f.db(),
                     QStringLiteral("update GastroPositionen set MengeAbrechnen = 1 where Position_X = 1"));
        f.screen.positions().reopen();
        // ::button names the helper, which the local QString button hides.
        QVERIFY(f.booking.book(::button(qPrintable(button)), f.screen));
        QCOMPARE(fiscal.orders, logged);
    }
};

QTEST_MAIN(TestBooking)
#include "tst_booking.moc"
