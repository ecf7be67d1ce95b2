/*
 * Drives the till's maintenance functions through the settings pages the way a user would: it
 * finds controls by object name, sets dates and checkboxes, clicks buttons and answers each prompt
 * from a ScriptedPrompter script. Every test starts in init with a fresh program folder, a clock
 * fixed at 9:00 on kToday, an opened main database and known owner and master PINs, and cleanup
 * releases them again. Receipts are seeded with plain SQL and the results are read back through
 * row counts, the prompter's shown texts, the audit entries and files under the program folder.
 * The owner-only panels appear only after toggleF2 has been answered with a PIN.
 */
#include "Languages.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "Maintenance.h"
#include "PrinterCatalog.h"
#include "SettingsPages.h"
#include "Sql.h"
#include "SqlConsole.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_datenbankinitialisieren.h"
#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QtTest>

namespace {
// Answers every printer, paper and bin query with an empty list, so SettingsPages builds without
// depending on the machine's printers.
class NoPrinters : public PrinterCatalog {
public:
    QStringList printers() const override { return {}; }
    QStringList papers(const QString&) const override { return {}; }
    QStringList bins(const QString&) const override { return {}; }
};
// Where the till would open a file in the program registered for it.
class OpenedFiles : public QObject {
    Q_OBJECT
public:
    // Local paths of every file URL handed to open, in the order they arrived.
    QStringList files;
public Q_SLOTS:
    // Called by name as the "file" URL handler registered in depExportDumpsTheSaleRows, instead of
    // the desktop opening the file.
    void open(const QUrl& url) { files << url.toLocalFile(); }
};

// Every seeded closing date and maintenance cut-off is an offset from this day, and the fixed
// clock set in init matches it.
const QDate kToday(2026, 12, 13);
// Set as the configured PIN in init; any other entry except kMasterPin is refused at the F2
// prompt.
const QString kOwnerPin = QStringLiteral("2580");
const QString kMasterPin = QStringLiteral("9753");
} // namespace

