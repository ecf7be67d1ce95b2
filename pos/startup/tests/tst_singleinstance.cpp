#include "SingleInstance.h"
#include <QtTest>

class TestSingleInstance : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path())); }

    void secondInstanceIsRefusedUntilTheFirstEnds()
    {
        auto first = std::make_unique<SingleInstance>(QStringLiteral("velmora-test"));
        QVERIFY(first->acquire());
        SingleInstance second(QStringLiteral("velmora-test"));
        QVERIFY(!second.acquire());
        first.reset();
        QVERIFY(second.acquire());
    }

    void lockOfACrashedInstanceIsTakenOver()
    {
        SingleInstance probe(QStringLiteral("velmora-crashed"));
        // A lock left by a process that no longer exists (pid beyond the kernel's pid range).
        QFile lock(probe.lockPath());
        QVERIFY(lock.open(QIODevice::WriteOnly));
        lock.write(QByteArray("99999999") + "\nzanqvelmora\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
        lock.close();
        QVERIFY(probe.acquire());
    }

private:
    QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
