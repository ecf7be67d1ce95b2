/*
 * Exercises the article layout editor Tfrm_kassaartikel, its group and article dialogs, and the
 * sale window at the widget level, under a German default locale. WindowsFixture seeds group 10 on
 * place 1 with article 101 ("Cola") on place 1 and among the favourites, plus object 3, and hands
 * the editor two fixture-owned dialogs. Modal dialogs are driven through whenShown, which has to
 * be armed before the button or menu entry that opens the dialog, because that call blocks inside
 * the modal loop. press() selects a place with the right mouse button, and menu() triggers an
 * editor action by object name. The tests check place buttons, accessible names, menus, context
 * and touch menus, translations, and the rows the editor writes.
 */
#include "FloorPlanLink.h"
#include "GlassButton.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "MasterdataFixture.h"
#include "Tfrm_artikelgruppezuordnen.h"
#include "Tfrm_artikelzuordnen.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_kassaartikel.h"
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <functional>

namespace {
// Stub floor-plan link: refreshing does nothing, and the room captions, client size and close
// caption are fixed.
struct NoFloorPlan : FloorPlanLink {
    void refreshTableObject(int) override {}
    QStringList roomCaptions() const override { return {"Saal", "Terrasse", "Keller"}; }
    QSize floorPlanClientSize() const override { return QSize(1050, 740); }
    QString closeCaption() const override { return QStringLiteral("Schliessen"); }
};

// One group "Getränke" on place 1 with "Cola" on place 1 and among the favourites on place 1;
// table 3. The editor with its two dialogs, and the sale window that opens it.
struct WindowsFixture : MasterdataFixture {
    NoFloorPlan link;
    Tfrm_artikelgruppezuordnen groupDialog;
    Tfrm_artikelzuordnen articleDialog;
    Tfrm_kassaartikel editor;
    // Set by whenShown when it gave up waiting, so a test can fail instead of hanging.
    bool stuck = false;

    WindowsFixture() {
        // Stored in the fixture constructor, so it is already set when any test builds a
        // Tfrm_barverkauf_g.
        saleWindowSettings().setValue(QStringLiteral("cb_fenster.Checked"), false);
        addGroup(10, QStringLiteral("Getränke"), 1);
        TestArticle cola;
        cola.artikel = QStringLiteral("101");
        cola.text1 = QStringLiteral("Cola");
        cola.text2 = QStringLiteral("0,33l");
        cola.gruppe = 10;
        cola.favorit = 1;
        cola.favoritenfolge = 1;
        addArticle(cola);
        addObject(3);
        // The dialogs are fixture members, so tests can read their labels directly after the
        // editor used them, as in the language test.
        editor.setDialogs(&groupDialog, &articleDialog);
    }
    // Closes every visible top-level window, so a dialog or window left up by a failing test does
    // not linger into the next one.
    ~WindowsFixture() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) w->close();
    }

    // Looks a child up by object name, as GlassButton unless another type is given. On a miss it
    // warns and returns null, so a wrong name shows in the log before the crash.
    template <class W = GlassButton> W* in(QWidget* window, const QString& name) {
        W* w = window->findChild<W*>(name);
        if (!w) qWarning() << "no control" << name;
        return w;
    }
    // A press with the right mouse button selects the button (the menu itself is triggered apart).
    void press(const QString& name) {
        // Only the press/release pair is sent; the context menu never opens here, so the menu
        // entry has to be triggered separately through menu().
        QTest::mousePress(in(&editor, name), Qt::RightButton);
        QTest::mouseRelease(in(&editor, name), Qt::RightButton);
    }
    void menu(const QString& entry) { in<QAction>(&editor, entry)->trigger(); }

    // Runs action on the modal window of class T once it is up; after five seconds without it the
    // open modal window is closed, so a test never hangs.
    template <class T> void whenShown(std::function<void(T*)> action) {
        // The timer lives on the heap and removes itself with deleteLater. The try counter is
        // shared, so every copy of the lambda counts the same ticks: 500 tries × 10 ms is the
        // five-second limit.
        auto* timer = new QTimer;
        auto tries = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, tries, action] {
            // The qobject_cast makes a modal window of another class count as not yet shown.
            if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(w);
            } else if (++*tries > 500) {
                timer->stop();
                timer->deleteLater();
                stuck = true;
                // Closing the modal window ends its event loop, so the blocking call that opened
                // it returns and the test can go on.
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
            }
        });
        timer->start(10);
    }
    // The column name is put into the statement text as given; table 3 is the object the fixture
    // created.
    QString position(const char* column) {
        return Sql::scalar(db(), QStringLiteral("select ") + QLatin1String(column) +
                                     QStringLiteral(" from GastroPositionen where Tischnummer = 3"))
            .toString();
    }
};

