// One table, one till at a time: claims on a table shared through the database, their expiry, and
// what the floor plan makes of them.
#include "FloorPlanFixture.h"
#include "PostgresCluster.h"
#include "Schema.h"
#include "TableClaims.h"
#include "Tdm_tischeverwaltung.h"
#include <QSqlRecord>

namespace {
constexpr int TillA = 11, TillB = 22;
const QDateTime T0(QDate(2024, 3, 10), QTime(18, 0));
} // namespace

class TestTableClaims : public QObject {
    Q_OBJECT
    std::unique_ptr<FloorPlanFixture> f;
    std::unique_ptr<ScopedClock> clock;

    void at(int seconds) {
        clock.reset(); // the clock before it comes back first
        clock = std::make_unique<ScopedClock>(T0.addSecs(seconds));
    }
    TableClaims till(int id) { return TableClaims(f->db(), id); }

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German)); }
    void init() {
        f = std::make_unique<FloorPlanFixture>();
        at(0);
    }
    void cleanup() {
        clock.reset();
        f.reset();
    }

    void aClaimedTableIsRefusedToOtherTills() {
        QVERIFY(till(TillA).claim(3));
        QVERIFY(!till(TillB).claim(3));
        QCOMPARE(till(TillB).heldElsewhere(), QSet<int>{3});
        QVERIFY(till(TillA).heldElsewhere().isEmpty());
        // The same till takes its own claim back at once (after a restart, say).
        QVERIFY(till(TillA).claim(3));
        // Other tables stay free for everyone.
        QVERIFY(till(TillB).claim(4));
        QCOMPARE(till(TillA).heldElsewhere(), QSet<int>{4});
    }

    // A claim lives ExpirySeconds after its last renewal; then another till may take it over.
    void expiryAndRenewal_data() {
        QTest::addColumn<int>("renewAt"); // -1: never renewed
        QTest::addColumn<int>("askAt");
        QTest::addColumn<bool>("taken");
        const int e = TableClaims::ExpirySeconds;
        QTest::newRow("fresh") << -1 << 1 << false;
        QTest::newRow("at the expiry") << -1 << e << false;
        QTest::newRow("one second after") << -1 << e + 1 << true;
        QTest::newRow("renewed, asked when the first would have expired") << 60 << e + 1 << false;
        QTest::newRow("renewed, expired after the renewal") << 60 << 60 + e + 1 << true;
    }
    void expiryAndRenewal() {
        QFETCH(int, renewAt);
        QFETCH(int, askAt);
        QFETCH(bool, taken);
        QVERIFY(till(TillA).claim(5));
        if (renewAt >= 0) {
            at(renewAt);
            till(TillA).renew(5);
        }
        at(askAt);
        QCOMPARE(till(TillB).heldElsewhere().contains(5), !taken);
        QCOMPARE(till(TillB).claim(5), taken);
        // Whoever has it now, the other one is refused.
        QCOMPARE(till(TillA).claim(5), !taken);
    }

    void onlyTheHolderReleases() {
        QVERIFY(till(TillA).claim(6));
        till(TillB).release(6);
        QVERIFY(!till(TillB).claim(6));
        till(TillA).release(6);
        QVERIFY(till(TillB).claim(6));
        // Renewing a table one does not hold changes nothing.
        at(TableClaims::ExpirySeconds + 1);
        till(TillA).renew(6);
        QVERIFY(till(TillA).claim(6));
    }

    void aNumberWithoutObjectHasNothingToClaim() {
        QVERIFY(till(TillA).claim(777));
        QVERIFY(till(TillB).claim(777));
    }

    // A database from before claims: reading adds nothing, the first claim adds the column.
    void anOlderDatabaseGetsTheColumnWithTheFirstClaim() {
        Sql::run(f->db(), QStringLiteral("ALTER TABLE GastroObjekte DROP COLUMN GeblocktSeit"));
        QVERIFY(till(TillB).heldElsewhere().isEmpty());
        till(TillA).release(3);
        QCOMPARE(f->db().record(QStringLiteral("GastroObjekte")).indexOf(QStringLiteral("GeblocktSeit")), -1);
        QVERIFY(till(TillA).claim(3));
        QVERIFY(!till(TillB).claim(3));
    }

    // Opening a table another till holds: the message, and its marks stay as that till set them.
    void openingATableHeldElsewhereIsRefused() {
        f->addPosition(2, 4.5, 2, 1);
        QVERIFY(till(TillB).claim(2));
        int opened = 0;
        f->plan->setTableOpener([&](int, const QString&) { ++opened; });
        f->prompter.expectMessage();
        f->plan->setCurrentTableNumber(QStringLiteral("2"));
        f->plan->openCurrentTable();
        QCOMPARE(opened, 0);
        QCOMPARE(f->prompter.shown(), QStringList{TableClaims::MsgHeldElsewhere.arg(2)});
        QCOMPARE(
            f->count(QStringLiteral("select MengeAbrechnen from GastroPositionen where Tischnummer = 2")), 1);
    }

    // This till holds the table while its window is open, and gives it back when it closes.
    void theOpenTableIsHeldUntilItsWindowCloses() {
        bool heldWhileOpen = false;
        f->plan->setTableOpener([&](int table, const QString&) {
            heldWhileOpen = !till(TillB).claim(table) && till(TillB).heldElsewhere().contains(table);
        });
        f->plan->setCurrentTableNumber(QStringLiteral("7"));
        f->plan->openCurrentTable();
        QVERIFY(heldWhileOpen);
        QVERIFY(till(TillB).claim(7));
    }

    // The floor plan shows what other tills changed: amounts and the tables they have open.
    // The same rules on a PostgreSQL server shared by two tills, each with a connection of its own;
    // a database made before claims gets its column through the server's own DDL.
    void claimsOnAServerDatabase() {
        PostgresCluster pg;
        const QString missing = pg.start();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        const QString name = pg.createDatabase();
        QVERIFY(Schema::createMainDatabase(pg.target(name), true));
        {
            QSqlDatabase a = pg.target(name).openPostgres(QStringLiteral("tillA"));
            QSqlDatabase b = pg.target(name).openPostgres(QStringLiteral("tillB"));
            QVERIFY(a.isOpen() && b.isOpen());
            Sql::execute(a, QStringLiteral("ALTER TABLE GastroObjekte DROP COLUMN GeblocktSeit"));
            QVERIFY(TableClaims(b, TillB).heldElsewhere().isEmpty());
            QVERIFY(TableClaims(a, TillA).claim(3));
            QVERIFY(!TableClaims(b, TillB).claim(3));
            QCOMPARE(TableClaims(b, TillB).heldElsewhere(), QSet<int>{3});
            at(TableClaims::ExpirySeconds);
            QVERIFY(!TableClaims(b, TillB).claim(3));
            at(TableClaims::ExpirySeconds + 1);
            QVERIFY(TableClaims(b, TillB).claim(3));
            QVERIFY(!TableClaims(a, TillA).claim(3));
            TableClaims(b, TillB).release(3);
            QVERIFY(TableClaims(a, TillA).claim(3));
            a.close();
            b.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tillA"));
        QSqlDatabase::removeDatabase(QStringLiteral("tillB"));
    }

    void theFloorPlanFollowsOtherTills() {
        f->plan->BuildFloorPlan();
        QVERIFY(!f->object(1)->occupied());
        f->plan->refreshFromOtherTills();
        // Another till (a connection of its own) books positions and opens table 1.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("otherTill"));
        other.setDatabaseName(f->db().databaseName());
        QVERIFY(other.open());
        Sql::run(other, QStringLiteral(
                            "insert into GastroPositionen (Tischnummer, Position_X, Artikel, Preis, Menge, "
                            "MengeAbrechnen, Rabatt, Markierung) values (1, 1, 'A1', 3.5, 2, 2, 0, 'X')"));
        QVERIFY(TableClaims(other, TillB).claim(1));
        f->plan->refreshFromOtherTills();
        QVERIFY(f->object(1)->occupied());
        QCOMPARE(f->object(1)->lbl_info2->text(), QStringLiteral("€7,00"));
        QVERIFY(f->object(1)->heldElsewhere());
        QVERIFY(!f->object(1)->lbl_inarbeit->isHidden());
        QVERIFY(!f->object(2)->heldElsewhere());
        // Given back and settled there: the mark goes and the table is free.
        TableClaims(other, TillB).release(1);
        Sql::run(other, QStringLiteral("delete from GastroPositionen where Tischnummer = 1"));
        f->plan->refreshFromOtherTills();
        QVERIFY(!f->object(1)->heldElsewhere());
        QVERIFY(!f->object(1)->occupied());
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("otherTill"));
    }
};

QTEST_MAIN(TestTableClaims)
#include "tst_tableclaims.moc"
