// manual_floorplan FOLDER SHOTPREFIX [--first]
// First run (--first): builds the sample restaurant's plan, books positions on tables 3 and 14,
// creates table 30 with the creation dialog, drags it and writes the places back as the closing
// sequence does. A later run on the same folder shows where table 30 stayed.
#include "AppState.h"
#include "FloorPlan.h"
#include "ProgramFolder.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "Tfrm_tischerzeugen.h"
#include "WindowSettings.h"
#include "ttisch.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Both the folder and the shot prefix are required; without them the run ends with exit code 2
    // before any window opens.
    if (argc < 3) return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString shots = QString::fromLocal8Bit(argv[2]);
    const bool first = argc > 3 && QByteArray(argv[3]) == "--first";
    prepareProgramFolder(folder, true);
    ProgramFolder::set(folder);
    // The settings file is set through the environment to settings.ini inside the given folder.
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(folder + QStringLiteral("/settings.ini")));
    // German number format, so amounts show a decimal comma and grouping dots.
    QLocale::setDefault(QLocale(QLocale::German));

    Tdm_datenbank dm;
    dm.openMain();
    dm.openLocal();

    QWidget main;
    main.setWindowTitle(QStringLiteral("Tischverwaltung"));
    main.resize(1024, 768);
    auto* layout = new QVBoxLayout(&main);
    auto* pages = new QTabWidget;
    std::array<QWidget*, 3> rooms{};
    for (int k = 0; k < 3; ++k) {
        rooms[k] = new QWidget;
        pages->addTab(rooms[k], QStringLiteral("Ort %1").arg(k + 1));
    }
    // A fourth tab that is not a room: with it selected, "neuer Tisch" is refused with a message
    // instead of opening the dialog.
    pages->addTab(new QWidget, QStringLiteral("Einstellungen"));
    layout->addWidget(pages, 1);
    WindowSettings settings(QStringLiteral("Tfrm_tischeverwaltung"), {});
    FloorPlan plan(&main, rooms, settings);
    auto* footer = new QHBoxLayout;
    footer->addWidget(plan.createFixSwitch(&main));
    auto* neu = new QPushButton(QStringLiteral("neuer Tisch"));
    // The index of the current tab is the room page the new object goes to; index 0 is room 1.
    QObject::connect(neu, &QPushButton::clicked, [&] { plan.newTable(pages->currentIndex()); });
    footer->addWidget(neu);
    footer->addStretch();
    layout->addLayout(footer);
    main.show();
    plan.BuildFloorPlan();
    plan.LoadRoomPictures();

    auto shot = [&](const QString& name) { main.grab().save(shots + name + QStringLiteral(".png")); };
    // A 300 ms delay lets the event loop show and lay out the window before the first grab.
    QTimer::singleShot(300, [&] {
        // On a later run only the current state is shot, which shows where table 30 was left.
        if (!first) {
            shot(QStringLiteral("4-next-start"));
            return app.quit();
        }
        shot(QStringLiteral("1-start"));
        // The pre-increment in the loop numbers the three positions 101, 102 and 103.
        int x = 100;
        // MengeAbrechnen is set equal to Menge. Table 3 comes to 4.5 × 2 + 12.8 × 1 = 21.80 and
        // table 14 to 3.2 × 3 = 9.60.
        for (const auto& [table, price, qty] : {std::tuple{3, 4.5, 2.0}, {3, 12.8, 1.0}, {14, 3.2, 3.0}})
            Sql::run(dm.db(),
                     QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Artikel, Preis, "
                                    "Menge, MengeAbrechnen, Rabatt) values (:t, :x, 'A', :p, :m, :m, 0)"),
                     {{":t", table}, {":x", ++x}, {":p", price}, {":m", qty}});
        // The rows were inserted behind the plan's back, so only these two tables are redrawn with
        // their new amounts.
        plan.RefreshTableObject(3);
        plan.RefreshTableObject(14);
        shot(QStringLiteral("2-occupied"));
        // Opens the creation dialog for room 1, the current tab.
        neu->click();
        Tfrm_tischerzeugen* d = plan.creationDialog();
        d->ed_tischnummer->setText(QStringLiteral("30"));
        // The kind is chosen by the text shown in the combo box, not by its index.
        d->cb_tischtyp->setCurrentIndex(d->cb_tischtyp->findText(QStringLiteral("Personal")));
        d->btn_hinzufuegen->click();
        // d is captured by value so that the pointer is still held when the timer fires;
        // everything else is captured by reference and lives until app.exec returns.
        QTimer::singleShot(200, [&, d] {
            d->grab().save(shots + QStringLiteral("3-dialog.png"));
            shot(QStringLiteral("3-created"));
            ttisch* o = plan.objectSlot(30);
            // The grip point lies inside the object, where a press starts a drag.
            const QPoint grip(20, 20);
            QMouseEvent press(QEvent::MouseButtonPress, grip, o->mapToGlobal(grip), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(o, &press);
            // A local move by (700, 420) minus the object's place would bring its top-left corner
            // to (700, 420); the plan may still clamp it to the view.
            const QPoint to = grip + QPoint(700, 420) - o->pos();
            QMouseEvent move(QEvent::MouseMove, to, o->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(o, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, to, o->mapToGlobal(to), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(o, &release);
            // Runs after a further 200 ms, once the drag has been handled.
            QTimer::singleShot(200, [&] {
                shot(QStringLiteral("3-dragged"));
                Tdm_tischeverwaltung tables;
                // Each placement is written back as the closing sequence does; storePosition keeps
                // a coordinate only when it lies in 1..2999.
                for (const ObjectPlacement& p : plan.placements())
                    tables.storePosition(p.Tischnummer, p.left, p.top);
                app.quit();
            });
        });
    });
    return app.exec();
}
