#include "Languages.h"
#include "MainWindowSettings.h"
#include "Maintenance.h"
#include "PrinterCatalog.h"
#include "SettingsPages.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_datenbankinitialisieren.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace {
class NoPrinters : public PrinterCatalog {
public:
    QStringList printers() const override { return {}; }
    QStringList papers(const QString&) const override { return {}; }
    QStringList bins(const QString&) const override { return {}; }
};
const QDate kToday(2026, 12, 13);
} // namespace

// The maintenance functions as a person reaches them on the settings pages.
class TestMaintenanceButtons : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<Tdm_datenbank> m_dm;
    NoPrinters m_printers;

    template <class W> static W* child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QLatin1String(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    void receipt(int id, const QDate& closing) {
        Sql::run(m_dm->db(),
                 QStringLiteral(
                     "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Tagesabrechnung, Status) "
                     "values (:pid, :pta, 1)"),
                 {{":pid", id}, {":pta", QDateTime(closing, QTime(0, 0))}});
    }
    int count(const char* table) {
        return Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from ") + QLatin1String(table))
            .toInt();
    }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<TempProgramFolder>(false);
        m_clock = std::make_unique<ScopedClock>(QDateTime(kToday, QTime(9, 0)));
        m_dm = std::make_unique<Tdm_datenbank>();
        m_dm->openMain();
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }
    void cleanup() {
        m_dm.reset();
        m_clock.reset();
        m_folder.reset();
        Texts::resetToDesign();
    }

    void aMoveOfRecentDataIsRefusedAfterTheBackup() {
        receipt(1, kToday.addDays(-400));
        SettingsPages pages(m_printers);
        child<QDateEdit>(pages, "dt_verschieben")->setDate(kToday.addDays(-30));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        child<QPushButton>(pages, "btn_verschieben")->click();
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(prompter.shown().last(),
                 QStringLiteral("Sie dürfen nur Daten die schon älter als 2 Monate sind verschieben!"));
        QCOMPARE(QDir(m_folder->file("Sicherungen")).entryList({"*.cab"}).size(), 1);
        QCOMPARE(count("BarverkaeufeGastro"), 1);
    }

    void theSpeedUpShowsItsProgressAndKeepsTheConnection() {
        for (int d = 0; d < 25; ++d)
            receipt(d + 1, kToday.addDays(-200 + d));
        SettingsPages pages(m_printers);
        child<QDateEdit>(pages, "dt_beschleunigen")->setDate(kToday.addDays(-90));
        child<QCheckBox>(pages, "cb_intransaktion")->setChecked(true);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        child<QPushButton>(pages, "btn_beschleunigen")->click();
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(prompter.shown().last(), QStringLiteral("Kasse wurde erfolgreich beschleunigt."));
        QCOMPARE(child<QLabel>(pages, "lbl_fortschritt")->text(),
                 QStringLiteral("Beschleunigung erfolgreich abgeschlossen"));
        auto* bar = child<QProgressBar>(pages, "pb_fortschritt");
        QCOMPARE(bar->value(), bar->maximum());
        QVERIFY(m_dm->isConnected());
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 20);
    }

    void deletingReceiptsIsRefusedInRksvMode() {
        receipt(1, kToday.addDays(-400));
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        SettingsPages pages(m_printers);
        pages.toggleF2();
        child<QDateEdit>(pages, "dt_loeschen")->setDate(kToday.addDays(-365));
        ScriptedPrompter prompter;
        prompter.expectMessage();
        child<QPushButton>(pages, "btn_loeschen")->click();
        QCOMPARE(prompter.shown(), QStringList{DatabaseMaintenance::FiscalRefusal});
        QCOMPARE(count("BarverkaeufeGastro"), 1);
    }

    void theConsoleShowsTheRowsOfAQuery() {
        for (int i = 0; i < 3; ++i)
            m_dm->audit(QStringLiteral("Eintrag %1").arg(i));
        SettingsPages pages(m_printers);
        pages.toggleF2();
        child<QPlainTextEdit>(pages, "me_sql")
            ->setPlainText(QStringLiteral("select Aufzeichnung from Protokoll"));
        child<QPushButton>(pages, "btn_select")->click();
        auto* grid = child<QTableView>(pages, "gr_sql");
        QCOMPARE(grid->model()->rowCount(), 3);
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("Eintrag 2"));
    }

    void theInitialisationDialogTakesItsLanguageTexts() {
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/Englisch.ini"), m_folder->file("Englisch.ini")));
        LoadTexts(3);
        Tfrm_datenbankinitialisieren dialog(*m_dm, false);
        QCOMPARE(child<QPushButton>(dialog, "btn_allesloeschen")->text(), QStringLiteral("Delete all data"));
        QCOMPARE(child<QPushButton>(dialog, "btn_artikel")->text(), QStringLiteral("2 Delete articles"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Empty the database for a fresh start"));
    }
};

QTEST_MAIN(TestMaintenanceButtons)
#include "tst_maintenancebuttons.moc"
