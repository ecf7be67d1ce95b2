/*
 * Tests the settings store behind the till's windows, along with the functions that read and write
 * it: VAT rates, first-start defaults per country, PIN hashing and checking, printer fallbacks,
 * the sale-window save into the database, and the owner-only file modes of the settings file and
 * the TSE credentials. Each test starts from a fresh TempProgramFolder created in init and dropped
 * in cleanup. cleanup also restores the C locale, because firstStartDefaults changes the default
 * locale. Values are set through mainWindowSettings or saleWindowSettings and read back with text,
 * number, checked or lines. Tests that inspect the file call WindowSettings::store().sync() first,
 * so the file holds what was just set.
 */
#include "Errors.h"
#include "Languages.h"
#include "Login.h"
#include "MainWindowSettings.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "TseCredentials.h"
#include "VatRates.h"
#include <QFile>
#include <QtTest>

class TestSettings : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

    // Writes the four VAT fields A to D as raw text, so the tests can hand ReadVatRates exactly
    // the strings a user or an installer might leave behind.
    static void setVat(const QString& a, const QString& b, const QString& c, const QString& d) {
        WindowSettings& s = mainWindowSettings();
        s.setValue(QStringLiteral("ed_mwst_a.Text"), a);
        s.setValue(QStringLiteral("ed_mwst_b.Text"), b);
        s.setValue(QStringLiteral("ed_mwst_c.Text"), c);
        s.setValue(QStringLiteral("ed_mwst_d.Text"), d);
    }

