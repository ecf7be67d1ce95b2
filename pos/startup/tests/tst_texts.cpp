#include "AppState.h"
#include "LanguageFile.h"
#include "Languages.h"
#include "MainWindowSettings.h"
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include "Texts.h"
#include "Version.h"
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QtTest>

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A small main window: a button, a group box, a tab page and the introduction memos.
struct FakeMainWindow {
    QWidget window;
    QPushButton* close = new QPushButton(QStringLiteral("Schliessen"), &window);
    QGroupBox* group = new QGroupBox(QStringLiteral("MwSt"), &window);
    QWidget* page = new QWidget(&window);
    QPlainTextEdit* memo = new QPlainTextEdit(&window);
    QPlainTextEdit* intro = new QPlainTextEdit(QStringLiteral("design intro"), &window);
    FakeMainWindow() {
        window.setObjectName(QStringLiteral("Tfrm_tischeverwaltung"));
        close->setObjectName(QStringLiteral("btn_schliessen"));
        group->setObjectName(QStringLiteral("gb_mwst"));
        page->setObjectName(QStringLiteral("ts_diverses"));
        memo->setObjectName(QStringLiteral("me_einstellungen"));
        intro->setObjectName(QStringLiteral("me_einfuehrung1"));
    }
};
} // namespace

class TestTexts : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;

    void install(const QString& name) {
        QVERIFY(QFile::copy(QStringLiteral(ZV_DELIVERY_DIR "/") + name, m_folder->file(name)));
    }
    QString kindName(Tdm_datenbank& dm, int id) {
        return Sql::scalar(dm.db(),
                           QStringLiteral("select Bezeichnung from GastroObjektTypen where ID_TypNr = :id"),
                           {{":id", id}})
            .toString();
    }

