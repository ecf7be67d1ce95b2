// The sample restaurant of the delivered database is a working till: every article can be reached
// on the sale screen. The screen's pages are modelled by their statements and slot rule: six group
// buttons per group page, 28 article buttons per article page, slot = order number modulo the page
// size (remainder 0 is the last button), a later row overwriting an earlier one in its slot, and
// paging that stops at the first empty page.
#include "Sql.h"
#include "Tdm_datenbank.h"
#include "TestFixtures.h"
#include <QtTest>

namespace {
// Selects till groups whose Reihenfolge lies in the page window and sorts by Reihenfolge, then
// Name_AG. Among groups that share a Reihenfolge, the one last in name order is read last, so it
// is the one fillPage keeps in that slot.
const QString qry_gruppen = QStringLiteral("select * from Artikelgruppen\nwhere \nIstKassaGruppe = 1 and \n"
                                           "Reihenfolge between :pvonreihenfolge and :pbisreihenfolge\n"
                                           "order by Reihenfolge ,Name_AG");
// Passing the same group number as both bounds confines the rows to one group. Articles with a
// negative ReihenfolgeInGruppe never appear, and ties on the place are ordered by Suchbegriff, so
// the last of them wins the slot.
const QString qry_artikel = QStringLiteral("select * from Artikelstamm\nwhere\nArtikelgruppe between "
                                           ":pvonartikelgruppe and :pbisartikelgruppe and \n"
                                           "IstKassaArtikel = 1 and\nReihenfolgeInGruppe >= 0 and\n"
                                           "ReihenfolgeInGruppe between :pvonreihenfolge and "
                                           ":pbisreihenfolge \norder by ReihenfolgeInGruppe ,Suchbegriff");
// Favourites of all groups, placed by Favoritenreihenfolge. Only till articles with a place of at
// least 0 are read, and ties are ordered by Suchbegriff.
const QString qry_favoriten = QStringLiteral(
    "select * from Artikelstamm\nwhere\nIstFavorit = 1  and\nFavoritenreihenfolge >= 0 and\n"
    "Favoritenreihenfolge between :pvonreihenfolge and :pbisreihenfolge and\nIstKassaArtikel = 1\n"
    "order by Favoritenreihenfolge,Suchbegriff");

// One page: slot → what its button holds.
using Page = QMap<int, QString>;

// Reads every row of the query into a map keyed by slot. The map's values() therefore come in slot
// order, not row order. A query with no rows gives an empty page, which ends the paging in
// reachablePages.
Page fillPage(QSqlQuery& q, const char* orderColumn, const char* shownColumn, int pageSize) {
    Page page;
    while (q.next()) {
        const int order = q.value(QLatin1String(orderColumn)).toInt();
        // With a page size of 28, place 29 gives slot 1, place 28 gives 28 % 28 == 0 and so the
        // last slot, 28, and place 0 also lands in slot 28.
        const int slot = order % pageSize == 0 ? pageSize : order % pageSize;
        page[slot] = q.value(QLatin1String(shownColumn)).toString();
    }
    return page;
}

// Every page reachable from the first by paging down, with its start.
template <class Fill> QList<Page> reachablePages(int pageSize, Fill fill) {
    QList<Page> pages;
    // Start values run 1, 7, 13… for six buttons and 1, 29, 57… for 28. Each caller asks for the
    // window start..start+pageSize-1, so consecutive windows neither overlap nor leave a gap.
    for (int start = 1;; start += pageSize) {
        const Page page = fill(start);
        // An article whose place lies beyond a page with no rows at all is never collected, so the
        // set comparisons in the tests below fail for it.
        if (page.isEmpty()) break;
        pages << page;
    }
    return pages;
}
} // namespace

// init gives each test function its own temporary program folder and a freshly opened main
// database. No test sees rows written by another.
class TestSample : public QObject {
    Q_OBJECT
    std::unique_ptr<TempProgramFolder> m_folder;
    // Set by init and reset by cleanup, so it is valid only while a test function runs.
    std::unique_ptr<Tdm_datenbank> m_dm;

