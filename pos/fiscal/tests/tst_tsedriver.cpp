// The TSE driver and the TSE start against the software TSE (and a stand-in lacking entry points).
#include "Errors.h"
#include "TseFixture.h"
#include <QCryptographicHash>
#include <QtTest>

class TestTseDriver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected times and expiry dates below depend on the local time this sets once for all
    // tests.
    void initTestCase() { useGermanLocalTime(); }

    // ErrorName gives names for codes 0 to 11 and plain decimal text for anything else: 12, -1,
    // and 0x1100, which prints as 4352.
    void errorNames_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("0") << 0 << "NOERROR";
        QTest::newRow("2") << 2 << "NO_WORM_CARD";
        QTest::newRow("7") << 7 << "ERROR_STORE_FULL";
        QTest::newRow("11 last named") << 11 << "EXPORT_TOO_MANY_RECORDS";
        QTest::newRow("12 first unnamed") << 12 << "12";
        QTest::newRow("wrong PIN") << 0x1100 << "4352";
        QTest::newRow("negative") << -1 << "-1";
    }
    void errorNames() {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(ErrorName(code), name);
    }

    // The library is loaded from TseLibraryFile in the fixture's folder, and each name in
    // boundEntryPoints must resolve to an entry point; the last check keeps
    // worm_transaction_update on that list.
    void everyEntryPointIsBoundByName() {
        TseFixture f;
        TTSESwissBit tse;
        QVERIFY(tse.isLoaded());
        QCOMPARE(tse.libraryFile(), f.folder.file(QLatin1String(TseLibraryFile)));
        for (const QString& name : TTSESwissBit::boundEntryPoints())
            QVERIFY2(tse.hasEntryPoint(name), qPrintable(name));
        QVERIFY(TTSESwissBit::boundEntryPoints().contains(QStringLiteral("worm_transaction_update")));
    }

    // With no library, isLoaded is false and every entry point is empty; a call through one throws
    // ETestException naming the missing function, here worm_init from Init.
    void missingLibraryLeavesEveryEntryPointEmpty() {
        TseFixture f{QString()};
        f.makeTse();
        TTSESwissBit tse;
        QVERIFY(!tse.isLoaded());
        for (const QString& name : TTSESwissBit::boundEntryPoints())
            QVERIFY(!tse.hasEntryPoint(name));
        try {
            tse.Init(QStringLiteral("E:"));
            QFAIL("no error");
        } catch (const ETestException& e) {
            QCOMPARE(e.message(), QStringLiteral("Funktion nicht gefunden: worm_init"));
        }
        // In the start: the error ends it; the wait window is closed, nothing audited, not "TSE OK".
        TseState state;
        // RunTseStart lets that exception through instead of turning it into a message, and leaves
        // the state at TseStateNotOk with nothing saved.
        QVERIFY_THROWS_EXCEPTION(ETestException, RunTseStart(tse, state, QStringLiteral("12345"), f.host));
        QVERIFY(!f.host.waitOpen);
        QCOMPARE(state.caption, TseStateNotOk);
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(f.host.saved, 0);
    }

    // A good start sets the caption, marks the mode ready, locks the settings, copies the state to
    // the host and saves it once; the wait window is opened with its text and closed again, one
    // audit is written and no message shown.
    void startReadsTheTseAndLocksItsSettings() {
        TseFixture f;
        QVERIFY(f.startMode());
        const TseState& s = f.mode->state();
        QCOMPARE(s.caption, QStringLiteral("TSE OK"));
        QVERIFY(f.mode->ready());
        QVERIFY(!s.settingsEnabled);
        QCOMPARE(f.host.shown.caption, QStringLiteral("TSE OK"));
        QCOMPARE(f.host.events,
                 QStringList({QStringLiteral("wait TSE wird geladen"), QStringLiteral("close")}));
        QCOMPARE(f.host.saved, 1);
        QCOMPARE(f.audits(), QStringList{QStringLiteral("TSE gestartet")});
        QVERIFY(f.prompter.shown().isEmpty());

        // The public key is kept as base64 on one line and decodes to 97 bytes starting with 0x04;
        // the serial number is the uppercase hex of the key's SHA-256, so 64 characters.
        const QByteArray key = QByteArray::fromBase64(s.publicKey.toLatin1());
        QCOMPARE(key.size(), 97);
        QCOMPARE(key.at(0), '\x04');
        QVERIFY(!s.publicKey.contains(QLatin1Char('\n')));
        QCOMPARE(
            s.serialNumber,
            QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().toUpper()));
        QVERIFY(s.certificate.startsWith(QStringLiteral("-----BEGIN CERTIFICATE-----")));
        QCOMPARE(s.capacity, qint64(16777216));
        // The certificate must stay valid for more than four years after fixedNow.
        QVERIFY(s.certificateExpiration > fixedNow().addYears(4));

        // Shift+F2 opens the settings again; a second start skips the initialisation and succeeds.
        f.mode->state().unlock();
        QVERIFY(f.mode->state().settingsEnabled && f.mode->state().maintenanceOptionsVisible);
        // The same mode object starts again with the same PIN and locks the settings once more.
        QVERIFY(f.mode->start(QStringLiteral("12345"), f.host));
        QVERIFY(!f.mode->state().settingsEnabled);
    }

    // The fixture makes a TSE on each listed drive letter; start takes D over Z. With none found,
    // the stored letter is kept and start fails with NO_WORM_CARD; C is not searched, so a TSE
    // there counts as none.
    void driveDetection_data() {
        QTest::addColumn<QString>("tseDrives");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("used");
        QTest::addColumn<bool>("started");
        QTest::newRow("found on G") << "G"
                                    << "E"
                                    << "G" << true;
        QTest::newRow("first of D and Z") << "ZD"
                                          << "E"
                                          << "D" << true;
        QTest::newRow("none: stored letter kept") << ""
                                                  << "F"
                                                  << "F" << false;
        QTest::newRow("C is not searched") << "C"
                                           << "E"
                                           << "E" << false;
    }
    void driveDetection() {
        QFETCH(QString, tseDrives);
        QFETCH(QString, stored);
        QFETCH(QString, used);
        QFETCH(bool, started);
        TseFixture f;
        for (QChar letter : tseDrives)
            f.makeTse(letter);
        if (!started) f.prompter.expectMessage();
        KassenSichV mode(f.dm);
        mode.state().driveLetter = stored;
        // The letter used ends up both in the mode's state and in the state shown by the host.
        QCOMPARE(mode.start(QStringLiteral("12345"), f.host), started);
        QCOMPARE(mode.state().driveLetter, used);
        QCOMPARE(f.host.shown.driveLetter, used);
        if (!started)
            QCOMPARE(f.prompter.shown(), QStringList{QStringLiteral("Fehler tse_init:NO_WORM_CARD")});
    }

    // Each row makes one step fail and expects one message of the form Fehler step:error. Named
    // codes show their name, such as 4 as TIMEOUT; 0x1310 lies beyond the named range and shows as
    // 4880. The wrong PIN needs no fault: login answers 4352. The clock step fails through
    // worm_transaction_openStore, and the certificate row has an empty step and German text.
    void startFailsAtEachStep_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("pin");
        QTest::addColumn<QString>("message");
        QTest::newRow("init") << "fail worm_init 4"
                              << "12345"
                              << "Fehler tse_init:TIMEOUT";
        QTest::newRow("stick pulled") << "removed"
                                      << "12345"
                                      << "Fehler tse_init:NO_WORM_CARD";
        QTest::newRow("self-test") << "fail worm_tse_runSelfTest 0x1310"
                                   << "12345"
                                   << "Fehler tse_runSelfTest:4880";
        QTest::newRow("wrong PIN") << ""
                                   << "54321"
                                   << "Fehler Login:4352";
        QTest::newRow("ERS") << "fail worm_tse_ers_enable 3"
                             << "12345"
                             << "Fehler tse_ers_enable:ERROR_IO";
        QTest::newRow("information") << "fail worm_info_read 5"
                                     << "12345"
                                     << "Fehler Info:OUTOFMEM";
        QTest::newRow("clock") << "fail worm_transaction_openStore 8"
                               << "12345"
                               << "Fehler settime:RESPONSE_MISSING";
        QTest::newRow("certificate") << "fail worm_getLogMessageCertificate 3"
                                     << "12345"
                                     << "Fehler :Es wurde kein Zertifikat gefunden!";
    }
    // Whatever step fails, the one message shown equals the only audit entry, the caption is TSE
    // NICHT OK, the settings stay enabled, the wait window is closed and nothing is saved.
    void startFailsAtEachStep() {
        QFETCH(QString, fault);
        QFETCH(QString, pin);
        QFETCH(QString, message);
        TseFixture f;
        f.makeTse();
        if (!fault.isEmpty()) f.fault(fault);
        f.prompter.expectMessage();
        KassenSichV mode(f.dm);
        QVERIFY(!mode.start(pin, f.host));
        QCOMPARE(f.prompter.shown(), QStringList{message});
        QCOMPARE(f.audits(), QStringList{message});
        QCOMPARE(mode.state().caption, QStringLiteral("TSE NICHT OK"));
        QVERIFY(!mode.ready());
        QCOMPARE(f.host.shown.caption, QStringLiteral("TSE NICHT OK"));
        QVERIFY(f.host.shown.settingsEnabled);
        QVERIFY(!f.host.waitOpen);
        QCOMPARE(f.host.saved, 0);
    }

    // A failed ctss_enable does not stop the start: it is audited before TSE gestartet, start
    // returns true and no message appears.
    void ctssFailureIsOnlyAudited() {
        TseFixture f;
        f.makeTse();
        f.fault(QStringLiteral("fail worm_tse_ctss_enable 3"));
        KassenSichV mode(f.dm);
        QVERIFY(mode.start(QStringLiteral("12345"), f.host));
        QVERIFY(f.prompter.shown().isEmpty());
        QCOMPARE(f.audits(), QStringList({QStringLiteral("Fehler tse_ctss_enable:ERROR_IO"),
                                          QStringLiteral("TSE gestartet")}));
    }

    // With 19 days left the warning is shown and with 20 it is not; the start succeeds either way.
    void expiryWarning_data() {
        QTest::addColumn<int>("days");
        QTest::addColumn<bool>("warned");
        QTest::newRow("19 days") << 19 << true;
        QTest::newRow("20 days") << 20 << false;
    }
    void expiryWarning() {
        QFETCH(int, days);
        QFETCH(bool, warned);
        TseFixture f;
        f.makeTse();
        // The expires fault sets the certificate expiry to fixedNow plus the given days, in
        // seconds since the epoch.
        f.fault(QStringLiteral("expires %1").arg(fixedNow().addDays(days).toSecsSinceEpoch()));
        if (warned) f.prompter.expectMessage();
        KassenSichV mode(f.dm);
        QVERIFY(mode.start(QStringLiteral("12345"), f.host));
        QCOMPARE(mode.state().certificateExpiration, fixedNow().addDays(days));
        // TseExpiryWarning uses carriage returns as its line breaks.
        QCOMPARE(f.prompter.shown(), warned ? QStringList{TseExpiryWarning()} : QStringList());
        QCOMPARE(TseExpiryWarning(),
                 QStringLiteral("TSE-Karte läuft in ein paar Tagen ab!\rExportieren Sie die TSE-Daten "
                                "und\rkaufen Sie eine neue TSE Einheit."));
    }

    // The stand-in library reports chosen information and lacks the certificate entry point.
    void checksOfTheInformation_data() {
        // WORMSTUB_CHECK sets the ers, init and self-test values the stub reports; a failed check
        // shows Fehler TSE-Check: followed by the three values in that order, so 1 0 2 gives 102.
        // The last two rows pass that check and take away the key or the serial number.
        QTest::addColumn<QByteArray>("check");
        QTest::addColumn<QByteArray>("missing");
        QTest::addColumn<QString>("message");
        QTest::newRow("uninitialised, self-test 2: sum 3")
            << QByteArray("1 0 2") << QByteArray() << "Fehler TSE-Check:102";
        QTest::newRow("ERS off") << QByteArray("0 1 1") << QByteArray() << "Fehler TSE-Check:011";
        QTest::newRow("no key") << QByteArray("1 1 1") << QByteArray("WORMSTUB_NOKEY")
                                << "Fehler :Es wurde kein Public Key gefunden!";
        QTest::newRow("no serial") << QByteArray("1 1 1") << QByteArray("WORMSTUB_NOSERIAL")
                                   << "Fehler :Es wurde keine Seriennummer gefunden!";
    }
    void checksOfTheInformation() {
        QFETCH(QByteArray, check);
        QFETCH(QByteArray, missing);
        QFETCH(QString, message);
        TseFixture f(QStringLiteral(ZV_WORMAPI_STUB));
        qputenv("WORMSTUB_CHECK", check);
        if (!missing.isEmpty()) qputenv(missing.constData(), "1");
        f.prompter.expectMessage();
        KassenSichV mode(f.dm);
        const bool started = mode.start(QStringLiteral("12345"), f.host);
        // The variables are removed before any check, because a failing QVERIFY returns at once
        // and would leave them set for the rows that follow.
        qunsetenv("WORMSTUB_CHECK");
        if (!missing.isEmpty()) qunsetenv(missing.constData());
        QVERIFY(!started);
        QCOMPARE(f.prompter.shown(), QStringList{message});
        QCOMPARE(f.audits(), QStringList{message});
        QCOMPARE(mode.state().caption, TseStateNotOk);
    }

    // With the stub's default values the information checks pass, and the start then throws for
    // the certificate entry point the stub lacks; no audit is written, the wait window is closed,
    // and tse() still returns the driver, which has no transaction entry points.
    void missingCertificateEntryPointEndsTheStart() {
        TseFixture f(QStringLiteral(ZV_WORMAPI_STUB));
        KassenSichV mode(f.dm);
        try {
            mode.start(QStringLiteral("12345"), f.host);
            QFAIL("no error");
        } catch (const ETestException& e) {
            QCOMPARE(e.message(), QStringLiteral("Funktion nicht gefunden: Tworm_getLogMessageCertificate"));
        }
        QVERIFY(!f.host.waitOpen);
        QVERIFY(f.audits().isEmpty());
        QCOMPARE(mode.state().caption, TseStateNotOk);
        QVERIFY(!mode.tse()->hasEntryPoint(QStringLiteral("worm_transaction_start")));
    }

    // The clock is set to whole seconds: a part second counts as the next one, never the last, so the
    // TSE's time does not fall behind the till's.
    void theClockIsSetToTheNextWholeSecond_data() {
        // 0 ms keeps FixedNowUnix; 1 and 999 ms both round up to FixedNowUnix + 1; 1000 ms is
        // already that next whole second, so it gives the same.
        QTest::addColumn<int>("msecs");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("whole second") << 0 << FixedNowUnix;
        QTest::newRow("1 ms later") << 1 << FixedNowUnix + 1;
        QTest::newRow("999 ms later") << 999 << FixedNowUnix + 1;
        QTest::newRow("1000 ms later") << 1000 << FixedNowUnix + 1;
    }
    void theClockIsSetToTheNextWholeSecond() {
        QFETCH(int, msecs);
        QFETCH(qint64, expected);
        TseFixture f;
        QVERIFY(f.startMode());
        TTSESwissBit& tse = *f.mode->tse();
        // SetTime returns 0 when the clock was set.
        QCOMPARE(tse.SetTime(fixedNow().addMSecs(msecs)), 0);
        const qint64 logTime =
            tse.TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder).logTime;
        // One second more is allowed because the TSE clock may tick between SetTime and
        // TransactionStart.
        QVERIFY2(logTime == expected || logTime == expected + 1,
                 qPrintable(QString::number(logTime - expected)));
    }

    // A fault hits one call only: the next start succeeds without clearFaults. A failed start
    // returns -1 for number and time, a failed finish returns its code with -1, -1 and an empty
    // signature; both are shown and audited with the raw code.
    void failedTransactionCallsKeepTheirRecordsUnknown() {
        TseFixture f;
        QVERIFY(f.startMode());
        TTSESwissBit& tse = *f.mode->tse();

        f.fault(QStringLiteral("fail worm_transaction_start 4"));
        f.prompter.expectMessage().expectMessage();
        const TTransaktionStart start =
            tse.TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder);
        QCOMPARE(start.transactionNumber, qint64(-1));
        QCOMPARE(start.logTime, qint64(-1));

        const TTransaktionStart good =
            tse.TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder);
        QVERIFY(good.transactionNumber > 0);
        QVERIFY(tseTimeNear(good.logTime, FixedNowUnix));
        f.fault(QStringLiteral("fail worm_transaction_finish 3"));
        const TTransaktionEnde end =
            tse.TransactionFinish(QStringLiteral("KASSE1"), good.transactionNumber, ProcessTypeOrder,
                                  QStringLiteral("1;\"Bier\";3.50"));
        QCOMPARE(end.errorCode, 3);
        QCOMPARE(end.signatureCounter, qint64(-1));
        QCOMPARE(end.logTime, qint64(-1));
        QVERIFY(end.signature.isEmpty());

        const QStringList expected{QStringLiteral("Fehler worm_transaction_start:4"),
                                   QStringLiteral("Fehler worm_transaction_finish:3")};
        QCOMPARE(f.prompter.shown(), expected);
        // mid(1) skips the TSE gestartet audit written by the start.
        QCOMPARE(f.audits().mid(1), expected);

        // Finishing the same transaction again after the failure works and yields a 96-byte
        // signature.
        const TTransaktionEnde retried =
            tse.TransactionFinish(QStringLiteral("KASSE1"), good.transactionNumber, ProcessTypeOrder,
                                  QStringLiteral("1;\"Bier\";3.50"));
        QCOMPARE(retried.errorCode, 0);
        QCOMPARE(QByteArray::fromBase64(retried.signature.toLatin1()).size(), 96);
        QVERIFY(retried.signatureCounter > 0);
    }

    // timeUpdateTick audits Settime. A failed self-test only adds an audit and leaves the TSE
    // clock behind the moved till clock; a passing one sets the clock without an audit, and the
    // next time update follows the till clock to 7200 s ahead.
    void timers() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.mode->timeUpdateTick();
        QCOMPARE(f.audits().last(), QStringLiteral("Settime"));

        // A failed self-test is only audited, and the clock stays.
        f.fault(QStringLiteral("fail worm_tse_runSelfTest 3"));
        // Moving the till clock an hour ahead shows whether a tick set the TSE clock.
        f.clock.clock().set(fixedNow().addSecs(3600));
        f.mode->selfTestTick();
        QCOMPARE(f.audits().last(), QStringLiteral("Fehler tse_runSelfTest:ERROR_IO"));
        QVERIFY(f.prompter.shown().isEmpty());
        QVERIFY(
            f.mode->tse()->TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder).logTime <
            FixedNowUnix + 3600);

        // A passed self-test sets the TSE clock to now.
        f.mode->selfTestTick();
        QVERIFY(tseTimeNear(
            f.mode->tse()->TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder).logTime,
            FixedNowUnix + 3600));
        QCOMPARE(f.audits().last(), QStringLiteral("Fehler tse_runSelfTest:ERROR_IO"));

        // The time update sets the clock too, and errors raised inside the ticks are swallowed.
        f.clock.clock().set(fixedNow().addSecs(7200));
        f.mode->timeUpdateTick();
        QVERIFY(tseTimeNear(
            f.mode->tse()->TransactionStart(QStringLiteral("KASSE1"), QString(), ProcessTypeOrder).logTime,
            FixedNowUnix + 7200));
        // unexpected() is empty: no tick showed a message that was not announced.
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // Settings below 1000 ms fall back to 3600000 ms, one hour; from 1000 on the setting is used
    // as is. The false argument leaves the time update disabled, and the self-test interval is
    // 86400000 ms, one day, in every row.
    void timerSettings_data() {
        QTest::addColumn<int>("setting");
        QTest::addColumn<int>("interval");
        QTest::newRow("below 1000") << 999 << 3600000;
        QTest::newRow("1000") << 1000 << 1000;
        QTest::newRow("hour") << 3600000 << 3600000;
    }
    void timerSettings() {
        QFETCH(int, setting);
        QFETCH(int, interval);
        const TseTimers t = TseTimersFor(setting, false);
        QCOMPARE(t.timeUpdateInterval, interval);
        QVERIFY(!t.timeUpdateEnabled);
        QCOMPARE(t.selfTestInterval, 86400000);
    }
};

QTEST_GUILESS_MAIN(TestTseDriver)
#include "tst_tsedriver.moc"
