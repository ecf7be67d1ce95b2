#include "WindowSettings.h"
#include <QTemporaryDir>
#include <QtTest>

class TestWindowSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    WindowSettings settingsFrom(const QByteArray& ini)
    {
        const QString path = m_dir.filePath(QStringLiteral("s.ini"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ini);
        f.close();
        qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(path));
        WindowSettings::reload();
        return WindowSettings(QStringLiteral("W"), {{QStringLiteral("ed.Text"), QStringLiteral("Vorgabe")},
                                                    {QStringLiteral("cb.Checked"), true},
                                                    {QStringLiteral("sp.Value"), 10},
                                                    {QStringLiteral("me.Lines"), QStringList{"a", "b"}}});
    }

private Q_SLOTS:
    void cleanup()
    {
        qunsetenv("ZANQVELMORA_SETTINGS");
        WindowSettings::reload();
    }

    void handWrittenValuesKeepTheirMeaning_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("missing key keeps default") << QByteArray("[W]\n") << "ed.Text" << QVariant("Vorgabe");
        QTest::newRow("decimal comma") << QByteArray("[W]\ned.Text=10,7\n") << "ed.Text" << QVariant("10,7");
        QTest::newRow("text with comma") << QByteArray("[W]\ned.Text=Hauptstraße 1, Top 3\n") << "ed.Text"
                                        << QVariant("Hauptstraße 1, Top 3");
        QTest::newRow("quoted text") << QByteArray("[W]\ned.Text=\"a,b\"\n") << "ed.Text" << QVariant("a,b");
        QTest::newRow("flag as word") << QByteArray("[W]\ncb.Checked=false\n") << "cb.Checked" << QVariant(false);
        QTest::newRow("flag as digit") << QByteArray("[W]\ncb.Checked=0\n") << "cb.Checked" << QVariant(false);
        QTest::newRow("number") << QByteArray("[W]\nsp.Value=15\n") << "sp.Value" << QVariant(15);
        QTest::newRow("number not a number") << QByteArray("[W]\nsp.Value=viel\n") << "sp.Value" << QVariant(10);
        QTest::newRow("one line list") << QByteArray("[W]\nme.Lines=nur\n") << "me.Lines"
                                       << QVariant(QStringList{"nur"});
        QTest::newRow("garbage file") << QByteArray("\x01\x02[[[=\n\xff") << "sp.Value" << QVariant(10);
    }
    void handWrittenValuesKeepTheirMeaning()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        const WindowSettings s = settingsFrom(ini);
        QCOMPARE(s.value(key), expected);
    }
};

QTEST_GUILESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
