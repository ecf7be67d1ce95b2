/*
 * Checks TablePositions, the ordered items of one table, both through the sale screen and directly
 * against the fixture's database. Each test seeds GastroPositionen with addPosition (table,
 * position number, article, price, quantity, marked quantity) and opens a table. It then adds
 * articles, changes quantities, marks, discounts, deletes or sorts, comparing the rows in memory,
 * the stored rows and total(). The SaleVisit passed to each change decides whether a position
 * belongs to the current visit or to an earlier one, and a RecordingFiscalStep alive during a test
 * records the cancellations logged for earlier ones. The last tests check that a booking of many
 * rows is stored whole or not at all, even when the writing process is killed.
 */
#include "DbHelpers.h"
#include "SaleFixture.h"
#include "SaleScreen.h"
#include "TablePositions.h"
#include "Tdm_tischeverwaltung.h"
#include <QProcess>
#include <QRandomGenerator>

namespace {
// Builds an article with the same price on all six price levels, MWST 2 and a purchase price of
// 0.8. It is flagged as a kitchen article and is discountable unless the caller says otherwise.
TArtikelDatenX article(const QString& nr, double preis, bool discountable = true) {
    TArtikelDatenX a;
    a.Artikel = nr;
    a.Name_AR = QStringLiteral("Artikel ") + nr;
    a.Einheit = QStringLiteral("Stk");
    a.Rabattfaehig = discountable;
    a.MWST = 2;
    a.IstKuechenArtikel = 1;
    a.Preis = {preis, preis, preis, preis, preis, preis};
    a.Einkaufspreis = 0.8;
    return a;
}

// A visit at the given table that began at 19:30:05.123. That is later than the fixture's default
// position time, so positions written by addPosition count as ordered in an earlier visit.
SaleVisit visitOf(int table) {
    SaleVisit v;
    v.tableNumberText = QString::number(table);
    v.begin(QDateTime(QDate(2024, 3, 15), QTime(19, 30, 5, 123)));
    return v;
}

// The visit that wrote the positions of addPosition (its default time).
SaleVisit visitOfTheFixturePositions() {
    // Starting at 18:00 makes the fixture's positions belong to this visit, so quantity changes
    // alter them in place.
    SaleVisit v;
    v.tableNumberText = QStringLiteral("5");
    v.begin(QDateTime(QDate(2024, 3, 15), QTime(18, 0)));
    return v;
}
} // namespace

