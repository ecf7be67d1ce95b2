/*
 * Tests that moving the marked positions of one table to another through PositionTransfer changes
 * only the rows it should and logs what it should. fill seeds table 3 with five positions and
 * table 5 with two. Each test opens a TablePositions on table 3 and builds a SaleVisit with
 * visitOf, then calls run (confirmation prompt, progress callback, outcome) or move (no prompt,
 * returns a count). Both tables are read back with tableOf and compared field by field. A
 * RecordingFiscalStep captures the fiscal calls and can be set to throw, so a move that fails can
 * be checked against the unchanged tables.
 */
#include "DbHelpers.h"
#include "PositionTransfer.h"
#include "SaleFixture.h"
#include "SaleVisit.h"
#include "TablePositions.h"

namespace {
// Start of the visit under test: positions stamped with this time count as ordered in it. The
// ZeitStempelString expected further down, 20240315193005123, spells the same instant down to the
// millisecond.
const QDateTime kVisit(QDate(2024, 3, 15), QTime(19, 30, 5, 123));

// The visit carries its table as text and is begun at kVisit, so positions added with kVisit
// belong to it and all others to earlier visits.
SaleVisit visitOf(int table) {
    SaleVisit v;
    v.tableNumberText = QString::number(table);
    v.begin(kVisit);
    return v;
}

// One GastroPositionen row as the tests compare it; marked holds MengeAbrechnen, the quantity
// marked for settling or moving.
struct Table {
    int positionX;
    QString artikel;
    double menge;
    double marked;
};

// Rows come back ordered by Position_X, so an expected list is written in numbering order whatever
// order the rows were inserted in.
QList<Table> tableOf(SaleFixture& f, int table) {
    QList<Table> rows;
    QSqlQuery q =
        Sql::run(f.db(),
                 QStringLiteral("select Position_X, Artikel, Menge, MengeAbrechnen from GastroPositionen "
                                "where Tischnummer = :t order by Position_X"),
                 {{":t", table}});
    while (q.next())
        rows << Table{q.value(0).toInt(), q.value(1).toString(), q.value(2).toDouble(),
                      q.value(3).toDouble()};
    return rows;
}

// QCOMPARE on QList<Table> needs this; exact double comparison works here because every quantity
// used is a small whole number and exactly representable.
bool operator==(const Table& a, const Table& b) {
    return a.positionX == b.positionX && a.artikel == b.artikel && a.menge == b.menge && a.marked == b.marked;
}
} // namespace

class TestTransfer : public QObject {
    Q_OBJECT

    // Table 3: A (marked), B (unmarked), C (marked, this visit), D (quantity 2, fully marked), E (minus
    // booking). Table 5 holds positions up to Position_X 7.
    static void fill(SaleFixture& f) {
        // The arguments are table, Position_X, article, price, quantity and marked quantity, then
        // optionally the order time and a discount, as the checks on Preis and Rabatt below
        // confirm.
        f.addPosition(3, 1, QStringLiteral("A"), 2.0, 1, 1);
        f.addPosition(3, 2, QStringLiteral("B"), 3.0, 1, 0);
        f.addPosition(3, 3, QStringLiteral("C"), 4.0, 1, 1, kVisit);
        f.addPosition(3, 4, QStringLiteral("D"), 5.0, 2, 2);
        f.addPosition(3, 5, QStringLiteral("E"), 6.0, -1, -1);
        f.addPosition(5, 2, QStringLiteral("T"), 1.0, 1, 1);
        f.addPosition(5, 7, QStringLiteral("U"), 1.0, 1, 1);
        f.addObject(3);
        f.addObject(5);
    }

private Q_SLOTS:
    // Five source rows give a maximum of 5 and steps 0 to 5, so the unmarked B is counted too. The
    // moved rows are numbered 8 to 11, after table 5's highest Position_X 7 and not after its row
    // count of 2.
    void marksMoveAfterTheTargetsHighestNumber() {
        SaleFixture f;
        fill(f);
        TablePositions source(f.db());
        source.open(3);
        SaleVisit visit = visitOf(3);
        QList<int> steps;
        f.prompter.expectConfirm(true);
        QCOMPARE(PositionTransfer::run(source, visit, 5, QStringLiteral("Tisch"),
                                       [&](int value, int maximum) {
                                           QCOMPARE(maximum, 5);
                                           steps << value;
                                       }),
                 PositionTransfer::Outcome::Moved);
        // The confirmation text joins its two lines with CR LF and names the target by the label
        // passed in plus its number.
        QCOMPARE(f.prompter.shown().first(), QStringLiteral("Artikeln transferieren nach\r\nTisch 5"));
        QCOMPARE(steps, (QList<int>{0, 1, 2, 3, 4, 5}));
        // In list order A, C, D, E (by article name) after 7, D with its whole quantity; the
        // unmarked B stays.
        QCOMPARE(tableOf(f, 5), (QList<Table>{{2, "T", 1, 1},
                                              {7, "U", 1, 1},
                                              {8, "A", 1, 1},
                                              {9, "C", 1, 1},
                                              {10, "D", 2, 2},
                                              {11, "E", -1, -1}}));
        // What stays is marked fully again.
        QCOMPARE(tableOf(f, 3), (QList<Table>{{2, "B", 1, 1}}));
        // 3.0 is B's price 3.0 times its quantity 1, now that B is marked fully again after the
        // move.
        QCOMPARE(source.total(), 3.0);
        // Everything else travels with the position.
        QSqlQuery q =
            Sql::run(f.db(), QStringLiteral("select KuechenInfo, Bilddatei, ZeitStempelString, Preis "
                                            "from GastroPositionen where Artikel = 'C'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ohne Zwiebel"));
        QCOMPARE(q.value(1).toString(), QStringLiteral("note.bmp"));
        QCOMPARE(q.value(2).toString(), QStringLiteral("20240315193005123"));
        QCOMPARE(q.value(3).toDouble(), 4.0);
    }

