/*
 * Tests for compacting, recovering and repairing the till's SQLite database file, each run inside
 * a temporary program folder that holds ZanqVelmora.mdb. Helpers fill the Protokoll table with
 * padded audit rows, count rows through a separate read-only connection, and corrupt one leaf page
 * by walking SQLite's on-disk b-tree format. A scripted engine lets each compaction attempt return
 * a chosen error code or fall through to the default engine. A forked child killed with SIGKILL at
 * named stages checks that the file survives an interruption. The maintenance tests answer repair
 * prompts through ScriptedPrompter and check the messages, backups and audit entries.
 */
#include "DatabaseFile.h"
#include "Errors.h"
#include "Maintenance.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QtTest>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace DatabaseFile;

namespace {
// Rows of the database file, read through a connection of its own; -1 when it cannot be read.
qint64 rowsIn(const QString& file, const QString& table) {
    // Each call gets a new connection name, so a connection from an earlier call can never be
    // reused by accident.
    static int serial = 0;
    const QString name = QStringLiteral("reader_%1").arg(++serial);
    qint64 n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery q(db);
            // The table name is concatenated raw, so callers can pass a table followed by a where
            // clause to count a filtered set of rows.
            if (q.exec(QStringLiteral("select count(*) from ") + table) && q.next())
                n = q.value(0).toLongLong();
            q.finish();
            db.close();
        }
    }
    // The block above has already destroyed the QSqlDatabase and QSqlQuery copies. Removing a
    // connection that is still referenced would leave it open and make Qt warn.
    QSqlDatabase::removeDatabase(name);
    return n;
}

void fillAudit(Tdm_datenbank& dm, int rows) {
    // All rows go into one transaction, so thousands of inserts commit once.
    Transaction tx(dm.db());
    QSqlQuery q =
        Sql::prepare(dm.db(), QStringLiteral("insert into Protokoll (DatumZeit, Aufzeichnung, Benutzer) "
                                             "values (:pzeit, :ptext, 'test')"));
    for (int i = 0; i < rows; ++i) {
        // Each row is one second later than the one before; row 3 gets 00:00:03.
        q.bindValue(QStringLiteral(":pzeit"), QDateTime(QDate(2026, 1, 1), QTime(0, 0)).addSecs(i));
        // The text is like "Eintrag 000042 " followed by 90 x's, roughly 105 bytes per row, so a
        // few thousand rows spread over many leaf pages. The zero-padding lets a like pattern pick
        // out a single row number.
        q.bindValue(QStringLiteral(":ptext"), QStringLiteral("Eintrag %1 ").arg(i, 6, 10, QLatin1Char('0')) +
                                                  QString(90, QLatin1Char('x')));
        Sql::exec(q);
    }
    tx.commit();
}

// Reads bytes bytes big-endian starting at offset at. The two bytes 0x10 0x00 give 4096.
quint32 be(const QByteArray& b, qint64 at, int bytes) {
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

qint64 rootPage(const QString& file, const QString& table) {
    qint64 root = 0;
    {
        // The connection name is fixed, so calls to this helper must not overlap.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("root"));
        db.setDatabaseName(file);
        if (db.open()) {
            // root stays 0 when the file cannot be opened.
            root = Sql::scalar(db, QStringLiteral("select rootpage from sqlite_master where name = :pname"),
                               {{":pname", table}})
                       .toLongLong();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("root"));
    return root;
}

// Overwrites one leaf page in the middle of table's b-tree (the table must span several leaves).
void damageLeafOf(const QString& file, const QString& table) {
    const qint64 root = rootPage(file, table);
    // Page 1 holds sqlite_master behind the 100-byte file header, so a table root must come later.
    QVERIFY(root > 1);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadWrite));
    const QByteArray all = f.readAll();
    // The SQLite header stores the page size as two big-endian bytes at offset 16. The value 1
    // stands for 65536, which does not fit in 16 bits.
    const qint64 pageSize = be(all, 16, 2) == 1 ? 65536 : be(all, 16, 2);
    // Pages are numbered from 1, so page N starts at (N - 1) * pageSize.
    const qint64 page = (root - 1) * pageSize;
    QCOMPARE(int(quint8(all[page])), 0x05); // an interior table page
    // The cell count sits at offset 3 of the b-tree page header. An interior page header is 12
    // bytes long, so the cell pointer array starts at offset 12.
    const int cells = int(be(all, page + 3, 2));
    // With more than four cells, the middle child is neither the first leaf nor the last, so rows
    // on both sides of the damage remain.
    QVERIFY(cells > 4);
    // Takes the middle cell pointer, which is an offset from the page start. With 10 cells it is
    // read at page + 12 + 10.
    const qint64 cell = page + be(all, page + 12 + 2 * (cells / 2), 2);
    // An interior table cell starts with the 4-byte page number of its left child.
    const qint64 leaf = be(all, cell, 4);
    QVERIFY(f.seek((leaf - 1) * pageSize));
    // Fills the whole leaf with one repeated byte, so it no longer parses as a b-tree page.
    f.write(QByteArray(int(pageSize), '\x5a'));
    f.close();
}

