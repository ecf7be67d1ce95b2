// The fiscal modes as the till installs them: FiscalInstallation puts FiscalModes behind the sale's,
// the receipt's and the cash book's seams for its lifetime, and its start checks speak through the
// main window's notice and the sale window's card-reader label.
#include "FiscalInstallation.h"
#include "MainWindowSettings.h"
#include "Login.h"
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include "RksvZeroReceipts.h"
#include "Sql.h"
#include "RksvPage.h"
#include "Tfrm_nullbelegwaehlen.h"
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace RksvTest;

namespace {
// The two windows' labels the start checks use, by their names.
struct Windows {
    QWidget main;
    QWidget sale;
    // Members are built in declaration order, so `main` and `sale` exist before these labels are
    // parented to them. The widgets own the labels and delete them.
    QLabel* notice = new QLabel(&main);
    QLabel* reader = new QLabel(&sale);
    Windows() {
        notice->setObjectName(QStringLiteral("lbl_rksvhinweis"));
        // The notice starts hidden, so seeing it visible later means the start checks showed it.
        notice->hide();
        reader->setObjectName(QStringLiteral("lbl_kartenleseratrust"));
        // The reader label starts at `readerWaiting`, so a failed check that leaves it alone still
        // matches `readerWaiting` in the comparison.
        reader->setText(RksvText::readerWaiting);
        // The main window is shown because `isVisible()` of a child stays false while its parent
        // is hidden.
        main.show();
    }
};

// The sale window's table as "0 Belege" uses it: the appended position is booked through the fiscal
// step the way the booking does, and a failed booking is reported.
struct TableHost : RksvZeroReceiptHost {
    // Only a reference to the till is kept, so the Till must outlive the host.
    explicit TableHost(Till& till) : t(till) {}
    Till& t;
    bool hasPositions = false;
    QList<ArticleRecord> appended;
    void setKassenIdEnabled(bool) override {}
    bool tableHasPositions() override { return hasPositions; }
    std::optional<RksvZeroKind> chooseKind() override { return std::nullopt; }
    void appendPosition(const ArticleRecord& article) override { appended << article; }
    // A receipt is refused before any database work when the fiscal step is not ready. Otherwise
    // the row is inserted and signed in one transaction that is committed only after
    // `recordReceipt` returns. A PosError skips the commit and goes to the Prompter as a message,
    // where the test's expected messages can see it.
    bool book() override {
        if (!FiscalStep::instance().readyForReceipt(false)) return false;
        try {
            Transaction tx(t.db());
            FiscalReceipt r;
            r.periode = 20240301;
            r.nummer = 1;
            r.bookingTime = t.clock().now();
            // The row is inserted before `recordReceipt`. This row, key {1, 20240301, 1}, is the
            // one whose JWSSignatur the zero-receipt test reads afterwards.
            t.insertReceipt(r.nummer, r.bookingTime, 0, {}, {});
            FiscalStep::instance().recordReceipt(r);
            tx.commit();
            return true;
        } catch (const PosError& e) {
            Prompter::instance().message(e.message());
            return false;
        }
    }
};

// Presses a button of the choice dialog once it shows.
void pressInChoice(const QString& button) {
    // The dialog is modal and opens inside the call under test, which blocks. A timer on `qApp`
    // therefore polls every 20 ms from the dialog's event loop. It stops and deletes itself the
    // first time a choice dialog is active.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, button] {
        auto* dialog = qobject_cast<Tfrm_nullbelegwaehlen*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        dialog->findChild<QPushButton*>(button)->click();
    });
    timer->start(20);
}
} // namespace

class TestFiscalInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Inside the inner scope all three seams hand out the installation's FiscalModes object, and
    // `installed()` points at it. After the destructor runs, `installed()` is null and none of the
    // seams is a FiscalModes any more.
    void theSeamsAreTheFiscalModesForTheInstallationsLifetime() {
        Till t;
        Windows w;
        {
            FiscalInstallation fiscal(t.dm(), &w.main, &w.sale);
            // `static_cast` to each seam's base gives the address of that base inside the modes
            // object, so the comparison holds even where the bases sit at different offsets.
            QCOMPARE(&FiscalStep::instance(), static_cast<FiscalStep*>(&fiscal.modes()));
            QCOMPARE(&ReceiptFiscalProvider::instance(), static_cast<ReceiptFiscalProvider*>(&fiscal.modes()));
            QCOMPARE(&CashBookFiscal::instance(), static_cast<CashBookFiscal*>(&fiscal.modes()));
            QCOMPARE(FiscalModes::installed(), &fiscal.modes());
        }
        QVERIFY(FiscalModes::installed() == nullptr);
        // A null `dynamic_cast` shows the seam is not a FiscalModes of any kind, not merely a
        // different one.
        QVERIFY(dynamic_cast<FiscalModes*>(&FiscalStep::instance()) == nullptr);
        QVERIFY(dynamic_cast<FiscalModes*>(&ReceiptFiscalProvider::instance()) == nullptr);
        QVERIFY(dynamic_cast<FiscalModes*>(&CashBookFiscal::instance()) == nullptr);
    }

    // The faults string goes to `Till::setFaults` before installation. The `ready` column is the
    // outcome the card check should reach.
    void startChecksShowTheCardAndKeepItsFields_data() {
        QTest::addColumn<QString>("faults");
        QTest::addColumn<bool>("ready");
        QTest::newRow("card ready") << "" << true;
        QTest::newRow("no card") << "check_card=2" << false;
    }
    void startChecksShowTheCardAndKeepItsFields() {
        QFETCH(QString, faults);
        QFETCH(bool, ready);
        Till t;
        Windows w;
        // Settings are written before the installation is built, so the start checks find RKSV
        // switched on and a Kassen-ID.
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral("KASSE-1"));
        Till::setFaults(faults);
        // On a failed check exactly one message is expected from the Prompter.
        if (!ready) t.prompter().expectMessage();
        FiscalInstallation fiscal(t.dm(), &w.main, &w.sale);
        fiscal.runStartChecks();

        QCOMPARE(w.notice->isVisible(), !ready);
        // The notice carries `readingCardNotice` in both rows, even when it stays hidden.
        QCOMPARE(w.notice->text(), RksvText::readingCardNotice);
        QCOMPARE(w.reader->text(), ready ? RksvText::readerReady : RksvText::readerWaiting);
        QCOMPARE(fiscal.modes().modes().rksvCardReady, ready);
        // The fields read from the card are kept in the settings for the next start.
        const QString key = saleWindowSettings().text(QStringLiteral("ed_benutzerschluessel.Text"));
        QCOMPARE(key.isEmpty(), !ready);
        if (ready) QCOMPARE(key, fiscal.modes().card().userKey);
        // A failed check stops no sale: the receipts are then made as by a failed signature device.
        QVERIFY(FiscalStep::instance().readyForReceipt(false));
    }

    // No `Windows` is used here. The page is a child of the sale window, and the reader label
    // checked is the page's own `lbl_kartenleseratrust`.
    void thePageShowsTheCardAndNewCardEmptiesIt() {
        Till t;
        QWidget main;
        QWidget sale;
        auto* page = new RksvPage(&sale);
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral("KASSE-1"));
        FiscalInstallation fiscal(t.dm(), &main, &sale);
        fiscal.runStartChecks();
        const RksvCardState& card = fiscal.modes().card();
        auto field = [&](const char* name) { return page->findChild<QLineEdit*>(QLatin1String(name))->text(); };
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("lbl_kartenleseratrust"))->text(), RksvText::readerReady);
        // The AES key shows only after the owner's PIN: not after a wrong one.
        QVERIFY(!card.userKey.isEmpty());
        QCOMPARE(field("ed_benutzerschluessel"), QString());
        // `SetConfiguredPin` returns true once the PIN 2580 is stored.
        QVERIFY(SetConfiguredPin(QStringLiteral("2580")));
        auto* showKey = page->findChild<QPushButton*>(QStringLiteral("btn_schluesselanzeigen"));
        // The Prompter answers the PIN prompt with 1111 and then expects one message. `shown()`
        // records the prompt and the message in order.
        t.prompter().expectInput(QStringLiteral("1111")).expectMessage();
        showKey->click();
        QCOMPARE(t.prompter().shown(), (QStringList{"Input your PIN", "Wrong PIN!"}));
        QCOMPARE(field("ed_benutzerschluessel"), QString());
        // With the right PIN nothing else is prompted. The key, certificate serial and validity
        // text then fill from the card state.
        t.prompter().expectInput(QStringLiteral("2580"));
        showKey->click();
        QCOMPARE(field("ed_benutzerschluessel"), card.userKey);
        QCOMPARE(field("ed_zertifikatseriennummerhex"), card.certSerialHex);
        QCOMPARE(page->findChild<QLabel*>(QStringLiteral("lbl_kartengueltigkeit"))->text(), card.validityShown);
        QVERIFY(!card.validityShown.isEmpty());

        // "New card" shows the `newCard` message. It clears the certificate serial from the
        // settings but keeps the user key and the Kassen-ID. It also writes exactly one
        // `newCardAudit` row to Protokoll.
        t.prompter().expectMessage();
        page->findChild<QPushButton*>(QStringLiteral("btn_neuekarte"))->click();
        QCOMPARE(t.prompter().shown().last(), RksvText::newCard);
        // The key is the register's: a new card keeps it.
        QCOMPARE(field("ed_benutzerschluessel"), card.userKey);
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_benutzerschluessel.Text")), card.userKey);
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_zertifikatseriennummerhex.Text")), QString());
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_kassenID.Text")), QStringLiteral("KASSE-1"));
        QCOMPARE(Sql::scalar(t.db(), QStringLiteral("select count(*) from Protokoll where Aufzeichnung = :a"),
                             {{":a", RksvText::newCardAudit}})
                     .toInt(),
                 1);
    }

    // `button` is the choice-dialog button to press; empty means none is pressed. `confirms`
    // answers one confirmation with yes. `booked` is the result of `runZeroReceipts`. `idEnabled`
    // is the expected state of the Kassen-ID field and its setting. `lastMessage` is the last text
    // shown, empty for none, and "done" is turned into the start receipt's done message.
    void zeroReceiptsFromThePage_data() {
        QTest::addColumn<QString>("kassenId");
        QTest::addColumn<bool>("hasPositions");
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<bool>("booked");
        QTest::addColumn<bool>("idEnabled");
        QTest::addColumn<QString>("lastMessage");
        QTest::newRow("Kassen-ID with underscore")
            << "KASSE_1" << false << "" << false << false << true << RksvText::kassenIdInvalid;
        QTest::newRow("table with positions")
            << "KASSE-1" << true << "" << false << false << false << RksvZeroReceipts::tableNotEmpty;
        QTest::newRow("choice cancelled") << "KASSE-1" << false << "btn_abbrechen" << false << false << false << "";
        QTest::newRow("start receipt") << "KASSE-1" << false << "btn_startbeleg" << true << true << false
                                       << "done"; // names the program folder: made in the test
        QTest::newRow("month receipt without chain") << "KASSE-1" << false << "btn_monatsbeleg" << true << false
                                                     << false << RksvText::noPreviousReceipt;
    }
    void zeroReceiptsFromThePage() {
        QFETCH(QString, kassenId);
        QFETCH(bool, hasPositions);
        QFETCH(QString, button);
        QFETCH(bool, confirms);
        QFETCH(bool, booked);
        QFETCH(bool, idEnabled);
        QFETCH(QString, lastMessage);
        Till t;
        QWidget main;
        QWidget sale;
        auto* page = new RksvPage(&sale);
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), kassenId);
        FiscalInstallation fiscal(t.dm(), &main, &sale);
        // Instead of running start checks, the modes get a ready card for this row's Kassen-ID.
        fiscal.modes().setCard(t.readyCard(kassenId));
        TableHost table(t);
        table.hasPositions = hasPositions;
        // Expectations and the button press are queued before the call, because `runZeroReceipts`
        // blocks in its dialogs.
        if (confirms) t.prompter().expectConfirm(true);
        if (!lastMessage.isEmpty()) t.prompter().expectMessage();
        if (!button.isEmpty()) pressInChoice(button);

        if (lastMessage == QLatin1String("done")) lastMessage = RksvZeroReceipts::doneMessage(RksvZeroKind::Start);
        QCOMPARE(page->runZeroReceipts(table), booked);
        // When nothing was shown the compared value is an empty string. This matches the cancelled
        // row's empty `lastMessage`.
        QCOMPARE(t.prompter().shown().isEmpty() ? QString() : t.prompter().shown().constLast(), lastMessage);
        QCOMPARE(page->findChild<QLineEdit*>(QStringLiteral("ed_kassenID"))->isEnabled(), idEnabled);
        QCOMPARE(saleWindowSettings().checked(QStringLiteral("ed_kassenID.Enabled")), idEnabled);
        // The Prompter saw nothing beyond the queued expectations.
        QVERIFY(t.prompter().unexpected().isEmpty());
        QString startJws;
        if (booked) {
            // The booked start receipt must verify against the ready card's certificate. Field 12
            // of its underscore-split payload must be the chain value derived from the Kassen-ID.
            startJws = t.rowsOf({1, 20240301, 1}).value(0).value(QStringLiteral("JWSSignatur")).toString();
            QVERIFY(verifyJws(startJws, t.readyCard().certificateText));
            QCOMPARE(jwsPayload(startJws).split(QLatin1Char('_')).value(12), expectedChainValue(kassenId));
            QCOMPARE(table.appended.value(0).Artikel, QStringLiteral("STARTBELEG"));
        }
        // The start mode ends with "0 Belege": the next receipt is a normal one and needs the chain.
        QVERIFY(FiscalStep::instance().readyForReceipt(false));
        // The transaction is never committed. It ends with the test's scope.
        Transaction tx(t.db());
        FiscalReceipt next;
        next.periode = 20240301;
        next.nummer = 2;
        next.bookingTime = t.clock().now();
        t.insertReceipt(2, next.bookingTime, 0, {}, {});
        // After a start receipt, receipt 2 chains to the start receipt's JWS: field 12 is derived
        // from `startJws`. Without one, signing must throw PosError with `noPreviousReceipt`, and
        // reaching `QFAIL` means a receipt was signed without a chain.
        if (booked) {
            FiscalStep::instance().recordReceipt(next);
            const QString jws = t.rowsOf({1, 20240301, 2}).value(0).value(QStringLiteral("JWSSignatur")).toString();
            QCOMPARE(jwsPayload(jws).split(QLatin1Char('_')).value(12), expectedChainValue(startJws));
        } else {
            try {
                FiscalStep::instance().recordReceipt(next);
                QFAIL("a receipt without chain was signed");
            } catch (const PosError& e) {
                QCOMPARE(e.message(), RksvText::noPreviousReceipt);
            }
        }
    }
};

QTEST_MAIN(TestFiscalInstallation)
#include "tst_fiscalinstallation.moc"
