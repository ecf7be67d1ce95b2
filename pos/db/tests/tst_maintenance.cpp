/*
 * Tests the database maintenance, initialisation and SQL console code against a real main
 * database, opened in a temporary program folder under a clock fixed at kToday. Each test seeds
 * rows through the receipt and cashBook helpers and scripts the prompter's answers before it runs
 * one operation. It then checks the return value, the texts shown, the row counts in the live and
 * archive tables, the backup files and the audit entries. init builds the folder, clock and
 * database in that order for every test, and cleanup releases them in reverse.
 */
#include "Errors.h"
#include "Initialisation.h"
#include "Maintenance.h"
#include "Sql.h"
#include "SqlConsole.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QtTest>

namespace {
// The ScopedClock in init makes the code under test see this day at 10:00, so cut dates follow
// from it: kToday minus 365 days is 13.12.2025, and minus 100 days is 04.09.2026.
const QDate kToday(2026, 12, 13);

// Stands in as the MaintenanceHost and records every progress call, so a test can compare the
// texts in order and the last step pair.
struct Progress : MaintenanceHost {
    QStringList texts;
    QList<QPair<int, int>> steps;
    void showProgressText(const QString& t) override { texts << t; }
    void showProgress(int p, int m) override { steps << qMakePair(p, m); }
};
} // namespace

// Each slot is one scenario on a fresh database; the _data slots feed rows of inputs and expected
// results to the slot of the same name without the suffix.
class TestMaintenance : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Pins the current time so that the two-month and one-year checks and the dates in audit texts
    // are the same on every run.
    std::unique_ptr<ScopedClock> m_clock;
    // Main database handle, opened again in every init so that no rows carry over between tests.
    std::unique_ptr<Tdm_datenbank> m_dm;
    // One counter gives ids to both receipts and cash book rows; init resets it, so the first
    // receipt of each test has id 1 and signature sig1.
    int m_nextId = 1;

    // One receipt line of a closed day (status 1) or an open one (status 0).
    void receipt(const QDate& closing, int status = 1) {
        // Erfassung is noon of the closing day and Tagesabrechnung is its midnight; the id fills
        // both ID_Barverkaufspositionen and Barverkauf_nr, and the signature is built from it,
        // e.g. id 3 gives 'sig3'.
        Sql::run(m_dm->db(),
                 QStringLiteral(
                     "insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Barverkauf_nr, "
                     "Erfassung, Tagesabrechnung, Status, JWSSignatur) values (:pid, 1, :pid, :perf, :pta, "
                     ":pstatus, :psig)"),
                 {{":pid", m_nextId},
                  {":perf", QDateTime(closing, QTime(12, 0))},
                  {":pta", QDateTime(closing, QTime(0, 0))},
                  {":pstatus", status},
                  {":psig", QStringLiteral("sig%1").arg(m_nextId)}});
        // Incremented only after the binding list, because all three uses above must see the same
        // id.
        ++m_nextId;
    }
    // One cash book income of 10 with Vorgang 'Bar' at midnight of the given day; its id comes
    // from the shared counter.
    void cashBook(const QDate& day) {
        Sql::run(m_dm->db(),
                 QStringLiteral(
                     "insert into Kassenbuch (Firma, ID_Kassenbuch, Datum, Vorgang, EinnahmenBrutto) values "
                     "(1, :pid, :pdatum, 'Bar', 10)"),
                 {{":pid", m_nextId++}, {":pdatum", QDateTime(day, QTime(0, 0))}});
    }
    // Builds "select count(*) from T" plus " where W" only when a condition is given. Both parts
    // are pasted into the SQL text, so only literals written in this file go there.
    int count(const QString& table, const QString& where = QString()) {
        return Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from ") + table +
                                           (where.isEmpty() ? QString() : QStringLiteral(" where ") + where))
            .toInt();
    }
    // Counts the .cab files in the program folder's Sicherungen directory, one for each backup
    // written.
    int backups() { return QDir(m_folder->file("Sicherungen")).entryList({"*.cab"}).size(); }
    // Fails with every unexpected prompt joined by " | ", then checks that each scripted answer
    // was used.
    static void allAnswered(const ScriptedPrompter& p) {
        QVERIFY2(p.unexpected().isEmpty(), qPrintable(p.unexpected().join(" | ")));
        QVERIFY(p.allAnswered());
    }

