/*
 * Tests the backup module. It checks that a cabinet written by WriteCabinet unpacks with
 * cabinetextract byte for byte, and that BackupDatabase produces a cabinet holding an openable
 * SQLite copy of the main database. It also checks that ReplaceWeekdayBackup replaces a weekday
 * folder's files only after its own cabinet is complete, that RemoveUnfinishedBackups clears what
 * an interrupted run left, and that a failure is remembered until a backup succeeds. Each case
 * works in its own TempProgramFolder, and ScopedClock fixes the time where a cabinet's name, built
 * from that time, must be predicted. auditInCabinet unpacks a cabinet and reads its Protokoll
 * back, so a test can tell which backup a cabinet holds.
 */
#include "Backup.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Schema.h"
#include "TestFixtures.h"
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QtTest>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The highest text of the Protokoll rows matching like in a cabinet's database, empty when the
// cabinet cannot be unpacked or opened.
QString auditInCabinet(const QString& cab, const QString& like) {
    // The temporary folder and the unpacked database in it are removed when the function returns.
    QTemporaryDir out;
    // A nonzero exit from cabextract gives the same empty answer as a cabinet without a matching
    // row, so callers cannot tell the two apart.
    if (RunAndWait(QStringLiteral("cabextract"), {"-q", "-d", out.path(), cab}) != 0) return {};
    QString found;
    {
        // A named connection leaves the default one alone; the inner block destroys this handle
        // before removeDatabase, which Qt requires of every copy of a connection it removes.
        QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cabinet"));
        // The backup stores its snapshot under this entry name, the same one WriteCabinet is given
        // in the byte-for-byte test.
        copy.setDatabaseName(out.path() + "/ZanqVelmoraS.mdb");
        if (copy.open())
            found = Sql::scalar(copy, QStringLiteral("select max(Aufzeichnung) from Protokoll where Aufzeichnung like "
                                                     ":plike"),
                                {{":plike", like}})
                        .toString();
        copy.close();
    }
    // Runs after the block closed, when no handle of "cabinet" is left.
    QSqlDatabase::removeDatabase(QStringLiteral("cabinet"));
    return found;
}
} // namespace

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The cabinet's blocks are compressed side by side and written in order: whatever the file's
    // size (empty, one byte, one block, a block and a byte, several batches of blocks), cabextract
    // checks every block and gives back the same bytes, under the entry's name.
    void cabinetHoldsTheFileByteForByte_data()
    {
        // File sizes around the cabinet's block size of 32768 bytes, including the empty file and
        // a one-byte remainder.
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("one block") << qint64(32768);
        QTest::newRow("a block and a byte") << qint64(32769);
        // 2 * 256 * 32768 + 12345 = 16,789,561 bytes: 512 full blocks and a last block of 12345
        // bytes.
        QTest::newRow("several batches") << qint64(2 * 256 * 32768 + 12345);
    }
    void cabinetHoldsTheFileByteForByte()
    {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        // Left uninitialised because the loop below sets every byte.
        QByteArray data(size, Qt::Uninitialized);
        // Text that compresses, broken by runs that do not.
        quint32 x = 12345;
        // Each 5000-byte stretch whose index divided by 5000 is a multiple of 3 takes the top byte
        // of a linear congruential sequence, which does not compress; the others repeat the
        // 21-character phrase. Bytes 0–4999 are noise, 5000–14999 are text, and 15000–19999 are
        // noise again.
        for (qint64 i = 0; i < size; ++i) {
            x = x * 1103515245u + 12345u;
            // The phrase has exactly 21 characters, so i % 21 never reaches the string's
            // terminating zero.
            data[i] = (i / 5000) % 3 == 0 ? char(x >> 24) : "Kassa 1 Tisch 7 Bier "[i % 21];
        }
        const QString source = dir.filePath(QStringLiteral("quelle.bin"));
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), size);
        f.close();
        const QString cab = dir.filePath(QStringLiteral("test.cab"));
        // The third argument is the name the entry gets inside the cabinet, which cabextract uses
        // when it unpacks.
        WriteCabinet(cab, source, QStringLiteral("ZanqVelmoraS.mdb"));
        // Neither group nor others may read the cabinet.
        QCOMPARE(QFileInfo(cab).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // cabextract -t checks every block's checksum without writing anything.
        QCOMPARE(RunAndWait(QStringLiteral("cabextract"), {"-q", "-t", cab}), 0);
        const QString out = dir.filePath(QStringLiteral("aus"));
        QCOMPARE(RunAndWait(QStringLiteral("cabextract"), {"-q", "-d", out, cab}), 0);
        QFile back(out + QStringLiteral("/ZanqVelmoraS.mdb"));
        QVERIFY(back.open(QIODevice::ReadOnly));
        QVERIFY(back.readAll() == data);
    }

    void cabinetUnpacksToAnOpenableDatabase()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        // A marker row to look for in the unpacked copy.
        Sql::run(dm.db(), QStringLiteral("insert into Protokoll (Aufzeichnung) values ('vor der Sicherung')"));
        const QDateTime at(QDate(2026, 12, 13), QTime(23, 45));
        // Spaces around the folder are trimmed: the cabinet is looked for under the bare path.
        QVERIFY(BackupDatabase(dm, QStringLiteral("  ") + folder.file("Sicherungen/Sonntag") + "  ", at));

        // The name is ZanqVelmora, then the given time as ddMMyyyyhhmm, then .cab.
        const QString cab = folder.file("Sicherungen/Sonntag/ZanqVelmora131220262345.cab");
        QVERIFY(QFile::exists(cab));
        // The snapshot must not stay in the program folder, nor may the cabinet land there.
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraS.mdb")));
        QVERIFY(!QFile::exists(folder.file("ZanqVelmora131220262345.cab")));
        // The cabinet is written under the ".unfertig" suffix and only then renamed, so no partial
        // file may remain after success.
        QVERIFY(!QFile::exists(cab + ".unfertig"));

        QTemporaryDir out;
        QCOMPARE(RunAndWait(QStringLiteral("cabextract"), {"-q", "-d", out.path(), cab}), 0);
        {
            QSqlDatabase copy = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("copy"));
            copy.setDatabaseName(out.path() + "/ZanqVelmoraS.mdb");
            QVERIFY(copy.open());
            QCOMPARE(Sql::scalar(copy, QStringLiteral("select count(*) from Protokoll where Aufzeichnung = "
                                                      "'vor der Sicherung'"))
                         .toInt(),
                     1);
            // Closed and its handle dropped by the block's end, before removeDatabase.
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }

    void emptyFolderMeansSicherungen()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm; // not connected: the snapshot reads the file itself
        // The time gives the name ZanqVelmora020120260304.cab (day 02, month 01, 03:04) in the
        // Sicherungen subfolder.
        QVERIFY(BackupDatabase(dm, QString(), QDateTime(QDate(2026, 1, 2), QTime(3, 4))));
        QVERIFY(QFile::exists(folder.file("Sicherungen/ZanqVelmora020120260304.cab")));
    }

    void weekdayBackupReplacesOlderFilesOnlyWhenComplete_data() {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("written") << false;
        QTest::newRow("cannot be written") << true;
    }
    void weekdayBackupReplacesOlderFilesOnlyWhenComplete() {
        QFETCH(bool, diskFull);
        TempProgramFolder folder;
        // Fixing the clock fixes the new cabinet's name to ZanqVelmora151220262310.cab.
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 10))); // a Tuesday
        Tdm_datenbank dm;
        dm.openMain();
        const QString day = folder.file("Sicherungen/Dienstag");
        const QString lastWeek = day + "/ZanqVelmora081220262305.cab";
        // A cabinet of the same weekday one week earlier and a file that is not a cabinet: on
        // success both go, so the folder is emptied of every file, not only of cabinets.
        for (const QString& old : {lastWeek, day + "/notiz.txt"}) {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("last good backup");
        }
        // A folder where the cabinet would be written stands for a full disk.
        if (diskFull) QVERIFY(QDir().mkpath(day + "/ZanqVelmora151220262310.cab.unfertig/x"));

        // True only when the new cabinet was written.
        QCOMPARE(ReplaceWeekdayBackup(dm, day), !diskFull);
        // QDir::Files leaves out the ".unfertig" folder made for the full-disk case.
        const QStringList files = QDir(day).entryList(QDir::Files);
        if (diskFull) {
            // Both older files stay untouched; entryList sorts by name ignoring case, so notiz.txt
            // comes first.
            QCOMPARE(files, (QStringList{"notiz.txt", "ZanqVelmora081220262305.cab"}));
            // The failure is audited with this text as the only Protokoll row.
            QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select Aufzeichnung from Protokoll")).toString(),
                     QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
        } else {
            QCOMPARE(files, QStringList{"ZanqVelmora151220262310.cab"});
        }
        // The snapshot goes away whether the cabinet was written or not.
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraS.mdb")));
    }

    void leftoversOfAnInterruptedBackupGoAtTheNextStart() {
        TempProgramFolder folder;
        const QStringList leftovers{"ZanqVelmoraS.mdb", "ZanqVelmoraS.mdb-journal",
                                    "ZanqVelmora010120261200.cab",
                                    "Sicherungen/ZanqVelmora010120261200.cab.unfertig",
                                    "Sicherungen/Montag/ZanqVelmora141220262300.cab.unfertig",
                                    // beside the complete cabinet of the same name, which stays
                                    "Sicherungen/Montag/ZanqVelmora071220262300.cab.unfertig"};
        const QStringList kept{"Sicherungen/Montag/ZanqVelmora071220262300.cab",
                               "Sicherungen/ZanqVelmora010120261100.cab", "ZanqVelmora.mdb",
                               "ZanqVelmora_Lokal.mdb"};
        // Only names matter here, so every file is created empty.
        for (const QString& name : leftovers + kept) {
            QFile f(folder.file(name));
            if (!f.exists()) QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // On the next start, the snapshot and its journal, a cabinet lying in the program folder
        // itself and every ".unfertig" file in Sicherungen and its weekday folders go. Complete
        // cabinets and both databases stay.
        RemoveUnfinishedBackups();
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(folder.file(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(folder.file(name)), qPrintable(name));
    }

    // Closing twice within a minute: the process is killed at each stage of the second backup. The
    // weekday folder always holds a complete cabinet under its name, the next start clears what the
    // killed one left, and says that the last backup did not complete unless it did.
    void aKillDuringTheBackupNeverCostsTheWeekdaysBackup_data() {
        // The names the backup passes to its stage hook; only a kill after "named" leaves the new
        // cabinet in place of the old one.
        QTest::addColumn<QString>("stage");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("snapshot taken") << "snapshot" << false;
        QTest::newRow("cabinet written") << "written" << false;
        QTest::newRow("cabinet named") << "named" << true;
    }
    void aKillDuringTheBackupNeverCostsTheWeekdaysBackup() {
        QFETCH(QString, stage);
        QFETCH(bool, replaced);
        TempProgramFolder folder;
        // Both backups fall in the same minute and so carry the same cabinet name: the second must
        // replace the first's file of that name.
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 10))); // a Tuesday
        const QString day = folder.file("Sicherungen/Dienstag");
        const QString cab = day + "/ZanqVelmora151220262310.cab";
        {
            Tdm_datenbank dm;
            dm.openMain();
            // The first cabinet holds only this row; the second also holds the row written after
            // it.
            dm.audit(QStringLiteral("Stand erste Sicherung"));
            QVERIFY(ReplaceWeekdayBackup(dm, day));
            dm.audit(QStringLiteral("Stand zweite Sicherung"));
        }
        // The kill happens in a child process so the test runner survives it.
        const pid_t child = fork();
        if (child == 0) {
            // The hook is called at each stage and sends SIGKILL at the one under test.
            SetBackupStageHook([&](const char* at) {
                if (stage == QLatin1String(at)) raise(SIGKILL);
            });
            Tdm_datenbank dm;
            dm.openMain();
            ReplaceWeekdayBackup(dm, day);
            // Reached only if the hook never fired; _exit skips destructors and handlers inherited
            // from the test process, and the exit code then fails the WIFSIGNALED check.
            _exit(3);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFSIGNALED(status));

        // For "snapshot" and "written" the weekday cabinet is still the first backup's; the
        // complete cabinet left under ".unfertig" after "written" does not count.
        QCOMPARE(auditInCabinet(cab, "Stand %"),
                 replaced ? QStringLiteral("Stand zweite Sicherung") : QStringLiteral("Stand erste Sicherung"));
        // Stands for the next start of the program.
        RemoveUnfinishedBackups();
        QCOMPARE(QDir(day).entryList(QDir::Files), QStringList{"ZanqVelmora151220262310.cab"});
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraS.mdb")));
        // Only a backup killed after renaming counts as done and leaves no warning.
        QCOMPARE(BackupFailedWarning().isEmpty(), replaced);
        if (!replaced)
            QVERIFY(BackupFailedWarning().contains(QLatin1String("Die Sicherung wurde nicht abgeschlossen.")));
    }

    // A backup holds every sale: the cabinet is its owner's alone, whatever the process's mask.
    void theCabinetIsReadableByItsOwnerOnly() {
        TempProgramFolder folder;
        // A mask of 022 would let group and others read new files; the scope guard restores the
        // process's mask even when a check returns early.
        const mode_t mask = ::umask(022);
        const auto restore = qScopeGuard([mask] { ::umask(mask); });
        Tdm_datenbank dm;
        dm.openMain();
        const QDateTime at(QDate(2026, 12, 13), QTime(23, 45));
        QVERIFY(BackupDatabase(dm, QString(), at));
        const QString cab = folder.file("Sicherungen/ZanqVelmora131220262345.cab");
        // In Qt's permission flags 0x7000 are the owner's bits, 0x0070 the group's and 0x0007 the
        // others'. A result of 0x6000 means ReadOwner and WriteOwner only. The 0x0700 bits
        // describe the current user and are left out of the mask.
        QCOMPARE(int(QFile::permissions(cab)) & 0x7077, 0x6000);
    }

    // A backup that failed is remembered with when and why until the next one succeeds.
    void aFailedBackupIsRememberedUntilOneSucceeds() {
        TempProgramFolder folder;
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 10)));
        Tdm_datenbank dm;
        dm.openMain();
        QVERIFY(BackupFailedWarning().isEmpty());
        QString reason;
        // A folder that does not exist makes the backup fail: the returned name is empty and the
        // reason is filled in.
        QVERIFY(BackupDatabaseLogged(dm, folder.file("gibt/es/nicht"), &reason).isEmpty());
        QVERIFY(!reason.isEmpty());
        const QString warning = BackupFailedWarning();
        // Lines are separated by \r, and the time comes from the fixed clock as dd.MM.yyyy hh:mm.
        QVERIFY2(warning.startsWith(QStringLiteral("Die letzte Sicherungskopie konnte nicht erstellt werden!\r"
                                                   "Zeitpunkt: 15.12.2026 23:10\r")),
                 qPrintable(warning));
        // At least the reason's first line is repeated in the warning.
        QVERIFY2(warning.contains(reason.split(QLatin1Char('\r')).first()), qPrintable(warning));
        QCOMPARE(BackupFailedMessage(reason), QStringLiteral("Sicherungskopie konnte nicht erstellt werden!\r") + reason);
        // An empty folder means Sicherungen, where the backup succeeds and clears the remembered
        // failure.
        QVERIFY(!BackupDatabaseLogged(dm, QString()).isEmpty());
        QVERIFY(BackupFailedWarning().isEmpty());
        // The failure is kept in this marker file, which a successful backup deletes.
        QVERIFY(!QFile::exists(backupFailedMarker()));
    }

    void failedBackupIsAudited()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        BackupDatabaseLogged(dm, folder.file("gibt/es/nicht"));
        // Without a reason argument the failure is still audited, as the only Protokoll row.
        QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select Aufzeichnung from Protokoll")).toString(),
                 QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
    }

    void deleteByMaskAndByAge()
    {
        QTemporaryDir dir;
        ScopedClock clock(QDateTime::currentDateTime());
        for (const char* n : {"a.bmp", "b.bmp", "c.txt", "ohnepunkt"}) {
            QFile f(dir.filePath(QString::fromLatin1(n)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
        }
        QFile old(dir.filePath("b.bmp"));
        QVERIFY(old.open(QIODevice::ReadWrite));
        // b.bmp is set eight days into the past, so it is older than a week, while a.bmp is new.
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
        old.close();
        QFile::setPermissions(dir.filePath("c.txt"), QFile::ReadOwner); // read-only files go too

        // Only b.bmp goes: a.bmp is too young and c.txt does not fit the mask.
        DeleteFilesOlderThanWeek(dir.path(), QStringLiteral("*.bmp"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.bmp", "c.txt", "ohnepunkt"}));
        // "*.*" also takes ohnepunkt, whose name has no dot, and the read-only c.txt.
        DeleteFilesByMask(dir.path(), QStringLiteral("*.*"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void preparingNeverOverwritesADatabase()
    {
        TempProgramFolder folder;
        {
            Tdm_datenbank dm;
            dm.openMain();
            // An emptied table tells the existing database apart from a freshly delivered one.
            Sql::run(dm.db(), QStringLiteral("delete from GastroObjekte"));
        }
        // Returns the names of what it created; an existing main database is not among them.
        const QStringList created = prepareProgramFolder(folder.path());
        QVERIFY(!created.contains(QStringLiteral("ZanqVelmora.mdb")));
        Tdm_datenbank dm;
        dm.openMain();
        // Still empty, so the file was not replaced.
        QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select count(*) from GastroObjekte")).toInt(), 0);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
