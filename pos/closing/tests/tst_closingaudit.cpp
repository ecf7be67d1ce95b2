/*
 * Checks the audit trail of the closing module: each step that moves money or closes a day adds
 * exactly one entry with the expected text, written under the till's audit user, while steps that
 * were declined, cancelled or refused by the database add none. Each test builds a fresh
 * ClosingFixture, adds receipt 5, sets a test user in AppState and restores the previous one in
 * cleanup(). run() maps an action name to the real page or action class and answers prompts
 * through a ScriptedPrompter; the audit entries are read before and after it and only the new ones
 * are compared.
 */
#include "AppState.h"
#include "CashBookPage.h"
#include "ClosingFixture.h"
#include "ClosingPage.h"
#include "FiscalStep.h"
#include "MainWindowSettings.h"
#include "PaymentTypeChoice.h"
#include "ReceiptActions.h"
#include <QtTest>

namespace {
// Receipt number 5; the middle value equals the text init() writes to ed_periode_bv.Text.
const ReceiptRef kFive{1, 20240101, 5};

// A fiscal device that is always ready and signs without a word.
struct QuietFiscal : FiscalStep {
    // Every receipt step may go on at once; all other members keep the FiscalStep behaviour.
    bool readyForReceipt(bool) override { return true; }
};

// A print dialog that answers as told.
struct AnsweringPrintDialog : ReportPrintDialog {
    // confirm() returns this answer and leaves the job untouched, so a Printer destination stops
    // without printing when it is false.
    bool answer = true;
    bool confirm(PrintJob&, const QString&) override { return answer; }
};
} // namespace

// Every step that moves money or closes a day leaves its audit row: who (the till's user), what,
// the receipt or closing number and the amount, cut to 150 characters. Steps that were declined or
// failed leave none of these.
class TestClosingAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<ClosingFixture> f;
    // Shared by every ReceiptActions built in run().
    QuietFiscal fiscal;
    // The audit user lives in a global; keeping the old value lets cleanup() put it back for
    // whatever runs after this test.
    QString savedUser;

    // Receipt 5: 12.50 cash in slot A, on the open day or in closing 4.
    void addFive(bool closed = false) {
        // The closed variant sets status 1, the closing time 9.3.2024 23:00 and closing number 4,
        // which reappear as "(Tagesabrechnung Nr. 4)" and "Z-BON Nr. 4"; the open variant leaves
        // them 0 and null.
        f->addReceipt({.nummer = 5,
                       .amounts = ClosingFixture::slotA(12.50, 2.00),
                       .status = closed ? 1 : 0,
                       .tagesabrechnung = closed ? QDateTime(QDate(2024, 3, 9), QTime(23, 0)) : QDateTime(),
                       .tagesabrechnungNummer = closed ? 4 : 0});
    }

    // Runs one step of the page; the audit rows are read around it.
    void run(const QString& action) {
        ScriptedPrompter prompter;
        // Both cancellations are confirmed with Yes and then show one message; the "day" suffix
        // selects Origin::OpenDay, any other name PastClosing.
        if (action == QLatin1String("storno open day") || action == QLatin1String("storno past closing")) {
            prompter.expectConfirm(true).expectMessage();
            ReceiptActions(f->dm, fiscal)
                .Cancel(kFive, action.endsWith(QLatin1String("day")) ? ReceiptActions::Origin::OpenDay
                                                                     : ReceiptActions::Origin::PastClosing);
        } else if (action == QLatin1String("payment type")) {
            // Type 1 differs from the receipt's current type, giving the "BARZAHLUNG > EC-CARD"
            // entry; passing 0 keeps the type and writes nothing.
            ReceiptActions(f->dm, fiscal).SetPaymentType(kFive, 1);
        } else if (action == QLatin1String("closing")) {
            prompter.expectConfirm(true);
            ClosingPage(f->dm).closeRegister();
        } else if (action == QLatin1String("X-BON")) {
            ClosingPage page(f->dm);
            // The page is activated before printing; without it the list stays closed and the
            // report is refused.
            page.activate();
            page.printXBon(ReportDestination::Printer);
        } else if (action.startsWith(QLatin1String("Z-BON"))) {
            ClosingPage page(f->dm);
            page.activate();
            page.printZBon(ReportDestination::Printer);
        } else if (action == QLatin1String("period report")) {
            ClosingPage page(f->dm);
            page.activate();
            page.printPeriodReport(ReportDestination::Printer);
        } else if (action.startsWith(QLatin1String("deposit")) || action == QLatin1String("withdrawal")) {
            CashBookPage page(f->dm);
            page.show();
            const bool deposit = action.startsWith(QLatin1String("deposit"));
            page.prepareEntry(deposit ? CashEntryKind::Deposit : CashEntryKind::Withdrawal);
            // The deposit's document number has spaces around it; the expected entry shows "Q-17",
            // so it is trimmed before it is logged.
            page.setBeleg(deposit ? QStringLiteral(" Q-17 ") : QStringLiteral("8"));
            page.setReason(action == QLatin1String("deposit with a long reason")
                               ? QString(200, QLatin1Char('x'))
                           : deposit ? QStringLiteral("Privateinlage")
                                     : QStringLiteral("Geldtransit"));
            // Rate index 3 shows as "(0 %)" and index 0 as "(19 %)" in the expected entries.
            page.setRateIndex(deposit ? 3 : 0);
            page.setAmount(deposit ? 200 : 74);
            page.save();
        } else if (action == QLatin1String("cash book on")) {
            CashBookPage(f->dm).setOn(true);
        } else {
            // An unknown action name fails the test instead of falling through with no step taken.
            QFAIL(qPrintable(action));
        }
        // Any prompt the script did not expect fails the step, listing the prompts.
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join('\n')));
    }

