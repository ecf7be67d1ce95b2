/*
 * Drives the dialog that creates tables and other objects, using a floor plan fixture whose plan
 * is built afresh for each test. `openDialog` switches the room pages, asks the plan for a new
 * table and hands back the dialog the plan holds, and `choose` fills in its number and kind. The
 * tests cover which room the dialog works on, refused input with its message and focus, a taken
 * number or a database refusal that leave the plan and the database unchanged, and where new
 * objects appear and how their place is kept. `cleanup` fails a test that shows a prompt it did
 * not expect or leaves an expected one unanswered.
 */
#include "Errors.h"
#include "FloorPlanFixture.h"
#include "Tfrm_tischerzeugen.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

class TestTischErzeugen : public QObject {
    Q_OBJECT

    std::unique_ptr<FloorPlanFixture> f;

    Tfrm_tischerzeugen* openDialog(int page) {
        f->pages->setCurrentIndex(page);
        f->plan->newTable(page);
        Tfrm_tischerzeugen* dialog = f->plan->creationDialog();
        // QVERIFY returns from the function it stands in, so inside a lambda a failure is recorded
        // and the helper can still return the dialog.
        [&] { QVERIFY(dialog->isVisible()); }();
        return dialog;
    }
    void choose(Tfrm_tischerzeugen* d, const QString& number, const QString& kind) {
        d->ed_tischnummer->setText(number);
        d->cb_tischtyp->setCurrentIndex(d->cb_tischtyp->findText(kind));
    }

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German)); }
    void init() {
        f = std::make_unique<FloorPlanFixture>();
        f->plan->BuildFloorPlan();
    }
    void cleanup() {
        QVERIFY2(f->prompter.unexpected().isEmpty(), qPrintable(f->prompter.unexpected().join(" | ")));
        QVERIFY(f->prompter.allAnswered());
        f.reset();
    }

    void opensForTheActiveRoomWithoutBlocking() {
        Tfrm_tischerzeugen* d = openDialog(2);
        // Page indexes start at 0 and room numbers at 1, so page 2 is room 3.
        QCOMPARE(d->room(), 3);
        QVERIFY(!d->isModal());
        QCOMPARE(d->windowTitle(), QStringLiteral("Tische usw. anlegen"));
        QCOMPARE(d->ed_tischnummer->maxLength(), 5);
        QCOMPARE(d->cb_tischtyp->count(), 7);
        QVERIFY(d->cb_tischtyp->currentText().isEmpty());
        d->ed_tischnummer->setText(QStringLiteral("44"));
        // The same dialog object is reused: it now works on room 1 and has cleared the number
        // typed before.
        f->plan->newTable(0); // a second opening switches room and empties the number
        QCOMPARE(d->room(), 1);
        QVERIFY(d->ed_tischnummer->text().isEmpty());
    }

    void refusedInput_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString range = QStringLiteral("tablenumber must be between 1 and 1000!");
        QTest::newRow("0") << "0"
                           << "Tisch" << range << "ed_tischnummer";
        QTest::newRow("1001") << "1001"
                              << "Tisch" << range << "ed_tischnummer";
        QTest::newRow("abc") << "abc"
                             << "Tisch"
                             << "no allowed number!\r\rtablenumber must be between 1 and 1000!"
                             << "ed_tischnummer";
        QTest::newRow("no kind") << "40"
                                 << ""
                                 << "please select tabletyp!"
                                 << "cb_tischtyp";
    }
    void refusedInput() {
        QFETCH(QString, number);
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        Tfrm_tischerzeugen* d = openDialog(0);
        // The dialog must be the active window for the focus to land on one of its fields;
        // QTRY_COMPARE waits until it does.
        QApplication::setActiveWindow(d);
        choose(d, number, kind);
        const int rows = f->count("select count(*) from GastroObjekte");
        f->prompter.expectMessage();
        d->btn_hinzufuegen->click();
        QCOMPARE(f->prompter.shown(), QStringList{message});
        // A refusal writes nothing, adds no placement and leaves the plan with positions fixed.
        QCOMPARE(f->count("select count(*) from GastroObjekte"), rows);
        QCOMPARE(f->plan->placements().size(), rows);
        QVERIFY(f->plan->positionsFixed());
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     focus);
    }

    void aTakenNumberLeavesThePlanAlone() {
        Tfrm_tischerzeugen* d = openDialog(1);
        choose(d, QStringLiteral("5"), QStringLiteral("Zimmer"));
        ttisch* before = f->object(5);
        const QList<ObjectPlacement> placed = f->plan->placements();
        f->prompter.expectMessage();
        // Calling the slot directly lets the exception out, while a click (next test) hands it to
        // the error handler.
        QVERIFY_THROWS_EXCEPTION(std::exception, d->btn_hinzufuegenClick());
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("impossible to create table or object!")});
        // Although the dialog is on room 2, the existing object 5 stays the same widget in room 1,
        // and its Ort stays 1.
        QCOMPARE(f->object(5), before);
        QCOMPARE(f->object(5)->parentWidget(), f->rooms[0]);
        QCOMPARE(f->plan->placements().size(), placed.size());
        QCOMPARE(Sql::scalar(f->db(), QStringLiteral("select Ort from GastroObjekte where Tischnummer = 5"))
                     .toInt(),
                 1);
        QVERIFY(f->plan->positionsFixed());
    }

    void theButtonHandsTheRefusalToTheErrorHandler() {
        Tfrm_tischerzeugen* d = openDialog(0);
        choose(d, QStringLiteral("5"), QStringLiteral("Tisch"));
        QStringList handled;
        FloorPlan::setErrorHandler([&](const std::exception& e) { handled << QString::fromUtf8(e.what()); });
        f->prompter.expectMessage();
        d->btn_hinzufuegen->click();
        FloorPlan::setErrorHandler(nullptr);
        // The German and the English text are joined by a carriage return.
        QCOMPARE(handled, QStringList{QStringLiteral(
                              "Tischnummer 5 ist schon vergeben!\rtablenumber 5 already exists!")});
    }

    // The trigger makes every insert fail with the database's own message, which the handled error
    // must contain without any of the statement's text or parameter names.
    void aRefusedRowNeverShowsItsStatement() {
        // A refusal other than a taken number, with the database's own words.
        Sql::run(f->db(), QStringLiteral("create trigger refuse before insert on GastroObjekte begin "
                                         "select raise(abort, 'Datenträger voll'); end"));
        Tfrm_tischerzeugen* d = openDialog(0);
        choose(d, QStringLiteral("77"), QStringLiteral("Tisch"));
        QStringList handled;
        FloorPlan::setErrorHandler([&](const std::exception& e) { handled << errorMessage(e); });
        f->prompter.expectMessage();
        d->btn_hinzufuegen->click();
        FloorPlan::setErrorHandler(nullptr);
        QCOMPARE(f->prompter.shown(), QStringList{QStringLiteral("impossible to create table or object!")});
        QCOMPARE(handled.size(), 1);
        QVERIFY(handled[0].contains(QStringLiteral("Datenträger voll")));
        for (const char* sql : {"insert", "values", ":ptischnummer", "GastroObjekte ("})
            QVERIFY2(!handled[0].contains(QLatin1String(sql), Qt::CaseInsensitive), qPrintable(handled[0]));
    }

    void newObjectAppearsInItsRoomInDesignerMode() {
        AppState::instance().CurrencySymbol = QStringLiteral("EUR");
        QCheckBox* sw = f->plan->createFixSwitch(&f->mainWindow);
        Tfrm_tischerzeugen* d = openDialog(2); // the sample leaves room 3 empty
        choose(d, QStringLiteral("30"), QStringLiteral("Person"));
        d->btn_hinzufuegen->click();
        ttisch* o = f->object(30);
        QVERIFY(o);
        QCOMPARE(o->parentWidget(), f->rooms[2]);
        QVERIFY(o->isVisible());
        // The widget sits at the initial place (7, 78) while the row keeps 0 for both coordinates,
        // which is not a storable position.
        QCOMPARE(o->pos(), QPoint(7, 78));
        QCOMPARE(o->lbl_tischconst->text(), QStringLiteral("Person"));
        QCOMPARE(o->lbl_tischnummer->text(), QStringLiteral("30"));
        QCOMPARE(o->lbl_info2->text(), QStringLiteral("EUR0,00"));
        QVERIFY(!o->occupied());
        // The kind Person gives picture 4, the same as ID_TypNr in the row.
        QCOMPARE(o->kindPicture(), 4);
        // Adding an object switches to designer mode: positions are no longer fixed and the fix
        // switch is unchecked.
        QVERIFY(!f->plan->positionsFixed());
        QVERIFY(!sw->isChecked());
        QSqlQuery q = Sql::run(
            f->db(), QStringLiteral("select Ort, XPosition, YPosition, ID_TypNr, Titel from GastroObjekte "
                                    "where Tischnummer = 30"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 3);
        QCOMPARE(q.value(1).toInt(), 0);
        QCOMPARE(q.value(2).toInt(), 0);
        QCOMPARE(q.value(3).toInt(), 4);
        QCOMPARE(q.value(4).toString(), QStringLiteral("Person"));
        // Flags, credit and the fiscal start are 0 like the delivered rows, never NULL.
        for (const char* column : {"XPositionMobile", "YPositionMobile", "Gesperrt", "Geblockt", "IstAktiv",
                                   "GuthabenAktiv", "Guthaben", "StartZeitUnix", "Transaktionsnummer"}) {
            const QVariant v = Sql::scalar(
                f->db(), QStringLiteral("select %1 from GastroObjekte where Tischnummer = 30").arg(column));
            QVERIFY2(!v.isNull() && v.toDouble() == 0, column);
        }
        QVERIFY(f->dm.IsTableNotStarted(QStringLiteral("30")));
        // The dialog stays open for the next object.
        QVERIFY(d->isVisible());
    }

    void newObjectsHideNothing() {
        // Room 1 of the sample has table 1 at (60, 90), over the initial place (7, 78).
        Tfrm_tischerzeugen* d = openDialog(2);
        QList<QRect> placed;
        for (const char* number : {"41", "42", "43"}) {
            choose(d, QString::fromLatin1(number), QStringLiteral("Tisch"));
            d->btn_hinzufuegen->click();
            placed << f->object(QByteArray(number).toInt())->geometry();
        }
        // Each next object is shifted 83 to the right, so none covers the one before it.
        QCOMPARE(placed[0].topLeft(), QPoint(7, 78)); // the first where it is meant to be
        QCOMPARE(placed[1].topLeft(), QPoint(7 + 75 + 8, 78));
        QCOMPARE(placed[2].topLeft(), QPoint(7 + 2 * (75 + 8), 78));
        // Room 1 holds table 1 at (60, 90), which overlaps the initial place; the new object must
        // not intersect any object in that room.
        f->pages->setCurrentIndex(0);
        choose(d, QStringLiteral("44"), QStringLiteral("Tisch"));
        d->btn_hinzufuegen->click();
        ttisch* o = f->object(44);
        QCOMPARE(o->parentWidget(), f->rooms[0]);
        for (ttisch* other : f->rooms[0]->findChildren<ttisch*>())
            if (other != o)
                QVERIFY2(!other->geometry().intersects(o->geometry()), qPrintable(other->objectName()));
    }

    void theRoomShownWhenAddingIsTheRoomOfTheNewObject() {
        Tfrm_tischerzeugen* d = openDialog(0);
        QCOMPARE(d->lbl_ortnummer->text(), QStringLiteral("1"));
        f->pages->setCurrentIndex(2); // the user turns to room 3 with the dialog open
        QCOMPARE(d->room(), 3);
        QCOMPARE(d->lbl_ortnummer->text(), QStringLiteral("3"));
        // Showing a page that is not a room leaves the dialog on the last room shown.
        f->plan->showPage(4); // a page that is no room (settings): the dialog keeps room 3
        QCOMPARE(d->room(), 3);
        choose(d, QStringLiteral("45"), QStringLiteral("Tisch"));
        d->btn_hinzufuegen->click();
        QCOMPARE(f->object(45)->parentWidget(), f->rooms[2]);
        QCOMPARE(Sql::scalar(f->db(), QStringLiteral("select Ort from GastroObjekte where Tischnummer = 45"))
                     .toInt(),
                 3);
    }

    void placeSurvivesTheNextStart_data() {
        QTest::addColumn<QPoint>("moveTo");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("not moved") << QPoint() << QPoint(7, 78);
        QTest::newRow("dragged") << QPoint(300, 200) << QPoint(300, 200);
    }
    void placeSurvivesTheNextStart() {
        QFETCH(QPoint, moveTo);
        QFETCH(QPoint, expected);
        Tfrm_tischerzeugen* d = openDialog(2);
        choose(d, QStringLiteral("31"), QStringLiteral("Tisch"));
        d->btn_hinzufuegen->click();
        if (!moveTo.isNull()) {
            ttisch* o = f->object(31);
            const QPoint grip(10, 10);
            QMouseEvent press(QEvent::MouseButtonPress, grip, o->mapToGlobal(grip), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(o, &press);
            // The target is given in the object's own coordinates, so that after the move the
            // object's top-left is at moveTo.
            const QPoint to = grip + moveTo - o->pos();
            QMouseEvent move(QEvent::MouseMove, to, o->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(o, &move);
        }
        // The closing sequence writes every placement back.
        Tdm_tischeverwaltung dm;
        for (const ObjectPlacement& p : f->plan->placements())
            dm.storePosition(p.Tischnummer, p.left, p.top);
        // A new plan over the same rooms reads the stored places back: the object that was not
        // moved is at (7, 78) again, and table 1 is still at (60, 90).
        FloorPlan next(&f->mainWindow, f->rooms, f->settings);
        next.BuildFloorPlan();
        QCOMPARE(next.objectSlot(31)->pos(), expected);
        QCOMPARE(next.objectSlot(1)->pos(), QPoint(60, 90));
    }
};

QTEST_MAIN(TestTischErzeugen)
#include "tst_tischerzeugen.moc"
