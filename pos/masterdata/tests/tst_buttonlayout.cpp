/*
 * Exercises ButtonLayout, which maps groups to twenty till-group places, and articles to 84 places
 * inside a group or among the favourites. After each operation it reads back the stored order
 * columns. LayoutFixture seeds a layout with gaps, a shared place, non-till and out-of-range
 * entries, and shows it, starting on the favourites. Selection mirrors the UI: press a group or
 * the favourites, show that place, then press an article; every layout operation then acts on that
 * selection. Tests cover inserting and removing buttons with renumbering, removals that leave a
 * gap, assignments that hand a place to the editor, refused selections and rollback when a
 * renumbering update fails.
 */
#include "ButtonLayout.h"
#include "MasterdataFixture.h"
#include <functional>

namespace {
// Groups 10–13 on places 1, 2, 3 and 20, a new group (0), a removed one (−1) and a group that is no
// till group on place 5. Group 11 holds articles on places 1, 2 and 84 and one without a button; an
// article of group 10 sits on place 2 of its own group; favourites on places 1, 2 and 84; an article
// of group 12 lies beyond place 84.
struct LayoutFixture : MasterdataFixture {
    // Constructed after the base, so it reads the fixture's database.
    ButtonLayout layout{db()};

    LayoutFixture() {
        addGroup(10, QStringLiteral("Getränke"), 1);
        addGroup(11, QStringLiteral("Speisen"), 2);
        addGroup(12, QStringLiteral("Kaffee"), 3);
        addGroup(13, QStringLiteral("Saison"), 20);
        addGroup(14, QStringLiteral("Neu"), 0);
        addGroup(15, QStringLiteral("Weg"), -1);
        // The trailing 0 makes group 16 no till group, so place 5 shows empty although group 16
        // holds that number.
        addGroup(16, QStringLiteral("Extern"), 5, 0);
        // Arguments are id, group and place in the group, then the favourite place where one is
        // given.
        article(QStringLiteral("S1"), 11, 1, 1);
        article(QStringLiteral("S2"), 11, 2);
        article(QStringLiteral("S84"), 11, 84);
        article(QStringLiteral("Sx"), 11, -1);
        article(QStringLiteral("G2"), 10, 2, 2);
        article(QStringLiteral("F84"), 10, 3, 84);
        article(QStringLiteral("K85"), 12, 85); // beyond the editor's places: no button
        // The layout starts on the favourites.
        layout.show();
    }
    // Selects like a right-click: the group place, then the article place.
    void select(int group, int article) {
        // Group 0 stands for the favourites. Other values, including the out-of-range -1 and 21,
        // are pressed as given.
        if (group == 0)
            layout.pressFavourites();
        else
            layout.pressGroup(group);
        // Only places 1 to 20 are shown; for other values the article is pressed without a shown
        // group place.
        if (group >= 1 && group <= 20) layout.showGroupPlace(group);
        if (group == 0) layout.showFavourites();
        layout.pressArticle(article);
    }
    QStringList groupCaptions() {
        QStringList out;
        for (const GroupSlot& g : layout.groups())
            out << g.caption;
        return out;
    }
};

using Operation = std::function<void(ButtonLayout&)>;
} // namespace
// QTest data columns need a registered metatype, so std::function values can only go through them
// after this declaration.
Q_DECLARE_METATYPE(Operation)

class TestButtonLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void showsGroupsOnTheirPlacesAndTheFavourites() {
        LayoutFixture f;
        const QStringList captions = f.groupCaptions();
        QCOMPARE(captions.size(), 20);
        QCOMPARE(captions[0], QStringLiteral("Getränke"));
        QCOMPARE(captions[1], QStringLiteral("Speisen"));
        QCOMPARE(captions[2], QStringLiteral("Kaffee"));
        QCOMPARE(captions[19], QStringLiteral("Saison"));
        QCOMPARE(f.layout.group(2).hint, QStringLiteral("11"));
        // New, removed and other groups have no button; place 5 (a group that is no till group) is empty.
        QVERIFY(!captions.contains(QStringLiteral("Neu")) && !captions.contains(QStringLiteral("Weg")));
        // Place 5 belongs to group 16, which is no till group, so its hint is "-1".
        QCOMPARE(f.layout.group(5).hint, QStringLiteral("-1"));
        // Shown at first: the favourites, the favourites button red, G = 0.
        QCOMPARE(f.layout.selectedGroupPlace(), 0);
        QCOMPARE(f.layout.activePlace(), 0);
        QCOMPARE(f.layout.title(), QStringLiteral("Favoriten"));
        // On the favourites lowestGroup is -17, the same group text the editor receives for
        // favourites.
        QCOMPARE(f.layout.lowestGroup(), -17);
        QCOMPARE(f.layout.article(1).hint, QStringLiteral("S1"));
        QCOMPARE(f.layout.article(2).hint, QStringLiteral("G2"));
        QCOMPARE(f.layout.article(84).hint, QStringLiteral("F84"));
        // Favourite order decides here, not group place: F84 sits on favourite 84 although its
        // group place is 3.
        QCOMPARE(f.layout.article(3).hint, QStringLiteral("-1"));
    }

    void sharedPlaceShowsTheNameSortingLast() {
        LayoutFixture f;
        f.addGroup(20, QStringLiteral("Zuletzt"), 3);
        f.layout.fillGroups();
        // Groups 12 and 20 share place 3, and "Zuletzt" sorts after "Kaffee", so it is shown.
        QCOMPARE(f.layout.group(3).caption, QStringLiteral("Zuletzt"));
    }

    void groupPlaceShowsItsArticlesOnTheirPlaces() {
        LayoutFixture f;
        f.article(QStringLiteral("S85"), 11, 85);
        f.article(QStringLiteral("S0"), 11, 0);
        // Articles on places 0 and 85, and one added with 0 as fifth argument, get no button.
        f.article(QStringLiteral("Skein"), 11, 5, -1, 0);
        f.layout.showGroupPlace(2);
        QCOMPARE(f.layout.title(), QStringLiteral("Speisen"));
        QCOMPARE(f.layout.activePlace(), 2);
        QCOMPARE(f.layout.lowestGroup(), 11);
        QStringList shown;
        for (int p = 1; p <= 84; ++p)
            if (!f.layout.article(p).isEmpty())
                shown << QStringLiteral("%1:%2").arg(p).arg(f.layout.article(p).hint);
        QCOMPARE(shown, (QStringList{"1:S1", "2:S2", "84:S84"}));
        QCOMPARE(f.layout.article(1).caption, QStringLiteral("S1"));
        QVERIFY(f.layout.article(1).data.has_value());
        // An empty group place shows no articles.
        f.layout.showGroupPlace(4);
        // Place 4 has no group, so lowestGroup falls to -1 and every article slot is empty.
        QCOMPARE(f.layout.lowestGroup(), -1);
        QVERIFY(std::all_of(f.layout.articles().begin(), f.layout.articles().end(),
                            [](const ArticleSlot& a) { return a.isEmpty(); }));
    }

    void insertGroupButton_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<QList<int>>("after"); // places of groups 10–16
        // Inserting moves every till group on that place or above up by one. The group pushed from
        // 20 to 21 drops to -1, while 14 (0), 15 (-1) and 16 (no till group, on 5) stay as they
        // are.
        QTest::newRow("place 1") << 1 << QList<int>{2, 3, 4, -1, 0, -1, 5};
        QTest::newRow("place 2") << 2 << QList<int>{1, 3, 4, -1, 0, -1, 5};
        QTest::newRow("place 20 drops the group on 20") << 20 << QList<int>{1, 2, 3, -1, 0, -1, 5};
        QTest::newRow("empty place 4 still pushes the group on 20 off")
            << 4 << QList<int>{1, 2, 3, -1, 0, -1, 5};
    }
    void insertGroupButton() {
        QFETCH(int, place);
        QFETCH(QList<int>, after);
        LayoutFixture f;
        f.select(place, 0);
        f.layout.insertGroupButton();
        QList<int> places;
        for (int g = 10; g <= 16; ++g)
            places << f.groupPlace(g);
        QCOMPARE(places, after);
        QVERIFY(f.prompter.shown().isEmpty());
        // The inserted place is shown empty and stays the active place.
        QCOMPARE(f.layout.group(place).hint, QStringLiteral("-1"));
        QCOMPARE(f.layout.activePlace(), place);
    }

    void removeGroupButton_data() {
        QTest::addColumn<int>("place");
        QTest::addColumn<QList<int>>("after"); // places of groups 10–13
        // Removing a button moves the groups above it down by one. At place 2, group 11 goes to
        // -1, 12 moves from 3 to 2 and 13 from 20 to 19.
        QTest::newRow("place 2 holding a group") << 2 << QList<int>{1, -1, 2, 19};
        QTest::newRow("empty place 4 still closes the gap") << 4 << QList<int>{1, 2, 3, 19};
        QTest::newRow("place 20") << 20 << QList<int>{1, 2, 3, -1};
    }
    void removeGroupButton() {
        QFETCH(int, place);
        QFETCH(QList<int>, after);
        LayoutFixture f;
        f.select(place, 0);
        f.layout.removeGroupButton();
        QCOMPARE((QList<int>{f.groupPlace(10), f.groupPlace(11), f.groupPlace(12), f.groupPlace(13)}), after);
        // New and removed groups keep 0 and −1, the group that is no till group keeps its place.
        QCOMPARE(f.groupPlace(14), 0);
        QCOMPARE(f.groupPlace(15), -1);
        QCOMPARE(f.groupPlace(16), 5);
    }

    // removeGroup only takes group 11 off place 2; nothing above it moves.
    void removeGroupLeavesAGap() {
        LayoutFixture f;
        f.select(2, 0);
        f.layout.removeGroup();
        QCOMPARE((QList<int>{f.groupPlace(10), f.groupPlace(11), f.groupPlace(12), f.groupPlace(13)}),
                 (QList<int>{1, -1, 3, 20}));
        QCOMPARE(f.layout.group(2).caption, QString());
        QCOMPARE(f.layout.lowestGroup(), -1); // place 2 shown empty
    }

    void insertArticleButton_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("place");
        QTest::addColumn<QStringList>("after"); // article:inGroup/favourite
        // Each entry is group place/favourite place. Inserting at place 2 of group 11 pushes S2 to
        // 3 and S84 past 84 to -1, while group 10's G2 and F84 keep theirs. K85, stored on place
        // 85 of group 12, reads -1 after every insert.
        QTest::newRow("group place 2") << 2 << 2 << QStringList{"S1:1/1", "S2:3/-1",  "S84:-1/-1", "Sx:-1/-1",
                                                                "G2:2/2", "F84:3/84", "K85:-1/-1"};
        QTest::newRow("group place 1") << 2 << 1 << QStringList{"S1:2/1", "S2:3/-1",  "S84:-1/-1", "Sx:-1/-1",
                                                                "G2:2/2", "F84:3/84", "K85:-1/-1"};
        QTest::newRow("group place 84 drops the article on 84")
            << 2 << 84
            << QStringList{"S1:1/1", "S2:2/-1", "S84:-1/-1", "Sx:-1/-1", "G2:2/2", "F84:3/84", "K85:-1/-1"};
        // Inserting among the favourites drops group places beyond 84 too, while a favourite pushed
        // beyond 84 keeps its number.
        QTest::newRow("favourites place 2")
            << 0 << 2
            << QStringList{"S1:1/1", "S2:2/-1", "S84:84/-1", "Sx:-1/-1", "G2:2/3", "F84:3/85", "K85:-1/-1"};
    }
    void insertArticleButton() {
        QFETCH(int, group);
        QFETCH(int, place);
        QFETCH(QStringList, after);
        LayoutFixture f;
        f.select(group, place);
        f.layout.insertArticleButton();
        QStringList places;
        for (const char* a : {"S1", "S2", "S84", "Sx", "G2", "F84", "K85"})
            places << QStringLiteral("%1:%2/%3")
                          .arg(QLatin1String(a))
                          .arg(f.inGroup(QLatin1String(a)))
                          .arg(f.favourite(QLatin1String(a)));
        QCOMPARE(places, after);
        QCOMPARE(f.layout.article(place).hint, QStringLiteral("-1"));
        QVERIFY(f.prompter.shown().isEmpty());
    }

    void removeArticleButton_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("place");
        QTest::addColumn<QStringList>("after");
        // Removing a button moves the higher places of the same view down by one: S1 leaves place
        // 1, S2 moves to 1 and S84 to 83. Among the favourites only favourite orders change, G2 to
        // 1 and F84 to 83.
        QTest::newRow("group place 1")
            << 2 << 1 << QStringList{"S1:-1/1", "S2:1/-1", "S84:83/-1", "G2:2/2", "F84:3/84"};
        // Place 3 is empty, yet S84 still closes the gap by moving from 84 to 83.
        QTest::newRow("empty group place 3 closes the gap")
            << 2 << 3 << QStringList{"S1:1/1", "S2:2/-1", "S84:83/-1", "G2:2/2", "F84:3/84"};
        QTest::newRow("favourites place 1")
            << 0 << 1 << QStringList{"S1:1/-1", "S2:2/-1", "S84:84/-1", "G2:2/1", "F84:3/83"};
    }
    void removeArticleButton() {
        QFETCH(int, group);
        QFETCH(int, place);
        QFETCH(QStringList, after);
        LayoutFixture f;
        f.select(group, place);
        f.layout.removeArticleButton();
        QStringList places;
        for (const char* a : {"S1", "S2", "S84", "G2", "F84"})
            places << QStringLiteral("%1:%2/%3")
                          .arg(QLatin1String(a))
                          .arg(f.inGroup(QLatin1String(a)))
                          .arg(f.favourite(QLatin1String(a)));
        QCOMPARE(places, after);
    }

    void removeArticleLeavesAGap_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("group view") << 2 << QStringList{"S1:-1/1", "S2:2/-1"};
        QTest::newRow("favourites view") << 0 << QStringList{"S1:1/-1", "S2:2/-1"};
    }
    void removeArticleLeavesAGap() {
        QFETCH(int, group);
        QFETCH(QStringList, after);
        LayoutFixture f;
        f.select(group, 1);
        // removeArticle only clears the selected place's order in the current view; G2's unchanged
        // favourite 2 shows that nothing moved.
        f.layout.removeArticle();
        QCOMPARE((QStringList{QStringLiteral("S1:%1/%2").arg(f.inGroup("S1")).arg(f.favourite("S1")),
                              QStringLiteral("S2:%1/%2").arg(f.inGroup("S2")).arg(f.favourite("S2"))}),
                 after);
        QCOMPARE(f.layout.article(1).hint, QStringLiteral("-1"));
        QCOMPARE(f.favourite("G2"), 2); // nothing renumbered
    }

    // Each row selects something the layout refuses. The operation must show exactly that message
    // key and leave every group and article place as it was.
    void refusedSelections_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("article");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("message");
        // When refused, assignGroup and assignArticle must also return nothing.
        const Operation assignGroup = [](ButtonLayout& l) { QVERIFY(!l.assignGroup()); };
        const Operation removeGroup = [](ButtonLayout& l) { l.removeGroup(); };
        const Operation insertGroup = [](ButtonLayout& l) { l.insertGroupButton(); };
        const Operation removeGroupButton = [](ButtonLayout& l) { l.removeGroupButton(); };
        const Operation assignArticle = [](ButtonLayout& l) { QVERIFY(!l.assignArticle()); };
        const Operation removeArticle = [](ButtonLayout& l) { l.removeArticle(); };
        const Operation insertArticle = [](ButtonLayout& l) { l.insertArticleButton(); };
        const Operation removeArticleButton = [](ButtonLayout& l) { l.removeArticleButton(); };
        QTest::newRow("group menu on the favourites") << 0 << 1 << assignGroup << "sm_34";
        QTest::newRow("group menu without a group place") << -1 << 1 << removeGroup << "sm_34";
        QTest::newRow("group place 21 inserting") << 21 << 1 << insertGroup << "sm_34";
        QTest::newRow("group place 0 removing a button") << 0 << 1 << removeGroupButton << "sm_34";
        QTest::newRow("article without a group place") << -1 << 1 << assignArticle << "sm_35";
        QTest::newRow("article on group place 21") << 21 << 1 << assignArticle << "sm_35";
        QTest::newRow("article place 0") << 2 << 0 << assignArticle << "sm_36";
        QTest::newRow("article place 85") << 2 << 85 << assignArticle << "sm_36";
        QTest::newRow("article on an empty group place") << 4 << 1 << assignArticle << "sm_37";
        QTest::newRow("removing without a group place") << -1 << 1 << removeArticle << "sm_34";
        QTest::newRow("removing on place 0") << 2 << 0 << removeArticle << "sm_38";
        QTest::newRow("inserting without a group place") << -1 << 1 << insertArticle << "sm_34";
        QTest::newRow("inserting on place 0") << 2 << 0 << insertArticle << "sm_39";
        QTest::newRow("inserting on place 85") << 0 << 85 << insertArticle << "sm_39";
        QTest::newRow("removing a button on place 0") << 2 << 0 << removeArticleButton << "sm_39";
        QTest::newRow("removing a button without a group place") << -1 << 1 << removeArticleButton << "sm_34";
    }
    void refusedSelections() {
        QFETCH(int, group);
        QFETCH(int, article);
        QFETCH(Operation, operation);
        QFETCH(QString, message);
        LayoutFixture f;
        f.select(group, article);
        const auto groups = f.groupPlaces();
        const auto articles = f.articlePlaces();
        f.prompter.expectMessage();
        operation(f.layout);
        QCOMPARE(f.prompter.shown(), QStringList{message});
        QCOMPARE(f.groupPlaces(), groups);
        QCOMPARE(f.articlePlaces(), articles);
    }

    void assignArticleHandsOverThePlace_data() {
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("groupText");
        QTest::addColumn<QString>("cleared"); // the column set to −1
        QTest::newRow("favourites") << 0 << "-17"
                                    << "Favoritenreihenfolge";
        QTest::newRow("group place 2") << 2 << "11"
                                       << "ReihenfolgeInGruppe";
    }
    // The assignment hands the editor the place, the view's group text and the previous article
    // S1. S1's order column for that view is set to -1, so the button shows empty.
    void assignArticleHandsOverThePlace() {
        QFETCH(int, group);
        QFETCH(QString, groupText);
        QFETCH(QString, cleared);
        LayoutFixture f;
        f.select(group, 1);
        const std::optional<ArticleAssignment> a = f.layout.assignArticle();
        QVERIFY(a);
        QCOMPARE(a->place, 1);
        QCOMPARE(a->group, groupText);
        QCOMPARE(a->favourites, group == 0);
        QCOMPARE(a->previousArticle, QStringLiteral("S1"));
        QCOMPARE(f.column("S1", cleared).toInt(), -1);
        QCOMPARE(f.layout.article(1).hint, QStringLiteral("-1"));
        QCOMPARE(f.inGroup("S2"), 2); // nothing renumbered
    }

    void assignGroupHandsOverThePlace() {
        LayoutFixture f;
        f.select(3, 1);
        // Assigning place 3 hands over group 12 and moves it to -1; group 13 on place 20 stays.
        const std::optional<GroupAssignment> a = f.layout.assignGroup();
        QVERIFY(a);
        QCOMPARE(a->place, 3);
        QCOMPARE(a->previousGroup, QStringLiteral("12"));
        QCOMPARE(f.groupPlace(12), -1);
        QCOMPARE(f.groupPlace(13), 20);
        QCOMPARE(f.layout.group(3).caption, QString());
        // An empty place hands over no group.
        f.select(4, 1);
        // An empty place hands over previous group "-1".
        QCOMPARE(f.layout.assignGroup()->previousGroup, QStringLiteral("-1"));
    }

    // Each row installs an SQLite trigger that aborts one update the operation runs. A failing
    // renumbering must throw EDatabaseError and leave every place as it was.
    void failedRenumberingLeavesTheLayout_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("article");
        QTest::addColumn<Operation>("operation");
        // Each trigger lets the first statement through and fails the second.
        QTest::newRow("group inserted on 20")
            << "create trigger t before update of Reihenfolge on Artikelgruppen when new.Reihenfolge = -1 "
               "begin select raise(abort, 'Platte voll'); end"
            << 20 << 1 << Operation([](ButtonLayout& l) { l.insertGroupButton(); });
        QTest::newRow("group button removed")
            << "create trigger t before update of Reihenfolge on Artikelgruppen when new.Reihenfolge = 2 "
               "begin select raise(abort, 'Platte voll'); end"
            << 2 << 1 << Operation([](ButtonLayout& l) { l.removeGroupButton(); });
        QTest::newRow("article inserted on 84")
            << "create trigger t before update of ReihenfolgeInGruppe on Artikelstamm when "
               "new.ReihenfolgeInGruppe = -1 begin select raise(abort, 'Platte voll'); end"
            << 2 << 84 << Operation([](ButtonLayout& l) { l.insertArticleButton(); });
        QTest::newRow("article button removed")
            << "create trigger t before update of ReihenfolgeInGruppe on Artikelstamm when "
               "new.ReihenfolgeInGruppe = 83 begin select raise(abort, 'Platte voll'); end"
            << 2 << 2 << Operation([](ButtonLayout& l) { l.removeArticleButton(); });
        QTest::newRow("favourite button removed")
            << "create trigger t before update of Favoritenreihenfolge on Artikelstamm when "
               "new.Favoritenreihenfolge = 83 begin select raise(abort, 'Platte voll'); end"
            << 0 << 1 << Operation([](ButtonLayout& l) { l.removeArticleButton(); });
    }
    void failedRenumberingLeavesTheLayout() {
        QFETCH(QString, trigger);
        QFETCH(int, group);
        QFETCH(int, article);
        QFETCH(Operation, operation);
        LayoutFixture f;
        f.select(group, article);
        Sql::run(f.db(), trigger);
        const auto groups = f.groupPlaces();
        const auto articles = f.articlePlaces();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, operation(f.layout));
        QCOMPARE(f.groupPlaces(), groups);
        QCOMPARE(f.articlePlaces(), articles);
        // The connection is usable again: no transaction was left open.
        Sql::run(f.db(), QStringLiteral("drop trigger t"));
        // With the trigger gone, the same operation runs through and changes at least one place.
        operation(f.layout);
        QVERIFY(f.articlePlaces() != articles || f.groupPlaces() != groups);
    }
};

// Runs the class under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestButtonLayout)
#include "tst_buttonlayout.moc"
