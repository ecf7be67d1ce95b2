/*
 * Checks the sale screen's button grid and its picture loader against a temporary sale database
 * from SaleFixture. The static helpers come first: the slot index for an order number, two-line
 * captions and stored colours. Then a ButtonGrid built on the fixture's database is filled with
 * group and article pages and paged through. Each assert therefore depends on the fill, click and
 * paging calls made before it. The last test writes pictures into the fixture folder and checks
 * path resolution and scaling. It also checks the asynchronous request, whose ready signal has to
 * arrive before the decoded picture is handed out.
 */
#include "ButtonGrid.h"
#include "ButtonPictures.h"
#include "SaleFixture.h"
#include <QImage>

class TestButtonGrid : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs an order number with a page size, and the expected index is (order − 1) mod
    // slots. For example, order 29 on 28 slots gives 28 mod 28 = 0, the first button of the next
    // page.
    void slotOf_data() {
        QTest::addColumn<int>("order");
        QTest::addColumn<int>("slots");
        QTest::addColumn<int>("index");
        QTest::newRow("first article") << 1 << 28 << 0;
        QTest::newRow("27 on b_27") << 27 << 28 << 26;
        QTest::newRow("28 on b_28") << 28 << 28 << 27;
        QTest::newRow("29 on b_1") << 29 << 28 << 0;
        QTest::newRow("56 on b_28") << 56 << 28 << 27;
        // These group rows use six slots, so order 7 wraps to index 0 just as order 29 does for
        // articles.
        QTest::newRow("first group") << 1 << 6 << 0;
        QTest::newRow("6 on bg_6") << 6 << 6 << 5;
        QTest::newRow("7 on bg_1") << 7 << 6 << 0;
    }
    void slotOf() {
        QFETCH(int, order);
        QFETCH(int, slots);
        QFETCH(int, index);
        QCOMPARE(ButtonGrid::slotOf(order, slots), index);
    }

    // The caption joins the two texts with a line feed followed by a carriage return. A second
    // text that is empty or only blanks adds no second line.
    void captions_data() {
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("text2");
        QTest::addColumn<QString>("caption");
        QTest::newRow("two lines: LF then CR") << "Cola"
                                               << "0,33l"
                                               << "Cola\n\r0,33l";
        QTest::newRow("blank second text") << "Tee"
                                           << "   "
                                           << "Tee";
        QTest::newRow("empty second text") << "Tee"
                                           << ""
                                           << "Tee";
    }
    void captions() {
        QFETCH(QString, text1);
        QFETCH(QString, text2);
        QFETCH(QString, caption);
        QCOMPARE(ButtonGrid::caption(text1, text2), caption);
    }

    // Stored colours are read with red in the lowest byte, so 0x0000FF gives red and 0xFF0000
    // gives blue. The value the row calls a system colour and a missing value both fall back to
    // silver.
    void colours_data() {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("0x00BBGGRR red") << QVariant(0x0000FF) << QColor(255, 0, 0);
        QTest::newRow("blue") << QVariant(0xFF0000) << QColor(0, 0, 255);
        QTest::newRow("system colour") << QVariant(qint64(0x8000000F)) << ArticleSlot::silver();
        QTest::newRow("missing") << QVariant() << ArticleSlot::silver();
    }
    void colours() {
        QFETCH(QVariant, stored);
        QFETCH(QColor, colour);
        QCOMPARE(ButtonGrid::colourOf(stored), colour);
    }

    // Groups are placed by their third argument, the slot. Group 6 is added with a trailing 0 and
    // never appears on the page.
    void groupPageAndCollisions() {
        SaleFixture f;
        f.addGroup(2, QStringLiteral("Getränke"), 1);
        f.addGroup(3, QStringLiteral("Bier"), 2);
        f.addGroup(4, QStringLiteral("Alkoholfrei"), 2); // same slot; "Bier" comes later by name and wins
        f.addGroup(5, QStringLiteral("Desserts"), 6);
        f.addGroup(6, QStringLiteral("Nicht an der Kasse"), 3, 0);
        f.addGroup(7, QStringLiteral("Nächste Seite"), 7);
        ButtonGrid grid(f.db());
        grid.fillGroupPage(0); // below 1 reads as 1
        QCOMPARE(grid.groupStart(), 1);
        QCOMPARE(grid.groups()[0].caption, QStringLiteral("Getränke"));
        // The hint carries the group number as text, here "2" for Getränke.
        QCOMPARE(grid.groups()[0].hint, QStringLiteral("2"));
        QCOMPARE(grid.groups()[1].caption, QStringLiteral("Bier"));
        // Slot 3 belongs to group 6, which was added with a last argument of 0, so the button
        // stays empty and its hint is "-1".
        QVERIFY(grid.groups()[2].isEmpty());
        QCOMPARE(grid.groups()[2].hint, QStringLiteral("-1"));
        // Slot 6 is the last button of the first group page, index 5.
        QCOMPARE(grid.groups()[5].caption, QStringLiteral("Desserts"));

        grid.groupPageDown();
        // Group 7 sits in slot 7, which is the first button of the page starting at 7.
        QCOMPARE(grid.groupStart(), 7);
        QCOMPARE(grid.groups()[0].caption, QStringLiteral("Nächste Seite"));
        // Past the last page: the page shown before comes back.
        grid.groupPageDown();
        QCOMPARE(grid.groupStart(), 7);
        QCOMPARE(grid.groups()[0].caption, QStringLiteral("Nächste Seite"));
        grid.groupPageUp();
        grid.groupPageUp(); // clamped to 1
        QCOMPARE(grid.groupStart(), 1);
        QCOMPARE(grid.groups()[0].caption, QStringLiteral("Getränke"));
    }

    void articlePagesAndPaging() {
        SaleFixture f;
        f.addGroup(10, QStringLiteral("Getränke"), 1);
        // The same TestArticle is reused, so each addArticle keeps the fields set for the articles
        // before it until they are changed or cleared.
        TestArticle a;
        a.artikel = QStringLiteral("A28");
        a.reihenfolge = 28;
        f.addArticle(a);
        a.artikel = QStringLiteral("A29");
        a.reihenfolge = 29;
        f.addArticle(a);
        a.artikel = QStringLiteral("X5");
        a.name = QStringLiteral("Zitrone");
        a.reihenfolge = 5;
        f.addArticle(a);
        a.artikel = QStringLiteral("Y5"); // same slot, earlier by Suchbegriff: loses
        a.name = QStringLiteral("Apfel");
        f.addArticle(a);
        a.name.clear();
        a.artikel = QStringLiteral("NEG");
        a.reihenfolge = -1;
        f.addArticle(a);
        a.artikel = QStringLiteral("NOKASSA");
        a.reihenfolge = 3;
        a.kassa = 0;
        f.addArticle(a);

        ButtonGrid grid(f.db());
        // The page starts at order 1, so order 28 lands on index 27 and order 5 on index 4. Order
        // 29 belongs to the next page.
        grid.fillArticlePage(1, 10, 10, QStringLiteral("Artikelgruppe Getränke"));
        QCOMPARE(grid.article(27).hint, QStringLiteral("A28"));
        // X5 and Y5 share order 5, and X5 (named Zitrone) keeps the slot over Y5 (named Apfel).
        QCOMPARE(grid.article(4).hint, QStringLiteral("X5"));
        QVERIFY(grid.article(2).isEmpty()); // IstKassaArtikel 0 never shows
        // An empty button still carries the silver fallback colour.
        QCOMPARE(grid.article(2).colour, ArticleSlot::silver());
        int shown = 0;
        for (const ArticleSlot& s : grid.articles())
            shown += s.isEmpty() ? 0 : 1;
        QCOMPARE(shown, 2); // ReihenfolgeInGruppe below 0 never shows either
        // This test sets neither the yellow colour nor the prices checked below, so they come from
        // the article values the fixture writes by default. They are carried into the slot's
        // article data.
        QCOMPARE(grid.article(27).colour, QColor(255, 255, 0));
        QVERIFY(grid.article(27).data);
        QCOMPARE(grid.article(27).data->Preis[0], 2.5);
        QCOMPARE(grid.article(27).data->Einkaufspreis, 0.8);

        grid.articlePageDown();
        // Page down moves the start by 28, from 1 to 29, and keeps the title given to
        // fillArticlePage.
        QCOMPARE(grid.articleStart(), 29);
        QCOMPARE(grid.article(0).hint, QStringLiteral("A29"));
        QCOMPARE(grid.title(), QStringLiteral("Artikelgruppe Getränke"));
        grid.articlePageDown(); // nothing beyond: back to the page before
        QCOMPARE(grid.articleStart(), 29);
        QCOMPARE(grid.article(0).hint, QStringLiteral("A29"));
        grid.articlePageUp();
        // Page up moves the start back by 28, to 1.
        QCOMPARE(grid.articleStart(), 1);
    }

    void favouritesAndGroupClicks() {
        SaleFixture f;
        f.addGroup(10, QStringLiteral("Speisen"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("F1");
        a.favorit = 1;
        a.favoritenfolge = 1;
        a.reihenfolge = 2;
        f.addArticle(a);
        a.artikel = QStringLiteral("F2");
        a.favoritenfolge = -1; // a favourite without a place is not shown
        a.reihenfolge = 3;
        f.addArticle(a);

        ButtonGrid grid(f.db());
        grid.fillGroupPage(1);
        // Favourites are placed by Favoritenfolge rather than by ReihenfolgeInGruppe, so F1 with
        // Favoritenfolge 1 takes index 0.
        grid.favouritesClick();
        QVERIFY(grid.showsFavourites());
        QCOMPARE(grid.title(), QStringLiteral("Favoriten"));
        QCOMPARE(grid.activeButton(), int(ButtonGrid::FavouritesButton));
        QCOMPARE(grid.article(0).hint, QStringLiteral("F1"));
        QVERIFY(grid.article(1).isEmpty());
        grid.articlePageDown(); // favourites page 29–56 is empty: back to 1
        QCOMPARE(grid.articleStart(), 1);
        QVERIFY(grid.showsFavourites());

        // Group button 0 shows group 10 ordered by ReihenfolgeInGruppe. F1 (order 2) moves to
        // index 1, and F2, hidden among favourites, shows at index 2.
        grid.groupClick(0);
        QCOMPARE(grid.title(), QStringLiteral("Artikelgruppe Speisen"));
        QCOMPARE(grid.activeButton(), 0);
        QCOMPARE(grid.lowestGroup(), 10);
        QCOMPARE(grid.article(1).hint, QStringLiteral("F1"));
        QCOMPARE(grid.article(2).hint, QStringLiteral("F2"));

        grid.groupClick(3); // an empty group button shows an empty page
        QVERIFY(grid.articlePageEmpty());
        // The clicked button is marked active even though its page holds nothing.
        QCOMPARE(grid.activeButton(), 3);

        grid.fillGroupPage(1); // refilling resets the colours
        QCOMPARE(grid.activeButton(), int(ButtonGrid::NoButton));
    }

    void pictures() {
        SaleFixture f;
        // The picture is 2400 × 1600, a ratio of 3:2, so it fills a 96 × 64 target exactly.
        QImage big(2400, 1600, QImage::Format_RGB32);
        big.fill(Qt::red);
        QVERIFY(big.save(f.folder.file(QStringLiteral("BilderArchiv/cola.png"))));
        QFile junk(f.folder.file(QStringLiteral("BilderArchiv/junk.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("this is not a picture");
        junk.close();
        const QString absolute = f.folder.file(QStringLiteral("BilderArchiv/cola.png"));

        // With a first argument of 0, nothing is resolved. With 1, surrounding quotes and blanks
        // are stripped and a bare file name is looked up in BilderArchiv. A missing file or an
        // empty path gives an empty string.
        QCOMPARE(ButtonPictures::resolve(0, QStringLiteral("cola.png")), QString());
        QCOMPARE(ButtonPictures::resolve(1, QStringLiteral("\"") + absolute + QStringLiteral("\"")),
                 absolute);
        QCOMPARE(ButtonPictures::resolve(1, QStringLiteral(" cola.png ")), absolute);
        QCOMPARE(ButtonPictures::resolve(1, QStringLiteral("fehlt.png")), QString());
        QCOMPARE(ButtonPictures::resolve(1, QString()), QString());

        const QImage scaled = ButtonPictures::loadScaled(absolute, QSize(96, 64));
        QCOMPARE(scaled.size(), QSize(96, 64));
        // A file named .png that holds no picture data gives a null image rather than an error.
        QVERIFY(
            ButtonPictures::loadScaled(f.folder.file(QStringLiteral("BilderArchiv/junk.png")), QSize(96, 64))
                .isNull());

        // Decoding happens away from the caller; the second request is served at once.
        ButtonPictures pictures;
        QSignalSpy ready(&pictures, &ButtonPictures::ready);
        // The first request returns a null image while the picture is decoded. Once ready has
        // fired, the same request returns it fitted into 48 × 48 with its ratio kept: 2400 / 1600
        // = 1.5, so 48 wide by 32 high.
        QVERIFY(pictures.request(absolute, QSize(48, 48)).isNull());
        QTRY_COMPARE(ready.size(), 1);
        QCOMPARE(pictures.request(absolute, QSize(48, 48)).size(), QSize(48, 32));

        // The grid looks pictures up only while they are switched on.
        f.addGroup(10, QStringLiteral("G"), 1);
        TestArticle a;
        a.artikel = QStringLiteral("P");
        // The article asks for its picture on the till using a path relative to BilderArchiv,
        // which the grid resolves to the absolute path saved above.
        a.bildAufKasse = 1;
        a.bildpfad = QStringLiteral("cola.png");
        f.addArticle(a);
        ButtonGrid grid(f.db());
        grid.fillArticlePage(1, 10, 10, QString());
        QCOMPARE(grid.article(0).picture, absolute);
        grid.setShowPictures(false);
        grid.fillArticlePage(1, 10, 10, QString());
        QCOMPARE(grid.article(0).picture, QString());
    }
};

QTEST_MAIN(TestButtonGrid)
#include "tst_buttongrid.moc"
