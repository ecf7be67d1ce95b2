/*
 * Qt Test cases for the cash book. CashBook::AddCashBookSale is checked to write one Kassenbuch
 * row per VAT slot that carries an amount, with cancellations and a failing insert inside a
 * booking transaction also covered. CashBookPage is driven as staff use it: show, prepareEntry,
 * the setters, then save. The tests also cover its balances, its on/off switch with audit lines,
 * its settings-driven choices and a payment type change. RecordingFiscal installs itself as the
 * CashBookFiscal instance for its lifetime, recording each manual entry and throwing on demand.
 * insertCashRow writes raw rows into Kassenbuch or the archive table KassenbuchVerschieben to set
 * up balances.
 */
#include "CashBook.h"
#include "CashBookFiscal.h"
#include "CashBookPage.h"
#include "ClosingFixture.h"
#include "MainWindowSettings.h"
#include <QtTest>

namespace {
// Registered for exactly its own lifetime, so later tests never reach an object that is already
// gone.
class RecordingFiscal : public CashBookFiscal {
public:
    RecordingFiscal() { setInstance(this); }
    ~RecordingFiscal() override { setInstance(nullptr); }
    // Records the entry before any throw, so a failing call still shows up in logged.
    void logManualEntry(const ManualCashLog& entry) override {
        logged << entry;
        if (fail) throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!-5"));
    }
    QList<ManualCashLog> logged;
    bool fail = false;
};

// The table name is formatted into the statement and the values are bound. Period 20240101,
// Vorgang 'x' and Belegnummer 'B' are fixed; balancesCountCashOnly reads 'B' back as the first
// list column.
void insertCashRow(Tdm_datenbank& dm, const QString& table, int id, const QDateTime& datum, double in,
                   double out, int zahlungsart) {
    Sql::run(dm.db(),
             QStringLiteral(
                 "insert into %1 (Firma, ID_Kassenbuch, Periode, Datum, Vorgang, EinnahmenBrutto, "
                 "AusgabenBrutto, Zahlungsart, Belegnummer) values (1, :id, 20240101, :d, 'x', :in, :out, "
                 ":z, 'B')")
                 .arg(table),
             {{":id", id}, {":d", datum}, {":in", in}, {":out", out}, {":z", zahlungsart}});
}
} // namespace

class TestCashBook : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;

    // Ids run from 1 in a fresh fixture, so entry(1) and entry(2) are the first two rows written.
    QSqlRecord entry(int id) {
        return f->firstRow(QStringLiteral("select * from Kassenbuch where ID_Kassenbuch = %1").arg(id));
    }