// The maintenance functions as a person reaches them on the settings pages.
class TestMaintenanceButtons : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<Tdm_datenbank> m_dm;
    NoPrinters m_printers;

    // Looks a control up by object name; qFatal stops the run with the missing name instead of a
    // later null dereference.
    template <class W> static W* child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QLatin1String(name));
        if (!c) qFatal("no control %s", name);
        return c;
    }
    // Inserts one receipt row with Status 1 whose Tagesabrechnung is midnight of the closing date;
    // id must be unique per test.
    void receipt(int id, const QDate& closing) {
        Sql::run(m_dm->db(),
                 QStringLiteral(
                     "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Tagesabrechnung, Status) "
                     "values (:pid, :pta, 1)"),
                 {{":pid", id}, {":pta", QDateTime(closing, QTime(0, 0))}});
    }
    // Counts rows of table, adding " where " plus the raw condition only when one is given, e.g.
    // count("BarverkaeufeGastro", "BarBetrag = 0.01").
    int count(const char* table, const char* where = nullptr) {
        return Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from ") + QLatin1String(table) +
                                           (where ? QStringLiteral(" where ") + QLatin1String(where) : QString()))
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
        // Both PINs must be stored before any test toggles F2, since the PIN prompts compare
        // against them.
        QVERIFY(SetConfiguredPin(kOwnerPin));
        QVERIFY(SetMasterPin(kMasterPin));
    }
    void cleanup() {
        // Released in reverse order of init, so the database goes before the clock and folder it
        // was opened under.
        m_dm.reset();
        m_clock.reset();
        m_folder.reset();
        Texts::resetToDesign();
    }

    // The receipt is 400 days old, but the chosen cut-off is only 30 days back, which is inside
    // the two-month limit named in the refusal.
    void aMoveOfRecentDataIsRefusedAfterTheBackup() {
        receipt(1, kToday.addDays(-400));
        SettingsPages pages(m_printers);
        child<QDateEdit>(pages, "dt_verschieben")->setDate(kToday.addDays(-30));
        ScriptedPrompter prompter;
        // One confirmation, answered yes, then the refusal message; any further prompt would land
        // in unexpected().
        prompter.expectConfirm(true).expectMessage();
        child<QPushButton>(pages, "btn_verschieben")->click();
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(prompter.shown().last(),
                 QStringLiteral("Sie dürfen nur Daten die schon älter als 2 Monate sind verschieben!"));
        // Exactly one .cab in Sicherungen shows the backup was written before the date check
        // refused the move.
        QCOMPARE(QDir(m_folder->file("Sicherungen")).entryList({"*.cab"}).size(), 1);
        QCOMPARE(count("BarverkaeufeGastro"), 1);
    }

    void theSpeedUpShowsItsProgressAndKeepsTheConnection() {
        // Seeds 25 receipts closed 200 down to 176 days ago (d = 0 gives -200, d = 24 gives -176),
        // all older than the 90-day cut-off.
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
        // The database must still be open after the speed-up, even with cb_intransaktion checked.
        QVERIFY(m_dm->isConnected());
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 20);
    }

    void deletingReceiptsIsRefusedInRksvMode() {
        receipt(1, kToday.addDays(-400));
        // With this setting on, deleting must be refused even for data older than the chosen date.
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        SettingsPages pages(m_printers);
        ScriptedPrompter prompter;
        prompter.expectInput(kOwnerPin).expectMessage();
        pages.toggleF2();
        child<QDateEdit>(pages, "dt_loeschen")->setDate(kToday.addDays(-365));
        child<QPushButton>(pages, "btn_loeschen")->click();
        // Only the PIN prompt and the refusal appear, so no confirmation is asked before refusing.
        QCOMPARE(prompter.shown(), (QStringList{"Input your PIN", DatabaseMaintenance::FiscalRefusal}));
        QCOMPARE(count("BarverkaeufeGastro"), 1);
    }

    // Shift+F2 shows the SQL console (and the other owner's tools) only after the owner's PIN or the
    // master PIN, whether the login option is on or not; hiding them asks nothing.
    void theConsoleShowsOnlyAfterTheOwnersPin_data() {
        QTest::addColumn<bool>("loginOn");
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("shown");
        QTest::newRow("owner's PIN, login off") << false << kOwnerPin << false << true;
        QTest::newRow("owner's PIN, login on") << true << kOwnerPin << false << true;
        QTest::newRow("master PIN") << false << kMasterPin << false << true;
        QTest::newRow("wrong PIN") << false << QStringLiteral("1111") << false << false;
        QTest::newRow("the delivered PIN, replaced") << false << QStringLiteral("1234") << false << false;
        QTest::newRow("nothing entered") << false << QString() << false << false;
        QTest::newRow("cancelled") << true << kOwnerPin << true << false;
    }
    void theConsoleShowsOnlyAfterTheOwnersPin() {
        QFETCH(bool, loginOn);
        QFETCH(QString, entered);
        QFETCH(bool, cancelled);
        QFETCH(bool, shown);
        mainWindowSettings().setValue(QStringLiteral("cb_login.Checked"), loginOn);
        SettingsPages pages(m_printers);
        ScriptedPrompter prompter;
        prompter.expectInput(entered, !cancelled);
        // A refusal message is scripted only when the PIN was neither right nor cancelled; a
        // cancelled prompt ends without any message.
        if (!shown && !cancelled) prompter.expectMessage();
        pages.toggleF2();
        // Fails if the script still holds an unused answer, i.e. the PIN prompt was never shown.
        QVERIFY(prompter.allAnswered());
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join(" | ")));
        if (!shown && !cancelled) QCOMPARE(prompter.shown().last(), QStringLiteral("Wrong PIN!"));
        // All three owner panels must share one visibility: hidden exactly when the PIN was not
        // accepted.
        for (const char* name : {"pnl_sql", "pnl_reportdesigner", "pnl_loeschen"})
            QCOMPARE(child<QWidget>(pages, name)->isHidden(), !shown);
        if (!shown) return;
        // No answers are left in the script, so any prompt on hiding would show up in
        // unexpected().
        pages.toggleF2(); // hidden again without a question
        QVERIFY(child<QWidget>(pages, "pnl_sql")->isHidden());
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // In Austrian mode the console, as the owner reaches it, refuses to rewrite a signed receipt and
    // logs the attempt; a query runs and is logged too.
    void theConsoleRefusesToRewriteASignedReceiptInRksvMode() {
        // A receipt from yesterday stands in for one already signed in RKSV mode.
        receipt(1, kToday.addDays(-1));
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        SettingsPages pages(m_printers);
        ScriptedPrompter prompter;
        prompter.expectInput(kOwnerPin).expectMessage();
        pages.toggleF2();
        const QString rewrite = QStringLiteral("update BarverkaeufeGastro set BarBetrag=0.01 where ID_Barverkaufspositionen=1");
        child<QPlainTextEdit>(pages, "me_sql")->setPlainText(rewrite);
        child<QPushButton>(pages, "btn_select")->click();
        QCOMPARE(prompter.shown().last(), SqlConsole::FiscalRefusal);
        // The refused update must leave no row changed.
        QCOMPARE(count("BarverkaeufeGastro", "BarBetrag = 0.01"), 0);
        child<QPlainTextEdit>(pages, "me_sql")->setPlainText(QStringLiteral("select * from BarverkaeufeGastro"));
        child<QPushButton>(pages, "btn_select")->click();
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(child<QTableView>(pages, "gr_sql")->model()->rowCount(), 1);
        const QStringList audit = m_folder->auditEntries();
        // The last two audit entries are the refused rewrite, then the query that ran, each with
        // its own prefix.
        QCOMPARE(audit.mid(audit.size() - 2),
                 (QStringList{SqlConsole::AuditRefusedPrefix + rewrite,
                              SqlConsole::AuditPrefix + QStringLiteral("select * from BarverkaeufeGastro")}));
    }

    void theConsoleShowsTheRowsOfAQuery() {
        for (int i = 0; i < 3; ++i)
            m_dm->audit(QStringLiteral("Eintrag %1").arg(i));
        SettingsPages pages(m_printers);
        ScriptedPrompter prompter;
        prompter.expectInput(kOwnerPin);
        pages.toggleF2();
        child<QPlainTextEdit>(pages, "me_sql")
            ->setPlainText(QStringLiteral("select Aufzeichnung from Protokoll"));
        child<QPushButton>(pages, "btn_select")->click();
        auto* grid = child<QTableView>(pages, "gr_sql");
        QCOMPARE(grid->model()->rowCount(), 3);
        // Row 2, column 0 is the third entry written, "Eintrag 2".
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("Eintrag 2"));
    }

    // "DEP Export" runs the dump's statement in the console (memo and grid show it), writes
    // Sicherungen/DEP_131.csv and opens it; with no sale rows it writes and opens nothing.
    void depExportDumpsTheSaleRows_data() {
        QTest::addColumn<int>("rows");
        QTest::newRow("two rows") << 2;
        QTest::newRow("no rows") << 0;
    }
    void depExportDumpsTheSaleRows() {
        QFETCH(int, rows);
        for (int i = 1; i <= rows; ++i)
            receipt(i, kToday.addDays(-1));
        OpenedFiles opened;
        // Sends every file URL the export opens to opened.open instead of a real program; removed
        // right after the click so later tests use the default handling.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
        SettingsPages pages(m_printers);
        ScriptedPrompter prompter;
        prompter.expectInput(kOwnerPin);
        pages.toggleF2();
        child<QPushButton>(pages, "btn_depexport")->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(prompter.unexpected().isEmpty());
        QCOMPARE(child<QPlainTextEdit>(pages, "me_sql")->toPlainText(),
                 QStringLiteral("select * from Barverkaeufegastro order by ID_Barverkaufspositionen desc "));
        QCOMPARE(child<QTableView>(pages, "gr_sql")->model()->rowCount(), rows);
        const QString dump = m_folder->file("Sicherungen/DEP_131.csv");
        // No sale rows means no DEP_131.csv at all, not an empty one.
        QCOMPARE(QFile::exists(dump), rows > 0);
        QCOMPARE(opened.files, rows > 0 ? QStringList{dump} : QStringList{});
        if (rows > 0) {
            QFile f(dump);
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QList<QByteArray> lines = f.readAll().split('\n');
            QVERIFY(lines.first().startsWith("ID_Barverkaufspositionen;"));
            // Receipts were seeded with ids 1..rows and sorted descending, so for two rows the
            // first data row is id 2.
            QVERIFY(lines.at(1).startsWith("2;")); // newest first
        }
    }

    void theInitialisationDialogTakesItsLanguageTexts() {
        // LoadTexts(3) reads Englisch.ini from the program folder, so the delivered file has to be
        // copied there first.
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
