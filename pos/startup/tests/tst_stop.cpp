// The till stopped by real signals from the outside (a system shutdown, the session ending) while it
// shows a window: each run is a process of its own (the till's program with a few test hooks), the
// signal is sent when the window shows, and the process must end within 10 s with a consistent
// audit log: "KASSENSTART" followed by the closing sequence, or nothing at all.
#include "MainWindowSettings.h"
#include "Schema.h"
#include "SingleInstance.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {
using Signals = QList<int>;

// One run of the till in a process of its own, on a program folder of the test.
class TillProcess {
public:
    TillProcess(const TempProgramFolder& folder, const QString& runtimeDir, const QStringList& arguments,
                bool hidePrinters) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("ZANQVELMORA_HOME"), folder.path());
        env.insert(QStringLiteral("ZANQVELMORA_SETTINGS"), folder.file(QStringLiteral("settings.ini")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
        // No printer server to ask: the till finds no printer and warns.
        if (hidePrinters)
            env.insert(QStringLiteral("CUPS_SERVER"), folder.file(QStringLiteral("kein-cups.sock")));
        m_process.setProcessEnvironment(env);
        m_process.setProgram(QStringLiteral(ZV_STOPHARNESS));
        m_process.setArguments(arguments);
        m_process.start();
    }
    ~TillProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // Waits until a line of standard error starts with marker; false after timeoutMs.
    bool waitFor(const QByteArray& marker, int timeoutMs = 30000) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            m_err += m_process.readAllStandardError();
            for (const QByteArray& line : m_err.split('\n'))
                if (line.startsWith(marker)) return true;
            if (m_process.state() == QProcess::NotRunning || t.elapsed() >= timeoutMs) return false;
            m_process.waitForReadyRead(100);
        }
    }
    void send(int signal) { ::kill(static_cast<pid_t>(m_process.processId()), signal); }
    bool waitForEnd(int timeoutMs) {
        const bool ended = m_process.waitForFinished(timeoutMs);
        m_err += m_process.readAllStandardError();
        return ended;
    }
    QProcess& process() { return m_process; }
    QString errors() const { return QString::fromUtf8(m_err); }

private:
    QProcess m_process;
    QByteArray m_err;
};
} // namespace