    // Collects the first column of every row as text and sorts it. The result can then be compared
    // with the sorted button texts, whatever order the SQL returns.
    QStringList column(const QString& sql) {
        QStringList out;
        QSqlQuery q = Sql::run(m_dm->db(), sql);
        while (q.next())
            out << q.value(0).toString();
        out.sort();
        return out;
    }
    // The group buttons hold the Artikelgruppe number as text, which articlesOfGroup later reads
    // back with toInt().
    QList<Page> groupPages() {
        return reachablePages(6, [this](int n) {
            QSqlQuery q =
                Sql::run(m_dm->db(), qry_gruppen, {{":pvonreihenfolge", n}, {":pbisreihenfolge", n + 5}});
            return fillPage(q, "Reihenfolge", "Artikelgruppe", 6);
        });
    }
    // Concatenates the button texts page by page, each page in slot order. The result is sorted
    // only by the caller.
    QStringList articlesOfGroup(int group) {
        QStringList shown;
        const QList<Page> pages = reachablePages(28, [&](int n) {
            QSqlQuery q = Sql::run(m_dm->db(), qry_artikel,
                                   {{":pvonartikelgruppe", group},
                                    {":pbisartikelgruppe", group},
                                    {":pvonreihenfolge", n},
                                    {":pbisreihenfolge", n + 27}});
            return fillPage(q, "ReihenfolgeInGruppe", "Artikel", 28);
        });
        for (const Page& p : pages)
            shown << p.values();
        return shown;
    }

private Q_SLOTS:
    // The folder is created before the database object. cleanup releases them in the opposite
    // order.
    void init() {
        m_folder = std::make_unique<TempProgramFolder>();
        m_dm = std::make_unique<Tdm_datenbank>();
        m_dm->openMain();
    }
    void cleanup() {
        m_dm.reset();
        m_folder.reset();
    }

    // A group that loses its slot to another group sharing its Reihenfolge is missing from shown,
    // so the compare with the table fails.
    void everyGroupHasAButton() {
        QStringList shown;
        for (const Page& p : groupPages())
            shown << p.values();
        shown.sort();
        QCOMPARE(shown,
                 column(QStringLiteral("select Artikelgruppe from Artikelgruppen where IstKassaGruppe = 1")));
        QCOMPARE(shown.size(), 4);
    }

    // Walks exactly the path a cashier has: only groups that have a button, then that group's
    // article pages.
    void everyArticleIsReachableFromItsGroupPage() {
        QStringList shown;
        for (const Page& p : groupPages())
            for (const QString& group : p)
                shown << articlesOfGroup(group.toInt());
        shown.sort();
        QCOMPARE(shown, column(QStringLiteral("select Artikel from Artikelstamm where IstKassaArtikel = 1")));
        QCOMPARE(shown.size(), 20);
        // removeDuplicates returns how many entries it dropped. Zero means no article sits on two
        // buttons.
        QCOMPARE(shown.removeDuplicates(), 0);
    }

    // Paged like an article group, 28 buttons to a page, but across all groups at once.
    void everyFavouriteIsOnTheFavouritesPages() {
        QStringList shown;
        const QList<Page> pages = reachablePages(28, [this](int n) {
            QSqlQuery q =
                Sql::run(m_dm->db(), qry_favoriten, {{":pvonreihenfolge", n}, {":pbisreihenfolge", n + 27}});
            return fillPage(q, "Favoritenreihenfolge", "Artikel", 28);
        });
        for (const Page& p : pages)
            shown << p.values();
        shown.sort();
        QCOMPARE(shown, column(QStringLiteral("select Artikel from Artikelstamm where IstFavorit = 1 and "
                                              "IstKassaArtikel = 1")));
        QCOMPARE(shown.size(), 9);
    }

    void placesCountFromOneWithoutGaps() {
        // Group buttons 1–4, articles 1… within each group, favourites 1… : nothing waits unplaced at 0.
        QCOMPARE(column(QStringLiteral("select Reihenfolge from Artikelgruppen where IstKassaGruppe = 1")),
                 (QStringList{"1", "2", "3", "4"}));
        // This check covers every article row, including rows that are not till articles.
        QCOMPARE(Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from Artikelstamm where "
                                                        "ReihenfolgeInGruppe < 1 or (IstFavorit = 1 and "
                                                        "Favoritenreihenfolge < 1)"))
                     .toInt(),
                 0);
        // For each group, compares the highest place with the number of articles. For example,
        // places 1, 2, 4 give max 4 against count 3, and the group is counted.
        QCOMPARE(
            Sql::scalar(m_dm->db(), QStringLiteral("select count(*) from (select Artikelgruppe, max("
                                                   "ReihenfolgeInGruppe) m, count(*) c from Artikelstamm "
                                                   "group by Artikelgruppe) where m <> c"))
                .toInt(),
            0);
    }
};

QTEST_GUILESS_MAIN(TestSample)
#include "tst_sample.moc"
