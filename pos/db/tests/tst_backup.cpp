#include "Backup.h"
#include "ProgramFolder.h"
#include "RunAndWait.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Schema.h"
#include "TestFixtures.h"
#include <QSqlDatabase>
#include <QtTest>

class TestBackup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cabinetUnpacksToAnOpenableDatabase()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        Sql::run(dm.db(), QStringLiteral("insert into Protokoll (Aufzeichnung) values ('vor der Sicherung')"));
        const QDateTime at(QDate(2026, 12, 13), QTime(23, 45));
        QVERIFY(BackupDatabase(dm, QStringLiteral("  ") + folder.file("Sicherungen/Sonntag") + "  ", at));

        const QString cab = folder.file("Sicherungen/Sonntag/ZanqVelmora131220262345.cab");
        QVERIFY(QFile::exists(cab));
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraS.mdb")));
        QVERIFY(!QFile::exists(folder.file("ZanqVelmora131220262345.cab")));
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
            copy.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }

    void emptyFolderMeansSicherungen()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm; // not connected: the snapshot reads the file itself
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
        ScopedClock clock(QDateTime(QDate(2026, 12, 15), QTime(23, 10))); // a Tuesday
        Tdm_datenbank dm;
        dm.openMain();
        const QString day = folder.file("Sicherungen/Dienstag");
        const QString lastWeek = day + "/ZanqVelmora081220262305.cab";
        for (const QString& old : {lastWeek, day + "/notiz.txt"}) {
            QFile f(old);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("last good backup");
        }
        // A folder where the cabinet would be written stands for a full disk.
        if (diskFull) QVERIFY(QDir().mkpath(day + "/ZanqVelmora151220262310.cab.unfertig/x"));

        QCOMPARE(ReplaceWeekdayBackup(dm, day), !diskFull);
        const QStringList files = QDir(day).entryList(QDir::Files);
        if (diskFull) {
            QCOMPARE(files, (QStringList{"notiz.txt", "ZanqVelmora081220262305.cab"}));
            QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select Aufzeichnung from Protokoll")).toString(),
                     QStringLiteral("Sicherungskopie konnte nicht erstellt werden!"));
        } else {
            QCOMPARE(files, QStringList{"ZanqVelmora151220262310.cab"});
        }
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraS.mdb")));
    }

    void leftoversOfAnInterruptedBackupGoAtTheNextStart() {
        TempProgramFolder folder;
        const QStringList leftovers{"ZanqVelmoraS.mdb", "ZanqVelmoraS.mdb-journal",
                                    "ZanqVelmora010120261200.cab",
                                    "Sicherungen/ZanqVelmora010120261200.cab.unfertig",
                                    "Sicherungen/Montag/ZanqVelmora141220262300.cab.unfertig"};
        const QStringList kept{"Sicherungen/Montag/ZanqVelmora071220262300.cab",
                               "Sicherungen/ZanqVelmora010120261100.cab", "ZanqVelmora.mdb",
                               "ZanqVelmora_Lokal.mdb"};
        for (const QString& name : leftovers + kept) {
            QFile f(folder.file(name));
            if (!f.exists()) QVERIFY(f.open(QIODevice::WriteOnly));
        }
        RemoveUnfinishedBackups();
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(folder.file(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(folder.file(name)), qPrintable(name));
    }

    void failedBackupIsAudited()
    {
        TempProgramFolder folder;
        Tdm_datenbank dm;
        dm.openMain();
        BackupDatabaseLogged(dm, folder.file("gibt/es/nicht"));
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
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
        old.close();
        QFile::setPermissions(dir.filePath("c.txt"), QFile::ReadOwner); // read-only files go too

        DeleteFilesOlderThanWeek(dir.path(), QStringLiteral("*.bmp"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.bmp", "c.txt", "ohnepunkt"}));
        DeleteFilesByMask(dir.path(), QStringLiteral("*.*"));
        QVERIFY(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }

    void preparingNeverOverwritesADatabase()
    {
        TempProgramFolder folder;
        {
            Tdm_datenbank dm;
            dm.openMain();
            Sql::run(dm.db(), QStringLiteral("delete from GastroObjekte"));
        }
        const QStringList created = prepareProgramFolder(folder.path());
        QVERIFY(!created.contains(QStringLiteral("ZanqVelmora.mdb")));
        Tdm_datenbank dm;
        dm.openMain();
        QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select count(*) from GastroObjekte")).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackup)
#include "tst_backup.moc"