private Q_SLOTS:
    void init() {
        m_folder = std::make_unique<TempProgramFolder>(false);
        Texts::resetToDesign();
        ForgetLoadedTexts();
    }
    void cleanup() {
        m_folder.reset();
        Texts::resetToDesign();
    }

    void languageFileValues_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString kueche = QStringLiteral("Küchendrucker");
        QTest::newRow("UTF-8") << QByteArray("[S]\nk=K\xc3\xbc"
                                             "chendrucker\n")
                               << "k" << kueche;
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xef\xbb\xbf[S]\nk=K\xc3\xbc"
                                                      "chendrucker\n")
                                        << "k" << kueche;
        QTest::newRow("Windows-1252") << QByteArray("[S]\nk=K\xfc"
                                                    "chendrucker \x80\n")
                                      << "k" << QStringLiteral("Küchendrucker €");
        QTest::newRow("CRLF line ends") << QByteArray("[S]\r\nk=Tisch\r\n") << "k"
                                        << "Tisch";
        QTest::newRow("quotes keep blanks") << QByteArray("[S]\nk=\"Artikelgruppe \"\n") << "k"
                                            << "Artikelgruppe ";
        QTest::newRow("key without regard to case") << QByteArray("[s]\nSM_2=x\n") << "sm_2"
                                                    << "x";
        QTest::newRow("empty value") << QByteArray("[S]\nk=\n") << "k"
                                     << "";
        QTest::newRow("broken lines ignored")
            << QByteArray("[S]\nno equals sign\n[broken\nk=ok\n=lost\n") << "k"
            << "ok";
        QTest::newRow("indented line is a line of its own") << QByteArray("[S]\na=1\n   k=indented\n") << "k"
                                                            << "indented";
        const QString longText = QStringLiteral("Wörter ").repeated(60).trimmed();
        QTest::newRow("line longer than the parser's buffer")
            << (QByteArray("[S]\nk=") + longText.toUtf8() + "\nnext=1\n") << "k" << longText;
        const QString greek = QStringLiteral("Σφάλμα σύνδεσης με τη βάση δεδομένων! ").repeated(6).trimmed();
        QTest::newRow("long multi-byte line")
            << (QByteArray("[S]\nk=") + greek.toUtf8() + "\n") << "k" << greek;
    }
    void languageFileValues() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const LanguageFile file = LanguageFile::parse(bytes);
        QCOMPARE(file.value(QStringLiteral("S"), key).value_or(QStringLiteral("<missing>")), expected);
    }

    void longLineDoesNotLeakIntoTheNextKey() {
        const QByteArray longValue = QByteArray("x").repeated(450);
        const LanguageFile file =
            LanguageFile::parse("[S]\na=" + longValue + "\nb=2\n; " + longValue + "\nc=3\n");
        QCOMPARE(file.value(QStringLiteral("S"), QStringLiteral("a"))->size(), 450);
        QCOMPARE(*file.value(QStringLiteral("S"), QStringLiteral("b")), QStringLiteral("2"));
        QCOMPARE(*file.value(QStringLiteral("S"), QStringLiteral("c")), QStringLiteral("3"));
    }

    void listSections() {
        const LanguageFile file =
            LanguageFile::parse("[Tischeverwaltung.me_einstellungen_Lines]\nCount=3\nItem0=eins\nItem2=drei\n"
                                "[Tischeverwaltung.me_kaputt_Lines]\nCount=viele\n");
        QCOMPARE(*file.lines(QStringLiteral("Tischeverwaltung"), QStringLiteral("me_einstellungen_Lines")),
                 (QStringList{"eins", "", "drei"}));
        QVERIFY(!file.lines(QStringLiteral("Tischeverwaltung"), QStringLiteral("me_kaputt_Lines")));
        QVERIFY(!file.lines(QStringLiteral("Tischeverwaltung"), QStringLiteral("me_fehlt_Lines")));
    }

    void missingFileIsEmpty() { QVERIFY(!LanguageFile::read(m_folder->file("nirgends.ini")).isLoaded()); }

    void loadTextsFillsTextTableAndWindows() {
        writeFile(
            m_folder->file("Englisch.ini"),
            "[Strings]\nsm_2_Caption=Connection to the database failed!\nsko_14=VAT\nunknown_key=x\n"
            "gr_barverkauf_zeit_Caption=Time\nlbl_tischeverwaltung_Caption=Tables\n"
            "[Reports]\nlg_kb1_Caption=Kitchen ticket\n"
            "[Tischeverwaltung]\nbtn_schliessen_Caption=Close\ngb_mwst_Caption=VAT\n"
            "ts_diverses_Caption=Miscellaneous\nbtn_schliessen_Hint=Ends the program\nnobody_Caption=x\n"
            "[Tischeverwaltung.me_einstellungen_Lines]\nCount=2\nItem0=first\nItem1=second\n"
            "[Strings.me_einfuehrung_en1_Lines]\nCount=2\nItem0=Hello\nItem1=there\n");
        FakeMainWindow main;
        registerTranslatable(QStringLiteral("Tischeverwaltung"), &main.window);
        QWidget sale;
        registerTranslatable(QStringLiteral("Barverkauf"), &sale);
        QStandardItemModel grid(0, 5);
        registerGridTitles(&grid, GridTitles::salePositions);

        LoadTexts(3);
        QCOMPARE(Texts::get("sm_2"), QStringLiteral("Connection to the database failed!"));
        QCOMPARE(Texts::get("lg_kb1"), QStringLiteral("Kitchen ticket"));
        QVERIFY(!Texts::contains("unknown_key"));
        QCOMPARE(Texts::get("sm_3"), QStringLiteral("Fehler bei der Verbindung zur lokalen Datenbank!"));
        QCOMPARE(AppState::instance().VatWord, QStringLiteral("VAT"));
        QCOMPARE(main.close->text(), QStringLiteral("Close"));
        QCOMPARE(main.close->toolTip(), QStringLiteral("Ends the program"));
        QCOMPARE(main.group->title(), QStringLiteral("VAT"));
        QCOMPARE(main.page->windowTitle(), QStringLiteral("Miscellaneous"));
        QCOMPARE(main.memo->toPlainText(), QStringLiteral("first\nsecond"));
        QCOMPARE(main.window.windowTitle(), QStringLiteral("Tables"));
        QCOMPARE(main.intro->toPlainText(), QStringLiteral("Hello\nthere"));
        QCOMPARE(sale.windowTitle(), kVersionText);
        QCOMPARE(grid.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
        QCOMPARE(grid.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Menge"));

        // A window created later gets what was loaded.
        FakeMainWindow later;
        registerTranslatable(QStringLiteral("Tischeverwaltung"), &later.window);
        QCOMPARE(later.close->text(), QStringLiteral("Close"));
        QCOMPARE(later.intro->toPlainText(), QStringLiteral("Hello\nthere"));
    }

    void italianWithoutFileKeepsGermanCaptions() {
        install(QStringLiteral("Sprache.ini"));
        FakeMainWindow main;
        registerTranslatable(QStringLiteral("Tischeverwaltung"), &main.window);
        LoadTexts(1);
        const QString german = main.close->text();
        QCOMPARE(german, QStringLiteral("Schliessen"));
        LoadTexts(5);
        QCOMPARE(main.close->text(), german);
        // The introduction stays German too, as the first load left it.
        QCOMPARE(main.intro->toPlainText(), Texts::get("me_einfuehrung_de1"));
        QCOMPARE(Texts::get("sm_2"), QStringLiteral("Verbindung zur Datenbank fehlgeschlagen!"));
    }

    void introTextsFollowTheLanguage_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("key");
        QTest::newRow("Deutsch") << 0 << "me_einfuehrung_de1";
        QTest::newRow("Österreich") << 1 << "me_einfuehrung_de1";
        QTest::newRow("Schweiz") << 2 << "me_einfuehrung_de1";
        QTest::newRow("English") << 3 << "me_einfuehrung_en1";
        QTest::newRow("Español") << 4 << "me_einfuehrung_es1";
        QTest::newRow("Greece keeps") << 7 << "";
        QTest::newRow("Selftranslation") << 8 << "me_einfuehrung_en1";
    }
    void introTextsFollowTheLanguage() {
        QFETCH(int, index);
        QFETCH(QString, key);
        FakeMainWindow main;
        registerTranslatable(QStringLiteral("Tischeverwaltung"), &main.window);
        LoadTexts(index);
        QCOMPARE(main.intro->toPlainText(), key.isEmpty() ? QStringLiteral("design intro") : Texts::get(key));
    }

    // Qt's own buttons (the Yes/No of every question) speak the chosen language too.
    void qtButtonsFollowTheLanguage_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("yes");
        QTest::newRow("Deutsch") << 0 << "&Ja";
        QTest::newRow("Schweiz") << 2 << "&Ja";
        QTest::newRow("English") << 3 << "&Yes";
        QTest::newRow("Français") << 6 << "&Oui";
        QTest::newRow("Selftranslation") << 8 << "&Yes";
    }
    void qtButtonsFollowTheLanguage() {
        QFETCH(int, index);
        QFETCH(QString, yes);
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                           QStringLiteral("/qtbase_de.qm")))
            QSKIP("Qt's translations are not installed (qt6-translations-l10n)");
        LoadTexts(0);
        LoadTexts(index); // a switch replaces the earlier language
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), yes);
    }

    void switchingLanguageRenamesObjectKinds() {
        install(QStringLiteral("Sprache.ini"));
        install(QStringLiteral("Englisch.ini"));
        Tdm_datenbank dm;
        dm.openMain();
        LoadTexts(3);
        TranslateObjectKinds(dm);
        QCOMPARE(kindName(dm, 1), Texts::get("sko_16").trimmed());
        QVERIFY(kindName(dm, 1) != QStringLiteral("Tisch"));
        LoadTexts(0);
        TranslateObjectKinds(dm);
        const QStringList german{"Tisch", "Barhock.", "Zimmer", "Person", "Abfall", "Werbung", "Personal"};
        for (int id = 1; id <= 7; ++id)
            QCOMPARE(kindName(dm, id), german[id - 1]);
    }

    void emptyKindTextKeepsStoredName() {
        writeFile(m_folder->file("Greece.ini"),
                  "[Strings]\nsko_16_Caption=\nsko_17_Caption=\"  Σκαμπό  \"\n");
        Tdm_datenbank dm;
        dm.openMain();
        LoadTexts(7);
        QCOMPARE(Texts::get("sko_16"), QString());
        TranslateObjectKinds(dm);
        QCOMPARE(kindName(dm, 1), QStringLiteral("Tisch"));
        QCOMPARE(kindName(dm, 2), QStringLiteral("Σκαμπό"));
    }

    void deliveredFilesCoverTheTextTable_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("German") << "Sprache.ini";
        QTest::newRow("English") << "Englisch.ini";
        QTest::newRow("Self-translation") << "Selftrans.ini";
        QTest::newRow("Spanish") << "Spanish.ini";
        QTest::newRow("Italian") << "Italian.ini";
        QTest::newRow("French") << "France.ini";
        QTest::newRow("Greek") << "Greece.ini";
    }
    void deliveredFilesCoverTheTextTable() {
        QFETCH(QString, file);
        const LanguageFile lf = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/") + file);
        QVERIFY(lf.isLoaded());
        QStringList missing;
        for (const auto& [key, design] : Texts::designTexts()) {
            // Report texts: lg_*, lbl_datum1 and the receipt's labels lbl_*_e.
            const QString section = key.startsWith(QLatin1String("lg_")) ||
                                            (key.startsWith(QLatin1String("lbl_")) &&
                                             key.endsWith(QLatin1String("_e"))) ||
                                            key == QLatin1String("lbl_datum1")
                                        ? QStringLiteral("Reports")
                                        : QStringLiteral("Strings");
            const bool found = key.startsWith(QLatin1String("me_"))
                                   ? lf.lines(section, key + QStringLiteral("_Lines")).has_value()
                                   : lf.value(section, key + QStringLiteral("_Caption")).has_value();
            if (!found) missing << key;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        QVERIFY(lf.value(QStringLiteral("Tischeverwaltung"), QStringLiteral("btn_schliessen_Caption"))
                    .has_value());
    }

    void deliveredFilesHaveEveryKeyOfTheEnglishFile_data() { deliveredFilesCoverTheTextTable_data(); }
    void deliveredFilesHaveEveryKeyOfTheEnglishFile() {
        // Every language translates every window built so far: no key of the English file is missing,
        // and none is left empty.
        QFETCH(QString, file);
        const LanguageFile english = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/Englisch.ini"));
        const LanguageFile lf = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/") + file);
        QStringList missing;
        for (const QString& section : english.sectionNames())
            for (const auto& [key, value] : english.entries(section)) {
                const auto translated = lf.value(section, key);
                if (!translated || translated->trimmed().isEmpty()) missing << section + '/' + key;
            }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char(' '))));
        for (const char* key : {"lbl_tischnummer_Caption", "lbl_tischtyp_Caption", "lbl_ort_Caption",
                                "btn_hinzufuegen_Caption", "btn_schliessen_Caption"})
            QVERIFY2(lf.value(QStringLiteral("Tischerzeugen"), QLatin1String(key)).has_value(), key);
    }

    void deliveredFilesHaveEveryKeyOfTheGermanFile_data() { deliveredFilesCoverTheTextTable_data(); }
    void deliveredFilesHaveEveryKeyOfTheGermanFile() {
        // The German file is the reference: whatever it translates, every language translates, and no
        // translation is left empty where the German text is not.
        QFETCH(QString, file);
        const LanguageFile german = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/Sprache.ini"));
        const LanguageFile lf = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/") + file);
        QVERIFY(german.isLoaded() && lf.isLoaded());
        // The reference names every window whose texts the till loads.
        for (const char* window : {"Tischeverwaltung", "Barverkauf", "Kassaartikel", "Artikelgruppezuordnen",
                                   "Artikelzuordnen", "Datenbankinitialisieren", "Reportzielauswahl",
                                   "Tischerzeugen"})
            QVERIFY2(!german.entries(QLatin1String(window)).isEmpty(), window);
        QStringList missing, empty;
        for (const QString& section : german.sectionNames())
            for (const auto& [key, value] : german.entries(section)) {
                const auto translated = lf.value(section, key);
                if (!translated)
                    missing << section + '/' + key;
                else if (translated->trimmed().isEmpty() && !value.trimmed().isEmpty())
                    empty << section + '/' + key;
            }
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing: ") + missing.join(QLatin1Char(' '))));
        QVERIFY2(empty.isEmpty(), qPrintable(QStringLiteral("empty: ") + empty.join(QLatin1Char(' '))));
    }

    // Messages read as sentences: a blank after every full stop, exclamation mark, colon and comma
    // between words ("aufgetreten! Transaktion", not "aufgetreten!Transaktion"; "z. B." and "κ.λπ."
    // are abbreviations), and a text the code continues with a detail (the error after sm_13, the
    // article after sm_57) ends in a blank in every language, as it does in German.
    void messagesAreSpacedInEveryLanguage_data() { deliveredFilesCoverTheTextTable_data(); }
    void messagesAreSpacedInEveryLanguage() {
        QFETCH(QString, file);
        const LanguageFile german = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/Sprache.ini"));
        const LanguageFile lf = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/") + file);
        static const QRegularExpression glued(QStringLiteral("\\p{L}{2,}[.!?:,;]\\p{L}"));
        QStringList faults;
        for (const QString& section : {QStringLiteral("Strings"), QStringLiteral("Reports")})
            for (const auto& [key, value] : lf.entries(section)) {
                if (const auto m = glued.match(value); m.hasMatch())
                    faults << key + QStringLiteral(" \"") + m.captured() + '"';
                const QString reference = german.value(section, key).value_or(QString());
                if (reference.endsWith(QLatin1Char(' ')) && !value.endsWith(QLatin1Char(' ')))
                    faults << key + QStringLiteral(" (no blank at the end)");
            }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
    }

    // The design texts follow the same rule; the message of a rolled-back booking reads as it should.
    void designMessagesAreSpaced() {
        static const QRegularExpression glued(QStringLiteral("\\p{L}{2,}[.!?:,;]\\p{L}"));
        for (const auto& [key, design] : Texts::designTexts())
            QVERIFY2(!glued.match(design).hasMatch(), qPrintable(key));
        QCOMPARE(Texts::get(QStringLiteral("sm_13")) + QStringLiteral("Datenbank gesperrt"),
                 QStringLiteral("Ein Fehler ist aufgetreten! Transaktion wurde zurückgesetzt. "
                                "Fehler: Datenbank gesperrt"));
    }

    // Every language shows the introduction page in its own words, loaded as at start (index 1, then
    // the chosen one): German for the three German-speaking countries, the text table's English and
    // Spanish texts, the memos of the Italian, French and Greek files.
    void deliveredIntroductionSpeaksTheLanguage_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("source");
        QTest::newRow("Deutsch") << 0 << "me_einfuehrung_de";
        QTest::newRow("Österreich") << 1 << "me_einfuehrung_de";
        QTest::newRow("Schweiz") << 2 << "me_einfuehrung_de";
        QTest::newRow("English") << 3 << "me_einfuehrung_en";
        QTest::newRow("Español") << 4 << "me_einfuehrung_es";
        QTest::newRow("Italian") << 5 << "Italian.ini";
        QTest::newRow("France") << 6 << "France.ini";
        QTest::newRow("Greece") << 7 << "Greece.ini";
        QTest::newRow("Selftranslation") << 8 << "me_einfuehrung_en";
    }
    void deliveredIntroductionSpeaksTheLanguage() {
        QFETCH(int, index);
        QFETCH(QString, source);
        for (const char* f : {"Sprache.ini", "Englisch.ini", "Selftrans.ini", "Spanish.ini", "Italian.ini",
                              "France.ini", "Greece.ini"})
            install(QString::fromLatin1(f));
        FakeMainWindow main;
        QPlainTextEdit* memos[3] = {main.intro, new QPlainTextEdit(&main.window),
                                    new QPlainTextEdit(&main.window)};
        memos[1]->setObjectName(QStringLiteral("me_einfuehrung2"));
        memos[2]->setObjectName(QStringLiteral("me_einfuehrung3"));
        registerTranslatable(QStringLiteral("Tischeverwaltung"), &main.window);
        LoadTexts(1);
        LoadTexts(index);
        const LanguageFile lf = LanguageFile::read(QStringLiteral(ZV_DELIVERY_DIR "/") + source);
        for (int i = 1; i <= 3; ++i) {
            const QString memo = QStringLiteral("me_einfuehrung%1_Lines").arg(i);
            const QString expected =
                source.endsWith(QLatin1String(".ini"))
                    ? lf.lines(QStringLiteral("Tischeverwaltung"), memo)
                          .value_or(QStringList{QStringLiteral("<missing>")})
                          .join(QLatin1Char('\n'))
                    : Texts::get(source + QString::number(i));
            QCOMPARE(memos[i - 1]->toPlainText(), expected);
        }
        // Never the page's English design text where the language is another.
        if (index != 3 && index != 8)
            QVERIFY(main.intro->toPlainText() != Texts::get(QStringLiteral("me_einfuehrung_en1")));
    }

    void germanFileHoldsTheDesignTexts() {
        // Loading Sprache.ini over the design texts changes none of them, long lines and quoted
        // blanks included.
        install(QStringLiteral("Sprache.ini"));
        LoadTexts(0);
        for (const auto& [key, design] : Texts::designTexts())
            QCOMPARE(Texts::get(key), design);
    }

    void preselection_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("index");
        QTest::newRow("German") << "de_DE" << 0;
        QTest::newRow("Austrian German") << "de_AT" << 1;
        QTest::newRow("Swiss German") << "de_CH" << 2;
        QTest::newRow("British English") << "en_GB" << 3;
        QTest::newRow("US English") << "en_US" << 3;
        QTest::newRow("Spanish") << "es_ES" << 4;
        QTest::newRow("Italian") << "it_IT" << 5;
        QTest::newRow("Swiss French") << "fr_CH" << 6;
        QTest::newRow("Greek") << "el_GR" << 7;
        QTest::newRow("Dutch") << "nl_NL" << 1;
        QTest::newRow("C") << "C" << 1;
    }
    void preselection() {
        QFETCH(QString, locale);
        QFETCH(int, index);
        QCOMPARE(PreselectCountry(QLocale(locale)), index);
        QCOMPARE(countryEntries().size(), 9);
    }
};

QTEST_MAIN(TestTexts)
#include "tst_texts.moc"
