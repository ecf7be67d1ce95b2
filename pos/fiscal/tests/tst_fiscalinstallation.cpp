// The fiscal modes as the till installs them: FiscalInstallation puts FiscalModes behind the sale's,
// the receipt's and the cash book's seams for its lifetime, and its start checks speak through the
// main window's notice and the sale window's card-reader label.
#include "FiscalInstallation.h"
#include "MainWindowSettings.h"
#include "RksvMessages.h"
#include "RksvTestSupport.h"
#include <QLabel>
#include <QtTest>

using namespace RksvTest;

namespace {
// The two windows' labels the start checks use, by their names.
struct Windows {
    QWidget main;
    QWidget sale;
    QLabel* notice = new QLabel(&main);
    QLabel* reader = new QLabel(&sale);
    Windows() {
        notice->setObjectName(QStringLiteral("lbl_rksvhinweis"));
        notice->hide();
        reader->setObjectName(QStringLiteral("lbl_kartenleseratrust"));
        reader->setText(RksvText::readerWaiting);
        main.show();
    }
};
} // namespace

class TestFiscalInstallation : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void theSeamsAreTheFiscalModesForTheInstallationsLifetime() {
        Till t;
        Windows w;
        {
            FiscalInstallation fiscal(t.dm(), &w.main, &w.sale);
            QCOMPARE(&FiscalStep::instance(), static_cast<FiscalStep*>(&fiscal.modes()));
            QCOMPARE(&ReceiptFiscalProvider::instance(), static_cast<ReceiptFiscalProvider*>(&fiscal.modes()));
            QCOMPARE(&CashBookFiscal::instance(), static_cast<CashBookFiscal*>(&fiscal.modes()));
            QCOMPARE(FiscalModes::installed(), &fiscal.modes());
        }
        QVERIFY(FiscalModes::installed() == nullptr);
        QVERIFY(dynamic_cast<FiscalModes*>(&FiscalStep::instance()) == nullptr);
        QVERIFY(dynamic_cast<FiscalModes*>(&ReceiptFiscalProvider::instance()) == nullptr);
        QVERIFY(dynamic_cast<FiscalModes*>(&CashBookFiscal::instance()) == nullptr);
    }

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
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral("KASSE-1"));
        Till::setFaults(faults);
        if (!ready) t.prompter().expectMessage();
        FiscalInstallation fiscal(t.dm(), &w.main, &w.sale);
        fiscal.runStartChecks();

        QCOMPARE(w.notice->isVisible(), !ready);
        QCOMPARE(w.notice->text(), RksvText::readingCardNotice);
        QCOMPARE(w.reader->text(), ready ? RksvText::readerReady : RksvText::readerWaiting);
        QCOMPARE(fiscal.modes().modes().rksvCardReady, ready);
        // The fields read from the card are kept in the settings for the next start.
        const QString key = saleWindowSettings().text(QStringLiteral("ed_benutzerschluessel.Text"));
        QCOMPARE(key.isEmpty(), !ready);
        if (ready) QCOMPARE(key, fiscal.modes().card().userKey);
        // A booking asks the card first: refused with a failed check.
        if (!ready) t.prompter().expectMessage();
        QCOMPARE(FiscalStep::instance().readyForReceipt(false), ready);
    }
};

QTEST_MAIN(TestFiscalInstallation)
#include "tst_fiscalinstallation.moc"
