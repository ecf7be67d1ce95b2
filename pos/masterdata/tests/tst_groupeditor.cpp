/*
 * Tests a group editor against a fixture database whose Artikelgruppen table is emptied first.
 * Each test calls open() with a GroupAssignment: a place, plus the number of the group that sat
 * there as text, where "-1" or empty means none. The test then edits the name and calls place(),
 * save(), close() or deleteCurrent(), and checks the rows through the fixture helpers. The
 * prompter must be told to expect a message or confirmation before the call that shows it, and
 * close() returns a slot only when a group ends up on the place.
 */
#include "GroupEditor.h"
#include "MasterdataFixture.h"

namespace {
// No groups at all (the delivered group "Allgemein" removed).
struct GroupFixture : MasterdataFixture {
    // The editor is built over the fixture database before the constructor body runs, but tests
    // call open() only after the delete below, so it always sees an empty table.
    GroupEditor editor{db()};
    // With every row gone, numbering starts from scratch, which is why the "no group at all" row
    // expects number 1.
    GroupFixture() { Sql::run(db(), QStringLiteral("delete from Artikelgruppen")); }
    // Yields an empty string when no row has that number, since an invalid scalar converts to an
    // empty QString.
    QString name(int group) {
        return Sql::scalar(db(),
                           QStringLiteral("select Name_AG from Artikelgruppen where Artikelgruppe = :g"),
                           {{":g", group}})
            .toString();
    }
    int groups() { return Sql::scalar(db(), QStringLiteral("select count(*) from Artikelgruppen")).toInt(); }
    // Collects the first cell of each row of the editor's list, in list order, so it can be
    // compared directly with an expected list of names.
    QStringList listed() {
        QStringList out;
        for (const ListModel::Row& r : editor.list()->rows())
            out << r.cells.value(0).toString();
        return out;
    }
};
} // namespace

class TestGroupEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The expected number is the highest existing number plus one, whether or not that group is a
    // till group: {2, 9} gives 10 although 9 is odd and not a till group.
    void newGroupIsNumberedAfterEveryGroup_data() {
        QTest::addColumn<QList<int>>("existing"); // numbers; odd ones are no till groups
        QTest::addColumn<int>("number");
        QTest::newRow("groups 1 to 5") << QList<int>{1, 2, 3, 4, 5} << 6;
        QTest::newRow("highest is no till group") << QList<int>{2, 9} << 10;
        QTest::newRow("no group at all") << QList<int>{} << 1;
    }
    void newGroupIsNumberedAfterEveryGroup() {
        QFETCH(QList<int>, existing);
        QFETCH(int, number);
        GroupFixture f;
        for (int g : existing)
            f.addGroup(g, QStringLiteral("G%1").arg(g), -1, g % 2 == 0 ? 1 : 0);
        // Opening with no previous group puts the editor straight into Inserting, with the next
        // free number already chosen.
        f.editor.open(GroupAssignment{3, QStringLiteral("-1")});
        QCOMPARE(f.editor.state(), GroupEditor::State::Inserting);
        QCOMPARE(f.editor.number(), number);
        // The list holds the till groups only.
        QStringList till;
        for (int g : existing)
            if (g % 2 == 0) till << QStringLiteral("G%1").arg(g);
        QCOMPARE(f.listed(), till);
    }

    // save() without place() stores the group with place 0 and IstKassaGruppe 1. Because the
    // assignment named no previous group, close() has nothing to put back and returns an empty
    // optional.
    void aNewGroupNotPlacedWaitsOnPlaceZero() {
        GroupFixture f;
        f.editor.open(GroupAssignment{3, QStringLiteral("-1")});
        f.editor.setName(QStringLiteral("Desserts"));
        QVERIFY(f.editor.save());
        QCOMPARE(f.name(1), QStringLiteral("Desserts"));
        QCOMPARE(f.groupPlace(1), 0);
        QCOMPARE(Sql::scalar(f.db(), QStringLiteral("select IstKassaGruppe from Artikelgruppen")).toInt(), 1);
        QVERIFY(!f.editor.close()); // nothing was on the place
        QCOMPARE(f.groupPlace(1), 0);
    }

    void placingANewGroup() {
        GroupFixture f;
        // An empty previous-group string behaves like "-1" here.
        f.editor.open(GroupAssignment{3, QString()});
        f.editor.setName(QStringLiteral("Desserts"));
        // place() writes the group onto place 3 and returns a slot whose caption is the name and
        // whose hint is the group number as text: "1" for the first group.
        const std::optional<GroupSlot> slot = f.editor.place();
        QVERIFY(slot);
        QCOMPARE(slot->caption, QStringLiteral("Desserts"));
        QCOMPARE(slot->hint, QStringLiteral("1"));
        QCOMPARE(f.groupPlace(1), 3);
        QVERIFY(f.editor.dialogEnds());
        QVERIFY(!f.editor.close());
        QVERIFY(f.folder.auditEntries().isEmpty()); // saving groups writes no audit text
    }

    void placingMovesAGroupFromItsOldPlace() {
        GroupFixture f;
        f.addGroup(7, QStringLiteral("Kaffee"), 5);
        f.editor.open(GroupAssignment{9, QStringLiteral("-1")});
        // moveTo(0) loads the first listed group (Kaffee, number 7, on place 5). place() then
        // moves it to place 9.
        QVERIFY(f.editor.moveTo(0));
        QCOMPARE(f.editor.name(), QStringLiteral("Kaffee"));
        QVERIFY(f.editor.place());
        QCOMPARE(f.groupPlace(7), 9);
    }

    void closingPutsThePreviousGroupBack() {
        GroupFixture f;
        f.addGroup(3, QStringLiteral("Speisen"), -1); // the editor took it off place 2
        f.addGroup(4, QStringLiteral("Kaffee"), 1);
        // The assignment names group 3 as the previous occupant of place 2, so the editor loads
        // it. close() writes it back onto place 2 and returns its slot, and group 4 on place 1 is
        // left alone.
        f.editor.open(GroupAssignment{2, QStringLiteral("3")});
        QCOMPARE(f.editor.name(), QStringLiteral("Speisen"));
        const std::optional<GroupSlot> slot = f.editor.close();
        QVERIFY(slot);
        QCOMPARE(slot->caption, QStringLiteral("Speisen"));
        QCOMPARE(slot->hint, QStringLiteral("3"));
        QCOMPARE(f.groupPlace(3), 2);
        QCOMPARE(f.groupPlace(4), 1);
    }

    void closingSavesAPendingRename() {
        GroupFixture f;
        f.addGroup(3, QStringLiteral("Speisen"), -1);
        f.editor.open(GroupAssignment{2, QStringLiteral("3")});
        f.editor.setName(QStringLiteral("Hauptspeisen"));
        // A rename still pending at close() is saved before the group is put back.
        QVERIFY(f.editor.close());
        QCOMPARE(f.name(3), QStringLiteral("Hauptspeisen"));
        QCOMPARE(f.groupPlace(3), 2);
    }

    void blankNamePlacesNothing() {
        GroupFixture f;
        f.addGroup(3, QStringLiteral("Speisen"), -1);
        f.editor.open(GroupAssignment{2, QStringLiteral("3")});
        // newGroup() leaves the previous group. A name that is blank after trimming makes place()
        // return nothing and end the dialog without any prompt, and group 3 stays at -1.
        f.editor.newGroup();
        f.editor.setName(QStringLiteral("   "));
        QVERIFY(!f.editor.place());
        QVERIFY(f.editor.dialogEnds());
        QCOMPARE(f.groups(), 1);
        QVERIFY(!f.editor.close()); // the previous group is not put back either
        QCOMPARE(f.groupPlace(3), -1);
        QVERIFY(f.prompter.shown().isEmpty());
    }

    void nameLongerThanItsColumnIsRefused() {
        GroupFixture f;
        f.editor.open(GroupAssignment{2, QStringLiteral("-1")});
        // Fifty-one characters are refused with a message and the dialog stays open; fifty
        // characters are accepted and placed on place 2.
        f.editor.setName(QString(51, QLatin1Char('x')));
        f.prompter.expectMessage();
        QVERIFY(!f.editor.place());
        QVERIFY(!f.editor.dialogEnds());
        QCOMPARE(f.groups(), 0);
        f.editor.setName(QString(50, QLatin1Char('x')));
        QVERIFY(f.editor.place());
        QCOMPARE(f.groupPlace(1), 2);
    }

    // Valid group places run 1 to 20, so 0 and 21 sit just outside the range.
    void placeOutsideTheGroupPlacesIsRefused_data() {
        QTest::addColumn<int>("place");
        QTest::newRow("0") << 0;
        QTest::newRow("21") << 21;
    }
    void placeOutsideTheGroupPlacesIsRefused() {
        QFETCH(int, place);
        GroupFixture f;
        f.addGroup(3, QStringLiteral("Speisen"), 1);
        f.editor.open(GroupAssignment{place, QStringLiteral("3")});
        f.prompter.expectMessage();
        QVERIFY(!f.editor.place());
        QCOMPARE(f.groupPlace(3), 1);
    }

    void deleting_data() {
        QTest::addColumn<bool>("withArticle");
        QTest::addColumn<bool>("yes");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("empty group, Yes") << false << true << true;
        QTest::newRow("empty group, No") << false << false << false;
        QTest::newRow("group with an article") << true << true << false;
    }
    // An empty group asks for confirmation and is deleted only on Yes, writing one audit line. A
    // group holding an article gets a message naming "1 Artikel" instead, and both rows survive.
    void deleting() {
        QFETCH(bool, withArticle);
        QFETCH(bool, yes);
        QFETCH(bool, deleted);
        GroupFixture f;
        f.addGroup(3, QStringLiteral("Speisen"), 2);
        if (withArticle) f.article(QStringLiteral("X"), 3, -1, -1, 0);
        f.editor.open(GroupAssignment{2, QStringLiteral("3")});
        if (withArticle)
            f.prompter.expectMessage();
        else
            f.prompter.expectConfirm(yes);
        f.editor.deleteCurrent();
        QVERIFY(f.prompter.allAnswered());
        QCOMPARE(f.groups(), deleted ? 0 : 1);
        QCOMPARE(f.folder.auditEntries(),
                 deleted ? QStringList{QStringLiteral("Artikelgruppe: 3 wurde gelöscht")} : QStringList());
        if (withArticle) {
            QVERIFY(f.prompter.shown().first().contains(QStringLiteral("1 Artikel")));
            QCOMPARE(f.articles(), 1);
        }
        // Parsed as (!close()) == deleted: close() yields nothing exactly when the group was
        // deleted.
        QVERIFY(!f.editor.close() == deleted); // a deleted group is not put back
    }
};

QTEST_GUILESS_MAIN(TestGroupEditor)
#include "tst_groupeditor.moc"
