// The error funnel: what is wrong with the storage is read from the engine's code and said in words
// the owner can act on; the engine's own text stays behind it for whoever helps.
#include "Errors.h"
#include "FileModes.h"
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>

// Registers StorageProblem with Qt's meta-type system so it can be a column of the QTest data
// tables below and be read back with QFETCH.
Q_DECLARE_METATYPE(StorageProblem)

class TestErrors : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the Qt driver name and the engine's error code as text, and a code is read
    // only together with its driver, so the same digits under QPSQL give None, as the last row
    // shows. Codes that do not concern the storage (busy, unique, syntax) and an empty code all
    // give None.
    void storageProblemsOfTheEngines_data() {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("code");
        QTest::addColumn<StorageProblem>("problem");
        QTest::newRow("SQLite full") << "QSQLITE" << "13" << StorageProblem::DiskFull;
        QTest::newRow("SQLite read-only") << "QSQLITE" << "8" << StorageProblem::ReadOnly;
        QTest::newRow("SQLite read-only folder") << "QSQLITE" << "1544" << StorageProblem::ReadOnly; // _DIRECTORY
        QTest::newRow("SQLite read-only, moved") << "QSQLITE" << "1032" << StorageProblem::ReadOnly;
        QTest::newRow("SQLite cannot open") << "QSQLITE" << "14" << StorageProblem::CannotOpen;
        QTest::newRow("SQLite cannot open a folder") << "QSQLITE" << "526" << StorageProblem::CannotOpen;
        QTest::newRow("SQLite busy") << "QSQLITE" << "5" << StorageProblem::None;
        QTest::newRow("SQLite unique") << "QSQLITE" << "2067" << StorageProblem::None;
        QTest::newRow("SQLite syntax") << "QSQLITE" << "1" << StorageProblem::None;
        QTest::newRow("no code") << "QSQLITE" << "" << StorageProblem::None;
        QTest::newRow("server disk full") << "QPSQL" << "53100" << StorageProblem::DiskFull;
        QTest::newRow("server out of memory") << "QPSQL" << "53200" << StorageProblem::None;
        QTest::newRow("server read-only transaction") << "QPSQL" << "25006" << StorageProblem::None;
        QTest::newRow("server code that reads as SQLite's") << "QPSQL" << "13" << StorageProblem::None;
    }
    void storageProblemsOfTheEngines() {
        QFETCH(QString, driver);
        QFETCH(QString, code);
        QFETCH(StorageProblem, problem);
        QCOMPARE(storageProblemOfDatabase(driver, code), problem);
    }

    // Maps errno values; both EACCES and EPERM count as ReadOnly, while a missing file (ENOENT)
    // and 0 give None.
    void storageProblemsOfTheSystem_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<StorageProblem>("problem");
        QTest::newRow("no space") << ENOSPC << StorageProblem::DiskFull;
        QTest::newRow("quota") << EDQUOT << StorageProblem::DiskFull;
        QTest::newRow("read-only file system") << EROFS << StorageProblem::ReadOnly;
        QTest::newRow("no permission") << EACCES << StorageProblem::ReadOnly;
        QTest::newRow("not permitted") << EPERM << StorageProblem::ReadOnly;
        QTest::newRow("missing") << ENOENT << StorageProblem::None;
        QTest::newRow("none") << 0 << StorageProblem::None;
    }
    void storageProblemsOfTheSystem() {
        QFETCH(int, error);
        QFETCH(StorageProblem, problem);
        QCOMPARE(storageProblemOfErrno(error), problem);
    }

    // The expected message is the owner's text, a carriage return, then the engine's text in
    // parentheses; an engine text of only a blank adds nothing, and with None the engine's text
    // comes back unchanged.
    void theOwnersWordsComeFirst_data() {
        QTest::addColumn<StorageProblem>("problem");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("message");
        const QString fullText = storageProblemText(StorageProblem::DiskFull);
        QTest::newRow("full") << StorageProblem::DiskFull
                              << "database or disk is full Der Datensatz konnte nicht abgeholt werden"
                              << fullText + "\r(database or disk is full Der Datensatz konnte nicht abgeholt werden)";
        QTest::newRow("full, no engine text") << StorageProblem::DiskFull << " " << fullText;
        QTest::newRow("nothing of the storage") << StorageProblem::None << "no such table: X"
                                                << "no such table: X";
    }
    void theOwnersWordsComeFirst() {
        QFETCH(StorageProblem, problem);
        QFETCH(QString, engine);
        QFETCH(QString, message);
        QCOMPARE(storageErrorMessage(problem, engine), message);
    }

    void theWordsNameTheCause() {
        QVERIFY(storageProblemText(StorageProblem::DiskFull).startsWith("Der Datenträger ist voll"));
        QVERIFY(storageProblemText(StorageProblem::ReadOnly).startsWith("Der Programmordner ist schreibgeschützt"));
        // CannotOpen only has to have some text, not a particular wording; None must give an empty
        // text.
        QVERIFY(!storageProblemText(StorageProblem::CannotOpen).isEmpty());
        QVERIFY(storageProblemText(StorageProblem::None).isEmpty());
    }

    // Narrowing takes group's and others' rights, leaves the owner's and what is not there.
    void narrowingToTheOwner() {
        // The temporary directory and everything made in it are removed when dir goes out of scope
        // at the end of the test.
        QTemporaryDir dir;
        const QString folder = dir.filePath("Sicherungen");
        QVERIFY(QDir().mkpath(folder + "/Montag"));
        const QString cab = folder + "/Montag/ZanqVelmora.cab";
        const QString readOnly = folder + "/nur-lesen.txt";
        // Opening each file for writing creates it empty; each QFile closes at the end of its
        // pass.
        for (const QString& f : {cab, readOnly}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // Before narrowing, under the mask below the cab file reads 0x6044, the read-only file
        // 0x4004 and the folder, with every execute bit added, 0x7055.
        const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther;
        QVERIFY(QFile::setPermissions(cab, all));
        QVERIFY(QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        QVERIFY(QFile::setPermissions(folder, all | QFileDevice::ExeOwner | QFileDevice::ExeGroup |
                                                  QFileDevice::ExeOther));
        FileModes::narrowTreeToOwner(folder);
        // Owner, group and others (Qt's "user" bits speak of whoever runs the test).
        const auto mode = [](const QString& p) { return int(QFile::permissions(p)) & 0x7077; };
        // Every group and other bit is gone while the owner's stay: 0x7055 becomes 0x7000, and
        // Montag, made by mkpath with whatever mode it got, ends at 0x7000 too, so the narrowing
        // reaches subfolders.
        QCOMPARE(mode(folder), 0x7000);
        QCOMPARE(mode(folder + "/Montag"), 0x7000);
        QCOMPARE(mode(cab), 0x6000);
        // The owner's write bit is not added where it was missing: 0x4004 narrows to 0x4000.
        QCOMPARE(mode(readOnly), 0x4000);
        // Narrowing a path that does not exist reports success.
        QVERIFY(FileModes::narrowToOwner(dir.filePath("gibt-es-nicht")));
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
