#pragma once
#include "ButtonGrid.h"
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

// What the button layout editor hands the group dialog when a group is to be placed.
struct GroupAssignment {
    int place = 0;         // 1–20
    QString previousGroup; // the group that was on the place, trimmed; "-1" or empty for none
};

// What the button layout editor hands the article dialog when an article is to be placed.
struct ArticleAssignment {
    int place = 0;           // 1–84
    QString group;           // the group shown, "-17" for the favourites
    bool favourites = false; // the favourites are shown
    QString previousArticle; // the article that was on the place; "-1" or empty for none
};

// The button layout of the sale screen as its editor shows it: all 20 group places and the 84
// article places of one group or of the favourites. The layout itself lives only in three order
// columns (Artikelgruppen.Reihenfolge, Artikelstamm.ReihenfolgeInGruppe and
// Artikelstamm.Favoritenreihenfolge); every operation writes them at once. Renumbering that moves
// several rows runs in one transaction, so a failure leaves the layout as it was.
//
// The editor remembers the selected group place G (0 the favourites, 1–20 a group button, −1 none)
// and article place A (1–84); the menu operations act on them and refuse, with their message, when
// they do not name a usable place.
class ButtonLayout {
public:
    static constexpr int GroupPlaces = 20;
    static constexpr int ArticlePlaces = 84;
    static constexpr int FavouritesPlace = 0;
    static constexpr int NoPlace = -1;

    static const QString qry_gruppen;
    static const QString qry_artikel;
    static const QString qry_favoriten;
    static const QString qry_gruppe_entfernen;
    static const QString qry_gruppenluecke_oeffnen;
    static const QString qry_gruppen_ueber_20;
    static const QString qry_gruppenluecke_schliessen;
    static const QString qry_artikel_entfernen;
    static const QString qry_favorit_entfernen;
    static const QString qry_artikel_ueber_84;
    static const QString qry_artikelluecke_oeffnen;
    static const QString qry_artikelluecke_schliessen;
    static const QString qry_favoritenluecke_oeffnen;
    static const QString qry_favoritenluecke_schliessen;

    explicit ButtonLayout(QSqlDatabase db);

    // Pictures are looked up only while shown (the option cb_artikelbilder).
    void setShowPictures(bool show) { m_showPictures = show; }
    bool showPictures() const { return m_showPictures; }

    // Showing the editor: groups filled, the favourites shown, G = 0. A keeps its last value.
    void show();
    void fillGroups();
    // A click on the group button of place (1–20): its group's articles; an empty place shows none.
    void showGroupPlace(int place);
    // A click on the favourites button.
    void showFavourites();
    // Shows again what is shown now (the favourites or group place G).
    void showAgain();

    // A mouse press selects: on a group button its place, on the favourites button 0, on an article
    // button its place.
    void pressGroup(int place) { m_group = place; }
    void pressFavourites() { m_group = FavouritesPlace; }
    void pressArticle(int place) { m_article = place; }
    int selectedGroupPlace() const { return m_group; }
    int selectedArticlePlace() const { return m_article; }

    // Group menu, acting on place G. Each shows its message and changes nothing when G is no group
    // place. "Gruppe zuordnen" clears the place and returns what the group dialog needs.
    std::optional<GroupAssignment> assignGroup();
    void removeGroup();
    void insertGroupButton();
    void removeGroupButton();

    // Article menu, acting on place A in the view of G. "Artikel zuordnen" clears the place and
    // returns what the article dialog needs.
    std::optional<ArticleAssignment> assignArticle();
    void removeArticle();
    void insertArticleButton();
    void removeArticleButton();

    // What the dialogs write back: the button of a place.
    void setGroupButton(int place, const QString& caption, const QString& hint);
    void setArticleButton(int place, const ArticleSlot& slot);

    const std::array<GroupSlot, GroupPlaces>& groups() const { return m_groups; }
    const std::array<ArticleSlot, ArticlePlaces>& articles() const { return m_articles; }
    const GroupSlot& group(int place) const { return m_groups.at(place - 1); }
    const ArticleSlot& article(int place) const { return m_articles.at(place - 1); }
    const QString& title() const { return m_title; }
    // The article filter: lowest and highest group shown, −17 / −17 for the favourites.
    int lowestGroup() const { return m_lowest; }
    int highestGroup() const { return m_highest; }
    // The button shown red: 0 the favourites, 1–20 a group place, −1 none.
    int activePlace() const { return m_active; }

    // An article button as the layout shows it, from a row of Artikelstamm; its picture only when
    // withPicture.
    static ArticleSlot slotFromRecord(const QSqlRecord& r, bool withPicture);

private:
    void resetGroups();
    void resetArticles();
    void fillArticles(bool favourites, int lowest, int highest, const QString& title);
    bool groupPlaceValid() const;
    bool articlePlaceValid(const QString& text) const;
    // The group number on button G; −1 when it holds none.
    int shownGroupNumber() const;
    // Clears article button A and returns the article it held ("-1" or empty for none).
    QString clearArticleButton();
    void unplaceArticle(const QString& article);

    QSqlDatabase m_db;
    bool m_showPictures = true;
    std::array<GroupSlot, GroupPlaces> m_groups{};
    std::array<ArticleSlot, ArticlePlaces> m_articles{};
    QString m_title;
    int m_lowest = 0;
    int m_highest = 32767;
    int m_active = NoPlace;
    int m_group = NoPlace;
    int m_article = 0;
};
