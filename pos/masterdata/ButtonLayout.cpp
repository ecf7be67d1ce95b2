/*
 * Keeps the till's button layout in two in-memory arrays, one of group places and one of article
 * places, and keeps the stored order numbers in step with them: Artikelgruppen.Reihenfolge for
 * groups, and Artikelstamm.ReihenfolgeInGruppe or Favoritenreihenfolge for articles. The show
 * functions refill the arrays from the database and put each row at the place its order number
 * names, skipping numbers outside the grid, so -1 means unplaced. The menu actions work on the
 * current places m_group and m_article. Inserting or removing a button shifts the stored order
 * numbers inside a transaction and then reloads. Assigning records what was on a place and clears
 * it; the dialogs later write buttons back through setGroupButton and setArticleButton.
 */
#include "ButtonLayout.h"
#include "ButtonPictures.h"
#include "Prompter.h"
#include "Sql.h"
#include "Texts.h"
#include <QSqlQuery>
#include <QSqlRecord>

// Selects till groups only. Unplaced groups at -1 are read as well but are dropped by fillGroups.
const QString ButtonLayout::qry_gruppen = QStringLiteral(
    "select * from Artikelgruppen\nwhere \nIstKassaGruppe = 1 \norder by Reihenfolge ,Name_AG");
// showGroupPlace passes the same number for both bounds, so the between selects a single group; an
// empty place passes -1 and so lists only articles of group -1.
const QString ButtonLayout::qry_artikel = QStringLiteral(
    "select * from Artikelstamm\nwhere\nArtikelgruppe between :pvonartikelgruppe and :pbisartikelgruppe and "
    "\n"
    "IstKassaArtikel = 1 and\nReihenfolgeInGruppe >= 0 \norder by ReihenfolgeInGruppe ,Suchbegriff");
const QString ButtonLayout::qry_favoriten =
    QStringLiteral("select * from Artikelstamm\nwhere\nIstFavorit = 1  and\nFavoritenreihenfolge >= 0 and\n"
                   "IstKassaArtikel = 1\n\norder by Favoritenreihenfolge,Suchbegriff");
const QString ButtonLayout::qry_gruppe_entfernen =
    QStringLiteral("update Artikelgruppen\nset Reihenfolge = -1\nwhere\nArtikelgruppe = :partikelgruppe");
// Opening a gap at place p moves every till group at p or after it one place on;
// qry_gruppen_ueber_20 then unplaces any group pushed past 20.
const QString ButtonLayout::qry_gruppenluecke_oeffnen = QStringLiteral(
    "Update Artikelgruppen\nSet Reihenfolge = Reihenfolge +1\nwhere\nReihenfolge >=:pluecke  and\n"
    "IstKassaGruppe = 1 ");
const QString ButtonLayout::qry_gruppen_ueber_20 = QStringLiteral(
    "Update Artikelgruppen\nSet Reihenfolge = -1\nwhere\nReihenfolge > 20  and\nIstKassaGruppe = 1 ");
const QString ButtonLayout::qry_gruppenluecke_schliessen = QStringLiteral(
    "Update Artikelgruppen\nSet Reihenfolge = Reihenfolge -1\nwhere\nReihenfolge >:pluecke  and\n"
    "IstKassaGruppe = 1 ");
const QString ButtonLayout::qry_artikel_entfernen =
    QStringLiteral("update Artikelstamm\nset ReihenfolgeinGruppe = -1\nwhere\nArtikel= :partikel");
const QString ButtonLayout::qry_favorit_entfernen =
    QStringLiteral("update Artikelstamm\nset Favoritenreihenfolge = -1\nwhere\nArtikel= :partikel");
// Has no group condition, so it unplaces till articles past place 84 in every group.
const QString ButtonLayout::qry_artikel_ueber_84 =
    QStringLiteral("Update Artikelstamm\nSet ReihenfolgeInGruppe = -1\nwhere\nReihenfolgeInGruppe > 84 "
                   "and\nIstKassaArtikel = 1 ");
// Limited to the shown group, so the orders of articles in other groups do not move.
const QString ButtonLayout::qry_artikelluecke_oeffnen =
    QStringLiteral("Update Artikelstamm\nSet ReihenfolgeInGruppe = ReihenfolgeInGruppe +1\nwhere\n"
                   "ReihenfolgeInGruppe >=:pluecke  and\nIstKassaArtikel = 1 and\nArtikelgruppe =:pgruppe");
