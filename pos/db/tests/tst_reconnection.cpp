// A till on a database server whose session the server ended (a restart ends every session the same
// way): the next step opens the connection again; a step under way fails as a whole; while the
// server refuses, the waiter reads one clear message.
#include "Errors.h"
#include "PostgresCluster.h"
#include "Reconnection.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QTimeZone>
#include <QtTest>

namespace {
// Records the notices besides what the scripted prompter does.
class NoticePrompter : public ScriptedPrompter {
public:
    QStringList notices;
    void notice(const QString& text) override { notices << text; }
};

// A short retry window for the cases that wait for a server that refuses.
class ShortRetries {
public:
    ShortRetries() : m_saved(Reconnection::retryPolicy()) { Reconnection::setRetryPolicy({300, 100}); }
    ~ShortRetries() { Reconnection::setRetryPolicy(m_saved); }

private:
    Reconnection::RetryPolicy m_saved;
};
} // namespace

class TestReconnection : public QObject {
    Q_OBJECT

    PostgresCluster m_pg;
    QString m_schema;
    QString m_database;
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<Tdm_datenbank> m_dm;
    QSqlDatabase m_admin; // the server's administrator, on a database of its own

    int backendOf(const QSqlDatabase& db) {
        return Sql::scalar(db, QStringLiteral("select pg_backend_pid()")).toInt();
    }

    // The server ends the till's session, as a restart does, and the till is told only when it
    // next speaks to it.
    void endSession() {
        const int pid = backendOf(m_dm->db());
        QVERIFY(Sql::scalar(m_admin, QStringLiteral("select pg_terminate_backend(:ppid, 10000)"),
                            {{":ppid", pid}})
                    .toBool());
    }
    void refuseConnections(bool refuse) {
        Sql::execute(m_admin,
                     QStringLiteral("ALTER DATABASE %1 ALLOW_CONNECTIONS %2")
                         .arg(m_database, refuse ? QStringLiteral("false") : QStringLiteral("true")));
    }

    // What a booking does with the database: a transaction that draws a receipt number and writes
    // a row under it.
    int book() {
        Transaction tx(m_dm->db());
        const int number = m_dm->NextReceiptNumber();
        const int id = m_dm->NextReceiptLineId();
        Sql::run(
            m_dm->db(),
            QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Barverkauf_nr) values "
                           "(:pid, :pnr)"),
            {{":pid", id}, {":pnr", number}});
        tx.commit();
        return number;
    }
    int receipts() {
        return Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from BarverkaeufeGastro")).toInt();
    }

