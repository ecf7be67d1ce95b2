/*
 * Tests the article journal page on its own. The fixture writes two articles of one group and
 * three receipt lines of today, then shows the page, and its activation fills the grid. Receipt
 * numbers are read from grid column 7, so each expected list gives the grid's row order. Column
 * titles are clicked with a real mouse click at the middle of the header section, so the page's
 * own sort handling runs, and the scripted prompter must expect each message the page shows.
 */
#include "SaleFixture.h"
#include "ArtikeljournalPage.h"
#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace {
// The page "Artikeljournal" shown on its own over three receipt lines of today (15 March 2024).
struct JournalPageFixture : SaleFixture {
    // Declared in the derived fixture, so it is destroyed before the base fixture's database.
    std::unique_ptr<ArtikeljournalPage> page;
    QTableView* grid = nullptr;

    JournalPageFixture() {
        addGroup(11, QStringLiteral("Getränke"), 1);
        Sql::run(db(),
                 QStringLiteral("insert into Artikelstamm (Artikel, Name_AR, Artikelgruppe, Einheit) values "
                                "('A1', 'Cola', 11, 'Stk'), ('A2', 'Bier', 11, 'Glas')"));
        // Lines in id order are receipts 3, 1 and 2; the id is also the minute of Erfassung,
        // 12:01, 12:02 and 12:03.
        addLine(1, 3, QStringLiteral("A1"), 2, 3.2);
        addLine(2, 1, QStringLiteral("A2"), 1, 4.1);
        // A minus line: it lowers the journal total.
        addLine(3, 2, QStringLiteral("A1"), -1, 3.2);
        page = std::make_unique<ArtikeljournalPage>();
        page->resize(1000, 600);
        page->show(); // activating the page runs "Heute"
        grid = page->findChild<QTableView*>(QStringLiteral("gr_journal"));
    }
    void addLine(int id, int receipt, const QString& artikel, double menge, double preis) {
        Sql::run(db(),
                 QStringLiteral("insert into BarverkaeufeGastro (ID_Barverkaufspositionen, Firma, Filiale, "
                                "Kassa, Periode_bv, Barverkauf_nr, Position_X, Erfassung, Artikel, Menge, "
                                "Preis, Rabatt, MwStProzent, Status, Zahlungsart) values (:id, 1, 0, 1, "
                                "20240101, :nr, 1, :erf, :art, :menge, :preis, 0, 19, 0, 0)"),
                 {{":id", id},
                  {":nr", receipt},
                  {":erf", QDateTime(QDate(2024, 3, 15), QTime(12, id))},
                  {":art", artikel},
                  {":menge", menge},
                  {":preis", preis}});
    }
    QList<int> receipts() {
        QList<int> out;
        // Column 7 holds the receipt number.
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            out << grid->model()->index(r, 7).data().toInt();
        return out;
    }
    void clickTitle(int column) {
        QHeaderView* header = grid->horizontalHeader();
        // The middle of the section in viewport coordinates; sectionViewportPosition already
        // allows for scrolling.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
};
} // namespace

class TestArticleJournalPage : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Activated, the page lists today's lines in the journal's order (Bier, then Cola by time) with
    // their total in the currency.
    void activationShowsToday() {
        JournalPageFixture f;
        // Bier (receipt 1) comes first, then Cola at 12:01 (receipt 3) and at 12:03 (receipt 2).
        QCOMPARE(f.receipts(), (QList<int>{1, 3, 2}));
        // 2 × 3,20 + 1 × 4,10 − 1 × 3,20 = 7,30.
        QCOMPARE(f.page->findChild<QLineEdit*>(QStringLiteral("ed_gesamt_journal"))->text(),
                 QStringLiteral("€ 7,30"));
    }

    // Column titles sort ascending, then descending; "M" and "Betrag" say they cannot sort and keep
    // the order.
    void columnTitlesSort() {
        JournalPageFixture f;
        // First click on the receipt column sorts ascending, the second descending.
        f.clickTitle(7);
        QCOMPARE(f.receipts(), (QList<int>{1, 2, 3}));
        f.clickTitle(7);
        QCOMPARE(f.receipts(), (QList<int>{3, 2, 1}));
        // One message for each refused column, 0 and then 5.
        f.prompter.expectMessage().expectMessage();
        f.clickTitle(0);
        f.clickTitle(5);
        QCOMPARE(f.receipts(), (QList<int>{3, 2, 1}));
        QCOMPARE(f.prompter.shown(),
                 QStringList(2, QStringLiteral("nach dieser Kolumne kann nicht sortiert werden!")));
        // A refused click leaves the sort indicator on the last column that did sort.
        QCOMPARE(f.grid->horizontalHeader()->sortIndicatorSection(), 7);
    }
};

QTEST_MAIN(TestArticleJournalPage)
#include "tst_articlejournalpage.moc"
