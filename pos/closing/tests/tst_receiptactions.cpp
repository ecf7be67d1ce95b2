#include "CashBook.h"
#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "PaymentTypeChoice.h"
#include "ReceiptActions.h"
#include <QtTest>

namespace {
using Receipt = ClosingFixture::Receipt;
using Line = ClosingFixture::Line;

QDateTime at(int day, int hour, int minute = 0) {
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute));
}

// Records what the cancellation hands to the fiscal device; can refuse or fail.
struct RecordingFiscal : FiscalStep {
    bool ready = true;
    bool fail = false;
    int readyAsked = 0;
    QList<FiscalReceipt> recorded;
    bool readyForReceipt(bool cancellation) override {
        ++readyAsked;
        return cancellation && ready;
    }
    void recordReceipt(const FiscalReceipt& r) override {
        if (fail) throw ETestException(QStringLiteral("TSE-Transaktion abschließen fehlgeschlagen!5"));
        recorded.push_back(r);
    }
};

const ReceiptRef kFive{1, 20240101, 5};
} // namespace

class TestReceiptActions : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;
    RecordingFiscal fiscal;

    // Receipt 5: three rows, 12.50 in slot A (2.00 VAT), paid as given, on the open day or closed.
    void addFive(int zahlungsart = 0, int status = 0, const QDateTime& closing = {}) {
        f->addArticle(QStringLiteral("A1"), QStringLiteral("Suppe"), 1);
        f->addArticle(QStringLiteral("A2"), QStringLiteral("Brot"), 1);
        f->addArticle(QStringLiteral("A3"), QStringLiteral("Wasser"), 1);
        f->addReceipt(
            {.nummer = 5,
             .zahlungsart = zahlungsart,
             .amounts = ClosingFixture::slotA(12.50, 2.00),
             .lines = {Line{QStringLiteral("A1"), 1, 4.50, 0, 19, QStringLiteral("Suppe des Tages")},
                       Line{QStringLiteral("A2"), 2, 1.50}, Line{QStringLiteral("A3"), 3, 1.50}},
             .status = status,
             .tagesabrechnung = closing,
             .tagesabrechnungNummer = status ? 4 : 0});
    }
    QList<QSqlRecord> rowsOf(int nummer) {
        QList<QSqlRecord> rows;
        QSqlQuery q = Sql::run(f->dm.db(),
                               QStringLiteral("select * from BarverkaeufeGastro where "
                                              "Barverkauf_nr = :n order by ID_Barverkaufspositionen"),
                               {{":n", nummer}});
        while (q.next())
            rows.push_back(q.record());
        return rows;
    }
    int receiptRows() { return f->count(QStringLiteral("select count(*) from BarverkaeufeGastro")); }
    int cashBookRows() { return f->count(QStringLiteral("select count(*) from Kassenbuch")); }