    // A move to the same table is refused with a message and no question; answering no to the
    // question gives Declined. Neither outcome changes a row: 5 stay on table 3 and 2 on table 5.
    void sameTableAndNoAreRefusals() {
        SaleFixture f;
        fill(f);
        TablePositions source(f.db());
        source.open(3);
        SaleVisit visit = visitOf(3);
        f.prompter.expectMessage();
        QCOMPARE(PositionTransfer::run(source, visit, 3, QStringLiteral("Tisch")),
                 PositionTransfer::Outcome::SameTable);
        QCOMPARE(f.prompter.shown().last(),
                 QStringLiteral("Sie können nicht auf denselben Tisch transferieren"));
        f.prompter.expectConfirm(false);
        QCOMPARE(PositionTransfer::run(source, visit, 5, QStringLiteral("Tisch")),
                 PositionTransfer::Outcome::Declined);
        QCOMPARE(tableOf(f, 3).size(), 5);
        QCOMPARE(tableOf(f, 5).size(), 2);
        QVERIFY(f.prompter.allAnswered());
    }

    // With fiscal.fail set, the fiscal step throws partway through the move. Run then reports
    // Failed, leaves both tables and the source model's rows as they were, and passes the
    // exception text to the error message and the audit entry.
    void aFailedMoveLeavesBothTablesAsTheyWere() {
        SaleFixture f;
        fill(f);
        RecordingFiscalStep fiscal;
        fiscal.fail = true;
        TablePositions source(f.db());
        source.open(3);
        const QList<Table> before3 = tableOf(f, 3), before5 = tableOf(f, 5);
        SaleVisit visit = visitOf(3);
        f.prompter.expectConfirm(true).expectMessage();
        QCOMPARE(PositionTransfer::run(source, visit, 5, QStringLiteral("Tisch")),
                 PositionTransfer::Outcome::Failed);
        QCOMPARE(tableOf(f, 3), before3);
        QCOMPARE(tableOf(f, 5), before5);
        QCOMPARE(source.rows().size(), 5);
        QCOMPARE(f.prompter.shown().last(),
                 QStringLiteral("Ein Fehler ist aufgetreten! Transaktion wurde zurückgesetzt. Fehler: "
                                "TSE-Transaktion abschließen fehlgeschlagen!5"));
        QCOMPARE(f.folder.auditEntries(),
                 QStringList{"Fehler Gastroartikeltransfer TSE-Transaktion abschließen fehlgeschlagen!5"});
    }

    // move skips the prompt and returns the number of positions that went: A, C, D and E, 4 in
    // all. The fiscal step sees the moved orders before the target is started.
    void ordersOfThisVisitAreLoggedForTheTarget() {
        SaleFixture f;
        fill(f);
        RecordingFiscalStep fiscal;
        TablePositions source(f.db());
        source.open(3);
        QCOMPARE(PositionTransfer::move(source, visitOf(3), 5), 4);
        // Only C was ordered in this visit; the target is started as positions reached it.
        QCOMPARE(fiscal.calls, (QStringList{"moved 5", "start 5"}));
        QCOMPARE(fiscal.lines.size(), 1);
        QCOMPARE(fiscal.lines.first().articleName, QStringLiteral("Artikel C"));
        QCOMPARE(fiscal.lines.first().quantity, 1.0);
    }

