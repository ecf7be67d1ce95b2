/*
 * Drives the sale window Tfrm_barverkauf_g on screen over a small restaurant database.
 * WindowFixture adds one group, two articles and the floor-plan objects, builds the window, and
 * links it to a RecordingLink that records refreshes and reports three rooms. Each case opens a
 * table with open(), which sets the table and waits until the window is exposed. It then taps
 * buttons found by object name and reads back texts, accessible names, grid cells and database
 * rows. init() clears the stored window-state setting before every case, and the size and position
 * helpers are checked on their own without a window.
 */
#include "FloorPlanLink.h"
#include "FormResizer.h"
#include "GlassButton.h"
#include "KitchenNote.h"
#include "LanguageFile.h"
#include "Languages.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "PositionsGrid.h"
#include "SaleFixture.h"
#include "Tfrm_artikeltransfer.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_kuecheninfo.h"
#include "KassePage.h"
#include "KassenSichVPage.h"
#include "KassenjournalPage.h"
#include "TrainingMode.h"
#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>
#include <QTabWidget>

namespace {
// Floor-plan side of the window: refreshed tables are collected in refreshed. The plan reports
// three room captions and a client size of 1050 × 740, the same plan size the transfer size and
// position cases pass.
struct RecordingLink : FloorPlanLink {
    QList<int> refreshed;
    void refreshTableObject(int table) override { refreshed << table; }
    QStringList roomCaptions() const override { return {"Saal", "Terrasse", "Keller"}; }
    QSize floorPlanClientSize() const override { return QSize(1050, 740); }
    QString closeCaption() const override { return QStringLiteral("Schliessen"); }
};

// A restaurant of one group with two articles (one with two button texts and a favourite), tables 3
// and 5 in room 1, and the sale window over it.
struct WindowFixture : SaleFixture {
    RecordingLink link;
    std::unique_ptr<Tfrm_barverkauf_g> window;

