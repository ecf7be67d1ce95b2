// Two tills on one database: what one till does to a table's positions while the other holds them
// stale, and a booking the database refuses. Every case runs on SQLite (one file, two connections)
// and on a PostgreSQL server.
#include "MainWindowSettings.h"
#include "PositionTransfer.h"
#include "PostgresCluster.h"
#include "ReceiptBooking.h"
#include "SaleFixture.h"
#include "SaleVisit.h"
#include "TablePositions.h"
#include "WindowSettings.h"
#include <future>
#include <optional>
#include <thread>

namespace {
const BookingButton& saveButton() {
    for (const BookingButton& b : kBookingButtons)
        if (qstrcmp(b.objectName, "btn_nurspeichern") == 0) return b;
    return kBookingButtons[1];
}

// Counts the statements the database refused while it lives.
struct RefusalCounter {
    static inline int refused = 0;
    QtMessageHandler previous;
    RefusalCounter() {
        refused = 0;
        previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg && text.contains(QLatin1String("statement failed"))) ++refused;
        });
    }
    ~RefusalCounter() { qInstallMessageHandler(previous); }
};

// Till 1 serves table 5 through the sale screen; "the other till" is a second connection to the
// same database.
struct TwoTills : SaleFixture {
    QString otherName = QStringLiteral("andere_kasse");
    QSqlDatabase other;
    std::optional<SaleScreen> screen;
    RecordingHost host;
    ReceiptBooking booking;

    explicit TwoTills(bool postgres) {
        if (postgres) OpenTestServerCopy(dm);
        other = OpenSecondConnection(dm.target(), otherName);
        WindowSettings& m = mainWindowSettings();
        for (const char* key : {"ed_mwst_a.Text", "ed_mwst_b.Text", "ed_mwst_c.Text", "ed_mwst_d.Text"})
            m.setValue(QString::fromLatin1(key), QStringLiteral("10"));
        saleWindowSettings().setValue(QStringLiteral("sw_kassenbuch.StateOn"), true);
        addGroup(10, QStringLiteral("Speisen"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("101");
        addArticle(a);
        addObject(5);
        addObject(6);
        addPosition(5, 1, QStringLiteral("101"), 2.5, 1, 1);
        addPosition(5, 2, QStringLiteral("101"), 4.0, 1, 1);
        screen.emplace(db());
        screen->setTable(5, QStringLiteral("Tisch 5"));
        screen->show(host);
    }
    ~TwoTills() {
        screen.reset();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(otherName);
    }
    int count(const QString& sql) { return Sql::scalar(db(), sql).toInt(); }
};
} // namespace

class TestSharedTables : public QObject {
    Q_OBJECT

    bool postgres() {
        QFETCH_GLOBAL(bool, postgres);
        return postgres;
    }

private Q_SLOTS:
    void initTestCase_data() {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }
    void init() {
        if (!postgres()) return;
        const QString missing = StartTestServer();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
    }

