/*
 * Tests the floor plan's rules, most of them pure functions and some backed by the database: table
 * totals under each rounding mode, amount and credit texts in the German locale, clamping a
 * dragged object, room size, the range of stored positions, and the checks on a new table's number
 * and kind. Each `_data` slot adds named rows and its test slot fetches one row per run. The
 * database tests first create a temporary program folder and open the main database through
 * `Tdm_datenbank`, and only then use `Tdm_tischeverwaltung`, which works on that open database.
 */
#include "AppState.h"
#include "FloorPlanRules.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tdm_tischeverwaltung.h"
#include "TestFixtures.h"
#include <QtTest>

using Line = std::tuple<double, double, double>; // Preis, MengeAbrechnen, Rabatt
// Registers the list type so a QTest column can hold a table's position lines.
Q_DECLARE_METATYPE(QList<Line>)

class TestTableRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tableAmount_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<double>("expected");
        QTest::newRow("no positions") << 0 << QList<Line>{} << 0.0;
        QTest::newRow("article and its cancellation") << 0 << QList<Line>{{4.5, 1, 0}, {4.5, -1, 0}} << 0.0;
        // Each 0.333 line rounds to 0.33 and the two give 0.66; summing first would give 0.666 and
        // round to 0.67.
        QTest::newRow("each line to cents before the sum")
            << 0 << QList<Line>{{0.333, 1, 0}, {0.333, 1, 0}} << 0.66;
        // Three at 10 make 30, and a Rabatt of 10 takes ten percent off, leaving 27.
        QTest::newRow("discount") << 0 << QList<Line>{{10, 3, 10}} << 27.0;
        QTest::newRow("marked quantity only") << 0 << QList<Line>{{2.5, 0, 0}, {2.5, 2, 0}} << 5.0;
        // In mode 2 each 1.02 line rounds to 1.00, a multiple of five cents, so the sum is 2.00
        // and not 2.05.
        QTest::newRow("five cents per line") << 2 << QList<Line>{{1.02, 1, 0}, {1.02, 1, 0}} << 2.0;
        // Mode 1 gives the same total as mode 2.
        QTest::newRow("mode 1 read like 2") << 1 << QList<Line>{{1.02, 1, 0}, {1.02, 1, 0}} << 2.0;
        QTest::newRow("no rounding keeps cents") << 0 << QList<Line>{{1.02, 1, 0}, {1.02, 1, 0}} << 2.04;
    }
    void tableAmount() {
        QFETCH(int, mode);
        QFETCH(QList<Line>, lines);
        QFETCH(double, expected);
        TempProgramFolder folder(false);
        Tdm_datenbank dm;
        dm.openMain();
        int x = 0;
        for (const auto& [preis, menge, rabatt] : lines)
            Sql::run(dm.db(),
                     QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Preis, Menge, "
                                    "MengeAbrechnen, Rabatt) values (7, :x, :p, :m, :m, :r)"),
                     {{":x", ++x}, {":p", preis}, {":m", menge}, {":r", rabatt}});
        // A position of another table never counts.
        Sql::run(dm.db(),
                 QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Preis, Menge, "
                                "MengeAbrechnen, Rabatt) values (8, 1, 99, 1, 1, 0)"));
        // The mode is global state, so it is reset before the compare; a failing QCOMPARE returns
        // at once and would otherwise leave it set for later rows and tests.
        AppState::instance().RoundingMode = mode;
        const double amount = Tdm_tischeverwaltung().TableAmount(7);
        AppState::instance().RoundingMode = 0;
        QCOMPARE(amount, expected);
        // Building the floor plan reads all tables in one pass by the same rule.
        const std::vector<double> all = Tdm_tischeverwaltung().TableAmounts(mode);
        // The vector is indexed by table number: table 8 holds only its 99 line, and table 1 has
        // no positions and reads 0.
        QCOMPARE(all[7], expected);
        QCOMPARE(all[8], 99.0);
        QCOMPARE(all[1], 0.0);
    }

    void initialAmountText_data() {
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("expected");
        QTest::newRow("EUR") << "EUR"
                             << "€0,00";
        // EUR in any letter case, and an empty currency, both show the euro sign; any other code
        // is put in front of the amount as it is.
        QTest::newRow("Euro any case") << "eUrO"
                                       << "€0,00";
        QTest::newRow("empty") << ""
                               << "€0,00";
        QTest::newRow("other currency") << "CHF"
                                        << "CHF0,00";
    }
    void initialAmountText() {
        QFETCH(QString, currency);
        QFETCH(QString, expected);
        QCOMPARE(FloorPlanRules::initialAmountText(currency), expected);
    }

    void formatAmount_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "EUR0,00";
        QTest::newRow("thousands") << 1234.5 << "EUR1.234,50";
        QTest::newRow("negative: minus after the currency") << -3.2 << "EUR-3,20";
        // A tiny negative remainder from floating-point sums is shown as zero without a minus
        // sign.
        QTest::newRow("residue shows no minus") << -1e-12 << "EUR0,00";
    }
    void formatAmount() {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        QCOMPARE(FloorPlanRules::formatAmount(amount, QStringLiteral("EUR"), QLocale(QLocale::German)),
                 expected);
    }

    void formatCredit() {
        // Credit is shown with one decimal and thousands separators: 12345.67 becomes 12.345,7.
        QCOMPARE(FloorPlanRules::formatCredit(12345.67, QLocale(QLocale::German)),
                 QStringLiteral("12.345,7"));
        QCOMPARE(FloorPlanRules::formatCredit(-2, QLocale(QLocale::German)), QStringLiteral("-2,0"));
    }

    void clampDraggedObject_data() {
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("inside") << QPoint(100, 100) << QPoint(100, 100);
        // A negative left becomes 0, while the top may not go above 2.
        QTest::newRow("above and left") << QPoint(-20, -5) << QPoint(0, 2);
        // The largest left is the window width less 133, and the largest top (next row) is the
        // height less 155.
        QTest::newRow("beyond the right edge") << QPoint(5000, 100) << QPoint(800 - 133, 100);
        QTest::newRow("below the bottom") << QPoint(100, 5000) << QPoint(100, 600 - 155);
    }
    void clampDraggedObject() {
        QFETCH(QPoint, place);
        QFETCH(QPoint, expected);
        QCOMPARE(FloorPlanRules::clampDraggedObject(place, QSize(800, 600)), expected);
    }

    void clampDraggedObjectToTheRoomsView_data() {
        QTest::addColumn<QRect>("view");
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QPoint>("expected");
        // A 800 × 600 window whose room view is 796 × 480: the footer and tabs take the rest.
        const QRect view(0, 0, 796, 480);
        QTest::newRow("inside") << view << QPoint(100, 100) << QPoint(100, 100);
        // The view limits the top to its bottom edge less 87.
        QTest::newRow("bottom edge of the view") << view << QPoint(100, 5000) << QPoint(100, 480 - 87);
        // The window allows 800 − 133 = 667 and the view 796 − 75 = 721; the smaller limit wins.
        QTest::newRow("right edge of the window wins") << view << QPoint(5000, 100) << QPoint(800 - 133, 100);
        // A view scrolled to a top of 700 moves the limit with it: 700 + 480 − 87 = 1093.
        QTest::newRow("scrolled view")
            << QRect(300, 700, 796, 480) << QPoint(100, 5000) << QPoint(100, 700 + 480 - 87);
        // Here the view's limit of 400 − 75 = 325 is tighter than the window's 667.
        QTest::newRow("narrow view") << QRect(0, 0, 400, 480) << QPoint(5000, 10) << QPoint(400 - 75, 10);
    }
    void clampDraggedObjectToTheRoomsView() {
        QFETCH(QRect, view);
        QFETCH(QPoint, place);
        QFETCH(QPoint, expected);
        // The scrolled row gets a 2000-high window so that the window's own bottom limit (2000 −
        // 155) is not the one that binds.
        const QSize window = view.top() > 0 ? QSize(800, 2000) : QSize(800, 600);
        QCOMPARE(FloorPlanRules::clampDraggedObject(place, window, view), expected);
    }

    void roomGrowsToHoldEverythingInIt() {
        QCOMPARE(FloorPlanRules::roomExtent({}), QSize(0, 0));
        // The extent reaches the right and bottom edges of the farthest rectangle and adds
        // RoomMargin to each; with no rectangles it is 0 × 0.
        QCOMPARE(FloorPlanRules::roomExtent({QRect(60, 90, 75, 87), QRect(1787, 906, 75, 87)}),
                 QSize(1787 + 75 + FloorPlanRules::RoomMargin, 906 + 87 + FloorPlanRules::RoomMargin));
    }

    void positions_data() {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("storable");
        // Only 1 to 2999 can be stored, and shownPosition turns every value outside that range
        // into 0.
        QTest::newRow("0") << 0 << 0 << false;
        QTest::newRow("negative") << -4 << 0 << false;
        QTest::newRow("1") << 1 << 1 << true;
        QTest::newRow("2999") << 2999 << 2999 << true;
        QTest::newRow("3000") << 3000 << 0 << false;
    }
    void positions() {
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(bool, storable);
        QCOMPARE(FloorPlanRules::shownPosition(stored), shown);
        QCOMPARE(FloorPlanRules::isStorablePosition(stored), storable);
    }

    void storePositionWritesOnly1To2999_data() {
        QTest::addColumn<QPoint>("place");
        QTest::addColumn<QPoint>("stored");
        // Table 1 of the sample restaurant is stored at (60, 90).
        QTest::newRow("inside") << QPoint(7, 78) << QPoint(7, 78);
        QTest::newRow("bounds") << QPoint(1, 2999) << QPoint(1, 2999);
        // Each coordinate is checked on its own: an invalid left keeps the stored 60 while the
        // valid top is still written.
        QTest::newRow("left 0 keeps XPosition") << QPoint(0, 78) << QPoint(60, 78);
        QTest::newRow("top 3000 keeps YPosition") << QPoint(7, 3000) << QPoint(7, 90);
    }
    void storePositionWritesOnly1To2999() {
        QFETCH(QPoint, place);
        QFETCH(QPoint, stored);
        // Table 1 of the sample restaurant must exist here, because the query below expects its
        // row.
        TempProgramFolder folder(true);
        Tdm_datenbank dm;
        dm.openMain();
        Tdm_tischeverwaltung().storePosition(1, place.x(), place.y());
        QSqlQuery q = Sql::run(dm.db(), QStringLiteral("select XPosition, YPosition from GastroObjekte "
                                                       "where Tischnummer = 1"));
        QVERIFY(q.next());
        QCOMPARE(QPoint(q.value(0).toInt(), q.value(1).toInt()), stored);
    }

    void newTableChecks_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("message");
        using C = Tdm_tischeverwaltung::CreateCheck;
        const QString range = QStringLiteral("tablenumber must be between 1 and 1000!");
        const QString nan = QStringLiteral("no allowed number!\r\rtablenumber must be between 1 and 1000!");
        QTest::newRow("0") << "0"
                           << "Tisch" << int(C::OutOfRange) << range;
        QTest::newRow("1001") << "1001"
                              << "Tisch" << int(C::OutOfRange) << range;
        QTest::newRow("abc") << "abc"
                             << "Tisch" << int(C::NotANumber) << nan;
        QTest::newRow("empty") << ""
                               << "Tisch" << int(C::NotANumber) << nan;
        // The checks run in a fixed order: a number that is no number is reported before a missing
        // kind, and a missing kind (next rows) before a number out of range.
        QTest::newRow("number before kind") << "abc"
                                            << "" << int(C::NotANumber) << nan;
        QTest::newRow("no kind") << "12"
                                 << "" << int(C::NoKind) << "please select tabletyp!";
        QTest::newRow("kind before range") << "0"
                                           << "" << int(C::NoKind) << "please select tabletyp!";
        QTest::newRow("ok") << "1000"
                            << "Tisch" << int(C::Ok) << "";
    }
    void newTableChecks() {
        QFETCH(QString, number);
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QFETCH(QString, message);
        ScriptedPrompter prompter;
        // A message is expected only for a refusal; the last check makes sure no other prompt
        // appeared.
        if (!message.isEmpty()) prompter.expectMessage();
        QCOMPARE(int(Tdm_tischeverwaltung::checkNewTable(number, kind)), outcome);
        QCOMPARE(prompter.shown(), message.isEmpty() ? QStringList() : QStringList{message});
        QVERIFY(prompter.unexpected().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestTableRules)
#include "tst_tablerules.moc"