private Q_SLOTS:
    // Each test gets its own program folder, so a value stored by one test never reaches the next.
    void init() { m_folder = std::make_unique<TempProgramFolder>(false); }
    void cleanup() {
        // Undoes the QLocale::setDefault in firstStartDefaults. Without it, later tests would
        // format and parse numbers in the last row's locale.
        QLocale::setDefault(QLocale::c());
        m_folder.reset();
    }

    void storedValuesSurviveRestart() {
        mainWindowSettings().setValue(QStringLiteral("ed_firma.Text"), QStringLiteral("Gasthof Adler"));
        saleWindowSettings().setValue(QStringLiteral("ed_zeitaktualisieren.Value"), 500);
        // The sync must come before reload; otherwise reload would read a file that does not yet
        // hold the two values.
        WindowSettings::store().sync();
        WindowSettings::reload();
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_firma.Text")), QStringLiteral("Gasthof Adler"));
        QCOMPARE(saleWindowSettings().number(QStringLiteral("ed_zeitaktualisieren.Value")), 500);
        // A key that was never written still reads as its default after the reload, so the reload
        // keeps the defaults and does not replace them with the file alone.
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_strasse.Text")),
                 QStringLiteral("Your Streetname"));
    }

    void unreadableSettingsFileGivesDefaults() {
        QFile f(WindowSettings::storePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length of 28 is passed explicitly because the data holds NUL bytes, at which a
        // C-string write would stop.
        f.write("\x00\xff[[[Tfrm_tischeverwaltung\n=\n\x01\x02garbage===\n[", 28);
        f.close();
        WindowSettings::reload();
        // Whatever the file holds, it must not yield values: every key read here comes back as its
        // built-in default, and ReadVatRates then works on the default C rate of 10.7.
        QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_mwst_a.Text")), QStringLiteral("19"));
        QVERIFY(mainWindowSettings().checked(QStringLiteral("cb_ersterstart.Checked")));
        QCOMPARE(saleWindowSettings().lines(QStringLiteral("me_vorgangentnahmen.Lines")).size(), 5);
        const VatRates v = ReadVatRates();
        QCOMPARE(v.C, 10.7);
    }

    void presetWrittenByHandIsRead() {
        // The form an unattended installation writes before the first start.
        QFile f(WindowSettings::storePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The literal is split right after each UTF-8 escape because the next letter, 'e', is a
        // hex digit and would otherwise be read as part of the escape.
        f.write("[Tfrm_tischeverwaltung]\n"
                "; language and country\n"
                "rg_sprache.ItemIndex=1\n"
                "cb_ersterstart.Checked=false\n"
                "ed_mwst_a.Text=20\n"
                "ed_mwst_c.Text=\"10,7\"\n"
                "ed_mwst_b.Text=2,5\n"
                "ed_mwst_d.Text=\n"
                "ed_firma.Text=\"Gasthof Adler, Wien\"\n"
                "ed_strasse.Text=Hauptstra\xc3\x9f"
                "e 1\n"
                "ed_ort.Text=  M\xc3\xbcller,Wien  \n"
                "ed_telefon.Text=Hauptstra\xc3\x9f"
                "e 1,  Top 3\n"
                "ed_floskel1.Text=Danke, bis bald,\n"
                "cb_telefon.Checked=false\n"
                "[Tfrm_barverkauf_g]\n"
                "ed_floskel2.Text=not this group, not this key\n");
        f.close();
        WindowSettings::reload();
        const WindowSettings& s = mainWindowSettings();
        // The test expects the values written by hand to be read, in particular the quoted "10,7"
        // and the empty D field.
        QCOMPARE(s.number(QStringLiteral("rg_sprache.ItemIndex")), 1);
        QVERIFY(!s.checked(QStringLiteral("cb_ersterstart.Checked")));
        QCOMPARE(s.text(QStringLiteral("ed_firma.Text")), QStringLiteral("Gasthof Adler, Wien"));
        QCOMPARE(s.text(QStringLiteral("ed_strasse.Text")), QStringLiteral("Hauptstraße 1"));
        // Unquoted commas: the value exactly as written, blanks inside kept.
        QCOMPARE(s.text(QStringLiteral("ed_ort.Text")), QStringLiteral("Müller,Wien"));
        QCOMPARE(s.text(QStringLiteral("ed_telefon.Text")), QStringLiteral("Hauptstraße 1,  Top 3"));
        QCOMPARE(s.text(QStringLiteral("ed_floskel1.Text")), QStringLiteral("Danke, bis bald,"));
        // ed_floskel2 appears only under another group, so it reads as its default: keys count
        // only within the group they belong to.
        QCOMPARE(s.text(QStringLiteral("ed_floskel2.Text")), QStringLiteral("See you again"));
        QVERIFY(!s.checked(QStringLiteral("cb_telefon.Checked")));
        const VatRates v = ReadVatRates();
        // The quoted, the comma-separated and the empty VAT texts give 10.7, 2.5 and 0; an empty
        // field reads as 0.
        QCOMPARE(QList<double>({v.A, v.B, v.C, v.D}), QList<double>({20, 2.5, 10.7, 0}));
    }

    // Each row gives the four field texts and the rates that ReadVatRates must derive from them.
    // Both separators are accepted, surrounding blanks are ignored, and a blank field reads as 0;
    // for example " 7,7 " gives 7.7 and "  " gives 0.
    void vatRates_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<double>>("rates");
        QTest::newRow("delivered, decimal comma")
            << QStringList{"19", "7", "10,7", "0"} << QList<double>{19, 7, 10.7, 0};
        QTest::newRow("decimal point")
            << QStringList{"20", "10", "10.7", "0"} << QList<double>{20, 10, 10.7, 0};
        QTest::newRow("empty D reads 0")
            << QStringList{"19", "7", "10,7", ""} << QList<double>{19, 7, 10.7, 0};
        QTest::newRow("blanks around")
            << QStringList{" 7,7 ", "3.7", "  ", "2,5"} << QList<double>{7.7, 3.7, 0, 2.5};
    }
    void vatRates() {
        QFETCH(QStringList, fields);
        QFETCH(QList<double>, rates);
        setVat(fields[0], fields[1], fields[2], fields[3]);
        const VatRates v = ReadVatRates();
        // ReadVatRates must not only give the numbers but also mark the result valid in every row.
        QVERIFY(v.valid);
        QCOMPARE(QList<double>({v.A, v.B, v.C, v.D}), rates);
    }

    // Each row places one bad text in field C while the other three fields stay valid, so the
    // exception can only come from that text.
    void vatRateThatIsNoNumberRaises_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("letters") << QStringLiteral("abc");
        QTest::newRow("trailing letters") << QStringLiteral("19%");
        QTest::newRow("two separators") << QStringLiteral("10,7,1");
        QTest::newRow("not finite") << QStringLiteral("inf");
    }
    void vatRateThatIsNoNumberRaises() {
        QFETCH(QString, text);
        setVat(QStringLiteral("19"), QStringLiteral("7"), text, QStringLiteral("0"));
        // A text that is no number must raise EConvertError, not be read as 0 the way an empty
        // field is.
        QVERIFY_THROWS_EXCEPTION(EConvertError, ReadVatRates());
    }

    // Each row gives a country index, the default locale during the call, and the currency,
    // farewell and VAT texts expected afterwards. "old" and the rates 1 to 4 are what the test
    // writes beforehand, so they show where ApplyFirstStartDefaults leaves a field alone: rates
    // are replaced only for indexes 0 to 2, and the farewell is kept for indexes 3, 7 and 8.
    void firstStartDefaults_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("farewell1");
        QTest::addColumn<QStringList>("rates");
        const QStringList unchanged{"1", "2", "3", "4"};
        QTest::newRow("Deutsch, German locale")
            << 0 << "de_DE"
            << "€"
            << "Danke für ihren Besuch" << QStringList{"19", "7", "10,7", "0"};
        QTest::newRow("Deutsch, C locale") << 0 << "C"
                                           << "€"
                                           << "Danke für ihren Besuch" << QStringList{"19", "7", "10.7", "0"};
        QTest::newRow("Österreich") << 1 << "de_AT"
                                    << "€"
                                    << "Danke für ihren Besuch" << QStringList{"20", "10", "13", "0"};
        QTest::newRow("Schweiz") << 2 << "de_CH"
                                 << "€"
                                 << "Danke für ihren Besuch" << QStringList{"7.7", "3.7", "2.5", "0"};
        QTest::newRow("English keeps rates and farewell") << 3 << "en_GB"
                                                          << "USD"
                                                          << "old" << unchanged;
        QTest::newRow("Español") << 4 << "es_ES"
                                 << "€"
                                 << "Gracias por su visita" << unchanged;
        QTest::newRow("Italian") << 5 << "it_IT"
                                 << "€"
                                 << "Grazie per aver visitato" << unchanged;
        QTest::newRow("France") << 6 << "fr_FR"
                                << "€"
                                << "Merci de votre visite" << unchanged;
        QTest::newRow("Greece") << 7 << "el_GR"
                                << "USD"
                                << "old" << unchanged;
        QTest::newRow("Selftranslation") << 8 << "C"
                                         << "USD"
                                         << "old" << unchanged;
    }
    void firstStartDefaults() {
        QFETCH(int, index);
        QFETCH(QString, locale);
        QFETCH(QString, currency);
        QFETCH(QString, farewell1);
        QFETCH(QStringList, rates);
        // The locale is set before the call because the decimal separator the defaults are written
        // with depends on it, as the first two rows show ("10,7" against "10.7").
        QLocale::setDefault(QLocale(locale));
        WindowSettings& s = mainWindowSettings();
        s.setValue(QStringLiteral("ed_floskel1.Text"), QStringLiteral("old"));
        // The marker values have to be in place before the call, so that an unchanged field can be
        // told apart from one that was overwritten.
        setVat(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"));
        ApplyFirstStartDefaults(index);
        QCOMPARE(s.text(QStringLiteral("ed_waehrung.Text")), currency);
        QCOMPARE(s.text(QStringLiteral("ed_floskel1.Text")), farewell1);
        const QStringList stored{
            s.text(QStringLiteral("ed_mwst_a.Text")), s.text(QStringLiteral("ed_mwst_b.Text")),
            s.text(QStringLiteral("ed_mwst_c.Text")), s.text(QStringLiteral("ed_mwst_d.Text"))};
        // The separator is the locale's: de_DE writes "10,7", de_CH and C a point.
        QCOMPARE(stored, rates);
        // Whichever separator was written, the stored rates must read back as valid.
        QVERIFY(ReadVatRates().valid);
    }

    // Each row checks one entered PIN twice: before and after the configured PIN is set to 8520.
    // Setting a new PIN must end the delivered one, while the master PIN keeps working. An empty
    // entry, a wrong PIN and the master PIN with a trailing blank never match, so entries are
    // compared without trimming.
    void pinCheck_data() {
        QTest::addColumn<QString>("entered");
        QTest::addColumn<bool>("before");
        QTest::addColumn<bool>("afterChange");
        QTest::newRow("delivered configured PIN") << "1234" << true << false;
        QTest::newRow("master PIN") << "4711" << true << true;
        QTest::newRow("new configured PIN") << "8520" << false << true;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("wrong") << "0000" << false << false;
        QTest::newRow("master with blank") << "4711 " << false << false;
    }
    void pinCheck() {
        QFETCH(QString, entered);
        QFETCH(bool, before);
        QFETCH(bool, afterChange);
        QCOMPARE(CheckPin(entered), before);
        // The change must succeed for the second check to mean anything.
        QVERIFY(SetConfiguredPin(QStringLiteral("8520")));
        QCOMPARE(CheckPin(entered), afterChange);
    }

    void pinIsNeverStoredInTheClear() {
        QVERIFY(SetConfiguredPin(QStringLiteral("97531")));
        // An empty PIN is refused, and the hash from the line above must remain, as the file check
        // below shows.
        QVERIFY(!SetConfiguredPin(QString()));
        WindowSettings::store().sync();
        QFile f(WindowSettings::storePath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY(text.contains("ed_login.Hash"));
        // No value is the PIN (the hash's hex digits may happen to hold its digits somewhere).
        for (const QByteArray& line : text.split('\n'))
            QVERIFY2(!line.endsWith("=97531") && !line.contains("=\"97531"), line.constData());
        const QString stored = mainWindowSettings().text(QStringLiteral("ed_login.Hash"));
        // The stored value names its scheme as a prefix, and VerifyPinHash accepts the PIN against
        // it.
        QVERIFY(stored.startsWith(QLatin1String("pbkdf2-sha256$")));
        QVERIFY(VerifyPinHash(QStringLiteral("97531"), stored));
        // Two hashes of one PIN differ by their salt.
        QVERIFY(HashPin(QStringLiteral("97531")) != HashPin(QStringLiteral("97531")));
    }

    void changedMasterPinReplacesTheDelivered() {
        QVERIFY(SetMasterPin(QStringLiteral("2468")));
        // After SetMasterPin, the new master PIN is accepted and the delivered master PIN 4711 is
        // rejected.
        QVERIFY(CheckPin(QStringLiteral("2468")));
        QVERIFY(!CheckPin(QStringLiteral("4711")));
    }

    void malformedHashNeverMatches() {
        // A hash field that holds the PIN itself, with no scheme prefix, must not match that PIN.
        mainWindowSettings().setValue(QStringLiteral("ed_login.Hash"), QStringLiteral("1234"));
        QVERIFY(!CheckPin(QStringLiteral("1234")));
        // A text that looks like the scheme but holds zeros must not match an empty PIN either.
        QVERIFY(!VerifyPinHash(QString(), QStringLiteral("pbkdf2-sha256$0$00$00")));
    }

    void saleWindowSaveWritesTillIdAndRksvFlag() {
        Tdm_datenbank dm;
        dm.openMain();
        saleWindowSettings().setValue(QStringLiteral("ed_kassenID.Text"), QStringLiteral("KASSE7"));
        // The switch is a bool in the settings, and the record is expected to store it as the
        // number 1 or 0.
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), true);
        SaveSaleWindowSettings(dm);
        TEinstellungen e = dm.ReadSettingsRecord();
        QCOMPARE(e.KassenID, QStringLiteral("KASSE7"));
        QCOMPARE(e.RKSV, 1);
        saleWindowSettings().setValue(QStringLiteral("sw_rksv2017.StateOn"), false);
        // The second save with the switch off shows that the saved value follows the setting and
        // does not stay at 1.
        SaveSaleWindowSettings(dm);
        QCOMPARE(dm.ReadSettingsRecord().RKSV, 0);
    }

    void emptyPrinterChoicesAreRestored() {
        WindowSettings& s = mainWindowSettings();
        // Only the second printer's three choices are emptied; the first printer's paper is set to
        // a value that must survive.
        for (const char* k : {"cb_drucker2.Text", "cb_papier2.Text", "cb_zufuhr2.Text"})
            s.setValue(QLatin1String(k), QString());
        s.setValue(QStringLiteral("cb_papier1.Text"), QStringLiteral("A4"));
        // Empty printer and input-bin choices are expected to become "Default", and an empty paper
        // "Custom".
        RestoreEmptyPrinterChoices();
        QCOMPARE(s.text(QStringLiteral("cb_drucker2.Text")), QStringLiteral("Default"));
        QCOMPARE(s.text(QStringLiteral("cb_papier2.Text")), QStringLiteral("Custom"));
        QCOMPARE(s.text(QStringLiteral("cb_zufuhr2.Text")), QStringLiteral("Default"));
        QCOMPARE(s.text(QStringLiteral("cb_papier1.Text")), QStringLiteral("A4"));
    }

    // Covers both ways the file can come to exist: created by the till, or prepared beforehand
    // with read access for group and others.
    void settingsFileIsReadableByItsOwnerOnly_data() {
        QTest::addColumn<bool>("existed");
        QTest::newRow("created by the till") << false;
        QTest::newRow("prepared readable by all") << true;
    }
    void settingsFileIsReadableByItsOwnerOnly() {
        QFETCH(bool, existed);
        const QString path = WindowSettings::storePath();
        const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                               QFileDevice::WriteOther;
        if (existed) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[Tfrm_tischeverwaltung]\ned_firma.Text=Adler\n");
            f.close();
            // The permissions are widened by hand, so the test can see whether the rewrite narrows
            // them again.
            QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        }
        WindowSettings::reload();
        // The PIN hash is written and the file rewritten: its mode stays owner-only.
        QVERIFY(SetConfiguredPin(QStringLiteral("8642")));
        WindowSettings::store().sync();
        QVERIFY(QFile::exists(path));
        // No read or write bit is set for group or others, and the owner can still read the file.
        QCOMPARE(QFile::permissions(path) & othersMay, QFileDevice::Permissions());
        QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
        if (existed)
            QCOMPARE(mainWindowSettings().text(QStringLiteral("ed_firma.Text")), QStringLiteral("Adler"));
    }

    void tseCredentialsLiveInAnOwnerOnlyFile() {
        // A PUK is present from the start and is 6 characters long.
        QCOMPARE(TseCredentials::value(QStringLiteral("ed_puk.Text")).size(), 6);
        TseCredentials::setValue(QStringLiteral("ed_pin.Text"), QStringLiteral("55555"));
        QCOMPARE(TseCredentials::value(QStringLiteral("ed_pin.Text")), QStringLiteral("55555"));
        // The mask 0x0077 covers every group and other permission bit in QFileDevice::Permissions,
        // so the credentials file is owner-only.
        QCOMPARE(QFile::permissions(TseCredentials::path()) & 0x0077, QFileDevice::Permissions());
        QFile settings(WindowSettings::storePath());
        // The settings file may not exist yet; if it does, no line of it may hold the TSE PIN.
        if (settings.open(QIODevice::ReadOnly))
            for (const QByteArray& line : settings.readAll().split('\n')) QVERIFY(!line.endsWith("=55555"));
    }
};

// The tests create no widgets, so they run without a GUI application.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