    // The other till changes table 5 after this till read it: the booking books nothing and leaves
    // the positions as the other till left them; the screen shows them afresh.
    void bookingOfPositionsChangedElsewhereBooksNothing_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("leftOnTable5");
        QTest::newRow("moved to table 6") << QStringLiteral("move") << 0;
        QTest::newRow("settled by the other till") << QStringLiteral("settle") << 0;
        QTest::newRow("one more ordered") << QStringLiteral("more") << 2;
        QTest::newRow("a mark taken away") << QStringLiteral("unmark") << 2;
    }
    void bookingOfPositionsChangedElsewhereBooksNothing() {
        QFETCH(QString, change);
        QFETCH(int, leftOnTable5);
        TwoTills f(postgres());
        QCOMPARE(f.screen->positions().rows().size(), 2);
        if (change == QLatin1String("move")) {
            TablePositions theirs(f.other);
            theirs.open(5);
            SaleVisit visit;
            QCOMPARE(PositionTransfer::move(theirs, visit, 6), 2);
        } else if (change == QLatin1String("settle")) {
            Tdm_barverkaeufe_g(f.other).removeSettledQuantities(5);
        } else if (change == QLatin1String("more")) {
            Sql::run(f.other, QStringLiteral("update GastroPositionen set Menge = 2 where Position_X = 1"));
        } else {
            Sql::run(f.other,
                     QStringLiteral("update GastroPositionen set MengeAbrechnen = 0 where Position_X = 2"));
        }
        const int positionsBefore = f.count(QStringLiteral("select count(*) from GastroPositionen"));
        QVERIFY(!f.booking.book(saveButton(), *f.screen));
        QCOMPARE(f.prompter.shown().size(), 1);
        QVERIFY2(f.prompter.shown().first().endsWith(TablePositions::kChangedElsewhere),
                 qPrintable(f.prompter.shown().first()));
        QCOMPARE(f.count(QStringLiteral("select count(*) from BarverkaeufeGastro")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from Kassenbuch")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from GastroPositionen")), positionsBefore);
        QCOMPARE(f.count(QStringLiteral("select count(*) from GastroPositionen where Tischnummer = 5")),
                 leftOnTable5);
        QCOMPARE(f.screen->positions().rows().size(), leftOnTable5);
    }

    // Unchanged positions book as always; the receipt carries the till's own number as register.
    void unchangedPositionsBookUnderTheTillsNumber() {
        TwoTills f(postgres());
        saleWindowSettings().setValue(QStringLiteral("ed_kassanummer.Text"), QStringLiteral("3"));
        const bool booked = f.booking.book(saveButton(), *f.screen);
        saleWindowSettings().setValue(QStringLiteral("ed_kassanummer.Text"), QStringLiteral("1"));
        QVERIFY2(booked, qPrintable(f.prompter.shown().join(QLatin1Char('|'))));
        QCOMPARE(f.count(QStringLiteral("select count(*) from BarverkaeufeGastro where Kassa = 3")), 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from GastroPositionen")), 0);
    }

    // The other till moves positions away from a table this till is booking: the move waits for the
    // booking's commit and then finds nothing left to move, instead of moving settled positions.
    void moveWaitsForABookingInFlight() {
        TwoTills f(postgres());
        std::optional<Transaction> booking(std::in_place, f.db());
        QVERIFY(f.screen->positions().lockUnchanged());
        Sql::run(f.db(), QStringLiteral("delete from GastroPositionen where Tischnummer = 5"));

        std::promise<QString> outcome;
        std::future<QString> moved = outcome.get_future();
        const DatabaseTarget target = f.dm.target();
        std::thread otherTill([&] {
            const QString name = QStringLiteral("dritte_kasse");
            {
                QSqlDatabase db = OpenSecondConnection(target, name);
                TablePositions theirs(db);
                theirs.open(5); // read before the booking commits: two stale positions
                try {
                    SaleVisit visit;
                    outcome.set_value(QString::number(PositionTransfer::move(theirs, visit, 6)));
                } catch (const std::exception& e) {
                    outcome.set_value(QString::fromUtf8(e.what()));
                }
                db.close();
            }
            QSqlDatabase::removeDatabase(name);
        });
        const bool early = moved.wait_for(std::chrono::milliseconds(500)) == std::future_status::ready;
        booking->commit();
        booking.reset();
        otherTill.join();
        QVERIFY2(!early, "the move did not wait for the booking");
        QCOMPARE(moved.get(), TablePositions::kChangedElsewhere);
        QCOMPARE(f.count(QStringLiteral("select count(*) from GastroPositionen")), 0);
    }

    // A booking the database refuses because of another till's write (a duplicate number here) is
    // written once more, then rolled back with the message; another error is not retried.
    void refusedBookingIsRetriedOnce_data() {
        QTest::addColumn<bool>("conflict");
        QTest::addColumn<int>("attempts");
        QTest::newRow("duplicate number") << true << 2;
        QTest::newRow("other error") << false << 1;
    }
    void refusedBookingIsRetriedOnce() {
        QFETCH(bool, conflict);
        QFETCH(int, attempts);
        TwoTills f(postgres());
        if (conflict)
            f.duplicateReceiptRowId(QStringLiteral("1 = 1"));
        else
            f.refuseInsert(QStringLiteral("BarverkaeufeGastro"), QStringLiteral("1 = 1"),
                           QStringLiteral("kaputt"));
        RefusalCounter counter;
        QVERIFY(!f.booking.book(saveButton(), *f.screen));
        QCOMPARE(RefusalCounter::refused, attempts);
        QCOMPARE(f.prompter.shown().size(), 1);
        QVERIFY(f.prompter.shown().first().startsWith(Texts::get(QStringLiteral("sm_13"))));
        QCOMPARE(f.count(QStringLiteral("select count(*) from BarverkaeufeGastro")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from Kassenbuch")), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from GastroPositionen where Tischnummer = 5")), 2);
    }
};

QTEST_GUILESS_MAIN(TestSharedTables)
#include "tst_sharedtables.moc"