    // Table 5 is placed at 300, 200; the transfer case shows addObject's arguments as table, kind,
    // room and position. Tee has a blank second text and is not discountable.
    WindowFixture() {
        addGroup(10, QStringLiteral("Getränke"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("101");
        a.name = QStringLiteral("Cola 0,33l");
        a.text1 = QStringLiteral("Cola");
        a.text2 = QStringLiteral("0,33l");
        a.preis1 = 3.2;
        a.favorit = 1;
        a.favoritenfolge = 1;
        addArticle(a);
        a = TestArticle{};
        a.artikel = QStringLiteral("102");
        a.name = QStringLiteral("Tee");
        a.text1 = QStringLiteral("Tee");
        a.text2 = QStringLiteral("  ");
        a.preis1 = 2.9;
        a.reihenfolge = 2;
        a.rabattfaehig = 0;
        addArticle(a);
        addObject(3);
        addObject(5, 1, 1, 300, 200);
        window = std::make_unique<Tfrm_barverkauf_g>();
        window->setFloorPlanLink(&link);
    }
    // A window still shown is closed here so its close handling runs before the fixture's database
    // is torn down with the base class.
    ~WindowFixture() {
        if (window && window->isVisible()) window->close();
    }
    KassePage* kasse() { return window->kassePage(); }
    GlassButton* named(const QString& name) { return window->findChild<GlassButton*>(name); }
    // On a missing button, QVERIFY2 records the failure with the name and returns from tap() only.
    // The calling case carries on.
    void tap(const QString& name) {
        GlassButton* b = named(name);
        QVERIFY2(b, qPrintable(name));
        b->click();
    }
    void open(int table) {
        window->setTable(table, QStringLiteral("Tisch %1").arg(table));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The total as shown, with the currency symbol and two decimals, for example € 9.60.
    QString total() { return window->findChild<QLineEdit*>(QStringLiteral("ed_gesamtbetrag"))->text(); }
};
} // namespace

class TestSaleWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case starts with the window-state setting off, so the closing case can see it turn true
    // after a maximized show.
    void init() { saleWindowSettings().setValue(QStringLiteral("cb_fenster.Checked"), false); }

    // The window has six pages in this order and opens on Kasse. It has article buttons b_1 to
    // b_28 and the group, quantity, price and command buttons listed below.
    void sixPagesAndNamedControls() {
        WindowFixture f;
        f.open(3);
        QTabWidget* pages = f.window->pageControl();
        QStringList captions, names;
        for (int i = 0; i < pages->count(); ++i) {
            captions << pages->tabText(i);
            names << pages->widget(i)->objectName();
        }
        QCOMPARE(captions, (QStringList{"Kasse", "Tagesabrechnungen", "Kassenbuch", "Artikeljournal",
                                        "TSE-KassenSichV", "RKSV 2017"}));
        QCOMPARE(names, (QStringList{"ts_barverkauf", "ts_tagesabrechnung", "ts_kassenjournal", "ts_journal",
                                     "ts_kassensichv", "ts_rksv"}));
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("VELMORA 01.09.2023"));
        for (int i = 1; i <= 28; ++i)
            QVERIFY(f.named(QStringLiteral("b_%1").arg(i)));
        for (const char* n : {"bg_1",
                              "bg_6",
                              "bg_alle",
                              "MMinus",
                              "M1",
                              "M2",
                              "M3",
                              "M4",
                              "P1",
                              "P2",
                              "P3",
                              "btn_speichern_bon",
                              "btn_nurspeichern",
                              "btn_bankomat",
                              "btn_kreditkarte",
                              "btn_kellnerzettel",
                              "btn_transfer",
                              "btn_kuecheninfo",
                              "btn_hilfe",
                              "btn_artikel",
                              "btn_schliessen",
                              "btn_artikelgruppe_up",
                              "btn_artikel_down",
                              "btn_mengeplus",
                              "btn_loeschen",
                              "btn_allesabrechnen",
                              "btn_uebernehmen"})
            QVERIFY2(f.named(QLatin1String(n)), n);
        QCOMPARE(f.named(QStringLiteral("btn_schliessen"))->text(), QStringLiteral("Ende Bonieren"));
        QCOMPARE(f.named(QStringLiteral("btn_kuecheninfo"))->text(), QStringLiteral("Hinweis"));
        // Hidden booking buttons exist but are not shown; "0 Belege" and "FA" only in RKSV mode.
        QVERIFY(f.named(QStringLiteral("btn_speichern_beleg"))->isHidden());
        QVERIFY(f.named(QStringLiteral("btn_nullbelege"))->isHidden());
        QVERIFY(f.named(QStringLiteral("btn_speichern_bon"))->isVisible());
    }

