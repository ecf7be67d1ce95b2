/*
 * Tests FloorPlan on a fresh FloorPlanFixture in each test: init builds one, and cleanup fails the
 * test on any prompt the ScriptedPrompter did not expect or any scripted answer it did not use,
 * then drops the fixture. Each test edits rows of GastroObjekte or GastroPositionen with SQL,
 * calls BuildFloorPlan or RefreshTableObject or one of the menu commands, and reads back the
 * ttisch labels, colours, places, focus and the database. Mouse input goes through sendMouse and
 * keys and clicks through QTest. Each data-driven test takes its rows from the _data slot of the
 * same name.
 */
#include "DbHelpers.h"
#include "FloorPlanFixture.h"
#include "KindPictures.h"
#include "RoomPictures.h"
#include <QAccessible>
#include <QCheckBox>
#include <QDialog>
#include <QImage>
#include <QMenu>
#include <QToolTip>

using Line = std::pair<double, double>; // Preis, Menge
// Registers QList<Line> as a metatype so that it can serve as a QTest column.
Q_DECLARE_METATYPE(QList<Line>)

namespace {
// A move carries no button of its own and a press or release carries the left one. buttons is the
// state held during the event, so a release passes NoButton.
void sendMouse(QWidget* w, QEvent::Type type, QPoint local, Qt::MouseButtons buttons) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(local), QPointF(w->mapToGlobal(local)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

class TestFloorPlan : public QObject {
    Q_OBJECT

    std::unique_ptr<FloorPlanFixture> f;

private Q_SLOTS:
    // With the German locale amounts read "€1.257,00", with a decimal comma and grouping dots.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German)); }
    void init() { f = std::make_unique<FloorPlanFixture>(); }
    void cleanup() {
        // The failure message lists every unexpected prompt, joined by " | ".
        QVERIFY2(f->prompter.unexpected().isEmpty(), qPrintable(f->prompter.unexpected().join(" | ")));
        QVERIFY(f->prompter.allAnswered());
        f.reset();
    }

    // Each row of GastroObjekte must become an object in room Ort, at its stored place, with its
    // title and number, a zero amount, the free colour and a kind picture.
    void sampleRestaurantIsBuiltFreeAtItsPlaces() {
        f->plan->BuildFloorPlan();
        QSqlQuery q = Sql::run(f->db(), QStringLiteral("select Tischnummer, Ort, XPosition, YPosition, Titel "
                                                       "from GastroObjekte"));
        int rows = 0;
        while (q.next()) {
            ++rows;
            ttisch* o = f->object(q.value(0).toInt());
            QVERIFY(o);
            // Ort 1–3 map to rooms[0]–rooms[2].
            QCOMPARE(o->parentWidget(), f->rooms[q.value(1).toInt() - 1]);
            QCOMPARE(o->pos(), QPoint(q.value(2).toInt(), q.value(3).toInt()));
            QCOMPARE(o->lbl_tischconst->text(), q.value(4).toString());
            QCOMPARE(o->lbl_tischnummer->text(), q.value(0).toString());
            QCOMPARE(o->lbl_info2->text(), QStringLiteral("€0,00"));
            QCOMPARE(o->palette().color(QPalette::Window), QColor(253, 220, 153));
            QVERIFY(!o->imagetisch->pixmap().isNull());
        }
        QVERIFY(rows > 0);
        // One placement per object row.
        QCOMPARE(f->plan->placements().size(), rows);
        QVERIFY(f->object(1)->isVisible());
    }

    // Worked rows: 3.5 × 2 + 1250 = 1257 gives "€1.257,00". In doubles 0.1 + 0.2 − 0.3 is a tiny
    // positive number, yet the table must still show €0,00 and stay free. In mode 2, 1.02 + 1.02
    // shows €2,00 and not 2.05, which fits each line being rounded to 1.00 before the sum.
    void amountAndColour_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<Line>>("lines");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("article and its cancellation")
            << 0 << QList<Line>{{4.5, 1}, {4.5, -1}} << "€0,00" << false;
        QTest::newRow("cents adding up to 0.00")
            << 0 << QList<Line>{{0.1, 1}, {0.2, 1}, {0.3, -1}} << "€0,00" << false;
        QTest::newRow("open amount") << 0 << QList<Line>{{3.5, 2}, {1250, 1}} << "€1.257,00" << true;
        QTest::newRow("five cents per line") << 2 << QList<Line>{{1.02, 1}, {1.02, 1}} << "€2,00" << true;
        QTest::newRow("negative") << 0 << QList<Line>{{3.2, -1}} << "€-3,20" << true;
    }
    void amountAndColour() {
        QFETCH(int, mode);
        QFETCH(QList<Line>, lines);
        QFETCH(QString, text);
        QFETCH(bool, red);
        AppState::instance().RoundingMode = mode;
        for (const auto& [preis, menge] : lines)
            f->addPosition(3, preis, menge, menge);
        f->plan->BuildFloorPlan();
        QCOMPARE(f->object(3)->lbl_info2->text(), text);
        QCOMPARE(f->object(3)->occupied(), red);
        QCOMPARE(f->object(3)->palette().color(QPalette::Window),
                 red ? QColor(255, 0, 0) : QColor(253, 220, 153));

        // The refresh marks every quantity fully before it sums.
        Sql::run(f->db(), QStringLiteral("update GastroPositionen set MengeAbrechnen = 0"));
        f->object(3)->lbl_info2->setText(QString());
        f->plan->RefreshTableObject(3);
        QCOMPARE(f->object(3)->lbl_info2->text(), text);
        QCOMPARE(f->object(3)->occupied(), red);
        QCOMPARE(f->count("select count(*) from GastroPositionen where MengeAbrechnen <> Menge"), 0);
        // Table 4 has no positions and keeps its zero amount.
        QCOMPARE(f->object(4)->lbl_info2->text(), QStringLiteral("€0,00"));
    }

    // The amount step fails while GastroPositionen is renamed away, so the built label keeps
    // "€0,00" instead of the AppState symbol; the refresh after the table is restored uses "EUR".
    void euroSignUntilTheFirstRefresh() {
        AppState::instance().CurrencySymbol = QStringLiteral("EUR");
        // Without positions to read the amount step fails; that error is ignored.
        Sql::run(f->db(), QStringLiteral("alter table GastroPositionen rename to GP_weg"));
        f->plan->BuildFloorPlan();
        QCOMPARE(f->object(2)->lbl_info2->text(), QStringLiteral("€0,00"));
        Sql::run(f->db(), QStringLiteral("alter table GP_weg rename to GastroPositionen"));
        f->plan->RefreshTableObject(2);
        QCOMPARE(f->object(2)->lbl_info2->text(), QStringLiteral("EUR0,00"));
    }

    // Ort 4 has no room page: the object exists in its slot but has no parent, so it is never
    // shown.
    void objectOfAFourthRoomIsSlottedButNeverShown() {
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set Ort = 4 where Tischnummer = 2"));
        f->plan->BuildFloorPlan();
        QVERIFY(f->object(2));
        QVERIFY(!f->object(2)->parentWidget());
        QVERIFY(!f->object(2)->isVisible());
        QVERIFY(f->object(1)->isVisible());
    }

    // Four rows that cannot be placed: kind 99 does not exist, kind 8 has picture 9 (outside 1–7),
    // table 1500 lies outside 1–1000, and table 4 lies at (0, 3000).
    void rowsThatCannotBePlacedAreSkipped() {
        Sql::run(f->db(), QStringLiteral("insert into GastroObjektTypen (ID_TypNr, Bezeichnung, Bild) "
                                         "values (8, 'Kaputt', 9)"));
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set ID_TypNr = 99 where Tischnummer = 1"));
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set ID_TypNr = 8 where Tischnummer = 2"));
        Sql::run(f->db(),
                 QStringLiteral("update GastroObjekte set Tischnummer = 1500 where Tischnummer = 3"));
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set XPosition = 0, YPosition = 3000 "
                                         "where Tischnummer = 4"));
        // Exactly one message is scripted: only the unknown kind reports "Tabletype not found!",
        // while the other bad rows are skipped without a word.
        f->prompter.expectMessage();
        f->plan->BuildFloorPlan();
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("Tabletype not found!")});
        QVERIFY(!f->object(1));
        QVERIFY(!f->object(2));
        QVERIFY(!f->object(3));
        // The out-of-range coordinates do not drop the row; table 4 is placed at (0, 0).
        QCOMPARE(f->object(4)->pos(), QPoint(0, 0));
        QVERIFY(f->object(5));
    }

    // The credit is shown only when GuthabenAktiv is set. Under the German locale 1234.56 reads
    // "1.234,6", with one decimal.
    void creditIsShownWhenActive() {
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set GuthabenAktiv = 1, Guthaben = 1234.56 "
                                         "where Tischnummer = 6"));
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set GuthabenAktiv = 0, Guthaben = 50 "
                                         "where Tischnummer = 7"));
        f->plan->BuildFloorPlan();
        QVERIFY(f->object(6)->lbl_guthaben->isVisible());
        QCOMPARE(f->object(6)->lbl_guthaben->text(), QStringLiteral("1.234,6"));
        QVERIFY(!f->object(7)->lbl_guthaben->isVisible());
    }

    // Worked rows: (60, 90) moved by (40, 25) gives (100, 115). A far push right stops at x = 1024
    // − 133 = 891. Up and left stops at (0, 2), so top stays at least 2. A y of −1 marks a bottom
    // that the test works out from the view's height.
    void dragging_data() {
        QTest::addColumn<bool>("fixed");
        QTest::addColumn<QPoint>("by");
        QTest::addColumn<QPoint>("expected");
        // Table 1 starts at (60, 90); the main window is 1024 × 768.
        QTest::newRow("designer mode") << false << QPoint(40, 25) << QPoint(100, 115);
        QTest::newRow("stops before the right edge") << false << QPoint(3000, 0) << QPoint(1024 - 133, 90);
        // The room's view ends above the window's bottom: the whole object stays inside the view.
        QTest::newRow("stops above the bottom of the view") << false << QPoint(0, 3000) << QPoint(60, -1);
        QTest::newRow("top left") << false << QPoint(-500, -500) << QPoint(0, 2);
        QTest::newRow("fixed positions do not move") << true << QPoint(40, 25) << QPoint(60, 90);
    }
    void dragging() {
        QFETCH(bool, fixed);
        QFETCH(QPoint, by);
        QFETCH(QPoint, expected);
        f->plan->BuildFloorPlan();
        f->plan->setPositionsFixed(fixed);
        ttisch* o = f->object(1);
        // The height of the widget holding the room pages, which ends above the window's bottom.
        const int viewBottom = f->rooms[0]->parentWidget()->height();
        // Checks that the view ends above the window's own limit, so the bottom row tests the
        // view's edge.
        QVERIFY(viewBottom < 768 - 155 + FloorPlanRules::ObjectHeight);
        if (expected.y() == -1) expected.setY(viewBottom - FloorPlanRules::ObjectHeight);
        sendMouse(o, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        // The move goes in two halves. Move events are in the object's local coordinates, so the
        // second one subtracts how far the object has already moved.
        sendMouse(o, QEvent::MouseMove, QPoint(10, 10) + by / 2, Qt::LeftButton);
        // The second step is measured from the object's new place.
        sendMouse(o, QEvent::MouseMove, QPoint(10, 10) + by - (o->pos() - QPoint(60, 90)), Qt::LeftButton);
        sendMouse(o, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(o->pos(), expected);
        // The placement list must carry the new place of table 1 as well.
        QCOMPARE(f->plan->placements().first().Tischnummer, 1);
        QCOMPARE(QPoint(f->plan->placements().first().left, f->plan->placements().first().top), expected);
    }

    void tapOpensTheTableOnlyWhenFixed_data() {
        QTest::addColumn<bool>("fixed");
        QTest::newRow("fixed") << true;
        QTest::newRow("designer mode does nothing") << false;
    }
    // In fixed mode a tap clears the table's marks and then calls the opener. The opener books 4 ×
    // 1 unmarked, and the refresh on return shows 2.5 + 4 = 6.50. In designer mode nothing opens,
    // the mark 'X' stays, and a tooltip gives the reason.
    void tapOpensTheTableOnlyWhenFixed() {
        QFETCH(bool, fixed);
        f->addPosition(3, 2.5, 1, 1);
        f->plan->BuildFloorPlan();
        QList<std::pair<int, QString>> opened;
        f->plan->setTableOpener([&](int n, const QString& title) {
            opened.append({n, title});
            // The waiter books while the sale window is open.
            QCOMPARE(f->count("select count(*) from GastroPositionen where Markierung <> ''"), 0);
            // Booked with MengeAbrechnen 0; the refresh still counts it, since it marks every
            // quantity fully.
            f->addPosition(3, 4, 1, 0);
        });
        f->plan->setPositionsFixed(fixed);
        QTest::mouseClick(f->object(3), Qt::LeftButton, {}, QPoint(30, 40));
        if (!fixed) {
            QVERIFY(opened.isEmpty());
            QCOMPARE(f->count("select count(*) from GastroPositionen where Markierung = 'X'"), 1);
            // It says why nothing opened.
            QTRY_VERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), FloorPlan::designerHint());
            return;
        }
        QCOMPARE(opened, (QList<std::pair<int, QString>>{{3, QStringLiteral("Tisch 3")}}));
        QCOMPARE(f->object(3)->lbl_info2->text(), QStringLiteral("€6,50")); // refreshed on return
        QVERIFY(f->object(3)->occupied());
    }

    // The accessible name is the title, a space and the number, so it reads "Tisch 3 3". The press
    // action opens the table only after doAction has returned, so the list is still empty at first
    // and QTRY waits for the event loop.
    void objectsAreButtonsNamedByTitleAndNumber() {
        f->plan->BuildFloorPlan();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(f->object(3));
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Tisch 3 3"));
        QCOMPARE(a->role(), QAccessible::Button);
        // Pressing it through the accessibility interface opens the table, after the request returned.
        QList<int> opened;
        f->plan->setTableOpener([&](int n, const QString&) { opened << n; });
        a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(opened.isEmpty());
        QTRY_COMPARE(opened, QList<int>{3});
        // A new name renames it.
        f->prompter.expectInput(QStringLiteral("Fenster"));
        // The name command acts on the current table number, so it is set first.
        f->plan->setCurrentTableNumber(QStringLiteral("3"));
        f->plan->nameClick();
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Fenster 3"));
    }

    // A drag in designer mode moves table 4 by (30, 20) from (510, 90). No designer hint may show
    // up within 50 ms.
    void draggingInDesignerModeShowsNoHint() {
        f->plan->BuildFloorPlan();
        f->plan->setPositionsFixed(false);
        QToolTip::hideText();
        ttisch* o = f->object(4);
        sendMouse(o, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        sendMouse(o, QEvent::MouseMove, QPoint(40, 30), Qt::LeftButton);
        sendMouse(o, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::NoButton);
        QCOMPARE(o->pos(), QPoint(510 + 30, 90 + 20));
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    }

    // Arrow keys move to the nearest object in that direction; the rows follow the room 1 layout
    // described below.
    void objectsAreReachedWithTheKeyboard_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        // Room 1: tables 1–4 in a row at y 90, 5–8 at y 220, bar stools 13–16 to the right at y 90.
        QTest::newRow("right") << 1 << int(Qt::Key_Right) << 2;
        QTest::newRow("down") << 1 << int(Qt::Key_Down) << 5;
        QTest::newRow("left") << 6 << int(Qt::Key_Left) << 5;
        QTest::newRow("up") << 6 << int(Qt::Key_Up) << 2;
        // With nothing further left, focus stays on table 5.
        QTest::newRow("nothing further left") << 5 << int(Qt::Key_Left) << 5;
        QTest::newRow("to the bar") << 4 << int(Qt::Key_Right) << 13;
    }
    void objectsAreReachedWithTheKeyboard() {
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        f->plan->BuildFloorPlan();
        QApplication::setActiveWindow(&f->mainWindow);
        f->object(from)->setFocus();
        QTRY_VERIFY(f->object(from)->hasFocus());
        QTest::keyClick(f->object(from), Qt::Key(key));
        QTRY_VERIFY(f->object(to)->hasFocus());
        // Line width 3 is the frame of the focused object.
        QCOMPARE(f->object(to)->lineWidth(), 3); // the focused object is marked
    }

    // Tab moves in number order from 2 to 3, and Return opens the focused table at once, with no
    // wait for the event loop.
    void returnOpensTheFocusedTableAndTabMovesOn() {
        f->plan->BuildFloorPlan();
        QList<int> opened;
        f->plan->setTableOpener([&](int n, const QString&) { opened << n; });
        QApplication::setActiveWindow(&f->mainWindow);
        f->object(2)->setFocus();
        QTRY_VERIFY(f->object(2)->hasFocus());
        QTest::keyClick(f->object(2), Qt::Key_Tab);
        QTRY_VERIFY(f->object(3)->hasFocus());
        QTest::keyClick(f->object(3), Qt::Key_Return);
        QCOMPARE(opened, QList<int>{3});
        QCOMPARE(f->object(3)->accessibleName(), QStringLiteral("Tisch 3 3"));
    }

    // A title fits beside the number, or gets a line of its own, or is cut with an ellipsis
    // (U+2026) even there; the tooltip always holds the full title.
    void namesGetTheRoomTheyNeed_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("ownLine");
        QTest::addColumn<bool>("cut");
        QTest::newRow("short, beside the number") << "Tisch 1" << false << false;
        QTest::newRow("longer, a line of its own") << "Fenstertisch" << true << false;
        QTest::newRow("too long even for that") << "Fenstertisch an der Terrassentür" << true << true;
    }
    void namesGetTheRoomTheyNeed() {
        QFETCH(QString, title);
        QFETCH(bool, ownLine);
        QFETCH(bool, cut);
        Sql::run(f->db(), QStringLiteral("update GastroObjekte set Titel = :t where Tischnummer = 12"),
                 {{":t", title}});
        f->plan->BuildFloorPlan();
        ttisch* o = f->object(12);
        QCOMPARE(o->title(), title);
        QCOMPARE(o->lbl_tischconst->toolTip(), title);
        const QRect name = o->lbl_tischconst->geometry();
        // The number's digits, right-aligned in their label.
        const QRect label = o->lbl_tischnummer->geometry();
        const int digits =
            QFontMetrics(o->lbl_tischnummer->font()).horizontalAdvance(o->lbl_tischnummer->text());
        // Only the width of the digits counts, at the right end of their label, so a name may use
        // the free part of the label's row to the left of them.
        const QRect number(label.right() + 1 - digits, label.top(), digits, label.height());
        // Never under the number, never past the object's edges.
        QVERIFY(!name.intersects(number));
        QVERIFY(o->rect().contains(name));
        // A name on its own line starts below the number label.
        QCOMPARE(name.top() > label.bottom(), ownLine);
        QCOMPARE(o->lbl_tischconst->text() != title, cut);
        if (cut)
            QVERIFY(o->lbl_tischconst->text().endsWith(QChar(0x2026)));
        else
            QVERIFY(QFontMetrics(o->lbl_tischconst->font()).horizontalAdvance(title) <= name.width());
    }

    // Each state needs a contrast ratio of at least 4.5 between the number and its background.
    void tableNumberIsReadableInBothStates() {
        for (const bool occupied : {false, true}) {
            const FloorPlanRules::NumberColours n = FloorPlanRules::numberColours(occupied);
            QVERIFY2(FloorPlanRules::contrastRatio(n.text, n.background) >= 4.5,
                     occupied ? "occupied" : "free");
        }
        // The colours keep their meaning: free is the light orange, occupied red.
        QCOMPARE(FloorPlanRules::numberColours(false).background, FloorPlanRules::freeTableColour());
        // Occupied stays red: more than 100 red and no green.
        QVERIFY(FloorPlanRules::numberColours(true).background.red() > 100);
        QCOMPARE(FloorPlanRules::numberColours(true).background.green(), 0);
        // Blue on red, as it was, is what fails.
        QVERIFY(FloorPlanRules::contrastRatio(QColor(0, 0, 255), FloorPlanRules::occupiedTableColour()) < 3);
    }

    // Holding the press opens the context menu within 3 s and makes 7 the current table; the
    // release after it opens nothing.
    void longPressOpensTheMenuNotTheTable() {
        f->plan->BuildFloorPlan();
        int opened = 0;
        f->plan->setTableOpener([&](int, const QString&) { ++opened; });
        ttisch* o = f->object(7);
        sendMouse(o, QEvent::MouseButtonPress, QPoint(20, 20), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f->plan->contextMenu()->isVisible(), 3000);
        QCOMPARE(f->plan->currentTableNumber(), QStringLiteral("7"));
        sendMouse(o, QEvent::MouseButtonRelease, QPoint(20, 20), Qt::NoButton);
        QCOMPARE(opened, 0);
        f->plan->contextMenu()->hide();
    }

    // Moving over the bare room panel clears the current table, unless the left button is held.
    void currentTableFollowsTheMouse_data() {
        QTest::addColumn<Qt::MouseButtons>("buttons");
        QTest::addColumn<QString>("afterBarePanel");
        QTest::newRow("bare panel forgets the table") << Qt::MouseButtons(Qt::NoButton) << "";
        QTest::newRow("kept while the left button is held") << Qt::MouseButtons(Qt::LeftButton) << "9";
    }
    void currentTableFollowsTheMouse() {
        QFETCH(Qt::MouseButtons, buttons);
        QFETCH(QString, afterBarePanel);
        f->plan->BuildFloorPlan();
        // Entering an object makes it the current table.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(f->object(9)->mapToGlobal(QPoint(5, 5))));
        QApplication::sendEvent(f->object(9), &enter);
        QCOMPARE(f->plan->currentTableNumber(), QStringLiteral("9"));
        sendMouse(f->rooms[0], QEvent::MouseMove, QPoint(5, 600), buttons);
        QCOMPARE(f->plan->currentTableNumber(), afterBarePanel);
    }

    // A table with an open amount is refused with a message, nothing is deleted, and the current
    // number is cleared all the same.
    void deletingARedTableIsRefused() {
        f->addPosition(5, 3, 1, 1);
        f->plan->BuildFloorPlan();
        QVERIFY(f->object(5)->occupied());
        f->prompter.expectMessage();
        f->plan->setCurrentTableNumber(QStringLiteral("5"));
        f->plan->tischLoeschenClick();
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("Table is activ and cannot be deleted!")});
        QCOMPARE(f->count("select count(*) from GastroObjekte where Tischnummer = 5"), 1);
        QCOMPARE(f->count("select count(*) from GastroPositionen where Tischnummer = 5"), 1);
        QVERIFY(f->object(5));
        QVERIFY(f->plan->currentTableNumber().isEmpty());
    }

    void deletingAFreeTable_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("confirmed") << true;
        QTest::newRow("declined") << false;
    }
    // Table 5's two positions cancel out (4.5 − 4.5 = 0), so the table is free and the
    // confirmation comes up. A yes removes the object, both its positions and its slot, and adds
    // one Protokoll entry; table 6's position stays either way.
    void deletingAFreeTable() {
        QFETCH(bool, yes);
        f->addPosition(5, 4.5, 1, 1);
        f->addPosition(5, 4.5, -1, -1);
        f->addPosition(6, 2, 1, 1);
        f->plan->BuildFloorPlan();
        const int audits = f->count("select count(*) from Protokoll");
        f->prompter.expectConfirm(yes);
        f->plan->setCurrentTableNumber(QStringLiteral("5"));
        QPointer<ttisch> object = f->object(5);
        f->plan->tischLoeschenClick();
        // The widget is removed through deferred deletion, so those events are flushed before the
        // QPointer is checked.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("Delete Table or object?")});
        QCOMPARE(f->count("select count(*) from GastroObjekte where Tischnummer = 5"), yes ? 0 : 1);
        QCOMPARE(f->count("select count(*) from GastroPositionen where Tischnummer = 5"), yes ? 0 : 2);
        QCOMPARE(f->count("select count(*) from GastroPositionen where Tischnummer = 6"), 1);
        QCOMPARE(f->count("select count(*) from Protokoll"), audits + (yes ? 1 : 0));
        if (yes)
            QCOMPARE(
                Sql::scalar(f->db(), QStringLiteral("select Aufzeichnung from Protokoll order by rowid desc "
                                                    "limit 1"))
                    .toString(),
                QStringLiteral("Gastroobjekt: 5 wurde gelöscht"));
        QCOMPARE(bool(f->object(5)), !yes);
        QCOMPARE(object.isNull(), yes);
        QVERIFY(f->plan->currentTableNumber().isEmpty());
    }

    // The checks run in order: an integer, then 1–1000, then an existing object; each failure
    // shows its own message.
    void deleteChecksTheNumber_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "abc"
                                      << "no allowed Tablenumber!";
        QTest::newRow("0") << "0"
                           << "Tablenumber must be between 1 and 1000!";
        QTest::newRow("1001") << "1001"
                              << "Tablenumber must be between 1 and 1000!";
        QTest::newRow("no such table") << "999"
                                       << "Cannot find table or object!";
    }
    void deleteChecksTheNumber() {
        QFETCH(QString, number);
        QFETCH(QString, message);
        f->plan->BuildFloorPlan();
        const int rows = f->count("select count(*) from GastroObjekte");
        f->prompter.expectMessage();
        f->plan->setCurrentTableNumber(number);
        f->plan->tischLoeschenClick();
        QCOMPARE(f->prompter.shown(), QStringList{message});
        QCOMPARE(f->count("select count(*) from GastroObjekte"), rows);
        QVERIFY(f->plan->currentTableNumber().isEmpty());
    }

    // An unchanged name writes nothing. A cancelled prompt keeps "Tisch 8". An empty name that is
    // confirmed is written as empty.
    void renaming_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("written");
        QTest::newRow("new name") << "Fenster" << true << "Fenster" << true;
        QTest::newRow("same name writes nothing") << "Tisch 8" << true << "Tisch 8" << false;
        QTest::newRow("cancelled") << "" << false << "Tisch 8" << false;
        QTest::newRow("empty name is accepted") << "" << true << "" << true;
    }
    void renaming() {
        QFETCH(QString, answer);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        QFETCH(bool, written);
        f->plan->BuildFloorPlan();
        // A temp table filled by an update trigger counts how many rows of GastroObjekte are
        // actually written.
        Sql::run(f->db(), QStringLiteral("create temp table geschrieben (n integer)"));
        Sql::run(f->db(), QStringLiteral("create temp trigger tr_geschrieben after update on GastroObjekte "
                                         "begin insert into geschrieben values (new.Tischnummer); end"));
        f->prompter.expectInput(answer, ok);
        f->plan->setCurrentTableNumber(QStringLiteral("8"));
        f->plan->nameClick();
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("bitte neue Bezeichnung eingeben")});
        QCOMPARE(f->count("select count(*) from temp.geschrieben"), written ? 1 : 0);
        QCOMPARE(Sql::scalar(f->db(), QStringLiteral("select Titel from GastroObjekte where Tischnummer = 8"))
                     .toString(),
                 title);
        QCOMPARE(f->object(8)->lbl_tischconst->text(), title);
        QVERIFY(f->plan->currentTableNumber().isEmpty());
    }

    // Rename messages are German and English, joined by a carriage return.
    void renameChecksTheNumber_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a number") << "x1"
                                      << "keine gültige Tischnummer!\rno allowed tablenumber!";
        QTest::newRow("range")
            << "0"
            << "Tischnummer muß zwischen 1 und 1000 sein!\rtablenumber must be between 1 and 1000";
        QTest::newRow("unknown") << "500"
                                 << "Gastroobjekt wurde nicht gefunden!\rObject not found!";
    }
    void renameChecksTheNumber() {
        QFETCH(QString, number);
        QFETCH(QString, message);
        f->prompter.expectMessage();
        f->plan->setCurrentTableNumber(number);
        f->plan->nameClick();
        QCOMPARE(f->prompter.shown(), QStringList{message});
    }

    // Index 3 is the settings page and −1 means no page; both refuse with the same message and
    // open no dialog.
    void newTableNeedsARoomPage_data() {
        QTest::addColumn<int>("page");
        QTest::newRow("settings page") << 3;
        QTest::newRow("no page") << -1;
    }
    void newTableNeedsARoomPage() {
        QFETCH(int, page);
        f->prompter.expectMessage();
        f->plan->newTable(page);
        QCOMPARE(f->prompter.shown(),
                 QStringList{
                     QStringLiteral("To add a table or object you must first select a place\rwhere you can "
                                    "add the table or object!")});
        QVERIFY(!f->mainWindow.findChild<QDialog*>(QStringLiteral("Tfrm_tischerzeugen")));
    }

    // The switch starts checked (positions fixed), follows setPositionsFixed, and clicking it sets
    // the plan back to fixed.
    void fixSwitchFollowsThePlan() {
        QCheckBox* sw = qobject_cast<QCheckBox*>(f->plan->createFixSwitch(&f->mainWindow));
        QCOMPARE(sw->objectName(), QStringLiteral("sw_fixieren"));
        QCOMPARE(sw->text(), QStringLiteral("Tischposition fixieren"));
        QVERIFY(sw->isChecked());
        f->plan->setPositionsFixed(false);
        QVERIFY(!sw->isChecked());
        sw->click();
        QVERIFY(f->plan->positionsFixed());
    }

    // A quoted file name is accepted. A switched-off room, a missing file, a file that is no
    // picture and an empty name show nothing.
    void roomPictures_data() {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("shown");
        QTest::newRow("picture") << true << "raum.png" << true;
        QTest::newRow("quoted name") << true << "\"raum.png\"" << true;
        QTest::newRow("switched off") << false << "raum.png" << false;
        QTest::newRow("missing file") << true << "fehlt.png" << false;
        QTest::newRow("not a picture") << true << "kaputt.png" << false;
        QTest::newRow("no file") << true << "" << false;
    }
    void roomPictures() {
        QFETCH(bool, on);
        QFETCH(QString, file);
        QFETCH(bool, shown);
        QImage image(120, 80, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(f->folder.file("raum.png")));
        QFile junk(f->folder.file("kaputt.png"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("no picture here");
        junk.close();
        QString path = file;
        // The folder path goes in front of the base name only, so a quoted name keeps its quotes
        // around the full path.
        if (!file.isEmpty())
            path.replace(QStringLiteral("raum"), f->folder.path() + QStringLiteral("raum"))
                .replace(QStringLiteral("fehlt"), f->folder.path() + QStringLiteral("fehlt"))
                .replace(QStringLiteral("kaputt"), f->folder.path() + QStringLiteral("kaputt"));
        // Only room 2's keys are set; room 1's picture must stay hidden.
        f->settings.setValue(QStringLiteral("cb_g2_1.Checked"), on);
        f->settings.setValue(QStringLiteral("fe_2_1.Text"), path);
        f->settings.setValue(QStringLiteral("im_hintergrund_2_1.Left"), 30);
        // Tab index 1 is room 2.
        f->pages->setCurrentIndex(1);
        f->plan->LoadRoomPictures();
        RoomPicture* picture = f->plan->roomPicture(2);
        QCOMPARE(picture->isVisible(), shown);
        QVERIFY(!f->plan->roomPicture(1)->isVisible());
        if (!shown) return;
        QCOMPARE(picture->size(), QSize(120, 80));
        QCOMPARE(picture->pos(), QPoint(30, 3));
        // Dragged at any time, kept at top ≥ 2 and left ≥ 0, its place stored on release.
        f->plan->setPositionsFixed(true);
        sendMouse(picture, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        sendMouse(picture, QEvent::MouseMove, QPoint(-50, 50), Qt::LeftButton);
        sendMouse(picture, QEvent::MouseButtonRelease, QPoint(-50, 50), Qt::NoButton);
        // Worked drag: from (30, 3), a press at (10, 10) and a move to (−50, 50) shift it by (−60,
        // 40) to (−30, 43), and left is raised to 0. This happens even with positions fixed, and
        // the release stores the place.
        QCOMPARE(picture->pos(), QPoint(0, 43));
        QCOMPARE(f->settings.value(QStringLiteral("im_hintergrund_2_1.Left")).toInt(), 0);
        QCOMPARE(f->settings.value(QStringLiteral("im_hintergrund_2_1.Top")).toInt(), 43);
    }

    // Each kind picture is 65 × 53 and must have more than a fifth of its pixels drawn, more than
    // 689 of 3445. Picture numbers 0 and 8 give a null pixmap.
    void everyKindHasItsPicture() {
        for (int bild = 1; bild <= KindPictures::Count; ++bild) {
            const QImage image = KindPictures::picture(bild).toImage();
            QCOMPARE(image.size(), QSize(65, 53));
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += qAlpha(image.pixel(x, y)) > 0;
            QVERIFY2(drawn > 65 * 53 / 5, qPrintable(KindPictures::resource(bild)));
        }
        QVERIFY(KindPictures::picture(0).isNull());
        QVERIFY(KindPictures::picture(8).isNull());
    }
};

// Creates the application and runs every private slot, with init and cleanup around each test; the
// moc include supplies the Q_OBJECT code of this class.
QTEST_MAIN(TestFloorPlan)
#include "tst_floorplan.moc"