const QString ButtonLayout::qry_artikelluecke_schliessen =
    QStringLiteral("Update Artikelstamm\nSet ReihenfolgeInGruppe = ReihenfolgeInGruppe -1\nwhere\n"
                   "ReihenfolgeInGruppe >:pluecke  and\nIstKassaArtikel= 1  and\nArtikelgruppe =:pgruppe");
const QString ButtonLayout::qry_favoritenluecke_oeffnen =
    QStringLiteral("Update Artikelstamm\nSet Favoritenreihenfolge = Favoritenreihenfolge +1\nwhere\n"
                   "Favoritenreihenfolge >=:pluecke  and\nIstFavorit = 1 and\nIstKassaArtikel = 1 ");
const QString ButtonLayout::qry_favoritenluecke_schliessen =
    QStringLiteral("Update Artikelstamm\nSet Favoritenreihenfolge = Favoritenreihenfolge -1\nwhere\n"
                   "Favoritenreihenfolge >:pluecke  and\nIstKassaArtikel= 1 and\nIstFavorit = 1");

namespace {
// A NULL value reads as 0, which the place checks treat as no place because places start at 1.
int whole(const QSqlRecord& r, const char* name) {
    const QVariant v = r.value(QLatin1String(name));
    return v.isNull() ? 0 : v.toInt();
}
QString text(const QSqlRecord& r, const char* name) {
    return r.value(QLatin1String(name)).toString();
}
// An empty hint and "-1" both mean that nothing is on the place.
bool holdsSomething(const QString& hint) {
    const QString h = hint.trimmed();
    return !h.isEmpty() && h != QLatin1String("-1");
}
void say(const char* key) {
    Prompter::instance().message(Texts::get(QLatin1String(key)));
}
} // namespace

ButtonLayout::ButtonLayout(QSqlDatabase db) : m_db(std::move(db)) {}

// The hint keeps the article number, which the article actions later use to unplace the article.
// The picture is resolved only when withPicture is set; fillArticles passes m_showPictures for it.
ArticleSlot ButtonLayout::slotFromRecord(const QSqlRecord& r, bool withPicture) {
    ArticleSlot slot;
    slot.caption = ButtonGrid::caption(text(r, "Buttontext1"), text(r, "Buttontext2"));
    slot.hint = text(r, "Artikel");
    slot.colour = ButtonGrid::colourOf(r.value(QStringLiteral("ButtonFarbe")));
    slot.data = TArtikelDatenX::fromRecord(r);
    if (withPicture) slot.picture = ButtonPictures::resolve(whole(r, "BildAufKasse"), text(r, "Bildpfad"));
    return slot;
}

void ButtonLayout::resetGroups() {
    m_groups.fill(GroupSlot{});
}

void ButtonLayout::resetArticles() {
    m_articles.fill(ArticleSlot{});
}

// m_group is set last, so the favourites place is current after showing.
void ButtonLayout::show() {
    m_lowest = 0;
    m_highest = 32767;
    resetGroups();
    resetArticles();
    fillGroups();
    showFavourites();
    m_group = FavouritesPlace;
}

void ButtonLayout::fillGroups() {
    // The array is cleared first, so a place that no stored group names stays empty.
    resetGroups();
    QSqlQuery q = Sql::run(m_db, qry_gruppen);
    while (q.next()) {
        const QSqlRecord r = q.record();
        const int place = whole(r, "Reihenfolge");
        if (place < 1 || place > GroupPlaces) continue;
        GroupSlot& slot = m_groups[place - 1];
        slot.caption = text(r, "Name_AG");
        slot.hint = QString::number(whole(r, "Artikelgruppe"));
    }
}

// Each row goes to the place its order column names. When two rows name the same place, the later
// row in the query's order overwrites the earlier one, so for equal orders the article with the
// later Suchbegriff shows.
void ButtonLayout::fillArticles(bool favourites, int lowest, int highest, const QString& title) {
    resetArticles();
    m_title = title;
    m_lowest = lowest;
    m_highest = highest;
    const char* orderColumn = favourites ? "Favoritenreihenfolge" : "ReihenfolgeInGruppe";
    QSqlQuery q = favourites ? Sql::run(m_db, qry_favoriten)
                             : Sql::run(m_db, qry_artikel,
                                        {{":pvonartikelgruppe", lowest}, {":pbisartikelgruppe", highest}});
    while (q.next()) {
        const QSqlRecord r = q.record();
        const int place = whole(r, orderColumn);
        if (place < 1 || place > ArticlePlaces) continue;
        m_articles[place - 1] = slotFromRecord(r, m_showPictures);
    }
}