    // A quantity of 3 moves whole when it is wholly marked; of a partly marked one the marked part
    // moves as a position of its own with everything else of the position, the rest stays.
    void quantitiesMoveWholeOrInPart_data() {
        QTest::addColumn<double>("menge");
        QTest::addColumn<double>("marked");
        QTest::addColumn<double>("moved");
        QTest::addColumn<double>("stays");
        // With a quantity of -3, a minus booking splits like a positive one and keeps its sign.
        // With nothing marked, run still reports Moved but no row reaches table 5.
        QTest::newRow("3 of 3") << 3.0 << 3.0 << 3.0 << 0.0;
        QTest::newRow("1 of 3") << 3.0 << 1.0 << 1.0 << 2.0;
        QTest::newRow("2 of 3") << 3.0 << 2.0 << 2.0 << 1.0;
        QTest::newRow("-1 of -3") << -3.0 << -1.0 << -1.0 << -2.0;
        QTest::newRow("none of 3") << 3.0 << 0.0 << 0.0 << 3.0;
    }
    // The source total is stays × 4.2 less the 10 discount, rounded to cents. With stays 2 that is
    // 2 × 4.2 × 0.9 = 7.56; with stays 0 it is 0.
    void quantitiesMoveWholeOrInPart() {
        QFETCH(double, menge);
        QFETCH(double, marked);
        QFETCH(double, moved);
        QFETCH(double, stays);
        SaleFixture f;
        RecordingFiscalStep fiscal;
        // Q sits at Position_X 4 with discount 10 and belongs to this visit, and table 5's highest
        // number is 7, so a moved part becomes Position_X 8.
        f.addPosition(3, 4, QStringLiteral("Q"), 4.2, menge, marked, kVisit, 10);
        f.addPosition(5, 7, QStringLiteral("U"), 1.0, 1, 1);
        TablePositions source(f.db());
        source.open(3);
        f.prompter.expectConfirm(true);
        SaleVisit visit = visitOf(3);
        QCOMPARE(PositionTransfer::run(source, visit, 5, QStringLiteral("Tisch")),
                 PositionTransfer::Outcome::Moved);
        QList<Table> target{{7, "U", 1, 1}};
        if (moved != 0) target << Table{8, "Q", moved, moved};
        QCOMPARE(tableOf(f, 5), target);
        QList<Table> source3;
        if (stays != 0) source3 << Table{4, "Q", stays, stays};
        QCOMPARE(tableOf(f, 3), source3);
        // Nothing is lost or doubled: the two tables hold the quantity there was.
        QCOMPARE(f.scalar(QStringLiteral("select sum(Menge) from GastroPositionen where Artikel = 'Q'"))
                     .toDouble(),
                 menge);
        if (moved != 0) {
            QSqlQuery q =
                Sql::run(f.db(), QStringLiteral("select Preis, Rabatt, RabattFuerAnzeige, KuechenInfo, "
                                                "Bilddatei, ZeitStempelString "
                                                "from GastroPositionen where Tischnummer = 5 and "
                                                "Artikel = 'Q'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toDouble(), 4.2);
            QCOMPARE(q.value(1).toDouble(), 10.0);
            QCOMPARE(q.value(2).toDouble(), 10.0);
            QCOMPARE(q.value(3).toString(), QStringLiteral("ohne Zwiebel"));
            QCOMPARE(q.value(4).toString(), QStringLiteral("note.bmp"));
            QCOMPARE(q.value(5).toString(), QStringLiteral("20240315193005123"));
            // The order logged for the target is the quantity that went there.
            QCOMPARE(fiscal.lines.size(), 1);
            QCOMPARE(fiscal.lines.first().quantity, moved);
        } else {
            QVERIFY(fiscal.lines.isEmpty());
        }
        // The source's total is what stayed, marked fully again.
        QCOMPARE(source.total(), RoundToCents(4.2 * stays * 0.9));
    }

    // A has no order time of this visit, so moving it to object 1000 only starts the target and
    // logs no order lines.
    void earlierVisitsStartTheTargetWithoutLines() {
        SaleFixture f;
        f.addPosition(3, 1, QStringLiteral("A"), 2.0, 1, 1);
        RecordingFiscalStep fiscal;
        TablePositions source(f.db());
        source.open(3);
        QCOMPARE(PositionTransfer::move(source, visitOf(3), 1000), 1); // any object may receive positions
        QCOMPARE(fiscal.calls, QStringList{"start 1000"});
        fiscal.calls.clear();
        fiscal.logging = false; // no fiscal mode: nothing is logged
        // A now stands on object 1000, so the reloaded table 3 is empty: move returns 0 and calls
        // nothing, not even a start.
        source.reopen();
        QCOMPARE(PositionTransfer::move(source, visitOf(3), 1000), 0);
        QVERIFY(fiscal.calls.isEmpty());
    }
};

QTEST_MAIN(TestTransfer)
#include "tst_transfer.moc"
