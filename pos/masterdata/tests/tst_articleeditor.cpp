/*
 * Drives ArticleEditor and ArticleRules against a seeded master-data database and checks what each
 * editor action leaves in the article table, the audit folder and the prompter. Each test builds
 * its own EditorFixture. It opens the editor with an ArticleAssignment that gives the button
 * place, the view's group and the article that held the place. It then types texts or prices and
 * places, saves, closes or deletes. Results are read back through the fixture's column and place
 * helpers rather than through the editor, so every check sees what was actually written. The
 * German default locale is set once for the whole class, so prices parse and print with a decimal
 * comma.
 */
#include "ArticleEditor.h"
#include "ArticleRules.h"
#include "MasterdataFixture.h"
#include <QImage>
#include <QRegularExpression>

namespace {
// Groups 1 "Allgemein" (no till group, as delivered), 3 "Desserts" and 5 "Getränke"; the article
// editor over them.
struct EditorFixture : MasterdataFixture {
    // Constructed after the MasterdataFixture base, so the database it is given already exists.
    ArticleEditor editor{db()};

    EditorFixture() {
        // Group 3 takes till place 1 and group 5 place 2; groupView defaults to group 3, so most
        // tests work inside Desserts.
        addGroup(3, QStringLiteral("Desserts"), 1);
        addGroup(5, QStringLiteral("Getränke"), 2);
    }
    // A previous article of "-1" opens the editor on a new row in Inserting state. Any other value
    // names the article that held the place, which close can later restore.
    static ArticleAssignment groupView(int place, const QString& previous = QStringLiteral("-1"),
                                       int group = 3) {
        return ArticleAssignment{place, QString::number(group), false, previous};
    }
    // Group text "-17" with the favourites flag set, the same values ButtonLayout hands over when
    // the favourites are shown.
    static ArticleAssignment favouritesView(int place, const QString& previous = QStringLiteral("-1")) {
        return ArticleAssignment{place, QStringLiteral("-17"), true, previous};
    }
    // The second text defaults to a null string, so one-text articles leave Buttontext2 empty.
    void texts(const QString& text1, const QString& text2 = QString()) {
        editor.setText(QStringLiteral("Buttontext1"), text1);
        editor.setText(QStringLiteral("Buttontext2"), text2);
    }
    // Row keys in the list's own order, so filtering and sorting can be compared as plain string
    // lists.
    QStringList listed() {
        QStringList out;
        for (const ListModel::Row& r : editor.list()->rows())
            out << r.key.toString();
        return out;
    }
    // QVERIFY in this helper only returns from the helper on failure; the calling test keeps
    // running with the failure already recorded.
    void select(const QString& article) { QVERIFY(editor.moveTo(editor.list()->indexOf(article))); }
};

// A BMP header announcing a picture of width × height pixels, without its pixels.
QByteArray bmpHeader(int width, int height) {
    // 54 bytes: the 14-byte file header plus the 40-byte info header, with no pixel array after
    // them.
    QByteArray b(54, '\0');
    // Writes v little-endian, lowest byte first, as BMP requires; for example 54 becomes 36 00 00
    // 00 at the given offset.
    auto put32 = [&](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    b[0] = 'B';
    b[1] = 'M';
    // File size and pixel-data offset both claim 54, and 40 is the info header's own size.
    put32(2, 54);
    put32(10, 54);
    put32(14, 40);
    // Only the dimensions vary between calls, so a reader sees a valid 24-bit header that claims
    // width × height pixels.
    put32(18, quint32(width));
    put32(22, quint32(height));
    b[26] = 1;  // planes
    b[28] = 24; // bits per pixel
    return b;
}
} // namespace

class TestArticleEditor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Expected texts such as "2,50" and "1.234,50" in later checks depend on German being the
    // default locale here.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    // Restores the C locale so the setting does not carry over to whatever runs after this class.
    void cleanupTestCase() { QLocale::setDefault(QLocale::c()); }

