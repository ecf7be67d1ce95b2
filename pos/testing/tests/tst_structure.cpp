// The libraries under pos/ depend one way: no include cycle between them, and no source file
// grows into a second job. A library is a subsystem folder (pos/sale) or its window part
// (pos/sale/ui); programs (the main program, the report tool) sit on top and are not counted.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>
#include <functional>

namespace {

const QString Root = QStringLiteral(ZV_SOURCE_DIR);

// The library a source file belongs to, or an empty string for tests, fixtures and programs.
QString libraryOf(const QString& relativePath) {
    // Example: pos/sale/ui/pages/KassePage.cpp splits into five parts; the folders between pos and
    // the file name are sale, ui and pages, and the result is sale/ui. Fewer than three parts
    // means no folder under pos, so the path is no library file.
    const QStringList parts = relativePath.split(QLatin1Char('/'));
    if (parts.size() < 3 || parts.first() != QLatin1String("pos")) return {};
    const QStringList folders = parts.mid(1, parts.size() - 2);
    // A tests or tools folder at any depth, testing as the top folder, or main.cpp anywhere marks
    // a file that belongs to no library.
    if (folders.contains(QLatin1String("tests")) || folders.contains(QLatin1String("tools")) ||
        folders.first() == QLatin1String("testing") || parts.last() == QLatin1String("main.cpp"))
        return {};
    return folders.first() + (folders.contains(QLatin1String("ui")) ? QStringLiteral("/ui") : QString());
}

// edges maps a library to the libraries whose headers it includes. example keeps, for each edge,
// the last include line seen, for the failure report.
struct Graph {
    QHash<QString, QSet<QString>> edges;
    QHash<QPair<QString, QString>, QString> example; // one include line per edge
};

Graph includeGraph() {
    QHash<QString, QString> fileToLibrary; // relative path -> library
    QHash<QString, QSet<QString>> headerOwners; // header file name -> libraries that have it
    QDirIterator it(Root + QStringLiteral("/pos"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are made relative to the source root, so libraryOf sees them starting with pos/.
        const QString relative = path.mid(Root.size() + 1);
        const QString library = libraryOf(relative);
        if (library.isEmpty()) continue;
        fileToLibrary.insert(relative, library);
        // Headers are keyed by bare file name. An include is therefore credited to every library
        // owning a header of that name, whatever folder prefix it is written with.
        if (path.endsWith(QLatin1String(".h"))) headerOwners[it.fileName()].insert(library);
    }
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s+\"([^\"]+)\""),
                                            QRegularExpression::MultilineOption);
    Graph g;
    for (auto f = fileToLibrary.cbegin(); f != fileToLibrary.cend(); ++f) {
        QFile file(Root + QLatin1Char('/') + f.key());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        auto matches = include.globalMatch(text);
        while (matches.hasNext()) {
            // Only the last path segment of the included name is kept, to match the keys of
            // headerOwners. An include of a header that no library owns adds no edge.
            const QString name = matches.next().captured(1).section(QLatin1Char('/'), -1);
            for (const QString& target : headerOwners.value(name)) {
                // A library including its own headers is no dependency.
                if (target == f.value()) continue;
                g.edges[f.value()].insert(target);
                g.example.insert({f.value(), target}, f.key() + QStringLiteral(" includes ") + name);
            }
        }
    }
    return g;
}

// The strongly connected groups of more than one library (Tarjan).
QList<QStringList> cycles(const Graph& g) {
    QHash<QString, int> index, low;
    QStringList stack;
    QSet<QString> onStack;
    QList<QStringList> found;
    int counter = 0;
    // index is the visit order, and low is the smallest index reachable through libraries still on
    // the stack. A library whose low equals its own index is the root of a group, which is then
    // popped off the stack down to it.
    std::function<void(const QString&)> visit = [&](const QString& v) {
        index[v] = low[v] = counter++;
        stack.append(v);
        onStack.insert(v);
        for (const QString& w : g.edges.value(v)) {
            if (!index.contains(w)) {
                visit(w);
                low[v] = std::min(low[v], low[w]);
            } else if (onStack.contains(w)) {
                // A library still on the stack belongs to the group being built, so its index may
                // lower low[v]. One already popped sits in a finished group and is ignored.
                low[v] = std::min(low[v], index[w]);
            }
        }
        if (low[v] != index[v]) return;
        QStringList group;
        QString w;
        do {
            w = stack.takeLast();
            onStack.remove(w);
            group.append(w);
        } while (w != v);
        // Groups of one are dropped, since self-edges are left out of the graph and such a group
        // can never be a cycle.
        if (group.size() > 1) found.append(group);
    };
    // Libraries with no outgoing edge are not keys here and are reached only through the
    // recursion. Each of them ends up as a dropped group of one.
    QStringList libraries = g.edges.keys();
    libraries.sort();
    for (const QString& v : libraries)
        if (!index.contains(v)) visit(v);
    return found;
}

} // namespace

class TestStructure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void librariesFormNoIncludeCycle() {
        const Graph g = includeGraph();
        // An empty graph has no cycle and would pass, so this check makes a missing source tree
        // fail instead.
        QVERIFY2(g.edges.contains(QStringLiteral("sale")), "the source tree was not found");
        QStringList report;
        for (QStringList group : cycles(g)) {
            group.sort();
            report << QStringLiteral("cycle: ") + group.join(QStringLiteral(", "));
            // For each edge inside a cycle, one include line that creates it is listed, so the
            // report shows where the cycle can be cut.
            for (const QString& from : group)
                for (const QString& to : g.edges.value(from))
                    if (group.contains(to)) report << QStringLiteral("  ") + g.example.value({from, to});
        }
        QVERIFY2(report.isEmpty(), qPrintable(report.join(QLatin1Char('\n'))));
    }

    void libraryOfTellsLibrariesFromTestsAndPrograms_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("library");
        QTest::newRow("core") << "pos/sale/ReceiptBooking.cpp" << "sale";
        QTest::newRow("core subfolder") << "pos/fiscal/rksv/RksvChain.h" << "fiscal";
        QTest::newRow("window") << "pos/sale/ui/Tfrm_barverkauf_g.cpp" << "sale/ui";
        QTest::newRow("window subfolder") << "pos/sale/ui/pages/KassePage.cpp" << "sale/ui";
        QTest::newRow("test") << "pos/sale/tests/tst_booking.cpp" << "";
        QTest::newRow("fixtures") << "pos/testing/TestFixtures.h" << "";
        QTest::newRow("program") << "pos/startup/ui/main.cpp" << "";
        QTest::newRow("tool") << "pos/reports/tools/zanqvelmora_report.cpp" << "";
        // A path outside pos is no library, even with a subsystem-like layout.
        QTest::newRow("outside pos") << "platform/tse/Store.cpp" << "";
    }
    void libraryOfTellsLibrariesFromTestsAndPrograms() {
        QFETCH(QString, path);
        QFETCH(QString, library);
        QCOMPARE(libraryOf(path), library);
    }
};

QTEST_GUILESS_MAIN(TestStructure)
#include "tst_structure.moc"