private Q_SLOTS:
    // A fresh database per test, so each case starts from receipt 5 alone.
    void init() {
        f = std::make_unique<ClosingFixture>();
        savedUser = AppState::instance().AuditUser;
        AppState::instance().AuditUser = QStringLiteral("Kellnerin Anna");
        // The cash book starts switched off, so the "cash book on" step is a real change;
        // ed_periode_bv.Text receives the same value as kFive's middle field.
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), false);
        saleWindowSettings().setValue(QStringLiteral("ed_periode_bv.Text"), QStringLiteral("20240101"));
    }
    void cleanup() {
        AppState::instance().AuditUser = savedUser;
        f.reset();
    }

    void stepsAreAudited_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("closedFirst"); // receipt 5 closed before the step
        QTest::addColumn<QString>("entry");
        QTest::newRow("cancellation of the open day")
            << "storno open day" << false << "Storno Barverkauf Nr. 5 mit Barverkauf Nr. 6: -12,50";
        QTest::newRow("cancellation of a past closing")
            << "storno past closing" << true
            << "Storno Barverkauf Nr. 5 (Tagesabrechnung Nr. 4) mit Barverkauf Nr. 6: -12,50";
        QTest::newRow("payment type")
            << "payment type" << false << "Zahlungsart Barverkauf Nr. 5: BARZAHLUNG > EC-CARD, Betrag 12,50";
        QTest::newRow("daily closing")
            << "closing" << false << "Tagesabrechnung Nr. 1 Kasse 1: Barverkauf Nr. 5 bis 5, Summe 12,50";
        QTest::newRow("X-BON printed") << "X-BON" << false << "X-BON Kasse 1 gedruckt: Summe 12,50";
        QTest::newRow("Z-BON printed") << "Z-BON" << true << "Z-BON Nr. 4 Kasse 1 gedruckt: Summe 12,50";
        QTest::newRow("period report printed")
            << "period report" << true
            << "Abrechnungen 09.02.2024 - 10.03.2024 Kasse 1 gedruckt: Summe 12,50";
        QTest::newRow("deposit") << "deposit" << false
                                 << "Kassenbuch Einlage Beleg Q-17: Privateinlage 200,00 (0 %)";
        QTest::newRow("withdrawal") << "withdrawal" << false
                                    << "Kassenbuch Entnahme Beleg 8: Geldtransit 74,00 (19 %)";
        QTest::newRow("cash book switched on") << "cash book on" << false << "Kassenbuch On";
        // Worked: "Kassenbuch Einlage Beleg Q-17: " is 31 characters, so the stored entry keeps
        // 119 of the 200 x's.
        QTest::newRow("cut to 150 characters")
            << "deposit with a long reason" << false
            << (QStringLiteral("Kassenbuch Einlage Beleg Q-17: ") + QString(200, QLatin1Char('x'))).left(150);
    }
    void stepsAreAudited() {
        QFETCH(QString, action);
        QFETCH(bool, closedFirst);
        QFETCH(QString, entry);
        addFive(closedFirst);
        RecordingOutput output;
        // Entries already present are skipped by comparing only the tail after before.size();
        // exactly one new entry is allowed.
        const QStringList before = f->folder.auditEntries();
        run(action);
        const QStringList after = f->folder.auditEntries();
        QCOMPARE(after.mid(before.size()), QStringList{entry});
        // Exactly one Protokoll row carries the test user, so the step wrote a single row and
        // wrote it under that user.
        QCOMPARE(f->count(QStringLiteral("select count(*) from Protokoll where Benutzer = 'Kellnerin Anna'")),
                 1);
    }

    // Declined, cancelled or refused steps write no audit row (nor anything else).
    void nothingDoneNothingAudited_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("cancellation answered No") << "storno no";
        QTest::newRow("payment type kept") << "payment type kept";
        QTest::newRow("closing answered No") << "closing no";
        QTest::newRow("X-BON destination cancelled") << "x none";
        QTest::newRow("X-BON shown on screen") << "x screen";
        QTest::newRow("X-BON print dialog cancelled") << "x dialog";
        QTest::newRow("withdrawal refused by the database") << "withdrawal refused";
    }
    // Same receipt and scripting as above, but each step ends without effect; the whole audit list
    // must then stay empty.
    void nothingDoneNothingAudited() {
        QFETCH(QString, step);
        addFive();
        RecordingOutput output;
        ScriptedPrompter prompter;
        if (step == QLatin1String("storno no")) {
            prompter.expectConfirm(false);
            // Answering No makes Cancel return false.
            QVERIFY(!ReceiptActions(f->dm, fiscal).Cancel(kFive, ReceiptActions::Origin::OpenDay));
        } else if (step == QLatin1String("payment type kept")) {
            // 0 is the receipt's current type, so nothing changes.
            ReceiptActions(f->dm, fiscal).SetPaymentType(kFive, 0);
        } else if (step == QLatin1String("closing no")) {
            prompter.expectConfirm(false);
            QVERIFY(!ClosingPage(f->dm).closeRegister());
        } else if (step.startsWith(QLatin1String("x "))) {
            ClosingPage page(f->dm);
            AnsweringPrintDialog dialog;
            // With answer false the Printer case stops at the print dialog; the None and Screen
            // cases print nothing either.
            dialog.answer = false;
            page.setPrintDialog(&dialog);
            page.activate();
            page.printXBon(step == QLatin1String("x none")     ? ReportDestination::None
                           : step == QLatin1String("x screen") ? ReportDestination::Screen
                                                               : ReportDestination::Printer);
        } else {
            // Every insert into Kassenbuch is refused with that message, so save() must throw
            // EDatabaseError and leave the table empty.
            RefuseWrites(f->dm.db(), QStringLiteral("insert"), QStringLiteral("Kassenbuch"),
                         QStringLiteral("1 = 1"), QStringLiteral("Kassenbuch gesperrt"));
            CashBookPage page(f->dm);
            page.show();
            page.prepareEntry(CashEntryKind::Withdrawal);
            page.setAmount(74);
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, page.save());
            QCOMPARE(f->count(QStringLiteral("select count(*) from Kassenbuch")), 0);
        }
        QVERIFY(prompter.unexpected().isEmpty());
        // The list is compared as a whole, so the fixture setup itself must write no entry either.
        QCOMPARE(f->folder.auditEntries(), QStringList());
    }
};

QTEST_MAIN(TestClosingAudit)
#include "tst_closingaudit.moc"
