/*
 * Fills the sale screen's group and article button pages from the database. Each fill clears its
 * slot array, then runs one of three queries over a window of order numbers (6 for groups, 28 for
 * articles) and puts each row into the slot that slotOf gives. The page start, the window and the
 * slot count must therefore agree. The current start, group filter and title are kept so paging
 * can run the same query one window further on; a favourites page is marked by both filter bounds
 * being FavouritesFilter. Article rows become TArtikelDatenX through small helpers that read
 * missing or NULL columns as empty or zero.
 */
#include "ButtonGrid.h"
#include "ButtonPictures.h"
#include "Sql.h"
#include "Texts.h"
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

const QString ButtonGrid::qry_artikelgruppen = QStringLiteral(
    "select * from Artikelgruppen\nwhere \nIstKassaGruppe = 1 and \n"
    "Reihenfolge between :pvonreihenfolge and :pbisreihenfolge\norder by Reihenfolge ,Name_AG");
const QString ButtonGrid::qry_artikel =
    QStringLiteral("select * from Artikelstamm\nwhere\nArtikelgruppe between :pvonartikelgruppe and "
                   ":pbisartikelgruppe and \n"
                   "IstKassaArtikel = 1 and\nReihenfolgeInGruppe >= 0 and\n"
                   "ReihenfolgeInGruppe between :pvonreihenfolge and :pbisreihenfolge \norder by "
                   "ReihenfolgeInGruppe ,Suchbegriff");
const QString ButtonGrid::qry_favoriten = QStringLiteral(
    "select * from Artikelstamm\nwhere\nIstFavorit = 1  and\nFavoritenreihenfolge >= 0 and\n"
    "Favoritenreihenfolge between :pvonreihenfolge and :pbisreihenfolge and\nIstKassaArtikel = 1\n"
    "order by Favoritenreihenfolge,Suchbegriff");

namespace {
// A missing column and a NULL value both give an invalid QVariant, so the helpers below return "",
// 0 or 0.0 for them.
QVariant field(const QSqlRecord& r, const char* name) {
    const int i = r.indexOf(QLatin1String(name));
    return i < 0 || r.isNull(i) ? QVariant() : r.value(i);
}
QString text(const QSqlRecord& r, const char* name) {
    return field(r, name).toString();
}
int whole(const QSqlRecord& r, const char* name) {
    return field(r, name).toInt();
}
double number(const QSqlRecord& r, const char* name) {
    return field(r, name).toDouble();
}
} // namespace

TArtikelDatenX TArtikelDatenX::fromRecord(const QSqlRecord& r) {
    TArtikelDatenX a;
    a.Artikel = text(r, "Artikel");
    a.Name_AR = text(r, "Name_AR");
    a.Einheit = text(r, "Einheit");
    a.Artikelgruppe = whole(r, "Artikelgruppe");
    // Flags stored as numbers count as true only when they are exactly 1.
    a.Rabattfaehig = whole(r, "Rabattfaehig") == 1;
    a.MWST = whole(r, "MWST");
    a.ID_GS = whole(r, "ID_GS");
    a.IstKuechenArtikel = whole(r, "IstKuechenArtikel");
    a.IstSchankArtikel = whole(r, "IstSchankArtikel");
    a.Lagerfuehrung = whole(r, "Lagerfuehrung") == 1;
    static const char* const prices[] = {"Preis1", "Preis2", "Preis3", "Preis4", "Preis5", "Preis6"};
    // Preis1 … Preis6 go to Preis[0] … Preis[5].
    for (int i = 0; i < 6; ++i)
        a.Preis[i] = number(r, prices[i]);
    a.Einkaufspreis = number(r, "Einkaufspreis");
    static const char* const percent[] = {"Betrag_Verminderung_1", "Betrag_Verminderung_2",
                                          "Betrag_Verminderung_3"};
    static const char* const threshold[] = {"Menge_Verminderung_1", "Menge_Verminderung_2",
                                            "Menge_Verminderung_3"};
    // Each tier's percentage and its quantity threshold share the same index.
    for (int i = 0; i < 3; ++i) {
        a.Betrag_Verminderung[i] = number(r, percent[i]);
        a.Menge_Verminderung[i] = number(r, threshold[i]);
    }
    a.HatSeriennummern = whole(r, "HatSeriennummern") == 1;
    a.AnzahlTickets = whole(r, "AnzahlTickets");
    return a;
}

ButtonGrid::ButtonGrid(QSqlDatabase db) : m_db(std::move(db)) {}

int ButtonGrid::slotOf(int order, int slots) {
    // The double modulo keeps the remainder in 0…slots−1 for negative order numbers too. With 6
    // slots: order 7 gives index 0, order 6 gives 5, and order −1 gives remainder 5, so index 4.
    const int remainder = ((order % slots) + slots) % slots;
    return remainder == 0 ? slots - 1 : remainder - 1;
}

QString ButtonGrid::caption(const QString& text1, const QString& text2) {
    if (text2.trimmed().isEmpty()) return text1;
    return text1 + QStringLiteral("\n\r") + text2;
}

