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
