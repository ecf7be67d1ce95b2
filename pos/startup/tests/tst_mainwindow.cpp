/*
 * Starts the till's main table window on a temporary program folder and checks what a user and the
 * surrounding system see: startup on the sample data, language switching, the shutdown question,
 * the help fallback, floor-plan objects out of view, and a damaged database file. Each test builds
 * a Tdm_datenbank and a Tfrm_tischeverwaltung and waits for startupRan before checking results.
 * One ScriptedPrompter per test holds the expected messages and confirmations, and cleanup fails
 * the test if any prompt was not scripted. AppState is reset to its defaults in init, so stop and
 * shutdown flags do not carry over between tests. Results are read from the audit entries, the
 * day's backup folder and the stored object positions.
 */
#include "AppState.h"
#include "FloorPlan.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TerminationSignals.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_tischerzeugen.h"
#include "Tfrm_tischeverwaltung.h"
#include "TillStop.h"
#include "ttisch.h"
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QtTest>
#include <csignal>

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    // Recreated for every test in init; cleanup checks its unexpected() list before releasing it.
    std::unique_ptr<ScriptedPrompter> m_prompter;

    static bool noPrinter()
    {
        // Counts as no printer only when there is neither a default printer nor any available one.
        return QPrinterInfo::defaultPrinterName().isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty();
    }
    // Without any printer the window warns once per start (at its creation).
    void expectPrinterWarning() {
        // Adds the window's printer warning to the script only on a machine without printers, so
        // the same test passes with or without one; call it before constructing the window.
        if (noPrinter()) m_prompter->expectMessage();
    }
    QStringList audit() { return m_folder->auditEntries(); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        // Replaces the shared singleton with a default-constructed one, clearing stopRequested and
        // shutdownRequested from a previous test.
        AppState::instance() = AppState();
        // Keeps the first-start option off for every test.
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), false);
    }
    void cleanup()
    {
        // Every test fails here if the window showed a prompt that was not scripted.
        QVERIFY2(m_prompter->unexpected().isEmpty(), qPrintable(m_prompter->unexpected().join(" | ")));
        m_prompter.reset();
        m_folder.reset();
    }

    void startsOnTheSampleAndClosesOnSigterm()
    {
        Tdm_datenbank dm;
        expectPrinterWarning();
        Tfrm_tischeverwaltung w(dm);
        Tfrm_barverkauf_g sale(&w);
        w.setSaleWindow(&sale);
        // RequestStop must be installed before the signal is raised below, otherwise SIGTERM would
        // not be routed to it.
        installTerminationHandler(&RequestStop);
        w.show();
        QTRY_VERIFY(w.startupRan());
        QCOMPARE(w.startupResult(), StartupResult::Completed);
        QCOMPARE(w.windowTitle(), Texts::get(QStringLiteral("lbl_tischeverwaltung")));
        // At least 12 table widgets show that the sample floor plan was loaded.
        QVERIFY(w.findChildren<ttisch*>().size() >= 12);
        QCOMPARE(audit(), QStringList{"KASSENSTART"});

        // The signal ends the event loop; the till's program then closes the main window.
        QTimer::singleShot(0, [] { ::raise(SIGTERM); });
        // The signal is raised from inside the event loop, so exec returns only once the handler
        // has ended it, and it returns 0.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(AppState::instance().stopRequested);
        // Stopping the loop alone writes no KASSENENDE; only the close below does.
        QCOMPARE(audit(), QStringList{"KASSENSTART"});
        w.close();
        QCOMPARE(audit(), (QStringList{"KASSENSTART", "KASSENENDE"}));
        // dayOfWeek() runs 1 (Monday) to 7 (Sunday), so % 7 sends Sunday to index 0 and Monday to
        // 1, which is the order weekdayFolders is indexed in.
        const QString day = weekdayFolders().at(QDate::currentDate().dayOfWeek() % 7);
        // Closing writes exactly one .cab backup into today's weekday folder.
        QCOMPARE(QDir(m_folder->file("Sicherungen/" + day)).entryList({"*.cab"}, QDir::Files).size(), 1);
    }

    void windowsSpeakTheChosenLanguage_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("file");
        // Seven expected texts: the main window title, the creation dialog's title, its three
        // labels, then its two buttons.
        QTest::addColumn<QStringList>("texts"); // main window title, then the creation dialog's
        QTest::newRow("Deutsch")
            << 0 << "Sprache.ini"
            << QStringList{"Tischeverwaltung", "Tische usw. anlegen", "Tischnummer", "Tischtyp", "Ort",
                           "Tisch hinzufügen", "&Schliessen"};
        QTest::newRow("English") << 3 << "Englisch.ini" << QStringList{"Table management",
                                                                       "Create tables etc.",
                                                                       "Table number",
                                                                       "Table type",
                                                                       "Place",
                                                                       "Add table",
                                                                       "&Close"};
        QTest::newRow("Italian") << 5 << "Italian.ini" << QStringList{"Gestione tavoli",
                                                                      "Creare tavoli ecc.",
                                                                      "Numero tavolo",
                                                                      "Tipo di tavolo",
                                                                      "Sala",
                                                                      "Aggiungi tavolo",
                                                                      "&Chiudi"};
        QTest::newRow("Greek") << 7 << "Greece.ini"
                               << QStringList{"Διαχείριση τραπεζιών",
                                              "Δημιουργία τραπεζιών κ.λπ.",
                                              "Αριθμός τραπεζιού",
                                              "Τύπος τραπεζιού",
                                              "Χώρος",
                                              "Προσθήκη τραπεζιού",
                                              "&Κλείσιμο"};
    }
    void windowsSpeakTheChosenLanguage() {
        QFETCH(int, index);
        QFETCH(QString, file);
        QFETCH(QStringList, texts);
        // The language file must sit in the program folder before LoadTexts(index) reads it.
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/") + file, m_folder->file(file)));
        Tdm_datenbank dm;
        expectPrinterWarning();
        Tfrm_tischeverwaltung w(dm);
        // Texts are loaded after the window exists, so the window title must follow the language
        // change while the window is open.
        LoadTexts(index);
        Tfrm_tischerzeugen* d = w.floorPlan()->creationDialog();
        QStringList shown{w.windowTitle(), d->windowTitle()};
        for (const char* name : {"lbl_tischnummer", "lbl_tischtyp", "lbl_ort"})
            shown << d->findChild<QLabel*>(QLatin1String(name))->text();
        shown << d->btn_hinzufuegen->text() << d->btn_schliessen->text();
        QCOMPARE(shown, texts);
        // Returns to the design texts and forgets the loaded file, so the next data row starts
        // from German again.
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }

    void shutdownAsksFirst_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No keeps the till open") << false;
        QTest::newRow("Yes closes it and shuts down") << true;
    }
    void shutdownAsksFirst() {
        QFETCH(bool, yes);
        // Never the real power-off in a test.
        WindowSettings(QStringLiteral("System"), {})
            .setValue(QStringLiteral("Herunterfahren"), QStringLiteral("true"));
        Tdm_datenbank dm;
        expectPrinterWarning();
        Tfrm_tischeverwaltung w(dm);
        w.show();
        QTRY_VERIFY(w.startupRan());
        // Scripted only after startup, since startup itself may show the printer warning first.
        m_prompter->expectConfirm(yes);
        w.findChild<QPushButton*>(QStringLiteral("btn_shutdown"))->click();
        QVERIFY(m_prompter->shown().last().startsWith(
            QStringLiteral("Kasse beenden und Computer herunterfahren?")));
        // With No the window stays visible and nothing is written; with Yes it closes, sets
        // shutdownRequested and logs KASSENENDE.
        QCOMPARE(w.isVisible(), !yes);
        QCOMPARE(w.isClosed(), yes);
        QCOMPARE(AppState::instance().shutdownRequested, yes);
        QCOMPARE(audit().contains(QStringLiteral("KASSENENDE")), yes);
    }

    void helpSaysWhenNothingOpensHtml() {
        // A system without any program for HTML: the desktop knows no viewer.
        QTemporaryDir bin;
        QFile query(bin.filePath(QStringLiteral("xdg-mime")));
        QVERIFY(query.open(QIODevice::WriteOnly));
        query.write("#!/bin/sh\nexit 0\n");
        query.close();
        QVERIFY(query.setPermissions(query.permissions() | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH"), browser = qgetenv("BROWSER");
        // Putting the temporary folder first on PATH makes it win over the system's xdg-mime;
        // BROWSER is unset so no fallback viewer is named either.
        qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);
        qunsetenv("BROWSER");
        QVERIFY(!HtmlViewerKnown());
        Tdm_datenbank dm;
        expectPrinterWarning();
        Tfrm_tischeverwaltung w(dm);
        m_prompter->expectMessage();
        w.btn_hilfeClick();
        QVERIFY(m_prompter->shown().last().contains(QStringLiteral("no program opens HTML files")));
        // The message must end with the help file's path so the user can open it by hand.
        QVERIFY(m_prompter->shown().last().endsWith(QStringLiteral("HTML/index.html")));
        // PATH and BROWSER are restored so later tests see the real environment.
        qputenv("PATH", path);
        if (!browser.isEmpty()) qputenv("BROWSER", browser);
    }

    void objectsPlacedOnALargerScreenStayReachable() {
        {
            // Inner scope: this connection is closed before the window opens its own.
            Tdm_datenbank setup;
            setup.openMain();
            // Moves table 5 to 1787,906, beyond a 1024x768 window, as if placed on a larger
            // screen.
            Sql::run(setup.db(), QStringLiteral("update GastroObjekte set XPosition = 1787, YPosition = 906 "
                                                "where Tischnummer = 5"));
        }
        Tdm_datenbank dm;
        expectPrinterWarning();
        Tfrm_tischeverwaltung w(dm);
        w.setWindowState(Qt::WindowNoState);
        w.resize(1024, 768);
        w.show();
        QTRY_VERIFY(w.startupRan());
        auto* scroll = w.findChild<QScrollArea*>(QStringLiteral("ts_1"));
        ttisch* far = w.floorPlan()->objectSlot(5);
        // Startup must keep the stored position, not pull the object into view.
        QCOMPARE(far->pos(), QPoint(1787, 906));
        const auto inView = [scroll](const QWidget* o) {
            return scroll->viewport()->rect().contains(
                QRect(o->mapTo(scroll->viewport(), QPoint(0, 0)), o->size()));
        };
        // Far outside the viewport, yet ensureWidgetVisible must be able to scroll to it.
        QVERIFY(!inView(far));
        scroll->ensureWidgetVisible(far); // what the scroll bars reach
        QVERIFY(inView(far));

        // Dragged down as far as it goes, a table stays whole above the footer.
        w.floorPlan()->setPositionsFixed(false);
        ttisch* t1 = w.floorPlan()->objectSlot(1);
        scroll->ensureWidgetVisible(t1);
        // Press, move and release are sent straight to the table widget; the 3000-pixel move is
        // far beyond the floor plan, so only the clamping decides where it lands.
        const QPoint grip(10, 10);
        QMouseEvent press(QEvent::MouseButtonPress, grip, t1->mapToGlobal(grip), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t1, &press);
        QMouseEvent move(QEvent::MouseMove, grip + QPoint(0, 3000), t1->mapToGlobal(grip + QPoint(0, 3000)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(t1, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, grip, t1->mapToGlobal(grip), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(t1, &release);
        const QWidget* footer = w.findChild<QWidget*>(QStringLiteral("pnl_unten"));
        QVERIFY(t1->y() > 400);
        // The table's bottom edge, in window coordinates, must not pass the footer's top; the
        // message prints both values if it does.
        QVERIFY2(t1->mapTo(&w, QPoint(0, t1->height())).y() <= footer->mapTo(&w, QPoint(0, 0)).y(),
                 qPrintable(QStringLiteral("%1 > %2")
                                .arg(t1->mapTo(&w, QPoint(0, t1->height())).y())
                                .arg(footer->mapTo(&w, QPoint(0, 0)).y())));
        QVERIFY(inView(t1));
        const int droppedAt = t1->y();
        // Closing the window writes the positions; the reader below checks what was stored.
        w.close();

        // Looking moved nothing: the far table keeps its place; the dragged one has its new one.
        Tdm_datenbank reader;
        reader.openMain();
        QSqlQuery q =
            Sql::run(reader.db(), QStringLiteral("select Tischnummer, XPosition, YPosition from "
                                                 "GastroObjekte where Tischnummer in (1, 5) order by 1"));
        QList<QPoint> stored;
        while (q.next())
            stored << QPoint(q.value(1).toInt(), q.value(2).toInt());
        // Table 1 keeps x 60 because it was only moved vertically; table 5 keeps its off-screen
        // place because scrolling to it moved nothing.
        QCOMPARE(stored, (QList<QPoint>{{60, droppedAt}, {1787, 906}}));
    }

    void brokenDatabaseLeavesAnEmptyWindowAndWritesNothing_data() {
        QTest::addColumn<QByteArray>("junk");
        QTest::newRow("text") << QByteArray("this is no database, just text that happens to sit here");
        QTest::newRow("zero bytes") << QByteArray();
    }
    void brokenDatabaseLeavesAnEmptyWindowAndWritesNothing()
    {
        QFETCH(QByteArray, junk);
        // Overwrites the database file with text or with zero bytes.
        QFile db(m_folder->file("ZanqVelmora.mdb"));
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(junk);
        db.close();
        // Stale journal files are removed so only the junk file decides what opening it does.
        QFile::remove(db.fileName() + "-wal");
        QFile::remove(db.fileName() + "-shm");
        Tdm_datenbank dm;
        expectPrinterWarning();
        // Two messages follow the optional printer warning: the connection message, then the error
        // handler's.
        m_prompter->expectMessage().expectMessage(); // the connection message, then the error handler
        Tfrm_tischeverwaltung w(dm);
        w.show();
        QTRY_VERIFY(w.startupRan());
        QVERIFY(w.isVisible());
        QVERIFY(m_prompter->shown().contains(Texts::get(QStringLiteral("sm_2"))));
        QVERIFY(m_prompter->shown().last().startsWith(QStringLiteral("EDatabaseError\r")));
        QVERIFY(w.findChildren<ttisch*>().isEmpty());
        w.close();
        // The file keeps its exact size, so nothing was written into it, and no journal file
        // appears.
        QCOMPARE(QFileInfo(db.fileName()).size(), qint64(junk.size()));
        QVERIFY(!QFile::exists(db.fileName() + "-wal"));
        const QString day = weekdayFolders().at(QDate::currentDate().dayOfWeek() % 7);
        // A failed start leaves no backup in today's weekday folder.
        QVERIFY(QDir(m_folder->file("Sicherungen/" + day)).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
