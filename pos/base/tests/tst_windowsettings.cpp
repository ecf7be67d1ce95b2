/*
 * Checks WindowSettings and IniStore against an ini file kept in a temporary directory.
 * Hand-written values must keep their meaning when read, and saving must leave untouched lines
 * byte for byte. Only keys that were set may be rewritten, and what IniStore writes must match
 * QSettings byte for byte. settingsFrom writes the given bytes to s.ini, points
 * ZANQVELMORA_SETTINGS at it and calls WindowSettings::reload() before building a WindowSettings
 * for group W with four defaults. Saving goes through the shared WindowSettings::store(), and
 * cleanup unsets the variable and reloads after every test so no test sees the previous one's
 * file.
 */
#include "WindowSettings.h"
#include <QSettings>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

class TestWindowSettings : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Every test that goes through settingsFrom shares this one file name, overwritten each time.
    QString iniPath() const { return m_dir.filePath(QStringLiteral("s.ini")); }
    QByteArray fileBytes() const
    {
        QFile f(iniPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    WindowSettings settingsFrom(const QByteArray& ini)
    {
        const QString path = iniPath();
        QFile f(path);
        // Truncate lets a shorter ini fully replace a longer one left by an earlier row.
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(ini);
        f.close();
        qputenv("ZANQVELMORA_SETTINGS", QFile::encodeName(path));
        WindowSettings::reload();
        // These defaults are what rows fall back to: "Vorgabe" for a missing ed.Text, 10 for an
        // sp.Value that is not a number or a file that cannot be read as ini.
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
        // A comma in a hand-written value must not split it: "10,7" stays one text, although
        // QSettings reads an unquoted comma as a list separator.
        QTest::newRow("decimal comma") << QByteArray("[W]\ned.Text=10,7\n") << "ed.Text" << QVariant("10,7");
        QTest::newRow("text with comma") << QByteArray("[W]\ned.Text=Hauptstraße 1, Top 3\n") << "ed.Text"
                                        << QVariant("Hauptstraße 1, Top 3");
        QTest::newRow("quoted text") << QByteArray("[W]\ned.Text=\"a,b\"\n") << "ed.Text" << QVariant("a,b");
        // Both "false" and "0" read as an unchecked flag.
        QTest::newRow("flag as word") << QByteArray("[W]\ncb.Checked=false\n") << "cb.Checked" << QVariant(false);
        QTest::newRow("flag as digit") << QByteArray("[W]\ncb.Checked=0\n") << "cb.Checked" << QVariant(false);
        QTest::newRow("number") << QByteArray("[W]\nsp.Value=15\n") << "sp.Value" << QVariant(15);
        QTest::newRow("number not a number") << QByteArray("[W]\nsp.Value=viel\n") << "sp.Value" << QVariant(10);
        // A single value under a list key still reads as a one-element list.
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

    // A file written by hand keeps every line the till did not change, byte for byte: the values,
    // the comments, the order and the blanks, also after the till saved another key.
    void handWrittenLinesSurviveSaving_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("expected");
        QTest::newRow("decimal comma") << QByteArray("ed.Text=10,7") << "10,7";
        QTest::newRow("comma and blanks") << QByteArray("ed.Text=Hauptstraße 1,  Top 3")
                                          << "Hauptstraße 1,  Top 3";
        QTest::newRow("semicolon") << QByteArray("ed.Text=Danke; bis bald") << "Danke; bis bald";
        QTest::newRow("quotes inside") << QByteArray("ed.Text=Gasthof \"Zum Adler\"; Wien")
                                       << "Gasthof \"Zum Adler\"; Wien";
        QTest::newRow("quoted as QSettings writes") << QByteArray("ed.Text=\"a,b; c\"") << "a,b; c";
        QTest::newRow("backslashes of a path") << QByteArray("ed.Text=C:\\Bilder\\raum1.png")
                                               << "C:\\Bilder\\raum1.png";
        QTest::newRow("blanks around the equals sign") << QByteArray("ed.Text =  10,7  ") << "10,7";
        QTest::newRow("empty") << QByteArray("ed.Text=") << "";
        QTest::newRow("umlauts") << QByteArray("ed.Text=Müller,Wien") << "Müller,Wien";
    }
    void handWrittenLinesSurviveSaving()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, expected);
        // The file has CRLF endings, a leading comment, a second group and a comma value there, so
        // the byte comparison below shows that all of these survive.
        const QByteArray before = "; written by hand\r\n[W]\r\n" + line + "\r\nsp.Value=15\r\n\r\n[Other]\r\nx=1,2\r\n";
        WindowSettings s = settingsFrom(before);
        QCOMPARE(s.text(QStringLiteral("ed.Text")), expected);

        // Setting a key to the text it already reads leaves its hand-written line as it was,
        // quoting and blanks included.
        s.setValue(QStringLiteral("ed.Text"), expected); // the same text set again
        s.setValue(QStringLiteral("sp.Value"), 16);
        // The new key is inserted after the group's last line, sp.Value, and ends with a plain
        // "\n" rather than the file's CRLF, as the expected bytes show.
        s.setValue(QStringLiteral("cb.Checked"), false); // a key the file did not have
        QVERIFY(WindowSettings::store().sync());
        QByteArray after = before;
        // This replacement must run first: once 15 becomes 16 the pattern with "\r\n" no longer
        // matches. Together the two turn "sp.Value=15\r\n" into
        // "sp.Value=16\r\ncb.Checked=false\n".
        after.replace("sp.Value=15\r\n", "sp.Value=15\r\ncb.Checked=false\n");
        after.replace("sp.Value=15", "sp.Value=16");
        QCOMPARE(fileBytes(), after);

        // After reload the same s must read back all three values from the saved file.
        WindowSettings::reload();
        QCOMPARE(s.text(QStringLiteral("ed.Text")), expected);
        QCOMPARE(s.number(QStringLiteral("sp.Value")), 16);
        QCOMPARE(s.checked(QStringLiteral("cb.Checked")), false);
    }

    // A key set to a new value replaces its own line only; a line edited by hand while the till ran
    // is kept, and a group the file lacks is added at its end.
    void savingChangesOnlyTheKeysSet()
    {
        WindowSettings s = settingsFrom("[W]\ned.Text=10,7\nsp.Value=15\n");
        s.setValue(QStringLiteral("ed.Text"), QStringLiteral("10,8"));
        {
            // The file is changed behind the store's back; the sync below must keep this appended
            // line rather than overwrite the file with what it read before.
            QFile f(iniPath());
            QVERIFY(f.open(QIODevice::Append));
            f.write("me.Lines=x, y\n");
        }
        WindowSettings other(QStringLiteral("Neu"), {{QStringLiteral("a.Text"), QString()}});
        other.setValue(QStringLiteral("a.Text"), QStringLiteral("1;2"));
        QVERIFY(WindowSettings::store().sync());
        // Values set by the till are written quoted, as "10,8" and "1;2" show; the untouched
        // sp.Value and the appended line stay, and the missing group Neu follows after a blank
        // line.
        QCOMPARE(fileBytes(), QByteArray("[W]\ned.Text=\"10,8\"\nsp.Value=15\nme.Lines=x, y\n\n[Neu]\na.Text=\"1;2\"\n"));
        WindowSettings::reload();
        QCOMPARE(s.text(QStringLiteral("ed.Text")), QStringLiteral("10,8"));
        // The hand-written "x, y" reads as two lines, the blank after the comma dropped.
        QCOMPARE(s.lines(QStringLiteral("me.Lines")), (QStringList{"x", "y"}));
        QCOMPARE(other.text(QStringLiteral("a.Text")), QStringLiteral("1;2"));
    }

    // What the till writes, QSettings reads alike, and what QSettings wrote the till reads alike:
    // older releases and the till share one file.
    void valuesAreWrittenAsQSettingsWritesThem_data()
    {
        // The rows cover characters QSettings escapes or quotes, text starting with an at sign,
        // lists, and values that are not text: bytes, a number, a decimal and a time.
        QTest::addColumn<QVariant>("value");
        QTest::newRow("text") << QVariant(QStringLiteral("Gasthof Adler"));
        QTest::newRow("comma") << QVariant(QStringLiteral("10,7"));
        QTest::newRow("semicolon and equals") << QVariant(QStringLiteral("a;b=c"));
        QTest::newRow("quotes and backslash") << QVariant(QStringLiteral("\"x\" C:\\Bilder"));
        QTest::newRow("blanks around") << QVariant(QStringLiteral("  7 "));
        QTest::newRow("control characters") << QVariant(QStringLiteral("a\tb\nc\r") + QChar(0) + QStringLiteral("1f"));
        QTest::newRow("umlauts and beyond") << QVariant(QStringLiteral("Müller € \U0001F37A"));
        QTest::newRow("at sign first") << QVariant(QStringLiteral("@ByteArray(x)"));
        QTest::newRow("empty text") << QVariant(QString());
        QTest::newRow("flag") << QVariant(true);
        QTest::newRow("number") << QVariant(3600000);
        QTest::newRow("decimal") << QVariant(10.7);
        QTest::newRow("lines") << QVariant(QStringList{"Anfangsbestand", "a, b", "@x", " c"});
        QTest::newRow("one line") << QVariant(QStringList{"nur"});
        QTest::newRow("bytes") << QVariant(QByteArray::fromHex("01d9d0cb000300002061623766ff"));
        QTest::newRow("time") << QVariant(QTime(23, 59, 59));
    }
    void valuesAreWrittenAsQSettingsWritesThem()
    {
        QFETCH(QVariant, value);
        const QString ours = m_dir.filePath(QStringLiteral("ours.ini"));
        const QString theirs = m_dir.filePath(QStringLiteral("theirs.ini"));
        // Both files are removed first, so neither write starts from an earlier row's content.
        QFile::remove(ours);
        QFile::remove(theirs);
        {
            // The braces end each writer before the files are compared; QSettings writes its file
            // when it is destroyed.
            IniStore store(ours);
            store.setValue(QStringLiteral("W/k"), value);
            QVERIFY(store.sync());
        }
        {
            QSettings qt(theirs, QSettings::IniFormat);
            qt.setValue(QStringLiteral("W/k"), value);
        }
        QFile a(ours), b(theirs);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
        // Read from a copy: QSettings answers from its cache for a file it wrote itself.
        const QString copy = m_dir.filePath(QStringLiteral("copy.ini"));
        QFile::remove(copy);
        QVERIFY(QFile::copy(theirs, copy));
        const IniStore read(copy);
        // isCanonical must accept what QSettings wrote, and decoded must give the same QVariant
        // that a fresh QSettings reads from the copy.
        QVERIFY(read.isCanonical(QStringLiteral("W/k")));
        QCOMPARE(read.decoded(QStringLiteral("W/k")), QSettings(copy, QSettings::IniFormat).value("W/k"));
    }
};

QTEST_GUILESS_MAIN(TestWindowSettings)
#include "tst_windowsettings.moc"