    // An article button's caption joins its two texts with \n\r, its text joins them with \n, and
    // its accessible name joins them with a blank. A screen reader therefore reads Cola 0,33l. On
    // the favourites page only 101 is a favourite, so b_2 carries no article.
    void buttonsAreReachedByWhatTheyShow() {
        WindowFixture f;
        f.open(3);
        GlassButton* cola = f.named(QStringLiteral("b_1"));
        QCOMPARE(cola->caption(), QStringLiteral("Cola\n\r0,33l"));
        QCOMPARE(cola->text(), QStringLiteral("Cola\n0,33l"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(cola);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("Cola 0,33l"));
        QCOMPARE(a->role(), QAccessible::Button);
        QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // An article button without an article has no name.
        QCOMPARE(
            QAccessible::queryAccessibleInterface(f.named(QStringLiteral("b_2")))->text(QAccessible::Name),
            QString());
        QCOMPARE(
            QAccessible::queryAccessibleInterface(f.named(QStringLiteral("bg_1")))->text(QAccessible::Name),
            QStringLiteral("Getränke"));
        QCOMPARE(
            QAccessible::queryAccessibleInterface(f.named(QStringLiteral("M3")))->text(QAccessible::Name),
            QStringLiteral("10"));
        QCOMPARE(QAccessible::queryAccessibleInterface(f.named(QStringLiteral("btn_speichern_bon")))
                     ->text(QAccessible::Name),
                 QStringLiteral("BAR"));
        // The group page: blank second text gives one line.
        f.tap(QStringLiteral("bg_1"));
        QCOMPARE(f.named(QStringLiteral("b_2"))->text(), QStringLiteral("Tee"));
        // The active group button's face is red, while the all-groups button's face is yellow.
        QCOMPARE(f.named(QStringLiteral("bg_1"))->face(), QColor(255, 0, 0));
        QCOMPARE(f.named(QStringLiteral("bg_alle"))->face(), QColor(255, 255, 0));
    }

    // One tap books one row on table 3. With M3 (quantity 10) the next tap books ten more, 11 rows
    // in all, and the key falls back to M1. MMinus then books a row of −1, so the total is (1 + 10
    // − 1) × 3.20 = € 32.00 over 12 grid rows.
    void tapsBookOntoTheTable() {
        WindowFixture f;
        f.open(3);
        QCOMPARE(f.total(), QStringLiteral("€ 0.00"));
        f.tap(QStringLiteral("b_1"));
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 3")), 1);
        f.tap(QStringLiteral("M3"));
        QVERIFY(f.named(QStringLiteral("M3"))->isChecked());
        f.tap(QStringLiteral("b_1"));
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 3")), 11);
        QVERIFY(f.named(QStringLiteral("M1"))->isChecked()); // back to 1
        f.tap(QStringLiteral("MMinus"));
        f.tap(QStringLiteral("b_1"));
        QCOMPARE(f.count(QStringLiteral("Menge = -1")), 1);
        QCOMPARE(f.total(), QStringLiteral("€ 32.00"));
        QCOMPARE(f.kasse()->grid()->model()->rowCount(), 12);

        // Every keystroke takes effect at once. Clearing the field and typing 10 gives 32.00 × 0.9
        // = 28.80. Typing on to 100 gives 0.00, and the next 0 would make 1000, which is refused
        // with a message and leaves the field at 100.
        auto* discount = f.window->findChild<QLineEdit*>(QStringLiteral("ed_rabatt"));
        QTest::keyClick(discount, Qt::Key_Backspace);
        QTest::keyClicks(discount, QStringLiteral("10"));
        QCOMPARE(f.total(), QStringLiteral("€ 28.80"));
        f.prompter.expectMessage();
        QTest::keyClicks(discount, QStringLiteral("0")); // 100 is still allowed
        QTest::keyClicks(discount, QStringLiteral("0")); // 1000 is not: refused, 100 stays
        QCOMPARE(discount->text(), QStringLiteral("100"));
        QCOMPARE(f.total(), QStringLiteral("€ 0.00"));
        QVERIFY(f.prompter.allAnswered());
    }

    // Closing hides the window and refreshes table 5 on the floor plan. It also stores whether the
    // window was maximized: false after show(), true after showMaximized().
    void closingRefreshesTheFloorPlanAndKeepsTheWindowState() {
        WindowFixture f;
        f.open(5);
        f.tap(QStringLiteral("b_1"));
        f.tap(QStringLiteral("btn_schliessen"));
        QVERIFY(!f.window->isVisible());
        QCOMPARE(f.link.refreshed, QList<int>{5});
        QCOMPARE(saleWindowSettings().checked(QStringLiteral("cb_fenster.Checked")), false);

        // The next visit starts fresh: a new stamp, " 1", all positions marked.
        Sql::run(f.db(), QStringLiteral("update GastroPositionen set MengeAbrechnen = 0"));
        // With the fixture clock at 20:00:00.000 the new stamp ends in 200000000. Showing marks
        // the position again, although the update above unmarked it.
        f.clock.clock().set(QDateTime(QDate(2024, 3, 15), QTime(20, 0)));
        f.window->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
        QCOMPARE(f.window->screen().visit().visitStamp, QStringLiteral("20240315200000000"));
        QCOMPARE(f.count(QStringLiteral("MengeAbrechnen = 1")), 1);
        f.window->close();
        QCOMPARE(saleWindowSettings().checked(QStringLiteral("cb_fenster.Checked")), true);
    }

    void fontsScaleWithTheWindow_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1024 x 768") << QSize(1024, 768);
        QTest::newRow("1920 x 1080") << QSize(1920, 1080);
    }
    // The resizer's factor is the smaller of the two ratios to the 1024 × 768 design size. 1920 ×
    // 1080 gives min(1.875, 1.40625) = 1.40625, so a 10 pt design font becomes scaledPointSize(10,
    // 1.40625).
    void fontsScaleWithTheWindow() {
        QFETCH(QSize, size);
        WindowFixture f;
        f.open(3);
        f.window->resize(size);
        QTRY_COMPARE(f.window->size(), size);
        QTest::qWait(20);
        const double factor = std::min(size.width() / 1024.0, size.height() / 768.0);
        QCOMPARE(f.window->resizer()->factor(), factor);
        GlassButton* article = f.named(QStringLiteral("b_1"));
        QCOMPARE(article->font().pointSize(), FormResizer::scaledPointSize(10, factor));
        // Every button of the page "Kasse" is at least finger-sized.
        const auto buttons = f.kasse()->findChildren<GlassButton*>();
        for (GlassButton* b : buttons) {
            // Only visible buttons are held to the 44 px minimum and to the font range.
            if (!b->isVisible()) continue;
            QVERIFY2(
                b->width() >= 44 && b->height() >= 44,
                qPrintable(QStringLiteral("%1 %2x%3").arg(b->objectName()).arg(b->width()).arg(b->height())));
            QVERIFY(b->font().pointSize() >= FormResizer::MinFont &&
                    b->font().pointSize() <= FormResizer::MaxFont);
        }
    }