private Q_SLOTS:
    void init() { f = std::make_unique<ClosingFixture>(); }
    void cleanup() { f.reset(); }

    // 11.90 in slot A (19 %) and 5.35 in slot B (7 %): two rows "Kassenverkauf", nothing for C and D.
    void saleGivesOneRowPerUsedSlot() {
        SlotAmounts a;
        // 17.25 is 11.90 + 5.35. Each slot's gross is its net plus VAT: 10.00 + 1.90 and 5.00 +
        // 0.35. The rates 19 and 7 are those of slots A and B.
        a.gross = 17.25;
        a.vat = {1.90, 0.35, 0, 0};
        a.net = {10.00, 5.00, 0, 0};
        const QDateTime booked(QDate(2024, 3, 10), QTime(19, 45, 12));
        // Returns the number of rows written, 2, since slots C and D carry nothing.
        QCOMPARE(CashBook(f->dm).AddCashBookSale(1, 20240101, 15, CashBook::SaleReason, a, booked, 0), 2);
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 2);
        const QSqlRecord first = entry(1), second = entry(2);
        QCOMPARE(first.value(QStringLiteral("Vorgang")).toString(), QStringLiteral("Kassenverkauf"));
        QCOMPARE(first.value(QStringLiteral("EinnahmenBrutto")).toDouble(), 11.90);
        QCOMPARE(first.value(QStringLiteral("EnthalteneUmsatzsteuer")).toDouble(), 1.90);
        QCOMPARE(first.value(QStringLiteral("Umsatzsteuer")).toDouble(), 19.0);
        QCOMPARE(second.value(QStringLiteral("EinnahmenBrutto")).toDouble(), 5.35);
        QCOMPARE(second.value(QStringLiteral("EnthalteneUmsatzsteuer")).toDouble(), 0.35);
        QCOMPARE(second.value(QStringLiteral("Umsatzsteuer")).toDouble(), 7.0);
        for (const QSqlRecord& r : {first, second}) {
            QCOMPARE(r.value(QStringLiteral("Belegnummer")).toString(), QStringLiteral("15"));
            QCOMPARE(r.value(QStringLiteral("Periode")).toInt(), 20240101);
            QCOMPARE(r.value(QStringLiteral("Datum")).toDateTime(), booked);
            QCOMPARE(r.value(QStringLiteral("AusgabenBrutto")).toDouble(), 0.0);
            QCOMPARE(r.value(QStringLiteral("Zahlungsart")).toInt(), 0);
            QCOMPARE(r.value(QStringLiteral("Markierung")).toInt(), 0);
            QCOMPARE(r.value(QStringLiteral("Sperrung")).toInt(), 0);
            // Sale rows leave Sonstiges3 empty, whereas manual entries store the next closing
            // number there.
            QVERIFY(r.value(QStringLiteral("Sonstiges3")).isNull());
        }
    }

    // A cancellation carries the negative amounts; only slot D used here, with the settings' rate D.
    void cancellationEntersNegativeAmounts() {
        // Rate D is read from the settings with a decimal comma and stored as 5.5.
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_d.Text"), QStringLiteral("5,5"));
        SlotAmounts a;
        // No gross is given. The row's −10.0 is net plus VAT: −9.48 + −0.52.
        a.vat = {0, 0, 0, -0.52};
        a.net = {0, 0, 0, -9.48};
        CashBook(f->dm).AddCashBookSale(1, 20240101, 16, CashBook::CancellationReason, a,
                                        ClosingFixture::now(), 1);
        const QSqlRecord r = entry(1);
        QCOMPARE(r.value(QStringLiteral("Vorgang")).toString(), QStringLiteral("Kassenverkauf Storno"));
        QCOMPARE(r.value(QStringLiteral("EinnahmenBrutto")).toDouble(), -10.0);
        QCOMPARE(r.value(QStringLiteral("EnthalteneUmsatzsteuer")).toDouble(), -0.52);
        QCOMPARE(r.value(QStringLiteral("Umsatzsteuer")).toDouble(), 5.5);
        QCOMPARE(r.value(QStringLiteral("Zahlungsart")).toInt(), 1);
    }

    // The entry is part of the booking: a failing insert reaches the booking, which rolls back.
    void failingSaleEntryRollsBackWithTheBooking() {
        // Only the slot B row (5.35) is refused, so the slot A row is written first and the
        // failure comes after it.
        RefuseWrites(f->dm.db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"),
                     QStringLiteral("new.EinnahmenBrutto = 5.35"), QStringLiteral("Platte voll"));
        SlotAmounts a;
        a.vat = {1.90, 0.35, 0, 0};
        a.net = {10.00, 5.00, 0, 0};
        {
            // The booking leaves scope without a commit. The count of 0 shows that the slot A row
            // went back with it.
            Transaction booking(f->dm.db());
            QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                     CashBook(f->dm).AddCashBookSale(1, 20240101, 15, CashBook::SaleReason, a,
                                                                     ClosingFixture::now(), 0));
        }
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 0);
    }

    void manualEntries_data() {
        QTest::addColumn<bool>("deposit");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("einnahmen");
        QTest::addColumn<double>("enthalteneUst");
        QTest::addColumn<double>("ausgaben");
        QTest::addColumn<double>("vorsteuer");
        QTest::addColumn<double>("netto");
        // A withdrawal splits out the input tax from the gross: 100 × 20 / 120 = 16.67 and 100 −
        // 16.67 = 83.33.
        QTest::newRow("withdrawal 100 at 20 %")
            << false << "20" << 100.0 << 0.0 << 0.0 << 100.0 << 16.67 << 83.33;
        QTest::newRow("deposit 50 at 0 %") << true << "0" << 50.0 << 50.0 << 0.0 << 0.0 << 0.0 << 0.0;
        // A deposit fills only the income columns. 119 at 19 % contains 19.00 of VAT, and the
        // expense side stays 0.
        QTest::newRow("deposit 119 at 19 %") << true << "19" << 119.0 << 119.0 << 19.0 << 0.0 << 0.0 << 0.0;
        // 10 × 10.7 / 110.7 = 0.966…, rounded to 0.97, leaving 9.03 net.
        QTest::newRow("withdrawal 10 at 10,7 %")
            << false << "10,7" << 10.0 << 0.0 << 0.0 << 10.0 << 0.97 << 9.03;
    }
    // Through the page as staff enter them: the chosen rate (slot A here), trimmed texts, the period
    // setting and the number the next closing will receive.
    void manualEntries() {
        QFETCH(bool, deposit);
        QFETCH(QString, rate);
        QFETCH(double, amount);
        // The rate goes into slot A, the one chosen by setRateIndex(0) below.
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_a.Text"), rate);
        saleWindowSettings().setValue(QStringLiteral("ed_periode_bv.Text"), QStringLiteral("20230301"));
        // A closed receipt whose closing has number 4. The entry later records 5 in Sonstiges3,
        // the number the next closing receives.
        f->addReceipt(
            {.nummer = 3, .status = 1, .tagesabrechnung = ClosingFixture::now(), .tagesabrechnungNummer = 4});
        ScriptedPrompter prompter;
        CashBookPage page(f->dm);
        page.show();
        page.prepareEntry(deposit ? CashEntryKind::Deposit : CashEntryKind::Withdrawal);
        QCOMPARE(page.entryTitle(),
                 deposit ? QStringLiteral("Einlage erfassen") : QStringLiteral("Entnahme erfassen"));
        // The rate choice starts at index 3, the fourth rate in the settings' order, before the
        // test picks slot A.
        QCOMPARE(page.rateIndex(), 3);
        // Leading and trailing spaces are trimmed on save, so the row holds Q-17 and
        // Privateinlage.
        page.setBeleg(QStringLiteral("  Q-17 "));
        page.setReason(QStringLiteral(" Privateinlage "));
        page.setRateIndex(0);
        page.setAmount(amount);
        QVERIFY(page.save());
        const QSqlRecord r = entry(1);
        QTEST(r.value(QStringLiteral("EinnahmenBrutto")).toDouble(), "einnahmen");
        QTEST(r.value(QStringLiteral("EnthalteneUmsatzsteuer")).toDouble(), "enthalteneUst");
        QTEST(r.value(QStringLiteral("AusgabenBrutto")).toDouble(), "ausgaben");
        QTEST(r.value(QStringLiteral("EnthalteneVorsteuer")).toDouble(), "vorsteuer");
        QTEST(r.value(QStringLiteral("AusgabenNetto")).toDouble(), "netto");
        // The rate is stored with a point, for example "10,7" becomes 10.7. Note that replace
        // changes rate itself here.
        QCOMPARE(r.value(QStringLiteral("Umsatzsteuer")).toString(),
                 QString::number(rate.replace(',', '.').toDouble()));
        QCOMPARE(r.value(QStringLiteral("Belegnummer")).toString(), QStringLiteral("Q-17"));
        QCOMPARE(r.value(QStringLiteral("Vorgang")).toString(), QStringLiteral("Privateinlage"));
        QCOMPARE(r.value(QStringLiteral("Periode")).toInt(), 20230301);
        QCOMPARE(r.value(QStringLiteral("Datum")).toDateTime(), ClosingFixture::now());
        QCOMPARE(r.value(QStringLiteral("Zahlungsart")).toInt(), 0);
        QCOMPARE(r.value(QStringLiteral("Sonstiges3")).toString(), QStringLiteral("5"));
        QCOMPARE(page.list().rowCount(), 1);
        // A valid entry saves without any message.
        QVERIFY(prompter.shown().isEmpty());
    }

    // Cash receipts and entries count; a card receipt is listed only without the cash filter and
    // changes no balance; archived rows before the period count in "Übertrag", inside it nowhere.
    void balancesCountCashOnly() {
        const QDateTime before(QDate(2024, 3, 9), QTime(22, 0));
        const QDateTime inside(QDate(2024, 3, 10), QTime(12, 0));
        // Yesterday's cash gives 40 − 15 = 25 toward Übertrag. The card row below (99) counts in
        // no balance.
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 1, before, 40, 0, 0); // sale yesterday
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 2, before, 0, 15, 0); // withdrawal yesterday
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 3, before, 99, 0, 1); // card yesterday
        // Archived before the period: 200 − 50 = 150 more, so Übertrag is 25 + 150 = 175.
        insertCashRow(f->dm, QStringLiteral("KassenbuchVerschieben"), 90,
                      QDateTime(QDate(2023, 1, 5), QTime(9, 0)), 200, 50, 0); // archived long ago
        // Archived but inside the period: its 1000 counts in no balance, and it is not listed.
        insertCashRow(f->dm, QStringLiteral("KassenbuchVerschieben"), 91, inside, 1000, 0,
                      0);                                                           // archived, in period
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 4, inside, 11.90, 0, 0); // cash sale today
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 5, inside, 50, 0, 0);    // deposit today
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 6, inside, 0, 100, 0);   // withdrawal today
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 7, inside, 23.80, 0, 1); // card sale today
        // At 11 March 00:00 this lies outside a period that ends on the 10th, so it is neither
        // listed nor counted.
        insertCashRow(f->dm, QStringLiteral("Kassenbuch"), 8, QDateTime(QDate(2024, 3, 11), QTime(0, 0)), 7,
                      0, 0);

        CashBookPage page(f->dm);
        // A new page covers the single day 10 March.
        QCOMPARE(page.from(), QDate(2024, 3, 10));
        QCOMPARE(page.to(), QDate(2024, 3, 10));
        page.show();
        QCOMPARE(page.balances().uebertrag, 175.0); // 40 − 15 + 200 − 50
        QCOMPARE(page.balances().einlagen, 61.90);
        QCOMPARE(page.balances().entnahmen, 100.0);
        // 175 + 61.90 − 100 = 136.90, where 61.90 is the cash sale 11.90 plus the deposit 50.
        QCOMPARE(page.balances().kassenstand, 136.90);
        QCOMPARE(page.list().rowCount(), 3);
        // All of today's rows share one time; row 0 is id 6, the highest id among the three cash
        // rows listed.
        QCOMPARE(page.list().data(page.list().index(0, 0)).toString(), QStringLiteral("B")); // newest first
        QCOMPARE(page.list().field(0, QStringLiteral("ID_Kassenbuch")).toInt(), 6);

        // Turning the cash filter off lists the card sale as well, with id 7 now first, while the
        // balance stays the same.
        page.setCashOnly(false);
        QCOMPARE(page.list().rowCount(), 4);
        QCOMPARE(page.list().field(0, QStringLiteral("ID_Kassenbuch")).toInt(), 7);
        QCOMPARE(page.balances().kassenstand, 136.90);
        QCOMPARE(page.list().headerData(4, Qt::Horizontal).toString(), QStringLiteral("Einl. Brutto"));
    }

    void savingWithTheListClosedDoesNothing() {
        ScriptedPrompter prompter;
        CashBookPage page(f->dm);
        // The list is not open yet: no title is set, but the kind is kept for later.
        page.prepareEntry(CashEntryKind::Deposit);
        QVERIFY(page.entryTitle().isEmpty());
        page.setAmount(20);
        // Save with the list closed returns false and writes nothing.
        QVERIFY(!page.save());
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 0);
        // The kind was taken over all the same: the next save with the list open is a deposit.
        page.show();
        // The earlier deposit kind and amount of 20 are still in place, so this save writes a
        // deposit of 20.
        QVERIFY(page.save());
        QCOMPARE(entry(1).value(QStringLiteral("EinnahmenBrutto")).toDouble(), 20.0);
    }

    void periodThatIsNoNumberIsRefused() {
        // The period must be numeric; "2024-01" makes save refuse with one message and write
        // nothing.
        saleWindowSettings().setValue(QStringLiteral("ed_periode_bv.Text"), QStringLiteral("2024-01"));
        ScriptedPrompter prompter;
        prompter.expectMessage();
        CashBookPage page(f->dm);
        page.show();
        page.setAmount(5);
        QVERIFY(!page.save());
        QCOMPARE(prompter.shown(), QStringList{QStringLiteral("Periode muß Zahl sein!")});
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 0);
    }

    // The fiscal step gets the signed amount in the chosen slot; its failure leaves the entry saved
    // and listed.
    void fiscalStepLogsManualEntries() {
        RecordingFiscal fiscal;
        CashBookPage page(f->dm);
        page.show();
        page.prepareEntry(CashEntryKind::Withdrawal);
        // Slot index 1 carries the 7 % rate, which the fiscal step receives together with the
        // slot.
        page.setRateIndex(1);
        // Amount text is taken with a decimal comma; a withdrawal of 12,50 reaches the fiscal step
        // as −12.5.
        QVERIFY(page.setAmountText(QStringLiteral("12,50")));
        QVERIFY(page.save());
        QCOMPARE(fiscal.logged.size(), 1);
        QCOMPARE(fiscal.logged[0].signedAmount, -12.5);
        QCOMPARE(fiscal.logged[0].slot, 1);
        QCOMPARE(fiscal.logged[0].rate, 7.0);
        QCOMPARE(fiscal.logged[0].id, 1);

        // From here logManualEntry throws after recording.
        fiscal.fail = true;
        page.prepareEntry(CashEntryKind::Deposit);
        page.setAmount(30);
        // The throw leaves save, yet the deposit of 30 was logged, the row is written (count 2)
        // and the list shows both entries.
        QVERIFY_THROWS_EXCEPTION(ETestException, page.save());
        QCOMPARE(fiscal.logged[1].signedAmount, 30.0);
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 2);
        QCOMPARE(page.list().rowCount(), 2);
    }

    void switchingIsAudited() {
        CashBookPage page(f->dm);
        QVERIFY(!page.isOn());
        // setOn returns true only when the state changes, and each change writes one audit line.
        QVERIFY(page.setOn(true));
        QVERIFY(page.setOn(false));
        QVERIFY(!page.setOn(false)); // no change, no second entry
        QCOMPARE(f->folder.auditEntries(),
                 (QStringList{QStringLiteral("Kassenbuch On"), QStringLiteral("Kassenbuch Off")}));
        // With the switch disabled, setOn refuses and the state stays off until it is enabled
        // again.
        page.toggleSwitchEnabled();
        QVERIFY(!page.switchEnabled());
        QVERIFY(!page.setOn(true));
        QVERIFY(!page.isOn());
        page.toggleSwitchEnabled();
        QVERIFY(page.setOn(true));
    }

    void choicesComeFromTheSettings() {
        // A rate stored with a point is offered with a comma, as "10,7"; rates are listed in slot
        // order A to D.
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_c.Text"), QStringLiteral("10.7"));
        CashBookPage page(f->dm);
        QCOMPARE(page.rateChoices(), (QStringList{QStringLiteral("19"), QStringLiteral("7"),
                                                  QStringLiteral("10,7"), QStringLiteral("0")}));
        QCOMPARE(page.depositReasons().first(), QStringLiteral("Anfangsbestand"));
        QCOMPARE(page.withdrawalReasons().last(), QStringLiteral("DifferenzSollIst"));
    }

    void paymentTypeChangeReachesTheSaleEntries() {
        SlotAmounts a;
        a.vat = {1.90, 0.35, 0, 0};
        a.net = {10.00, 5.00, 0, 0};
        CashBook book(f->dm);
        // Two receipts with two slot rows each, all booked with payment type 1.
        book.AddCashBookSale(1, 20240101, 15, CashBook::SaleReason, a, ClosingFixture::now(), 1);
        book.AddCashBookSale(1, 20240101, 16, CashBook::SaleReason, a, ClosingFixture::now(), 1);
        // Changing receipt 15 to type 0 moves both of its slot rows and leaves both rows of
        // receipt 16 at 1.
        book.ChangePaymentType(1, 20240101, 15, 0);
        QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch where Zahlungsart = 0")), 2);
        QCOMPARE(f->count(QStringLiteral(
                     "select count(*) from Kassenbuch where Belegnummer = '16' and Zahlungsart = 1")),
                 2);
    }
};

// Runs the slots without a GUI application object, wrapping each in init and cleanup.
QTEST_GUILESS_MAIN(TestCashBook)
#include "tst_cashbook.moc"