// Changes only the shown articles and m_active, not m_group. A place whose hint is no number shows
// group -1.
void ButtonLayout::showGroupPlace(int place) {
    if (place < 1 || place > GroupPlaces) return;
    const GroupSlot& slot = m_groups[place - 1];
    bool ok = false;
    int number = slot.hint.trimmed().toInt(&ok);
    if (!ok) number = -1;
    fillArticles(false, number, number, slot.caption);
    m_active = place;
}

void ButtonLayout::showFavourites() {
    fillArticles(true, ButtonGrid::FavouritesFilter, ButtonGrid::FavouritesFilter,
                 Texts::get(QStringLiteral("sko_2")));
    m_active = FavouritesPlace;
}

void ButtonLayout::showAgain() {
    if (m_group == FavouritesPlace)
        showFavourites();
    else
        showGroupPlace(m_group);
}

bool ButtonLayout::groupPlaceValid() const {
    return m_group >= 1 && m_group <= GroupPlaces;
}

bool ButtonLayout::articlePlaceValid(const QString& text) const {
    if (m_article >= 1 && m_article <= ArticlePlaces) return true;
    Prompter::instance().message(text);
    return false;
}

// Hint "12" gives 12, while "", "x" and "-1" all give -1, so callers need to test only for -1.
int ButtonLayout::shownGroupNumber() const {
    if (!groupPlaceValid()) return -1;
    const QString hint = m_groups[m_group - 1].hint.trimmed();
    bool ok = false;
    const int number = hint.toInt(&ok);
    return ok && holdsSomething(hint) ? number : -1;
}

// ---- Group menu ---------------------------------------------------------------------------------

std::optional<GroupAssignment> ButtonLayout::assignGroup() {
    if (!groupPlaceValid()) {
        say("sm_34");
        return std::nullopt;
    }
    GroupAssignment a;
    a.place = m_group;
    // The previous group is read before removeGroup clears the place, so the dialog can still put
    // that group back.
    a.previousGroup = m_groups[m_group - 1].hint.trimmed();
    removeGroup();
    return a;
}

void ButtonLayout::removeGroup() {
    if (!groupPlaceValid()) {
        say("sm_34");
        return;
    }
    const int number = shownGroupNumber();
    // For an empty place nothing is written to the database and the shown articles stay as they
    // are.
    if (number == -1) return; // an empty place
    // Only the stored order of the group is set to -1. The place is then cleared in memory and
    // shown again, which lists group -1 now that the hint is empty.
    Sql::run(m_db, qry_gruppe_entfernen, {{":partikelgruppe", number}});
    m_groups[m_group - 1] = GroupSlot{};
    showGroupPlace(m_group);
}

void ButtonLayout::insertGroupButton() {
    if (!groupPlaceValid()) {
        say("sm_34");
        return;
    }
    {
        // Opening the gap and unplacing the overflow commit together; both arrays are then
        // reloaded from the stored orders rather than shifted in memory.
        Transaction t(m_db);
        Sql::run(m_db, qry_gruppenluecke_oeffnen, {{":pluecke", m_group}});
        Sql::run(m_db, qry_gruppen_ueber_20);
        t.commit();
    }
    resetGroups();
    resetArticles();
    fillGroups();
    showGroupPlace(m_group);
}

void ButtonLayout::removeGroupButton() {
    if (!groupPlaceValid()) {
        say("sm_34");
        return;
    }
    // Read before the transaction, while the place still shows its group.
    const int number = shownGroupNumber();
    {
        Transaction t(m_db);
        // The group on the place must be unplaced before the gap closes; otherwise it would share
        // place m_group with the group moved down from the next place.
        if (number != -1) Sql::run(m_db, qry_gruppe_entfernen, {{":partikelgruppe", number}});
        Sql::run(m_db, qry_gruppenluecke_schliessen, {{":pluecke", m_group}});
        t.commit();
    }
    resetGroups();
    resetArticles();
    fillGroups();
    showGroupPlace(m_group);
}

// ---- Article menu -------------------------------------------------------------------------------