    // The grid shows what the booking bills: the quantity, the mark (a check for all of it, the
    // quantity for a part) and the amount of the quantity; the VAT fields split the total.
    void gridAndTotalsShowWhatIsBilled() {
        // With VAT rate A at 20 %, a gross amount holds 20/120 of VAT: 9.60 gives 1.60, and 3.20
        // gives 0.533, shown as 0.53. Cola tapped once and raised twice by btn_mengeplus is a
        // single row of quantity 3.
        WindowFixture f;
        mainWindowSettings().setValue(QStringLiteral("ed_mwst_a.Text"), QStringLiteral("20"));
        f.open(3);
        f.tap(QStringLiteral("b_1"));
        f.tap(QStringLiteral("btn_mengeplus"));
        f.tap(QStringLiteral("btn_mengeplus"));
        PositionsGrid* grid = f.kasse()->grid();
        auto cell = [grid](int column) { return grid->model()->index(0, column).data().toString(); };
        QVERIFY(!grid->isColumnHidden(TablePositions::Menge));
        QVERIFY(!grid->isColumnHidden(TablePositions::Betrag));
        QCOMPARE(grid->model()->rowCount(), 1);
        QCOMPARE(cell(TablePositions::Menge), QStringLiteral("3"));
        QCOMPARE(cell(TablePositions::Abr), PositionsModel::checkMark());
        QCOMPARE(cell(TablePositions::Betrag), QStringLiteral("9.60"));
        QCOMPARE(cell(TablePositions::Preis), QStringLiteral("3.20"));
        QCOMPARE(f.total(), QStringLiteral("€ 9.60"));
        auto vat = [&f](const char* name) {
            return f.window->findChild<QLineEdit*>(QLatin1String(name))->text();
        };
        QCOMPARE(vat("ed_mwsta"), QStringLiteral("€ 1.60"));
        QCOMPARE(vat("ed_mwstb"), QStringLiteral("€ 0.00"));
        // A part marked: its quantity in "Abr", only that part in the total and the split.
        Sql::execute(f.db(), QStringLiteral("update GastroPositionen set MengeAbrechnen = 1"));
        // The update bypasses the model, so the positions are reopened to read it back.
        f.window->screen().positions().reopen();
        QCOMPARE(cell(TablePositions::Abr), QStringLiteral("1"));
        QCOMPARE(f.total(), QStringLiteral("€ 3.20"));
        QCOMPARE(vat("ed_mwsta"), QStringLiteral("€ 0.53"));
        // btn_abrminus takes the mark from 1 to 0. That shows as an empty Abr cell and drops the
        // position from the total and from the VAT split.
        f.tap(QStringLiteral("btn_abrminus"));
        QCOMPARE(cell(TablePositions::Abr), QString());
        QCOMPARE(f.total(), QStringLiteral("€ 0.00"));
        QCOMPARE(vat("ed_mwsta"), QStringLiteral("€ 0.00"));
        // The column sum equals the total when all is marked.
        f.tap(QStringLiteral("btn_allesabrechnen"));
        QCOMPARE(f.total(), QStringLiteral("€ 9.60"));
    }