    // A comma or a point works as the decimal separator, but not both together. Blanks around a
    // number are trimmed and empty means zero. Signs, exponents, "inf" and a currency sign are
    // refused.
    void prices_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("price");
        QTest::newRow("comma") << "6,50" << true << 6.5;
        QTest::newRow("point") << "6.50" << true << 6.5;
        QTest::newRow("whole number with blanks") << " 7 " << true << 7.0;
        QTest::newRow("zero") << "0" << true << 0.0;
        QTest::newRow("empty is zero") << "" << true << 0.0;
        QTest::newRow("leading separator") << ",5" << true << 0.5;
        QTest::newRow("letters") << "6,5x" << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        QTest::newRow("comma and point") << "1.234,50" << false << 0.0;
        QTest::newRow("point and comma") << "1,234.50" << false << 0.0;
        QTest::newRow("negative") << "-1" << false << 0.0;
        QTest::newRow("negative cents") << "-0,01" << false << 0.0;
        QTest::newRow("exponent") << "1e3" << false << 0.0;
        QTest::newRow("infinity") << "inf" << false << 0.0;
        QTest::newRow("currency sign") << "6,50 €" << false << 0.0;
    }
    void prices() {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(double, price);
        QString problem;
        const std::optional<double> parsed =
            ArticleRules::parsePrice(typed, QStringLiteral("Preis"), &problem);
        // A refusal is an empty optional, and the problem text then starts with the label passed
        // in followed by ": ".
        QCOMPARE(parsed.has_value(), accepted);
        if (accepted)
            QCOMPARE(*parsed, price);
        else
            QVERIFY2(problem.startsWith(QStringLiteral("Preis: ")), qPrintable(problem));
    }

    // A new article placed on place 7 of group 3 gets a generated number, the view's group and
    // place, and a fixed set of column defaults.
    void newArticleGetsItsDefaultsAndANumberFromItsTexts() {
        EditorFixture f;
        f.editor.open(EditorFixture::groupView(7));
        QCOMPARE(f.editor.state(), ArticleEditor::State::Inserting);
        // Opened from a group view, the group field is hidden; the view's group 3 is used, as
        // checked further down.
        QVERIFY(!f.editor.groupFieldShown());
        f.texts(QStringLiteral("Apfelstrudel"), QStringLiteral("warm"));
        const std::optional<ArticleSlot> slot = f.editor.place();
        QVERIFY(slot);
        // The slot's hint is the new number: here "Apfel" from text 1, then "warm" from text 2,
        // then five capital letters.
        const QString number = slot->hint;
        QVERIFY2(QRegularExpression(QStringLiteral("^Apfelwarm[A-Z]{5}$")).match(number).hasMatch(),
                 qPrintable(number));
        // The caption joins text 1 and text 2 with "\n\r".
        QCOMPARE(slot->caption, QStringLiteral("Apfelstrudel\n\rwarm"));
        // The default colour 0xC0C0C0 appears as 192 in each of the three channels.
        QCOMPARE(slot->colour, QColor(192, 192, 192));
        // Search word and name are both made of the two texts joined by one blank.
        QCOMPARE(f.column(number, "Suchbegriff").toString(), QStringLiteral("Apfelstrudel warm"));
        QCOMPARE(f.column(number, "Name_AR").toString(), QStringLiteral("Apfelstrudel warm"));
        QCOMPARE(f.column(number, "Artikelgruppe").toInt(), 3);
        QCOMPARE(f.column(number, "ReihenfolgeInGruppe").toInt(), 7);
        // Placed from a group view, the favourite order stays -1 and the favourite flag stays 0.
        QCOMPARE(f.column(number, "Favoritenreihenfolge").toInt(), -1);
        QCOMPARE(f.column(number, "IstFavorit").toInt(), 0);
        QCOMPARE(f.column(number, "MWST").toInt(), 1);
        QCOMPARE(f.column(number, "ButtonFarbe").toInt(), 0xC0C0C0);
        QCOMPARE(f.column(number, "ID_GS").toInt(), -1);
        for (const char* one :
             {"Skontofaehig", "Rabattfaehig", "Aktiv", "IstKassaArtikel", "PreisAenderbar", "BildAufKasse"})
            QCOMPARE(f.column(number, one).toInt(), 1);
        for (const char* zero :
             {"IstKuechenArtikel", "IstSchankArtikel", "Lagerfuehrung", "PLU", "AnzahlTickets", "Preis1",
              "Preis6", "Lager30", "Menge_Verminderung_3", "SammelArtikelUmrechnung5"})
            QCOMPARE(f.column(number, zero).toDouble(), 0.0);
        // These account and serial columns default to the text "0" rather than a number.
        for (const char* text : {"ErloesKontoInland", "ErloesKontoEU", "Seriennummer"})
            QCOMPARE(f.column(number, text).toString(), QStringLiteral("0"));
        QCOMPARE(f.column(number, "Mindestbestand").toDouble(), 1.0);
        QCOMPARE(f.column(number, "UmrechnungAEHinWEH").toDouble(), 1.0);
        // BestandSammelArtikel is left NULL rather than zero.
        QVERIFY(f.column(number, "BestandSammelArtikel").isNull());
        QCOMPARE(f.column(number, "Einheit").toString(), QString());
        // The creation time comes from the fixture clock, so it is fixed and can be compared
        // exactly.
        QCOMPARE(f.column(number, "Anlagedatum").toDateTime(), f.clock.clock().now());
        // Creating the article writes exactly one audit line, which names the new number.
        QCOMPARE(f.folder.auditEntries(), QStringList{QStringLiteral("Artikel: ") + number});
        QVERIFY(!f.editor.placementPending());
        QVERIFY(!f.editor.close()); // placed: nothing to put back
    }

    void existingArticleKeepsItsNumber_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("name");     // as stored
        QTest::addColumn<QString>("text1");    // as stored
        QTest::addColumn<QString>("newText1"); // as typed
        QTest::addColumn<QString>("price1");   // as typed; empty: not touched
        QTest::addColumn<bool>("placed");      // placed, else saved with "Übernehmen"
        QTest::addColumn<QString>("newName");  // name and search word afterwards
        // A number of the delivered sample that no prefix of its texts matches.
        QTest::newRow("new price, texts unchanged") << "104"
                                                    << "Bier 0,5l"
                                                    << "Bier"
                                                    << "Bier"
                                                    << "4,60" << true << "Bier 0,5l";
        // From here on the numbers start with the text's prefix followed by random letters, the
        // shape the editor itself draws.
        QTest::newRow("nothing changed, prefix shorter than ten") << "TeeQWERT"
                                                                  << "Tee"
                                                                  << "Tee"
                                                                  << "Tee"
                                                                  << "" << true << "Tee";
        // This row and the next two change text 1, so a freshly drawn number would differ. The
        // stored number must still be kept, and name and search word become the new text 1 alone
        // because text 2 is empty.
        QTest::newRow("changed after the fifth letter") << "ApfelQWERT"
                                                        << "Apfelstrudel"
                                                        << "Apfelstrudel"
                                                        << "Apfelkuchen"
                                                        << "" << true << "Apfelkuchen";
        QTest::newRow("prefix changed") << "ApfelQWERT"
                                        << "Apfelstrudel"
                                        << "Apfelstrudel"
                                        << "Birnenstrudel"
                                        << "" << true << "Birnenstrudel";
        QTest::newRow("prefix grown") << "TeeQWERT"
                                      << "Tee"
                                      << "Tee"
                                      << "Teekanne"
                                      << "" << true << "Teekanne";
        // The same as the first row, but stored with save() and a changed text, so save renames
        // the article just as placing does.
        QTest::newRow("texts and price saved without placing") << "104"
                                                               << "Bier 0,5l"
                                                               << "Bier"
                                                               << "Pils"
                                                               << "4,60" << false << "Pils";
    }
    // Whatever its texts, a saved article keeps its number, so positions and receipts still find it;
    // new texts rename it.
    void existingArticleKeepsItsNumber() {
        QFETCH(QString, number);
        QFETCH(QString, name);
        QFETCH(QString, text1);
        QFETCH(QString, newText1);
        QFETCH(QString, price1);
        QFETCH(bool, placed);
        QFETCH(QString, newName);
        EditorFixture f;
        TestArticle a;
        a.artikel = number;
        a.name = name;
        a.text1 = text1;
        a.text2 = QString(QLatin1String(""));
        a.gruppe = 3;
        a.reihenfolge = 2;
        f.addArticle(a);
        f.editor.open(EditorFixture::groupView(2, number));
        QCOMPARE(f.editor.text(QStringLiteral("Artikel")), number);
        // Only a changed text is typed, so the unchanged rows check that stored texts pass through
        // untouched.
        if (newText1 != text1) f.editor.setText(QStringLiteral("Buttontext1"), newText1);
        if (!price1.isEmpty()) f.editor.setPriceText(1, price1);
        if (placed) {
            const std::optional<ArticleSlot> slot = f.editor.place();
            QVERIFY(slot);
            QCOMPARE(slot->hint, number);
        } else {
            QCOMPARE(f.editor.save(), ArticleEditor::Saved::Yes);
            QCOMPARE(f.editor.text(QStringLiteral("Artikel")), number);
        }
        // Still one article: nothing was inserted under a fresh number.
        QCOMPARE(f.articles(), 1);
        QCOMPARE(f.column(number, "Buttontext1").toString(), newText1);
        QCOMPARE(f.column(number, "Name_AR").toString(), newName);
        QCOMPARE(f.column(number, "Suchbegriff").toString(), newName);
        // "4,60" typed under the German locale is stored as 4.6.
        if (!price1.isEmpty()) QCOMPARE(f.column(number, "Preis1").toDouble(), 4.6);
    }

    // Placing an existing article among the favourites sets its favourite flag and order. Its
    // group 5 and group place 4 are left as they were.
    void placingAmongTheFavouritesKeepsTheGroupPlace() {
        EditorFixture f;
        f.article(QStringLiteral("S1"), 5, 4);
        f.editor.open(EditorFixture::favouritesView(6));
        f.select(QStringLiteral("S1"));
        QVERIFY(f.editor.place());
        QCOMPARE(f.column("S1", "IstFavorit").toInt(), 1);
        QCOMPARE(f.favourite("S1"), 6);
        QCOMPARE(f.inGroup("S1"), 4);
        QCOMPARE(f.column("S1", "Artikelgruppe").toInt(), 5);
    }

    void newArticleAmongTheFavouritesShowsTheGroupField() {
        EditorFixture f;
        f.article(QStringLiteral("S1"), 5, 4, 1);
        f.editor.open(EditorFixture::favouritesView(1, QStringLiteral("S1")));
        // Opening on an existing article hides the group field. Only a new row in the favourites
        // view, whose group text is "-17", shows it.
        QVERIFY(!f.editor.groupFieldShown());
        f.editor.close();
        f.editor.open(EditorFixture::favouritesView(2));
        QVERIFY(f.editor.groupFieldShown());
        QCOMPARE(f.editor.value(QStringLiteral("Artikelgruppe")).toInt(), 1); // the group table's first row
        f.editor.setValue(QStringLiteral("Artikelgruppe"), 5);
        f.texts(QStringLiteral("Limo"));
        const std::optional<ArticleSlot> slot = f.editor.place();
        QVERIFY(slot);
        QCOMPARE(f.column(slot->hint, "Artikelgruppe").toInt(), 5);
        QCOMPARE(f.column(slot->hint, "IstFavorit").toInt(), 1);
        QCOMPARE(f.favourite(slot->hint), 2);
        // A new favourite gets no group place.
        QCOMPARE(f.inGroup(slot->hint), -1);
    }

    void newArticleWithoutGroupsFallsBackToGroupOne() {
        MasterdataFixture f;
        // With the group table emptied, the group of a new favourite still defaults to 1.
        Sql::run(f.db(), QStringLiteral("delete from Artikelgruppen"));
        ArticleEditor editor(f.db());
        editor.open(ArticleAssignment{1, QStringLiteral("-17"), true, QStringLiteral("-1")});
        QCOMPARE(editor.value(QStringLiteral("Artikelgruppe")).toInt(), 1);
    }

    // When price 1 is left on a new row, its value is copied to prices 2–6, except those already
    // typed. An existing row keeps its prices.
    void firstPriceFillsTheOthersOfANewRow_data() {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("price3");
        QTest::addColumn<QList<double>>("after"); // prices 1–6
        QTest::newRow("new row") << false << QString() << QList<double>{2.5, 2.5, 2.5, 2.5, 2.5, 2.5};
        QTest::newRow("new row with price 3 typed")
            << false << "4" << QList<double>{2.5, 2.5, 4, 2.5, 2.5, 2.5};
        QTest::newRow("existing row") << true << QString() << QList<double>{2.5, 0, 0, 0, 0, 0};
    }
    void firstPriceFillsTheOthersOfANewRow() {
        QFETCH(bool, existing);
        QFETCH(QString, price3);
        QFETCH(QList<double>, after);
        EditorFixture f;
        if (existing) {
            TestArticle a;
            a.artikel = QStringLiteral("X");
            a.preis1 = a.preis2 = a.preis3 = 0;
            a.gruppe = 3;
            f.addArticle(a);
            Sql::run(f.db(), QStringLiteral("update Artikelstamm set Preis4 = 0, Preis5 = 0, Preis6 = 0"));
        }
        f.editor.open(EditorFixture::groupView(1, existing ? QStringLiteral("X") : QStringLiteral("-1")));
        if (!price3.isEmpty()) f.editor.setPriceText(3, price3);
        f.editor.setPriceText(1, QStringLiteral("2,50"));
        // Copying happens on leaving price 1, after both typings, so a typed price 3 is already
        // there and is spared.
        f.editor.price1Left();
        QList<double> prices;
        for (int n = 1; n <= 6; ++n)
            prices << f.editor.value(QStringLiteral("Preis%1").arg(n)).toDouble();
        QCOMPARE(prices, after);
        // Price texts show two decimals in the German locale, so the untouched 0 of the existing
        // row reads "0,00".
        QCOMPARE(f.editor.priceText(2), existing ? QStringLiteral("0,00") : QStringLiteral("2,50"));
    }

    void badPriceRefusesThePlacing_data() {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("typed");
        QTest::newRow("letters in price 1") << 1 << "6,5x";
        QTest::newRow("comma and point in price 2") << 2 << "1.234,50";
        QTest::newRow("negative price 3") << 3 << "-6,50";
    }
    // A bad price blocks place with one message, writes nothing and keeps the row inserting.
    // Setting that field to 0 then lets the same row be placed.
    void badPriceRefusesThePlacing() {
        QFETCH(int, field);
        QFETCH(QString, typed);
        EditorFixture f;
        f.editor.open(EditorFixture::groupView(1));
        f.texts(QStringLiteral("Tiramisu"));
        f.editor.setPriceText(1, QStringLiteral("6,50"));
        f.editor.setPriceText(field, typed);
        f.prompter.expectMessage();
        QVERIFY(!f.editor.place());
        QCOMPARE(f.prompter.shown().size(), 1);
        // The message names the field: "Preis: " for price 1, "Preis N: " for prices 2 to 6.
        QVERIFY2(f.prompter.shown().first().startsWith(field == 1 ? QStringLiteral("Preis: ")
                                                                  : QStringLiteral("Preis %1: ").arg(field)),
                 qPrintable(f.prompter.shown().first()));
        QCOMPARE(f.articles(), 0);
        QCOMPARE(f.editor.state(), ArticleEditor::State::Inserting);
        QCOMPARE(f.editor.priceText(field), typed); // kept as typed to be corrected
        f.editor.setPriceText(field, QStringLiteral("0"));
        const std::optional<ArticleSlot> slot = f.editor.place();
        QVERIFY(slot);
        // If price 1 was the bad one it is now 0; otherwise the earlier 6,50 survives.
        QCOMPARE(f.column(slot->hint, "Preis1").toDouble(), field == 1 ? 0.0 : 6.5);
    }

    // Texts made only of blanks make place throw "sm_55". No row is stored, and close does not
    // restore X, which was taken off place 5.
    void blankButtonTextsRaiseAndLeaveThePlaceEmpty() {
        EditorFixture f;
        f.article(QStringLiteral("X"), 3, -1);
        f.editor.open(EditorFixture::groupView(5, QStringLiteral("X")));
        f.editor.newArticle();
        f.texts(QStringLiteral("  "), QStringLiteral(" "));
        try {
            f.editor.place();
            QFAIL("no error");
        } catch (const ETestException& e) {
            QCOMPARE(e.message(), QStringLiteral("sm_55"));
        }
        QCOMPARE(f.articles(), 1);
        QVERIFY(!f.editor.close());
        QCOMPARE(f.inGroup("X"), -1); // a failed placing does not put X back
    }

    void closingPutsThePreviousArticleBack_data() {
        QTest::addColumn<bool>("favourites");
        QTest::newRow("group view") << false;
        QTest::newRow("favourites view") << true;
    }
    // Closing without placing puts X back on place 5 of whichever view opened the editor and
    // discards any unsaved typing.
    void closingPutsThePreviousArticleBack() {
        QFETCH(bool, favourites);
        EditorFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("X");
        a.text1 = QStringLiteral("Eis");
        a.text2 = QStringLiteral("Becher");
        a.gruppe = 3;
        a.reihenfolge = -1; // the editor took it off place 5
        a.favorit = 1;
        a.favoritenfolge = -1;
        // Stored as 0x0000FF and shown below as QColor(255,0,0), so the stored colour keeps red in
        // its lowest byte.
        a.farbe = 0x0000FF;
        f.addArticle(a);
        f.editor.open(favourites ? EditorFixture::favouritesView(5, QStringLiteral("X"))
                                 : EditorFixture::groupView(5, QStringLiteral("X")));
        f.editor.setText(QStringLiteral("Buttontext1"), QStringLiteral("geändert")); // discarded
        const std::optional<ArticleSlot> slot = f.editor.close();
        QVERIFY(slot);
        QCOMPARE(slot->hint, QStringLiteral("X"));
        QCOMPARE(slot->caption, QStringLiteral("Eis\n\rBecher"));
        QCOMPARE(slot->colour, QColor(255, 0, 0));
        // Only the order of the view that was opened is restored; the other order stays -1.
        QCOMPARE(favourites ? f.favourite("X") : f.inGroup("X"), 5);
        QCOMPARE(favourites ? f.inGroup("X") : f.favourite("X"), -1);
        QCOMPARE(f.column("X", "Buttontext1").toString(), QStringLiteral("Eis"));
    }

    // Once the confirmed delete has removed the previous article and logged it, close has nothing
    // to restore.
    void aDeletedPreviousArticleIsNotPutBack() {
        EditorFixture f;
        f.article(QStringLiteral("X"), 3, -1);
        f.editor.open(EditorFixture::groupView(5, QStringLiteral("X")));
        f.prompter.expectConfirm(true);
        f.editor.deleteCurrent();
        QCOMPARE(f.articles(), 0);
        QCOMPARE(f.folder.auditEntries(), QStringList{QStringLiteral("Artikel: X wurde gelöscht")});
        QVERIFY(!f.editor.close());
    }

    void deletingAsksFirst() {
        EditorFixture f;
        f.article(QStringLiteral("X"), 3, 1);
        f.editor.open(EditorFixture::groupView(5, QStringLiteral("X")));
        // Declining leaves the article and the audit untouched; the prompter saw only the question
        // key.
        f.prompter.expectConfirm(false);
        f.editor.deleteCurrent();
        QCOMPARE(f.prompter.shown(), QStringList{"sm_42"});
        QCOMPARE(f.articles(), 1);
        QVERIFY(f.folder.auditEntries().isEmpty());
    }

    // The audit line lists only changed values, as old>new in German number format. Price 1 goes
    // from 1.234,50 to 3,00, and the group goes from 5 to 3 because the view belongs to group 3.
    // Price 3 was already 2,5, so it is left out.
    void auditNamesChangedPricesAndGroup() {
        EditorFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("X");
        a.text1 = QStringLiteral("X");
        a.gruppe = 5;
        a.preis1 = 1234.5;
        f.addArticle(a);
        f.editor.open(EditorFixture::groupView(1, QStringLiteral("X")));
        f.editor.setPriceText(1, QStringLiteral("3"));
        f.editor.setPriceText(3, QStringLiteral("2,5")); // unchanged
        QVERIFY(f.editor.place());
        QCOMPARE(f.folder.auditEntries(),
                 QStringList{QStringLiteral("Artikel: X Preis1 1.234,50>3,00 Artikelgruppe 5>3")});
    }

    // Moving to another row saves the row being left. cancel reverts unsaved typing to the stored
    // 2,50. A bad price blocks the move, so the editor stays on B and nothing is saved.
    void leavingAnEditedRowSavesIt() {
        EditorFixture f;
        f.article(QStringLiteral("A"), 3, 1);
        f.article(QStringLiteral("B"), 3, 2);
        f.editor.open(EditorFixture::groupView(5, QStringLiteral("A")));
        f.editor.setPriceText(1, QStringLiteral("9"));
        f.select(QStringLiteral("B"));
        QCOMPARE(f.column("A", "Preis1").toDouble(), 9.0);
        f.editor.setPriceText(1, QStringLiteral("7"));
        f.editor.cancel();
        QCOMPARE(f.editor.priceText(1), QStringLiteral("2,50"));
        // A bad price keeps the row: the list does not move.
        f.editor.setPriceText(1, QStringLiteral("x"));
        f.prompter.expectMessage();
        QVERIFY(!f.editor.moveTo(f.editor.list()->indexOf(QStringLiteral("A"))));
        QCOMPARE(f.editor.text(QStringLiteral("Artikel")), QStringLiteral("B"));
        QCOMPARE(f.column("B", "Preis1").toDouble(), 2.5);
    }

    void searchButtonsFilterTheList() {
        EditorFixture f;
        for (const char* n : {"Apfel", "Birne", "Anis"}) {
            TestArticle a;
            a.artikel = QLatin1String(n);
            a.name = QLatin1String(n);
            a.text1 = QLatin1String(n);
            // Anis is not a till article, so the list shown at first leaves it out.
            a.kassa = QLatin1String(n) == QLatin1String("Anis") ? 0 : 1;
            f.addArticle(a);
        }
        f.editor.open(EditorFixture::groupView(1, QStringLiteral("Birne")));
        QCOMPARE(f.listed(), (QStringList{"Apfel", "Birne"})); // till articles, by first text
        QCOMPARE(f.editor.text(QStringLiteral("Artikel")), QStringLiteral("Birne"));
        // With these articles, search 1 keeps only Apfel and search 2 only Birne.
        f.editor.search(1);
        QCOMPARE(f.listed(), QStringList{"Apfel"});
        // 27 lifts every restriction: all three are listed, Anis included, sorted.
        f.editor.search(27);
        QCOMPARE(f.listed(), (QStringList{"Anis", "Apfel", "Birne"}));
        f.editor.close();
        f.editor.open(EditorFixture::groupView(1, QStringLiteral("Birne")));
        QCOMPARE(f.listed().size(), 3); // the filter stays as the last showing left it
        f.editor.search(2);
        QCOMPARE(f.listed(), QStringList{"Birne"});
        f.editor.newArticle();
        // newArticle switches the filter off, and then all three articles are listed.
        QCOMPARE(f.editor.filter(), ArticleEditor::Filter::Off);
        QCOMPARE(f.listed().size(), 3);
    }

    // The editor seeds ArticleRules::newNumber with the clock's milliseconds. When the first drawn
    // number is taken, it draws again with seed + 1.
    void takenNumberIsDrawnAgain() {
        EditorFixture f;
        const quint32 seed = quint32(f.clock.clock().now().toMSecsSinceEpoch());
        // Takes the number the editor would draw first for "Tiramisu", whose prefix is "Tiram".
        f.article(ArticleRules::newNumber(QStringLiteral("Tiram"), seed), 3, -1);
        f.editor.open(EditorFixture::groupView(1));
        f.texts(QStringLiteral("Tiramisu"));
        const std::optional<ArticleSlot> slot = f.editor.place();
        QVERIFY(slot);
        QCOMPARE(slot->hint, ArticleRules::newNumber(QStringLiteral("Tiram"), seed + 1));
        QCOMPARE(f.articles(), 2);
    }

    // A stored number of 20 characters cannot be placed. The message mentions 15, and the article
    // stays off the place.
    void numberLongerThanItsColumnIsRefused() {
        EditorFixture f;
        TestArticle a;
        a.artikel = QStringLiteral("Cola0,33lXXXXXXXXXXX"); // written by another program
        a.text1 = QStringLiteral("Cola");
        a.text2 = QStringLiteral("0,33l");
        a.gruppe = 3;
        a.reihenfolge = -1;
        f.addArticle(a);
        f.editor.open(EditorFixture::groupView(4, a.artikel));
        f.prompter.expectMessage();
        QVERIFY(!f.editor.place());
        QVERIFY2(f.prompter.shown().value(0).contains(QStringLiteral("länger als 15")),
                 qPrintable(f.prompter.shown().value(0)));
        QCOMPARE(f.inGroup(a.artikel), -1);
    }

    // A file already in BilderArchiv is used as it is. A picture from elsewhere is copied there as
    // PNG, with "_2" added when the name is taken. A non-picture, or a header claiming 20000×20000
    // pixels, is refused.
    void pictures_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("in the picture folder") << "archive"
                                               << "kuchen.png";
        QTest::newRow("elsewhere: copied scaled") << "elsewhere"
                                                  << "torte.png";
        QTest::newRow("elsewhere, name taken") << "taken"
                                               << "kuchen_2.png";
        QTest::newRow("not a picture") << "text"
                                       << "";
        QTest::newRow("huge picture") << "huge"
                                      << "";
    }
    void pictures() {
        QFETCH(QString, kind);
        QFETCH(QString, stored);
        EditorFixture f;
        QTemporaryDir outside;
        QImage big(640, 480, QImage::Format_RGB32);
        big.fill(Qt::blue);
        QString file;
        if (kind == QLatin1String("archive")) {
            file = f.folder.file(QStringLiteral("BilderArchiv/kuchen.png"));
            QVERIFY(big.save(file));
        } else if (kind == QLatin1String("elsewhere")) {
            file = outside.filePath(QStringLiteral("torte.jpg"));
            QVERIFY(big.save(file));
        } else if (kind == QLatin1String("taken")) {
            QVERIFY(big.save(f.folder.file(QStringLiteral("BilderArchiv/kuchen.png"))));
            file = outside.filePath(QStringLiteral("kuchen.bmp"));
            QVERIFY(big.save(file));
        } else {
            file = outside.filePath(kind == QLatin1String("text") ? QStringLiteral("bild.png")
                                                                  : QStringLiteral("riesig.bmp"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The huge case has only a header and no pixel data behind it.
            out.write(kind == QLatin1String("text") ? QByteArray("kein Bild") : bmpHeader(20000, 20000));
        }
        f.editor.open(EditorFixture::groupView(1));
        if (stored.isEmpty()) f.prompter.expectMessage();
        QCOMPARE(f.editor.choosePicture(file), !stored.isEmpty());
        QCOMPARE(f.editor.text(QStringLiteral("Bildpfad")), stored);
        if (stored.isEmpty()) return;
        const QImage copy(f.folder.file(QStringLiteral("BilderArchiv/") + stored));
        QVERIFY(!copy.isNull());
        // Copies are scaled to the button: 640×480 becomes 128×96, keeping the 4:3 shape.
        if (kind != QLatin1String("archive")) QCOMPARE(copy.size(), QSize(128, 96)); // scaled to the button
        f.texts(QStringLiteral("Kuchen"));
        const std::optional<ArticleSlot> slot = f.editor.place();
        QVERIFY(slot);
        QCOMPARE(f.column(slot->hint, "BildAufKasse").toInt(), 1);
        // The placed slot carries the full archive path, and BildAufKasse stays 1.
        QCOMPARE(slot->picture, f.folder.file(QStringLiteral("BilderArchiv/") + stored));
    }
};

// Runs the class under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestArticleEditor)
#include "tst_articleeditor.moc"