// Returns an empty string when the widget has no accessible interface.
QString accessibleName(QWidget* w) {
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}
} // namespace

class TestMasterdataWindows : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The German locale makes "6,50" read as 6.5 and the expected German texts apply;
    // cleanupTestCase restores C.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // Expects exactly bg_1 to bg_20 and b_1 to b_84. Favourites start out selected, with a red
    // face and their name in bar_artikel. The menu entries are listed group menu first, then
    // article menu, in action order.
    void editorShowsEveryPlaceByName() {
        WindowsFixture f;
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        QCOMPARE(f.editor.windowTitle(), QStringLiteral("Artikel hinzufügen und ändern"));
        for (int p = 1; p <= 20; ++p)
            QVERIFY(f.in(&f.editor, QStringLiteral("bg_%1").arg(p)));
        for (int p = 1; p <= 84; ++p)
            QVERIFY(f.in(&f.editor, QStringLiteral("b_%1").arg(p)));
        QVERIFY(!f.editor.findChild<GlassButton*>(QStringLiteral("b_85")));
        QCOMPARE(accessibleName(f.in(&f.editor, "bg_alle")), QStringLiteral("Favoriten"));
        QCOMPARE(accessibleName(f.in(&f.editor, "bg_1")), QStringLiteral("Getränke"));
        QCOMPARE(accessibleName(f.in(&f.editor, "b_1")), QStringLiteral("Cola 0,33l"));
        QCOMPARE(accessibleName(f.in<QPushButton>(&f.editor, "btn_cancel")), QStringLiteral("Ende"));
        QCOMPARE(f.in<QLabel>(&f.editor, "bar_artikel")->text(), QStringLiteral("Favoriten"));
        QCOMPARE(f.in(&f.editor, "bg_alle")->face(), QColor(255, 0, 0));
        QStringList entries;
        for (QMenu* m : {f.editor.groupMenu(), f.editor.articleMenu()})
            for (QAction* a : m->actions())
                entries << a->objectName() + QLatin1Char('=') + a->text();
        QCOMPARE(entries,
                 (QStringList{
                     "mnu_gruppezuordnen=Gruppe zuordnen", "mnu_gruppeentfernen=Gruppe entfernen",
                     "mnu_schaltflaecheneugr=Schaltfläche einfügen",
                     "mnu_schaltflaecheweggr=Schaltfläche entfernen", "mnu_artikelzuordnen=Artikel zuordnen",
                     "mnu_artikelentfernen=Artikel entfernen", "mnu_schaltflaecheneuar=Schaltfläche einfügen",
                     "mnu_schaltflaechewegar=Schaltfläche entfernen"}));
        // A click on a group shows its articles; the group button turns red.
        f.in(&f.editor, "bg_1")->click();
        QCOMPARE(f.in<QLabel>(&f.editor, "bar_artikel")->text(), QStringLiteral("Getränke"));
        QCOMPARE(f.in(&f.editor, "bg_1")->face(), QColor(255, 0, 0));
        // The caption joins text1 and text2 with "\n\r", while the accessible name joins them with
        // a space.
        QCOMPARE(f.in(&f.editor, "b_1")->caption(), QStringLiteral("Cola\n\r0,33l"));
    }

    // A 200-character article name does not widen its column: every place keeps its share of the
    // grid, so a right-click on a place selects that place and not its neighbour.
    void longCaptionKeepsEveryPlaceWhereItIs() {
        WindowsFixture f;
        TestArticle wine;
        wine.artikel = QStringLiteral("102");
        // The phrase is repeated five times and cut to exactly 200 characters, including quotes, a
        // semicolon and non-ASCII letters. With favourite order 2 it appears among the first
        // places while favourites are shown.
        wine.text1 = QStringLiteral("Weißwein \"Grüner Veltliner\"; Ried 'Höhe' Kabinett ").repeated(5).left(200);
        wine.gruppe = 10;
        wine.favorit = 1;
        wine.favoritenfolge = 2;
        f.addArticle(wine);
        f.editor.resize(1000, 700);
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        bool shown = false;
        QList<int> widths;
        // Checks the first eight places: all must have the first one's width, and the widget at
        // each button's centre must be that button or one of its children.
        for (int p = 1; p <= 8; ++p) {
            GlassButton* b = f.in(&f.editor, QStringLiteral("b_%1").arg(p));
            shown = shown || b->caption().startsWith(QStringLiteral("Weißwein"));
            widths << b->width();
            // what lies under the middle of a place is that place's button
            const QPoint middle = b->mapTo(&f.editor, b->rect().center());
            QWidget* hit = f.editor.childAt(middle);
            QVERIFY2(hit == b || b->isAncestorOf(hit), qPrintable(QString::number(p)));
        }
        QVERIFY(shown);
        for (int w : widths)
            QCOMPARE(w, widths.first());
    }

    // Each row gives the popup object name expected after a right-click (empty for none) and the
    // group and article places it should select. The favourites button opens nothing and leaves
    // both at 0.
    void rightClickOpensTheMenuOfTheButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu"); // empty: none
        QTest::addColumn<int>("group");
        QTest::addColumn<int>("article");
        QTest::newRow("group button") << "bg_4"
                                      << "pm_artikelgruppen" << 4 << 0;
        QTest::newRow("article button") << "b_7"
                                        << "pm_artikel" << 0 << 7;
        QTest::newRow("favourites button") << "bg_alle"
                                           << "" << 0 << 0;
    }
    void rightClickOpensTheMenuOfTheButton() {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(int, group);
        QFETCH(int, article);
        WindowsFixture f;
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        f.editor.layout().pressArticle(0);
        QString opened;
        // Armed before the right-click because opening a menu can block. The timer runs inside the
        // menu's loop, records the popup name and closes it, and qWait(100) gives it time to fire.
        QTimer::singleShot(50, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = popup->objectName();
                popup->close();
            }
        });
        GlassButton* b = f.in(&f.editor, button);
        // The right press selects the place; the context-menu event is then sent directly, with
        // the centre in local and global coordinates.
        QTest::mousePress(b, Qt::RightButton);
        QContextMenuEvent event(QContextMenuEvent::Mouse, b->rect().center(),
                                b->mapToGlobal(b->rect().center()));
        QApplication::sendEvent(b, &event);
        QTest::qWait(100);
        QCOMPARE(opened, menu);
        QCOMPARE(f.editor.layout().selectedGroupPlace(), group);
        QCOMPARE(f.editor.layout().selectedArticlePlace(), article);
    }

    void longPressOpensTheMenuOnATouchScreen() {
        WindowsFixture f;
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        // A 20 ms poll records and closes any popup while the touch point is held, and QTRY waits
        // up to 3 s for the long press to open pm_artikel.
        QPointingDevice* touch = QTest::createTouchDevice();
        GlassButton* b = f.in(&f.editor, "b_7");
        QString opened;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                opened = popup->objectName();
                popup->close();
            }
        });
        poll.start(20);
        const QPoint at = b->rect().center();
        QTest::touchEvent(b, touch).press(0, at);
        QTRY_COMPARE_WITH_TIMEOUT(opened, QStringLiteral("pm_artikel"), 3000);
        QTest::touchEvent(b, touch).release(0, at);
        QCOMPARE(f.editor.layout().selectedArticlePlace(), 7);
    }

    // From the sale screen: a group "Desserts" on group place 3 and "Tiramisu" at 6,50 with slot B and
    // the kitchen flag on its place 1, an article inserted before it, Tiramisu among the favourites;
    // after the editor closes the sale screen shows them and tapping Tiramisu puts it on the table.
    void buildingAGroupFromTheSaleScreen() {
        // Arming whenShown for the editor and then clicking btn_artikel runs every step inside the
        // editor's modal loop. Each nested whenShown is armed before the menu entry that opens its
        // dialog, and btn_cancel at the end closes the editor so the click on btn_artikel returns.
        WindowsFixture f;
        Tfrm_barverkauf_g sale;
        sale.setFloorPlanLink(&f.link);
        sale.setButtonLayoutEditor(&f.editor);
        sale.setTable(3, QStringLiteral("Tisch 3"));
        sale.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sale));

        QString tiramisu;
        f.whenShown<Tfrm_kassaartikel>([&](Tfrm_kassaartikel*) {
            f.press("bg_3");
            f.whenShown<Tfrm_artikelgruppezuordnen>([&](Tfrm_artikelgruppezuordnen* d) {
                f.in<QPushButton>(d, "btn_neu")->click();
                QTest::keyClicks(f.in<QLineEdit>(d, "ed_namegruppe"), QStringLiteral("Desserts"));
                f.in<QPushButton>(d, "btn_uebergeben")->click();
            });
            f.menu("mnu_gruppezuordnen");

            f.press("b_1");
            f.whenShown<Tfrm_artikelzuordnen>([&](Tfrm_artikelzuordnen* d) {
                QTest::keyClicks(f.in<QLineEdit>(d, "ed_buttontext1"), QStringLiteral("Tiramisu"));
                QLineEdit* price = f.in<QLineEdit>(d, "DBEdit4");
                price->selectAll();
                QTest::keyClicks(price, QStringLiteral("6,50"));
                // Typed keys and setCurrentIndex do not emit editingFinished or activated by
                // themselves, so both signals are emitted explicitly for the dialog to take the
                // values.
                Q_EMIT price->editingFinished();
                QComboBox* vat = f.in<QComboBox>(d, "ed_mwst");
                vat->setCurrentIndex(1);
                Q_EMIT vat->activated(1);
                f.in<QCheckBox>(d, "ed_istkuechenartikel")->click();
                f.in<QPushButton>(d, "btn_uebergeben")->click();
            });
            f.menu("mnu_artikelzuordnen");
            // The tooltip of the placed button is used as the new article's key for the database
            // checks below.
            tiramisu = f.in(&f.editor, "b_1")->toolTip();

            f.press("b_1");
            // Inserting a place at b_1 pushes Tiramisu to place 2, which is why inGroup expects 2
            // later.
            f.menu("mnu_schaltflaecheneuar");
            f.whenShown<Tfrm_artikelzuordnen>([&](Tfrm_artikelzuordnen* d) {
                QTest::keyClicks(f.in<QLineEdit>(d, "ed_buttontext1"), QStringLiteral("Panna"));
                QTest::keyClicks(f.in<QLineEdit>(d, "ed_buttontext2"), QStringLiteral("cotta"));
                QLineEdit* price = f.in<QLineEdit>(d, "DBEdit4");
                price->selectAll();
                QTest::keyClicks(price, QStringLiteral("5,90"));
                f.in<QPushButton>(d, "btn_uebergeben")->click();
            });
            f.menu("mnu_artikelzuordnen");

            QTest::mouseClick(f.in(&f.editor, "bg_alle"), Qt::LeftButton); // selects and shows the favourites
            f.press("b_2");
            f.whenShown<Tfrm_artikelzuordnen>([&](Tfrm_artikelzuordnen* d) {
                f.in<QPushButton>(d, "F20")->click(); // "T"
                auto* list = f.in<QTableView>(d, "gr_artikeldaten");
                // The filter must leave a single row, so selecting row 0 picks exactly one article
                // for favourite place 2.
                QCOMPARE(list->model()->rowCount(), 1);
                list->selectRow(0);
                f.in<QPushButton>(d, "btn_uebergeben")->click();
            });
            f.menu("mnu_artikelzuordnen");
            f.in<QPushButton>(&f.editor, "btn_cancel")->click();
        });
        f.in(&sale, "btn_artikel")->click();
        // stuck stays false only if every whenShown found its window within five seconds.
        QVERIFY(!f.stuck);
        QVERIFY(!tiramisu.isEmpty());

        // The editor wrote the layout.
        QCOMPARE(f.groupPlace(11), 3);
        QCOMPARE(f.inGroup(tiramisu), 2);
        QCOMPARE(f.favourite(tiramisu), 2);
        // Combo index 1 is stored as MWST 2, and the German-formatted "6,50" is stored as 6.5.
        QCOMPARE(f.column(tiramisu, "MWST").toInt(), 2);
        QCOMPARE(f.column(tiramisu, "Preis1").toDouble(), 6.5);

        // The sale screen shows it at once.
        QCOMPARE(f.in(&sale, "b_2")->caption(), QStringLiteral("Tiramisu"));
        QCOMPARE(accessibleName(f.in(&sale, "bg_3")), QStringLiteral("Desserts"));
        f.in(&sale, "bg_3")->click();
        QCOMPARE(accessibleName(f.in(&sale, "b_1")), QStringLiteral("Panna cotta"));
        QCOMPARE(accessibleName(f.in(&sale, "b_2")), QStringLiteral("Tiramisu"));
        // Tapping the article writes a position for table 3 carrying its key, price, VAT rate 2
        // and kitchen flag 1.
        f.in(&sale, "b_2")->click();
        QCOMPARE(f.position("Artikel"), tiramisu);
        QCOMPARE(f.position("Preis").toDouble(), 6.5);
        QCOMPARE(f.position("MWSTSatz").toInt(), 2);
        QCOMPARE(f.position("IstKuechenArtikel").toInt(), 1);
        sale.close();
    }

    // The data function runs before any language file is loaded, so the English title taken from
    // Texts::get here is computed again after LoadTexts in the test.
    void languageFilesTranslateTheThreeWindows_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("texts");
        // Editor title, favourites, a menu entry, the group dialog's label, the article dialog's
        // placing button, its second price label and first text label, its two ways out (each saying
        // what it does), and the editor's hint on how to edit a place.
        QTest::newRow("German") << "Sprache.ini" << 0
                                << QStringList{"Artikel hinzufügen und ändern",
                                               "Favoriten",
                                               "Artikel zuordnen",
                                               "Bezeichnung Schaltfläche",
                                               "Speichern und Artikel auf Schaltfläche",
                                               "Preis 2",
                                               "Text 1 ",
                                               "Änderung verwerfen",
                                               "Fenster schließen",
                                               "Rechtsklick oder langes Drücken auf "
                                               "einen Platz öffnet das Menü zum "
                                               "Bearbeiten."};
        QTest::newRow("English") << "Englisch.ini" << 3
                                 << QStringList{
                                        Texts::get(QStringLiteral("lbl_kassaartikel")),
                                        "Favourites",
                                        "Assign article",
                                        "Button caption",
                                        "Save and put article on button",
                                        "Price 2",
                                        "Text 1 ",
                                        "Discard changes",
                                        "Close window",
                                        "Right-click or long-press a place to open its editing menu."};
    }
    void languageFilesTranslateTheThreeWindows() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QStringList, texts);
        WindowsFixture f;
        // The language file is copied from the delivery directory into the fixture folder before
        // LoadTexts reads it by index.
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/") + file, f.folder.file(file)));
        LoadTexts(index);
        if (index == 3) texts[0] = Texts::get(QStringLiteral("lbl_kassaartikel"));
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        QString lblPreis2;
        // lbl_preis2 is read while the dialog is up and then rejected; the other labels are read
        // from the fixture dialogs after they have closed.
        f.press("b_9");
        f.whenShown<Tfrm_artikelzuordnen>([&](Tfrm_artikelzuordnen* d) {
            lblPreis2 = f.in<QLabel>(d, "lbl_preis2")->text();
            d->reject();
        });
        f.menu("mnu_artikelzuordnen");
        QCOMPARE((QStringList{f.editor.windowTitle(), accessibleName(f.in(&f.editor, "bg_alle")),
                              f.in<QAction>(&f.editor, "mnu_artikelzuordnen")->text(),
                              f.in<QLabel>(&f.groupDialog, "lbl_gruppe")->text(),
                              f.in<QPushButton>(&f.articleDialog, "btn_uebergeben")->text(), lblPreis2,
                              f.in<QLabel>(&f.articleDialog, "lbl_text1")->text(),
                              f.in<QPushButton>(&f.articleDialog, "btn_abbrechen")->text(),
                              f.in<QPushButton>(&f.articleDialog, "btn_cancel")->text(),
                              f.in<QLabel>(&f.editor, "lbl_hinweis")->text()}),
                 texts);
        ForgetLoadedTexts();
    }

    // Place 5 of group 1 is empty. The price "1.234,50" is refused with exactly one message, and
    // the dialog stays visible until btn_cancel. No article is added and b_5 keeps an empty
    // caption.
    void refusedPlacingKeepsTheDialogOpen() {
        WindowsFixture f;
        f.editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.editor));
        f.in(&f.editor, "bg_1")->click();
        f.press("b_5");
        bool stillOpen = false;
        f.prompter.expectMessage();
        f.whenShown<Tfrm_artikelzuordnen>([&](Tfrm_artikelzuordnen* d) {
            QTest::keyClicks(f.in<QLineEdit>(d, "ed_buttontext1"), QStringLiteral("Wasser"));
            QLineEdit* price = f.in<QLineEdit>(d, "DBEdit4");
            price->selectAll();
            QTest::keyClicks(price, QStringLiteral("1.234,50"));
            f.in<QPushButton>(d, "btn_uebergeben")->click();
            stillOpen = d->isVisible();
            f.in<QPushButton>(d, "btn_cancel")->click();
        });
        f.menu("mnu_artikelzuordnen");
        QVERIFY(!f.stuck);
        QVERIFY(stillOpen);
        QCOMPARE(f.prompter.shown().size(), 1);
        QCOMPARE(f.articles(), 1);
        QCOMPARE(f.in(&f.editor, "b_5")->caption(), QString());
    }
};

QTEST_MAIN(TestMasterdataWindows)
#include "tst_masterdatawindows.moc"
