// The TSE archive export: file name, streaming into a file that only appears when complete, deleting
// the exported data, and the messages of every outcome.
#include "Errors.h"
#include "TseArchive.h"
#include "TseFixture.h"
#include "kassensichv/TseArchiveExport.h"
#include <QtTest>

namespace {
// Lists plain and hidden files sorted by name, so a hidden or half-written file left behind by a
// failed export would still make the empty-list checks fail.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}
// Reads the whole file; if it cannot be opened, readAll gives an empty array rather than ending
// the test.
QByteArray contentOf(const QString& file) {
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
// Counts the tar entries whose name ends in .log, one per true comparison; the tests compare this
// count between archives or against a floor rather than expecting an exact number.
int logMessagesIn(const QByteArray& tar) {
    int n = 0;
    for (const TarEntry& e : readTar(tar))
        n += e.name.endsWith(QStringLiteral(".log"));
    return n;
}
} // namespace

class TestTseArchiveExport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every test; the expected names below, such as 010920231405 for fixedNow,
    // depend on the local time this call sets.
    void initTestCase() { useGermanLocalTime(); }

    // The name is Export_ followed by the day, month, year, hour and minute of the given time,
    // each with two places and the year with four; an existing file of that name makes fileNameFor
    // add _2, and _3 when both are taken.
    void fileNameIsTheMinuteAndNeverOverwritesAnEarlierArchive() {
        QTemporaryDir dir;
        const QString first = TseArchiveExport::fileNameFor(dir.path(), fixedNow());
        QCOMPARE(QFileInfo(first).fileName(), QStringLiteral("Export_010920231405.tar"));
        QFile(first).open(QIODevice::WriteOnly);
        const QString second = TseArchiveExport::fileNameFor(dir.path(), fixedNow());
        QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("Export_010920231405_2.tar"));
        QFile(second).open(QIODevice::WriteOnly);
        QCOMPARE(QFileInfo(TseArchiveExport::fileNameFor(dir.path(), fixedNow())).fileName(),
                 QStringLiteral("Export_010920231405_3.tar"));
        // Midnight and single digits keep two places; the next minute is a name of its own.
        QCOMPARE(
            QFileInfo(TseArchiveExport::fileNameFor(dir.path(), QDateTime(QDate(2024, 1, 2), QTime(0, 7))))
                .fileName(),
            QStringLiteral("Export_020120240007.tar"));
    }

    // The folder is passed in double quotes; run must strip them, since both the message and the
    // single file use the bare folder path. The archive holds at least two .log entries and one
    // entry ending in _X509.cer.
    void exportWritesTheArchiveAndNamesItsRealFile() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.mode->logOrder({{2, QStringLiteral("Bier"), 4.2}});
        QTemporaryDir out;
        // Each message run should show is announced to the prompter first; shown() then lists them
        // in order.
        f.prompter.expectMessage();
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), QLatin1Char('"') + out.path() + QLatin1Char('"'),
                                      fixedNow(), false));
        QCOMPARE(f.prompter.shown().last(),
                 QStringLiteral("Die Datei Export_010920231405.tar finden Sie im Ordner: ") + out.path());
        QCOMPARE(filesIn(out.path()), QStringList{QStringLiteral("Export_010920231405.tar")});
        const QList<TarEntry> entries =
            readTar(contentOf(out.filePath(QStringLiteral("Export_010920231405.tar"))));
        QVERIFY(logMessagesIn(contentOf(out.filePath(QStringLiteral("Export_010920231405.tar")))) >= 2);
        QVERIFY(std::any_of(entries.begin(), entries.end(),
                            [](const TarEntry& e) { return e.name.endsWith(QStringLiteral("_X509.cer")); }));
        // Without the option the TSE keeps its data: a second export of the minute holds them again.
        f.prompter.expectMessage();
        // Same minute and the first file still there, so this archive is written as
        // Export_010920231405_2.tar.
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), false));
        QCOMPARE(logMessagesIn(contentOf(out.filePath(QStringLiteral("Export_010920231405_2.tar")))),
                 logMessagesIn(contentOf(out.filePath(QStringLiteral("Export_010920231405.tar")))));
    }

    // With the delete option true, run shows only the file message, the TSE holds no log messages
    // afterwards, and the archive written before stays byte for byte the same.
    void deletingAfterTheExportEmptiesTheTseButKeepsTheArchive() {
        TseFixture f;
        QVERIFY(f.startMode());
        f.mode->logOrder({{1, QStringLiteral("Cola"), 3.2}});
        QTemporaryDir out;
        f.prompter.expectMessage();
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), true));
        QCOMPARE(f.prompter.shown().size(), 1); // no deletion message
        const QByteArray first = contentOf(out.filePath(QStringLiteral("Export_010920231405.tar")));
        QVERIFY(logMessagesIn(first) >= 2);
        f.prompter.expectMessage();
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), false));
        // The export after the deletion finds nothing left: zero .log entries.
        QCOMPARE(logMessagesIn(contentOf(out.filePath(QStringLiteral("Export_010920231405_2.tar")))), 0);
        QCOMPARE(contentOf(out.filePath(QStringLiteral("Export_010920231405.tar"))), first);
    }

    // The fault makes the deletion call return 3 while the export itself succeeds, so run still
    // returns true; the deletion message comes second, shows only the bare code, and is written to
    // the audit as well.
    void failedDeletionIsReportedAfterTheFileMessage() {
        TseFixture f;
        QVERIFY(f.startMode());
        QTemporaryDir out;
        f.fault(QStringLiteral("fail worm_export_deleteStoredData 3"));
        // Two messages announced: the file message and the deletion failure.
        f.prompter.expectMessage().expectMessage();
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), true));
        QCOMPARE(f.prompter.shown(),
                 (QStringList{QStringLiteral("Die Datei Export_010920231405.tar finden Sie im Ordner: ") +
                                  out.path(),
                              QStringLiteral("Löschung der TSE-Daten fehlgeschalgen! Fehler:3")}));
        QVERIFY(f.audits().contains(QStringLiteral("Löschung der TSE-Daten fehlgeschalgen! Fehler:3")));
    }

    // A TSE that fails the export (or is pulled out while it runs) leaves no file, not even a partial
    // one, and its data are not deleted whatever the option says.
    void failedExportLeavesNoFileAndDeletesNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("sameSession"); // the next export works without a new TSE start
        // Code 3 from the export call is shown with its name, ERROR_IO, in brackets.
        QTest::newRow("I/O error") << "fail worm_export_tar 3"
                                   << "TSE-Export fehlgeschlagen! Fehler:3 (ERROR_IO)" << true;
        // Pulling the stick gives code 2, NO_WORM_CARD, and the TSE must be started again before
        // it answers.
        QTest::newRow("stick removed") << "removed"
                                       << "TSE-Export fehlgeschlagen! Fehler:2 (NO_WORM_CARD)" << false;
    }
    // run returns false with one message and no file even though deletion was asked for; the
    // export after it, without deleting, still finds at least two log messages, and its name has
    // no _2 suffix because the failed run left nothing in the folder.
    void failedExportLeavesNoFileAndDeletesNothing() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        QFETCH(bool, sameSession);
        TseFixture f;
        QVERIFY(f.startMode());
        f.mode->logOrder({{1, QStringLiteral("Cola"), 3.2}});
        QTemporaryDir out;
        f.fault(fault);
        f.prompter.expectMessage();
        QVERIFY(!TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), true));
        QCOMPARE(f.prompter.shown(), QStringList{message});
        QCOMPARE(filesIn(out.path()), QStringList());
        f.clearFaults();
        if (!sameSession) QVERIFY(f.startMode()); // the stick is back
        f.prompter.expectMessage();
        QVERIFY(TseArchiveExport::run(true, f.mode->tse(), out.path(), fixedNow(), false));
        QVERIFY(logMessagesIn(contentOf(out.filePath(QStringLiteral("Export_010920231405.tar")))) >= 2);
    }

    // The mode, folder and TSE checks all act before any file is written; a bad folder throws
    // ETestException instead of showing a message, so no message is announced for it.
    void checksComeFirst() {
        TseFixture f;
        QVERIFY(f.startMode());
        QTemporaryDir out;
        // Mode off: the message, nothing written.
        f.prompter.expectMessage();
        QVERIFY(!TseArchiveExport::run(false, f.mode->tse(), out.path(), fixedNow(), true));
        QCOMPARE(f.prompter.shown(), QStringList{QStringLiteral("TSE muß zuerst aktiviert werden!")});
        // A folder that does not exist, or none at all.
        for (const QString& folder : {out.filePath(QStringLiteral("fehlt")), QString()}) {
            try {
                TseArchiveExport::run(true, f.mode->tse(), folder, fixedNow(), true);
                QFAIL("no error");
            } catch (const ETestException& e) {
                QCOMPARE(e.message(), QStringLiteral("Ordner für Exportablage existiert nicht!"));
            }
        }
        // No TSE started: reported, nothing written.
        f.prompter.expectMessage();
        // A null TSE pointer stands for a TSE that was never started.
        QVERIFY(!TseArchiveExport::run(true, nullptr, out.path(), fixedNow(), true));
        QCOMPARE(f.prompter.shown().last(),
                 QStringLiteral("TSE-Export fehlgeschlagen! Die TSE ist nicht gestartet."));
        QCOMPARE(filesIn(out.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestTseArchiveExport)
#include "tst_tsearchiveexport.moc"