class TestPositions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tenThenAnArticleGivesTenConsecutiveRows() {
        SaleFixture f;
        f.addGroup(10, QStringLiteral("G"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("101");
        a.favorit = 1;
        a.favoritenfolge = 1;
        f.addArticle(a);
        // The existing position with Position_X 7 makes the new rows continue at 8, and it adds 1
        // × 1.0 to the total.
        f.addPosition(3, 7, QStringLiteral("X"), 1.0, 1, 1);
        SaleScreen screen(f.db());
        screen.setTable(3, QStringLiteral("Tisch 3"));
        RecordingHost host;
        screen.show(host);
        // The Ten key books ten separate rows of quantity 1 and falls back to One after the click.
        screen.setQuantityKey(QuantityKey::Ten);
        screen.articleClick(0);
        QCOMPARE(screen.quantityKey(), QuantityKey::One);
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 3 and Artikel = '101'")), 10);
        QSqlQuery q = Sql::run(
            f.db(), QStringLiteral("select Position_X, Menge, MengeAbrechnen, Preis, Gesamt, "
                                   "ZeitStempelString, Markierung, Angestellter, MWSTSatz, "
                                   "Einkaufspreis, PreisOriginal, ArtikelName, IstKuechenArtikel "
                                   "from GastroPositionen where Artikel = '101' order by Position_X"));
        // The positions run from 8 to 17. Every row carries the visit's start as a stamp from year
        // down to milliseconds, the mark N and the fixture article's price of 2.5.
        int expected = 8;
        while (q.next()) {
            QCOMPARE(q.value(0).toInt(), expected++);
            QCOMPARE(q.value(1).toDouble(), 1.0);
            QCOMPARE(q.value(2).toDouble(), 1.0);
            QCOMPARE(q.value(3).toDouble(), 2.5);
            QCOMPARE(q.value(4).toDouble(), 2.5);
            QCOMPARE(q.value(5).toString(), QStringLiteral("20240315193005123"));
            QCOMPARE(q.value(6).toString(), QStringLiteral("N"));
            QCOMPARE(q.value(7).toString(), QStringLiteral("zanqPro"));
            QCOMPARE(q.value(8).toInt(), 1);
            QCOMPARE(q.value(9).toDouble(), 0.8);
            QCOMPARE(q.value(10).toDouble(), 2.5);
            QCOMPARE(q.value(11).toString(), QStringLiteral("Artikel 101"));
            QCOMPARE(q.value(12).toInt(), 1);
        }
        QCOMPARE(expected, 18);
        // The total is 10 × 2.5 for the new rows plus 1.0 for X, which makes 26.
        QCOMPARE(screen.positions().total(), 26.0);
        // The new row is the current one.
        QCOMPARE(screen.positions().current()->Position_X, 17);
    }

    void priceOfTheNewRow_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("level");
        QTest::addColumn<QList<double>>("tiers"); // mv1, bv1, mv2, bv2, mv3, bv3
        QTest::addColumn<double>("preis");
        QTest::addColumn<double>("gesamt");
        const int one = int(QuantityKey::One), minus = int(QuantityKey::Minus);
        // The tiers are pairs of threshold quantity and percentage off, and a new row of quantity
        // 1 reaches only thresholds of 1. Tier 3 is tried before tier 2, and tier 2 before tier 1.
        // So 4.0 less 10 % is 3.6, less 25 % is 3.0 and less 20 % is 3.2.
        QTest::newRow("no reduction") << one << 1 << QList<double>{0, 0, 0, 0, 0, 0} << 4.0 << 4.0;
        QTest::newRow("tier 1 at threshold 1") << one << 1 << QList<double>{1, 10, 0, 0, 0, 0} << 3.6 << 3.6;
        QTest::newRow("tier 1 at threshold 2: full price")
            << one << 1 << QList<double>{2, 10, 0, 0, 0, 0} << 4.0 << 4.0;
        QTest::newRow("tier 3 before tier 1") << one << 1 << QList<double>{1, 10, 0, 0, 1, 25} << 3.0 << 3.0;
        QTest::newRow("tier 2 when tier 3 is out of reach")
            << one << 1 << QList<double>{1, 10, 1, 20, 2, 50} << 3.2 << 3.2;
        QTest::newRow("minus booking never reduced")
            << minus << 1 << QList<double>{1, 10, 0, 0, 0, 0} << 4.0 << -4.0;
        // Level n reads Preis[n − 1], so level 2 takes the 0 set below and level 3 takes 5.5.
        QTest::newRow("price level 2 at 0") << one << 2 << QList<double>{0, 0, 0, 0, 0, 0} << 0.0 << 0.0;
        QTest::newRow("price level 3") << one << 3 << QList<double>{0, 0, 0, 0, 0, 0} << 5.5 << 5.5;
    }
    void priceOfTheNewRow() {
        QFETCH(int, key);
        QFETCH(int, level);
        QFETCH(QList<double>, tiers);
        QFETCH(double, preis);
        QFETCH(double, gesamt);
        SaleFixture f;
        TArtikelDatenX a = article(QStringLiteral("7"), 4.0);
        a.Preis[1] = 0;
        a.Preis[2] = 5.5;
        // The six tier values are split into three thresholds and three percentages, kept in tier
        // order.
        a.Menge_Verminderung = {tiers[0], tiers[2], tiers[4]};
        a.Betrag_Verminderung = {tiers[1], tiers[3], tiers[5]};
        TablePositions positions(f.db());
        positions.open(4);
        positions.addArticle(a, QuantityKey(key), level, visitOf(4));
        QCOMPARE(positions.rows().size(), 1);
        const Position& p = positions.rows().first();
        QCOMPARE(p.Preis, preis);
        // The reduced price is also what PreisOriginal keeps.
        QCOMPARE(p.PreisOriginal, preis);
        QCOMPARE(p.Gesamt, gesamt);
        QCOMPARE(p.Position_X, 1);
        QCOMPARE(positions.total(), gesamt);
    }

