#include "AppState.h"
#include "ApplicationErrors.h"
#include "Schema.h"
#include "Backup.h"
#include "Errors.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "RunAndWait.h"
#include "Sql.h"
#include "StartupSequence.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include <QScopeGuard>
#include <QSqlDatabase>
#include <unistd.h>
#include <QtTest>

namespace {
// Records what the sequences asked of the windows.
class FakeHost : public StartupHost {
public:
    QStringList calls;
    QList<ObjectPosition> positions;
    int country = 0;
    void checkDefaultPrinter() override { calls << "printer"; }
    int chooseCountry() override
    {
        calls << "country";
        return country;
    }
    void activateStartPages(const QDate&) override { calls << "pages"; }
    void buildFloorPlan() override { calls << "floorplan"; }
    void prepareSaleWindow() override { calls << "sale"; }
    void loadButtonPictures() override { calls << "pictures"; }
    void loadRoomPictures(const QDate&) override { calls << "rooms"; }
    void resetCardReaderState() override { calls << "cardreader"; }
    void closeMainWindow() override { calls << "close"; }
    void closeSaleWindowOnce() override { calls << "closesale"; }
    QList<ObjectPosition> objectPositions() override { return positions; }
};
} // namespace

class TestStartupSequence : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Tdm_datenbank> m_dm;
    std::unique_ptr<ScriptedPrompter> m_prompter;
    FakeHost m_host;

    QStringList audit() { return m_folder->auditEntries(); }
    void execOnFile(const QString& sql)
    {
        Tdm_datenbank dm;
        dm.openMain(m_folder->file("ZanqVelmora.mdb"));
        Sql::run(dm.db(), sql);
    }
    QStringList weekdayFiles(const QString& day)
    {
        return QDir(m_folder->file("Sicherungen/" + day)).entryList(QDir::Files);
    }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_dm = std::make_unique<Tdm_datenbank>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        m_host = FakeHost();
        AppState::instance() = AppState();
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), false);
    }
    void cleanup()
    {
        QVERIFY2(m_prompter->unexpected().isEmpty(), qPrintable(m_prompter->unexpected().join(" | ")));
        m_prompter.reset();
        m_dm.reset();
        m_folder.reset();
    }

    void fullStartAndCloseOnASunday()
    {
        ScopedClock clock(QDateTime(QDate(2026, 12, 13), QTime(22, 30))); // a Sunday
        QFile stale(m_folder->file("Sicherungen/Sonntag/ZanqVelmora061220262300.cab"));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        QFile halfWritten(m_folder->file("ZanqVelmoraS.mdb")); // left by a backup that was killed
        QVERIFY(halfWritten.open(QIODevice::WriteOnly));
        halfWritten.close();

        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        QVERIFY(!halfWritten.exists());
        QVERIFY(AppState::instance().floorPlanBuilt);
        QCOMPARE(m_host.calls, (QStringList{"printer", "pages", "floorplan", "sale", "pictures", "rooms", "cardreader"}));
        QCOMPARE(audit(), QStringList{"KASSENSTART"});

        RunClosingSequence(*m_dm, m_host);
        QCOMPARE(audit(), (QStringList{"KASSENSTART", "KASSENENDE"}));
        QVERIFY(!m_dm->isConnected());
        QCOMPARE(weekdayFiles("Sonntag"), QStringList{"ZanqVelmora131220262230.cab"});
        QTemporaryDir out;
        QCOMPARE(RunAndWait(QStringLiteral("cabextract"),
                            {"-q", "-d", out.path(), m_folder->file("Sicherungen/Sonntag/ZanqVelmora131220262230.cab")}),
                 0);
        Tdm_datenbank copy;
        copy.openMain(out.path() + "/ZanqVelmoraS.mdb");
        QCOMPARE(copy.ReadSettingsRecord().WebShopServerName, QStringLiteral("VELMORA 01.09.2023"));
    }

    void versionMismatchShowsNoTablesAndClosesWithoutTrace()
    {
        execOnFile(QStringLiteral("update Einstellungen set WebShopServerName = 'VELMORA 01.01.2020'"));
        m_prompter->expectMessage();
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::VersionMismatch);
        QVERIFY(m_prompter->shown().last().startsWith("Programmversion und Datenbank passen nicht zusammen!"));
        QVERIFY(!m_host.calls.contains("floorplan"));
        RunClosingSequence(*m_dm, m_host);
        QVERIFY(audit().isEmpty());
        for (const QString& day : weekdayFolders()) QVERIFY(weekdayFiles(day).isEmpty());
    }

    void missingDatabaseReportsAndThrows()
    {
        m_folder.reset();
        m_folder = std::make_unique<TempProgramFolder>();
        QFile::remove(m_folder->file("ZanqVelmora.mdb"));
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), false);
        m_prompter->expectMessage();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, StartupSequence(*m_dm, m_host).run());
        QCOMPARE(m_prompter->shown().last(), Texts::get(QStringLiteral("sm_2")));
        QVERIFY(!QFile::exists(m_folder->file("ZanqVelmora.mdb")));
        QVERIFY(!m_host.calls.contains("floorplan"));
    }

    void login_data()
    {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("passes");
        QTest::newRow("configured PIN") << "2468" << false << true;
        QTest::newRow("master PIN") << "9753" << false << true;
        QTest::newRow("wrong PIN") << "1111" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("cancelled") << "2468" << true << false;
    }
    void login()
    {
        QFETCH(QString, entered);
        QFETCH(bool, cancel);
        QFETCH(bool, passes);
        mainWindowSettings().setValue(QStringLiteral("cb_login.Checked"), true);
        SetConfiguredPin(QStringLiteral("2468"));
        SetMasterPin(QStringLiteral("9753"));
        m_prompter->expectInput(entered, !cancel);
        if (!passes) m_prompter->expectMessage();
        const StartupResult r = StartupSequence(*m_dm, m_host).run();
        QCOMPARE(r == StartupResult::WrongPin, !passes);
        if (!passes) {
            QCOMPARE(m_prompter->shown().last(), QStringLiteral("Wrong PIN!"));
            QVERIFY(m_host.calls.contains("close"));
            RunClosingSequence(*m_dm, m_host);
            QVERIFY(!audit().contains("KASSENENDE"));
        } else {
            QVERIFY(audit().contains("KASSENSTART"));
        }
    }

    void vatOrderOfTheFiscalMode_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("rates");
        QTest::addColumn<bool>("continues");
        const QString both = QStringLiteral("sw_rksv2017.StateOn sw_kassensichv.StateOn");
        QTest::newRow("Austria regular") << "sw_rksv2017.StateOn" << QStringList{"20", "10", "13", "0"} << true;
        QTest::newRow("Austria A=5") << "sw_rksv2017.StateOn" << QStringList{"5", "10", "13", "0"} << true;
        QTest::newRow("Austria German rates") << "sw_rksv2017.StateOn" << QStringList{"19", "7", "10,7", "0"} << false;
        QTest::newRow("Germany regular") << "sw_kassensichv.StateOn" << QStringList{"19", "7", "10,7", "0"} << true;
        QTest::newRow("Germany A=16") << "sw_kassensichv.StateOn" << QStringList{"16", "5", "10.7", "0"} << true;
        QTest::newRow("Germany C=10.8") << "sw_kassensichv.StateOn" << QStringList{"19", "7", "10,8", "0"} << false;
        QTest::newRow("no fiscal mode") << "" << QStringList{"1", "2", "3", "4"} << true;
        // Both switches on: each check runs, so only rates that pass both (A = 5 with B = 7 …) continue.
        QTest::newRow("both, Austrian rates") << both << QStringList{"20", "10", "13", "0"} << false;
        QTest::newRow("both, German rates") << both << QStringList{"19", "7", "10,7", "0"} << false;
        QTest::newRow("both, A=16 B=5") << both << QStringList{"16", "5", "10,7", "0"} << true;
    }
    void vatOrderOfTheFiscalMode()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, rates);
        QFETCH(bool, continues);
        for (const QString& m : mode.split(' ', Qt::SkipEmptyParts))
            saleWindowSettings().setValue(m, true);
        const char* keys[] = {"ed_mwst_a.Text", "ed_mwst_b.Text", "ed_mwst_c.Text", "ed_mwst_d.Text"};
        for (int i = 0; i < 4; ++i) mainWindowSettings().setValue(QString::fromLatin1(keys[i]), rates[i]);
        if (!continues) m_prompter->expectMessage();
        const StartupResult r = StartupSequence(*m_dm, m_host).run();
        QCOMPARE(r == StartupResult::Completed, continues);
        QCOMPARE(audit().contains("KASSENSTART"), continues);
        if (!continues) QVERIFY(m_prompter->shown().last().startsWith("MwSt Reihenfolge"));
        // With both switches on, rates that pass the Austrian check still meet the German one.
        if (QByteArray(QTest::currentDataTag()) == "both, Austrian rates")
            QCOMPARE(m_prompter->shown().last(), StartupSequence::vatOrderMessageKassenSichV());
    }

    void positionsOutsideTheRoomAreNotWrittenBack()
    {
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(9, 0)));
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        m_host.positions = {{1, 0, 3000}, {2, 2999, 1}, {3, -5, 120}};
        RunClosingSequence(*m_dm, m_host);
        Tdm_datenbank reader;
        reader.openMain(m_folder->file("ZanqVelmora.mdb"));
        QSqlQuery q = Sql::run(reader.db(), QStringLiteral("select Tischnummer, XPosition, YPosition from GastroObjekte "
                                                           "where Tischnummer <= 3 order by Tischnummer"));
        QList<QPair<int, int>> got;
        while (q.next()) got << qMakePair(q.value(1).toInt(), q.value(2).toInt());
        // sample tables 1..3 stand at (60,90), (210,90), (360,90)
        QCOMPARE(got, (QList<QPair<int, int>>{{60, 90}, {2999, 1}, {360, 120}}));
        QCOMPARE(weekdayFiles("Dienstag").size(), 1);
    }

    void lockedDatabaseHoldsTheClosingForSecondsOnly() {
        ScopedClock clock(QDateTime(QDate(2026, 12, 16), QTime(23, 0))); // a Wednesday
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        m_host.positions = {{1, 111, 222}};
        // Another program holds the write lock for the whole closing.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(m_folder->file("ZanqVelmora.mdb"));
        QVERIFY(other.open());
        Sql::run(other, QStringLiteral("BEGIN IMMEDIATE"));

        QElapsedTimer took;
        took.start();
        RunClosingSequence(*m_dm, m_host);
        // Three writes wait ClosingBusyTimeoutMs each; the specified 120 s would be six minutes.
        QVERIFY2(took.elapsed() < 30000, qPrintable(QString::number(took.elapsed())));
        QVERIFY(!m_dm->isConnected());
        QCOMPARE(weekdayFiles("Mittwoch").size(), 1); // reading the snapshot needs no lock
        Sql::run(other, QStringLiteral("ROLLBACK"));
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));

        QCOMPARE(audit(), QStringList{"KASSENSTART"});
        QVERIFY(QFile::exists(pendingAuditFile()));
        // The next start says in the audit log what the closing could not write, at its own time.
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        const QStringList entries = audit();
        QCOMPARE(entries.size(), 4);
        QVERIFY2(entries[1].startsWith("Tischpositionen nicht gespeichert: ") &&
                     entries[1].endsWith(" (nachgetragen)"),
                 qPrintable(entries[1]));
        QCOMPARE(entries[2], QStringLiteral("KASSENENDE (nachgetragen)"));
        QCOMPARE(entries[3], QStringLiteral("KASSENSTART"));
        QVERIFY(!QFile::exists(pendingAuditFile()));
        QCOMPARE(Sql::scalar(m_dm->db(),
                             QStringLiteral("select XPosition from GastroObjekte where Tischnummer = 1"))
                     .toInt(),
                 60);
        QCOMPARE(
            Sql::scalar(m_dm->db(), QStringLiteral("select max(DatumZeit) from Protokoll where Aufzeichnung "
                                                   "like 'KASSENENDE%'"))
                .toDateTime(),
            QDateTime(QDate(2026, 12, 16), QTime(23, 0)));
    }

    void firstStartAsksForTheCountryOnce()
    {
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), true);
        m_host.country = 3; // English
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        QCOMPARE(m_host.calls.count("country"), 1);
        QCOMPARE(AppState::instance().CurrencySymbol, QStringLiteral("USD"));
        QCOMPARE(mainWindowSettings().number(QStringLiteral("rg_sprache.ItemIndex")), 3);
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_mwst_a.Text")), QStringLiteral("19"));
        m_dm->closeAll();
        m_host.calls.clear();
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        QVERIFY(!m_host.calls.contains("country"));
    }

    // The shutdown command runs after the closing, without the database's password in its environment.
    void shutdownRunsTheConfiguredCommandAfterClosing()
    {
        const QString marker = m_folder->file("ausgeschaltet");
        WindowSettings system(QStringLiteral("System"), {});
        system.setValue(QStringLiteral("Herunterfahren"),
                        QStringLiteral("\"%1\" --env \"%2\"").arg(QStringLiteral(ZV_EXITWITH), marker));
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        AppState::instance().shutdownRequested = true;
        qputenv("ZANQVELMORA_DATABASE", "postgresql://kasse:geheim@server/till");
        qputenv("PGPASSWORD", "geheim");
        RunClosingSequence(*m_dm, m_host);
        qunsetenv("ZANQVELMORA_DATABASE");
        qunsetenv("PGPASSWORD");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 20000);
        QCOMPARE(audit().last(), QStringLiteral("KASSENENDE"));
        QFile env(marker);
        QVERIFY(env.open(QIODevice::ReadOnly));
        const QByteArray seen = env.readAll();
        QVERIFY(seen.contains("PATH="));
        QVERIFY(!seen.contains("geheim"));
    }

    // A closing whose backup fails says so before the till ends, and every later start says it
    // again until a backup has succeeded.
    void aFailedBackupIsToldUntilOneSucceeds()
    {
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 10))); // a Tuesday
        // Something in the way of the cabinet stands for a disk that takes nothing more.
        const QString blocker = m_folder->file("Sicherungen/Dienstag/ZanqVelmora151220262310.cab.unfertig/x");
        QVERIFY(QDir().mkpath(blocker));
        const QString failed = QStringLiteral("Sicherungskopie konnte nicht erstellt werden!");
        const QString warning = QStringLiteral("Die letzte Sicherungskopie konnte nicht erstellt werden!");
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);

        for (int closing = 0; closing < 2; ++closing) {
            m_prompter->expectMessage();
            RunClosingSequence(*m_dm, m_host);
            QVERIFY(m_prompter->shown().last().startsWith(failed + '\r'));
            QCOMPARE(audit().mid(audit().size() - 2), (QStringList{failed, "KASSENENDE"}));
            m_prompter->expectMessage();
            QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
            QVERIFY2(m_prompter->shown().last().startsWith(warning + "\rZeitpunkt: 15.12.2026 23:10\r"),
                     qPrintable(m_prompter->shown().last()));
        }
        QVERIFY(QDir(blocker).removeRecursively());
        QVERIFY(QDir().rmdir(m_folder->file("Sicherungen/Dienstag/ZanqVelmora151220262310.cab.unfertig")));
        const qsizetype shown = m_prompter->shown().size();
        RunClosingSequence(*m_dm, m_host);
        QCOMPARE(weekdayFiles("Dienstag"), QStringList{"ZanqVelmora151220262310.cab"});
        QCOMPARE(StartupSequence(*m_dm, m_host).run(), StartupResult::Completed);
        QCOMPARE(m_prompter->shown().size(), shown); // nothing more to say
    }

    // A read-only program folder is said in words the owner can act on. (As root the folder's mode
    // does not bite.)
    void aReadOnlyProgramFolderIsSaidInWords()
    {
        if (::geteuid() == 0) QSKIP("the folder's mode does not stop root");
        QFile::Permissions before = QFile::permissions(m_folder->path());
        QFile::setPermissions(m_folder->path(), QFile::ReadOwner | QFile::ExeOwner);
        const auto restore = qScopeGuard([&] { QFile::setPermissions(m_folder->path(), before); });
        m_prompter->expectMessage();
        try {
            StartupSequence(*m_dm, m_host).run();
            QFAIL("the start-up went on");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Der Programmordner ist schreibgeschützt")),
                     qPrintable(e.message()));
        }
        QCOMPARE(m_prompter->shown().last(), Texts::get(QStringLiteral("sm_2")));
    }

    void applicationErrorText()
    {
        QCOMPARE(ApplicationErrorText(ETestException(QStringLiteral("kaputt"))), QStringLiteral("ETestException\rkaputt"));
        QVERIFY(ApplicationErrorText(PosError(QStringLiteral("no Canvas here"))).startsWith("Damit das Programm"));
    }
};

QTEST_GUILESS_MAIN(TestStartupSequence)
#include "tst_startupsequence.moc"
