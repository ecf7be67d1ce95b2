#include "AppState.h"
#include "MainWindowSettings.h"
#include "Schema.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TerminationSignals.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Tfrm_barverkauf_g.h"
#include "Tfrm_tischeverwaltung.h"
#include "ttisch.h"
#include <QPrinterInfo>
#include <QtTest>
#include <csignal>

class TestMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<ScriptedPrompter> m_prompter;

    static bool noPrinter()
    {
        return QPrinterInfo::defaultPrinterName().isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty();
    }
    // Without any printer the window warns at creation and again when the start-up begins.
    void expectPrinterWarnings(int count)
    {
        if (noPrinter())
            for (int i = 0; i < count; ++i) m_prompter->expectMessage();
    }
    QStringList audit() { return m_folder->auditEntries(); }

private Q_SLOTS:
    void init()
    {
        m_folder = std::make_unique<TempProgramFolder>();
        m_prompter = std::make_unique<ScriptedPrompter>();
        AppState::instance() = AppState();
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), false);
    }
    void cleanup()
    {
        QVERIFY2(m_prompter->unexpected().isEmpty(), qPrintable(m_prompter->unexpected().join(" | ")));
        m_prompter.reset();
        m_folder.reset();
    }

    void startsOnTheSampleAndClosesOnSigterm()
    {
        Tdm_datenbank dm;
        expectPrinterWarnings(2);
        Tfrm_tischeverwaltung w(dm);
        Tfrm_barverkauf_g sale(&w);
        w.setSaleWindow(&sale);
        installTerminationHandler();
        setTerminationTarget(&w);
        w.show();
        QTRY_VERIFY(w.startupRan());
        QCOMPARE(w.startupResult(), StartupResult::Completed);
        QCOMPARE(w.windowTitle(), Texts::get(QStringLiteral("lbl_tischeverwaltung")));
        QVERIFY(w.findChildren<ttisch*>().size() >= 12);
        QCOMPARE(audit(), QStringList{"KASSENSTART"});

        ::raise(SIGTERM);
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(audit(), (QStringList{"KASSENSTART", "KASSENENDE"}));
        const QString day = weekdayFolders().at(QDate::currentDate().dayOfWeek() % 7);
        QCOMPARE(QDir(m_folder->file("Sicherungen/" + day)).entryList({"*.cab"}, QDir::Files).size(), 1);
        setTerminationTarget(nullptr);
    }

    void brokenDatabaseLeavesAnEmptyWindowAndWritesNothing_data()
    {
        QTest::addColumn<QByteArray>("junk");
        QTest::newRow("text") << QByteArray("this is no database, just text that happens to sit here");
        QTest::newRow("zero bytes") << QByteArray();
    }
    void brokenDatabaseLeavesAnEmptyWindowAndWritesNothing()
    {
        QFETCH(QByteArray, junk);
        QFile db(m_folder->file("ZanqVelmora.mdb"));
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        db.write(junk);
        db.close();
        QFile::remove(db.fileName() + "-wal");
        QFile::remove(db.fileName() + "-shm");
        Tdm_datenbank dm;
        expectPrinterWarnings(2);
        m_prompter->expectMessage().expectMessage(); // the connection message, then the error handler
        Tfrm_tischeverwaltung w(dm);
        w.show();
        QTRY_VERIFY(w.startupRan());
        QVERIFY(w.isVisible());
        QVERIFY(m_prompter->shown().contains(Texts::get(QStringLiteral("sm_2"))));
        QVERIFY(m_prompter->shown().last().startsWith(QStringLiteral("EDatabaseError\r")));
        QVERIFY(w.findChildren<ttisch*>().isEmpty());
        w.close();
        QCOMPARE(QFileInfo(db.fileName()).size(), qint64(junk.size()));
        QVERIFY(!QFile::exists(db.fileName() + "-wal"));
        const QString day = weekdayFolders().at(QDate::currentDate().dayOfWeek() % 7);
        QVERIFY(QDir(m_folder->file("Sicherungen/" + day)).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