class TestStop : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_runtime;

    QStringList backups() {
        QStringList all;
        for (const QString& day : weekdayFolders())
            all << QDir(m_folder->file("Sicherungen/" + day)).entryList({"*.cab"}, QDir::Files);
        return all;
    }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<TempProgramFolder>();
        m_runtime = std::make_unique<QTemporaryDir>();
        QFile::setPermissions(m_runtime->path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        mainWindowSettings().setValue(QStringLiteral("cb_ersterstart.Checked"), false);
    }
    void cleanup() {
        m_folder.reset();
        m_runtime.reset();
    }

    // What the till writes holds sales, keys and counters: the databases with their log files, the
    // backups and the folder they lie in are its user's alone, also where an older installation left
    // them readable by all. Files others read (templates, language files, help pages) keep their modes.
    void whatTheTillWritesIsItsUsersAlone() {
        const auto everyone = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                              QFileDevice::ReadOther;
        const auto folders = everyone | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
        const QStringList shared{"Reports/EpsonBonGastro.html", "Deutsch.ini", "HTML/index.html"};
        const QString oldBackup = QStringLiteral("Sicherungen/ZanqVelmora010120261100.cab");
        for (const QString& name : shared + QStringList{oldBackup}) {
            QVERIFY(QDir().mkpath(QFileInfo(m_folder->file(name)).absolutePath()));
            QFile f(m_folder->file(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
            f.close();
            QVERIFY(f.setPermissions(everyone));
        }
        for (const QString& name : {"ZanqVelmora.mdb", "ZanqVelmora_Lokal.mdb"})
            QVERIFY(QFile::setPermissions(m_folder->file(name), everyone));
        QVERIFY(QFile::setPermissions(m_folder->file("Sicherungen"), folders));
        const auto private_ = [](const QString& path) {
            return QFile::exists(path) && (int(QFile::permissions(path)) & 0x0077) == 0;
        };

        WindowSettings::store().sync();
        TillProcess till(*m_folder, m_runtime->path(), {"--accept-printer-warning"}, false);
        QVERIFY2(till.waitFor("STARTED"), qPrintable(till.errors()));
        // New files of the till and of the programs it starts are created for its user alone.
        QFile status(QStringLiteral("/proc/%1/status").arg(till.process().processId()));
        QVERIFY(status.open(QIODevice::ReadOnly));
        QVERIFY(status.readAll().contains("\nUmask:\t0077\n"));
        for (const char* name : {"ZanqVelmora.mdb", "ZanqVelmora.mdb-wal", "ZanqVelmora.mdb-shm",
                                 "ZanqVelmora_Lokal.mdb", "ZanqVelmora_Lokal.mdb-wal"})
            QVERIFY2(private_(m_folder->file(QLatin1String(name))), name);
        till.send(SIGTERM);
        QVERIFY2(till.waitForEnd(10000), qPrintable(till.errors()));

        QCOMPARE(backups().size(), 1);
        QVERIFY(private_(m_folder->file("Sicherungen")));
        QVERIFY(private_(m_folder->file(oldBackup)));
        for (const QString& day : weekdayFolders()) {
            const QString folder = m_folder->file("Sicherungen/" + day);
            QVERIFY2(private_(folder), qPrintable(folder));
            for (const QString& cab : QDir(folder).entryList({"*.cab"}, QDir::Files))
                QVERIFY2(private_(folder + '/' + cab), qPrintable(cab));
        }
        for (const QString& name : shared)
            QCOMPARE(QFile::permissions(m_folder->file(name)) & everyone, everyone);
    }

    void stopFromAnyWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<bool>("hidePrinters");
        QTest::addColumn<QByteArray>("shown");
        QTest::addColumn<Signals>("signals");
        QTest::addColumn<QStringList>("audit");
        const QStringList running{"KASSENSTART", "KASSENENDE"};
        const QStringList ownWindow{"KASSENSTART", "Testfenster geschlossen", "KASSENENDE"};
        const QStringList go{"--accept-printer-warning"};
        QTest::newRow("nothing open")
            << go << QStringList() << false << QByteArray("STARTED") << Signals{SIGTERM} << running;
        QTest::newRow("sale window open")
            << (go + QStringList{"--open-table", "3"}) << QStringList() << false
            << QByteArray("SHOWN Tfrm_barverkauf_g") << Signals{SIGTERM} << running;
        QTest::newRow("a modal window of its own")
            << (go + QStringList{"--open-modal"}) << QStringList() << false
            << QByteArray("SHOWN QDialog Testfenster") << Signals{SIGTERM} << ownWindow;
        QTest::newRow("main window closed under the sale window")
            << (go + QStringList{"--open-table", "3", "--close-main"}) << QStringList() << false
            << QByteArray("SHOWN Tfrm_barverkauf_g") << Signals{} << running;
        QTest::newRow("main window closed under a modal window of its own")
            << (go + QStringList{"--open-modal", "--close-main"}) << QStringList() << false
            << QByteArray("SHOWN QDialog Testfenster") << Signals{} << ownWindow;
        QTest::newRow("message box") << (go + QStringList{"--message"}) << QStringList() << false
                                     << QByteArray("SHOWN QMessageBox Testmeldung") << Signals{SIGTERM}
                                     << running;
        QTest::newRow("twice in a row")
            << (go + QStringList{"--open-modal"}) << QStringList() << false
            << QByteArray("SHOWN QDialog Testfenster") << Signals{SIGTERM, SIGTERM} << ownWindow;
        QTest::newRow("the session ends (SIGHUP)")
            << (go + QStringList{"--open-modal"}) << QStringList() << false
            << QByteArray("SHOWN QDialog Testfenster") << Signals{SIGHUP} << ownWindow;
        QTest::newRow("Ctrl+C (SIGINT)")
            << (go + QStringList{"--message"}) << QStringList() << false
            << QByteArray("SHOWN QMessageBox Testmeldung") << Signals{SIGINT} << running;
        // During the start-up: the start-up ends without further questions. Stopped at the PIN or
        // the printer warning, nothing was started and nothing is written; stopped at the country
        // dialog, the start-up completes and the closing sequence follows.
        QTest::newRow("country dialog") << go << QStringList{"cb_ersterstart.Checked=true"} << false
                                        << QByteArray("SHOWN Tfrm_land") << Signals{SIGTERM} << running;
        QTest::newRow("PIN") << go << QStringList{"cb_login.Checked=true"} << false
                             << QByteArray("SHOWN QInputDialog") << Signals{SIGTERM} << QStringList();
        QTest::newRow("printer warning") << QStringList() << QStringList() << true
                                         << QByteArray("SHOWN QMessageBox Bitte einen Standarddrucker")
                                         << Signals{SIGTERM} << QStringList();
        QTest::newRow("country dialog, twice")
            << go << QStringList{"cb_ersterstart.Checked=true"} << false << QByteArray("SHOWN Tfrm_land")
            << Signals{SIGTERM, SIGTERM} << running;
    }
    void stopFromAnyWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, settings);
        QFETCH(bool, hidePrinters);
        QFETCH(QByteArray, shown);
        QFETCH(Signals, signals);
        QFETCH(QStringList, audit);
        for (const QString& s : settings) {
            const QStringList kv = s.split('=');
            mainWindowSettings().setValue(kv[0], kv[1] == QLatin1String("true"));
        }
        WindowSettings::store().sync();

        TillProcess till(*m_folder, m_runtime->path(), arguments, hidePrinters);
        if (!till.waitFor(shown)) {
            if (hidePrinters && till.waitFor("STARTED", 0))
                QSKIP("a printer is reachable here despite the hidden printer server");
            QFAIL(qPrintable("never shown: " + shown + "\n" + till.errors()));
        }
        QElapsedTimer took;
        took.start();
        for (const int s : signals)
            till.send(s);
        QVERIFY2(till.waitForEnd(10000), qPrintable(till.errors()));
        QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));
        QCOMPARE(till.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(till.process().exitCode(), 0);
        // Nothing ran on a closed connection, nothing was left to an error box.
        QVERIFY2(!till.errors().contains(QLatin1String("unhandled error")), qPrintable(till.errors()));
        QVERIFY2(!till.errors().contains(QLatin1String("Keine Verbindung")), qPrintable(till.errors()));

        QCOMPARE(m_folder->auditEntries(), audit);
        QCOMPARE(backups().size(), audit.contains(QLatin1String("KASSENENDE")) ? 1 : 0);
        // The next start is not blocked by the one that ended.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime->path()));
        SingleInstance next(QStringLiteral("velmora"));
        QVERIFY(next.acquire());
        // Stopped before anyone chose a country: the dialog comes again at the next start.
        WindowSettings::reload();
        if (settings.contains(QLatin1String("cb_ersterstart.Checked=true")))
            QVERIFY(mainWindowSettings().checked(QStringLiteral("cb_ersterstart.Checked")));
    }
};

QTEST_GUILESS_MAIN(TestStop)
#include "tst_stop.moc"
