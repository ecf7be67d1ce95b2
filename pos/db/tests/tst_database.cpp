/*
 * Tests Tdm_datenbank and the schema on SQLite and on PostgreSQL alike: initTestCase_data makes
 * every case run once per engine. Before each case, init makes a temporary program folder and
 * opens the main database. On SQLite this is the folder's file; on PostgreSQL it is a fresh copy
 * of a template database that receives the delivered schema once. The local database is opened
 * after that. cleanup drops the data module before its folder, and cleanupTestCase stops the
 * cluster. The cases cover refusing foreign files, number drawing, schema upgrades, the audit log,
 * the record readers, text comparison without regard to case, error texts, value round trips,
 * locking between two tills, server maintenance and the prepare tool.
 */
#include "Backup.h"
#include "Errors.h"
#include "Maintenance.h"
#include "PostgresCluster.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "TextComparison.h"
#include <QCryptographicHash>
#include <QProcess>
#include <QSqlRecord>
#include <QtTest>
#include <future>
#include <optional>
#include <thread>

class TestDatabase : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Made anew in init and destroyed in cleanup, so no case sees another's connections.
    std::unique_ptr<Tdm_datenbank> m_dm;
    PostgresCluster m_pg; // started by the first PostgreSQL case
    QString m_schema;     // a database with the delivered schema, copied for each case
    QString m_database;   // the PostgreSQL case's own database

    // Inserts one receipt line; columns it does not name take their defaults.
    void insertLine(int id, int nr, int company = 1, int closing = 0) {
        Sql::run(
            m_dm->db(),
            QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Barverkauf_nr, "
                           "TagesabrechnungNummer) values (:id, :firma, :nr, :ta)"),
            {{":id", id}, {":firma", company}, {":nr", nr}, {":ta", closing}});
    }
    // The first column of the first row, as an int.
    int count(const QString& sql) { return Sql::scalar(m_dm->db(), sql).toInt(); }
    // Collects the first column of every row as text.
    QStringList column(const QString& sql) {
        QStringList out;
        QSqlQuery q = Sql::run(m_dm->db(), sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // "where 1=0" returns no row, but the record still carries the column names, so this works on
    // empty tables and on both engines; the table name is spliced into the statement.
    bool hasColumn(const QString& table, const QString& name) {
        return Sql::run(m_dm->db(), QStringLiteral("select * from %1 where 1=0").arg(table))
            .record()
            .contains(name);
    }

private Q_SLOTS:
    // Every case runs on both engines; those about one engine's own matters skip the other.
    void initTestCase_data() {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }
    void init() {
        // The global data row decides the engine for every case.
        QFETCH_GLOBAL(bool, postgres);
        m_folder = std::make_unique<TempProgramFolder>(false);
        m_dm = std::make_unique<Tdm_datenbank>();
        if (postgres) {
            // Returns a text naming what is missing for a server; the case is then skipped instead
            // of failed.
            const QString missing = m_pg.start();
            if (!missing.isEmpty()) QSKIP(qPrintable(missing));
            // The template is built once per run; m_schema is set only after it succeeded, so a
            // failed build is tried again by the next case.
            if (m_schema.isEmpty()) {
                const QString schema = m_pg.createDatabase();
                QVERIFY(Schema::createMainDatabase(m_pg.target(schema), false));
                m_schema = schema;
            }
            // Each case works on its own copy of the template and so starts from the delivered
            // rows.
            m_database = m_pg.createDatabase(m_schema);
            m_dm->openMain(m_pg.target(m_database));
            QVERIFY(m_dm->isPostgres());
        } else {
            m_dm->openMain();
            QVERIFY(!m_dm->isPostgres());
        }
        m_dm->openLocal();
    }
    void cleanup() {
        // The connections close before the folder and its files are removed.
        m_dm.reset();
        m_folder.reset();
    }
    void cleanupTestCase() { m_pg.stop(); }

    void deliveredDatabaseCarriesVersionAndKinds() {
        const TEinstellungen s = m_dm->ReadSettingsRecord();
        QVERIFY(s.found);
        QCOMPARE(s.WebShopServerName, QStringLiteral("VELMORA 01.09.2023"));
        // The delivered data holds seven object kinds whose Bild equals their ID_TypNr.
        QCOMPARE(count(QStringLiteral("select count(*) from GastroObjektTypen where Bild = ID_TypNr")), 7);
    }

    void missingFileIsRefusedWithoutCreatingIt() {
        QFETCH_GLOBAL(bool, postgres);
        if (postgres) QSKIP("a file of its own: SQLite only");
        Tdm_datenbank dm;
        // Opening a missing file would create it in plain SQLite; here it throws and no file
        // appears.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.openMain(m_folder->file("fehlt.mdb")));
        QVERIFY(!QFile::exists(m_folder->file("fehlt.mdb")));
    }

    void foreignFileIsRefusedAndLeftUntouched_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("zero bytes") << "empty";
        QTest::newRow("text") << "text";
        QTest::newRow("database of another program") << "foreign";
        QTest::newRow("local database as main") << "local";
    }
    // Each kind of file is offered as the main database and must be refused without a single
    // changed byte.
    void foreignFileIsRefusedAndLeftUntouched() {
        QFETCH_GLOBAL(bool, postgres);
        if (postgres) QSKIP("a file of its own: SQLite only");
        QFETCH(QString, kind);
        const QString path = m_folder->file("fremd.mdb");
        // A copy of the local database: a valid database of this program, but of the wrong kind.
        if (kind == "local") {
            QVERIFY(QFile::copy(m_folder->file("ZanqVelmora_Lokal.mdb"), path));
        } else if (kind == "foreign") {
            // A well-formed SQLite file with a table of its own.
            QSqlDatabase other =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            Sql::run(other, QStringLiteral("create table Kunden (Name text)"));
            Sql::run(other, QStringLiteral("insert into Kunden values ('Adler')"));
            other.close();
            // The handle is dropped before removeDatabase, which Qt requires.
            other = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Zero bytes for "empty", 4096 bytes of 'x' for "text": neither starts like an SQLite
            // file.
            if (kind == "text") f.write(QByteArray(4096, 'x'));
        }
        // A SHA-256 of the content, or an empty array when the file cannot be read.
        const auto fingerprint = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly)
                       ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                       : QByteArray();
        };
        const QByteArray before = fingerprint();
        Tdm_datenbank dm;
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, dm.openMain(path));
        QVERIFY(!dm.isConnected());
        QCOMPARE(fingerprint(), before);
        // Opening must not switch the file to another journal mode or leave its side files behind.
        QVERIFY(!QFile::exists(path + "-wal"));
        QVERIFY(!QFile::exists(path + "-shm"));
        // For "local" the main database is offered as the local one; otherwise the same foreign
        // file is offered, and both are refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 dm.openLocal(kind == "local" ? m_folder->file("ZanqVelmora.mdb") : path));
        QCOMPARE(fingerprint(), before);
    }

    void numberingOnEmptyTablesStartsAtOne() {
        QCOMPARE(m_dm->NextReceiptLineId(), 1);
        QCOMPARE(m_dm->NextReceiptNumber(), 1);
        // The argument is the company; daily closings and cash book ids are counted per company.
        QCOMPARE(m_dm->NextDailyClosingNumber(1), 1);
        QCOMPARE(m_dm->NextCashBookId(1), 1);
    }

    void numberingFollowsTheHighestValue() {
        // The line ids 7, 9 and 8 give 10; the receipt numbers 41, -3 and 12 give 42 across both
        // companies.
        insertLine(7, 41, 1, 3);
        insertLine(9, -3, 1, 0); // a pro-forma receipt never wins the maximum
        insertLine(8, 12, 2, 11);
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Kassenbuch (Firma, ID_Kassenbuch) values (1, 5), (2, 50)"));
        QCOMPARE(m_dm->NextReceiptLineId(), 10);
        QCOMPARE(m_dm->NextReceiptNumber(), 42);
        // Company 1 has closings 3 and 0, so 4; company 2 has 11, so 12.
        QCOMPARE(m_dm->NextDailyClosingNumber(1), 4);
        QCOMPARE(m_dm->NextDailyClosingNumber(2), 12);
        // Company 1's cash book holds 5, so 6; company 3 has no row and starts at 1.
        QCOMPARE(m_dm->NextCashBookId(1), 6);
        QCOMPARE(m_dm->NextCashBookId(3), 1);
    }

    void numberingWithoutAnyRowAnswersItsFallback() {
        // A query without a row gives back the fallback unchanged, whatever it is.
        QSqlQuery none = Sql::run(m_dm->db(), QStringLiteral("select 1 where 1=0"));
        QCOMPARE(Tdm_datenbank::nextFromMax(none, -1), -1);
        QSqlQuery none2 = Sql::run(m_dm->db(), QStringLiteral("select 1 where 1=0"));
        QCOMPARE(Tdm_datenbank::nextFromMax(none2, 1), 1);
    }

    void upgradeAddsExactlyTheMissingColumns() {
        QVERIFY(m_dm->UpgradeSchema().isEmpty()); // complete table left alone
        // Two columns are dropped so the upgrade has exactly these to restore.
        Sql::execute(m_dm->db(), QStringLiteral("alter table BarverkaeufeGastro drop column Umsatzzaehler"));
        Sql::execute(m_dm->db(), QStringLiteral("alter table BarverkaeufeGastro drop column JWSString"));
        // The field count of the receipt select before the upgrade, to compare with after.
        const int before = Sql::run(m_dm->db(), Tdm_datenbank::qry_barverkaeufefelderGastro).record().count();
        // Only the dropped columns are reported as added.
        QCOMPARE(m_dm->UpgradeSchema(), (QStringList{"JWSString", "Umsatzzaehler"}));
        const QSqlRecord after = Sql::run(m_dm->db(), Tdm_datenbank::qry_barverkaeufefelderGastro).record();
        QCOMPARE(after.count(), before + 2);
        // old rows read "A" (not signed) in the new text column
        insertLine(1, 1);
        QCOMPARE(
            Sql::scalar(m_dm->db(), QStringLiteral("select JWSString from BarverkaeufeGastro")).toString(),
            QStringLiteral("A"));
        QFETCH_GLOBAL(bool, postgres);
        const QString type =
            Sql::scalar(
                m_dm->db(),
                postgres
                    ? QStringLiteral("select data_type from information_schema.columns where "
                                     "table_name = 'barverkaeufegastro' and column_name = 'umsatzzaehler'")
                    : QStringLiteral("select type from pragma_table_info('BarverkaeufeGastro') where "
                                     "name='Umsatzzaehler'"))
                .toString();
        QCOMPARE(type, postgres ? QStringLiteral("bigint") : QStringLiteral("INTEGER"));
        // A second upgrade finds nothing to add.
        QVERIFY(m_dm->UpgradeSchema().isEmpty());
    }

    // A database from before receipt lines kept their article text gains the column in the receipt
    // table and its archive, in the same place, so archiving ("select *") still copies column to column.
    void upgradeAddsTheLineTextToOlderDatabases() {
        // Dropped in both the receipt table and its archive, as in a database from before the
        // column.
        for (const char* table : {"BarverkaeufeGastro", "BarverkaeufeGastroVerschieben"})
            Sql::execute(m_dm->db(),
                         QStringLiteral("alter table %1 drop column ArtikelName").arg(QLatin1String(table)));
        // An existing row, to see what the new column holds for it.
        insertLine(1, 7);
        // Reported once, though added to both tables.
        QCOMPARE(m_dm->UpgradeSchema(), QStringList{QStringLiteral("ArtikelName")});
        QVERIFY(hasColumn(QStringLiteral("BarverkaeufeGastroVerschieben"), QStringLiteral("ArtikelName")));
        // The new column has no default: old lines read NULL.
        QVERIFY(
            Sql::scalar(m_dm->db(), QStringLiteral("select ArtikelName from BarverkaeufeGastro")).isNull());
        Sql::run(m_dm->db(), QStringLiteral("update BarverkaeufeGastro set ArtikelName = 'Bier 0,5l'"));
        // "select *" copies by position, so this works only when both tables have the same columns
        // in the same order.
        Sql::execute(
            m_dm->db(),
            QStringLiteral("insert into BarverkaeufeGastroVerschieben select * from BarverkaeufeGastro"));
        QCOMPARE(
            Sql::scalar(m_dm->db(), QStringLiteral("select ArtikelName from BarverkaeufeGastroVerschieben "
                                                   "where Barverkauf_nr = 7"))
                .toString(),
            QStringLiteral("Bier 0,5l"));
        QVERIFY(m_dm->UpgradeSchema().isEmpty());
    }

    // A database from before training gains the mark in the receipt table and its archive; the
    // receipts it holds read as sales (0), never as training.
    void upgradeAddsTheTrainingMarkToOlderDatabases() {
        // Dropped in both tables to stand for a database from before training.
        for (const char* table : {"BarverkaeufeGastro", "BarverkaeufeGastroVerschieben"})
            Sql::execute(m_dm->db(),
                         QStringLiteral("alter table %1 drop column Training").arg(QLatin1String(table)));
        insertLine(1, 7);
        QCOMPARE(m_dm->UpgradeSchema(), QStringList{QStringLiteral("Training")});
        QVERIFY(hasColumn(QStringLiteral("BarverkaeufeGastroVerschieben"), QStringLiteral("Training")));
        const QVariant old =
            Sql::scalar(m_dm->db(), QStringLiteral("select Training from BarverkaeufeGastro"));
        // The column gets a default of 0, so an old receipt is neither NULL nor training.
        QVERIFY(!old.isNull());
        QCOMPARE(old.toInt(), 0);
        QVERIFY(m_dm->UpgradeSchema().isEmpty());
    }

    // A database from before the cash book kept the TSE's record of a deposit or withdrawal gains the
    // column in the cash book and its archive, so archiving ("select *") still copies column to column.
    void upgradeAddsTheTseRecordToTheCashBook() {
        for (const char* table : {"Kassenbuch", "KassenbuchVerschieben"})
            Sql::execute(m_dm->db(),
                         QStringLiteral("alter table %1 drop column TSEDaten").arg(QLatin1String(table)));
        // The cash book's columns are added but not reported: the list names only the receipt
        // table's.
        QVERIFY(m_dm->UpgradeSchema().isEmpty()); // the receipt table was complete
        QVERIFY(hasColumn(QStringLiteral("Kassenbuch"), QStringLiteral("TSEDaten")));
        QVERIFY(hasColumn(QStringLiteral("KassenbuchVerschieben"), QStringLiteral("TSEDaten")));
        Sql::execute(m_dm->db(), QStringLiteral("insert into Kassenbuch (Firma, ID_Kassenbuch, TSEDaten) "
                                                "values (1, 3, 'V0;KASSE1')"));
        // Copies by position, so it needs the column at the same place in both tables.
        Sql::execute(m_dm->db(), QStringLiteral("insert into KassenbuchVerschieben select * from Kassenbuch"));
        QCOMPARE(Sql::scalar(m_dm->db(), QStringLiteral("select TSEDaten from KassenbuchVerschieben")).toString(),
                 QStringLiteral("V0;KASSE1"));
    }

    void upgradeGivesTheArchiveTheSameColumns() {
        Sql::execute(m_dm->db(),
                     QStringLiteral("alter table BarverkaeufeGastroVerschieben drop column JWSSignatur"));
        // Added to the archive although the report stays empty.
        QVERIFY(m_dm->UpgradeSchema().isEmpty()); // the receipt table was complete
        QVERIFY(hasColumn(QStringLiteral("BarverkaeufeGastroVerschieben"), QStringLiteral("JWSSignatur")));
    }

    void auditCutsTextsAndNeverFailsVisibly() {
        const QDateTime t(QDate(2026, 3, 1), QTime(12, 0));
        // The user is cut from 80 to 50 characters and the text from 300 to 150.
        m_dm->WriteAuditLog(QString(80, 'u'), QString(300, 'm'), t);
        QSqlQuery q =
            Sql::run(m_dm->db(), QStringLiteral("select Aufzeichnung, Benutzer, DatumZeit from Protokoll"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString().size(), 150);
        QCOMPARE(q.value(1).toString().size(), 50);
        QCOMPARE(q.value(2).toDateTime(), t);
        // With every connection closed, writing the audit log is swallowed instead of thrown.
        m_dm->closeAll();
        m_dm->WriteAuditLog(QStringLiteral("ZanqPro"), QStringLiteral("weg"), t); // no throw
    }

    void auditCleanUpDeletesOnlyOlderRows() {
        m_dm->WriteAuditLog("u", "alt", QDateTime(QDate(2010, 1, 1), QTime(8, 0)));
        m_dm->WriteAuditLog("u", "neu", QDateTime(QDate(2026, 1, 1), QTime(8, 0)));
        // Only the row older than the cut-off goes.
        m_dm->DeleteAuditOlderThan(QDateTime(QDate(2016, 12, 14), QTime(0, 0)));
        QCOMPARE(column(QStringLiteral("select Aufzeichnung from Protokoll")),
                 QStringList{QStringLiteral("neu")});
    }

    void tableStartAndRecords() {
        Sql::run(m_dm->db(), QStringLiteral("insert into GastroObjekte (Tischnummer, Ort, Titel, Gesperrt, "
                                            "StartZeitUnix) values (12, 2, 'Fenster', 1, 0)"));
        // A table with StartZeitUnix 0 counts as not started, and so does a table number that has
        // no row.
        QVERIFY(m_dm->IsTableNotStarted(QStringLiteral("12")));
        QVERIFY(m_dm->IsTableNotStarted(QStringLiteral("99")));
        // 4,000,000,000 is above the 32-bit maximum of 2,147,483,647, so the transaction number
        // must come back as a 64-bit value.
        m_dm->SetTableStart(QStringLiteral("12"), 4000000000LL, 1765000000LL);
        QVERIFY(!m_dm->IsTableNotStarted(QStringLiteral("12")));
        const TableRecord t = m_dm->ReadTableRecord(12);
        // Gesperrt 1 reads as locked.
        QVERIFY(t.found && t.locked);
        QCOMPARE(t.Ort, 2);
        QCOMPARE(t.Transaktionsnummer, 4000000000LL);
        // A missing table answers Ort -1.
        QCOMPARE(m_dm->ReadTableRecord(13).Ort, -1);
    }

    // Both writes change the one settings row that ReadSettingsRecord reads back.
    void settingsRowWritesGoToTheOneRow() {
        m_dm->WriteTillId(QStringLiteral("KASSE-7"));
        m_dm->WriteRksvFlag(true);
        const TEinstellungen s = m_dm->ReadSettingsRecord();
        QCOMPARE(s.KassenID, QStringLiteral("KASSE-7"));
        QCOMPARE(s.RKSV, 1);
    }

    void articleRecordDefaultsWhenMissing() {
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, MWST, Preis3, PreisAenderbar) "
                                "values ('A1', 'Radler', 2, 3.5, 0)"));
        const ArticleRecord a = m_dm->ReadArticleRecord(QStringLiteral("A1"));
        QVERIFY(a.found);
        // Preis3 lands in Preis[2]: the array counts from zero.
        QCOMPARE(a.Preis[2], 3.5);
        QVERIFY(!a.PreisAenderbar);
        QCOMPARE(a.Lieferant1, -17); // NULL keeps the default
        // The name reader takes a LIKE pattern.
        const ArticleRecord byName = m_dm->ReadArticleRecordByName(QStringLiteral("Rad%"));
        QCOMPARE(byName.Artikel, QStringLiteral("A1"));
        const ArticleRecord none = m_dm->ReadArticleRecord(QStringLiteral("nix"));
        // A missing article keeps every default: changeable price, MWST -1 and a conversion factor
        // of 1.
        QVERIFY(!none.found && none.PreisAenderbar && none.MWST == -1 && none.UmrechnungAEHinWEH == 1);
    }

    void articleNumbersAndNamesCompareWithoutCase_data() {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("found");
        QTest::newRow("= on the number") << "select count(*) from Artikelstamm where Artikel = 'Ab1'" << 1;
        // Rows 'ab1' Käsespätzle and 'ab2' käsespätzle count as one name, so the name matches
        // both.
        QTest::newRow("= on the name, umlauts")
            << "select count(*) from Artikelstamm where Name_AR = 'KÄSESPÄTZLE'" << 2;
        QTest::newRow("like, lower case")
            << "select count(*) from Artikelstamm where Name_AR like 'käsesp%'" << 2;
        QTest::newRow("like, upper case")
            << "select count(*) from Artikelstamm where Name_AR like '%SPÄTZLE'" << 2;
        // _ takes the single character ä.
        QTest::newRow("like, _ is one umlaut")
            << "select count(*) from Artikelstamm where Name_AR like 'K_se%'" << 2;
        QTest::newRow("like, _ is not two")
            << "select count(*) from Artikelstamm where Name_AR like 'K__se%'" << 0;
        // a is not ä: folding case does not fold umlauts to plain letters.
        QTest::newRow("like, another word")
            << "select count(*) from Artikelstamm where Name_AR like 'kase%'" << 0;
        // In SQL this reads '%100\%%' escape '\', so only 'Rabatt 100% Öl' matches.
        QTest::newRow("like with escape")
            << "select count(*) from Artikelstamm where Name_AR like '%100\\%%' escape '\\'" << 1;
        QTest::newRow("in") << "select count(*) from Artikelstamm where Artikel in ('AB1', 'x')" << 1;
        QTest::newRow("lower") << "select count(*) from Artikelstamm where lower(Name_AR) = 'käsespätzle'"
                               << 2;
        QTest::newRow("upper") << "select count(*) from Artikelstamm where upper(Name_AR) = 'KÄSESPÄTZLE'"
                               << 2;
        // The two spellings of Käsespätzle form one group, plus Rabatt: 2.
        QTest::newRow("group by")
            << "select count(*) from (select Name_AR from Artikelstamm group by Name_AR) as g" << 2;
    }
    void articleNumbersAndNamesCompareWithoutCase() {
        QFETCH(QString, sql);
        // Three articles: two spellings of one dish and a name holding a literal %.
        QFETCH(int, found); // both spellings of the dish where the name is compared
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR) values ('ab1', "
                                "'Käsespätzle'), ('ab2', 'käsespätzle'), ('ab3', 'Rabatt 100% Öl')"));
        QCOMPARE(count(sql), found);
    }

    void articleReadersFindWhatDiffersOnlyInCase() {
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, Preis1) values ('ab1', "
                                "'Käsespätzle', 11.8)"));
        QCOMPARE(m_dm->ReadArticleRecord(QStringLiteral("AB1")).Preis[0], 11.8);
        QCOMPARE(m_dm->ReadArticleRecordByName(QStringLiteral("käsespätzle")).Artikel, QStringLiteral("ab1"));
        QCOMPARE(m_dm->ReadArticleRecordByName(QStringLiteral("KÄSE%")).Artikel, QStringLiteral("ab1"));
        // One article number, whatever its case: a second row is refused.
        QVERIFY_THROWS_EXCEPTION(
            EDatabaseError,
            Sql::run(m_dm->db(), QStringLiteral("insert into Artikelstamm (Artikel) values ('AB1')")));
        // A backup rebuilds the indexes of the text columns by the same rule.
        QFETCH_GLOBAL(bool, postgres);
        // The file backup is an SQLite matter; the server's backup is tested with the archive
        // move.
        if (postgres) return;
        QVERIFY(
            BackupDatabase(*m_dm, m_folder->file("Sicherungen"), QDateTime(QDate(2026, 3, 1), QTime(12, 0))));
    }

    void likePatterns_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty both") << ""
                                    << "" << true;
        QTest::newRow("empty pattern") << ""
                                       << "a" << false;
        QTest::newRow("only %") << "%"
                                << "" << true;
        QTest::newRow("% in the middle") << "a%c"
                                         << "aXYZc" << true;
        QTest::newRow("% needs the end") << "a%c"
                                         << "aXYZcd" << false;
        // The text ends in "ab", and the first % must not settle on the first "ab" it meets.
        QTest::newRow("backtracking") << "%ab%ab"
                                      << "xabyabab" << true;
        QTest::newRow("_ exact") << "_b"
                                 << "äb" << true;
        // äb has two characters, but __b needs three.
        QTest::newRow("_ too short") << "__b"
                                     << "äb" << false;
        // The capital ẞ folds to ß one to one, so the lengths agree.
        QTest::newRow("case of ß and ẞ") << "STRAẞE"
                                         << "straße" << true;
        // Accented capitals and the final sigma must fold onto their small forms.
        QTest::newRow("Greek") << "ΚΑΦΈΣ"
                               << "καφές" << true;
        // 🍺 is two UTF-16 units, but _ counts it as one character.
        QTest::newRow("outside the BMP") << "_x"
                                         << "🍺x" << true;
    }
    void likePatterns() {
        QFETCH_GLOBAL(bool, postgres);
        // Tests the function itself, so it runs only once.
        if (postgres) QSKIP("the rule itself, without a database");
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(TextComparison::like(pattern, text), matches);
    }

    void caseOfNamesDoesNotMatter() {
        // Table and column names are written in lower case here and found in mixed case below.
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Gastropositionen (tischnummer, position_x) values (1, 1)"));
        QCOMPARE(count(QStringLiteral("select count(*) from GastroPositionen where Tischnummer = 1")), 1);
    }

    void receiptLineIdIsGuardedAgainstDuplicates() {
        insertLine(1, 1);
        // The second line with id 1 is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, insertLine(1, 2));
    }

    void transactionRollsBackUnlessCommitted() {
        {
            // The transaction is destroyed without commit, so the insert is rolled back.
            Transaction tx(m_dm->db());
            insertLine(1, 1);
        }
        QCOMPARE(count(QStringLiteral("select count(*) from BarverkaeufeGastro")), 0);
        {
            Transaction tx(m_dm->db());
            insertLine(1, 1);
            tx.commit();
        }
        QCOMPARE(count(QStringLiteral("select count(*) from BarverkaeufeGastro")), 1);
    }

    void failingSqlThrowsWithoutShowingTheStatement() {
        try {
            Sql::run(m_dm->db(), QStringLiteral("select * from Nirgendwo"));
            QFAIL("unknown table accepted");
        } catch (const EDatabaseError& e) {
            // The error text must not carry the statement.
            QVERIFY2(!errorMessage(e).contains(QLatin1String("select")), qPrintable(errorMessage(e)));
        }
        try {
            insertLine(1, 1);
            insertLine(1, 2);
            QFAIL("duplicate accepted");
        } catch (const EDatabaseError& e) {
            const QString text = errorMessage(e);
            // The engine's reason stays in the text, while the statement and its parameter names
            // do not.
            QVERIFY2(text.contains(QLatin1String("UNIQUE"), Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String("insert"), Qt::CaseInsensitive), qPrintable(text));
            QVERIFY2(!text.contains(QLatin1String(":firma")), qPrintable(text));
        }
    }

    // A full disk and a database that cannot be written are said in the owner's words, read from
    // the engine's code, with the engine's text behind them (a server's disk is the server's).
    void storageFailuresAreSaidInTheOwnersWords_data() {
        QTest::addColumn<bool>("full");
        QTest::newRow("disk full") << true;
        QTest::newRow("read-only") << false;
    }
    void storageFailuresAreSaidInTheOwnersWords() {
        QFETCH_GLOBAL(bool, postgres);
        QFETCH(bool, full);
        if (postgres) QSKIP("the engine's limits of a file: SQLite only");
        const QString name = QStringLiteral("nur_lesen");
        {
            QSqlDatabase db = m_dm->db();
            if (full) {
                // The file may grow no more: what SQLite answers on a full disk.
                const int pages = Sql::scalar(db, QStringLiteral("PRAGMA page_count")).toInt();
                Sql::execute(db, QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
            } else {
                // A second, read-only connection to the same file stands for a program folder that
                // cannot be written.
                db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                db.setDatabaseName(m_folder->file("ZanqVelmora.mdb"));
                db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                QVERIFY(db.open());
            }
            try {
                // Up to 1000 rows of 150 characters, so the limit is reached even where free space
                // takes the first rows.
                for (int i = 0; i < 1000; ++i)
                    Sql::run(db, QStringLiteral("insert into Protokoll (Aufzeichnung) values (:ptext)"),
                             {{":ptext", QString(150, QLatin1Char('x'))}});
                QFAIL("the database took everything");
            } catch (const EStorageError& e) {
                QCOMPARE(e.problem(), full ? StorageProblem::DiskFull : StorageProblem::ReadOnly);
                QVERIFY2(e.message().startsWith(full ? QStringLiteral("Der Datenträger ist voll")
                                                     : QStringLiteral("Der Programmordner ist schreibgeschützt")),
                         qPrintable(e.message()));
                QVERIFY2(e.message().contains(full ? QLatin1String("(database or disk is full")
                                                   : QLatin1String("(attempt to write a readonly database")),
                         qPrintable(e.message()));
            }
            // Only the read-only connection is this case's own to close and remove; the main one
            // belongs to m_dm.
            if (!full) db.close();
        }
        if (!full) QSqlDatabase::removeDatabase(name);
    }

    void valuesComeBackAsWritten() {
        // Late evening in summer: a date-time stored in another zone would land on the next day.
        const QDateTime late(QDate(2026, 7, 1), QTime(23, 30, 15, 250));
        Sql::run(
            m_dm->db(),
            QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Erfassung, Menge, "
                           "Umsatzzaehler, Tischbezeichnung, Status) values (1, :perfassung, 1.5, :pzaehler, "
                           "'Stüberl', 0)"),
            {{":perfassung", late}, {":pzaehler", 5000000000LL}});
        QSqlQuery q =
            Sql::run(m_dm->db(), QStringLiteral("select Erfassung, Menge, Umsatzzaehler, Tischbezeichnung, "
                                                "JWSString, Tagesabrechnung from BarverkaeufeGastro"));
        QVERIFY(q.next());
        // Millisecond for millisecond, with no shift of zone.
        QCOMPARE(q.value(0).toDateTime(), late);
        QCOMPARE(q.value(1).toDouble(), 1.5);
        QCOMPARE(q.value(2).toLongLong(), 5000000000LL);
        QCOMPARE(q.value(3).toString(), QStringLiteral("Stüberl"));
        QCOMPARE(q.value(4).toString(), QStringLiteral("A")); // the column's default
        QVERIFY(q.isNull(5));                                 // no closing yet
        // Counts the lines recorded at or after the bound time.
        const auto countFrom = [&](const QDateTime& from) {
            return Sql::scalar(
                       m_dm->db(),
                       QStringLiteral("select count(*) from BarverkaeufeGastro where Erfassung >= :pvon"),
                       {{":pvon", from}})
                .toInt();
        };
        // A minute earlier finds the line and the next midnight does not: the stored time stayed
        // on its own day.
        QCOMPARE(countFrom(QDateTime(QDate(2026, 7, 1), QTime(23, 30))), 1);
        QCOMPARE(countFrom(QDateTime(QDate(2026, 7, 2), QTime(0, 0))), 0);
    }

    // Texts reach the database as they are: quotes, backslashes, a placeholder's look-alike, a cast;
    // a null string stays NULL, an empty one empty.
    void boundTextsAreStoredExactly_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quotes") << QStringLiteral("O'Brien's \"Stube\"");
        QTest::newRow("backslashes") << QStringLiteral("C:\\Kasse\\ 100%\\");
        QTest::newRow("placeholder look-alike")
            << QStringLiteral(":partikel ::text :pnr'); delete from Artikelstamm; --");
        QTest::newRow("umlauts and sharp s") << QStringLiteral("Grüße aus der Küche ß");
        QTest::newRow("empty") << QString(QLatin1String(""));
        QTest::newRow("null") << QString();
    }
    void boundTextsAreStoredExactly() {
        QFETCH(QString, text);
        // 'T''1' is SQL for T'1: a quote written literally, beside the bound text.
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR) values ('T''1', :pname)"),
                 {{":pname", text}});
        QSqlQuery q = Sql::run(m_dm->db(),
                               QStringLiteral("select Name_AR, Artikel, Name_AR is null from Artikelstamm "
                                              "where Artikel = :partikel and 'x:y' = 'x:y'"),
                               {{":partikel", QStringLiteral("T'1")}});
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), text);
        QCOMPARE(q.value(1).toString(), QStringLiteral("T'1"));
        // A null string comes back NULL; an empty one comes back empty but not NULL.
        QCOMPARE(q.value(2).toBool(), text.isNull());
        // The look-alike statement ran nothing: the one row is still there.
        QCOMPARE(count(QStringLiteral("select count(*) from Artikelstamm")), 1);
    }

    void numberDrawsOfTwoTillsFollowEachOther() {
        QFETCH_GLOBAL(bool, postgres);
        // The second till connects to the same database as the first.
        const DatabaseTarget target =
            postgres ? m_pg.target(m_database) : DatabaseTarget::sqlite(m_dm->mainFile());
        // An optional holds the first transaction so it can be committed and destroyed at a chosen
        // point.
        std::optional<Transaction> first(std::in_place, m_dm->db());
        QCOMPARE(m_dm->NextReceiptNumber(), 1);
        insertLine(1, 1);

        std::promise<int> drawn;
        std::future<int> second = drawn.get_future();
        // A connection is bound to its thread, so the second till opens its own inside the thread.
        std::thread till2([&] {
            try {
                Tdm_datenbank other;
                other.openMain(target);
                Transaction tx(other.db());
                const int number = other.NextReceiptNumber();
                Sql::run(
                    other.db(),
                    QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Barverkauf_nr) "
                                   "values (2, :pnr)"),
                    {{":pnr", number}});
                tx.commit();
                // The drawn number, or the thread's exception, reaches the test through the
                // promise.
                drawn.set_value(number);
            } catch (...) {
                drawn.set_exception(std::current_exception());
            }
        });
        // The second till's draw waits on the sequence's lock while the first transaction is open.
        // (SQLite: the second transaction waits for the write lock from its start.)
        bool waiting =
            !postgres && second.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout;
        // On PostgreSQL the test polls for exactly one ungranted advisory lock, up to 3000 times
        // 10 ms, or 30 s.
        for (int i = 0; postgres && i < 3000 && !waiting; ++i) {
            waiting = count(QStringLiteral("select count(*) from pg_locks where locktype = 'advisory' "
                                           "and not granted")) == 1;
            if (!waiting) QThread::msleep(10);
        }
        // The second draw must not have finished before the first transaction commits.
        const bool drewEarly = second.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        first->commit();
        // Destroying the committed transaction ends it before the thread is joined.
        first.reset();
        till2.join();
        QVERIFY2(waiting, "the second draw never waited");
        QVERIFY(!drewEarly);
        // Once the first till's line is committed, the second draws 2, and the next number is 3.
        QCOMPARE(second.get(), 2);
        QCOMPARE(m_dm->NextReceiptNumber(), 3);
    }

    // On a server the archive moves run as on a file; the backup beside them is pg_dump's archive
    // in the cabinet, which restores into an empty database, and the compaction is VACUUM (ANALYZE)
    // with the connection kept.
    void archiveMoveOnAServerBacksUpAsDumpAndVacuums() {
        QFETCH_GLOBAL(bool, postgres);
        if (!postgres) QSKIP("the file's own backup and compaction are tested with the maintenance");
        // Fixing the clock fixes the backup's name for the lookup below.
        ScopedClock clock(QDateTime(QDate(2024, 3, 15), QTime(23, 5)));
        ScriptedPrompter prompter;
        // One confirmation, answered yes, then one message is expected.
        prompter.expectConfirm(true).expectMessage();
        // An archived row for fetchBack to move back.
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into BarverkaeufeGastroVerschieben (ID_Barverkaufspositionen, Firma, "
                                "Barverkauf_nr) values (5, 1, 3)"));
        DatabaseMaintenance maintenance(*m_dm);
        maintenance.setBackupFolder(m_folder->file(QStringLiteral("Sicherungen")));
        // On failure the texts shown to the prompter explain why.
        QVERIFY2(maintenance.fetchBack(), qPrintable(prompter.shown().join(QLatin1Char('|'))));
        QVERIFY(m_dm->isConnected());
        QCOMPARE(count(QStringLiteral("select count(*) from BarverkaeufeGastro where Barverkauf_nr = 3")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from BarverkaeufeGastroVerschieben")), 0);
        // Drops the session's cached statistics, so the vacuum just run becomes visible.
        Sql::run(m_dm->db(), QStringLiteral("select pg_stat_clear_snapshot()"));
        QCOMPARE(
            count(QStringLiteral("select count(*) from pg_stat_user_tables where relname = "
                                 "'barverkaeufegastro' and last_vacuum is not null and last_analyze is not "
                                 "null")),
            1);

        const QString cab =
            m_folder->file(QStringLiteral("Sicherungen/") + BackupFileName(clock.clock().now()));
        QVERIFY(QFileInfo::exists(cab));
        // The dump is written beside the program and removed once it is in the cabinet.
        QVERIFY(!QFileInfo::exists(m_folder->file(QStringLiteral("ZanqVelmoraS.dump"))));
        QTemporaryDir out;
        QCOMPARE(QProcess::execute(QStringLiteral("cabextract"),
                                   {QStringLiteral("-q"), QStringLiteral("-d"), out.path(), cab}),
                 0);
        const QString restored = m_pg.createDatabase();
        const DatabaseTarget target = m_pg.target(restored);
        // --no-owner restores without the original owners into the fresh database.
        QCOMPARE(QProcess::execute(QStringLiteral("pg_restore"),
                                   {QStringLiteral("--no-owner"),
                                    QStringLiteral("--dbname=") + target.connectionInfo(),
                                    out.filePath(QStringLiteral("ZanqVelmoraS.dump"))}),
                 0);
        Tdm_datenbank copy;
        copy.openMain(target);
        QCOMPARE(Sql::scalar(copy.db(), QStringLiteral("select count(*) from BarverkaeufeGastro")).toInt(),
                 1);
    }

    // Windows copy the main connection's handle before the start-up sequence opens the database;
    // their copies work once it is open, on either engine.
    void handleCopiedBeforeOpeningWorksAfterwards() {
        QFETCH_GLOBAL(bool, postgres);
        // Given the engine at construction, db() yields a handle of the right driver before
        // anything is opened.
        Tdm_datenbank dm(postgres ? DatabaseTarget::Engine::Postgres : DatabaseTarget::Engine::Sqlite);
        const QSqlDatabase copied = dm.db();
        if (postgres)
            dm.openMain(m_pg.target(m_database));
        else
            dm.openMain(m_dm->mainFile());
        // QSqlDatabase copies share one connection, so opening through dm opens the copy too.
        QVERIFY(copied.isOpen());
        QCOMPARE(Sql::scalar(copied, QStringLiteral("select count(*) from Einstellungen")).toInt(),
                 count(QStringLiteral("select count(*) from Einstellungen")));
    }

    // Exports title their columns as the schema spells them, also where the server answers in lower
    // case.
    void schemaSpellsColumnsAsWritten() {
        const QStringList columns = Schema::columnNames(QStringLiteral("BarverkaeufeGastro"));
        QCOMPARE(columns.value(0), QStringLiteral("ID_Barverkaufspositionen"));
        QVERIFY(columns.contains(QStringLiteral("JWSString")));
        // The schema lists as many columns as the live table has.
        QCOMPARE(columns.size(),
                 Tdm_datenbank::tableColumns(m_dm->db(), QStringLiteral("BarverkaeufeGastro")).count());
        // An unknown table gives an empty list.
        QVERIFY(Schema::columnNames(QStringLiteral("GibtEsNicht")).isEmpty());
    }

    void prepareFillsOnlyAnEmptyServerDatabase() {
        QFETCH_GLOBAL(bool, postgres);
        if (!postgres) QSKIP("the file case is a test of its own");
        // Runs the prepare tool with ZANQVELMORA_DATABASE pointing at the server database. It
        // answers standard output, or "failed: " with standard error after a timeout or a nonzero
        // exit.
        const auto prepare = [&](const QString& database, const QString& folder) {
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("ZANQVELMORA_DATABASE"), m_pg.uri(database));
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(ZV_PREPARE), {m_folder->file(folder)});
            // Waits at most 60 s.
            if (!p.waitForFinished(60000) || p.exitCode() != 0)
                return QStringLiteral("failed: ") + QString::fromUtf8(p.readAllStandardError());
            return QString::fromUtf8(p.readAllStandardOutput());
        };
        const QString empty = m_pg.createDatabase();
        const QString first = prepare(empty, QStringLiteral("eins"));
        // On a server the tool reports the main database by its description instead of the file
        // name.
        QVERIFY2(first.contains(QStringLiteral("created ") + m_pg.target(empty).describe()),
                 qPrintable(first));
        QVERIFY(first.contains(QStringLiteral("created ZanqVelmora_Lokal.mdb")));
        // The main schema went to the server, so no main file appears in the folder.
        QVERIFY(!QFile::exists(m_folder->file(QStringLiteral("eins/ZanqVelmora.mdb"))));
        Tdm_datenbank dm;
        dm.openMain(m_pg.target(empty));
        QCOMPARE(dm.ReadSettingsRecord().WebShopServerName, QStringLiteral("VELMORA 01.09.2023"));
        // The delivered articles are present and found by a name differing in case.
        QCOMPARE(dm.ReadArticleRecordByName(QStringLiteral("KÄSESPÄTZLE")).Artikel, QStringLiteral("203"));
        // A change that a second prepare must keep.
        dm.WriteTillId(QStringLiteral("KASSE-2"));
        // A second till prepared against the same database keeps what is there.
        const QString again = prepare(empty, QStringLiteral("zwei"));
        // The database now holds tables, so it is kept and not refilled.
        QVERIFY2(again.contains(QStringLiteral("kept ")), qPrintable(again));
        QCOMPARE(dm.ReadSettingsRecord().KassenID, QStringLiteral("KASSE-2"));
        // Still one settings row: nothing was inserted again.
        QCOMPARE(Sql::scalar(dm.db(), QStringLiteral("select count(*) from Einstellungen")).toInt(), 1);
        dm.closeAll();

        // A database of something else is never touched.
        const QString foreign = m_pg.createDatabase();
        {
            Tdm_datenbank probe;
            // An empty database without the schema is refused as a main database.
            QVERIFY_THROWS_EXCEPTION(EDatabaseError, probe.openMain(m_pg.target(foreign)));
        }
        const QString name = QStringLiteral("fremd");
        {
            // One table makes the database non-empty and foreign.
            QSqlDatabase other = m_pg.target(foreign).openPostgres(name);
            Sql::execute(other, QStringLiteral("create table Kunden (Name text)"));
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
        // A non-empty database is kept even though it is not this program's.
        QVERIFY2(prepare(foreign, QStringLiteral("drei")).contains(QStringLiteral("kept ")),
                 "foreign database");
        {
            QSqlDatabase other = m_pg.target(foreign).openPostgres(name);
            // Still only its own table: prepare created nothing in it.
            QCOMPARE(Sql::scalar(other, QStringLiteral("select count(*) from information_schema.tables where "
                                                       "table_schema = current_schema()"))
                         .toInt(),
                     1);
            other.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDatabase)
#include "tst_database.moc"