    void minusBookingIsMarkedAndNegative() {
        SaleFixture f;
        TablePositions positions(f.db());
        positions.open(4);
        positions.addArticle(article(QStringLiteral("7"), 4.0), QuantityKey::Minus, 1, visitOf(4));
        const Position& p = positions.rows().first();
        // A minus booking stores −1 both as the quantity and as the marked quantity, so it counts
        // as marked and bills −4.0.
        QCOMPARE(p.Menge, -1.0);
        QCOMPARE(p.MengeAbrechnen, -1.0);
        QVERIFY(p.WirdAbgerechnet());
        QCOMPARE(p.Betrag(0), -4.0);
        QCOMPARE(positions.total(), -4.0);
        // "-" returns one more, marked in full; "+" never turns it into an order of 0.
        QVERIFY(positions.decrease(visitOf(4)));
        QCOMPARE(positions.current()->MengeAbrechnen, -2.0);
        QCOMPARE(positions.total(), -8.0);
        QVERIFY(positions.increase(visitOf(4)));
        f.prompter.expectMessage();
        // From −1, "+" would reach 0, so it is refused with kQuantityNotZero and the quantity
        // stays −1.
        QVERIFY(!positions.increase(visitOf(4)));
        QCOMPARE(f.prompter.shown().last(), TablePositions::kQuantityNotZero);
        QCOMPARE(positions.current()->Menge, -1.0);
        QVERIFY(f.prompter.allAnswered());
    }

    // "+" and "-": a fully marked position stays fully marked, so grid, total and booking show and
    // bill one quantity; other marks must stay within the quantity; no quantity reaches 0.
    void quantityChanges_data() {
        QTest::addColumn<double>("menge");
        QTest::addColumn<double>("marked");
        QTest::addColumn<int>("step");
        QTest::addColumn<double>("newMenge"); // -17: refused
        QTest::addColumn<double>("newMarked");
        QTest::addColumn<QString>("refusal");
        const QString none, zero = TablePositions::kQuantityNotZero,
                            below = TablePositions::kQuantityBelowMarked;
        // A fully marked position keeps its mark equal to its quantity, and an unmarked one stays
        // unmarked. A partial mark may be reached but not undercut: 3 marked 2 goes to 2, while 2
        // marked 1.5 would fall to 1, below the mark, and is refused.
        QTest::newRow("+ on a fully marked 1") << 1.0 << 1.0 << 1 << 2.0 << 2.0 << none;
        QTest::newRow("+ on a fully marked 2") << 2.0 << 2.0 << 1 << 3.0 << 3.0 << none;
        QTest::newRow("- on a fully marked 3") << 3.0 << 3.0 << -1 << 2.0 << 2.0 << none;
        QTest::newRow("- on a fully marked 1: not to 0") << 1.0 << 1.0 << -1 << -17.0 << 0.0 << zero;
        QTest::newRow("- on an unmarked 1: not to 0") << 1.0 << 0.0 << -1 << -17.0 << 0.0 << zero;
        QTest::newRow("+ on an unmarked 1 stays unmarked") << 1.0 << 0.0 << 1 << 2.0 << 0.0 << none;
        QTest::newRow("- on an unmarked 2") << 2.0 << 0.0 << -1 << 1.0 << 0.0 << none;
        QTest::newRow("+ on a partly marked 3") << 3.0 << 1.0 << 1 << 4.0 << 1.0 << none;
        QTest::newRow("- on a partly marked 3 down to its mark") << 3.0 << 2.0 << -1 << 2.0 << 2.0 << none;
        QTest::newRow("- below a mark of 1.5") << 2.0 << 1.5 << -1 << -17.0 << 0.0 << below;
        QTest::newRow("- on a mark above the quantity") << 2.0 << 3.0 << -1 << -17.0 << 0.0 << below;
        QTest::newRow("- on a minus booking") << -1.0 << -1.0 << -1 << -2.0 << -2.0 << none;
        QTest::newRow("+ on a minus booking: not to 0") << -1.0 << -1.0 << 1 << -17.0 << 0.0 << zero;
        QTest::newRow("+ on a minus booking of 2") << -2.0 << -2.0 << 1 << -1.0 << -1.0 << none;
        QTest::newRow("+ on a partly marked minus booking") << -3.0 << -2.0 << 1 << -2.0 << -2.0 << none;
        QTest::newRow("+ below a minus mark") << -2.0 << -1.5 << 1 << -17.0 << 0.0 << below;
        // A position left at 0 may grow to 1, and it is then fully marked.
        QTest::newRow("+ on a position left at 0") << 0.0 << 0.0 << 1 << 1.0 << 1.0 << none;
    }
    void quantityChanges() {
        QFETCH(double, menge);
        QFETCH(double, marked);
        QFETCH(int, step);
        QFETCH(double, newMenge);
        QFETCH(double, newMarked);
        QFETCH(QString, refusal);
        SaleFixture f;
        // Positions at the default time belong to visitOfTheFixturePositions, so changes here
        // apply in place without a new row or a log.
        f.addPosition(5, 1, QStringLiteral("A"), 4.2, menge, marked);
        TablePositions positions(f.db());
        positions.open(5);
        if (!refusal.isEmpty()) f.prompter.expectMessage();
        const SaleVisit visit = visitOfTheFixturePositions();
        // The returned flag is true exactly when no refusal is expected.
        QCOMPARE(step > 0 ? positions.increase(visit) : positions.decrease(visit), refusal.isEmpty());
        const Position& p = *positions.current();
        if (refusal.isEmpty()) {
            QCOMPARE(p.Menge, newMenge);
            QCOMPARE(p.MengeAbrechnen, newMarked);
        } else {
            // A refusal shows exactly one message and leaves the quantity and the mark untouched.
            QCOMPARE(f.prompter.shown(), QStringList{refusal});
            QCOMPARE(p.Menge, menge); // unchanged
            QCOMPARE(p.MengeAbrechnen, marked);
        }
        // What the total bills is the marked quantity of what is stored.
        QCOMPARE(positions.total(), RoundToCents(4.2 * p.MengeAbrechnen));
        QVERIFY(f.prompter.allAnswered());
    }