QColor ButtonGrid::colourOf(const QVariant& windowsColour) {
    if (!windowsColour.isValid() || windowsColour.isNull()) return ArticleSlot::silver();
    const qint64 value = windowsColour.toLongLong();
    if (value < 0 || value > 0xFFFFFF) return ArticleSlot::silver(); // system colours
    // Red is in the low byte: 0x0000FF gives pure red, and 0xFF0000 gives pure blue.
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void ButtonGrid::resetGroups() {
    // Every slot goes back to caption "" and hint "-1", and no button stays active.
    m_groups.fill(GroupSlot{});
    m_active = NoButton;
}

void ButtonGrid::resetArticles() {
    m_articles.fill(ArticleSlot{});
}

void ButtonGrid::fillGroupPage(int start) {
    resetGroups();
    // A start below 1 is raised to 1, so paging up from the first page stays on it.
    if (start < 1) start = 1;
    m_groupStart = start;
    QSqlQuery q =
        Sql::run(m_db, qry_artikelgruppen, {{":pvonreihenfolge", start}, {":pbisreihenfolge", start + 5}});
    while (q.next()) {
        const QSqlRecord r = q.record();
        // Two groups with the same Reihenfolge land in one slot; the later one in query order (by
        // Name_AG) overwrites the earlier.
        GroupSlot& slot = m_groups[slotOf(whole(r, "Reihenfolge"), GroupSlots)];
        slot.caption = text(r, "Name_AG");
        slot.hint = QString::number(whole(r, "Artikelgruppe"));
    }
}

void ButtonGrid::fillArticles(bool favourites, int start, int lowest, int highest, const QString& title) {
    resetArticles();
    m_title = title;
    if (start < 1) start = 1;
    m_articleStart = start;
    // The bounds are stored for favourites too, where both are FavouritesFilter, so
    // showsFavourites() and paging know which query to repeat.
    m_lowest = lowest;
    m_highest = highest;
    const char* orderColumn = favourites ? "Favoritenreihenfolge" : "ReihenfolgeInGruppe";
    // The favourites query ignores the group range; both windows span 28 order numbers, start …
    // start+27.
    QSqlQuery q = favourites ? Sql::run(m_db, qry_favoriten,
                                        {{":pvonreihenfolge", start}, {":pbisreihenfolge", start + 27}})
                             : Sql::run(m_db, qry_artikel,
                                        {{":pvonartikelgruppe", lowest},
                                         {":pbisartikelgruppe", highest},
                                         {":pvonreihenfolge", start},
                                         {":pbisreihenfolge", start + 27}});
    while (q.next()) {
        const QSqlRecord r = q.record();
        ArticleSlot& slot = m_articles[slotOf(whole(r, orderColumn), ArticleSlots)];
        // The slot is cleared before filling, so nothing from an earlier row in the same slot
        // (such as its picture when pictures are off) remains.
        slot = ArticleSlot{};
        slot.caption = caption(text(r, "Buttontext1"), text(r, "Buttontext2"));
        slot.hint = text(r, "Artikel");
        slot.colour = colourOf(field(r, "ButtonFarbe"));
        slot.data = TArtikelDatenX::fromRecord(r);
        if (m_showPictures)
            slot.picture = ButtonPictures::resolve(whole(r, "BildAufKasse"), text(r, "Bildpfad"));
    }
}

void ButtonGrid::fillArticlePage(int start, int lowestGroup, int highestGroup, const QString& title) {
    fillArticles(false, start, lowestGroup, highestGroup, title);
}

void ButtonGrid::fillFavouritesPage(int start, const QString& title) {
    fillArticles(true, start, FavouritesFilter, FavouritesFilter, title);
}

// A page counts as empty only when no slot has a caption.
bool ButtonGrid::groupPageEmpty() const {
    return std::all_of(m_groups.begin(), m_groups.end(),
                       [](const GroupSlot& g) { return g.caption.isEmpty(); });
}

bool ButtonGrid::articlePageEmpty() const {
    return std::all_of(m_articles.begin(), m_articles.end(),
                       [](const ArticleSlot& a) { return a.caption.isEmpty(); });
}

void ButtonGrid::groupPageDown() {
    fillGroupPage(m_groupStart + GroupSlots);
    // Past the last page the window comes back empty; m_groupStart already points one page
    // further, so paging up refills the page that was shown.
    if (groupPageEmpty()) groupPageUp();
}

void ButtonGrid::groupPageUp() {
    // On the first page the start drops below 1, and fillGroupPage raises it back to 1.
    fillGroupPage(m_groupStart - GroupSlots);
}

void ButtonGrid::articlePageDown() {
    const int next = m_articleStart + ArticleSlots;
    // The page kind comes from the stored filter, so paging repeats whichever query filled the
    // page.
    if (showsFavourites())
        fillFavouritesPage(next, m_title);
    else
        fillArticlePage(next, m_lowest, m_highest, m_title);
    // An empty next page is undone by paging back, as for groups.
    if (articlePageEmpty()) articlePageUp();
}

void ButtonGrid::articlePageUp() {
    const int previous = m_articleStart - ArticleSlots;
    if (showsFavourites())
        fillFavouritesPage(previous, m_title);
    else
        fillArticlePage(previous, m_lowest, m_highest, m_title);
}

void ButtonGrid::groupClick(int index) {
    if (index < 0 || index >= GroupSlots) return;
    // An empty slot's hint "-1" becomes group -1, so clicking an empty button queries the articles
    // of group -1.
    const GroupSlot slot = m_groups[index];
    const int group = slot.hint.toInt();
    // Fills the first article window, filtered to this one group; the title is the sko_1 text
    // followed by the group's caption.
    fillArticlePage(1, group, group, Texts::get(QStringLiteral("sko_1")) + slot.caption);
    m_active = index;
}

void ButtonGrid::favouritesClick() {
    // Fills the first favourites window, titled with the sko_2 text.
    fillFavouritesPage(1, Texts::get(QStringLiteral("sko_2")));
    m_active = FavouritesButton;
}

// Only the stored bounds change; the shown articles and the start stay until the next fill.
void ButtonGrid::setFilter(int lowest, int highest) {
    m_lowest = lowest;
    m_highest = highest;
}