struct ScriptedEngine {
    QList<int> codes; // per attempt; 0 writes the compacted copy
    int calls = 0;
    CompactionEngine engine() {
        // The lambda captures this, so the ScriptedEngine must outlive every use of the returned
        // engine.
        return [this](const QString& s, const QString& t, int attempt, QString* m) {
            ++calls;
            // Attempts are counted from 1, and attempts past the end of codes get 0. With codes
            // {5, 0}, attempt 1 returns 5 without writing anything, and attempt 2 runs the default
            // engine.
            const int code = codes.value(attempt - 1, 0);
            if (code != 0) return code;
            return defaultEngine()(s, t, attempt, m);
        };
    }
};
} // namespace

class TestDatabaseFile : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row lists the scripted codes, the expected number of engine calls and the expected
    // exception message. The message in "both fail" carries the code of the last attempt.
    void compactionRotatesTheFiles_data() {
        QTest::addColumn<QList<int>>("codes");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("failure");
        QTest::newRow("first try") << QList<int>{0} << 1 << QString();
        QTest::newRow("second try") << QList<int>{5, 0} << 2 << QString();
        QTest::newRow("both fail") << QList<int>{5, 13} << 2
                                   << QStringLiteral("Fehler bei Datenbankreparatur:Fehlercode 13");
    }
    void compactionRotatesTheFiles() {
        QFETCH(QList<int>, codes);
        QFETCH(int, calls);
        QFETCH(QString, failure);
        TempProgramFolder folder(false);
        {
            // The block closes this connection before the file is compacted.
            Tdm_datenbank dm;
            dm.openMain();
            fillAudit(dm, 500);
            // Deleting every other rowid leaves 250 rows and free pages, so a successful
            // compaction must shrink the file.
            Sql::run(dm.db(), QStringLiteral("delete from Protokoll where rowid % 2 = 0"));
        }
        const QString db = folder.file("ZanqVelmora.mdb");
        // An empty file stands in for an older kept copy. On success it must be replaced by the
        // previous database, which holds 250 rows; on failure it must stay empty.
        QFile previous(folder.file("ZanqVelmoraOOO.mdb"));
        QVERIFY(previous.open(QIODevice::WriteOnly)); // an older one, replaced
        previous.close();
        const qint64 sizeBefore = QFileInfo(db).size();
        ScriptedEngine engine{codes};
        QString error;
        try {
            // The second member of the options is left empty, so no stage hook runs.
            CompactDatabase(db, {engine.engine(), {}});
        } catch (const ETestException& e) {
            error = e.message();
        }
        QCOMPARE(error, failure);
        QCOMPARE(engine.calls, calls);
        // The temporary copy must not be left behind in any row.
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraR.mdb")));
        QCOMPARE(rowsIn(db, "Protokoll"), 250);
        QVERIFY(IntegrityProblems(db).isEmpty());
        if (failure.isEmpty()) {
            QCOMPARE(rowsIn(folder.file("ZanqVelmoraOOO.mdb"), "Protokoll"), 250);
            QVERIFY(QFileInfo(db).size() < sizeBefore);
        } else {
            QCOMPARE(QFileInfo(db).size(), sizeBefore); // left as it was
            QCOMPARE(QFileInfo(folder.file("ZanqVelmoraOOO.mdb")).size(), 0);
        }
    }

    void aCopyThatFailsItsCheckLeavesTheDatabase() {
        TempProgramFolder folder(false);
        const QString db = folder.file("ZanqVelmora.mdb");
        // The exact bytes are kept to prove that the database is unchanged afterwards.
        const QByteArray before = [&] {
            QFile f(db);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // The engine writes the SQLite header text followed by filler and reports success, so only
        // the check made after copying can reject the copy.
        const auto garbage = [](const QString&, const QString& target, int, QString*) {
            QFile f(target);
            f.open(QIODevice::WriteOnly);
            f.write("SQLite format 3");
            f.write(QByteArray(8192, '\x01'));
            return 0;
        };
        QVERIFY_THROWS_EXCEPTION(ETestException, CompactDatabase(db, {garbage, {}}));
        QFile f(db);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraR.mdb")));
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraOOO.mdb")));
    }

    // The process is killed at each stage of a compaction; what stays is a complete database.
    void aKillDuringCompactionLeavesACompleteDatabase_data() {
        QTest::addColumn<QString>("stage");
        // The engine handles "writing" itself; the other names are matched against the stage hook.
        for (const char* s : {"writing", "compacted", "kept", "replaced"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    void aKillDuringCompactionLeavesACompleteDatabase() {
        QFETCH(QString, stage);
        TempProgramFolder folder(false);
        {
            Tdm_datenbank dm;
            dm.openMain();
            fillAudit(dm, 300);
        }
        const QString db = folder.file("ZanqVelmora.mdb");
        // Forking means the SIGKILL ends only the child, and the parent then inspects the file
        // that was left.
        const pid_t child = fork();
        if (child == 0) {
            CompactOptions o;
            o.engine = [&](const QString& s, const QString& t, int a, QString* m) {
                const int code = defaultEngine()(s, t, a, m);
                if (stage == QLatin1String("writing")) {
                    // Halving the target simulates a write that was cut off before the kill.
                    QFile::resize(t, QFileInfo(t).size() / 2); // cut off in the middle of writing
                    raise(SIGKILL);
                }
                return code;
            };
            o.stage = [&](const char* at) {
                if (stage == QLatin1String(at)) raise(SIGKILL);
            };
            try {
                CompactDatabase(db, o);
            } catch (...) {
            }
            // Reached only if no kill happened. That fails the WIFSIGNALED check, and _exit keeps
            // the child from running the test framework's cleanup.
            _exit(3);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        // This proves the named stage was actually reached.
        QVERIFY(WIFSIGNALED(status));
        QVERIFY(IntegrityProblems(db).isEmpty());
        QCOMPARE(rowsIn(db, "Protokoll"), 300);
        // The next compaction clears what the killed one left.
        CompactDatabase(db);
        // After the killed compaction, a normal one must still keep all 300 rows.
        QCOMPARE(rowsIn(db, "Protokoll"), 300);
    }

    void aDamagedDatabaseIsRecoveredRowByRow() {
        TempProgramFolder folder(false);
        qint64 before = 0;
        {
            Tdm_datenbank dm;
            dm.openMain();
            // 3000 rows fill enough leaves for the interior root to have more than four cells.
            fillAudit(dm, 3000);
            before = Sql::scalar(dm.db(), QStringLiteral("select count(*) from Protokoll")).toLongLong();
        }
        const QString db = folder.file("ZanqVelmora.mdb");
        damageLeafOf(db, QStringLiteral("Protokoll"));
        QVERIFY(!IntegrityProblems(db).isEmpty());

        // The second argument names the file that keeps the damaged original, which is checked
        // below.
        const RecoveryResult r = RecoverDatabase(db, QStringLiteral("ZanqVelmoraDefekt.mdb"));
        QVERIFY(IntegrityProblems(db).isEmpty());
        QCOMPARE(r.damagedTables(), QStringList{QStringLiteral("Protokoll")});
        const qint64 saved = rowsIn(db, "Protokoll");
        // Losing one leaf must cost some rows but fewer than 100. On failure the saved count is
        // printed.
        QVERIFY2(saved < before && saved > before - 100, qPrintable(QString::number(saved)));
        // Einstellungen was not damaged and keeps its single row.
        QCOMPARE(rowsIn(db, "Einstellungen"), 1);
        // The rows after the damaged page are there too.
        QCOMPARE(rowsIn(db, "Protokoll where Aufzeichnung like 'Eintrag 002999%'"), 1);
        QVERIFY(QFile::exists(folder.file("ZanqVelmoraDefekt.mdb")));
        QVERIFY(!IntegrityProblems(folder.file("ZanqVelmoraDefekt.mdb")).isEmpty());
        Tdm_datenbank dm;
        // openMain throws on an unusable file, so reaching the end proves the recovered file
        // opens.
        dm.openMain(); // the till opens the recovered file
    }

    void repairOfATruncatedDatabase() {
        TempProgramFolder folder(false);
        // The fixed clock makes the name of the kept damaged file predictable.
        ScopedClock clock(QDateTime(QDate(2026, 12, 13), QTime(10, 30)));
        Tdm_datenbank dm;
        dm.openMain();
        fillAudit(dm, 3000);
        dm.closeMain();
        const QString db = folder.file("ZanqVelmora.mdb");
        // Cutting the file to two thirds removes pages, so openMain throws.
        QVERIFY(QFile::resize(db, QFileInfo(db).size() * 2 / 3));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.openMain(db)); // the till cannot work with it

        ScriptedPrompter prompter;
        // One confirmation is answered yes, then one message is expected.
        prompter.expectConfirm(true).expectMessage();
        DatabaseMaintenance m(dm);
        const bool repaired = m.repair();
        QVERIFY2(repaired, qPrintable(prompter.shown().join(" | ")));
        QVERIFY(prompter.unexpected().isEmpty());
        QVERIFY(dm.isConnected());
        QVERIFY(
            prompter.shown().last().startsWith(QStringLiteral("Datenbank wurde repariert!\rDie Datenbank war "
                                                              "beschädigt; gerettet wurden")));
        // The name carries the clock reading as day, month, year, hour and minute.
        QVERIFY(prompter.shown().last().contains(QStringLiteral("ZanqVelmoraDefekt131220261030.mdb")));
        QVERIFY(QFile::exists(folder.file("ZanqVelmoraDefekt131220261030.mdb")));
        QVERIFY(IntegrityProblems(db).isEmpty());
        const qint64 saved =
            Sql::scalar(dm.db(), QStringLiteral("select count(*) from Protokoll")).toLongLong();
        QVERIFY(saved > 0 && saved < 3000);
        // The newest audit row must be the restore note that the repair writes.
        QVERIFY(Sql::scalar(dm.db(),
                            QStringLiteral("select Aufzeichnung from Protokoll order by rowid desc limit 1"))
                    .toString()
                    .startsWith(QStringLiteral("Datenbank wiederhergestellt: ")));
    }

    void aDamagedDatabaseIsOfferedForRepairAtStart_data() {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("offered");
        // Only a truncated SQLite file is offered for repair. A missing file and content that is
        // not SQLite return false without any prompt.
        QTest::newRow("truncated") << "truncated" << true;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("no database") << "garbage" << false;
    }
    void aDamagedDatabaseIsOfferedForRepairAtStart() {
        QFETCH(QString, damage);
        QFETCH(bool, offered);
        TempProgramFolder folder(false);
        const QString db = folder.file("ZanqVelmora.mdb");
        {
            Tdm_datenbank dm;
            dm.openMain();
            fillAudit(dm, 3000);
        }
        if (damage == QLatin1String("truncated")) QVERIFY(QFile::resize(db, QFileInfo(db).size() / 2));
        if (damage == QLatin1String("missing")) QVERIFY(QFile::remove(db));
        if (damage == QLatin1String("garbage")) {
            QFile f(db);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("kein SQLite");
        }
        Tdm_datenbank dm;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.openMain());
        ScriptedPrompter prompter;
        // An offered repair asks twice, both times answered yes, then shows a result message.
        if (offered) prompter.expectConfirm(true).expectConfirm(true).expectMessage();
        QCOMPARE(DatabaseMaintenance(dm).offerRepairAtStart(), offered);
        QVERIFY(prompter.unexpected().isEmpty());
        QVERIFY(prompter.allAnswered());
        // The connection is open again only after an accepted repair.
        QCOMPARE(dm.isConnected(), offered);
        if (offered)
            QVERIFY(prompter.shown().first().startsWith("Die Datenbank ZanqVelmora.mdb ist beschädigt:"));
    }

    void repairOfAnIntactDatabaseCompactsIt() {
        TempProgramFolder folder(false);
        Tdm_datenbank dm;
        dm.openMain();
        ScriptedPrompter prompter;
        prompter.expectConfirm(true).expectMessage();
        DatabaseMaintenance m(dm);
        QVERIFY(m.repair());
        QCOMPARE(prompter.shown().last(), QStringLiteral("Datenbank wurde repariert!"));
        // Repairing an intact file compacts it, which leaves the kept copy behind.
        QVERIFY(QFile::exists(folder.file("ZanqVelmoraOOO.mdb")));
        QVERIFY(dm.isConnected());
        QCOMPARE(folder.auditEntries(), QStringList{QStringLiteral("Datenbankreparatur wurde gestartet!")});
        // The repair also writes exactly one .cab backup to Sicherungen.
        QCOMPARE(QDir(folder.file("Sicherungen")).entryList({"*.cab"}).size(), 1);
    }

    void repairAnsweredNoChangesNothing() {
        TempProgramFolder folder(false);
        Tdm_datenbank dm;
        dm.openMain();
        ScriptedPrompter prompter;
        // Answering no makes repair return false without compacting, but the start is still
        // audited.
        prompter.expectConfirm(false);
        DatabaseMaintenance m(dm);
        QVERIFY(!m.repair());
        QVERIFY(prompter.unexpected().isEmpty());
        QVERIFY(!QFile::exists(folder.file("ZanqVelmoraOOO.mdb")));
        QCOMPARE(folder.auditEntries(), QStringList{QStringLiteral("Datenbankreparatur wurde gestartet!")});
    }
};

QTEST_GUILESS_MAIN(TestDatabaseFile)
#include "tst_databasefile.moc"