private Q_SLOTS:
    // The folder comes first, so the clock and the database are set up inside it.
    void init() {
        m_folder = std::make_unique<TempProgramFolder>(false);
        m_clock = std::make_unique<ScopedClock>(QDateTime(kToday, QTime(10, 0)));
        m_dm = std::make_unique<Tdm_datenbank>();
        m_dm->openMain();
        // Restarting ids at 1 keeps expected values such as 'sig1' stable whatever ran before.
        m_nextId = 1;
    }
    // Releasing the database first closes it before its folder is removed.
    void cleanup() {
        m_dm.reset();
        m_clock.reset();
        m_folder.reset();
    }

    // The rows bracket the limit: 60 days back is refused, 61 days back is accepted.
    void aMoveNeedsDataOlderThanTwoMonths_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<bool>("moves");
        QTest::newRow("30 days") << 30 << false;
        QTest::newRow("60 days") << 60 << false;
        QTest::newRow("61 days") << 61 << true;
        QTest::newRow("a year") << 365 << true;
    }
    void aMoveNeedsDataOlderThanTwoMonths() {
        QFETCH(int, daysAgo);
        QFETCH(bool, moves);
        // The 400-day-old closed receipt lies before every cut in the table, so an accepted move
        // always has exactly one row to archive.
        receipt(kToday.addDays(-400));
        ScriptedPrompter prompter;
        // One confirmation, then one closing message, is scripted for both the accepted and the
        // refused case.
        prompter.expectConfirm(true).expectMessage();
        DatabaseMaintenance m(*m_dm);
        QCOMPARE(m.moveOldData(kToday.addDays(-daysAgo)), moves);
        allAnswered(prompter);
        QCOMPARE(backups(), 1); // written before the date is checked
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), moves ? 1 : 0);
        if (!moves) {
            QCOMPARE(prompter.shown().last(),
                     QStringLiteral("Sie dürfen nur Daten die schon älter als 2 Monate sind verschieben!"));
            // A refused move leaves no audit entry.
            QVERIFY(m_folder->auditEntries().isEmpty());
        }
    }

    // With the cut at 13.12.2025, the five closed receipts 10 to 14 days earlier move. The open
    // one, the one on the cut and the one after it stay, which gives 5 archived and 3 left.
    void aMoveTakesClosedDaysAndTheCashBookBeforeTheDate() {
        const QDate cut = kToday.addDays(-365);
        for (int i = 0; i < 5; ++i)
            receipt(cut.addDays(-10 - i));
        receipt(cut.addDays(-20), 0); // an open day stays
        receipt(cut);                 // the day itself stays
        receipt(cut.addDays(30));
        // Only the cash book row from the day before the cut moves; the one on the cut stays,
        // giving 1 and 1.
        cashBook(cut.addDays(-1));
        cashBook(cut);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseMaintenance m(*m_dm);
        QVERIFY(m.moveOldData(cut));
        allAnswered(prompter);
        QCOMPARE(prompter.shown().last(), QStringLiteral("Daten wurden erfolgreich verschoben."));
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 5);
        QCOMPARE(count("BarverkaeufeGastro"), 3);
        QCOMPARE(count("KassenbuchVerschieben"), 1);
        QCOMPARE(count("Kassenbuch"), 1);
        // The signed values travel with the rows.
        QCOMPARE(count("BarverkaeufeGastroVerschieben", "JWSSignatur = 'sig1'"), 1);
        // The audit text carries the cut date formatted as dd.MM.yyyy.
        QCOMPARE(m_folder->auditEntries(), QStringList{QStringLiteral("Daten wurden verschoben 13.12.2025")});
    }

    void aFailedBackupAsksBeforeTheMove_data() {
        QTest::addColumn<bool>("goOn");
        QTest::newRow("go on") << true;
        QTest::newRow("stop") << false;
    }
    // The backup folder points to a path that does not exist, so the backup fails and a second
    // question is asked. Answering yes moves the row and ends with a message; answering no returns
    // false with nothing moved.
    void aFailedBackupAsksBeforeTheMove() {
        QFETCH(bool, goOn);
        receipt(kToday.addDays(-400));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectConfirm(goOn);
        if (goOn) prompter.expectMessage();
        DatabaseMaintenance m(*m_dm);
        m.setBackupFolder(m_folder->file("gibt/es/nicht"));
        QCOMPARE(m.moveOldData(kToday.addDays(-100)), goOn);
        allAnswered(prompter);
        QCOMPARE(prompter.shown()[1], DatabaseMaintenance::BackupFailedQuestion);
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), goOn ? 1 : 0);
        // The failed backup is audited in both cases, before the move itself.
        QCOMPARE(m_folder->auditEntries().first(),
                 QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
    }

    // One receipt and one cash book row, both 400 days old, so both tables take part in the move.
    void aFailingMoveIsRolledBack() {
        receipt(kToday.addDays(-400));
        cashBook(kToday.addDays(-400));
        // The cash book's archive refuses the rows: the receipts moved before go back too.
        Sql::run(m_dm->db(),
                 QStringLiteral("create trigger nein before insert on KassenbuchVerschieben begin "
                                "select raise(abort, 'Platte voll'); end"));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseMaintenance m(*m_dm);
        // The trigger's 'Platte voll' text reaches the failure message shown to the user, and the
        // receipts are back in place.
        QVERIFY(!m.moveOldData(kToday.addDays(-100)));
        allAnswered(prompter);
        QVERIFY(prompter.shown().last().startsWith(QStringLiteral("Daten verschieben gescheitert ")));
        QVERIFY(prompter.shown().last().contains(QStringLiteral("Platte voll")));
        QCOMPARE(count("BarverkaeufeGastro"), 1);
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 0);
        QCOMPARE(count("Kassenbuch"), 1);
        // The entry with the cut date, kToday minus 100 days, is still expected after the
        // rollback.
        QCOMPARE(m_folder->auditEntries().last(), QStringLiteral("Daten wurden verschoben 04.09.2026"));
    }

    // Forty closed receipts from 500 to 461 days ago and seven cash book rows move at the 100-day
    // cut. Only yesterday's open receipt stays, hence the count of 1.
    void fetchingBackRestoresEveryRowAndCompacts() {
        for (int i = 0; i < 40; ++i)
            receipt(kToday.addDays(-500 + i));
        for (int i = 0; i < 7; ++i)
            cashBook(kToday.addDays(-500 + i));
        receipt(kToday.addDays(-1), 0);
        {
            ScriptedPrompter prompter;
            prompter.expectConfirm(true).expectMessage();
            DatabaseMaintenance m(*m_dm);
            QVERIFY(m.moveOldData(kToday.addDays(-100)));
        }
        QCOMPARE(count("BarverkaeufeGastro"), 1);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        Progress progress;
        DatabaseMaintenance m(*m_dm, &progress);
        QVERIFY(m.fetchBack());
        allAnswered(prompter);
        // After fetching back and compacting, the handle must be connected again for the counts
        // below.
        QVERIFY(m_dm->isConnected());
        QCOMPARE(prompter.shown().last(), QStringLiteral("Daten wurden erfolgreich zurückgeholt."));
        // All 40 archived receipts plus the open one are back, and both archive tables are empty.
        QCOMPARE(count("BarverkaeufeGastro"), 41);
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 0);
        QCOMPARE(count("Kassenbuch"), 7);
        QCOMPARE(count("KassenbuchVerschieben"), 0);
        QVERIFY(QFile::exists(m_folder->file("ZanqVelmoraOOO.mdb")));
        QCOMPARE(progress.texts,
                 (QStringList{"Daten zurückholen.Bitte warten", "Datenbank komprimieren.Bitte warten.",
                              "Daten wurden zurückgeholt"}));
        // The last progress step reports 30 of 30.
        QCOMPARE(progress.steps.last(), qMakePair(30, 30));
        const QStringList audit = m_folder->auditEntries();
        // mid takes the last two audit entries, the start and the end of the fetch.
        QCOMPARE(audit.mid(audit.size() - 2),
                 (QStringList{"Daten werden zurückgeholt", "Daten wurden zurückgeholt"}));
    }

    void speedUpMovesInStepsOfTenClosingDays_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("moved");
        QTest::addColumn<bool>("inTransaction");
        // The pairs are days seeded and closing days expected to move: 25 move 20 and 12 move 10,
        // but 11, 1 and 0 move none.
        const std::pair<const char*, std::pair<int, int>> cases[] = {{"d1 … d25", {25, 20}},
                                                                     {"one day", {1, 0}},
                                                                     {"no day", {0, 0}},
                                                                     {"d1 … d11", {11, 0}},
                                                                     {"d1 … d12", {12, 10}}};
        // Each of the five cases runs once in one transaction and once step by step, ten rows in
        // all.
        for (bool tx : {true, false})
            for (const auto& [name, c] : cases)
                QTest::addRow("%s%s", name, tx ? ", one transaction" : ", step by step")
                    << c.first << c.second << tx;
    }
    void speedUpMovesInStepsOfTenClosingDays() {
        QFETCH(int, days);
        QFETCH(int, moved);
        QFETCH(bool, inTransaction);
        const QDate before = kToday.addDays(-90);
        // Every day gets two receipts and one cash book row, so 25 days with 20 moved gives 40
        // archived receipts, 11 live ones with the later receipt, and 20 archived cash book rows.
        for (int d = 0; d < days; ++d) {
            receipt(before.addDays(-100 + d));
            receipt(before.addDays(-100 + d));
            cashBook(before.addDays(-100 + d));
        }
        // This receipt after the date never moves, hence the +1 in the live count.
        receipt(before.addDays(10)); // after the date
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        Progress progress;
        DatabaseMaintenance m(*m_dm, &progress);
        QVERIFY(m.speedUp(before, inTransaction));
        allAnswered(prompter);
        QCOMPARE(prompter.shown().last(), QStringLiteral("Kasse wurde erfolgreich beschleunigt."));
        QCOMPARE(count("BarverkaeufeGastroVerschieben"), 2 * moved);
        QCOMPARE(count("BarverkaeufeGastro"), 2 * (days - moved) + 1);
        QCOMPARE(count("KassenbuchVerschieben"), moved);
        QVERIFY(QFile::exists(m_folder->file("ZanqVelmoraOOO.mdb"))); // compacted in every case
        QCOMPARE(progress.texts.first(), QStringLiteral("Start"));
        QCOMPARE(progress.texts.last(), QStringLiteral("Beschleunigung erfolgreich abgeschlossen"));
        // The step total is the seeded days plus 19, e.g. 44 of 44 for 25 days.
        QCOMPARE(progress.steps.last(), qMakePair(days + 19, days + 19));
        QCOMPARE(m_folder->auditEntries().first(), QStringLiteral("Kasse wurde beschleunigt."));
    }

    void speedUpRefusesRecentDates_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::newRow("today") << 0;
        QTest::newRow("60 days") << 60;
    }
    // The refusal comes without any confirmation: only the message is scripted, and nothing is
    // audited.
    void speedUpRefusesRecentDates() {
        QFETCH(int, daysAgo);
        ScriptedPrompter prompter;
        prompter.expectMessage();
        DatabaseMaintenance m(*m_dm);
        QVERIFY(!m.speedUp(kToday.addDays(-daysAgo), true));
        allAnswered(prompter);
        QCOMPARE(prompter.shown().last(),
                 QStringLiteral(
                     "Sie dürfen nur Tagesabrechnungen die schon älter als 2 Monate sind verschieben!"));
        QVERIFY(m_folder->auditEntries().isEmpty());
    }

    // Three receipts are seeded: closed ones 400 and 300 days old, and an open one from yesterday.
    // A cut 360 days back deletes one, leaving 2; a cut 200 days back deletes both closed ones,
    // leaving 1, and asks a second time because it is younger than a year.
    void deletingOldReceipts_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("fiscal");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QString>("lastShown");
        QTest::addColumn<int>("left");
        const QString d200 = kToday.addDays(-200).toString("dd.MM.yyyy");
        const QString d360 = kToday.addDays(-360).toString("dd.MM.yyyy");
        // 31.02.2026 names no real day, so the call is refused with a message before any question.
        QTest::newRow("not a date") << "31.02.2026" << false << QList<bool>{} << "no regular date!" << 3;
        QTest::newRow("fiscal mode") << d360 << true << QList<bool>{} << DatabaseMaintenance::FiscalRefusal
                                     << 3;
        QTest::newRow("no") << d360 << false << QList<bool>{false} << "delete Gastrobons?" << 3;
        QTest::newRow("a year ago: asked once") << d360 << false << QList<bool>{true} << "Bons deleted" << 2;
        QTest::newRow("200 days: asked twice")
            << d200 << false << QList<bool>{true, true} << "Bons deleted" << 1;
        QTest::newRow("200 days: second no") << d200 << false << QList<bool>{true, false}
                                             << "realy delete Bons which are not older than 1 year?" << 3;
    }
    void deletingOldReceipts() {
        QFETCH(QString, date);
        QFETCH(bool, fiscal);
        QFETCH(QList<bool>, answers);
        QFETCH(QString, lastShown);
        QFETCH(int, left);
        receipt(kToday.addDays(-400));
        receipt(kToday.addDays(-300));
        receipt(kToday.addDays(-1), 0);
        ScriptedPrompter prompter;
        for (bool a : answers)
            prompter.expectConfirm(a);
        // A closing message is scripted only after a deletion or when no question is asked at all.
        // When an answer is no, the last text shown is that question.
        if (lastShown == QLatin1String("Bons deleted") || answers.isEmpty()) prompter.expectMessage();
        DatabaseMaintenance m(*m_dm);
        m.setFiscalModeOn(fiscal);
        // Success is expected exactly when a row was deleted, i.e. fewer than the three seeded
        // rows are left.
        QCOMPARE(m.deleteOldReceipts(date), left < 3);
        allAnswered(prompter);
        QCOMPARE(prompter.shown().last(), lastShown);
        QCOMPARE(count("BarverkaeufeGastro"), left);
        // The audit text embeds the date string as it was passed in.
        QCOMPARE(m_folder->auditEntries(),
                 left < 3 ? QStringList{"Bons older as " + date + " deleted"} : QStringList{});
    }

    // The seeded receipt, cash book row, article group 7, number range row with last number 99 and
    // an earlier audit entry all have to be gone or replaced after runAll.
    void allDataDeletedLeavesAFreshStart() {
        receipt(kToday.addDays(-5));
        cashBook(kToday.addDays(-5));
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Artikelgruppen (Artikelgruppe, Name_AG) values (7, 'Bier')"));
        Sql::run(m_dm->db(), QStringLiteral("insert into BarverkaufNummernGastro values (1, 20250101, 99)"));
        m_dm->audit(QStringLiteral("vorher"));
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseInitialisation init(*m_dm);
        QVERIFY(init.runAll());
        allAnswered(prompter);
        QCOMPARE(prompter.shown().last(), QStringLiteral("Datenbank wurde für Neuanfang initialisiert"));
        QCOMPARE(count("BarverkaeufeGastro"), 0);
        QCOMPARE(count("Kassenbuch"), 0);
        QCOMPARE(count("Artikelgruppen"), 1);
        QCOMPARE(Sql::scalar(m_dm->db(),
                             QStringLiteral("select Name_AG from Artikelgruppen where Artikelgruppe = 1"))
                     .toString(),
                 QStringLiteral("Allgemein"));
        // The list holds exactly the five step entries, so the earlier 'vorher' entry is not among
        // them.
        QCOMPARE(m_folder->auditEntries(),
                 (QStringList{"Erfassungsdaten wurden gelöscht", "Statistiken wurden gelöscht",
                              "Artikeln wurden gelöscht", "Lieferanten wurden gelöscht",
                              "Nummernkreise wurden neu angelegt"}));
        // Each of the eight number range tables ends with one row for company 1 and the period
        // 20261213, built from kToday.
        for (const char* t :
             {"LieferscheinNummern", "Angebotsnummern", "AuftragsNummern", "RechnungsNummern",
              "RechnungsNummernIntern", "BarverkaufNummern", "BarverkaufNummernGastro", "BestellNummern"}) {
            QCOMPARE(count(QLatin1String(t)), 1);
            QCOMPARE(count(QLatin1String(t), "Firma = 1 and Periode = 20261213"), 1);
        }
        QCOMPARE(count("BarverkaufNummernGastro", "Letzte_BV_Nummer = 0"), 1);
    }

    // The integers are cast to DatabaseInitialisation::Step, so each row's number selects the step
    // that is run.
    void aStepOnItsOwnAsksAndTells_data() {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("done");
        QTest::newRow("receipts") << 1 << "Sämtliche Erfassungsdaten wirklich löschen?"
                                  << "Erfassungsdaten wurden gelöscht";
        QTest::newRow("statistics") << 2 << "Sämtliche Statsitiken wirklich löschen?"
                                    << "Statistiken wurden gelöscht";
        QTest::newRow("articles") << 4 << "Sämtliche Artikel wirklich löschen?"
                                  << "Artikeln wurden gelöscht";
        QTest::newRow("suppliers") << 5 << "Sämtliche Lieferanten wirklich löschen?"
                                   << "Lieferanten wurden gelöscht";
        QTest::newRow("ranges") << 6 << "Sämtliche Nummerkreise wirklich löschen?"
                                << "Nummernkreise wurden neu angelegt";
    }
    void aStepOnItsOwnAsksAndTells() {
        QFETCH(int, step);
        QFETCH(QString, question);
        QFETCH(QString, done);
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseInitialisation init(*m_dm);
        QVERIFY(init.runStep(static_cast<DatabaseInitialisation::Step>(step)));
        allAnswered(prompter);
        // Run alone, a step shows exactly its question and its done text, and audits the done
        // text.
        QCOMPARE(prompter.shown(), (QStringList{question, done}));
        QCOMPARE(m_folder->auditEntries(), QStringList{done});
    }

    // In fiscal mode the receipts step alone is refused with FiscalRefusal and no question.
    void receiptsAreKeptInAFiscalMode() {
        receipt(kToday.addDays(-5));
        {
            ScriptedPrompter prompter;
            prompter.expectMessage();
            DatabaseInitialisation init(*m_dm);
            init.setFiscalModeOn(true);
            QVERIFY(!init.runStep(DatabaseInitialisation::Receipts));
            allAnswered(prompter);
            QCOMPARE(prompter.shown(), QStringList{DatabaseMaintenance::FiscalRefusal});
        }
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseInitialisation init(*m_dm);
        init.setFiscalModeOn(true);
        // runAll still asks and tells, but returns false; the receipt stays and nothing is
        // audited.
        QVERIFY(!init.runAll());
        allAnswered(prompter);
        QCOMPARE(count("BarverkaeufeGastro"), 1);
        QVERIFY(m_folder->auditEntries().isEmpty());
    }

    // Emptying asks once and shows no closing message; it writes one backup and one audit entry.
    void emptyingAsksBacksUpAndAudits() {
        ScriptedPrompter prompter;
        prompter.expectConfirm(true);
        DatabaseMaintenance m(*m_dm);
        QVERIFY(m.emptyDatabase());
        allAnswered(prompter);
        QCOMPARE(prompter.shown(), QStringList{"Wirklich alle Daten wie Artikel, Bons usw. löschen?"});
        QCOMPARE(backups(), 1);
        QCOMPARE(m_folder->auditEntries(), QStringList{"Datenbank wurde entleert"});
    }

    void theConsoleRunsWhatTheUserTyped_data() {
        QTest::addColumn<bool>("isSelect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("shown");
        QTest::newRow("select") << true << "select Aufzeichnung from Protokoll" << true << QString();
        QTest::newRow("select error") << true << "select * from Gibtsnicht" << false << "SQL Error ";
        QTest::newRow("update") << false << "update Protokoll set Benutzer = 'neu'" << true
                                << "Befehl ausgeführt";
        QTest::newRow("update error") << false << "update Gibtsnicht set a = 1" << false << "SQL Error ";
    }
    void theConsoleRunsWhatTheUserTyped() {
        QFETCH(bool, isSelect);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, shown);
        // 300 audit rows in Protokoll give the console more rows than a first batch.
        for (int i = 0; i < 300; ++i)
            m_dm->audit(QStringLiteral("Eintrag %1").arg(i));
        ScriptedPrompter prompter;
        // Only the failing cases and the update show a message; a working select shows nothing.
        if (!shown.isEmpty()) prompter.expectMessage();
        SqlConsole console(*m_dm);
        SqlConsoleRows model;
        QCOMPARE(isSelect ? console.select(text, model) : console.execute(text), ok);
        allAnswered(prompter);
        if (!shown.isEmpty()) QVERIFY(prompter.shown().last().startsWith(shown));
        // A failed update leaves nothing else to check.
        if (!ok && !isSelect) return;
        if (isSelect && ok) QCOMPARE(model.rowCount(), 300); // every row, not the first batch
        // The update had no where clause, so all 300 rows carry the new user.
        if (!isSelect) QCOMPARE(count("Protokoll", "Benutzer = 'neu'"), 300);
        // The error text names the missing table.
        if (!ok) QVERIFY(prompter.shown().last().contains(QStringLiteral("Gibtsnicht")));
    }

    // An archive table of an older release has its columns in another order: values follow the names.
    void archiveCopiesByColumnName() {
        // "where 0" yields an empty table with Kassenbuch's columns in the order listed, which
        // differs from the live table's order.
        Sql::run(m_dm->db(), QStringLiteral("drop table KassenbuchVerschieben"));
        Sql::run(m_dm->db(),
                 QStringLiteral("create table KassenbuchVerschieben as select Vorgang, Datum, Firma, "
                                "ID_Kassenbuch, Periode, EinnahmenBrutto, Umsatzsteuer, "
                                "EnthalteneUmsatzsteuer, AusgabenBrutto, EnthalteneVorsteuer, AusgabenNetto, "
                                "Sonstiges1, Sonstiges2, Sonstiges3, Sonstiges4, Markierung, Sperrung, "
                                "Zahlungsart, Belegnummer, TSEDaten from Kassenbuch where 0"));
        cashBook(kToday.addDays(-400));
        // The cut is kToday, so the cash book row from 400 days ago is copied, and its values must
        // land in the columns of the same names.
        RunArchiveCopy(*m_dm, DatabaseMaintenance::qry_verschieben_kassenbuch,
                       {{":pDatum", QDateTime(kToday, {})}});
        QCOMPARE(count("KassenbuchVerschieben", "Vorgang = 'Bar' and EinnahmenBrutto = 10"), 1);
        // Once the live table has a column that the archive lacks, the copy throws EDatabaseError.
        Sql::run(m_dm->db(), QStringLiteral("alter table Kassenbuch add Neu INTEGER"));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 RunArchiveCopy(*m_dm, DatabaseMaintenance::qry_verschieben_kassenbuch,
                                                {{":pDatum", QDateTime(kToday, {})}}));
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMaintenance)
#include "tst_maintenance.moc"
