#pragma once
#include <QColor>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

class QSqlRecord;

// What an article button knows of its article; booking an article reads this and not the article
// master again.
struct TArtikelDatenX {
    QString Artikel;
    QString Name_AR;
    QString Einheit;
    int Artikelgruppe = 0;
    bool Rabattfaehig = false;
    int MWST = 0; // VAT slot 1–4
    int ID_GS = 0;
    int IstKuechenArtikel = 0;
    int IstSchankArtikel = 0;
    bool Lagerfuehrung = false;
    std::array<double, 6> Preis{}; // Preis1 … Preis6
    double Einkaufspreis = 0;
    std::array<double, 3> Betrag_Verminderung{}; // reduction percentages of the tiers 1–3
    std::array<double, 3> Menge_Verminderung{};  // their quantity thresholds
    bool HatSeriennummern = false;
    int AnzahlTickets = 0;

    static TArtikelDatenX fromRecord(const QSqlRecord& r);
};

// One of the six group buttons: caption Name_AG, hint the group number; empty: "" and "-1".
struct GroupSlot {
    QString caption;
    QString hint = QStringLiteral("-1");
    bool isEmpty() const { return hint == QLatin1String("-1"); }
};

// One of the 28 article buttons.
struct ArticleSlot {
    // Buttontext1, or Buttontext1 + LF + CR + Buttontext2 when the second text is not blank.
    QString caption;
    QString hint = QStringLiteral("-1"); // article number, "-1" when empty
    QColor colour = silver();
    QString picture; // file of the button picture, empty for none
    std::optional<TArtikelDatenX> data;

    bool isEmpty() const { return hint.trimmed().isEmpty() || hint == QLatin1String("-1"); }
    static QColor silver() { return QColor(0xC0, 0xC0, 0xC0); }
};

// The button grid of the sale screen: a page of six group buttons and a page of 28 article buttons
// showing the articles of a group range or the favourites. A row goes to the slot of its order
// number modulo 6 (or 28); a later row in query order wins a slot. Paging down past the last page
// returns to the page shown before.
class ButtonGrid {
public:
    static constexpr int GroupSlots = 6;
    static constexpr int ArticleSlots = 28;
    // Article filter value of the favourites page.
    static constexpr int FavouritesFilter = -17;
    // activeButton(): none, one of the group buttons 0–5, or the favourites button.
    static constexpr int NoButton = -1;
    static constexpr int FavouritesButton = GroupSlots;

    static const QString qry_artikelgruppen;
    static const QString qry_artikel;
    static const QString qry_favoriten;

    explicit ButtonGrid(QSqlDatabase db);

    // Button pictures are looked up only while shown (the option cb_artikelbilder).
    void setShowPictures(bool show) { m_showPictures = show; }
    bool showPictures() const { return m_showPictures; }

    // Empty captions and hints "-1"; the favourites button yellow, the group buttons silver.
    void resetGroups();
    // Empty captions, hints "-1", silver, no pictures.
    void resetArticles();

    void fillGroupPage(int start);
    void fillArticlePage(int start, int lowestGroup, int highestGroup, const QString& title);
    void fillFavouritesPage(int start, const QString& title);

    void groupPageDown();
    void groupPageUp();
    void articlePageDown();
    void articlePageUp();

    // A group button: the articles of its group from 1 under "Artikelgruppe " + caption; the button
    // turns red.
    void groupClick(int index);
    // The favourites button: the favourites from 1 under "Favoriten"; the button turns red.
    void favouritesClick();
    // Sets the article filter without filling a page (the start of a visit: 0 / 32767).
    void setFilter(int lowest, int highest);

    const std::array<GroupSlot, GroupSlots>& groups() const { return m_groups; }
    const std::array<ArticleSlot, ArticleSlots>& articles() const { return m_articles; }
    const ArticleSlot& article(int index) const { return m_articles.at(index); }
    int groupStart() const { return m_groupStart; }
    int articleStart() const { return m_articleStart; }
    int lowestGroup() const { return m_lowest; }
    int highestGroup() const { return m_highest; }
    bool showsFavourites() const { return m_lowest == FavouritesFilter && m_highest == FavouritesFilter; }
    const QString& title() const { return m_title; }
    int activeButton() const { return m_active; }
    bool groupPageEmpty() const;
    bool articlePageEmpty() const;

    // Slot index (0-based) of an order number: remainder 1…slots−1 → index remainder − 1,
    // remainder 0 → the last slot.
    static int slotOf(int order, int slots);
    // Caption of an article button from its two texts.
    static QString caption(const QString& text1, const QString& text2);
    // A Windows colour value 0x00BBGGRR; system colours and missing values give silver.
    static QColor colourOf(const QVariant& windowsColour);

private:
    void fillArticles(bool favourites, int start, int lowest, int highest, const QString& title);

    QSqlDatabase m_db;
    bool m_showPictures = true;
    std::array<GroupSlot, GroupSlots> m_groups{};
    std::array<ArticleSlot, ArticleSlots> m_articles{};
    int m_groupStart = 1;
    int m_articleStart = 1;
    int m_lowest = 0;
    int m_highest = 32767;
    QString m_title;
    int m_active = NoButton;
};
