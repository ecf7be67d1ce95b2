/*
 * Sets up each floor-plan test: a temporary program folder whose main and local databases
 * Tdm_datenbank opens, a scripted prompter, and a 1024 × 768 main window whose tab widget holds
 * three room pages under a FloorPlan. Each tab change is passed on to FloorPlan::showPage. The
 * constructor pins the shared currency symbol and rounding mode, and the destructor first drops
 * the plan and then sets both back to "€" and 0, so one test's AppState changes do not reach the
 * next. addPosition books rows into GastroPositionen, and object reads the plan's slot for a table
 * number.
 */
#pragma once
#include "AppState.h"
#include "FloorPlan.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "WindowSettings.h"
#include "ttisch.h"
#include <QLabel>
#include <QTabWidget>
#include <QtTest>
#include <memory>

// The room picture keys of the main window's settings with their defaults.
inline std::vector<SettingKey> roomPictureKeys() {
    // Four keys for each of the three rooms, twelve in all: the picture switch (off), the picture
    // file (empty), and left 4 and top 3 as the picture's starting place.
    std::vector<SettingKey> keys;
    for (int k = 1; k <= 3; ++k) {
        keys.push_back({QStringLiteral("cb_g%1_1.Checked").arg(k), false});
        keys.push_back({QStringLiteral("fe_%1_1.Text").arg(k), QString()});
        keys.push_back({QStringLiteral("im_hintergrund_%1_1.Left").arg(k), 4});
        keys.push_back({QStringLiteral("im_hintergrund_%1_1.Top").arg(k), 3});
    }
    return keys;
}

// A program folder with the sample restaurant, a main window of 1024 × 768 whose three room pages
// are tabs, and a floor plan over them. Room 1 is the shown page.
struct FloorPlanFixture {
    TempProgramFolder folder;
    Tdm_datenbank dm;
    ScriptedPrompter prompter;
    QWidget mainWindow;
    QTabWidget* pages;
    std::array<QWidget*, 3> rooms{};
    WindowSettings settings{QStringLiteral("Tfrm_tischeverwaltung"), roomPictureKeys()};
    std::unique_ptr<FloorPlan> plan;

    FloorPlanFixture() {
        dm.openMain();
        dm.openLocal();
        // The expected label texts such as "€0,00" rest on this symbol and on rounding mode 0.
        AppState::instance().CurrencySymbol = QStringLiteral("€");
        AppState::instance().RoundingMode = 0;
        mainWindow.resize(1024, 768);
        pages = new QTabWidget(&mainWindow);
        pages->setGeometry(0, 0, 1024, 700);
        for (int k = 0; k < 3; ++k) {
            rooms[k] = new QWidget;
            rooms[k]->setObjectName(QStringLiteral("p%1").arg(k + 1));
            pages->addTab(rooms[k], QStringLiteral("Ort %1").arg(k + 1));
        }
        // The rooms array is complete before the plan gets it, and each page already sits in its
        // tab.
        plan = std::make_unique<FloorPlan>(&mainWindow, rooms, settings);
        QObject::connect(pages, &QTabWidget::currentChanged, plan.get(), &FloorPlan::showPage);
        mainWindow.show();
    }
    ~FloorPlanFixture() {
        plan.reset();
        AppState::instance().CurrencySymbol = QStringLiteral("€");
        AppState::instance().RoundingMode = 0;
    }

    QSqlDatabase& db() { return dm.db(); }
    int count(const QString& sql) { return Sql::scalar(db(), sql).toInt(); }
    // marked is written to MengeAbrechnen, so a test can book a position that is only partly
    // marked or not marked at all. Each row gets Markierung 'X', and the tests check that opening
    // a table clears it.
    void addPosition(int table, double preis, double menge, double marked, double rabatt = 0) {
        // The next Position_X is the row count plus one: with two positions already booked, the
        // new one gets 3.
        const int x = count(QStringLiteral("select count(*) from GastroPositionen")) + 1;
        Sql::run(
            db(),
            QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Artikel, Preis, Menge, "
                           "MengeAbrechnen, Rabatt, Markierung) values (:t, :x, 'A1', :p, :m, :ma, :r, 'X')"),
            {{":t", table}, {":x", x}, {":p", preis}, {":m", menge}, {":ma", marked}, {":r", rabatt}});
    }
    // Null when no object has that number; the tests read a skipped row as a null slot.
    ttisch* object(int n) { return plan->objectSlot(n); }
};