    // "+" and "-" on a position an earlier visit ordered: its tickets and order log were made then,
    // so one more is a new order of this visit (a position of its own, marked as the old one is) and
    // one less is logged as cancelled. A failing log keeps the quantity.
    void earlierVisitsPosition_data() {
        QTest::addColumn<double>("menge");
        QTest::addColumn<double>("marked");
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("logFails");
        QTest::addColumn<QList<double>>("rows"); // Menge, MengeAbrechnen of each row by position
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<double>("logged"); // quantity of the cancelled order line
        // "+" adds a new row of 1, which is marked 1 only when the old row is fully marked. "-"
        // lowers the old row and logs the cancelled one as −1 for table 5.
        QTest::newRow("+ on a fully marked 2")
            << 2.0 << 2.0 << 1 << false << QList<double>{2, 2, 1, 1} << QStringList{} << 0.0;
        QTest::newRow("+ on an unmarked 2")
            << 2.0 << 0.0 << 1 << false << QList<double>{2, 0, 1, 0} << QStringList{} << 0.0;
        QTest::newRow("+ on a partly marked 3")
            << 3.0 << 1.0 << 1 << false << QList<double>{3, 1, 1, 0} << QStringList{} << 0.0;
        QTest::newRow("- on a fully marked 3")
            << 3.0 << 3.0 << -1 << false << QList<double>{2, 2} << QStringList{"cancel 5"} << -1.0;
        QTest::newRow("- on an unmarked 2")
            << 2.0 << 0.0 << -1 << false << QList<double>{1, 0} << QStringList{"cancel 5"} << -1.0;
        // With the log failing, the stored row stays 3 and 3, while the call still returns true
        // and the cancel attempt is recorded.
        QTest::newRow("- with the log failing")
            << 3.0 << 3.0 << -1 << true << QList<double>{3, 3} << QStringList{"cancel 5"} << -1.0;
        // On a minus booking, "-" adds a new row of −1. "+" on −2 shrinks the return to −1 and
        // logs the cancelled return as +1.
        QTest::newRow("- on a minus booking returns one more")
            << -1.0 << -1.0 << -1 << false << QList<double>{-1, -1, -1, -1} << QStringList{} << 0.0;
        QTest::newRow("+ on a minus booking of 2 cancels one return")
            << -2.0 << -2.0 << 1 << false << QList<double>{-1, -1} << QStringList{"cancel 5"} << 1.0;
    }
    void earlierVisitsPosition() {
        QFETCH(double, menge);
        QFETCH(double, marked);
        QFETCH(int, step);
        QFETCH(bool, logFails);
        QFETCH(QList<double>, rows);
        QFETCH(QStringList, calls);
        QFETCH(double, logged);
        SaleFixture f;
        RecordingFiscalStep fiscal;
        fiscal.fail = logFails;
        f.addPosition(5, 1, QStringLiteral("A"), 4.2, menge, marked);
        TablePositions positions(f.db());
        positions.open(5);
        const SaleVisit visit = visitOf(5); // 19:30, the positions were ordered at 18:00
        QVERIFY(step > 0 ? positions.increase(visit) : positions.decrease(visit));
        QSqlQuery q = Sql::run(f.db(), QStringLiteral("select Menge, MengeAbrechnen, ZeitStempelString, "
                                                      "KuechenInfo, Preis from GastroPositionen "
                                                      "order by Position_X"));
        QList<double> stored;
        QStringList stamps;
        while (q.next()) {
            stored << q.value(0).toDouble() << q.value(1).toDouble();
            stamps << q.value(2).toString();
            // Every row, old or new, carries the old position's kitchen note and the price 4.2, so
            // a new row copies them.
            QCOMPARE(q.value(3).toString(), QStringLiteral("ohne Zwiebel"));
            QCOMPARE(q.value(4).toDouble(), 4.2);
        }
        QCOMPARE(stored, rows);
        if (stamps.size() == 2) QCOMPARE(stamps[1], visit.visitStamp); // the new order is this visit's
        QCOMPARE(fiscal.calls, calls);
        if (!calls.isEmpty()) {
            QCOMPARE(fiscal.lines.size(), 1);
            QCOMPARE(fiscal.lines[0].quantity, logged);
            QCOMPARE(fiscal.lines[0].articleName, QStringLiteral("Artikel A"));
        }
        double markedTotal = 0;
        // The odd indices hold the marked quantities, so the total is 4.2 times their sum. For
        // example, 4.2 × (2 + 1) = 12.6 for the first data row.
        for (int i = 1; i < rows.size(); i += 2) markedTotal += rows[i];
        QCOMPARE(positions.total(), RoundToCents(4.2 * markedTotal));
    }