std::optional<ArticleAssignment> ButtonLayout::assignArticle() {
    // Unlike groupPlaceValid, this range also admits m_group 0.
    if (m_group < 0 || m_group > GroupPlaces) {
        say("sm_35");
        return std::nullopt;
    }
    if (!articlePlaceValid(Texts::get(QStringLiteral("sm_36")))) return std::nullopt;
    const QString group =
        m_group == FavouritesPlace ? QStringLiteral("-17") : m_groups[m_group - 1].hint.trimmed();
    if (!holdsSomething(group)) {
        say("sm_37");
        return std::nullopt;
    }
    ArticleAssignment a;
    a.place = m_article;
    a.group = group;
    a.favourites = m_group == FavouritesPlace;
    // The previous article is read before removeArticle unplaces it and clears the place.
    a.previousArticle = m_articles[m_article - 1].hint;
    removeArticle();
    return a;
}

// The view decides which order column is reset: Favoritenreihenfolge in the favourites view,
// ReihenfolgeInGruppe in a group. The other placing of the article is kept.
void ButtonLayout::unplaceArticle(const QString& article) {
    if (!holdsSomething(article)) return;
    Sql::run(m_db, m_group == FavouritesPlace ? qry_favorit_entfernen : qry_artikel_entfernen,
             {{":partikel", article}});
}

QString ButtonLayout::clearArticleButton() {
    // The button is cleared only in memory; the returned hint is the article number that was on
    // the place.
    const QString held = m_articles[m_article - 1].hint;
    m_articles[m_article - 1] = ArticleSlot{};
    return held;
}

void ButtonLayout::removeArticle() {
    if (m_group < 0 || m_group > GroupPlaces) {
        say("sm_34");
        return;
    }
    if (!articlePlaceValid(Texts::get(QStringLiteral("sm_38")))) return;
    // Only that article's stored order is reset and no gap is closed, so the place stays empty and
    // the articles after it keep their places.
    unplaceArticle(m_articles[m_article - 1].hint);
    clearArticleButton();
}

void ButtonLayout::insertArticleButton() {
    if (m_group < 0 || m_group > GroupPlaces) {
        say("sm_34");
        return;
    }
    if (!articlePlaceValid(Texts::get(QStringLiteral("sm_39")))) return;
    {
        Transaction t(m_db);
        // In the favourites view every favourite till article shifts; in a group view only the
        // articles of the shown group shift.
        if (m_group == FavouritesPlace)
            Sql::run(m_db, qry_favoritenluecke_oeffnen, {{":pluecke", m_article}});
        else
            Sql::run(m_db, qry_artikelluecke_oeffnen,
                     {{":pluecke", m_article}, {":pgruppe", shownGroupNumber()}});
        Sql::run(m_db, qry_artikel_ueber_84);
        t.commit();
    }
    // Reloads the whole article array from the stored orders after the shift.
    showAgain();
}

void ButtonLayout::removeArticleButton() {
    if (m_group < 0 || m_group > GroupPlaces) {
        say("sm_34");
        return;
    }
    if (!articlePlaceValid(Texts::get(QStringLiteral("sm_39")))) return;
    {
        Transaction t(m_db);
        // The article is unplaced inside the transaction before the gap closes; otherwise the
        // article moved down from the next place would share this place with it.
        unplaceArticle(m_articles[m_article - 1].hint);
        if (m_group == FavouritesPlace)
            Sql::run(m_db, qry_favoritenluecke_schliessen, {{":pluecke", m_article}});
        else
            Sql::run(m_db, qry_artikelluecke_schliessen,
                     {{":pluecke", m_article}, {":pgruppe", shownGroupNumber()}});
        t.commit();
    }
    clearArticleButton();
    showAgain();
}

// ---- Written back by the dialogs ----------------------------------------------------------------

void ButtonLayout::setGroupButton(int place, const QString& caption, const QString& hint) {
    // A place outside 1..GroupPlaces is ignored. Only the in-memory button changes; nothing is
    // written to the database here.
    if (place < 1 || place > GroupPlaces) return;
    m_groups[place - 1].caption = caption;
    m_groups[place - 1].hint = hint;
}

void ButtonLayout::setArticleButton(int place, const ArticleSlot& slot) {
    // A place outside 1..ArticlePlaces is ignored. The slot is replaced whole, so the caption,
    // hint, colour, data and picture all come from the caller.
    if (place < 1 || place > ArticlePlaces) return;
    m_articles[place - 1] = slot;
}