private Q_SLOTS:
    void init() {
        f = std::make_unique<ClosingFixture>();
        fiscal = RecordingFiscal{};
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
    }
    void cleanup() { f.reset(); }

    // Three rows of 12.50 give three rows of a new number with every amount negated and the hint;
    // the open-day total drops by 12.50; the cash book and the fiscal step get the negative receipt.
    void cancellingAnOpenDayReceipt() {
        addFive();
        f->addReceipt({.nummer = 7, .amounts = ClosingFixture::slotA(3.00, 0.48)});
        ClosingPage page(f->dm);
        page.activate();
        QCOMPARE(page.openDayTotal(), 15.50);
        const QList<QSqlRecord> before = rowsOf(5);

        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay), std::optional<int>(8));
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join('\n')));
        // The question names the receipt it cancels: number, date and amount.
        QCOMPARE(prompter.shown(),
                 (QStringList{QStringLiteral("Beleg Nr.: 5\nDatum: 10.03.2024 19:00\nGesamt: 12,50\n\n"
                                             "Storno-Generierung starten?"),
                              QStringLiteral("Stornogenerierung abgeschlossen.")}));

        const QList<QSqlRecord> counter = rowsOf(8);
        QCOMPARE(counter.size(), 3);
        QSet<int> ids;
        for (int i = 0; i < 3; ++i) {
            const QSqlRecord& c = counter[i];
            const QSqlRecord& o = before[i];
            ids.insert(c.value("ID_Barverkaufspositionen").toInt());
            QCOMPARE(c.value("Menge").toDouble(), -o.value("Menge").toDouble());
            QCOMPARE(c.value("BarBetrag").toDouble(), -12.50);
            QCOMPARE(c.value("Barbetrag2").toDouble(), -12.50);
            QCOMPARE(c.value("MWSTABetrag").toDouble(), -2.00);
            QCOMPARE(c.value("NettoABetrag").toDouble(), -10.50);
            QCOMPARE(c.value("Hinweis").toString(), QStringLiteral("Storno von Barverkauf Nr. 5"));
            QCOMPARE(c.value("Erfassung").toDateTime(), ClosingFixture::now());
            // Everything else is the cancelled row's.
            for (const QString& column :
                 {QStringLiteral("Periode_bv"), QStringLiteral("Position_X"), QStringLiteral("Artikel"),
                  QStringLiteral("Preis"), QStringLiteral("Zahlungsart"), QStringLiteral("Status"),
                  QStringLiteral("Tischnummer"), QStringLiteral("Kassa"), QStringLiteral("ArtikelName")})
                QCOMPARE(c.value(column), o.value(column));
        }
        QCOMPARE(counter[0].value("ArtikelName").toString(), QStringLiteral("Suppe des Tages"));
        QCOMPARE(ids.size(), 3);
        QVERIFY(*ids.begin() > 3);
        QCOMPARE(rowsOf(5), before); // the cancelled receipt stays as it was

        page.reloadOpenDay();
        QCOMPARE(page.openDayTotal(), 3.00);
        QCOMPARE(page.openReceipts().rowCount(), 3);

        const QSqlRecord entry = f->firstRow(QStringLiteral("select * from Kassenbuch"));
        QCOMPARE(cashBookRows(), 1);
        QCOMPARE(entry.value("Vorgang").toString(), QStringLiteral("Kassenverkauf Storno"));
        QCOMPARE(entry.value("Belegnummer").toString(), QStringLiteral("8"));
        QCOMPARE(entry.value("EinnahmenBrutto").toDouble(), -12.50);
        QCOMPARE(entry.value("EnthalteneUmsatzsteuer").toDouble(), -2.00);

        QCOMPARE(fiscal.readyAsked, 1);
        QCOMPARE(fiscal.recorded.size(), 1);
        const FiscalReceipt& r = fiscal.recorded.first();
        QVERIFY(r.cancellation);
        QCOMPARE(r.nummer, 8);
        QCOMPARE(r.periode, 20240101);
        QCOMPARE(r.total, -12.50);
        QCOMPARE(r.gross[0], -12.50);
        QCOMPARE(r.gross[1], 0.0);
        QCOMPARE(r.paymentType, 0);
        QCOMPARE(r.bookingTime, ClosingFixture::now());
    }

    // The counter-receipt of a receipt booked in training is a training receipt itself: marked, handed
    // to the fiscal step as training, no money back in the cash book, no change to the day's total.
    void cancellingATrainingReceipt() {
        addFive();
        f->addReceipt({.nummer = 7, .amounts = ClosingFixture::slotA(3.00, 0.48)});
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set Training = 1 where Barverkauf_nr = 5"));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay), std::optional<int>(8));
        const QList<QSqlRecord> counter = rowsOf(8);
        QCOMPARE(counter.size(), 3);
        for (const QSqlRecord& c : counter)
            QCOMPARE(c.value("Training").toInt(), 1);
        QCOMPARE(cashBookRows(), 0);
        QCOMPARE(fiscal.recorded.size(), 1);
        QVERIFY(fiscal.recorded.first().cancellation);
        QVERIFY(fiscal.recorded.first().training);
        ClosingPage page(f->dm);
        page.activate();
        QCOMPARE(page.openDayTotal(), 3.00);
    }

    // A receipt of a past closing: that closing never changes once made. The counter-receipt belongs
    // to the open day, without the old closing's columns and cash figures; it enters today's cash
    // book and the fiscal device signs it like any receipt; it names the receipt it cancels.
    void cancellingAReceiptOfAPastClosing() {
        addFive(1, 1, at(9, 23));
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set Anfangsbestand = 100, Entnahme1 = 30, "
                                "Einlage10 = 20, SeqNoTransaction = 5, SteuerIDNr = 5, "
                                "SteuerID = 'Gasthof;Str;;Ort;DE;;KASSE1;'"));
        const QSqlRecord original = rowsOf(5).first();
        const QVariant closing = original.value("Tagesabrechnung");
        const SlotAmounts closed = ClosingTotals(f->dm.db(), 1, 1, closing, PaymentFilter::all());
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::PastClosing), std::optional<int>(6));
        QVERIFY(prompter.unexpected().isEmpty());

        QCOMPARE(rowsOf(6).size(), 3);
        for (const QSqlRecord& c : rowsOf(6)) {
            QCOMPARE(c.value("Status").toInt(), 0);
            for (const char* column :
                 {"Tagesabrechnung", "TagesabrechnungNummer", "SeqNoTransaction", "SteuerIDNr", "SteuerID"})
                QVERIFY2(c.value(column).isNull(), column);
            for (const char* column : {"Anfangsbestand", "Entnahme1", "Einlage10"})
                QCOMPARE(c.value(column).toDouble(), 0.0);
            QCOMPARE(c.value("Hinweis").toString(), QStringLiteral("Storno von Barverkauf Nr. 5"));
            QCOMPARE(c.value("Kassa"), original.value("Kassa"));
            QCOMPARE(c.value("BarBetrag").toDouble(), -12.50);
            QCOMPARE(c.value("Barbetrag2").toDouble(), 0.0);
        }
        // The past closing stays as it was; the open day holds the counter-receipt.
        const SlotAmounts after = ClosingTotals(f->dm.db(), 1, 1, closing, PaymentFilter::all());
        QCOMPARE(after.gross, closed.gross);
        QCOMPARE(after.gross, 12.50);
        QCOMPARE(f->count(QStringLiteral("select count(*) from BarverkaeufeGastro where Status >= 1")), 3);
        ClosingPage page(f->dm);
        page.activate();
        QCOMPARE(page.openDayTotal(), -12.50);
        QCOMPARE(page.openReceipts().rowCount(), 1);
        // The card payment goes back today: the cash book has it (as a card entry).
        QCOMPARE(cashBookRows(), 1);
        QCOMPARE(f->count(QStringLiteral("select Zahlungsart from Kassenbuch where Belegnummer = '6'")), 1);
        QCOMPARE(fiscal.readyAsked, 1);
        QCOMPARE(fiscal.recorded.size(), 1);
        QVERIFY(fiscal.recorded[0].cancellation);
        QCOMPARE(fiscal.recorded[0].total, -original.value("BarBetrag").toDouble());
        QCOMPARE(f->count(QStringLiteral("select count(*) from Protokoll where Aufzeichnung = "
                                         "'Storno Barverkauf Nr. 5 (Tagesabrechnung Nr. 4) mit Barverkauf "
                                         "Nr. 6: -12,50'")),
                 1);
    }

    void counterReceiptDropsTheCancelledSignature() {
        addFive(1, 1, at(9, 23));
        Sql::run(f->dm.db(),
                 QStringLiteral("update BarverkaeufeGastro set JWSSignatur = 'eyJ.sig', "
                                "JWSString = '_R1-AT100_K_5', Umsatzzaehler = 1250, sig = 'tse'"));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::PastClosing), std::optional<int>(6));
        for (const QSqlRecord& c : rowsOf(6)) {
            QCOMPARE(c.value("JWSSignatur").toString(), QStringLiteral("A"));
            QCOMPARE(c.value("JWSString").toString(), QStringLiteral("A"));
            QVERIFY(c.value("Umsatzzaehler").isNull());
            QVERIFY(c.value("sig").isNull());
        }
        QCOMPARE(rowsOf(5).first().value("JWSSignatur").toString(), QStringLiteral("eyJ.sig"));
    }

    // The counter-receipt can be cancelled again, without a warning: a third receipt with the signs
    // of the first.
    void cancellingTheCounterReceiptAgain() {
        addFive();
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage().expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay), std::optional<int>(6));
        QCOMPARE(actions.Cancel({1, 20240101, 6}, ReceiptActions::Origin::OpenDay), std::optional<int>(7));
        QVERIFY(prompter.unexpected().isEmpty());
        const QList<QSqlRecord> first = rowsOf(5), third = rowsOf(7);
        QCOMPARE(third.size(), 3);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(third[i].value("Menge").toDouble(), first[i].value("Menge").toDouble());
            QCOMPARE(third[i].value("BarBetrag").toDouble(), 12.50);
            QCOMPARE(third[i].value("Hinweis").toString(), QStringLiteral("Storno von Barverkauf Nr. 6"));
        }
    }

    // Pressing "Storno" again on a receipt that already has a counter-receipt warns first; only a
    // second Yes writes another one.
    void secondCancellationAsksAgain_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the receipts") << false;
        QTest::newRow("Yes cancels once more") << true;
    }
    void secondCancellationAsksAgain() {
        QFETCH(bool, yes);
        addFive();
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage().expectConfirm(yes);
        if (yes) prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QVERIFY(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay));
        QCOMPARE(actions.ExistingCounterReceipt(kFive), std::optional<int>(6));
        const int rows = receiptRows();
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay).has_value(), yes);
        QVERIFY(prompter.unexpected().isEmpty());
        QVERIFY(prompter.allAnswered());
        QVERIFY(prompter.shown()[2].contains(QStringLiteral("bereits mit Barverkauf Nr. 6")));
        QCOMPARE(receiptRows(), yes ? rows + 3 : rows);
    }

    // The fiscal device not ready: no question, nothing written.
    void fiscalDeviceNotReady() {
        addFive();
        fiscal.ready = false;
        ScriptedPrompter prompter;
        ReceiptActions actions(f->dm, fiscal);
        QVERIFY(!actions.Cancel(kFive, ReceiptActions::Origin::OpenDay));
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(receiptRows(), 3);
    }

    // A failing cash-book insert or fiscal step rolls the whole cancellation back, says so and audits it.
    void failureRollsBack_data() {
        QTest::addColumn<bool>("cashBookFails");
        QTest::newRow("cash book") << true;
        QTest::newRow("fiscal step") << false;
    }
    void failureRollsBack() {
        QFETCH(bool, cashBookFails);
        addFive();
        if (cashBookFails)
            RefuseWrites(f->dm.db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"),
                         QStringLiteral("1 = 1"), QStringLiteral("Kassenbuch gesperrt"));
        else
            fiscal.fail = true;
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        ReceiptActions actions(f->dm, fiscal);
        QVERIFY(!actions.Cancel(kFive, ReceiptActions::Origin::OpenDay));
        QVERIFY(prompter.unexpected().isEmpty());
        const QString shown = prompter.shown().last();
        QVERIFY2(shown.startsWith(
                     QStringLiteral("Ein Fehler ist aufgetreten! Transaktion wurde zurückgesetzt. Fehler: ")),
                 qPrintable(shown));
        QVERIFY(shown.contains(cashBookFails ? QStringLiteral("Kassenbuch gesperrt")
                                             : QStringLiteral("fehlgeschlagen!5")));
        QCOMPARE(receiptRows(), 3);
        QCOMPARE(cashBookRows(), 0);
        QCOMPARE(f->count(QStringLiteral("select count(*) from Protokoll where Aufzeichnung like "
                                         "'Fehler Barverkaufstorno: %'")),
                 1);
        // The next attempt works: nothing was left half-written.
        if (cashBookFails) AllowWrites(f->dm.db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"));
        fiscal.fail = false;
        prompter.expectConfirm(true).expectMessage();
        QCOMPARE(actions.Cancel(kFive, ReceiptActions::Origin::OpenDay), std::optional<int>(6));
    }

    // "ZAÄ": the dialog starts at the receipt's type; what it leaves is stored on every row, with the
    // cash part, and on the cash-book entry. Closing the dialog otherwise keeps the type.
    void changingThePaymentType_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("pressed"); // −1: the dialog is closed without "Übernehmen"
        QTest::addColumn<int>("expected");
        QTest::addColumn<double>("barBetrag2");
        QTest::newRow("card to cash") << 1 << 0 << 0 << 12.50;
        QTest::newRow("cash to invoice") << 0 << 4 << 4 << 0.0;
        QTest::newRow("dialog closed") << 2 << -1 << 2 << 0.0;
    }
    void changingThePaymentType() {
        QFETCH(int, from);
        QFETCH(int, pressed);
        QFETCH(int, expected);
        QFETCH(double, barBetrag2);
        addFive(from);
        f->addReceipt({.nummer = 7, .zahlungsart = from, .amounts = ClosingFixture::slotA(3.00, 0.48)});
        CashBook(f->dm).AddCashBookSale(1, 20240101, 5, CashBook::SaleReason,
                                        ClosingFixture::slotA(12.50, 2.00), at(10, 19), from);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        ReceiptActions actions(f->dm, fiscal);
        int seen = -1;
        QVERIFY(actions.ChangePaymentType(kFive, [&](int current) {
            seen = current;
            PaymentTypeChoice choice;
            choice.setCaller(PaymentTypeChoice::TagesabrechnungGastrokassa);
            choice.press(current);
            if (pressed >= 0) {
                choice.press(pressed);
                QVERIFY(choice.accept());
            }
        }));
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(seen, from);
        for (const QSqlRecord& row : rowsOf(5)) {
            QCOMPARE(row.value("Zahlungsart").toInt(), expected);
            QCOMPARE(row.value("Barbetrag2").toDouble(), barBetrag2);
        }
        QCOMPARE(rowsOf(7).first().value("Zahlungsart").toInt(), from); // other receipts keep theirs
        QCOMPARE(f->count(QStringLiteral("select Zahlungsart from Kassenbuch")), expected);
    }

    // "No" to the question changes nothing and shows no dialog.
    void changingThePaymentTypeDeclined() {
        addFive(1);
        ScriptedPrompter prompter;
        prompter.expectConfirm(false);
        bool dialogShown = false;
        QVERIFY(!ReceiptActions(f->dm, fiscal).ChangePaymentType(kFive, [&](int) { dialogShown = true; }));
        QVERIFY(!dialogShown);
        QCOMPARE(rowsOf(5).first().value("Zahlungsart").toInt(), 1);
    }

    // Preview goes to the screen, "Rechnung" and "Beleg" once to printer 1; a receipt whose articles
    // left the article master prints all the same, each line under the text it was booked with (or
    // its article number); a receipt that does not exist has nothing to print.
    void printing_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("preview");
        QTest::newRow("Vorschau") << int(ReceiptActions::PrintKind::Preview) << true;
        QTest::newRow("Rechnung") << int(ReceiptActions::PrintKind::Invoice) << false;
        QTest::newRow("Beleg") << int(ReceiptActions::PrintKind::Beleg) << false;
    }
    void printing() {
        QFETCH(int, kind);
        QFETCH(bool, preview);
        addFive();
        mainWindowSettings().setValue(QStringLiteral("ed_anzahl_1.Value"), 3);
        RecordingOutput output;
        ReceiptActions actions(f->dm, fiscal);
        actions.Print(kFive, ReceiptActions::PrintKind(kind));
        QCOMPARE(output.entries.size(), 1);
        QCOMPARE(output.entries.first().preview, preview);
        if (!preview) QCOMPARE(output.entries.first().job.copies, 1);
        QVERIFY(output.entries.first().text.contains(QStringLiteral("Suppe")));
        // From the lists a receipt is a copy: it cannot pass as a second original.
        QVERIFY(output.entries.first().text.split('\n').contains(QStringLiteral("Kopie")));

        Sql::run(f->dm.db(), QStringLiteral("delete from Artikelstamm"));
        actions.Print(kFive, ReceiptActions::PrintKind(kind));
        QCOMPARE(output.entries.size(), 2);
        const QString reprint = output.entries.last().text;
        for (const char* line : {"1  Suppe des Tages  4,50  4,50", "2  A2  1,50  3,00", "3  A3  1,50  4,50"})
            QVERIFY2(reprint.split(QLatin1Char('\n')).contains(QLatin1String(line)), qPrintable(reprint));
        QVERIFY_THROWS_EXCEPTION(ETestException,
                                 actions.Print(ReceiptRef{1, 20240101, 99}, ReceiptActions::PrintKind(kind)));
        QCOMPARE(output.entries.size(), 2);
    }

    // The counter-receipt names the receipt it cancels, with that receipt's booking date, also when
    // the cancellation is days later; its reprint is a copy like any other.
    void counterReceiptNamesTheCancelledReceipt() {
        addFive();
        ReceiptActions actions(f->dm, fiscal);
        const int counter = actions.WriteCounterReceipt(kFive, ReceiptActions::Origin::OpenDay, at(12, 9));
        RecordingOutput output;
        actions.Print({1, 20240101, counter}, ReceiptActions::PrintKind::Invoice);
        actions.Print(kFive, ReceiptActions::PrintKind::Invoice);
        QCOMPARE(output.entries.size(), 2);
        const QStringList text = output.entries[0].text.split('\n');
        QVERIFY2(text.contains(QStringLiteral("Storno zu Beleg Nr. 5 vom 10.03.2024")),
                 qPrintable(text.join('\n')));
        QVERIFY(text.contains(QStringLiteral("Kopie")));
        QVERIFY(!output.entries[1].text.contains(QStringLiteral("Storno")));
    }
};

QTEST_MAIN(TestReceiptActions)
#include "tst_receiptactions.moc"