    // An article, then "+" twice: the table holds and totals three of it.
    void plusTwiceTotalsThree() {
        SaleFixture f;
        TablePositions positions(f.db());
        positions.open(5);
        positions.addArticle(article(QStringLiteral("7"), 4.2), QuantityKey::One, 1, visitOf(5));
        QVERIFY(positions.increase(visitOf(5)));
        QVERIFY(positions.increase(visitOf(5)));
        QCOMPARE(positions.rows().size(), 1);
        QCOMPARE(positions.current()->Menge, 3.0);
        QCOMPARE(positions.current()->MengeAbrechnen, 3.0);
        // 3 × 4.2 = 12.6, stored with a marked quantity of 3 because a new article row starts
        // fully marked and "+" keeps it so.
        QCOMPARE(positions.current()->Betrag(0), 12.6);
        QCOMPARE(positions.total(), 12.6);
        QCOMPARE(f.scalar(QStringLiteral("select MengeAbrechnen from GastroPositionen")).toDouble(), 3.0);
    }

    // Marked is any quantity but 0: a fully marked 3 counts as marked, so the double click, mark and
    // unmark work on it as on a 1.
    void marksWholeAndPartQuantities() {
        SaleFixture f;
        f.addPosition(5, 1, QStringLiteral("A"), 3.0, 3, 3);
        TablePositions positions(f.db());
        positions.open(5);
        QVERIFY(positions.current()->WirdAbgerechnet());
        // Fully marked, the position bills 3 × 3.0 = 9.0.
        QCOMPARE(positions.total(), 9.0);
        positions.toggleCurrent(); // marked: the double click unmarks it
        QCOMPARE(positions.current()->MengeAbrechnen, 0.0);
        QVERIFY(!positions.current()->WirdAbgerechnet());
        QCOMPARE(positions.total(), 0.0);
        positions.toggleCurrent(); // and marks it fully again
        QCOMPARE(positions.current()->MengeAbrechnen, 3.0);
        positions.unmarkCurrent();
        positions.markCurrent();
        QCOMPARE(positions.current()->MengeAbrechnen, 3.0);
        // A part marked counts as marked; the double click unmarks it.
        Sql::execute(f.db(), QStringLiteral("update GastroPositionen set MengeAbrechnen = 1"));
        // Reopening reads the changed row back, so 1 of 3 marked bills 1 × 3.0.
        positions.reopen();
        QVERIFY(positions.current()->WirdAbgerechnet());
        QCOMPARE(positions.total(), 3.0);
        positions.toggleCurrent();
        QCOMPARE(positions.current()->MengeAbrechnen, 0.0);
        // A minus booking is marked too.
        f.addPosition(5, 2, QStringLiteral("B"), 2.0, -2, -2);
        positions.reopen();
        // Rows are ordered by article name, so B sits at index 1 after A.
        positions.setCurrentIndex(1);
        QVERIFY(positions.current()->WirdAbgerechnet());

        f.addPosition(5, 3, QStringLiteral("C"), 2.0, 3, 0);
        positions.reopen();
        // markAll marks each row fully. The stored marks sum to 3 + (−2) + 3 = 4, and the total is
        // 9 − 4 + 6 = 11.
        positions.markAll();
        QCOMPARE(f.scalar(QStringLiteral("select sum(MengeAbrechnen) from GastroPositionen")).toDouble(),
                 4.0);
        QCOMPARE(positions.total(), 11.0);
        // After markNothing no row is billed.
        positions.markNothing();
        QCOMPARE(positions.total(), 0.0);
    }