private Q_SLOTS:
    void init() {
        const QString missing = m_pg.start();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        if (m_schema.isEmpty()) {
            const QString schema = m_pg.createDatabase();
            QVERIFY(Schema::createMainDatabase(m_pg.target(schema), false));
            m_schema = schema;
            m_admin = m_pg.target(QStringLiteral("postgres")).openPostgres(QStringLiteral("server_admin"));
        }
        m_database = m_pg.createDatabase(m_schema);
        m_folder = std::make_unique<TempProgramFolder>(false);
        m_dm = std::make_unique<Tdm_datenbank>(DatabaseTarget::Engine::Postgres);
        m_dm->openMain(m_pg.target(m_database));
    }
    void cleanup() {
        m_dm.reset();
        m_folder.reset();
    }
    void cleanupTestCase() {
        m_admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("server_admin"));
        m_pg.stop();
    }

    // The next step after the server ended the session runs on a new one, with the session's
    // settings (lock time-out, the till's time zone) set again, and every copy of the handle (the
    // windows keep copies) speaks to it.
    void nextStepOpensTheConnectionAgain_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("booking") << "booking";
        QTest::newRow("reading outside a transaction") << "read";
        QTest::newRow("booking through a window's copy of the handle") << "copy";
    }
    void nextStepOpensTheConnectionAgain() {
        QFETCH(QString, step);
        const QSqlDatabase windowCopy = m_dm->db();
        m_dm->setBusyTimeout(45000);
        const int before = backendOf(m_dm->db());
        endSession();
        QVERIFY(m_dm->isConnected()); // windows go on using the database
        NoticePrompter prompter;
        if (step == QLatin1String("booking")) {
            QCOMPARE(book(), 1);
        } else if (step == QLatin1String("read")) {
            QVERIFY(m_dm->ReadSettingsRecord().found);
        } else {
            Transaction tx(windowCopy);
            Sql::run(
                windowCopy,
                QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Barverkauf_nr) "
                               "values (1, 1)"));
            tx.commit();
        }
        QCOMPARE(receipts(), step == QLatin1String("read") ? 0 : 1);
        QVERIFY(backendOf(m_dm->db()) != before);
        QCOMPARE(backendOf(windowCopy), backendOf(m_dm->db()));
        QCOMPARE(Sql::scalar(m_dm->db(), QStringLiteral("show lock_timeout")).toString(),
                 QStringLiteral("45s"));
        QCOMPARE(Sql::scalar(m_dm->db(), QStringLiteral("show TimeZone")).toString(),
                 QString::fromUtf8(QTimeZone::systemTimeZoneId()));
        QVERIFY(prompter.notices.isEmpty()); // the server answered at once: nothing to tell
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // A step under way when the session ends is not continued on a new one: it fails with the
    // clear message and nothing of it stays; the step after it works.
    void stepUnderWayFailsAsAWhole_data() {
        QTest::addColumn<bool>("atCommit");
        QTest::newRow("a statement after the break") << false;
        QTest::newRow("the commit after the break") << true;
    }
    void stepUnderWayFailsAsAWhole() {
        QFETCH(bool, atCommit);
        try {
            Transaction tx(m_dm->db());
            Sql::run(
                m_dm->db(),
                QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Barverkauf_nr) "
                               "values (1, 1)"));
            endSession();
            if (!atCommit)
                Sql::run(m_dm->db(),
                         QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, "
                                        "Barverkauf_nr) values (2, 1)"));
            tx.commit();
            QFAIL("a transaction went on across a new session");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), Reconnection::connectionLostText);
        }
        QCOMPARE(receipts(), 0);
        QCOMPARE(book(), 1);
        QCOMPARE(receipts(), 1);
    }

    // A change sent outside a transaction on a session the server had ended is not sent again: it
    // might have been done. It fails with the clear message; the next step works.
    void changeOutsideATransactionIsNeverSentTwice() {
        endSession();
        try {
            m_dm->WriteTillId(QStringLiteral("KASSE-7"));
            QFAIL("a change went through on an ended session");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), Reconnection::connectionLostText);
        }
        m_dm->WriteTillId(QStringLiteral("KASSE-8"));
        QCOMPARE(m_dm->ReadSettingsRecord().KassenID, QStringLiteral("KASSE-8"));
    }

    // While the server refuses, the first step tries for a while and says so in a notice, then
    // fails with one clear message (not the driver's words); later steps try once, without a
    // notice, until the server takes connections again.
    void whileTheServerRefusesTheWaiterSeesOneClearMessage() {
        const ShortRetries retries;
        NoticePrompter prompter;
        refuseConnections(true);
        endSession();
        const auto failsClearly = [&](const std::function<void()>& step) {
            try {
                step();
                return QStringLiteral("no failure");
            } catch (const EDatabaseError& e) {
                return e.message();
            }
        };
        QCOMPARE(failsClearly([&] { book(); }), Reconnection::connectionLostText);
        QCOMPARE(prompter.notices, QStringList({Reconnection::reconnectingText, QString()}));
        QCOMPARE(failsClearly([&] { m_dm->ReadSettingsRecord(); }), Reconnection::connectionLostText);
        QCOMPARE(failsClearly([&] { book(); }), Reconnection::connectionLostText);
        QCOMPARE(prompter.notices.size(), 2);
        QVERIFY(m_dm->isConnected());
        // the audit log never fails visibly
        m_dm->WriteAuditLog(QStringLiteral("Kellner"), QStringLiteral("nicht geschrieben"),
                            QDateTime(QDate(2024, 3, 1), QTime(18, 0)));

        refuseConnections(false);
        QCOMPARE(book(), 1);
        QCOMPARE(receipts(), 1);
        // after a success the next outage is told again
        refuseConnections(true);
        endSession();
        QCOMPARE(failsClearly([&] { book(); }), Reconnection::connectionLostText);
        QCOMPARE(prompter.notices.size(), 4);
        refuseConnections(false);
        QCOMPARE(book(), 2);
        QVERIFY(prompter.unexpected().isEmpty());
    }

    // A database closed on purpose is not opened again by a step.
    void closedDatabaseStaysClosed() {
        m_dm->closeMain();
        QVERIFY(!m_dm->isConnected());
        try {
            m_dm->ReadSettingsRecord();
            QFAIL("a closed database was opened again");
        } catch (const EDatabaseError& e) {
            QCOMPARE(e.message(), QStringLiteral("Keine Verbindung zur Datenbank"));
        }
        QVERIFY(!m_dm->db().isOpen());
    }
};

QTEST_GUILESS_MAIN(TestReconnection)
#include "tst_reconnection.moc"
