#include "DbHelpers.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QtTest>

class TestDbHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rounding_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("cents");
        QTest::addColumn<double>("fiveCents");
        QTest::newRow("half to even down") << 0.125 << 0.12 << 0.10;
        QTest::newRow("just above half") << 0.135 << 0.14 << 0.15;
        QTest::newRow("five cents down") << 1.024 << 1.02 << 1.00;
        QTest::newRow("five cents up") << 1.026 << 1.03 << 1.05;
        QTest::newRow("negative") << -2.345 << -2.35 << -2.35;
        QTest::newRow("two times 1.02") << 2.04 << 2.04 << 2.05;
        QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
    }
    void rounding()
    {
        QFETCH(double, x);
        QFETCH(double, cents);
        QFETCH(double, fiveCents);
        QCOMPARE(RoundToCents(x), cents);
        QCOMPARE(RoundToFiveCents(x), fiveCents);
    }

    void netFromGross()
    {
        QCOMPARE(NetFromGross(0, 11.9), 11.9);
        QCOMPARE(NetFromGross(-100, 5.0), 5.0);
        QCOMPARE(RoundToCents(NetFromGross(19, 11.9)), 10.0);
    }

    void texts()
    {
        QCOMPARE(StripQuotes(QStringLiteral("\"/srv/kasse/bilder\"")), QStringLiteral("/srv/kasse/bilder"));
        QCOMPARE(StripQuotes(QStringLiteral("/srv/kasse")), QStringLiteral("/srv/kasse"));
        QCOMPARE(ReplaceAll(QStringLiteral("a,b,A"), QStringLiteral("a"), QStringLiteral("x")),
                 QStringLiteral("x,b,A"));
        QCOMPARE(Base64Encode(QByteArrayLiteral("Ma")), QStringLiteral("TWE="));
        QCOMPARE(FiscalAmount(-0.001), QStringLiteral("0.00"));
        QCOMPARE(FiscalAmount(1234.5), QStringLiteral("1234.50"));
        const QString digits = RandomDigits();
        QCOMPARE(digits.size(), 10);
        QVERIFY(std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }));
    }

    void decimalsAcceptCommaAndPoint()
    {
        bool ok = false;
        QCOMPARE(ParseDecimal(QStringLiteral("10,7"), &ok), 10.7);
        QVERIFY(ok);
        QCOMPARE(ParseDecimal(QStringLiteral(" 10.7 "), &ok), 10.7);
        QVERIFY(ok);
        ParseDecimal(QStringLiteral("zehn"), &ok);
        QVERIFY(!ok);
    }

    void findDriveWithFile()
    {
        QTemporaryDir root;
        ProgramFolder::setDrivesRoot(root.path());
        QCOMPARE(FindDriveWithFile(QStringLiteral("TSE_COMM.DAT")), QString());
        QDir(root.path()).mkpath(QStringLiteral("G"));
        QDir(root.path()).mkpath(QStringLiteral("K"));
        QFile(root.path() + "/K/TSE_COMM.DAT").open(QIODevice::WriteOnly);
        QFile(root.path() + "/G/TSE_COMM.DAT").open(QIODevice::WriteOnly);
        QCOMPARE(FindDriveWithFile(QStringLiteral("TSE_COMM.DAT")), QStringLiteral("G"));
        ProgramFolder::setDrivesRoot(QString());
    }

    void runAndWaitReportsMissingProgramAtOnce()
    {
        QElapsedTimer t;
        t.start();
        QCOMPARE(RunAndWait(QStringLiteral("/nonexistent/program"), {}), -1);
        QVERIFY(t.elapsed() < 2000);
    }

    void runAndWaitReturnsTheExitCode()
    {
        const QString helper = QStringLiteral(ZV_EXITWITH);
        QCOMPARE(RunAndWait(helper, {"7"}), 7);
        QCOMPARE(RunAndWait(helper, {"0"}), 0);
        // arguments with blanks, quotes and shell characters arrive one each, untouched
        QCOMPARE(RunAndWait(helper, {"--args", "a \"b\" c", "$HOME;x"}), 0);
    }

    // The database's password never reaches a program the till starts: neither the server's URI nor
    // PGPASSWORD is inherited; what the caller hands over on purpose (pg_dump's PGPASSWORD) arrives.
    void childProgramsGetNoDatabaseCredentials_data()
    {
        QTest::addColumn<QStringList>("handed");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("absent");
        const QStringList credentials{"ZANQVELMORA_DATABASE=", "PGPASSWORD="};
        QTest::newRow("nothing handed over") << QStringList() << QStringList{"ZV_HARMLESS=bleibt"}
                                             << credentials;
        QTest::newRow("pg_dump's password") << QStringList{"PGPASSWORD=fuer-pg-dump"}
                                            << QStringList{"ZV_HARMLESS=bleibt", "PGPASSWORD=fuer-pg-dump"}
                                            << QStringList{"ZANQVELMORA_DATABASE="};
    }
    void childProgramsGetNoDatabaseCredentials()
    {
        QFETCH(QStringList, handed);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);
        qputenv("ZANQVELMORA_DATABASE", "postgresql://kasse:geheim@server/till");
        qputenv("PGPASSWORD", "geheim");
        qputenv("ZV_HARMLESS", "bleibt");
        const auto restore = qScopeGuard([] {
            qunsetenv("ZANQVELMORA_DATABASE");
            qunsetenv("PGPASSWORD");
            qunsetenv("ZV_HARMLESS");
        });
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("env.txt"));
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--env", file}, QString(), -1, handed), 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split(QLatin1Char('\n'));
        for (const QString& line : expected) QVERIFY2(lines.contains(line), qPrintable(line));
        for (const QString& prefix : absent)
            for (const QString& line : lines) QVERIFY2(!line.startsWith(prefix), qPrintable(line));
        QVERIFY(!lines.join(QLatin1Char('\n')).contains(QLatin1String("geheim")));
    }

    // The program starts in the folder asked for (else the till's), reads an empty input, and a
    // program killed by a signal reads as -1.
    void runAndWaitStartsInTheFolderAskedFor()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("cwd.txt"));
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--cwd", file}, dir.path()), 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QFileInfo(QString::fromLocal8Bit(f.readAll())).canonicalFilePath(),
                 QFileInfo(dir.path()).canonicalFilePath());
        f.close();
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--cwd", file}), 0);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromLocal8Bit(f.readAll()), QDir::currentPath());
    }
    void runAndWaitGivesAnEmptyInputAndReadsACrashAsFailure()
    {
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--stdin"}), 0);
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--crash"}), -1);
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"--crash"}, QString(), 60000), -1);
    }
    // Windows stay live: events posted before the wait are handled while the program runs.
    void runAndWaitKeepsTheEventLoopRunning()
    {
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        bool handled = false;
        QTimer::singleShot(0, [&handled] { handled = true; });
        QCOMPARE(RunAndWait(sleep, {"0.5"}), 0);
        QVERIFY(handled);
    }

    void runAndWaitStopsAProgramPastItsTimeOut()
    {
        // a program that ends in time keeps its exit code; one that hangs is stopped and reads as -1
        QCOMPARE(RunAndWait(QStringLiteral(ZV_EXITWITH), {"7"}, QString(), 60000), 7);
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        QElapsedTimer t;
        t.start();
        QCOMPARE(RunAndWait(sleep, {"30"}, QString(), 300), -1);
        QVERIFY(t.elapsed() < 10000);
    }
};

QTEST_GUILESS_MAIN(TestDbHelpers)
#include "tst_dbhelpers.moc"