    void discountTouchesOnlyDiscountableArticles() {
        SaleFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("R");
        f.addArticle(a);
        a.artikel = QStringLiteral("N");
        a.rabattfaehig = 0;
        f.addArticle(a);
        f.addPosition(6, 1, QStringLiteral("R"), 10.0, 1, 1);
        f.addPosition(6, 2, QStringLiteral("N"), 5.0, 1, 1);
        TablePositions positions(f.db());
        positions.open(6);
        QCOMPARE(positions.total(), 15.0);
        // A 10 % discount lowers R from 10.0 to 9.0 and leaves N, which is not discountable, at
        // 5.0, giving 14.0. Both rows still record 10 as the discount to display.
        positions.applyDiscount(10);
        QCOMPARE(
            f.scalar(QStringLiteral("select Rabatt from GastroPositionen where Artikel = 'R'")).toDouble(),
            10.0);
        QCOMPARE(
            f.scalar(QStringLiteral("select Rabatt from GastroPositionen where Artikel = 'N'")).toDouble(),
            0.0);
        QCOMPARE(f.count(QStringLiteral("RabattFuerAnzeige = 10")), 2);
        QCOMPARE(positions.total(), 14.0);
    }

    void roundingModes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("preis");
        QTest::addColumn<double>("amount");
        QTest::newRow("cents") << 0 << 1.23 << 1.23;
        // Mode 2 rounds to five cents, taking 1.23 up to 1.25 and 2.47 down to 2.45, while mode 0
        // keeps whole cents.
        QTest::newRow("five cents up") << 2 << 1.23 << 1.25;
        QTest::newRow("five cents down") << 2 << 2.47 << 2.45;
    }
    void roundingModes() {
        QFETCH(int, mode);
        QFETCH(double, preis);
        QFETCH(double, amount);
        SaleFixture f;
        f.addPosition(8, 1, QStringLiteral("A"), preis, 1, 1);
        // The mode is set in the application state before the table is opened, and it is also
        // passed to Betrag.
        AppState::instance().RoundingMode = mode;
        TablePositions positions(f.db());
        positions.open(8);
        QCOMPARE(positions.rows().first().Betrag(mode), amount);
        QCOMPARE(positions.total(), amount);
    }

    void deletingWritesTheAuditAndLogsEarlierVisits() {
        SaleFixture f;
        RecordingFiscalStep fiscal;
        const SaleVisit visit = visitOf(9);
        f.addPosition(9, 1, QStringLiteral("OLD"), 4.0, 2, 2);                  // an earlier visit
        f.addPosition(9, 2, QStringLiteral("NEW"), 3.0, 1, 1, visit.visitTime); // this visit
        TablePositions positions(f.db());
        positions.open(9);
        QCOMPARE(positions.current()->Artikel, QStringLiteral("NEW")); // "Artikel NEW" before "Artikel OLD"
        // Deleting a position of this visit needs no cancellation log.
        QVERIFY(positions.deleteCurrent(visit));
        QVERIFY(fiscal.calls.isEmpty());
        QCOMPARE(positions.current()->Artikel, QStringLiteral("OLD"));

        fiscal.fail = true; // the security module refuses: the position stays, without a message
        QVERIFY(!positions.deleteCurrent(visit));
        QCOMPARE(f.count(), 1);
        fiscal.fail = false;
        QVERIFY(positions.deleteCurrent(visit));
        // Both the refused and the accepted attempt recorded a cancel for table 9. The logged line
        // is the whole quantity, negated to −2, at a unit price of 4.0.
        QCOMPARE(fiscal.calls, (QStringList{"cancel 9", "cancel 9"}));
        QCOMPARE(fiscal.lines.last().quantity, -2.0);
        QCOMPARE(fiscal.lines.last().unitPrice, 4.0);
        QCOMPARE(positions.total(), 0.0);
        QVERIFY(positions.isEmpty());
        QVERIFY(!positions.deleteCurrent(visit)); // nothing left
        // Each attempt on an existing position writes an audit entry, so OLD appears twice, once
        // for the refused attempt.
        QCOMPARE(f.folder.auditEntries(),
                 (QStringList{"Artikel Gastrokasse NEW/Tisch 9", "Artikel Gastrokasse OLD/Tisch 9",
                              "Artikel Gastrokasse OLD/Tisch 9"}));
        QVERIFY(f.prompter.shown().isEmpty());
    }

    void settledQuantitiesAreRemoved() {
        SaleFixture f;
        f.addPosition(2, 1, QStringLiteral("A"), 1.0, 3, 1);
        f.addPosition(2, 2, QStringLiteral("B"), 1.0, 1, 1);
        f.addPosition(2, 3, QStringLiteral("C"), 1.0, 2, 0);
        TablePositions positions(f.db());
        positions.open(2);
        // Marked quantities are taken off as settled. A goes to 3 − 1 = 2, B goes to 1 − 1 = 0 and
        // is removed, and C, with nothing marked, keeps 2.
        positions.removeSettledQuantities();
        QCOMPARE(positions.rows().size(), 2);
        QCOMPARE(
            f.scalar(QStringLiteral("select Menge from GastroPositionen where Artikel = 'A'")).toDouble(),
            2.0);
        QCOMPARE(
            f.scalar(QStringLiteral("select Menge from GastroPositionen where Artikel = 'C'")).toDouble(),
            2.0);
    }

    void sortingByColumnTitles() {
        SaleFixture f;
        f.addPosition(1, 1, QStringLiteral("B"), 3.0, 1, 1, QDateTime(QDate(2024, 3, 15), QTime(18, 0)));
        f.addPosition(1, 2, QStringLiteral("A"), 1.0, 1, 0, QDateTime(QDate(2024, 3, 15), QTime(19, 0)));
        f.addPosition(1, 3, QStringLiteral("C"), 2.0, 2, 2, QDateTime(QDate(2024, 3, 15), QTime(17, 0)));
        TablePositions positions(f.db());
        positions.open(1);
        auto order = [&] {
            QString s;
            for (const Position& p : positions.rows())
                s += p.Artikel;
            return s;
        };
        QCOMPARE(order(), QStringLiteral("ABC")); // article name, then newest first
        positions.sortBy(TablePositions::Preis);
        // Preis sorts ascending first (A 1.0, C 2.0, B 3.0). A second click reverses the order and
        // a third restores ascending.
        QCOMPARE(order(), QStringLiteral("ACB"));
        positions.sortBy(TablePositions::Preis);
        QCOMPARE(order(), QStringLiteral("BCA"));
        positions.sortBy(TablePositions::Preis);
        QCOMPARE(order(), QStringLiteral("ACB"));
        positions.sortBy(TablePositions::Abr); // by MengeAbrechnen
        // The marked quantities are A 0, B 1 and C 2.
        QCOMPARE(order(), QStringLiteral("ABC"));
        positions.sortBy(TablePositions::Betrag); // by the amount of the quantity: C's 2 × 2,00
        // The amounts are A 1.0, B 3.0 and C 4.0, so ascending gives ABC and the next click CBA.
        QCOMPARE(order(), QStringLiteral("ABC"));
        positions.sortBy(TablePositions::Betrag);
        QCOMPARE(order(), QStringLiteral("CBA"));
        positions.sortBy(TablePositions::Zeit);
        // Zeit sorts ascending by stamp: C at 17:00, B at 18:00, A at 19:00.
        QCOMPARE(order(), QStringLiteral("CBA"));
        positions.reopen(); // the order survives reading again
        QCOMPARE(order(), QStringLiteral("CBA"));
    }

    void aFailedRowLeavesNoneOfTheTwenty() {
        SaleFixture f;
        f.addPosition(3, 1, QStringLiteral("X"), 1.0, 1, 1);
        // The database refuses the tenth new row.
        f.refuseInsert(QStringLiteral("GastroPositionen"), QStringLiteral("new.Position_X = 11"),
                       QStringLiteral("disk full"));
        TablePositions positions(f.db());
        positions.open(3);
        // The twenty rows start at Position_X 2, so 11 is the tenth. The refused insert throws
        // EDatabaseError, and none of the twenty remains, neither in the database nor after
        // reopening.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, positions.addArticle(article(QStringLiteral("7"), 4.0),
                                                                      QuantityKey::Twenty, 1, visitOf(3)));
        QCOMPARE(f.count(), 1);
        positions.reopen();
        QCOMPARE(positions.rows().size(), 1);
    }

    // A writer killed at any moment leaves whole taps: always a multiple of twenty rows, at least
    // as many as it reported committed.
    void killedWriterLeavesWholeTaps() {
        if (TestsOnServer()) QSKIP("a till killed on a database server: bench/load");
        SaleFixture f;
        const QString db = f.folder.file(QStringLiteral("ZanqVelmora.mdb"));
        // The fixed seed makes the kill delays the same on every run.
        QRandomGenerator rng(20240315);
        int reported = 0;
        for (int round = 0; round < 6; ++round) {
            QProcess writer;
            // positionwriter is given the database file and table 3, and each output line reports
            // a committed row count.
            writer.start(QCoreApplication::applicationDirPath() + QStringLiteral("/positionwriter"),
                         {db, QStringLiteral("3")});
            QVERIFY(writer.waitForStarted());
            // The first output line shows the writer is running before the random wait of 5 to 119
            // ms begins.
            QTRY_VERIFY_WITH_TIMEOUT(writer.canReadLine(), 20000);
            QTest::qWait(int(rng.bounded(5, 120)));
            writer.kill(); // SIGKILL: no chance to finish anything
            QVERIFY(writer.waitForFinished());
            const QList<QByteArray> lines = writer.readAllStandardOutput().split('\n');
            for (const QByteArray& l : lines)
                if (!l.trimmed().isEmpty()) reported = std::max(reported, l.trimmed().toInt());
            const int rows = f.count(QStringLiteral("Tischnummer = 3"));
            QVERIFY2(rows % 20 == 0, qPrintable(QString::number(rows)));
            QVERIFY(rows >= reported);
            // The highest Position_X equals the row count, so the rows are numbered from 1 upwards
            // with no gap.
            QCOMPARE(f.scalar(QStringLiteral("select max(Position_X) from GastroPositionen")).toInt(), rows);
        }
    }
};

QTEST_MAIN(TestPositions)
#include "tst_positions.moc"