    // The service charge and the amount to collect with it are on screen before a booking.
    void tipIsShownBeforeTheBooking() {
        // The tip line is worked out again on each tap. The first tap, with no tip article set,
        // leaves it hidden. After the settings name Trink at 10 %, the second tap gives two Colas
        // (6.40), a tip of 0.64 and 7.04 to collect.
        WindowFixture f;
        TestArticle tip;
        tip.artikel = QStringLiteral("900");
        tip.name = QStringLiteral("Trinkgeld");
        tip.mwst = 4;
        f.addArticle(tip);
        f.open(3);
        auto* line = f.window->findChild<QLabel*>(QStringLiteral("lbl_trinkgeld"));
        QVERIFY(line);
        f.tap(QStringLiteral("b_1"));
        QVERIFY(line->isHidden()); // no tip article set
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), QStringLiteral("Trink"));
        mainWindowSettings().setValue(QStringLiteral("sp_tip.Value"), 10);
        f.tap(QStringLiteral("b_1"));
        QVERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("Trinkgeld 10 %: € 0.64"));
        QCOMPARE(f.total(), QStringLiteral("€ 7.04"));
    }

    // "Training" asks the owner's PIN; while training is on, the page says "Trainingsbuchung" in
    // large letters above the table, so nobody takes it for a real sale. A wrong PIN leaves it off.
    void trainingIsShownOnThePage() {
        WindowFixture f;
        // The qScopeGuard switches training off when the case ends, pass or fail, because
        // TrainingMode is set and read through static calls and would carry into later cases.
        QVERIFY(SetConfiguredPin(QStringLiteral("2580")));
        const auto off = qScopeGuard([] { TrainingMode::set(false); });
        f.open(3);
        auto* banner = f.window->findChild<QLabel*>(QStringLiteral("lbl_training"));
        QVERIFY(banner);
        QVERIFY(banner->isHidden());
        // A wrong PIN is answered with a message, and training stays off.
        f.prompter.expectInput(QStringLiteral("1111")).expectMessage();
        f.tap(QStringLiteral("btn_training"));
        QVERIFY(banner->isHidden());
        QVERIFY(!TrainingMode::on());
        f.prompter.expectInput(QStringLiteral("2580"));
        f.tap(QStringLiteral("btn_training"));
        QVERIFY(banner->isVisible());
        QCOMPARE(banner->text(), QStringLiteral("Trainingsbuchung"));
        QCOMPARE(banner->accessibleName(), QStringLiteral("Trainingsbuchung"));
        // The next table's visit shows it as well.
        f.window->close();
        // The same window reopened for table 5 still shows the banner. A third tap with the right
        // PIN switches training off again.
        f.open(5);
        QVERIFY(banner->isVisible());
        f.prompter.expectInput(QStringLiteral("2580"));
        f.tap(QStringLiteral("btn_training"));
        QVERIFY(banner->isHidden());
        QVERIFY(f.prompter.allAnswered());
        QVERIFY(f.prompter.unexpected().isEmpty());
    }

    // At 1024 × 768 and 1280 × 800 (the window frame taken off) the window keeps the screen's size
    // and every control of the page "Kasse" lies within it.
    void kassePageFitsTheScreen_data() {
        QTest::addColumn<QSize>("size");
        // The sizes are the screens less 8 px of width and 32 px of height for the frame: 1024 − 8
        // = 1016 and 768 − 32 = 736, or 1280 − 8 = 1272 and 800 − 32 = 768.
        QTest::newRow("1024 x 768") << QSize(1016, 736);
        QTest::newRow("1280 x 800") << QSize(1272, 768);
    }
    void kassePageFitsTheScreen() {
        QFETCH(QSize, size);
        WindowFixture f;
        // The tip setting names Tee, an existing article, so the tip line appears once Cola is
        // booked and must fit as well.
        mainWindowSettings().setValue(QStringLiteral("ed_itemtip.Text"), QStringLiteral("Tee"));
        f.open(3);
        f.tap(QStringLiteral("b_1")); // the tip line shows too
        f.window->resize(size);
        QTRY_COMPARE(f.window->size(), size);
        const QRect inside = f.window->rect();
        const auto controls = f.kasse()->findChildren<QWidget*>();
        int checked = 0;
        for (QWidget* w : controls) {
            // Only visible controls with an object name are checked, and more than 60 of them must
            // lie inside the window.
            if (!w->isVisible() || w->objectName().isEmpty()) continue;
            // mapTo gives each control's top-left in window coordinates, so nested controls are
            // compared against the same rectangle.
            const QRect at(w->mapTo(f.window.get(), QPoint(0, 0)), w->size());
            QVERIFY2(inside.contains(at), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5")
                                                         .arg(w->objectName())
                                                         .arg(at.x())
                                                         .arg(at.y())
                                                         .arg(at.width())
                                                         .arg(at.height())));
            ++checked;
        }
        for (const char* shown :
             {"btn_speichern_bon", "ed_rabatt", "ed_mwstd", "lbl_trinkgeld", "gr_barverkauf"})
            QVERIFY2(f.window->findChild<QWidget*>(QLatin1String(shown))->isVisible(), shown);
        QVERIFY(checked > 60);
    }

    // Transfer targets: the floor plan's object scaled with the map, never below a finger's 48 px.
    void transferTargetSizes_data() {
        QTest::addColumn<QSize>("area");
        QTest::addColumn<QSize>("size");
        // The plan is 1050 × 740. A 300 × 200 map and a zero area both end at the 48 × 56 minimum.
        QTest::newRow("the map of a 1024 x 768 window") << QSize(876, 536) << QSize(57, 67);
        QTest::newRow("a small map: at least 48") << QSize(300, 200) << QSize(48, 56);
        QTest::newRow("a large map") << QSize(1800, 1000) << QSize(107, 124);
        QTest::newRow("no room at all") << QSize(0, 0) << QSize(48, 56);
    }
    void transferTargetSizes() {
        QFETCH(QSize, area);
        QFETCH(QSize, size);
        QCOMPARE(Tfrm_artikeltransfer::targetSize(area, QSize(1050, 740)), size);
    }

    void scaledFontSizes_data() {
        QTest::addColumn<double>("design");
        QTest::addColumn<double>("factor");
        QTest::addColumn<int>("size");
        // A design size of 10 at factor 1.41 is 14.1, shown as 14. 9 × 0.5 = 4.5 is raised to 8,
        // and 40 × 2 = 80 is cut to 48.
        QTest::newRow("design size") << 10.0 << 1.0 << 10;
        QTest::newRow("larger") << 10.0 << 1.41 << 14;
        QTest::newRow("never below 8") << 9.0 << 0.5 << 8;
        QTest::newRow("never above 48") << 40.0 << 2.0 << 48;
    }
    void scaledFontSizes() {
        QFETCH(double, design);
        QFETCH(double, factor);
        QFETCH(int, size);
        QCOMPARE(FormResizer::scaledPointSize(design, factor), size);
    }

    // The note is drawn by pressing at 20,20, moving with the button held, and releasing at
    // 120,80. 70,50 lies midway on that stroke and turns black, while 5,100 is untouched and stays
    // white. Handing the note over stores a file name starting with table 3 and position 1, then
    // closes the window, which deletes itself; the QPointer turns null when that happens.
    void kitchenNoteIsDrawnAndStored() {
        WindowFixture f;
        f.open(3);
        f.tap(QStringLiteral("b_1"));
        const Position position = *f.window->screen().positions().current();
        QPointer<Tfrm_kuecheninfo> note = new Tfrm_kuecheninfo(f.window->screen().positions(), position,
                                                               QStringLiteral("Schliessen"), f.window.get());
        note->show();
        QVERIFY(QTest::qWaitForWindowExposed(note.data()));
        NoteCanvas* canvas = note->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, QPoint(20, 20));
        QMouseEvent move(QEvent::MouseMove, QPointF(120, 80), canvas->mapToGlobal(QPointF(120, 80)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas, &move);
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, QPoint(120, 80));
        QCOMPARE(canvas->picture().pixelColor(70, 50), QColor(Qt::black));
        QCOMPARE(canvas->picture().pixelColor(5, 100), QColor(Qt::white));
        note->findChild<GlassButton*>(QStringLiteral("btn_uebergeben"))->click();
        QTRY_VERIFY(note.isNull()); // it frees itself
        const QString name =
            f.scalar(QStringLiteral("select Bilddatei from GastroPositionen where Position_X = 1"))
                .toString();
        QVERIFY(name.startsWith(QStringLiteral("3_1_")));
        const QImage saved = KitchenNote::load(name);
        QCOMPARE(saved.pixelColor(70, 50), QColor(Qt::black));

        // A folder that cannot be written: a message, the window stays, the position keeps its note.
        QDir(f.folder.file(QStringLiteral("GastroFaxe"))).removeRecursively();
        // A plain file now takes the folder's name, so a note cannot be written into GastroFaxe.
        QFile blocker(f.folder.file(QStringLiteral("GastroFaxe")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        note = new Tfrm_kuecheninfo(f.window->screen().positions(), *f.window->screen().positions().current(),
                                    QString(), f.window.get());
        note->show();
        QVERIFY(QTest::qWaitForWindowExposed(note.data()));
        f.prompter.expectMessage();
        note->findChild<GlassButton*>(QStringLiteral("btn_uebergeben"))->click();
        QVERIFY(!note.isNull() && note->isVisible());
        QCOMPARE(f.scalar(QStringLiteral("select Bilddatei from GastroPositionen where Position_X = 1"))
                     .toString(),
                 name);
        // btn_loeschen blanks the canvas; btn_schliessen then closes the window, which frees
        // itself as well.
        note->findChild<GlassButton*>(QStringLiteral("btn_loeschen"))->click();
        QVERIFY(note->canvas()->isBlank());
        note->findChild<GlassButton*>(QStringLiteral("btn_schliessen"))->click();
        QTRY_VERIFY(note.isNull());
    }

    void mapPositions_data() {
        QTest::addColumn<QPoint>("stored");
        QTest::addColumn<QPoint>("shown");
        QTest::newRow("origin") << QPoint(0, 0) << QPoint(0, 0);
        QTest::newRow("scaled and rounded") << QPoint(300, 200) << QPoint(150, 100);
        QTest::newRow("far corner") << QPoint(1000, 700) << QPoint(500, 350);
    }
    void mapPositions() {
        QFETCH(QPoint, stored);
        QFETCH(QPoint, shown);
        // Stored plan coordinates are mapped onto a 500 × 350 map of the 1050 × 740 plan. Each
        // expected point is half the stored one.
        QCOMPARE(Tfrm_artikeltransfer::mapPosition(stored, QSize(500, 350), QSize(1050, 740)), shown);
    }

    // Table 13 is kind 2 in room 1. Table 22 has kind 9, which has no kind entry: it is reported
    // with a message, yet still placed on page p2. Table 40 is in room 4, beyond the three rooms,
    // and gets no target. The targets are 3, 5, 13 and 22.
    void transferWindowMovesToATappedTarget() {
        WindowFixture f;
        f.addObject(13, 2, 1, 500, 100);
        f.addObject(22, 9, 2, 100, 100); // its kind is missing: reported, yet a target
        f.addObject(40, 1, 4, 100, 100); // room 4: no target
        f.open(3);
        f.tap(QStringLiteral("b_1"));
        f.tap(QStringLiteral("b_1"));
        Tfrm_artikeltransfer transfer;
        transfer.prepareFor(f.window->screen(), &f.link);
        f.prompter.expectMessage();
        transfer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&transfer));
        QCOMPARE(f.prompter.shown().last(), QStringLiteral("Tabletype not found!"));
        QCOMPARE(transfer.targetCount(), 4);
        QVERIFY(!transfer.target(40));
        QCOMPARE(transfer.target(13)->kindName(), QStringLiteral("Barhock."));
        QCOMPARE(transfer.target(22)->kindName(), QString());
        QCOMPARE(transfer.target(22)->parentWidget()->objectName(), QStringLiteral("p2"));
        QCOMPARE(QAccessible::queryAccessibleInterface(transfer.target(5))->text(QAccessible::Name),
                 QStringLiteral("5"));
        QCOMPARE(transfer.rooms()->tabText(1), QStringLiteral("Terrasse"));
        QCOMPARE(transfer.findChild<QLineEdit*>(QStringLiteral("ed_tisch"))->text(), QStringLiteral("3"));
        for (int table : {3, 5, 13, 22}) // a finger hits every target
            QVERIFY2(transfer.target(table)->width() >= 48 && transfer.target(table)->height() >= 48,
                     qPrintable(QString::number(table)));

        f.prompter.expectMessage(); // the same table
        transfer.target(3)->click();
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 3")), 2);
        // Confirming the move to table 5 moves both rows and hides the window with the progress
        // bar at 2. It also refreshes table 5 on the plan and leaves no targets.
        f.prompter.expectConfirm(true);
        transfer.target(5)->click();
        QCOMPARE(f.prompter.shown().last(), QStringLiteral("Artikeln transferieren nach\r\nTisch 5"));
        QVERIFY(!transfer.isVisible());
        QCOMPARE(transfer.progress()->value(), 2);
        QCOMPARE(f.count(QStringLiteral("Tischnummer = 5")), 2);
        QCOMPARE(f.link.refreshed, QList<int>{5});
        QCOMPARE(transfer.targetCount(), 0); // destroyed with the window
        QVERIFY(f.prompter.allAnswered());
    }

    void languageFilesNameTheWindowsControls_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("close");
        QTest::addColumn<QString>("page");
        QTest::newRow("Sprache.ini") << "Sprache.ini" << 0 << "Ende Bonieren"
                                     << "Kasse";
        QTest::newRow("Englisch.ini") << "Englisch.ini" << 3 << "End order"
                                      << "Till";
        QTest::newRow("Selftrans.ini") << "Selftrans.ini" << 8 << "End order"
                                       << "Till";
    }
    // Each key in the Barverkauf section names a control before its last underscore, so a key
    // a_b_c names control a_b, and the window must have that child. The file is then copied into
    // the fixture folder and loaded by its index.
    void languageFilesNameTheWindowsControls() {
        QFETCH(QString, file);
        QFETCH(int, index);
        QFETCH(QString, close);
        QFETCH(QString, page);
        WindowFixture f;
        const QString path = QStringLiteral(ZV_DELIVERY_DIR "/") + file;
        const LanguageFile lf = LanguageFile::read(path);
        const auto entries = lf.entries(QStringLiteral("Barverkauf"));
        QVERIFY(!entries.isEmpty());
        for (const auto& [key, value] : entries) {
            const QString control = key.left(key.lastIndexOf(QLatin1Char('_')));
            QVERIFY2(f.window->findChild<QObject*>(control), qPrintable(key));
        }
        QVERIFY(QFile::copy(path, f.folder.file(file)));
        registerTranslatable(QStringLiteral("Barverkauf"), f.window.get());
        LoadTexts(index);
        GlassButton* end = f.named(QStringLiteral("btn_schliessen"));
        QCOMPARE(end->text(), close);
        QCOMPARE(QAccessible::queryAccessibleInterface(end)->text(QAccessible::Name), close);
        QCOMPARE(f.window->pageControl()->tabText(0), page);
        QCOMPARE(f.window->windowTitle(), QStringLiteral("VELMORA 01.09.2023"));
        // Loaded texts are dropped and the design texts restored, so later cases see the design
        // captions again.
        ForgetLoadedTexts();
        Texts::resetToDesign();
    }

    // Shift+F2 pressed on the grid reveals the TSE settings of the KassenSichV page. Shift+F3
    // released toggles the cash-book switch, while the same release with Control added leaves it
    // as it was.
    void shiftKeysReachThePages() {
        WindowFixture f;
        f.open(3);
        auto* tse = f.window->findChild<KassenSichVPage*>();
        auto* cashBook = f.window->findChild<KassenjournalPage*>();
        QVERIFY(!tse->tseSettingsRevealed());
        QTest::keyPress(f.kasse()->grid(), Qt::Key_F2, Qt::ShiftModifier);
        QVERIFY(tse->tseSettingsRevealed());
        const bool before = cashBook->cashBookSwitchEnabled();
        QTest::keyRelease(f.kasse()->grid(), Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(cashBook->cashBookSwitchEnabled(), !before);
        QTest::keyRelease(f.kasse()->grid(), Qt::Key_F3, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(cashBook->cashBookSwitchEnabled(), !before);
    }
};

QTEST_MAIN(TestSaleWindow)
#include "tst_salewindow.moc"
