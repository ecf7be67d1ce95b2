// The SQL console of the owner: what it runs is audited, and while a fiscal mode is on it only
// reads. Runs on the file database and, with ZV_TEST_POSTGRES, on a database server.
#include "PostgresCluster.h"
#include "Sql.h"
#include "SqlConsole.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QtTest>

class TestSqlConsole : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScopedClock> m_clock;
    std::unique_ptr<Tdm_datenbank> m_dm;

    QVariant scalar(const QString& sql) { return Sql::scalar(m_dm->db(), sql); }
    // The console's entry: the only one written after the clock moved on from the set-up.
    QString lastAudit() {
        return scalar(QStringLiteral("select Aufzeichnung from Protokoll order by DatumZeit desc limit 1"))
            .toString();
    }
    int auditCount() { return scalar(QStringLiteral("select count(*) from Protokoll")).toInt(); }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<TempProgramFolder>(false);
        m_clock = std::make_unique<ScopedClock>(QDateTime(QDate(2026, 12, 13), QTime(9, 0)));
        m_dm = std::make_unique<Tdm_datenbank>();
        if (!OpenTestServerDatabase(*m_dm)) m_dm->openMain();
        // A signed receipt of a closed day, its cash-book entry and an audit entry.
        Sql::run(m_dm->db(),
                 QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Barverkauf_nr, "
                                "BarBetrag, Status, TagesabrechnungNummer, JWSSignatur) values (1, 1, 4, 12.5, 1, "
                                "3, 'signiert')"));
        Sql::run(m_dm->db(), QStringLiteral("insert into Kassenbuch (Firma, ID_Kassenbuch, Vorgang, "
                                            "EinnahmenBrutto) values (1, 1, 'Bar', 12.5)"));
        m_dm->audit(QStringLiteral("KASSENSTART"));
        m_clock->clock().set(QDateTime(QDate(2026, 12, 13), QTime(9, 5)));
    }
    void cleanup() {
        m_dm.reset();
        m_clock.reset();
        m_folder.reset();
    }

    // With RKSV or KassenSichV on, nothing the console runs changes a row: not the signed receipt,
    // not the closing, the cash book or the audit log, and no table or trigger could do it later.
    // A query still runs and is audited; every refusal says why and is audited as well.
    void whileAFiscalModeIsOnTheConsoleOnlyReads_data() {
        QTest::addColumn<bool>("fiscal");
        QTest::addColumn<bool>("isSelect");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("refused");
        const QString rewrite = QStringLiteral("update BarverkaeufeGastro set BarBetrag=0.01 where Barverkauf_nr=4");
        const QStringList writes{
            rewrite,
            QStringLiteral("update BarverkaeufeGastro set TagesabrechnungNummer = null, Status = 0"),
            QStringLiteral("delete from Kassenbuch"),
            QStringLiteral("delete from Protokoll"),
            QStringLiteral("insert into Protokoll (Aufzeichnung) values ('nachgetragen')"),
            QStringLiteral("update Artikelstamm set Name_AR = 'neu'"),
            QStringLiteral("create table Nebenbuch (a integer)"),
            QStringLiteral("drop table Kassenbuch"),
        };
        for (const QString& w : writes) {
            QTest::addRow("fiscal, Select ausführen: %s", qPrintable(w)) << true << true << w << true;
            QTest::addRow("fiscal, Update/Insert ausführen: %s", qPrintable(w)) << true << false << w << true;
        }
        QTest::newRow("fiscal, a query after a harmless one")
            << true << true << QStringLiteral("select 1; ") + rewrite << true;
        QTest::newRow("fiscal, a query") << true << true
                                         << QStringLiteral("select Barverkauf_nr, BarBetrag from BarverkaeufeGastro")
                                         << false;
        QTest::newRow("fiscal, a query through Update/Insert")
            << true << false << QStringLiteral("select count(*) from Kassenbuch") << false;
        QTest::newRow("no fiscal mode, the owner's change") << false << false << rewrite << false;
    }
    void whileAFiscalModeIsOnTheConsoleOnlyReads() {
        QFETCH(bool, fiscal);
        QFETCH(bool, isSelect);
        QFETCH(QString, text);
        QFETCH(bool, refused);
        const int auditBefore = auditCount();
        ScriptedPrompter prompter;
        if (refused || !isSelect) prompter.expectMessage();
        SqlConsole console(*m_dm);
        console.setFiscalModeOn(fiscal);
        SqlConsoleRows rows;
        QCOMPARE(isSelect ? console.select(text, rows) : console.execute(text), !refused);
        QVERIFY2(prompter.unexpected().isEmpty(), qPrintable(prompter.unexpected().join(" | ")));
        QVERIFY(prompter.allAnswered());
        if (refused) QCOMPARE(prompter.shown().last(), SqlConsole::FiscalRefusal);

        const bool changed = !fiscal;
        QCOMPARE(scalar(QStringLiteral("select BarBetrag from BarverkaeufeGastro where Barverkauf_nr = 4"))
                     .toDouble(),
                 changed ? 0.01 : 12.5);
        QCOMPARE(scalar(QStringLiteral("select TagesabrechnungNummer from BarverkaeufeGastro")).toInt(), 3);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Kassenbuch")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select count(*) from Artikelstamm where Name_AR = 'neu'")).toInt(), 0);
        QVERIFY(m_dm->tableColumns(QStringLiteral("Nebenbuch")).isEmpty());
        // Every statement, a query too, leaves one entry with its text; the log lost nothing.
        QCOMPARE(auditCount(), auditBefore + 1);
        QCOMPARE(lastAudit(), ((refused ? SqlConsole::AuditRefusedPrefix : SqlConsole::AuditPrefix) + text).left(150));
        if (fiscal && !refused && isSelect) {
            QCOMPARE(rows.rowCount(), 1);
            QCOMPARE(rows.headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("barbetrag"));
            QCOMPARE(rows.index(0, 1).data().toDouble(), 12.5);
        }
    }

    // The rows stay readable after the console's connection has ended, and the audit entry of a long
    // statement is its text cut to 150 characters, on one line.
    void rowsOutliveTheStatementAndLongTextsAreCut() {
        ScriptedPrompter prompter;
        SqlConsole console(*m_dm);
        console.setFiscalModeOn(true);
        SqlConsoleRows rows;
        const QString text = QStringLiteral("select Aufzeichnung\nfrom Protokoll\nwhere Aufzeichnung <> '") +
                             QString(200, QLatin1Char('x')) + QStringLiteral("'");
        QVERIFY(console.select(text, rows));
        QCOMPARE(rows.rowCount(), 1);
        QCOMPARE(rows.index(0, 0).data().toString(), QStringLiteral("KASSENSTART"));
        QCOMPARE(lastAudit(), (SqlConsole::AuditPrefix + text.simplified()).left(150));
        QCOMPARE(lastAudit().size(), 150);
    }

    // Where the text ends one statement and starts another, read as either engine reads it; when
    // the engines could read it differently, it counts as more than one.
    void singleStatements_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("single");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("plain") << "select 1" << true;
        QTest::newRow("closing semicolon") << "select 1 ;  \n" << true;
        QTest::newRow("comment after it") << "select 1; -- erledigt" << true;
        QTest::newRow("block comment after it") << "select 1; /* ; */" << true;
        QTest::newRow("two statements") << "select 1; select 2" << false;
        QTest::newRow("semicolon in a text") << "select ';' from Protokoll" << true;
        QTest::newRow("doubled quote") << "select 'a'';b' ; update t set a = 1" << false;
        QTest::newRow("semicolon in a name") << "select \"a;b\" from t" << true;
        QTest::newRow("comment hides nothing") << "select 1 -- ; update t\n" << true;
        QTest::newRow("line ended by a lone CR") << "select 1 -- x\r; update t set a = 1" << false;
        QTest::newRow("nested comment") << "select 1 /* /* */ ; update t set a = 1 */" << false;
        QTest::newRow("unterminated text") << "select 'a; update t" << false;
        QTest::newRow("backslash ends a plain text") << "select 'a\\'; update t set a = 1; '" << false;
        QTest::newRow("escape text with backslash") << "select e'a\\'; update t set a = 1; '" << false;
        QTest::newRow("dollar quote") << "select $a$text$a$" << true;
        QTest::newRow("dollar quote hiding a quote") << "select $$'$$; update t set a = 1; --'" << false;
        QTest::newRow("parameter sign") << "select $1" << true;
        QTest::newRow("bracketed name") << "select [a;b] from t" << false;
        QTest::newRow("array index") << "select a[1] from t" << true;
    }
    void singleStatements() {
        QFETCH(QString, text);
        QFETCH(bool, single);
        QCOMPARE(SqlConsole::isSingleStatement(text), single);
    }
};

QTEST_GUILESS_MAIN(TestSqlConsole)
#include "tst_sqlconsole.moc"
