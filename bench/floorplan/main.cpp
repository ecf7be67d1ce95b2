// Floor-plan speed: building the plan of 1,000 objects over 200,000 open positions against the
// same plan over an empty GastroPositionen, and refreshing one table (200 positions) among
// 200,000 positions against the same table with the other tables' positions deleted. Both sides
// run alternately in one process; the figures are medians. Usage: bench_floorplan [--rounds N]
#include "FloorPlan.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "WindowSettings.h"
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <cstdio>

namespace {
constexpr int Objects = 1000;
constexpr int Positions = 200000;
constexpr int RefreshedTable = 500;
// With 200,000 positions spread over 1,000 tables, each table gets 200 positions.
constexpr int PositionsOfRefreshedTable = Positions / Objects;

// Positions are spread over all tables in turn; keepOnlyRefreshedTable then deletes those of the other
// tables, so the refreshed table's rows lie on the same pages as in the full database.
QString makeDatabase(const QTemporaryDir& dir, const QString& name, int positions,
                     bool keepOnlyRefreshedTable) {
    const QString folder = dir.filePath(name);
    QDir().mkpath(folder);
    prepareProgramFolder(folder, false);
    Tdm_datenbank dm;
    dm.openMain(folder + QStringLiteral("/ZanqVelmora.mdb"));
    Transaction t(dm.db());
    QSqlQuery obj =
        Sql::prepare(dm.db(), QStringLiteral("insert into GastroObjekte (Tischnummer, ID_TypNr, Ort, "
                                             "XPosition, YPosition, Titel, GuthabenAktiv, Guthaben) "
                                             "values (:n, :k, :o, :x, :y, :t, 0, 0)"));
    // The attributes cycle with n. For example, n = 14 gives type 7, place 2, x = 1 + 1120 % 1100
    // = 21 and y = 2 + 90 = 92.
    for (int n = 1; n <= Objects; ++n) {
        obj.bindValue(QStringLiteral(":n"), n);
        obj.bindValue(QStringLiteral(":k"), (n - 1) % 7 + 1);
        obj.bindValue(QStringLiteral(":o"), (n - 1) % 3 + 1);
        obj.bindValue(QStringLiteral(":x"), 1 + (n * 80) % 1100);
        obj.bindValue(QStringLiteral(":y"), 2 + ((n / 14) * 90) % 700);
        obj.bindValue(QStringLiteral(":t"), QStringLiteral("Tisch %1").arg(n));
        Sql::exec(obj);
    }
    QSqlQuery pos = Sql::prepare(
        dm.db(),
        QStringLiteral("insert into GastroPositionen (Tischnummer, Position_X, Artikel, ArtikelName, Menge, "
                       "Preis, Rabatt, "
                       "MengeAbrechnen, Markierung) values (:t, :x, 'A1', 'Artikel', :m, :p, :r, :m, '')"));
    // The fixed seed makes "full" and "alone" receive identical rows before the deletion.
    QRandomGenerator rng(4711);
    for (int i = 0; i < positions; ++i) {
        // Position i goes to table i % 1000 + 1. Table 500 therefore receives i = 499, 1499, and
        // so on, 200 rows in total.
        const int table = i % Objects + 1;
        pos.bindValue(QStringLiteral(":t"), table);
        pos.bindValue(QStringLiteral(":x"), i + 1);
        // bounded's upper limit is exclusive, so the quantity is 1 to 3, the price 0.50 to 29.99,
        // and the discount 0, 5 or 10.
        pos.bindValue(QStringLiteral(":m"), double(rng.bounded(1, 4)));
        pos.bindValue(QStringLiteral(":p"), rng.bounded(50, 3000) / 100.0);
        pos.bindValue(QStringLiteral(":r"), double(rng.bounded(0, 3) * 5));
        Sql::exec(pos);
    }
    // The deletion happens inside the same transaction, after every row has been written.
    if (keepOnlyRefreshedTable)
        Sql::run(dm.db(), QStringLiteral("delete from GastroPositionen where Tischnummer <> :t"),
                 {{":t", RefreshedTable}});
    t.commit();
    // analyze runs after the commit, so the planner's statistics describe the final contents,
    // including the deletion.
    Sql::run(dm.db(), QStringLiteral("analyze"));
    return folder + QStringLiteral("/ZanqVelmora.mdb");
}

struct Window {
    QWidget main;
    // The three room widgets are children of main, so they are destroyed with it. Only the first
    // room is visible.
    std::array<QWidget*, 3> rooms{};
    Window() {
        main.resize(1280, 1024);
        for (int k = 0; k < 3; ++k) {
            rooms[k] = new QWidget(&main);
            rooms[k]->setGeometry(0, 0, 1280, 900);
            rooms[k]->setVisible(k == 0);
        }
        main.show();
    }
};

// The vector is sorted as a copy. For an even count this returns the upper of the two middle
// values: {1,2,3,4} gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Milliseconds of one BuildFloorPlan over the database file.
double buildOnce(const QString& file, WindowSettings& settings) {
    Tdm_datenbank dm;
    // Each measurement opens its own database and window, so nothing from an earlier plan carries
    // over.
    dm.openMain(file);
    Window w;
    FloorPlan plan(&w.main, w.rooms, settings);
    QElapsedTimer t;
    t.start();
    plan.BuildFloorPlan();
    const double ms = t.nsecsElapsed() / 1e6;
    // A missing last object is reported, but its time is still returned and counted.
    if (!plan.objectSlot(Objects)) std::fprintf(stderr, "plan incomplete\n");
    return ms;
}

// Microseconds per RefreshTableObject of the refreshed table.
double refreshOnce(const QString& file, WindowSettings& settings, int repeats) {
    Tdm_datenbank dm;
    dm.openMain(file);
    Window w;
    FloorPlan plan(&w.main, w.rooms, settings);
    plan.BuildFloorPlan();
    // The first refresh runs before the timer starts, and only the following calls are averaged.
    plan.RefreshTableObject(RefreshedTable); // warm
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < repeats; ++i)
        plan.RefreshTableObject(RefreshedTable);
    // The time is converted from nanoseconds to microseconds and divided by the number of repeats,
    // giving microseconds per refresh.
    return t.nsecsElapsed() / 1e3 / repeats;
}
} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set only when QT_QPA_PLATFORM is unset, so it is chosen before
    // QApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int rounds = 7;
    for (int i = 1; i + 1 < argc; ++i)
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("--rounds"))
            rounds = std::max(1, atoi(argv[i + 1]));

    QTemporaryDir dir;
    qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(dir.filePath(QStringLiteral("settings.ini"))));
    // One WindowSettings object is shared by every plan, and it is created after the settings path
    // has been set.
    WindowSettings settings(QStringLiteral("Tfrm_tischeverwaltung"), {});
    std::printf("preparing databases (%d objects, %d positions)...\n", Objects, Positions);
    std::fflush(stdout);
    const QString empty = makeDatabase(dir, QStringLiteral("empty"), 0, false);
    const QString full = makeDatabase(dir, QStringLiteral("full"), Positions, false);
    const QString alone = makeDatabase(dir, QStringLiteral("alone"), Positions, true);

    // These two builds are untimed warm-ups.
    buildOnce(empty, settings); // pictures rendered, caches warm
    buildOnce(full, settings);
    std::vector<double> buildEmpty, buildFull, refreshAlone, refreshAmongMany;
    // The four measurements alternate within each round, and "full" serves both the build and the
    // refresh among many tables.
    for (int r = 0; r < rounds; ++r) {
        buildEmpty.push_back(buildOnce(empty, settings));
        buildFull.push_back(buildOnce(full, settings));
        refreshAlone.push_back(refreshOnce(alone, settings, 50));
        refreshAmongMany.push_back(refreshOnce(full, settings, 50));
        // Without a running event loop, objects scheduled with deleteLater are freed only here.
        // Doing it once per round stops them from piling up across rounds.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const double be = median(buildEmpty), bf = median(buildFull);
    const double ra = median(refreshAlone), rm = median(refreshAmongMany);
    std::printf("BuildFloorPlan, %d objects: empty GastroPositionen %.1f ms, %d positions %.1f ms, "
                "ratio %.2f (limit 3)\n",
                Objects, be, Positions, bf, bf / be);
    std::printf("RefreshTableObject, table with %d positions: alone %.0f us, among %d positions %.0f us, "
                "ratio %.2f (independent of the other tables: about 1)\n",
                PositionsOfRefreshedTable, ra, Positions, rm, rm / ra);
    std::printf("ratio floorplan_build_growth %.2f\nratio floorplan_refresh_growth %.2f\n", bf / be, rm / ra);
    return 0;
}
