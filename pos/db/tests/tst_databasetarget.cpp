// Which database the till opens: a libpq URI in ZANQVELMORA_DATABASE, the server of the settings,
// or the SQLite file.
#include "DatabaseTarget.h"
#include "Errors.h"
#include <QtTest>

class TestDatabaseTarget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qunsetenv(DatabaseTarget::EnvironmentVariable); }

    void uriNamesTheServer_data() {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("full") << "postgresql://kasse:geheim@db.example:5433/wirt"
                              << "db.example" << 5433 << "wirt"
                              << "kasse"
                              << "geheim";
        QTest::newRow("socket folder") << "postgresql:///wirt?host=/run/postgresql"
                                       << "/run/postgresql" << -1 << "wirt"
                                       << ""
                                       << "";
        QTest::newRow("parameters override") << "postgres://a@h/x?user=b&port=6000&dbname=y"
                                             << "h" << 6000 << "y"
                                             << "b"
                                             << "";
        QTest::newRow("percent-encoded") << "postgresql://k%40sse:p%3Aw%2Fd@h/caf%C3%A9"
                                         << "h" << -1 << "café"
                                         << "k@sse"
                                         << "p:w/d";
    }
    void uriNamesTheServer() {
        QFETCH(QString, uri);
        const DatabaseTarget t = DatabaseTarget::fromUri(uri);
        QVERIFY(t.isPostgres());
        QTEST(t.host(), "host");
        QTEST(t.port(), "port");
        QTEST(t.databaseName(), "database");
        QTEST(t.user(), "user");
        QTEST(t.password(), "password");
        if (!t.password().isEmpty()) QVERIFY(!t.describe().contains(t.password()));
    }

    void badUriIsRefusedWithoutShowingIt_data() {
        QTest::addColumn<QString>("uri");
        QTest::newRow("another scheme") << "mysql://u:geheim@h/x";
        QTest::newRow("no database") << "postgresql://u:geheim@h";
        QTest::newRow("port not a number") << "postgresql://u:geheim@h/x?port=abc";
        QTest::newRow("a plain path") << "/var/lib/geheim.db";
    }
    void badUriIsRefusedWithoutShowingIt() {
        QFETCH(QString, uri);
        try {
            DatabaseTarget::fromUri(uri);
            QFAIL("accepted");
        } catch (const EDatabaseError& e) {
            QVERIFY2(e.message().contains(QLatin1String("ZANQVELMORA_DATABASE")), qPrintable(e.message()));
            QVERIFY2(!e.message().contains(QLatin1String("geheim")), qPrintable(e.message()));
        }
    }

    void environmentOverridesSettingsWhichOverrideTheFile() {
        DatabaseTarget::ServerSettings server;
        QCOMPARE(DatabaseTarget::resolve(server, QStringLiteral("/till/ZanqVelmora.mdb")).file(),
                 QStringLiteral("/till/ZanqVelmora.mdb"));
        QVERIFY(!DatabaseTarget::resolve(server, QStringLiteral("x")).isPostgres());

        server = {QStringLiteral("kassenserver"), QStringLiteral("5432"), QStringLiteral("wirt"),
                  QStringLiteral("kasse"), QStringLiteral("pw")};
        const DatabaseTarget fromSettings = DatabaseTarget::resolve(server, QStringLiteral("x"));
        QVERIFY(fromSettings.isPostgres());
        QCOMPARE(fromSettings.host(), QStringLiteral("kassenserver"));
        QCOMPARE(fromSettings.port(), 5432);
        QCOMPARE(fromSettings.password(), QStringLiteral("pw"));

        qputenv(DatabaseTarget::EnvironmentVariable, "postgresql:///andere?host=/tmp/sock");
        const DatabaseTarget fromEnv = DatabaseTarget::resolve(server, QStringLiteral("x"));
        QCOMPARE(fromEnv.databaseName(), QStringLiteral("andere"));
        QCOMPARE(fromEnv.host(), QStringLiteral("/tmp/sock"));
        QCOMPARE(fromEnv.password(), QString());
    }

    void settingsWithoutDatabaseNameOrWithBadPortAreRefused() {
        DatabaseTarget::ServerSettings server{QStringLiteral("h"), QString(), QString(), QString(),
                                              QString()};
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DatabaseTarget::resolve(server, QStringLiteral("x")));
        server.databaseName = QStringLiteral("wirt");
        server.port = QStringLiteral("54x");
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, DatabaseTarget::resolve(server, QStringLiteral("x")));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseTarget)
#include "tst_databasetarget.moc"
