// The German mode in the till's windows: the TSE page shows what the start read, locks the settings
// after a start and opens them with Shift+F2, "TSE initialisieren" starts a TSE that came later, and
// switching the mode on switches the cash book on.
#include "FiscalInstallation.h"
#include "MainWindowSettings.h"
#include "TseCredentials.h"
#include "TseFixture.h"
#include "dsfinvk/DsfinvkExport.h"
#include "DsfinvkExportPanel.h"
#include "KassenSichVPage.h"
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
struct Windows {
    QWidget main;
    QWidget sale;
    KassenSichVPage* page = new KassenSichVPage(&sale);
    template <class W> W* named(const char* name) { return page->findChild<W*>(QLatin1String(name)); }
};

void switchKassenSichV(bool on) {
    saleWindowSettings().setValue(QStringLiteral("sw_kassensichv.StateOn"), on);
}
} // namespace

class TestFiscalPagesTse : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { useGermanLocalTime(); }

    void theStartShowsTheTseAndLocksItsSettings() {
        TseFixture f;
        Windows w;
        switchKassenSichV(true);
        f.makeTse();
        FiscalInstallation fiscal(f.dm, &w.main, &w.sale);
        w.page->visitShown();
        fiscal.runStartChecks();

        const TseState& state = fiscal.modes().kassenSichV()->state();
        QCOMPARE(w.named<QLabel>("lbl_tsestatus")->text(), TseStateOk);
        QCOMPARE(w.named<QLineEdit>("ed_seriennummer")->text(), state.serialNumber);
        QVERIFY(!state.serialNumber.isEmpty());
        QCOMPARE(w.named<QCheckBox>("sw_kassensichv")->text(), QStringLiteral("TSE aktiviert"));
        QVERIFY(!w.named<QCheckBox>("sw_kassensichv")->isEnabled());
        QVERIFY(!w.named<QWidget>("pnl_tse")->isEnabled());
        QVERIFY(w.named<QCheckBox>("cb_zeitaktualisieren")->isHidden());
        // The wait window has gone.
        for (QWidget* top : QApplication::topLevelWidgets())
            QVERIFY2(!top->isVisible() || top->objectName() != QLatin1String("Tfrm_wartefenster"),
                     "wait window");
        QVERIFY(f.prompter.shown().isEmpty());

        w.page->revealTseSettings();
        QVERIFY(w.named<QCheckBox>("sw_kassensichv")->isEnabled());
        QVERIFY(w.named<QWidget>("pnl_tse")->isEnabled());
        QVERIFY(!w.named<QCheckBox>("cb_zeitaktualisieren")->isHidden());
        QVERIFY(!w.named<QCheckBox>("cb_fehlfunktionaufrechnung")->isHidden());
    }

    void aTseThatCameLaterIsStartedByTheButton() {
        TseFixture f;
        Windows w;
        switchKassenSichV(true);
        FiscalInstallation fiscal(f.dm, &w.main, &w.sale);
        f.prompter.expectMessage(); // no TSE drive
        fiscal.runStartChecks();
        QCOMPARE(w.named<QLabel>("lbl_tsestatus")->text(), TseStateNotOk);
        QVERIFY(!FiscalStep::instance().logsOrders());

        f.makeTse();
        w.named<QPushButton>("btn_neuekarte2")->click();
        QCOMPARE(w.named<QLabel>("lbl_tsestatus")->text(), TseStateOk);
        QVERIFY(FiscalStep::instance().logsOrders());
        QCOMPARE(f.prompter.shown().size(), 1);
    }

    void switchingTheModeOnSwitchesTheCashBookOn() {
        TseFixture f;
        Windows w;
        switchKassenSichV(false);
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), false);
        w.page->visitShown();
        w.page->revealTseSettings();
        w.named<QCheckBox>("sw_kassensichv")->click();
        QVERIFY(saleWindowSettings().checked(QStringLiteral("sw_kassensichv.StateOn")));
        QVERIFY(saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn")));
        // Switching it off leaves the cash book as it is.
        w.named<QCheckBox>("sw_kassensichv")->click();
        QVERIFY(!saleWindowSettings().checked(QStringLiteral("sw_kassensichv.StateOn")));
        QVERIFY(saleWindowSettings().checked(QStringLiteral("sw_kassenbuch.StateOn")));
    }

    // PUK, time-administration PIN and password: empty fields with a placeholder, a value typed goes
    // into the owner-only credentials file (never among the settings) and is not shown again; leaving
    // the field empty keeps what is stored.
    void credentialsAreStoredButNeverShown_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("PUK") << "ed_puk"
                             << "654321";
        QTest::newRow("time-administration PIN") << "ed_zeitpin"
                                                 << "97531";
        QTest::newRow("password") << "ed_passwort"
                                  << "GeheimesTSEwort9";
    }
    void credentialsAreStoredButNeverShown() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        TseFixture f;
        Windows w;
        const QString key = field + QStringLiteral(".Text");
        const QString delivered = TseCredentials::value(key);
        QVERIFY(!delivered.isEmpty());
        w.page->visitShown();
        w.page->revealTseSettings();
        QLineEdit* edit = w.page->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(edit->placeholderText(), QStringLiteral("unverändert"));

        Q_EMIT edit->editingFinished(); // left empty: nothing changes
        QCOMPARE(TseCredentials::value(key), delivered);

        QTest::keyClicks(edit, typed);
        Q_EMIT edit->editingFinished();
        QCOMPARE(TseCredentials::value(key), typed);
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(QFile::permissions(TseCredentials::path()) & 0x0077, QFileDevice::Permissions());
        QVERIFY(!saleWindowSettings().isStored(key)); // not among the general settings

        w.page->visitShown();
        QVERIFY(edit->text().isEmpty());
        QCOMPARE(TseCredentials::value(key), typed);
    }

    // "Export TSE": the folder typed is stored, the archive lands there under its real name, and the
    // option to delete the exported data starts unticked.
    void theTseExportWritesIntoTheTypedFolder() {
        TseFixture f;
        Windows w;
        switchKassenSichV(true);
        f.makeTse();
        FiscalInstallation fiscal(f.dm, &w.main, &w.sale);
        fiscal.runStartChecks();
        w.page->visitShown();
        QVERIFY(!w.named<QCheckBox>("cb_tse_leeren")->isChecked());
        QTemporaryDir out;
        QLineEdit* folder = w.named<QLineEdit>("ed_tar");
        folder->clear();
        QTest::keyClicks(folder, out.path());
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_tar.Text")), out.path());
        f.prompter.expectMessage();
        w.named<QPushButton>("btn_tse_export")->click();
        QCOMPARE(f.prompter.shown(),
                 QStringList{QStringLiteral("Die Datei Export_010920231405.tar finden Sie im Ordner: ") +
                             out.path()});
        QVERIFY(QFileInfo(out.filePath(QStringLiteral("Export_010920231405.tar"))).size() > 0);
        QVERIFY(w.named<QPushButton>("btn_tse_export")->isEnabled());
    }

    // "Export DSFinV-K": folder and period are stored as typed, the period opens on the current year
    // when none is stored, and the export writes the files and their description into the folder.
    void theDsfinvkExportWritesThePeriodIntoTheTypedFolder() {
        TseFixture f;
        Windows w;
        switchKassenSichV(true);
        saleWindowSettings().setValue(QStringLiteral("ed_dsfinv_von.Text"), QString());
        saleWindowSettings().setValue(QStringLiteral("ed_dsfinv_bis.Text"), QString());
        w.page->visitShown();
        QCOMPARE(w.named<QDateEdit>("ed_dsfinv_von")->date(), QDate(2023, 1, 1));
        QCOMPARE(w.named<QDateEdit>("ed_dsfinv_bis")->date(), QDate(2023, 9, 1));
        int asked = 0;
        w.page->dsfinvkExport()->setRegisterFilterSource([&asked] {
            ++asked;
            return 1;
        });
        QTemporaryDir out;
        QLineEdit* folder = w.named<QLineEdit>("ed_dsfinv");
        folder->clear();
        QTest::keyClicks(folder, out.path());
        w.named<QDateEdit>("ed_dsfinv_von")->setDate(QDate(2023, 8, 1));
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_dsfinv.Text")), out.path());
        QCOMPARE(saleWindowSettings().text(QStringLiteral("ed_dsfinv_von.Text")),
                 QStringLiteral("01.08.2023"));
        f.prompter.expectMessage();
        w.named<QPushButton>("btn_dsfinv_export")->click();
        QCOMPARE(f.prompter.shown(), QStringList{DsfinvkExport::MsgDone + out.path()});
        QCOMPARE(asked, 1);
        for (const char* file : {"lines.csv", "transactions.csv", "cash_per_currency.csv", "index.xml"})
            QVERIFY2(QFileInfo::exists(out.filePath(QLatin1String(file))), file);
        // Read again at the next visit as stored.
        w.named<QDateEdit>("ed_dsfinv_von")->setDate(QDate(2020, 1, 1));
        saleWindowSettings().setValue(QStringLiteral("ed_dsfinv_von.Text"), QStringLiteral("01.08.2023"));
        w.page->visitShown();
        QCOMPARE(w.named<QDateEdit>("ed_dsfinv_von")->date(), QDate(2023, 8, 1));
    }
};

QTEST_MAIN(TestFiscalPagesTse)
#include "tst_fiscalpages_tse.moc"
